/*
 * Rasterisers: rectangle and polygon fills, thin and wide lines, discs, outlines, rings, arcs.
 */
#include "rastdraw.h"
#include "refmodel.h"

#include <cmath>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <random>

using refmodel::Bitmap;
using refmodel::ErrorLog;
using refmodel::PicturePtr;
using refmodel::RastHeapScope;
using refmodel::whitePicture;

namespace {

// Angles in the tests below are radians that grow counterclockwise on the picture. Rows grow
// downwards, so an angle of pi/2 points to smaller y: the arc 0..pi/2 is expected at x >= centre
// and y <= centre.
constexpr double kPi = 3.141592653589793;

/* Black pixels of one row as runs x0..x1. */
std::vector<std::pair<int, int>> runsOfRow(const Bitmap& b, int y) {
    // Both loops move the same x forward, so each pixel is visited once and the runs come out from
    // left to right without overlap. A row 01101 gives {1, 2} and {4, 4}; a row with no black
    // pixel gives an empty vector.
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < b.columns;) {
        if (!b.get(x, y)) {
            x++;
            continue;
        }
        int s = x;
        while (x < b.columns && b.get(x, y))
            x++;
        // x now stands one past the last black pixel, or at b.columns when the run reaches the
        // right edge, so the inclusive end is x - 1.
        runs.push_back({s, x - 1});
    }
    return runs;
}

/* A row's expected black pixels: the run x0..x1 (several entries per row allowed). */
struct RowRun {
    // Both ends are inclusive. An entry with x1 < x0, such as {0, 0, -1}, is how the vector table
    // says that a row must be empty. That reading belongs to the loop over the table; rowsAre
    // would look for a run 0..-1 and fail.
    int row, x0, x1;
};

/* Runs of a shape symmetric about row cy and column cx: offsets[k] is the half-width on rows
 * cy +- k. */
std::vector<RowRun> symmetricRows(int cx, int cy, std::vector<int> offsets) {
    // With offsets {2, 2, 1} the rows cy - 2 to cy + 2 hold 3, 5, 5, 5 and 3 pixels, which is the
    // count of 21 listed for the disc of radius 2.
    std::vector<RowRun> runs;
    for (int k = 0; k < (int)offsets.size(); k++) {
        runs.push_back({cy + k, cx - offsets[k], cx + offsets[k]});
        // Row cy is its own mirror image. Adding it twice would make rowsAre expect two equal runs
        // there, and the comparison would fail.
        if (k) runs.push_back({cy - k, cx - offsets[k], cx + offsets[k]});
    }
    return runs;
}

// Compares only the rows named in expected, each of them in full: a further run in a named row
// fails, a stray pixel in another row goes unseen. An empty list therefore succeeds on any bitmap,
// so tests that need more also check the pixel count.
testing::AssertionResult rowsAre(const Bitmap& b, const std::vector<RowRun>& expected) {
    std::map<int, std::vector<std::pair<int, int>>> want;
    for (const RowRun& r : expected)
        want[r.row].push_back({r.x0, r.x1});
    for (auto& [row, runs] : want) {
        // runsOfRow yields its runs from left to right, so the expected ones are put in the same
        // order. Table entries may then list the runs of a row in any order.
        std::sort(runs.begin(), runs.end());
        if (runsOfRow(b, row) != runs) {
            auto got = runsOfRow(b, row);
            testing::AssertionResult f = testing::AssertionFailure();
            f << "row " << row << " holds";
            for (auto& g : got)
                f << " " << g.first << ".." << g.second;
            return f;
        }
    }
    return testing::AssertionSuccess();
}

/* The ring of radius r and width w around (cx, cy), drawn on a fresh picture. */
Bitmap ringBitmap(int size, int cx, int cy, int r, int w) {
    PicturePtr p = whitePicture(size, size);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and can't be used
    // in a function that returns a Bitmap. When drawing fails, the failure is recorded and the
    // caller still receives the bitmap.
    EXPECT_EQ(DrawCircleTPicture(p.get(), cx, cy, r, w, 1), 1);
    return refmodel::fromPicture(p.get());
}

/* The pixels one rasteriser call draws on a fresh white square picture. */
Bitmap drawn(int size, const std::function<int(TPicture*)>& draw) {
    PicturePtr p = whitePicture(size, size);
    EXPECT_EQ(draw(p.get()), 1);
    return refmodel::fromPicture(p.get());
}

/* Every black pixel of b lies where keep(x, y) holds. */
testing::AssertionResult onlyWhere(const Bitmap& b, std::function<bool(int, int)> keep) {
    // Looks for stray pixels only. A missing pixel is not noticed and a white bitmap succeeds, so
    // callers who need full coverage must check that separately.
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++)
            if (b.get(x, y) && !keep(x, y))
                return testing::AssertionFailure() << "stray pixel (" << x << ", " << y << ")";
    return testing::AssertionSuccess();
}

// One row of the table: a call to make on a white picture and up to three checks of the result.
// rows may name just a few telling rows, count covers the picture as a whole, and more holds a
// check that neither can express; a null more is skipped.
struct PixelVector {
    const char* name;
    int size; /* square picture */
    std::function<int(TPicture*)> draw;
    long long count; /* black pixels; -1 not checked */
    std::vector<RowRun> rows;
    std::function<testing::AssertionResult(const Bitmap&)> more;
};

} // namespace

