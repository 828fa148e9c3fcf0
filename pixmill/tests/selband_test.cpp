/*
 * The machinery of the line, circle and arc selections, routine by routine: the fits, the arc
 * band geometry, the run tests and width rules of the band tracing, and the crossing repair,
 * each on small hand-made point sets and run sets.
 */
#include "refmodel.h"

#include <vector>

#include "rastdraw.h"
#include "selband.h"

using namespace refmodel;

namespace {

/* ---- fits ---- */

struct FitCase {
    const char* name;
    std::vector<std::pair<int, int>> points;
    bool checkLine;
    FittedLineRecord line;
    FittedCircleRecord circle;
};

void addPoints(const std::vector<std::pair<int, int>>& points, int8_t order) {
    ResetFitSums(order);
    for (auto [x, y] : points)
        AddFitPoint(int16_t(x), int16_t(y));
}

TEST(Fits, Vectors) {
    std::vector<std::pair<int, int>> column, row, slope;
    for (int k = 0; k < 10; k++) {
        column.push_back({5, k});
        row.push_back({k, 7});
        slope.push_back({k, 2 * k});
    }
    const FitCase cases[] = {
        {"no points", {}, true, {0, 0, 0, 0}, {0, 0, 0}},
        {"one point", {{4, 9}}, true, {0, 0, 0, 0}, {0, 0, 0}},
        {"equal points", {{4, 9}, {4, 9}, {4, 9}}, true, {0, 0, 0, 0}, {0, 0, 0}},
        {"one column", column, true, {5, 5, 0, 32767}, {0, 0, 0}},
        {"one row", row, true, {5, 7, 32767, 0}, {0, 0, 0}},
        {"(x, 2x)", slope, true, {5, 9, 14654, 29308}, {0, 0, 0}},
        {"circle r100 about (200, 300)",
         {{300, 300}, {200, 200}, {100, 300}},
         true,
         {200, 267, 32767, 0},
         {200, 300, 100}},
        {"nearly collinear, radius beyond 32767",
         {{0, 0}, {16000, 1}, {32000, 0}},
         false,
         {},
         {0, 0, 0}},
        {"centre left of column 0, rounded half away",
         {{0, 0}, {0, 4}, {1, 2}},
         false,
         {},
         {-2, 2, 3}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        addPoints(c.points, 0);
        EXPECT_EQ(FitLine(0), 0);
        if (c.checkLine) {
            EXPECT_EQ(FittedLine.meanX, c.line.meanX);
            EXPECT_EQ(FittedLine.meanY, c.line.meanY);
            EXPECT_EQ(FittedLine.directionX, c.line.directionX);
            EXPECT_EQ(FittedLine.directionY, c.line.directionY);
        }
        EXPECT_EQ(FitCircle(0), 0);
        EXPECT_EQ(FittedCircle.centreX, c.circle.centreX);
        EXPECT_EQ(FittedCircle.centreY, c.circle.centreY);
        EXPECT_EQ(FittedCircle.radius, c.circle.radius);
    }
}

TEST(Fits, SumOrdersAndResiduals) {
    addPoints({{3, 4}, {5, 6}}, -1);
    EXPECT_TRUE(fitSums.x3 == 0 && fitSums.x4 == 0);
    EXPECT_TRUE(fitSums.xy == 3 * 4 + 5 * 6);
    addPoints({{3, 4}, {5, 6}}, 0);
    EXPECT_TRUE(fitSums.x2y == 9 * 4 + 25 * 6 && fitSums.x4 == 0);
    addPoints({{3, 4}, {5, 6}}, 1);
    EXPECT_TRUE(fitSums.x2y2 == 9 * 16 + 25 * 36);

    // points alternating one pixel above and below a row: the line residual is 1
    std::vector<std::pair<int, int>> zigzag;
    for (int x = 0; x < 40; x++)
        zigzag.push_back({x, 10 + (x % 2 ? 1 : -1)});
    addPoints(zigzag, -1);
    EXPECT_EQ(FitLine(1), 1);
    // points on a circle: no residual
    addPoints({{300, 300}, {200, 200}, {100, 300}, {200, 400}}, 1);
    EXPECT_EQ(FitCircle(1), 0);
    EXPECT_EQ(FittedCircle.radius, 100);
}

/* More than 2^16 points at the largest coordinates: the sums carry far past 32 bits and the
 * fits still come out right. */
TEST(Fits, LargeSumsCarry) {
    ResetFitSums(0);
    const int c = 32667;
    const int pts[4][2] = {{c + 100, c}, {c - 100, c}, {c, c + 100}, {c, c - 100}};
    for (int k = 0; k < 80000; k++)
        AddFitPoint(int16_t(pts[k % 4][0]), int16_t(pts[k % 4][1]));
    EXPECT_EQ(fitSums.n, 80000u);
    EXPECT_TRUE(fitSums.x2 ==
                (__int128)20000 * (int64_t(c + 100) * (c + 100) + int64_t(c - 100) * (c - 100) +
                                   2 * int64_t(c) * c));
    FitCircle(0);
    EXPECT_NEAR(FittedCircle.centreX, c, 1);
    EXPECT_NEAR(FittedCircle.centreY, c, 1);
    EXPECT_NEAR(FittedCircle.radius, 100, 1);

    ResetFitSums(-1);
    for (int k = 0; k < 70000; k++)
        AddFitPoint(32767, int16_t(k % 2 ? 32767 : 0));
    FitLine(0);
    EXPECT_EQ(FittedLine.meanX, 32767);
    EXPECT_EQ(FittedLine.meanY, 16384);
    EXPECT_EQ(FittedLine.directionX, 0);
    EXPECT_EQ(std::abs(FittedLine.directionY), 32767);
}

/* ---- arc band geometry ---- */

TEST(ArcGeometry, Sense) {
    EXPECT_EQ(ArcRunsClockwise(1, 0, -1, 0, 0, -1), 0);
    EXPECT_EQ(ArcRunsClockwise(1, 0, -1, 0, 0, 1), 1);
    // far from the origin, where single precision could no longer tell
    EXPECT_EQ(ArcRunsClockwise(1000001, 5, 999999, 5, 1000000, 4), 0);
    EXPECT_EQ(ArcRunsClockwise(1000001, 5, 999999, 5, 1000000, 6), 1);
}

/* Every start quadrant against every end quadrant, with both outcomes of the tests made when
 * both points lie in one quadrant.  Centre (100, 100), radius 50: lo 50, hi 150. */
TEST(ArcGeometry, QuarterRowsTable) {
    const RowRange E = {ARC_ROWS_EMPTY_FIRST, 0};
    struct P {
        int x, y;
    };
    const P q[4] = {{80, 70}, {80, 130}, {120, 70}, {120, 130}};
    struct Case {
        P s, e;
        RowRange l1, l2, r1, r2;
    };
    const int lo = 50, hi = 150;
    const std::vector<Case> cases = {
        // start upper left
        {q[0], {70, 60}, {lo, 60}, {70, hi}, {lo, hi}, E}, // x1 < x2: round the far side
        {q[0], {70, 80}, {70, 80}, E, E, E},
        {q[0], q[1], {70, 130}, E, E, E},
        {q[0], q[2], {70, hi}, E, {70, hi}, E},
        {q[0], q[3], {70, hi}, E, {130, hi}, E},
        // start lower left
        {q[1], q[0], {lo, 70}, {130, hi}, {lo, hi}, E},
        {q[1], {90, 120}, {lo, 120}, {130, hi}, {lo, hi}, E}, // y2 < y1
        {q[1], {90, 140}, {130, 140}, E, E, E},
        {q[1], q[2], {130, hi}, E, {70, hi}, E},
        {q[1], q[3], {130, hi}, E, {130, hi}, E},
        // start upper right
        {q[2], q[0], {lo, 70}, E, {lo, 70}, E},
        {q[2], q[1], {lo, 130}, E, {lo, 70}, E},
        {q[2], {130, 90}, {lo, hi}, E, {lo, 70}, {90, hi}}, // x1 < x2
        {q[2], {110, 60}, E, E, {60, 70}, E},
        {q[2], q[3], {lo, hi}, E, {lo, 70}, {130, hi}},
        // start lower right
        {q[3], q[0], {lo, 70}, E, {lo, 130}, E},
        {q[3], q[1], {lo, 130}, E, {lo, 130}, E},
        {q[3], q[2], E, E, {70, 130}, E},
        {q[3], {110, 120}, {lo, hi}, E, {lo, 130}, {120, hi}}, // x2 < x1
        {q[3], {130, 120}, E, E, {120, 130}, E},
        // equal points: the whole circle on both sides
        {q[3], q[3], {lo, hi}, E, {lo, hi}, E},
    };
    auto eq = [](RowRange a, RowRange b) { return a.first == b.first && a.last == b.last; };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "(" << c.s.x << "," << c.s.y << ") -> (" << c.e.x << "," << c.e.y << ")");
        RowRange r[4];
        ArcQuarterRows(c.s.x, c.s.y, c.e.x, c.e.y, 100, 100, r, 50);
        EXPECT_TRUE(eq(r[0], c.l1)) << r[0].first << ".." << r[0].last;
        EXPECT_TRUE(eq(r[1], c.l2)) << r[1].first << ".." << r[1].last;
        EXPECT_TRUE(eq(r[2], c.r1)) << r[2].first << ".." << r[2].last;
        EXPECT_TRUE(eq(r[3], c.r2)) << r[3].first << ".." << r[3].last;
    }
}

