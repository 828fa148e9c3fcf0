/*
 * Error cell, graphics context, points buffer, private heaps and block pools.
 */
#include "refmodel.h"

#include <cmath>
#include <cstring>
#include <vector>

using refmodel::ErrorLog;
using refmodel::RastHeapScope;

// The cell holds one code. A success does not touch it, a later failure replaces it
// (GraphicsContext sees RAST_ERR_RANGE give way to RAST_ERR_GC), and rastClearError sets it back
// to 0. A caller can therefore make several calls and look at the cell once at the end.
TEST(ErrorCell, IsStickyUntilCleared) {
    ErrorLog log;
    RastGC gc{0, 0, 0};
    EXPECT_EQ(rastSetGCColor(&gc, 2), 0);
    EXPECT_EQ(rastGetError(), RAST_ERR_RANGE);
    EXPECT_EQ(rastSetGCColor(&gc, 1), 1); // a success leaves the failure's code
    EXPECT_EQ(rastGetError(), RAST_ERR_RANGE);
    EXPECT_EQ(rastIsError(RAST_ERR_RANGE), 1);
    rastClearError();
    // rastIsError compares the cell with its argument, so asking for 0 asks whether no error is
    // pending.
    EXPECT_EQ(rastIsError(0), 1);
}

TEST(ErrorCell, HookSeesCodeAndNameBeforeTheCellIsSet) {
    // Static, so that the lambda can write it without capturing anything. The start value -1 is no
    // cell content expected here, so it tells a hook that did not run from one that saw 0.
    static int32_t cellAtHook = -1;
    ErrorLog log;
    rastErrorTrap = [](int32_t, const char*) { cellAtHook = rastErrorCode; };
    rastRaise(RAST_ERR_SIZE, "somewhere");
    // The hook still finds the old content, 0, because the cell is written after it returns. A
    // hook that needs the new code must take it from its argument.
    EXPECT_EQ(cellAtHook, 0);
    EXPECT_EQ(rastErrorCode, RAST_ERR_SIZE);
    // The hook routine hands back the code it was given, 5 in and 5 out.
    EXPECT_EQ(rastErrorHook(5, "x"), 5);
}

TEST(GraphicsContext, ColourAndWidth) {
    ErrorLog log;
    // 77 is a marker in the reserved field. The check after the width cases shows that no setter
    // writes over it.
    RastGC gc{1, 77, 0};
    EXPECT_EQ(rastSetGCColor(&gc, 2), 0);
    EXPECT_EQ(gc.color, 1);
    EXPECT_EQ(log.last().name, "rastSetGCColor");
    // Both arguments are bad here. The code that follows is RAST_ERR_GC, so the context is checked
    // before the colour range.
    EXPECT_EQ(rastSetGCColor(nullptr, 2), 0);
    EXPECT_EQ(rastGetError(), RAST_ERR_GC);
    EXPECT_EQ(rastSetGCColor(&gc, 0), 1);
    EXPECT_EQ(rastGetGCColor(&gc), 0);
    // The 0 returned for a null context is also a valid colour; the error code is what tells the
    // two apart.
    EXPECT_EQ(rastGetGCColor(nullptr), 0);
    EXPECT_EQ(log.last().code, RAST_ERR_GC);

    // Widths are rounded as floor(width + 0.5): 2.5 gives 3, 2.49 gives 2, -0.5 gives 0, and -0.51
    // gives floor(-0.01) = -1. Values outside the int32_t range stop at its ends and NaN becomes
    // 0. None of these counts as a failure, so the setter returns 1 for them too.
    struct {
        double width;
        int32_t stored;
    } cases[] = {{2.5, 3}, {2.49, 2},          {-0.5, 0},           {-0.51, -1}, {0.0, 0},
                 {7.0, 7}, {1e300, INT32_MAX}, {-1e300, INT32_MIN}, {NAN, 0}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(rastSetGCLineWidth(&gc, c.width), 1);
        EXPECT_EQ(gc.lineWidth, c.stored);
    }
    EXPECT_EQ(gc.reserved, 77);
    EXPECT_EQ(rastSetGCLineWidth(nullptr, 1.0), 0);
    EXPECT_EQ(log.last().code, RAST_ERR_GC);
    EXPECT_EQ(log.last().name, "rastSetGCLineWidth");
}

