/*
 * Pictures sharing one heap: tiles handed from one picture to another stay sound whichever
 * picture is freed first, the heap goes with the last of them, and neither making and freeing
 * companions again and again nor handing tiles away and taking new ones grows the heap.
 */
#include "refmodel.h"

using namespace refmodel;

namespace {

/* Hands every slot of the tile columns [c0, c1) of `from` to the (white) slots of `to`. */
void handTileColumns(TPicture* to, TPicture* from, uint32_t c0, uint32_t c1) {
    for (uint32_t r = 0; r < from->tileRows; r++)
        for (uint32_t c = c0; c < c1; c++)
            ASSERT_EQ(HandOverTileSlot(to, &to->rowTable[r][c], from, &from->rowTable[r][c]), 1);
}

/* b with every pixel outside the columns x0 .. x1 made white. */
Bitmap shareColumns(const Bitmap& b, int x0, int x1) {
    Bitmap out(b.rows, b.columns);
    for (int y = 0; y < b.rows; y++)
        for (int x = x0; x <= std::min(x1, b.columns - 1); x++)
            out.set(x, y, b.get(x, y));
    return out;
}

struct FreeOrder {
    const char* name;
    int order[3]; /* indices into {owner, first companion, second companion} */
};

constexpr FreeOrder kFreeOrders[] = {
    {"owner first", {0, 1, 2}},
    {"owner between", {1, 0, 2}},
    {"owner last", {2, 1, 0}},
};

/* After each free the pictures left hold their pixels, and work on (an XOR with noise, twice)
 * that takes and gives back tiles among the blocks the freed picture left them; a block in two
 * pools at once would show as wrong pixels, a destroyed heap under the sanitizers. */
TEST(SharedHeap, HandedTilesSurviveEveryFreeingOrder) {
    rastHeapEnter();
    const Bitmap page = randomBitmap(100, 170, 3), noise = randomBitmap(100, 170, 4);
    for (const FreeOrder& o : kFreeOrders) {
        SCOPED_TRACE(o.name);
        const long heaps = heapLiveHeaps();
        TPicture* owner = toPicture(page);
        scribbleMargin(owner, 5);
        TPicture* pics[3] = {owner, AllocSharingTPicture(owner), AllocSharingTPicture(owner)};
        ASSERT_TRUE(pics[1] && pics[2]);
        EXPECT_EQ(heapLiveHeaps(), heaps + 1) << "one heap for the three";
        EXPECT_TRUE(TPicturesShareTiles(pics[0], pics[1]) && TPicturesShareTiles(pics[1], pics[2]));
        EXPECT_EQ(pics[1]->rows, owner->rows);
        EXPECT_EQ(pics[2]->columns, owner->columns);
        handTileColumns(pics[1], owner, 0, 2);
        handTileColumns(pics[2], pics[1], 1, 2);
        handTileColumns(pics[2], owner, 5, 6); // the last, cut tile column and its margin
        Bitmap want[3] = {shareColumns(page, 64, 159), shareColumns(page, 0, 31),
                          shareColumns(page, 32, 63)};
        for (int x = 160; x < 170; x++)
            for (int y = 0; y < 100; y++)
                want[2].set(x, y, page.get(x, y));
        for (int k = 0; k < 3; k++)
            EXPECT_TRUE(samePixels(pics[k], want[k])) << "picture " << k;
        TPicture* more = toPicture(noise);
        bool alive[3] = {true, true, true};
        for (int step = 0; step < 3; step++) {
            FreeTPicture(pics[o.order[step]]);
            alive[o.order[step]] = false;
            for (int k = 0; k < 3; k++) {
                if (!alive[k]) continue;
                ASSERT_EQ(rastXorImage(pics[k], more, 0), 1);
                ASSERT_EQ(rastXorImage(pics[k], more, 0), 1);
                EXPECT_TRUE(samePixels(pics[k], want[k])) << "picture " << k << ", step " << step;
            }
        }
        FreeTPicture(more);
        EXPECT_EQ(heapLiveHeaps(), heaps) << "the heap went with the last picture";
    }
    rastHeapLeave();
}

/* The edit cycle's traffic: the owner's tiles go to a delta, the selection gets a copy, the
 * delta is cleared, the selection goes back into the owner and is cleared.  The owner, dry
 * after giving its tiles away, takes the blocks its companions freed: after the first round
 * the heap holds as much as before, round after round, with companions kept or made anew. */
TEST(SharedHeap, GivingTilesAwayAndTakingNewOnesDoesNotGrowTheHeap) {
    rastHeapEnter();
    const Bitmap page = randomBitmap(160, 300, 8);
    for (bool remake : {false, true}) {
        SCOPED_TRACE(remake ? "companions made anew every round" : "companions kept");
        TPicture* owner = toPicture(page);
        TPicture *delta = nullptr, *sel = nullptr;
        long long bytes = 0;
        for (int round = 0; round < 6; round++) {
            if (!delta) {
                delta = AllocSharingTPicture(owner);
                sel = AllocSharingTPicture(owner);
                ASSERT_TRUE(delta && sel);
            }
            handTileColumns(delta, owner, 2, 8);
            ASSERT_EQ(rastOrImage(sel, delta, 0), 1);
            ClearTPicture(delta);
            ASSERT_EQ(rastOrImage(owner, sel, 0), 1);
            ClearTPicture(sel);
            ASSERT_TRUE(samePixels(owner, page));
            if (remake) {
                FreeTPicture(delta);
                FreeTPicture(sel);
                delta = sel = nullptr;
            }
            if (round == 1) bytes = heapLiveBytes(owner->tilePool.heap);
            if (round > 1) {
                EXPECT_EQ(heapLiveBytes(owner->tilePool.heap), bytes) << round;
            }
        }
        FreeTPicture(delta);
        FreeTPicture(sel);
        FreeTPicture(owner);
    }
    rastHeapLeave();
}

/* Out of memory at every allocation of a new sharing picture: null, the owner as it was, and
 * no trace of the share (the owner alone then frees its heap).  A heap that has as many users
 * as it can take gives pictures of their own. */
TEST(SharedHeap, FailuresAndAFullHeapLeaveSoundPictures) {
    rastHeapEnter();
    const Bitmap page = randomBitmap(70, 90, 12);
    int failures = 0;
    for (int n = 1;; n++) {
        SCOPED_TRACE(testing::Message() << "allocation " << n);
        const long heaps = heapLiveHeaps();
        TPicture* owner = toPicture(page);
        const long blocks = heapLiveBlocks(owner->tilePool.heap);
        heapFailAfter(n);
        TPicture* p = AllocSharingTPicture(owner);
        heapFailAfter(0);
        if (p) {
            FreeTPicture(p);
            FreeTPicture(owner);
            EXPECT_EQ(heapLiveHeaps(), heaps);
            break;
        }
        failures++;
        EXPECT_TRUE(rastIsError(RAST_ERR_MEMORY));
        EXPECT_EQ(heapLiveBlocks(owner->tilePool.heap), blocks);
        EXPECT_TRUE(samePixels(owner, page));
        FreeTPicture(owner);
        EXPECT_EQ(heapLiveHeaps(), heaps) << "the owner's heap went with it";
    }
    EXPECT_GT(failures, 0);

    TPicture* owner = toPicture(page);
    std::vector<TPicture*> made;
    for (int k = 0; k < 8; k++)
        made.push_back(AllocSharingTPicture(owner));
    EXPECT_TRUE(TPicturesShareTiles(owner, made[0]));
    EXPECT_FALSE(TPicturesShareTiles(owner, made[7])) << "a picture of its own";
    TileSlot* stored = &owner->rowTable[0][0];
    while (!SlotIsTile(*stored))
        stored++;
    EXPECT_EQ(HandOverTileSlot(made[7], TPictureSlots(made[7]), owner, stored), 0)
        << "no tile goes to another heap";
    for (TPicture* p : made) {
        ASSERT_EQ(rastOrImage(p, owner, 0), 1);
        EXPECT_TRUE(samePixels(p, page));
    }
    FreeTPicture(owner);
    for (TPicture* p : made)
        FreeTPicture(p);
    EXPECT_EQ(AllocSharingTPicture(nullptr), nullptr);
    EXPECT_TRUE(rastIsError(RAST_ERR_IMAGE));
    rastHeapLeave();
}

} // namespace
