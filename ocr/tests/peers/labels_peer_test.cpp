/*
 * labels_peer_test.cpp - the recognition harness: drawing labels read by our engine (without
 * and with the word check) and by tesseract 5 (--psm 7) on the same PNG files, character error
 * rates per bucket with and without spaces, and the confusions behind them.
 *
 * A bucket is a font set (the pattern fonts, or other fonts), a variant (clean, noisy,
 * touching), a quarter turn and a resolution; each holds every font of its set at every text
 * height with the same labels.  Turned pictures are searched at the four orientations, and so
 * are the upright ones of the buckets marked "0+", which show what that search costs upright
 * text.  CI runs a subset; ZELRAST_OCR_PEERS=full runs every bucket.
 * Ours is held against tesseract on the upright same-font clean buckets where the accepted run
 * met that target, and against the accepted run's figure everywhere else; with the word check
 * every bucket is held to its figure without it.
 */
#include "testsupport/testpaths.h"
#include "labelocr.h"

#include "testsupport/runcommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

namespace {

struct Bucket {
    bool sameFonts;
    int variant;
    int quarters;
    int dpi;
    bool fourWays = false; /* upright, searched at the four orientations as turned ones are */
    bool searchAll() const { return fourWays || quarters; }
    std::string name() const {
        static const char* const variants[] = {"clean", "noisy", "touching"};
        return std::string(sameFonts ? "same" : "other") + " " + variants[variant] + " " +
               std::to_string(90 * quarters) + (fourWays ? "+" : "") + " " + std::to_string(dpi);
    }
};

struct Sample {
    size_t bucket;
    std::string truth, ours, oursWords, tess;
};

struct Score {
    long chars = 0, charsNoSpace = 0;
    long ours = 0, oursNoSpace = 0, words = 0, wordsNoSpace = 0, tess = 0, tessNoSpace = 0;
    void add(const Sample& s) {
        auto nosp = lbWithoutSpaces;
        chars += lbLength(s.truth);
        charsNoSpace += lbLength(nosp(s.truth));
        ours += lbEditDistance(s.truth, s.ours);
        oursNoSpace += lbEditDistance(nosp(s.truth), nosp(s.ours));
        words += lbEditDistance(s.truth, s.oursWords);
        wordsNoSpace += lbEditDistance(nosp(s.truth), nosp(s.oursWords));
        tess += lbEditDistance(s.truth, s.tess);
        tessNoSpace += lbEditDistance(nosp(s.truth), nosp(s.tess));
    }
    static double rate(long e, long n) { return n ? 100.0 * e / n : 0; }
};

/* The accepted run's figures (our character error rate without the word check, in percent, as
 * the table prints them) per mode and bucket; met: ours was at most tesseract's there, which is
 * then the bound (the upright same-font clean buckets, searched upright or four ways, the
 * noisy and the touching ones).  Three turned noisy buckets of the other faces (90 and 180 at
 * 200 dpi, 180 at 400) rose by a character or two when strings of touching glyphs began to
 * judge their own gaps: misread upside-down labels such as "Tank be" (read "Ta k hch = .")
 * whose boxes touch and keep one wider gap.  When broken glyphs of turned labels began to be
 * joined, "same noisy 180 400" rose by 8 characters in 650: a speck of two pixels beside an
 * upside-down a joins it and turns the reading of "Half final" into "Iu - Half f a"; and two
 * turned touching buckets, which the upright split cannot read (tesseract reads none), by 3
 * and 5 ("BURRS" read "-", "56°" read "o9S"). */
struct Bound {
    const char* mode;
    const char* bucket;
    double ours;
    bool met;
};
const Bound kBounds[] = {
    {"subset", "same clean 0 200", 0.00, true},
    {"subset", "same clean 0 300", 0.00, true},
    {"subset", "same clean 0 400", 0.00, true},
    {"subset", "other clean 0 300", 2.11, false},
    {"subset", "same noisy 0 300", 0.00, false},
    {"subset", "same touching 0 300", 4.21, true},
    {"subset", "same clean 90 300", 8.42, false},
    {"subset", "same clean 180 300", 6.32, false},
    {"subset", "same clean 0+ 300", 0.00, true},
    {"full", "same clean 0 200", 1.23, true},
    {"full", "same clean 0 300", 0.62, true},
    {"full", "same clean 0 400", 0.62, true},
    {"full", "same clean 90 200", 10.31, false},
    {"full", "same clean 90 300", 6.62, false},
    {"full", "same clean 90 400", 7.38, false},
    {"full", "same clean 180 200", 14.31, false},
    {"full", "same clean 180 300", 10.92, false},
    {"full", "same clean 180 400", 15.23, false},
    {"full", "same clean 270 200", 4.62, false},
    {"full", "same clean 270 300", 4.77, false},
    {"full", "same clean 270 400", 3.08, false},
    {"full", "same noisy 0 200", 2.46, true},
    {"full", "same noisy 0 300", 1.38, true},
    {"full", "same noisy 0 400", 0.77, true},
    {"full", "same noisy 90 200", 15.23, false},
    {"full", "same noisy 90 300", 14.00, false},
    {"full", "same noisy 90 400", 12.15, false},
    {"full", "same noisy 180 200", 31.54, false},
    {"full", "same noisy 180 300", 22.62, false},
    {"full", "same noisy 180 400", 27.08, false},
    {"full", "same noisy 270 200", 9.54, false},
    {"full", "same noisy 270 300", 6.77, false},
    {"full", "same noisy 270 400", 9.08, false},
    {"full", "same touching 0 200", 4.92, true},
    {"full", "same touching 0 300", 4.62, true},
    {"full", "same touching 0 400", 4.15, true},
    {"full", "same touching 90 200", 84.77, false},
    {"full", "same touching 90 300", 89.69, false},
    {"full", "same touching 90 400", 87.85, false},
    {"full", "same touching 180 200", 40.62, false},
    {"full", "same touching 180 300", 28.00, false},
    {"full", "same touching 180 400", 29.23, false},
    {"full", "same touching 270 200", 88.46, false},
    {"full", "same touching 270 300", 92.00, false},
    {"full", "same touching 270 400", 90.77, false},
    {"full", "other clean 0 200", 2.00, false},
    {"full", "other clean 0 300", 2.15, false},
    {"full", "other clean 0 400", 2.62, false},
    {"full", "other clean 90 200", 30.15, false},
    {"full", "other clean 90 300", 30.00, false},
    {"full", "other clean 90 400", 22.62, false},
    {"full", "other clean 180 200", 69.85, false},
    {"full", "other clean 180 300", 65.38, false},
    {"full", "other clean 180 400", 74.77, false},
    {"full", "other clean 270 200", 32.15, false},
    {"full", "other clean 270 300", 21.85, false},
    {"full", "other clean 270 400", 17.54, false},
    {"full", "other noisy 0 200", 3.08, false},
    {"full", "other noisy 0 300", 3.08, false},
    {"full", "other noisy 0 400", 2.00, false},
    {"full", "other noisy 90 200", 36.77, false},
    {"full", "other noisy 90 300", 30.62, false},
    {"full", "other noisy 90 400", 33.23, false},
    {"full", "other noisy 180 200", 74.92, false},
    {"full", "other noisy 180 300", 77.08, false},
    {"full", "other noisy 180 400", 75.38, false},
    {"full", "other noisy 270 200", 27.85, false},
    {"full", "other noisy 270 300", 20.46, false},
    {"full", "other noisy 270 400", 25.38, false},
    {"full", "other touching 0 200", 8.92, false},
    {"full", "other touching 0 300", 8.62, false},
    {"full", "other touching 0 400", 8.15, false},
    {"full", "other touching 90 200", 112.15, false},
    {"full", "other touching 90 300", 106.62, false},
    {"full", "other touching 90 400", 104.92, false},
    {"full", "other touching 180 200", 69.23, false},
    {"full", "other touching 180 300", 62.62, false},
    {"full", "other touching 180 400", 68.15, false},
    {"full", "other touching 270 200", 118.00, false},
    {"full", "other touching 270 300", 116.46, false},
    {"full", "other touching 270 400", 110.77, false},
    {"full", "same clean 0+ 200", 1.85, true},
    {"full", "same clean 0+ 300", 2.46, true},
    {"full", "same clean 0+ 400", 2.00, true},
    {"full", "other clean 0+ 200", 4.77, false},
    {"full", "other clean 0+ 300", 3.69, false},
    {"full", "other clean 0+ 400", 4.62, false},
};

/* Labels at 200 dpi with rough edges: their thin strokes break where an edge pixel flips, and
 * every piece must still be read inside its character.  A monospaced label upright (a
 * flipped pixel once made it "17ol+-Ao -.- - QOiN- L- -"), and serif labels turned a quarter,
 * searched at every orientation, which once kept the pieces apart ("DFJTAIL T-T", ". . .
 * SCm .E 1 10 IV"); ZELRAST_OCR_PEERS_SAMPLES=1 prints the pictures. */
TEST(LabelPieces, BrokenStrokesStayInTheirCharacter) {
    struct Case {
        const char* text;
        int font; /* of the other faces */
        int quarters;
        uint64_t seed;
        int errors; /* at most */
    } cases[] = {
        {"Voltage point", 2, 0, 33005, 2},
        {"DETAIL T-T", 1, 1, 17002, 0},
        {"SCALE 1:10", 1, 1, 17003, 1},
    };
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    for (const Case& c : cases) {
        PackedPage page;
        ASSERT_TRUE(lbRenderLabel(c.text, odOtherFonts()[size_t(c.font)], 2.5, 200, LB_NOISY,
                                  c.quarters, c.seed, &page, &error))
            << error;
        if (std::getenv("ZELRAST_OCR_PEERS_SAMPLES"))
            for (int y = 0; y < page.rows; y++) {
                for (int x = 0; x < page.columns; x++)
                    std::putchar(page.pixel(x, y) ? '#' : '.');
                std::putchar('\n');
            }
        std::string read = ours.read(page, c.quarters != 0, false, false);
        EXPECT_LE(lbEditDistance(c.text, read), c.errors) << c.text << " read " << read;
    }
    ours.unload();
}

/* Labels drawn closer than their advances so that their glyphs touch, each at the size and
 * resolution that showed a fault of the split or of the spaces: a space of a fifth of an em
 * between touching glyphs ("Sheet scale" read "Sheetscale"); a group larger than the
 * matcher's image (5 mm at 400 dpi, read "-1:12"); a hyphen the matcher gave to the figure
 * beside it ("199.0.10"); an L cut with the stem of the E after it ("SCAUE"). */
TEST(LabelPieces, TouchingLabelsAreCutWhereTheirGlyphsMeet) {
    struct Case {
        const char* text;
        bool sameFonts;
        int font;
        double heightMm;
        int dpi;
    } cases[] = {
        {"Sheet scale", true, 0, 2.5, 300}, {"SCALE 1:12", true, 0, 5.0, 400},
        {"1998-08-10", true, 1, 2.5, 300},  {"1998-08-10", true, 2, 2.5, 300},
        {"SCALE 1:10", true, 0, 2.5, 300},
    };
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    for (const Case& c : cases) {
        const OdFont& font = (c.sameFonts ? odLabelFonts() : odOtherFonts())[size_t(c.font)];
        PackedPage page;
        ASSERT_TRUE(
            lbRenderLabel(c.text, font, c.heightMm, c.dpi, LB_TOUCHING, 0, 7, &page, &error))
            << error;
        EXPECT_EQ(ours.read(page, false, false, true), c.text) << font.name << " " << c.dpi;
    }
    ours.unload();
}

/* Serif capitals drawn so close that their serifs join: at 300 dpi the split cuts them, at
 * 200 dpi the gap between D and E closes and the touching matcher explains the pair as one
 * wide reference (an M), so no cut falls between them.  Its references are the 49 glyphs of
 * one sans face and its tables hold 50: a serif face has no room there, a limit kept. */
TEST(LabelPieces, SerifCapitalsJoinedAtTheirSerifsStayOneGlyph) {
    const OdFont& serif = odOtherFonts()[1];
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    for (int dpi : {200, 300}) {
        PackedPage page;
        ASSERT_TRUE(lbRenderLabel("DETAIL", serif, 3.5, dpi, LB_TOUCHING, 0, 7, &page, &error))
            << error;
        const std::string read = ours.read(page, false, false, true);
        if (dpi == 300)
            EXPECT_EQ(read, "DETAIL");
        else
            EXPECT_EQ(read.substr(0, 2), "MT") << read;
    }
    ours.unload();
}

/* Monospaced capitals narrower than the pattern faces' sit nearer to another label on the
 * classifier's grid: an M to an N, a D to a 0 ("3X N12", "0-9083-L", "0ETAIL Y-Y"); the word
 * stage tells them apart by their mirror symmetry and the D's straight stem, clean and where
 * the glyphs touch. */
TEST(LabelPieces, MonospacedCapitalsKeepTheirShape) {
    struct Case {
        const char* text;
        double heightMm;
        int dpi;
        int variant;
    } cases[] = {
        {"D-9083-L", 3.5, 300, LB_CLEAN},   {"3X M12", 5.0, 200, LB_CLEAN},
        {"DETAIL Y-Y", 3.5, 300, LB_CLEAN}, {"D-9083-L", 3.5, 200, LB_TOUCHING},
        {"8X M7", 5.0, 300, LB_TOUCHING},
    };
    const OdFont& mono = odOtherFonts()[0];
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    for (const Case& c : cases) {
        PackedPage page;
        ASSERT_TRUE(lbRenderLabel(c.text, mono, c.heightMm, c.dpi, c.variant, 0, 7, &page, &error))
            << error;
        EXPECT_EQ(ours.read(page, false, false, c.variant == LB_TOUCHING), c.text)
            << c.heightMm << " mm " << c.dpi << " dpi";
    }
    ours.unload();
}

/* Part numbers, sizes, fits and codes are no dictionary words: the word check keeps them as
 * read, where the nearest word once spoiled them (held-out labels read exactly fell from 503
 * to 444 of 600 with the check on). */
TEST(LabelWords, CodesPassTheWordCheckAsRead) {
    const char* const codes[] = {"1204-B-17",
                                 "2X M8",
                                 "\xc3\x98"
                                 "25 H7",
                                 "12.50",
                                 "R6",
                                 "SECTION A-A",
                                 "SCALE 1:20",
                                 "17/06/2004"};
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    for (const char* code : codes)
        for (const OdFont& font : odLabelFonts()) {
            PackedPage page;
            ASSERT_TRUE(lbRenderLabel(code, font, 3.5, 300, LB_CLEAN, 0, 7, &page, &error))
                << error;
            EXPECT_EQ(ours.read(page, false, true, false), ours.read(page, false, false, false))
                << code << " " << font.name;
        }
    ours.unload();
}

/* The word check takes a dictionary word only where it is clearly the nearer reading.  Each
 * label once read worse with it than without: a misread word as near to a general word as to
 * a drawing word ("BETAIL" became BEWAIL, "BOTTON" BOLTON), and strings read at the four
 * orientations, which lose glyphs to one another, where a piece of a word took the nearest
 * word of its own length ("ELEVATI" became ELEVATE, "REVSQ" REVS, "FILLETC" FILLETS). */
TEST(LabelWords, TheWordCheckMakesNoLabelWorse) {
    struct Case {
        const char* text;
        bool sameFonts;
        int font;
        double heightMm;
        int dpi;
        int variant;
        int quarters;
        bool fourWays;
        uint64_t seed;
    } cases[] = {
        {"DETAIL Y-Y", false, 0, 3.5, 400, LB_CLEAN, 0, false, 17006},
        {"CSK BOTTOM", false, 0, 5.0, 200, LB_CLEAN, 0, true, 18008},
        {"ELEVATION", true, 2, 3.5, 400, LB_CLEAN, 2, true, 34004},
        {"REV SQ", true, 2, 2.5, 300, LB_NOISY, 1, true, 33004},
        {"FILLET CONCRETE", true, 2, 3.5, 300, LB_NOISY, 2, true, 34008},
    };
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    for (const Case& c : cases) {
        const OdFont& font = (c.sameFonts ? odLabelFonts() : odOtherFonts())[size_t(c.font)];
        PackedPage page;
        ASSERT_TRUE(lbRenderLabel(c.text, font, c.heightMm, c.dpi, c.variant, c.quarters, c.seed,
                                  &page, &error))
            << error;
        const std::string read = ours.read(page, c.fourWays, false, false);
        const std::string checked = ours.read(page, c.fourWays, true, false);
        EXPECT_LE(lbEditDistance(c.text, checked), lbEditDistance(c.text, read))
            << c.text << " read " << read << ", checked " << checked;
    }
    ours.unload();
}

class LabelHarness : public ::testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        char name[] = "/tmp/ocrpeersXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { runCommand("rm -rf " + dir); }
};

