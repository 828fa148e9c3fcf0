// Pixels a unit of a definition: every unit code against the factor worked out by hand, the
// floors and defaults, and the ink and paper colours.
#include "imageres.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// One row pairs a unit code and a size in millimetres with the pixels a unit both resolution
// functions must return for them.
struct Case {
    const char* name;
    int units;
    double mm;
    double dpi;
};

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
// One over infinity is 0, which lies below the floor of 1, so this row expects 300.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Sizes are written as 25.4 over a pixel count so the factor can be checked by hand: a foot row of
// 25.4 / 1200 mm is 1200 pixels an inch, and 1200 / 12 gives 100. The 1e-320 row overflows to
// infinity when divided into 25.4.
const Case kCases[] = {
    {"no unit: pixels a millimetre", 0, 0.5, 2},
    {"millimetre code reads as one over mm", 1, 0.25, 4},
    {"code 2 reads inches", 2, 25.4 / 300, 300},
    {"code 3 reads inches", 3, 0.254, 100},
    {"code 4 a millionth of one over mm", 4, 1e-9, 1000},
    {"code 4 below one pixel gives 300", 4, 1e-3, 300},
    {"inch", 5, 25.4 / 400, 400},
    {"inch just above 5", 5, 25.4 / 5.5, 5.5},
    {"inch below 5 gives 300", 5, 25.4 / 4.5, 300},
    {"foot", 6, 25.4 / 1200, 100},
    {"yard", 7, 25.4 / 3600, 100},
    {"mile", 8, 25.4 / (12.0 * 5280 * 2), 2},
    {"microinch code reads as one over mm", 9, 0.01, 100},
    {"mils code reads as one over mm", 10, 0.02, 50},
    {"an unknown code reads as one over mm", 77, 0.1, 10},
    {"a negative code reads as one over mm", -3, 0.1, 10},
    {"one over mm exactly 1 stays", 0, 1, 1},
    {"below 1 gives 300", 0, 2, 300},
    {"zero millimetres", 5, 0, 300},
    {"negative millimetres", 2, -0.1, 300},
    {"not a number", 5, kNan, 300},
    {"infinite millimetres", 0, kInf, 300},
    {"too fine to be a number", 5, 1e-320, 300},
};

TEST(ImageResolution, EveryUnitCodeGivesItsPixelsAUnit) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The tolerance scales with the expected value, because the divisions round and results
        // run from 1 to 1000.
        EXPECT_NEAR(ImageResolutionDpi(c.units, c.mm), c.dpi, 1e-9 * c.dpi);
        EXPECT_NEAR(ImageResolutionDpiOf(c.units, &c.mm), c.dpi, 1e-9 * c.dpi);
    }
    // A null size pointer gives the default even with a valid unit code.
    EXPECT_EQ(ImageResolutionDpiOf(5, nullptr), 300);
}

TEST(ImageResolution, InkIsOpaqueBlackAndPaperOpaqueWhite) {
    EXPECT_EQ(g_inkColor, Ztil::RgbColor(0, 0, 0, 255));
    EXPECT_EQ(g_paperColor, Ztil::RgbColor(255, 255, 255, 255));
}

} // namespace