TEST(DrawVectors, PixelsOfTheDocumentedShapes) {
    // Declared before every picture of the test, and so destroyed after them.
    RastHeapScope heap;
    // Fifty pixels lie on every side of the centre, more than the largest shape drawn around it
    // needs (radius 20, width 3). No count in the table is therefore reduced by clipping.
    const int c = 50; /* centre of the 101 x 101 pictures */
    // Where all rows are listed, count and rows can be checked against each other. The disc of
    // radius 5 has half-widths 5, 5, 5, 4, 3, 2, so it holds 11 + 2 * (11 + 11 + 9 + 7 + 5) = 97
    // pixels. When an expected shape changes, both entries have to change together.
    const PixelVector vectors[] = {
        {"disc r0", 101, [&](TPicture* p) { return DrawFilledCircleTPicture(p, c, c, 0, 1); }, 1,
         symmetricRows(c, c, {0}), nullptr},
        {"disc r1 is a plus", 101,
         [&](TPicture* p) { return DrawFilledCircleTPicture(p, c, c, 1, 1); }, 5,
         symmetricRows(c, c, {1, 0}), nullptr},
        {"disc r2", 101, [&](TPicture* p) { return DrawFilledCircleTPicture(p, c, c, 2, 1); }, 21,
         symmetricRows(c, c, {2, 2, 1}), nullptr},
        {"disc r4 walks 4,4,4", 101,
         [&](TPicture* p) { return DrawFilledCircleTPicture(p, c, c, 4, 1); }, -1,
         symmetricRows(c, c, {4, 4, 4}), nullptr},
        {"disc r5", 101, [&](TPicture* p) { return DrawFilledCircleTPicture(p, c, c, 5, 1); }, 97,
         symmetricRows(c, c, {5, 5, 5, 4, 3, 2}), nullptr},
        {"disc r18 misses the 13,13 corners",
         101,
         [&](TPicture* p) { return DrawFilledCircleTPicture(p, c, c, 18, 1); },
         -1,
         {{c + 13, c - 12, c + 12}, {c - 13, c - 12, c + 12}},
         nullptr},
        {"outline r0",
         101,
         [&](TPicture* p) { return DrawThinCircleTPicture(p, c, c, 0, 1); },
         1,
         {{c, c, c}},
         nullptr},
        {"outline r1",
         101,
         [&](TPicture* p) { return DrawThinCircleTPicture(p, c, c, 1, 1); },
         4,
         {{c, c - 1, c - 1}, {c, c + 1, c + 1}, {c - 1, c, c}, {c + 1, c, c}},
         nullptr},
        {"outline r2",
         101,
         [&](TPicture* p) { return DrawThinCircleTPicture(p, c, c, 2, 1); },
         12,
         {},
         nullptr},
        {"outline r5",
         101,
         [&](TPicture* p) { return DrawThinCircleTPicture(p, c, c, 5, 1); },
         28,
         {{c, c - 5, c - 5}, {c, c + 5, c + 5}, {c - 5, c - 2, c + 2}},
         nullptr},
        {"ring r5 w3",
         101,
         [&](TPicture* p) { return DrawCircleTPicture(p, c, c, 5, 3, 1); },
         92,
         {{c, c - 6, c - 4}, {c, c + 4, c + 6}},
         nullptr},
        {"ring r5 w2",
         101,
         [&](TPicture* p) { return DrawCircleTPicture(p, c, c, 5, 2, 1); },
         52,
         {{c, c - 5, c - 4}, {c, c + 4, c + 5}},
         nullptr},
        {"ring r0 w2",
         101,
         [&](TPicture* p) { return DrawCircleTPicture(p, c, c, 0, 2, 1); },
         3,
         {{c, c - 1, c + 1}},
         nullptr},
        {"arc 0..pi/2 r10 w1: the ring's upper right quarter",
         101,
         [&](TPicture* p) { return DrawArcTPicture(p, c, c, 10, 1, 0.0, kPi / 2, 1); },
         15,
         {},
         [&](const Bitmap& b) {
             // Compared for equality in both directions, so a pixel missing from the quarter fails
             // as well as a stray one. The pixels on the two axes belong to the quarter, hence >=
             // and <=.
             Bitmap ring = ringBitmap(101, c, c, 10, 1);
             for (int y = 0; y < 101; y++)
                 for (int x = 0; x < 101; x++)
                     if (b.get(x, y) != (ring.get(x, y) && x >= c && y <= c))
                         return testing::AssertionFailure() << "at (" << x << ", " << y << ")";
             return testing::AssertionSuccess();
         }},
        {"arc pi/2..pi lies upper left",
         101,
         [&](TPicture* p) { return DrawArcTPicture(p, c, c, 20, 3, kPi / 2, kPi, 1); },
         -1,
         {},
         [&](const Bitmap& b) {
             return onlyWhere(b, [&](int x, int y) { return x <= c && y <= c; });
         }},
        {"arc 3pi/2..0 lies lower right",
         101,
         [&](TPicture* p) { return DrawArcTPicture(p, c, c, 20, 3, 3 * kPi / 2, 0.0, 1); },
         -1,
         {},
         [&](const Bitmap& b) {
             // The end angle 0.0 is smaller than the start, so the sweep passes through 2 pi and
             // covers the last quarter turn, not the other three.
             return onlyWhere(b, [&](int x, int y) { return x >= c && y >= c; });
         }},
        {"arc 0.5..0.4 r50 w3 leaves a gap of 13 pixels",
         121,
         [&](TPicture* p) { return DrawArcTPicture(p, 60, 60, 50, 3, 0.5, 0.4, 1); },
         -1,
         {},
         [&](const Bitmap& b) {
             Bitmap ring = ringBitmap(121, 60, 60, 50, 3);
             // The sweep runs from 0.5 up through 2 pi to 0.4 and leaves out 0.1 radian. At radius
             // 50 that is about 5 pixels of length across a width of 3, which comes to 13 on the
             // pixel grid. The difference of the counts measures the gap only together with the
             // next check, which shows that the arc lies within the ring.
             if (ring.count() - b.count() != 13)
                 return testing::AssertionFailure() << "gap of " << ring.count() - b.count();
             return onlyWhere(b, [&](int x, int y) { return ring.get(x, y) == 1; });
         }},
        {"thin line (0,0)-(10,2)",
         20,
         [](TPicture* p) { return DrawThinLineTPicture(p, 0, 0, 10, 2, 1); },
         11,
         {{0, 0, 3}, {1, 4, 6}, {2, 7, 10}},
         nullptr},
        {"thin line (10,2)-(0,0)",
         20,
         [](TPicture* p) { return DrawThinLineTPicture(p, 10, 2, 0, 0, 1); },
         11,
         {{0, 0, 3}, {1, 4, 6}, {2, 7, 10}},
         nullptr},
        {"thin line (10,0)-(0,2)",
         20,
         [](TPicture* p) { return DrawThinLineTPicture(p, 10, 0, 0, 2, 1); },
         11,
         {{0, 7, 10}, {1, 4, 6}, {2, 0, 3}},
         nullptr},
        {"thin line (0,0)-(2,10)",
         20,
         [](TPicture* p) { return DrawThinLineTPicture(p, 0, 0, 2, 10, 1); },
         11,
         {{0, 0, 0}, {2, 0, 0}, {3, 1, 1}, {7, 1, 1}, {8, 2, 2}, {10, 2, 2}},
         nullptr},
        {"thin line (0,0)-(5,5)",
         20,
         [](TPicture* p) { return DrawThinLineTPicture(p, 0, 0, 5, 5, 1); },
         6,
         {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}},
         nullptr},
        {"thin line of one point",
         20,
         [](TPicture* p) { return DrawThinLineTPicture(p, 4, 7, 4, 7, 1); },
         1,
         {{7, 4, 4}},
         nullptr},
        {"triangle (1,5) (8,1) (8,12)",
         20,
         [](TPicture* p) {
             // Polygon vertices are {row, column}, the reverse of the x, y order that the line and
             // circle calls take. The first vertex is the tip on row 1, column 5, and the other
             // two form the base on row 8, columns 1 to 12.
             const int32_t v[][2] = {{1, 5}, {8, 1}, {8, 12}};
             return FillPolygonTPicture(p, v, 3, 1);
         },
         -1,
         {{0, 0, -1}, {1, 5, 5}, {8, 1, 12}, {9, 0, -1}},
         nullptr},
        {"flat triangle: half a step on the top row",
         24,
         [](TPicture* p) {
             // Each side moves 10 columns in 2 rows, 5 per row, and the top row already gets half
             // a step. That puts the sides at 10 +- 2.5 and 10 +- 7.5, or 8..12 and 3..17 on whole
             // columns, and the last row stops at the vertices, 0..20. The sum 5 + 15 + 21 gives
             // the count of 41.
             const int32_t v[][2] = {{0, 10}, {2, 0}, {2, 20}};
             return FillPolygonTPicture(p, v, 3, 1);
         },
         41,
         {{0, 8, 12}, {1, 3, 17}, {2, 0, 20}},
         nullptr},
        {"rectangle polygon, outline included",
         20,
         [](TPicture* p) {
             // Vertices on rows 2 and 7 and columns 3 and 9 give 6 rows of 7 pixels, 42 in all,
             // because the fill includes its outline on all four sides.
             const int32_t v[][2] = {{2, 3}, {2, 9}, {7, 9}, {7, 3}};
             return FillPolygonTPicture(p, v, 4, 1);
         },
         42,
         {{2, 3, 9}, {7, 3, 9}},
         nullptr},
        {"wide vertical w4 at column 10",
         20,
         [](TPicture* p) { return DrawFatLineTPicture(p, 10, 5, 10, 15, 4, 1); },
         44,
         {{5, 8, 11}, {15, 8, 11}},
         nullptr},
        {"wide vertical w5 at column 10",
         20,
         [](TPicture* p) { return DrawFatLineTPicture(p, 10, 5, 10, 15, 5, 1); },
         55,
         {{5, 8, 12}, {15, 8, 12}},
         nullptr},
        {"wide horizontal w4 at row 10",
         20,
         [](TPicture* p) { return DrawFatLineTPicture(p, 15, 10, 5, 10, 4, 1); },
         44,
         {{7, 0, -1}, {8, 5, 15}, {11, 5, 15}, {12, 0, -1}},
         nullptr},
    };
    for (const PixelVector& v : vectors) {
        SCOPED_TRACE(v.name);
        PicturePtr p = whitePicture(v.size, v.size);
        // Fatal: if a call fails, the test ends here and the later vectors are not run. The pixel
        // checks that follow are not fatal, so one run reports every vector whose pixels differ.
        ASSERT_EQ(v.draw(p.get()), 1);
        Bitmap b = refmodel::fromPicture(p.get());
        if (v.count >= 0) {
            EXPECT_EQ(b.count(), v.count);
        }
        // Rows expected to be empty are left out here and checked in the loop below, since rowsAre
        // compares against real runs only.
        std::vector<RowRun> rows;
        for (const RowRun& r : v.rows)
            if (r.x1 >= r.x0) rows.push_back(r);
        EXPECT_TRUE(rowsAre(b, rows));
        for (const RowRun& r : v.rows)
            if (r.x1 < r.x0) {
                EXPECT_TRUE(runsOfRow(b, r.row).empty()) << "row " << r.row;
            }
        if (v.more) {
            EXPECT_TRUE(v.more(b));
        }
    }
}

/* ------------------------------------------------------------------------------------------ */
/* Clipping: a shape drawn partly outside equals the same shape on a larger picture, cropped. */
/* ------------------------------------------------------------------------------------------ */

