/*
 * vrctrloc.cpp - centre location and connection.
 *
 *   VrCenterLocate, vrConnect, vrConnectForward, vrConnectBackward.
 *
 * Centre location compares every pixel's distance with its eight neighbours (less, equal,
 * greater as the ternary digits 0, 1, 2) and marks the pixel when the code's flag is set.  The
 * connection walks then climb from every marked pixel that is not the highest of its
 * neighbourhood toward the highest neighbour, marking it: the forward walk top row first,
 * looking left, down and right, and the backward walk bottom row first, looking right, up and
 * left.  Both walk three dense lines (the row being walked and its two neighbours, marks
 * included) and write the walked row back when they move on; the row ahead keeps the marks the
 * walk gave it until its own turn.
 */
#include <algorithm>
#include <cstring>

#include "vrfatal.h"
#include "vrlines.h"
#include "vrpattern.h"
#include "vrstate.h"

static constexpr const char vrCentreSource[] = "tracelib/source/vrctrloc";
static constexpr uint16_t vrDistanceMask = 0x7fff;
static_assert(VR_CENTRE_MARK == 0x80 << 8, "a pattern flag moves up to the mark bit");

static inline int32_t vrDist(uint16_t v) {
    return v & vrDistanceMask;
}

/* 0 below e, 1 equal, 2 above.  Distances are masked to 15 bits, so they compare as signed
 * 16-bit lanes and the codes of a stretch are worked out many at a time. */
static inline int16_t vrDigit(int16_t n, int16_t e) {
    return static_cast<int16_t>((n >= e) + (n > e));
}

/* The neighbourhood codes of `count` (at most VR_CODE_CHUNK) pixels from index i. */
static constexpr int32_t VR_CODE_CHUNK = 256;
static void vrCentreCodes(const int16_t* above, const int16_t* here, const int16_t* below,
                          int32_t i, int32_t count, int16_t* codes) {
    for (int32_t p = 0; p < count; p++, i++) {
        int16_t e = here[i];
        codes[p] =
            static_cast<int16_t>(vrDigit(here[i + 1], e) + 3 * vrDigit(above[i + 1], e) +
                                 9 * vrDigit(above[i], e) + 27 * vrDigit(above[i - 1], e) +
                                 81 * vrDigit(here[i - 1], e) + 243 * vrDigit(below[i - 1], e) +
                                 729 * vrDigit(below[i], e) + 2187 * vrDigit(below[i + 1], e));
    }
}

static void vrCentreRow(VrFrameRow* row, const uint16_t* above, const uint16_t* here,
                        const uint16_t* below, int32_t origin, const uint16_t* table) {
    const auto* a = reinterpret_cast<const int16_t*>(above);
    const auto* h = reinterpret_cast<const int16_t*>(here);
    const auto* b = reinterpret_cast<const int16_t*>(below);
    int16_t codes[VR_CODE_CHUNK];
    for (int32_t k = 0; k < row->runCount; k++) {
        VrFrameRun& run = row->runs[k];
        if (!run.values) continue;
        for (int32_t p0 = 0; p0 < run.length; p0 += VR_CODE_CHUNK) {
            int32_t count = std::min(VR_CODE_CHUNK, run.length - p0);
            vrCentreCodes(a, h, b, run.first - origin + p0, count, codes);
            /* the flag of code c, bit 0x80 >> (c % 8) of word c / 8, moved up to the mark bit
             * without a branch: most pixels are not on the ridge, and a branch on each
             * mispredicts wherever the ridge runs across the rows */
            for (int32_t p = 0; p < count; p++) {
                uint32_t c = static_cast<uint16_t>(codes[p]);
                run.values[p0 + p] |=
                    static_cast<uint16_t>(((table[c >> 3] << (c & 7)) & 0x80u) << 8);
            }
        }
    }
}

/* The table is copied into pool words for the call, as every caller of the stage has always
 * had it; the words go back before the stage returns. */
VrFrame* VrCenterLocate(VrFrame* frame) {
    if (!frame) return nullptr;
    uint16_t* table = static_cast<uint16_t*>(ZEL_mallocOGMM(sizeof CentrePatternTable));
    if (!table)
        vrFatalReport(vrCentreSource, __LINE__, VR_ERR_MEMORY,
                      "VrCenterLocate - Insufficient memory");
    std::memcpy(table, CentrePatternTable, sizeof CentrePatternTable);
    VrLines lines;
    if (!vrLinesAcquire(lines, frame))
        vrFatalReport(vrCentreSource, __LINE__, VR_ERR_MEMORY,
                      "vrCenterLocate - Insufficient memory");
    uint16_t* above = lines.line[0];
    uint16_t* here = lines.line[1];
    uint16_t* below = lines.line[2];
    const VrFrameRow* aboveRow = nullptr;
    VrFrameRow* row = frame->firstRow;
    vrLineLoad(here, lines.origin, row, vrDistanceMask);
    if (row) vrLineLoad(below, lines.origin, row->next, vrDistanceMask);
    for (; row; row = row->next) {
        vrCentreRow(row, above, here, below, lines.origin, table);
        vrLineClear(above, lines.origin, aboveRow);
        std::swap(above, here);
        std::swap(here, below);
        if (row->next) vrLineLoad(below, lines.origin, row->next->next, vrDistanceMask);
        aboveRow = row;
    }
    ZEL_freeOGMM(table);
    return frame;
}

/* ---- connection ---- */

namespace {

/* The pixel's neighbourhood seen from the walk's direction: `side` is the neighbour the walk
 * comes back to (left going forward, right going backward), `ahead` the one it goes on to,
 * `near` the row the walk marks (below going forward, above going backward). */
struct VrClimb {
    uint16_t* here;
    uint16_t* near;
    const uint16_t* far;
    int32_t step; /* +1 forward, -1 backward */
};

} // namespace

