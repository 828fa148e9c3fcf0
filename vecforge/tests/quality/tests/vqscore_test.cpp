/*
 * vqscore_test.cpp - the scorer on outputs made by hand from the truth: the exact answer, the
 * answer moved just inside and just outside the reach, split, doubled, restyled and turned, so
 * each figure is seen to move the way it should.
 */
#include "vqscore.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>

#include <unistd.h>

namespace {

int32_t pos(double v) {
    return (int32_t)std::lround((v - 0.5) * 1024);
}
int32_t len(double v) {
    return (int32_t)std::lround(v * 1024);
}

/* The record a perfect conversion would give for a truth entity (code without style bits). */
VqRecord perfect(const VqShape& s, double dx = 0, double dy = 0) {
    VqRecord r;
    const std::vector<double>& p = s.p;
    switch (s.kind) {
    case VQ_LINE:
        r.code = 1;
        r.v[0] = pos(p[0] + dx), r.v[1] = pos(p[1] + dy), r.v[2] = pos(p[2] + dx),
        r.v[3] = pos(p[3] + dy), r.v[4] = len(s.width);
        break;
    case VQ_ARC: { /* counter-clockwise as seen: from the picture-angle end back to the start */
        double e = p[3] + p[4];
        r.code = 2;
        r.v[0] = pos(p[0] + dx), r.v[1] = pos(p[1] + dy), r.v[2] = len(p[2]);
        r.v[3] = pos(p[0] + dx + p[2] * std::cos(e)), r.v[4] = pos(p[1] + dy + p[2] * std::sin(e));
        r.v[5] = pos(p[0] + dx + p[2] * std::cos(p[3]));
        r.v[6] = pos(p[1] + dy + p[2] * std::sin(p[3]));
        r.v[7] = len(s.width);
        break;
    }
    case VQ_CIRCLE:
        r.code = 3;
        r.v[0] = pos(p[0] + dx), r.v[1] = pos(p[1] + dy), r.v[2] = len(p[2]), r.v[3] = len(s.width);
        break;
    case VQ_TRIANGLE:
        r.code = 4;
        for (int i = 0; i < 3; i++) /* the tip last: the scorer must not rely on the order */
            r.v[2 * i] = pos(p[2 * ((i + 1) % 3)] + dx),
                    r.v[2 * i + 1] = pos(p[2 * ((i + 1) % 3) + 1] + dy);
        break;
    }
    return r;
}

std::vector<VqRecord> perfectAll(const VqDrawing& d, double dx = 0, double dy = 0) {
    std::vector<VqRecord> out;
    for (const VqEntity& e : d.entities)
        if (e.shape.kind <= VQ_TRIANGLE) out.push_back(perfect(e.shape, dx, dy));
    return out;
}

VqFigures scoreOne(const VqDrawing& d, const std::vector<VqRecord>& out) {
    VqSums sums;
    vqScore(d, vqRender(d), out, &sums);
    return vqFinish(sums);
}

/* A small drawing: one line, one arc, one circle, one arrowhead. */
VqDrawing fixture(double w = 3) {
    VqDrawing d;
    d.name = "fixture";
    d.columns = 400, d.rows = 300;
    auto add = [&](VqShape s) {
        d.ink.push_back(s);
        d.entities.push_back({s, 0});
    };
    add({VQ_LINE, {20.3, 40.7, 180.1, 90.2}, w});
    add({VQ_ARC, {280, 80, 50, 0.4, 4.0}, w});
    add({VQ_CIRCLE, {100, 210, 40}, w});
    add({VQ_TRIANGLE, {380, 250, 350, 244, 350, 256}, 0});
    return d;
}

TEST(VqScore, ThePerfectAnswerScoresFull) {
    for (const char* suite : {"lines", "circles", "arrows", "fillets"}) {
        for (const VqDrawing& d : vqMakeSuite(suite, 11)) {
            SCOPED_TRACE(d.name);
            VqFigures f = scoreOne(d, perfectAll(d));
            EXPECT_EQ(f.entityRecall, 1.0);
            EXPECT_EQ(f.precision, 1.0);
            EXPECT_GT(f.coverageRecall, 0.999);
            EXPECT_TRUE(std::isnan(f.endMax) || f.endMax < 0.002) << f.endMax;
            EXPECT_TRUE(std::isnan(f.angleError) || f.angleError < 0.01) << f.angleError;
            if (d.ink.size() == d.entities.size()) { /* no gaps or fills the answer leaves out */
                EXPECT_GT(f.iou, 0.99);
            }
            EXPECT_EQ(f.fragmentation, 1.0);
            if (!std::isnan(f.widthBiasOdd)) {
                EXPECT_NEAR(f.widthBiasOdd, 0, 0.001);
            }
        }
    }
}

TEST(VqScore, ReachDecidesAMatchAndEndErrorsMeasureTheMove) {
    struct Case {
        double width, shift;
        double recall;
    } cases[] = {
        {2, 1.9, 1},
        {2, 2.1, 0.25}, /* reach 2 for thin strokes; the arrowhead's is 3 */
        {8, 4.9, 0.75},
        {8, 5.1, 0}, /* reach w/2 + 1 = 5 */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "w " << c.width << " shift " << c.shift);
        VqDrawing d = fixture(c.width);
        VqFigures f = scoreOne(d, perfectAll(d, c.shift, 0));
        EXPECT_EQ(f.entityRecall, c.recall);
        if (c.recall > 0) {
            EXPECT_NEAR(f.endMax, c.shift, 0.002);
        }
        if (c.recall >= 0.75) {
            EXPECT_NEAR(f.centreError, c.shift, 0.002);
        }
    }
}

