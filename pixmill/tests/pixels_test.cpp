/*
 * Pixel positions, single-pixel reads and writes, the pixel entries and the closest black
 * pixel.
 */
#include "refmodel.h"

#include <cmath>
#include <functional>

using namespace refmodel;

namespace {

// Slot column and slot row come from dividing by 32, the row inside the tile from y % 32. The mask
// takes the full x because BitIndexToMask wraps modulo 32. Pixel (40, 7) gives {1, 0, 7,
// 0x00800000}: slot column 1, slot row 0, tile row 7, bit 8 from the left.
TPicturePos posOf(uint32_t x, uint32_t y) {
    return {x / 32, y / 32, y % 32, BitIndexToMask(x)};
}

} // namespace

TEST(Position, Vectors) {
    EXPECT_EQ(BitIndexToMask(0), 0x80000000u);
    // The index wraps modulo 32: 33 becomes 1, the second bit from the left. posOf depends on this
    // for x of 32 and more.
    EXPECT_EQ(BitIndexToMask(33), 0x40000000u);
    EXPECT_EQ(BitIndexToMask(31), 1u);
    EXPECT_EQ(MaskToBitIndex(0x80000000u), 0u);
    EXPECT_EQ(MaskToBitIndex(1), 31u);
    // A mask without any bit answers 31, the same as mask 1, so the result alone cannot tell the
    // two apart.
    EXPECT_EQ(MaskToBitIndex(0), 31u);
    // With several bits set the leftmost one counts: bits 17 and 16 are set, and 31 - 17 = 14.
    EXPECT_EQ(MaskToBitIndex(0x00030000u), 14u);
    EXPECT_EQ(SwapBytes32(0x80000000u), 0x80u);
    EXPECT_EQ(SwapBytes32(0x12345678u), 0x78563412u);
    // Ties the two bit orders together: the mask used on tile words, byte-swapped, must be the
    // reference model's bit for the same column. Column 0 is 0x80000000 on one side and 0x80 on
    // the other.
    for (uint32_t c = 0; c < 32; c++)
        EXPECT_EQ(SwapBytes32(BitIndexToMask(c)), wordBit((int)c));
    // The last value rounds up to 2147483647, the largest int32_t, so the conversion must not
    // overflow at the top of the range.
    struct {
        double x;
        int32_t want;
    } ceilings[] = {{3.0, 3}, {3.2, 4}, {0.0, 0}, {0.0001, 1}, {2147483646.5, 2147483647}};
    for (auto& c : ceilings)
        EXPECT_EQ(ceil_int(c.x), c.want) << c.x;
}

TEST(Position, CompareAndEdges) {
    // Works out as slot column 3, slot row 1, tile row 17 and mask 0x10000000, since 99 = 3 * 32 +
    // 3 and 49 = 32 + 17.
    TPicturePos last = posOf(99, 49); // the last pixel of a 100 x 50 picture
    // Each passing case exceeds the last pixel in a different part of the position: (100, 10) only
    // by its mask within slot column 3, (128, 0) by slot column, (5, 50) by tile row 18 in the
    // same slot row, (5, 64) by slot row.
    struct {
        uint32_t x, y;
        int passed;
    } cases[] = {{0, 0, 0},  {99, 49, 0}, {100, 10, 1}, {128, 0, 1},
                 {5, 50, 1}, {5, 64, 1},  {98, 48, 0}};
    for (auto& c : cases) {
        TPicturePos p = posOf(c.x, c.y);
        EXPECT_EQ(CompareTPicturePos(&p, &last), c.passed) << c.x << "," << c.y;
    }
    // Pixel (32, 32) is the corner of a tile but not of the picture, so an edge test that looked
    // only at the mask and the tile row would fail here.
    struct {
        uint32_t x, y;
        int up, down, left, right;
    } edges[] = {
        {0, 0, 1, 0, 1, 0}, {99, 49, 0, 1, 0, 1}, {50, 20, 0, 0, 0, 0}, {32, 32, 0, 0, 0, 0}};
    for (auto& e : edges) {
        TPicturePos p = posOf(e.x, e.y);
        EXPECT_EQ(TPicturePosAtEdge(&p, &last, 0), e.up);
        EXPECT_EQ(TPicturePosAtEdge(&p, &last, 1), e.down);
        EXPECT_EQ(TPicturePosAtEdge(&p, &last, 2), e.left);
        EXPECT_EQ(TPicturePosAtEdge(&p, &last, 3), e.right);
        // A side number beyond 0 to 3 answers 1, even for a pixel in the middle of the picture.
        EXPECT_EQ(TPicturePosAtEdge(&p, &last, 4), 1);
    }
}

