/*
 * circles.cpp - circles and arcs.
 *
 *   geoLineCircleIntersect, geoRadialPoints, geoLineArcIntersect, geoArcRadialPoints,
 *   geoPointOnCircle, geoPointOnArc, geoPointVsCircle, geoCircleFrom3Points, geoArcFrom3Points,
 *   geoArcEndPoints, geoArcMidpoint, geoSnapAngleToArcEnd, geoCircleClosestPoint,
 *   geoArcClosestPoint, geoCircleTangentPoints, geoArcTangentPoints
 *
 * A GeoArc may stand wherever a GeoCircle is read (its first three fields are one).  A point is
 * on an arc when it is on the circle and its direction passes geoAngleOnArc; there is no other
 * membership test.  Line intersections solve the circle in slope form around the centre, so
 * the two points come back in increasing x (increasing y for a vertical line).
 */
#include "geom.h"
#include "geompriv.h"

#include <cfloat>
#include <cmath>

static GeoCircle geoCircleOf(const GeoArc* arc) {
    return {arc->xcenter, arc->ycenter, arc->radius};
}

/* Points where the infinite line meets the circle: 0, 1 (tangent within the tolerance) or 2,
 * in increasing x, or increasing y for a vertical line. */
int geoLineCircleIntersect(const GeoLine* line, const GeoCircle* c, GeoPoint out[2]) {
    double xc = c->xcenter, yc = c->ycenter;
    double dx = line->x2 - line->x1;
    double r2 = c->radius * c->radius;
    if (std::fabs(dx) < GEO_TOLERANCE) {
        double f = (line->x1 - xc) * (line->x1 - xc);
        if (r2 - f < 0.0) return 0;
        if (std::fabs(r2 - f) < GEO_TOLERANCE) {
            out[0] = {line->x1, yc};
            return 1;
        }
        double g = std::sqrt(r2 - f);
        out[0] = {line->x1, yc - g};
        out[1] = {line->x1, yc + g};
        return 2;
    }
    double m = (line->y2 - line->y1) / dx;
    double f = (line->y1 - yc) - m * (line->x1 - xc);
    double G = m * m + 1.0;
    double D = r2 * G - f * f;
    if (D < 0.0) return 0;
    if (std::fabs(D) < GEO_TOLERANCE) {
        double u = -m * f / G;
        out[0] = {xc + u, yc + m * u + f};
        return 1;
    }
    double s = std::sqrt(D);
    double u0 = (-m * f - s) / G, u1 = (-m * f + s) / G;
    out[0] = {xc + u0, yc + m * u0 + f};
    out[1] = {xc + u1, yc + m * u1 + f};
    return 2;
}

/* Where the line through p and the centre meets the circle; 0 when p is the centre. */
int geoRadialPoints(const GeoCircle* c, const GeoPoint* p, GeoPoint out[2]) {
    GeoPoint centre = {c->xcenter, c->ycenter};
    if (geoPointsCoincide(p, &centre)) return 0;
    GeoLine l = {p->x, p->y, c->xcenter, c->ycenter};
    return geoLineCircleIntersect(&l, c, out);
}

/* Keeps, in order, the n points of pts that lie on the arc; returns how many. */
static int geoKeepOnArc(const GeoArc* arc, const GeoPoint* pts, int n, GeoPoint out[2]) {
    int kept = 0;
    for (int i = 0; i < n; i++) {
        if (geoPointOnArc(arc, &pts[i])) out[kept++] = pts[i];
    }
    return kept;
}

int geoLineArcIntersect(const GeoLine* line, const GeoArc* arc, GeoPoint out[2]) {
    GeoCircle circle = geoCircleOf(arc);
    GeoPoint pts[2];
    int n = geoLineCircleIntersect(line, &circle, pts);
    return geoKeepOnArc(arc, pts, n, out);
}

int geoArcRadialPoints(const GeoArc* arc, const GeoPoint* p, GeoPoint out[2]) {
    GeoCircle circle = geoCircleOf(arc);
    GeoPoint pts[2];
    int n = geoRadialPoints(&circle, p, pts);
    return geoKeepOnArc(arc, pts, n, out);
}

int geoPointOnCircle(const GeoCircle* c, const GeoPoint* p) {
    GeoPoint centre = {c->xcenter, c->ycenter};
    return geoEquals(std::sqrt(geoDist2(p, &centre)), c->radius);
}

int geoPointOnArc(const GeoArc* arc, const GeoPoint* p) {
    GeoCircle circle = geoCircleOf(arc);
    GeoPoint centre = {arc->xcenter, arc->ycenter};
    return geoPointOnCircle(&circle, p) && geoAngleOnArc(arc, geoVectorAngle(&centre, p));
}

/* 1 on (squared distance within the tolerance of r squared), 2 inside, 3 outside. */
int geoPointVsCircle(const GeoCircle* c, const GeoPoint* p) {
    GeoPoint centre = {c->xcenter, c->ycenter};
    double d2 = geoDist2(&centre, p);
    double r2 = c->radius * c->radius;
    if (std::fabs(d2 - r2) < GEO_TOLERANCE) return 1;
    return d2 < r2 ? 2 : 3;
}

