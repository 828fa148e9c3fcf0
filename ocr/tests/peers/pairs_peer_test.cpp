/*
 * pairs_peer_test.cpp - pairs of letters and worn marks in a serif body by fine fax, read with
 * the shipped patterns: two letters the fax ran into one glyph that the classifier reads best
 * as a mark, an i that lost its dot beside an l, whose pieces read as one d, the tip of a w's
 * arm cut off high beside the rest, and a comma worn to a period's blot; and the word spaces
 * of such rows.
 */
#include "testsupport/testpaths.h"
#include "labelocr.h"
#include "pageocr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char* const kPairLiberation = "LiberationSerif-Regular.ttf";
const char* const kPairDejaVu = "DejaVuSerif.ttf";
const char* const kPairNimbus = "NimbusRoman-Regular.otf";

/* A block by fine fax at 200 dpi, with every word named read whole as often as the truth holds
 * it and no more errors than given. */
struct PairCase {
    const char* name;
    const char* font;
    double points;
    uint64_t seed;
    std::vector<std::string> lines;
    std::vector<const char*> words;
    long errors;
};

/* The words of s equal to word. */
long pairWordCount(const std::string& s, const std::string& word) {
    long n = 0;
    const std::string padded = " " + s + " ";
    for (size_t at = 0; (at = padded.find(" " + word + " ", at)) != std::string::npos; at++)
        n++;
    return n;
}

/* The block's lines set in the face at the size by fine fax at 200 dpi, read by ours. */
std::string readFineFax(LbOurs& ours, const std::vector<std::string>& lines, const char* font,
                        double points, uint64_t seed) {
    std::string read, error;
    EXPECT_TRUE(
        poReadBlock(ours, font, points, 200, PO_FAX_FINE, seed, lines, nullptr, &read, &error))
        << error;
    return read;
}

void expectPairsRead(const std::vector<PairCase>& cases) {
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string truth;
        for (const std::string& l : c.lines)
            truth += (truth.empty() ? "" : " ") + l;
        const std::string read = readFineFax(ours, c.lines, c.font, c.points, c.seed);
        EXPECT_LE(lbEditDistance(truth, read), c.errors) << "[" << read << "]";
        for (const char* word : c.words)
            EXPECT_EQ(pairWordCount(read, word), pairWordCount(truth, word))
                << word << ": [" << read << "]";
    }
    ours.unload();
}

const std::vector<std::string> kPairSurvey = {
    "Every survey of the river is served by a very early party of surveyors,",
    "who carry their curves and nerves to the harvest fair near the army yard."};
const std::vector<std::string> kPairMill = {
    "The files of the mail are filed daily, and until the oil mill is built",
    "the child holds old bills and details of the middle field he tilled.",
    "Did the solid dial of the drill hold? The build was held in April,",
    "while its civil pilot filled the oil and milled the skilled parts."};
const std::vector<std::string> kPairHatch = {
    "The chief checked the sheet where the height of the hatch was shown,",
    "and the hand of the author who had marked which bolt held the beam."};

/* A serif face sets r before v, a before r and t before h so close that a fine fax runs them
 * into one glyph, whose two strokes the classifier takes for a hyphen's bar or a period's blot;
 * the word stage then read the mark again as the wide letter it resembles ("sewice", "we",
 * "Me").  The errors before such a mark was split: 3, 14, 6 and 2. */
TEST(PagePairs, TouchingPairsReadAsMarksAreSplit) {
    expectPairsRead({
        {"r and v read as a hyphen (sewice)", kPairDejaVu, 10, 53, poTypedBody(), {"service"}, 1},
        {"r and v in every word",
         kPairDejaVu,
         10,
         111,
         kPairSurvey,
         {"survey", "served", "surveyors,", "curves", "nerves", "harvest"},
         2},
        {"a and r read as a period (we)", kPairNimbus, 12, 52, poTypedBody(), {"are"}, 4},
        {"t and h read as a mark (Me)", kPairLiberation, 12, 104, poTypedBody(), {"the"}, 0},
    });
}

/* The pieces of a glyph the fax broke are joined where they read better as one; the body of an
 * i whose dot the fax lost and the l beside it read as a d a little better than the two stems
 * apart ("fdes", "dady", "bdls").  A d whose bowl broke to a stem reads clearly better whole
 * and stays one ("checked").  The errors before such an i was kept apart: 2, 17 and 17. */
TEST(PagePairs, AnIWithoutItsDotBesideAnLIsNoD) {
    expectPairsRead({
        {"files", kPairLiberation, 12, 50, poTypedBody(), {"files"}, 0},
        {"daily and oil",
         kPairLiberation,
         12,
         109,
         kPairMill,
         {"daily,", "oil", "built", "bills"},
         10},
        {"bills and milled",
         kPairDejaVu,
         10,
         109,
         kPairMill,
         {"bills", "milled", "skilled", "April,"},
         9},
        {"a d whose bowl broke", kPairNimbus, 10, 105, kPairHatch, {"checked", "held", "had"}, 4},
    });
}

/* A fine fax cuts the tip of a w's right arm off, high beside the rest, which reads as a u:
 * the tip, read as a period, was dropped as a speck and the white it left made a word space
 * ("u here", "u ide", "drau ing").  The errors before the tip was read with the rest: 10, 30
 * and 29. */
