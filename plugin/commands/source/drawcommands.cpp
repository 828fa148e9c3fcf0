/*
 * drawcommands.cpp - the width question and the bodies that draw strokes into the raster.
 *
 *   AskDrawingWidth, RememberDrawingWidth, Cmd_GLINE, Cmd_GLINE2, Cmd_GARC, Cmd_GCIRCLE,
 *   Cmd_GRECTANGLE, Cmd_GROTRECTANGLE
 *
 * Every shape is one rasterising bracket: begin (ink 1), one rasterising call, end, so no
 * body leaves the engine rasterising.  With the record's hybrid switch on, the shape is then
 * added to the drawing once, whether or not it fell inside the image.
 */
#include "commands/commandmemory.h"
#include "commands/drawcommands.h"
#include "commands/attachcommands.h"
#include "commands/promptids.h"

#include "bridge/activation.h"
#include "bridge/bridgestate.h"
#include "bridge/imagetable.h"
#include "bridge/facade.h"
#include "bridge/pixelconv.h"
#include "frame/commands.h"
#include "frame/imagerecord.h"
#include "frame/keywords.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "interact/entitywriters.h"
#include "interact/input.h"
#include "interact/jigs.h"
#include "interact/shapes.h"
#include "rasterize/primitives.h"
#include "redit.h"
#include "reditclient.h"
#include "zced.h"
#include "frame/framestate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kMaxDrawingPixels = 100;
constexpr int kPenNone = -1;

// Drawing units of the current record to pixels and back (R dots per inch, S drawing units
// per inch).
double unitsToPixels(double units) {
    return units * frame().curImage->dpi / frame().curImage->scale;
}
double pixelsToUnits(double pixels) {
    return pixels / frame().curImage->dpi * frame().curImage->scale;
}

// A rasterising call inside the engine's bracket; the call's result.
template <class Draw> int rasterized(Draw draw) {
    BeginRasterize();
    int result = draw();
    EndRasterize();
    return result;
}

int hybrid() {
    return frame().curImage->hybridMode != 0;
}

void hybridLine(GeoPoint a, GeoPoint b) {
    GeoLine line = {a.x, a.y, b.x, b.y};
    if (hybrid()) EntMakeLine(&line, 0, kPenNone, nullptr);
}

// One segment in drawing units.
void drawSegment(GeoPoint a, GeoPoint b, double pixels) {
    rasterized([&] { return RasterizeLine(&a, &b, pixels, nullptr, 0); });
    hybridLine(a, b);
}

// The closed outline of four pixel corners, the width truncated; the engine's answer.  In
// hybrid mode, on success, the five drawing-unit points as a polyline.
int drawOutline(GeoPoint pixelCorners[4], const GeoPoint drawingPoints[5], double pixels) {
    aHandlePLine pline = {};
    REDIT_PLINE_SOURCE(&pline).vertcnt = 4;
    REDIT_PLINE_SOURCE(&pline).closed = 1;
    REDIT_PLINE_SOURCE(&pline).vertlst = pixelCorners;
    REDIT_PLINE_WIDTH(&pline) = (int32_t)pixels;
    if (int result = rasterized([&] { return reditCall<REDIT_PLINE>(pline); })) {
        ReportRasterEditError(result);
        return 0;
    }
    if (hybrid()) EntMakePolyline(5, drawingPoints, 0, kPenNone, nullptr);
    RememberDrawingWidth(pixels);
    return 1;
}

} // namespace

double RememberDrawingWidth(double pixels) {
    RememberedAnswers().stroke.drawingWidth = pixelsToUnits(pixels);
    return RememberedAnswers().stroke.drawingWidth;
}

int AskDrawingWidth(double* pixels) {
    for (;;) {
        double units = RememberedAnswers().stroke.drawingWidth == 0
                           ? frame().curImage->rasterizeWidth
                           : RememberedAnswers().stroke.drawingWidth;
        wchar_t question[256];
        std::swprintf(question, 256, GetPrompt(kPromptDrawWidthQuestion), units);
        // The limit is in pixels (the image's larger side); the answer is in drawing units.
        double limit =
            pixelsToUnits(std::max(frame().curImage->pixelWidth, frame().curImage->pixelHeight));
        double width;
        if (GetRealOrBox(frame().keywords.exitChoice2, GetPrompt(kPromptDrawWidthKeywords),
                         question, 0, limit, &units) ||
            GetLastInputStatus() == kInputEnter) {
            width = unitsToPixels(units);
        } else if (GetLastInputStatus() == 4) {
            if (!PickRasterLineWidth()) return 0;
            width = session().pickedLineWidth;
        } else {
            return 0;
        }
        if (width <= kMaxDrawingPixels) {
            *pixels = width;
            return 1;
        }
        zcutPrintf(L"\n");
        ReportMessage(GetPrompt(kPromptDrawWidthAbove100));
    }
}