// The argument is the highest index wanted, not a count, so a request for 10 needs 11 entries. The
// buffer is global and may already be larger from earlier use, hence "at least 11" for the first
// request.
TEST(PointsBuffer, GrowsOnlyAndKeepsContentWhileLargeEnough) {
    ErrorLog log;
    ASSERT_EQ(getRastPointsBuffer(10), 1);
    ASSERT_GE(rastPointsBufferSize, 11);
    int32_t size = rastPointsBufferSize;
    rastPointsBuffer[10][0] = 1234;
    rastPointsBuffer[10][1] = -5;
    // A smaller request must neither shrink nor replace the buffer: entry 10, written before it,
    // lies beyond the 6 entries asked for and still has to be there.
    ASSERT_EQ(getRastPointsBuffer(5), 1);
    EXPECT_EQ(rastPointsBufferSize, size);
    EXPECT_EQ(rastPointsBuffer[10][0], 1234);
    EXPECT_EQ(rastPointsBuffer[10][1], -5);
    // Derived from the present size so that the buffer must grow whatever ran before. From a size
    // of 11, want is 20 and the new size 21, with no slack added.
    int want = size + 9;
    ASSERT_EQ(getRastPointsBuffer(want), 1);
    EXPECT_EQ(rastPointsBufferSize, want + 1);
    EXPECT_TRUE(log.empty());
}

TEST(PointsBuffer, RefusesWhatCannotBeCountedAndFailsCleanly) {
    ErrorLog log;
    // The count would be INT32_MAX + 1, which an int32_t size cannot hold, so the request is
    // refused as a size error and not as a lack of memory.
    EXPECT_EQ(getRastPointsBuffer(INT32_MAX), 0);
    EXPECT_EQ(rastGetError(), RAST_ERR_SIZE);

    // Asking for more than the present size forces an allocation; a request that already fits
    // would succeed without meeting the armed failure.
    int32_t before = rastPointsBufferSize;
    heapFailAfter(1);
    EXPECT_EQ(getRastPointsBuffer(before + 100), 0);
    heapFailAfter(0);
    EXPECT_EQ(rastGetError(), RAST_ERR_MEMORY);
    EXPECT_EQ(log.last().name, "getRastPointsBuffer");
    // A failed growth gives up the old buffer as well. Pointer and size are reset together, so a
    // caller must not go on using points stored earlier, but the next request starts afresh.
    EXPECT_EQ(rastPointsBufferSize, 0);
    EXPECT_EQ(rastPointsBuffer, nullptr);
    EXPECT_EQ(getRastPointsBuffer(3), 1);
    EXPECT_EQ(rastPointsBufferSize, 4);
}

