/*
 * The edit cycle's operations held to a box of tiles against the same operations on the whole
 * pictures: equal pixels and slot classes for inks inside the page, at its last column and
 * row (with scribbled tile margins), covering it and absent; the same state after memory runs
 * out at every allocation; recording pictures left to the whole operation.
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

} // namespace
