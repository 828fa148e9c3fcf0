/*
 * vqdeseg_test.cpp - the front end's desegmentation stages on drawn pages: a straight line cut
 * into pieces by junctions or broken by gaps comes out as one record when the pieces are
 * promoted, and stays in pieces where the rules leave it so (gaps beyond the reach, promotion
 * off); dashes become one dashed record.  Two lines crossing, or meeting in a T, come out whole
 * at every angle and width, while the rays of a star stay rays.
 */
#include "vqconvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

/* The settings of a user converting a drawing with dashed lines: alignments promoted, dashes
 * styled. */
VqParams promotedDashes() {
    VqParams p;
    p.promoteAlignments = 1;
    p.alignTolerance = 20;
    p.dashedLines = 1;
    return p;
}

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
    double width = 3;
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
    inkPieces(&d, line, c.width, c.pieces);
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

/* A centre line: 30-pixel dashes and 3-pixel dots, 7 pixels apart. */
std::vector<std::pair<double, double>> dashDot() {
    std::vector<std::pair<double, double>> out;
    for (double t = 0; t < 300; t += 47) {
        out.push_back({t, std::min(300.0, t + 30)});
        if (t + 40 <= 300) out.push_back({t + 37, t + 40});
    }
    return out;
}

/* The same centre line whose later dots were lost (to the noise filter, where a scan makes them
 * specks): from the third dash on, 17 pixels part the dashes, beyond the reach's region. */
std::vector<std::pair<double, double>> dashDotLosingDots() {
    std::vector<std::pair<double, double>> out;
    for (auto piece : dashDot())
        if (piece.second - piece.first > 5 || piece.first < 94) out.push_back(piece);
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
        /* one crossing: the two halves are one line, promoted or not */
        DesegCase{"CrossedOnce", kWhole, 1, 1, 20, 1, 0},
        DesegCase{"CrossedOnceNotPromoted", kWhole, 1, 0, 20, 1, 0},
        /* a crossing beside a gap: the gap is bridged and the crossed halves still join */
        DesegCase{"CrossedOnceAndBroken", kBroken, 1, 1, 20, 1, 0},
        /* gaps of 8 pixels: the spatial pass joins them within the reach */
        DesegCase{"BrokenWithinReach", kBroken, 0, 1, 20, 1, 0},
        DesegCase{"BrokenBeyondReach", kBroken, 0, 1, 5, 4, 0},
        /* without promotion the pieces are output, not their owner */
        DesegCase{"BrokenNotPromoted", kBroken, 0, 0, 20, 4, 0},
        /* 20 on, 10 off: one dashed record */
        DesegCase{"Dashes", dashes(20, 10), 0, 1, 20, 1, 1},
        /* dash-dot: the dots are no dashes of the pattern but part of its gaps */
        DesegCase{"DashDot", dashDot(), 0, 1, 20, 1, 1, 3},
        /* the dashes and dots met before the lost dots set the pitch the search reaches */
        DesegCase{"DashDotLosingDots", dashDotLosingDots(), 0, 1, 20, 1, 1, 3},
        /* 9-pixel dashes 2 wide, a hidden line at 300 dpi: seeds of ratio 3 join them; drawn
         * level, three rows thick with round ends, 4 pixels part their centre lines, below the 5
         * a dash pattern needs, so the line is not styled */
        DesegCase{"HiddenLineDashes", dashes(9, 6), 0, 1, 20, 1, 0, 2},
        /* 3 wide they are too short to seed a spatial chain (ratio 3) */
        DesegCase{"ShortDashes", dashes(9, 6), 0, 1, 20, 20, 0}),
    [](const auto& info) { return std::string(info.param.name); });

/* The dash-dot centre lines of the quality run's dashed sheet.  At 30 degrees the noise rule
 * (boxes of 4 x 4 pixels and less) drops the dots whose box stays small and keeps those whose
 * box rounds to 5 pixels, so the gaps between dashes alternate between 7 and 17 pixels and no
 * plain run of the pattern covers half the pieces; with its dots folded into the gaps the line
 * is one dashed record.  Each line ends in a dot here, which the noise rule drops wherever the
 * line runs: the record ended one dot and one gap (7 to 10 pixels) short of it; now it reaches
 * over the dot. */
