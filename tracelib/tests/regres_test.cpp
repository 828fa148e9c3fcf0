/*
 * regres_test.cpp - moment sums against exact sums of the points, the fit cases worked out by
 * hand, the limits of the sum widths, vrIsqrt, and both fits against centred least-squares
 * references in long double on seeded noisy points.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "regres.h"

namespace {

typedef unsigned __int128 u128;

struct Pt {
    uint16_t x, y;
    uint32_t w = 1;
};

regres sumsOf(const std::vector<Pt>& points) {
    regres acc;
    vrRegresClear(&acc);
    for (const Pt& p : points) {
        regres one, total;
        vrRegresSetPoint(p.x, p.y, p.w, &one);
        vrRegresAdd(&acc, &one, &total);
        acc = total;
    }
    return acc;
}

u128 get80(const VrSum80& s) {
    return (static_cast<u128>(s.hi) << 64) | s.lo;
}

/* Each sum of the record next to the exact sum of the points, cut to the sum's width. */
void expectExactSums(const regres& acc, const std::vector<Pt>& points) {
    u128 e[13] = {};
    for (const Pt& p : points) {
        u128 x = p.x, y = p.y, w = p.w;
        u128 m[13] = {
            1,         x,         y,         x * x,         y * y,         x * y,        x * x * x,
            y * y * y, x * x * y, x * y * y, x * x * x * x, y * y * y * y, x * x * y * y};
        for (int i = 0; i < 13; i++)
            e[i] += m[i] * w;
    }
    const int widths[13] = {32, 32, 32, 48, 48, 48, 64, 64, 64, 64, 80, 80, 80};
    for (int i = 0; i < 13; i++)
        e[i] &= (static_cast<u128>(1) << widths[i]) - 1;
    const u128 got[13] = {
        acc.n,    acc.sx,   acc.sy,   acc.sxx,          acc.syy,          acc.sxy,         acc.sxxx,
        acc.syyy, acc.sxxy, acc.sxyy, get80(acc.sxxxx), get80(acc.syyyy), get80(acc.sxxyy)};
    for (int i = 0; i < 13; i++)
        EXPECT_TRUE(got[i] == e[i]) << "sum " << i;
}

bool sameSums(const regres& a, const regres& b) {
    return a.n == b.n && a.sx == b.sx && a.sy == b.sy && a.sxx == b.sxx && a.syy == b.syy &&
           a.sxy == b.sxy && a.sxxx == b.sxxx && a.syyy == b.syyy && a.sxxy == b.sxxy &&
           a.sxyy == b.sxyy && get80(a.sxxxx) == get80(b.sxxxx) &&
           get80(a.syyyy) == get80(b.syyyy) && get80(a.sxxyy) == get80(b.sxxyy);
}

TEST(Regres, AddPointSetPointAddAndSubtractAgreeWithExactSums) {
    std::mt19937 rng(34);
    std::uniform_int_distribution<int> big(60000, 65535), any(0, 65535), weight(1, 9000);
    for (int round = 0; round < 20; round++) {
        std::vector<Pt> a, b;
        for (int i = 0; i < 300; i++) /* large coordinates: every word carries */
            a.push_back({static_cast<uint16_t>(big(rng)), static_cast<uint16_t>(any(rng))});
        for (int i = 0; i < 5; i++)
            b.push_back({static_cast<uint16_t>(any(rng)), static_cast<uint16_t>(big(rng)),
                         static_cast<uint32_t>(weight(rng))});
        regres sa;
        vrRegresClear(&sa);
        for (const Pt& p : a)
            vrRegresAddPoint(&sa, p.x, p.y);
        expectExactSums(sa, a);
        regres sb = sumsOf(b);
        expectExactSums(sb, b);

        regres sum, back;
        vrRegresAdd(&sa, &sb, &sum);
        std::vector<Pt> both = a;
        both.insert(both.end(), b.begin(), b.end());
        expectExactSums(sum, both);
        vrRegresSubtract(&sum, &sb, &back);
        EXPECT_TRUE(sameSums(back, sa));

        /* Below zero and back: borrows through every word of every sum. */
        regres zero, negative, restored;
        vrRegresClear(&zero);
        vrRegresSubtract(&zero, &sb, &negative);
        vrRegresAdd(&negative, &sb, &restored);
        EXPECT_TRUE(sameSums(restored, zero));

        /* Points added one by one onto wrapped sums carry out of each width as Add does. */
        regres byPoint = negative, byAdd;
        for (const Pt& p : a)
            vrRegresAddPoint(&byPoint, p.x, p.y);
        vrRegresAdd(&negative, &sa, &byAdd);
        EXPECT_TRUE(sameSums(byPoint, byAdd));

        vrRegresAdd(&sa, &sb, &sa); /* out may alias an input */
        EXPECT_TRUE(sameSums(sa, sum));
    }
}

