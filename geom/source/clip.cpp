/*
 * clip.cpp - clipping by an axis-parallel rectangle.
 *
 *   geoRectOutcode, geoPointInRect, geoClipLineToRect, geoClipCircleToRect, geoClipArcToRect,
 *   geoClipEllipseToRect, geoClipEllipseArcToRect, geoRectBoundaryPath, geoEdgeCircleCrossings,
 *   geoEdgeArcCrossings, geoEdgeEllipseCrossings, geoEdgeEllipseArcCrossings, geoCompareDoubles,
 *   geoCompareCrossings
 *
 * Curves: the crossings with the four edges (right, top, left, bottom; at most two each) are
 * turned into directions seen from the centre, unwrapped past the curve's start (angle 0, the
 * rotation for a full ellipse, the start for an arc) and sorted between its start and its end.
 * Directions that coincide within the tolerance with each other or with an end are one
 * boundary, so a curve through a corner (found on both edges) or through its own seam is cut
 * once there.  Each span between neighbouring boundaries is inside or outside by the position
 * of its middle, and neighbouring spans of the same side are joined; the spans then cover the
 * curve exactly and alternate.  A curve with a single side is wholly inside or outside, decided
 * by two of its points (a touching point counts inside, so one point alone could mislead).
 *
 * Pieces go into entity lists (type 8 arcs for circles and arcs, type 64 elliptical arcs for
 * ellipses, polar end angles and exact end points).  The lists are built aside and handed over
 * only when complete: on an allocation failure everything of the call is freed and the result
 * is GEO_CLIP_REFUSED with the caller's list pointers untouched.
 */
#include "geom.h"
#include "heap/privheap.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

enum { GEO_MAX_CROSSINGS = 8, GEO_MAX_BOUNDS = GEO_MAX_CROSSINGS + 2 };

/* 8 above, 4 below, 2 right, 1 left; 0 inside or within the tolerance of an edge. */
int geoRectOutcode(const GeoPoint* p, const GeoExtents* r) {
    int code = 0;
    if (geoClearlyGreater(p->y, r->ymax))
        code = GEO_OUT_ABOVE;
    else if (geoClearlyLess(p->y, r->ymin))
        code = GEO_OUT_BELOW;
    if (geoClearlyGreater(p->x, r->xmax))
        code |= GEO_OUT_RIGHT;
    else if (geoClearlyLess(p->x, r->xmin))
        code |= GEO_OUT_LEFT;
    return code;
}

int geoPointInRect(const GeoPoint* p, const GeoExtents* r) {
    return geoRectOutcode(p, r) == 0 ? 1 : 2;
}

int geoCompareDoubles(const void* a, const void* b) {
    double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
    return x > y ? 1 : (x < y ? -1 : 0);
}

int geoCompareCrossings(const void* a, const void* b) {
    return geoCompareDoubles(&static_cast<const GeoCrossing*>(a)->angle,
                             &static_cast<const GeoCrossing*>(b)->angle);
}

/* ---- edge crossings ---- */

/* Appends the points of pts (n of them) that lie on the edge segment; a lone point is a touch
 * and skipped when touchOnly is set or when it sits level with the centre across the edge. */
static void geoAppendOnEdge(const GeoLine* edge, const GeoPoint* pts, int n, int touchOnly,
                            double xc, double yc, GeoPoint* out, int* count) {
    if (n == 1) {
        if (touchOnly) return;
        if (edge->x1 == edge->x2 && pts[0].y == yc) return;
        if (edge->y1 == edge->y2 && pts[0].x == xc) return;
    }
    for (int i = 0; i < n && *count < GEO_MAX_CROSSINGS; i++) {
        if (geoPointOnSegment(edge, &pts[i])) out[(*count)++] = pts[i];
    }
}

int geoEdgeCircleCrossings(const GeoLine* edge, const GeoCircle* c, GeoPoint* pts, int* count) {
    GeoPoint ip[2];
    int n = geoLineCircleIntersect(edge, c, ip);
    geoAppendOnEdge(edge, ip, n, 1, c->xcenter, c->ycenter, pts, count);
    return 1;
}

