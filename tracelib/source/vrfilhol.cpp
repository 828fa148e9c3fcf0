/*
 * vrfilhol.cpp - short-loop removal and blob merging.
 *
 *   vrRemoveShortLoops, Merge_adjacent_blobs, vrDeleteCoincidentOwners, vrDropDeletedOwners,
 *   vrMoveOwnerEndsOffLoop.
 *
 * Both passes walk the current database with the one iterator, consumed records included,
 * and delete records as they go; a record other than the one the iterator last returned is
 * deleted before that one, so that the repaired iterator never stands on freed memory.
 *
 * The deleted-owner list only ever compares pointers: the records it names are freed, and
 * nothing reads them again.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "vrfatal.h"
#include "vrfilhol.h"
#include "vrstructint.h"

static constexpr const char vrFilholSource[] = "tracelib/source/vrfilhol";

static uint16_t vrAddWeight(int64_t a, int64_t b, int64_t c = 0) {
    return static_cast<uint16_t>(std::min<int64_t>(a + b + c, VR_WEIGHT_MAX));
}

/* Takes every reference to r out of a junction (a node's slots become empty). */
static void vrDropReference(VrRecord* junction, const VrRecord* r) {
    if (vrType(junction) == VR_BLOB)
        V_Remove_topo_references(junction, r);
    else
        V_Replace_topo_references(junction, r, nullptr, 1);
}

static bool vrJoinsBlobs(const VrRecord* q, const VrRecord* a, const VrRecord* b) {
    return (q->line.start == a && q->line.end == b) || (q->line.start == b && q->line.end == a);
}

/* The first other short line the start blob holds between the same two blobs. */
static VrRecord* vrShortPartner(const VrRecord* p, const VrRecord* a, const VrRecord* b) {
    for (int32_t i = 0, n = vrRefCount(a); i < n; i++) {
        VrRecord* q = vrJunctionRef(a, i);
        if (q && q != p && vrHasLinePart(vrType(q)) && q->weight <= VR_SHORT_LOOP_WEIGHT &&
            vrJoinsBlobs(q, a, b))
            return q;
    }
    return nullptr;
}

static void vrShortLoop(VrRecord* p) {
    VrRecord* a = p->line.start;
    VrRecord* b = p->line.end;
    if (!a || !b) return;
    if (a == b) {
        vrDropReference(a, p);
        a->weight = vrAddWeight(int64_t{p->width} * p->weight, a->weight);
        V_Delete_record(p);
        return;
    }
    if (vrType(a) != VR_BLOB || vrType(b) != VR_BLOB || vrRefCount(a) >= VR_SHORT_LOOP_REFS) return;
    VrRecord* q = vrShortPartner(p, a, b);
    if (!q) return;
    for (VrRecord* j : {a, b}) {
        V_Remove_topo_references(j, p);
        V_Remove_topo_references(j, q);
    }
    a->weight =
        vrAddWeight(int64_t{q->weight} * q->width, int64_t{p->width} * p->weight, a->weight);
    V_Merge_junctions(a, b);
    V_Delete_record(q);
    V_Delete_record(p);
}

void vrRemoveShortLoops(void) {
    V_Start_iterator(vrTypeBit(VR_INTVEC), 0);
    while (VrRecord* p = V_Next_record())
        if (p->weight <= VR_SHORT_LOOP_WEIGHT) vrShortLoop(p);
    V_End_iterator();
}

/* ---- the deleted-owner list ---- */

static VrBlobMergeState& vrMerge() {
    return vrState.blobMerge;
}

static void vrDeletedListFree() {
    VrBlobMergeState& m = vrMerge();
    ZEL_heapFreeOGMM(m.deleted);
    m = VrBlobMergeState{};
}

/* Room for one more name; the old list goes only once the new one stands. */
static void vrDeletedListAdd(VrRecord* owner) {
    VrBlobMergeState& m = vrMerge();
    if (m.count == m.capacity) {
        int32_t capacity = m.capacity ? m.capacity * 2 : VR_DELETED_OWNERS;
        auto* grown = static_cast<VrRecord**>(ZEL_heapCallocOGMM(
            static_cast<uint32_t>(capacity) + 1, static_cast<uint32_t>(sizeof(VrRecord*))));
        if (!grown)
            vrFatalReport(vrFilholSource, __LINE__, VR_ERR_MEMORY,
                          "Merge_adjacent_blobs - Insufficient memory");
        if (m.count) std::memcpy(grown, m.deleted, sizeof(VrRecord*) * m.count);
        ZEL_heapFreeOGMM(m.deleted);
        m.deleted = grown;
        m.capacity = capacity;
    }
    m.deleted[m.count++] = owner;
}

static bool vrDeletedListHolds(const VrRecord* owner) {
    const VrBlobMergeState& m = vrMerge();
    for (int32_t i = 0; i < m.count; i++)
        if (m.deleted[i] == owner) return true;
    return false;
}

