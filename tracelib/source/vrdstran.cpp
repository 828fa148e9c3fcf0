/*
 * vrdstran.cpp - the distance transform of a run frame.
 *
 *   VrDistTransform, vrDistTransformThen.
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
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
 * in vector lanes; the chain along the run follows in vrDistAlong.  Every value is at most
 * VR_DISTANCE_MAX, so the sums fit 16 bits and the lanes stay 16 bits wide. */
static void vrDistAcross(uint16_t* out, const uint16_t* n, int32_t length, bool keep) {
    static_assert(VR_DISTANCE_MAX + 14 <= UINT16_MAX, "the sums must fit the 16-bit lanes");
    static_assert(VR_LINE_SPARE >= 7, "the last stretch reads seven entries past the run's end");
    int32_t p = 0;
#if defined(__SSE2__)
    /* Signed saturation caps the sums at VR_DISTANCE_MAX exactly.  The last stretch of fewer
     * than eight reads the line's spare entries and goes through a stack block, so that short
     * runs too are worked in lanes. */
    auto lanes = [n](int32_t at) {
        auto load = [](const uint16_t* q) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        };
        const __m128i diagonal = _mm_set1_epi16(14), straight = _mm_set1_epi16(10);
        return _mm_min_epi16(_mm_min_epi16(_mm_adds_epi16(load(n + at - 1), diagonal),
                                           _mm_adds_epi16(load(n + at), straight)),
                             _mm_adds_epi16(load(n + at + 1), diagonal));
    };
    for (; p + 8 <= length; p += 8) {
        __m128i v = lanes(p);
        auto* at = reinterpret_cast<__m128i*>(out + p);
        if (keep) v = _mm_min_epi16(v, _mm_loadu_si128(at));
        _mm_storeu_si128(at, v);
    }
    if (p < length) {
        alignas(16) uint16_t block[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(block), lanes(p));
        for (int32_t k = 0; p < length; p++, k++)
            out[p] = keep ? std::min(block[k], out[p]) : block[k];
    }
#endif
    for (; p < length; p++) {
        uint16_t v =
            std::min({static_cast<uint16_t>(n[p - 1] + 14), static_cast<uint16_t>(n[p] + 10),
                      static_cast<uint16_t>(n[p + 1] + 14), VR_DISTANCE_MAX});
        out[p] = keep ? std::min(v, out[p]) : v;
    }
}

/* The chain along a run one pixel at a time, from `before` (the value ahead of index p). */
static uint32_t vrDistAlongPlain(uint16_t* values, int32_t p, int32_t count, int32_t step,
                                 uint32_t before) {
    for (int32_t k = 0; k < count; k++, p += step) {
        uint32_t v = std::min<uint32_t>(values[p], before + 10);
        values[p] = static_cast<uint16_t>(v);
        before = v;
    }
    return before;
}

#if defined(__SSE2__)
/* The chain over eight pixels at once, as a running minimum of v[k] + 10 (p - k): three
 * doubling steps within the lanes, then the pixel before the block.  Values and sums stay in
 * [0, VR_DISTANCE_MAX] through signed saturation, which caps exactly where the minimum never
 * reaches (every value is at most VR_DISTANCE_MAX already), so the result is the plain chain's.
 * Forward the lanes run left to right; backward they run right to left. */
