/*
 * tidyparams.h - what steers the cleaning library: the flags of the cleaning driver, the size
 * class of a page and the parameter table CleanParams.
 *
 * The DPI of a page is its picture's column DPI truncated to an integer (scPageDpi); a DPI that
 * is not a finite number from 1 to SC_DPI_MAX counts as 0, and every step that divides by the
 * DPI refuses such a page.  The size of a page in inches is its longer side divided by that
 * integer, in unsigned integer division.
 *
 * The parameter table is one process-wide record (tidyState.params, tidystate.h), 32-bit
 * entries and two doubles in the order below; the steps read the entries where they use them
 * and rewrite only those that say so.
 */
#ifndef ZELRAST_TIDYKIT_TIDYPARAMS_H
#define ZELRAST_TIDYKIT_TIDYPARAMS_H

#include <cstddef>
#include <cstdint>

struct TPicture;

/* Bits of the flags argument of the cleaning driver. */
enum DespeckleFlags : int32_t {
    DESPECKLE_IOP = 1,          /* minimum text size at least 10 (only when 4 is clear) */
    DESPECKLE_SKIP_ROWS = 2,    /* no row cleaning; the erase keeps objects inside the page */
    DESPECKLE_BORDER_ONLY = 4,  /* level 0 and the border objects only; implies 2 */
    DESPECKLE_SELECT_TEXT = 8,  /* no deskew; the erase removes the text rows' objects */
    DESPECKLE_TEXT_EXTRACT = 16 /* the erase removes everything but the text rows' objects */
};

/* The switches the flags give (set process-wide by every page context). */
constexpr bool scBorderOnly(int32_t flags) {
    return (flags & DESPECKLE_BORDER_ONLY) != 0;
}
constexpr bool scSkipRowCleaning(int32_t flags) {
    return (flags & (DESPECKLE_BORDER_ONLY | DESPECKLE_SKIP_ROWS)) != 0;
}
constexpr bool scIopMode(int32_t flags) {
    return (flags & DESPECKLE_IOP) != 0 && !scBorderOnly(flags);
}

/* Size classes: the first class whose limit in inches reaches the page's size, or the last. */
constexpr int32_t SC_SIZE_LIMITS[] = {9, 15, 20, 31, 40};
constexpr int32_t SC_SIZE_CLASS_MAX = 5;
static_assert(sizeof(SC_SIZE_LIMITS) / sizeof(SC_SIZE_LIMITS[0]) == SC_SIZE_CLASS_MAX);

constexpr int32_t SC_DPI_MAX = 100000; /* beyond any scanner; keeps dpi products in 32 bits */

/* The integer DPI of a page; 0 for a null picture or a DPI out of range (see above). */
int32_t scPageDpi(const TPicture* picture);

/* The size class of a page of the given sides at dpi (> 0); a dpi of 0 or less gives the last
 * class. */
int32_t scSizeClass(uint32_t columns, uint32_t rows, int32_t dpi);

/* The parameter table, in the order the library holds it. */
struct CleanParams {
    int32_t speckLimit;      /* objects whose larger side is below it are specks (rewritten) */
    int32_t borderColumns;   /* the border step's column analysis runs only when 5 */
    int32_t fillThreshold;   /* copied into every page context, compared with mpRatio */
    int32_t borderMode;      /* 1 keeps large objects mostly inside the page area */
    int32_t noisyJoin;       /* speck count that lets a neighbour cell join a noisy area */
    int32_t noisySeed;       /* speck count that starts a noisy area */
    int32_t borderRowTest;   /* the row test of a border row is made */
    int32_t borderRowShare;  /* a border row is kept when its widths reach height / this */
    int32_t outsideClass;    /* class of an object outside the page with mpRatio 250 or more */
    int32_t borderRowRatio;  /* mpRatio limit for the objects of a border row judged noise */
    int32_t outlineClip;     /* objects centred outside a one-page outline get class 2 */
    int32_t pipelineWord;    /* 1 feature tables, 2 row cleaning, 4 row-end cleaning */
    int32_t buildRows;       /* row building runs */
    int32_t verticalTable;   /* the vertical feature table runs */
    int32_t horizontalTable; /* the horizontal feature table runs */
    int32_t borderObjects;   /* the border step runs */
    int32_t spanFill;        /* the object mover uses its two-buffer span fill */
    int32_t gridDivisor;     /* object grid cell = dpi / this */
    double skewMinExtent;    /* skew line callback; rewritten by every accumulator reset */
    double skewMaxAngle;     /* skew line callback; rewritten likewise */
    int32_t bandEdges;       /* band edge placement switch of the spread analysis */
    int32_t spreadDetection; /* spread detection switch */
    int32_t isEnglish;       /* language test result, -1 until a test ran */
    int32_t isUpsidedown;    /* language test result, -1 until a test ran */
    int32_t curvature;       /* page-curvature parameter */
    int32_t rowClassMask;    /* class mask of the row growth queries */
};

constexpr CleanParams CLEAN_PARAMS_DEFAULT = {5, 5, 75, 1, 15, 30,   1,   8, 4, 200, 1,  3,  1,
                                              1, 1, 1,  1, 5,  50.0, 3.0, 1, 1, -1,  -1, 60, 8};

/* The layout is the library's: 18 integers, the two doubles, 6 integers, no padding. */
static_assert(offsetof(CleanParams, gridDivisor) == 17 * 4);
static_assert(offsetof(CleanParams, skewMinExtent) == 18 * 4);
static_assert(offsetof(CleanParams, bandEdges) == 18 * 4 + 16);
static_assert(sizeof(CleanParams) == 24 * 4 + 16);

#endif
