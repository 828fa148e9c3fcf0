/*
 * vrparam_test.cpp - recognition parameter defaults and their out-of-memory report; the MAP
 * block's unit conversions, its per-DPI cache, illegal ids and units.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "vrtest.h"

namespace {

using VrParams = VrLogTest;

// Holds just the values that differ between the two parameter sets; those common to both are
// written as literals in the checks. One deseg value serves both DesegVec and DesegArc.
struct Defaults {
    uint8_t kind;
    uint16_t noiseMax, maxLineWidth;
    uint16_t widths[9];
    uint16_t smoothing;
    int32_t deseg, blob;
};

TEST_F(VrParams, RecogDefaultsOfBothKinds) {
    // Kind 1 has its own set; 7 and 0 show other values being turned into kind 2. The widths climb
    // in equal steps and are held at maxLineWidth: for kind 1, steps of 5 reach 30, then 35 and 40
    // become 32; for kind 2, steps of 3 reach 18, then 21 and 24 become 20.
    struct Case {
        int32_t kind;
        Defaults d;
    } cases[] = {
        {1, {1, 4, 32, {5, 10, 15, 20, 25, 30, 32, 32, 0xffff}, 0, 1, 1}},
        {7, {2, 2, 20, {3, 6, 9, 12, 15, 18, 20, 20, 0xffff}, 2, 0, 0}},
        {2, {2, 2, 20, {3, 6, 9, 12, 15, 18, 20, 20, 0xffff}, 2, 0, 0}},
        {0, {2, 2, 20, {3, 6, 9, 12, 15, 18, 20, 20, 0xffff}, 2, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        long blocks = heapLiveBlocks(vrState.pool.heap);
        vrRecogParam* p = vrCreateVrRecogParam(c.kind);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(heapLiveBlocks(vrState.pool.heap), blocks + 1); /* the direct tier */
        EXPECT_EQ(p->kind, c.d.kind);
        EXPECT_EQ(p->zero, 0);
        EXPECT_EQ(p->dpi, 400);
        EXPECT_EQ(p->noiseMin, 0);
        EXPECT_EQ(p->noiseMax, c.d.noiseMax);
        EXPECT_EQ(p->spare, 1);
        EXPECT_EQ(p->maxLineWidth, c.d.maxLineWidth);
        EXPECT_EQ(p->alignTolerance, 0);
        for (int i = 0; i < 9; i++)
            EXPECT_EQ(p->widths[i], c.d.widths[i]) << i;
        EXPECT_EQ(p->smallMin, 0);
        EXPECT_EQ(p->smallMax, 32);
        EXPECT_EQ(p->mapReach, 2);
        EXPECT_EQ(p->smallDestination, 2);
        EXPECT_EQ(p->spatialFlag, 0);
        EXPECT_EQ(p->smoothing, c.d.smoothing);
        EXPECT_EQ(p->mapFlag, 0);
        EXPECT_EQ(p->DesegVec, c.d.deseg);
        EXPECT_EQ(p->DesegArc, c.d.deseg);
        EXPECT_EQ(p->blobAttributes, c.d.blob);
        vrFreeVrRecogParam(p);
        EXPECT_EQ(heapLiveBlocks(vrState.pool.heap), blocks);
    }
    // Freeing null must be accepted; no check follows, as a crash would be the failure.
    vrFreeVrRecogParam(nullptr);
}

TEST_F(VrParams, SettingWidthsWritesTheEndMark) {
    vrRecogParam* p = vrCreateVrRecogParam(2);
    ASSERT_NE(p, nullptr);
    const uint16_t widths[8] = {2, 4, 6, 8, 10, 12, 0xffff, 0xffff};
    // A wrong value planted past the eight widths the caller gives, so the end mark found later
    // can only come from the setter.
    p->widths[8] = 77;
    vrSetRecogWidths(p, widths);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(p->widths[i], widths[i]);
    EXPECT_EQ(p->widths[8], VR_WIDTH_END);
    EXPECT_EQ(p->smallMin, 0); /* nothing beyond the list */
    vrFreeVrRecogParam(p);
}

TEST_F(VrParams, RecogOutOfMemoryIsReportedAndUnwinds) {
    heapFailAfter(1);
    EXPECT_EQ(vrCreateVrRecogParam(1), nullptr); /* under the returning hook */
    std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Fri Dec 12 12:43:45 2025 in tracelib/source/vrparam, line 48 (fatal error "
                        "level)");
    EXPECT_EQ(lines[1], "     vrCreateVrRecogParam() - out of memory");
    ASSERT_EQ(vrSeenReports().size(), 1u);
    EXPECT_EQ(vrSeenReports()[0].lastErrorCode, VR_ERR_MEMORY);

    // Without a hook the default handling applies, and a fatal report does not return to the
    // caller: the guard yields VR_RESULT_MEMORY, and the VR_RESULT_OK after the create call is not
    // reached. The failure is armed anew for this second call.
    VrSetErrorHook(nullptr);
    heapFailAfter(1);
    int32_t result = vrRunGuarded([]() -> int32_t {
        vrCreateVrRecogParam(1);
        return VR_RESULT_OK;
    });
    EXPECT_EQ(result, VR_RESULT_MEMORY);
}