TEST(PageMarks, AWsArmTipCutOffHighBesideIt) {
    expectPairsRead({
        {"where", kPairNimbus, 10, 51, poTypedBody(), {"where"}, 8},
        {"wide", kPairNimbus, 10, 102, poTypedBody(), {"wide"}, 28},
        {"drawing", kPairNimbus, 10, 106, poTypedBody(), {"drawing"}, 27},
    });
}

/* A comma whose tail the fax wore to a blob on the baseline reads as a period; in set text a
 * sentence ends before a capital, so a period after a figure and before a small letter is such
 * a comma ("1204-B-17. followed"), and the letter the period made a capital goes back to a small
 * one where it stands x-high ("17. With").  A period before a capital stays one. */
TEST(PageMarks, AWornCommaAfterAFigureBeforeASmallWord) {
    const std::vector<std::string> sheets = {
        "The sheets 12, 14 and 17, with the plans of 1987, were sent on May 3.",
        "Sizes A1, A2 and A3, as listed in 1204-C-19, are kept at 300 dpi.",
        "Drawing 15. The notes of 1988, and the sections 4, 5 and 6, follow."};
    struct Case {
        const char* name;
        const std::vector<std::string>* lines;
        uint64_t seed;
        std::vector<const char*> held; /* texts the reading holds (before: a period in the first) */
    } cases[] = {
        {"before followed", &poTypedBody(), 51, {"17, followed"}},
        {"before with", &sheets, 101, {"7, with", "3. Sizes", "5. The"}},
        {"before with, at another seed", &sheets, 102, {"7, with", "3. Sizes"}},
    };
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string read = readFineFax(ours, *c.lines, kPairNimbus, 10, c.seed);
        for (const char* text : c.held)
            EXPECT_NE(read.find(text), std::string::npos) << text << ": [" << read << "]";
    }
    ours.unload();
}

} // namespace

namespace {

/* Rows of set (proportional) text whose word spaces are narrow beside the space width the
 * product ships: a bold heading's spaces about a hyphen and after a narrow I, a narrow face's
 * short words, and figures that keep one advance (no space may open beside a slim 1). */
struct SpaceCase {
    const char* name;
    const char* font; /* under the font folders above */
    double points;
    int dpi, scanner;
    uint64_t seed;
    const char* line;
};

long poSpaces(const std::string& s) {
    return long(std::count(s.begin(), s.end(), ' '));
}

TEST(PageSpaces, SetRowsKeepTheirWordSpaces) {
    const SpaceCase cases[] = {
        {"hyphen in a bold heading", "NimbusSans-Bold.otf", 12, 300, PO_SCANNER, 1,
         "II - THE GEOGRAPHIC LAYOUT OF THE NETWORK"},
        {"hyphen after a figure", "NimbusSans-Bold.otf", 12, 300, PO_SCANNER, 2,
         "SECTION 4 - PUMP HOUSE FOUNDATIONS"},
        {"bold heading by fine fax", "DejaVuSans-Bold.ttf", 16, 200, PO_FAX_FINE, 3,
         "II - THE GEOGRAPHIC LAYOUT OF THE NETWORK"},
        {"figures of a serif body", "NimbusRoman-Regular.otf", 12, 300, PO_SCANNER, 3,
         "named by the drawing number, such as 1204-8-17, followed by the sheet"},
        // an a or c a fine fax thinned read first as a period, which closed the word before
        // it ("scannedat 300 dpiand cbeckedagainst")
        {"a letter read as a period after a space", "LiberationSerif-Regular.ttf", 10, 200,
         PO_FAX_FINE, 4, "Every sheet is scanned at 300 dpi and checked against its original"},
        // a serif 1 stands in the middle of its figure's advance, its white beside it as wide
        // as a word space ("1204-B-1 7")
        {"a serif 1 among figures by fine fax", "NimbusRoman-Regular.otf", 12, 200, PO_FAX_FINE, 1,
         "named by the drawing number, such as 1204-B-17, followed by the sheet"},
        {"figures apart by word spaces", "DejaVuSerif.ttf", 12, 200, PO_FAX_FINE, 2,
         "drawings 1204 1205 and 1206 of sheets 12 to 15, dated 14 10 1987"},
        // a thin t or r read first as a comma as tall as the letters closed the word before
        // it ("fromthe", "service,ecord")
        {"a letter read as a tall comma after a space", "LiberationSerif-Regular.ttf", 10, 200,
         PO_FAX_FINE, 13, "copied again from the film where one exists. Sizes up to A0 are"},
        {"a letter read as a tall comma after a space", "NimbusRoman-Regular.otf", 12, 200,
         PO_FAX_FINE, 16, "The service record of each drawing is kept in the register of the"},
    };
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    for (const SpaceCase& c : cases) {
        std::string read;
        ASSERT_TRUE(
            poReadLine(ours, c.font, c.points, c.dpi, c.scanner, c.seed, c.line, &read, &error))
            << error;
        EXPECT_EQ(poSpaces(read), poSpaces(c.line)) << c.name << ": [" << read << "]";
        EXPECT_LE(lbEditDistance(c.line, read), 2) << c.name << ": [" << read << "]";
    }
    ours.unload();
}

} // namespace
