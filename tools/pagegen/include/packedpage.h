/*
 * packedpage.h - a one-bit page as packed rows, the form every generator of this library
 * hands out.
 *
 * 8 pixels a byte, the leftmost pixel in bit 7, 1 black, each row padded to a whole byte with
 * zero bits (the generators keep the padding clear, so whole rows compare and hash as bytes).
 */
#ifndef ZELRAST_PAGEGEN_PACKEDPAGE_H
#define ZELRAST_PAGEGEN_PACKEDPAGE_H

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
    /* Pixel (x, y), 1 black; the caller keeps it on the page. */
    int pixel(int x, int y) const { return (row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
};

/* A white page of the size; rows and columns must be at least 0 and their product fit. */
PackedPage makeWhitePage(int columns, int rows);

/* Black pixels on the page. */
long long countBlack(const PackedPage& page);

#endif
