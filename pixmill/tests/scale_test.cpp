/* Scaling: result sizes, enlargement by repetition, reduction by OR against the flat model,
 * windows and their row delivery, scaling about a point, refusals and ownership. */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "refmodel.h"
#include "tpxform.h"

using namespace refmodel;

namespace {

using Pic = refmodel::PicturePtr;

class Scale : public testing::Test {
  protected:
    // As a fixture member the heap scope is set up before each test body and torn down after it,
    // so it outlives the pictures that a body holds in local Pic pointers.
    RastHeapScope heap;
};

/* OR of the block of columns x0..x1 and rows y0..y1 (clipped). */
int orBlock(const Bitmap& b, int x0, int x1, int y0, int y1) {
    // Both ends are inclusive, and a block that lies outside the bitmap or whose end is below its
    // start gives 0. Callers rely on this at the borders, where a block may start past the last
    // source row or column.
    for (int y = std::max(0, y0); y <= std::min(b.rows - 1, y1); y++)
        for (int x = std::max(0, x0); x <= std::min(b.columns - 1, x1); x++)
            if (b.get(x, y)) return 1;
    return 0;
}

TEST_F(Scale, HalfAndDoubleMatchTheModel) {
    Bitmap b = randomBitmap(100, 100, 1);
    Pic p(toPicture(b));
    Pic half(rastScaleImage(p.get(), 0.5, 0.5, 1));
    ASSERT_TRUE(half);
    // 100 * 0.5 + 1 = 51: the result has one row and one column more than the scaled size. Output
    // row y covers the three source rows 2y..2y+2, so row 2y+2 also counts for the next output
    // row, while columns are taken in plain pairs. For row or column 50 the block starts at 100,
    // outside the source, and the expected pixel is white.
    Bitmap e(51, 51);
    for (int y = 0; y < 51; y++)
        for (int x = 0; x < 51; x++)
            e.set(x, y, orBlock(b, 2 * x, 2 * x + 1, 2 * y, 2 * y + 2));
    EXPECT_TRUE(samePixels(half.get(), e));

    Pic twice(rastScaleImage(p.get(), 2.0, 2.0, 1));
    ASSERT_TRUE(twice);
    // 100 * 2 + 1 = 201, but only the first 200 rows and columns get pixels from the source.
    Bitmap d(201, 201);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 200; x++)
            d.set(x, y, b.get(x / 2, y / 2));
    EXPECT_TRUE(samePixels(twice.get(), d)); /* last row and column white */
    // The last argument 1 keeps the source, so after both calls it must still hold its old pixels.
    EXPECT_TRUE(samePixels(p.get(), b));
}

/* One axis at exactly 1 copies along it while the other is scaled. */
TEST_F(Scale, UnitFactorOnOneAxis) {
    Bitmap b = randomBitmap(64, 96, 2);
    Pic p(toPicture(b));
    // The row factor comes before the column factor: 1.0, 0.5 keeps 64 rows and halves 96 columns.
    // The extra row and column appear on both axes, also on the one at factor 1, hence 65 by 49.
    // With rows at factor 1 an output row takes its own source row alone, not the overlap of three
    // seen when rows are halved.
    Pic rows(rastScaleImage(p.get(), 1.0, 0.5, 1));
    ASSERT_TRUE(rows);
    Bitmap e(65, 49);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 48; x++)
            e.set(x, y, orBlock(b, 2 * x, 2 * x + 1, y, y));
    EXPECT_TRUE(samePixels(rows.get(), e));
    Pic columns(rastScaleImage(p.get(), 2.0, 1.0, 1));
    ASSERT_TRUE(columns);
    Bitmap f(129, 97);
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 96; x++)
            f.set(x, y, b.get(x, y / 2));
    EXPECT_TRUE(samePixels(columns.get(), f));
}

