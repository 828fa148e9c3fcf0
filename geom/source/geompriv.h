/*
 * geompriv.h - small helpers shared by the geom sources; not part of the library's interface.
 */
#ifndef ZELRAST_GEOM_SOURCE_GEOMPRIV_H
#define ZELRAST_GEOM_SOURCE_GEOMPRIV_H

#include "geom.h"

/* Squared distance between two points. */
static inline double geoDist2(const GeoPoint* a, const GeoPoint* b) {
    double dx = a->x - b->x, dy = a->y - b->y;
    return dx * dx + dy * dy;
}

/* Of the n (0..2) candidate points, writes the one nearer p to out (the second on a tie) and
 * its squared distance to *d2; 0 with both unwritten when n is 0, else 1. */
static inline int geoNearerPoint(const GeoPoint pts[2], int n, const GeoPoint* p, GeoPoint* out,
                                 double* d2) {
    if (n == 2) {
        double d0 = geoDist2(&pts[0], p), d1 = geoDist2(&pts[1], p);
        *out = d0 < d1 ? pts[0] : pts[1];
        *d2 = d0 < d1 ? d0 : d1;
        return 1;
    }
    if (n == 1) {
        *out = pts[0];
        *d2 = geoDist2(&pts[0], p);
        return 1;
    }
    return 0;
}

#endif
