/*
 * params.cpp - the DPI and the size class of a page.
 *
 *   scPageDpi, scSizeClass.
 *
 * The column DPI is a float of the picture record and may hold anything a file gave it; it is
 * tested before it is truncated, so that no conversion of a value out of range takes place.
 */
#include <cmath>

#include "tidyparams.h"
#include "tpicture.h"

int32_t scPageDpi(const TPicture* picture) {
    if (!picture) return 0;
    double dpi = picture->columnDPI;
    if (!(dpi >= 1.0 && dpi < SC_DPI_MAX + 1.0)) return 0; /* NaN fails both */
    return static_cast<int32_t>(dpi);
}

int32_t scSizeClass(uint32_t columns, uint32_t rows, int32_t dpi) {
    if (dpi <= 0) return SC_SIZE_CLASS_MAX;
    uint32_t inches = (columns > rows ? columns : rows) / static_cast<uint32_t>(dpi);
    for (int32_t i = 0; i < SC_SIZE_CLASS_MAX; i++)
        if (static_cast<uint32_t>(SC_SIZE_LIMITS[i]) >= inches) return i;
    return SC_SIZE_CLASS_MAX;
}
