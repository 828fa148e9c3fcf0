/*
 * despeckle.cpp - the cleaning driver, the page pipeline and the erase stage (the pipeline's
 * rules for line work of small marks are in markruns.cpp and dashends.cpp).
 *
 *   Despeckle, scPagePipeline, scEraseStage, scEraseObject, scTurnBack.
 *
 * The driver's steps run in order and any failure goes straight to its end, which frees what
 * the call made and turns the picture and the selection back when they were turned.  A spread
 * is cut into two page pictures that are deskewed and cleaned on their own; the picture the
 * caller gave is only replaced once both cleaned pages are assembled in a new one, so that a
 * failure at any step leaves it as it was before the cut.  The selection likewise receives the
 * moved pages (assembled aside beforehand) only when both pages were cleaned: a failure leaves
 * it holding the page the picture still is, so that nothing is shown removed that was not.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "despeckle.h"
#include "heap/workheap.h"
#include "linemarks.h"
#include "marktab.h"
#include "pagesteps.h"
#include "reditsvc.h"
#include "rowclean.h"
#include "spread.h"
#include "textrow.h"
#include "tpxform.h"
#include "vrerror.h"
#include "vrpool.h"

namespace {

constexpr const char* despeckleName = "Despeckle";
constexpr int32_t spreadMaxClass = 3; /* size classes from this one are never split */
constexpr float spreadMaxClassOneInches = 13.0f;
constexpr int32_t pipelineFeatureTables = 1; /* bits of CleanParams.pipelineWord */
constexpr int32_t pipelineRowCleaning = 2;

/* A page box of a spread: the bounds of its polygon, as doubles. */
struct PageBox {
    double xmin, ymin, xmax, ymax;
};

PageBox polygonBox(const GeoPolyline& poly) {
    const GeoPoint* v = poly.vertlst; /* top-left, top-right, bottom-right, bottom-left */
    return {std::min(v[0].x, v[3].x), std::min(v[0].y, v[1].y), std::max(v[1].x, v[2].x),
            std::max(v[2].y, v[3].y)};
}

/* What one call holds, for its end step. */
struct DespeckleRun {
    TPicture* picture; /* the picture to return */
    TPicture* selection;
    int32_t flags;
    ScPage* page;            /* the whole picture's page context while it is held */
    int32_t pictureTurned;   /* the picture is transposed and its context already released */
    int32_t selectionTurned; /* the selection was transposed with it */
    TPicture* pages[2];      /* a spread's page pictures */
    TPicture* moved;         /* the deskewed pages at their boxes, for the selection */
};

/* A fresh rastHeap in place of the one there is. */
bool replaceWorkHeap(void) {
    if (workHeapReplace()) return true;
    rastRaise(RAST_ERR_MEMORY, despeckleName);
    return false;
}

/* The vectoriser's pool (kept when there is one) and a fresh cleaning heap. */
bool freshCleaningHeaps(void) {
    return ZEL_initOGMMPool() && scReplaceCleanHeap();
}

/* Releases a page context and turns its picture back when the context turned it; false when
 * the picture stays turned. */
bool releasePage(ScPage* page) {
    TPicture* picture = page->picture;
    int32_t turned = page->turned;
    page->turned = 0;
    scReleasePage(page);
    return !turned || scTurnBack(picture);
}

/* Objects of the page whose integer centre lies outside the one-page outline get class 2. */
void clipToOutline(ScPage* page, const GeoPolyline& poly) {
    const GeoPoint* v = poly.vertlst;
    auto whole = [](double d) { return static_cast<int64_t>(d); };
    int64_t x0 = std::min(whole(v[0].x), whole(v[3].x)),
            x1 = std::max(whole(v[1].x), whole(v[2].x));
    int64_t y0 = std::min(whole(v[0].y), whole(v[1].y)),
            y1 = std::max(whole(v[2].y), whole(v[3].y));
    for (int32_t i = 0; i < page->objectCount; i++) {
        ScObject* o = page->objectArray[i];
        int64_t cx = (int64_t{o->xmin} + o->xmax) / 2, cy = (int64_t{o->ymin} + o->ymax) / 2;
        if (cx < x0 || cx > x1 || cy < y0 || cy > y1) o->cls = SC_CLASS_DELETE;
    }
}

