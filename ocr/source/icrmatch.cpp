/*
 * icrmatch.cpp - the correlation of a probe with the stored patterns.
 *
 *   icrMatchPattern, icrMatchAmong
 *
 * Searched at one orientation, every candidate gets the full 400-cell correlation: a gate on a
 * 25-cell sample skipped the best pattern whenever the sample happened to favour an earlier
 * one (a serif n read as u).  Searched at several, a coarse score over 25 cells decides
 * whether a candidate is worth the full correlation: only candidates whose coarse score beats
 * the best so far pay for it.  There the gate holds the earlier orientations and the upright
 * patterns met first, and the neighbours' agreement builds on that: the best of all four
 * turns reads the glyphs a turn maps onto themselves or each other (0 1 - 6 9) of a turned
 * date at mixed orientations.  The probe is turned once per search map, so each correlation
 * is one straight run over two arrays of bytes, which the compiler turns into vector code.
 *
 * At one orientation the order of the candidates does not matter: of equal scores the
 * earlier place in the lists wins wherever it is met.  The search then runs over lane groups
 * of eight alike patterns (one label, one orientation): the group's largest pairs bound all
 * eight at once, and the coarse bounds of the eight come from one vector step per pair.
 */
#include "icrpriv.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

#include <immintrin.h>

namespace {

/* A pattern for upright text alone takes a glyph only where it reads it clearly better than
 * the patterns every search holds: bold and fax-worn shapes lie near other labels of the
 * regular faces (a monospaced M near a bold H, a slashed zero near a bold g, two touching
 * glyphs near one bold one), and scored as they stand they took 1 to 6 in 650 characters
 * of upright drawing labels. */
constexpr int32_t ICR_UPRIGHT_ALONE_DISCOUNT = 10;

/* Whether a pattern learnt at orient is compared with the probe as it stands under the map
 * of angle, when that map is the search's only one: a pattern learnt at the angle, and one
 * learnt for upright text alone under an upright search. */
bool icrMeetsAlone(int32_t orient, int32_t angle) {
    return orient == angle || (orient == ICR_UPRIGHT_ALONE && angle == 0);
}

/* The search maps whose turned probes are kept on the stack; further maps are read through
 * their index cell by cell. */
constexpr int ICR_TURNED_MAPS = 8;

/* 255 * sum / sqrt(a * b) truncated and capped at 255; 0 unless both a and b are 1 or more. */
int32_t icrScore(int32_t sum, int32_t a, int32_t b) {
    if (a < 1 || b < 1) return 0;
    double score = double(sum * 255) / std::sqrt(double(a) * double(b));
    return score >= 255.0 ? 255 : int32_t(score);
}

/* The total of the products over all cells, divided by the number of cells; cells that index
 * marks outside add nothing. */
__attribute__((target_clones("avx2", "default"))) int32_t
icrFineSum(const uint8_t* u, const uint8_t* p, const int16_t* index) {
    int32_t sum = 0;
    if (index) {
        for (int k = 0; k < ICR_CELLS; k++)
            if (index[k] >= 0) sum += int32_t(u[index[k]]) * p[k];
    } else {
        for (int k = 0; k < ICR_CELLS; k++)
            sum += int32_t(u[k]) * p[k];
    }
    return sum / ICR_CELLS;
}

/* icrFineSum of cells as they stand, in wide steps written out: sixteen cells of each widened
 * to 16 bits and multiplied in pairs (two products of 255 by 255 fit 32 bits), then the
 * exact integer sums in any order. */
__attribute__((target("avx2"))) int32_t icrFineSumAvx2(const uint8_t* u, const uint8_t* p) {
    static_assert(ICR_CELLS == 25 * 16, "the cells the steps cover");
    __m256i sum[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
#pragma GCC unroll 25
    for (int k = 0; k < 25; k++) {
        const __m256i a =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + 16 * k)));
        const __m256i b =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k)));
        sum[k & 1] = _mm256_add_epi32(sum[k & 1], _mm256_madd_epi16(a, b));
    }
    const __m256i all = _mm256_add_epi32(sum[0], sum[1]);
    __m128i half = _mm_add_epi32(_mm256_castsi256_si128(all), _mm256_extracti128_si256(all, 1));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4e));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xb1));
    return _mm_cvtsi128_si32(half) / ICR_CELLS;
}

const bool icrHaveAvx2 = __builtin_cpu_supports("avx2") != 0;

/* The probe's cells as the map shows them, 0 where it marks outside: the products there are
 * then 0, as leaving those cells out makes them. */
void icrTurnProbe(const uint8_t* u, const IcrOrientationMap* map, uint8_t* turned) {
    for (int k = 0; k < ICR_CELLS; k++)
        turned[k] = map->index[k] >= 0 ? u[map->index[k]] : 0;
}

/* The turned probes of the first maps, for icrMatchPattern and icrMatchAmong, and the block
 * pairs of each (icrBlockTotals) for the bound. */
struct IcrTurned {
    uint8_t cells[ICR_TURNED_MAPS][ICR_CELLS];
    IcrBlocks blocks[ICR_TURNED_MAPS];
    IcrBlocks own;  /* the probe as it stands */
    double ownRoot; /* the root of its sumsqrs */
};

/* The fine score of pattern pat against the probe under map number m (the pattern's own
 * cells as they stand when it was learnt at the map's angle). */
int32_t icrScoreUnder(const IcrPattern* probe, const IcrTurned& turned, const IcrPattern* pat,
                      const IcrOrientationMap* map, int m) {
    const uint8_t* u = &probe->cells[0][0];
    const uint8_t* p = &pat->cells[0][0];
    int32_t sum;
    if (m < ICR_TURNED_MAPS || pat->orient != 0) {
        const uint8_t* v = pat->orient != 0 ? u : turned.cells[m];
        sum = icrHaveAvx2 ? icrFineSumAvx2(v, p) : icrFineSum(v, p, nullptr);
    } else
        sum = icrFineSum(u, p, map->index);
    const int32_t score = icrScore(sum, probe->sumsqrs, pat->sumsqrs);
    if (pat->orient == ICR_UPRIGHT_ALONE)
        return score > ICR_UPRIGHT_ALONE_DISCOUNT ? score - ICR_UPRIGHT_ALONE_DISCOUNT : 0;
    return score;
}

/* Takes the score icrScoreUnder gave a pattern of orient into the best of its kind. */
void icrKindsMeet(IcrKinds* kinds, int32_t orient, int32_t score) {
    if (orient != ICR_UPRIGHT_ALONE)
        kinds->plain = std::max(kinds->plain, score);
    else if (score > 0)
        kinds->alone = std::max(kinds->alone, score + ICR_UPRIGHT_ALONE_DISCOUNT - kinds->keep);
}

/* The coarse score of pattern cells p against probe cells u seen through index (null: the
 * cells stand where they are) over the cells whose row and column are 0, 4, 8, 12 or 16;
 * cells marked outside are left out of all three totals, each divided by 25. */
int32_t icrCoarseScore(const uint8_t* u, const uint8_t* p, const int16_t* index) {
    int32_t sum = 0, su = 0, sp = 0;
    for (int a = 0; a <= 16; a += 4)
        for (int b = 0; b <= 16; b += 4) {
            const int k = a * ICR_GRID + b;
            const int s = index ? index[k] : k;
            if (s < 0) continue;
            sum += int32_t(u[s]) * p[k];
            su += int32_t(u[s]) * u[s];
            sp += int32_t(p[k]) * p[k];
        }
    return icrScore(sum / 25, su / 25, sp / 25);
}

/* Whether the gate lets pattern pat under map on to the full correlation: its coarse score
 * beats the best so far (a pattern learnt at the map's angle is compared as it stands). */
bool icrPassesGate(const IcrPattern* probe, const IcrPattern* pat, const IcrOrientationMap* map,
                   int32_t best) {
    return icrCoarseScore(&probe->cells[0][0], &pat->cells[0][0],
                          pat->orient == 0 ? map->index : nullptr) > best;
}

/* Fills the turned probes of the first maps. */
void icrTurnAll(const IcrPattern* probe, const IcrOrientationMap* maps, IcrTurned* turned) {
    /* a probe's pairs are kept with its sumsqrs, as a stored pattern's */
    turned->own = probe->blocks;
    turned->ownRoot = std::sqrt(double(probe->sumsqrs));
    int m = 0;
    for (const IcrOrientationMap* map = maps; map && m < ICR_TURNED_MAPS; map = map->next, m++) {
        /* upright, the turned probe is the probe */
        if (map->angle == 0) {
            std::memcpy(turned->cells[m], &probe->cells[0][0], ICR_CELLS);
            turned->blocks[m] = turned->own;
        } else {
            icrTurnProbe(&probe->cells[0][0], map, turned->cells[m]);
            icrBlockTotals(turned->cells[m], &turned->blocks[m]);
        }
    }
}

/* An upper bound of the correlation of two grids, times the side of a block squared, from
 * their pairs of one size (slots of them): within each block the product of the two means
 * plus that of what each grid leaves beyond its mean, which is at most the product of the
 * two lengths (Cauchy-Schwarz).  Each pair's terms are one product of the sums. */
