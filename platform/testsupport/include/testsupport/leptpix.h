/*
 * leptpix.h - one-bit pictures handed to Leptonica, for the tests and benchmarks that hold us
 * against it: packed rows and our own pictures as a PIX.
 *
 * Packed rows keep the leftmost pixel in bit 7 of their first byte, ink as a set bit; Leptonica
 * keeps the leftmost pixel in the top bit of a 32-bit word, so its words are assembled from four
 * bytes, big end first.  The including target links Leptonica (and pixmill for a TPicture).
 */
#ifndef ZELRAST_TESTSUPPORT_LEPTPIX_H
#define ZELRAST_TESTSUPPORT_LEPTPIX_H

#include <allheaders.h>

#include <cstdint>
#include <vector>

#include "tpicture.h"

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

// Leptonica's picture of ours, row by row through the picture's row reader.
inline PIX* leptOfPicture(const TPicture* p) {
    int32_t words = BitmapStringLength(int32_t(p->columns));
    std::vector<uint32_t> row(static_cast<size_t>(words));
    return leptOfPackedRows(int(p->columns), int(p->rows), 4 * words, [&](int y) {
        std::fill(row.begin(), row.end(), 0);
        ReadBitmapStringTPicture(p, uint32_t(y), 0, p->columns - 1, nullptr, row.data());
        return reinterpret_cast<const uint8_t*>(row.data());
    });
}

#endif
