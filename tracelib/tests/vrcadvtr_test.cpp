/*
 * vrcadvtr_test.cpp - the CAD vectoriser on traces built by hand: the end-point-fit partition,
 * the chain states (closed chains, stretches of 998 corners, breaks, copies of junction
 * material), the fit rules on sums of chosen points, small objects, and out-of-memory reports
 * from every allocation of the stage.
 */
#include <set>

#include "cadtest.h"
#include "tracemaker.h"
#include "tracetest.h"

namespace {

using Ints = std::vector<int32_t>;

class VrCadTest : public VrCadFixture {
  protected:
    vrRecogParam param = cad::cadParam();
    /* The whole stage on the maker's trace; the object must satisfy the checker. */
    cad::View vectorise(TraceMaker& m) {
        VrRecord* o = vrCadVectorizer(m.t, &param);
        made.push_back(o);
        EXPECT_EQ(cad::checkObject(o), "");
        return cad::viewOf(o);
    }
};

using XY = std::pair<int32_t, int32_t>;
XY startOf(const VrRecord* r) {
    return {vrStartPoint(r).x, vrStartPoint(r).y};
}
XY endOf(const VrRecord* r) {
    return {vrEndPoint(r).x, vrEndPoint(r).y};
}

/* ---- the partition ---- */

TEST_F(VrCadTest, PartitionKeepsTheCornersBeyondTheTolerance) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> points;
        int16_t tolerance;
        Ints kept;
    } cases[] = {
        {"two points", {{0, 0}, {9, 4}}, 2, {0, 1}},
        {"collinear points keep their ends", {{0, 0}, {3, 1}, {6, 2}, {9, 3}}, 2, {0, 3}},
        {"a right angle keeps its corner", {{0, 0}, {10, 0}, {10, 10}}, 2, {0, 1, 2}},
        /* 3 * 4 / 5: the point lies 2.4 from the chord, whole part 2 */
        {"a deviation of 2.4 splits at tolerance 2", {{0, 0}, {0, 3}, {4, 3}}, 2, {0, 1, 2}},
        {"and is kept whole at tolerance 3", {{0, 0}, {0, 3}, {4, 3}}, 3, {0, 2}},
        /* 1.9 from the chord: whole part 1 */
        {"a deviation of 1.92 is kept at tolerance 2", {{0, 0}, {3, 5}, {6, 5}}, 2, {0, 2}},
        {"coincident ends keep the span whatever lies between",
         {{5, 5}, {40, 0}, {0, 40}, {5, 5}},
         2,
         {0, 3}},
        /* both middle points lie 45 / 9 = 5 from the chord: the later splits, and the first
         * lies 15 / sqrt 61 = 1.92 from (0,0)-(6,5) */
        {"equally far points: the later one splits",
         {{0, 0}, {3, 5}, {6, 5}, {9, 0}},
         2,
         {0, 2, 3}},
        {"each half splits again", {{0, 0}, {5, 5}, {10, 0}, {15, 5}, {20, 0}}, 2, {0, 1, 2, 3, 4}},
        /* a tolerance the rule can never meet still ends: spans of zero deviation are kept */
        {"tolerance 0", {{0, 0}, {1, 1}, {2, 0}, {3, 0}}, 0, {0, 1, 2, 3}},
        {"a negative tolerance", {{0, 0}, {4, 0}, {8, 0}}, -3, {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> x, y;
        for (auto [px, py] : c.points)
            x.push_back(static_cast<uint16_t>(px)), y.push_back(static_cast<uint16_t>(py));
        int32_t n = static_cast<int32_t>(x.size());
        Ints out(n + 1, 77);
        PRTITION(out.data(), x.data(), y.data(), n, c.tolerance, VR_SOURCE_CADVTR);
        Ints expected = c.kept;
        expected.push_back(-1);
        out.resize(expected.size());
        EXPECT_EQ(out, expected);

        std::vector<VrSegment> segments(n);
        int32_t count = vrPartitionSegments(segments.data(), x.data(), y.data(), n, c.tolerance,
                                            VR_SOURCE_CADVTR);
        ASSERT_EQ(count, static_cast<int32_t>(c.kept.size()) - 1);
        for (int32_t k = 0; k < count; k++) {
            EXPECT_EQ(segments[k].x1, x[c.kept[k]]);
            EXPECT_EQ(segments[k].y1, y[c.kept[k]]);
            EXPECT_EQ(segments[k].x2, x[c.kept[k + 1]]);
            EXPECT_EQ(segments[k].y2, y[c.kept[k + 1]]);
        }
        EXPECT_EQ(segments[count].x1, VR_LIST_END);
    }
}

TEST_F(VrCadTest, PartitionOfTheExtremeCoordinates) {
    /* cross products of 65535-wide spans reach 2^33 */
    uint16_t x[] = {0, 65535, 65535, 0};
    uint16_t y[] = {0, 1, 65535, 65534};
    Ints out(5);
    PRTITION(out.data(), x, y, 4, 2, VR_SOURCE_CADVTR);
    EXPECT_EQ(out, (Ints{0, 1, 2, 3, -1}));
    uint16_t one[] = {7};
    PRTITION(out.data(), one, one, 1, 2, VR_SOURCE_CADVTR);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], -1);
}