/* Split type 0: the page area and the outline from the polygon's corners, then the clip. */
void onePage(ScPage* page) {
    const GeoPolyline& poly = page->spread->polygons[0];
    const GeoPoint* v = poly.vertlst;
    auto whole = [](double d) {
        return static_cast<int32_t>(std::clamp(d, double(INT32_MIN), double(INT32_MAX)));
    };
    page->xmin = page->outlineXmin = whole(v[0].x);
    page->ymin = page->outlineYmin = whole(v[0].y);
    page->xmax = page->outlineXmax = whole(v[2].x);
    page->ymax = page->outlineYmax = whole(v[2].y);
    if (tidyState.params.outlineClip) clipToOutline(page, poly);
}

/* Moves a page box's top-left corner by how far the page's deskew turned its corner (page 0
 * or 1 of the split type). */
void correctCorner(PageBox* box, int32_t index, int32_t split, const TPicture* page, double theta) {
    if (theta == 0) return;
    uint32_t rows = page->rows, columns = page->columns;
    double y = rows - rows / 2, x = columns - columns / 2;
    double r = std::sqrt(x * x + y * y);
    double phi = std::asin(y / r) - theta;
    double dx = std::fabs(x - r * std::cos(phi)), dy = std::fabs(y - r * std::sin(phi));
    if (index == 0 && split == SPREAD_ABOVE) {
        box->xmin += theta >= 0 ? -dx : dx;
        box->ymin -= dy;
    } else if (index == 0) {
        box->ymin += theta >= 0 ? -dy : dy;
        box->xmin -= dx;
    } else if (split == SPREAD_ABOVE) {
        box->xmin += theta > 0 ? dx : -dx;
        box->ymin += dy;
    } else {
        box->ymin += theta > 0 ? dy : -dy;
        box->xmin += dx;
    }
}

/* The page picture brought to the whole picture's size with its content at the box's corner;
 * *page is replaced (the old handle freed) on success, left as it was on failure. */
bool placePage(TPicture** page, const TPicture* whole, const PageBox& box) {
    TPicture* p = *page;
    if (p->rows != whole->rows || p->columns != whole->columns) {
        p = rastResizeImage(p, whole->rows, whole->columns);
        if (!p) return false;
        *page = p;
    }
    return rastTranslateImageData(p, box.xmin, box.ymin, 0) != nullptr;
}

/* Step 6 of the spread, aside: run->moved holds the two deskewed pages at their boxes, in the
 * whole picture's orientation; false when it could not be made. */
bool movePages(DespeckleRun* run, const PageBox box[2]) {
    run->moved = rastAllocRegisterImage(run->picture);
    if (!run->moved) return false;
    for (int32_t k = 0; k < 2; k++) {
        TPicture* copy = rastCopyImage(run->pages[k]);
        if (!copy) return false;
        bool ok = placePage(&copy, run->picture, box[k]) && rastOrImage(run->moved, copy, 1);
        rastFreeImage(copy);
        if (!ok) return false;
    }
    return true;
}

/* The moved pages become the selection (turned with the whole picture); when that fails the
 * selection holds the whole picture again, as before the cut, and the result is false. */
bool takeMovedPages(DespeckleRun* run) {
    TPicture* selection = run->selection;
    if (run->pictureTurned) {
        rastUndoAbandonImage(selection);
        if (!MirrorDiagonalTPicture(selection)) return false;
        run->selectionTurned = 1;
    }
    if (rastClearImage(selection) && rastOrImage(selection, run->moved, 1)) {
        rastFreeImage(run->moved);
        run->moved = nullptr;
        return true;
    }
    rastClearImage(selection);
    rastOrImage(selection, run->picture, 0);
    return false;
}

