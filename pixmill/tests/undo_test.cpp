/*
 * Undo recording: sequences of recording operations undone, redone and inquired against the
 * reference model; the list's states; the entries; and the failure paths.
 */
#include "refmodel.h"

using namespace refmodel;

namespace {

// Runs picture operations with undo switched on and compares the result with a plain bitmap, or
// with the raw slot words where the storage itself matters. Protecting a picture gives it a list.
// A recording operation then puts a slot's earlier word in the list and sets TILE_SAVED on the
// slot. Toggling exchanges saved and current words, inquiring writes their XOR into a second
// picture, and resetting, disabling or abandoning keeps the current pixels and clears the marks.
// The memory tests make allocations fail and check that the picture comes through unchanged.
class UndoProperty : public testing::TestWithParam<Size> {};

// Scans the slots for a saved mark, stopping at the first. A mark says that the slot's earlier
// word is in the list, so none may remain once the list has been committed or dropped.
bool anyMarked(const TPicture* p) {
    for (uint32_t i = 0; i < p->tileCount; i++)
        if (SlotIsSaved(TPictureSlots(p)[i])) return true;
    return false;
}

} // namespace

// Applies eight random operations to the picture and the same ones to a byte-per-pixel model. The
// list holds one level of undo, so a single toggle must take back all eight steps, not just the
// last.
TEST_P(UndoProperty, SequenceUndoesRedoesAndShowsTheChangedPixels) {
    RastHeapScope heap;
    Size sz = GetParam();
    for (uint32_t seed = 1; seed <= 4; seed++) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        Bitmap original = randomBitmap(sz.rows, sz.columns, seed);
        Bitmap model = original;
        TPicture* p = toPicture(original);
        ASSERT_EQ(rastUndoProtectImage(p), 1);
        for (int step = 0; step < 8; step++) {
            // The operand seeds differ for every pair of seed and step (seed 2, step 3 gives 203)
            // and stay clear of seeds 1 to 4, which make the originals.
            Bitmap other = randomBitmap(sz.rows, sz.columns, seed * 100 + step);
            TPicture* q = toPicture(other);
            int kind = (int)(rng() % 6);
            for (size_t i = 0; i < model.px.size(); i++) {
                uint8_t d = model.px[i], s = other.px[i];
                switch (kind) {
                case 0:
                    model.px[i] = d | s;
                    break;
                case 1:
                    model.px[i] = d & s;
                    break;
                case 2:
                    model.px[i] = d ^ s;
                    break;
                case 3:
                    // Logical not keeps a model pixel at 0 or 1. With ~ an inverted 0 would become
                    // 255 in the case below and no longer compare as a pixel.
                    model.px[i] = d & !s;
                    break;
                case 4:
                    model.px[i] = !d;
                    break;
                default:
                    model.px[i] = 0;
                    break;
                }
            }
            switch (kind) {
            case 0:
                ASSERT_EQ(rastOrImage(p, q, (int)(rng() % 2)), 1);
                break;
            case 1:
                ASSERT_EQ(rastAndImage(p, q, 0), 1);
                break;
            case 2:
                ASSERT_EQ(rastXorImage(p, q, 1), 1);
                break;
            case 3:
                ASSERT_EQ(rastAndNotImage(p, q, 0), 1);
                break;
            case 4:
                ASSERT_EQ(rastNotImage(p), 1);
                break;
            default:
                ASSERT_EQ(rastClearImage(p), 1);
                break;
            }
            // The operand goes before the comparison, so p must not depend on tiles that belong to
            // q.
            FreeTPicture(q);
            ASSERT_TRUE(samePixels(p, model)) << "step " << step << " kind " << kind;
        }
        ASSERT_EQ(rastUndoToggleImage(p), 1);
        EXPECT_TRUE(samePixels(p, original));
        // The same call serves as redo: the first toggle left the newer words in the list, and
        // this one brings them back.
        ASSERT_EQ(rastUndoToggleImage(p), 1);
        EXPECT_TRUE(samePixels(p, model));

        // The destination has the size of p, as the inquiry demands, and starts white, so slots
        // the inquiry skips count as unchanged.
        TPicture* changed = AllocTPicture((uint32_t)sz.rows, (uint32_t)sz.columns);
        ASSERT_EQ(rastUndoInquireImage(p, changed), 1);
        Bitmap diff = original;
        for (size_t i = 0; i < diff.px.size(); i++)
            diff.px[i] ^= model.px[i];
        EXPECT_TRUE(samePixels(changed, diff));
        FreeTPicture(changed);

        ASSERT_EQ(rastUndoResetImage(p), 1); // commit: what is now stays
        EXPECT_EQ(p->undoCount, 0u);
        EXPECT_FALSE(anyMarked(p));
        EXPECT_EQ(p->undoOn, 1);
        // Recording is still on after the reset, so this inversion starts a new level. The toggle
        // after it must return to the model, not to the original from before the commit.
        ASSERT_EQ(rastNotImage(p), 1);
        ASSERT_EQ(rastUndoToggleImage(p), 1);
        EXPECT_TRUE(samePixels(p, model));
        FreeTPicture(p);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, UndoProperty, testing::ValuesIn(kPropertySizes), sizeName);