template <int slots, int side> double icrBlockBound(const int16_t* u, const int16_t* p) {
    constexpr int64_t most = side * side * 255; /* of a total, and of a length */
    static_assert(slots * most * most <= INT32_MAX, "the sum fits 32 bits");
    int32_t dot = 0;
    for (int k = 0; k < slots; k++)
        dot += int32_t(u[k]) * p[k];
    return double(dot);
}

/* The fine blocks' icrBlockBound, in the widest vector steps the machine has. */
__attribute__((target_clones("avx2", "default"))) double icrFineBound(const int16_t* u,
                                                                      const int16_t* p) {
    return icrBlockBound<ICR_FINE_SLOTS, ICR_FINE_SIDE>(u, p);
}

/* The fine blocks' icrBlockBound in wide steps written out: twelve of sixteen slots and one
 * of eight over two sums (the exact integer sums allow any order). */
__attribute__((target("avx2"))) double icrFineBoundAvx2(const int16_t* u, const int16_t* p) {
    static_assert(ICR_FINE_SLOTS == 12 * 16 + 8, "the slots the steps cover");
    const auto* wu = reinterpret_cast<const __m256i*>(u);
    const auto* wp = reinterpret_cast<const __m256i*>(p);
    __m256i sum[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
#pragma GCC unroll 12
    for (int k = 0; k < 12; k++)
        sum[k & 1] = _mm256_add_epi32(
            sum[k & 1], _mm256_madd_epi16(_mm256_loadu_si256(wu + k), _mm256_loadu_si256(wp + k)));
    const __m256i all = _mm256_add_epi32(sum[0], sum[1]);
    __m128i half = _mm_add_epi32(_mm256_castsi256_si128(all), _mm256_extracti128_si256(all, 1));
    half = _mm_add_epi32(
        half, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + 192)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 192))));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4e));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xb1));
    return double(_mm_cvtsi128_si32(half));
}

/* The fine blocks' icrBlockBound of a probe's pairs with pairs kept in bytes. */
template <bool wide> double icrFineEnvelope(const int16_t* u, const uint8_t* top);

/* A score a candidate must reach, and the same as a limit of a block bound times the
 * candidate's invRoot (for blocks of one cell): the fine score 255 * (total / 400) /
 * sqrt(a * b) is below floor when the bound is below the limit, margins for rounding
 * kept. */
struct IcrFloor {
    double floor, limit;
};

IcrFloor icrFloorOf(double floor, double probeRoot) {
    return {floor, (floor - 1e-9) / (1 + 1e-9) * double(ICR_CELLS) / 255 * probeRoot};
}

/* What the discount of a pattern for upright text alone adds to a floor's limit. */
double icrAloneLift(double probeRoot) {
    return ICR_UPRIGHT_ALONE_DISCOUNT / (1 + 1e-9) * double(ICR_CELLS) / 255 * probeRoot;
}

/* The probe's block pairs against the pattern of entry e under map number m; null beyond
 * the turned maps, where none are kept. */
const IcrBlocks* icrProbeBlocks(const IcrTurned& turned, const IcrEntry& e, int m) {
    if (e.orient != 0) return &turned.own;
    return m < ICR_TURNED_MAPS ? &turned.blocks[m] : nullptr;
}

/* Whether the fine score of the pattern of entry e against the probe under map number m is
 * below the floor: first by the coarse blocks' bound (dot: their icrBlockBound, from
 * icrCoarseDots), then by the fine blocks' (a sixteenth and a quarter of the work of the
 * correlation).  False beyond the turned maps. */
template <bool wide = false>
bool icrBelow(const IcrTurned& turned, const IcrEntry& e, int m, const IcrFloor& f, int32_t dot) {
    const IcrBlocks* u = icrProbeBlocks(turned, e, m);
    if (!u) return false;
    if (e.sumsqrs < 1 || turned.ownRoot < 1) return f.floor > 0; /* icrScore's 0 */
    constexpr double coarse = ICR_COARSE_SIDE * ICR_COARSE_SIDE,
                     fine = ICR_FINE_SIDE * ICR_FINE_SIDE;
    /* a pattern for upright text alone must correlate its discount above the floor */
    const double limit =
        e.orient == ICR_UPRIGHT_ALONE ? f.limit + icrAloneLift(turned.ownRoot) : f.limit;
    if (double(dot) * e.invRoot < limit * coarse) return true;
    /* within a search compiled for the wide steps the bound is inlined in them */
    double bound;
    if (e.fineBytes)
        bound = icrFineEnvelope<wide>(u->fine, e.fineBytes);
    else if constexpr (wide)
        bound = icrFineBoundAvx2(u->fine, e.fine);
    else
        bound = icrFineBound(u->fine, e.fine);
    return bound * e.invRoot < limit * fine;
}

/* What the coarse bound of entry e's pattern under map number m rises with (0 for a pattern
 * of score 0), dot as for icrBelow; infinite beyond the turned maps. */
double icrCoarseKey(const IcrTurned& turned, const IcrEntry& e, int m, int32_t dot) {
    if (!icrProbeBlocks(turned, e, m)) return HUGE_VAL;
    return double(dot) * e.invRoot;
}

/* A limit of the coarse blocks' bound made one of the fine blocks' (exactly: a power of
 * two). */
constexpr double ICR_FINE_SHARE =
    double(ICR_FINE_SIDE * ICR_FINE_SIDE) / (ICR_COARSE_SIDE * ICR_COARSE_SIDE);
static_assert(ICR_FINE_SHARE == 0.25);

/* A fine bound is taken in two parts: over the coarse blocks before ICR_SPLIT_PAIRS (the
 * fine slots before ICR_SPLIT_FINE) and after.  The first part with the coarse blocks' bound
 * of the rest is a bound of the whole too, looser than the fine one and tighter than the
 * coarse one (within a block, the fine bound of its parts is at most its coarse bound), and
 * it rejects most of what the fine one rejects for a little more than half the work. */
constexpr int ICR_SPLIT_PAIRS = 15, ICR_SPLIT_FINE = 120;
static_assert(ICR_SPLIT_PAIRS % (ICR_GRID / ICR_COARSE_SIDE) == 0 &&
                  ICR_SPLIT_FINE == 2 * (ICR_SPLIT_PAIRS / (ICR_GRID / ICR_COARSE_SIDE)) *
                                        (ICR_COARSE_SIDE / ICR_FINE_SIDE) *
                                        (ICR_GRID / ICR_FINE_SIDE),
              "the split ends a row of coarse blocks, and the fine slots before it are theirs");

/* The coarse blocks' icrBlockBound of the probe's pairs u with each pattern of group g, its
 * pairs as the group keeps them (rounded up): a bound of the exact one, at most 50 products
 * of 4080 by 255 in units of 16, well within 32 bits; rest receives the part of the blocks
 * from ICR_SPLIT_PAIRS on. */
void icrGroupDotsPlain(const IcrLaneGroup& g, const int16_t* u, int32_t* out, int32_t* rest) {
    for (int l = 0; l < ICR_LANES; l++)
        out[l] = rest[l] = 0;
    for (int k = 0; k < ICR_COARSE_PAIRS; k++)
        for (int l = 0; l < ICR_LANES; l++)
            (k < ICR_SPLIT_PAIRS ? out : rest)[l] +=
                int32_t(u[2 * k]) * g.pairs[k][l][0] + int32_t(u[2 * k + 1]) * g.pairs[k][l][1];
    for (int l = 0; l < ICR_LANES; l++) {
        rest[l] *= ICR_COARSE_LANE_UNIT;
        out[l] = out[l] * ICR_COARSE_LANE_UNIT + rest[l];
    }
}

/* The probe's coarse pairs, each as two 16-bit halves (as a lane holds its own) repeated
 * across the lanes: what the pairs of every group a walk reads meet, spread once a walk. */
struct IcrSpread {
    alignas(32) int32_t pair[ICR_COARSE_PAIRS][ICR_LANES];
};

void icrSpreadOf(const int16_t* u, IcrSpread* s) {
    for (int k = 0; k < ICR_COARSE_PAIRS; k++) {
        int32_t pair;
        std::memcpy(&pair, u + 2 * k, sizeof pair);
        for (int l = 0; l < ICR_LANES; l++)
            s->pair[k][l] = pair;
    }
}

/* The same as icrGroupDotsPlain (the probe's pairs spread), a pair of every lane in one
 * multiply-add, the bytes widened to 16 bits: a total and a spread are never negative, so the
 * two products and their sums stay within 32 bits. */
__attribute__((target("avx2"))) void icrGroupDotsAvx2(const IcrLaneGroup& g, const IcrSpread& s,
                                                      int32_t* out, int32_t* rest) {
    static_assert(ICR_LANES == 8, "one vector of 32-bit sums");
    /* unrolled over two sums a part, which the exact integer sums allow */
    __m256i sum[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                      _mm256_setzero_si256()};
#pragma GCC unroll 25
    for (int k = 0; k < ICR_COARSE_PAIRS; k++) {
        const __m256i lanes =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(g.pairs[k])));
        __m256i& to = sum[(k >= ICR_SPLIT_PAIRS) * 2 + (k & 1)];
        to = _mm256_add_epi32(
            to, _mm256_madd_epi16(lanes,
                                  _mm256_load_si256(reinterpret_cast<const __m256i*>(s.pair[k]))));
    }
    static_assert(ICR_COARSE_LANE_UNIT == 16, "a unit of four bits");
    const __m256i after = _mm256_add_epi32(sum[2], sum[3]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rest), _mm256_slli_epi32(after, 4));
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(out),
        _mm256_slli_epi32(_mm256_add_epi32(_mm256_add_epi32(sum[0], sum[1]), after), 4));
}