/* Steps 7 and 8 of the spread for one page picture: its own page context and pipeline. */
bool cleanPage(TPicture* picture, int32_t flags) {
    ScPage* page = scMakePage(picture, flags);
    if (!page) return false;
    int32_t ok = scPagePipeline(page);
    return releasePage(page) && ok;
}

/* The two-page procedure; false leaves the picture as it was before the cut. */
bool twoPages(DespeckleRun* run) {
    ScPage* page = run->page;
    int32_t split = page->spread->splitType;
    PageBox box[2] = {polygonBox(page->spread->polygons[0]), polygonBox(page->spread->polygons[1])};
    for (int32_t k = 0; k < 2; k++) {
        /* a corner a fraction beyond the picture's edge would make the cut fail */
        box[k].xmin = std::max(box[k].xmin, 0.0);
        box[k].ymin = std::max(box[k].ymin, 0.0);
        box[k].xmax = std::min(box[k].xmax, double(run->picture->columns) - 1);
        box[k].ymax = std::min(box[k].ymax, double(run->picture->rows) - 1);
        /* the window's far edges are those of its last pixels: the page is cut at scale 1 */
        GeoExtents window = {box[k].xmin, box[k].ymin, box[k].xmax + 1, box[k].ymax + 1};
        run->pages[k] = rastScaleImageWindow(run->picture, box[k].xmax - box[k].xmin + 1,
                                             box[k].ymax - box[k].ymin + 1, &window);
        if (!run->pages[k]) return false;
    }
    /* the whole picture stays turned until the end */
    run->pictureTurned = page->turned;
    page->turned = 0;
    scReleasePage(page);
    run->page = nullptr;
    if (!replaceWorkHeap()) return false;
    double theta[2] = {0, 0};
    for (int32_t k = 0; k < 2; k++) {
        TPicture* straight = Deskew(run->pages[k], &theta[k]);
        if (!straight) return false;
        run->pages[k] = straight;
        if (!replaceWorkHeap()) return false;
    }
    if (!freshCleaningHeaps()) return false;
    for (int32_t k = 0; k < 2; k++)
        correctCorner(&box[k], k, split, run->pages[k], theta[k]);
    if (run->selection && !movePages(run, box)) return false;
    if (!cleanPage(run->pages[0], run->flags)) return false;
    if (!replaceWorkHeap() || !freshCleaningHeaps()) return false;
    if (!cleanPage(run->pages[1], run->flags)) return false;
    for (int32_t k = 0; k < 2; k++)
        if (!placePage(&run->pages[k], run->picture, box[k])) return false;
    /* both pages in a new picture first: the given one is replaced only when that worked */
    if (!rastOrImage(run->pages[0], run->pages[1], 1)) return false;
    if (run->moved && !takeMovedPages(run)) return false;
    TPicture* assembled = run->pages[0];
    run->pages[0] = nullptr;
    assembled->columnDPI = run->picture->columnDPI;
    assembled->rowDPI = run->picture->rowDPI;
    rastFreeImage(run->picture);
    run->picture = assembled;
    return true;
}

