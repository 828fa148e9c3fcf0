/*
 * vrsort_test.cpp - sorting record lists: order and stability against a reference sort,
 * relinking, the static arrays up to their size and the pool beyond, a sort nested in a key
 * function, and running out of pool memory.
 */
#include <algorithm>
#include <random>

#include "vrdbtest.h"

namespace {

using VrSort = VrDbTest;

/* The key lives in the weight; the marker remembers the list position. */
int32_t weightKey(VrRecord* r) {
    return r->weight;
}

// Returns -1 when a has the larger weight, so a goes first: weights 7 and 3 give -1, 3 and 7 give
// 1. Equal weights give 0, which leaves their order to the sort's stability.
int32_t compareWeightsDescending(const VrRecord* a, const VrRecord* b) {
    return a->weight > b->weight ? -1 : a->weight < b->weight ? 1 : 0;
}

/* An unlinked list of n records with keys drawn from [0, range). */
VrRecord* makeList(int n, int range, std::mt19937& rng, std::vector<VrRecord*>* order) {
    order->clear();
    VrRecord* first = nullptr;
    VrRecord* last = nullptr;
    // Both links are set by hand: prev on the new record, next on the one before it, or the head
    // when there is none. With n 0 the loop never runs, so the list is null and order is empty.
    for (int i = 0; i < n; i++) {
        VrRecord* r = V_Create_record(VR_INTVEC);
        // range must not be 0, since it is the divisor, and a range of 1 makes every key 0, so
        // that only stability decides the result.
        r->weight = static_cast<uint16_t>(rng() % static_cast<uint32_t>(range));
        r->marker = static_cast<uint16_t>(i);
        r->prev = last;
        (last ? last->next : first) = r;
        last = r;
        order->push_back(r);
    }
    return first;
}

std::vector<VrRecord*> walk(VrRecord* first) {
    std::vector<VrRecord*> out;
    VrRecord* before = nullptr;
    // Checking prev at each step proves the backward links as well, including a null prev on the
    // head. Callers compare the returned pointers, so a lost, repeated or swapped record shows
    // even among equal keys.
    for (VrRecord* r = first; r; before = r, r = r->next) {
        EXPECT_EQ(r->prev, before);
        out.push_back(r);
    }
    return out;
}

TEST_F(VrSort, MatchesAStableReferenceSortInBothDirections) {
    std::mt19937 rng(35);
    std::vector<VrRecord*> order;
    // The lengths lie on both sides of 128, the most records the keyed sort takes without the
    // pool, and 300 is also past the 256 of the sort by record.
    for (int n : {0, 1, 2, 3, 17, 128, 129, 300}) {
        for (int range : {1, 3, 1000}) {
            for (bool ascending : {true, false}) {
                SCOPED_TRACE(testing::Message() << n << " keys " << range << " up " << ascending);
                VrRecord* first = makeList(n, range, rng, &order);
                std::vector<VrRecord*> expected = order;
                std::stable_sort(expected.begin(), expected.end(), [&](VrRecord* a, VrRecord* b) {
                    return ascending ? a->weight < b->weight : a->weight > b->weight;
                });
                VrRecord* sorted =
                    V_Sort_list(first, weightKey,
                                ascending ? V_Compare_keys_ascending : V_Compare_keys_descending);
                EXPECT_EQ(walk(sorted), expected);
                // The record comparison exists in descending form only, so it runs once for each
                // length and range, on the descending turn.
                if (ascending) continue;
                // The first sort has relinked its list, so the second starts from a new one, and
                // order is refilled to match.
                first = makeList(n, range, rng, &order);
                expected = order;
                std::stable_sort(expected.begin(), expected.end(),
                                 [](VrRecord* a, VrRecord* b) { return a->weight > b->weight; });
                EXPECT_EQ(walk(V_Sort_list_by(first, compareWeightsDescending)), expected);
            }
        }
    }
}

TEST_F(VrSort, TwoEqualKeysKeepTheirOrder) {
    std::mt19937 rng(1);
    std::vector<VrRecord*> order;
    VrRecord* first = makeList(2, 1, rng, &order);
    EXPECT_EQ(walk(V_Sort_list(first, weightKey, V_Compare_keys_ascending)), order);
    // order[0] is still the head here, because the sort before it had to leave two equal keys in
    // place.
    EXPECT_EQ(walk(V_Sort_list_by(order[0], compareWeightsDescending)), order);
}

/* Up to the static array's size no pool memory is touched; one record more takes a block. */
TEST_F(VrSort, StaticArraysUpToTheirSizeThenThePool) {
    std::mt19937 rng(2);
    std::vector<VrRecord*> order;
    struct Case {
        int n;
        bool byRecord;
        int32_t chunks;
    } cases[] = {{128, false, 0}, {129, false, 1}, {256, true, 0}, {257, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        // Emptying the pool first lets chunkCount show what this case alone took. The expected 0
        // also relies on makeList adding no chunk.
        ZEL_releaseOGMMPool(0);
        VrRecord* first = makeList(c.n, 50, rng, &order);
        if (c.byRecord)
            V_Sort_list_by(first, compareWeightsDescending);
        else
            V_Sort_list(first, weightKey, V_Compare_keys_ascending);
        EXPECT_EQ(vrState.pool.chunkCount, c.chunks);
    }
}

/* A key function that sorts a list of its own must not disturb the outer sort. */
VrRecord* innerFirst;
int32_t sortingKey(VrRecord* r) {
    // The new head must be stored back, since sorting can move another record to the front and the
    // next call starts from it.
    innerFirst = V_Sort_list(innerFirst, weightKey, V_Compare_keys_descending);
    return r->weight;
}

TEST_F(VrSort, ASortInsideAKeyFunctionKeepsBothSortsRight) {
    std::mt19937 rng(3);
    std::vector<VrRecord*> outer, inner;
    VrRecord* first = makeList(100, 1000, rng, &outer);
    // The inner list must be in place before the outer sort starts, because sortingKey reaches it
    // through the global.
    innerFirst = makeList(100, 1000, rng, &inner);
    std::vector<VrRecord*> expected = outer;
    std::stable_sort(expected.begin(), expected.end(),
                     [](VrRecord* a, VrRecord* b) { return a->weight < b->weight; });
    EXPECT_EQ(walk(V_Sort_list(first, sortingKey, V_Compare_keys_ascending)), expected);
    std::stable_sort(inner.begin(), inner.end(),
                     [](VrRecord* a, VrRecord* b) { return a->weight > b->weight; });
    EXPECT_EQ(walk(innerFirst), inner);
    EXPECT_EQ(vrState.db.sortBusy, 0);
}

TEST_F(VrSort, NoPoolMemoryIsFatalAndLeavesTheListAlone) {
    std::mt19937 rng(4);
    std::vector<VrRecord*> order;
    VrRecord* first = makeList(200, 10, rng, &order);
    // Set only after the list is built, so that the failure meets the sort and not makeList. 200
    // records are more than 128, so the keyed sort has to ask the pool for memory.
    heapFailAfter(1, 1);
    EXPECT_VR_FAILURE(V_Sort_list(first, weightKey, V_Compare_keys_ascending), VR_ERR_MEMORY);
    heapFailAfter(0);
    // The same order with sound prev links shows that the sort failed before it relinked any
    // record.
    EXPECT_EQ(walk(first), order);
    EXPECT_EQ(vrState.db.sortBusy, 0);
    ASSERT_FALSE(vrSeenReports().empty());
    EXPECT_EQ(vrSeenReports().back().message, "V_Sort_list() - out of memory");
}

} // namespace
