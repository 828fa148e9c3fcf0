/*
 * vrjunccross.cpp - crossings and new junctions of the junction work.
 *
 *   new_junction_with_refs, new_junction_for_line_end, new_junction_for_pair,
 *   create_crossing_junctions, install_new_junctions, replace_junction, separate_two_ends.
 *
 * The work never moves a junction.  Where the lines at a junction J are made to meet, it makes
 * new blobs at the exact meeting points, unlinked, on the new-junction chain; lines that cross
 * or pass there get split points (cut later).  When J is done, replace_junction hands each
 * line's end at J to the new junction that holds it once, links the chain into the object the
 * pass stands in and deletes J.
 */
#include <initializer_list>

#include "vrerror.h"
#include "vrgeom.h"
#include "vrjuncwork.h"
#include "vrstate.h"

static VrJunctionWorkState& work() {
    return vrState.junctionWork;
}

/* The object a pass stands in, where records made during it are linked; the current object
 * outside a pass (the iterator keeps its last object after an iteration ends). */
static VrRecord* vrPassObject(void) {
    VrRecord* o = V_Get_iterator_object();
    return vrState.db.iter.active && o != V_Get_database() ? o : V_Get_current_object();
}

/* Links first..last (chained through prev and next) into the object the pass stands in. */
static void vrLinkInPassObject(VrRecord* first, VrRecord* last) {
    VrRecord* saved = V_Get_current_object();
    V_Set_current_object(vrPassObject());
    V_Link_chain(first, last);
    V_Set_current_object(saved);
}

/* A settled extended blob at (x, y) with n cleared positions, not on any chain. */
static VrRecord* vrMakeJunction(int32_t x, int32_t y, int32_t n) {
    VrRecord* blob = V_Create_record(VR_BLOB);
    blob->kind |= VR_KIND_EXTENDED | VR_JW_JUNCTION_MADE;
    blob->junction.cx = x;
    blob->junction.cy = y;
    for (int32_t have = VR_BLOB_REFS; have < n; have += VR_CONTINUE_REFS)
        V_Expand_blob_record(blob);
    blob->junction.count = static_cast<int16_t>(n);
    return blob;
}

VrRecord* new_junction_with_refs(int32_t x, int32_t y, int32_t n) {
    VrRecord* blob = vrMakeJunction(x, y, n);
    vr_add_new_junction(blob);
    return blob;
}

static VrRecord* vrJunctionHolding(int32_t x, int32_t y, std::initializer_list<VrRecord*> refs) {
    VrRecord* blob = new_junction_with_refs(x, y, static_cast<int32_t>(refs.size()));
    int32_t p = 0;
    for (VrRecord* r : refs)
        V_Set_topo_ref(blob, p++, r);
    return blob;
}

VrRecord* new_junction_for_line_end(VrRecord* junction, VrRecord* line) {
    VrPoint p = vrEndAtJunction(line, junction);
    return vrJunctionHolding(p.x, p.y, {line});
}

VrRecord* new_junction_for_pair(int32_t x, int32_t y, VrRecord* a, VrRecord* b) {
    return vrJunctionHolding(x, y, {a, b});
}

/* Where others k and i of J cross: 1 with the point and the two records hit. */
static bool vrOthersCross(VrRecord* junction, VrRecord* k, VrRecord* i, int32_t* x, int32_t* y,
                          VrRecord** a, VrRecord** b) {
    bool kc = vrType(k) == VR_CROSSOVER, ic = vrType(i) == VR_CROSSOVER;
    int32_t found;
    if (!kc && !ic) {
        found = record_intersect_point(junction, k, i, x, y) && point_within_record(*x, *y, k) &&
                point_within_record(*x, *y, i);
        *a = k;
        *b = i;
    } else if (kc && !ic) {
        found = record_intersect_crossover(junction, i, k, x, y, a);
        *b = i;
    } else if (!kc) {
        found = record_intersect_crossover(junction, k, i, x, y, b);
        *a = k;
    } else {
        found = crossover_intersect_crossover(junction, k, i, x, y, a, b);
    }
    return found && vrInRange(*x, *y);
}

