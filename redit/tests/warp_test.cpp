/*
 * warp_test.cpp - REDIT_WARP: identity warps on awkward sizes, one control point moved on a
 * drawn grid against an independent piecewise-affine model, gaps in mode 2 filled in mode 1,
 * the frame and corners in place, refusals, triangles of no area and points no triangle holds,
 * and running out of memory.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "picture_fixture.h"

using refmodel::Bitmap;

namespace {

// Warps small pictures through REDIT_WARP, or through WarpPicture with a hand-made mesh, and
// compares the result in reditState.curPicture with independently computed bitmaps. After a warp
// reditState.selPicture must hold the original; after a refusal or a failed allocation it must be
// white and the picture unchanged. FanModel predicts where the pixels go when one control point
// moves, and within1 compares with a tolerance of one pixel, since the model and the command may
// round differently. Tests load the picture anew before each run, because a warp replaces it.
class Warp : public PictureTest {
  protected:
    /* Runs REDIT_WARP over pairs given in pixels. */
    static int32_t warp(int32_t mode, std::vector<GeoPoint> src, std::vector<GeoPoint> dst) {
        reditWarp h = {mode, (int32_t)src.size(), src.data(), dst.data()};
        return RasterEdit(REDIT_WARP, &h);
    }
};

/* Every pixel of a within one pixel of a pixel of b. */
testing::AssertionResult within1(const Bitmap& a, const Bitmap& b, const char* what) {
    for (int y = 0; y < a.rows; y++)
        for (int x = 0; x < a.columns; x++) {
            if (!a.get(x, y)) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; dy++)
                for (int dx = -1; dx <= 1 && !near; dx++) {
                    int u = x + dx, v = y + dy;
                    // The bounds are tested before get, since the neighbours of an edge pixel may
                    // lie outside b.
                    near = u >= 0 && v >= 0 && u < b.columns && v < b.rows && b.get(u, v);
                }
            if (!near) return testing::AssertionFailure() << what << ": (" << x << ", " << y << ")";
        }
    return testing::AssertionSuccess();
}

/* The one-point warp, modelled independently: the square's corners and a centre c going to d
 * span four triangles; a point maps through the barycentric coordinates of the triangle that
 * holds it.  inverse maps from the destination triangles back. */