TEST_F(Scale, ThinLinesSurviveReduction) {
    Bitmap b(200, 150);
    // A line one pixel wide is the hardest case for a 4:1 reduction, as sampling one column in
    // four could miss column 77. The result has 200 * 0.25 + 1 = 51 rows; the last is the extra
    // one, so only the first 50 are checked.
    b.fillRect(77, 0, 77, 199, 1);
    Pic p(toPicture(b));
    Pic q(rastScaleImage(p.get(), 0.25, 0.25, 1));
    ASSERT_TRUE(q);
    Bitmap r = fromPicture(q.get());
    for (int y = 0; y < 50; y++)
        EXPECT_TRUE(orBlock(r, 0, r.columns - 1, y, y)) << "row " << y;

    /* Beyond 8:1 the first source bytes of a row still reach output column 0. */
    for (int column : {0, 2, 7, 9}) {
        Bitmap e(40, 320);
        e.fillRect(column, 0, column, 39, 1);
        Pic s(toPicture(e));
        // At 0.05 one output column stands for 20 source columns, so all four tested columns
        // belong to output column 0. The check also accepts column 1.
        Pic t(rastScaleImage(s.get(), 1.0, 0.05, 1));
        ASSERT_TRUE(t);
        Bitmap u = fromPicture(t.get());
        for (int y = 0; y < 40; y++)
            EXPECT_TRUE(orBlock(u, 0, 1, y, y)) << column << " row " << y;
    }

    Bitmap c(10, 40);
    // Row 2 is the row shared by two output rows at factor 0.5: output row 0 covers source rows
    // 0..2 and output row 1 covers 2..4. The line therefore shows in both, and from output row 2
    // on, which starts at source row 4, nothing may be black.
    c.fillRect(0, 2, 39, 2, 1);
    Pic s(toPicture(c));
    Pic t(rastScaleImage(s.get(), 0.5, 0.5, 1));
    ASSERT_TRUE(t);
    Bitmap u = fromPicture(t.get());
    EXPECT_TRUE(orBlock(u, 0, u.columns - 1, 0, 0));
    EXPECT_TRUE(orBlock(u, 0, u.columns - 1, 1, 1));
    EXPECT_FALSE(orBlock(u, 0, u.columns - 1, 2, u.rows - 1));
}

/* At any factors no black pixel is lost and none is made up far from the source's. */
TEST_F(Scale, ReductionAndEnlargementKeepBlackWhereItWas) {
    std::mt19937 rng(5);
    const double factors[][2] = {{0.37, 0.61}, {0.8, 0.3}, {1.7, 0.45}, {0.5, 2.5}, {3.0, 1.3}};
    for (const auto& f : factors) {
        SCOPED_TRACE(testing::Message() << "sr " << f[0] << " sc " << f[1]);
        Bitmap b(150, 170);
        // Scattered single pixels test that thin detail survives, and the solid bar below adds
        // runs that cross word boundaries.
        for (int i = 0; i < 300; i++)
            b.set((int)(rng() % 170), (int)(rng() % 150), 1);
        b.fillRect(40, 60, 90, 63, 1);
        Pic p(toPicture(b));
        Pic q(rastScaleImage(p.get(), f[0], f[1], 1));
        ASSERT_TRUE(q);
        Bitmap r = fromPicture(q.get());
        // The expected size goes through the reciprocal of the factor and is cut to a whole number
        // after the 1 is added: 150 rows at 0.37 give 55.5 + 1 = 56.5, so 56.
        EXPECT_EQ(r.rows, (int)(150 / (1 / f[0]) + 1));
        EXPECT_EQ(r.columns, (int)(170 / (1 / f[1]) + 1));
        for (int y = 0; y < b.rows; y++)
            for (int x = 0; x < b.columns; x++)
                if (b.get(x, y)) {
                    // The image of the source pixel's corner, with one output pixel of slack each
                    // way. Column 100 at 0.61 falls on 61, so black is accepted in columns 60..62.
                    int u = (int)(x * f[1]), v = (int)(y * f[0]);
                    ASSERT_TRUE(orBlock(r, u - 1, u + 1, v - 1, v + 1)) << "lost " << x << "," << y;
                }
        for (int v = 0; v < r.rows; v++)
            for (int u = 0; u < r.columns; u++)
                if (r.get(u, v)) {
                    // The way back: output pixel u comes from about u / f to (u + 1) / f, widened
                    // here by one output pixel on each side. For u = 10 at 0.5 that is source
                    // columns 18..24.
                    int x0 = (int)floor((u - 1) / f[1]), x1 = (int)ceil((u + 2) / f[1]);
                    int y0 = (int)floor((v - 1) / f[0]), y1 = (int)ceil((v + 2) / f[0]);
                    ASSERT_TRUE(orBlock(b, x0, x1, y0, y1)) << "made up " << u << "," << v;
                }
    }
}

