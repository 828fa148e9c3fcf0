/*
 * leptpix.h - one-bit pictures handed to Leptonica, for the tests and benchmarks that hold us
 * against it: packed rows as a PIX.
 *
 * Packed rows keep the leftmost pixel in bit 7 of their first byte, ink as a set bit; Leptonica
 * keeps the leftmost pixel in the top bit of a 32-bit word, so its words are assembled from four
 * bytes, big end first.  The including target links Leptonica.  It knows rows only, so that the
 * test support stays below the libraries it tests (bench/pagepix.h hands over our pictures).
 */
#ifndef ZELRAST_TESTSUPPORT_LEPTPIX_H
#define ZELRAST_TESTSUPPORT_LEPTPIX_H

#include <allheaders.h>

#include <cstddef>
#include <cstdint>

// Leptonica's picture of `rows` rows of `columns` pixels; rowAt(y) gives row y's first byte and
// each row holds `bytes` bytes (bytes past them count as white).  The caller destroys it.
template <typename RowAt> PIX* leptOfPackedRows(int columns, int rows, int bytes, RowAt rowAt) {
    PIX* pix = pixCreate(columns, rows, 1);
    if (!pix) return nullptr;
    l_uint32* data = pixGetData(pix);
    int wpl = pixGetWpl(pix);
    for (int y = 0; y < rows; y++) {
        const uint8_t* r = rowAt(y);
        l_uint32* line = data + (size_t)y * wpl;
        for (int j = 0; j < wpl; j++) {
            uint32_t w = 0;
            for (int k = 0; k < 4; k++) {
                int i = 4 * j + k;
                w = (w << 8) | (i < bytes ? r[i] : 0u);
            }
            line[j] = w;
        }
    }
    return pix;
}

#endif
