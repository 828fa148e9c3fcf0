/*
 * vrmapvtr_test.cpp - the map vectoriser: its piece fitting on chosen sums, curves and straight
 * vectors from hand-made traces, the small-object rule, the record types it may make, and
 * out-of-memory reports from every allocation.
 */
#include "cadtest.h"
#include "tracemaker.h"
#include "vrmapvtr.h"

namespace {

using Pts = std::vector<std::pair<int, int>>;

/* Points along y = f(x) for x in [x0, x1). */
Pts along(int x0, int x1, const std::function<int(int)>& f) {
    Pts p;
    for (int x = x0; x < x1; x++)
        p.emplace_back(x, f(x));
    return p;
}

/* A stretch's fits over chosen point lists, one segment each. */
struct MapBench {
    VrVectorizerWork w{};
    std::vector<VrSegmentFit> fits;
    explicit MapBench(const std::vector<Pts>& lists) {
        // Sized before w.fits takes the buffer's address below: growing the vector later would
        // move the fits and leave w pointing at freed memory. A copied MapBench would likewise
        // still point at the fits of the one it was copied from.
        fits.resize(lists.size());
        for (size_t k = 0; k < lists.size(); k++) {
            fits[k].kind = VR_INTVEC;
            for (auto [x, y] : lists[k])
                vrRegresAddPoint(&fits[k].sums, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
            // A segment runs from the first to the last point of its list, so each list needs at
            // least one point; front() and back() on an empty one are undefined.
            w.segments[k] = VrSegment{static_cast<uint16_t>(lists[k].front().first),
                                      static_cast<uint16_t>(lists[k].front().second),
                                      static_cast<uint16_t>(lists[k].back().first),
                                      static_cast<uint16_t>(lists[k].back().second)};
        }
        w.fits = fits.data();
        w.segmentCount = static_cast<int32_t>(lists.size());
    }
    // Counts by w.segmentCount and not by fits.size(), because merging lowers the former while the
    // vector keeps its length.
    std::vector<std::pair<int, int>> starts() const {
        std::vector<std::pair<int, int>> s;
        for (int k = 0; k < w.segmentCount; k++)
            s.emplace_back(w.segments[k].x1, w.segments[k].y1);
        return s;
    }
};

Pts flat(int x0, int x1, int y) {
    return along(x0, x1, [y](int) { return y; });
}

// Written out because along() steps x and an upright run has a single x; y1 is left out, so
// column(20, 0, 10) ends at (20, 9).
Pts column(int x, int y0, int y1) {
    Pts p;
    for (int y = y0; y < y1; y++)
        p.emplace_back(x, y);
    return p;
}

/* Which fits are left, where their segments start, and the curve flag. */
TEST(VrMapFitTest, PiecesMergeTowardTheFirst) {
    // Runs at heights 0, 0, 1, 1 collapse to a single piece from (0, 0) to (39, 1). With the last
    // two at 3 the third and fourth lists join, giving starts at x = 0, 10 and 20. There firstEnd
    // is still (39, 3), the end of the whole stretch, so the first segment's end need not touch
    // the start of the second.
    struct Case {
        const char* name;
        std::vector<Pts> lists;
        std::vector<std::pair<int, int>> starts;
        std::pair<int, int> firstEnd;
        int curve;
    } cases[] = {
        {"within a pixel: one line",
         {flat(0, 10, 0), flat(10, 20, 0), flat(20, 30, 1), flat(30, 40, 1)},
         {{0, 0}},
         {39, 1},
         0},
        {"whole line fits, forward stops at fit 1; c and d merge backwards",
         {flat(0, 10, 0), flat(10, 20, 0), flat(20, 30, 3), flat(30, 40, 3)},
         {{0, 0}, {10, 0}, {20, 3}},
         {39, 3},
         1},
        {"exactly two: no backward merging",
         {flat(0, 20, 0), column(20, 0, 20)},
         {{0, 0}, {20, 0}},
         {19, 0},
         1},
        {"backward merging into the second",
         {flat(0, 20, 0), column(20, 0, 10), column(20, 10, 20)},
         {{0, 0}, {20, 0}},
         {19, 0},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapBench b(c.lists);
        vrMapFitPieces(&b.w);
        EXPECT_EQ(b.starts(), c.starts);
        EXPECT_EQ(b.w.segments[0].x2, c.firstEnd.first);
        EXPECT_EQ(b.w.segments[0].y2, c.firstEnd.second);
        // The slot just past the last piece carries the end mark, so the list can be walked
        // without the count; when pieces merge, the mark has to move down with it.
        EXPECT_EQ(b.w.segments[b.w.segmentCount].x1, VR_LIST_END);
        EXPECT_EQ(b.fits[0].curve, c.curve);
        for (int k = 0; k < b.w.segmentCount; k++)
            EXPECT_EQ(b.fits[k].kind, VR_INTVEC);
    }
}

class VrMapTest : public VrCadFixture {
  protected:
    // Each test has its own copy, as the framework builds a new fixture object for every test;
    // changing smallMax in one cannot reach another.
    vrRecogParam param = mapParam();
    static vrRecogParam mapParam() {
        vrRecogParam p = cad::cadParam();
        p.kind = VR_KIND_MAP;
        p.smoothing = 1;
        return p;
    }
    // Runs the whole vectoriser on a made trace. The consistency check is an EXPECT, so a failure
    // is noted and the calling test still goes on to its own checks.
    cad::View vectorise(TraceMaker& m) {
        VrRecord* o = vrMapVectorizer(m.t, &param);
        made.push_back(o);
        EXPECT_EQ(cad::checkObject(o), "");
        return cad::viewOf(o);
    }
};

std::vector<std::pair<int, int>> pointsOf(const VrRecord* c) {
    std::vector<std::pair<int, int>> p;
    for (int n = 0; n < c->line.curve.count; n++) {
        VrPackedPoint q = V_Get_lnpoints_pnt(c, n, 1);
        p.emplace_back(vrPointX(q), vrPointY(q));
    }
    return p;
}

/* An L of two straight legs: one curve of three points with its two end vectors. */
TEST_F(VrMapTest, AnLBecomesAThreePointCurve) {
    TraceMaker m(0, 0, 60, 60);
    // Code 0 steps one pixel in growing x and code 2 one in growing y: thirty of each from (5, 5)
    // reach (35, 5) and then (35, 35).
    m.chain(m.node(5, 5, 20), std::string(30, '0') + std::string(30, '2'), constantWidth(20),
            VR_CHAIN_LINE_FIRST);
    cad::View v = vectorise(m);
    ASSERT_EQ(v.of(VR_CURVE).size(), 1u) << cad::describe(v);
    EXPECT_EQ(v.of(VR_INTVEC).size(), 0u);
    const VrRecord* c = v.of(VR_CURVE)[0];
    EXPECT_EQ(pointsOf(c), (std::vector<std::pair<int, int>>{{5, 5}, {35, 5}, {35, 35}}));
    EXPECT_EQ(c->line.pix.x1, 5);
    EXPECT_EQ(c->line.pix.y2, 35);
    EXPECT_EQ(c->width, 20);
    EXPECT_EQ(c->weight, c->line.curve.firstCount + c->line.curve.lastCount);
    // Each leg has 30 steps and so 31 points; the path itself has 61, and counting the corner (35,
    // 5) twice makes 62.
    EXPECT_EQ(c->weight, 62) << "the corner counts in both legs";
    const VrRecord* l1 = c->line.curve.line1;
    const VrRecord* l2 = c->line.curve.line2;
    // Both end vectors point outward from the curve: line1 starts at the curve and ends at its
    // start blob, so its x runs backwards from 35 to 5, while line2 runs on from the corner to the
    // end blob.
    EXPECT_EQ(l1->line.start, c);
    EXPECT_EQ(l1->line.end, c->line.start);
    EXPECT_EQ(l2->line.end, c->line.end);
    EXPECT_EQ((std::pair<int, int>{l1->line.pix.x1, l1->line.pix.x2}),
              (std::pair<int, int>{35, 5}));
    EXPECT_EQ((std::pair<int, int>{l2->line.pix.y1, l2->line.pix.y2}),
              (std::pair<int, int>{5, 35}));
    EXPECT_EQ(l1->line.piece.dir.dy, 0);
    EXPECT_EQ(l2->line.piece.dir.dx, 0);
    ASSERT_TRUE(l1->line.piece.acc && l2->line.piece.acc);
    EXPECT_EQ(l1->line.piece.acc->n, 31u);
    EXPECT_EQ(vrType(c->line.start), VR_BLOB);
    EXPECT_EQ(vrType(c->line.end), VR_BLOB);
}

/* Small objects (x2 - x1 and y2 - y1 below 50, or below smallMax) get straight vectors only. */
TEST_F(VrMapTest, SmallObjectsAreStraight) {
    // The extent starts at 0, so xmax and ymax are the two differences of the rule. Both must be
    // under the limit: at 48 and 50 one side reaches 50 and a curve is allowed. The comparison is
    // strict, so with differences of 59 a smallMax of 60 forbids the curve and one of 59 does not.
    struct Case {
        const char* name;
        uint16_t xmax, ymax, smallMax;
        bool curve;
    } cases[] = {
        {"40 x 45", 39, 44, 0, false},         {"50 x 50 (x2 - x1 = 49)", 49, 49, 0, false},
        {"51 x 51", 50, 50, 0, true},          {"49 x 51", 48, 50, 0, true},
        {"below smallMax", 59, 59, 60, false}, {"smallMax reached", 59, 59, 59, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        param.smallMax = c.smallMax;
        TraceMaker m(0, 0, c.xmax, c.ymax);
        // The same L, from (2, 2) to (22, 22), fits even the smallest extent, so only the limits
        // decide the outcome; refused a curve, it gives one intvec for each leg.
        m.chain(m.node(2, 2, 20), std::string(20, '0') + std::string(20, '2'), constantWidth(20),
                VR_CHAIN_LINE_FIRST);
        cad::View v = vectorise(m);
        EXPECT_EQ(v.of(VR_CURVE).size(), c.curve ? 1u : 0u) << cad::describe(v);
        EXPECT_EQ(v.of(VR_INTVEC).size(), c.curve ? 0u : 2u);
    }
}

/* A stretch within a pixel of one line is one intvec from its start to its end, at any
 * smoothing; round shapes make curves, never arcs or circles. */
TEST_F(VrMapTest, OnlyStraightVectorsAndCurves) {
    // The slope is 45 level steps and two diagonal ones, drifting 2 pixels in 47, so it stays one
    // vector from (3, 3) to (50, 5). The square returns to its starting point and still makes one
    // curve, not four vectors.
    struct Case {
        const char* name;
        std::string codes;
        size_t intvecs, curves;
    } cases[] = {
        {"shallow slope",
         std::string(15, '0') + "1" + std::string(15, '0') + "1" + std::string(15, '0'), 1, 0},
        {"quarter circle",
         "000000010001001001010101011011011101110111000000"
         "222222221222122122121212112112111211111",
         0, 1},
        {"closed square",
         std::string(30, '0') + std::string(30, '2') + std::string(30, '4') + std::string(30, '6'),
         0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceMaker m(0, 0, 100, 100);
        m.chain(m.node(3, 3, 15), c.codes, constantWidth(15), VR_CHAIN_LINE_FIRST);
        cad::View v = vectorise(m);
        EXPECT_EQ(v.of(VR_INTVEC).size(), c.intvecs) << cad::describe(v);
        EXPECT_EQ(v.of(VR_CURVE).size(), c.curves);
        for (int t : {VR_FLATARC, VR_ARC, VR_CIRCLE})
            EXPECT_TRUE(v.of(t).empty()) << t;
        if (c.intvecs == 1) {
            const VrRecord* r = v.of(VR_INTVEC)[0];
            EXPECT_EQ((std::pair<int, int>{r->line.pix.x1, r->line.pix.y1}),
                      (std::pair<int, int>{3, 3}));
            EXPECT_EQ((std::pair<int, int>{r->line.pix.x2, r->line.pix.y2}),
                      (std::pair<int, int>{50, 5}));
        }
    }
}

/* A curve meeting junction material: its end moves to the blob with its end vector's. */
TEST_F(VrMapTest, CurvesEndAtBlobs) {
    TraceMaker m(0, 0, 80, 80);
    VrTraceNode* j = m.node(40, 40, 40);
    // Both chains leave the same node, which is what makes the short wide stroke and the line
    // meet. Code 6 steps toward smaller y and 4 toward smaller x, so the line goes from (40, 40)
    // to (40, 15) and then (15, 15).
    m.chain(j, "0000", constantWidth(40), VR_CHAIN_JUNCTION);
    m.chain(j, std::string(25, '6') + std::string(25, '4'), constantWidth(15), VR_CHAIN_LINE_FIRST);
    cad::View v = vectorise(m);
    ASSERT_EQ(v.of(VR_CURVE).size(), 1u) << cad::describe(v);
    const VrRecord* c = v.of(VR_CURVE)[0];
    const VrRecord* b = c->line.start;
    ASSERT_EQ(vrType(b), VR_BLOB);
    EXPECT_EQ(b->junction.tally, 1);
    EXPECT_EQ(c->line.curve.line1->line.end, b);
}

/* Drawn shapes the whole road: a ring makes curves only, a T one blob of its three pieces. */
TEST_F(VrMapTest, DrawnShapes) {
    using namespace cad;
    struct Case {
        const char* name;
        Bitmap b;
        size_t junctionRefs;
    } cases[] = {
        {"ring", draw(90, 90, 4, ringShape({45, 45}, 30)), 0},
        {"T",
         draw(90, 90, 5,
              [](double x, double y) {
                  // Taking the smaller distance joins bar and stem into one shape. The stem starts
                  // on the bar at x = 40 and splits it into two arms, hence the three pieces
                  // expected at the blob.
                  return std::fmin(distToSegment(x, y, {10, 20}, {70, 20}),
                                   distToSegment(x, y, {40, 20}, {40, 75}));
              }),
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrGrabSet* set = skel::grabBitmap(c.b);
        ASSERT_TRUE(set && set->count == 1);
        VrRecord* o = vrMapVectorizer(analysedTrace(set->objects, param), &param);
        made.push_back(o);
        EXPECT_EQ(checkObject(o), "");
        View v = viewOf(o);
        for (int t : {VR_FLATARC, VR_ARC, VR_CIRCLE})
            EXPECT_TRUE(v.of(t).empty()) << describe(v);
        // Open ends can have blobs too, so the largest reference count is taken to pick out the
        // meeting point.
        size_t most = 0;
        for (const VrRecord* b : v.of(VR_BLOB))
            most = std::max<size_t>(most, static_cast<size_t>(b->junction.count));
        if (c.junctionRefs) {
            EXPECT_EQ(most, c.junctionRefs) << describe(v);
        } else {
            EXPECT_GE(v.of(VR_CURVE).size(), 1u) << describe(v);
        }
    }
}

TEST_F(VrMapTest, EveryAllocationFailure) {
    std::vector<std::function<void(TraceMaker&)>> shapes = {
        [](TraceMaker& m) {
            m.chain(m.node(5, 5, 20),
                    std::string(30, '0') + std::string(30, '2') + std::string(20, '1') +
                        std::string(30, '0'),
                    constantWidth(20), VR_CHAIN_LINE_FIRST);
        },
        [](TraceMaker& m) {
            VrTraceNode* j = m.node(40, 40, 40);
            m.chain(j, "0000", constantWidth(40), VR_CHAIN_JUNCTION);
            m.chain(j, std::string(25, '6') + std::string(25, '4'), constantWidth(15),
                    VR_CHAIN_LINE_FIRST);
        },
    };
    for (size_t s = 0; s < shapes.size(); s++) {
        SCOPED_TRACE(testing::Message() << "shape " << s);
        long total = cad::sweepVectoriser(
            [&] {
                // The trace is built anew inside the callback, so each run starts from an unused
                // one. The maker goes out of scope on return, and the trace it made must outlive
                // it.
                TraceMaker m(0, 0, 150, 150);
                shapes[s](m);
                return std::vector<VrTrace*>{m.t};
            },
            param, vrMapVectorizer, "vrMapVectorizer - Insufficient memory");
        // Guards against a sweep that meets next to no allocations and so proves little.
        EXPECT_GT(total, 3);
    }
}

} // namespace
