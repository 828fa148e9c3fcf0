/*
 * bitrows.h - one-bit pictures for tests as rows of packed bits: pixel x of a row is bit
 * 7 - x % 8 of byte x / 8, ink a set bit, each row (width + 7) / 8 bytes.  Pictures drawn by a
 * predicate, and seeded random pictures that every test draws the same way.
 */
#ifndef ZELRAST_TESTSUPPORT_BITROWS_H
#define ZELRAST_TESTSUPPORT_BITROWS_H

#include <cstdint>
#include <random>
#include <vector>

using BitRows = std::vector<std::vector<uint8_t>>;

// Rows of width x height, ink where ink(x, y) says.
template <typename Ink> BitRows bitRowsOf(int width, int height, Ink ink) {
    BitRows rows(height, std::vector<uint8_t>((width + 7) / 8, 0));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            if (ink(x, y)) rows[y][x / 8] |= (uint8_t)(0x80 >> (x % 8));
    return rows;
}

// A seeded random picture: the numbers of mt19937(seed) are drawn one per pixel, row by row
// from the left, and a pixel is inked when inkOf(number) holds; so a picture depends on its
// seed and size alone.
template <typename InkOf> BitRows seededBitRows(int width, int height, unsigned seed, InkOf inkOf) {
    std::mt19937 random(seed);
    return bitRowsOf(width, height, [&](int, int) { return inkOf(random()); });
}

// A seeded random picture with ink one pixel in `odds`.
inline BitRows seededBitRows(int width, int height, unsigned seed, int odds) {
    return seededBitRows(width, height, seed, [odds](uint32_t r) { return r % odds == 0; });
}

#endif
