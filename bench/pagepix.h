/*
 * pagepix.h - a packed page (a0page.h) as our picture and as Leptonica's, for the benchmarks
 * and the tests that hold us against Leptonica; and any of our pictures as Leptonica's.
 *
 * The packed bytes of a row are already in our tile word order (leftmost pixel in bit 7 of
 * the first byte), so our rows are copied word by word; Leptonica's words are assembled by
 * testsupport/leptpix.h.
 */
#ifndef ZELRAST_BENCH_PAGEPIX_H
#define ZELRAST_BENCH_PAGEPIX_H

#include <allheaders.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "a0page.h"
#include "testsupport/leptpix.h"
#include "tpicture.h"

/* Our picture of the page, packed; null when out of memory.  Needs rastHeap. */
inline TPicture* oursFromPage(const PackedPage& page) {
    TPicture* p = AllocTPicture((uint32_t)page.rows, (uint32_t)page.columns);
    if (!p) return nullptr;
    int32_t words = BitmapStringLength(page.columns);
    std::vector<uint32_t> row((size_t)words, 0);
    for (int y = 0; y < page.rows; y++) {
        std::memcpy(row.data(), page.row(y), (size_t)page.stride);
        if (!WriteBitmapStringTPicture(p, (uint32_t)y, 0, row.data(), words)) {
            FreeTPicture(p);
            return nullptr;
        }
    }
    PackWhiteTPicture(p);
    PackBlackTPicture(p);
    return p;
}

/* Leptonica's one-bit picture of the page. */
inline PIX* leptFromPage(const PackedPage& page) {
    return leptOfPackedRows(page.columns, page.rows, page.stride,
                            [&](int y) { return page.row(y); });
}

/* Leptonica's picture of ours, row by row through the picture's row reader. */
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
