/*
 * geom.h - plane geometry on the records of georecords.h.
 *
 * Plain functions of their arguments: no state, no locks, no error globals.  Every comparison
 * uses the one absolute tolerance GEO_TOLERANCE through the vocabulary below.  Angles are
 * radians, counter-clockwise from +x.  Closest-point operations return squared distances.
 * Only the entity-list builders and the curve clippers allocate (process heap of the heap
 * layer); everything else works on caller storage.
 *
 * Ellipse angles have two readings: parametric (P(u) = c + R(rotation)(a cos u, b sin u), used
 * by geoEllipseArcEndPoints and faceting) and polar (direction from the centre minus rotation,
 * used by membership, intersections, closest points, extents and clipping).
 */
#ifndef ZELRAST_GEOM_GEOM_H
#define ZELRAST_GEOM_GEOM_H

#include "georecords.h"

#include <cmath>

constexpr double GEO_PI = 3.141592653589793;
constexpr double GEO_TWO_PI = 6.283185307179586;
constexpr double GEO_HALF_PI = 1.5707963267948966;
constexpr double GEO_THREE_HALF_PI = 4.71238898038469;

/* ---- comparison vocabulary (absolute tolerance) ---- */

inline bool geoEquals(double a, double b) {
    return std::fabs(a - b) < GEO_TOLERANCE;
}
inline bool geoClearlyGreater(double a, double b) {
    return a - b >= GEO_TOLERANCE;
}
inline bool geoClearlyLess(double a, double b) {
    return b - a >= GEO_TOLERANCE;
}
inline bool geoAtLeast(double a, double b) {
    return geoEquals(a, b) || geoClearlyGreater(a, b);
}
inline bool geoAtMost(double a, double b) {
    return geoEquals(a, b) || geoClearlyLess(a, b);
}
inline bool geoPointsCoincide(const GeoPoint* p, const GeoPoint* q) {
    return geoEquals(p->x, q->x) && geoEquals(p->y, q->y);
}

/* ---- angles, polar operations, extents (angles.cpp) ---- */

double geoNormalizeAngle(double a);
double geoVectorAngle(const GeoPoint* from, const GeoPoint* to);
int geoAngleInRange(double lo, double hi, double a);
int geoAngleInOpenRange(double lo, double hi, double a);
int geoAngleOnArc(const GeoArc* arc, double a);
double geoReflectAngle(double a, double b);
double geoNearerAngle(double a, double b, double c);

void geoPolarOffset(double r, double a, GeoPoint* out);
/* centre is the first two doubles of a GeoCircle, GeoArc or GeoEllipse. */
void geoPointAtAngle(const void* centre, double r, double a, GeoPoint* out);
void geoCartesianToPolar(const GeoPoint* v, double* length, double* angle);
void geoPointInRotatedFrame(const GeoPoint* p, double angle, const GeoPoint* origin, GeoPoint* out);

void geoResetExtents(GeoExtents* e);
void geoExtendExtents(const GeoPoint* p, GeoExtents* e);
void geoExtendExtentsByPoints(const GeoPoint* points, unsigned n, GeoExtents* e);
void geoPolylineExtents(const GeoPolyline* pl, GeoExtents* e);
void geoRectFromCorners(const GeoPoint* p1, const GeoPoint* p2, GeoPoint out[5]);

/* ---- points and lines (lines.cpp) ---- */

void geoMidpoint(const GeoPoint* a, const GeoPoint* b, GeoPoint* out);
const GeoPoint* geoNearerPoint(const GeoPoint* a, const GeoPoint* b, const GeoPoint* ref);
const GeoPoint* geoFartherPoint(const GeoPoint* a, const GeoPoint* b, const GeoPoint* ref);
int geoPointOnSegment(const GeoLine* seg, const GeoPoint* p);
int geoSnapToSegmentEnd(const GeoLine* seg, GeoPoint* p);
double geoLineFoot(const GeoLine* line, const GeoPoint* p, GeoPoint* foot);
double geoSegmentClosestPoint(const GeoLine* seg, const GeoPoint* p, GeoPoint* out);
int geoSideOfLine(const GeoLine* line, const GeoPoint* p);
int geoSideOfLineCross(const GeoLine* line, const GeoPoint* p);
int geoLineIntersect(const GeoLine* l1, const GeoLine* l2, GeoPoint* out);

/* ---- circles and arcs (circles.cpp) ---- */

