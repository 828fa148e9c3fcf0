/*
 * ellipses.cpp - ellipses and elliptical arcs.
 *
 *   geoEllipseIsProper, geoEllipseArcEndPoints, geoEllipseCoefficients, geoLineEllipseIntersect,
 *   geoLineEllipseArcIntersect, geoEllipseFrameCircle, geoEllipseToFrame, geoFrameToEllipse,
 *   geoPolarToParamAngle, geoParamToPolarAngle, geoEllipseArcToFrameArc, geoEllipseArcMidpoint,
 *   geoPointOnEllipse, geoPointVsEllipse, geoPointOnEllipseArc, geoEllipseRadialPoints,
 *   geoEllipseArcRadialPoints, geoEllipseTangentPoints, geoEllipseArcTangentPoints,
 *   geoEllipseClosestPoint, geoEllipseArcClosestPoint, geoEllipseArcRayEndPoints,
 *   geoEllipseExtents, geoEllipseArcExtents
 *
 * Two tools carry the work.  The conic coefficients (GeoEllipseConic) write the ellipse, moved
 * to the origin, as (y - m1 x)^2 = q1 + k1 x^2 and as (x - m2 y)^2 = q2 + k2 y^2, so a line in
 * slope form meets it in the roots of one quadratic.  The normalised frame (translate, turn by
 * -rotation, shrink the longer axis) makes the ellipse a circle of radius min(a, b), where the
 * circle operations give point tests and tangents; note that the tolerance then applies to
 * squared frame lengths.  End angles are polar here except in geoEllipseArcEndPoints.
 */
#include "geom.h"
#include "geompriv.h"

#include <cfloat>
#include <cmath>

/* Both semi-axes clearly positive and finite: the frame scale and the conic are defined. */
int geoEllipseIsProper(const GeoEllipse* e) {
    return std::isfinite(e->xradius) && std::isfinite(e->yradius) &&
           geoClearlyGreater(e->xradius, 0.0) && geoClearlyGreater(e->yradius, 0.0);
}

/* Parametric point P(u). */
static void geoEllipseParamPoint(const GeoEllipse* e, double u, GeoPoint* out) {
    double c = std::cos(e->rotation), s = std::sin(e->rotation);
    double x = e->xradius * std::cos(u), y = e->yradius * std::sin(u);
    out->x = e->xcenter + x * c - y * s;
    out->y = e->ycenter + x * s + y * c;
}

/* Polar angle of p: its direction from the centre less the rotation, in [0, 2*pi]. */
static double geoEllipsePolarAngle(const GeoEllipse* e, const GeoPoint* p) {
    GeoPoint c = {e->xcenter, e->ycenter};
    return geoNormalizeAngle(geoVectorAngle(&c, p) - e->rotation);
}

/* The parametric end points; always 1. */
int geoEllipseArcEndPoints(const GeoEllipse* e, GeoPoint* start, GeoPoint* end) {
    geoEllipseParamPoint(e, e->stangle, start);
    geoEllipseParamPoint(e, e->endangle, end);
    return 1;
}

/* Conic coefficients of the ellipse moved to the origin; out unwritten when degenerate. */
void geoEllipseCoefficients(const GeoEllipse* e, GeoEllipseConic* out) {
    if (!geoEllipseIsProper(e)) return;
    double s = std::sin(e->rotation), c = std::cos(e->rotation);
    double a = e->xradius, b = e->yradius;
    out->a2 = a * a;
    out->b2 = b * b;
    out->wx2 = out->a2 * c * c + out->b2 * s * s;
    out->m1 = (out->a2 - out->b2) * s * c / out->wx2;
    double ab = a * b / out->wx2;
    out->k1 = -ab * ab;
    double g = 1.0 / (out->m1 * out->m1 - out->k1);
    out->m2 = g * out->m1;
    out->k2 = g * g * out->k1;
    out->q1 = -out->k1 * out->wx2;
    out->q2 = g * out->q1;
}

/* Points where the infinite line meets the ellipse: 0, 1 or 2, the root with the larger free
 * coordinate first.  Both outputs are cleared to (0, 0) first. */
