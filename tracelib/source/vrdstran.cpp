/*
 * vrdstran.cpp - the distance transform of a run frame.
 *
 *   VrDistTransform.
 *
 * The two-pass 10/14 chamfer restricted to the frame's pixels: the forward pass takes each
 * pixel from its upper three neighbours and its left neighbour, the backward pass from its
 * lower three and its right neighbour, white counting 0.  The neighbour row sits in a dense
 * line (vrlines.h); a run first takes the three neighbours of every pixel at once (no pixel
 * waits for another), then runs the chain along itself, so that only one addition and one
 * minimum per pixel wait for the pixel before.  Values stop at VR_DISTANCE_MAX: a blot more than
 * 3,276 pixels from white in every direction would otherwise reach the mark bit of the later
 * stages.
 */
#include <algorithm>
#include <cstring>
#include <utility>

#include "vrfatal.h"
#include "vrlines.h"
#include "vrstate.h"

static constexpr const char vrDistSource[] = "tracelib/source/vrdstran";

[[noreturn]] static void vrDistOutOfMemory(VrFrame* frame, long line) {
    VrFrameFree(frame);
    vrFatalReport(vrDistSource, line, VR_ERR_MEMORY, "VrDistTransform - Insufficient memory");
}

/* The neighbour row's part of every pixel of a run: min(n[i - 1] + 14, n[i] + 10, n[i + 1] + 14)
 * over the neighbour line n (run pixel 0 at index 0 of n), capped, merged into out with min
 * when `keep` holds the values out already has.  No pixel depends on another, so the loop runs
 * in vector lanes; the chain along the run follows in vrDistAlong. */
static void vrDistAcross(uint16_t* out, const uint16_t* n, int32_t length, bool keep) {
    for (int32_t p = 0; p < length; p++) {
        uint32_t v = std::min(
            {n[p - 1] + 14u, n[p] + 10u, n[p + 1] + 14u, static_cast<uint32_t>(VR_DISTANCE_MAX)});
        out[p] = static_cast<uint16_t>(keep ? std::min<uint32_t>(v, out[p]) : v);
    }
}

/* The chain along a run, from its first pixel in the given direction: each pixel takes the
 * smaller of its value and its predecessor's plus 10, the pixel before the run counting 0. */
static void vrDistAlong(uint16_t* values, int32_t length, int32_t step) {
    uint32_t before = 0;
    int32_t p = step > 0 ? 0 : length - 1;
    for (int32_t k = 0; k < length; k++, p += step) {
        uint32_t v = std::min<uint32_t>(values[p], before + 10);
        values[p] = static_cast<uint16_t>(v);
        before = v;
    }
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

/* One pass over the rows in the given direction: each run takes the finished neighbour row
 * across, then its own chain along, and goes into the line the next row reads. */
static void vrDistPass(VrFrame* frame, VrLines& lines, int32_t step) {
    uint16_t* neighbour = lines.line[0];
    uint16_t* here = lines.line[1];
    const VrFrameRow* neighbourRow = nullptr;
    VrFrameRow* row = step > 0 ? frame->firstRow : frame->lastRow;
    for (; row; row = step > 0 ? row->next : row->prev) {
        if (step > 0) vrDistArrays(frame, row);
        for (int32_t k = 0; k < row->runCount; k++) {
            VrFrameRun& run = row->runs[k];
            int32_t i = run.first - lines.origin;
            vrDistAcross(run.values, neighbour + i, run.length, step < 0);
            vrDistAlong(run.values, run.length, step);
            std::memcpy(here + i, run.values, sizeof(uint16_t) * run.length);
        }
        vrLineClear(neighbour, lines.origin, neighbourRow);
        std::swap(neighbour, here);
        neighbourRow = row;
    }
    vrLineClear(neighbour, lines.origin, neighbourRow);
}

VrFrame* VrDistTransform(VrFrame* frame) {
    if (!frame) return nullptr;
    VrLines lines;
    if (!vrLinesAcquire(lines, frame)) vrDistOutOfMemory(frame, __LINE__);
    vrDistPass(frame, lines, 1);
    vrDistPass(frame, lines, -1);
    return frame;
}
