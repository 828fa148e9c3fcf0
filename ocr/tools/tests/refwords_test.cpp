/*
 * refwords_test.cpp - the touching references and the word lists the build makes, read back by
 * the engine's own readers, and the word-list maker on a small list of its own.
 */
#include "testsupport/testpaths.h"
#include "ocrdata.h"

#include "lexicon.h"
#include "testsupport/runcommand.h"
#include "../../source/touchpriv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Directory with the built data files; paths are formed by adding a slash and a file name.
const std::string kWordData = ZELRAST_OCR_DATA;

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// content check in the caller.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/* The picture as the matcher's character image, cropped to its ink as the reader crops. */
std::unique_ptr<CharImage> charImage(const PackedPage& g) {
    // Pixels are stored column by column with a fixed stride of REF_IMAGE_ROWS, so pixel (2, 5)
    // lands at 2 * REF_IMAGE_ROWS + 5. The picture may therefore have at most REF_IMAGE_ROWS rows.
    // The memset leaves everything outside the picture zero.
    auto im = std::make_unique<CharImage>();
    std::memset(im.get(), 0, sizeof *im);
    std::strcpy(im->className, "?");
    im->width = g.columns;
    im->height = g.rows;
    for (int x = 0; x < g.columns; x++)
        for (int y = 0; y < g.rows; y++)
            im->pixels[x * REF_IMAGE_ROWS + y] = uint8_t(g.pixel(x, y));
    return im;
}

class References : public ::testing::Test {
  protected:
    // refState is shared by the whole process, so patterns and changed parameters would otherwise
    // leak into the next test. This also runs after a failed ASSERT.
    void TearDown() override {
        refFreePatterns();
        refState.penalty = REF_DEFAULT_PENALTY;
        refState.weight = REF_DEFAULT_WEIGHT;
    }
    // The frames are compared exactly, so this em must be the one the reference file was drawn
    // with.
    static double em() { return odEmForCapHeight(odPatternFonts().front().path, 40); }
};

TEST_F(References, ReadBackAsTheGlyphsTheyWereDrawnFrom) {
    std::string srf = slurp(kWordData + "/zeltext.srf");
    // A line holding a lone dash ends the header. The search must succeed before substr, or the
    // header checks below could match text in the pattern data.
    size_t first = srf.find("\n-\n");
    ASSERT_NE(first, std::string::npos);
    std::string header = srf.substr(0, first);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(header.rfind("# zeltext.srf", 0), 0u);
    EXPECT_NE(header.find("DejaVuSans.ttf"), std::string::npos) << "the header names its font";
    EXPECT_NE(header.find("fonts-dejavu-core"), std::string::npos);

    // Neither value may start at its default, or the two checks below would pass even if the file
    // set nothing.
    refState.penalty = refState.weight = 9;
    EXPECT_EQ(refReadParams((kWordData + "/zeltext.cfg").c_str()), 0);
    EXPECT_EQ(refState.penalty, REF_DEFAULT_PENALTY);
    EXPECT_EQ(refState.weight, REF_DEFAULT_WEIGHT);

    ASSERT_EQ(refReadPatterns((kWordData + "/zeltext.srf").c_str()), REF_READ_OK);
    const std::vector<uint32_t>& labels = odReferenceLabels();
    // The loop indexes the pattern list by label position, so both must have the same length and
    // order.
    ASSERT_EQ(refState.count, int(labels.size()));
    ASSERT_LE(refState.count, int(REF_MAX_PATTERNS));
    for (size_t i = 0; i < labels.size(); i++) {
        const RefPattern* r = refState.list[i];
        EXPECT_EQ(std::string(r->className), std::string(1, char(labels[i])));
        PackedPage g;
        ASSERT_TRUE(odRenderText(odPatternFonts().front().path, em(), odUtf8(labels[i]), 1, 0, &g,
                                 nullptr));
        // The test owns these features and frees them at the end of each pass; the temporary image
        // is gone after this statement.
        RefPattern* want = refMakeFeatures(charImage(g).get());
        ASSERT_NE(want, nullptr);
        // The frame loop uses this one count for both arrays, so a mismatch has to stop the test
        // here.
        ASSERT_EQ(r->count, want->count) << r->className;
        EXPECT_EQ(r->stepsize, want->stepsize);
        // There is no tolerance: a change in drawing or feature making that alters one byte of a
        // frame fails here until the reference file is made again.
        for (int k = 0; k < r->count; k++)
            EXPECT_EQ(std::memcmp(&r->frames[k], &want->frames[k], sizeof(RefFrame)), 0)
                << r->className << " frame " << k;
        refFreeFeatures(want);
    }
}

