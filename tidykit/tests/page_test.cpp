/*
 * page_test.cpp - the parameters and flags, the page context (derived sizes, the landscape
 * page turned for the analysis and back, a failed make that leaves nothing), the pooled
 * object lists and the grid queries, and the library's failure report.
 */
#include <fstream>
#include <limits>
#include <sstream>

#include "tidytest.h"
#include "tpxform.h"

namespace tidy {
namespace {

// The class comes from the longer side divided by the DPI and cut to whole inches: 2999 / 300 is
// 9.99, so 9 and class 0, while 3000 / 300 is 10 and class 1. The rows sit on both sides of a
// boundary where they can: 9 and 10, 15 and 16, 20 and 21, 40 and 41 inches.
TEST(Params, SizeClasses) {
    struct Case {
        uint32_t columns, rows;
        int32_t dpi, sizeClass;
    } cases[] = {
        {2700, 100, 300, 0},    /* 9 inches */
        {2999, 100, 300, 0},    /* 9.99 truncates to 9 */
        {3000, 100, 300, 1},    /* 10 */
        {100, 4500, 300, 1},    /* 15, the longer side counts */
        {4800, 100, 300, 2},    /* 16 */
        {6000, 6000, 300, 2},   /* 20 */
        {6300, 10, 300, 3},     /* 21 */
        {12000, 10, 300, 4},    /* 40 */
        {12300, 10, 300, 5},    /* 41 */
        {4000000000u, 1, 1, 5}, /* sides beyond 31 bits are unsigned */
        {10, 10, 0, 5},         /* no DPI: the last class */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows << " at " << c.dpi);
        EXPECT_EQ(scSizeClass(c.columns, c.rows, c.dpi), c.sizeClass);
    }
}

// The DPI is cut to a whole number, so 300.9 gives 300 and 0.99 gives 0. Zero doubles as the
// answer for a page without a usable DPI: negative, NaN, infinite or far too large values all end
// there, and so does a null picture. SC_DPI_MAX itself is still accepted.
TEST(Params, PageDpi) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, int32_t> cases[] = {
        {300.9f, 300}, {1.0f, 1}, {0.99f, 0}, {0.0f, 0}, {-300.0f, 0},
        {nan, 0},      {inf, 0},  {-inf, 0},  {1e9f, 0}, {float(SC_DPI_MAX), SC_DPI_MAX}};
    refmodel::PicturePtr p(AllocTPicture(1, 1));
    for (auto [dpi, expected] : cases) {
        SCOPED_TRACE(dpi);
        p->columnDPI = dpi;
        // A valid row DPI is set in each case so that a fallback to it would show: with a column
        // DPI of NaN the answer must be 0, not 300.
        p->rowDPI = 300; /* only the column DPI counts */
        EXPECT_EQ(scPageDpi(p.get()), expected);
    }
    EXPECT_EQ(scPageDpi(nullptr), 0);
}