/* The lanes of group g whose coarse bound with the probe's pairs u reaches lim: bit l is set
 * unless dot * invRoot < lim, as icrBelow tests it; dots and rest receive the dots and their
 * parts from ICR_SPLIT_PAIRS on. */
uint32_t icrReachingPlain(const IcrLaneGroup& g, const int16_t* u, double lim, int32_t* dots,
                          int32_t* rest) {
    icrGroupDotsPlain(g, u, dots, rest);
    uint32_t reach = 0;
    for (int l = 0; l < ICR_LANES; l++)
        if (!(double(dots[l]) * g.invRoot[l] < lim)) reach |= 1u << l;
    return reach;
}

/* The same, the products and the tests four lanes at a time (the same rounding as one at a
 * time). */
__attribute__((target("avx2"))) uint32_t icrReachingAvx2(const IcrLaneGroup& g, const IcrSpread& s,
                                                         double lim, int32_t* dots, int32_t* rest) {
    icrGroupDotsAvx2(g, s, dots, rest);
    const __m256d limit = _mm256_set1_pd(lim);
    uint32_t reach = 0;
    for (int h = 0; h < ICR_LANES; h += 4) {
        const __m256d d =
            _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dots + h)));
        const __m256d bound = _mm256_mul_pd(d, _mm256_loadu_pd(g.invRoot + h));
        reach |= uint32_t(_mm256_movemask_pd(_mm256_cmp_pd(bound, limit, _CMP_NLT_UQ))) << h;
    }
    return reach;
}

/* The coarse blocks' icrBlockBound of the probe's pairs u with a group's largest pairs. */
int32_t icrEnvelopePlain(const int16_t* u, const int16_t* top) {
    return int32_t(icrBlockBound<ICR_COARSE_SLOTS, ICR_COARSE_SIDE>(u, top));
}

/* The same, three wide steps and a narrow one over the 56 slots. */
__attribute__((target("avx2"))) int32_t icrEnvelopeAvx2(const int16_t* u, const int16_t* top) {
    static_assert(ICR_COARSE_SLOTS == 3 * 16 + 8, "the slots the steps cover");
    const auto* wu = reinterpret_cast<const __m256i*>(u);
    const auto* wt = reinterpret_cast<const __m256i*>(top);
    __m256i sum = _mm256_setzero_si256();
    for (int k = 0; k < 3; k++)
        sum = _mm256_add_epi32(
            sum, _mm256_madd_epi16(_mm256_loadu_si256(wu + k), _mm256_loadu_si256(wt + k)));
    __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    half = _mm_add_epi32(
        half, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + 48)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 48))));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4e));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xb1));
    return _mm_cvtsi128_si32(half);
}

/* The bounds of the heads of block b with the probe's pairs u, icrEnvelope times topRoot
 * for each (the pairs past the 25 are 0 in both). */
void icrBlockKeysPlain(const IcrHeadBlock& b, const int16_t* u, double* keys) {
    int32_t dots[ICR_LANES] = {};
    for (int k = 0; k < ICR_COARSE_PAIRS; k++)
        for (int l = 0; l < ICR_LANES; l++)
            dots[l] +=
                int32_t(u[2 * k]) * b.pairs[k][l][0] + int32_t(u[2 * k + 1]) * b.pairs[k][l][1];
    for (int l = 0; l < ICR_LANES; l++)
        keys[l] = double(dots[l]) * b.topRoot[l];
}

/* The same in wide steps: a pair of every head in one multiply-add, as icrGroupDotsAvx2;
 * the products four at a time round as one at a time. */
__attribute__((target("avx2"))) void icrBlockKeysAvx2(const IcrHeadBlock& b, const int16_t* u,
                                                      double* keys) {
    __m256i sum[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
#pragma GCC unroll 25
    for (int k = 0; k < ICR_COARSE_PAIRS; k++) {
        int32_t pair;
        std::memcpy(&pair, u + 2 * k, sizeof pair);
        const __m256i lanes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.pairs[k]));
        sum[k & 1] =
            _mm256_add_epi32(sum[k & 1], _mm256_madd_epi16(lanes, _mm256_set1_epi32(pair)));
    }
    const __m256i dots = _mm256_add_epi32(sum[0], sum[1]);
    _mm256_storeu_pd(keys, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(dots)),
                                         _mm256_loadu_pd(b.topRoot)));
    _mm256_storeu_pd(keys + 4, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(dots, 1)),
                                             _mm256_loadu_pd(b.topRoot + 4)));
}

/* The heads of block b that reach need: bit l unless keys[l] < need (a head read whole has
 * the key HUGE_VAL and always reaches). */
uint32_t icrBlockReachPlain(const IcrHeadBlock& b, const int16_t* u, double need, double* keys) {
    icrBlockKeysPlain(b, u, keys);
    uint32_t reach = 0;
    for (int l = 0; l < ICR_LANES; l++) {
        if (b.whole >> l & 1) keys[l] = HUGE_VAL;
        if (!(keys[l] < need)) reach |= 1u << l;
    }
    return reach;
}

__attribute__((target("avx2"))) uint32_t icrBlockReachAvx2(const IcrHeadBlock& b, const int16_t* u,
                                                           double need, double* keys) {
    icrBlockKeysAvx2(b, u, keys);
    const __m256d limit = _mm256_set1_pd(need), huge = _mm256_set1_pd(HUGE_VAL);
    if (!b.whole) /* the usual block: every head's key as it is */
        return uint32_t(
                   _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(keys), limit, _CMP_NLT_UQ))) |
               uint32_t(
                   _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(keys + 4), limit, _CMP_NLT_UQ)))
                   << 4;
    uint32_t reach = 0;
    for (int h = 0; h < ICR_LANES; h += 4) {
        /* the block's whole bits of these four lanes as a mask of all-ones doubles */
        const __m256i bit = _mm256_set_epi64x(8, 4, 2, 1);
        const __m256i whole =
            _mm256_cmpeq_epi64(_mm256_and_si256(_mm256_set1_epi64x(b.whole >> h), bit), bit);
        const __m256d k =
            _mm256_blendv_pd(_mm256_loadu_pd(keys + h), huge, _mm256_castsi256_pd(whole));
        _mm256_storeu_pd(keys + h, k);
        reach |= uint32_t(_mm256_movemask_pd(_mm256_cmp_pd(k, limit, _CMP_NLT_UQ))) << h;
    }
    return reach;
}

/* The groups [from, to) whose known key reaches need, and are early or not as asked (a key
 * of band or more that is not HUGE_VAL, a group read whole, is early): their numbers into read
 * and their keys into key; answers their count. */
int32_t icrKnownReachPlain(const double* keys, int32_t from, int32_t to, double need, double band,
                           bool early, int32_t* read, double* key) {
    int32_t n = 0;
    for (int32_t k = from; k < to; k++) {
        read[n] = k;
        key[n] = keys[k];
        const bool high = key[n] >= band && key[n] < HUGE_VAL;
        n += !(key[n] < need) & (high == early);
    }
    return n;
}

/* The places of the set bits of each mask of eight lanes, a byte each, in order. */
constexpr std::array<uint64_t, 256> ICR_LANE_ORDER = [] {
    std::array<uint64_t, 256> order{};
    for (uint32_t mask = 0; mask < 256; mask++) {
        int n = 0;
        for (uint32_t l = 0; l < 8; l++)
            if (mask >> l & 1) order[mask] |= uint64_t(l) << (8 * n++);
    }
    return order;
}();

/* Appends the numbers base + l of the lanes l set in mask to to after its first m; answers
 * the new count. */
int32_t icrGatherAtPlain(uint32_t mask, int32_t base, int32_t* to, int32_t m) {
    for (int l = 0; l < 8; l++) {
        to[m] = base + l;
        m += int32_t(mask >> l & 1);
    }
    return m;
}

/* The same by one shuffle (a whole vector written). */
__attribute__((target("avx2"))) int32_t icrGatherAtAvx2(uint32_t mask, int32_t base, int32_t* to,
                                                        int32_t m) {
    const __m256i order = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(int64_t(ICR_LANE_ORDER[mask])));
    const __m256i at =
        _mm256_add_epi32(_mm256_set1_epi32(base), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + m), _mm256_permutevar8x32_epi32(at, order));
    return m + __builtin_popcount(mask);
}

/* The same, the tests eight keys at a time, the groups that pass gathered without a branch
 * on each (read needs room for eight past the count); their keys are then copied. */
