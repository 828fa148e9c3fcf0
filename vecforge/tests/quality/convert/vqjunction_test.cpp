/*
 * vqjunction_test.cpp - lines meeting at one hub: the spokes of a star end on one common point
 * and lines crossing at one point come out whole, as far as the joining rules reach.
 */
#include "vqconvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180;

/* n lines of width w through or out of (200.3, 200.6), the first at a0 degrees: spokes of
 * length 110 when spokes, else whole lines of length 220 centred on the hub. */
VqDrawing hub(int n, double a0, double w, bool spokes) {
    VqDrawing d;
    d.columns = 400, d.rows = 400;
    const double cx = 200.3, cy = 200.6;
    for (int k = 0; k < n; k++) {
        double a = (a0 + (spokes ? 360.0 : 180.0) * k / n) * kDeg;
        double dx = 110 * std::cos(a), dy = -110 * std::sin(a);
        VqShape s{VQ_LINE, {spokes ? cx : cx - dx, spokes ? cy : cy - dy, cx + dx, cy + dy}, w};
        d.ink.push_back(s);
        d.entities.push_back({s, 0});
    }
    d.junctions = {cx, cy};
    return d;
}

/* What the conversion gives at a hub.  Up to eight line ends meet on one common point (the
 * stars once stopped 3 to 5 pixels short of the hub from seven spokes on, each end on a junction
 * of its own); eight spokes of width 5 come out whole but end a pixel or so apart, the weighted
 * common point refusing them.  Lines crossing at one point where three or more meet are broken
 * there, a piece each side: a limit kept. */
enum HubOutcome { WHOLE, WHOLE_APART, BROKEN_AT_HUB };

struct HubCase {
    int n;
    bool spokes;
    double w;
    HubOutcome outcome;
};

class HubLines : public ::testing::TestWithParam<HubCase> {};

TEST_P(HubLines, LinesMeetingAtOnePoint) {
    const HubCase c = GetParam();
    VqDrawing d = hub(c.n, 15, c.w, c.spokes);
    std::vector<VqRecord> out;
    ASSERT_EQ(vqConvert(vqRender(d), VqParams(), &out), 0);
    VqSums sums;
    vqScore(d, vqRender(d), out, &sums);
    VqFigures f = vqFinish(sums);
    switch (c.outcome) {
    case WHOLE:
        EXPECT_EQ(f.matched, c.n);
        EXPECT_EQ(f.records, c.n);
        EXPECT_EQ(f.junctionCoincidence, 1.0);
        break;
    case WHOLE_APART:
        EXPECT_EQ(f.matched, c.n);
        EXPECT_EQ(f.records, c.n);
        break;
    case BROKEN_AT_HUB:
        EXPECT_EQ(f.matched, 0);
        EXPECT_EQ(f.records, 2 * c.n);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    StarsAndCrossings, HubLines,
    ::testing::Values(HubCase{5, true, 3, WHOLE}, HubCase{6, true, 3, WHOLE},
                      HubCase{6, true, 5, WHOLE}, HubCase{7, true, 3, WHOLE},
                      HubCase{8, true, 3, WHOLE}, HubCase{7, true, 5, WHOLE},
                      HubCase{8, true, 5, WHOLE_APART}, HubCase{2, false, 3, WHOLE},
                      HubCase{3, false, 3, BROKEN_AT_HUB}, HubCase{4, false, 3, BROKEN_AT_HUB},
                      HubCase{4, false, 5, BROKEN_AT_HUB}),
    [](const auto& info) {
        char name[40];
        snprintf(name, sizeof name, "%s%dW%d", info.param.spokes ? "Star" : "Cross", info.param.n,
                 (int)info.param.w);
        return std::string(name);
    });

/* A line with one pixel of pepper on its centre comes back as one record: the tracer splits it
 * at the hole into two long collinear halves meeting at a plain point, which the
 * desegmentation once kept apart (it joined two pieces only at a crossing or T). */
TEST(NotchedLine, APepperHoleDoesNotPartALine) {
    /* lines of the junctions suite under salt, moved to the page's corner, and the pixel the
     * salt knocked out of each */
    struct Case {
        double x1, y1, x2, y2, w;
        int hx, hy;
    } cases[] = {{50.9, 200.5, 130.9, 61.9, 3, 99, 117}, {50.6, 20.9, 105.6, 116.2, 3, 86, 82}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.hx);
        VqDrawing d;
        d.columns = 200, d.rows = 260;
        VqShape s{VQ_LINE, {k.x1, k.y1, k.x2, k.y2}, k.w};
        d.ink.push_back(s);
        d.entities.push_back({s, 0});
        PackedPage page = vqRender(d);
        ASSERT_TRUE(page.pixel(k.hx, k.hy));
        page.row(k.hy)[k.hx >> 3] &= static_cast<uint8_t>(~(0x80 >> (k.hx & 7)));
        std::vector<VqRecord> out;
        ASSERT_EQ(vqConvert(page, VqParams(), &out), 0);
        VqSums sums;
        vqScore(d, page, out, &sums);
        VqFigures f = vqFinish(sums);
        EXPECT_EQ(f.matched, 1);
        EXPECT_EQ(f.records, 1);
    }
}

} // namespace
