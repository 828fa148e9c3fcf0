/*
 * icrpattern.cpp - patterns made from characters, blurring, and patterns learnt from the
 * user.
 *
 *   icrCharBounds, icrMakePattern, icrBlurPattern, icrSumSquares, icrFreePattern,
 *   icrAddTrainedPattern
 *
 * A character's larger side spans 15 cells around cell 10; the points of small characters
 * are painted as squares so that their strokes stay connected in the grid.
 */
#include "icrpriv.h"

#include "heap/privheap.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <immintrin.h>

namespace {

/* Coordinates are truncated into a range whose differences still fit 32 bits, so that
 * hostile or non-finite points cannot overflow a box or an index; NaN lands at the low end,
 * outside every grid. */
constexpr double ICR_COORD_LIMIT = 1.0e9;

/* Characters narrower than this many columns are painted through a table of their columns'
 * cells. */
constexpr int32_t ICR_CELL_TABLE = 1024;

int32_t icrTruncate(double v) {
    if (!(v > -ICR_COORD_LIMIT)) return int32_t(-ICR_COORD_LIMIT);
    if (v > ICR_COORD_LIMIT) return int32_t(ICR_COORD_LIMIT);
    return int32_t(v);
}

int16_t icrClamp16(int32_t v) {
    return int16_t(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
}

/* The pairs of the blocks side x side (their totals and totals of squares given, across
 * x across of them) into slots (the rest 0): each block's total, and the length of its cells
 * less their mean times side, rounded up. */
template <int side, int across, int slots>
[[gnu::always_inline]] inline void icrPairsOf(const int32_t* totals, const int32_t* squares,
                                              int16_t (&pairs)[slots]) {
    static_assert(2 * across * across <= slots);
    static_assert(side * side * 255 <= INT16_MAX, "a block's total fits 16 bits");
    static_assert(int64_t(side) * side * side * side * 255 * 255 <= INT32_MAX,
                  "a block's spread fits 32 bits");
    constexpr int blocks = across * across, even = (blocks + 1) / 2 * 2;
    /* n |x - mean|^2 of a block of n cells is n * sum x^2 - (sum x)^2, never negative */
    int32_t spread[even], root[even];
    for (int k = 0; k < blocks; k++)
        spread[k] = squares[k] * side * side - totals[k] * totals[k];
    if (even > blocks) spread[blocks] = 0;
    /* Below 2^31 the square root rounded to double and truncated is the whole root exactly
     * (a root that is not whole lies at least 1/2^17 from the next whole number), so one
     * step up rounds it up; two roots a step. */
    for (int k = 0; k < even; k += 2) {
        const __m128d d =
            _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(spread + k)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(root + k), _mm_cvttpd_epi32(_mm_sqrt_pd(d)));
    }
    for (int k = 0; k < blocks; k++)
        root[k] += root[k] * root[k] < spread[k];
    for (int k = 0; k < slots; k++)
        pairs[k] = 0;
    for (int k = 0; k < blocks; k++) {
        pairs[2 * k] = int16_t(totals[k]);
        pairs[2 * k + 1] = int16_t(root[k]);
    }
}

/* 16 columns of 16-bit totals */
typedef int16_t IcrLanes __attribute__((vector_size(32)));

const bool icrPatternAvx2 = __builtin_cpu_supports("avx2") != 0;

constexpr int ICR_FINE = ICR_GRID / 2;

/* The totals and totals of squares of the fine blocks (two cells of two rows). */
void fineSumsPlain(const uint8_t* cells, int32_t* ft, int32_t* fs) {
    for (int i = 0; i < ICR_FINE; i++) {
        const uint8_t* r0 = cells + 2 * i * ICR_GRID;
        const uint8_t* r1 = r0 + ICR_GRID;
        for (int j = 0; j < ICR_FINE; j++) {
            const int32_t v0 = r0[2 * j], v1 = r0[2 * j + 1], v2 = r1[2 * j], v3 = r1[2 * j + 1];
            ft[i * ICR_FINE + j] = v0 + v1 + v2 + v3;
            fs[i * ICR_FINE + j] = v0 * v0 + v1 * v1 + v2 * v2 + v3 * v3;
        }
    }
}

/* The same in wide steps: a pair of rows as 16-bit cells, whose neighbours' sums and sums of
 * squares one multiply-add of pairs gives (a cell is at most 255, its square fits the signed
 * products); the first 16 cells of a row, then the last 4. */
__attribute__((target("avx2"))) void fineSumsAvx2(const uint8_t* cells, int32_t* ft, int32_t* fs) {
    static_assert(ICR_GRID == 20, "a row is 16 cells and 4");
    const __m256i ones = _mm256_set1_epi16(1);
    for (int i = 0; i < ICR_FINE; i++) {
        const uint8_t* r0 = cells + 2 * i * ICR_GRID;
        const uint8_t* r1 = r0 + ICR_GRID;
        const __m256i a =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r0)));
        const __m256i b =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r1)));
        const __m256i t = _mm256_madd_epi16(_mm256_add_epi16(a, b), ones);
        const __m256i q = _mm256_add_epi32(_mm256_madd_epi16(a, a), _mm256_madd_epi16(b, b));
        int32_t rest0, rest1;
        std::memcpy(&rest0, r0 + 16, sizeof rest0);
        std::memcpy(&rest1, r1 + 16, sizeof rest1);
        const __m128i c = _mm_cvtepu8_epi16(_mm_cvtsi32_si128(rest0));
        const __m128i d = _mm_cvtepu8_epi16(_mm_cvtsi32_si128(rest1));
        const __m128i tt = _mm_madd_epi16(_mm_add_epi16(c, d), _mm256_castsi256_si128(ones));
        const __m128i qq = _mm_add_epi32(_mm_madd_epi16(c, c), _mm_madd_epi16(d, d));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(ft + i * ICR_FINE), t);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(fs + i * ICR_FINE), q);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(ft + i * ICR_FINE + 8), tt);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(fs + i * ICR_FINE + 8), qq);
    }
}

