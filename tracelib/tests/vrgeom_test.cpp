/*
 * Tests of the vectoriser's plane geometry on values: directions, angles, lines, circles and
 * junction points, against worked examples and a long-double reference on random input in both
 * coordinate ranges.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numbers>
#include <random>

#include "vrtest.h"

namespace {

constexpr int32_t kUntouched = -77777;
constexpr long double kPiLong = std::numbers::pi_v<long double>;

struct Out2 {
    int32_t x = kUntouched, y = kUntouched;
    bool untouched() const { return x == kUntouched && y == kUntouched; }
};

struct Out4 {
    int32_t x1 = kUntouched, y1 = kUntouched, x2 = kUntouched, y2 = kUntouched;
};

/* Distance from p to the line through m with direction d, in long double. */
long double lineDistance(long double px, long double py, long double mx, long double my,
                         long double dx, long double dy) {
    return std::fabs((px - mx) * dy - (py - my) * dx) / std::hypot(dx, dy);
}

/* Distance from p to the circle. */
long double circleDistance(long double px, long double py, long double cx, long double cy,
                           long double r) {
    return std::fabs(std::hypot(px - cx, py - cy) - r);
}

class VrGeom : public VrTest {};

/* ---- directions ---- */

TEST_F(VrGeom, UnitDirectionVectorExamples) {
    const struct {
        int32_t dx, dy;
        int16_t ux, uy;
    } cases[] = {
        {5, 5, 23169, 23169},
        {-3, 3, -23169, 23169},
        {0, 0, 0, 0},
        {10, 0, 32767, 0},
        {0, -7, 0, -32767},
        {-4, -4, -23169, -23169},
        {INT32_MIN, 0, -32767, 0},
        {INT32_MAX, INT32_MIN, 23169, -23169},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.dx << ", " << c.dy << ")");
        int16_t ux = 1, uy = 1;
        unit_direction_vector(c.dx, c.dy, &ux, &uy);
        EXPECT_EQ(ux, c.ux);
        EXPECT_EQ(uy, c.uy);
    }
}

TEST_F(VrGeom, UnitDirectionVectorHasLengthAndDirection) {
    std::mt19937 rng(37);
    for (int32_t range : {100, VR_EXT_MAX, INT32_MAX}) {
        std::uniform_int_distribution<int32_t> coord(-range, range);
        for (int i = 0; i < 5000; i++) {
            int32_t dx = coord(rng), dy = coord(rng);
            if (i % 7 == 0) dy = dx / 3; /* shallow slopes too */
            if (dx == 0 && dy == 0) continue;
            int16_t ux, uy;
            unit_direction_vector(dx, dy, &ux, &uy);
            long double length = std::hypot(static_cast<long double>(ux), uy);
            long double turn = std::atan2(static_cast<long double>(ux) * dy - uy * (long double)dx,
                                          static_cast<long double>(ux) * dx + uy * (long double)dy);
            ASSERT_NEAR(length, 32767, 2) << dx << ", " << dy;
            ASSERT_LT(std::fabs(turn), 1.0L / 16000) << dx << ", " << dy;
        }
    }
}

/* ---- angles ---- */

TEST_F(VrGeom, IntAngleExamples) {
    const struct {
        int32_t dx, dy, angle;
    } cases[] = {
        {0, 0, 536870926}, /* a zero vector takes the quarter turn downwards */
        {0, 1, 536870926}, /* the single-precision quarter turn, scaled */
        {0, -1, 1610612739}, {1, 0, 0},
        {7, 7, 268435463}, /* down and right on the screen: clockwise from the x axis */
        {1 << 25, -1, 0},  /* just below a full turn in float: wraps to 0, never beyond */
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.dx << ", " << c.dy << ")");
        EXPECT_EQ(int_angle(100, 200, 100 + c.dx, 200 + c.dy), c.angle);
    }
}

