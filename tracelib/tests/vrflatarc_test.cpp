/*
 * vrflatarc_test.cpp - flat arcs at corners: fillets between two lines drawn at chosen corner
 * angles and turns, junctions with several lines, a missing line, and a database of two
 * objects.
 */
#include <cmath>

#include "vrcadvtr.h"
#include "vrdbtest.h"

namespace {

constexpr double pi = 3.14159265358979323846;

struct Fillet {
    VrRecord *arc, *startJunction, *endJunction, *startLine, *endLine;
};

class VrFlatArcTest : public VrDbTest {
  protected:
    static int32_t round(double v) { return static_cast<int32_t>(std::lround(v)); }

    /* Two lines leaving the corner (200, 200) at picture angle phi and phi + turn (degrees),
     * and the flat arc of radius 20 tangent to both, oriented as the vectoriser orients arcs:
     * counter-clockwise on the screen, checked against its middle point. */
    static Fillet fillet(double phi, double turn) {
        double a1 = phi * pi / 180, a2 = (phi + turn) * pi / 180;
        double half = std::fabs(turn) * pi / 360, rho = 20;
        double u1x = std::cos(a1), u1y = std::sin(a1), u2x = std::cos(a2), u2y = std::sin(a2);
        double bx = u1x + u2x, by = u1y + u2y, bl = std::hypot(bx, by);
        double cx = 200 + bx / bl * rho / std::sin(half), cy = 200 + by / bl * rho / std::sin(half);
        double t = rho / std::tan(half);
        VrRecord* j1 = node(round(200 + t * u1x), round(200 + t * u1y));
        VrRecord* j2 = node(round(200 + t * u2x), round(200 + t * u2y));
        double mx = cx - bx / bl * rho, my = cy - by / bl * rho;
        double cross = (j2->junction.cx - j1->junction.cx) * (my - j1->junction.cy) -
                       (mx - j1->junction.cx) * (j2->junction.cy - j1->junction.cy);
        if (cross < 0) std::swap(j1, j2), std::swap(u1x, u2x), std::swap(u1y, u2y);
        Fillet f;
        f.arc = link(VR_FLATARC, j1, j2);
        f.arc->line.piece.cx = round(cx);
        f.arc->line.piece.cy = round(cy);
        f.arc->line.piece.radius = static_cast<int32_t>(rho);
        f.startJunction = j1;
        f.endJunction = j2;
        f.startLine = link(VR_INTVEC, j1, node(round(200 + 120 * u1x), round(200 + 120 * u1y)));
        f.endLine = link(VR_INTVEC, node(round(200 + 120 * u2x), round(200 + 120 * u2y)), j2);
        return f;
    }

