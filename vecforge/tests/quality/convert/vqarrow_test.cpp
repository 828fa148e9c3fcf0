/*
 * vqarrow_test.cpp - filled arrow heads over 15 pixels long on a 2-pixel shaft, each alone on a
 * page as the quality run's head suite draws them: the conversion gives one triangle with its
 * tip and the middle of its base within 3 pixels of the drawn ones.  Each case is the smallest
 * picture of a way a large head was lost: the point of a slim head taken for the thin end of
 * its line and dropped, the tip of a triangle built on outlines through the centres of the rim
 * pixels falling short of a diagonal point, the last pixels of a point too thin to be painted into
 * the head's outline, a diagonal point broken into one-row pieces, and a base placed where the
 * shaft ends instead of where the head's ink begins.  A triangle of 100 pixels or fewer is
 * below the raster check's floor (a head of 89 pixels passes on a triangle of 126 held against
 * its ink); a bulge of a thick line is no head.  A head
 * of 100 to 200 pixels (length 20) differs from its triangle by little more than the rim of a
 * pixel that integer vertices and a centre line rounded off the ink's leave, which alone was a
 * fifth of their union.
 */
#include "vqconvert.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

/* A triangle record's three vertices in pixels of the page the window at (x0, y0) was cut
 * from, at pixel centres; the tip is the third. */
void triangleVertices(const VqRecord& r, int x0, int y0, double v[6]) {
    for (int k = 0; k < 6; k++)
        v[k] = r.v[k] / 1024.0 + 0.5 + (k % 2 ? y0 : x0);
}

/* The lines of the output whose two ends lie within a pixel of a triangle record: the head's
 * own stroke sent again over the head. */
int linesUnderHeads(const std::vector<VqRecord>& out) {
    auto near = [](const VqRecord& t, double x, double y) {
        double v[6];
        triangleVertices(t, 0, 0, v);
        double turn = (v[2] - v[0]) * (v[5] - v[1]) - (v[3] - v[1]) * (v[4] - v[0]);
        for (int k = 0; k < 3; k++) {
            const double *a = v + 2 * k, *b = v + 2 * ((k + 1) % 3);
            double side = ((b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])) *
                          (turn > 0 ? 1 : -1) / std::hypot(b[0] - a[0], b[1] - a[1]);
            if (side < -1) return false;
        }
        return true;
    };
    int n = 0;
    for (const VqRecord& t : out)
        for (const VqRecord& r : out)
            if ((t.code & 15) == 4 && (r.code & 15) == 1 &&
                near(t, r.v[0] / 1024.0 + 0.5, r.v[1] / 1024.0 + 0.5) &&
                near(t, r.v[2] / 1024.0 + 0.5, r.v[3] / 1024.0 + 0.5))
                n++;
    return n;
}

struct HeadCase {
    double length, spread, angle; /* base width = length * spread; angle in degrees, y down */
    bool found;
    double px = 0.3, py = 0.6; /* where the head's middle falls in its pixel */
    bool pinholes = false;     /* three pixels inside the head dropped out, as salt leaves them */
};

void PrintTo(const HeadCase& c, std::ostream* os) {
    *os << "length " << c.length << " spread " << c.spread << " angle " << c.angle;
}

class LargeArrowHeads : public ::testing::TestWithParam<HeadCase> {};

