/*
 * picks.cpp - building the selection: the pick group of RasterEdit (REDIT_WINDOW,
 * REDIT_OUTSIDE_WINDOW, REDIT_VIEW, REDIT_POLYGON, REDIT_FONT, REDIT_OBJECT, REDIT_POINT,
 * REDIT_CONTOURIOP, REDIT_PLINE, REDIT_CROSSING, REDIT_PCROSSING, REDIT_INSIDE, REDIT_PINSIDE,
 * REDIT_LINE, REDIT_CIRCLE, REDIT_ARC) with the counted recalls REDIT_ALL and REDIT_PREVIOUS:
 * reditRunPickRow, reditPick.
 *
 * A pick moves pixels from the source slot (curPicture) into the destination slot
 * (selPicture); in removing mode the two slots hold each other's picture, so the same steps
 * take pixels out of the selection.  After a pick pickDeltaA (A) holds what left the source and
 * pickDeltaB (B) what the destination gained, which is all REDIT_UNPICK needs.  Every failing
 * step finishes the move by consuming operations, so that no black pixel is lost even when A
 * and B no longer describe the step (REDIT_RES_MEMORY, full redraw).
 */
#include <cassert>
#include <cmath>
#include <utility>

#include "commands.h"
#include "rastdraw.h"
#include "rastselect.h"

