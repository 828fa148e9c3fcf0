/*
 * rastdraw.cpp - the drawing entries of the rast interface.
 *
 *   rastPoint, rastLine, rastDrawPline, rastDrawPolygon, rastDrawMline, rastDrawArc,
 *   rastDrawCircle, rastDrawFilledCircle, rastDrawRectangle, rastDrawFilledRectangle,
 *   rastDrawFilledPolygon, rastDrawFilledPolygonDbl, rastDrawEllipse, rastDrawFilledEllipse,
 *   rastDrawEllipticalArc, DrawRoundEnds.
 *
 * Each entry tests picture (7), record (6) and context (5), turns the record's doubles into
 * pixels and hands the work to a rasteriser.  The effective line width is the context's width
 * read unsigned, at least 1 and at most the picture's smaller side; below 2 the entries draw
 * one-pixel shapes from coordinates truncated toward zero, from 2 on wide shapes from
 * coordinates rounded half away from zero, with a disc at the ends and joints of wide lines.
 * Coordinates, radii and angles that are not finite are refused with RAST_ERR_RANGE before
 * anything is drawn; finite doubles outside +-2^29 pixels are held at that bound, which keeps
 * every rasteriser's arithmetic in range.
 *
 * Pictures may have rows but no columns, or columns but no rows: every shape lies wholly
 * outside them, so the drawings draw nothing there and succeed, while the rectangle entries,
 * whose window must lie inside the picture, refuse.
 */
#include "rastdraw.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

constexpr double DRAW_COORD_LIMIT = 536870912.0; /* 2^29 */
constexpr double DRAW_TWO_PI = 6.283185307179586;

/* A double truncated toward zero, held within +-2^29 (the entries refuse what is not
 * finite before converting). */
static int32_t drawTrunc(double v) {
    if (v > DRAW_COORD_LIMIT) v = DRAW_COORD_LIMIT;
    if (v < -DRAW_COORD_LIMIT) v = -DRAW_COORD_LIMIT;
    return static_cast<int32_t>(v);
}

/* A double rounded half away from zero, held within +-2^29. */
static int32_t drawRound(double v) {
    return drawTrunc(v < 0 ? v - 0.5 : v + 0.5);
}

/* The context's width read unsigned, at least 1, at most min(rows, columns). */
static uint32_t drawWidth(const TPicture* picture, const RastGC* gc) {
    uint32_t w = static_cast<uint32_t>(gc->lineWidth);
    if (w < 1) w = 1;
    const uint32_t side = std::min(picture->rows, picture->columns);
    return w >= side ? side : w;
}

/* Tests picture, record and context in that order; 1 when all are present. */
static int drawCheck(const TPicture* picture, const void* record, const RastGC* gc,
                     const char* name) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, name);
    if (!record) return rastRaise(RAST_ERR_NULL, name);
    if (!gc) return rastRaise(RAST_ERR_GC, name);
    return 1;
}

/* 1 when all the values are finite, else RAST_ERR_RANGE under name. */
static int drawFinite(std::initializer_list<double> values, const char* name) {
    for (double v : values)
        if (!std::isfinite(v)) return rastRaise(RAST_ERR_RANGE, name);
    return 1;
}

/* 1 when every vertex of the polyline is finite, else RAST_ERR_RANGE under name. */
static int drawFiniteVertices(const GeoPolyline* pl, const char* name) {
    for (int32_t i = 0; i < pl->vertcnt; i++)
        if (!drawFinite({pl->vertlst[i].x, pl->vertlst[i].y}, name)) return 0;
    return 1;
}

/* A vertex as pixels: truncated for one-pixel drawing, rounded for wide drawing. */
static void drawPixel(double x, double y, bool wide, int32_t* px, int32_t* py) {
    *px = wide ? drawRound(x) : drawTrunc(x);
    *py = wide ? drawRound(y) : drawTrunc(y);
}

/* The end disc of a wide line at (x, y): radius round(w/2 - 1) from the effective width, drawn
 * from radius 2 on (widths up to 4 get none).  1, or 0 with rastErrorCode set. */
