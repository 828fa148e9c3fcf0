/*
 * vrgeom.cpp - the vectoriser's plane geometry on values: points, lines, angles, circles and
 * junction points.
 *
 *   vr_set_tolerance, unit_direction_vector, dist2_points, is_farther_point,
 *   point_on_positive_side, foot_on_line, dist2_point_line, dist2_point_line2p,
 *   lines_intersection_2p, line_intersect_point_line, line_intersect_line_2p, point_in_box,
 *   int_angle, float_angle, angle_between_rays, circle_through_3_points,
 *   nearest_point_on_circle, dist2_point_circle, circle_intersect_points_circle,
 *   circle_intersect_points_line, line_intersect_points_circle, line_line_junction_point,
 *   line_circle_junction_point, circle_circle_junction_point.
 *
 * Every formula is evaluated in double on the 32-bit inputs, so no sum or product of
 * coordinates can overflow; sums of two coordinates that a helper forms itself (a point plus a
 * direction, a difference fed to unit_direction_vector) are taken in 64 bits.  Results are
 * brought back to 32 bits by one rounding and one truncation, both held at the 32-bit bounds:
 * the later stages compare and store them, and a wrapped value would land back in range.
 */
#include <cmath>
#include <numbers>
#include <utility>

#include "vrstate.h"

static constexpr double vrTwoPi = 2.0 * std::numbers::pi;

/* ---- conversions back to 32 bits ---- */

