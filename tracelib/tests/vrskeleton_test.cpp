/*
 * vrskeleton_test.cpp - the centre pattern table, centre location, the connection walks and
 * thinning: the stages' own cases, hand-made value grids for the walks, and on random blobs
 * the connectivity the skeleton must keep.
 */
#include <bit>
#include <cstdlib>

#include "skeltest.h"
#include "vrpattern.h"

namespace {

using skel::art;
using skel::Bitmap;
using skel::pattern;
using Grid = std::vector<std::vector<int>>;

class VrSkeletonTest : public VrSkelTest {};

static_assert(vrCentrePatternFlag(CentrePatternTable, 0));
static_assert(!vrCentrePatternFlag(CentrePatternTable, 6560));

/* The code of a neighbourhood: digits (0 less, 1 equal, 2 greater) for R, UR, U, UL, L, DL, D,
 * DR. */
constexpr int code(std::array<int, 8> digits) {
    int c = 0;
    for (int i = 7; i >= 0; i--)
        c = 3 * c + digits[i];
    return c;
}

TEST_F(VrSkeletonTest, PatternTableDecodes) {
    int set = 0;
    for (int c = 0; c < VR_PATTERN_CODES; c++)
        set += vrCentrePatternFlag(CentrePatternTable, c);
    EXPECT_EQ(set, 5398);
    int bits = 0;
    for (uint16_t w : CentrePatternTable) {
        EXPECT_EQ(w >> 8, 0) << "only the low byte carries flags";
        bits += std::popcount(w);
    }
    EXPECT_EQ(bits, 5398) << "the bits past code 6560 are clear";
    struct Case {
        const char* name;
        int code;
        bool flag;
    } cases[] = {
        {"peak", 0, true},
        {"plateau", 3280, true},
        {"pit", 6560, false},
        {"horizontal ridge", code({1, 0, 0, 0, 1, 0, 0, 0}), true},
        {"vertical ridge", code({0, 0, 1, 0, 0, 0, 1, 0}), true},
        {"diagonal ridge", code({0, 0, 0, 1, 0, 0, 0, 1}), true},
        {"slope rising right", code({2, 2, 1, 0, 0, 0, 1, 2}), false},
        {"upper row of a two-pixel ridge", 3241, true},
        {"lower row of a two-pixel ridge", 121, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vrCentrePatternFlag(CentrePatternTable, c.code), c.flag);
    }
    EXPECT_EQ(code({1, 0, 0, 0, 1, 0, 0, 0}), 82);
    EXPECT_EQ(code({0, 0, 1, 0, 0, 0, 1, 0}), 738);
    EXPECT_EQ(code({0, 0, 0, 1, 0, 0, 0, 1}), 2214);
    EXPECT_EQ(code({2, 2, 1, 0, 0, 0, 1, 2}), 5120);
}

/* The distance transform and centre location of a bitmap's only object. */
VrFrame* located(const Bitmap& b) {
    return VrCenterLocate(VrDistTransform(skel::frameOf(b)));
}

TEST_F(VrSkeletonTest, CentreLocationCases) {
    struct Case {
        const char* name;
        std::vector<std::string> object;
        std::vector<std::string> marked;
    } cases[] = {
        {"one-pixel stroke", {"#######"}, {"#######"}},
        {"one-pixel vertical stroke", {"#", "#", "#", "#"}, {"#", "#", "#", "#"}},
        {"two pixels thick: the upper row and the lower ends",
         {"#####", "#####"},
         {"#####", "#...#"}},
        {"3 x 3: centre and corners", {"###", "###", "###"}, {"#.#", ".#.", "#.#"}},
        {"three pixels thick, six long: inner middle and corners",
         {"######", "######", "######"},
         {"#....#", ".####.", "#....#"}},
        {"lone pixel", {"#"}, {"#"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b = art(c.object);
        VrFrame* f = located(b);
        EXPECT_EQ(skel::marksOf(skel::valuesOf(f, b.rows, b.columns)), pattern(c.marked));
    }
}

/* Locating the centres inside the transform's own walk marks what the two stages mark one
 * after the other: random blobs wider and narrower than the state's lines, a single row, a
 * single column and a frame whose rows end in the last column of its box. */
TEST_F(VrSkeletonTest, CentresLocatedInTheTransformAreTheSame) {
    std::vector<Bitmap> pictures = {art({"########"}), art({"#", "#", "#", "#"}),
                                    art({"##  ####", " #######", "   #####"})};
    for (uint32_t seed = 1; seed <= 6; seed++)
        pictures.push_back(seed % 2 ? skel::randomBlobs(90, 200, seed, 25)
                                    : skel::randomBlobs(120, 50, seed, 12));
    for (const Bitmap& b : pictures) {
        VrGrabSet* set = skel::grabBitmap(b);
        ASSERT_TRUE(set);
        for (const VrGrabbedObject* o = set->objects; o; o = o->next) {
            SCOPED_TRACE(testing::Message() << "object at " << o->xmin << "," << o->ymin);
            VrFrame* apart = VrCenterLocate(VrDistTransform(VrFrameCreator(o)));
            VrFrame* together = vrDistTransformAndCentre(VrFrameCreator(o));
            ASSERT_EQ(skel::boxValuesOf(together), skel::boxValuesOf(apart));
            VrFrameFree(apart);
            VrFrameFree(together);
        }
        VrFreeObjectList(set->objects);
        ZEL_freeOGMM(set);
    }
    EXPECT_EQ(vrDistTransformAndCentre(nullptr), nullptr);
}

/* Every pixel of random blobs is marked exactly when the pattern table flags its
 * neighbourhood's code, white around the object counting 0: the flags the stage reads per
 * pixel are the table's. */
TEST_F(VrSkeletonTest, CentresAreThoseThePatternTableFlags) {
    const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1}, dy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
    for (uint32_t seed = 1; seed <= 4; seed++) {
        Bitmap b =
            seed % 2 ? skel::randomBlobs(90, 200, seed, 25) : skel::randomBlobs(120, 50, seed, 12);
        VrGrabSet* set = skel::grabBitmap(b);
        ASSERT_TRUE(set);
        for (const VrGrabbedObject* o = set->objects; o; o = o->next) {
            SCOPED_TRACE(testing::Message() << "object at " << o->xmin << "," << o->ymin);
            VrFrame* f = VrDistTransform(VrFrameCreator(o));
            Grid d = skel::boxValuesOf(f);
            const int rows = static_cast<int>(d.size()), columns = static_cast<int>(d[0].size());
            Grid expected(rows, std::vector<int>(columns, 0));
            for (int y = 0; y < rows; y++)
                for (int x = 0; x < columns; x++) {
                    if (!d[y][x]) continue;
                    int c = 0;
                    for (int k = 7; k >= 0; k--) {
                        int yy = y + dy[k], xx = x + dx[k];
                        int n = yy < 0 || yy >= rows || xx < 0 || xx >= columns ? 0 : d[yy][xx];
                        c = 3 * c + (n > d[y][x] ? 2 : n == d[y][x] ? 1 : 0);
                    }
                    expected[y][x] = vrCentrePatternFlag(CentrePatternTable, c);
                }
            VrCenterLocate(f);
            ASSERT_EQ(skel::marksOf(skel::boxValuesOf(f)), expected);
            VrFrameFree(f);
        }
        VrFreeObjectList(set->objects);
        ZEL_freeOGMM(set);
    }
}

TEST_F(VrSkeletonTest, ConnectionCases) {
    struct Case {
        const char* name;
        std::vector<std::string> object;
        Grid values; /* after vrConnect; -1: a pixel whose run lost its array */
    } cases[] = {
        {"one-pixel stroke kept whole", {"#####"}, {{10, 10, 10, 10, 10}}},
        {"lone pixel dropped with its array", {"#"}, {{-1}}},
        {"3 x 3: nothing added", {"###", "###", "###"}, {{10, 0, 10}, {0, 20, 0}, {10, 0, 10}}},
        {"three thick, six long",
         {"######", "######", "######"},
         {{10, 0, 0, 0, 0, 10}, {0, 20, 20, 20, 20, 0}, {10, 0, 0, 0, 0, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b = art(c.object);
        VrFrame* f = vrConnect(located(b));
        EXPECT_EQ(skel::valuesOf(f, b.rows, b.columns, false), c.values);
    }
}

/* Where a stroke narrows to two pixels for one row (or column) between wider ones, as an
 * unsteady scan leaves it, the neck is lower than the ridge on both sides and level across: no
 * pattern marks it and no climb reaches it.  The ridge stays one piece through it, the neck's
 * pixel taking the edge's distance, and thins to one skeleton.  The first is cut from the
 * jittered fillet of the quality run whose bend the cut ridge broke in two. */
TEST_F(VrSkeletonTest, ARidgeRunsThroughANeck) {
    struct Case {
        const char* name;
        std::vector<std::string> object;
    } cases[] = {
        {"jittered 4-pixel stroke, a neck of two",
         {"....####....", "......##....", ".....#####..", ".....#####..", "....#####...",
          "....#####...", "....####....", "......##....", "......##....", ".....###....",
          "......####..", "......####..", ".....####...", ".....######.", "......##....",
          ".....#######", "......####..", ".......####.", ".......####.", ".........###"}},
        {"straight vertical stroke", {"####", "####", "####", ".##.", "####", "####", "####"}},
        {"straight level stroke", {"###.###", "#######", "#######", "###.###"}},
        /* the ridge's runs are read eight pixels at a time: a neck on either side of a
         * boundary, and one past the second */
        {"long level stroke, neck at the eighth pixel",
         {"########.###############", "########################", "########################",
          "########.###############"}},
        {"long level stroke, neck at the ninth pixel",
         {"#########.##############", "########################", "########################",
          "#########.##############"}},
        {"long level stroke, neck at the seventeenth pixel",
         {"################.#######", "########################", "########################",
          "################.#######"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b = art(c.object);
        VrFrame* f = vrConnect(located(b));
        EXPECT_EQ(skel::countComponents(skel::boxValuesOf(f)), 1);
        VrThinning(f);
        EXPECT_EQ(skel::countComponents(skel::boxValuesOf(f)), 1);
    }
}

/* A marked pixel whose left neighbour is the highest around it marks that neighbour and walks
 * it again before going on: the neighbour's own climb then marks its lower left pixel, which
 * the forward walk could reach no other way. */
/* The connection's last walk keeps the distance at marked pixels only and drops the array of
 * a run left without a mark: the same walks run apart, with every value kept, and masked here
 * give the same frame.  Blobs and bars whose runs are one to many stretches of eight long. */
TEST_F(VrSkeletonTest, ConnectionKeepsTheDistancesOfMarkedPixelsOnly) {
    std::vector<Bitmap> pictures = {skel::randomBlobs(90, 200, 3, 25),
                                    skel::randomBlobs(120, 50, 4, 12)};
    Bitmap bars(60, 120);
    for (int k = 0; k < 7; k++)
        bars.fillRect(1 + k, 2 + 8 * k, 4 + 13 * k, 2 + 8 * k + k % 4, 1);
    pictures.push_back(bars);
    for (const Bitmap& b : pictures) {
        VrGrabSet* set = skel::grabBitmap(b);
        ASSERT_TRUE(set);
        for (const VrGrabbedObject* o = set->objects; o; o = o->next) {
            SCOPED_TRACE(testing::Message() << "object at " << o->xmin << "," << o->ymin);
            VrFrame* kept = vrConnect(VrCenterLocate(VrDistTransform(VrFrameCreator(o))));
            VrFrame* walked = VrCenterLocate(VrDistTransform(VrFrameCreator(o)));
            vrConnectForward(walked);
            vrConnectBackward(walked);
            Grid expected(b.rows, std::vector<int>(b.columns, 0));
            int y = walked->ymin;
            for (const VrFrameRow* r = walked->firstRow; r; r = r->next, y++)
                for (int k = 0; k < r->runCount; k++) {
                    const VrFrameRun& run = r->runs[k];
                    bool marked = std::any_of(run.values, run.values + run.length,
                                              [](uint16_t v) { return v & VR_CENTRE_MARK; });
                    for (int p = 0; p < run.length; p++) {
                        uint16_t v = run.values[p];
                        expected[y][run.first + p] = !marked                ? -1
                                                     : (v & VR_CENTRE_MARK) ? v & ~VR_CENTRE_MARK
                                                                            : 0;
                    }
                }
            ASSERT_EQ(skel::valuesOf(kept, b.rows, b.columns, false), expected);
            VrFrameFree(kept);
            VrFrameFree(walked);
        }
        VrFreeObjectList(set->objects);
        ZEL_freeOGMM(set);
    }
}

TEST_F(VrSkeletonTest, ForwardWalkGoesBackToTheLeft) {
    const int m = VR_CENTRE_MARK;
    VrFrame* f = skel::frameFromValues({{0, 20, 12 | m}, {30, 0, 0}});
    vrConnectForward(f);
    EXPECT_EQ(skel::valuesOf(f, 2, 3), (Grid{{0, 20 | m, 12 | m}, {30 | m, 0, 0}}));
    /* The backward walk mirrors it: right neighbour, then its upper right. */
    f = skel::frameFromValues({{0, 0, 30}, {12 | m, 20, 0}});
    vrConnectBackward(f);
    EXPECT_EQ(skel::valuesOf(f, 2, 3), (Grid{{0, 0, 30 | m}, {12 | m, 20 | m, 0}}));
    /* Only the forward walk drops an unconnected boundary mark. */
    f = skel::frameFromValues({{10 | m}});
    vrConnectBackward(f);
    EXPECT_EQ(skel::valuesOf(f, 1, 1), (Grid{{10 | m}}));
    vrConnectForward(f);
    EXPECT_EQ(skel::valuesOf(f, 1, 1), (Grid{{10}}));
}

/* The walks climb toward the highest neighbour: down first, then diagonally when neither the
 * left nor the lower neighbour connects. */
TEST_F(VrSkeletonTest, WalksClimbToTheHighestNeighbour) {
    const int m = VR_CENTRE_MARK;
    struct Case {
        const char* name;
        bool forward;
        Grid before, after;
    } cases[] = {
        {"down", true, {{20 | m, 0}, {30, 30}}, {{20 | m, 0}, {30 | m, 30}}},
        {"down right", true, {{0, 20 | m, 0}, {0, 0, 30}}, {{0, 20 | m, 0}, {0, 0, 30 | m}}},
        {"both diagonals",
         true,
         {{0, 20 | m, 0}, {30, 0, 30}},
         {{0, 20 | m, 0}, {30 | m, 0, 30 | m}}},
        {"right, handled next", true, {{20 | m, 30, 40}}, {{20 | m, 30 | m, 40 | m}}},
        {"already highest", true, {{30 | m, 20}, {20, 20}}, {{30 | m, 20}, {20, 20}}},
        {"up", false, {{30, 30}, {20 | m, 0}}, {{30 | m, 30}, {20 | m, 0}}},
        {"up left", false, {{30, 0, 0}, {0, 20 | m, 0}}, {{30 | m, 0, 0}, {0, 20 | m, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrFrame* f = skel::frameFromValues(c.before);
        c.forward ? vrConnectForward(f) : vrConnectBackward(f);
        EXPECT_EQ(skel::valuesOf(f, static_cast<int>(c.before.size()),
                                 static_cast<int>(c.before[0].size())),
                  c.after);
    }
}

TEST_F(VrSkeletonTest, CrossingNumbers) {
    enum { R = 1, UR = 2, U = 4, UL = 8, L = 16, DL = 32, D = 64, DR = 128 };
    struct Case {
        const char* name;
        uint32_t set;
        int x;
    } cases[] = {
        {"none", 0, 0},
        {"all", 0xff, 0},
        {"one 4-neighbour", U, 1},
        {"one diagonal", UR, 1},
        {"U and D", U | D, 2},
        {"L and R", L | R, 2},
        {"four diagonals", UR | UL | DL | DR, 4},
        {"diagonal joins its 4-neighbours", U | UR | R, 1},
        {"an arc of five", R | UR | U | UL | L, 1},
        {"two groups around a corner", U | DR, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vrConnectivityNumber(c.set), c.x);
    }
}

Grid thinned(const Grid& values) {
    VrFrame* f = VrThinning(skel::frameFromValues(values));
    return skel::valuesOf(f, static_cast<int>(values.size()), static_cast<int>(values[0].size()));
}

TEST_F(VrSkeletonTest, ThinningCases) {
    struct Case {
        const char* name;
        std::vector<std::string> before, after;
    } cases[] = {
        {"3 x 3 to its centre", {"###", "###", "###"}, {"...", ".#.", "..."}},
        {"3 x 8 to six middle pixels",
         {"########", "########", "########"},
         {"........", ".######.", "........"}},
        {"plus sign unchanged",
         {"..#..", "..#..", "#####", "..#..", "..#.."},
         {"..#..", "..#..", "#####", "..#..", "..#.."}},
        {"a plus of one-pixel arms keeps only its centre",
         {".#.", "###", ".#."},
         {"...", ".#.", "..."}},
        {"lone pixel", {"#"}, {"#"}},
        {"two pixels: both ends", {"##"}, {"##"}},
        {"vertical line: the middle cuts it in two", {"#", "#", "#"}, {"#", "#", "#"}},
        {"diagonal line", {"#..", ".#.", "..#"}, {"#..", ".#.", "..#"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid values = pattern(c.before);
        for (auto& row : values)
            for (int& v : row)
                v *= 10;
        EXPECT_EQ(skel::nonZero(thinned(values)), pattern(c.after));
    }
    /* Survivors keep their values. */
    EXPECT_EQ(thinned({{10, 10, 10}, {10, 20, 10}, {10, 10, 10}}),
              (Grid{{0, 0, 0}, {0, 20, 0}, {0, 0, 0}}));
    EXPECT_EQ(VrThinning(nullptr), nullptr);
}

/* On random blobs thinning keeps the number of 8-connected components of its input, both the
 * whole object and the ridge that connection leaves, and leaves a skeleton inside its input
 * that a further pass would not change. */
TEST_F(VrSkeletonTest, ThinningKeepsConnectivityOnRandomBlobs) {
    for (uint32_t seed = 1; seed <= 10; seed++) {
        SCOPED_TRACE(seed);
        Bitmap b = skel::randomBlobs(100, 160, seed, 30);
        VrGrabSet* set = skel::grabBitmap(b);
        ASSERT_TRUE(set);
        for (const VrGrabbedObject* o = set->objects; o; o = o->next) {
            for (bool ridge : {false, true}) {
                VrFrame* f = VrDistTransform(VrFrameCreator(o));
                if (ridge) vrConnect(VrCenterLocate(f));
                Grid before = skel::boxValuesOf(f);
                int count = skel::countComponents(before);
                VrThinning(f);
                Grid after = skel::boxValuesOf(f);
                ASSERT_EQ(skel::countComponents(after), count)
                    << "object at " << o->xmin << "," << o->ymin;
                for (size_t y = 0; y < after.size(); y++)
                    for (size_t x = 0; x < after[y].size(); x++)
                        if (after[y][x]) {
                            ASSERT_EQ(after[y][x], before[y][x]);
                        }
                VrThinning(f);
                EXPECT_EQ(skel::boxValuesOf(f), after) << "not stable";
            }
        }
    }
}

/* Thinning as its rule reads, one pixel at a time over a dense grid: passes in raster order,
 * a removed pixel negated until its pass ends, until a pass removes nothing. */
Grid referenceThinning(Grid g) {
    const int rows = static_cast<int>(g.size()), columns = static_cast<int>(g[0].size());
    auto at = [&](int y, int x) {
        return y < 0 || y >= rows || x < 0 || x >= columns ? 0 : g[y][x];
    };
    const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1}, dy[8] = {0, -1, -1, -1, 0, 1, 1, 1};
    constexpr uint32_t up = 1u << 2, left = 1u << 4, interior = 1u | up | left | 1u << 6;
    for (bool removed = true; removed;) {
        removed = false;
        for (int y = 0; y < rows; y++)
            for (int x = 0; x < columns; x++) {
                if (!g[y][x]) continue;
                uint32_t set = 0, positive = 0;
                for (int k = 0; k < 8; k++) {
                    int v = at(y + dy[k], x + dx[k]);
                    set |= uint32_t{v != 0} << k;
                    positive |= uint32_t{v > 0} << k;
                }
                bool goes = (set & interior) != interior && std::popcount(set) >= 2 &&
                            vrConnectivityNumber(set) == 1 && positive != 0 &&
                            ((positive & up) || vrConnectivityNumber(set & ~up) == 1) &&
                            ((positive & left) || vrConnectivityNumber(set & ~left) == 1);
                if (goes) g[y][x] = -g[y][x], removed = true;
            }
        for (auto& row : g)
            for (int& v : row)
                v = std::max(v, 0);
    }
    return g;
}

/* The stage removes exactly what its rule removes, on distance maps and on the ridges the
 * connection leaves: random blobs wider and narrower than the state's lines, and bars one to
 * four pixels thick whose ends and bumps fall at every place of the eight-pixel stretches the
 * stage passes over at once. */
TEST_F(VrSkeletonTest, ThinningRemovesWhatItsRuleRemoves) {
    std::vector<Bitmap> pictures;
    for (uint32_t seed = 1; seed <= 6; seed++)
        pictures.push_back(seed % 2 ? skel::randomBlobs(90, 200, seed, 25)
                                    : skel::randomBlobs(120, 50, seed, 12));
    Bitmap bars(140, 120);
    for (int k = 0; k < 16; k++) {
        int y = 2 + 8 * k, x = 1 + k % 8, thick = 1 + k % 4;
        bars.fillRect(x, y, x + 9 + 7 * k % 61, y + thick - 1, 1);
        bars.fillRect(x + 3 + k, y - 1, x + 3 + k + k % 3, y - 1, 1); /* a bump on top */
    }
    pictures.push_back(bars);
    for (const Bitmap& b : pictures) {
        VrGrabSet* set = skel::grabBitmap(b);
        ASSERT_TRUE(set);
        for (const VrGrabbedObject* o = set->objects; o; o = o->next)
            for (bool ridge : {false, true}) {
                SCOPED_TRACE(testing::Message() << "object at " << o->xmin << "," << o->ymin
                                                << (ridge ? ", ridge" : ", distances"));
                VrFrame* f = VrDistTransform(VrFrameCreator(o));
                if (ridge) vrConnect(VrCenterLocate(f));
                Grid expected = referenceThinning(skel::boxValuesOf(f));
                VrThinning(f);
                ASSERT_EQ(skel::boxValuesOf(f), expected);
                VrFrameFree(f);
            }
        VrFreeObjectList(set->objects);
        ZEL_freeOGMM(set);
    }
}

/* A committed row: negatives become 0, a run left without a positive value loses its array,
 * and the answer tells whether anything was removed; runs as long as one to three stretches
 * of eight and the pixels after them, negatives at either end of each. */
TEST_F(VrSkeletonTest, CommittedRowsDropWhatThePassRemoved) {
    for (int n : {1, 7, 8, 9, 16, 23})
        for (int negatives : {0, 1, 2, 3}) { /* none, the first, the last, all */
            SCOPED_TRACE(testing::Message() << n << " pixels, case " << negatives);
            std::vector<int> run(n);
            for (int p = 0; p < n; p++)
                run[p] = 10 + p;
            if (negatives == 1 || negatives == 3) run[0] = -run[0];
            if (negatives == 2 || negatives == 3) run[n - 1] = -run[n - 1];
            if (negatives == 3)
                for (int& v : run)
                    v = -std::abs(v);
            /* a second run, all removed, after a white pixel */
            std::vector<int> row = run;
            row.push_back(0);
            row.insert(row.end(), {-30, -31});
            VrFrame* f = skel::frameFromValues(Grid{row});
            EXPECT_EQ(vrThinCommitRow(f->firstRow), 1);
            bool kept = std::any_of(run.begin(), run.end(), [](int v) { return v > 0; });
            std::vector<int> expected;
            for (int v : run)
                expected.push_back(kept ? std::max(v, 0) : -1);
            expected.insert(expected.end(), {0, -1, -1});
            EXPECT_EQ(skel::valuesOf(f, 1, n + 3, false)[0], expected);
            VrFrameFree(f);
        }
    VrFrame* kept = skel::frameFromValues(Grid{{10, 20, 30, 40, 50, 60, 70, 80, 90}});
    EXPECT_EQ(vrThinCommitRow(kept->firstRow), 0);
    EXPECT_EQ(skel::valuesOf(kept, 1, 9)[0],
              (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90}));
    VrFrameFree(kept);
}

TEST_F(VrSkeletonTest, EveryOutOfMemoryIsReportedAndLeavesNothing) {
    Bitmap b = skel::randomBlobs(120, 400, 7, 120);
    b.fillRect(0, 60, 399, 62, 1);
    failEveryAllocation(
        [&] {
            VrGrabSet* set = skel::grabBitmap(b);
            for (const VrGrabbedObject* o = set->objects; o; o = o->next)
                VrThinning(vrConnect(VrCenterLocate(VrDistTransform(VrFrameCreator(o)))));
        },
        {"VrObjectGrabber - Insufficient memory", "VrRaster - Insufficient memory",
         "VrFrameCreator - Insufficient memory", "VrDistTransform - Insufficient memory",
         "VrCenterLocate - Insufficient memory", "vrCenterLocate - Insufficient memory",
         "vrConnect - Insufficient memory", "VrThinning - Insufficient memory"});
    for (const char* m : {"vrCenterLocate - Insufficient memory", "vrConnect - Insufficient memory",
                          "VrThinning - Insufficient memory"})
        EXPECT_TRUE(failedWith.count(m)) << "never failed with " << m;
    /* The table's words: the stage's first allocation, once the chunk is used up. */
    VrFrame* f = VrDistTransform(skel::frameOf(art({"###"})));
    ZEL_mallocOGMM(static_cast<uint32_t>(vrState.pool.end - vrState.pool.next));
    heapFailAfter(1, 1);
    expectFatal([&] { VrCenterLocate(f); }, VR_ERR_MEMORY, "VrCenterLocate - Insufficient memory");
    heapFailAfter(0);
}

/* A frame whose run lies outside its columns is refused before any line is touched. */
TEST_F(VrSkeletonTest, FramesWithRunsOutsideTheirColumnsAreRefused) {
    VrFrame* f = VrDistTransform(skel::frameOf(art({"####"})));
    f->xmax = 2;
    for (auto stage : {VrDistTransform, VrCenterLocate, vrConnect, VrThinning})
        expectFatal([&] { stage(f); }, VR_ERR_INTERNAL,
                    "VrFrame - run outside its frame : Internal Error 57");
}

} // namespace
