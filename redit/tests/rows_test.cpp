/*
 * rows_test.cpp - REDIT_WRITE_ROW_BITS and REDIT_READ_ROW_BITS: the A0 activation round trip,
 * the packed bit order, the tail bits, tiles allocated only for ink, refusals and memory, and
 * the rows of a band held back while it is written in order.
 */
#include <cstring>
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

/* Words as a drawing has them: mostly white, some all black, the rest ink. */
std::vector<uint32_t> drawingRows(int32_t rows, int32_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> page((size_t)rows * n);
    for (uint32_t& w : page) {
        uint32_t kind = rng() % 10;
        w = kind < 6 ? 0u : kind < 7 ? ~0u : (uint32_t)rng();
    }
    return page;
}

/* Every order of writes, held in bands or not, leaves the rows and the tiles that storing each
 * row at once leaves (the reference is a picture written row by row directly); reads and other
 * calls between the rows see every row written before them. */
TEST_F(Rows, HeldBandsLeaveWhatRowByRowStoresLeave) {
    /* 2087 columns: 66 words, whole groups of 32 and of 8 and a few words after them */
    const int32_t rows = 100, columns = 2087, n = (columns + 31) / 32;
    struct Case {
        const char* name;
        std::vector<int32_t> order;
        int readEvery;       /* a READ_ROW_BITS of the row just written after every k-th write */
        bool blackSlotFirst; /* tile (1, 3) black before the writes */
    };
    std::vector<int32_t> inOrder(rows), reversed(rows), skipping, twice;
    for (int32_t y = 0; y < rows; y++) {
        inOrder[y] = y;
        reversed[y] = rows - 1 - y;
        if (y != 37) skipping.push_back(y);
        twice.push_back(y);
        if (y == 40 || y == 64) twice.push_back(y);
    }
    skipping.push_back(37);
    const Case cases[] = {
        {"in order", inOrder, 0, false},
        {"in order over a black slot", inOrder, 0, true},
        {"in order, read back as written", inOrder, 7, false},
        {"bottom up", reversed, 0, false},
        {"a row left out and written last", skipping, 0, false},
        {"rows written twice", twice, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterEditUnload();
        ASSERT_EQ(create(rows, columns), 0);
        TPicture* reference = AllocTPicture(rows, columns);
        ASSERT_TRUE(reference);
        if (c.blackSlotFirst) {
            reditState.curPicture->rowTable[1][3] = TILE_BLACK;
            reference->rowTable[1][3] = TILE_BLACK;
        }
        std::vector<uint32_t> page = drawingRows(rows, n, 116), back(n);
        for (size_t i = 0; i < c.order.size(); i++) {
            int32_t y = c.order[i];
            uint32_t* words = &page[(size_t)y * n];
            if (i > 0 && c.order[i - 1] == y) words[5] ^= 0x00F0F000u; /* the second time */
            ASSERT_EQ(rowIo(REDIT_WRITE_ROW_BITS, y, words), 0) << y;
            ASSERT_EQ(WriteBitmapStringTPicture(reference, (uint32_t)y, 0, words, n), 1);
            if (c.readEvery && i % c.readEvery == 0) {
                ASSERT_EQ(rowIo(REDIT_READ_ROW_BITS, y, back.data()), 0);
                ASSERT_TRUE(std::equal(back.begin(), back.end() - 1, words)) << y;
            }
        }
        ASSERT_EQ(rowIo(REDIT_READ_ROW_BITS, 0, back.data()), 0); /* stores what is held */
        const TPicture* p = reditState.curPicture;
        EXPECT_EQ(realTiles(p), realTiles(reference));
        for (uint32_t i = 0; i < p->tileCount; i++) {
            TileSlot ours = TPictureSlots(p)[i], theirs = TPictureSlots(reference)[i];
            ASSERT_EQ(SlotIsTile(ours), SlotIsTile(theirs)) << "slot " << i;
            if (SlotIsTile(ours))
                ASSERT_EQ(std::memcmp(SlotTile(ours), SlotTile(theirs), sizeof(TPictureTile)), 0)
                    << "tile " << i;
            else
                ASSERT_EQ(SlotBase(ours), SlotBase(theirs)) << "slot " << i;
        }
        FreeTPicture(reference);
    }
}

/* A tile that cannot be had while a band is held: 27 for that row, the rows held before it
 * and the row's words before the tile stored, nothing after it; unloading with a band held
 * leaves no memory behind.  The held rows make two tiles, so the row's tiles need a new pool
 * page at its words 31 and 62. */
TEST_F(Rows, AFailedTileInAHeldBandKeepsTheRowsBeforeIt) {
    const int32_t rows = 64, columns = 2087, n = (columns + 31) / 32;
    std::vector<uint32_t> held(n, 0), ink(n, 0x11111111u), back(n);
    held[0] = held[1] = 0x01020304u;
    std::vector<uint32_t> expected = ink;
    expected[n - 1] &= tailMask(columns);
    std::vector<size_t> prefixes;
    for (long failAt = 1;; failAt++) {
        SCOPED_TRACE(failAt);
        RasterEditUnload();
        ASSERT_EQ(create(rows, columns), 0);
        for (int32_t y = 32; y < 42; y++)
            ASSERT_EQ(rowIo(REDIT_WRITE_ROW_BITS, y, held.data()), 0);
        heapFailAfter(failAt);
        int32_t result = rowIo(REDIT_WRITE_ROW_BITS, 42, ink.data());
        heapFailAfter(0);
        for (int32_t y = 32; y < 42; y++) {
            ASSERT_EQ(rowIo(REDIT_READ_ROW_BITS, y, back.data()), 0);
            ASSERT_EQ(back, held) << y;
        }
        ASSERT_EQ(rowIo(REDIT_READ_ROW_BITS, 42, back.data()), 0);
        if (result == 0) {
            EXPECT_EQ(back, expected);
            break;
        }
        EXPECT_EQ(result, REDIT_RES_MEMORY);
        size_t stored = 0;
        while (stored < (size_t)n && back[stored] == expected[stored])
            stored++;
        prefixes.push_back(stored);
        for (size_t k = stored; k < (size_t)n; k++)
            EXPECT_EQ(back[k], 0u) << "word " << k << " after the tile";
        ASSERT_LT(failAt, 100);
    }
    EXPECT_EQ(prefixes, (std::vector<size_t>{31, 62}));
    long blocks = heapLiveBlocks(heapProcess());
    ASSERT_EQ(create(rows, columns), 0);
    ASSERT_EQ(rowIo(REDIT_WRITE_ROW_BITS, 0, held.data()), 0);
    RasterEditUnload();
    EXPECT_LE(heapLiveBlocks(heapProcess()), blocks) << "the held rows outlived the engine";
}

} // namespace
