/*
 * offsetcommand.cpp - GOFFSET: a parallel copy of a raster line, arc or circle.
 *
 *   Cmd_GOFFSET
 *
 * The user gives the stroke roughly; the engine, in pick mode, selects the raster stroke under
 * it and measures its width.  A line is offset by copying the picked pixels along the offset;
 * an arc or circle is drawn again at the new radius with the measured width, the old stroke
 * staying.  The offset is a distance toward a side point, or reaches through a point.  Every
 * copy or redraw is committed on its own, and an engine error there is reported without
 * ending the command.
 */
#include "commands/drawcommands.h"
#include "commands/attachcommands.h"
#include "commands/promptids.h"
#include "editsteps.h"
#include "strokeinput.h"

#include "bridge/bridge.h"
#include "frame/imagerecord.h"
#include "frame/keywords.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "geom.h"
#include "interact/input.h"
#include "redit.h"
#include "reditclient.h"
#include "zced.h"
#include "zwwin.h"
#include "frame/framestate.h"

#include <cmath>

namespace {

// Ends closer than this across (pixels) make a line offset straight along the other axis.
constexpr double kAxisShortcut = 10;
// A new radius below this (pixels) is refused in through mode.
constexpr double kSmallestThroughRadius = 10;
constexpr double kThroughMode = -1;

enum Offset { kOffsetNext, kOffsetEnd };

bool growTogether(const GeoLine& l) {
    return (l.x2 > l.x1 && l.y2 > l.y1) || (l.x2 < l.x1 && l.y2 < l.y1);
}

// The offset of length d across the pixel line `px` toward the side of `side` against the
// same line in drawing units (`ucs`); zero for a point on the line.
GeoPoint normalOffset(const GeoLine& px, const GeoLine& ucs, GeoPoint side, double d) {
    double a = std::atan(std::fabs(px.y1 - px.y2) / std::fabs(px.x1 - px.x2));
    GeoPoint offset = {d * std::sin(a), d * std::cos(a)};
    if (growTogether(px)) offset.y = -offset.y;
    int which = geoSideOfLine(&ucs, &side);
    // Pixel rows run downwards: "above" in the drawing is the other side in the picture when
    // the line rises in the drawing.
    if (growTogether(ucs) && which != 1) which = which == 2 ? 3 : 2;
    if (which == 1) return {0, 0};
    if (which == 3) return {-offset.x, -offset.y};
    return offset;
}

// A required point (Enter refuses), in drawing units and in pixels.
int askPoint(int prompt, GeoPoint* ucs, GeoPoint* px) {
    double p[2] = {0, 0};
    if (!GetRequiredPointWithDefault(GetPrompt(prompt), p)) return 0;
    *ucs = {p[0], p[1]};
    *px = UcsToPixel(*ucs);
    return 1;
}

// The picked pixels copied by POINT1 -> POINT2 and committed; an error reported.
void copyPicked(GeoPoint from, GeoPoint to) {
    IsmHidePickImage();
    aHandleCopy h = {};
    REDIT_COPY_POINT1(&h) = from;
    REDIT_COPY_POINT2(&h) = to;
    if (int result = reditCall<REDIT_COPY>(h)) {
        ReportRasterEditError(result);
        reditCall<REDIT_CANCEL>();
    } else {
        reditCall<REDIT_CLEAR>();
    }
}

// The line offset by d pixels toward a side point, or (d < 0) through a point.
Offset offsetLine(const GeoLine& ucs, double d) {
    GeoLine px = ucs;
    UcsToPixelLine(&px);
    GeoPoint pointUcs, point;
    if (!askPoint(d < 0 ? kPromptOffsetThrough : kPromptOffsetSide, &pointUcs, &point)) {
        editRefused();
        return kOffsetEnd;
    }
    if (d >= 0) {
        GeoPoint from = {px.x1, px.y1}, to = from;
        double dx = std::fabs(px.x1 - px.x2), dy = std::fabs(px.y1 - px.y2);
        if (dx < kAxisShortcut) {
            to.x += point.x >= std::max(px.x1, px.x2) ? d : -d;
        } else if (dy < kAxisShortcut) {
            to.y += point.y >= std::max(px.y1, px.y2) ? d : -d;
        } else {
            GeoPoint offset = normalOffset(px, ucs, pointUcs, d);
            to = {from.x + offset.x, from.y + offset.y};
        }
        copyPicked(from, to);
        return kOffsetNext;
    }
    GeoPoint foot;
    double t = std::sqrt(geoLineFoot(&px, &point, &foot));
    GeoLine fromFoot = {foot.x, foot.y, px.x2, px.y2};
    GeoPoint to = foot;
    if (foot.x != px.x2 && foot.y != px.y2) {
        GeoPoint offset = normalOffset(fromFoot, ucs, pointUcs, t);
        to = {foot.x + offset.x, foot.y + offset.y};
    } else if (foot.x != px.x2) {
        to.y += point.y > foot.y ? t : -t;
    } else {
        to.x += point.x < foot.x ? -t : t;
    }
    copyPicked(foot, to);
    return kOffsetNext;
}

// The arc or circle in pixels drawn with radius `radius` and the pick's width; 0 or the
// engine's error.
int drawRound(const Stroke& px, double radius, int32_t width) {
    if (px.kind == kShapeArc) {
        aHandleArc h = {};
        h.source = px.arc;
        h.source.radius = radius;
        h.width = width;
        return reditCall<REDIT_ARC>(h);
    }
    aHandleCircle h = {};
    h.source = px.circle;
    h.source.radius = radius;
    h.width = width;
    return reditCall<REDIT_CIRCLE>(h);
}

// The arc or circle drawn again at radius +- d toward a side point, or (d < 0) through a
// point; the new stroke inside out or too near the centre is refused and asked again.
Offset offsetRound(const Stroke& px, int32_t width, double d) {
    const GeoCircle circle =
        px.kind == kShapeArc ? GeoCircle{px.arc.xcenter, px.arc.ycenter, px.arc.radius} : px.circle;
    double radius = 0;
    for (;;) {
        GeoPoint pointUcs, point;
        if (!askPoint(d < 0 ? kPromptOffsetThrough : kPromptOffsetSide, &pointUcs, &point)) {
            editRefused();
            return kOffsetEnd;
        }
        if (d < 0) {
            radius = std::hypot(point.x - circle.xcenter, point.y - circle.ycenter);
            if (radius >= kSmallestThroughRadius) break;
        } else if (geoPointVsCircle(&circle, &point) != 2) {
            radius = circle.radius + d;
            break;
        } else if (d < circle.radius) {
            radius = circle.radius - d;
            break;
        }
        PromptText(GetPrompt(kPromptOffsetInsideOut));
    }
    IsmHidePickImage();
    // A failed step is reported like a failed drawing: nothing drawn in pick mode.
    int result = reditCall<REDIT_UNPICK>();
    if (!result) result = BeginRasterize();
    if (!result) {
        result = drawRound(px, radius, width);
        int ended = EndRasterize();
        if (!result) result = ended;
    }
    if (result) {
        ReportRasterEditError(result);
        reditCall<REDIT_CANCEL>();
    } else {
        reditCall<REDIT_CLEAR>();
    }
    return kOffsetNext;
}

// The pick of the stroke given in drawing units, then its offset by d pixels (d < 0: through
// a point).
Offset offsetStroke(const ImageRecord& image, const Stroke& ucs, double d) {
    reditCall<REDIT_PICK_SELECT>();
    reditCall<REDIT_ADD>();
    if (IsmShowPickImage(image.pickColor) != 1) {
        reditCall<REDIT_CANCEL>();
        return kOffsetEnd;
    }
    Stroke px = ucs;
    int32_t width = 0;
    int result = 0;
    if (px.kind == kShapeLine) {
        aHandleLine h = {};
        h.source = ucs.line;
        UcsToPixelLine(&h.source);
        result = reditCall<REDIT_LINE>(h);
    } else if (px.kind == kShapeArc) {
        UcsToPixelArc(&px.arc);
        aHandleArc h = {};
        h.source = px.arc;
        result = reditCall<REDIT_ARC>(h);
        width = h.width;
    } else {
        UcsToPixelCircle(&px.circle);
        aHandleCircle h = {};
        h.source = px.circle;
        result = reditCall<REDIT_CIRCLE>(h);
        width = h.width;
    }
    if (result) {
        IsmHidePickImage();
        editFailed(result);
        return kOffsetEnd;
    }
    return px.kind == kShapeLine ? offsetLine(ucs.line, d) : offsetRound(px, width, d);
}

} // namespace