struct FanModel {
    GeoPoint c, d; /* unit square */
    GeoPoint map(GeoPoint p, bool inverse) const {
        const GeoPoint k[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        // Swapping the two centres is all the inverse needs, because the corners of the square do
        // not move.
        const GeoPoint from = inverse ? d : c, to = inverse ? c : d;
        for (int i = 0; i < 4; i++) {
            const GeoPoint a = k[i], b = k[(i + 1) % 4];
            // Twice the signed area of the triangle; it is not zero as long as the centre lies
            // strictly inside the square.
            const double det = (b.x - a.x) * (from.y - a.y) - (b.y - a.y) * (from.x - a.x);
            // l0, l1 and l2 are the weights of a, b and the centre. Take c (0.5, 0.5), d (0.625,
            // 0.5) and p (0.25, 0.5): the first three triangles give a negative weight, the left
            // one gives 0.25, 0.25 and 0.5, so x becomes 0.5 * 0.625 = 0.3125. In 160 columns,
            // column 40 moves to 50.
            const double l1 = ((p.x - a.x) * (from.y - a.y) - (p.y - a.y) * (from.x - a.x)) / det;
            const double l2 = ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / det;
            const double l0 = 1 - l1 - l2;
            // The small tolerance keeps a point on a shared edge from being rounded out of both
            // triangles. The first triangle that accepts it wins, and both give the same result
            // there up to rounding.
            if (l0 < -1e-9 || l1 < -1e-9 || l2 < -1e-9) continue;
            return GeoPoint{l0 * a.x + l1 * b.x + l2 * to.x, l0 * a.y + l1 * b.y + l2 * to.y};
        }
        // Reached for points outside the square, which stay where they are.
        return p;
    }
};

int pixelOf(double v, int size) {
    // The 1e-7 lifts products that rounding left just below a whole number: 1.0 / 49 * 49 comes
    // out slightly under 1 and would fall to pixel 0. The clamp brings a coordinate of 1.0 back to
    // the last pixel.
    return std::clamp((int)std::floor(v * size + 1e-7), 0, size - 1);
}

/* A drawn grid: lines every 16 pixels, and the picture's frame. */
Bitmap grid(int rows, int columns) {
    Bitmap b(rows, columns);
    // For 128 rows the lines lie on 8, 24 and so on to 120.
    for (int y = 8; y < rows; y += 16)
        b.fillRect(0, y, columns - 1, y, 1);
    for (int x = 8; x < columns; x += 16)
        b.fillRect(x, 0, x, rows - 1, 1);
    b.fillRect(0, 0, columns - 1, 0, 1), b.fillRect(0, rows - 1, columns - 1, rows - 1, 1);
    b.fillRect(0, 0, 0, rows - 1, 1), b.fillRect(columns - 1, 0, columns - 1, rows - 1, 1);
    return b;
}

TEST_F(Warp, IdentityLeavesThePictureUnchanged) {
    // 31 and 33 lie on either side of the 32-pixel tile width, 65 is one past two tiles, and 49 is
    // a divisor for which dividing and multiplying back falls short.
    const int widths[] = {1, 31, 33, 49, 65};
    const int heights[] = {1, 37, 64};
    for (int w : widths)
        for (int h : heights)
            for (int32_t mode : {1, 2}) {
                SCOPED_TRACE(testing::Message() << h << "x" << w << " mode " << mode);
                Bitmap b = refmodel::randomBitmap(h, w, (uint32_t)(w * 100 + h));
                load(b);
                std::vector<GeoPoint> pts = {{w / 2.0, h / 2.0}};
                std::mt19937 rng((uint32_t)(w + h));
                // The points may coincide, and in a 1 x 1 picture these six do; the identity must
                // hold even so. The seed depends on the size alone, so a failing case can be
                // repeated.
                for (int i = 0; i < 6; i++) /* pixel positions: the awkward divisions */
                    pts.push_back({double(rng() % (uint32_t)w), double(rng() % (uint32_t)h)});
                ASSERT_EQ(warp(mode, pts, pts), 0);
                EXPECT_TRUE(refmodel::samePixels(reditState.curPicture, b));
                EXPECT_TRUE(refmodel::samePixels(reditState.selPicture, b)) << "the original";
            }
}

TEST_F(Warp, OneControlPointStretchesAndCompresses) {
    const int rows = 128, columns = 160;
    const Bitmap source = grid(rows, columns);
    // The centre moves 20 columns to the right at the same height: on its row the left part
    // stretches from 80 to 100 columns and the right part shrinks from 80 to 60.
    const GeoPoint c = {80, 64}, d = {100, 64};
    const FanModel model{{c.x / columns, c.y / rows}, {d.x / columns, d.y / rows}};
    Bitmap expected(rows, columns);
    // The model maps forward, one target for each black source pixel, so stretched parts keep gaps
    // just as mode 2 does.
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < columns; x++)
            if (source.get(x, y)) {
                GeoPoint q = model.map({double(x) / columns, double(y) / rows}, false);
                expected.set(pixelOf(q.x, columns), pixelOf(q.y, rows), 1);
            }

    load(source);
    ASSERT_EQ(warp(2, {c}, {d}), 0);
    const Bitmap forward = pixels(reditState.curPicture);
    // Checked in both directions, since within1 by itself would miss pixels that are absent from
    // its second picture.
    EXPECT_TRUE(within1(forward, expected, "a pixel the maps do not give"));
    EXPECT_TRUE(within1(expected, forward, "a pixel the maps give is missing"));
    EXPECT_TRUE(refmodel::samePixels(reditState.selPicture, source));

    load(source);
    ASSERT_EQ(warp(1, {c}, {d}), 0);
    const Bitmap filled = pixels(reditState.curPicture);
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < columns; x++) {
            if (forward.get(x, y)) {
                EXPECT_TRUE(filled.get(x, y)) << "filling only adds";
            }
            // What remains are the pixels that mode 1 added to the result of mode 2.
            if (!filled.get(x, y) || forward.get(x, y)) continue;
            /* a filled gap comes from a black pixel of the unwarped picture */
            GeoPoint q = model.map({double(x) / columns, double(y) / rows}, true);
            // A bitmap with a single pixel lets within1 look for black around that one source
            // position.
            Bitmap one(rows, columns);
            one.set(pixelOf(q.x, columns), pixelOf(q.y, rows), 1);
            EXPECT_TRUE(within1(one, source, "a filled gap")) << x << ", " << y;
        }
    /* the horizontal lines stay on their rows: gaps where the left part is stretched in mode
     * 2, none in mode 1 */
    int gaps = 0;
    // c and d share the height 64, so the map changes no y and each line can be counted on its own
    // row.
    for (int y = 8; y < rows; y += 16) {
        int black = 0, filledBlack = 0;
        for (int x = 0; x < columns; x++)
            black += forward.get(x, y), filledBlack += filled.get(x, y);
        gaps += columns - black;
        EXPECT_EQ(filledBlack, columns) << "row " << y;
    }
    // Without gaps in mode 2 the full rows of mode 1 would prove nothing about the filling.
    EXPECT_GT(gaps, 0);
    /* the frame and the corners stay */
    for (const Bitmap* b : {&forward, &filled})
        for (int x = 0; x < columns; x++)
            for (int y = 0; y < rows; y++)
                if (x == 0 || y == 0 || x == columns - 1 || y == rows - 1) {
                    ASSERT_TRUE(b->get(x, y)) << x << ", " << y;
                }
}

