/*
 * vrblob_test.cpp - the blob stage on traces built by hand and its fill table on its own: runs
 * against a flat-row model, painted discs, strips, outline records, the fill decision (pieces,
 * corners, end classes, marked samples), centres and the trace nodes left.
 */
#include <random>
#include <set>

#include "cadtest.h"
#include "tracemaker.h"
#include "vrblob.h"

namespace {

constexpr const char src[] = "tracelib/source/vrtest";

std::vector<std::pair<int, int>> runsOf(const VrFillBand* band, int y) {
    std::vector<std::pair<int, int>> out;
    for (const VrFillRun* r = band->rows[y - band->firstRow]; r; r = r->next) {
        if (r->next) {
            EXPECT_EQ(r->next->prev, r);
        }
        out.emplace_back(r->first, r->last);
    }
    return out;
}

/* The maximal runs of a set of columns. */
std::vector<std::pair<int, int>> runsOf(const std::set<int>& cols) {
    std::vector<std::pair<int, int>> out;
    for (int c : cols)
        if (!out.empty() && out.back().second + 1 == c)
            out.back().second = c;
        else
            out.emplace_back(c, c);
    return out;
}

class VrBlobTest : public VrCadFixture {
  protected:
    vrRecogParam param = cad::cadParam();
    cad::View vectorise(TraceMaker& m) {
        VrRecord* o = vrCadVectorizer(m.t, &param);
        made.push_back(o);
        EXPECT_EQ(cad::checkObject(o), "");
        return cad::viewOf(o);
    }
};

/* ---- the fill table ---- */

/* Random runs into a few rows, against a model of the covered columns: the runs stay sorted,
 * disjoint and apart, whatever order they came in; rows outside the band and columns outside
 * 0..65535 are dropped or clamped. */
TEST_F(VrBlobTest, RunsMergeLikeAFlatRow) {
    std::mt19937 rng(53);
    for (int round = 0; round < 50; round++) {
        VrFillBand* band = vrFillBandCreate(10, 14, src, "m");
        std::set<int> model[5];
        for (int k = 0; k < 40; k++) {
            int y = static_cast<int>(rng() % 9) + 8; /* rows 8 .. 16: some outside */
            int f = static_cast<int>(rng() % 80) - 5, l = f + static_cast<int>(rng() % 8);
            if (rng() % 10 == 0) std::swap(f, l); /* reversed: nothing */
            PRTITION2(band, y, f, l, src);
            if (y >= 10 && y <= 14)
                for (int c = std::max(f, 0); c <= l; c++)
                    model[y - 10].insert(c);
        }
        for (int y = 10; y <= 14; y++)
            ASSERT_EQ(runsOf(band, y), runsOf(model[y - 10])) << "row " << y << " round " << round;
    }
}

/* Every pixel of a painted disc lies within r + 1 of its centre, every pixel within r - 0.5
 * is painted, and the disc is symmetric; r = 1 is a plus. */
TEST_F(VrBlobTest, DiscsAreRound) {
    for (int r = 1; r <= 40; r++) {
        SCOPED_TRACE(r);
        int c = 50;
        VrFillBand* band = vrFillBandCreate(c - r, c + r, src, "m");
        vrFillDisc(band, c, c, r, src);
        int area = 0;
        for (int y = c - r; y <= c + r; y++) {
            std::set<int> cols;
            for (auto [f, l] : runsOf(band, y))
                for (int x = f; x <= l; x++)
                    cols.insert(x), area++;
            for (int x = c - r - 1; x <= c + r + 1; x++) {
                double d = std::hypot(x - c, y - c);
                if (cols.count(x)) {
                    EXPECT_LT(d, r + 1) << x << "," << y;
                }
                if (d <= r - 0.5) {
                    EXPECT_TRUE(cols.count(x)) << x << "," << y;
                }
                EXPECT_EQ(cols.count(x), cols.count(2 * c - x));
            }
            EXPECT_EQ(runsOf(band, y), runsOf(band, 2 * c - y));
        }
        EXPECT_EQ(vrFillArea(band), area);
        if (r == 1) {
            EXPECT_EQ(area, 5);
        }
    }
}

/* A disc over the picture's top-left corner is the same disc away from it, clipped to rows and
 * columns from 0. */
TEST_F(VrBlobTest, DiscsAtTheBorderAreClipped) {
    VrFillBand* band = vrFillBandCreate(-3, 5, src, "m");
    EXPECT_EQ(band->firstRow, 0);
    vrFillDisc(band, 1, 1, 4, src);
    VrFillBand* away = vrFillBandCreate(17, 25, src, "m");
    vrFillDisc(away, 21, 21, 4, src);
    for (int y = 0; y <= 5; y++) {
        std::vector<std::pair<int, int>> clipped;
        for (auto [f, l] : runsOf(away, y + 20))
            if (l - 20 >= 0) clipped.emplace_back(std::max(f - 20, 0), l - 20);
        EXPECT_EQ(runsOf(band, y), clipped) << y;
    }
}

/* Strips follow runs that overlap the run above in a column; what is taken is gone. */
TEST_F(VrBlobTest, StripsTakeRunsThatOverlapOrTouchAtACorner) {
    VrFillBand* band = vrFillBandCreate(0, 6, src, "m");
    PRTITION2(band, 1, 10, 20, src);
    PRTITION2(band, 1, 30, 35, src);
    PRTITION2(band, 2, 21, 29, src); /* touches 30..35 at a corner: continues it */
    PRTITION2(band, 2, 5, 10, src);  /* overlaps 10..20 in column 10 */
    PRTITION2(band, 3, 0, 4, src);   /* touches 5..10 at a corner: a thin diagonal point */
    PRTITION2(band, 3, 12, 14, src); /* a column of white from 5..10: a strip of its own */
    PRTITION2(band, 6, 7, 7, src);   /* one row */
    uint16_t left[VR_STRIP_ROWS], right[VR_STRIP_ROWS], y[VR_STRIP_ROWS];
    int32_t area = 0;
    struct Strip {
        std::vector<int> left, right, y;
        int area;
    };
    std::vector<Strip> got;
    for (int n; (n = vrTakeStrip(band, left, right, y, &area)) > 0;)
        got.push_back({std::vector<int>(left, left + n), std::vector<int>(right, right + n),
                       std::vector<int>(y, y + n), area});
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].left, (std::vector<int>{10, 5, 0}));
    EXPECT_EQ(got[0].right, (std::vector<int>{20, 10, 4}));
    EXPECT_EQ(got[0].y, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(got[0].area, 22);
    EXPECT_EQ(got[1].left, (std::vector<int>{30, 21}));
    EXPECT_EQ(got[1].right, (std::vector<int>{35, 29}));
    EXPECT_EQ(got[1].area, 15);
    EXPECT_EQ(got[2].left, (std::vector<int>{12}));
    EXPECT_EQ(got[2].y, (std::vector<int>{3}));
    EXPECT_EQ(got[3].y, (std::vector<int>{6}));
    EXPECT_EQ(vrFillArea(band), 0);
}