/* The bodies are compiled for AVX2 and plain, chosen at load; the names the other files call are
 * plain functions, so that a caller seen first never meets a second kind of declaration. */
__attribute__((target_clones("avx2", "default"))) void blockTotals(const uint8_t* cells,
                                                                   IcrBlocks* blocks) {
    /* the fine blocks' sums over the cells, the coarse blocks' over the fine blocks */
    constexpr int fine = ICR_GRID / ICR_FINE_SIDE, coarse = ICR_GRID / ICR_COARSE_SIDE;
    constexpr int per = ICR_COARSE_SIDE / ICR_FINE_SIDE;
    static_assert(ICR_GRID % ICR_COARSE_SIDE == 0 && ICR_COARSE_SIDE % ICR_FINE_SIDE == 0);
    static_assert(int64_t(ICR_COARSE_SIDE) * ICR_COARSE_SIDE * 255 * 255 <= INT32_MAX);
    static_assert(ICR_FINE_SIDE == 2, "a fine block is two cells of two rows");
    int32_t ft[fine * fine], fs[fine * fine], ct[coarse * coarse], cs[coarse * coarse];
    if (icrPatternAvx2)
        fineSumsAvx2(cells, ft, fs);
    else
        fineSumsPlain(cells, ft, fs);
    static_assert(per == 2, "a coarse block is two fine blocks of two rows");
    for (int i = 0; i < coarse; i++)
        for (int j = 0; j < coarse; j++) {
            const int f = 2 * i * fine + 2 * j;
            ct[i * coarse + j] = ft[f] + ft[f + 1] + ft[f + fine] + ft[f + fine + 1];
            cs[i * coarse + j] = fs[f] + fs[f + 1] + fs[f + fine] + fs[f + fine + 1];
        }
    icrPairsOf<ICR_COARSE_SIDE, coarse>(ct, cs, blocks->coarse);
    icrPairsOf<ICR_FINE_SIDE, fine>(ft, fs, blocks->fine);
}

