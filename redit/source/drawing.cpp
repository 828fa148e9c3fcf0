/*
 * drawing.cpp - drawing primitives and the scaled rasterisation target: REDIT_POINT,
 * REDIT_LINE, REDIT_POLYGON, REDIT_FONT, REDIT_PLINE, REDIT_CIRCLE and REDIT_ARC outside pick
 * mode, REDIT_SCALE_SELECTION, and the cancel of a scaled target.
 *
 * Outside pick mode the drawing codes draw their shape in black into the raster target: the
 * selection picture while burning in (REDIT_END_RASTERIZE then applies it to the picture with
 * the chosen ink), or, after REDIT_SCALE_SELECTION, the scaled target in pickDeltaA, with every
 * coordinate mapped from the image window into the target (x' = (x - xmin) s, y' = (y - ymin) s,
 * radii and widths truncated after scaling).  The mapping is written back into the caller's
 * record, as callers of the engine expect.  The target is chosen afresh by every call, so a
 * target replaced in between is never drawn into through a stale pointer.
 *
 * A glyph outline (REDIT_FONT) is one vertex list of up to ten closed contours, split where the
 * walk returns to a contour's start; several contours are XORed together in scratch pictures of
 * their own before they go into the target, so counters stay open and the target keeps what was
 * drawn into it before.
 */
#include <cmath>
#include <numbers>

#include "rastdraw.h"
#include "reditstate.h"

namespace {

/* Contours a glyph outline may hold; vertices after the last are ignored. */
constexpr int32_t DR_MAX_CONTOURS = 10;

/* The picture the drawing codes draw into now. */
TPicture* drTarget(void) {
    RasterEditState& s = reditState;
    s.rasterTarget = s.scaledRaster ? s.pickDeltaA : s.selPicture;
    return s.rasterTarget;
}

/* Black ink with the record's width (1 below 2); the engine's ink choice stays in reditGC. */
RastGC drInk(double width) {
    RastGC gc = reditState.reditGC;
    gc.color = 1;
    gc.lineWidth = width < 2 ? 1 : (int32_t)width;
    return gc;
}

/* The mapping into the scaled target; identity outside the scaled mode. */
void drMapX(double* x) {
    const RasterEditState& s = reditState;
    if (s.scaledRaster) *x = (*x - s.scaledWindow.xmin) * s.rasterScale;
}
void drMapY(double* y) {
    const RasterEditState& s = reditState;
    if (s.scaledRaster) *y = (*y - s.scaledWindow.ymin) * s.rasterScale;
}
void drMapPoint(GeoPoint* p) {
    drMapX(&p->x);
    drMapY(&p->y);
}
void drMapLength(double* r) {
    if (reditState.scaledRaster) *r = std::trunc(*r * reditState.rasterScale);
}
void drMapWidth(int32_t* w) {
    if (!reditState.scaledRaster) return;
    const double scaled = std::trunc(*w * reditState.rasterScale);
    *w = scaled > INT32_MAX ? INT32_MAX : (scaled < INT32_MIN ? INT32_MIN : (int32_t)scaled);
}
void drMapPolyline(GeoPolyline* p) {
    drMapX(&p->extents.xmin);
    drMapX(&p->extents.xmax);
    drMapY(&p->extents.ymin);
    drMapY(&p->extents.ymax);
    for (int32_t i = 0; p->vertlst && i < p->vertcnt; i++)
        drMapPoint(&p->vertlst[i]);
}

/* A drawing's result: 0, or 22 when it ran out of memory; any other refusal draws nothing. */
int32_t drResult(int drawn) {
    return drawn || !rastIsError(RAST_ERR_MEMORY) ? REDIT_OK : REDIT_RES_DRAW_MEMORY;
}

/* Whether a vertex is near a contour's start: inside the box of its first segment (bounds
 * included) or less than one pixel from the start vertex in both x and y. */
bool drNear(const GeoPoint& v, const GeoPoint& a, const GeoPoint& b) {
    const bool inBox = v.x >= std::min(a.x, b.x) && v.x <= std::max(a.x, b.x) &&
                       v.y >= std::min(a.y, b.y) && v.y <= std::max(a.y, b.y);
    return inBox || (std::fabs(v.x - a.x) < 1.0 && std::fabs(v.y - a.y) < 1.0);
}

/* The end (one past the last vertex) of the contour starting at `start`: it takes the start
 * and the next vertex, then walks on until, having left the start and come back near it, it
 * meets a vertex that is not near. */
int32_t drContourEnd(const GeoPoint* v, int32_t count, int32_t start) {
    int32_t j = std::min(start + 2, count);
    bool left = false, returned = false;
    for (; j < count; j++) {
        const bool near = drNear(v[j], v[start], v[start + 1]);
        if (!left)
            left = !near;
        else if (!returned)
            returned = near;
        else if (!near)
            break;
    }
    return j;
}

/* Fills one contour, closed on its start, into the picture. */
int drFillContour(TPicture* picture, GeoPoint* v, int32_t count, const RastGC* gc) {
    GeoPolyline contour = {};
    contour.vertcnt = count;
    contour.closed = 1;
    contour.vertlst = v;
    return rastDrawFilledPolygonDbl(picture, &contour, gc);
}

/* Several contours XORed into a scratch picture, which then goes into the target. */
int drFillGlyph(TPicture* target, GeoPoint* v, const int32_t* starts, int32_t contours,
                const RastGC* gc) {
    TPicture* glyph = rastAllocRegisterImage(target);
    TPicture* one = glyph ? rastAllocRegisterImage(target) : nullptr;
    bool ok = one != nullptr;
    for (int32_t k = 0; ok && k < contours; k++) {
        rastClearImage(one);
        int32_t n = starts[k + 1] - starts[k];
        ok = (drFillContour(one, v + starts[k], n, gc) || !rastIsError(RAST_ERR_MEMORY)) &&
             rastXorImage(glyph, one, 0);
    }
    ok = ok && rastOrImage(target, glyph, 1);
    if (one) rastFreeImage(one);
    if (glyph) rastFreeImage(glyph);
    return ok;
}

int32_t drPoint(void* handle);
int32_t drLine(void* handle);
int32_t drPolygon(void* handle);
int32_t drFont(void* handle);
int32_t drPline(void* handle);
int32_t drCircle(void* handle);
int32_t drArc(void* handle);

} // namespace

