/*
 * vrpool_test.cpp - the memory pool: chunk sizes tried under failure, the chunk-end rule,
 * alignment, oversize requests, release/save/clear, the direct tier, and life without a pool.
 */
#include <cstring>

#include "vrtest.h"

namespace {

class VrPool : public VrTest {
  protected:
    static VrPoolState& pool() { return vrState.pool; }
    /* Bytes from a block to the end of the chunk being carved. */
    static long roomAfter(const void* block) {
        return pool().end - static_cast<const char*>(block);
    }
};

/* With every allocation failing, the sizes tried halve from 256000 while larger than twice the
 * request plus 12 and while the half still holds the link word and the (rounded) request. */
TEST_F(VrPool, EveryChunkSizeFailingGivesNullAfterTheHalvings) {
    struct Case {
        uint32_t request;
        long tries;
    } cases[] = {
        {1000, 8},   /* 256000 .. 2000 */
        {56, 12},    /* 256000 .. 125: a 62-byte chunk could not hold link and block */
        {1, 14},     /* rounded to 8: 256000 .. 31 */
        {127992, 2}, /* 256000, 128000 */
        {128000, 1}, /* 128000 is no larger than 2 * 128000 + 12 */
        {255992, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        heapResetAllocCount();
        heapFailAfter(1, 1);
        EXPECT_EQ(ZEL_mallocOGMM(c.request), nullptr);
        heapFailAfter(0);
        EXPECT_EQ(heapAllocCount(), c.tries);
        EXPECT_EQ(pool().chunkCount, 0);
    }
    /* The pool is still usable once memory comes back. */
    EXPECT_NE(ZEL_mallocOGMM(1000), nullptr);
    EXPECT_EQ(pool().chunkCount, 1);
}

TEST_F(VrPool, OneFailedSizeGivesTheHalfChunk) {
    for (uint32_t request : {1000u, 127992u}) {
        SCOPED_TRACE(request);
        ZEL_releaseOGMMPool(0);
        heapFailAfter(1);
        char* block = static_cast<char*>(ZEL_mallocOGMM(request));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(roomAfter(block), 128000 - 8);
        EXPECT_EQ(static_cast<const char*>(pool().chain) + 8, block);
        std::memset(block, 0xa5, request); /* the whole block lies in the chunk */
    }
}

/* A request ending exactly at the chunk's end stays in it; one byte more opens a new chunk. */
TEST_F(VrPool, ChunkEndRule) {
    struct Case {
        uint32_t second;
        int sameChunk;
    } cases[] = {{255984, 1}, {255985, 0}, {255983, 1}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        ZEL_releaseOGMMPool(0);
        char* first = static_cast<char*>(ZEL_mallocOGMM(8));
        char* second = static_cast<char*>(ZEL_mallocOGMM(c.second));
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second == first + 8, c.sameChunk != 0);
        EXPECT_EQ(pool().chunkCount, c.sameChunk ? 1 : 2);
    }
    ZEL_releaseOGMMPool(0);
    char* first = static_cast<char*>(ZEL_mallocOGMM(8));
    ZEL_mallocOGMM(255984);
    EXPECT_EQ(pool().next, pool().end);
    char* third = static_cast<char*>(ZEL_mallocOGMM(1));
    EXPECT_EQ(pool().chunkCount, 2);
    EXPECT_NE(third, first + 255992);
}

TEST_F(VrPool, BlocksFollowEachOtherEightByteAligned) {
    const uint32_t sizes[] = {1, 3, 8, 13, 24, 0, 7};
    char* previous = static_cast<char*>(ZEL_mallocOGMM(5));
    uint32_t previousSize = 5;
    for (uint32_t size : sizes) {
        char* block = static_cast<char*>(ZEL_mallocOGMM(size));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
        EXPECT_EQ(block, previous + ((previousSize + 7) / 8) * 8);
        previous = block;
        previousSize = size;
    }
    EXPECT_EQ(pool().chunkCount, 1);
}

TEST_F(VrPool, OversizeRequestGetsItsOwnChunkAndCarvingGoesOn) {
    char* small = static_cast<char*>(ZEL_mallocOGMM(16));
    char* big = static_cast<char*>(ZEL_mallocOGMM(300001));
    ASSERT_NE(big, nullptr);
    std::memset(big, 0x5a, 300001);
    EXPECT_EQ(pool().chunkCount, 2);
    EXPECT_EQ(ZEL_mallocOGMM(16), small + 16);
    EXPECT_EQ(ZEL_releaseOGMMPool(0), 1);
    EXPECT_EQ(heapLiveBlocks(pool().heap), 0);
}

TEST_F(VrPool, FreedBlockIsNeverReusedAndSecondInitKeepsChunks) {
    char* a = static_cast<char*>(ZEL_mallocOGMM(40));
    EXPECT_EQ(ZEL_freeOGMM(a), 1);
    char* b = static_cast<char*>(ZEL_mallocOGMM(40));
    EXPECT_EQ(b, a + 40);
    HeapHandle heap = pool().heap;
    EXPECT_EQ(ZEL_initOGMMPool(), 1);
    EXPECT_EQ(pool().heap, heap);
    EXPECT_EQ(pool().chunkCount, 1);
    EXPECT_EQ(ZEL_mallocOGMM(8), b + 40);
}

TEST_F(VrPool, ReleaseSaveAndClear) {
    EXPECT_EQ(ZEL_releaseOGMMPool(0), 1); /* no chunks */
    EXPECT_EQ(ZEL_releaseOGMMPool(7), 0); /* no slot holds 7 */

    ZEL_mallocOGMM(100);
    ZEL_saveOGMMPool(7);
    EXPECT_EQ(pool().chunkCount, 0);
    EXPECT_EQ(pool().next, nullptr);
    ZEL_mallocOGMM(100); /* a chunk of the new chain */
    EXPECT_EQ(heapLiveBlocks(pool().heap), 2);
    EXPECT_EQ(ZEL_releaseOGMMPool(7), 1);
    EXPECT_EQ(heapLiveBlocks(pool().heap), 1);
    EXPECT_EQ(ZEL_releaseOGMMPool(7), 0); /* the slot is free again */
    EXPECT_EQ(pool().chunkCount, 1);      /* the current chain is untouched */

    /* Every slot taken: saving changes nothing. */
    for (int32_t key = 1; key <= OGMM_SAVE_SLOTS; key++) {
        ZEL_mallocOGMM(8);
        ZEL_saveOGMMPool(key);
    }
    ZEL_mallocOGMM(8);
    void* chain = pool().chain;
    ZEL_saveOGMMPool(99);
    EXPECT_EQ(pool().chain, chain);
    EXPECT_EQ(ZEL_releaseOGMMPool(99), 0);

    /* Clear forgets chunks and slots; their memory stays in the heap until destroy. */
    long blocks = heapLiveBlocks(pool().heap);
    ZEL_clearOGMMPool();
    EXPECT_EQ(pool().chain, nullptr);
    EXPECT_EQ(pool().chunkCount, 0);
    EXPECT_EQ(ZEL_releaseOGMMPool(3), 0);
    EXPECT_EQ(heapLiveBlocks(pool().heap), blocks);
}

TEST_F(VrPool, CallocZeroesAndRefusesWrappingProducts) {
    unsigned char* block = static_cast<unsigned char*>(ZEL_callocOGMM(10, 12));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 120; i++)
        EXPECT_EQ(block[i], 0);
    /* 65536 * 65536 wraps to 0 in 32 bits: a block the caller would overrun. */
    EXPECT_EQ(ZEL_callocOGMM(65536, 65536), nullptr);
    EXPECT_EQ(ZEL_heapCallocOGMM(65536, 65536), nullptr);
    EXPECT_EQ(ZEL_heapCallocOGMM(0x80000001u, 2), nullptr);
    EXPECT_EQ(ZEL_heapMallocOGMM(65536, 65536), nullptr);
    EXPECT_EQ(ZEL_heapMallocOGMM(0x80000001u, 2), nullptr);
}

