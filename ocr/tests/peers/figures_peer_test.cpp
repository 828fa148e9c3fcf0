/*
 * figures_peer_test.cpp - figures in a typeset page's rows by fax, read by the run they
 * stand in: a serif 1 whose flag the fax wore is a bare stem (read I, l or J before its
 * number), and a zero whose hairlines broke falls into a bracket and a stem, or into halves
 * of which one touches the next zero.  A stem counts as a figure in the row's word spaces
 * only where it would be read as one.
 */
#include "testsupport/testpaths.h"
#include "labelocr.h"
#include "pageocr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string fontPath(const std::string& name) {
    return (name.rfind("DejaVu", 0) == 0       ? "/usr/share/fonts/truetype/dejavu/"
            : name.rfind("Liberation", 0) == 0 ? "/usr/share/fonts/truetype/liberation2/"
                                               : "/usr/share/fonts/opentype/urw-base35/") +
           name;
}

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
        PackedPage page;
        ASSERT_TRUE(poRenderBlock(*c.lines, fontPath(c.font), c.points, 200, c.scanner, c.seed,
                                  &page, &error))
            << error;
        const std::string read = " " + poFlatten(ours.readPage(page, 200, false)) + " ";
        EXPECT_NE(read.find(c.held), std::string::npos)
            << c.name << ", " << c.font << " " << c.points << " pt seed " << c.seed << ": [" << read
            << "]";
        EXPECT_EQ(read.find(c.absent), std::string::npos)
            << c.name << ", " << c.font << " " << c.points << " pt seed " << c.seed << ": [" << read
            << "]";
    }
    ours.unload();
}

} // namespace
