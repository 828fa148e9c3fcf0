/*
 * Tile-wise boolean operations, inversion, packing and the uniformity tests: agreement with the
 * reference model (with and without undo recording, keeping and consuming the source, pictures
 * of different sizes with scribbled tile margins), the slot-class tables, the entries' checks
 * and every out-of-memory path.
 */
#include "refmodel.h"

using namespace refmodel;

namespace {

// The values index kOpNames, kOps, kEntries and the rows of the slot-class table, and loops cast a
// plain int back to Op, so all of these must keep the same order.
enum Op { OR, AND, XOR, ANDNOT };
const char* const kOpNames[] = {"OR", "AND", "XOR", "ANDNOT"};
// These are called directly by the model, table and memory tests. The errors they raise carry
// their own names, while bad pictures and modes caught by the entries in kEntries carry the
// entry's name.
int (*const kOps[])(TPicture*, TPicture*, int32_t) = {TPictureOrTPicture, TPictureAndTPicture,
                                                      TPictureXorTPicture, TPictureAndNotTPicture};
int (*const kEntries[])(TPicture*, TPicture*, int32_t) = {rastOrImage, rastAndImage, rastXorImage,
                                                          rastAndNotImage};

// Both operands must be 0 or 1: the logical not in the last case turns any non-zero s into 0,
// while the other cases work bit by bit. ANDNOT is the default branch, so the function returns on
// every path.
int apply(Op op, int d, int s) {
    switch (op) {
    case OR:
        return d | s;
    case AND:
        return d & s;
    case XOR:
        return d ^ s;
    default:
        return d & !s;
    }
}

/* dst op src as the tile-wise operation defines it: only tiles both pictures have are combined,
 * and source pixels beyond the source's size read as white. */
Bitmap combine(const Bitmap& dst, const Bitmap& src, Op op) {
    // Starting from a copy of dst leaves everything beyond the shared tile grid as it was.
    Bitmap out = dst;
    // The grid is counted in whole tiles, then turned back into pixels. With dst 100 and src 40
    // columns, min(4, 2) * 32 gives 64: columns 0..39 meet real source pixels, 40..63 meet white,
    // and 64..99 are not touched.
    int gridCols = std::min((dst.columns + 31) / 32, (src.columns + 31) / 32) * 32;
    int gridRows = std::min((dst.rows + 31) / 32, (src.rows + 31) / 32) * 32;
    for (int y = 0; y < std::min(dst.rows, gridRows); y++)
        for (int x = 0; x < std::min(dst.columns, gridCols); x++) {
            // For OR, XOR and AND NOT a white source pixel changes nothing, but for AND it clears
            // the destination, so the strip between the source's edge and the grid's edge matters.
            int s = x < src.columns && y < src.rows ? src.get(x, y) : 0;
            out.set(x, y, apply(op, dst.get(x, y), s));
        }
    return out;
}

/* The source after consume: every pixel of the shared tile grid white. */
Bitmap consumed(const Bitmap& src, const Bitmap& dst) {
    Bitmap out = src;
    // The corners are inclusive, hence the -1. The grid can be wider than the source: 40 source
    // columns against 100 give a right edge of 63, so this leans on fillRect ignoring what lies
    // outside the bitmap.
    out.fillRect(0, 0, std::min((src.columns + 31) / 32, (dst.columns + 31) / 32) * 32 - 1,
                 std::min((src.rows + 31) / 32, (dst.rows + 31) / 32) * 32 - 1, 0);
    return out;
}

Bitmap invert(const Bitmap& b) {
    Bitmap out = b;
    for (auto& v : out.px)
        v = !v;
    return out;
}

// Both bitmaps must have the same size, since b is indexed with a's pixel count. The result is 1
// exactly where the two differ, which is what the undo inquiry is compared with.
Bitmap xorOf(const Bitmap& a, const Bitmap& b) {
    Bitmap out = a;
    for (size_t i = 0; i < out.px.size(); i++)
        out.px[i] ^= b.px[i];
    return out;
}

// Holds slot values and undo entries, not the words of the tiles they refer to. Equal snapshots
// therefore show that the same tiles and codes are in place, and the pixels need a separate check.
struct Snapshot {
    std::vector<TileSlot> slots;
    std::vector<UndoEntry> entries;
};

Snapshot snapshot(const TPicture* p) {
    Snapshot s;
    s.slots.assign(TPictureSlots(p), TPictureSlots(p) + p->tileCount);
    // The list pointer may be null, so the entries are copied only when it is set and otherwise
    // stay empty.
    if (p->undoList) s.entries.assign(p->undoList, p->undoList + p->undoCount);
    return s;
}

bool operator==(const Snapshot& a, const Snapshot& b) {
    // The sizes are compared first because the loop below indexes both lists with a's count.
    if (a.slots != b.slots || a.entries.size() != b.entries.size()) return false;
    for (size_t i = 0; i < a.entries.size(); i++)
        if (a.entries[i].slot != b.entries[i].slot ||
            a.entries[i].previous != b.entries[i].previous)
            return false;
    return true;
}

/* Checks the undo state of a picture that recorded a change from `before` to `after`:
 * toggling shows before, toggling again restores slots and list exactly, and the inquiry
 * shows exactly the changed pixels. */
void checkUndo(TPicture* p, const Bitmap& before, const Bitmap& after) {
    // Taken before the first toggle, so it describes the state that the second toggle has to bring
    // back. On return the picture is again in its changed state and callers may go on inspecting
    // its slots.
    Snapshot s = snapshot(p);
    UndoToggleTPicture(p);
    EXPECT_TRUE(samePixels(p, before)) << "after one toggle";
    UndoToggleTPicture(p);
    EXPECT_TRUE(samePixels(p, after)) << "after two toggles";
    EXPECT_TRUE(snapshot(p) == s) << "two toggles are not the identity";
    // The inquiry's target has the picture's own size, so it can be compared pixel by pixel with
    // the XOR of the two bitmaps.
    TPicture* changed = AllocTPicture(p->rows, p->columns);
    // A failed ASSERT leaves only this helper, and the calling test continues.
    ASSERT_EQ(UndoInquireTPicture(p, changed), 1);
    EXPECT_TRUE(samePixels(changed, xorOf(before, after))) << "inquiry";
    FreeTPicture(changed);
}

// Sizes are written rows first, then columns, with the destination before the source: {{40, 60},
// {40, 40}} is a destination of 40 rows by 60 columns and a square source.
struct Case {
    Size dst, src;
};
const Case kCases[] = {
    {{1, 1}, {1, 1}},
    {{31, 33}, {31, 33}},
    {{64, 64}, {64, 64}},
    {{1000, 777}, {1000, 777}},
    {{31, 33}, {64, 64}},
    {{64, 64}, {31, 33}},
    {{100, 100}, {40, 40}},
    {{40, 60}, {40, 40}},
    {{200, 150}, {1000, 777}},
    /* the edge widths, over several tile rows */
    {{70, 1}, {70, 1}},
    {{70, 31}, {70, 31}},
    {{97, 32}, {97, 32}},
    {{65, 33}, {65, 33}},
    {{70, 65}, {70, 65}},
    {{65, 1000}, {65, 1000}},
    {{97, 1000}, {70, 65}},
    {{70, 33}, {97, 1000}},
};

// GoogleTest finds this through the namespace of Case, so it has to stay in the same namespace as
// that type.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.dst.rows << "x" << c.dst.columns << " with " << c.src.rows << "x" << c.src.columns;
}