static int32_t vrOwnerCount(const VrRecord* piece) {
    int32_t n = 0;
    while (n < vrOwnerSlots(piece) && piece->line.piece.owners[n])
        n++;
    return n;
}

static bool vrSamePoint(VrPoint a, VrPoint b) {
    return a.x == b.x && a.y == b.y;
}

static bool vrSameEnds(const VrRecord* a, const VrRecord* b) {
    VrPoint as = vrStartPoint(a), ae = vrEndPoint(a), bs = vrStartPoint(b), be = vrEndPoint(b);
    return (vrSamePoint(as, bs) && vrSamePoint(ae, be)) ||
           (vrSamePoint(as, be) && vrSamePoint(ae, bs));
}

void vrDeleteCoincidentOwners(VrRecord* piece) {
    VrRecord** owners = piece->line.piece.owners;
    for (int32_t i = 0; i < vrOwnerSlots(piece) && owners[i];) {
        VrRecord* owner = owners[i];
        if (!vrSameEnds(owner, piece)) {
            i++;
            continue;
        }
        V_Remove_owner(piece, owner); /* the slot is looked at again: the owners moved up */
        V_Delete_record(owner);
        vrDeletedListAdd(owner);
        if (!owners[0]) {
            piece->kind &= static_cast<uint16_t>(~VR_KIND_CONSUMED_MARKS);
            return;
        }
    }
}

void vrDropDeletedOwners(VrRecord* piece) {
    if (!vrMerge().count || !vrHasPiecePart(vrType(piece))) return;
    VrRecord** owners = piece->line.piece.owners;
    int32_t n = vrOwnerCount(piece), kept = 0;
    for (int32_t i = 0; i < n; i++)
        if (!vrDeletedListHolds(owners[i])) owners[kept++] = owners[i];
    if (kept == n) return;
    for (int32_t i = kept; i < n; i++)
        owners[i] = nullptr;
    if (kept == 0 && !piece->line.polyline)
        piece->kind &= static_cast<uint16_t>(~VR_KIND_CONSUMED_MARKS);
}

void vrMoveOwnerEndsOffLoop(VrRecord* closed) {
    VrRecord* j = closed->line.start;
    if (!j || !vrIsJunction(j)) return;
    VrPoint cs = vrStartPoint(closed), ce = vrEndPoint(closed);
    for (int32_t k = 0; k < vrOwnerCount(closed); k++) {
        VrRecord* owner = closed->line.piece.owners[k];
        VrPoint os = vrStartPoint(owner), oe = vrEndPoint(owner);
        bool atStart;
        if (vrSamePoint(os, cs) || vrSamePoint(os, ce))
            atStart = true;
        else if (vrSamePoint(oe, cs) || vrSamePoint(oe, ce))
            atStart = false;
        else
            continue;
        for (int32_t p = 0, n = vrRefCount(j); p < n; p++) {
            VrRecord* r = vrJunctionRef(j, p);
            if (!r || r == closed || !vrHasPiecePart(vrType(r)) || r->line.start == r->line.end ||
                !V_Has_owner(r, owner))
                continue;
            VrPoint at = r->line.start == j ? vrStartPoint(r) : vrEndPoint(r);
            (atStart ? owner->line.pix.x1 : owner->line.pix.x2) = static_cast<uint16_t>(at.x);
            (atStart ? owner->line.pix.y1 : owner->line.pix.y2) = static_cast<uint16_t>(at.y);
        }
    }
}

/* ---- Merge_adjacent_blobs ---- */

static constexpr uint16_t vrPieceMask =
    vrTypeBit(VR_INTVEC) | vrTypeBit(VR_FLATARC) | vrTypeBit(VR_ARC);

/* Every piece of the mask loses the owners deleted in the phase; the list is emptied. */
static void vrDropAll(uint16_t mask) {
    V_Start_iterator(mask, 0);
    while (VrRecord* piece = V_Next_record())
        vrDropDeletedOwners(piece);
    V_End_iterator();
    vrMerge().count = 0;
}

/* True when the piece ends at a junction that holds nothing else (the stroke ends there) and
 * a long arc owns it.  Such a piece is the arc's last stretch of ink, and a line through a spur
 * beside it may own it too: collapsed, the stroke's end would go into the junction before it and
 * the arc would stop short by the piece.  Where only lines own it, vrLinesLastInk tells a
 * line's last ink from the stub of a corner or of a spur, which the collapse rightly folds into
 * the junction the lines meet at. */
static bool vrArcsEnd(const VrRecord* piece) {
    if (vrRefCount(piece->line.start) > 1 && vrRefCount(piece->line.end) > 1) return false;
    for (int32_t i = 0; i < vrOwnerCount(piece); i++) {
        int32_t type = vrType(piece->line.piece.owners[i]);
        if (type == VR_DESEGARC || type == VR_DESEGCIRCLE) return true;
    }
    return false;
}

