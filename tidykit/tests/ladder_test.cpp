/*
 * ladder_test.cpp - the resolution ladder and the object grid: every level's objects are the
 * reference objects of its picture scaled back to page pixels and cover the objects of level 0
 * they came from; the level made from boxes; finding levels; failures that leave nothing; the
 * grid's cells, order and refusals.
 */
#include <array>
#include <limits>
#include <random>

#include "a0page.h"
#include "rastdraw.h"
#include "tidytest.h"
#include "tpxform.h"

namespace tidy {
namespace {

class Ladder : public TidyTest {};

/* Level k's objects are the reference objects of its own picture, scaled back. */
void expectScaledReference(const ScLevel* level) {
    SCOPED_TRACE(testing::Message() << "level " << level->level);
    Bitmap b = refmodel::fromPicture(level->picture);
    std::vector<RefObject> expected;
    int64_t u = int64_t{1} << level->level;
    for (RefObject o : labelWindow(b, wholeOf(b)).objects) {
        o.xmin = int(o.xmin * u), o.ymin = int(o.ymin * u);
        o.xmax = int(o.xmax * u + u - 1), o.ymax = int(o.ymax * u + u - 1);
        o.mass = long(o.mass * u * u);
        expected.push_back(o);
    }
    std::vector<RefObject> ours;
    int n = 0;
    for (const ScObject* o = level->objects; o; o = o->next, n++) {
        ASSERT_LT(n, level->count);
        EXPECT_EQ(level->array[n], o) << "the array holds the list in order";
        EXPECT_EQ(o->width, o->xmax - o->xmin + 1);
        EXPECT_EQ(o->height, o->ymax - o->ymin + 1);
        ours.push_back({o->xmin, o->ymin, o->xmax, o->ymax, o->mass, 0, 0});
    }
    EXPECT_EQ(n, level->count);
    auto box = [](const RefObject& o) {
        return std::make_tuple(o.xmin, o.ymin, o.xmax, o.ymax, o.mass);
    };
    std::vector<std::tuple<int, int, int, int, long>> a, e;
    for (auto& o : ours)
        a.push_back(box(o));
    for (auto& o : expected)
        e.push_back(box(o));
    std::sort(a.begin(), a.end());
    std::sort(e.begin(), e.end());
    EXPECT_EQ(a, e);
}

/* Every level-0 object lies within the page box of one object of the level. */
void expectCovers(const ScLevel* base, const ScLevel* level) {
    SCOPED_TRACE(testing::Message() << "level " << level->level);
    for (int i = 0; i < base->count; i++) {
        const ScObject* o = base->array[i];
        bool covered = false;
        for (int j = 0; j < level->count && !covered; j++) {
            const ScObject* c = level->array[j];
            covered = c->xmin <= o->xmin && c->xmax >= o->xmax && c->ymin <= o->ymin &&
                      c->ymax >= o->ymax;
        }
        ASSERT_TRUE(covered) << "object " << o->xmin << "," << o->ymin << " - " << o->xmax << ","
                             << o->ymax;
    }
}

TEST_F(Ladder, LevelsAreTheirPicturesObjectsInPagePixelsAndCoverLevelZero) {
    std::vector<Bitmap> pages;
    for (uint32_t seed = 1; seed <= 3; seed++)
        pages.push_back(refmodel::randomBitmap(150 + 37 * int(seed), 210 - 11 * int(seed), seed));
    pages.push_back(bitmapOf(makeA0Page(2, 900, 1300)));
    for (const Bitmap& b : pages) {
        refmodel::PicturePtr p(refmodel::toPicture(b));
        p->columnDPI = p->rowDPI = 400;
        ScLevel* ladder = scBuildLadder(p.get(), 1, 0);
        ASSERT_TRUE(ladder);
        ASSERT_TRUE(scAddLevel(ladder, 3, 0));
        EXPECT_EQ(ladder->picture, p.get());
        EXPECT_EQ(ladder->level, 0);
        expectScaledReference(ladder);
        int levels = 1;
        for (const ScLevel* l = ladder->next; l; l = l->next, levels++) {
            EXPECT_EQ(l->prev->next, l);
            EXPECT_GT(l->level, l->prev->level);
            expectScaledReference(l);
            expectCovers(ladder, l);
        }
        EXPECT_EQ(levels, 3);
        scFreeLadder(ladder->next->next); /* from any level */
    }
}

/* A level leaving out the small components that lie apart holds the objects of the whole level
 * in their order, every one larger than the bound among them, field for field; the specks alone
 * are gone.  Specks 1 to 5 pixels off a rule reduce into boxes that reach the rule's pixels or
 * lie beside them, a blot one pixel over the bound and specks on the picture's edges stand
 * alone, two tall blots meet a rule beside them only in the far rows of their surround, and the
 * random pages hold black tiles and runs across tiles. */
TEST_F(Ladder, LevelLeavingSmallKeepsEveryOtherObjectAsItIs) {
    constexpr int32_t most = 16;
    Bitmap drawn(260, 300);
    drawn.fillRect(20, 100, 279, 101, 1);
    drawn.fillRect(100, 20, 101, 239, 1);
    for (int gap = 1; gap <= 5; gap++) {
        const int x = 20 + 14 * gap;
        drawn.fillRect(x, 99 - gap, x + gap % 3, 99 - gap, 1);                 /* above the rule */
        drawn.fillRect(x + 70, 102 + gap, x + 70, 103 + gap, 1);               /* below it */
        drawn.fillRect(102 + gap, 30 + 12 * gap, 102 + gap, 31 + 12 * gap, 1); /* right of */
    }
    /* tall blots whose surround at level 1 meets a rule only in its eighth row, in one tile
     * and across a tile row: the rule joins the blot there, so clearing the blot cuts it */
    for (const int y : {40, 64}) {
        drawn.fillRect(160, y, 163, y + 13, 1);
        drawn.fillRect(165, y + 11, 250, y + 11, 1);
    }
    drawn.fillRect(180, 160, 180 + most, 170, 1);               /* a blot past the bound */
    std::vector<std::array<int, 4>> alone{{200, 200, 211, 211}, /* a blot within it */
                                          {0, 0, 1, 1},
                                          {299, 259, 299, 259},
                                          {299, 0, 299, 2}};
    for (int k = 0; k < 6; k++)
        alone.push_back({130 + 19 * k, 140 + (k % 2) * 9, 130 + 19 * k + k % 3, 141 + (k % 2) * 9});
    for (const auto& a : alone)
        drawn.fillRect(a[0], a[1], a[2], a[3], 1);
    std::vector<Bitmap> pages{drawn};
    std::mt19937 rng(7);
    Bitmap specks(400, 416);
    for (int k = 0; k < 900; k++) {
        const int x = int(rng() % 416), y = int(rng() % 400);
        specks.fillRect(x, y, x + int(rng() % 3), y + int(rng() % 3), 1);
    }
    specks.drawLine(3, 390, 410, 12, 1);
    pages.push_back(specks);
    for (uint32_t seed = 1; seed <= 3; seed++)
        pages.push_back(refmodel::randomBitmap(150 + 37 * int(seed), 210 - 11 * int(seed), seed));
    auto fields = [](const ScObject* o) {
        return std::vector<int64_t>{o->xmin,    o->ymin, o->xmax,       o->ymax,    o->width,
                                    o->height,  o->mass, o->perimeter,  o->numcols, o->pctShort,
                                    o->mpRatio, o->cls,  o->topRunStart};
    };
    for (size_t n = 0; n < pages.size(); n++) {
        SCOPED_TRACE(testing::Message() << "page " << n);
        refmodel::PicturePtr p(refmodel::toPicture(pages[n]));
        p->columnDPI = p->rowDPI = 300;
        ScLevel* whole = scBuildLadder(p.get(), 1, 0);
        ScLevel* base = scBuildLadder(p.get(), 0, 0);
        ASSERT_TRUE(whole && base);
        const ScLevel* leaving = scAddLevelLeavingSmall(base, 1, 0, most);
        ASSERT_TRUE(leaving);
        const ScLevel* all = whole->next;
        int32_t j = 0;
        for (int32_t i = 0; i < all->count; i++) {
            const ScObject* o = all->array[i];
            const bool kept = j < leaving->count && fields(leaving->array[j]) == fields(o);
            if (o->width > most || o->height > most) {
                ASSERT_TRUE(kept) << "object at " << o->xmin << "," << o->ymin;
            }
            j += kept ? 1 : 0;
        }
        EXPECT_EQ(j, leaving->count) << "an object of no whole level's";
        for (int32_t i = 0; n == 0 && i < leaving->count; i++) {
            const ScObject* o = leaving->array[i];
            for (const auto& a : alone)
                EXPECT_FALSE(o->xmin >= a[0] - 2 && o->xmax <= a[2] + 2 && o->ymin >= a[1] - 3 &&
                             o->ymax <= a[3] + 3)
                    << "kept at " << o->xmin << "," << o->ymin;
        }
        scFreeLadder(whole);
        scFreeLadder(base);
    }
}

/* Level 2 is the reduced mask of the boxes of the unclassified objects that have a side
 * strictly between 9 pixels and half an inch. */
TEST_F(Ladder, LevelTwoIsMadeFromBoxes) {
    Bitmap b(200, 240);
    b.fillRect(4, 4, 8, 8, 1);     /* 5 x 5: too small */
    b.fillRect(20, 20, 39, 39, 1); /* ring of 20 x 20: its box is filled */
    b.fillRect(21, 21, 38, 38, 0);
    b.fillRect(100, 10, 199, 19, 1);   /* 100 x 10: the height qualifies */
    b.fillRect(20, 100, 119, 199, 1);  /* 100 x 100: too large at 100 dpi */
    b.fillRect(160, 100, 179, 119, 1); /* 20 x 20, given class 2 below */
    refmodel::PicturePtr p(refmodel::toPicture(b));
    p->columnDPI = p->rowDPI = 100;
    ScLevel* ladder = scBuildLadder(p.get(), 0, 0);
    ASSERT_TRUE(ladder);
    ASSERT_EQ(ladder->count, 5);
    for (int i = 0; i < ladder->count; i++)
        if (ladder->array[i]->xmin == 160) ladder->array[i]->cls = 2;
    ScLevel* two = scAddLevel(ladder, 2, 0);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->level, 2);
    EXPECT_EQ(two->picture->rows, 51u);
    EXPECT_EQ(two->picture->columns, 61u);
    std::vector<std::tuple<int, int, int, int, int>> boxes;
    for (const ScObject* o = two->objects; o; o = o->next)
        boxes.push_back({o->xmin, o->ymin, o->xmax, o->ymax, o->mass});
    std::sort(boxes.begin(), boxes.end());
    /* the ring became a block (a reduction counts a row on a boundary in both rows it
     * bounds); the class-2 square, the speck and the large block are gone */
    EXPECT_EQ(boxes, (std::vector<std::tuple<int, int, int, int, int>>{
                         {20, 16, 39, 39, 6 * 5 * 16}, {100, 8, 199, 19, 3 * 25 * 16}}));
    EXPECT_EQ(scAddLevel(ladder, 2, 0), two) << "an existing level is returned";
    scFreeLadder(ladder);
}

/* Level 2's picture, made at the reduced size, is pixel for pixel the page with the boxes
 * filled and then reduced, on widths whose column reduction is not an exact quarter (the A4
 * and A0 widths among them), with boxes on the last row and column, and from level 1's boxes,
 * which may reach past the page. */
TEST_F(Ladder, LevelTwoIsTheFilledPageReduced) {
    struct Case {
        int rows, columns, dpi, from; /* from: the level the boxes come from */
    } cases[] = {{200, 240, 100, 0},  {333, 1001, 300, 0}, {97, 2480, 300, 0}, {130, 13244, 400, 0},
                 {61, 18720, 400, 0}, {45, 33, 300, 0},    {150, 301, 200, 1}, {99, 2479, 300, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.rows << " x " << c.columns << " from level " << c.from);
        std::mt19937 rng(uint32_t(c.rows * 7 + c.columns));
        Bitmap b(c.rows, c.columns);
        for (int n = 0; n < c.rows * c.columns / 400; n++) {
            int w = 2 + int(rng() % 40), h = 2 + int(rng() % 40);
            int x = int(rng() % uint32_t(c.columns)), y = int(rng() % uint32_t(c.rows));
            int x1 = std::min(x + w, c.columns - 1), y1 = std::min(y + h, c.rows - 1);
            b.fillRect(x, y, x1, y1, 1);
            if (rng() % 2 && x1 - x > 2 && y1 - y > 2) b.fillRect(x + 1, y + 1, x1 - 1, y1 - 1, 0);
        }
        b.fillRect(c.columns - 12, c.rows - 11, c.columns - 1, c.rows - 1, 1);
        refmodel::PicturePtr p(refmodel::toPicture(b));
        p->columnDPI = p->rowDPI = float(c.dpi);
        ScLevel* ladder = scBuildLadder(p.get(), c.from, 0);
        ASSERT_TRUE(ladder);
        ScLevel* below = c.from == 1 ? ladder->next : ladder;
        for (int i = 4; i < below->count; i += 5)
            below->array[i]->cls = 2;
        TPicture* filled = rastAllocRegisterImage(p.get());
        ASSERT_TRUE(filled);
        const RastGC ink{1, 0, 1};
        for (int i = 0; i < below->count; i++) {
            const ScObject* o = below->array[i];
            bool mid =
                (o->height > 9 && o->height < c.dpi / 2) || (o->width > 9 && o->width < c.dpi / 2);
            if (o->cls != 0 || !mid) continue;
            GeoExtents box{double(o->xmin), double(o->ymin),
                           double(std::min(o->xmax, c.columns - 1)),
                           double(std::min(o->ymax, c.rows - 1))};
            ASSERT_TRUE(rastDrawFilledRectangle(filled, &box, &ink));
        }
        refmodel::PicturePtr expected(rastScaleImage(filled, 0.25, 0.25, 0));
        ASSERT_TRUE(expected);
        ScLevel* two = scAddLevel(ladder, 2, 0);
        ASSERT_TRUE(two);
        EXPECT_EQ(std::make_pair(two->picture->rows, two->picture->columns),
                  std::make_pair(expected->rows, expected->columns));
        EXPECT_EQ(std::make_pair(two->picture->columnDPI, two->picture->rowDPI),
                  std::make_pair(expected->columnDPI, expected->rowDPI));
        Bitmap ours = refmodel::fromPicture(two->picture),
               theirs = refmodel::fromPicture(expected.get());
        EXPECT_GT(theirs.count(), 0);
        EXPECT_TRUE(ours == theirs);
        scFreeLadder(ladder);
    }
}

/* A box mask made at the reduced size is pixel for pixel the page with the boxes filled and
 * then reduced, for the reductions the steps use, on widths that are not a multiple of the
 * reduction (the A4 and A0 widths among them), with boxes on the last row and column; a page
 * too small to reduce is refused as the scaler refuses it. */
TEST_F(Ladder, ReducedBoxMasksAreTheFilledPageReduced) {
    struct Case {
        int rows, columns, k;
    } cases[] = {{200, 240, 2},  {333, 1001, 3}, {97, 2480, 3},  {130, 13244, 4},
                 {61, 18720, 4}, {45, 33, 2},    {300, 2479, 4}, {64, 16, 4},
                 {40, 17, 3},    {20, 15, 4},    {15, 400, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.columns << " by 2^" << c.k);
        std::mt19937 rng(uint32_t(c.rows * 7 + c.columns + c.k));
        std::vector<GeoExtents> boxes;
        for (int n = 0; n < std::max(c.rows * c.columns / 300, 8); n++) {
            int x = int(rng() % uint32_t(c.columns)), y = int(rng() % uint32_t(c.rows));
            int x1 = std::min(x + int(rng() % 40), c.columns - 1);
            int y1 = std::min(y + int(rng() % 40), c.rows - 1);
            boxes.push_back({double(x), double(y), double(x1), double(y1)});
        }
        boxes.push_back(
            {double(c.columns - 1), double(c.rows - 1), double(c.columns - 1), double(c.rows - 1)});
        refmodel::PicturePtr p(refmodel::toPicture(Bitmap(c.rows, c.columns)));
        p->columnDPI = p->rowDPI = 300;
        TPicture* filled = rastAllocRegisterImage(p.get());
        ASSERT_TRUE(filled);
        const RastGC ink{1, 0, 1};
        for (const GeoExtents& box : boxes)
            ASSERT_TRUE(rastDrawFilledRectangle(filled, &box, &ink));
        const double scale = 1.0 / double(1 << c.k);
        refmodel::PicturePtr expected(rastScaleImage(filled, scale, scale, 1));
        FreeTPicture(filled);
        refmodel::PicturePtr ours(
            scReducedBoxMask(p.get(), c.k, boxes.data(), int64_t(boxes.size())));
        ASSERT_EQ(ours == nullptr, expected == nullptr);
        if (!expected) continue;
        EXPECT_EQ(std::make_tuple(ours->rows, ours->columns, ours->columnDPI, ours->rowDPI),
                  std::make_tuple(expected->rows, expected->columns, expected->columnDPI,
                                  expected->rowDPI));
        EXPECT_TRUE(refmodel::fromPicture(ours.get()) == refmodel::fromPicture(expected.get()));
    }
}

TEST_F(Ladder, FindingLevels) {
    refmodel::PicturePtr p(refmodel::toPicture(refmodel::randomBitmap(64, 64, 1)));
    ScLevel* l0 = scBuildLadder(p.get(), 1, 0);
    ASSERT_TRUE(l0);
    ScLevel* l1 = l0->next;
    ScLevel* l3 = scAddLevel(l1, 3, 0);
    ASSERT_TRUE(l3);
    ASSERT_EQ(l1->next, l3);
    struct Case {
        ScLevel* from;
        int k;
        ScLevel* found;
    } cases[] = {{l0, 2, l3},  {l3, 2, l1}, {l1, 1, l1}, {l0, 5, l3},
                 {l3, -1, l0}, {l3, 3, l3}, {l1, 0, l0}, {l0, 0, l0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from->level << " to " << c.k);
        EXPECT_EQ(scFindLevel(c.from, c.k), c.found);
    }
    EXPECT_EQ(scFindLevel(nullptr, 1), nullptr);
    /* a level between others goes in its place */
    ScLevel* l2 = scAddLevel(l3, 2, 0);
    ASSERT_TRUE(l2);
    EXPECT_EQ(std::make_tuple(l1->next, l2->prev, l2->next, l3->prev),
              std::make_tuple(l2, l1, l3, l2));
    EXPECT_EQ(scAddLevel(l3, 0, 0), l0);
    EXPECT_EQ(scAddLevel(l0, SC_LEVEL_MAX + 1, 0), nullptr);
    EXPECT_EQ(scAddLevel(l0, -1, 0), nullptr);
    EXPECT_EQ(scBuildLadder(p.get(), -1, 0), nullptr);
    EXPECT_EQ(scBuildLadder(nullptr, 0, 0), nullptr);
    EXPECT_EQ(scGrabLevelObjects(nullptr, 0), 0);
    scFreeLadder(l2);
    scFreeLadder(nullptr);
}

/* A ladder whose allocations fail in turn is either whole or not there, with nothing left. */
TEST_F(Ladder, MemoryRunningOut) {
    refmodel::PicturePtr p(refmodel::toPicture(refmodel::randomBitmap(300, 200, 3)));
    p->columnDPI = 200;
    long blocks = heapLiveBlocks(rastHeap), heaps = heapLiveHeaps();
    heapResetAllocCount();
    ScLevel* whole = scBuildLadder(p.get(), 2, 0);
    long needed = heapAllocCount();
    ASSERT_TRUE(whole);
    ASSERT_TRUE(whole->next);
    int counts[2] = {whole->count, whole->next->count};
    scFreeLadder(whole);
    for (long n = 1; n <= needed; n++) {
        SCOPED_TRACE(n);
        heapFailAfter(n);
        ScLevel* ladder = scBuildLadder(p.get(), 2, 0);
        heapFailAfter(0);
        if (ladder) {
            EXPECT_EQ(ladder->count, counts[0]);
            ASSERT_TRUE(ladder->next);
            EXPECT_EQ(ladder->next->count, counts[1]);
        }
        scFreeLadder(ladder);
        EXPECT_EQ(heapLiveBlocks(rastHeap), blocks);
        EXPECT_EQ(heapLiveHeaps(), heaps);
    }
}

/* ---- the grid ---- */

class Grid : public TidyTest {};

/* A level 0 of boxes given as (x, y, width, height), in list order, on a page of the size. */
struct BoxLevel {
    refmodel::PicturePtr picture;
    ScLevel* level = nullptr;
    BoxLevel(int rows, int columns, float dpi, const std::vector<std::array<int, 4>>& boxes) {
        Bitmap b(rows, columns);
        picture.reset(refmodel::toPicture(b));
        picture->columnDPI = dpi;
        level = scBuildLadder(picture.get(), 0, 0);
        EXPECT_TRUE(level);
        /* objects of the wanted shapes, linked in the given order */
        ScObject* prev = nullptr;
        for (const auto& box : boxes) {
            auto* o = static_cast<ScObject*>(AllocRastMemoryZeroed(1, sizeof(ScObject)));
            *o = ScObject{};
            o->xmin = box[0], o->ymin = box[1], o->width = box[2], o->height = box[3];
            o->xmax = box[0] + box[2] - 1, o->ymax = box[1] + box[3] - 1;
            o->prev = prev;
            (prev ? prev->next : level->objects) = o;
            prev = o;
        }
    }
    ~BoxLevel() { scFreeLadder(level); }
};

std::vector<int> xminsOf(const ScObject* o) {
    std::vector<int> out;
    for (; o; o = o->next) {
        if (o->next) {
            EXPECT_EQ(o->next->prev, o);
        }
        out.push_back(o->xmin);
    }
    return out;
}

TEST_F(Grid, CellsListTheirObjectsInReverseOrder) {
    /* dpi 100: cells of 20 pixels, 5 columns and 3 rows over 100 x 50 */
    BoxLevel page(50, 100, 100.5f,
                  {{1, 1, 5, 5},
                   {3, 2, 4, 4},
                   {5, 0, 3, 3},
                   {45, 25, 8, 8},
                   {21, 1, 2, 1},
                   {60, 5, 30, 3},
                   {19, 19, 2, 2},
                   {0, 40, 1, 1}});
    ScGrid grid{};
    ASSERT_EQ(scBuildObjectGrid(page.level, 0, 2, 20, &grid), 1);
    EXPECT_EQ(
        std::make_tuple(grid.cellWidth, grid.cellHeight, grid.columns, grid.rows, grid.cellCount),
        std::make_tuple(20, 20, 5, 3, 15));
    EXPECT_EQ(xminsOf(grid.cells[0].objects), (std::vector<int>{19, 5, 3, 1}));
    EXPECT_EQ(xminsOf(grid.cells[1 * 5 + 2].objects), (std::vector<int>{45}));
    EXPECT_EQ(xminsOf(page.level->large), (std::vector<int>{60})) << "30 wide: not below 20";
    for (int c : {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14})
        EXPECT_EQ(grid.cells[c].objects, nullptr) << "cell " << c << " (lower than 2: no list)";
    EXPECT_EQ(page.level->objects, nullptr);
    scFreeObjectGrid(&grid);
    EXPECT_EQ(grid.cells, nullptr);
    scFreeObjectGrid(nullptr);
}

/* Queries of a grid built from objects, which passes over the cells whose objects all end
 * before the window, find in each cell's order exactly the objects a look at every object
 * finds: on windows and margins at random, with objects ending on the window's first column
 * and row, after unlinks, and for objects inside the window too. */
TEST_F(Grid, QueriesFindWhatEveryObjectTestedFinds) {
    std::mt19937 rng(7);
    std::vector<std::array<int, 4>> boxes;
    for (int i = 0; i < 400; i++) /* up to 3 cells wide or high: they reach past their cell */
        boxes.push_back(
            {int(rng() % 300), int(rng() % 200), 1 + int(rng() % 60), 1 + int(rng() % 60)});
    BoxLevel page(200, 300, 100.5f, boxes); /* cells of 20 pixels */
    std::vector<ScObject*> all;
    for (ScObject* o = page.level->objects; o; o = o->next)
        all.push_back(o);
    ScGrid grid{};
    ASSERT_EQ(scBuildObjectGrid(page.level, 0, 1, 1000, &grid), 1);
    ObjectList list{};
    list.growth = SC_LIST_GROWTH;
    auto expect = [&](int x0, int y0, int x1, int y1, int margin, int inside) {
        ASSERT_EQ(QueryObjectGrid(&grid, x0, y0, x1, y1, margin, &list, inside, 0), 1);
        std::vector<ScObject*> ours(list.items, list.items + list.count), theirs;
        /* every object, in the order of the cells and of each cell's list */
        for (int r = std::max(y0 - margin, 0) / 20; r <= std::min(y1 / 20, grid.rows - 1); r++)
            for (int c = std::max(x0 - margin, 0) / 20; c <= std::min(x1 / 20, grid.columns - 1);
                 c++)
                for (ScObject* o = grid.cells[r * grid.columns + c].objects; o; o = o->next)
                    if (inside ? o->xmin >= x0 && o->xmax <= x1 && o->ymin >= y0 && o->ymax <= y1
                               : o->xmin <= x1 && o->xmax >= x0 && o->ymin <= y1 && o->ymax >= y0)
                        theirs.push_back(o);
        ASSERT_EQ(ours, theirs) << x0 << "," << y0 << " - " << x1 << "," << y1 << " margin "
                                << margin << (inside ? " inside" : "");
    };
    for (int round = 0; round < 2; round++) {
        for (int q = 0; q < 500; q++) {
            int x0 = int(rng() % 320) - 10, y0 = int(rng() % 220) - 10;
            expect(x0, y0, x0 + int(rng() % 80), y0 + int(rng() % 80), int(rng() % 70),
                   int(rng() % 4 == 0));
        }
        /* windows starting on the last column and row of each object */
        for (const ScObject* o : all) {
            expect(o->xmax, o->ymin, o->xmax + 5, o->ymax, 60, 0);
            expect(o->xmin, o->ymax, o->xmax, o->ymax + 5, 60, 0);
        }
        for (size_t i = 0; i < all.size(); i += 3) /* the second round after unlinks */
            scUnlinkGridObject(&grid, all[i]);
    }
    heapFree(rastHeap, list.items);
    scFreeObjectGrid(&grid);
}

/* The build's speck counts are those of each cell's list: an object with a side at the limit,
 * one lower than the least height (in no list) or a large one (in no cell) is not counted, and
 * a crowded cell's count stops at the largest it holds.  A grid built without a limit counts
 * none, and the counts no longer hold once an object leaves the grid. */
TEST_F(Grid, BuildCountsEachCellsSpecks) {
    constexpr int limit = 5;
    std::mt19937 rng(11);
    std::vector<std::array<int, 4>> boxes;
    for (int i = 0; i < 600; i++)
        boxes.push_back(
            {int(rng() % 300), int(rng() % 200), 1 + int(rng() % 8), 1 + int(rng() % 8)});
    boxes.push_back({250, 150, 30, 2});
    for (int i = 0; i < INT16_MAX + 3; i++) /* one cell's */
        boxes.push_back({41, 21, 2, 2});
    BoxLevel page(200, 300, 100.5f, boxes); /* cells of 20 pixels */
    ScGrid grid{};
    ASSERT_EQ(scBuildObjectGridCountingSpecks(page.level, 0, 2, 20, limit, &grid), 1);
    EXPECT_EQ(grid.speckLimit, limit);
    for (int i = 0; i < grid.cellCount; i++) {
        int n = 0;
        for (const ScObject* o = grid.cells[i].objects; o; o = o->next)
            n += std::max(o->width, o->height) < limit ? 1 : 0;
        EXPECT_EQ(grid.cells[i].speckCount, std::min(n, INT16_MAX)) << "cell " << i;
    }
    EXPECT_EQ(grid.cells[1 * grid.columns + 2].speckCount, INT16_MAX);
    scUnlinkGridObject(&grid, grid.cells[1 * grid.columns + 2].objects);
    EXPECT_EQ(grid.speckLimit, 0);
    scFreeObjectGrid(&grid);

    BoxLevel plain(50, 100, 100.5f, {{1, 1, 2, 2}, {3, 3, 1, 1}});
    ASSERT_EQ(scBuildObjectGrid(plain.level, 0, 1, 20, &grid), 1);
    EXPECT_EQ(std::make_pair(grid.speckLimit, int(grid.cells[0].speckCount)), std::make_pair(0, 0));
    scFreeObjectGrid(&grid);
}

/* An object goes on the cell its box's corner lies in when that corner lies on a cell's first
 * or last column or row, whatever the cells' size. */
TEST_F(Grid, CornersOnCellEdgesGoToTheirCells) {
    for (float dpi : {100.5f, 150.0f, 300.0f, 333.0f, 600.0f}) {
        const int cell = int(dpi) / tidyState.params.gridDivisor, side = 6 * cell;
        std::vector<std::array<int, 4>> boxes;
        for (int k = 1; k < 6; k++)
            for (int dx : {-1, 0, 1})
                for (int dy : {-1, 0, 1})
                    boxes.push_back({k * cell + dx, (6 - k) * cell + dy, 1, 1});
        BoxLevel page(side, side, dpi, boxes);
        ScGrid grid{};
        ASSERT_EQ(scBuildObjectGrid(page.level, 0, 1, 20, &grid), 1);
        ASSERT_EQ(grid.cellWidth, cell);
        size_t placed = 0;
        for (int r = 0; r < grid.rows; r++)
            for (int c = 0; c < grid.columns; c++)
                for (const ScObject* o = grid.cells[r * grid.columns + c].objects; o; o = o->next) {
                    EXPECT_EQ(std::make_pair(o->xmin / cell, o->ymin / cell), std::make_pair(c, r))
                        << "dpi " << dpi << ": " << o->xmin << ", " << o->ymin;
                    placed++;
                }
        EXPECT_EQ(placed, boxes.size()) << "dpi " << dpi;
        scFreeObjectGrid(&grid);
    }
}

TEST_F(Grid, TurnedGridsSwapTheSides) {
    BoxLevel page(50, 100, 100, {{1, 70, 5, 5}});
    ScGrid grid{};
    ASSERT_EQ(scBuildObjectGrid(page.level, 1, 1, 20, &grid), 1);
    EXPECT_EQ(std::make_tuple(grid.columns, grid.rows), std::make_tuple(3, 5));
    EXPECT_EQ(xminsOf(grid.cells[3 * 3].objects), (std::vector<int>{1}));
    scFreeObjectGrid(&grid);
    /* an object off the grid (not turned with it) is kept on the large list, not past it */
    BoxLevel flat(50, 100, 100, {{90, 0, 5, 5}});
    ASSERT_EQ(scBuildObjectGrid(flat.level, 1, 1, 20, &grid), 1);
    EXPECT_EQ(xminsOf(flat.level->large), (std::vector<int>{90}));
    scFreeObjectGrid(&grid);
}

TEST_F(Grid, CellsOfNoPixelsAreRefused) {
    for (float dpi : {4.9f, 0.0f, -300.0f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(dpi);
        BoxLevel page(50, 100, dpi, {{1, 1, 5, 5}});
        ScObject* list = page.level->objects;
        ScGrid grid{};
        rastClearError();
        EXPECT_EQ(scBuildObjectGrid(page.level, 0, 1, 20, &grid), 0);
        EXPECT_EQ(rastErrorCode, RAST_ERR_RANGE);
        EXPECT_EQ(page.level->objects, list) << "no list touched";
        EXPECT_EQ(grid.cells, nullptr);
    }
    BoxLevel page(50, 100, 300, {});
    tidyState.params.gridDivisor = 0;
    ScGrid grid{};
    EXPECT_EQ(scBuildObjectGrid(page.level, 0, 1, 20, &grid), 0);
    EXPECT_EQ(scBuildObjectGrid(nullptr, 0, 1, 20, &grid), 0);
    EXPECT_EQ(scBuildObjectGrid(page.level, 0, 1, 20, nullptr), 0);
}

} // namespace
} // namespace tidy