TEST_F(VrCadTest, PartitionStackOutOfMemory) {
    uint16_t x[] = {0, 10, 10}, y[] = {0, 0, 10};
    Ints out(4);
    cad::exhaustChunk();
    heapFailAfter(1, 1);
    expectFatal([&] { PRTITION(out.data(), x, y, 3, 2, "tracelib/source/vrmapvtr"); },
                VR_ERR_MEMORY, "PRTITION - Insufficient memory");
    heapFailAfter(0);
    EXPECT_NE(logText().find("tracelib/source/vrmapvtr"), std::string::npos);
}

/* ---- chain states ---- */

/* A square loop of 10-pixel sides: the final point steps back from the start corner, so the
 * last side ends one pixel short of it, at the loop's node, which holds both ends. */
TEST_F(VrCadTest, AClosedChainEndsOneStepBeforeItsStart) {
    TraceMaker m(10, 10, 20, 20);
    VrTraceNode* j = m.node(10, 10, 20);
    m.chain(j,
            std::string(10, '0') + std::string(10, '2') + std::string(10, '4') +
                std::string(10, '6'),
            constantWidth(20), VR_CHAIN_LINE_FIRST);
    ASSERT_EQ(j->chainCount, 2);
    cad::View v = vectorise(m);
    ASSERT_EQ(v.pieces(), 4u) << cad::describe(v);
    const auto& lines = v.of(VR_INTVEC);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(startOf(lines[0]), (XY{10, 10}));
    EXPECT_EQ(endOf(lines[0]), (XY{20, 10}));
    EXPECT_EQ(endOf(lines[2]), (XY{10, 20}));
    EXPECT_EQ(endOf(lines[3]), (XY{10, 11}));
    ASSERT_EQ(v.of(VR_BLOB).size(), 1u);
    const VrRecord* blob = v.of(VR_BLOB)[0];
    EXPECT_EQ(blob->junction.count, 2);
    EXPECT_EQ(blob->junction.refs[0], lines[0]);
    EXPECT_EQ(blob->junction.refs[1], lines[3]);
    EXPECT_EQ(lines[0]->line.start, blob);
    EXPECT_EQ(lines[3]->line.end, blob);
    EXPECT_EQ(v.of(VR_NODE).size(), 3u);
    for (size_t k = 0; k < lines.size(); k++) {
        EXPECT_EQ(lines[k]->width, 20);
        EXPECT_EQ(lines[k]->weight, k < 3 ? 11 : 10) << "pixels from corner to corner";
    }
}

/* A zigzag of 2500 steps turns at every step: stretches of 998 corners, each a straight
 * vector, joined by node records at the stretch ends.  The widths change from 10 to 30 at step
 * 1200: the first stretch has the mean of its own samples, the second keeps it (its running
 * mean is taken only when it is the first set), the last takes the running mean from the start
 * of the chain. */
TEST_F(VrCadTest, TooManyCornersCutTheLineIntoStretches) {
    std::string codes;
    for (int k = 0; k < 1250; k++)
        codes += "17";
    TraceMaker m(10, 10, 2510, 11);
    VrTraceNode* j = m.node(10, 10, 10);
    m.chain(
        j, codes, [](int32_t k) { return k <= 1200 ? 10 : 30; }, VR_CHAIN_LINE_FIRST);
    cad::View v = vectorise(m);
    const auto& lines = v.of(VR_INTVEC);
    ASSERT_EQ(v.pieces(), 3u) << cad::describe(v);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(startOf(lines[0]), (XY{10, 10}));
    EXPECT_EQ(endOf(lines[0]), (XY{1008, 10})); /* after step 998 */
    EXPECT_EQ(startOf(lines[1]), (XY{1008, 10}));
    EXPECT_EQ(endOf(lines[1]), (XY{2006, 10}));
    EXPECT_EQ(endOf(lines[2]), (XY{2510, 10}));
    const auto& nodes = v.of(VR_NODE);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(lines[0]->line.end, nodes[0]);
    EXPECT_EQ(lines[1]->line.start, nodes[0]);
    EXPECT_EQ(lines[1]->line.end, nodes[1]);
    EXPECT_EQ(lines[2]->line.start, nodes[1]);
    EXPECT_EQ(nodes[0]->junction.cx, 1008);
    EXPECT_EQ(nodes[0]->weight, 2);
    EXPECT_EQ(nodes[0]->junction.refs[0], lines[0]);
    EXPECT_EQ(nodes[0]->junction.refs[1], lines[1]);
    EXPECT_EQ(lines[0]->width, 10);
    EXPECT_EQ(lines[1]->width, 10);
    int32_t all = (10 + 1200 * 10 + 1300 * 30) / 2501;
    EXPECT_EQ(lines[2]->width, all);
    EXPECT_EQ(nodes[1]->width, 10);
}

