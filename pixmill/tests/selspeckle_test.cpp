/*
 * Speckle and window-object selection: the labelling against flat-bitmap connected components
 * on seeded random pictures (both colours, windows inside and at the picture's edges), both
 * selections against the reference filter, the size and window rules as small drawn fixtures,
 * and the failure paths.
 */
#include "selref.h"

#include <cstring>
#include <tuple>

using namespace refmodel;
using namespace selref;

namespace {

/* The reference of both selections: the objects of the labelling window (the window widened
 * by `widen`, held in the picture) that pass the size test and lie inside the filter window
 * (clear of the last four columns and rows). */
int referenceSelect(const Bitmap& b, Win w, int colour, int widen, Bitmap& sel,
                    const std::function<bool(int, int)>& sizeOk) {
    // Widening lets a small object that crosses the window's edge be seen whole, so that its true
    // box can fail the place test below. Take a window ending at column 2, widen 3 and an object
    // on columns 2..3: the labelling window ends at column 5, the box is 2..3, and 3 > 2 drops it.
    // Without the margin it would show as a single column at 2 and pass.
    const Win lw =
        clipTo({w.x0 - widen, w.y0 - widen, w.x1 + widen, w.y1 + widen}, b.rows, b.columns);
    // columns - 5 is the last column clear of the final four: for 20 columns it is 15, leaving out
    // 16..19. In a picture of fewer than five columns or rows the bound is negative, so no object
    // passes.
    const Win fw = {std::max(w.x0, 0), std::max(w.y0, 0), std::min(w.x1, b.columns - 5),
                    std::min(w.y1, b.rows - 5)};
    int selected = 0;
    for (const Component& c : components(b, lw, colour)) {
        // Extents are box differences, one less than the width or height in pixels, so a lone
        // pixel has extent 0.
        if (!sizeOk(c.xmax - c.xmin, c.ymax - c.ymin)) continue;
        if (c.xmin < fw.x0 || c.xmax > fw.x1 || c.ymin < fw.y0 || c.ymax > fw.y1) continue;
        selected++;
        for (auto [x, y] : c.pixels)
            sel.set(x, y, 1);
    }
    return selected > 0;
}

class LabelProperty : public testing::TestWithParam<Size> {};

TEST_P(LabelProperty, ObjectsAndBoxesMatchComponents) {
    RastHeapScope heap;
    const Size s = GetParam();
    for (uint32_t trial = 0; trial < 6; trial++) {
        const int colour = int(trial & 1);
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        std::mt19937 rng(trial + 31 * uint32_t(s.columns));
        const Bitmap b = randomBitmap(s.rows, s.columns, trial + 300);
        const Win w = randomWindow(rng, s.rows, s.columns);
        std::vector<std::tuple<int, int, int, int>> want, got;
        for (const Component& c : components(b, w, colour))
            want.emplace_back(c.xmin, c.xmax, c.ymin, c.ymax);
        PicturePtr p(toPicture(b));
        const PixelWindow pw = pixelWindow(w);
        ObjectLabelling* l = LabelObjectsTPicture(p.get(), &pw, colour);
        // A window holding no pixel of the colour is answered with a null labelling, which leaves
        // nothing to free before the next trial.
        if (want.empty()) {
            EXPECT_EQ(l, nullptr);
            continue;
        }
        ASSERT_NE(l, nullptr);
        // Entries that are their own parent are the roots and hold the box of the whole object;
        // the others were merged into another entry and would show up as extra boxes.
        for (uint32_t i = 0; i < l->count; i++)
            if (l->objects[i].parent == i) {
                const LabelObject& o = l->objects[i];
                got.emplace_back(o.xmin, o.xmax, o.ymin, o.ymax);
            }
        EXPECT_EQ(l->roots, want.size());
        // The flat search finds objects by their first pixel in row order, which need not be the
        // order of the labelling's entries. Sorting keeps repeated boxes, so a missing or doubled
        // object still shows.
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);
        FreeObjectLabelling(l);
    }
}