TEST(DashedSheet, DashDotLinesAreStyledWhole) {
    const VqDrawing sheet = vqMakeSuite("dashed", 55)[0];
    VqParams p = promotedDashes();
    std::vector<VqRecord> out;
    ASSERT_EQ(vqConvert(vqRender(sheet), p, &out), 0);
    int checked = 0;
    for (const VqEntity& e : sheet.entities) {
        const double* q = e.shape.p.data();
        if (e.shape.kind != VQ_LINE || q[1] < 1150 || q[1] > 1500) continue; /* dash-dot row */
        SCOPED_TRACE(testing::Message() << q[0] << "," << q[1] << " " << q[2] << "," << q[3]);
        const Line line{q[0], q[1], q[2], q[3]};
        int dashed = 0;
        std::vector<double> shares = recordsAlong(out, line, &dashed);
        ASSERT_EQ(shares.size(), 1u);
        EXPECT_EQ(dashed, 1);
        double len = std::hypot(q[2] - q[0], q[3] - q[1]);
        EXPECT_LT(std::fabs((1 - shares[0]) * len), 3);
        checked++;
    }
    EXPECT_EQ(checked, 4);
}

/* A level line 2 pixels wide of 30-pixel dashes 17 apart, from x = 40.5; with dots of 2 pixels
 * in the middle of the gaps and at the end, which the noise rule drops, it is a dash-dot line
 * and its record reaches over its end dot.  Without dots in its gaps a speck where that dot
 * would be is salt: the record ends with the last dash. */
TEST(DashedLineEnds, ADashDotLineReachesOverItsEndDot) {
    struct Case {
        const char* name;
        bool dots;      /* in the gaps */
        bool endSpeck;  /* half a gap beyond the last dash */
        double reached; /* where the record ends, along the line */
    } cases[] = {{"dash-dot", true, true, 227},
                 {"dashes and a speck", false, true, 218},
                 {"dashes", false, false, 218}};
    const Line line{40.5, 100.5, 340.5, 100.5};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VqDrawing d;
        d.columns = 380, d.rows = 200;
        std::vector<std::pair<double, double>> pieces;
        for (double t = 0; t < 200; t += 47) {
            pieces.push_back({t, t + 30});
            if (c.dots && t + 47 < 200) pieces.push_back({t + 38, t + 39});
        }
        if (c.endSpeck) pieces.push_back({226, 227});
        inkPieces(&d, line, 2, pieces);
        std::vector<VqRecord> out;
        ASSERT_EQ(vqConvert(vqRender(d), promotedDashes(), &out), 0);
        int dashed = 0;
        std::vector<double> shares = recordsAlong(out, line, &dashed);
        ASSERT_EQ(shares.size(), 1u);
        EXPECT_EQ(dashed, 1);
        double end = 0;
        for (const VqRecord& r : out)
            if ((r.code & 15) == 1)
                end = std::max(
                    {end, r.v[0] / 1024.0 + 0.5 - line.x1, r.v[2] / 1024.0 + 0.5 - line.x1});
        EXPECT_NEAR(end, c.reached, 2);
    }
}

/* A one-pixel line of the lines sheet scanned unsteadily breaks into pieces with specks a pixel
 * or two from them.  Taken for dots between dashes, the specks made it a dashed line; dots
 * need true gaps beside them, and the line stays one solid record. */
TEST(DashedSheet, ABrokenThinLineIsNoDashDot) {
    const Line line{730.8, 101.4, 810.2, 40.5};
    VqParams p = promotedDashes();
    std::vector<VqRecord> out;
    ASSERT_EQ(vqConvert(vqJitter(vqRender(vqMakeSuite("lines", 55)[0]), 55), p, &out), 0);
    int dashed = 0;
    std::vector<double> shares = recordsAlong(out, line, &dashed);
    EXPECT_EQ(shares.size(), 1u);
    EXPECT_EQ(dashed, 0);
}

/* Two lines through one point: a crossing (both through), a T (the stem ends on the bar) or a
 * star of rays from the point, each ray an entity of its own. */
struct CrossCase {
    const char* name;
    double angleDeg; /* of the second line against the first, horizontal one */
    double width;
    int promote;
    enum { Cross, Tee, Star } shape;
};

void PrintTo(const CrossCase& c, std::ostream* os) {
    *os << c.name;
}

class Crossings : public ::testing::TestWithParam<CrossCase> {};

/* Converts the lines drawn width wide on a 300 x 300 page; every one must come back as one line
 * record with both ends within max(2, w/2 + 1) pixels, and no other line record. */