TEST(Position, SlotColourTest) {
    // The saved mark must not change the colour of a uniform slot. The last two values are neither
    // uniform colour, so both questions answer 0: "not white" does not mean "black".
    struct {
        TileSlot slot;
        int white, black;
    } cases[] = {{TILE_WHITE, 1, 0}, {TILE_WHITE | TILE_SAVED, 1, 0},
                 {TILE_BLACK, 0, 1}, {TILE_BLACK | TILE_SAVED, 0, 1},
                 {0x1000, 0, 0},     {0x1001, 0, 0}};
    for (auto& c : cases) {
        EXPECT_EQ(TileSlotIsColor(c.slot, 0), c.white);
        EXPECT_EQ(TileSlotIsColor(c.slot, 1), c.black);
    }
    ErrorLog log;
    // An invalid colour also returns 0, the same as a plain "no"; only the error log tells them
    // apart.
    EXPECT_EQ(TileSlotIsColor(TILE_WHITE, 2), 0);
    EXPECT_EQ(log.last().code, RAST_ERR_FAILED);
    EXPECT_EQ(log.last().name, "ERROR: Color value out of range");
}

// Keeps a bitmap in step with the picture. Each round reads one random pixel by three routes, then
// writes it by one of three, so later reads also check earlier writes. The fixed seeds make a
// failure repeatable.
TEST(Pixels, ReadsAndWritesAgreeWithTheModel) {
    RastHeapScope heap;
    for (Size sz : kPropertySizes) {
        SCOPED_TRACE(testing::Message() << sz.rows << "x" << sz.columns);
        Bitmap b = randomBitmap(sz.rows, sz.columns, 11);
        TPicture* p = toPicture(b);
        std::mt19937 rng(3);
        for (int i = 0; i < 3000; i++) {
            uint32_t x = rng() % sz.columns, y = rng() % sz.rows;
            TPicturePos pos = posOf(x, y);
            ASSERT_EQ(PixelAtTPicturePos(p, &pos), b.get(x, y));
            // The fractions must be cut off, not rounded: x + 0.7 still means column x.
            ASSERT_EQ(PixelIsBlackTPicture(p, x + 0.7, y + 0.2), b.get(x, y));
            ASSERT_EQ(PixelIsWhiteTPicture(p, (int32_t)x, (int32_t)y), !b.get(x, y));
            int colour = (int)(rng() % 2);
            switch (rng() % 3) {
            case 0:
                ASSERT_EQ(SetPixelAtTPicturePos(p, &pos, colour), 1);
                break;
            case 1:
                ASSERT_EQ(SetPixelTPicture(p, x + 0.9, y, colour), 1);
                break;
            default:
                // Here 7 has to write white, while the position variant refuses a colour other
                // than 0 or 1, as UniformSlots shows with 2.
                ASSERT_EQ(SetPixelTPicture(p, x, y + 0.5, colour ? 1 : 7), 1);
                break;
            }
            b.set(x, y, colour);
        }
        // Compares the whole picture, because a write that also changed a neighbour could slip
        // past the random single reads.
        EXPECT_TRUE(samePixels(p, b));
        FreeTPicture(p);
    }
}

