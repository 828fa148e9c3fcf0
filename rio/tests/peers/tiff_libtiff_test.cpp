/*
 * tiff_libtiff_test.cpp - our TIFF reader and writer against libtiff.
 *
 * Reading: one drawn picture, written by us uncompressed, is turned by tiffcp into every
 * layout and coding common writers produce (strips and tiles; none, PackBits, G3 1-D with and
 * without fill, G4; FillOrder 2; big-endian; three pages), and each must read back identical.
 * Writing: every file of the six write codes passes `tiffinfo -D` without a warning and
 * libtiff decodes it to the same pixels; so do files rebuilt by page replacement.
 */
#include "tiff_fixture.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <string>

using namespace tiff_test;

namespace {

// Gives each test a directory of its own, because tiffcp and tiffinfo work on named files while
// our reader and writer work on bytes in memory. Tests save bytes there, run a tool, then load the
// result or let libtiff open it. The base set-up runs first and its tear-down last, around the
// directory's life.
class TiffPeerTest : public RioTest {
  protected:
    std::string dir;
    void SetUp() override {
        RioTest::SetUp();
        const char* t = getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp. The name must end in the six X, which
        // mkdtemp replaces in place, so dir holds the real path afterwards.
        dir = std::string(t && *t ? t : "/tmp") + "/zelrast_tiffpeerXXXXXX";
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
        RioTest::TearDown();
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    // A failed open is recorded as a failure but leaves only this helper; the test itself goes on.
    // Empty input still creates an empty file.
    static void save(const std::string& p, const Bytes& b) {
        FILE* f = fopen(p.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!b.empty()) fwrite(b.data(), 1, b.size(), f);
        fclose(f);
    }
    // A file that cannot be opened gives empty bytes and no failure here, so a caller notices only
    // through its own checks.
    static Bytes load(const std::string& p) {
        FILE* f = fopen(p.c_str(), "rb");
        if (!f) return {};
        Bytes b = fileBytes(f);
        fclose(f);
        return b;
    }
    /* Runs a command; its standard error output in *err. */
    int run(const std::string& cmd, std::string* err = nullptr) const {
        std::string e = path("stderr.txt");
        // The redirection is added last, so a command may carry its own >/dev/null for standard
        // output. The result is the raw status from system(): 0 means success, but another value
        // is not simply the tool's exit code.
        int rc = system((cmd + " 2>'" + e + "'").c_str());
        if (err) {
            Bytes b = load(e);
            err->assign(b.begin(), b.end());
        }
        return rc;
    }
};

/* A drawing-like picture: frames, lines, text-like specks. */
Rows drawing(int columns, int rows) {
    // The seed is fixed, so a given size always yields the same picture.
    Rows out = randomRows(columns, rows, 2024);
    for (int y = 0; y < rows; ++y) {
        // Three solid rows at the top and at the bottom. With six rows or fewer they meet and the
        // whole picture is black, as for the 1 x 5 size used below.
        if (y < 3 || y >= rows - 3)
            out[size_t(y)] = {0, columns};
        else if (y % 37 == 0)
            out[size_t(y)] = {2, columns - 2};
    }
    return out;
}

// Set bits are black, highest bit first, and each run is stored as its start and the column after
// its end. With 8 columns the byte 0x38 gives {2, 5}; a white row gives an empty Row. Padding bits
// past the last column are never looked at.
Row packedToRow(const uint8_t* p, int columns) {
    Row r;
    for (int x = 0; x < columns;) {
        while (x < columns && !(p[x / 8] & (0x80 >> (x % 8))))
            ++x;
        if (x >= columns) break;
        int s = x;
        while (x < columns && (p[x / 8] & (0x80 >> (x % 8))))
            ++x;
        r.push_back(s);
        r.push_back(x);
    }
    return r;
}

/* libtiff's pixels of every page of the file (strips by scanline, tiles by tile). */
std::vector<Rows> libtiffPages(const std::string& file) {
    std::vector<Rows> pages;
    // An unreadable file gives no pages, which the callers' comparisons or size check then catch.
    TIFF* t = TIFFOpen(file.c_str(), "r");
    if (!t) return pages;
    do {
        uint32_t w = 0, h = 0;
        uint16_t photometric = 0;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetFieldDefaulted(t, TIFFTAG_PHOTOMETRIC, &photometric);
        // Rows are padded to whole bytes: 33 pixels take (33 + 7) / 8 = 5 bytes.
        size_t stride = (w + 7) / 8;
        std::vector<uint8_t> page(stride * h, 0);
        bool ok = true;
        if (TIFFIsTiled(t)) {
            uint32_t tw = 0, tl = 0;
            TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
            TIFFGetField(t, TIFFTAG_TILELENGTH, &tl);
            std::vector<uint8_t> tile(size_t(TIFFTileSize(t)));
            for (uint32_t y = 0; y < h && ok; y += tl)
                for (uint32_t x = 0; x < w && ok; x += tw) {
                    ok = TIFFReadTile(t, tile.data(), x, y, 0, 0) >= 0;
                    // Tiles at the right and bottom edges are stored full size, so the bounds drop
                    // their padding. On a page 1000 wide with 256-pixel tiles, the fourth starts
                    // at 768 and only 232 of its columns are copied. TIFF tile widths are
                    // multiples of 16, so tw / 8 is exact.
                    for (uint32_t j = 0; j < tl && y + j < h; ++j)
                        for (uint32_t i = 0; i < tw && x + i < w; ++i)
                            if (tile[j * (tw / 8) + i / 8] & (0x80 >> (i % 8)))
                                page[(y + j) * stride + (x + i) / 8] |=
                                    uint8_t(0x80 >> ((x + i) % 8));
                }
        } else {
            // Rows are read in ascending order because compressed strips decode sequentially.
            for (uint32_t y = 0; y < h && ok; ++y)
                ok = TIFFReadScanline(t, page.data() + y * stride, y, 0) >= 0;
        }
        Rows rows;
        // Photometric 1 means that set bits are white, so those bytes are inverted before the runs
        // are taken. After a read error the page is still added, but without rows, so the page
        // count stays right while the pixels differ.
        for (uint32_t y = 0; ok && y < h; ++y) {
            if (photometric == 1)
                for (size_t i = 0; i < stride; ++i)
                    page[y * stride + i] ^= 0xFF;
            rows.push_back(packedToRow(page.data() + y * stride, int(w)));
        }
        pages.push_back(rows);
    } while (TIFFReadDirectory(t));
    TIFFClose(t);
    return pages;
}

TEST_F(TiffPeerTest, TiffcpMatrixReadsIdentical) {
    const int W = 700, H = 350;
    Rows src = drawing(W, H);
    WriteResult w = writeTiff(RIO_FMT_TIFF_RAW, W, src);
    ASSERT_EQ(w.closeStatus, 0);
    save(path("src.tif"), w.bytes);
    // With 350 rows, -r 100 leaves a last strip of 50. Tiles of 256 x 256 over 700 x 350 make a 3
    // by 2 grid whose right and bottom tiles are partly padding.
    const char* variants[] = {
        "-c none",
        "-c none -r 50",
        "-c packbits -r 64",
        "-c g3:1d",
        "-c g3:1d -r 16",
        "-c g3:1d:fill -r 40",
        "-c g4",
        "-c g4 -r 100",
        "-c none -t -w 256 -l 256",
        "-c packbits -t -w 256 -l 128",
        "-c g4 -t -w 256 -l 256",
        "-c g3:1d -t -w 512 -l 64",
        "-c g4 -f lsb2msb -r 64",
        "-c g3:1d -f lsb2msb -r 64",
        "-c none -f lsb2msb",
        "-c packbits -B",
        "-c g4 -B -t -w 256 -l 256",
        "-c g3:1d -B -r 32",
        "-c g4 -B -f lsb2msb -t -w 128 -l 16",
    };
    for (const char* v : variants) {
        SCOPED_TRACE(v);
        std::string out = path("v.tif");
        // Every variant overwrites the same output file, so a failed tiffcp must end the test;
        // otherwise the previous variant's result could be read again.
        ASSERT_EQ(run(std::string("tiffcp ") + v + " '" + path("src.tif") + "' '" + out + "'"), 0);
        TiffRead r = readTiff(load(out));
        EXPECT_EQ(r.openStatus, 0);
        EXPECT_EQ(r.columns, W);
        EXPECT_EQ(r.rows, src);
        EXPECT_EQ(r.endStatus, RIO_EOP);
        EXPECT_EQ(r.warning, 0);
    }
}

TEST_F(TiffPeerTest, TiffcpThreePagesReadPageByPage) {
    std::vector<Rows> pages;
    std::string list;
    for (int k = 0; k < 3; ++k) {
        // Width, height and seed all change with k (300 x 90, 340 x 91, 380 x 92), so a wrong page
        // cannot pass for the right one.
        pages.push_back(randomRows(300 + 40 * k, 90 + k, unsigned(7 + k)));
        std::string p = path("p" + std::to_string(k) + ".tif");
        save(p, writeTiff(RIO_FMT_TIFF_RAW, 300 + 40 * k, pages.back()).bytes);
        list += " '" + p + "'";
    }
    for (const char* c : {"-c g4", "-c packbits -B", "-c g3:1d -r 20"}) {
        SCOPED_TRACE(c);
        ASSERT_EQ(run(std::string("tiffcp ") + c + list + " '" + path("m.tif") + "'"), 0);
        Bytes file = load(path("m.tif"));
        for (int k = 1; k <= 3; ++k) {
            // The answers must be set before readTiff, which is handed pageAnswer; page numbers
            // count from 1, the vector from 0.
            gPageAnswer[0] = k;
            EXPECT_EQ(readTiff(file, pageAnswer).rows, pages[size_t(k - 1)]) << k;
        }
        // A first answer of 0 followed by 3 must still end at the third page.
        gPageAnswer[0] = 0;
        gPageAnswer[1] = 3;
        EXPECT_EQ(readTiff(file, pageAnswer).rows, pages[2]);
    }
}

TEST_F(TiffPeerTest, TwoDimensionalG3IsRefused) {
    save(path("src.tif"), writeTiff(RIO_FMT_TIFF_RAW, 200, drawing(200, 40)).bytes);
    // tiffcp itself must succeed, so that the refusal checked next comes from our reader.
    ASSERT_EQ(run("tiffcp -c g3:2d '" + path("src.tif") + "' '" + path("g32d.tif") + "'"), 0);
    EXPECT_EQ(readTiff(load(path("g32d.tif"))).openStatus, RIO_ERR_NOT_IMPLEMENTED);
}

TEST_F(TiffPeerTest, EveryWriteCodePassesTiffinfoAndDecodesInLibtiff) {
    const int codes[] = {RIO_FMT_TIFF,     RIO_FMT_TIFF_STRIPS, RIO_FMT_AIMS,
                         RIO_FMT_TIFF_RAW, RIO_FMT_TIFF_G3,     RIO_FMT_TIFF_TILED};
    // The widths need 1, 5, 125 and 129 bytes a row; only 1000 fills its last byte.
    struct Size {
        int columns, rows;
    } sizes[] = {{1, 5}, {33, 450}, {1000, 600}, {1025, 301}};
    for (int code : codes) {
        for (const Size& s : sizes) {
            SCOPED_TRACE(std::to_string(code) + ": " + std::to_string(s.columns) + " x " +
                         std::to_string(s.rows));
            Rows rows = drawing(s.columns, s.rows);
            TiffWrite o;
            // Spelled as characters because the zero bytes separate the strings and belong to the
            // data.
            o.info = {'T', 'i', 'f', 'f', 0, 'P', 'l', 'a', 'n',
                      's', 0,   'A', '1', 0, '2', 0,   '9', 0};
            save(path("o.tif"), writeTiff(code, s.columns, rows, o).bytes);
            std::string err;
            EXPECT_EQ(run("tiffinfo -D '" + path("o.tif") + "' >/dev/null", &err), 0);
            // libtiff's warnings go to standard error and need not change the exit status, so the
            // text must be empty too.
            EXPECT_EQ(err, "");
            std::vector<Rows> pages = libtiffPages(path("o.tif"));
            ASSERT_EQ(pages.size(), 1u);
            EXPECT_EQ(pages[0], rows);
        }
    }
}

TEST_F(TiffPeerTest, ReplacedPagesDecodeInLibtiff) {
    std::vector<Bytes> files;
    std::vector<Rows> pages;
    for (int k = 0; k < 3; ++k) {
        pages.push_back(drawing(200 + 64 * k, 250 + k));
        // The page to be replaced is tiled and its neighbours are in strips.
        int code = k == 1 ? RIO_FMT_TIFF_TILED : RIO_FMT_TIFF_STRIPS;
        files.push_back(writeTiff(code, 200 + 64 * k, pages.back()).bytes);
    }
    Bytes old = stitch(files);
    save(path("old.tif"), old);
    // Checks the stitched file first, so a later mismatch points to the replacement.
    ASSERT_EQ(libtiffPages(path("old.tif")), pages);
    Rows fresh = drawing(900, 410);
    // appendAnswer takes no arguments here, so the file and the page, counted from 1, are set in
    // these globals before the write.
    gAppendPath = path("old.tif");
    gAppendPage = 2;
    TiffWrite o;
    o.append = appendAnswer;
    WriteResult w = writeTiff(RIO_FMT_TIFF_STRIPS, 900, fresh, o);
    EXPECT_EQ(w.closeStatus, 0);
    save(path("new.tif"), w.bytes);
    std::string err;
    EXPECT_EQ(run("tiffinfo -D '" + path("new.tif") + "' >/dev/null", &err), 0);
    EXPECT_EQ(err, "");
    std::vector<Rows> expected = {pages[0], fresh, pages[2]};
    EXPECT_EQ(libtiffPages(path("new.tif")), expected);
    // The result went to new.tif; the source must stay the same byte for byte.
    EXPECT_EQ(load(path("old.tif")), old);
}

TEST_F(TiffPeerTest, LibtiffLayoutMultiPageKeepsEveryOtherPage) {
    // tiffcp writes each page's data before its directory: the pages are moved one by one,
    // so replacing any of them keeps the others as libtiff reads them, and the old file stays.
    std::string list;
    std::vector<Rows> pages;
    for (int k = 0; k < 3; ++k) {
        std::string p = path("p" + std::to_string(k) + ".tif");
        pages.push_back(randomRows(120, 40, unsigned(k)));
        save(p, writeTiff(RIO_FMT_TIFF_RAW, 120, pages.back()).bytes);
        list += " '" + p + "'";
    }
    ASSERT_EQ(run("tiffcp -c g4" + list + " '" + path("m.tif") + "'"), 0);
    Bytes before = load(path("m.tif"));
    // Each pass starts from the untouched m.tif, so replacements do not add up.
    for (int page : {1, 2, 3}) {
        SCOPED_TRACE(page);
        gAppendPath = path("m.tif");
        gAppendPage = page;
        TiffWrite o;
        o.append = appendAnswer;
        // Ten rows against the others' forty, so the new page differs in size as well as pixels.
        Rows fresh = randomRows(120, 10, 99);
        WriteResult w = writeTiff(RIO_FMT_TIFF, 120, fresh, o);
        EXPECT_EQ(w.closeStatus, 0);
        save(path("new.tif"), w.bytes);
        std::string err;
        EXPECT_EQ(run("tiffinfo -D '" + path("new.tif") + "' >/dev/null", &err), 0);
        EXPECT_EQ(err, "");
        std::vector<Rows> expected = pages;
        expected[(size_t)page - 1] = fresh;
        EXPECT_EQ(libtiffPages(path("new.tif")), expected);
        EXPECT_EQ(load(path("m.tif")), before);
    }
}

} // namespace
