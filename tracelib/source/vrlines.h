/*
 * vrlines.h - dense neighbour lines for the stages that walk a frame row by row.
 *
 * A line holds one row of a frame as a plain array over the frame's columns xmin - 1 .. xmax + 1,
 * 0 wherever the row has no value, so that a pixel's eight neighbours are three array reads in
 * each of three lines and a white or missing neighbour reads 0 without a test.  A line is
 * filled from a row's runs and cleared over the same runs when the row leaves, so keeping the
 * lines zero costs the row's pixels, never the frame's width.
 */
#ifndef ZELRAST_TRACELIB_VRLINES_H
#define ZELRAST_TRACELIB_VRLINES_H

#include <cstdint>
#include <cstring>

#include "vrframe.h"

constexpr int32_t VR_LINES_MAX = 3;

/* Lines for one stage; the direct-tier block, when one was needed, goes with the record. */
struct VrLines {
    uint16_t* line[VR_LINES_MAX] = {};
    int32_t origin = 0; /* the column of index 0: xmin - 1 */
    uint16_t* block = nullptr;
    ~VrLines();
};

/* Zeroed lines covering the frame's columns: the state's own lines for a frame at most
 * VR_NARROW_WIDTH columns wide, else a direct-tier block.  False when that block cannot be had
 * (the caller reports).  A frame with an empty run or a run outside its columns is an internal
 * error. */
bool vrLinesAcquire(VrLines& lines, const VrFrame* frame);

/* Every run must be non-empty and lie inside the frame's columns, or work sized by the frame's
 * width would be read and written past its ends: an internal error otherwise. */
void vrLinesCheckFrame(const VrFrame* frame);

/* The row's values masked by `mask` into the line (nothing for a null row); runs without
 * values stay 0. */
void vrLineLoad(uint16_t* line, int32_t origin, const VrFrameRow* row, uint16_t mask);

/* Whether none of the four values from `at` on has a bit of `bits` set: the stages that
 * look at a few scattered pixels of a line skip the rest four at a time. */
inline bool vrLineQuiet4(const uint16_t* at, uint16_t bits) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return (word & (0x0001000100010001ull * bits)) == 0;
}

/* Zero over the row's runs. */
void vrLineClear(uint16_t* line, int32_t origin, const VrFrameRow* row);

/* The line back into the values of the row's runs that have values. */
void vrLineStore(const uint16_t* line, int32_t origin, VrFrameRow* row);

#endif
