/*
 * darkcopy_peer_test.cpp - typewritten letters as dark copies make them: strokes swell and
 * fill the white between them.  A typewriter's M whose V the swelling filled where it meets
 * the middle looks like an H whose stems widen towards the top, and a small m whose arches
 * filled is a block on three stems that reads as a period.
 */
#include "testsupport/testpaths.h"
#include "labelocr.h"
#include "pageocr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/* An M read as H is told by its stems, wider at the top where the V hangs from them; the
 * real H's beside it (a word's first letter, a row of capitals, a code) stay. */
TEST(PageDarkCopy, TypewriterMsWhoseVFilled) {
    const std::vector<std::string> lines = {
        "Hartley, Hull and Hythe: THE HOUSE HAS HIGH HALLS, Mr. Harris said.",
        "Homes in Hampshire have HVAC units; HM-20 and H12 were fitted by Hugh.",
        "March and May, MHz and HMS, the Mayor of Hamburg met the Head of MI5.",
        "Whitfield, Harper and Moreham sent the sheets to Hawkins in Manchester."};
    const std::vector<const char*> held = {" Hartley, Hull and Hythe: ",
                                           " Mr. Harris ",
                                           " HM-20 and H12 ",
                                           " March and May, MHz and HMS, ",
                                           " Mayor of Hamburg met the Head of ",
                                           " Harper and "};
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    for (uint64_t seed : {1, 3})
        EXPECT_EQ(
            poMissingIn(ours, "LiberationMono-Regular.ttf", 12, 200, PO_SWOLLEN, seed, lines, held),
            "")
            << "seed " << seed;
    ours.unload();
}

/* A swollen m is a block on three stems; the same text by standard fax wears its w, e and a
 * to blocks on three stems as well, and those must not become m ("Dmar", "mill", "me").  Two
 * swollen m's side by side touch at their feet and make one glyph two cells wide, which the
 * splitter cut into more pieces than two or into marks ("sumer", "comittee", "Ema"); cut again
 * where the cells meet, and only where that leaves pieces of like widths ("conmittee"). */
TEST(PageDarkCopy, TypewriterMsWhoseArchesFilled) {
    const std::vector<std::string> lines = {
        "Dear Mr. Womack, the summer committee will examine the common formats in mm and cm.",
        "Emma Armstrong sent the memorandum by transmission; we will point out the swimming pool."};
    struct Case {
        const char* font;
        int scanner;
        uint64_t seed;
        std::vector<const char*> held;
    };
    const std::vector<Case> cases = {
        {"LiberationMono-Regular.ttf",
         PO_SWOLLEN,
         2,
         {" committee ", " memorandum ", " Armstrong ", " mm and cm."}},
        {"LiberationMono-Regular.ttf",
         PO_SWOLLEN,
         3,
         {" summer committee ", " examine ", " transmission; ", " swimming "}},
        {"LiberationMono-Regular.ttf",
         PO_FAX_STANDARD,
         3,
         {" Dear ", " will examine ", " we will "}},
        {"LiberationMono-Regular.ttf", PO_FAX_STANDARD, 4, {" we will ", " swimming "}},
        {"FreeMono.ttf", PO_SWOLLEN, 8, {" committee ", " common ", " Emma ", " swimming "}},
        {"FreeMono.ttf", PO_SWOLLEN, 10, {" summer committee ", " common ", " Emma "}},
        {"NimbusMonoPS-Regular.otf", PO_SWOLLEN, 6, {" summer committee ", " Emma "}},
    };
    LbOurs ours;
    std::string error;
    ASSERT_TRUE(ours.load(ZELRAST_OCR_DATA, &error)) << error;
    for (const Case& c : cases)
        EXPECT_EQ(poMissingIn(ours, c.font, 10, 200, c.scanner, c.seed, lines, c.held), "")
            << c.font << " scanner " << c.scanner << " seed " << c.seed;
    ours.unload();
}

} // namespace
