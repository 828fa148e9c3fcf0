/*
 * The tiled picture: layout, allocation limits, copy, resize, bounds, statistics, the picture
 * entries of the rast interface, and their out-of-memory paths.
 */
#include "refmodel.h"

#include <cmath>
#include <functional>

using namespace refmodel;

// 33 rows need 2 tile rows and 65 columns need 3 tile columns, giving six slots in one array, row
// after row, with the row table pointing into it.
TEST(Picture, LayoutOfAFreshPicture) {
    long heaps = heapLiveHeaps();
    TPicture* p = AllocTPicture(33, 65);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->magic, TPICTURE_MAGIC);
    EXPECT_EQ(p->tileColumns, 3u);
    EXPECT_EQ(p->tileRows, 2u);
    EXPECT_EQ(p->tileCount, 6u);
    EXPECT_EQ(p->rowTable[1], p->rowTable[0] + 3);
    // the row table has room for max(tile rows, tile columns) entries inside the header block
    EXPECT_EQ(heapBlockSize(p), sizeof(TPicture) + 3 * sizeof(TileSlot*));
    for (uint32_t i = 0; i < p->tileCount; i++)
        EXPECT_EQ(TPictureSlots(p)[i], TILE_WHITE);
    EXPECT_EQ(p->undoList, nullptr);
    EXPECT_EQ(p->undoOn, 0);
    // A stored tile is 32 words of 4 bytes.
    EXPECT_EQ(p->tilePool.blockSize, 128);
    EXPECT_EQ(p->tilePool.perPage, 31);
    // A picture brings one heap of its own, and freeing the picture must give that heap back.
    // Freeing null is accepted, which the failure cases at the end of these tests rely on.
    EXPECT_EQ(heapLiveHeaps(), heaps + 1);
    FreeTPicture(p);
    EXPECT_EQ(heapLiveHeaps(), heaps);
    FreeTPicture(nullptr);
}

TEST(Picture, SizesAtTheInterface) {
    // Sizes round to the nearest integer: 99.5 and 100.49 both give 100. One side may round to 0,
    // but not both; 2^31, negative values and NaN are refused.
    struct {
        double rows, columns;
        bool made;
        uint32_t r, c;
    } cases[] = {
        {99.5, 100.49, true, 100, 100},
        {0.4, 7.0, true, 0, 7}, // rows rounding to 0: a picture without tiles
        {1.0, 0.0, true, 1, 0},
        {16777216.0, 1.0, true, 16777216u, 1},
        {2147483648.0, 1.0, false, 0, 0},
        {1.0, 2147483648.0, false, 0, 0},
        {-1.0, 5.0, false, 0, 0},
        {NAN, 5.0, false, 0, 0},
        {0.0, 0.0, false, 0, 0},
        {2147483647.0, 2147483647.0, false, 0, 0}, // tile count overflows 32 bits
        {1048576.0, 1048576.0, false, 0, 0},       // 2^30 tiles: slot array would reach 8 GiB
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.columns);
        ErrorLog log;
        long heaps = heapLiveHeaps();
        TPicture* p = rastAllocImage(c.rows, c.columns);
        EXPECT_EQ(p != nullptr, c.made);
        if (p) {
            EXPECT_EQ(p->rows, c.r);
            EXPECT_EQ(p->columns, c.c);
            EXPECT_DOUBLE_EQ(rastGetImageHeight(p), c.r);
            EXPECT_DOUBLE_EQ(rastGetImageWidth(p), c.c);
            // One empty side is enough to leave the picture without tiles, even though the other
            // side keeps its size.
            if (c.r == 0 || c.c == 0) {
                EXPECT_EQ(p->tileCount, 0u);
            }
            FreeTPicture(p);
        } else {
            EXPECT_EQ(rastGetError(), RAST_ERR_SIZE);
            // A refused size must not leave a heap behind.
            EXPECT_EQ(heapLiveHeaps(), heaps);
        }
    }
}

