/*
 * vqfillet_test.cpp - a rounded corner between two straight sides, converted alone.  A fillet
 * whose bend spans two partition segments or more is read as an arc touching both sides.  A
 * smaller one gives too few segments for a circle and comes out as straight pieces (a limit of
 * the 2-pixel partition, kept); line merging must not take those into a side, which would tilt
 * the side and carry its end round the corner.
 */
#include "vqconvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct FilletCase {
    const char* name;
    double radius, width;
    double phaseX, phaseY; /* of the sharp corner */
    bool arc;              /* comes out as an arc between the sides */
    bool sidesHold;        /* both sides end within half the radius of their tangent points */
};

void PrintTo(const FilletCase& c, std::ostream* os) {
    *os << c.name;
}

/* A vertical side rising from the fillet and a horizontal one running right of it, 160 pixels
 * from the sharp corner (cx, cy), the fillet a quarter turn between them. */
VqDrawing drawCorner(double cx, double cy, double r, double w) {
    VqDrawing d;
    d.name = "corner";
    d.columns = d.rows = 260;
    d.ink.push_back({VQ_LINE, {cx, cy - r, cx, cy - 160}, w});
    d.ink.push_back({VQ_LINE, {cx + r, cy, cx + 160, cy}, w});
    d.ink.push_back({VQ_ARC, {cx + r, cy - r, r, M_PI / 2, M_PI / 2}, w});
    return d;
}

class SmallFillets : public ::testing::TestWithParam<FilletCase> {};

TEST_P(SmallFillets, SidesEndWhereTheBendBegins) {
    const FilletCase& c = GetParam();
    double cx = 60 + c.phaseX, cy = 200 + c.phaseY;
    std::vector<VqRecord> out;
    ASSERT_EQ(vqConvert(vqRender(drawCorner(cx, cy, c.radius, c.width)), VqParams(), &out), 0);
    bool arc = false;
    double up = -1, side = -1; /* how far each side runs past its tangent point */
    for (const VqRecord& r : out) {
        arc = arc || (r.code & 15) == 2;
        if ((r.code & 15) != 1) continue;
        double x1 = r.v[0] / 1024.0 + 0.5, y1 = r.v[1] / 1024.0 + 0.5;
        double x2 = r.v[2] / 1024.0 + 0.5, y2 = r.v[3] / 1024.0 + 0.5;
        if (std::fabs(x1 - x2) > 100) side = cx + c.radius - std::min(x1, x2);
        if (std::fabs(y1 - y2) > 100) up = std::max(y1, y2) - (cy - c.radius);
    }
    ASSERT_TRUE(up > -c.radius && side > -c.radius) << "a side is missing";
    EXPECT_EQ(arc, c.arc);
    if (c.sidesHold)
        EXPECT_LT(std::max(up, side), c.radius / 2) << "up " << up << ", side " << side;
    else
        EXPECT_GT(std::max(up, side), c.radius / 2) << "up " << up << ", side " << side;
}

INSTANTIATE_TEST_SUITE_P(Corners, SmallFillets,
                         ::testing::Values(FilletCase{"r20_w2", 20, 2, .3, .7, true, true},
                                           FilletCase{"r10_w3", 10, 3, .92, .5, false, true},
                                           FilletCase{"r10_w2", 10, 2, .3, .7, false, true},
                                           FilletCase{"r10_w4", 10, 4, .3, .7, false, true},
                                           FilletCase{"r5_w2", 5, 2, .3, .7, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
