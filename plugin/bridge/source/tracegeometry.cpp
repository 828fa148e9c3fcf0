/*
 * tracegeometry.cpp - TraceRasterGeometry, the trace loop of GTRACE and GVECTOR.
 *
 * The user draws a line, an arc or a circle roughly over a raster stroke; the engine, in
 * entity-pick mode, follows the stroke under it and answers the shape it fitted with the
 * stroke's width, which goes back into drawing units and to the caller's writer.  The picked
 * pixels are then erased (GVECTOR) or left as they were (GTRACE); a pick under which the
 * engine finds no stroke says so and leaves the raster alone.  The option is switched by
 * keywords as in the selection loop and is kept for the next trace command.
 */
#include "bridgework.h"
#include "selection.h"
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

#include <cmath>

namespace {

SelectionState& sel() {
    return bridgeWork().selection;
}

/* A found line, arc or circle that is an entity: finite, of some length or radius, with a
 * stroke under it. */
bool foundLine(const aHandleLine& h) {
    const GeoLine& l = h.found;
    const double length = std::hypot(l.x2 - l.x1, l.y2 - l.y1);
    return h.width > 0 && std::isfinite(length) && length > 0;
}
bool foundArc(const aHandleArc& h) {
    return h.width > 0 && std::isfinite(h.found.xcenter) && std::isfinite(h.found.ycenter) &&
           h.found.radius > 0 && std::isfinite(h.found.radius);
}
bool foundCircle(const aHandleCircle& h) {
    return h.width > 0 && std::isfinite(h.found.xcenter) && std::isfinite(h.found.ycenter) &&
           h.found.radius > 0 && std::isfinite(h.found.radius);
}

/* The engine's fit of the stroke under the shape, in pick-entity mode.  1 with the pick still
 * held when the engine found a stroke that makes an entity (found() says so); otherwise the
 * user is told that no traceable raster lies there (an engine failure other than that is
 * reported as it is), the pick is dropped and the raster stays as it was. */
template <typename Handle, typename Found> int traceShape(int32_t op, Handle* handle, Found found) {
    reditCall<REDIT_PICK_ENT>();
    reditCall<REDIT_ADD>();
    int32_t r = reditCallCode(static_cast<reditCommand>(op), handle);
    if (r == REDIT_RES_NOTHING || (r == 0 && !found(*handle))) {
        ReportMessage(GetPrompt(kPromptTraceNothing));
        reditCall<REDIT_CANCEL>();
        return 0;
    }
    if (r != 0) {
        ReportRasterEditError(r);
        reditCall<REDIT_CANCEL>();
        return 0;
    }
    return 1;
}

/* The traced pixels are erased (GVECTOR) or left as they were (GTRACE) once the entity is
 * written. */
void endTrace(int32_t eraseAfter) {
    reditCallCode(eraseAfter ? REDIT_ERASE : REDIT_CANCEL);
}

} // namespace

int TraceRasterGeometry(const ImageRecord& record, int32_t eraseAfter, TraceLineWriter lineWriter,
                        TraceArcWriter arcWriter, TraceCircleWriter circleWriter,
                        ActivateImageFn activate) {
    if (!IsmEnsureActiveImage(&record, activate)) return 0;
    const KeywordEntry* table = frame().keywords.selectionOptions;
    const wchar_t* keywords = GetPrompt(kPromptTraceKeywords);
    int32_t current = bridgeWork().selection.traceOption;
    for (;;) {
        FormatSelectionHeader(current, 0);
        auto first = [&](int prompt) {
            return current == bridgeWork().selection.traceOption ? sel().header : GetPrompt(prompt);
        };
        for (;;) {
            SetLastInputStatus(current);
            if (current == kOptionLine) {
                aHandleLine h = {};
                if (!GetLine(table, keywords, first(kPromptLineFirst), GetPrompt(kPromptLineSecond),
                             nullptr, &h.source))
                    break;
                bridgeWork().selection.traceOption = current;
                UcsToPixelLine(&h.source);
                if (!traceShape(REDIT_LINE, &h, foundLine)) continue;
                PixelToUcsLine(&h.found);
                if (lineWriter) lineWriter(&h.found, h.width, -1, nullptr);
                endTrace(eraseAfter);
            } else if (current == kOptionArc) {
                aHandleArc h = {};
                if (!GetArc3P(table, keywords, first(kPromptArcFirst), GetPrompt(kPromptArcSecond),
                              GetPrompt(kPromptArcEnd), nullptr, &h.source, nullptr))
                    break;
                bridgeWork().selection.traceOption = current;
                UcsToPixelArc(&h.source);
                if (!traceShape(REDIT_ARC, &h, foundArc)) continue;
                PixelToUcsArc(&h.found);
                if (arcWriter) arcWriter(&h.found, h.width, -1, nullptr);
                endTrace(eraseAfter);
            } else if (current == kOptionCircle3P || current == kOptionCircle2P) {
                aHandleCircle h = {};
                int ok = current == kOptionCircle2P
                             ? DragCircle2P(table, keywords, first(kPromptCircleFirst),
                                            GetPrompt(kPromptCircleSecond), &h.source)
                             : GetCircle3P(table, keywords, first(kPromptCircleFirst),
                                           GetPrompt(kPromptCircleSecond),
                                           GetPrompt(kPromptCircleThird), &h.source);
                if (!ok) break;
                bridgeWork().selection.traceOption = current;
                UcsToPixelCircle(&h.source);
                if (!traceShape(REDIT_CIRCLE, &h, foundCircle)) continue;
                PixelToUcsCircle(&h.found);
                if (circleWriter) circleWriter(&h.found, h.width, -1, nullptr);
                endTrace(eraseAfter);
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
        current = traceKind ? status : bridgeWork().selection.traceOption;
    }
}
