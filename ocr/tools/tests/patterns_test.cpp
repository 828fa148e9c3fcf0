/*
 * patterns_test.cpp - the pattern set the build makes: it opens as a reference file, and the
 * engine reads every glyph it was made from, upright and turned by quarter turns.
 */
#include "testsupport/testpaths.h"
#include "ocrdata.h"

#include "redit.h"
#include "testsupport/runcommand.h"
#include "../../source/icrpriv.h"
#include "reditclient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string kData = ZELRAST_OCR_DATA;

/* The manifest's pieced labels and coinciding pairs, by label name. */
struct Manifest {
    int patterns = -1;
    std::set<std::string> pieces;
    std::set<std::pair<std::string, std::string>> coincide;
    std::map<std::string, std::string> bytes; /* name -> hex */
    std::vector<std::string> fonts;
};

Manifest readManifest(const std::string& path) {
    Manifest m;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string key, a, b;
        w >> key >> a >> b;
        if (key == "#") std::sscanf(line.c_str(), "# zelrast pattern set: %d", &m.patterns);
        if (key == "pieces") m.pieces.insert(a);
        if (key == "coincide") m.coincide.insert({a, b}), m.coincide.insert({b, a});
        if (key == "label") m.bytes[a] = b;
        if (key == "font") m.fonts.push_back(a);
    }
    return m;
}

std::string nameOf(uint32_t code) {
    if (code > 0x20 && code < 0x7f) return std::string(1, char(code));
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(code));
    return buf;
}

/* Opens the built set through the engine, with the search angles given; closes it after. */
class BuiltPatterns : public ::testing::Test {
  protected:
    int32_t fileID = -1;
    void SetUp() override { RasterEditUnload(); }
    void TearDown() override {
        if (fileID > 0) {
            aHandleICRClose c = {fileID};
            EXPECT_EQ(reditCall<REDIT_TEXT_ICR_CLOSE>(c), 0);
        }
        RasterEditUnload();
    }
    void open(std::vector<uint16_t> angles) {
        aHandleICRInit init = {angles.data(), int32_t(angles.size())};
        ASSERT_EQ(reditCall<REDIT_TEXT_ICR_INIT>(init), 0);
        std::string path = kData + "/zeltext.pat";
        aHandleICROpen h = {0, path.data(), 0, 0, 0};
        ASSERT_EQ(reditCall<REDIT_TEXT_ICR_OPEN>(h), 0) << "reader error " << h.errorCode;
        fileID = h.fileID;
        EXPECT_EQ(h.numOfChars, readManifest(path + ".manifest").patterns);
    }
    /* label, confidence and orientation of the engine's reading of a glyph picture */
    struct Read {
        std::string label;
        int32_t confidence = -1, orientation = -1;
    };
    static Read readGlyph(const PackedPage& picture) {
        auto pieces = odCutCharacters(picture);
        EXPECT_EQ(pieces.size(), 1u);
        IcrPattern* probe = odMakePattern(pieces.at(0), "?");
        Read r;
        int32_t label[8] = {0}, size, score;
        IcrPattern* best;
        EXPECT_EQ(icrMatchPattern(icrPatternSets, probe, label, &r.confidence, &r.orientation,
                                  &size, &score, &best, icrOrientationMaps),
                  1);
        icrFreePattern(probe);
        for (int i = 0; i < 8 && label[i]; i++)
            r.label += char(label[i]);
        return r;
    }
};

