/*
 * vrjuncsplit.cpp - cutting lines at the junctions they pass, and repairing what held them.
 *
 *   split_lines_at_junctions, finish_split_line, replace_line_in_polyline,
 *   merge_junctions_at_point.
 *
 * The ordering of a line's pieces (re_order_split_line) and the curve ends live beside the
 * split points in vrjuncwork.cpp; this file runs the pass and puts the pieces in place.
 */
#include <cstdlib>
#include <initializer_list>

#include "vrjuncwork.h"
#include "vrstate.h"
#include "vrstructint.h"

/* ---- merging two junctions ---- */

static void vrRewireJunction(VrRecord*& slot, const VrRecord* gone, VrRecord* keep) {
    if (slot == gone) slot = keep;
}

/* Every line end at the junction, as pointers into the records (a curve also moves the far
 * ends of its end vectors there). */
template <typename Visit> static void vrEachEndAt(VrRecord* j, Visit visit) {
    int32_t count = vrType(j) == VR_NODE ? 2 : j->junction.count;
    for (int32_t p = 0; p < count; p++) {
        VrRecord* r = V_Get_topo_ref(j, p);
        if (!r || !vrHasLinePart(vrType(r))) continue;
        bool seen = false; /* a record held twice has its two ends counted once each */
        for (int32_t q = 0; q < p && !seen; q++)
            seen = V_Get_topo_ref(j, q) == r;
        if (seen) continue;
        VrExtendedEnds& e = r->line.ext;
        bool curve = vrType(r) == VR_CURVE;
        if (r->line.start == j) {
            VrRecord* v = curve ? r->line.curve.line1 : nullptr;
            visit(&e.x1, &e.y1, v ? &v->line.ext.x2 : nullptr, v ? &v->line.ext.y2 : nullptr);
        }
        if (r->line.end == j) {
            VrRecord* v = curve ? r->line.curve.line2 : nullptr;
            visit(&e.x2, &e.y2, v ? &v->line.ext.x2 : nullptr, v ? &v->line.ext.y2 : nullptr);
        }
    }
}

void merge_junctions_at_point(VrRecord* keep, VrRecord* gone) {
    /* the polylines of gone's records are not rewired by the database's merge */
    int32_t goneCount = vrType(gone) == VR_NODE ? 2 : gone->junction.count;
    for (int32_t p = 0; p < goneCount; p++) {
        VrRecord* r = V_Get_topo_ref(gone, p);
        if (!r || !vrHasLinePart(vrType(r)) || !r->line.polyline) continue;
        vrRewireJunction(r->line.polyline->line.start, gone, keep);
        vrRewireJunction(r->line.polyline->line.end, gone, keep);
    }
    V_Merge_junctions(keep, gone);
    int64_t sx = 0, sy = 0, n = 0;
    vrEachEndAt(keep, [&](int32_t* x, int32_t* y, int32_t*, int32_t*) {
        sx += *x;
        sy += *y;
        n++;
    });
    if (!n) return;
    keep->junction.cx = static_cast<int32_t>(sx / n);
    keep->junction.cy = static_cast<int32_t>(sy / n);
    vrEachEndAt(keep, [&](int32_t* x, int32_t* y, int32_t* vx, int32_t* vy) {
        *x = keep->junction.cx;
        *y = keep->junction.cy;
        if (vx) {
            *vx = keep->junction.cx;
            *vy = keep->junction.cy;
        }
    });
}

/* ---- polyline repair ---- */

/* Inserts the links first..last (chained through next) before or after at in its ring. */
static void vrInsertLinks(VrListlink* at, bool before, VrListlink* first, VrListlink* last) {
    VrListlink* prev = before ? at->prev : at;
    VrListlink* next = before ? at : at->next;
    first->prev = prev;
    last->next = next;
    prev->next = first;
    next->prev = last;
}

/* The curve whose end vector the line is, or null.  A ring member is never an end vector, and
 * its own junction fields are not read: they went to its pieces when the pieces were ordered,
 * and the junction merges since then moved the pieces, not the member, so a junction they
 * still name may have been merged away and freed. */
static VrRecord* vrEndVectorCurve(const VrRecord* line) {
    if (line->line.listlink && line->line.listlink->member == line) return nullptr;
    VrRecord* start = line->line.start;
    return start && vrType(start) == VR_CURVE ? start : nullptr;
}