TEST_F(VrGeom, IntAngleFollowsTheReferenceAngle) {
    std::mt19937 rng(1041);
    std::uniform_int_distribution<int32_t> coord(0, VR_EXT_MAX);
    for (int i = 0; i < 5000; i++) {
        int32_t ax = coord(rng), ay = coord(rng), bx = coord(rng), by = coord(rng);
        int32_t angle = int_angle(ax, ay, bx, by);
        float radians = float_angle(ax, ay, bx, by);
        ASSERT_GE(angle, 0);
        ASSERT_LT(angle, VR_ANGLE_FULL);
        ASSERT_GE(radians, 0.0f);
        ASSERT_LT(radians, static_cast<float>(2 * std::numbers::pi));
        long double want =
            std::atan2(static_cast<long double>(by) - ay, static_cast<long double>(bx) - ax);
        if (want < 0) want += 2 * kPiLong;
        long double diff = std::fabs(want / (2 * kPiLong) * VR_ANGLE_FULL - angle);
        diff = std::min(diff, VR_ANGLE_FULL - diff);
        /* single precision: a few steps of a float near 2 pi, scaled */
        ASSERT_LT(diff, 400) << ax << ", " << ay << " -> " << bx << ", " << by;
    }
}

TEST_F(VrGeom, AngleBetweenRays) {
    const float pi = static_cast<float>(std::numbers::pi);
    const struct {
        int32_t bx, by, cx, cy;
        float turn;
    } cases[] = {
        {5, 0, 9, 0, 2 * pi},                      /* same direction: a full turn, not 0 */
        {0, 3, 4, 0, pi / 2},                      /* from +x to +y */
        {4, 0, 0, 3, 3 * pi / 2},                  /* the reverse */
        {-2, 0, 2, 0, pi},        {0, 0, 2, 0, 0}, /* a point at the apex */
        {2, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bx << "," << c.by << " " << c.cx << "," << c.cy);
        EXPECT_FLOAT_EQ(angle_between_rays(0, 0, c.bx, c.by, c.cx, c.cy), c.turn);
    }
}

/* ---- points and lines ---- */

TEST_F(VrGeom, PointTests) {
    EXPECT_EQ(point_on_positive_side(5, -1, 0, 0, 10, 0), 1); /* left of rightwards, on screen */
    EXPECT_EQ(point_on_positive_side(5, 1, 0, 0, 10, 0), 0);
    EXPECT_EQ(point_on_positive_side(5, 0, 0, 0, 10, 0), 0); /* on the line: not positive */
    /* extreme coordinates: the products are formed in doubles, not wrapped */
    EXPECT_EQ(point_on_positive_side(INT32_MIN, INT32_MIN, INT32_MAX, 0, INT32_MIN, 0), 0);
    EXPECT_EQ(point_on_positive_side(INT32_MIN, INT32_MAX, INT32_MAX, 0, INT32_MIN, 0), 1);

    EXPECT_EQ(is_farther_point(0, 0, 3, 4, 5, 0), 0); /* equally far is not farther */
    EXPECT_EQ(is_farther_point(0, 0, 3, 4, 5, 1), 1);
    EXPECT_EQ(dist2_points(INT32_MIN, 0, INT32_MAX, 0), 4294967295.0 * 4294967295.0);

    EXPECT_EQ(point_in_box(5, 5, 10, 10, 0, 0), 1);  /* reversed corners */
    EXPECT_EQ(point_in_box(10, 0, 0, 10, 10, 0), 1); /* bounds included */
    EXPECT_EQ(point_in_box(11, 5, 0, 0, 10, 10), 0);
}

