/*
 * selection.cpp - the raster selection loop and its entries: RasterSelectionLoop,
 * RunRasterEditOp, SelectRasterArea, SelectRasterAreaHighlighted,
 * SelectRasterAreaByRotatedRect, SelectRasterAreaFromPolygon, and the trace loop
 * TraceRasterGeometry.
 *
 * A pass of the loop acts on the current option: a shape option asks for its shape until the
 * question fails, sending each shape to the engine in pixels; a one-shot option acts once and
 * goes back to the option before.  Why the last question failed (LastInputStatus) decides the
 * next pass: a keyword's value switches the option, 100 cancels, 101 (Enter) ends the
 * selection, 102 (a cancel at a later point) asks again.  The option of the last shape that
 * succeeded is "saved": its first question shows the header (prompt 112, or 113 while
 * removing), a kind not yet used shows its own first prompt.  Before each question the status
 * is set to the option itself, so a question refused without a reason of its own (three
 * points on a line, a jig that could not be made) asks again for the same kind; a value that
 * names no option asks again with the saved one.  Every pass asks the user, so nothing spins.
 */
#include "bridgework.h"
#include "bridge/promptids.h"
#include "bridge/selectionprompts.h"
#include "selection.h"
#include "frame/imagerecord.h"
#include "frame/lifecycle.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "interact/input.h"
#include "interact/jigs.h"
#include "interact/shapes.h"
#include "redit.h"
#include "reditclient.h"
#include "zced.h"
#include "zwwin.h"
#include "frame/framestate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cwchar>

namespace {

// Host variables of the current view (the host's own names).
constexpr const wchar_t* kViewCentreVar = L"VIEWCTR";
constexpr const wchar_t* kViewSizeVar = L"VIEWSIZE";
// The view window around the view's centre, in view heights.
constexpr double kViewHalfWidth = 0.707, kViewHalfHeight = 0.6;
constexpr int32_t kAddMode = 8, kRemoveMode = 7;
// RasterizeEntities asked as the selection loop asks: a host selection of entities.
constexpr int32_t kRasterizeForSelection = 2;

SelectionState& sel() {
    return bridgeWork().selection;
}

void extentsToPixels(void* shape) {
    UcsToPixelExtents(static_cast<GeoExtents*>(shape));
}
void polylineToPixels(void* shape) {
    UcsToPixelPolyline(static_cast<GeoPolyline*>(shape));
}
void lineToPixels(void* shape) {
    UcsToPixelLine(static_cast<GeoLine*>(shape));
}
void arcToPixels(void* shape) {
    UcsToPixelArc(static_cast<GeoArc*>(shape));
}
void circleToPixels(void* shape) {
    UcsToPixelCircle(static_cast<GeoCircle*>(shape));
}
void pointToPixels(void* shape) {
    auto* p = static_cast<GeoPoint*>(shape);
    *p = UcsToPixel(*p);
}

// The image turned by a multiple of a quarter turn: a window square to the world stays a
// rectangle of whole pixels.
bool quarterTurned() {
    const double quarter = 1.5707963267948966;
    const double r = std::fmod(IsmGetImageRotation(), quarter);
    return r < 1e-9 || quarter - r < 1e-9;
}

// A polygon record on the loop's vertex array.
GeoPolyline loopPolygon() {
    GeoPolyline poly = {};
    poly.closed = 1;
    poly.vertlst = sel().vertices;
    return poly;
}

// A character size in pixels, truncated toward zero; a negative size or one no int32 holds
// (a scale of 0, NaN) gives 0.
uint32_t charSizePixels(double size, double u) {
    const ImageRecord& r = *frame().curImage;
    double v = size * r.dpi / (r.scale / u);
    if (!(v >= 0 && v < INT32_MAX)) return 0;
    return static_cast<uint32_t>(static_cast<int32_t>(v));
}

// Options that ask for shapes; one of them is what the loop goes back to.
bool isShapeOption(int32_t v) {
    switch (v) {
    case kOptionWindow:
    case kOptionPolygon:
    case kOptionLine:
    case kOptionArc:
    case kOptionCircle3P:
    case kOptionObject:
    case kOptionCrossing:
    case kOptionCrossingPolygon:
    case kOptionFence:
    case kOptionInside:
    case kOptionInsidePolygon:
    case kOptionPoint:
    case kOptionTextLine:
    case kOptionTextWindow:
    case kOptionPickPoint:
    case kOptionCircle2P:
    case kOptionOutside:
    case kOptionRotatedInside:
    case kOptionRotatedCrossing:
    case kOptionRotatedWindow:
        return true;
    default:
        return false;
    }
}

bool isOneShotOption(int32_t v) {
    switch (v) {
    case kOptionPrevious:
    case kOptionUndo:
    case kOptionRemove:
    case kOptionAdd:
    case kOptionAll:
    case kOptionView:
    case kOptionEntities:
    case kOptionText:
        return true;
    default:
        return false;
    }
}

// The body's rasteriser burns a host selection of entities into the raster; without one the
// option says it is not available and ends the selection as Enter would.
int rasterizeEntities(RasterizeEntitiesFn rasterize) {
    if (rasterize) return rasterize(kRasterizeForSelection);
    zcutPrintf(GetPrompt(kPromptCommandNotBuilt));
    return 0;
}

/* The loop over one selection.  It starts with the caller's option; an option that names no
 * shape is not gone back to (the window is), and one that names nothing at all (a stored
 * status) starts with the window too, so neither can end or spin the loop unasked. */
class SelectionLoop {
  public:
    SelectionLoop(const wchar_t* keywords, int32_t option, RasterizeEntitiesFn rasterize)
        : m_keywords(keywords), m_saved(isShapeOption(option) ? option : kOptionWindow),
          m_current(isShapeOption(option) || isOneShotOption(option) ? option : m_saved),
          m_units(frame().curImage->units == 1 ? 1.0 : 25.4), m_rasterize(rasterize) {}
    int run(int32_t* option);