// Both property tests run once for every entry of kCases. The inversion test reads only the
// destination size, so entries that differ only in their source repeat its sizes.
class BooleanProperty : public testing::TestWithParam<Case> {};

} // namespace

TEST_P(BooleanProperty, AgreesWithTheModel) {
    RastHeapScope heap;
    Case c = GetParam();
    for (int op = 0; op < 4; op++)
        for (int consume = 0; consume <= 1; consume++)
            for (int record = 0; record <= 1; record++) {
                SCOPED_TRACE(testing::Message()
                             << kOpNames[op] << " consume " << consume << " record " << record);
                // op and consume add even amounts, so the seed's parity depends on record and the
                // column count alone. With 33 columns the unrecorded round gets seed parity 1 and
                // a drawing, the recorded one parity 0 and random blocks, for each operation and
                // consume mode.
                uint32_t seed = (uint32_t)(op * 4 + consume * 2 + record + c.dst.columns);
                /* random blocks for half the rounds, drawings (sparse, with black tiles) for
                 * the other half */
                auto make = seed % 2 ? drawnBitmap : randomBitmap;
                Bitmap bd = make(c.dst.rows, c.dst.columns, seed);
                Bitmap bs = make(c.src.rows, c.src.columns, seed + 1000);
                TPicture* d = toPicture(bd);
                TPicture* s = toPicture(bs);
                // Scribbling comes after the conversion, so the bitmaps know nothing of the margin
                // bits. If an operation let them leak into visible pixels, the comparison with the
                // model would fail.
                scribbleMargin(d, seed);
                scribbleMargin(s, seed + 1);
                if (record) {
                    // Recording starts once the content is final, so that bd is exactly what an
                    // undo must show.
                    ASSERT_EQ(UndoProtectTPicture(d), 1);
                }
                ASSERT_EQ(kOps[op](d, s, consume), 1);
                Bitmap want = combine(bd, bs, (Op)op);
                EXPECT_TRUE(samePixels(d, want));
                // A consumed source turns white only on the shared grid. With 1000x777 source
                // pixels against a 200x150 destination, rows from 224 and columns from 160 must
                // survive.
                EXPECT_TRUE(samePixels(s, consume ? consumed(bs, bd) : bs));
                if (record) checkUndo(d, bd, want);
                FreeTPicture(d);
                FreeTPicture(s);
            }
}

