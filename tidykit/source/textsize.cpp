/*
 * textsize.cpp - the text size of a page, its row areas, and the rows built in them.
 *
 *   BuildTextRows, ClassifyTextObject, scTextSizeFromPeaks, scStoreTextSizes.
 *
 * Row areas come from a mask of the boxes of every text-sized object, reduced by 8 (16 above
 * 400 dpi) so that the letters of a word and the words of a line run together into blobs, and
 * reduced by 2 again so that neighbouring lines run together into areas.  The pictures are
 * thrown away as soon as their objects are grabbed; the objects stay in the blob ladder.
 *
 * Areas are worked heaviest first.  The blobs of an area that look like text say which way its
 * lines run: rows are seeded that way first, then the other way for what is left.
 */
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>
#include <vector>

#include "rastdraw.h"
#include "textrow.h"
#include "tpxform.h"

namespace {

constexpr const char* buildName = "BuildTextRows";
constexpr int32_t highDpi = 400;  /* above it, coarser blobs */
constexpr int32_t edgeSnap = 32;  /* an area edge this near the page's edge moves onto it */
constexpr int32_t capHeight = 20; /* d is never larger: the growth rules were tuned on it */
constexpr int32_t peakCount = 5;
constexpr int32_t blobCellDivisor = 5; /* blob grid cells of dpi / 5 */
constexpr int32_t blobGridSpare = 199;

bool buildFailed(int line) {
    scReportError("textsize", line, "BuildTextRows - Insufficient memory");
    return false;
}

/* The boxes of the page's unclassified and line-mark objects of text size. */
std::vector<GeoExtents> textBoxes(const ScPage* page) {
    std::vector<GeoExtents> boxes;
    int32_t lo = page->minTextSize, hi = page->threeQuarterInch;
    for (int32_t i = 0; i < page->objectCount; i++) {
        const ScObject* o = page->objectArray[i];
        if (o->cls != SC_CLASS_NONE && o->cls != SC_CLASS_LINE_MARK) continue;
        if (!((o->height >= lo && o->height < hi) || (o->width >= lo && o->width < hi))) continue;
        boxes.push_back({double(o->xmin), double(o->ymin), double(o->xmax), double(o->ymax)});
    }
    return boxes;
}

/* The blob level and the area level above it, their pictures released; false on failure with
 * nothing kept. */
bool rowAreas(ScPage* page) {
    int32_t blobLevel = page->dpi > highDpi ? 4 : 3;
    TPicture* reduced = nullptr;
    try {
        const std::vector<GeoExtents> boxes = textBoxes(page);
        reduced = scReducedBoxMask(page->picture, blobLevel, boxes.data(), int64_t(boxes.size()));
    } catch (const std::bad_alloc&) {
        return rastRaise(RAST_ERR_MEMORY, buildName);
    }
    if (!reduced) return false;
    ScLevel* blobs = static_cast<ScLevel*>(AllocRastMemoryZeroed(1, sizeof(ScLevel)));
    if (!blobs) {
        FreeTPicture(reduced);
        return rastRaise(RAST_ERR_MEMORY, buildName);
    }
    blobs->picture = reduced;
    blobs->level = blobLevel;
    ScLevel* areas = nullptr;
    if (scGrabLevelObjects(blobs, 0)) areas = scAddLevel(blobs, blobLevel + 1, 0);
    FreeTPicture(blobs->picture);
    blobs->picture = nullptr;
    if (!areas) {
        scFreeLadder(blobs);
        return false;
    }
    FreeTPicture(areas->picture);
    areas->picture = nullptr;
    page->blobLadder = blobs;
    page->blobs = blobs->objects;
    page->areas = areas->objects;
    return true;
}

/* 1 when most blobs of text size stand upright. */
bool mostlyUpright(const ScPage* page) {
    const ScLevel* blobs = page->blobLadder;
    int64_t wide = 0, tall = 0;
    for (int32_t i = 0; blobs && i < blobs->count; i++) {
        const ScObject* b = blobs->array[i];
        if (b->width <= page->minTextSize || b->height <= page->minTextSize) continue;
        if (int64_t{2} * b->width > int64_t{3} * b->height)
            wide++;
        else if (int64_t{2} * b->height > int64_t{3} * b->width)
            tall++;
    }
    return tall > wide;
}

/* The text size from the size histogram of the objects; false when a list cannot be taken. */
bool measureTextSize(ScPage* page) {
    int32_t dpi = page->dpi;
    int32_t* counts = page->work[0];
    int32_t* smooth = page->work[1];
    if (!counts || !smooth) return rastRaise(RAST_ERR_NULL, buildName);
    /* sizes up to dpi inclusive: one bin more than dpi (the arrays hold 2 x dpi) */
    int32_t bins = dpi + 1;
    std::fill(counts, counts + bins, 0);
    bool upright = mostlyUpright(page);
    auto count = [&](const ScObject* o) {
        int32_t size = upright ? o->width : o->height;
        if (size >= page->minTextSize && size <= dpi) counts[size]++;
    };
    const ScGrid& grid = page->grid;
    if (page->xmin == 0 && page->ymin == 0) {
        /* a histogram is a sum: the cells' lists may be walked in step */
        scWalkGridInStep(grid, [&](int32_t, const ScObject* o) { count(o); });
    } else {
        ObjectList* list = TakeObjectList(page);
        if (!list) return false;
        bool ok = QueryObjectGrid(&grid, page->xmin, page->ymin, page->xmax, page->ymax, 0, list, 1,
                                  SC_CLASS_NONE);
        for (int32_t i = 0; ok && i < list->count; i++)
            count(list->items[i]);
        ReleaseObjectList(list);
        if (!ok) return false;
    }
    scSmoothMarkPeaks(counts, smooth, bins, page->smoothWidth);
    int32_t position[peakCount], value[peakCount];
    for (int32_t i = 0; i < peakCount; i++)
        position[i] = scTakeTopPeak(counts, bins, &value[i]);
    ScTextSize t = scTextSizeFromPeaks(position, value, dpi, page->minTextSize);
    scStoreTextSizes(page, t.d, t.g, t.L);
    return true;
}

/* A temporary grid of the blobs, by their top-left corners; the blobs' list links are its
 * chains until blobGridEnd puts the level's list back. */
bool blobGrid(const ScPage* page, ScGrid* grid) {
    *grid = ScGrid{};
    const ScLevel* blobs = page->blobLadder;
    int32_t cell = std::max(page->dpi / blobCellDivisor, 1);
    int64_t columns = (int64_t{page->width} + blobGridSpare + cell) / cell;
    int64_t rows = (int64_t{page->height} + blobGridSpare + cell) / cell;
    if (columns * rows > INT32_MAX) return rastRaise(RAST_ERR_SIZE, buildName);
    auto* cells = static_cast<ScGridCell*>(
        AllocRastMemoryZeroed(uint64_t(columns * rows), sizeof(ScGridCell)));
    if (!cells) return rastRaise(RAST_ERR_MEMORY, buildName);
    *grid = ScGrid{cell, cell, int32_t(columns), int32_t(rows), int32_t(columns * rows), cells, 0};
    for (int32_t i = 0; i < blobs->count; i++) {
        ScObject* b = blobs->array[i];
        int64_t c = std::clamp<int64_t>(b->xmin / cell, 0, columns - 1);
        int64_t r = std::clamp<int64_t>(b->ymin / cell, 0, rows - 1);
        ScObject** head = &cells[r * columns + c].objects;
        b->prev = nullptr;
        b->next = *head;
        if (*head) (*head)->prev = b;
        *head = b;
    }
    return true;
}

void blobGridEnd(ScPage* page, ScGrid* grid) {
    scFreeObjectGrid(grid);
    ScLevel* blobs = page->blobLadder;
    for (int32_t i = 0; i < blobs->count; i++) {
        blobs->array[i]->prev = i > 0 ? blobs->array[i - 1] : nullptr;
        blobs->array[i]->next = i + 1 < blobs->count ? blobs->array[i + 1] : nullptr;
    }
    blobs->objects = blobs->count > 0 ? blobs->array[0] : nullptr;
    page->blobs = blobs->objects;
}

/* The direction of the area's lines: horizontal unless its text-like blobs are taller in sum
 * than wide. */
bool areaDirection(ScPage* page, const ScGrid* blobs, ObjectList* list, const ScObject* area,
                   int32_t* direction) {
    if (!QueryObjectGrid(blobs, area->xmin, area->ymin, area->xmax, area->ymax, 0, list, 1,
                         SC_CLASS_NONE))
        return false;
    int64_t widths = 0, heights = 0;
    for (int32_t i = 0; i < list->count; i++) {
        const ScObject* b = list->items[i];
        if (b->width <= page->minTextSize || b->height <= page->minTextSize) continue;
        if (ClassifyTextObject(page, b) != SC_KIND_TEXT) continue;
        widths += b->width;
        heights += b->height;
    }
    *direction = heights <= widths ? SC_ROW_HORIZONTAL : SC_ROW_VERTICAL;
    return true;
}

/* Rows in every area, heaviest first; false when a grid or list cannot be had. */
bool rowsFromAreas(ScPage* page) {
    ScLevel* areas = page->blobLadder->next;
    if (!areas || areas->count == 0) return true;
    /* heaviest first, the first of equal ones: a stable order by weight does what picking
     * the heaviest again and again does, without a scan of every area per area */
    auto* order =
        static_cast<int32_t*>(AllocRastMemory(uint64_t(areas->count) * 2 * sizeof(int32_t)));
    if (!order) return rastRaise(RAST_ERR_MEMORY, buildName);
    /* the weights side by side: the sort compares them n log n times */
    int32_t* const mass = order + areas->count;
    for (int32_t i = 0; i < areas->count; i++) {
        order[i] = i;
        mass[i] = areas->array[i]->mass;
    }
    std::stable_sort(order, order + areas->count,
                     [mass](int32_t a, int32_t b) { return mass[a] > mass[b]; });
    ScGrid blobs;
    ObjectList* list = nullptr;
    bool ok = blobGrid(page, &blobs) && (list = TakeObjectList(page)) != nullptr;
    for (int32_t k = 0; ok && k < areas->count; k++) {
        int32_t best = order[k];
        if (mass[best] <= 0) break;
        ScObject* area = areas->array[best];
        /* by distance: an area well past a page rectangle's edge (the other page of a
         * spread) keeps its own */
        if (std::abs(int64_t{page->xmax} - area->xmax) <= edgeSnap) area->xmax = page->xmax;
        if (std::abs(int64_t{page->ymax} - area->ymax) <= edgeSnap) area->ymax = page->ymax;
        area->width = area->xmax - area->xmin + 1;
        area->height = area->ymax - area->ymin + 1;
        int32_t direction = SC_ROW_HORIZONTAL;
        ok = areaDirection(page, &blobs, list, area, &direction);
        if (!ok) break;
        /* a row that could not be made would leave its characters to the erase */
        ok = SeedRowsBothWays(page, area, direction);
    }
    ReleaseObjectList(list);
    blobGridEnd(page, &blobs);
    heapFree(rastHeap, order);
    return ok;
}

/* The row array; upright rows turned to lie; every row's lines. */
bool finishRows(ScPage* page) {
    auto* array =
        static_cast<TextRow**>(AllocRastMemory(uint64_t(page->rowCount) * sizeof(TextRow*)));
    if (!array) return rastRaise(RAST_ERR_MEMORY, buildName);
    if (page->rowArray) heapFree(rastHeap, page->rowArray); /* of an earlier run */
    int32_t n = 0;
    for (TextRow* row = page->rows; row && n < page->rowCount; row = row->next)
        array[n++] = row;
    page->rowArray = array;
    for (int32_t i = 0; i < n; i++) {
        TextRow* row = array[i];
        if (row->direction == SC_ROW_VERTICAL && !row->turned) {
            scTurnTextRow(row);
            for (ScObject* o = row->objects; o; o = o->next)
                scTurnObject(o);
        }
        if (row->linesFound)
            row->linesFound = 0; /* found as it was grown */
        else
            FindRowLines(page, row);
    }
    return true;
}

} // namespace

