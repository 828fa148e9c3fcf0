/*
 * vqshortarc_test.cpp - a short arc of a large circle keeps its circle.  Over a sweep of 30 or
 * 60 degrees the circle fit sees only a shallow bow, and a fit that takes the points' noise for
 * curvature reads a smaller circle through the right ends.  The pictures are arcs of the
 * circles suite's page of arcs, converted in a window of their own.
 *
 * Some short arcs stay beyond that reach, and their pictures are kept here with what they give.
 * The skeleton is one pixel thick: where the ridge of a stroke is two pixels thick (every
 * stretch of a stroke 2 pixels wide, the diagonal stretches of one 3 pixels wide) it keeps one
 * of the two, half a pixel off the drawn centre line, and which one changes along an arc; at a
 * free end it may run into a corner of the round cap.  On a short arc half a pixel of bow is
 * pixels of radius and centre, though the arc read keeps to the drawn one within a pixel or so
 * and both its ends stay right.
 */
#include "vqconvert.h"
#include "vqdraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

const VqDrawing& arcsPage() {
    static const VqDrawing page = vqMakeSuite("circles", 55)[2];
    return page;
}

/* One arc of the page, as drawn, and what its window converts into (page coordinates). */
struct Conversion {
    const VqShape* truth = nullptr;
    double ends[4] = {};              /* the drawn arc's two ends */
    std::vector<VqShape> arcs, lines; /* arcs of at least half the radius; lines */
};

Conversion convertArc(double cx, double cy, double radius, const std::string& variant) {
    Conversion c;
    for (const VqEntity& e : arcsPage().entities)
        if (e.shape.kind == VQ_ARC && std::hypot(e.shape.p[0] - cx, e.shape.p[1] - cy) < 1 &&
            std::fabs(e.shape.p[2] - radius) < 1)
            c.truth = &e.shape;
    if (!c.truth) return c;
    const double* p = c.truth->p.data();
    const double a0 = p[3], a1 = p[3] + p[4];
    c.ends[0] = p[0] + p[2] * std::cos(a0), c.ends[1] = p[1] + p[2] * std::sin(a0);
    c.ends[2] = p[0] + p[2] * std::cos(a1), c.ends[3] = p[1] + p[2] * std::sin(a1);
    int x0 = static_cast<int>(std::min(c.ends[0], c.ends[2])) - 30;
    int y0 = static_cast<int>(std::min(c.ends[1], c.ends[3])) - 30;
    int x1 = static_cast<int>(std::max(c.ends[0], c.ends[2])) + 30;
    int y1 = static_cast<int>(std::max(c.ends[1], c.ends[3])) + 30;
    PackedPage page = vqRender(arcsPage());
    if (variant == "salt") page = vqSaltAndPepper(page, 0.005, 55 + 2);
    if (variant == "jitter") page = vqJitter(page, 55 + 2);
    std::vector<VqRecord> out;
    EXPECT_EQ(vqConvert(vqWindow(page, x0, y0, x1 - x0, y1 - y0), VqParams(), &out), 0);
    for (const VqRecord& rec : out) {
        VqShape s;
        if (!vqRecordShape(rec, &s)) continue;
        if (s.kind == VQ_LINE) {
            for (int k = 0; k < 4; k++)
                s.p[k] += k % 2 ? y0 : x0;
            c.lines.push_back(s);
        } else if (s.kind == VQ_ARC && s.p[2] >= radius / 2) {
            s.p[0] += x0, s.p[1] += y0;
            c.arcs.push_back(s);
        }
    }
    return c;
}

/* How far a piece's two ends stand from the drawn ends, each from its own: the farther of the
 * two, in the pairing that fits better. */
double endsOff(const Conversion& c, double x0, double y0, double x1, double y1) {
    auto d = [&](double x, double y, int k) {
        return std::hypot(x - c.ends[2 * k], y - c.ends[2 * k + 1]);
    };
    return std::min(std::max(d(x0, y0, 0), d(x1, y1, 1)), std::max(d(x0, y0, 1), d(x1, y1, 0)));
}

