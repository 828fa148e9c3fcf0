/*
 * vrframe_test.cpp - run frames and the distance transform: rows cut from objects, the chamfer
 * against a dense reference, the frame of a picture object through an installed mover, and
 * the failures.
 */
#include "skeltest.h"

namespace {

using skel::art;
using skel::Bitmap;

class VrFrameTest : public VrSkelTest {};

/* The frame holds every row of the object with exactly the bitmap's runs of that object. */
void expectRowsOf(const VrFrame* f, const Bitmap& b) {
    int y = f->ymin, rows = 0;
    for (const VrFrameRow* r = f->firstRow; r; r = r->next, y++, rows++) {
        if (r->next) {
            EXPECT_EQ(r->next->prev, r);
        }
        std::vector<int32_t> runs;
        for (int k = 0; k < r->runCount; k++)
            runs.insert(runs.end(), {r->runs[k].first, r->runs[k].first + r->runs[k].length});
        runs.insert(runs.end(), {-1, -1});
        EXPECT_EQ(runs, refmodel::rowRuns(b, y)) << "row " << y;
    }
    EXPECT_EQ(rows, f->ymax - f->ymin + 1);
}

/* Rows of n runs: n teeth of the given width, one white column apart, hanging from a bar two
 * rows thick. */
Bitmap comb(int n, int tooth, int height) {
    int columns = n * (tooth + 1) - 1;
    Bitmap b(height, columns);
    b.fillRect(0, 0, columns - 1, 1, 1);
    for (int k = 0; k < n; k++)
        b.fillRect(k * (tooth + 1), 2, k * (tooth + 1) + tooth - 1, height - 1, 1);
    return b;
}

/* The bitmap with its pinholes filled, on the dense pixels: a white stretch of a row of 1 to 3
 * pixels between black ones, with black all along it and a pixel beyond each end in the rows
 * above and below. */
Bitmap withPinholesFilled(const Bitmap& b) {
    Bitmap out = b;
    auto black = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < b.columns && y < b.rows && b.get(x, y);
    };
    for (int y = 1; y + 1 < b.rows; y++)
        for (int x = 1; x < b.columns; x++) {
            if (b.get(x, y) || !b.get(x - 1, y)) continue;
            int e = x;
            while (e < b.columns && !b.get(e, y))
                e++;
            if (e == b.columns || e - x > 3) continue;
            bool closed = true;
            for (int k = x - 1; k <= e; k++)
                closed = closed && black(k, y - 1) && black(k, y + 1);
            for (int k = x; closed && k < e; k++)
                out.set(k, y, 1);
        }
    return out;
}

/* Pinholes of a scan, white pixels closed in by ink, are filled as the frame is made; openings
 * that reach the white around, wider gaps and holes of two rows stay. */
