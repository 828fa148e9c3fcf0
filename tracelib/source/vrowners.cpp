/*
 * vrowners.cpp - owner clean-up after desegmentation.
 *
 *   vrCleanOwners, vrSplitSharedPiece, vrDropContainedOwner, vrDivideOverlap, vrTrimFork,
 *   vrOrientLikeOwner.
 *
 * The walks follow the pieces two owners share from junction to junction, at most twenty, and
 * everything they need is read before the first change, so that a resolution that gives up
 * leaves the database as it was.
 */
#include "vrowners.h"

#include <algorithm>
#include <cstdlib>

#include "vrstate.h"

namespace {

constexpr uint16_t kPieceTypes = 1u << VR_INTVEC | 1u << VR_FLATARC | 1u << VR_ARC;
constexpr int32_t kNoJunction = 0x3fffffff; /* |e| of a junction kind not found */

uint32_t points(const VrRecord* r) {
    return r->line.piece.acc ? r->line.piece.acc->n : 0;
}

VrPoint clamped(int32_t x, int32_t y) {
    return {std::clamp(x, 0, 65535), std::clamp(y, 0, 65535)};
}

void setStart(VrRecord* r, VrRecord* j, VrPoint p) {
    r->line.start = j;
    r->line.pix.x1 = static_cast<uint16_t>(p.x);
    r->line.pix.y1 = static_cast<uint16_t>(p.y);
}

void setEnd(VrRecord* r, VrRecord* j, VrPoint p) {
    r->line.end = j;
    r->line.pix.x2 = static_cast<uint16_t>(p.x);
    r->line.pix.y2 = static_cast<uint16_t>(p.y);
}

/* Moves the record's end at the junction (its start when that is it) to j and p. */
void moveEndAt(VrRecord* r, const VrRecord* at, VrRecord* j, VrPoint p) {
    if (r->line.start == at)
        setStart(r, j, p);
    else
        setEnd(r, j, p);
}

void reverse(VrRecord* r) {
    std::swap(r->line.start, r->line.end);
    std::swap(r->line.pix.x1, r->line.pix.x2);
    std::swap(r->line.pix.y1, r->line.pix.y2);
}

int32_t referenceSlots(const VrRecord* j) {
    return vrType(j) == VR_BLOB ? j->junction.count : VR_NODE_REFS;
}

bool isReal(const VrRecord* j) {
    return vrType(j) == VR_BLOB && j->junction.count > 2;
}

bool shared(const VrRecord* r, const VrRecord* o1, const VrRecord* o2) {
    return vrHasPiecePart(vrType(r)) && V_Has_owner(r, o1) && V_Has_owner(r, o2);
}

VrRecord* otherJunction(const VrRecord* r, const VrRecord* j) {
    return r->line.start == j ? r->line.end : r->line.start;
}

/* The end point of r at junction j. */
VrPoint endAt(const VrRecord* r, const VrRecord* j) {
    return r->line.start == j ? vrStartPoint(r) : vrEndPoint(r);
}

/* The first record at j, in reference order, other than the one walked in by, that both owners
 * hold. */
VrRecord* nextShared(const VrRecord* j, const VrRecord* from, const VrRecord* o1,
                     const VrRecord* o2) {
    for (int32_t p = 0; p < referenceSlots(j); p++) {
        VrRecord* r = V_Get_topo_ref(j, p);
        if (r && r != from && shared(r, o1, o2)) return r;
    }
    return nullptr;
}

/* A junction lies on an owner at its ends or where the owner passes through it. */
bool liesOn(const VrRecord* j, const VrRecord* owner) {
    return j && (j == owner->line.start || j == owner->line.end || V_Passes_through(owner, j));
}

/* A node at p of the width given, holding the two records. */
VrRecord* nodeAt(VrPoint p, uint16_t width, VrRecord* a, VrRecord* b) {
    VrRecord* n = V_Create_record(VR_NODE);
    n->width = width;
    n->junction.cx = p.x;
    n->junction.cy = p.y;
    n->junction.refs[0] = a;
    n->junction.refs[1] = b;
    V_Link_record(n);
    return n;
}

/* A linked copy of the piece with accumulators of its own. */
VrRecord* copyOf(const VrRecord* piece) {
    VrRecord* q = V_Create_record(vrType(piece));
    regres* acc = V_Create_regres();
    VrRecord* prev = q->prev;
    VrRecord* next = q->next;
    *q = *piece;
    q->prev = prev;
    q->next = next;
    if (piece->line.piece.acc) *acc = *piece->line.piece.acc;
    q->line.piece.acc = acc;
    V_Link_record(q);
    return q;
}

/* The point of the piece nearest p (foot on a straight piece's line, nearest point of a curved
 * one's circle), clamped to the pixel range. */
VrPoint ontoPiece(const VrRecord* piece, VrPoint p) {
    int32_t x = p.x, y = p.y;
    const VrPiecePart& g = piece->line.piece;
    if (vrType(piece) == VR_INTVEC)
        foot_on_line(p.x, p.y, g.cx, g.cy, g.dir.dx, g.dir.dy, &x, &y);
    else
        nearest_point_on_circle(p.x, p.y, g.cx, g.cy, g.radius, &x, &y);
    return clamped(x, y);
}

/* The pieces from junction `from` that both owners hold, in walk order, with the junction
 * reached after each and the running point sums; false beyond the walk limit. */
struct Walk {
    VrRecord* records[VR_OWNER_WALK_MAX];
    VrRecord* after[VR_OWNER_WALK_MAX];
    uint64_t sums[VR_OWNER_WALK_MAX];
    int32_t count = 0;
    VrRecord* end = nullptr; /* the junction the walk stopped at */
};

/* A junction inside the overlap may hold no other record of either owner than the walk's own
 * two (a branch of the stretch). */
bool branches(const VrRecord* j, const VrRecord* in, const VrRecord* o1, const VrRecord* o2) {
    const VrRecord* onward = nextShared(j, in, o1, o2);
    for (int32_t p = 0; p < referenceSlots(j); p++) {
        const VrRecord* r = V_Get_topo_ref(j, p);
        if (!r || r == in || r == onward || !vrHasPiecePart(vrType(r))) continue;
        if (V_Has_owner(r, o1) || V_Has_owner(r, o2)) return true;
    }
    return false;
}

bool walkShared(VrRecord* from, const VrRecord* o1, const VrRecord* o2, const VrRecord* stopAt,
                Walk* w) {
    VrRecord* j = from;
    const VrRecord* in = nullptr;
    uint64_t sum = 0;
    while (VrRecord* r = nextShared(j, in, o1, o2)) {
        if (w->count == VR_OWNER_WALK_MAX) return false;
        j = otherJunction(r, j);
        sum += points(r);
        w->records[w->count] = r;
        w->after[w->count] = j;
        w->sums[w->count++] = sum;
        in = r;
        if (!j) break;
        if (stopAt) {
            if (j == stopAt) break;
            if (branches(j, r, o1, o2)) return false;
        }
    }
    w->end = j;
    return true;
}

} // namespace

