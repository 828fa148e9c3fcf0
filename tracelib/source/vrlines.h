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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vrframe.h"

constexpr int32_t VR_LINES_MAX = 3;
/* Entries past a line's last one (xmax + 1) that may be read, never written: a pixel's three
 * neighbours in a line are read as one four-entry word, and stretches of pixels are worked
 * eight at a time. */
constexpr int32_t VR_LINE_SPARE = 8;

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
bool vrLinesAcquire(VrLines& lines, VrFrame* frame);

/* Every run must be non-empty and lie inside the frame's columns, or work sized by the frame's
 * width would be read and written past its ends: an internal error otherwise.  The frame keeps
 * the columns it passed with, and is walked again only when they change. */
void vrLinesCheckFrame(VrFrame* frame);

/* The row's values masked by `mask` into the line (nothing for a null row); runs without
 * values stay 0. */
void vrLineLoad(uint16_t* line, int32_t origin, const VrFrameRow* row, uint16_t mask);

/* Eight values, moved as one 16-byte word (zero when made with {}). */
struct VrValues8 {
    uint64_t half[2];
};

#if defined(__SSE2__)
/* Bit k set where 16-bit lane k of a compare's result is clear: the lanes that failed a test,
 * as bits the stages that visit a few pixels of eight walk with a count of trailing zeros. */
inline uint32_t vrLanesClear(__m128i compared) {
    return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(compared, compared))) & 0xff;
}
#endif

/* Whether none of the four values from `at` on has a bit of `bits` set: the stages that
 * look at a few scattered pixels of a line skip the rest four at a time. */
inline bool vrLineQuiet4(const uint16_t* at, uint16_t bits) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return (word & (0x0001000100010001ull * bits)) == 0;
}

/* n values from `from` to `to` (apart).  Runs are mostly a few pixels long, where a library
 * call costs more than the copy: up to 16 values move in two overlapping words of 4 or 8
 * values.  (A loop of words here was turned back into a library call by the compiler.) */
inline void vrValuesCopy(uint16_t* to, const uint16_t* from, int32_t n) {
    auto move2 = [&](auto word) {
        decltype(word) head, tail;
        constexpr int32_t w = sizeof word / sizeof(uint16_t);
        std::memcpy(&head, from, sizeof word);
        std::memcpy(&tail, from + n - w, sizeof word);
        std::memcpy(to, &head, sizeof word);
        std::memcpy(to + n - w, &tail, sizeof word);
    };
    if (n > 16) {
        std::memcpy(to, from, sizeof(uint16_t) * static_cast<size_t>(n));
    } else if (n >= 8) {
        move2(VrValues8{});
    } else if (n >= 4) {
        move2(uint64_t{});
    } else if (n >= 2) {
        move2(uint32_t{});
    } else if (n == 1) {
        to[0] = from[0];
    }
}

/* vrValuesCopy with every value masked, four at a time in a word (the stretches overlap where
 * n is no multiple of four, writing the same values twice). */
inline void vrValuesCopyMasked(uint16_t* to, const uint16_t* from, int32_t n, uint16_t mask) {
    const uint64_t wide = 0x0001000100010001ull * mask;
    auto move = [&](int32_t at) {
        uint64_t word;
        std::memcpy(&word, from + at, sizeof word);
        word &= wide;
        std::memcpy(to + at, &word, sizeof word);
    };
    if (n < 4) {
        for (int32_t k = 0; k < n; k++)
            to[k] = from[k] & mask;
        return;
    }
    for (int32_t k = 0; k < n - 4; k += 4)
        move(k);
    move(n - 4);
}

/* n zero values from `to` on, as vrValuesCopy moves them. */
inline void vrValuesZero(uint16_t* to, int32_t n) {
    auto zero2 = [&](auto word) {
        constexpr int32_t w = sizeof word / sizeof(uint16_t);
        std::memcpy(to, &word, sizeof word);
        std::memcpy(to + n - w, &word, sizeof word);
    };
    if (n > 16) {
        std::memset(to, 0, sizeof(uint16_t) * static_cast<size_t>(n));
    } else if (n >= 8) {
        zero2(VrValues8{});
    } else if (n >= 4) {
        zero2(uint64_t{0});
    } else if (n >= 2) {
        zero2(uint32_t{0});
    } else if (n == 1) {
        to[0] = 0;
    }
}

/* Zero over the row's runs. */
void vrLineClear(uint16_t* line, int32_t origin, const VrFrameRow* row);

/* Zero over the row's runs that have values: enough for a stage that loads only those and
 * writes only where a value is set, and cheaper once most runs have lost their arrays. */
void vrLineClearValued(uint16_t* line, int32_t origin, const VrFrameRow* row);

/* The line back into the values of the row's runs that have values. */
void vrLineStore(const uint16_t* line, int32_t origin, VrFrameRow* row);

/* A row of a frame whose distances are final, with the rows above and below it in lines
 * (white past the frame's ends). */
typedef void (*VrDistRowDone)(void* context, VrFrameRow* row, const uint16_t* above,
                              const uint16_t* here, const uint16_t* below, int32_t origin);

/* VrDistTransform, handing every row to `done` (when given) as soon as it and its neighbours
 * are final, bottom row first: a stage that reads a row's 3 x 3 neighbourhood runs in the same
 * walk, without loading the rows again.  `done` may change the row's values, which the
 * transform no longer reads. */
VrFrame* vrDistTransformThen(VrFrame* frame, VrDistRowDone done, void* context);

#endif
