/*
 * page.cpp - the page context: making one for the page pipeline and releasing it.
 *
 *   scMakePage, scMakePageWith, scReleasePage.
 *
 * A landscape page of size class 1 (10 to 15 inches) is transposed for the analysis, its undo
 * recording ended first; the page context remembers it and its release turns the picture back.
 * The record and its arrays live in the cleaning heap, the ladder and the object lists in
 * rastHeap; the release gives back both kinds and destroys the cleaning heap with the
 * vectoriser's pool.
 */
#include <algorithm>

#include "despeckle.h"
#include "pagesteps.h"
#include "scpage.h"
#include "spread.h"
#include "tpxform.h"
#include "vrpool.h"

namespace {

constexpr const char* pageName = "scMakePage";
constexpr int32_t pageTurnClass = 1;
constexpr int32_t pageMinTextSize = 5;
constexpr int32_t pageIopTextSize = 10;
constexpr int32_t pageMinSmoothing = 2;
constexpr int32_t pageSmallApart = 16; /* pixels: level 1 leaves out components no larger */

void* pageAlloc(uint64_t count, uint64_t size) {
    if (!tidyState.cleanHeap || (size && count > SIZE_MAX / 4 / size)) return nullptr;
    return heapAlloc(tidyState.cleanHeap, static_cast<size_t>(count * size), 1);
}

/* Sizes that follow from the DPI, in single precision where the steps expect it. */
void pageSizes(ScPage* page, int32_t dpi, int32_t flags) {
    float f = static_cast<float>(dpi);
    page->minTextSize = static_cast<int32_t>(std::max(f / 30.0f, float(pageMinTextSize)));
    if (scIopMode(flags)) page->minTextSize = std::max(page->minTextSize, pageIopTextSize);
    page->dpi = page->pageDpi = dpi;
    page->smoothWidth = static_cast<int32_t>(std::max(f / 100.0f, float(pageMinSmoothing)));
    page->threeQuarterInch = static_cast<int32_t>(dpi * 0.75);
}

/* Ladder, drawing context and arrays of a page whose record is filled; false on failure. */
bool pageBuild(ScPage* page, int32_t flags, ScObjectSet* objects) {
    page->ladder = scBuildLadderFrom(page->picture, 0, 0, objects);
    if (!page->ladder) return false;
    /* level 1 serves the picture areas only: not made when it cannot hold one.  They take its
     * objects three quarters of an inch long and half that wide, and fall back to level 0 where
     * a solid one covers three quarters of the content box; one under half that width is neither
     * big nor, wherever a big object could make the fallback matter, wide and high enough to
     * cover the box, so those lying apart are left out. */
    if (!scBorderOnly(flags)) {
        if (!scPictureAreaPossible(page->ladder, page->threeQuarterInch))
            page->noPictureAreas = 1;
        else if (!scAddLevelLeavingSmall(page->ladder, 1, 0,
                                         std::min(pageSmallApart, page->threeQuarterInch / 2 - 1)))
            return false;
    }
    page->objects = page->ladder->objects;
    page->objectArray = page->ladder->array;
    page->objectCount = page->ladder->count;
    page->objectSet = page->ladder->set;
    page->gc = &tidyState.gc;
    rastSetGCLineWidth(page->gc, 1);
    rastSetGCColor(page->gc, 1);
    for (int32_t*& work : page->work) {
        work = static_cast<int32_t*>(pageAlloc(2 * uint64_t(page->dpi), sizeof(int32_t)));
        if (!work) return false;
    }
    page->growthCapacity = page->width / 8;
    page->growth =
        static_cast<ScObject**>(pageAlloc(uint64_t(page->growthCapacity), sizeof(ScObject*)));
    return page->growth != nullptr;
}

} // namespace

ScPage* scMakePage(TPicture* picture, int32_t flags) {
    return scMakePageWith(picture, flags, nullptr);
}

ScPage* scMakePageWith(TPicture* picture, int32_t flags, ScObjectSet* objects) {
    ScObjectSet given{};
    if (objects) std::swap(given, *objects);
    /* objects found before a transposition are not the page's */
    auto drop = [&given] {
        FreeBlockPool(given.pool);
        given = ScObjectSet{};
    };
    if (!picture) return drop(), rastRaise(RAST_ERR_IMAGE, pageName), nullptr;
    int32_t dpi = scPageDpi(picture);
    if (dpi == 0) return drop(), rastRaise(RAST_ERR_RANGE, pageName), nullptr;
    ZEL_clearOGMMPool();
    int32_t sizeClass = scSizeClass(picture->columns, picture->rows, dpi);
    int32_t turned = 0;
    if (sizeClass == pageTurnClass && picture->columns > picture->rows) {
        drop();
        rastUndoAbandonImage(picture);
        if (!MirrorDiagonalTPicture(picture)) {
            scReleasePage(nullptr);
            return nullptr;
        }
        turned = 1;
    }
    ScPage* page = nullptr;
    if (tidyState.cleanHeap || scReplaceCleanHeap())
        page = static_cast<ScPage*>(pageAlloc(1, sizeof(ScPage)));
    if (!page) {
        drop();
        if (turned) scTurnBack(picture);
        scReleasePage(nullptr);
        return rastRaise(RAST_ERR_MEMORY, pageName), nullptr;
    }
    tidyState.borderOnly = scBorderOnly(flags);
    tidyState.skipRowCleaning = scSkipRowCleaning(flags);
    page->iop = scIopMode(flags);
    page->textExtract = (flags & DESPECKLE_TEXT_EXTRACT) != 0;
    page->selectText = (flags & DESPECKLE_SELECT_TEXT) != 0;
    page->picture = picture;
    page->turned = turned;
    page->width = int32_t(picture->columns);
    page->height = int32_t(picture->rows);
    page->xmax = page->width - 1;
    page->ymax = page->height - 1;
    pageSizes(page, dpi, flags);
    if (!pageBuild(page, flags, &given)) {
        scReleasePage(page);
        return rastRaise(RAST_ERR_MEMORY, pageName), nullptr;
    }
    page->sizeClass = sizeClass;
    page->fillThreshold = tidyState.params.fillThreshold;
    return page;
}

void scReleasePage(ScPage* page) {
    ZEL_releaseOGMMPool(0);
    if (page) {
        scFreeLadder(page->ladder);
        scFreeLadder(page->blobLadder);
        scFreeObjectGrid(&page->grid);
        if (page->spread) FreeSpreadPictures(page);
        for (ObjectList* list = page->lists; list && rastHeap;) {
            ObjectList* next = list->next;
            heapFree(rastHeap, list->items);
            heapFree(rastHeap, list);
            list = next;
        }
        if (page->turned && scTurnBack(page->picture)) page->turned = 0;
        scFreeMoveState();
    }
    scDestroyCleanHeap();
    ZEL_destroyOGMMPool();
}
