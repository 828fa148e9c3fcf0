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

#include "bridge/bridge.h"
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
double unitsToPixels(const ImageRecord& r, double units) {
    return units * r.dpi / r.scale;
}
double pixelsToUnits(const ImageRecord& r, double pixels) {
    return pixels / r.dpi * r.scale;
}

// A rasterising call inside the engine's bracket; the call's result.
template <class Draw> int rasterized(Draw draw) {
    BeginRasterize();
    int result = draw();
    EndRasterize();
    return result;
}

bool hybrid(const CommandContext& c) {
    return c.image.hybridMode != 0;
}

// One segment in drawing units.
void drawSegment(const CommandContext& c, GeoPoint a, GeoPoint b, double pixels) {
    rasterized([&] { return RasterizeLine(&a, &b, pixels, nullptr, 0); });
    GeoLine line = {a.x, a.y, b.x, b.y};
    if (hybrid(c)) EntMakeLine(&line, 0, kPenNone, nullptr);
}

// The closed outline of four pixel corners, the width truncated; the engine's answer.  In
// hybrid mode, on success, the five drawing-unit points as a polyline.
int drawOutline(const CommandContext& c, GeoPoint pixelCorners[4], const GeoPoint drawingPoints[5],
                double pixels) {
    aHandlePLine pline = {};
    REDIT_PLINE_SOURCE(&pline).vertcnt = 4;
    REDIT_PLINE_SOURCE(&pline).closed = 1;
    REDIT_PLINE_SOURCE(&pline).vertlst = pixelCorners;
    REDIT_PLINE_WIDTH(&pline) = (int32_t)pixels;
    if (int result = rasterized([&] { return reditCall<REDIT_PLINE>(pline); })) {
        ReportRasterEditError(result);
        return 0;
    }
    if (hybrid(c)) EntMakePolyline(5, drawingPoints, 0, kPenNone, nullptr);
    RememberDrawingWidth(c, pixels);
    return 1;
}

} // namespace

double RememberDrawingWidth(const CommandContext& c, double pixels) {
    c.kept.stroke.drawingWidth = pixelsToUnits(c.image, pixels);
    return c.kept.stroke.drawingWidth;
}

int AskDrawingWidth(const CommandContext& c, double* pixels) {
    const ImageRecord& r = c.image;
    for (;;) {
        const double kept = c.kept.stroke.drawingWidth;
        double units = kept == 0 ? r.rasterizeWidth : kept;
        wchar_t question[256];
        std::swprintf(question, 256, GetPrompt(kPromptDrawWidthQuestion), units);
        // The limit is in pixels (the image's larger side); the answer is in drawing units.
        double limit = pixelsToUnits(r, std::max(r.pixelWidth, r.pixelHeight));
        double width;
        if (GetRealOrBox(c.keywords.exitChoice2, GetPrompt(kPromptDrawWidthKeywords), question, 0,
                         limit, &units) ||
            GetLastInputStatus() == kInputEnter) {
            width = unitsToPixels(r, units);
        } else if (GetLastInputStatus() == 4) {
            if (!PickRasterLineWidth()) return 0;
            width = c.session.pickedLineWidth;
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

int Cmd_GLINE(const CommandContext& c) {
    double pixels = 0;
    if (!AskDrawingWidth(c, &pixels)) return 0;
    GeoPoint from = {0, 0}, to = {0, 0};
    if (!GetPointOrKeyword(nullptr, nullptr, GetPrompt(kPromptEditSliceStart), &from)) return 0;
    // Each new point ends a segment and starts the next; Enter or cancel ends the chain.
    while (
        PromptNextPoint(0, GetPrompt(kPromptEditSliceEnd), zcedGetPoint, 0, nullptr, &from, &to)) {
        drawSegment(c, from, to, pixels);
        from = to;
    }
    RememberDrawingWidth(c, pixels);
    return 1;
}

int Cmd_GLINE2(const CommandContext& c) {
    double pixels = 0;
    if (!AskDrawingWidth(c, &pixels)) return 0;
    GeoLine line = {};
    while (GetTwoPoints(GetPrompt(kPromptEditSliceStart), GetPrompt(kPromptEditSliceEnd), &line)) {
        drawSegment(c, {line.x1, line.y1}, {line.x2, line.y2}, pixels);
        zcutPrintf(L"\n\n");
    }
    RememberDrawingWidth(c, pixels);
    zcutPrintf(L"\n");
    return 1;
}

int Cmd_GARC(const CommandContext& c) {
    double pixels = 0;
    if (!AskDrawingWidth(c, &pixels)) return 0;
    GeoArc arc = {};
    if (!DragArc3P(GetPrompt(kPromptDrawArcFirst), GetPrompt(kPromptDrawArcSecond),
                   GetPrompt(kPromptDrawArcEnd), &arc))
        return 0;
    ArcRecord record = {arc.xcenter, arc.ycenter,  arc.radius, arc.radius,
                        arc.stangle, arc.endangle, 0};
    // A failure has shown its message; the stroke that was not drawn makes no entity.
    if (rasterized([&] { return RasterizeArc(&record, pixels); }) == 2) return 0;
    if (hybrid(c)) EntMakeArc(&arc, 0, kPenNone, nullptr);
    RememberDrawingWidth(c, pixels);
    return 1;
}

int Cmd_GCIRCLE(const CommandContext& c) {
    double pixels = 0;
    if (!AskDrawingWidth(c, &pixels)) return 0;
    GeoCircle circle = {};
    if (!DragCircleCenterRadius(GetPrompt(kPromptDrawCircleCentre),
                                GetPrompt(kPromptDrawCircleRadius), &circle))
        return 0;
    ArcRecord record = {circle.xcenter, circle.ycenter, circle.radius, circle.radius, 0, 0, 0};
    if (rasterized([&] { return RasterizeCircle(&record, pixels); }) == 2) return 0;
    if (hybrid(c)) EntMakeCircle(&circle, 0, kPenNone, nullptr);
    RememberDrawingWidth(c, pixels);
    return 1;
}

int Cmd_GRECTANGLE(const CommandContext& c) {
    double pixels = 0;
    if (!AskDrawingWidth(c, &pixels)) return 0;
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
    return drawOutline(c, corners, drawing, pixels);
}

int Cmd_GROTRECTANGLE(const CommandContext& c) {
    double pixels = 0;
    if (!AskDrawingWidth(c, &pixels)) return 0;
    GeoPoint corners[4] = {};
    if (!DragRotatedRectangle(GetPrompt(kPromptDrawRectFirst), GetPrompt(kPromptDrawRectSecond),
                              GetPrompt(kPromptDrawRectWidth), corners))
        return 0;
    const GeoPoint drawing[5] = {corners[0], corners[1], corners[2], corners[3], corners[0]};
    GeoPolyline poly = {{0, 0, 0, 0}, 4, 1, corners};
    UcsToPixelPolyline(&poly);
    return drawOutline(c, corners, drawing, pixels);
}
