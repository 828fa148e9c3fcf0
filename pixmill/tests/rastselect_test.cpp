/*
 * The selection entries of the rast interface: the order of their argument tests, values that
 * are not numbers and point lists out of range, the conversion of the caller's doubles, and
 * windows partly or wholly outside the picture or with reversed corners, which must select
 * exactly what their intersection with the picture holds.
 */
#include "selref.h"

#include "rastdraw.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace refmodel;
using namespace selref;

namespace {

// The first field is the colour an entry picks: the window test below pairs kBlack with colour 1
// and kWhite with colour 0 when it calls the cores directly.
const RastGC kBlack = {1, 0, 1};

/* Black pixels of b outside the inclusive window. */
long long outsideOf(const Bitmap& b, Win w) {
    long long n = 0;
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++)
            n += b.get(x, y) && !w.has(x, y);
    return n;
}
const RastGC kWhite = {0, 0, 1};

/* One entry called with every argument it has, any of which may be null. */
struct EntryCall {
    // Must be spelled exactly as the entry reports itself, since the test compares it with the
    // name in the error log. It also decides whether the missing geometry case is added.
    const char* name;
    // False for entries whose lambda drops the context argument. They can't refuse a null context,
    // so no RAST_ERR_GC case is built for them.
    bool takesGC;
    // The geometry flag stands for the point or polyline: false makes the lambda pass a null
    // pointer in its place. Entries that take neither ignore the flag.
    std::function<int(TPicture*, TPicture*, bool geometry, const GeoExtents*, const RastGC*)> call;
};

// Gives the six window entries one common signature, so that a single table of bad arguments can
// be run through them all. Apart from the argument under test, the values are fit for a 40 by 40
// picture.
std::vector<EntryCall> entries() {
    // The geometry is static for two reasons: the lambdas name it with empty capture lists, which
    // is allowed only for static storage, and they run after this function has returned.
    static GeoPoint point = {10, 10};
    static GeoPoint vertices[3] = {{2, 2}, {30, 20}, {10, 35}};
    // The count 3 must match the length of vertices, as the polyline holds only a pointer to them.
    static GeoPolyline polyline = {{0, 0, 0, 0}, 3, 0, vertices};
    return {
        {"rastSelectObject", true,
         [](TPicture* s, TPicture* d, bool g, const GeoExtents* w, const RastGC* gc) {
             return rastSelectObject(s, d, g ? &point : nullptr, w, gc);
         }},
        {"rastSelectSegment", false,
         [](TPicture* s, TPicture* d, bool g, const GeoExtents* w, const RastGC*) {
             return rastSelectSegment(s, d, g ? &point : nullptr, w);
         }},
        {"rastSelectObjectPoints", true,
         [](TPicture* s, TPicture* d, bool g, const GeoExtents* w, const RastGC* gc) {
             return rastSelectObjectPoints(s, d, g ? &polyline : nullptr, w, gc);
         }},
        {"rastSelectObjectPolyLines", true,
         [](TPicture* s, TPicture* d, bool g, const GeoExtents* w, const RastGC* gc) {
             return rastSelectObjectPolyLines(s, d, g ? &polyline : nullptr, w, gc);
         }},
        {"rastSelectWindowObjects", false,
         [](TPicture* s, TPicture* d, bool, const GeoExtents* w, const RastGC*) {
             return rastSelectWindowObjects(s, d, w, 1, 0, 5, 0);
         }},
        {"rastSelectSpeckles", true,
         [](TPicture* s, TPicture* d, bool, const GeoExtents* w, const RastGC* gc) {
             return rastSelectSpeckles(s, d, w, gc, 3);
         }},
    };
}

