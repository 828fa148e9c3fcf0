/*
 * vrtopo.cpp - junction references, junction merging, line collapsing and owners.
 *
 *   V_Get_topo_ref, V_Set_topo_ref, V_Add_topo_ref, V_Expand_blob_record,
 *   V_Junction_references_record, V_Remove_topo_references, V_Replace_topo_references,
 *   V_Node_to_blob, V_Merge_junctions, V_Collapse_line, V_Absorb_link, V_Share_junction,
 *   V_Has_owner, V_Remove_owner, V_Passes_through.
 *
 * A node holds two reference slots; a blob eleven, then nineteen in each continuation record,
 * with exactly as many continuation records as its count needs.  Positions are read and
 * written through one slot lookup, so the record boundaries (11, 30, 49 ...) are handled in
 * one place.
 *
 * A node's empty slot is no reference: a node at a free end becomes a blob of one reference,
 * since every position a blob has in use must hold a record (code walking a blob's references
 * dereferences each).
 *
 * Removing an owner always goes through V_Remove_owner, which keeps the slots filled from the
 * first and clears the consumption marks of a piece left without owner: a consumed piece
 * without owner would never be output again.
 */
#include <initializer_list>

#include "vrstructint.h"

[[noreturn]] static void vrTopoError(const char* message) {
    Err_Rtn(message, VR_INTERNAL_RECORDS);
}

/* ---- positions ---- */

VrRecord** vrBlobSlot(VrRecord* blob, int32_t p) {
    if (p < 0) return nullptr;
    if (p < VR_BLOB_REFS) return &blob->junction.refs[p];
    int32_t q = p - VR_BLOB_REFS;
    VrContinuation* c = blob->junction.cont;
    for (int32_t k = q / VR_CONTINUE_REFS; k > 0 && c; k--)
        c = c->next;
    return c ? &c->refs[q % VR_CONTINUE_REFS] : nullptr;
}

int32_t vrContinuationCount(const VrRecord* blob) {
    int32_t n = 0;
    for (const VrContinuation* c = blob->junction.cont; c; c = c->next)
        n++;
    return n;
}

int32_t vrRefCount(const VrRecord* junction) {
    return vrType(junction) == VR_NODE ? VR_NODE_REFS : junction->junction.count;
}

VrRecord* vrJunctionRef(const VrRecord* junction, int32_t p) {
    if (p < 0 || p >= vrRefCount(junction)) return nullptr;
    if (vrType(junction) == VR_NODE) return junction->junction.refs[p];
    VrRecord** slot = vrBlobSlot(const_cast<VrRecord*>(junction), p);
    return slot ? *slot : nullptr;
}

int32_t vrJunctionRefTimes(const VrRecord* junction, const VrRecord* record) {
    int32_t times = 0;
    for (int32_t p = 0, n = vrRefCount(junction); p < n; p++)
        times += vrJunctionRef(junction, p) == record;
    return times;
}

VrRecord* V_Get_topo_ref(const VrRecord* junction, int32_t position) {
    if (!vrIsJunction(junction)) vrTopoError("Error: V_Get_topo_ref(): default case");
    return vrJunctionRef(junction, position);
}

void V_Set_topo_ref(VrRecord* junction, int32_t position, VrRecord* record) {
    switch (vrType(junction)) {
    case VR_NODE:
        if (position < 0 || position >= VR_NODE_REFS)
            vrTopoError("Error: V_Set_topo_ref(): position too high in node");
        junction->junction.refs[position] = record;
        return;
    case VR_BLOB:
        if (VrRecord** slot = vrBlobSlot(junction, position)) {
            *slot = record;
            return;
        }
        vrTopoError("Error: V_Set_topo_ref(): position too high in blob");
    default:
        vrTopoError("Error: V_Set_topo_ref(): default case");
    }
}

static void vrCheckBlob(const VrRecord* record, const char* message) {
    if (vrType(record) != VR_BLOB) vrTopoError(message);
}

