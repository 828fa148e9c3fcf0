// Text recognition end to end: the host program runs a script on a drawing with a scan of
// labels drawn by the page generator's font engine at one of the built pattern sizes; GTCONFIG
// is answered by the script, GTCONVRT recognises a window, the doubtful character's dialog is
// answered OK, changed, Ignore or Cancel; the saved drawing is read with ezdxf and the saved
// scan with libtiff.  GTRAIN reviews a pattern file of the pattern maker: each preview the
// dialog wrote is read with netpbm, and the file the unload wrote is read back here.
#include "testsupport/testpaths.h"
#include "ocrdata.h"
#include "pagegen.h"
#include "testsupport/bitonaltiff.h"
#include "testsupport/runcommand.h"
#include "wordvettest.h"
#include "zwhost_session.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kDpi = 300;
constexpr int kWidth = 900, kHeight = 600;

std::wstring widen(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// Edit distance in bytes of two texts.
size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return row[b.size()];
}

struct Scratch {
    Scratch() {
        char name[] = "/tmp/zeltextXXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~Scratch() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
    std::string path;
};

void copyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream(to, std::ios::binary) << in.rdbuf();
}

struct Label {
    std::string text;
    int x, y;          // top-left corner of its ink on the scan
    int columns, rows; // its ink's size
};

class ZwhostText : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        page.assign(kHeight, std::vector<uint8_t>((kWidth + 7) / 8, 0));
        // A size the built patterns were made at: the pattern font, 3.5 mm at 300 dpi.
        OdPatternOptions options;
        for (const OdSize& s : odPatternSizes(options))
            if (s.dpi == kDpi && s.mm == 3.5 && em == 0) {
                em = s.em;
                font = s.font.path;
            }
        ASSERT_GT(em, 0);
        draw("VALVE", 100, 120);
        draw("12", 100, 360);
        writeScan(dir.path + "/scan.tif");
        ASSERT_TRUE(zwWriteImageDrawing(
            widen(dir.path + "/plan.dxf"),
            {{widen(dir.path + "/scan.tif"), ZcGePoint3d(0, 0, 0), double(kDpi), 0}}, false));
        for (const char* f : {"kova.pmt", "kovadlg.pmt", "kova.dcl"})
            copyFile(std::string(ZELRAST_SUPPORT_DIR) + "/" + f, dir.path + "/" + f);
        // The configuration lists the built pattern file (key 41).
        std::ifstream in(std::string(ZELRAST_SUPPORT_DIR) + "/zelrast.cfg");
        std::ostringstream cfg;
        for (std::string line; std::getline(in, line);)
            cfg << (line.rfind("TEXTICRFILE", 0) == 0
                        ? "TEXTICRFILE = " + std::string(ZELRAST_SUPPORT_DIR) + "/zeltext.pat"
                        : line)
                << "\n";
        std::ofstream(dir.path + "/zelrast.cfg") << cfg.str();
    }

    void draw(const std::string& text, int x, int y) {
        PackedPage g;
        std::string error;
        ASSERT_TRUE(odRenderText(font, em, text, 1, 0, &g, &error)) << error;
        for (int r = 0; r < g.rows; r++)
            for (int c = 0; c < g.columns; c++)
                if (g.pixel(c, r)) page[y + r][(x + c) / 8] |= uint8_t(0x80 >> ((x + c) % 8));
        labels.push_back({text, x, y, g.columns, g.rows});
    }

    void writeScan(const std::string& path) {
        writeBitonalTiff(path, page, kWidth, BitonalTiffFields{.dpi = float(kDpi)});
    }

    // Ink pixels of the saved scan inside the label's box.
    long inkOf(const Label& l) {
        TIFF* tif = TIFFOpen((dir.path + "/scan.tif").c_str(), "r");
        if (!tif) return -1;
        uint16_t photometric = 0;
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        long ink = 0;
        std::vector<uint8_t> row(TIFFScanlineSize(tif));
        // One strip of G4: the rows are read in order from the first.
        for (int y = 0; y < l.y + l.rows; y++) {
            TIFFReadScanline(tif, row.data(), uint32_t(y), 0);
            if (y < l.y) continue;
            for (int x = l.x; x < l.x + l.columns; x++) {
                bool set = row[x / 8] & (0x80 >> (x % 8));
                ink += photometric == PHOTOMETRIC_MINISBLACK ? !set : set;
            }
        }
        TIFFClose(tif);
        return ink;
    }

    // A scan pixel as the drawing point of the script ("X,Y"): one drawing unit an inch, the
    // scan's lower-left corner at the origin.
    static std::string at(double column, double row) {
        char text[64];
        std::snprintf(text, sizeof text, "%.6f,%.6f", column / kDpi, (kHeight - row) / kDpi);
        return text;
    }

    // Runs zwhost on the drawing with the script, the environment's assignments first; its
    // output.
    std::string runHost(const std::string& script, int* status, const std::string& env = "") {
        std::ofstream(dir.path + "/run.scr") << script;
        return runCommand(env + std::string(ZELRAST_ZWHOST) + " --support " + dir.path +
                              " --plugin " + ZELRAST_SUPPORT_DIR + "/libzelrx240.so --script " +
                              dir.path + "/run.scr " + dir.path + "/plan.dxf 2>&1",
                          status);
    }

    // The TEXT entities of the saved drawing, one line each: string, x, y, height, layer.
    std::vector<std::string> savedTexts() {
        std::string out = runCommand(
            "/usr/bin/python3 -c 'import ezdxf, sys\n"
            "for e in ezdxf.readfile(sys.argv[1]).modelspace().query(\"TEXT\"):\n"
            "    p = e.dxf.insert\n"
            "    print(e.dxf.text, p.x, p.y, e.dxf.height, e.dxf.layer, e.dxf.rotation)\n' '" +
            dir.path + "/out.dxf' 2>&1");
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    Scratch dir;
    std::vector<std::vector<uint8_t>> page;
    std::vector<Label> labels;
    std::string font;
    double em = 0;
};

