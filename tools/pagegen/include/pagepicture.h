/*
 * pagepicture.h - a packed page (packedpage.h) as our picture, for the tools, tests and
 * benchmarks that hand generated pages to the libraries.
 *
 * The packed bytes of a row are already in our tile word order (leftmost pixel in bit 7 of
 * the first byte), so the rows are copied word by word.  The user links the picture core.
 */
#ifndef ZELRAST_PAGEGEN_PAGEPICTURE_H
#define ZELRAST_PAGEGEN_PAGEPICTURE_H

#include <cstring>
#include <vector>

#include "packedpage.h"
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

#endif