void expectWholeLines(const std::vector<Line>& truth, double width, int promote) {
    VqDrawing d;
    d.columns = 300, d.rows = 300;
    for (const Line& l : truth)
        d.ink.push_back({VQ_LINE, {l.x1, l.y1, l.x2, l.y2}, width});
    VqParams p;
    p.promoteAlignments = promote;
    p.alignTolerance = promote ? 20 : 0;
    std::vector<VqRecord> out;
    ASSERT_EQ(vqConvert(vqRender(d), p, &out), 0);
    const double reach = std::max(2.0, width / 2 + 1);
    size_t lines = 0;
    for (const VqRecord& r : out)
        lines += (r.code & 15) == 1;
    EXPECT_EQ(lines, truth.size());
    for (const Line& l : truth) {
        bool found = false;
        for (const VqRecord& r : out) {
            if ((r.code & 15) != 1) continue;
            double x1 = r.v[0] / 1024.0 + 0.5, y1 = r.v[1] / 1024.0 + 0.5;
            double x2 = r.v[2] / 1024.0 + 0.5, y2 = r.v[3] / 1024.0 + 0.5;
            auto near = [&](double ax, double ay, double bx, double by) {
                return std::hypot(ax - bx, ay - by) <= reach;
            };
            found = found || (near(x1, y1, l.x1, l.y1) && near(x2, y2, l.x2, l.y2)) ||
                    (near(x1, y1, l.x2, l.y2) && near(x2, y2, l.x1, l.y1));
        }
        EXPECT_TRUE(found) << "no record for (" << l.x1 << ", " << l.y1 << ") - (" << l.x2 << ", "
                           << l.y2 << ")";
    }
}

TEST_P(Crossings, LinesComeOutWholeThroughAPlainCrossing) {
    const CrossCase& c = GetParam();
    const double cx = 150.5, cy = 150.5, half = 110, a = c.angleDeg * M_PI / 180;
    std::vector<Line> truth;
    if (c.shape == CrossCase::Star) {
        for (int k = 0; k < 6; k++) {
            double t = k * M_PI / 3;
            truth.push_back({cx, cy, cx + half * std::cos(t), cy - half * std::sin(t)});
        }
    } else {
        truth.push_back({cx - half, cy, cx + half, cy});
        double from = c.shape == CrossCase::Tee ? 0 : half;
        truth.push_back({cx - from * std::cos(a), cy + from * std::sin(a), cx + half * std::cos(a),
                         cy - half * std::sin(a)});
    }
    expectWholeLines(truth, c.width, c.promote);
}

/* Two thin lines crossing off the pixel grid at about 65 degrees: one came out as two collinear
 * pieces whose ends lay 0.6 pixels apart at the crossing; half a pixel over it did not.  Every
 * phase of the page must give both lines whole. */
TEST(OffGridCrossings, LinesComeOutWholeAtEveryPixelPhase) {
    for (double shift : {0.0, 0.25, 0.5, 0.75})
        for (int promote : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "shift " << shift << ", promote " << promote);
            expectWholeLines({{87.3 + shift, 231.0 + shift, 213.5 + shift, 50.8 + shift},
                              {257.99 + shift, 120.94 + shift, 42.0 + shift, 159.06 + shift}},
                             2, promote);
        }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Crossings,
    ::testing::Values(
        /* at 45 degrees and more the thinned crossing is one node of four pieces */
        CrossCase{"Right3", 90, 3, 0, CrossCase::Cross},
        CrossCase{"Right3Promoted", 90, 3, 1, CrossCase::Cross},
        CrossCase{"Right1", 90, 1, 0, CrossCase::Cross},
        CrossCase{"Right6", 90, 6, 1, CrossCase::Cross},
        CrossCase{"Steep60", 60, 3, 0, CrossCase::Cross},
        CrossCase{"Diagonal45", 45, 3, 1, CrossCase::Cross},
        /* at 30 degrees the crossing is two nodes and a short link between them */
        CrossCase{"Shallow30", 30, 3, 0, CrossCase::Cross},
        CrossCase{"Tee", 90, 3, 0, CrossCase::Tee},
        CrossCase{"TeePromoted", 90, 4, 1, CrossCase::Tee},
        /* six rays from one point stay six lines, not three through it */
        CrossCase{"Star", 0, 3, 0, CrossCase::Star},
        CrossCase{"StarPromoted", 0, 3, 1, CrossCase::Star}),
    [](const auto& info) { return std::string(info.param.name); });

/* A thin line cut once by a speck of white, at several angles and widths: the two halves are
 * one line.  Two pieces 14 pixels apart (the dashes of a two-dash line) stay two. */
struct SpeckCase {
    double angleDeg, width, gap;
    size_t records;
};

void PrintTo(const SpeckCase& c, std::ostream* os) {
    *os << c.angleDeg << " degrees, " << c.width << " wide, gap " << c.gap;
}

class SpeckedLines : public ::testing::TestWithParam<SpeckCase> {};

