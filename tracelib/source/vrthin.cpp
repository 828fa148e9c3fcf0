/*
 * vrthin.cpp - thinning of the ridge to a skeleton.
 *
 *   VrThinning, vrConnectivityNumber, vrThinCommitRow.
 *
 * Sequential passes in raster order.  A pixel is removed when it is not interior (R, U, L and D
 * all set), has at least two set neighbours of which one is not yet removed, and its crossing
 * number is 1, also with a removed U or L taken as white.  A removed pixel holds its negated
 * value for the rest of the pass, so later pixels still see it as set; a row is committed (its
 * negative values become 0) once the row below it was walked.  The pass order decides which of
 * two equal candidates goes, and is kept.  Passes repeat until one removes nothing.
 */
#include <array>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vrfatal.h"
#include "vrlines.h"
#include "vrstate.h"

static constexpr const char vrThinSource[] = "tracelib/source/vrthin";

enum : uint32_t {
    VR_N_R = 1u << 0,
    VR_N_U = 1u << 2,
    VR_N_L = 1u << 4,
    VR_N_D = 1u << 6,
};

static constexpr int32_t vrCrossings(uint32_t m) {
    int32_t x = 0;
    for (int32_t k = 0; k < 8; k += 2) {
        bool set = (m >> k) & 1;
        bool next = ((m >> (k + 1)) & 1) || ((m >> ((k + 2) & 7)) & 1);
        x += !set && next;
    }
    return x;
}

static constexpr std::array<uint8_t, 256> vrCrossingTable = [] {
    std::array<uint8_t, 256> t{};
    for (uint32_t m = 0; m < 256; m++)
        t[m] = static_cast<uint8_t>(vrCrossings(m));
    return t;
}();
static_assert(vrCrossingTable[0] == 0 && vrCrossingTable[0xff] == 0);
static_assert(vrCrossingTable[VR_N_U | VR_N_D] == 2 && vrCrossingTable[VR_N_R] == 1);

/* The tests on the set neighbours alone, in one look-up: not interior (R, U, L and D all set),
 * at least two set, crossing number 1. */
static constexpr std::array<bool, 256> vrThinCandidate = [] {
    constexpr uint32_t interior = VR_N_R | VR_N_U | VR_N_L | VR_N_D;
    std::array<bool, 256> t{};
    for (uint32_t m = 0; m < 256; m++)
        t[m] = (m & interior) != interior && (m & (m - 1)) != 0 && vrCrossingTable[m] == 1;
    return t;
}();
static_assert(!vrThinCandidate[VR_N_R] && !vrThinCandidate[0xff] && vrThinCandidate[VR_N_R | 2]);

int32_t vrConnectivityNumber(uint32_t setMask) {
    return vrCrossingTable[setMask & 0xff];
}

int32_t vrThinCommitRow(VrFrameRow* row) {
    int32_t removed = 0;
    for (int32_t k = 0; k < row->runCount; k++) {
        VrFrameRun& run = row->runs[k];
        if (!run.values) continue;
        bool kept = false;
        int32_t p = 0;
#if defined(__SSE2__)
        /* eight at a time: a ridge along the rows leaves runs of thousands of pixels */
        const __m128i zero = _mm_setzero_si128();
        __m128i negative = zero, positive = zero;
        for (; p + 8 <= run.length; p += 8) {
            auto* at = reinterpret_cast<__m128i*>(run.values + p);
            __m128i v = _mm_loadu_si128(at);
            negative = _mm_or_si128(negative, _mm_cmpgt_epi16(zero, v));
            positive = _mm_or_si128(positive, _mm_cmpgt_epi16(v, zero));
            _mm_storeu_si128(at, _mm_max_epi16(v, zero));
        }
        removed |= _mm_movemask_epi8(negative) != 0;
        kept = _mm_movemask_epi8(positive) != 0;
#endif
        for (; p < run.length; p++) {
            int16_t v = static_cast<int16_t>(run.values[p]);
            if (v < 0) {
                run.values[p] = 0;
                removed = 1;
            }
            kept |= v > 0;
        }
        if (!kept) {
            ZEL_freeOGMM(run.values);
            run.values = nullptr;
        }
    }
    return removed;
}

