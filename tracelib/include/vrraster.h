/*
 * vrraster.h - the vectoriser's own run-length raster and its drawing operations.
 *
 * A VrRaster is a window of at most 65535 x 65535 pixels held as one list of black runs per
 * row, sorted by column, never overlapping and never touching: adding merges a run with every
 * run it overlaps or abuts, so a row holds the fewest runs that cover its pixels.  Columns and
 * rows are unsigned 16-bit; a run always lies wholly inside the raster.
 *
 * Memory: the header, the row table and every run come from the pool's chunk tier (vrpool.h);
 * the raster belongs to whoever created it and lives inside one use of the pool.
 *
 * Failures: out of memory frees the whole raster and reports "VrRaster - Insufficient memory"
 * at VR_LEVEL_FATAL with VR_ERR_MEMORY; the report never returns to the raster operation.
 * Refused input (null raster, row or column out of range, zero length) answers 0 and changes
 * nothing; the drawing operations pass over refused spans and go on.
 *
 * Drawing: mode non-zero adds every span or pixel an operation produces, mode 0 erases it.
 * Spans of thick lines, discs, polygons and rectangles that reach beyond the raster (above row
 * 0 or left of column 0 included) are clipped to it in signed arithmetic; inside the raster
 * the pixels are exactly those of the rules below.
 */
#ifndef ZELRAST_TRACELIB_VRRASTER_H
#define ZELRAST_TRACELIB_VRRASTER_H

#include <cstdint>

struct TPicture;

struct VrRasterRun {
    VrRasterRun* prev;
    VrRasterRun* next;
    uint16_t first; /* first column */
    uint16_t last;  /* last column, inclusive */
};

struct VrRaster {
    uint16_t rows;
    uint16_t columns;
    uint16_t cursorRow;     /* row of the iteration; 65535 before the first row */
    int16_t empty;          /* 1 until the first run is stored by VrRasterAddRun, then 0 */
    VrRasterRun* cursorRun; /* next run the iteration hands out in the cursor row, or null */
    VrRasterRun** rowTable; /* rows entries: the first run of each row, or null */
    VrRasterRun** rowTails; /* rows entries: the last run of each row (appends skip the walk) */
};

/* A raster of rows x columns with every row empty, the empty flag 1 and the cursor rewound. */
VrRaster* VrRasterCreate(uint16_t rows, uint16_t columns);

/* Makes columns x .. x + length - 1 of row black, merging with the runs it overlaps or abuts.
 * 1 when stored; 0 (nothing changed) for a null raster, a row or first column outside the
 * raster, length 0, or a run that would stick out of the raster (refused whole, not clipped). */
int32_t VrRasterAddRun(VrRaster* raster, uint16_t x, uint16_t row, uint16_t length);

/* Makes the span white, cutting or splitting the runs it meets; refused like VrRasterAddRun.
 * The empty flag stays as it is. */
int32_t VrRasterEraseRun(VrRaster* raster, uint16_t x, uint16_t row, uint16_t length);

/* Gives every run, the row tables and the header back to the pool.  Safe on null. */
void VrRasterFree(VrRaster* raster);

/* Restarts the iteration before the first row. */
void VrRasterRewind(VrRaster* raster);

/* The next run in row-major order (first column, row, length), or null at the end, for a null
 * raster and for a raster that never stored a run.  Adding and erasing do not move the cursor:
 * rewind before iterating. */
VrRasterRun* VrRasterNextRun(VrRaster* raster, uint16_t* x, uint16_t* row, uint16_t* length);

/* Writes every run black into the picture, raster row i at picture row firstRow + i and at the
 * same columns.  1 when done (at once when the raster never stored a run); 0 when the picture
 * cannot store a span (the spans written before stay) or is null.  Spans outside the picture
 * are clipped to it rather than written past its edge. */
int32_t VrRasterToTPicture(TPicture* picture, VrRaster* raster, int32_t firstRow);

/* ---- drawing: 0 for a null raster, 1 otherwise ---- */

/* Pen diameter below 2: a one-pixel line by a single-precision digital differential walk from
 * the pixel centre (x0 + 0.499, y0 + 0.499).  Otherwise discs of the pen at both ends joined by
 * a rectangle (horizontal and vertical lines) or a quadrilateral. */
int32_t VrRasterDrawLine(int32_t mode, VrRaster* raster, uint16_t x0, uint16_t y0, uint16_t x1,
                         uint16_t y1, uint16_t diameter);

/* Discs of the pen along the circle through the start point about the centre, turning from the
 * start clockwise on the picture (rows grow downwards) through the sweep to the end direction;
 * the end point only sets the sweep.  A start point at the centre draws one disc there. */
int32_t VrRasterDrawArc(int32_t mode, VrRaster* raster, uint16_t cx, uint16_t cy, uint16_t ex,
                        uint16_t ey, uint16_t sx, uint16_t sy, uint16_t diameter);

/* A disc by a midpoint walk: rows y - R .. y + R and columns x - R .. x + R - 1 with R the half
 * diameter; a diameter below 2 draws the pixel (x, y), 2 and 3 the pixels x - 1 and x of row y. */
int32_t VrRasterDrawDisc(int32_t mode, VrRaster* raster, uint16_t x, uint16_t y, uint16_t diameter);

constexpr int32_t VR_POLYGON_MAX_VERTICES = 256;

/* Fills the polygon through count (x, y) vertices as its row-wise hull: each row between the
 * smallest and largest vertex row that two or more non-horizontal edges cross gets one span
 * from the leftmost to the rightmost crossing (truncating integer division).  More than
 * VR_POLYGON_MAX_VERTICES vertices, or none given for a positive count, are refused (0). */
int32_t VrRasterFillPolygon(int32_t mode, VrRaster* raster, const uint16_t (*vertices)[2],
                            int32_t count);

/* Rows y0 .. y1, columns x0 .. x1 inclusive; 0 (nothing drawn) when y0 lies past the last row,
 * y1 < y0 or x1 < x0. */
int32_t VrRasterFillRectangle(int32_t mode, VrRaster* raster, uint16_t x0, uint16_t y0, uint16_t x1,
                              uint16_t y1);

#endif