/* The walk over one row; `first` is the index the walk starts at and `count` the pixels of the
 * run.  Returns nothing: marks land in the lines. */
static void vrClimbRun(const VrClimb& c, int32_t start, int32_t count, bool dropLoneEdges) {
    int32_t s = c.step;
    int32_t end = start + s * count; /* one past the run's last pixel in walk order */
    for (int32_t i = start; i != end; i += s) {
        while ((end - i) * s >= 4 && vrLineQuiet4(c.here + (s > 0 ? i : i - 3), VR_CENTRE_MARK))
            i += 4 * s;
        if (i == end) break;
        uint16_t p = c.here[i];
        if (!(p & VR_CENTRE_MARK)) continue;
        int32_t d = vrDist(p);
        /* The neighbours as plain 32-bit values: a 16-bit array here was spilled and read back
         * wider, stalling every marked pixel on a failed store forward. */
        uint32_t n0 = c.here[i + 1], n1 = c.far[i + s], n2 = c.far[i], n3 = c.far[i - s];
        uint32_t n4 = c.here[i - 1], n5 = c.near[i - s], n6 = c.near[i], n7 = c.near[i + s];
        int32_t m = static_cast<int32_t>(std::max(
            {n0 & vrDistanceMask, n1 & vrDistanceMask, n2 & vrDistanceMask, n3 & vrDistanceMask,
             n4 & vrDistanceMask, n5 & vrDistanceMask, n6 & vrDistanceMask, n7 & vrDistanceMask}));
        bool marked = ((n0 | n1 | n2 | n3 | n4 | n5 | n6 | n7) & VR_CENTRE_MARK) != 0;
        if (dropLoneEdges && !marked && d == 10) {
            c.here[i] = static_cast<uint16_t>(d);
            continue;
        }
        if (d >= m) continue;
        bool connected = false;
        uint16_t& back = c.here[i - s];
        if (i != start && vrDist(back) == m) {
            if (!(back & VR_CENTRE_MARK)) {
                back |= VR_CENTRE_MARK;
                i -= 2 * s; /* the neighbour is walked next, then this pixel again */
                continue;
            }
            connected = true;
        }
        if (vrDist(c.near[i]) == m) {
            c.near[i] |= VR_CENTRE_MARK;
            connected = true;
        }
        uint16_t& on = c.here[i + s];
        if (i + s != end && vrDist(on) == m) {
            on |= VR_CENTRE_MARK;
        } else if (!connected) {
            if (c.near[i - s] == m) c.near[i - s] |= VR_CENTRE_MARK;
            if (c.near[i + s] == m) c.near[i + s] |= VR_CENTRE_MARK;
        }
    }
}

/* Walks the frame's rows in one direction with the lines `here`, `near` (the row ahead, which
 * receives marks) and `far` (the row behind); each row goes back into the frame once walked. */
static void vrConnectWalk(VrFrame* frame, int32_t step) {
    VrLines lines;
    if (!vrLinesAcquire(lines, frame))
        vrFatalReport(vrCentreSource, __LINE__, VR_ERR_MEMORY, "vrConnect - Insufficient memory");
    uint16_t* far = lines.line[0];
    uint16_t* here = lines.line[1];
    uint16_t* near = lines.line[2];
    auto onward = [step](VrFrameRow* r) { return step > 0 ? r->next : r->prev; };
    const VrFrameRow* farRow = nullptr;
    VrFrameRow* row = step > 0 ? frame->firstRow : frame->lastRow;
    vrLineLoad(here, lines.origin, row, 0xffff);
    if (row) vrLineLoad(near, lines.origin, onward(row), 0xffff);
    for (; row; row = onward(row)) {
        VrClimb climb{here, near, far, step};
        for (int32_t k = 0; k < row->runCount; k++) {
            const VrFrameRun& run = row->runs[step > 0 ? k : row->runCount - 1 - k];
            int32_t first = run.first - lines.origin;
            int32_t start = step > 0 ? first : first + run.length - 1;
            vrClimbRun(climb, start, run.length, step > 0);
        }
        vrLineStore(here, lines.origin, row);
        vrLineClear(far, lines.origin, farRow);
        std::swap(far, here);
        std::swap(here, near);
        VrFrameRow* next = onward(row);
        if (next) vrLineLoad(near, lines.origin, onward(next), 0xffff);
        farRow = row;
    }
}

void vrConnectForward(VrFrame* frame) {
    if (frame) vrConnectWalk(frame, 1);
}

void vrConnectBackward(VrFrame* frame) {
    if (frame) vrConnectWalk(frame, -1);
}

/* Distances stay at marked pixels only; a run left without one loses its array. */
static void vrConnectKeepMarked(VrFrame* frame) {
    for (VrFrameRow* row = frame->firstRow; row; row = row->next) {
        for (int32_t k = 0; k < row->runCount; k++) {
            VrFrameRun& run = row->runs[k];
            if (!run.values) continue;
            bool any = false;
            for (int32_t p = 0; p < run.length; p++) {
                uint16_t v = run.values[p];
                any |= (v & VR_CENTRE_MARK) != 0;
                run.values[p] = (v & VR_CENTRE_MARK) ? static_cast<uint16_t>(vrDist(v)) : 0;
            }
            if (!any) {
                ZEL_freeOGMM(run.values);
                run.values = nullptr;
            }
        }
    }
}

VrFrame* vrConnect(VrFrame* frame) {
    if (!frame) return nullptr;
    vrConnectForward(frame);
    vrConnectBackward(frame);
    vrConnectKeepMarked(frame);
    return frame;
}