TEST_P(SpeckedLines, AreOneLineWhenTheGapIsASpeck) {
    const SpeckCase& c = GetParam();
    double a = c.angleDeg * std::acos(-1.0) / 180;
    const Line line{150.5 - 120 * std::cos(a), 150.5 + 120 * std::sin(a), 150.5 + 120 * std::cos(a),
                    150.5 - 120 * std::sin(a)};
    VqDrawing d;
    d.columns = d.rows = 300;
    inkPieces(&d, line, c.width, {{0, 120 - c.gap / 2}, {120 + c.gap / 2, 240}});
    VqParams p = promotedDashes();
    std::vector<VqRecord> out;
    ASSERT_EQ(vqConvert(vqRender(d), p, &out), 0);
    int dashed = 0;
    std::vector<double> shares = recordsAlong(out, line, &dashed);
    EXPECT_EQ(shares.size(), c.records);
    if (c.records == 1 && !shares.empty()) {
        EXPECT_GT(shares[0], 0.97);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SpeckedLines,
                         ::testing::Values(SpeckCase{0, 1, 1.5, 1}, SpeckCase{30, 1, 1.5, 1},
                                           SpeckCase{45, 1, 2, 1}, SpeckCase{60, 2, 2, 1},
                                           SpeckCase{90, 2, 1.5, 1}, SpeckCase{17, 1, 3, 1},
                                           SpeckCase{0, 2, 14, 2}, SpeckCase{45, 1, 14, 2}),
                         [](const auto& info) {
                             char name[48];
                             snprintf(name, sizeof name, "A%dW%dGap%d", int(info.param.angleDeg),
                                      int(info.param.width), int(info.param.gap * 10));
                             return std::string(name);
                         });

/* A diagonal line in four pieces 20 pixels apart, as the arc passes once joined it: an arc of
 * radius 10,000 through the first three pieces.  Flatter than a pixel over its chord, it is a
 * line. */
TEST(FlatArcs, ABrokenLineIsNeverReadAsAHugeArc) {
    const double pieces[4][4] = {{246.53, 266.30, 204.11, 223.87},
                                 {189.97, 209.73, 147.54, 167.30},
                                 {133.40, 153.16, 90.97, 110.73},
                                 {76.83, 96.59, 34.40, 54.16}};
    VqDrawing d;
    d.columns = 300, d.rows = 300;
    for (const auto& p : pieces)
        d.ink.push_back({VQ_LINE, {p[0], p[1], p[2], p[3]}, 3});
    VqParams params;
    params.promoteAlignments = 1;
    params.alignTolerance = 20;
    params.dashedLines = 1;
    std::vector<VqRecord> out;
    ASSERT_EQ(vqConvert(vqRender(d), params, &out), 0);
    double covered = 0;
    for (const VqRecord& r : out) {
        EXPECT_EQ(r.code & 15, 1) << "record " << vqFormatRecord(r);
        if ((r.code & 15) == 1) covered += std::hypot(r.v[2] - r.v[0], r.v[3] - r.v[1]) / 1024.0;
    }
    EXPECT_GT(covered, 0.9 * std::hypot(246.53 - 34.40, 266.30 - 54.16));
}

/* A circle scanned unsteadily: run-end jitter breaks its centre line where a run shrank, so
 * the spatial pass bridges the breaks.  The circle must come back as one circle, not as the
 * few degrees across a bridged gap, an arc open where the ink is whole, or a line.  A thin one
 * (r30 w1 seed 1) loses a two-pixel speck at a break: its arc's ends stand 4.3 pixels apart.
 * A thin large one breaks into some fifty pieces, three of which once read as a run of dashes
 * that styled the circle as dashed stretches.  Where a thin circle runs near 45 degrees its runs
 * are a pixel or two long, and the jitter shatters the stroke into specks the noise filter
 * drops (r200 w1 seed 1: a 3-pixel speck between two white pixels, ends 7.3 pixels apart; r100
 * w1 seed 1: 8.6 pixels; r200 w1 seed 2: 37; r16 w1 seed 2: six objects, a 6.5-pixel stretch
 * without vectors; r5 w1 seed 2: ten pixels of its ring): the vectors leave the stretch open,
 * but the picture has ink all along it, so the circle closes.  Small rings (r5 to r16) grow
 * hairs where the jitter pushed a run end out, and their centre line splits there into halves
 * and chords that no arc seed joins: they close as one ring round the circle of an arc among
 * them.  The breaks of r16 w1 seed 12 leave stretches of 11, 6 and 7 pixels with gaps of 5, 3
 * and 4 between them, which once read as a run of dashes and styled half the circle dashed:
 * along a circle no gap of a dashed run is shorter than the gap a dash pattern must start
 * with.  r16 w1 seed 9 came back as two arcs covering it whole, one of them joined from pieces,
 * which the ring closing did not take. */
struct JitterCircle {
    double r, width;
    uint64_t seed;
};

void PrintTo(const JitterCircle& c, std::ostream* os) {
    *os << "r" << c.r << " w" << c.width << " seed " << c.seed;
}

class JitteredCircles : public ::testing::TestWithParam<JitterCircle> {};

TEST_P(JitteredCircles, ComeOutAsOneCircle) {
    const JitterCircle& c = GetParam();
    const double cx = c.r + 20.3, cy = c.r + 20.6;
    VqDrawing d;
    d.columns = d.rows = static_cast<int>(2 * c.r + 40);
    d.ink.push_back({VQ_CIRCLE, {cx, cy, c.r}, c.width});
    VqParams p = promotedDashes();
    std::vector<VqRecord> out;
    ASSERT_EQ(vqConvert(vqJitter(vqRender(d), c.seed), p, &out), 0);
    int circles = 0, arcs = 0;
    for (const VqRecord& r : out) {
        int code = r.code & 15;
        if (code != 2 && code != 3) continue;
        (code == 3 ? circles : arcs)++;
        EXPECT_EQ(r.code & 16, 0) << "styled: " << vqFormatRecord(r);
        EXPECT_NEAR(r.v[0] / 1024.0 + 0.5, cx, 1.5);
        EXPECT_NEAR(r.v[1] / 1024.0 + 0.5, cy, 1.5);
        EXPECT_NEAR(r.v[2] / 1024.0, c.r, 1.5);
    }
    EXPECT_EQ(circles, 1);
    EXPECT_EQ(arcs, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JitteredCircles,
    ::testing::Values(JitterCircle{100, 3, 1}, JitterCircle{100, 3, 3}, JitterCircle{100, 3, 5},
                      JitterCircle{100, 3, 7}, JitterCircle{50, 3, 2}, JitterCircle{200, 3, 4},
                      JitterCircle{100, 1, 6}, JitterCircle{30, 1, 8}, JitterCircle{30, 1, 1},
                      JitterCircle{200, 1, 1}, JitterCircle{200, 1, 2}, JitterCircle{200, 1, 3},
                      JitterCircle{100, 1, 1}, JitterCircle{5, 1, 1}, JitterCircle{5, 1, 3},
                      JitterCircle{5, 3, 1}, JitterCircle{5, 3, 4}, JitterCircle{10, 1, 2},
                      JitterCircle{10, 1, 3}, JitterCircle{10, 3, 1}, JitterCircle{10, 3, 2},
                      JitterCircle{10, 3, 4}, JitterCircle{16, 1, 3}, JitterCircle{16, 3, 1},
                      JitterCircle{16, 1, 12}, JitterCircle{16, 1, 2}, JitterCircle{16, 1, 9},
                      JitterCircle{5, 1, 2}),
    [](const auto& info) {
        char name[48];
        snprintf(name, sizeof name, "R%dW%dSeed%d", int(info.param.r), int(info.param.width),
                 int(info.param.seed));
        return std::string(name);
    });

/* Jitter pushes run ends out of a ring, and the thinning grows a hair of two or three pixels
 * there; lying wholly within the circle's stroke, each came out as a line record beside the
 * circle.  The circle is the only record. */
TEST(JitteredCircles, HairsGoWithTheirRing) {
    struct Case {
        double r, width;
        uint64_t seed;
    } cases[] = {{100, 3, 3}, {100, 3, 8}, {100, 2, 3}, {100, 1, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "r" << c.r << " w" << c.width << " seed " << c.seed);
        VqDrawing d;
        d.columns = d.rows = static_cast<int>(2 * c.r + 40);
        d.ink.push_back({VQ_CIRCLE, {c.r + 20.3, c.r + 20.6, c.r}, c.width});
        std::vector<VqRecord> out;
        ASSERT_EQ(vqConvert(vqJitter(vqRender(d), c.seed), promotedDashes(), &out), 0);
        ASSERT_EQ(out.size(), 1u) << vqFormatRecord(out.back());
        EXPECT_EQ(out[0].code & 15, 3);
    }
}

/* The arcs of the quality run's arc sheet scanned unsteadily, as the run converts it: its
 * three-quarter arc of radius 40 keeps its 63-pixel gap, which the drawing has, once the
 * spatial pass has joined its pieces into one long arc, and its 350-degree arcs keep theirs
 * (radius 40, 2 pixels wide: 5 pixels of white; radius 100: 14.5), which the jitter narrowed
 * to within the width and 4 pixels, or which the chain bridged to end at a break the jitter
 * made. */
TEST(JitteredArcs, DrawnGapsStayOpen) {
    std::vector<VqDrawing> sheets = vqMakeSuite("circles", 55);
    ASSERT_EQ(sheets.size(), 3u);
    VqParams p = promotedDashes();
    for (uint64_t seed : {57, 1, 2, 3}) {
        std::vector<VqRecord> out;
        ASSERT_EQ(vqConvert(vqJitter(vqRender(sheets[2]), seed), p, &out), 0);
        for (const VqRecord& r : out) {
            if ((r.code & 15) != 3) continue;
            double cx = r.v[0] / 1024.0, cy = r.v[1] / 1024.0;
            for (auto [x, y] : {std::pair{2520, 280}, {3080, 280}, {3080, 840}, {3080, 1400}})
                EXPECT_FALSE(std::hypot(cx - x, cy - y) < 5)
                    << "seed " << seed << ", closed: " << vqFormatRecord(r);
        }
    }
}

/* Unsteady scans leave spurs of a pixel or two beside a thin line; the desegmentation grew one
 * long record from the line and one from each spur back along the line, so the line came out
 * two or three times over, once the wrong way round.  The record with fewer points of its own
 * gives the shared stretch up: no line of the lines and fillet sheets comes out twice. */
TEST(JitteredLines, NoLineComesOutTwice) {
    for (const char* suite : {"lines", "fillets"})
        for (int promote : {0, 1}) {
            VqParams p;
            p.promoteAlignments = promote;
            p.alignTolerance = promote ? 20 : 0;
            p.dashedLines = 1;
            std::vector<VqRecord> out;
            ASSERT_EQ(vqConvert(vqJitter(vqRender(vqMakeSuite(suite, 55)[0]), 55), p, &out), 0);
            std::vector<std::vector<double>> lines;
            for (const VqRecord& r : out) {
                if ((r.code & 15) != 1) continue;
                std::vector<double> e{r.v[0] / 1024.0, r.v[1] / 1024.0, r.v[2] / 1024.0,
                                      r.v[3] / 1024.0};
                if (std::hypot(e[2] - e[0], e[3] - e[1]) > 6) lines.push_back(e);
            }
            auto near = [](const std::vector<double>& a, const std::vector<double>& b, int i,
                           int j) { return std::hypot(a[i] - b[j], a[i + 1] - b[j + 1]) < 1.5; };
            for (size_t a = 0; a < lines.size(); a++)
                for (size_t b = a + 1; b < lines.size(); b++) {
                    const auto &u = lines[a], &v = lines[b];
                    bool same = (near(u, v, 0, 0) && near(u, v, 2, 2)) ||
                                (near(u, v, 0, 2) && near(u, v, 2, 0));
                    EXPECT_FALSE(same) << suite << " promote " << promote << ": " << u[0] << ","
                                       << u[1] << " " << u[2] << "," << u[3];
                }
        }
}

} // namespace

/* Six rays from one point scanned unsteadily: a ray broken by the jitter, or with a tail at its
 * free end, made a chain of three pieces that ran on through the centre into the opposite ray.
 * No line record passes through the centre of the star. */
TEST(JitteredStars, RaysStayRays) {
    const double cx = 150.5, cy = 150.5, half = 110;
    VqDrawing d;
    d.columns = d.rows = 300;
    for (int k = 0; k < 6; k++) {
        double t = k * M_PI / 3 + 0.2;
        d.ink.push_back({VQ_LINE, {cx, cy, cx + half * std::cos(t), cy - half * std::sin(t)}, 3});
    }
    for (uint64_t seed = 1; seed <= 6; seed++)
        for (int promote : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", promote " << promote);
            VqParams p;
            p.promoteAlignments = promote;
            p.alignTolerance = promote ? 20 : 0;
            std::vector<VqRecord> out;
            ASSERT_EQ(vqConvert(vqJitter(vqRender(d), seed), p, &out), 0);
            for (const VqRecord& r : out) {
                if ((r.code & 15) != 1) continue;
                double x1 = r.v[0] / 1024.0 + 0.5 - cx, y1 = r.v[1] / 1024.0 + 0.5 - cy;
                double x2 = r.v[2] / 1024.0 + 0.5 - cx, y2 = r.v[3] / 1024.0 + 0.5 - cy;
                /* both ends well away from the centre, on opposite sides of it */
                bool through =
                    std::hypot(x1, y1) > 20 && std::hypot(x2, y2) > 20 && x1 * x2 + y1 * y2 < 0;
                EXPECT_FALSE(through) << "through the centre: " << vqFormatRecord(r);
            }
        }
}