TEST_P(BooleanProperty, InvertAgreesWithTheModel) {
    RastHeapScope heap;
    Size sz = GetParam().dst;
    for (int record = 0; record <= 1; record++) {
        SCOPED_TRACE(record);
        Bitmap b = randomBitmap(sz.rows, sz.columns, 31 + record);
        TPicture* p = toPicture(b);
        if (record) {
            ASSERT_EQ(UndoProtectTPicture(p), 1);
        }
        // Taken after recording is switched on and before the inversion, as the slot values a
        // double inversion has to reproduce.
        Snapshot original = snapshot(p);
        ASSERT_EQ(rastNotImage(p), 1);
        EXPECT_TRUE(samePixels(p, invert(b)));
        if (record) {
            checkUndo(p, b, invert(b));
            // Inversion changes every slot, uniform ones included, so none may be left unmarked
            // and there is exactly one entry per tile. The marks are still there because checkUndo
            // toggles twice.
            for (uint32_t i = 0; i < p->tileCount; i++)
                EXPECT_TRUE(SlotIsSaved(TPictureSlots(p)[i]));
            EXPECT_EQ(p->undoCount, p->tileCount);
        } else {
            // The snapshot compares slot values, so a second inversion that put equal pixels into
            // a different tile would fail here even though the picture looks right.
            ASSERT_EQ(rastNotImage(p), 1);
            EXPECT_TRUE(snapshot(p) == original); // same classes, same tiles
            EXPECT_TRUE(samePixels(p, b));
        }
        FreeTPicture(p);
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, BooleanProperty, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             // The string becomes part of the test name, which may hold only
                             // letters, digits and underscores and must be unique. Adding the same
                             // size pair to kCases twice would therefore clash.
                             const Case& c = info.param;
                             return std::to_string(c.dst.rows) + "x" +
                                    std::to_string(c.dst.columns) + "_" +
                                    std::to_string(c.src.rows) + "x" +
                                    std::to_string(c.src.columns);
                         });

namespace {

/* A one-tile picture whose slot has the class given: 'W', 'B' or 'T' (a stored mixed tile). */
TPicture* oneTile(char cls, uint32_t pattern) {
    // A new picture has white slots, so 'W' needs no branch of its own.
    TPicture* p = AllocTPicture(32, 32);
    if (cls == 'B') p->rowTable[0][0] = TILE_BLACK;
    if (cls == 'T') {
        TPictureTile* t = AllocTPictureTile(p, 0);
        // The product wraps modulo 2^32, which is well defined for unsigned values, and gives the
        // rows different words so that a mix-up of rows shows in the pixels.
        for (int i = 0; i < 32; i++)
            t->words[i] = pattern * (uint32_t)(i + 1);
        p->rowTable[0][0] = TileToSlot(t);
    }
    return p;
}

// Also used on slots that carry the saved mark: the recording rounds expect the same class as the
// plain ones.
char classOf(TileSlot s) {
    return SlotIsWhite(s) ? 'W' : SlotIsBlack(s) ? 'B' : 'T';
}

} // namespace

