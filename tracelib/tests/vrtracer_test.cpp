/*
 * vrtracer_test.cpp - the tracer: tiny skeletons drawn as text whose nodes and chains were
 * worked out by hand from the scan, pruning and merging rules; the entries' widths and blocks;
 * nodes of many chains built by hand; and, on random patterns and on the skeletons of random
 * blobs, the walker's checks after each stage.
 */
#include "tracetest.h"

namespace {

using trace::Grid;
using Strings = std::vector<std::string>;

class VrTracerTest : public VrSkelTest {};

VrTrace* traceOf(const Grid& g) {
    return VrTracer(skel::frameFromValues(g));
}

/* Nodes "x,y w<width> c<chains>" in list order, chains "x,y <codes> x,y" in list order, after
 * the whole tracer. */
TEST_F(VrTracerTest, HandTracedSkeletons) {
    struct Case {
        const char* name;
        Strings picture, nodes, chains;
    } cases[] = {
        {"isolated pixel: a node without chains", {"#"}, {"0,0 w10 c0"}, {}},
        {"horizontal line: two nodes, n - 1 steps of code 0",
         {"#####"},
         {"0,0 w10 c1", "4,0 w10 c1"},
         {"0,0 0000 4,0"}},
        {"vertical line: code 2 from the top node",
         {"#", "#", "#", "#"},
         {"0,0 w10 c1", "0,3 w10 c1"},
         {"0,0 222 0,3"}},
        {"two pixels: too short to prune when both ends are free",
         {"##"},
         {"0,0 w10 c1", "1,0 w10 c1"},
         {"0,0 0 1,0"}},
        {"inverted V: the apex merged away, the first half reversed",
         {"..#..", ".#.#.", "#...#"},
         {"0,2 w10 c1", "4,2 w10 c1"},
         {"4,2 5533 0,2"}},
        {"staircase of runs touching only at their corners",
         {"##..", "..##"},
         {"0,0 w10 c1", "3,1 w10 c1"},
         {"0,0 010 3,1"}},
        {"a run entered from above its middle, leaving both ways",
         {"..#..", "..#..", "#####"},
         {"2,0 w10 c1", "0,2 w10 c1", "4,2 w10 c1", "2,2 w10 c3"},
         {"2,0 22 2,2", "0,2 00 2,2", "2,2 00 4,2"}},
        {"X crossing at one pixel: four chains at the junction",
         {"#...#", ".#.#.", "..#..", ".#.#.", "#...#"},
         {"0,0 w10 c1", "4,0 w10 c1", "2,2 w10 c4", "0,4 w10 c1", "4,4 w10 c1"},
         {"0,0 11 2,2", "4,0 33 2,2", "2,2 33 0,4", "2,2 11 4,4"}},
        {"ring: one chain from a node back to it",
         {".##.", "#..#", "#..#", ".##."},
         {"1,3 w10 c2"},
         {"1,3 07654321 1,3"}},
        {"Y with a stub of 20 whose ends differ by 10: pruned, the arms merged",
         {"....#....", "....#....", "####2####"},
         {"0,2 w10 c1", "8,2 w10 c1"},
         {"0,2 00000000 8,2"}},
        {"the same stub with equal widths is longer than 10 and stays",
         {"....#....", "....#....", "#########"},
         {"4,0 w10 c1", "0,2 w10 c1", "8,2 w10 c1", "4,2 w10 c3"},
         {"4,0 22 4,2", "0,2 0000 4,2", "4,2 0000 8,2"}},
        {"a stub pruned leaves a marked node that is no free end later",
         {"..#..", "..#..", "##2##"},
         {"4,2 w10 c1", "2,2 w20 c1"},
         {"2,2 00 4,2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid g = trace::widths(c.picture);
        VrTrace* t = traceOf(g);
        ASSERT_TRUE(t);
        EXPECT_EQ(trace::nodesOf(t), c.nodes);
        EXPECT_EQ(trace::chainsOf(t), c.chains);
        EXPECT_TRUE(trace::wellFormed(t, trace::Skeleton(g), nullptr, false));
    }
}

/* The last case above: the stub goes, then the left arm (20 - 10 is within 10 too) while the
 * junction still has two chains; the right arm's start node is then marked and its end is not
 * a free end of a spur, so it stays.  The junction's flag keeps the pruned mark. */
TEST_F(VrTracerTest, PrunedNodesKeepTheirMark) {
    VrTrace* t = traceOf(trace::widths({"..#..", "..#..", "##2##"}));
    ASSERT_TRUE(t && t->chains);
    EXPECT_EQ(t->chains->start->flags, VR_TRACE_NODE_PRUNED);
    EXPECT_EQ(t->chains->end->flags, 0);
}

/* A spur the scan cuts in two at its apex (the free end at 22,1, the apex at 23,0, down to a
 * junction of width 50 at 24,4): the tip goes first and leaves the apex marked; the rest goes
 * too, since the whole branch (58 long, its ends 40 apart in width) is within the limit of 20.
 * Kept, it made a junction of three chains where the drawing has one straight stroke.  At a
 * junction of width 40 (a stroke under 10 pixels) the rest stays, as chain by chain. */
TEST_F(VrTracerTest, ASpurCutByTheScanOnAWideStrokeIsPrunedWhole) {
    for (char junction : {'5', '4'}) {
        SCOPED_TRACE(testing::Message() << "junction width " << junction << "0");
        Strings picture(5, std::string(52, '.'));
        for (auto [x, y] : {std::pair{23, 0}, {22, 1}, {24, 1}, {24, 2}, {24, 3}})
            picture[y][x] = '#';
        picture[4] = std::string(52, '#');
        picture[4][24] = junction;
        Grid g = trace::widths(picture);
        VrTrace* t = traceOf(g);
        ASSERT_TRUE(t);
        if (junction == '5') {
            EXPECT_EQ(trace::nodesOf(t), (Strings{"0,4 w10 c1", "51,4 w10 c1"}));
        }
        EXPECT_EQ(trace::chainCount(t), junction == '5' ? 1 : 3);
        EXPECT_TRUE(trace::wellFormed(t, trace::Skeleton(g), nullptr, false));
    }
}

/* A stroke 4 pixels wide (width 20) scanned unsteadily keeps a bump of its edge as a spur of
 * four steps, past the limit of 20: where the stroke runs straight on through the junction for
 * 8 steps each way the spur goes and the stroke is one chain.  A branch reaching past the
 * stroke's half width and two pixels, a corner, a line ending within 8 steps, and a small
 * object keep theirs. */
TEST_F(VrTracerTest, JitterSpursOfAThinStroke) {
    struct Case {
        const char* name;
        int length, at, spur; /* the stroke's length, the spur's column and its steps */
        bool corner;          /* the stroke turns down at the spur */
        int chains;
    } cases[] = {
        {"a bump's spur on a straight stroke", 60, 30, 4, false, 1},
        {"a branch of five steps", 60, 30, 5, false, 3},
        {"at a corner", 60, 30, 4, true, 3},
        {"the stroke ends 5 steps on", 60, 55, 4, false, 3},
        {"a small object", 40, 20, 4, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int rows = c.corner ? 60 : c.spur + 1;
        Strings picture(rows, std::string(c.length, '.'));
        for (int y = 0; y < c.spur; y++)
            picture[y][c.at] = '#';
        for (int x = 0; x < (c.corner ? c.at + 1 : c.length); x++)
            picture[c.spur][x] = '2';
        for (int y = c.spur; c.corner && y < rows; y++)
            picture[y][c.at] = '2';
        Grid g = trace::widths(picture);
        VrTrace* t = traceOf(g);
        ASSERT_TRUE(t);
        EXPECT_EQ(trace::chainCount(t), c.chains);
        EXPECT_TRUE(trace::wellFormed(t, trace::Skeleton(g), nullptr, false));
    }
}

/* The limit is 20 once either side of the box reaches 50 pixels: a stub of 20 with equal widths
 * stays on a small object and goes on a wide or a tall one. */
TEST_F(VrTracerTest, SpurLimitFollowsTheObjectSize) {
    auto withStub = [](int length, bool tall) {
        Grid g(tall ? length : 3, std::vector<int>(tall ? 3 : length, 0));
        for (int k = 0; k < length; k++)
            (tall ? g[k][0] : g[2][k]) = 10;
        (tall ? g[length / 2][1] : g[1][length / 2]) = 10;
        (tall ? g[length / 2][2] : g[0][length / 2]) = 10;
        return g;
    };
    struct Case {
        int length;
        bool tall;
        int chains;
    } cases[] = {{49, false, 3}, {51, false, 1}, {49, true, 3}, {51, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << (c.tall ? " tall" : " wide"));
        EXPECT_EQ(trace::chainCount(traceOf(withStub(c.length, c.tall))), c.chains);
    }
}

/* Every step carries the width of the pixel it reaches; a reversed chain's steps carry the
 * widths of the pixels they now reach, the first step of the original chain its start entry's. */
TEST_F(VrTracerTest, EntriesCarryTheWidthsTheyReach) {
    VrTrace* t = traceOf(trace::widths({"..2..", ".3.4.", "1...2"}));
    ASSERT_EQ(trace::chainsOf(t), Strings{"4,2 5533 0,2"});
    std::vector<std::pair<int, int>> entries;
    for (const VrTraceEntry& e : trace::entriesOf(t->chains))
        entries.push_back({e.code, e.width});
    EXPECT_EQ(entries,
              (std::vector<std::pair<int, int>>{{65535, 20}, {5, 40}, {5, 20}, {3, 30}, {3, 10}}));
    /* Long chains run over several blocks, each entry in order, the rest of the last block 0. */
    Grid line(1, std::vector<int>(40));
    for (int k = 0; k < 40; k++)
        line[0][k] = 10 + k;
    t = traceOf(line);
    ASSERT_EQ(trace::chainCount(t), 1);
    std::vector<VrTraceEntry> e = trace::entriesOf(t->chains);
    ASSERT_EQ(e.size(), 40u);
    for (int k = 0; k < 40; k++)
        EXPECT_EQ(e[k].width, 10 + k);
    EXPECT_EQ(t->chains->lastBlock, t->chains->firstBlock->next->next);
    EXPECT_EQ(t->chains->lastBlock->entries[40 % 18].width, 0);
    EXPECT_TRUE(trace::wellFormed(t, trace::Skeleton(line), nullptr, false));
    /* A merge that reverses a chain across blocks: two arms of 20 steps each. */
    Grid vee(21, std::vector<int>(41, 0));
    for (int k = 0; k <= 20; k++)
        vee[k][20 - k] = vee[k][20 + k] = 10 + k;
    t = traceOf(vee);
    ASSERT_EQ(trace::chainCount(t), 1);
    EXPECT_EQ(trace::codesOf(t->chains), std::string(20, '5') + std::string(20, '3'));
    EXPECT_TRUE(trace::wellFormed(t, trace::Skeleton(vee), nullptr, false));
}

TEST_F(VrTracerTest, EmptyAndNullFrames) {
    EXPECT_EQ(VrTracer(nullptr), nullptr);
    VrFrame* f = skel::frameFromValues({{0, 10, 10}, {10, 0, 0}});
    for (VrFrameRow* r = f->firstRow; r; r = r->next)
        for (int k = 0; k < r->runCount; k++)
            r->runs[k].values = nullptr;
    f->pixelCount = 3;
    VrTrace* t = VrTracer(f);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->chains, nullptr);
    EXPECT_EQ(t->nodes, nullptr);
    EXPECT_EQ(t->pixelCount, 3u);
    EXPECT_EQ(std::vector<int>({t->xmin, t->xmax, t->ymin, t->ymax}),
              std::vector<int>({0, 2, 0, 1}));
}

TEST_F(VrTracerTest, FramesWithRunsOutsideTheirColumnsAreRefused) {
    VrFrame* f = skel::frameFromValues({{10, 10, 10, 10}});
    f->xmax = 2;
    expectFatal([&] { VrTracer(f); }, VR_ERR_INTERNAL,
                "VrFrame - run outside its frame : Internal Error 57");
}

/* ---- nodes of many chains, built by hand ---- */

/* A star: spokes of the given lengths leave the centre (40, 40) in the directions 0 .. 7, in
 * that order, so that spoke k takes slot k of the centre; a spoke of length 0 is left out.  The
 * chains are made with the tracer's own node and link steps on cells of single-pixel runs; the
 * skeleton the walker checks against is returned with the trace. */
struct Star {
    VrTrace* trace;
    trace::Skeleton skeleton;
};

Star starOf(const std::vector<int>& lengths) {
    constexpr int c = 40;
    Star s{static_cast<VrTrace*>(ZEL_callocOGMM(1, sizeof(VrTrace))), trace::Skeleton()};
    Grid grid(81, std::vector<int>(81, 0));
    std::vector<VrTraceCell> cells(1 + 8 * 40);
    std::vector<VrTraceRun> runs(cells.size());
    auto cellAt = [&](size_t k, int x, int y) {
        cells[k] = VrTraceCell{VR_CELL_PLAIN, 10, {nullptr}};
        runs[k] = VrTraceRun{static_cast<uint16_t>(x), static_cast<uint16_t>(x), &cells[k]};
        grid[y][x] = 10;
        return &runs[k];
    };
    vrState.trace = VrTraceState{};
    vrTracerNode(cellAt(0, c, c), 0, c);
    size_t next = 1;
    for (int d = 0; d < 8; d++) {
        VrTraceCell* from = &cells[0];
        for (int k = 1; k <= lengths[d]; k++, next++) {
            int x = c + k * trace::dx[d], y = c + k * trace::dy[d];
            VrTraceRun* run = cellAt(next, x, y);
            if (k == lengths[d]) vrTracerNode(run, 0, y);
            vrTracerLink(from, 0, run->cells, 0, d);
            from = run->cells;
        }
    }
    s.trace->nodes = vrState.trace.firstNode;
    s.trace->chains = vrState.trace.firstChain;
    s.trace->xmax = s.trace->ymax = 80;
    s.skeleton = trace::Skeleton(grid);
    return s;
}

/* Slots beyond the fourth are searched when a chain is detached: spurs pruned from slots 4 .. 7
 * leave no reference behind, and where only two long spokes stay they merge through the
 * centre, which then goes. */
TEST_F(VrTracerTest, ChainsBeyondTheFourthSlotAreDetached) {
    struct Case {
        const char* name;
        std::vector<int> lengths;
        int centreChains; /* after pruning; 0 when the centre was merged away */
    } cases[] = {
        {"eight spokes, the last three short", {30, 30, 30, 30, 30, 1, 1, 1}, 5},
        {"eight spokes, only the last two long", {1, 1, 1, 1, 1, 1, 30, 30}, 0},
        {"six spokes, short ones between long ones", {1, 30, 1, 30, 1, 30, 0, 0}, 3},
        {"five spokes, the fifth short", {30, 30, 30, 30, 1, 0, 0, 0}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Star s = starOf(c.lengths);
        const VrTraceNode* centre = s.trace->nodes;
        int spokes = 8 - static_cast<int>(std::count(c.lengths.begin(), c.lengths.end(), 0));
        ASSERT_EQ(centre->chainCount, spokes);
        EXPECT_TRUE(trace::wellFormed(s.trace, s.skeleton, nullptr, false));
        vrTracerPruneSpurs(s.trace);
        ASSERT_TRUE(trace::wellFormed(s.trace, s.skeleton, nullptr, false));
        vrTracerMergeChains(s.trace);
        ASSERT_TRUE(trace::wellFormed(s.trace, s.skeleton, nullptr, false));
        bool centreLeft = false;
        for (const VrTraceNode* n = s.trace->nodes; n; n = n->next)
            if (n == centre) {
                centreLeft = true;
                EXPECT_EQ(n->chainCount, c.centreChains);
            }
        EXPECT_EQ(centreLeft, c.centreChains > 0);
    }
}

/* An 8-connected scan makes at most a handful of chains at a node; a thirteenth would be past
 * the node's slots and is refused. */
TEST_F(VrTracerTest, AThirteenthChainAtANodeIsAnInternalError) {
    VrTraceCell centre{VR_CELL_PLAIN, 10, {nullptr}};
    VrTraceRun run{5, 5, &centre};
    vrTracerNode(&run, 0, 5);
    std::vector<VrTraceCell> cells(13, VrTraceCell{VR_CELL_PLAIN, 10, {nullptr}});
    for (int k = 0; k < 12; k++)
        vrTracerLink(&centre, 0, cells.data(), k, 0);
    EXPECT_EQ(vrState.trace.firstNode->chainCount, 12);
    expectFatal([&] { vrTracerLink(&centre, 0, cells.data(), 12, 0); }, VR_ERR_INTERNAL,
                "VrTracer - more than 12 chains at a node : Internal Error 57");
    /* Steps out of a plain pixel, or onto a pixel a chain reached already, fork no chain. */
    expectFatal([&] { vrTracerLink(cells.data(), 12, &centre, 0, 0); }, VR_ERR_INTERNAL,
                "VrTracer - step between untraceable pixels : Internal Error 57");
    expectFatal([&] { vrTracerLink(&centre, 0, cells.data(), 0, 0); }, VR_ERR_INTERNAL,
                "VrTracer - step between untraceable pixels : Internal Error 57");
}

/* Out of memory: for one of the six work buffers (the frame given back first), for a node once
 * the chunk holds only the result, and for the block of chains a merge collects; the report is
 * the tracer's and no block of the direct tier is left. */
TEST_F(VrTracerTest, OutOfMemoryIsReportedAndLeavesNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> picture;
        bool fillChunk;
        std::vector<long> failing;
    } cases[] = {
        {"work buffers", {"#####"}, false, {1, 2, 3, 4, 5, 6}},
        {"a node, the chunk full", {"#####"}, true, {7}},
        {"the collection of a merge", {"..#..", ".#.#.", "#...#"}, false, {7}},
    };
    for (const Case& c : cases)
        for (long n : c.failing) {
            SCOPED_TRACE(testing::Message() << c.name << ", allocation " << n);
            ZEL_releaseOGMMPool(0);
            VrFrame* f = skel::frameFromValues(trace::widths(c.picture));
            if (c.fillChunk) {
                uint32_t room = static_cast<uint32_t>(vrState.pool.end - vrState.pool.next);
                uint32_t result = (sizeof(VrTrace) + 7) & ~7u;
                ASSERT_GT(room, result);
                ASSERT_TRUE(ZEL_mallocOGMM(room - result));
            }
            long blocks = heapLiveBlocks(vrState.pool.heap);
            heapFailAfter(n, 1); /* the pool tries smaller chunks after a failure */
            expectFatal([&] { VrTracer(f); }, VR_ERR_MEMORY, "VrTracer - Insufficient memory");
            heapFailAfter(0);
            EXPECT_EQ(heapLiveBlocks(vrState.pool.heap), blocks) << "direct-tier blocks left";
        }
}

/* ---- every stage against the walker ---- */

/* Random patterns, thinned or not: the scan covers every pixel exactly once. */
TEST_F(VrTracerTest, RandomPatternsAreCoveredOnce) {
#ifdef ZELRAST_SANITIZED
    constexpr int patterns = 1500;
#else
    constexpr int patterns = 10000;
#endif
    std::mt19937 rng(5);
    int traced = 0;
    for (int it = 0; it < patterns; it++) {
        int n = 4 + it % 6, density = 25 + static_cast<int>(rng() % 60);
        Grid g(n, std::vector<int>(n, 0));
        bool rowsFull = true;
        for (auto& row : g) {
            for (int& v : row)
                v = static_cast<int>(rng() % 100) < density ? 10 + static_cast<int>(rng() % 30) : 0;
            rowsFull &= std::count(row.begin(), row.end(), 0) < n;
        }
        if (!rowsFull) continue; /* a frame has runs in every row */
        traced++;
        VrFrame* f = skel::frameFromValues(g);
        trace::Skeleton sk = trace::skeletonOf(f);
        trace::Coverage cover;
        VrTrace* t = vrTracerScan(f);
        ASSERT_TRUE(trace::wellFormed(t, sk, &cover, true)) << "pattern " << it;
        ASSERT_TRUE(trace::coversAll(cover, sk)) << "pattern " << it;
        if (it % 500 == 0) ZEL_releaseOGMMPool(0);
    }
    EXPECT_GT(traced, patterns / 3);
}

/* Skeletons of random blobs through scan, pruning and merging, each stage checked. */
TEST_F(VrTracerTest, RandomBlobsTraceCleanly) {
    int objects = 0, pruned = 0, merged = 0;
    for (uint32_t seed = 1; seed <= 12; seed++) {
        SCOPED_TRACE(seed);
        skel::Bitmap b = skel::randomBlobs(120, 200, seed, 40);
        VrGrabSet* set = skel::grabBitmap(b);
        ASSERT_TRUE(set);
        for (const VrGrabbedObject* o = set->objects; o; o = o->next) {
            SCOPED_TRACE(testing::Message() << "object at " << o->xmin << "," << o->ymin);
            VrFrame* f = VrThinning(vrConnect(VrCenterLocate(VrDistTransform(VrFrameCreator(o)))));
            int p = 0;
            VrTrace* t = trace::traceChecked(f, &p);
            objects++, pruned += p;
            for (const VrTraceChain* c = t->chains; c; c = c->next)
                merged += std::string(trace::codesOf(c)).find_first_of("567") != std::string::npos;
            if (HasFailure()) return;
        }
    }
    /* The blobs exercise every stage. */
    EXPECT_GT(objects, 100);
    EXPECT_GT(pruned, 50);
    EXPECT_GT(merged, 50);
}

} // namespace
