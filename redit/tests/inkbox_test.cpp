/*
 * The edit cycle's operations held to a box of tiles against the same operations on the whole
 * pictures: equal pixels and slot classes for inks inside the page, at its last column and
 * row (with scribbled tile margins), covering it and absent; the same state after memory runs
 * out at every allocation; recording pictures left to the whole operation.  A pick under a mask
 * between pictures that share tiles against the AND and the consuming AND NOT it stands for;
 * a pick's delivery and the cancel's merge in one walk against the steps they stand for.
 */
#include <random>

#include "refmodel.h"
#include "reditstate.h"

using namespace refmodel;

namespace {

/* Pixels and slot classes (white, black, stored) of a picture, for comparing two results. */
struct Shape {
    Bitmap pixels;
    std::vector<int> classes;
    bool operator==(const Shape& o) const {
        return pixels.px == o.pixels.px && classes == o.classes;
    }
};

Shape shapeOf(const TPicture* p) {
    Shape s{fromPicture(p), {}};
    for (uint32_t i = 0; i < p->tileCount; i++) {
        TileSlot v = TPictureSlots(p)[i];
        s.classes.push_back(SlotIsWhite(v) ? 0 : SlotIsBlack(v) ? 1 : 2 + (int)SlotIsSaved(v));
    }
    return s;
}

/* b with everything outside the pixel box x0..x1, y0..y1 made white. */
Bitmap inkIn(const Bitmap& b, int x0, int y0, int x1, int y1) {
    Bitmap out(b.rows, b.columns);
    for (int y = std::max(y0, 0); y <= std::min(y1, b.rows - 1); y++)
        for (int x = std::max(x0, 0); x <= std::min(x1, b.columns - 1); x++)
            out.set(x, y, b.get(x, y));
    return out;
}

/* The top left rows x columns of b. */
Bitmap topLeft(const Bitmap& b, int rows, int columns) {
    Bitmap out(rows, columns);
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < columns; x++)
            out.set(x, y, b.get(x, y));
    return out;
}

struct Ink {
    const char* name;
    int x0, y0, x1, y1; // the selection's pixels lie in this box
};

constexpr Ink kInks[] = {
    {"inside", 40, 35, 130, 90},  {"last column and row", 100, 70, 999, 999},
    {"first tile", 0, 0, 10, 10}, {"whole page", 0, 0, 999, 999},
    {"nothing", 1, 1, 0, 0},      {"one pixel at the corner", 164, 114, 164, 114},
};

struct Op {
    const char* name;
    int (*op)(TPicture*, TPicture*, int32_t);
    bool inkInDst; // the ink (white elsewhere) is the destination's, not the source's
    int32_t consume;
};

constexpr Op kOps[] = {
    {"OR", rastOrImage, false, 0},
    {"OR consuming", rastOrImage, false, 1},
    {"XOR", rastXorImage, false, 0},
    {"AND NOT", rastAndNotImage, false, 0},
    {"AND NOT consuming", rastAndNotImage, false, 1},
    {"AND NOT of an inked destination", rastAndNotImage, true, 0},
};

