// One-bit TIFF files for tests, through libtiff: pictures as rows of packed bits, ink as set
// bits (pixel x is bit 7 - x % 8 of byte x / 8), so a test reads what another program wrote
// without our own codecs in the way.
#pragma once

#include "testsupport/bitrows.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

// How the file is laid out: its compression, its resolution in pixels an inch (no resolution
// fields when 0) and whether 0 is black in it (the rows are given with ink as set bits either
// way).
struct BitonalTiffFields {
    int compression = COMPRESSION_CCITTFAX4;
    float dpi = 200;
    bool minIsBlack = false;
};

// Writes the rows, ink as set bits, as one strip in the fields' layout.
inline void writeBitonalTiff(const std::string& path, const BitRows& rows, int width,
                             const BitonalTiffFields& fields) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr) << path;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, (int)rows.size());
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, fields.compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 fields.minIsBlack ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, (int)rows.size());
    if (fields.dpi > 0) {
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, fields.dpi);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, fields.dpi);
    }
    for (size_t y = 0; y < rows.size(); y++) {
        std::vector<uint8_t> row = rows[y]; // libtiff's coders may change the row they get
        if (fields.minIsBlack)
            for (auto& b : row)
                b = (uint8_t)~b;
        TIFFWriteScanline(tif, row.data(), (uint32_t)y, 0);
    }
    TIFFClose(tif);
}

// Writes the rows as one strip at 200 dpi, 0 white, in the given compression.
inline void writeBitonalTiff(const std::string& path, const BitRows& rows, int width,
                             int compression = COMPRESSION_CCITTFAX4) {
    writeBitonalTiff(path, rows, width, BitonalTiffFields{.compression = compression});
}

// libtiff's decode, ink as set bits whatever the file's photometric; empty when the file
// cannot be read whole.  Out the width in pixels, when asked.
inline BitRows readBitonalTiff(const std::string& path, int* width = nullptr) {
    BitRows rows;
    TIFFSetErrorHandler(nullptr);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return rows;
    uint32_t w = 0, h = 0;
    uint16_t photometric = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    for (uint32_t y = 0; y < h; y++) {
        std::vector<uint8_t> row(TIFFScanlineSize(tif));
        if (TIFFReadScanline(tif, row.data(), y, 0) < 0) {
            TIFFClose(tif);
            return {};
        }
        if (photometric == PHOTOMETRIC_MINISBLACK)
            for (auto& b : row)
                b = (uint8_t)~b;
        row.resize((w + 7) / 8);
        rows.push_back(row);
    }
    TIFFClose(tif);
    if (width) *width = (int)w;
    return rows;
}
