/*
 * vranalyz_test.cpp - the analyser on traces of skeletons whose widths are set pixel by pixel:
 * the size rules, the histogram's refusals, flat runs, junction ends and junction widths, each
 * worked out by hand; the histogram beyond its first table; out of memory.
 */
#include "tracetest.h"

namespace {

using trace::Grid;
using Ints = std::vector<int>;

class VrAnalyzerTest : public VrSkelTest {
  protected:
    /* The parameters the analyser reads, nothing small unless asked. */
    vrRecogParam param(int smallMax = 0, int maxLineWidth = 32) {
        vrRecogParam p{};
        p.smallMax = static_cast<uint16_t>(smallMax);
        p.maxLineWidth = static_cast<uint16_t>(maxLineWidth);
        return p;
    }
};

/* The type and the entries (0 the start entry) with break and junction width marks. */
struct Marks {
    int type;
    Ints breaks, junctions;
    bool operator==(const Marks&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Marks& m) {
    os << "type " << m.type << " breaks";
    for (int k : m.breaks)
        os << " " << k;
    os << " junctions";
    for (int k : m.junctions)
        os << " " << k;
    return os;
}

Marks marksOf(const VrTraceChain* c) {
    Marks m{vrTraceChainType(c), {}, {}};
    std::vector<VrTraceEntry> e = trace::entriesOf(c);
    for (int k = 1; k < (int)e.size(); k++)
        if (e[k].code & VR_TRACE_MARK) m.breaks.push_back(k);
    for (int k = 0; k < (int)e.size(); k++)
        if (e[k].width & VR_TRACE_MARK) m.junctions.push_back(k);
    return m;
}

/* The chain that starts at (x, y). */
const VrTraceChain* chainFrom(const VrTrace* t, int x, int y) {
    for (const VrTraceChain* c = t->chains; c; c = c->next)
        if (c->start->x == x && c->start->y == y) return c;
    ADD_FAILURE() << "no chain from " << x << "," << y;
    return t->chains;
}

/* A horizontal line of the given widths, one chain from its left end. */
Grid line(const Ints& widths) {
    return Grid{widths};
}

Grid transposed(const Grid& g) {
    Grid t(g[0].size(), Ints(g.size()));
    for (size_t y = 0; y < g.size(); y++)
        for (size_t x = 0; x < g[y].size(); x++)
            t[x][y] = g[y][x];
    return t;
}

Ints repeat(int width, int count) {
    return Ints(count, width);
}

Ints operator+(Ints a, const Ints& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/* A junction of the given width at (10, 0) with a left arm and a stem of ten thin pixels each,
 * and a right arm of the given widths, which the chain from the junction follows. */
Grid tee(int junction, const Ints& arm) {
    Grid g(11, Ints(11 + arm.size(), 0));
    for (int x = 0; x < 10; x++)
        g[0][x] = 10;
    g[0][10] = junction;
    for (size_t k = 0; k < arm.size(); k++)
        g[0][11 + k] = arm[k];
    for (int y = 1; y <= 10; y++)
        g[y][10] = 10;
    return g;
}

VrTrace* traced(const Grid& g) {
    return VrTracer(skel::frameFromValues(g));
}

/* Sets the trace's box to w x h pixels from its corner. */
void setBox(VrTrace* t, int w, int h) {
    t->xmax = static_cast<uint16_t>(t->xmin + w - 1);
    t->ymax = static_cast<uint16_t>(t->ymin + h - 1);
}

TEST_F(VrAnalyzerTest, SizeRules) {
    struct Case {
        const char* name;
        Ints widths;
        int boxW, boxH, smallMax, type;
    } cases[] = {
        {"small object: every chain a line, however thick", repeat(50, 5), 5, 1, 32, 2},
        {"the same chain on a 40 x 30 object: too short for its ends", repeat(50, 5), 40, 30, 0, 0},
        {"40 x 30: 20 steps with end widths 30 and 40", Ints{30} + repeat(10, 19) + Ints{40}, 40,
         30, 0, 2},
        {"40 x 30: 3 steps with an end width of 40", Ints{10, 10, 10, 40}, 40, 30, 0, 0},
        {"40 x 30: an end of exactly 10 per step", Ints{10, 10, 10, 30}, 40, 30, 0, 0},
        {"49 wide: still decided by the ends", repeat(20, 10), 49, 49, 0, 2},
        {"smallMax is compared with the box less one", repeat(50, 5), 33, 2, 32, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrTrace* t = traced(line(c.widths));
        setBox(t, c.boxW, c.boxH);
        vrRecogParam p = param(c.smallMax);
        EXPECT_EQ(VrAnalyzer(t, &p), t);
        EXPECT_EQ(marksOf(t->chains), (Marks{c.type, {}, {}}));
    }
}

/* The chain-by-chain analysis on objects of 50 pixels and more, by the histogram of the width
 * values (w + 5) / 10, for chains between two free ends. */
TEST_F(VrAnalyzerTest, LinesBetweenFreeEnds) {
    Ints rare;
    for (int k = 0; k < 60; k++)
        rare.push_back(10 + 10 * (k / 3));
    Ints narrowWindow; /* values 1 .. 7 and 12 .. 20 three times each, and 10 four times */
    for (int v = 1; v <= 20; v++)
        if (v <= 7 || v >= 12) narrowWindow = narrowWindow + repeat(10 * v, 3);
    narrowWindow.insert(narrowWindow.begin() + 21, 4, 100);
    Ints blob = repeat(20, 30) + Ints{30, 40, 50, 60, 50, 40, 30} + repeat(20, 30);
    struct Case {
        const char* name;
        Grid g;
        int maxLineWidth;
        Marks marks;
    } cases[] = {
        {"constant width 20: a line without marks", line(repeat(20, 60)), 32, {2, {}, {}}},
        {"no value more than three times: junction", line(rare), 32, {0, {}, {}}},
        {"a mode above half the line limit: junction", line(repeat(200, 60)), 32, {0, {}, {}}},
        {"the same mode within a wider limit: line", line(repeat(200, 60)), 64, {2, {}, {}}},
        {"a window holding less than twice the mode: junction",
         line(narrowWindow),
         64,
         {0, {}, {}}},
        {"ends as wide as the chain is long: junction",
         line(Ints{300} + repeat(10, 50) + Ints{300}),
         32,
         {0, {}, {}}},
        /* The first run begins at the start entry (a line first) and is ended by entry 31, of
         * code 0, so its break goes on its last entry 30; the second begins at 36.  Then line
         * to junction at 30 (the line before it 20 wide, the widest ahead 60 at 33) and back
         * from 36 (its own width 30, the widest 60 at 33). */
        {"a blob inside a horizontal line", line(blob), 32, {2, {30, 36}, {30, 31, 32, 34, 35}}},
        /* Downwards the ending entry's code is 2, so the break goes on it. */
        {"the same blob inside a vertical line",
         transposed(line(blob)),
         32,
         {2, {31, 36}, {31, 32, 34, 35}}},
        /* the window's edges: the mode 2 (width 20) takes values 0 to 3, widths up to 34; the
         * mode 5 (width 50) values 3 to 6, widths from 25 */
        {"widths 34 inside the window of width 20",
         line(repeat(20, 30) + repeat(34, 5) + repeat(20, 30)),
         32,
         {2, {}, {}}},
        {"widths 35 past the window of width 20",
         line(repeat(20, 30) + repeat(35, 5) + repeat(20, 30)),
         32,
         {2, {29, 35}, {29}}},
        {"widths 25 inside the window of width 50",
         line(repeat(50, 30) + repeat(25, 5) + repeat(50, 30)),
         32,
         {2, {}, {}}},
        {"widths 24 past the window of width 50",
         line(repeat(50, 30) + repeat(24, 5) + repeat(50, 30)),
         32,
         {2, {29, 35}, {30, 31, 32, 33, 34}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrTrace* t = traced(c.g);
        ASSERT_EQ(trace::chainCount(t), 1);
        vrRecogParam p = param(0, c.maxLineWidth);
        VrAnalyzer(t, &p);
        EXPECT_EQ(marksOf(t->chains), c.marks);
    }
}

/* A chain leaving a junction node: within 72 % of the node's width (at least 14) the chain is
 * junction material, and the entries before the break that lie within the break's own width and
 * short of the widest entry get junction width marks. */
TEST_F(VrAnalyzerTest, ChainsLeavingAJunction) {
    struct Case {
        const char* name;
        int junction;
        Ints arm;
        Marks marks;
    } cases[] = {
        /* The window [0, 2] is reached at entry 3 (width 20), 30 units out: inside the 36. */
        {"thick node, width falling by 10 a step",
         50,
         Ints{40, 30, 20} + repeat(10, 47),
         {1, {3}, {2}}},
        /* The window is reached at once; the break moves out to the last entry within 36. */
        {"thick node, width falling at once", 50, Ints{20} + repeat(10, 49), {1, {3}, {2}}},
        /* The window is reached at entry 6, beyond the 36; two entries lie within its width 20
         * before the widest one. */
        {"thick node, width falling slowly",
         50,
         Ints{45, 40, 35, 30, 25, 20} + repeat(10, 44),
         {1, {6}, {4, 5}}},
        /* A node of value 2 starts a line at the start entry; the junction's 14 units turn the
         * chain into one that starts with junction material, broken at entry 1. */
        {"thin node: the chain starts with a line, then becomes junction first",
         20,
         repeat(10, 50),
         {1, {1}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrTrace* t = traced(tee(c.junction, c.arm));
        vrRecogParam p = param();
        VrAnalyzer(t, &p);
        const VrTraceChain* arm = chainFrom(t, 10, 0);
        ASSERT_EQ(arm->start->chainCount, 3);
        EXPECT_EQ(marksOf(arm), c.marks);
    }
}

/* Chains that end at a junction: the marks within 72 % of the end node's width go, and one is
 * put where the walk back stops when the parity of the marks left would not end the chain in
 * junction material. */
TEST_F(VrAnalyzerTest, ChainsEndingAtAJunction) {
    /* A bar between two junctions of width 50 at (0, 10) and (60, 10), on two vertical strokes. */
    Grid h(21, Ints(61, 0));
    for (int y = 0; y <= 20; y++)
        h[y][0] = h[y][60] = 10;
    Ints bar = Ints{50, 40, 30, 20} + repeat(10, 53) + Ints{20, 30, 40, 50};
    for (int x = 0; x <= 60; x++)
        h[10][x] = bar[x];
    VrTrace* t = traced(h);
    vrRecogParam p = param();
    VrAnalyzer(t, &p);
    /* Flat run 3 .. 57: breaks at 3 and, ended by a code-0 entry, at 57.  The start walk clears
     * the break at 3 (30 units out) and puts it back at the last entry within 36; the end walk
     * clears 57 (40 units back) and, the count of breaks being even, puts it back there. */
    EXPECT_EQ(marksOf(chainFrom(t, 0, 10)), (Marks{1, {3, 57}, {2, 57, 58}}));

    /* A line from a free end into a junction of width 50 at (50, 0): a line first, its flat
     * run broken at its last entry 47; the end walk clears it and puts it back (one mark set,
     * a line-first chain wants an even count left). */
    Grid g(11, Ints(61, 0));
    Ints arm = repeat(10, 47) + Ints{20, 30, 40, 50} + repeat(10, 10);
    for (int x = 0; x <= 60; x++)
        g[0][x] = arm[x];
    for (int y = 1; y <= 10; y++)
        g[y][50] = 10;
    t = traced(g);
    VrAnalyzer(t, &p);
    const VrTraceChain* c = chainFrom(t, 0, 0);
    ASSERT_EQ(c->end->chainCount, 3);
    EXPECT_EQ(marksOf(c), (Marks{2, {47}, {47, 48}}));
}

/* A closed chain is never walked for junction ends; a ring of steady width is one line. */
TEST_F(VrAnalyzerTest, ClosedChainsHaveNoJunctionEnds) {
    Grid ring(60, Ints(60, 0));
    for (int k = 0; k < 60; k++)
        ring[0][k] = ring[59][k] = ring[k][0] = ring[k][59] = 20;
    VrTrace* t = traced(ring);
    ASSERT_EQ(trace::chainCount(t), 1);
    ASSERT_EQ(t->chains->start, t->chains->end);
    vrRecogParam p = param();
    VrAnalyzer(t, &p);
    EXPECT_EQ(marksOf(t->chains), (Marks{2, {}, {}}));
}

/* More than 366 distinct values: the line's value, first met after them, is still counted and
 * is the mode, where a table that stopped at 366 would have lost it. */
TEST_F(VrAnalyzerTest, TheHistogramGrowsPastItsFirstTable) {
    Ints widths;
    for (int k = 0; k < 400; k++)
        widths.push_back(100 + 10 * k);
    widths = widths + repeat(10, 200);
    VrTrace* t = traced(line(widths));
    vrRecogParam p = param();
    VrAnalyzer(t, &p);
    /* The flat run of the line begins at entry 400, after the widest entry 399. */
    EXPECT_EQ(marksOf(t->chains), (Marks{1, {400}, {}}));
}

TEST_F(VrAnalyzerTest, NothingToDo) {
    vrRecogParam p = param();
    EXPECT_EQ(VrAnalyzer(nullptr, &p), nullptr);
    VrTrace* t = traced(Grid{{10}});
    EXPECT_EQ(VrAnalyzer(t, &p), t);
    EXPECT_EQ(t->chains, nullptr);
    t = traced(line(repeat(10, 60)));
    expectFatal([&] { VrAnalyzer(t, nullptr); }, VR_ERR_INTERNAL,
                "VrAnalyzer - no recognition parameters : Internal Error 57");
}

TEST_F(VrAnalyzerTest, OutOfMemoryForTheHistogram) {
    Ints widths;
    for (int k = 0; k < 400; k++)
        widths.push_back(100 + 10 * k);
    vrRecogParam p = param();
    for (int n : {1, 2, 3}) { /* the first table, the values' slots, then the table's growth */
        SCOPED_TRACE(n);
        VrTrace* t = traced(line(widths + repeat(10, 200)));
        long blocks = heapLiveBlocks(vrState.pool.heap);
        heapFailAfter(n);
        expectFatal([&] { VrAnalyzer(t, &p); }, VR_ERR_MEMORY, "VrAnalyzer - Insufficient memory");
        heapFailAfter(0);
        EXPECT_EQ(heapLiveBlocks(vrState.pool.heap), blocks) << "the histogram was left";
    }
}

} // namespace