__attribute__((target_clones("avx2", "default"))) void blurPattern(IcrPattern* pattern,
                                                                   int radius) {
    if (radius > ICR_BLUR_EXTENT) radius = ICR_BLUR_EXTENT;
    if (radius < 0) radius = 0;
    /* The weights of the black cells within radius of a cell, and their number, as sums along
     * each row first (per distance across) and then down the columns: the same totals as
     * each cell gathering them, in straight runs the compiler makes vector code of.  Every
     * total fits 16 bits (at most 11 x 11 weights of 255 at most), so a row of the grid is
     * taken as cols 16-bit columns, the columns beyond the grid's read and never kept. */
    constexpr int pad = ICR_BLUR_EXTENT, cols = 32, wide = cols + 2 * pad;
    static_assert((2 * ICR_BLUR_EXTENT + 1) * (2 * ICR_BLUR_EXTENT + 1) * 255 <= INT16_MAX);
    static_assert(cols >= ICR_GRID);
    int16_t black[ICR_GRID][wide] = {};
    bool inRow[ICR_GRID] = {};
    /* all the cells in one straight run, then row by row */
    int16_t marks[ICR_CELLS];
    const uint8_t* grid = &pattern->cells[0][0];
    for (int k = 0; k < ICR_CELLS; k++)
        marks[k] = grid[k] == 255;
    static_assert(ICR_GRID * sizeof(int16_t) % sizeof(uint64_t) == 0);
    for (int a = 0; a < ICR_GRID; a++) {
        std::memcpy(&black[a][pad], &marks[a * ICR_GRID], ICR_GRID * sizeof(int16_t));
        uint64_t words[ICR_GRID * sizeof(int16_t) / sizeof(uint64_t)], any = 0;
        std::memcpy(words, &marks[a * ICR_GRID], sizeof words);
        for (const uint64_t w : words)
            any |= w;
        inRow[a] = any != 0;
    }
    /* [|di|][row][column], read only in the span of rows with ink.  A row's totals for every
     * distance across are kept in registers while the weights of each distance along are added, as
     * 16 columns a vector; the weights beyond the radius are 0. */
    static_assert(cols == 2 * 16 && sizeof(IcrLanes) == 16 * sizeof(int16_t));
    alignas(32) int16_t along[ICR_BLUR_EXTENT + 1][ICR_GRID][cols];
    alignas(32) int16_t count[ICR_GRID][cols] = {};
    IcrLanes weight[ICR_BLUR_EXTENT + 1][ICR_BLUR_EXTENT + 1];
    for (int k = 0; k <= ICR_BLUR_EXTENT; k++)
        for (int dj = 0; dj <= ICR_BLUR_EXTENT; dj++) {
            const int16_t w = k <= radius && dj <= radius ? int16_t(icrBlurTable[k][dj]) : 0;
            weight[k][dj] = IcrLanes{} + w;
        }
    /* the rows from the first with ink to the last; a row between without ink keeps totals
     * of 0, so that the sums down the columns walk every row of that span */
    int firstInk = ICR_GRID, lastInk = -1;
    for (int a = 0; a < ICR_GRID; a++)
        if (inRow[a]) firstInk = std::min(firstInk, a), lastInk = a;
    for (int a = firstInk; a <= lastInk; a++) {
        /* unrolled, so that the totals stay in registers */
        IcrLanes sum[ICR_BLUR_EXTENT + 1][2], n[2];
#pragma GCC unroll 16
        for (int k = 0; k <= ICR_BLUR_EXTENT; k++)
            sum[k][0] = sum[k][1] = IcrLanes{};
        n[0] = n[1] = IcrLanes{};
        for (int dj = 0; dj <= (inRow[a] ? radius : -1); dj++) {
            /* the cells dj to either side share a weight: counted together first */
            IcrLanes pair[2];
#pragma GCC unroll 2
            for (int h = 0; h < 2; h++) {
                std::memcpy(&pair[h], &black[a][pad + 16 * h + dj], sizeof pair[h]);
                if (dj > 0) {
                    IcrLanes left;
                    std::memcpy(&left, &black[a][pad + 16 * h - dj], sizeof left);
                    pair[h] += left;
                }
                n[h] += pair[h];
            }
#pragma GCC unroll 16
            for (int k = 0; k <= ICR_BLUR_EXTENT; k++) {
                sum[k][0] += weight[k][dj] * pair[0];
                sum[k][1] += weight[k][dj] * pair[1];
            }
        }
        std::memcpy(&count[a][0], &n[0], sizeof(IcrLanes));
        std::memcpy(&count[a][16], &n[1], sizeof(IcrLanes));
#pragma GCC unroll 16
        for (int k = 0; k <= ICR_BLUR_EXTENT; k++) {
            std::memcpy(&along[k][a][0], &sum[k][0], sizeof(IcrLanes));
            std::memcpy(&along[k][a][16], &sum[k][1], sizeof(IcrLanes));
        }
    }
    /* the counts down the columns from running totals of the rows (a row without ink
     * counts 0) */
    int16_t below[ICR_GRID + 1][cols] = {};
    for (int a = 0; a < ICR_GRID; a++)
        for (int b = 0; b < cols; b++)
            below[a + 1][b] = int16_t(below[a][b] + count[a][b]);
    /* The totals and counts of the grid's cells, row after row.  A cell's reach over the
     * span, rows above it then rows below: the row distance falls then rises by one a row,
     * so each part walks along in one fixed step. */
    int16_t sum[ICR_CELLS], n[ICR_CELLS];
    auto add = [](IcrLanes* total, const int16_t* w) {
        IcrLanes lo, hi;
        std::memcpy(&lo, w, sizeof lo);
        std::memcpy(&hi, w + 16, sizeof hi);
        total[0] += lo;
        total[1] += hi;
    };
    for (int a = 0; a < ICR_GRID; a++) {
        const int from = std::max(0, a - radius), to = std::min(ICR_GRID - 1, a + radius);
        int16_t counts[cols];
        for (int b = 0; b < cols; b++)
            counts[b] = int16_t(below[to + 1][b] - below[from][b]);
        std::memcpy(n + a * ICR_GRID, counts, ICR_GRID * sizeof(int16_t));
        IcrLanes total[2] = {};
        for (int r = std::max(from, firstInk), end = std::min(a, lastInk); r <= end; r++)
            add(total, along[a - r][r]);
        for (int r = std::max(a + 1, firstInk), end = std::min(to, lastInk); r <= end; r++)
            add(total, along[r - a][r]);
        std::memcpy(sum + a * ICR_GRID, total, ICR_GRID * sizeof(int16_t));
    }
    /* The quotient of a total (below 2^15) by a count (at most 121) truncated in single
     * precision is the integer quotient: a quotient that is not whole lies at least 1/121
     * below the next whole number, far beyond the division's rounding (2^-24 of it), and a
     * whole one is exact.  So the quotients go eight at a time, over the grid in one run.
     * A cell with no black within reach has a total of 0 too. */
    static_assert((2 * ICR_BLUR_EXTENT + 1) * (2 * ICR_BLUR_EXTENT + 1) * 255 < (1 << 15));
    static_assert((2 * ICR_BLUR_EXTENT + 1) * (2 * ICR_BLUR_EXTENT + 1) <= 121);
    uint8_t mean[ICR_CELLS];
    for (int k = 0; k < ICR_CELLS; k++)
        mean[k] = uint8_t(int32_t(float(sum[k]) / float(std::max(int16_t(1), n[k]))));
    uint8_t* cells = &pattern->cells[0][0];
    for (int k = 0; k < ICR_CELLS; k++)
        cells[k] = cells[k] == 255 ? 255 : mean[k];
    icrSumSquares(pattern);
}