TEST(ArcGeometry, WidenedEndsAndSectorPolygons) {
    RastHeapScope heap;
    int32_t out[2][2] = {{-1, -1}, {-1, -1}};
    EXPECT_EQ(WidenArcEnds(0, 0, 10, 0, 10, 0, out, 3, 10), 0); // same angle: a full turn
    // a half circle of radius 19 widened by 30 pixels each way: the ends meet once truncated
    EXPECT_EQ(WidenArcEnds(149, 70, 170, 70, 130, 69, out, 30, 19), 0);
    // a quarter from the right point up to the top point, widened by 0.1 radian each way
    ASSERT_EQ(WidenArcEnds(0, 0, 100, 0, 0, -100, out, 10, 100), 1);
    EXPECT_EQ(out[0][0], int32_t(100 * std::cos(0.1f)));
    EXPECT_EQ(out[0][1], int32_t(100 * std::sin(0.1f)));
    EXPECT_EQ(out[1][0], int32_t(100 * std::cos(4.712389f - 0.1f)));

    PicturePtr p = whitePicture(400, 400);
    int32_t l, t, r, b, n, v[9][2];
    // margin at least the radius: both inner points are the centre
    ArcSectorPolygon(p.get(), 200, 200, 220, 200, 200, 180, &l, &t, &r, &b, &n, 30, 20, v);
    ASSERT_GE(n, 4);
    EXPECT_EQ(v[n - 3][0], 200);
    EXPECT_EQ(v[n - 3][1], 200);
    EXPECT_EQ(v[n - 2][0], 200);
    EXPECT_EQ(v[n - 2][1], 200);
    // a widened arc that closes the circle: the clipped square
    ArcSectorPolygon(p.get(), 10, 390, 20, 390, 19, 387, &l, &t, &r, &b, &n, 30, 10, v);
    EXPECT_EQ(n, 4);
    EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>{0, 350, 50, 399}));
    EXPECT_EQ((std::vector<int>{v[0][0], v[0][1], v[2][0], v[2][1]}),
              (std::vector<int>{350, 0, 399, 50}));
    // the polygon of a quarter arc covers its band and nothing on the far side
    ArcSectorPolygon(p.get(), 200, 200, 300, 200, 200, 100, &l, &t, &r, &b, &n, 30, 100, v);
    ASSERT_EQ(FillPolygonTPicture(p.get(), v, n, 1), 1);
    const Bitmap f = fromPicture(p.get());
    EXPECT_EQ(f.get(270, 130), 1); // on the arc
    EXPECT_EQ(f.get(130, 270), 0); // opposite
    EXPECT_EQ(f.get(320, 210), 1); // just past the start, in the widened end
    EXPECT_LE(l, 200);
    EXPECT_GE(r, 330);
    EXPECT_LE(t, 70);
}

