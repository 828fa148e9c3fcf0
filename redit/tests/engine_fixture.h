/*
 * engine_fixture.h - a test fixture that starts every case from the engine's state at load
 * and checks, at the end, that no picture or heap outlived RasterEditUnload.
 */
#ifndef ZELRAST_REDIT_TESTS_ENGINE_FIXTURE_H
#define ZELRAST_REDIT_TESTS_ENGINE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "reditstate.h"

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RasterEditUnload();
        heapFailAfter(0);
        baseHeaps = heapLiveHeaps();
    }
    void TearDown() override {
        heapFailAfter(0);
        reditSvc.observeWork = nullptr;
        RasterEditUnload();
        EXPECT_EQ(heapLiveHeaps(), baseHeaps) << "a picture or heap outlived the engine";
    }

    /* A picture of rows x columns at the given DPIs as the current picture. */
    static int32_t create(double rows, double columns, double rowDpi = 300, double colDpi = 300) {
        aHandleCreate h = {columns, rows, rowDpi, colDpi};
        return RasterEdit(REDIT_CREATE, &h);
    }
    static int32_t setLayer(int32_t n) {
        aHandleCurRastLayer h = {n};
        return RasterEdit(REDIT_SET_CUR_RAST_LAYER, &h);
    }
    /* Writes one row given as a pixel string ('#' black) through REDIT_WRITE_ROW_BITS. */
    static int32_t writeRow(int32_t row, const char* pixels) {
        std::vector<uint32_t> words(64, 0);
        for (int x = 0; pixels[x]; x++)
            if (pixels[x] == '#') words[x / 32] |= SwapBytes32(0x80000000u >> (x % 32));
        aHandleRowBits h = {row, words.data()};
        int32_t result = RasterEdit(REDIT_WRITE_ROW_BITS, &h);
        reditFlushRows(); // rows held for the engine's next call: the tests look at once
        return result;
    }

    long baseHeaps = 0;
};

#endif
