/*
 * vrparam.cpp - the recognition parameter record.
 *
 *   vrCreateVrRecogParam, vrFreeVrRecogParam, vrSetRecogWidths.
 */
#include "vrstate.h"

// Hands out recognition parameter records, each starting as a full copy of one of two constant
// default sets. A caller may then replace the width list, and gives the record back when done.
// Records live on the pool's private heap, so ZEL_initOGMMPool must have succeeded first.
static constexpr const char vrParamSource[] = "tracelib/source/vrparam";
static constexpr long vrParamOutOfMemoryLine = 48;

static constexpr vrRecogParam vrCadDefaults = {
    .kind = VR_KIND_CAD,
    .zero = 0,
    .dpi = 400,
    .noiseMin = 0,
    .noiseMax = 4,
    .spare = 1,
    .maxLineWidth = 32,
    .alignTolerance = 0,
    .widths = {5, 10, 15, 20, 25, 30, 32, 32, VR_WIDTH_END},
    .smallMin = 0,
    .smallMax = 32,
    .mapReach = 2,
    .smallDestination = 2,
    .spatialFlag = 0,
    .smoothing = 0,
    .mapFlag = 0,
    .DesegVec = 1,
    .DesegArc = 1,
    .blobAttributes = 1,
};

static constexpr vrRecogParam vrMapDefaults = {
    .kind = VR_KIND_MAP,
    .zero = 0,
    .dpi = 400,
    .noiseMin = 0,
    .noiseMax = 2,
    .spare = 1,
    .maxLineWidth = 20,
    .alignTolerance = 0,
    .widths = {3, 6, 9, 12, 15, 18, 20, 20, VR_WIDTH_END},
    .smallMin = 0,
    .smallMax = 32,
    .mapReach = 2,
    .smallDestination = 2,
    .spatialFlag = 0,
    .smoothing = 2,
    .mapFlag = 0,
    .DesegVec = 0,
    .DesegArc = 0,
    .blobAttributes = 0,
};

// Every kind other than VR_KIND_CAD gets the map defaults, including their kind value.
vrRecogParam* vrCreateVrRecogParam(int32_t kind) {
    // Allocated singly, not carved from a chunk, so ZEL_releaseOGMMPool leaves the record alive.
    void* block = ZEL_heapCallocOGMM(1, sizeof(vrRecogParam));
    if (!block) {
        VrReportError(vrParamSource, vrParamOutOfMemoryLine, VR_LEVEL_FATAL, VR_ERR_MEMORY,
                      "vrCreateVrRecogParam() - out of memory", nullptr, 0);
        return nullptr;
    }
    vrRecogParam* param = static_cast<vrRecogParam*>(block);
    *param = kind == VR_KIND_CAD ? vrCadDefaults : vrMapDefaults;
    return param;
}

// Null is accepted: the pool's free returns early for it.
void vrFreeVrRecogParam(vrRecogParam* param) {
    ZEL_heapFreeOGMM(param);
}

// The caller supplies exactly VR_WIDTH_COUNT values without a terminator; the end mark goes into
// the extra slot behind them.
void vrSetRecogWidths(vrRecogParam* param, const uint16_t widths[VR_WIDTH_COUNT]) {
    for (int32_t i = 0; i < VR_WIDTH_COUNT; i++)
        param->widths[i] = widths[i];
    param->widths[VR_WIDTH_COUNT] = VR_WIDTH_END;
}
