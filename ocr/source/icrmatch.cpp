/*
 * icrmatch.cpp - the correlation of a probe with the stored patterns.
 *
 *   icrMatchPattern, icrMatchAmong
 *
 * A coarse score over 25 cells decides whether a candidate is worth the full 400-cell
 * correlation: only candidates whose coarse score beats the best so far pay for it.  Every
 * product is a look-up in the product table, and a map turns the probe with one indirection
 * per cell.
 */
#include "icrpriv.h"

#include <cmath>
#include <cstring>

namespace {

/* The coarse cells: rows and columns 0, 4, 8, 12 and 16. */
constexpr int ICR_COARSE_STEP = 4;
constexpr int ICR_COARSE_LAST = 16;
constexpr int ICR_COARSE_CELLS = 25;

/* 255 * sum / sqrt(a * b) truncated and capped at 255; 0 unless both a and b are 1 or more. */
int32_t icrScore(int32_t sum, int32_t a, int32_t b) {
    if (a < 1 || b < 1) return 0;
    double score = double(sum * 255) / std::sqrt(double(a) * double(b));
    return score >= 255.0 ? 255 : int32_t(score);
}

/* The coarse score of pattern cells p against probe cells u seen through index (null: the
 * cells stand where they are); cells marked outside are left out of all three totals. */
int32_t icrCoarseScore(const uint8_t* u, const uint8_t* p, const int16_t* index) {
    int32_t sum = 0, su = 0, sp = 0;
    for (int a = 0; a <= ICR_COARSE_LAST; a += ICR_COARSE_STEP)
        for (int b = 0; b <= ICR_COARSE_LAST; b += ICR_COARSE_STEP) {
            int k = a * ICR_GRID + b;
            int s = index ? index[k] : k;
            if (s < 0) continue;
            const int32_t* uRow = icrProductTable[u[s]];
            sum += uRow[p[k]];
            su += uRow[u[s]];
            sp += icrProductTable[p[k]][p[k]];
        }
    return icrScore(sum / ICR_COARSE_CELLS, su / ICR_COARSE_CELLS, sp / ICR_COARSE_CELLS);
}

/* The total of the products over all cells, divided by the number of cells. */
int32_t icrFineSum(const uint8_t* u, const uint8_t* p, const int16_t* index) {
    int32_t sum = 0;
    if (index) {
        for (int k = 0; k < ICR_CELLS; k++)
            if (index[k] >= 0) sum += icrProductTable[u[index[k]]][p[k]];
    } else {
        for (int k = 0; k < ICR_CELLS; k++)
            sum += icrProductTable[u[k]][p[k]];
    }
    return sum / ICR_CELLS;
}

} // namespace

int icrMatchPattern(IcrPatternSet* sets, const IcrPattern* probe, int32_t* label,
                    int32_t* confidence, int32_t* orientation, int32_t* size, int32_t* bestScore,
                    IcrPattern** bestPattern, const IcrOrientationMap* maps) {
    if (!bestScore || !bestPattern || !confidence || !probe || !orientation || !size || !label)
        return 0;
    int32_t best = ICR_NO_SCORE;
    label[0] = 0;
    *orientation = 0;
    *size = probe->gsize;
    *bestPattern = nullptr;
    /* Maps exist only after the tables were built. */
    if (!icrProductTable) maps = nullptr;

    const uint8_t* u = &probe->cells[0][0];
    for (IcrPatternSet* set = sets; set; set = set->next)
        for (IcrPattern* pat = set->patterns; pat; pat = pat->next) {
            const uint8_t* p = &pat->cells[0][0];
            for (const IcrOrientationMap* map = maps; map; map = map->next) {
                if (pat->orient != 0 && pat->orient != map->angle) continue;
                /* A pattern learnt at this angle is compared as it stands. */
                const int16_t* index = pat->orient == 0 ? map->index : nullptr;
                if (icrCoarseScore(u, p, index) <= best) continue;
                int32_t score = icrScore(icrFineSum(u, p, index), probe->sumsqrs, pat->sumsqrs);
                if (score <= best) continue;

                int32_t angle = map->angle;
                if (angle < 0)
                    angle += 360;
                else if (angle > 360)
                    angle -= 360;
                if (pat->gsize < 1 && pat->size < 1) continue;
                if (pat->gsize < 1) pat->gsize = pat->size;
                if (pat->size < 1) pat->size = pat->gsize;
                int32_t estimate = int32_t(probe->gsize) * pat->size / pat->gsize;
                for (int k = 0; k < ICR_ID_BYTES; k++)
                    label[k] = int32_t(static_cast<signed char>(pat->id[k]));
                best = score;
                *orientation = angle;
                *size = estimate < 1 ? 1 : estimate;
                *bestPattern = pat;
            }
        }
    *confidence = best < 0 ? 0 : best * 100 / 255;
    *bestScore = best;
    return 1;
}

int icrMatchAmong(const IcrPatternSet* sets, const IcrPattern* probe, const char* among,
                  int32_t angle, const IcrOrientationMap* maps, int32_t* label, int32_t* size) {
    if (!probe || !label || !size || !icrProductTable) return 0;
    const IcrOrientationMap* map = maps;
    while (map && map->angle != angle)
        map = map->next;
    if (!map) return 0;
    const uint8_t* u = &probe->cells[0][0];
    int32_t best = ICR_NO_SCORE;
    const IcrPattern* found = nullptr;
    for (const IcrPatternSet* set = sets; set; set = set->next)
        for (const IcrPattern* pat = set->patterns; pat; pat = pat->next) {
            const char ch = pat->id[0];
            if (among && (!ch || pat->id[1] || !std::strchr(among, ch))) continue;
            if (pat->orient != 0 && pat->orient != angle) continue;
            if (pat->gsize < 1 && pat->size < 1) continue;
            const uint8_t* p = &pat->cells[0][0];
            const int16_t* index = pat->orient == 0 ? map->index : nullptr;
            if (icrCoarseScore(u, p, index) <= best) continue;
            int32_t score = icrScore(icrFineSum(u, p, index), probe->sumsqrs, pat->sumsqrs);
            if (score > best) best = score, found = pat;
        }
    if (!found) return 0;
    for (int k = 0; k < ICR_ID_BYTES; k++)
        label[k] = int32_t(static_cast<signed char>(found->id[k]));
    const int32_t gsize = found->gsize < 1 ? found->size : found->gsize;
    const int32_t psize = found->size < 1 ? found->gsize : found->size;
    const int32_t estimate = int32_t(probe->gsize) * psize / gsize;
    *size = estimate < 1 ? 1 : estimate;
    return 1;
}
