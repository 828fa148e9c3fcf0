/*
 * Run lists and row access: round trips against the reference model, the writers' slot
 * handling, the run-list transforms and their out-of-memory paths.
 */
#include "refmodel.h"

#include <functional>

using namespace refmodel;

namespace {

std::vector<int32_t> readRow(const TPicture* p, int y, int first, int last,
                             sline** lastEnd = nullptr) {
    std::vector<int32_t> out((size_t)(last - first + 1) + 5, 12345);
    ReadSlineTPicture(p, (uint32_t)y, out.data(), (uint32_t)first, (uint32_t)last, lastEnd);
    size_t n = 0;
    while (out[n] != -1)
        n += 2;
    out.resize(n + 2);
    return out;
}

class RowsProperty : public testing::TestWithParam<Size> {};

} // namespace

TEST_P(RowsProperty, RunsAndPackedRowsReadBackIdentical) {
    RastHeapScope heap;
    Size sz = GetParam();
    for (uint32_t seed = 1; seed <= 3; seed++) {
        SCOPED_TRACE(seed);
        Bitmap b = randomBitmap(sz.rows, sz.columns, seed * 7919 + sz.columns);
        TPicture* byRuns = toPictureByRuns(b);
        TPicture* byWords = toPictureByWords(b);
        ASSERT_TRUE(samePixels(byRuns, b));
        ASSERT_TRUE(samePixels(byWords, b));
        std::mt19937 rng(seed);
        for (int y = 0; y < b.rows; y++) {
            ASSERT_EQ(readRow(byRuns, y, 0, b.columns - 1), rowRuns(b, y)) << "row " << y;
            int first = (int)(rng() % b.columns);
            int last = first + (int)(rng() % (b.columns - first));
            ASSERT_EQ(readRow(byWords, y, first, last), rowRuns(b, y, first, last))
                << "row " << y << " span " << first << ".." << last;
            std::vector<uint32_t> words(rowWords(b, y).size(), 0);
            ReadBitmapStringTPicture(byWords, (uint32_t)y, 0, (uint32_t)b.columns - 1, nullptr,
                                     words.data());
            ASSERT_EQ(words, rowWords(b, y)) << "row " << y;
        }
        FreeTPicture(byRuns);
        FreeTPicture(byWords);
    }
    EXPECT_EQ(heapLiveBlocks(rastHeap), 0);
}

TEST_P(RowsProperty, WritersAgreeWithTheModelOverMixedSlots) {
    RastHeapScope heap;
    Size sz = GetParam();
    Bitmap b = randomBitmap(sz.rows, sz.columns, 99 + sz.rows);
    TPicture* p = toPicture(b);
    ASSERT_NE(p, nullptr);
    std::mt19937 rng(5);
    int steps = std::min(4000, 40 * sz.rows);
    for (int i = 0; i < steps; i++) {
        int y = (int)(rng() % b.rows);
        int colour = (int)(rng() % 3); // 2 clears, like 0
        int x0 = (int)(rng() % b.columns);
        int x1 = x0 + (int)(rng() % std::min(b.columns - x0, 1 + (int)(rng() % 100)));
        switch (rng() % 3) {
        case 0: {
            std::vector<int32_t> runs = {x0, x1 + 1};
            if (x1 + 3 < b.columns) runs.insert(runs.end(), {x1 + 2, b.columns + 40}); // clipped
            runs.insert(runs.end(), {-1, -1});
            ASSERT_EQ(WriteSlineTPicture(p, (uint32_t)y, runs.data(), colour), 1);
            if (x1 + 3 < b.columns) b.fillRect(x1 + 2, y, b.columns - 1, y, colour == 1);
            break;
        }
        case 1:
            ASSERT_EQ(WriteSliceTPicture(p, (uint32_t)y, (uint32_t)x0, (uint32_t)x1, colour), 1);
            break;
        default: {
            // the same span as a column range of rows
            int r0 = (int)(rng() % b.rows), r1 = r0 + (int)(rng() % (b.rows - r0));
            std::vector<int32_t> runs = {r0, r1 + 1, -1, -1};
            int c = colour == 2 ? 0 : colour;
            ASSERT_EQ(WriteColumnSlineTPicture(p, (uint32_t)x0, runs.data(), c), 1);
            b.fillRect(x0, r0, x0, r1, c);
            continue;
        }
        }
        b.fillRect(x0, y, x1, y, colour == 1);
    }
    EXPECT_TRUE(samePixels(p, b));
    FreeTPicture(p);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RowsProperty, testing::ValuesIn(kPropertySizes), sizeName);