namespace {

Bitmap crop(const Bitmap& b, int x0, int y0, int rows, int columns) {
    Bitmap c(rows, columns);
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < columns; x++)
            c.set(x, y, b.get(x0 + x, y0 + y));
    return c;
}

/* Draws a shape with the given offset subtracted from its coordinates. */
using ShapeDraw = std::function<int(TPicture*, int dx, int dy)>;

/* A random shape near the border of the small window at (wx, wy), wide w x high h. */
ShapeDraw randomShape(std::mt19937& rng, int kind, int wx, int wy, int w, int h, int colour) {
    // Gives lo - 30 to lo + len + 29, so points fall inside the window and up to 30 pixels beyond
    // either side. For the columns, lo 120 and len 70 give 90..219 around a window of 120..189,
    // which makes shapes that cross the border common.
    auto near = [&](int lo, int len) { return lo - 30 + int(rng() % uint32_t(len + 60)); };
    const int cx = near(wx, w), cy = near(wy, h);
    // The radius is 0..39 and the width 1..49 for a window of 70 x 50, so a ring may be wider than
    // its radius. Even the largest one stays within the 320 x 320 picture: 90 - 39 - 25 = 26 on
    // the left and 219 + 39 + 25 = 283 on the right. The large drawing is thus never clipped and
    // can serve as the reference.
    const int r = int(rng() % 40), width = 1 + int(rng() % uint32_t(std::min(w, h) - 1));
    switch (kind) {
    case 0: {
        const int x1 = near(wx, w), y1 = near(wy, h);
        // The returned function outlives this call, so it captures by copy. It must not use near,
        // which refers to local variables. Holding the chosen numbers also makes both drawings of
        // a case use the same shape.
        return [=](TPicture* p, int dx, int dy) {
            return DrawThinLineTPicture(p, cx - dx, cy - dy, x1 - dx, y1 - dy, colour);
        };
    }
    case 1: {
        const int n = 3 + int(rng() % 6);
        std::vector<std::array<int, 2>> v(n);
        for (auto& q : v)
            q = {near(wy, h), near(wx, w)};
        return [=](TPicture* p, int dx, int dy) {
            // A random outline may be refused for its vertices, and that counts as success here
            // because such a call should leave both pictures alike. The error is cleared first, so
            // that a code left by an earlier shape can't excuse a failure of this one.
            rastClearError();
            // The vertices are laid out as row, column, row, column, so the array can be passed as
            // pairs. Rows lose dy and columns lose dx; swapping the two would move the polygon by
            // the wrong amounts, because wx and wy differ.
            std::vector<int32_t> flat;
            for (auto& q : v)
                flat.push_back(q[0] - dy), flat.push_back(q[1] - dx);
            int ok = FillPolygonTPicture(p, reinterpret_cast<const int32_t(*)[2]>(flat.data()), n,
                                         colour);
            return ok || rastGetError() == RAST_ERR_VERTICES;
        };
    }
    case 2: {
        const int n = 3 + int(rng() % 6);
        std::vector<std::array<double, 2>> v(n);
        // Hundredths are added to whole positions, so vertices may lie between rows and columns,
        // which the integer polygons can't produce.
        for (auto& q : v)
            q = {near(wy, h) + (rng() % 100) / 100.0, near(wx, w) + (rng() % 100) / 100.0};
        return [=](TPicture* p, int dx, int dy) {
            rastClearError();
            std::vector<double> flat;
            for (auto& q : v)
                flat.push_back(q[0] - dy), flat.push_back(q[1] - dx);
            int ok = dblFillPolygonTPicture(p, reinterpret_cast<const double(*)[2]>(flat.data()), n,
                                            colour);
            return ok || rastGetError() == RAST_ERR_VERTICES;
        };
    }
    case 3:
        return [=](TPicture* p, int dx, int dy) {
            return DrawFilledCircleTPicture(p, cx - dx, cy - dy, r, colour);
        };
    case 4:
        return [=](TPicture* p, int dx, int dy) {
            return DrawThinCircleTPicture(p, cx - dx, cy - dy, r, colour);
        };
    case 5:
        return [=](TPicture* p, int dx, int dy) {
            return DrawCircleTPicture(p, cx - dx, cy - dy, r, width, colour);
        };
    default: {
        // Both angles are drawn independently from 0 to 6.283. When e is below s, the sweep passes
        // through angle 0, so both kinds of arc occur.
        const double s = (rng() % 6284) / 1000.0, e = (rng() % 6284) / 1000.0;
        return [=](TPicture* p, int dx, int dy) {
            return DrawArcTPicture(p, cx - dx, cy - dy, r, width, s, e, colour);
        };
    }
    }
}

} // namespace

TEST(DrawClipping, PartlyOutsideEqualsLargerPictureCropped) {
    RastHeapScope heap;
    // The window lies at least 110 pixels from each edge of the big picture. If randomShape is
    // changed to reach further, this margin has to grow too, or the reference drawing would itself
    // be clipped.
    const int big = 320, wx = 120, wy = 110, w = 70, h = 50;
    const char* kinds[] = {"thin line", "polygon", "double polygon", "disc", "outline",
                           "ring",      "arc"};
    // A fixed seed makes std::mt19937 deliver the same numbers in each run.
    std::mt19937 rng(20261212);
    for (int kind = 0; kind < 7; kind++) {
        // A random background instead of a white one makes shapes of colour 0 visible, and it also
        // shows a pixel that was changed outside the shape.
        const Bitmap background = refmodel::randomBitmap(big, big, rng());
        const Bitmap window = crop(background, wx, wy, h, w);
        for (int i = 0; i < 60; i++) {
            SCOPED_TRACE(testing::Message() << kinds[kind] << " #" << i);
            const int colour = int(rng() & 1);
            // The shape is created once and drawn twice, at offset 0 on the large picture and
            // shifted by the window's origin on the small one. Creating it anew for the second
            // picture would take new random numbers and compare two different shapes.
            ShapeDraw draw = randomShape(rng, kind, wx, wy, w, h, colour);
            PicturePtr large(refmodel::toPicture(background));
            PicturePtr small(refmodel::toPicture(window));
            ASSERT_EQ(draw(large.get(), 0, 0), 1);
            ASSERT_EQ(draw(small.get(), wx, wy), 1);
            // Read back from the large picture after drawing, so it holds the background as well
            // as the shape, and the comparison covers every pixel of the window.
            Bitmap expected(h, w);
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                    expected.set(x, y, refmodel::pixelOf(large.get(), wx + x, wy + y));
            ASSERT_TRUE(refmodel::samePixels(small.get(), expected));
        }
    }
}

TEST(DrawClipping, ShapesWhollyOutsideDrawNothing) {
    RastHeapScope heap;
    PicturePtr p = whitePicture(40, 40);
    // Vertices are {row, column}: this triangle lies on rows -60 + 10 to -10, above the picture,
    // and the next one starts at row 100 and column 90, past its lower right corner.
    const int32_t tri[][2] = {{-50, -50}, {-10, -60}, {-20, -5}};
    const double dtri[][2] = {{100, 100}, {140, 90}, {120, 180}};
    EXPECT_EQ(DrawThinLineTPicture(p.get(), -5, -5, -50, 80, 1), 1);
    EXPECT_EQ(FillPolygonTPicture(p.get(), tri, 3, 1), 1);
    EXPECT_EQ(dblFillPolygonTPicture(p.get(), dtri, 3, 1), 1);
    // Rows 0..39 match those of the picture, so only the columns keep this line out: it ends at
    // column -20 and is 9 wide.
    EXPECT_EQ(DrawFatLineTPicture(p.get(), -30, 0, -20, 39, 9, 1), 1);
    // The centre row 20 lies in the picture, but the disc's leftmost column is 100 - 30 = 70,
    // beyond the last column, 39.
    EXPECT_EQ(DrawFilledCircleTPicture(p.get(), 100, 20, 30, 1), 1);
    EXPECT_EQ(DrawCircleTPicture(p.get(), 20, -50, 20, 5, 1), 1);
    EXPECT_EQ(DrawArcTPicture(p.get(), -40, -40, 20, 5, 0.0, 3.0, 1), 1);
    // Says more than a count of black pixels would: a tile allocated and left white would not
    // change that count.
    EXPECT_EQ(p->tilePool.firstPage, nullptr) << "a tile was allocated";
}

/* ------------------------------------------------------------------------------------------ */
/* Undo: every rasteriser refuses a recording picture and leaves it as it was.                */
/* ------------------------------------------------------------------------------------------ */