TEST_F(VrBlobTest, AStripStopsAt999Rows) {
    VrFillBand* band = vrFillBandCreate(0, 1200, src, "m");
    for (int y = 0; y <= 1200; y++)
        PRTITION2(band, y, 3, 4, src);
    uint16_t left[VR_STRIP_ROWS], right[VR_STRIP_ROWS], y[VR_STRIP_ROWS];
    int32_t area = 0;
    EXPECT_EQ(vrTakeStrip(band, left, right, y, &area), 999);
    EXPECT_EQ(area, 1998);
    EXPECT_EQ(vrTakeStrip(band, left, right, y, &area), 202);
    EXPECT_EQ(y[0], 999);
    EXPECT_EQ(vrTakeStrip(band, left, right, y, &area), 0);
}

/* ---- outline records ---- */

/* A polygon runs down the left edge and up the right one, then an x of 0xFFFF. */
TEST_F(VrBlobTest, APolygonGoesDownTheLeftAndUpTheRight) {
    VrSegment L[] = {{10, 0, 8, 5}, {8, 5, 10, 9}};
    VrSegment Q[] = {{20, 0, 22, 4}, {22, 4, 21, 7}, {21, 7, 20, 9}};
    VrRecord blob{};
    VrBlobAttr* a = FILLRCG(L, 2, Q, 3, 100, &blob, src);
    EXPECT_EQ(a->attrClass, VR_ATTR_POLYGON);
    ASSERT_EQ(a->count, 7);
    std::vector<int> xy(vrAttrValues(a), vrAttrValues(a) + 15);
    EXPECT_EQ(xy, (std::vector<int>{10, 0, 8, 5, 10, 9, 20, 9, 21, 7, 22, 4, 20, 0, 0xffff}));
    ZEL_heapFreeOGMM(a);
}