TEST(Pixels, UniformSlots) {
    RastHeapScope heap;
    TPicture* p = AllocTPicture(64, 64);
    // Sets two slots of the 2 x 2 table by hand. Each stands for 32 x 32 black pixels without a
    // tile behind it, and the first also carries the saved mark.
    p->rowTable[0][0] = TILE_BLACK | TILE_SAVED;
    p->rowTable[0][1] = TILE_BLACK;
    long blocks = heapLiveBlocks(p->tilePool.heap);
    TPicturePos pos = posOf(40, 7);
    for (uint32_t y = 0; y < 32; y++)
        for (uint32_t x = 0; x < 64; x++) {
            TPicturePos q = posOf(x, y);
            ASSERT_EQ(PixelAtTPicturePos(p, &q), 1);
        }
    ASSERT_EQ(SetPixelAtTPicturePos(p, &pos, 1), 1); // already black: nothing allocated
    EXPECT_EQ(p->rowTable[0][1], TILE_BLACK);
    EXPECT_EQ(heapLiveBlocks(p->tilePool.heap), blocks);
    TPicturePos corner = posOf(3, 4);
    // White in a uniformly black slot cannot be expressed by the slot value, so this write has to
    // give the slot a real tile, filled black except for one pixel.
    ASSERT_EQ(SetPixelAtTPicturePos(p, &corner, 0), 1);
    TileSlot s = p->rowTable[0][0];
    ASSERT_TRUE(SlotIsTile(s));
    EXPECT_TRUE(SlotIsSaved(s)); // the split slot keeps its mark
    int black = 0;
    for (int r = 0; r < 32; r++)
        black += __builtin_popcount(SlotTile(s)->words[r]);
    // A tile holds 32 * 32 = 1024 pixels, and exactly one was turned white.
    EXPECT_EQ(black, 1023);
    EXPECT_EQ(PixelAtTPicturePos(p, &corner), 0);

    ErrorLog log;
    EXPECT_EQ(SetPixelAtTPicturePos(p, &pos, 2), 0);
    EXPECT_EQ(log.last().code, RAST_ERR_FAILED);
    EXPECT_EQ(log.last().name, "ERROR: Color value out of range");
    // Lies in slot row 1, column 0, which is still uniformly white, so blackening it needs a new
    // tile.
    TPicturePos white = posOf(5, 40);
    heapFailAfter(1, 1);
    takeCarvedRoom(p); // the next page needs the heap call that fails
    EXPECT_EQ(SetPixelAtTPicturePos(p, &white, 1), 0);
    EXPECT_EQ(SetPixelTPicture(p, 5, 40, 1), 0);
    heapFailAfter(0);
    EXPECT_EQ(log.last().code, RAST_ERR_MEMORY);
    EXPECT_EQ(log.last().name, "ERROR: Can't allocate new image tile");
    // After both failed writes the slot is unchanged: it may be replaced only once a tile has been
    // obtained.
    EXPECT_EQ(p->rowTable[1][0], TILE_WHITE);
    FreeTPicture(p);
}

TEST(Pixels, EntriesOutsideAndNull) {
    RastHeapScope heap;
    TPicture* p = AllocTPicture(20, 30);
    // Blackens the whole picture, so that a white answer below can only come from a point outside
    // it.
    for (uint32_t y = 0; y < 20; y++)
        WriteSliceTPicture(p, y, 0, 29, 1);
    // -0.5 must count as outside although truncation would make it column 0, so the range is
    // tested on the double. 29.99 is still column 29, and a NaN coordinate reads as outside.
    struct {
        double x, y;
        int black;
    } cases[] = {{-0.5, 3, 0}, {30, 3, 0}, {29.99, 3, 1}, {3, 20, 0},
                 {3, -1, 0},   {0, 0, 1},  {NAN, 1, 0}};
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        ErrorLog log;
        GeoPoint pt{c.x, c.y};
        EXPECT_EQ(rastPixelIsBlack(p, &pt), c.black);
        EXPECT_EQ(rastPixelIsWhite(p, &pt), 1 - c.black);
        // A point outside is an ordinary white answer, not an error.
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(rastGetError(), 0);
    }
    // Wraps the entries in one signature. The search gets the same pointer for its input and its
    // result, so one null covers both.
    struct {
        const char* name;
        std::function<int(TPicture*, GeoPoint*)> call;
    } entries[] = {
        {"rastPixelIsBlack", [](TPicture* q, GeoPoint* g) { return rastPixelIsBlack(q, g); }},
        {"rastPixelIsWhite", [](TPicture* q, GeoPoint* g) { return rastPixelIsWhite(q, g); }},
        {"rastFindClosestBlackPixel",
         [](TPicture* q, GeoPoint* g) { return rastFindClosestBlackPixel(q, g, g); }},
    };
    GeoPoint pt{1, 1};
    for (auto& e : entries) {
        ErrorLog log;
        // With both arguments null the picture error has to win, which fixes the order of the
        // tests.
        EXPECT_EQ(e.call(nullptr, nullptr), 0);
        EXPECT_EQ(log.last().code, RAST_ERR_IMAGE);
        EXPECT_EQ(log.last().name, e.name);
        EXPECT_EQ(e.call(p, nullptr), 0);
        EXPECT_EQ(log.last().code, RAST_ERR_NULL);
    }
    ErrorLog log;
    EXPECT_EQ(rastFindClosestBlackPixel(p, &pt, nullptr), 0);
    EXPECT_EQ(log.last().code, RAST_ERR_NULL);
    FreeTPicture(p);
}