TEST_F(VrGeom, FootOnLine) {
    Out2 f;
    EXPECT_EQ(foot_on_line(3, 7, 0, 0, 32767, 0, &f.x, &f.y), VR_GEOM_IN);
    EXPECT_EQ(f.x, 3);
    EXPECT_EQ(f.y, 0);
    /* truncated toward zero: the foot (-2.5, -2.5) of (0, -5) on the diagonal */
    EXPECT_EQ(foot_on_line(0, -5, 0, 0, 23169, 23169, &f.x, &f.y), VR_GEOM_OUT);
    EXPECT_EQ(f.x, -2);
    EXPECT_EQ(f.y, -2);
    /* a zero direction leaves the line its point */
    EXPECT_EQ(foot_on_line(50, 60, 10, 20, 0, 0, &f.x, &f.y), VR_GEOM_IN);
    EXPECT_EQ(f.x, 10);
    EXPECT_EQ(f.y, 20);
    EXPECT_EQ(dist2_point_line(50, 60, 10, 20, 0, 0), 40.0 * 40 + 40 * 40);
    /* a foot beyond 32 bits is held at the bound, out of range */
    EXPECT_EQ(foot_on_line(INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, 23169, -23169, &f.x, &f.y),
              VR_GEOM_OUT);
    EXPECT_EQ(f.x, INT32_MAX);
    EXPECT_EQ(dist2_point_line2p(5, 9, 0, 0, 10, 0), 81.0);
}

TEST_F(VrGeom, LineIntersections) {
    Out2 p;
    EXPECT_EQ(lines_intersection_2p(0, 0, 10, 0, 5, -1, 5, 1, &p.x, &p.y), VR_GEOM_IN);
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 0);
    Out2 none;
    EXPECT_EQ(lines_intersection_2p(0, 0, 10, 0, 0, 5, 10, 5, &none.x, &none.y), VR_GEOM_NONE);
    EXPECT_TRUE(none.untouched());
    EXPECT_EQ(lines_intersection_2p(0, 0, 10, 0, 0, 0, 0, 0, &none.x, &none.y), VR_GEOM_NONE);
    EXPECT_TRUE(none.untouched());
    /* out of range: stored and reported */
    EXPECT_EQ(lines_intersection_2p(0, 10, 10, 10, -5, 0, -5, 1, &p.x, &p.y), VR_GEOM_OUT);
    EXPECT_EQ(p.x, -5);
    EXPECT_EQ(p.y, 10);

    EXPECT_EQ(line_intersect_point_line(0, 0, 32767, 0, 7, 7, 0, 32767, &p.x, &p.y), VR_GEOM_IN);
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(line_intersect_point_line(0, 0, 32767, 0, 7, 7, -32767, 0, &none.x, &none.y),
              VR_GEOM_NONE);
    /* nearly parallel lines meeting beyond 32 bits: no point at all */
    EXPECT_EQ(line_intersect_point_line(0, 0, 32767, 0, 0, VR_EXT_MAX, 32767, -1, &none.x, &none.y),
              VR_GEOM_NONE);
    EXPECT_TRUE(none.untouched());
    /* rounded half away from zero: the lines meet at (-2.5, 2.5) */
    EXPECT_EQ(line_intersect_point_line(0, 0, 2, -2, -5, 0, 2, 2, &p.x, &p.y), VR_GEOM_OUT);
    EXPECT_EQ(p.x, -3);
    EXPECT_EQ(p.y, 3);

    EXPECT_EQ(line_intersect_line_2p(0, 0, 32767, 0, 5, -1, 5, 1, &p.x, &p.y), VR_GEOM_IN);
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(line_intersect_line_2p(0, 0, 32767, 0, -5, -1, -5, 1, &none.x, &none.y), VR_GEOM_OUT);
    EXPECT_TRUE(none.untouched()) << "an out-of-range point is not stored";
    EXPECT_EQ(line_intersect_line_2p(0, 0, 32767, 0, 0, 3, 9, 3, &none.x, &none.y), VR_GEOM_NONE);
}