/* The least and largest ends and rows of count runs.  Eight runs are 24 values, three
 * vectors whose lanes hold the same field run after run, so each lane keeps its own least
 * and largest and the lanes are sorted by field at the end. */
__attribute__((target_clones("avx2", "default"))) void runExtremes(const OcrRun* runs,
                                                                   int32_t count, int32_t* lo,
                                                                   int32_t* hi, int32_t* top,
                                                                   int32_t* bottom) {
    static_assert(sizeof(OcrRun) == 3 * sizeof(int32_t) && offsetof(OcrRun, y) == 0);
    typedef int32_t Lanes __attribute__((vector_size(32)));
    constexpr int per = 8, parts = 3;
    Lanes least[parts], most[parts];
    for (int v = 0; v < parts; v++)
        least[v] = Lanes{} + INT32_MAX, most[v] = Lanes{} + INT32_MIN;
    int32_t i = 0;
    const int32_t* at = &runs[0].y;
    for (; i + per <= count; i += per, at += per * parts)
        for (int v = 0; v < parts; v++) {
            Lanes x;
            std::memcpy(&x, at + per * v, sizeof x);
            least[v] = x < least[v] ? x : least[v];
            most[v] = x > most[v] ? x : most[v];
        }
    int32_t x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
    for (int v = 0; v < parts; v++)
        for (int l = 0; l < per; l++)
            if ((per * v + l) % parts == 0)
                y0 = std::min(y0, least[v][l]), y1 = std::max(y1, most[v][l]);
            else
                x0 = std::min(x0, least[v][l]), x1 = std::max(x1, most[v][l]);
    for (; i < count; i++) {
        const OcrRun& r = runs[i];
        x0 = std::min({x0, r.x0, r.x1});
        x1 = std::max({x1, r.x0, r.x1});
        y0 = std::min(y0, r.y);
        y1 = std::max(y1, r.y);
    }
    *lo = x0, *hi = x1, *top = y0, *bottom = y1;
}

