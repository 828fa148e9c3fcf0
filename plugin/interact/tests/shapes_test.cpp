// The shape questions and the jigs against scripted answers through the stand-in host: the
// window in either corner order, the arc's direction by the order of its points' angles,
// three points on one line, the optional second point; the jigs by "drag X,Y" samples: the
// arc that keeps its last shape, the two-point circle's first radius, the rectangle's width
// by the cursor's distance from the first side, the centre in world coordinates.
#include "frametest.h"
#include "interact/input.h"
#include "interact/interactstate.h"
#include "interact/jigs.h"
#include "interact/promptids.h"
#include "interact/shapes.h"

#include <numbers>
#include <cmath>

namespace {

class Shapes : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        InteractResetState();
        loadTables();
        ASSERT_TRUE(newInchDrawing());
    }
    void TearDown() override {
        InteractResetState();
        FrameTest::TearDown();
    }
    bool says(int prompt) const {
        return transcript().find(narrow(GetPrompt(prompt))) != std::string::npos;
    }
};

TEST_F(Shapes, WindowIsOrderedWhicheverCornerComesFirst) {
    const wchar_t* orders[] = {L"1,2\n5,7\n", L"5,7\n1,2\n", L"1,7\n5,2\n", L"5,2\n1,7\n"};
    for (const wchar_t* answers : orders) {
        host->feed(answers);
        GeoExtents w = {};
        ASSERT_EQ(GetWindow(nullptr, nullptr, L"First: ", L"Other: ", nullptr, &w), 1);
        EXPECT_EQ(w.xmin, 1);
        EXPECT_EQ(w.ymin, 2);
        EXPECT_EQ(w.xmax, 5);
        EXPECT_EQ(w.ymax, 7);
    }
    // A given first corner is not asked.
    host->feed(L"0,0\n");
    GeoPoint given = {3, 3};
    GeoExtents w = {};
    ASSERT_EQ(GetWindow(nullptr, nullptr, L"First: ", L"Other: ", &given, &w), 1);
    EXPECT_EQ(w.xmin, 0);
    EXPECT_EQ(w.xmax, 3);
}

