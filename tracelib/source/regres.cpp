/*
 * regres.cpp - moment sums and their fits.
 *
 *   vrRegresClear, vrRegresAddPoint, vrRegresAddLine, vrRegresSetPoint, vrRegresAdd,
 *   vrRegresSubtract, vrRegresFitLine, vrRegresFitCircle, vrRegresCircleDeviation,
 *   vrRegresStraightPiece, vrIsqrt.
 *
 * The thirteen sums are carried in 128-bit integers and cut back to their widths, which is
 * what adding them word by word with carries does.  The fits use the closed forms over
 * A = nΣx² − (Σx)², B = nΣy² − (Σy)², C = nΣxy − ΣxΣy: those, and the circle's numerators,
 * are formed exactly in 128-bit integers (they cancel heavily for long thin point sets), and
 * only what follows runs in long double.  The line is the principal axis of the points; the
 * circle is the algebraic fit, minimising Σ((x − cx)² + (y − cy)² − R²)², or over a short arc on
 * request its bias-free form.
 */
#include <cmath>

#include "regres.h"

typedef unsigned __int128 u128;
typedef __int128 i128;

enum RegresSum {
    S_N,
    S_X,
    S_Y,
    S_XX,
    S_YY,
    S_XY,
    S_XXX,
    S_YYY,
    S_XXY,
    S_XYY,
    S_XXXX,
    S_YYYY,
    S_XXYY,
    S_COUNT
};

/* Width in bits of each sum, in the order of RegresSum. */
static constexpr int regresWidths[S_COUNT] = {32, 32, 32, 48, 48, 48, 64, 64, 64, 64, 80, 80, 80};
static_assert(sizeof(regresWidths) / sizeof(regresWidths[0]) == S_COUNT);

static u128 regresGet80(const VrSum80& s) {
    return (static_cast<u128>(s.hi) << 64) | s.lo;
}

static VrSum80 regresPut80(u128 v) {
    return VrSum80{static_cast<uint64_t>(v), static_cast<uint16_t>(v >> 64)};
}

static void regresUnpack(const regres* acc, u128 v[S_COUNT]) {
    v[S_N] = acc->n, v[S_X] = acc->sx, v[S_Y] = acc->sy;
    v[S_XX] = acc->sxx, v[S_YY] = acc->syy, v[S_XY] = acc->sxy;
    v[S_XXX] = acc->sxxx, v[S_YYY] = acc->syyy, v[S_XXY] = acc->sxxy, v[S_XYY] = acc->sxyy;
    v[S_XXXX] = regresGet80(acc->sxxxx), v[S_YYYY] = regresGet80(acc->syyyy);
    v[S_XXYY] = regresGet80(acc->sxxyy);
}

/* Stores each sum cut to its width. */
static void regresPack(u128 v[S_COUNT], regres* acc) {
    for (int i = 0; i < S_COUNT; i++)
        v[i] &= (static_cast<u128>(1) << regresWidths[i]) - 1;
    acc->n = static_cast<uint32_t>(v[S_N]);
    acc->sx = static_cast<uint32_t>(v[S_X]), acc->sy = static_cast<uint32_t>(v[S_Y]);
    acc->sxx = static_cast<uint64_t>(v[S_XX]), acc->syy = static_cast<uint64_t>(v[S_YY]);
    acc->sxy = static_cast<uint64_t>(v[S_XY]);
    acc->sxxx = static_cast<uint64_t>(v[S_XXX]), acc->syyy = static_cast<uint64_t>(v[S_YYY]);
    acc->sxxy = static_cast<uint64_t>(v[S_XXY]), acc->sxyy = static_cast<uint64_t>(v[S_XYY]);
    acc->sxxxx = regresPut80(v[S_XXXX]), acc->syyyy = regresPut80(v[S_YYYY]);
    acc->sxxyy = regresPut80(v[S_XXYY]);
}