/* A drawing code outside pick mode: recording paused on the selection picture, the shape drawn
 * into the raster target.  0, or 22 when the drawing ran out of memory. */
int32_t reditDrawShape(int32_t command, void* handle) {
    RasterEditState& s = reditState;
    if (s.selPicture) rastUndoDisableImage(s.selPicture);
    switch (command) {
    case REDIT_POINT:
        return drPoint(handle);
    case REDIT_LINE:
        return drLine(handle);
    case REDIT_POLYGON:
        return drPolygon(handle);
    case REDIT_FONT:
        return drFont(handle);
    case REDIT_PLINE:
        return drPline(handle);
    case REDIT_CIRCLE:
        return drCircle(handle);
    case REDIT_ARC:
        return drArc(handle);
    default:
        return REDIT_OK;
    }
}

namespace {

/* REDIT_POINT: a dot of the record's width. */
int32_t drPoint(void* handle) {
    aHandlePoint* h = static_cast<aHandlePoint*>(handle);
    TPicture* target = drTarget();
    drMapPoint(&h->source);
    drMapWidth(&h->width);
    RastGC gc = drInk(h->width);
    return drResult(rastPoint(target, &h->source, &gc));
}

/* REDIT_LINE: a line of the record's width (round ends when wide). */
int32_t drLine(void* handle) {
    aHandleLine* h = static_cast<aHandleLine*>(handle);
    TPicture* target = drTarget();
    drMapX(&h->source.x1);
    drMapY(&h->source.y1);
    drMapX(&h->source.x2);
    drMapY(&h->source.y2);
    drMapWidth(&h->width);
    RastGC gc = drInk(h->width);
    return drResult(rastLine(target, &h->source, &gc));
}

/* REDIT_POLYGON: the polygon filled. */
int32_t drPolygon(void* handle) {
    aHandlePolygon* h = static_cast<aHandlePolygon*>(handle);
    TPicture* target = drTarget();
    drMapPolyline(&h->poly);
    RastGC gc = drInk(1);
    return drResult(rastDrawFilledPolygon(target, &h->poly, &gc));
}

/* REDIT_PLINE: the open polyline of the record's width. */
int32_t drPline(void* handle) {
    aHandlePLine* h = static_cast<aHandlePLine*>(handle);
    TPicture* target = drTarget();
    drMapPolyline(&h->source);
    drMapWidth(&h->width);
    RastGC gc = drInk(h->width);
    return drResult(rastDrawPline(target, &h->source, &gc));
}

/* REDIT_CIRCLE: the circle's outline of the record's width. */
int32_t drCircle(void* handle) {
    aHandleCircle* h = static_cast<aHandleCircle*>(handle);
    TPicture* target = drTarget();
    drMapX(&h->source.xcenter);
    drMapY(&h->source.ycenter);
    drMapLength(&h->source.radius);
    drMapWidth(&h->width);
    RastGC gc = drInk(h->width);
    return drResult(rastDrawCircle(target, &h->source, &gc));
}

/* REDIT_ARC: the arc of the record's width; its angles are not mapped. */
int32_t drArc(void* handle) {
    aHandleArc* h = static_cast<aHandleArc*>(handle);
    TPicture* target = drTarget();
    drMapX(&h->source.xcenter);
    drMapY(&h->source.ycenter);
    drMapLength(&h->source.radius);
    drMapWidth(&h->width);
    RastGC gc = drInk(h->width);
    return drResult(rastDrawArc(target, &h->source, &gc));
}

/* REDIT_FONT: a glyph outline of up to ten contours, filled even-odd.  Each contour's last
 * vertex is overwritten by its start in the caller's list, so every contour closes exactly. */
int32_t drFont(void* handle) {
    aHandlePolygon* h = static_cast<aHandlePolygon*>(handle);
    TPicture* target = drTarget();
    GeoPolyline& p = h->poly;
    drMapPolyline(&p);
    if (!p.vertlst || p.vertcnt < 1) return REDIT_OK;
    int32_t starts[DR_MAX_CONTOURS + 1] = {0};
    int32_t contours = 0;
    for (int32_t at = 0; at < p.vertcnt && contours < DR_MAX_CONTOURS; contours++) {
        int32_t end = at + 1 < p.vertcnt ? drContourEnd(p.vertlst, p.vertcnt, at) : at + 1;
        p.vertlst[end - 1] = p.vertlst[at];
        starts[contours] = at;
        starts[contours + 1] = end;
        at = end;
    }
    RastGC gc = drInk(1);
    if (contours == 1) return drResult(drFillContour(target, p.vertlst, starts[1], &gc));
    if (!target) return REDIT_OK;
    return drResult(drFillGlyph(target, p.vertlst, starts, contours, &gc));
}

} // namespace

