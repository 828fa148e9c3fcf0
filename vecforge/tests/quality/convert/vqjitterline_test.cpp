/*
 * vqjitterline_test.cpp - straight strokes 5 to 12 pixels wide scanned unsteadily (each run's
 * ends moved by a pixel) come out as one line end to end.  The jagged edge grows spurs off the
 * centre line; a stroke parted at a bump's blob stayed two pieces whose fits met where they
 * happened to cross, up to 30 pixels from the blob, and on a wide stroke the stubs the scan left
 * of the spurs cut it into junction material that the output lost.
 */
#include "vqconvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct StrokeCase {
    double width, angle; /* pixels, degrees counter-clockwise */
    uint64_t seed;
};

/* Cases that came out in two pieces (5 pixels at 90 degrees, seed 1: the fits of the halves
 * crossed 30 pixels from the bump's blob, and the halves stayed apart there) or short of an end
 * (12 pixels at 90 degrees: the stubs left of the spurs made the lower half junction material),
 * and a few that came out whole before and must stay so. */
constexpr StrokeCase kCases[] = {
    {5, 90, 1},  {5, 90, 3},  {5, 30, 6},  {8, 30, 1},  {8, 30, 6},  {8, 60, 1},  {8, 45, 4},
    {12, 90, 1}, {12, 90, 2}, {12, 90, 6}, {12, 45, 1}, {12, 30, 5}, {12, 60, 2}, {12, 45, 4},
};

TEST(JitteredStrokes, ComeOutAsOneLine) {
    VqParams p;
    p.promoteAlignments = 1;
    p.alignTolerance = 20;
    p.dashedLines = 1;
    for (const StrokeCase& c : kCases) {
        SCOPED_TRACE(testing::Message()
                     << "width " << c.width << ", " << c.angle << " degrees, seed " << c.seed);
        const double cx = 80.3, cy = 80.6, half = 50;
        double dx = std::cos(c.angle * M_PI / 180) * half,
               dy = -std::sin(c.angle * M_PI / 180) * half;
        VqDrawing d;
        d.columns = d.rows = 160;
        d.ink.push_back({VQ_LINE, {cx - dx, cy - dy, cx + dx, cy + dy}, c.width});
        std::vector<VqRecord> out;
        ASSERT_EQ(vqConvert(vqJitter(vqRender(d), c.seed), p, &out), 0);
        const double reach = c.width / 2 + 1;
        int whole = 0;
        for (const VqRecord& r : out) {
            VqShape s;
            ASSERT_TRUE(vqRecordShape(r, &s)) << vqFormatRecord(r);
            if (s.kind == VQ_LINE) {
                double same = std::max(std::hypot(s.p[0] - (cx - dx), s.p[1] - (cy - dy)),
                                       std::hypot(s.p[2] - (cx + dx), s.p[3] - (cy + dy)));
                double swapped = std::max(std::hypot(s.p[2] - (cx - dx), s.p[3] - (cy - dy)),
                                          std::hypot(s.p[0] - (cx + dx), s.p[1] - (cy + dy)));
                if (std::min(same, swapped) <= reach) {
                    whole++;
                    continue;
                }
            }
            /* beside it at most a hair of the ragged edge, no longer than the stroke is wide */
            double extent =
                s.kind == VQ_LINE ? std::hypot(s.p[2] - s.p[0], s.p[3] - s.p[1]) : 2 * s.p[2];
            EXPECT_LE(extent, c.width + 2) << vqFormatRecord(r);
        }
        EXPECT_EQ(whole, 1);
    }
}

} // namespace