TEST(InkBox, OperationsInTheBoxMatchTheWholePictures) {
    rastHeapEnter();
    const Bitmap page = randomBitmap(115, 165, 5), other = randomBitmap(115, 165, 6);
    const Bitmap later = randomBitmap(115, 165, 4);
    for (const Ink& ink : kInks) {
        for (const Op& op : kOps) {
            for (bool smaller : {false, true}) { // a source of the same tiles, fewer pixels
                SCOPED_TRACE(testing::Message()
                             << ink.name << ", " << op.name << (smaller ? ", smaller source" : ""));
                Bitmap inked = inkIn(other, ink.x0, ink.y0, ink.x1, ink.y1);
                Bitmap dstBits = op.inkInDst ? inked : page;
                Bitmap srcBits = op.inkInDst ? page : inked;
                if (smaller) srcBits = topLeft(srcBits, 100, 161);
                TPicture *d1 = toPicture(dstBits), *s1 = toPicture(srcBits);
                TPicture *d2 = toPicture(dstBits), *s2 = toPicture(srcBits);
                scribbleMargin(s1, 3);
                scribbleMargin(s2, 3);
                InkBox box = reditInkBox(op.inkInDst ? d2 : s2);
                ASSERT_EQ(op.op(d1, s1, op.consume), 1);
                ASSERT_EQ(reditBoolInBox(op.op, d2, s2, op.consume, box), 1);
                EXPECT_TRUE(shapeOf(d1) == shapeOf(d2));
                EXPECT_TRUE(shapeOf(s1) == shapeOf(s2));
                // the pools were handed back: tiles taken afterwards are new ones, and tiles
                // given back are taken again rather than new pages
                TPicture* more = toPicture(later);
                for (TPicture* p : {d1, d2, s1, s2})
                    ASSERT_EQ(rastXorImage(p, more, 0), 1);
                FreeTPicture(more);
                EXPECT_TRUE(shapeOf(d1) == shapeOf(d2));
                EXPECT_TRUE(shapeOf(s1) == shapeOf(s2));
                EXPECT_EQ(heapLiveBlocks(d1->tilePool.heap), heapLiveBlocks(d2->tilePool.heap));
                EXPECT_EQ(heapLiveBlocks(s1->tilePool.heap), heapLiveBlocks(s2->tilePool.heap));
                for (TPicture* p : {d1, s1, d2, s2})
                    FreeTPicture(p);
            }
        }
        SCOPED_TRACE(testing::Message() << ink.name << ", AND");
        Bitmap inked = inkIn(other, ink.x0, ink.y0, ink.x1, ink.y1);
        TPicture *a = toPicture(inked), *b = toPicture(page);
        TPicture *d1 = toPicture(other), *d2 = toPicture(other);
        ASSERT_EQ(rastImageAndImage(d1, a, b), 1);
        ASSERT_EQ(reditAndInBox(d2, a, b, reditInkBox(a)), 1);
        EXPECT_TRUE(shapeOf(d1) == shapeOf(d2));
        for (TPicture* p : {a, b, d1, d2})
            FreeTPicture(p);
    }
    rastHeapLeave();
}

/* A box view's rows lie in its picture's longer rows, so a walk that reads slots ahead may not
 * take them as running on: a narrow box over many rows of a picture of few tile
 * columns, down to its last rows, put the reading past the picture's slot array. */
TEST(InkBox, ABoxOverTheLastRowsOfANarrowPictureStaysInItsSlots) {
    rastHeapEnter();
    const Bitmap page = randomBitmap(330, 200, 7), other = randomBitmap(330, 200, 8);
    const Bitmap inked = inkIn(other, 40, 130, 70, 329);
    for (const Op& op : kOps) {
        SCOPED_TRACE(op.name);
        const Bitmap& dstBits = op.inkInDst ? inked : page;
        const Bitmap& srcBits = op.inkInDst ? page : inked;
        TPicture *d1 = toPicture(dstBits), *s1 = toPicture(srcBits);
        TPicture *d2 = toPicture(dstBits), *s2 = toPicture(srcBits);
        InkBox box = reditInkBox(op.inkInDst ? d2 : s2);
        ASSERT_EQ(op.op(d1, s1, op.consume), 1);
        ASSERT_EQ(reditBoolInBox(op.op, d2, s2, op.consume, box), 1);
        EXPECT_TRUE(shapeOf(d1) == shapeOf(d2));
        EXPECT_TRUE(shapeOf(s1) == shapeOf(s2));
        for (TPicture* p : {d1, s1, d2, s2})
            FreeTPicture(p);
    }
    rastHeapLeave();
}

/* Out of memory at the n-th allocation: the box leaves the pictures as the whole operation
 * does, slot for slot, and answers the same. */
TEST(InkBox, MemoryFailureMatchesTheWholePictures) {
    rastHeapEnter();
    const Bitmap page = randomBitmap(400, 500, 7);
    const Bitmap inked = inkIn(randomBitmap(400, 500, 8), 30, 20, 470, 380);
    for (bool andStep : {false, true}) {
        int failures = 0;
        for (int n = 1;; n++) {
            SCOPED_TRACE(testing::Message() << (andStep ? "AND" : "OR") << ", allocation " << n);
            TPicture *d1 = AllocTPicture(400, 500), *d2 = AllocTPicture(400, 500);
            TPicture *s = toPicture(inked), *b = toPicture(page);
            InkBox box = reditInkBox(s);
            heapFailAfter(n);
            int whole = andStep ? rastImageAndImage(d1, s, b) : rastOrImage(d1, s, 0);
            heapFailAfter(n);
            int inBox =
                andStep ? reditAndInBox(d2, s, b, box) : reditBoolInBox(rastOrImage, d2, s, 0, box);
            heapFailAfter(0);
            EXPECT_EQ(inBox, whole);
            EXPECT_TRUE(shapeOf(d1) == shapeOf(d2));
            EXPECT_EQ(heapLiveBlocks(d1->tilePool.heap), heapLiveBlocks(d2->tilePool.heap));
            for (TPicture* p : {d1, d2, s, b})
                FreeTPicture(p);
            if (whole) break;
            failures++;
        }
        EXPECT_GT(failures, 3) << "the sweep met several pages";
    }
    rastHeapLeave();
}