TEST(DrawUndo, EveryRasteriserRefusesWhileRecording) {
    RastHeapScope heap;
    const int32_t poly[][2] = {{1, 1}, {1, 30}, {30, 15}};
    const double dpoly[][2] = {{1, 1}, {1, 30}, {30, 15}};
    // The first four values are left column 5, right column 9, first row 2 and last row 6; five
    // values for the left edge and five for the right follow, each dx, dy, quotient, remainder and
    // error. The piece lies inside the 64 x 64 picture, so the second draw of each case has
    // something to fill.
    BandShape band = {5, 9, 2, 6, 1, 2, 0, 1, 1, 1, 2, 0, 1, 1};
    struct {
        // More than a label: it is compared with the name in the error log. The entries for the
        // thin circle and the arc expect DrawFilledCircleTPicture, because that is the name their
        // refusal is logged under.
        const char* name;
        std::function<int(TPicture*)> draw;
    } cases[] = {
        {"FillRectangleTPicture",
         [](TPicture* p) { return FillRectangleTPicture(p, 0, 0, 60, 60, 1); }},
        {"FillPolygonTPicture", [&](TPicture* p) { return FillPolygonTPicture(p, poly, 3, 0); }},
        {"dblFillPolygonTPicture",
         [&](TPicture* p) { return dblFillPolygonTPicture(p, dpoly, 3, 1); }},
        {"DrawThinLineTPicture",
         [](TPicture* p) { return DrawThinLineTPicture(p, 0, 0, 60, 40, 1); }},
        {"DrawFatLineTPicture",
         [](TPicture* p) { return DrawFatLineTPicture(p, 3, 3, 50, 40, 7, 0); }},
        {"FillRhombusTPicture",
         [&](TPicture* p) {
             // The fill advances the record it is given, and each case draws twice. A copy per
             // call leaves band untouched; otherwise the second call could start on a record that
             // has already been used up.
             BandShape b = band;
             return FillRhombusTPicture(p, &b, 1);
         }},
        {"ClipAndFillRhombusTPicture",
         [&](TPicture* p) {
             BandShape b = band;
             return ClipAndFillRhombusTPicture(p, &b, 1);
         }},
        {"FillParallelogramTPicture",
         [&](TPicture* p) {
             BandShape b = band;
             return FillParallelogramTPicture(p, &b, 1);
         }},
        {"ClipAndFillParallelogramTPicture",
         [&](TPicture* p) {
             BandShape b = band;
             return ClipAndFillParallelogramTPicture(p, &b, 1);
         }},
        {"DrawFilledCircleTPicture",
         [](TPicture* p) { return DrawFilledCircleTPicture(p, 30, 30, 20, 1); }},
        {"DrawFilledCircleTPicture",
         [](TPicture* p) { return DrawThinCircleTPicture(p, 30, 30, 20, 0); }},
        {"DrawCircleTPicture", [](TPicture* p) { return DrawCircleTPicture(p, 30, 30, 20, 4, 1); }},
        {"DrawFilledCircleTPicture",
         [](TPicture* p) { return DrawArcTPicture(p, 30, 30, 20, 4, 1.0, 2.0, 1); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorLog log;
        // Random pixels let the later comparison notice erased pixels as well as drawn ones, which
        // matters for the cases that draw with colour 0.
        Bitmap before = refmodel::randomBitmap(64, 64, 7);
        PicturePtr p(refmodel::toPicture(before));
        ASSERT_EQ(UndoProtectTPicture(p.get()), 1);
        EXPECT_EQ(c.draw(p.get()), 0);
        EXPECT_EQ(rastGetError(), RAST_ERR_UNDO_ACTIVE);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.last().name, c.name);
        // The refusal must come before anything is recorded: neither an undo entry nor a changed
        // pixel may remain.
        EXPECT_EQ(p->undoCount, 0u);
        EXPECT_TRUE(refmodel::samePixels(p.get(), before));
        UndoDisableTPicture(p.get());
        // The same arguments succeed once recording is off, so the refusal above was due to
        // recording and not to the shape.
        EXPECT_EQ(c.draw(p.get()), 1) << "draws once recording is off";
    }
}

/* ------------------------------------------------------------------------------------------ */
/* Rectangle fill                                                                             */
/* ------------------------------------------------------------------------------------------ */

TEST(FillRectangle, MatchesTheReferenceOnRandomPictures) {
    std::mt19937 rng(4);
    for (const refmodel::Size& s : refmodel::kPropertySizes) {
        // Each trial compares the whole picture, so sizes above 100000 pixels get 8 trials instead
        // of 40 to limit the running time.
        const int trials = s.rows * s.columns > 100000 ? 8 : 40;
        for (int i = 0; i < trials; i++) {
            SCOPED_TRACE(testing::Message() << s.rows << "x" << s.columns << " #" << i);
            Bitmap b = refmodel::randomBitmap(s.rows, s.columns, rng());
            PicturePtr p(refmodel::toPicture(b));
            // The two corners are drawn independently, so x0 may exceed x1 and y0 may exceed y1.
            // The fill has to accept opposite corners in either order, while the reference gets
            // them sorted.
            uint32_t x0 = rng() % s.columns, x1 = rng() % s.columns;
            uint32_t y0 = rng() % s.rows, y1 = rng() % s.rows;
            const int colour = int(rng() % 3); /* 2 sets as well */
            ASSERT_EQ(FillRectangleTPicture(p.get(), x0, y0, x1, y1, colour), 1);
            b.fillRect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1),
                       colour != 0);
            ASSERT_TRUE(refmodel::samePixels(p.get(), b));
        }
    }
}

// The 96 x 96 picture has 3 x 3 tiles of 32 pixels. The fill covers all nine completely, yet only
// tile (1, 1), which touches no side of the rectangle, is replaced by the uniform value; the eight
// around it keep a real tile whose pixels are all black.
TEST(FillRectangle, InnerTilesBecomeUniformAndBorderTilesStayTiles) {
    PicturePtr p = whitePicture(96, 96);
    ASSERT_EQ(FillRectangleTPicture(p.get(), 0, 0, 95, 95, 1), 1);
    for (int tr = 0; tr < 3; tr++)
        for (int tc = 0; tc < 3; tc++) {
            TileSlot s = p->rowTable[tr][tc];
            if (tr == 1 && tc == 1) {
                EXPECT_EQ(s, TILE_BLACK);
            } else {
                // Fatal, because a uniform slot has no tile whose pixels the next line could look
                // at.
                ASSERT_TRUE(SlotIsTile(s));
                EXPECT_TRUE(TileIsAllBlack(SlotTile(s)));
            }
        }
    // A white fill over a black inner tile frees it; one inside a black tile allocates nothing.
    PicturePtr q = whitePicture(96, 96);
    // Slots are set directly here to start from one uniform black tile and one real tile, without
    // relying on the fill that is being tested.
    q->rowTable[0][0] = TILE_BLACK;
    TPictureTile* inner = AllocTPictureTile(q.get(), -1);
    q->rowTable[1][1] = TileToSlot(inner);
    // Columns 3..20 and rows 4..9 lie within tile (0, 0), which is black already, so its slot has
    // to stay TILE_BLACK.
    ASSERT_EQ(FillRectangleTPicture(q.get(), 3, 4, 20, 9, 1), 1);
    EXPECT_EQ(q->rowTable[0][0], TILE_BLACK);
    // The range 10..85 covers tile 1 (pixels 32..63) completely in both directions and tiles 0 and
    // 2 only in part. Tile (1, 1) is therefore the one that may become uniform, and its old memory
    // must be given back.
    ASSERT_EQ(FillRectangleTPicture(q.get(), 10, 10, 85, 85, 0), 1);
    EXPECT_EQ(q->rowTable[1][1], TILE_WHITE);
    EXPECT_EQ(q->tilePool.freeList, static_cast<void*>(inner)) << "the inner tile went back";
}

TEST(FillRectangle, OutOfMemoryStopsWithCode1) {
    PicturePtr p = whitePicture(200, 200);
    ErrorLog log;
    // Set only after the picture exists, so the failing allocation falls into the fill and not
    // into the setup. It goes back to 0 straight after the call, before anything else allocates.
    heapFailAfter(1, 1);
    EXPECT_EQ(FillRectangleTPicture(p.get(), 5, 5, 190, 190, 1), 0);
    heapFailAfter(0);
    EXPECT_EQ(rastGetError(), RAST_ERR_MEMORY);
}

/* ------------------------------------------------------------------------------------------ */
/* Polygon fill                                                                               */
/* ------------------------------------------------------------------------------------------ */