  private:
    void pass();
    bool oneShot();
    const wchar_t* firstPrompt(int prompt) const {
        return m_current == m_saved ? sel().header : GetPrompt(prompt);
    }
    const KeywordEntry* table() const { return frame().keywords.selectionOptions; }
    // Asks `ask` until it fails, sending each shape with `send`.
    template <class Ask, class Send> void repeat(Ask ask, Send send) {
        for (;;) {
            SetLastInputStatus(m_current);
            if (!ask()) return;
            m_saved = m_current;
            send();
        }
    }
    void window(int32_t extentsOp, int32_t polygonOp);
    void sendWindow(GeoExtents w, int32_t extentsOp, int32_t polygonOp);
    void polygon(int32_t op);
    void rotatedRectangle(int32_t op);
    void point(int32_t op);

    const wchar_t* m_keywords;
    int32_t m_saved, m_current;
    int32_t m_mode = kAddMode;
    double m_units;
    RasterizeEntitiesFn m_rasterize;
};

void SelectionLoop::sendWindow(GeoExtents w, int32_t extentsOp, int32_t polygonOp) {
    // A quarter-turned image takes the window as a rectangle of pixels too, by the rule.
    if (polygonOp && IsmImageIsRotated() && !quarterTurned()) {
        aHandlePolygon h = {loopPolygon()};
        WindowToPolygon(&w, &h.poly);
        RunRasterEditOp(polylineToPixels, &h.poly, polygonOp, &h);
        return;
    }
    // The pixels whose centres lie inside; a window that holds none of the picture's would be
    // clamped to its edge by the engine and take pixels the user never enclosed.
    PixelRect rect;
    int held = UcsWindowToPicturePixels(&w, &rect);
    if (held != kWindowHoldsPixels) {
        if (extentsOp == REDIT_OUTSIDE_WINDOW) { // all of the picture lies outside it
            if (int r = reditCall<REDIT_ALL>()) ReportRasterEditError(r);
            return;
        }
        PromptText(GetPrompt(kPromptRectangleSelectsNothing));
        return;
    }
    aHandleWindow h = {PixelRectToEngineWindow(rect)};
    RunRasterEditOp(nullptr, &h.extents, extentsOp, &h);
}

void SelectionLoop::window(int32_t extentsOp, int32_t polygonOp) {
    GeoExtents w;
    repeat(
        [&] {
            return GetWindow(table(), m_keywords, firstPrompt(kPromptWindowFirst),
                             GetPrompt(kPromptWindowOther), nullptr, &w);
        },
        [&] { sendWindow(w, extentsOp, polygonOp); });
}

void SelectionLoop::polygon(int32_t op) {
    GeoPolyline poly = loopPolygon();
    bool fence = op == REDIT_PLINE;
    repeat(
        [&] {
            const wchar_t* first = firstPrompt(fence ? kPromptFenceFirst : kPromptPolygonFirst);
            const wchar_t* next = GetPrompt(kPromptNextVertex);
            return fence ? GetFence(table(), m_keywords, first, next, &poly)
                         : GetPolygon(table(), m_keywords, first, next, &poly);
        },
        [&] {
            if (fence) {
                aHandlePLine h = {poly, 0};
                RunRasterEditOp(polylineToPixels, &h.source, op, &h);
            } else {
                aHandlePolygon h = {poly};
                RunRasterEditOp(polylineToPixels, &h.poly, op, &h);
            }
        });
}

void SelectionLoop::rotatedRectangle(int32_t op) {
    GeoPolyline poly = loopPolygon();
    wchar_t first[kSelectionHeaderChars + 128];
    repeat(
        [&] {
            if (m_current == m_saved)
                swprintf(first, std::size(first), L"%ls %ls", sel().header,
                         GetPrompt(kPromptRectangleFirst));
            else
                wcsncpy(first, GetPrompt(kPromptRectangleFirst), std::size(first) - 1);
            first[std::size(first) - 1] = 0;
            return GetRotatedRectanglePolygon(table(), m_keywords, first,
                                              GetPrompt(kPromptRectangleSecond),
                                              GetPrompt(kPromptRectangleWidth), &poly);
        },
        [&] {
            aHandlePolygon h = {poly};
            RunRasterEditOp(polylineToPixels, &h.poly, op, &h);
        });
}

void SelectionLoop::point(int32_t op) {
    GeoPoint p;
    repeat([&] { return GetPointOrKeyword(table(), m_keywords, sel().header, &p); },
           [&] {
               if (op == REDIT_OBJECT) {
                   aHandleObject h = {p};
                   RunRasterEditOp(pointToPixels, &h.seed, op, &h);
               } else {
                   aHandlePoint h = {p, 0};
                   RunRasterEditOp(pointToPixels, &h.source, op, &h);
               }
           });
}

/* The one-shot options; false when the option is none of them. */
bool SelectionLoop::oneShot() {
    int32_t r = 0;
    switch (m_current) {
    case kOptionPrevious:
        r = reditCall<REDIT_PREVIOUS>();
        if (r == 0) PromptText(GetPrompt(kPromptPreviousSelected));
        break;
    case kOptionUndo:
        r = reditCall<REDIT_UNPICK>();
        break;
    case kOptionRemove:
        r = reditCall<REDIT_REMOVE>();
        if (r == 0) m_mode = kRemoveMode;
        break;
    case kOptionAdd:
        m_mode = kAddMode;
        reditCall<REDIT_ADD>();
        break;
    case kOptionAll:
        r = reditCall<REDIT_ALL>();
        if (r == 0) PromptText(GetPrompt(kPromptAllSelected));
        break;
    case kOptionView: {
        int32_t echo = SetCommandEcho(0);
        resbuf centre = {}, size = {};
        int ok = zcedGetVar(kViewCentreVar, &centre) == RTNORM &&
                 zcedGetVar(kViewSizeVar, &size) == RTNORM;
        SetCommandEcho(echo);
        if (!ok) break; // no view to select: the option before goes on
        double cx = centre.resval.rpoint[0], cy = centre.resval.rpoint[1], s = size.resval.rreal;
        sendWindow({cx - kViewHalfWidth * s, cy - kViewHalfHeight * s, cx + kViewHalfWidth * s,
                    cy + kViewHalfHeight * s},
                   REDIT_WINDOW, REDIT_POLYGON);
        break;
    }
    case kOptionEntities:
        if (!rasterizeEntities(m_rasterize)) {
            m_current = kInputEnter;
            return true;
        }
        break;
    case kOptionText:
        r = reditCall<REDIT_TEXTIOP>();
        if (r == 0) PromptText(GetPrompt(kPromptTextSelected));
        break;
    default:
        return false;
    }
    if (r) ReportRasterEditError(r);
    m_current = m_saved;
    return true;
}

void SelectionLoop::pass() {
    switch (m_current) {
    case kOptionWindow:
        return window(REDIT_WINDOW, REDIT_POLYGON);
    case kOptionCrossing:
        return window(REDIT_CROSSING, REDIT_PCROSSING);
    case kOptionInside:
        return window(REDIT_INSIDE, REDIT_PINSIDE);
    case kOptionOutside:
        return window(REDIT_OUTSIDE_WINDOW, 0);
    case kOptionPolygon:
        return polygon(REDIT_POLYGON);
    case kOptionCrossingPolygon:
        return polygon(REDIT_PCROSSING);
    case kOptionInsidePolygon:
        return polygon(REDIT_PINSIDE);
    case kOptionFence:
        return polygon(REDIT_PLINE);
    case kOptionRotatedInside:
        return rotatedRectangle(REDIT_PINSIDE);
    case kOptionRotatedCrossing:
        return rotatedRectangle(REDIT_PCROSSING);
    case kOptionRotatedWindow:
        return rotatedRectangle(REDIT_POLYGON);
    case kOptionObject:
        return point(REDIT_OBJECT);
    case kOptionPoint:
    case kOptionPickPoint:
        return point(REDIT_POINT);
    case kOptionLine: {
        aHandleLine h = {};
        return repeat(
            [&] {
                return GetLine(table(), m_keywords, firstPrompt(kPromptLineFirst),
                               GetPrompt(kPromptLineSecond), nullptr, &h.source);
            },
            [&] { RunRasterEditOp(lineToPixels, &h.source, REDIT_LINE, &h); });
    }
    case kOptionArc: {
        aHandleArc h = {};
        return repeat(
            [&] {
                return GetArc3P(table(), m_keywords, firstPrompt(kPromptArcFirst),
                                GetPrompt(kPromptArcSecond), GetPrompt(kPromptArcEnd), nullptr,
                                &h.source, nullptr);
            },
            [&] { RunRasterEditOp(arcToPixels, &h.source, REDIT_ARC, &h); });
    }
    case kOptionCircle3P:
    case kOptionCircle2P: {
        aHandleCircle h = {};
        bool twoPoints = m_current == kOptionCircle2P;
        return repeat(
            [&] {
                const wchar_t* first = firstPrompt(kPromptCircleFirst);
                return twoPoints
                           ? DragCircle2P(table(), m_keywords, first,
                                          GetPrompt(kPromptCircleSecond), &h.source)
                           : GetCircle3P(table(), m_keywords, first, GetPrompt(kPromptCircleSecond),
                                         GetPrompt(kPromptCircleThird), &h.source);
            },
            [&] { RunRasterEditOp(circleToPixels, &h.source, REDIT_CIRCLE, &h); });
    }
    case kOptionTextLine: {
        aHandleTextLine h = {};
        return repeat(
            [&] {
                return GetLine(table(), m_keywords, firstPrompt(kPromptLineFirst),
                               GetPrompt(kPromptLineSecond), nullptr, &h.SourceLine);
            },
            [&] {
                const ImageRecord& image = *frame().curImage;
                h.CharSizeMin = charSizePixels(image.textMinCharSize, m_units);
                h.CharSizeMax = charSizePixels(image.textMaxCharSize, m_units);
                RunRasterEditOp(lineToPixels, &h.SourceLine, REDIT_TEXTLINE, &h);
            });
    }
    case kOptionTextWindow: {
        aHandleTextWindow h = {};
        return repeat(
            [&] {
                return GetWindow(table(), m_keywords, firstPrompt(kPromptWindowFirst),
                                 GetPrompt(kPromptWindowOther), nullptr, &h.Window);
            },
            [&] {
                const ImageRecord& image = *frame().curImage;
                h.CharSizeMin = charSizePixels(image.textMinCharSize, m_units);
                h.CharSizeMax = charSizePixels(image.textMaxCharSize, m_units);
                RunRasterEditOp(extentsToPixels, &h.Window, REDIT_TEXTWINDOW, &h);
            });
    }
    default:
        return;
    }
}

int SelectionLoop::run(int32_t* option) {
    for (;;) {
        FormatSelectionHeader(m_current, m_mode == kRemoveMode);
        bool again = false;
        if (m_current == kInputCancelled || m_current == kInputEnter) {
            *option = m_saved;
            return m_current == kInputEnter ? 1 : 0;
        }
        if (isShapeOption(m_current)) {
            pass();
        } else if (isOneShotOption(m_current)) {
            again = oneShot();
        } else {
            // 102, or a value that names no option: the saved option asks again.
            m_current = m_saved;
            again = true;
        }
        if (again) continue;
        m_current = GetLastInputStatus();
        if (m_current < 0) return 0;
    }
}

} // namespace