TEST(BooleanTables, SlotClassesAndRecording) {
    // Resulting class for destination class (rows W, B, T) and source class (columns W, B, T);
    // '-' means the slot is left alone and nothing is recorded.
    const char* const want[4][3] = {
        {"-BT", "---", "-BT"}, // OR
        {"---", "W-T", "W-T"}, // AND
        {"-BT", "-WT", "-TT"}, // XOR
        {"---", "-WT", "-WT"}, // AND NOT
    };
    // The order matches the rows and columns of the table. For example want[AND][1][2] is 'T': a
    // black destination ANDed with a mixed source must end up with a stored tile.
    const char classes[] = "WBT";
    RastHeapScope heap;
    for (int op = 0; op < 4; op++)
        for (int di = 0; di < 3; di++)
            for (int si = 0; si < 3; si++)
                for (int record = 0; record <= 1; record++) {
                    SCOPED_TRACE(testing::Message() << kOpNames[op] << " " << classes[di] << "/"
                                                    << classes[si] << " record " << record);
                    TPicture* d = oneTile(classes[di], 0x0F0F00F1u);
                    TPicture* s = oneTile(classes[si], 0x33CC5A01u);
                    Bitmap bd = fromPicture(d), bs = fromPicture(s);
                    if (record) UndoProtectTPicture(d);
                    // Read after recording starts and before the operation, because this is the
                    // value the undo entry must hold as previous.
                    TileSlot before = d->rowTable[0][0];
                    ASSERT_EQ(kOps[op](d, s, 0), 1);
                    TileSlot after = d->rowTable[0][0];
                    char w = want[op][di][si];
                    EXPECT_TRUE(samePixels(d, combine(bd, bs, (Op)op)));
                    if (w == '-') {
                        EXPECT_EQ(after, before);
                        // A slot left alone must not cost an undo entry, even while the picture
                        // records.
                        EXPECT_EQ(d->undoCount, 0u);
                    } else {
                        EXPECT_EQ(classOf(after), w);
                        EXPECT_EQ(SlotIsSaved(after), record == 1);
                        EXPECT_EQ(d->undoCount, (uint32_t)record);
                        if (record) {
                            EXPECT_EQ(d->undoList[0].previous, before);
                            // the saved tile is never changed: the slot works on its own copy
                            if (SlotIsTile(before)) {
                                // The mark is stripped first; otherwise the two values would
                                // differ by the mark alone and the test would pass without a new
                                // copy.
                                EXPECT_NE(SlotBase(after), before);
                            }
                        }
                    }
                    FreeTPicture(d);
                    FreeTPicture(s);
                }
}

TEST(BooleanTables, SavedSlotsChangeInPlaceAndKeepTheirMark) {
    RastHeapScope heap;
    TPicture* d = oneTile('T', 0x12345678u);
    TPicture* s = oneTile('T', 0x0000FFFFu);
    TPicture* black = oneTile('B', 0);
    UndoProtectTPicture(d);
    // The first change while recording makes the private copy, marks the slot and adds the one
    // entry that the later changes must reuse.
    ASSERT_EQ(TPictureXorTPicture(d, s, 0), 1);
    TileSlot first = d->rowTable[0][0];
    ASSERT_EQ(TPictureOrTPicture(d, s, 0), 1); // second change: same copy, no new entry
    EXPECT_EQ(d->rowTable[0][0], first);
    EXPECT_EQ(d->undoCount, 1u);
    long blocks = heapLiveBlocks(d->tilePool.heap);
    ASSERT_EQ(TPictureOrTPicture(d, black, 0), 1); // becomes a code: the copy goes back
    EXPECT_EQ(d->rowTable[0][0], TILE_BLACK | TILE_SAVED);
    EXPECT_EQ(d->undoCount, 1u);
    EXPECT_EQ(heapLiveBlocks(d->tilePool.heap), blocks); // pool pages are kept
    UndoToggleTPicture(d);
    // The expected content is built afresh from the same pattern, since d's slot has by now been a
    // changed copy and then a black code.
    TPicture* original = oneTile('T', 0x12345678u);
    EXPECT_TRUE(samePixels(d, fromPicture(original)));
    FreeTPicture(original);
    FreeTPicture(d);
    FreeTPicture(s);
    FreeTPicture(black);
}

TEST(Boolean, UniformSourcesAndTheCommonGrid) {
    RastHeapScope heap;
    Bitmap bd = randomBitmap(100, 100, 3);
    TPicture* d = toPicture(bd);
    TPicture* white = AllocTPicture(40, 40);
    UndoProtectTPicture(d);
    // White is neutral for these three operations, so a recording destination gains no entries.
    // AND is tested apart because white clears there.
    for (int op : {OR, XOR, ANDNOT}) {
        ASSERT_EQ(kOps[op](d, white, 0), 1);
        EXPECT_EQ(d->undoCount, 0u) << kOpNames[op];
    }
    ASSERT_EQ(TPictureAndTPicture(d, white, 0), 1);
    for (uint32_t r = 0; r < 4; r++)
        for (uint32_t c = 0; c < 4; c++) {
            TileSlot s = d->rowTable[r][c];
            // 100 pixels need 4 tiles each way and the 40-pixel source has 2, so only the upper
            // left 2x2 block is shared and becomes white.
            if (r < 2 && c < 2)
                EXPECT_TRUE(SlotIsWhite(s));
            else
                EXPECT_FALSE(SlotIsSaved(s)) << r << " " << c; // outside the grid: untouched
        }

    // an all-black source ORed into a recording destination
    TPicture* d2 = toPicture(bd);
    TPicture* black = AllocTPicture(100, 100);
    for (uint32_t i = 0; i < black->tileCount; i++)
        TPictureSlots(black)[i] = TILE_BLACK;
    UndoProtectTPicture(d2);
    // Counted before the OR, because slots that are already black are skipped and get no entry,
    // and afterwards they could not be told from the changed ones by colour.
    uint32_t wasBlack = 0;
    for (uint32_t i = 0; i < d2->tileCount; i++)
        wasBlack += TPictureSlots(d2)[i] == TILE_BLACK;
    ASSERT_EQ(TPictureOrTPicture(d2, black, 0), 1);
    EXPECT_EQ(d2->undoCount, d2->tileCount - wasBlack);
    for (uint32_t i = 0; i < d2->tileCount; i++) {
        TileSlot s = TPictureSlots(d2)[i];
        // (TileSlot)-1 is the black code with the saved mark, found where the slot was changed.
        // Plain TILE_BLACK is a slot that was black from the start and was not recorded.
        EXPECT_TRUE(s == (TileSlot)-1 || s == TILE_BLACK) << i;
    }
    FreeTPicture(d);
    FreeTPicture(d2);
    FreeTPicture(white);
    FreeTPicture(black);
}