/* A shaft that stops at its head's base and a dimension line that runs to the tip paint the
 * same pixels: a line's end under a head drawn along it may lie anywhere from the base's middle
 * to the tip, and its error is its distance from that stretch.  An end by a head drawn across
 * the line is held to its point. */
TEST(VqScore, ALineEndUnderAHeadMayLieFromItsBaseToItsTip) {
    struct Case {
        const char* name;
        double drawnEnd; /* the truth line's end: 80 (the base) or 100 (the tip) */
        bool across;     /* the head drawn across the line instead of along it */
        double outEnd;
        double error; /* negative: no match */
    } cases[] = {
        {"shaft to the base, answered to the base", 80, false, 80, 0},
        {"shaft, answered under the head", 80, false, 91, 0},
        {"shaft, answered to the tip", 80, false, 100, 0},
        {"shaft, answered short of the base", 80, false, 78.5, 1.5},
        {"shaft, answered past the tip", 80, false, 101.5, 1.5},
        {"shaft, answered too far past the tip", 80, false, 102.5, -1},
        {"dimension line to the tip, answered to the base", 100, false, 80, 0},
        {"a head across the line", 80, true, 90, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VqDrawing d;
        d.columns = 200, d.rows = 100;
        VqShape line{VQ_LINE, {20.5, 50.5, c.drawnEnd + 0.5, 50.5}, 2};
        VqShape head = c.across ? VqShape{VQ_TRIANGLE, {80.5, 70.5, 74.5, 50.5, 86.5, 50.5}, 0}
                                : VqShape{VQ_TRIANGLE, {100.5, 50.5, 80.5, 44.5, 80.5, 56.5}, 0};
        d.ink = {line, head};
        d.entities = {{line, 0}, {head, 0}};
        VqShape answer = line;
        answer.p[2] = c.outEnd + 0.5;
        VqFigures f = scoreOne(d, {perfect(answer), perfect(head)});
        EXPECT_EQ(f.matched, c.error < 0 ? 1 : 2);
        if (c.error >= 0) {
            EXPECT_NEAR(f.endMax, c.error, 0.002);
            EXPECT_EQ(f.fragmentation, 1.0);
        }
    }
}

TEST(VqScore, ALineTurnedPastTwoDegreesIsNoMatch) {
    VqDrawing d;
    d.columns = d.rows = 600;
    VqShape s{VQ_LINE, {100, 300, 500, 300}, 12}; /* reach 7: the ends alone would allow 2 deg */
    d.ink.push_back(s);
    d.entities.push_back({s, 0});
    for (double deg : {1.5, 2.5}) {
        double t = deg * M_PI / 180, c = std::cos(t) * 200, sn = std::sin(t) * 200;
        VqShape o{VQ_LINE, {300 - c, 300 - sn, 300 + c, 300 + sn}, 12};
        VqFigures f = scoreOne(d, {perfect(o)});
        EXPECT_EQ(f.entityRecall, deg < 2 ? 1.0 : 0.0) << deg;
        if (deg < 2) {
            EXPECT_NEAR(f.angleError, deg, 0.01);
        }
    }
}

TEST(VqScore, ArcsMatchOnlyTheWayTheProtocolRuns) {
    VqDrawing d = fixture();
    VqRecord r = perfect(d.entities[1].shape);
    VqFigures right = scoreOne(d, {r});
    EXPECT_EQ(right.matched, 1);
    /* start and end exchanged: the same ends, but the complementary arc */
    std::swap(r.v[3], r.v[5]);
    std::swap(r.v[4], r.v[6]);
    VqFigures wrong = scoreOne(d, {r});
    EXPECT_EQ(wrong.matched, 0);
}

TEST(VqScore, PiecesAndCopiesShowAsFragmentationNotRecall) {
    VqDrawing d = fixture();
    const VqShape& l = d.entities[0].shape;
    std::vector<VqRecord> out;
    for (int k = 0; k < 3; k++) { /* the line in three collinear pieces */
        double a = k / 3.0, b = (k + 1) / 3.0;
        VqShape piece{VQ_LINE,
                      {l.p[0] + (l.p[2] - l.p[0]) * a, l.p[1] + (l.p[3] - l.p[1]) * a,
                       l.p[0] + (l.p[2] - l.p[0]) * b, l.p[1] + (l.p[3] - l.p[1]) * b},
                      l.width};
        out.push_back(perfect(piece));
    }
    VqFigures split = scoreOne(d, out);
    EXPECT_EQ(split.matched, 0);
    EXPECT_EQ(split.fragmentation, 3.0);
    EXPECT_NEAR(split.coverageRecall, 0.27, 0.01); /* the line's share of the centre lines */

    std::vector<VqRecord> twice = perfectAll(d);
    twice.push_back(perfect(l));
    VqFigures doubled = scoreOne(d, twice);
    EXPECT_EQ(doubled.entityRecall, 1.0);
    EXPECT_EQ(doubled.precision, 4.0 / 5.0);
}

TEST(VqScore, NothingAnsweredScoresZeroNotNaN) {
    VqDrawing d = fixture();
    VqFigures f = scoreOne(d, {});
    EXPECT_EQ(f.entityRecall, 0);
    EXPECT_EQ(f.coverageRecall, 0);
    EXPECT_EQ(f.iou, 0);
    EXPECT_TRUE(std::isnan(f.precision));
    EXPECT_TRUE(std::isnan(f.endP95));
}

TEST(VqScore, StylesCountOnlyWithTheirCodeBits) {
    VqDrawing d = vqMakeSuite("dashed", 5)[0];
    std::vector<VqRecord> plain = perfectAll(d), styled = plain;
    for (VqRecord& r : styled)
        r.code |= 16;
    EXPECT_EQ(scoreOne(d, plain).dashedRecall, 0.0);
    EXPECT_EQ(scoreOne(d, styled).dashedRecall, 1.0);
    VqDrawing h = vqMakeSuite("hatching", 5)[0];
    std::vector<VqRecord> hatch = perfectAll(h);
    for (VqRecord& r : hatch)
        r.code |= 256;
    EXPECT_EQ(scoreOne(h, perfectAll(h)).hatchRecall, 0.0);
    EXPECT_EQ(scoreOne(h, hatch).hatchRecall, 1.0);
}

TEST(VqScore, WidthBiasIsSplitByParity) {
    VqDrawing d = vqMakeSuite("lines", 2)[0]; /* widths 1, 2, 3, 5, 8, 12 */
    std::vector<VqRecord> out = perfectAll(d);
    for (size_t i = 0; i < out.size(); i++)
        if (std::lround(d.entities[i].shape.width) % 2) out[i].v[4] += 1024;
    VqFigures f = scoreOne(d, out);
    EXPECT_NEAR(f.widthBiasOdd, 1.0, 0.001);
    EXPECT_NEAR(f.widthBiasEven, 0.0, 0.001);
    EXPECT_NEAR(f.widthSpread, 0.0, 0.001);
    EXPECT_LT(f.pixelPrecision, 0.99); /* the wider strokes overpaint */
}

TEST(VqScore, JunctionsCoincideOnlyWhenTheEndsAreEqual) {
    VqDrawing d;
    d.columns = d.rows = 200;
    for (double a : {0.0, 90.0, 180.0, 270.0}) {
        double t = a * M_PI / 180;
        VqShape s{VQ_LINE, {100.5, 100.5, 100.5 + 80 * std::cos(t), 100.5 + 80 * std::sin(t)}, 3};
        d.ink.push_back(s);
        d.entities.push_back({s, 0});
    }
    d.junctions = {100.5, 100.5};
    std::vector<VqRecord> out = perfectAll(d);
    EXPECT_EQ(scoreOne(d, out).junctionCoincidence, 1.0);
    out[2].v[0] += 1; /* 1/1024 pixel off */
    EXPECT_EQ(scoreOne(d, out).junctionCoincidence, 0.0);
    /* two straight lines through the junction: no ends there, yet they meet */
    VqShape h{VQ_LINE, {20.5, 100.5, 180.5, 100.5}, 3}, v{VQ_LINE, {100.5, 20.5, 100.5, 180.5}, 3};
    EXPECT_EQ(scoreOne(d, {perfect(h), perfect(v)}).junctionCoincidence, 1.0);
    EXPECT_EQ(scoreOne(d, {perfect(h)}).junctionCoincidence, 0.0);
}

/* Records no conversion should give still score: ignored codes, extreme values, zero sizes. */
TEST(VqScore, HostileRecordsAreScoredWithoutHarm) {
    VqDrawing d = fixture();
    const int32_t big = INT32_MAX, low = INT32_MIN;
    std::vector<VqRecord> out(8);
    out[0].code = 0;
    out[1].code = 5; /* a MAP record has no integers here */
    out[2].code = 15;
    out[3].code = 1, out[3].v[0] = low, out[3].v[1] = low, out[3].v[2] = big, out[3].v[3] = big;
    out[4].code = 3, out[4].v[0] = 100 << 10, out[4].v[1] = 100 << 10, out[4].v[2] = -5 << 10;
    out[5].code = 2; /* centre, start and end all one point, radius 0 */
    out[6].code = 4; /* a triangle of one point */
    out[7].code = 3, out[7].v[2] = big, out[7].v[3] = big;
    VqFigures f = scoreOne(d, out);
    EXPECT_EQ(f.records, 5);
    EXPECT_EQ(f.matched, 0);
    EXPECT_GE(f.iou, 0);
    EXPECT_LE(f.iou, 1);
}

TEST(VqRecordText, RoundTripsExactly) {
    VqRecord r;
    r.code = 273;
    int32_t values[] = {-1, 0, 0x3fffc00, 1433, 2147483, 0, 0, 0};
    std::copy(values, values + 8, r.v);
    VqRecord back;
    ASSERT_TRUE(vqParseRecord(vqFormatRecord(r), &back));
    EXPECT_EQ(back.code, r.code);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(back.v[i], r.v[i]);
    EXPECT_FALSE(vqParseRecord("1 1 2 3 4", &back)); /* a line needs five values */
    EXPECT_FALSE(vqParseRecord("1 1 2 3 4 5 6", &back));
    EXPECT_FALSE(vqParseRecord("7 1 2", &back));
    EXPECT_FALSE(vqParseRecord("3 1 2 inf 4", &back));

    /* a point list: width, count, then the vertices as given */
    VqRecord list;
    list.code = 5;
    list.v[0] = 3123;
    list.points = {10, 10, 20, 10, 20.25, 30, 0, 0};
    ASSERT_TRUE(vqParseRecord(vqFormatRecord(list), &back));
    EXPECT_EQ(back.code, 5);
    EXPECT_EQ(back.v[0], 3123);
    EXPECT_EQ(back.points, list.points);
    EXPECT_FALSE(vqParseRecord("5 3 2 10 10 20", &back)); /* a vertex short */
    EXPECT_FALSE(vqParseRecord("5 3 1 10 10 20", &back)); /* one too many */
    EXPECT_FALSE(vqParseRecord("5 3 -1", &back));
    EXPECT_FALSE(vqParseRecord("5 3 1 nan 10", &back));
}

/* potrace's own rendering must line up with the input pixel for pixel: on solid fills, where
 * its curves lose nothing, a shift of one pixel would cost far more than the 2% allowed. */
TEST(VqPotrace, OutlineReferenceLinesUpWithTheInput) {
    std::string dir = testing::TempDir() + "/vq_potrace_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    for (const char* suite : {"fills", "circles"}) {
        SCOPED_TRACE(suite);
        PackedPage page = vqRender(vqMakeSuite(suite, 1)[0]), traced;
        std::string error;
        ASSERT_TRUE(vqPotraceRender(page, dir, &traced, &error)) << error;
        VqSums sums;
        vqScorePotrace(page, traced, &sums);
        double iou = vqFinish(sums).potraceIou;
        if (std::string(suite) == "fills") {
            EXPECT_GT(iou, 0.98);
        } else { /* hairline rings fade below half grey in its rendering */
            EXPECT_GT(iou, 0.5);
            EXPECT_LT(iou, 0.98);
        }
    }
    std::filesystem::remove_all(dir);
}

} // namespace