void vrOrientLikeOwner(VrRecord* record, const VrRecord* owner, VrPoint split) {
    if (vrType(owner) != VR_DESEGVEC) {
        VrPoint s = vrStartPoint(record);
        V_Orient_record(record, owner->line.piece.cx, owner->line.piece.cy, s.x, s.y, split.x,
                        split.y);
        return;
    }
    VrPoint ws = vrStartPoint(owner), we = vrEndPoint(owner);
    VrPoint rs = vrStartPoint(record), re = vrEndPoint(record);
    bool alongX = std::abs(ws.y - we.y) < std::abs(ws.x - we.x);
    int32_t w = alongX ? we.x - ws.x : we.y - ws.y;
    int32_t r = alongX ? re.x - rs.x : re.y - rs.y;
    if (r != 0 && (w > 0) != (r > 0)) reverse(record);
}

int32_t vrSplitSharedPiece(VrRecord* piece, VrRecord* o1, VrRecord* o2) {
    if (!V_Share_junction(o1, piece) || !V_Share_junction(o2, piece)) return 0;
    for (const VrRecord* a : {o1->line.start, o1->line.end})
        if (a == o2->line.start || a == o2->line.end) return 0;
    if (vrType(o1) == VR_DESEGCIRCLE || vrType(o2) == VR_DESEGCIRCLE) return 0;
    VrRecord* a = piece->line.start;
    VrRecord* b = piece->line.end;
    if (a == b) return 0; /* a closed piece has no two sides to give */
    VrPoint ps = vrStartPoint(piece), pe = vrEndPoint(piece);
    VrPoint s = ontoPiece(piece, {(ps.x + pe.x) / 2, (ps.y + pe.y) / 2});
    VrRecord* q = copyOf(piece);
    VrRecord* n = nodeAt(s, piece->width, piece, q);
    for (VrRecord* o : {o1, o2}) {
        if (o->line.start == a || o->line.end == a) {
            moveEndAt(o, a, n, s);
            V_Remove_owner(piece, o);
        } else if (o->line.start == b || o->line.end == b) {
            moveEndAt(o, b, n, s);
            V_Remove_owner(q, o);
        }
    }
    setEnd(piece, n, s);
    setStart(q, n, s);
    if (b) V_Replace_topo_references(b, piece, q, 0);
    return 1;
}