/* Checks an arc's circle against the drawn one, within `reach` pixels, and its ends within 2
 * pixels of the drawn ends. */
void expectArc(const Conversion& c, const VqShape& s, double reach) {
    const double* t = c.truth->p.data();
    EXPECT_LE(std::hypot(s.p[0] - t[0], s.p[1] - t[1]), reach)
        << "centre " << s.p[0] << " " << s.p[1];
    EXPECT_LE(std::fabs(s.p[2] - t[2]), reach) << "radius " << s.p[2];
    const double a0 = s.p[3], a1 = s.p[3] + s.p[4];
    EXPECT_LE(endsOff(c, s.p[0] + s.p[2] * std::cos(a0), s.p[1] + s.p[2] * std::sin(a0),
                      s.p[0] + s.p[2] * std::cos(a1), s.p[1] + s.p[2] * std::sin(a1)),
              2);
}

struct ShortArc {
    const char* name;
    const char* variant;   /* clean, salt or jitter, as the quality run degrades the page */
    double cx, cy, radius; /* the truth arc, within a pixel */
};

void PrintTo(const ShortArc& c, std::ostream* os) {
    *os << c.name;
}

class SuiteArcs : public ::testing::TestWithParam<ShortArc> {};

/* The arc comes out with its centre, radius and both ends within 2 pixels of the truth. */
TEST_P(SuiteArcs, KeepTheirCircle) {
    const ShortArc& a = GetParam();
    Conversion c = convertArc(a.cx, a.cy, a.radius, a.variant);
    ASSERT_NE(c.truth, nullptr);
    ASSERT_EQ(c.arcs.size(), 1u);
    expectArc(c, c.arcs[0], 2);
}