TEST(Picture, CopyDropsMarksAndUndoAndIsIndependent) {
    RastHeapScope heap;
    Bitmap b = randomBitmap(70, 90, 4);
    TPicture* p = toPicture(b);
    rastSetImageDPI(p, 300, 400);
    UndoProtectTPicture(p);
    ASSERT_EQ(rastNotImage(p), 1); // every slot now carries TILE_SAVED
    TPicture* c = rastCopyImage(p);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->undoList, nullptr);
    EXPECT_EQ(c->undoOn, 0);
    EXPECT_FLOAT_EQ(c->rowDPI, 300.0f);
    EXPECT_FLOAT_EQ(c->columnDPI, 400.0f);
    for (uint32_t i = 0; i < c->tileCount; i++) {
        TileSlot s = TPictureSlots(c)[i];
        EXPECT_FALSE(SlotIsSaved(s));
        if (SlotIsTile(s)) {
            // Bases are compared because the slots of p carry TILE_SAVED: the raw values would
            // differ even if both pictures shared the tile.
            EXPECT_NE(SlotBase(s), SlotBase(TPictureSlots(p)[i]));
        }
    }
    // Taken after the inversion, so the copy is held to the current content of p and not to b.
    Bitmap inv = fromPicture(p);
    EXPECT_TRUE(samePixels(c, inv));
    // Blackens row 3 of the copy from column 0 to 89; p must not change with it.
    ASSERT_EQ(WriteSliceTPicture(c, 3, 0, 89, 1), 1);
    EXPECT_TRUE(samePixels(p, inv));
    FreeTPicture(p);
    FreeTPicture(c);

    // Created this late so that it holds nothing but the error of the null call, which must carry
    // the name of the interface entry.
    ErrorLog log;
    EXPECT_EQ(rastCopyImage(nullptr), nullptr);
    EXPECT_EQ(log.last().name, "rastCopyImage");
}

TEST(Picture, ResizeKeepsWholeTilesAtTheOrigin) {
    RastHeapScope heap;
    Bitmap b = randomBitmap(64, 64, 6);
    // The black square lies exactly in the part that the cut to 40x40 hides, so losing it would
    // show after growing back.
    b.fillRect(40, 40, 63, 63, 1);
    TPicture* p = toPicture(b);
    // On success the resize takes over the given picture, so p is replaced by the result and the
    // old pointer must not be used or freed again.
    p = rastResizeImage(p, 40, 40);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->rows, 40u);
    p = rastResizeImage(p, 64, 64);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(samePixels(p, b)); // the edge tiles stayed whole

    // 20x20 keeps a single tile, so the other three are lost. 64.4 and 63.6 both round to 64.
    p = rastResizeImage(p, 20, 20);
    p = rastResizeImage(p, 64.4, 63.6);
    ASSERT_NE(p, nullptr);
    // The surviving tile is whole: pixels 20 to 31 come back too, although they were outside the
    // 20x20 picture. The regrown tiles are white.
    Bitmap kept(64, 64);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++)
            kept.set(x, y, b.get(x, y));
    EXPECT_TRUE(samePixels(p, kept));
    FreeTPicture(p);
}

