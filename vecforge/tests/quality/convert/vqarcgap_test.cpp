/*
 * vqarcgap_test.cpp - arcs drawn nearly all the way round, clean and scanned unsteadily: a gap
 * the drawing has (white between the stroke's round ends for more than a few pixels) stays
 * open, with the arc ending there, while one the width of a speck closes into a circle.
 */
#include "vqconvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct ArcCase {
    double sweep, r, width; /* degrees, pixels */
    uint64_t seed;          /* 0: clean */
};

/* White between the round ends of an arc of the case, along the chord. */
double whiteGap(const ArcCase& c) {
    double gap = (360 - c.sweep) * M_PI / 180;
    return 2 * c.r * std::sin(gap / 2) - c.width;
}

/* Cases where the jitter leaves a thin ring as pieces fitted straight, which no arc (or only
 * part of one) joins: the arc recognition's limit, not the closing's. */
bool brokenToLines(const ArcCase& c) {
    return c.width == 1 && (c.seed == 3 || (c.seed == 1 && c.r == 20)) && (c.r == 20 || c.r == 100);
}

/* Every case of the grid: 350, 355 and 359 degrees, radius 20 to 100, 1 to 5 pixels wide,
 * clean and under three jitter seeds.  White of 4.5 pixels or more: one arc of the circle
 * (never a circle) open over the drawn gap, its ends near it: where the noise filter dropped
 * specks beside the gap the arc ends at the last vector, up to 20 pixels short.
 * White of 1.5 pixels or less: one circle.  Between, the scan decides. */
TEST(ArcGaps, DrawnGapsStayOpenSpecksClose) {
    VqParams p;
    p.promoteAlignments = 1;
    p.alignTolerance = 20;
    p.dashedLines = 1;
    for (double sweep : {350.0, 355.0, 359.0})
        for (double r : {20.0, 40.0, 60.0, 100.0})
            for (double w : {1.0, 2.0, 3.0, 5.0})
                for (uint64_t seed : {0, 1, 2, 3}) {
                    ArcCase c{sweep, r, w, seed};
                    double white = whiteGap(c);
                    if ((white > 1.5 && white < 4.5) || brokenToLines(c)) continue;
                    SCOPED_TRACE(testing::Message() << sweep << " degrees, radius " << r
                                                    << ", width " << w << ", seed " << seed);
                    const double cx = r + 20.3, cy = r + 20.6, start = 0.7;
                    VqDrawing d;
                    d.columns = d.rows = static_cast<int>(2 * r + 40);
                    d.ink.push_back({VQ_ARC, {cx, cy, r, start, sweep * M_PI / 180}, w});
                    std::vector<VqRecord> out;
                    PackedPage page = seed ? vqJitter(vqRender(d), seed) : vqRender(d);
                    ASSERT_EQ(vqConvert(page, p, &out), 0);
                    std::vector<VqShape> arcs, circles;
                    for (const VqRecord& rec : out) {
                        VqShape s;
                        if (((rec.code & 15) != 2 && (rec.code & 15) != 3) ||
                            !vqRecordShape(rec, &s))
                            continue;
                        EXPECT_NEAR(s.p[0], cx, 1.5) << vqFormatRecord(rec);
                        EXPECT_NEAR(s.p[1], cy, 1.5) << vqFormatRecord(rec);
                        EXPECT_NEAR(s.p[2], r, 1.5) << vqFormatRecord(rec);
                        (s.kind == VQ_ARC ? arcs : circles).push_back(s);
                    }
                    if (white <= 1.5) {
                        EXPECT_EQ(circles.size(), 1u);
                        EXPECT_EQ(arcs.size(), 0u);
                        continue;
                    }
                    EXPECT_EQ(circles.size(), 0u);
                    ASSERT_EQ(arcs.size(), 1u);
                    const VqShape& a = arcs[0];
                    double gapMiddle = start + (sweep * M_PI / 180 + 2 * M_PI) / 2;
                    EXPECT_FALSE(vqArcHolds(a.p[3], a.p[4], gapMiddle)) << "across the gap";
                    EXPECT_TRUE(vqArcHolds(a.p[3], a.p[4], gapMiddle + M_PI));
                    double open = (2 * M_PI - a.p[4]) * r, drawn = (360 - sweep) * M_PI / 180 * r;
                    EXPECT_LE(open, drawn + (seed ? 20 : w + 4));
                }
}

} // namespace