// The arguments are checked first, and a call with sound arguments is then refused with
// RAST_ERR_UNSUPPORTED. A null picture or context thus reports its own code.
TEST(Unsupported, ApplyEntriesCheckArgumentsThenRefuse) {
    RastHeapScope heap;
    TPicture* p = AllocTPicture(4, 4);
    TPicture* q = AllocTPicture(4, 4);
    RastGC gc{1, 0, 1};
    // The three flags say which arguments are real and which are null. rastApplyPattern takes no
    // second picture, so small lambdas bring it to the signature of rastApplyImage and ignore that
    // argument.
    struct {
        const char* what;
        int (*call)(TPicture*, TPicture*, RastGC*);
        bool first, second, context;
        int32_t code;
        const char* name;
    } cases[] = {
        {"pattern null pic",
         [](TPicture* a, TPicture*, RastGC* g) { return rastApplyPattern(a, g); }, false, true,
         true, RAST_ERR_IMAGE, "rastApplyPattern"},
        {"pattern null gc",
         [](TPicture* a, TPicture*, RastGC* g) { return rastApplyPattern(a, g); }, true, true,
         false, RAST_ERR_GC, "rastApplyPattern"},
        {"pattern", [](TPicture* a, TPicture*, RastGC* g) { return rastApplyPattern(a, g); }, true,
         true, true, RAST_ERR_UNSUPPORTED, "rastApplyPattern"},
        {"image null other", rastApplyImage, true, false, true, RAST_ERR_IMAGE, "rastApplyImage"},
        {"image null gc", rastApplyImage, true, true, false, RAST_ERR_GC, "rastApplyImage"},
        {"image", rastApplyImage, true, true, true, RAST_ERR_UNSUPPORTED, "rastApplyImage"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        ErrorLog log;
        EXPECT_EQ(c.call(c.first ? p : nullptr, c.second ? q : nullptr, c.context ? &gc : nullptr),
                  0);
        EXPECT_EQ(rastGetError(), c.code);
        EXPECT_EQ(log.last().name, c.name);
    }
    FreeTPicture(p);
    FreeTPicture(q);
}

// Enter and leave nest: the inner enter keeps the heap of the outer one, and the heap is destroyed
// by the leave that matches the first enter.
TEST(RastHeap, NestsAndLeavesNothingBehind) {
    long heaps = heapLiveHeaps();
    ASSERT_EQ(rastHeapEnter(), 1);
    HeapHandle outer = rastHeap;
    ASSERT_EQ(rastHeapEnter(), 1);
    EXPECT_EQ(rastHeap, outer);
    // This block is not freed on purpose. It goes with the heap at the outer leave.
    EXPECT_NE(AllocRastMemory(100), nullptr);
    rastHeapLeave();
    EXPECT_EQ(rastHeap, outer);
    rastHeapLeave();
    EXPECT_EQ(rastHeap, nullptr);
    EXPECT_EQ(heapLiveHeaps(), heaps);

    ErrorLog log;
    // No heap is open at this point, so the enter has to create one and meets the failure. A
    // nested enter would just keep the open heap.
    heapFailAfter(1);
    EXPECT_EQ(rastHeapEnter(), 0);
    heapFailAfter(0);
    EXPECT_EQ(rastGetError(), RAST_ERR_MEMORY);
    EXPECT_EQ(rastHeap, nullptr);
    rastHeapLeave(); // unmatched: harmless
}

TEST(RastMemory, ZeroedAndOverflowRefused) {
    RastHeapScope heap;
    // Count times size gives 70 bytes, and the block size reported below is exactly that, without
    // rounding.
    auto* z = static_cast<unsigned char*>(AllocRastMemoryZeroed(10, 7));
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 70; i++)
        EXPECT_EQ(z[i], 0);
    EXPECT_EQ(heapBlockSize(z), 70u);
    // 4 * (2^63 - 1) does not fit in 64 bits. The product has to be checked before it is used as a
    // size.
    EXPECT_EQ(AllocRastMemoryZeroed(UINT64_MAX / 2, 4), nullptr);
    EXPECT_EQ(AllocRastMemory(UINT64_MAX), nullptr);
}

TEST(PrivateHeap, CreateFailureNamesTheCaller) {
    ErrorLog log;
    heapFailAfter(1);
    // The second argument is the name under which a failure is reported, so the log shows the
    // routine that wanted the heap instead of CreatePrivateHeap.
    EXPECT_EQ(CreatePrivateHeap(0, "Deskew"), nullptr);
    heapFailAfter(0);
    EXPECT_EQ(log.last().code, RAST_ERR_MEMORY);
    EXPECT_EQ(log.last().name, "Deskew");
    DestroyPrivateHeap(nullptr);
}

// A page has 4088 bytes for blocks after the 8 bytes of its link, and perPage is 4088 / size
// rounded down: 4088 / 24 = 170.3 gives 170, and 4088 / 128 = 31.9 gives 31.
TEST(BlockPool, BlocksPerPage) {
    struct {
        uint64_t size;
        int32_t perPage;
    } cases[] = {{16, 255}, {24, 170}, {32, 127}, {64, 63}, {128, 31}, {1, 4088}, {4088, 1}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.size);
        BlockPool pool;
        pool.heap = reinterpret_cast<HeapHandle>(1); // must be cleared
        EXPECT_EQ(InitBlockPool(&pool, c.size), 1);
        EXPECT_EQ(pool.perPage, c.perPage);
        // A new pool has no page but counts its current page as full. The first allocation then
        // takes a page by the same rule as any later one.
        EXPECT_EQ(pool.used, c.perPage);
        EXPECT_EQ(pool.blockSize, (int32_t)c.size);
        EXPECT_EQ(pool.heap, nullptr);
        EXPECT_EQ(pool.firstPage, nullptr);
        EXPECT_EQ(pool.freeList, nullptr);
    }
}