TEST(Picture, ResizeOfARecordingPicture) {
    RastHeapScope heap;
    Bitmap b = randomBitmap(64, 64, 7);
    TPicture* p = toPicture(b);
    rastSetImageDPI(p, 200, 100);
    UndoProtectTPicture(p);
    ASSERT_EQ(rastNotImage(p), 1);
    TPicture* r = rastResizeImage(p, 96, 80);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r->undoList, nullptr);
    EXPECT_EQ(r->undoOn, 1);
    // Recording goes on, but the inversion made before the resize can no longer be undone: the
    // list starts out empty and no slot is marked as saved.
    EXPECT_EQ(r->undoCount, 0u);
    EXPECT_FLOAT_EQ(r->rowDPI, 200.0f);
    for (uint32_t i = 0; i < r->tileCount; i++)
        EXPECT_FALSE(SlotIsSaved(TPictureSlots(r)[i]));
    // it records afresh: an inversion then an undo gives the resized content back
    Bitmap before = fromPicture(r);
    ASSERT_EQ(rastNotImage(r), 1);
    // The inversion touches each slot once, so a 96x80 picture of 3x3 tiles gives nine entries.
    EXPECT_EQ(r->undoCount, r->tileCount);
    UndoToggleTPicture(r);
    EXPECT_TRUE(samePixels(r, before));
    FreeTPicture(r);
}

TEST(Picture, ResizeFailuresKeepTheGivenPictureAndItsUndo) {
    RastHeapScope heap;
    Bitmap b = randomBitmap(100, 100, 8);
    // Fails the first allocation of the resize, then the second and so on, until n is larger than
    // the number it makes and the call succeeds. That success is the way out of the loop.
    for (long n = 1;; n++) {
        TPicture* p = toPicture(b);
        UndoProtectTPicture(p);
        ASSERT_EQ(rastNotImage(p), 1);
        uint32_t entries = p->undoCount;
        ErrorLog log;
        heapFailAfter(n);
        TPicture* r = rastResizeImage(p, 120, 130);
        heapFailAfter(0);
        if (r) {
            // Only the result is freed, because the successful resize has already taken p over.
            FreeTPicture(r);
            break;
        }
        EXPECT_EQ(rastGetError(), RAST_ERR_MEMORY);
        EXPECT_EQ(p->undoCount, entries) << n;
        // The kept history must still work: undoing the inversion has to bring back b, not just
        // leave the entry count intact.
        UndoToggleTPicture(p);
        EXPECT_TRUE(samePixels(p, b));
        FreeTPicture(p);
    }
    ErrorLog log;
    TPicture* p = AllocTPicture(5, 5);
    // 3e9 is beyond the largest side that is accepted.
    EXPECT_EQ(rastResizeImage(p, 3e9, 5), nullptr);
    EXPECT_EQ(log.last().code, RAST_ERR_SIZE);
    EXPECT_EQ(log.last().name, "rastResizeImage");
    // Both arguments are bad here; the picture is checked before the size, so the picture error
    // wins.
    EXPECT_EQ(rastResizeImage(nullptr, 3e9, 5), nullptr);
    EXPECT_EQ(log.last().code, RAST_ERR_IMAGE);
    EXPECT_EQ(p->rows, 5u); // still valid and owned by the caller
    FreeTPicture(p);
}

TEST(Picture, ContentBounds) {
    RastHeapScope heap;
    // Bounds go by tiles and are cut at the picture edge. Pixel (49, 49) lies in the tile from 32
    // to 63, which ends at 49 in a 50x50 picture; (40, 3) and (5, 45) together reach both tile
    // columns and both tile rows. A blank picture gives four zeros.
    struct {
        std::vector<std::pair<int, int>> pixels;
        double xmin, ymin, xmax, ymax;
    } cases[] = {
        {{{0, 0}}, 0, 0, 31, 31},
        {{{49, 49}}, 32, 32, 49, 49},
        {{}, 0, 0, 0, 0},
        {{{40, 3}, {5, 45}}, 0, 0, 49, 49},
    };
    for (auto& c : cases) {
        TPicture* p = AllocTPicture(50, 50);
        for (auto [x, y] : c.pixels)
            WriteSliceTPicture(p, (uint32_t)y, (uint32_t)x, (uint32_t)x, 1);
        double v[4];
        ASSERT_EQ(rastGetImageBounds(p, &v[0], &v[1], &v[2], &v[3]), 1);
        EXPECT_EQ(std::vector<double>(v, v + 4),
                  (std::vector<double>{c.xmin, c.ymin, c.xmax, c.ymax}));
        FreeTPicture(p);
    }
    ErrorLog log;
    TPicture* p = AllocTPicture(5, 5);
    double v;
    // One null output pointer is enough for a refusal.
    EXPECT_EQ(rastGetImageBounds(p, &v, &v, nullptr, &v), 0);
    EXPECT_EQ(log.last().code, RAST_ERR_NULL);
    FreeTPicture(p);
}

