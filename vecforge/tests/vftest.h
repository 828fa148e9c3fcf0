/*
 * vftest.h - fixtures for the front end's tests.
 *
 * RastMapTest runs each case as VrLogTest does (state at load, pool bracket, own folder for the
 * log, a recording hook that returns), with the front end's own state at load too.  The output
 * and progress recorders keep what a conversion sent: each output call as its code and the
 * integers of its record.
 */
#ifndef ZELRAST_VECFORGE_TESTS_VFTEST_H
#define ZELRAST_VECFORGE_TESTS_VFTEST_H

#include <csignal>
#include <cstring>
#include <vector>

#include "heap/privheap.h"
#include "rastmap.h"
#include "vrpool.h"
#include "vrtest.h"

struct SeenVector {
    int32_t code;
    std::vector<int32_t> values;
};

inline std::vector<SeenVector>& seenVectors() {
    static std::vector<SeenVector> seen;
    return seen;
}

inline std::vector<int32_t>& seenPercents() {
    static std::vector<int32_t> seen;
    return seen;
}

inline int recordVector(int32_t code, void* data) {
    const int32_t* v = static_cast<const int32_t*>(data);
    seenVectors().push_back({code, std::vector<int32_t>(v, v + rastVectorValueCount(code))});
    return 0;
}

inline void recordPercent(int32_t percent) {
    seenPercents().push_back(percent);
}

/* Converts once to count the allocations, then once with each allocation failing in turn, the
 * pool released after each, and calls check(result) under the allocation's trace; stops at the
 * first failure. */
template <typename Convert, typename Check> void failEachAllocation(Convert convert, Check check) {
    heapResetAllocCount();
    ASSERT_EQ(convert(), VR_RESULT_OK);
    const long total = heapAllocCount();
    ASSERT_GT(total, 10);
    ZEL_releaseOGMMPool(0);
    for (long n = 1; n <= total; n++) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " of " << total);
        seenVectors().clear();
        heapFailAfter(n, 1);
        const int32_t result = convert();
        heapFailAfter(0);
        ZEL_releaseOGMMPool(0);
        check(result);
        if (testing::Test::HasFailure()) return;
    }
}

class RastMapTest : public VrLogTest {
  protected:
    void SetUp() override {
        VrLogTest::SetUp();
        rastMapResetState();
        seenVectors().clear();
        seenPercents().clear();
    }
    void TearDown() override {
        rastMapResetState();
        VrLogTest::TearDown();
    }

    /* rastCadVectorize as the engine calls it for a plain conversion. */
    static int32_t convert(TPicture* picture, reditVectorFunc output = recordVector) {
        return rastCadVectorize(picture, {.orthoTolerance = 10.0,
                                          .gridTolerance = 10.0,
                                          .composedSegments = 1,
                                          .output = output});
    }
};

#endif