/* Steps 2 to 7 of the driver; the end step follows whatever they return. */
void despeckleSteps(DespeckleRun* run) {
    bool deskewed = false;
    /* the skew estimate's objects of a page it left as it was, so as not to grab them again */
    ScObjectSet found{};
    if (!(run->flags & DESPECKLE_SELECT_TEXT)) {
        double angle = 0;
        TPicture* straight = DeskewKeepingObjects(run->picture, &angle, &found);
        if (!straight) return;
        run->picture = straight;
        deskewed = true;
    }
    if (run->selection &&
        (!rastClearImage(run->selection) || !rastOrImage(run->selection, run->picture, 0))) {
        rastClearImage(run->selection);
        FreeBlockPool(found.pool);
        return;
    }
    /* The scanner's border is measured on the page as it comes and peeled off after the
     * steps, which keep it as a straight band round the page or as not text; the spread
     * analysis needs it to find a book's page edges, and a spread's pages are cut inside it. */
    ScBorderPeel border;
    if (!(run->flags & (DESPECKLE_SELECT_TEXT | DESPECKLE_TEXT_EXTRACT)))
        border = scFindScannerBorder(run->picture, scPageDpi(run->picture));
    if (!replaceWorkHeap() || !freshCleaningHeaps()) {
        FreeBlockPool(found.pool);
        return;
    }
    run->page = scMakePageWith(run->picture, run->flags, &found);
    ScPage* page = run->page;
    if (!page) return;
    uint32_t longer = std::max(page->picture->columns, page->picture->rows);
    bool spreadTest = deskewed && page->sizeClass < spreadMaxClass &&
                      (page->sizeClass != 1 ||
                       float(longer) / page->picture->columnDPI < spreadMaxClassOneInches);
    if (spreadTest) {
        FindSpread(page, 1);
        if (page->spread) {
            FinishCreaseCandidates(page);
            int32_t split = page->spread->splitType;
            if (split == SPREAD_ABOVE || split == SPREAD_BESIDE) {
                twoPages(run);
                return;
            }
            if (split == SPREAD_ONE_PAGE) onePage(page);
        }
    }
    if (scPagePipeline(page)) scPeelScannerBorder(page->picture, border, page->turned != 0);
}

/* The end step: the checkpoint, the page pictures freed, the selection and the picture turned
 * back, the cleaning heap and the vectoriser's pool destroyed. */
void despeckleEnd(DespeckleRun* run) {
    MemoryCheckpoint("After Despeckle, before freeing pools", 2);
    for (TPicture*& p : run->pages) {
        if (p) rastFreeImage(p);
        p = nullptr;
    }
    if (run->moved) rastFreeImage(run->moved);
    run->moved = nullptr;
    if (run->selectionTurned) scTurnBack(run->selection);
    if (run->page) {
        run->pictureTurned = run->page->turned;
        run->page->turned = 0;
        scReleasePage(run->page);
        run->page = nullptr;
    }
    if (run->pictureTurned) scTurnBack(run->picture);
    scDestroyCleanHeap();
    ZEL_destroyOGMMPool();
}

/* ---- the pipeline ---- */

/* Every grid cell's count of the objects whose larger side is below the limit. */
void countSpecks(ScGrid* grid, int32_t limit) {
    if (grid->speckLimit == limit) return; /* counted by the grid's build, and still so */
    ScGridCell* const cells = grid->cells;
    for (int32_t i = 0; i < grid->cellCount; i++)
        cells[i].speckCount = 0;
    scWalkGridInStep(*grid, [cells, limit](int32_t i, const ScObject* o) {
        int16_t& n = cells[i].speckCount;
        n += std::max(o->width, o->height) < limit && n < INT16_MAX ? 1 : 0;
    });
}

/* Steps 3 to 12: 1 to go on to the border objects, 0 when a step failed.  Row building fails
 * only when memory runs out, and an erase after it would take every object not yet in a row,
 * the page's text, for unclassified: that failure fails the pipeline too, so nothing is
 * erased. */
