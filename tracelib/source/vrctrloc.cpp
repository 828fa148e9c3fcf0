/*
 * vrctrloc.cpp - centre location and connection.
 *
 *   VrCenterLocate, vrDistTransformAndCentre, vrConnect, vrConnectForward, vrConnectBackward.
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
#include <array>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
static_assert(VR_CODE_CHUNK % 8 == 0 && VR_LINE_SPARE >= 7, "codes are made eight at a time");
static void vrCentreCodes(const int16_t* above, const int16_t* here, const int16_t* below,
                          int32_t i, int32_t count, int16_t* codes) {
#if defined(__SSE2__)
    /* A digit is 1 + (n > e) - (n < e): the code is 3280 (all digits 1) plus the weights of the
     * higher neighbours less those of the lower, each weight picked by its compare's mask. */
    auto load = [](const int16_t* q) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    };
    static constexpr int16_t weights[8] = {1, 3, 9, 27, 81, 243, 729, 2187};
    for (int32_t p = 0; p < count; p += 8, i += 8) {
        const __m128i e = load(here + i);
        const __m128i n[8] = {load(here + i + 1),  load(above + i + 1), load(above + i),
                              load(above + i - 1), load(here + i - 1),  load(below + i - 1),
                              load(below + i),     load(below + i + 1)};
        __m128i code = _mm_set1_epi16(3280);
        for (int32_t k = 0; k < 8; k++) {
            const __m128i w = _mm_set1_epi16(weights[k]);
            code = _mm_add_epi16(code, _mm_and_si128(_mm_cmpgt_epi16(n[k], e), w));
            code = _mm_sub_epi16(code, _mm_and_si128(_mm_cmpgt_epi16(e, n[k]), w));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + p), code);
    }
#else
    for (int32_t p = 0; p < count; p++, i++) {
        int16_t e = here[i];
        codes[p] =
            static_cast<int16_t>(vrDigit(here[i + 1], e) + 3 * vrDigit(above[i + 1], e) +
                                 9 * vrDigit(above[i], e) + 27 * vrDigit(above[i - 1], e) +
                                 81 * vrDigit(here[i - 1], e) + 243 * vrDigit(below[i - 1], e) +
                                 729 * vrDigit(below[i], e) + 2187 * vrDigit(below[i + 1], e));
    }
#endif
}

/* The flag of every code as the mark bit's upper byte (0x80 or 0), made from the pattern words
 * at compile time: one byte read per pixel, where the bit's extraction from its word took three
 * times the work on every pixel of the object. */
static constexpr std::array<uint8_t, VR_PATTERN_CODES> vrCentreFlags = [] {
    std::array<uint8_t, VR_PATTERN_CODES> flags{};
    for (int32_t c = 0; c < VR_PATTERN_CODES; c++)
        flags[c] = vrCentrePatternFlag(CentrePatternTable, c) ? 0x80 : 0;
    return flags;
}();
static_assert(vrCentreFlags[0] == 0x80 && vrCentreFlags[3280] == 0x80 && vrCentreFlags[6560] == 0);

static void vrCentreRow(VrFrameRow* row, const uint16_t* above, const uint16_t* here,
                        const uint16_t* below, int32_t origin) {
    const auto* a = reinterpret_cast<const int16_t*>(above);
    const auto* h = reinterpret_cast<const int16_t*>(here);
    const auto* b = reinterpret_cast<const int16_t*>(below);
    int16_t codes[VR_CODE_CHUNK];
    for (int32_t k = 0; k < row->runCount; k++) {
        VrFrameRun& run = row->runs[k];
        if (!run.values) continue;
        for (int32_t p0 = 0; p0 < run.length; p0 += VR_CODE_CHUNK) {
            int32_t count = std::min(VR_CODE_CHUNK, run.length - p0);
            /* codes for whole lanes of eight, reading the lines' spare entries past a run
             * that ends the row: short runs would otherwise go pixel by pixel */
            vrCentreCodes(a, h, b, run.first - origin + p0, (count + 7) & ~7, codes);
            /* the flag moved up to the mark bit without a branch: most pixels are not on the
             * ridge, and a branch on each mispredicts wherever the ridge runs across the rows */
            for (int32_t p = 0; p < count; p++)
                run.values[p0 + p] |=
                    static_cast<uint16_t>(vrCentreFlags[static_cast<uint16_t>(codes[p])] << 8);
        }
    }
}

