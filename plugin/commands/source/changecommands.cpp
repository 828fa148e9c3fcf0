/*
 * changecommands.cpp - the bodies that change a raster stroke already in the picture.
 *
 *   askStroke, firstPromptOf, Cmd_GCLINE, Cmd_GCARC, Cmd_GCCIRCLE, Cmd_GCCIRCLE2P, Cmd_GCHANGE
 *
 * The user gives the stroke roughly; the engine, in pick mode, finds the raster stroke under
 * it and writes back the fitted stroke and its width.  The user changes the fitted shape, the
 * picked stroke is erased and the changed one drawn with the measured width.  Every change
 * ends the engine's selection: applied, undone (a failed redraw brings the old stroke back) or
 * cancelled.
 */
#include "commands/drawcommands.h"
#include "commands/attachcommands.h"
#include "commands/promptids.h"
#include "strokeinput.h"

#include "bridge/bridge.h"
#include "frame/commands.h"
#include "frame/imagerecord.h"
#include "frame/keywords.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "geom.h"
#include "interact/input.h"
#include "interact/jigs.h"
#include "interact/shapes.h"
#include "redit.h"
#include "reditclient.h"
#include "zced.h"
#include "frame/framestate.h"

#include <cmath>
#include <cstdio>

namespace {

enum ChangeResult {
    kChangeEnded,      // applied, undone or cancelled
    kChangePickFailed, // the engine refused the pick: reported, cancelled
    kChangeNoPickImage,
};

double distance(GeoPoint a, GeoPoint b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The stroke's operation with the stroke in pixels; the engine's answer.  In pick mode the
// fitted stroke (converted back to drawing units) and the measured width come back.
int strokeOperation(Stroke* stroke, int32_t* width, bool pick) {
    switch (stroke->kind) {
    case kShapeLine: {
        aHandleLine h = {};
        h.source = stroke->line;
        UcsToPixelLine(&h.source);
        h.width = *width;
        int result = reditCall<REDIT_LINE>(h);
        if (pick && !result) {
            stroke->line = h.found;
            PixelToUcsLine(&stroke->line);
            *width = h.width;
        }
        return result;
    }
    case kShapeArc: {
        aHandleArc h = {};
        h.source = stroke->arc;
        UcsToPixelArc(&h.source);
        h.width = *width;
        int result = reditCall<REDIT_ARC>(h);
        if (pick && !result) {
            stroke->arc = h.found;
            PixelToUcsArc(&stroke->arc);
            *width = h.width;
        }
        return result;
    }
    default: {
        aHandleCircle h = {};
        h.source = stroke->circle;
        UcsToPixelCircle(&h.source);
        h.width = *width;
        int result = reditCall<REDIT_CIRCLE>(h);
        if (pick && !result) {
            stroke->circle = h.found;
            PixelToUcsCircle(&stroke->circle);
            *width = h.width;
        }
        return result;
    }
    }
}

// Asks the change of the fitted stroke; 1 with the changed stroke in *stroke.
int askChange(Stroke* stroke) {
    switch (stroke->kind) {
    case kShapeLine: {
        GeoPoint a = {stroke->line.x1, stroke->line.y1}, b = {stroke->line.x2, stroke->line.y2};
        // The end nearer the first typed point stays.
        GeoPoint start = distance(stroke->first, a) > distance(stroke->first, b) ? b : a;
        return GetLine(nullptr, nullptr, nullptr, GetPrompt(kPromptChangeEndPoint), &start,
                       &stroke->line);
    }
    case kShapeArc: {
        GeoPoint start, middle, end;
        GetArcStartMidEnd(&stroke->arc, &start, &middle, &end);
        GeoPoint fixed =
            distance(stroke->first, start) < distance(stroke->first, end) ? start : end;
        return GetArc3P(nullptr, nullptr, nullptr, GetPrompt(kPromptChangeSecondPoint),
                        GetPrompt(kPromptChangeEndPoint), &fixed, &stroke->arc, nullptr);
    }
    default: {
        zcutPrintf(L"\n");
        PrintFormatted(GetPrompt(kPromptChangeFittedRadius), stroke->circle.radius);
        GeoPoint centre = {stroke->circle.xcenter, stroke->circle.ycenter};
        double radius = stroke->circle.radius;
        if (!GetDistance(GetPrompt(kPromptChangeRadius), &centre, &radius)) return 0;
        stroke->circle.radius = radius;
        return 1;
    }
    }
}

// One change of the stroke given at the command line (drawing units).
ChangeResult changeStroke(const ImageRecord& image, Stroke stroke) {
    reditCall<REDIT_PICK_SHOW_ENT>();
    reditCall<REDIT_ADD>();
    if (IsmShowPickImage(image.pickColor) != 1) {
        reditCall<REDIT_CANCEL>();
        return kChangeNoPickImage;
    }
    int32_t width = 0;
    if (int result = strokeOperation(&stroke, &width, true)) {
        IsmHidePickImage();
        ReportRasterEditError(result);
        reditCall<REDIT_CANCEL>();
        return kChangePickFailed;
    }
    int changed = askChange(&stroke);
    IsmHidePickImage();
    if (!changed) {
        reditCall<REDIT_CANCEL>();
        return kChangeEnded;
    }
    int result = reditCall<REDIT_ERASE>();
    if (!result) result = strokeOperation(&stroke, &width, false);
    if (!result) {
        reditCall<REDIT_APPLY>();
    } else {
        ReportRasterEditError(result);
        // The engine's undo draws nothing; this one redraws the host image from it.
        UndoRasterEdit();
    }
    return kChangeEnded;
}

// The loop of GCLINE, GCARC, GCCIRCLE and GCCIRCLE2P: one change per stroke given, until the
// user refuses the stroke (1); 0 without an image or pick image.
int changeLoop(const CommandContext& c, int32_t kind) {
    for (;;) {
        Stroke stroke;
        if (!askStroke(kind, nullptr, nullptr, GetPrompt(firstPromptOf(kind)), &stroke)) return 1;
        if (changeStroke(c.image, stroke) == kChangeNoPickImage) return 0;
    }
}

} // namespace

int askStroke(int32_t kind, const KeywordEntry* table, const wchar_t* keywords,
              const wchar_t* firstPrompt, Stroke* stroke) {
    *stroke = Stroke{};
    stroke->kind = kind == kShapeCircle2P ? kShapeCircle : kind;
    switch (kind) {
    case kShapeLine:
        if (!GetLine(table, keywords, firstPrompt, GetPrompt(kPromptLineSecond), nullptr,
                     &stroke->line))
            return 0;
        stroke->first = {stroke->line.x1, stroke->line.y1};
        return 1;
    case kShapeArc:
        return GetArc3P(table, keywords, firstPrompt, GetPrompt(kPromptArcSecond),
                        GetPrompt(kPromptArcEnd), nullptr, &stroke->arc, &stroke->first);
    case kShapeCircle:
        return GetCircle3P(table, keywords, firstPrompt, GetPrompt(kPromptCircleSecond),
                           GetPrompt(kPromptCircleThird), &stroke->circle);
    default:
        return DragCircle2P(table, keywords, firstPrompt, GetPrompt(kPromptCircleSecond),
                            &stroke->circle);
    }
}

int firstPromptOf(int32_t kind) {
    return kind == kShapeLine  ? kPromptLineFirst
           : kind == kShapeArc ? kPromptArcFirst
                               : kPromptCircleFirst;
}

int Cmd_GCLINE(const CommandContext& c) {
    return changeLoop(c, kShapeLine);
}
int Cmd_GCARC(const CommandContext& c) {
    return changeLoop(c, kShapeArc);
}
int Cmd_GCCIRCLE(const CommandContext& c) {
    return changeLoop(c, kShapeCircle);
}
int Cmd_GCCIRCLE2P(const CommandContext& c) {
    return changeLoop(c, kShapeCircle2P);
}

int Cmd_GCHANGE(const CommandContext& c) {
    int32_t& kept = c.kept.stroke.changeShape;
    int32_t option = kept;
    for (;;) {
        const wchar_t* name = KeywordName(c.keywords.selectionOptions, option);
        wchar_t offer[256];
        const wchar_t* first = GetPrompt(firstPromptOf(option));
        if (name && option == kept) {
            std::swprintf(offer, 256, GetPrompt(kPromptChangeSelectBy), name);
            first = offer;
        }
        Stroke stroke;
        // An input that fails without a reason of its own (three points on one line) asks
        // again, rather than acting on a status left from before.
        SetLastInputStatus(kInputUnreadable);
        if (askStroke(option, c.keywords.selectionOptions, GetPrompt(kPromptChangeShapeKeywords),
                      first, &stroke)) {
            kept = option;
            if (changeStroke(c.image, stroke) != kChangeEnded) return 0;
            SetLastInputStatus(kInputEnter);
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
            option = kept;
    }
}
