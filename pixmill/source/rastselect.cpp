/*
 * rastselect.cpp - the selection entries of the rast interface.
 *
 *   rastSelectObject, rastSelectSegment, rastSelectObjectPoints, rastSelectObjectPolyLines,
 *   rastSelectWindowObjects, rastSelectSpeckles, rastSelectLine, rastSelectCircle,
 *   rastSelectArc.
 *
 * Each entry tests its arguments in the interface's order, turns the caller's doubles into
 * pixels (truncated toward zero, held at the ends of the 32-bit range; a value that is not a
 * number is refused), puts the window's corners in order and intersects it with both pictures
 * before the core sees it.  So a window left of, above or beyond the picture selects nothing,
 * never a strip across the whole picture, and no core reads or writes outside a picture.
 */
#include "selpriv.h"

#include "rastdraw.h"

#include <algorithm>
#include <cmath>

/* A double as a pixel coordinate: truncated toward zero and held inside the 32-bit range.
 * false for a value that is not a number. */
static bool selPixel(double v, int32_t* out) {
    if (std::isnan(v)) return false;
    v = std::trunc(v);
    *out = v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : int32_t(v);
    return true;
}

/* The window's corners as pixels, in order.  false (RAST_ERR_RANGE under name) when a corner
 * is not a number. */
static bool selWindow(const GeoExtents* e, PixelWindow* w, const char* name) {
    int32_t a = 0, b = 0, c = 0, d = 0;
    if (!selPixel(e->xmin, &a) || !selPixel(e->ymin, &b) || !selPixel(e->xmax, &c) ||
        !selPixel(e->ymax, &d))
        return rastRaise(RAST_ERR_RANGE, name) != 0;
    *w = PixelWindow{a < c ? a : c, b < d ? b : d, a < c ? c : a, b < d ? d : b};
    return true;
}

/* A point as pixels; false (RAST_ERR_RANGE under name) when a coordinate is not a number. */
static bool selPoint(const GeoPoint* p, int32_t* x, int32_t* y, const char* name) {
    if (selPixel(p->x, x) && selPixel(p->y, y)) return true;
    return rastRaise(RAST_ERR_RANGE, name) != 0;
}

/* The tests every entry makes first, in order: pictures (7), geometry and window (6) and,
 * when the entry takes one, the context (5). */
static bool selCheck(const TPicture* source, const TPicture* selection, const void* geometry,
                     const GeoExtents* window, const RastGC* gc, bool needsGC, const char* name) {
    if (!source || !selection) return rastRaise(RAST_ERR_IMAGE, name) != 0;
    if (!geometry || !window) return rastRaise(RAST_ERR_NULL, name) != 0;
    if (needsGC && !gc) return rastRaise(RAST_ERR_GC, name) != 0;
    return true;
}

/* The vertices of a polyline, truncated, into the shared points buffer and ended by (-1, -1).
 * A count below 0 or above SELECT_MAX_POINTS, or a coordinate that is not a number, is refused
 * with RAST_ERR_RANGE before anything changes; no vertex array with vertices, with
 * RAST_ERR_NULL.  The count, or -1 on failure. */
static int32_t selVertices(const GeoPolyline* pl, const char* name) {
    const int32_t n = pl->vertcnt;
    if (n < 0 || n > SELECT_MAX_POINTS) return rastRaise(RAST_ERR_RANGE, name) - 1;
    if (n > 0 && !pl->vertlst) return rastRaise(RAST_ERR_NULL, name) - 1;
    for (int32_t i = 0; i < n; i++)
        if (std::isnan(pl->vertlst[i].x) || std::isnan(pl->vertlst[i].y))
            return rastRaise(RAST_ERR_RANGE, name) - 1;
    if (!getRastPointsBuffer(n)) return -1;
    for (int32_t i = 0; i < n; i++) {
        selPixel(pl->vertlst[i].x, &rastPointsBuffer[i][0]);
        selPixel(pl->vertlst[i].y, &rastPointsBuffer[i][1]);
    }
    rastPointsBuffer[n][0] = rastPointsBuffer[n][1] = -1;
    return n;
}