template <bool Forward> static uint32_t vrDistAlong8(uint16_t* at, uint32_t before) {
    const __m128i inf = _mm_set1_epi16(static_cast<int16_t>(VR_DISTANCE_MAX));
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    /* lanes shifted in from outside the block read "no value" */
    auto shifted = [&](__m128i v, auto bytes) {
        if constexpr (Forward)
            return _mm_or_si128(_mm_slli_si128(v, bytes), _mm_srli_si128(inf, 16 - bytes));
        else
            return _mm_or_si128(_mm_srli_si128(v, bytes), _mm_slli_si128(inf, 16 - bytes));
    };
    x = _mm_min_epi16(
        x, _mm_adds_epi16(shifted(x, std::integral_constant<int, 2>{}), _mm_set1_epi16(10)));
    x = _mm_min_epi16(
        x, _mm_adds_epi16(shifted(x, std::integral_constant<int, 4>{}), _mm_set1_epi16(20)));
    x = _mm_min_epi16(
        x, _mm_adds_epi16(shifted(x, std::integral_constant<int, 8>{}), _mm_set1_epi16(40)));
    const __m128i ramp = Forward ? _mm_setr_epi16(10, 20, 30, 40, 50, 60, 70, 80)
                                 : _mm_setr_epi16(80, 70, 60, 50, 40, 30, 20, 10);
    x = _mm_min_epi16(x, _mm_adds_epi16(_mm_set1_epi16(static_cast<int16_t>(
                                            std::min<uint32_t>(before, VR_DISTANCE_MAX))),
                                        ramp));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), x);
    return static_cast<uint16_t>(_mm_extract_epi16(x, Forward ? 7 : 0));
}
#endif

/* The chain along a run, from its first pixel in the given direction: each pixel takes the
 * smaller of its value and its predecessor's plus 10, the pixel before the run counting 0. */
static void vrDistAlong(uint16_t* values, int32_t length, int32_t step) {
    uint32_t before = 0;
    int32_t done = 0;
#if defined(__SSE2__)
    for (; done + 8 <= length; done += 8)
        before = step > 0 ? vrDistAlong8<true>(values + done, before)
                          : vrDistAlong8<false>(values + length - done - 8, before);
#endif
    vrDistAlongPlain(values, step > 0 ? done : length - 1 - done, length - done, step, before);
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
            vrValuesCopy(here + i, run.values, run.length);
        }
        vrLineClear(neighbour, lines.origin, neighbourRow);
        std::swap(neighbour, here);
        neighbourRow = row;
    }
    vrLineClear(neighbour, lines.origin, neighbourRow);
}

/* The backward pass handing each row on once it and both its neighbours are final: the row
 * below the one just finished, with the finished row above it and the row below it (or white
 * lines past the frame's ends) in the lines. */
static void vrDistBackThen(VrFrame* frame, VrLines& lines, VrDistRowDone done, void* context) {
    uint16_t* neighbour = lines.line[0]; /* the row below, final */
    uint16_t* further = lines.line[1];   /* the row below that, final */
    uint16_t* here = lines.line[2];
    VrFrameRow* neighbourRow = nullptr;
    const VrFrameRow* furtherRow = nullptr;
    for (VrFrameRow* row = frame->lastRow; row; row = row->prev) {
        for (int32_t k = 0; k < row->runCount; k++) {
            VrFrameRun& run = row->runs[k];
            int32_t i = run.first - lines.origin;
            vrDistAcross(run.values, neighbour + i, run.length, true);
            vrDistAlong(run.values, run.length, -1);
            vrValuesCopy(here + i, run.values, run.length);
        }
        if (neighbourRow) done(context, neighbourRow, here, neighbour, further, lines.origin);
        vrLineClear(further, lines.origin, furtherRow);
        std::swap(further, neighbour);
        std::swap(neighbour, here);
        furtherRow = neighbourRow;
        neighbourRow = row;
    }
    /* the first row, white above it; `here` was cleared as the row two below left */
    if (neighbourRow) done(context, neighbourRow, here, neighbour, further, lines.origin);
    vrLineClear(neighbour, lines.origin, neighbourRow);
    vrLineClear(further, lines.origin, furtherRow);
}

VrFrame* vrDistTransformThen(VrFrame* frame, VrDistRowDone done, void* context) {
    if (!frame) return nullptr;
    VrLines lines;
    if (!vrLinesAcquire(lines, frame)) vrDistOutOfMemory(frame, __LINE__);
    vrDistPass(frame, lines, 1);
    if (done)
        vrDistBackThen(frame, lines, done, context);
    else
        vrDistPass(frame, lines, -1);
    return frame;
}

VrFrame* VrDistTransform(VrFrame* frame) {
    return vrDistTransformThen(frame, nullptr, nullptr);
}