void FormatSelectionHeader(int32_t option, int32_t removing) {
    const wchar_t* name = KeywordName(frame().keywords.selectionOptions, option);
    if (!name) return;
    // The host's formatter: the prompt's "%s" is a wide string there.
    zwSnwprintf(sel().header, kSelectionHeaderChars,
                GetPrompt(removing ? kPromptRemoveHeader : kPromptSelectHeader), name);
}

namespace {

// True when a shape in pixels (a window or a polygon) covers part of the picture; any other
// shape counts as covering it.
bool shapeMeetsPicture(ShapeToPixels convert, const void* shape) {
    const ImageRecord& r = *frame().curImage;
    GeoExtents box;
    if (convert == extentsToPixels) {
        box = *static_cast<const GeoExtents*>(shape);
    } else if (convert == polylineToPixels) {
        const GeoPolyline* poly = static_cast<const GeoPolyline*>(shape);
        if (!poly->vertlst || poly->vertcnt < 1) return true;
        box = {poly->vertlst[0].x, poly->vertlst[0].y, poly->vertlst[0].x, poly->vertlst[0].y};
        for (int32_t i = 1; i < poly->vertcnt; ++i) {
            box.xmin = std::min(box.xmin, poly->vertlst[i].x);
            box.xmax = std::max(box.xmax, poly->vertlst[i].x);
            box.ymin = std::min(box.ymin, poly->vertlst[i].y);
            box.ymax = std::max(box.ymax, poly->vertlst[i].y);
        }
    } else {
        return true;
    }
    double x0 = std::min(box.xmin, box.xmax), x1 = std::max(box.xmin, box.xmax);
    double y0 = std::min(box.ymin, box.ymax), y1 = std::max(box.ymin, box.ymax);
    // A window beside the picture arrives cut down to a line along its edge.
    if (x0 == x1 || y0 == y1) return false;
    return r.pixelWidth <= 0 || r.pixelHeight <= 0 ||
           (x1 >= 0 && y1 >= 0 && x0 < r.pixelWidth && y0 < r.pixelHeight);
}

} // namespace