TEST_F(Scale, RefusalsAndOwnership) {
    Bitmap b = randomBitmap(30, 40, 6);
    Pic p(toPicture(b));
    struct Case {
        const char* name;
        std::function<TPicture*()> call;
        int code;
    } cases[] = {
        {"rastScaleImage", [] { return rastScaleImage(nullptr, 1, 1, 1); }, 7},
        {"rastScaleImage", [&] { return rastScaleImage(p.get(), 0.02, 1, 1); }, 8},
        {"rastScaleImage", [&] { return rastScaleImage(p.get(), 1, 1e9, 1); }, 8},
        {"rastScaleImageWindow", [] { return rastScaleImageWindow(nullptr, 5, 5, nullptr); }, 7},
        {"rastScaleImageWindow", [&] { return rastScaleImageWindow(p.get(), 5, 5, nullptr); }, 6},
        {"rastScaleImageWindow",
         [&] {
             // One column wider than the 40-column picture.
             GeoExtents w{0, 0, 41, 30};
             return rastScaleImageWindow(p.get(), 5, 5, &w);
         },
         8},
        {"rastScaleImageWindow",
         [&] {
             // This window fits the picture exactly, so the output width of 0.4, below one pixel,
             // is what gets refused.
             GeoExtents w{0, 0, 40, 30};
             return rastScaleImageWindow(p.get(), 0.4, 5, &w);
         },
         8},
        {"rastScaleImageData", [] { return rastScaleImageData(nullptr, nullptr, 1, 1, 1); }, 7},
        {"rastScaleImageData", [&] { return rastScaleImageData(p.get(), nullptr, 1, 1, 1); }, 6},
    };
    for (const Case& c : cases)
        expectNoPicture(c.name, c.code, c.call);
    EXPECT_TRUE(samePixels(p.get(), b));

    /* ScaleTPicture frees its source only on success. */
    TPicture* s = toPicture(b);
    // With 0 as last argument a successful call has freed s, so only the result is owned from here
    // on.
    Pic t(ScaleTPicture(s, 0.5, 0.5, 0));
    ASSERT_TRUE(t);
    TPicture* u = toPicture(b);
    ErrorLog log;
    // The third allocation from here on fails, in the middle of the work. Failures are switched
    // off again before the checks, and u, still the caller's after the failed call, is compared
    // and then freed by hand.
    heapFailAfter(3, 1);
    TPicture* v = ScaleTPicture(u, 3.0, 3.0, 0);
    heapFailAfter(0);
    EXPECT_EQ(v, nullptr);
    EXPECT_TRUE(samePixels(u, b));
    FreeTPicture(u);
}

/* A factor whose product with the size stands for a whole number is never refused and gives
 * that number plus one, though the factor itself is not exact in binary (1/49 times 49 is
 * below 1 in double precision). */
