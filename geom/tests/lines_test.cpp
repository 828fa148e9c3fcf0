// Points and lines: feet, closest points, sides and intersections.
#include "geomtest.h"

#include <cfloat>

namespace {

TEST(GeoLines, FootOfANearlyVerticalLine) {
    // The x difference of 5e-9 is treated as vertical at x1, so the foot is exactly (1, 7) and the
    // returned squared distance exactly (3 - 1)^2 = 4.
    GeoLine l{1, 0, 1 + 5e-9, 10};
    GeoPoint p{3, 7}, foot;
    EXPECT_EQ(geoLineFoot(&l, &p, &foot), 4.0);
    EXPECT_EQ(foot.x, 1.0);
    EXPECT_EQ(foot.y, 7.0);
    // A slanted line: the foot is the true perpendicular foot.
    GeoLine d{0, 0, 2, 2};
    GeoPoint q{0, 2};
    EXPECT_NEAR(geoLineFoot(&d, &q, &foot), 2.0, 1e-12);
    EXPECT_TRUE(PointNear(foot, 1, 1));
}

TEST(GeoLines, SegmentClosestPoint) {
    // d2 is the squared distance: from (7, -4) to the end (4, 0) it is 9 + 16 = 25. The
    // zero-length row must give its single point without dividing by the length.
    struct Case {
        GeoLine seg;
        GeoPoint p, want;
        double d2;
    } cases[] = {
        {{0, 0, 4, 0}, {-2, 1}, {0, 0}, 5},  // beyond the start
        {{0, 0, 4, 0}, {1, 3}, {1, 0}, 9},   // foot on the segment
        {{0, 0, 4, 0}, {7, -4}, {4, 0}, 25}, // beyond the end
        {{0, 0, 0, 4}, {2, 2}, {0, 2}, 4},   // vertical
        {{0, 0, 2, 2}, {3, -1}, {1, 1}, 8},  // slanted
        {{1, 1, 1, 1}, {4, 5}, {1, 1}, 25},  // zero-length segment
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "p (" << c.p.x << ", " << c.p.y << ")");
        GeoPoint out;
        EXPECT_NEAR(geoSegmentClosestPoint(&c.seg, &c.p, &out), c.d2, 1e-12);
        EXPECT_TRUE(PointNear(out, c.want.x, c.want.y));
    }
}

TEST(GeoLines, PointOnSegmentAndSnapToEnd) {
    GeoLine seg{0, 0, 2, 0};
    GeoPoint s{0, 0}, e{2, 0}, off{1, 1e-3}, mid{1, 0};
    EXPECT_EQ(geoPointOnSegment(&seg, &s), 1);
    EXPECT_EQ(geoPointOnSegment(&seg, &e), 1);
    EXPECT_EQ(geoPointOnSegment(&seg, &mid), 1);
    EXPECT_EQ(geoPointOnSegment(&seg, &off), 0);
    // A segment of zero length still contains its own point, and nothing 0.1 away.
    GeoLine dot{3, 3, 3, 3};
    GeoPoint at{3, 3}, near{3, 3.1};
    EXPECT_EQ(geoPointOnSegment(&dot, &at), 1);
    EXPECT_EQ(geoPointOnSegment(&dot, &near), 0);

    GeoLine l{0, 0, 4, 0};
    GeoPoint p{5, 1};
    // The point is moved in place. The result names the end used, 1 or 2, or is 0 when the point
    // is already on the segment and stays put.
    EXPECT_EQ(geoSnapToSegmentEnd(&l, &p), 2);
    EXPECT_EQ(p.x, 4);
    EXPECT_EQ(p.y, 0);
    GeoPoint q{-1, -1};
    EXPECT_EQ(geoSnapToSegmentEnd(&l, &q), 1);
    EXPECT_EQ(q.x, 0);
    GeoPoint on{2, 0};
    EXPECT_EQ(geoSnapToSegmentEnd(&l, &on), 0);
    EXPECT_EQ(on.x, 2);
}

TEST(GeoLines, NearerAndFartherKeepTheFirstOnTies) {
    GeoPoint a{0, 0}, b{2, 0}, ref{1, 0}, ref2{1.5, 0};
    // The result is one of the two pointers passed in, so identity is compared. At (1, 0) both are
    // one unit away and the first wins in either function.
    EXPECT_EQ(geoNearerPoint(&a, &b, &ref), &a);
    EXPECT_EQ(geoFartherPoint(&a, &b, &ref), &a);
    EXPECT_EQ(geoNearerPoint(&a, &b, &ref2), &b);
    EXPECT_EQ(geoFartherPoint(&a, &b, &ref2), &a);
    GeoPoint out;
    geoMidpoint(&a, &b, &out);
    EXPECT_EQ(out.x, 1);
}

TEST(GeoLines, Sides) {
    struct Case {
        GeoLine l;
        GeoPoint p;
        // Both use 1 for on the line but number the sides differently: for these left-to-right
        // lines, above is 2 in the explicit test and 3 in the cross test. At height 1e-12 only the
        // cross test reads as on the line.
        int explicitSide, crossSide;
    } cases[] = {
        {{-1, 0, 1, 0}, {0, 1e-12}, 2, 1}, // exact test vs tolerance
        {{-1, 0, 1, 0}, {0, 0}, 1, 1},     {{-1, 0, 1, 0}, {0, -1}, 3, 2},
        {{0, 0, 1, 0}, {0, 1}, 2, 3},      {{0, 0, 1, 0}, {0, 5e-9}, 2, 1},
        {{0, 0, 2, 1}, {1, 3}, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "p (" << c.p.x << ", " << c.p.y << ")");
        EXPECT_EQ(geoSideOfLine(&c.l, &c.p), c.explicitSide);
        EXPECT_EQ(geoSideOfLineCross(&c.l, &c.p), c.crossSide);
    }
}

TEST(GeoLines, Intersections) {
    // The lines are unbounded: the segment from (0, 0) to (0, 1) still meets y = 2 at (0, 2).
    // Slopes 5e-9 apart count as parallel, and the point (2, 2) acts as the line x = 2.
    struct Case {
        GeoLine a, b;
        int result;
        GeoPoint want;
    } cases[] = {
        {{0, 0, 0, 1}, {-1, 2, 1, 2}, 1, {0, 2}}, // vertical first
        {{-1, 2, 1, 2}, {0, 0, 0, 1}, 1, {0, 2}}, // vertical second
        {{0, 0, 1, 1}, {0, 2, 2, 0}, 1, {1, 1}},
        {{0, 0, 1, 1}, {0, 1, 1, 2 + 5e-9}, 0, {0, 0}}, // slopes 1 and 1 + 5e-9
        {{0, 0, 0, 1}, {3, 0, 3, 9}, 0, {0, 0}},        // two verticals
        {{2, 2, 2, 2}, {0, 5, 4, 5}, 1, {2, 5}},        // a point reads as vertical
    };
    for (const Case& c : cases) {
        // Preset so that a result of 0 can be seen to leave the output alone.
        GeoPoint out{-7, -7};
        EXPECT_EQ(geoLineIntersect(&c.a, &c.b, &out), c.result);
        if (c.result) {
            EXPECT_TRUE(PointNear(out, c.want.x, c.want.y));
        } else {
            EXPECT_EQ(out.x, -7); // untouched
        }
    }
}

} // namespace