int RunRasterEditOp(ShapeToPixels convert, void* shape, int32_t op, reditRecordRef handle) {
    if (convert) convert(shape);
    int32_t r = reditCallCode(static_cast<reditCommand>(op), handle);
    // A speckle selection that finds nothing on the picture found no speckle: the engine's
    // answer would say the shape missed the raster.
    if (r == REDIT_RES_NOTHING && session().selectingSpeckles && shapeMeetsPicture(convert, shape))
        PromptText(GetPrompt(kPromptNoSpeckleInWindow));
    else if (r != 0)
        ReportRasterEditError(r);
    return r == 0;
}

int RasterSelectionLoop(int32_t pickCut, int32_t* option, const wchar_t* keywords,
                        int32_t startPick, RasterizeEntitiesFn rasterize) {
    if (startPick == 1) {
        reditCallCode(pickCut == 1 ? REDIT_PICK_CUT : REDIT_PICK_SELECT);
        reditCall<REDIT_ADD>();
    }
    SelectionLoop loop(keywords, *option, rasterize);
    return loop.run(option);
}

int SelectRasterArea(const ImageRecord& image, int32_t pickCut, int32_t* option,
                     const wchar_t* keywords, int32_t hidePickAfter,
                     RasterizeEntitiesFn rasterize) {
    if (IsmShowPickImage(image.pickColor) != 1) return 0;
    int r = RasterSelectionLoop(pickCut, option, keywords, 1, rasterize);
    if (hidePickAfter == 1) IsmHidePickImage();
    return r;
}