int geoEdgeArcCrossings(const GeoLine* edge, const GeoArc* arc, GeoPoint* pts, int* count) {
    GeoPoint ip[2];
    int n = geoLineArcIntersect(edge, arc, ip);
    geoAppendOnEdge(edge, ip, n, 0, arc->xcenter, arc->ycenter, pts, count);
    return 1;
}

/* The ellipse variants fill the point of each new record; angles are set by the clipper. */
static int geoEdgeEllipseCommon(const GeoLine* edge, const GeoEllipse* e, int arc,
                                GeoCrossing* recs, int* count) {
    GeoPoint ip[2], on[GEO_MAX_CROSSINGS];
    int n = arc ? geoLineEllipseArcIntersect(edge, e, ip) : geoLineEllipseIntersect(edge, e, ip);
    int k = 0;
    geoAppendOnEdge(edge, ip, n, !arc, e->xcenter, e->ycenter, on, &k);
    for (int i = 0; i < k && *count < GEO_MAX_CROSSINGS; i++)
        recs[(*count)++] = {0.0, on[i]};
    return 1;
}

int geoEdgeEllipseCrossings(const GeoLine* edge, const GeoEllipse* e, GeoCrossing* recs,
                            int* count) {
    return geoEdgeEllipseCommon(edge, e, 0, recs, count);
}

int geoEdgeEllipseArcCrossings(const GeoLine* edge, const GeoEllipse* e, GeoCrossing* recs,
                               int* count) {
    return geoEdgeEllipseCommon(edge, e, 1, recs, count);
}

/* The four edges in the order the curve clippers visit them: right, top, left, bottom. */
static void geoCurveEdges(const GeoExtents* r, GeoLine edges[4]) {
    edges[0] = {r->xmax, r->ymax, r->xmax, r->ymin};
    edges[1] = {r->xmax, r->ymax, r->xmin, r->ymax};
    edges[2] = {r->xmin, r->ymin, r->xmin, r->ymax};
    edges[3] = {r->xmin, r->ymin, r->xmax, r->ymin};
}

/* ---- spans of a curve ---- */

/* What the span builder needs of a curve: the point at an unwrapped direction, and how to
 * fill a piece record between two boundaries. */
struct GeoCurve {
    const GeoArc* arc;     /* circle or arc: centre and radius */
    const GeoEllipse* ell; /* ellipse or elliptical arc */
    double seam;           /* subtracted from piece angles (ellipses) */
    double endOut;         /* the last piece's end angle, exactly as stored */
};

static void geoCurvePoint(const GeoCurve* cv, double dir, GeoPoint* out) {
    if (cv->arc) {
        geoPointAtAngle(cv->arc, cv->arc->radius, dir, out);
        return;
    }
    const GeoEllipse* e = cv->ell;
    double psi = dir - e->rotation;
    double bc = e->yradius * std::cos(psi), as = e->xradius * std::sin(psi);
    double rho = e->xradius * e->yradius / std::sqrt(bc * bc + as * as);
    geoPointAtAngle(e, rho, dir, out);
}

/* 1 when the curve's point at direction dir is inside the rectangle, else 2. */
static int geoCurveSide(const GeoCurve* cv, double dir, const GeoExtents* r) {
    GeoPoint p;
    geoCurvePoint(cv, dir, &p);
    return geoPointInRect(&p, r);
}