VrRecord* replace_line_in_polyline(VrRecord* line) {
    VrRecord* pieces = line->line.piece.owners[0];
    VrRecord* curve = vrEndVectorCurve(line);
    VrRecord* holder = curve ? curve : line;
    VrRecord* poly = holder->line.polyline;
    if (!pieces || !poly || vrType(poly) == VR_LINESTYLE) return line;
    VrListlink* at = holder->line.listlink;
    bool atForward = at->flags & VR_LISTLINK_FORWARD;
    bool replace = !curve, before, forward;
    if (replace) {
        before = true;
        forward = atForward;
    } else {
        bool first = curve->line.curve.line1 == line;
        before = first == atForward;
        forward = !before;
    }
    /* the links in ring order: the pieces' order when they run forward, else reversed */
    VrListlink *head = nullptr, *tail = nullptr;
    int32_t n = 0;
    for (VrRecord* p = pieces; p; p = p->next, n++) {
        VrListlink* link = V_Create_listlink();
        link->member = p;
        link->flags = forward ? VR_LISTLINK_FORWARD : 0;
        p->line.listlink = link;
        p->line.polyline = poly;
        if (forward) {
            link->prev = tail;
            (tail ? tail->next : head) = link;
            tail = link;
        } else {
            link->next = head;
            (head ? head->prev : tail) = link;
            head = link;
        }
    }
    vrInsertLinks(at, before, head, tail);
    if (before && poly->line.members.members == at) poly->line.members.members = head;
    poly->line.members.memberCount += replace ? n - 1 : n;
    if (!replace) return line;
    at->prev->next = at->next;
    at->next->prev = at->prev;
    V_Free_block(at);
    line->line.listlink = nullptr;
    line->line.piece.owners[0] = nullptr;
    V_Delete_record(line);
    return nullptr;
}

/* ---- finishing a split line ---- */

/* Drops the pieces of zero length: the junctions at their two ends become one. */
static void vrDropEmptyPieces(VrRecord* line) {
    VrRecord*& head = line->line.piece.owners[0];
    for (VrRecord* p = head; p;) {
        VrRecord* next = p->next;
        const VrExtendedEnds& e = p->line.ext;
        if (e.x1 == e.x2 && e.y1 == e.y2) {
            if (p->line.start && p->line.end && p->line.start != p->line.end)
                merge_junctions_at_point(p->line.start, p->line.end);
            if (VrRecord* j = p->line.start; j && vrIsJunction(j)) {
                V_Node_to_blob(j);
                V_Remove_topo_references(j, p);
            }
            (p->prev ? p->prev->next : head) = next;
            if (next) next->prev = p->prev;
            V_Free_record(p);
        }
        p = next;
    }
}

/* A ring member whose pieces all had no length goes too: its neighbours meet at the junction
 * its pieces were merged into, while the junctions the member itself still names may have
 * gone in those merges.  Answers the line when it is kept. */
static VrRecord* vrDropEmptyMember(VrRecord* line) {
    VrListlink* at = line->line.listlink;
    VrRecord* poly = line->line.polyline;
    if (!at || at->member != line || !poly || vrType(poly) == VR_LINESTYLE ||
        poly->line.members.memberCount < 2)
        return line;
    at->prev->next = at->next;
    at->next->prev = at->prev;
    if (poly->line.members.members == at) poly->line.members.members = at->next;
    poly->line.members.memberCount--;
    V_Free_block(at);
    line->line.listlink = nullptr;
    V_Delete_record(line);
    return nullptr;
}

void finish_split_line(VrRecord* line) {
    VrRecord* saved = V_Get_current_object();
    V_Set_current_object(V_Get_iterator_object());
    bool split = line->line.piece.owners[0] != nullptr;
    vrDropEmptyPieces(line);
    VrRecord* first = line->line.piece.owners[0];
    bool arcs = line->line.piece.splitType == VR_ARC;
    VrRecord* kept = line;
    if (first) {
        VrRecord* last = first;
        while (last->next)
            last = last->next;
        kept = replace_line_in_polyline(line);
        V_Link_chain(first, last);
        for (VrRecord* p = arcs ? first : nullptr; p;) {
            VrRecord* next = p == last ? nullptr : p->next; /* straightened: off the arc list */
            const VrExtendedEnds& e = p->line.ext;
            if (std::llabs(int64_t{e.x1} - e.x2) <= 3 * VR_EXT_ONE &&
                std::llabs(int64_t{e.y1} - e.y2) <= 3 * VR_EXT_ONE)
                arc_to_straight(p);
            p = next;
        }
    } else if (split) {
        kept = vrDropEmptyMember(line);
    }
    V_Set_current_object(saved);
    if (kept) {
        kept->line.piece.owners[0] = nullptr;
        kept->line.piece.splitType = 0;
        kept->line.piece.opened = 0;
    }
}

/* ---- the pass ---- */

static bool vrHasSplitList(const VrRecord* r) {
    return r && r->line.piece.splitType;
}

