/*
 * measure_test.cpp - REDIT_WIDTH and REDIT_SPECKLE_SIZE on drawn lines and blobs: straight and
 * slanting lines, ties, the view window, empty pictures and points that are not numbers.
 */
#include <cmath>
#include <limits>

#include "picture_fixture.h"

using refmodel::Bitmap;

namespace {

// Loads drawn bitmaps as the current picture and checks what the engine measures at a point: the
// width of the line nearest to it, or the larger side of the connected segment under it. The
// helpers width and speckle each fill a point record, run the command and hand back both its
// result and the record's width. The two are checked apart, because a command can answer 0 and
// still leave the width as it was. Most tests also compare the picture afterwards, since measuring
// must not alter it.
class Measure : public PictureTest {
  protected:
    // The start value goes into the record before the command, so a test that finds it unchanged
    // knows that no width was written.
    static int32_t width(double x, double y, int32_t* out, int32_t start = -1) {
        aHandlePoint h = {{x, y}, start};
        int32_t r = RasterEdit(REDIT_WIDTH, &h);
        *out = h.width;
        return r;
    }
    static int32_t speckle(double x, double y, int32_t* out) {
        aHandlePoint h = {{x, y}, -1};
        int32_t r = RasterEdit(REDIT_SPECKLE_SIZE, &h);
        *out = h.width;
        return r;
    }
};

/* A line at 45 degrees whose rows hold runs of `run` pixels: row y covers columns
 * y + shift .. y + shift + run - 1. */
Bitmap slantedLine(int size, int run, int shift) {
    Bitmap b(size, size);
    // Runs are clipped at the borders: with size 200, run 4 and shift 0, row 198 keeps only
    // columns 198 and 199.
    for (int y = 0; y < size; y++)
        for (int x = y + shift; x < y + shift + run && x < size; x++)
            if (x >= 0) b.set(x, y, 1);
    return b;
}

TEST_F(Measure, WidthOfLines) {
    struct Case {
        const char* name;
        Bitmap picture;
        GeoPoint at;
        int32_t width;
    };
    Bitmap vertical(120, 100);
    vertical.fillRect(10, 0, 12, 119, 1);
    Bitmap horizontal(100, 120);
    horizontal.fillRect(0, 40, 119, 44, 1);
    Bitmap dot(64, 64);
    dot.set(33, 31, 1);
    Bitmap square(64, 64); /* a 6 x 6 blob: the tie goes to the vertical run */
    square.fillRect(20, 20, 25, 25, 1);
    // The point need not be on ink: from (40, 60) the nearest black pixel is in column 12. In the
    // slanting case a run of 4 pixels across a line at 45 degrees is about 4 / 1.414 = 2.8 thick,
    // hence 3.
    const Case cases[] = {
        {"a vertical line 3 pixels wide", vertical, {11, 60}, 3},
        {"the nearest black pixel is measured", vertical, {40, 60}, 3},
        {"a horizontal line 5 pixels high", horizontal, {60, 42}, 5},
        /* runs of 4 over 11 rows: dx = dy = 10, h = 14, v = 28 raised to 38 */
        {"a slanting line with runs of 4", slantedLine(200, 4, 0), {101, 100}, 3},
        {"a single pixel", dot, {30, 30}, 1},
        {"a square blob", square, {22, 22}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.picture);
        int32_t w = 0;
        EXPECT_EQ(width(c.at.x, c.at.y, &w), 0);
        EXPECT_EQ(w, c.width);
        EXPECT_TRUE(refmodel::samePixels(reditState.curPicture, c.picture)) << "only measured";
    }
}

TEST_F(Measure, WidthWithoutInkOrWindow) {
    int32_t w = 0;
    EXPECT_EQ(width(5, 5, &w), 20) << "no picture";
    load(Bitmap(40, 40));
    EXPECT_EQ(width(5, 5, &w, 7), 20) << "an all-white picture";
    EXPECT_EQ(w, 7);

    Bitmap b(40, 40);
    b.fillRect(30, 0, 31, 39, 1);
    load(b);
    /* a view that does not hold the nearest pixel measures nothing and keeps the width */
    aHandleZoom z = {{0, 0, 20, 40}, 40, 40, 0, 0};
    // The view ends at column 20 while the nearest ink is in column 30. The command answers 0 all
    // the same, so only the untouched 7 shows that nothing was measured.
    ASSERT_EQ(RasterEdit(REDIT_ZOOM, &z), 0);
    EXPECT_EQ(width(5, 5, &w, 7), 0);
    EXPECT_EQ(w, 7);
    /* a view larger than the picture (zoomed out) still measures */
    z.viewport = GeoExtents{-100, -100, 500, 500};
    ASSERT_EQ(RasterEdit(REDIT_ZOOM, &z), 0);
    EXPECT_EQ(width(5, 5, &w), 0);
    EXPECT_EQ(w, 2);
}

TEST_F(Measure, PointsThatAreNotNumbersAreRefused) {
    Bitmap b(40, 40);
    b.fillRect(10, 10, 12, 12, 1);
    load(b);
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    // Each coordinate is tried in turn, and the width must keep its 9 because the point is refused
    // before any measuring.
    for (double v : bad) {
        int32_t w = 0;
        EXPECT_EQ(width(v, 5, &w, 9), 23);
        EXPECT_EQ(width(5, v, &w, 9), 23);
        EXPECT_EQ(w, 9);
        EXPECT_EQ(speckle(v, 11, &w), 23);
    }
    int32_t w = 0;
    EXPECT_EQ(width(-1e300, 1e300, &w), 0) << "far away but finite: the nearest pixel";
    EXPECT_EQ(w, 3);
}

TEST_F(Measure, SpeckleSizeIsTheLargerSideOfTheSegment) {
    struct Case {
        const char* name;
        int x0, y0, x1, y1; /* the blob, inclusive */
        GeoPoint at;
        int32_t size;
    };
    // Corners are inclusive: columns 28 to 36 and rows 28 to 35 make a blob of 9 x 8, so 9 is the
    // answer.
    const Case cases[] = {
        {"a 5 x 2 blob", 10, 10, 14, 11, {12, 10}, 5},
        {"a 2 x 7 blob", 40, 3, 41, 9, {40, 5}, 7},
        {"a blob across tile borders", 28, 28, 36, 35, {30, 30}, 9},
        {"a blob in the last tile column", 59, 50, 62, 50, {61, 50}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b(64, 64);
        b.fillRect(c.x0, c.y0, c.x1, c.y1, 1);
        b.set(2, 60, 1); /* another stroke, not measured */
        load(b);
        int32_t size = 0;
        EXPECT_EQ(speckle(c.at.x, c.at.y, &size), 0);
        EXPECT_EQ(size, c.size);
        // The engine leaves the segment in pickDeltaA after the command. It must hold the blob
        // alone, without the stroke at (2, 60).
        Bitmap blob(64, 64);
        blob.fillRect(c.x0, c.y0, c.x1, c.y1, 1);
        EXPECT_TRUE(refmodel::samePixels(reditState.pickDeltaA, blob)) << "the segment stays";
        EXPECT_TRUE(refmodel::samePixels(reditState.curPicture, b)) << "the picture is kept";
    }
}

TEST_F(Measure, SpeckleSizeWithoutASegment) {
    int32_t size = 0;
    EXPECT_EQ(speckle(3, 3, &size), 7) << "no picture";
    Bitmap b(64, 64);
    b.fillRect(10, 10, 14, 11, 1);
    load(b);
    // The blob is not looked for from a distance, as it would be for the width: a white point has
    // no segment, and the answer is the same 7 as with no picture.
    EXPECT_EQ(speckle(40, 40, &size), 7) << "a white point";
    EXPECT_TRUE(refmodel::samePixels(reditState.pickDeltaA, Bitmap(64, 64)));
}

TEST_F(Measure, OutOfMemory) {
    Bitmap b(64, 64);
    b.fillRect(10, 10, 14, 11, 1);
    b.fillRect(40, 0, 42, 63, 1);
    bool speckleDone = false, widthDone = false;
    // The point of failure moves on by one with each round until both commands get through; the
    // limit of 400 only stops a loop that would never succeed.
    for (long n = 1; n < 400 && !(speckleDone && widthDone); n++) {
        SCOPED_TRACE(n);
        load(b);
        int32_t size = -1, w = -1;
        // Failure is switched on after the picture is loaded and off before the checks, so that
        // only the command itself meets it.
        heapFailAfter(n);
        int32_t rs = speckleDone ? 0 : speckle(12, 10, &size);
        heapFailAfter(0);
        if (!speckleDone) {
            ASSERT_TRUE(rs == 0 || rs == 27) << rs;
            if (rs == 0) {
                EXPECT_EQ(size, 5);
            }
            speckleDone = rs == 0;
        }
        heapFailAfter(n);
        int32_t rw = widthDone ? 0 : width(41, 30, &w);
        heapFailAfter(0);
        if (!widthDone) {
            /* a copy or buffer that cannot be had measures nothing, silently */
            ASSERT_TRUE(rw == 0 || rw == 27) << rw;
            // A 0 with w still at -1 is a measurement given up for lack of memory. Success
            // therefore also needs the stroke's true width, columns 40 to 42, which is 3.
            if (rw == 0 && w != -1) {
                EXPECT_EQ(w, 3);
            }
            widthDone = rw == 0 && w == 3;
        }
        // Whether or not the commands ran out of memory in this round, the picture must come
        // through unchanged.
        EXPECT_TRUE(refmodel::samePixels(reditState.curPicture, b));
    }
    EXPECT_TRUE(speckleDone && widthDone);
}

} // namespace