/* The three line intersections agree with a long-double reference wherever they answer. */
TEST_F(VrGeom, LineIntersectionsLieOnBothLines) {
    std::mt19937 rng(4141);
    for (int32_t range : {65535, VR_EXT_MAX}) {
        std::uniform_int_distribution<int32_t> coord(0, range);
        int met = 0;
        for (int i = 0; i < 3000; i++) {
            int32_t ax = coord(rng), ay = coord(rng), bx = coord(rng), by = coord(rng);
            int32_t cx = coord(rng), cy = coord(rng), ex = coord(rng), ey = coord(rng);
            int16_t d1x, d1y, d2x, d2y;
            unit_direction_vector(ax - bx, ay - by, &d1x, &d1y);
            unit_direction_vector(cx - ex, cy - ey, &d2x, &d2y);
            long double sine =
                std::fabs((long double)d1x * d2y - (long double)d1y * d2x) / (32767.0L * 32767.0L);
            if (sine < 0.01L) continue; /* ill-conditioned: the point is anywhere */
            Out2 p, q, r;
            int32_t a = lines_intersection_2p(ax, ay, bx, by, cx, cy, ex, ey, &p.x, &p.y);
            int32_t b = line_intersect_point_line(ax, ay, d1x, d1y, cx, cy, d2x, d2y, &q.x, &q.y);
            int32_t c = line_intersect_line_2p(ax, ay, d1x, d1y, cx, cy, ex, ey, &r.x, &r.y);
            ASSERT_NE(a, VR_GEOM_NONE);
            ASSERT_EQ(a, vrInRange(p.x, p.y) ? VR_GEOM_IN : VR_GEOM_OUT);
            if (a == VR_GEOM_IN) {
                EXPECT_LE(lineDistance(p.x, p.y, ax, ay, bx - ax, by - ay), 0.75L);
                EXPECT_LE(lineDistance(p.x, p.y, cx, cy, ex - cx, ey - cy), 0.75L);
            }
            if (b != VR_GEOM_NONE) {
                EXPECT_LE(lineDistance(q.x, q.y, ax, ay, d1x, d1y), 0.75L);
                EXPECT_LE(lineDistance(q.x, q.y, cx, cy, d2x, d2y), 0.75L);
            }
            if (c == VR_GEOM_IN) {
                EXPECT_LE(lineDistance(r.x, r.y, ax, ay, d1x, d1y), 0.75L);
                EXPECT_LE(lineDistance(r.x, r.y, cx, cy, ex - cx, ey - cy), 0.75L);
            }
            met += a == VR_GEOM_IN;
        }
        EXPECT_GT(met, 300) << "too few random lines met in range";
    }
}

TEST_F(VrGeom, DistancesAgreeWithTheReference) {
    std::mt19937 rng(1142);
    for (int32_t range : {65535, VR_EXT_MAX}) {
        std::uniform_int_distribution<int32_t> coord(0, range);
        std::uniform_int_distribution<int32_t> radius(0, range / 2);
        for (int i = 0; i < 3000; i++) {
            int32_t px = coord(rng), py = coord(rng), ax = coord(rng), ay = coord(rng);
            int32_t bx = coord(rng), by = coord(rng), r = radius(rng);
            int16_t dx, dy;
            unit_direction_vector(bx - ax, by - ay, &dx, &dy);
            /* the truncated foot is within sqrt 2 of the exact one */
            long double want = lineDistance(px, py, ax, ay, dx, dy);
            ASSERT_NEAR(std::sqrt((long double)dist2_point_line(px, py, ax, ay, dx, dy)), want,
                        1.5L);
            want = lineDistance(px, py, (ax + (int64_t)bx) / 2, (ay + (int64_t)by) / 2, dx, dy);
            ASSERT_NEAR(std::sqrt((long double)dist2_point_line2p(px, py, ax, ay, bx, by)), want,
                        1.5L);
            /* the rounded nearest point is within half a diagonal of the exact one */
            ASSERT_NEAR(std::sqrt((long double)dist2_point_circle(px, py, ax, ay, r)),
                        circleDistance(px, py, ax, ay, r), 0.75L);
        }
    }
}

/* ---- circles ---- */