// Where a case has more than one bad argument, the code reported shows which test came first. The
// pictures must come through every refusal unchanged.
TEST(SelectionEntries, ArgumentTestsInOrder) {
    RastHeapScope heap;
    const Bitmap b = randomBitmap(40, 40, 3);
    const GeoExtents window = {0, 0, 39, 39};
    for (const EntryCall& e : entries()) {
        // Made once for each entry and shared by its cases, so the pixel checks after a call also
        // guarantee a clean start for the next case.
        PicturePtr src(toPicture(b));
        PicturePtr sel = whitePicture(40, 40);
        struct Case {
            TPicture *s, *d;
            bool geometry;
            const GeoExtents* w;
            const RastGC* gc;
            int code;
        };
        // The third case leaves out both the window and the context and expects RAST_ERR_NULL,
        // which proves that the window is tested before the context. The first two spoil one
        // picture each and keep the rest good.
        std::vector<Case> cases = {
            {nullptr, sel.get(), true, &window, &kBlack, RAST_ERR_IMAGE},
            {src.get(), nullptr, true, &window, &kBlack, RAST_ERR_IMAGE},
            {src.get(), sel.get(), true, nullptr, nullptr, RAST_ERR_NULL},
        };
        // With everything else good, a null context is the only thing left to refuse.
        if (e.takesGC) cases.push_back({src.get(), sel.get(), true, &window, nullptr, RAST_ERR_GC});
        // entries with a point or a polyline test it before the window, and both before the
        // context
        if (std::string(e.name).find("Window") == std::string::npos &&
            std::string(e.name).find("Speckles") == std::string::npos)
            cases.push_back({src.get(), sel.get(), false, &window, nullptr, RAST_ERR_NULL});
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << e.name << " code " << c.code);
            // A new log for each case, so that the entry found below was written by this call and
            // not by an earlier one.
            ErrorLog log;
            EXPECT_EQ(e.call(c.s, c.d, c.geometry, c.w, c.gc), 0);
            // ASSERT and not EXPECT, because the next lines read the last entry of the log and
            // there must be one.
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.last().code, c.code);
            EXPECT_EQ(log.last().name, e.name);
            EXPECT_TRUE(samePixels(src.get(), b));
            EXPECT_TRUE(samePixels(sel.get(), Bitmap(40, 40)));
        }
    }
}

// A NaN compares false with everything, so plain range comparisons can let it through. Each call
// has one NaN in a different kind of argument and must end in RAST_ERR_RANGE with both pictures
// untouched.
TEST(SelectionEntries, ValuesThatAreNotNumbersAreRefused) {
    RastHeapScope heap;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Bitmap b = randomBitmap(40, 40, 4);
    PicturePtr src(toPicture(b));
    PicturePtr sel = whitePicture(40, 40);
    // Only ymin is spoiled in bad and only x in nowhere, so a test that looks at just some of the
    // coordinates would not be enough.
    const GeoExtents good = {0, 0, 39, 39}, bad = {0, nan, 39, 39};
    const GeoPoint at = {5, 5}, nowhere = {nan, 5};
    // The first vertex is good and the second is not, so the entries have to look past the start
    // of the list. The seed entry must also refuse before it fills from (1, 1), or the pixel
    // checks fail.
    GeoPoint vertices[2] = {{1, 1}, {nan, 30}};
    const GeoPolyline pl = {{0, 0, 0, 0}, 2, 0, vertices};
    // The calls share the two pictures, which works because each must leave them as they were. The
    // last two put the NaN in a size limit instead of a coordinate.
    const std::vector<std::pair<const char*, std::function<int()>>> calls = {
        {"rastSelectObject",
         [&] { return rastSelectObject(src.get(), sel.get(), &at, &bad, &kBlack); }},
        {"rastSelectObject",
         [&] { return rastSelectObject(src.get(), sel.get(), &nowhere, &good, &kBlack); }},
        {"rastSelectSegment",
         [&] { return rastSelectSegment(src.get(), sel.get(), &nowhere, &good); }},
        {"rastSelectObjectPoints",
         [&] { return rastSelectObjectPoints(src.get(), sel.get(), &pl, &good, &kBlack); }},
        {"rastSelectObjectPolyLines",
         [&] { return rastSelectObjectPolyLines(src.get(), sel.get(), &pl, &good, &kBlack); }},
        {"rastSelectWindowObjects",
         [&] { return rastSelectWindowObjects(src.get(), sel.get(), &good, 1, nan, 4, 0); }},
        {"rastSelectSpeckles",
         [&] { return rastSelectSpeckles(src.get(), sel.get(), &good, &kBlack, nan); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        ErrorLog log;
        EXPECT_EQ(call(), 0);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.last().code, RAST_ERR_RANGE);
        EXPECT_EQ(log.last().name, name);
        EXPECT_TRUE(samePixels(src.get(), b));
        EXPECT_TRUE(samePixels(sel.get(), Bitmap(40, 40)));
    }
}

// The counts on both sides of the allowed range are refused by the seed entry and the fence entry
// alike. The largest allowed count is then run to the end to check what the points buffer holds.
TEST(SelectionEntries, PointListsOutOfRange) {
    RastHeapScope heap;
    Bitmap b(40, 40);
    // All black, so a seed at (5, 5) that was wrongly accepted would empty the source and show up
    // at once in the pixel checks.
    b.fillRect(0, 0, 39, 39, 1);
    // One point more than the limit, so that even the count that is too large by one is backed by
    // real points.
    std::vector<GeoPoint> many(SELECT_MAX_POINTS + 1, GeoPoint{5, 5});
    // INT32_MIN stands beside -1 because it has no positive counterpart in 32 bits: code that
    // negates the count or takes its absolute value would go wrong only there.
    for (int32_t count : {-1, INT32_MIN, SELECT_MAX_POINTS + 1}) {
        for (int fence = 0; fence <= 1; fence++) {
            SCOPED_TRACE(testing::Message() << count << (fence ? " fence" : " seeds"));
            PicturePtr src(toPicture(b));
            PicturePtr sel = whitePicture(40, 40);
            const GeoPolyline pl = {{0, 0, 0, 0}, count, 0, many.data()};
            const GeoExtents w = {0, 0, 39, 39};
            ErrorLog log;
            EXPECT_EQ(fence ? rastSelectObjectPolyLines(src.get(), sel.get(), &pl, &w, &kBlack)
                            : rastSelectObjectPoints(src.get(), sel.get(), &pl, &w, &kBlack),
                      0);
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.last().code, RAST_ERR_RANGE);
            EXPECT_TRUE(samePixels(src.get(), b));
            EXPECT_TRUE(samePixels(sel.get(), Bitmap(40, 40)));
        }
    }
    // the largest list is taken, and ends with (-1, -1) in the points buffer
    PicturePtr src(toPicture(b));
    PicturePtr sel = whitePicture(40, 40);
    // Truncation makes this point (7, 0), while rounding down would give (7, -1) and rounding to
    // nearest (8, -1). The buffer checks below tell these apart.
    many[SELECT_MAX_POINTS - 1] = {7.9, -0.7};
    const GeoPolyline pl = {{0, 0, 0, 0}, SELECT_MAX_POINTS, 0, many.data()};
    const GeoExtents w = {0, 0, 39, 39};
    EXPECT_EQ(rastSelectObjectPoints(src.get(), sel.get(), &pl, &w, &kBlack), 1);
    // 40 * 40 pixels: the first seed already takes the whole black square, and the remaining seeds
    // find nothing left to add.
    EXPECT_EQ(fromPicture(sel.get()).count(), 1600);
    EXPECT_EQ(rastPointsBuffer[SELECT_MAX_POINTS - 1][0], 7);
    EXPECT_EQ(rastPointsBuffer[SELECT_MAX_POINTS - 1][1], 0);
    // The closing pair sits at index SELECT_MAX_POINTS, after the last point, so the buffer needs
    // room for SELECT_MAX_POINTS + 1 pairs.
    EXPECT_EQ(rastPointsBuffer[SELECT_MAX_POINTS][0], -1);
    EXPECT_EQ(rastPointsBuffer[SELECT_MAX_POINTS][1], -1);
}

