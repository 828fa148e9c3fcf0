/*
 * workheap_test.cpp - the work heap's one nesting count: inner levels never end the heap of
 * an outer one, a failed creation opens no level, an unmatched leave is harmless.
 */
#include "heap/workheap.h"

#include <gtest/gtest.h>

namespace {

struct WorkHeap : ::testing::Test {
    void SetUp() override { ASSERT_EQ(workHeapDepth(), 0); }
    void TearDown() override {
        heapFailAfter(0);
        EXPECT_EQ(workHeapDepth(), 0) << "a level left open";
        EXPECT_EQ(rastHeap, nullptr);
    }
};

TEST_F(WorkHeap, InnerLevelsKeepTheOuterHeapAndItsBlocks) {
    long heaps = heapLiveHeaps();
    ASSERT_EQ(workHeapEnter(), 1);
    HeapHandle outer = rastHeap;
    ASSERT_NE(outer, nullptr);
    void* kept = heapAlloc(rastHeap, 40, 1);
    ASSERT_NE(kept, nullptr);
    for (int level = 2; level <= 4; level++) {
        ASSERT_EQ(workHeapEnter(), 1);
        EXPECT_EQ(workHeapDepth(), level);
    }
    for (int level = 3; level >= 1; level--) {
        workHeapLeave();
        EXPECT_EQ(workHeapDepth(), level);
        EXPECT_EQ(rastHeap, outer) << "an inner leave ended the outer heap";
    }
    EXPECT_EQ(heapLiveBlocks(rastHeap), 1);
    EXPECT_EQ(heapFree(rastHeap, kept), 1);
    workHeapLeave();
    EXPECT_EQ(heapLiveHeaps(), heaps);
}

TEST_F(WorkHeap, EveryOutermostLevelGetsAFreshHeap) {
    ASSERT_EQ(workHeapEnter(), 1);
    ASSERT_NE(heapAlloc(rastHeap, 8, 0), nullptr);
    workHeapLeave();
    ASSERT_EQ(workHeapEnter(), 1);
    EXPECT_EQ(heapLiveBlocks(rastHeap), 0) << "blocks of an earlier level survived";
    workHeapLeave();
}

TEST_F(WorkHeap, FailedCreationOpensNoLevel) {
    heapFailAfter(1);
    EXPECT_EQ(workHeapEnter(), 0);
    heapFailAfter(0);
    EXPECT_EQ(workHeapDepth(), 0);
    EXPECT_EQ(rastHeap, nullptr);
    workHeapLeave(); /* unmatched: harmless */
    EXPECT_EQ(workHeapDepth(), 0);

    /* inside an open level nothing is created, so an injected failure cannot hit */
    ASSERT_EQ(workHeapEnter(), 1);
    heapFailAfter(1);
    EXPECT_EQ(workHeapEnter(), 1);
    heapFailAfter(0);
    workHeapLeave();
    workHeapLeave();
}

TEST_F(WorkHeap, ScopeHoldsOneLevel) {
    {
        WorkHeapScope outer;
        ASSERT_TRUE(outer.held());
        HeapHandle h = rastHeap;
        {
            WorkHeapScope inner;
            EXPECT_TRUE(inner.held());
            EXPECT_EQ(workHeapDepth(), 2);
        }
        EXPECT_EQ(rastHeap, h);
    }
    heapFailAfter(1);
    WorkHeapScope failed;
    heapFailAfter(0);
    EXPECT_FALSE(failed.held());
    EXPECT_EQ(workHeapDepth(), 0);
}

/* A replacement takes the old heap's blocks with it, keeps the levels, and is ended by the
 * outermost leave; outside a level, or when the new heap cannot be made, nothing changes. */
TEST_F(WorkHeap, ReplaceSwapsTheHeapUnderTheOpenLevels) {
    long heaps = heapLiveHeaps();
    EXPECT_EQ(workHeapReplace(), 0) << "no level open";
    EXPECT_EQ(rastHeap, nullptr);
    ASSERT_EQ(workHeapEnter(), 1);
    ASSERT_EQ(workHeapEnter(), 1);
    ASSERT_NE(heapAlloc(rastHeap, 8, 0), nullptr);
    HeapHandle old = rastHeap;
    heapFailAfter(1);
    EXPECT_EQ(workHeapReplace(), 0);
    heapFailAfter(0);
    EXPECT_EQ(rastHeap, old) << "a failed replacement keeps the heap there was";
    EXPECT_EQ(heapLiveBlocks(rastHeap), 1);
    ASSERT_EQ(workHeapReplace(), 1);
    EXPECT_EQ(heapLiveBlocks(rastHeap), 0);
    EXPECT_EQ(heapLiveHeaps(), heaps + 1) << "the old heap is gone";
    EXPECT_EQ(workHeapDepth(), 2);
    workHeapLeave();
    EXPECT_NE(rastHeap, nullptr);
    workHeapLeave();
    EXPECT_EQ(heapLiveHeaps(), heaps);
}

} // namespace