TEST_F(VrParams, LengthsConvertByUnitsRoundingHalfAwayFromZero) {
    // Inches multiply by the DPI (0.16 x 300 = 48), millimetres also divide by 25.4 (400 / 25.4 =
    // 15.75, so 16), and P values are pixels already. Halves go away from zero: 0.0025 x 200 = 0.5
    // gives 1, and its negative -1. NaN gives 0, and a result beyond the int32_t range is held at
    // its limit.
    struct Case {
        char units;
        int32_t dpi;
        double value;
        int32_t pixels;
    } cases[] = {
        {'I', 300, 0.16, 48},
        {'M', 400, 1.0, 16},
        {'P', 300, 2.5, 3},
        {'P', 300, -2.5, -3},
        {'P', 300, 2.49, 2},
        {'M', 400, -1.0, -16},
        {'I', 200, 0.0025, 1},
        {'I', 200, -0.0025, -1},
        {'I', 0, 5.0, 0},
        {'I', 400, 1e300, INT32_MAX},
        {'I', 400, -1e300, INT32_MIN},
        {'P', 300, std::numeric_limits<double>::quiet_NaN(), 0},
        {'P', 300, std::numeric_limits<double>::infinity(), INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.units) + " " + std::to_string(c.value));
        set_mapparam_units(c.units);
        for (int32_t id : {0, 1, 3, 4, 5, 7}) {
            set_mapparam_val(id, c.value);
            EXPECT_EQ(get_mapparam(id, c.dpi), c.pixels) << id;
        }
    }
    // Clamped and NaN values are handled silently, without a report.
    EXPECT_TRUE(vrSeenReports().empty());
}

TEST_F(VrParams, IntegerValuesAreTruncatedAndKeptWhateverTheDpi) {
    // Inches are chosen so that a value wrongly treated as a length would show: 2.9 at 300 DPI
    // would be 870, not 2. Truncation goes toward zero, so -1.5 gives -1 where a length in pixels
    // would round to -2.
    set_mapparam_units('I');
    set_mapparam_val(VR_MAP_SMOOTHING, 2.9);
    set_mapparam_val(VR_MAP_SMALL_DESTINATION, -1.5);
    EXPECT_EQ(get_mapparam(VR_MAP_SMOOTHING, 300), 2);
    EXPECT_EQ(get_mapparam(VR_MAP_SMALL_DESTINATION, 600), -1);
    set_mapparam_val(VR_MAP_SMOOTHING, std::numeric_limits<double>::quiet_NaN());
    set_mapparam_val(VR_MAP_SMALL_DESTINATION, 1e12);
    EXPECT_EQ(get_mapparam(VR_MAP_SMOOTHING, 300), 0);
    EXPECT_EQ(get_mapparam(VR_MAP_SMALL_DESTINATION, 300), INT32_MAX);
}