namespace {

/* Brute force: rows ascending, columns ascending, strictly smaller squared distance wins. */
bool closest(const Bitmap& b, int64_t x, int64_t y, int* cx, int* cy) {
    bool found = false;
    int64_t best = 0;
    for (int r = 0; r < b.rows; r++)
        for (int c = 0; c < b.columns; c++)
            if (b.get(c, r)) {
                // 64-bit arithmetic is needed: the edge-width test asks from x = 2147483647, where
                // the square is about 4.6e18, still below the int64_t limit of about 9.2e18.
                int64_t d = (c - x) * (c - x) + (r - y) * (r - y);
                if (!found || d < best) found = true, best = d, *cx = c, *cy = r;
            }
    return found;
}

/* The search's answer from (x, y) is the brute force's pixel, or none when b has no ink. */
void expectBruteForcePixel(const Bitmap& b, const TPicture* p, int x, int y) {
    int cx = -1, cy = -1, rx = -1, ry = -1;
    bool want = closest(b, x, y, &rx, &ry);
    // The found flag is compared first, and the coordinates only when there is ink. A failing
    // ASSERT leaves just this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(FindClosestBlackPixelTPicture(p, x, y, &cx, &cy), (int)want) << x << "," << y;
    if (want) {
        ASSERT_EQ(cx, rx) << x << "," << y;
        ASSERT_EQ(cy, ry) << x << "," << y;
    }
}

} // namespace

TEST(ClosestPixel, Vectors) {
    RastHeapScope heap;
    // Ties go to the upper row, then to the left column: 7 and 13 are both 3 away from 10, and 7
    // wins. From 10.9 the nearer column would be 12, but the point is truncated to 10 first, which
    // makes 8 and 12 equal, so 8 wins.
    struct {
        std::vector<std::pair<int, int>> black;
        double x, y;
        int found, cx, cy;
    } cases[] = {
        {{{7, 10}, {13, 10}}, 10, 10, 1, 7, 10},
        {{{10, 5}, {10, 15}}, 10, 10, 1, 10, 5},
        {{{3, 39}}, 10, 10, 1, 3, 39}, // the last row is searched
        {{{12, 10}, {8, 10}}, 10.9, 10.9, 1, 8, 10},
        {{}, 10, 10, 0, 0, 0},
        {{{0, 0}}, -1e12, 1e12, 1, 0, 0}, // far away: clamped, still found
    };
    for (auto& c : cases) {
        TPicture* p = AllocTPicture(40, 50);
        for (auto [x, y] : c.black)
            WriteSliceTPicture(p, (uint32_t)y, (uint32_t)x, (uint32_t)x, 1);
        ErrorLog log;
        rastErrorCode = 77; // left as it was when nothing is found
        GeoPoint pt{c.x, c.y}, out{-5, -5};
        EXPECT_EQ(rastFindClosestBlackPixel(p, &pt, &out), c.found);
        // Holds for the found cases too: the search does not reset the error code on success.
        EXPECT_EQ(rastGetError(), 77);
        if (c.found) {
            EXPECT_EQ(out.x, c.cx);
            EXPECT_EQ(out.y, c.cy);
        }
        FreeTPicture(p);
    }
}