/* A thin line through a circle scanned unsteadily, cut from the quality run's sheet: a run of
 * the line shrank, and a 9-point stub of the line's own ink hangs off one of the facing ends.
 * The two halves, 7.3 pixels apart, are one line: the stub does not make the end a junction. */
TEST(JitteredLines, HalvesJoinPastAStub) {
    PackedPage page = vqJitter(vqRender(vqMakeSuite("circlelines", 55)[0]), 55);
    const int x0 = 1060, y0 = 640, columns = 120, rows = 320;
    const PackedPage window = vqWindow(page, x0, y0, columns, rows);
    VqParams p;
    p.promoteAlignments = 1;
    p.alignTolerance = 20;
    std::vector<VqRecord> out;
    ASSERT_EQ(vqConvert(window, p, &out), 0);
    int whole = 0;
    for (const VqRecord& r : out) {
        if ((r.code & 15) != 1) continue;
        double y1 = r.v[1] / 1024.0 + y0, y2 = r.v[3] / 1024.0 + y0;
        whole += std::min(y1, y2) < 670 && std::max(y1, y2) > 930;
    }
    EXPECT_EQ(whole, 1);
}

/* Shapes that are rings of pieces but no circle stay what they are: a jittered hexagon (no arc
 * among its sides), a slot whose two round ends have centres of their own, and a circle drawn
 * with a gap of 12 pixels. */