/* An integral double held at the 32-bit bounds; NaN, which no path should make, gives 0. */
static int32_t vrSaturate(double v) {
    if (v != v) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

static int32_t vrTruncate(double v) {
    return vrSaturate(std::trunc(v));
}

/* Halves away from zero: v - 0.5 or v + 0.5, then toward zero. */
static int32_t vrRound(double v) {
    return vrTruncate(v < 0 ? v - 0.5 : v + 0.5);
}

static int32_t vrStore(int32_t x, int32_t y, int32_t* ox, int32_t* oy) {
    *ox = x;
    *oy = y;
    return vrInRange(x, y) ? VR_GEOM_IN : VR_GEOM_OUT;
}

static int32_t vrStoreRounded(double x, double y, int32_t* ox, int32_t* oy) {
    return vrStore(vrRound(x), vrRound(y), ox, oy);
}

/* 3, 4 or 5 by how many of two points are in range. */
static int32_t vrPairResult(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    int32_t in = vrInRange(x1, y1) + vrInRange(x2, y2);
    return in == 2 ? VR_GEOM_BOTH_IN : in == 1 ? VR_GEOM_ONE_IN : VR_GEOM_NONE_IN;
}

/* ---- the tolerance ---- */

void vr_set_tolerance(int32_t tolerance) {
    vrState.geom.vr_tolerance = tolerance;
}

/* ---- points and lines ---- */

/* unit_direction_vector on differences that may exceed 32 bits. */
static void vrUnitDirection(int64_t dx, int64_t dy, int16_t* ux, int16_t* uy) {
    int64_t ax = dx < 0 ? -dx : dx;
    int64_t ay = dy < 0 ? -dy : dy;
    if (ax == ay) {
        /* 32767 / sqrt 2 truncated: the general rule would give 23170 here. */
        *ux = static_cast<int16_t>(ax == 0 ? 0 : dx < 0 ? -23169 : 23169);
        *uy = static_cast<int16_t>(ay == 0 ? 0 : dy < 0 ? -23169 : 23169);
        return;
    }
    double e, f;
    if (ax < ay) {
        e = static_cast<double>(dx) / static_cast<double>(ay);
        f = dy < 0 ? -1.0 : 1.0;
    } else {
        e = dx < 0 ? -1.0 : 1.0;
        f = static_cast<double>(dy) / static_cast<double>(ax);
    }
    double g = std::sqrt(e * e + f * f);
    auto scaled = static_cast<int16_t>(std::trunc(e * VR_DIRECTION_LENGTH));
    *ux = static_cast<int16_t>(std::trunc(scaled / g));
    scaled = static_cast<int16_t>(std::trunc(f * VR_DIRECTION_LENGTH));
    *uy = static_cast<int16_t>(std::trunc(scaled / g));
}

void unit_direction_vector(int32_t dx, int32_t dy, int16_t* ux, int16_t* uy) {
    vrUnitDirection(dx, dy, ux, uy);
}

static double vrDist2(double x1, double y1, double x2, double y2) {
    double dx = x2 - x1, dy = y2 - y1;
    return dx * dx + dy * dy;
}

double dist2_points(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return vrDist2(x1, y1, x2, y2);
}

int32_t is_farther_point(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t cx, int32_t cy) {
    return vrDist2(ax, ay, cx, cy) > vrDist2(ax, ay, bx, by);
}

int32_t point_on_positive_side(int32_t qx, int32_t qy, int32_t ax, int32_t ay, int32_t bx,
                               int32_t by) {
    double qa = static_cast<double>(qx) - ax, ra = static_cast<double>(qy) - ay;
    return qa * (static_cast<double>(by) - ay) - ra * (static_cast<double>(bx) - ax) > 0;
}

int32_t foot_on_line(int32_t px, int32_t py, int32_t xr, int32_t yr, int16_t dx, int16_t dy,
                     int32_t* x, int32_t* y) {
    double n = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
    double t = 0; /* a zero direction: the line is its point */
    if (n != 0) t = ((static_cast<double>(px) - xr) * dx + (static_cast<double>(py) - yr) * dy) / n;
    return vrStore(vrTruncate(xr + t * dx), vrTruncate(yr + t * dy), x, y);
}

double dist2_point_line(int32_t px, int32_t py, int32_t xr, int32_t yr, int16_t dx, int16_t dy) {
    int32_t fx, fy;
    foot_on_line(px, py, xr, yr, dx, dy, &fx, &fy);
    return vrDist2(px, py, fx, fy);
}

double dist2_point_line2p(int32_t px, int32_t py, int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    auto mx = static_cast<int32_t>((static_cast<int64_t>(ax) + bx) / 2);
    auto my = static_cast<int32_t>((static_cast<int64_t>(ay) + by) / 2);
    int16_t dx, dy;
    vrUnitDirection(static_cast<int64_t>(ax) - bx, static_cast<int64_t>(ay) - by, &dx, &dy);
    return dist2_point_line(px, py, mx, my, dx, dy);
}

/* lines_intersection_2p on points that may lie beyond 32 bits (a point plus a direction). */
static int32_t vrLinesIntersection(double ax, double ay, double bx, double by, double cx, double cy,
                                   double dx, double dy, int32_t* x, int32_t* y) {
    double l = (cx - dx) * (by - ay) - (dy - cy) * (ax - bx);
    if (l == 0) return VR_GEOM_NONE;
    double m = cy * dx - cx * dy, o = ay * bx - ax * by;
    return vrStoreRounded((m * (ax - bx) - (cx - dx) * o) / l, ((dy - cy) * o - m * (by - ay)) / l,
                          x, y);
}

int32_t lines_intersection_2p(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t cx,
                              int32_t cy, int32_t dx, int32_t dy, int32_t* x, int32_t* y) {
    return vrLinesIntersection(ax, ay, bx, by, cx, cy, dx, dy, x, y);
}

int32_t line_intersect_point_line(int32_t x1, int32_t y1, int16_t dx1, int16_t dy1, int32_t x2,
                                  int32_t y2, int16_t dx2, int16_t dy2, int32_t* x, int32_t* y) {
    double det = static_cast<double>(dx2) * dy1 - static_cast<double>(dy2) * dx1;
    if (det == 0) return VR_GEOM_NONE;
    double t = ((static_cast<double>(y2) - y1) * dx2 - (static_cast<double>(x2) - x1) * dy2) / det;
    double ix = x1 + dx1 * t, iy = y1 + dy1 * t;
    if (std::fabs(ix) > 2147483647.0 || std::fabs(iy) > 2147483647.0) return VR_GEOM_NONE;
    return vrStoreRounded(ix, iy, x, y);
}

int32_t line_intersect_line_2p(int32_t px, int32_t py, int16_t dx, int16_t dy, int32_t ax,
                               int32_t ay, int32_t bx, int32_t by, int32_t* x, int32_t* y) {
    double o = dx * (static_cast<double>(by) - ay) + dy * (static_cast<double>(ax) - bx);
    if (o == 0) return VR_GEOM_NONE;
    double r = static_cast<double>(ay) * bx - static_cast<double>(ax) * by;
    double t = static_cast<double>(px) * dy - static_cast<double>(py) * dx;
    int32_t ix = vrRound((t * (static_cast<double>(ax) - bx) - dx * r) / o);
    int32_t iy = vrRound(-(dy * r + t * (static_cast<double>(by) - ay)) / o);
    if (!vrInRange(ix, iy)) return VR_GEOM_OUT;
    return vrStore(ix, iy, x, y);
}

static bool vrBetween(int32_t v, int32_t a, int32_t b) {
    return a <= b ? a <= v && v <= b : b <= v && v <= a;
}

int32_t point_in_box(int32_t px, int32_t py, int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    return vrBetween(px, ax, bx) && vrBetween(py, ay, by);
}

/* ---- angles ---- */

/* The single-precision angle of (dx, dy) in [0, 2 pi).  The quarter turns are the float
 * constants themselves; atan2 runs on the float values of the differences and is rounded to
 * float, as later stages compare these angles bit for bit. */
static float vrAngle(int64_t dx, int64_t dy) {
    if (dx == 0) return dy < 0 ? 4.712389f : 1.5707964f;
    auto a = static_cast<float>(std::atan2(static_cast<double>(static_cast<float>(dy)),
                                           static_cast<double>(static_cast<float>(dx))));
    if (a < 0) {
        a = static_cast<float>(a + vrTwoPi);
        /* A tiny negative angle rounds up to the float above 2 pi, which would scale beyond the
         * full turn: the direction is 0 to within the float's step. */
        if (a >= vrTwoPi) a = 0;
    }
    return a;
}

static float vrAngleOf(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    return vrAngle(static_cast<int64_t>(bx) - ax, static_cast<int64_t>(by) - ay);
}

int32_t int_angle(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    return static_cast<int32_t>(vrAngleOf(ax, ay, bx, by) / vrTwoPi * VR_ANGLE_FULL);
}

float float_angle(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    return vrAngleOf(ax, ay, bx, by);
}

float angle_between_rays(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t cx, int32_t cy) {
    if ((bx == ax && by == ay) || (cx == ax && cy == ay)) return 0.0f;
    double a1 = std::atan2(static_cast<double>(by) - ay, static_cast<double>(bx) - ax);
    double a2 = std::atan2(static_cast<double>(cy) - ay, static_cast<double>(cx) - ax);
    double turn = a2 < a1 ? a1 - a2 : vrTwoPi - (a2 - a1);
    return static_cast<float>(turn);
}

typedef __int128 vrI128;

/* The rounded square root of a sum of squares: vrIsqrt where it fits its 32 bits. */
static int32_t vrRootRounded(vrI128 a) {
    if (a <= UINT32_MAX) return static_cast<int32_t>(vrIsqrt(static_cast<uint32_t>(a)));
    return vrRound(std::sqrt(static_cast<double>(a)));
}

/* The differences and their squares are formed exactly in 64 and 128 bits: a 32-bit product
 * would wrap for points some 46000 pixels apart and give a centre anywhere. */
int32_t circle_through_3_points(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t cx,
                                int32_t cy, int32_t* xc, int32_t* yc, int32_t* r) {
    typedef vrI128 i128;
    int64_t a = static_cast<int64_t>(ax) - cx, b = static_cast<int64_t>(ay) - cy;
    int64_t c = static_cast<int64_t>(bx) - cx, d = static_cast<int64_t>(by) - cy;
    i128 g = 2 * (static_cast<i128>(b) * c - static_cast<i128>(d) * a);
    if (g == 0) return 0;
    i128 h = static_cast<i128>(c) * c + static_cast<i128>(d) * d;
    i128 l = static_cast<i128>(a) * a + static_cast<i128>(b) * b;
    /* Each centre coordinate passes through a float before it is stored. */
    int32_t x = vrTruncate(static_cast<float>(cx + static_cast<double>((h * b - l * d) / g)));
    int32_t y = vrTruncate(static_cast<float>(cy + static_cast<double>((l * c - h * a) / g)));
    i128 ex = static_cast<int64_t>(cx) - x, ey = static_cast<int64_t>(cy) - y;
    *xc = x;
    *yc = y;
    *r = vrRootRounded(ex * ex + ey * ey);
    return 1;
}

/* ---- circles ---- */

int32_t nearest_point_on_circle(int32_t px, int32_t py, int32_t xc, int32_t yc, int32_t r,
                                int32_t* x, int32_t* y) {
    double vx = static_cast<double>(px) - xc, vy = static_cast<double>(py) - yc;
    double d = std::sqrt(vx * vx + vy * vy);
    if (d == 0) return VR_GEOM_NONE;
    double s = r / d;
    int32_t nx = vrRound(xc + s * vx), ny = vrRound(yc + s * vy);
    int32_t fx = vrRound(xc - s * vx), fy = vrRound(yc - s * vy);
    /* The candidate through p unless the opposite one is as near (ties to the opposite). */
    if (vrDist2(px, py, fx, fy) > vrDist2(px, py, nx, ny)) return vrStore(nx, ny, x, y);
    return vrStore(fx, fy, x, y);
}

double dist2_point_circle(int32_t px, int32_t py, int32_t xc, int32_t yc, int32_t r) {
    int32_t x, y;
    if (!nearest_point_on_circle(px, py, xc, yc, r, &x, &y)) return static_cast<double>(r) * r;
    return vrDist2(px, py, x, y);
}

/* Both crossing points of two circles that cross. */
static int32_t vrCrossingCircles(double x1, double y1, double r1, double x2, double y2, double r2,
                                 int32_t* px1, int32_t* py1, int32_t* px2, int32_t* py2) {
    double dx = x1 - x2, dy = y1 - y2;
    double v = dx * dx + dy * dy;
    if (v == 0) return VR_GEOM_NONE;
    double w = r1 * r1 - r2 * r2, k = 0.5 / v;
    double a = std::sqrt(std::fabs((2 * (r1 * r1 + r2 * r2) - v) * v - w * w));
    double bx = x2 + dx * (0.5 - k * w), by = y2 + dy * (0.5 - k * w);
    *px1 = vrRound(bx - dy * a * k);
    *py1 = vrRound(by + dx * a * k);
    *px2 = vrRound(bx + dy * a * k);
    *py2 = vrRound(by - dx * a * k);
    return vrPairResult(*px1, *py1, *px2, *py2);
}

int32_t circle_intersect_points_circle(int32_t x1, int32_t y1, int32_t r1, int32_t x2, int32_t y2,
                                       int32_t r2, int32_t* px1, int32_t* py1, int32_t* px2,
                                       int32_t* py2) {
    double t = vrState.geom.vr_tolerance;
    double d1 = std::sqrt(dist2_point_circle(x1, y1, x2, y2, r2)) - r1;
    double d2 = std::sqrt(dist2_point_circle(x2, y2, x1, y1, r1)) - r2;
    if (d1 < -t && d2 < -t) return vrCrossingCircles(x1, y1, r1, x2, y2, r2, px1, py1, px2, py2);
    if (d1 > t || d2 > t) return VR_GEOM_NONE;
    int32_t x, y, result;
    if (r1 >= r2)
        result = nearest_point_on_circle(x2, y2, x1, y1, r1, &x, &y);
    else
        result = nearest_point_on_circle(x1, y1, x2, y2, r2, &x, &y);
    if (result == VR_GEOM_NONE) return VR_GEOM_NONE; /* concentric: no single touching point */
    vrStore(x, y, px2, py2);
    return vrStore(x, y, px1, py1);
}

int32_t circle_intersect_points_line(int32_t xc, int32_t yc, int32_t r, int32_t ax, int32_t ay,
                                     int32_t bx, int32_t by, int32_t* px1, int32_t* py1,
                                     int32_t* px2, int32_t* py2) {
    int16_t ux, uy;
    vrUnitDirection(static_cast<int64_t>(bx) - ax, static_cast<int64_t>(by) - ay, &ux, &uy);
    double m = static_cast<double>(ux) * ux + static_cast<double>(uy) * uy;
    if (m == 0) return VR_GEOM_NONE; /* a = b: no line */
    double ex = static_cast<double>(xc) - ax, ey = static_cast<double>(yc) - ay;
    double c = ey * ux - ex * uy;
    double o = static_cast<double>(r) * r * m - c * c;
    double u = ey * uy + ex * ux;
    if (o < -1) return VR_GEOM_NONE;
    if (o < 1) return vrStoreRounded(ax + ux * (u / m), ay + uy * (u / m), px1, py1);
    double root = std::sqrt(o), t1 = (u - root) / m, t2 = (u + root) / m;
    int32_t x1 = vrRound(ax + ux * t1), y1 = vrRound(ay + uy * t1);
    int32_t x2 = vrRound(ax + ux * t2), y2 = vrRound(ay + uy * t2);
    if (!vrInRange(x1, y1)) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    vrStore(x1, y1, px1, py1);
    vrStore(x2, y2, px2, py2);
    return vrPairResult(x1, y1, x2, y2);
}

int32_t line_intersect_points_circle(int32_t px, int32_t py, int16_t dx, int16_t dy, int32_t xc,
                                     int32_t yc, int32_t r, int32_t* px1, int32_t* py1,
                                     int32_t* px2, int32_t* py2) {
    double t = vrState.geom.vr_tolerance;
    double ex = static_cast<double>(xc) - px, ey = static_cast<double>(yc) - py;
    double m = dx * ex + dy * ey, o = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
    if (o == 0) return VR_GEOM_NONE; /* no direction: no line */
    int32_t fx = vrTruncate(px + dx * m / o), fy = vrTruncate(py + dy * m / o);
    double w = std::sqrt(vrDist2(fx, fy, xc, yc));
    if (w < r - t) {
        double c = ey * dx - dy * ex;
        double root = std::sqrt(std::fabs(static_cast<double>(r) * r * o - c * c));
        double t1 = (m - root) / o, t2 = (m + root) / o;
        *px1 = vrRound(px + dx * t1);
        *py1 = vrRound(py + dy * t1);
        *px2 = vrRound(px + dx * t2);
        *py2 = vrRound(py + dy * t2);
        return vrPairResult(*px1, *py1, *px2, *py2);
    }
    if (w - r <= t) return vrStore(fx, fy, px1, py1);
    return VR_GEOM_NONE;
}

/* ---- junction points ---- */

/* (a + b + 1) / 2 truncating toward zero, without overflow. */
static int32_t vrMean(int32_t a, int32_t b) {
    return static_cast<int32_t>((static_cast<int64_t>(a) + b + 1) / 2);
}

int32_t line_line_junction_point(int32_t x1, int32_t y1, int16_t dx1, int16_t dy1, int32_t x2,
                                 int32_t y2, int16_t dx2, int16_t dy2, int32_t* x, int32_t* y,
                                 int16_t* ux, int16_t* uy) {
    int32_t ix, iy;
    if (!line_intersect_point_line(x1, y1, dx1, dy1, x2, y2, dx2, dy2, &ix, &iy)) {
        *ux = dx1;
        *uy = dy1;
        *x = static_cast<int32_t>((static_cast<int64_t>(x1) + x2) / 2);
        *y = static_cast<int32_t>((static_cast<int64_t>(y1) + y2) / 2);
        return 1;
    }
    int32_t f1x, f1y, f2x, f2y;
    foot_on_line(x1, y1, x2, y2, dx2, dy2, &f1x, &f1y);
    foot_on_line(x2, y2, x1, y1, dx1, dy1, &f2x, &f2y);
    int32_t mx = vrMean(f1x, f2x), my = vrMean(f1y, f2y);
    if (ix == mx && iy == my) return 0;
    vrUnitDirection(static_cast<int64_t>(ix) - mx, static_cast<int64_t>(iy) - my, ux, uy);
    *x = ix;
    *y = iy;
    return 1;
}

/* Moves the point along the direction onto the border it lies beyond, border by border; a
 * border parallel to the line leaves it. */
static void vrKeepInRange(int32_t* x, int32_t* y, int16_t dx, int16_t dy) {
    constexpr double e = VR_EXT_MAX;
    struct Border {
        bool xSide;
        double at;
    };
    static constexpr Border borders[] = {{true, 0}, {true, e}, {false, 0}, {false, e}};
    for (const Border& b : borders) {
        int32_t v = b.xSide ? *x : *y;
        if (b.at == 0 ? v >= 0 : v <= e) continue;
        double px = *x, py = *y;
        int32_t nx, ny;
        int32_t met =
            b.xSide ? vrLinesIntersection(px, py, px + dx, py + dy, b.at, 0, b.at, e, &nx, &ny)
                    : vrLinesIntersection(px, py, px + dx, py + dy, 0, b.at, e, b.at, &nx, &ny);
        if (met == VR_GEOM_NONE) continue;
        *x = nx;
        *y = ny;
    }
}

int32_t line_circle_junction_point(int32_t px, int32_t py, int16_t dx, int16_t dy, int32_t xc,
                                   int32_t yc, int32_t r, int32_t* x, int32_t* y, int16_t* ux,
                                   int16_t* uy) {
    *ux = dx;
    *uy = dy;
    int32_t fx, fy, nx, ny;
    foot_on_line(xc, yc, px, py, dx, dy, &fx, &fy);
    if (!nearest_point_on_circle(fx, fy, xc, yc, r, &nx, &ny)) {
        /* The line runs through the centre: its first point on the circle, behind the
         * direction (none for a line without direction, which keeps the foot). */
        double n = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
        nx = n == 0 ? fx : vrRound(xc - r * dx / n);
        ny = n == 0 ? fy : vrRound(yc - r * dy / n);
    }
    int32_t jx = vrMean(nx, fx), jy = vrMean(ny, fy);
    vrKeepInRange(&jx, &jy, dx, dy);
    *x = jx;
    *y = jy;
    return 1;
}

int32_t circle_circle_junction_point(int32_t x1, int32_t y1, int32_t r1, int32_t x2, int32_t y2,
                                     int32_t r2, int32_t* x, int32_t* y, int16_t* ux, int16_t* uy) {
    int32_t ax, ay, bx, by;
    int32_t met = circle_intersect_points_circle(x1, y1, r1, x2, y2, r2, &ax, &ay, &bx, &by);
    vrUnitDirection(static_cast<int64_t>(y2) - y1, static_cast<int64_t>(x2) - x1, ux, uy);
    if (met == VR_GEOM_NONE) {
        double reach = static_cast<double>(r1) + r2;
        if (vrDist2(x1, y1, x2, y2) <= reach * reach) return 0; /* one inside the other */
        nearest_point_on_circle(x1, y1, x2, y2, r2, &ax, &ay);
        nearest_point_on_circle(x2, y2, x1, y1, r1, &bx, &by);
        *x = vrMean(ax, bx);
        *y = vrMean(ay, by);
        return 1;
    }
    if (met == VR_GEOM_IN || met == VR_GEOM_OUT) {
        *x = ax;
        *y = ay;
        return 1;
    }
    /* A chord that rounding made a point has no line: the crossing point stands for it. */
    if (!lines_intersection_2p(ax, ay, bx, by, x1, y1, x2, y2, x, y)) {
        *x = ax;
        *y = ay;
    }
    return 1;
}