int32_t pipelineAnalysis(ScPage* page) {
    CleanParams& params = tidyState.params;
    ScLevel* level0 = page->ladder;
    double box[4];
    int32_t minSide = page->dpi / 64 + 1;
    ContentBox(level0, page->width, page->height, minSide, minSide, box);
    page->contentXmin = box[0], page->contentYmin = box[1];
    page->contentXmax = box[2], page->contentYmax = box[3];
    params.speckLimit = scSpeckLimit(page->dpi);
    if (!scBuildObjectGridCountingSpecks(level0, 0, 1, std::max(page->xmax, page->ymax),
                                         params.speckLimit, &page->grid))
        return 0;
    if (!scPictureAreas(page)) return 0;
    countSpecks(&page->grid, params.speckLimit);
    scNoisyObjects(page);
    if ((params.pipelineWord & pipelineFeatureTables) && !page->textExtract && !page->selectText) {
        read_net_def();
        scMarkTables(page, params.horizontalTable != 0, params.verticalTable != 0);
    }
    if (params.buildRows && !BuildTextRows(page)) return 0;
    if (!scTextRegions(page)) return 0;
    if (!tidyState.skipRowCleaning && (params.pipelineWord & pipelineRowCleaning)) clean_rows(page);
    if (!scColumns(page) || !scMargins(page)) return 0;
    return 1;
}

int32_t pipelineSteps(ScPage* page) {
    LevelStatistics(page->ladder, 0);
    page->drawing = page->ladder->drawing;
    int32_t go = 1;
    if (!tidyState.borderOnly) go = pipelineAnalysis(page);
    if (go == 0) return 0;
    /* a rule's marks are known before the border step, which keeps line marks that run past
     * the page area into the margin and erases every other small object there */
    bool marks = !page->textExtract && !page->selectText;
    if (marks) keepMarkRuns(page);
    if (tidyState.params.borderObjects) BorderObjects(page);
    if (marks) keepDashEnds(page);
    scEraseStage(page);
    return 1;
}

/* Clears in place a thin box of at most four rows within one word of stored tiles, the box of
 * nearly every speck: its rows are the first, the second and the last but one (each held
 * within the box) and the last, so that the number of rows costs no branch, nor do the tests,
 * joined as the specks' shapes come in no order.  False, nothing written, for any other box. */
inline bool clearSpeckBox(TPicture* picture, const ScObject* object) {
    const uint32_t x0 = uint32_t(object->xmin), x1 = uint32_t(object->xmax);
    const uint32_t y0 = uint32_t(object->ymin), y1 = uint32_t(object->ymax);
    const uint32_t tc = x0 / TILE_SIZE, rows = y1 - y0 + 1, columns = x1 - x0 + 1;
    if ((rows > 4) | ((rows > 2) & (columns > 2)) | (x1 / TILE_SIZE != tc)) return false;
    /* the rows lie in the tiles of the first and the last */
    const TileSlot first = picture->rowTable[y0 / TILE_SIZE][tc];
    const TileSlot last = picture->rowTable[y1 / TILE_SIZE][tc];
    if (!(SlotIsTile(first) & SlotIsTile(last))) return false;
    uint32_t* const top = SlotTile(first)->words;
    uint32_t* const bottom = SlotTile(last)->words;
    const uint32_t more = rows > 1 ? 1 : 0, second = y0 + more, third = y1 - more;
    uint32_t* const at2 = second / TILE_SIZE == y0 / TILE_SIZE ? top : bottom;
    uint32_t* const at3 = third / TILE_SIZE == y0 / TILE_SIZE ? top : bottom;
    const uint32_t mask = ~RunMaskTable[x0 % TILE_SIZE * TILE_SIZE + columns];
    top[y0 % TILE_SIZE] &= mask;
    at2[second % TILE_SIZE] &= mask;
    at3[third % TILE_SIZE] &= mask;
    bottom[y1 % TILE_SIZE] &= mask;
    return true;
}

/* Clears the rows of an object's box.  A row within one word, or two, of stored tiles is
 * cleared in place; any other row goes through the picture's writer, which makes a tile of a
 * uniform slot. */