TEST(ClosestPixel, AgreesWithBruteForce) {
    RastHeapScope heap;
    std::mt19937 rng(8);
    for (int round = 0; round < 40; round++) {
        int rows = 1 + (int)(rng() % 80), cols = 1 + (int)(rng() % 90);
        Bitmap b(rows, cols);
        int n = (int)(rng() % 12);
        for (int i = 0; i < n; i++)
            b.set((int)(rng() % cols), (int)(rng() % rows), 1);
        if (rng() % 3 == 0)
            b.fillRect((int)(rng() % cols), (int)(rng() % rows), cols, (int)(rng() % rows), 1);
        TPicture* p = toPicture(b);
        for (int q = 0; q < 20; q++) {
            // Start points run from 20 pixels before the picture to 19 past its last column and
            // row.
            int x = (int)(rng() % (cols + 40)) - 20, y = (int)(rng() % (rows + 40)) - 20;
            ASSERT_NO_FATAL_FAILURE(expectBruteForcePixel(b, p, x, y));
        }
        FreeTPicture(p);
    }
}

/* The search takes no memory: with every allocation failing it still answers, and records
 * nothing. */
TEST(ClosestPixel, NeedsNoMemory) {
    RastHeapScope heap;
    TPicture* p = AllocTPicture(10, 10);
    ErrorLog log;
    GeoPoint pt{1, 1}, out{-1, -1};
    EXPECT_EQ(rastFindClosestBlackPixel(p, &pt, &out), 0);
    WriteSliceTPicture(p, 7, 4, 4, 1);
    // Armed only after the black pixel is written, since that write may itself need a tile.
    heapFailAfter(1, 1);
    EXPECT_EQ(rastFindClosestBlackPixel(p, &pt, &out), 1);
    heapFailAfter(0);
    EXPECT_EQ(out.x, 4);
    EXPECT_EQ(out.y, 7);
    EXPECT_TRUE(log.empty());
    // Checked while the picture is still alive: its own blocks are not counted on this heap, so a
    // count above 0 would be left by the search.
    EXPECT_EQ(heapLiveBlocks(rastHeap), 0);
    FreeTPicture(p);
}

/* The search at the edge widths over drawings and random blocks (black tiles, sparse tiles,
 * dirty margins, marks) and over a single pixel, from points inside, beside and far outside
 * the picture: the brute force's pixel every time. */
TEST(ClosestPixel, AgreesWithBruteForceAtEdgeWidths) {
    RastHeapScope heap;
    std::mt19937 rng(18);
    for (int columns : kEdgeWidths)
        for (int kind = 0; kind < 3; kind++) {
            const int rows = 1 + (int)(rng() % 100);
            SCOPED_TRACE(testing::Message() << rows << " x " << columns << ", kind " << kind);
            Bitmap b = kind == 0   ? drawnBitmap(rows, columns, (uint32_t)columns)
                       : kind == 1 ? randomBitmap(rows, columns, (uint32_t)columns)
                                   : Bitmap(rows, columns);
            if (kind == 2) b.set((int)(rng() % columns), (int)(rng() % rows), 1);
            TPicture* p = markedPicture(b, (uint32_t)kind);
            for (int q = 0; q < 60; q++) {
                int x = (int)(rng() % (columns + 80)) - 40, y = (int)(rng() % (rows + 80)) - 40;
                // The first four questions use extreme points: (2147483647, 5), (-536870912, 5),
                // then the same two columns at row -536870912.
                if (q < 4) x = q % 2 ? -536870912 : 2147483647, y = q < 2 ? 5 : -536870912;
                ASSERT_NO_FATAL_FAILURE(expectBruteForcePixel(b, p, x, y));
            }
            FreeTPicture(p);
        }
}