/* Appends the piece between boundaries a and b to *list; 0 when memory is exhausted. */
static int geoAppendPiece(const GeoCurve* cv, const GeoCrossing* a, const GeoCrossing* b, int last,
                          GeoEntityList** list) {
    if (cv->arc) {
        GeoEntityNode* node = geoAppendEntity(list, GEO_ENT_ARC);
        if (!node) return 0;
        GeoArc* piece = static_cast<GeoArc*>(node->data);
        piece->xcenter = cv->arc->xcenter;
        piece->ycenter = cv->arc->ycenter;
        piece->radius = cv->arc->radius;
        piece->stangle = geoNormalizeAngle(a->angle);
        piece->endangle = last ? cv->endOut : geoNormalizeAngle(b->angle);
        return 1;
    }
    GeoEntityNode* node = geoAppendEntity(list, GEO_ENT_ELLIPSE_ARC);
    if (!node) return 0;
    const GeoEllipse* e = cv->ell;
    GeoEllipse* piece = static_cast<GeoEllipse*>(node->data);
    piece->xcenter = e->xcenter;
    piece->ycenter = e->ycenter;
    piece->xradius = e->xradius;
    piece->yradius = e->yradius;
    piece->rotation = e->rotation;
    piece->stangle = geoNormalizeAngle(a->angle - cv->seam);
    piece->endangle = last ? cv->endOut : geoNormalizeAngle(b->angle - cv->seam);
    piece->stpoint = a->point;
    piece->endpoint = b->point;
    return 1;
}

/*
 * Boundaries b[0..m-1] (m >= 2) run from the curve's start to its end in increasing unwrapped
 * direction.  Builds the inside pieces and, when wantOutside is 1, the outside ones, joining
 * neighbouring spans of one side.  Returns 1 or 2 (one side only, nothing allocated), 3 with
 * the lists handed over, or 0 when memory ran out (nothing kept).
 */
static int geoBuildPieces(const GeoCurve* cv, const GeoCrossing* b, int m, const GeoExtents* r,
                          int wantOutside, GeoEntityList** inside, GeoEntityList** outside) {
    int side[GEO_MAX_BOUNDS];
    int runs = 0;
    for (int j = 0; j + 1 < m; j++) {
        side[j] = geoCurveSide(cv, 0.5 * (b[j].angle + b[j + 1].angle), r);
        runs += (j == 0 || side[j] != side[j - 1]);
    }
    if (runs == 1) return side[0];
    GeoEntityList* lists[2] = {nullptr, nullptr};
    int ok = 1;
    for (int j = 0; j + 1 < m && ok;) {
        int k = j + 1;
        while (k + 1 < m && side[k] == side[j])
            k++;
        if (side[j] == 1 || wantOutside == 1)
            ok = geoAppendPiece(cv, &b[j], &b[k], k == m - 1, &lists[side[j] - 1]);
        j = k;
    }
    if (!ok) {
        for (GeoEntityList* l : lists) {
            if (l) {
                geoFreeEntityList(l->first);
                memFree(l);
            }
        }
        return GEO_CLIP_REFUSED;
    }
    if (lists[0]) *inside = lists[0];
    if (lists[1]) *outside = lists[1];
    return GEO_CLIP_CUT;
}

/*
 * Turns the n crossings in recs (angles already set to directions from the centre) into the
 * boundary list b: start first, then the crossings unwrapped past start, strictly between
 * start and end beyond the tolerance, sorted and without near-duplicates, then end.
 * Returns the number of boundaries.
 */
static int geoBoundaries(GeoCrossing start, GeoCrossing end, const GeoCrossing* recs, int n,
                         GeoCrossing* b) {
    int m = 1;
    b[0] = start;
    for (int i = 0; i < n; i++) {
        GeoCrossing c = recs[i];
        if (c.angle <= start.angle) c.angle += GEO_TWO_PI;
        if (geoClearlyGreater(c.angle, start.angle) && geoClearlyLess(c.angle, end.angle))
            b[m++] = c;
    }
    qsort(b + 1, static_cast<size_t>(m - 1), sizeof(GeoCrossing), geoCompareCrossings);
    int kept = 1;
    for (int i = 1; i < m; i++) {
        if (!geoEquals(b[i].angle, b[kept - 1].angle)) b[kept++] = b[i];
    }
    b[kept++] = end;
    return kept;
}

