/* Mirrors and quarter turns: identities and maps against the flat reference model, the sizes
 * and point maps of the whole-tile turns, refusals and out-of-memory paths. */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "refmodel.h"
#include "tpxform.h"

using namespace refmodel;

namespace {

using Pic = refmodel::PicturePtr;

/* Reference transform: out(mx(x, y), my(x, y)) = in(x, y) on an out of the given size. */
Bitmap mapped(const Bitmap& in, int rows, int columns, std::function<void(int&, int&)> f) {
    // Pixels of out that no source pixel maps to stay white, which is how the whole-tile turns get
    // the white margin they are compared with.
    Bitmap out(rows, columns);
    for (int y = 0; y < in.rows; y++)
        for (int x = 0; x < in.columns; x++) {
            // The callback rewrites its arguments in place, so it gets copies; handing it x and y
            // would derail the loops.
            int u = x, v = y;
            f(u, v);
            out.set(u, v, in.get(x, y));
        }
    return out;
}

// Rounds up to whole tiles: 1 gives 32, 32 stays 32 and 33 gives 64.
int up32(int n) {
    return (n + 31) / 32 * 32;
}

/* Sizes with margins on either axis, one tile, and several tile rows and columns. */
const Size kSizes[] = {{1, 1}, {31, 33}, {40, 70}, {64, 64}, {97, 45}, {300, 211}};

// Checks the tile kernels bit by bit: pixel (x, y) must move to (y, x) in the diagonal mirror and
// to (31 - x, y) in the vertical one. The seed is fixed, so a failing round comes back on the next
// run.
TEST(MirrorTile, TransposeMatchesDefinition) {
    std::mt19937 rng(7);
    for (int round = 0; round < 50; round++) {
        TPictureTile src, dst;
        for (int r = 0; r < 32; r++) {
            // About a quarter of the rows are empty and a quarter full; in the rest each bit is
            // set with a chance of one in four, since two random words are and-ed. Those two words
            // may be drawn in either order, but the result is the same.
            int kind = (int)(rng() % 4);
            src.words[r] = kind == 0 ? 0 : kind == 1 ? ~0u : (uint32_t)rng() & (uint32_t)rng();
        }
        FillTile(&dst, 0);
        MirrorDiagonalTile(&src, &dst);
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++)
                ASSERT_EQ((dst.words[x] & wordBit(y)) != 0, (src.words[y] & wordBit(x)) != 0)
                    << "pixel " << x << "," << y;
        TPictureTile v;
        FillTile(&v, 0);
        MirrorVerticalTile(&src, &v);
        // Rows stay where they are and the bits reverse inside the word: column 0 goes to 31 and
        // column 5 to 26.
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++)
                ASSERT_EQ((v.words[y] & wordBit(31 - x)) != 0, (src.words[y] & wordBit(x)) != 0);
    }
}

TEST(Mirror, DiagonalMatchesReferenceAndTwiceIsIdentity) {
    for (const Size& s : kSizes) {
        SCOPED_TRACE(testing::Message() << s.rows << "x" << s.columns);
        Bitmap b = randomBitmap(s.rows, s.columns, 11u + s.rows);
        Pic p(toPicture(b));
        scribbleMargin(p.get(), 3);
        // The two resolutions differ so that a transposition which forgets to swap them is caught.
        p->rowDPI = 300.0f;
        p->columnDPI = 200.0f;
        ASSERT_EQ(MirrorDiagonalTPicture(p.get()), 1);
        EXPECT_TRUE(samePixels(
            p.get(), mapped(b, s.columns, s.rows, [](int& x, int& y) { std::swap(x, y); })));
        EXPECT_EQ(p->rowDPI, 200.0f);
        EXPECT_EQ(p->columnDPI, 300.0f);
        // Works on the result of the first call, so the size must come back along with the pixels.
        ASSERT_EQ(MirrorDiagonalTPicture(p.get()), 1);
        EXPECT_TRUE(samePixels(p.get(), b));
    }
}