int32_t vrDropContainedOwner(VrRecord* piece, VrRecord* o1, VrRecord* o2) {
    (void)piece;
    VrRecord* d = nullptr;
    if (liesOn(o1->line.start, o2) && liesOn(o1->line.end, o2))
        d = o1;
    else if (liesOn(o2->line.start, o1) && liesOn(o2->line.end, o1))
        d = o2;
    if (!d) return 0;
    Walk w;
    if (!d->line.start || !walkShared(d->line.start, o1, o2, nullptr, &w)) return 0;
    if (w.end != d->line.end || w.count == 0 || w.sums[w.count - 1] != points(d)) return 0;
    for (int32_t i = 0; i < w.count; i++)
        V_Remove_owner(w.records[i], d);
    V_Delete_record(d);
    return 1;
}

int32_t vrDivideOverlap(VrRecord* piece, VrRecord* o1, VrRecord* o2) {
    (void)piece;
    if (vrType(o1) == VR_DESEGCIRCLE || vrType(o2) == VR_DESEGCIRCLE) return 0;
    bool m = V_Passes_through(o2, o1->line.start), p = V_Passes_through(o2, o1->line.end);
    bool o = V_Passes_through(o1, o2->line.start), t = V_Passes_through(o1, o2->line.end);
    if (!(m || p) || !(o || t)) return 0;
    VrRecord* b = m ? o1->line.start : o1->line.end;
    VrRecord* r = o ? o2->line.start : o2->line.end;
    Walk w;
    if (!walkShared(b, o1, o2, r, &w) || w.end != r || w.count == 0) return 0;

    /* the dividing junction: the real one nearest the middle of the points, else a plain one */
    int64_t total = static_cast<int64_t>(w.sums[w.count - 1]);
    int32_t realAt = -1, plainAt = -1;
    int64_t realE = kNoJunction, plainE = 0;
    for (int32_t k = 0; k + 1 < w.count; k++) {
        int64_t e = total - 2 * static_cast<int64_t>(w.sums[k]);
        if (isReal(w.after[k])) {
            if (realAt < 0 || std::llabs(e) < std::llabs(realE)) realAt = k, realE = e;
        } else if (plainAt < 0 || std::llabs(e) < std::llabs(plainE)) {
            plainAt = k, plainE = e;
        }
    }
    int32_t at = -1;
    if (2 * realE < total)
        at = realAt;
    else if (plainAt >= 0 && 2 * plainE < total)
        at = plainAt;
    VrRecord* o1Inner = m ? o1->line.start : o1->line.end;
    VrRecord* o2Inner = o ? o2->line.start : o2->line.end;
    if (at >= 0) {
        VrRecord* i = w.after[at];
        VrPoint o1Point = endAt(w.records[at + 1], i), o2Point = endAt(w.records[at], i);
        moveEndAt(o1, o1Inner, i, o1Point);
        moveEndAt(o2, o2Inner, i, o2Point);
        for (int32_t k = 0; k < w.count; k++)
            V_Remove_owner(w.records[k], k <= at ? o1 : o2);
        return 1;
    }

    /* inside a piece: where the middle of the two inner ends falls */
    VrPoint a = endAt(o1, o1Inner), c = endAt(o2, o2Inner);
    int32_t gx = (a.x + c.x) / 2, gy = (a.y + c.y) / 2;
    nearest_point_on_record(gx, gy, o1, &gx, &gy);
    VrPoint g = clamped(gx, gy);
    int32_t hit = -1;
    VrPoint s{};
    for (int32_t k = 0; k < w.count && hit < 0; k++) {
        VrPoint q = ontoPiece(w.records[k], g);
        bool within = vrType(w.records[k]) == VR_INTVEC ? point_within_line(q.x, q.y, w.records[k])
                                                        : point_within_arc(q.x, q.y, w.records[k]);
        if (within) hit = k, s = q;
    }
    if (hit < 0) return 0;
    VrRecord* split = w.records[hit];
    VrRecord* q = copyOf(split);
    VrRecord* n = nodeAt(s, split->width, split, q);
    vrOrientLikeOwner(q, o1, s);
    vrOrientLikeOwner(split, o2, s);
    moveEndAt(o2, o2Inner, n, s);
    V_Remove_owner(q, o2);
    if (o)
        setStart(split, n, s);
    else
        setEnd(split, n, s);
    moveEndAt(o1, o1Inner, n, s);
    V_Remove_owner(split, o1);
    VrRecord* qOther = m ? q->line.end : q->line.start;
    if (m)
        setStart(q, n, s);
    else
        setEnd(q, n, s);
    if (qOther) V_Replace_topo_references(qOther, split, q, 0);
    for (int32_t k = 0; k < w.count; k++)
        if (k != hit) V_Remove_owner(w.records[k], k < hit ? o1 : o2);
    return 1;
}

