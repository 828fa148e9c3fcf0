// pdftools.h - test equipment for PDF files: scratch folders, fixture images written with
// libtiff, and the independent readers (qpdf, poppler's pdfinfo, pdfimages, pdftoppm,
// pdffonts, pdftotext) run on a file.
#pragma once

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "testsupport/runcommand.h"

namespace pdftest {

struct Scratch {
    std::string path;
    Scratch() {
        char tmpl[] = "/tmp/pdf_test_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~Scratch() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Runs a shell command; its standard output (standard error joined when asked).
inline std::string run(const std::string& cmd, int* status = nullptr) {
    return runCommand(cmd, status);
}

inline std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A one-bit picture: rows of 0/1 (1 black).
struct Bitmap {
    int width = 0, height = 0;
    std::vector<uint8_t> px;
    int at(int x, int y) const { return px[(size_t)y * width + x]; }
    bool operator==(const Bitmap& o) const {
        return width == o.width && height == o.height && px == o.px;
    }
};

// Seeded random drawing-like content: bars, a frame and speckle, so every coding mode of
// the CCITT coders is used and the last column is reached.
inline Bitmap randomBitmap(int width, int height, unsigned seed) {
    Bitmap b{width, height, std::vector<uint8_t>((size_t)width * height)};
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bool frame = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            bool bar = ((x / 5 + y / 3) % 7) == 0;
            b.px[(size_t)y * width + x] = frame || bar || rng() % 11 == 0;
        }
    return b;
}

struct TiffKind {
    uint16_t compression = COMPRESSION_CCITTFAX4;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    uint16_t fillorder = FILLORDER_MSB2LSB;
    double xdpi = 200, ydpi = 200; // 0: no resolution tags
    uint16_t unit = RESUNIT_INCH;
    int pages = 1;         // further pages are all black
    int rowsPerStrip = 16; // 0: all rows in one strip
};

// Writes the bitmap as a one-bit TIFF of the kind; true on success.
inline bool writeBitonalTiff(const std::string& path, const Bitmap& b, const TiffKind& k) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return false;
    bool ok = true;
    for (int page = 0; page < k.pages && ok; ++page) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, b.width);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, b.height);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_COMPRESSION, k.compression);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, k.photometric);
        TIFFSetField(t, TIFFTAG_FILLORDER, k.fillorder);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, k.rowsPerStrip > 0 ? k.rowsPerStrip : b.height);
        if (k.xdpi > 0) {
            TIFFSetField(t, TIFFTAG_XRESOLUTION, (float)k.xdpi);
            TIFFSetField(t, TIFFTAG_YRESOLUTION, (float)k.ydpi);
            TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, k.unit);
        }
        if (k.pages > 1) TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        std::vector<uint8_t> row(((size_t)b.width + 7) / 8);
        for (int y = 0; y < b.height && ok; ++y) {
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < b.width; ++x) {
                int black = page == 0 ? b.at(x, y) : 1;
                int bit = k.photometric == PHOTOMETRIC_MINISWHITE ? black : !black;
                if (bit) row[x / 8] |= (uint8_t)(0x80 >> (x % 8));
            }
            ok = TIFFWriteScanline(t, row.data(), (uint32_t)y, 0) == 1;
        }
        ok = ok && TIFFWriteDirectory(t);
    }
    TIFFClose(t);
    return ok;
}

// A PBM file (P4) read back as a bitmap; an empty bitmap when it is not one.
inline Bitmap readPbm(const std::string& path) {
    std::string d = readFile(path);
    std::istringstream in(d);
    std::string magic;
    int w = 0, h = 0;
    in >> magic >> w >> h;
    Bitmap b;
    if (magic != "P4" || w <= 0 || h <= 0) return b;
    in.get();
    size_t stride = ((size_t)w + 7) / 8, start = (size_t)in.tellg();
    if (d.size() < start + stride * h) return b;
    b = Bitmap{w, h, std::vector<uint8_t>((size_t)w * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.px[(size_t)y * w + x] = ((uint8_t)d[start + y * stride + x / 8] >> (7 - x % 8)) & 1;
    return b;
}

// pdfinfo's value of a key ("" when absent); with page > 0 that page's values.
inline std::string pdfinfo(const std::string& pdf, const std::string& key, int page = 0) {
    std::string cmd = "pdfinfo ";
    if (page > 0) cmd += "-f " + std::to_string(page) + " -l " + std::to_string(page) + " ";
    std::string out = run(cmd + quote(pdf) + " 2>/dev/null");
    std::istringstream in(out);
    std::string line;
    std::string want = key + ":";
    while (std::getline(in, line)) {
        size_t at = line.find(want);
        if (at == std::string::npos) continue;
        if (page == 0 && at != 0) continue;
        std::string v = line.substr(line.find(':', at) + 1);
        size_t s = v.find_first_not_of(' ');
        return s == std::string::npos ? "" : v.substr(s);
    }
    return "";
}

inline int pageCount(const std::string& pdf) {
    std::string v = pdfinfo(pdf, "Pages");
    return v.empty() ? -1 : std::atoi(v.c_str());
}

// One row of "pdfimages -list".
struct ListedImage {
    int page = 0, width = 0, height = 0, bpc = 0, xppi = 0, yppi = 0;
    std::string type, color, enc;
};

inline std::vector<ListedImage> pdfimagesList(const std::string& pdf) {
    std::istringstream in(run("pdfimages -list " + quote(pdf) + " 2>/dev/null"));
    std::vector<ListedImage> out;
    std::string line;
    for (int skip = 0; skip < 2 && std::getline(in, line); ++skip) {
    }
    while (std::getline(in, line)) {
        std::istringstream f(line);
        ListedImage im;
        std::string num, comp, interp, obj, gen;
        f >> im.page >> num >> im.type >> im.width >> im.height >> im.color >> comp >> im.bpc >>
            im.enc >> interp >> obj >> gen >> im.xppi >> im.yppi;
        if (f) out.push_back(im);
    }
    return out;
}

// A page rendered in black and white at the given size in pixels.
inline Bitmap renderMono(const std::string& pdf, int page, int width, int height,
                         const std::string& folder) {
    std::string stem = folder + "/render";
    run("pdftoppm -mono -f " + std::to_string(page) + " -l " + std::to_string(page) +
        " -singlefile -scale-to-x " + std::to_string(width) + " -scale-to-y " +
        std::to_string(height) + " " + quote(pdf) + " " + quote(stem));
    Bitmap b = readPbm(stem + ".pbm");
    std::remove((stem + ".pbm").c_str());
    return b;
}

inline bool qpdfClean(const std::string& pdf, std::string* report) {
    int status = -1;
    *report = run("qpdf --check " + quote(pdf) + " 2>&1", &status);
    return status == 0 && report->find("No syntax or stream encoding errors") != std::string::npos;
}

} // namespace pdftest