/* The table is copied into pool words for the call, as every caller of the stage has always
 * had it (its memory and its failure stay as they were); the words go back before the stage
 * returns.  The flags themselves are read from vrCentreFlags, made from the same words. */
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
        vrCentreRow(row, above, here, below, lines.origin);
        vrLineClear(above, lines.origin, aboveRow);
        std::swap(above, here);
        std::swap(here, below);
        if (row->next) vrLineLoad(below, lines.origin, row->next->next, vrDistanceMask);
        aboveRow = row;
    }
    ZEL_freeOGMM(table);
    return frame;
}

namespace {

/* The pattern words of a centre location inside the distance transform, taken at its first row
 * (the transform makes no allocation after it), so that the stages fail as they did apart. */
struct VrCentreWalk {
    uint16_t* table = nullptr;
    ~VrCentreWalk() { ZEL_freeOGMM(table); }
};

} // namespace

static void vrCentreDone(void* context, VrFrameRow* row, const uint16_t* above,
                         const uint16_t* here, const uint16_t* below, int32_t origin) {
    VrCentreWalk& walk = *static_cast<VrCentreWalk*>(context);
    if (!walk.table) {
        walk.table = static_cast<uint16_t*>(ZEL_mallocOGMM(sizeof CentrePatternTable));
        if (!walk.table)
            vrFatalReport(vrCentreSource, __LINE__, VR_ERR_MEMORY,
                          "VrCenterLocate - Insufficient memory");
        std::memcpy(walk.table, CentrePatternTable, sizeof CentrePatternTable);
    }
    vrCentreRow(row, above, here, below, origin);
}

VrFrame* vrDistTransformAndCentre(VrFrame* frame) {
    VrCentreWalk walk;
    return vrDistTransformThen(frame, vrCentreDone, &walk);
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
};

} // namespace

/* The highest distance among the eight neighbours of line index i, and whether one of them is
 * marked.  The set is the same walking either way.  Each line's three neighbours are read as
 * one four-entry word (the lines keep a spare entry past their end); held as eight scalars the
 * neighbours were spilled as 16-bit words and read back wider, stalling every marked pixel on
 * a failed store forward. */
static inline void vrClimbNeighbours(const VrClimb& c, int32_t i, int32_t* highest, bool* marked) {
#if defined(__SSE2__)
    auto word = [i](const uint16_t* line) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + i - 1));
    };
    const __m128i three = _mm_setr_epi16(-1, -1, -1, 0, 0, 0, 0, 0);
    const __m128i sides = _mm_setr_epi16(-1, 0, -1, 0, 0, 0, 0, 0);
    __m128i far = _mm_and_si128(word(c.far), three);
    __m128i near = _mm_and_si128(word(c.near), three);
    __m128i here = _mm_and_si128(word(c.here), sides);
    __m128i all = _mm_or_si128(_mm_or_si128(far, near), here);
    /* the mark bit is the top bit of each lane's upper byte */
    *marked = (_mm_movemask_epi8(all) & 0x2a) != 0;
    const __m128i distance = _mm_set1_epi16(static_cast<int16_t>(vrDistanceMask));
    __m128i m =
        _mm_max_epi16(_mm_max_epi16(_mm_and_si128(far, distance), _mm_and_si128(near, distance)),
                      _mm_and_si128(here, distance));
    m = _mm_max_epi16(m, _mm_srli_si128(m, 2));
    m = _mm_max_epi16(m, _mm_srli_si128(m, 4));
    *highest = _mm_extract_epi16(m, 0);
#else
    int32_t m = 0;
    uint32_t all = 0;
    for (const uint16_t* line : {c.far, c.near, c.here})
        for (int32_t d = -1; d <= 1; d++)
            if (line != c.here || d != 0) {
                all |= line[i + d];
                m = std::max(m, vrDist(line[i + d]));
            }
    *highest = m;
    *marked = (all & VR_CENTRE_MARK) != 0;
#endif
}

/* The walk over one row; `first` is the index the walk starts at and `count` the pixels of the
 * run.  Returns nothing: marks land in the lines. */