/* The thirteen moments of one point taken w times. */
static void regresPointMoments(uint16_t x, uint16_t y, uint32_t w, u128 v[S_COUNT]) {
    const u128 X = x, Y = y;
    const u128 moments[S_COUNT] = {
        1,         X,         Y,         X * X,         Y * Y,         X * Y,        X * X * X,
        Y * Y * Y, X * X * Y, X * Y * Y, X * X * X * X, Y * Y * Y * Y, X * X * Y * Y};
    for (int i = 0; i < S_COUNT; i++)
        v[i] = moments[i] * w;
}

void vrRegresClear(regres* acc) {
    *acc = regres{};
}

/* Adds v to an 80-bit sum, the carry going into the high word and past it lost. */
static void regresAdd80(VrSum80& s, uint64_t v) {
    s.lo += v;
    s.hi = static_cast<uint16_t>(s.hi + (s.lo < v));
}

/* One point's moments fit 64 bits (16-bit coordinates, at most the fourth power), so the
 * sums are added in machine words: the same values as the 128-bit path, at the cost a walk
 * along every pixel of a stroke can bear. */
void vrRegresAddPoint(regres* acc, uint16_t x, uint16_t y) {
    constexpr uint64_t mask48 = (uint64_t{1} << 48) - 1;
    const uint64_t X = x, Y = y, xx = X * X, yy = Y * Y, xy = X * Y;
    acc->n += 1, acc->sx += x, acc->sy += y;
    acc->sxx = (acc->sxx + xx) & mask48;
    acc->syy = (acc->syy + yy) & mask48;
    acc->sxy = (acc->sxy + xy) & mask48;
    acc->sxxx += xx * X, acc->syyy += yy * Y, acc->sxxy += xx * Y, acc->sxyy += X * yy;
    regresAdd80(acc->sxxxx, xx * xx);
    regresAdd80(acc->syyyy, yy * yy);
    regresAdd80(acc->sxxyy, xy * xy);
}

/* Σ i^k for i in [0, n), k = 0..4, exact, for 1 <= n <= 2^20 (every product below 2^128). */
static void regresPowerSums(uint64_t n, u128 s[5]) {
    const u128 m = n - 1, b = m * (m + 1) * (2 * m + 1);
    s[0] = n;
    s[1] = m * (m + 1) / 2;
    s[2] = b / 6;
    s[3] = s[1] * s[1];
    s[4] = b * (3 * m * m + 3 * m - 1) / 30;
}

/* A polynomial in the step index of degree D, c[k] the coefficient of i^k. */
template <typename T, int D> struct RegresPoly { T c[D + 1]; };

template <typename T, int A, int B>
static RegresPoly<T, A + B> regresTimes(const RegresPoly<T, A>& p, const RegresPoly<T, B>& q) {
    RegresPoly<T, A + B> r{};
    for (int a = 0; a <= A; a++)
        for (int b = 0; b <= B; b++)
            r.c[a + b] += p.c[a] * q.c[b];
    return r;
}

/* Σ p(i) over the leg, wrapping at the width of U: the sums are kept to at most that width. */
template <typename U, typename T, int D>
static U regresSumOver(const RegresPoly<T, D>& p, const u128 s[5]) {
    U v = 0;
    for (int k = 0; k <= D; k++)
        v += static_cast<U>(p.c[k]) * static_cast<U>(s[k]);
    return v;
}

template <int D> static RegresPoly<u128, D> regresWide(const RegresPoly<int64_t, D>& p) {
    RegresPoly<u128, D> r;
    for (int k = 0; k <= D; k++)
        r.c[k] = static_cast<u128>(static_cast<i128>(p.c[k]));
    return r;
}

/* A stroke's straight stretch added point by point cost most of the fits' time; its sums are
 * closed forms in the power sums of the step index.  The coefficients up to the third order
 * (below 2^50 in magnitude) and the sums of at most 64 bits are worked in 64-bit words, which
 * wrap as those sums do; only the fourth powers need 128 bits. */
