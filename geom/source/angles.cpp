/*
 * angles.cpp - angles, polar operations and extents.
 *
 *   geoNormalizeAngle, geoVectorAngle, geoAngleInRange, geoAngleInOpenRange, geoAngleOnArc,
 *   geoReflectAngle, geoNearerAngle, geoPolarOffset, geoPointAtAngle, geoCartesianToPolar,
 *   geoPointInRotatedFrame, geoResetExtents, geoExtendExtents, geoExtendExtentsByPoints,
 *   geoPolylineExtents, geoRectFromCorners
 *
 * Angles are folded into [0, 2*pi] with the module tolerance, so a value a hair below 0 folds
 * to its absolute value and a negative whole turn folds to 2*pi, not 0; callers that compare
 * angles rely on exactly this folding.  Range tests take the bounds as given and treat a range
 * whose low end is not below its high end as one that passes through angle 0.
 */
#include "geom.h"

#include <cfloat>
#include <cmath>

/* Folds a into [0, 2*pi]; see the file comment for the values at the ends. */
double geoNormalizeAngle(double a) {
    double r = std::fabs(a);
    if (geoAtLeast(r, GEO_TWO_PI)) r = std::fmod(r, GEO_TWO_PI);
    return geoClearlyLess(a, 0.0) ? GEO_TWO_PI - r : r;
}

/* Direction of from -> to; 0 when the points coincide within the tolerance. */
double geoVectorAngle(const GeoPoint* from, const GeoPoint* to) {
    double dx = to->x - from->x;
    double dy = to->y - from->y;
    if (geoEquals(dx, 0.0) && geoEquals(dy, 0.0)) return 0.0;
    return geoNormalizeAngle(std::atan2(dy, dx));
}

/* Closed range test; lo >= hi (exact) is a range through 0, lo == hi holds every angle. */
int geoAngleInRange(double lo, double hi, double a) {
    if (lo < hi) return geoAtLeast(a, lo) && geoAtMost(a, hi);
    return geoAtLeast(a, lo) || geoAtMost(a, hi);
}

/* As geoAngleInRange with both bounds excluded beyond the tolerance. */
int geoAngleInOpenRange(double lo, double hi, double a) {
    if (lo < hi) return geoClearlyGreater(a, lo) && geoClearlyLess(a, hi);
    return geoClearlyGreater(a, lo) || geoClearlyLess(a, hi);
}

int geoAngleOnArc(const GeoArc* arc, double a) {
    return geoAngleInRange(arc->stangle, arc->endangle, geoNormalizeAngle(a));
}

double geoReflectAngle(double a, double b) {
    return geoNormalizeAngle(2.0 * b - a);
}

/* Whichever of a and b lies nearer to c, measured as a plain difference (not the shorter way
 * round); ties within the tolerance keep a. */
double geoNearerAngle(double a, double b, double c) {
    double da = geoNormalizeAngle(std::fabs(c - a));
    double db = geoNormalizeAngle(std::fabs(c - b));
    return geoClearlyLess(db, da) ? b : a;
}

void geoPolarOffset(double r, double a, GeoPoint* out) {
    out->x = r * std::cos(a);
    out->y = r * std::sin(a);
}

/* centre + (r cos a, r sin a); the record needs only its first two doubles to be the centre. */
void geoPointAtAngle(const void* centre, double r, double a, GeoPoint* out) {
    const double* c = static_cast<const double*>(centre);
    out->x = c[0] + r * std::cos(a);
    out->y = c[1] + r * std::sin(a);
}

void geoCartesianToPolar(const GeoPoint* v, double* length, double* angle) {
    *length = std::sqrt(v->x * v->x + v->y * v->y);
    *angle = geoNormalizeAngle(std::atan2(v->y, v->x));
}

/* Coordinates of p relative to origin in axes turned by angle; (0, 0) when they coincide. */
void geoPointInRotatedFrame(const GeoPoint* p, double angle, const GeoPoint* origin,
                            GeoPoint* out) {
    double dx = p->x - origin->x;
    double dy = p->y - origin->y;
    double a = geoVectorAngle(origin, p);
    double d = std::sqrt(dx * dx + dy * dy);
    if (geoPointsCoincide(p, origin)) d = 0.0;
    out->x = d * std::cos(a - angle);
    out->y = d * std::sin(a - angle);
}

void geoResetExtents(GeoExtents* e) {
    e->xmin = DBL_MAX;
    e->ymin = DBL_MAX;
    e->xmax = -DBL_MAX;
    e->ymax = -DBL_MAX;
}

/* Grows e over p; a point within the tolerance outside a bound leaves that bound alone. */
void geoExtendExtents(const GeoPoint* p, GeoExtents* e) {
    if (geoClearlyLess(p->x, e->xmin)) e->xmin = p->x;
    if (geoClearlyGreater(p->x, e->xmax)) e->xmax = p->x;
    if (geoClearlyLess(p->y, e->ymin)) e->ymin = p->y;
    if (geoClearlyGreater(p->y, e->ymax)) e->ymax = p->y;
}

void geoExtendExtentsByPoints(const GeoPoint* points, unsigned n, GeoExtents* e) {
    for (unsigned i = 0; i < n; i++)
        geoExtendExtents(&points[i], e);
}

/* Resets e and grows it over the vertices; e may be &pl->extents. */
void geoPolylineExtents(const GeoPolyline* pl, GeoExtents* e) {
    geoResetExtents(e);
    if (pl->vertcnt > 0)
        geoExtendExtentsByPoints(pl->vertlst, static_cast<unsigned>(pl->vertcnt), e);
}

/* The closed outline of the rectangle spanned by two corners, from its lower-left corner
 * counter-clockwise in a y-up plane. */
void geoRectFromCorners(const GeoPoint* p1, const GeoPoint* p2, GeoPoint out[5]) {
    GeoExtents e;
    geoResetExtents(&e);
    geoExtendExtents(p1, &e);
    geoExtendExtents(p2, &e);
    out[0] = {e.xmin, e.ymin};
    out[1] = {e.xmax, e.ymin};
    out[2] = {e.xmax, e.ymax};
    out[3] = {e.xmin, e.ymax};
    out[4] = out[0];
}