int geoLineCircleIntersect(const GeoLine* line, const GeoCircle* c, GeoPoint out[2]);
int geoRadialPoints(const GeoCircle* c, const GeoPoint* p, GeoPoint out[2]);
int geoLineArcIntersect(const GeoLine* line, const GeoArc* arc, GeoPoint out[2]);
int geoArcRadialPoints(const GeoArc* arc, const GeoPoint* p, GeoPoint out[2]);
int geoPointOnCircle(const GeoCircle* c, const GeoPoint* p);
int geoPointOnArc(const GeoArc* arc, const GeoPoint* p);
int geoPointVsCircle(const GeoCircle* c, const GeoPoint* p);
int geoCircleFrom3Points(const GeoPoint* p1, const GeoPoint* p2, const GeoPoint* p3,
                         GeoCircle* out);
int geoArcFrom3Points(const GeoPoint* start, const GeoPoint* through, const GeoPoint* end,
                      GeoArc* out);
void geoArcEndPoints(const GeoArc* arc, GeoPoint* start, GeoPoint* end);
void geoArcMidpoint(const GeoArc* arc, GeoPoint* out);
int geoSnapAngleToArcEnd(const GeoArc* arc, double* a);
double geoCircleClosestPoint(const GeoCircle* c, const GeoPoint* p, GeoPoint* out);
double geoArcClosestPoint(const GeoArc* arc, const GeoPoint* p, GeoPoint* out);
int geoCircleTangentPoints(const GeoCircle* c, const GeoPoint* p, GeoPoint out[2]);
int geoArcTangentPoints(const GeoArc* arc, const GeoPoint* p, GeoPoint out[2]);

/* ---- ellipses and elliptical arcs (ellipses.cpp) ---- */

/* Coefficients of an ellipse moved to the origin; see geoEllipseCoefficients. */
struct GeoEllipseConic {
    double a2;
    double b2;
    double wx2; /* square of the half-width in x */
    double m1;  /* (y - m1 x)^2 = q1 + k1 x^2 */
    double m2;  /* (x - m2 y)^2 = q2 + k2 y^2 */
    double k1;
    double k2;
    double q1;
    double q2;
};

/*
 * An ellipse whose semi-axes are not both clearly positive and finite is degenerate: the frame
 * scale and the conic divide by them.  Operations refuse such ellipses: counts and flags come
 * back 0, squared distances DBL_MAX, and output records are left unwritten.
 */
int geoEllipseIsProper(const GeoEllipse* e);

int geoEllipseArcEndPoints(const GeoEllipse* e, GeoPoint* start, GeoPoint* end);
void geoEllipseCoefficients(const GeoEllipse* e, GeoEllipseConic* out);
int geoLineEllipseIntersect(const GeoLine* line, const GeoEllipse* e, GeoPoint out[2]);
int geoLineEllipseArcIntersect(const GeoLine* line, const GeoEllipse* e, GeoPoint out[2]);
void geoEllipseFrameCircle(const GeoEllipse* e, GeoCircle* out);
void geoEllipseToFrame(const GeoEllipse* e, const GeoPoint* p, GeoPoint* out);
void geoFrameToEllipse(const GeoEllipse* e, const GeoPoint* p, GeoPoint* out);
void geoPolarToParamAngle(const GeoEllipse* e, double phi, double* u);
void geoParamToPolarAngle(const GeoEllipse* e, double u, double* phi);
void geoEllipseArcToFrameArc(const GeoEllipse* e, GeoArc* out);
void geoEllipseArcMidpoint(const GeoEllipse* e, GeoPoint* out);
int geoPointOnEllipse(const GeoEllipse* e, const GeoPoint* p);
int geoPointVsEllipse(const GeoEllipse* e, const GeoPoint* p);
int geoPointOnEllipseArc(const GeoEllipse* e, const GeoPoint* p);
int geoEllipseRadialPoints(const GeoEllipse* e, const GeoPoint* p, GeoPoint out[2]);
int geoEllipseArcRadialPoints(const GeoEllipse* e, const GeoPoint* p, GeoPoint out[2]);
int geoEllipseTangentPoints(const GeoEllipse* e, const GeoPoint* p, GeoPoint out[2]);
int geoEllipseArcTangentPoints(const GeoEllipse* e, const GeoPoint* p, GeoPoint out[2]);
double geoEllipseClosestPoint(const GeoEllipse* e, const GeoPoint* p, GeoPoint* out);
double geoEllipseArcClosestPoint(const GeoEllipse* e, const GeoPoint* p, GeoPoint* out);
int geoEllipseArcRayEndPoints(const GeoEllipse* e, GeoPoint* start, GeoPoint* end);
void geoEllipseExtents(const GeoEllipse* e, GeoExtents* out);
void geoEllipseArcExtents(const GeoEllipse* e, GeoExtents* out);