/* A recording destination is changed by the whole operation, with its undo entries. */
TEST(InkBox, RecordingPicturesTakeTheWholeOperation) {
    rastHeapEnter();
    const Bitmap page = randomBitmap(100, 100, 9);
    const Bitmap inked = inkIn(randomBitmap(100, 100, 10), 40, 40, 70, 70);
    TPicture *d = toPicture(page), *s = toPicture(inked);
    ASSERT_EQ(UndoProtectTPicture(d), 1);
    ASSERT_EQ(rastUndoEnableImage(d), 1);
    ASSERT_EQ(reditBoolInBox(rastOrImage, d, s, 0, reditInkBox(s)), 1);
    EXPECT_GT(d->undoCount, 0u);
    ASSERT_EQ(rastUndoToggleImage(d), 1);
    EXPECT_TRUE(samePixels(d, page)) << "undo gives the page back";
    EXPECT_EQ(reditBoolInBox(rastOrImage, s, d, 1, reditInkBox(s)), 0)
        << "consuming a recording source is refused";
    FreeTPicture(d);
    FreeTPicture(s);
    rastHeapLeave();
}

/* Masks of black, stored and white slots: a window with cut edges, one on the tile grid, the
 * whole page, scattered noise, and none. */
struct MaskCase {
    const char* name;
    int x0, y0, x1, y1; // the mask's box
    bool noise;         // the box holds noise rather than black
};

constexpr MaskCase kMasks[] = {
    {"window", 37, 21, 140, 95, false},    {"window on the tile grid", 32, 32, 127, 95, false},
    {"whole page", 0, 0, 999, 999, false}, {"noise", 10, 5, 160, 110, true},
    {"nothing", 1, 1, 0, 0, false},
};

Bitmap maskBits(const MaskCase& m, int rows, int columns) {
    Bitmap b(rows, columns);
    const Bitmap noise = randomBitmap(rows, columns, 21);
    for (int y = std::max(m.y0, 0); y <= std::min(m.y1, rows - 1); y++)
        for (int x = std::max(m.x0, 0); x <= std::min(m.x1, columns - 1); x++)
            b.set(x, y, m.noise ? noise.get(x, y) : 1);
    return b;
}

/* The page with companions that share its heap: taken and the mask. */
struct SharedTrio {
    TPicture *src, *taken, *mask;
    explicit SharedTrio(const Bitmap& page, const Bitmap& m) {
        src = toPicture(page);
        scribbleMargin(src, 3);
        taken = AllocSharingTPicture(src);
        mask = AllocSharingTPicture(src);
        TPicture* bits = toPicture(m);
        rastOrImage(mask, bits, 1);
        FreeTPicture(bits);
    }
    ~SharedTrio() {
        for (TPicture* p : {taken, mask, src})
            FreeTPicture(p);
    }
};