/* The rast mirrors keep the size, show no margin and restore the picture when applied twice. */
TEST(Mirror, SizeKeepingMirrorsMatchReference) {
    for (const Size& s : kSizes) {
        SCOPED_TRACE(testing::Message() << s.rows << "x" << s.columns);
        Bitmap b = randomBitmap(s.rows, s.columns, 5u + s.columns);
        Pic p(toPicture(b));
        scribbleMargin(p.get(), 9);
        int R = s.rows, C = s.columns;
        // With copy 0 the mirror works in place and returns the very picture it was given, so p
        // keeps ownership and the result must not be freed on its own.
        ASSERT_EQ(rastHorizontalMirrorImage(p.get(), nullptr, 0), p.get());
        // The axis lies in the middle of the real rows, not of the whole tiles: with 40 rows, row
        // 0 goes to 39, where MirrorHorizontalTPicture sends it to 63.
        Bitmap h = mapped(b, R, C, [R](int&, int& y) { y = R - 1 - y; });
        EXPECT_TRUE(samePixels(p.get(), h));
        ASSERT_EQ(rastVerticalMirrorImage(p.get(), nullptr, 0), p.get());
        // Maps h rather than b, because p already carries the horizontal mirror at this point.
        Bitmap hv = mapped(h, R, C, [C](int& x, int&) { x = C - 1 - x; });
        EXPECT_TRUE(samePixels(p.get(), hv));
        // Takes both mirrors back, so that p holds b again when the copy check below compares
        // against it.
        ASSERT_EQ(rastVerticalMirrorImage(p.get(), nullptr, 0), p.get());
        ASSERT_EQ(rastHorizontalMirrorImage(p.get(), nullptr, 0), p.get());
        EXPECT_TRUE(samePixels(p.get(), b));

        /* With copy set the caller's picture stays as it was. */
        GeoPoint pt{0, 0};
        // The copy belongs to the caller, hence its own Pic. The point must not be null; with (0,
        // 0) the result is the plain transposition.
        Pic q(rastDiagonalMirrorImage(p.get(), &pt, 1));
        ASSERT_TRUE(q);
        EXPECT_NE(q.get(), p.get());
        EXPECT_TRUE(samePixels(p.get(), b));
        EXPECT_TRUE(samePixels(q.get(), mapped(b, C, R, [](int& x, int& y) { std::swap(x, y); })));
    }
}

/* The whole-tile turns: sizes and maps, with a white margin where the old one came into view. */
TEST(Mirror, QuarterTurnsMatchTheirMaps) {
    for (const Size& s : kSizes) {
        SCOPED_TRACE(testing::Message() << s.rows << "x" << s.columns);
        Bitmap b = randomBitmap(s.rows, s.columns, 21u + s.rows);
        // For 40x70, H is 64 and W is 96. The turns move whole tiles, so a side whose far edge
        // swings round to the origin grows to its rounded size.
        int R = s.rows, C = s.columns, H = up32(R), W = up32(C);
        Pic p90(toPicture(b)), p180(toPicture(b)), p270(toPicture(b));
        scribbleMargin(p90.get(), 1);
        scribbleMargin(p180.get(), 2);
        scribbleMargin(p270.get(), 3);
        ASSERT_EQ(Rotate90TPicture(p90.get()), 1);
        // The height becomes the real width and the width becomes H, so 40x70 turns into 70x64.
        // Pixel (0, 0) lands on (63, 0) and row 39 lands in column 24, so columns 0 to 23 come
        // from the old bottom margin and must be white although it was scribbled on.
        EXPECT_TRUE(samePixels(p90.get(), mapped(b, C, H, [H](int& x, int& y) {
                                   // x is overwritten first, so its old value is kept for y.
                                   int t = x;
                                   x = H - 1 - y;
                                   y = t;
                               })));
        ASSERT_EQ(Rotate180TPicture(p180.get()), 1);
        // Both sides grow to whole tiles: 40x70 becomes 64x96, and the last pixel (69, 39) lands
        // on (26, 24), with white above it and to its left.
        EXPECT_TRUE(samePixels(p180.get(), mapped(b, H, W, [H, W](int& x, int& y) {
                                   x = W - 1 - x;
                                   y = H - 1 - y;
                               })));
        ASSERT_EQ(Rotate270TPicture(p270.get()), 1);
        // The height becomes W and the width is the real row count, so 40x70 becomes 96x40. Pixel
        // (0, 0) lands on (0, 95) and column 69 in row 26, leaving rows 0 to 25 white.
        EXPECT_TRUE(samePixels(p270.get(), mapped(b, W, R, [W](int& x, int& y) {
                                   int t = y;
                                   y = W - 1 - x;
                                   x = t;
                               })));
    }
}

