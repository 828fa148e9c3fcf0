/*
 * Run-list pictures: the run merges and cuts, the cursor, dilation, erosion and the transpose,
 * each against hand-worked vectors and against the same operation on flat bitmaps for seeded
 * random pictures; memory failures of every allocating operation.
 */
#include "refmodel.h"

#include <random>
#include <vector>

#include "ppicture.h"

using namespace refmodel;

namespace {

using Runs = std::vector<std::pair<int, int>>; // inclusive (start, end) of one row

// Lets unique_ptr free a picture also when an ASSERT leaves a test early.
struct PPictureFree {
    void operator()(PPicture* p) const { FreePPicture(p); }
};
using PPicturePtr = std::unique_ptr<PPicture, PPictureFree>;

// The caller owns the result. It holds null when the allocation is refused, and unique_ptr then
// skips the deleter.
PPicturePtr newPPicture(int rows, int width) {
    return PPicturePtr(AllocPPicture(rows, width));
}

Runs rowRunsOf(const PPicture* p, int row) {
    Runs r;
    for (const PSlice* s = PPictureRow(p, row); s; s = s->next)
        r.push_back({s->start, s->end});
    return r;
}

/* The picture as a bitmap, checking the run invariants on the way. */
Bitmap bitmapOf(const PPicture* p) {
    Bitmap b(p->rows, p->width);
    for (int y = 0; y < p->rows; y++) {
        // Starting at -2 lets the first run begin at column 0. Later runs need at least one white
        // column before them: after a run ending at 9 the next may start at 11, but not at 10,
        // where the two should have been merged.
        int after = -2;
        for (const PSlice* s = PPictureRow(p, y); s; s = s->next) {
            EXPECT_GE(s->start, after + 2) << "runs of row " << y << " overlap or touch";
            EXPECT_LE(s->start, s->end);
            EXPECT_GE(s->start, 0);
            EXPECT_LT(s->end, p->width);
            for (int x = s->start; x <= s->end; x++)
                b.set(x, y, 1);
            after = s->end;
        }
    }
    return b;
}

// Scans each row for its longest black stretches and adds each with one call: columns 3 to 5 give
// s = 3, x = 6 and length 3. Adding allocates, so call it before any allocation failure is armed.
PPicturePtr fromBitmap(const Bitmap& b) {
    PPicturePtr p = newPPicture(b.rows, b.columns);
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns;) {
            if (!b.get(x, y)) {
                x++;
                continue;
            }
            int s = x;
            while (x < b.columns && b.get(x, y))
                x++;
            EXPECT_EQ(BlackPSlice(p.get(), s, y, x - s), 1);
        }
    return p;
}

/* 3 x 3 erosion with rows outside counting black and columns outside white. */
Bitmap erode(const Bitmap& b) {
    Bitmap o(b.rows, b.columns);
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++) {
            bool keep = true;
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    const int nx = x + dx, ny = y + dy;
                    // The column test comes first, so a neighbour outside both a column and a row,
                    // such as (-1, -1), counts as white.
                    if (nx < 0 || nx >= b.columns)
                        keep = false;
                    else if (ny >= 0 && ny < b.rows && !b.get(nx, ny))
                        keep = false;
                }
            o.set(x, y, keep);
        }
    return o;
}

// Stamps a 3 x 3 block for each black pixel into a second bitmap, so that grown pixels do not grow
// again. At the border the block reaches column or row -1 and relies on fillRect to clip it.
Bitmap dilate(const Bitmap& b) {
    Bitmap o(b.rows, b.columns);
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++)
            if (b.get(x, y)) o.fillRect(x - 1, y - 1, x + 1, y + 1, 1);
    return o;
}

// The result has the source's columns as its rows: pixel (x, y) moves to (y, x), so a 6 x 9
// picture becomes 9 x 6.
Bitmap transpose(const Bitmap& b) {
    Bitmap o(b.columns, b.rows);
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++)
            o.set(y, x, b.get(x, y));
    return o;
}

