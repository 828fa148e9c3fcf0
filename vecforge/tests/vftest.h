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

#include "rastmap.h"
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

/* Integers in the record of a code. */
inline size_t vectorValues(int32_t code) {
    switch (code & RAST_VECTOR_PRIMITIVE) {
    case RAST_VECTOR_LINE:
        return 5;
    case RAST_VECTOR_ARC:
        return 8;
    case RAST_VECTOR_CIRCLE:
        return 4;
    case RAST_VECTOR_TRIANGLE:
        return 6;
    default:
        return 0;
    }
}

inline int recordVector(int32_t code, void* data) {
    const int32_t* v = static_cast<const int32_t*>(data);
    seenVectors().push_back({code, std::vector<int32_t>(v, v + vectorValues(code))});
    return 0;
}

inline void recordPercent(int32_t percent) {
    seenPercents().push_back(percent);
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
        return rastCadVectorize(picture, 10.0, 0, 10.0, 0, 1, 0, output, nullptr, 0, 0, 0, 0);
    }
};

#endif