INSTANTIATE_TEST_SUITE_P(Circles, SuiteArcs,
                         ::testing::Values(ShortArc{"r250_30_salt", "salt", 280.0, 1400.6, 250},
                                           ShortArc{"r250_30_clean", "clean", 280.0, 1400.6, 250},
                                           ShortArc{"r100_30_jitter", "jitter", 280.4, 840.4, 100},
                                           ShortArc{"r100_90_clean", "clean", 1400.8, 840.5, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

/* Short arcs beyond the skeleton's reach: what they give, no worse.  Such an arc's circle stands
 * off by pixels, but over its short sweep it keeps to the drawn arc within a pixel and a half. */
struct LimitArc {
    ShortArc arc;
    bool line; /* comes out as one straight line */
};

void PrintTo(const LimitArc& c, std::ostream* os) {
    *os << c.arc.name;
}

/* The farthest the drawn arc stands from circle s along its sweep. */
double farthestOff(const Conversion& c, const VqShape& s) {
    const double* t = c.truth->p.data();
    double off = 0;
    for (int k = 0; k <= 100; k++) {
        double a = t[3] + t[4] * k / 100;
        double x = t[0] + t[2] * std::cos(a), y = t[1] + t[2] * std::sin(a);
        off = std::max(off, std::fabs(std::hypot(x - s.p[0], y - s.p[1]) - s.p[2]));
    }
    return off;
}

class SuiteArcLimits : public ::testing::TestWithParam<LimitArc> {};

TEST_P(SuiteArcLimits, KeepToTheirInk) {
    const LimitArc& l = GetParam();
    Conversion c = convertArc(l.arc.cx, l.arc.cy, l.arc.radius, l.arc.variant);
    ASSERT_NE(c.truth, nullptr);
    if (l.line) {
        /* a bow below the partition's 2-pixel tolerance is one chord, and one chord no arc */
        EXPECT_TRUE(c.arcs.empty());
        ASSERT_EQ(c.lines.size(), 1u);
        const double* p = c.lines[0].p.data();
        EXPECT_LE(endsOff(c, p[0], p[1], p[2], p[3]), 2);
        return;
    }
    ASSERT_EQ(c.arcs.size(), 1u);
    const VqShape& s = c.arcs[0];
    EXPECT_LE(farthestOff(c, s), 1.5) << "circle " << s.p[0] << " " << s.p[1] << " r " << s.p[2];
    const double a0 = s.p[3], a1 = s.p[3] + s.p[4];
    EXPECT_LE(endsOff(c, s.p[0] + s.p[2] * std::cos(a0), s.p[1] + s.p[2] * std::sin(a0),
                      s.p[0] + s.p[2] * std::cos(a1), s.p[1] + s.p[2] * std::sin(a1)),
              2);
}

/* r40 30 (2 wide): 1.4 pixels of bow on a 21-pixel chord.  r40 60 (2 wide): the middle of the
 * bottom arc keeps the upper, inner row of its two-pixel ridge, its ends the outer pixel, so the
 * bow reads flatter: radius 43 (44 salted), centre 3.5 off, 0.45 pixel (1.1) from the drawn arc.
 * r100 60 (3 wide): the chain's first 13 pixels keep the inner pixel of a two-pixel ridge, the
 * choice the raster-order thinning makes where the ridge begins at the stroke's upper end, carried
 * down the diagonal to the first point where the ridge is one pixel thick; the next 20 keep the
 * outer one: radius 96, centre 4.2 off, 0.45 pixel from the drawn arc.  r100 30 (3 wide): at one
 * end the chain's last two pixels dip into a corner of the cap, at the other it stops half a pixel
 * inside where the cap's branches were pruned; each of those pixels moves the radius by about 2 on
 * so short a bow: radius 97, centre 3.9 off, 0.9 pixel from the drawn arc. */
INSTANTIATE_TEST_SUITE_P(
    Circles, SuiteArcLimits,
    ::testing::Values(LimitArc{{"r40_30_clean", "clean", 280.4, 280.2, 40}, true},
                      LimitArc{{"r40_60_clean", "clean", 840.4, 280.9, 40}, false},
                      LimitArc{{"r40_60_salt", "salt", 840.4, 280.9, 40}, false},
                      LimitArc{{"r100_60_clean", "clean", 840.7, 840.3, 100}, false},
                      LimitArc{{"r100_30_clean", "clean", 280.4, 840.4, 100}, false}),
    [](const auto& info) { return std::string(info.param.arc.name); });

/* Under jitter, on the whole page as the quality run converts it: what three arcs give, each on
 * its ink, the first two still beyond the reach.  r40 30: one chord, as clean.
 * r250 30: the jitter moves the skeleton by a pixel and more, so the partition keeps the wobbles'
 * corners (chords of 3.6 to 43 pixels) and no two neighbours fit a circle within the growth's
 * half pixel (errors of 0.7 to 3.7 pixels; the whole stretch 0.8); the lines merged from them
 * (errors 0.94 and 0.69 pixel) fit one circle better (0.79), which makes the arc.  It lies within
 * half a pixel of the drawn arc, but on a 30-degree bow of 8.5 pixels the jitter moves the circle:
 * the ink's own best circle (its 408 pixels, a geometric fit) has radius 239.6 and centre
 * (270.0, 1403.8), 10.6 pixels off, and the arc is that circle, past the reach.  Its ends are
 * within a pixel of the drawn ends: the stroke's last 5 pixels, past a spur's blob, are a short
 * wide piece that the arc and a line through the spur both own, which the blob merging keeps as
 * the arc's (folded into the blob, the arc stopped 8.8 pixels short).  r100 180: the jittered
 * round end forks into two arms of 24 and 38 units, both past the spur limit of 20, so the
 * stroke's last 3 to 4 pixels became a blob of junction material holding the arc alone; the arc
 * ended at its last piece, 2 degrees (3.5 pixels) short.  It now runs on along its circle to the
 * blob's far point, both ends within the quality run's 2.5-pixel reach. */
TEST(JitteredSuiteArcs, KeepToTheirInk) {
    struct Case {
        const char* name;
        double cx, cy, radius;
        size_t lines, arcs;
        double radiusOff; /* how far the arc's own radius may stand from the drawn one */
        double endOff;    /* and its farther end from the drawn end */
    } cases[] = {{"r40_30", 280.4, 280.2, 40, 1, 0, 0, 0},
                 {"r250_30", 280.0, 1400.6, 250, 0, 1, 12, 2},
                 {"r100_180", 1960.6, 840.9, 100, 0, 1, 1, 2.5}};
    const PackedPage page = vqJitter(vqRender(arcsPage()), 55 + 2);
    const VqParams params = vqQualityParams();
    std::vector<VqRecord> out;
    ASSERT_EQ(vqConvert(page, params, &out), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VqShape* truth = nullptr;
        for (const VqEntity& e : arcsPage().entities)
            if (e.shape.kind == VQ_ARC &&
                std::hypot(e.shape.p[0] - c.cx, e.shape.p[1] - c.cy) < 1 &&
                std::fabs(e.shape.p[2] - c.radius) < 1)
                truth = &e.shape;
        ASSERT_NE(truth, nullptr);
        const double* t = truth->p.data();
        auto offCircle = [&](double x, double y) { return std::hypot(x - t[0], y - t[1]) - t[2]; };
        auto onSweep = [&](double x, double y) { /* within the drawn sweep, a degree either way */
                                                 double a = std::atan2(y - t[1], x - t[0]) - t[3];
                                                 a -= 2 * M_PI * std::floor(a / (2 * M_PI));
                                                 return a <= t[4] + M_PI / 180 ||
                                                        a >= 2 * M_PI - M_PI / 180;
        };
        std::vector<VqShape> lines, arcs;
        for (const VqRecord& r : out) {
            VqShape s;
            if (!vqRecordShape(r, &s)) continue;
            if (s.kind == VQ_LINE) {
                const double x0 = s.p[0], y0 = s.p[1];
                const double x1 = s.p[2], y1 = s.p[3];
                if (std::fabs(offCircle(x0, y0)) < 3 && std::fabs(offCircle(x1, y1)) < 3 &&
                    onSweep(x0, y0) && onSweep(x1, y1) && std::hypot(x1 - x0, y1 - y0) > 3)
                    lines.push_back(s);
            } else if (s.kind == VQ_ARC) {
                const double mid = s.p[3] + s.p[4] / 2;
                const double mx = s.p[0] + s.p[2] * std::cos(mid);
                const double my = s.p[1] + s.p[2] * std::sin(mid);
                if (std::fabs(offCircle(mx, my)) < 3 && onSweep(mx, my)) arcs.push_back(s);
            }
        }
        EXPECT_EQ(arcs.size(), c.arcs);
        EXPECT_EQ(lines.size(), c.lines);
        for (const VqShape& s : lines)
            for (int end = 0; end < 2; end++)
                EXPECT_LE(std::fabs(offCircle(s.p[2 * end], s.p[2 * end + 1])), 2);
        for (const VqShape& s : arcs) {
            EXPECT_LE(std::fabs(s.p[2] - t[2]), c.radiusOff);
            EXPECT_GE(s.p[4], t[4] - 3 * M_PI / 180);
            double farthest = 0;
            for (int i = 0; i <= 32; i++) {
                const double a = s.p[3] + s.p[4] * i / 32;
                farthest = std::max(farthest, std::fabs(offCircle(s.p[0] + s.p[2] * std::cos(a),
                                                                  s.p[1] + s.p[2] * std::sin(a))));
            }
            EXPECT_LE(farthest, 0.5);
            const double a0 = s.p[3], a1 = s.p[3] + s.p[4];
            const double b0 = t[3], b1 = t[3] + t[4];
            auto gap = [&](double a, double b) {
                return std::hypot(s.p[0] + s.p[2] * std::cos(a) - t[0] - t[2] * std::cos(b),
                                  s.p[1] + s.p[2] * std::sin(a) - t[1] - t[2] * std::sin(b));
            };
            EXPECT_LE(
                std::min(std::max(gap(a0, b0), gap(a1, b1)), std::max(gap(a0, b1), gap(a1, b0))),
                c.endOff);
        }
    }
}

} // namespace
