/*
 * vrjuncwork_test.cpp - the junction work's tables, measures, refits and split points.
 */
#include <cmath>
#include <tuple>

#include "regres.h"
#include "vrgeom.h"
#include "vrjunc.h"
#include "vrjuncworktest.h"

namespace {

TEST_F(VrJuncWorkTest, LengthAndToleranceMeasures) {
    VrRecord* a = node(0, 0);
    VrRecord* b = node(5, 12);
    VrRecord* forth = link(VR_JOINVEC, a, b);
    VrRecord* back = bare(VR_JOINVEC, b, a);
    V_Link_record(back);
    VrRecord* c = blob(100, 100);
    VrRecord* d = blob(120, 100);
    VrRecord* line = link(VR_INTVEC, c, d);
    convert_to_extended();
    EXPECT_EQ(record_length_px(forth), 13);
    EXPECT_EQ(record_length_px(back), 13);

    struct Case {
        uint32_t length;
        double tolerance2;
    } cases[] = {{20, 1024.0 * 1024}, {10, 1024.0 * 1024}, {9, 3072.0 * 3072},
                 {5, 4096.0 * 4096},  {2, 5120.0 * 5120},  {0, 5120.0 * 5120}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.length);
        line->line.piece.acc->n = k.length;
        EXPECT_EQ(record_length_px(line), static_cast<int32_t>(k.length));
        EXPECT_EQ(join_tolerance2(line), k.tolerance2);
    }
    /* a zero width divides by nothing and grows nothing */
    line->width = 0;
    line->line.piece.acc->n = 0;
    EXPECT_EQ(join_tolerance2(line), 0.0);
    line->line.piece.acc->n = 7;
    EXPECT_EQ(join_tolerance2(line), 0.0);
}

TEST_F(VrJuncWorkTest, ReachDoublesAcrossTwoStraightLines) {
    VrRecord* a = blob(0, 0);
    VrRecord* b = blob(40, 0);
    VrRecord* c = blob(0, 40);
    VrRecord* h = link(VR_INTVEC, a, b);
    VrRecord* v = link(VR_INTVEC, a, c);
    VrRecord* arc = link(VR_ARC, b, c);
    h->line.piece.dir = {32767, 0};
    v->line.piece.dir = {0, 32767};
    h->line.piece.acc->n = 30;
    convert_to_extended();
    EXPECT_EQ(join_reach2(h, v), std::pow(60.0 * 1024, 2));
    EXPECT_EQ(join_reach2(h, h), std::pow(30.0 * 1024, 2)); /* parallel */
    EXPECT_EQ(join_reach2(h, arc), std::pow(30.0 * 1024, 2));
}

TEST_F(VrJuncWorkTest, GatheringSortsLinesFromOthers) {
    VrRecord* j = blob(50, 50);
    VrRecord* e = blob(90, 50);
    VrRecord* f = blob(10, 50);
    VrRecord* out = link(VR_INTVEC, j, e);
    out->line.piece.cx = 70;
    out->line.piece.cy = 50;
    out->line.piece.dir = {32767, 0};
    VrRecord* in = link(VR_ARC, f, j);
    VrRecord* closed = link(VR_CIRCLE, j, j);
    VrRecord* passing = link(VR_DESEGVEC, e, f);
    attach(j, passing);
    convert_to_extended();
    ASSERT_EQ(gather_junction_lines(j), 1);
    EXPECT_EQ(lines(), (std::vector<VrRecord*>{out, in}));
    EXPECT_EQ(others(), (std::vector<VrRecord*>{closed, passing}));
    EXPECT_EQ(point_near_junction(50 * 1024, 50 * 1024, j), 1);
    EXPECT_EQ(point_near_junction(70 * 1024, 50 * 1024, j), 1); /* on a line */
    EXPECT_EQ(point_near_junction(70 * 1024, 60 * 1024, j), 0);
}