TEST(InkBox, TakingUnderAMaskMatchesTheAndAndTheConsumingAndNot) {
    rastHeapEnter();
    const Bitmap page = randomBitmap(115, 165, 5);
    for (const MaskCase& m : kMasks) {
        SCOPED_TRACE(m.name);
        const Bitmap bits = maskBits(m, 115, 165);
        // the two steps the hand-over stands for, on pictures of their own
        TPicture *src = toPicture(page), *taken = AllocTPicture(115, 165), *mask = toPicture(bits);
        scribbleMargin(src, 3);
        InkBox box = reditInkBox(mask);
        ASSERT_EQ(reditAndInBox(taken, mask, src, box), 1);
        ASSERT_EQ(reditBoolInBox(rastAndNotImage, src, mask, 1, box), 1);
        SharedTrio t(page, bits);
        ASSERT_EQ(reditTakeUnderMask(t.taken, t.src, t.mask, reditInkBox(t.mask)), 1);
        EXPECT_TRUE(shapeOf(t.src) == shapeOf(src));
        EXPECT_TRUE(shapeOf(t.taken) == shapeOf(taken));
        EXPECT_TRUE(shapeOf(t.mask) == shapeOf(mask)) << "the mask is spent";
        // the pictures go on working on the tiles they were handed
        EXPECT_EQ(reditOrConsuming(t.src, t.taken), true);
        EXPECT_TRUE(samePixels(t.src, page));
        for (TPicture* p : {src, taken, mask})
            FreeTPicture(p);
    }
    TPicture *src = toPicture(page), *own = AllocTPicture(115, 165), *mask = toPicture(page);
    EXPECT_EQ(reditTakeUnderMask(own, src, mask, reditInkBox(mask)), -1)
        << "pictures of their own heaps are left to the copying steps";
    EXPECT_TRUE(samePixels(src, page));
    for (TPicture* p : {src, own, mask})
        FreeTPicture(p);
    rastHeapLeave();
}

/* Out of memory at the n-th allocation (a stored mask tile over a black slot of the page needs
 * a new tile): 0, the page as it was, taken and the mask white. */
TEST(InkBox, TakingUnderAMaskLosesNoPixelWhenMemoryRunsOut) {
    rastHeapEnter();
    Bitmap page(400, 500);
    page.fillRect(0, 0, 499, 399, 1);
    const Bitmap bits = maskBits({"noise", 3, 2, 490, 390, true}, 400, 500);
    int failures = 0;
    for (int n = 1;; n++) {
        SCOPED_TRACE(testing::Message() << "allocation " << n);
        SharedTrio t(page, bits);
        InkBox box = reditInkBox(t.mask);
        heapFailAfter(n);
        int taken = reditTakeUnderMask(t.taken, t.src, t.mask, box);
        heapFailAfter(0);
        if (taken == 1) break;
        failures++;
        ASSERT_EQ(taken, 0);
        EXPECT_TRUE(samePixels(t.src, page));
        EXPECT_TRUE(TPictureHoldsOnly(t.taken, 0));
        EXPECT_TRUE(TPictureHoldsOnly(t.mask, 0));
    }
    EXPECT_GT(failures, 3) << "the sweep met several pages";
    rastHeapLeave();
}

/* The saved mark of every slot, which the walks keep as the steps they stand for do. */
std::vector<bool> marksOf(const TPicture* p) {
    std::vector<bool> m;
    for (uint32_t i = 0; i < p->tileCount; i++)
        m.push_back(SlotIsSaved(TPictureSlots(p)[i]));
    return m;
}

/* A white picture with the saved mark on about a third of its slots. */
TPicture* markedWhite(int rows, int columns, uint32_t seed) {
    TPicture* p = AllocTPicture((uint32_t)rows, (uint32_t)columns);
    std::mt19937 rng(seed);
    for (uint32_t i = 0; i < p->tileCount; i++)
        if (rng() % 3 == 0) TPictureSlots(p)[i] |= TILE_SAVED;
    return p;
}

/* A pick's delta A: ink and a band of black slots in the box, an empty stored tile in the
 * first slot and in one inside the box, margins scribbled, a third of the slots marked. */
TPicture* deltaA(const Ink& ink, const Bitmap& noise) {
    Bitmap bits = inkIn(noise, ink.x0, ink.y0, ink.x1, ink.y1);
    Bitmap solid(115, 165);
    solid.fillRect(64, 32, 127, 63, 1);
    solid = inkIn(solid, ink.x0, ink.y0, ink.x1, ink.y1);
    for (size_t i = 0; i < bits.px.size(); i++)
        bits.px[i] |= solid.px[i];
    TPicture* a = markedPicture(bits, 12);
    for (TileSlot* slot : {&a->rowTable[0][0], &a->rowTable[2][3]})
        if (SlotIsWhite(*slot)) *slot = TileToSlot(AllocTPictureTile(a, 0)) | (*slot & TILE_SAVED);
    return a;
}

/* The delivery in one walk against the OR into B, the AND NOT of the destination, B's white
 * packing and the OR into the destination: the same pixels, slot classes and marks in all
 * three; a destination with ink in the box is left to those steps. */
