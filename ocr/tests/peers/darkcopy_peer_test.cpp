/*
 * darkcopy_peer_test.cpp - typewritten letters as dark copies make them: strokes swell and
 * fill the white between them.  A typewriter's M whose V the swelling filled where it meets
 * the middle looks like an H whose stems widen towards the top.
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
    for (uint64_t seed : {1, 3}) {
        PackedPage page;
        ASSERT_TRUE(
            poRenderBlock(lines, "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
                          12, 200, PO_SWOLLEN, seed, &page, &error))
            << error;
        const std::string read = " " + poFlatten(ours.readPage(page, 200, false)) + " ";
        for (const char* h : held)
            EXPECT_NE(read.find(h), std::string::npos)
                << "seed " << seed << ": [" << h << "] in [" << read << "]";
    }
    ours.unload();
}

} // namespace
