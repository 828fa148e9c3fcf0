/*
 * textrow.h - the text size of a page, its row areas, and the text rows grown inside them:
 * seeding, growing, the row lines and refitting.
 *
 * Text size.  The objects of text size are blurred into coarse blobs (a mask of their boxes
 * reduced by 8, or 16 above 400 dpi) and the blobs into row areas (half again); a histogram of
 * the objects' heights (widths when most blobs stand upright) gives the character height d,
 * the size tolerance g and the large size L, from which the page context keeps twelve
 * estimates (ScTextSizeIndex).  d is held at 20 pixels at most, whatever the resolution: the
 * growth rules below were tuned on it.
 *
 * Rows.  Inside each area, the heaviest first, seed objects are taken smallest position first
 * and grown into rows by collecting neighbours to the left and right (or above and below) out
 * of the page's object grid; the number of big objects each way decides the row's direction.
 * A row member gets class 4 and leaves its grid cell for the row's object list.  Rows grown
 * upright are stored turned (x and y exchanged, turned flag set), so every row reads as a
 * horizontal one; its character height and its top and base lines come from histograms of its
 * objects.
 *
 * Memory: rows and the row array come from rastHeap and go with it; the row growth's object
 * array is the page context's, in the cleaning heap; the blob level's objects stay until the
 * page context is released.  Failures return 0 or null, report through scReportError and
 * leave every row made so far valid.
 */
#ifndef ZELRAST_TIDYKIT_TEXTROW_H
#define ZELRAST_TIDYKIT_TEXTROW_H

#include <cstdint>

#include "scpage.h"

/* Row directions. */
constexpr int32_t SC_ROW_VERTICAL = 0;
constexpr int32_t SC_ROW_HORIZONTAL = 1;

/* Fit kinds a refit leaves. */
constexpr int32_t SC_FIT_UP = 1;        /* extended upward */
constexpr int32_t SC_FIT_DOWN = 2;      /* extended downward */
constexpr int32_t SC_FIT_BOTH = 3;      /* both, or set to a given height */
constexpr int32_t SC_FIT_TO_BOUNDS = 4; /* lines replaced by the row's bounds */

/* Kinds of ClassifyTextObject. */
constexpr int32_t SC_KIND_TEXT = 4;
constexpr int32_t SC_KIND_OTHER = 5;
constexpr int32_t SC_KIND_HOLLOW = 6;

struct TextRow {
    TextRow* next; /* the page context's row list, newest first */
    TextRow* prev;
    int32_t xmin, ymin, xmax, ymax; /* inclusive */
    int32_t width, height;
    uint8_t turned;  /* coordinates, the row's and its objects', held with x and y swapped */
    int32_t topLine; /* rows, in the row's own coordinates */
    int32_t baseLine;
    int32_t charHeight;
    ScObject* objects; /* linked through next and prev, left to right */
    int32_t objectCount;
    int32_t direction;    /* SC_ROW_HORIZONTAL or SC_ROW_VERTICAL: how it was grown */
    int32_t fitKind;      /* SC_FIT_* of the last refit, 0 before one */
    int32_t speckDensity; /* cached density + 1, 0 while not measured */
    int32_t bigCount;     /* big objects of its growth */
    uint8_t linesFound;   /* its lines found as it was grown, for the row building's last pass */
};

/* The page context's text size estimates, in their order. */
enum ScTextSizeIndex : int32_t {
    SC_SIZE_D = 0,      /* character height d */
    SC_SIZE_D_LOW,      /* d - g */
    SC_SIZE_D_HIGH,     /* d + g */
    SC_SIZE_L,          /* large size L */
    SC_SIZE_L_LOW,      /* L - g */
    SC_SIZE_L_HIGH,     /* L + g */
    SC_SIZE_THIRD,      /* d / 3 */
    SC_SIZE_THIRD_LOW,  /* d / 3 - 2 (g / 3) */
    SC_SIZE_THIRD_HIGH, /* d / 3 + 2 (g / 3) */
    SC_SIZE_HALF,       /* d / 2 */
    SC_SIZE_HALF_LOW,   /* d / 2 - 2 (g / 3) */
    SC_SIZE_HALF_HIGH   /* d / 2 + 2 (g / 3) */
};
static_assert(SC_SIZE_HALF_HIGH + 1 == SC_TEXT_SIZES);

/* ---- text size ---- */

struct ScTextSize {
    int32_t d; /* character height */
    int32_t l; /* second size before L */
    int32_t L; /* large size */
    int32_t g; /* size tolerance */
};

/* The text size from the five highest peaks of the size histogram (positions, 0 for none,
 * with their counts, highest first) at dpi with the page's minimum text size. */
ScTextSize scTextSizeFromPeaks(const int32_t position[5], const int32_t count[5], int32_t dpi,
                               int32_t minTextSize);

/* Stores the twelve estimates of d, g and L in the page context. */
void scStoreTextSizes(ScPage* page, int32_t d, int32_t g, int32_t L);

/* The whole step: row areas, text size, rows grown in every area, the row array, upright rows
 * turned and every row's lines.  The page context's object grid must be built.  1, or 0 when
 * a picture, a grid or a list cannot be allocated (rows made before stay in the list). */
int32_t BuildTextRows(ScPage* page);

/* SC_KIND_TEXT, SC_KIND_OTHER or SC_KIND_HOLLOW for the object, by the page's text sizes. */
int32_t ClassifyTextObject(const ScPage* page, const ScObject* object);

/* ---- rows ---- */

/* Grows rows from the seeds of the area (SC_ROW_HORIZONTAL or SC_ROW_VERTICAL); 1, or 0 as
 * soon as a row could not be made for want of memory. */
int32_t SeedRows(ScPage* page, const ScObject* area, int32_t direction);

/* SeedRows the given way, then the other way for what is left. */
int32_t SeedRowsBothWays(ScPage* page, const ScObject* area, int32_t direction);

/* The row grown from the seed, at the head of the page's row list; null when the growth gives
 * no row or memory runs out. */
TextRow* GrowTextRow(ScPage* page, ScObject* seed, int32_t direction);

/* One growth from the seed into the page's row growth array (null-ended), its bounds, count,
 * sizes and big object count into row; *close gets the close count.  The number of big
 * objects, 0 on failure. */
int32_t GrowRowHorizontal(ScPage* page, TextRow* row, ScObject* seed, int32_t* close);
int32_t GrowRowVertical(ScPage* page, TextRow* row, ScObject* seed, int32_t* close);

/* Sets the row's character height, top line and base line (all 0 without memory). */
void FindRowLines(ScPage* page, TextRow* row);

/* FindRowLines for a row whose objects are the count given, in any order (a row just grown:
 * the page's row growth array). */
void scFindRowLinesOf(ScPage* page, TextRow* row, ScObject* const* objects, int32_t count);

/* Refits the row to its lines (height <= 0) or to the height, then takes in the unclassified
 * objects that overlap it.  1, or 0 when no object list can be taken. */
int32_t RefitTextRow(ScPage* page, TextRow* row, int32_t height);

/* Swaps the row's x and y fields and negates its turned flag; returns the new flag. */
int32_t scTurnTextRow(TextRow* row);

#endif