TEST(ReadSline, EdgesOfTheSpan) {
    RastHeapScope heap;
    Bitmap b(3, 100);
    b.fillRect(0, 1, 99, 1, 1);  // row 1 black through uniform and stored slots
    b.fillRect(30, 2, 40, 2, 1); // row 2 crosses a word boundary
    TPicture* p = toPicture(b);
    p->rowTable[0][1] = TILE_BLACK;  // a black slot in row 0 (rows 0..31 of columns 32..63)
    p->rowTable[0][1] |= TILE_SAVED; // marks never matter to readers
    b.fillRect(32, 0, 63, 2, 1);

    sline* end = nullptr;
    std::vector<int32_t> none = readRow(p, 0, 0, 20, &end);
    EXPECT_EQ(none, (std::vector<int32_t>{-1, -1}));
    EXPECT_EQ(*end, -1);

    struct {
        int y, first, last;
        std::vector<int32_t> runs;
    } cases[] = {
        {1, 0, 99, {0, 100, -1, -1}},  {1, 5, 70, {5, 71, -1, -1}},   {0, 33, 62, {33, 63, -1, -1}},
        {0, 20, 80, {32, 64, -1, -1}}, {2, 31, 31, {31, 32, -1, -1}}, {2, 35, 36, {35, 37, -1, -1}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << " " << c.first << ".." << c.last);
        sline* le = nullptr;
        std::vector<int32_t> got = readRow(p, c.y, c.first, c.last, &le);
        EXPECT_EQ(got, c.runs);
        EXPECT_EQ(got, rowRuns(b, c.y, c.first, c.last));
        EXPECT_EQ(*le, c.runs[1]);
    }
    FreeTPicture(p);
}

/* White tiles between inked ones are passed over without being read: runs that end at a tile's
 * last column, start at the first column after white tiles, or lie in the span's first or last
 * tile read back as the pixels say, whatever the span. */
TEST(ReadSline, WhiteTilesBetweenRuns) {
    RastHeapScope heap;
    Bitmap b(2, 320);
    b.fillRect(0, 0, 31, 0, 1);    // ends at its tile's last column
    b.fillRect(128, 0, 130, 0, 1); // after three white tiles
    b.fillRect(190, 0, 225, 0, 1); // across a tile edge
    b.fillRect(319, 0, 319, 0, 1); // the last column
    b.fillRect(64, 1, 64, 1, 1);   // row 1 alone inks the tile of columns 64..95
    TPicture* p = toPicture(b);
    ASSERT_TRUE(SlotIsWhite(p->rowTable[0][1]) && SlotIsWhite(p->rowTable[0][8]));
    for (auto [first, last] : std::vector<std::pair<int, int>>{
             {0, 319}, {1, 318}, {32, 127}, {33, 130}, {40, 200}, {96, 319}, {226, 319}, {0, 0}})
        for (int y : {0, 1}) {
            SCOPED_TRACE(testing::Message() << y << " " << first << ".." << last);
            EXPECT_EQ(readRow(p, y, first, last), rowRuns(b, y, first, last));
        }
    FreeTPicture(p);
}

/* Stretches of white tiles of every length up to nine, some of them marked saved, are passed
 * over several at a time: an inked tile right after a stretch, or a run ending at the span's
 * last tile, is still read whatever the span's first and last column. */