/* A break on the last step: a node there and an empty chain of type 0 from it to the chain's
 * end node, which now holds that chain in place of the line. */
TEST_F(VrCadTest, ABreakOnTheLastStepLeavesAnEmptyJunctionChain) {
    TraceMaker m(0, 0, 40, 0);
    VrTraceNode* a = m.node(0, 0, 20);
    VrTraceChain* line =
        m.chain(a, std::string(20, '0'), constantWidth(20), VR_CHAIN_LINE_FIRST, {20});
    VrTraceNode* e = line->end;
    m.chain(e, std::string(20, '0'), constantWidth(40), VR_CHAIN_JUNCTION);
    VrVectorizerWork* w = vrCadVectorizerSetUp(m.t, &param);
    vrCadVectorizerChains(w);
    VrTraceChain* empty = m.t->chains;
    ASSERT_TRUE(empty);
    EXPECT_EQ(vrTraceChainType(empty), VR_CHAIN_JUNCTION);
    EXPECT_EQ(empty->steps, 0);
    EXPECT_EQ(empty->firstBlock->entries[0].code, VR_TRACE_START_CODE);
    EXPECT_EQ(empty->firstBlock->entries[0].width, 20);
    EXPECT_EQ(empty->end, e);
    VrTraceNode* n = empty->start;
    EXPECT_NE(n, e);
    EXPECT_EQ(n->x, 20);
    EXPECT_EQ(m.t->nodes, n) << "the new node heads the node list";
    ASSERT_EQ(n->chainCount, 2);
    ASSERT_TRUE(n->records[0]);
    EXPECT_EQ(vrType(n->records[0]), VR_INTVEC);
    EXPECT_EQ(n->chains[1], empty);
    ASSERT_EQ(e->chainCount, 2);
    EXPECT_EQ(e->chains[0], empty);
    ASSERT_EQ(a->chainCount, 1);
    EXPECT_EQ(a->records[0], n->records[0]);
    finish(w);
}

/* Junction material first: the steps up to the break are copied, marks and all, into a new
 * chain of type 0 that takes the old chain's place in its start node; the line goes on from a
 * node at the break with the break's width.  A second break copies the middle the same way. */
TEST_F(VrCadTest, JunctionMaterialIsCopiedIntoNewChains) {
    TraceMaker m(0, 0, 60, 0);
    VrTraceNode* a = m.node(0, 0, 50);
    auto width = [](int32_t k) { return k < 5 ? 40 | VR_TRACE_MARK : k < 20 ? 20 : 45; };
    VrTraceChain* c = m.chain(a, std::string(30, '0'), width, VR_CHAIN_JUNCTION_FIRST, {5, 20});
    VrTraceNode* e = c->end;
    VrVectorizerWork* w = vrCadVectorizerSetUp(m.t, &param);
    vrCadVectorizerChains(w);
    ASSERT_TRUE(m.t->chains && m.t->chains->next);
    VrTraceChain* tail = m.t->chains; /* made last, at the head */
    VrTraceChain* head = tail->next;  /* from the start node */
    EXPECT_FALSE(head->next) << "the worked chain is gone";
    EXPECT_EQ(head->start, a);
    EXPECT_EQ(head->steps, 4);
    EXPECT_EQ(head->orthogonalSteps, 4);
    std::vector<VrTraceEntry> entries = trace::entriesOf(head);
    EXPECT_EQ(entries[0].width, 50);
    for (int k = 1; k <= 4; k++) {
        EXPECT_EQ(entries[k].code, 0);
        EXPECT_EQ(entries[k].width, 40 | VR_TRACE_MARK);
    }
    VrTraceNode* n1 = head->end;
    EXPECT_EQ(n1->x, 5);
    EXPECT_EQ(static_cast<uint16_t>(n1->width), 20) << "the break's own width";
    EXPECT_EQ(a->chains[0], head);
    EXPECT_EQ(tail->steps, 10) << "steps 21 .. 30";
    EXPECT_EQ(tail->end, e);
    EXPECT_EQ(e->chains[0], tail);
    VrTraceNode* n2 = tail->start;
    EXPECT_EQ(n2->x, 20);
    ASSERT_EQ(n1->chainCount, 2);
    VrRecord* piece = n1->records[1];
    ASSERT_TRUE(piece);
    EXPECT_EQ(n2->records[0], piece);
    EXPECT_EQ(piece->line.pix.x1, 5);
    EXPECT_EQ(piece->line.pix.x2, 20);
    EXPECT_EQ(piece->width, (20 + 14 * 20 + 45) / 16) << "from the node at the break on";
    EXPECT_EQ(n2->width, 45);
    finish(w);
}

/* ---- fits ---- */