/* ---- faceting, entity lists, extents by type (facets.cpp) ---- */

/*
 * Faceting: the caller passes n >= 1 and a vertex array of n + 1 points in pl->vertlst.  Each
 * writes n + 1 vertices (two for geoEllipseArcToPolylineByEnds with n = 1), closed = 0, and
 * refreshes pl->extents.  1 on success; 0 for n < 1, with the polyline untouched.
 */
int geoArcToPolyline(const GeoArc* arc, int n, GeoPolyline* pl);
int geoCircleToPolyline(const GeoCircle* c, int n, GeoPolyline* pl);
int geoEllipseArcToPolyline(const GeoEllipse* e, int n, GeoPolyline* pl);
int geoEllipseArcToPolylineByEnds(const GeoEllipse* e, int n, GeoPolyline* pl);
int geoEllipseToPolyline(const GeoEllipse* e, int n, GeoPolyline* pl);

void* geoAllocEntityData(int type);
void geoFreeEntityData(void* ignored, void* data);
GeoEntityNode* geoNewEntityNode(int type);
void geoFreeEntityList(GeoEntityNode* node);
/* Appends a new node of type to *list, creating the header (memAlloc, freed with memFree by
 * its owner) with the first node; null, with the list as it was, when an allocation fails or
 * the type is unknown. */
GeoEntityNode* geoAppendEntity(GeoEntityList** list, int type);

void geoEntityExtents(int type, const void* data, GeoExtents* out);
void geoLineExtents(const GeoLine* l, GeoExtents* out);
void geoCircleExtents(const GeoCircle* c, GeoExtents* out);
void geoArcExtents(const GeoArc* arc, GeoExtents* out);

/* ---- clipping by a rectangle (clip.cpp) ---- */

enum GeoClipResult {
    GEO_CLIP_REFUSED = 0, /* allocation failed or degenerate ellipse; no list returned */
    GEO_CLIP_INSIDE = 1,
    GEO_CLIP_OUTSIDE = 2,
    GEO_CLIP_CUT = 3
};

enum GeoOutcode { GEO_OUT_LEFT = 1, GEO_OUT_RIGHT = 2, GEO_OUT_BELOW = 4, GEO_OUT_ABOVE = 8 };

/* A crossing of an ellipse with a rectangle edge, sorted by its polar direction. */
struct GeoCrossing {
    double angle;
    GeoPoint point;
};

int geoRectOutcode(const GeoPoint* p, const GeoExtents* r);
int geoPointInRect(const GeoPoint* p, const GeoExtents* r);
int geoClipLineToRect(const GeoLine* seg, const GeoExtents* r, GeoLine* inside, GeoLine* before,
                      GeoLine* after);
int geoClipCircleToRect(const GeoCircle* c, const GeoExtents* r, int wantOutside,
                        GeoEntityList** inside, GeoEntityList** outside);
int geoClipArcToRect(const GeoArc* arc, const GeoExtents* r, int wantOutside,
                     GeoEntityList** inside, GeoEntityList** outside);
int geoClipEllipseToRect(const GeoEllipse* e, const GeoExtents* r, int wantOutside,
                         GeoEntityList** inside, GeoEntityList** outside);
int geoClipEllipseArcToRect(const GeoEllipse* e, const GeoExtents* r, int wantOutside,
                            GeoEntityList** inside, GeoEntityList** outside);
int geoRectBoundaryPath(const GeoLine* ends, const GeoExtents* r, int direction, int n,
                        GeoPoint* out);

int geoEdgeCircleCrossings(const GeoLine* edge, const GeoCircle* c, GeoPoint* pts, int* count);
int geoEdgeArcCrossings(const GeoLine* edge, const GeoArc* arc, GeoPoint* pts, int* count);
int geoEdgeEllipseCrossings(const GeoLine* edge, const GeoEllipse* e, GeoCrossing* recs,
                            int* count);
int geoEdgeEllipseArcCrossings(const GeoLine* edge, const GeoEllipse* e, GeoCrossing* recs,
                               int* count);
int geoCompareDoubles(const void* a, const void* b);
int geoCompareCrossings(const void* a, const void* b);

#endif