/* Whether the pixel at index i of `here` goes in this pass; the rows hold signed values.  The
 * neighbours are read as plain 32-bit values: an 8-entry 16-bit array was spilled and read back
 * wider, stalling every ridge pixel on a failed store forward. */
static inline bool vrThinRemovable(const int16_t* above, const int16_t* here, const int16_t* below,
                                   int32_t i) {
    const int32_t n0 = here[i + 1], n1 = above[i + 1], n2 = above[i], n3 = above[i - 1];
    const int32_t n4 = here[i - 1], n5 = below[i - 1], n6 = below[i], n7 = below[i + 1];
    const uint32_t set = (n0 != 0) | (n1 != 0) << 1 | (n2 != 0) << 2 | (n3 != 0) << 3 |
                         (n4 != 0) << 4 | (n5 != 0) << 5 | (n6 != 0) << 6 | (n7 != 0) << 7;
    /* most ridge pixels leave here, before their signs are looked at */
    if (!vrThinCandidate[set]) return false;
    const uint32_t positive = (n0 > 0) | (n1 > 0) << 1 | (n2 > 0) << 2 | (n3 > 0) << 3 |
                              (n4 > 0) << 4 | (n5 > 0) << 5 | (n6 > 0) << 6 | (n7 > 0) << 7;
    if (positive == 0) return false;
    if (!(positive & VR_N_U) && vrCrossingTable[set & ~VR_N_U] != 1) return false;
    if (!(positive & VR_N_L) && vrCrossingTable[set & ~VR_N_L] != 1) return false;
    return true;
}

/* The pixels among the n (at most eight) from line index i that may go in this pass, as bits:
 * each set, with a set neighbour in the row above or below.  Any other is white, or has at
 * most L and R, never a crossing number of 1 with two set.  Removal only negates, so the set
 * neighbours, and this answer, hold for the whole pass.  The lines' spare entries cover the
 * reads past a run's end, whose lanes are dropped. */
static inline uint32_t vrThinCandidates8(const int16_t* above, const int16_t* here,
                                         const int16_t* below, int32_t i, int32_t n) {
    uint32_t bits = 0;
#if defined(__SSE2__)
    auto load = [](const int16_t* q) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    };
    const __m128i zero = _mm_setzero_si128();
    __m128i white = _mm_cmpeq_epi16(load(here + i), zero);
    __m128i across = _mm_or_si128(_mm_or_si128(load(above + i - 1), load(above + i)),
                                  _mm_or_si128(load(above + i + 1), load(below + i - 1)));
    across = _mm_or_si128(across, _mm_or_si128(load(below + i), load(below + i + 1)));
    __m128i out = _mm_or_si128(white, _mm_cmpeq_epi16(across, zero));
    bits = vrLanesClear(out);
#else
    for (int32_t k = 0; k < 8; k++, i++)
        bits |= static_cast<uint32_t>(here[i] != 0 && (above[i - 1] | above[i] | above[i + 1] |
                                                       below[i - 1] | below[i] | below[i + 1]) != 0)
                << k;
#endif
    return n < 8 ? bits & ((1u << n) - 1) : bits;
}

/* Walks one run's pixels from line index i, negating those that go; whether any went.  Eight
 * pixels at a time, only the candidates looked at one by one, in order: a test on every pixel
 * mispredicted wherever the ridge crosses the rows. */
static bool vrThinRun(const int16_t* above, int16_t* here, const int16_t* below, int32_t i,
                      int32_t length) {
    static_assert(VR_LINE_SPARE >= 8, "eight lanes and a neighbour read past a run's end");
    bool changed = false;
    for (int32_t p = 0; p < length; p += 8) {
        for (uint32_t bits = vrThinCandidates8(above, here, below, i + p, length - p); bits;
             bits &= bits - 1) {
            int32_t at = i + p + __builtin_ctz(bits);
            if (vrThinRemovable(above, here, below, at)) {
                here[at] = static_cast<int16_t>(-here[at]);
                changed = true;
            }
        }
    }
    return changed;
}