/* Every cell: 255 where its bit is set in its row's word, 0 elsewhere. */
void paintRowsPlain(const uint32_t (&painted)[ICR_GRID], uint8_t (&cells)[ICR_GRID][ICR_GRID]) {
    for (int a = 0; a < ICR_GRID; a++)
        for (int b = 0; b < ICR_GRID; b++)
            cells[a][b] = uint8_t(0 - ((painted[b] >> a) & 1));
}

/* The same in wide steps: the row words lie in the lanes of three vectors, so bit a of every
 * row is one shift to the sign and one mask of the signs; that word of a cell across is spread
 * to a byte a bit by a shuffle, each byte keeping its own bit. */
__attribute__((target("avx2"))) void paintRowsAvx2(const uint32_t (&painted)[ICR_GRID],
                                                   uint8_t (&cells)[ICR_GRID][ICR_GRID]) {
    constexpr int per = 8, parts = (ICR_GRID + per - 1) / per;
    alignas(32) uint32_t padded[parts * per] = {};
    std::memcpy(padded, painted, sizeof painted);
    __m256i words[parts];
    for (int v = 0; v < parts; v++)
        words[v] = _mm256_load_si256(reinterpret_cast<const __m256i*>(padded + per * v));
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
                                            2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
    const __m256i bit = _mm256_set1_epi64x(int64_t(0x8040201008040201));
    for (int a = 0; a < ICR_GRID; a++) {
        const __m128i up = _mm_cvtsi32_si128(31 - a);
        uint32_t column = 0;
        for (int v = 0; v < parts; v++)
            column |=
                uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_sll_epi32(words[v], up))))
                << (per * v);
        __m256i bytes = _mm256_shuffle_epi8(_mm256_set1_epi32(int32_t(column)), spread);
        bytes = _mm256_cmpeq_epi8(_mm256_and_si256(bytes, bit), bit);
        alignas(32) uint8_t row[32];
        _mm256_store_si256(reinterpret_cast<__m256i*>(row), bytes);
        std::memcpy(cells[a], row, ICR_GRID);
    }
}

} // namespace

void icrBlockTotals(const uint8_t* cells, IcrBlocks* blocks) {
    blockTotals(cells, blocks);
}