TEST_F(VrJuncWorkTest, GatheringFailsOnAFullTable) {
    struct Case {
        const char* name;
        int32_t lines, closed;
        int32_t result;
    } cases[] = {{"32 lines", 32, 0, 1},
                 {"33 lines", 33, 0, 0},
                 {"16 closed", 1, 16, 1},
                 {"17 closed", 1, 17, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        VrRecord* j = blob(500, 500);
        for (int32_t i = 0; i < k.lines; i++)
            link(VR_INTVEC, j, blob(600, 400 + 5 * i));
        for (int32_t i = 0; i < k.closed; i++)
            link(VR_CIRCLE, j, j);
        EXPECT_EQ(gather_junction_lines(j), k.result);
        for (int32_t t : {VR_INTVEC, VR_CIRCLE, VR_BLOB})
            while (VrRecord* r = object->object.lists[t])
                V_Delete_record(r);
    }
}

TEST_F(VrJuncWorkTest, GatheringTakesCurveEndVectorsAndDropsCrossoverLinks) {
    VrRecord* j = blob(50, 50);
    VrRecord* s = blob(10, 10);
    VrRecord* curve = bare(VR_CURVE, s, j);
    V_Link_record(curve);
    attach(j, curve);
    VrRecord* l1 = V_Create_record(VR_INTVEC);
    VrRecord* l2 = V_Create_record(VR_INTVEC);
    l1->line.start = l2->line.start = curve;
    l1->line.end = s;
    l2->line.end = j;
    curve->line.curve.line1 = l1;
    curve->line.curve.line2 = l2;
    VrRecord* e = blob(90, 50);
    VrRecord* link1 = link(VR_INTVEC, j, e);
    VrRecord* link2 = link(VR_INTVEC, j, blob(50, 90));
    VrRecord* kept = link(VR_INTVEC, j, blob(50, 10));
    VrRecord* x = V_Create_record(VR_CROSSOVER);
    x->crossover.link1 = link1;
    x->crossover.link2 = link2;
    V_Link_record(x);
    attach(j, x);
    ASSERT_EQ(gather_junction_lines(j), 1);
    EXPECT_EQ(lines(), (std::vector<VrRecord*>{l2, kept}));
    EXPECT_EQ(others(), (std::vector<VrRecord*>{x}));
    x->crossover = {};
    curve->line.curve.line1 = curve->line.curve.line2 = nullptr;
    V_Free_record(l1);
    V_Free_record(l2);
}

TEST_F(VrJuncWorkTest, StraightRefitMovesTheFreeEndOntoTheLine) {
    struct Case {
        const char* name;
        uint16_t bits;
        VrExtendedEnds ends;
    } cases[] = {
        /* the line y = 10 px; the free end's foot lies on it */
        {"start settled: the end end goes", 0x0005, {0, 20480, 102400, 10240}},
        {"start free: the start end goes", 0x000A, {0, 10240, 102400, 20480}},
        {"both settled: nothing moves", 0x000F, {0, 20480, 102400, 20480}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        VrRecord* r = bare(VR_INTVEC, blob(0, 20), blob(100, 20));
        V_Link_record(r);
        r->kind |= VR_KIND_EXTENDED | k.bits;
        r->line.ext = VrExtendedEnds{0, 20480, 102400, 20480};
        r->line.piece.cx = 51200;
        r->line.piece.cy = 10240;
        r->line.piece.dir = {32767, 0};
        refit_straight(r);
        EXPECT_EQ(r->line.ext.x1, k.ends.x1);
        EXPECT_EQ(r->line.ext.y1, k.ends.y1);
        EXPECT_EQ(r->line.ext.x2, k.ends.x2);
        EXPECT_EQ(r->line.ext.y2, k.ends.y2);
        EXPECT_EQ(r->kind & VR_JW_MOVED, 0);
        EXPECT_EQ(r->line.piece.cx, (k.ends.x1 + k.ends.x2) / 2);
        int16_t ux, uy;
        unit_direction_vector(k.ends.x1 - k.ends.x2, k.ends.y1 - k.ends.y2, &ux, &uy);
        EXPECT_EQ(r->line.piece.dir.dx, ux);
        EXPECT_EQ(r->line.piece.dir.dy, uy);
    }
    /* a foot beyond the coordinate range is clamped */
    VrRecord* r = bare(VR_INTVEC, blob(0, 0), blob(10, 0));
    V_Link_record(r);
    r->kind |= VR_KIND_EXTENDED | 0x000A;
    r->line.ext = VrExtendedEnds{5000, 0, 10240, 0};
    r->line.piece.cx = 0;
    r->line.piece.cy = -4096;
    r->line.piece.dir = {32767, 0};
    refit_straight(r);
    EXPECT_EQ(r->line.ext.x1, 5000);
    EXPECT_EQ(r->line.ext.y1, 0);
}

TEST_F(VrJuncWorkTest, ArcToStraightRetypesByType) {
    struct Case {
        int32_t from, to;
    } cases[] = {{VR_ARC, VR_INTVEC}, {VR_DESEGARC, VR_DESEGVEC}, {VR_FLATARC, VR_DESEGVEC}};
    for (const Case& k : cases) {
        VrRecord* r = link(k.from, blob(10, 10), blob(20, 30));
        convert_to_extended();
        VrRecord* elsewhere = V_Create_object();
        V_Set_current_object(elsewhere);
        arc_to_straight(r);
        EXPECT_EQ(vrType(r), k.to);
        EXPECT_EQ(r->home, object); /* stays in the object that held it */
        EXPECT_EQ(V_Get_current_object(), elsewhere);
        EXPECT_EQ(r->line.piece.cx, 15 * 1024);
        EXPECT_EQ(r->line.piece.cy, 20 * 1024);
        int16_t ux, uy;
        unit_direction_vector(-10240, -20480, &ux, &uy);
        EXPECT_EQ(r->line.piece.dir.dx, ux);
        EXPECT_EQ(r->line.piece.dir.dy, uy);
        V_Set_current_object(object);
    }
}

/* The arc's circle and points, in pixel form: round (200, 200), a point a degree from `phase` to
 * `sweep` + `phase` degrees. */
void fitArcPoints(VrRecord* arc, int32_t radius, int32_t sweep, double phase) {
    vrRegresClear(arc->line.piece.acc);
    for (int32_t deg = 0; deg <= sweep; deg++) {
        double t = (deg + phase) * M_PI / 180;
        vrRegresAddPoint(arc->line.piece.acc,
                         static_cast<uint16_t>(std::lround(200 + radius * std::cos(t))),
                         static_cast<uint16_t>(std::lround(200 + radius * std::sin(t))));
    }
    arc->line.piece.cx = 200;
    arc->line.piece.cy = 200;
    arc->line.piece.radius = radius;
}

/* An arc of the circle about (200, 200) px with radius 100 px, fitted to the quarter from
 * angle 0 to 90 degrees; its start end moved off the circle. */
TEST_F(VrJuncWorkTest, ArcRefitKeepsBothEndsOnTheNewCircle) {
    VrRecord* a = blob(300, 200);
    VrRecord* b = blob(200, 300);
    VrRecord* arc = link(VR_ARC, a, b);
    fitArcPoints(arc, 100, 90, 0);
    arc->weight = 157;
    convert_to_extended();
    arc->line.ext.x1 = 303 * 1024; /* moved three pixels out */
    arc->kind |= 0x0005;
    refit_arc(arc);
    ASSERT_EQ(vrType(arc), VR_ARC);
    EXPECT_EQ(arc->kind & VR_JW_MOVED, 0);
    const VrPiecePart& p = arc->line.piece;
    EXPECT_NEAR(p.radius, 100 * 1024, 10 * 1024);
    EXPECT_NEAR(p.cx, 200 * 1024, 10 * 1024);
    EXPECT_NEAR(p.cy, 200 * 1024, 10 * 1024);
    for (VrPoint e : {vrStartPoint(arc), vrEndPoint(arc)})
        EXPECT_NEAR(std::sqrt(dist2_points(e.x, e.y, p.cx, p.cy)), p.radius, 2.0);
    EXPECT_EQ(arc->line.ext.x1, 303 * 1024);

    /* unmoved: an arc fitted to fewer points than its radius in pixels straightens unless its
     * centre lies on the positive side of the chord */
    struct Case {
        int32_t cx, cy;
        uint16_t weight;
        int32_t type;
    } cases[] = {{300, 300, 3, VR_ARC}, {200, 200, 157, VR_ARC}, {200, 200, 3, VR_INTVEC}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.weight);
        arc->line.piece.cx = k.cx * 1024;
        arc->line.piece.cy = k.cy * 1024;
        arc->weight = k.weight;
        refit_arc(arc);
        EXPECT_EQ(vrType(arc), k.type);
    }
}

/* A fillet of radius 30 px over 70 degrees whose ends a junction left 1.5 pixels inside its circle
 * (its sides' skeletons run beside it): the circle forced through them would come out with
 * radius 24 and its centre 5 pixels off; the arc keeps the circle of its own points. */
TEST_F(VrJuncWorkTest, ArcRefitDoesNotSwingAShortArcOffItsPoints) {
    VrRecord* a = blob(230, 200);
    VrRecord* b = blob(190, 228);
    VrRecord* arc = link(VR_ARC, a, b);
    fitArcPoints(arc, 30, 70, 0.5);
    arc->weight = 71;
    convert_to_extended();
    /* both ends a pixel and a half inside the circle */
    auto inside = [](double deg, int32_t* x, int32_t* y) {
        double t = deg * M_PI / 180;
        *x = static_cast<int32_t>(std::lround((200 + 28.5 * std::cos(t)) * 1024));
        *y = static_cast<int32_t>(std::lround((200 + 28.5 * std::sin(t)) * 1024));
    };
    inside(0, &arc->line.ext.x1, &arc->line.ext.y1);
    inside(70, &arc->line.ext.x2, &arc->line.ext.y2);
    arc->kind |= 0x0005;
    refit_arc(arc);
    ASSERT_EQ(vrType(arc), VR_ARC);
    EXPECT_EQ(arc->kind & VR_JW_MOVED, 0);
    const VrPiecePart& p = arc->line.piece;
    EXPECT_NEAR(p.radius / 1024.0, 30, 1.5);
    EXPECT_NEAR(p.cx / 1024.0, 200, 1.5);
    EXPECT_NEAR(p.cy / 1024.0, 200, 1.5);
}

/* A fillet of radius 20 px over 70 degrees whose ends a junction left within a pixel of its circle
 * (half a pixel inside, as an even width's sides run): the refit takes them in whole pixels and
 * swings the short arc's circle while it fits the points as well; the arc keeps its own circle.
 * Ends further off are refitted (ArcRefitKeepsBothEndsOnTheNewCircle). */
TEST_F(VrJuncWorkTest, ArcRefitKeepsTheCircleItsEndsLieOn) {
    for (double phase : {0.0, 0.3, 0.5}) {
        SCOPED_TRACE(phase);
        VrRecord* a = blob(220, 200);
        VrRecord* b = blob(207, 219);
        VrRecord* arc = link(VR_ARC, a, b);
        fitArcPoints(arc, 20, 70, phase);
        /* a skeleton's steps: the points half a pixel out and in by turns */
        vrRegresClear(arc->line.piece.acc);
        for (int32_t deg = 0; deg <= 70; deg += 4) {
            double t = (deg + phase) * M_PI / 180, r = deg % 8 ? 20.5 : 19.5;
            vrRegresAddPoint(arc->line.piece.acc,
                             static_cast<uint16_t>(std::lround(200 + r * std::cos(t))),
                             static_cast<uint16_t>(std::lround(200 + r * std::sin(t))));
        }
        arc->weight = 71;
        convert_to_extended();
        auto inside = [](double deg, int32_t* x, int32_t* y) {
            double t = deg * M_PI / 180;
            *x = static_cast<int32_t>(std::lround((200 + 19.5 * std::cos(t)) * 1024));
            *y = static_cast<int32_t>(std::lround((200 + 19.5 * std::sin(t)) * 1024));
        };
        inside(phase, &arc->line.ext.x1, &arc->line.ext.y1);
        inside(70 + phase, &arc->line.ext.x2, &arc->line.ext.y2);
        arc->kind |= 0x0005;
        refit_arc(arc);
        ASSERT_EQ(vrType(arc), VR_ARC);
        EXPECT_EQ(arc->kind & VR_JW_MOVED, 0);
        const VrPiecePart& p = arc->line.piece;
        EXPECT_EQ(p.radius, 20 * 1024);
        EXPECT_EQ(p.cx, 200 * 1024);
        EXPECT_EQ(p.cy, 200 * 1024);
    }
}

/* A circle of radius 100 px traced as an arc whose ends nearly meet, both ends placed by
 * junctions and one of them off the circle: forced through both ends, the circle of the fitted
 * radius swings its centre by the radius over the chord for each pixel off (13 pixels on the
 * scan's circle whose ends were 6.6 pixels apart).  The refit keeps the centre within a pixel
 * and leaves the ends where the junctions put them. */
TEST_F(VrJuncWorkTest, ArcRefitKeepsTheCentreOfANearlyClosedArc) {
    struct Case {
        const char* name;
        int32_t sweep;     /* degrees, from angle 0 */
        double off1, off2; /* the ends' offsets from the circle, pixels outwards */
    } cases[] = {
        {"start out", 356, 1.5, 0}, {"end in", 356, 0, -1.5}, {"both, a wider gap", 340, 2, -1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        double t2 = k.sweep * M_PI / 180;
        VrRecord* a = blob(300, 200);
        VrRecord* b = blob(static_cast<int32_t>(std::lround(200 + 100 * std::cos(t2))),
                           static_cast<int32_t>(std::lround(200 + 100 * std::sin(t2))));
        VrRecord* arc = link(VR_ARC, a, b);
        fitArcPoints(arc, 100, k.sweep, 0);
        arc->weight = static_cast<uint16_t>(k.sweep * 100 * M_PI / 180);
        convert_to_extended();
        auto place = [](double t, double r, int32_t* x, int32_t* y) {
            *x = static_cast<int32_t>(std::lround((200 + r * std::cos(t)) * 1024));
            *y = static_cast<int32_t>(std::lround((200 + r * std::sin(t)) * 1024));
        };
        VrExtendedEnds& e = arc->line.ext;
        place(0, 100 + k.off1, &e.x1, &e.y1);
        place(t2, 100 + k.off2, &e.x2, &e.y2);
        const VrExtendedEnds placed = e;
        arc->kind |= VR_JW_START_SETTLED | VR_JW_END_SETTLED | VR_JW_MOVED;
        refit_arc(arc);
        ASSERT_EQ(vrType(arc), VR_ARC);
        EXPECT_EQ(arc->kind & VR_JW_MOVED, 0);
        const VrPiecePart& p = arc->line.piece;
        EXPECT_NEAR(p.cx / 1024.0, 200, 1.0);
        EXPECT_NEAR(p.cy / 1024.0, 200, 1.0);
        EXPECT_NEAR(p.radius / 1024.0, 100, 1.0);
        EXPECT_EQ(std::tie(e.x1, e.y1, e.x2, e.y2),
                  std::tie(placed.x1, placed.y1, placed.x2, placed.y2));
    }
}

TEST_F(VrJuncWorkTest, SplitPointsStackNewestFirst) {
    VrRecord* a = blob(0, 10);
    VrRecord* b = blob(100, 10);
    VrRecord* line = link(VR_INTVEC, a, b);
    VrRecord* at70 = blob(70, 10);
    VrRecord* at30 = blob(30, 10);
    convert_to_extended();
    add_split_point(line, at70);
    add_split_point(line, at30);
    std::vector<VrRecord*> list = splitList(line);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(line->line.piece.splitType, VR_INTVEC);
    struct Want {
        int32_t x;
        VrRecord* junction;
    } want[] = {{30 * 1024, at30}, {70 * 1024, at70}, {0, line}};
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        VrRecord* p = list[i];
        EXPECT_EQ(vrType(p), VR_INTVEC);
        EXPECT_TRUE(vrIsExtended(p));
        EXPECT_EQ(p->line.ext.x1, want[i].x);
        EXPECT_EQ(p->line.ext.x2, want[i].x);
        EXPECT_EQ(p->line.ext.y1, 10 * 1024);
        EXPECT_EQ(p->line.start, want[i].junction);
        EXPECT_EQ(p->line.end, want[i].junction);
        EXPECT_EQ(p->line.piece.acc, nullptr);
        EXPECT_EQ(p->line.piece.dir.dx, line->line.piece.dir.dx);
    }
    freeSplitList(line);

    struct Kind {
        int32_t line, piece;
    } kinds[] = {{VR_ARC, VR_ARC},
                 {VR_FLATARC, VR_FLATARC},
                 {VR_DESEGVEC, VR_FLATARC},
                 {VR_DESEGARC, VR_FLATARC},
                 {VR_CIRCLE, VR_ARC}};
    for (const Kind& k : kinds) {
        VrRecord* r = bare(k.line, a, b);
        EXPECT_EQ(vr_split_piece_type(r), k.piece) << k.line;
        V_Free_record(r);
    }
}

TEST_F(VrJuncWorkTest, CircleOpensAtItsFirstJunction) {
    VrRecord* c = blob(100, 100);
    VrRecord* circle = link(VR_CIRCLE, c, c);
    VrRecord* first = blob(150, 100);
    VrRecord* second = blob(100, 150);
    convert_to_extended();
    add_split_point(circle, first);
    EXPECT_EQ(circle->line.piece.opened, 1);
    EXPECT_EQ(circle->line.piece.splitType, 0);
    EXPECT_EQ(circle->line.start, first);
    EXPECT_EQ(circle->line.end, first);
    EXPECT_EQ(circle->line.ext.x1, 150 * 1024);
    EXPECT_EQ(circle->line.ext.x2, 150 * 1024);
    add_split_point(circle, second);
    std::vector<VrRecord*> list = splitList(circle);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(vrType(list[0]), VR_ARC);
    EXPECT_EQ(list[0]->line.start, second);
    EXPECT_EQ(list[1]->line.start, circle); /* the piece at the opened first end */
    EXPECT_EQ(list[1]->line.ext.x1, 150 * 1024);
    freeSplitList(circle);
}

TEST_F(VrJuncWorkTest, PassThroughTakesTheFirstJunctionHoldingTheLineOnce) {
    VrRecord* a = blob(0, 0);
    VrRecord* b = blob(100, 0);
    VrRecord* line = link(VR_INTVEC, a, b);
    convert_to_extended();
    VrRecord* none = V_Create_record(VR_BLOB);
    VrRecord* twice = V_Create_record(VR_BLOB);
    VrRecord* once = V_Create_record(VR_BLOB);
    VrRecord* later = V_Create_record(VR_BLOB);
    for (VrRecord* j : {later, once, twice, none}) { /* the chain runs newest first */
        j->kind |= VR_KIND_EXTENDED;
        j->junction.cx = 40 * 1024;
        vr_add_new_junction(j);
    }
    V_Add_topo_ref(twice, line);
    V_Add_topo_ref(twice, line);
    V_Add_topo_ref(once, line);
    V_Add_topo_ref(later, line);
    pass_through_new_junction(line);
    EXPECT_EQ(once->junction.count, 2);
    EXPECT_EQ(later->junction.count, 1);
    std::vector<VrRecord*> list = splitList(line);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->line.start, once);

    /* no junction holds the line once: nothing */
    vr_clear_new_junctions();
    vr_add_new_junction(none);
    pass_through_new_junction(line);
    EXPECT_EQ(splitList(line).size(), 2u);
    freeSplitList(line);
    vr_clear_new_junctions();
    for (VrRecord* j : {none, twice, once, later})
        V_Free_record(j);
}

