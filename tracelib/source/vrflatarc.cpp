/*
 * vrflatarc.cpp - flat arcs at right-angled corners become arcs.
 *
 *   VrPromoteCornerFlatArcs, vrFlatArcEndDirection.
 *
 * A flat arc is read as straight by the later stages; the small rounded corner between two
 * perpendicular lines is one too, and must stay round.  At each end of a flat arc the line
 * taken is the intvec met first when turning from the direction of the arc's centre in the
 * sense of growing int_angle (clockwise on the screen); the corner is right-angled when the two
 * lines' directions differ by 80 up to 100 degrees.
 */
#include "vrcadvtr.h"
#include "vrgeom.h"

int32_t vrFlatArcEndDirection(const VrRecord* arc, const VrRecord* j, int32_t* angle) {
    int32_t cx = j->junction.cx, cy = j->junction.cy;
    int32_t base = int_angle(cx, cy, arc->line.piece.cx, arc->line.piece.cy);
    int32_t found = 0, best = 0;
    for (int32_t p = 0; VrRecord* r = V_Get_topo_ref(j, p); p++) {
        if (vrType(r) != VR_INTVEC) continue;
        VrPoint far;
        if (!(r->kind & VR_KIND_FLAT_MARK)) {
            r->kind |= VR_KIND_FLAT_MARK;
            far = r->line.start == j ? vrEndPoint(r) : vrStartPoint(r);
        } else {
            far = vrEndPoint(r); /* a loop met again */
        }
        int32_t a = int_angle(cx, cy, far.x, far.y);
        int32_t turn = a - base;
        if (turn < 0) turn += VR_ANGLE_FULL;
        if (!found || turn < best) {
            found = 1;
            best = turn;
            *angle = a;
        }
    }
    for (int32_t p = 0; VrRecord* r = V_Get_topo_ref(j, p); p++)
        r->kind &= static_cast<uint16_t>(~VR_KIND_FLAT_MARK);
    return found;
}

/* The retyped arc stays in its own object: the current object is the database's first, and an
 * arc moved there would leave its junctions behind in another object. */
void VrPromoteCornerFlatArcs(void) {
    VrRecord* current = V_Get_current_object();
    V_Start_iterator(vrTypeBit(VR_FLATARC), 1);
    while (VrRecord* f = V_Next_record()) {
        int32_t a1 = 0, a2 = 0;
        if (!vrFlatArcEndDirection(f, f->line.start, &a1) ||
            !vrFlatArcEndDirection(f, f->line.end, &a2))
            continue;
        int32_t d = a2 - a1;
        if (d < 0) d += VR_ANGLE_FULL;
        if (d < VR_FLAT_ANGLE_MIN || d >= VR_FLAT_ANGLE_END) continue;
        V_Set_current_object(f->home ? f->home : current);
        V_Retype_record(f, VR_ARC);
        V_Set_current_object(current);
    }
    V_End_iterator();
}
