/*
 * tolsymbols_test.cpp - the 19 stroke symbols of tolerance frames against the engine calls
 * they cause, listed stroke by stroke as absolute offsets from the cell's centre, worked out
 * from the symbols' constructions independently of the drawing code.
 */
#include "shxtest.h"

#include "bridge/bridge.h"
#include "frame/imagerecord.h"
#include "rasterize/rasterstate.h"
#include "rasterize/tolsymbols.h"
#include "frame/framestate.h"

#include <cmath>

namespace {

// One engine call. The meaning of v follows from code: a line holds two end points, a circle its
// centre and radius, an arc its centre, radius, start and end angle. The first two values are a
// point in all three, which the comparison in the stroke test relies on.
struct Call {
    int code;
    std::vector<double> v;
};

std::vector<Call> g_calls;
// What recordEngine answers to every call: 0 lets a symbol go on to its next stroke, 1 refuses the
// stroke.
int32_t g_answer = 0;

// Stands in for the engine and draws nothing. The call is stored before the answer is given, so a
// refused stroke is counted too. A code other than the three handled is stored with an empty v,
// and the comparison of codes then ends the test before any value is read.
reditResult recordEngine(const reditRequest& request) {
    const int32_t code = request.code();
    Call c{code, {}};
    if (code == REDIT_LINE) {
        const aHandleLine* h = request.record<REDIT_LINE>();
        c.v = {h->source.x1, h->source.y1, h->source.x2, h->source.y2};
    } else if (code == REDIT_ARC) {
        const aHandleArc* h = request.record<REDIT_ARC>();
        c.v = {h->source.xcenter, h->source.ycenter, h->source.radius, h->source.stangle,
               h->source.endangle};
    } else if (code == REDIT_CIRCLE) {
        const aHandleCircle* h = request.record<REDIT_CIRCLE>();
        c.v = {h->source.xcenter, h->source.ycenter, h->source.radius};
    }
    g_calls.push_back(c);
    return static_cast<reditResult>(g_answer);
}

// Expected strokes in symbol units relative to the centre.
Call L(double x1, double y1, double x2, double y2) {
    return {REDIT_LINE, {x1, y1, x2, y2}};
}
Call C(double r) {
    return {REDIT_CIRCLE, {0, 0, r}};
}
// Angles are in radians. An arc from 0 to pi is the half circle of 'd' and 'k'; the one of 'p'
// starts at 3 pi / 2 and ends at pi / 2.
Call A(double cx, double cy, double r, double start, double end) {
    return {REDIT_ARC, {cx, cy, r, start, end}};
}

class ToleranceSymbols : public ShxTest {
  protected:
    void SetUp() override {
        ShxTest::SetUp();
        // Both resets come before the assignments below, so they cannot undo them.
        RasterizeResetState();
        BridgeResetState();
        session().halfPixel = 0; // drawing units are pixels
        ImageRecord& r = *frame().curImage;
        r.pixelWidth = r.pixelHeight = 10000;
        r.units = 1;
        rasterize().engine = recordEngine;
        g_calls.clear();
        // The recorder's globals outlive a test. Without this, the 1 left by the failure test
        // would refuse the strokes of whichever test runs next.
        g_answer = 0;
    }
    void TearDown() override {
        RasterizeResetState();
        BridgeResetState();
        ShxTest::TearDown();
    }
};

TEST_F(ToleranceSymbols, DrawEveryStrokeOfTheTable) {
    // The width is a fraction of s. The strokes stand in drawing order and each line has its start
    // point first, because calls are compared by index and value by value; swapping two strokes or
    // the ends of a line fails the test.
    struct Case {
        char letter;
        double width;
        std::vector<Call> strokes;
    } cases[] = {
        {'j', 0.27, {C(0.09), L(0.13, 0, -0.13, 0), L(0, 0.13, 0, -0.13)}},
        {'r', 0.27, {C(0.09), C(0.136)}},
        {'i',
         0.27,
         {L(0.135, 0, -0.135, 0), L(-0.05, -0.09, 0.05, -0.09), L(-0.05, 0.09, 0.05, 0.09)}},
        {'f', 0.27, {L(-0.13, -0.13, 0.025, 0.14), L(-0.03, -0.13, 0.125, 0.14)}},
        {'b', 0.36, {L(0, 0.135, 0, -0.135), L(-0.18, -0.135, 0.18, -0.135)}},
        {'a', 0.27, {L(-0.135, -0.09, 0.135, -0.09), L(-0.135, -0.09, 0.135, 0.06)}},
        {'g', 0.36, {C(0.09), L(-0.18, -0.135, -0.0256, 0.135), L(0.026, -0.135, 0.1804, 0.135)}},
        {'c',
         0.37,
         {L(-0.186, -0.09, 0.084, -0.09), L(-0.086, 0.09, 0.184, 0.09),
          L(-0.186, -0.09, -0.086, 0.09), L(0.084, -0.09, 0.184, 0.09)}},
        {'e', 0.27, {C(0.135)}},
        {'u', 0.36, {L(-0.18, 0, 0.18, 0)}},
        {'d', 0.36, {A(0, -0.09, 0.18, 0, 3.1415926535897931), L(-0.18, -0.09, 0.18, -0.09)}},
        {'k', 0.36, {A(0, -0.09, 0.18, 0, 3.1415926535897931)}},
        {'h',
         0.27,
         {L(-0.135, -0.135, 0.031, 0.031), L(0.0695, -0.0071, -0.0075, 0.0691),
          L(0.135, 0.135, 0.0695, -0.0071), L(0.135, 0.135, -0.0075, 0.0691)}},
        {'t',
         0.47,
         {L(-0.235, -0.135, -0.068, 0.032), L(-0.235, -0.135, -0.038, -0.135),
          L(-0.0295, -0.0061, -0.1065, 0.0701), L(0.035, 0.135, -0.0295, -0.0061),
          L(0.035, 0.135, -0.1065, 0.0701), L(-0.038, -0.135, 0.129, 0.032),
          L(0.232, 0.135, 0.1675, -0.0061), L(0.232, 0.135, 0.0905, 0.0701),
          L(0.1675, -0.0061, 0.0905, 0.0701)}},
        {'n', 0.18, {C(0.09), L(0.078, 0.134, -0.078, -0.134)}},
        {'m',
         0.27,
         {C(0.13), L(0, -0.07, 0.057, 0.075), L(0.057, 0.075, 0.057, -0.07),
          L(0, -0.07, -0.057, 0.075), L(-0.057, -0.07, -0.057, 0.075)}},
        {'l', 0.27, {C(0.13), L(-0.045, -0.07, 0.038, -0.07), L(-0.045, -0.07, -0.045, 0.0745)}},
        {'s',
         0.27,
         {C(0.13),
          L(0.0431, 0.054, 0.0292, 0.0679),
          L(0.0292, 0.0679, 0.009, 0.0748),
          L(0.009, 0.0748, -0.0188, 0.0748),
          L(-0.0188, 0.0748, -0.0392, 0.0681),
          L(-0.0392, 0.0681, -0.053, 0.0542),
          L(-0.053, 0.0542, -0.053, 0.0405),
          L(-0.053, 0.0405, -0.0462, 0.0269),
          L(-0.0462, 0.0269, -0.039, 0.0198),
          L(-0.039, 0.0198, -0.0259, 0.0132),
          L(-0.0259, 0.0132, 0.0209, -0.0024),
          L(-0.0481, -0.0432, -0.0342, -0.0571),
          L(-0.0342, -0.0571, -0.014, -0.064),
          L(-0.014, -0.064, 0.0138, -0.064),
          L(0.0138, -0.064, 0.0342, -0.0573),
          L(0.0342, -0.0573, 0.048, -0.0434),
          L(0.048, -0.0434, 0.048, -0.0297),
          L(0.048, -0.0297, 0.0412, -0.0161),
          L(0.0412, -0.0161, 0.034, -0.009),
          L(0.034, -0.009, 0.0209, -0.0024)}},
        {'p',
         0.27,
         {C(0.13), L(-0.0463, 0.0744, -0.0463, -0.0706), L(0.0159, -0.0011, -0.0463, -0.0011),
          L(-0.0463, 0.0744, 0.0159, 0.0744),
          A(0.0159, 0.0366, 0.0377, 4.7123889803846897, 1.5707963267948966)}},
    };
    // For 'j' the width is 0.27 x 200 = 54, so the centre is (1000 + 27, 2000 + 30) = (1027,
    // 2030), the circle's radius 18, and the first line runs from x = 1053 to x = 1001 at y =
    // 2030.
    const double s = 200, rowHeight = 60; // k(f) = 200 f in an inch picture
    const GeoPoint corner{1000, 2000};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter));
        g_calls.clear();
        // No symbol has a negative width, so a width that is never written shows up below.
        double width = -1;
        // The result is 1 for a drawn symbol, the reverse of the engine's convention, where 0 is
        // success.
        ASSERT_EQ(
            DrawStrokeSymbol(c.letter, &corner, 5, rowHeight, &width, s, nullptr, 1.0, nullptr), 1);
        EXPECT_NEAR(width, c.width * s, 1e-9);
        // The centre uses the returned width, which has just been checked. The argument 5 enters
        // neither the expected width nor the centre.
        const double cx = corner.x + width / 2, cy = corner.y + rowHeight / 2;
        // Has to end the test on a mismatch, since the loop indexes g_calls by the expected
        // strokes.
        ASSERT_EQ(g_calls.size(), c.strokes.size());
        for (size_t i = 0; i < c.strokes.size(); ++i) {
            const Call& want = c.strokes[i];
            const Call& got = g_calls[i];
            ASSERT_EQ(got.code, want.code) << "stroke " << i;
            std::vector<double> v = want.v;
            v[0] = cx + v[0] * s, v[1] = cy + v[1] * s;
            // A line's second pair is a point, but for circles and arcs v[2] is a radius, which is
            // scaled without being shifted. Arc angles stay as they are: the arc of 'd' becomes
            // centre (1036, 2012), radius 36, from 0 to pi.
            if (want.code == REDIT_LINE)
                v[2] = cx + v[2] * s, v[3] = cy + v[3] * s;
            else
                v[2] *= s;
            for (size_t k = 0; k < v.size(); ++k)
                EXPECT_NEAR(got.v[k], v[k], 1e-6) << "stroke " << i << " value " << k;
        }
    }
}