TEST_F(VrParams, KeptPixelValuesFollowDpiValueUnitsAndPens) {
    const double pens[8] = {0.005, 0.01, 0.01, 0.02, 0.03, 0.04, 0.05, 0.06};
    set_mapparam_units('I');
    set_mapparam_val(VR_MAP_MAX_LINE_WIDTH, 0.05);
    set_mapparam_pens(pens);
    int32_t out[8];
    get_mapparam_pens(0, 200, out);
    const int32_t at200[8] = {1, 2, 2, 4, 6, 8, 10, 12};
    EXPECT_TRUE(std::equal(out, out + 8, at200));
    EXPECT_EQ(get_mapparam(VR_MAP_MAX_LINE_WIDTH, 300), 15);
    EXPECT_EQ(get_mapparam(VR_MAP_MAX_LINE_WIDTH, 600), 30); /* another DPI converts again */
    // The pens were last read at 200 DPI and the width getter has since moved on to 600, so pens
    // kept from before would show here as a third of the expected values.
    get_mapparam_pens(0, 600, out);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(out[i], 3 * at200[i]) << i;
    set_mapparam_val(VR_MAP_MAX_LINE_WIDTH, 0.1); /* a new value at the kept DPI */
    EXPECT_EQ(get_mapparam(VR_MAP_MAX_LINE_WIDTH, 600), 60);
    // Neither value nor DPI changes, only the unit: 0.1 mm x 600 / 25.4 = 2.36, so 2 must replace
    // the kept 60.
    set_mapparam_units('M');
    EXPECT_EQ(get_mapparam(VR_MAP_MAX_LINE_WIDTH, 600), 2);
    const double wider[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    set_mapparam_pens(wider);
    get_mapparam_pens(0, 600, out);
    EXPECT_EQ(out[7], 189); /* 8 mm at 600 DPI = 188.98 */
    set_mapparam_bol(3, 1); /* flags are stored only */
    EXPECT_EQ(vrState.mapParams.flags[3], 1);
    EXPECT_EQ(get_mapparam(VR_MAP_REACH, 600), 0); /* never set: stays 0 */
    EXPECT_TRUE(vrSeenReports().empty());
}

TEST_F(VrParams, IllegalIdsAndUnitsReportSevereAndGettersFallBackToOne) {
    set_mapparam_units('P');
    // A marker value: the check after the loop looks for it, to show that none of the refused
    // calls wrote over it.
    set_mapparam_val(7, 9.0);
    struct Case {
        const char* message;
        int32_t result; /* of the getter, or -99 for setters */
        std::function<int32_t()> call;
    } cases[] = {
        {"set_mapparam_val() - illegal param id", -99,
         [] {
             set_mapparam_val(8, 1.0);
             return -99;
         }},
        {"set_mapparam_val() - illegal param id", -99,
         [] {
             set_mapparam_val(-1, 1.0);
             return -99;
         }},
        {"set_mapparam_bol() - illegal param id", -99,
         [] {
             set_mapparam_bol(1, 1);
             return -99;
         }},
        {"set_mapparam_bol() - illegal param id", -99,
         [] {
             set_mapparam_bol(6, 1);
             return -99;
         }},
        {"set_mapparam_pens() - no widths", -99,
         [] {
             set_mapparam_pens(nullptr);
             return -99;
         }},
        {"get_mapparam() - illegal param id", 1, [] { return get_mapparam(8, 300); }},
        {"get_mapparam() - illegal param id", 1, [] { return get_mapparam(-7, 300); }},
        {"get_mapparam - invalid param id", 3,
         [] {
             // Unlike get_mapparam(), the pen getter reports the bad id and still fills the list,
             // hence 3, the pen width set before each case, and not 1.
             int32_t out[8];
             get_mapparam_pens(1, 300, out);
             return out[0];
         }},
        {"get_param - invalid Units", 1,
         [] {
             set_mapparam_units('X');
             return get_mapparam(7, 300);
         }},
    };
    const double pens[8] = {3, 3, 3, 3, 3, 3, 3, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Restored before every case because a call may leave bad units behind, as the one with
        // 'X' does. The log and the report list are cleared after these setters, so what is
        // counted below comes from the call alone.
        set_mapparam_units('P');
        set_mapparam_pens(pens);
        std::filesystem::remove(VR_LOG_FILE);
        vrSeenReports().clear();
        EXPECT_EQ(c.call(), c.result);
        ASSERT_EQ(vrSeenReports().size(), 1u);
        EXPECT_EQ(vrSeenReports()[0].level, VR_LEVEL_SEVERE);
        EXPECT_EQ(vrSeenReports()[0].lastErrorCode, VR_ERR_INTERNAL);
        std::vector<std::string> lines = logLines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NE(lines[0].find("(severe warning level)"), std::string::npos);
        EXPECT_EQ(lines[1], std::string("     ") + c.message);
    }
    EXPECT_EQ(vrState.mapParams.lengths[7], 9.0); /* nothing illegal was stored */
    EXPECT_NE(logText().find("tracelib/source/mapparam, line 97"), std::string::npos);
    // The units are still 'X' here, left by the last case, so this also shows that an integer read
    // does not fall back to 1 as a length does.
    EXPECT_EQ(get_mapparam(VR_MAP_SMOOTHING, 300), 0); /* integers come as stored */
}

TEST_F(VrParams, InvalidUnitsEndAConversionUnderTheDefaultHook) {
    VrSetErrorHook(nullptr);
    set_mapparam_units('X');
    set_mapparam_val(7, 0.16);
    // Under the default handling the severe report leaves through the guard with VR_RESULT_ERROR,
    // so the fallback of 1 is not handed back as it is when a hook returns.
    int32_t result = vrRunGuarded([]() -> int32_t { return get_mapparam(7, 300); });
    EXPECT_EQ(result, VR_RESULT_ERROR);
    EXPECT_EQ(vrState.mapParams.converted, 0); /* the next getter reports again */
    // Good units are enough to recover: the 0.16 stored earlier was kept and now converts to 0.16
    // x 300 = 48.
    set_mapparam_units('I');
    EXPECT_EQ(vrRunGuarded([]() -> int32_t { return get_mapparam(7, 300); }), 48);
}

} // namespace