/* A leg added whole holds what its points added one by one hold: every direction, counts from
 * none to a whole 16-bit span, coordinates at both ends of the range, on top of earlier sums
 * large enough that every word carries. */
TEST(Regres, LineAddsWhatItsPointsAdd) {
    struct Leg {
        uint16_t x, y;
        int32_t dx, dy;
        uint32_t count;
    };
    const Leg legs[] = {
        {5, 7, 1, 0, 0},          {5, 7, 1, 1, 1},          {5, 7, -1, 1, 3},
        {100, 200, 0, -1, 101},   {65535, 0, -1, 1, 65536}, {0, 65535, 1, -1, 65536},
        {65535, 65535, 0, 0, 70}, {0, 0, 1, 0, 65536},      {40000, 65535, -1, -1, 40001},
        {65535, 1234, 0, 1, 1},   {3, 65535, 1, 0, 65533},  {20000, 20000, -1, 0, 20001},
    };
    for (const Leg& leg : legs) {
        regres base;
        vrRegresClear(&base);
        for (int i = 0; i < 4000; i++)
            vrRegresAddPoint(&base, 65535, static_cast<uint16_t>(65535 - i));
        regres whole = base, pointwise = base;
        vrRegresAddLine(&whole, leg.x, leg.y, leg.dx, leg.dy, leg.count);
        for (uint32_t i = 0; i < leg.count; i++)
            vrRegresAddPoint(&pointwise, static_cast<uint16_t>(leg.x + leg.dx * int32_t(i)),
                             static_cast<uint16_t>(leg.y + leg.dy * int32_t(i)));
        EXPECT_TRUE(sameSums(whole, pointwise))
            << leg.x << "," << leg.y << " step " << leg.dx << "," << leg.dy << " x" << leg.count;
    }
}

TEST(Regres, WidthsHold65535PointsAtTheLargestCoordinate) {
    regres acc;
    vrRegresClear(&acc);
    for (int i = 0; i < 65535; i++)
        vrRegresAddPoint(&acc, 65535, 65535);
    expectExactSums(acc, {{65535, 65535, 65535}});
    regres set;
    vrRegresSetPoint(65535, 65535, 65535, &set);
    EXPECT_TRUE(sameSums(acc, set));
    EXPECT_EQ(acc.sx, 4294836225u); /* nothing wrapped: 65535^k for every width */
    EXPECT_EQ(acc.sxx, 281462092005375ull);
    EXPECT_EQ(acc.sxxx, 18445618199572250625ull);

    VrLineFit line = {1, 2, 3, 4};
    VrCircleFit circle = {5, 6, 7};
    EXPECT_EQ(vrRegresFitLine(&acc, VR_FIT_ERROR, &line), VR_FIT_FAILED); /* coincident */
    EXPECT_EQ(line.x, 0);
    vrRegresAddPoint(&acc, 65535, 65535);
    line = {1, 2, 3, 4};
    EXPECT_EQ(vrRegresFitLine(&acc, VR_FIT_ERROR, &line), VR_FIT_FAILED);
    EXPECT_EQ(vrRegresFitCircle(&acc, VR_FIT_ERROR, &circle), VR_FIT_FAILED);
    EXPECT_EQ(line.x, 1); /* too many points: out untouched */
    EXPECT_EQ(circle.r, 7);

    /* The widest spread 65535 points can have still fits exactly. */
    regres spread = sumsOf({{65535, 0, 32768}, {0, 65535, 32767}});
    EXPECT_EQ(vrRegresFitLine(&spread, VR_FIT_ERROR, &line), 0);
    EXPECT_EQ(line.x, 32768);
    EXPECT_EQ(line.y, 32767);
    EXPECT_EQ(line.dx, 23170);
    EXPECT_EQ(line.dy, -23170);
}