void clearThinBox(TPicture* picture, const ScObject* object) {
    if (clearSpeckBox(picture, object)) return;
    const uint32_t x0 = uint32_t(object->xmin), x1 = uint32_t(object->xmax);
    const uint32_t tc = x0 / TILE_SIZE, off = x0 % TILE_SIZE, len = x1 - x0 + 1;
    const uint32_t words = x1 / TILE_SIZE - tc + 1;
    const uint32_t mask = words == 1 ? RunMaskTable[off * TILE_SIZE + len] : PixelMaskTable[off];
    const uint32_t rest = ~PixelMaskTable[x1 % TILE_SIZE + 1];
    for (int32_t y = object->ymin; y <= object->ymax; y++) {
        const TileSlot* slots = picture->rowTable[uint32_t(y) / TILE_SIZE] + tc;
        const uint32_t r = uint32_t(y) % TILE_SIZE;
        if (words == 1 && SlotIsTile(slots[0])) {
            SlotTile(slots[0])->words[r] &= ~mask;
            continue;
        }
        /* a speck across a word's edge */
        if (words == 2 && SlotIsTile(slots[0]) && SlotIsTile(slots[1])) {
            SlotTile(slots[0])->words[r] &= ~mask;
            SlotTile(slots[1])->words[r] &= ~rest;
            continue;
        }
        WriteSliceTPicture(picture, uint32_t(y), x0, x1, 0);
    }
}

/* Clears in place a box of 3 by 3 pixels within one word of stored tiles whose centre is black
 * and whose seed (the top row's pixel at the top-run start, or the one before it) is black:
 * every pixel of the box lies next to the centre, so the fill from the seed would take all the
 * box's ink (a diagonal speck's box).  False, nothing written, for any other box. */
bool clearCentredBox(TPicture* picture, const ScObject* object) {
    const uint32_t x0 = uint32_t(object->xmin), y0 = uint32_t(object->ymin);
    const uint32_t off = x0 % TILE_SIZE, tc = x0 / TILE_SIZE;
    if (object->width != 3 || object->height != 3 || off > TILE_SIZE - 3) return false;
    const TileSlot first = picture->rowTable[y0 / TILE_SIZE][tc];
    const TileSlot last = picture->rowTable[(y0 + 2) / TILE_SIZE][tc];
    if (!SlotIsTile(first) || !SlotIsTile(last)) return false;
    uint32_t* const top = SlotTile(first)->words;
    uint32_t* const bottom = SlotTile(last)->words;
    uint32_t* const middle = (y0 + 1) / TILE_SIZE == y0 / TILE_SIZE ? top : bottom;
    const int64_t seed = int64_t{object->topRunStart} - object->xmin;
    uint32_t seedBits = 0;
    for (int64_t x = seed - 1; x <= seed; x++)
        if (x >= 0 && x < 3) seedBits |= PixelBitTable[off + uint32_t(x)];
    if (!(top[y0 % TILE_SIZE] & seedBits) ||
        !(middle[(y0 + 1) % TILE_SIZE] & PixelBitTable[off + 1]))
        return false;
    const uint32_t mask = ~RunMaskTable[off * TILE_SIZE + 3];
    top[y0 % TILE_SIZE] &= mask;
    middle[(y0 + 1) % TILE_SIZE] &= mask;
    bottom[(y0 + 2) % TILE_SIZE] &= mask;
    return true;
}

/* Small objects are filled in the words of their box, a row of it to a 64-bit word with
 * the box's first tile column in the top half, the left pixel in the top bit. */
constexpr int32_t smallFillSide = 32;

/* Fills seed (within mask) out along its row through mask, both ways, where mask's runs are at
 * most width long: steps of 1, 2, 4 .. reach that far. */
uint64_t fillAlong(uint64_t seed, uint64_t mask, int32_t width) {
    uint64_t left = seed, right = seed, pl = mask, pr = mask;
    for (int shift = 1; shift < width; shift *= 2) {
        left |= pl & (left << shift);
        pl &= pl << shift;
        right |= pr & (right >> shift);
        pr &= pr >> shift;
    }
    return left | right;
}