int geoLineEllipseIntersect(const GeoLine* line, const GeoEllipse* e, GeoPoint out[2]) {
    out[0] = {0.0, 0.0};
    out[1] = {0.0, 0.0};
    double X1 = line->x1 - e->xcenter, Y1 = line->y1 - e->ycenter;
    double dx = line->x2 - line->x1, dy = line->y2 - line->y1;
    if (!geoEllipseIsProper(e) || (geoEquals(dx, 0.0) && geoEquals(dy, 0.0))) return 0;
    GeoEllipseConic q;
    geoEllipseCoefficients(e, &q);
    bool byY = geoEquals(dx, 0.0); /* x = s y + k */
    double s = byY ? dx / dy : dy / dx;
    double k = byY ? X1 - s * Y1 : Y1 - s * X1;
    double m = byY ? q.m2 : q.m1, kk = byY ? q.k2 : q.k1, qq = byY ? q.q2 : q.q1;
    double l = s - m;
    double A = l * l - kk, B = 2.0 * l * k, C = k * k - qq;
    double D = B * B - 4.0 * C * A;
    double v[2];
    int n;
    if (std::fabs(D) < GEO_TOLERANCE) {
        v[0] = -B / (2.0 * A);
        n = 1;
    } else if (D <= -GEO_TOLERANCE) {
        return 0;
    } else {
        double r = std::sqrt(D);
        v[0] = (-B + r) / (2.0 * A);
        v[1] = (-B - r) / (2.0 * A);
        n = 2;
    }
    for (int i = 0; i < n; i++) {
        double w = s * v[i] + k;
        out[i] = byY ? GeoPoint{w + e->xcenter, v[i] + e->ycenter}
                     : GeoPoint{v[i] + e->xcenter, w + e->ycenter};
    }
    if (n == 2 && geoPointsCoincide(&out[0], &out[1])) return 1;
    return n;
}

/* Keeps, in order, the n points of pts that lie on the elliptical arc. */
static int geoKeepOnEllipseArc(const GeoEllipse* e, const GeoPoint* pts, int n, GeoPoint out[2]) {
    int kept = 0;
    for (int i = 0; i < n; i++) {
        if (geoPointOnEllipseArc(e, &pts[i])) out[kept++] = pts[i];
    }
    return kept;
}

int geoLineEllipseArcIntersect(const GeoLine* line, const GeoEllipse* e, GeoPoint out[2]) {
    GeoPoint pts[2];
    int n = geoLineEllipseIntersect(line, e, pts);
    return geoKeepOnEllipseArc(e, pts, n, out);
}

void geoEllipseFrameCircle(const GeoEllipse* e, GeoCircle* out) {
    *out = {0.0, 0.0, e->xradius < e->yradius ? e->xradius : e->yradius};
}

/* p in the normalised frame, where the ellipse is the circle of radius min(a, b). */
void geoEllipseToFrame(const GeoEllipse* e, const GeoPoint* p, GeoPoint* out) {
    if (!geoEllipseIsProper(e)) return;
    double c = std::cos(e->rotation), s = std::sin(e->rotation);
    double dx = p->x - e->xcenter, dy = p->y - e->ycenter;
    double X = c * dx + s * dy, Y = c * dy - s * dx;
    if (e->xradius > e->yradius)
        X = (e->yradius / e->xradius) * X;
    else
        Y = (e->xradius / e->yradius) * Y;
    *out = {X, Y};
}

/* Inverse of geoEllipseToFrame; p and out may be the same record. */
void geoFrameToEllipse(const GeoEllipse* e, const GeoPoint* p, GeoPoint* out) {
    if (!geoEllipseIsProper(e)) return;
    double X = p->x, Y = p->y;
    if (e->xradius > e->yradius)
        X = e->xradius * X / e->yradius;
    else
        Y = e->yradius * Y / e->xradius;
    double c = std::cos(e->rotation), s = std::sin(e->rotation);
    *out = {c * X - s * Y + e->xcenter, c * Y + s * X + e->ycenter};
}

/* Parametric angle of the point whose polar angle is phi, in the quadrant of phi. */
void geoPolarToParamAngle(const GeoEllipse* e, double phi, double* u) {
    double p = geoNormalizeAngle(phi);
    *u = geoNormalizeAngle(std::atan2(e->xradius * std::sin(p), e->yradius * std::cos(p)));
}

void geoParamToPolarAngle(const GeoEllipse* e, double u, double* phi) {
    double v = geoNormalizeAngle(u);
    *phi = geoNormalizeAngle(std::atan2(e->yradius * std::sin(v), e->xradius * std::cos(v)));
}