TEST_F(VrJuncWorkTest, PiecesTakeTheirOwnersGeometryBack) {
    struct Case {
        const char* name;
        int32_t piece, owner;
        int32_t ownerRadius; /* pixels */
        int32_t type;        /* the piece's type afterwards */
        bool restored;
    } cases[] = {
        {"intvec of a desegvec", VR_INTVEC, VR_DESEGVEC, 0, VR_INTVEC, true},
        {"flatarc of a desegflatarc", VR_FLATARC, VR_DESEGFLATARC, 0, VR_FLATARC, true},
        {"intvec of a desegarc", VR_INTVEC, VR_DESEGARC, 40, VR_ARC, true},
        {"arc of a desegcircle", VR_ARC, VR_DESEGCIRCLE, 40, VR_ARC, true},
        /* owner radius / 10240 (1024 * 10, as stored) above the piece's radius */
        {"arc of a far larger desegarc", VR_ARC, VR_DESEGARC, 60000, VR_ARC, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (int32_t t = VR_BLOB; t <= VR_JOINVEC; t++)
            while (VrRecord* r = object->object.lists[t])
                V_Delete_record(r);
        VrRecord* a = blob(10, 10);
        VrRecord* b = blob(30, 10);
        VrRecord* piece = link(k.piece, a, b);
        piece->line.piece.cx = 20;
        piece->line.piece.cy = 40;
        piece->line.piece.radius = k.piece == VR_ARC ? 1 : 0;
        VrRecord* o = owner(k.owner, a, b, {piece});
        o->line.piece.acc->n = 77;
        o->line.piece.cx = 20;
        o->line.piece.cy = 50;
        if (k.owner == VR_DESEGVEC)
            o->line.piece.dir = {32767, 0};
        else
            o->line.piece.radius = k.ownerRadius;
        convert_to_extended();
        restore_from_owner(k.piece);
        EXPECT_EQ(piece->line.piece.owners[0], nullptr);
        EXPECT_FALSE(vrIsConsumed(piece));
        EXPECT_EQ(vrType(piece), k.type);
        EXPECT_EQ(piece->line.piece.acc->n, k.restored ? 77u : 2u);
        EXPECT_EQ((piece->kind & VR_JW_RESTORED) != 0, k.restored);
        if (!k.restored) continue;
        EXPECT_EQ(piece->line.piece.cy, 50 * 1024);
        EXPECT_EQ(piece->line.piece.radius, o->line.piece.radius);
        EXPECT_NE(piece->line.piece.acc, o->line.piece.acc);
    }
}

/* An arc whose ends lie within a pixel in x and y is tiny and becomes straight, unless it runs
 * round more than a half turn (its centre on the chord's negative side) with points enough for
 * that: a circle of radius 20 whose ends the junctions left a pixel apart stays an arc. */
TEST_F(VrJuncWorkTest, TinyArcsBecomeStraight) {
    struct Case {
        int32_t type;
        int32_t dx, dy; /* second end from the first, 1/1024 pixel */
        int32_t radius; /* px, the centre that far left of the first end (0: as made) */
        int32_t weight; /* fitted points */
        int32_t after;
    } cases[] = {{VR_ARC, 1024, -1024, 0, 0, VR_INTVEC},
                 {VR_DESEGARC, 0, 1024, 0, 0, VR_DESEGVEC},
                 {VR_ARC, 1025, 0, 0, 0, VR_ARC},
                 {VR_DESEGARC, 0, -1025, 0, 0, VR_DESEGARC},
                 {VR_DESEGARC, 0, 1024, 20, 120, VR_DESEGARC},
                 {VR_ARC, 0, 1024, 20, 120, VR_ARC},
                 {VR_ARC, 0, -1024, 20, 120, VR_INTVEC}, /* centre on the positive side */
                 {VR_ARC, 0, 1024, 20, 12, VR_INTVEC},   /* too few points for a long arc */
                 {VR_ARC, 0, 1024, 2, 120, VR_INTVEC}};  /* radius of 2 px: tiny */
    std::vector<VrRecord*> arcs;
    for (const Case& k : cases) {
        VrRecord* r = link(k.type, blob(50, 50), blob(50, 50));
        arcs.push_back(r);
    }
    convert_to_extended();
    for (size_t i = 0; i < arcs.size(); i++) {
        const Case& k = cases[i];
        VrRecord* r = arcs[i];
        r->line.ext.x2 += k.dx;
        r->line.ext.y2 += k.dy;
        if (!k.radius) continue;
        r->line.piece.cx = r->line.ext.x1 - k.radius * 1024;
        r->line.piece.cy = r->line.ext.y1;
        r->line.piece.radius = k.radius * 1024;
        r->weight = static_cast<uint16_t>(k.weight);
    }
    vr_straighten_tiny_arcs();
    for (size_t i = 0; i < arcs.size(); i++)
        EXPECT_EQ(vrType(arcs[i]), cases[i].after) << i;
}

/* A fillet of radius 30 px about (100, 100) px over the lower left quarter and its vertical
 * side x = sx, which meet at (sx, meet) px: a side that touches the circle meets the arc at the
 * tangent point (70, 100), both ends moving along their own fits; a side that crosses the circle
 * (a corner), a meeting already within a pixel of the tangent point or farther from it than a
 * side can run over the bend, and a junction holding a third line, keep their point. */
TEST_F(VrJuncWorkTest, ASideMeetsItsFilletAtTheTangentPoint) {
    struct Case {
        const char* name;
        double sx, meet;
        bool third;
        double y; /* where they meet after */
    } cases[] = {
        {"5 px past the tangent point", 70, 105, false, 100},
        {"4 px short of it: the side runs on", 70.4, 96, false, 100},
        {"a side 1.6 px inside the circle", 71.6, 105, false, 100},
        {"a corner: the side crosses the circle", 73, 105, false, 105},
        {"within a pixel of it", 70, 100.8, false, 100.8},
        {"farther than a side runs over the bend", 70, 112, false, 112},
        {"a third line at the junction", 70, 105, true, 105},
    };
    struct Made {
        VrRecord *side, *arc;
    };
    std::vector<Made> made;
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& k = cases[i];
        int32_t ox = static_cast<int32_t>(200 * i);
        VrRecord* j = blob(ox + 70, 105);
        VrRecord* side = link(VR_INTVEC, blob(ox + 70, 0), j);
        VrRecord* arc = link(VR_ARC, j, blob(ox + 100, 130));
        arc->line.piece.cx = ox + 100;
        arc->line.piece.cy = 100;
        arc->line.piece.radius = 30;
        if (k.third) link(VR_INTVEC, j, blob(ox + 40, 105));
        made.push_back({side, arc});
    }
    convert_to_extended();
    auto ext = [](double v) { return static_cast<int32_t>(std::lround(v * 1024)); };
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& k = cases[i];
        double ox = 200.0 * i;
        made[i].side->line.ext = {ext(ox + k.sx), 0, ext(ox + k.sx), ext(k.meet)};
        made[i].arc->line.ext = {ext(ox + k.sx), ext(k.meet), ext(ox + 100), ext(130)};
    }
    vr_settle_tangent_ends();
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& k = cases[i];
        SCOPED_TRACE(k.name);
        const VrExtendedEnds& s = made[i].side->line.ext;
        const VrExtendedEnds& a = made[i].arc->line.ext;
        EXPECT_EQ(s.x2, a.x1);
        EXPECT_EQ(s.y2, a.y1);
        EXPECT_NEAR(a.y1 / 1024.0, k.y, 0.05);
        EXPECT_NEAR(s.x1 / 1024.0, 200.0 * i + k.sx, 0.01); /* the side's far end stays */
        EXPECT_EQ(a.x2, ext(200.0 * i + 100));              /* and so does the arc's other end */
        if (k.y != k.meet) { /* the moved side's middle follows its ends */
            EXPECT_EQ(made[i].side->line.piece.cy, (s.y1 + s.y2) / 2);
        }
    }
}

