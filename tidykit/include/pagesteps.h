/*
 * pagesteps.h - the page steps between the object grid and the final erase that sort out noise,
 * pictures and borders: noisy grid cells and their noisy objects, picture areas, the margins
 * of the text and the objects at or beyond them.
 *
 * Every step works on one page context (scpage.h) and leaves its verdicts in the objects' class
 * bytes, for the final erase: 64 noise and 2 border noise are removed; 4 (picture area, frame,
 * solid outside blob) and 16 (not text, kept rule) stay.  The content box that the picture
 * areas and margins read is the page context's (ContentBox, spread.h).
 */
#ifndef ZELRAST_TIDYKIT_PAGESTEPS_H
#define ZELRAST_TIDYKIT_PAGESTEPS_H

#include <array>
#include <cstdint>
#include <vector>

#include "textregion.h"

/* The content box's extent along one side, scaled and truncated; 0 for a box that is not a
 * finite number, so a content box never set or gone wrong cannot overflow a size. */
inline int64_t scContentExtent(double lo, double hi, double scale) {
    double v = (hi - lo) * scale;
    constexpr double limit = 4.0e18;
    return v == v && v > -limit && v < limit ? int64_t(v) : 0;
}

/* ---- noise grids and noisy objects ---- */

/* Flags the cells of the page's object grid that belong to noisy areas: 8-connected groups of
 * cells of at least the join threshold of specks (CleanParams, 15), one of which reaches the
 * seed threshold (30).  The flood keeps its stack in a pool "flagNoisyGrids" of its own, never
 * in recursion.  Returns the number of cells flagged; when a stack node cannot be had the
 * flood stops there, and what it flagged stays flagged and counted. */
int32_t flagNoisyGrids(ScPage* page);

/* Flags the noisy cells, then gives class 64 to the unclassified objects of those cells that
 * are specks among single pixels, or small, light or ragged and neither long nor thin, by
 * thresholds that follow the resolution.  1, or the result of flagNoisyGrids when that is 0. */
int32_t scNoisyObjects(ScPage* page);

/* ---- picture areas ---- */

/* Big filled objects mostly inside the page area are picture areas: the unclassified objects
 * of the grid lying inside one get class 4 and move from their cells to the page's
 * picture-area list; big unfilled objects get class 16.  The work is done on level 1 unless one
 * solid object covers three quarters of the content box, then on level 0.  Always 1. */
int32_t scPictureAreas(ScPage* page);

/* Whether an object of level 1 (the page halved) can reach big, a side of at least big pixels
 * and the other of half that: level 0's objects lying within a few pixels of each other may
 * join there, so their groups are measured, without level 1.  When none can, scPictureAreas
 * changes nothing, on either level.  True also when memory for the groups runs out. */
bool scPictureAreaPossible(const ScLevel* level0, int32_t big);

/* ---- margins and border objects ---- */

/* Narrows the page area to the box of the counted text columns widened by dpi / 50; nothing
 * changes on a drawing page, on a page smaller than 7 x 9 inches, when no column counts, or
 * when the box is no more than a quarter of the content box.  Always 1. */
int32_t scMargins(ScPage* page);

/* Decides for the objects and rows at or beyond the page area: frame objects are kept (4);
 * sparse rows sticking out of it without text beside them are noise (2); objects wholly outside
 * are noise, except long thin rules close to it (16) and solid blobs (4).  Rows grown upward
 * are turned back to page coordinates for good.  1, or 0 for an empty page area. */
int32_t BorderObjects(ScPage* page);

/* The scanner's border, side by side: where along nine tenths of a side of the picture ink
 * starts within dpi / 20 of the edge and runs inward dpi / 20 to dpi / 2 deep (the median along
 * the side), those runs are the border, each up to the depth of the border on its stretch of
 * the side (an inch, and the two beside) and an eighth more.  Lines that touched the border
 * lose a stub; a drawing's frame line inside the margin is neither so near the edge nor so
 * deep.  Every side is measured on the picture as it was given. */
struct ScBorderPeel {
    uint32_t rows = 0, columns = 0;               /* of the picture measured */
    std::vector<std::array<int64_t, 3>> spans[4]; /* left, right, top, bottom: at, from, to */
    int32_t sides = 0;                            /* sides with a border */
};
ScBorderPeel scFindScannerBorder(const TPicture* picture, int32_t dpi);

/* Clears the border's spans from the picture measured, or from its transpose when turned;
 * nothing when the picture's size does not fit. */
void scPeelScannerBorder(TPicture* picture, const ScBorderPeel& peel, bool turned);

/* Finds and peels the border at once: the number of sides peeled; 0 for a null picture or a
 * dpi below 1. */
int32_t scScannerBorder(TPicture* picture, int32_t dpi);

/* 1 when a text row inside the page area of like size lies beside the border row, near the
 * page edge on the row's side, and shares three quarters of its height; else 0.  Both rows in
 * page coordinates. */
int32_t scRowBesideText(const ScPage* page, const TextRow* row);

#endif
