/*
 * convertcommands.cpp - the bodies that turn the picture into CAD entities.
 *
 *   Cmd_GCONVRT, Cmd_GSMOOTH, Cmd_GECONVRT, Cmd_GTRACE, Cmd_GVECTOR, Cmd_GOSR, Cmd_GTCONVRT
 *
 * The conversion driver and the tracer below do the work; a body picks the kind of
 * conversion and what becomes of the picture afterwards.
 */
#include "commands/convertcommands.h"
#include "commands/attachcommands.h"
#include "bridge/bridge.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "interact/entitywriters.h"
#include "redit.h"
#include "reditclient.h"
#include "rasterize/burncommands.h"
#include "textrecog/textrecog.h"
#include "zced.h"

namespace {

// The rasteriser's entities option and pen width editor and the activation, for the
// conversions below.
constexpr ConvertTools kConvertTools = {RasterizeEntitiesOption, EditPenWidthTable, Cmd_GACTIVE};

} // namespace

int Cmd_GCONVRT(const CommandContext& c) {
    ResetVectorCounters();
    return ConvertRaster(c.session, c.image, 0, kConvertTools);
}

int Cmd_GECONVRT(const CommandContext& c) {
    ResetVectorCounters();
    return ConvertRaster(c.session, c.image, 2, kConvertTools);
}

int Cmd_GSMOOTH(const CommandContext& c) {
    ResetVectorCounters();
    if (!ConvertRaster(c.session, c.image, 1, kConvertTools) || c.session.vectorRun.outputFailed) {
        FlushSmoothPrimitives(0);
        return 0;
    }
    FlushSmoothPrimitives(1);
    int32_t result = reditCall<REDIT_APPLY>();
    if (result != 0) ReportRasterEditError(result);
    return 1;
}

int Cmd_GTRACE(const CommandContext& c) {
    return TraceRasterGeometry(c.image, 0, EntMakeOrthoLine, EntMakeArc, EntMakeCircle,
                               Cmd_GACTIVE);
}

int Cmd_GVECTOR(const CommandContext& c) {
    return TraceRasterGeometry(c.image, 1, EntMakeOrthoLine, EntMakeArc, EntMakeCircle,
                               Cmd_GACTIVE);
}

int Cmd_GOSR(int32_t) {
    zcutPrintf(GetPrompt(kPromptCommandNotBuilt));
    return 1;
}

int Cmd_GTCONVRT(const CommandContext& c) {
    return RecognizeText(c.session, c.image, c.argument, RasterizeEntitiesOption, Cmd_GACTIVE);
}
