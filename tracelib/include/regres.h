/*
 * regres.h - moment sums of skeleton points and the straight-line and circle fits on them.
 *
 * Every line piece carries the exact integer sums of its points up to the fourth order, so
 * that pieces join by adding sums and split by subtracting them without losing anything.  Each
 * sum has a fixed width, sized for coordinates 0..65535 and at most 65535 points: 32 bits for
 * n, Σx, Σy; 48 for the squares and Σxy; 64 for the cubes; 80 for the fourth powers.  Sums wrap
 * at their width, as carries between words would; the fits refuse more than 65535 points.
 *
 * Fit errors are 16-bit: 0..32767 is the root-mean-square deviation in 1/256 pixel; a
 * deviation of 128 pixels or more is the negative number of whole pixels (never below
 * VR_FIT_ERROR_FLOOR); VR_FIT_FAILED means the fit failed.  Fit results are pixels, or 1/1024
 * pixel with VR_FIT_EXTENDED.  No allocation anywhere.
 */
#ifndef ZELRAST_TRACELIB_REGRES_H
#define ZELRAST_TRACELIB_REGRES_H

#include <cstdint>

constexpr int16_t VR_FIT_FAILED = -32767;
constexpr int16_t VR_FIT_ERROR_FLOOR = -32766; /* the largest deviation a fit can report */
constexpr int32_t VR_FIT_ERROR_UNIT = 256;     /* fit error units per pixel */
constexpr uint32_t VR_FIT_MAX_POINTS = 65535;
constexpr int16_t VR_DIRECTION_LENGTH = 32767; /* length of a unit direction vector */

enum VrFitFlags : int32_t {
    VR_FIT_ERROR = 1,     /* compute and return the fit error (else 0 is returned) */
    VR_FIT_EXTENDED = 2,  /* results in 1/1024 pixel */
    VR_FIT_SHORT_ARC = 4, /* circles: over a short arc, the bias-free circle where it fits */
};

/* An 80-bit sum: the low 64 bits and the high 16. */
struct VrSum80 {
    uint64_t lo;
    uint16_t hi;
};

/* A zeroed record is the empty sum.  The first word is the number of points. */
struct regres {
    uint32_t n;
    uint32_t sx, sy;                 /* 32 bits */
    uint64_t sxx, syy, sxy;          /* 48 bits */
    uint64_t sxxx, syyy, sxxy, sxyy; /* 64 bits */
    VrSum80 sxxxx, syyyy, sxxyy;     /* 80 bits */
};

/* Mean point and unit direction of a straight-line fit. */
struct VrLineFit {
    int32_t x, y;
    int16_t dx, dy; /* scaled to VR_DIRECTION_LENGTH */
};

struct VrCircleFit {
    int32_t x, y; /* centre */
    int32_t r;
};

void vrRegresClear(regres* acc);
void vrRegresAddPoint(regres* acc, uint16_t x, uint16_t y);
/* Adds the count points (x + i dx, y + i dy), 0 <= i < count, as that many vrRegresAddPoint
 * calls would; every point must lie in 0..65535, and a count over 65536 adds nothing. */
void vrRegresAddLine(regres* acc, uint16_t x, uint16_t y, int32_t dx, int32_t dy, uint32_t count);
/* acc := w copies of the point. */
void vrRegresSetPoint(uint16_t x, uint16_t y, uint32_t w, regres* acc);
/* out := a + b, or a - b, sum by sum at each sum's width; out may be a or b. */
void vrRegresAdd(const regres* a, const regres* b, regres* out);
void vrRegresSubtract(const regres* a, const regres* b, regres* out);

/* Least-squares straight line.  Fails with VR_FIT_FAILED: above 65535 points (out untouched),
 * or for a single point or coincident points (out zeroed).  Returns the fit error when flags
 * hold VR_FIT_ERROR, else 0. */
int16_t vrRegresFitLine(const regres* acc, int32_t flags, VrLineFit* out);

/* Algebraic least-squares circle (the circle minimising the sum of (r_i^2 - R^2)^2).  With
 * VR_FIT_SHORT_ARC, points spanning under about a quarter turn of a circle of radius 32 or more
 * get the fit whose radius is free of that fit's bias towards small circles, where it lies no
 * farther from the points; the error returned is still the plain fit's.  Fails
 * with VR_FIT_FAILED: above 65535 points or when the points span too small an angle (out
 * untouched), for collinear points or a radius above 32767 pixels (out zeroed).  The error as
 * in vrRegresFitLine. */
int16_t vrRegresFitCircle(const regres* acc, int32_t flags, VrCircleFit* out);

/* Root-mean-square distance of the points from a given circle (centre and radius in 1/1024
 * pixel, as VR_FIT_EXTENDED gives them), as a fit error; VR_FIT_FAILED for no points, more
 * than 65535 or a radius that is not positive.  The distance is read as (d² − R²) / 2R, which
 * is the true one for points near the circle. */
int16_t vrRegresCircleDeviation(const regres* acc, const VrCircleFit* circle);

/* A piece whose points a straight line fits at most half as far as the circle fitted to the
 * merged sums, and by a quarter pixel less, is a straight side, not a piece of that arc.  A
 * piece of a curve lies nearer its circle than its chord, noisy or not, so curves pass; so does
 * a piece whose arc would stand less than 1.5 pixels off its chord (the two look the same). */
bool vrRegresStraightPiece(const regres* piece, const regres* merged);

/* Square root of a, rounded to the nearest integer. */
uint32_t vrIsqrt(uint32_t a);

#endif