namespace {

/* The pictures of a pick; the slots are read at the start of every step. */
struct PickSlots {
    TPicture* src;
    TPicture* dst;
    TPicture* a;
    TPicture* b;
};

PickSlots pickSlots(void) {
    const RasterEditState& s = reditState;
    return PickSlots{s.curPicture, s.selPicture, s.pickDeltaA, s.pickDeltaB};
}

RastGC blackGC(void) {
    return RastGC{1, 0, 0};
}

int32_t memoryOr(int32_t otherwise) {
    return rastIsError(RAST_ERR_MEMORY) ? REDIT_RES_MEMORY : otherwise;
}

/* Infinite corners clamp to the picture's edges; a corner that is no number has no place. */
bool windowUsable(const GeoExtents& w) {
    return !std::isnan(w.xmin) && !std::isnan(w.ymin) && !std::isnan(w.xmax) && !std::isnan(w.ymax);
}

/* The window clamped to the picture. */
GeoExtents clampedCopy(GeoExtents w) {
    clampWindowToPicture(reditState.curPicture, &w);
    return w;
}

/* The bounding box of every vertex, clamped (minimum seeded 2147483647, maximum 0). */
GeoExtents polygonBox(const GeoPolyline& poly) {
    GeoExtents box = {2147483647.0, 2147483647.0, 0, 0};
    for (int32_t i = 0; i < poly.vertcnt; i++) {
        box.xmin = std::min(box.xmin, poly.vertlst[i].x);
        box.ymin = std::min(box.ymin, poly.vertlst[i].y);
        box.xmax = std::max(box.xmax, poly.vertlst[i].x);
        box.ymax = std::max(box.ymax, poly.vertlst[i].y);
    }
    return clampedCopy(box);
}

bool polygonUsable(const GeoPolyline& poly) {
    if (poly.vertcnt < 0 || (poly.vertcnt > 0 && !poly.vertlst)) return false;
    for (int32_t i = 0; i < poly.vertcnt; i++)
        if (std::isnan(poly.vertlst[i].x) || std::isnan(poly.vertlst[i].y)) return false;
    return true;
}

/* The last part of most pickers: B (white) = A less what the destination holds, into the
 * destination; only the tiles of box, outside which A is white, are visited.  A failing copy
 * still moves A; a failing OR is repeated consuming B.  0 or 27. */
int32_t deliverA(const PickSlots& p, const InkBox& box) {
    assert(reditInkBox(p.b).r1 == 0); // white codes only
    /* into a selection white where A has ink (a first pick), both copies in one walk */
    int delivered = reditDeliverInBox(p.b, p.a, p.dst, box);
    if (delivered == 0) {
        rastClearImage(p.b);
        reditOrConsuming(p.dst, p.a);
        return REDIT_RES_MEMORY;
    }
    if (delivered == 1) return REDIT_OK;
    int32_t result = REDIT_OK;
    if (!reditBoolInBox(rastOrImage, p.b, p.a, 0, box)) {
        rastClearImage(p.b);
        reditOrConsuming(p.dst, p.a);
        return REDIT_RES_MEMORY;
    }
    if (!reditBoolInBox(rastAndNotImage, p.b, p.dst, 0, box)) result = REDIT_RES_MEMORY;
    reditPackWhiteInBox(p.b, box); /* B was white: its tiles are A's, in the box */
    if (!reditBoolInBox(rastOrImage, p.dst, p.b, 0, box)) {
        reditOrConsuming(p.dst, p.b);
        result = REDIT_RES_MEMORY;
    }
    return result;
}

/* ---- mask picks ---- */

/* The pixels of the source under a mask in B, moved into the destination; only the mask's
 * tiles are visited. */
int32_t pickUnderMask(const PickSlots& p) {
    RasterEditState& s = reditState;
    InkBox box = reditInkBox(p.b);
    int taken = reditTakeUnderMask(p.a, p.src, p.b, box);
    if (taken == 0) return REDIT_RES_MEMORY;
    if (taken < 0 && !reditAndInBox(p.a, p.b, p.src, box)) {
        rastClearImage(p.a);
        rastClearImage(p.b);
        return REDIT_RES_MEMORY;
    }
    if (taken < 0 && !reditBoolInBox(rastAndNotImage, p.src, p.b, 1, box)) {
        reditOrConsuming(p.src, p.a);
        rastClearImage(p.b);
        return REDIT_RES_MEMORY;
    }
    /* the consuming AND NOT left every slot of B white: no clear needed */
    if (s.speckleMode && s.speckleKind == 0) {
        /* white-speckle marks leave the selection and go nowhere */
        if (!rastOrImage(p.b, p.a, 0)) {
            rastClearImage(p.b);
            return REDIT_RES_MEMORY;
        }
        return REDIT_OK;
    }
    return deliverA(p, box);
}

int32_t maskRectangle(const PickSlots& p, const GeoExtents& w, bool outside) {
    RastGC gc = blackGC();
    if (!rastDrawFilledRectangle(p.b, &w, &gc) || (outside && !rastNotImage(p.b))) {
        rastClearImage(p.a);
        rastClearImage(p.b);
        return REDIT_RES_MEMORY;
    }
    return pickUnderMask(p);
}

/* A polygon that cannot be filled for any reason but memory takes nothing. */
int32_t maskPolygon(const PickSlots& p, const GeoPolyline& poly) {
    RastGC gc = blackGC();
    if (!rastDrawFilledPolygon(p.b, &poly, &gc)) {
        bool memory = rastIsError(RAST_ERR_MEMORY);
        rastClearImage(p.b);
        return memory ? REDIT_RES_MEMORY : REDIT_OK;
    }
    rastPackBlackImage(p.b);
    return pickUnderMask(p);
}

/* ---- speckle picks ---- */

/* Steps after the speckle search; A holds the speckles found. */
int32_t takeSpeckles(const PickSlots& p) {
    const RasterEditState& s = reditState;
    if (!rastAndNotImage(p.a, p.dst, 0) || !rastOrImage(p.b, p.a, 0)) {
        rastClearImage(p.a);
        rastClearImage(p.b);
        return REDIT_RES_MEMORY;
    }
    if (s.speckleKind == 0) {
        /* holes become marks in the selection; the picture keeps them */
        if (!rastOrImage(p.dst, p.b, 0)) {
            reditOrConsuming(p.dst, p.b);
            rastClearImage(p.a);
            return REDIT_RES_MEMORY;
        }
        return REDIT_OK;
    }
    if (!rastAndNotImage(p.src, p.a, 0)) {
        rastAndNotImage(p.src, p.a, 1);
        rastPackWhiteImage(p.src);
        reditOrConsuming(p.dst, p.b);
        return REDIT_RES_MEMORY;
    }
    rastPackWhiteImage(p.src);
    if (!rastOrImage(p.dst, p.b, 0)) {
        rastClearImage(p.a);
        reditOrConsuming(p.dst, p.b);
        return REDIT_RES_MEMORY;
    }
    return REDIT_OK;
}

int32_t findSpeckles(const PickSlots& p, const GeoExtents& w) {
    const RasterEditState& s = reditState;
    RastGC gc = RastGC{s.speckleKind ? 1 : 0, 0, 0};
    double limit = std::max(s.speckleHeight, s.speckleWidth);
    if (!rastSelectSpeckles(p.src, p.a, &w, &gc, limit)) {
        int32_t result = memoryOr(REDIT_RES_NOTHING);
        rastClearImage(p.a);
        return result;
    }
    return REDIT_OK;
}

int32_t speckleWindow(const PickSlots& p, const GeoExtents& w) {
    int32_t result = findSpeckles(p, w);
    return result ? result : takeSpeckles(p);
}

int32_t specklePolygon(const PickSlots& p, const GeoPolyline& poly) {
    int32_t result = findSpeckles(p, polygonBox(poly));
    if (result) return result;
    RastGC gc = blackGC();
    if (!rastDrawFilledPolygon(p.b, &poly, &gc)) {
        result = memoryOr(REDIT_RES_NOTHING);
        rastClearImage(p.a);
        rastClearImage(p.b);
        return result;
    }
    rastPackBlackImage(p.b);
    if (!rastAndImage(p.a, p.b, 1)) {
        rastClearImage(p.a);
        rastClearImage(p.b);
        return REDIT_RES_MEMORY;
    }
    rastClearImage(p.b);
    return takeSpeckles(p);
}

/* ---- object, segment and fence picks ---- */

/* A holds what the picker found; it leaves the source and goes to the destination. */
int32_t moveFound(const PickSlots& p) {
    if (!rastAndNotImage(p.src, p.a, 0)) {
        reditOrConsuming(p.src, p.a);
        return REDIT_RES_MEMORY;
    }
    rastPackWhiteImage(p.src);
    return deliverA(p, reditInkBox(p.a));
}

int32_t objectPick(const PickSlots& p, int32_t code, const GeoPoint& at) {
    GeoExtents view = clampedCopy(reditState.viewWindow);
    RastGC gc = blackGC();
    int ok = code == REDIT_OBJECT ? rastSelectObject(p.src, p.a, &at, &view, &gc)
                                  : rastSelectSegment(p.src, p.a, &at, &view);
    if (!ok) {
        int32_t result = memoryOr(REDIT_RES_NOTHING);
        if (result == REDIT_RES_MEMORY) reditOrConsuming(p.src, p.a);
        rastClearImage(p.a);
        return result;
    }
    /* a seed on white finds nothing: nothing moved, not a pick */
    if (rastImageIsAllWhite(p.a)) return REDIT_RES_NOTHING;
    return moveFound(p);
}

int32_t fencePick(const PickSlots& p, const GeoPolyline& fence) {
    GeoExtents view = clampedCopy(reditState.viewWindow);
    RastGC gc = blackGC();
    if (!rastSelectObjectPolyLines(p.src, p.a, &fence, &view, &gc)) {
        if (rastIsError(RAST_ERR_MEMORY)) {
            reditOrConsuming(p.src, p.a);
            return REDIT_RES_MEMORY;
        }
        rastClearImage(p.a);
    }
    return moveFound(p);
}

/* ---- crossing and inside picks ---- */

int32_t crossingPick(const PickSlots& p, int32_t code, void* handle) {
    bool crossing = code == REDIT_CROSSING || code == REDIT_PCROSSING;
    bool rectangle = code == REDIT_CROSSING || code == REDIT_INSIDE;
    GeoExtents view = clampedCopy(reditState.viewWindow);
    GeoExtents shape;
    GeoPoint corners[5];
    GeoPolyline fence;
    if (rectangle) {
        GeoExtents& w = *static_cast<GeoExtents*>(handle);
        clampWindowToPicture(p.src, &w);
        shape = w;
        corners[0] = {w.xmin, w.ymin};
        corners[1] = {w.xmin, w.ymax};
        corners[2] = {w.xmax, w.ymax};
        corners[3] = {w.xmax, w.ymin};
        corners[4] = {w.xmin, w.ymin};
        fence = GeoPolyline{w, 5, 1, corners};
    } else {
        fence = *static_cast<GeoPolyline*>(handle);
        shape = polygonBox(fence);
    }
    const GeoExtents& bound = crossing ? view : shape;
    RastGC gc = blackGC();
    if (!rastSelectObjectPolyLines(p.src, p.a, &fence, &bound, &gc)) {
        if (rastIsError(RAST_ERR_MEMORY)) {
            reditOrConsuming(p.src, p.a);
            return REDIT_RES_MEMORY;
        }
        rastClearImage(p.a);
    }
    int filled = rectangle ? rastDrawFilledRectangle(p.b, &shape, &gc)
                           : rastDrawFilledPolygon(p.b, &fence, &gc);
    if (!filled && !rastIsError(RAST_ERR_MEMORY)) {
        /* a polygon that has no inside takes nothing, as in the mask pick */
        reditOrConsuming(p.src, p.a);
        rastClearImage(p.b);
        return REDIT_OK;
    }
    if (!filled || !rastImageAndImage(p.b, p.b, p.src)) {
        reditOrConsuming(p.src, p.a);
        rastClearImage(p.b);
        return REDIT_RES_MEMORY;
    }
    if (!rastAndNotImage(p.src, p.b, 0)) {
        reditOrConsuming(p.src, p.b);
        reditOrConsuming(p.src, p.a);
        return REDIT_RES_MEMORY;
    }
    rastPackWhiteImage(p.src);
    /* B: what lies inside without touching the fence; A: what touches it */
    /* out of memory here, the deltas are spent finishing the move: what touches the fence goes
     * where the pick form sends it, the inside to the destination */
    if (crossing && (!rastOrImage(p.a, p.b, 1) || !rastOrImage(p.b, p.a, 0))) {
        reditOrConsuming(p.dst, p.a);
        reditOrConsuming(p.dst, p.b);
        return REDIT_RES_MEMORY;
    }
    if (!crossing && !reditOrConsuming(p.src, p.a)) {
        reditOrConsuming(p.dst, p.b);
        return REDIT_RES_MEMORY;
    }
    if (!crossing && !rastOrImage(p.a, p.b, 0)) {
        rastClearImage(p.a);
        reditOrConsuming(p.dst, p.b);
        return REDIT_RES_MEMORY;
    }
    int32_t result = REDIT_OK;
    if (!rastAndNotImage(p.b, p.dst, 0)) result = REDIT_RES_MEMORY;
    rastPackWhiteImage(p.b);
    if (!rastOrImage(p.dst, p.b, 0)) {
        reditOrConsuming(p.dst, p.b);
        result = REDIT_RES_MEMORY;
    }
    return result;
}

/* ---- shape picks ---- */

/* The followed stroke A and the fitted shape drawn into B with the measured width. */
int32_t takeShape(const PickSlots& p, int32_t code, void* handle, double width) {
    RasterEditState& s = reditState;
    if (s.entityPick) {
        if (!rastImageAndImage(p.a, p.a, p.src)) {
            rastClearImage(p.a);
            return REDIT_RES_MEMORY;
        }
        if (!rastAndNotImage(p.src, p.a, 0)) {
            /* part of the stroke may have left the picture already */
            reditOrConsuming(p.src, p.a);
            rastClearImage(p.a);
            return REDIT_RES_MEMORY;
        }
        if (s.showEntity) reditDrawIn(p.a, s.hlColour, s.fgColour);
        return REDIT_OK;
    }
    RastGC gc = blackGC();
    rastSetGCLineWidth(&gc, width);
    int drawn = 0;
    if (rastImageAndImage(p.a, p.a, p.src)) {
        if (code == REDIT_LINE)
            drawn = rastLine(p.b, &static_cast<aHandleLine*>(handle)->found, &gc);
        else if (code == REDIT_CIRCLE)
            drawn = rastDrawCircle(p.b, &static_cast<aHandleCircle*>(handle)->found, &gc);
        else
            drawn = rastDrawArc(p.b, &static_cast<aHandleArc*>(handle)->found, &gc);
    }
    if (!drawn || !rastOrImage(p.b, p.a, 0) || !rastImageAndImage(p.b, p.b, p.src) ||
        !rastAndNotImage(p.b, p.dst, 0)) {
        rastClearImage(p.a);
        rastClearImage(p.b);
        return REDIT_RES_MEMORY;
    }
    int32_t result = REDIT_OK;
    if (!rastOrImage(p.dst, p.b, 0)) {
        reditOrConsuming(p.dst, p.b);
        result = REDIT_RES_MEMORY;
    }
    if (!rastAndNotImage(p.src, p.a, 0)) {
        rastAndNotImage(p.src, p.a, 1);
        result = REDIT_RES_MEMORY;
    }
    return result;
}

int32_t shapePick(const PickSlots& p, int32_t code, void* handle) {
    double width = 0;
    int ok;
    if (code == REDIT_LINE) {
        aHandleLine* h = static_cast<aHandleLine*>(handle);
        const GeoLine& l = h->source;
        int32_t t = reditPickTolerance(std::hypot(l.x2 - l.x1, l.y2 - l.y1));
        ok = rastSelectLine(p.src, p.a, &l, 0, 0, t, &h->found, &width);
        if (ok) h->width = static_cast<int32_t>(width);
    } else if (code == REDIT_CIRCLE) {
        aHandleCircle* h = static_cast<aHandleCircle*>(handle);
        int32_t t = reditPickTolerance(h->source.radius);
        ok = rastSelectCircle(p.src, p.a, &h->source, 0, t, &h->found, &width);
        if (ok) h->width = static_cast<int32_t>(width);
    } else {
        aHandleArc* h = static_cast<aHandleArc*>(handle);
        int32_t t = reditPickTolerance(h->source.radius);
        ok = rastSelectArc(p.src, p.a, &h->source, 0, 0, t, &h->found, &width);
        if (ok) h->width = static_cast<int32_t>(width);
    }
    if (!ok) {
        int32_t result = memoryOr(REDIT_RES_NOTHING);
        rastClearImage(p.a);
        return result;
    }
    return takeShape(p, code, handle, width);
}

/* ---- the pick step ---- */

/* Whether the last pick step got as far as its picker (and may have moved pixels). */
bool pickRan = false;

/* The record's numbers a picker cannot work with: refused before anything changes. */
bool pickRecordUsable(int32_t code, const void* handle) {
    switch (code) {
    case REDIT_WINDOW:
    case REDIT_OUTSIDE_WINDOW:
    case REDIT_CROSSING:
    case REDIT_INSIDE:
        return windowUsable(*static_cast<const GeoExtents*>(handle));
    case REDIT_POLYGON:
    case REDIT_FONT:
    case REDIT_PCROSSING:
    case REDIT_PINSIDE:
    case REDIT_PLINE:
        return polygonUsable(*static_cast<const GeoPolyline*>(handle));
    case REDIT_VIEW:
        return windowUsable(reditState.viewWindow);
    case REDIT_TEXTWINDOW:
        return windowUsable(static_cast<const aHandleTextWindow*>(handle)->Window);
    case REDIT_TEXTLINE: {
        /* a line with an end at infinity has no direction to lay a band along */
        const GeoLine& l = static_cast<const aHandleTextLine*>(handle)->SourceLine;
        return std::isfinite(l.x1) && std::isfinite(l.y1) && std::isfinite(l.x2) &&
               std::isfinite(l.y2);
    }
    default:
        return true;
    }
}

int32_t runPicker(int32_t code, void* handle) {
    const RasterEditState& s = reditState;
    PickSlots p = pickSlots();
    bool speckles = s.speckleMode && s.selMode == REDIT_ADD;
    switch (code) {
    case REDIT_WINDOW:
    case REDIT_OUTSIDE_WINDOW: {
        GeoExtents& w = static_cast<aHandleWindow*>(handle)->extents;
        clampWindowToPicture(p.src, &w);
        if (speckles) return speckleWindow(p, w);
        return maskRectangle(p, w, code == REDIT_OUTSIDE_WINDOW);
    }
    case REDIT_VIEW: {
        GeoExtents w = clampedCopy(s.viewWindow);
        return speckles ? speckleWindow(p, w) : maskRectangle(p, w, false);
    }
    case REDIT_POLYGON:
    case REDIT_FONT: {
        const GeoPolyline& poly = static_cast<aHandlePolygon*>(handle)->poly;
        return speckles ? specklePolygon(p, poly) : maskPolygon(p, poly);
    }
    case REDIT_OBJECT:
        return objectPick(p, code, static_cast<aHandleObject*>(handle)->seed);
    case REDIT_POINT:
    case REDIT_CONTOURIOP:
        return objectPick(p, code, static_cast<aHandlePoint*>(handle)->source);
    case REDIT_PLINE:
        return fencePick(p, static_cast<aHandlePLine*>(handle)->source);
    case REDIT_CROSSING:
    case REDIT_INSIDE:
    case REDIT_PCROSSING:
    case REDIT_PINSIDE:
        return crossingPick(p, code, handle);
    case REDIT_TEXTLINE:
    case REDIT_TEXTWINDOW: {
        int32_t result = reditTextAreaPick(code, handle);
        /* a failing text pick puts everything back: nothing moved that would count */
        if (result != REDIT_OK) pickRan = false;
        return result;
    }
#if ZELRAST_WITH_TIDYKIT
    case REDIT_TEXTIOP:
        return reditTextPick();
#endif
    default:
        return shapePick(p, code, handle);
    }
}

void countPick(int32_t code) {
    RasterEditState& s = reditState;
    s.prevInSel = 0;
    s.pickCount++;
    s.unpickToggle = 0;
    s.lastPickCode = code;
    s.lastPickMode = s.selMode;
}

} // namespace