TEST_F(Warp, BlackTilesLandOnTheImageOfTheBlock) {
    const int rows = 128, columns = 160;
    Bitmap block(rows, columns);
    block.fillRect(32, 32, 95, 95, 1); /* four black tiles, across two triangles */
    // This centre moves in both directions, so the sides of the block come out slanted.
    const GeoPoint c = {80, 64}, d = {100, 70};
    const FanModel model{{c.x / columns, c.y / rows}, {d.x / columns, d.y / rows}};
    load(block);
    ASSERT_EQ(warp(1, {c}, {d}), 0);
    const Bitmap got = pixels(reditState.curPicture);
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < columns; x++) {
            // Each target pixel is traced back to its source position, so holes and stray pixels
            // are both judged against the plain square.
            const GeoPoint q = model.map({double(x) / columns, double(y) / rows}, true);
            const double sx = q.x * columns, sy = q.y * rows;
            // The block covers 32 to 96 in pixel edges. Positions at least 1.5 pixels inside must
            // be black and those more than 1.5 outside must be white; the band between is left
            // open because rounding decides there.
            const bool deep = sx >= 33.5 && sx <= 94.5 && sy >= 33.5 && sy <= 94.5;
            const bool near = sx >= 30.5 && sx <= 97.5 && sy >= 30.5 && sy <= 97.5;
            if (deep) {
                EXPECT_TRUE(got.get(x, y)) << "a hole at " << x << ", " << y;
            }
            if (!near) {
                EXPECT_FALSE(got.get(x, y)) << "a stray pixel at " << x << ", " << y;
            }
        }
}

TEST_F(Warp, NothingToWarpOrRefused) {
    const Bitmap b = refmodel::drawnBitmap(50, 70, 3);
    EXPECT_EQ(warp(1, {{5, 5}}, {{9, 9}}), 0) << "no picture";
    load(b);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        int32_t mode;
        std::vector<GeoPoint> src, dst;
        int32_t result;
    };
    // The picture is 70 columns wide, so the x values -5 and 80 both lie outside. Result 23 stands
    // for bad numbers and 24 for points of which none is usable.
    const Case cases[] = {
        {"no points", 1, {}, {}, 0},
        {"mode 3 builds and frees the mesh only", 3, {{20, 20}}, {{40, 30}}, 0},
        {"no point inside the picture", 1, {{-5, 10}, {80, 10}}, {{10, 10}, {10, 10}}, 24},
        {"a source that is not a number", 1, {{20, 20}, {nan, 3}}, {{20, 20}, {3, 3}}, 23},
        {"an infinite destination", 2, {{20, 20}}, {{inf, 3}}, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handle is built here and not by warp(), so the test can see what the command did to
        // the arrays.
        std::vector<GeoPoint> src = c.src, dst = c.dst;
        reditWarp h = {c.mode, (int32_t)src.size(), src.data(), dst.data()};
        EXPECT_EQ(RasterEdit(REDIT_WARP, &h), c.result);
        EXPECT_TRUE(refmodel::samePixels(reditState.curPicture, b));
        EXPECT_TRUE(TPictureIsAllWhite(reditState.selPicture));
        // The values are checked before the first division, so even the valid first point, 20, is
        // unchanged after a refusal.
        if (c.result == 23 && !src.empty()) {
            EXPECT_EQ(src[0].x, c.src[0].x) << "not divided";
        }
        if (c.mode == 3) {
            EXPECT_DOUBLE_EQ(src[0].x, 20.0 / 70) << "divided in place";
        }
    }
    // A negative count is refused, and so is a positive count with null arrays.
    reditWarp negative = {1, -1, nullptr, nullptr};
    EXPECT_EQ(RasterEdit(REDIT_WARP, &negative), 23);
    reditWarp missing = {1, 2, nullptr, nullptr};
    EXPECT_EQ(RasterEdit(REDIT_WARP, &missing), 23);
}