struct NotARing {
    const char* name;
    std::vector<VqShape> ink;
    int arcs; /* arc records expected; no circle in any case */
};

class NotRings : public ::testing::TestWithParam<NotARing> {};

TEST_P(NotRings, StayOpen) {
    VqDrawing d;
    d.columns = d.rows = 80;
    d.ink = GetParam().ink;
    VqParams p = promotedDashes();
    for (uint64_t seed : {0, 1, 2, 3}) {
        std::vector<VqRecord> out;
        PackedPage page = seed ? vqJitter(vqRender(d), seed) : vqRender(d);
        ASSERT_EQ(vqConvert(page, p, &out), 0);
        int arcs = 0;
        for (const VqRecord& r : out) {
            EXPECT_NE(r.code & 15, 3) << "seed " << seed << ": " << vqFormatRecord(r);
            arcs += (r.code & 15) == 2;
        }
        if (GetParam().arcs >= 0) {
            EXPECT_GE(arcs, GetParam().arcs) << "seed " << seed;
        }
    }
}

std::vector<VqShape> hexagon(double cx, double cy, double r, double w) {
    std::vector<VqShape> out;
    for (int k = 0; k < 6; k++) {
        double a = k * M_PI / 3, b = (k + 1) * M_PI / 3;
        out.push_back({VQ_LINE,
                       {cx + r * std::cos(a), cy + r * std::sin(a), cx + r * std::cos(b),
                        cy + r * std::sin(b)},
                       w});
    }
    return out;
}

