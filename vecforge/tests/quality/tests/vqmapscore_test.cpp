/*
 * vqmapscore_test.cpp - the MAP scorer on answers made by hand from the truth of the MAP
 * suites: the exact answer, the answer moved, a record run across a change of pen, and curves
 * cut where they cross or where rungs meet them.
 */
#include "vqmapscore.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

/* A point list following a polyline entity (or a line), moved by (dx, dy); width as drawn
 * unless given. */
VqRecord pointList(const VqShape& s, double dx = 0, double width = -1) {
    VqRecord r;
    r.code = 5;
    r.v[0] = (int32_t)std::lround((width < 0 ? s.width : width) * 1024);
    for (size_t i = 0; i + 1 < s.p.size(); i += 2)
        r.points.insert(r.points.end(), {s.p[i] - 0.5 + dx, s.p[i + 1] - 0.5});
    return r;
}

std::vector<VqRecord> perfect(const VqDrawing& d, double dx = 0) {
    std::vector<VqRecord> out;
    for (const VqEntity& e : d.entities)
        out.push_back(pointList(e.shape, dx));
    return out;
}

VqMapFigures scoreMap(const VqDrawing& d, const std::vector<VqRecord>& out) {
    VqMapSums sums;
    vqScoreMap(d, out, &sums);
    return vqFinishMap(sums);
}

/* The first half and the second half of a polyline, sharing the vertex at `at`. */
std::pair<VqShape, VqShape> cut(const VqShape& s, size_t at) {
    VqShape a = s, b = s;
    a.p.assign(s.p.begin(), s.p.begin() + 2 * at + 2);
    b.p.assign(s.p.begin() + 2 * at, s.p.end());
    return {a, b};
}

TEST(VqMapScore, ThePerfectAnswerScoresFullAndAMoveShowsAsDeviation) {
    for (const char* suite : {"contours", "crossings", "ladders"}) {
        SCOPED_TRACE(suite);
        VqDrawing d = vqMakeSuite(suite, 11)[0];
        VqMapFigures f = scoreMap(d, perfect(d));
        EXPECT_EQ(f.records, (long long)d.entities.size());
        EXPECT_DOUBLE_EQ(f.curveRecall, 1);
        EXPECT_LT(f.deviationMean, 1e-9);
        EXPECT_DOUBLE_EQ(f.mixedPen, 0);
        EXPECT_DOUBLE_EQ(f.widthError, 0);
        if (std::string(suite) == "crossings") {
            EXPECT_DOUBLE_EQ(f.crossingsThrough, 1);
        } else if (std::string(suite) == "ladders") {
            EXPECT_DOUBLE_EQ(f.teesThrough, 1);
        }
        /* moved by 1.5 pixels across: the vertical curves and rungs keep a deviation of 1.5,
         * the others less; the figure is between */
        VqMapFigures moved = scoreMap(d, perfect(d, 1.5));
        EXPECT_GT(moved.deviationMean, 0.3);
        EXPECT_LE(moved.deviationMean, 1.5 + 1e-9);
    }
}

TEST(VqMapScore, ARecordAcrossAChangeOfPenIsMixed) {
    VqDrawing d = vqMakeSuite("contours", 11)[0];
    /* the pen-change pairs are the last eight entities, each pair end to end */
    std::vector<VqRecord> out = perfect(d);
    size_t n = d.entities.size();
    VqShape joined = d.entities[n - 2].shape;
    const VqShape& second = d.entities[n - 1].shape;
    ASSERT_NE(joined.width, second.width);
    joined.p.insert(joined.p.end(), second.p.begin() + 2, second.p.end());
    out.resize(n - 2);
    out.push_back(pointList(joined, 0, second.width));
    VqMapFigures f = scoreMap(d, out);
    EXPECT_NEAR(f.mixedPen, 1.0 / (double)out.size(), 1e-12);
    EXPECT_DOUBLE_EQ(f.curveRecall, 1);
}

TEST(VqMapScore, CurvesCutWhereTheyMeetAreNotPassedThrough) {
    struct Case {
        const char* suite;
        bool crossings;
    } cases[] = {{"crossings", true}, {"ladders", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suite);
        VqDrawing d = vqMakeSuite(c.suite, 11)[0];
        /* every long curve cut at each junction it passes */
        std::vector<VqRecord> out;
        for (const VqEntity& e : d.entities) {
            VqShape rest = e.shape;
            for (size_t j = 0; j + 1 < d.junctions.size(); j += 2) {
                size_t at = 0;
                double best = INFINITY;
                for (size_t i = 0; i + 1 < rest.p.size(); i += 2) {
                    double dd =
                        std::hypot(rest.p[i] - d.junctions[j], rest.p[i + 1] - d.junctions[j + 1]);
                    if (dd < best) best = dd, at = i / 2;
                }
                if (best > 8 || at < 2 || 2 * at + 4 >= rest.p.size()) continue;
                auto [a, b] = cut(rest, at);
                out.push_back(pointList(a));
                rest = b;
            }
            out.push_back(pointList(rest));
        }
        VqMapFigures f = scoreMap(d, out);
        EXPECT_DOUBLE_EQ(f.curveRecall, 1);
        EXPECT_LT(c.crossings ? f.crossingsThrough : f.teesThrough, 0.2);
    }
}

TEST(VqMapScore, WidthsAreReportedPerPen) {
    VqDrawing d = vqMakeSuite("contours", 11)[0];
    std::vector<VqRecord> out;
    for (const VqEntity& e : d.entities)
        out.push_back(pointList(e.shape, 0, e.shape.width + 0.5));
    VqMapSums sums;
    vqScoreMap(d, out, &sums);
    EXPECT_DOUBLE_EQ(vqFinishMap(sums).widthError, 0.5);
    std::string report = vqMapPenReport(sums);
    for (const char* pen : {"pen 2:", "pen 3:", "pen 5:", "pen 8:"})
        EXPECT_NE(report.find(pen), std::string::npos) << report;
    EXPECT_NE(report.find("+0.500"), std::string::npos) << report;
}

TEST(VqMapScore, NothingAnsweredScoresZero) {
    VqDrawing d = vqMakeSuite("crossings", 11)[0];
    VqMapFigures f = scoreMap(d, {});
    EXPECT_DOUBLE_EQ(f.curveRecall, 0);
    EXPECT_DOUBLE_EQ(f.crossingsThrough, 0);
    EXPECT_TRUE(std::isnan(f.deviationMean));
    EXPECT_TRUE(std::isnan(f.mixedPen));
}

} // namespace
