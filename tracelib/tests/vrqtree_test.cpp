/*
 * vrqtree_test.cpp - the quadtree of end points: the tree's geometry for areas of every size,
 * point codes against the cells they name, the buckets' holes and packing, the order of a
 * query, box, segment and arc codes, trees built over a database, and seeded random sequences
 * of insertions, removals and queries against a flat list of (record, cell) entries.
 * Work-heap exhaustion while building or querying ends with the out-of-memory result and no
 * block left.
 *
 * The default run is four seeds.  The full run:
 *   ZELRAST_VR_SPATIAL_RUNS=100 build/release/tracelib/tracelib_tests \
 *       --gtest_filter='VrQuadTree*'
 */
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>

#include "vrspatialtest.h"

namespace {

// Keeps one tree per test. A test either goes through make() or stores a tree in the field itself;
// in both cases TearDown frees it, so a test that builds a tree into a local variable must free
// that one on its own.
class VrQuadTree : public VrSpatialTest {
  protected:
    // The tree is freed before the base class takes down its own state. A test that never made a
    // tree arrives here with a null pointer.
    void TearDown() override {
        QT_Free(tree);
        VrSpatialTest::TearDown();
    }

    // Replaces the fixture's tree, so a pointer kept from an earlier make() dangles after the next
    // call. Corners and cell size go on unchanged, which lets the geometry tests pass reversed
    // corners and odd cell sizes.
    QuadTree* make(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax,
                   int32_t cell = VR_QT_CELL) {
        QT_Free(tree);
        tree = QT_Create(xmin, ymin, xmax, ymax, cell);
        return tree;
    }

    // Copies the records out in the order the result gives them, duplicates included, and frees
    // the result before returning. No open result is therefore left to hold on to buckets that a
    // later removal empties.
    std::vector<VrRecord*> query(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        QuadTreeResult* result = QT_Query(tree, x1, y1, x2, y2);
        std::vector<VrRecord*> out = drain(result);
        QT_FreeQuery(result);
        return out;
    }

    // The code is not checked for VR_QT_NO_CELL, so callers pass points inside the area.
    void insertPoint(VrRecord* r, int32_t x, int32_t y) {
        QT_Insert(r, QT_PointCode(tree, x, y), tree);
    }