    static bool marksClear() {
        for (VrRecord* r = V_Get_current_object()->object.lists[VR_INTVEC]; r; r = r->next)
            if (r->kind & VR_KIND_FLAT_MARK) return false;
        return true;
    }
};

/* Right-angled corners keep their fillets round, whatever their direction and turn; corners
 * of 70 and 110 degrees (and 75 and 105) do not. */
TEST_F(VrFlatArcTest, FilletsAtRightAnglesBecomeArcs) {
    for (double corner : {70.0, 75.0, 85.0, 90.0, 95.0, 105.0, 110.0})
        for (double phi : {0.0, 37.0, 90.0, 200.0, 315.0})
            for (double sense : {1.0, -1.0}) {
                SCOPED_TRACE(testing::Message()
                             << "corner " << corner << " from " << phi << " turning " << sense);
                Fillet f = fillet(phi, sense * corner);
                ASSERT_EQ(check(), "");
                VrPromoteCornerFlatArcs();
                bool right = corner > 80 && corner < 100;
                EXPECT_EQ(vrType(f.arc), right ? VR_ARC : VR_FLATARC);
                EXPECT_TRUE(marksClear());
                EXPECT_EQ(check(), "");
                V_Free_all_of_type(VR_INTVEC);
                V_Free_all_of_type(VR_FLATARC);
                V_Free_all_of_type(VR_ARC);
                V_Free_all_of_type(VR_NODE);
            }
}

TEST_F(VrFlatArcTest, AnEndWithoutAStraightLineKeepsTheFlatArc) {
    Fillet f = fillet(0, 90);
    V_Replace_topo_references(f.startJunction, f.startLine, nullptr, 0);
    V_Delete_record(f.startLine);
    VrPromoteCornerFlatArcs();
    EXPECT_EQ(vrType(f.arc), VR_FLATARC);

    Fillet g = fillet(90, 90);
    /* an arc at the end instead of a line */
    VrRecord* other = g.endLine->line.start;
    V_Replace_topo_references(g.endJunction, g.endLine, nullptr, 0);
    V_Replace_topo_references(other, g.endLine, nullptr, 0);
    V_Delete_record(g.endLine);
    VrRecord* arc = link(VR_ARC, other, g.endJunction);
    arc->line.piece.radius = 50;
    VrPromoteCornerFlatArcs();
    EXPECT_EQ(vrType(g.arc), VR_FLATARC);

    /* consumed flat arcs are passed over */
    Fillet h = fillet(180, 90);
    h.arc->kind |= VR_KIND_CONSUMED;
    VrPromoteCornerFlatArcs();
    EXPECT_EQ(vrType(h.arc), VR_FLATARC);
}

/* At a junction of several lines the one taken is the first met turning from the direction of
 * the arc's centre by growing int_angle (clockwise on the screen). */
TEST_F(VrFlatArcTest, SeveralLinesAtAJunction) {
    for (bool extraFirst : {true, false}) {
        SCOPED_TRACE(extraFirst ? "the extra line is met first" : "the fillet's line is met first");
        Fillet f = fillet(0, 90);
        VrRecord* j = f.startJunction;
        V_Node_to_blob(j);
        int32_t base =
            int_angle(j->junction.cx, j->junction.cy, f.arc->line.piece.cx, f.arc->line.piece.cy);
        VrPoint far = vrEndPoint(f.startLine);
        int32_t own = int_angle(j->junction.cx, j->junction.cy, far.x, far.y);
        int32_t ownTurn = own - base < 0 ? own - base + VR_ANGLE_FULL : own - base;
        /* an extra line a third of the way to the fillet's, or two thirds past it */
        double turn = (extraFirst ? ownTurn / 3.0 : ownTurn + (VR_ANGLE_FULL - ownTurn) / 3.0);
        double a = (base + turn) / VR_ANGLE_FULL * 2 * pi;
        VrRecord* end = node(round(j->junction.cx + 80 * std::cos(a)),
                             round(j->junction.cy + 80 * std::sin(a)));
        VrRecord* extra = link(VR_INTVEC, j, end);
        int32_t got = 0;
        ASSERT_EQ(vrFlatArcEndDirection(f.arc, j, &got), 1);
        VrPoint p = vrEndPoint(extraFirst ? extra : f.startLine);
        EXPECT_EQ(got, int_angle(j->junction.cx, j->junction.cy, p.x, p.y));
        EXPECT_TRUE(marksClear());
        VrPromoteCornerFlatArcs();
        EXPECT_EQ(vrType(f.arc), extraFirst ? VR_FLATARC : VR_ARC);
        EXPECT_EQ(check(), "");
        V_Free_all_of_type(VR_INTVEC);
        V_Free_all_of_type(VR_FLATARC);
        V_Free_all_of_type(VR_ARC);
        V_Free_all_of_type(VR_NODE);
        V_Free_all_of_type(VR_BLOB);
    }
}

/* A line met twice at one junction (a loop) gives its end point the second time. */
TEST_F(VrFlatArcTest, ALoopAtTheJunction) {
    VrRecord* j = blob(100, 100);
    VrRecord* loop = link(VR_INTVEC, j, j);
    loop->line.pix.x2 = 130; /* a loop's end lies away from its junction */
    loop->line.pix.y2 = 100;
    VrRecord* f = bare(VR_FLATARC, j, j);
    f->line.piece.cx = 100;
    f->line.piece.cy = 80; /* straight up: the loop's end is three quarters round */
    int32_t got = 0;
    ASSERT_EQ(vrFlatArcEndDirection(f, j, &got), 1);
    EXPECT_EQ(got, int_angle(100, 100, 130, 100));
    EXPECT_EQ(loop->kind & VR_KIND_FLAT_MARK, 0);
    V_Free_record(f);
}

/* The arc stays in its own object, whichever object is current. */
TEST_F(VrFlatArcTest, TheArcStaysInItsObject) {
    VrRecord* first = object;
    VrRecord* second = V_Create_object();
    V_Set_current_object(second);
    Fillet f = fillet(0, 90);
    V_Set_current_object(first);
    VrPromoteCornerFlatArcs();
    ASSERT_EQ(vrType(f.arc), VR_ARC);
    EXPECT_EQ(f.arc->home, second);
    EXPECT_EQ(list(second, VR_ARC), std::vector<VrRecord*>{f.arc});
    EXPECT_TRUE(list(first, VR_ARC).empty());
    EXPECT_EQ(V_Get_current_object(), first);
    EXPECT_EQ(check(), "");
}

} // namespace