TEST(Undo, ClearRecordsEveryNonWhiteSlotOnce) {
    RastHeapScope heap;
    Bitmap b = randomBitmap(96, 96, 17);
    TPicture* p = toPicture(b);
    // Raw slot words are copied before anything is recorded, so they carry no mark and can later
    // show which slots were not white and which tiles they held.
    std::vector<TileSlot> before(TPictureSlots(p), TPictureSlots(p) + p->tileCount);
    UndoProtectTPicture(p);
    ClearTPicture(p);
    uint32_t nonWhite = 0;
    for (uint32_t i = 0; i < p->tileCount; i++) {
        bool white = before[i] == TILE_WHITE;
        nonWhite += !white;
        // Clearing a white slot changes nothing, so it gets neither an entry nor a mark. Any other
        // slot turns white and carries the mark.
        EXPECT_EQ(TPictureSlots(p)[i], white ? TILE_WHITE : TILE_WHITE | TILE_SAVED) << i;
    }
    EXPECT_EQ(p->undoCount, nonWhite);
    ClearTPicture(p); // a second clear records nothing more
    EXPECT_EQ(p->undoCount, nonWhite);
    UndoToggleTPicture(p);
    EXPECT_TRUE(samePixels(p, b));
    for (uint32_t i = 0; i < p->tileCount; i++)
        EXPECT_EQ(SlotBase(TPictureSlots(p)[i]), before[i]); // the very same tiles come back
    FreeTPicture(p);
}

TEST(Undo, ListStates) {
    RastHeapScope heap;
    Bitmap b = randomBitmap(64, 64, 2);
    TPicture* p = toPicture(b);
    // Without a list the inner calls return 0, while the rast entry below reports success for the
    // same state.
    EXPECT_EQ(UndoEnableTPicture(p), 0);
    EXPECT_EQ(UndoDisableTPicture(p), 0);
    EXPECT_EQ(rastUndoEnableImage(p), 1); // 1 also without a list
    EXPECT_EQ(p->undoList, nullptr);
    UndoAbandonTPicture(p); // nothing to abandon

    ASSERT_EQ(UndoProtectTPicture(p), 1);
    UndoEntry* list = p->undoList;
    ASSERT_EQ(rastNotImage(p), 1);
    // Counted after the inversion, when the list already holds the old tiles, so the commit can be
    // seen to leave the number of heap blocks as it was.
    long blocks = heapLiveBlocks(p->tilePool.heap);
    ASSERT_EQ(rastUndoDisableImage(p), 1); // commit and stop
    EXPECT_EQ(p->undoCount, 0u);
    EXPECT_EQ(p->undoOn, 0);
    EXPECT_FALSE(anyMarked(p));
    EXPECT_EQ(heapLiveBlocks(p->tilePool.heap), blocks); // saved tiles went to the pool

    ASSERT_EQ(UndoProtectTPicture(p), 1); // a paused list stays paused
    EXPECT_EQ(p->undoOn, 0);
    ASSERT_EQ(rastNotImage(p), 1); // not recording: nothing appended
    EXPECT_EQ(p->undoCount, 0u);
    ASSERT_EQ(UndoEnableTPicture(p), 1);
    EXPECT_EQ(p->undoList, list); // the same list records again
    ASSERT_EQ(rastNotImage(p), 1);
    // The commit cleared the marks, so this inversion records each slot afresh and the count
    // equals the number of tiles.
    EXPECT_EQ(p->undoCount, p->tileCount);
    ASSERT_EQ(rastUndoAbandonImage(p), 1);
    EXPECT_EQ(p->undoList, nullptr);
    EXPECT_EQ(p->undoCount, 0u);
    EXPECT_EQ(p->undoOn, 0);
    EXPECT_FALSE(anyMarked(p));
    // Inversions made while recording, while paused and after enabling again all stay, because
    // disabling and abandoning keep the current pixels. Three is odd, so the result is the inverse
    // of b.
    Bitmap inverted = b; // three inversions in all
    for (auto& v : inverted.px)
        v = !v;
    EXPECT_TRUE(samePixels(p, inverted));
    FreeTPicture(p);
}