/* A horizontal line from x = 0 to 100 px whose split junctions at 70 and 30 (noted in that
 * order) hold it twice, as pass_through_new_junction leaves them. */
class VrSplitLineTest : public VrJuncWorkTest {
  protected:
    VrRecord *a, *b, *at70, *at30, *line;
    void SetUp() override {
        VrJuncWorkTest::SetUp();
        a = blob(0, 10);
        b = blob(100, 10);
        line = link(VR_INTVEC, a, b);
        line->line.piece.cx = 50;
        line->line.piece.cy = 10;
        line->line.piece.dir = {-32767, 0};
        at70 = blob(70, 10);
        at30 = blob(30, 10);
        convert_to_extended();
        for (VrRecord* j : {at70, at30}) {
            attach(j, line);
            attach(j, line);
            add_split_point(line, j);
        }
    }
};

TEST_F(VrSplitLineTest, PiecesRunInOrderAndTakeTheReferences) {
    line->kind |= VR_JW_START_SETTLED; /* the end end is not settled */
    re_order_split_line(line);
    EXPECT_EQ(vrType(line), VR_DESEGVEC); /* in no polyline: the long record */
    std::vector<VrRecord*> pieces = splitList(line);
    ASSERT_EQ(pieces.size(), 3u);
    struct Want {
        int32_t x1, x2;
        VrRecord *start, *end;
        uint16_t settled;
    } want[] = {{0, 30, a, at30, 0x0003}, {30, 70, at30, at70, 0x0003}, {70, 100, at70, b, 0x0001}};
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        VrRecord* p = pieces[i];
        EXPECT_EQ(p->line.ext.x1, want[i].x1 * 1024);
        EXPECT_EQ(p->line.ext.x2, want[i].x2 * 1024);
        EXPECT_EQ(p->line.start, want[i].start);
        EXPECT_EQ(p->line.end, want[i].end);
        EXPECT_EQ(p->kind & 0x0003, want[i].settled);
        EXPECT_EQ(p->kind & VR_KIND_CONSUMED_MARKS, VR_KIND_PART);
        EXPECT_EQ(p->line.piece.owners[0], line);
        EXPECT_EQ(p->width, line->width);
    }
    EXPECT_EQ(V_Get_topo_ref(a, 0), pieces[0]);
    EXPECT_EQ(V_Get_topo_ref(at30, 0), pieces[0]);
    EXPECT_EQ(V_Get_topo_ref(at30, 1), pieces[1]);
    EXPECT_EQ(V_Get_topo_ref(at70, 0), pieces[1]);
    EXPECT_EQ(V_Get_topo_ref(at70, 1), pieces[2]);
    EXPECT_EQ(V_Get_topo_ref(b, 0), pieces[2]);
    freeSplitList(line);
}

