/*
 * edge_test.cpp - EdgeTPicture against the flat-bitmap model (shapes at and across tile
 * borders, awkward sizes, seeded random pictures with scribbled margins), and REDIT_EDGE on a
 * selection: the outline replaces it, the picture's undo record brings it back, the outline
 * converted into lines with the raster kept or erased, and running out of memory puts the
 * selection back.
 */
#include <cmath>
#include <vector>

#include "rastmap.h"
#include "picture_fixture.h"

using refmodel::Bitmap;
using refmodel::PicturePtr;

namespace {

/* The model: black pixels with a white pixel among their four neighbours inside the picture. */
Bitmap modelEdge(const Bitmap& b) {
    Bitmap e(b.rows, b.columns);
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++) {
            if (!b.get(x, y)) continue;
            bool white = (x > 0 && !b.get(x - 1, y)) || (x + 1 < b.columns && !b.get(x + 1, y)) ||
                         (y > 0 && !b.get(x, y - 1)) || (y + 1 < b.rows && !b.get(x, y + 1));
            e.set(x, y, white);
        }
    return e;
}

/* EdgeTPicture of a picture built from b (with a scribbled margin and marked slots). */
Bitmap edgeOf(const Bitmap& b, uint32_t seed) {
    refmodel::RastHeapScope heap;
    PicturePtr source(refmodel::markedPicture(b, seed));
    PicturePtr owner(AllocRegisterTPicture(source.get()));
    PicturePtr result(AllocRegisterTPicture(source.get()));
    EXPECT_EQ(EdgeTPicture(owner.get(), source.get(), result.get()), 1);
    EXPECT_TRUE(refmodel::samePixels(source.get(), b)) << "the source is kept";
    EXPECT_TRUE(TPictureIsAllWhite(owner.get()));
    return refmodel::fromPicture(result.get());
}

class Edge : public PictureTest {};