TEST_F(LabelHarness, OursBesideTesseractPerBucket) {
    const char* env = std::getenv("ZELRAST_OCR_PEERS");
    const bool full = env && std::string(env) == "full";
    const std::string mode = full ? "full" : "subset";
    std::vector<Bucket> buckets;
    std::vector<double> heights;
    int perFont;
    if (full) {
        for (bool same : {true, false})
            for (int v : {LB_CLEAN, LB_NOISY, LB_TOUCHING})
                for (int q = 0; q < 4; q++)
                    for (int dpi : {200, 300, 400})
                        buckets.push_back({same, v, q, dpi});
        for (bool same : {true, false})
            for (int dpi : {200, 300, 400})
                buckets.push_back({same, LB_CLEAN, 0, dpi, true});
        heights = {2.5, 3.5, 5.0};
        perFont = 10;
        /* ZELRAST_OCR_PEERS_ONLY keeps the buckets whose name holds the text */
        if (const char* only = std::getenv("ZELRAST_OCR_PEERS_ONLY"))
            buckets.erase(std::remove_if(buckets.begin(), buckets.end(),
                                         [&](const Bucket& b) {
                                             return b.name().find(only) == std::string::npos;
                                         }),
                          buckets.end());
    } else {
        for (int dpi : {200, 300, 400})
            buckets.push_back({true, LB_CLEAN, 0, dpi});
        buckets.push_back({false, LB_CLEAN, 0, 300});
        buckets.push_back({true, LB_NOISY, 0, 300});
        buckets.push_back({true, LB_TOUCHING, 0, 300});
        buckets.push_back({true, LB_CLEAN, 1, 300});
        buckets.push_back({true, LB_CLEAN, 2, 300});
        buckets.push_back({true, LB_CLEAN, 0, 300, true});
        heights = {2.5};
        perFont = 4;
    }

    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    std::vector<Sample> samples;
    std::string list;
    for (size_t b = 0; b < buckets.size(); b++) {
        const Bucket& bk = buckets[b];
        const std::vector<OdFont>& fonts = bk.sameFonts ? odLabelFonts() : odOtherFonts();
        for (size_t f = 0; f < fonts.size(); f++)
            for (size_t h = 0; h < heights.size(); h++) {
                uint64_t seed = 1 + f * 16 + h;
                std::vector<std::string> labels = lbDrawingLabels(perFont, seed);
                for (size_t i = 0; i < labels.size(); i++) {
                    PackedPage page;
                    ASSERT_TRUE(lbRenderLabel(labels[i], fonts[f], heights[h], bk.dpi, bk.variant,
                                              bk.quarters, seed * 1000 + i, &page, &error))
                        << error;
                    std::string png = dir + "/" + std::to_string(samples.size()) + ".png";
                    ASSERT_TRUE(lbWritePng(page, bk.dpi, png, &error)) << error;
                    list += png + "\n";
                    Sample s;
                    s.bucket = b;
                    s.truth = labels[i];
                    s.ours = ours.read(page, bk.searchAll(), false, bk.variant == LB_TOUCHING);
                    s.oursWords = ours.read(page, bk.searchAll(), true, bk.variant == LB_TOUCHING);
                    samples.push_back(s);
                }
            }
    }
    ours.unload();

    std::vector<std::string> pages;
    ASSERT_TRUE(lbTesseractPages(dir, list, 7, samples.size(), &pages))
        << "tesseract (Debian tesseract-ocr, tesseract-ocr-eng) did not run or lost a page";
    for (size_t i = 0; i < samples.size(); i++) {
        std::string t = pages[i];
        std::replace(t.begin(), t.end(), '\n', ' ');
        t.erase(0, t.find_first_not_of(' '));
        t.erase(t.find_last_not_of(' ') + 1);
        samples[i].tess = t;
    }

    std::vector<Score> scores(buckets.size());
    for (const Sample& s : samples)
        scores[s.bucket].add(s);
    std::printf("\ncharacter error rate in %% (%s run; nosp: spaces left out)\n", mode.c_str());
    std::printf("%-22s %6s | %6s %6s | %6s %6s | %6s %6s\n", "bucket", "chars", "ours", "nosp",
                "+words", "nosp", "tess", "nosp");
    for (size_t b = 0; b < buckets.size(); b++) {
        const Score& c = scores[b];
        std::printf("%-22s %6ld | %6.2f %6.2f | %6.2f %6.2f | %6.2f %6.2f\n",
                    buckets[b].name().c_str(), c.chars, Score::rate(c.ours, c.chars),
                    Score::rate(c.oursNoSpace, c.charsNoSpace), Score::rate(c.words, c.chars),
                    Score::rate(c.wordsNoSpace, c.charsNoSpace), Score::rate(c.tess, c.chars),
                    Score::rate(c.tessNoSpace, c.charsNoSpace));
    }

    /* the confusions on the upright same-font clean buckets */
    std::map<std::pair<std::string, std::string>, int> mine, theirs;
    for (const Sample& s : samples) {
        const Bucket& bk = buckets[s.bucket];
        if (!bk.sameFonts || bk.variant != LB_CLEAN || bk.searchAll()) continue;
        for (const auto& c : lbConfusions(s.truth, s.ours))
            mine[c]++;
        for (const auto& c : lbConfusions(s.truth, s.tess))
            theirs[c]++;
    }
    auto show = [](const char* who, const std::map<std::pair<std::string, std::string>, int>& m) {
        std::vector<std::pair<int, std::pair<std::string, std::string>>> v;
        for (const auto& [k, n] : m)
            v.push_back({-n, k});
        std::sort(v.begin(), v.end());
        std::printf("%s, upright same-font clean (truth>read, _ none):", who);
        for (size_t i = 0; i < v.size() && i < 24; i++)
            std::printf(" %s>%s %d", v[i].second.first.empty() ? "_" : v[i].second.first.c_str(),
                        v[i].second.second.empty() ? "_" : v[i].second.second.c_str(), -v[i].first);
        std::printf("\n");
    };
    show("ours", mine);
    show("tesseract", theirs);
    if (std::getenv("ZELRAST_OCR_PEERS_SAMPLES"))
        for (const Sample& s : samples)
            std::printf("%-22s [%s] ours [%s] words [%s] tess [%s]\n",
                        buckets[s.bucket].name().c_str(), s.truth.c_str(), s.ours.c_str(),
                        s.oursWords.c_str(), s.tess.c_str());

    for (size_t b = 0; b < buckets.size(); b++)
        EXPECT_LE(Score::rate(scores[b].words, scores[b].chars),
                  Score::rate(scores[b].ours, scores[b].chars) + 0.005)
            << buckets[b].name() << ": the word check makes it no worse";
    for (size_t b = 0; b < buckets.size(); b++)
        for (const Bound& bd : kBounds) {
            if (mode != bd.mode || buckets[b].name() != bd.bucket) continue;
            double o = Score::rate(scores[b].ours, scores[b].chars);
            double t = Score::rate(scores[b].tess, scores[b].chars);
            if (bd.met)
                EXPECT_LE(o, t) << bd.bucket << ": ours at most tesseract's";
            else
                EXPECT_LE(o, bd.ours + 0.005) /* the table's two decimals */
                    << bd.bucket << ": no worse than the accepted run";
        }
}

} // namespace