__attribute__((target("avx2"))) int32_t icrKnownReachAvx2(const double* keys, int32_t from,
                                                          int32_t to, double need, double band,
                                                          bool early, int32_t* read, double* key) {
    const __m256d limit = _mm256_set1_pd(need), low = _mm256_set1_pd(band),
                  huge = _mm256_set1_pd(HUGE_VAL);
    const uint32_t flip = early ? 0 : 255;
    int32_t n = 0, k = from;
    for (; k + 8 <= to; k += 8) {
        uint32_t reach = 0, high = 0;
        for (int h = 0; h < 8; h += 4) {
            const __m256d v = _mm256_loadu_pd(keys + k + h);
            reach |= uint32_t(_mm256_movemask_pd(_mm256_cmp_pd(v, limit, _CMP_NLT_UQ))) << h;
            high |= uint32_t(_mm256_movemask_pd(_mm256_and_pd(_mm256_cmp_pd(v, low, _CMP_GE_OQ),
                                                              _mm256_cmp_pd(v, huge, _CMP_LT_OQ))))
                    << h;
        }
        n = icrGatherAtAvx2(reach & (high ^ flip), k, read, n);
    }
    for (int32_t i = 0; i < n; i++)
        key[i] = keys[read[i]];
    return n + icrKnownReachPlain(keys, k, to, need, band, early, read + n, key + n);
}

/* The vector steps of a one-orientation search: the wide ones within the search compiled for
 * them (icrSearchOneWide, icrSearchAboveWide), where they are inlined. */
template <bool wide> int32_t icrEnvelope(const int16_t* u, const int16_t* top) {
    if constexpr (wide)
        return icrEnvelopeAvx2(u, top);
    else
        return icrEnvelopePlain(u, top);
}

/* u: the probe's pairs; s: the same spread (read by the wide steps alone). */
template <bool wide>
void icrGroupDots(const IcrLaneGroup& g, const int16_t* u, const IcrSpread& s, int32_t* out) {
    int32_t rest[ICR_LANES];
    if constexpr (wide)
        icrGroupDotsAvx2(g, s, out, rest);
    else
        icrGroupDotsPlain(g, u, out, rest);
}

template <bool wide>
int32_t icrKnownReach(const double* keys, int32_t from, int32_t to, double need, double band,
                      bool early, int32_t* read, double* key) {
    if constexpr (wide)
        return icrKnownReachAvx2(keys, from, to, need, band, early, read, key);
    else
        return icrKnownReachPlain(keys, from, to, need, band, early, read, key);
}

template <bool wide>
uint32_t icrBlockReach(const IcrHeadBlock& b, const int16_t* u, double need, double* keys) {
    if constexpr (wide)
        return icrBlockReachAvx2(b, u, need, keys);
    else
        return icrBlockReachPlain(b, u, need, keys);
}

/* The first of the keys of a block (ICR_LANES) that is highest and above top, HUGE_VAL
 * (a group read whole) passed over; -1 when none is above top. */
int icrBlockTopPlain(const double* keys, double top) {
    int at = -1;
    for (int l = 0; l < ICR_LANES; l++)
        if (keys[l] != HUGE_VAL && keys[l] > top) top = keys[l], at = l;
    return at;
}

/* The same, the highest found in vector steps, then its first place. */
__attribute__((target("avx2"))) int icrBlockTopAvx2(const double* keys, double top) {
    const __m256d huge = _mm256_set1_pd(HUGE_VAL), none = _mm256_set1_pd(-HUGE_VAL);
    const __m256d lo = _mm256_loadu_pd(keys), hi = _mm256_loadu_pd(keys + 4);
    /* keys read whole count as none; a key is never NaN */
    const __m256d l = _mm256_blendv_pd(lo, none, _mm256_cmp_pd(lo, huge, _CMP_EQ_OQ));
    const __m256d h = _mm256_blendv_pd(hi, none, _mm256_cmp_pd(hi, huge, _CMP_EQ_OQ));
    __m256d m = _mm256_max_pd(l, h);
    m = _mm256_max_pd(m, _mm256_permute2f128_pd(m, m, 1));
    m = _mm256_max_pd(m, _mm256_permute_pd(m, 5));
    const double most = _mm256_cvtsd_f64(m);
    if (!(most > top)) return -1;
    const uint32_t at = uint32_t(_mm256_movemask_pd(_mm256_cmp_pd(l, m, _CMP_EQ_OQ))) |
                        uint32_t(_mm256_movemask_pd(_mm256_cmp_pd(h, m, _CMP_EQ_OQ))) << 4;
    return __builtin_ctz(at);
}

template <bool wide> int icrBlockTop(const double* keys, double top) {
    if constexpr (wide)
        return icrBlockTopAvx2(keys, top);
    else
        return icrBlockTopPlain(keys, top);
}

/* The integer sums of the products of the probe's pairs u with a group's fine top (in its
 * units) over the fine slots [from, to): at most 200 products of 1020 by 255 in units of 4,
 * well within 32 bits. */
int32_t icrFineDotPlain(const int16_t* u, const uint8_t* top, int from, int to) {
    int32_t dot = 0;
    for (int k = from; k < to; k++)
        dot += int32_t(u[k]) * top[k];
    return dot;
}

/* The same over [From, To) in wide steps of sixteen slots and, where eight are left, a narrow
 * one, the bytes widened to the probe's 16 bits. */
template <int From, int To>
__attribute__((target("avx2"))) int32_t icrFineDotAvx2(const int16_t* u, const uint8_t* top) {
    constexpr int wides = (To - From) / 16, narrow = (To - From) % 16;
    static_assert(narrow == 0 || narrow == 8, "the slots the steps cover");
    const auto* wu = reinterpret_cast<const __m256i*>(u + From);
    const auto* wt = reinterpret_cast<const __m128i*>(top + From);
    __m256i sum[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
#pragma GCC unroll 12
    for (int k = 0; k < wides; k++)
        sum[k & 1] = _mm256_add_epi32(
            sum[k & 1], _mm256_madd_epi16(_mm256_loadu_si256(wu + k),
                                          _mm256_cvtepu8_epi16(_mm_loadu_si128(wt + k))));
    const __m256i all = _mm256_add_epi32(sum[0], sum[1]);
    __m128i half = _mm_add_epi32(_mm256_castsi256_si128(all), _mm256_extracti128_si256(all, 1));
    if constexpr (narrow == 8) {
        constexpr int at = From + 16 * wides;
        half = _mm_add_epi32(
            half, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + at)),
                                 _mm_cvtepu8_epi16(
                                     _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + at)))));
    }
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4e));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xb1));
    return _mm_cvtsi128_si32(half);
}

/* The fine blocks' icrBlockBound of the probe's pairs u with a group's fine top. */
template <bool wide> double icrFineEnvelope(const int16_t* u, const uint8_t* top) {
    const int32_t dot = wide ? icrFineDotAvx2<0, ICR_FINE_SLOTS>(u, top)
                             : icrFineDotPlain(u, top, 0, ICR_FINE_SLOTS);
    return double(dot * ICR_FINE_TOP_UNIT);
}

/* Whether icrFineEnvelope(u, top) * root < need * ICR_FINE_SHARE (need: a limit of the coarse
 * bound), first by the fine slots before the split with rest, the coarse bound of the blocks
 * after it (of the same pattern, or the same group's top, against the same root).  Both parts
 * are then in the coarse bound's scale, where a fine block's bound counts ICR_COARSE_SIDE^2 /
 * ICR_FINE_SIDE^2 times; every sum is exact and below 2^31. */
template <bool wide>
bool icrFineBelow(const int16_t* u, const uint8_t* top, int32_t rest, double root, double need) {
    const int32_t head = wide ? icrFineDotAvx2<0, ICR_SPLIT_FINE>(u, top)
                              : icrFineDotPlain(u, top, 0, ICR_SPLIT_FINE);
    constexpr int64_t scale = int64_t(ICR_FINE_TOP_UNIT) * ICR_COARSE_SIDE * ICR_COARSE_SIDE /
                              (ICR_FINE_SIDE * ICR_FINE_SIDE);
    if (double(head * scale + rest) * root < need) return true;
    const int32_t tail = wide ? icrFineDotAvx2<ICR_SPLIT_FINE, ICR_FINE_SLOTS>(u, top)
                              : icrFineDotPlain(u, top, ICR_SPLIT_FINE, ICR_FINE_SLOTS);
    return double((head + tail) * ICR_FINE_TOP_UNIT) * root < need * ICR_FINE_SHARE;
}

template <bool wide>
uint32_t icrReaching(const IcrLaneGroup& g, const int16_t* u, const IcrSpread& s, double lim,
                     int32_t* dots, int32_t* rest) {
    if constexpr (wide)
        return icrReachingAvx2(g, s, lim, dots, rest);
    else
        return icrReachingPlain(g, u, lim, dots, rest);
}

/* The best candidate so far: its fine score, pattern, map and place in the search order. */
struct IcrWinner {
    int32_t score = ICR_NO_SCORE;
    IcrPattern* pat = nullptr;
    const IcrOrientationMap* map = nullptr;
    long at = -1;
};

/* Calls f(entry, map, m, at, dot) for every pattern of every set under every map it is
 * searched under, in the search order (at counts the calls); dot() gives the coarse blocks'
 * icrBlockBound of the pattern with the probe under the map (-1 beyond the turned maps).  A
 * set without room for its index is walked along its list. */