TEST(ReadSline, LongStretchesOfWhiteTiles) {
    RastHeapScope heap;
    Bitmap b(1, 2048);
    int tile = 0;
    for (int gap = 0; gap <= 9; gap++) {
        tile += gap;
        b.fillRect(tile * 32 + gap, 0, tile * 32 + gap + 2, 0, 1); // one inked tile
        tile++;
    }
    b.fillRect(2047, 0, 2047, 0, 1); // after nine more white tiles
    TPicture* p = toPicture(b);
    for (int k = 0; k < 64; k += 3)
        if (SlotIsWhite(p->rowTable[0][k])) p->rowTable[0][k] |= TILE_SAVED;
    ASSERT_TRUE(SlotIsWhite(p->rowTable[0][45]) && SlotIsWhite(p->rowTable[0][62]));
    for (int first : {0, 1, 31, 32, 100, 700})
        for (int last : {2047, 2046, 2015, 1984, 1983, 1100}) {
            SCOPED_TRACE(testing::Message() << first << ".." << last);
            EXPECT_EQ(readRow(p, 0, first, last), rowRuns(b, 0, first, last));
        }
    FreeTPicture(p);
}

TEST(WriteSline, UniformSlotsAreSkippedOrSplitKeepingTheirMark) {
    RastHeapScope heap;
    TPicture* p = AllocTPicture(32, 96);
    p->rowTable[0][0] = TILE_BLACK;
    p->rowTable[0][2] = TILE_BLACK | TILE_SAVED;
    long blocks = heapLiveBlocks(p->tilePool.heap);
    int32_t black[] = {0, 32, -1, -1};
    int32_t white[] = {40, 50, -1, -1};
    ASSERT_EQ(WriteSlineTPicture(p, 3, black, 1), 1);
    ASSERT_EQ(WriteSlineTPicture(p, 3, white, 0), 1);
    EXPECT_EQ(p->rowTable[0][0], TILE_BLACK);
    EXPECT_EQ(p->rowTable[0][1], TILE_WHITE);
    EXPECT_EQ(heapLiveBlocks(p->tilePool.heap), blocks);

    int32_t clear[] = {64, 65, -1, -1};
    ASSERT_EQ(WriteSlineTPicture(p, 7, clear, 0), 1);
    TileSlot s = p->rowTable[0][2];
    ASSERT_TRUE(SlotIsTile(s));
    EXPECT_TRUE(SlotIsSaved(s));
    EXPECT_EQ(pixelOf(p, 64, 7), 0);
    EXPECT_EQ(pixelOf(p, 65, 7), 1);
    EXPECT_EQ(pixelOf(p, 64, 8), 1);

    int32_t past[] = {96, 100, 0, 5, -1, -1}; // the first start at the width ends the list
    ASSERT_EQ(WriteSlineTPicture(p, 9, past, 1), 1);
    EXPECT_EQ(pixelOf(p, 40, 9), 0);
    int32_t boundary[] = {33, 64, -1, -1}; // ends exactly at a word boundary
    ASSERT_EQ(WriteSlineTPicture(p, 9, boundary, 1), 1);
    Bitmap row = fromPicture(p);
    EXPECT_EQ(rowRuns(row, 9), (std::vector<int32_t>{0, 32, 33, 96, -1, -1}));
    FreeTPicture(p);
}

