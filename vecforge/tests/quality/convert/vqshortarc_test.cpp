/*
 * vqshortarc_test.cpp - a short arc of a large circle keeps its circle.  Over a sweep of 30 or
 * 60 degrees the circle fit sees only a shallow bow, and a fit that takes the points' noise for
 * curvature reads a smaller circle through the right ends.  The pictures are arcs of the
 * circles suite's page of arcs, converted in a window of their own.
 */
#include "vqconvert.h"
#include "vqdraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct ShortArc {
    const char* name;
    const char* variant;   /* clean, salt or jitter, as the quality run degrades the page */
    double cx, cy, radius; /* the truth arc, within a pixel */
};

void PrintTo(const ShortArc& c, std::ostream* os) {
    *os << c.name;
}

const VqDrawing& arcsPage() {
    static const VqDrawing page = vqMakeSuite("circles", 55)[2];
    return page;
}

class SuiteArcs : public ::testing::TestWithParam<ShortArc> {};

/* The arc comes out with its centre, radius and both ends within 2 pixels of the truth. */
TEST_P(SuiteArcs, KeepTheirCircle) {
    const ShortArc& c = GetParam();
    const VqShape* truth = nullptr;
    for (const VqEntity& e : arcsPage().entities)
        if (e.shape.kind == VQ_ARC && std::hypot(e.shape.p[0] - c.cx, e.shape.p[1] - c.cy) < 1 &&
            std::fabs(e.shape.p[2] - c.radius) < 1)
            truth = &e.shape;
    ASSERT_NE(truth, nullptr);
    const double cx = truth->p[0], cy = truth->p[1], r = truth->p[2];
    const double a0 = truth->p[3], a1 = truth->p[3] + truth->p[4];
    const double ends[4] = {cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1),
                            cy + r * std::sin(a1)};
    int x0 = static_cast<int>(std::min(ends[0], ends[2])) - 30;
    int y0 = static_cast<int>(std::min(ends[1], ends[3])) - 30;
    int x1 = static_cast<int>(std::max(ends[0], ends[2])) + 30;
    int y1 = static_cast<int>(std::max(ends[1], ends[3])) + 30;
    PackedPage page = vqRender(arcsPage());
    const std::string variant = c.variant;
    if (variant == "salt") page = vqSaltAndPepper(page, 0.005, 55 + 2);
    if (variant == "jitter") page = vqJitter(page, 55 + 2);
    std::vector<VqRecord> out;
    ASSERT_EQ(vqConvert(vqWindow(page, x0, y0, x1 - x0, y1 - y0), VqParams(), &out), 0);
    int found = 0;
    for (const VqRecord& rec : out) {
        VqShape s;
        if (!vqRecordShape(rec, &s) || s.kind != VQ_ARC || s.p[2] < r / 2) continue;
        found++;
        double ox = s.p[0] + x0, oy = s.p[1] + y0, orr = s.p[2];
        EXPECT_LE(std::hypot(ox - cx, oy - cy), 2) << "centre " << ox << " " << oy;
        EXPECT_LE(std::fabs(orr - r), 2) << "radius " << orr;
        for (double a : {s.p[3], s.p[3] + s.p[4]}) {
            double ex = ox + orr * std::cos(a), ey = oy + orr * std::sin(a);
            double near = std::min(std::hypot(ex - ends[0], ey - ends[1]),
                                   std::hypot(ex - ends[2], ey - ends[3]));
            EXPECT_LE(near, 2) << "end " << ex << " " << ey;
        }
    }
    EXPECT_EQ(found, 1);
}

INSTANTIATE_TEST_SUITE_P(Circles, SuiteArcs,
                         ::testing::Values(ShortArc{"r250_30_salt", "salt", 280.0, 1400.6, 250},
                                           ShortArc{"r250_30_clean", "clean", 280.0, 1400.6, 250},
                                           ShortArc{"r100_30_jitter", "jitter", 280.4, 840.4, 100},
                                           ShortArc{"r100_90_clean", "clean", 1400.8, 840.5, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