/* The drawing codes' handlers: the pick group runs them outside pick mode. */
int32_t reditPoint(void* handle) {
    return reditDrawShape(REDIT_POINT, handle);
}
int32_t reditLine(void* handle) {
    return reditDrawShape(REDIT_LINE, handle);
}
int32_t reditPolygon(void* handle) {
    return reditDrawShape(REDIT_POLYGON, handle);
}
int32_t reditFont(void* handle) {
    return reditDrawShape(REDIT_FONT, handle);
}
int32_t reditPline(void* handle) {
    return reditDrawShape(REDIT_PLINE, handle);
}
int32_t reditCircle(void* handle) {
    return reditDrawShape(REDIT_CIRCLE, handle);
}
int32_t reditArc(void* handle) {
    return reditDrawShape(REDIT_ARC, handle);
}

namespace {

/* The end of a scaled rasterisation that cannot go on: the selection shown in the foreground
 * colour and emptied (it is in the picture already). */
void ssDropSelection(void) {
    RasterEditState& s = reditState;
    reditDrawIn(s.selPicture, s.fgColour, s.fgColour);
    rastClearImage(s.selPicture);
}

/* Fits the window into the target: the scale s, with the window (FIT) or the target (not FIT)
 * cut down so that neither exceeds the other.  false when nothing would be drawn. */
bool ssFit(aHandleSSelection* h, double* rows, double* columns, double* scale) {
    GeoExtents& win = h->window;
    double w = win.xmax - win.xmin, ht = win.ymax - win.ymin;
    if (!(w > 0 && ht > 0)) return false;
    if (h->fit) {
        *scale = std::min(*columns / w, *rows / ht);
    } else {
        if (!(h->scanline > 0 && h->pixel > 0) || !std::isfinite(h->scanline) ||
            !std::isfinite(h->pixel))
            return false;
        if (*columns < w * h->pixel) {
            w = *columns / h->pixel;
            win.xmax = win.xmin + w;
        } else if (*columns > w * h->pixel) {
            *columns = w * h->pixel;
        }
        if (*rows < ht * h->scanline) {
            ht = *rows / h->scanline;
            win.ymin = win.ymax - ht;
        } else if (*rows > ht * h->scanline) {
            *rows = ht * h->scanline;
        }
        *scale = std::min(h->scanline, h->pixel);
    }
    return std::floor(std::min(*columns, w * *scale) + 0.5) >= 1 &&
           std::floor(std::min(*rows, ht * *scale) + 0.5) >= 1;
}

/* The scaled target: the window of the selection scaled and placed at the target's top left,
 * or a white target without picks; null when it cannot be made. */
TPicture* ssMakeTarget(const aHandleSSelection* h, bool picks, double rows, double columns,
                       double scale) {
    RasterEditState& s = reditState;
    if (!picks) return rastAllocImage(rows, columns);
    const GeoExtents& win = h->window;
    const double w = std::min(columns, (win.xmax - win.xmin) * scale);
    const double ht = std::min(rows, (win.ymax - win.ymin) * scale);
    TPicture* scaled = rastScaleImageWindow(s.selPicture, w, ht, &win);
    if (!scaled) return nullptr;
    TPicture* placed = rastResizeImage(scaled, rows, columns);
    if (!placed) rastFreeImage(scaled);
    return placed;
}

} // namespace