template <int32_t Step>
static void vrClimbRun(const VrClimb& c, int32_t start, int32_t count, bool dropLoneEdges) {
    constexpr int32_t s = Step;
    int32_t end = start + s * count; /* one past the run's last pixel in walk order */
    for (int32_t i = start; i != end; i += s) {
        while ((end - i) * s >= 4 && vrLineQuiet4(c.here + (s > 0 ? i : i - 3), VR_CENTRE_MARK))
            i += 4 * s;
        if (i == end) break;
        uint16_t p = c.here[i];
        if (!(p & VR_CENTRE_MARK)) continue;
        int32_t d = vrDist(p);
        int32_t m;
        bool marked;
        vrClimbNeighbours(c, i, &m, &marked);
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

/* ---- the ridge's runs ---- */

namespace {

/* A row's stretch of ridge pixels (columns x0 to x1) and its piece. */
struct VrRidgeRun {
    int32_t x0, x1, piece;
    bool start; /* no run of the row above touches it */
};

/* The ridge's runs row by row, gathered as the connection's last walk stores each row (the
 * bottom row first): every value passes there anyway, and reading the stored arrays again cost
 * more than all the neck test does with them. */
struct VrRidge {
    std::vector<VrRidgeRun> runs; /* grown ahead; `count` in use */
    std::vector<size_t> rowStart; /* the first run of each gathered row */
    std::vector<VrFrameRow*> rows;
    size_t count = 0;
    void clear() {
        rowStart.clear(), rows.clear();
        count = 0;
    }
};

} // namespace

/* The ridge runs of one object run of n pixels from column `first` to `out`, read from the
 * walked line as vrConnectStoreMarked keeps it: a pixel is on the ridge when it is marked and
 * its distance is not zero.  Eight pixels at a time (the line's spare entries cover a run's
 * last eight); most runs hold one stretch of ridge inside their first eight. */
static VrRidgeRun* vrRidgeGather(VrRidgeRun* out, const uint16_t* from, int32_t first, int32_t n) {
    uint32_t open = 0; /* the last pixel looked at is on the ridge */
    int32_t start = 0;
    for (int32_t p = 0; p < n; p += 8) {
        const int32_t len = std::min(8, n - p);
        uint32_t bits = 0;
#if defined(__SSE2__)
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + p));
        __m128i kept =
            _mm_and_si128(_mm_srai_epi16(v, 15), _mm_and_si128(v, _mm_set1_epi16(vrDistanceMask)));
        __m128i zero = _mm_cmpeq_epi16(kept, _mm_setzero_si128());
        bits = vrLanesClear(zero);
#else
        for (int32_t i = 0; i < len; i++)
            bits |= static_cast<uint32_t>((from[p + i] & VR_CENTRE_MARK) &&
                                          (from[p + i] & vrDistanceMask))
                    << i;
#endif
        const uint32_t lanes = (1u << len) - 1;
        bits &= lanes;
        if (!open && bits && !(bits & (bits + (bits & (0u - bits)))) && !(bits >> (len - 1) & 1)) {
            /* one stretch, begun and ended inside */
            *out++ = {first + p + __builtin_ctz(bits), first + p + 31 - __builtin_clz(bits), -1,
                      true};
            continue;
        }
        /* bit i set where pixel i differs from the one before it: a run starts or ended */
        for (uint32_t turns = (bits ^ (bits << 1 | open)) & lanes; turns; turns &= turns - 1) {
            int32_t i = __builtin_ctz(turns);
            if (bits >> i & 1)
                start = first + p + i;
            else
                *out++ = {start, first + p + i - 1, -1, true};
        }
        open = bits >> (len - 1) & 1;
    }
    if (open) *out++ = {start, first + n - 1, -1, true};
    return out;
}

/* The walked line back into the row, keeping distances at marked pixels only; a run left
 * without one loses its array.  Once walked, a row is only read: the walk marks the row it is
 * on and the one ahead.  The row's ridge runs go to `ridge`. */
