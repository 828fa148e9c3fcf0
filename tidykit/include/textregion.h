/*
 * textregion.h - the text regions of a page: runs of rows of similar height stacked closely
 * one under the other.
 *
 * A region record is zeroed and comes from the cleaning heap; the page context holds the
 * regions in a list, newest first, with their count.  A region's rows are linked through the
 * rows' own links, in the order they were added.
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

#endif
