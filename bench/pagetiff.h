/*
 * pagetiff.h - the tags of a packed page (a0page.h) written by libtiff as a one-strip CCITT
 * TIFF, shared by the benchmarks that read or write the page as a file.
 */
#ifndef ZELRAST_BENCH_PAGETIFF_H
#define ZELRAST_BENCH_PAGETIFF_H

#include <tiffio.h>

#include "a0page.h"

/* One bit per pixel, 0 white, the whole page in one strip, compressed by `compression`. */
inline void setPageFields(TIFF* t, const PackedPage& p, uint16_t compression) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(p.columns));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(p.rows));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(p.rows));
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
}

#endif