TEST(WriteSline, FailedTileLeavesEarlierRunsAndAValidPicture) {
    RastHeapScope heap;
    TPicture* p = AllocTPicture(40, 200);
    int32_t runs[] = {0, 10, 70, 80, 130, 140, -1, -1};
    ErrorLog log;
    heapFailAfter(2); // one run of tile pages comes, the next does not
    ASSERT_NE(AllocTileBlock(p), nullptr);
    while (p->tilePool.spare > 0 || p->tilePool.used + 1 < p->tilePool.perPage)
        AllocTileBlock(p); // one block left
    EXPECT_EQ(WriteSlineTPicture(p, 0, runs, 1), 0);
    heapFailAfter(0);
    EXPECT_EQ(log.last().name, "AllocTPictureTile");
    EXPECT_EQ(rastGetError(), RAST_ERR_MEMORY);
    EXPECT_TRUE(SlotIsTile(p->rowTable[0][0]));
    EXPECT_EQ(p->rowTable[0][2], TILE_WHITE);
    EXPECT_EQ(p->rowTable[0][4], TILE_WHITE);
    ASSERT_EQ(WriteSlineTPicture(p, 0, runs, 1), 1);
    Bitmap b(40, 200);
    for (int i = 0; runs[i] != -1; i += 2)
        b.fillRect(runs[i], 0, runs[i + 1] - 1, 0, 1);
    EXPECT_TRUE(samePixels(p, b));
    FreeTPicture(p);
}

TEST(WriteColumn, SpansTileRowsAndIgnoresOtherColours) {
    RastHeapScope heap;
    TPicture* p = AllocTPicture(100, 40);
    p->rowTable[1][1] = TILE_BLACK;
    int32_t runs[] = {5, 70, 90, 91, -1, -1};
    ASSERT_EQ(WriteColumnSlineTPicture(p, 33, runs, 1), 1);
    ASSERT_EQ(WriteColumnSlineTPicture(p, 33, runs, 7), 1); // changes nothing
    EXPECT_EQ(p->rowTable[1][1], TILE_BLACK);               // already black: untouched
    Bitmap b(100, 40);
    b.fillRect(32, 32, 39, 63, 1);
    b.fillRect(33, 5, 33, 69, 1);
    b.set(33, 90, 1);
    EXPECT_TRUE(samePixels(p, b));
    int32_t clear[] = {40, 41, -1, -1};
    ASSERT_EQ(WriteColumnSlineTPicture(p, 35, clear, 0), 1);
    b.set(35, 40, 0);
    EXPECT_TRUE(samePixels(p, b));
    FreeTPicture(p);
}

