// Circles and arcs: intersections, three-point constructions, closest and tangent points.
#include "geomtest.h"

#include <cfloat>
#include <random>

namespace {

const GeoCircle kUnit{0, 0, 1};

// The line is infinite and its end points merely give its direction: the vertical tangent is
// stated from y = 5 to 6, yet touches at (1, 0). Two results come smaller x first, or lower y
// first on a vertical line.
TEST(GeoCircles, LineCircleIntersections) {
    struct Case {
        const char* name;
        GeoLine l;
        int n;
        GeoPoint p0, p1;
    } cases[] = {
        {"tangent horizontal", {-5, 1, 5, 1}, 1, {0, 1}, {}},
        {"chord, smaller x first", {0, 1, 1, 0}, 2, {0, 1}, {1, 0}},
        {"vertical, lower first", {0.6, -3, 0.6, 3}, 2, {0.6, -0.8}, {0.6, 0.8}},
        {"vertical tangent", {1, 5, 1, 6}, 1, {1, 0}, {}},
        {"vertical miss", {1.5, 5, 1.5, 6}, 0, {}, {}},
        {"miss", {-5, 2, 5, 2.5}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeoPoint out[2] = {{99, 99}, {99, 99}};
        // The count must match before the points are compared, as it decides how many entries of
        // out were written.
        ASSERT_EQ(geoLineCircleIntersect(&c.l, &kUnit, out), c.n);
        ExpectPoints(out, c.n, c.p0, c.p1);
        if (c.n < 2) {
            EXPECT_EQ(out[1].x, 99); // only as many points as the result says
        }
    }
}

// Seeded random lines and circles: every reported point lies on both.
TEST(GeoCircles, IntersectionsLieOnBothCurves) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> u(-10, 10);
    int seen = 0;
    for (int i = 0; i < 2000; i++) {
        // Adding 0.1 keeps the radius away from 0, where a line would hardly ever meet the circle.
        GeoCircle c{u(rng), u(rng), std::fabs(u(rng)) + 0.1};
        GeoLine l{u(rng), u(rng), u(rng), u(rng)};
        if (i % 7 == 0) l.x2 = l.x1; // vertical lines too
        GeoPoint out[2];
        int n = geoLineCircleIntersect(&l, &c, out);
        for (int k = 0; k < n; k++, seen++) {
            GeoPoint centre{c.xcenter, c.ycenter};
            EXPECT_NEAR(Dist(out[k], centre), c.radius, 1e-9);
            // The cross product divided by the line's length is the distance of the point from the
            // infinite line, so the allowance does not depend on how far apart the two end points
            // were drawn.
            double cross = (l.x2 - l.x1) * (out[k].y - l.y1) - (l.y2 - l.y1) * (out[k].x - l.x1);
            EXPECT_NEAR(cross / std::hypot(l.x2 - l.x1, l.y2 - l.y1), 0.0, 1e-9);
        }
    }
    // A line that misses checks nothing, so a minimum number of points guards against passing
    // without having tested much.
    EXPECT_GT(seen, 1000);
}

TEST(GeoCircles, RadialPointsAndArcFiltering) {
    GeoPoint p{3, 0}, out[2];
    // The points lie on the line through p and the centre. The one on the far side comes first
    // here, so callers cannot take out[0] as the nearer.
    ASSERT_EQ(geoRadialPoints(&kUnit, &p, out), 2);
    EXPECT_TRUE(PointNear(out[0], -1, 0));
    EXPECT_TRUE(PointNear(out[1], 1, 0));
    // Within the tolerance of the centre there is no direction to follow, hence no points.
    GeoPoint centre{5e-9, 0};
    EXPECT_EQ(geoRadialPoints(&kUnit, &centre, out), 0);

    GeoArc upper{0, 0, 1, 0, kPi};
    GeoPoint below{0, -3};
    // The line through (0, -3) meets the full circle at (0, -1) and (0, 1). The first is off the
    // upper half, and the survivor moves to out[0].
    ASSERT_EQ(geoArcRadialPoints(&upper, &below, out), 1);
    EXPECT_TRUE(PointNear(out[0], 0, 1));
    GeoLine chord{-2, -0.5, 2, -0.5};
    EXPECT_EQ(geoLineArcIntersect(&chord, &upper, out), 0);
    GeoLine diag{0, 1, 1, 0};
    // (1, 0) is the arc's own start point, so end points count as hits.
    EXPECT_EQ(geoLineArcIntersect(&diag, &upper, out), 2);
}

TEST(GeoCircles, PointTests) {
    // vs is 1 on the circle, 2 inside and 3 outside; on is the plain yes or no form of the same
    // test.
    struct Case {
        GeoPoint p;
        int vs, on;
    } cases[] = {
        {{1 + 4e-9, 0}, 1, 1},
        {{1 + 1e-6, 0}, 3, 0},
        {{0.5, 0}, 2, 0},
        {{0, -1}, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(geoPointVsCircle(&kUnit, &c.p), c.vs);
        EXPECT_EQ(geoPointOnCircle(&kUnit, &c.p), c.on);
    }
    GeoArc upper{0, 0, 1, 0, kPi};
    GeoPoint top{0, 1}, bottom{0, -1};
    EXPECT_EQ(geoPointOnArc(&upper, &top), 1);
    EXPECT_EQ(geoPointOnArc(&upper, &bottom), 0);
    // A zero radius: everything outside but the centre.
    GeoCircle dot{2, 2, 0};
    GeoPoint at{2, 2}, near{2, 2.001};
    EXPECT_EQ(geoPointVsCircle(&dot, &at), 1);
    EXPECT_EQ(geoPointVsCircle(&dot, &near), 3);
}

TEST(GeoCircles, ThreePointCirclesAndArcs) {
    GeoPoint a{1, 0}, b{0, 1}, c{-1, 0}, d{0, -1};
    GeoCircle out{7, 7, 7};
    ASSERT_EQ(geoCircleFrom3Points(&a, &b, &c, &out), 1);
    EXPECT_TRUE(PointNear({out.xcenter, out.ycenter}, 0, 0));
    EXPECT_NEAR(out.radius, 1, kRound);

    GeoPoint z{0, 0}, o{1, 1}, t{2, 2};
    GeoCircle keep{7, 7, 7};
    EXPECT_EQ(geoCircleFrom3Points(&z, &o, &t, &keep), 0);
    EXPECT_EQ(keep.radius, 7);
    // The points are 1e-5 apart, well beyond the tolerance for coincidence; it is the product of
    // two such lengths that is too small.
    GeoPoint tiny1{0, 0}, tiny2{1e-5, 0}, tiny3{0, 1e-5}; // 2 x cross = 2e-10: collinear
    EXPECT_EQ(geoCircleFrom3Points(&tiny1, &tiny2, &tiny3, &keep), 0);

    GeoArc arc{};
    // Arcs run counter-clockwise, and from a to c that way leads over the top. To pass through d
    // the arc has to start at c (pi) and end at a (0).
    ASSERT_EQ(geoArcFrom3Points(&a, &d, &c, &arc), 1); // through the bottom: exchanged
    EXPECT_NEAR(arc.stangle, kPi, kRound);
    EXPECT_NEAR(arc.endangle, 0, kRound);
    ASSERT_EQ(geoArcFrom3Points(&a, &b, &c, &arc), 1);
    EXPECT_NEAR(arc.stangle, 0, kRound);
    EXPECT_NEAR(arc.endangle, kPi, kRound);
    GeoArc untouched{1, 2, 3, 4, 5};
    EXPECT_EQ(geoArcFrom3Points(&z, &o, &t, &untouched), 0);
    EXPECT_EQ(untouched.endangle, 5);
}

TEST(GeoCircles, EndPointsMidpointAndSnap) {
    GeoArc arc{0, 0, 1, 3 * kPi / 2, 0};
    GeoPoint m, s, e;
    // The sweep from 3 pi / 2 to 0 is a quarter turn, so the middle is 7 pi / 4; averaging the
    // stored angles would give 3 pi / 4, on the opposite side.
    geoArcMidpoint(&arc, &m);
    EXPECT_TRUE(PointNear(m, std::cos(7 * kPi / 4), std::sin(7 * kPi / 4)));
    GeoArc plain{1, 1, 2, 0, kPi / 2};
    geoArcMidpoint(&plain, &m);
    EXPECT_TRUE(PointNear(m, 1 + std::sqrt(2.0), 1 + std::sqrt(2.0)));
    geoArcEndPoints(&plain, &s, &e);
    EXPECT_TRUE(PointNear(s, 3, 1));
    EXPECT_TRUE(PointNear(e, 1, 3));

    // The difference to each end is plain, not the shorter way round, and a is not normalised.
    struct Case {
        GeoArc arc;
        double a;
        int result;
        double after;
    } cases[] = {
        {plain, 0.5, 0, 0.5}, // on the arc: unchanged
        {plain, kPi / 2 + 0.3, 2, kPi / 2},
        {plain, 6.0, 2, kPi / 2}, // 6.0 from 0, 4.43 from pi/2
        {plain, -0.2, 1, 0.0},    // 0.2 from 0, 1.77 from pi/2
        {plain, kPi, 2, kPi / 2},
        {{0, 0, 1, 1.0, 2.0}, 0.5, 1, 1.0},
        {{0, 0, 1, 1.0, 2.0}, 3.0, 2, 2.0},
    };
    for (const Case& c : cases) {
        double a = c.a;
        EXPECT_EQ(geoSnapAngleToArcEnd(&c.arc, &a), c.result) << c.a;
        // An exact comparison works because a snapped angle takes the stored end value, and an
        // angle already on the arc is left alone.
        EXPECT_EQ(a, c.after) << c.a;
    }
}

TEST(GeoCircles, ClosestPoints) {
    GeoPoint out;
    GeoPoint far{3, 4};
    // The return value is a squared distance: the point is 5 from the centre, so 4 from the
    // circle, giving 16.
    EXPECT_NEAR(geoCircleClosestPoint(&kUnit, &far, &out), 16, 1e-12);
    EXPECT_TRUE(PointNear(out, 0.6, 0.8));
    GeoPoint inner{0, -0.5};
    EXPECT_NEAR(geoCircleClosestPoint(&kUnit, &inner, &out), 0.25, 1e-12);
    EXPECT_TRUE(PointNear(out, 0, -1));
    GeoCircle c{2, 3, 1.5};
    GeoPoint centre{2, 3};
    // From the centre no direction is nearest, and the point at angle 0 is chosen: 2 + 1.5 = 3.5,
    // with 1.5 squared = 2.25.
    EXPECT_EQ(geoCircleClosestPoint(&c, &centre, &out), 2.25);
    EXPECT_EQ(out.x, 3.5);
    EXPECT_EQ(out.y, 3);

    GeoArc upper{0, 0, 1, 0, kPi};
    GeoPoint below{0, -3}, above{0, 3}, origin{0, 0};
    EXPECT_NEAR(geoArcClosestPoint(&upper, &below, &out), 10, 1e-12);
    EXPECT_TRUE(PointNear(out, -1, 0)); // the end point at pi keeps the tie
    EXPECT_NEAR(geoArcClosestPoint(&upper, &above, &out), 4, 1e-12);
    EXPECT_TRUE(PointNear(out, 0, 1));
    // Unlike the full circle, an arc asked from its centre answers with its end point, not the
    // point at angle 0.
    EXPECT_NEAR(geoArcClosestPoint(&upper, &origin, &out), 1, 1e-12);
    EXPECT_TRUE(PointNear(out, -1, 0));
}

TEST(GeoCircles, TangentPoints) {
    GeoPoint out[2] = {{99, 99}, {99, 99}};
    GeoPoint p{2, 0};
    // The radius to a tangent point makes an angle with the axis whose cosine is radius / distance
    // = 1 / 2, which gives x = 0.5 and y = +-sqrt(3) / 2.
    ASSERT_EQ(geoCircleTangentPoints(&kUnit, &p, out), 2);
    EXPECT_TRUE(PointNear(out[0], 0.5, std::sqrt(3.0) / 2));
    EXPECT_TRUE(PointNear(out[1], 0.5, -std::sqrt(3.0) / 2));
    for (const GeoPoint& t : out) { // tangent: radius perpendicular to p - t
        EXPECT_NEAR(t.x * (p.x - t.x) + t.y * (p.y - t.y), 0, 1e-12);
    }
    GeoPoint inside{0.8, 0}, on{1, 0};
    EXPECT_EQ(geoCircleTangentPoints(&kUnit, &inside, out), 0);
    ASSERT_EQ(geoCircleTangentPoints(&kUnit, &on, out), 1);
    EXPECT_EQ(out[0].x, 1);
    GeoCircle small{0, 0, 0.5};
    GeoPoint q{0.6, 0};
    EXPECT_EQ(geoCircleTangentPoints(&small, &q, out), 2);

    GeoArc upper{0, 0, 1, 0, kPi};
    // The lower tangent point is not on the upper half and is dropped.
    ASSERT_EQ(geoArcTangentPoints(&upper, &p, out), 1);
    EXPECT_TRUE(PointNear(out[0], 0.5, std::sqrt(3.0) / 2));
}

} // namespace