static void vrConnectStoreMarked(const uint16_t* line, int32_t origin, VrFrameRow* row,
                                 VrRidge& ridge) {
    ridge.rows.push_back(row);
    ridge.rowStart.push_back(ridge.count);
    if (row->runCount == 0) return;
    /* a row holds at most one ridge run in two of the columns its runs span */
    const VrFrameRun& end = row->runs[row->runCount - 1];
    size_t most =
        ridge.count + static_cast<size_t>(end.first + end.length - row->runs[0].first + 1) / 2;
    if (ridge.runs.size() < most) ridge.runs.resize(std::max(2 * ridge.runs.size(), most + 1024));
    VrRidgeRun* out = ridge.runs.data() + ridge.count;
    for (int32_t k = 0; k < row->runCount; k++) {
        VrFrameRun& run = row->runs[k];
        if (!run.values) continue;
        const uint16_t* from = line + (run.first - origin);
        uint16_t* to = run.values;
        const int32_t n = run.length;
        uint16_t any = 0;
        int32_t p = 0;
#if defined(__SSE2__)
        /* eight at a time, the mark being each lane's sign bit */
        __m128i anyLanes = _mm_setzero_si128();
        for (; p + 8 <= n; p += 8) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + p));
            anyLanes = _mm_or_si128(anyLanes, v);
            __m128i marked = _mm_srai_epi16(v, 15);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + p),
                             _mm_and_si128(_mm_and_si128(v, marked),
                                           _mm_set1_epi16(static_cast<int16_t>(vrDistanceMask))));
        }
        if (_mm_movemask_epi8(anyLanes) & 0xaaaa) any = VR_CENTRE_MARK;
#endif
        /* without a branch: the marks follow the ridge, across the rows */
        for (; p < n; p++) {
            uint16_t v = from[p];
            any |= v;
            to[p] = static_cast<uint16_t>(v & (0u - (v >> 15)) & vrDistanceMask);
        }
        any &= VR_CENTRE_MARK;
        if (!any) {
            ZEL_freeOGMM(run.values);
            run.values = nullptr;
            continue;
        }
        out = vrRidgeGather(out, from, run.first, n);
    }
    ridge.count = static_cast<size_t>(out - ridge.runs.data());
}

/* Walks the frame's rows in one direction with the lines `here`, `near` (the row ahead, which
 * receives marks) and `far` (the row behind); each row goes back into the frame once walked,
 * with its marked distances only when `keepMarked` holds (the connection's last walk, which
 * gathers the ridge's runs).  Step +1 walks forward, -1 backward; both are fixed at compile
 * time, the pixel loop being hot. */