TEST_F(Scale, ExactReductionsAreNeverRefused) {
    for (int n = 1; n <= 250; n++) {
        for (int k : {1, 2, 3, 7, 13}) {
            if (k > n) continue;
            SCOPED_TRACE(testing::Message() << n << " at " << k << "/" << n);
            Pic p(AllocTPicture(uint32_t(n), uint32_t(n)));
            // The only black pixel is the bottom right one. It has to land in the last scaled row
            // and column, k - 1, so a result cut short by rounding would lose it.
            ASSERT_EQ(
                WriteSliceTPicture(p.get(), uint32_t(n - 1), uint32_t(n - 1), uint32_t(n - 1), 1),
                1);
            ErrorLog log;
            const double f = (double)k / n;
            Pic q(rastScaleImage(p.get(), f, f, 1));
            ASSERT_TRUE(q) << "refused with " << rastGetError();
            // With n = 49 and k = 1 the product in doubles is just below 1; cutting it straight to
            // a whole number would give 0 and a size of 1 instead of 2.
            ASSERT_EQ(q->rows, (uint32_t)k + 1);
            ASSERT_EQ(q->columns, (uint32_t)k + 1);
            Bitmap r = fromPicture(q.get());
            ASSERT_EQ(r.get(k - 1, k - 1), 1);
            // The two blocks cover every row above k - 1 and every column left of k - 1, so
            // together they show that the pixel did not spread up or left. For k = 1 both blocks
            // are empty and give 0.
            ASSERT_EQ(orBlock(r, 0, k, 0, k - 2) + orBlock(r, 0, k - 2, 0, k), 0);
        }
    }
}

/* Enlarged run ends are computed in 64 bits from a fixed-point factor that no longer fits in
 * 32 bits from a factor of 131072 on: the run comes out where it belongs. */
TEST_F(Scale, HugeEnlargementKeepsItsRun) {
    for (double factor : {131072.0, 131073.0, 250000.5, 1000000.0}) {
        SCOPED_TRACE(factor);
        Bitmap b(1, 2);
        b.set(1, 0, 1);
        Pic p(toPicture(b));
        Pic q(rastScaleImage(p.get(), 1.0, factor, 1));
        ASSERT_TRUE(q);
        // The factor in units of 1/32768. At 131072 this is 2^17 * 2^15 = 2^32, the first value
        // that needs more than 32 bits.
        const uint64_t fixed = (uint64_t)(32768.0 * factor);
        // Source column 1 becomes the run from 1 * factor up to, not including, 2 * factor, each
        // end cut to a whole column. At 250000.5 the fixed value is 8192016384, which gives the
        // run 250000..500001 in a row of 500002 columns.
        const uint32_t first = (uint32_t)(fixed >> 15), end = (uint32_t)((2 * fixed) >> 15);
        ASSERT_EQ(q->columns, (uint32_t)(2 * factor) + 1);
        std::vector<int32_t> runs(8);
        ReadSlineTPicture(q.get(), 0, runs.data(), 0, q->columns - 1, nullptr);
        EXPECT_EQ(runs[0], (int32_t)first);
        EXPECT_EQ(runs[1], (int32_t)end);
        EXPECT_EQ(runs[2], -1);
    }
    /* A size or factor that cannot be held is refused, also on a picture without columns. */
    Pic empty(AllocTPicture(1, 0));
    ErrorLog log;
    // Zero columns times any finite factor is still zero, so the resulting width cannot be the
    // cause; the factor itself must be checked.
    EXPECT_EQ(ScaleTPicture(empty.get(), 1.0, 1e300, 1), nullptr);
    EXPECT_EQ(rastGetError(), RAST_ERR_SIZE);
    Pic p(toPicture(Bitmap(1, 2)));
    expectNoPicture("rastScaleImage", RAST_ERR_RANGE,
                    [&] { return rastScaleImage(p.get(), 1.0, 2147483648.0, 1); });
    // 2^31 times two columns is 2^32, too much for 32 bits. The same factor is reported as a range
    // error by rastScaleImage above but as a size error here, while infinity gives a range error
    // here.
    EXPECT_EQ(ScaleTPicture(p.get(), 1.0, 2147483648.0, 1), nullptr);
    EXPECT_EQ(rastGetError(), RAST_ERR_SIZE);
    EXPECT_EQ(ScaleTPicture(p.get(), 1.0, INFINITY, 1), nullptr);
    EXPECT_EQ(rastGetError(), RAST_ERR_RANGE);
}