TEST(Picture, ResolutionAndNullPictures) {
    TPicture* p = rastAllocImage(10, 10);
    EXPECT_EQ(rastGetImageRowDPI(p), 0.0);
    ASSERT_EQ(rastSetImageDPI(p, 300.1, 299.9), 1);
    // The resolution is stored as a float, so 300.1 comes back as the nearest float; comparing
    // with the double 300.1 would fail.
    EXPECT_EQ(rastGetImageRowDPI(p), (double)300.1f);
    EXPECT_EQ(rastGetImageColumnDPI(p), (double)299.9f);
    // The new picture takes its size and resolution from p.
    TPicture* q = rastAllocRegisterImage(p);
    EXPECT_EQ(q->rowDPI, p->rowDPI);
    EXPECT_EQ(q->rows, 10u);
    FreeTPicture(q);
    EXPECT_EQ(rastFreeImage(p), 1);

    struct {
        const char* name;
        double (*call)(TPicture*);
    } getters[] = {{"rastGetImageHeight", rastGetImageHeight},
                   {"rastGetImageWidth", rastGetImageWidth},
                   {"rastGetImageRowDPI", rastGetImageRowDPI},
                   {"rastGetImageColumnDPI", rastGetImageColumnDPI}};
    for (auto& g : getters) {
        ErrorLog log;
        EXPECT_EQ(g.call(nullptr), 0.0);
        EXPECT_EQ(log.last().code, RAST_ERR_IMAGE);
        EXPECT_EQ(log.last().name, g.name);
    }
    // The lambdas bring calls with more arguments or another result type to one signature. They
    // capture nothing, so they convert to plain function pointers.
    struct {
        const char* name;
        int (*call)(TPicture*);
    } others[] = {
        {"rastFreeImage", rastFreeImage},
        {"rastClearImage", rastClearImage},
        {"rastSetImageDPI", [](TPicture* x) { return rastSetImageDPI(x, 1, 1); }},
        {"rastGetImageBounds",
         [](TPicture* x) {
             double v;
             return rastGetImageBounds(x, &v, &v, &v, &v);
         }},
        {"rastAllocRegisterImage", [](TPicture* x) { return rastAllocRegisterImage(x) ? 1 : 0; }},
    };
    for (auto& o : others) {
        ErrorLog log;
        EXPECT_EQ(o.call(nullptr), 0);
        EXPECT_EQ(log.last().code, RAST_ERR_IMAGE);
        EXPECT_EQ(log.last().name, o.name);
    }
}

TEST(Picture, ClearWithoutRecordingGivesTilesBack) {
    RastHeapScope heap;
    Bitmap b = randomBitmap(96, 96, 9);
    TPicture* p = toPicture(b);
    int stored = 0;
    for (uint32_t i = 0; i < p->tileCount; i++)
        stored += SlotIsTile(TPictureSlots(p)[i]);
    // Without stored tiles the reuse check below would pass without testing anything.
    ASSERT_GT(stored, 0);
    ASSERT_EQ(rastClearImage(p), 1);
    for (uint32_t i = 0; i < p->tileCount; i++)
        EXPECT_EQ(TPictureSlots(p)[i], TILE_WHITE);
    // the freed tiles are reused before any new page is taken
    long blocks = heapLiveBlocks(p->tilePool.heap);
    // Takes exactly as many tiles as the clear gave back, so a growing block count means that
    // freed tiles were not reused. They go into no slot and are released with the heap of the
    // picture.
    for (int i = 0; i < stored; i++)
        ASSERT_NE(AllocTPictureTile(p, 0), nullptr);
    EXPECT_EQ(heapLiveBlocks(p->tilePool.heap), blocks);
    FreeTPicture(p);
}