void vrRegresAddLine(regres* acc, uint16_t x, uint16_t y, int32_t dx, int32_t dy, uint32_t count) {
    if (count == 0 || count > 65536) return;
    u128 s[5];
    regresPowerSums(count, s);
    const RegresPoly<int64_t, 1> X{{x, dx}}, Y{{y, dy}};
    const RegresPoly<int64_t, 2> XX = regresTimes(X, X), YY = regresTimes(Y, Y),
                                 XY = regresTimes(X, Y);
    const RegresPoly<u128, 2> wXX = regresWide(XX), wYY = regresWide(YY), wXY = regresWide(XY);
    u128 v[S_COUNT];
    regresUnpack(acc, v);
    v[S_N] += count;
    v[S_X] += regresSumOver<uint64_t>(X, s);
    v[S_Y] += regresSumOver<uint64_t>(Y, s);
    v[S_XX] += regresSumOver<uint64_t>(XX, s);
    v[S_YY] += regresSumOver<uint64_t>(YY, s);
    v[S_XY] += regresSumOver<uint64_t>(XY, s);
    v[S_XXX] += regresSumOver<uint64_t>(regresTimes(XX, X), s);
    v[S_YYY] += regresSumOver<uint64_t>(regresTimes(YY, Y), s);
    v[S_XXY] += regresSumOver<uint64_t>(regresTimes(XX, Y), s);
    v[S_XYY] += regresSumOver<uint64_t>(regresTimes(X, YY), s);
    v[S_XXXX] += regresSumOver<u128>(regresTimes(wXX, wXX), s);
    v[S_YYYY] += regresSumOver<u128>(regresTimes(wYY, wYY), s);
    v[S_XXYY] += regresSumOver<u128>(regresTimes(wXY, wXY), s);
    regresPack(v, acc);
}

void vrRegresSetPoint(uint16_t x, uint16_t y, uint32_t w, regres* acc) {
    u128 v[S_COUNT];
    regresPointMoments(x, y, w, v);
    regresPack(v, acc);
}

void vrRegresAdd(const regres* a, const regres* b, regres* out) {
    u128 va[S_COUNT], vb[S_COUNT];
    regresUnpack(a, va);
    regresUnpack(b, vb);
    for (int i = 0; i < S_COUNT; i++)
        va[i] += vb[i];
    regresPack(va, out);
}

void vrRegresSubtract(const regres* a, const regres* b, regres* out) {
    u128 va[S_COUNT], vb[S_COUNT];
    regresUnpack(a, va);
    regresUnpack(b, vb);
    for (int i = 0; i < S_COUNT; i++)
        va[i] -= vb[i];
    regresPack(va, out);
}

uint32_t vrIsqrt(uint32_t a) {
    /* A double holds every 32-bit value and its root to far better than the distance of a
     * root below an integer (1 / 2^17): the floor is exact, the steps only guard it.  (Newton's
     * iteration from a / 2 took up to twenty 64-bit divisions, a percent of a conversion.) */
    uint64_t b = static_cast<uint64_t>(std::sqrt(static_cast<double>(a)));
    while (b * b > a)
        b--;
    while ((b + 1) * (b + 1) <= a)
        b++;
    /* b = floor(sqrt a); round up when sqrt a >= b + 1/2, that is when a > b * b + b. */
    return static_cast<uint32_t>(static_cast<uint64_t>(a) > b * b + b ? b + 1 : b);
}

/* ---- fits ---- */

/* The 128-bit values as long double, through a 64-bit word where they fit one (most do): the
 * same value, as the 64-bit significand holds every such integer exactly, without the
 * library's slow general conversion. */
static long double regresLD(i128 v) {
    const int64_t w = static_cast<int64_t>(v);
    return w == v ? static_cast<long double>(w) : static_cast<long double>(v);
}

static long double regresLD(u128 v) {
    return v >> 63 == 0 ? static_cast<long double>(static_cast<int64_t>(v))
                        : static_cast<long double>(v);
}

/* floor(v), the same value for every input, without the two changes of the x87 control word
 * that the library's floor makes (as does every long double to integer conversion), each a
 * stall of the floating-point unit, several a fit: the nearest integer as the unit rounds by
 * default, less one where that lies above v. */
static long double regresFloor(long double v) {
    long double r = __builtin_rintl(v);
    return r > v ? r - 1 : r;
}