TEST(Mirror, FourQuarterTurnsRestoreContentWithWhiteAround) {
    for (const Size& s : kSizes) {
        SCOPED_TRACE(testing::Message() << s.rows << "x" << s.columns);
        Bitmap b = randomBitmap(s.rows, s.columns, 33u + s.columns);
        Pic p(toPicture(b));
        scribbleMargin(p.get(), 4);
        // The size does not come back by itself: 40x70 goes through 70x64, 64x96 and 96x64 to
        // 64x96. Once both sides are whole tiles nothing grows any more, and the content ends at
        // the origin again.
        for (int i = 0; i < 4; i++)
            ASSERT_EQ(Rotate90TPicture(p.get()), 1);
        Bitmap expect(up32(s.rows), up32(s.columns));
        for (int y = 0; y < s.rows; y++)
            for (int x = 0; x < s.columns; x++)
                expect.set(x, y, b.get(x, y));
        EXPECT_TRUE(samePixels(p.get(), expect));
    }
}

TEST(Mirror, WhereTheFirstPixelLands) {
    // The expected sizes show which side each operation rounds. They also tell apart operations
    // that send the origin to the same place: a 90 degree turn and a vertical mirror of 40x70 both
    // put it at (63, 0), but give 70x64 and 40x96 grids' worth of tiles in different shapes.
    struct Case {
        const char* name;
        int rows, columns;
        int (*turn)(TPicture*);
        int rowsAfter, columnsAfter;
        int x, y; /* pixel (0, 0) lands here */
    } cases[] = {
        {"Rotate90 40x70", 40, 70, Rotate90TPicture, 70, 64, 63, 0},
        {"Rotate180 40x40", 40, 40, Rotate180TPicture, 64, 64, 63, 63},
        {"Rotate270 40x70", 40, 70, Rotate270TPicture, 96, 40, 0, 95},
        {"whole-tile horizontal 40x40", 40, 40, MirrorHorizontalTPicture, 64, 40, 0, 63},
        {"whole-tile vertical 40x40", 40, 40, MirrorVerticalTPicture, 40, 64, 63, 0},
        {"diagonal 40x70", 40, 70, MirrorDiagonalTPicture, 70, 40, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b(c.rows, c.columns);
        b.set(0, 0, 1);
        Pic p(toPicture(b));
        ASSERT_EQ(c.turn(p.get()), 1);
        EXPECT_EQ((int)p->rows, c.rowsAfter);
        EXPECT_EQ((int)p->columns, c.columnsAfter);
        // Comparing the whole picture also catches a second pixel or a margin that turned black.
        Bitmap expect(c.rowsAfter, c.columnsAfter);
        expect.set(c.x, c.y, 1);
        EXPECT_TRUE(samePixels(p.get(), expect));
    }
}

/* The panic transposition gives a cleared picture its transposed dimensions back without
 * moving a slot. */
TEST(Mirror, PanicTranspositionSwapsTheHeaderOnly) {
    // A blank picture is needed here: the slots do not move, so stored content would end up under
    // the wrong rows.
    Pic p(toPicture(Bitmap(40, 70)));
    p->rowDPI = 300.0f;
    p->columnDPI = 200.0f;
    TileSlot* slots = TPictureSlots(p.get());
    MirrorDiagonaTPicturePanic(p.get());
    EXPECT_EQ(p->rows, 70u);
    EXPECT_EQ(p->columns, 40u);
    EXPECT_EQ(p->tileRows, 3u);
    EXPECT_EQ(p->tileColumns, 2u);
    EXPECT_EQ(p->rowDPI, 200.0f);
    EXPECT_EQ(p->columnDPI, 300.0f);
    EXPECT_EQ(TPictureSlots(p.get()), slots);
    // The grid went from 2x3 to 3x2 tiles over the same six slots. Row 2 therefore starts at slot
    // 4; a row width still at three would give 6.
    EXPECT_EQ(p->rowTable[2], slots + 4);
    EXPECT_TRUE(samePixels(p.get(), Bitmap(70, 40)));
}

/* Uniform slots cost nothing and stored tiles stay in their picture's blocks. */
TEST(Mirror, NoTileChangesHands) {
    // The grid is 2x3 tiles: a black slot at [0][0], one stored tile at [1][1] and white
    // elsewhere. Both sides are multiples of 32, so there is no margin to clear.
    Bitmap b(64, 96);
    b.fillRect(0, 0, 31, 31, 1);
    b.set(40, 40, 1);
    Pic p(toPicture(b));
    TPictureTile* only = SlotTile(p->rowTable[1][1]);
    long live = heapLiveBlocks(p->tilePool.heap);
    // The horizontal mirror swaps the tile rows and the vertical one reverses the tile columns.
    // The stored tile goes from [1][1] to [0][1] and stays in the middle column, while the black
    // slot goes from [0][0] by way of [1][0] to [1][2].
    ASSERT_EQ(MirrorHorizontalTPicture(p.get()), 1);
    ASSERT_EQ(MirrorVerticalTPicture(p.get()), 1);
    EXPECT_EQ(SlotTile(p->rowTable[0][1]), only);
    EXPECT_EQ(p->rowTable[1][2], TILE_BLACK);
    EXPECT_EQ(heapLiveBlocks(p->tilePool.heap), live);
}

TEST(Mirror, RecordingPictureIsRefusedUnchanged) {
    struct Case {
        const char* name;
        int (*op)(TPicture*);
    } cases[] = {
        {"MirrorHorizontalTPicture", MirrorHorizontalTPicture},
        {"MirrorVerticalTPicture", MirrorVerticalTPicture},
        {"MirrorDiagonalTPicture", MirrorDiagonalTPicture},
        {"Rotate90TPicture", Rotate90TPicture},
        {"Rotate180TPicture", Rotate180TPicture},
        {"Rotate270TPicture", Rotate270TPicture},
        {"MirrorHorizontalDirectory", MirrorHorizontalDirectory},
        {"MirrorVerticalDirectory", MirrorVerticalDirectory},
        {"MirrorDiagonalDirectory", MirrorDiagonalDirectory},
    };
    Bitmap b = randomBitmap(40, 70, 2);
    for (const Case& c : cases)
        expectRefusedWhileRecording(b, c.name, c.op);
    Pic p(toPicture(b));
    ASSERT_EQ(UndoProtectTPicture(p.get()), 1);
    ErrorLog log;
    // The refusal shows in the error code, the logged name and the row count; a header swap would
    // have made it 70.
    MirrorDiagonaTPicturePanic(p.get());
    EXPECT_EQ(rastGetError(), RAST_ERR_UNDO_ACTIVE);
    EXPECT_EQ(log.last().name, "MirrorDiagonaTPicturePanic");
    EXPECT_EQ(p->rows, 40u);
}

/* The rast mirrors report a refusal instead of handing back an unmirrored picture; with copy
 * set they mirror the copy, which does not record. */
TEST(Mirror, RastEntriesReportFailureAndRefuseArguments) {
    Bitmap b = randomBitmap(40, 70, 8);
    Pic p(toPicture(b));
    ASSERT_EQ(UndoProtectTPicture(p.get()), 1);
    GeoPoint pt{1, 2};
    {
        ErrorLog log;
        EXPECT_EQ(rastHorizontalMirrorImage(p.get(), nullptr, 0), nullptr);
        EXPECT_EQ(rastGetError(), RAST_ERR_UNDO_ACTIVE);
        EXPECT_EQ(rastDiagonalMirrorImage(p.get(), &pt, 0), nullptr);
        EXPECT_TRUE(samePixels(p.get(), b));
    }
    // Succeeds although p records, because a copy starts without undo. The width is 70, so column
    // x goes to 69 - x.
    Pic q(rastVerticalMirrorImage(p.get(), nullptr, 1));
    ASSERT_TRUE(q);
    EXPECT_TRUE(samePixels(q.get(), mapped(b, 40, 70, [](int& x, int&) { x = 69 - x; })));

    // A null picture gives 7 and a null point gives 6, whether or not copy is set. The calls are
    // wrapped in std::function because some of them capture pt and q, which must outlive the loop
    // below.
    struct Case {
        const char* name;
        std::function<TPicture*()> call;
        int code;
    } cases[] = {
        {"rastHorizontalMirrorImage", [] { return rastHorizontalMirrorImage(nullptr, nullptr, 0); },
         7},
        {"rastVerticalMirrorImage", [] { return rastVerticalMirrorImage(nullptr, nullptr, 1); }, 7},
        {"rastDiagonalMirrorImage", [&] { return rastDiagonalMirrorImage(nullptr, &pt, 0); }, 7},
        {"rastDiagonalMirrorImage", [&] { return rastDiagonalMirrorImage(q.get(), nullptr, 0); },
         6},
        {"rastMirrorImage", [&] { return rastMirrorImage(nullptr, &pt, 1.0, 0); }, 7},
        {"rastMirrorImage", [&] { return rastMirrorImage(q.get(), nullptr, 1.0, 0); }, 6},
        {"rastMirrorImage", [&] { return rastMirrorImage(q.get(), &pt, 7.5, 0); }, 10},
    };
    for (const Case& c : cases)
        expectNoPicture(c.name, c.code, c.call);
}

/* A transposition that cannot get its scratch picture is rolled back. */
TEST(Mirror, QuarterTurnRollsBackWhenTranspositionFails) {
    Bitmap b = randomBitmap(40, 70, 12);
    for (auto turn : {Rotate90TPicture, Rotate270TPicture}) {
        Pic p(toPicture(b));
        ErrorLog log;
        // Armed after the picture is built, so the first allocation inside the turn is the one
        // that fails; it is switched off again before the checks so that they run with a working
        // heap.
        heapFailAfter(1);
        int ok = turn(p.get());
        heapFailAfter(0);
        EXPECT_EQ(ok, 0);
        // The last error is the turn's own rollback report, logged under the turn's name, and not
        // the memory error that set it off.
        EXPECT_EQ(rastGetError(), RAST_ERR_ROLLBACK);
        EXPECT_EQ(log.last().name,
                  turn == Rotate90TPicture ? "Rotate90TPicture" : "Rotate270TPicture");
        EXPECT_TRUE(samePixels(p.get(), b));
    }
}

/* Clearing a black margin takes tiles; every failure point leaves the picture as it was (a
 * copy made for the call is freed), every success gives the mirrored picture. */
TEST(Mirror, OutOfMemoryLeavesPictureUnchanged) {
    // 1000 rows make 32 tile rows, and 45 columns leave a 19-column margin in the second tile
    // column. Each of the 32 black slots there needs a stored tile, one more than the 31 a pool
    // page holds, so a failure can also strike after some tiles were taken.
    Bitmap b(1000, 45, 1); /* 32 black slots in the last tile column */
    // A black picture mirrors to itself, so what an error would show is margin: a mirror that
    // stopped at whole tiles would leave columns 0 to 18 white.
    Bitmap h = mapped(b, 1000, 45, [](int& x, int&) { x = 44 - x; });
    int failed = 0;
    for (long n = 1; n < 12; n++) {
        for (int copy = 0; copy < 2; copy++) {
            SCOPED_TRACE(testing::Message() << "fail at " << n << " copy " << copy);
            // Built anew for each run, since a successful call with copy 0 changes it.
            Pic p(toPicture(b));
            ErrorLog log;
            // Counted with p alive, so on failure an equal count means that no half-made copy is
            // left behind.
            long heaps = heapLiveHeaps();
            heapFailAfter(n, 1);
            TPicture* r = rastVerticalMirrorImage(p.get(), nullptr, copy);
            heapFailAfter(0);
            if (!r) {
                EXPECT_EQ(rastGetError(), RAST_ERR_MEMORY);
                EXPECT_EQ(heapLiveHeaps(), heaps);
                EXPECT_TRUE(samePixels(p.get(), b));
                failed++;
                continue;
            }
            EXPECT_TRUE(samePixels(r, h));
            // With copy 0 the result is p itself, which Pic frees; freeing it here as well would
            // be a double free.
            if (r != p.get()) FreeTPicture(r);
        }
    }
    EXPECT_GT(failed, 0) << "no allocation failed: the sweep missed the paths it is for";
}

} // namespace