// Row writers change pixels without adding entries, so an undo does not take their work back
// unless it lies in a slot that a recording operation saved earlier.
TEST(Undo, RowWritersIgnoreRecordingAndKeepMarks) {
    RastHeapScope heap;
    TPicture* p = AllocTPicture(64, 64);
    UndoProtectTPicture(p);
    int32_t runs[] = {3, 9, -1, -1};
    ASSERT_EQ(WriteSlineTPicture(p, 5, runs, 1), 1);
    EXPECT_EQ(p->undoCount, 0u);
    EXPECT_FALSE(SlotIsSaved(p->rowTable[0][0]));
    TPicture* black = AllocTPicture(64, 64);
    TPictureSlots(black)[1] = TILE_BLACK;
    ASSERT_EQ(TPictureOrTPicture(p, black, 0), 1); // slot 1 black and saved
    // Column 40 lies in the second tile of the row, which is a plain black code. Whitening part of
    // it forces the slot to become a stored tile.
    int32_t clear[] = {40, 41, -1, -1};
    ASSERT_EQ(WriteSlineTPicture(p, 5, clear, 0), 1);
    EXPECT_TRUE(SlotIsTile(p->rowTable[0][1]));
    EXPECT_TRUE(SlotIsSaved(p->rowTable[0][1])); // the split slot keeps its mark
    UndoToggleTPicture(p);                       // restores the recorded white
    // The toggle puts the split tile into the list in exchange for the white word, and the mark
    // stays because the slot still has an entry.
    EXPECT_EQ(p->rowTable[0][1], TILE_WHITE | TILE_SAVED);
    EXPECT_EQ(pixelOf(p, 3, 5), 1); // the unrecorded write stays
    FreeTPicture(p);
    FreeTPicture(black);
}

TEST(Undo, InquiryOfOnePixel) {
    RastHeapScope heap;
    TPicture* p = AllocTPicture(50, 70);
    TPicture* dot = AllocTPicture(50, 70);
    // Row 33, column 40 falls in tile row 1, tile column 1, at offset (8, 1). In a 50 by 70
    // picture, swapped coordinates would give a different pixel from the one wanted below.
    ASSERT_EQ(WriteSliceTPicture(dot, 33, 40, 40, 1), 1);
    UndoProtectTPicture(p);
    ASSERT_EQ(rastOrImage(p, dot, 0), 1);
    TPicture* changed = AllocTPicture(50, 70);
    ASSERT_EQ(rastUndoInquireImage(p, changed), 1);
    Bitmap want(50, 70);
    want.set(40, 33, 1);
    EXPECT_TRUE(samePixels(changed, want));
    FreeTPicture(p);
    FreeTPicture(dot);
    FreeTPicture(changed);
}

TEST(Undo, InquiryTableOfSlotPairs) {
    RastHeapScope heap;
    // previous value x current value -> what the inquiry writes (pixels of XOR, classes kept)
    struct {
        char prev, cur, shown; // W, B, T; '-' = not written
    } cases[] = {
        {'W', 'B', 'B'}, {'B', 'W', 'B'}, {'W', 'T', 'T'}, {'B', 'T', 'T'}, {'T', 'W', 'T'},
        {'T', 'B', 'T'}, {'T', 'T', 'T'}, {'W', 'W', '-'}, {'B', 'B', '-'},
    };
    // Each picture is a single 32 by 32 tile, so slot (0, 0) is the whole case.
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.prev << " -> " << c.cur);
        TPicture* p = AllocTPicture(32, 32);
        auto make = [&](char cls, uint32_t seed) -> TileSlot {
            if (cls == 'W') return TILE_WHITE;
            if (cls == 'B') return TILE_BLACK;
            TPictureTile* t = AllocTPictureTile(p, 0);
            for (int i = 0; i < 32; i++)
                t->words[i] = seed * (i + 7);
            return TileToSlot(t);
        };
        // The two seeds differ, so in the T to T case the XOR is itself a mixed tile.
        p->rowTable[0][0] = make(c.prev, 0x9E3779B9u);
        Bitmap before = fromPicture(p);
        UndoProtectTPicture(p);
        // record the slot by hand the way a recording operation does
        p->undoList[0] = {&p->rowTable[0][0], p->rowTable[0][0]};
        p->undoCount = 1;
        // The old word must be in the list before this line overwrites it, and the mark ties the
        // slot to that entry.
        p->rowTable[0][0] = make(c.cur, 0x85EBCA6Bu) | TILE_SAVED;
        Bitmap after = fromPicture(p);
        TPicture* changed = AllocTPicture(32, 32);
        ASSERT_EQ(UndoInquireTPicture(p, changed), 1);
        TileSlot shown = changed->rowTable[0][0];
        if (c.shown == '-') {
            EXPECT_EQ(shown, TILE_WHITE);
        } else {
            // Pixels alone would not tell a black code from a stored tile of ones, so the kind of
            // slot is checked too: W to B must give the code B.
            EXPECT_EQ(SlotIsWhite(shown) ? 'W' : SlotIsBlack(shown) ? 'B' : 'T', c.shown);
            Bitmap diff = before;
            for (size_t i = 0; i < diff.px.size(); i++)
                diff.px[i] ^= after.px[i];
            EXPECT_TRUE(samePixels(changed, diff));
        }
        FreeTPicture(p);
        FreeTPicture(changed);
    }
}

