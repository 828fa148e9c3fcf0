// Tolerance vocabulary, angles, polar operations and extents.
#include "geomtest.h"

#include <cfloat>

namespace {

// Folding is not symmetric: minus a turn ends at 2 pi while a turn ends at 0, and a value a hair
// below 0 comes back as its size. The allowance of 1e-12 is far finer than 5e-9, so the hair cases
// cannot pass by landing on 0.
TEST(GeoAngles, NormalizeFoldsWithTheTolerance) {
    struct Case {
        const char* name;
        double in, want;
    } cases[] = {
        {"minus a turn gives a full turn", -k2Pi, k2Pi},
        {"a turn gives 0", k2Pi, 0.0},
        {"minus a quarter", -kPi / 2, 3 * kPi / 2},
        {"a hair below 0 gives its size", -5e-9, 5e-9},
        {"within t below a turn keeps its value", k2Pi - 5e-9, k2Pi - 5e-9},
        {"two turns and a half", 5 * kPi, kPi},
        {"minus three turns", -3 * k2Pi, k2Pi},
        {"plain value", 1.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(geoNormalizeAngle(c.in), c.want, 1e-12);
    }
}

TEST(GeoAngles, VectorAngleOfCoincidentPointsIsZero) {
    // b lies about 7e-9 from a, which counts as coincident; a bare arctangent would give pi / 4.
    // The offset to d is (0, -1), and its angle is reported as 3 pi / 2, not as a negative value.
    GeoPoint a{1, 1}, b{1 + 5e-9, 1 + 5e-9}, c{0, 2}, d{1, 0};
    EXPECT_EQ(geoVectorAngle(&a, &b), 0.0);
    EXPECT_NEAR(geoVectorAngle(&a, &c), 3 * kPi / 4, 1e-15);
    EXPECT_NEAR(geoVectorAngle(&a, &d), 3 * kPi / 2, 1e-15);
}

// With lo above hi the range runs through 0, so 5..1 holds 0.5 but not 3.0. The offsets 5e-9 and
// 2e-8 fall on either side of the tolerance.
TEST(GeoAngles, RangeTestsWrapAndHonourTheTolerance) {
    struct Case {
        double lo, hi, a;
        int closed, open;
    } cases[] = {
        {1, 1, 4.0, 1, 1},                              // lo = hi holds every angle
        {1, 1, 1.0, 1, 0},      {5, 1, 0.5, 1, 1},      // through 0
        {5, 1, 3.0, 0, 0},      {1, 5, 1 - 5e-9, 1, 0}, // closed bound within t
        {1, 5, 1 + 5e-9, 1, 0},                         // open bound within t is excluded
        {1, 5, 1 + 2e-8, 1, 1}, {1, 5, 5.5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lo << ".." << c.hi << " @ " << c.a);
        EXPECT_EQ(geoAngleInRange(c.lo, c.hi, c.a), c.closed);
        EXPECT_EQ(geoAngleInOpenRange(c.lo, c.hi, c.a), c.open);
    }
}

TEST(GeoAngles, ArcThroughZeroEndingAtZero) {
    // The end is below the start, so the arc sweeps a quarter turn up to angle 0; pi / 4 lies just
    // past that end.
    GeoArc arc{0, 0, 1, 3 * kPi / 2, 0};
    EXPECT_EQ(geoAngleOnArc(&arc, kPi / 4), 0);
    EXPECT_EQ(geoAngleOnArc(&arc, 7 * kPi / 4), 1);
    EXPECT_EQ(geoAngleOnArc(&arc, 0.0), 1);
    EXPECT_EQ(geoAngleOnArc(&arc, -kPi / 4), 1); // normalised first
}

TEST(GeoAngles, ReflectAndNearer) {
    // The second argument is the axis: the result is twice the axis minus the angle, folded. 2 x
    // 0.25 - 1.0 = -0.5 becomes 2 pi - 0.5.
    EXPECT_NEAR(geoReflectAngle(0.5, 1.0), 1.5, 1e-15);
    EXPECT_NEAR(geoReflectAngle(1.0, 0.25), k2Pi - 0.5, 1e-15);
    // Not the shorter way round: 6.2 is 6.1 away from 0.1.
    EXPECT_EQ(geoNearerAngle(6.2, 3.0, 0.1), 3.0);
    EXPECT_EQ(geoNearerAngle(1.0, 1.0 + 5e-9, 1.0 + 5e-9), 1.0); // tie within t keeps a
}

TEST(GeoPolar, OffsetsFramesAndPolarForm) {
    GeoPoint out;
    geoPolarOffset(2, kPi / 2, &out);
    EXPECT_TRUE(PointNear(out, 0, 2));
    GeoEllipse e{};
    e.xcenter = 3;
    e.ycenter = 4;
    geoPointAtAngle(&e, 1, kPi, &out);
    EXPECT_TRUE(PointNear(out, 2, 4));

    double len, ang;
    GeoPoint zero{0, 0}, v{0, -2};
    geoCartesianToPolar(&zero, &len, &ang);
    EXPECT_EQ(len, 0.0);
    EXPECT_EQ(ang, 0.0);
    geoCartesianToPolar(&v, &len, &ang);
    EXPECT_EQ(len, 2.0);
    EXPECT_NEAR(ang, 3 * kPi / 2, 1e-15);

    GeoPoint origin{1, 1}, p{1, 3};
    // The offset from the origin is (0, 2), which reads (2, 0) on axes turned by pi / 2. The
    // origin is not added back.
    geoPointInRotatedFrame(&p, kPi / 2, &origin, &out);
    EXPECT_TRUE(PointNear(out, 2, 0));
    geoPointInRotatedFrame(&origin, 1.0, &origin, &out);
    EXPECT_EQ(out.x, 0.0);
    EXPECT_EQ(out.y, 0.0);
}

TEST(GeoExtentsOps, GrowFromEmptyAndIgnoreHairs) {
    GeoExtents e;
    // The minimum starts at DBL_MAX and the maximum at -DBL_MAX, so the first point sets both
    // sides.
    geoResetExtents(&e);
    EXPECT_EQ(e.xmin, DBL_MAX);
    EXPECT_EQ(e.ymax, -DBL_MAX);
    GeoPoint p{2, -3};
    geoExtendExtents(&p, &e);
    EXPECT_EQ(e.xmin, 2);
    EXPECT_EQ(e.xmax, 2);
    EXPECT_EQ(e.ymin, -3);
    EXPECT_EQ(e.ymax, -3);
    GeoPoint hair{2 + 5e-9, -3 - 5e-9};
    geoExtendExtents(&hair, &e);
    EXPECT_EQ(e.xmax, 2);
    EXPECT_EQ(e.ymin, -3);

    GeoPoint pts[3] = {{0, 0}, {5, 1}, {-1, 7}};
    geoExtendExtentsByPoints(pts, 0, &e); // empty array leaves e alone
    EXPECT_EQ(e.xmin, 2);
    // ymin stays -3 from the earlier point, since extending never shrinks the box.
    geoExtendExtentsByPoints(pts, 3, &e);
    EXPECT_EQ(e.xmin, -1);
    EXPECT_EQ(e.ymin, -3);
    EXPECT_EQ(e.xmax, 5);
    EXPECT_EQ(e.ymax, 7);

    GeoPolyline pl{{0, 0, 0, 0}, 3, 0, pts};
    geoPolylineExtents(&pl, &pl.extents);
    EXPECT_EQ(pl.extents.xmin, -1);
    EXPECT_EQ(pl.extents.ymin, 0);
    EXPECT_EQ(pl.extents.xmax, 5);
    EXPECT_EQ(pl.extents.ymax, 7);
}

TEST(GeoExtentsOps, RectFromCorners) {
    GeoPoint a{3, 1}, b{0, 4}, out[5];
    // The corners are sorted per axis, then written counter-clockwise with the first repeated, so
    // out needs room for five points.
    geoRectFromCorners(&a, &b, out);
    const GeoPoint want[5] = {{0, 1}, {3, 1}, {3, 4}, {0, 4}, {0, 1}};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(out[i].x, want[i].x) << i;
        EXPECT_EQ(out[i].y, want[i].y) << i;
    }
}

} // namespace