TEST(RunListPicture, MergesAndCuts) {
    RastHeapScope heap;
    struct Op {
        bool black;
        int start, length;
    };
    // Operations give start and length, expectations give inclusive ends: start 5 with length 3 is
    // 5..7, which touches 8..9 and merges to 5..9. In "reach into the next" the last run is 2..20;
    // it joins 0..2, swallows 10..12 and runs into 18..30. In "cut clipped" the second cut ends at
    // column 4, so 5 is the first to stay.
    struct Case {
        const char* name;
        std::vector<Op> ops;
        Runs expect;
    } cases[] = {
        {"touching runs merge", {{true, 5, 3}, {true, 8, 2}}, {{5, 9}}},
        {"a white column keeps them apart", {{true, 0, 3}, {true, 4, 2}}, {{0, 2}, {4, 5}}},
        {"insert between",
         {{true, 0, 3}, {true, 20, 3}, {true, 10, 3}},
         {{0, 2}, {10, 12}, {20, 22}}},
        {"bridge two", {{true, 0, 3}, {true, 20, 3}, {true, 2, 20}}, {{0, 22}}},
        {"reach into the next",
         {{true, 0, 3}, {true, 10, 3}, {true, 18, 13}, {true, 2, 19}},
         {{0, 30}}},
        {"negative start clipped", {{true, -5, 8}}, {{0, 2}}},
        {"beyond the width clipped", {{true, 95, 50}}, {{95, 99}}},
        {"wholly left", {{true, -10, 10}}, {}},
        {"wholly right", {{true, 100, 5}}, {}},
        {"length 0", {{true, 5, 0}}, {}},
        {"no 16-bit wrap", {{true, 30000, 10000}}, {}},
        {"split", {{true, 0, 11}, {false, 4, 3}}, {{0, 3}, {7, 10}}},
        {"remove", {{true, 0, 11}, {false, 0, 11}}, {}},
        {"shorten the end", {{true, 0, 11}, {false, 8, 8}}, {{0, 7}}},
        {"shorten the start", {{true, 5, 6}, {false, 0, 7}}, {{7, 10}}},
        {"cut across three",
         {{true, 0, 3}, {true, 10, 3}, {true, 20, 3}, {false, 1, 20}},
         {{0, 0}, {21, 22}}},
        {"cut clipped", {{true, 0, 100}, {false, 90, 1000}, {false, -1000, 1005}}, {{5, 89}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PPicturePtr p = newPPicture(4, 100);
        // All operations go to row 2 and answer 1, even those that lie wholly outside the width or
        // have length 0. The rows beside it must stay empty.
        for (const Op& op : c.ops)
            EXPECT_EQ(op.black ? BlackPSlice(p.get(), op.start, 2, op.length)
                               : WhitePSlice(p.get(), op.start, 2, op.length),
                      1);
        EXPECT_EQ(rowRunsOf(p.get(), 2), c.expect);
        EXPECT_TRUE(rowRunsOf(p.get(), 1).empty());
        EXPECT_TRUE(rowRunsOf(p.get(), 3).empty());
        // rows outside change nothing
        EXPECT_EQ(BlackPSlice(p.get(), 0, -1, 10), 1);
        // Row 4 is the first one past the end of a picture with 4 rows.
        EXPECT_EQ(BlackPSlice(p.get(), 0, 4, 10), 1);
        // Called only for the run checks it makes on the way; the bitmap itself is dropped.
        bitmapOf(p.get());
    }
}

TEST(RunListPicture, CursorWalksRowsAndSurvivesCuts) {
    RastHeapScope heap;
    PPicturePtr p = newPPicture(10, 50);
    int32_t s, r, n;
    EXPECT_EQ(NextPSlice(p.get(), &s, &r, &n), nullptr); // fresh
    BlackPSlice(p.get(), 3, 2, 4);
    BlackPSlice(p.get(), 20, 2, 2);
    BlackPSlice(p.get(), 1, 5, 1);
    BlackPSlice(p.get(), 40, 7, 3);
    std::vector<std::tuple<int, int, int>> seen;
    // The runs come out by row and then by column, as (start, row, length), and rows without runs
    // are skipped.
    RewindPPicture(p.get());
    while (NextPSlice(p.get(), &s, &r, &n))
        seen.push_back({s, r, n});
    EXPECT_EQ(seen, (std::vector<std::tuple<int, int, int>>{
                        {3, 2, 4}, {20, 2, 2}, {1, 5, 1}, {40, 7, 3}}));
    SeekPPicture(p.get(), 5);
    ASSERT_NE(NextPSlice(p.get(), &s, &r, &n), nullptr);
    EXPECT_EQ(r, 5);
    // Row 3 has no runs, so the cursor settles on the next row that has some, row 5.
    SeekPPicture(p.get(), 3);
    ASSERT_NE(NextPSlice(p.get(), &s, &r, &n), nullptr);
    EXPECT_EQ(r, 5);
    // A negative row means the top, where the first run is in row 2. A row past the end, as below,
    // leaves nothing to return.
    SeekPPicture(p.get(), -7);
    ASSERT_NE(NextPSlice(p.get(), &s, &r, &n), nullptr);
    EXPECT_EQ(r, 2);
    SeekPPicture(p.get(), 99);
    EXPECT_EQ(NextPSlice(p.get(), &s, &r, &n), nullptr);

    // a merge that swallows the run the cursor points at, and cutting the run just returned
    RewindPPicture(p.get());
    NextPSlice(p.get(), &s, &r, &n);
    // The new run is 5..24 and the merged one 3..24. The node for 20..21 disappears, so the merge
    // must move the cursor on to the next run, which is in row 5.
    BlackPSlice(p.get(), 5, 2, 20); // 3..6 grows over 20..21, at which the cursor points
    ASSERT_NE(NextPSlice(p.get(), &s, &r, &n), nullptr);
    EXPECT_EQ(r, 5);
    // Removes the run that was just returned. This works because the cursor already stands on the
    // following run, so a caller may delete while it walks.
    WhitePSlice(p.get(), s, r, n);
    ASSERT_NE(NextPSlice(p.get(), &s, &r, &n), nullptr);
    EXPECT_EQ(r, 7);
    EXPECT_EQ(rowRunsOf(p.get(), 2), (Runs{{3, 24}}));

    // a cleared picture reports nothing and starts again from the top
    ClearPPicture(p.get());
    // Clearing also resets the cursor: the run added next is returned without a rewind.
    EXPECT_EQ(NextPSlice(p.get(), &s, &r, &n), nullptr);
    BlackPSlice(p.get(), 7, 0, 1);
    ASSERT_NE(NextPSlice(p.get(), &s, &r, &n), nullptr);
    EXPECT_EQ(r, 0);
    // cutting the last run leaves the empty flag alone
    WhitePSlice(p.get(), 7, 0, 1);
    // So a 0 in this flag does not promise that the picture still has a run.
    EXPECT_EQ(p->empty, 0);
}

TEST(RunListPicture, DilationErosionAndTransposeVectors) {
    RastHeapScope heap;
    // Erosion treats the borders differently. A block over columns 0..2 loses column 0, because
    // outside columns are white; a block over rows 0..2 keeps row 0 and loses only row 2, because
    // outside rows are black.
    struct Case {
        const char* name;
        int rows, columns;
        int x0, y0, x1, y1;      // a block
        int op;                  // 0 dilate, 1 erode, 2 mirror
        std::vector<int> expect; // x0, y0, x1, y1 of the resulting block; empty for none
    } cases[] = {
        {"dilated pixel", 10, 10, 4, 4, 4, 4, 0, {3, 3, 5, 5}},
        {"dilated corner pixel", 10, 10, 0, 0, 0, 0, 0, {0, 0, 1, 1}},
        {"eroded 3x3", 10, 10, 3, 3, 5, 5, 1, {4, 4, 4, 4}},
        {"left of column 0 is white", 10, 10, 0, 2, 2, 4, 1, {1, 3, 1, 3}},
        {"above row 0 is black", 10, 12, 5, 0, 9, 2, 1, {6, 0, 8, 1}},
        {"below the last row is black", 10, 12, 5, 7, 9, 9, 1, {6, 8, 8, 9}},
        {"mirrored", 10, 10, 4, 0, 5, 2, 2, {0, 4, 2, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b(c.rows, c.columns);
        b.fillRect(c.x0, c.y0, c.x1, c.y1, 1);
        PPicturePtr src = fromBitmap(b);
        // The transpose needs a destination with rows and columns swapped; the other two keep the
        // size.
        PPicturePtr dst =
            c.op == 2 ? newPPicture(c.columns, c.rows) : newPPicture(c.rows, c.columns);
        EXPECT_EQ(c.op == 0   ? DilatePPicture(src.get(), dst.get())
                  : c.op == 1 ? ErodePPicture(src.get(), dst.get())
                              : MirrorPPicture(src.get(), dst.get()),
                  1);
        Bitmap want(dst->rows, dst->width);
        want.fillRect(c.expect[0], c.expect[1], c.expect[2], c.expect[3], 1);
        EXPECT_TRUE(bitmapOf(dst.get()) == want);
    }
}

/* Adding and cutting random runs, dilation, erosion and the transpose agree with the same
 * operations on flat bitmaps. */
TEST(RunListPicture, AgreesWithTheFlatReference) {
    RastHeapScope heap;
    std::mt19937 rng(20);
    const int sizes[][2] = {{1, 1}, {3, 70}, {40, 33}, {97, 64}, {128, 5}};
    for (const auto& size : sizes) {
        for (int round = 0; round < 6; round++) {
            const int rows = size[0], columns = size[1];
            SCOPED_TRACE(testing::Message() << rows << "x" << columns << " round " << round);
            Bitmap ref(rows, columns);
            PPicturePtr p = newPPicture(rows, columns);
            for (int k = 0; k < 300; k++) {
                // Row, start and length all go past their limits on purpose: rows from -1 to rows,
                // starts from -5 to columns + 4, lengths from -1 to columns / 2 + 1.
                const int row = int(rng() % (rows + 2)) - 1;
                const int start = int(rng() % (columns + 10)) - 5;
                const int length = int(rng() % (columns / 2 + 3)) - 1;
                // Two operations in three add black, so that runs build up and there is something
                // to cut.
                const bool black = rng() % 3 != 0;
                ASSERT_EQ(black ? BlackPSlice(p.get(), start, row, length)
                                : WhitePSlice(p.get(), start, row, length),
                          1);
                // Applies the same clipping to the reference by hand. A length of 0 or less makes
                // the loop empty, so nothing changes.
                if (row >= 0 && row < rows)
                    for (int x = std::max(start, 0); x < std::min(start + length, columns); x++)
                        ref.set(x, row, black);
            }
            // Asserted before the derived pictures are made, so a later mismatch points to
            // dilation, erosion or transpose and not to their input.
            ASSERT_TRUE(bitmapOf(p.get()) == ref);
            PPicturePtr d = newPPicture(rows, columns), e = newPPicture(rows, columns);
            PPicturePtr m = newPPicture(columns, rows);
            ASSERT_EQ(DilatePPicture(p.get(), d.get()), 1);
            ASSERT_EQ(ErodePPicture(p.get(), e.get()), 1);
            ASSERT_EQ(MirrorPPicture(p.get(), m.get()), 1);
            EXPECT_TRUE(bitmapOf(d.get()) == dilate(ref));
            EXPECT_TRUE(bitmapOf(e.get()) == erode(ref));
            EXPECT_TRUE(bitmapOf(m.get()) == transpose(ref));
            // closing, as the selections do it
            PPicturePtr closed = newPPicture(rows, columns);
            // Takes the dilated picture d as its source, so d must still hold the plain dilation
            // at this point.
            ASSERT_EQ(ErodePPicture(d.get(), closed.get()), 1);
            EXPECT_TRUE(bitmapOf(closed.get()) == erode(dilate(ref)));
        }
    }
}

TEST(RunListPicture, SizesAndTransposeLimits) {
    RastHeapScope heap;
    ErrorLog log;
    // Both sizes must lie within 0 to 32767: each pair breaks one limit by one, and the pictures
    // below use the two ends of the range.
    for (auto [rows, width] : {std::pair{-1, 5}, {5, -1}, {32768, 1}, {1, 32768}}) {
        EXPECT_EQ(AllocPPicture(rows, width), nullptr);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.last().code, RAST_ERR_SIZE);
    }
    PPicturePtr big = newPPicture(32767, 32767), none = newPPicture(0, 0);
    ASSERT_TRUE(big && none);
    // The run would end at 32859 and is clipped to the last column, 32766.
    EXPECT_EQ(BlackPSlice(big.get(), 32760, 32766, 100), 1);
    EXPECT_EQ(rowRunsOf(big.get(), 32766), (Runs{{32760, 32766}}));
    // On a picture without rows or columns every run lies outside, which counts as success.
    EXPECT_EQ(BlackPSlice(none.get(), 0, 0, 1), 1);

    // a destination too small for the transpose is refused untouched
    Bitmap b(6, 9);
    b.fillRect(1, 1, 8, 5, 1);
    PPicturePtr src = fromBitmap(b);
    // The 6 x 9 source needs 9 rows and width 6. The first destination is one row short, the
    // second one column short.
    for (auto [rows, width] : {std::pair{8, 6}, {9, 5}}) {
        PPicturePtr dst = newPPicture(rows, width);
        // Emptied so that the checks below see the error of this round and not one from the sizes
        // above.
        log.items().clear();
        EXPECT_EQ(MirrorPPicture(src.get(), dst.get()), 0);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.last().code, RAST_ERR_SIZE);
        EXPECT_EQ(bitmapOf(dst.get()).count(), 0);
    }
    // A destination larger than needed is accepted; all 8 * 5 = 40 black pixels must arrive.
    PPicturePtr roomy = newPPicture(12, 7);
    EXPECT_EQ(MirrorPPicture(src.get(), roomy.get()), 1);
    EXPECT_EQ(bitmapOf(roomy.get()).count(), b.count());
}

/* Pictures of one pool move rows between them, and cutting a moved run later gives its node
 * back to the pool it came from. */
TEST(RunListPicture, SharedPoolRowMoves) {
    RastHeapScope heap;
    BlockPool pool;
    // The pool hands out blocks of one run node each, and both pictures take their nodes from it.
    InitBlockPool(&pool, sizeof(PSlice));
    PPicture* a = AllocPPictureInPool(5, 40, &pool);
    PPicture* b = AllocPPictureInPool(5, 40, &pool);
    ASSERT_TRUE(a && b);
    // Each round adds a run through a, moves its row to b, cuts in b and empties another row of a.
    // Nodes obtained through one picture are thus given back through the other.
    for (int k = 0; k < 200; k++) {
        BlackPSlice(a, (k * 7) % 36, k % 5, 2);
        MovePPictureRow(a, b, k % 5);
        WhitePSlice(b, (k * 3) % 40, (k + 1) % 5, 3);
        EmptyPPictureRow(a, (k + 2) % 5);
    }
    bitmapOf(a);
    bitmapOf(b);
    // Freeing a must leave the runs of b readable, so it may not take down the shared pages. The
    // pool itself is released only after both pictures are gone.
    FreePPicture(a);
    EXPECT_GT(bitmapOf(b).count(), 0);
    FreePPicture(b);
    ReleaseBlockPool(&pool);
    EXPECT_EQ(pool.firstPage, nullptr);
}

/* Every allocation of each operation made to fail in turn: the operation answers 0 with
 * RAST_ERR_MEMORY, what it had built stays sound, and nothing is left behind. */
TEST(RunListPicture, FailedAllocations) {
    RastHeapScope heap;
    Bitmap b = randomBitmap(60, 90, 5);
    b.fillRect(0, 4, 89, 4, 1); // the cuts of row 4 split a run
    // Taken before the loop as the level to return to; every round frees its source and its
    // destination.
    const long blocks = heapLiveBlocks(rastHeap);
    for (int op = 0; op < 4; op++) {
        int failures = 0;
        for (long n = 1; n < 1000; n++) {
            SCOPED_TRACE(testing::Message() << "op " << op << " failing allocation " << n);
            // Built before the failure is armed, so that only allocations of the tested operation
            // are counted and failed.
            PPicturePtr src = fromBitmap(b);
            rastClearError();
            heapResetAllocCount();
            heapFailAfter(n);
            // The destination is allocated with the failure already armed, so its own allocations
            // are among those made to fail. When it comes back null, r stays 0 and counts as a
            // failure.
            PPicture* dst = op == 2 ? AllocPPicture(90, 60) : AllocPPicture(60, 90);
            int r = 0;
            if (dst) {
                if (op == 0) r = DilatePPicture(src.get(), dst);
                if (op == 1) r = ErodePPicture(src.get(), dst);
                if (op == 2) r = MirrorPPicture(src.get(), dst);
                // Row 4 is one run 0..89. The first cut leaves 0..2 and 5..89, the second splits
                // the latter into 5..19 and 21..89, so each needs one more node.
                if (op == 3)
                    r = WhitePSlice(src.get(), 3, 4, 2) && WhitePSlice(src.get(), 20, 4, 1);
            }
            // Tells whether the n-th allocation took place. If it did not, every allocation of the
            // operation has had its turn; the run must then have succeeded, and the loop ends.
            const bool reached = heapAllocCount() >= n;
            heapFailAfter(0);
            // Checks the run rules on a half-built result too.
            if (dst) bitmapOf(dst);
            FreePPicture(dst);
            if (!reached) {
                EXPECT_EQ(r, 1);
                break;
            }
            if (!r) {
                failures++;
                EXPECT_EQ(rastErrorCode, RAST_ERR_MEMORY);
            }
        }
        // Guards the test itself: an operation that never failed would mean that the injection
        // missed it.
        EXPECT_GT(failures, 0);
    }
    EXPECT_EQ(heapLiveBlocks(rastHeap), blocks);
}

} // namespace
