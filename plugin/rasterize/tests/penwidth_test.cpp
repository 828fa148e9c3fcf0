/*
 * penwidth_test.cpp - pen widths by colour in inch and millimetre drawings: a pen of the
 * table and the default width give the same pixels for the same width on paper, whichever
 * unit the drawing has.
 */
#include "rasterize/penwidth.h"

#include "frame/imagerecord.h"
#include "frame/lifecycle.h"
#include "frame/framestate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class PenWidth : public ::testing::Test {
  protected:
    void SetUp() override { FrameResetState(); }
    void TearDown() override { FrameResetState(); }
    // A drawing at 200 dpi whose paper is drawn at `paperScale` drawing units per paper unit,
    // with pen 3 of 0.5 mm and defaults of 0.25 mm (GRASTER) and 1 mm (GRUB), as the
    // configuration stores them: pens in inches, defaults in the paper unit.
    void drawing(bool mm, double paperScale) {
        ImageRecord* r = frame().curImage;
        for (PenWidthEntry& e : r->penTable)
            e = {0, 0};
        r->units = mm ? 2 : 1;
        r->dpi = 200;
        r->scale = mm ? paperScale * 25.4 : paperScale;
        r->penTable[0] = {7, 0.1};
        r->penTable[1] = {3, 0.5 / 25.4};
        r->penTable[2] = {3, 2.0}; // only the first entry of a colour counts
        r->rasterizeWidth = mm ? 0.25 : 0.25 / 25.4;
        r->rubWidth = mm ? 1.0 : 1.0 / 25.4;
    }
};

TEST_F(PenWidth, SamePenSamePixelsInEitherUnit) {
    struct Case {
        int32_t colour;
        int graster;
        int32_t pixels; // at scale 1
    } cases[] = {
        {3, 1, 4}, // round(200 x 0.5 / 25.4) = round(3.94)
        {3, 0, 4}, // the flag only picks the default
        {5, 1, 2}, // GRASTER 0.25 mm: round(1.97)
        {5, 0, 8}, // GRUB 1 mm: round(7.87)
        {0, 1, 2}, // colour 0 never matches an empty slot
        {-1, 0, 8},
    };
    for (bool mm : {false, true}) {
        drawing(mm, 1);
        for (const Case& c : cases)
            EXPECT_EQ(PenWidthForColour(99, c.colour, c.graster), c.pixels)
                << (mm ? "mm" : "inch") << " colour " << c.colour;
        drawing(mm, 2); // twice the drawing units per paper unit: half the pixels
        EXPECT_EQ(PenWidthForColour(1, 3, 1), 2) << (mm ? "mm" : "inch");
    }
}

// Widths that round to no pixel give 1; a huge or broken record gives a bounded width.
TEST_F(PenWidth, AtLeastOnePixelAndBounded) {
    drawing(false, 1);
    ImageRecord& r = *frame().curImage;
    r.penTable[0] = {9, 0.001}; // 0.2 px
    EXPECT_EQ(PenWidthForColour(0, 9, 1), 1);
    r.scale = 0;
    EXPECT_EQ(PenWidthForColour(0, 7, 1), INT32_MAX);
    r.scale = NAN;
    EXPECT_EQ(PenWidthForColour(0, 7, 1), 1);
    r.scale = 1e-300;
    EXPECT_EQ(PenWidthForColour(0, 7, 1), INT32_MAX);
}

} // namespace