TEST(Regres, LineFitCases) {
    struct Case {
        const char* name;
        std::vector<Pt> points;
        int32_t flags;
        int16_t error;
        VrLineFit fit;
    } cases[] = {
        {"two points", {{0, 0}, {10, 0}}, VR_FIT_ERROR, 0, {5, 0, 32767, 0}},
        {"horizontal", {{0, 5}, {3, 5}, {9, 5}, {20, 5}}, VR_FIT_ERROR, 0, {8, 5, 32767, 0}},
        {"vertical", {{4, 1}, {4, 30}}, VR_FIT_ERROR, 0, {4, 16, 0, 32767}},
        {"rising diagonal", {{0, 0}, {10, 10}}, VR_FIT_ERROR, 0, {5, 5, 23170, 23170}},
        {"falling diagonal", {{0, 10}, {10, 0}}, VR_FIT_ERROR, 0, {5, 5, 23170, -23170}},
        /* mean of 0 and 10 is 5 px, 5120 in 1/1024 px: no half-pixel offset */
        {"extended", {{0, 0}, {10, 0}}, VR_FIT_EXTENDED, 0, {5120, 0, 32767, 0}},
        {"extended thirds", {{1, 2}, {2, 2}, {2, 2}}, VR_FIT_EXTENDED, 0, {1706, 2048, 32767, 0}},
        /* one pixel off a line in a pair of points: RMS 0.5 px = 128 */
        {"off by one", {{0, 0}, {0, 1}, {10, 0}, {10, 1}}, VR_FIT_ERROR, 128, {5, 1, 32767, 0}},
        {"error not asked", {{0, 0}, {0, 1}, {10, 0}, {10, 1}}, 0, 0, {5, 1, 32767, 0}},
        /* 128 px or more: the negative of whole pixels */
        {"wide",
         {{0, 0}, {0, 400}, {1000, 0}, {1000, 400}},
         VR_FIT_ERROR,
         -200,
         {500, 200, 32767, 0}},
        /* a real deviation this large is not the failure value */
        {"floor",
         {{0, 0, 8193}, {65535, 0, 8192}, {0, 65535, 8192}, {65535, 65535, 8193}},
         VR_FIT_ERROR,
         VR_FIT_ERROR_FLOOR,
         {32768, 32768, 23170, 23170}},
        {"single point", {{7, 7}}, VR_FIT_ERROR, VR_FIT_FAILED, {0, 0, 0, 0}},
        {"coincident", {{3, 4, 5}}, 0, VR_FIT_FAILED, {0, 0, 0, 0}},
        {"empty", {}, VR_FIT_ERROR, VR_FIT_FAILED, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        regres acc = sumsOf(c.points);
        VrLineFit fit = {99, 99, 99, 99};
        EXPECT_EQ(vrRegresFitLine(&acc, c.flags, &fit), c.error);
        EXPECT_EQ(fit.x, c.fit.x);
        EXPECT_EQ(fit.y, c.fit.y);
        EXPECT_EQ(fit.dx, c.fit.dx);
        EXPECT_EQ(fit.dy, c.fit.dy);
    }
}

TEST(Regres, CircleFitCases) {
    const VrCircleFit untouched = {99, 99, 99};
    struct Case {
        const char* name;
        std::vector<Pt> points;
        int32_t flags;
        int16_t error;
        VrCircleFit fit;
    } cases[] = {
        {"four points",
         {{50, 100}, {150, 100}, {100, 50}, {100, 150}},
         VR_FIT_ERROR,
         0,
         {100, 100, 50}},
        {"extended",
         {{50, 100}, {150, 100}, {100, 50}, {100, 150}},
         VR_FIT_EXTENDED,
         0,
         {102400, 102400, 51200}},
        {"collinear", {{1, 1}, {5, 5}, {9, 9}}, VR_FIT_ERROR, VR_FIT_FAILED, {0, 0, 0}},
        {"coincident", {{4, 4, 20}}, VR_FIT_ERROR, VR_FIT_FAILED, {0, 0, 0}},
        /* three points on a radius of 2501: too few for the angle they span ... */
        {"short arc",
         {{1000, 1000}, {1100, 1002}, {1200, 1000}},
         VR_FIT_ERROR,
         VR_FIT_FAILED,
         untouched},
        /* ... but the rule counts points, so weight makes the same arc acceptable */
        {"weighted arc",
         {{1000, 1000, 1000}, {1100, 1002, 1000}, {1200, 1000, 1000}},
         0,
         0,
         {1100, -1499, 2501}},
        {"radius above 32767",
         {{40000, 0, 1000}, {0, 40000, 1000}, {28284, 28284, 1000}},
         VR_FIT_ERROR,
         VR_FIT_FAILED,
         {0, 0, 0}},
        {"too many points",
         {{10, 0, 40000}, {0, 10, 40000}},
         VR_FIT_ERROR,
         VR_FIT_FAILED,
         untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        regres acc = sumsOf(c.points);
        VrCircleFit fit = untouched;
        EXPECT_EQ(vrRegresFitCircle(&acc, c.flags, &fit), c.error);
        EXPECT_EQ(fit.x, c.fit.x);
        EXPECT_EQ(fit.y, c.fit.y);
        EXPECT_EQ(fit.r, c.fit.r);
    }
}

/* The integer root against an exact floor root and its rounding, on a table and a sweep. */
TEST(Regres, IsqrtRoundsToNearest) {
    const uint32_t table[][2] = {{0, 0},
                                 {1, 1},
                                 {2, 1},
                                 {3, 2},
                                 {6, 2},
                                 {7, 3},
                                 {1073676289, 32767},
                                 {4294836225u, 65535},
                                 {4294967295u, 65536},
                                 {56, 7},
                                 {57, 8}};
    for (const auto& row : table)
        EXPECT_EQ(vrIsqrt(row[0]), row[1]) << row[0];
    std::mt19937 rng(7);
    for (int i = 0; i < 200000; i++) {
        uint32_t a = i < 100000 ? static_cast<uint32_t>(i) : static_cast<uint32_t>(rng());
        uint64_t b = static_cast<uint64_t>(std::sqrt(static_cast<long double>(a)));
        while (b * b > a)
            b--;
        while ((b + 1) * (b + 1) <= a)
            b++;
        uint64_t expected = a > b * b + b ? b + 1 : b;
        ASSERT_EQ(vrIsqrt(a), expected) << a;
    }
    /* either side of every square and half-way point near the top of the range */
    for (uint64_t k = 60000; k <= 65535; k++)
        for (uint64_t a : {k * k - 1, k * k, k * k + k, k * k + k + 1}) {
            uint64_t expected = a < k * k ? k : a <= k * k + k ? k : k + 1;
            ASSERT_EQ(vrIsqrt(static_cast<uint32_t>(a)), expected) << a;
        }
}

/* ---- fits against centred references on noisy points ---- */

struct Moments {
    long double n, mx, my, sxx, syy, sxy;
};

Moments centred(const std::vector<Pt>& points) {
    Moments m = {static_cast<long double>(points.size()), 0, 0, 0, 0, 0};
    for (const Pt& p : points)
        m.mx += p.x, m.my += p.y;
    m.mx /= m.n, m.my /= m.n;
    for (const Pt& p : points) {
        long double u = p.x - m.mx, v = p.y - m.my;
        m.sxx += u * u, m.syy += v * v, m.sxy += u * v;
    }
    return m;
}

/* Error units of a mean squared deviation, as the fits report it below 128 px. */
long double errorUnits(long double meanSquare) {
    return std::sqrt(meanSquare * 65536);
}

TEST(Regres, LineFitMatchesPrincipalAxisOnNoisyPoints) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int round = 0; round < 200; round++) {
        SCOPED_TRACE(round);
        double cx = 500 + 3000 * unit(rng), cy = 500 + 3000 * unit(rng);
        double angle = M_PI * unit(rng), length = 100 + 900 * unit(rng);
        int count = 20 + static_cast<int>(380 * unit(rng));
        std::vector<Pt> points;
        for (int i = 0; i < count; i++) {
            double t = (unit(rng) - 0.5) * length, off = 3 * (unit(rng) - 0.5);
            double x = cx + t * std::cos(angle) - off * std::sin(angle);
            double y = cy + t * std::sin(angle) + off * std::cos(angle);
            points.push_back({static_cast<uint16_t>(std::lround(std::clamp(x, 0.0, 4095.0))),
                              static_cast<uint16_t>(std::lround(std::clamp(y, 0.0, 4095.0)))});
        }
        regres acc = sumsOf(points);
        VrLineFit fit;
        int16_t error = vrRegresFitLine(&acc, VR_FIT_ERROR | VR_FIT_EXTENDED, &fit);

        Moments m = centred(points);
        long double theta = 0.5L * std::atan2(2 * m.sxy, m.sxx - m.syy);
        long double got = std::atan2(static_cast<long double>(fit.dy), fit.dx);
        EXPECT_LT(std::fabs(std::remainder(got - theta, M_PI)), 1e-3L);
        EXPECT_NEAR(std::hypot(fit.dx, fit.dy), 32767, 1.5);
        EXPECT_NEAR(fit.x, m.mx * 1024, 1.0);
        EXPECT_NEAR(fit.y, m.my * 1024, 1.0);
        long double spread = std::sqrt((m.sxx - m.syy) * (m.sxx - m.syy) + 4 * m.sxy * m.sxy);
        long double residual = (m.sxx + m.syy - spread) / 2 / m.n;
        EXPECT_NEAR(error, errorUnits(residual), 1.0);
    }
}