TEST_F(BuiltPatterns, OpenWithoutLoadAnyFileAndListPiecesAndCoincidences) {
    open({0});
    Manifest m = readManifest(kData + "/zeltext.pat.manifest");
    std::vector<std::string> fonts;
    for (const OdFont& f : odPatternFonts())
        fonts.push_back(f.name);
    ASSERT_EQ(m.fonts, fonts);
    ASSERT_EQ(std::vector<std::string>(fonts.begin(), fonts.begin() + 3),
              (std::vector<std::string>{"DejaVuSans", "LiberationSans", "FreeSans"}))
        << "the label faces first";
    struct stat st;
    ASSERT_EQ(stat((kData + "/zeltext.pat").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 20 + m.patterns * ICR_RECORD_BYTES);
    /* glyphs of several pieces in every font, and the sans capital I against the small l */
    for (const char* p : {"i", "j", ":", "=", "%", "U+00B1"})
        EXPECT_TRUE(m.pieces.count(p)) << p;
    for (const char* p : {"A", "0", ".", "-", "U+00B0", "U+00D8"})
        EXPECT_FALSE(m.pieces.count(p)) << p;
    EXPECT_TRUE(m.coincide.count({"I", "l"}));
    /* the signs carry their UTF-8 bytes */
    EXPECT_EQ(m.bytes["U+00B0"], "c2b0");
    EXPECT_EQ(m.bytes["U+00D8"], "c398");
    EXPECT_EQ(m.bytes["A"], "41");
}

/* A glyph of a pattern font reads as its label; those of the faces every search holds at full
 * confidence, the bold ones of headings (matched upright alone, 10 of 255 below their
 * correlation) at 96 at least.  A regular pattern that scores more than that keeps a bold
 * glyph where the two look alike once scaled to the grid: the other case of a letter and a
 * ring as the degree sign, which the word stage settles by position, and a bold slash as
 * the bar of an I. */
TEST_F(BuiltPatterns, ReadEveryGlyphUprightAtFullConfidence) {
    open({0});
    Manifest m = readManifest(kData + "/zeltext.pat.manifest");
    int read = 0;
    for (const OdSize& s : odPatternSizes(OdPatternOptions{}))
        for (uint32_t code : odLabelSet()) {
            PackedPage g;
            ASSERT_TRUE(odRenderText(s.font.path, s.em, odUtf8(code), 1, 2, &g, nullptr));
            if (odCutCharacters(g).size() != 1) continue;
            Read r = readGlyph(g);
            std::string want = odLabelBytes(code, OD_UTF8);
            std::string where = nameOf(code) + " " + s.font.name + " em " + std::to_string(s.em);
            bool heading = false;
            for (const OdFont& f : odHeadingFonts())
                heading = heading || std::string(f.path) == s.font.path;
            if (heading)
                EXPECT_GE(r.confidence, 96) << where;
            else
                EXPECT_EQ(r.confidence, 100) << where;
            EXPECT_EQ(r.orientation, 0) << where;
            if (r.label != want) {
                std::string got = r.label.size() == 1 ? nameOf(uint8_t(r.label[0])) : r.label;
                const bool alike =
                    heading && code < 0x80 &&
                    ((r.label.size() == 1 && std::tolower(r.label[0]) == std::tolower(int(code))) ||
                     (std::tolower(int(code)) == 'o' && r.label == odUtf8(0xb0)) ||
                     (code == '/' && r.label == "I"));
                EXPECT_TRUE(alike || m.coincide.count({nameOf(code), got}))
                    << where << " read " << got;
            }
            read++;
        }
    EXPECT_GT(read, 1400);
}

TEST_F(BuiltPatterns, ReadTurnedGlyphsWithLabelAndOrientation) {
    open({0, 90, 180, 270});
    /* Glyphs that a quarter or half turn maps onto themselves (exactly, in some font), so
     * that an equal pattern of another orientation is met first, and the pairs a turn
     * exchanges ( and ), I and l.  Everything else, O, X, 6 and 9, u and n included, is read
     * at its turn from the turned copies the maker stores. */
    const std::set<std::string> exclusions = {"#", "(", ")", "+", "-", ".",
                                              "/", "H", "I", "l", "N"};
    std::map<std::string, int> wrong;
    int checked = 0;
    OdPatternOptions one; /* the label faces: those of typed pages are stored upright only */
    one.fonts = odLabelFonts();
    one.heightsMm = {3.5};
    one.dpis = {300};
    for (const OdSize& s : odPatternSizes(one)) {
        const OdFont& font = s.font;
        double em = s.em;
        for (uint32_t code : odLabelSet()) {
            if (exclusions.count(nameOf(code))) continue;
            PackedPage g;
            ASSERT_TRUE(odRenderText(font.path, em, odUtf8(code), 1, 2, &g, nullptr));
            if (odCutCharacters(g).size() != 1) continue;
            for (int q = 1; q <= 3; q++) {
                Read r = readGlyph(odTurn(g, q));
                checked++;
                if (r.label != odLabelBytes(code, OD_UTF8) || r.orientation != 90 * q)
                    wrong[nameOf(code) + " " + font.name + " " + std::to_string(90 * q) + " read " +
                          r.label + " at " + std::to_string(r.orientation)]++;
            }
        }
    }
    for (const auto& [what, n] : wrong)
        ADD_FAILURE() << what;
    EXPECT_GT(checked, 200);
}

/* The maker on a small set in another code page, and its refusals. */
class PatternMaker : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        char name[] = "/tmp/ocrmkpatXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { runCommand("rm -rf " + dir); }
};