void V_Expand_blob_record(VrRecord* blob) {
    vrCheckBlob(blob, "Error: V_Expand_blob_record(): not a blob record");
    auto* added = static_cast<VrContinuation*>(
        vrCallocOrFail(sizeof(VrContinuation), VR_SOURCE_VRSTRUCT, __LINE__,
                       "V_Expand_blob_record() - out of memory"));
    VrContinuation** tail = &blob->junction.cont;
    while (*tail)
        tail = &(*tail)->next;
    *tail = added;
}

/* The count a blob may reach: it is a signed 16-bit field. */
static void vrCheckRoom(int32_t count, const char* message) {
    if (count > INT16_MAX) vrTopoError(message);
}

void V_Add_topo_ref(VrRecord* blob, VrRecord* record) {
    vrCheckBlob(blob, "Error: V_Add_topo_ref(): not a blob record");
    int32_t n = blob->junction.count;
    vrCheckRoom(n + 1, "Error: V_Add_topo_ref(): too many references");
    VrRecord** slot = vrBlobSlot(blob, n);
    while (!slot) {
        V_Expand_blob_record(blob);
        slot = vrBlobSlot(blob, n);
    }
    *slot = record;
    blob->junction.count = static_cast<int16_t>(n + 1);
}

int32_t V_Junction_references_record(const VrRecord* junction, const VrRecord* record) {
    if (!vrIsJunction(junction)) vrTopoError("Error: V_Junction_references_record(): default case");
    return vrJunctionRefTimes(junction, record) > 0;
}

/* Keeps exactly the continuation records n references need and frees the rest. */
static void vrTrimContinuations(VrRecord* blob, int32_t n) {
    VrContinuation** cut = &blob->junction.cont;
    for (int32_t k = vrContinuationsNeeded(n); k > 0 && *cut; k--)
        cut = &(*cut)->next;
    vrFreeContinuations(*cut);
    *cut = nullptr;
}

void V_Remove_topo_references(VrRecord* blob, const VrRecord* record) {
    vrCheckBlob(blob, "Error: V_Remove_topo_references(): not a blob");
    int32_t n = blob->junction.count, kept = 0;
    for (int32_t p = 0; p < n; p++) {
        VrRecord** slot = vrBlobSlot(blob, p);
        if (!slot) break;
        VrRecord* r = *slot;
        if (r == record) continue;
        *vrBlobSlot(blob, kept++) = r;
    }
    if (kept == n) return;
    for (int32_t p = kept; p < n; p++)
        if (VrRecord** slot = vrBlobSlot(blob, p)) *slot = nullptr;
    vrTrimContinuations(blob, kept);
    blob->junction.count = static_cast<int16_t>(kept);
}

void V_Replace_topo_references(VrRecord* junction, const VrRecord* old, VrRecord* replacement,
                               int32_t all) {
    switch (vrType(junction)) {
    case VR_NODE: {
        VrRecord** refs = junction->junction.refs;
        if (refs[0] == old) {
            refs[0] = replacement;
            if (!all) return;
        }
        if (refs[1] == old) refs[1] = replacement;
        return;
    }
    case VR_BLOB:
        for (int32_t p = 0; p < junction->junction.count; p++) {
            VrRecord** slot = vrBlobSlot(junction, p);
            if (!slot || !*slot) return;
            if (*slot != old) continue;
            *slot = replacement;
            if (!all) return;
        }
        return;
    default:
        vrTopoError("Error: V_Replace_topo_references(): default case");
    }
}

void V_Node_to_blob(VrRecord* junction) {
    int32_t type = vrType(junction);
    if (type == VR_BLOB) return;
    if (type != VR_NODE) vrTopoError("Error: V_Node_to_blob(): not a junction");
    VrJunctionPart& j = junction->junction;
    VrRecord* a = j.refs[0];
    VrRecord* b = j.refs[1];
    V_Retype_record(junction, VR_BLOB);
    j.tally = 0;
    j.attrs = nullptr;
    for (VrRecord*& ref : j.refs)
        ref = nullptr;
    int16_t n = 0;
    for (VrRecord* r : {a, b})
        if (r) j.refs[n++] = r;
    j.count = n;
    j.cont = nullptr;
}

/* ---- merging junctions ---- */

static int32_t vrCapped(int64_t value, int32_t cap) {
    return value > cap ? cap : static_cast<int32_t>(value);
}