/* Whether row k must be walked in this pass.  A pixel kept in the last pass is kept again
 * unless its neighbourhood changed since: its own row or a neighbour row removed pixels in the
 * last pass (their negatives are 0 now), or the row above removed pixels in this one.  The
 * first pass (no record) walks every row. */
static bool vrThinRowDue(const uint8_t* before, const uint8_t* now, size_t k) {
    if (!before) return true;
    bool near = before[k] || before[k + 1] || before[k + 2];
    return near || now[k];
}

/* One pass; 1 when it removed a pixel.  A row goes back into the frame, and is committed a
 * row later, only when the pass removed a pixel of it: otherwise the frame holds it already.
 * `before` and `now` flag the rows that lost pixels in the last pass and in this one, index
 * k + 1 for row k, with a clear flag on either side.  A row's line is filled only when a row
 * next to it is walked: after the first pass most rows are due nowhere, and a row that was not
 * walked in this pass still holds in the frame what it held when the pass began. */
static int32_t vrThinPass(VrFrame* frame, VrLines& lines, const uint8_t* before, uint8_t* now) {
    struct Line {
        int16_t* values;
        bool filled; /* holds its row's values; 0 everywhere otherwise */
    };
    Line above{reinterpret_cast<int16_t*>(lines.line[0]), false};
    Line here{reinterpret_cast<int16_t*>(lines.line[1]), false};
    Line below{reinterpret_cast<int16_t*>(lines.line[2]), false};
    int32_t origin = lines.origin;
    auto fill = [origin](Line& line, const VrFrameRow* of) {
        if (!line.filled) vrLineLoad(reinterpret_cast<uint16_t*>(line.values), origin, of, 0xffff);
        line.filled = true;
    };
    int32_t removed = 0;
    bool aboveChanged = false;
    VrFrameRow* aboveRow = nullptr;
    VrFrameRow* row = frame->firstRow;
    for (size_t r = 0; row; row = row->next, r++) {
        bool changed = false;
        if (vrThinRowDue(before, now, r)) {
            fill(above, aboveRow);
            fill(here, row);
            fill(below, row->next);
            for (int32_t k = 0; k < row->runCount; k++) {
                const VrFrameRun& run = row->runs[k];
                if (run.values)
                    changed |= vrThinRun(above.values, here.values, below.values,
                                         run.first - origin, run.length);
            }
        }
        now[r + 1] = changed;
        if (changed) vrLineStore(reinterpret_cast<uint16_t*>(here.values), origin, row);
        /* cleared before the commit, which may free arrays the line still holds values of */
        if (above.filled)
            vrLineClearValued(reinterpret_cast<uint16_t*>(above.values), origin, aboveRow);
        if (aboveChanged) removed |= vrThinCommitRow(aboveRow);
        Line cleared{above.values, false};
        above = here;
        here = below;
        below = cleared;
        aboveRow = row;
        aboveChanged = changed;
    }
    if (above.filled)
        vrLineClearValued(reinterpret_cast<uint16_t*>(above.values), origin, aboveRow);
    if (aboveChanged) removed |= vrThinCommitRow(aboveRow);
    return removed;
}

VrFrame* VrThinning(VrFrame* frame) {
    if (!frame) return nullptr;
    VrLines lines;
    if (!vrLinesAcquire(lines, frame))
        vrFatalReport(vrThinSource, __LINE__, VR_ERR_MEMORY, "VrThinning - Insufficient memory");
    size_t rows = 0;
    for (const VrFrameRow* row = frame->firstRow; row; row = row->next)
        rows++;
    std::vector<uint8_t> before(rows + 2), now(rows + 2);
    for (bool first = true; vrThinPass(frame, lines, first ? nullptr : before.data(), now.data());
         first = false)
        std::swap(before, now);
    return frame;
}