TEST(BlockPool, CarvesThenReusesLastFreedFirst) {
    RastHeapScope heap;
    BlockPool pool;
    InitBlockPool(&pool, 128);
    char* first = static_cast<char*>(AllocPoolBlock(&pool));
    ASSERT_NE(first, nullptr);
    // The first 8 bytes of a page hold the link to the next page, so blocks start at offset 8.
    EXPECT_EQ(first, static_cast<char*>(pool.firstPage) + 8);
    char* second = static_cast<char*>(AllocPoolBlock(&pool));
    EXPECT_EQ(second, first + 128);

    FreePoolBlock(&pool, first); // the page still has room: carving goes on
    char* third = static_cast<char*>(AllocPoolBlock(&pool));
    EXPECT_EQ(third, first + 256);
    // Three blocks are carved already; the 28 taken here bring the page to its 31. The freed first
    // block stays on the free list meanwhile.
    for (int i = 3; i < 31; i++)
        AllocPoolBlock(&pool);
    EXPECT_EQ(pool.firstPage, pool.lastPage);

    FreePoolBlock(&pool, second);
    EXPECT_EQ(AllocPoolBlock(&pool), second); // page full: last freed first
    EXPECT_EQ(AllocPoolBlock(&pool), first);
    char* nextPage = static_cast<char*>(AllocPoolBlock(&pool)); // the 32nd carve
    EXPECT_NE(pool.firstPage, pool.lastPage);
    EXPECT_EQ(nextPage, static_cast<char*>(pool.lastPage) + 8);
    EXPECT_EQ(*static_cast<void**>(pool.firstPage), pool.lastPage);

    long live = heapLiveBlocks(rastHeap);
    ReleaseBlockPool(&pool);
    // Two blocks fewer, one for each page. The pool record itself is on the stack and does not
    // count.
    EXPECT_EQ(heapLiveBlocks(rastHeap), live - 2);
    EXPECT_EQ(pool.firstPage, nullptr);
    // Released means as after InitBlockPool: the page counts as full and the free list is empty,
    // so the pool can be used again without a new init.
    EXPECT_EQ(pool.used, pool.perPage);
    char* again = static_cast<char*>(AllocPoolBlock(&pool));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again, static_cast<char*>(pool.firstPage) + 8);
    ReleaseBlockPool(&pool);
}

TEST(BlockPool, SmallBlocksAreNeverReused) {
    RastHeapScope heap;
    BlockPool pool;
    InitBlockPool(&pool, 8);
    std::vector<void*> seen;
    // A page holds 4088 / 8 = 511 of these blocks, so 600 rounds go past a full page, the point
    // where larger blocks would come back from the free list.
    for (int i = 0; i < 600; i++) {
        void* b = AllocPoolBlock(&pool);
        ASSERT_NE(b, nullptr);
        for (void* s : seen)
            ASSERT_NE(s, b);
        // Freed blocks stay in the list too, so handing one out a second time would be caught.
        seen.push_back(b);
        if (i % 3 == 0) FreePoolBlock(&pool, b);
    }
    ReleaseBlockPool(&pool);
}

TEST(BlockPool, PageFailureLeavesThePoolUnchanged) {
    RastHeapScope heap;
    BlockPool pool;
    // 4088 / 2048 gives one block per page. Two blocks use up two pages, and the third needs the
    // heap call that is made to fail.
    InitBlockPool(&pool, 2048);
    ASSERT_NE(AllocPoolBlock(&pool), nullptr);
    ASSERT_NE(AllocPoolBlock(&pool), nullptr);
    BlockPool before = pool;
    ErrorLog log;
    heapFailAfter(1);
    EXPECT_EQ(AllocPoolBlock(&pool), nullptr);
    heapFailAfter(0);
    EXPECT_EQ(std::memcmp(&before, &pool, sizeof pool), 0);
    // The pool returns null without raising an error; reporting it is left to the caller, who
    // knows what the block was for.
    EXPECT_TRUE(log.empty());
    EXPECT_NE(AllocPoolBlock(&pool), nullptr);
    ReleaseBlockPool(&pool);
}

/* A pool with a heap of its own takes its pages in runs of consecutive pages: blocks carved one
 * after another lie in address order across pages, pages are still linked one by one as they
 * are reached, the runs double (few heap blocks), and a page of a run needs no heap call while
 * a new run that cannot be had leaves the pool as it was. */