TEST_F(References, CutTouchingCapitalsNearTheirBoundary) {
    ASSERT_EQ(refReadPatterns((kWordData + "/zeltext.srf").c_str()), REF_READ_OK);
    const std::string path = odPatternFonts().front().path;
    for (const char* pair : {"EH", "ND", "TE", "HK", "BE"}) {
        /* drawn just close enough that the two glyphs touch */
        PackedPage g, left;
        double scale = 1;
        // The scale falls from 0.98 in steps of 0.02 until the cutter sees a single piece, or
        // until it reaches about 0.5. The ASSERT after the loop tells the two endings apart.
        do {
            scale -= 0.02;
            ASSERT_TRUE(odRenderText(path, em(), pair, scale, 0, &g, nullptr));
        } while (odCutCharacters(g).size() > 1 && scale > 0.5);
        ASSERT_EQ(odCutCharacters(g).size(), 1u) << pair << " must touch";
        // The first letter alone, at the same em, gives the width at which the cut is expected.
        ASSERT_TRUE(odRenderText(path, em(), std::string(1, pair[0]), 1, 0, &left, nullptr));
        int numCuts = 0, cuts[REF_MAX_CUTS];
        EXPECT_EQ(refMatchTouching(charImage(g).get(), &numCuts, cuts), 1);
        // Two glyphs give three cuts, the middle one being the boundary. For a first letter 30
        // columns wide, cuts[1] may lie from 25 to 33.
        ASSERT_EQ(numCuts, 3) << pair;
        /* the first glyph ends within a few columns of its own width */
        EXPECT_NEAR(cuts[1], left.columns - 1, 4) << pair;
    }
}

class WordLists : public ::testing::Test {
  protected:
    // Loaded lists and costs outlive a test; costs left over would spoil the baseline scores of
    // the cost file test.
    void TearDown() override {
        lexFreeWordLists("*");
        lexReadCostFile(nullptr);
    }
    // Lists add up over several calls. A failed ASSERT leaves only this function, so the calling
    // test still runs on.
    static void load(const std::string& path) {
        FILE* f = std::fopen(path.c_str(), "r");
        ASSERT_NE(f, nullptr) << path;
        EXPECT_EQ(lexReadWordList(f, nullptr), LEX_READ_OK);
        std::fclose(f);
    }
};