int rastSelectObject(TPicture* source, TPicture* selection, const GeoPoint* seed,
                     const GeoExtents* window, const RastGC* gc) {
    static const char* const name = "rastSelectObject";
    if (!selCheck(source, selection, seed, window, gc, true, name)) return 0;
    PixelWindow w;
    int32_t point[1][2] = {{0, 0}};
    if (!selWindow(window, &w, name) || !selPoint(seed, &point[0][0], &point[0][1], name)) return 0;
    if (!selClipInclusive(source, selection, &w)) return 1;
    return SelectObjectTPicture(source, selection, &w, gc->color, point, 1);
}

int rastSelectObjectPoints(TPicture* source, TPicture* selection, const GeoPolyline* seeds,
                           const GeoExtents* window, const RastGC* gc) {
    static const char* const name = "rastSelectObjectPoints";
    if (!selCheck(source, selection, seeds, window, gc, true, name)) return 0;
    PixelWindow w;
    if (!selWindow(window, &w, name)) return 0;
    const int32_t n = selVertices(seeds, name);
    if (n < 0) return 0;
    if (!selClipInclusive(source, selection, &w)) return 1;
    return SelectObjectTPicture(source, selection, &w, gc->color, rastPointsBuffer, n);
}

int rastSelectObjectPolyLines(TPicture* source, TPicture* selection, const GeoPolyline* fence,
                              const GeoExtents* window, const RastGC* gc) {
    static const char* const name = "rastSelectObjectPolyLines";
    if (!selCheck(source, selection, fence, window, gc, true, name)) return 0;
    PixelWindow w;
    if (!selWindow(window, &w, name)) return 0;
    const int32_t n = selVertices(fence, name);
    if (n < 0 || !selClipInclusive(source, selection, &w)) return 0;
    return SelectObjectPolyLinesTPicture(source, selection, &w, gc->color, rastPointsBuffer, n);
}

int rastSelectSegment(TPicture* source, TPicture* selection, const GeoPoint* point,
                      const GeoExtents* window) {
    static const char* const name = "rastSelectSegment";
    if (!selCheck(source, selection, point, window, nullptr, false, name)) return 0;
    PixelWindow w;
    int32_t x = 0, y = 0;
    if (!selWindow(window, &w, name) || !selPoint(point, &x, &y, name)) return 0;
    if (!selClipSegment(source, selection, &w)) return 0;
    return SelectSegmentTPicture(source, selection, &w, x, y);
}

/* A size as pixels: truncated toward zero and held inside the 32-bit range. */
static bool selSize(double v, int32_t* out, const char* name) {
    if (selPixel(v, out)) return true;
    return rastRaise(RAST_ERR_RANGE, name) != 0;
}

int rastSelectWindowObjects(TPicture* source, TPicture* selection, const GeoExtents* window,
                            int32_t colour, double minimum, double maximum, int32_t outside) {
    static const char* const name = "rastSelectWindowObjects";
    if (!selCheck(source, selection, window, window, nullptr, false, name)) return 0;
    PixelWindow w;
    int32_t lo = 0, hi = 0;
    if (!selWindow(window, &w, name) || !selSize(minimum, &lo, name) ||
        !selSize(maximum, &hi, name))
        return 0;
    if (!selClipInclusive(source, selection, &w)) return 0;
    return SelectWindowObjectsTPicture(source, selection, &w, colour, lo, hi, outside);
}

int rastSelectSpeckles(TPicture* source, TPicture* selection, const GeoExtents* window,
                       const RastGC* gc, double limit) {
    static const char* const name = "rastSelectSpeckles";
    if (!selCheck(source, selection, window, window, gc, true, name)) return 0;
    PixelWindow w;
    int32_t b = 0;
    if (!selWindow(window, &w, name) || !selSize(limit, &b, name)) return 0;
    if (!selClipInclusive(source, selection, &w)) return 0;
    return SelectSpecklesTPicture(source, selection, &w, gc->color, b);
}

/* The tests of the line, circle and arc entries: pictures (7), the shape and the two outputs
 * (6), then type (when the entry takes one) and mode (8). */
static bool selCheckShape(const TPicture* source, const TPicture* selection, const void* shape,
                          const void* fitted, const double* width, int32_t type, int32_t mode,
                          bool typed, const char* name) {
    if (!source || !selection) return rastRaise(RAST_ERR_IMAGE, name) != 0;
    if (!shape || !fitted || !width) return rastRaise(RAST_ERR_NULL, name) != 0;
    if ((typed && (type < 0 || type > 2)) || (mode != 0 && mode != 1))
        return rastRaise(RAST_ERR_RANGE, name) != 0;
    return true;
}