TEST_F(VrPool, DirectTier) {
    HeapHandle heap = pool().heap;
    long blocks = heapLiveBlocks(heap);
    double* d = static_cast<double*>(ZEL_heapCallocOGMM(4, sizeof(double)));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d) % 16, 0u);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(d[i], 0.0);
    EXPECT_EQ(heapLiveBlocks(heap), blocks + 1);
    EXPECT_EQ(ZEL_heapFreeOGMM(d), 1);
    EXPECT_EQ(heapLiveBlocks(heap), blocks);
    EXPECT_EQ(ZEL_heapFreeOGMM(nullptr), 1);
    void* unzeroed = ZEL_heapMallocOGMM(3, 40); /* the same tier, only not zeroed */
    ASSERT_NE(unzeroed, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(unzeroed) % 16, 0u);
    EXPECT_EQ(heapLiveBlocks(heap), blocks + 1);
    EXPECT_EQ(ZEL_heapFreeOGMM(unzeroed), 1);
    EXPECT_EQ(heapLiveBlocks(heap), blocks);

    void* foreign = memAlloc(16); /* a block of another heap is refused, not freed */
    EXPECT_EQ(ZEL_heapFreeOGMM(foreign), 0);
    memFree(foreign);

    /* Destroying the pool takes live blocks of both tiers with it (no leak under ASan). */
    ZEL_heapCallocOGMM(1, 100);
    ZEL_mallocOGMM(100);
    ZEL_destroyOGMMPool();
    EXPECT_EQ(pool().heap, nullptr);
}