int SelectRasterAreaHighlighted(const ImageRecord& image, int32_t pickCut, int32_t* option,
                                const wchar_t* keywords, int32_t hidePickAfter,
                                RasterizeEntitiesFn rasterize) {
    if (IsmShowPickImage(image.pickColor) != 1) return 0;
    HighlightRedraw();
    int r = RasterSelectionLoop(pickCut, option, keywords, 0, rasterize);
    if (hidePickAfter == 1) IsmHidePickImage();
    return r;
}

namespace {

void startPick(int32_t pickCut) {
    reditCallCode(pickCut == 1 ? REDIT_PICK_CUT : REDIT_PICK_SELECT);
    reditCall<REDIT_ADD>();
}

/* Rotated rectangles until one holds raster: 1, or 0 when the question or the engine
 * failed. */
int firstRotatedRectangle(GeoPoint corners[4]) {
    for (;;) {
        aHandlePolygon h = {loopPolygon()};
        if (!GetRotatedRectanglePolygon(nullptr, nullptr, GetPrompt(kPromptRectangleFirst),
                                        GetPrompt(kPromptRectangleSecond),
                                        GetPrompt(kPromptRectangleWidth), &h.poly))
            return 0;
        for (int i = 0; i < 4; i++)
            corners[i] = h.poly.vertlst[i];
        if (!RunRasterEditOp(polylineToPixels, &h.poly, REDIT_POLYGON, &h)) return 0;
        if (RasterBoundsNotEmpty()) return 1;
        ShowMessageBox(GetPrompt(kPromptRectangleSelectsNothing), MB_OK);
    }
}

} // namespace

int SelectRasterAreaByRotatedRect(const ImageRecord& image, int32_t pickCut, int32_t* option,
                                  const wchar_t* keywords, GeoPoint corners[4],
                                  RasterizeEntitiesFn rasterize) {
    if (IsmShowPickImage(image.pickColor) != 1) return 0;
    startPick(pickCut);
    int r = firstRotatedRectangle(corners);
    if (r)
        r = RasterSelectionLoop(pickCut, option, keywords, 0, rasterize);
    else
        IsmCancelEdit();
    IsmHidePickImage();
    return r;
}

int SelectRasterAreaFromPolygon(const ImageRecord& image, int32_t pickCut, int32_t* option,
                                const wchar_t* keywords, GeoPolyline* polygon,
                                RasterizeEntitiesFn rasterize) {
    if (IsmShowPickImage(image.pickColor) != 1) return 0;
    startPick(pickCut);
    aHandlePolygon h = {*polygon};
    if (!RunRasterEditOp(nullptr, nullptr, REDIT_POLYGON, &h)) {
        IsmCancelEdit();
        IsmHidePickImage();
        return 0;
    }
    int r = RasterSelectionLoop(pickCut, option, keywords, 0, rasterize);
    IsmHidePickImage();
    return r;
}
