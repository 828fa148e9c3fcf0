// Ellipses and elliptical arcs: conic intersections, the normalised frame, angle readings,
// point tests, closest and tangent points, extents, and refusal of degenerate ellipses.
#include "geomtest.h"

#include <cfloat>
#include <random>

namespace {

// Implicit form in the ellipse's own axes: 0 on the curve.
double Implicit(const GeoEllipse& e, const GeoPoint& p) {
    // Shifting to the centre and turning back by the rotation puts the semi-axes on X and Y. With
    // radii 2 and 1 and rotation pi/2, the point (0, 2) becomes X = 2, Y = 0, and the result is
    // 4/4 + 0 - 1 = 0. Both radii must be nonzero because the last step divides by them.
    double dx = p.x - e.xcenter, dy = p.y - e.ycenter;
    double c = std::cos(e.rotation), s = std::sin(e.rotation);
    double X = c * dx + s * dy, Y = -s * dx + c * dy;
    return X * X / (e.xradius * e.xradius) + Y * Y / (e.yradius * e.yradius) - 1.0;
}

// Angle 0 is read from the rotated xradius axis, so a quarter-turn rotation puts the start at (0,
// 2) and the end, on the yradius axis, at (-1, 0).
TEST(GeoEllipses, ParametricEndPoints) {
    GeoEllipse e = Ellipse(0, 0, 2, 1, kPi / 2, 0, kPi / 2);
    GeoPoint s, t;
    EXPECT_EQ(geoEllipseArcEndPoints(&e, &s, &t), 1);
    EXPECT_TRUE(PointNear(s, 0, 2));
    EXPECT_TRUE(PointNear(t, -1, 0));
}

TEST(GeoEllipses, LineIntersections) {
    GeoEllipse e = Ellipse(0, 0, 2, 1, 0);
    // The order of p0 and p1 matters, since results are compared position by position; p1 is
    // ignored for n = 1 and both for n = 0. The coincident-ends row lies on y = 1, where a usable
    // direction would give the tangent point, so its 0 shows that ends 5e-9 apart define no line.
    struct Case {
        const char* name;
        GeoLine l;
        int n;
        GeoPoint p0, p1;
    } cases[] = {
        {"x axis, larger root first", {-5, 0, 5, 0}, 2, {2, 0}, {-2, 0}},
        {"tangent y = 1", {-5, 1, 5, 1}, 1, {0, 1}, {}},
        {"vertical x = 0", {0, -5, 0, 5}, 2, {0, 1}, {0, -1}},
        {"miss", {-5, 3, 5, 3}, 0, {}, {}},
        {"coincident ends", {1, 1, 1 + 5e-9, 1}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Preset to a value no row expects, so a counted point that was not written fails the
        // comparison.
        GeoPoint out[2] = {{9, 9}, {9, 9}};
        ASSERT_EQ(geoLineEllipseIntersect(&c.l, &e, out), c.n);
        ExpectPoints(out, c.n, c.p0, c.p1);
    }
    // Only the points on the arc: the upper half (polar 0 .. pi) keeps (0, 1).
    GeoEllipse upper = Ellipse(0, 0, 2, 1, 0, 0, kPi);
    // This line also meets the whole ellipse at (0, -1), which has polar angle 3 pi/2 and is
    // therefore dropped by the arc.
    GeoLine vert{0, -5, 0, 5};
    GeoPoint out[2];
    ASSERT_EQ(geoLineEllipseArcIntersect(&vert, &upper, out), 1);
    EXPECT_TRUE(PointNear(out[0], 0, 1));
}

// Seeded random rotated ellipses and lines: every point found lies on both curves.
TEST(GeoEllipses, IntersectionsLieOnBothCurves) {
    std::mt19937 rng(77);
    // Radii stay at 0.5 or above so that Implicit never divides by zero, and rotations run past a
    // full turn in both directions.
    std::uniform_real_distribution<double> u(-10, 10), ax(0.5, 8), rot(-7, 7);
    int seen = 0;
    for (int i = 0; i < 2000; i++) {
        GeoEllipse e = Ellipse(u(rng), u(rng), ax(rng), ax(rng), rot(rng));
        GeoLine l{u(rng), u(rng), u(rng), u(rng)};
        // Random ends would almost never give an exactly vertical line, so every fifth one is
        // forced to have no finite slope.
        if (i % 5 == 0) l.x2 = l.x1;
        GeoPoint out[2];
        int n = geoLineEllipseIntersect(&l, &e, out);
        for (int k = 0; k < n; k++, seen++) {
            EXPECT_NEAR(Implicit(e, out[k]), 0.0, 1e-7);
            double cross = (l.x2 - l.x1) * (out[k].y - l.y1) - (l.y2 - l.y1) * (out[k].x - l.x1);
            // The cross product over the line's length is the point's distance from the line, so
            // the tolerance is a length. For the line (0, 0)-(3, 4) and the point (0, 5) it is 15
            // / 5 = 3.
            EXPECT_NEAR(cross / std::hypot(l.x2 - l.x1, l.y2 - l.y1), 0.0, 1e-8);
        }
    }
    // Without this count the test would pass if no intersection were ever reported, since the
    // checks above run only for points found.
    EXPECT_GT(seen, 1000);
}

TEST(GeoEllipses, FrameAndAngleRoundTrips) {
    GeoEllipse flat = Ellipse(0, 0, 2, 1, 0);
    GeoPoint p{2, 0}, q, back;
    // The frame turns the ellipse into a circle about the origin: the xradius vertex (2, 0) lands
    // on (1, 0), matching the frame circle's radius of 1 below.
    geoEllipseToFrame(&flat, &p, &q);
    EXPECT_TRUE(PointNear(q, 1, 0));
    geoFrameToEllipse(&flat, &q, &back);
    EXPECT_TRUE(PointNear(back, 2, 0));
    GeoCircle fc;
    geoEllipseFrameCircle(&flat, &fc);
    EXPECT_EQ(fc.radius, 1);

    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-10, 10), ax(0.5, 8), ang(0, GEO_TWO_PI);
    for (int i = 0; i < 200; i++) {
        GeoEllipse e = Ellipse(u(rng), u(rng), ax(rng), ax(rng), u(rng));
        GeoPoint r{u(rng), u(rng)};
        geoEllipseToFrame(&e, &r, &q);
        // Input and output are the same point here, so the conversion must read both coordinates
        // before it stores either.
        geoFrameToEllipse(&e, &q, &q); // in place
        EXPECT_TRUE(PointNear(q, r.x, r.y, 1e-11));
        double phi = ang(rng), t, phi2;
        geoPolarToParamAngle(&e, phi, &t);
        geoParamToPolarAngle(&e, t, &phi2);
        // The angles are compared modulo a full turn, so 0 and 2 pi count as the same reading.
        EXPECT_NEAR(std::remainder(phi2 - phi, GEO_TWO_PI), 0.0, 1e-12);
    }

    // On the axes both readings agree whatever the radii. Between them they differ: at polar pi/4
    // a point has x = y, so 2 cos t = sin t and t = atan2(2, 1), about 1.107.
    struct Case {
        double a, b, phi, want;
    } cases[] = {
        {2, 1, kPi / 2, kPi / 2},
        {5, 3, kPi / 2, kPi / 2},
        {2, 1, kPi, kPi},
        {1, 4, kPi, kPi},
        {2, 1, kPi / 4, std::atan2(2.0, 1.0)},
    };
    for (const Case& c : cases) {
        // The 0.3 rotation must not change the expected values, because both angles are measured
        // from the xradius axis.
        GeoEllipse e = Ellipse(0, 0, c.a, c.b, 0.3);
        double t;
        geoPolarToParamAngle(&e, c.phi, &t);
        // There is no wrapping in this comparison, so a half turn must come back as pi and not as
        // -pi.
        EXPECT_NEAR(t, c.want, kRound);
    }
}

TEST(GeoEllipses, PointTests) {
    GeoEllipse e = Ellipse(0, 0, 2, 1, 0, 0, kPi);
    // In vs, 1 means on the curve, 2 inside and 3 outside. The point (0, -1) separates the last
    // two columns: it is on the ellipse but outside the arc from 0 to pi, while (2, 0) shows that
    // the arc includes its start.
    struct Case {
        GeoPoint p;
        int vs, on, onArc;
    } cases[] = {
        {{1.5, 0}, 2, 0, 0}, {{2, 0}, 1, 1, 1}, {{0, -1}, 1, 1, 0},
        {{0, 1}, 1, 1, 1},   {{3, 0}, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.p.x << ", " << c.p.y << ")");
        EXPECT_EQ(geoPointVsEllipse(&e, &c.p), c.vs);
        EXPECT_EQ(geoPointOnEllipse(&e, &c.p), c.on);
        EXPECT_EQ(geoPointOnEllipseArc(&e, &c.p), c.onArc);
    }
}

TEST(GeoEllipses, ClosestRadialAndTangentPoints) {
    GeoEllipse e = Ellipse(0, 0, 2, 1, 0);
    GeoPoint out, centre{0, 0};
    // From the centre, (0, 1) and (0, -1) are equally near, and the positive end of the shorter
    // axis is the one returned.
    EXPECT_EQ(geoEllipseClosestPoint(&e, &centre, &out), 1.0);
    EXPECT_TRUE(PointNear(out, 0, 1));
    GeoEllipse tall = Ellipse(1, 1, 1, 3, kPi / 2);
    GeoPoint c2{1, 1};
    EXPECT_EQ(geoEllipseClosestPoint(&tall, &c2, &out), 1.0);
    EXPECT_TRUE(PointNear(out, 1, 2)); // the xradius vertex along the rotation
    GeoPoint p{5, 0};
    // The return value is the squared distance: (5 - 2)^2 = 9.
    EXPECT_NEAR(geoEllipseClosestPoint(&e, &p, &out), 9, 1e-12);
    EXPECT_TRUE(PointNear(out, 2, 0));

    GeoPoint rad[2];
    // The centre gives no direction for a radial line, so no points are reported.
    EXPECT_EQ(geoEllipseRadialPoints(&e, &centre, rad), 0);
    ASSERT_EQ(geoEllipseRadialPoints(&e, &p, rad), 2);

    // Arc: upper half; from below only the top radial point is on it, so the polar end points
    // (2, 0) and (-2, 0) compete, the start first.
    GeoEllipse upper = Ellipse(0, 0, 2, 1, 0, 0, kPi);
    GeoPoint below{0, -3};
    // The squared distance to either end is 4 + 9 = 13, against 16 to the top point (0, 1), so an
    // end wins and the tie goes to the start.
    EXPECT_NEAR(geoEllipseArcClosestPoint(&upper, &below, &out), 13, 1e-12);
    EXPECT_TRUE(PointNear(out, 2, 0));
    GeoPoint s, t;
    ASSERT_EQ(geoEllipseArcRayEndPoints(&upper, &s, &t), 1);
    EXPECT_TRUE(PointNear(s, 2, 0));
    EXPECT_TRUE(PointNear(t, -2, 0));

    GeoPoint tp[2], from{4, 0};
    // The tangent points from (4, 0) satisfy 4x/4 = 1, so x = 1 and y is plus or minus about
    // 0.866. The assertion must come first because the loop reads both entries.
    ASSERT_EQ(geoEllipseTangentPoints(&e, &from, tp), 2);
    for (const GeoPoint& q : tp) {
        EXPECT_NEAR(Implicit(e, q), 0, 1e-12);
        // Tangent: the gradient (x / a^2, y / b^2) is perpendicular to from - q.
        EXPECT_NEAR(q.x / 4 * (from.x - q.x) + q.y * (from.y - q.y), 0, 1e-12);
    }
    EXPECT_GT(tp[0].y, 0); // counter-clockwise one first
    // Only the tangent point with positive y lies on the upper half, and it moves up to index 0.
    ASSERT_EQ(geoEllipseArcTangentPoints(&upper, &from, tp), 1);
    EXPECT_GT(tp[0].y, 0);
    GeoPoint inside{0.5, 0};
    EXPECT_EQ(geoEllipseTangentPoints(&e, &inside, tp), 0);
}

TEST(GeoEllipses, MidpointOfArc) {
    GeoEllipse e = Ellipse(1, 2, 2, 1, 0, 0, kPi);
    GeoPoint m;
    // Halfway between 0 and pi the parameter is pi/2, which is the yradius vertex one unit above
    // the centre (1, 2).
    geoEllipseArcMidpoint(&e, &m);
    EXPECT_TRUE(PointNear(m, 1, 3));
}

TEST(GeoEllipses, Extents) {
    GeoEllipse e = Ellipse(0, 0, 2, 1, kPi / 2);
    GeoExtents x;
    geoEllipseExtents(&e, &x);
    EXPECT_NEAR(x.xmax, 1, kRound);
    EXPECT_NEAR(x.ymax, 2, kRound);
    EXPECT_NEAR(x.xmin, -1, kRound);

    // A rotated ellipse: the full-sweep arc has the same extents, and both are tight around
    // densely sampled outline points.
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(-10, 10), ax(0.5, 8), rot(0.1, 6);
    for (int i = 0; i < 50; i++) {
        // Equal start and end angles stand for the whole ellipse here, unlike a circular arc,
        // where they mean zero sweep.
        GeoEllipse f = Ellipse(u(rng), u(rng), ax(rng), ax(rng), rot(rng), 1.0, 1.0);
        // The arc's extents use the stored end points, so these are filled in from the angles
        // before the extents are taken.
        geoEllipseArcEndPoints(&f, &f.stpoint, &f.endpoint);
        GeoExtents whole, arc, sampled;
        geoEllipseExtents(&f, &whole);
        geoEllipseArcExtents(&f, &arc);
        // The extents have no starting value of their own and must be reset before points are
        // added.
        geoResetExtents(&sampled);
        for (int k = 0; k < 20000; k++) {
            double t = GEO_TWO_PI * k / 20000, c = std::cos(f.rotation), s = std::sin(f.rotation);
            GeoPoint p{f.xcenter + f.xradius * std::cos(t) * c - f.yradius * std::sin(t) * s,
                       f.ycenter + f.xradius * std::cos(t) * s + f.yradius * std::sin(t) * c};
            geoExtendExtents(&p, &sampled);
        }
        EXPECT_NEAR(arc.xmin, whole.xmin, 1e-9);
        EXPECT_NEAR(arc.ymin, whole.ymin, 1e-9);
        EXPECT_NEAR(arc.xmax, whole.xmax, 1e-9);
        EXPECT_NEAR(arc.ymax, whole.ymax, 1e-9);
        // Sampling can miss an extreme by at most r (1 - cos(pi / 20000)), about 1e-7 for the
        // largest radius of 8, which fits within 1e-6.
        EXPECT_NEAR(whole.xmax, sampled.xmax, 1e-6);
        EXPECT_NEAR(whole.ymin, sampled.ymin, 1e-6);
    }

    // A quarter arc of an axis-parallel ellipse: only its end points and the top vertex.
    GeoEllipse q = Ellipse(0, 0, 2, 1, 0, kPi / 4, 3 * kPi / 4);
    // These points are off the curve, since 1/4 + 1 = 1.25, so the expected x range of -1 to 1
    // must come from the stored fields and not from the angles.
    q.stpoint = {1, 1};
    q.endpoint = {-1, 1};
    geoEllipseArcExtents(&q, &x);
    EXPECT_NEAR(x.xmin, -1, kRound);
    EXPECT_NEAR(x.xmax, 1, kRound);
    EXPECT_NEAR(x.ymin, 1, kRound);
    EXPECT_NEAR(x.ymax, 1, kRound) << "the vertex (0, 1) is within t of the end points";
}

// A zero semi-axis is outside the domain: defined refusals, never a NaN.
TEST(GeoEllipses, DegenerateEllipsesAreRefused) {
    // One ellipse is collapsed to a segment and the other to a point, so each refusal is checked
    // with one and with both semi-axes zero.
    GeoEllipse flat = Ellipse(0, 0, 2, 0, 0.3, 0, kPi);
    GeoEllipse dot = Ellipse(0, 0, 0, 0, 0);
    GeoLine l{-5, 0, 5, 0};
    GeoPoint p{1, 1}, out[2] = {{7, 7}, {7, 7}}, q{7, 7};
    for (const GeoEllipse* e : {&flat, &dot}) {
        EXPECT_EQ(geoLineEllipseIntersect(&l, e, out), 0);
        EXPECT_EQ(geoPointVsEllipse(e, &p), 0);
        EXPECT_EQ(geoPointOnEllipse(e, &p), 0);
        EXPECT_EQ(geoEllipseTangentPoints(e, &p, out), 0);
        // DBL_MAX marks the refusal, and q must keep its 7 through both closest-point calls.
        EXPECT_EQ(geoEllipseClosestPoint(e, &p, &q), DBL_MAX);
        EXPECT_EQ(geoEllipseArcClosestPoint(e, &p, &q), DBL_MAX);
        EXPECT_EQ(q.x, 7);
        // The frame conversions return no status here, so an unchanged output is what shows the
        // refusal.
        geoEllipseToFrame(e, &p, &q);
        geoFrameToEllipse(e, &p, &q);
        EXPECT_EQ(q.x, 7);
        GeoExtents x{1, 2, 3, 4};
        geoEllipseArcExtents(e, &x);
        EXPECT_EQ(x.xmin, 1);
        // Unlike the arc version, this call may write extents. Adding the four values lets one
        // check catch a NaN in any of them.
        geoEllipseExtents(e, &x);
        EXPECT_FALSE(std::isnan(x.xmin + x.xmax + x.ymin + x.ymax));
        double t;
        geoPolarToParamAngle(e, 1.0, &t);
        EXPECT_FALSE(std::isnan(t));
    }
}

} // namespace