TEST(Picture, TileStatistics) {
    TPicture* p = AllocTPicture(64, 96);
    TileSlot* s = TPictureSlots(p);
    // The marks are set by hand on a picture that does not record, so the counts must come from
    // the slot bits. W, B and G include marked slots: white is s[3] and the untouched s[5], black
    // is s[0] and s[1], stored is s[2] and s[4]. WP, BP and GP count the marked one of each kind.
    s[0] = TILE_BLACK;
    s[1] = TILE_BLACK | TILE_SAVED;
    s[2] = TileToSlot(AllocTPictureTile(p, 0)) | TILE_SAVED;
    s[3] = TILE_WHITE | TILE_SAVED;
    s[4] = TileToSlot(AllocTPictureTile(p, -1));
    testing::internal::CaptureStdout();
    EXPECT_EQ(PrintTPictureTileStats(p), 6u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "W = 2, B = 2, G = 2 WP= 1, BP=1, GP=1\n");
    FreeTPicture(p);
}

TEST(PictureMemory, EveryAllocationFailureIsCleanAndNamed) {
    RastHeapScope heap;
    Bitmap b = randomBitmap(100, 120, 10);
    TPicture* src = toPicture(b);
    struct {
        const char* what;
        const char* name;
        std::function<bool()> call; // true when it succeeded
    } cases[] = {
        {"alloc", "AllocTPicture",
         [] {
             // p is null when the allocation failed, and freeing it is then harmless, so the
             // result can be tested afterwards.
             TPicture* p = AllocTPicture(300, 300);
             FreeTPicture(p);
             return p != nullptr;
         }},
        {"copy", "CopyTPicture",
         [&] {
             TPicture* p = CopyTPicture(src);
             if (p) {
                 EXPECT_TRUE(samePixels(p, b));
             }
             FreeTPicture(p);
             return p != nullptr;
         }},
        {"register", "AllocTPicture",
         [&] {
             // The error carries the name of AllocTPicture, which does the allocating for this
             // entry.
             TPicture* p = AllocRegisterTPicture(src);
             FreeTPicture(p);
             return p != nullptr;
         }},
        {"tile", "AllocTPictureTile",
         [&] {
             // The first failures hit the picture and not the tile, so early rounds log a
             // different name from the expected one.
             TPicture* p = AllocTPicture(32, 32);
             if (!p) return false;
             bool ok = AllocTPictureTile(p, -1) != nullptr;
             FreeTPicture(p);
             return ok;
         }},
        {"copy tile", "CopyTile",
         [&] {
             TPicture* p = AllocTPicture(32, 32);
             if (!p) return false;
             TPictureTile t{};
             bool ok = CopyTile(p, &t) != nullptr;
             FreeTPicture(p);
             return ok;
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Counted with src alive, so its heap belongs to the baseline.
        long heaps = heapLiveHeaps();
        std::vector<std::string> names;
        for (long n = 1;; n++) {
            ErrorLog log;
            heapFailAfter(n);
            bool ok = c.call();
            heapFailAfter(0);
            // Checked before leaving the loop, so the successful round must not leak either.
            EXPECT_EQ(heapLiveHeaps(), heaps);
            if (ok) break;
            EXPECT_EQ(rastGetError(), RAST_ERR_MEMORY) << n;
            ASSERT_FALSE(log.empty());
            names.push_back(log.last().name);
        }
        ASSERT_FALSE(names.empty());
        // The last failure before success is the one in the innermost step under test, so its name
        // is compared; earlier ones may come from building the picture.
        EXPECT_EQ(names.back(), c.name);
    }
    FreeTPicture(src);
}