/* The strip of a painted disc is round: a disc record at the blob's centre (not the strip's),
 * radius from the blob's width; a square of the same size is not. */
TEST_F(VrBlobTest, ARoundStripBecomesADiscAtTheBlobCentre) {
    struct Case {
        const char* name;
        bool disc;
    } cases[] = {{"disc", true}, {"square", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrFillBand* band = vrFillBandCreate(0, 40, src, "m");
        if (c.disc)
            vrFillDisc(band, 20, 20, 12, src);
        else
            for (int y = 8; y <= 32; y++)
                PRTITION2(band, y, 8, 32, src);
        uint16_t left[VR_STRIP_ROWS], right[VR_STRIP_ROWS], y[VR_STRIP_ROWS];
        int32_t area = 0;
        int n = vrTakeStrip(band, left, right, y, &area);
        VrSegment L[VR_STRIP_ROWS], Q[VR_STRIP_ROWS];
        int nL = vrPartitionSegments(L, left, y, n, 1, src);
        int nQ = vrPartitionSegments(Q, right, y, n, 1, src);
        VrRecord blob{};
        blob.junction.cx = 23, blob.junction.cy = 19, blob.width = 130;
        VrBlobAttr* a = FILLRCG(L, nL, Q, nQ, area, &blob, src);
        EXPECT_EQ(a->attrClass, c.disc ? VR_ATTR_DISC : VR_ATTR_POLYGON);
        if (c.disc) {
            EXPECT_EQ(a->count, 0);
            EXPECT_EQ(vrAttrValues(a)[0], 23);
            EXPECT_EQ(vrAttrValues(a)[1], 19);
            EXPECT_EQ(vrAttrValues(a)[2], 13);
        }
        ZEL_heapFreeOGMM(a);
    }
}

TEST_F(VrBlobTest, OutlineFailuresCarryTheirOwnMessages) {
    VrSegment L[] = {{10, 0, 10, 9}}, Q[] = {{20, 0, 20, 9}};
    VrRecord blob{};
    heapFailAfter(1, 1);
    expectFatal([&] { FILLRCG(L, 1, Q, 1, 110, &blob, src); }, VR_ERR_MEMORY,
                "FILLRCG - Insufficient memory");
    heapFailAfter(0);
    VrFillBand* band = vrFillBandCreate(0, 3, src, "m");
    cad::exhaustChunk();
    heapFailAfter(1, 1);
    expectFatal([&] { PRTITION2(band, 1, 4, 8, src); }, VR_ERR_MEMORY,
                "PRTITION2 - Insufficient memory");
    heapFailAfter(0);
}

/* ---- the stage on hand-made traces ---- */

/* A line of width lineW from (0, 10) to J (20, 10), junction material of the given widths
 * from J three steps on, and, when `second` is "straight" or "corner", a second line on from
 * there (right, or down). */
void junctionTrace(TraceMaker& m, int lineW, const std::function<int32_t(int32_t)>& junction,
                   const char* second = nullptr, int secondW = 0) {
    m.chain(m.node(0, 10, lineW), std::string(20, '0'), constantWidth(lineW), VR_CHAIN_LINE_FIRST);
    VrTraceChain* j = m.chain(m.nodeAt(20, 10), "000", junction, VR_CHAIN_JUNCTION);
    if (second) {
        j->end->width = static_cast<int16_t>(secondW);
        m.chain(j->end, std::string(20, std::string(second) == "corner" ? '2' : '0'),
                constantWidth(secondW), VR_CHAIN_LINE_FIRST);
    }
}

const VrRecord* spotOf(const cad::View& v) {
    for (const VrRecord* b : v.of(VR_BLOB))
        if (b->junction.tally > 0) return b;
    return nullptr;
}

bool isEndClass(const VrBlobAttr* a) {
    return a->attrClass == VR_ATTR_END_POLYGON || a->attrClass == VR_ATTR_END_DISC;
}

/* The decision and the end classes: v against the pieces' widths a, P cut to 72% at a corner,
 * end classes when a spot at one or two line ends is at most about twice their width. */
TEST_F(VrBlobTest, FillDecisionAndEndClasses) {
    struct Case {
        const char* name;
        int lineW, v;
        const char* second;
        int secondW;
        int refs;
        bool filled, endClass;
    } cases[] = {
        {"one line, spot 3 px wider", 20, 35, nullptr, 0, 1, true, true},
        {"one line, spot exactly 2 px wider", 20, 30, nullptr, 0, 1, false, false},
        {"one line, spot more than twice as wide", 20, 45, nullptr, 0, 1, true, false},
        {"straight through", 20, 35, "straight", 20, 2, true, false},
        {"corner: 72% of 35 is 25", 20, 35, "corner", 20, 2, false, false},
        {"corner: 72% of 45 is 32", 20, 45, "corner", 20, 2, true, false},
        {"two wide lines, (20 + 55) / 40 < 2", 40, 55, "straight", 40, 2, true, true},
        {"two wide lines, (20 + 60) / 40 = 2", 40, 60, "straight", 40, 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceMaker m(0, 0, 45, 35);
        junctionTrace(m, c.lineW, constantWidth(c.v), c.second, c.secondW);
        cad::View v = vectorise(m);
        const VrRecord* b = spotOf(v);
        ASSERT_TRUE(b) << cad::describe(v);
        EXPECT_EQ(b->junction.count, c.refs);
        EXPECT_EQ(b->width, c.v);
        EXPECT_EQ(b->junction.tally, 1);
        EXPECT_EQ(b->junction.attrs != nullptr, c.filled);
        EXPECT_EQ(b->weight > 0, c.filled);
        for (const VrBlobAttr* a = b->junction.attrs; a; a = a->next)
            EXPECT_EQ(isEndClass(a), c.endClass) << a->attrClass;
        for (int32_t p = 0; p < b->junction.count; p++) {
            const VrRecord* r = V_Get_topo_ref(b, p);
            EXPECT_TRUE(r->line.start == b || r->line.end == b);
        }
    }
}

/* Without pieces: below 15 fifths the cluster goes and its blob stays, empty and weightless;
 * from 15 on it is filled. */
TEST_F(VrBlobTest, ClustersWithoutPieces) {
    for (int w : {14, 15}) {
        SCOPED_TRACE(w);
        TraceMaker m(0, 0, 40, 10);
        m.chain(m.node(5, 5, w), std::string(20, '0'), constantWidth(w), VR_CHAIN_JUNCTION);
        cad::View v = vectorise(m);
        ASSERT_EQ(v.of(VR_BLOB).size(), 1u) << "the nodes went with the chain";
        const VrRecord* b = v.of(VR_BLOB)[0];
        EXPECT_EQ(b->junction.count, 0);
        EXPECT_EQ(b->junction.tally, 1);
        EXPECT_EQ(b->junction.attrs != nullptr, w >= 15);
        EXPECT_EQ(b->weight, w >= 15 ? 23 + 2 * 21 : 0) << "plus-shaped discs along a row";
    }
}

/* Samples marked inside a junction neither widen nor paint; the centre is the mean of the
 * samples of width v, or the first chain's start when every sample is marked. */
TEST_F(VrBlobTest, MarkedSamplesAndTheCentre) {
    constexpr int M = VR_TRACE_MARK;
    struct Case {
        const char* name;
        int startW;
        std::function<int32_t(int32_t)> width;
        int v, cx;
    } cases[] = {
        {"marked wide samples ignored", 10, [](int32_t k) { return k < 5 ? 300 | M : 10; }, 10,
         (5 + (10 + 20) * 11 / 2) / 12},
        {"centre from the widest", 10, [](int32_t k) { return k == 2 || k == 6 ? 12 : 10; }, 12, 9},
        {"every sample marked: the start node stands for it", 30 | M,
         [](int32_t) { return 40 | M; }, 30, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceMaker m(0, 0, 40, 10);
        m.chain(m.node(5, 5, c.startW), std::string(15, '0'), c.width, VR_CHAIN_JUNCTION);
        cad::View v = vectorise(m);
        ASSERT_EQ(v.of(VR_BLOB).size(), 1u);
        const VrRecord* b = v.of(VR_BLOB)[0];
        EXPECT_EQ(b->width, c.v);
        EXPECT_EQ(b->junction.attrs, nullptr);
        EXPECT_EQ(b->weight, 0);
        EXPECT_EQ(b->junction.cx, c.cx);
        EXPECT_EQ(b->junction.cy, 5);
    }
}

/* Isolated nodes: a disc of radius (w + 5) / 10 from radius 2 on; line ends become blobs of
 * their one piece. */
TEST_F(VrBlobTest, NodesLeftBecomeBlobs) {
    TraceMaker m(0, 0, 100, 40);
    int widths[] = {14, 15, 24, 25, 14 | VR_TRACE_MARK};
    for (int k = 0; k < 5; k++)
        m.node(10 + 20 * k, 5, widths[k]);
    m.chain(m.node(0, 30, 10), std::string(30, '0'), constantWidth(10), VR_CHAIN_LINE_FIRST);
    cad::View v = vectorise(m);
    ASSERT_EQ(v.of(VR_BLOB).size(), 7u) << cad::describe(v);
    int radius[] = {0, 2, 2, 3, 0};
    for (int k = 0; k < 5; k++) {
        SCOPED_TRACE(k);
        const VrRecord* b = v.of(VR_BLOB)[k];
        EXPECT_EQ(b->junction.cx, 10 + 20 * k);
        EXPECT_EQ(b->junction.count, 0);
        ASSERT_EQ(b->junction.attrs != nullptr, radius[k] > 0);
        if (!radius[k]) continue;
        const uint16_t* d = vrAttrValues(b->junction.attrs);
        EXPECT_EQ(b->junction.attrs->attrClass, VR_ATTR_DISC);
        EXPECT_EQ(d[0], 10 + 20 * k);
        EXPECT_EQ(d[1], 5);
        EXPECT_EQ(d[2], radius[k]);
    }
    for (int k = 5; k < 7; k++) {
        const VrRecord* b = v.of(VR_BLOB)[k];
        ASSERT_EQ(b->junction.count, 1);
        const VrRecord* r = b->junction.refs[0];
        EXPECT_TRUE(r->line.start == b || r->line.end == b);
    }
}

/* A closed loop of junction material leaves its node twice and makes one blob. */
TEST_F(VrBlobTest, AClosedJunctionChain) {
    TraceMaker m(0, 0, 40, 40);
    m.chain(m.node(10, 10, 30), "0000222244446666", constantWidth(30), VR_CHAIN_JUNCTION);
    ASSERT_EQ(m.t->nodes->chainCount, 2);
    cad::View v = vectorise(m);
    ASSERT_EQ(v.of(VR_BLOB).size(), 1u) << cad::describe(v);
    EXPECT_NE(v.of(VR_BLOB)[0]->junction.attrs, nullptr);
}

/* Every allocation of the stage on hand-made clusters fails cleanly. */
TEST_F(VrBlobTest, EveryAllocationFailure) {
    std::vector<std::function<void(TraceMaker&)>> shapes = {
        [](TraceMaker& m) { junctionTrace(m, 20, constantWidth(35)); },
        [](TraceMaker& m) { junctionTrace(m, 20, constantWidth(60), "straight", 20); },
        [](TraceMaker& m) {
            m.node(3, 3, 30);
            VrTraceNode* j = m.node(20, 20, 20);
            for (const char* arm : {"0000", "2222", "4444", "6666"})
                m.chain(j, std::string(arm) + std::string(12, arm[0] == '0' ? '1' : arm[0]),
                        [](int32_t k) { return k < 4 ? 30 : 20; }, VR_CHAIN_JUNCTION_FIRST, {4});
        },
    };
    for (size_t s = 0; s < shapes.size(); s++) {
        SCOPED_TRACE(testing::Message() << "shape " << s);
        cad::sweepVectoriser(
            [&] {
                TraceMaker m(0, 0, 100, 100);
                shapes[s](m);
                return std::vector<VrTrace*>{m.t};
            },
            param);
    }
}

} // namespace