ScTextSize scTextSizeFromPeaks(const int32_t position[5], const int32_t count[5], int32_t dpi,
                               int32_t minTextSize) {
    int32_t p0 = position[0], p1 = position[1];
    int32_t d = p0, f = p0;
    if (p1 != 0 && int64_t{count[0]} <= int64_t{2} * count[1]) {
        d = std::min(p0, p1);
        f = std::max(p0, p1);
    }
    int32_t l;
    if (int64_t{2} * d < f && d <= dpi / 20) {
        /* small letters with capitals or a second size about twice them: between the two */
        d = (f + d) / 2;
        l = f;
    } else {
        l = int64_t{f} <= int64_t{3} * d ? f : d;
        for (int32_t i = 2; i < 5; i++)
            if (position[i] > l && int64_t{position[i]} < int64_t{3} * d) l = position[i];
    }
    if (d > capHeight || d < minTextSize) d = capHeight;
    int32_t g = d + 15 < 30 ? 2 : (d + 15) / 10;
    return ScTextSize{d, l, std::max(3 * d, l), g};
}

void scStoreTextSizes(ScPage* page, int32_t d, int32_t g, int32_t L) {
    if (!page) return;
    int32_t g3 = 2 * (g / 3);
    const int32_t sizes[SC_TEXT_SIZES] = {d,          d - g, d + g,      L,
                                          L - g,      L + g, d / 3,      d / 3 - g3,
                                          d / 3 + g3, d / 2, d / 2 - g3, d / 2 + g3};
    std::copy(sizes, sizes + SC_TEXT_SIZES, page->textSizes);
}