TEST_F(Scale, WindowsIntoNewPictures) {
    Bitmap b = randomBitmap(64, 64, 7);
    Pic p(toPicture(b));
    GeoExtents all{0, 0, 64, 64};
    // The window form yields exactly the size asked for, 32 by 32, without the extra row and
    // column of the factor form. The reduction still takes three source rows per output row,
    // clipped at the bottom: row 31 covers 62 and 63.
    Pic small(rastScaleImageWindow(p.get(), 32, 32, &all));
    ASSERT_TRUE(small);
    Bitmap e(32, 32);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++)
            e.set(x, y, orBlock(b, 2 * x, 2 * x + 1, 2 * y, 2 * y + 2));
    EXPECT_TRUE(samePixels(small.get(), e));
    Pic big(rastScaleImageWindow(p.get(), 128, 128, &all));
    ASSERT_TRUE(big);
    Bitmap d(128, 128);
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++)
            d.set(x, y, b.get(x / 2, y / 2));
    EXPECT_TRUE(samePixels(big.get(), d));
    // Extents are given as left, top, right, bottom with the far ends exclusive. 40 by 40 pixels
    // onto 40 by 40 is a plain copy shifted by 10 columns and 5 rows.
    GeoExtents part{10, 5, 50, 45};
    Pic same(rastScaleImageWindow(p.get(), 40, 40, &part));
    ASSERT_TRUE(same);
    Bitmap f(40, 40);
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 40; x++)
            f.set(x, y, b.get(x + 10, y + 5));
    EXPECT_TRUE(samePixels(same.get(), f));
}

/* Random windows at random output sizes: every black source pixel inside the window shows
 * near its image (but for the last output row and column), and every black output pixel has a
 * black source pixel near its preimage. */
TEST_F(Scale, WindowsKeepBlackWhereItWas) {
    std::mt19937 rng(9);
    Bitmap b(120, 300);
    for (int i = 0; i < 400; i++)
        b.set((int)(rng() % 300), (int)(rng() % 120), 1);
    b.fillRect(100, 40, 180, 42, 1);
    Pic p(toPicture(b));
    for (int round = 0; round < 100; round++) {
        // Window corners fall on tenths of a pixel. The start stays below 200 and 80, so the
        // remainders below are taken of numbers well above zero, and the window spans at least
        // about one pixel and ends inside the 300 by 120 picture.
        double x0 = (rng() % 2000) / 10.0, y0 = (rng() % 800) / 10.0;
        double x1 = x0 + 1 + (rng() % (int)((300 - x0 - 1) * 10)) / 10.0;
        double y1 = y0 + 1 + (rng() % (int)((120 - y0 - 1) * 10)) / 10.0;
        int w = 1 + (int)(rng() % 400), h = 1 + (int)(rng() % 160);
        if (round % 7 == 0) w = (int)(x1 - x0), h = (int)(y1 - y0); /* near one to one */
        SCOPED_TRACE(testing::Message() << "window " << x0 << "," << y0 << " .. " << x1 << "," << y1
                                        << " onto " << w << "x" << h);
        GeoExtents win{x0, y0, x1, y1};
        Pic q(rastScaleImageWindow(p.get(), w, h, &win));
        ASSERT_TRUE(q);
        Bitmap r = fromPicture(q.get());
        // Source pixels per output pixel: above 1 the window is reduced, below 1 enlarged.
        double gx = (x1 - x0) / w, gy = (y1 - y0) / h;
        // The loops visit each source pixel the window touches, even partly; the condition then
        // drops those whose centre lies left of or above the window.
        for (int y = (int)y0; y < (int)ceil(y1); y++)
            for (int x = (int)x0; x < (int)ceil(x1); x++)
                /* The output's last row and column may miss the window's last source pixels:
                 * rows and columns are cut at the output size. */
                if (b.get(x, y) && x + 0.5 >= x0 && y + 0.5 >= y0 && x < x0 + (w - 1) * gx &&
                    y < y0 + (h - 1) * gy) {
                    int u = (int)floor((x - x0) / gx), v = (int)floor((y - y0) / gy);
                    // When enlarging, one source pixel covers about 1 / gx output columns, so the
                    // slack grows with it: gx = 0.25 allows 5 columns each way, gx = 4 allows 2.
                    int du = (int)ceil(1 / gx) + 1, dv = (int)ceil(1 / gy) + 1;
                    ASSERT_TRUE(orBlock(r, u - du, u + du, v - dv, v + dv))
                        << "lost " << x << "," << y;
                }
        for (int v = 0; v < r.rows; v++)
            for (int u = 0; u < r.columns; u++)
                if (r.get(u, v)) {
                    // One output pixel of slack on each side, then one source pixel more. With x0
                    // = 0, gx = 4 and u = 10 this searches source columns 35..49.
                    int xa = (int)floor(x0 + (u - 1) * gx) - 1,
                        xb = (int)ceil(x0 + (u + 2) * gx) + 1;
                    int ya = (int)floor(y0 + (v - 1) * gy) - 1,
                        yb = (int)ceil(y0 + (v + 2) * gy) + 1;
                    ASSERT_TRUE(orBlock(b, xa, xb, ya, yb)) << "made up " << u << "," << v;
                }
    }
}