// The arc runs counter-clockwise from the first point's angle to the third's when that sweep
// passes the second point, otherwise from the third to the first; the same answer for the
// arc that passes angle 0.
TEST_F(Shapes, ArcThroughThreePointsPassesTheMiddlePoint) {
    struct Case {
        const char* name;
        double a1, a2, a3; // degrees about (10, 20), radius 5
        double start, end;
    } cases[] = {
        {"A1<A2<A3", 10, 80, 170, 10, 170},    {"A1<A3<A2", 10, 170, 80, 80, 10},
        {"A3<A1<A2", 100, 200, 30, 100, 30},   {"A2<A3<A1", 300, 20, 60, 300, 60},
        {"through zero", 330, 0, 30, 330, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring answers;
        for (double a : {c.a1, c.a2, c.a3}) {
            wchar_t line[64];
            swprintf(line, 64, L"%.12f,%.12f\n", 10 + 5 * std::cos(a * std::numbers::pi / 180),
                     20 + 5 * std::sin(a * std::numbers::pi / 180));
            answers += line;
        }
        host->feed(answers);
        GeoArc arc = {};
        GeoPoint first = {};
        ASSERT_EQ(GetArc3P(nullptr, nullptr, L"1: ", L"2: ", L"3: ", nullptr, &arc, &first), 1);
        EXPECT_NEAR(arc.xcenter, 10, 1e-9);
        EXPECT_NEAR(arc.ycenter, 20, 1e-9);
        EXPECT_NEAR(arc.radius, 5, 1e-9);
        EXPECT_NEAR(arc.stangle * 180 / std::numbers::pi, c.start, 1e-7);
        EXPECT_NEAR(arc.endangle * 180 / std::numbers::pi, c.end, 1e-7);
        EXPECT_NEAR(first.x, 10 + 5 * std::cos(c.a1 * std::numbers::pi / 180), 1e-9);
    }
}

// Three points on one line: prompt 8 and 0, the status untouched; a cancel at the third
// point is 102, at the first 100.
TEST_F(Shapes, CollinearPointsAndCancelsRefuseTheCircleAndTheArc) {
    SetLastInputStatus(77);
    host->feed(L"0,0\n1,1\n3,3\n");
    GeoCircle c = {};
    EXPECT_EQ(GetCircle3P(nullptr, nullptr, L"1: ", L"2: ", L"3: ", &c), 0);
    EXPECT_TRUE(says(kPromptPointsCollinear)) << transcript();
    EXPECT_EQ(GetLastInputStatus(), 77);
    host->clearTranscript();
    host->feed(L"0,0\n0,1\n0,-4\n");
    GeoArc a = {};
    EXPECT_EQ(GetArc3P(nullptr, nullptr, L"1: ", L"2: ", L"3: ", nullptr, &a, nullptr), 0);
    EXPECT_TRUE(says(kPromptPointsCollinear));
    host->feed(L"0,0\n0,1\n^C\n");
    EXPECT_EQ(GetCircle3P(nullptr, nullptr, L"1: ", L"2: ", L"3: ", &c), 0);
    EXPECT_EQ(GetLastInputStatus(), kInputUnreadable);
    host->feed(L"^C\n");
    EXPECT_EQ(GetCircle3P(nullptr, nullptr, L"1: ", L"2: ", L"3: ", &c), 0);
    EXPECT_EQ(GetLastInputStatus(), kInputCancelled);
    // The circle itself: exactly the formula, also for points far from the origin.
    host->feed(L"1000,0\n1000,10\n1010,0\n");
    ASSERT_EQ(GetCircle3P(nullptr, nullptr, L"1: ", L"2: ", L"3: ", &c), 1);
    EXPECT_DOUBLE_EQ(c.xcenter, 1005);
    EXPECT_DOUBLE_EQ(c.ycenter, 5);
    EXPECT_DOUBLE_EQ(c.radius, std::sqrt(50.0));
    GeoPoint p1 = {0, 0}, p2 = {1, 1}, p3 = {2, 2}, centre = {9, 9};
    double r = 9;
    EXPECT_EQ(CircleThroughThreePoints(&p1, &p2, &p3, &centre, &r), 0);
    EXPECT_EQ(centre.x, 0);
    EXPECT_EQ(r, 0);
}

TEST_F(Shapes, LinesWithAndWithoutTheirSecondPoint) {
    GeoLine line = {0, 0, 8, 9};
    host->feed(L"1,2\n\n");
    EXPECT_EQ(GetLineOptionalEnd(nullptr, nullptr, L"1: ", L"2: ", nullptr, &line), 1);
    EXPECT_EQ(line.x1, 1);
    EXPECT_EQ(line.y1, 2);
    EXPECT_EQ(line.x2, 8); // kept
    EXPECT_EQ(line.y2, 9);
    // GetLine refuses Enter at its second point: the host asks again.
    host->feed(L"1,2\n\n7,8\n");
    ASSERT_EQ(GetLine(nullptr, nullptr, L"1: ", L"2: ", nullptr, &line), 1);
    EXPECT_EQ(line.x2, 7);
    host->feed(L"3,4\n5,6\n");
    ASSERT_EQ(GetTwoPoints(L"1: ", L"2: ", &line), 1);
    EXPECT_EQ(line.x1, 3);
    EXPECT_EQ(line.y2, 6);
    // A keyword at the first point ends the question with its table value.
    const KeywordEntry table[] = {{L"ARC", 3}, {nullptr, 19}};
    host->feed(L"arc\n");
    EXPECT_EQ(GetLine(table, L"Arc", L"1: ", L"2: ", nullptr, &line), 0);
    EXPECT_EQ(GetLastInputStatus(), 3);
    GeoPoint v[5];
    GeoPolyline poly = {{}, 0, 0, v};
    GeoExtents w = {1, 2, 3, 4};
    WindowToPolygon(&w, &poly);
    EXPECT_EQ(poly.vertcnt, 5);
    EXPECT_EQ(poly.closed, 0);
    const GeoPoint corners[5] = {{1, 2}, {1, 4}, {3, 4}, {3, 2}, {1, 2}};
    for (int i = 0; i < 5; i++)
        EXPECT_TRUE(v[i].x == corners[i].x && v[i].y == corners[i].y) << i;
}

// ---- jigs ----

// Samples on the line through the first two points give no arc; the arc shown last stays
// and is the answer when the final point is there too.
TEST_F(Shapes, ArcJigKeepsItsLastArcOnTheLineThroughTheFirstTwoPoints) {
    host->feed(L"0,0\n10,0\ndrag 5,5\ndrag 20,0\n30,0\n");
    GeoArc arc = {};
    ASSERT_EQ(DragArc3P(L"1: ", L"2: ", L"3: ", &arc), 1);
    EXPECT_NEAR(arc.xcenter, 5, 1e-12); // the circle through (0,0), (10,0), (5,5)
    EXPECT_NEAR(arc.ycenter, 0, 1e-12);
    EXPECT_NEAR(arc.radius, 5, 1e-12);
    // The next drag starts where the last one ended: no change until the cursor moves.
    host->feed(L"drag 5,-5\n");
    host->feed(L"^C\n");
    GeoPoint a = {0, 0}, b = {10, 0};
    GeoArc untouched = {1, 2, 3, 4, 5};
    EXPECT_EQ(RunArcJig(&a, &b, L"3: ", &untouched), 0);
    EXPECT_EQ(untouched.xcenter, 1);
}

// The same arc given twice: the second jig's only sample repeats the first jig's last point,
// and still answers the arc, not an empty one.
TEST_F(Shapes, ArcJigRepeatingThePreviousLastPointStillAnswersItsArc) {
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        host->feed(L"0,0\n5,5\n10,0\n");
        GeoArc arc = {};
        ASSERT_EQ(DragArc3P(L"1: ", L"2: ", L"3: ", &arc), 1);
        EXPECT_NEAR(arc.xcenter, 5, 1e-12);
        EXPECT_NEAR(arc.ycenter, 0, 1e-12);
        EXPECT_NEAR(arc.radius, 5, 1e-12);
    }
}