/* A working state whose stretch has one segment per point list. */
struct FitBench {
    VrVectorizerWork w{};
    std::vector<VrSegmentFit> fits;
    explicit FitBench(const std::vector<std::vector<std::pair<int, int>>>& lists,
                      const Ints& kinds = {}) {
        fits.resize(lists.size());
        for (size_t k = 0; k < lists.size(); k++) {
            fits[k].kind = kinds.empty() ? VR_INTVEC : kinds[k];
            for (auto [x, y] : lists[k])
                vrRegresAddPoint(&fits[k].sums, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
            w.segments[k] = VrSegment{static_cast<uint16_t>(lists[k].front().first),
                                      static_cast<uint16_t>(lists[k].front().second),
                                      static_cast<uint16_t>(lists[k].back().first),
                                      static_cast<uint16_t>(lists[k].back().second)};
        }
        w.fits = fits.data();
        w.segmentCount = static_cast<int32_t>(lists.size());
    }
    Ints kinds() const {
        Ints out;
        for (const VrSegmentFit& f : fits)
            out.push_back(f.kind);
        return out;
    }
};

/* Points of the circle about (cx, cy) of radius r from angle a0 to a1 (degrees), rounded. */
std::vector<std::pair<int, int>> arcPoints(double cx, double cy, double r, double a0, double a1) {
    std::vector<std::pair<int, int>> out;
    int n = static_cast<int>(std::fabs(a1 - a0) * r / 57.3) + 2;
    for (int i = 0; i <= n; i++) {
        double a = (a0 + (a1 - a0) * i / n) * cad::pi / 180;
        out.push_back({static_cast<int>(std::lround(cx + r * std::cos(a))),
                       static_cast<int>(std::lround(cy + r * std::sin(a)))});
    }
    return out;
}

std::vector<std::pair<int, int>> linePoints(int x0, int y0, int x1, int y1) {
    std::vector<std::pair<int, int>> out;
    int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= n; i++)
        out.push_back({x0 + (x1 - x0) * i / n, y0 + (y1 - y0) * i / n});
    return out;
}

