/*
 * picture_model.h - the engine's pictures against the flat-bitmap model: a picture written
 * into the engine row by row and read back through REDIT_READ_ROW_BITS, the work pictures
 * read straight from their slots, a window picked, and raster files written and read by
 * libtiff, an independent peer.
 */
#ifndef ZELRAST_REDIT_TESTS_PICTURE_MODEL_H
#define ZELRAST_REDIT_TESTS_PICTURE_MODEL_H

#include <tiffio.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "refmodel.h"
#include "testsupport/bitonaltiff.h"

namespace editmodel {

using refmodel::Bitmap;

/* The bitmap as the current picture (a new one of its size at 300 dpi). */
inline void putPicture(const Bitmap& b) {
    aHandleCreate c = {(double)b.columns, (double)b.rows, 300, 300};
    ASSERT_EQ(RasterEdit(REDIT_CREATE, &c), 0);
    for (int y = 0; y < b.rows; y++) {
        std::vector<uint32_t> words = refmodel::rowWords(b, y);
        aHandleRowBits h = {y, words.data()};
        ASSERT_EQ(RasterEdit(REDIT_WRITE_ROW_BITS, &h), 0) << "row " << y;
    }
}

/* The current picture read back through REDIT_READ_ROW_BITS. */
inline Bitmap enginePicture(void) {
    aHandleStatus st;
    RasterEdit(REDIT_STATUS, &st);
    Bitmap b((int)st.height, (int)st.width);
    std::vector<uint32_t> words((size_t)(b.columns + 31) / 32);
    for (int y = 0; y < b.rows; y++) {
        aHandleRowBits h = {y, words.data()};
        if (RasterEdit(REDIT_READ_ROW_BITS, &h) != 0) return Bitmap();
        for (int x = 0; x < b.columns; x++)
            b.set(x, y, (words[x / 32] & refmodel::wordBit(x % 32)) != 0);
    }
    return b;
}

inline Bitmap of(const TPicture* p) {
    return p ? refmodel::fromPicture(p) : Bitmap();
}

/* Pixels of the rectangle x0..x1, y0..y1 (inclusive) of b; the rest white. */
inline Bitmap window(const Bitmap& b, int x0, int y0, int x1, int y1) {
    Bitmap w(b.rows, b.columns);
    for (int y = std::max(0, y0); y <= std::min(b.rows - 1, y1); y++)
        for (int x = std::max(0, x0); x <= std::min(b.columns - 1, x1); x++)
            w.set(x, y, b.get(x, y));
    return w;
}

inline Bitmap orOf(Bitmap a, const Bitmap& b) {
    for (size_t i = 0; i < a.px.size(); i++)
        a.px[i] |= b.px[i];
    return a;
}

inline Bitmap andNot(Bitmap a, const Bitmap& b) {
    for (size_t i = 0; i < a.px.size(); i++)
        a.px[i] &= uint8_t(!b.px[i]);
    return a;
}

/* b moved by (dx, dy), what leaves the picture lost. */
inline Bitmap moved(const Bitmap& b, int dx, int dy) {
    Bitmap m(b.rows, b.columns);
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++)
            if (b.get(x, y) && x + dx >= 0 && x + dx < b.columns && y + dy >= 0 && y + dy < b.rows)
                m.set(x + dx, y + dy, 1);
    return m;
}

/* A new selection by one window pick in adding mode: the window's black pixels move from the
 * picture into the selection picture.  cutPick chooses a cutting pick. */
inline void pickWindow(int x0, int y0, int x1, int y1, int cutPick = 0) {
    ASSERT_EQ(RasterEdit(cutPick ? REDIT_PICK_CUT : REDIT_PICK_SELECT, nullptr), 0);
    ASSERT_EQ(RasterEdit(REDIT_ADD, nullptr), 0);
    aHandleWindow w = {{(double)x0, (double)y0, (double)x1, (double)y1}};
    ASSERT_EQ(RasterEdit(REDIT_WINDOW, &w), 0);
}

inline void undo(void) {
    ASSERT_EQ(RasterEdit(REDIT_UNDO, nullptr), 0);
}

/* A directory of its own for the files of one test, removed with everything in it. */
struct TempDir {
    std::string path;
    TempDir() {
        const char* dir = getenv("TMPDIR");
        std::string t = std::string(dir && *dir ? dir : "/tmp") + "/zelrast_reditXXXXXX";
        path = mkdtemp(t.data()) ? t : std::string();
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    TempDir(const TempDir&) = delete;
};

inline std::vector<char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

inline bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

/* The bitmap written by libtiff as a one-strip G4 TIFF (min-is-white, 1 black). */
inline bool writeG4Tiff(const std::string& path, const Bitmap& b, float dpi = 300) {
    writeBitonalTiff(path, bitRowsOf(b.columns, b.rows, [&](int x, int y) { return b.get(x, y); }),
                     b.columns, BitonalTiffFields{.dpi = dpi});
    return !::testing::Test::HasFatalFailure();
}

/* A bilevel TIFF read by libtiff; an empty bitmap when libtiff refuses it. */
inline Bitmap readTiff(const std::string& path) {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return Bitmap();
    uint32_t w = 0, h = 0;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    Bitmap b((int)h, (int)w);
    std::vector<uint8_t> line((size_t)TIFFScanlineSize(t));
    for (uint32_t y = 0; y < h; y++) {
        if (TIFFReadScanline(t, line.data(), y, 0) < 0) {
            TIFFClose(t);
            return Bitmap();
        }
        for (uint32_t x = 0; x < w; x++) {
            int bit = (line[x / 8] >> (7 - x % 8)) & 1;
            b.set((int)x, (int)y, photometric == PHOTOMETRIC_MINISBLACK ? !bit : bit);
        }
    }
    TIFFClose(t);
    return b;
}

inline void copyName(char* into, const std::string& name) {
    snprintf(into, REDIT_NAME_SIZE, "%s", name.c_str());
}

} // namespace editmodel

#endif
