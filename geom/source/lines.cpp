/*
 * lines.cpp - points and straight lines.
 *
 *   geoMidpoint, geoNearerPoint, geoFartherPoint, geoPointOnSegment, geoSnapToSegmentEnd,
 *   geoLineFoot, geoSegmentClosestPoint, geoSideOfLine, geoSideOfLineCross, geoLineIntersect
 *
 * Lines are handled in slope form, as the callers' results were tuned against it: a line whose
 * x extent is within the tolerance counts as vertical (its slope is DBL_MAX) and one whose
 * y extent is within the tolerance as horizontal.  A segment whose ends coincide is therefore
 * vertical.  "On a segment" means the two distances to its ends add up to its length.
 */
#include "geom.h"
#include "geompriv.h"

#include <cfloat>
#include <cmath>

static double geoDist(const GeoPoint* a, const GeoPoint* b) {
    double dx = a->x - b->x, dy = a->y - b->y;
    return std::sqrt(dx * dx + dy * dy);
}

static GeoPoint geoLineStart(const GeoLine* l) {
    return {l->x1, l->y1};
}
static GeoPoint geoLineEnd(const GeoLine* l) {
    return {l->x2, l->y2};
}

void geoMidpoint(const GeoPoint* a, const GeoPoint* b, GeoPoint* out) {
    out->x = (a->x + b->x) * 0.5;
    out->y = (a->y + b->y) * 0.5;
}

/* b when it is clearly nearer to ref, otherwise a. */
const GeoPoint* geoNearerPoint(const GeoPoint* a, const GeoPoint* b, const GeoPoint* ref) {
    return geoClearlyLess(geoDist(b, ref), geoDist(a, ref)) ? b : a;
}

/* b when it is clearly farther from ref, otherwise a. */
const GeoPoint* geoFartherPoint(const GeoPoint* a, const GeoPoint* b, const GeoPoint* ref) {
    return geoClearlyGreater(geoDist(b, ref), geoDist(a, ref)) ? b : a;
}

int geoPointOnSegment(const GeoLine* seg, const GeoPoint* p) {
    GeoPoint s = geoLineStart(seg), e = geoLineEnd(seg);
    return std::fabs(geoDist(p, &e) + geoDist(&s, p) - geoDist(&s, &e)) < GEO_TOLERANCE;
}

/* 0 when p is on the segment; else p moves to the nearer end: 1 for the start, 2 the end. */
int geoSnapToSegmentEnd(const GeoLine* seg, GeoPoint* p) {
    if (geoPointOnSegment(seg, p)) return 0;
    GeoPoint s = geoLineStart(seg), e = geoLineEnd(seg);
    *p = *geoNearerPoint(&s, &e, p);
    return geoPointsCoincide(p, &s) ? 1 : 2;
}

/* Foot of the perpendicular from p on the infinite line, in slope form. */
static void geoFoot(const GeoLine* l, const GeoPoint* p, GeoPoint* foot) {
    double dx = l->x2 - l->x1;
    if (std::fabs(dx) < GEO_TOLERANCE) {
        *foot = {l->x1, p->y};
        return;
    }
    double dy = l->y2 - l->y1;
    if (std::fabs(dy) < GEO_TOLERANCE) {
        *foot = {p->x, l->y1};
        return;
    }
    double m = dy / dx;
    double k = -1.0 / m;
    double c = p->y - k * p->x;
    foot->x = (c - (l->y1 - m * l->x1)) / (m - k);
    foot->y = k * foot->x + c;
}

/* Squared distance from p to its foot on the infinite line; writes the foot. */
double geoLineFoot(const GeoLine* line, const GeoPoint* p, GeoPoint* foot) {
    geoFoot(line, p, foot);
    return geoDist2(p, foot);
}

/* Squared distance from p to the segment: to the foot when it lies on the segment, else to
 * the nearer end (the start on ties). */
double geoSegmentClosestPoint(const GeoLine* seg, const GeoPoint* p, GeoPoint* out) {
    geoFoot(seg, p, out);
    if (!geoPointOnSegment(seg, out)) {
        GeoPoint s = geoLineStart(seg), e = geoLineEnd(seg);
        *out = *geoNearerPoint(&s, &e, p);
    }
    return geoDist2(p, out);
}

/* Explicit line equation with an exact zero test: 1 on, 2 above, 3 below (also for a value
 * that is not a number).  Vertical lines are outside its domain. */
int geoSideOfLine(const GeoLine* line, const GeoPoint* p) {
    double m = (line->y1 - line->y2) / (line->x1 - line->x2);
    double c = (line->y2 * line->x1 - line->y1 * line->x2) / (line->x1 - line->x2);
    double v = p->y - m * p->x - c;
    if (v == 0.0) return 1;
    return v > 0.0 ? 2 : 3;
}

/* Sign of the cross product: 1 on the line (within the tolerance), 2 positive (right-hand side
 * of start -> end in a y-up plane), 3 negative. */
int geoSideOfLineCross(const GeoLine* line, const GeoPoint* p) {
    double v =
        (line->y2 - line->y1) * (p->x - line->x1) - (line->x2 - line->x1) * (p->y - line->y1);
    if (std::fabs(v) < GEO_TOLERANCE) return 1;
    return v > 0.0 ? 2 : 3;
}

static void geoSlopeForm(const GeoLine* l, double* m, double* c) {
    if (std::fabs(l->x1 - l->x2) < GEO_TOLERANCE) {
        *m = DBL_MAX;
        *c = 0.0;
        return;
    }
    *m = (l->y2 - l->y1) / (l->x2 - l->x1);
    *c = l->y1 - *m * l->x1;
}

/* 1 with the intersection of the two infinite lines; 0 (out unchanged) when their slopes are
 * equal within the tolerance.  Whether out lies on the segments is the caller's test. */
int geoLineIntersect(const GeoLine* l1, const GeoLine* l2, GeoPoint* out) {
    double m1, c1, m2, c2;
    geoSlopeForm(l1, &m1, &c1);
    geoSlopeForm(l2, &m2, &c2);
    if (std::fabs(m1 - m2) < GEO_TOLERANCE) return 0;
    if (m1 == DBL_MAX) {
        *out = {l1->x1, m2 * l1->x1 + c2};
    } else if (m2 == DBL_MAX) {
        *out = {l2->x1, m1 * l2->x1 + c1};
    } else {
        out->x = (c2 - c1) / (m1 - m2);
        out->y = m1 * out->x + c1;
    }
    return 1;
}
