/*
 * fontburn_test.cpp - texts burnt into a scan by the host program as a user runs it: zwhost
 * with the fonts it ships, on drawings ezdxf writes (textburn.py), the scan read back with
 * libtiff and held against the boxes ezdxf gives the texts.
 *
 * One case a way a style finds its font (the Standard style's SHX font, a TrueType file the
 * system has under another name, a TrueType file beside the drawing, a font found nowhere,
 * a bigfont), then the texts of the library drawings of Debian's librecad-data.
 */
#include "testsupport/fontfile.h"
#include "testsupport/runcommand.h"
#include "testsupport/testpaths.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kPython = std::string("/usr/bin/python3 ") + TEXTBURN_SCRIPT;
const std::string kLibrary = "/usr/share/librecad/library/";
constexpr const char* kDpi = "200";

struct Folder {
    std::string path;
    Folder() {
        char name[] = "/tmp/fontburnXXXXXX";
        path = mkdtemp(name) ? name : "/tmp";
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The burnt scan held against the texts' boxes: the ink in every box grown by half its
// text's height (an underscore hangs that far below the baseline), the grown box's area, and
// the ink outside every box grown so and stretched by its own longer side (a substituted font
// may be that much wider than the one the drawing was made with).
struct Burnt {
    std::vector<long> ink, area;
    long outside = -1;
};

// The rows of a one-bit scan, one byte a pixel, 1 for ink; empty when it cannot be read.
std::vector<std::vector<uint8_t>> readScan(const std::string& path) {
    std::vector<std::vector<uint8_t>> rows;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return rows;
    uint32_t width = 0, height = 0;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE, bits = 1;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    std::vector<uint8_t> line(TIFFScanlineSize(tif));
    for (uint32_t y = 0; bits == 1 && y < height; ++y) {
        if (TIFFReadScanline(tif, line.data(), y) < 0) break;
        std::vector<uint8_t>& row = rows.emplace_back(width);
        for (uint32_t x = 0; x < width; ++x) {
            const bool set = line[x / 8] & (0x80 >> (x % 8));
            row[x] = set == (photometric == PHOTOMETRIC_MINISWHITE);
        }
    }
    TIFFClose(tif);
    return rows;
}

Burnt check(const Folder& dir) {
    Burnt b;
    const auto rows = readScan(dir.path + "/scan.tif");
    EXPECT_FALSE(rows.empty());
    if (rows.empty()) return b;
    const long height = long(rows.size()), width = long(rows[0].size());
    std::vector<uint8_t> near(size_t(width * height), 0);
    std::ifstream boxes(dir.path + "/drawing.boxes");
    double x0, y0, x1, y1, h;
    auto span = [&](double lo, double hi, long limit, long* a, long* z) {
        *a = std::max(0L, long(lo)), *z = std::min(limit - 1, long(hi));
    };
    while (boxes >> x0 >> y0 >> x1 >> y1 >> h) {
        long ink = 0, area = 0, xa, xz, ya, yz;
        const double g = std::max(2.0, h / 2);
        span(x0 - g, x1 + g, width, &xa, &xz);
        span(y0 - g, y1 + g, height, &ya, &yz);
        for (long y = ya; y <= yz; ++y)
            for (long x = xa; x <= xz; ++x)
                ++area, ink += rows[y][x];
        b.ink.push_back(ink);
        b.area.push_back(std::max(1L, area));
        // Which way the text runs the box does not say (a short text's box is taller than
        // wide): stretched both ways.
        const double along = std::max(x1 - x0, y1 - y0) + g;
        span(x0 - along, x1 + along, width, &xa, &xz);
        span(y0 - along, y1 + along, height, &ya, &yz);
        for (long y = ya; y <= yz; ++y)
            std::fill_n(near.begin() + y * width + xa, std::max(0L, xz - xa + 1), 1);
    }
    b.outside = 0;
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            b.outside += rows[y][x] && !near[size_t(y * width + x)];
    return b;
}

// Burns every entity of drawing.dxf in the folder into its scan with the host program
// (zwhost: the built one unless another copy is named) and answers the transcript.
std::string burn(const Folder& dir, const std::string& zwhost = ZELRAST_ZWHOST) {
    std::ofstream(dir.path + "/run.scr")
        << "setvar CMDDIA 0\nGACTIVE\nGRASTER\nall\n\n0.01\n\nsave\nquit\nNo\n";
    // The drawings are in millimetres: the plug-in's configuration beside them says so (the
    // shipped one is in inches), as a user of millimetre drawings keeps it.
    std::ifstream shipped(std::string(ZELRAST_SUPPORT_DIR) + "/zelrast.cfg");
    std::ofstream metric(dir.path + "/zelrast.cfg");
    for (std::string line; std::getline(shipped, line);)
        if (line.rfind("SCALE =", 0) != 0) metric << line << "\n";
    metric.close();
    return runCommand("cd '" + dir.path + "' && '" + zwhost + "' --support " + ZELRAST_SUPPORT_DIR +
                      " --script run.scr drawing.dxf 2>&1");
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The messages no font case may give: a font read as what it is not, a failure reported as
// lack of memory.
void expectNoFalseMessages(const std::string& transcript) {
    EXPECT_EQ(transcript.find("is not a shape, bigfont or unifont"), std::string::npos)
        << transcript;
    EXPECT_EQ(transcript.find("Not enough memory"), std::string::npos) << transcript;
}

// A drawing of one style with font file `font` ("": the Standard style) and the lines.
void makeDrawing(const Folder& dir, const std::string& font, const std::vector<std::string>& lines,
                 const std::string& bigfont = "") {
    std::string cmd = kPython + " make '" + dir.path + "/drawing.dxf' " + kDpi + " '" + font +
                      (bigfont.empty() ? "" : "," + bigfont) + "'";
    for (const std::string& line : lines)
        cmd += " '" + line + "'";
    int status = -1;
    const std::string out = runCommand(cmd + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
}

// Ink in every box, none away from them; the share of each box inked within [low, high]:
// strokes of a pixel's width ink little of a box, TrueType's filled outlines much more.
void expectTextsInTheirBoxes(const Burnt& b, size_t texts, double low, double high) {
    ASSERT_EQ(b.ink.size(), texts);
    for (size_t i = 0; i < texts; ++i) {
        SCOPED_TRACE("text " + std::to_string(i));
        const double share = double(b.ink[i]) / double(b.area[i]);
        EXPECT_GE(share, low);
        EXPECT_LE(share, high);
    }
    EXPECT_EQ(b.outside, 0);
}

// Measured: strokes 0.016 to 0.022 of the grown box, TrueType 0.049 to 0.093.
constexpr double kStrokeShare[2] = {0.005, 0.035};
constexpr double kFilledShare[2] = {0.04, 0.3};

TEST(FontBurn, TheStandardStyleDrawsWithTheHostsTextFont) {
    Folder dir;
    makeDrawing(dir, "", {"STANDARD 0123", "%%c12 %%p0.1 45%%d"});
    const std::string t = burn(dir);
    EXPECT_EQ(t.find("not found"), std::string::npos) << t;
    expectNoFalseMessages(t);
    expectTextsInTheirBoxes(check(dir), 2, kStrokeShare[0], kStrokeShare[1]);
}

TEST(FontBurn, ATrueTypeFileTheSystemLacksIsDrawnWithItsMetricEqual) {
    ASSERT_NE(fontFile("Arial").find("Liberation"), std::string::npos)
        << "fonts-liberation2 gives Arial's metric equal";
    Folder dir;
    makeDrawing(dir, "arial.ttf", {"Arial Text", "HHHH"});
    const std::string t = burn(dir);
    EXPECT_EQ(t.find("not found"), std::string::npos) << t;
    expectNoFalseMessages(t);
    expectTextsInTheirBoxes(check(dir), 2, kFilledShare[0], kFilledShare[1]);
}

// A face under a file name nobody knows, beside the drawing: only its own family, read from
// the file, gives the face (else the text would be stroked with the alternative font).
TEST(FontBurn, ATrueTypeFileBesideTheDrawingIsReadAsTrueType) {
    const std::string face = fontFile("DejaVu Sans");
    ASSERT_FALSE(face.empty());
    Folder dir;
    fs::copy_file(face, dir.path + "/drawingface.ttf");
    makeDrawing(dir, "drawingface.ttf", {"Beside", "HHHH"});
    const std::string t = burn(dir);
    EXPECT_EQ(t.find("not found"), std::string::npos) << t;
    expectNoFalseMessages(t);
    expectTextsInTheirBoxes(check(dir), 2, kFilledShare[0], kFilledShare[1]);
}

// A host without its fonts folder (a copy of the program elsewhere) and an alternative font
// that is missing too: the font is named once for its three texts, nothing is drawn and no
// memory message follows.
TEST(FontBurn, AFontFoundNowhereIsNamedOnceAndNoMemoryMessageFollows) {
    Folder dir, bare;
    const std::string host = bare.path + "/zwhost";
    fs::copy_file(ZELRAST_ZWHOST, host);
    fs::permissions(host, fs::perms::owner_all);
    makeDrawing(dir, "nosuch.shx", {"ONE", "TWO", "THREE"});
    const std::string t = burn(dir, host);
    EXPECT_EQ(occurrences(t, "Font file nosuch.shx not found."), 1u) << t;
    expectNoFalseMessages(t);
    const Burnt b = check(dir);
    ASSERT_EQ(b.ink.size(), 3u);
    for (long ink : b.ink)
        EXPECT_EQ(ink, 0);
}

// The ink box of a string as FreeType draws it (mono, hinted, each glyph's advance) at the em
// of a cell height: its width and height in pixels.
std::pair<double, double> freeTypeInk(const std::string& file, const std::string& text, int cell) {
    double left = 1e9, right = -1e9, top = -1e9, bottom = 1e9;
    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0) return {0, 0};
    FT_Face face;
    if (FT_New_Face(lib, file.c_str(), 0, &face) == 0) {
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        double em = double(cell) * face->units_per_EM / (os2->usWinAscent + os2->usWinDescent);
        FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(em * 64)), 72, 72);
        double pen = 0;
        for (char c : text) {
            if (FT_Load_Char(face, FT_ULong(uint8_t(c)), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO))
                break;
            const FT_GlyphSlot g = face->glyph;
            if (g->bitmap.width > 0) {
                left = std::min(left, pen + g->bitmap_left);
                right = std::max(right, pen + g->bitmap_left + g->bitmap.width);
                top = std::max(top, double(g->bitmap_top));
                bottom = std::min(bottom, double(g->bitmap_top) - g->bitmap.rows);
            }
            pen += g->advance.x / 64.0;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return {right - left, top - bottom};
}

// TrueType texts burnt by the host take the width their face gives at their height: the ink
// box of each text, found in the box ezdxf gives it, within a pixel and 2 % of FreeType's.
// Arial's metric equal was burnt at 73 % of its width (312 x 63 pixels for 5 mm at 200 dpi),
// DejaVu Sans at 88 %.
TEST(FontBurn, TrueTypeTextsTakeTheWidthOfTheirFace) {
    struct Case {
        const char* file; // as the style names it
        const char* family;
        const char* text;
    } cases[] = {{"arial.ttf", "Arial", "Arial ttf 456"},
                 {"drawingface.ttf", "DejaVu Sans", "DejaVu ttf 789"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Folder dir;
        const std::string face = fontFile(c.family);
        ASSERT_FALSE(face.empty());
        if (std::string(c.file) == "drawingface.ttf")
            fs::copy_file(face, dir.path + "/drawingface.ttf");
        makeDrawing(dir, c.file, {c.text});
        const std::string t = burn(dir);
        const auto rows = readScan(dir.path + "/scan.tif");
        ASSERT_FALSE(rows.empty()) << t;
        std::ifstream boxes(dir.path + "/drawing.boxes");
        double x0, y0, x1, y1, h;
        ASSERT_TRUE(boxes >> x0 >> y0 >> x1 >> y1 >> h);
        const long height = long(rows.size()), width = long(rows[0].size());
        long left = width, right = -1, top = height, bottom = -1;
        for (long y = std::max(0L, long(y0 - h)); y < std::min(height, long(y1 + h)); ++y)
            for (long x = std::max(0L, long(x0 - 2 * h)); x < std::min(width, long(x1 + 2 * h));
                 ++x)
                if (rows[y][x]) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, left) << t;
        // The cell height of a 5 mm text at the scan's 200 dpi, as the font is asked for.
        const int cell = int(std::atof(kDpi) * 5 * 1.625 / 25.4);
        const auto [wantWidth, wantHeight] = freeTypeInk(face, c.text, cell);
        EXPECT_NEAR(right - left + 1, wantWidth, 1 + 0.02 * wantWidth) << t;
        EXPECT_NEAR(bottom - top + 1, wantHeight, 1 + 0.02 * wantHeight) << t;
    }
}

// Kana through the bigfont: the escapes name Shift-JIS codes (a, i, ka in hiragana, a in
// katakana), each drawn from the bigfont; the box ezdxf gives counts the escapes' letters, so
// only the start of it is held to ink.
TEST(FontBurn, TheBigfontDrawsKanaByTheirDoubleByteCodes) {
    Folder dir;
    makeDrawing(dir, "simplex.shx", {"\\M+182A0\\M+182A2\\M+182A9\\M+18341"}, "bigfont.shx");
    const std::string t = burn(dir);
    EXPECT_EQ(t.find("not found"), std::string::npos) << t;
    EXPECT_EQ(t.find("neither the shape"), std::string::npos) << t;
    expectNoFalseMessages(t);
    const Burnt b = check(dir);
    ASSERT_EQ(b.ink.size(), 1u);
    EXPECT_GT(b.ink[0], 200);
}

// What a burnt line "I" + one sign shows of the sign, in units of the I's height (its
// stem: the cap height from the baseline); y grows upwards from the baseline.
struct Sign {
    double bottom = 0, top = 0; // of the sign's ink
    bool hollow = false;        // the middle of its ink box is blank
    bool cornersInked = false;  // ink near its lower left and upper right corners
    double bottomRowShare = 0;  // of the ink box's width inked in its lowest row
    std::vector<int> rowInk;    // ink a row, from the baseline up, in pixels of the scan
};

// The signs of the texts of a burnt drawing, one a box, the first run of inked columns
// of each box taken for the I.
std::vector<Sign> signs(const Folder& dir) {
    std::vector<Sign> out;
    const auto rows = readScan(dir.path + "/scan.tif");
    if (rows.empty()) return out;
    const long height = long(rows.size()), width = long(rows[0].size());
    std::ifstream boxes(dir.path + "/drawing.boxes");
    double x0, y0, x1, y1, h;
    while (boxes >> x0 >> y0 >> x1 >> y1 >> h) {
        const long g = std::max(2L, long(h / 4)), xa = std::max(0L, long(x0) - g),
                   xz = std::min(width - 1, long(x1) + g), ya = std::max(0L, long(y0) - g),
                   yz = std::min(height - 1, long(y1) + g);
        auto columnInked = [&](long x) {
            for (long y = ya; y <= yz; ++y)
                if (rows[y][x]) return true;
            return false;
        };
        long x = xa;
        while (x <= xz && !columnInked(x))
            ++x;
        long stemTop = yz, stemBottom = ya;
        for (; x <= xz && columnInked(x); ++x)
            for (long y = ya; y <= yz; ++y)
                if (rows[y][x])
                    stemTop = std::min(stemTop, y), stemBottom = std::max(stemBottom, y);
        long l = xz, r = xa, t = yz, b = ya;
        for (long y = ya; y <= yz; ++y)
            for (long k = x; k <= xz; ++k)
                if (rows[y][k])
                    l = std::min(l, k), r = std::max(r, k), t = std::min(t, y), b = std::max(b, y);
        Sign s;
        const double cap = std::max(1L, stemBottom - stemTop);
        if (l > r) {
            out.push_back(s);
            continue;
        }
        s.bottom = double(stemBottom - b) / cap;
        s.top = double(stemBottom - t) / cap;
        auto inkNear = [&](long cx, long cy) {
            const long d = std::max(2L, (r - l) / 6);
            for (long y = std::max(t, cy - d); y <= std::min(b, cy + d); ++y)
                for (long k = std::max(l, cx - d); k <= std::min(r, cx + d); ++k)
                    if (rows[y][k]) return true;
            return false;
        };
        const long mx = (l + r) / 2, my = (t + b) / 2, q = std::max(1L, (r - l) / 8);
        s.hollow = !inkNear(mx, my) || [&] {
            for (long y = my - q; y <= my + q; ++y)
                for (long k = mx - q; k <= mx + q; ++k)
                    if (rows[y][k]) return false;
            return true;
        }();
        s.cornersInked = inkNear(l, b) && inkNear(r, t);
        long lowest = 0;
        for (long k = l; k <= r; ++k)
            lowest += rows[b][k];
        s.bottomRowShare = double(lowest) / double(r - l + 1);
        for (long y = stemBottom; y >= t; --y) {
            int n = 0;
            for (long k = l; k <= r; ++k)
                n += rows[y][k];
            s.rowInk.push_back(n);
        }
        out.push_back(s);
    }
    return out;
}

// The signs of a CAD drawing and the letters of Latin-1 are drawn in the host's text font,
// each its own shape, the codes %%d, %%p, %%c and the characters alike: a degree is a small
// ring high on the line, a plus/minus stands on a bar at the baseline, a diameter and an O
// with a stroke are rings crossed corner to corner, an accented e is the e with a mark above
// it.  Thorn and eth are made of the font's own letters: the capital thorn is a P whose bowl
// has left the top of the stem, the small one a b whose stem goes down as far as the p's, the
// eth an o with a back up to the ascenders.  The '?' that stood in for them has none of these.
// Measured (of the cap height): degree 0.62 to 1.0, hollow; plus/minus on a fully inked
// lowest row; e 0.68 high, e acute 0.95; the ring of A 1.23.
TEST(FontBurn, SignsAndAccentedLettersDrawTheirOwnShapes) {
    Folder dir;
    makeDrawing(dir, "",
                {"I%%d", "I\u00B0", "I%%p", "I\u00B1", "I%%c", "I\u00D8", "Ie", "I\u00E9",
                 "I\u00C5", "I?", "IP", "I\u00DE", "Ib", "Ip", "I\u00FE", "Io", "I\u00F0"});
    const std::string t = burn(dir);
    EXPECT_EQ(t.find("not found"), std::string::npos) << t;
    expectNoFalseMessages(t);
    const std::vector<Sign> s = signs(dir);
    ASSERT_EQ(s.size(), 17u);
    const char* names[] = {"%%d", "degree",  "%%p",         "plus/minus", "%%c", "O stroke",
                           "e",   "e acute", "A ring",      "?",          "P",   "thorn",
                           "b",   "p",       "small thorn", "o",          "eth"};
    for (size_t i : {0, 1}) { // a ring above the middle of the capitals
        SCOPED_TRACE(names[i]);
        EXPECT_GT(s[i].bottom, 0.45);
        EXPECT_GT(s[i].top, 0.85);
        EXPECT_TRUE(s[i].hollow);
    }
    for (size_t i : {2, 3}) { // on a bar at the baseline
        SCOPED_TRACE(names[i]);
        EXPECT_LT(std::abs(s[i].bottom), 0.05);
        EXPECT_GT(s[i].bottomRowShare, 0.6);
    }
    for (size_t i : {4, 5}) { // a ring crossed from the lower left to the upper right
        SCOPED_TRACE(names[i]);
        EXPECT_LT(s[i].bottom, 0.1);
        EXPECT_GT(s[i].top, 0.9);
        EXPECT_TRUE(s[i].cornersInked);
    }
    // Whether the letter made of a base keeps the base's ink above the baseline, row by row
    // (a row apart at most: the scan may round the two texts apart).
    auto keeps = [](const Sign& made, const Sign& base) {
        long same = 0, total = 0;
        for (size_t y = 0; y < base.rowInk.size(); ++y) {
            int near = 0;
            for (size_t k = y ? y - 1 : 0; k <= y + 1 && k < made.rowInk.size(); ++k)
                near = std::max(near, made.rowInk[k]);
            same += std::min(base.rowInk[y], near), total += base.rowInk[y];
        }
        return same >= total * 9 / 10;
    };
    // e acute: the e's own rows, then blank, then the mark, all below the capitals' top.
    const Sign &e = s[6], &acute = s[7], &ring = s[8];
    EXPECT_TRUE(keeps(acute, e));
    EXPECT_GT(acute.top, e.top + 0.15);
    EXPECT_LT(acute.top, 1.1);
    EXPECT_NE(std::find(acute.rowInk.begin() + long(e.rowInk.size()), acute.rowInk.end(), 0),
              acute.rowInk.end());
    EXPECT_GT(ring.top, 1.1); // the ring stands above the capital A
    // The replacement character is none of these.
    EXPECT_FALSE(s[9].hollow && s[9].bottom > 0.45);
    EXPECT_LT(s[9].bottomRowShare, 0.6);
    EXPECT_FALSE(s[9].cornersInked);
    // Thorn: on the baseline as high as the P, with only the stem in the P's top rows.
    const Sign &p = s[10], &thorn = s[11], &b = s[12], &smallP = s[13], &smallThorn = s[14],
               &o = s[15], &eth = s[16];
    EXPECT_LT(std::abs(thorn.bottom), 0.05);
    EXPECT_NEAR(thorn.top, p.top, 0.05);
    auto topInk = [](const Sign& x) {
        long n = 0;
        for (size_t y = x.rowInk.size() * 9 / 10; y < x.rowInk.size(); ++y)
            n += x.rowInk[y];
        return n;
    };
    EXPECT_LT(topInk(thorn) * 2, topInk(p));
    // Small thorn: the b's rows, and below the baseline as far as the p.
    EXPECT_TRUE(keeps(smallThorn, b));
    EXPECT_NEAR(smallThorn.bottom, smallP.bottom, 0.05);
    EXPECT_LT(smallThorn.bottom, -0.2);
    // Eth: the o's rows, and above them a back as high as the capitals; nothing below.
    EXPECT_TRUE(keeps(eth, o));
    EXPECT_GT(eth.top, 0.9);
    EXPECT_LT(o.top, 0.8);
    EXPECT_GT(eth.bottom, -0.05);
}

// The library drawings whose model space holds TEXT or MTEXT.
constexpr const char* kLibraryDrawings[] = {
    "elektro/electro-vacuum-iso/Valve-ECF80.dxf",
    "elektro/electro-vacuum-iso/Valve-ECL86.dxf",
    "elektro/electronics-iso/Logic-AND-IEC.dxf",
    "elektro/electronics-iso/Logic-NAND-IEC.dxf",
    "elektro/electronics-iso/Logic-NOR-IEC.dxf",
    "elektro/electronics-iso/Logic-NOT-IEC.dxf",
    "elektro/electronics-iso/Logic-OR-IEC.dxf",
    "elektro/electronics-iso/Logic-XNOR-IEC.dxf",
    "elektro/electronics-iso/Logic-XOR-IEC.dxf",
    "elektro/electronics/s.dxf",
    "elektro/electronics/trig.dxf",
    "elektro/fuse-iso/Spark-gap.dxf",
    "elektro/meter-iso/Tube-CRT-RGB.dxf",
    "elektro/power-iso/Gen.dxf",
    "elektro/power-iso/Mot.dxf",
    "elektro/relay-iso/Relay-2p2w.dxf",
    "elektro/relay-iso/Relay.dxf",
    "elektro/transistor-iso/Transistor-JFET-Nc.dxf",
    "elektro/transistor-iso/Transistor-JFET-Pc.dxf",
    "elektro/transistor-iso/Transistor-Unijunc.dxf",
    "plan/architect/Complete-Lib-V.dxf",
    "sheets/A1_1_draw.dxf",
    "sheets/A1_2_draw.dxf",
    "sheets/A2_1_draw.dxf",
    "sheets/A2_2_draw.dxf",
    "sheets/A3_1_draw.dxf",
    "sheets/A3_2_draw.dxf",
    "sheets/A4.dxf",
    "sheets/A4_1_draw.dxf",
    "sheets/A4_1_text.dxf",
    "sheets/A4_2_draw.dxf",
    "sheets/A4_2_text.dxf",
};
static_assert(sizeof kLibraryDrawings / sizeof kLibraryDrawings[0] == 32);

// Every text of a library drawing leaves ink in the box ezdxf gives it and none away from the
// boxes.  CI burns every fourth drawing (every sixteenth under the sanitizers); the whole set
// is ZELRAST_FULL_FONTBURN=1.
TEST(FontBurn, TheLibraryDrawingsTextsAreBurntInTheirBoxes) {
    if (!fs::exists(kLibrary)) GTEST_SKIP() << "librecad-data is not installed";
#ifdef ZELRAST_SANITIZED
    const size_t kStep = std::getenv("ZELRAST_FULL_FONTBURN") ? 1 : 16;
#else
    const size_t kStep = std::getenv("ZELRAST_FULL_FONTBURN") ? 1 : 4;
#endif
    size_t texts = 0, drawings = 0;
    for (size_t k = 0; k < std::size(kLibraryDrawings); k += kStep) {
        SCOPED_TRACE(kLibraryDrawings[k]);
        Folder dir;
        int status = -1;
        const std::string made =
            runCommand(kPython + " library '" + kLibrary + kLibraryDrawings[k] + "' '" + dir.path +
                           "/drawing.dxf' " + kDpi + " 2>&1",
                       &status);
        ASSERT_EQ(status, 0) << made;
        const std::string t = burn(dir);
        EXPECT_EQ(t.find("not found"), std::string::npos) << t;
        expectNoFalseMessages(t);
        const Burnt b = check(dir);
        ASSERT_FALSE(b.ink.empty());
        long all = b.outside;
        for (size_t i = 0; i < b.ink.size(); ++i) {
            EXPECT_GT(b.ink[i], 0) << "text " << i;
            all += b.ink[i];
        }
        EXPECT_LE(b.outside, all / 50);
        texts += b.ink.size();
        ++drawings;
    }
    RecordProperty("texts", std::to_string(texts));
    std::printf("%zu texts of %zu library drawings burnt\n", texts, drawings);
}

} // namespace