TEST(EdgeTPicture, Shapes) {
    struct Case {
        const char* name;
        int rows, columns;
        int x0, y0, x1, y1; /* a filled rectangle, inclusive */
        long long outline;  /* pixels of its outline */
    };
    const Case cases[] = {
        {"a 10 x 10 square inside a tile", 64, 64, 3, 3, 12, 12, 36},
        {"a 10 x 10 square across four tiles", 64, 64, 27, 27, 36, 36, 36},
        {"a 10 x 10 square on a tile corner", 96, 96, 32, 22, 41, 31, 36},
        {"a single pixel", 40, 40, 31, 32, 31, 32, 1},
        {"a one-pixel line across tiles", 40, 100, 5, 20, 90, 20, 86},
        {"a 40 x 40 square: a black tile with pixels around", 100, 100, 20, 20, 59, 59, 156},
        {"the whole picture: no neighbour outside", 33, 65, 0, 0, 64, 32, 0},
        {"the whole 64 x 64 picture", 64, 64, 0, 0, 63, 63, 0},
        {"a band to the last column", 50, 33, 10, 5, 32, 40, 23 + 23 + 34},
        {"a band to the last row", 33, 50, 5, 10, 40, 32, 36 + 22 + 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b(c.rows, c.columns);
        b.fillRect(c.x0, c.y0, c.x1, c.y1, 1);
        Bitmap e = edgeOf(b, 7);
        EXPECT_EQ(e, modelEdge(b));
        EXPECT_EQ(e.count(), c.outline);
    }
}

TEST(EdgeTPicture, SeededPicturesOfAwkwardSizes) {
    const refmodel::Size sizes[] = {{1, 1},   {1, 65},  {65, 1},   {31, 33},  {32, 32},
                                    {33, 31}, {64, 96}, {97, 129}, {200, 150}};
    for (const refmodel::Size& s : sizes)
        for (uint32_t seed = 1; seed <= 3; seed++) {
            SCOPED_TRACE(testing::Message() << s.rows << "x" << s.columns << " seed " << seed);
            Bitmap random = refmodel::randomBitmap(s.rows, s.columns, seed);
            EXPECT_EQ(edgeOf(random, seed), modelEdge(random));
            Bitmap drawn = refmodel::drawnBitmap(s.rows, s.columns, seed);
            EXPECT_EQ(edgeOf(drawn, seed + 100), modelEdge(drawn));
        }
}

TEST(EdgeTPicture, RefusalsAndOutOfMemory) {
    refmodel::RastHeapScope heap;
    Bitmap b(64, 64);
    b.fillRect(10, 10, 40, 20, 1);
    PicturePtr source(refmodel::toPicture(b));
    PicturePtr owner(AllocRegisterTPicture(source.get()));
    PicturePtr result(AllocRegisterTPicture(source.get()));
    PicturePtr small(AllocTPicture(63, 64));
    EXPECT_EQ(EdgeTPicture(nullptr, source.get(), result.get()), 0);
    EXPECT_EQ(EdgeTPicture(owner.get(), nullptr, result.get()), 0);
    EXPECT_EQ(EdgeTPicture(owner.get(), source.get(), nullptr), 0);
    EXPECT_EQ(EdgeTPicture(owner.get(), source.get(), small.get()), 0) << "sizes differ";
    EXPECT_TRUE(refmodel::samePixels(source.get(), b));

    /* a result tile that cannot be had: the source goes back to the owner */
    heapFailAfter(1);
    EXPECT_EQ(EdgeTPicture(owner.get(), source.get(), result.get()), 0);
    heapFailAfter(0);
    EXPECT_EQ(rastGetError(), RAST_ERR_MEMORY);
    EXPECT_TRUE(refmodel::samePixels(owner.get(), b));
    EXPECT_TRUE(TPictureIsAllWhite(source.get()));
    EXPECT_TRUE(TPictureIsAllWhite(result.get()));
}

TEST_F(Edge, OutlineReplacesTheSelectionAndUndoBringsItBack) {
    for (int32_t mode : {REDIT_ADD, REDIT_REMOVE}) {
        SCOPED_TRACE(mode);
        Bitmap picture = refmodel::drawnBitmap(80, 100, 5);
        Bitmap square(80, 100);
        square.fillRect(27, 27, 36, 36, 1); /* across four tiles */
        for (int y = 0; y < 80; y++)
            for (int x = 0; x < 100; x++)
                if (square.get(x, y)) picture.set(x, y, 1);
        load(picture);
        select(square, mode);
        aHandleEdge h = {1, nullptr};
        ASSERT_EQ(RasterEdit(REDIT_EDGE, &h), 0);

        Bitmap expected = picture;
        expected.fillRect(27, 27, 36, 36, 0);
        expected.fillRect(27, 27, 36, 27, 1), expected.fillRect(27, 36, 36, 36, 1);
        expected.fillRect(27, 27, 27, 36, 1), expected.fillRect(36, 27, 36, 36, 1);
        EXPECT_TRUE(refmodel::samePixels(reditState.curPicture, expected));
        for (TPicture* p : {reditState.selPicture, reditState.pickDeltaA, reditState.pickDeltaB})
            EXPECT_TRUE(TPictureIsAllWhite(p));
        EXPECT_EQ(reditState.pickMode, 0);
        /* the picture's undo record holds it with the selection in place */
        rastUndoToggleImage(reditState.curPicture);
        EXPECT_TRUE(refmodel::samePixels(reditState.curPicture, picture));
        rastUndoToggleImage(reditState.curPicture);
        EXPECT_TRUE(refmodel::samePixels(reditState.curPicture, expected));
    }
}

TEST_F(Edge, NothingToDoOrNoConversionRecord) {
    Bitmap picture(64, 64);
    picture.fillRect(5, 5, 20, 20, 1);
    load(picture);
    struct Case {
        int32_t mode;
        bool selected;
        int32_t result;
    };
    const Case cases[] = {
        {1, false, 0},  /* no selection */
        {2, true, 23},  /* conversion to vectors without a conversion record */
        {3, true, 23},  /* contour conversion without a conversion record */
        {0, true, 23},  /* not a mode */
        {-7, true, 23}, /* not a mode */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Bitmap square(64, 64);
        square.fillRect(5, 5, 20, 20, 1);
        if (c.selected) select(square);
        aHandleEdge h = {c.mode, nullptr};
        EXPECT_EQ(RasterEdit(REDIT_EDGE, &h), c.result);
        if (c.selected) {
            EXPECT_TRUE(refmodel::samePixels(reditState.selPicture, square)) << "untouched";
            EXPECT_TRUE(TPictureIsAllWhite(reditState.curPicture));
            EXPECT_TRUE(TPictureIsAllWhite(reditState.pickDeltaB));
            ASSERT_EQ(rastOrImage(reditState.curPicture, reditState.selPicture, 1), 1);
            reditState.pickCount = 0;
        }
        EXPECT_TRUE(refmodel::samePixels(reditState.curPicture, picture));
    }
}

std::vector<RastVectorLine>& edgeLines() {
    static std::vector<RastVectorLine> lines;
    return lines;
}

int collectEdgeLine(int32_t code, void* data) {
    if ((code & RAST_VECTOR_PRIMITIVE) == RAST_VECTOR_LINE)
        edgeLines().push_back(*static_cast<const RastVectorLine*>(data));
    return 0;
}

/* Mode 2 on a filled square: its outline arrives as the square's four sides; with erase 0 the
 * raster stays, with erase set it is gone until REDIT_UNDO brings it back. */
TEST_F(Edge, ConvertedOutlineOfAFilledSquare) {
    Bitmap picture(64, 64);
    picture.fillRect(20, 20, 39, 39, 1);
    for (int32_t erase : {0, 1}) {
        SCOPED_TRACE(erase);
        load(picture);
        select(picture);
        aHandleConvert c = {};
        c.function = collectEdgeLine;
        c.composedSegments = 1;
        c.erase = erase;
        aHandleEdge h = {2, &c};
        edgeLines().clear();
        ASSERT_EQ(RasterEdit(REDIT_EDGE, &h), 0);
        /* each side: a line along it (1/1024 pixel) covering most of its 20 pixels */
        struct Side {
            const char* name;
            bool vertical;
            double at;
        } sides[] = {
            {"left", true, 20}, {"right", true, 39}, {"top", false, 20}, {"bottom", false, 39}};
        for (const Side& side : sides) {
            SCOPED_TRACE(side.name);
            bool found = false;
            for (const RastVectorLine& l : edgeLines()) {
                double a1 = (side.vertical ? l.x1 : l.y1) / 1024.0;
                double a2 = (side.vertical ? l.x2 : l.y2) / 1024.0;
                double b1 = (side.vertical ? l.y1 : l.x1) / 1024.0;
                double b2 = (side.vertical ? l.y2 : l.x2) / 1024.0;
                found = found || (std::fabs(a1 - side.at) <= 1.5 &&
                                  std::fabs(a2 - side.at) <= 1.5 && std::fabs(b2 - b1) >= 15);
            }
            EXPECT_TRUE(found) << edgeLines().size() << " lines";
        }
        if (erase == 0) {
            EXPECT_TRUE(refmodel::samePixels(reditState.curPicture, picture)) << "raster kept";
        } else {
            EXPECT_TRUE(TPictureIsAllWhite(reditState.curPicture)) << "raster erased";
            ASSERT_EQ(RasterEdit(REDIT_UNDO, nullptr), 0);
            EXPECT_TRUE(refmodel::samePixels(reditState.curPicture, picture)) << "undone";
        }
    }
}

/* Modes 2 and 3 never leave the outline selected: erased, the raster stays out through a later
 * REDIT_CANCEL (which the plug-in sends after a failed command) and REDIT_UNDO brings it back;
 * when memory runs out in the conversion, the square is back at once, since the plug-in's
 * cancel would end the undo record that could bring it back. */
TEST_F(Edge, AnErasedOrFailedConversionLeavesNoOutlineSelected) {
    Bitmap picture(64, 64);
    picture.fillRect(20, 20, 39, 39, 1);
    const Bitmap white(64, 64);
    double pens[16] = {2, 3, 4, 5, 6, 8, 10, 12};
    for (int32_t mode : {2, 3}) {
        SCOPED_TRACE(mode == 2 ? "line conversion" : "contour conversion");
        /* memory failing from allocation `failAt` on (0: never); the result */
        auto convert = [&](int32_t erase, long failAt) {
            load(picture);
            select(picture);
            aHandleConvert c = {};
            c.function = collectEdgeLine;
            c.composedSegments = 1;
            c.erase = erase;
            aHandleContour k = {};
            k.lineWidthMax = 20;
            k.settings = pens;
            k.smoothing = 1;
            k.function = collectEdgeLine;
            k.erase = erase;
            k.target = 'P';
            aHandleEdge h = {mode, mode == 2 ? static_cast<void*>(&c) : static_cast<void*>(&k)};
            heapResetAllocCount();
            heapFailAfter(failAt, 1);
            const int32_t r = RasterEdit(REDIT_EDGE, &h);
            heapFailAfter(0);
            return r;
        };
        for (int32_t then : {REDIT_CANCEL, REDIT_UNDO}) {
            SCOPED_TRACE(then == REDIT_UNDO ? "erased, undo" : "erased, cancel");
            ASSERT_EQ(convert(1, 0), 0);
            EXPECT_EQ(pixels(reditState.curPicture), white);
            ASSERT_EQ(RasterEdit(then, nullptr), 0);
            EXPECT_EQ(pixels(reditState.curPicture), then == REDIT_UNDO ? picture : white);
        }
        ASSERT_EQ(convert(0, 0), 0);
        const long allocations = heapAllocCount();
        int failures = 0;
        for (long n = 1; n <= allocations; n++) {
            SCOPED_TRACE(n);
            const int32_t r = convert(0, n);
            /* a failed conversion: the selection back in the picture at once */
            if (r != 0 && r != 1 && r != 24 && !TPictureIsAllWhite(reditState.curPicture)) {
                failures++;
                EXPECT_EQ(pixels(reditState.curPicture), picture) << r;
            }
            /* whatever failed, the cancel leaves the square whole */
            ASSERT_EQ(RasterEdit(REDIT_CANCEL, nullptr), 0);
            EXPECT_EQ(pixels(reditState.curPicture), picture) << r;
        }
        EXPECT_GT(failures, 0);
    }
}

TEST_F(Edge, OutOfMemoryPutsTheSelectionBack) {
    Bitmap picture = refmodel::drawnBitmap(96, 96, 9);
    Bitmap square(96, 96);
    square.fillRect(10, 10, 70, 50, 1);
    for (int y = 0; y < 96; y++)
        for (int x = 0; x < 96; x++)
            if (square.get(x, y)) picture.set(x, y, 1);
    bool done = false;
    for (long n = 2; n < 200 && !done; n++) {
        SCOPED_TRACE(n);
        load(picture);
        select(square);
        aHandleEdge h = {1, nullptr};
        heapFailAfter(n, 1);
        int32_t r = RasterEdit(REDIT_EDGE, &h);
        heapFailAfter(0);
        ASSERT_TRUE(r == 0 || r == 1 || r == 24 || r == 27) << r;
        if (r == 1 || r == 24) {
            /* the selection is back in the picture, or, when even that could not be had,
             * still selected: no pixel is lost */
            Bitmap both = pixels(reditState.curPicture);
            Bitmap selected = pixels(reditState.selPicture);
            for (size_t i = 0; i < both.px.size(); i++)
                both.px[i] |= selected.px[i];
            EXPECT_EQ(both, picture);
        }
        done = r == 0;
    }
    EXPECT_TRUE(done);
}

} // namespace
