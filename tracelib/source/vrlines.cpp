/*
 * vrlines.cpp - dense neighbour lines over a frame's columns.
 *
 *   vrLinesAcquire, vrLineLoad, vrLineClear, vrLineClearValued, vrLineStore.
 */
#include <cstring>

#include "vrlines.h"
#include "vrstate.h"

// Spreads a frame's sparse runs into dense arrays indexed by column, and copies them back. A stage
// acquires its lines first, which checks the runs against the frame's columns; the load, clear and
// store loops test no bounds and rely on that check and on one shared origin. Lines of a narrow
// frame are storage in vrState, so a second acquire zeroes what an earlier stage still holds
// there. A wide frame's lines share one heap block, freed with the record; for a narrow frame
// block stays null.
VrLines::~VrLines() {
    ZEL_heapFreeOGMM(block);
}

void vrLinesCheckFrame(VrFrame* frame) {
    if (frame->runsChecked && frame->checkedXmin == frame->xmin &&
        frame->checkedXmax == frame->xmax)
        return;
    for (const VrFrameRow* row = frame->firstRow; row; row = row->next)
        for (int32_t k = 0; k < row->runCount; k++) {
            const VrFrameRun& run = row->runs[k];
            // Length 0 is tested on its own, since a last column of first - 1 could pass the upper
            // bound.
            if (run.length == 0 || run.first < frame->xmin ||
                run.first + run.length - 1 > frame->xmax)
                VrInternalError("VrFrame - run outside its frame");
        }
    /* Every stage of a frame checks it before its lines are sized; one walk serves them all. */
    frame->checkedXmin = frame->xmin;
    frame->checkedXmax = frame->xmax;
    frame->runsChecked = true;
}

bool vrLinesAcquire(VrLines& lines, VrFrame* frame) {
    vrLinesCheckFrame(frame);
    int32_t width = frame->xmax >= frame->xmin ? frame->xmax - frame->xmin + 1 : 1;
    // Two more for columns xmin - 1 and xmax + 1: columns 10 to 19 give width 10, 12 entries and
    // origin 9, so column 10 sits at index 1.
    uint32_t entries = static_cast<uint32_t>(width) + 2;
    lines.origin = static_cast<int32_t>(frame->xmin) - 1;
    if (width <= VR_NARROW_WIDTH) {
        /* A stage that was unwound may have left the state's lines dirty. */
        std::memset(vrState.skeleton.narrowLines, 0, sizeof vrState.skeleton.narrowLines);
        for (int32_t k = 0; k < VR_LINES_MAX; k++)
            lines.line[k] = vrState.skeleton.narrowLines[k];
        return true;
    }
    static_assert(sizeof vrState.skeleton.narrowLines[0] >=
                  (VR_NARROW_WIDTH + 2 + VR_LINE_SPARE) * sizeof(uint16_t));
    // The lines lie end to end, so a read past the first or second runs into the next one and only
    // the last needs spare entries.
    lines.block = static_cast<uint16_t*>(
        ZEL_heapCallocOGMM(VR_LINES_MAX * entries + VR_LINE_SPARE, sizeof(uint16_t)));
    if (!lines.block) return false;
    for (int32_t k = 0; k < VR_LINES_MAX; k++)
        lines.line[k] = lines.block + k * entries;
    return true;
}

void vrLineLoad(uint16_t* line, int32_t origin, const VrFrameRow* row, uint16_t mask) {
    if (!row) return;
    for (int32_t k = 0; k < row->runCount; k++) {
        const VrFrameRun& run = row->runs[k];
        if (!run.values) continue;
        uint16_t* to = line + (run.first - origin);
        if (mask == 0xffff) {
            vrValuesCopy(to, run.values, run.length);
            continue;
        }
        vrValuesCopyMasked(to, run.values, run.length, mask);
    }
}

void vrLineClear(uint16_t* line, int32_t origin, const VrFrameRow* row) {
    if (!row) return;
    for (int32_t k = 0; k < row->runCount; k++) {
        const VrFrameRun& run = row->runs[k];
        vrValuesZero(line + (run.first - origin), run.length);
    }
}

void vrLineClearValued(uint16_t* line, int32_t origin, const VrFrameRow* row) {
    if (!row) return;
    for (int32_t k = 0; k < row->runCount; k++) {
        const VrFrameRun& run = row->runs[k];
        if (run.values) vrValuesZero(line + (run.first - origin), run.length);
    }
}

// Unlike the load and the clears, this needs a row that is not null.
void vrLineStore(const uint16_t* line, int32_t origin, VrFrameRow* row) {
    for (int32_t k = 0; k < row->runCount; k++) {
        VrFrameRun& run = row->runs[k];
        if (run.values) vrValuesCopy(run.values, line + (run.first - origin), run.length);
    }
}