/* A new junction at the link's end point at J holding it once, when the link ends at J. */
static void vrJunctionForLinkEnd(VrRecord* junction, VrRecord* link) {
    if (!link) return;
    if (link->line.start == junction)
        vrJunctionHolding(link->line.ext.x1, link->line.ext.y1, {link});
    else if (link->line.end == junction)
        vrJunctionHolding(link->line.ext.x2, link->line.ext.y2, {link});
}

/* A closed circle at J gets a blob of its own where it comes nearest its former end, straight
 * into the database: nothing but the circle ever meets there. */
static void vrOpenCircle(VrRecord* circle) {
    VrExtendedEnds& e = circle->line.ext;
    const VrPiecePart& c = circle->line.piece;
    int32_t x = e.x1, y = e.y1;
    if (nearest_point_on_circle(e.x1, e.y1, c.cx, c.cy, c.radius, &x, &y) != VR_GEOM_IN) {
        x = e.x1; /* the end itself is the nearest point we can keep */
        y = e.y1;
    }
    VrRecord* blob = vrMakeJunction(x, y, 2);
    blob->width = circle->width;
    V_Set_topo_ref(blob, 0, circle);
    V_Set_topo_ref(blob, 1, circle);
    blob->prev = blob->next = nullptr;
    vrLinkInPassObject(blob, blob);
    circle->line.start = circle->line.end = blob;
    e = VrExtendedEnds{x, y, x, y};
    circle->line.piece.opened = 1;
}

void create_crossing_junctions(VrRecord* junction) {
    VrJunctionWorkState& w = work();
    for (int32_t k = 0; k < w.otherCount; k++)
        for (int32_t i = k + 1; i < w.otherCount; i++) {
            int32_t x, y;
            VrRecord *a, *b;
            if (!vrOthersCross(junction, w.others[k], w.others[i], &x, &y, &a, &b)) continue;
            VrRecord* n = vrJunctionHolding(x, y, {a, a, b, b});
            add_split_point(a, n);
            add_split_point(b, n);
            w.others[k]->kind |= VR_JW_RESTORED;
            w.others[i]->kind |= VR_JW_RESTORED;
        }
    for (int32_t k = 0; k < w.otherCount; k++) {
        VrRecord* x = w.others[k];
        if (vrType(x) == VR_CROSSOVER) {
            vrJunctionForLinkEnd(junction, x->crossover.link1);
            vrJunctionForLinkEnd(junction, x->crossover.link2);
        } else if (x->line.start == junction && x->line.end == junction) {
            if (vrIsCircle(x) && !x->line.piece.opened) {
                vrOpenCircle(x);
            } else {
                vrJunctionHolding(x->line.ext.x1, x->line.ext.y1, {x});
                vrJunctionHolding(x->line.ext.x2, x->line.ext.y2, {x});
            }
        } else {
            continue;
        }
        x->kind |= VR_JW_RESTORED;
    }
}

void install_new_junctions(VrRecord* junction) {
    VrJunctionWorkState& w = work();
    for (int32_t i = 0; i < w.moveCount; i++) {
        VrJunctionMove& m = w.moves[i];
        if (!m.from) continue;
        VrRecord* t = vrJunctionHolding(m.x, m.y, {m.from, m.from, m.line});
        add_split_point(m.from, t);
        m.from->kind |= VR_JW_RESTORED;
    }
    replace_junction(junction);
}

static int32_t vrTimesHeld(const VrRecord* junction, const VrRecord* r) {
    int32_t n = 0;
    for (int32_t p = 0; p < junction->junction.count; p++)
        n += V_Get_topo_ref(junction, p) == r;
    return n;
}