/* The crossover's vector and nodes join the object; the crossover goes. */
static void vrDissolveCrossovers(void) {
    VrRecord* saved = V_Get_current_object();
    V_Start_iterator(vrTypeBit(VR_CROSSOVER), 0);
    while (VrRecord* x = V_Next_record()) {
        V_Set_current_object(V_Get_iterator_object());
        if (VrRecord* v = x->crossover.intvec) {
            V_Link_record(v);
            for (bool atStart : {true, false}) {
                VrRecord* node = atStart ? v->line.start : v->line.end;
                VrRecord* link = atStart ? x->crossover.link1 : x->crossover.link2;
                if (!node) continue;
                V_Link_record(node);
                /* an end vector stands in the node for its curve */
                if (link && link->line.start && vrType(link->line.start) == VR_CURVE)
                    for (int32_t p = 0; p < 2; p++)
                        if (V_Get_topo_ref(node, p) != v) V_Set_topo_ref(node, p, link);
            }
        }
        /* the settling leaves no reference to a crossover; a blob it did not reach must not
         * keep one to a deleted record either */
        if (VrRecord* b = x->crossover.blob; b && vrType(b) == VR_BLOB)
            V_Remove_topo_references(b, x);
        x->crossover = {};
        V_Delete_record(x);
    }
    V_End_iterator();
    V_Set_current_object(saved);
}

void split_lines_at_junctions(void) {
    vrDissolveCrossovers();

    V_Start_iterator(vrTypeBit(VR_CIRCLE), 0);
    while (VrRecord* c = V_Next_record())
        c->line.piece.opened = 0;
    V_End_iterator();

    V_Start_iterator(
        vrTypeBit(VR_INTVEC) | vrTypeBit(VR_FLATARC) | vrTypeBit(VR_ARC) | vrTypeBit(VR_CIRCLE), 0);
    while (VrRecord* r = V_Next_record())
        if (vrHasSplitList(r)) re_order_split_line(r);
    V_End_iterator();

    V_Start_iterator(vrTypeBit(VR_CURVE), 0);
    while (VrRecord* c = V_Next_record())
        for (VrRecord* v : {c->line.curve.line1, c->line.curve.line2}) {
            if (!v) continue;
            if (vrHasSplitList(v))
                re_order_split_line(v);
            else
                curve_take_end(c, v);
        }
    V_End_iterator();

    V_Start_iterator(vrTypeBit(VR_DESEGVEC) | vrTypeBit(VR_DESEGFLATARC) | vrTypeBit(VR_DESEGARC) |
                         vrTypeBit(VR_DESEGCIRCLE),
                     0);
    while (VrRecord* r = V_Next_record())
        if (vrHasSplitList(r)) finish_split_line(r);
    V_End_iterator();

    V_Start_iterator(vrTypeBit(VR_POLYLINE), 0);
    while (VrRecord* poly = V_Next_record()) {
        VrListlink* link = poly->line.members.members;
        for (int32_t i = 0, n = poly->line.members.memberCount; i < n && link; i++) {
            VrListlink* next = link->next; /* survives the member's replacement */
            VrRecord* m = link->member;
            if (m && vrType(m) != VR_CURVE && vrHasPiecePart(vrType(m)) && vrHasSplitList(m))
                finish_split_line(m);
            link = next;
        }
    }
    V_End_iterator();

    V_Start_iterator(vrTypeBit(VR_CURVE), 0);
    while (VrRecord* c = V_Next_record())
        for (VrRecord* v : {c->line.curve.line1, c->line.curve.line2})
            if (vrHasSplitList(v)) finish_split_line(v);
    V_End_iterator();

    V_Start_iterator(vrTypeBit(VR_POLYLINE), 0);
    while (VrRecord* poly = V_Next_record()) {
        if (!poly->line.members.members || poly->line.members.memberCount < 1) continue;
        VrRecord* first = V_Get_member(poly, 0);
        VrRecord* last = V_Get_member_from_end(poly, 0);
        bool firstForward = V_Member_forward(poly, 0);
        bool lastForward = V_Member_forward_from_end(poly, 0);
        poly->line.start = firstForward ? first->line.start : first->line.end;
        poly->line.ext.x1 = firstForward ? first->line.ext.x1 : first->line.ext.x2;
        poly->line.ext.y1 = firstForward ? first->line.ext.y1 : first->line.ext.y2;
        if (first->kind & (firstForward ? VR_JW_START_SETTLED : VR_JW_END_SETTLED))
            poly->kind |= VR_JW_START_SETTLED;
        poly->line.end = lastForward ? last->line.end : last->line.start;
        poly->line.ext.x2 = lastForward ? last->line.ext.x2 : last->line.ext.x1;
        poly->line.ext.y2 = lastForward ? last->line.ext.y2 : last->line.ext.y1;
        if (last->kind & (lastForward ? VR_JW_END_SETTLED : VR_JW_START_SETTLED))
            poly->kind |= VR_JW_END_SETTLED;
    }
    V_End_iterator();
}