TEST_F(WordLists, TheMakerKeepsAsciiWordsAndAddsCapitals) {
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char dir[] = "/tmp/ocrmkdictXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string d = dir;
    {
        std::ofstream words(d + "/words");
        // The accented word, the apostrophe, the blank line and the entry with a space must all be
        // dropped, and the second apple must not appear twice.
        words << "apple\ncaf\xc3\xa9\ndon't\nZebra\n\nGPS\napple\nx y\n";
    }
    int status;
    runCommand(std::string(OCRMKDICT) + " " + d + "/words " + d + "/g.dic " + d + "/d.dic " + d +
                   "/c.txt",
               &status);
    EXPECT_EQ(status, 0);
    // Byte order puts capitals first. apple gains Apple and APPLE, Zebra gains only ZEBRA because
    // no lower-case form is derived, and GPS stays single.
    EXPECT_EQ(slurp(d + "/g.dic"), "APPLE\nApple\nGPS\nZEBRA\nZebra\napple\n");
    std::string drawing = slurp(d + "/d.dic");
    EXPECT_EQ(drawing.rfind("SECTION\n", 0), 0u);
    EXPECT_NE(drawing.find("\n\\d.\\d\\d\n"), std::string::npos);

    /* a missing list fails and writes nothing */
    runCommand(std::string(OCRMKDICT) + " " + d + "/none " + d + "/x.dic " + d + "/y.dic " + d +
                   "/z.txt 2>&1",
               &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(access((d + "/x.dic").c_str(), F_OK), 0);
    runCommand("rm -rf " + d);
}

TEST_F(WordLists, TheBuiltListsCorrectDrawingText) {
    std::string general = slurp(kWordData + "/zelwords.dic");
    for (unsigned char c : general)
        ASSERT_TRUE(c == '\n' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) << int(c);
    // The newlines on both sides demand a whole entry, so a longer word ending in house does not
    // count.
    EXPECT_NE(general.find("\nhouse\n"), std::string::npos);
    EXPECT_NE(general.find("\nHOUSE\n"), std::string::npos);
    EXPECT_NE(general.find("\nHouse\n"), std::string::npos);
    load(kWordData + "/zelwords.dic");
    load(kWordData + "/zeldraw.dic");
    struct Case {
        const char* read;
        const char* best;
        int similarity; /* at least */
    } cases[] = {
        {"SECTI0N", "SECTION", 100}, /* O and 0 cost nothing */
        {"DETAlL", "DETAIL", 80},    {"TYP", "TYP", 100},     {"12.5O", "12.50", 90},
        {"R6", "R6", 100},           {"M8", "M8", 100},       {"2X", "2X", 100},
        {"HOUSE", "HOUSE", 100},     {"Sheet", "Sheet", 100}, {"A-1024-B", "A-1024-B", 100},
    };
    // Text expected back unchanged must score the full 100, while a real letter exchange such as
    // DETAlL to DETAIL may score as low as 80.
    for (const Case& c : cases) {
        char best[LEX_WORD_BYTES];
        int sim = lexCorrectWord(c.read, best);
        EXPECT_STREQ(best, c.best) << c.read;
        EXPECT_GE(sim, c.similarity) << c.read;
    }
}

/* The built cost file makes the letters the classifier confuses cheap to exchange, so that a
 * word read with one of them takes its dictionary word without asking. */
TEST_F(WordLists, TheCostFileCorrectsLookAlikes) {
    load(kWordData + "/zelwords.dic");
    struct Case {
        const char* read;
        const char* best;
    } cases[] = {{"steeI", "steel"}, {"sIot", "slot"},   {"GRoOVE", "GROOVE"},
                 {"SCREw", "SCREW"}, {"cLAMP", "CLAMP"}, {"1evel", "level"}};
    // Baseline scores, taken before the cost file is read; the order of the two passes matters.
    int without[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); i++) {
        char best[LEX_WORD_BYTES];
        without[i] = lexCorrectWord(cases[i].read, best);
    }
    FILE* f = std::fopen((kWordData + "/zelcosts.txt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    lexReadCostFile(f);
    std::fclose(f);
    for (size_t i = 0; i < std::size(cases); i++) {
        char best[LEX_WORD_BYTES];
        int sim = lexCorrectWord(cases[i].read, best);
        EXPECT_STREQ(best, cases[i].best) << cases[i].read;
        EXPECT_GT(sim, 90) << cases[i].read; /* the harness takes a word above 90 unasked */
        // Passing 90 is not enough: a word scoring 92 both before and after would fail, since the
        // costs must raise each score.
        EXPECT_GT(sim, without[i]) << cases[i].read;
    }
}

} // namespace