/* Moves every junction field of a record keep references from gone to keep. */
static void vrRewireRecord(VrRecord* r, const VrRecord* gone, VrRecord* keep) {
    int32_t type = vrType(r);
    if (type == VR_CROSSOVER) {
        if (r->crossover.blob == gone) r->crossover.blob = keep;
        return;
    }
    if (!vrHasLinePart(type)) return;
    if (r->line.start == gone) r->line.start = keep;
    if (r->line.end == gone) r->line.end = keep;
    if (type == VR_CURVE) {
        for (VrRecord* vector : {r->line.curve.line1, r->line.curve.line2})
            if (vector && vector->line.end == gone) vector->line.end = keep;
        return;
    }
    if (!vrHasPiecePart(type)) return;
    for (int32_t i = 0, n = vrOwnerSlots(r); i < n && r->line.piece.owners[i]; i++) {
        VrRecord* owner = r->line.piece.owners[i];
        if (owner->line.start == gone) owner->line.start = keep;
        if (owner->line.end == gone) owner->line.end = keep;
    }
}

static bool vrAreaAttribute(const VrBlobAttr* a) {
    return a->attrClass == VR_ATTR_POLYGON || a->attrClass == VR_ATTR_DISC;
}

/* keep takes gone's attributes: when only one chain starts with an area (polygon or disc),
 * the other chain's outlines become areas too, discs staying discs. */
static void vrMergeAttributes(VrJunctionPart& keep, VrJunctionPart& gone) {
    if (!gone.attrs) return;
    if (!keep.attrs) {
        keep.attrs = gone.attrs;
    } else {
        bool keepArea = vrAreaAttribute(keep.attrs), goneArea = vrAreaAttribute(gone.attrs);
        if (keepArea != goneArea)
            for (VrBlobAttr* a = keepArea ? gone.attrs : keep.attrs; a; a = a->next)
                a->attrClass = a->attrClass == VR_ATTR_END_DISC ? VR_ATTR_DISC : VR_ATTR_POLYGON;
        VrBlobAttr* last = keep.attrs;
        while (last->next)
            last = last->next;
        last->next = gone.attrs;
    }
    gone.attrs = nullptr;
}

void V_Merge_junctions(VrRecord* keep, VrRecord* gone) {
    if (!vrIsJunction(keep) || !vrIsJunction(gone))
        vrTopoError("Error: V_Merge_junctions(): not a junction");
    if (keep == gone) vrTopoError("Error: V_Merge_junctions(): a junction merged with itself");
    vrCheckRoom(vrRefCount(keep) + vrRefCount(gone),
                "Error: V_Merge_junctions(): too many references");
    V_Node_to_blob(keep);
    V_Node_to_blob(gone);
    int32_t keepCount = vrRefCount(keep), goneCount = vrRefCount(gone);
    int32_t total = keepCount + goneCount;
    VrJunctionPart& k = keep->junction;
    VrJunctionPart& g = gone->junction;
    k.tally = static_cast<int16_t>(vrCapped(int64_t{k.tally} + g.tally, INT16_MAX));

    int32_t capacity = VR_BLOB_REFS + VR_CONTINUE_REFS * vrContinuationCount(keep);
    if (capacity < total)
        for (int32_t add = (total - capacity - 1) / VR_CONTINUE_REFS + 1; add > 0; add--)
            V_Expand_blob_record(keep);
    for (int32_t i = 0; i < goneCount; i++)
        *vrBlobSlot(keep, keepCount + i) = vrJunctionRef(gone, i);
    k.count = static_cast<int16_t>(total);
    for (int32_t p = 0; p < total; p++)
        if (VrRecord* r = vrJunctionRef(keep, p)) vrRewireRecord(r, gone, keep);

    if (gone->width > keep->width) keep->width = gone->width;
    k.cx = static_cast<int32_t>((int64_t{k.cx} + g.cx) / 2);
    k.cy = static_cast<int32_t>((int64_t{k.cy} + g.cy) / 2);
    keep->weight =
        static_cast<uint16_t>(vrCapped(int32_t{keep->weight} + gone->weight, VR_WEIGHT_MAX));
    vrMergeAttributes(k, g);
    V_Delete_record(gone);
}