int Cmd_GOFFSET(const CommandContext& c) {
    StrokeCommandsState& kept = c.kept.stroke;
    int32_t option = kept.offsetShape;
    wchar_t question[512];
    if (kept.offsetDistance != kThroughMode)
        zwSnwprintf(question, 512, GetPrompt(kPromptOffsetDistanceKept), kept.offsetDistance);
    else
        zwSnwprintf(question, 512, L"%ls", GetPrompt(kPromptOffsetDistance));
    int answer = GetDistanceOrKeyword(question, nullptr, &kept.offsetDistance,
                                      GetPrompt(kPromptOffsetKeywords));
    double d = 0;
    if (answer == RTKWORD)
        d = kThroughMode;
    else if (answer == 1)
        d = UcsToPixelLength(kept.offsetDistance);
    else
        return 0;
    for (;;) {
        const wchar_t* name = KeywordName(c.keywords.selectionOptions, option);
        wchar_t offer[256];
        const wchar_t* first = GetPrompt(firstPromptOf(option));
        if (name && option == kept.offsetShape) {
            zwSnwprintf(offer, 256, GetPrompt(kPromptChangeSelectBy), name);
            first = offer;
        }
        Stroke stroke;
        // An input that fails without a reason of its own (three points on one line) asks
        // again, rather than acting on a status left from before.
        SetLastInputStatus(kInputUnreadable);
        if (askStroke(option, c.keywords.selectionOptions, GetPrompt(kPromptChangeShapeKeywords),
                      first, &stroke)) {
            kept.offsetShape = option;
            if (offsetStroke(c.image, stroke, d) == kOffsetEnd) return 0;
            continue;
        }
        int32_t status = GetLastInputStatus();
        if (status == kShapeLine || status == kShapeArc || status == kShapeCircle ||
            status == kShapeCircle2P)
            option = status;
        else if (status == kInputCancelled)
            return 0;
        else if (status == kInputEnter)
            return 1;
        else
            option = kept.offsetShape;
    }
}
