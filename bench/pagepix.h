/*
 * pagepix.h - a packed page (a0page.h) as our picture (pagepicture.h) and as Leptonica's, for
 * the benchmarks and the tests that hold us against Leptonica; and any of our pictures as
 * Leptonica's.  Leptonica's words are assembled by testsupport/leptpix.h.
 */
#ifndef ZELRAST_BENCH_PAGEPIX_H
#define ZELRAST_BENCH_PAGEPIX_H

#include <allheaders.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "a0page.h"
#include "pagepicture.h"
#include "testsupport/leptpix.h"
#include "tpicture.h"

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