TEST_F(VrGeom, CircleThrough3Points) {
    const struct {
        int32_t ax, ay, bx, by, cx, cy;
        int32_t result, xc, yc, r;
    } cases[] = {
        {10, 0, 0, 10, -10, 0, 1, 0, 0, 10},
        {110, 100, 100, 110, 90, 100, 1, 100, 100, 10},
        /* far apart: a 32-bit product would wrap and put the centre anywhere */
        {0, 0, 60000, 0, 0, 60000, 1, 30000, 30000, 42426},
        {0, 0, 5, 5, 10, 10, 0, kUntouched, kUntouched, kUntouched}, /* collinear */
        {3, 4, 3, 4, 9, 9, 0, kUntouched, kUntouched, kUntouched},   /* two alike */
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ax << "," << c.ay << " " << c.bx << "," << c.by);
        int32_t xc = kUntouched, yc = kUntouched, r = kUntouched;
        EXPECT_EQ(circle_through_3_points(c.ax, c.ay, c.bx, c.by, c.cx, c.cy, &xc, &yc, &r),
                  c.result);
        EXPECT_EQ(xc, c.xc);
        EXPECT_EQ(yc, c.yc);
        EXPECT_EQ(r, c.r);
    }
}

TEST_F(VrGeom, NearestPointOnCircle) {
    Out2 p;
    EXPECT_EQ(nearest_point_on_circle(20, 0, 0, 0, 10, &p.x, &p.y), VR_GEOM_IN);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(nearest_point_on_circle(-20, 0, 0, 0, 10, &p.x, &p.y), VR_GEOM_OUT);
    EXPECT_EQ(p.x, -10);
    Out2 none;
    EXPECT_EQ(nearest_point_on_circle(4, 4, 4, 4, 10, &none.x, &none.y), VR_GEOM_NONE);
    EXPECT_TRUE(none.untouched());
    EXPECT_EQ(dist2_point_circle(4, 4, 4, 4, 10), 100.0); /* from the centre: r squared */
    EXPECT_EQ(dist2_point_circle(0, 0, 0, 0, 46341), 46341.0 * 46341.0);
}