TEST(InkBox, DeliveryInOneWalkMatchesTheFourSteps) {
    rastHeapEnter();
    const Bitmap noise = randomBitmap(115, 165, 6), page = randomBitmap(115, 165, 5);
    for (const Ink& ink : kInks) {
        SCOPED_TRACE(ink.name);
        TPicture *a1 = deltaA(ink, noise), *b1 = markedWhite(115, 165, 13);
        TPicture* d1 = markedWhite(115, 165, 14);
        TPicture *a2 = deltaA(ink, noise), *b2 = markedWhite(115, 165, 13);
        TPicture* d2 = markedWhite(115, 165, 14);
        InkBox box = reditInkBox(a1);
        ASSERT_EQ(reditBoolInBox(rastOrImage, b1, a1, 0, box), 1);
        ASSERT_EQ(reditBoolInBox(rastAndNotImage, b1, d1, 0, box), 1);
        reditPackWhiteInBox(b1, box);
        ASSERT_EQ(reditBoolInBox(rastOrImage, d1, b1, 0, box), 1);
        ASSERT_EQ(reditDeliverInBox(b2, a2, d2, box), 1);
        const char* names[] = {"A", "B", "destination"};
        TPicture* one[] = {a1, b1, d1};
        TPicture* two[] = {a2, b2, d2};
        for (int k = 0; k < 3; k++) {
            EXPECT_TRUE(shapeOf(one[k]) == shapeOf(two[k])) << names[k];
            EXPECT_EQ(marksOf(one[k]), marksOf(two[k])) << names[k];
        }
        EXPECT_EQ(heapLiveBlocks(b1->tilePool.heap), heapLiveBlocks(b2->tilePool.heap));
        for (TPicture* p : {a1, b1, d1, a2, b2, d2})
            FreeTPicture(p);
    }
    TPicture *a = deltaA(kInks[0], noise), *b = AllocTPicture(115, 165);
    TPicture* inked = toPicture(inkIn(page, 60, 40, 70, 50));
    EXPECT_EQ(reditDeliverInBox(b, a, inked, reditInkBox(a)), -1) << "ink in the destination";
    EXPECT_TRUE(TPictureHoldsOnly(b, 0));
    EXPECT_TRUE(samePixels(inked, inkIn(page, 60, 40, 70, 50)));
    ASSERT_EQ(UndoProtectTPicture(inked), 1);
    ClearTPicture(inked);
    ASSERT_EQ(rastUndoEnableImage(inked), 1);
    EXPECT_EQ(reditDeliverInBox(b, a, inked, reditInkBox(a)), -1) << "a recording destination";
    for (TPicture* p : {a, b, inked})
        FreeTPicture(p);
    rastHeapLeave();
}

/* Out of memory at the n-th allocation: 0, and the pick's way out (B cleared, A moved
 * consuming) leaves the destination with every pixel of A. */
TEST(InkBox, DeliveryLosesNoPixelWhenMemoryRunsOut) {
    rastHeapEnter();
    const Bitmap bits = inkIn(randomBitmap(400, 500, 15), 20, 10, 480, 390);
    int failures = 0;
    for (int n = 1;; n++) {
        SCOPED_TRACE(testing::Message() << "allocation " << n);
        TPicture *a = toPicture(bits), *b = AllocTPicture(400, 500), *d = AllocTPicture(400, 500);
        InkBox box = reditInkBox(a);
        heapFailAfter(n);
        int delivered = reditDeliverInBox(b, a, d, box);
        heapFailAfter(0);
        if (delivered == 1) {
            EXPECT_TRUE(samePixels(b, bits));
            EXPECT_TRUE(samePixels(d, bits));
        } else {
            failures++;
            ASSERT_EQ(delivered, 0);
            rastClearImage(b);
            ASSERT_TRUE(reditOrConsuming(d, a));
            EXPECT_TRUE(samePixels(d, bits));
            EXPECT_TRUE(TPictureHoldsOnly(a, 0));
        }
        for (TPicture* p : {a, b, d})
            FreeTPicture(p);
        if (delivered == 1) break;
    }
    EXPECT_GT(failures, 3) << "the sweep met several pages";
    rastHeapLeave();
}

/* The picture, the selection and a spare delta sharing one heap: the selection has black
 * slots over the picture's tiles and its black ones, ink over a white hole of the picture, over
 * a black slot and over the picture's ink; the spare holds the selection's ink in the hole's
 * left half and other ink in its right half. */
