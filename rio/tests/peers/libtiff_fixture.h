/*
 * libtiff_fixture.h - CCITT bodies of ours decoded by libtiff: the body is wrapped in a
 * one-strip bilevel TIFF written raw through libtiff's API, and libtiff reads it back row by
 * row.  Shared by the codec's and the file formats' peer tests.
 */
#ifndef ZELRAST_RIO_TESTS_PEERS_LIBTIFF_FIXTURE_H
#define ZELRAST_RIO_TESTS_PEERS_LIBTIFF_FIXTURE_H

#include "ccitt_fixture.h"

#include <tiffio.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace ccitt_test {

/* A temporary file name that is removed when the test ends. */
struct TempPath {
    std::string path;
    TempPath() {
        const char* dir = getenv("TMPDIR");
        std::string t = std::string(dir && *dir ? dir : "/tmp") + "/zelrast_ccittXXXXXX";
        int fd = mkstemp(t.data());
        if (fd >= 0) close(fd);
        path = t;
    }
    ~TempPath() { unlink(path.c_str()); }
    TempPath(const TempPath&) = delete;
};

inline void setFaxFields(TIFF* t, const Picture& p, uint16_t compression) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(p.columns));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(p.rows));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(p.rows));
    if (compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, uint32_t(GROUP3OPT_FILLBITS));
}

/* libtiff's decoding of one of our bodies, of like's size; lsbFirst: its bytes are stored
 * least significant bit first (FillOrder 2).  An empty picture when libtiff fails. */
inline Picture libtiffDecode(const std::vector<uint8_t>& body, const Picture& like, bool g4,
                             bool lsbFirst = false) {
    TempPath tmp;
    Picture out;
    TIFF* t = TIFFOpen(tmp.path.c_str(), "w");
    if (!t) return out;
    setFaxFields(t, like, g4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTFAX3);
    if (lsbFirst) TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    TIFFWriteRawStrip(t, 0, const_cast<uint8_t*>(body.data()), tmsize_t(body.size()));
    TIFFClose(t);
    t = TIFFOpen(tmp.path.c_str(), "r");
    if (!t) return out;
    std::vector<uint8_t> line(size_t(TIFFScanlineSize(t)));
    out.columns = like.columns;
    for (int y = 0; y < like.rows; ++y) {
        if (TIFFReadScanline(t, line.data(), uint32_t(y), 0) < 0) break;
        for (int x = 0; x < like.columns; ++x)
            out.px.push_back(uint8_t((line[x >> 3] >> (7 - (x & 7))) & 1));
        out.rows++;
    }
    TIFFClose(t);
    return out;
}

} // namespace ccitt_test

#endif