TEST(FillPolygon, NotchIsLeftOpenAboveItsBottom) {
    RastHeapScope heap;
    // A U: outer rows 2..12, columns 2..17; the notch columns 8..11 reach down to row 7.
    const int32_t u[][2] = {{2, 2}, {2, 8}, {7, 8}, {7, 11}, {2, 11}, {2, 17}, {12, 17}, {12, 2}};
    PicturePtr p = whitePicture(20, 20);
    ASSERT_EQ(FillPolygonTPicture(p.get(), u, 8, 1), 1);
    Bitmap b = refmodel::fromPicture(p.get());
    // The outline counts as part of the shape, so the notch's side columns 8 and 11 are black and
    // only columns 9 and 10 stay open. On row 7 the bottom edge of the notch is drawn as well,
    // which closes the row to 2..17.
    for (int y = 2; y < 7; y++) {
        SCOPED_TRACE(y);
        EXPECT_EQ(runsOfRow(b, y), (std::vector<std::pair<int, int>>{{2, 8}, {11, 17}}));
    }
    EXPECT_EQ(runsOfRow(b, 7), (std::vector<std::pair<int, int>>{{2, 17}}));
    EXPECT_EQ(runsOfRow(b, 12), (std::vector<std::pair<int, int>>{{2, 17}}));
    EXPECT_TRUE(runsOfRow(b, 13).empty());
}

TEST(FillPolygon, DegenerateOutlinesAreRefusedWith12) {
    RastHeapScope heap;
    // This outline has all its vertices on row 5 and so no height. The next one runs back and
    // forth between the same two points and encloses nothing, although it does span rows 1 to 9.
    const int32_t flat[][2] = {{5, 1}, {5, 9}, {5, 3}};
    const int32_t twice[][2] = {{1, 1}, {9, 9}, {1, 1}, {9, 9}};
    const double dflat[][2] = {{5.5, 1}, {5.5, 9}, {5.5, 3}};
    PicturePtr p = whitePicture(20, 20);
    ErrorLog log;
    EXPECT_EQ(FillPolygonTPicture(p.get(), flat, 3, 1), 0);
    EXPECT_EQ(rastGetError(), RAST_ERR_VERTICES);
    EXPECT_EQ(log.last().name, "FillPolygonTPicture");
    // Without this, the check after the next call could pass on the code left by the previous one.
    rastClearError();
    EXPECT_EQ(FillPolygonTPicture(p.get(), twice, 4, 1), 0);
    EXPECT_EQ(rastGetError(), RAST_ERR_VERTICES);
    EXPECT_EQ(dblFillPolygonTPicture(p.get(), dflat, 3, 1), 0);
    EXPECT_EQ(log.last().name, "dblFillPolygonTPicture");
    EXPECT_EQ(refmodel::fromPicture(p.get()).count(), 0);
}

TEST(FillPolygon, OutOfMemoryIsReportedAsMemory) {
    RastHeapScope heap;
    const int32_t tri[][2] = {{1, 5}, {8, 1}, {8, 12}};
    const double dtri[][2] = {{1, 5}, {8, 1}, {8, 12}};
    PicturePtr p = whitePicture(20, 20);
    // Repeats both fills with a different failure setting each time, so running out of memory is
    // tested at more than one point of the fill. Each round must report a memory error and not the
    // vertex error that a refused outline gives.
    for (int fail = 1; fail <= 3; fail++) {
        SCOPED_TRACE(fail);
        ErrorLog log;
        heapFailAfter(fail, 1);
        const int a = FillPolygonTPicture(p.get(), tri, 3, 1);
        heapFailAfter(0);
        EXPECT_EQ(a, 0);
        EXPECT_EQ(rastGetError(), RAST_ERR_MEMORY);
        rastClearError();
        heapFailAfter(fail, 1);
        const int b = dblFillPolygonTPicture(p.get(), dtri, 3, 1);
        heapFailAfter(0);
        EXPECT_EQ(b, 0);
        EXPECT_EQ(rastGetError(), RAST_ERR_MEMORY);
    }
    EXPECT_EQ(heapLiveBlocks(rastHeap), 0) << "edge tables are released on every path";
}

TEST(FillPolygon, CrossingOutlinesEndAndStayInsideTheirBox) {
    RastHeapScope heap;
    std::mt19937 rng(99);
    for (int i = 0; i < 300; i++) {
        SCOPED_TRACE(i);
        // Between 4 and 15 random vertices on rows and columns 10..49, so most edges are likely to
        // cross. The picture is 60 x 60, which leaves a margin in which pixels outside the
        // polygon's box become visible instead of being clipped.
        const int n = 4 + int(rng() % 12);
        std::vector<int32_t> v;
        // The starting values lie beyond the vertex range of 10..49, so the first vertex replaces
        // all four.
        int r0 = 99, r1 = 0, c0 = 99, c1 = 0;
        for (int k = 0; k < n; k++) {
            const int r = 10 + int(rng() % 40), c = 10 + int(rng() % 40);
            v.push_back(r), v.push_back(c);
            r0 = std::min(r0, r), r1 = std::max(r1, r), c0 = std::min(c0, c), c1 = std::max(c1, c);
        }
        PicturePtr p = whitePicture(60, 60);
        rastClearError();
        const int ok =
            FillPolygonTPicture(p.get(), reinterpret_cast<const int32_t(*)[2]>(v.data()), n, 1);
        ASSERT_TRUE(ok || rastGetError() == RAST_ERR_VERTICES);
        // One column of slack is allowed on each side but none for the rows. A refused outline
        // passes too, since its picture stays white.
        EXPECT_TRUE(onlyWhere(refmodel::fromPicture(p.get()), [&](int x, int y) {
            return x >= c0 - 1 && x <= c1 + 1 && y >= r0 && y <= r1;
        }));
    }
}

TEST(FillPolygon, DoubleSpanOfOnePixelIsWrittenTwoWide) {
    RastHeapScope heap;
    // A thin sliver: below its top row every span truncates to the single column 5.
    const double v[][2] = {{2.0, 5.2}, {2.0, 5.9}, {9.0, 5.9}, {9.0, 5.2}};
    PicturePtr p = whitePicture(20, 20);
    ASSERT_EQ(dblFillPolygonTPicture(p.get(), v, 4, 1), 1);
    Bitmap b = refmodel::fromPicture(p.get());
    // Both sides, 5.2 and 5.9, truncate to column 5, yet the row is expected to hold 5..6. Rows 2
    // and 9, where the top and bottom edges lie, are left out of the check.
    for (int y = 3; y <= 8; y++) {
        SCOPED_TRACE(y);
        EXPECT_EQ(runsOfRow(b, y), (std::vector<std::pair<int, int>>{{5, 6}}));
    }
}

/* ------------------------------------------------------------------------------------------ */
/* Wide lines                                                                                 */
/* ------------------------------------------------------------------------------------------ */

namespace {

/* Distance of pixel centre (x, y) from the segment, and where along it the pixel lies (0 at
 * the first end, 1 at the second). */
void segmentPosition(double x, double y, double x0, double y0, double x1, double y1, double* dist,
                     double* along) {
    // along is the projection onto the segment divided by its squared length, dist the cross
    // product divided by its length. For (0, 0)-(10, 0) and the pixel (5, 2) this gives 50 / 100 =
    // 0.5 and 20 / 10 = 2. The two ends must differ, or both divisions are by zero.
    const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    *along = ((x - x0) * dx + (y - y0) * dy) / len2;
    *dist = std::fabs((x - x0) * dy - (y - y0) * dx) / std::sqrt(len2);
}

} // namespace

TEST(FatLine, SlopedLinesCoverTheirRectangle) {
    std::mt19937 rng(5);
    for (int i = 0; i < 400; i++) {
        // Ends on 20..79 and widths of 2..13 keep the whole line inside the 100 x 100 picture, so
        // clipping plays no part in this test.
        const int x0 = 20 + int(rng() % 60), y0 = 20 + int(rng() % 60);
        const int x1 = 20 + int(rng() % 60), y1 = 20 + int(rng() % 60);
        const int w = 2 + int(rng() % 12);
        // Horizontal and vertical lines have exact pixels in the vector table. Skipping them also
        // excludes equal end points, for which segmentPosition would divide by zero.
        if (x0 == x1 || y0 == y1) continue;
        SCOPED_TRACE(testing::Message()
                     << "(" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ") w" << w);
        PicturePtr p = whitePicture(100, 100);
        ASSERT_EQ(DrawFatLineTPicture(p.get(), x0, y0, x1, y1, w, 1), 1);
        Bitmap b = refmodel::fromPicture(p.get());
        const double len = std::hypot(x1 - x0, y1 - y0);
        for (int y = 0; y < 100; y++)
            for (int x = 0; x < 100; x++) {
                double dist, along;
                segmentPosition(x, y, x0, y0, x1, y1, &dist, &along);
                const double past = along < 0 ? -along * len : along > 1 ? (along - 1) * len : 0;
                const bool deep = along * len >= 1.5 && (1 - along) * len >= 1.5;
                // Pixels within 1.5 of the ideal border may have either colour. For w = 6 a pixel
                // must be black up to distance 1.5 and white from 4.5 on. For w = 2 the inner
                // limit is negative, so only the check for stray pixels applies.
                if (dist <= w / 2.0 - 1.5 && deep) {
                    ASSERT_EQ(b.get(x, y), 1) << "hole at (" << x << ", " << y << ")";
                }
                if (dist >= w / 2.0 + 1.5 || past >= 1.5) {
                    ASSERT_EQ(b.get(x, y), 0) << "stray at (" << x << ", " << y << ")";
                }
            }
    }
}

