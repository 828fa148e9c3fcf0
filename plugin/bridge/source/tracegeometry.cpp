/*
 * tracegeometry.cpp - TraceRasterGeometry, the trace loop of GTRACE and GVECTOR.
 *
 * The user draws a line, an arc or a circle roughly over a raster stroke; the engine, in
 * entity-pick mode, follows the stroke under it and answers the shape it fitted with the
 * stroke's width, which goes back into drawing units and to the caller's writer.  The picked
 * pixels are then erased (GVECTOR) or left as they were (GTRACE).  The option is switched by
 * keywords as in the selection loop and is kept for the next trace command.
 */
#include "bridge/bridgestate.h"
#include "bridge/imagetable.h"
#include "bridge/pixelconv.h"
#include "bridge/selection.h"
#include "bridge/selectionprompts.h"
#include "frame/imagerecord.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "interact/input.h"
#include "interact/jigs.h"
#include "interact/shapes.h"
#include "redit.h"
#include "reditclient.h"
#include "frame/framestate.h"

namespace {

SelectionState& sel() {
    return session().selection;
}

/* The engine's fit of the stroke under the shape, in pick-entity mode; the pick is then
 * erased or dropped.  0 after a failure, which is reported and leaves no pick behind. */
int traceShape(int32_t op, reditRecordRef handle, int32_t eraseAfter) {
    reditCall<REDIT_PICK_ENT>();
    reditCall<REDIT_ADD>();
    int32_t r = reditCallCode(static_cast<reditCommand>(op), handle);
    if (r != 0) {
        ReportRasterEditError(r);
        reditCall<REDIT_CANCEL>();
        return 0;
    }
    reditCallCode(eraseAfter ? REDIT_ERASE : REDIT_CANCEL);
    return 1;
}

} // namespace

int TraceRasterGeometry(int32_t eraseAfter, TraceLineWriter lineWriter, TraceArcWriter arcWriter,
                        TraceCircleWriter circleWriter, ActivateImageFn activate) {
    if (!IsmEnsureActiveImage(frame().curImage, activate)) return 0;
    const KeywordEntry* table = frame().keywords.selectionOptions;
    const wchar_t* keywords = GetPrompt(kPromptTraceKeywords);
    int32_t current = session().selection.traceOption;
    for (;;) {
        FormatSelectionHeader(current, 0);
        auto first = [&](int prompt) {
            return current == session().selection.traceOption ? sel().header : GetPrompt(prompt);
        };
        for (;;) {
            SetLastInputStatus(current);
            if (current == kOptionLine) {
                aHandleLine h = {};
                if (!GetLine(table, keywords, first(kPromptLineFirst), GetPrompt(kPromptLineSecond),
                             nullptr, &h.source))
                    break;
                session().selection.traceOption = current;
                UcsToPixelLine(&h.source);
                if (!traceShape(REDIT_LINE, &h, eraseAfter)) continue;
                PixelToUcsLine(&h.found);
                if (lineWriter) lineWriter(&h.found, h.width, -1, nullptr);
            } else if (current == kOptionArc) {
                aHandleArc h = {};
                if (!GetArc3P(table, keywords, first(kPromptArcFirst), GetPrompt(kPromptArcSecond),
                              GetPrompt(kPromptArcEnd), nullptr, &h.source, nullptr))
                    break;
                session().selection.traceOption = current;
                UcsToPixelArc(&h.source);
                if (!traceShape(REDIT_ARC, &h, eraseAfter)) continue;
                PixelToUcsArc(&h.found);
                if (arcWriter) arcWriter(&h.found, h.width, -1, nullptr);
            } else if (current == kOptionCircle3P || current == kOptionCircle2P) {
                aHandleCircle h = {};
                int ok = current == kOptionCircle2P
                             ? DragCircle2P(table, keywords, first(kPromptCircleFirst),
                                            GetPrompt(kPromptCircleSecond), &h.source)
                             : GetCircle3P(table, keywords, first(kPromptCircleFirst),
                                           GetPrompt(kPromptCircleSecond),
                                           GetPrompt(kPromptCircleThird), &h.source);
                if (!ok) break;
                session().selection.traceOption = current;
                UcsToPixelCircle(&h.source);
                if (!traceShape(REDIT_CIRCLE, &h, eraseAfter)) continue;
                PixelToUcsCircle(&h.found);
                if (circleWriter) circleWriter(&h.found, h.width, -1, nullptr);
            } else {
                // 100, 101, or no trace option: decided below without a question.
                SetLastInputStatus(current);
                break;
            }
        }
        int32_t status = GetLastInputStatus();
        if (status == kInputCancelled) return 0;
        if (status == kInputEnter || status < 0) return 1;
        bool traceKind = status == kOptionLine || status == kOptionArc ||
                         status == kOptionCircle3P || status == kOptionCircle2P;
        // 102, or a word that names no trace kind: the kept option asks again.
        current = traceKind ? status : session().selection.traceOption;
    }
}