int DrawRoundEnds(TPicture* picture, int32_t x, int32_t y, const RastGC* gc) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "DrawRoundEnds");
    if (!gc) return rastRaise(RAST_ERR_GC, "DrawRoundEnds");
    const int32_t r = drawRound(drawWidth(picture, gc) / 2.0 - 1.0);
    if (r < 2) return 1;
    return DrawFilledCircleTPicture(picture, x, y, r, gc->color);
}

/* A dot: a disc of radius w/2 for wide contexts, else the single pixel at the truncated point
 * when it lies inside the picture.  Refused (3) while the picture records undo, like every
 * drawing, so that a dot can never bypass the recording. */
int rastPoint(TPicture* picture, const GeoPoint* point, const RastGC* gc) {
    if (!drawCheck(picture, point, gc, "rastPoint")) return 0;
    if (!drawFinite({point->x, point->y}, "rastPoint")) return 0;
    const uint32_t w = drawWidth(picture, gc);
    const int32_t x = drawTrunc(point->x), y = drawTrunc(point->y);
    if (w / 2 >= 1) return DrawFilledCircleTPicture(picture, x, y, int32_t(w / 2), gc->color);
    if (TPictureIsRecording(picture)) return rastRaise(RAST_ERR_UNDO_ACTIVE, "rastPoint");
    if (x < 0 || y < 0 || uint32_t(x) >= picture->columns || uint32_t(y) >= picture->rows) return 1;
    return WriteSliceTPicture(picture, uint32_t(y), uint32_t(x), uint32_t(x), gc->color);
}

/* One segment between two pixels at effective width w: thin, or discs and a wide line. */
static int drawSegment(TPicture* picture, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       uint32_t w, const RastGC* gc) {
    if (w < 2) return DrawThinLineTPicture(picture, x1, y1, x2, y2, gc->color);
    return DrawRoundEnds(picture, x1, y1, gc) &&
           DrawFatLineTPicture(picture, x1, y1, x2, y2, int32_t(w), gc->color) &&
           DrawRoundEnds(picture, x2, y2, gc);
}

/* A segment; both ends on one pixel draw a dot there. */
int rastLine(TPicture* picture, const GeoLine* line, const RastGC* gc) {
    if (!drawCheck(picture, line, gc, "rastLine")) return 0;
    if (!drawFinite({line->x1, line->y1, line->x2, line->y2}, "rastLine")) return 0;
    const uint32_t w = drawWidth(picture, gc);
    int32_t x1, y1, x2, y2;
    drawPixel(line->x1, line->y1, w >= 2, &x1, &y1);
    drawPixel(line->x2, line->y2, w >= 2, &x2, &y2);
    if (x1 == x2 && y1 == y2) {
        const GeoPoint p = {double(x1), double(y1)};
        return rastPoint(picture, &p, gc);
    }
    return drawSegment(picture, x1, y1, x2, y2, w, gc);
}

/* The polyline walk of rastDrawPline, after the argument tests. */
static int drawPolyline(TPicture* picture, const GeoPolyline* pl, const RastGC* gc) {
    const uint32_t w = drawWidth(picture, gc);
    const bool wide = w >= 2;
    const GeoPoint* v = pl->vertlst;
    const int32_t n = pl->vertcnt;
    int32_t ax, ay, bx, by;
    drawPixel(v[0].x, v[0].y, wide, &ax, &ay);
    const int32_t firstX = ax, firstY = ay;
    for (int32_t i = 1; i < n; i++, ax = bx, ay = by) {
        drawPixel(v[i].x, v[i].y, wide, &bx, &by);
        if (ax == bx && ay == by && !DrawRoundEnds(picture, ax, ay, gc)) continue;
        if (wide) {
            if (!DrawRoundEnds(picture, ax, ay, gc) ||
                !DrawFatLineTPicture(picture, ax, ay, bx, by, int32_t(w), gc->color))
                return 0;
        } else if (!DrawThinLineTPicture(picture, ax, ay, bx, by, gc->color)) {
            return 0;
        }
    }
    if (!DrawRoundEnds(picture, ax, ay, gc)) return 0;
    if (pl->closed != 1 || (ax == firstX && ay == firstY)) return 1;
    return wide ? DrawFatLineTPicture(picture, firstX, firstY, ax, ay, int32_t(w), gc->color)
                : DrawThinLineTPicture(picture, firstX, firstY, ax, ay, gc->color);
}