TEST(Regres, CircleFitMatchesAlgebraicReferenceOnNoisyPoints) {
    std::mt19937 rng(4321);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int round = 0; round < 200; round++) {
        SCOPED_TRACE(round);
        double cx = 1000 + 2000 * unit(rng), cy = 1000 + 2000 * unit(rng);
        double radius = 30 + 870 * unit(rng), start = 2 * M_PI * unit(rng);
        double span = M_PI / 2 + 1.5 * M_PI * unit(rng);
        int count = 50 + static_cast<int>(350 * unit(rng));
        std::vector<Pt> points;
        for (int i = 0; i < count; i++) {
            double a = start + span * unit(rng), r = radius + 2 * (unit(rng) - 0.5);
            points.push_back({static_cast<uint16_t>(std::lround(cx + r * std::cos(a))),
                              static_cast<uint16_t>(std::lround(cy + r * std::sin(a)))});
        }
        regres acc = sumsOf(points);
        VrCircleFit fit, whole;
        int16_t error = vrRegresFitCircle(&acc, VR_FIT_ERROR | VR_FIT_EXTENDED, &fit);
        ASSERT_NE(error, VR_FIT_FAILED);
        vrRegresFitCircle(&acc, 0, &whole);

        /* x² + y² + D·u + E·v + F = 0 over centred u, v, by least squares. */
        Moments m = centred(points);
        long double zu = 0, zv = 0, z = 0;
        for (const Pt& p : points) {
            long double u = p.x - m.mx, v = p.y - m.my, s = u * u + v * v;
            zu += s * u, zv += s * v, z += s;
        }
        long double det = m.sxx * m.syy - m.sxy * m.sxy;
        long double D = -(zu * m.syy - zv * m.sxy) / det;
        long double E = -(zv * m.sxx - zu * m.sxy) / det;
        long double F = -z / m.n;
        long double rx = m.mx - D / 2, ry = m.my - E / 2, r2 = (D * D + E * E) / 4 - F;
        EXPECT_NEAR(fit.x / 1024.0L, rx, 0.1L);
        EXPECT_NEAR(fit.y / 1024.0L, ry, 0.1L);
        EXPECT_NEAR(fit.r / 1024.0L, std::sqrt(r2), 0.1L);
        EXPECT_NEAR(whole.r, std::sqrt(r2), 1.0L);

        long double q = 0;
        for (const Pt& p : points) {
            long double d = (p.x - rx) * (p.x - rx) + (p.y - ry) * (p.y - ry) - r2;
            q += d * d;
        }
        EXPECT_NEAR(error, errorUnits(q / (4 * m.n * r2)), 1.0);
    }
}

} // namespace