    QuadTree* tree = nullptr;
};

/* ---- the tree's geometry ---- */

TEST_F(VrQuadTree, AreaGivesTopLeafUnitAndLevels) {
    // top is the largest power of two not above the longer side, but at least one cell: 300 gives
    // 256, 8191 gives 4096, a point gives 32. lastLevel counts the halvings from top to leaf, so
    // 256 to 32 is 3. In these rows unit is top / 2048 once that exceeds 1 (4096 gives 2, 32768
    // gives 16), which keeps block positions within the 12 bits a code has for each axis.
    struct Case {
        const char* name;
        int32_t xmin, ymin, xmax, ymax;
        int32_t top, unit, lastLevel, xExtent;
    } cases[] = {
        {"300 x 200", 0, 0, 300, 200, 256, 1, 3, 300},
        {"offset 300 x 200", 5000, 7000, 5300, 7200, 256, 1, 3, 300},
        {"reversed corners", 300, 200, 0, 0, 256, 1, 3, 300},
        {"wider than 32768", 0, 0, 40000, 10, 32768, 16, 10, 40000},
        {"the whole pixel range", 0, 0, 65535, 65535, 32768, 16, 10, 65535},
        {"wider than the codes reach", 0, 0, 100000, 5, 32768, 16, 10, 65535},
        {"extreme corners", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 32768, 16, 10, 65535},
        {"4096 wide", 0, 0, 4096, 1, 4096, 2, 7, 4096},
        {"8191 wide", 0, 0, 8191, 1, 4096, 2, 7, 8191},
        {"tall", 0, 0, 3, 2048, 2048, 1, 6, 3},
        {"a point", 7, 7, 7, 7, 32, 1, 0, 0},
        {"smaller than a cell", 0, 0, 20, 31, 32, 1, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuadTree* t = make(c.xmin, c.ymin, c.xmax, c.ymax);
        EXPECT_EQ(t->top, c.top);
        EXPECT_EQ(t->leaf, VR_QT_CELL);
        EXPECT_EQ(t->unit, c.unit);
        EXPECT_EQ(t->lastLevel, c.lastLevel);
        EXPECT_EQ(t->xExtent, c.xExtent);
        // Each level halves the one before, so levelSizes can be checked against a shift of top:
        // 256, 128, 64, 32 for the first row.
        for (int32_t k = 0; k <= t->lastLevel; k++)
            EXPECT_EQ(t->levelSizes[k], c.top >> k);
        EXPECT_EQ(t->levelSizes[t->lastLevel], t->leaf);
    }
}

// With cells of 1 the halving from 32768 would need 16 levels. The level limit wins over the
// requested size: index 11 is 32768 >> 11 = 16, and that becomes the leaf.
TEST_F(VrQuadTree, SmallCellsStopAtTwelveLevels) {
    QuadTree* t = make(0, 0, 65535, 65535, 1);
    EXPECT_EQ(t->lastLevel, VR_QT_MAX_LEVELS - 1);
    EXPECT_EQ(t->leaf, 16);
    EXPECT_EQ(t->levelSizes[11], 16);
    t = make(0, 0, 1000, 1000, 40); /* not a power of two: taken as 32 */
    EXPECT_EQ(t->leaf, 32);
    // A negative size is taken as 1. This area is small enough for it: top is 512, and ten levels
    // reach down to 1.
    t = make(0, 0, 1000, 1000, -5);
    EXPECT_EQ(t->leaf, 1);
    EXPECT_EQ(t->levelSizes[t->lastLevel], 1);
}

/* ---- point codes ---- */

TEST_F(VrQuadTree, PointCodesNameTheCellOfThePoint) {
    make(100, 100, 400, 300); /* unit 1, leaf 32, finest level 3 */
    // Relative to the corner the point is (33, 70). Its cell starts at (32, 64) and its block of
    // two by two cells at (0, 64), so the cell is the right one. The block's y goes in from bit 8
    // and its x from bit 20, with the level in the lowest bits.
    EXPECT_EQ(QT_PointCode(tree, 133, 170), 3u | VR_QT_RIGHT | 64u << 8 | 0u << 20);
    EXPECT_EQ(QT_PointCode(tree, 100, 100), 3u | VR_QT_LOWER_LEFT);
    EXPECT_EQ(QT_PointCode(tree, 131, 132), 3u | VR_QT_ABOVE);
    EXPECT_EQ(QT_PointCode(tree, 132, 132), 3u | VR_QT_DIAGONAL);
    // Relative (300, 200) lies in the cell at (288, 192), the right cell of the block at (256,
    // 192). The area is closed at its far edges, and one pixel further gives no cell.
    EXPECT_EQ(QT_PointCode(tree, 400, 300), 3u | VR_QT_RIGHT | 192u << 8 | 256u << 20)
        << "the area's far corner is inside";
    for (auto [x, y] : {std::pair{401, 300},
                        {400, 301},
                        {99, 200},
                        {200, 99},
                        {INT32_MIN, 0},
                        {INT32_MAX, INT32_MAX}})
        EXPECT_EQ(QT_PointCode(tree, x, y), VR_QT_NO_CELL) << x << "," << y;

    make(0, 0, 65535, 65535); /* unit 16 */
    // Relative 65535 lies in the cell from 65504, whose block starts at 65472. Stored in units of
    // 16 that is 4092, which still fits 12 bits.
    EXPECT_EQ(QT_PointCode(tree, 65535, 65535), 10u | VR_QT_DIAGONAL | 4092u << 8 | 4092u << 20);
}

TEST_F(VrQuadTree, EveryPointCodeHoldsItsPoint) {
    // The fixed seed makes a failing round repeat on every run.
    std::mt19937 rng(11);
    for (int round = 0; round < 200; round++) {
        int32_t xmin = static_cast<int32_t>(rng() % 200000) - 100000;
        int32_t ymin = static_cast<int32_t>(rng() % 200000) - 100000;
        int32_t w = static_cast<int32_t>(rng() % 70000), h = static_cast<int32_t>(rng() % 70000);
        make(xmin, ymin, xmin + w, ymin + h);
        for (int i = 0; i < 50; i++) {
            // Sides are drawn up to 69999 but extents stop at 65535, so points are drawn from the
            // tree's own extent and not from w and h. Otherwise some would lie outside and have no
            // cell to decode.
            int32_t x = xmin + static_cast<int32_t>(rng() % (tree->xExtent + 1));
            int32_t y = ymin + static_cast<int32_t>(rng() % (tree->yExtent + 1));
            uint32_t code = QT_PointCode(tree, x, y);
            ASSERT_EQ(vrQtLevel(code), static_cast<uint32_t>(tree->lastLevel));
            uint32_t q = vrQtQuadrants(code);
            ASSERT_TRUE(q == 0x80 || q == 0x40 || q == 0x20 || q == 0x10) << q;
            // Decodes the code by hand: the stored block corner times unit, plus one leaf when the
            // quadrant is on the far side. Bits 0x20 and 0x10 move the cell in x, bits 0x40 and
            // 0x10 move it in y, and 0x80 is the block's own corner.
            int64_t cx = int64_t{vrQtX(code)} * tree->unit + ((q & 0x30) ? tree->leaf : 0);
            int64_t cy = int64_t{vrQtY(code)} * tree->unit + ((q & 0x50) ? tree->leaf : 0);
            // Blocks start at multiples of two leaves, so a cell's offset within its block is
            // either 0 or one leaf, as its quadrant bit says.
            ASSERT_EQ(cx % (2 * tree->leaf), (q & 0x30) ? tree->leaf : 0) << "block corner";
            ASSERT_TRUE(cx <= x - xmin && x - xmin < cx + tree->leaf) << x << " in " << cx;
            ASSERT_TRUE(cy <= y - ymin && y - ymin < cy + tree->leaf) << y << " in " << cy;
        }
    }
}

/* ---- buckets ---- */

/* A node's chain as text: each bucket's slots (record number or '.'), '|', count, and '*'
 * when packed. */
std::string chainText(const QuadTreeNode* node, const std::vector<VrRecord*>& recs) {
    std::string text;
    for (const QuadTreeBucket* b = node->buckets; b; b = b->next) {
        text += "[";
        // An empty slot is null and prints as a dot. The caller keeps a null at index 0 of recs,
        // so the digit printed for a record is also its number in the operations.
        for (VrRecord* r : b->slots) {
            auto it = std::find(recs.begin(), recs.end(), r);
            text += r ? static_cast<char>('0' + (it - recs.begin())) : '.';
        }
        text += '|';
        text += static_cast<char>('0' + b->count);
        text += b->packed ? "*]" : "]";
    }
    return text;
}

TEST_F(VrQuadTree, BucketsKeepHolesUntilTheyFill) {
    /* Operations on one cell: +n inserts record n, -n removes it. */
    struct Case {
        // The expected chains fit a single upward pass over a full bucket not marked packed, in
        // which every empty slot met pulls the slots above it down by one. From [..34] the step at
        // slot 0 gives [.34.], slot 1 is then filled, and record 5 lands last: [.345]. From [...4]
        // the steps give [..4.] and [.4..], so record 6 lands in slot 2. The bucket is then marked
        // packed even with a hole in front, and once its count is 4 the next record opens a new
        // bucket.
        const char* name;
        std::vector<int> ops;
        const char* chain;
    } cases[] = {
        {"four fill a bucket, the fifth starts another", {1, 2, 3, 4, 5}, "[1234|4*][5...|1*]"},
        {"a removal leaves a hole and the count", {1, 2, 3, -2}, "[1.3.|3]"},
        {"an insertion goes into slot count", {1, 2, 3, -2, 4}, "[1.34|4]"},
        {"filling a bucket with a hole closes it", {1, 2, 3, -2, 4, 5}, "[1345|4*]"},
        {"one upward pass leaves a hole behind a hole", {1, 2, 3, 4, -1, -2, 5}, "[.345|4*]"},
        {"holes behind the last record do not lower the count below it",
         {1, 2, 3, 4, 5, -1, -2, -3, 6},
         "[.46.|3*][5...|1*]"},
        {"nor do holes between records", {1, 2, 3, 4, -1, -3, 5}, "[245.|3*]"},
        {"a packed bucket with a hole is passed over",
         {1, 2, 3, 4, -1, -2, 5, 6},
         "[.345|4*][6...|1*]"},
        {"the only record gone from its first slot: the bucket stays", {1, -1}, "[....|1]"},
        {"the emptied bucket takes the next record behind", {1, -1, 2}, "[.2..|2]"},
        {"fourth slot gone, first three empty, last bucket: freed",
         {1, 2, 3, 4, -1, -2, -3, -4},
         ""},
        {"fourth slot gone but not the last bucket: kept",
         {1, 2, 3, 4, 5, -1, -2, -3, -4},
         "[....|4][5...|1*]"},
        {"an empty bucket before a freed one goes too",
         {1, 2, 3, 4, 5, 6, 7, 8, -1, -2, -3, -4, -5, -6, -7, -8},
         ""},
        {"a bucket holding something stops the freeing",
         {1, 2, 3, 4, 5, 6, 7, 8, -1, -2, -3, -5, -6, -7, -8},
         "[...4|4]"},
        {"removing a record not there changes nothing", {1, 2, -3}, "[12..|2*]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(0, 0, 300, 200);
        std::vector<VrRecord*> recs(1, nullptr);
        // All eight records exist before the block count is taken, so the difference measured
        // below comes from the tree alone.
        for (int i = 1; i <= 8; i++)
            recs.push_back(line(VR_INTVEC, 40, 40, 40, 40));
        uint32_t code = QT_PointCode(tree, 40, 40);
        long blocks = heapLiveBlocks(rastHeap);
        for (int op : c.ops)
            op > 0 ? QT_Insert(recs[op], code, tree) : QT_Remove(recs[-op], code, tree);
        // The root sits inside the tree's header, so the walk takes lastLevel + 1 steps down. For
        // (40, 40) the cells of 256, 128 and 64 all start at the origin, and only the last step
        // goes to the far side in both axes.
        const QuadTreeNode* node = &tree->root;
        for (int step = 0; step <= tree->lastLevel; step++)
            node = node->child[step == tree->lastLevel ? 3 : 0]; /* (32, 32) is child 3 last */
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(chainText(node, recs), c.chain);
        int buckets = static_cast<int>(std::count(c.chain, c.chain + strlen(c.chain), '['));
        // Nodes stay when their buckets are freed: a chain that ends up empty still leaves the
        // four nodes of the path.
        EXPECT_EQ(heapLiveBlocks(rastHeap) - blocks, tree->lastLevel + 1 + buckets)
            << "nodes on the path and the buckets live, nothing more";
    }
}

TEST_F(VrQuadTree, BucketsEmptiedUnderAnOpenResultOutliveIt) {
    // Three of the four records in one bucket are removed first, so that removing the last one, in
    // the fourth slot, meets the condition for freeing the bucket while a result still lists it.
    make(0, 0, 300, 200);
    VrRecord* r[4];
    uint32_t code = QT_PointCode(tree, 10, 10);
    for (VrRecord*& rec : r) {
        rec = line(VR_INTVEC, 10, 10, 10, 10);
        QT_Insert(rec, code, tree);
    }
    for (int i = 0; i < 3; i++)
        QT_Remove(r[i], code, tree);
    // Taken before the query, so the count includes the bucket but not the result. After
    // QT_FreeQuery the result's block cancels out and the bucket accounts for the one block less.
    long blocks = heapLiveBlocks(rastHeap);
    QuadTreeResult* result = QT_Query(tree, 0, 0, 300, 200);
    QT_Remove(r[3], code, tree); /* frees the bucket the result lists */
    EXPECT_EQ(QT_Next(result), nullptr) << "the emptied bucket reads as empty";
    QT_Rewind(result);
    EXPECT_EQ(QT_Next(result), nullptr);
    QT_FreeQuery(result);
    EXPECT_EQ(heapLiveBlocks(rastHeap), blocks - 1) << "the bucket went with the result";
}

/* ---- queries ---- */

TEST_F(VrQuadTree, QueryWalksDepthFirstChildrenInIndexOrder) {
    make(0, 0, 255, 255); /* top 128, levels 128, 64, 32 */
    VrRecord* a = line(VR_INTVEC, 0, 0, 0, 0);
    VrRecord* b = line(VR_INTVEC, 200, 0, 200, 0);
    VrRecord* c = line(VR_INTVEC, 0, 200, 0, 200);
    VrRecord* d = line(VR_INTVEC, 40, 0, 40, 0);
    VrRecord* e = line(VR_INTVEC, 0, 0, 100, 100);
    for (VrRecord* r : {a, b, c, d})
        insertPoint(r, r->line.pix.x1, r->line.pix.y1);
    uint32_t box = QT_BoxCode(tree, 0, 0, 100, 100);
    // At 100 wide the box would cover four cells of 32 per side, so it goes to cells of 64, two
    // per side. All four quadrants are set, and the record therefore enters four chains.
    EXPECT_EQ(box, 1u | VR_QT_ALL_QUADRANTS) << "level 64, block at the origin";
    QT_Insert(e, box, tree);

    /* Root child 0 (x, y below 128): its child (0, 0) holds a and then d in the finest cells,
     * then e in its own chain; e again in the three other cells of size 64.  Then child 1
     * (y from 128) before child 2 (x from 128). */
    std::vector<VrRecord*> expected{a, d, e, e, e, e, c, b};
    // A query does not drop duplicates: a record comes once for every chain it is in that the
    // rectangle meets, which is why e appears four times. Callers that need each record once must
    // filter.
    EXPECT_EQ(query(0, 0, 255, 255), expected);
    EXPECT_EQ(query(255, 255, 0, 0), expected);
    EXPECT_EQ(query(-1000, 1000, 1000, -1000), expected) << "a rectangle over the whole area";
    EXPECT_EQ(query(100, 100, 110, 110), std::vector<VrRecord*>{e})
        << "no finest cell there, only the coarse one";

    // Reading to the end does not use the result up. Rewinding must give the same sequence again,
    // order and duplicates included.
    QuadTreeResult* result = QT_Query(tree, 0, 0, 255, 255);
    std::vector<VrRecord*> first = drain(result);
    QT_Rewind(result);
    EXPECT_EQ(drain(result), first);
    QT_FreeQuery(result);
}

TEST_F(VrQuadTree, QueryOutsideTheAreaIsNull) {
    make(100, 100, 400, 300);
    insertPoint(line(VR_INTVEC, 100, 100, 100, 100), 100, 100);
    // Each rectangle misses the area by one pixel on one side: 99 against 100, 401 against 400,
    // 301 against 300, and 99 against 100 in y. The result is then null rather than empty, and
    // QT_FreeQuery is called on that null.
    for (auto [x1, y1, x2, y2] :
         {std::tuple{0, 0, 99, 300}, {401, 0, 500, 500}, {0, 301, 500, 500}, {0, 0, 500, 99}}) {
        QuadTreeResult* r = QT_Query(tree, x1, y1, x2, y2);
        EXPECT_EQ(r, nullptr) << x1 << "," << y1 << "," << x2 << "," << y2;
        QT_FreeQuery(r);
    }
    QuadTreeResult* edge = QT_Query(tree, 0, 0, 100, 100);
    ASSERT_NE(edge, nullptr) << "touching the area's corner";
    EXPECT_EQ(drain(edge).size(), 1u);
    QT_FreeQuery(edge);
}

/* A flat model of the tree: every (record, finest cell) entry, with the cell given by the
 * point's cell indices.  A query must give exactly the entries whose closed cell span meets the
 * rectangle, once per entry. */
struct ModelEntry {
    VrRecord* record;
    // Cell indices counted from the area's corner in leaf-sized steps. A record whose ends lie in
    // two cells has two entries, one with both ends in the same cell has one.
    int64_t i, j;
};

TEST_F(VrQuadTree, RandomSequencesMatchAFlatModel) {
    const int runs = vrSpatialRuns(4);
    for (int seed = 1; seed <= runs; seed++) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(static_cast<uint32_t>(seed));
        // Gives a value from 0 to n - 1, so n must be above zero. For the draw from the live
        // records this holds because an empty list always leads to an insertion.
        auto pick = [&](int64_t n) {
            return static_cast<int64_t>(rng() % static_cast<uint64_t>(n));
        };
        /* Pixel areas of every size, and areas far out in extended units. */
        int64_t w = std::vector<int64_t>{20, 300, 5000, 40000, 65535}[seed % 5];
        // Seed 1 gives 300 x 200, seed 4 gives 65535 x 40000, seed 5 gives 20 x 65535. No side
        // exceeds 65535, so extents are not cut and w and h can serve as the bounds in the checks
        // below.
        int64_t h = std::vector<int64_t>{65535, 200, 20, 3000, 40000}[seed % 5];
        int64_t xmin = seed % 2 ? 0 : 0x3000000 + pick(1000), ymin = seed % 3 ? 0 : -pick(5000);
        make(static_cast<int32_t>(xmin), static_cast<int32_t>(ymin), static_cast<int32_t>(xmin + w),
             static_cast<int32_t>(ymin + h));
        std::vector<ModelEntry> model;
        // The codes are kept with each record because a removal must name the same cells as the
        // insertion did.
        std::vector<std::pair<VrRecord*, std::vector<uint32_t>>> live;
        for (int step = 0; step < 1500; step++) {
            // Of ten draws, 0 to 4 insert, 5 to 7 remove, 8 queries a part and 9 queries
            // everything. Insertions outnumber removals, so the tree keeps growing on average
            // while holes and emptied buckets come up all the time.
            int what = static_cast<int>(pick(10));
            if (what == 9) { /* the whole area holds every entry */
                QuadTreeResult* all =
                    QT_Query(tree, static_cast<int32_t>(xmin), static_cast<int32_t>(ymin),
                             static_cast<int32_t>(xmin + w), static_cast<int32_t>(ymin + h));
                std::vector<VrRecord*> expected;
                for (const ModelEntry& e : model)
                    expected.push_back(e.record);
                // Compared as sorted lists, since the model knows nothing of the walk's order.
                // Duplicates still count: a record in two cells must come exactly twice.
                ASSERT_EQ(sorted(drain(all)), sorted(expected)) << "step " << step;
                QT_FreeQuery(all);
                continue;
            }
            if (what < 5 || live.empty()) {
                VrRecord* r = line(VR_INTVEC, 0, 0, 0, 0);
                std::vector<uint32_t> codes;
                int64_t firstX = 0, firstY = 0;
                for (int end = 0; end < 2; end++) {
                    /* Mostly inside, sometimes just beyond the area; the second end often
                     * near the first, in its cell or the next. */
                    int64_t x = xmin - 2 + pick(w + 5), y = ymin - 2 + pick(h + 5);
                    if (end == 1 && pick(2) == 0) {
                        x = firstX + pick(41) - 20;
                        y = firstY + pick(41) - 20;
                    }
                    firstX = x;
                    firstY = y;
                    uint32_t code =
                        QT_PointCode(tree, static_cast<int32_t>(x), static_cast<int32_t>(y));
                    bool inside = x >= xmin && x <= xmin + w && y >= ymin && y <= ymin + h;
                    ASSERT_EQ(code == VR_QT_NO_CELL, !inside);
                    // An end outside the area gets no entry, and two ends in the same cell get
                    // only one. Model and tree must follow the same rule, or the counts drift
                    // apart.
                    if (!inside || std::find(codes.begin(), codes.end(), code) != codes.end())
                        continue;
                    codes.push_back(code);
                    model.push_back({r, (x - xmin) / tree->leaf, (y - ymin) / tree->leaf});
                }
                for (uint32_t code : codes)
                    QT_Insert(r, code, tree);
                // A record with both ends outside is kept with no codes; its later removal simply
                // touches nothing.
                live.push_back({r, codes});
            } else if (what < 8) {
                size_t k = static_cast<size_t>(pick(static_cast<int64_t>(live.size())));
                for (uint32_t code : live[k].second)
                    QT_Remove(live[k].first, code, tree);
                // Copied out before the erase below, because the model is filtered by this
                // pointer.
                VrRecord* gone = live[k].first;
                model.erase(
                    std::remove_if(model.begin(), model.end(),
                                   [gone](const ModelEntry& e) { return e.record == gone; }),
                    model.end());
                live.erase(live.begin() + static_cast<long>(k));
            } else { /* what == 8: a query */
                // The second corner may fall on either side of the first: for w = 20 it lies from
                // 2 below to 4 above. The model therefore sorts the corners before comparing,
                // while the tree gets them as drawn.
                int64_t x1 = xmin - 50 + pick(w + 100), x2 = x1 + pick(w / 4 + 2) - (w / 16 + 1);
                int64_t y1 = ymin - 50 + pick(h + 100), y2 = y1 + pick(h / 4 + 2) - (h / 16 + 1);
                int64_t qx0 = std::min(x1, x2) - xmin, qx1 = std::max(x1, x2) - xmin;
                int64_t qy0 = std::min(y1, y2) - ymin, qy1 = std::max(y1, y2) - ymin;
                QuadTreeResult* result =
                    QT_Query(tree, static_cast<int32_t>(x1), static_cast<int32_t>(y1),
                             static_cast<int32_t>(x2), static_cast<int32_t>(y2));
                bool outside = qx1 < 0 || qx0 > w || qy1 < 0 || qy0 > h;
                ASSERT_EQ(result == nullptr, outside);
                std::vector<VrRecord*> expected;
                if (!outside)
                    for (const ModelEntry& e : model) {
                        int64_t cx = e.i * tree->leaf, cy = e.j * tree->leaf;
                        // Spans are closed at both ends, one pixel wider than the points a cell
                        // can hold. With leaves of 32, a query starting at 32 still gives the
                        // entries of cell 0, which covers 0 to 31. Query results are thus
                        // candidates, not exact hits.
                        if (cx + tree->leaf >= qx0 && cx <= qx1 && cy + tree->leaf >= qy0 &&
                            cy <= qy1)
                            expected.push_back(e.record);
                    }
                std::vector<VrRecord*> got = drain(result);
                QT_FreeQuery(result);
                ASSERT_EQ(sorted(got), sorted(expected)) << "step " << step;
            }
        }
        for (auto& [r, codes] : live)
            for (uint32_t code : codes)
                QT_Remove(r, code, tree);
        EXPECT_TRUE(drain(QT_Query(tree, static_cast<int32_t>(xmin), static_cast<int32_t>(ymin),
                                   static_cast<int32_t>(xmin + w), static_cast<int32_t>(ymin + h)))
                        .empty());
    }
}

/* ---- box, segment and arc codes ---- */

/* The cells a code names, as relative (x, y, size). */
std::vector<std::tuple<int64_t, int64_t, int64_t>> cellsOf(const QuadTree* t, uint32_t code) {
    // Up to four cells, one per quadrant bit, each of the size of the code's level. Positions are
    // multiplied by unit first, since the code stores them divided by it.
    std::vector<std::tuple<int64_t, int64_t, int64_t>> cells;
    int64_t s = t->levelSizes[vrQtLevel(code)];
    for (uint32_t q : {0x80u, 0x40u, 0x20u, 0x10u})
        if (code & q)
            cells.emplace_back(int64_t{vrQtX(code)} * t->unit + ((q & 0x30) ? s : 0),
                               int64_t{vrQtY(code)} * t->unit + ((q & 0x50) ? s : 0), s);
    return cells;
}

bool cellsHold(const std::vector<std::tuple<int64_t, int64_t, int64_t>>& cells, int64_t x,
               int64_t y) {
    // Half-open spans, so neighbouring cells never both hold a point. This is stricter than the
    // closed spans a query matches with.
    for (auto [cx, cy, s] : cells)
        if (cx <= x && x < cx + s && cy <= y && y < cy + s) return true;
    return false;
}

TEST_F(VrQuadTree, BoxCodesHoldTheirBoxAtTheRightLevel) {
    make(0, 0, 300, 200);
    /* Levels 256, 128, 64, 32 (indices 0 to 3), unit 1. */
    struct Case {
        const char* name;
        int32_t x1, y1, x2, y2;
        // The level is the finest at which the box lies within one block of two by two cells. For
        // x from 100 to 140, cells of 32 give 3 and 4 and cells of 64 give 1 and 2, each pair
        // split over two blocks; cells of 128 give 0 and 1, which share one, hence level 1. All
        // four quadrants are set even when the box fits a single cell.
        uint32_t code;
    } cases[] = {
        {"smaller than a cell: the finest level", 10, 10, 20, 20, 3u | 0xF0},
        {"100 wide: cells of 64", 0, 0, 100, 100, 2u | 0xF0},
        {"70 wide over two cells of 64", 20, 20, 90, 30, 2u | 0xF0},
        {"40 wide over three cells of 32: one level coarser", 30, 0, 70, 5, 2u | 0xF0},
        {"two cells of 32 in two blocks: coarser until one block holds them", 60, 10, 70, 20,
         2u | 0xF0},
        {"cells 3 and 4 of 32: the block of 256", 100, 10, 140, 20, 1u | 0xF0},
        {"a block away from the origin", 200, 130, 210, 140, 3u | 0xF0 | 128u << 8 | 192u << 20},
        {"the whole area", 0, 0, 300, 200, 0u | 0xF0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t code = QT_BoxCode(tree, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(code, c.code);
        auto cells = cellsOf(tree, code);
        for (int64_t x : {c.x1, c.x2})
            for (int64_t y : {c.y1, c.y2})
                EXPECT_TRUE(cellsHold(cells, x, y)) << c.x1 << "," << c.y1 << " code " << code;
        EXPECT_EQ(QT_BoxCode(tree, c.x2, c.y2, c.x1, c.y1), code) << "corners in either order";
    }
    // A box is not clipped: one corner outside by a single pixel leaves it without a cell.
    EXPECT_EQ(QT_BoxCode(tree, 0, 0, 301, 10), VR_QT_NO_CELL);
    EXPECT_EQ(QT_BoxCode(tree, -1, 0, 10, 10), VR_QT_NO_CELL);
}

TEST_F(VrQuadTree, RandomBoxAndSegmentCodesCoverWhatTheyName) {
    std::mt19937 rng(5);
    for (int round = 0; round < 40; round++) {
        int32_t w = 1 + static_cast<int32_t>(rng() % 65535),
                h = 1 + static_cast<int32_t>(rng() % 65535);
        make(0, 0, w, h);
        for (int i = 0; i < 50; i++) {
            int32_t x1 = static_cast<int32_t>(rng() % (w + 1)),
                    y1 = static_cast<int32_t>(rng() % (h + 1));
            int32_t reach = 1 + static_cast<int32_t>(rng() % 2000);
            // The second corner lies within reach of the first, and clamping keeps it in the area,
            // so every box here must have a code.
            int32_t x2 = std::clamp(x1 + static_cast<int32_t>(rng() % (2 * reach)) - reach, 0, w);
            int32_t y2 = std::clamp(y1 + static_cast<int32_t>(rng() % (2 * reach)) - reach, 0, h);
            uint32_t box = QT_BoxCode(tree, x1, y1, x2, y2);
            auto cells = cellsOf(tree, box);
            ASSERT_EQ(cells.size(), 4u);
            for (int64_t x : {x1, x2})
                for (int64_t y : {y1, y2})
                    ASSERT_TRUE(cellsHold(cells, x, y))
                        << "box " << x1 << "," << y1 << " " << x2 << "," << y2;

            uint32_t seg = QT_SegmentCode(tree, x1, y1, x2, y2);
            // A segment keeps its box's level and block. Only quadrant bits may be dropped, and
            // never all of them.
            ASSERT_EQ(seg & ~0xF0u, box & ~0xF0u);
            ASSERT_NE(vrQtQuadrants(seg), 0u);
            auto kept = cellsOf(tree, seg);
            for (int t = 0; t <= 64; t++) { /* points along the segment lie in kept cells */
                int64_t px = x1 + (int64_t{x2} - x1) * t / 64,
                        py = y1 + (int64_t{y2} - y1) * t / 64;
                // Only points that divide evenly are checked, because a truncated point can lie
                // beside the segment, in a cell that was rightly dropped. Steps 0 and 64 always
                // divide, so both ends are checked for every segment.
                bool exact = (int64_t{x2} - x1) * t % 64 == 0 && (int64_t{y2} - y1) * t % 64 == 0;
                if (exact) {
                    ASSERT_TRUE(cellsHold(kept, px, py)) << px << "," << py;
                }
            }
        }
    }
}

TEST_F(VrQuadTree, SegmentCodeDropsTheCellsItMisses) {
    make(0, 0, 300, 200);
    /* Segments across the block (0, 0)..(63, 63) of the finest level, each missing one cell. */
    EXPECT_EQ(QT_BoxCode(tree, 5, 5, 60, 50), 3u | 0xF0);
    // At x = 32 this segment is at y = 27, still below 32, so it passes from the first cell into
    // the right one and enters the diagonal cell later. The cell above is never touched.
    EXPECT_EQ(QT_SegmentCode(tree, 5, 5, 60, 50),
              3u | VR_QT_LOWER_LEFT | VR_QT_RIGHT | VR_QT_DIAGONAL);
    // Coming from the right, it crosses x = 32 at y = 27.9 and so reaches the corner cell before
    // turning into the one above. The diagonal cell is the one missed.
    EXPECT_EQ(QT_SegmentCode(tree, 60, 5, 5, 50),
              3u | VR_QT_LOWER_LEFT | VR_QT_RIGHT | VR_QT_ABOVE);
    EXPECT_EQ(QT_SegmentCode(tree, 5, 5, 5, 60), 3u | VR_QT_LOWER_LEFT | VR_QT_ABOVE);
    EXPECT_EQ(QT_SegmentCode(tree, -5, 5, 5, 60), VR_QT_NO_CELL);
}

TEST_F(VrQuadTree, ArcCodesWidenToTheExtremesTheArcPasses) {
    make(0, 0, 1000, 1000);
    /* Counter-clockwise on the picture from the right point up to the top point: a quarter
     * that passes no extreme; the other way round it passes left and bottom. */
    EXPECT_EQ(QT_ArcBoxCode(tree, 600, 500, 500, 400, 500, 500),
              QT_BoxCode(tree, 500, 400, 600, 500));
    EXPECT_EQ(QT_ArcBoxCode(tree, 500, 400, 600, 500, 500, 500),
              QT_BoxCode(tree, 400, 400, 600, 600));
    /* From the top over the left to the bottom: the left extreme only. */
    EXPECT_EQ(QT_ArcBoxCode(tree, 500, 400, 500, 600, 500, 500),
              QT_BoxCode(tree, 400, 400, 500, 600));
    /* Equal ends: the full circle. */
    EXPECT_EQ(QT_ArcBoxCode(tree, 530, 540, 530, 540, 500, 500),
              QT_BoxCode(tree, 450, 450, 550, 550));
    /* A circle leaving the area has no cell. */
    EXPECT_EQ(QT_ArcBoxCode(tree, 50, 10, 50, 10, 10, 10), VR_QT_NO_CELL);

    /* A record inserted at its arc's code is found by a query near the far side of its arc. */
    VrRecord* r = line(VR_ARC, 500, 400, 600, 500);
    // The box 400 to 600 straddles 512, so only the coarsest level holds it, in four cells of 512.
    // The query below meets just one of them, x from 0 and y from 512, and the record comes once
    // although the arc itself does not pass there.
    QT_Insert(r, QT_ArcBoxCode(tree, 500, 400, 600, 500, 500, 500), tree);
    EXPECT_EQ(query(400, 590, 410, 600), std::vector<VrRecord*>{r});
}

/* ---- trees over a database ---- */

TEST_F(VrQuadTree, DatabaseTreesHoldTheUnconsumedRecordsOfTheirTypes) {
    std::vector<VrRecord*> all;
    for (int32_t type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14})
        for (int consumed = 0; consumed < 2; consumed++) {
            // The two ends always fall in different cells of 32, so an indexed record must come
            // exactly twice. Type 1 has them in columns 0 and 6 of the same row; type 10 has both
            // in column 6, but in rows 0 and 5.
            VrRecord* r = line(type, 10 + type * 20, 10, 200, 10 + type * 15);
            if (consumed) V_Mark_consumed(r);
            all.push_back(r);
        }
    // The records after this belong to a second object, so a builder that walked only one object
    // would miss some.
    VrRecord* other = V_Create_object(); /* records of every object count */
    V_Set_current_object(other);
    VrRecord* later = line(VR_INTVEC, 5, 5, 6, 6); /* both ends in one cell */
    VrRecord* outside = line(VR_INTVEC, 400, 400, 500, 500);
    VrRecord* halfOut = line(VR_FLATARC, 400, 400, 250, 250);

    for (bool map : {false, true}) {
        SCOPED_TRACE(map ? "MAP" : "CAD");
        QuadTree* t = map ? vrBuildMapQuadTree(0, 0, 300, 300) : vrBuildCadQuadTree(0, 0, 300, 300);
        EXPECT_EQ(t->leaf, VR_QT_CELL);
        // The builder must end its walk over the database, or the shared iteration would still be
        // active for whoever comes next.
        EXPECT_EQ(vrState.db.iter.active, 0);
        QuadTreeResult* result = QT_Query(t, 0, 0, 300, 300);
        std::map<VrRecord*, int> times;
        for (VrRecord* r : drain(result))
            times[r]++;
        QT_FreeQuery(result);
        uint16_t types = map ? VR_QT_MAP_TYPES : VR_QT_CAD_TYPES;
        for (VrRecord* r : all) {
            // The type mask has one bit per record type, the type being the bit number. Consumed
            // records stay out whatever their type.
            bool indexed = ((types >> vrType(r)) & 1) && !vrIsConsumed(r);
            EXPECT_EQ(times.count(r) ? times[r] : 0, indexed ? 2 : 0) << "type " << vrType(r);
        }
        EXPECT_EQ(times[later], 1) << "one cell, inserted once";
        EXPECT_EQ(times.count(outside), 0u);
        EXPECT_EQ(times[halfOut], 1) << "the end inside the area";
        // Held in a local variable, not in the fixture's field, so TearDown would not free it.
        QT_Free(t);
    }
}

TEST_F(VrQuadTree, ExtendedRecordsAreIndexedAtTheirNearestPixels) {
    // An extended unit is 1/1024 pixel. A remainder of 511 rounds down to 100 and one of 512
    // rounds up to 41; 0x3fffc00 is exactly 65535 pixels, and -5 comes out as 0.
    VrRecord* r = extendedLine(VR_INTVEC, 100 * 1024 + 511, 40 * 1024 + 512, 0x3fffc00, -5);
    uint16_t x1, y1, x2, y2;
    vrRecordPixelEnds(r, &x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, 100);
    EXPECT_EQ(y1, 41);
    EXPECT_EQ(x2, 65535);
    EXPECT_EQ(y2, 0);
    tree = vrBuildCadQuadTree(0, 0, 65535, 65535);
    EXPECT_EQ(query(100, 41, 100, 41), std::vector<VrRecord*>{r});
    EXPECT_EQ(query(65535, 0, 65535, 0), std::vector<VrRecord*>{r});
}

/* ---- failures ---- */

/* Runs body with the n-th allocation failing, for n = 1, 2, ... until it succeeds: every
 * failure must be one fatal memory report, the memory result and no block left. */
template <typename Body> int failEveryAllocation(Body body) {
    // The baseline for every failing round. It is not taken again, so blocks left by one failure
    // would show in all rounds after it.
    long blocks = heapLiveBlocks(rastHeap);
    int failures = 0;
    for (long n = 1;; n++) {
        vrSeenReports().clear();
        heapFailAfter(n);
        int32_t result = vrRunGuarded(body);
        // Disarmed before the checks, so that nothing after the guarded run meets a planned
        // failure.
        heapFailAfter(0);
        EXPECT_EQ(vrState.db.iter.active, 0) << "the iteration ended";
        // The first n beyond the body's last allocation succeeds and ends the loop. What that run
        // built stays allocated, and the caller owns it.
        if (result == VR_RESULT_OK) break;
        failures++;
        EXPECT_EQ(heapLiveBlocks(rastHeap), blocks) << "failing allocation " << n;
        EXPECT_EQ(result, VR_RESULT_MEMORY) << n;
        EXPECT_EQ(vrSeenReports().size(), 1u);
        // Without a report there is no first element to read below, and the loop would have no
        // sound way to go on.
        if (vrSeenReports().empty()) break;
        EXPECT_EQ(vrSeenReports()[0].level, VR_LEVEL_FATAL);
        EXPECT_EQ(vrSeenReports()[0].lastErrorCode, VR_ERR_MEMORY);
        EXPECT_EQ(vrSeenReports()[0].message.find("QT_"), 0u) << vrSeenReports()[0].message;
    }
    return failures;
}

TEST_F(VrQuadTree, WorkHeapExhaustionEndsWithTheMemoryResultAndNoBlockLeft) {
    std::mt19937 rng(3);
    // The order in which the arguments draw from rng is not fixed by the language, so the records'
    // places may differ between builds. The checks rest on a lower bound for failures and on
    // counts compared within the run.
    for (int i = 0; i < 300; i++)
        line(1 + static_cast<int32_t>(rng() % 3), static_cast<int32_t>(rng() % 2000),
             static_cast<int32_t>(rng() % 2000), static_cast<int32_t>(rng() % 2000),
             static_cast<int32_t>(rng() % 2000));
    /* Building: the header, then nodes and buckets as the records come. */
    int failures = failEveryAllocation([this] {
        // The guarded run that succeeds leaves its tree in the fixture's field, where the query
        // part uses it and TearDown frees it.
        tree = vrBuildCadQuadTree(0, 0, 2000, 2000);
        return 0;
    });
    EXPECT_GT(failures, 300) << "every node and bucket failed once";
    EXPECT_NE(logText().find("QT_Insert() - out of memory"), std::string::npos);

    /* Querying: the result; the tree stays whole for its owner to free. */
    size_t whole = query(0, 0, 2000, 2000).size();
    failures = failEveryAllocation([this] {
        QuadTreeResult* r = QT_Query(tree, 100, 100, 1500, 1500);
        QT_FreeQuery(r);
        return 0;
    });
    // A query makes a single allocation however many chains it lists: the first round fails on it
    // and the second succeeds.
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(query(0, 0, 2000, 2000).size(), whole) << "the tree is whole";
}

TEST_F(VrQuadTree, NoWorkHeapIsExhaustion) {
    rastHeapLeave();
    EXPECT_EQ(vrRunGuarded([] { return QT_Create(0, 0, 10, 10, 32) ? 0 : 1; }), VR_RESULT_MEMORY);
    // The heap must be back before TearDown runs, and going on without it would make no sense,
    // hence the assertion that stops the test.
    ASSERT_EQ(rastHeapEnter(), 1);
}

} // namespace