/* True when the piece is a line's last stretch of ink at a free end: no owner turns into it
 * (each comes in within 45 degrees of its direction), and the longest owner is eight stroke
 * widths long or more and runs on through it, its free end within half the stroke's width of that
 * owner's line.  Under jitter the skeleton's last few pixels are often cut off by a spur's
 * junction, and the spur's line owns them too; collapsed, the line would end at the spur.  A
 * corner's stub turns one of its sides through more than 45 degrees, a side stub or a hook of
 * the skeleton leaves the longest owner's line by more than half the stroke, and short records
 * give no line to run on: those pieces still fold into their junction.  Only pixel-form pieces
 * have two owners, so the points are in pixels. */
static bool vrLinesLastInk(const VrRecord* piece) {
    bool startFree = vrRefCount(piece->line.start) < 2, endFree = vrRefCount(piece->line.end) < 2;
    if (startFree == endFree) return false;
    VrPoint tip = endFree ? vrEndPoint(piece) : vrStartPoint(piece);
    VrPoint base = endFree ? vrStartPoint(piece) : vrEndPoint(piece);
    double px = tip.x - base.x, py = tip.y - base.y, pieceLength = std::hypot(px, py);
    if (pieceLength == 0) return false;
    double stroke = piece->width / 5.0, longest = 0, longestOff = 0;
    for (int32_t i = 0; i < vrOwnerCount(piece); i++) {
        const VrRecord* o = piece->line.piece.owners[i];
        VrPoint far;
        if (vrSamePoint(vrEndPoint(o), tip))
            far = vrStartPoint(o);
        else if (vrSamePoint(vrStartPoint(o), tip))
            far = vrEndPoint(o);
        else
            return false;
        double ox = base.x - far.x, oy = base.y - far.y, length = std::hypot(ox, oy);
        if (length == 0 || ox * px + oy * py < std::sqrt(0.5) * length * pieceLength) return false;
        if (length > longest) {
            longest = length;
            longestOff = std::fabs(ox * (tip.y - far.y) - oy * (tip.x - far.x)) / length;
        }
    }
    return longest >= 8 * stroke && longestOff <= stroke / 2;
}

static void vrMergePhaseOne(void) {
    V_Start_iterator(vrTypeBit(VR_INTVEC), 0);
    while (VrRecord* piece = V_Next_record()) {
        if (vrOwnerCount(piece) < 2) continue;
        vrDeleteCoincidentOwners(piece);
        bool closed = piece->line.start == piece->line.end;
        if (vrOwnerCount(piece) >= 2 && piece->weight && piece->width / piece->weight > 1 &&
            !closed && !vrArcsEnd(piece) && !vrLinesLastInk(piece))
            V_Collapse_line(piece);
    }
    V_End_iterator();
    vrDropAll(vrTypeBit(VR_INTVEC));
}

static void vrMergePhaseTwo(void) {
    V_Start_iterator(vrPieceMask, 0);
    while (VrRecord* piece = V_Next_record()) {
        VrRecord* j = piece->line.start;
        if (j && j == piece->line.end && piece->line.piece.owners[0]) {
            vrMoveOwnerEndsOffLoop(piece);
            vrDropReference(j, piece);
            V_Delete_record(piece);
        } else if (vrOwnerCount(piece) >= 2) {
            vrDeleteCoincidentOwners(piece);
        }
    }
    V_End_iterator();
    vrDropAll(vrPieceMask);
}

static int32_t vrShortTypeOf(int32_t longType) {
    switch (longType) {
    case VR_DESEGVEC:
        return VR_INTVEC;
    case VR_DESEGFLATARC:
        return VR_FLATARC;
    case VR_DESEGARC:
        return VR_ARC;
    default:
        return VR_CIRCLE;
    }
}

static bool vrOwnsAnyReference(const VrRecord* junction, const VrRecord* owner) {
    for (int32_t p = 0, n = vrRefCount(junction); p < n; p++) {
        const VrRecord* r = vrJunctionRef(junction, p);
        if (r && V_Has_owner(r, owner)) return true;
    }
    return false;
}

static void vrMergePhaseThree(void) {
    V_Start_iterator(vrTypeBit(VR_DESEGVEC) | vrTypeBit(VR_DESEGFLATARC) | vrTypeBit(VR_DESEGARC) |
                         vrTypeBit(VR_DESEGCIRCLE),
                     0);
    while (VrRecord* l = V_Next_record()) {
        VrRecord* j = l->line.start;
        if (!j || j != l->line.end || !vrIsJunction(j) || vrOwnsAnyReference(j, l)) continue;
        V_Retype_record(l, vrShortTypeOf(vrType(l)));
        V_Node_to_blob(j); /* a node holds two references, and a closed link needs both */
        V_Add_topo_ref(j, l);
        V_Add_topo_ref(j, l);
    }
    V_End_iterator();
}

int32_t Merge_adjacent_blobs(void) {
    vrDeletedListFree();
    vrMergePhaseOne();
    vrMergePhaseTwo();
    vrMergePhaseThree();
    vrDeletedListFree();
    return 1;
}