TEST(Undo, EntriesRefuseNullPictures) {
    struct {
        const char* name;
        int (*call)(TPicture*);
    } cases[] = {
        {"rastUndoProtectImage", rastUndoProtectImage},
        {"rastUndoDisableImage", rastUndoDisableImage},
        {"rastUndoEnableImage", rastUndoEnableImage},
        {"rastUndoAbandonImage", rastUndoAbandonImage},
        {"rastUndoResetImage", rastUndoResetImage},
        {"rastUndoToggleImage", rastUndoToggleImage},
    };
    for (auto& c : cases) {
        // A fresh log for each case keeps an error left by the previous entry from satisfying the
        // checks.
        ErrorLog log;
        EXPECT_EQ(c.call(nullptr), 0);
        EXPECT_EQ(log.last().code, RAST_ERR_IMAGE);
        EXPECT_EQ(log.last().name, c.name);
    }
    RastHeapScope heap;
    TPicture* p = AllocTPicture(10, 10);
    UndoProtectTPicture(p);
    ErrorLog log;
    EXPECT_EQ(rastUndoInquireImage(p, nullptr), 0);
    EXPECT_EQ(log.last().code, RAST_ERR_IMAGE);
    EXPECT_EQ(log.last().name, "rastUndoInquireImage");
    EXPECT_EQ(rastUndoInquireImage(nullptr, p), 0);
    FreeTPicture(p);
}

TEST(UndoMemory, ProtectAndInquireFailures) {
    RastHeapScope heap;
    Bitmap b = randomBitmap(64, 64, 3);
    TPicture* p = toPicture(b);
    ErrorLog log;
    heapFailAfter(1);
    EXPECT_EQ(UndoProtectTPicture(p), 0);
    // Failure injection is switched off before the checks, so that nothing after the call under
    // test is hit by it.
    heapFailAfter(0);
    EXPECT_EQ(log.last().code, RAST_ERR_MEMORY);
    EXPECT_EQ(log.last().name, "UndoProtectTPicture");
    EXPECT_EQ(p->undoList, nullptr);
    EXPECT_EQ(p->undoOn, 0);

    ASSERT_EQ(UndoProtectTPicture(p), 1);
    ASSERT_EQ(rastNotImage(p), 1);
    Bitmap inverted = fromPicture(p);
    // Moves the injected failure further along each round until an inquiry completes. The
    // destination is allocated before the failure is armed, so only the inquiry can meet it, and p
    // must read the same after each attempt.
    for (long n = 1;; n++) {
        TPicture* changed = AllocTPicture(64, 64);
        heapFailAfter(n);
        int ok = UndoInquireTPicture(p, changed);
        heapFailAfter(0);
        FreeTPicture(changed);
        EXPECT_TRUE(samePixels(p, inverted));
        if (ok) break;
        EXPECT_EQ(log.last().name, "CopyTile");
    }
    TPicture* small = AllocTPicture(32, 32);
    EXPECT_EQ(UndoInquireTPicture(p, small), 0); // would write past its slots
    EXPECT_EQ(log.last().code, RAST_ERR_SIZE);
    FreeTPicture(small);
    FreeTPicture(p);
}

// An entry holds a pointer and a slot word, at least 16 bytes on a 64-bit platform, so 2^28
// entries would need 2^32 bytes or more. The header is a zeroed local with no heap behind it,
// hence no FreeTPicture at the end.
TEST(UndoMemory, ListSizeIsBounded) {
    // A header that claims 2^28 tiles: refused before any allocation.
    TPicture fake{};
    fake.tileCount = 1u << 28;
    ErrorLog log;
    EXPECT_EQ(UndoProtectTPicture(&fake), 0);
    EXPECT_EQ(log.last().code, RAST_ERR_SIZE);
    EXPECT_EQ(fake.undoList, nullptr);
}