TEST_F(Warp, DegenerateControlPointsStayInsideThePicture) {
    const Bitmap b = refmodel::drawnBitmap(70, 90, 8);
    struct Case {
        const char* name;
        std::vector<GeoPoint> src, dst;
    };
    const Case cases[] = {
        {"duplicated sources", {{30, 30}, {30, 30}, {60, 40}}, {{35, 30}, {20, 10}, {60, 45}}},
        {"collinear sources",
         {{10, 35}, {30, 35}, {50, 35}, {70, 35}},
         {{12, 30}, {30, 40}, {55, 35}, {70, 20}}},
        {"destinations on one point",
         {{20, 20}, {60, 20}, {40, 50}},
         {{45, 35}, {45, 35}, {45, 35}}},
        {"destinations far outside", {{45, 35}}, {{1e6, -1e6}}},
        {"a source on a corner", {{0, 0}, {45, 35}}, {{10, 10}, {45, 35}}},
    };
    for (const Case& c : cases)
        for (int32_t mode : {1, 2}) {
            SCOPED_TRACE(testing::Message() << c.name << " mode " << mode);
            load(b);
            // No exact picture is modelled for these meshes; the test asks for success, an intact
            // original and an unchanged number of rows. Since warp() copies the points, mode 2
            // gets the same pixels as mode 1.
            EXPECT_EQ(warp(mode, c.src, c.dst), 0);
            EXPECT_TRUE(refmodel::samePixels(reditState.selPicture, b));
            EXPECT_EQ(reditState.curPicture->rows, 70u);
        }
}

/* A hand-made mesh of one triangle that holds only the upper-left quarter. */
struct QuarterMesh {
    GeoPoint src[3] = {{0, 0}, {0.5, 0}, {0, 0.5}};
    GeoPoint dst[3] = {{0, 0}, {0.5, 0}, {0, 0.5}};
    WarpTriangle t{};
    QuarterMesh(double shift) {
        for (int k = 0; k < 3; k++) {
            t.src[k] = &src[k];
            t.dst[k] = &dst[k];
            // The shift is a fraction of the picture's width: 0.125 of 64 columns is 8 pixels.
            dst[k].x += shift;
        }
    }
};

TEST_F(Warp, PixelsNoTriangleHoldsStayWhereTheyAre) {
    Bitmap b(64, 64);
    b.fillRect(50, 50, 55, 52, 1); /* outside every triangle's box */
    b.set(4, 4, 1);                /* in the triangle: moves right by 8 */
    load(b);
    // WarpPicture is called directly and not through RasterEdit, so the test opens the work heap
    // itself.
    WorkHeapScope heap;
    QuarterMesh quarter(0.125);
    ASSERT_EQ(WarpPicture(&quarter.t, 1), 1);
    Bitmap expected(64, 64);
    expected.fillRect(50, 50, 55, 52, 1);
    // 4 / 64 + 0.125 = 0.1875, which times 64 gives column 12; the row stays 4.
    expected.set(12, 4, 1);
    EXPECT_TRUE(refmodel::samePixels(reditState.curPicture, expected)) << "nothing at (0, 0)";
    EXPECT_TRUE(refmodel::samePixels(reditState.selPicture, b));

    /* a triangle of no area maps nothing: every pixel stays */
    load(b);
    QuarterMesh flat(0.0);
    // The third source corner now lies on the line through (0, 0) and (0.5, 0), so the area is
    // zero and there are no weights to divide out.
    flat.src[2] = GeoPoint{1, 0};
    ASSERT_EQ(WarpPicture(&flat.t, 1), 1);
    EXPECT_EQ(flat.t.det, 0);
    EXPECT_TRUE(refmodel::samePixels(reditState.curPicture, b));
}

TEST_F(Warp, OutOfMemoryChangesNothing) {
    for (int32_t mode : {1, 2}) {
        // 96 is three whole tiles each way, while 90 x 100 leaves partly used tiles at the right
        // and bottom edges.
        const Bitmap b = mode == 1 ? grid(96, 96) : grid(90, 100);
        bool done = false;
        // The failing allocation moves one further each round until it lies beyond the last one
        // the command makes; the warp then answers 0 and the loop ends. The bound of 2000 stops a
        // search that never gets there.
        for (long n = 1; n < 2000 && !done; n++) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " failing " << n);
            load(b);
            // Armed after load, so the failure meets the allocations of the warp and not those of
            // the set-up.
            heapFailAfter(n);
            int32_t r = warp(mode, {{48, 48}, {20, 70}}, {{60, 50}, {25, 66}});
            heapFailAfter(0);
            ASSERT_TRUE(r == 0 || r == 27) << r;
            if (r == 27) {
                // A failure at whatever step must leave no half-warped picture and no stored
                // original behind.
                EXPECT_TRUE(refmodel::samePixels(reditState.curPicture, b));
                EXPECT_TRUE(TPictureIsAllWhite(reditState.selPicture));
            }
            done = r == 0;
        }
        // Shows that the loop ended with a successful warp and so went through the failing
        // allocations before it, not that it ran into the bound.
        EXPECT_TRUE(done);
    }
}

} // namespace