/* The arc's image in the normalised frame: frame circle, parametric end angles. */
void geoEllipseArcToFrameArc(const GeoEllipse* e, GeoArc* out) {
    GeoCircle c;
    geoEllipseFrameCircle(e, &c);
    double st, en;
    geoPolarToParamAngle(e, e->stangle, &st);
    geoPolarToParamAngle(e, e->endangle, &en);
    *out = {c.xcenter, c.ycenter, c.radius, st, en};
}

/* Midpoint of the arc in parameter, found on the frame arc and mapped back. */
void geoEllipseArcMidpoint(const GeoEllipse* e, GeoPoint* out) {
    if (!geoEllipseIsProper(e)) return;
    GeoArc fa;
    GeoPoint m;
    geoEllipseArcToFrameArc(e, &fa);
    geoArcMidpoint(&fa, &m);
    geoFrameToEllipse(e, &m, out);
}

/* Squared frame distance of p from the centre; r2 receives the frame radius squared. */
static double geoFrameDist2(const GeoEllipse* e, const GeoPoint* p, double* r2) {
    GeoPoint q;
    geoEllipseToFrame(e, p, &q);
    double r = e->xradius < e->yradius ? e->xradius : e->yradius;
    *r2 = r * r;
    return q.x * q.x + q.y * q.y;
}

int geoPointOnEllipse(const GeoEllipse* e, const GeoPoint* p) {
    if (!geoEllipseIsProper(e)) return 0;
    double r2, d2 = geoFrameDist2(e, p, &r2);
    return std::fabs(r2 - d2) < GEO_TOLERANCE;
}

/* 1 on, 2 inside, 3 outside; 0 for a degenerate ellipse. */
int geoPointVsEllipse(const GeoEllipse* e, const GeoPoint* p) {
    if (!geoEllipseIsProper(e)) return 0;
    double r2, d2 = geoFrameDist2(e, p, &r2);
    if (std::fabs(d2 - r2) < GEO_TOLERANCE) return 1;
    return d2 < r2 ? 2 : 3;
}

int geoPointOnEllipseArc(const GeoEllipse* e, const GeoPoint* p) {
    return geoPointOnEllipse(e, p) &&
           geoAngleInRange(e->stangle, e->endangle, geoEllipsePolarAngle(e, p));
}

/* Where the line through p and the centre meets the ellipse; 0 when p is the centre. */
int geoEllipseRadialPoints(const GeoEllipse* e, const GeoPoint* p, GeoPoint out[2]) {
    GeoPoint c = {e->xcenter, e->ycenter};
    if (geoPointsCoincide(p, &c)) return 0;
    GeoLine l = {p->x, p->y, c.x, c.y};
    return geoLineEllipseIntersect(&l, e, out);
}

int geoEllipseArcRadialPoints(const GeoEllipse* e, const GeoPoint* p, GeoPoint out[2]) {
    GeoPoint pts[2];
    int n = geoEllipseRadialPoints(e, p, pts);
    return geoKeepOnEllipseArc(e, pts, n, out);
}

/* Tangent points from p, found on the frame circle: 0 inside (or degenerate), 1 on the
 * ellipse, 2 with the counter-clockwise one first. */
int geoEllipseTangentPoints(const GeoEllipse* e, const GeoPoint* p, GeoPoint out[2]) {
    if (!geoEllipseIsProper(e)) return 0;
    GeoCircle fc;
    GeoPoint q;
    geoEllipseFrameCircle(e, &fc);
    geoEllipseToFrame(e, p, &q);
    int n = geoCircleTangentPoints(&fc, &q, out);
    for (int i = 0; i < n; i++)
        geoFrameToEllipse(e, &out[i], &out[i]);
    return n;
}

int geoEllipseArcTangentPoints(const GeoEllipse* e, const GeoPoint* p, GeoPoint out[2]) {
    GeoPoint pts[2];
    int n = geoEllipseTangentPoints(e, p, pts);
    return geoKeepOnEllipseArc(e, pts, n, out);
}

/* Nearer radial point (the second on ties); from the centre, the vertex of the shorter axis.
 * DBL_MAX with out unwritten for a degenerate ellipse. */
double geoEllipseClosestPoint(const GeoEllipse* e, const GeoPoint* p, GeoPoint* out) {
    if (!geoEllipseIsProper(e)) return DBL_MAX;
    GeoPoint pts[2];
    int n = geoEllipseRadialPoints(e, p, pts);
    double d2;
    if (geoNearerPoint(pts, n, p, out, &d2)) return d2;
    double a = e->xradius, b = e->yradius;
    if (a < b) {
        geoPointAtAngle(e, a, e->rotation, out);
        return a * a;
    }
    geoPointAtAngle(e, b, e->rotation + GEO_HALF_PI, out);
    return b * b;
}