/* An integral long double as an int64: through a double (exact) below 2^53 in magnitude, with
 * no change of the control word; by the plain conversion otherwise. */
static int64_t regresInt(long double r) {
    return std::fabs(r) < 0x1p53L ? static_cast<int64_t>(static_cast<double>(r))
                                  : static_cast<int64_t>(r);
}

/* An integral long double as a 128-bit integer, the same way round. */
static i128 regresWhole(long double v) {
    return std::fabs(v) < 0x1p62L ? i128{regresInt(v)} : static_cast<i128>(v);
}

/* v rounded half away from zero. */
static long double regresRound(long double v) {
    return v < 0 ? -regresFloor(-v + 0.5L) : regresFloor(v + 0.5L);
}

/* v as an int32, truncated and saturated (NaN as 0): results of inconsistent sums stay
 * defined. */
static int32_t regresToI32(long double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0L) return INT32_MAX;
    if (v <= -2147483648.0L) return INT32_MIN;
    return static_cast<int32_t>(regresInt(v < 0 ? -regresFloor(-v) : regresFloor(v)));
}

/* A non-negative value rounded to an unsigned 32-bit number, saturated. */
static uint32_t regresRoundU32(long double v) {
    if (!(v > 0)) return 0;
    long double r = regresFloor(v + 0.5L);
    return r >= 4294967295.0L ? UINT32_MAX : static_cast<uint32_t>(regresInt(r));
}

/* The fit error of a mean squared deviation f (square pixels). */
static int16_t regresFitError(long double f) {
    if (!(f > 0)) return 0;
    if (f < 16384) {
        uint32_t root = vrIsqrt(regresRoundU32(f * 65536));
        return static_cast<int16_t>(root > 32767 ? 32767 : root);
    }
    uint32_t root = vrIsqrt(regresRoundU32(f));
    return root >= static_cast<uint32_t>(-VR_FIT_ERROR_FLOOR)
               ? VR_FIT_ERROR_FLOOR
               : static_cast<int16_t>(-static_cast<int32_t>(root));
}

/* The exact second-order combinations of a sum.  Each is below 2^64 in magnitude whatever the
 * sums hold (n < 2^16, squares < 2^48, Σx < 2^32), so their products fit 128 bits. */
struct RegresCentral {
    u128 v[S_COUNT];
    i128 A, B, C;
};

static void regresCentral(const regres* acc, RegresCentral* c) {
    regresUnpack(acc, c->v);
    const u128* v = c->v;
    c->A = static_cast<i128>(v[S_N] * v[S_XX]) - static_cast<i128>(v[S_X] * v[S_X]);
    c->B = static_cast<i128>(v[S_N] * v[S_YY]) - static_cast<i128>(v[S_Y] * v[S_Y]);
    c->C = static_cast<i128>(v[S_N] * v[S_XY]) - static_cast<i128>(v[S_X] * v[S_Y]);
}

/* num / den rounded half away from zero; den > 0. */
static int64_t regresDivRound(int64_t num, int64_t den) {
    int64_t q = (2 * (num < 0 ? -num : num) + den) / (2 * den);
    return num < 0 ? -q : q;
}

/* Unit direction of (L, G), scaled to 32767, as the fit hands it out: (−o, r). */
static void regresDirection(long double L, long double G, VrLineFit* out) {
    int64_t o, r;
    if (std::fabs(L) >= std::fabs(G)) {
        o = L > 0 ? 32767 : -32767;
        r = regresInt(regresRound(G * 32767 / std::fabs(L)));
    } else {
        r = G > 0 ? 32767 : -32767;
        o = regresInt(regresRound(L * 32767 / std::fabs(G)));
    }
    int64_t v = vrIsqrt(static_cast<uint32_t>(o * o + r * r));
    out->dx = static_cast<int16_t>(-regresDivRound(o * 32767, v));
    out->dy = static_cast<int16_t>(regresDivRound(r * 32767, v));
}