// Two-point circle: the dragged point on the fixed one keeps the radius (0.025 at first).
TEST_F(Shapes, TwoPointCircleOnItsFixedPointKeepsTheFirstRadius) {
    host->feed(L"4,4\n4,4\n");
    GeoCircle c = {};
    ASSERT_EQ(DragCircle2P(nullptr, nullptr, L"1: ", L"2: ", &c), 1);
    EXPECT_EQ(c.xcenter, 4);
    EXPECT_EQ(c.ycenter, 4);
    EXPECT_EQ(c.radius, 0.025);
    host->feed(L"0,0\ndrag 3,0\n10,0\n");
    ASSERT_EQ(DragCircle2P(nullptr, nullptr, L"1: ", L"2: ", &c), 1);
    EXPECT_EQ(c.xcenter, 5);
    EXPECT_EQ(c.radius, 5);
    host->feed(L"0,0\n\n");
    EXPECT_EQ(DragCircle2P(nullptr, nullptr, L"1: ", L"2: ", &c), 0); // Enter ends the drag
}

// The width follows only the cursor's distance from the first side, also beyond its end and
// below it; a side at an angle keeps the rectangle square to it.
TEST_F(Shapes, RotatedRectangleWidthIsTheCursorsDistanceFromTheSide) {
    struct Case {
        const wchar_t* answers;
        GeoPoint c2, c3;
    } cases[] = {
        {L"1,1\n6,1\ndrag 2,2\n4,4\n", {6, 4}, {1, 4}},
        {L"1,1\n6,1\n40,4\n", {6, 4}, {1, 4}},    // beyond the side's end
        {L"1,1\n6,1\n-3,-1\n", {6, -1}, {1, -1}}, // below it
        {L"0,0\n3,4\n-4,3\n", {-1, 7}, {-4, 3}},  // a side at an angle, width 5
    };
    for (const Case& c : cases) {
        host->feed(c.answers);
        GeoPoint corners[4] = {};
        ASSERT_EQ(DragRotatedRectangle(L"1: ", L"2: ", L"W: ", corners), 1);
        EXPECT_NEAR(corners[2].x, c.c2.x, 1e-9);
        EXPECT_NEAR(corners[2].y, c.c2.y, 1e-9);
        EXPECT_NEAR(corners[3].x, c.c3.x, 1e-9);
        EXPECT_NEAR(corners[3].y, c.c3.y, 1e-9);
    }
    // As a polygon: five vertices, closed, the first again at the end.
    GeoPoint v[5];
    GeoPolyline poly = {{}, 0, 0, v};
    host->feed(L"1,1\n6,1\n2,3\n");
    ASSERT_EQ(GetRotatedRectanglePolygon(nullptr, nullptr, L"1: ", L"2: ", L"W: ", &poly), 1);
    EXPECT_EQ(poly.vertcnt, 5);
    EXPECT_EQ(poly.closed, 1);
    EXPECT_EQ(v[4].x, 1);
    EXPECT_EQ(v[4].y, 1);
    EXPECT_NEAR(v[2].y, 3, 1e-12);
    // The two rectangle jigs no command reaches: about the centre line, and following.
    GeoPoint corners[4] = {{0, 0}, {4, 0}};
    host->feed(L"9,2\n");
    ASSERT_EQ(RunCenterRectangleJig(corners, L"W: "), 1);
    const GeoPoint centred[4] = {{0, -2}, {4, -2}, {4, 2}, {0, 2}};
    for (int i = 0; i < 4; i++)
        EXPECT_TRUE(std::fabs(corners[i].x - centred[i].x) < 1e-9 &&
                    std::fabs(corners[i].y - centred[i].y) < 1e-9)
            << i << ": " << corners[i].x << "," << corners[i].y;
    GeoPoint square[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, base = {0, 0}, dragged;
    host->feed(L"drag 5,5\ndrag 6,5\n7,7\n");
    ASSERT_EQ(DragPolygon(square, &base, &dragged), 1);
    EXPECT_EQ(dragged.x, 7);
    EXPECT_NEAR(square[2].x, 3, 1e-12); // moved by (2, 2) from the first sample
    EXPECT_NEAR(square[2].y, 3, 1e-12);
}

// The centre question is in the UCS; the answer's centre is in world coordinates.
TEST_F(Shapes, CentreAndRadiusCircleAnswersTheCentreInWorldCoordinates) {
    host->setUcs(ZcGePoint3d(10, 0, 0), std::numbers::pi / 2);
    host->feed(L"2,0\n2,3\n");
    GeoCircle c = {};
    ASSERT_EQ(DragCircleCenterRadius(L"Centre: ", L"Radius: ", &c), 1);
    EXPECT_NEAR(c.xcenter, 10, 1e-9); // UCS (2, 0) is world (10, 2)
    EXPECT_NEAR(c.ycenter, 2, 1e-9);
    EXPECT_NEAR(c.radius, 3, 1e-9);
    EXPECT_EQ(DragCircleCenterRadius(nullptr, L"Radius: ", &c), 0);
}

// The two stubs kept with the jigs answer the same whatever they get.
TEST_F(Shapes, TheJigStubsAnswerTheirConstants) {
    for (int32_t value : {INT32_MIN, -1, 0, 1, INT32_MAX})
        EXPECT_EQ(JigStubInt(value), 0);
    int a = 0;
    EXPECT_TRUE(JigStubPair(nullptr, nullptr));
    EXPECT_TRUE(JigStubPair(&a, &a));
    EXPECT_TRUE(host->transcript().empty());
}

} // namespace
