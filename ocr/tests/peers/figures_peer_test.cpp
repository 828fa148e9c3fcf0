/*
 * figures_peer_test.cpp - figures in a typeset page's rows by fax, read by the run they
 * stand in: a serif 1 whose flag the fax wore is a bare stem (read I, l or J before its
 * number), and a zero whose hairlines broke falls into a bracket and a stem, or into halves
 * of which one touches the next zero.  A stem counts as a figure in the row's word spaces
 * only where it would be read as one.  Typewritten figures in a dark copy or by fax: a dotted
 * zero whose counter closed reads as e, an 8 whose strokes ran together as S.
 */
#include "testsupport/testpaths.h"
#include "labelocr.h"
#include "pageocr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PageFigures, SetRowFiguresReadByTheirRun) {
    const std::vector<std::string> body = {
        "Every sheet is scanned at 300 dpi and checked against its original",
        "copied again from the film where one exists. Sizes up to A0 are",
        "number, such as 1204-B-17, followed by the sheet and the revision."};
    const std::vector<std::string> figures = {
        "Drawing 1204-B-17 shows sheets 10 to 21 of the 1987 survey at 1:100.",
        "Valve V-101 and pump P-2040 were fitted in 2001 (see note 11) on level 3.",
        "Sizes A0, A1 and A4 are kept; revision 12 was issued on 14 October 1990.",
        "Part 17 (item 41) weighs 1.25 kg; the bolts M10 and M12 are 100 mm long.",
        "Room 110, floor 7, building 4: the 300 dpi copy of plan 2017-C-19 is there."};
    struct Case {
        const char* name;
        const char* font;
        double points;
        uint64_t seed;
        const std::vector<std::string>* lines;
        const char* held;   /* a stretch the reading must hold, spaces about it */
        const char* absent; /* one it must not */
        int scanner = PO_FAX_FINE;
    } cases[] = {
        {"a first 1 read as I", "NimbusRoman-Regular.otf", 12, 2, &body, " 1204-B-17,", "I204"},
        {"a first 1 read as l", "LiberationSerif-Regular.ttf", 10, 9, &body, " 1204-B-17,", "l204"},
        {"touching zeros, one in halves (3W1)", "NimbusRoman-Regular.otf", 10, 3, &body, " 300 ",
         "3W1"},
        {"touching zeros, one in halves (301J)", "NimbusRoman-Regular.otf", 10, 9, &body, " 300 ",
         "301J"},
        {"a zero as a bracket and a stem (Atl)", "NimbusRoman-Regular.otf", 10, 12, &body, " A0 ",
         "Atl"},
        {"a zero as a bracket and a stem (Afl)", "NimbusRoman-Regular.otf", 10, 18, &body, " A0 ",
         "Afl"},
        {"two first 1s, one read as J", "NimbusRoman-Bold.otf", 16, 306, &figures, " Room 110, ",
         "J10"},
        // an l and a word space before a figure are no 1 (leve1j): by the white between them
        // in a serif face, by their middles in a narrow one, whose word space is narrow too
        {"an l a word space before a figure", "DejaVuSerif.ttf", 10, 102, &figures, " level 3. ",
         "leve1"},
        {"an l a narrow word space before a figure", "NimbusSansNarrow-Bold.otf", 16, 301, &figures,
         "", "eve1"},
        {"an l a narrow word space before a figure", "NimbusSansNarrow-Bold.otf", 12, 304, &figures,
         "", "eve1"},
        // the word space after an l keeps it however the row's figures space (levelj), and one
        // before an l read as 1 too (on1eveIz): a 1 after a small letter is no figure
        {"a word space between an l and a figure", "LiberationSerif-Regular.ttf", 12, 101, &figures,
         " level 3. ", "evelj"},
        {"word spaces about an l read as 1", "NimbusRoman-Bold.otf", 16, 303, &figures,
         " on level 3. ", "on1eve", PO_FAX_STANDARD},
        // a stem before a 1 stands as near as a figure would, with a 1's wide white between
        {"a first 1 read as l before a 1", "NimbusRoman-Regular.otf", 12, 101, &figures,
         " Room 110, ", "l 10"},
    };
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    for (const Case& c : cases) {
        std::string read;
        ASSERT_TRUE(poReadBlock(ours, c.font, c.points, 200, c.scanner, c.seed, *c.lines, nullptr,
                                &read, &error))
            << error;
        read = " " + read + " ";
        EXPECT_NE(read.find(c.held), std::string::npos)
            << c.name << ", " << c.font << " " << c.points << " pt seed " << c.seed << ": [" << read
            << "]";
        EXPECT_EQ(read.find(c.absent), std::string::npos)
            << c.name << ", " << c.font << " " << c.points << " pt seed " << c.seed << ": [" << read
            << "]";
    }
    ours.unload();
}

/* A typewriter's number is read by its figures: a small round letter as high as them is a
 * figure whose counter closed, a capital between two of them a figure whose strokes joined;
 * a code's letter before or after its figures stays.  A dark copy swells a 5 to an S's
 * outline, told by its flat top, and a code's S keeps its curled one. */
TEST(PageFigures, TypewrittenFiguresReadByTheirWord) {
    const std::vector<std::string> lines = {
        "Telephone 0443 281 700, extension 25, fax 0443 281 709 after 5 pm.",
        "Sheets S10 and B12 to E20 of drawing 2041-B were sent on 4 May 1990.",
        "Order 5008 for 300 bolts M10 and 40 nuts S12 is filed as 88-OZ-10.",
        "The survey of 1987 covers 350 sites; Room 110, floor 7, building 4.",
        "Please send the 2nd copy by the 3rd, sizes A4 and A3, codes ISO 9001."};
    struct Case {
        const char* name;
        double points;
        int dpi, kind;
        uint64_t seed;
        std::vector<const char*> held; /* stretches the reading must hold, spaces about them */
    } cases[] = {
        {"dotted zeros read e in a dark copy (5EE8, 3EE, 35E, 90E1)",
         10,
         200,
         PO_SWOLLEN,
         4,
         {" 0443 ", " 5008 ", " 300 ", " 350 ", " 9001. ", " B12 to E20 ", " S12 "}},
        {"a 5 read S in a dark copy (after S pm)",
         10,
         200,
         PO_SWOLLEN,
         2,
         {" after 5 pm. ", " S10 ", " S12 ", " codes ISO "}},
        {"a 5 read S in a dark copy (S008)", 10, 200, PO_SWOLLEN, 5, {" 5008 ", " S10 ", " S12 "}},
        {"a dotted zero read e by fine fax (7E9)",
         10,
         200,
         PO_FAX_FINE,
         3,
         {" 709 ", " S12 ", " 2nd "}},
        {"a zero read o and an 8 read S by a scanner (O443, 19S7)",
         12,
         300,
         PO_SCANNER,
         2,
         {" 0443 281 700, ", " 0443 281 709 ", " 1987 ", " B12 to E20 "}},
    };
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    for (const Case& c : cases)
        EXPECT_EQ(poMissingIn(ours, "LiberationMono-Regular.ttf", c.points, c.dpi, c.kind, c.seed,
                              lines, c.held),
                  "")
            << c.name;
    ours.unload();
}

} // namespace