/* Corners are corners: a clean hexagon of radius 14 to 24 fits a circle within the half pixel
 * the arc growth allows, but its sides lie on their chords, so it comes out as its six sides
 * (at radius 12 one corner still comes out as an arc, which NotRings holds to no circle).
 * Below that the sides stand less than 1.5 pixels off the circle through the corners and the
 * partition's 2-pixel tolerance rounds the corners off: a hexagon of radius 10 drawn 2 pixels
 * wide is a circle to the method, kept as its limit. */
TEST(Hexagons, CornersAreCorners) {
    struct Case {
        double r, w;
        bool sides; /* six line records, else one circle */
    } cases[] = {{14, 1, true}, {14, 3, true}, {16, 3, true},
                 {20, 2, true}, {24, 1, true}, {10, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.r << " width " << c.w);
        VqDrawing d;
        d.columns = d.rows = 80;
        d.ink = hexagon(40.3, 40.6, c.r, c.w);
        VqParams p;
        p.promoteAlignments = 1;
        p.alignTolerance = 20;
        std::vector<VqRecord> out;
        ASSERT_EQ(vqConvert(vqRender(d), p, &out), 0);
        int lines = 0, circles = 0;
        for (const VqRecord& r : out) {
            lines += (r.code & 15) == 1;
            circles += (r.code & 15) == 3;
        }
        EXPECT_EQ(lines, c.sides ? 6 : 0);
        EXPECT_EQ(circles, c.sides ? 0 : 1);
        EXPECT_EQ(out.size(), c.sides ? 6u : 1u);
    }
}