// Bit 4 means border only and brings row skipping with it; bit 2 skips the rows alone. Bit 1 turns
// iop mode on unless bit 4 is set, which is why 5 gives no iop but 16 | 2 | 1 does. Bits 8 and 16
// change none of the three answers.
TEST(Params, FlagsAndSwitches) {
    struct Case {
        int32_t flags;
        bool borderOnly, skipRows, iop;
    } cases[] = {{0, false, false, false}, {1, false, false, true},        {2, false, true, false},
                 {4, true, true, false},   {5, true, true, false},         {6, true, true, false},
                 {8, false, false, false}, {16 | 2 | 1, false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(scBorderOnly(c.flags), c.borderOnly);
        EXPECT_EQ(scSkipRowCleaning(c.flags), c.skipRows);
        EXPECT_EQ(scIopMode(c.flags), c.iop);
    }
}

TEST(Params, TheTableAndItsReset) {
    // A reference to the live table, not a copy, so the checks after each reset read the current
    // values.
    const CleanParams& p = tidyState.params;
    // The first reset makes the defaults independent of whatever an earlier test left in the
    // global state.
    tidyResetState();
    EXPECT_EQ(std::make_tuple(p.speckLimit, p.fillThreshold, p.noisyJoin, p.noisySeed,
                              p.pipelineWord, p.spanFill, p.gridDivisor, p.isEnglish,
                              p.isUpsidedown, p.curvature, p.rowClassMask),
              std::make_tuple(5, 75, 15, 30, 3, 1, 5, -1, -1, 60, 8));
    EXPECT_EQ(std::make_tuple(p.skewMinExtent, p.skewMaxAngle), std::make_tuple(50.0, 3.0));
    /* the entries the steps rewrite come back at a reset, with the rest of the state */
    tidyState.params.speckLimit = 6;
    // Values different from the defaults are written first, since a reset that did nothing would
    // otherwise pass the checks below.
    tidyState.params.skewMaxAngle = 20.0;
    tidyState.params.isEnglish = 1;
    tidyState.borderOnly = 1;
    tidyState.gc.color = 0;
    tidyResetState();
    EXPECT_EQ(std::make_tuple(p.speckLimit, p.skewMaxAngle, p.isEnglish),
              std::make_tuple(5, 3.0, -1));
    EXPECT_EQ(std::make_tuple(tidyState.borderOnly, tidyState.gc.color, tidyState.gc.lineWidth),
              std::make_tuple(0, 1, 1));
}

/* ---- the page context ---- */

class Page : public TidyTest {};

/* A page of the size with a few objects, at dpi. */
Bitmap pageBitmap(int rows, int columns) {
    // Bitmap takes rows before columns, while fillRect and set take x before y and include both
    // end corners: the first bar is 50 wide and 10 high. The three shapes don't touch, so they
    // count as three objects, and the single pixel in the last row and column shows up a page that
    // loses its edge when turned or restored.
    Bitmap b(rows, columns);
    b.fillRect(10, 20, 59, 29, 1);
    b.fillRect(columns - 30, rows / 2, columns - 5, rows / 2 + 40, 1);
    b.set(columns - 1, rows - 1, 1);
    return b;
}

// The sizes follow the whole DPI: the smallest text is a thirtieth of it (200 / 30 gives 6) and
// the three-quarter inch is cut down (150 gives 112, not 112.5). Iop mode lifts the text size at
// 150 DPI from 5 to 10 but leaves the 10 at 300 alone. With flags 5, bit 4 switches iop off, so
// 600 DPI keeps its plain 20.
TEST_F(Page, DerivedSizes) {
    struct Case {
        float dpi;
        int32_t flags;
        int32_t minText, smooth, threeQuarter, levels;
    } cases[] = {
        {150.0f, 0, 5, 2, 112, 1},  {150.0f, 1, 10, 2, 112, 1}, {200.0f, 0, 6, 2, 150, 1},
        {300.5f, 0, 10, 3, 225, 1}, {600.0f, 0, 20, 6, 450, 1}, {600.0f, 5, 20, 6, 450, 1},
        {300.0f, 4, 10, 3, 225, 1}, {300.0f, 1, 10, 3, 225, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi, flags " << c.flags);
        Bitmap b = pageBitmap(500, 400); /* under 9 inches at every dpi here: never turned */
        refmodel::PicturePtr p(refmodel::toPicture(b));
        p->columnDPI = c.dpi;
        ScPage* page = scMakePage(p.get(), c.flags);
        ASSERT_TRUE(page);
        EXPECT_EQ(std::make_tuple(page->minTextSize, page->smoothWidth, page->threeQuarterInch),
                  std::make_tuple(c.minText, c.smooth, c.threeQuarter));
        EXPECT_EQ(std::make_tuple(page->dpi, page->pageDpi),
                  std::make_tuple(int(c.dpi), int(c.dpi)));
        // The maxima are inclusive: a width of 400 gives an xmax of 399.
        EXPECT_EQ(std::make_tuple(page->xmin, page->ymin, page->xmax, page->ymax, page->width,
                                  page->height),
                  std::make_tuple(0, 0, 399, 499, 400, 500));
        EXPECT_EQ(std::make_tuple(page->sizeClass, page->turned, page->fillThreshold, page->iop),
                  std::make_tuple(0, 0, 75, int(scIopMode(c.flags))));
        EXPECT_EQ(std::make_tuple(tidyState.borderOnly, tidyState.skipRowCleaning),
                  std::make_tuple(int(scBorderOnly(c.flags)), int(scSkipRowCleaning(c.flags))));
        // The page points at the shared graphics state rather than owning one, so a change through
        // either is seen by both.
        EXPECT_EQ(page->gc, &tidyState.gc);
        EXPECT_EQ(std::make_tuple(page->gc->color, page->gc->lineWidth), std::make_tuple(1, 1));
        int levels = 0;
        for (const ScLevel* l = page->ladder; l; l = l->next)
            EXPECT_EQ(l->level, levels++);
        EXPECT_EQ(levels, c.levels);
        EXPECT_EQ(page->picture, p.get());
        // The page's own object fields are aliases of those of the ladder's first level, compared
        // here as pointers. Code that replaces one side must replace the other as well.
        EXPECT_EQ(
            std::make_tuple(page->objects, page->objectArray, page->objectCount, page->objectSet),
            std::make_tuple(page->ladder->objects, page->ladder->array, page->ladder->count,
                            page->ladder->set));
        EXPECT_EQ(page->objectCount, 3);
        ASSERT_TRUE(page->work[0] && page->work[1] && page->growth);
        // Each work buffer must hold at least two inches of entries, 2 * dpi; writing the last one
        // lets a memory checker catch a shorter buffer.
        page->work[0][2 * page->dpi - 1] = page->work[1][2 * page->dpi - 1] = 1; /* their ends */
        // An eighth of the page width: 400 / 8.
        EXPECT_EQ(page->growthCapacity, 50);
        EXPECT_TRUE(tidyState.cleanHeap);
        // The page keeps a pointer to the picture, so it's released while the picture is still
        // alive.
        scReleasePage(page);
        EXPECT_EQ(tidyState.cleanHeap, nullptr);
        EXPECT_TRUE(refmodel::samePixels(p.get(), b));
        // Releasing a page also takes the node pool down; it's set up again for the next make in
        // the loop.
        ASSERT_EQ(ZEL_initOGMMPool(), 1);
    }
}

// Both option bits are passed together, and each must reach its own field of the page.
TEST_F(Page, TextFlagsAreKept) {
    refmodel::PicturePtr p(refmodel::toPicture(pageBitmap(300, 300)));
    p->columnDPI = 300;
    ScPage* page = scMakePage(p.get(), DESPECKLE_TEXT_EXTRACT | DESPECKLE_SELECT_TEXT);
    ASSERT_TRUE(page);
    EXPECT_EQ(std::make_tuple(page->textExtract, page->selectText), std::make_tuple(1, 1));
    scReleasePage(page);
}

/* A landscape page of size class 1 is analysed transposed and comes back as it was; a
 * landscape page of another class, and an upright one of class 1, are not turned. */
TEST_F(Page, LandscapeClassOnePagesAreTurnedAndBack) {
    struct Case {
        int rows, columns;
        int turned;
    } cases[] = {{800, 1200, 1}, {1200, 800, 0}, {800, 900, 0}, {700, 1600, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << "x" << c.columns);
        Bitmap b = pageBitmap(c.rows, c.columns);
        refmodel::PicturePtr p(refmodel::toPicture(b));
        // At 100 DPI the longer sides fall in classes 1, 1, 0 and 2, so only the first page meets
        // both conditions for turning: landscape and class 1.
        p->columnDPI = p->rowDPI = 100; /* 12, 12, 9 and 16 inches */
        ASSERT_EQ(rastUndoProtectImage(p.get()), 1) << "recording is ended before turning";
        ScPage* page = scMakePage(p.get(), 0);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->turned, c.turned);
        // The expected size as analysed: a turned page of 800 rows by 1200 columns becomes 800
        // wide and 1200 high.
        int w = c.turned ? c.rows : c.columns, h = c.turned ? c.columns : c.rows;
        EXPECT_EQ(std::make_tuple(page->width, page->height, page->xmax, page->ymax),
                  std::make_tuple(w, h, w - 1, h - 1));
        EXPECT_EQ(int(p->columns), w);
        /* the objects are those of the page as analysed */
        const ScObject* first = page->objectArray[0];
        // Turning is a transposition, with x and y exchanged, not a rotation: the bar at (10, 20)
        // of 50 x 10 moves to (20, 10) as 10 x 50. A quarter turn would put it near another edge.
        EXPECT_EQ(std::make_tuple(first->xmin, first->ymin, first->width, first->height),
                  c.turned ? std::make_tuple(20, 10, 10, 50) : std::make_tuple(10, 20, 50, 10));
        // The capacity follows the width after turning: 800 / 8 = 100 for the turned page, not
        // 1200 / 8 = 150.
        EXPECT_EQ(page->growthCapacity, w / 8);
        // The release is what turns the picture back, so the pixels can be compared only after it.
        scReleasePage(page);
        EXPECT_TRUE(refmodel::samePixels(p.get(), b)) << "back as it was given";
        ASSERT_EQ(ZEL_initOGMMPool(), 1);
    }
}

/* Every allocation of a make failing in turn: null, the picture as it was given, and the
 * cleaning heap, the pool, the ladder and the record gone. */
TEST_F(Page, AFailedMakeReleasesEverything) {
    // At 100 DPI this is a 12-inch landscape page, so the allocations made for turning are among
    // those that fail, and a failure after the turn has to undo it.
    Bitmap b = pageBitmap(800, 1200);
    refmodel::PicturePtr p(refmodel::toPicture(b));
    p->columnDPI = 100;
    // Counted after the picture is allocated and before any make, so that the picture's own blocks
    // belong to the baseline.
    long blocks = heapLiveBlocks(rastHeap);
    heapResetAllocCount();
    // A make without failures counts the allocations, which sets how many failure points the loop
    // has to try.
    ScPage* whole = scMakePage(p.get(), 0);
    long needed = heapAllocCount();
    ASSERT_TRUE(whole);
    scReleasePage(whole);
    // Taken after the release, when the cleaning heap and the pool are gone, which is also the
    // state at the end of each pass below.
    long heaps = heapLiveHeaps();
    for (long n = 1; n <= needed; n++) {
        SCOPED_TRACE(n);
        // The pool is set up before the failure is armed, so its own allocations don't use up the
        // count n.
        ASSERT_EQ(ZEL_initOGMMPool(), 1);
        heapFailAfter(n);
        ScPage* page = scMakePage(p.get(), 0);
        // Zero disarms the failure, so that neither the release nor the checks run into it.
        heapFailAfter(0);
        // A make may survive a failed allocation. It must then be a proper turned page, and its
        // release has to meet the same balance of pixels, blocks and heaps as a failed make.
        if (page) {
            EXPECT_EQ(page->turned, 1);
            scReleasePage(page);
        } else {
            EXPECT_EQ(tidyState.cleanHeap, nullptr);
            EXPECT_EQ(vrState.pool.heap, nullptr);
        }
        EXPECT_TRUE(refmodel::samePixels(p.get(), b));
        EXPECT_EQ(heapLiveBlocks(rastHeap), blocks);
        EXPECT_EQ(heapLiveHeaps(), heaps);
    }
}

// Each DPI here has no usable whole value, which is a range error; a missing picture is an image
// error instead.
TEST_F(Page, RefusedPages) {
    refmodel::PicturePtr p(refmodel::toPicture(pageBitmap(100, 100)));
    for (float dpi : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 1e30f}) {
        SCOPED_TRACE(dpi);
        p->columnDPI = dpi;
        // Cleared on each pass, or the code left by the previous DPI would satisfy the check.
        rastClearError();
        EXPECT_EQ(scMakePage(p.get(), 0), nullptr);
        EXPECT_EQ(rastErrorCode, RAST_ERR_RANGE);
    }
    EXPECT_EQ(scMakePage(nullptr, 0), nullptr);
    // No clearing is needed before this one: the code left by the loop is RAST_ERR_RANGE, so
    // RAST_ERR_IMAGE can only come from the null picture.
    EXPECT_EQ(rastErrorCode, RAST_ERR_IMAGE);
    scReleasePage(nullptr);
}