/* ---- collapsing a line ---- */

static bool vrSamePoint(VrPoint a, VrPoint b) {
    return a.x == b.x && a.y == b.y;
}

/* Writes a line record's start (atStart) or end point in its own form. */
static void vrSetLinePoint(VrRecord* r, bool atStart, VrPoint p) {
    if (vrIsExtended(r)) {
        (atStart ? r->line.ext.x1 : r->line.ext.x2) = p.x;
        (atStart ? r->line.ext.y1 : r->line.ext.y2) = p.y;
    } else {
        (atStart ? r->line.pix.x1 : r->line.pix.x2) = static_cast<uint16_t>(p.x);
        (atStart ? r->line.pix.y1 : r->line.pix.y2) = static_cast<uint16_t>(p.y);
    }
}

/* Where an owner O of the collapsing line L is worked on. */
struct VrOwnerMove {
    VrRecord* junction; /* the junction J whose references are walked */
    bool atStart;       /* O's start moves (else its end) */
    bool remove;        /* O coincides with L and goes with it */
};

/* Each owner is judged by its own end points against L's. */
static bool vrOwnerMove(const VrRecord* owner, const VrRecord* link, VrOwnerMove* move) {
    VrPoint os = vrStartPoint(owner), oe = vrEndPoint(owner);
    VrPoint ls = vrStartPoint(link), le = vrEndPoint(link);
    VrRecord* s = link->line.start;
    VrRecord* e = link->line.end;
    if ((vrSamePoint(os, ls) && vrSamePoint(oe, le)) ||
        (vrSamePoint(os, le) && vrSamePoint(oe, ls)))
        *move = {s, true, true}; /* either way round: nothing else would carry its ends */
    else if (vrSamePoint(os, ls))
        *move = {e, true, false};
    else if (vrSamePoint(os, le))
        *move = {s, true, false};
    else if (vrSamePoint(oe, ls))
        *move = {e, false, false};
    else if (vrSamePoint(oe, le))
        *move = {s, false, false};
    else
        return false;
    return true;
}

/* Moves the owners of link off it, or removes those that are the link alone; the others are
 * left in kept (null-terminated). */
static void vrMoveOwnersOffLine(VrRecord* link, VrRecord* kept[VR_OWNER_SLOTS + 1]) {
    VrRecord* owners[VR_OWNER_SLOTS] = {};
    int32_t n = 0;
    for (int32_t i = 0; i < vrOwnerSlots(link) && link->line.piece.owners[i]; i++)
        owners[n++] = link->line.piece.owners[i];
    VrRecord* doomed[VR_OWNER_SLOTS] = {};
    int32_t doomedCount = 0;
    for (int32_t i = 0; i < n; i++) {
        VrRecord* owner = owners[i];
        VrOwnerMove move;
        if (!vrOwnerMove(owner, link, &move)) continue;
        VrRecord* j = move.junction;
        for (int32_t p = 0, refs = vrRefCount(j); p < refs; p++) {
            VrRecord* r = vrJunctionRef(j, p);
            if (!r || !vrHasPiecePart(vrType(r))) continue;
            if (r == link) {
                while (move.remove && V_Has_owner(link, owner))
                    V_Remove_owner(link, owner);
            } else if (r->line.start != r->line.end && V_Has_owner(r, owner)) {
                if (move.remove) {
                    V_Remove_owner(r, owner);
                } else {
                    (move.atStart ? owner->line.start : owner->line.end) = j;
                    vrSetLinePoint(owner, move.atStart,
                                   r->line.start == j ? vrStartPoint(r) : vrEndPoint(r));
                }
            }
        }
        bool listed = false;
        for (int32_t d = 0; d < doomedCount; d++)
            listed |= doomed[d] == owner;
        if (move.remove && !listed) doomed[doomedCount++] = owner;
    }
    int32_t k = 0;
    for (int32_t i = 0; i < n; i++) {
        bool gone = false;
        for (int32_t d = 0; d < doomedCount; d++)
            gone |= doomed[d] == owners[i];
        if (!gone) kept[k++] = owners[i];
    }
    kept[k] = nullptr;
    for (int32_t d = 0; d < doomedCount; d++)
        V_Delete_record(doomed[d]);
}

