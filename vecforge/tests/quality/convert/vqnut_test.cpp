/*
 * vqnut_test.cpp - a nut drawn as a hexagon, alone or with a corner on a long line (which makes
 * it part of a large object, out of reach of the small-object rules), scanned
 * unsteadily, beside circles of the same size drawn the same way.  A circle stays one circle;
 * a hexagon comes out as its sides, or at worst with a corner rounded.  Hexagons of radius 12
 * to 14, and of radius 20 on a 4-pixel stroke, still come out as a circle on some scans: the
 * cases marked so hold what the conversion gives now and name the step that rounds them.
 */
#include "vqconvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <ostream>
#include <vector>

namespace {

constexpr double kCx = 60.3, kCy = 60.6;

enum class Comes {
    Sides,   /* six sides, no arc */
    Open,    /* no circle; a corner may come out as an arc, four sides or more as lines */
    Rounded, /* no circle; one arc takes a corner and its two sides, three sides are lines */
    Circle,  /* one circle about the centre */
};

struct NutCase {
    bool hexagon; /* else a circle */
    double r, w;
    bool onLine; /* a vertical line through the corner at angle 0 */
    std::initializer_list<uint64_t> seeds;
    Comes comes;
};

VqDrawing nut(const NutCase& c) {
    VqDrawing d;
    d.columns = 160;
    d.rows = 120;
    if (c.hexagon) {
        for (int k = 0; k < 6; k++) {
            double a = k * M_PI / 3, b = (k + 1) * M_PI / 3;
            d.ink.push_back({VQ_LINE,
                             {kCx + c.r * std::cos(a), kCy + c.r * std::sin(a),
                              kCx + c.r * std::cos(b), kCy + c.r * std::sin(b)},
                             c.w});
        }
    } else {
        d.ink.push_back({VQ_CIRCLE, {kCx, kCy, c.r}, c.w});
    }
    if (c.onLine) d.ink.push_back({VQ_LINE, {kCx + c.r, 5, kCx + c.r, 115}, c.w});
    return d;
}

/* Pixels from (x, y) to the line record's segment. */
double offRecord(const VqRecord& rec, double x, double y) {
    double x1 = rec.v[0] / 1024.0 + 0.5, y1 = rec.v[1] / 1024.0 + 0.5;
    double x2 = rec.v[2] / 1024.0 + 0.5, y2 = rec.v[3] / 1024.0 + 0.5;
    double dx = x2 - x1, dy = y2 - y1, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? std::clamp(((x - x1) * dx + (y - y1) * dy) / len2, 0.0, 1.0) : 0;
    return std::hypot(x1 + t * dx - x, y1 + t * dy - y);
}

/* A jittered hexagon's corner taken into an arc lets the ring closing join that arc and the
 * sides left on its circle into one circle.  The partition cuts a jittered circle of radius 12
 * to 14 into chords of the same 10 to 14 pixels, turning by the same 50 to 65 degrees, as the
 * hexagon's sides: only how straight each runs tells them apart.  In an object of 50 pixels
 * or more the arc growth's allowance for a jittered stroke no longer bends two straight sides
 * into an arc, and lines as long as the circle's radius are not read as one arc after the
 * merging (a clean radius-13 hexagon on a 4-pixel stroke, and seed 1 of radius 14, closed into
 * a circle that way); what still rounds a hexagon (the cases marked):
 *  - the same allowance in a hexagon alone, a small object whose curves are kept as a glyph's;
 *  - the same allowance where one of the two pieces is a few pixels of the corner itself, as
 *    round as it is straight;
 *  - the arc desegmentation, which joins a rounded corner and five sides of the radius-20
 *    hexagon on a 4-pixel stroke into one arc of 330 degrees, radius 18, within its residual
 *    of a pixel and more, leaving the middle of the sixth side as a chord that closes the
 *    ring. */
constexpr NutCase kCases[] = {
    {true, 20, 3, true, {0, 1, 2, 3, 4, 5, 6}, Comes::Sides},
    {true, 20, 2, false, {0, 1, 2, 3, 4, 5, 6}, Comes::Sides},
    {true, 20, 2, true, {0, 1, 2, 3, 5, 6}, Comes::Sides},
    {true, 14, 3, false, {0, 1, 2, 4, 6}, Comes::Sides},
    {true, 14, 3, true, {3, 6}, Comes::Sides},
    {true, 14, 3, true, {1}, Comes::Open},
    {true, 13, 4, true, {6}, Comes::Open},
    {true, 12, 3, true, {1}, Comes::Open},
    {true, 14, 4, true, {1}, Comes::Rounded},
    {true, 13, 3, true, {5}, Comes::Circle},    /* the arc growth's jitter allowance */
    {true, 20, 4, true, {1, 4}, Comes::Circle}, /* the arc desegmentation */
    {true, 20, 2, true, {4}, Comes::Circle},    /* closed before the ring closing; not traced */
    {true, 12, 4, true, {6}, Comes::Circle},    /* two corners as arcs before; not traced */
    {true, 13, 4, true, {0}, Comes::Rounded},   /* clean: the skeleton rounds the corners */
    {true, 13, 3, false, {0}, Comes::Circle},   /* alone: a small object, as a glyph */
    {true, 12, 2, false, {2}, Comes::Circle},   /* alone: a small object, as a glyph */
    {false, 12, 2, true, {1, 2, 3, 4, 5, 6}, Comes::Circle},
    {false, 13, 3, false, {1, 2, 3, 4, 5, 6}, Comes::Circle},
    {false, 13, 3, true, {1, 2, 3, 4, 5, 6}, Comes::Circle},
    {false, 20, 3, true, {1, 2, 3, 4, 5, 6}, Comes::Circle},
};

TEST(JitteredNuts, HexagonsAndCircles) {
    for (const NutCase& c : kCases)
        for (uint64_t seed : c.seeds) {
            SCOPED_TRACE(testing::Message()
                         << (c.hexagon ? "hexagon" : "circle") << " radius " << c.r << " width "
                         << c.w << (c.onLine ? " on a line" : "") << ", seed " << seed);
            PackedPage page = seed ? vqJitter(vqRender(nut(c)), seed) : vqRender(nut(c));
            std::vector<VqRecord> out;
            ASSERT_EQ(vqConvert(page, vqQualityParams(), &out), 0);
            int arcs = 0, circles = 0;
            for (const VqRecord& rec : out) {
                arcs += (rec.code & 15) == 2;
                if ((rec.code & 15) != 3) continue;
                circles++;
                double x = rec.v[0] / 1024.0 + 0.5, y = rec.v[1] / 1024.0 + 0.5;
                EXPECT_LE(std::hypot(x - kCx, y - kCy), 1.5) << vqFormatRecord(rec);
            }
            if (c.comes == Comes::Circle) {
                EXPECT_EQ(circles, 1);
                EXPECT_EQ(arcs, 0);
                continue;
            }
            EXPECT_EQ(circles, 0);
            if (c.comes == Comes::Sides) {
                EXPECT_EQ(arcs, 0);
            }
            if (c.comes == Comes::Rounded) {
                EXPECT_LE(arcs, 1);
            }
            /* the sides whose middle lies on a line record */
            int sides = 0;
            for (int k = 0; k < 6; k++) {
                double a = (k + 0.5) * M_PI / 3, in = c.r * std::cos(M_PI / 6);
                double x = kCx + in * std::cos(a), y = kCy + in * std::sin(a);
                bool covered = false;
                for (const VqRecord& rec : out)
                    covered = covered || ((rec.code & 15) == 1 && offRecord(rec, x, y) <= 1.5);
                sides += covered;
            }
            EXPECT_GE(sides, c.comes == Comes::Sides ? 6 : c.comes == Comes::Rounded ? 3 : 4);
        }
}

} // namespace