TEST(ArcGeometry, NearestCirclePoint) {
    struct Case {
        int x, y, cx, cy, r;
        int ox, oy;
    } cases[] = {
        {300, 200, 200, 200, 50, 250, 200},
        {210, 207, 200, 200, 10, 208, 206}, // 208.19, 205.73
        {190, 193, 200, 200, 10, 192, 194}, // -8.19, -5.73: half away from zero
        {200, 201, 200, 200, 40, 200, 240}, // inside: still the near side
    };
    for (const Case& c : cases) {
        int32_t x = 0, y = 0;
        EXPECT_EQ(NearestCirclePoint(c.x, c.y, c.cx, c.cy, c.r, &x, &y), 1);
        EXPECT_EQ(x, c.ox);
        EXPECT_EQ(y, c.oy);
    }
    int32_t x = -7, y = -7;
    EXPECT_EQ(NearestCirclePoint(5, 5, 5, 5, 10, &x, &y), 0);
    EXPECT_EQ(x, -7);
    EXPECT_EQ(y, -7);
}

/* ---- band tracing ---- */

struct PPictureFree {
    void operator()(PPicture* p) const { FreePPicture(p); }
};
using PPicturePtr = std::unique_ptr<PPicture, PPictureFree>;

/* Three run sets of one pool, freed with it. */
struct Sets {
    BlockPool pool;
    PPicture *all, *rest, *line;
    Sets(int rows, int width) {
        InitBlockPool(&pool, sizeof(PSlice));
        all = AllocPPictureInPool(rows, width, &pool);
        rest = AllocPPictureInPool(rows, width, &pool);
        line = AllocPPictureInPool(rows, width, &pool);
    }
    ~Sets() {
        FreePPicture(all);
        FreePPicture(rest);
        FreePPicture(line);
        ReleaseBlockPool(&pool);
    }
    /* Runs (start, end inclusive) into a set and into all. */
    void put(PPicture* p, int row, int s, int e) {
        BlackPSlice(p, s, row, e - s + 1);
        if (p != all) BlackPSlice(all, s, row, e - s + 1);
    }
};

