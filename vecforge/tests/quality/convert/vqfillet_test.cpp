/*
 * vqfillet_test.cpp - a rounded corner between two straight sides, converted alone.  A fillet
 * whose bend spans two partition segments or more is read as an arc touching both sides.  A
 * smaller one gives too few segments for a circle and comes out as straight pieces (a limit of
 * the 2-pixel partition, kept); line merging must not take those into a side, which would tilt
 * the side and carry its end round the corner.  Where the arc is found, it and its sides meet at
 * the tangent points, wherever the partition happened to break the bend.
 */
#include "vqconvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

/* The quality run's settings that the corner conversions depend on, with promotion on. */
VqParams qualityParams() {
    VqParams params;
    params.orthoTolerance = 2;
    params.gridTolerance = 0;
    params.alignTolerance = 20;
    params.promoteAlignments = 1;
    return params;
}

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

/* Two sides from the sharp corner (cx, cy), one running right and one at the inside angle,
 * rounded by a fillet of radius r; the sides and the arc are the drawing's entities. */
VqDrawing drawRounded(double cx, double cy, double inside, double r, double w) {
    const double a = inside * M_PI / 180, len = 160;
    double u1x = 1, u1y = 0, u2x = std::cos(a), u2y = -std::sin(a);
    double t = r / std::tan(a / 2), m = r / std::sin(a / 2);
    double bx = u1x + u2x, by = u1y + u2y, bl = std::hypot(bx, by);
    double ox = cx + bx / bl * m, oy = cy + by / bl * m;
    double t1x = cx + u1x * t, t1y = cy + u1y * t, t2x = cx + u2x * t, t2y = cy + u2y * t;
    double s1 = std::atan2(t1y - oy, t1x - ox), s2 = std::atan2(t2y - oy, t2x - ox);
    double sweep = std::fmod(s2 - s1 + 4 * M_PI, 2 * M_PI);
    if (sweep > M_PI) { /* the short way round, from the other end */
        std::swap(s1, s2);
        sweep = 2 * M_PI - sweep;
    }
    VqDrawing d;
    d.name = "rounded";
    d.columns = d.rows = 260;
    if (inside > 90) d.columns = 320; /* the slanted side runs back left of the corner */
    for (const VqShape& s : {VqShape{VQ_LINE, {t1x, t1y, cx + len, cy}, w},
                             VqShape{VQ_LINE, {t2x, t2y, cx + u2x * len, cy + u2y * len}, w},
                             VqShape{VQ_ARC, {ox, oy, r, s1, sweep}, w}}) {
        d.ink.push_back(s);
        d.entities.push_back({s, 0});
    }
    return d;
}

struct RoundedCase {
    const char* name;
    double inside, radius, width;
    double phaseX, phaseY;
    std::vector<std::pair<int, int>> holes = {}; /* pixels cleared, as pepper noise does */
};

void PrintTo(const RoundedCase& c, std::ostream* os) {
    *os << c.name;
}

class RoundedCorners : public ::testing::TestWithParam<RoundedCase> {};

/* Corners where the partition broke the bend up to 7 pixels short of a tangent point: the side
 * ran on over the arc's last pixels (or, with the arc's end there, cut the circle that far off),
 * and neither the side nor the arc ended within reach of its truth. */