int32_t ClassifyTextObject(const ScPage* page, const ScObject* o) {
    if (!page || !o) return SC_KIND_OTHER;
    int64_t d = page->textSizes[SC_SIZE_D];
    int64_t g = page->textSizes[SC_SIZE_D_HIGH] - d;
    int64_t large = page->textSizes[SC_SIZE_L];
    int64_t w = o->width, h = o->height, mn = std::min(w, h), mx = std::max(w, h);
    if (2 * mn < mx && mn > 2 * d && o->mass < ((w * h) >> 2)) return SC_KIND_HOLLOW;
    if (mx <= large + g || (20 * mn >= mx && (mn >= d - g || 5 * mn >= mx)) ||
        (2 * int64_t{o->mass} < w * h && mn > d / 3 + 2 * (g / 3)))
        return SC_KIND_TEXT;
    return SC_KIND_OTHER;
}

int32_t BuildTextRows(ScPage* page) {
    if (!page) return rastRaise(RAST_ERR_NULL, buildName);
    if (page->dpi <= 0 || !page->picture) return rastRaise(RAST_ERR_RANGE, buildName);
    scFreeLadder(page->blobLadder);
    page->blobLadder = nullptr;
    page->blobs = page->areas = nullptr;
    /* a page smaller than one blob pixel has no areas, so no rows */
    int32_t unit = page->dpi > highDpi ? 16 : 8;
    bool areas = page->width >= unit && page->height >= unit;
    if (areas && !rowAreas(page)) return buildFailed(__LINE__);
    if (!measureTextSize(page)) return buildFailed(__LINE__);
    if (areas && !rowsFromAreas(page)) return buildFailed(__LINE__);
    if (!finishRows(page)) return buildFailed(__LINE__);
    return 1;
}