// Passed as the user pointer to the row functions. Separate counters show in which form, run lists
// or words, the rows were delivered.
struct RowCount {
    sline runs[200];
    uint32_t words[8] = {};
    int slineRows = 0;
    int bitmapRows = 0;
};

// Handing back the same buffer each time lets every row overwrite the one before; the tests look
// only at the number of calls, one for each delivered row.
sline* countSline(void* user) {
    RowCount* c = static_cast<RowCount*>(user);
    c->slineRows++;
    return c->runs;
}

uint32_t* countBitmap(void* user) {
    RowCount* c = static_cast<RowCount*>(user);
    c->bitmapRows++;
    return c->words;
}

TEST_F(Scale, WindowRowDeliveryAndOutputForm) {
    Bitmap b = randomBitmap(40, 90, 8);
    Pic p(toPicture(b));
    {
        SCOPED_TRACE("gy = 1 from row 0.5 to 10.5 gives exactly 10 rows");
        RowCount c;
        // Here rows come before columns, in the offsets, the output size and the window corners
        // alike, unlike in rastScaleImageWindow. The window touches eleven source rows, 0 to 10,
        // yet ten rows must come out.
        EXPECT_EQ(ScaleTPictureWindow(p.get(), &c, c.runs, countSline, nullptr, nullptr, 0, 0, 10,
                                      20, 0.5, 0, 10.5, 20),
                  1);
        EXPECT_EQ(c.slineRows, 10);
    }
    {
        SCOPED_TRACE("bitmap function alone at x offset 40: unsupported, nothing delivered");
        RowCount c;
        ErrorLog log;
        EXPECT_EQ(ScaleTPictureWindow(p.get(), &c, nullptr, nullptr, c.words, countBitmap, 0, 40,
                                      10, 20, 0, 0, 40, 80),
                  0);
        EXPECT_EQ(log.last().code, RAST_ERR_UNSUPPORTED);
        EXPECT_EQ(log.last().name, "ScaleTPictureWindow");
        EXPECT_EQ(c.bitmapRows, 0);
        // With both forms on offer the same window succeeds through run lists alone. The counter
        // was still 0 after the refused call, so the ten rows all come from this one.
        EXPECT_EQ(ScaleTPictureWindow(p.get(), &c, c.runs, countSline, c.words, countBitmap, 0, 40,
                                      10, 20, 0, 0, 40, 80),
                  1);
        EXPECT_EQ(c.slineRows, 10);
        EXPECT_EQ(c.bitmapRows, 0);
    }
    {
        SCOPED_TRACE("size below 1 or a window beyond the picture: range");
        RowCount c;
        ErrorLog log;
        // First an output height of 0, then a window ending at row 40.5 of a 40-row picture.
        // Neither call may deliver a row before it is refused.
        EXPECT_EQ(ScaleTPictureWindow(p.get(), &c, c.runs, countSline, nullptr, nullptr, 0, 0, 0,
                                      20, 0, 0, 10, 20),
                  0);
        EXPECT_EQ(log.last().code, RAST_ERR_RANGE);
        EXPECT_EQ(ScaleTPictureWindow(p.get(), &c, c.runs, countSline, nullptr, nullptr, 0, 0, 5,
                                      20, 0, 0, 40.5, 20),
                  0);
        EXPECT_EQ(c.slineRows, 0);
    }
}