/* Removes link, merging its end junction into its start junction; with owners, the owners
 * move first. */
static void vrCollapse(VrRecord* link, bool owners, const char* notLink, const char* closed) {
    if (!vrIsLinkType(vrType(link))) vrTopoError(notLink);
    VrRecord* s = link->line.start;
    VrRecord* e = link->line.end;
    if (!s || !e || !vrIsJunction(s) || !vrIsJunction(e)) vrTopoError(notLink);
    if (s == e) vrTopoError(closed);
    VrRecord* kept[VR_OWNER_SLOTS + 1] = {};
    if (owners && vrHasPiecePart(vrType(link))) vrMoveOwnersOffLine(link, kept);
    V_Node_to_blob(s);
    V_Node_to_blob(e);
    V_Remove_topo_references(s, link);
    V_Remove_topo_references(e, link);
    int64_t ink = int64_t{link->width} * link->weight;
    s->weight = static_cast<uint16_t>(vrCapped(s->weight + ink, VR_WEIGHT_MAX));
    V_Merge_junctions(s, e);
    /* The link's own owners reach s through no reference once the link's are gone. */
    for (VrRecord** o = kept; *o; o++) {
        if ((*o)->line.start == e) (*o)->line.start = s;
        if ((*o)->line.end == e) (*o)->line.end = s;
    }
    V_Delete_record(link);
}

void V_Collapse_line(VrRecord* link) {
    vrCollapse(link, true, "Error: V_Collapse_line(): not a link between two junctions",
               "Error: V_Collapse_line(): closed link");
}

void V_Absorb_link(VrRecord* link) {
    vrCollapse(link, false, "Error: V_Absorb_link(): not a link between two junctions",
               "Error: V_Absorb_link(): closed link");
}

int32_t V_Share_junction(const VrRecord* a, const VrRecord* b) {
    const VrRecord* as[2] = {a->line.start, a->line.end};
    for (const VrRecord* j : as)
        if (j && (j == b->line.start || j == b->line.end)) return 1;
    return 0;
}

/* ---- owners ---- */

int32_t V_Has_owner(const VrRecord* piece, const VrRecord* owner) {
    if (!owner || !vrHasPiecePart(vrType(piece))) return 0;
    for (int32_t i = 0; i < vrOwnerSlots(piece) && piece->line.piece.owners[i]; i++)
        if (piece->line.piece.owners[i] == owner) return 1;
    return 0;
}

void V_Remove_owner(VrRecord* piece, const VrRecord* owner) {
    if (!owner || !vrHasPiecePart(vrType(piece))) return;
    VrRecord** owners = piece->line.piece.owners;
    if (vrIsExtended(piece)) {
        if (owners[0] == owner) owners[0] = nullptr;
        return;
    }
    int32_t n = 0, found = -1;
    for (; n < VR_OWNER_SLOTS && owners[n]; n++)
        if (found < 0 && owners[n] == owner) found = n;
    if (found < 0) return;
    for (int32_t i = found; i + 1 < n; i++)
        owners[i] = owners[i + 1];
    owners[n - 1] = nullptr;
    if (n == 1 && (!piece->line.polyline || vrType(owner) == VR_LINESTYLE))
        piece->kind &= static_cast<uint16_t>(~VR_KIND_CONSUMED_MARKS);
}

int32_t V_Passes_through(const VrRecord* longRecord, const VrRecord* junction) {
    if (!vrIsJunction(junction)) vrTopoError("Error: V_Passes_through(): not a junction");
    if (vrIsExtended(longRecord) || junction == longRecord->line.start ||
        junction == longRecord->line.end)
        return 0;
    int32_t found = 0;
    for (int32_t p = 0, n = vrRefCount(junction); p < n; p++) {
        const VrRecord* r = vrJunctionRef(junction, p);
        if (!r || !vrHasPiecePart(vrType(r)) || vrIsExtended(r)) continue;
        for (const VrRecord* owner : r->line.piece.owners)
            found += owner == longRecord;
    }
    return found >= 2;
}