/* false (RAST_ERR_RANGE under name) when one of the n values is not a number. */
static bool selNumbers(const double* v, int n, const char* name) {
    for (int i = 0; i < n; i++)
        if (std::isnan(v[i])) return rastRaise(RAST_ERR_RANGE, name) != 0;
    return true;
}

int rastSelectLine(TPicture* source, TPicture* selection, const GeoLine* line, int32_t type,
                   int32_t mode, int32_t width, GeoLine* fitted, double* fittedWidth) {
    static const char* const name = "rastSelectLine";
    if (!selCheckShape(source, selection, line, fitted, fittedWidth, type, mode, true, name))
        return 0;
    const double v[4] = {line->x1, line->y1, line->x2, line->y2};
    if (!selNumbers(v, 4, name)) return 0;
    int32_t p[4];
    for (int i = 0; i < 4; i++)
        selPixel(v[i], &p[i]);
    if (p[0] == p[2] && p[1] == p[3]) return 0;
    int32_t q[4];
    int16_t w = 0;
    if (!SelectLineTPicture(source, selection, p[0], p[1], p[2], p[3], type, mode, width, &q[0],
                            &q[1], &q[2], &q[3], &w))
        return 0;
    *fitted = GeoLine{double(q[0]), double(q[1]), double(q[2]), double(q[3])};
    *fittedWidth = w;
    return 1;
}

int rastSelectCircle(TPicture* source, TPicture* selection, const GeoCircle* circle, int32_t mode,
                     int32_t width, GeoCircle* fitted, double* fittedWidth) {
    static const char* const name = "rastSelectCircle";
    if (!selCheckShape(source, selection, circle, fitted, fittedWidth, 0, mode, false, name))
        return 0;
    const double v[3] = {circle->xcenter, circle->ycenter, circle->radius};
    if (!selNumbers(v, 3, name)) return 0;
    if (circle->radius <= 1.0) return rastRaise(RAST_ERR_GEOMETRY, name);
    int32_t c[3];
    for (int i = 0; i < 3; i++)
        selPixel(v[i] >= 0 ? v[i] + 0.5 : v[i] - 0.5, &c[i]);
    int32_t x = 0, y = 0;
    int16_t r = 0, w = 0;
    if (!SelectCircleTPicture(source, selection, c[0], c[1], c[2], mode, width, &x, &y, &r, &w))
        return 0;
    *fitted = GeoCircle{double(x), double(y), double(r)};
    *fittedWidth = w;
    return 1;
}

/* The angle of a point about a centre, counterclockwise on the page, in [0, 2 pi). */
static double selAngle(const int32_t p[2], int32_t cx, int32_t cy) {
    double a = std::atan2(double(cy) - p[1], double(p[0]) - cx);
    if (a < 0) a += 6.283185307179586;
    return a;
}

int rastSelectArc(TPicture* source, TPicture* selection, const GeoArc* arc, int32_t type,
                  int32_t mode, int32_t width, GeoArc* fitted, double* fittedWidth) {
    static const char* const name = "rastSelectArc";
    if (!selCheckShape(source, selection, arc, fitted, fittedWidth, type, mode, true, name))
        return 0;
    const double v[5] = {arc->xcenter, arc->ycenter, arc->radius, arc->stangle, arc->endangle};
    if (!selNumbers(v, 5, name)) return 0;
    int32_t p[3][2];
    ArcThreePoints(arc, &p[0][0], &p[0][1], &p[1][0], &p[1][1], &p[2][0], &p[2][1]);
    const auto same = [](const int32_t* a, const int32_t* b) {
        return a[0] == b[0] && a[1] == b[1];
    };
    if (same(p[0], p[1]) || same(p[1], p[2]) || same(p[2], p[0])) return 0;
    int32_t q[3][2];
    int16_t w = 0;
    if (!SelectArcTPicture(source, selection, p, type, mode, width, q, &w)) return 0;
    int32_t cx, cy, r;
    if (!CircleFromThreePoints(q[0][0], q[0][1], q[1][0], q[1][1], q[2][0], q[2][1], &cx, &cy,
                               &r)) {
        /* no arc runs through the fitted points: nothing is selected */
        ClearTPicture(selection);
        return rastRaise(RAST_ERR_GEOMETRY, name);
    }
    *fitted =
        GeoArc{double(cx), double(cy), double(r), selAngle(q[0], cx, cy), selAngle(q[2], cx, cy)};
    *fittedWidth = w;
    return 1;
}