struct MergeTrio {
    TPicture *dst, *src, *spare;
    Bitmap page, sel;
    MergeTrio() {
        page = randomBitmap(230, 330, 16);
        page.fillRect(32, 32, 287, 191, 0);
        page.fillRect(288, 32, 319, 63, 1);
        page.fillRect(0, 192, 63, 229, 1);
        sel = inkIn(randomBitmap(230, 330, 17), 32, 32, 319, 191);
        sel.fillRect(0, 0, 31, 31, 1);
        sel.fillRect(32, 192, 95, 229, 1);
        dst = markedPicture(page, 18);
        src = AllocSharingTPicture(dst);
        spare = AllocSharingTPicture(dst);
        fill(src, sel);
        Bitmap other = inkIn(sel, 32, 32, 159, 191);
        Bitmap right = inkIn(randomBitmap(230, 330, 19), 160, 32, 287, 191);
        for (size_t i = 0; i < other.px.size(); i++)
            other.px[i] |= right.px[i];
        fill(spare, other);
    }
    static void fill(TPicture* p, const Bitmap& b) {
        TPicture* bits = toPicture(b);
        rastOrImage(p, bits, 1);
        FreeTPicture(bits);
    }
    ~MergeTrio() {
        for (TPicture* p : {spare, src, dst})
            FreeTPicture(p);
    }
};

/* The merge against the OR: the same pixels, slot classes and marks in the picture; the
 * spare's tiles that equal the selection's over a white slot of the picture moved into it
 * (those slots white in the spare), every other slot of the spare as it was. */
TEST(InkBox, MergeHandsOverTheSparesEqualTilesAndMatchesTheOr) {
    rastHeapEnter();
    MergeTrio t;
    TPicture* ored = markedPicture(t.page, 18);
    TPicture* sel = toPicture(t.sel);
    ASSERT_EQ(rastOrImage(ored, sel, 0), 1);
    std::vector<TileSlot> spareBefore(TPictureSlots(t.spare),
                                      TPictureSlots(t.spare) + t.spare->tileCount);
    ASSERT_EQ(reditMergeInBox(t.dst, t.src, t.spare, reditInkBox(t.src)), 1);
    EXPECT_TRUE(shapeOf(t.dst) == shapeOf(ored));
    EXPECT_EQ(marksOf(t.dst), marksOf(ored));
    EXPECT_TRUE(samePixels(t.src, t.sel)) << "the selection stays";
    int handed = 0;
    for (uint32_t i = 0; i < t.spare->tileCount; i++) {
        TileSlot now = TPictureSlots(t.spare)[i], was = spareBefore[i];
        if (now == was) continue;
        handed++;
        EXPECT_EQ(now, TILE_WHITE | (was & TILE_SAVED)) << "slot " << i;
        EXPECT_EQ(SlotBase(TPictureSlots(t.dst)[i]), SlotBase(was)) << "slot " << i;
    }
    EXPECT_EQ(handed, 20) << "the left half of the hole (4 x 5 tiles) came from the spare, the "
                             "right half differs";
    TPicture* own = toPicture(t.sel);
    EXPECT_EQ(reditMergeInBox(t.dst, t.src, own, reditInkBox(t.src)), -1)
        << "a spare of another heap";
    for (TPicture* p : {ored, sel, own})
        FreeTPicture(p);
    rastHeapLeave();
}

/* Out of memory at the n-th allocation: 0, and the cancel's way out (the selection ORed in
 * consuming) gives the picture with the selection. */
TEST(InkBox, MergeLosesNoPixelWhenMemoryRunsOut) {
    rastHeapEnter();
    int failures = 0;
    for (int n = 1;; n++) {
        SCOPED_TRACE(testing::Message() << "allocation " << n);
        MergeTrio t;
        Bitmap both = t.page;
        for (size_t i = 0; i < both.px.size(); i++)
            both.px[i] |= t.sel.px[i];
        InkBox box = reditInkBox(t.src);
        heapFailAfter(n);
        int merged = reditMergeInBox(t.dst, t.src, t.spare, box);
        heapFailAfter(0);
        if (merged == 0) {
            failures++;
            ASSERT_TRUE(reditOrConsuming(t.dst, t.src));
        }
        EXPECT_TRUE(samePixels(t.dst, both));
        if (merged == 1) break;
    }
    EXPECT_GT(failures, 0) << "the merge copies the tiles it cannot take";
    rastHeapLeave();
}

} // namespace