/* The filled-head suite lays its heads out at areas on the report's bounds (a 20 x 10 head
 * covers exactly 100 square pixels, a 40 x 40 one 800); turned to any angle each stays in the
 * class its design gives, on whichever side the rounding of the turn falls. */
TEST(VqArrowBins, HeadsOnABoundStayInTheLowerClass) {
    for (uint64_t seed : {11u, 55u, 99u}) {
        SCOPED_TRACE(seed);
        int counts[kVqArrowBins] = {};
        for (const VqDrawing& d : vqMakeSuite("arrowheads", seed))
            for (const VqEntity& e : d.entities)
                if (e.shape.kind == VQ_TRIANGLE) counts[vqArrowAreaBin(e.shape.p)]++;
        /* per length and spread, four angles: 6, 10, 15 x 0.5, 20 x 0.5 | 15, 20 | 30 x 0.5,
         * 40 x 0.5 | 30, 40 */
        EXPECT_EQ(counts[0], 24);
        EXPECT_EQ(counts[1], 8);
        EXPECT_EQ(counts[2], 8);
        EXPECT_EQ(counts[3], 8);
        EXPECT_EQ(counts[4], 0);
    }
    EXPECT_EQ(vqArrowAreaBin({0, 0, 20, 0, 0, 10.0000001}), 0);
    EXPECT_EQ(vqArrowAreaBin({0, 0, 20, 0, 0, 10.001}), 1);
    EXPECT_EQ(vqArrowAreaBin({0, 0, 1000, 0, 0, 10}), 4);
}