/* Clips a circle (full = 1) or an arc; see the file comment. */
static int geoClipRound(const GeoArc* arc, int full, const GeoExtents* r, int wantOutside,
                        GeoEntityList** inside, GeoEntityList** outside) {
    GeoLine edges[4];
    GeoPoint pts[GEO_MAX_CROSSINGS];
    int n = 0;
    GeoCircle circle = {arc->xcenter, arc->ycenter, arc->radius};
    geoCurveEdges(r, edges);
    for (const GeoLine& edge : edges) {
        if (full)
            geoEdgeCircleCrossings(&edge, &circle, pts, &n);
        else
            geoEdgeArcCrossings(&edge, arc, pts, &n);
    }
    GeoCrossing recs[GEO_MAX_CROSSINGS], b[GEO_MAX_BOUNDS];
    GeoPoint centre = {arc->xcenter, arc->ycenter};
    for (int i = 0; i < n; i++)
        recs[i] = {geoVectorAngle(&centre, &pts[i]), pts[i]};
    GeoCrossing start = {full ? 0.0 : geoNormalizeAngle(arc->stangle), {0.0, 0.0}};
    GeoCrossing end = {full ? 0.0 : geoNormalizeAngle(arc->endangle), {0.0, 0.0}};
    if (end.angle <= start.angle) end.angle += GEO_TWO_PI;
    int m = geoBoundaries(start, end, recs, n, b);
    GeoCurve cv = {arc, nullptr, 0.0, full ? 0.0 : geoNormalizeAngle(arc->endangle)};
    if (m == 2) {
        int a = geoCurveSide(&cv, start.angle, r),
            z = geoCurveSide(&cv, 0.5 * (start.angle + end.angle), r);
        return a == 2 || z == 2 ? GEO_CLIP_OUTSIDE : GEO_CLIP_INSIDE;
    }
    return geoBuildPieces(&cv, b, m, r, wantOutside, inside, outside);
}

int geoClipCircleToRect(const GeoCircle* c, const GeoExtents* r, int wantOutside,
                        GeoEntityList** inside, GeoEntityList** outside) {
    GeoArc whole = {c->xcenter, c->ycenter, c->radius, 0.0, 0.0};
    return geoClipRound(&whole, 1, r, wantOutside, inside, outside);
}

int geoClipArcToRect(const GeoArc* arc, const GeoExtents* r, int wantOutside,
                     GeoEntityList** inside, GeoEntityList** outside) {
    return geoClipRound(arc, 0, r, wantOutside, inside, outside);
}

/* Clips an ellipse (full = 1) or an elliptical arc (polar end angles, exact end points). */
static int geoClipOval(const GeoEllipse* e, int full, const GeoExtents* r, int wantOutside,
                       GeoEntityList** inside, GeoEntityList** outside) {
    if (!geoEllipseIsProper(e)) return GEO_CLIP_REFUSED;
    GeoLine edges[4];
    GeoCrossing recs[GEO_MAX_CROSSINGS], b[GEO_MAX_BOUNDS];
    int n = 0;
    geoCurveEdges(r, edges);
    for (const GeoLine& edge : edges) {
        if (full)
            geoEdgeEllipseCrossings(&edge, e, recs, &n);
        else
            geoEdgeEllipseArcCrossings(&edge, e, recs, &n);
    }
    GeoPoint centre = {e->xcenter, e->ycenter};
    for (int i = 0; i < n; i++)
        recs[i].angle = geoVectorAngle(&centre, &recs[i].point);
    GeoCrossing start, end;
    double seam = full ? geoNormalizeAngle(e->rotation) : e->rotation;
    if (full) {
        start.angle = seam;
        geoPointAtAngle(e, e->xradius, seam, &start.point);
        end = start;
    } else {
        start = {geoNormalizeAngle(e->rotation + e->stangle), e->stpoint};
        end = {geoNormalizeAngle(e->rotation + e->endangle), e->endpoint};
    }
    double endOut = full ? 0.0 : geoNormalizeAngle(end.angle - seam);
    if (end.angle <= start.angle) end.angle += GEO_TWO_PI;
    int m = geoBoundaries(start, end, recs, n, b);
    GeoCurve cv = {nullptr, e, seam, endOut};
    if (m == 2) {
        int a = geoCurveSide(&cv, start.angle, r),
            z = geoCurveSide(&cv, 0.5 * (start.angle + end.angle), r);
        return a == 2 || z == 2 ? GEO_CLIP_OUTSIDE : GEO_CLIP_INSIDE;
    }
    return geoBuildPieces(&cv, b, m, r, wantOutside, inside, outside);
}