int16_t vrRegresFitLine(const regres* acc, int32_t flags, VrLineFit* out) {
    if (acc->n > VR_FIT_MAX_POINTS) return VR_FIT_FAILED;
    RegresCentral c;
    regresCentral(acc, &c);
    if (acc->n == 0) { /* only from subtracting more than was added */
        *out = VrLineFit{};
        return VR_FIT_FAILED;
    }
    long double D = regresLD(c.A - c.B);
    long double G = 2 * regresLD(c.C);
    long double H = std::sqrt(D * D + G * G);
    long double L;
    if (D >= 0) {
        L = -H - D;
    } else {
        L = -G;
        G = H - D;
    }
    if (G == 0 && L == 0) {
        *out = VrLineFit{};
        return VR_FIT_FAILED;
    }
    long double n = acc->n;
    int16_t error = regresFitError((regresLD(c.A + c.B) - H) / (2 * n * n));
    regresDirection(L, G, out);
    /* Whole pixels round the mean by adding half of n; the extended form is fine enough to be
     * truncated, and adding half of n there would move the point by half a pixel. */
    uint64_t h = acc->n / 2;
    if (flags & VR_FIT_EXTENDED) {
        out->x = static_cast<int32_t>(static_cast<double>(acc->sx) * 1024 / acc->n);
        out->y = static_cast<int32_t>(static_cast<double>(acc->sy) * 1024 / acc->n);
    } else {
        out->x = static_cast<int32_t>((h + acc->sx) / acc->n);
        out->y = static_cast<int32_t>((h + acc->sy) / acc->n);
    }
    return (flags & VR_FIT_ERROR) ? error : 0;
}

/* The moments about the whole pixel (a, b), exact: the raw sums cancel to a few digits when the
 * points lie far from the origin, the shifted ones are small. */
struct RegresShifted {
    long double n, x, y, xx, yy, xy, xxx, yyy, xxy, xyy, xxxx, yyyy, xxyy;
};

static RegresShifted regresShift(const regres* acc, i128 a, i128 b) {
    u128 u[S_COUNT];
    regresUnpack(acc, u);
    i128 v[S_COUNT];
    for (int i = 0; i < S_COUNT; i++)
        v[i] = static_cast<i128>(u[i]);
    i128 n = v[S_N];
    auto f = [](i128 s) { return regresLD(s); };
    RegresShifted s;
    s.n = f(n);
    s.x = f(v[S_X] - n * a);
    s.y = f(v[S_Y] - n * b);
    s.xx = f(v[S_XX] - 2 * a * v[S_X] + n * a * a);
    s.yy = f(v[S_YY] - 2 * b * v[S_Y] + n * b * b);
    s.xy = f(v[S_XY] - a * v[S_Y] - b * v[S_X] + n * a * b);
    s.xxx = f(v[S_XXX] - 3 * a * v[S_XX] + 3 * a * a * v[S_X] - n * a * a * a);
    s.yyy = f(v[S_YYY] - 3 * b * v[S_YY] + 3 * b * b * v[S_Y] - n * b * b * b);
    s.xxy = f(v[S_XXY] - b * v[S_XX] - 2 * a * v[S_XY] + 2 * a * b * v[S_X] + a * a * v[S_Y] -
              n * a * a * b);
    s.xyy = f(v[S_XYY] - a * v[S_YY] - 2 * b * v[S_XY] + 2 * a * b * v[S_Y] + b * b * v[S_X] -
              n * a * b * b);
    s.xxxx = f(v[S_XXXX] - 4 * a * v[S_XXX] + 6 * a * a * v[S_XX] - 4 * a * a * a * v[S_X] +
               n * a * a * a * a);
    s.yyyy = f(v[S_YYYY] - 4 * b * v[S_YYY] + 6 * b * b * v[S_YY] - 4 * b * b * b * v[S_Y] +
               n * b * b * b * b);
    s.xxyy = f(v[S_XXYY] - 2 * b * v[S_XXY] - 2 * a * v[S_XYY] + b * b * v[S_XX] + a * a * v[S_YY] +
               4 * a * b * v[S_XY] - 2 * a * b * b * v[S_X] - 2 * a * a * b * v[S_Y] +
               n * a * a * b * b);
    return s;
}