/* A polyline, closed when its flag is 1, with discs at every vertex when wide.  A record
 * without vertices draws nothing and is refused with 12. */
int rastDrawPline(TPicture* picture, const GeoPolyline* polyline, const RastGC* gc) {
    static const char* const name = "rastDrawPline";
    if (!drawCheck(picture, polyline, gc, name)) return 0;
    if (polyline->vertcnt > 0 && !polyline->vertlst) return rastRaise(RAST_ERR_NULL, name);
    if (!drawFiniteVertices(polyline, name)) return 0;
    if (polyline->vertcnt < 1) return rastRaise(RAST_ERR_VERTICES, name);
    return drawPolyline(picture, polyline, gc);
}

/* The closed outline; the caller's closed flag is left at 1. */
int rastDrawPolygon(TPicture* picture, GeoPolyline* polyline, const RastGC* gc) {
    if (!drawCheck(picture, polyline, gc, "rastDrawPolygon")) return 0;
    polyline->closed = 1;
    return rastDrawPline(picture, polyline, gc);
}

/* Separate segments from the vertex pairs 0-1, 2-3, ...; an odd last vertex is ignored. */
int rastDrawMline(TPicture* picture, const GeoPolyline* polyline, const RastGC* gc) {
    if (!drawCheck(picture, polyline, gc, "rastDrawMline")) return 0;
    if (polyline->vertcnt < 2) return 1;
    if (!polyline->vertlst) return rastRaise(RAST_ERR_NULL, "rastDrawMline");
    if (!drawFiniteVertices(polyline, "rastDrawMline")) return 0;
    const GeoPoint* v = polyline->vertlst;
    for (int32_t i = 0; i + 1 < polyline->vertcnt; i += 2) {
        const GeoLine line = {v[i].x, v[i].y, v[i + 1].x, v[i + 1].y};
        if (!rastLine(picture, &line, gc)) return 0;
    }
    return 1;
}

/* An angle brought into [0, 2*pi] by whole turns. */
static double drawNormaliseAngle(double t) {
    if (std::fabs(t) > 64.0 * DRAW_TWO_PI) t = std::fmod(t, DRAW_TWO_PI);
    while (t < 0)
        t += DRAW_TWO_PI;
    while (t > DRAW_TWO_PI)
        t -= DRAW_TWO_PI;
    return t;
}

/* An arc band of the effective width (1 included) with discs at its end points.  A sweep of a
 * whole number of turns draws the full ring. */
int rastDrawArc(TPicture* picture, const GeoArc* arc, const RastGC* gc) {
    if (!drawCheck(picture, arc, gc, "rastDrawArc")) return 0;
    if (!drawFinite({arc->xcenter, arc->ycenter, arc->radius, arc->stangle, arc->endangle},
                    "rastDrawArc"))
        return 0;
    double start = drawNormaliseAngle(arc->stangle), end = drawNormaliseAngle(arc->endangle);
    const double sweep = arc->endangle - arc->stangle;
    if (sweep != 0.0 && std::fabs(std::remainder(sweep, DRAW_TWO_PI)) < 1e-9)
        start = 0.0, end = DRAW_TWO_PI;
    int32_t sx, sy, mx, my, ex, ey;
    ArcThreePoints(arc, &sx, &sy, &mx, &my, &ex, &ey);
    const uint32_t w = drawWidth(picture, gc);
    return DrawRoundEnds(picture, sx, sy, gc) &&
           DrawArcTPicture(picture, drawRound(arc->xcenter), drawRound(arc->ycenter),
                           drawRound(arc->radius), int32_t(w), start, end, gc->color) &&
           DrawRoundEnds(picture, ex, ey, gc);
}