TEST_F(VrGeom, CircleIntersectPointsCircle) {
    const struct {
        const char* name;
        int32_t tolerance;
        int32_t x1, y1, r1, x2, y2, r2;
        int32_t result;
        Out4 points;
    } cases[] = {
        {"touching at 20 apart", 1, 100, 100, 10, 120, 100, 10, 1, {110, 100, 110, 100}},
        {"touching inside", 1, 100, 100, 10, 105, 100, 5, 1, {110, 100, 110, 100}},
        {"touching, smaller first", 1, 105, 100, 5, 100, 100, 10, 1, {110, 100, 110, 100}},
        {"crossing", 1, 100, 100, 10, 110, 100, 10, 3, {105, 91, 105, 109}},
        {"crossing, one out", 1, 0, 5, 10, 10, 5, 10, 4, {5, -4, 5, 14}},
        {"nested", 1, 100, 100, 10, 102, 100, 3, 0, {}},
        {"apart", 1, 100, 100, 10, 130, 100, 10, 0, {}},
        {"concentric within the tolerance", 1, 100, 100, 10, 100, 100, 11, 0, {}},
        {"negative touching point", 1, -15, 50, 10, 5, 50, 10, 2, {-5, 50, -5, 50}},
        {"gap within a wide tolerance",
         1024,
         10240,
         0,
         5120,
         20992,
         0,
         5120,
         1,
         {15360, 0, 15360, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vr_set_tolerance(c.tolerance);
        Out4 p;
        EXPECT_EQ(circle_intersect_points_circle(c.x1, c.y1, c.r1, c.x2, c.y2, c.r2, &p.x1, &p.y1,
                                                 &p.x2, &p.y2),
                  c.result);
        const Out4& want = c.result ? c.points : Out4{};
        EXPECT_EQ(p.x1, want.x1);
        EXPECT_EQ(p.y1, want.y1);
        EXPECT_EQ(p.x2, want.x2);
        EXPECT_EQ(p.y2, want.y2);
    }
}

TEST_F(VrGeom, CircleIntersectPointsLine) {
    const struct {
        const char* name;
        int32_t xc, yc, ax, ay, bx, by;
        int32_t result;
        Out4 points;
    } cases[] = {
        {"crossing, in range first", 0, 0, -20, 0, 20, 0, 4, {10, 0, -10, 0}},
        {"crossing in range", 20, 10, 0, 10, 40, 10, 3, {10, 10, 30, 10}},
        {"crossing in range, reversed", 20, 10, 40, 10, 0, 10, 3, {30, 10, 10, 10}},
        {"touching", 20, 10, 0, 20, 7, 20, 1, {20, 20, kUntouched, kUntouched}},
        {"missing", 20, 10, 0, 21, 7, 21, 0, {}},
        {"no line", 20, 10, 5, 5, 5, 5, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Out4 p;
        EXPECT_EQ(circle_intersect_points_line(c.xc, c.yc, 10, c.ax, c.ay, c.bx, c.by, &p.x1, &p.y1,
                                               &p.x2, &p.y2),
                  c.result);
        const Out4& want = c.result ? c.points : Out4{};
        EXPECT_EQ(p.x1, want.x1);
        EXPECT_EQ(p.y1, want.y1);
        EXPECT_EQ(p.x2, want.x2);
        EXPECT_EQ(p.y2, want.y2);
    }
}

TEST_F(VrGeom, LineIntersectPointsCircle) {
    const struct {
        const char* name;
        int32_t tolerance;
        int32_t px, py;
        int16_t dx, dy;
        int32_t xc, yc;
        int32_t result;
        Out4 points;
    } cases[] = {
        {"crossing, along the direction", 1, 0, 100, 32767, 0, 100, 100, 3, {90, 100, 110, 100}},
        {"crossing, against it", 1, 0, 100, -32767, 0, 100, 100, 3, {110, 100, 90, 100}},
        {"crossing, first out: the order stays", 1, 0, 100, 0, 32767, 0, 5, 4, {0, -5, 0, 15}},
        {"touching", 1, 50, 110, 32767, 0, 100, 100, 1, {100, 110, kUntouched, kUntouched}},
        {"touching within the tolerance",
         1,
         50,
         111,
         32767,
         0,
         100,
         100,
         1,
         {100, 111, kUntouched, kUntouched}},
        {"missing", 1, 50, 112, 32767, 0, 100, 100, 0, {}},
        {"missing by less than a wide tolerance",
         1024,
         50,
         400,
         32767,
         0,
         100,
         100,
         1,
         {100, 400, kUntouched, kUntouched}},
        {"no direction", 1, 100, 100, 0, 0, 100, 100, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vr_set_tolerance(c.tolerance);
        Out4 p;
        EXPECT_EQ(line_intersect_points_circle(c.px, c.py, c.dx, c.dy, c.xc, c.yc, 10, &p.x1, &p.y1,
                                               &p.x2, &p.y2),
                  c.result);
        const Out4& want = c.result ? c.points : Out4{};
        EXPECT_EQ(p.x1, want.x1);
        EXPECT_EQ(p.y1, want.y1);
        EXPECT_EQ(p.x2, want.x2);
        EXPECT_EQ(p.y2, want.y2);
    }
}

TEST_F(VrGeom, ToleranceStartsAtOnePixel) {
    EXPECT_EQ(vrState.geom.vr_tolerance, 1);
    vr_set_tolerance(VR_TOLERANCE_EXTENDED);
    EXPECT_EQ(vrState.geom.vr_tolerance, 1024);
    vrResetState();
    EXPECT_EQ(vrState.geom.vr_tolerance, 1);
}

/* ---- junction points ---- */

TEST_F(VrGeom, LineLineJunctionPoint) {
    Out2 p;
    int16_t ux = 0, uy = 0;
    /* parallel: the midpoint of the two points, the first direction */
    EXPECT_EQ(line_line_junction_point(0, 0, 32767, 0, 11, 7, -32767, 0, &p.x, &p.y, &ux, &uy), 1);
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 3);
    EXPECT_EQ(ux, 32767);
    EXPECT_EQ(uy, 0);
    /* perpendicular: both feet fall on the crossing, which is then no junction direction */
    Out2 none;
    EXPECT_EQ(line_line_junction_point(0, 0, 32767, 0, 10, 5, 0, 32767, &none.x, &none.y, &ux, &uy),
              0);
    EXPECT_TRUE(none.untouched());
    /* a narrow vee: the crossing, with the direction from the mean of the feet toward it */
    EXPECT_EQ(line_line_junction_point(100, 10, 32767, 3276, 100, -10, 32767, -3276, &p.x, &p.y,
                                       &ux, &uy),
              1);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_LT(ux, -32000);
    EXPECT_EQ(uy, 0);
}

TEST_F(VrGeom, LineCircleJunctionPoint) {
    Out2 p;
    int16_t ux = 0, uy = 0;
    /* a line 4 beyond a circle of radius 10: midway between the circle and the line */
    EXPECT_EQ(line_circle_junction_point(0, 114, 32767, 0, 100, 100, 10, &p.x, &p.y, &ux, &uy), 1);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 112);
    EXPECT_EQ(ux, 32767);
    EXPECT_EQ(uy, 0);
    /* through the centre: its first point on the circle, behind the direction */
    EXPECT_EQ(line_circle_junction_point(0, 100, 32767, 0, 100, 100, 10, &p.x, &p.y, &ux, &uy), 1);
    EXPECT_EQ(p.x, 95);
    EXPECT_EQ(p.y, 100);
    /* a point left of the picture, (-11, 32), is moved along the line onto the border x = 0 */
    EXPECT_EQ(line_circle_junction_point(-40, 0, 1, 1, -20, 40, 10, &p.x, &p.y, &ux, &uy), 1);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 43);
    /* beyond the last column, on a line parallel to that border: left where it is */
    EXPECT_EQ(line_circle_junction_point(VR_EXT_MAX + 50, 0, 0, 32767, VR_EXT_MAX + 80, 500, 10,
                                         &p.x, &p.y, &ux, &uy),
              1);
    EXPECT_EQ(p.x, VR_EXT_MAX + 60);
    EXPECT_EQ(p.y, 500);
}

TEST_F(VrGeom, CircleCircleJunctionPoint) {
    Out2 p;
    int16_t ux = 0, uy = 0;
    /* apart: midway between the two nearest points; direction (y2 - y1, x2 - x1) */
    EXPECT_EQ(circle_circle_junction_point(0, 0, 10, 40, 0, 10, &p.x, &p.y, &ux, &uy), 1);
    EXPECT_EQ(p.x, 20);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(ux, 0);
    EXPECT_EQ(uy, 32767);
    /* touching */
    EXPECT_EQ(circle_circle_junction_point(0, 0, 10, 20, 0, 10, &p.x, &p.y, &ux, &uy), 1);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 0);
    /* crossing: the chord meets the line of centres */
    EXPECT_EQ(circle_circle_junction_point(100, 100, 10, 100, 110, 10, &p.x, &p.y, &ux, &uy), 1);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 105);
    EXPECT_EQ(ux, 32767);
    EXPECT_EQ(uy, 0);
    /* one inside the other */
    Out2 none;
    EXPECT_EQ(circle_circle_junction_point(0, 0, 50, 5, 0, 10, &none.x, &none.y, &ux, &uy), 0);
    EXPECT_TRUE(none.untouched());
}

/* Internally tangent circles that rounding makes cross (with no tolerance): both crossing
 * points are one point, the chord has no line, and that point is the junction. */
TEST_F(VrGeom, CircleCircleJunctionPointOnAChordOfOnePoint) {
    vr_set_tolerance(0);
    Out4 c;
    ASSERT_EQ(circle_intersect_points_circle(100, 100, 8, 103, 104, 3, &c.x1, &c.y1, &c.x2, &c.y2),
              VR_GEOM_BOTH_IN);
    ASSERT_EQ(c.x1, c.x2);
    ASSERT_EQ(c.y1, c.y2);
    Out2 p;
    int16_t ux, uy;
    EXPECT_EQ(circle_circle_junction_point(100, 100, 8, 103, 104, 3, &p.x, &p.y, &ux, &uy), 1);
    EXPECT_EQ(p.x, 105);
    EXPECT_EQ(p.y, 106);
}

} // namespace
