/*
 * vqring_test.cpp - circles traced whole come out as circles with the plain settings as with
 * the promotion: a pinhole in the stroke or a speck on it parts the centre line, and the pieces
 * join back into an arc whose ends meet round the circle; an arc with a gap the drawing has
 * stays an arc.
 */
#include "vqconvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

enum Flaw { PINHOLES, SPECK, GAP };

struct RingCase {
    const char* name;
    double r, width;
    Flaw flaw;
};

void setPixel(PackedPage& page, int x, int y, bool black) {
    uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    if (black)
        page.row(y)[x >> 3] |= bit;
    else
        page.row(y)[x >> 3] &= static_cast<uint8_t>(~bit);
}

/* The case's picture: a circle with white pixels punched into the middle of its stroke at
 * 40 and 200 degrees, a circle with a 3 x 3 speck against its outer edge at 70 degrees, or an
 * arc of the circle leaving 6 pixels of white between its round ends. */
PackedPage ringPicture(const RingCase& c, double cx, double cy) {
    VqDrawing d;
    d.columns = d.rows = static_cast<int>(2 * c.r + 40);
    if (c.flaw == GAP) {
        double gap = 2 * std::asin((c.width + 6) / 2 / c.r);
        d.ink.push_back({VQ_ARC, {cx, cy, c.r, 0.7, 2 * M_PI - gap}, c.width});
    } else {
        d.ink.push_back({VQ_CIRCLE, {cx, cy, c.r}, c.width});
    }
    PackedPage page = vqRender(d);
    auto at = [&](double degrees, double out, int* x, int* y) {
        double a = degrees * M_PI / 180;
        *x = static_cast<int>(std::floor(cx + (c.r + out) * std::cos(a)));
        *y = static_cast<int>(std::floor(cy + (c.r + out) * std::sin(a)));
    };
    int x, y;
    if (c.flaw == PINHOLES) {
        for (double a : {40.0, 200.0}) {
            at(a, 0, &x, &y);
            setPixel(page, x, y, false);
        }
    } else if (c.flaw == SPECK) {
        at(70, c.width / 2 + 1.5, &x, &y);
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++)
                setPixel(page, x + dx, y + dy, true);
    }
    return page;
}

const RingCase kRings[] = {
    {"small thick ring, pinholes", 16, 6, PINHOLES},
    {"small ring, pinholes", 16, 4, PINHOLES},
    {"ring, pinholes", 30, 5, PINHOLES},
    {"thick ring, pinholes", 44, 8, PINHOLES},
    {"large ring, pinholes", 94, 7, PINHOLES},
    {"ring, speck", 22, 5, SPECK},
    {"thick ring, speck", 40, 8, SPECK},
    {"thin ring, speck", 30, 3, SPECK},
    {"arc with a drawn gap", 30, 5, GAP},
    {"thick arc with a drawn gap", 60, 8, GAP},
};

/* One circle (or, for a drawn gap, one arc open over it) of the case's centre and radius, with
 * promotion off and on. */
/* Circles of radius 12 to 94 and pens of 2 to 8 pixels under salt and pepper (a pixel in 200
 * flipped, four seeds): one circle each, with promotion off and on.  Below radius 16 the
 * plain settings may leave a ring parted in two (two half arcs, or an arc and a chord), which
 * only the promotion's ring joining merges. */
TEST(PlainRings, SaltedCirclesClose) {
    for (double r : {12.0, 16.0, 22.0, 30.0, 44.0, 66.0, 94.0})
        for (double w : {2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0})
            for (uint64_t seed = 1; seed <= 4; seed++)
                for (int promote : {0, 1}) {
                    if (!promote && r < 16) continue;
                    SCOPED_TRACE(testing::Message()
                                 << "radius " << r << ", width " << w << ", seed " << seed
                                 << ", promotion " << promote);
                    const double cx = r + 20.3, cy = r + 20.6;
                    VqDrawing d;
                    d.columns = d.rows = static_cast<int>(2 * r + 40);
                    d.ink.push_back({VQ_CIRCLE, {cx, cy, r}, w});
                    VqParams p = vqQualityParams();
                    p.promoteAlignments = promote;
                    std::vector<VqRecord> out;
                    ASSERT_EQ(vqConvert(vqSaltAndPepper(vqRender(d), 0.005, seed), p, &out), 0);
                    int arcs = 0, circles = 0;
                    for (const VqRecord& rec : out) {
                        VqShape s;
                        if (!vqRecordShape(rec, &s) || (s.kind != VQ_ARC && s.kind != VQ_CIRCLE))
                            continue;
                        (s.kind == VQ_ARC ? arcs : circles)++;
                        EXPECT_NEAR(std::hypot(s.p[0] - cx, s.p[1] - cy), 0, 1.5)
                            << vqFormatRecord(rec);
                        EXPECT_NEAR(s.p[2], r, 1.5) << vqFormatRecord(rec);
                    }
                    EXPECT_EQ(circles, 1);
                    EXPECT_EQ(arcs, 0);
                }
}

TEST(PlainRings, TracedWholeIsACircle) {
    for (const RingCase& c : kRings)
        for (int promote : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.name << ", promotion " << promote);
            const double cx = c.r + 20.3, cy = c.r + 20.6;
            VqParams p = vqQualityParams();
            p.promoteAlignments = promote;
            std::vector<VqRecord> out;
            ASSERT_EQ(vqConvert(ringPicture(c, cx, cy), p, &out), 0);
            int arcs = 0, circles = 0;
            for (const VqRecord& rec : out) {
                VqShape s;
                if (!vqRecordShape(rec, &s) || (s.kind != VQ_ARC && s.kind != VQ_CIRCLE)) continue;
                EXPECT_NEAR(s.p[0], cx, 1.5) << vqFormatRecord(rec);
                EXPECT_NEAR(s.p[1], cy, 1.5) << vqFormatRecord(rec);
                EXPECT_NEAR(s.p[2], c.r, 1.5) << vqFormatRecord(rec);
                (s.kind == VQ_ARC ? arcs : circles)++;
            }
            EXPECT_EQ(circles, c.flaw == GAP ? 0 : 1);
            EXPECT_EQ(arcs, c.flaw == GAP ? 1 : 0);
        }
}

} // namespace