TEST(Boolean, SourceMarginStaysInvisible) {
    RastHeapScope heap;
    // 40 and 60 columns share two tile columns; the source's columns 40..59 are its margin.
    TPicture* d = AllocTPicture(32, 60);
    TPicture* s = AllocTPicture(32, 40);
    // The second tile covers columns 32..63, so its black code also claims columns 40..59, which
    // lie outside the source but inside the destination.
    for (uint32_t c = 0; c < 2; c++)
        s->rowTable[0][c] = TILE_BLACK;
    ASSERT_EQ(TPictureOrTPicture(d, s, 0), 1);
    Bitmap want(32, 60);
    // Only columns 0..39 may turn black, so the destination's second slot cannot simply take over
    // the source's black code.
    want.fillRect(0, 0, 39, 31, 1);
    EXPECT_TRUE(samePixels(d, want));
    // the margin of an equally sized source costs nothing: black codes stay codes
    TPicture* same = AllocTPicture(32, 40);
    ASSERT_EQ(TPictureOrTPicture(same, s, 0), 1);
    EXPECT_EQ(same->rowTable[0][1], TILE_BLACK);
    FreeTPicture(d);
    FreeTPicture(s);
    FreeTPicture(same);
}

TEST(Boolean, ConsumeAndEntryChecks) {
    RastHeapScope heap;
    Bitmap bd = randomBitmap(64, 64, 8), bs = randomBitmap(64, 64, 9);
    TPicture* d = toPicture(bd);
    TPicture* s = toPicture(bs);
    // Consuming would whiten a picture that is recording, so mode 1 must be refused for as long as
    // this lasts.
    UndoProtectTPicture(s);
    for (int op = 0; op < 4; op++) {
        SCOPED_TRACE(kOpNames[op]);
        ErrorLog log;
        Snapshot before = snapshot(d);
        EXPECT_EQ(kEntries[op](d, s, 1), 0);
        EXPECT_EQ(rastGetError(), RAST_ERR_UNDO_PROTECTED);
        static const char* const names[] = {"TPictureOrTPicture", "TPictureAndTPicture",
                                            "TPictureXorTPicture", "TPictureAndNotTPicture"};
        // The refusal comes from the tile-wise function and carries its name, unlike the picture
        // and mode checks made by the entry.
        EXPECT_EQ(log.last().name, names[op]);
        EXPECT_TRUE(snapshot(d) == before);
        EXPECT_TRUE(samePixels(s, bs));
        // The source is still recording here, yet the range error is reported: the mode is checked
        // before the recording state.
        EXPECT_EQ(kEntries[op](d, s, 2), 0);
        EXPECT_EQ(log.last().code, RAST_ERR_RANGE);
        EXPECT_EQ(kEntries[op](nullptr, s, 0), 0);
        EXPECT_EQ(log.last().code, RAST_ERR_IMAGE);
        EXPECT_EQ(kEntries[op](d, nullptr, 7), 0); // pictures are checked before the mode
        EXPECT_EQ(log.last().code, RAST_ERR_IMAGE);
        static const char* const entries[] = {"rastOrImage", "rastAndImage", "rastXorImage",
                                              "rastAndNotImage"};
        EXPECT_EQ(log.last().name, entries[op]);
    }
    ASSERT_EQ(rastOrImage(d, s, 0), 1); // keeping a recording source is fine
    // With recording given up the same source may be consumed, which the XOR below relies on.
    UndoAbandonTPicture(s);
    long blocks = heapLiveBlocks(s->tilePool.heap);
    ASSERT_EQ(rastXorImage(d, s, 1), 1);
    for (uint32_t i = 0; i < s->tileCount; i++)
        EXPECT_EQ(TPictureSlots(s)[i], TILE_WHITE);
    EXPECT_EQ(heapLiveBlocks(s->tilePool.heap), blocks); // tiles went back to the pool
    EXPECT_EQ(rastImageIsAllWhite(s), 1);
    FreeTPicture(d);
    FreeTPicture(s);
}