/* Erases an object of at most smallFillSide pixels a side in the words of its box, as the
 * span fill would: the pixels joined (diagonals too) within the box to the black pixels at
 * the seed column and the one before it in the top row.  False, nothing written, where the box
 * crosses a uniformly black tile: the fill then makes a tile of it. */
bool eraseSmallObject(TPicture* picture, const ScObject* object) {
    const int32_t rows = object->ymax - object->ymin + 1;
    const uint32_t tc = uint32_t(object->xmin) / TILE_SIZE;
    const bool two = uint32_t(object->xmax) / TILE_SIZE != tc;
    const int32_t a = object->xmin - int32_t(tc * TILE_SIZE);
    const uint64_t box = (~uint64_t{0} >> a) & ~(~uint64_t{0} >> (a + object->width));
    auto bit = [tc](int32_t x) { return uint64_t{1} << (63 - (x - int32_t(tc * TILE_SIZE))); };
    uint64_t ink[smallFillSide], taken[smallFillSide];
    for (int32_t i = 0; i < rows; i++) {
        const uint32_t y = uint32_t(object->ymin + i);
        const TileSlot* slots = picture->rowTable[y / TILE_SIZE] + tc;
        uint64_t row = 0;
        for (int32_t k = 0; k <= (two ? 1 : 0); k++) {
            const TileSlot s = slots[k];
            if (SlotIsBlack(s)) return false;
            if (SlotIsTile(s))
                row |= uint64_t{__builtin_bswap32(SlotTile(s)->words[y % TILE_SIZE])}
                       << (32 - 32 * k);
        }
        ink[i] = row & box;
        taken[i] = 0;
    }
    const int32_t x = object->topRunStart;
    uint64_t seed = x >= object->xmin && x <= object->xmax ? bit(x) : 0;
    if (x - 1 >= object->xmin && x - 1 <= object->xmax) seed |= bit(x - 1);
    taken[0] = fillAlong(ink[0] & seed, ink[0], object->width);
    /* sweeps down and up until no row takes more */
    for (bool more = true; more;) {
        more = false;
        auto from = [&](int32_t i, uint64_t near) {
            const uint64_t touch = ink[i] & (near | near << 1 | near >> 1) & ~taken[i];
            if (!touch) return;
            taken[i] = fillAlong(taken[i] | touch, ink[i], object->width);
            more = true;
        };
        for (int32_t i = 1; i < rows; i++)
            from(i, taken[i - 1]);
        for (int32_t i = rows - 2; i >= 0; i--)
            from(i, taken[i + 1]);
    }
    for (int32_t i = 0; i < rows; i++) {
        if (!taken[i]) continue;
        const uint32_t y = uint32_t(object->ymin + i);
        const TileSlot* slots = picture->rowTable[y / TILE_SIZE] + tc;
        for (int32_t k = 0; k <= (two ? 1 : 0); k++) {
            const uint32_t part = uint32_t(taken[i] >> (32 - 32 * k));
            if (part) SlotTile(slots[k])->words[y % TILE_SIZE] &= ~__builtin_bswap32(part);
        }
    }
    return true;
}

/* Marks the objects of every text row with class 1: the row array, or while there is none
 * the page's row list. */
void markRowObjects(ScPage* page) {
    auto mark = [](TextRow* row) {
        for (ScObject* o = row->objects; o; o = o->next)
            o->cls = SC_CLASS_TEXT_KEPT;
    };
    if (page->rowArray) {
        for (int32_t i = 0; i < page->rowCount; i++)
            mark(page->rowArray[i]);
    } else {
        for (TextRow* row = page->rows; row; row = row->next)
            mark(row);
    }
}

} // namespace

ScEraseObserver scObserveErase = nullptr;

TPicture* Despeckle(TPicture* picture, TPicture* selection, int32_t flags) {
    if (!picture) return nullptr;
    DespeckleRun run{};
    run.picture = picture;
    run.selection = selection;
    run.flags = flags;
    despeckleSteps(&run);
    despeckleEnd(&run);
    return run.picture;
}