/* The sums of X = x' − p and Y = y' − q over shifted moments, up to the fourth order. */
struct RegresAbout {
    long double x, y, xx, yy, xy, xxx, yyy, xxy, xyy, xxxx, yyyy, xxyy;
};

static RegresAbout regresAbout(const RegresShifted& s, long double p, long double q) {
    RegresAbout m;
    m.x = s.x - p * s.n;
    m.y = s.y - q * s.n;
    m.xx = s.xx - 2 * p * s.x + p * p * s.n;
    m.yy = s.yy - 2 * q * s.y + q * q * s.n;
    m.xy = s.xy - p * s.y - q * s.x + p * q * s.n;
    m.xxx = s.xxx - 3 * p * s.xx + 3 * p * p * s.x - p * p * p * s.n;
    m.yyy = s.yyy - 3 * q * s.yy + 3 * q * q * s.y - q * q * q * s.n;
    /* Σ(x' − p)²(y' − q) and Σ(x' − p)(y' − q)², expanded in both */
    m.xxy = s.xxy - q * s.xx - 2 * p * (s.xy - q * s.x) + p * p * (s.y - q * s.n);
    m.xyy = s.xyy - p * s.yy - 2 * q * (s.xy - p * s.y) + q * q * (s.x - p * s.n);
    m.xxxx = s.xxxx - 4 * p * s.xxx + 6 * p * p * s.xx - 4 * p * p * p * s.x + p * p * p * p * s.n;
    m.yyyy = s.yyyy - 4 * q * s.yyy + 6 * q * q * s.yy - 4 * q * q * q * s.y + q * q * q * q * s.n;
    m.xxyy = s.xxyy - 2 * q * s.xxy + q * q * s.xx - 2 * p * (s.xyy - 2 * q * s.xy + q * q * s.x) +
             p * p * (s.yy - 2 * q * s.y + q * q * s.n);
    return m;
}

/* Σ(ρ² − R²)² of n points about the origin of m. */
static long double regresRingSquares(const RegresAbout& m, long double n, long double r2) {
    long double rho2 = m.xx + m.yy, rho4 = m.xxxx + 2 * m.xxyy + m.yyyy;
    return rho4 - 2 * r2 * rho2 + n * r2 * r2;
}

/* The hyperaccurate algebraic circle (the fit of Σ(ρ² − R²)² under the constraint that cancels
 * its bias to the second order in the noise), from the moments about the points' mean: the
 * smallest root of its quartic by Newton's method from 0, where the plain fit sits.  False when
 * the root or the circle is not found. */
static bool regresHyperCircle(const regres* acc, long double* cx, long double* cy,
                              long double* r2) {
    long double n = acc->n;
    i128 a = (i128{acc->sx} + acc->n / 2) / acc->n, b = (i128{acc->sy} + acc->n / 2) / acc->n;
    RegresShifted s = regresShift(acc, a, b);
    RegresAbout m = regresAbout(s, s.x / n, s.y / n);
    long double Mxx = m.xx / n, Myy = m.yy / n, Mxy = m.xy / n;
    long double Mxz = (m.xxx + m.xyy) / n, Myz = (m.xxy + m.yyy) / n;
    long double Mzz = (m.xxxx + 2 * m.xxyy + m.yyyy) / n;
    long double Mz = Mxx + Myy, cov = Mxx * Myy - Mxy * Mxy, var = Mzz - Mz * Mz;
    long double A2 = 4 * cov - 3 * Mz * Mz - Mzz;
    long double A1 = var * Mz + 4 * cov * Mz - Mxz * Mxz - Myz * Myz;
    long double A0 = Mxz * (Mxz * Myy - Myz * Mxy) + Myz * (Myz * Mxx - Mxz * Mxy) - var * cov;
    long double t = 0, y = A0;
    for (int i = 0; i < 64; i++) {
        long double slope = A1 + t * (2 * A2 + 16 * t * t);
        if (slope == 0) break;
        long double next = t - y / slope;
        if (next == t || !std::isfinite(next)) break;
        long double value = A0 + next * (A1 + next * (A2 + 4 * next * next));
        if (std::fabs(value) >= std::fabs(y)) break;
        t = next, y = value;
    }
    long double det = t * t - t * Mz + cov;
    if (!(std::fabs(det) > 0)) return false;
    long double ux = (Mxz * (Myy - t) - Myz * Mxy) / (2 * det);
    long double uy = (Myz * (Mxx - t) - Mxz * Mxy) / (2 * det);
    long double rr = ux * ux + uy * uy + Mz + 2 * t;
    if (!std::isfinite(ux) || !std::isfinite(uy) || !(rr > 0)) return false;
    *cx = regresLD(a) + s.x / n + ux;
    *cy = regresLD(b) + s.y / n + uy;
    *r2 = rr;
    return true;
}

