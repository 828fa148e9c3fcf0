/*
 * vqlineend_test.cpp - where thick lines end: free ends, round and square (a plotter's wide
 * pen, a limit of the method with its picture), and acute mitred corners, whose tip the
 * skeleton runs into.
 */
#include "vqconvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kDeg = M_PI / 180;

/* A band w wide along the centre line from p to q, square at both ends. */
VqShape band(const double* p, const double* q, double w) {
    double dx = q[0] - p[0], dy = q[1] - p[1], l = std::hypot(dx, dy);
    double nx = -dy / l * w / 2, ny = dx / l * w / 2;
    return {
        VQ_POLYGON,
        {p[0] + nx, p[1] + ny, q[0] + nx, q[1] + ny, q[0] - nx, q[1] - ny, p[0] - nx, p[1] - ny},
        0};
}

/* The conversion's lines of a picture, with promotion off or on. */
std::vector<VqShape> lines(const VqDrawing& d, int promote = 0) {
    std::vector<VqRecord> out;
    VqParams p = vqQualityParams();
    p.promoteAlignments = promote;
    EXPECT_EQ(vqConvert(vqRender(d), p, &out), 0);
    std::vector<VqShape> found;
    for (const VqRecord& r : out) {
        VqShape s;
        if (vqRecordShape(r, &s) && s.kind == VQ_LINE) found.push_back(s);
    }
    return found;
}

/* The larger of the two end errors of the line nearest the truth from p to q; -1 for none. */
double endError(const std::vector<VqShape>& found, const double* p, const double* q) {
    double best = -1;
    for (const VqShape& s : found) {
        const double* a = s.p.data();
        double same =
            std::max(std::hypot(a[0] - p[0], a[1] - p[1]), std::hypot(a[2] - q[0], a[3] - q[1]));
        double swapped =
            std::max(std::hypot(a[2] - p[0], a[3] - p[1]), std::hypot(a[0] - q[0], a[1] - q[1]));
        double e = std::min(same, swapped);
        if (best < 0 || e < best) best = e;
    }
    return best;
}

/* Free lines 60 pixels long, 5 to 8 wide, at slopes all round, square-ended and round-ended:
 * each end within half the width and a pixel of where the drawing has it (a round end's at the
 * centre of its cap, a square end's on its edge).  The limit: a square end comes out short, by
 * 1.8 to 3.2 pixels on the mean over the slopes against 1.1 to 2.2 for a round end.  Its
 * skeleton forks into the end's two corners and the tracer prunes both spurs, so the line ends
 * at the fork, half a width behind the edge; running it on past the fork needs the ink, since a
 * round cap digitised at some slopes forks the same way (in the run, that moved the round ends
 * of the lines and junctions suites). */
TEST(LineEnds, FreeEndsWhereTheStrokeEnds) {
    for (bool square : {true, false})
        for (double w : {5.0, 6.0, 7.0, 8.0}) {
            double sum = 0;
            int count = 0;
            for (double slope = 0; slope < 180; slope += 7) {
                SCOPED_TRACE(testing::Message() << (square ? "square" : "round") << " ends, width "
                                                << w << ", slope " << slope);
                const double p[2] = {100.3, 100.6};
                const double q[2] = {p[0] + 60 * std::cos(slope * kDeg),
                                     p[1] - 60 * std::sin(slope * kDeg)};
                VqDrawing d;
                d.columns = d.rows = 200;
                d.ink.push_back(square ? band(p, q, w)
                                       : VqShape{VQ_LINE, {p[0], p[1], q[0], q[1]}, w});
                double e = endError(lines(d), p, q);
                ASSERT_GE(e, 0);
                EXPECT_LE(e, w / 2 + 1);
                sum += e, count++;
            }
            EXPECT_LE(sum / count, square ? 3.3 : 2.3)
                << (square ? "square" : "round") << " ends, width " << w;
        }
}

/* Two lines 4 to 8 pixels wide meeting at 41 degrees with a mitred corner, as a wide polyline
 * is drawn.  The corner's tip stands 1.5 widths past where the centre lines meet, and the
 * skeleton's spur into it is longer than the tracer prunes (its chamfer length, less the width
 * it loses, within two pixels); it came out as a short third line, the sides ending at its
 * junction up to 7.8 pixels off.  The post-pass drops it, with promotion off and on: two lines,
 * each end within half the width and a pixel.  (Pruning it in the tracer instead leaves a bent
 * chain whose bend the line fit rounds into a fillet, farther off still.) */
TEST(LineEnds, AcuteMitredCorners) {
    for (double w : {4.0, 5.0, 6.0, 7.0, 8.0})
        for (double slope = 0; slope < 180; slope += 11) {
            SCOPED_TRACE(testing::Message() << "width " << w << ", slope " << slope);
            const double c[2] = {100.3, 100.6};
            double a[2], b[2];
            const double u = slope * kDeg, v = (slope + 41) * kDeg;
            a[0] = c[0] + 60 * std::cos(u), a[1] = c[1] - 60 * std::sin(u);
            b[0] = c[0] + 60 * std::cos(v), b[1] = c[1] - 60 * std::sin(v);
            /* the outline: each side's edges moved w / 2 out and in, meeting at the mitre */
            double ax = std::cos(u), ay = -std::sin(u), bx = std::cos(v), by = -std::sin(v);
            double half = (41 * kDeg) / 2, reach = w / 2 / std::sin(half);
            double mx = (ax + bx) / 2, my = (ay + by) / 2, ml = std::hypot(mx, my);
            mx /= ml, my /= ml; /* into the corner's inside */
            VqShape outline{VQ_POLYGON, {}, 0};
            auto point = [&](double x, double y) { outline.p.insert(outline.p.end(), {x, y}); };
            point(a[0] - ay * w / 2, a[1] + ax * w / 2);
            point(c[0] - mx * reach, c[1] - my * reach); /* the tip */
            point(b[0] + by * w / 2, b[1] - bx * w / 2);
            point(b[0] - by * w / 2, b[1] + bx * w / 2);
            point(c[0] + mx * reach, c[1] + my * reach); /* the inside corner */
            point(a[0] + ay * w / 2, a[1] - ax * w / 2);
            VqDrawing d;
            d.columns = d.rows = 200;
            d.ink.push_back(outline);
            for (int promote : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "promotion " << promote);
                std::vector<VqShape> found = lines(d, promote);
                double ea = endError(found, c, a), eb = endError(found, c, b);
                ASSERT_GE(ea, 0);
                ASSERT_GE(eb, 0);
                EXPECT_LE(std::max(ea, eb), w / 2 + 1);
                EXPECT_EQ(found.size(), 2u);
            }
        }
}

} // namespace
