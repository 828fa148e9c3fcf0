/*
 * textregion.h - the text regions and columns of a page.
 *
 * A region is a run of rows of similar height stacked closely one under the other; while it is
 * formed, the heights of its rows are evened out.  A column is a stack of regions of similar
 * width one above the other.  The margins step (pagesteps.h) reads both to find where the text
 * of the page lies.
 *
 * Region and column records are zeroed and come from the cleaning heap; the page context holds
 * each kind in a list, newest first, with its count.  A region's rows are linked through the
 * rows' own links, in the order they were added.  A column lists its regions through link
 * records of its own, so the page's region list stays whole.  Width and height of both are two
 * less than the inclusive extent (xmax - xmin - 1), as the column and margin rules expect.
 */
#ifndef ZELRAST_TIDYKIT_TEXTREGION_H
#define ZELRAST_TIDYKIT_TEXTREGION_H

#include <cstdint>

#include "textrow.h"

struct ScRegion {
    ScRegion* next;
    ScRegion* prev;
    int32_t xmin, ymin, xmax, ymax;
    int32_t width, height; /* xmax - xmin - 1 and ymax - ymin - 1 */
    uint8_t turned;        /* a region of vertical rows */
    TextRow* rows;
    int32_t rowCount;
    int32_t area;      /* width * height */
    int32_t direction; /* SC_ROW_HORIZONTAL or SC_ROW_VERTICAL */
};

/* One region of a column's list. */
struct ScRegionLink {
    ScRegionLink* next;
    ScRegion* region;
};

struct ScColumn {
    ScColumn* next;
    ScColumn* prev;
    int32_t xmin, ymin, xmax, ymax;
    int32_t width, height; /* xmax - xmin - 1 and ymax - ymin - 1 */
    uint8_t turned;        /* copied from its first region */
    ScRegionLink* regions; /* the first region first */
    int32_t regionCount;
};

/* Takes the rows out of the page's row list into a new list, ordered by ymin then xmin: first
 * the rows grown across or with exactly one big object, then the rows grown upward.  Rows of
 * any other kind stay in the page's list; the row array and count are left as they are.
 * Returns the head of the ordered list (linked through the rows' links). */
TextRow* scOrderRows(ScPage* page);

/* Groups the page's rows into regions (pushed on the page's region list), running the region
 * statistics on each.  1, also for a page without rows; 0 when a region record cannot be had
 * or a refit fails (the regions made so far stay listed). */
int32_t scTextRegions(ScPage* page);

/* Refits every row of the region to its lines, then the rows the refit left at their bounds to
 * the region's most frequent row height, and grows the region's box over its rows.  Uses the
 * page's two work arrays.  1, or 0 when a refit fails. */
int32_t scRegionStatistics(ScPage* page, ScRegion* region);

/* Stacks the page's regions into columns (pushed on the page's column list); nothing on a
 * drawing page or a page without regions.  1, or 0 when memory runs out (the columns made so
 * far stay listed). */
int32_t scColumns(ScPage* page);

#endif