/* REDIT_SCALE_SELECTION: prepares the scaled target that the drawing codes then draw into and
 * REDIT_SAVE_SELECTION writes.  The selection goes back into the picture (and stays in
 * selPicture).  A quarter-turn angle (exactly pi/2 or 3 pi/2) makes the target with rows and
 * columns exchanged, to be turned when saved.  29 when nothing would be drawn (the selection
 * then emptied), 27 when memory runs out, 1 after the safe state. */
int32_t reditScaleSelection(void* handle) {
    RasterEditState& s = reditState;
    aHandleSSelection* h = static_cast<aHandleSSelection*>(handle);
    const int taken = reditTakeSelection();
    const bool picks = taken > 0;
    s.prevInSel = 0;
    int32_t result = REDIT_OK;
    if (taken < 0) {
        result = REDIT_RES_MEMORY;
    } else if (!s.curPicture) {
        result = REDIT_RES_NO_PICTURE;
    } else if (!rastOrImage(s.curPicture, s.selPicture, 0)) {
        reditDrawIn(s.selPicture, s.fgColour, s.fgColour);
        rastOrImage(s.curPicture, s.selPicture, 1);
        result = REDIT_RES_MEMORY;
    } else {
        const GeoExtents& w = h->window;
        const bool finite = std::isfinite(w.xmin) && std::isfinite(w.ymin) &&
                            std::isfinite(w.xmax) && std::isfinite(w.ymax) &&
                            std::isfinite(h->angle) && h->nrows > 0 && h->ncols > 0;
        const bool swap = h->angle == std::numbers::pi / 2 || h->angle == 3 * std::numbers::pi / 2;
        double rows = swap ? h->ncols : h->nrows, columns = swap ? h->nrows : h->ncols, scale = 0;
        if (!finite || !ssFit(h, &rows, &columns, &scale)) {
            s.scaledRaster = 0; /* no target of an earlier call is drawn into with its mapping */
            ssDropSelection();
            result = REDIT_RES_SCALE_SEL;
        } else {
            if (s.pickDeltaA) rastFreeImage(s.pickDeltaA);
            s.pickDeltaA = ssMakeTarget(h, picks, rows, columns, scale);
            if (s.pickDeltaA) {
                rastSetImageDPI(s.pickDeltaA, h->rowDpi, h->colDpi);
                s.scaledRaster = 1;
                s.rasterScale = scale;
                s.scaledWindow = h->window;
                s.scaledAngle = h->angle;
                s.scaledSwap = swap;
                s.scaledRows = swap ? columns : rows;
                s.scaledColumns = swap ? rows : columns;
            } else {
                s.scaledRaster = 0;
                ssDropSelection();
                result = reditRenewDeltaA() ? REDIT_RES_SAFE_STATE : REDIT_RES_MEMORY;
            }
        }
    }
    s.rasterTarget = s.pickDeltaA;
    return result;
}

/* The cancel of a pending scaled target: the target dropped for a white work picture.  0, or
 * 1 when that picture cannot be made and the engine entered its safe state. */
int32_t reditCancelScaledTarget(void) {
    RasterEditState& s = reditState;
    reditDrawIn(s.selPicture, s.fgColour, s.fgColour);
    return reditRenewDeltaA();
}