int geoClipEllipseToRect(const GeoEllipse* e, const GeoExtents* r, int wantOutside,
                         GeoEntityList** inside, GeoEntityList** outside) {
    return geoClipOval(e, 1, r, wantOutside, inside, outside);
}

int geoClipEllipseArcToRect(const GeoEllipse* e, const GeoExtents* r, int wantOutside,
                            GeoEntityList** inside, GeoEntityList** outside) {
    return geoClipOval(e, 0, r, wantOutside, inside, outside);
}

/* ---- lines ---- */

static void geoMarkMissing(GeoLine* l) {
    *l = {DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX};
}

static int geoLineEndsCoincide(const GeoLine* l) {
    return geoEquals(l->x1, l->x2) && geoEquals(l->y1, l->y2);
}

/* Where the segment meets edge k (left, right, bottom, top), when it does. */
static int geoSegmentEdgeCrossing(const GeoLine* seg, const GeoLine* edge, GeoPoint* p) {
    return geoLineIntersect(seg, edge, p) && geoPointOnSegment(seg, p) &&
           geoPointOnSegment(edge, p);
}

/* Both ends clearly beyond one edge: left, right, below, above, tested in that order. */
static int geoLineRejected(const GeoLine* seg, const GeoExtents* r) {
    return (geoClearlyLess(seg->x1, r->xmin) && geoClearlyLess(seg->x2, r->xmin)) ||
           (geoClearlyGreater(seg->x1, r->xmax) && geoClearlyGreater(seg->x2, r->xmax)) ||
           (geoClearlyLess(seg->y1, r->ymin) && geoClearlyLess(seg->y2, r->ymin)) ||
           (geoClearlyGreater(seg->y1, r->ymax) && geoClearlyGreater(seg->y2, r->ymax));
}

/* Finds the crossings with the edges left, right, bottom, top, skipping a bottom or top
 * crossing exactly equal to a left or right one (a corner).  An entering crossing ends before
 * and starts inside, a leaving one starts after and ends inside.  Returns the flags: 1 when
 * the segment enters, 2 when it leaves. */
static int geoLineCrossings(const GeoLine* seg, const GeoExtents* r, GeoLine* inside,
                            GeoLine* before, GeoLine* after) {
    const GeoLine edges[4] = {{r->xmin, r->ymin, r->xmin, r->ymax},
                              {r->xmax, r->ymax, r->xmax, r->ymin},
                              {r->xmin, r->ymin, r->xmax, r->ymin},
                              {r->xmin, r->ymax, r->xmax, r->ymax}};
    const bool enters[4] = {seg->x2 > seg->x1, seg->x2 <= seg->x1, seg->y2 > seg->y1,
                            seg->y2 <= seg->y1};
    GeoPoint side[2];
    int nside = 0, flags = 0;
    for (int k = 0; k < 4; k++) {
        GeoPoint p;
        if (!geoSegmentEdgeCrossing(seg, &edges[k], &p)) continue;
        bool corner = false;
        for (int i = 0; i < nside; i++)
            corner = corner || (side[i].x == p.x && side[i].y == p.y);
        if (k < 2)
            side[nside++] = p;
        else if (corner)
            continue;
        if (enters[k]) {
            *before = {seg->x1, seg->y1, p.x, p.y};
            inside->x1 = p.x;
            inside->y1 = p.y;
            flags |= 1;
        } else {
            *after = {p.x, p.y, seg->x2, seg->y2};
            inside->x2 = p.x;
            inside->y2 = p.y;
            flags |= 2;
        }
    }
    return flags;
}

/*
 * Clips a segment: 1 wholly inside (inside = the segment), 2 wholly outside, 3 cut into
 * before (start to entry), inside and after (exit to end).  Missing parts hold DBL_MAX in all
 * four coordinates.  After a trivial rejection the segment is in before; an inside part that
 * shrinks to a point is outside (inside then holds that point).  A segment that only touches a
 * corner from outside is outside too, with the segment in before: the part between its
 * crossings would lie outside the rectangle.
 */