int32_t scPagePipeline(ScPage* page) {
    if (!page || !page->ladder) return 0;
    /* a report that unwinds a step is that step's failure */
    return vrRunGuarded([&] { return pipelineSteps(page); }) == 1 ? 1 : 0;
}

void scEraseStage(ScPage* page) {
    TPicture* picture = page->picture;
    if (page->textExtract || page->selectText) {
        markRowObjects(page);
        bool keepText = page->textExtract != 0;
        for (int32_t i = 0; i < page->objectCount; i++) {
            ScObject* o = page->objectArray[i];
            bool erase = (o->cls == SC_CLASS_TEXT_KEPT) != keepText;
            if (erase) scEraseObject(picture, o);
            if (scObserveErase) scObserveErase(o, page, erase);
        }
        return;
    }
    auto toErase = [page](ScObject* o) {
        bool erase =
            o->cls == SC_CLASS_NONE || o->cls == SC_CLASS_DELETE || o->cls == SC_CLASS_NOISE;
        if (erase && o->turned) scTurnObject(o);
        if (erase && tidyState.skipRowCleaning && o->xmin >= page->xmin && o->xmax <= page->xmax &&
            o->ymin >= page->ymin && o->ymax <= page->ymax)
            erase = false;
        return erase;
    };
    if (scObserveErase) {
        for (int32_t i = 0; i < page->objectCount; i++) {
            ScObject* o = page->objectArray[i];
            bool erase = toErase(o);
            if (erase) scEraseObject(picture, o);
            scObserveErase(o, page, erase);
        }
        return;
    }
    /* the objects to erase listed first, without a branch on each (kept and erased ones
     * alternate on a page of text), then erased in their order; a stretch of the page's objects
     * at a time, so that the erase finds them still in the cache where the list left them */
    constexpr int32_t stretch = 256;
    ScObject* erase[stretch];
    /* the word of an object's top row some objects ahead is asked for before it is erased:
     * a page's specks lie in tiles all over the heap, and each erase waited on its word */
    constexpr size_t ahead = 8;
    for (int32_t from = 0; from < page->objectCount; from += stretch) {
        const int32_t to = std::min(page->objectCount, from + stretch);
        size_t n = 0;
        for (int32_t i = from; i < to; i++) {
            ScObject* o = page->objectArray[i];
            erase[n] = o;
            n += toErase(o) ? 1 : 0;
        }
        for (size_t i = 0; i < n; i++) {
            if (i + ahead < n) {
                const ScObject* o = erase[i + ahead];
                const uint32_t y = uint32_t(o->ymin);
                const TileSlot s = picture->rowTable[y / TILE_SIZE][uint32_t(o->xmin) / TILE_SIZE];
                if (SlotIsTile(s)) __builtin_prefetch(&SlotTile(s)->words[y % TILE_SIZE], 1);
            }
            /* the speck's own case first, without the call */
            if (!clearSpeckBox(picture, erase[i])) scEraseObject(picture, erase[i]);
        }
    }
}

void scEraseObject(TPicture* picture, ScObject* object) {
    if (object->turned) scTurnObject(object);
    /* a box two pixels thin holds no black pixel but the object's: the object has a pixel in
     * every row (column) of it, and any other pixel of that row lies next to that one, so the
     * fill would take it too */
    if (object->width <= 2 || object->height <= 2) {
        clearThinBox(picture, object);
        return;
    }
    if (object->width <= smallFillSide && object->height <= smallFillSide &&
        (clearCentredBox(picture, object) || eraseSmallObject(picture, object)))
        return;
    MoveObject(nullptr, picture, object);
}

int32_t scTurnBack(TPicture* picture) {
    return MirrorDiagonalTPicture(picture) || MirrorDiagonalTPicture(picture);
}
