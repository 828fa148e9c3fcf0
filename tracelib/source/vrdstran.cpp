/*
 * vrdstran.cpp - the distance transform of a run frame.
 *
 *   VrDistTransform.
 *
 * The two-pass 10/14 chamfer restricted to the frame's pixels: the forward pass takes each
 * pixel from its upper three neighbours and its left neighbour, the backward pass from its
 * lower three and its right neighbour, white counting 0.  The neighbour row sits in a dense
 * line (vrlines.h) while the current row is computed into a second one, so every pixel costs
 * four reads per pass.  Values stop at VR_DISTANCE_MAX: a blot more than 3,276 pixels from
 * white in every direction would otherwise reach the mark bit of the later stages.
 */
#include <algorithm>
#include <utility>

#include "vrfatal.h"
#include "vrlines.h"
#include "vrstate.h"

static constexpr const char vrDistSource[] = "tracelib/source/vrdstran";

[[noreturn]] static void vrDistOutOfMemory(VrFrame* frame, long line) {
    VrFrameFree(frame);
    vrFatalReport(vrDistSource, line, VR_ERR_MEMORY, "VrDistTransform - Insufficient memory");
}

static inline uint16_t vrDistMin(int32_t a, int32_t b, int32_t c, int32_t d) {
    int32_t v = std::min(std::min(a, b), std::min(c, d));
    return static_cast<uint16_t>(std::min<int32_t>(v, VR_DISTANCE_MAX));
}

/* One value block for the row, cut into the runs' arrays. */
static void vrDistArrays(VrFrame* frame, VrFrameRow* row) {
    uint32_t pixels = 0;
    for (int32_t k = 0; k < row->runCount; k++)
        pixels += row->runs[k].length;
    uint16_t* values =
        static_cast<uint16_t*>(ZEL_mallocOGMM(static_cast<uint32_t>(pixels * sizeof(uint16_t))));
    if (!values) vrDistOutOfMemory(frame, __LINE__);
    for (int32_t k = 0; k < row->runCount; k++) {
        row->runs[k].values = values;
        values += row->runs[k].length;
    }
}

static void vrDistForward(VrFrame* frame, VrLines& lines) {
    uint16_t* above = lines.line[0];
    uint16_t* here = lines.line[1];
    const VrFrameRow* aboveRow = nullptr;
    for (VrFrameRow* row = frame->firstRow; row; row = row->next) {
        vrDistArrays(frame, row);
        for (int32_t k = 0; k < row->runCount; k++) {
            VrFrameRun& run = row->runs[k];
            int32_t i = run.first - lines.origin;
            for (int32_t p = 0; p < run.length; p++, i++) {
                uint16_t v = vrDistMin(above[i - 1] + 14, above[i] + 10, above[i + 1] + 14,
                                       here[i - 1] + 10);
                here[i] = v;
                run.values[p] = v;
            }
        }
        vrLineClear(above, lines.origin, aboveRow);
        std::swap(above, here);
        aboveRow = row;
    }
    vrLineClear(above, lines.origin, aboveRow);
}

static void vrDistBackward(VrFrame* frame, VrLines& lines) {
    uint16_t* below = lines.line[0];
    uint16_t* here = lines.line[1];
    const VrFrameRow* belowRow = nullptr;
    for (VrFrameRow* row = frame->lastRow; row; row = row->prev) {
        for (int32_t k = row->runCount - 1; k >= 0; k--) {
            VrFrameRun& run = row->runs[k];
            int32_t i = run.first + run.length - 1 - lines.origin;
            for (int32_t p = run.length - 1; p >= 0; p--, i--) {
                uint16_t v =
                    std::min(run.values[p], vrDistMin(below[i + 1] + 14, below[i] + 10,
                                                      below[i - 1] + 14, here[i + 1] + 10));
                here[i] = v;
                run.values[p] = v;
            }
        }
        vrLineClear(below, lines.origin, belowRow);
        std::swap(below, here);
        belowRow = row;
    }
    vrLineClear(below, lines.origin, belowRow);
}

VrFrame* VrDistTransform(VrFrame* frame) {
    if (!frame) return nullptr;
    VrLines lines;
    if (!vrLinesAcquire(lines, frame)) vrDistOutOfMemory(frame, __LINE__);
    vrDistForward(frame, lines);
    vrDistBackward(frame, lines);
    return frame;
}
