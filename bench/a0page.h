/*
 * a0page.h - a deterministic A0 drawing at 400 dpi for the benchmarks.
 *
 * The page is landscape, 13,244 rows by 18,724 columns, mostly white: a frame, a one-inch
 * grid, lines of many widths and angles, circles and rings, and rows of text-like blobs.
 * It is returned as packed rows, 8 pixels a byte, the leftmost pixel in bit 7, 1 black,
 * each row padded to a whole byte with zero bits; every benchmark feeds the same rows to
 * our side and to the peer library.
 */
#ifndef ZELRAST_BENCH_A0PAGE_H
#define ZELRAST_BENCH_A0PAGE_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct PackedPage {
    int rows = 0;
    int columns = 0;
    int stride = 0; /* bytes per row */
    std::vector<uint8_t> bits;
    const uint8_t* row(int y) const { return bits.data() + (size_t)y * stride; }
    uint8_t* row(int y) { return bits.data() + (size_t)y * stride; }
};

constexpr int A0_ROWS = 13244;
constexpr int A0_COLUMNS = 18724;

/* The drawing; seed picks one of many, all alike in content.  rows and columns may be
 * smaller for tests of the generator itself. */
PackedPage makeA0Page(uint32_t seed = 1, int rows = A0_ROWS, int columns = A0_COLUMNS);

/* Black pixels on the page. */
long long countBlack(const PackedPage& page);

#endif
