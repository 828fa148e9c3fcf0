/*
 * The uniformity test that packs nothing, held against the packing test on a table of
 * pictures, and the tile pool's batched free list: blocks come back last freed first across
 * many batches, and a picture's tiles are reused, not carved anew, after a clear.
 */
#include "refmodel.h"

using namespace refmodel;

namespace {

/* The slot words of a picture, to see that a test changed none of them. */
std::vector<TileSlot> slotsOf(const TPicture* p) {
    return std::vector<TileSlot>(TPictureSlots(p), TPictureSlots(p) + p->tileCount);
}

TEST(HoldsOnly, AgreesWithThePackingTest) {
    RastHeapScope heap;
    struct Case {
        const char* name;
        int rows, columns;
        bool black;        // start all black instead of all white
        int x, y;          // one pixel flipped, or -1
        bool zeroTile;     // a stored tile of zeros (white) at tile (0, 0)
        bool fullTile;     // a stored tile of ones (black) at tile (0, 0)
        uint32_t scribble; // margin scribbled with this seed, or 0
    } cases[] = {
        {"empty", 100, 100, false, -1, -1, false, false, 0},
        {"stored zero tile", 100, 100, false, -1, -1, true, false, 0},
        {"last column, last row", 100, 100, false, 99, 99, false, false, 0},
        {"last column, first row", 100, 70, false, 69, 0, true, false, 0},
        {"first column, last row", 70, 100, false, 0, 69, false, false, 0},
        {"black tile code", 64, 64, false, -1, -1, false, false, 0},
        {"mixed tiles", 96, 96, false, 40, 33, true, false, 0},
        {"ink only in the margin", 40, 40, false, -1, -1, false, false, 7},
        {"black page", 100, 100, true, -1, -1, false, true, 9},
        {"black page, one white pixel", 100, 100, true, 99, 99, false, true, 0},
        {"black page, white pixel first", 100, 100, true, 0, 0, false, false, 3},
        {"one pixel", 1, 1, true, -1, -1, false, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b(c.rows, c.columns, c.black);
        if (c.x >= 0) b.set(c.x, c.y, !c.black);
        TPicture* p = toPicture(b);
        ASSERT_NE(p, nullptr);
        if (std::string(c.name) == "black tile code") p->rowTable[1][1] = TILE_BLACK;
        if (c.zeroTile && SlotIsWhite(p->rowTable[0][0]))
            p->rowTable[0][0] = TileToSlot(AllocTPictureTile(p, 0));
        if (c.fullTile && SlotIsBlack(p->rowTable[0][0]))
            p->rowTable[0][0] = TileToSlot(AllocTPictureTile(p, -1)) | TILE_SAVED;
        if (c.scribble) scribbleMargin(p, c.scribble);
        std::vector<TileSlot> before = slotsOf(p);
        for (int colour = 0; colour < 2; colour++) {
            SCOPED_TRACE(colour ? "black" : "white");
            TPicture* packed = CopyTPicture(p);
            ASSERT_NE(packed, nullptr);
            int expected = colour ? TPictureIsAllBlack(packed) : TPictureIsAllWhite(packed);
            EXPECT_EQ(TPictureHoldsOnly(p, colour), expected);
            EXPECT_EQ(slotsOf(p), before) << "nothing is packed";
            FreeTPicture(packed);
        }
        FreeTPicture(p);
    }
}

/* Block k of a pool is handed out again in the reverse order of the frees, over more blocks
 * than one batch holds, with frees and takes mixed. */
TEST(BlockPool, BatchesKeepLastFreedFirst) {
    for (uint64_t size : {16u, 24u, 32u, 40u, 128u}) {
        SCOPED_TRACE(size);
        RastHeapScope heap;
        BlockPool pool;
        InitBlockPool(&pool, size);
        std::vector<void*> blocks;
        for (int i = 0; i < 200; i++) {
            blocks.push_back(AllocPoolBlock(&pool));
            ASSERT_NE(blocks.back(), nullptr);
        }
        while (pool.used < pool.perPage) // the last page full: takes come from the free list
            blocks.push_back(AllocPoolBlock(&pool));
        std::vector<void*> freed;
        for (int i = 0; i < 200; i += 2) {
            FreePoolBlock(&pool, blocks[i]);
            freed.push_back(blocks[i]);
        }
        for (int k = 0; k < 30; k++) { // take some back, give some more
            ASSERT_EQ(AllocPoolBlock(&pool), freed.back());
            freed.pop_back();
        }
        for (int i = 1; i < 200; i += 4) {
            FreePoolBlock(&pool, blocks[i]);
            freed.push_back(blocks[i]);
        }
        while (!freed.empty()) {
            ASSERT_EQ(AllocPoolBlock(&pool), freed.back());
            freed.pop_back();
        }
        EXPECT_EQ(pool.freeList, nullptr);
        void* carved = AllocPoolBlock(&pool); // the last page's rest, then a new page
        EXPECT_EQ(std::find(blocks.begin(), blocks.end(), carved), blocks.end());
        ReleaseBlockPool(&pool);
    }
}

/* A cleared picture made again takes its old tiles, whatever order its slots freed them in,
 * and its pixels come out whole (a batch block handed out is a tile like any other). */
TEST(BlockPool, ClearedPictureReusesItsTiles) {
    RastHeapScope heap;
    Bitmap b = randomBitmap(300, 500, 11);
    TPicture* p = toPicture(b);
    ASSERT_NE(p, nullptr);
    long blocks = heapLiveBlocks(p->tilePool.heap);
    for (int round = 0; round < 3; round++) {
        ClearTPicture(p);
        TPicture* again = toPicture(b);
        ASSERT_NE(again, nullptr);
        ASSERT_EQ(TPictureOrTPicture(p, again, 0), 1);
        FreeTPicture(again);
        EXPECT_TRUE(samePixels(p, b));
        EXPECT_EQ(heapLiveBlocks(p->tilePool.heap), blocks) << "no new page";
    }
    FreeTPicture(p);
}

} // namespace