TEST(FatLine, WhiteLineClearsAllThreePiecesInsideAndAtTheBorder) {
    // The first two lines lie inside the 60 x 60 picture; the last two start and end outside it,
    // or cross its border, so the clipped fills are used with colour 0 as well.
    struct {
        int x0, y0, x1, y1, w;
    } cases[] = {{10, 10, 50, 30, 9}, {50, 5, 12, 40, 6}, {-8, 3, 30, 58, 11}, {55, -4, 20, 70, 7}};
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " w" << c.w);
        PicturePtr p = whitePicture(60, 60);
        ASSERT_EQ(FillRectangleTPicture(p.get(), 0, 0, 59, 59, 1), 1);
        PicturePtr q = whitePicture(60, 60);
        ASSERT_EQ(DrawFatLineTPicture(q.get(), c.x0, c.y0, c.x1, c.y1, c.w, 1), 1);
        ASSERT_EQ(DrawFatLineTPicture(p.get(), c.x0, c.y0, c.x1, c.y1, c.w, 0), 1);
        Bitmap black = refmodel::fromPicture(q.get()), cleared = refmodel::fromPicture(p.get());
        // Needed because the loop below would also succeed if neither call drew anything: one
        // picture would be all white and the other all black.
        EXPECT_GT(black.count(), 0);
        // A black line on white and a white line on black must be exact opposites in every pixel,
        // which shows that both colours cover the same area.
        for (int y = 0; y < 60; y++)
            for (int x = 0; x < 60; x++)
                ASSERT_NE(black.get(x, y), cleared.get(x, y));
    }
}

TEST(FatLine, EndPieceFillsStopOrSkipAtAnEmptyRow) {
    // Rows 3..5: the span is empty on row 3 (left 5 > right 4) and then grows apart.
    const BandShape start = {5, 4, 3, 5, 2, 1, 2, 0, 0, 4, 1, 4, 0, 0};
    // The left edge moves 2 columns per row and the right edge 4, so the rows 3, 4 and 5 span
    // 5..4, 7..8 and 9..12. The clipping fill passes over the empty row 3 and draws the other two;
    // the plain fill stops there and draws nothing.
    PicturePtr clipped = whitePicture(20, 20), unclipped = whitePicture(20, 20);
    BandShape a = start, b = start;
    ASSERT_EQ(ClipAndFillRhombusTPicture(clipped.get(), &a, 1), 1);
    ASSERT_EQ(FillRhombusTPicture(unclipped.get(), &b, 1), 1);
    Bitmap c = refmodel::fromPicture(clipped.get());
    EXPECT_TRUE(rowsAre(c, {{4, 7, 8}, {5, 9, 12}}));
    EXPECT_TRUE(runsOfRow(c, 3).empty());
    EXPECT_EQ(refmodel::fromPicture(unclipped.get()).count(), 0);
    // Both records end one row past the last one, even the one whose fill stopped early. The
    // clipped record's edges have also taken three steps: 5 + 3 * 2 = 11 and 4 + 3 * 4 = 16.
    EXPECT_EQ(a.firstRow, 6);
    EXPECT_EQ(b.firstRow, 6);
    EXPECT_EQ(a.leftX, 11);
    EXPECT_EQ(a.rightX, 16);
}

TEST(FatLine, BandLeftOfThePictureDrawsNothing) {
    PicturePtr p = whitePicture(40, 40);
    // Both lines share rows with the picture, so only the column clipping can keep them out. The
    // first is sloped and the second vertical, and the two have to end the same way.
    EXPECT_EQ(DrawFatLineTPicture(p.get(), -40, 0, -20, 39, 9, 1), 1);
    EXPECT_EQ(DrawFatLineTPicture(p.get(), -10, 5, -10, 30, 4, 1), 1);
    EXPECT_EQ(refmodel::fromPicture(p.get()).count(), 0);
}

/* ------------------------------------------------------------------------------------------ */
/* Arc helpers                                                                                */
/* ------------------------------------------------------------------------------------------ */

TEST(ArcHelpers, ThreePointsCircleAndBox) {
    const GeoArc arc = {100.0, 100.0, 50.0, 0.0, kPi / 2};
    int32_t sx, sy, mx, my, ex, ey;
    EXPECT_EQ(ArcThreePoints(&arc, &sx, &sy, &mx, &my, &ex, &ey), 1);
    EXPECT_EQ(sx, 150);
    EXPECT_EQ(sy, 100);
    // The middle point is truncated and not rounded: 100 - 35.36 = 64.64 gives 64, where rounding
    // would give 65.
    EXPECT_EQ(mx, 135); /* 100 + 35.36 */
    EXPECT_EQ(my, 64);  /* 100 - 35.36 */
    EXPECT_EQ(ex, 100);
    EXPECT_EQ(ey, 50);

    int32_t cx, cy, r;
    EXPECT_EQ(CircleFromThreePoints(150, 100, 100, 50, 50, 100, &cx, &cy, &r), 1);
    EXPECT_EQ(cx, 100);
    EXPECT_EQ(cy, 100);
    EXPECT_EQ(r, 50);
    // Three points on one line have no circle. The call then returns 0 and also overwrites the
    // values left by the successful call with zeros; the OR below is 0 only if all three are.
    EXPECT_EQ(CircleFromThreePoints(0, 0, 5, 5, 10, 10, &cx, &cy, &r), 0);
    EXPECT_EQ(cx | cy | r, 0);

    // The circle has its centre at (100, 100) and radius 50, so its extremes are at 50 and 150.
    // The arc runs counterclockwise from the first point to the second, and the box spans both
    // points plus each extreme passed on the way. From (60, 70) to (60, 130) it passes the
    // leftmost point, so xmin becomes 50; in the opposite direction it passes the other three and
    // xmin stays 60.
    struct {
        int x1, y1, x2, y2;
        int xmin, ymin, xmax, ymax;
    } boxes[] = {
        {150, 100, 100, 50, 100, 50, 150, 100}, /* lower right to upper right: no extreme */
        {100, 50, 150, 100, 50, 50, 150, 150},  /* upper right round to lower right: L, Bt */
        {60, 70, 60, 130, 50, 70, 60, 130},     /* upper left to lower left: L */
        {60, 130, 60, 70, 60, 50, 150, 150},    /* lower left to upper left: Bt, Rt, T */
        {80, 60, 70, 65, 70, 60, 80, 65},       /* same quadrant, short */
        {70, 65, 80, 60, 50, 50, 150, 150},     /* same quadrant, nearly a whole turn */
        {120, 90, 120, 90, 50, 50, 150, 150},   /* equal points: the circle */
    };
    for (auto& b : boxes) {
        SCOPED_TRACE(testing::Message() << b.x1 << "," << b.y1 << " -> " << b.x2 << "," << b.y2);
        int32_t x0, y0, x1, y1;
        ArcBoundingBox(b.x1, b.y1, b.x2, b.y2, 100, 100, &x0, &y0, &x1, &y1, 50);
        EXPECT_EQ((std::array<int, 4>{x0, y0, x1, y1}),
                  (std::array<int, 4>{b.xmin, b.ymin, b.xmax, b.ymax}));
    }
}