std::vector<std::pair<int, int>> runsOf(const PPicture* p, int row) {
    std::vector<std::pair<int, int>> r;
    for (const PSlice* s = PPictureRow(p, row); s; s = s->next)
        r.push_back({s->start, s->end});
    return r;
}

/* A vertical fitted line through column x, as the band tracing of a line sets it. */
void verticalLine(int x, int tolerance) {
    FittedCircle = FittedCircleRecord{};
    FittedLine = FittedLineRecord{int16_t(x), 0, 0, 32767};
    CurveModel.constant = int64_t(x) * 32767;
    CurveModel.lineTolerance = tolerance;
}

TEST(BandTracing, HistogramPeaks) {
    WidthHistogram h;
    ClearWidthHistogram(h);
    EXPECT_EQ(WidthHistogramPeak(h), 0);
    h[3] = 7;
    h[2] = 1;
    EXPECT_EQ(WidthHistogramPeak(h), 4);
    ClearWidthHistogram(h);
    h[2] = 5;
    h[4] = 5;
    EXPECT_EQ(WidthHistogramPeak(h), 5);
}

TEST(BandTracing, ConsolidatedRows) {
    RastHeapScope heap;
    verticalLine(11, 0);
    for (int limit : {10, 5}) {
        SCOPED_TRACE(limit);
        Sets s(4, 40);
        s.put(s.line, 1, 10, 12);
        s.put(s.line, 1, 15, 16);
        WidthHistogram h;
        ClearWidthHistogram(h);
        ASSERT_EQ(ConsolidateRows(s.all, s.rest, s.line, 0, 3, limit, RunMeetsLine, h), 1);
        if (limit == 10) {
            EXPECT_EQ(runsOf(s.line, 1), (std::vector<std::pair<int, int>>{{10, 16}}));
            EXPECT_EQ(runsOf(s.all, 1), (std::vector<std::pair<int, int>>{{10, 16}}));
            EXPECT_EQ(h[7], 1);
        } else {
            EXPECT_EQ(runsOf(s.line, 1), (std::vector<std::pair<int, int>>{{10, 12}}));
            EXPECT_EQ(h[3], 1);
        }
    }
}

