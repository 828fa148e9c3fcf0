/*
 * Exercises the private heaps through their public calls: list bookkeeping, refusal of foreign
 * blocks, injected failures and the attempt counter. The counters and the failure setting are
 * shared by the whole process, so tests compare with values taken beforehand or reset them, and
 * the fixture switches injection off after each test.
 */
#include "heap/privheap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

struct HeapTest : ::testing::Test {
    // An ASSERT may leave a test early, and an armed countdown would then fail allocations in the
    // next one.
    void TearDown() override { heapFailAfter(0); }
};

TEST_F(HeapTest, DestroyFreesEveryBlockAndCountsReturnToZero) {
    long heapsBefore = heapLiveHeaps(), blocksBefore = heapTotalLiveBlocks();
    HeapHandle h = heapCreate(0);
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 100; i++) {
        // Sizes run from 0 to 693, so the empty block and many odd sizes are covered; odd i takes
        // the zero-filled path.
        void* p = heapAlloc(h, (size_t)i * 7, i & 1);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    }
    EXPECT_EQ(heapLiveBlocks(h), 100);
    EXPECT_EQ(heapTotalLiveBlocks(), blocksBefore + 100);
    heapDestroy(h);
    EXPECT_EQ(heapLiveHeaps(), heapsBefore);
    EXPECT_EQ(heapTotalLiveBlocks(), blocksBefore);
}

TEST_F(HeapTest, ZeroFillReallocAndFreeKeepTheListConsistent) {
    HeapHandle h = heapCreate(4096);
    unsigned char* a = static_cast<unsigned char*>(heapAlloc(h, 64, 1));
    unsigned char* b = static_cast<unsigned char*>(heapAlloc(h, 16, 0));
    unsigned char* c = static_cast<unsigned char*>(heapAlloc(h, 16, 0));
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(a[i], 0);
    std::memset(b, 0x5a, 16);
    // New blocks go to the front, so the list is c, b, a. If the resize moves b, the links in both
    // neighbours must be repaired.
    b = static_cast<unsigned char*>(heapReAlloc(h, b, 100000));
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(b[i], 0x5a);
    EXPECT_EQ(heapBlockSize(b), 100000u);
    // Requested sizes only, without headers: 100080 in all.
    EXPECT_EQ(heapLiveBytes(h), 64 + 100000 + 16);
    EXPECT_EQ(heapFree(h, b), 1);
    EXPECT_EQ(heapFree(h, nullptr), 1);
    EXPECT_EQ(heapLiveBlocks(h), 2);
    EXPECT_EQ(heapFree(h, a), 1);
    EXPECT_EQ(heapFree(h, c), 1);
    EXPECT_EQ(heapLiveBlocks(h), 0);
    heapDestroy(h);
    heapDestroy(nullptr);
}

TEST_F(HeapTest, ForeignBlockIsRefusedNotFreed) {
    HeapHandle h1 = heapCreate(0), h2 = heapCreate(0);
    void* p = heapAlloc(h1, 8, 0);
    EXPECT_EQ(heapFree(h2, p), 0);
    EXPECT_EQ(heapLiveBlocks(h1), 1);
    // The refusal leaves p in h1, so destroying h1 still frees it.
    EXPECT_EQ(heapReAlloc(h2, p, 16), nullptr);
    heapDestroy(h1);
    heapDestroy(h2);
}

TEST_F(HeapTest, FailureInjectionHitsExactlyTheNthAllocation) {
    HeapHandle h = heapCreate(0);
    // The countdown goes 3, 2, 1; the third attempt fails and resets it to 0.
    heapFailAfter(3);
    EXPECT_NE(heapAlloc(h, 8, 0), nullptr);
    void* m = memAlloc(8);
    EXPECT_NE(m, nullptr) << "process heap counts too";
    EXPECT_EQ(heapAlloc(h, 8, 0), nullptr);
    EXPECT_NE(heapAlloc(h, 8, 0), nullptr) << "one failure only unless all is set";
    // With all set the countdown stays at 1, so failures continue until it is switched off.
    heapFailAfter(1, 1);
    EXPECT_EQ(heapCreate(0), nullptr);
    EXPECT_EQ(heapAlloc(h, 8, 0), nullptr);
    EXPECT_EQ(memCalloc(8), nullptr);
    heapFailAfter(0);
    void* q = heapAlloc(h, 8, 0);
    ASSERT_NE(q, nullptr);
    void* r = q;
    heapFailAfter(1);
    EXPECT_EQ(heapReAlloc(h, r, 64), nullptr);
    EXPECT_EQ(heapFree(h, r), 1) << "a failed realloc leaves the block valid";
    heapDestroy(h);
    EXPECT_GE(heapLiveBlocks(heapProcess()), 1);
    memFree(m);
}

TEST_F(HeapTest, AllocCountSizesASweep) {
    heapResetAllocCount();
    HeapHandle h = heapCreate(0);
    heapAlloc(h, 1, 0);
    heapAlloc(h, 1, 0);
    EXPECT_EQ(heapAllocCount(), 3);
    heapDestroy(h);
}

} // namespace
