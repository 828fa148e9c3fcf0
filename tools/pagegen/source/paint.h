/*
 * paint.h - black ink on packed pages: spans, filled polygons, bands and rings, and packed
 * bit rows ORed in at any column.  Everything clips to the page, so callers may draw shapes
 * that leave it.
 *
 * Coordinates are continuous with pixel (x, y) covering [x, x + 1) x [y, y + 1): a filled
 * shape paints the pixels whose centres it holds, a boundary exactly on a centre rounding away
 * from the left edge as lround does.
 */
#ifndef ZELRAST_PAGEGEN_PAINT_H
#define ZELRAST_PAGEGEN_PAINT_H

#include "packedpage.h"

/* Columns [x0, x1] of row y, both inclusive. */
void paintSpan(PackedPage& p, int y, int x0, int x1);

/* The pixel rectangle [x0, x1] x [y0, y1], inclusive. */
void paintRect(PackedPage& p, int x0, int y0, int x1, int y1);

/* The polygon of n vertices (even-odd rule).  With atLeastOne, a row the polygon crosses
 * gets at least one pixel, so that hairlines never vanish. */
void paintPolygon(PackedPage& p, const double* x, const double* y, int n, bool atLeastOne);

/* A straight band of width w centred on the segment (x0, y0)-(x1, y1), square ends at the
 * end points; nothing for a segment shorter than one pixel. */
void paintBand(PackedPage& p, double x0, double y0, double x1, double y1, double w);

/* A ring of width w centred on the circle of radius r; a disc when w / 2 >= r. */
void paintRing(PackedPage& p, double cx, double cy, double r, double w);

/* ORs n bits of a packed row (bit 7 of src[0] first) into row y from column x. */
void paintBits(PackedPage& p, int x, int y, const uint8_t* src, int n);

/* Clears the bits past the last column of every row. */
void clearPadding(PackedPage& p);

#endif
