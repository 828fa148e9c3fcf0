/*
 * noise.cpp - noisy grid cells and the noisy objects in them.
 *
 *   flagNoisyGrids, scNoisyObjects.
 *
 * Scanner noise shows up as cells of the object grid dense with specks.  A flood from every
 * cell of many specks takes in the 8-connected cells of fairly many; its stack is a list of
 * pooled nodes, so a page-wide noisy area costs memory, not call depth.  In the flagged cells
 * the small, light or ragged objects become noise; long thin shapes (rules, strokes of
 * letters) stay.
 */
#include <algorithm>

#include "pagesteps.h"

namespace {

constexpr const char* floodName = "flagNoisyGrids";

struct FloodNode {
    FloodNode* next;
    int32_t row, column;
};

/* Thresholds of the noisy-object test, by resolution. */
struct NoisyLimits {
    int32_t minSide;
    int32_t lightRatio, heavyRatio; /* mpRatio limits */
    int32_t minPctShort;
    int32_t areaPerStrand; /* width x height / numcols */
};
constexpr NoisyLimits noisyLow = {10, 50, 66, 40, 33}; /* below 300 dpi */
constexpr NoisyLimits noisyHigh = {15, 75, 100, 35, 50};
constexpr float noisyLowDpi = 300.0f;
constexpr int32_t noisySingleMass = 6;   /* among single pixels, lighter objects are noise */
constexpr int32_t noisySinglesShare = 5; /* singles per other speck */
constexpr int32_t noisyThinSide = 3;
constexpr int32_t noisyLongRatio = 4;

/* Pushes the cell, flagging it at once so that no cell is on the stack twice; false when no
 * node can be had (the cell is then left unflagged). */
bool floodPush(BlockPool* pool, FloodNode** top, ScGridCell* cell, int32_t row, int32_t column) {
    FloodNode* n = static_cast<FloodNode*>(AllocPoolBlock(pool));
    if (!n) return false;
    *n = FloodNode{*top, row, column};
    *top = n;
    cell->noisy = 1;
    return true;
}

/* The flood from one seed cell; adds the cells it flags to *count.  False when it stopped for
 * want of a node. */
bool floodFrom(ScGrid* grid, BlockPool* pool, int32_t row, int32_t column, int32_t join,
               int32_t* count) {
    FloodNode* top = nullptr;
    if (!floodPush(pool, &top, &grid->cells[int64_t{row} * grid->columns + column], row, column))
        return false;
    ++*count;
    while (top) {
        FloodNode* n = top;
        top = n->next;
        const int32_t r = n->row, c = n->column;
        FreePoolBlock(pool, n);
        for (int32_t nr = std::max(r - 1, 0); nr <= std::min(r + 1, grid->rows - 1); nr++)
            for (int32_t nc = std::max(c - 1, 0); nc <= std::min(c + 1, grid->columns - 1); nc++) {
                ScGridCell* cell = &grid->cells[int64_t{nr} * grid->columns + nc];
                if (cell->noisy || cell->speckCount < join) continue;
                if (!floodPush(pool, &top, cell, nr, nc)) return false;
                ++*count;
            }
    }
    return true;
}

/* 1 when the unclassified object of a noisy cell is noise. */
bool noisyObject(const ScObject* o, const NoisyLimits& t, int32_t heavyMass, bool singlesRule) {
    const int32_t limit = o->mass > heavyMass ? t.heavyRatio : t.lightRatio;
    if (o->mpRatio > limit) return false;
    if (singlesRule) return o->mass < noisySingleMass;
    if (o->mpRatio == limit) {
        int64_t perStrand = int64_t{o->width} * o->height / std::max<int32_t>(o->numcols, 1);
        if (o->width < t.minSide || o->height < t.minSide || perStrand >= t.areaPerStrand ||
            o->pctShort < t.minPctShort)
            return false;
    }
    const int32_t small = std::min(o->width, o->height), large = std::max(o->width, o->height);
    return small < noisyThinSide || large / small < noisyLongRatio;
}

/* Judges the objects of one flagged cell. */
void noisyCell(ScGridCell* cell, const NoisyLimits& t, int32_t heavyMass, int32_t speckLimit) {
    int64_t singles = 0, others = 0;
    for (const ScObject* o = cell->objects; o; o = o->next) {
        if (std::max(o->width, o->height) >= speckLimit) continue;
        if (o->width == 1 && o->height == 1)
            singles++;
        else
            others++;
    }
    const bool singlesRule = singles >= noisySinglesShare * others;
    for (ScObject* o = cell->objects; o; o = o->next)
        if (o->cls == SC_CLASS_NONE && noisyObject(o, t, heavyMass, singlesRule))
            o->cls = SC_CLASS_NOISE;
}

} // namespace

int32_t flagNoisyGrids(ScPage* page) {
    if (!page) return rastRaise(RAST_ERR_NULL, floodName), 0;
    ScGrid* grid = &page->grid;
    if (!grid->cells || grid->columns <= 0 || grid->rows <= 0) return 0;
    const int32_t seed = tidyState.params.noisySeed, join = tidyState.params.noisyJoin;
    BlockPool* pool = AllocBlockPool(sizeof(FloodNode), floodName);
    if (!pool) {
        scReportError("noise", __LINE__, "flagNoisyGrids - Insufficient memory");
        return 0;
    }
    int32_t count = 0;
    bool ok = true;
    for (int32_t r = 0; ok && r < grid->rows; r++)
        for (int32_t c = 0; ok && c < grid->columns; c++) {
            const ScGridCell& cell = grid->cells[int64_t{r} * grid->columns + c];
            if (!cell.noisy && cell.speckCount >= seed)
                ok = floodFrom(grid, pool, r, c, join, &count);
        }
    FreeBlockPool(pool);
    if (!ok) {
        rastRaise(RAST_ERR_MEMORY, floodName);
        scReportError("noise", __LINE__, "flagNoisyGrids - Insufficient memory");
    }
    return count;
}

int32_t scNoisyObjects(ScPage* page) {
    int32_t flagged = flagNoisyGrids(page);
    if (flagged == 0) return 0;
    const float dpi = page->picture ? page->picture->columnDPI : float(page->dpi);
    const NoisyLimits& t = dpi < noisyLowDpi ? noisyLow : noisyHigh;
    const int32_t heavyMass = int32_t((dpi - 100.0f) / 10.0f + 30.0f);
    const int32_t speckLimit = tidyState.params.speckLimit;
    ScGrid* grid = &page->grid;
    for (int64_t i = 0; i < grid->cellCount; i++)
        if (grid->cells[i].noisy) noisyCell(&grid->cells[i], t, heavyMass, speckLimit);
    return 1;
}
