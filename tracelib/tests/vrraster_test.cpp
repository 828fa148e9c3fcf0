/*
 * vrraster_test.cpp - the run-length raster: merge and cut rules, refusals, iteration, writing
 * into a picture, and the pixels of every drawing operation, with the edge clipping.
 */
#include <cmath>
#include <numbers>
#include <set>

#include "skeltest.h"

namespace {

using Runs = std::vector<std::pair<int, int>>; /* inclusive (first, last) */

// Follows only the next links and checks nothing, so it shows a row as stored. Back links and
// tails are checked by pixelsOf.
Runs rowOf(const VrRaster* r, int row) {
    Runs out;
    for (const VrRasterRun* run = r->rowTable[row]; run; run = run->next)
        out.push_back({run->first, run->last});
    return out;
}

/* Pixels of a raster as a bitmap, straight from the row lists, checking their invariants. */
skel::Bitmap pixelsOf(const VrRaster* r) {
    skel::Bitmap b(r->rows, r->columns);
    for (int y = 0; y < r->rows; y++) {
        // The first run of a row must have a null back link, so the comparison starts from null.
        const VrRasterRun* prev = nullptr;
        for (const VrRasterRun* run = r->rowTable[y]; run; prev = run, run = run->next) {
            EXPECT_EQ(run->prev, prev);
            EXPECT_LE(run->first, run->last);
            EXPECT_LT(run->last, r->columns);
            if (prev) {
                // At least one clear pixel must lie between neighbours: 0-4 and 5-9 have to be
                // stored as the single run 0-9, while 0-4 and 6-9 may stay apart.
                EXPECT_GT(run->first, prev->last + 1) << "runs touch in row " << y;
            }
            for (int x = run->first; x <= run->last; x++)
                b.set(x, y, 1);
        }
        // After the loop prev is the last run, or null for an empty row, and the tail entry must
        // agree in both cases.
        EXPECT_EQ(r->rowTails[y], prev);
    }
    return b;
}

// Goes through pixelsOf, so each comparison of points also checks the row lists. A set makes the
// order in which expected points are written irrelevant.
std::set<std::pair<int, int>> pointsOf(const VrRaster* r) {
    std::set<std::pair<int, int>> s;
    skel::Bitmap b = pixelsOf(r);
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++)
            if (b.get(x, y)) s.insert({x, y});
    return s;
}

class VrRasterTest : public VrSkelTest {};