// The base unit of a millimetre picture is 13.9; an unknown letter draws nothing, fails and
// leaves the default width; a refused stroke stops the symbol.
TEST_F(ToleranceSymbols, UnitsUnknownLettersAndFailures) {
    const GeoPoint corner{1000, 2000};
    double width = 0;
    frame().curImage->units = 2;
    EXPECT_DOUBLE_EQ(DimUnitFactor(), 13.9);
    ASSERT_EQ(DrawStrokeSymbol('u', &corner, 1, 10, &width, 2, nullptr, 1.0, nullptr), 1);
    EXPECT_NEAR(width, 0.36 * 13.9 * 2, 1e-9);
    ASSERT_EQ(g_calls.size(), 1u);
    // The line of 'u' is as long as its cell is wide, 0.36 x 13.9 x 2 = 10.008, so it starts at
    // the corner's x, 1000.
    EXPECT_NEAR(g_calls[0].v[0], corner.x + width / 2 - 0.18 * 13.9 * 2, 1e-9);

    // Drops the line of 'u', so that the check for no calls covers the unknown letters alone.
    g_calls.clear();
    // Case matters: 'j' is a symbol and 'J' is not. The last three values are no letters at all
    // and must fail in the same way.
    for (int32_t letter : {int32_t('x'), int32_t('J'), 0, -1, 0x1000}) {
        EXPECT_EQ(DrawStrokeSymbol(letter, &corner, 1, 10, &width, 2, nullptr, 1.0, nullptr), 0);
        // The width is written even on failure: 0.45 x 13.9 x 2 = 12.51 replaces the 10.008 left
        // by 'u'.
        EXPECT_NEAR(width, 0.45 * 13.9 * 2, 1e-9);
    }
    EXPECT_TRUE(g_calls.empty());

    g_answer = 1; // the engine refuses: the first stroke ends the symbol
    // 'j' has three strokes, so a single recorded call shows that the other two were not tried.
    // The result is the same 0 as for an unknown letter.
    EXPECT_EQ(DrawStrokeSymbol('j', &corner, 1, 10, &width, 2, nullptr, 1.0, nullptr), 0);
    EXPECT_EQ(g_calls.size(), 1u);
}

} // namespace