/* A face drawn narrower before the scanning keeps its rows and takes its share of the columns,
 * at the same seed and offset as the whole drawing; a width outside (0, 1] draws nothing. */
TEST(ScannedRendering, NarrowerDrawingKeepsRowsAndTakesItsShareOfColumns) {
    const std::string font = "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf";
    OdScanned whole = {"FreeSansBold", 16, 200, 2, 0.42, 0.3, 1};
    for (const char* text : {"H", "W", "I"}) {
        PackedPage wide, narrow;
        std::string why;
        ASSERT_TRUE(odRenderScanned(font, whole, text, 3, 7, &wide, &why)) << why;
        OdScanned narrower = whole;
        narrower.width = 0.6;
        ASSERT_TRUE(odRenderScanned(font, narrower, text, 3, 7, &narrow, &why)) << why;
        EXPECT_EQ(narrow.rows, wide.rows) << text;
        /* the ink's width, the page's margins left out */
        auto inkColumns = [](const PackedPage& p) {
            int x0 = p.columns, x1 = -1;
            for (int y = 0; y < p.rows; y++)
                for (int x = 0; x < p.columns; x++)
                    if (p.pixel(x, y)) x0 = std::min(x0, x), x1 = std::max(x1, x);
            return x1 - x0 + 1;
        };
        EXPECT_NEAR(inkColumns(narrow), 0.6 * inkColumns(wide), 2.0) << text;
    }
    for (double width : {0.0, -0.5, std::nan("")}) {
        OdScanned bad = whole;
        bad.width = width;
        PackedPage page;
        std::string why;
        EXPECT_FALSE(odRenderScanned(font, bad, "H", 3, 7, &page, &why)) << width;
        EXPECT_FALSE(why.empty()) << width;
    }
}

TEST_F(PatternMaker, WritesTheSignsInTheWesternCodePage) {
    int status;
    std::string out = dir + "/w.pat";
    runCommand(std::string(OCRMKPAT) + " " + out +
                   " --encoding cp1252 --fonts DejaVuSans --heights 3.5 --dpis 300",
               &status);
    ASSERT_EQ(status, 0);
    Manifest m = readManifest(out + ".manifest");
    EXPECT_EQ(m.fonts, std::vector<std::string>{"DejaVuSans"});
    EXPECT_EQ(m.bytes["U+00B0"], "b0");
    EXPECT_EQ(m.bytes["U+00D8"], "d8");
    /* the records hold the single bytes: the file reads back with them */
    IcrPatternSet set = {};
    set.fileID = -1;
    int32_t count = 0;
    ASSERT_EQ(icrReadPatternFile(0, out.c_str(), &set, &count), ICR_FILE_OK);
    EXPECT_EQ(count, m.patterns);
    std::set<std::string> labels;
    for (const IcrPattern* p = set.patterns; p; p = p->next)
        labels.insert(std::string(p->id, strnlen(p->id, ICR_ID_BYTES)));
    icrFreePatterns(set.patterns);
    EXPECT_TRUE(labels.count("\xb0"));
    EXPECT_TRUE(labels.count("\xd8"));
    EXPECT_FALSE(labels.count("i")) << "a glyph of two pieces has no pattern";
}

TEST_F(PatternMaker, RefusesBadArgumentsAndLeavesNothingBehind) {
    struct Case {
        std::string args;
        int status;
    } cases[] = {
        {"", 2},
        {dir + "/a.pat --encoding latin9", 2},
        {dir + "/a.pat --heights 0", 2},
        {dir + "/a.pat --dpis 20", 2},
        {dir + "/a.pat --fonts Nowhere", 2},
        {dir + "/a.pat --heights", 2},
        {dir + "/none/a.pat --fonts DejaVuSans --heights 5 --dpis 200", 1},
    };
    for (const Case& c : cases) {
        int status;
        runCommand(std::string(OCRMKPAT) + " " + c.args + " 2>/dev/null", &status);
        EXPECT_EQ(status, c.status) << c.args;
    }
    EXPECT_EQ(runCommand("ls -A " + dir), "");
    /* a manifest that cannot take its place takes the pattern file with it */
    ASSERT_EQ(mkdir((dir + "/b.pat.manifest").c_str(), 0755), 0);
    int status;
    runCommand(std::string(OCRMKPAT) + " " + dir +
                   "/b.pat --fonts DejaVuSans --heights 5 --dpis 200 2>/dev/null",
               &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(runCommand("ls -A " + dir), "b.pat.manifest\n") << "no file, no temporary file";
}

} // namespace
