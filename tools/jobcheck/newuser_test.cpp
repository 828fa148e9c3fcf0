// The new user's session: zwhost scripts with the shipped support files on a new drawing, in
// a millimetre and an inch drawing, on scans of 200 and 400 dpi.  What the plug-in leaves is
// read with readers of its own: the drawing with ezdxf, the rasters with libtiff.
#include <gtest/gtest.h>

#include "testsupport/testpaths.h"
#include "pagegen.h"
#include "heap/workheap.h"
#include "rio.h"
#include "testsupport/bitonaltiff.h"
#include "testsupport/runcommand.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <tiffio.h>
#include <vector>

namespace {

struct Scratch {
    Scratch() {
        char name[] = "/tmp/zelnewuserXXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~Scratch() { (void)system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const std::string& name) const { return path + "/" + name; }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(file(name)) << text;
    }
    std::string path;
};

// Runs zwhost in the scratch folder on a script; the transcript.
std::string runHost(const Scratch& dir, const std::string& script) {
    dir.write("run.scr", script);
    return runCommand("cd '" + dir.path + "' && " + ZELRAST_ZWHOST + " --support " +
                      ZELRAST_SUPPORT_DIR + " --script run.scr 2>&1");
}

// Runs a Python script with ezdxf on the saved drawing; what it prints.
std::string ezdxf(const Scratch& dir, const std::string& body) {
    dir.write("query.py", "import ezdxf, sys\ndoc = ezdxf.readfile(sys.argv[1])\n"
                          "msp = doc.modelspace()\n" +
                              body);
    return runCommand("/usr/bin/python3 '" + dir.file("query.py") + "' '" +
                      dir.file("drawing.dxf") + "' 2>&1");
}

// A one-bit picture read with libtiff: 1 = black.
struct Raster {
    int width = 0, height = 0;
    std::vector<std::vector<uint8_t>> rows;
    bool black(int x, int y) const { return rows[y][x / 8] >> (7 - x % 8) & 1; }
    long long ink() const {
        long long n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                n += black(x, y);
        return n;
    }
    // The lengths of the black runs down column x, with the rows they start at.
    std::vector<std::pair<int, int>> columnRuns(int x) const {
        std::vector<std::pair<int, int>> runs;
        for (int y = 0; y < height;) {
            if (!black(x, y)) {
                ++y;
                continue;
            }
            int start = y;
            while (y < height && black(x, y))
                ++y;
            runs.push_back({start, y - start});
        }
        return runs;
    }
};

Raster readTiff(const std::string& path) {
    Raster r;
    r.rows = readBitonalTiff(path, &r.width);
    r.height = (int)r.rows.size();
    if (r.rows.empty()) r.width = 0;
    return r;
}

PgPage makePage(const PgSpec& spec, const std::string& path) {
    PgPage page;
    std::string error;
    EXPECT_TRUE(pgMakePage(spec, &page, &error)) << error;
    EXPECT_TRUE(pgWriteTiff(page.image, spec.dpi, path, &error)) << error;
    return page;
}

// A drawing in one unit system with a scan of one resolution.
struct Session {
    const char* name;
    int insunits;        // 4 millimetres, 1 inches
    double unitsPerInch; // 25.4 or 1
    int dpi;
};

void PrintTo(const Session& s, std::ostream* os) {
    *os << s.name;
}

const Session kSessions[] = {
    {"mm200", 4, 25.4, 200},
    {"mm400", 4, 25.4, 400},
    {"inch200", 1, 1.0, 200},
    {"inch400", 1, 1.0, 400},
};

std::string num(double v) {
    std::ostringstream s;
    s.precision(10);
    s << v;
    return s.str();
}

class NewUser : public ::testing::TestWithParam<Session> {
  protected:
    // Pixels of the scan as drawing units.
    double units(double pixels) const { return pixels / GetParam().dpi * GetParam().unitsPerInch; }
    std::string point(double xPixels, double yPixels) const {
        return num(units(xPixels)) + "," + num(units(yPixels));
    }
    std::string start() const {
        return "setvar CMDDIA 0\nsetvar FILEDIA 0\nsetvar INSUNITS " +
               std::to_string(GetParam().insunits) + "\n";
    }
    Scratch dir;
};

// The scan lands at its true size, and GSPECKL with a size of 5 pixels in drawing units
// takes the specks (at most 4 x 4 pixels) and leaves the text.
TEST_P(NewUser, AttachedAtTrueSizeAndSpecklesBySize) {
    const Session& s = GetParam();
    PgSpec spec;
    spec.paper = PG_PAPER_A4;
    spec.dpi = s.dpi;
    spec.speckDensity = 40;
    spec.seed = 3;
    PgPage page = makePage(spec, dir.file("noisy page.tif"));
    const long long before = readTiff(dir.file("noisy page.tif")).ink();
    const int w = page.truth.columns, h = page.truth.rows;
    std::string out = runHost(dir, start() + "GATTACH\n\"noisy page.tif\"\nGSPECKL\n" +
                                       num(units(5)) + "\n\n" + point(-10, -10) + "\n" +
                                       point(w + 10, h + 10) + "\n\nsave drawing.dxf\nquit\n");
    std::string size =
        ezdxf(dir, "for e in msp.query('IMAGE'):\n"
                   "    print(round(e.dxf.u_pixel.magnitude * e.dxf.image_size.x, 3),"
                   " round(e.dxf.v_pixel.magnitude * e.dxf.image_size.y, 3))\n");
    double width = 0, height = 0;
    ASSERT_EQ(std::sscanf(size.c_str(), "%lf %lf", &width, &height), 2) << size << out;
    // A4 is 210 x 297 mm.
    EXPECT_NEAR(width, 210 / 25.4 * s.unitsPerInch, 0.003 * width) << out;
    EXPECT_NEAR(height, 297 / 25.4 * s.unitsPerInch, 0.003 * height) << out;

    const long long after = readTiff(dir.file("noisy page.tif")).ink();
    const long long noise = page.truth.layerPixels[PG_LAYER_NOISE];
    ASSERT_GT(noise, 0);
    EXPECT_GE(before - after, noise * 8 / 10) << out;
    EXPECT_LE(before - after, noise + page.truth.layerPixels[PG_LAYER_TEXT] / 100) << out;
}

// GTCONVRT on a page of labels finds every row and gives it the height of its capitals in
// drawing units.
TEST_P(NewUser, TextRecognisedAtItsHeight) {
    const Session& s = GetParam();
    PgSpec spec;
    spec.paper = PG_PAPER_A4;
    spec.dpi = s.dpi;
    spec.pointSize = 14;
    spec.lines = {"SECTION AA", "DETAIL 12 SCALE 15", "GENERAL NOTES", "DRAWING 4711"};
    PgPage page = makePage(spec, dir.file("labels.tif"));
    int right = 0, bottom = 0;
    std::vector<double> heights;
    for (const PgTextLine& line : page.truth.lines) {
        right = std::max(right, line.box.x1);
        bottom = std::max(bottom, line.box.y1);
        std::vector<int> glyphs;
        for (const PgGlyph& g : line.glyphs)
            glyphs.push_back(g.box.y1 - g.box.y0 + 1);
        std::sort(glyphs.begin(), glyphs.end());
        heights.push_back(units(glyphs[glyphs.size() / 2]));
    }
    const int h = page.truth.rows;
    std::string out = runHost(dir, start() + "GATTACH\nlabels.tif\nGTCONVRT\ntextsettings icr=+" +
                                       ZELRAST_SUPPORT_DIR + "/zeltext.pat thresh=0 press ok\n" +
                                       point(0, h) + "\n" + point(right + 40, h - bottom - 40) +
                                       "\n\nsave drawing.dxf\nquit\n\n");
    std::string texts = ezdxf(dir, "for e in msp.query('TEXT'):\n"
                                   "    print(e.dxf.height, e.dxf.insert.y)\n");
    std::istringstream in(texts);
    std::vector<std::pair<double, double>> found; // y, height
    for (double height, y; in >> height >> y;)
        found.push_back({y, height});
    ASSERT_EQ(found.size(), heights.size()) << texts << out;
    std::sort(found.rbegin(), found.rend()); // top row first
    for (size_t i = 0; i < found.size(); ++i)
        EXPECT_NEAR(found[i].second, heights[i], 0.1 * heights[i]) << "row " << i << "\n" << out;
}

// GBURN of a line 0.5 drawing units wide: 0.5 mm or 0.5 inch of paper.
TEST_P(NewUser, BurntLineHasItsWidthInDrawingUnits) {
    const Session& s = GetParam();
    PgSpec spec;
    spec.dpi = s.dpi;
    spec.columns = s.dpi * 3;
    spec.rows = s.dpi * 2;
    spec.lines = {"A"};
    makePage(spec, dir.file("small.tif"));
    std::string out = runHost(
        dir, start() + "GATTACH\nsmall.tif\nLINE\n" + point(s.dpi / 2, s.dpi) + "\n" +
                 point(s.dpi * 5 / 2, s.dpi) + "\n\nGBURN\n0.5\n\nsave drawing.dxf\nquit\n");
    Raster r = readTiff(dir.file("small.tif"));
    ASSERT_GT(r.width, 0) << out;
    const double expected = 0.5 / s.unitsPerInch * s.dpi;
    std::vector<std::pair<int, int>> runs = r.columnRuns(r.width / 2);
    ASSERT_EQ(runs.size(), 1u) << out;
    EXPECT_NEAR(runs[0].second, expected, 1.0) << out;
    EXPECT_NEAR(runs[0].first + runs[0].second / 2.0, r.height - s.dpi, 1.5) << out;
}

// GRASTER of an A3 sheet drawn in the drawing's units: on a drawing without a raster it makes
// one of the sheet's size and the save writes the burnt sheet into it; into an attached scan it
// burns the border at the width of the shipped pen table's pen 7, the fine 0.25 mm pen (at
// 0.07 inch the title block's 2.5 mm lettering became blots).
TEST_P(NewUser, RasterOfAnA3Sheet) {
    const Session& s = GetParam();
    const double w = 420 / 25.4 * s.unitsPerInch, h = 297 / 25.4 * s.unitsPerInch;
    const double margin = 0.2 * s.unitsPerInch;
    auto sheet = [&](double at) {
        return "LINE\n" + num(at) + "," + num(at) + "\n" + num(at + w) + "," + num(at) + "\n" +
               num(at + w) + "," + num(at + h) + "\n" + num(at) + "," + num(at + h) + "\nc\n";
    };
    std::string out = runHost(dir, start() + sheet(0) + "GRASTER\n" + std::to_string(s.dpi) + "\n" +
                                       num(-margin) + "," + num(-margin) + "\n" + num(w + margin) +
                                       "," + num(h + margin) +
                                       "\n\"a3 sheet.tif\"\nall\n\n\n\n\nsave made.dxf\nquit\n");
    EXPECT_EQ(out.find("too large"), std::string::npos) << out;
    EXPECT_NE(out.find("Image written to a3 sheet.tif.\nSelect objects:"), std::string::npos)
        << out;
    Raster made = readTiff(dir.file("a3 sheet.tif"));
    EXPECT_NEAR(made.width, (420 / 25.4 + 0.4) * s.dpi, 2) << out;
    EXPECT_NEAR(made.height, (297 / 25.4 + 0.4) * s.dpi, 2) << out;
    // The burn into the raster it made is saved with the drawing.
    EXPECT_EQ(made.columnRuns(made.width / 2).size(), 2u) << out;

    PgSpec spec;
    spec.dpi = s.dpi;
    spec.columns = (int)std::lround((420 / 25.4 + 0.4) * s.dpi);
    spec.rows = (int)std::lround((297 / 25.4 + 0.4) * s.dpi);
    spec.lines = {"A"};
    makePage(spec, dir.file("blank.tif"));
    out = runHost(dir, start() + "GATTACH\nblank.tif\n" + sheet(margin) + "GRASTER\nwindow " +
                           num(-1) + "," + num(-1) + " " + num(w + 3 * margin) + "," +
                           num(h + 3 * margin) + "\n\n\n\n\nsave drawing.dxf\nquit\n");
    Raster r = readTiff(dir.file("blank.tif"));
    ASSERT_GT(r.width, 0) << out;
    std::vector<std::pair<int, int>> runs = r.columnRuns(r.width / 2);
    ASSERT_EQ(runs.size(), 2u) << out;
    for (const auto& run : runs)
        EXPECT_NEAR(run.second, 0.25 / 25.4 * s.dpi, 1) << out;
    EXPECT_NEAR(runs[1].first + runs[1].second / 2.0 - (runs[0].first + runs[0].second / 2.0),
                297 / 25.4 * s.dpi, 2)
        << out;
}

// The 8-connected objects of a one-bit raster (read with libtiff).
long objectsOf(const Raster& r) {
    std::vector<int> parent;
    auto root = [&](int i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    std::vector<std::array<int, 3>> above, here; // first, last, id
    long objects = 0;
    for (int y = 0; y < r.height; ++y) {
        here.clear();
        for (int x = 0; x < r.width;) {
            if (!r.black(x, y)) {
                ++x;
                continue;
            }
            int from = x;
            while (x < r.width && r.black(x, y))
                ++x;
            parent.push_back((int)parent.size());
            ++objects;
            here.push_back({from, x - 1, (int)parent.size() - 1});
            for (const auto& run : above)
                if (run[0] <= x && run[1] >= from - 1) {
                    int a = root(parent.back()), b = root(run[2]);
                    if (a != b) parent[a] = b, --objects;
                }
        }
        std::swap(above, here);
    }
    return objects;
}

// GSPECKL says what it did: the speckles it removed (as many as the objects the saved scan
// lost, counted here), that none of the size lies in a window on the raster, and only for a
// window beside the raster that nothing of the raster lies in it.  GINFO says the scan is
// modified only once a pixel changed.
TEST_P(NewUser, SpeckleRemovalSaysWhatItDid) {
    PgSpec spec;
    spec.dpi = GetParam().dpi;
    spec.columns = spec.dpi * 3;
    spec.rows = spec.dpi * 2;
    spec.lines = {"SPECKLES 12"};
    spec.speckDensity = 30;
    spec.seed = 5;
    makePage(spec, dir.file("specks.tif"));
    const long before = objectsOf(readTiff(dir.file("specks.tif")));
    const int w = spec.columns, h = spec.rows;
    auto speckl = [&](const std::string& from, const std::string& to) {
        return "GSPECKL\n" + num(units(5)) + "\nSelect\n" + from + "\n" + to + "\n\n";
    };
    std::string out = runHost(dir, start() + "GATTACH\nspecks.tif\nGACTIVE\nGINFO\n\n" +
                                       speckl(point(w + 50, h + 50), point(w + 90, h + 90)) +
                                       speckl(point(-10, -10), point(w + 10, h + 10)) +
                                       speckl(point(-10, -10), point(w + 10, h + 10)) +
                                       "GINFO\n\nGINACTIVE\nsave drawing.dxf\nquit\n");
    const long after = objectsOf(readTiff(dir.file("specks.tif")));
    ASSERT_GT(before - after, 20) << out;
    const size_t first = out.find("Modified: "), second = out.rfind("Modified: ");
    ASSERT_NE(first, second) << out;
    EXPECT_EQ(out.compare(first, 12, "Modified: no"), 0) << out;
    EXPECT_EQ(out.compare(second, 13, "Modified: yes"), 0) << out;
    EXPECT_NE(out.find("Nothing of the raster lies in the rectangle"), std::string::npos) << out;
    EXPECT_NE(out.find("Speckles removed: " + std::to_string(before - after) + "."),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("No speckle of at most the size lies in the window.\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("Nothing of the raster", out.find("Speckles removed")), std::string::npos)
        << out;
}

// A file in one of the system's own formats converted to an uncompressed TIFF by the raster
// file library (no other reader knows these formats); false when it cannot be read.
bool ownFormatToTiff(const std::string& from, int format, const std::string& to) {
    if (!workHeapEnter()) return false; // the library's streams and rows live there
    FILE* in = std::fopen(from.c_str(), "rb");
    FILE* out = std::fopen(to.c_str(), "wb");
    bool ok = in && out;
    if (ok) {
        Stream* si = rioOpenStream(in, "r");
        Stream* so = rioOpenStream(out, "w");
        int status = 0;
        RCB* rcb = si && so ? rioOpenConvert(si, format, so, RIO_FMT_TIFF_RAW, &status) : nullptr;
        ok = rcb != nullptr;
        while (ok && rioReadRasterSline(rcb)) {
            ok = rioWriteRasterSline(rcb) == 0;
            rioSwapRasterSlines(rcb);
        }
        if (rcb) ok = rioClose(rcb) == 0 && ok;
        if (si) rioCloseStream(si);
        if (so) ok = rioCloseStream(so) == 1 && ok;
    }
    if (in) std::fclose(in);
    if (out) std::fclose(out);
    workHeapLeave();
    return ok;
}

// GSAVE under a name whose extension names a save format writes that format: PCX and CALS
// read back by their own readers, the TIFF kinds by libtiff, the system's own run-length and
// tiled formats (which the engine writes from the active image it holds) by the raster file
// library; such a name for an image not active is refused with nothing written; any other
// name keeps the image's format.
TEST_P(NewUser, SavedInTheFormatItsNameSays) {
    PgSpec spec;
    spec.dpi = GetParam().dpi;
    spec.columns = spec.dpi * 2;
    spec.rows = spec.dpi;
    spec.lines = {"FORMAT 7"};
    makePage(spec, dir.file("page.tif"));
    std::string out = runHost(dir, start() + "GATTACH\npage.tif\nGSAVE\nout0.rlc\nGACTIVE\n" +
                                       "GSAVE\nout.pcx\nGSAVE\nout.cal\nGSAVE\nout.rlc\n"
                                       "GSAVE\nout.c4\nGSAVE\nout.tiu\nGSAVE\nout.scan\n"
                                       "quit\nNo\n");
    const Raster page = readTiff(dir.file("page.tif"));
    ASSERT_GT(page.ink(), 100);
    // PCX: the netpbm reader gives the page's pixels.
    int status = -1;
    std::string pbm = runCommand("pcxtoppm '" + dir.file("out.pcx") +
                                     "' | ppmtopgm | "
                                     "pamthreshold -simple -threshold 0.5 | pamtotiff -g4 > '" +
                                     dir.file("pcx.tif") + "' && echo done",
                                 &status);
    ASSERT_EQ(status, 0) << pbm << out;
    const Raster pcx = readTiff(dir.file("pcx.tif"));
    EXPECT_EQ(pcx.width, page.width);
    EXPECT_EQ(pcx.height, page.height);
    EXPECT_EQ(pcx.ink(), page.ink());
    // CALS: its header names the size.
    std::ifstream cals(dir.file("out.cal"));
    std::string header(2048, '\0');
    cals.read(header.data(), 2048);
    EXPECT_EQ(header.rfind("srcdocid:", 0), 0u) << header.substr(0, 40);
    char size[64];
    std::snprintf(size, sizeof size, "rpelcnt: %06d,%06d", page.width, page.height);
    EXPECT_NE(header.find(size), std::string::npos) << header.substr(0, 1280);
    // TIFF, uncompressed by its name; the unknown name keeps the image's own (group 4) TIFF.
    for (const char* name : {"out.tiu", "out.scan"}) {
        const Raster t = readTiff(dir.file(name));
        EXPECT_EQ(t.width, page.width) << name;
        EXPECT_EQ(t.ink(), page.ink()) << name;
        TIFF* tif = TIFFOpen(dir.file(name).c_str(), "r");
        ASSERT_NE(tif, nullptr) << name;
        uint16_t compression = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
        TIFFClose(tif);
        EXPECT_EQ(compression,
                  std::string(name) == "out.tiu" ? COMPRESSION_NONE : COMPRESSION_CCITTFAX4)
            << name;
    }
    for (const auto& [name, format] :
         {std::pair<std::string, int>{"out.rlc", RIO_FMT_RLC}, {"out.c4", RIO_FMT_C4}}) {
        ASSERT_TRUE(ownFormatToTiff(dir.file(name), format, dir.file(name + ".tif")))
            << name << out;
        const Raster own = readTiff(dir.file(name + ".tif"));
        EXPECT_EQ(own.width, page.width) << name;
        EXPECT_EQ(own.height, page.height) << name;
        EXPECT_TRUE(own.rows == page.rows) << name;
    }
    EXPECT_NE(out.find("Only the active image is written as .rlc"), std::string::npos) << out;
    EXPECT_NE(system(("test -e '" + dir.file("out0.rlc") + "'").c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(Sessions, NewUser, ::testing::ValuesIn(kSessions),
                         [](const auto& info) { return std::string(info.param.name); });

// File questions at the command line: a quoted name with blanks is one answer; a name that
// finds no file cancels the command once, and the script goes on with its next command; the
// extension of a refused answer does not stick to the next.
TEST(NewUserScript, QuotedPathsAndWrongFileAnswers) {
    Scratch dir;
    PgSpec spec;
    spec.dpi = 200;
    spec.columns = 400;
    spec.rows = 300;
    ASSERT_EQ(system(("mkdir -p '" + dir.file("My Scans") + "'").c_str()), 0);
    makePage(spec, dir.file("My Scans/plan 1.tif"));
    std::string out = runHost(dir, "setvar CMDDIA 0\nsetvar FILEDIA 0\nGATTACH\nnothere.01\n"
                                   "GATTACH\nSelect\nLINE\n0,0\n10,10\n\n"
                                   "GATTACH\n  \"My Scans/plan 1.tif\"  \n"
                                   "save drawing.dxf\nquit\n");
    EXPECT_NE(out.find("File nothere.01 not found.\nThe command is cancelled.\nCommand: GATTACH"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("File Select.tif not found.\nThe command is cancelled.\nCommand: LINE"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Unknown command"), std::string::npos) << out;
    std::string entities =
        ezdxf(dir, "print(len(msp.query('LINE')), len(msp.query('IMAGE')))\n"
                   "for d in doc.objects.query('IMAGEDEF'): print(d.dxf.filename)\n");
    EXPECT_NE(entities.find("1 1\n"), std::string::npos) << entities << out;
    EXPECT_NE(entities.find("My Scans/plan 1.tif"), std::string::npos) << entities;
}

// HELP gives every plug-in command the summary of its help entry; GHELP shows the help.
TEST(NewUserScript, HelpNamesWhatEveryCommandDoes) {
    Scratch dir;
    std::string out = runHost(dir, "HELP\nGHELP\nquit\n");
    size_t from = out.find("Plug-in commands:\n");
    ASSERT_NE(from, std::string::npos) << out;
    std::istringstream lines(out.substr(from + 18));
    int commands = 0;
    for (std::string line; std::getline(lines, line) && line.rfind("  ", 0) == 0; ++commands) {
        std::istringstream words(line);
        std::string name, first;
        words >> name >> first;
        EXPECT_FALSE(first.empty()) << name << " has no summary";
    }
    EXPECT_EQ(commands, 92) << out;
    EXPECT_NE(out.find("GATTACH        Attaches a raster file"), std::string::npos) << out;
    // Every summary is a whole sentence.
    std::istringstream again(out.substr(from + 18));
    for (std::string line; std::getline(again, line) && line.rfind("  ", 0) == 0;)
        EXPECT_NE(std::string(".!?:").find(line.back()), std::string::npos) << line;
    EXPECT_NE(out.find("Command: GHELP\nzelrast:"), std::string::npos) << out;
    EXPECT_NE(out.find("in the drawing's units"), std::string::npos) << out;
}

// Without the plug-in (no support folder holds it) the host says so, and HELP says why its
// plug-in commands are missing.
TEST(NewUserScript, AHostWithoutThePlugInSaysSo) {
    Scratch dir;
    dir.write("run.scr", "HELP\nquit\n");
    std::string out =
        runCommand("cd '" + dir.path + "' && " + ZELRAST_ZWHOST + " --script run.scr 2>&1");
    EXPECT_NE(out.find("warning: no plug-in is loaded"), std::string::npos) << out;
    EXPECT_NE(out.find("Plug-in commands: (none: no plug-in is loaded;"), std::string::npos) << out;
}

// A script's transcript (the output is no terminal) holds a progress meter once, in its final
// state: GADESKEW's meter was written twelve times, each after a carriage return.
TEST(NewUserScript, AMeterIsOneLineInATranscript) {
    Scratch dir;
    PgSpec spec;
    spec.kind = PG_KIND_DRAWING;
    spec.dpi = 300;
    spec.paper = PG_PAPER_A3;
    spec.angle = 1.5;
    spec.seed = 7;
    makePage(spec, dir.file("turned.tif"));
    std::string out = runHost(dir, "setvar CMDDIA 0\nsetvar FILEDIA 0\nGATTACH\nturned.tif\n"
                                   "GACTIVE\nGADESKEW\nquit\nNo\n");
    const size_t deskew = out.find("Command: GADESKEW");
    ASSERT_NE(deskew, std::string::npos) << out;
    const std::string run = out.substr(deskew, out.find("Command: quit") - deskew);
    EXPECT_EQ(run.find('\r'), std::string::npos) << run;
    size_t meters = 0;
    for (size_t at = run.find("] 100%"); at != std::string::npos; at = run.find("] 100%", at + 1))
        ++meters;
    EXPECT_EQ(meters, 1u) << run;
}

// A drawing saved with its scan opens unchanged: quitting at once asks nothing (the save's
// marker object is not in the file), and neither does a failed open after it.
TEST(NewUserScript, ADrawingSavedWithItsScanOpensUnchanged) {
    Scratch dir;
    PgSpec spec;
    spec.dpi = 200;
    spec.columns = 400;
    spec.rows = 300;
    makePage(spec, dir.file("scan.tif"));
    std::string out = runHost(dir, "setvar CMDDIA 0\nsetvar FILEDIA 0\nGATTACH\nscan.tif\n"
                                   "save drawing.dxf\nquit\n");
    std::string keys = ezdxf(dir, "print(sorted(doc.rootdict.keys()))\n");
    EXPECT_EQ(keys.find("SAVER"), std::string::npos) << keys;
    dir.write("empty.dxf", "");
    for (const std::string script : {"quit\n", "open empty.dxf\nquit\n"}) {
        dir.write("run.scr", script);
        int status = -1;
        out = runCommand("cd '" + dir.path + "' && " + ZELRAST_ZWHOST + " --support " +
                             ZELRAST_SUPPORT_DIR + " --script run.scr drawing.dxf 2>&1",
                         &status);
        EXPECT_EQ(out.find("Save changes"), std::string::npos) << script << out;
        EXPECT_EQ(status, script == "quit\n" ? 0 : 1) << script << out;
    }
    // After a failed open the script's lines answer nothing: its "Yes" does not save the
    // line drawn before into the drawing.
    dir.write("run.scr", "LINE\n0,0\n5,5\n\nopen empty.dxf\nquit\nYes\n");
    int status = -1;
    out = runCommand("cd '" + dir.path + "' && " + ZELRAST_ZWHOST + " --support " +
                         ZELRAST_SUPPORT_DIR + " --script run.scr drawing.dxf 2>&1",
                     &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_EQ(out.find("Invalid option keyword"), std::string::npos) << out;
    EXPECT_NE(out.find("No answer: the changes to drawing.dxf are discarded."), std::string::npos)
        << out;
    EXPECT_EQ(ezdxf(dir, "print(len(msp.query('LINE')))\n"), "0\n");
}

} // namespace
