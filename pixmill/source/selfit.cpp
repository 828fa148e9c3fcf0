/*
 * selfit.cpp - least-squares line and circle fits from exact moment sums.
 *
 *   ResetFitSums, AddFitPoint, FitLine, FitCircle.
 *
 * The sums are exact 128-bit integers, so no point count or coordinate the run sets allow can
 * overflow them; each is read back as a double from its high and low 32-bit halves, the way
 * the fits were tuned.  The line fit is the principal axis of the points; the circle fit the
 * algebraic one (the centre solving the normal equations of x^2 + y^2 + Dx + Ey + F).
 */
#include <cmath>

#include "selband.h"

FitSums fitSums;
FittedLineRecord FittedLine;
FittedCircleRecord FittedCircle;

void ResetFitSums(int8_t order) {
    fitSums = FitSums{};
    fitSums.order = order;
}

void AddFitPoint(int16_t x, int16_t y) {
    const __int128 X = x, Y = y;
    fitSums.n++;
    fitSums.x += X;
    fitSums.y += Y;
    fitSums.x2 += X * X;
    fitSums.y2 += Y * Y;
    fitSums.xy += X * Y;
    if (fitSums.order < 0) return;
    fitSums.x3 += X * X * X;
    fitSums.y3 += Y * Y * Y;
    fitSums.x2y += X * X * Y;
    fitSums.xy2 += X * Y * Y;
    if (fitSums.order == 0) return;
    fitSums.x4 += X * X * X * X;
    fitSums.y4 += Y * Y * Y * Y;
    fitSums.x2y2 += X * X * Y * Y;
}

/* A sum as a double: its high part (rounded once) times 2^32 plus its low 32 bits. */
static double fitValue(__int128 v) {
    const bool negative = v < 0;
    const unsigned __int128 u = negative ? -static_cast<unsigned __int128>(v) : v;
    const double d = double(uint64_t(u >> 32)) * 4294967296.0 + double(uint32_t(u & 0xFFFFFFFFu));
    return negative ? -d : d;
}

/* Half away from zero, held inside the 32-bit range. */
static int32_t fitRound(double v) {
    v = v >= 0 ? v + 0.5 : v - 0.5;
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

uint16_t FitLine(uint8_t residual) {
    const double N = fitSums.n, X = fitValue(fitSums.x), Y = fitValue(fitSums.y);
    const double SX2 = fitValue(fitSums.x2), SY2 = fitValue(fitSums.y2), SXY = fitValue(fitSums.xy);
    const double cxx = N * SX2 - X * X, cyy = N * SY2 - Y * Y, c2 = 2 * (N * SXY - X * Y);
    const double d = cxx - cyy, l = std::sqrt(c2 * c2 + d * d);
    double p, q;
    if (d >= 0) {
        p = c2;
        q = -l - d;
    } else {
        p = l - d;
        q = -c2;
    }
    if (p == 0 && q == 0) {
        FittedLine = FittedLineRecord{};
        return 0;
    }
    const double s = p * p + q * q;
    uint16_t result = 0;
    if (residual) {
        double t = p * p * cxx + q * q * cyy + p * q * c2;
        if (t < 0) t = 0;
        result = uint16_t(fitRound(std::sqrt(t / s) / N));
    }
    p /= std::sqrt(s);
    q /= std::sqrt(s);
    FittedLine.directionX = int16_t(fitRound(-(q * 32767)));
    FittedLine.directionY = int16_t(fitRound(p * 32767));
    FittedLine.meanX = int16_t(int32_t(X / N + 0.5));
    FittedLine.meanY = int16_t(int32_t(Y / N + 0.5));
    return result;
}

uint16_t FitCircle(uint8_t residual) {
    const double N = fitSums.n, X = fitValue(fitSums.x), Y = fitValue(fitSums.y);
    const double SX2 = fitValue(fitSums.x2), SY2 = fitValue(fitSums.y2), SXY = fitValue(fitSums.xy);
    const double SX3 = fitValue(fitSums.x3), SY3 = fitValue(fitSums.y3);
    const double SX2Y = fitValue(fitSums.x2y), SXY2 = fitValue(fitSums.xy2);
    const double cxx = N * SX2 - X * X, cyy = N * SY2 - Y * Y, cxy = N * SXY - X * Y;
    const double h = N * (SX3 + SXY2) - X * (SX2 + SY2), j = N * (SX2Y + SY3) - Y * (SX2 + SY2);
    const double f = 2 * (cxy * cxy - cxx * cyy);
    if (f == 0 || N == 0) {
        FittedCircle = FittedCircleRecord{};
        return 0;
    }
    const double a = (cxy * j - cyy * h) / f, b = (cxy * h - cxx * j) / f;
    const double v = SX2 + SY2 - 2 * (a * X + b * Y);
    double m = v / N + a * a + b * b;
    if (m < 0) m = -m;
    if (!(m <= 1073676289.0)) {
        FittedCircle = FittedCircleRecord{};
        return 0;
    }
    uint16_t result = 0;
    if (residual) {
        const double q = fitValue(fitSums.x4) + fitValue(fitSums.y4) + 2 * fitValue(fitSums.x2y2);
        const double bb =
            a * (a * SX2 + b * SXY - (SX3 + SXY2)) + b * (b * SY2 + a * SXY - (SX2Y + SY3));
        double u = q + 4 * bb - v * v / N;
        if (u < 0) u = 0;
        result = uint16_t(int32_t(std::sqrt(std::sqrt(u / N)) + 0.5));
    }
    FittedCircle.centreX = fitRound(a);
    FittedCircle.centreY = fitRound(b);
    FittedCircle.radius = int16_t(int32_t(std::sqrt(m) + 0.5));
    return result;
}
