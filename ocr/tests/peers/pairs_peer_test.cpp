/*
 * pairs_peer_test.cpp - touching pairs of a serif body by fine fax, read with the shipped
 * patterns: two letters the fax ran into one glyph that the classifier reads best as a mark.
 */
#include "testsupport/testpaths.h"
#include "labelocr.h"
#include "pageocr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

/* The words of s equal to word. */
long wordCount(const std::string& s, const std::string& word) {
    long n = 0;
    const std::string padded = " " + s + " ";
    for (size_t at = 0; (at = padded.find(" " + word + " ", at)) != std::string::npos; at++)
        n++;
    return n;
}

/* A serif face sets r before v, a before r and t before h so close that a fine fax runs them
 * into one glyph, whose two strokes the classifier takes for a hyphen's bar or a period's blot;
 * the word stage then read the mark again as the wide letter it resembles ("sewice", "we",
 * "Me").  Each block holds such a pair in every word named, and every such word must be read
 * whole, with no more errors than given. */
TEST(PagePairs, TouchingPairsReadAsMarksAreSplit) {
    const std::string body = "The service record of each drawing is kept in the register of the\n"
                             "engineering office, together with the region and the date of issue.\n"
                             "Every sheet is scanned at 300 dpi and checked against its original\n"
                             "before the paper copy is sent to the archive; a damaged print is\n"
                             "copied again from the film where one exists. Sizes up to A0 are\n"
                             "handled by the wide scanner, and its files are named by the drawing\n"
                             "number, such as 1204-B-17, followed by the sheet and the revision.";
    const std::string survey =
        "Every survey of the river is served by a very early party of surveyors,\n"
        "who carry their curves and nerves to the harvest fair near the army yard.";
    struct Case {
        const char* name;
        const char* font;
        double points;
        uint64_t seed;
        const std::string* text;
        std::vector<const char*> words;
        long errors; /* before such a mark was split: 3, 14, 6 and 2 */
    } cases[] = {
        {"r and v read as a hyphen (sewice)",
         "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
         10,
         53,
         &body,
         {"service"},
         1},
        {"r and v in every word, at 10 points",
         "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
         10,
         111,
         &survey,
         {"survey", "served", "surveyors,", "curves", "nerves", "harvest"},
         2},
        {"a and r read as a period (we)",
         "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf",
         12,
         52,
         &body,
         {"are"},
         4},
        {"t and h read as a mark (Me)",
         "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
         12,
         104,
         &body,
         {"the"},
         0},
    };
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        for (size_t at = 0; at <= c.text->size();) {
            const size_t end = std::min(c.text->find('\n', at), c.text->size());
            lines.push_back(c.text->substr(at, end - at));
            at = end + 1;
        }
        PackedPage page;
        ASSERT_TRUE(poRenderBlock(lines, c.font, c.points, 200, PO_FAX_FINE, c.seed, &page, &error))
            << error;
        const std::string truth = poFlatten(*c.text);
        const std::string read = poFlatten(ours.readPage(page, 200, false));
        EXPECT_LE(lbEditDistance(truth, read), c.errors) << "[" << read << "]";
        for (const char* word : c.words)
            EXPECT_EQ(wordCount(read, word), wordCount(truth, word))
                << word << ": [" << read << "]";
    }
    ours.unload();
}

} // namespace