/* ---- object lists and grid queries ---- */

class Lists : public TidyTest {
  protected:
    void SetUp() override {
        TidyTest::SetUp();
        // A blank picture yields no objects of its own, so the queries can find only what a test
        // adds. At 100 DPI the 200 x 200 page has 10 x 10 cells.
        picture.reset(refmodel::toPicture(Bitmap(200, 200)));
        picture->columnDPI = 100; /* cells of 20 pixels */
        page = scMakePage(picture.get(), 4);
        ASSERT_TRUE(page);
    }
    void TearDown() override {
        // The order matters: the page refers to the picture and goes first, and the base fixture
        // comes down last.
        scReleasePage(page);
        picture.reset();
        TidyTest::TearDown();
    }
    /* Registers an object of the box and class in the page's grid as the grid would. */
    ScObject* add(int x0, int y0, int x1, int y1, uint8_t cls) {
        // The grid is built on the first add, from an emptied object list, so it starts with empty
        // cells. A test that queries before adding anything would have no cells.
        if (!page->grid.cells) {
            page->ladder->objects = nullptr;
            EXPECT_EQ(scBuildObjectGrid(page->ladder, 0, 0, 1000, &page->grid), 1);
        }
        auto* o = static_cast<ScObject*>(AllocRastMemoryZeroed(1, sizeof(ScObject)));
        o->xmin = x0, o->ymin = y0, o->xmax = x1, o->ymax = y1, o->cls = cls;
        // An object belongs to the single cell holding its top-left corner, however far it
        // extends: a box from (5, 5) to (90, 12) is listed in cell (0, 0) alone.
        ScGridCell& cell = page->grid.cells[(y0 / 20) * page->grid.columns + x0 / 20];
        o->next = cell.objects;
        cell.objects = o;
        // The cell records how far its objects reach, measured from the cell's own origin: for x
        // from 45 to 46 the origin is 45 / 20 * 20 = 40 and the reach 6. The larger value is kept,
        // so a small object added later can't hide a wide one.
        cell.right = std::max<int16_t>(cell.right, int16_t(x1 - x0 / 20 * 20));
        cell.below = std::max<int16_t>(cell.below, int16_t(y1 - y0 / 20 * 20));
        return o;
    }
    // Returns a copy sorted by address, so that tests compare which objects were found and not the
    // order of the search, and the result outlives the next use of the list.
    std::vector<ScObject*> query(ObjectList* list, int x0, int y0, int x1, int y1, int margin,
                                 int inside, int mask) {
        EXPECT_EQ(QueryObjectGrid(&page->grid, x0, y0, x1, y1, margin, list, inside, mask), 1);
        std::vector<ScObject*> out(list->items, list->items + list->count);
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<ScObject*> sorted(std::vector<ScObject*> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    refmodel::PicturePtr picture;
    ScPage* page = nullptr;
};

TEST_F(Lists, ListsAreReusedAndGrow) {
    ObjectList* a = TakeObjectList(page);
    ObjectList* b = TakeObjectList(page);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    // A new list has no items array yet; the first object found makes it allocate one.
    EXPECT_EQ(std::make_tuple(a->inUse, a->count, a->capacity, a->growth, a->items),
              std::make_tuple(1, 0, 0, SC_LIST_GROWTH, (ScObject**)nullptr));
    /* 2500 objects in one cell: the items grow by the step */
    std::vector<ScObject*> many;
    for (int i = 0; i < 2500; i++)
        many.push_back(add(45, 45, 46, 46, 0));
    EXPECT_EQ(query(a, 40, 40, 59, 59, 0, 1, 0), sorted(many));
    // The capacity grows in whole steps, so 2500 objects leave room for 3000.
    EXPECT_EQ(a->capacity, 3000);
    ReleaseObjectList(a);
    ObjectList* again = TakeObjectList(page);
    EXPECT_EQ(again, a) << "a released list is taken again";
    // Releasing empties the list but keeps its array, so the next user starts with room for 3000
    // without allocating.
    EXPECT_EQ(std::make_tuple(again->count, again->capacity), std::make_tuple(0, 3000));
    ReleaseObjectList(b);
    ReleaseObjectList(again);
    ReleaseObjectList(nullptr);
    EXPECT_EQ(TakeObjectList(nullptr), nullptr);
}

// The mask names the class bits an object may carry, and one bit outside it excludes the object:
// class 10 fails mask 8 but passes mask 10, and class 0 passes every mask. The margin widens only
// the search for cells. The wide box overlaps the window from x = 20, but it's listed in column 0,
// so it's found only when a margin of 20 moves the first column searched from 1 to 0.
TEST_F(Lists, QueriesByWindowClassAndMargin) {
    ScObject* plain = add(30, 30, 35, 35, 0);
    ScObject* mark = add(40, 30, 45, 35, 8);
    ScObject* gone = add(50, 30, 55, 35, 2);
    ScObject* both = add(60, 30, 65, 35, 8 | 2);
    ScObject* wide = add(5, 5, 90, 12, 0); /* from the top-left cell across the window */
    ScObject* corner = add(0, 0, 3, 3, 16);
    ObjectList* list = TakeObjectList(page);
    struct Case {
        const char* name;
        int x0, y0, x1, y1, margin, inside, mask;
        std::vector<ScObject*> found;
    } cases[] = {
        {"mask 0: class 0 only", 20, 20, 99, 99, 0, 0, 0, {plain}},
        {"mask 8: classes 0 and 8", 20, 20, 99, 99, 0, 0, 8, {plain, mark}},
        {"mask 10: 0, 2, 8 and 10", 20, 20, 99, 99, 0, 0, 10, {plain, mark, gone, both}},
        {"inside only", 32, 20, 99, 99, 0, 1, 10, {mark, gone, both}},
        {"overlapping", 32, 20, 99, 99, 0, 0, 10, {plain, mark, gone, both}},
        {"the margin reaches the cells above and left", 20, 10, 99, 99, 20, 0, 0, {plain, wide}},
        {"without it they are not searched", 20, 10, 99, 99, 0, 0, 0, {plain}},
        {"negative starts taken as 0", 0, 0, 10, 10, 50, 0, 16, {wide, corner}},
        {"ends past the grid are cut", 150, 150, 100000, 100000, 0, 0, 255, {}},
        {"a window off the grid to the left", -50, -50, -10, -10, 5, 0, 255, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(query(list, c.x0, c.y0, c.x1, c.y1, c.margin, c.inside, c.mask), sorted(c.found));
    }
    /* the same list twice: the second query's objects only */
    query(list, 20, 20, 99, 99, 0, 0, 10);
    // The wide box overlaps this window and its class passes, but it runs on to x = 90, so the
    // inside rule leaves it out.
    EXPECT_EQ(query(list, 0, 0, 10, 10, 0, 1, 16), (std::vector<ScObject*>{corner}));
    // A missing grid or list is a failure, answered with 0; a grid without cells is a successful
    // query that finds nothing.
    EXPECT_EQ(QueryObjectGrid(nullptr, 0, 0, 1, 1, 0, list, 0, 0), 0);
    EXPECT_EQ(QueryObjectGrid(&page->grid, 0, 0, 1, 1, 0, nullptr, 0, 0), 0);
    ScGrid empty{};
    EXPECT_EQ(QueryObjectGrid(&empty, 0, 0, 1, 1, 0, list, 0, 0), 1);
    EXPECT_EQ(list->count, 0);
    ReleaseObjectList(list);
}

TEST_F(Lists, AListThatCannotGrowAnswersZero) {
    add(45, 45, 46, 46, 0);
    // The list is taken before the failure is armed, so the allocation that fails is the one for
    // its items, needed for the first object found.
    ObjectList* list = TakeObjectList(page);
    heapFailAfter(1);
    rastClearError();
    EXPECT_EQ(QueryObjectGrid(&page->grid, 0, 0, 99, 99, 0, list, 0, 0), 0);
    heapFailAfter(0);
    EXPECT_EQ(rastErrorCode, RAST_ERR_MEMORY);
    EXPECT_EQ(list->count, 0);
    ReleaseObjectList(list);
}

/* ---- the report ---- */

class Report : public TidyLogTest {};

// Kept outside the test because the hook is a lambda without captures and can't reach the test's
// local variables.
std::vector<std::pair<int32_t, std::string>> hooked;

TEST_F(Report, AReportUnderTheUnwindingHookReturnsToItsCaller) {
    // Control has to come back here after a fatal-level report; the checks that follow wouldn't
    // run otherwise. The level is 6, which is stored as the last error code.
    scReportError("objectr2v", 42, "VrObjectGrabber - Insufficient memory");
    EXPECT_EQ(vrState.report.lastErrorCode, 6);
    std::ifstream log(VR_LOG_FILE);
    std::stringstream text;
    text << log.rdbuf();
    // The name and line given to the call must appear in the log text; searching for them leaves
    // the rest of the log entry free.
    EXPECT_NE(text.str().find("in objectr2v, line 42 (fatal error level)"), std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("     VrObjectGrabber - Insufficient memory"), std::string::npos);
    /* an installed hook sees level 6 and the message, and returns */
    hooked.clear();
    VrSetErrorHook([](int32_t level, const char* message, const void*, int32_t) {
        hooked.emplace_back(level, message);
    });
    scReportError("deskew", 7, "vrobjsch - Insufficient memory");
    EXPECT_EQ(hooked, (std::vector<std::pair<int32_t, std::string>>{
                          {6, "vrobjsch - Insufficient memory"}}));
}

} // namespace
} // namespace tidy