TEST(BandTracing, ShortStretchesAreReassigned) {
    RastHeapScope heap;
    verticalLine(11, 3);
    {
        // two line rows between rows without line runs go to the rest, whatever their width
        Sets s(12, 40);
        s.put(s.line, 4, 9, 13);
        s.put(s.line, 5, 9, 13);
        ASSERT_EQ(ReassignShortStretches(s.all, s.rest, s.line, 0, 11, 6, 10), 1);
        EXPECT_TRUE(runsOf(s.line, 4).empty());
        EXPECT_EQ(runsOf(s.rest, 5), (std::vector<std::pair<int, int>>{{9, 13}}));
    }
    {
        // one rest row between line rows, no wider than peak + limit, goes to the line
        Sets s(12, 40);
        for (int r = 1; r <= 9; r++)
            s.put(r == 5 ? s.rest : s.line, r, 9, r == 5 ? 14 : 13);
        ASSERT_EQ(ReassignShortStretches(s.all, s.rest, s.line, 0, 11, 6, 10), 1);
        EXPECT_EQ(runsOf(s.line, 5), (std::vector<std::pair<int, int>>{{9, 14}}));
        EXPECT_TRUE(runsOf(s.rest, 5).empty());
    }
}

TEST(BandTracing, CircleTestsAndWidths) {
    FittedCircle = FittedCircleRecord{50, 50, 20};
    CurveModel = CurveModelRecord{400, 1, 0, 30 * 30, 10 * 10};
    EXPECT_EQ(RunMeetsCircle(47, 50, 6), 0); // midpoint 50 on the centre column
    EXPECT_EQ(RunMeetsCircle(68, 50, 3), 1); // across the ring on the right
    EXPECT_EQ(RunMeetsCircle(52, 50, 3), 0); // inside the inner bound
    EXPECT_EQ(RunMeetsCircle(90, 50, 3), 0); // outside the outer bound
    CurveModel.side = -1;
    EXPECT_EQ(RunMeetsCircle(68, 50, 3), 0); // wrong side
    EXPECT_EQ(RadialRunWidth(47, 6), 1);     // on the centre column
    EXPECT_EQ(RadialRunWidth(60, 12), 9);    // midpoint 66: 12 * 16 / 20
    EXPECT_EQ(BandRunWidth(60, 12), 9);
    EXPECT_EQ(CircleXAtRow(50), 30); // the left side
    EXPECT_EQ(CircleXAtRow(38), 50 - 16);
    FittedCircle.radius = 0;
    EXPECT_EQ(BandRunWidth(60, 12), 12);
}

TEST(BandTracing, SlantedStretchesAndOneRowStretches) {
    RastHeapScope heap;
    verticalLine(11, 3);
    struct Case {
        int x2, row2;
        int moved;
    } cases[] = {{46, 100, 0}, {47, 100, 1}, {-24, 100, 0}, {-25, 100, 1}, {11, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x2);
        Sets s(120, 40);
        for (int r = 0; r <= c.row2; r++)
            s.put(s.line, r, 9, 13);
        EXPECT_EQ(MoveSlantedStretch(s.rest, s.line, 11, 0, c.x2, c.row2, LineXAtRow), c.moved);
        EXPECT_EQ(runsOf(s.line, 0).empty(), c.moved == 1);
        EXPECT_EQ(runsOf(s.rest, c.row2).empty(), c.moved == 0);
    }
}

/* ---- crossing repair ---- */

TEST(CrossingRepair, NoCrossing) {
    RastHeapScope heap;
    verticalLine(12, 3);
    Sets s(30, 40);
    for (int r = 0; r < 30; r++)
        s.put(s.line, r, 10, 14);
    ErrorLog log;
    EXPECT_EQ(locate_intersects(s.all, s.rest, s.line, 0, 29), nullptr);
    EXPECT_TRUE(log.empty());
}

/* A line of columns 10..14 through rows 0..24, crossed in rows 10..14: by a stroke on both
 * sides (both edges broken: nothing is rebuilt), or by one joining from the right (the left
 * edge stays straight, and the broken right edge is rebuilt inside the line's columns). */