TEST_F(VrCadTest, ArcsGrowWhileOneCircleFitsWithinHalfAPixel) {
    /* Lattice points exactly on the circle of radius 25 about (100, 100): the circle fits with
     * an error of 0, which is no fit at all, and a line does not fit them. */
    std::vector<std::pair<int, int>> first = {{125, 100}, {124, 107}, {120, 115}, {115, 120}},
                                     second = {{115, 120}, {107, 124}, {100, 125}, {93, 124}};
    regres all{};
    for (auto* list : {&first, &second})
        for (auto [x, y] : *list)
            vrRegresAddPoint(&all, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
    VrCircleFit c;
    ASSERT_EQ(vrRegresFitCircle(&all, VR_FIT_ERROR, &c), 0);
    FitBench exact({first, second});
    vrCadRecogniseArcs(&exact.w);
    vrCadMergeLines(&exact.w);
    EXPECT_EQ(exact.kinds(), (Ints{VR_INTVEC, VR_INTVEC}));

    /* Two distinct points only: no circle, the segments stay lines. */
    FitBench two({{{10, 10}, {20, 10}, {10, 10}}, {{10, 10}, {20, 10}}});
    vrCadRecogniseArcs(&two.w);
    EXPECT_EQ(two.kinds(), (Ints{VR_INTVEC, VR_INTVEC}));

    /* Rounded points of a circle of radius 60: an arc over three segments, the line after it
     * stops the growth and stays. */
    std::vector<std::vector<std::pair<int, int>>> quarter = {
        arcPoints(100, 100, 60, 0, 30), arcPoints(100, 100, 60, 30, 60),
        arcPoints(100, 100, 60, 60, 90), linePoints(100, 160, 40, 160)};
    FitBench grown(quarter);
    vrCadRecogniseArcs(&grown.w);
    EXPECT_EQ(grown.kinds(), (Ints{VR_ARC, 0, 0, VR_INTVEC}));
    EXPECT_NEAR(grown.fits[0].x, 100, 1);
    EXPECT_NEAR(grown.fits[0].y, 100, 1);
    EXPECT_NEAR(grown.fits[0].r, 60, 1);
    EXPECT_EQ(grown.w.segments[0].x2, grown.w.segments[2].x2) << "the first segment reaches on";
    EXPECT_EQ(grown.w.segments[0].y2, grown.w.segments[2].y2);
    EXPECT_EQ(grown.fits[0].sums.n, quarter[0].size() + quarter[1].size() + quarter[2].size())
        << "the sums added";

    /* A line first: its growth fails, it stays, and the arc grows from the next fit. */
    FitBench second_({linePoints(40, 100, 160, 100), arcPoints(100, 100, 60, 0, 45),
                      arcPoints(100, 100, 60, 45, 90)});
    vrCadRecogniseArcs(&second_.w);
    EXPECT_EQ(second_.kinds(), (Ints{VR_INTVEC, VR_ARC, 0}));

    /* A long radius over a short span: a circle fits, so does a line: a flat arc. */
    FitBench flat({arcPoints(100, 2100, 2000, 268.5, 270), arcPoints(100, 2100, 2000, 270, 271.5)});
    vrCadRecogniseArcs(&flat.w);
    EXPECT_EQ(flat.kinds(), (Ints{VR_FLATARC, 0}));
}

/* Points of the circle about (cx, cy) of radius r from angle a0 to a1 (degrees), every other
 * one d pixels out and the rest d in: the skeleton of a jittered stroke. */
std::vector<std::pair<int, int>> wobblyArc(double cx, double cy, double r, double a0, double a1,
                                           double d) {
    std::vector<std::pair<int, int>> out;
    int n = static_cast<int>(std::fabs(a1 - a0) * r / 57.3) + 2;
    for (int i = 0; i <= n; i++) {
        double a = (a0 + (a1 - a0) * i / n) * cad::pi / 180, q = r + (i % 2 ? d : -d);
        out.push_back({static_cast<int>(std::lround(cx + q * std::cos(a))),
                       static_cast<int>(std::lround(cy + q * std::sin(a)))});
    }
    return out;
}

/* Segment i of the bench is corner i to corner i + 1, each under `samples` width samples that
 * alternate mean - spread and mean + spread (fifths); a large object's tolerance. */
void setWidths(FitBench& b, uint64_t samples, uint64_t mean, uint64_t spread) {
    int32_t m = b.w.segmentCount;
    uint64_t lo = mean - spread, hi = mean + spread;
    for (int32_t i = 0; i <= m; i++) {
        b.w.kept[i] = i;
        b.w.cornerWidthN[i] = i * samples;
        b.w.cornerWidthSum[i] = i * samples * mean;
        b.w.cornerWidthSum2[i] = i * samples * (lo * lo + hi * hi) / 2;
    }
    b.w.kept[m + 1] = -1;
    b.w.meanWidth = static_cast<uint16_t>(mean);
    b.w.tolerance = VR_TOLERANCE_LARGE;
}

/* A jittered skeleton bows off its circle by more than the half pixel a clean one keeps to: the
 * arc still grows where the stroke's width samples spread as widely, and only over a circle
 * well over the stroke's kinks. */
TEST_F(VrCadTest, ArcGrowthAllowsTheNoiseOfTheStrokesWidth) {
    struct Case {
        const char* name;
        double r, step;  /* the circle, and each segment's angle (degrees) */
        uint64_t spread; /* of the width samples, fifths */
        Ints kinds;
    };
    const Case cases[] = {
        {"a steady width keeps the half pixel", 60, 20, 1, {VR_INTVEC, VR_INTVEC, VR_INTVEC}},
        {"a widely spread width takes the wobbly arc", 60, 20, 10, {VR_ARC, 0, 0}},
        {"no raised limit for a circle of a few pixels",
         6,
         60,
         10,
         {VR_INTVEC, VR_INTVEC, VR_INTVEC}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::pair<int, int>>> lists;
        for (int s = 0; s < 3; s++)
            lists.push_back(wobblyArc(500, 500, c.r, s * c.step, (s + 1) * c.step, 0.7));
        regres all{};
        for (const auto& list : lists)
            for (auto [x, y] : list)
                vrRegresAddPoint(&all, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
        VrCircleFit circle{};
        int32_t error = vrRegresFitCircle(&all, VR_FIT_ERROR | VR_FIT_SHORT_ARC, &circle);
        ASSERT_GT(error, VR_ARC_ERROR_MAX) << "the points must fail the clean limit";
        FitBench b(lists);
        setWidths(b, 20, 20, c.spread);
        vrCadRecogniseArcs(&b.w);
        EXPECT_EQ(b.kinds(), c.kinds);
    }
}

/* Points from (x0, y0) to (x1, y1), every other one d pixels to one side and the rest to the
 * other: a straight stroke's jittered skeleton. */
std::vector<std::pair<int, int>> wobblyLine(double x0, double y0, double x1, double y1, double d) {
    std::vector<std::pair<int, int>> out;
    double length = std::hypot(x1 - x0, y1 - y0), nx = -(y1 - y0) / length, ny = (x1 - x0) / length;
    int n = static_cast<int>(length) + 1;
    for (int i = 0; i <= n; i++) {
        double q = i % 2 ? d : -d;
        out.push_back({static_cast<int>(std::lround(x0 + (x1 - x0) * i / n + q * nx)),
                       static_cast<int>(std::lround(y0 + (y1 - y0) * i / n + q * ny))});
    }
    return out;
}

/* The merging leaves a long flat arc of a jittered stroke as a few lines, each bowing off its
 * own line; one circle fits their points as closely as they fit those lines, and they become one
 * arc.  Two straight sides meeting at the same turn fit a circle worse than their lines and stay
 * apart; so do lines that fit their own points within the arc growth's half pixel. */
TEST_F(VrCadTest, NoisyLinesOfOneFlatArcBecomeTheArc) {
    constexpr double kCx = 500, kCy = 500, kR = 250;
    auto at = [](double degrees, double* x, double* y) {
        *x = kCx + kR * std::cos(degrees * cad::pi / 180);
        *y = kCy + kR * std::sin(degrees * cad::pi / 180);
    };
    double ax, ay, mx, my, bx, by;
    at(150, &ax, &ay), at(165, &mx, &my), at(180, &bx, &by);
    struct Case {
        const char* name;
        std::vector<std::vector<std::pair<int, int>>> lists;
        Ints kinds;
    };
    const Case cases[] = {
        {"two lines of a jittered 30-degree arc of radius 250",
         {wobblyArc(kCx, kCy, kR, 150, 165, 1.2), wobblyArc(kCx, kCy, kR, 165, 180, 1.2)},
         {VR_ARC, 0}},
        {"the two chords of that arc, as jittered",
         {wobblyLine(ax, ay, mx, my, 1.2), wobblyLine(mx, my, bx, by, 1.2)},
         {VR_INTVEC, VR_INTVEC}},
        {"lines that keep within half a pixel of their points",
         {arcPoints(kCx, kCy, kR, 150, 157.5), arcPoints(kCx, kCy, kR, 157.5, 165)},
         {VR_INTVEC, VR_INTVEC}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FitBench b(c.lists);
        setWidths(b, 20, 11, 0);
        vrCadArcsOverLines(&b.w);
        EXPECT_EQ(b.kinds(), c.kinds);
        if (c.kinds[0] == VR_ARC) {
            EXPECT_NEAR(b.fits[0].r, kR, 25);
            EXPECT_EQ(b.w.segments[0].x2, c.lists[1].back().first) << "the arc takes both lines";
        }
    }
}

/* Where a chain ends, the skeleton often bends its last pixels off the stroke's course; the arc
 * it ends takes a bend no longer than the stroke is wide and two pixels, rather than leave it a
 * stray line at its end.  Not a longer piece, and not at a break inside the chain. */
TEST_F(VrCadTest, AnArcTakesTheShortBendAtItsChainsEnd) {
    struct Case {
        const char* name;
        int tail;      /* pixels across and down, towards the centre */
        bool chainEnd; /* the stretch ends where the chain does */
        Ints kinds;
    };
    const Case cases[] = {
        {"a 4-pixel bend at the chain's end", 3, true, {VR_ARC, 0, 0}},
        {"a 12-pixel piece stays", 9, true, {VR_ARC, 0, VR_INTVEC}},
        {"a bend at a break inside the chain stays", 3, false, {VR_ARC, 0, VR_INTVEC}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = arcPoints(500, 500, 60, 0, 30), second = arcPoints(500, 500, 60, 30, 60);
        auto [ex, ey] = second.back();
        std::vector<std::pair<int, int>> tail = linePoints(ex, ey, ex - c.tail, ey - c.tail);
        FitBench b({first, second, tail});
        setWidths(b, 20, 15, 0);
        VrTraceNode end{}, split{};
        VrTraceChain chain{};
        chain.end = &end;
        b.w.chain = &chain;
        b.w.endNode = c.chainEnd ? &end : &split;
        vrCadRecogniseArcs(&b.w);
        EXPECT_EQ(b.kinds(), c.kinds);
        EXPECT_NEAR(b.fits[0].r, 60, 1) << "the bend does not bend the circle";
        if (c.kinds[2] == 0) {
            EXPECT_EQ(b.w.segments[0].x2, ex - c.tail) << "the arc ends at the chain's end";
            EXPECT_EQ(b.w.segments[0].y2, ey - c.tail);
        }
    }
}

/* The points of a bend of radius r from p, leaving along the tangent of angle a (degrees, the
 * circle's growing angle) and curving the other way. */
std::vector<std::pair<int, int>> reverseBend(std::pair<int, int> p, double a, double r, int n) {
    double t = a * cad::pi / 180, tx = -std::sin(t), ty = std::cos(t), nx = std::cos(t),
           ny = std::sin(t);
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i <= n; i++) {
        double s = i / r;
        out.push_back({static_cast<int>(std::lround(p.first + nx * r * (1 - std::cos(s)) +
                                                    tx * r * std::sin(s))),
                       static_cast<int>(std::lround(p.second + ny * r * (1 - std::cos(s)) +
                                                    ty * r * std::sin(s)))});
    }
    return out;
}

/* A shallow arc then a bend the other way: the arc grows over its two segments and stops at
 * the bend (no circle fits all three within half a pixel), is finished as a flat arc (a line
 * fits it within a pixel), and line merging then makes the three one straight vector. */
TEST_F(VrCadTest, AFlatArcMergesWithTheLinesAfterIt) {
    auto first = arcPoints(100, 2100, 2000, 268.5, 270),
         second = arcPoints(100, 2100, 2000, 270, 271.5);
    FitBench b({first, second, reverseBend(second.back(), 271.5, 800, 80)});
    vrCadRecogniseArcs(&b.w);
    EXPECT_EQ(b.kinds(), (Ints{VR_FLATARC, 0, VR_INTVEC}));
    vrCadMergeLines(&b.w);
    EXPECT_EQ(b.kinds(), (Ints{VR_INTVEC, 0, 0}));
    EXPECT_EQ(b.w.segments[0].x2, b.w.segments[2].x2);
    EXPECT_GT(std::abs(b.fits[0].dx), 32000) << "a line along the rows";
}

TEST_F(VrCadTest, LinesMergeWhileOneLineFitsWithinAPixel) {
    auto straight = [](int x0, int x1, int y) { return linePoints(x0, y, x1, y); };
    struct Case {
        const char* name;
        std::vector<std::vector<std::pair<int, int>>> lists;
        Ints kinds, merged;
    } cases[] = {
        {"collinear lines merge into the first",
         {straight(0, 20, 50), straight(20, 40, 50), straight(40, 60, 50)},
         {VR_INTVEC, VR_INTVEC, VR_INTVEC},
         {VR_INTVEC, 0, 0}},
        {"a flat arc followed by lines that fit it becomes one line",
         {straight(0, 20, 50), straight(20, 40, 50), straight(40, 60, 50)},
         {VR_FLATARC, VR_INTVEC, VR_INTVEC},
         {VR_INTVEC, 0, 0}},
        {"a line takes a flat arc after it",
         {straight(0, 20, 50), straight(20, 40, 50)},
         {VR_INTVEC, VR_FLATARC},
         {VR_INTVEC, 0}},
        {"an arc stops the merging, and merges nothing itself",
         {straight(0, 20, 50), straight(20, 40, 50), straight(40, 60, 50), straight(60, 80, 50)},
         {VR_INTVEC, VR_ARC, VR_INTVEC, VR_INTVEC},
         {VR_INTVEC, VR_ARC, VR_INTVEC, 0}},
        {"a corner stops it: its line error is over 255",
         {straight(0, 20, 50), linePoints(20, 50, 20, 70), linePoints(20, 70, 20, 90)},
         {VR_INTVEC, VR_INTVEC, VR_INTVEC},
         {VR_INTVEC, VR_INTVEC, 0}},
        {"a flat arc that nothing fits stays a flat arc",
         {straight(0, 20, 50), linePoints(20, 50, 20, 70)},
         {VR_FLATARC, VR_INTVEC},
         {VR_FLATARC, VR_INTVEC}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FitBench b(c.lists, c.kinds);
        vrCadMergeLines(&b.w);
        EXPECT_EQ(b.kinds(), c.merged);
        if (c.merged[0] == VR_INTVEC) {
            EXPECT_EQ(b.fits[0].dy, 0);
            EXPECT_EQ(std::abs(b.fits[0].dx), VR_DIRECTION_LENGTH);
            EXPECT_EQ(b.fits[0].y, c.lists[0][0].second);
        }
    }
}

/* An object below smallMax in both directions gets straight vectors only, at tolerance 1. */
TEST_F(VrCadTest, SmallObjectsHaveOnlyStraightVectors) {
    auto quarter = [](TraceMaker& m) {
        /* a rounded quarter circle of radius 12 as chain codes */
        std::string codes = "0000000111121222222";
        VrTraceNode* a = m.node(2, 2, 10);
        m.chain(a, codes, constantWidth(10), VR_CHAIN_LINE_FIRST);
    };
    TraceMaker big(2, 2, 16, 16);
    quarter(big);
    cad::View arcs = vectorise(big);
    EXPECT_GT(arcs.pieces(), arcs.of(VR_INTVEC).size()) << cad::describe(arcs);
    param.smallMax = 16;
    TraceMaker small(2, 2, 16, 16);
    quarter(small);
    cad::View lines = vectorise(small);
    EXPECT_EQ(lines.pieces(), lines.of(VR_INTVEC).size()) << cad::describe(lines);
    EXPECT_GE(lines.of(VR_INTVEC).size(), 2u);
}

/* ---- out of memory ---- */

TEST_F(VrCadTest, EveryAllocationFailureIsReportedAndLeavesNothing) {
    /* a line, an arc, a T with junction material and a loop, as one trace each */
    std::vector<std::function<void(TraceMaker&)>> shapes = {
        [](TraceMaker& m) {
            m.chain(m.node(10, 10, 20), std::string(40, '0') + std::string(40, '1'),
                    constantWidth(20), VR_CHAIN_LINE_FIRST);
        },
        [](TraceMaker& m) {
            m.chain(m.node(10, 10, 10), "0000000111121222222222233343444444", constantWidth(10),
                    VR_CHAIN_LINE_FIRST);
        },
        [](TraceMaker& m) {
            VrTraceNode* j = m.node(40, 40, 60);
            auto w = [](int32_t k) { return k < 4 ? 50 | VR_TRACE_MARK : 20; };
            m.chain(j, std::string(30, '4'), w, VR_CHAIN_JUNCTION_FIRST, {4});
            m.chain(j, std::string(30, '0'), w, VR_CHAIN_JUNCTION_FIRST, {4});
            m.chain(j, std::string(30, '2'), w, VR_CHAIN_JUNCTION_FIRST, {4, 25});
        },
        [](TraceMaker& m) {
            m.chain(m.node(10, 10, 20),
                    std::string(10, '0') + std::string(10, '2') + std::string(10, '4') +
                        std::string(10, '6'),
                    constantWidth(20), VR_CHAIN_LINE_FIRST);
        },
    };
    for (size_t s = 0; s < shapes.size(); s++) {
        SCOPED_TRACE(testing::Message() << "shape " << s);
        long total = cad::sweepVectoriser(
            [&] {
                TraceMaker m(0, 0, 100, 100);
                shapes[s](m);
                return std::vector<VrTrace*>{m.t};
            },
            param);
        EXPECT_GT(total, 3);
    }
}

/* The partition's stack is the first chunk allocation of a plain line: with the chunk used up
 * its failure carries the partition's own message, and nothing is left. */
TEST_F(VrCadTest, PartitionFailureInsideTheVectoriser) {
    TraceMaker m(0, 0, 100, 100);
    m.chain(m.node(10, 10, 20), std::string(40, '0') + std::string(40, '1'), constantWidth(20),
            VR_CHAIN_LINE_FIRST);
    VrVectorizerWork* w = vrCadVectorizerSetUp(m.t, &param);
    cad::exhaustChunk();
    heapFailAfter(1, 1);
    expectFatal([&] { vrCadVectorizerChains(w); }, VR_ERR_MEMORY, "PRTITION - Insufficient memory");
    heapFailAfter(0);
    vrCadVectorizerAbandon(w);
    ZEL_releaseOGMMPool(0);
    EXPECT_EQ(heapLiveBlocks(vrState.pool.heap), 0);
    EXPECT_NE(logText().find(VR_SOURCE_CADVTR), std::string::npos);
}

/* An arc that starts and ends at one junction closes into a circle when its centre lies on the
 * positive side of its chord from end to start, and stays an arc otherwise. */
TEST_F(VrCadTest, ArcsClosingOnOneJunction) {
    for (int32_t centreY : {5, 15}) {
        SCOPED_TRACE(testing::Message() << "centre at y " << centreY);
        TraceMaker m(0, 0, 20, 20);
        VrVectorizerWork* w = vrCadVectorizerSetUp(m.t, &param);
        VrRecord* j = static_cast<VrRecord*>(vrWorkAlloc(w, sizeof(VrRecord), __LINE__));
        j->kind = VR_BLOB << VR_KIND_TYPE_SHIFT;
        j->width = 10;
        j->junction.cx = 5, j->junction.cy = 10;
        vrWorkAppend(w, j);
        std::vector<VrRecord*> arcs;
        for (int k = 0; k < 2; k++) {
            VrRecord* a = static_cast<VrRecord*>(vrWorkAlloc(w, sizeof(VrRecord), __LINE__));
            a->kind = VR_ARC << VR_KIND_TYPE_SHIFT;
            a->width = 10;
            a->line.start = a->line.end = j;
            a->line.pix = VrPixelEnds{10, 10, 0, 10};
            a->line.piece.cx = 5, a->line.piece.cy = k == 0 ? centreY : 10 + (10 - centreY);
            a->line.piece.radius = 7;
            vrWorkAppend(w, a);
            j->junction.refs[j->junction.count++] = a;
            j->junction.refs[j->junction.count++] = a;
            arcs.push_back(a);
        }
        VrRecord* o = finish(w);
        cad::View v = cad::viewOf(o);
        VrRecord* closing = arcs[centreY < 10 ? 0 : 1];
        VrRecord* open = arcs[centreY < 10 ? 1 : 0];
        EXPECT_EQ(v.of(VR_CIRCLE), std::vector<VrRecord*>{closing});
        EXPECT_EQ(v.of(VR_ARC), std::vector<VrRecord*>{open});
        EXPECT_EQ(vrType(closing), VR_CIRCLE);
    }
}

/* A trace whose step codes are not directions is refused as an internal error, and what the
 * stage made is freed. */
TEST_F(VrCadTest, ABadDirectionCodeIsRefused) {
    TraceMaker m(0, 0, 100, 100);
    VrTraceChain* c =
        m.chain(m.node(10, 10, 20), std::string(30, '0'), constantWidth(20), VR_CHAIN_LINE_FIRST);
    m.chain(m.node(10, 50, 20), std::string(30, '0'), constantWidth(20), VR_CHAIN_LINE_FIRST);
    c->firstBlock->next->entries[3].code = 9; /* step 21 */
    long before = heapLiveBlocks(vrState.pool.heap);
    try {
        vrCadVectorizer(m.t, &param);
        ADD_FAILURE() << "no failure";
    } catch (const VrFailure& f) {
        EXPECT_EQ(f.code, VR_ERR_INTERNAL);
    }
    EXPECT_EQ(heapLiveBlocks(vrState.pool.heap), before);
    ASSERT_FALSE(vrSeenReports().empty());
    EXPECT_NE(vrSeenReports().back().message.find("bad direction code"), std::string::npos);
}

TEST_F(VrCadTest, NullInputs) {
    EXPECT_EQ(vrCadVectorizer(nullptr, &param), nullptr);
    TraceMaker m(0, 0, 1, 1);
    EXPECT_EQ(vrCadVectorizer(m.t, nullptr), nullptr);
    /* an empty trace: an empty object with the trace's box */
    cad::View v = vectorise(m);
    EXPECT_EQ(v.pieces(), 0u);
    EXPECT_EQ(made.back()->object.xmax, 1);
}

} // namespace