/* Turned hexagons scanned unsteadily, whose sides the ring closing leaves out (they run off the
 * circle of the arcs over the corners) while the picture has ink all along them: a ring may
 * bridge a stretch without vectors only where no other record runs. */
TEST(Hexagons, TurnedJitteredStayOpen) {
    struct Case {
        double r, turn;
        uint64_t seed;
    } cases[] = {{12, 0.7, 7}, {14, 0.6, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.r << " seed " << c.seed);
        VqDrawing d;
        d.columns = d.rows = 80;
        for (int k = 0; k < 6; k++) {
            double a = k * M_PI / 3 + c.turn, b = (k + 1) * M_PI / 3 + c.turn;
            d.ink.push_back({VQ_LINE,
                             {40.3 + c.r * std::cos(a), 40.6 + c.r * std::sin(a),
                              40.3 + c.r * std::cos(b), 40.6 + c.r * std::sin(b)},
                             3});
        }
        std::vector<VqRecord> out;
        ASSERT_EQ(vqConvert(vqJitter(vqRender(d), c.seed), promotedDashes(), &out), 0);
        for (const VqRecord& r : out)
            EXPECT_NE(r.code & 15, 3) << vqFormatRecord(r);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotRings,
    ::testing::Values(NotARing{"Hexagon", hexagon(40.3, 40.6, 24, 3), -1},
                      NotARing{"HexagonR14", hexagon(40.3, 40.6, 14, 3), -1},
                      NotARing{"HexagonR12", hexagon(40.3, 40.6, 12, 3), -1},
                      NotARing{"HexagonR16W1", hexagon(40.3, 40.6, 16, 1), -1},
                      NotARing{"HexagonR20W2", hexagon(40.3, 40.6, 20, 2), -1},
                      NotARing{"Slot",
                               {{VQ_ARC, {30.3, 40.6, 9, M_PI / 2, M_PI}, 3},
                                {VQ_ARC, {50.3, 40.6, 9, -M_PI / 2, M_PI}, 3},
                                {VQ_LINE, {30.3, 31.6, 50.3, 31.6}, 3},
                                {VQ_LINE, {30.3, 49.6, 50.3, 49.6}, 3}},
                               -1},
                      NotARing{
                          "GapOf12", {{VQ_ARC, {40.3, 40.6, 14, 0.43, 2 * M_PI - 0.86}, 3}}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

/* A straight side of a jittered fillet corner, cut from the quality run's sheet: a spur's piece
 * beside the side seeded a chain in the gap-bridging pass that grew back along the side's own
 * pieces, already taken by the side's record, to the side's own ends.  Promoted, the side
 * comes out as one record, not twice; left as pieces, no piece comes out twice. */
TEST(JitteredLines, SpurChainDoesNotRepeatTheSide) {
    PackedPage page = vqJitter(vqRender(vqMakeSuite("fillets", 55)[0]), 55);
    const int x0 = 1880, y0 = 20;
    const PackedPage window = vqWindow(page, x0, y0, 60, 160);
    VqParams p; /* the quality run's */
    p.orthoTolerance = 2;
    p.gridTolerance = 0;
    p.alignTolerance = 20;
    for (int promote : {0, 1}) {
        p.promoteAlignments = promote;
        std::vector<VqRecord> out;
        ASSERT_EQ(vqConvert(window, p, &out), 0);
        int sides = 0; /* the side as one record, x = 33, from y = 27 to 159 */
        for (const VqRecord& r : out)
            sides += (r.code & 15) == 1 && std::abs(r.v[1] - r.v[3]) > 100 * 1024 &&
                     std::abs(r.v[0] - 33 * 1024) < 3 * 1024;
        if (promote) {
            EXPECT_EQ(sides, 1) << "the promoted side";
        }
        for (size_t a = 0; a < out.size(); a++)
            for (size_t b = a + 1; b < out.size(); b++) {
                const VqRecord &u = out[a], &v = out[b];
                if ((u.code & 15) != 1 || (v.code & 15) != 1) continue;
                bool same =
                    (u.v[0] == v.v[0] && u.v[1] == v.v[1] && u.v[2] == v.v[2] &&
                     u.v[3] == v.v[3]) ||
                    (u.v[0] == v.v[2] && u.v[1] == v.v[3] && u.v[2] == v.v[0] && u.v[3] == v.v[1]);
                EXPECT_FALSE(same) << "promote " << promote << ": " << vqFormatRecord(u);
            }
    }
}
