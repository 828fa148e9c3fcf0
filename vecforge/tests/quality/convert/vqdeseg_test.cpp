/*
 * vqdeseg_test.cpp - the front end's desegmentation stages on drawn pages: a straight line cut
 * into pieces by junctions or broken by gaps comes out as one record when the pieces are
 * promoted, and stays in pieces where the rules leave it so (two pieces, gaps beyond the reach,
 * promotion off); dashes become one dashed record.
 */
#include "vqconvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Line {
    double x1, y1, x2, y2;
};

/* A straight line as ink pieces: each [from, to] along it, in pixels from its start. */
void inkPieces(VqDrawing* d, const Line& l, double width,
               const std::vector<std::pair<double, double>>& pieces) {
    double len = std::hypot(l.x2 - l.x1, l.y2 - l.y1);
    double ux = (l.x2 - l.x1) / len, uy = (l.y2 - l.y1) / len;
    for (auto [a, b] : pieces)
        d->ink.push_back(
            {VQ_LINE, {l.x1 + ux * a, l.y1 + uy * a, l.x1 + ux * b, l.y1 + uy * b}, width});
}

/* Line records (codes 1 and 17) lying along the line, each as its share of the line's length. */
std::vector<double> recordsAlong(const std::vector<VqRecord>& out, const Line& l, int* dashed) {
    double len = std::hypot(l.x2 - l.x1, l.y2 - l.y1);
    double ux = (l.x2 - l.x1) / len, uy = (l.y2 - l.y1) / len;
    std::vector<double> shares;
    *dashed = 0;
    for (const VqRecord& r : out) {
        if ((r.code & 15) != 1) continue;
        double p[4];
        for (int i = 0; i < 4; i++)
            p[i] = r.v[i] / 1024.0 + 0.5;
        bool on = true;
        for (int k = 0; k < 2; k++) {
            double dx = p[2 * k] - l.x1, dy = p[2 * k + 1] - l.y1;
            double along = dx * ux + dy * uy, off = std::fabs(dx * uy - dy * ux);
            on = on && off < 3 && along > -4 && along < len + 4;
        }
        if (!on) continue;
        shares.push_back(std::hypot(p[2] - p[0], p[3] - p[1]) / len);
        *dashed += (r.code & 16) != 0;
    }
    return shares;
}

struct DesegCase {
    const char* name;
    std::vector<std::pair<double, double>> pieces; /* along the 300-pixel line */
    int crossings;                                 /* vertical lines cutting it, evenly spaced */
    int promote, alignTolerance;
    size_t records; /* records along the line */
    int dashed;     /* of them dashed */
};

void PrintTo(const DesegCase& c, std::ostream* os) {
    *os << c.name;
}

class FrontEndDesegmentation : public ::testing::TestWithParam<DesegCase> {};

TEST_P(FrontEndDesegmentation, LinesComeOutInAsManyRecordsAsTheRulesLeave) {
    const DesegCase& c = GetParam();
    const Line line{40.5, 100.5, 340.5, 100.5};
    VqDrawing d;
    d.columns = 380, d.rows = 200;
    inkPieces(&d, line, 3, c.pieces);
    for (int k = 1; k <= c.crossings; k++) {
        double x = 40.5 + 300.0 * k / (c.crossings + 1);
        d.ink.push_back({VQ_LINE, {x, 30.5, x, 170.5}, 3});
    }
    VqParams p;
    p.promoteAlignments = c.promote;
    p.alignTolerance = c.promote ? c.alignTolerance : 0;
    p.dashedLines = 1;
    std::vector<VqRecord> out;
    ASSERT_EQ(vqConvert(vqRender(d), p, &out), 0);
    int dashed = 0;
    std::vector<double> shares = recordsAlong(out, line, &dashed);
    EXPECT_EQ(shares.size(), c.records);
    EXPECT_EQ(dashed, c.dashed);
    if (c.records == 1 && !shares.empty()) {
        EXPECT_GT(shares[0], 0.95); /* the last dash ends 10 pixels short */
    }
}

std::vector<std::pair<double, double>> dashes(double on, double off) {
    std::vector<std::pair<double, double>> out;
    for (double t = 0; t < 300; t += on + off)
        out.push_back({t, std::min(300.0, t + on)});
    return out;
}

const std::vector<std::pair<double, double>> kWhole = {{0, 300}};
/* four pieces with gaps of 8 pixels */
const std::vector<std::pair<double, double>> kBroken = {{0, 70}, {78, 146}, {154, 222}, {230, 300}};

INSTANTIATE_TEST_SUITE_P(
    Cases, FrontEndDesegmentation,
    ::testing::Values(
        /* three crossings cut the line into four pieces: the topological pass joins them */
        DesegCase{"GridLine", kWhole, 3, 1, 20, 1, 0},
        /* one crossing: two pieces never make a chain */
        DesegCase{"CrossedOnce", kWhole, 1, 1, 20, 2, 0},
        /* gaps of 8 pixels: the spatial pass joins them within the reach */
        DesegCase{"BrokenWithinReach", kBroken, 0, 1, 20, 1, 0},
        DesegCase{"BrokenBeyondReach", kBroken, 0, 1, 5, 4, 0},
        /* without promotion the pieces are output, not their owner */
        DesegCase{"BrokenNotPromoted", kBroken, 0, 0, 20, 4, 0},
        /* 20 on, 10 off: one dashed record */
        DesegCase{"Dashes", dashes(20, 10), 0, 1, 20, 1, 1},
        /* 9-pixel dashes 3 wide are too short to seed a spatial chain (ratio 5) */
        DesegCase{"ShortDashes", dashes(9, 6), 0, 1, 20, 20, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