TEST_F(VrRasterTest, AddAndEraseMergeAndCutRuns) {
    // The runs in before are put in with VrRasterAddRun itself, so they must be given apart from
    // each other. The flag add chooses between adding and erasing first to last, both inclusive.
    struct Case {
        const char* name;
        Runs before;
        bool add;
        int first, last;
        Runs after;
    } cases[] = {
        {"fills the gap between two runs", {{0, 4}, {10, 12}}, true, 5, 9, {{0, 12}}},
        {"stays apart between two runs",
         {{0, 5}, {10, 12}},
         true,
         7,
         8,
         {{0, 5}, {7, 8}, {10, 12}}},
        {"abuts on the left", {{1, 3}}, true, 0, 0, {{0, 3}}},
        {"abuts on the right", {{1, 3}}, true, 4, 6, {{1, 6}}},
        {"appended after the last run", {{0, 3}}, true, 14, 15, {{0, 3}, {14, 15}}},
        {"inserted first", {{10, 12}}, true, 0, 5, {{0, 5}, {10, 12}}},
        {"swallows every run it reaches",
         {{0, 1}, {4, 5}, {8, 9}, {19, 19}},
         true,
         2,
         18,
         {{0, 19}}},
        {"inside a run", {{0, 9}}, true, 3, 4, {{0, 9}}},
        {"into an empty row", {}, true, 19, 19, {{19, 19}}},
        {"erase splits", {{0, 9}}, false, 3, 4, {{0, 2}, {5, 9}}},
        {"erase removes the whole run", {{0, 9}}, false, 0, 9, {}},
        {"erase in a gap", {{0, 1}, {4, 5}}, false, 2, 3, {{0, 1}, {4, 5}}},
        {"erase cuts both ends and removes between",
         {{0, 2}, {4, 5}, {7, 9}},
         false,
         1,
         8,
         {{0, 0}, {9, 9}}},
        {"erase the first column", {{0, 5}}, false, 0, 0, {{1, 5}}},
        {"erase the last column", {{0, 19}}, false, 19, 19, {{0, 18}}},
        {"erase in an empty row", {}, false, 0, 19, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The edits go to row 1 of three, so a change that strays into a neighbouring row is
        // caught by the check that rows 0 and 2 are empty.
        VrRaster* r = VrRasterCreate(3, 20);
        for (auto [a, b] : c.before)
            ASSERT_EQ(VrRasterAddRun(r, a, 1, b - a + 1), 1);
        // The raster takes a start and a length, while the table holds inclusive ends: 7 to 8
        // becomes length 2, and 2 to 18 becomes 17.
        uint16_t len = static_cast<uint16_t>(c.last - c.first + 1);
        EXPECT_EQ(c.add ? VrRasterAddRun(r, c.first, 1, len) : VrRasterEraseRun(r, c.first, 1, len),
                  1);
        EXPECT_EQ(rowOf(r, 1), c.after);
        EXPECT_TRUE(rowOf(r, 0).empty() && rowOf(r, 2).empty());
        // Called only for its checks: an edit can leave the right runs behind with a wrong back
        // link or tail, which rowOf would not notice.
        pixelsOf(r);
        VrRasterFree(r);
    }
}

TEST_F(VrRasterTest, RefusedRunsChangeNothing) {
    // The raster has 3 rows and 20 columns. Column 15 with length 6 would end at 20, one too far.
    // Column 10 with length 65535 would end at 65544, which cut to 16 bits is 8 and would look
    // valid, so the end has to be worked out in more than 16 bits.
    struct Case {
        const char* name;
        int x, row, length;
    } cases[] = {
        {"row past the last", 0, 3, 1},     {"zero length", 2, 1, 0},
        {"first column outside", 20, 1, 1}, {"sticks out by one", 15, 1, 6},
        {"wraps past 65535", 10, 1, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrRaster* r = VrRasterCreate(3, 20);
        // An existing run gives a refused add or erase something to damage. It must still be
        // exactly 4 to 6 after both calls.
        ASSERT_EQ(VrRasterAddRun(r, 4, 1, 3), 1);
        EXPECT_EQ(VrRasterAddRun(r, c.x, c.row, c.length), 0);
        EXPECT_EQ(VrRasterEraseRun(r, c.x, c.row, c.length), 0);
        EXPECT_EQ(rowOf(r, 1), (Runs{{4, 6}}));
        VrRasterFree(r);
    }
    EXPECT_EQ(VrRasterAddRun(nullptr, 0, 0, 1), 0);
    EXPECT_EQ(VrRasterEraseRun(nullptr, 0, 0, 1), 0);
    // A raster without rows or columns can be created and freed, but it has no row to accept a run
    // and yields none.
    VrRaster* none = VrRasterCreate(0, 0);
    EXPECT_EQ(VrRasterAddRun(none, 0, 0, 1), 0);
    EXPECT_EQ(VrRasterNextRun(none, nullptr, nullptr, nullptr), nullptr);
    VrRasterFree(none);
    VrRasterFree(nullptr);
}

/* Random adds and erases against a flat bitmap; the row lists stay sorted, apart and exact,
 * and the iteration and the picture writer hand out exactly the model's runs. */
TEST_F(VrRasterTest, RandomEditsMatchAFlatModel) {
    // The generator is seeded with the loop number, so a failing trace names a seed that repeats
    // the same sizes and edits.
    for (uint32_t seed = 1; seed <= 20; seed++) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        int rows = 1 + (int)(rng() % 12), columns = 1 + (int)(rng() % 90);
        VrRaster* r = VrRasterCreate(static_cast<uint16_t>(rows), static_cast<uint16_t>(columns));
        skel::Bitmap model(rows, columns);
        for (int op = 0; op < 400; op++) {
            int y = (int)(rng() % rows), x = (int)(rng() % columns);
            // The length stops at the right edge and at 12 pixels, so each edit is valid and must
            // return 1. With 5 columns left, for example, it is 1 to 5.
            int len = 1 + (int)(rng() % std::min(columns - x, 12));
            // About two adds to one erase, so rows fill up enough for merges and splits to happen
            // often.
            bool add = rng() % 3 != 0;
            ASSERT_EQ(add ? VrRasterAddRun(r, x, y, len) : VrRasterEraseRun(r, x, y, len), 1);
            for (int k = x; k < x + len; k++)
                model.set(k, y, add);
        }
        ASSERT_EQ(pixelsOf(r), model);

        skel::Bitmap iterated(rows, columns);
        uint16_t x, y, len;
        // Iteration keeps its position inside the raster, so it is rewound before the walk.
        VrRasterRewind(r);
        int lastRow = -1, lastEnd = -1;
        while (VrRasterNextRun(r, &x, &y, &len)) {
            // Runs must come row by row, and within a row a run must start at least two columns
            // after the last end, since touching runs would have been merged.
            EXPECT_TRUE(y > lastRow || (y == lastRow && x > lastEnd + 1)) << "order";
            lastRow = y, lastEnd = x + len - 1;
            for (int k = x; k < x + len; k++)
                iterated.set(k, y, 1);
        }
        EXPECT_EQ(iterated, model);
        EXPECT_EQ(VrRasterNextRun(r, &x, &y, &len), nullptr) << "stays at the end";

        // The picture has three rows more than the raster and the raster is written at row 3, so a
        // lost or misapplied offset shows in the comparison.
        refmodel::PicturePtr picture = refmodel::whitePicture(rows + 3, columns);
        EXPECT_EQ(VrRasterToTPicture(picture.get(), r, 3), 1);
        skel::Bitmap shifted(rows + 3, columns);
        for (int yy = 0; yy < rows; yy++)
            for (int xx = 0; xx < columns; xx++)
                shifted.set(xx, yy + 3, model.get(xx, yy));
        EXPECT_TRUE(refmodel::samePixels(picture.get(), shifted));
        VrRasterFree(r);
    }
}

TEST_F(VrRasterTest, NeverUsedRasterYieldsNothingAndWritesNothing) {
    VrRaster* r = VrRasterCreate(4, 8);
    EXPECT_EQ(r->empty, 1);
    // No run has been stored, so null is returned and the null outputs have nothing to receive.
    EXPECT_EQ(VrRasterNextRun(r, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(VrRasterToTPicture(nullptr, r, 0), 1) << "nothing to write, not even a picture";
    refmodel::PicturePtr picture = refmodel::whitePicture(4, 8);
    EXPECT_EQ(VrRasterToTPicture(picture.get(), r, 0), 1);
    EXPECT_TRUE(refmodel::samePixels(picture.get(), skel::Bitmap(4, 8)));
    /* An erase alone does not store a run: the raster is still unused. */
    EXPECT_EQ(VrRasterEraseRun(r, 0, 0, 3), 1);
    EXPECT_EQ(r->empty, 1);
    /* Added and erased again: used, and iteration finds no run. */
    ASSERT_EQ(VrRasterAddRun(r, 2, 3, 4), 1);
    // Erasing columns 0 to 7 removes the run at 2 to 5 and leaves the row without runs.
    ASSERT_EQ(VrRasterEraseRun(r, 0, 3, 8), 1);
    // The empty flag means that no run was ever stored, not that no pixel is set, so erasing the
    // last run does not bring it back.
    EXPECT_EQ(r->empty, 0);
    VrRasterRewind(r);
    EXPECT_EQ(VrRasterNextRun(r, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(VrRasterToTPicture(picture.get(), r, 0), 1);
    EXPECT_EQ(VrRasterToTPicture(nullptr, r, 0), 0) << "a used raster needs a picture";
    VrRasterFree(r);
}

/* Rows are placed in 32 bits: a raster written at row 65534 reaches rows 65535 and 65536
 * rather than wrapping to the top; rows and columns outside the picture are left out. */
TEST_F(VrRasterTest, PictureRowsAreNotWrappedAndOutsideIsClipped) {
    // Each row holds columns 30 to 39. The pictures below are 35 columns wide, so only 30 to 34
    // can arrive and the rest must be cut off.
    VrRaster* r = VrRasterCreate(3, 40);
    for (int y = 0; y < 3; y++)
        ASSERT_EQ(VrRasterAddRun(r, 30, y, 10), 1);
    refmodel::PicturePtr tall = refmodel::whitePicture(65540, 35);
    ASSERT_TRUE(tall);
    EXPECT_EQ(VrRasterToTPicture(tall.get(), r, 65534), 1);
    for (int y : {65534, 65535, 65536})
        for (int x = 30; x < 35; x++)
            EXPECT_TRUE(PixelIsBlackTPicture(tall.get(), x, y)) << x << ", " << y;
    // In 16 bits, row 65536 would become row 0, which is where the raster's third row would
    // wrongly appear.
    EXPECT_TRUE(PixelIsWhiteTPicture(tall.get(), 30, 0)) << "no wrap to the top";
    refmodel::PicturePtr small = refmodel::whitePicture(2, 35);
    // At offset -1 the raster's first row falls above the picture and is dropped, while its second
    // and third rows land on rows 0 and 1.
    EXPECT_EQ(VrRasterToTPicture(small.get(), r, -1), 1);
    skel::Bitmap expected(2, 35);
    expected.fillRect(30, 0, 34, 1, 1);
    EXPECT_TRUE(refmodel::samePixels(small.get(), expected));
    VrRasterFree(r);
}

using Points = std::set<std::pair<int, int>>;

TEST_F(VrRasterTest, ThinLinesAndDiscs) {
    /* The disc of diameter 4 about (5, 5): rows 3 and 7 two pixels wide, rows 4 to 6 four. */
    const Points disc4 = {{4, 3}, {5, 3}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {3, 5}, {4, 5},
                          {5, 5}, {6, 5}, {3, 6}, {4, 6}, {5, 6}, {6, 6}, {4, 7}, {5, 7}};
    // Each drawing must return 1, even when it is clipped or sets no pixel. The thin line is drawn
    // with width 1 and, reversed, with width 0, and both give the same four pixels.
    struct Case {
        const char* name;
        std::function<int32_t(VrRaster*)> draw;
        Points pixels;
    } cases[] = {
        {"thin line (0, 0)-(3, 1)",
         [](VrRaster* r) { return VrRasterDrawLine(1, r, 0, 0, 3, 1, 1); },
         {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"the same line reversed",
         [](VrRaster* r) { return VrRasterDrawLine(1, r, 3, 1, 0, 0, 0); },
         {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"a point", [](VrRaster* r) { return VrRasterDrawLine(1, r, 4, 4, 4, 4, 1); }, {{4, 4}}},
        {"a diagonal",
         [](VrRaster* r) { return VrRasterDrawLine(1, r, 1, 1, 4, 4, 1); },
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"disc of diameter 1",
         [](VrRaster* r) { return VrRasterDrawDisc(1, r, 5, 5, 1); },
         {{5, 5}}},
        {"disc of diameter 2",
         [](VrRaster* r) { return VrRasterDrawDisc(1, r, 5, 5, 2); },
         {{4, 5}, {5, 5}}},
        {"disc of diameter 3",
         [](VrRaster* r) { return VrRasterDrawDisc(1, r, 5, 5, 3); },
         {{4, 5}, {5, 5}}},
        {"disc of diameter 4", [](VrRaster* r) { return VrRasterDrawDisc(1, r, 5, 5, 4); }, disc4},
        {"disc of diameter 4 at the corner, clipped",
         [](VrRaster* r) { return VrRasterDrawDisc(1, r, 0, 0, 4); },
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}}},
        {"arc from its centre: one disc",
         [](VrRaster* r) { return VrRasterDrawArc(1, r, 5, 5, 9, 5, 5, 5, 4); }, disc4},
        {"rectangle clipped at the right edge",
         [](VrRaster* r) { return VrRasterFillRectangle(1, r, 10, 1, 30, 2); },
         {{10, 1}, {11, 1}, {10, 2}, {11, 2}}},
        {"triangle as its row-wise hull",
         [](VrRaster* r) {
             // Each row is filled from its leftmost to its rightmost edge. Row y runs from 0 to 3
             // - y, which gives 4, 3, 2 and 1 pixels.
             const uint16_t v[3][2] = {{0, 0}, {3, 0}, {0, 3}};
             return VrRasterFillPolygon(1, r, v, 3);
         },
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {0, 3}}},
        {"concave polygon filled as its hull",
         [](VrRaster* r) {
             // The vertex (2, 2) makes a notch from above. The fill ignores it: row 1 is set from
             // 0 to 4, including (2, 1), which lies outside the outline.
             const uint16_t v[4][2] = {{0, 0}, {2, 2}, {4, 0}, {2, 4}};
             return VrRasterFillPolygon(1, r, v, 4);
         },
         {{0, 0},
          {1, 0},
          {2, 0},
          {3, 0},
          {4, 0},
          {0, 1},
          {1, 1},
          {2, 1},
          {3, 1},
          {4, 1},
          {1, 2},
          {2, 2},
          {3, 2},
          {1, 3},
          {2, 3},
          {3, 3},
          {2, 4}}},
        {"horizontal polygon draws nothing",
         [](VrRaster* r) {
             // Both vertices lie on row 1, so the shape has no height. The call still succeeds and
             // leaves the raster clear.
             const uint16_t v[2][2] = {{0, 1}, {5, 1}};
             return VrRasterFillPolygon(1, r, v, 2);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrRaster* r = VrRasterCreate(10, 12);
        EXPECT_EQ(c.draw(r), 1);
        EXPECT_EQ(pointsOf(r), c.pixels);
        VrRasterFree(r);
    }
}

/* A thick line along the top edge keeps its body: the rectangle above row 0 is clipped, not
 * dropped by a 16-bit wrap. */
TEST_F(VrRasterTest, ThickLineAtTheTopEdgeKeepsItsBody) {
    VrRaster* r = VrRasterCreate(20, 40);
    // Width 6 reaches 3 pixels to either side of row 0, from row -3 to row 3. The part above the
    // raster is lost, and rows 0 to 3 must remain.
    EXPECT_EQ(VrRasterDrawLine(1, r, 5, 0, 25, 0, 6), 1);
    skel::Bitmap b = pixelsOf(r);
    for (int y = 0; y <= 3; y++)
        for (int x = 5; x <= 25; x++)
            EXPECT_EQ(b.get(x, y), 1) << x << ", " << y;
    // Row 4 is just past the half width, and column 15 is far from both ends, so the end shapes
    // cannot affect it.
    EXPECT_EQ(b.get(15, 4), 0);
    VrRasterFree(r);
    /* The same for a vertical line at the left edge. */
    r = VrRasterCreate(40, 20);
    EXPECT_EQ(VrRasterDrawLine(1, r, 0, 5, 0, 25, 6), 1);
    b = pixelsOf(r);
    for (int y = 5; y <= 25; y++)
        for (int x = 0; x <= 3; x++)
            EXPECT_EQ(b.get(x, y), 1) << x << ", " << y;
    VrRasterFree(r);
}

/* A slanted thick line covers a band about its centre line: every pixel well inside the pen's
 * half width is set, none well outside it; erasing the same line takes back what it drew. */
TEST_F(VrRasterTest, ThickSlantedLineIsABandAndErasesAgain) {
    struct Case {
        int x0, y0, x1, y1, d;
    } cases[] = {{10, 10, 50, 30, 6}, {50, 5, 12, 40, 9}, {3, 40, 60, 38, 4}, {30, 2, 33, 58, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << "-" << c.x1 << "," << c.y1);
        VrRaster* r = VrRasterCreate(64, 64);
        ASSERT_EQ(VrRasterDrawLine(1, r, c.x0, c.y0, c.x1, c.y1, c.d), 1);
        skel::Bitmap b = pixelsOf(r);
        // The half width uses integer division, so width 9 gives 4 and not 4.5.
        double dx = c.x1 - c.x0, dy = c.y1 - c.y0, len = std::hypot(dx, dy), half = c.d / 2;
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++) {
                // t is the pixel's position along the line, 0 at the start and 1 at the end.
                // Clamping it makes dist the distance to the segment, so pixels beyond an end are
                // measured from that end point.
                double t = ((x - c.x0) * dx + (y - c.y0) * dy) / (len * len);
                double tc = std::clamp(t, 0.0, 1.0);
                double dist = std::hypot(x - (c.x0 + tc * dx), y - (c.y0 + tc * dy));
                // Pixels within 1.5 of the band's edge are left unchecked, as rounding may go
                // either way there. For width 6, those up to 1.5 from the line must be set and
                // those beyond 4.5 must be clear.
                if (t >= 0 && t <= 1 && dist <= half - 1.5) {
                    EXPECT_EQ(b.get(x, y), 1) << x << "," << y;
                }
                if (dist > half + 1.5) {
                    EXPECT_EQ(b.get(x, y), 0) << x << "," << y;
                }
            }
        // Nothing else was drawn, so erasing with the same arguments must leave the whole raster
        // clear.
        ASSERT_EQ(VrRasterDrawLine(0, r, c.x0, c.y0, c.x1, c.y1, c.d), 1);
        EXPECT_EQ(pixelsOf(r), skel::Bitmap(64, 64));
        VrRasterFree(r);
    }
}

/* Arcs turn clockwise on the picture from the start through the sweep; their pixels keep to
 * the circle, and an arc whose end equals its start is a full circle. */
TEST_F(VrRasterTest, ArcsFollowTheirCircleClockwise) {
    VrRaster* r = VrRasterCreate(100, 100);
    // The centre comes first. Rows grow downwards, so the clockwise sweep through the lower right
    // quarter goes from the third point, (70, 50), to the second, (50, 70).
    ASSERT_EQ(VrRasterDrawArc(1, r, 50, 50, 50, 70, 70, 50, 1), 1);
    Points quarter = pointsOf(r);
    ASSERT_FALSE(quarter.empty());
    for (auto [x, y] : quarter) {
        EXPECT_NEAR(std::hypot(x - 50, y - 50), 20, 1.5) << x << "," << y;
        EXPECT_TRUE(x >= 49 && y >= 49) << "left the lower right quarter at " << x << "," << y;
    }
    // Rounding may move the end of an arc by one pixel, so either of two neighbours is accepted at
    // each end.
    EXPECT_TRUE(quarter.count({70, 50}) || quarter.count({70, 51}));
    EXPECT_TRUE(quarter.count({50, 70}) || quarter.count({51, 70}));
    /* A quarter the other way round covers the remaining three quarters. */
    VrRasterFree(r);
    r = VrRasterCreate(100, 100);
    ASSERT_EQ(VrRasterDrawArc(1, r, 50, 50, 70, 50, 50, 70, 1), 1);
    int quadrants[4] = {};
    // Index 0 is the lower right quarter, 1 the lower left, 2 the upper right and 3 the upper
    // left. Index 0 is not checked, because the arc's end points at (70, 50) and (50, 70) fall
    // into it anyway.
    for (auto [x, y] : pointsOf(r))
        quadrants[(x < 50) + 2 * (y < 50)]++;
    EXPECT_GT(quadrants[1], 0);
    EXPECT_GT(quadrants[2], 0);
    EXPECT_GT(quadrants[3], 0);
    VrRasterFree(r);
    /* Equal directions: a full circle, every octant reached. */
    r = VrRasterCreate(100, 100);
    ASSERT_EQ(VrRasterDrawArc(1, r, 50, 50, 80, 50, 80, 50, 3), 1);
    std::set<int> octants;
    constexpr double pi = std::numbers::pi;
    // Adding pi moves the angle to the range 0 to 2 pi, and dividing by pi / 4 numbers the
    // octants. A pixel straight left of the centre has angle pi and gets 8, which the remainder
    // folds back to 0.
    for (auto [x, y] : pointsOf(r))
        octants.insert(static_cast<int>(std::floor((std::atan2(y - 50, x - 50) + pi) / (pi / 4))) %
                       8);
    EXPECT_EQ(octants.size(), 8u);
    VrRasterFree(r);
}

TEST_F(VrRasterTest, DrawingRefusalsAndEraseMode) {
    const uint16_t v[3][2] = {{0, 0}, {3, 0}, {0, 3}};
    EXPECT_EQ(VrRasterDrawLine(1, nullptr, 0, 0, 1, 1, 1), 0);
    EXPECT_EQ(VrRasterDrawArc(1, nullptr, 0, 0, 1, 1, 2, 2, 1), 0);
    EXPECT_EQ(VrRasterDrawDisc(1, nullptr, 0, 0, 1), 0);
    EXPECT_EQ(VrRasterFillPolygon(1, nullptr, v, 3), 0);
    EXPECT_EQ(VrRasterFillRectangle(1, nullptr, 0, 0, 1, 1), 0);
    VrRaster* r = VrRasterCreate(10, 10);
    // Unlike a rectangle that only sticks out at the right, these are refused outright: one starts
    // at row 10 of a raster with rows 0 to 9, the others have their ends in the wrong order.
    struct Case {
        const char* name;
        int x0, y0, x1, y1;
    } refused[] = {{"top row past the raster", 0, 10, 3, 12},
                   {"rows reversed", 0, 5, 3, 4},
                   {"columns reversed", 4, 0, 3, 2}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VrRasterFillRectangle(1, r, c.x0, c.y0, c.x1, c.y1), 0);
    }
    // The flag is still set, so none of the refused calls stored a run before returning 0.
    EXPECT_EQ(r->empty, 1);
    EXPECT_EQ(VrRasterFillPolygon(1, r, nullptr, 3), 0);
    // One vertex above the limit is refused and the limit itself is accepted. All vertices are (0,
    // 0), so only the count differs between the two calls.
    uint16_t many[VR_POLYGON_MAX_VERTICES + 1][2] = {};
    EXPECT_EQ(VrRasterFillPolygon(1, r, many, VR_POLYGON_MAX_VERTICES + 1), 0);
    EXPECT_EQ(VrRasterFillPolygon(1, r, many, VR_POLYGON_MAX_VERTICES), 1);
    /* Erase mode takes pixels away with the same shapes. */
    ASSERT_EQ(VrRasterFillRectangle(1, r, 0, 0, 9, 9), 1);
    ASSERT_EQ(VrRasterFillPolygon(0, r, v, 3), 1);
    // A disc of diameter 2 covers its centre and the pixel to its left, so (7, 8) and (8, 8) are
    // taken away.
    ASSERT_EQ(VrRasterDrawDisc(0, r, 8, 8, 2), 1);
    skel::Bitmap expected(10, 10);
    expected.fillRect(0, 0, 9, 9, 1);
    for (int y = 0; y <= 3; y++)
        expected.fillRect(0, y, 3 - y, y, 0);
    expected.fillRect(7, 8, 8, 8, 0);
    EXPECT_EQ(pixelsOf(r), expected);
    VrRasterFree(r);
}

/* Every allocation of the raster can fail: the raster is freed and the report names it. */
TEST_F(VrRasterTest, OutOfMemoryIsReportedAndUnwinds) {
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        // Releasing the pool first makes the raster's memory come from the heap again, where the
        // failure is set up. Leftover pool space could otherwise serve the request.
        ZEL_releaseOGMMPool(0);
        heapFailAfter(n, 1);
        expectFatal([] { VrRasterCreate(40000, 100); }, VR_ERR_MEMORY,
                    "VrRaster - Insufficient memory");
        heapFailAfter(0);
    }
    /* A run needs a new chunk once the current one is used up to its last byte. */
    for (bool split : {false, true}) {
        SCOPED_TRACE(split);
        VrRaster* r = VrRasterCreate(4, 100);
        ASSERT_EQ(VrRasterAddRun(r, 10, 2, 50), 1);
        // Takes all the bytes left in the current chunk, so the next run record cannot be placed
        // without asking the heap.
        ZEL_mallocOGMM(static_cast<uint32_t>(vrState.pool.end - vrState.pool.next));
        heapFailAfter(1, 1);
        // Both edits need one more record. Erasing 20 to 24 splits 10 to 59 into 10 to 19 and 25
        // to 59, and adding 80 to 84 makes a run apart from the first.
        expectFatal([&] { split ? VrRasterEraseRun(r, 20, 2, 5) : VrRasterAddRun(r, 80, 2, 5); },
                    VR_ERR_MEMORY, "VrRaster - Insufficient memory");
        // Turns the failure off again, so that setting up the next raster can allocate normally.
        heapFailAfter(0);
    }
}

} // namespace