TEST_P(LabelProperty, SpecklesMatchReference) {
    RastHeapScope heap;
    const Size s = GetParam();
    // Counts the trials that selected something, so that the check after the loop can tell real
    // agreement from two sides that both select nothing.
    int results = 0;
    for (uint32_t trial = 0; trial < 8; trial++) {
        const int colour = int(trial & 1);
        std::mt19937 rng(trial * 17 + uint32_t(s.rows));
        const Bitmap b = randomBitmap(s.rows, s.columns, trial + 400);
        const Win w = randomWindow(rng, s.rows, s.columns);
        const int limit = randomIn(rng, 0, 6);
        SCOPED_TRACE(testing::Message() << "trial " << trial << " limit " << limit);
        Bitmap want(s.rows, s.columns);
        const int expected = referenceSelect(
            b, w, colour, limit, want, [&](int we, int he) { return we <= limit && he <= limit; });
        results += expected;
        PicturePtr src(toPicture(b));
        PicturePtr sel = whitePicture(s.rows, s.columns);
        const PixelWindow pw = pixelWindow(w);
        EXPECT_EQ(SelectSpecklesTPicture(src.get(), sel.get(), &pw, colour, limit), expected);
        EXPECT_TRUE(samePixels(sel.get(), want));
        EXPECT_TRUE(samePixels(src.get(), b));
    }
    // Small pictures may have no object clear of the last four columns and rows, so only the
    // larger ones must select something in at least one trial.
    if (s.rows > 64) {
        EXPECT_GT(results, 0);
    }
}