/* Circumcircle; 0 (out unchanged) when twice the cross product is within the tolerance, which
 * in squared units also refuses very small triangles. */
int geoCircleFrom3Points(const GeoPoint* p1, const GeoPoint* p2, const GeoPoint* p3,
                         GeoCircle* out) {
    double ax = p3->x - p1->x, ay = p3->y - p1->y;
    double bx = p2->x - p1->x, by = p2->y - p1->y;
    double D = 2.0 * (ax * by - ay * bx);
    if (std::fabs(D) < GEO_TOLERANCE) return 0;
    double A = ax * ax + ay * ay, B = bx * bx + by * by;
    double ox = (A * by - B * ay) / D, oy = (B * ax - A * bx) / D;
    *out = {p1->x + ox, p1->y + oy, std::sqrt(ox * ox + oy * oy)};
    return 1;
}

/* Arc through three points, counter-clockwise so that it holds through: when through is not
 * on the arc from start to end, the ends are exchanged.  0 (out unchanged) when collinear. */
int geoArcFrom3Points(const GeoPoint* start, const GeoPoint* through, const GeoPoint* end,
                      GeoArc* out) {
    GeoCircle c;
    if (!geoCircleFrom3Points(start, through, end, &c)) return 0;
    GeoPoint centre = {c.xcenter, c.ycenter};
    double st = geoVectorAngle(&centre, start);
    double en = geoVectorAngle(&centre, end);
    if (!geoAngleInRange(st, en, geoVectorAngle(&centre, through))) {
        double t = st;
        st = en;
        en = t;
    }
    *out = {c.xcenter, c.ycenter, c.radius, st, en};
    return 1;
}

void geoArcEndPoints(const GeoArc* arc, GeoPoint* start, GeoPoint* end) {
    geoPointAtAngle(arc, arc->radius, arc->stangle, start);
    geoPointAtAngle(arc, arc->radius, arc->endangle, end);
}

/* The point halfway round the arc: the mean of the end angles, or its opposite when the mean
 * is off the arc (an arc through angle 0). */
void geoArcMidpoint(const GeoArc* arc, GeoPoint* out) {
    double m = (arc->stangle + arc->endangle) * 0.5;
    double a = geoAngleOnArc(arc, m) ? geoNormalizeAngle(m) : geoNormalizeAngle(m + GEO_PI);
    geoPointAtAngle(arc, arc->radius, a, out);
}

/* 0 when a is on the arc; otherwise a becomes the nearer end angle (plain difference) and the
 * result is 1 for stangle, 2 for endangle. */
int geoSnapAngleToArcEnd(const GeoArc* arc, double* a) {
    if (geoAngleOnArc(arc, *a)) return 0;
    double ds = geoNormalizeAngle(std::fabs(*a - arc->stangle));
    double de = geoNormalizeAngle(std::fabs(*a - arc->endangle));
    *a = geoClearlyLess(de, ds) ? arc->endangle : arc->stangle;
    return geoEquals(*a, arc->stangle) ? 1 : 2;
}

/* Nearer of the radial points; (xc + r, yc) and r squared when p is the centre. */
double geoCircleClosestPoint(const GeoCircle* c, const GeoPoint* p, GeoPoint* out) {
    GeoPoint pts[2];
    int n = geoRadialPoints(c, p, pts);
    double d2;
    if (geoNearerPoint(pts, n, p, out, &d2)) return d2;
    *out = {c->xcenter + c->radius, c->ycenter};
    return c->radius * c->radius;
}

/* Among the radial points on the arc and, when fewer than two, the end point then the start
 * point, the first strictly nearest.  Two radial points on the arc make the end points moot. */
double geoArcClosestPoint(const GeoArc* arc, const GeoPoint* p, GeoPoint* out) {
    GeoPoint cand[4];
    int n = geoArcRadialPoints(arc, p, cand);
    if (n < 2) {
        geoArcEndPoints(arc, &cand[n + 1], &cand[n]);
        n += 2;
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

/* Tangent points from p: 0 inside, 1 on the circle (out[0] = p), 2 with the counter-clockwise
 * one first (seen from the centre towards p). */
int geoCircleTangentPoints(const GeoCircle* c, const GeoPoint* p, GeoPoint out[2]) {
    double vx = p->x - c->xcenter, vy = p->y - c->ycenter;
    double d2 = vx * vx + vy * vy;
    double r2 = c->radius * c->radius;
    if (std::fabs(d2 - r2) < GEO_TOLERANCE) {
        out[0] = *p;
        return 1;
    }
    if (d2 < r2) return 0;
    double a = r2 / d2;
    double s = std::sqrt(a - a * a);
    double bx = c->xcenter + a * vx, by = c->ycenter + a * vy;
    out[0] = {bx - s * vy, by + s * vx};
    out[1] = {bx + s * vy, by - s * vx};
    return 2;
}

int geoArcTangentPoints(const GeoArc* arc, const GeoPoint* p, GeoPoint out[2]) {
    GeoCircle circle = geoCircleOf(arc);
    GeoPoint pts[2];
    int n = geoCircleTangentPoints(&circle, p, pts);
    return geoKeepOnArc(arc, pts, n, out);
}