void icrBlurPattern(IcrPattern* pattern, int radius) {
    blurPattern(pattern, radius);
}

void icrSumSquares(IcrPattern* pattern) {
    int32_t sum = 0;
    const uint8_t* c = &pattern->cells[0][0];
    for (int i = 0; i < ICR_CELLS; i++)
        sum += int32_t(c[i]) * c[i];
    pattern->sumsqrs = sum / ICR_CELLS;
    icrBlockTotals(c, &pattern->blocks);
    pattern->invRoot = pattern->sumsqrs < 1 ? 0 : 1 / std::sqrt(double(pattern->sumsqrs));
}

int icrCharBounds(const OcrCharacter* character, int32_t* xmin, int32_t* xmax, int32_t* ymin,
                  int32_t* ymax) {
    int32_t x0 = 1000000, x1 = 0, y0 = 1000000, y1 = 0;
    if (character && character->runs && character->numRuns > 0) {
        /* a run's ends bound its pixels; they are truncated as the points of a character
         * without runs are, and truncating is monotone, so the box is the truncated least
         * and largest ends */
        int32_t lo, hi, top, bottom;
        runExtremes(character->runs, character->numRuns, &lo, &hi, &top, &bottom);
        if (lo < x0) x0 = icrTruncate(lo);
        if (hi > x1) x1 = icrTruncate(hi);
        if (top < y0) y0 = icrTruncate(top);
        if (bottom > y1) y1 = icrTruncate(bottom);
        *xmin = x0;
        *xmax = x1;
        *ymin = y0;
        *ymax = y1;
        return 1;
    }
    /* Taken point by point, a box edge that moves takes the point truncated, and truncating
     * is monotone: the edges are the least and largest coordinates (NaN passed over, as its
     * tests fail) truncated once, where they pass the starts. */
    if (character && !character->runs) {
        double lo = HUGE_VAL, hi = -HUGE_VAL, top = HUGE_VAL, bottom = -HUGE_VAL;
        ocrEachPixel(character, [&](double x, double y) {
            lo = x < lo ? x : lo;
            hi = x > hi ? x : hi;
            top = y < top ? y : top;
            bottom = y > bottom ? y : bottom;
        });
        if (lo < x0) x0 = icrTruncate(lo);
        if (hi > x1) x1 = icrTruncate(hi);
        if (top < y0) y0 = icrTruncate(top);
        if (bottom > y1) y1 = icrTruncate(bottom);
    }
    *xmin = x0;
    *xmax = x1;
    *ymin = y0;
    *ymax = y1;
    return 1;
}