// On an all black picture the object picked from a seed is cut only by the window, so the
// selection shows exactly which whole numbers the window's doubles became.
TEST(SelectionEntries, DoublesAreTruncatedTowardZero) {
    RastHeapScope heap;
    Bitmap b(30, 30);
    b.fillRect(0, 0, 29, 29, 1);
    // In the second case -0.5 and -0.9 become 0 while 3.99 and 2.5 become 3 and 2. Its seed (-0.9,
    // 0) becomes (0, 0), which is inside; rounding down would put it in column -1. In the third
    // case 12.7 and 4.1 become 12 and 4 and are then swapped, giving columns 4 to 12.
    struct Case {
        GeoExtents window;
        GeoPoint seed;
        Win expect;
    } cases[] = {
        {{0.9, 0.9, 10.9, 10.9}, {5.5, 5.5}, {0, 0, 10, 10}},
        {{-0.5, -0.9, 3.99, 2.5}, {-0.9, 0}, {0, 0, 3, 2}},
        {{12.7, 20.2, 4.1, 8.6}, {10, 10}, {4, 8, 12, 20}}, // corners put in order
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window.xmin << " " << c.window.ymin);
        PicturePtr src(toPicture(b));
        PicturePtr sel = whitePicture(30, 30);
        EXPECT_EQ(rastSelectObject(src.get(), sel.get(), &c.seed, &c.window, &kBlack), 1);
        Bitmap want(30, 30);
        want.fillRect(c.expect.x0, c.expect.y0, c.expect.x1, c.expect.y1, 1);
        EXPECT_TRUE(samePixels(sel.get(), want));
    }
}

/* Windows partly or wholly outside the picture, reversed, or with values at the ends of the
 * double range: each entry does exactly what its core does on the window's intersection with
 * the picture, and nothing when that is empty. */