template <int32_t step, bool keepMarked>
static void vrConnectWalk(VrFrame* frame, VrRidge* ridge = nullptr) {
    VrLines lines;
    if (!vrLinesAcquire(lines, frame))
        vrFatalReport(vrCentreSource, __LINE__, VR_ERR_MEMORY, "vrConnect - Insufficient memory");
    uint16_t* far = lines.line[0];
    uint16_t* here = lines.line[1];
    uint16_t* near = lines.line[2];
    auto onward = [](VrFrameRow* r) { return step > 0 ? r->next : r->prev; };
    const VrFrameRow* farRow = nullptr;
    VrFrameRow* row = step > 0 ? frame->firstRow : frame->lastRow;
    vrLineLoad(here, lines.origin, row, 0xffff);
    if (row) vrLineLoad(near, lines.origin, onward(row), 0xffff);
    for (; row; row = onward(row)) {
        VrClimb climb{here, near, far};
        for (int32_t k = 0; k < row->runCount; k++) {
            const VrFrameRun& run = row->runs[step > 0 ? k : row->runCount - 1 - k];
            int32_t first = run.first - lines.origin;
            int32_t start = step > 0 ? first : first + run.length - 1;
            vrClimbRun<step>(climb, start, run.length, step > 0);
        }
        if constexpr (keepMarked)
            vrConnectStoreMarked(here, lines.origin, row, *ridge);
        else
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
    if (frame) vrConnectWalk<1, false>(frame);
}

void vrConnectBackward(VrFrame* frame) {
    if (frame) vrConnectWalk<-1, false>(frame);
}

/* ---- necks ---- */

namespace {

/* The ridge's pieces, joined as their runs are found to touch: a piece is named by its first
 * run, and the size counts pixels.  Plain pointers, kept in registers through the walk. */
struct VrRidgePieces {
    int32_t* parent;
    int32_t* size;
    int32_t root(int32_t k) const {
        while (parent[k] != k)
            k = parent[k] = parent[parent[k]];
        return k;
    }
    int32_t join(int32_t a, int32_t b) const {
        a = root(a), b = root(b);
        if (a == b) return a;
        if (size[a] < size[b]) std::swap(a, b);
        parent[b] = a;
        size[a] += size[b];
        return a;
    }
};

} // namespace

/* A piece of ridge this many pixels or more is a stroke's, not the lone mark of a bump. */
static constexpr int32_t vrNeckPieceMin = 3;

/* Whether the row has an object pixel at column x. */
static bool vrInRow(const VrFrameRow* row, int32_t x) {
    if (!row) return false;
    const VrFrameRun* begin = row->runs;
    const VrFrameRun* r =
        std::upper_bound(begin, begin + row->runCount, x,
                         [](int32_t v, const VrFrameRun& run) { return v < run.first; });
    return r != begin && x < r[-1].first + r[-1].length;
}

/* The piece of the ridge pixel at column x among a row's ridge runs, or -1. */
static int32_t vrRidgeAt(const VrRidgeRun* first, const VrRidgeRun* last, int32_t x) {
    const VrRidgeRun* r = std::upper_bound(
        first, last, x, [](int32_t v, const VrRidgeRun& run) { return v < run.x0; });
    return r != first && x <= r[-1].x1 ? r[-1].piece : -1;
}

/* How near a joint of the ridge must be for two of its runs to count as one stroke's: a joint
 * further off goes round a hole of the ink. */
static constexpr int32_t vrNeckReach = 10;

/* Whether ridge runs b (row yb) and c (row yc) are 8-connected through ridge runs within
 * vrNeckReach of them.  Rows count from the top, as in vrBridgeNecks. */
static bool vrRidgeJoinedNear(const VrRidge& ridge, size_t rowCount, size_t b, size_t c, size_t yb,
                              size_t yc) {
    static thread_local std::vector<size_t> found, stack, rows;
    static thread_local std::vector<uint8_t> seen; /* by run; cleared again before returning */
    const VrRidgeRun* all = ridge.runs.data();
    const int32_t left = std::min(all[b].x0, all[c].x0) - vrNeckReach,
                  right = std::max(all[b].x1, all[c].x1) + vrNeckReach;
    const size_t top = yb > size_t(vrNeckReach) ? yb - vrNeckReach : 0,
                 bottom = std::min(rowCount - 1, yc + vrNeckReach);
    auto rowRuns = [&](size_t y, size_t* from, size_t* to) {
        size_t g = rowCount - 1 - y;
        *from = ridge.rowStart[g], *to = ridge.rowStart[g + 1];
    };
    if (seen.size() < ridge.count) seen.resize(ridge.count, 0);
    found.assign(1, b);
    stack.assign(1, b);
    rows.assign(1, yb);
    seen[b] = 1;
    bool joined = false;
    while (!stack.empty() && !joined) {
        size_t k = stack.back();
        size_t y = rows.back();
        stack.pop_back(), rows.pop_back();
        if (k == c) {
            joined = true;
            break;
        }
        for (size_t v = y ? y - 1 : 0; v <= y + 1 && v < rowCount; v++) {
            if (v < top || v > bottom || v == y) continue; /* runs of one row never touch */
            size_t from, to;
            rowRuns(v, &from, &to);
            /* a row's runs lie in column order: start at the first reaching k's columns */
            const int32_t x0 = std::max(left, all[k].x0 - 1), x1 = std::min(right, all[k].x1 + 1);
            const VrRidgeRun* r0 = std::lower_bound(
                all + from, all + to, x0, [](const VrRidgeRun& r, int32_t x) { return r.x1 < x; });
            for (size_t q = size_t(r0 - all); q < to && all[q].x0 <= x1; q++) {
                if (seen[q]) continue;
                seen[q] = 1;
                found.push_back(q);
                stack.push_back(q), rows.push_back(v);
            }
        }
    }
    for (size_t q : found)
        seen[q] = 0;
    return joined;
}

/* Runs two apart, in the order they are met; out of the walk's way, as they are few. */
[[gnu::noinline]] static void vrNeckPair(std::vector<std::pair<size_t, size_t>>& near,
                                         const VrRidgeRun* all, const VrRidgeRun* b,
                                         const VrRidgeRun* c) {
    near.push_back({static_cast<size_t>(b - all), static_cast<size_t>(c - all)});
}

/* Where a stroke narrows to two pixels for a row or two between wider rows (a jittered or worn
 * edge), the neck's pixels are lower than the ridge on both sides and level with each other: no
 * pattern marks them and no climb reaches them, so the ridge, and every line traced from it,
 * is cut there although the ink runs on.  An unmarked pixel at the object's edge that touches
 * two pieces of ridge not joined anywhere else takes the edge's distance and joins them (two
 * pixels where one cannot touch both); pieces that meet nearby stay apart, so that no loop is
 * made, while pieces that meet only far round a hole (the sides of a rectangle) are joined.
 * The work follows the ridge's runs: only runs two or three pixels apart are looked at again. */
static void vrBridgeNecks(VrRidge& ridge) {
    static thread_local std::vector<std::pair<size_t, size_t>> near; /* runs two apart */
    static thread_local std::vector<int32_t> parent, size;
    const size_t rowCount = ridge.rows.size();
    ridge.rowStart.push_back(ridge.count);
    near.clear();
    parent.resize(ridge.count), size.resize(ridge.count);
    const VrRidgePieces pieces{parent.data(), size.data()};
    VrRidgeRun* const all = ridge.runs.data();
    const size_t* const rowStart = ridge.rowStart.data();
    /* row y counts from the top; the rows were gathered from the bottom */
    auto first = [&](size_t y) { return all + rowStart[rowCount - 1 - y]; };
    auto last = [&](size_t y) { return all + rowStart[rowCount - y]; };
    for (size_t y = 0; y < rowCount; y++) {
        VrRidgeRun *here = first(y), *end = last(y);
        const VrRidgeRun *above = y ? first(y - 1) : end, *aboveEnd = y ? last(y - 1) : end;
        const VrRidgeRun *two = y > 1 ? first(y - 2) : end, *twoEnd = y > 1 ? last(y - 2) : end;
        const VrRidgeRun *three = y > 2 ? first(y - 3) : end, *threeEnd = y > 2 ? last(y - 3) : end;
        const VrRidgeRun* near2 = above; /* the first run above that may reach two columns on */
        for (VrRidgeRun* c = here; c < end; c++) {
            const int32_t x0 = c->x0, x1 = c->x1;
            /* two apart: a column between in this row or the row above; a row between only
             * where a piece begins, as a run that goes on from the row above is of that run's
             * piece or two apart from it already.  Pairs of one piece are passed over below. */
            if (c > here && x0 == c[-1].x1 + 2) vrNeckPair(near, all, c - 1, c);
            while (near2 < aboveEnd && near2->x1 < x0 - 2)
                near2++;
            /* 8-connected to the runs above that reach a column either side; a run that goes
             * on from one above (nearly all) takes its piece rather than starting one */
            int32_t piece = -1;
            for (const VrRidgeRun* b = near2; b < aboveEnd && b->x0 <= x1 + 2; b++) {
                if (b->x1 < x0 - 1 || b->x0 > x1 + 1)
                    vrNeckPair(near, all, b, c); /* within two columns, not touching */
                else if (piece < 0)
                    piece = pieces.root(b->piece), pieces.size[piece] += x1 - x0 + 1;
                else
                    piece = pieces.join(piece, b->piece);
            }
            if (piece < 0) {
                piece = static_cast<int32_t>(c - all);
                pieces.parent[piece] = piece, pieces.size[piece] = x1 - x0 + 1;
            } else {
                c->start = false;
            }
            c->piece = piece;
            if (!c->start) continue;
            while (two < twoEnd && two->x1 < x0 - 2)
                two++;
            for (const VrRidgeRun* b = two; b < twoEnd && b->x0 <= x1 + 2; b++)
                vrNeckPair(near, all, b, c);
            while (three < threeEnd && three->x1 < x0 - 2)
                three++;
            for (const VrRidgeRun* b = three; b < threeEnd && b->x0 <= x1 + 2; b++)
                vrNeckPair(near, all, b, c);
        }
    }
    auto rowOf = [&](size_t k) {
        size_t gathered =
            static_cast<size_t>(std::upper_bound(ridge.rowStart.begin(), ridge.rowStart.end(), k) -
                                ridge.rowStart.begin() - 1);
        return rowCount - 1 - gathered;
    };
    for (auto [b, c] : near) {
        int32_t pb = pieces.root(all[b].piece), pc = pieces.root(all[c].piece);
        if (pieces.size[pb] < vrNeckPieceMin || pieces.size[pc] < vrNeckPieceMin) continue;
        size_t yb = rowOf(b), yc = rowOf(c); /* yb <= yc */
        /* pieces of one ridge round a closed shape (a rectangle's side cut at a neck) meet only
         * far off round the hole: a bridge there closes no loop the ink lacks */
        if (pb == pc && vrRidgeJoinedNear(ridge, rowCount, b, c, yb, yc)) continue;
        /* an ink pixel off the ridge, and whether it lies at the ink's edge */
        auto free = [&](size_t y, int32_t x, bool* edge) {
            if (y >= rowCount) return false;
            VrFrameRow* row = ridge.rows[rowCount - 1 - y];
            if (!vrInRow(row, x) || vrRidgeAt(first(y), last(y), x) >= 0) return false;
            *edge = !(vrInRow(row, x - 1) && vrInRow(row, x + 1) && vrInRow(row->prev, x) &&
                      vrInRow(row->next, x));
            return true;
        };
        auto mark = [&](size_t y, int32_t x) {
            VrFrameRow* row = ridge.rows[rowCount - 1 - y];
            VrFrameRun* run =
                std::upper_bound(row->runs, row->runs + row->runCount, x,
                                 [](int32_t v, const VrFrameRun& r) { return v < r.first; }) -
                1;
            if (!run->values) {
                run->values = static_cast<uint16_t*>(ZEL_callocOGMM(run->length, sizeof(uint16_t)));
                if (!run->values)
                    vrFatalReport(vrCentreSource, __LINE__, VR_ERR_MEMORY,
                                  "vrConnect - Insufficient memory");
            }
            run->values[x - run->first] = 10; /* the edge's distance */
        };
        int32_t x0 = std::max(all[b].x0, all[c].x0) - 1, x1 = std::min(all[b].x1, all[c].x1) + 1;
        bool bridged = false;
        for (size_t y = yc ? yc - 1 : 0; y <= yb + 1 && y < rowCount && !bridged; y++) {
            for (int32_t x = x0; x <= x1 && !bridged; x++) {
                bool edge = false;
                if (!free(y, x, &edge) || !edge) continue; /* no neck: inside the ink */
                mark(y, x);
                pieces.join(pb, pc);
                bridged = true;
            }
        }
        /* A neck two rows long, or one met on the slant by the lone mark of a bump, leaves no
         * pixel touching both pieces: two do, one touching each and each other, one of them at
         * the edge.  Only where the ridge stops above the neck and starts again below it: a
         * branch or a corner going on beside a piece is no cut stroke (bridged, the ends of
         * jittered fillets moved). */
        bool lone = all[b].x0 == all[b].x1 || all[c].x0 == all[c].x1;
        bool cut = yc > yb && yb + 1 < rowCount && (yc == yb + 3 || lone);
        for (const VrRidgeRun* r = cut ? first(yb + 1) : nullptr; cut && r < last(yb + 1); r++)
            if (r->x1 >= all[b].x0 - 1 && r->x0 <= all[b].x1 + 1) cut = false;
        for (size_t y = yb ? yb - 1 : 0; y <= yb + 1 && cut && !bridged; y++) {
            if (y + 2 < yc) continue;
            for (int32_t x = all[b].x0 - 1; x <= all[b].x1 + 1 && !bridged; x++) {
                bool edge = false;
                if (!free(y, x, &edge)) continue;
                for (size_t v = y; v <= y + 1 && !bridged; v++) {
                    if (v + 1 < yc || v > yc + 1) continue;
                    for (int32_t u = std::max(x - 1, all[c].x0 - 1);
                         u <= std::min(x + 1, all[c].x1 + 1) && !bridged; u++) {
                        bool edge2 = false;
                        if ((v == y && u == x) || !free(v, u, &edge2) || !(edge || edge2)) continue;
                        mark(y, x), mark(v, u);
                        pieces.join(pb, pc);
                        bridged = true;
                    }
                }
            }
        }
    }
}

/* The two walks, the backward one keeping the distances at marked pixels only. */
VrFrame* vrConnect(VrFrame* frame) {
    if (!frame) return nullptr;
    /* kept from object to object: a page's large objects would fault their pages in afresh */
    static thread_local VrRidge ridge;
    ridge.clear();
    vrConnectWalk<1, false>(frame);
    vrConnectWalk<-1, true>(frame, &ridge);
    vrBridgeNecks(ridge);
    return frame;
}