/* The end of r that was at J now has n; a curve's end vector takes its curve with it. */
static void vrHandEnd(VrRecord* r, VrRecord* junction, VrRecord* n) {
    bool startHere = r->line.start == junction, endHere = r->line.end == junction;
    if (startHere && endHere) {
        if (r->line.ext.x1 == n->junction.cx && r->line.ext.y1 == n->junction.cy)
            r->line.start = n;
        else
            r->line.end = n;
    } else if (startHere) {
        r->line.start = n;
    } else {
        r->line.end = n;
    }
    VrRecord* curve = r->line.start;
    if (r->line.end == n && curve && vrType(curve) == VR_CURVE) {
        if (curve->line.curve.line1 == r) curve->line.start = n;
        if (curve->line.curve.line2 == r) curve->line.end = n;
    }
}

static const char* const VR_REPLACE_FAILED = "juncproc in replace_junction";

static bool vrAtJunction(const VrRecord* r, const VrRecord* junction) {
    return vrHasLinePart(vrType(r)) && (r->line.start == junction || r->line.end == junction);
}

static bool vrNamedByCrossover(const VrRecord* junction) {
    for (int32_t p = 0; p < junction->junction.count; p++) {
        const VrRecord* r = V_Get_topo_ref(junction, p);
        if (r && vrType(r) == VR_CROSSOVER && r->crossover.blob == junction) return true;
    }
    return false;
}

void replace_junction(VrRecord* junction) {
    VrJunctionWorkState& w = work();
    VrRecord* first = w.newFirst;
    if (!first && vrNamedByCrossover(junction)) return; /* the crossover still stands on it */
    if (!first) {
        if (vrType(junction) == VR_BLOB && junction->junction.attrs) {
            for (int32_t k = 0; k < w.otherCount; k++)
                V_Remove_topo_references(junction, w.others[k]);
        } else {
            V_Delete_record(junction);
        }
        return;
    }
    if (vrType(junction) == VR_BLOB) {
        first->junction.attrs = junction->junction.attrs;
        junction->junction.attrs = nullptr;
    }
    for (VrRecord* n = first; n; n = n->next) {
        for (int32_t p = 0; p < n->junction.count; p++) {
            VrRecord* r = V_Get_topo_ref(n, p);
            if (r && vrAtJunction(r, junction) && vrTimesHeld(n, r) == 1) vrHandEnd(r, junction, n);
            /* a crossover names its blob: it follows to the new junction that holds it */
            if (r && vrType(r) == VR_CROSSOVER && r->crossover.blob == junction)
                r->crossover.blob = n;
        }
        n->width = 10;
    }
    /* a crossover whose links end at their own nodes gets no new junction of its own: it
     * moves to the first new one, which must hold it twice as J did */
    for (int32_t p = 0; p < junction->junction.count; p++) {
        VrRecord* r = V_Get_topo_ref(junction, p);
        if (!r || vrType(r) != VR_CROSSOVER || r->crossover.blob != junction) continue;
        V_Add_topo_ref(first, r);
        V_Add_topo_ref(first, r);
        r->crossover.blob = first;
    }
    bool left = false;
    for (VrRecord* n = first; n; n = n->next)
        for (int32_t p = 0; p < n->junction.count; p++) {
            VrRecord* r = V_Get_topo_ref(n, p);
            left = left || (r && vrAtJunction(r, junction));
        }
    /* a crossover no new junction took would be left naming a deleted blob */
    left = left || vrNamedByCrossover(junction);
    /* linked before the failure is raised, so that the database still owns every blob */
    VrRecord* last = w.newLast;
    vr_clear_new_junctions();
    vrLinkInPassObject(first, last);
    if (left) Err_Rtn(VR_REPLACE_FAILED, VR_INTERNAL_JUNCTION);
    V_Delete_record(junction);
}

void separate_two_ends(VrRecord* junction, VrRecord* a, VrRecord* b) {
    VrPoint pa = vrEndAtJunction(a, junction), pb = vrEndAtJunction(b, junction);
    if (pa.x == pb.x && pa.y == pb.y) {
        junction->junction.cx = pb.x;
        junction->junction.cy = pb.y;
        junction->width = 10;
        return;
    }
    vrJunctionHolding(pa.x, pa.y, {a});
    vrJunctionHolding(pb.x, pb.y, {b});
    replace_junction(junction);
}
