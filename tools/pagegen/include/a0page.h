/*
 * a0page.h - a deterministic A0 drawing at 400 dpi for the benchmarks and the tests.
 *
 * The page is landscape, 13,244 rows by 18,724 columns, mostly white: a frame, a one-inch
 * grid, lines of many widths and angles, circles and rings, and rows of text-like blobs.
 * It is returned as packed rows (packedpage.h); every benchmark feeds the same rows to our
 * side and to the peer library.
 */
#ifndef ZELRAST_PAGEGEN_A0PAGE_H
#define ZELRAST_PAGEGEN_A0PAGE_H

#include "packedpage.h"

constexpr int A0_ROWS = 13244;
constexpr int A0_COLUMNS = 18724;

/* The drawing; seed picks one of many, all alike in content.  rows and columns may be
 * smaller for tests of the generator itself. */
PackedPage makeA0Page(uint32_t seed = 1, int rows = A0_ROWS, int columns = A0_COLUMNS);

#endif