/* A circle outline: one pixel thick below width 2, else a ring of the effective width. */
int rastDrawCircle(TPicture* picture, const GeoCircle* circle, const RastGC* gc) {
    if (!drawCheck(picture, circle, gc, "rastDrawCircle")) return 0;
    if (!drawFinite({circle->xcenter, circle->ycenter, circle->radius}, "rastDrawCircle")) return 0;
    const uint32_t w = drawWidth(picture, gc);
    if (w < 2)
        return DrawThinCircleTPicture(picture, drawTrunc(circle->xcenter),
                                      drawTrunc(circle->ycenter), drawTrunc(circle->radius),
                                      gc->color);
    return DrawCircleTPicture(picture, drawRound(circle->xcenter), drawRound(circle->ycenter),
                              drawRound(circle->radius), int32_t(w), gc->color);
}

/* A filled disc; the width is not used. */
int rastDrawFilledCircle(TPicture* picture, const GeoCircle* circle, const RastGC* gc) {
    if (!drawCheck(picture, circle, gc, "rastDrawFilledCircle")) return 0;
    if (!drawFinite({circle->xcenter, circle->ycenter, circle->radius}, "rastDrawFilledCircle"))
        return 0;
    return DrawFilledCircleTPicture(picture, drawRound(circle->xcenter), drawRound(circle->ycenter),
                                    drawRound(circle->radius), gc->color);
}

/* The window with its corners in order in *out; 1 when it is finite and lies inside the
 * picture, else RAST_ERR_RANGE under name.  Ordering comes first, so that reversed corners are
 * tested as the rectangle they stand for. */
static int drawWindowInside(const TPicture* picture, const GeoExtents* e, GeoExtents* out,
                            const char* name) {
    if (!drawFinite({e->xmin, e->ymin, e->xmax, e->ymax}, name)) return 0;
    *out = {std::min(e->xmin, e->xmax), std::min(e->ymin, e->ymax), std::max(e->xmin, e->xmax),
            std::max(e->ymin, e->ymax)};
    if (out->xmin < 0 || out->ymin < 0 || out->xmax > double(picture->columns) - 1 ||
        out->ymax > double(picture->rows) - 1)
        return rastRaise(RAST_ERR_RANGE, name);
    return 1;
}

/* The rectangle outline as four lines; the window must lie inside the picture (8). */
int rastDrawRectangle(TPicture* picture, const GeoExtents* extents, const RastGC* gc) {
    if (!drawCheck(picture, extents, gc, "rastDrawRectangle")) return 0;
    GeoExtents e;
    if (!drawWindowInside(picture, extents, &e, "rastDrawRectangle")) return 0;
    const double x0 = e.xmin, y0 = e.ymin, x1 = e.xmax, y1 = e.ymax;
    const GeoLine sides[4] = {
        {x0, y0, x1, y0}, {x1, y0, x1, y1}, {x1, y1, x0, y1}, {x0, y1, x0, y0}};
    for (const GeoLine& side : sides)
        if (!rastLine(picture, &side, gc)) return 0;
    return 1;
}

/* The filled rectangle, corners truncated; the window must lie inside the picture (8).  The
 * width is not used. */
int rastDrawFilledRectangle(TPicture* picture, const GeoExtents* extents, const RastGC* gc) {
    if (!drawCheck(picture, extents, gc, "rastDrawFilledRectangle")) return 0;
    GeoExtents e;
    if (!drawWindowInside(picture, extents, &e, "rastDrawFilledRectangle")) return 0;
    return FillRectangleTPicture(picture, uint32_t(e.xmin), uint32_t(e.ymin), uint32_t(e.xmax),
                                 uint32_t(e.ymax), gc->color);
}