struct TextRun {
    const char* name;
    const char* dialog; // the answer to the doubtful "2"
    std::vector<std::string> texts;
    bool deleteRaster;
};

class ZwhostTextRuns : public ZwhostText, public ::testing::WithParamInterface<TextRun> {};

// Only "2" is doubtful (an ambiguous group of its own, threshold 0, no word check); the texts
// snap to the configured heights 0.12 and 0.2 and go on the current layer.
TEST_P(ZwhostTextRuns, RecogniseAWindow) {
    const TextRun& run = GetParam();
    std::string script = "GACTIVE\nGTCONFIG\ntextsettings orient=0 thresh=0 ambig=+2 "
                         "wordcheckoff=1 heights=0.12,0.2 keep=" +
                         std::string(run.deleteRaster ? "0" : "1") + " press ok\nGTCONVRT\n" +
                         at(60, 60) + "\n" + at(500, 500) + "\n\n" + run.dialog + "\nsave " +
                         dir.path + "/out.dxf\nquit\nNo\n";
    int status = -1;
    std::string out = runHost(script, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("not available"), std::string::npos) << out;
    EXPECT_EQ(out.find("unanswered"), std::string::npos) << out;

    std::vector<std::string> saved = savedTexts();
    ASSERT_EQ(saved.size(), run.texts.size()) << out << "\nezdxf:\n"
                                              << ::testing::PrintToString(saved);
    for (size_t i = 0; i < saved.size(); i++) {
        SCOPED_TRACE(saved[i]);
        std::istringstream w(saved[i]);
        std::string text, layer;
        double x = 0, y = 0, height = 0, rotation = -1;
        w >> text >> x >> y >> height >> layer >> rotation;
        EXPECT_EQ(text, run.texts[i]);
        EXPECT_EQ(height, 0.12);
        EXPECT_EQ(layer, "0");
        EXPECT_EQ(rotation, 0);
        // The label's lower-left corner, within half a character height.
        const Label& l = labels[i];
        double half = 0.5 * l.rows / kDpi;
        EXPECT_NEAR(x, double(l.x) / kDpi, half);
        EXPECT_NEAR(y, double(kHeight - l.y - l.rows) / kDpi, half);
    }
    for (const Label& l : labels) {
        SCOPED_TRACE(l.text);
        bool recognised = !run.texts.empty();
        if (run.deleteRaster && recognised)
            EXPECT_EQ(inkOf(l), 0) << "the recognised raster is gone";
        else
            EXPECT_GT(inkOf(l), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, ZwhostTextRuns,
    ::testing::Values(TextRun{"OkDeletingTheRaster", "mfc 102 ok", {"VALVE", "12"}, true},
                      TextRun{"Changed", "mfc 102 set 1000 5 ok", {"VALVE", "15"}, false},
                      TextRun{"Ignore", "mfc 102 click 1009", {"VALVE", "1"}, false},
                      TextRun{"Cancel", "mfc 102 cancel", {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnloadRun {
    const char* name;
    const char* answers; // to the questions at the last unload
    bool patternsWritten, dictionaryWritten;
};

class ZwhostTrainedFiles : public ZwhostText, public ::testing::WithParamInterface<UnloadRun> {
  protected:
    // The file's inode and bytes: a file written anew through a temporary file has another
    // inode even when its bytes are the same.
    std::pair<ino_t, std::string> fileState(const std::string& path) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) return {0, ""};
        std::ifstream in(path, std::ios::binary);
        return {st.st_ino, std::string(std::istreambuf_iterator<char>(in), {})};
    }
};

// The "2" confirmed with training on goes into the trainable pattern file; quitting asks about
// that file and, unless it was confirmed, the training dictionary.
TEST_P(ZwhostTrainedFiles, AtTheLastUnload) {
    const UnloadRun& run = GetParam();
    std::string patterns = dir.path + "/train.pat", words = dir.path + "/train.dic";
    copyFile(std::string(ZELRAST_SUPPORT_DIR) + "/zeltext.pat", patterns);
    copyFile(std::string(ZELRAST_SUPPORT_DIR) + "/zeldraw.dic", words);
    auto patternsBefore = fileState(patterns), wordsBefore = fileState(words);
    // The word lists are loaded while the word check is on; the second GTCONFIG turns it off
    // (the lists stay), so that the characters are verified.
    std::string script = "GACTIVE\nGTCONFIG\ntextsettings icr=+" + patterns + ":train dict=+" +
                         words + ":train orient=0 thresh=0 ambig=+2 wordcheckoff=0 press ok\n" +
                         "GTCONFIG\ntextsettings wordcheckoff=1 press ok\nGTCONVRT\n" + at(60, 60) +
                         "\n" + at(500, 500) + "\n\nmfc 102 ok\nquit\nNo\n" + run.answers;
    int status = -1;
    std::string out = runHost(script, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Save the training kept in " + patterns), std::string::npos) << out;
    EXPECT_EQ(fileState(patterns) != patternsBefore, run.patternsWritten) << out;
    EXPECT_EQ(fileState(words) != wordsBefore, run.dictionaryWritten) << out;
    if (run.patternsWritten) {
        EXPECT_GT(fileState(patterns).second.size(), patternsBefore.second.size())
            << "the trained pattern is in the file";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ZwhostTrainedFiles,
    ::testing::Values(UnloadRun{"Yes", "msgbox yes\n", true, true},
                      UnloadRun{"NoThenYes", "msgbox no\nmsgbox yes\n", false, true},
                      UnloadRun{"NoThenNo", "msgbox no\nmsgbox no\n", false, false},
                      UnloadRun{"CancelThenCancel", "msgbox cancel\nmsgbox cancel\n", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// One record of a pattern file as read here: the label, orientation and size words and the
// 400 cells, line a of the record holding the cells of column a.
struct FilePattern {
    std::string id;
    int orient = 0, size = 0;
    std::array<uint8_t, 400> cells{};
    bool operator==(const FilePattern&) const = default;
};

std::ostream& operator<<(std::ostream& os, const FilePattern& p) {
    return os << p.id << "/" << p.orient << "/" << p.size;
}

int wordAt(const std::string& bytes, size_t at) {
    return int16_t((uint8_t(bytes[at]) << 8) | uint8_t(bytes[at + 1]));
}

std::vector<FilePattern> readPatternFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<FilePattern> out;
    constexpr size_t kHeader = 20, kRecord = 416;
    for (size_t at = kHeader; at + kRecord <= bytes.size(); at += kRecord) {
        FilePattern p;
        p.id.assign(bytes.c_str() + at, strnlen(bytes.c_str() + at, 8));
        p.orient = wordAt(bytes, at + 8);
        p.size = wordAt(bytes, at + 10);
        std::memcpy(p.cells.data(), bytes.data() + at + 16, 400);
        out.push_back(p);
    }
    return out;
}

// The preview of a pattern under review: the verify dialog's second layer in its colour on
// the background, each black cell (a, b) a square of runs from X = w / 2 + cell * a - 10 *
// cell, Y = h / 2 + cell * b - 10 * cell, with cell = min(w, h) / 20.5 at most 5.
std::vector<COLORREF> patternPreview(const FilePattern& p) {
    using namespace wvtest;
    const int w = kPreviewW, h = kPreviewH;
    const int cell = std::min(int(std::min(w, h) / 20.5), 5);
    std::vector<Span> runs;
    for (int a = 0; a < 20; a++)
        for (int b = 0; b < 20; b++)
            if (p.cells[size_t(a * 20 + b)] == 255) {
                const int x = w / 2 + cell * a - 10 * cell, y = h / 2 + cell * b - 10 * cell;
                for (int k = 0; k < cell; k++)
                    runs.push_back({x, x + cell, y + k});
            }
    return modelPreview(RGB(0, 0, 0), {{&runs, RGB(0, 255, 0)}});
}

// GTRAIN right after the load, both toggles off: every pattern of the trainable file made by
// the pattern maker is shown, last record first (the engine holds a file's records reversed),
// each preview as the pattern's cells give it.  Sizes are typed in drawing units: with no image
// active yet they convert with the template's 200 dpi (DPI = DEFAULT) at one unit an inch
// (SCALE = 1); after GACTIVE with the scan's 300 dpi.  The file the Yes at the unload writes
// holds the set's patterns in the set's order, with the corrections and without the Ignored.
TEST_F(ZwhostText, TrainingReviewOfAMadePatternFile) {
    const std::string patterns = dir.path + "/train.pat", previews = dir.path + "/previews";
    ASSERT_EQ(mkdir(previews.c_str(), 0700), 0);
    int status = -1;
    std::string made = runCommand(std::string(OCRMKPAT) + " " + patterns +
                                      " --heights 3.5 --dpis 300 --fonts DejaVuSans 2>&1",
                                  &status);
    ASSERT_EQ(status, 0) << made;
    std::vector<FilePattern> file = readPatternFile(patterns);
    ASSERT_GT(file.size(), 8u);
    std::vector<FilePattern> shown(file.rbegin(), file.rend());

    // The review's answers, in the order shown, and what each leaves.
    std::vector<std::string> answers(shown.size(), "mfc 102 ok");
    std::vector<FilePattern> expected = shown;
    answers[0] = "mfc 102 set 1000 Zed ok";
    expected[0].id = "Zed";
    answers[1] = "mfc 102 set 1001 0.1 ok"; // 20 pixels at 200 a unit
    expected[1].size = 20;
    answers[2] = "mfc 102 set 1002 -90 ok"; // the engine keeps what is typed
    expected[2].orient = -90;
    answers[3] = "mfc 102 set 1001 0.25 set 1002 450 ok";
    expected[3].size = 50;
    expected[3].orient = 450;
    answers[5] = "mfc 102 click 1009"; // Ignore: deleted
    expected.erase(expected.begin() + 5);
    // Then only the label of shown[4] (the quarter turns of a glyph share it), the scan
    // active: the first of them corrected to 0.1 units, 30 pixels.
    std::vector<FilePattern> restrictedShown;
    for (const FilePattern& p : expected)
        if (p.id == shown[4].id) restrictedShown.push_back(p);
    ASSERT_FALSE(restrictedShown.empty());
    std::vector<std::string> restricted(restrictedShown.size(), "mfc 102 ok");
    restricted[0] = "mfc 102 set 1001 0.1 ok";
    std::find_if(expected.begin(), expected.end(), [&](const FilePattern& p) {
        return p.id == shown[4].id;
    })->size = 30;

    std::string script = "GTCONFIG\ntextsettings icr=+" + patterns +
                         ":train orient=0 press ok\nGTRAIN\ndialog textTrain press accept\n";
    for (const std::string& a : answers)
        script += a + "\n";
    script += "GACTIVE\nGTRAIN\ndialog textTrain press toggleCharacters press buttonEditCharList "
              "press accept\ndialog TextTrainChars set editSearchChar=" +
              shown[4].id + " press buttonAddChar press accept\n";
    for (const std::string& a : restricted)
        script += a + "\n";
    script += "quit\nNo\nmsgbox yes\n";
    std::string out = runHost(script, &status, "ZELDLG24_PREVIEW_DIR=" + previews + " ");
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("unanswered"), std::string::npos) << out;

    // One preview a dialog: the review's, then the restricted review's.
    const size_t dialogs = shown.size() + restrictedShown.size();
    EXPECT_EQ(wvtest::filesIn(previews).size(), dialogs);
    for (size_t i = 0; i < dialogs; i++) {
        const FilePattern& p = i < shown.size() ? shown[i] : restrictedShown[i - shown.size()];
        SCOPED_TRACE("preview " + std::to_string(i + 1) + " of " + p.id);
        int width = 0, height = 0;
        std::vector<COLORREF> png = wvtest::readPng(
            previews + "/preview-" + std::to_string(i + 1) + ".png", &width, &height);
        EXPECT_EQ(wvtest::firstDifference(png, patternPreview(p)), "");
    }
    // The file holds the set last record first, so that it reads back in the order reviewed.
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(readPatternFile(patterns), expected) << out;
}

/* ---- a typed page with the shipped defaults ---- */

// A letter as a typist sets it: mixed case, punctuation, figures, and the glyphs that fall
// into pieces (i, j, colon, semicolon, equals).
const std::vector<std::string> kLetter = {
    "Dear Sir,",
    "Permit me to introduce you to the facility of facsimile.",
    "The drawings of the pump housing (sheet 4 of 12) are enclosed;",
    "please check the joint: bore 12.50 mm, tolerance = 0.05 mm.",
    "Yours faithfully, John Smith",
};

struct TypedPage {
    const char* name;
    const char* font;
    double points;
    int dpi;
    double cer;       /* the character error rate reached: the goal is 5 % */
    bool fax = false; /* sent by fax at 200 x 200 dpi: thin strokes broken, salt */
};

// A fax machine's scan of the page drawn four times finer: each pixel black when its area
// holds more than half ink after the optics' blur and the sensor's noise, a speck of salt
// now and then.  A typewriter's hairlines break where they fall between two pixels.
PackedPage faxOf(const PackedPage& fine, int dpi) {
    PgScan fax;
    fax.fine = 4;
    fax.dpi = dpi;
    fax.threshold = 0.5;
    fax.blur = 0.25;
    fax.noise = 0.3;
    fax.salt = 2;
    return pgScanPage(fine, fax, 1);
}

class ZwhostTypedPage : public ZwhostText, public ::testing::WithParamInterface<TypedPage> {};

// A fresh drawing (inches, a scan attached at its resolution) and zelrast.cfg as the build
// ships it: GTCONVRT over the whole scan, no dialog answered, gives the letter's rows as TEXT
// entities: few characters wrong (5 % is the goal; each face's figure is held), the rows as
// high as the face's capitals within 10 % in the middle and 20 % each, and every text of
// three characters or more standing on its row's baseline.
TEST_P(ZwhostTypedPage, ReadsWithTheShippedDefaults) {
    const TypedPage& t = GetParam();
    const int drawn = t.fax ? 4 * t.dpi : t.dpi; /* a fax is made from a finer page */
    PgSpec spec;
    spec.dpi = drawn;
    spec.columns = int(8.5 * drawn);
    spec.rows = int(2.2 * drawn);
    spec.pointSize = t.points;
    spec.font = t.font;
    spec.lines = kLetter;
    PgPage made;
    std::string error;
    ASSERT_TRUE(pgMakePage(spec, &made, &error)) << error;
    const PackedPage scan = t.fax ? faxOf(made.image, t.dpi) : made.image;
    const double shrink = double(drawn) / t.dpi; /* the truth's pixels per pixel of the scan */
    BitRows typed;
    for (int y = 0; y < scan.rows; y++)
        typed.emplace_back(scan.row(y), scan.row(y) + (scan.columns + 7) / 8);
    writeBitonalTiff(dir.path + "/typed.tif", typed, scan.columns,
                     BitonalTiffFields{.dpi = float(t.dpi)});
    ASSERT_TRUE(zwWriteImageDrawing(
        widen(dir.path + "/plan.dxf"),
        {{widen(dir.path + "/typed.tif"), ZcGePoint3d(0, 0, 0), double(t.dpi), 0}}, false));
    copyFile(std::string(ZELRAST_SUPPORT_DIR) + "/zelrast.cfg", dir.path + "/zelrast.cfg");

    auto corner = [&](double column, double row) {
        char text[64];
        std::snprintf(text, sizeof text, "%.6f,%.6f", column / t.dpi, (scan.rows - row) / t.dpi);
        return std::string(text);
    };
    std::string script = "GACTIVE\nGTCONVRT\ntextsettings press ok\n" + corner(2, 2) + "\n" +
                         corner(scan.columns - 2, scan.rows - 2) + "\n\nsave " + dir.path +
                         "/out.dxf\nquit\nNo\n";
    int status = -1;
    std::string out = runHost(script, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("No pattern files"), std::string::npos) << out;
    EXPECT_EQ(out.find("unanswered"), std::string::npos) << out;

    // The rows from the top, each row's TEXT entities left to right.
    struct Read {
        std::string text;
        double x, y, height;
    };
    std::vector<Read> read;
    for (const std::string& line : savedTexts()) {
        std::istringstream w(line);
        std::vector<std::string> words;
        for (std::string word; w >> word;)
            words.push_back(word);
        // text words, then x y height layer rotation
        if (words.size() < 6) continue;
        Read r;
        size_t n = words.size() - 5;
        for (size_t i = 0; i < n; i++)
            r.text += (i ? " " : "") + words[i];
        r.x = std::stod(words[n]);
        r.y = std::stod(words[n + 1]);
        r.height = std::stod(words[n + 2]);
        read.push_back(r);
    }
    std::vector<std::string> rows(kLetter.size());
    std::vector<std::vector<double>> heights(kLetter.size());
    ASSERT_EQ(made.truth.lines.size(), kLetter.size());
    std::sort(read.begin(), read.end(), [](const Read& a, const Read& b) { return a.x < b.x; });
    for (const Read& r : read) {
        // the row whose baseline lies nearest
        size_t best = 0;
        double bestDistance = 1e9;
        for (size_t i = 0; i < kLetter.size(); i++) {
            double baseline = (scan.rows - made.truth.lines[i].baseline[1] / shrink) / t.dpi;
            if (std::fabs(r.y - baseline) < bestDistance) {
                bestDistance = std::fabs(r.y - baseline);
                best = i;
            }
        }
        rows[best] += (rows[best].empty() ? "" : " ") + r.text;
        if (r.text.size() < 3) continue; /* a stray mark read as a text of its own */
        heights[best].push_back(r.height);
        EXPECT_LT(bestDistance, 0.1 * t.points / 72) << r.text << ": off its baseline";
    }
    std::string truth, text;
    for (size_t i = 0; i < kLetter.size(); i++) {
        truth += kLetter[i] + "\n";
        text += rows[i] + "\n";
    }
    const double cer = double(editDistance(truth, text)) / double(truth.size());
    std::printf("%s: character error rate %.3f\n%s", t.name, cer, text.c_str());
    EXPECT_LE(cer, t.cer) << "read:\n" << text << out;

    // The face's capital height at the page's size, measured on its H.
    PackedPage h;
    ASSERT_TRUE(odRenderText(t.font, made.truth.lines[0].emPixels / shrink, "H", 1, 0, &h, &error))
        << error;
    const double capital = h.rows / double(t.dpi);
    std::vector<double> all;
    for (size_t i = 0; i < kLetter.size(); i++)
        for (double height : heights[i]) {
            EXPECT_NEAR(height, capital, 0.2 * capital) << kLetter[i];
            all.push_back(height);
        }
    ASSERT_FALSE(all.empty());
    std::nth_element(all.begin(), all.begin() + all.size() / 2, all.end());
    EXPECT_NEAR(all[all.size() / 2], capital, 0.1 * capital);
}

// A window whose top edge runs through the first row of a typed page: the glyphs it cuts
// make no TEXT (their tops were once read as hyphens); a mark wholly below the edge (the
// row's comma) is read.
TEST_F(ZwhostText, AWindowThroughARowMakesNoTextOfIt) {
    const int dpi = 300;
    PgSpec spec;
    spec.dpi = dpi;
    spec.columns = int(8.5 * dpi);
    spec.rows = int(2.2 * dpi);
    spec.pointSize = 10;
    spec.font = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
    spec.lines = kLetter;
    PgPage made;
    std::string error;
    ASSERT_TRUE(pgMakePage(spec, &made, &error)) << error;
    const PackedPage& scan = made.image;
    BitRows typed;
    for (int y = 0; y < scan.rows; y++)
        typed.emplace_back(scan.row(y), scan.row(y) + (scan.columns + 7) / 8);
    writeBitonalTiff(dir.path + "/typed.tif", typed, scan.columns,
                     BitonalTiffFields{.dpi = float(dpi)});
    ASSERT_TRUE(zwWriteImageDrawing(
        widen(dir.path + "/plan.dxf"),
        {{widen(dir.path + "/typed.tif"), ZcGePoint3d(0, 0, 0), double(dpi), 0}}, false));
    copyFile(std::string(ZELRAST_SUPPORT_DIR) + "/zelrast.cfg", dir.path + "/zelrast.cfg");
    // The window's top edge a third of the way up the first row's capitals.
    const double base0 = made.truth.lines[0].baseline[1];
    const double cut = base0 - 0.25 * made.truth.lines[0].emPixels;
    auto corner = [&](double column, double row) {
        char text[64];
        std::snprintf(text, sizeof text, "%.6f,%.6f", column / dpi, (scan.rows - row) / dpi);
        return std::string(text);
    };
    std::string script = "GACTIVE\nGTCONVRT\ntextsettings press ok\n" + corner(2, cut) + "\n" +
                         corner(scan.columns - 2, scan.rows - 2) + "\n\nsave " + dir.path +
                         "/out.dxf\nquit\nNo\n";
    int status = -1;
    std::string out = runHost(script, &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> saved = savedTexts();
    ASSERT_FALSE(saved.empty()) << out;
    const double row0 = (scan.rows - base0) / dpi,
                 lead = (made.truth.lines[1].baseline[1] - base0) / dpi;
    for (const std::string& line : saved) {
        std::istringstream w(line);
        std::vector<std::string> words;
        for (std::string word; w >> word;)
            words.push_back(word);
        ASSERT_GE(words.size(), 6u) << line;
        const double y = std::stod(words[words.size() - 4]);
        // Of the first row only what lies wholly below the edge may be read: its comma.
        bool letters = false;
        for (size_t k = 0; k + 5 < words.size(); k++)
            for (char c : words[k])
                letters = letters || std::isalnum((unsigned char)c);
        if (std::fabs(y - row0) < 0.5 * lead) {
            EXPECT_FALSE(letters) << line << ": a text of glyphs the window cut";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faces, ZwhostTypedPage,
    ::testing::Values(TypedPage{"Serif10pt300dpi",
                                "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
                                10, 300, 0.02},
                      TypedPage{"Serif12pt200dpi",
                                "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
                                12, 200, 0.02},
                      TypedPage{"Typewriter12pt200dpi",
                                "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
                                12, 200, 0.02},
                      TypedPage{"Typewriter10pt300dpi",
                                "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
                                10, 300, 0.03},
                      /* a typewritten letter sent by a fine fax: its broken hairlines each
                       * read as a mark of its own made 4.1 % (12 pt, pica) and 14.6 % (10 pt,
                       * elite) of it wrong; with fax-worn patterns and read by the cells of
                       * its rows, 1.8 and 2.7 %; with a cell's round letters read again by
                       * their strokes and the worn i drawn whole, 1.4 and 1.8 % */
                      TypedPage{"TypewriterFax12pt200dpi",
                                "/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf", 12,
                                200, 0.02, true},
                      TypedPage{"TypewriterFax10pt200dpi",
                                "/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf", 10,
                                200, 0.025, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