/* An owner that gave pieces up fits what it keeps: junction processing reads the fit, and a
 * stale one carries the given-up stretch back. */
static void refitOwner(VrRecord* owner) {
    VrPiecePart& g = owner->line.piece;
    if (!g.acc) return;
    owner->weight = static_cast<uint16_t>(std::min<uint32_t>(g.acc->n, VR_WEIGHT_MAX));
    if (vrType(owner) == VR_DESEGVEC) {
        VrLineFit fit;
        if (vrRegresFitLine(g.acc, 0, &fit) == VR_FIT_FAILED) return;
        g.cx = fit.x, g.cy = fit.y, g.dir.dx = fit.dx, g.dir.dy = fit.dy;
    } else {
        VrCircleFit fit;
        if (vrRegresFitCircle(g.acc, 0, &fit) == VR_FIT_FAILED) return;
        g.cx = fit.x, g.cy = fit.y, g.radius = fit.r;
    }
}

int32_t vrTrimFork(VrRecord* piece, VrRecord* o1, VrRecord* o2) {
    (void)piece;
    if (vrType(o1) == VR_DESEGCIRCLE || vrType(o2) == VR_DESEGCIRCLE) return 0;
    VrRecord* e = nullptr;
    for (VrRecord* j : {o1->line.start, o1->line.end})
        if (j && (j == o2->line.start || j == o2->line.end)) e = e ? nullptr : j;
    if (!e || o1->line.start == o1->line.end || o2->line.start == o2->line.end) return 0;
    Walk w;
    if (!walkShared(e, o1, o2, nullptr, &w) || w.count == 0) return 0;
    VrRecord* f = w.end;
    if (!f || !V_Passes_through(o1, f) || !V_Passes_through(o2, f)) return 0;
    uint64_t common = w.sums[w.count - 1];
    uint64_t own1 = points(o1) > common ? points(o1) - common : 0;
    uint64_t own2 = points(o2) > common ? points(o2) - common : 0;
    VrRecord* loser = own1 < own2 ? o1 : o2;
    /* where the loser goes on from the parting */
    const VrRecord* onward = nullptr;
    for (int32_t p = 0; p < referenceSlots(f) && !onward; p++) {
        const VrRecord* r = V_Get_topo_ref(f, p);
        if (r && r != w.records[w.count - 1] && vrHasPiecePart(vrType(r)) &&
            V_Has_owner(r, loser) && !shared(r, o1, o2))
            onward = r;
    }
    if (!onward) return 0;
    moveEndAt(loser, e, f, endAt(onward, f));
    for (int32_t k = 0; k < w.count; k++) {
        V_Remove_owner(w.records[k], loser);
        const regres* gone = w.records[k]->line.piece.acc;
        regres* acc = loser->line.piece.acc;
        if (acc && gone && acc->n >= gone->n) vrRegresSubtract(acc, gone, acc);
    }
    refitOwner(loser);
    return 1;
}

void vrCleanOwners(void) {
    V_Start_iterator(kPieceTypes, 0);
    while (VrRecord* r = V_Next_record()) {
        VrRecord* j = r->line.start;
        if (!j || j != r->line.end || !r->line.piece.owners[0]) continue;
        bool startsHere = false;
        for (const VrRecord* o : r->line.piece.owners)
            startsHere = startsHere || (o && o->line.start == j);
        if (startsHere) continue;
        if (vrType(j) == VR_BLOB) {
            V_Remove_topo_references(j, r);
        } else {
            for (VrRecord*& ref : j->junction.refs)
                if (ref == r) ref = nullptr;
        }
        V_Delete_record(r);
    }
    V_End_iterator();

    V_Start_iterator(kPieceTypes, 0);
    while (VrRecord* r = V_Next_record()) {
        /* each change takes an owner off a piece or moves an owner's end off the pair's
         * overlap; the bound only guards a damaged database */
        int32_t changes = 0;
        for (int32_t i = 0; i < VR_OWNER_SLOTS - 1 && changes < 64; i++) {
            for (int32_t k = i + 1; k < VR_OWNER_SLOTS; k++) {
                VrRecord* o1 = r->line.piece.owners[i];
                VrRecord* o2 = r->line.piece.owners[k];
                if (!o1 || !o2) continue;
                if (vrSplitSharedPiece(r, o1, o2) || vrDropContainedOwner(r, o1, o2) ||
                    vrDivideOverlap(r, o1, o2) || vrTrimFork(r, o1, o2)) {
                    changes++;
                    k = i; /* the pairs again from the same first owner */
                }
            }
        }
    }
    V_End_iterator();
}