/* Pixels of a stroke along a polyline (whole-pixel steps, as the tracer walks), shifted by (ox,
 * oy) so that the same shape can be tried far from the origin. */
std::vector<Pt> walk(const std::vector<std::pair<double, double>>& corners, int ox, int oy) {
    std::vector<Pt> out;
    for (size_t i = 0; i + 1 < corners.size(); i++) {
        double x0 = corners[i].first, y0 = corners[i].second;
        double x1 = corners[i + 1].first, y1 = corners[i + 1].second;
        int n = static_cast<int>(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))));
        for (int k = 0; k < n; k++)
            out.push_back({static_cast<uint16_t>(std::lround(x0 + (x1 - x0) * k / n) + ox),
                           static_cast<uint16_t>(std::lround(y0 + (y1 - y0) * k / n) + oy)});
    }
    return out;
}

std::vector<Pt> arcPixels(double cx, double cy, double r, double a0, double a1, int ox, int oy) {
    std::vector<std::pair<double, double>> c;
    int n = static_cast<int>(std::ceil(r * std::fabs(a1 - a0) / 2)) + 1;
    for (int k = 0; k <= n; k++) {
        double a = a0 + (a1 - a0) * k / n;
        c.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return walk(c, ox, oy);
}

std::vector<Pt> operator+(std::vector<Pt> a, const std::vector<Pt>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/* The distance from a given circle, from the sums alone, against the distances of the points;
 * near the origin and at the far end of the coordinate range, where the raw fourth-order sums
 * carry twenty digits and the deviation is in the last of them. */
TEST(Regres, CircleDeviationMatchesThePoints) {
    for (int origin : {0, 60000}) {
        SCOPED_TRACE(origin);
        struct Case {
            std::vector<Pt> points;
            double cx, cy, r;
        } cases[] = {
            {arcPixels(100, 100, 40, 0, 2, origin, origin), 100, 100, 40},
            {arcPixels(100, 100, 40, 0, 2, origin, origin), 100.5, 99.25, 41.5},
            {walk({{60, 80}, {140, 90}}, origin, origin), 100, 100, 14},
            {arcPixels(1000, 1000, 900, 0.1, 0.4, origin, origin), 1000, 1000, 900},
        };
        for (const Case& c : cases) {
            long double sq = 0;
            for (const Pt& p : c.points) {
                double d = std::hypot(p.x - origin - c.cx, p.y - origin - c.cy) - c.r;
                sq += d * d;
            }
            double rms = std::sqrt(sq / c.points.size());
            regres acc = sumsOf(c.points);
            VrCircleFit circle{static_cast<int32_t>(std::lround((c.cx + origin) * 1024)),
                               static_cast<int32_t>(std::lround((c.cy + origin) * 1024)),
                               static_cast<int32_t>(std::lround(c.r * 1024))};
            int16_t got = vrRegresCircleDeviation(&acc, &circle);
            /* (d² − R²) / 2R reads a point d off the circle as d(1 + d/2R) */
            EXPECT_NEAR(got / 256.0, rms, 0.02 + rms * rms / c.r) << c.cx << " " << c.r;
        }
    }
    regres none;
    vrRegresClear(&none);
    VrCircleFit unit{0, 0, 1024};
    EXPECT_EQ(vrRegresCircleDeviation(&none, &unit), VR_FIT_FAILED);
    regres one = sumsOf({{5, 5}});
    VrCircleFit flat{0, 0, 0};
    EXPECT_EQ(vrRegresCircleDeviation(&one, &flat), VR_FIT_FAILED);
}

/* Over short arcs of noisy pixels the plain fit's radius comes out small on average; the
 * short-arc fit's does not, and never fits the points worse.  Its error stays the plain fit's,
 * and a long arc or a small circle keeps the plain circle. */
TEST(Regres, ShortArcFitHasNoRadiusBias) {
    std::mt19937 rng(115);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int origin : {0, 60000}) {
        SCOPED_TRACE(origin);
        double plainBias = 0, shortBias = 0;
        const int rounds = 300;
        for (int round = 0; round < rounds; round++) {
            double cx = origin + 1000 + 100 * unit(rng), cy = origin + 1000 + 100 * unit(rng);
            double radius = 80 + 220 * unit(rng), start = 2 * M_PI * unit(rng);
            double sweep = (25 + 35 * unit(rng)) * M_PI / 180;
            std::vector<Pt> points;
            for (int i = 0, n = static_cast<int>(radius * sweep); i < n; i++) {
                double a = start + sweep * i / (n - 1), r = radius + 1.2 * (unit(rng) - 0.5);
                points.push_back({static_cast<uint16_t>(std::lround(cx + r * std::cos(a))),
                                  static_cast<uint16_t>(std::lround(cy + r * std::sin(a)))});
            }
            regres acc = sumsOf(points);
            VrCircleFit plain{}, fit{};
            int16_t plainError = vrRegresFitCircle(&acc, VR_FIT_ERROR | VR_FIT_EXTENDED, &plain);
            int16_t error =
                vrRegresFitCircle(&acc, VR_FIT_ERROR | VR_FIT_EXTENDED | VR_FIT_SHORT_ARC, &fit);
            ASSERT_GE(plainError, 0);
            EXPECT_EQ(error, plainError);
            EXPECT_LE(vrRegresCircleDeviation(&acc, &fit),
                      vrRegresCircleDeviation(&acc, &plain) + 1);
            plainBias += (plain.r / 1024.0 - radius) / rounds;
            shortBias += (fit.r / 1024.0 - radius) / rounds;
        }
        EXPECT_LT(plainBias, -1.5);
        EXPECT_LT(std::fabs(shortBias), 0.5);
    }
    for (const std::vector<Pt>& points :
         {arcPixels(100, 100, 40, 0, 2, 0, 0), arcPixels(100, 100, 20, 0, 1, 0, 0),
          arcPixels(1000, 1000, 900, 0.1, 1.8, 0, 0)}) {
        regres acc = sumsOf(points);
        VrCircleFit plain{}, fit{};
        EXPECT_EQ(vrRegresFitCircle(&acc, VR_FIT_ERROR | VR_FIT_EXTENDED, &plain),
                  vrRegresFitCircle(&acc, VR_FIT_ERROR | VR_FIT_EXTENDED | VR_FIT_SHORT_ARC, &fit));
        EXPECT_EQ(fit.x, plain.x);
        EXPECT_EQ(fit.y, plain.y);
        EXPECT_EQ(fit.r, plain.r);
    }
}

/* Two sides of a small hexagon fit a circle within half a pixel, yet each lies on its chord:
 * they are straight pieces of that circle.  A piece of a scanned circle is not, nor is the flat
 * row at the bottom of a circle of radius 100, nor a side too short to stand off its arc. */
TEST(Regres, StraightPiecesAreTheSidesOfPolygons) {
    auto hexCorner = [](double r, int k) {
        double a = k * M_PI / 3;
        return std::pair<double, double>{100 + r * std::cos(a), 100 + r * std::sin(a)};
    };
    struct Case {
        const char* name;
        std::vector<Pt> piece, rest;
        bool straight;
    } cases[] = {
        {"hexagon side r14", walk({hexCorner(14, 0), hexCorner(14, 1)}, 0, 0),
         walk({hexCorner(14, 1), hexCorner(14, 2), hexCorner(14, 3)}, 0, 0), true},
        {"hexagon side r24", walk({hexCorner(24, 1), hexCorner(24, 2)}, 0, 0),
         walk({hexCorner(24, 2), hexCorner(24, 3)}, 0, 0), true},
        {"hexagon side r7", walk({hexCorner(7, 0), hexCorner(7, 1)}, 0, 0),
         walk({hexCorner(7, 1), hexCorner(7, 2), hexCorner(7, 3)}, 0, 0), false},
        {"arc piece r14", arcPixels(100, 100, 14, 0, 1.05, 0, 0),
         arcPixels(100, 100, 14, 1.05, 3.1, 0, 0), false},
        {"arc piece r40", arcPixels(100, 100, 40, 0, 0.6, 0, 0),
         arcPixels(100, 100, 40, 0.6, 1.5, 0, 0), false},
        {"bottom row r100", walk({{93, 200}, {107, 200}}, 0, 0),
         arcPixels(100, 100, 100, M_PI / 2 + 0.08, M_PI, 0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        regres piece = sumsOf(c.piece), merged = sumsOf(c.piece + c.rest);
        EXPECT_EQ(vrRegresStraightPiece(&piece, &merged), c.straight);
    }
}