TEST_F(VrFrameTest, PinholesAreFilled) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        bool filled;
    } cases[] = {
        {"one pixel", {"#####", "##.##", "#####"}, true},
        {"three pixels", {"#######", "##...##", "#######"}, true},
        {"four pixels", {"########", "##....##", "########"}, false},
        {"two rows high", {"#####", "##.##", "##.##", "#####"}, false},
        {"open above at a corner", {"#.###", "##.##", "#####"}, false},
        {"open below", {"#####", "##.##", "##.##"}, false},
        {"notch in the top row", {"##.##", "#####", "#####"}, false},
        {"two holes in one row", {"#########", "##.###.##", "#########"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b = art(c.rows);
        Bitmap expected = withPinholesFilled(b);
        EXPECT_EQ(expected != b, c.filled);
        VrGrabSet* set = skel::grabBitmap(b);
        ASSERT_TRUE(set && set->count >= 1);
        VrFrame* f = VrFrameCreator(set->objects);
        expectRowsOf(f, expected);
        EXPECT_EQ(f->pixelCount, static_cast<uint32_t>(expected.count()));
        VrFrameFree(f);
    }
}

TEST_F(VrFrameTest, RowsOfManyRunsGiveTheReferenceValues) {
    for (int n : {1, 7, 8, 16, 17, 63, 64, 65}) {
        for (int tooth : {1, 3}) {
            SCOPED_TRACE(testing::Message() << n << " runs of " << tooth);
            Bitmap b = comb(n, tooth, 9);
            VrFrame* f = skel::frameOf(b);
            ASSERT_TRUE(f);
            EXPECT_EQ(f->lastRow->runCount, n);
            expectRowsOf(f, b);
            EXPECT_EQ(f->pixelCount, static_cast<uint32_t>(b.count()));
            VrDistTransform(f);
            EXPECT_EQ(skel::valuesOf(f, b.rows, b.columns), skel::chamfer(b));
        }
    }
}

TEST_F(VrFrameTest, TheTransformsOwnCases) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::vector<std::vector<int>> values;
    } cases[] = {
        {"one-pixel stroke", {"######"}, {{10, 10, 10, 10, 10, 10}}},
        {"three pixels thick, six long",
         {"######", "######", "######"},
         {{10, 10, 10, 10, 10, 10}, {10, 20, 20, 20, 20, 10}, {10, 10, 10, 10, 10, 10}}},
        {"3 x 3 square", {"###", "###", "###"}, {{10, 10, 10}, {10, 20, 10}, {10, 10, 10}}},
        {"lone pixel", {"#"}, {{10}}},
        {"5 x 5 square",
         {"#####", "#####", "#####", "#####", "#####"},
         {{10, 10, 10, 10, 10},
          {10, 20, 20, 20, 10},
          {10, 20, 30, 20, 10},
          {10, 20, 20, 20, 10},
          {10, 10, 10, 10, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b = art(c.rows);
        VrFrame* f = VrDistTransform(skel::frameOf(b));
        EXPECT_EQ(skel::valuesOf(f, b.rows, b.columns), c.values);
    }
    EXPECT_EQ(VrDistTransform(nullptr), nullptr);
}

/* Every object of seeded random pages, narrow and wide, against the dense chamfer of the whole
 * page with its pinholes filled: an object's values depend on its own pixels and the white
 * around it only. */
TEST_F(VrFrameTest, RandomObjectsMatchTheDenseChamfer) {
    for (uint32_t seed = 1; seed <= 8; seed++) {
        SCOPED_TRACE(seed);
        Bitmap b = seed % 2 ? skel::randomBlobs(120, 260, seed, 60)
                            : refmodel::randomBitmap(90, 200, seed);
        std::vector<std::vector<int>> reference = skel::chamfer(withPinholesFilled(b));
        VrGrabSet* set = skel::grabBitmap(b);
        ASSERT_TRUE(set);
        for (const VrGrabbedObject* o = set->objects; o; o = o->next) {
            VrFrame* f = VrDistTransform(VrFrameCreator(o));
            EXPECT_EQ(f->xmin, o->xmin);
            EXPECT_EQ(f->ymax, o->ymax);
            int y = f->ymin;
            for (const VrFrameRow* r = f->firstRow; r; r = r->next, y++)
                for (int k = 0; k < r->runCount; k++)
                    for (int p = 0; p < r->runs[k].length; p++)
                        ASSERT_EQ(r->runs[k].values[p], reference[y][r->runs[k].first + p])
                            << "at " << r->runs[k].first + p << ", " << y;
            VrFrameFree(f);
        }
    }
}

#ifndef ZELRAST_SANITIZED
/* A blot more than 3,276 pixels from white keeps its values clear of the mark bit. */
TEST_F(VrFrameTest, DistancesStopBelowTheMarkBit) {
    constexpr int side = 6600;
    std::vector<std::vector<int32_t>> rows(side, std::vector<int32_t>{0, side, -1, -1});
    skel::BitmapRows source(rows);
    VrGrabSet* set = VrObjectGrabber(skel::BitmapRows::source, &source, 0, 0, side, side, 400);
    ASSERT_TRUE(set && set->count == 1);
    VrFrame* f = VrDistTransform(VrFrameCreator(set->objects));
    const VrFrameRow* middle = f->firstRow;
    for (int k = 0; k < side / 2; k++)
        middle = middle->next;
    EXPECT_EQ(middle->runs[0].values[side / 2], VR_DISTANCE_MAX);
    EXPECT_EQ(middle->runs[0].values[0], 10);
    EXPECT_EQ(middle->runs[0].values[3000], 30010);
}
#endif

/* A cleaning-library stand-in: an 8-connected seed fill inside the window that copies the
 * object's runs into the raster and leaves the picture as it was. */
int32_t seedFillMover(TPicture* source, TPicture* destination, const VrMoverWindow* w, int32_t,
                      const VrMoverSeeds* seeds, VrRaster* raster, int32_t rowOffset,
                      int32_t writeBack) {
    EXPECT_EQ(destination, nullptr);
    EXPECT_EQ(writeBack, 1);
    EXPECT_EQ(seeds->count, 1);
    int width = w->xmax - w->xmin + 1, height = w->ymax - w->ymin + 1;
    Bitmap inside(height, width);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            inside.set(x, y, PixelIsBlackTPicture(source, w->xmin + x, w->ymin + y));
    int sx = seeds->points[0][0] - w->xmin, sy = seeds->points[0][1] - w->ymin;
    for (const skel::Component& c : skel::components(inside)) {
        if (!std::count(c.pixels.begin(), c.pixels.end(), std::make_pair(sx, sy))) continue;
        for (auto [x, y] : c.pixels)
            VrRasterAddRun(raster, static_cast<uint16_t>(w->xmin + x),
                           static_cast<uint16_t>(w->ymin + y - rowOffset), 1);
    }
    return 1;
}

int32_t failingMover(TPicture*, TPicture*, const VrMoverWindow*, int32_t, const VrMoverSeeds*,
                     VrRaster*, int32_t, int32_t) {
    return 0;
}

/* Puts the object one column left of the window it was given. */
int32_t strayMover(TPicture*, TPicture*, const VrMoverWindow* w, int32_t, const VrMoverSeeds*,
                   VrRaster* raster, int32_t, int32_t) {
    VrRasterAddRun(raster, static_cast<uint16_t>(w->xmin - 1), 0, 3);
    return 1;
}

TEST_F(VrFrameTest, PictureObjectsThroughTheInstalledMover) {
    Bitmap b = art({"..........", ".###...#..", ".#.#..###.", ".###...#..", "....#....."});
    refmodel::PicturePtr picture(refmodel::toPicture(b));
    EXPECT_EQ(VrSetObjectMover(seedFillMover), nullptr);
    /* The ring with the pixel it touches diagonally; the plus in the same window is another
     * object and stays out. */
    VrFrame* f = scFrameCreator(picture.get(), 1, 1, 8, 4, 9, 1);
    ASSERT_TRUE(f);
    EXPECT_EQ(std::make_tuple(f->xmin, f->ymin, f->xmax, f->ymax), std::make_tuple(1, 1, 8, 4));
    EXPECT_EQ(f->pixelCount, 9u);
    Bitmap object = art({"..........", ".###......", ".#.#......", ".###......", "....#....."});
    expectRowsOf(f, object);
    EXPECT_TRUE(refmodel::samePixels(picture.get(), b)) << "the picture is unchanged";
    VrDistTransform(f);
    EXPECT_EQ(skel::valuesOf(f, b.rows, b.columns), skel::chamfer(object));
    /* A window that cuts the object frames only its part inside. */
    f = scFrameCreator(picture.get(), 1, 1, 3, 3, 8, 1);
    Bitmap ring = art({"..........", ".###......", ".#.#......", ".###......", ".........."});
    expectRowsOf(f, ring);
    /* A mover that strays left of the window widens the frame rather than writing past it. */
    VrSetObjectMover(strayMover);
    f = VrDistTransform(scFrameCreator(picture.get(), 5, 0, 8, 0, 3, 5));
    EXPECT_EQ(f->xmin, 4);
    EXPECT_EQ(skel::valuesOf(f, 1, 10)[0], (std::vector<int>{0, 0, 0, 0, 10, 10, 10, 0, 0, 0}));
    /* No mover, or one that fails. */
    for (VrObjectMoverFunc mover : {VrObjectMoverFunc(nullptr), VrObjectMoverFunc(failingMover)}) {
        VrSetObjectMover(mover);
        expectFatal([&] { scFrameCreator(picture.get(), 1, 1, 8, 4, 16, 1); }, VR_ERR_MEMORY,
                    "scFrameCreator - Insufficient memory");
    }
    /* A seed on white gathers no row: an internal error. */
    VrSetObjectMover(seedFillMover);
    expectFatal([&] { scFrameCreator(picture.get(), 0, 0, 8, 4, 16, 0); }, VR_ERR_INTERNAL,
                "VrFrameCreator - illegal offset in CreateFrameRecd");
    expectFatal([&] { scFrameCreator(picture.get(), 8, 1, 1, 4, 16, 1); }, VR_ERR_INTERNAL,
                "scFrameCreator - illegal window : Internal Error 57");
    /* The installed mover is library state: a reset takes it away with the rest. */
    vrResetState();
    EXPECT_EQ(VrSetObjectMover(nullptr), nullptr);
}

/* Objects the raster cannot hold are refused by name, and so is a row without runs. */
TEST_F(VrFrameTest, ObjectsThatCannotBeFramed) {
    VrGrabSet* set = skel::grabBitmap(art({"##", ".#"}));
    ASSERT_TRUE(set);
    VrGrabbedObject o = *set->objects;
    struct Case {
        const char* name;
        int xmin, xmax, ymin, ymax;
    } cases[] = {{"right edge at 65535", 0, 65535, 0, 1},
                 {"65536 rows", 0, 1, 0, 65535},
                 {"box reversed", 1, 0, 0, 1},
                 {"negative row", 0, 1, -1, 1},
                 {"a run past the right edge", 0, 0, 0, 1},
                 {"a row past the bottom", 0, 1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrGrabbedObject bad = o;
        bad.xmin = c.xmin, bad.xmax = c.xmax, bad.ymin = c.ymin, bad.ymax = c.ymax;
        expectFatal([&] { VrFrameCreator(&bad); }, VR_ERR_INTERNAL, "VrFrameCreator - BlackSlice");
    }
    expectFatal([&] { VrFrameCreator(nullptr); }, VR_ERR_INTERNAL, "VrFrameCreator - BlackSlice");
    VrRaster* r = VrRasterCreate(3, 4);
    expectFatal([&] { CreateFrameRecd(r, 1); }, VR_ERR_INTERNAL,
                "VrFrameCreator - illegal offset in CreateFrameRecd");
    expectFatal([&] { CreateFrameRecd(r, 3); }, VR_ERR_INTERNAL,
                "VrFrameCreator - illegal offset in CreateFrameRecd");
    VrFrameFree(nullptr);
}

TEST_F(VrFrameTest, EveryOutOfMemoryIsReportedAndLeavesNothing) {
    /* Narrow objects, and wide ones (neighbour lines of their own) that fill several chunks. */
    for (int columns : {40, 600}) {
        SCOPED_TRACE(columns);
        Bitmap b = skel::randomBlobs(120, columns, 5, columns / 4);
        b.fillRect(0, 30, columns - 1, 31, 1);
        EXPECT_GT(
            failEveryAllocation(
                [&] {
                    VrGrabSet* set = skel::grabBitmap(b);
                    for (const VrGrabbedObject* o = set->objects; o; o = o->next)
                        VrDistTransform(VrFrameCreator(o));
                },
                {"VrObjectGrabber - Insufficient memory", "VrRaster - Insufficient memory",
                 "VrFrameCreator - Insufficient memory", "VrDistTransform - Insufficient memory"}),
            columns > 100 ? 6 : 2);
    }
    for (const char* m :
         {"VrObjectGrabber - Insufficient memory", "VrFrameCreator - Insufficient memory",
          "VrDistTransform - Insufficient memory"})
        EXPECT_TRUE(failedWith.count(m)) << "never failed with " << m;
}

} // namespace
