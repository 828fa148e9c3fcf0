/*
 * vrprtitn.cpp - the iterative end-point fit and segment lists of the vectorisers.
 *
 *   PRTITION, vrPartitionSegments, vrSegmentsOfKept.
 *
 * A span is split at its farthest point from the chord until every span keeps its points
 * within the tolerance; pending span ends wait on a stack.  Deviations are compared as the
 * cross product over the chord length, in 64 bits: with 16-bit coordinates the product alone
 * reaches 2^33.
 */
#include <cmath>
#include <cstdlib>

#include "vrcadvtr.h"
#include "vrfatal.h"
#include "vrpool.h"

static constexpr const char vrPartitionMemory[] = "PRTITION - Insufficient memory";

static int32_t* vrPartitionTable(uint32_t count, const char* source, long line) {
    void* block = ZEL_callocOGMM(count, sizeof(int32_t));
    if (!block) vrFatalReport(source, line, VR_ERR_MEMORY, vrPartitionMemory);
    return static_cast<int32_t*>(block);
}

/* A span whose deviations are all 0 is kept whatever the tolerance: at a tolerance of 0 or
 * below the rule alone would split it at its own end for ever. */
void PRTITION(int32_t* out, const uint16_t* x, const uint16_t* y, int32_t n, int16_t tolerance,
              const char* source) {
    int32_t m = 0;
    if (n < 2) {
        if (n == 1) out[m++] = 0;
        out[m] = -1;
        return;
    }
    int32_t* stack = vrPartitionTable(static_cast<uint32_t>(n - 1), source, __LINE__);
    int32_t depth = 0, a = 0, b = n - 1;
    for (;;) {
        int64_t dx = static_cast<int64_t>(x[b]) - x[a];
        int64_t dy = static_cast<int64_t>(y[b]) - y[a];
        int64_t deviation = -1;
        int32_t c = b;
        for (int32_t i = a; i <= b; i++) {
            int64_t v = std::llabs((static_cast<int64_t>(y[i]) - y[a]) * dx -
                                   (static_cast<int64_t>(x[i]) - x[a]) * dy);
            if (v >= deviation) deviation = v, c = i;
        }
        bool kept =
            (dx == 0 && dy == 0) || deviation == 0 ||
            static_cast<int64_t>(static_cast<double>(deviation) /
                                 std::sqrt(static_cast<double>(dx * dx + dy * dy))) < tolerance;
        if (kept) {
            out[m++] = a;
            if (depth == 0) break;
            a = b;
            b = stack[--depth];
        } else {
            stack[depth++] = b;
            b = c;
        }
    }
    out[m++] = b;
    out[m] = -1;
    ZEL_freeOGMM(stack);
}

int32_t vrPartitionSegments(VrSegment* out, const uint16_t* x, const uint16_t* y, int32_t n,
                            int16_t tolerance, const char* source) {
    int32_t* kept = vrPartitionTable(static_cast<uint32_t>(n < 1 ? 2 : n + 1), source, __LINE__);
    PRTITION(kept, x, y, n, tolerance, source);
    int32_t count = vrSegmentsOfKept(out, x, y, kept);
    ZEL_freeOGMM(kept);
    return count;
}

int32_t vrSegmentsOfKept(VrSegment* out, const uint16_t* x, const uint16_t* y,
                         const int32_t* kept) {
    int32_t count = 0;
    for (; kept[count] >= 0 && kept[count + 1] >= 0; count++)
        out[count] =
            VrSegment{x[kept[count]], y[kept[count]], x[kept[count + 1]], y[kept[count + 1]]};
    out[count] = VrSegment{VR_LIST_END, 0, 0, 0};
    return count;
}