TEST_F(VrJuncWorkTest, ArcPiecesRunAlongTheSweep) {
    /* centre (50, 50) px, radius 40: from 90 degrees down to 0; split at 30 and then 60 */
    VrRecord* s = blob(50, 90);
    VrRecord* e = blob(90, 50);
    VrRecord* arc = link(VR_ARC, s, e);
    arc->line.piece.cx = 50;
    arc->line.piece.cy = 50;
    arc->line.piece.radius = 40;
    VrRecord* at30 = blob(85, 70); /* 50 + 40 cos 30, 50 + 40 sin 30, rounded */
    VrRecord* at60 = blob(70, 85);
    convert_to_extended();
    for (VrRecord* j : {at30, at60}) {
        attach(j, arc);
        attach(j, arc);
        add_split_point(arc, j);
    }
    re_order_split_line(arc);
    EXPECT_EQ(vrType(arc), VR_DESEGARC);
    std::vector<VrRecord*> pieces = splitList(arc);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0]->line.start, s);
    EXPECT_EQ(pieces[0]->line.end, at60);
    EXPECT_EQ(pieces[1]->line.end, at30);
    EXPECT_EQ(pieces[2]->line.end, e);
    for (VrRecord* p : pieces) {
        EXPECT_EQ(vrType(p), VR_ARC);
        EXPECT_EQ(p->line.piece.radius, 40 * 1024);
    }
    freeSplitList(arc);
}