TEST(Packing, XorWithItselfThenPack) {
    RastHeapScope heap;
    Bitmap b = randomBitmap(64, 96, 12);
    TPicture* p = toPicture(b);
    // Source and destination are the same picture, so the source must be kept. A mixed tile XORed
    // with itself becomes all zeros but stays a stored tile until it is packed.
    ASSERT_EQ(rastXorImage(p, p, 0), 1);
    int stored = 0;
    for (uint32_t i = 0; i < p->tileCount; i++)
        stored += SlotIsTile(TPictureSlots(p)[i]);
    EXPECT_GT(stored, 0); // tiles of zeros stay tiles
    EXPECT_TRUE(samePixels(p, Bitmap(64, 96)));
    // Packing finds the tiles whose words are all zero and replaces them with the white code.
    ASSERT_EQ(rastPackWhiteImage(p), 1);
    for (uint32_t i = 0; i < p->tileCount; i++)
        EXPECT_EQ(TPictureSlots(p)[i], TILE_WHITE);

    TPicture* q = AllocTPicture(32, 64);
    TPictureTile* t = AllocTPictureTile(q, -1);
    // The mark is set by hand, without recording, to see that packing replaces only the tile and
    // not the mark.
    q->rowTable[0][1] = TileToSlot(t) | TILE_SAVED;
    ASSERT_EQ(rastPackBlackImage(q), 1);
    EXPECT_EQ(q->rowTable[0][1], (TileSlot)-1); // the mark is kept
    EXPECT_EQ(rastPackBlackImage(nullptr), 0);
    EXPECT_EQ(rastPackWhiteImage(nullptr), 0);
    FreeTPicture(p);
    FreeTPicture(q);
}

TEST(Uniformity, LooksOnlyInsideThePicture) {
    RastHeapScope heap;
    struct {
        int rows, columns;
        bool black;  // start all black instead of all white
        int x, y;    // one pixel flipped, or -1
        bool margin; // scribble the margin
        int white, blackResult;
    } cases[] = {
        {40, 40, false, -1, -1, true, 1, 0}, {40, 40, true, -1, -1, true, 0, 1},
        {40, 40, true, -1, -1, false, 0, 1}, {40, 40, false, 39, 39, true, 0, 0},
        {40, 40, true, 0, 39, true, 0, 0},   {64, 64, false, -1, -1, false, 1, 0},
        {1, 1, true, -1, -1, true, 0, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << "x" << c.columns << " black " << c.black);
        Bitmap b(c.rows, c.columns, c.black);
        // The flipped pixel sits at an edge of the visible area, such as (39, 39) in a 40x40
        // picture, so a test that cuts the last tile one pixel short would miss it.
        if (c.x >= 0) b.set(c.x, c.y, !c.black);
        TPicture* p = toPicture(b);
        // The margin then holds bits that contradict the picture's colour, and the answer must not
        // depend on them.
        if (c.margin) scribbleMargin(p, 4);
        EXPECT_EQ(rastImageIsAllWhite(p), c.white);
        EXPECT_EQ(rastImageIsAllBlack(p), c.blackResult);
        EXPECT_TRUE(samePixels(p, b));
        FreeTPicture(p);
    }
    ErrorLog log;
    // Zero means both "not uniform" and "bad picture", so the logged error is what tells them
    // apart.
    EXPECT_EQ(rastImageIsAllWhite(nullptr), 0);
    EXPECT_EQ(log.last().name, "rastImageIsAllWhite");
    EXPECT_EQ(rastImageIsAllBlack(nullptr), 0);
    EXPECT_EQ(log.last().name, "rastImageIsAllBlack");
}