int icrMakePattern(const OcrCharacter* character, IcrPattern** pattern, char label, int32_t orient,
                   int32_t size, int32_t* xmin, int32_t* xmax, int32_t* ymin, int32_t* ymax,
                   int32_t* centreX, int32_t* centreY, int32_t blurRadius, int32_t minSize,
                   int32_t maxSize) {
    if (!character || !pattern || !icrBlurTable) return 0;
    *pattern = nullptr;
    int32_t x0, x1, y0, y1;
    icrCharBounds(character, &x0, &x1, &y0, &y1);
    int32_t cx = (x1 - x0) / 2 + x0;
    int32_t cy = (y1 - y0) / 2 + y0;
    *xmin = x0;
    *xmax = x1;
    *ymin = y0;
    *ymax = y1;
    *centreX = cx;
    *centreY = cy;
    int32_t d = x1 - x0 > y1 - y0 ? x1 - x0 : y1 - y0;
    if (d < minSize || d > maxSize) return -1;
    if (d <= 0) d = 1;

    auto* p = static_cast<IcrPattern*>(memCalloc(sizeof(IcrPattern)));
    if (!p) return 0;
    p->gsize = icrClamp16(d);
    int n = ICR_SPAN / d;
    int h = n / 2;
    auto paint = [&](int32_t a0, int32_t b0) {
        for (int i = 0; i <= n; i++) {
            int32_t a = a0 + i - h;
            if (a < 0 || a >= ICR_GRID) continue;
            for (int j = 0; j <= n; j++) {
                int32_t b = b0 + j - h;
                if (b >= 0 && b < ICR_GRID) p->cells[a][b] = 255;
            }
        }
    };
    auto cell = [&](double v, int32_t centre) {
        return icrTruncate((v - centre) * double(ICR_SPAN) / d) + 10;
    };
    if (character->runs && int64_t(x1) - x0 < ICR_CELL_TABLE) {
        /* the cell of each column worked out once, not once a pixel of it */
        int32_t across[ICR_CELL_TABLE];
        for (int32_t x = x0; x <= x1; x++)
            across[x - x0] = cell(double(x), cx);
        /* a row's cell worked out once for the runs of that row that follow one another */
        int32_t lastY = 0, b0 = cell(0.0, cy);
        auto rowCell = [&](int32_t y) {
            if (y != lastY) lastY = y, b0 = cell(double(y), cy);
            return b0;
        };
        if (n > 0) {
            for (int32_t i = 0; i < character->numRuns; i++) {
                const OcrRun& r = character->runs[i];
                const int32_t b = rowCell(r.y);
                /* neighbouring pixels of one cell paint the same square */
                int32_t last = INT32_MIN;
                for (int32_t x = r.x0; x <= r.x1; x++)
                    if (across[x - x0] != last) paint(last = across[x - x0], b);
            }
        } else {
            /* One cell a pixel: the cells rise with the column, by at most one a column (a
             * cell is more than a pixel wide), so a run paints one range of them, kept as bits
             * of its row's cell and painted into the grid at the end. */
            uint32_t painted[ICR_GRID] = {};
            static_assert(ICR_GRID < 32);
            for (int32_t i = 0; i < character->numRuns; i++) {
                const OcrRun& r = character->runs[i];
                const int32_t b = rowCell(r.y);
                if (b < 0 || b >= ICR_GRID || r.x0 > r.x1) continue;
                const int32_t lo = std::max(0, across[r.x0 - x0]);
                const int32_t hi = std::min(ICR_GRID - 1, across[r.x1 - x0]);
                if (lo <= hi) painted[b] |= (2u << hi) - (1u << lo);
            }
            if (icrPatternAvx2)
                paintRowsAvx2(painted, p->cells);
            else
                paintRowsPlain(painted, p->cells);
        }
    } else {
        /* a column's points come together (a piece's points are ordered by column): its
         * cell across is worked out once */
        double lastX = std::nan("");
        int32_t a = 0;
        ocrEachPixel(character, [&](double x, double y) {
            if (!(x == lastX)) lastX = x, a = cell(x, cx);
            if (n > 0) return paint(a, cell(y, cy));
            const int32_t b = cell(y, cy);
            if (a >= 0 && a < ICR_GRID && b >= 0 && b < ICR_GRID) p->cells[a][b] = 255;
        });
    }
    p->id[0] = label;
    p->orient = icrClamp16(orient);
    p->size = icrClamp16(size);
    icrBlurPattern(p, blurRadius < 0 ? 0 : blurRadius);
    *pattern = p;
    return 1;
}

int icrFreePattern(IcrPattern* pattern) {
    memFree(pattern);
    return 1;
}

int icrAddTrainedPattern(IcrPatternSet* sets, IcrPattern* pattern, int32_t, const int32_t* label,
                         int32_t size, int32_t orientation) {
    if (!pattern) return 1;
    pattern->orient = icrClamp16(orientation);
    pattern->size = icrClamp16(size);
    for (int k = 0; k < ICR_ID_BYTES; k++)
        pattern->id[k] = label ? char(label[k] & 0xff) : 0;
    /* A pattern lives in one list only; icrTrain marks at most one set. */
    for (IcrPatternSet* s = sets; s; s = s->next)
        if (s->train == 1) {
            pattern->next = s->patterns;
            s->patterns = pattern;
            s->changed = 1;
            icrDropIndex(s);
            return 1;
        }
    icrFreePattern(pattern);
    return 1;
}
