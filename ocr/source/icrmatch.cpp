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
 */
#include "icrpriv.h"

#include <cmath>
#include <cstring>

namespace {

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
int32_t icrFineSum(const uint8_t* u, const uint8_t* p, const int16_t* index) {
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

/* The probe's cells as the map shows them, 0 where it marks outside: the products there are
 * then 0, as leaving those cells out makes them. */
void icrTurnProbe(const uint8_t* u, const IcrOrientationMap* map, uint8_t* turned) {
    for (int k = 0; k < ICR_CELLS; k++)
        turned[k] = map->index[k] >= 0 ? u[map->index[k]] : 0;
}

/* The turned probes of the first maps, for icrMatchPattern and icrMatchAmong. */
struct IcrTurned {
    uint8_t cells[ICR_TURNED_MAPS][ICR_CELLS];
};

/* The fine score of pattern pat against the probe under map number m (the pattern's own
 * cells as they stand when it was learnt at the map's angle). */
int32_t icrScoreUnder(const IcrPattern* probe, const IcrTurned& turned, const IcrPattern* pat,
                      const IcrOrientationMap* map, int m) {
    const uint8_t* u = &probe->cells[0][0];
    const uint8_t* p = &pat->cells[0][0];
    int32_t sum;
    if (pat->orient != 0)
        sum = icrFineSum(u, p, nullptr);
    else if (m < ICR_TURNED_MAPS)
        sum = icrFineSum(turned.cells[m], p, nullptr);
    else
        sum = icrFineSum(u, p, map->index);
    return icrScore(sum, probe->sumsqrs, pat->sumsqrs);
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
    int m = 0;
    for (const IcrOrientationMap* map = maps; map && m < ICR_TURNED_MAPS; map = map->next, m++)
        icrTurnProbe(&probe->cells[0][0], map, turned->cells[m]);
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

    IcrTurned turned;
    icrTurnAll(probe, maps, &turned);
    const bool gate = maps && maps->next;
    for (IcrPatternSet* set = sets; set; set = set->next)
        for (IcrPattern* pat = set->patterns; pat; pat = pat->next) {
            int m = 0;
            for (const IcrOrientationMap* map = maps; map; map = map->next, m++) {
                if (pat->orient != 0 && pat->orient != map->angle) continue;
                if (gate && !icrPassesGate(probe, pat, map, best)) continue;
                int32_t score = icrScoreUnder(probe, turned, pat, map, m);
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
                  int32_t angle, const IcrOrientationMap* maps, int32_t* label, int32_t* size,
                  int32_t* confidence) {
    if (!probe || !label || !size || !icrProductTable) return 0;
    const IcrOrientationMap* map = maps;
    int m = 0;
    while (map && map->angle != angle)
        map = map->next, m++;
    if (!map) return 0;
    IcrTurned turned;
    if (m < ICR_TURNED_MAPS) icrTurnProbe(&probe->cells[0][0], map, turned.cells[m]);
    int32_t best = ICR_NO_SCORE;
    const IcrPattern* found = nullptr;
    for (const IcrPatternSet* set = sets; set; set = set->next)
        for (const IcrPattern* pat = set->patterns; pat; pat = pat->next) {
            const char ch = pat->id[0];
            if (among && (!ch || pat->id[1] || !std::strchr(among, ch))) continue;
            if (pat->orient != 0 && pat->orient != angle) continue;
            if (pat->gsize < 1 && pat->size < 1) continue;
            int32_t score = icrScoreUnder(probe, turned, pat, map, m);
            if (score > best) best = score, found = pat;
        }
    if (!found) return 0;
    for (int k = 0; k < ICR_ID_BYTES; k++)
        label[k] = int32_t(static_cast<signed char>(found->id[k]));
    const int32_t gsize = found->gsize < 1 ? found->size : found->gsize;
    const int32_t psize = found->size < 1 ? found->gsize : found->size;
    const int32_t estimate = int32_t(probe->gsize) * psize / gsize;
    *size = estimate < 1 ? 1 : estimate;
    if (confidence) *confidence = best < 0 ? 0 : best * 100 / 255;
    return 1;
}