TEST(ImageAndImage, ResultChecksAndAliasing) {
    RastHeapScope heap;
    // Case is borrowed here: dst is the size of a and of the result, src the size of b.
    for (auto c : {Case{{64, 64}, {64, 64}}, Case{{100, 70}, {40, 90}}, Case{{40, 60}, {64, 40}}}) {
        Bitmap ba = randomBitmap(c.dst.rows, c.dst.columns, 1);
        Bitmap bb = randomBitmap(c.src.rows, c.src.columns, 2);
        TPicture* a = toPicture(ba);
        TPicture* b = toPicture(bb);
        scribbleMargin(a, 1);
        scribbleMargin(b, 2);
        // The result starts with random content, so leftovers that the operation failed to clear
        // would show.
        TPicture* d = toPicture(randomBitmap(c.dst.rows, c.dst.columns, 3));
        ASSERT_EQ(rastImageAndImage(d, a, b), 1);
        // a AND b inside the grid of all three, white elsewhere
        Bitmap want = combine(ba, bb, AND);
        // combine keeps the first operand outside the shared grid, whereas this operation leaves
        // white there. For 100x70 with 40x90, gc is 96 and gr is 64, so rows 64..99 must be white.
        int gc = std::min((ba.columns + 31) / 32, (bb.columns + 31) / 32) * 32;
        int gr = std::min((ba.rows + 31) / 32, (bb.rows + 31) / 32) * 32;
        for (int y = 0; y < want.rows; y++)
            for (int x = 0; x < want.columns; x++)
                if (x >= gc || y >= gr) want.set(x, y, 0);
        EXPECT_TRUE(samePixels(d, want));
        // Runs after the test with a separate result, because it overwrites a.
        ASSERT_EQ(rastImageAndImage(a, a, b), 1); // the destination is an operand
        EXPECT_TRUE(samePixels(a, want));
        FreeTPicture(d);
        d = toPicture(bb);
        ASSERT_EQ(rastImageAndImage(d, d, d), 1);
        EXPECT_TRUE(samePixels(d, bb));
        FreeTPicture(a);
        FreeTPicture(b);
        FreeTPicture(d);
    }

    ErrorLog log;
    Bitmap ba = randomBitmap(64, 64, 5);
    TPicture* a = toPicture(ba);
    TPicture* d = toPicture(ba);
    UndoProtectTPicture(d);
    Snapshot before = snapshot(d);
    // d and a hold equal pixels, so ANDing a with itself would look like no change. The snapshot
    // below is what shows that the slots were left alone.
    EXPECT_EQ(rastImageAndImage(d, a, a), 0);
    EXPECT_EQ(log.last().code, RAST_ERR_UNDO_PROTECTED);
    EXPECT_EQ(log.last().name, "TPictureEqualsTPictureAndTPicture");
    EXPECT_TRUE(snapshot(d) == before); // refused before anything was cleared
    EXPECT_EQ(rastImageAndImage(d, nullptr, a), 0);
    EXPECT_EQ(log.last().code, RAST_ERR_IMAGE);
    EXPECT_EQ(log.last().name, "rastImageAndImage");
    EXPECT_EQ(TPictureEqualsTPictureAndTPicture(d, a, a), 0);
    FreeTPicture(a);
    FreeTPicture(d);
}

TEST(AndTile, PatternOverEveryNonWhiteSlot) {
    RastHeapScope heap;
    Bitmap b = randomBitmap(64, 64, 21);
    TPicture* p = toPicture(b);
    // A tile on the stack, outside the picture's pool: the operation only reads it.
    TPictureTile pattern;
    for (int i = 0; i < 32; i++)
        pattern.words[i] = i % 2 ? 0x55555555u : 0xF0F0F0F0u;
    UndoProtectTPicture(p);
    ASSERT_EQ(TPictureAndTile(p, &pattern), 1);
    Bitmap want = b;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
            want.set(x, y, b.get(x, y) && (pattern.words[y % 32] & wordBit(x % 32)));
    EXPECT_TRUE(samePixels(p, want));
    checkUndo(p, b, want);
    FreeTPicture(p);
}

TEST(BooleanMemory, EveryFailureLeavesConsistentSlots) {
    RastHeapScope heap;
    for (int op = 0; op < 4; op++)
        for (int record = 0; record <= 1; record++)
            for (int consume = 0; consume <= 1; consume++) {
                SCOPED_TRACE(testing::Message()
                             << kOpNames[op] << " record " << record << " consume " << consume);
                Bitmap bd = randomBitmap(100, 130, 40 + op), bs = randomBitmap(100, 130, 50 + op);
                Bitmap want = combine(bd, bs, (Op)op);
                // n rises until the call succeeds, which moves the failure through the operation
                // one allocation at a time. Pictures are rebuilt on each pass because a failed
                // call may leave some tiles changed.
                for (long n = 1;; n++) {
                    TPicture* d = toPicture(bd);
                    TPicture* s = toPicture(bs);
                    if (record) UndoProtectTPicture(d);
                    ErrorLog log;
                    // Armed only around the call: building the pictures beforehand and reading
                    // them afterwards must not run into the planned failure.
                    heapFailAfter(n);
                    int ok = kOps[op](d, s, consume);
                    heapFailAfter(0);
                    if (ok) {
                        EXPECT_TRUE(samePixels(d, want));
                        FreeTPicture(d);
                        FreeTPicture(s);
                        break;
                    }
                    EXPECT_EQ(rastGetError(), RAST_ERR_MEMORY);
                    // every tile holds either its old or its new content, and no slot is
                    // marked in a picture that does not record
                    Bitmap got = fromPicture(d);
                    for (int ty = 0; ty < 100; ty += 32)
                        for (int tx = 0; tx < 130; tx += 32) {
                            bool old = true, now = true;
                            // The last tiles are cut at the picture's edge: rows 96..99 and
                            // columns 128..129 are all that is visible there.
                            for (int y = ty; y < std::min(ty + 32, 100); y++)
                                for (int x = tx; x < std::min(tx + 32, 130); x++) {
                                    // Both flags can stay true when the operation does not change
                                    // a tile, so the check below asks for at least one. A tile
                                    // with a mixture of old and new pixels makes both false.
                                    old = old && got.get(x, y) == bd.get(x, y);
                                    now = now && got.get(x, y) == want.get(x, y);
                                }
                            EXPECT_TRUE(old || now) << "tile " << tx << "," << ty;
                            if (!record) {
                                EXPECT_FALSE(SlotIsSaved(d->rowTable[ty / 32][tx / 32]));
                            }
                        }
                    if (record) {
                        // Undo must work after a partial run too, so a slot may not change without
                        // its entry being in the list.
                        UndoToggleTPicture(d);
                        EXPECT_TRUE(samePixels(d, bd)) << "undo after failure " << n;
                    }
                    FreeTPicture(d);
                    FreeTPicture(s);
                }
            }
}