TEST(SelectionEntries, WindowsOutsideThePicture) {
    RastHeapScope heap;
    const double inf = std::numeric_limits<double>::infinity();
    const int rows = 90, columns = 120;
    Bitmap b = randomBitmap(rows, columns, 11);
    b.fillRect(40, 10, 42, 80, 1); // a stroke for the segment pick
    // Clears the two rows above the stroke, so that random ink there can't lengthen it and its top
    // stays at row 10.
    b.fillRect(40, 8, 42, 9, 0);
    // The picture is 120 columns by 90 rows. "reversed, partly outside" becomes columns -40 to 60
    // and rows 30 to 200, which leaves 0 to 60 and 30 to 89. "at the ends of the range" leaves the
    // whole picture.
    struct Case {
        const char* name;
        GeoExtents window;
    } cases[] = {
        {"inside", {5, 5, 100, 80}},
        {"left of the picture", {-60, 5, -3, 80}},
        {"above the picture", {5, -70, 100, -1}},
        {"beyond the picture", {130, 95, 400, 300}},
        {"reversed corners", {100, 80, 5, 5}},
        {"reversed, partly outside", {60, 200, -40, 30}},
        {"partly outside", {-20, -30, 60, 50}},
        {"at the ends of the range", {-inf, -1e300, 1e300, inf}},
        {"one column", {41, -5, 41, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GeoExtents& e = c.window;
        // The limits are compared before the cast because converting a double that doesn't fit
        // into int32_t is undefined. Infinities and 1e300 thus end at INT32_MIN or INT32_MAX.
        auto clampToInt = [](double v) {
            return v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : int32_t(v);
        };
        const int64_t x0 = std::min(clampToInt(e.xmin), clampToInt(e.xmax));
        const int64_t x1 = std::max(clampToInt(e.xmin), clampToInt(e.xmax));
        const int64_t y0 = std::min(clampToInt(e.ymin), clampToInt(e.ymax));
        const int64_t y1 = std::max(clampToInt(e.ymin), clampToInt(e.ymax));
        // The corners are already in order here. Doing the cut first would go wrong for reversed
        // corners, since each end is cut against a different edge of the picture.
        const int64_t cx0 = std::max<int64_t>(x0, 0), cy0 = std::max<int64_t>(y0, 0);
        const int64_t cx1 = std::min<int64_t>(x1, columns - 1),
                      cy1 = std::min<int64_t>(y1, rows - 1);
        // A window off the picture comes out with its ends crossed: columns -60 to -3 are cut to 0
        // and -3, and columns 130 to 400 to 130 and 119. The cores are not called with such a
        // window.
        const bool empty = cx0 > cx1 || cy0 > cy1;
        const PixelWindow inter = {int32_t(cx0), int32_t(cy0), int32_t(cx1), int32_t(cy1)};
        const Win clip = {int(cx0), int(cy0), int(cx1), int(cy1)};

        // speckles and window objects of both colours
        for (int colour = 0; colour <= 1; colour++) {
            SCOPED_TRACE(colour);
            const RastGC& gc = colour ? kBlack : kWhite;
            // The entry works on src and sel, the core on a twin pair made from the same bitmap,
            // so neither run can disturb the other.
            PicturePtr src(toPicture(b)), sel = whitePicture(rows, columns);
            PicturePtr src2(toPicture(b)), sel2 = whitePicture(rows, columns);
            const int r = rastSelectSpeckles(src.get(), sel.get(), &e, &gc, 4);
            // When the intersection is empty the core isn't run and sel2 stays white, so the
            // comparison after this one demands a blank selection as well as a result of 0.
            EXPECT_EQ(r, empty ? 0
                               : SelectSpecklesTPicture(src2.get(), sel2.get(), &inter, colour, 4));
            EXPECT_TRUE(samePixels(sel.get(), fromPicture(sel2.get())));
            // Checks the entry by itself: comparing it with the core would not notice if both
            // selected outside the window.
            EXPECT_EQ(outsideOf(fromPicture(sel.get()), clip), 0);

            PicturePtr sel3 = whitePicture(rows, columns), sel4 = whitePicture(rows, columns);
            // Goes on with the same sources after the speckle calls, but with new selections, so
            // that only what this entry selects is compared.
            const int r2 = rastSelectWindowObjects(src.get(), sel3.get(), &e, colour, 2, 9, 0);
            EXPECT_EQ(r2, empty ? 0
                                : SelectWindowObjectsTPicture(src2.get(), sel4.get(), &inter,
                                                              colour, 2, 9, 0));
            EXPECT_TRUE(samePixels(sel3.get(), fromPicture(sel4.get())));
        }

        // objects from seeds, against the flat reference on the intersection
        for (int colour = 0; colour <= 1; colour++) {
            SCOPED_TRACE(colour);
            // The first seed lies on the stroke and the last one outside the picture, where it
            // must pick nothing and must not cause a refusal.
            GeoPoint seeds[4] = {{41, 40}, {10, 12}, {110, 70}, {-5, 3}};
            const GeoPolyline pl = {{0, 0, 0, 0}, 4, 0, seeds};
            PicturePtr src(toPicture(b)), sel = whitePicture(rows, columns);
            // The result is 1 even when the window misses the picture and nothing is selected,
            // unlike the other entries in this test, which return 0 then.
            EXPECT_EQ(
                rastSelectObjectPoints(src.get(), sel.get(), &pl, &e, colour ? &kBlack : &kWhite),
                1);
            // The reference changes its source as it goes: each flood runs on what the earlier
            // seeds left, so two seeds in one object pick it only once.
            Bitmap refSrc = b, refSel(rows, columns);
            if (!empty)
                for (const GeoPoint& p : seeds)
                    for (auto [x, y] : flood(refSrc, clip, colour, int(p.x), int(p.y))) {
                        // A picked pixel takes the opposite colour in the source, so white objects
                        // turn black there. In the selection it is black for either colour.
                        refSrc.set(x, y, !colour);
                        refSel.set(x, y, 1);
                    }
            EXPECT_TRUE(samePixels(sel.get(), refSel));
            EXPECT_TRUE(samePixels(src.get(), refSrc));
        }

        // the fence
        {
            // Two corners lie outside the picture. The core gets the same corners uncut in pts:
            // only the window is reduced to the picture, never the fence.
            GeoPoint fence[3] = {{-10, 20}, {130, 60}, {20, 85}};
            const GeoPolyline pl = {{0, 0, 0, 0}, 3, 0, fence};
            PicturePtr src(toPicture(b)), sel = whitePicture(rows, columns);
            PicturePtr src2(toPicture(b)), sel2 = whitePicture(rows, columns);
            const int32_t pts[3][2] = {{-10, 20}, {130, 60}, {20, 85}};
            const int r = rastSelectObjectPolyLines(src.get(), sel.get(), &pl, &e, &kBlack);
            EXPECT_EQ(r, empty ? 0
                               : SelectObjectPolyLinesTPicture(src2.get(), sel2.get(), &inter, 1,
                                                               pts, 3));
            EXPECT_TRUE(samePixels(sel.get(), fromPicture(sel2.get())));
            // The source is compared too. With an empty window the core has not run, so src2 is
            // still the original and the entry must have left src alone.
            EXPECT_TRUE(samePixels(src.get(), fromPicture(src2.get())));
        }

        // the segment: columns x0..x1 - 1 may hold the start, rows y0..y1 - 1 are read
        {
            PicturePtr src(toPicture(b)), sel = whitePicture(rows, columns);
            // On the middle column of the stroke, well between its ends at rows 10 and 80.
            const GeoPoint at = {41, 45};
            const int r = rastSelectSegment(src.get(), sel.get(), &at, &e);
            // The two limits differ because the upper row is exclusive: it may be 90, so that row
            // 89 is still read, while the column limit stops at 119, the last column.
            const int64_t sx1 = std::min<int64_t>(x1, columns - 1),
                          sy1 = std::min<int64_t>(y1, rows);
            // Equal ends already mean nothing to search, hence >= here and > for the other
            // entries. The "one column" window has 41 at both ends and so must give 0.
            if (cx0 >= sx1 || cy0 >= sy1) {
                EXPECT_EQ(r, 0);
                EXPECT_EQ(fromPicture(sel.get()).count(), 0);
            } else {
                PicturePtr sel2 = whitePicture(rows, columns);
                const PixelWindow sw = {int32_t(cx0), int32_t(cy0), int32_t(sx1), int32_t(sy1)};
                // The core runs on the very source the entry has just used. That is a fair
                // comparison only because the entry leaves the source unchanged, which the last
                // check of this block confirms.
                EXPECT_EQ(r, SelectSegmentTPicture(src.get(), sel2.get(), &sw, 41, 45));
                EXPECT_TRUE(samePixels(sel.get(), fromPicture(sel2.get())));
                // The selection may reach column sx1, although a start may not lie there, but no
                // row beyond sy1 - 1, the last one read.
                EXPECT_EQ(
                    outsideOf(fromPicture(sel.get()), {int(cx0), int(cy0), int(sx1), int(sy1) - 1}),
                    0);
            }
            EXPECT_TRUE(samePixels(src.get(), b));
        }
    }
}

/* A window wholly left of the picture must not select speckles across the whole width. */
TEST(SelectionEntries, SpecklesLeftOfThePicture) {
    RastHeapScope heap;
    Bitmap b(50, 50);
    // Puts single pixels at 5, 12, 19, 26 and 33 on the diagonal, five in all and too far apart to
    // touch.
    for (int i = 5; i < 40; i += 7)
        b.set(i, i, 1);
    PicturePtr src(toPicture(b)), sel = whitePicture(50, 50);
    const GeoExtents left = {-40, 0, -2, 49};
    EXPECT_EQ(rastSelectSpeckles(src.get(), sel.get(), &left, &kBlack, 2), 0);
    EXPECT_EQ(fromPicture(sel.get()).count(), 0);
    const GeoExtents all = {0, 0, 49, 49};
    // The counterpart to the call above: with the full window all five specks are picked, so the 0
    // there is due to the window and not to the specks or the size limit.
    EXPECT_EQ(rastSelectSpeckles(src.get(), sel.get(), &all, &kBlack, 2), 1);
    EXPECT_EQ(fromPicture(sel.get()).count(), 5);
}

// These lists are too short to do anything but are not errors: the log stays empty through all
// three calls. A count of 0 is accepted even with a null vertex pointer.
TEST(SelectionEntries, FenceOfOnePointAndEmptySeedLists) {
    RastHeapScope heap;
    Bitmap b(20, 20);
    b.fillRect(0, 0, 19, 19, 1);
    PicturePtr src(toPicture(b)), sel = whitePicture(20, 20);
    GeoPoint one[1] = {{5, 5}};
    const GeoPolyline fence = {{0, 0, 0, 0}, 1, 0, one};
    const GeoPolyline none = {{0, 0, 0, 0}, 0, 0, nullptr};
    const GeoExtents w = {0, 0, 19, 19};
    ErrorLog log;
    EXPECT_EQ(rastSelectObjectPolyLines(src.get(), sel.get(), &fence, &w, &kBlack), 0);
    // An empty seed list counts as done and returns 1, while the same list as a fence returns 0.
    EXPECT_EQ(rastSelectObjectPoints(src.get(), sel.get(), &none, &w, &kBlack), 1);
    EXPECT_EQ(rastSelectObjectPolyLines(src.get(), sel.get(), &none, &w, &kBlack), 0);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(samePixels(src.get(), b));
    EXPECT_EQ(fromPicture(sel.get()).count(), 0);
}

} // namespace

namespace {

/* A picture with a vertical stroke and a ring, for the line, circle and arc entries. */
Bitmap shapes() {
    Bitmap b(300, 300);
    // Five columns wide, 40 to 44, and well clear of the ring, whose left edge is near column 100.
    // Each shape can therefore be selected without touching the other.
    b.fillRect(40, 30, 44, 270, 1);
    PicturePtr p(toPicture(b));
    DrawCircleTPicture(p.get(), 180, 150, 80, 4, 1);
    return fromPicture(p.get());
}

/* The tests of the line, circle and arc entries in their order: pictures 7, the shape and
 * both outputs 6, type and mode 8, a circle's radius 2; each refusal changes nothing. */
TEST(SelectionEntries, ShapeEntriesTestTheirArgumentsInOrder) {
    RastHeapScope heap;
    const Bitmap b = shapes();
    PicturePtr src(toPicture(b)), sel = whitePicture(300, 300);
    TPicture *s = src.get(), *d = sel.get();
    const GeoLine line = {42, 30, 42, 270};
    // The radius of small is refused with code 2, but only after the other tests: with type 5 the
    // answer is 8, and with type 1 it is 2.
    const GeoCircle circle = {180, 150, 80}, small = {180, 150, 1.0};
    const GeoArc arc = {180, 150, 80, 0.2, 2.0};
    GeoLine fl;
    GeoCircle fc;
    GeoArc fa;
    double w;
    struct Case {
        const char* name;
        int code;
        std::function<int()> call;
    };
    // Many cases hold several bad arguments at once, so the code tells the order and not just the
    // refusal. The second one has a null output picture, a null line and 9 for both type and mode,
    // and must still answer 7.
    const std::vector<Case> cases = {
        {"rastSelectLine", 7, [&] { return rastSelectLine(nullptr, d, &line, 0, 0, 0, &fl, &w); }},
        {"rastSelectLine", 7,
         [&] { return rastSelectLine(s, nullptr, nullptr, 9, 9, 0, &fl, &w); }},
        {"rastSelectLine", 6, [&] { return rastSelectLine(s, d, nullptr, 9, 0, 0, &fl, &w); }},
        {"rastSelectLine", 6, [&] { return rastSelectLine(s, d, &line, 9, 0, 0, nullptr, &w); }},
        {"rastSelectLine", 6, [&] { return rastSelectLine(s, d, &line, 9, 9, 0, &fl, nullptr); }},
        {"rastSelectLine", 8, [&] { return rastSelectLine(s, d, &line, 3, 0, 0, &fl, &w); }},
        {"rastSelectLine", 8, [&] { return rastSelectLine(s, d, &line, -1, 0, 0, &fl, &w); }},
        {"rastSelectLine", 8, [&] { return rastSelectLine(s, d, &line, 2, 2, 0, &fl, &w); }},
        {"rastSelectCircle", 7,
         [&] { return rastSelectCircle(s, nullptr, &circle, 5, 0, &fc, &w); }},
        {"rastSelectCircle", 6, [&] { return rastSelectCircle(s, d, nullptr, 5, 0, &fc, &w); }},
        {"rastSelectCircle", 6, [&] { return rastSelectCircle(s, d, &small, 5, 0, nullptr, &w); }},
        {"rastSelectCircle", 6, [&] { return rastSelectCircle(s, d, &small, 5, 0, &fc, nullptr); }},
        {"rastSelectCircle", 8, [&] { return rastSelectCircle(s, d, &small, 5, 0, &fc, &w); }},
        {"rastSelectCircle", 2, [&] { return rastSelectCircle(s, d, &small, 1, 0, &fc, &w); }},
        {"rastSelectArc", 7,
         [&] { return rastSelectArc(nullptr, nullptr, &arc, 0, 0, 0, &fa, &w); }},
        {"rastSelectArc", 6, [&] { return rastSelectArc(s, d, nullptr, 0, 0, 0, &fa, &w); }},
        {"rastSelectArc", 6, [&] { return rastSelectArc(s, d, &arc, 0, 0, 0, nullptr, &w); }},
        {"rastSelectArc", 6, [&] { return rastSelectArc(s, d, &arc, 0, 0, 0, &fa, nullptr); }},
        {"rastSelectArc", 8, [&] { return rastSelectArc(s, d, &arc, 7, 0, 0, &fa, &w); }},
        {"rastSelectArc", 8, [&] { return rastSelectArc(s, d, &arc, 1, -1, 0, &fa, &w); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " code " << c.code);
        ErrorLog log;
        EXPECT_EQ(c.call(), 0);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.last().code, c.code);
        EXPECT_EQ(log.last().name, c.name);
        EXPECT_TRUE(samePixels(src.get(), b));
        EXPECT_TRUE(samePixels(sel.get(), Bitmap(300, 300)));
    }
}

// Runs the shape entries on real ink: values that can't be used, shapes that shrink to nothing,
// and then one fit each for the line, the circle and the arc. Each block has its own selection,
// while the source is shared.
TEST(SelectionEntries, ShapeEntriesConvertTheirValues) {
    RastHeapScope heap;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Bitmap b = shapes();
    PicturePtr src(toPicture(b));
    GeoLine fl;
    GeoCircle fc;
    GeoArc fa;
    double w = -1;
    // values that are not numbers
    {
        PicturePtr sel = whitePicture(300, 300);
        const GeoLine l = {42, nan, 42, 270};
        const GeoCircle c = {180, 150, nan};
        const GeoArc a = {180, 150, 80, nan, 1};
        ErrorLog log;
        EXPECT_EQ(rastSelectLine(src.get(), sel.get(), &l, 0, 0, 0, &fl, &w), 0);
        EXPECT_EQ(rastSelectCircle(src.get(), sel.get(), &c, 0, 0, &fc, &w), 0);
        EXPECT_EQ(rastSelectArc(src.get(), sel.get(), &a, 0, 0, 0, &fa, &w), 0);
        // Exactly three entries: each refused call reports once, neither staying silent nor
        // reporting twice.
        ASSERT_EQ(log.items().size(), 3u);
        for (const auto& item : log.items())
            EXPECT_EQ(item.code, RAST_ERR_RANGE);
    }
    // degenerate shapes: 0 and the error cell as it was
    {
        PicturePtr sel = whitePicture(300, 300);
        // Truncation turns both ends into (3, 4), so the line has no length. Rounding to nearest
        // would give (3, 5) and (4, 4), a real line.
        const GeoLine l = {3.2, 4.9, 3.8, 4.1};
        // A radius of 0.4 becomes 0, which leaves no arc to look for.
        const GeoArc a = {100, 100, 0.4, 0, 3};
        ErrorLog log;
        EXPECT_EQ(rastSelectLine(src.get(), sel.get(), &l, 0, 0, 0, &fl, &w), 0);
        EXPECT_EQ(rastSelectArc(src.get(), sel.get(), &a, 0, 0, 0, &fa, &w), 0);
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(rastErrorCode, 0);
    }
    // the line: fitted end points and width as doubles
    {
        PicturePtr sel = whitePicture(300, 300);
        const GeoLine l = {42.9, 30.2, 42.1, 270.7};
        // ASSERT, because the checks below read fl and w, which mean something only after a
        // successful fit.
        ASSERT_EQ(rastSelectLine(src.get(), sel.get(), &l, 0, 0, 0, &fl, &w), 1);
        EXPECT_EQ(w, 6.0);
        EXPECT_EQ(fl.x1, 42.0);
        // The fitted ends lie 3 rows inside the ink, at 33 and 267 for a stroke from 30 to 270,
        // which is half the reported width of 6. The selection still covers the whole stroke.
        EXPECT_EQ(fl.y1, 33.0);
        EXPECT_EQ(fl.y2, 267.0);
        Bitmap stroke(300, 300);
        stroke.fillRect(40, 30, 44, 270, 1);
        EXPECT_TRUE(samePixels(sel.get(), stroke));
    }
    // the circle: rounded half away from zero (radius 79.5 becomes 80)
    {
        PicturePtr sel = whitePicture(300, 300);
        // Rounding gives centre (180, 150) and radius 80, the circle that was drawn.
        const GeoCircle c = {179.5, 149.6, 79.5};
        ASSERT_EQ(rastSelectCircle(src.get(), sel.get(), &c, 0, 0, &fc, &w), 1);
        EXPECT_NEAR(fc.xcenter, 180, 1);
        EXPECT_NEAR(fc.ycenter, 150, 1);
        EXPECT_NEAR(fc.radius, 80, 1);
        EXPECT_EQ(w, 5.0); // radial widths of the 4-pixel ring are mostly 4
    }
    // the arc: angles counterclockwise on the page, in [0, 2 pi)
    {
        PicturePtr sel = whitePicture(300, 300);
        // The start is larger than the end, so the arc runs from 5.8 up to 2 pi and on from 0 to
        // 1.0, about 1.48 radians in all. The fitted angles must keep this order and not be
        // swapped.
        const GeoArc a = {180, 150, 80, 5.8, 1.0}; // through angle 0
        ASSERT_EQ(rastSelectArc(src.get(), sel.get(), &a, 0, 0, 0, &fa, &w), 1);
        EXPECT_NEAR(fa.xcenter, 180, 2);
        EXPECT_NEAR(fa.radius, 80, 2);
        EXPECT_NEAR(fa.stangle, 5.8, 0.1);
        EXPECT_NEAR(fa.endangle, 1.0, 0.1);
        EXPECT_GE(fa.stangle, 0);
        EXPECT_LT(fa.stangle, 6.283185307179586);
        const Bitmap got = fromPicture(sel.get());
        // Angle 0 on the ring is at column 180 + 80 = 260. Any one of three neighbouring columns
        // will do, since the fit may be off by a pixel or so.
        EXPECT_GT(got.get(259, 150) + got.get(260, 150) + got.get(261, 150), 0);
        // The point opposite, at column 180 - 80 = 100, is on the ring but outside the arc, so it
        // must stay unselected.
        EXPECT_EQ(got.get(100, 150), 0);
    }
}

// A half circle of a small radius: its band widened by the search margin closes the circle,
// which once drew a degenerate sector and failed the fill.
TEST(SelectionEntries, HalfCircleOfSmallRadius) {
    RastHeapScope heap;
    Bitmap ring(300, 200);
    // Draws the upper half of a ring: rows stop at the centre row 70, and the ink lies between
    // 18.5 and 21.5 pixels from the centre. Rows grow downwards, so this half matches angles 0 to
    // pi counterclockwise on the page.
    for (int y = 0; y <= 70; y++)
        for (int x = 0; x < 300; x++)
            if (std::fabs(std::hypot(x - 150.0, y - 70.0) - 20) <= 1.5) ring.set(x, y, 1);
    PicturePtr src(toPicture(ring));
    PicturePtr sel = whitePicture(300, 200);
    const GeoArc a = {150, 70, 20, 0, 3.14159};
    GeoArc fa;
    double w = -1;
    ErrorLog log;
    ASSERT_EQ(rastSelectArc(src.get(), sel.get(), &a, 0, 0, 0, &fa, &w), 1);
    // A result of 1 is not enough: a drawing or fill step that failed on the way would leave an
    // entry in the log.
    EXPECT_TRUE(log.empty());
    EXPECT_NEAR(fa.xcenter, 150, 1);
    EXPECT_NEAR(fa.ycenter, 70, 1);
    EXPECT_NEAR(fa.radius, 20, 1);
    // the selection is the ring's ink and nothing beside it
    const Bitmap got = fromPicture(sel.get());
    int selected = 0, stray = 0, total = 0;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 300; x++) {
            total += ring.get(x, y);
            selected += got.get(x, y) && ring.get(x, y);
            stray += got.get(x, y) && !ring.get(x, y);
        }
    EXPECT_EQ(stray, 0);
    // Stray pixels are not tolerated, but up to a tenth of the ink may be missed, which leaves
    // room for the ends of the half circle.
    EXPECT_GT(selected, total * 9 / 10);
}

} // namespace