TEST_F(VrPool, WithoutAPoolEveryAllocationIsNullAndNothingDangles) {
    ZEL_mallocOGMM(100);
    ZEL_saveOGMMPool(4);
    ZEL_mallocOGMM(100);
    ZEL_destroyOGMMPool();
    /* The chunks went with the heap: nothing may free them again. */
    EXPECT_EQ(ZEL_releaseOGMMPool(0), 1);
    EXPECT_EQ(ZEL_releaseOGMMPool(4), 0);
    EXPECT_EQ(ZEL_mallocOGMM(8), nullptr);
    EXPECT_EQ(ZEL_mallocOGMM(0), nullptr);
    EXPECT_EQ(ZEL_callocOGMM(1, 8), nullptr);
    EXPECT_EQ(ZEL_heapCallocOGMM(1, 8), nullptr);
    EXPECT_EQ(ZEL_heapMallocOGMM(1, 8), nullptr);
    EXPECT_EQ(ZEL_heapFreeOGMM(nullptr), 1);
    ZEL_clearOGMMPool();
    ZEL_saveOGMMPool(1);
    ZEL_destroyOGMMPool(); /* twice is harmless */

    EXPECT_EQ(ZEL_initOGMMPool(), 1); /* a fresh pool starts empty */
    EXPECT_EQ(pool().chunkCount, 0);
    EXPECT_EQ(ZEL_releaseOGMMPool(4), 0);
}

TEST_F(VrPool, InitFailureLeavesNoPoolAndTheToolkitCell) {
    ZEL_destroyOGMMPool();
    static const char* failedName = nullptr;
    rastErrorTrap = [](int32_t, const char* name) { failedName = name; };
    heapFailAfter(1);
    EXPECT_EQ(ZEL_initOGMMPool(), 0);
    rastErrorTrap = nullptr;
    EXPECT_EQ(rastErrorCode, RAST_ERR_MEMORY);
    EXPECT_STREQ(failedName, "ZEL_initOGMMPool");
    EXPECT_EQ(pool().heap, nullptr);
    EXPECT_EQ(ZEL_mallocOGMM(8), nullptr);
}

} // namespace