/* The filled polygon scanned with integer vertices (truncated) in the shared points buffer.
 * Repeated consecutive vertices are dropped; fewer than 4 left (a triangle must repeat its
 * first vertex at the end) is refused with 12. */
int rastDrawFilledPolygon(TPicture* picture, const GeoPolyline* polyline, const RastGC* gc) {
    static const char* const name = "rastDrawFilledPolygon";
    if (!drawCheck(picture, polyline, gc, name)) return 0;
    const int32_t count = polyline->vertcnt;
    if (count > 0 && !polyline->vertlst) return rastRaise(RAST_ERR_NULL, name);
    if (!drawFiniteVertices(polyline, name)) return 0;
    if (count < 4) return rastRaise(RAST_ERR_VERTICES, name);
    if (!getRastPointsBuffer(count)) return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < count; i++) {
        const int32_t row = drawTrunc(polyline->vertlst[i].y);
        const int32_t col = drawTrunc(polyline->vertlst[i].x);
        if (n > 0 && rastPointsBuffer[n - 1][0] == row && rastPointsBuffer[n - 1][1] == col)
            continue;
        rastPointsBuffer[n][0] = row;
        rastPointsBuffer[n][1] = col;
        n++;
    }
    if (n < 4) return rastRaise(RAST_ERR_VERTICES, name);
    return FillPolygonTPicture(picture, rastPointsBuffer, n, gc->color);
}

/* The filled polygon scanned with double vertices.  The caller's vertices are read, never
 * changed: the (row, column) copy lives in rastHeap for the call.  Refusals are reported as
 * "rastDrawFilledPolygon": fewer than 4 distinct consecutive vertices 12, no memory 1. */
int rastDrawFilledPolygonDbl(TPicture* picture, const GeoPolyline* polyline, const RastGC* gc) {
    static const char* const name = "rastDrawFilledPolygon";
    if (!drawCheck(picture, polyline, gc, name)) return 0;
    const int32_t count = polyline->vertcnt;
    if (count > 0 && !polyline->vertlst) return rastRaise(RAST_ERR_NULL, name);
    if (!drawFiniteVertices(polyline, name)) return 0;
    if (count < 4) return rastRaise(RAST_ERR_VERTICES, name);
    auto* pts = static_cast<double(*)[2]>(AllocRastMemory(uint64_t(count) * sizeof(double[2])));
    if (!pts) return rastRaise(RAST_ERR_MEMORY, name);
    int32_t n = 0;
    for (int32_t i = 0; i < count; i++) {
        const double row = polyline->vertlst[i].y, col = polyline->vertlst[i].x;
        if (n > 0 && pts[n - 1][0] == row && pts[n - 1][1] == col) continue;
        pts[n][0] = row;
        pts[n][1] = col;
        n++;
    }
    const int ok = n < 4 ? rastRaise(RAST_ERR_VERTICES, name)
                         : dblFillPolygonTPicture(picture, pts, n, gc->color);
    heapFree(rastHeap, pts);
    return ok;
}

/* The ellipse entries answer "not provided" after the picture and record tests. */
static int drawNoEllipse(const TPicture* picture, const void* record, const RastGC* gc,
                         const char* checkName, const char* name) {
    if (!drawCheck(picture, record, gc, checkName)) return 0;
    return rastRaise(RAST_ERR_UNSUPPORTED, name);
}

int rastDrawEllipse(TPicture* picture, const GeoEllipse* ellipse, const RastGC* gc) {
    return drawNoEllipse(picture, ellipse, gc, "rastDrawEllipse", "rastDrawEllipse");
}

int rastDrawFilledEllipse(TPicture* picture, const GeoEllipse* ellipse, const RastGC* gc) {
    return drawNoEllipse(picture, ellipse, gc, "rastDrawFilledEllipse", "rastDrawFilledEllipse");
}

int rastDrawEllipticalArc(TPicture* picture, const GeoEllipse* ellipse, const RastGC* gc) {
    return drawNoEllipse(picture, ellipse, gc, "rastDrawEllipticatArc", "rastDrawEllipticalArc");
}