/* The point where the ray from the centre in direction dir meets the ellipse; 0 when the
 * ray misses it. */
static int geoEllipseRayPoint(const GeoEllipse* e, double dir, GeoPoint* out) {
    double R = (e->xradius > e->yradius ? e->xradius : e->yradius) + 1000.0;
    GeoPoint far;
    geoPointAtAngle(e, R, dir, &far);
    GeoLine ray = {e->xcenter, e->ycenter, far.x, far.y};
    GeoPoint pts[2];
    int n = geoLineEllipseIntersect(&ray, e, pts);
    for (int i = 0; i < n; i++) {
        if (geoPointOnSegment(&ray, &pts[i])) {
            *out = pts[i];
            return 1;
        }
    }
    return 0;
}

/* The polar end points, by rays from the centre: 1 when both rays met the ellipse; 0 when the
 * start ray missed (nothing written) or the end ray missed (start written). */
int geoEllipseArcRayEndPoints(const GeoEllipse* e, GeoPoint* start, GeoPoint* end) {
    if (!geoEllipseRayPoint(e, geoNormalizeAngle(e->rotation + e->stangle), start)) return 0;
    return geoEllipseRayPoint(e, geoNormalizeAngle(e->rotation + e->endangle), end);
}

/* First strictly nearest of the radial points on the arc and, when fewer than two, the polar
 * end points (start first).  DBL_MAX with out unwritten when there is no candidate. */
double geoEllipseArcClosestPoint(const GeoEllipse* e, const GeoPoint* p, GeoPoint* out) {
    GeoPoint cand[4];
    int n = geoEllipseArcRadialPoints(e, p, cand);
    if (n < 2 && geoEllipseRayPoint(e, geoNormalizeAngle(e->rotation + e->stangle), &cand[n])) {
        n++;
        if (geoEllipseRayPoint(e, geoNormalizeAngle(e->rotation + e->endangle), &cand[n])) n++;
    }
    double best = DBL_MAX;
    for (int i = 0; i < n; i++) {
        double d2 = geoDist2(&cand[i], p);
        if (d2 < best) {
            best = d2;
            *out = cand[i];
        }
    }
    return best;
}

/* Bounding box of the whole ellipse. */
void geoEllipseExtents(const GeoEllipse* e, GeoExtents* out) {
    double w, h;
    if (geoEquals(e->rotation, 0.0)) {
        w = e->xradius;
        h = e->yradius;
    } else {
        double s = std::sin(e->rotation), c = std::cos(e->rotation);
        double a2 = e->xradius * e->xradius, b2 = e->yradius * e->yradius;
        double wx2 = a2 * c * c + b2 * s * s;
        double hh = a2 + b2 - wx2; /* a^2 S^2 + b^2 C^2, kept from rounding below 0 */
        w = std::sqrt(wx2);
        h = std::sqrt(hh > 0.0 ? hh : 0.0);
    }
    *out = {e->xcenter - w, e->ycenter - h, e->xcenter + w, e->ycenter + h};
}

/* Bounding box of the arc: its stored end points and the extreme points of the ellipse whose
 * polar angle lies on the arc.  out unchanged for a degenerate ellipse. */
void geoEllipseArcExtents(const GeoEllipse* e, GeoExtents* out) {
    if (!geoEllipseIsProper(e)) return;
    GeoEllipseConic q;
    geoEllipseCoefficients(e, &q);
    double w = std::sqrt(q.wx2);
    double hh = q.a2 + q.b2 - q.wx2;
    double h = std::sqrt(hh > 0.0 ? hh : 0.0);
    double xc = e->xcenter, yc = e->ycenter;
    GeoPoint ext[4] = {{xc + w, yc + q.m1 * w},
                       {xc + q.m2 * h, yc + h},
                       {xc - w, yc - q.m1 * w},
                       {xc - q.m2 * h, yc - h}};
    geoResetExtents(out);
    geoExtendExtents(&e->stpoint, out);
    geoExtendExtents(&e->endpoint, out);
    for (const GeoPoint& p : ext) {
        if (geoAngleInRange(e->stangle, e->endangle, geoEllipsePolarAngle(e, &p)))
            geoExtendExtents(&p, out);
    }
}