TEST(CrossingRepair, RightAngleCrossings) {
    RastHeapScope heap;
    verticalLine(12, 3);
    for (int joining = 0; joining <= 1; joining++) {
        SCOPED_TRACE(joining ? "joining from the right" : "crossing");
        Sets s(25, 40);
        for (int r = 0; r < 25; r++) {
            if (r >= 10 && r <= 14)
                s.put(s.rest, r, joining ? 10 : 0, 39);
            else
                s.put(s.line, r, 10, 14);
        }
        Intersect* list = locate_intersects(s.all, s.rest, s.line, 0, 24);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->next, nullptr);
        EXPECT_EQ(list->firstRow, 10);
        EXPECT_EQ(list->lastRow, 14);
        EXPECT_EQ(list->upperAll, PPictureRow(s.all, 9));
        EXPECT_EQ(list->lowerAll, PPictureRow(s.all, 15));
        ASSERT_EQ(ReleaseDiagonalStretches(s.rest, s.line, &list), 1);
        CloseIntersectRanges(s.rest, 0, 24, list);
        ASSERT_EQ(RepairCrossingEdges(s.rest, s.line, 10, LineXAtRow, list), 1);
        FreeIntersects(list);
        // Joining: the broken right edge runs straight from column 14 above and below the
        // crossing to the rest run's start at the far row the walk reaches, from each end.
        const std::vector<std::vector<std::pair<int, int>>> joined = {
            {{10, 12}}, {{10, 11}}, {{10, 10}}, {{10, 11}}, {{10, 12}}};
        for (int r = 10; r <= 14; r++) {
            SCOPED_TRACE(r);
            const std::vector<std::pair<int, int>> none;
            EXPECT_EQ(runsOf(s.line, r), joining ? joined[size_t(r - 10)] : none);
        }
        for (int r = 0; r < 25; r++) {
            if (r < 10 || r > 14) {
                EXPECT_EQ(runsOf(s.line, r), (std::vector<std::pair<int, int>>{{10, 14}}));
            }
        }
    }
}

/* A line stretch whose first rows stray from the curve, where all runs show the stray part
 * going on above: the stray rows are trimmed off a line, never off a circle. */
TEST(CrossingRepair, StrayEndsTrimmedOnlyForLines) {
    RastHeapScope heap;
    for (int circle = 0; circle <= 1; circle++) {
        SCOPED_TRACE(circle ? "circle" : "line");
        verticalLine(12, 3);
        if (circle) {
            // a circle so large that its left side runs down column 12 through these rows
            FittedCircle = FittedCircleRecord{1012, 15, 1000};
            CurveModel.constant = 1000 * 1000;
            CurveModel.side = -1;
        }
        const CurveXFunc curve = circle ? CircleXAtRow : LineXAtRow;
        ASSERT_EQ(curve(5), 12);
        ASSERT_EQ(curve(24), 12);
        Sets s(30, 40);
        s.put(s.all, 4, 14, 18);
        for (int r = 5; r <= 24; r++)
            s.put(s.line, r, r < 7 ? 14 : 10, r < 7 ? 18 : 14);
        PruneStretches(s.all, s.rest, s.line, 0, 29, curve, 9);
        for (int r = 5; r <= 6; r++)
            EXPECT_EQ(runsOf(s.line, r).empty(), !circle) << r;
        for (int r = 7; r <= 24; r++)
            EXPECT_EQ(runsOf(s.line, r), (std::vector<std::pair<int, int>>{{10, 14}})) << r;
        for (int r = 0; r < 30; r++)
            EXPECT_TRUE(runsOf(s.rest, r).empty()) << r;
    }
}

TEST(CrossingRepair, CrossingAtTheEndOfTheBand) {
    RastHeapScope heap;
    verticalLine(12, 3);
    for (int reach : {0, 1}) {
        Sets s(20, 40);
        for (int r = 0; r < 10; r++)
            s.put(s.line, r, 10, 14);
        for (int r = 10; r < (reach ? 20 : 15); r++)
            s.put(s.rest, r, 0, 39);
        Intersect* list = locate_intersects(s.all, s.rest, s.line, 0, 19);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->firstRow, 10);
        EXPECT_EQ(list->lastRow, INTERSECT_OPEN_DOWN);
        CloseIntersectRanges(s.rest, 0, 19, list);
        EXPECT_EQ(list->lastRow, reach ? 19 : 14);
        FreeIntersects(list);
    }
}

} // namespace