TEST(DrawArc, SweepsAgreeWithTheRing) {
    const int c = 80;
    for (int r = 2; r <= 60; r += 3) {
        for (int w = 1; w <= 9; w++) {
            // Skips rings with almost no hole. Radius 5 with width 9 gives 5 - 4 - 1 = 0 and is
            // left out; radius 2 with width 1 gives 1 and is tested.
            if (r - w / 2 - 1 < 1) continue;
            SCOPED_TRACE(testing::Message() << "r" << r << " w" << w);
            const Bitmap ring = ringBitmap(161, c, c, r, w);
            // The angles stay a billionth of a radian away from 0 and 2 pi, so start and end
            // differ and the arc code has to draw almost the whole turn.
            const Bitmap almost = drawn(161, [&](TPicture* p) {
                return DrawArcTPicture(p, c, c, r, w, 1e-9, 2 * kPi - 1e-9, 1);
            });
            // The whole sweep is the ring, but for single pixels at the 45-degree seams (width 1).
            long long extra = 0;
            for (int y = 0; y < 161; y++)
                for (int x = 0; x < 161; x++) {
                    // The two directions are treated differently: a ring pixel missing from the
                    // arc fails at once, while a pixel beyond the ring is only counted and held
                    // against the small limit below.
                    ASSERT_TRUE(almost.get(x, y) || !ring.get(x, y)) << "missing " << x << "," << y;
                    extra += almost.get(x, y) && !ring.get(x, y);
                }
            EXPECT_LE(extra, w == 1 ? 8 : 0);
            const Bitmap quarter = drawn(
                161, [&](TPicture* p) { return DrawArcTPicture(p, c, c, r, w, 0.0, kPi / 2, 1); });
            long long quarterExtra = 0;
            for (int y = 0; y < 161; y++)
                for (int x = 0; x < 161; x++) {
                    const bool want = ring.get(x, y) && x >= c && y <= c;
                    ASSERT_TRUE(quarter.get(x, y) || !want) << "quarter misses " << x << "," << y;
                    quarterExtra += quarter.get(x, y) && !want;
                }
            EXPECT_LE(quarterExtra, w == 1 ? 1 : 0);
        }
    }
}

TEST(DrawArc, ComplementaryArcsCoverTheRing) {
    const int c = 80;
    std::mt19937 rng(31);
    for (int i = 0; i < 400; i++) {
        const int r = 3 + int(rng() % 60), w = 1 + int(rng() % 9);
        // Start and end are drawn independently, so one of the two arcs s..e and e..s passes
        // through angle 0.
        const double s = (rng() % 62831) / 10000.0, e = (rng() % 62831) / 10000.0;
        // Equal angles would not split the ring into two complementary parts. The second condition
        // also keeps r - w / 2 - 1 at 1 or more, which the division for slack needs.
        if (s == e || r - w / 2 - 1 < 1) continue;
        SCOPED_TRACE(testing::Message() << "r" << r << " w" << w << " " << s << ".." << e);
        const Bitmap ring = ringBitmap(161, c, c, r, w);
        const Bitmap a =
            drawn(161, [&](TPicture* p) { return DrawArcTPicture(p, c, c, r, w, s, e, 1); });
        const Bitmap b =
            drawn(161, [&](TPicture* p) { return DrawArcTPicture(p, c, c, r, w, e, s, 1); });
        // Together they are the ring but for a few pixels at the two cuts: the radial edges
        // run from truncated end points to the walks' boundaries, which near an axis can leave
        // a small notch.  A wrongly mapped octant would differ by hundreds.
        long long differ = 0;
        for (int y = 0; y < 161; y++)
            for (int x = 0; x < 161; x++)
                differ += (a.get(x, y) || b.get(x, y)) != ring.get(x, y);
        // For radius 40 and width 5 the limit is 20 + 10 + 4 = 34 pixels.
        EXPECT_LE(differ, r / 2 + 2 * w + 4);
        // Each keeps to its own sweep, give or take a few pixels at the cuts.
        const double slack = 3.0 / (r - w / 2 - 1);
        auto within = [&](const Bitmap& arc, double from, double to) {
            // The differences can be negative, and fmod keeps the sign of its argument. Adding 4
            // pi first puts the result in 0..2 pi: from 6.0 to 0.5 gives -5.5 + 12.566 = 7.066,
            // and so a sweep of 0.783.
            const double sweep = std::fmod(to - from + 4 * kPi, 2 * kPi);
            for (int y = 0; y < 161; y++)
                for (int x = 0; x < 161; x++) {
                    if (!arc.get(x, y)) continue;
                    // c - y and not y - c, because rows grow downwards while angles grow
                    // counterclockwise.
                    const double t = std::atan2(double(c - y), double(x - c));
                    const double along = std::fmod(t - from + 4 * kPi, 2 * kPi);
                    // A pixel slightly before the start has an angle close to 2 pi after the
                    // reduction. The second condition accepts it, so the slack applies at both
                    // ends of the arc.
                    if (along > sweep + slack && along < 2 * kPi - slack)
                        return testing::AssertionFailure() << "(" << x << ", " << y << ")";
                }
            return testing::AssertionSuccess();
        };
        EXPECT_TRUE(within(a, s, e));
        EXPECT_TRUE(within(b, e, s));
    }
}

TEST(ThinLine, OneRunPerRowCloseToTheSegment) {
    std::mt19937 rng(8);
    for (int i = 0; i < 500; i++) {
        const int x0 = int(rng() % 60), y0 = int(rng() % 60);
        const int x1 = int(rng() % 60), y1 = int(rng() % 60);
        SCOPED_TRACE(testing::Message()
                     << "(" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ")");
        const Bitmap b =
            drawn(60, [&](TPicture* p) { return DrawThinLineTPicture(p, x0, y0, x1, y1, 1); });
        EXPECT_EQ(b.count(), std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1);
        EXPECT_EQ(b.get(x0, y0), 1);
        EXPECT_EQ(b.get(x1, y1), 1);
        for (int y = 0; y < 60; y++) {
            const auto runs = runsOfRow(b, y);
            // Rows between the two ends hold one unbroken run and all others none. Together with
            // the count this rules out gaps within a row as well as skipped rows.
            EXPECT_EQ(runs.size(), y >= std::min(y0, y1) && y <= std::max(y0, y1) ? 1u : 0u) << y;
            for (const auto& run : runs)
                for (int x = run.first; x <= run.second; x++) {
                    double dist, along;
                    // A single point has no direction, and segmentPosition would divide by zero
                    // for it.
                    if (x0 == x1 && y0 == y1) break;
                    segmentPosition(x, y, x0, y0, x1, y1, &dist, &along);
                    EXPECT_LT(dist, 1.0) << "(" << x << ", " << y << ")";
                }
        }
    }
}