template <class F>
void icrEachCandidate(IcrPatternSet* sets, const IcrOrientationMap* maps, const IcrTurned& turned,
                      F f) {
    long at = 0;
    auto under = [&](const IcrEntry& e) {
        int m = 0;
        for (const IcrOrientationMap* map = maps; map; map = map->next, m++)
            if (e.orient == 0 || e.orient == map->angle)
                f(e, map, m, at++, [&] {
                    const IcrBlocks* u = icrProbeBlocks(turned, e, m);
                    return u ? int32_t(icrBlockBound<ICR_COARSE_SLOTS, ICR_COARSE_SIDE>(
                                   u->coarse, e.pat->blocks.coarse))
                             : -1;
                });
    };
    for (IcrPatternSet* set = sets; set; set = set->next) {
        if (const IcrIndex* index = icrIndexOf(set)) {
            for (int32_t i = 0; i < index->count; i++)
                under(index->entries[i]);
            continue;
        }
        for (IcrPattern* pat = set->patterns; pat; pat = pat->next) {
            IcrEntry e;
            icrEntryOf(pat, &e);
            under(e);
        }
    }
}

/* Asks the cache for n bytes from at, one step a line. */
template <size_t n> void icrFetch(const void* at) {
    const char* c = static_cast<const char*>(at);
#pragma GCC unroll 32
    for (size_t k = 0; k < n; k += 64)
        __builtin_prefetch(c + k);
}

/* What a read of a lane group's bound takes of it: the pairs, invRoot and the lanes used. */
constexpr size_t ICR_GROUP_READ = offsetof(IcrLaneGroup, used) + 1;

/* The probe's coarse pairs that a lane group of orient under the one map meets: a pattern
 * learnt at the map's angle meets the probe as it stands. */
const int16_t* icrGroupProbe(int16_t orient, const IcrTurned& turned) {
    return orient == 0 ? turned.blocks[0].coarse : turned.own.coarse;
}

/* The same of the fine pairs. */
const int16_t* icrGroupProbeFine(int16_t orient, const IcrTurned& turned) {
    return orient == 0 ? turned.blocks[0].fine : turned.own.fine;
}

/* The heads a walk tests before it reads the groups of those that reach: the tests of a
 * chunk run without a branch on their outcome, and the pairs of the next group to read are
 * fetched while one is read. */
constexpr int32_t ICR_HEAD_CHUNK = 64;

/* The lanes of a chunk's groups that a walk tests, in order: the place of the lane's fine
 * pairs (a group's number times ICR_LANES plus the lane), its coarse dot and the rest of it
 * (icrReaching; -1: no fine test), with room for a whole group past the last. */
struct IcrLaneList {
    int32_t at[ICR_HEAD_CHUNK * ICR_LANES + ICR_LANES];
    int32_t dot[ICR_HEAD_CHUNK * ICR_LANES + ICR_LANES];
    int32_t rest[ICR_HEAD_CHUNK * ICR_LANES + ICR_LANES];
};

/* Appends the lanes of group k set in mask to the list after its first m; answers the new
 * count. */
int32_t icrGatherPlain(uint32_t mask, int32_t k, const int32_t* dots, const int32_t* rest,
                       IcrLaneList& list, int32_t m) {
    for (int l = 0; l < ICR_LANES; l++) {
        list.at[m] = k * ICR_LANES + l;
        list.dot[m] = dots[l];
        list.rest[m] = rest[l];
        m += int32_t(mask >> l & 1);
    }
    return m;
}

/* The same, the lanes moved together by one shuffle of each vector (a whole vector written,
 * the places past the new count left for the next). */
__attribute__((target("avx2"))) int32_t icrGatherAvx2(uint32_t mask, int32_t k, const int32_t* dots,
                                                      const int32_t* rest, IcrLaneList& list,
                                                      int32_t m) {
    static_assert(ICR_LANES == 8, "one vector of lanes");
    const __m256i order = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(int64_t(ICR_LANE_ORDER[mask])));
    const __m256i at = _mm256_add_epi32(_mm256_set1_epi32(k * ICR_LANES),
                                        _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i dot = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dots));
    const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rest));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(list.at + m),
                        _mm256_permutevar8x32_epi32(at, order));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(list.dot + m),
                        _mm256_permutevar8x32_epi32(dot, order));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(list.rest + m),
                        _mm256_permutevar8x32_epi32(left, order));
    return m + __builtin_popcount(mask);
}

template <bool wide> int32_t icrGatherAt(uint32_t mask, int32_t base, int32_t* to, int32_t m) {
    if constexpr (wide)
        return icrGatherAtAvx2(mask, base, to, m);
    else
        return icrGatherAtPlain(mask, base, to, m);
}

template <bool wide>
int32_t icrGather(uint32_t mask, int32_t k, const int32_t* dots, const int32_t* rest,
                  IcrLaneList& list, int32_t m) {
    if constexpr (wide)
        return icrGatherAvx2(mask, k, dots, rest, list, m);
    else
        return icrGatherPlain(mask, k, dots, rest, list, m);
}

/* Calls f(entry, at, dot) for every candidate under the one map (number 0), with dot the
 * coarse blocks' icrBlockBound and at its place in the sets' lists, in no set order: a lane
 * group of plain patterns whose bound falls below *lim (which f may raise as it goes) is
 * passed over at once, else its plain lanes below it.  Those for upright text alone must
 * clear *lim by the discount, or *alone when given (which f may move too).  Early, only the plain
 * groups whose bound is band or more are walked; else all but those.  Known: the indexes' keys hold
 * the bounds of the groups' heads (icrSeed).  Among (null: every label): only patterns whose label
 * is one of its characters.  laneFine: a lane of a group not read whole is also passed over when
 * its fine blocks' bound falls below the limit (icrBelow's second test, against the loosest floor f
 * takes), so that f meets only the few lanes that pass it. */