/* Five canvas pixels in picture pixels, 1 .. 20, at most a quarter of the shape's size; 0
 * without a canvas. */
int32_t reditPickTolerance(double size) {
    const RasterEditState& s = reditState;
    if (s.viewCanvas.cols == 0) return 0;
    double v = std::trunc((s.viewWindow.xmax - s.viewWindow.xmin) * 5.0 / s.viewCanvas.cols);
    if (!(v >= 1)) v = 1;
    if (v > 20) v = 20;
    if (4 * v > size) v = std::trunc(size / 4);
    return static_cast<int32_t>(v);
}

/* One pick step: preparation, the code's picker, then the redraw of what moved.  0 or a
 * result number; the caller counts a pick that answered 0. */
int32_t reditPick(int32_t code, void* handle) {
    RasterEditState& s = reditState;
    if (!pickRecordUsable(code, handle)) return REDIT_RES_BAD_VALUE;
    rastUndoDisableImage(s.curPicture);
    rastUndoDisableImage(s.selPicture);
    rastClearImage(s.pickDeltaA);
    rastClearImage(s.pickDeltaB);
    if (s.pickCount == 0) rastClearImage(s.selPicture);
    if (!closePickPhase()) return REDIT_RES_MEMORY;
    pickRan = true;
    int32_t result = runPicker(code, handle);
    if (s.entityPick) return result;
    bool takenSide = s.cutPick ? s.selMode == REDIT_ADD : s.selMode == REDIT_REMOVE;
    s.unpickRedraw = s.speckleMode || takenSide ? s.pickDeltaA : s.pickDeltaB;
    if (result == REDIT_RES_MEMORY)
        reditRedraw(nullptr);
    else
        redrawPicture(s.unpickRedraw);
    return result;
}