TEST(Sline, AllocationSizesAndFailures) {
    RastHeapScope heap;
    ErrorLog log;
    sline* s = alloc_sline(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(heapBlockSize(s), 5 * sizeof(sline));
    EXPECT_NE(free_sline(s), 0);
    s = alloc_sline(1000);
    EXPECT_EQ(heapBlockSize(s), 1005 * sizeof(sline));
    free_sline(s);
    EXPECT_TRUE(log.empty());

    EXPECT_EQ(alloc_sline(-1), nullptr);
    EXPECT_EQ(log.last().code, RAST_ERR_SIZE);
    EXPECT_EQ(log.last().name, "alloc_sline");
    heapFailAfter(1);
    EXPECT_EQ(alloc_sline(10), nullptr);
    heapFailAfter(0);
    EXPECT_EQ(log.last().code, RAST_ERR_MEMORY);
    EXPECT_EQ(log.last().name, "alloc_sline");
    EXPECT_EQ(heapLiveBlocks(rastHeap), 0);
}

TEST(Sline, MergeVectors) {
    struct {
        std::vector<int32_t> src, merged;
    } cases[] = {
        {{2, 5, 5, 8, -1, -1}, {2, 8, -1, -1}},
        {{3, 3, -1, -1}, {3, 4, -1, -1}},
        {{1, 4, 2, 3, -1, -1}, {1, 4, -1, -1}},
        {{0, 2, 4, 6, 5, 9, 12, 12, -1, -1}, {0, 2, 4, 9, 12, 13, -1, -1}},
        {{-1, -1}, {-1, -1, -1}},
    };
    for (auto& c : cases) {
        std::vector<int32_t> dst(c.src.size() + 4, 777);
        MergeSline(c.src.data(), dst.data());
        dst.resize(c.merged.size());
        EXPECT_EQ(dst, c.merged);
    }
}

TEST(Sline, Transforms) {
    int32_t runs[] = {3, 5, 10, 20, -1, -1};
    OffsetSline(runs, -3);
    EXPECT_EQ(std::vector<int32_t>(runs, runs + 6), (std::vector<int32_t>{0, 2, 7, 17, -1, -1}));
    int32_t copy[6];
    CopySline(runs, copy);
    EXPECT_EQ(std::vector<int32_t>(copy, copy + 6), std::vector<int32_t>(runs, runs + 6));

    int32_t half[] = {3, 8, 101, 1001, -1, -1};
    ScaleSlineFixed(half, 16384);
    EXPECT_EQ(std::vector<int32_t>(half, half + 6), (std::vector<int32_t>{1, 4, 50, 500, -1, -1}));
    // products beyond 32 bits: 200000 * 2.0 must not wrap
    int32_t big[] = {200000, 2000000, -1, -1};
    ScaleSlineFixed(big, 65536);
    EXPECT_EQ(big[0], 400000);
    EXPECT_EQ(big[1], 4000000);

    struct {
        std::vector<int32_t> src;
        double scale, shift;
        int32_t limit;
        std::vector<int32_t> dst;
    } cases[] = {
        {{0, 2, 4, 6, -1, -1}, 1.0, 3.0, 100, {1, 3, -1, -1}}, // ends at or left of 0 dropped
        {{1, 10, -1, -1}, 2.0, 5.0, 100, {0, 15, -1, -1}},     // start clamped to 0
        {{1, 3, 10, 20, 30, 40, -1, -1}, 1.0, 0.0, 15, {1, 3, 10, 15, -1, -1}}, // cut at limit
        {{1, 3, 20, 30, -1, -1}, 1.0, 0.0, 15, {1, 3, -1, -1}},   // start beyond limit ends
        {{1, 2, -1, -1}, 1.5, 0.0, 100, {2, 3, -1, -1}},          // rounding half up
        {{0, 2, 5, 9, -1, -1}, 1e12, 0.0, 100, {0, 100, -1, -1}}, // far beyond: cut, no wrap
    };
    for (auto& c : cases) {
        std::vector<int32_t> dst(c.src.size() + 2, 777);
        ScaleSline(c.src.data(), dst.data(), c.scale, c.shift, c.limit);
        dst.resize(c.dst.size());
        EXPECT_EQ(dst, c.dst);
    }
}

TEST(MaskTables, FollowTheirRules) {
    for (int k = 0; k <= 35; k++) {
        uint32_t m = 0;
        for (int c = k; c < 32; c++)
            m |= wordBit(c);
        EXPECT_EQ(PixelMaskTable[k], m) << k;
    }
    for (int k = 0; k < 34; k++)
        EXPECT_EQ(PixelBitTable[k], k < 32 ? wordBit(k) : 0u) << k;
    EXPECT_EQ(RunMaskTable[0], 0u);
    EXPECT_EQ(RunMaskTable[1057], 0xFFFFFFFFu);
    for (int s = 0; s < 32; s++)
        for (int len = 1; len <= 32 - s; len++) {
            uint32_t m = 0;
            for (int c = s; c < s + len; c++)
                m |= wordBit(c);
            ASSERT_EQ(RunMaskTable[s * 32 + len], m) << s << " " << len;
            ASSERT_EQ(RunMaskTable[1057 - (s * 32 + len)], ~m) << s << " " << len;
        }
}

TEST(RowWriters, EveryTileFailureLeavesAValidPicture) {
    RastHeapScope heap;
    Bitmap base = randomBitmap(96, 200, 70);
    std::vector<uint32_t> words(7);
    for (size_t i = 0; i < words.size(); i++)
        words[i] = 0x01234567u * (uint32_t)(i + 1);
    int32_t column[] = {3, 90, -1, -1};
    struct {
        const char* what;
        std::function<int(TPicture*)> write;
        std::function<void(Bitmap&)> model;
    } cases[] = {
        {"slice", [](TPicture* p) { return WriteSliceTPicture(p, 40, 3, 190, 1); },
         [](Bitmap& b) { b.fillRect(3, 40, 190, 40, 1); }},
        {"clear slice", [](TPicture* p) { return WriteSliceTPicture(p, 40, 3, 190, 0); },
         [](Bitmap& b) { b.fillRect(3, 40, 190, 40, 0); }},
        {"column", [&](TPicture* p) { return WriteColumnSlineTPicture(p, 77, column, 1); },
         [](Bitmap& b) { b.fillRect(77, 3, 77, 89, 1); }},
        {"words", [&](TPicture* p) { return WriteBitmapStringTPicture(p, 50, 0, words.data(), 7); },
         [&](Bitmap& b) {
             for (int x = 0; x < 200; x++)
                 b.set(x, 50, (words[x / 32] & wordBit(x % 32)) != 0);
         }},
        {"or words", [&](TPicture* p) { return OrBitmapStringTPicture(p, 50, 0, words.data(), 7); },
         [&](Bitmap& b) {
             for (int x = 0; x < 200; x++)
                 if (words[x / 32] & wordBit(x % 32)) b.set(x, 50, 1);
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bitmap white(96, 200), black(96, 200, 1);
        for (const Bitmap* start : {&base, &white, &black})
            for (long n = 1;; n++) {
                Bitmap expect = *start;
                c.model(expect);
                TPicture* p = toPicture(*start);
                takeCarvedRoom(p);
                ErrorLog log;
                heapFailAfter(n);
                int ok = c.write(p);
                heapFailAfter(0);
                // each pixel holds its old or its new value
                Bitmap got = fromPicture(p);
                for (size_t i = 0; i < got.px.size(); i++)
                    ASSERT_TRUE(got.px[i] == start->px[i] || got.px[i] == expect.px[i]);
                FreeTPicture(p);
                if (ok) {
                    EXPECT_TRUE(got == expect);
                    break;
                }
                EXPECT_EQ(log.last().name, "AllocTPictureTile");
            }
    }
}

namespace {

/* Sorted runs for one row of `columns` pixels: mostly short runs a few pixels apart (several to
 * a word), now and then a long one across words, the last one at times reaching past the
 * width (the writer clips it). */
std::vector<int32_t> rowOfRuns(int columns, std::mt19937& rng) {
    std::vector<int32_t> runs;
    for (int x = (int)(rng() % 8); x < columns;) {
        int len = rng() % 6 ? 1 + (int)(rng() % 5) : 20 + (int)(rng() % 90);
        runs.push_back(x);
        runs.push_back(x + len < columns || rng() % 2 ? x + len : columns + 50);
        x += len + 1 + (int)(rng() % 6);
    }
    runs.insert(runs.end(), {-1, -1});
    return runs;
}

} // namespace

/* Rows of many runs, set or cleared, at every edge width over drawings with uniform slots,
 * marks and dirty margins: the pixels follow the model, and a uniform slot becomes a tile
 * exactly when a run changes one of its pixels, keeping its mark. */
TEST(WriteSline, ManyRunsPerWordAtEdgeWidths) {
    RastHeapScope heap;
    for (int columns : kEdgeWidths)
        for (uint32_t seed = 1; seed <= 4; seed++) {
            SCOPED_TRACE(testing::Message() << columns << " columns, seed " << seed);
            const int rows = 70, colour = seed % 2, words = (columns + 31) / 32;
            Bitmap b =
                seed < 3 ? drawnBitmap(rows, columns, seed) : randomBitmap(rows, columns, seed);
            TPicture* p = toPicture(b);
            scribbleMargin(p, seed);
            std::mt19937 rng(seed);
            for (uint32_t i = 0; i < p->tileCount; i++)
                if (rng() % 3 == 0) TPictureSlots(p)[i] |= TILE_SAVED;
            std::vector<TileSlot> before(TPictureSlots(p), TPictureSlots(p) + p->tileCount);
            std::vector<bool> touched(p->tileCount, false);
            for (int y = 0; y < rows; y++) {
                std::vector<int32_t> runs = rowOfRuns(columns, rng);
                ASSERT_EQ(WriteSlineTPicture(p, y, runs.data(), colour), 1);
                for (size_t i = 0; runs[i] != -1; i += 2)
                    for (int x = runs[i]; x < std::min(runs[i + 1], columns); x++) {
                        b.set(x, y, colour);
                        touched[(size_t)(y / 32) * words + x / 32] = true;
                    }
            }
            ASSERT_TRUE(samePixels(p, b));
            for (uint32_t i = 0; i < p->tileCount; i++) {
                TileSlot was = before[i], now = TPictureSlots(p)[i];
                bool split = touched[i] && (colour ? SlotIsWhite(was) : SlotIsBlack(was));
                ASSERT_EQ(SlotIsTile(now), SlotIsTile(was) || split) << "slot " << i;
                ASSERT_EQ(SlotIsSaved(now), SlotIsSaved(was)) << "slot " << i;
                if (!SlotIsTile(now)) {
                    ASSERT_EQ(now, was) << "slot " << i;
                }
            }
            FreeTPicture(p);
        }
}

/* Setting many runs over white, black and stored slots while the n-th new tile cannot be had:
 * the pixels of every word before the slot that needed it are written and none from that word
 * on, as when the runs are written one after another. */
TEST(WriteSline, FailedTileStopsTheRowAtItsWord) {
    RastHeapScope heap;
    const int columns = 20 * 32;
    std::mt19937 rng(4);
    for (int round = 0; round < 20; round++) {
        std::vector<int32_t> runs = rowOfRuns(columns, rng);
        Bitmap start(64, columns);
        std::vector<int> kind(20); /* 0 white, 1 black, 2 stored */
        for (int k = 0; k < 20; k++) {
            kind[(size_t)k] = (int)(rng() % 3);
            if (kind[(size_t)k] == 1) start.fillRect(32 * k, 32, 32 * k + 31, 63, 1);
            if (kind[(size_t)k] == 2) start.set(32 * k + 7, 33, 1);
        }
        /* the white slots the runs meet, in order */
        std::vector<int> splits;
        for (size_t i = 0; runs[i] != -1; i += 2)
            for (int x = runs[i]; x < std::min(runs[i + 1], columns); x++)
                if (kind[(size_t)x / 32] == 0 && (splits.empty() || splits.back() != x / 32))
                    splits.push_back(x / 32);
        for (size_t n = 1; n <= splits.size() + 1; n++) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", failing tile " << n);
            TPicture* p = toPicture(start);
            /* n - 1 blocks on the free list and none left on the last page: the n-th new
             * tile needs a page, which cannot be had */
            std::vector<TPictureTile*> spare;
            for (int i = 0; i < 25; i++)
                spare.push_back(AllocTileBlock(p));
            takeCarvedRoom(p);
            for (size_t i = 0; i + 1 < n; i++)
                FreeTileBlock(p, spare[i]);
            heapFailAfter(1);
            int ok = WriteSlineTPicture(p, 40, runs.data(), 1);
            heapFailAfter(0);
            int stop = n <= splits.size() ? splits[n - 1] : 20;
            ASSERT_EQ(ok, n > splits.size() ? 1 : 0);
            Bitmap want = start;
            for (size_t i = 0; runs[i] != -1; i += 2)
                for (int x = runs[i]; x < std::min(runs[i + 1], columns); x++)
                    if (x / 32 < stop) want.set(x, 40, 1);
            ASSERT_TRUE(samePixels(p, want));
            FreeTPicture(p);
        }
    }
}