TEST_F(VrJuncWorkTest, CurveTakesTheEndOfItsUnsplitVector) {
    VrRecord* s = blob(10, 10);
    VrRecord* e = blob(90, 10);
    VrRecord* curve = bare(VR_CURVE, s, e);
    V_Link_record(curve);
    convert_to_extended();
    VrRecord* vectors[2];
    for (int32_t i = 0; i < 2; i++) {
        vectors[i] = V_Create_record(VR_INTVEC);
        vectors[i]->kind |= VR_KIND_EXTENDED;
        vectors[i]->line.start = curve;
    }
    VrRecord *l1 = vectors[0], *l2 = vectors[1];
    curve->line.curve.line1 = l1;
    curve->line.curve.line2 = l2;
    l1->line.end = s;
    l1->line.ext = {12000, 12000, 11000, 10500};
    l1->kind |= VR_JW_END_SETTLED;
    l2->line.end = e;
    l2->line.ext = {80000, 10000, 92000, 10300};
    attach(s, l1);
    attach(e, l2);
    curve_take_end(curve, l1);
    curve_take_end(curve, l2);
    EXPECT_EQ(curve->line.ext.x1, 11000);
    EXPECT_EQ(curve->line.ext.y1, 10500);
    EXPECT_EQ(curve->line.ext.x2, 92000);
    EXPECT_EQ(curve->line.ext.y2, 10300);
    EXPECT_EQ(curve->kind & 0x0003, VR_JW_START_SETTLED); /* only line1's end was settled */
    EXPECT_EQ(V_Get_topo_ref(s, 0), curve);
    EXPECT_EQ(V_Get_topo_ref(e, 0), curve);
    /* a junction no longer holding the vector: nothing */
    curve_take_end(curve, l1);
    EXPECT_EQ(V_Get_topo_ref(s, 0), curve);
    curve->line.curve.line1 = curve->line.curve.line2 = nullptr;
    V_Free_record(l1);
    V_Free_record(l2);
}

TEST_F(VrSplitLineTest, AJunctionWithoutTheLineIsAnInternalError) {
    V_Remove_topo_references(at30, line);
    V_Add_topo_ref(at30, line); /* held once: the second piece finds no reference */
    EXPECT_VR_FAILURE(re_order_split_line(line), VR_ERR_INTERNAL);
    EXPECT_NE(logText().find("counter overflow in re_order_split_line"), std::string::npos);
    EXPECT_NE(logText().find("59"), std::string::npos);
    freeSplitList(line);
}

} // namespace
