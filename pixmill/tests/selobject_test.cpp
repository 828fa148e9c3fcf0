/*
 * Connected object selection: the seed fill and the fence against flat-bitmap references on
 * seeded random pictures (black objects and white regions, several seeds, windows), the run
 * widening against a pixel walk, the edge cases as small drawn fixtures, and the failure paths
 * (every allocation made to fail in turn puts the source back).
 */
#include "selref.h"

#include <cstring>

#include "rastdraw.h"

using namespace refmodel;
using namespace selref;

namespace {

/* The reference seed fill: each seed in turn lifts its region out of the current source. */
void referenceFill(Bitmap& src, Bitmap& sel, Win w, int colour,
                   const std::vector<std::pair<int, int>>& seeds) {
    // Seeds act in order on a source that already lacks the earlier regions, so a second seed
    // inside a lifted object meets the other colour and adds nothing.
    for (auto [x, y] : seeds)
        for (auto [px, py] : flood(src, w, colour, x, y)) {
            // The lifted pixel takes the opposite colour: a black object turns white in the
            // source, a white region turns black. The selection records both kinds as black.
            src.set(px, py, !colour);
            sel.set(px, py, 1);
        }
}

// Lays the points out as x, y, x, y, so {0, 0}, {2, 2} becomes 0, 0, 2, 2.
std::vector<int32_t> flatten(const std::vector<std::pair<int, int>>& points) {
    std::vector<int32_t> v;
    for (auto [x, y] : points) {
        v.push_back(x);
        v.push_back(y);
    }
    return v;
}

// Views the flat vector as the array of coordinate pairs the selection calls take. Nothing is
// copied, so the vector must outlive the pointer; callers keep it in a named local for that
// reason.
const int32_t (*asPoints(const std::vector<int32_t>& v))[2] {
    return reinterpret_cast<const int32_t(*)[2]>(v.data());
}

class ObjectProperty : public testing::TestWithParam<Size> {};

// Bit 0 of the trial picks the colour and bit 1 the way the picture is built, so eight trials
// cover each of the four combinations twice.
TEST_P(ObjectProperty, SeedFillMatchesReference) {
    RastHeapScope heap;
    const Size s = GetParam();
    long long lifted = 0;
    for (uint32_t trial = 0; trial < 8; trial++) {
        const int colour = int(trial & 1);
        SCOPED_TRACE(testing::Message() << "trial " << trial << " colour " << colour);
        std::mt19937 rng(trial * 7919 + uint32_t(s.rows));
        Bitmap b = randomBitmap(s.rows, s.columns, trial + 100);
        const Win w = randomWindow(rng, s.rows, s.columns);
        std::vector<std::pair<int, int>> seeds;
        // Coordinates run up to two pixels past each edge, so some seeds fall outside the picture.
        // The braced pair is evaluated left to right, which fixes that x is drawn before y and
        // keeps the sequence repeatable.
        for (int i = 0; i < 5; i++)
            seeds.push_back({randomIn(rng, -2, s.columns + 1), randomIn(rng, -2, s.rows + 1)});
        Bitmap refSrc = b, refSel(s.rows, s.columns);
        referenceFill(refSrc, refSel, w, colour, seeds);
        // Summed over the trials, so that a run in which both sides agree on empty selections
        // cannot pass. One-row pictures are exempt from that check below.
        lifted += refSel.count();

        PicturePtr src(trial & 2 ? toPictureByRuns(b) : toPicture(b));
        PicturePtr sel = whitePicture(s.rows, s.columns);
        const std::vector<int32_t> pts = flatten(seeds);
        const PixelWindow pw = pixelWindow(w);
        // The result is 1 even when no seed hits the colour: here it reports that the call
        // succeeded, not that pixels were selected.
        ASSERT_EQ(SelectObjectTPicture(src.get(), sel.get(), &pw, colour, asPoints(pts),
                                       int32_t(seeds.size())),
                  1);
        EXPECT_TRUE(samePixels(src.get(), refSrc));
        EXPECT_TRUE(samePixels(sel.get(), refSel));
    }
    if (s.rows > 1) {
        EXPECT_GT(lifted, 0); // the trials must select something
    }
}

/* The reference fence: the fence pixels (as the thin-line rasteriser draws them) inside the
 * window join the objects they cross, the fill starts at the topmost-leftmost of them, and the
 * fence's own added pixels leave both pictures again. */
int referenceFence(Bitmap& src, Bitmap& sel, Win w, int colour, const Bitmap& fence) {
    const Win c = clipTo(w, src.rows, src.columns);
    // A negative sy means that no fence pixel has been met inside the window yet.
    int sx = -1, sy = -1;
    Bitmap scratch(src.rows, src.columns);
    for (int y = c.y0; y <= c.y1; y++)
        for (int x = c.x0; x <= c.x1; x++)
            if (fence.get(x, y)) {
                // The scan goes row by row from the left, so the first hit is the start point and
                // later hits leave it alone.
                if (sy < 0) sx = x, sy = y;
                // black objects: the fence pixels the source lacks; white regions: those it has
                if (src.get(x, y) != colour) scratch.set(x, y, 1);
            }
    // The fence misses the window altogether; both pictures stay as they came.
    if (sy < 0) return 0;
    Bitmap joined = src;
    for (size_t i = 0; i < joined.px.size(); i++)
        if (scratch.px[i]) joined.px[i] = uint8_t(colour);
    // The start pixel surely has the wanted colour here, because either the source had it or the
    // join just gave it. Pixels that only the fence supplied are flooded as bridges but kept out
    // of the selection.
    for (auto [x, y] : flood(joined, w, colour, sx, sy)) {
        joined.set(x, y, !colour);
        if (!scratch.get(x, y)) sel.set(x, y, 1);
    }
    // Covers fence pixels the flood did not reach, such as a piece that leaves the window and
    // comes back elsewhere. They differed from the colour in the source, so the opposite colour is
    // their original value.
    for (size_t i = 0; i < joined.px.size(); i++)
        if (scratch.px[i]) joined.px[i] = uint8_t(!colour);
    // The source still holds its old pixels at this point, so it must not be overwritten before
    // this step.
    if (colour == 0) // white regions stay black in the source
        for (size_t i = 0; i < joined.px.size(); i++)
            joined.px[i] = uint8_t(src.px[i] | sel.px[i]);
    src = joined;
    // A fence that crosses only its own added pixels yields 0, unlike the seed fill, which answers
    // 1 for an empty selection.
    return sel.count() > 0;
}

TEST_P(ObjectProperty, FenceMatchesReference) {
    RastHeapScope heap;
    const Size s = GetParam();
    int selections = 0;
    for (uint32_t trial = 0; trial < 8; trial++) {
        const int colour = int(trial & 1);
        SCOPED_TRACE(testing::Message() << "trial " << trial << " colour " << colour);
        std::mt19937 rng(trial * 104729 + uint32_t(s.columns));
        Bitmap b = randomBitmap(s.rows, s.columns, trial + 200);
        const Win w = randomWindow(rng, s.rows, s.columns);
        std::vector<std::pair<int, int>> points;
        // Two to five points give one to four segments.
        const int n = randomIn(rng, 2, 5);
        // Points may lie up to 20 pixels outside the picture, so segments also enter and leave it
        // through the edges.
        for (int i = 0; i < n; i++)
            points.push_back({randomIn(rng, -20, s.columns + 20), randomIn(rng, -20, s.rows + 20)});
        PicturePtr fencePic = whitePicture(s.rows, s.columns);
        // The fence goes into a picture of its own, drawn by the library's line routine. The
        // reference then works from real fence pixels instead of a second line algorithm that
        // might round differently.
        for (size_t i = 0; i + 1 < points.size(); i++)
            DrawThinLineTPicture(fencePic.get(), points[i].first, points[i].second,
                                 points[i + 1].first, points[i + 1].second, 1);
        Bitmap refSrc = b, refSel(s.rows, s.columns);
        const int expected = referenceFence(refSrc, refSel, w, colour, fromPicture(fencePic.get()));
        // The expected result is 0 or 1, so this counts the trials that select something.
        selections += expected;

        PicturePtr src(toPicture(b));
        PicturePtr sel = whitePicture(s.rows, s.columns);
        const std::vector<int32_t> pts = flatten(points);
        const PixelWindow pw = pixelWindow(w);
        EXPECT_EQ(SelectObjectPolyLinesTPicture(src.get(), sel.get(), &pw, colour, asPoints(pts),
                                                int32_t(points.size())),
                  expected);
        EXPECT_TRUE(samePixels(src.get(), refSrc));
        EXPECT_TRUE(samePixels(sel.get(), refSel));
    }
    if (s.rows > 1) {
        EXPECT_GT(selections, 0);
    }
}

// Runs both property tests once for each size in the list.
INSTANTIATE_TEST_SUITE_P(Sizes, ObjectProperty, testing::ValuesIn(kPropertySizes), sizeName);

TEST(ObjectSelection, RunWideningMatchesPixelWalk) {
    RastHeapScope heap;
    for (uint32_t seed = 1; seed <= 3; seed++) {
        Bitmap b = randomBitmap(70, 300, seed);
        PicturePtr p(toPicture(b));
        std::mt19937 rng(seed);
        for (int trial = 0; trial < 2000; trial++) {
            const int y = randomIn(rng, 0, b.rows - 1), x = randomIn(rng, 0, b.columns - 1);
            const int colour = int(rng() & 1);
            // The bounds are inclusive and always enclose x, so the starting pixel itself is never
            // out of range.
            const int left = randomIn(rng, 0, x), right = randomIn(rng, x, b.columns - 1);
            // The run is half-open, from ws up to but not including we. It stays the single pixel
            // x when that pixel has the other colour.
            int ws = x, we = x + 1;
            if (b.get(x, y) == colour) {
                while (ws - 1 >= left && b.get(ws - 1, y) == colour)
                    ws--;
                // The right bound is inclusive while the end is exclusive, so we can reach right +
                // 1. With x = 10, bounds 8 and 11 and the colour on columns 5 to 12, the run
                // becomes start 8, end 12.
                while (we <= right && b.get(we, y) == colour)
                    we++;
            }
            // Both values are passed in as the one-pixel run and widened in place, each by its own
            // call.
            int32_t start = x, end = x + 1;
            ExtendRunLeft(p.get(), uint32_t(y), &start, left, colour);
            ExtendRunRight(p.get(), uint32_t(y), &end, right, colour);
            ASSERT_EQ(start, ws) << "left from " << x << " row " << y << " bound " << left;
            ASSERT_EQ(end, we) << "right from " << x << " row " << y << " bound " << right;
        }
    }
}

/* A fixture of the object selection: picture, window, colour, seeds, and the pixels the
 * selection must hold afterwards. */
struct ObjectCase {
    const char* name;
    // An initializer_list does not own its strings' array. The array lives as long as the local
    // table of cases, so a copied case must not outlive that table.
    std::initializer_list<const char*> picture;
    // Corners are x0, y0, x1, y1, all inclusive: {0, 0, 3, 4} on a five-column picture leaves out
    // column 4 only.
    Win window;
    int colour;
    std::vector<std::pair<int, int>> seeds;
    // Selected pixels are drawn as # for both colours, so a white region appears here in black.
    std::initializer_list<const char*> selected;
};

TEST(ObjectSelection, EdgeCases) {
    RastHeapScope heap;
    // Both corner cases expect regions of either colour to connect diagonally. In the window case
    // the top and middle bars meet only through column 4, which lies outside, so the seed at 0, 0
    // takes four pixels of the top bar and nothing below.
    const ObjectCase cases[] = {
        {"seed on the other colour selects nothing",
         {"##..", "##..", "....", "...."},
         {0, 0, 3, 3},
         1,
         {{3, 3}},
         {"....", "....", "....", "...."}},
        {"seed outside the window selects nothing",
         {"##..", "##..", "....", "...."},
         {0, 0, 1, 1},
         1,
         {{2, 2}, {-1, 0}},
         {"....", "....", "....", "...."}},
        {"two seeds in one object",
         {"###.", "...#", "..#.", "...."},
         {0, 0, 3, 3},
         1,
         {{0, 0}, {2, 2}},
         {"###.", "...#", "..#.", "...."}},
        {"strokes touching at a corner",
         {"##....", "##....", "..##..", "..##..", "......", ".....#"},
         {0, 0, 5, 5},
         1,
         {{0, 0}},
         {"##....", "##....", "..##..", "..##..", "......", "......"}},
        {"white regions touching at a corner",
         {"..####", "..####", "##..##", "##..##", "####..", "####.."},
         {0, 0, 5, 5},
         0,
         {{0, 0}},
         {"##....", "##....", "..##..", "..##..", "....##", "....##"}},
        {"object cut at the window; parts joined outside it stay",
         {"#####", "....#", "#####", "#....", "#...."},
         {0, 0, 3, 4},
         1,
         {{0, 0}},
         {"####.", ".....", ".....", ".....", "....."}},
        {"white region inside a frame",
         {"#####", "#...#", "#.#.#", "#...#", "#####"},
         {0, 0, 4, 4},
         0,
         {{1, 1}},
         {".....", ".###.", ".#.#.", ".###.", "....."}},
    };
    for (const ObjectCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap b = art(c.picture), want = art(c.selected);
        PicturePtr src(toPicture(b));
        PicturePtr sel = whitePicture(b.rows, b.columns);
        const std::vector<int32_t> pts = flatten(c.seeds);
        const PixelWindow pw = pixelWindow(c.window);
        EXPECT_EQ(SelectObjectTPicture(src.get(), sel.get(), &pw, c.colour, asPoints(pts),
                                       int32_t(c.seeds.size())),
                  1);
        EXPECT_TRUE(samePixels(sel.get(), want));
        Bitmap rest = b; // black objects leave the source; white regions become black in it
        // A selected black pixel gives 1 & !1 = 0 and a selected white one 0 | 1 = 1; unselected
        // pixels keep their value.
        for (size_t i = 0; i < rest.px.size(); i++)
            rest.px[i] = uint8_t(c.colour ? b.px[i] & !want.px[i] : b.px[i] | want.px[i]);
        EXPECT_TRUE(samePixels(src.get(), rest));
    }
}

TEST(ObjectSelection, ReversedWindowIsASizeFault) {
    RastHeapScope heap;
    const Bitmap b = randomBitmap(40, 40, 9);
    PicturePtr src(toPicture(b));
    PicturePtr sel = whitePicture(40, 40);
    const int32_t seed[1][2] = {{5, 5}};
    const PixelWindow w = {20, 0, 16, 39}; // x1 - x0 + 3 = -1
    ErrorLog log;
    EXPECT_EQ(SelectObjectTPicture(src.get(), sel.get(), &w, 1, seed, 1), 0);
    // Stops the test on an empty log, since the next line reads its last entry.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.last().code, RAST_ERR_SIZE);
    EXPECT_TRUE(samePixels(src.get(), b));
    EXPECT_TRUE(samePixels(sel.get(), Bitmap(40, 40)));
}

struct FenceCase {
    const char* name;
    std::initializer_list<const char*> picture;
    Win window;
    int colour;
    // Consecutive points form the segments; the last point is not joined back to the first.
    std::vector<std::pair<int, int>> fence;
    // Given per case because a fence that selects nothing answers 0.
    int result;
    std::initializer_list<const char*> selected;
};

TEST(FenceSelection, EdgeCases) {
    RastHeapScope heap;
    // In the joining case the fence covers columns 0 to 3 of row 1. It blackens columns 1 and 3
    // for the fill only, and the object at column 5 is two columns away, so it stays. In the white
    // case the fence opens the stroke at column 2, while the full black row keeps the lower region
    // out.
    const FenceCase cases[] = {
        {"a fence of one point has no segment",
         {"###", "###", "###"},
         {0, 0, 2, 2},
         1,
         {{1, 1}},
         0,
         {"...", "...", "..."}},
        {"crossing no black pixel selects nothing",
         {"#....", ".....", "....."},
         {0, 0, 4, 2},
         1,
         {{1, 2}, {4, 2}},
         0,
         {".....", ".....", "....."}},
        {"two crossed objects joined by the fence, one untouched",
         {"#.#..#", "#.#...", "#.#...", "......"},
         {0, 0, 5, 3},
         1,
         {{0, 1}, {3, 1}},
         1,
         {"#.#...", "#.#...", "#.#...", "......"}},
        {"fence entering the window on its last row only",
         {"......", "......", "..##..", "..##.."},
         {0, 0, 5, 2},
         1,
         {{-3, 2}, {9, 2}},
         1,
         {"......", "......", "..##..", "......"}},
        {"white regions on both sides of a cut stroke",
         {"..#..", "..#..", "#####", ".....", "....."},
         {0, 0, 4, 4},
         0,
         {{0, 0}, {4, 0}},
         1,
         {"##.##", "##.##", ".....", ".....", "....."}},
    };
    for (const FenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap b = art(c.picture), want = art(c.selected);
        PicturePtr src(toPicture(b));
        PicturePtr sel = whitePicture(b.rows, b.columns);
        const std::vector<int32_t> pts = flatten(c.fence);
        const PixelWindow pw = pixelWindow(c.window);
        EXPECT_EQ(SelectObjectPolyLinesTPicture(src.get(), sel.get(), &pw, c.colour, asPoints(pts),
                                                int32_t(c.fence.size())),
                  c.result);
        EXPECT_TRUE(samePixels(sel.get(), want));
        Bitmap rest = b;
        // Built from the drawn picture and the selection alone, so a fence pixel left behind in
        // the source fails the comparison.
        for (size_t i = 0; i < rest.px.size(); i++)
            rest.px[i] = uint8_t(c.colour ? b.px[i] & !want.px[i] : b.px[i] | want.px[i]);
        EXPECT_TRUE(samePixels(src.get(), rest));
    }
}

/* Every allocation of a selection made to fail in turn: a failed call answers 0 with the
 * source as it was and the selection white; no work memory is left behind. */
TEST(ObjectSelection, FailedAllocationsPutTheSourceBack) {
    RastHeapScope heap;
    const Bitmap b = randomBitmap(150, 200, 77);
    // With two seeds, a failure can come after the first region has been lifted, and the undo must
    // then restore that one too.
    const int32_t seeds[2][2] = {{10, 10}, {150, 100}};
    const int32_t fence[3][2] = {{0, 5}, {199, 140}, {20, 149}};
    const PixelWindow w = {0, 0, 199, 149};
    for (int colour = 0; colour <= 1; colour++)
        for (int fenced = 0; fenced <= 1; fenced++) {
            int failures = 0;
            // The upper limit only stops a runaway loop; the normal way out is the break below.
            for (long n = 1; n < 10000; n++) {
                SCOPED_TRACE(testing::Message() << "colour " << colour << " fence " << fenced
                                                << " failing allocation " << n);
                PicturePtr src(toPicture(b));
                PicturePtr sel = whitePicture(b.rows, b.columns);
                // Taken after the fixtures are built and before failures are armed, so the
                // pictures' own blocks belong to the baseline and their allocations are not
                // counted.
                const long blocks = heapLiveBlocks(rastHeap);
                heapResetAllocCount();
                heapFailAfter(n);
                const int r =
                    fenced
                        ? SelectObjectPolyLinesTPicture(src.get(), sel.get(), &w, colour, fence, 3)
                        : SelectObjectTPicture(src.get(), sel.get(), &w, colour, seeds, 2);
                // Read before the injection is switched off, which must happen before the checks
                // and the next round's fixtures allocate again.
                const bool reached = heapAllocCount() >= n;
                heapFailAfter(0);
                EXPECT_EQ(heapLiveBlocks(rastHeap), blocks);
                // The call finished with fewer than n allocations, so each of them has had its
                // turn. With five allocations, n = 1 to 5 each hit one, and n = 6 finds a count of
                // 5, expects success and ends the loop.
                if (!reached) {
                    EXPECT_EQ(r, 1);
                    break;
                }
                if (r) continue; // the failing allocation was not needed
                failures++;
                EXPECT_EQ(rastErrorCode, RAST_ERR_MEMORY);
                EXPECT_TRUE(samePixels(src.get(), b));
                EXPECT_TRUE(samePixels(sel.get(), Bitmap(b.rows, b.columns)));
            }
            // Without at least one failed call the restore checks above would never have run.
            EXPECT_GT(failures, 0);
        }
}

#ifndef NDEBUG
// Built only when NDEBUG is not defined, as the check it relies on belongs to debug builds. The
// window and seed are valid, which leaves the black pixel at 3, 3 of the selection as the cause of
// the abort.
TEST(ObjectSelectionDeathTest, SelectionMustArriveEmpty) {
    RastHeapScope heap;
    PicturePtr src = whitePicture(8, 8);
    PicturePtr sel = whitePicture(8, 8);
    SetPixelTPicture(sel.get(), 3, 3, 1);
    const int32_t seed[1][2] = {{0, 0}};
    const PixelWindow w = {0, 0, 7, 7};
    // The call runs in a child process, so its abort does not end the test program.
    EXPECT_DEATH(SelectObjectTPicture(src.get(), sel.get(), &w, 1, seed, 1), "");
}
#endif

} // namespace