TEST_P(LargeArrowHeads, ComeOutAsOneTriangleOnTheInk) {
    const HeadCase& c = GetParam();
    const double cx = 110 + c.px, cy = 110 + c.py, kDeg = M_PI / 180;
    double ux = std::cos(c.angle * kDeg), uy = std::sin(c.angle * kDeg);
    double half = c.length * c.spread / 2;
    double tip[2] = {cx + ux * c.length / 2, cy + uy * c.length / 2};
    double base[2] = {cx - ux * c.length / 2, cy - uy * c.length / 2};
    VqDrawing d;
    d.columns = d.rows = 220;
    d.ink.push_back({VQ_LINE, {base[0] - ux * 80, base[1] - uy * 80, base[0], base[1]}, 2});
    d.ink.push_back({VQ_TRIANGLE,
                     {tip[0], tip[1], base[0] - uy * half, base[1] + ux * half, base[0] + uy * half,
                      base[1] - ux * half},
                     0});
    VqParams p;
    p.arrowheads = 1;
    PackedPage page = vqRender(d);
    if (c.pinholes) /* on the head's axis a third of the way from its base, and either side */
        for (int k = -1; k <= 1; k++) {
            int x = int(cx - ux * c.length / 6 - uy * half * k / 3);
            int y = int(cy - uy * c.length / 6 + ux * half * k / 3);
            ASSERT_TRUE(page.pixel(x - 1, y) && page.pixel(x + 1, y) && page.pixel(x, y - 1) &&
                        page.pixel(x, y + 1));
            page.row(y)[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
        }
    std::vector<VqRecord> out;
    ASSERT_EQ(vqConvert(page, p, &out), 0);
    int triangles = 0;
    for (const VqRecord& r : out) {
        if ((r.code & 15) != 4) continue;
        triangles++;
        double v[6];
        triangleVertices(r, 0, 0, v);
        EXPECT_LE(std::hypot(v[4] - tip[0], v[5] - tip[1]), 3) << vqFormatRecord(r);
        EXPECT_LE(std::hypot((v[0] + v[2]) / 2 - base[0], (v[1] + v[3]) / 2 - base[1]), 3)
            << vqFormatRecord(r);
    }
    EXPECT_EQ(triangles, c.found ? 1 : 0);
    EXPECT_EQ(linesUnderHeads(out), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LargeArrowHeads,
    ::testing::Values(HeadCase{40, 0.5, 90, true}, /* slim: its point was dropped */
                      HeadCase{40, 1, 90, true},   /* the point's last pixels were unpainted */
                      HeadCase{40, 1, 35, true},   /* a diagonal point */
                      HeadCase{40, 1, 150, true},  /* the base behind the shaft's end */
                      HeadCase{30, 1, 0, true}, HeadCase{30, 0.5, 35, true},
                      HeadCase{40, 0.5, 150, true},
                      /* the outline through the rim pixels' centres put the tip 3.9 pixels
                       * short of a slim diagonal point */
                      HeadCase{40, 0.5, 35, true, 0.81, 0.96},
                      /* 200 pixels, twice the floor */
                      HeadCase{20, 1, 0, true}, HeadCase{20, 1, 35, true},
                      HeadCase{20, 1, 90, true}, HeadCase{20, 1, 0, true, 0.3, 0.4},
                      /* beyond the rim of a pixel 10 pixels of 197 differ: 5.4 % */
                      HeadCase{20, 1, 150, true, 0.49, 0.40},
                      HeadCase{20, 0.5, 0, true}, /* 100 pixels, just above the floor */
                      /* 89 pixels, but a triangle of 126 close to its ink: the rounded records
                       * of so small a head differ from it by over a third, the ink by a fifth */
                      HeadCase{20, 0.5, 35, true},
                      /* 80 pixels, the arrow suite's head of 20: under the raster check's floor
                       * of 100, a limit kept */
                      HeadCase{20, 0.4, 0, false},
                      /* dropouts inside the ink: the thinning ringed each with a loop */
                      HeadCase{30, 1, 0, true, 0.3, 0.6, true},
                      HeadCase{40, 1, 35, true, 0.3, 0.6, true},
                      HeadCase{40, 0.5, 90, true, 0.3, 0.6, true}),
    [](const auto& info) {
        char name[48];
        snprintf(name, sizeof name, "L%dS%dA%dP%dx%d%s", int(info.param.length),
                 int(info.param.spread * 10), int(info.param.angle), int(info.param.px * 100),
                 int(info.param.py * 100), info.param.pinholes ? "Pinholes" : "");
        return std::string(name);
    });

/* Heads of the head suite scanned unsteadily or salted, each cut out of the page with its
 * shaft's end: one triangle on the head, tip and base middle within 3 pixels of the drawn ones.
 * The scan
 * left a spur at the rear corner of head 26 (20 pixels long, 35 degrees): the base moved back
 * to the outline's rearmost vertex made a triangle a quarter larger than the ink.  On head 34
 * (30 pixels, 35 degrees) such a spur, four pixels long, was the spot's second line: it fits no
 * axis with the shaft and meets it at no corner, and the two-line rules gave up.  Salt cut the
 * shaft of head 44 (40 pixels, 150 degrees) 9 pixels before the head: the axis of that last
 * piece alone ran 6 degrees off and put the tip 4 pixels to the side.  The scan broke the point
 * of head 35 (30 pixels, 90 degrees) into a stub of 4 pixels, 2.6 wide, whose end lay 3.5
 * pixels short of the drawn tip; on head 43 (40 pixels, 90 degrees) that stub, slanting at 45
 * degrees, was the spot's one line, the shaft's end having come loose 2 pixels above it: the
 * stub gave the axis and no tip was found.  The scan left the point of head 40 (30 pixels, 150
 * degrees, half as wide) as a stub 4.6 pixels wide whose end lies 4.5 pixels short of the drawn
 * tip, with the point's last rows a pixel off the axis beyond it: its records look like a clean
 * slim head's, whose end is its tip, and only the picture shows the ink going on.  The scan
 * left a spur at the rear corner of head 28 (20 pixels, 150 degrees) that fits the whole
 * shaft's line: taken for the head line, it put the tip behind the base (cut out with the whole
 * shaft, as a shorter one fits the spur at no line).  Salt left the point of head 30 (20
 * pixels, 35 degrees, half as wide) as records that stop 2.8 pixels short of its ink: their
 * triangle, of 100 pixels or fewer, fell under the raster check's floor; with its tip where
 * the ink ends it has 101 and passes.  The thinning left the centre of clean head 18 (15
 * pixels, 35 degrees) as two junctions a pixel apart: their wide link, taken for a stroke the
 * head lay on, made a rear corner a bump of it, and with the corner trimmed no head was found.
 * The scan left a slim head of the sheet (35 pixels long, 12 wide) as five junctions down its
 * middle, each with a side bump: trimmed, the head came out as a line 3 pixels wide.  On a
 * dimension's head (36 pixels long, 12 wide) the bump beside the point's narrow junction goes,
 * as the wide part behind that junction is as long as a stroke: kept, it gave no head. */
enum Scan { CLEAN, SALT, JITTER };

const char* scanName(Scan s) {
    return s == CLEAN ? "Clean" : s == SALT ? "Salt" : "Jitter";
}

struct ScannedHead {
    Scan scan;
    int head;                         /* the head suite's triangle, counted from 1 */
    int size = 120;                   /* of the window cut out about the middle of its base */
    const char* suite = "arrowheads"; /* its first drawing */
};

void PrintTo(const ScannedHead& c, std::ostream* os) {
    *os << scanName(c.scan) << " " << c.suite << " head " << c.head;
}

std::string caseName(const ScannedHead& c) {
    std::string suite = c.suite == std::string("arrowheads") ? "" : c.suite;
    if (!suite.empty()) suite[0] = char(std::toupper(suite[0]));
    return scanName(c.scan) + suite + "Head" + std::to_string(c.head);
}

class ScannedHeads : public ::testing::TestWithParam<ScannedHead> {};

TEST_P(ScannedHeads, ComeOutAsOneTriangleOnTheInk) {
    const ScannedHead& c = GetParam();
    const VqDrawing suite = vqMakeSuite(c.suite, 55)[0];
    const PackedPage clean = vqRender(suite);
    const PackedPage page = c.scan == CLEAN  ? clean
                            : c.scan == SALT ? vqSaltAndPepper(clean, 0.005, 55)
                                             : vqJitter(clean, 55);
    int k = 0;
    const VqEntity* head = nullptr;
    for (const VqEntity& e : suite.entities)
        if (e.shape.kind == VQ_TRIANGLE && ++k == c.head) head = &e;
    ASSERT_TRUE(head);
    const std::vector<double>& t = head->shape.p; /* tip, then the base corners */
    const double base[2] = {(t[2] + t[4]) / 2, (t[3] + t[5]) / 2};
    const int size = c.size, x0 = int(base[0]) - size / 2, y0 = int(base[1]) - size / 2;
    const PackedPage window = vqWindow(page, x0, y0, size, size);
    VqParams p;
    p.arrowheads = 1;
    std::vector<VqRecord> out;
    ASSERT_EQ(vqConvert(window, p, &out), 0);
    int triangles = 0;
    for (const VqRecord& r : out) {
        if ((r.code & 15) != 4) continue;
        triangles++;
        double v[6];
        triangleVertices(r, x0, y0, v);
        EXPECT_LE(std::hypot(v[4] - t[0], v[5] - t[1]), 3) << vqFormatRecord(r);
        EXPECT_LE(std::hypot((v[0] + v[2]) / 2 - base[0], (v[1] + v[3]) / 2 - base[1]), 3)
            << vqFormatRecord(r);
    }
    EXPECT_EQ(triangles, 1);
    EXPECT_EQ(linesUnderHeads(out), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScannedHeads,
                         ::testing::Values(ScannedHead{JITTER, 26}, ScannedHead{JITTER, 34},
                                           ScannedHead{JITTER, 35}, ScannedHead{JITTER, 43},
                                           ScannedHead{JITTER, 40}, ScannedHead{SALT, 44},
                                           ScannedHead{JITTER, 28, 200}, ScannedHead{SALT, 30},
                                           ScannedHead{CLEAN, 18},
                                           ScannedHead{JITTER, 8, 120, "sheet"},
                                           ScannedHead{JITTER, 44, 120, "dimensions"}),
                         [](const auto& info) { return caseName(info.param); });

/* Thick lines on a turned sheet scanned unsteadily: the run ends bulge them into filled spots.
 * A frame line 6.6 pixels wide (the sheet turned by half a degree) bulges between a long stretch
 * and a short, slightly narrower one; taken as a head on that short stretch, with its base moved
 * back to the spot's outline, it passed as an arrow; a head no wider than the line behind it
 * keeps its base.  A line 8 pixels wide (turned by 3 degrees) bulges into a spot 12 pixels
 * across that is as close to a triangle as a small head: no wider than one and a half lines,
 * it is no head.  The ragged end of a line 2 pixels wide, heard against its ink, came as close
 * to a triangle 6 pixels wide and 20 long: no head is so little wider than its shaft.  A line 5
 * pixels wide (the sheet turned by 3 degrees) bulges into a spot 7.6 pixels across between two
 * pieces of its own line: the stretch beyond it, as wide as the line behind, passed as a head 9
 * pixels wide and 23 long.  The ragged end of a line 12 pixels wide passed as a head 16 wide
 * and 79 long.  A head is at least two and a half widths of its line across. */
struct Bulge {
    const char* suite;
    int drawing, x0, y0;
    int size = 120;
};

void PrintTo(const Bulge& b, std::ostream* os) {
    *os << b.suite << " drawing " << b.drawing << " at " << b.x0 << ", " << b.y0;
}

class ThickLines : public ::testing::TestWithParam<Bulge> {};

TEST_P(ThickLines, BulgesAreNoArrowHeads) {
    const Bulge& b = GetParam();
    PackedPage page =
        vqJitter(vqRender(vqMakeSuite(b.suite, 55)[b.drawing]), 55 + uint64_t(b.drawing));
    const int size = b.size;
    const PackedPage window = vqWindow(page, b.x0, b.y0, size, size);
    std::vector<VqRecord> out;
    ASSERT_EQ(vqConvert(window, VqParams{}, &out), 0);
    for (const VqRecord& r : out)
        EXPECT_NE(r.code & 15, 4) << vqFormatRecord(r);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThickLines,
    ::testing::Values(Bulge{"turned", 0, 2500, 2520}, Bulge{"turned", 1, 1053, 1000},
                      Bulge{"lines", 0, 1490, 700, 240}, Bulge{"turned", 1, 2090, 740},
                      Bulge{"lines", 0, 1270, 1540}),
    [](const auto& info) {
        return std::string(info.param.suite) + "Drawing" + std::to_string(info.param.drawing) +
               "At" + std::to_string(info.param.x0) + "x" + std::to_string(info.param.y0);
    });

/* The open heads of the arrow suite: a shaft 2 pixels wide and two strokes of 12, 20 or 30
 * pixels at 20 degrees either side of it, all three meeting at the tip.  Their ink merges into
 * one wedge over the last 6 to 9 pixels, the lines end where it begins, and no pair of them
 * meets near its middle: the two nearest met, and the shaft ended by a T on a stroke 2 pixels
 * short of the tip, or a stroke stayed 8 pixels back on a junction of its own.  The three meet
 * at one point on the tip.  A limit kept: the 12-pixel strokes keep 4 to 7 points of skeleton
 * beside the wedge, the last bent towards it, and come out 2 to 7 degrees off (under jitter 7 to
 * 13, their meeting point then 2.6 pixels short of the tip), and under jitter the 20-pixel
 * head's shaft fits a pixel off the strokes' meeting point and ends by a T 2.5 pixels short. */
struct OpenHead {
    Scan scan;
    int head; /* 0, 1, 2: strokes of 12, 20, 30 pixels */
};

class OpenHeads : public ::testing::TestWithParam<OpenHead> {};

TEST_P(OpenHeads, ShaftAndStrokesMeetAtTheTip) {
    const OpenHead& c = GetParam();
    const VqDrawing suite = vqMakeSuite("arrows", 55)[0];
    const PackedPage clean = vqRender(suite);
    const PackedPage page = c.scan == CLEAN  ? clean
                            : c.scan == SALT ? vqSaltAndPepper(clean, 0.005, 55)
                                             : vqJitter(clean, 55);
    ASSERT_EQ(suite.junctions.size(), 6u); /* the tips, by stroke length */
    const double tip[2] = {suite.junctions[2 * c.head], suite.junctions[2 * c.head + 1]};
    const int x0 = int(tip[0]) - 230, y0 = int(tip[1]) - 40;
    std::vector<VqRecord> out;
    ASSERT_EQ(vqConvert(vqWindow(page, x0, y0, 250, 80), VqParams{}, &out), 0);
    std::vector<std::pair<double, double>> ends; /* line ends within 3 pixels of the tip */
    for (const VqRecord& r : out)
        for (int end = 0; (r.code & 15) == 1 && end < 2; end++) {
            double x = r.v[2 * end] / 1024.0 + 0.5 + x0, y = r.v[2 * end + 1] / 1024.0 + 0.5 + y0;
            if (std::hypot(x - tip[0], y - tip[1]) < 3) ends.push_back({x, y});
        }
    ASSERT_EQ(ends.size(), 3u);
    for (const auto& e : ends) {
        EXPECT_EQ(e, ends[0]);
        EXPECT_LT(std::hypot(e.first - tip[0], e.second - tip[1]), 1);
    }
}

std::string openHeadName(const OpenHead& c) {
    const int strokes[] = {12, 20, 30};
    return scanName(c.scan) + std::string("Strokes") + std::to_string(strokes[c.head]);
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenHeads,
                         ::testing::Values(OpenHead{CLEAN, 0}, OpenHead{CLEAN, 1},
                                           OpenHead{CLEAN, 2}, OpenHead{SALT, 0}, OpenHead{SALT, 1},
                                           OpenHead{SALT, 2}),
                         [](const auto& info) { return openHeadName(info.param); });

/* Six lines 5 pixels wide meeting at one point (the junction suite's star), scanned unsteadily:
 * the hub is a filled spot 11 pixels across.  The stretch of one line between the hub and a
 * spur's junction 7 pixels out, as wide as the rest of its line, was taken for a head's point
 * with its tip at that junction; the line goes on there.  Cut out with spokes of 55 pixels, the
 * whole of one spoke, as wide as the spoke opposite, was taken for a point 66 pixels long; a
 * point as wide as its shaft reaches three blob widths at most.  No head; in the larger window
 * the six lines meet at the hub (in the smaller one a line through the hub is broken 15 pixels
 * out, the joining's limit at a hub of three crossing lines). */
struct HubWindow {
    int x0, y0, size;
    int atHub; /* line ends within 3 pixels of the hub; -1: not counted */
};

class JitteredStarHub : public ::testing::TestWithParam<HubWindow> {};

TEST_P(JitteredStarHub, HasNoHead) {
    const HubWindow& c = GetParam();
    const VqDrawing suite = vqMakeSuite("junctions", 55)[0];
    const PackedPage page = vqJitter(vqRender(suite), 55);
    const double* hub = nullptr; /* the six-line star of the 5-pixel lines */
    for (size_t k = 0; k + 1 < suite.junctions.size(); k += 2)
        if (std::hypot(suite.junctions[k] - 1950, suite.junctions[k + 1] - 750) < 10)
            hub = &suite.junctions[k];
    ASSERT_TRUE(hub);
    std::vector<VqRecord> out;
    ASSERT_EQ(vqConvert(vqWindow(page, c.x0, c.y0, c.size, c.size), VqParams{}, &out), 0);
    int atHub = 0;
    for (const VqRecord& r : out) {
        EXPECT_NE(r.code & 15, 4) << vqFormatRecord(r);
        if ((r.code & 15) != 1) continue;
        for (int end = 0; end < 2; end++)
            if (std::hypot(r.v[2 * end] / 1024.0 + 0.5 + c.x0 - hub[0],
                           r.v[2 * end + 1] / 1024.0 + 0.5 + c.y0 - hub[1]) < 3)
                atHub++;
    }
    if (c.atHub >= 0) {
        EXPECT_EQ(atHub, c.atHub);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, JitteredStarHub,
                         ::testing::Values(HubWindow{1830, 630, 240, 6},
                                           HubWindow{1890, 690, 120, -1}),
                         [](const auto& info) {
                             return "Window" + std::to_string(info.param.size);
                         });

} // namespace