template <bool wide, class F>
void icrEachReaching(IcrPatternSet* sets, const IcrOrientationMap* map, const IcrTurned& turned,
                     const double* lim, F f, double band = HUGE_VAL, bool early = false,
                     bool known = false, const char* among = nullptr, const double* alone = nullptr,
                     bool laneFine = false) {
    long first = 0; /* the place of the set's first pattern */
    IcrLaneList lanes;
    for (IcrPatternSet* set = sets; set; set = set->next) {
        const IcrIndex* index = icrIndexOf(set);
        if (!index && early) {
            for (IcrPattern* pat = set->patterns; pat; pat = pat->next)
                first++;
            continue;
        }
        if (!index) {
            for (IcrPattern* pat = set->patterns; pat; pat = pat->next, first++) {
                IcrEntry e;
                icrEntryOf(pat, &e);
                if (e.orient != 0 && !icrMeetsAlone(e.orient, map->angle)) continue;
                if (among && (!pat->id[0] || pat->id[1] || !std::strchr(among, pat->id[0])))
                    continue;
                const IcrBlocks* p = icrProbeBlocks(turned, e, 0);
                f(e, first,
                  int32_t(icrBlockBound<ICR_COARSE_SLOTS, ICR_COARSE_SIDE>(p->coarse,
                                                                           pat->blocks.coarse)));
            }
            continue;
        }
        for (int32_t r = 0; r < index->runs; r++) {
            const IcrRun& run = index->run[r];
            if (run.orient != 0 && !icrMeetsAlone(run.orient, map->angle)) continue;
            const int16_t* u = icrGroupProbe(run.orient, turned);
            const int16_t* uFine = icrGroupProbeFine(run.orient, turned);
            /* what the bound of a pattern for upright text alone must clear beyond *lim */
            const double lift =
                run.orient == ICR_UPRIGHT_ALONE
                    ? icrAloneLift(turned.ownRoot) * double(ICR_COARSE_SIDE * ICR_COARSE_SIDE)
                    : 0;
            const bool ink = turned.ownRoot >= 1; /* else every group is read whole */
            IcrSpread spread;
            if (wide) icrSpreadOf(u, &spread);
            const double* own = run.orient == ICR_UPRIGHT_ALONE ? alone : nullptr;
            for (int32_t from = run.first; from < run.end; from += ICR_HEAD_CHUNK) {
                const int32_t to = std::min(run.end, from + ICR_HEAD_CHUNK);
                /* the groups of the chunk whose head reaches the limit so far (a group not
                 * plain is read whole), with the head's bound */
                int32_t read[ICR_HEAD_CHUNK + ICR_LANES];
                double key[ICR_HEAD_CHUNK], root[ICR_HEAD_CHUNK];
                int32_t n = 0;
                const double need = own ? *own : *lim + lift;
                /* whether the fine tops of the heads that reach are still to be tested */
                bool fineTops = true;
                if (known) {
                    n = icrKnownReach<wide>(index->keys, from, to, need, band, early, read, key);
                    for (int32_t i = 0; i < n; i++) {
                        const uint32_t k = uint32_t(read[i]);
                        root[i] = index->blocks[k / ICR_LANES].topRoot[k % ICR_LANES];
                    }
                } else if (ink && !early && band == HUGE_VAL && !among) {
                    /* the heads eight at a time (icrHeadBlock), the block's heads outside the
                     * chunk passed over; those that reach are gathered over the chunk, then
                     * the fine top of each is tested (a group read whole reaches without) */
                    const double fine = need * ICR_FINE_SHARE;
                    const int32_t base = from / ICR_LANES * ICR_LANES;
                    double keys[ICR_HEAD_CHUNK + ICR_LANES];
                    int32_t heads[ICR_HEAD_CHUNK + ICR_LANES];
                    int32_t reaching = 0;
                    for (int32_t b = from / ICR_LANES; b * ICR_LANES < to; b++) {
                        const int32_t k0 = std::max(from, b * ICR_LANES),
                                      k1 = std::min(to, (b + 1) * ICR_LANES);
                        uint32_t reach = icrBlockReach<wide>(index->blocks[b], u, need,
                                                             keys + (b * ICR_LANES - base));
                        if (k1 - k0 < ICR_LANES) {
                            reach &= (1u << (k1 - b * ICR_LANES)) - 1;
                            reach &= ~((1u << (k0 - b * ICR_LANES)) - 1);
                        }
                        reaching = icrGatherAt<wide>(reach, b * ICR_LANES, heads, reaching);
                    }
                    /* kept without a branch on the test, whose outcome is a toss-up: a whole
                     * group's fine top is read for nothing */
                    for (int32_t j = 0; j < reaching; j++) {
                        const int32_t k = heads[j];
                        const double at = keys[k - base];
                        /* a group's number is never negative */
                        const uint32_t b = uint32_t(k) / ICR_LANES, l = uint32_t(k) % ICR_LANES;
                        read[n] = k;
                        key[n] = at;
                        n += int32_t(at == HUGE_VAL) |
                             int32_t(!(icrFineEnvelope<wide>(uFine, index->fineTop[k]) *
                                           index->blocks[b].topRoot[l] <
                                       fine));
                    }
                    fineTops = false;
                } else
                    for (int32_t k = from; k < to; k++) {
                        const IcrGroupHead& h = index->heads[k];
                        const bool plain = h.plain == h.used && ink;
                        const bool label = !among || (h.label && std::strchr(among, h.label));
                        read[n] = k;
                        key[n] = plain ? double(icrEnvelope<wide>(u, h.top)) * h.topRoot : HUGE_VAL;
                        root[n] = h.topRoot;
                        const bool high = plain & (key[n] >= band);
                        n += !(key[n] < need) & (high == early) & label;
                    }
                /* the fine blocks' bound of each whole group: icrBelow's second test of every
                 * lane at once (its limit a quarter of the coarse one's), against the limit so
                 * far.  Above a floor half the heads reach and most of their groups fail it. */
                if (fineTops) {
                    int32_t kept = 0;
                    const double fine = need * ICR_FINE_SHARE;
                    for (int32_t i = 0; i < n; i++) {
                        if (i + 2 < n) icrFetch<ICR_FINE_SLOTS>(index->fineTop[read[i + 2]]);
                        read[kept] = read[i];
                        key[kept] = key[i];
                        /* without a branch on the test, a toss-up */
                        kept += int32_t(key[i] == HUGE_VAL) |
                                int32_t(!(icrFineEnvelope<wide>(uFine, index->fineTop[read[i]]) *
                                              root[i] <
                                          fine));
                    }
                    n = kept;
                }
                /* the lanes to meet f, in the order f met them one group at a time: first
                 * gathered over the chunk's groups without a branch a lane, then tested
                 * (the limit only rises, so a lane gathered against an older one is tested
                 * anew against the newest) */
                IcrLaneList& list = lanes;
                int32_t m = 0;
                for (int32_t i = 0; i < n; i++) {
                    const int32_t k = read[i];
                    if (i + 1 < n) icrFetch<ICR_GROUP_READ>(&index->lanes[read[i + 1]]);
                    const IcrLaneGroup& g = index->lanes[k];
                    int32_t dots[ICR_LANES], rest[ICR_LANES];
                    if (key[i] == HUGE_VAL) {
                        icrGroupDots<wide>(g, u, spread, dots);
                        /* no fine test of these */
                        for (int l = 0; l < ICR_LANES; l++)
                            rest[l] = -1;
                        m = icrGather<wide>(g.used, k, dots, rest, list, m);
                        continue;
                    }
                    /* the limit may have risen since the chunk's test */
                    const double now = own ? *own : *lim + lift;
                    if (key[i] < now) continue;
                    /* icrBelow's first test on every lane at once */
                    const uint32_t reach =
                        icrReaching<wide>(g, u, spread, now, dots, rest) & g.used;
                    if (!laneFine)
                        for (int l = 0; l < ICR_LANES; l++)
                            rest[l] = -1;
                    m = icrGather<wide>(reach, k, dots, rest, list, m);
                }
                double laneNow = own ? *own : *lim + lift;
                for (int32_t j = 0; j < m; j++) {
                    const int32_t at = list.at[j];
                    const IcrLaneGroup& g = index->lanes[uint32_t(at) / ICR_LANES];
                    const uint32_t l = uint32_t(at) % ICR_LANES;
                    if (list.rest[j] >= 0 &&
                        icrFineBelow<wide>(uFine, index->fine[at], list.rest[j], g.invRoot[l],
                                           laneNow))
                        continue;
                    f(g.lane[l], first + g.entry[l], list.dot[j]);
                    laneNow = own ? *own : *lim + lift;
                }
            }
        }
        first += index->count;
    }
}

/* The candidates in order, past the gate while a candidate's coarse score beats the best so
 * far, as several orientations are searched; the bound spares the fine score of those that
 * cannot beat it. */
IcrWinner icrSearchGated(IcrPatternSet* sets, const IcrPattern* probe, const IcrTurned& turned,
                         double probeRoot, const IcrOrientationMap* maps) {
    IcrWinner w;
    IcrFloor beat = icrFloorOf(w.score + 1, probeRoot);
    icrEachCandidate(
        sets, maps, turned,
        [&](const IcrEntry& e, const IcrOrientationMap* map, int m, long at, const auto& dot) {
            if (!e.canWin || !icrPassesGate(probe, e.pat, map, w.score)) return;
            if (w.score >= 0 && icrBelow(turned, e, m, beat, dot())) return;
            const int32_t score = icrScoreUnder(probe, turned, e.pat, map, m);
            if (score > w.score)
                w = {score, e.pat, map, at}, beat = icrFloorOf(score + 1, probeRoot);
        });
    return w;
}

/* The limit of a coarse dot times invRoot below which icrBelow passes over a candidate
 * (none while there is no score to beat). */
double icrCoarseLimit(const IcrFloor& f, int32_t score) {
    constexpr double coarse = ICR_COARSE_SIDE * ICR_COARSE_SIDE;
    return score >= 0 ? f.limit * coarse : -HUGE_VAL;
}

/* The best of the candidates that an earlier one does not tie or beat: of the fine score,
 * the highest; of the place in the lists, the first.  The candidates come in any order
 * (icrEachReaching, band and early as it takes them): each is passed over when its bound
 * cannot beat the best so far, or tie it from an earlier place.  w (pattern null: a floor to
 * beat) starts the search.  Kinded, kinds takes in the best of each kind, and a pattern for
 * upright text alone is passed over only when it can neither beat the winner nor the best of
 * both kinds on their footing. */
template <bool wide, bool kinded = false>
IcrWinner icrSearchBest(IcrPatternSet* sets, const IcrPattern* probe, const IcrTurned& turned,
                        double probeRoot, const IcrOrientationMap* map, IcrWinner w,
                        double band = HUGE_VAL, bool early = false, bool known = false,
                        const char* among = nullptr, IcrKinds* kinds = nullptr) {
    /* a floor without a pattern is beaten only */
    IcrFloor tie = icrFloorOf(w.pat ? w.score : w.score + 1, probeRoot),
             beat = icrFloorOf(w.score + 1, probeRoot);
    double lim = icrCoarseLimit(tie, w.score);
    /* the floors of the patterns for upright text alone, kinded: those of the winner, or the
     * discounted score whose kept part beats the footing's best when lower */
    IcrFloor aloneTie = tie, aloneBeat = beat;
    double aloneLim = 0;
    auto footing = [&] {
        const int32_t over =
            std::max(kinds->plain, kinds->alone) + kinds->keep + 1 - ICR_UPRIGHT_ALONE_DISCOUNT;
        aloneTie = icrFloorOf(std::min(over, w.pat ? w.score : w.score + 1), probeRoot);
        aloneBeat = icrFloorOf(std::min(over, w.score + 1), probeRoot);
        aloneLim = icrCoarseLimit(aloneTie, w.score) +
                   icrAloneLift(probeRoot) * double(ICR_COARSE_SIDE * ICR_COARSE_SIDE);
    };
    if constexpr (kinded) {
        if (w.pat) icrKindsMeet(kinds, w.pat->orient, w.score);
        footing();
    }
    icrEachReaching<wide>(
        sets, map, turned, &lim,
        [&](const IcrEntry& e, long at, int32_t dot) {
            if ((w.pat && at == w.at) || !e.canWin) return;
            const bool earlier = w.pat && at < w.at;
            const bool own = kinded && e.orient == ICR_UPRIGHT_ALONE;
            if (w.score >= 0 &&
                icrBelow<wide>(turned, e, 0,
                               own ? (earlier ? aloneTie : aloneBeat) : (earlier ? tie : beat),
                               dot))
                return;
            const int32_t score = icrScoreUnder(probe, turned, e.pat, map, 0);
            if constexpr (kinded) icrKindsMeet(kinds, e.orient, score);
            if (score > w.score || (score == w.score && earlier)) {
                w = {score, e.pat, map, at};
                tie = icrFloorOf(w.score, probeRoot), beat = icrFloorOf(w.score + 1, probeRoot);
                lim = icrCoarseLimit(tie, w.score);
            }
            if constexpr (kinded) footing();
        },
        band, early, known, among, kinded ? &aloneLim : nullptr, true);
    return w;
}