int Cmd_GLINE() {
    double pixels = 0;
    if (!AskDrawingWidth(&pixels)) return 0;
    GeoPoint from = {0, 0}, to = {0, 0};
    if (!GetPointOrKeyword(nullptr, nullptr, GetPrompt(kPromptEditSliceStart), &from)) return 0;
    // Each new point ends a segment and starts the next; Enter or cancel ends the chain.
    while (
        PromptNextPoint(0, GetPrompt(kPromptEditSliceEnd), zcedGetPoint, 0, nullptr, &from, &to)) {
        drawSegment(from, to, pixels);
        from = to;
    }
    RememberDrawingWidth(pixels);
    return 1;
}

int Cmd_GLINE2() {
    double pixels = 0;
    if (!AskDrawingWidth(&pixels)) return 0;
    GeoLine line = {};
    while (GetTwoPoints(GetPrompt(kPromptEditSliceStart), GetPrompt(kPromptEditSliceEnd), &line)) {
        drawSegment({line.x1, line.y1}, {line.x2, line.y2}, pixels);
        zcutPrintf(L"\n\n");
    }
    RememberDrawingWidth(pixels);
    zcutPrintf(L"\n");
    return 1;
}

int Cmd_GARC() {
    double pixels = 0;
    if (!AskDrawingWidth(&pixels)) return 0;
    GeoArc arc = {};
    if (!DragArc3P(GetPrompt(kPromptDrawArcFirst), GetPrompt(kPromptDrawArcSecond),
                   GetPrompt(kPromptDrawArcEnd), &arc))
        return 0;
    ArcRecord record = {arc.xcenter, arc.ycenter,  arc.radius, arc.radius,
                        arc.stangle, arc.endangle, 0};
    // A failure has shown its message; the stroke that was not drawn makes no entity.
    if (rasterized([&] { return RasterizeArc(&record, pixels); }) == 2) return 0;
    if (hybrid()) EntMakeArc(&arc, 0, kPenNone, nullptr);
    RememberDrawingWidth(pixels);
    return 1;
}

int Cmd_GCIRCLE() {
    double pixels = 0;
    if (!AskDrawingWidth(&pixels)) return 0;
    GeoCircle circle = {};
    if (!DragCircleCenterRadius(GetPrompt(kPromptDrawCircleCentre),
                                GetPrompt(kPromptDrawCircleRadius), &circle))
        return 0;
    ArcRecord record = {circle.xcenter, circle.ycenter, circle.radius, circle.radius, 0, 0, 0};
    if (rasterized([&] { return RasterizeCircle(&record, pixels); }) == 2) return 0;
    if (hybrid()) EntMakeCircle(&circle, 0, kPenNone, nullptr);
    RememberDrawingWidth(pixels);
    return 1;
}

int Cmd_GRECTANGLE() {
    double pixels = 0;
    if (!AskDrawingWidth(&pixels)) return 0;
    GeoExtents window = {};
    if (!GetWindow(nullptr, nullptr, GetPrompt(kPromptDrawWindowFirst),
                   GetPrompt(kPromptDrawWindowOther), nullptr, &window))
        return 0;
    const GeoPoint drawing[5] = {{window.xmin, window.ymin},
                                 {window.xmin, window.ymax},
                                 {window.xmax, window.ymax},
                                 {window.xmax, window.ymin},
                                 {window.xmin, window.ymin}};
    GeoExtents p = window;
    UcsToPixelExtents(&p);
    GeoPoint corners[4] = {{p.xmin, p.ymin}, {p.xmin, p.ymax}, {p.xmax, p.ymax}, {p.xmax, p.ymin}};
    return drawOutline(corners, drawing, pixels);
}

int Cmd_GROTRECTANGLE() {
    double pixels = 0;
    if (!AskDrawingWidth(&pixels)) return 0;
    GeoPoint corners[4] = {};
    if (!DragRotatedRectangle(GetPrompt(kPromptDrawRectFirst), GetPrompt(kPromptDrawRectSecond),
                              GetPrompt(kPromptDrawRectWidth), corners))
        return 0;
    const GeoPoint drawing[5] = {corners[0], corners[1], corners[2], corners[3], corners[0]};
    GeoPolyline poly = {{0, 0, 0, 0}, 4, 1, corners};
    UcsToPixelPolyline(&poly);
    return drawOutline(corners, drawing, pixels);
}
