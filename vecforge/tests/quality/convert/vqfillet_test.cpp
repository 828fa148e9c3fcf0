/*
 * vqfillet_test.cpp - a rounded corner between two straight sides, converted alone.  A fillet
 * whose bend spans two partition segments or more is read as an arc touching both sides; a
 * smaller one lies within the 2-pixel partition of one chord, which line merging takes into
 * the side before it: the sides run on into the bend and no arc comes out (a limit kept).
 */
#include "vqconvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace {

struct FilletCase {
    const char* name;
    double radius, width;
    bool arc; /* comes out as an arc between the sides */
};

void PrintTo(const FilletCase& c, std::ostream* os) {
    *os << c.name;
}

/* A vertical side rising from the fillet and a horizontal one running right of it, 160 pixels
 * from the sharp corner at an odd pixel phase, the fillet a quarter turn between them. */
struct Corner {
    double cx = 60.3, cy = 200.7, len = 160, r;
    double upX() const { return cx; }     /* the vertical side's tangent point */
    double upY() const { return cy - r; } /* (the horizontal side's is cx + r, cy) */
};

VqDrawing drawCorner(const Corner& c, double w) {
    VqDrawing d;
    d.name = "corner";
    d.columns = d.rows = 260;
    d.ink.push_back({VQ_LINE, {c.cx, c.cy - c.r, c.cx, c.cy - c.len}, w});
    d.ink.push_back({VQ_LINE, {c.cx + c.r, c.cy, c.cx + c.len, c.cy}, w});
    d.ink.push_back({VQ_ARC, {c.cx + c.r, c.cy - c.r, c.r, M_PI / 2, M_PI / 2}, w});
    return d;
}

class SmallFillets : public ::testing::TestWithParam<FilletCase> {};

TEST_P(SmallFillets, ComeOutAsArcsDownToTheirPartitionLimit) {
    const FilletCase& c = GetParam();
    Corner k;
    k.r = c.radius;
    std::vector<VqRecord> out;
    ASSERT_EQ(vqConvert(vqRender(drawCorner(k, c.width)), VqParams(), &out), 0);
    const VqRecord* arc = nullptr;
    double upEnd = 1e9; /* the vertical side's lower end, in continuous pixels */
    for (const VqRecord& r : out) {
        if ((r.code & 15) == 2) arc = &r;
        if ((r.code & 15) != 1) continue;
        double y1 = r.v[1] / 1024.0 + 0.5, y2 = r.v[3] / 1024.0 + 0.5;
        double x1 = r.v[0] / 1024.0 + 0.5, x2 = r.v[2] / 1024.0 + 0.5;
        if (std::fabs(x1 - x2) < std::fabs(y1 - y2)) upEnd = std::max(y1, y2);
    }
    ASSERT_LT(upEnd, 1e9) << "no vertical side";
    if (c.arc) {
        ASSERT_NE(arc, nullptr);
        EXPECT_NEAR(arc->v[2] / 1024.0, c.radius, 2);
        EXPECT_NEAR(upEnd, k.upY(), 2);
    } else {
        /* the limit: the bend is read into the sides, which run past their tangent points */
        EXPECT_EQ(arc, nullptr);
        EXPECT_GT(upEnd - k.upY(), c.radius / 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Corners, SmallFillets,
                         ::testing::Values(FilletCase{"r20_w2", 20, 2, true},
                                           FilletCase{"r10_w2", 10, 2, false},
                                           FilletCase{"r5_w2", 5, 2, false},
                                           FilletCase{"r10_w4", 10, 4, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
