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
    for (int32_t p = 0; p < count; p++, i++) {
        int16_t e = here[i];
        codes[p] =
            static_cast<int16_t>(vrDigit(here[i + 1], e) + 3 * vrDigit(above[i + 1], e) +
                                 9 * vrDigit(above[i], e) + 27 * vrDigit(above[i - 1], e) +
                                 81 * vrDigit(here[i - 1], e) + 243 * vrDigit(below[i - 1], e) +
                                 729 * vrDigit(below[i], e) + 2187 * vrDigit(below[i + 1], e));
    }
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

/* The walked line back into the row, keeping distances at marked pixels only; a run left
 * without one loses its array.  Once walked, a row is only read: the walk marks the row it is
 * on and the one ahead. */
static void vrConnectStoreMarked(const uint16_t* line, int32_t origin, VrFrameRow* row) {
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
        }
    }
}

/* Walks the frame's rows in one direction with the lines `here`, `near` (the row ahead, which
 * receives marks) and `far` (the row behind); each row goes back into the frame once walked,
 * with its marked distances only when `keepMarked` holds (the connection's last walk).  Step
 * +1 walks forward, -1 backward; both are fixed at compile time, the pixel loop being hot. */
template <int32_t step, bool keepMarked> static void vrConnectWalk(VrFrame* frame) {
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
            vrConnectStoreMarked(here, lines.origin, row);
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

/* A row's stretch of ridge pixels (columns x0 to x1) and its piece. */
struct VrRidgeRun {
    int32_t x0, x1, piece;
    bool start; /* no run of the row above touches it */
};

/* The ridge's pieces, joined as their runs are found to touch; the size counts pixels. */
struct VrRidgePieces {
    std::vector<int32_t> parent, size;
    int32_t add(int32_t pixels) {
        parent.push_back(static_cast<int32_t>(parent.size()));
        size.push_back(pixels);
        return parent.back();
    }
    int32_t root(int32_t k) {
        while (parent[k] != k)
            k = parent[k] = parent[parent[k]];
        return k;
    }
    void join(int32_t a, int32_t b) {
        a = root(a), b = root(b);
        if (a == b) return;
        if (size[a] < size[b]) std::swap(a, b);
        parent[b] = a;
        size[a] += size[b];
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

/* Where a stroke narrows to two pixels for a row between wider rows (a jittered or worn edge),
 * the neck's pixels are lower than the ridge on both sides and level with each other: no
 * pattern marks them and no climb reaches them, so the ridge, and every line traced from it,
 * is cut there although the ink runs on.  An unmarked pixel at the object's edge that touches
 * two pieces of ridge not joined anywhere else takes the edge's distance and joins them; one
 * whose pieces meet elsewhere stays, so that no loop is made.  The work follows the ridge's
 * runs: only runs two pixels apart and of pieces not joined yet are looked at again. */
static void vrBridgeNecks(VrFrame* frame) {
    /* kept from object to object: a page's large objects would fault their pages in afresh */
    static thread_local std::vector<VrRidgeRun> runs;
    static thread_local std::vector<size_t> rowStart;
    static thread_local std::vector<VrFrameRow*> rows;
    static thread_local std::vector<std::pair<size_t, size_t>> near; /* runs two apart */
    static thread_local VrRidgePieces pieces;
    runs.clear(), rowStart.clear(), rows.clear(), near.clear();
    pieces.parent.clear(), pieces.size.clear();
    auto apart = [&](size_t c, size_t b) {
        if (pieces.root(runs[c].piece) != pieces.root(runs[b].piece)) near.push_back({b, c});
    };
    for (VrFrameRow* row = frame->firstRow; row; row = row->next) {
        size_t y = rows.size();
        size_t above = y ? rowStart[y - 1] : 0, here = runs.size();
        size_t twoAbove = y > 1 ? rowStart[y - 2] : 0;
        rows.push_back(row);
        rowStart.push_back(here);
        for (int32_t k = 0; k < row->runCount; k++) {
            const VrFrameRun& run = row->runs[k];
            const uint16_t* v = run.values;
            for (int32_t p = 0, n = v ? run.length : 0; p < n; p++) {
                /* the ridge is sparse: the walks cleared most of a run's pixels */
                for (uint64_t four; p + 4 <= n; p += 4) {
                    std::memcpy(&four, v + p, sizeof four);
                    if (four) break;
                }
                while (p < n && !v[p])
                    p++;
                if (p == n) break;
                int32_t q = p;
                while (q + 1 < n && v[q + 1])
                    q++;
                runs.push_back({run.first + p, run.first + q, -1, true});
                p = q;
            }
        }
        /* 8-connected to the runs above that reach a column either side; a run that goes on
         * from one above (nearly all) takes its piece rather than starting one */
        for (size_t c = here, a = above; c < runs.size(); c++) {
            while (a < here && runs[a].x1 < runs[c].x0 - 1)
                a++;
            VrRidgeRun& run = runs[c];
            for (size_t b = a; b < here && runs[b].x0 <= run.x1 + 1; b++) {
                if (run.piece < 0) {
                    run.piece = pieces.root(runs[b].piece);
                    pieces.size[run.piece] += run.x1 - run.x0 + 1;
                } else {
                    pieces.join(run.piece, runs[b].piece);
                }
            }
            if (run.piece < 0)
                run.piece = pieces.add(run.x1 - run.x0 + 1);
            else
                run.start = false;
        }
        /* two apart: a column between in this row or the row above, a row between */
        for (size_t c = here, a = above, t = twoAbove; c < runs.size(); c++) {
            if (c > here && runs[c].x0 == runs[c - 1].x1 + 2) apart(c, c - 1);
            while (a < here && runs[a].x1 < runs[c].x0 - 2)
                a++;
            for (size_t b = a; b < here && runs[b].x0 <= runs[c].x1 + 2; b++)
                if (runs[b].x1 == runs[c].x0 - 2 || runs[b].x0 == runs[c].x1 + 2) apart(c, b);
            /* a row between: only where a piece begins, as a run that goes on from the row
             * above is either of that run's piece or two apart from it already */
            while (y > 1 && t < above && runs[t].x1 < runs[c].x0 - 2)
                t++;
            for (size_t b = t; y > 1 && runs[c].start && b < above && runs[b].x0 <= runs[c].x1 + 2;
                 b++)
                apart(c, b);
        }
    }
    rowStart.push_back(runs.size());
    auto rowOf = [&](size_t k) {
        return static_cast<size_t>(std::upper_bound(rowStart.begin(), rowStart.end(), k) -
                                   rowStart.begin() - 1);
    };
    for (auto [b, c] : near) {
        int32_t pb = pieces.root(runs[b].piece), pc = pieces.root(runs[c].piece);
        if (pb == pc || pieces.size[pb] < vrNeckPieceMin || pieces.size[pc] < vrNeckPieceMin)
            continue;
        size_t yb = rowOf(b), yc = rowOf(c); /* yb <= yc */
        int32_t x0 = std::max(runs[b].x0, runs[c].x0) - 1,
                x1 = std::min(runs[b].x1, runs[c].x1) + 1;
        bool bridged = false;
        for (size_t y = yc ? yc - 1 : 0; y <= yb + 1 && y < rows.size() && !bridged; y++) {
            VrFrameRow* row = rows[y];
            for (int32_t x = x0; x <= x1 && !bridged; x++) {
                if (!vrInRow(row, x) ||
                    vrRidgeAt(runs.data() + rowStart[y], runs.data() + rowStart[y + 1], x) >= 0)
                    continue;
                if (vrInRow(row, x - 1) && vrInRow(row, x + 1) && vrInRow(row->prev, x) &&
                    vrInRow(row->next, x))
                    continue; /* no neck: the pixel is inside the ink */
                VrFrameRun* run =
                    std::upper_bound(row->runs, row->runs + row->runCount, x,
                                     [](int32_t v, const VrFrameRun& r) { return v < r.first; }) -
                    1;
                if (!run->values) {
                    run->values =
                        static_cast<uint16_t*>(ZEL_callocOGMM(run->length, sizeof(uint16_t)));
                    if (!run->values)
                        vrFatalReport(vrCentreSource, __LINE__, VR_ERR_MEMORY,
                                      "vrConnect - Insufficient memory");
                }
                run->values[x - run->first] = 10; /* the edge's distance */
                pieces.join(pb, pc);
                bridged = true;
            }
        }
    }
}

/* The two walks, the backward one keeping the distances at marked pixels only. */
VrFrame* vrConnect(VrFrame* frame) {
    if (!frame) return nullptr;
    vrConnectWalk<1, false>(frame);
    vrConnectWalk<-1, true>(frame);
    vrBridgeNecks(frame);
    return frame;
}