/* The winner's label, orientation and size estimate, as the search reports them; a winner
 * without one of the two scales gets the other in its place. */
void icrTake(const IcrWinner& w, const IcrPattern* probe, int32_t* label, int32_t* orientation,
             int32_t* size) {
    IcrPattern* pat = w.pat;
    int32_t angle = w.map->angle;
    if (angle < 0)
        angle += 360;
    else if (angle > 360)
        angle -= 360;
    if (pat->gsize < 1) pat->gsize = pat->size;
    if (pat->size < 1) pat->size = pat->gsize;
    const int32_t estimate = int32_t(probe->gsize) * pat->size / pat->gsize;
    for (int k = 0; k < ICR_ID_BYTES; k++)
        label[k] = int32_t(static_cast<signed char>(pat->id[k]));
    *orientation = angle;
    *size = estimate < 1 ? 1 : estimate;
}

/* A seed of a one-orientation search: the candidate of the highest coarse bound in the plain
 * lane group of the highest envelope, whose bound *most receives; none without such a group
 * (*most is then left).  Any candidate would do: a high one lets the search pass over more at
 * once.  The indexes' keys receive the bounds of the heads of the map's groups. */
template <bool wide>
IcrWinner icrSeed(IcrPatternSet* sets, const IcrOrientationMap* map, const IcrTurned& turned,
                  double* most) {
    IcrWinner w;
    if (turned.ownRoot < 1) return w;
    const IcrLaneGroup* pick = nullptr;
    uint32_t pickUsed = 0;
    const int16_t* pickProbe = nullptr;
    long first = 0, pickFirst = 0;
    double top = -1;
    for (IcrPatternSet* set = sets; set; set = set->next) {
        const IcrIndex* index = icrIndexOf(set);
        if (!index) {
            for (const IcrPattern* pat = set->patterns; pat; pat = pat->next)
                first++;
            continue;
        }
        for (int32_t r = 0; r < index->runs; r++) {
            const IcrRun& run = index->run[r];
            if (run.orient != 0 && !icrMeetsAlone(run.orient, map->angle)) continue;
            const int16_t* u = icrGroupProbe(run.orient, turned);
            /* the heads eight at a time, those of a block outside the run passed over; a
             * group read whole has the key HUGE_VAL */
            for (int32_t b = run.first / ICR_LANES; b * ICR_LANES < run.end; b++) {
                double keys[ICR_LANES];
                icrBlockReach<wide>(index->blocks[b], u, HUGE_VAL, keys);
                const int32_t k0 = std::max(run.first, b * ICR_LANES),
                              k1 = std::min(run.end, (b + 1) * ICR_LANES);
                if (k1 - k0 == ICR_LANES) {
                    /* a block within the run: its keys at once, and its highest (the first
                     * of equal ones) taken as the keys one by one would take it */
                    std::memcpy(index->keys + k0, keys, sizeof keys);
                    const int l = icrBlockTop<wide>(keys, top);
                    if (l >= 0)
                        top = keys[l], pick = &index->lanes[k0 + l],
                        pickUsed = index->lanes[k0 + l].used, pickProbe = u, pickFirst = first;
                    continue;
                }
                for (int32_t k = k0; k < k1; k++) {
                    const double key = index->keys[k] = keys[k - b * ICR_LANES];
                    if (key == HUGE_VAL) continue;
                    if (key > top)
                        top = key, pick = &index->lanes[k], pickUsed = index->lanes[k].used,
                        pickProbe = u, pickFirst = first;
                }
            }
        }
        first += index->count;
    }
    if (!pick) return w;
    *most = top;
    int32_t dots[ICR_LANES];
    IcrSpread spread;
    icrSpreadOf(pickProbe, &spread);
    icrGroupDots<wide>(*pick, pickProbe, spread, dots);
    top = -1;
    for (uint32_t used = pickUsed; used; used &= used - 1) {
        const int l = __builtin_ctz(used);
        const double key = double(dots[l]) * pick->invRoot[l];
        if (key > top)
            top = key, w = {ICR_NO_SCORE, pick->lane[l].pat, map, pickFirst + pick->entry[l]};
    }
    return w;
}

/* The groups a one-orientation search reads first: those whose head's bound is at least this
 * share of the highest.  The winner is mostly among them, and the rest are then passed over
 * against its score (a higher share leaves it out more often, a lower one reads more groups
 * before the rest). */
constexpr double ICR_NEAR_TOP = 0.9;

/* One orientation: the best fine score of all candidates, the first on ties.  A candidate of
 * a high bound is scored first, then the groups near the highest bound, so that the bound
 * passes over nearly every other. */
template <bool wide>
IcrWinner icrSearchOne(IcrPatternSet* sets, const IcrPattern* probe, const IcrTurned& turned,
                       double probeRoot, const IcrOrientationMap* map, IcrKinds* kinds) {
    double most = HUGE_VAL;
    IcrWinner w = icrSeed<wide>(sets, map, turned, &most);
    if (!w.pat) {
        /* the candidate of the highest bound; the walk passes over the keys below the
         * highest so far */
        double top = -1;
        icrEachReaching<wide>(sets, map, turned, &top,
                              [&](const IcrEntry& e, long at, int32_t dot) {
                                  if (!e.canWin) return;
                                  const double key = icrCoarseKey(turned, e, 0, dot);
                                  if (key > top) top = key, w = {ICR_NO_SCORE, e.pat, map, at};
                              });
    }
    if (!w.pat) return w;
    w.score = icrScoreUnder(probe, turned, w.pat, map, 0);
    const double band = most * ICR_NEAR_TOP;
    /* with a seed the keys are known */
    const bool known = most < HUGE_VAL;
    if (kinds) {
        w = icrSearchBest<wide, true>(sets, probe, turned, probeRoot, map, w, band, true, known,
                                      nullptr, kinds);
        return icrSearchBest<wide, true>(sets, probe, turned, probeRoot, map, w, band, false, known,
                                         nullptr, kinds);
    }
    w = icrSearchBest<wide>(sets, probe, turned, probeRoot, map, w, band, true, known);
    return icrSearchBest<wide>(sets, probe, turned, probeRoot, map, w, band, false, known);
}

/* The one-orientation searches compiled for the wide vector steps, every step inlined. */
__attribute__((target("avx2"), flatten)) IcrWinner
icrSearchOneWide(IcrPatternSet* sets, const IcrPattern* probe, const IcrTurned& turned,
                 double probeRoot, const IcrOrientationMap* map, IcrKinds* kinds) {
    return icrSearchOne<true>(sets, probe, turned, probeRoot, map, kinds);
}

__attribute__((target("avx2"), flatten)) IcrWinner
icrSearchBestWide(IcrPatternSet* sets, const IcrPattern* probe, const IcrTurned& turned,
                  double probeRoot, const IcrOrientationMap* map, IcrWinner w, const char* among,
                  IcrKinds* kinds) {
    if (kinds)
        return icrSearchBest<true, true>(sets, probe, turned, probeRoot, map, w, HUGE_VAL, false,
                                         false, among, kinds);
    return icrSearchBest<true>(sets, probe, turned, probeRoot, map, w, HUGE_VAL, false, false,
                               among);
}

/* icrSearchOne and icrSearchBest in the widest steps the machine has. */
IcrWinner icrSearchOneAny(IcrPatternSet* sets, const IcrPattern* probe, const IcrTurned& turned,
                          double probeRoot, const IcrOrientationMap* map,
                          IcrKinds* kinds = nullptr) {
    return icrHaveAvx2 ? icrSearchOneWide(sets, probe, turned, probeRoot, map, kinds)
                       : icrSearchOne<false>(sets, probe, turned, probeRoot, map, kinds);
}

IcrWinner icrSearchBestAny(IcrPatternSet* sets, const IcrPattern* probe, const IcrTurned& turned,
                           double probeRoot, const IcrOrientationMap* map, IcrWinner w,
                           const char* among = nullptr, IcrKinds* kinds = nullptr) {
    if (icrHaveAvx2) return icrSearchBestWide(sets, probe, turned, probeRoot, map, w, among, kinds);
    if (kinds)
        return icrSearchBest<false, true>(sets, probe, turned, probeRoot, map, w, HUGE_VAL, false,
                                          false, among, kinds);
    return icrSearchBest<false>(sets, probe, turned, probeRoot, map, w, HUGE_VAL, false, false,
                                among);
}

/* icrMatchAmong's answer for the pattern found with its score. */
int icrAmongFound(const IcrPattern* found, int32_t best, const IcrPattern* probe, int32_t* label,
                  int32_t* size, int32_t* confidence) {
    for (int k = 0; k < ICR_ID_BYTES; k++)
        label[k] = int32_t(static_cast<signed char>(found->id[k]));
    const int32_t gsize = found->gsize < 1 ? found->size : found->gsize;
    const int32_t psize = found->size < 1 ? found->gsize : found->size;
    const int32_t estimate = int32_t(probe->gsize) * psize / gsize;
    *size = estimate < 1 ? 1 : estimate;
    if (confidence) *confidence = best < 0 ? 0 : best * 100 / 255;
    return 1;
}

