/*
 * despeckle.h - the cleaning driver: a whole scanned page deskewed, split when it is a book
 * spread, every object classified by the page pipeline, and what the pipeline marked erased.
 *
 * The selection the caller passes receives the page as it stands before cleaning (after the
 * deskew; for a spread, the two deskewed pages at their new places), so that selection AND NOT
 * the returned picture is exactly what the erase stage removed (crease bands that the spread
 * analysis cut, and everything outside a spread's two pages, are in neither).
 *
 * Memory: the driver puts a fresh work heap in rastHeap's place (workHeapReplace) before the
 * page is analysed and again between the steps of a spread; everything the caller kept in
 * rastHeap is gone afterwards, and the last one stays for the caller's level to end.  The
 * cleaning heap and the vectoriser's pool are made for the call and destroyed before it
 * returns.  Needs an open work heap level; not re-entrant.
 */
#ifndef ZELRAST_TIDYKIT_DESPECKLE_H
#define ZELRAST_TIDYKIT_DESPECKLE_H

#include <cstdint>

#include "scpage.h"

/* The speck limit of the pipeline at a page resolution: dpi / 60 from 360 dpi on, else 5. */
constexpr int32_t scSpeckLimit(int32_t dpi) {
    return dpi >= 360 ? dpi / 60 : 5;
}

/* Cleans the page by the flags (DespeckleFlags, tidyparams.h) and returns the picture to use
 * from then on: the given one, or one that took its place (the given one is then freed).  On
 * every failure the picture comes back as far as it got, never half cleaned and always in the
 * orientation it was given in; the reason is in the toolkit's error cell.  Null only for a null
 * picture.  A picture whose DPI is not usable comes back unchanged, the selection filled. */
TPicture* Despeckle(TPicture* picture, TPicture* selection, int32_t flags);

/* The page pipeline in its order, ending with the erase stage: 1, or 0 when a step failed
 * (nothing is erased then). */
int32_t scPagePipeline(ScPage* page);

/* The erase stage: in the text-extract and select-text modes every text row's object gets
 * class 1 and the objects of the other side go; otherwise the objects of classes 0, 2 and 64
 * go, except those wholly inside the page area when row cleaning is skipped. */
void scEraseStage(ScPage* page);

/* Diagnostics observer (tests and the quality harness): when set, the erase stage reports
 * every object of the page with its class and whether it erased it, in page coordinates (a
 * page context that transposed the picture reports transposed boxes).  Null by default. */
typedef void (*ScEraseObserver)(const ScObject* object, const ScPage* page, int32_t erased);
extern ScEraseObserver scObserveErase;

/* Erases exactly the object's pixels from the picture (turned back first when turned). */
void scEraseObject(TPicture* picture, ScObject* object);

/* Transposes the picture back; a second try when the first one finds no memory.  1 or 0. */
int32_t scTurnBack(TPicture* picture);

#endif