TEST_P(RoundedCorners, ArcAndSidesMeetAtTheTangentPoints) {
    const RoundedCase& c = GetParam();
    double cx = (c.inside > 90 ? 100 : 40) + c.phaseX;
    VqDrawing d = drawRounded(cx, 220 + c.phaseY, c.inside, c.radius, c.width);
    PackedPage page = vqRender(d);
    for (auto [x, y] : c.holes)
        page.row(y)[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
    const VqParams params = qualityParams();
    std::vector<VqRecord> out;
    ASSERT_EQ(vqConvert(page, params, &out), 0);
    for (size_t k = 0; k < d.entities.size(); k++) {
        VqDrawing one = d;
        one.entities = {d.entities[k]};
        VqSums sums;
        vqScore(one, page, out, &sums);
        EXPECT_EQ(sums.matched, 1) << (k == 2   ? "the arc"
                                       : k == 0 ? "the level side"
                                                : "the slanted side");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fillets, RoundedCorners,
    ::testing::Values(
        RoundedCase{"i70_r20_w2", 70, 20, 2, .55, .4},
        RoundedCase{"i70_r30_w2", 70, 30, 2, .66, .1},
        RoundedCase{"i70_r30_w4", 70, 30, 4, .66, .99},
        /* a bend short enough to fit a line: a flat arc */
        RoundedCase{"i90_r20_w4", 90, 20, 4, .7, .2},
        RoundedCase{"i90_r20_w4_whole", 90, 20, 4, 0, 0},
        /* a bend left as one chord between the sides */
        RoundedCase{"i110_r20_w4", 110, 20, 4, 0, 0},
        RoundedCase{"i110_r20_w4_b", 110, 20, 4, .3, .7},
        RoundedCase{"i110_r20_w2", 110, 20, 2, 0, 0},
        RoundedCase{"i110_r20_w2_b", 110, 20, 2, .9, .2},
        /* holes in the bend cut the vertical side off 6 pixels past the tangent point */
        RoundedCase{"i90_r30_w4_holes", 90, 30, 4, .2, .7, {{42, 199}, {45, 209}, {59, 217}}}),
    [](const auto& info) { return std::string(info.param.name); });

/* Corners of the fillets suite under noise, each converted in its own 260-pixel cell as the
 * quality run has it: whether the fillet's arc matches its truth (centre, radius and both ends
 * within reach).  The misses are limits, each with the step it comes from. */
struct SuiteCorner {
    const char* name;
    const char* variant;
    double cx, cy, radius; /* the truth arc */
    bool found;
};

void PrintTo(const SuiteCorner& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<VqDrawing>& filletsSuite() {
    static const std::vector<VqDrawing> suite = vqMakeSuite("fillets", 55);
    return suite;
}

class SuiteCorners : public ::testing::TestWithParam<SuiteCorner> {};

TEST_P(SuiteCorners, FilletArcs) {
    const SuiteCorner& c = GetParam();
    const VqDrawing& drawing = filletsSuite()[0];
    const VqShape* truth = nullptr;
    for (const VqEntity& e : drawing.entities)
        if (e.shape.kind == VQ_ARC && std::hypot(e.shape.p[0] - c.cx, e.shape.p[1] - c.cy) < 1 &&
            std::fabs(e.shape.p[2] - c.radius) < 1)
            truth = &e.shape;
    ASSERT_NE(truth, nullptr);
    PackedPage page = vqRender(drawing);
    const std::string variant = c.variant;
    if (variant == "salt") page = vqSaltAndPepper(page, 0.005, 55);
    if (variant == "jitter") page = vqJitter(page, 55);
    const int x0 = static_cast<int>(c.cx / 260) * 260, y0 = static_cast<int>(c.cy / 260) * 260;
    PackedPage cell = vqWindow(page, x0, y0, 260, 260);
    const VqParams params = qualityParams();
    std::vector<VqRecord> out;
    ASSERT_EQ(vqConvert(cell, params, &out), 0);
    VqDrawing one;
    one.columns = one.rows = 260;
    VqShape arc = *truth;
    arc.p[0] -= x0;
    arc.p[1] -= y0;
    one.entities = {{arc, 0}};
    VqSums sums;
    vqScore(one, cell, out, &sums);
    EXPECT_EQ(sums.matched == 1, c.found);
}

INSTANTIATE_TEST_SUITE_P(
    Fillets, SuiteCorners,
    ::testing::Values(
        /* holes in the bend cut the vertical side off 6 pixels into it */
        SuiteCorner{"i90_r30_w4_salt", "salt", 381.2, 438.7, 30, true},
        /* the slanted side's chain stops 8 pixels short of the tangent point, and the arc's end
         * meets it there; the side touches the circle within 2 pixels */
        SuiteCorner{"i70_r20_w2_jitter", "jitter", 120.1, 708.4, 20, true},
        /* limit: single specks on the bend of a 2-pixel stroke pull its skeleton a pixel toward
         * them, and the circle of the bend's points has its centre 2.4 pixels off */
        SuiteCorner{"i70_r20_w2_salt", "salt", 120.1, 708.4, 20, false},
        /* limit: a hole in the level side 10 pixels past the tangent point splits it there, and
         * the side's first piece holds the bend's last pixels within a pixel: the bend stays one
         * chord, where an arc needs two */
        SuiteCorner{"i110_r20_w4_salt", "salt", 885.8, 968.4, 20, false},
        /* limit: three holes in the bend make loops that cut it into three chains, none holding
         * two chords of it; the sides meet in a sharp corner */
        SuiteCorner{"i110_r30_w4_salt", "salt", 1412.2, 958.3, 30, false},
        /* the bend's two chords fit a circle within 133/256 pixel, over the half pixel of a
         * clean stroke: the jittered edges alone move the skeleton that much, and the spread of
         * the stroke's width there lets the arc grow */
        SuiteCorner{"i90_r30_w4_jitter", "jitter", 381.2, 438.7, 30, true},
        /* a neck of two pixels cut the ridge a pixel into the bend, and spurs of the jittered
         * edge cut it into chains of one chord each: the ridge runs through the neck and the
         * spurs within the stroke's half width and two pixels go */
        SuiteCorner{"i90_r20_w4_jitter", "jitter", 1931.4, 188.7, 20, true},
        /* limit: a spur cuts the slanted side off before the bend; the bend's arc, a flat arc
         * with no side before it in its chain, cannot be told from a chamfer and is straight */
        SuiteCorner{"i70_r30_w2_jitter", "jitter", 654.5, 698.1, 30, false},
        /* the bend's first third stayed in the slanted side's chain, cut off at a spur, and the
         * arc fitted the rest with its centre 3.6 pixels off; the spur goes */
        SuiteCorner{"i70_r30_w4_jitter", "jitter", 914.5, 699.0, 30, true},
        /* limit: the scan cuts a bump's spur of two steps at (359, 718) into two chains of a
         * step each; pruning takes the outer one and marks their node, so the inner one stays
         * as a stub, and its junction at (361, 717) ends the bend's chain after 14 steps, one
         * chord.  A jittered stroke's spur goes only where the stroke runs straight on, and the
         * bend's two chains there head 144 degrees apart over 6 steps, under the 150 of a
         * straight run.  Without the stub the bend's chords from (360, 704) over (362, 720) to
         * (371, 727) fit a circle within 170/256 pixel, over the growth's limit of 145/256: the
         * skeleton stands up to 1.7 pixels off the drawn circle, more than the spread of the
         * stroke's width reads */
        SuiteCorner{"i70_r20_w4_jitter", "jitter", 379.6, 708.4, 20, false},
        /* limit: the sides and the bend are one chain; the partition leaves the bend in chords
         * (866, 974)-(867, 977)-(872, 984)-(876, 986), the level side taking its last 10
         * pixels, and the skeleton kinks at (867, 977) and (872, 984): the circles of the two
         * pairs fit within 300/256 and 197/256 pixel, over the growth's limits of 127/256 and
         * 142/256, and the sides meet in a corner */
        SuiteCorner{"i110_r20_w4_jitter", "jitter", 885.8, 968.4, 20, false},
        /* limit: the arc holds the bend's second half only, and the refit through the ends the
         * junctions gave it reads radius 49 */
        SuiteCorner{"i110_r30_w4_jitter", "jitter", 1412.2, 958.3, 30, false},
        /* the side's chain and the arc ended at two junctions 2.8 pixels apart where a spur's
         * blob was, and the arc's end fell 4 pixels short; the spur goes */
        SuiteCorner{"i110_r30_w2_jitter", "jitter", 1152.7, 958.2, 30, true},
        /* limit: bumps of the jittered edges leave spurs whose bases pull the bend's skeleton
         * 1.5 pixels inwards at (1394, 202) and outwards at (1392, 204); pruned, the spurs
         * leave that zigzag, whose chords fit no circle of radius 8 or more within the
         * growth's limit (the whole bend's pixels fit none closer than 0.7 pixel); the side
         * runs on 6 pixels past its tangent point and one chord cuts the rest of the bend */
        SuiteCorner{"i90_r10_w4_jitter", "jitter", 1401.9, 198.5, 10, false},
        /* limit: the jitter breaks the 2-pixel stroke 4 and 7 pixels before the tangent
         * point; the bend's own part of the ink partitions into two chords that one circle
         * fits within 0.6 pixel, and the growth keeps half a pixel, as the stroke's width
         * samples read the same one-pixel distance wherever its runs' ends moved; taken, the
         * circle reads radius 8 with its centre 2.3 pixels off */
        SuiteCorner{"i110_r10_w2_jitter", "jitter", 1665.7, 458.8, 10, false},
        /* limit: spurs of the jittered edges make two junctions 2 pixels apart in the bend;
         * the slanted side's chain keeps the bend's first fifth, and the bend's chain is one
         * chord over the next half, which merges into the level side with the rest */
        SuiteCorner{"i110_r10_w4_jitter", "jitter", 1925.5, 459.0, 10, false}),
    [](const auto& info) { return std::string(info.param.name); });

/* A straight cut across a corner, c pixels back along each side: three lines, never an arc.  Its
 * skeleton bends a little where the cut meets a side, and partitioned finer, or taken for a
 * fillet the sides touch, a cut and a side's first pixels fit a circle too. */
struct ChamferCase {
    const char* name;
    double inside, cut, width;
};

void PrintTo(const ChamferCase& c, std::ostream* os) {
    *os << c.name;
}

class Chamfers : public ::testing::TestWithParam<ChamferCase> {};

TEST_P(Chamfers, StayStraight) {
    const ChamferCase& c = GetParam();
    const double a = c.inside * M_PI / 180, cx = c.inside > 90 ? 100 : 40, cy = 220;
    double u2x = std::cos(a), u2y = -std::sin(a);
    VqDrawing d;
    d.name = "chamfer";
    d.columns = 320;
    d.rows = 260;
    d.ink = {VqShape{VQ_LINE, {cx + c.cut, cy, cx + 160, cy}, c.width},
             VqShape{VQ_LINE,
                     {cx + u2x * c.cut, cy + u2y * c.cut, cx + u2x * 160, cy + u2y * 160},
                     c.width},
             VqShape{VQ_LINE, {cx + c.cut, cy, cx + u2x * c.cut, cy + u2y * c.cut}, c.width}};
    const VqParams params = qualityParams();
    std::vector<VqRecord> out;
    ASSERT_EQ(vqConvert(vqRender(d), params, &out), 0);
    int lines = 0;
    for (const VqRecord& r : out) {
        EXPECT_NE(r.code & 15, 2) << vqFormatRecord(r);
        lines += (r.code & 15) == 1;
    }
    EXPECT_GE(lines, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Corners, Chamfers,
    ::testing::Values(ChamferCase{"i90_c30_w4", 90, 30, 4}, ChamferCase{"i90_c10_w4", 90, 10, 4},
                      ChamferCase{"i90_c6_w4", 90, 6, 4}, ChamferCase{"i110_c10_w2", 110, 10, 2},
                      ChamferCase{"i110_c6_w2", 110, 6, 2}, ChamferCase{"i70_c20_w4", 70, 20, 4}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