TEST_P(LabelProperty, WindowObjectsMatchReference) {
    RastHeapScope heap;
    const Size s = GetParam();
    int results = 0;
    for (uint32_t trial = 0; trial < 8; trial++) {
        const int colour = int(trial & 1), outside = int((trial >> 1) & 1);
        std::mt19937 rng(trial * 23 + uint32_t(s.columns));
        const Bitmap b = randomBitmap(s.rows, s.columns, trial + 500);
        const Win w = randomWindow(rng, s.rows, s.columns);
        const int lo = randomIn(rng, 0, 8), hi = lo + randomIn(rng, 0, 20);
        SCOPED_TRACE(testing::Message() << "trial " << trial << " range " << lo << ".." << hi);
        Bitmap want(s.rows, s.columns);
        // The test is not symmetric: one extent reaching lo is enough, but both must stay within
        // hi. With 3..5, extents 4 by 1 are in range, 2 by 1 are too small and 6 by 1 too large;
        // outside picks the last two. The widened window may cut an object larger than hi, but
        // with hi above 0 the visible piece still reaches past the filter window and is dropped.
        const int expected = referenceSelect(b, w, colour, hi, want, [&](int we, int he) {
            const bool in = (we >= lo || he >= lo) && we <= hi && he <= hi;
            return outside ? !in : in;
        });
        results += expected;
        PicturePtr src(toPicture(b));
        PicturePtr sel = whitePicture(s.rows, s.columns);
        const PixelWindow pw = pixelWindow(w);
        EXPECT_EQ(SelectWindowObjectsTPicture(src.get(), sel.get(), &pw, colour, lo, hi, outside),
                  expected);
        EXPECT_TRUE(samePixels(sel.get(), want));
    }
    if (s.rows > 64) {
        EXPECT_GT(results, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LabelProperty, testing::ValuesIn(kPropertySizes), sizeName);

/* A speckle fixture: picture, window, colour, size limit, and what the selection holds. */
struct SpeckleCase {
    const char* name;
    // An initializer_list only points at its array of strings, which lives as long as the local
    // cases array built in place; a fixture copied out of that scope would be left dangling.
    std::initializer_list<const char*> picture;
    Win window;
    int colour;
    int limit;
    // Must have the same shape as picture, as the copy loop reads both with the picture's
    // dimensions. A '#' means selected, even in the white case.
    std::initializer_list<const char*> selected;
};

TEST(SpeckleSelection, SizeAndPlaceRules) {
    RastHeapScope heap;
    // pictures are padded to 5 more columns and rows than drawn, so that the last-four rule
    // only bites where a case asks for it
    const SpeckleCase cases[] = {
        {"one pixel is a speckle for limit 0",
         {"....", ".#..", "...."},
         {0, 0, 8, 7},
         1,
         0,
         {"....", ".#..", "...."}},
        {"limit + 1 wide is a speckle, limit + 2 is not",
         {"###....", ".......", "####..."},
         {0, 0, 11, 7},
         1,
         2,
         {"###....", ".......", "......."}},
        {"two pixels touching at a corner are one object",
         {"#....", ".#...", ".....", "....."},
         {0, 0, 9, 8},
         1,
         0,
         {".....", ".....", ".....", "....."}},
        {"a U whose arms meet only below is one object",
         {"#.#", "#.#", "###"},
         {0, 0, 7, 7},
         1,
         1,
         {"...", "...", "..."}},
        {"a U within the limit goes whole",
         {"#.#", "#.#", "###"},
         {0, 0, 7, 7},
         1,
         2,
         {"#.#", "#.#", "###"}},
        {"an object across the window's edge stays",
         {"......", "..##..", "......"},
         {0, 0, 2, 2},
         1,
         3,
         {"......", "......", "......"}},
        {"a white hole is a white speckle",
         {"#####", "#.###", "#####"},
         {0, 0, 4, 2},
         0,
         1,
         {".....", ".#...", "....."}},
    };
    for (const SpeckleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap drawn = art(c.picture), drawnWant = art(c.selected);
        // The padding takes the opposite colour, so it never forms an object of its own or joins a
        // drawn one. Its five columns move the last-four limit just past the drawing: 4 drawn
        // columns make 9, and 9 - 5 = 4 is beyond the last drawn column, 3.
        Bitmap b(drawn.rows + 5, drawn.columns + 5, c.colour ? 0 : 1), want(b.rows, b.columns);
        for (int y = 0; y < drawn.rows; y++)
            for (int x = 0; x < drawn.columns; x++) {
                b.set(x, y, drawn.get(x, y));
                want.set(x, y, drawnWant.get(x, y));
            }
        PicturePtr src(toPicture(b));
        PicturePtr sel = whitePicture(b.rows, b.columns);
        const PixelWindow pw = pixelWindow(c.window);
        EXPECT_EQ(SelectSpecklesTPicture(src.get(), sel.get(), &pw, c.colour, c.limit),
                  want.count() > 0 ? 1 : 0);
        EXPECT_TRUE(samePixels(sel.get(), want));
    }
}

TEST(SpeckleSelection, NeverInTheLastFourColumnsOrRows) {
    RastHeapScope heap;
    Bitmap b(20, 20);
    b.set(15, 2, 1); // clear of the last four columns (16..19)
    b.set(16, 6, 1); // in them
    b.set(3, 15, 1); // clear of the last four rows
    b.set(8, 16, 1); // in them
    PicturePtr src(toPicture(b));
    PicturePtr sel = whitePicture(20, 20);
    const PixelWindow all = {0, 0, 19, 19};
    EXPECT_EQ(SelectSpecklesTPicture(src.get(), sel.get(), &all, 1, 3), 1);
    Bitmap want(20, 20);
    want.set(15, 2, 1);
    want.set(3, 15, 1);
    EXPECT_TRUE(samePixels(sel.get(), want));
}

TEST(WindowObjectSelection, RangeAndOutside) {
    RastHeapScope heap;
    // objects of extents 0, 2 and 5 in a 30 x 30 picture
    Bitmap b(30, 30);
    b.set(2, 2, 1);
    b.fillRect(6, 2, 8, 4, 1);
    b.fillRect(12, 2, 17, 7, 1);
    const Bitmap small = [&] {
        Bitmap s(30, 30);
        s.set(2, 2, 1);
        return s;
    }();
    const Bitmap middle = [&] {
        Bitmap s(30, 30);
        s.fillRect(6, 2, 8, 4, 1);
        return s;
    }();
    const Bitmap large = [&] {
        Bitmap s(30, 30);
        s.fillRect(12, 2, 17, 7, 1);
        return s;
    }();
    auto unite = [](Bitmap a, const Bitmap& o) {
        for (size_t i = 0; i < a.px.size(); i++)
            a.px[i] |= o.px[i];
        return a;
    };
    // The ranges are inclusive. 1..4 takes only the extent 2, since 0 is below and 5 above, and
    // its inversion takes those two. 0..5 reaches both ends. 3..2 is empty, as no extent can be at
    // least 3 and at most 2, so the call must select nothing and answer 0.
    struct Case {
        int minimum, maximum, outside;
        Bitmap want;
    } cases[] = {
        {1, 4, 0, middle},
        {1, 4, 1, unite(small, large)},
        {0, 5, 0, unite(unite(small, middle), large)},
        {3, 2, 0, Bitmap(30, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.minimum << ".." << c.maximum << " outside " << c.outside);
        PicturePtr src(toPicture(b));
        PicturePtr sel = whitePicture(30, 30);
        const PixelWindow w = {0, 0, 25, 25};
        EXPECT_EQ(SelectWindowObjectsTPicture(src.get(), sel.get(), &w, 1, c.minimum, c.maximum,
                                              c.outside),
                  c.want.count() > 0 ? 1 : 0);
        EXPECT_TRUE(samePixels(sel.get(), c.want));
    }
}

/* Limits near the ends of the 32-bit range widen the labelling window without wrapping. */
TEST(SpeckleSelection, ExtremeLimits) {
    RastHeapScope heap;
    Bitmap b(40, 40);
    b.fillRect(5, 5, 7, 7, 1);
    PicturePtr src(toPicture(b));
    const PixelWindow w = {0, 0, 30, 30};
    for (int32_t limit : {INT32_MAX, INT32_MIN, -1}) {
        SCOPED_TRACE(limit);
        PicturePtr sel = whitePicture(40, 40);
        // The 3 x 3 square spans 5..7, extent 2, so INT32_MAX takes its 9 pixels and the two
        // negative limits take nothing.
        const int expected = limit >= 2 ? 1 : 0;
        EXPECT_EQ(SelectSpecklesTPicture(src.get(), sel.get(), &w, 1, limit), expected);
        EXPECT_EQ(fromPicture(sel.get()).count(), expected ? 9 : 0);
        PicturePtr sel2 = whitePicture(40, 40);
        EXPECT_EQ(SelectWindowObjectsTPicture(src.get(), sel2.get(), &w, 1, 0, limit, 0), expected);
    }
}

/* Every allocation made to fail in turn: a failed call answers 0 with RAST_ERR_MEMORY and a
 * white selection (a failed row write clears it), and leaves no work memory behind. */
TEST(SpeckleSelection, FailedAllocations) {
    RastHeapScope heap;
    const Bitmap b = randomBitmap(160, 300, 5);
    const PixelWindow w = {0, 0, 299, 159};
    int failures = 0;
    // n names the allocation that fails; it grows until a call finishes with fewer than n
    // allocations, and 10000 only caps the search.
    for (long n = 1; n < 10000; n++) {
        SCOPED_TRACE(n);
        PicturePtr src(toPicture(b));
        PicturePtr sel = whitePicture(b.rows, b.columns);
        // Taken after both pictures exist, so that only blocks left by the call itself change the
        // count.
        const long blocks = heapLiveBlocks(rastHeap);
        rastClearError();
        heapResetAllocCount();
        heapFailAfter(n);
        const int r = SelectSpecklesTPicture(src.get(), sel.get(), &w, 1, 3);
        const bool reached = heapAllocCount() >= n;
        heapFailAfter(0);
        EXPECT_EQ(heapLiveBlocks(rastHeap), blocks);
        // The call finished without meeting the failure, so it must succeed, and a larger n would
        // only repeat that.
        if (!reached) {
            EXPECT_EQ(r, 1);
            break;
        }
        // A call may survive a failed allocation and still answer 1; only an answer of 0 has to
        // report the error and leave the selection white.
        if (r) continue;
        failures++;
        EXPECT_EQ(rastErrorCode, RAST_ERR_MEMORY);
        EXPECT_TRUE(samePixels(sel.get(), Bitmap(b.rows, b.columns)));
    }
    EXPECT_GT(failures, 2);
}

#ifndef NDEBUG
TEST(SpeckleSelectionDeathTest, SelectionMustArriveEmpty) {
    RastHeapScope heap;
    PicturePtr src = whitePicture(8, 8);
    PicturePtr sel = whitePicture(8, 8);
    SetPixelTPicture(sel.get(), 3, 3, 1);
    const PixelWindow w = {0, 0, 7, 7};
    // The call dies in a child process, so the pictures and the heap scope here still unwind
    // normally.
    EXPECT_DEATH(SelectSpecklesTPicture(src.get(), sel.get(), &w, 1, 2), "");
}
#endif

} // namespace