TEST(BooleanMemory, InvertRollsBackWhenATileCannotBeHad) {
    RastHeapScope heap;
    Bitmap b = randomBitmap(90, 120, 77);
    for (long n = 1;; n++) {
        TPicture* p = toPicture(b);
        UndoProtectTPicture(p);
        // Static because the trap is a lambda without captures, as a plain function pointer
        // requires, and so cannot reach an ordinary local.
        static int32_t cellAtHook;
        ErrorLog log;
        // Set after log is constructed and forwarding to ErrorLog::trap, so that log.last() still
        // works while the stored error code is sampled as well.
        rastErrorTrap = [](int32_t code, const char* name) {
            ErrorLog::trap(code, name);
            cellAtHook = rastErrorCode;
        };
        heapFailAfter(n);
        int ok = rastNotImage(p);
        heapFailAfter(0);
        if (ok) {
            EXPECT_TRUE(samePixels(p, invert(b)));
            FreeTPicture(p);
            break;
        }
        EXPECT_TRUE(samePixels(p, b)) << n;
        EXPECT_EQ(log.last().code, RAST_ERR_ROLLBACK);
        EXPECT_EQ(log.last().name, "rastNotImage");
        // The error cell is still zero while the trap runs and holds the rollback code after the
        // call, so the trap has to use its argument and not the cell.
        EXPECT_EQ(cellAtHook, 0);
        EXPECT_EQ(rastGetError(), RAST_ERR_ROLLBACK);
        // every visited slot has its entry; undoing them keeps the same pixels
        UndoToggleTPicture(p);
        EXPECT_TRUE(samePixels(p, b));
        FreeTPicture(p);
    }
}

TEST(BooleanMemory, AndIntoAThirdPictureAndPatternFailures) {
    RastHeapScope heap;
    Bitmap ba = randomBitmap(80, 100, 60), bb = randomBitmap(80, 100, 61);
    TPicture* a = toPicture(ba);
    TPicture* b = toPicture(bb);
    for (long n = 1;; n++) {
        // Only the result is made anew on each pass; a and b are just read and serve all of them.
        TPicture* d = AllocTPicture(80, 100);
        ErrorLog log;
        heapFailAfter(n);
        int ok = rastImageAndImage(d, a, b);
        heapFailAfter(0);
        if (ok) {
            EXPECT_TRUE(samePixels(d, combine(ba, bb, AND)));
            FreeTPicture(d);
            break;
        }
        // The failure is reported under the name of the tile copy and not that of the entry that
        // was called.
        EXPECT_EQ(log.last().name, "CopyTile");
        EXPECT_EQ(rastImageIsAllWhite(d), 1); // cleared, nothing half-made
        FreeTPicture(d);
    }
    TPictureTile pattern;
    FillTile(&pattern, 0x0FF00FF0u);
    for (long n = 1;; n++) {
        TPicture* p = toPicture(ba);
        UndoProtectTPicture(p);
        heapFailAfter(n);
        int ok = TPictureAndTile(p, &pattern);
        heapFailAfter(0);
        // Done on success as well as on failure: in both cases the entries must lead back to the
        // original pixels. For that reason ok is tested only after the check and the release.
        UndoToggleTPicture(p); // whatever was done is undone
        EXPECT_TRUE(samePixels(p, ba)) << n;
        FreeTPicture(p);
        if (ok) break;
    }
    FreeTPicture(a);
    FreeTPicture(b);
}