int geoClipLineToRect(const GeoLine* seg, const GeoExtents* r, GeoLine* inside, GeoLine* before,
                      GeoLine* after) {
    geoMarkMissing(inside);
    geoMarkMissing(before);
    geoMarkMissing(after);
    if (geoLineRejected(seg, r)) {
        *before = *seg;
        return GEO_CLIP_OUTSIDE;
    }
    *inside = *seg;
    int flags = geoLineCrossings(seg, r, inside, before, after);
    if (geoLineEndsCoincide(inside)) return GEO_CLIP_OUTSIDE;
    if (flags == 0) {
        GeoPoint s = {seg->x1, seg->y1};
        return geoPointInRect(&s, r) == 1 ? GEO_CLIP_INSIDE : GEO_CLIP_OUTSIDE;
    }
    bool whole = ((flags & 1) == 0 || geoLineEndsCoincide(before)) &&
                 ((flags & 2) == 0 || geoLineEndsCoincide(after));
    GeoPoint mid = {0.5 * (inside->x1 + inside->x2), 0.5 * (inside->y1 + inside->y2)};
    if (geoPointInRect(&mid, r) == 2) {
        geoMarkMissing(inside);
        geoMarkMissing(after);
        *before = *seg;
        return GEO_CLIP_OUTSIDE;
    }
    return whole ? GEO_CLIP_INSIDE : GEO_CLIP_CUT;
}

/* ---- boundary path ---- */

/* Nearest edge of a boundary point: 0 left, 1 top, 2 right, 3 bottom (ties keep the
 * earlier); these are also the walking order of direction 0 (clockwise in a y-up plane). */
static int geoNearestEdge(const GeoPoint* p, const GeoExtents* r) {
    double d[4] = {std::fabs(p->x - r->xmin), std::fabs(p->y - r->ymax), std::fabs(p->x - r->xmax),
                   std::fabs(p->y - r->ymin)};
    int best = 0;
    for (int k = 1; k < 4; k++) {
        if (d[k] < d[best]) best = k;
    }
    return best;
}

/* Position of a point along edge k in direction 0 (up the left edge, right along the top,
 * down the right edge, left along the bottom). */
static double geoAlongEdge(const GeoPoint* p, int k) {
    switch (k) {
    case 0:
        return p->y;
    case 1:
        return p->x;
    case 2:
        return -p->y;
    default:
        return -p->x;
    }
}

/*
 * The path from ends' first point to its second along the rectangle's boundary, walking
 * clockwise (direction 0) or counter-clockwise (1) in a y-up plane: first point, the corners
 * passed, second point; 2 to 6 points written.  Two points at the same place on one edge
 * give those two points.  n has no effect.  Always 1.
 */
int geoRectBoundaryPath(const GeoLine* ends, const GeoExtents* r, int direction, int n,
                        GeoPoint* out) {
    (void)n;
    const GeoPoint corner[4] = {
        {r->xmin, r->ymin}, {r->xmin, r->ymax}, {r->xmax, r->ymax}, {r->xmax, r->ymin}};
    GeoPoint a = {ends->x1, ends->y1}, b = {ends->x2, ends->y2};
    int ea = geoNearestEdge(&a, r), eb = geoNearestEdge(&b, r);
    int w = 0;
    out[w++] = a;
    if (ea == eb) {
        double da = geoAlongEdge(&a, ea), db = geoAlongEdge(&b, ea);
        bool ahead = direction == 0 ? db > da : db < da;
        if (ahead || da == db) {
            out[w] = b;
            return 1;
        }
    }
    /* Edge k of direction 0 runs from corner k to corner k + 1; direction 1 walks it back. */
    int k = ea;
    do {
        out[w++] = direction == 0 ? corner[(k + 1) & 3] : corner[k];
        k = direction == 0 ? (k + 1) & 3 : (k + 3) & 3;
    } while (k != eb);
    out[w] = b;
    return 1;
}
