// The new user's session: zwhost scripts with the shipped support files on a new drawing, in
// a millimetre and an inch drawing, on scans of 200 and 400 dpi.  What the plug-in leaves is
// read with readers of its own: the drawing with ezdxf, the rasters with libtiff.
#include <gtest/gtest.h>

#include "testsupport/testpaths.h"
#include "pagegen.h"
#include "testsupport/bitonaltiff.h"
#include "testsupport/runcommand.h"

#include <algorithm>
#include <cmath>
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
    EXPECT_NE(out.find("Command: GHELP\nzelrast:"), std::string::npos) << out;
    EXPECT_NE(out.find("in the drawing's units"), std::string::npos) << out;
}

} // namespace