static long double regresSpread2(const regres* acc);

/* Mean of ((ρ² − R²) / 2R)² of the points about the circle (cx, cy) R: the squared distance
 * for points near it. */
static long double regresRingError(const regres* acc, long double cx, long double cy,
                                   long double r2) {
    long double a = regresFloor(cx), b = regresFloor(cy), n = acc->n;
    RegresShifted s = regresShift(acc, regresWhole(a), regresWhole(b));
    return regresRingSquares(regresAbout(s, cx - a, cy - b), n, r2) / (4 * n * r2);
}

/* 2(C² − AB) from the exact A, B, C; exactly 0 when the points are collinear. */
static long double regresCircleDenominator(const RegresCentral& c) {
    auto magnitude = [](i128 v) { return v < 0 ? static_cast<u128>(-v) : static_cast<u128>(v); };
    u128 cc = magnitude(c.C) * magnitude(c.C);
    u128 ab = magnitude(c.A) * magnitude(c.B);
    if ((c.A < 0) != (c.B < 0) && ab != 0) /* AB negative: only from inconsistent sums */
        return 2 * (regresLD(cc) + regresLD(ab));
    return cc >= ab ? 2 * regresLD(cc - ab) : -2 * regresLD(ab - cc);
}

/* The circle's residual Σ(u − ū)², u = x² + y² − 2cx·x − 2cy·y, from the sums. */
static long double regresCircleResidual(const u128* v, long double cx, long double cy,
                                        long double W, long double E) {
    auto f = [](u128 s) { return regresLD(s); };
    long double Q = f(v[S_XXXX]) + f(v[S_YYYY]) + 2 * f(v[S_XXYY]);
    Q += 4 * ((cx * f(v[S_XY]) + cy * f(v[S_YY]) - (f(v[S_XXY]) + f(v[S_YYY]))) * cy +
              (cy * f(v[S_XY]) + cx * f(v[S_XX]) - (f(v[S_XYY]) + f(v[S_XXX]))) * cx);
    return Q - W * E;
}