TEST(FillPolygon, ConvexPolygonsCoverTheirInterior) {
    RastHeapScope heap;
    std::mt19937 rng(12);
    for (int i = 0; i < 200; i++) {
        // A convex polygon: points on an ellipse at increasing angles.
        const double cx = 30 + rng() % 20, cy = 30 + rng() % 20;
        // The half axes are at most 29 and the centre lies on 30..49, so vertices stay within
        // 1..78 and the 80 x 80 picture clips nothing.
        const double ax = 5 + rng() % 25, ay = 5 + rng() % 25;
        const int corners = 3 + int(rng() % 10);
        std::vector<double> angles;
        for (int k = 0; k < corners; k++)
            angles.push_back((rng() % 6283) / 1000.0);
        // Taken by increasing angle, points on an ellipse form a convex outline. Because the sine
        // is added to the row, and rows grow downwards, they run clockwise on the picture.
        std::sort(angles.begin(), angles.end());
        std::vector<int32_t> iv;
        std::vector<double> dv;
        for (double t : angles) {
            const double r = cy + ay * std::sin(t), c = cx + ax * std::cos(t);
            const int32_t ir = int32_t(std::lround(r)), ic = int32_t(std::lround(c));
            // Rounding can put neighbouring points on the same pixel, and the repeat is dropped.
            // The last point is not compared with the first, so an edge of length zero can still
            // occur there. The double list keeps all its points.
            if (iv.empty() || iv[iv.size() - 2] != ir || iv.back() != ic)
                iv.push_back(ir), iv.push_back(ic);
            dv.push_back(r), dv.push_back(c);
        }
        SCOPED_TRACE(i);
        for (int dbl = 0; dbl < 2; dbl++) {
            const int n = dbl ? int(dv.size() / 2) : int(iv.size() / 2);
            PicturePtr p = whitePicture(80, 80);
            rastClearError();
            const int ok =
                dbl ? dblFillPolygonTPicture(p.get(),
                                             reinterpret_cast<const double(*)[2]>(dv.data()), n, 1)
                    : FillPolygonTPicture(p.get(), reinterpret_cast<const int32_t(*)[2]>(iv.data()),
                                          n, 1);
            // Points close together may leave an outline that encloses nothing. A refusal is
            // accepted for that reason only, and there is then nothing to compare.
            if (!ok) {
                ASSERT_EQ(rastGetError(), RAST_ERR_VERTICES);
                continue;
            }
            const std::vector<double> rc = dbl ? dv : std::vector<double>(iv.begin(), iv.end());
            bool convex = true; /* rounding may have dented it */
            for (int k = 0; k < n && convex; k++) {
                const double* a = &rc[2 * k];
                const double* b1 = &rc[2 * ((k + 1) % n)];
                const double* b2 = &rc[2 * ((k + 2) % n)];
                // The cross product of two successive edges, with the row at index 0 and the
                // column at index 1. It is positive for a clockwise turn on the picture and 0 for
                // points in line, which are allowed. One negative turn means a dent, and the
                // distance check below would be wrong for such a shape.
                convex = (b1[1] - a[1]) * (b2[0] - b1[0]) - (b1[0] - a[0]) * (b2[1] - b1[1]) >= 0;
            }
            if (!convex) continue;
            // The double scan samples rows from the top vertex's fractional row, so its spans
            // may sit up to a row higher than the outline; and an edge is held at its bottom x
            // only on a row that is exactly its bottom row, so next to a vertex with a fractional
            // row a flat edge may run on past it.  Its pixels are checked for holes only.
            const double tol = dbl ? 2.0 : 1.5;
            // Signed distance of a pixel centre inside every edge (vertices run clockwise on
            // the picture, so the interior is to the right of each edge).
            const Bitmap b = refmodel::fromPicture(p.get());
            for (int y = 0; y < 80; y++)
                for (int x = 0; x < 80; x++) {
                    // Starts above any possible distance and ends as the smallest signed distance
                    // to an edge, so it is positive only inside all of them. For a top edge from
                    // column 0 to 10 on row 0, the pixel (5, 3) gives (0 - 30) / -10 = 3.
                    double inside = 1e9;
                    for (int k = 0; k < n; k++) {
                        const double r0 = rc[2 * k], c0 = rc[2 * k + 1];
                        const double r1 = rc[2 * ((k + 1) % n)], c1 = rc[2 * ((k + 1) % n) + 1];
                        const double len = std::hypot(r1 - r0, c1 - c0);
                        // Repeated points give an edge without a direction, which would cause a
                        // division by zero. Leaving it out loses nothing, as its neighbours bound
                        // the same corner.
                        if (len == 0) continue;
                        inside =
                            std::min(inside, ((x - c0) * (r1 - r0) - (y - r0) * (c1 - c0)) / -len);
                    }
                    if (inside >= tol) {
                        ASSERT_EQ(b.get(x, y), 1) << dbl << " hole (" << x << ", " << y << ")";
                    }
                    if (inside <= -tol && !dbl) {
                        ASSERT_EQ(b.get(x, y), 0) << dbl << " stray (" << x << ", " << y << ")"
                                                  << testing::PrintToString(rc);
                    }
                }
        }
    }
}

TEST(FatLine, PieceFillsPassOverRowsOutsideThePictureExactly) {
    // A piece starting far above a 40-row picture and ending below it must leave the same pixels
    // and the same advanced record as the piece walked row by row on a picture tall enough.
    std::mt19937 rng(17);
    for (int i = 0; i < 300; i++) {
        SCOPED_TRACE(i);
        // Fills in one edge so that dx = q * dy + rem, with the remainder taking the sign of dx
        // and the error starting at half of dy with that same sign. For dx = -7 and dy = 3 this
        // gives q = -2, rem = -1 and err = -1. The fills depend on these values agreeing, so none
        // of them may be chosen at random by itself.
        auto edge = [&](int32_t* dx, int32_t* dy, int32_t* q, int32_t* rem, int32_t* err) {
            *dy = 1 + int32_t(rng() % 40);
            *dx = int32_t(rng() % 81) - 40;
            *q = *dx / *dy, *rem = *dx % *dy;
            *err = *dx < 0 ? -(*dy / 2) : *dy / 2;
        };
        BandShape s;
        // The first span holds 1 to 30 columns. The two edges then move independently and may
        // cross further down, so pieces with empty rows are tested as well.
        s.leftX = int32_t(rng() % 60) - 10, s.rightX = s.leftX + int32_t(rng() % 30);
        edge(&s.leftDx, &s.leftDy, &s.leftQuotient, &s.leftRemainder, &s.leftError);
        edge(&s.rightDx, &s.rightDy, &s.rightQuotient, &s.rightRemainder, &s.rightError);
        const int above = 1 + int(rng() % 200), below = int(rng() % 100);
        const bool parallel = rng() & 1;
        auto fill = [&](TPicture* p, BandShape* b) {
            return parallel ? ClipAndFillParallelogramTPicture(p, b, 1)
                            : ClipAndFillRhombusTPicture(p, b, 1);
        };
        // Both records describe the same piece, shifted by above rows. With above = 100 and below
        // = 20, a runs over rows -100..59 and t over 0..159, 160 rows each, which is also the
        // height of the tall picture.
        BandShape a = s, t = s;
        a.firstRow = -above, a.lastRow = 39 + below;
        t.firstRow = 0, t.lastRow = above + 39 + below;
        PicturePtr small = whitePicture(40, 60), tall = whitePicture(above + 40 + below, 60);
        ASSERT_EQ(fill(small.get(), &a), 1);
        ASSERT_EQ(fill(tall.get(), &t), 1);
        Bitmap expected(40, 60);
        for (int y = 0; y < 40; y++)
            for (int x = 0; x < 60; x++)
                expected.set(x, y, refmodel::pixelOf(tall.get(), x, above + y));
        ASSERT_TRUE(refmodel::samePixels(small.get(), expected));
        // The edges must reach the same columns and errors whether rows were jumped over or walked
        // one at a time; a difference would show that the jump lost part of the accumulated error.
        // The first rows are not compared, as the two pieces are numbered differently.
        EXPECT_EQ((std::array<int32_t, 4>{a.leftX, a.rightX, a.leftError, a.rightError}),
                  (std::array<int32_t, 4>{t.leftX, t.rightX, t.leftError, t.rightError}));
    }
}

/* Small arc bands at every position around the corners of a picture: their pixels reach up to
 * one beyond the outer radius and past the octant's diagonal, and those that fall inside the
 * picture are drawn as on a larger picture, none outside it (the sanitizers watch the writes). */
TEST(DrawArc, BandsAtThePictureBorderStayInsideIt) {
    RastHeapScope heap;
    // The pairs include a sweep that ends just past pi / 4 = 0.785, one that leaves out only 0.1
    // radian, and some that pass through angle 0.
    const double angles[][2] = {{0.0, 0.795}, {0.5, 0.4}, {3.534, 3.09}, {2.3, 5.9}, {5.5, 0.2}};
    for (int32_t r : {0, 1, 2, 5}) {
        for (int32_t w : {1, 3, 4, 7}) {
            for (const auto& a : angles) {
                // With a radius of at most 5 and a width of at most 7 around (48, 48), this arc is
                // far from the edges of its 96 x 96 picture. It is therefore unclipped and serves
                // as the reference for all centres below.
                const Bitmap whole = drawn(96, [&](TPicture* q) {
                    return DrawArcTPicture(q, 48, 48, r, w, a[0], a[1], 1);
                });
                for (int cx : {-2, 0, 1, 30, 31, 33}) {
                    for (int cy : {-1, 0, 2, 31, 32}) {
                        SCOPED_TRACE(testing::Message()
                                     << "radius " << r << " width " << w << " angles " << a[0]
                                     << ", " << a[1] << " centre " << cx << ", " << cy);
                        PicturePtr p = whitePicture(32, 32);
                        ASSERT_EQ(DrawArcTPicture(p.get(), cx, cy, r, w, a[0], a[1], 1), 1);
                        Bitmap expected(32, 32);
                        for (int y = 0; y < 32; y++)
                            for (int x = 0; x < 32; x++) {
                                // Moves a pixel from the small picture to the reference, whose
                                // centre is at 48: with cx = -2, column 0 maps to 50. For the
                                // centres used here u stays within 15..81 and v within 16..80, so
                                // the range check below matters only if centres further out are
                                // added.
                                const int u = x - cx + 48, v = y - cy + 48;
                                if (u >= 0 && u < 96 && v >= 0 && v < 96)
                                    expected.set(x, y, whole.get(u, v));
                            }
                        ASSERT_TRUE(refmodel::samePixels(p.get(), expected));
                    }
                }
            }
        }
    }
}