/* The pick rows: the pick group (a pick in pick mode, else the row's drawing), REDIT_ALL
 * (only in pick mode) and REDIT_PREVIOUS (only before the first pick).  A step that answers 0
 * is counted as a pick of its code. */
int32_t reditRunPickRow(const reditCommandRow* row, void* handle) {
    RasterEditState& s = reditState;
    bool pictures = s.curPicture && s.selPicture && s.pickDeltaA && s.pickDeltaB;
    int32_t result;
    switch (row->pick) {
    case PICK_GROUP:
        if (!s.pickMode || !pictures) {
            if (s.selPicture) rastUndoDisableImage(s.selPicture);
            return row->handler ? row->handler(handle) : row->pending;
        }
        pickRan = false;
        result = reditPick(row->code, handle);
        break;
    case PICK_ALL:
        if (!s.pickMode || !pictures) return REDIT_OK;
        result = reditAll(handle);
        break;
    default:
        if (s.pickCount != 0) return REDIT_RES_HAS_PICKS;
        if (!pictures) return REDIT_RES_NO_PREVIOUS;
        result = reditPrevious(handle);
        break;
    }
    if (result == REDIT_OK) {
        countPick(row->code);
    } else if (result == REDIT_RES_MEMORY && row->pick == PICK_GROUP && pickRan) {
        /* The pick moved what it could: those pixels now belong to the selection, so it
         * counts (else the next pick would drop them with the old selection), but its deltas
         * no longer describe it, so it cannot be taken back. */
        countPick(1);
    }
    return result;
}