TEST_F(Scale, AboutAPoint) {
    Bitmap b(100, 100);
    b.set(10, 10, 1);
    GeoPoint origin{0, 0};
    {
        SCOPED_TRACE("twice about the origin");
        Pic p(toPicture(b));
        p->rowDPI = 300.0f;
        Pic q(rastScaleImageData(p.get(), &origin, 2.0, 2.0, 1));
        ASSERT_TRUE(q);
        // Scaling about a point keeps the size of the source, with no extra row or column. Pixel
        // 10 doubled about 0 covers 20 and 21, and the resolution is carried over to the result.
        Bitmap e(100, 100);
        e.fillRect(20, 20, 21, 21, 1);
        EXPECT_TRUE(samePixels(q.get(), e));
        EXPECT_EQ(q->rowDPI, 300.0f);
    }
    {
        SCOPED_TRACE("an empty picture, keep 0: white of the same size, input consumed");
        TPicture* p = toPicture(Bitmap(70, 50));
        // Starting from -1 shows that the call really stores 0 or 1. The source is a plain pointer
        // because the call takes it over.
        int32_t freed = -1;
        GeoPoint c{20, 30};
        Pic q(rastScaleImageData(p, &c, 0.5, 0.5, 0, &freed));
        ASSERT_TRUE(q);
        EXPECT_EQ(freed, 1);
        EXPECT_TRUE(samePixels(q.get(), Bitmap(70, 50)));
    }
    {
        SCOPED_TRACE("content scaled off the picture");
        Pic p(toPicture(b));
        // The pixel lies 89 left of and above the centre; eight times that is 712, which puts it
        // near -613, far outside the picture.
        GeoPoint c{99, 99};
        Pic q(rastScaleImageData(p.get(), &c, 8.0, 8.0, 1));
        ASSERT_TRUE(q);
        EXPECT_TRUE(samePixels(q.get(), Bitmap(100, 100)));
    }
    {
        SCOPED_TRACE("an undo list: refused, the picture stays the caller's");
        // The picture can stay in an owning pointer although 0 is passed for keeping it, since a
        // refused call leaves it to the caller and reports 0 as freed.
        Pic p(toPicture(b));
        ASSERT_EQ(UndoProtectTPicture(p.get()), 1);
        ErrorLog log;
        int32_t freed = -1;
        EXPECT_EQ(rastScaleImageData(p.get(), &origin, 2, 2, 0, &freed), nullptr);
        EXPECT_EQ(freed, 0);
        EXPECT_EQ(log.last().code, RAST_ERR_ROLLBACK);
        EXPECT_EQ(log.last().name, "rastScaleImageData");
        EXPECT_TRUE(samePixels(p.get(), b));
    }
}

} // namespace
