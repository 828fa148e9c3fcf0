/*
 * pagegen_testutil.h - shared helpers of the page generator tests: a scratch folder per test,
 * programs run with their error output kept, and pages read back by independent readers
 * (libtiff for TIFF, netpbm's plain output for PBM).
 */
#ifndef ZELRAST_PAGEGEN_TESTUTIL_H
#define ZELRAST_PAGEGEN_TESTUTIL_H

#include "pagegen.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

/* A fresh folder under TMPDIR for each test, removed afterwards. */
class ScratchTest : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        const char* t = getenv("TMPDIR");
        std::string tmpl = std::string(t && *t ? t : "/tmp") + "/pagegen_XXXXXX";
        std::vector<char> name(tmpl.begin(), tmpl.end());
        name.push_back(0);
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        dir = name.data();
    }
    void TearDown() override {
        if (!dir.empty()) {
            EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
        }
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    /* Runs a shell command; its exit status, with its standard error in *err. */
    int run(const std::string& cmd, std::string* err = nullptr) const {
        std::string e = path("stderr.txt");
        int rc = system((cmd + " 2>'" + e + "'").c_str());
        if (err) *err = slurp(e);
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    static std::string slurp(const std::string& p) {
        std::string s;
        if (FILE* f = fopen(p.c_str(), "rb")) {
            for (int c; (c = fgetc(f)) != EOF;)
                s += (char)c;
            fclose(f);
        }
        return s;
    }
};

/* The page as libtiff decodes it; rows = -1 when it cannot. */
inline PackedPage readTiffWithLibtiff(const std::string& p, float* xdpi = nullptr) {
    PackedPage page;
    page.rows = -1;
    TIFFSetWarningHandler(nullptr);
    TIFF* t = TIFFOpen(p.c_str(), "r");
    if (!t) return page;
    uint32_t w = 0, h = 0;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    if (xdpi) TIFFGetField(t, TIFFTAG_XRESOLUTION, xdpi);
    page = makeWhitePage((int)w, (int)h);
    for (uint32_t y = 0; y < h; y++) {
        if (TIFFReadScanline(t, page.row((int)y), y, 0) < 0) {
            page.rows = -1;
            break;
        }
        if (photometric == PHOTOMETRIC_MINISBLACK)
            for (int i = 0; i < page.stride; i++)
                page.row((int)y)[i] ^= 0xff;
    }
    TIFFClose(t);
    if (page.rows > 0 && (page.columns & 7)) /* readers leave padding as the file had it */
        for (int y = 0; y < page.rows; y++)
            page.row(y)[page.stride - 1] &= (uint8_t)(0xff << (8 - (page.columns & 7)));
    return page;
}

/* The plain (P1) text of a PBM parsed into a page; rows = -1 when it is not one. */
inline PackedPage parsePlainPbm(const std::string& text) {
    PackedPage page;
    page.rows = -1;
    int w = 0, h = 0, n = 0;
    if (sscanf(text.c_str(), "P1 %d %d%n", &w, &h, &n) != 2 || w < 1 || h < 1) return page;
    page = makeWhitePage(w, h);
    long long i = 0;
    for (size_t k = (size_t)n; k < text.size() && i < (long long)w * h; k++) {
        char c = text[k];
        if (c != '0' && c != '1') continue;
        int x = (int)(i % w), y = (int)(i / w);
        if (c == '1') page.row(y)[x >> 3] |= (uint8_t)(0x80 >> (x & 7));
        i++;
    }
    if (i != (long long)w * h) page.rows = -1;
    return page;
}

#endif
