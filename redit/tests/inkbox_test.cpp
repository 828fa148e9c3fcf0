/*
 * The edit cycle's operations held to a box of tiles against the same operations on the whole
 * pictures: equal pixels and slot classes for inks inside the page, at its last column and
 * row (with scribbled tile margins), covering it and absent; the same state after memory runs
 * out at every allocation; recording pictures left to the whole operation.  A pick under a mask
 * between pictures that share tiles against the AND and the consuming AND NOT it stands for.
 */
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

} // namespace
