/*
 * rows_test.cpp - REDIT_WRITE_ROW_BITS and REDIT_READ_ROW_BITS: the A0 activation round trip,
 * the packed bit order, the tail bits, tiles allocated only for ink, refusals and memory.
 */
#include <random>

#include "engine_fixture.h"

namespace {

class Rows : public EngineTest {};

int32_t rowIo(int32_t code, int32_t row, uint32_t* words) {
    aHandleRowBits h = {row, words};
    return RasterEdit(code, &h);
}

/* The mask of the pixels of the last word that lie inside the picture. */
uint32_t tailMask(uint32_t columns) {
    return columns % 32 ? SwapBytes32(~0u << (32 - columns % 32)) : ~0u;
}

TEST_F(Rows, A0PageRoundTripsBitExactWithZeroTail) {
    const int32_t rows = 13244, columns = 18724, n = (columns + 31) / 32;
    ASSERT_EQ(create(rows, columns, 400, 400), 0);
    std::mt19937 rng(20261212);
    std::vector<uint32_t> page((size_t)rows * n);
    for (uint32_t& w : page)
        w = rng();
    for (int32_t r = 0; r < rows; r++)
        ASSERT_EQ(rowIo(REDIT_WRITE_ROW_BITS, r, &page[(size_t)r * n]), 0) << r;
    std::vector<uint32_t> back(n);
    const uint32_t tail = tailMask(columns);
    for (int32_t r = 0; r < rows; r++) {
        std::fill(back.begin(), back.end(), 0xA5A5A5A5u);
        ASSERT_EQ(rowIo(REDIT_READ_ROW_BITS, r, back.data()), 0);
        const uint32_t* in = &page[(size_t)r * n];
        ASSERT_TRUE(std::equal(back.begin(), back.end() - 1, in)) << "row " << r;
        ASSERT_EQ(back[n - 1], in[n - 1] & tail) << "row " << r;
    }
}

TEST_F(Rows, PackedBitOrderAndAwkwardWidths) {
    struct Case {
        uint32_t columns;
        uint32_t column; /* one black pixel */
        int word;
        uint32_t value; /* as a little-endian word */
    };
    const Case cases[] = {
        {33, 32, 1, 0x00000080u}, /* column 32 is bit 7 of the second word */
        {33, 0, 0, 0x00000080u},  {32, 7, 0, 0x00000001u}, {32, 8, 0, 0x00008000u},
        {32, 31, 0, 0x01000000u}, {1, 0, 0, 0x00000080u},  {65, 64, 2, 0x00000080u},
        {31, 30, 0, 0x02000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " columns, pixel " << c.column);
        ASSERT_EQ(create(3, c.columns), 0);
        std::vector<uint32_t> words((c.columns + 31) / 32, 0);
        words[c.word] = c.value;
        ASSERT_EQ(rowIo(REDIT_WRITE_ROW_BITS, 1, words.data()), 0);
        GeoPoint p = {(double)c.column, 1};
        EXPECT_EQ(rastPixelIsBlack(reditState.curPicture, &p), 1);
        std::vector<uint32_t> back(words.size(), ~0u);
        ASSERT_EQ(rowIo(REDIT_READ_ROW_BITS, 1, back.data()), 0);
        EXPECT_EQ(back, words);
        ASSERT_EQ(rowIo(REDIT_READ_ROW_BITS, 0, back.data()), 0);
        EXPECT_EQ(back, std::vector<uint32_t>(words.size(), 0)) << "a white row reads 0";
    }
}

/* Counts the slots of the picture that hold a real tile. */
uint32_t realTiles(const TPicture* p) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < p->tileCount; i++)
        count += SlotIsTile(TPictureSlots(p)[i]);
    return count;
}

TEST_F(Rows, UniformWordsAllocateNoTile) {
    ASSERT_EQ(create(64, 96), 0);
    TPicture* p = reditState.curPicture;
    std::vector<uint32_t> zeros(3, 0), ones(3, ~0u);
    for (int r = 0; r < 64; r++)
        ASSERT_EQ(rowIo(REDIT_WRITE_ROW_BITS, r, zeros.data()), 0);
    EXPECT_EQ(realTiles(p), 0u) << "a white row into a white picture";
    TPictureSlots(p)[0] = TILE_BLACK;
    ASSERT_EQ(rowIo(REDIT_WRITE_ROW_BITS, 5, ones.data()), 0);
    EXPECT_EQ(realTiles(p), 2u) << "only the white tiles under black words";
    EXPECT_TRUE(SlotIsBlack(TPictureSlots(p)[0]));
}

TEST_F(Rows, RefusesMissingPictureRowsOutsideAndNullBuffer) {
    std::vector<uint32_t> words(4, 0);
    for (int32_t code : {REDIT_READ_ROW_BITS, REDIT_WRITE_ROW_BITS}) {
        SCOPED_TRACE(code);
        RasterEditUnload();
        EXPECT_EQ(rowIo(code, 0, words.data()), REDIT_RES_NO_PICTURE);
        ASSERT_EQ(create(10, 100), 0);
        EXPECT_EQ(rowIo(code, -1, words.data()), REDIT_RES_BAD_VALUE);
        EXPECT_EQ(rowIo(code, 10, words.data()), REDIT_RES_BAD_VALUE);
        EXPECT_EQ(rowIo(code, INT32_MIN, words.data()), REDIT_RES_BAD_VALUE);
        EXPECT_EQ(rowIo(code, 9, nullptr), REDIT_RES_BAD_VALUE);
        EXPECT_EQ(rowIo(code, 9, words.data()), 0);
    }
}

TEST_F(Rows, TileAllocationFailureAnswers27KeepingEarlierWords) {
    ASSERT_EQ(create(32, 128), 0);
    std::vector<uint32_t> words = {1u, 2u, 3u, 4u};
    heapFailAfter(1, 1);
    int32_t result = rowIo(REDIT_WRITE_ROW_BITS, 0, words.data());
    heapFailAfter(0);
    EXPECT_EQ(result, REDIT_RES_MEMORY);
    /* a sweep: every failure point answers 27 and leaves a readable picture */
    for (long n = 1;; n++) {
        RasterEditUnload();
        ASSERT_EQ(create(32, 128), 0);
        heapFailAfter(n);
        result = rowIo(REDIT_WRITE_ROW_BITS, 7, words.data());
        heapFailAfter(0);
        std::vector<uint32_t> back(4);
        ASSERT_EQ(rowIo(REDIT_READ_ROW_BITS, 7, back.data()), 0);
        if (result == 0) {
            EXPECT_EQ(back, words);
            break;
        }
        EXPECT_EQ(result, REDIT_RES_MEMORY);
        for (size_t k = 0; k < 4; k++)
            EXPECT_TRUE(back[k] == 0 || back[k] == words[k]);
    }
}

} // namespace