int16_t vrRegresFitCircle(const regres* acc, int32_t flags, VrCircleFit* out) {
    if (acc->n > VR_FIT_MAX_POINTS) return VR_FIT_FAILED;
    RegresCentral c;
    regresCentral(acc, &c);
    const u128* v = c.v;
    long double O = regresCircleDenominator(c);
    if (O == 0 || acc->n == 0) {
        *out = VrCircleFit{};
        return VR_FIT_FAILED;
    }
    i128 n = acc->n, squares = static_cast<i128>(v[S_XX] + v[S_YY]);
    i128 T = n * static_cast<i128>(v[S_XXY] + v[S_YYY]) - squares * static_cast<i128>(v[S_Y]);
    i128 V = n * static_cast<i128>(v[S_XYY] + v[S_XXX]) - squares * static_cast<i128>(v[S_X]);
    long double Tf = regresLD(T), Vf = regresLD(V), A = regresLD(c.A), B = regresLD(c.B),
                C = regresLD(c.C);
    long double cy = (Vf * C - Tf * A) / O;
    long double cx = (Tf * C - Vf * B) / O;
    long double E = regresLD(squares) - 2 * (cy * regresLD(v[S_Y]) + cx * regresLD(v[S_X]));
    long double W = E / acc->n;
    long double R2 = std::fabs(cy * cy + cx * cx + W);
    long double nf = acc->n;
    if (nf * nf / R2 < 0.001904L) return VR_FIT_FAILED;
    if (R2 > 32767.0L * 32767.0L) {
        *out = VrCircleFit{};
        return VR_FIT_FAILED;
    }
    /* The error stays the plain fit's, which the callers' limits are set against. */
    int16_t error = 0;
    if ((flags & VR_FIT_ERROR) && R2 != 0)
        error = regresFitError(regresCircleResidual(v, cx, cy, W, E) / (4 * nf * R2));
    /* Over a short arc the plain fit reads the points' noise as curvature and gives too small a
     * circle; the bias-free fit is taken there when it lies at least as near the points.  Not
     * below radius 32: a short run there is mostly a small bend with its tangent pixels, which
     * no one circle fits, and the plain circle stays nearer the bend. */
    long double hx, hy, hr2;
    if ((flags & VR_FIT_SHORT_ARC) && R2 >= 32 * 32 && regresSpread2(acc) < 2 * R2 &&
        regresHyperCircle(acc, &hx, &hy, &hr2) && hr2 <= 32767.0L * 32767.0L &&
        regresRingError(acc, hx, hy, hr2) <= regresRingError(acc, cx, cy, R2)) {
        cx = hx, cy = hy, R2 = hr2;
    }
    if (flags & VR_FIT_EXTENDED) {
        out->x = regresToI32(regresRound(cx * 1024));
        out->y = regresToI32(regresRound(cy * 1024));
        out->r = regresToI32(regresRound(std::sqrt(R2) * 1024));
    } else {
        out->x = regresToI32(regresRound(cx));
        out->y = regresToI32(regresRound(cy));
        out->r = static_cast<int32_t>(vrIsqrt(regresRoundU32(R2)));
    }
    return error;
}

int16_t vrRegresCircleDeviation(const regres* acc, const VrCircleFit* circle) {
    if (acc->n == 0 || acc->n > VR_FIT_MAX_POINTS || circle->r <= 0) return VR_FIT_FAILED;
    RegresShifted s = regresShift(acc, circle->x >> 10, circle->y >> 10);
    /* about the exact centre: the fractions of the centre's pixel */
    RegresAbout m = regresAbout(s, (circle->x & 1023) / 1024.0L, (circle->y & 1023) / 1024.0L);
    long double r2 = static_cast<long double>(circle->r) * circle->r / (1024.0L * 1024.0L);
    return regresFitError(regresRingSquares(m, s.n, r2) / (4 * s.n * r2));
}

/* Squared length of the piece as its spread along its line gives it: points spaced evenly along
 * a segment of length L have a variance of L²/12 there. */
static long double regresSpread2(const regres* acc) {
    RegresCentral c;
    regresCentral(acc, &c);
    long double D = regresLD(c.A - c.B), G = 2 * regresLD(c.C);
    long double n = acc->n;
    return 12 * (regresLD(c.A + c.B) + std::sqrt(D * D + G * G)) / (2 * n * n);
}

bool vrRegresStraightPiece(const regres* piece, const regres* merged) {
    VrCircleFit fine{};
    VrLineFit line{};
    if (vrRegresFitCircle(merged, VR_FIT_EXTENDED, &fine) == VR_FIT_FAILED) return false;
    int32_t straight = vrRegresFitLine(piece, VR_FIT_ERROR, &line);
    if (straight < 0) return false;
    /* An arc that stands less than a pixel and a half off its chord can look the same: the
     * rows of a scanned circle are straight runs of up to a pixel's sagitta where the circle
     * runs along the grid. */
    if (regresSpread2(piece) < 12 * (fine.r / 1024.0L)) return false;
    int32_t round = vrRegresCircleDeviation(piece, &fine);
    if (round == VR_FIT_FAILED) return false;
    if (round < 0) return true; /* 128 pixels and more off the circle */
    return round >= 2 * straight && round - straight >= VR_FIT_ERROR_UNIT / 4;
}