TEST(BlockPool, OwnHeapPoolCarvesPageRunsInAddressOrder) {
    BlockPool* pool = AllocBlockPool(128, "AllocTPicture");
    ASSERT_NE(pool, nullptr);
    std::vector<char*> blocks;
    for (int i = 0; i < 31 * 100; i++) {
        blocks.push_back(static_cast<char*>(AllocPoolBlock(pool)));
        ASSERT_NE(blocks.back(), nullptr);
        // Blocks start 8 bytes into a page, so the pages themselves must begin 8 bytes before a
        // multiple of 64.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks.back()) % 64, 0u) << i;
        if (i % 31) {
            EXPECT_EQ(blocks[i], blocks[i - 1] + 128) << i;
        } else if (i > 0) {
            EXPECT_EQ(blocks[i], static_cast<char*>(pool->lastPage) + 8);
            void* link;
            // Block i - 31 is the first of the previous page, and the link lies in the 8 bytes
            // before it.
            std::memcpy(&link, blocks[i - 31] - 8, sizeof link);
            EXPECT_EQ(link, pool->lastPage) << "linked";
        }
    }
    // Addresses may fall back only where a new run begins, so there can be at most runs - 1 such
    // places.
    int backward = 0;
    for (size_t i = 1; i < blocks.size(); i++)
        backward += blocks[i] < blocks[i - 1];
    long runs = heapLiveBlocks(pool->heap) - 1; // the record is the other block
    // 15 single pages and runs of 2, 4, 8, 16 and 32 make 77 pages; the run of 64 covers the rest
    // of the 100. That is 21 runs, one under the limit.
    EXPECT_LE(runs, 22);                        // 15 single pages, then 2, 4, .. 64 pages
    EXPECT_LE(backward, runs - 1);
    int pages = 0, followOn = 0;
    for (char* page = static_cast<char*>(pool->firstPage); page;) {
        char* next = *reinterpret_cast<char**>(page);
        pages++;
        followOn += next == page + POOL_PAGE_SIZE;
        page = next;
    }
    EXPECT_EQ(pages, 100);
    // Inside a run the next page follows directly, which gives at least pages - runs such links.
    // There can be more, since two runs may happen to adjoin.
    EXPECT_GE(followOn, pages - runs);

    // Uses up the current page and the spare pages of its run. Otherwise the next allocation would
    // be served without a heap call and miss the failure.
    while (pool->spare > 0 || pool->used < pool->perPage)
        AllocPoolBlock(pool);
    heapFailAfter(1);
    BlockPool before = *pool;
    EXPECT_EQ(AllocPoolBlock(pool), nullptr);
    heapFailAfter(0);
    EXPECT_EQ(std::memcmp(&before, pool, sizeof before), 0);
    FreePoolBlock(pool, blocks[7]);
    EXPECT_EQ(AllocPoolBlock(pool), blocks[7]); // the free list still comes before a new run
    EXPECT_NE(AllocPoolBlock(pool), nullptr);   // a new run
    EXPECT_GT(pool->spare, 0);
    // Stops at the end of the page while the run still has spare pages, so the next block needs a
    // new page but no new run.
    while (pool->used < pool->perPage)
        AllocPoolBlock(pool);
    heapFailAfter(1);
    EXPECT_NE(AllocPoolBlock(pool), nullptr); // the run's next page: no heap call
    heapFailAfter(0);
    FreeBlockPool(pool);
}

TEST(BlockPool, OwnHeapPool) {
    long heaps = heapLiveHeaps();
    BlockPool* pool = AllocBlockPool(16, "Despeckle");
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->perPage, 255);
    void* b = AllocPoolBlock(pool);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(heapLiveBlocks(pool->heap), 2); // the record and one page
    FreeBlockPool(pool);
    // The record lives in the pool's own heap, so destroying that heap frees record and pages
    // together.
    EXPECT_EQ(heapLiveHeaps(), heaps);
    FreeBlockPool(nullptr);

    ErrorLog log;
    heapFailAfter(1);
    EXPECT_EQ(AllocBlockPool(16, "Despeckle"), nullptr);
    EXPECT_EQ(log.last().name, "Despeckle");
    // Emptied along with the cell, so that the checks below speak for the second failure alone.
    // Unlike the first, it is silent, and the heap already made is destroyed again.
    log.items().clear();
    rastClearError();
    heapFailAfter(2); // the heap is made, its record is not
    EXPECT_EQ(AllocBlockPool(16, "Despeckle"), nullptr);
    heapFailAfter(0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(rastGetError(), 0);
    EXPECT_EQ(heapLiveHeaps(), heaps);
}