/* The answers of the last searches at one orientation, by their probes.  The split of a
 * touching group reads the same pixels again and again (the same columns with another need,
 * joined or not, or with blank columns beside them), and a search's answer is its probe's
 * alone while the sets stand: no index dropped since (icrDropCount), every set's index made
 * for its list as it is.  An answer is exact (the first best, or none), or a floor that no
 * candidate beats.  Kept per thread. */
constexpr int ICR_RECENT = 512;
static_assert(ICR_RECENT % 8 == 0, "the entries are met eight at a time");

struct IcrRecentEntry {
    uint8_t cells[ICR_CELLS];
    IcrBlocks blocks;
    const IcrPatternSet* sets;
    int16_t angle;
    bool exact;
    int32_t score; /* exact: the best's (ICR_NO_SCORE: none); else the floor */
    IcrPattern* pat;
};

struct IcrRecent {
    uint64_t drops = 0;
    int32_t count = 0, next = 0;
    int32_t sumsqrs[ICR_RECENT]; /* of the entries' probes, read first */
    IcrRecentEntry entry[ICR_RECENT];
};

thread_local IcrRecent icrRecent;

/* Whether the answers kept hold for sets: none dropped since, and every set indexed as its
 * list stands (a list grown at its head without a drop is caught as icrIndexOf catches it). */
bool icrRecentHolds(const IcrPatternSet* sets) {
    IcrRecent& r = icrRecent;
    if (r.drops != icrDropCount) r.drops = icrDropCount, r.count = r.next = 0;
    for (const IcrPatternSet* set = sets; set; set = set->next)
        if (!set->index || set->index->head != set->patterns) return false;
    return true;
}

/* The kept answer for probe under the map of angle, or null. */
IcrRecentEntry* icrRecall(const IcrPatternSet* sets, const IcrPattern* probe, int16_t angle) {
    if (!icrRecentHolds(sets)) return nullptr;
    IcrRecent& r = icrRecent;
    /* the entries whose sumsqrs is the probe's, eight at a time in one step */
    for (int32_t b = 0; b < r.count; b += 8) {
        const __m128i x = _mm_set1_epi32(probe->sumsqrs);
        const auto* at = reinterpret_cast<const __m128i*>(r.sumsqrs + b);
        uint32_t same =
            uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_loadu_si128(at), x)))) |
            uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_loadu_si128(at + 1), x))))
                << 4;
        for (; same; same &= same - 1) {
            const int32_t i = b + __builtin_ctz(same);
            if (i >= r.count) break;
            IcrRecentEntry& e = r.entry[i];
            if (e.sets == sets && e.angle == angle &&
                std::memcmp(e.cells, &probe->cells[0][0], ICR_CELLS) == 0 &&
                std::memcmp(&e.blocks, &probe->blocks, sizeof e.blocks) == 0)
                return &e;
        }
    }
    return nullptr;
}

/* Keeps an answer for probe: an exact one replaces a floor, a lower floor a higher one. */
void icrRemember(const IcrPatternSet* sets, const IcrPattern* probe, int16_t angle, bool exact,
                 int32_t score, IcrPattern* pat) {
    if (!icrRecentHolds(sets)) return;
    IcrRecentEntry* e = icrRecall(sets, probe, angle);
    if (e) {
        if (exact || (!e->exact && score < e->score))
            e->exact = exact, e->score = score, e->pat = pat;
        return;
    }
    IcrRecent& r = icrRecent;
    const int32_t i = r.next;
    r.next = (r.next + 1) % ICR_RECENT;
    r.count = std::max(r.count, i + 1);
    r.sumsqrs[i] = probe->sumsqrs;
    e = &r.entry[i];
    std::memcpy(e->cells, &probe->cells[0][0], ICR_CELLS);
    e->blocks = probe->blocks;
    e->sets = sets;
    e->angle = angle;
    e->exact = exact;
    e->score = score;
    e->pat = pat;
}

} // namespace

void icrForgetAnswers(void) {
    icrRecent.count = icrRecent.next = 0;
}

int icrMatchPattern(IcrPatternSet* sets, const IcrPattern* probe, int32_t* label,
                    int32_t* confidence, int32_t* orientation, int32_t* size, int32_t* bestScore,
                    IcrPattern** bestPattern, const IcrOrientationMap* maps, IcrKinds* kinds) {
    if (!bestScore || !bestPattern || !confidence || !probe || !orientation || !size || !label)
        return 0;
    label[0] = 0;
    *orientation = 0;
    *size = probe->gsize;
    *bestPattern = nullptr;
    if (kinds) kinds->plain = kinds->alone = ICR_NO_SCORE;
    /* Maps exist only after the tables were built. */
    if (!icrProductTable) maps = nullptr;

    IcrTurned turned;
    icrTurnAll(probe, maps, &turned);
    const double probeRoot = std::sqrt(double(probe->sumsqrs));
    IcrWinner w;
    if (maps && maps->next) {
        /* which meets no pattern for upright text alone */
        w = icrSearchGated(sets, probe, turned, probeRoot, maps);
        if (kinds && w.pat) icrKindsMeet(kinds, w.pat->orient, w.score);
    } else if (maps) {
        /* the kinds are known of a search alone */
        const IcrRecentEntry* known = kinds ? nullptr : icrRecall(sets, probe, maps->angle);
        if (known && known->exact)
            w = {known->score, known->pat, maps, -1};
        else {
            w = icrSearchOneAny(sets, probe, turned, probeRoot, maps, kinds);
            icrRemember(sets, probe, maps->angle, true, w.score, w.pat);
        }
    }
    if (w.pat) {
        icrTake(w, probe, label, orientation, size);
        *bestPattern = w.pat;
    }
    *confidence = w.score < 0 ? 0 : w.score * 100 / 255;
    *bestScore = w.score;
    return 1;
}

int icrMatchAbove(IcrPatternSet* sets, const IcrPattern* probe, int32_t floor,
                  const IcrOrientationMap* maps, int32_t* label, int32_t* confidence,
                  int32_t* orientation, int32_t* size) {
    if (!probe || !label || !confidence || !orientation || !size || !icrProductTable || !maps)
        return 0;
    IcrTurned turned;
    icrTurnAll(probe, maps, &turned);
    const double probeRoot = std::sqrt(double(probe->sumsqrs));
    /* the gate follows the best so far: the full search, then the floor; with one
     * orientation the first of the best above the floor is the first of the best, and the
     * floor spares the search for a seed */
    IcrWinner w;
    if (maps->next)
        w = icrSearchGated(sets, probe, turned, probeRoot, maps);
    else if (const IcrRecentEntry* known = icrRecall(sets, probe, maps->angle);
             known && (known->exact || floor >= known->score)) {
        if (!known->exact) return 0;
        w = {known->score, known->pat, maps, -1};
    } else {
        w = icrSearchBestAny(sets, probe, turned, probeRoot, maps,
                             IcrWinner{floor, nullptr, maps, -1});
        /* found above the floor, the first of the best; else nothing beats the floor */
        if (w.pat)
            icrRemember(sets, probe, maps->angle, true, w.score, w.pat);
        else
            icrRemember(sets, probe, maps->angle, false, floor, nullptr);
    }
    if (!w.pat || w.score <= floor) return 0;
    icrTake(w, probe, label, orientation, size);
    *confidence = w.score * 100 / 255;
    return 1;
}

int icrMatchAmong(const IcrPatternSet* sets, const IcrPattern* probe, const char* among,
                  int32_t angle, const IcrOrientationMap* maps, int32_t* label, int32_t* size,
                  int32_t* confidence, IcrKinds* kinds) {
    if (kinds) kinds->plain = kinds->alone = ICR_NO_SCORE;
    if (!probe || !label || !size || !icrProductTable) return 0;
    const IcrOrientationMap* map = maps;
    int m = 0;
    while (map && map->angle != angle)
        map = map->next, m++;
    if (!map) return 0;
    const bool alone = !maps->next;
    IcrTurned turned;
    if (alone) {
        /* the one orientation's search over the patterns of those labels alone: the same
         * candidates, the first best in the lists (the sets' index is made as a search
         * makes it) */
        icrTurnAll(probe, maps, &turned);
        const IcrWinner w =
            icrSearchBestAny(const_cast<IcrPatternSet*>(sets), probe, turned,
                             std::sqrt(double(probe->sumsqrs)), map, IcrWinner{}, among, kinds);
        if (!w.pat) return 0;
        return icrAmongFound(w.pat, w.score, probe, label, size, confidence);
    }
    if (m < ICR_TURNED_MAPS) icrTurnProbe(&probe->cells[0][0], map, turned.cells[m]);
    int32_t best = ICR_NO_SCORE;
    const IcrPattern* found = nullptr;
    for (const IcrPatternSet* set = sets; set; set = set->next)
        for (const IcrPattern* pat = set->patterns; pat; pat = pat->next) {
            const char ch = pat->id[0];
            if (among && (!ch || pat->id[1] || !std::strchr(among, ch))) continue;
            if (pat->orient != 0 && pat->orient != angle &&
                !(alone && icrMeetsAlone(pat->orient, angle)))
                continue;
            if (pat->gsize < 1 && pat->size < 1) continue;
            int32_t score = icrScoreUnder(probe, turned, pat, map, m);
            if (kinds) icrKindsMeet(kinds, pat->orient, score);
            if (score > best) best = score, found = pat;
        }
    if (!found) return 0;
    return icrAmongFound(found, best, probe, label, size, confidence);
}
