/*
 * textrows_test.cpp - text size, row areas and row building on small drawn pages: the size
 * rules' worked examples, upright text, area edges and line marks; the choice of a row's
 * direction, what a growth takes and what it leaves, seeds; row lines and refitting; every
 * allocation failing in turn.  Each growth case is also run on the transposed page, where the
 * other growth must give the transposed result.
 */
#include <array>
#include <climits>
#include <set>

#include "textrow.h"
#include "tidytest.h"

namespace tidy {
namespace {

using Rect = std::array<int, 4>; /* x, y, width, height */

void block(Bitmap& b, const Rect& r) {
    b.fillRect(r[0], r[1], r[0] + r[2] - 1, r[1] + r[3] - 1, 1);
}

/* A one-pixel outline. */
void ring(Bitmap& b, const Rect& r) {
    block(b, r);
    b.fillRect(r[0] + 1, r[1] + 1, r[0] + r[2] - 2, r[1] + r[3] - 2, 0);
}

Bitmap transposed(const Bitmap& b) {
    Bitmap t(b.columns, b.rows);
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++)
            t.set(y, x, b.get(x, y));
    return t;
}

struct Box {
    int x0, y0, x1, y1;
    bool operator==(const Box& o) const {
        return std::tie(x0, y0, x1, y1) == std::tie(o.x0, o.y0, o.x1, o.y1);
    }
    bool operator<(const Box& o) const {
        return std::tie(x0, y0, x1, y1) < std::tie(o.x0, o.y0, o.x1, o.y1);
    }
    Box flipped() const { return {y0, x0, y1, x1}; }
};

void PrintTo(const Box& b, std::ostream* os) {
    *os << "(" << b.x0 << "," << b.y0 << " - " << b.x1 << "," << b.y1 << ")";
}

template <class T> Box boxOf(const T* o) {
    return {o->xmin, o->ymin, o->xmax, o->ymax};
}

class Rows : public TidyLogTest {
  protected:
    void TearDown() override {
        release();
        TidyLogTest::TearDown();
    }
    void release() {
        if (page) scReleasePage(page);
        page = nullptr;
        picture.reset();
        ASSERT_EQ(ZEL_initOGMMPool(), 1);
    }
    /* The page of the bitmap at dpi with its object grid, as the page pipeline makes it, and
     * with text sizes d, g, L when d is given. */
    void makePage(const Bitmap& b, int dpi, int d = 0, int g = 0, int L = 0) {
        release();
        picture.reset(refmodel::toPicture(b));
        ASSERT_TRUE(picture);
        picture->columnDPI = picture->rowDPI = float(dpi);
        page = scMakePage(picture.get(), 0);
        ASSERT_TRUE(page);
        ASSERT_EQ(
            scBuildObjectGrid(page->ladder, 0, 1, std::max(page->xmax, page->ymax), &page->grid),
            1);
        if (d) scStoreTextSizes(page, d, g, L);
    }
    /* The object of level 0 whose box holds the point. */
    ScObject* at(int x, int y) {
        for (int i = 0; i < page->objectCount; i++) {
            ScObject* o = page->objectArray[i];
            Box b = o->turned ? boxOf(o).flipped() : boxOf(o);
            if (x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1) return o;
        }
        ADD_FAILURE() << "no object at " << x << "," << y;
        return nullptr;
    }
    std::vector<TextRow*> rows() const {
        std::vector<TextRow*> out;
        for (TextRow* r = page->rows; r; r = r->next)
            out.push_back(r);
        return out;
    }
    /* Every row's list and count agree, its objects are row members out of the grid and in
     * no other row, and the page's count is the list's. */
    void expectRowsValid() {
        std::set<const ScObject*> inRows;
        int n = 0;
        for (TextRow* r = page->rows; r; r = r->next, n++) {
            if (r->next) {
                EXPECT_EQ(r->next->prev, r);
            }
            int count = 0;
            for (ScObject* o = r->objects; o; o = o->next, count++) {
                EXPECT_EQ(o->cls, SC_CLASS_ROW);
                EXPECT_EQ(o->taken, 0);
                EXPECT_TRUE(inRows.insert(o).second) << "an object in two rows";
                if (o->next) {
                    EXPECT_EQ(o->next->prev, o);
                }
            }
            EXPECT_EQ(count, r->objectCount);
        }
        EXPECT_EQ(n, page->rowCount);
        for (int i = 0; i < page->grid.cellCount; i++)
            for (ScObject* o = page->grid.cells[i].objects; o; o = o->next) {
                EXPECT_FALSE(inRows.count(o)) << "a row member left in the grid";
                EXPECT_EQ(o->taken, 0);
            }
        for (int i = 0; i < page->objectCount; i++)
            if (page->objectArray[i]->cls == SC_CLASS_ROW) {
                EXPECT_TRUE(inRows.count(page->objectArray[i]));
            }
    }
    refmodel::PicturePtr picture;
    ScPage* page = nullptr;
};

/* ---- text size ---- */

TEST(TextSize, FromThePeaks) {
    struct Case {
        const char* name;
        std::array<int32_t, 5> position, count;
        int32_t dpi, minText;
        ScTextSize size;
    } cases[] = {
        {"text mostly 25 px high at 300 dpi", {25}, {90}, 300, 10, {20, 25, 60, 3}},
        {"peaks 12 and 30 at 300 dpi", {12, 30}, {100, 50}, 300, 10, {20, 30, 60, 3}},
        {"the same at 200 dpi", {12, 30}, {100, 50}, 200, 6, {12, 30, 36, 2}},
        {"the higher peak second", {30, 12}, {100, 60}, 300, 10, {20, 30, 60, 3}},
        {"a second peak under half the first", {12, 30}, {100, 49}, 300, 10, {12, 12, 36, 2}},
        {"no second peak", {12, 0, 30}, {100, 0, 80}, 300, 10, {12, 30, 36, 2}},
        {"further peaks between l and 3d raise l",
         {14, 50, 20, 30, 45},
         {100, 60, 9, 9, 9},
         200,
         6,
         {14, 30, 42, 2}},
        {"a further peak below l leaves it",
         {14, 0, 12, 16},
         {100, 0, 9, 9},
         200,
         6,
         {14, 16, 42, 2}},
        {"g turns 3 at d 15", {15}, {40}, 300, 10, {15, 15, 45, 3}},
        {"d below the minimum text size", {4}, {40}, 300, 10, {20, 4, 60, 3}},
        {"no peaks at all", {0}, {0}, 300, 10, {20, 0, 60, 3}},
        {"d at dpi / 20 still merges", {10, 25}, {50, 40}, 200, 6, {17, 25, 51, 3}},
        {"d above dpi / 20 does not", {11, 25}, {50, 40}, 200, 6, {11, 25, 33, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScTextSize s = scTextSizeFromPeaks(c.position.data(), c.count.data(), c.dpi, c.minText);
        EXPECT_EQ(std::make_tuple(s.d, s.l, s.L, s.g),
                  std::make_tuple(c.size.d, c.size.l, c.size.L, c.size.g));
    }
}

using TextSizePage = Rows;

/* Words of blocks of the given heights (widths 14, 4 px apart), a word every 120 px, a line
 * every 70 px. */
Bitmap wordsPage(int rows, int columns, const std::vector<int>& heights) {
    Bitmap b(rows, columns);
    size_t i = 0;
    for (int y = 40; y + 40 < rows && i < heights.size(); y += 70)
        for (int x = 40; x + 120 < columns && i < heights.size(); x += 120)
            for (int k = 0; k < 5 && i < heights.size(); k++, i++)
                block(b, {x + 18 * k, y + 40 - heights[i], 14, heights[i]});
    return b;
}

/* Through the whole step: the histogram of the page's objects, its peaks and the estimates. */
TEST_F(TextSizePage, TheEstimatesOfAPage) {
    struct Case {
        const char* name;
        int dpi;
        std::vector<int> heights;
        std::array<int32_t, SC_TEXT_SIZES> sizes;
    } cases[] = {
        {"25 px high at 300 dpi",
         300,
         std::vector<int>(60, 25),
         {20, 17, 23, 60, 57, 63, 6, 4, 8, 10, 8, 12}},
        {"12 and half as many 30 at 300 dpi",
         300,
         {},
         {20, 17, 23, 60, 57, 63, 6, 4, 8, 10, 8, 12}},
        {"12 and half as many 30 at 200 dpi", 200, {}, {12, 10, 14, 36, 34, 38, 4, 4, 4, 6, 6, 6}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.heights.empty())
            for (int i = 0; i < 60; i++)
                c.heights.push_back(i % 3 == 2 ? 30 : 12);
        makePage(wordsPage(700, 800, c.heights), c.dpi);
        ASSERT_EQ(BuildTextRows(page), 1);
        EXPECT_EQ(std::vector<int32_t>(page->textSizes, page->textSizes + SC_TEXT_SIZES),
                  std::vector<int32_t>(c.sizes.begin(), c.sizes.end()));
    }
}

/* The size histogram counts every object of the grid when the page rectangle starts at the
 * origin, and only the unclassified objects wholly inside it otherwise. */
TEST_F(TextSizePage, WhatTheHistogramCounts) {
    Bitmap b(900, 700);
    auto line = [&](int x0, int x1, int y, int height, int n) {
        for (int x = x0; x + 10 <= x1 && n > 0; x += 14, n--)
            block(b, {x, y - height, 10, height});
    };
    for (int y = 60, left = 70; left > 0; y += 60, left -= 20)
        line(10, 290, y, 8, std::min(left, 20)); /* 70 outside the rectangle */
    for (int y = 60, left = 30; left > 0; y += 60, left -= 20)
        line(320, 690, y, 16, std::min(left, 20)); /* 30 inside */
    for (int y = 400, left = 50; left > 0; y += 60, left -= 20)
        line(320, 690, y, 24, std::min(left, 20)); /* 50 inside, line marks */
    for (int xmin : {0, 300}) {
        SCOPED_TRACE(xmin);
        makePage(b, 150);
        for (int i = 0; i < page->objectCount; i++)
            if (page->objectArray[i]->height == 24) page->objectArray[i]->cls = 8;
        page->xmin = xmin;
        ASSERT_EQ(BuildTextRows(page), 1);
        EXPECT_EQ(page->textSizes[SC_SIZE_D], xmin ? 16 : 8);
    }
}

/* Upright text: the sizes come from the widths, the areas are seeded upward first and every
 * row is stored turned; the page transposed gives the same rows lying. */
TEST_F(TextSizePage, UprightTextIsMeasuredByWidthAndStoredTurned) {
    Bitmap lying(500, 700);
    for (int y = 40; y < 400; y += 40)     /* 9 lines, 16 high */
        for (int x = 40; x < 600; x += 18) /* letters of 10 and 13, 2 px wide gaps */
            block(lying, {x, y, (x / 18) % 2 ? 10 : 13, 16});
    struct Result {
        std::vector<int32_t> sizes;
        std::vector<std::tuple<Box, int, int, int, int, int>> rows;
    };
    auto run = [&](const Bitmap& b, int turned) {
        makePage(b, 300);
        EXPECT_EQ(BuildTextRows(page), 1);
        Result r{std::vector<int32_t>(page->textSizes, page->textSizes + SC_TEXT_SIZES), {}};
        for (int i = 0; i < page->rowCount; i++) {
            const TextRow* row = page->rowArray[i];
            EXPECT_EQ(row->turned, turned);
            EXPECT_EQ(row->direction, turned ? SC_ROW_VERTICAL : SC_ROW_HORIZONTAL);
            for (const ScObject* o = row->objects; o; o = o->next)
                EXPECT_EQ(o->turned, turned);
            r.rows.emplace_back(boxOf(row), row->objectCount, row->charHeight, row->topLine,
                                row->baseLine, row->width);
        }
        std::sort(r.rows.begin(), r.rows.end());
        expectRowsValid();
        return r;
    };
    Result across = run(lying, 0);
    Result upward = run(transposed(lying), 1);
    EXPECT_EQ(across.sizes[SC_SIZE_D], 16);
    EXPECT_EQ(upward.sizes, across.sizes) << "measured by the widths";
    ASSERT_EQ(across.rows.size(), 9u);
    EXPECT_EQ(upward.rows, across.rows);
    EXPECT_EQ(std::get<0>(across.rows[0]), (Box{40, 40, 607, 55}));
    EXPECT_EQ(std::get<2>(across.rows[0]), 16);
}

/* An area edge within 32 pixels of the page's right or bottom edge moves onto it. */
TEST_F(TextSizePage, AreaEdgesNearThePageEdgeMoveOntoIt) {
    struct Case {
        const char* name;
        int rightGap, bottomGap; /* white columns and rows after the line */
        bool right, bottom;      /* its area reaches the page edge */
    } cases[] = {
        {"near both edges", 10, 12, true, true},
        {"on both edges", 0, 0, true, true},
        {"far from both", 100, 100, false, false},
        {"near the right edge only", 20, 100, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b(300, 600);
        int yEnd = 300 - c.bottomGap, xEnd = 600 - c.rightGap;
        for (int x = 100; x + 14 <= xEnd; x += 18)
            block(b, {x, yEnd - 22, 14, 22});
        block(b, {xEnd - 14, yEnd - 22, 14, 22});
        makePage(b, 300);
        ASSERT_EQ(BuildTextRows(page), 1);
        ASSERT_TRUE(page->areas);
        const ScObject* area = page->areas;
        EXPECT_EQ(area->next, nullptr);
        EXPECT_EQ(area->xmax == page->xmax, c.right) << area->xmax;
        EXPECT_EQ(area->ymax == page->ymax, c.bottom) << area->ymax;
        EXPECT_EQ(area->width, area->xmax - area->xmin + 1);
        ASSERT_EQ(page->rowCount, 1);
        EXPECT_EQ(page->rows->xmax, xEnd - 1) << "seeded and grown to the last letter";
    }
    /* the distance counts either way: a line wholly right of a page rectangle that ends far
     * left of it (the other page of a spread) keeps its area and its row */
    Bitmap b(300, 600);
    for (int x = 400; x + 14 <= 560; x += 18)
        block(b, {x, 150, 14, 22});
    for (int pageRight : {250, 570}) {
        SCOPED_TRACE(pageRight);
        makePage(b, 300);
        page->xmax = pageRight;
        ASSERT_EQ(BuildTextRows(page), 1);
        ASSERT_TRUE(page->areas);
        EXPECT_EQ(page->areas->xmax == pageRight, pageRight == 570) << page->areas->xmax;
        EXPECT_GE(page->areas->xmax, page->areas->xmin);
        ASSERT_EQ(page->rowCount, 1);
        EXPECT_EQ(boxOf(page->rows), (Box{400, 150, 557, 171}));
    }
}

/* Areas are worked heaviest first, the first of equal ones first: a paragraph of three lines
 * between two equal lines is seeded first, then the upper line, then the lower. */
TEST_F(TextSizePage, AreasHeaviestFirst) {
    Bitmap b(700, 600);
    auto line = [&](int y) {
        for (int x = 64; x < 400; x += 18)
            block(b, {x, y, 14, 22});
    };
    for (int y : {48, 240, 280, 320, 528})
        line(y);
    makePage(b, 300);
    ASSERT_EQ(BuildTextRows(page), 1);
    ASSERT_EQ(page->rowCount, 5);
    std::vector<int> made; /* the rows' tops, oldest first */
    for (int i = page->rowCount - 1; i >= 0; i--)
        made.push_back(page->rowArray[i]->ymin);
    ASSERT_EQ(std::set<int>(made.begin(), made.begin() + 3), (std::set<int>{240, 280, 320}));
    EXPECT_EQ(made[3], 48);
    EXPECT_EQ(made[4], 528);
}

/* Objects of class 8 make row areas but never seed a row; other classes make neither. */
TEST_F(TextSizePage, LineMarksMakeAreasButNoSeeds) {
    for (uint8_t cls : {SC_CLASS_NONE, SC_CLASS_LINE_MARK, SC_CLASS_NOT_TEXT}) {
        SCOPED_TRACE(int(cls));
        Bitmap b(400, 600);
        for (int x = 60; x < 400; x += 18)
            block(b, {x, 100, 14, 22});
        makePage(b, 300);
        for (int i = 0; i < page->objectCount; i++)
            page->objectArray[i]->cls = cls;
        ASSERT_EQ(BuildTextRows(page), 1);
        EXPECT_EQ(page->areas != nullptr, cls != SC_CLASS_NOT_TEXT);
        if (page->areas) {
            EXPECT_TRUE(page->areas->xmin <= 60 && page->areas->xmax >= 397);
        }
        EXPECT_EQ(page->rowCount, cls == SC_CLASS_NONE ? 1 : 0);
        for (int i = 0; i < page->objectCount; i++)
            EXPECT_EQ(page->objectArray[i]->cls, cls == SC_CLASS_NONE ? SC_CLASS_ROW : cls);
    }
}

/* A line mark next to a word joins its row: the growth finds classes 0 and 8. */
TEST_F(TextSizePage, ALineMarkBesideAWordJoinsItsRow) {
    Bitmap b(400, 600);
    for (int x = 60; x < 200; x += 18)
        block(b, {x, 100, 14, 22});
    block(b, {204, 100, 14, 22});
    makePage(b, 300);
    at(205, 101)->cls = SC_CLASS_LINE_MARK;
    ASSERT_EQ(BuildTextRows(page), 1);
    ASSERT_EQ(page->rowCount, 1);
    EXPECT_EQ(page->rows->xmax, 217);
    EXPECT_EQ(at(205, 101)->cls, SC_CLASS_ROW);
}

TEST(ClassifyTextObject, Kinds) {
    ScPage page{};
    scStoreTextSizes(&page, 20, 3, 60);
    struct Case {
        const char* name;
        int32_t width, height, mass, kind;
    } cases[] = {
        {"a letter", 30, 30, 900, SC_KIND_TEXT},
        {"up to the large size", 63, 10, 630, SC_KIND_TEXT},
        {"a long bar as thick as text", 300, 20, 6000, SC_KIND_TEXT},
        {"longer than 20 of its thickness", 500, 20, 10000, SC_KIND_OTHER},
        {"the same, half filled", 500, 20, 4999, SC_KIND_TEXT},
        {"half filled but thin", 500, 8, 1999, SC_KIND_OTHER},
        {"thinner than d - g, up to 5 times as long", 80, 16, 1280, SC_KIND_TEXT},
        {"thinner than d - g and longer", 81, 16, 1296, SC_KIND_OTHER},
        {"a hollow frame", 200, 45, 490, SC_KIND_HOLLOW},
        {"the same upright", 45, 200, 490, SC_KIND_HOLLOW},
        {"a frame no thicker than 2d", 200, 40, 480, SC_KIND_TEXT},
        {"a frame at a quarter filled", 200, 45, 2250, SC_KIND_TEXT},
        {"a frame under twice as long as thick", 90, 45, 300, SC_KIND_TEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScObject o{};
        o.width = c.width, o.height = c.height, o.mass = c.mass;
        EXPECT_EQ(ClassifyTextObject(&page, &o), c.kind);
    }
    EXPECT_EQ(ClassifyTextObject(nullptr, nullptr), SC_KIND_OTHER);
}

/* ---- the direction of a row ---- */

struct DirectionCase {
    const char* name;
    std::vector<Rect> blocks;
    std::array<int, 2> seed;
    int direction;
    int rowDirection; /* -1: no row */
    int count;
    Box box;
};

using RowDirection = Rows;

TEST_F(RowDirection, FromTheGrowthsBothWays) {
    const DirectionCase cases[] = {
        {"a word grows across",
         {{100, 100, 20, 22}, {126, 100, 20, 22}, {152, 100, 20, 22}, {178, 100, 20, 22}},
         {100, 100},
         SC_ROW_HORIZONTAL,
         SC_ROW_HORIZONTAL,
         4,
         {100, 100, 197, 121}},
        {"alone across, two big neighbours above and below: an upward row",
         {{100, 150, 20, 22}, {100, 122, 20, 22}, {100, 178, 20, 22}},
         {100, 150},
         SC_ROW_HORIZONTAL,
         SC_ROW_VERTICAL,
         3,
         {100, 122, 119, 199}},
        {"alone across with a dot above: the upward growth's row, across",
         {{100, 150, 20, 22}, {108, 144, 2, 2}},
         {100, 150},
         SC_ROW_HORIZONTAL,
         SC_ROW_HORIZONTAL,
         2,
         {100, 144, 119, 171}},
        {"a seed wider than the large size does not try upward",
         {{100, 150, 70, 22}, {125, 122, 20, 22}, {125, 178, 20, 22}},
         {100, 150},
         SC_ROW_HORIZONTAL,
         SC_ROW_HORIZONTAL,
         1,
         {100, 150, 169, 171}},
        {"a seed narrower than d - g does not try upward",
         {{100, 150, 12, 22}, {100, 122, 20, 22}, {100, 178, 20, 22}},
         {100, 150},
         SC_ROW_HORIZONTAL,
         SC_ROW_HORIZONTAL,
         1,
         {100, 150, 111, 171}},
        {"a neighbour farther than the row's height: the upward growth decides",
         {{100, 150, 20, 22}, {151, 150, 20, 22}, {100, 122, 20, 22}, {100, 178, 20, 22}},
         {100, 150},
         SC_ROW_HORIZONTAL,
         SC_ROW_VERTICAL,
         3,
         {100, 122, 119, 199}},
        {"a close neighbour keeps the row across",
         {{100, 150, 20, 22}, {130, 150, 20, 22}, {100, 122, 20, 22}, {100, 178, 20, 22}},
         {100, 150},
         SC_ROW_HORIZONTAL,
         SC_ROW_HORIZONTAL,
         2,
         {100, 150, 149, 171}},
        {"alone upward, big neighbours across: a row across",
         {{150, 100, 22, 20}, {122, 100, 22, 20}, {178, 100, 22, 20}},
         {150, 100},
         SC_ROW_VERTICAL,
         SC_ROW_HORIZONTAL,
         3,
         {122, 100, 199, 119}},
        {"no row from an object too small to be big",
         {{100, 150, 2, 2}},
         {100, 150},
         SC_ROW_HORIZONTAL,
         -1,
         0,
         {}},
    };
    for (const DirectionCase& c : cases)
        for (bool flip : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (flip ? ", transposed" : ""));
            Bitmap b(400, 400);
            for (const Rect& r : c.blocks)
                block(b, r);
            makePage(flip ? transposed(b) : b, 300, 20, 3, 60);
            ScObject* seed = flip ? at(c.seed[1], c.seed[0]) : at(c.seed[0], c.seed[1]);
            ASSERT_TRUE(seed);
            int direction = flip ? 1 - c.direction : c.direction;
            TextRow* row = GrowTextRow(page, seed, direction);
            if (c.rowDirection < 0) {
                EXPECT_EQ(row, nullptr);
                EXPECT_EQ(page->rowCount, 0);
                EXPECT_EQ(seed->cls, SC_CLASS_NONE);
                continue;
            }
            ASSERT_TRUE(row);
            EXPECT_EQ(row->direction, flip ? 1 - c.rowDirection : c.rowDirection);
            EXPECT_EQ(row->objectCount, c.count);
            EXPECT_EQ(boxOf(row), flip ? c.box.flipped() : c.box);
            EXPECT_EQ(std::make_tuple(row->width, row->height),
                      std::make_tuple(row->xmax - row->xmin + 1, row->ymax - row->ymin + 1));
            EXPECT_EQ(page->rows, row);
            EXPECT_EQ(row->turned, 0) << "turning is the builder's";
            expectRowsValid();
        }
}

/* ---- what a growth takes ---- */

struct GrowthCase {
    const char* name;
    std::vector<Rect> extra;     /* besides the word {100,126,152} x 100, 20 x 20 */
    std::vector<Rect> extraRing; /* outlines */
    int count;                   /* objects taken */
    int big, close;
    Box box;
    std::vector<std::array<int, 3>> classes; /* x, y, class after the growth */
    bool behind = false; /* one object is taken after one past it along the row */
};

using Growth = Rows;

TEST_F(Growth, WhatARowTakesAndLeaves) {
    const int Z = SC_CLASS_NONE, N = SC_CLASS_NOT_TEXT;
    const GrowthCase cases[] = {
        {"a word", {}, {}, 3, 3, 2, {100, 100, 171, 119}, {}},
        /* a character more than 3.5 h high beside the row is not text and is not taken */
        {"over 3.5 h", {{178, 75, 20, 71}}, {}, 3, 3, 2, {100, 100, 171, 119}, {{180, 80, N}}},
        /* one of 3.5 h overlaps a row of h too little to be taken */
        {"3.5 h", {{178, 75, 20, 70}}, {}, 3, 3, 2, {100, 100, 171, 119}, {{180, 80, Z}}},
        /* a capital overlapping by two fifths of its height is taken and raises the row */
        {"a capital", {{178, 75, 20, 45}}, {}, 4, 4, 3, {100, 75, 197, 119}, {}},
        {"big, under 2/5 overlap", {{178, 112, 20, 20}}, {}, 3, 3, 2, {100, 100, 171, 119}, {}},
        {"big, 2/5 overlap", {{178, 111, 20, 20}}, {}, 4, 4, 3, {100, 100, 197, 130}, {}},
        /* punctuation lower than minH is taken whatever its overlap */
        {"a comma hanging below", {{178, 117, 4, 10}}, {}, 4, 4, 3, {100, 100, 181, 119}, {}},
        {"a mark within tol above", {{90, 95, 4, 3}}, {}, 4, 4, 3, {90, 100, 171, 119}, {}},
        {"beyond tol above", {{90, 94, 4, 3}}, {}, 3, 3, 2, {100, 100, 171, 119}, {}},
        /* the windows reach no lower than the row: a mark wholly below it is never listed */
        {"wholly below, within tol", {{178, 121, 4, 4}}, {}, 3, 3, 2, {100, 100, 171, 119}, {}},
        /* the reach is min(dpi / 7, 2h) = 40 from the row's ends */
        {"at the reach", {{211, 100, 20, 20}}, {}, 4, 4, 2, {100, 100, 230, 119}, {}},
        {"beyond the reach", {{212, 100, 20, 20}}, {}, 3, 3, 2, {100, 100, 171, 119}, {}},
        {"at the reach, left", {{41, 100, 20, 20}}, {}, 4, 4, 2, {41, 100, 171, 119}, {}},
        {"beyond it, left", {{40, 100, 20, 20}}, {}, 3, 3, 2, {100, 100, 171, 119}, {}},
        /* a wide letter that starts in a cell before the window's is found all the same */
        {"a corner cells back", {{18, 100, 46, 20}}, {}, 4, 4, 2, {18, 100, 171, 119}, {}},
        /* a faint small mark is taken but does not move the window on; a big object does */
        {"a faint mark",
         {{200, 110, 2, 2}, {235, 100, 20, 20}},
         {},
         4,
         3,
         2,
         {100, 100, 201, 119},
         {}},
        {"a big one",
         {{200, 100, 10, 20}, {235, 100, 20, 20}},
         {},
         5,
         5,
         2,
         {100, 100, 254, 119},
         {}},
        /* a dozen faint dots and a letter, all candidates of one step's window: each is taken
         * in turn, nearest first, however many a step finds */
        {"a dozen dots in one window",
         {{174, 110, 2, 2},
          {177, 110, 2, 2},
          {180, 110, 2, 2},
          {183, 110, 2, 2},
          {186, 110, 2, 2},
          {189, 110, 2, 2},
          {192, 110, 2, 2},
          {195, 110, 2, 2},
          {198, 110, 2, 2},
          {201, 110, 2, 2},
          {204, 110, 2, 2},
          {207, 110, 2, 2},
          {210, 100, 20, 20}},
         {},
         16,
         4,
         2,
         {100, 100, 229, 119},
         {}},
        /* big is a side of minH or a filled shape; close, a gap under the row's height */
        {"a small solid mark", {{195, 112, 6, 6}}, {}, 4, 4, 2, {100, 100, 200, 119}, {}},
        {"a small outline", {}, {{178, 106, 12, 12}}, 4, 3, 2, {100, 100, 189, 119}, {}},
        /* out of reach across, or overlapping too little, until a capital raises the row, and
         * behind where the capital moves the window on to: only a later step of the same pass
         * can still meet them */
        {"a mark in reach once raised",
         {{178, 75, 20, 45}, {172, 71, 4, 3}},
         {},
         5,
         5,
         4,
         {100, 75, 197, 119},
         {},
         true},
        {"overlapping enough once raised",
         {{178, 75, 20, 45}, {173, 85, 4, 20}},
         {},
         5,
         5,
         4,
         {100, 75, 197, 119},
         {},
         true},
        {"too tall, in reach once raised",
         {{178, 75, 20, 45}, {172, 0, 4, 74}},
         {},
         4,
         4,
         3,
         {100, 75, 197, 119},
         {{172, 0, N}}},
    };
    for (const GrowthCase& c : cases)
        for (bool flip : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (flip ? ", transposed" : ""));
            Bitmap b(400, 400);
            for (int x : {100, 126, 152})
                block(b, {x, 100, 20, 20});
            for (const Rect& r : c.extra)
                block(b, r);
            for (const Rect& r : c.extraRing)
                ring(b, r);
            makePage(flip ? transposed(b) : b, 300, 20, 3, 60);
            ScObject* seed = at(100, 100);
            std::vector<uint8_t> before(size_t(page->objectCount));
            for (int i = 0; i < page->objectCount; i++)
                before[size_t(i)] = page->objectArray[i]->cls;
            TextRow row{};
            int32_t close = -1;
            int32_t big = flip ? GrowRowVertical(page, &row, seed, &close)
                               : GrowRowHorizontal(page, &row, seed, &close);
            EXPECT_EQ(std::make_tuple(big, close, row.objectCount, row.bigCount),
                      std::make_tuple(c.big, c.close, c.count, c.big));
            EXPECT_EQ(boxOf(&row), flip ? c.box.flipped() : c.box);
            /* the array runs along the row (but for an object met behind the window, taken after
             * the one that moved it on), ends with null, and is all the growth marked */
            ASSERT_EQ(page->growth[c.count], nullptr);
            for (int i = 0; !c.behind && i + 1 < c.count; i++) {
                const ScObject *a = page->growth[i], *n = page->growth[i + 1];
                EXPECT_LE(flip ? a->ymin : a->xmin, flip ? n->ymin : n->xmin);
            }
            EXPECT_TRUE(std::find(page->growth, page->growth + c.count, seed) !=
                        page->growth + c.count);
            for (int i = 0; i < page->objectCount; i++) {
                const ScObject* o = page->objectArray[i];
                EXPECT_EQ(o->taken, 0);
                bool marked = false;
                for (const auto& m : c.classes)
                    if (o == (flip ? at(m[1], m[0]) : at(m[0], m[1]))) {
                        EXPECT_EQ(o->cls, m[2]);
                        marked = true;
                    }
                if (!marked) {
                    EXPECT_EQ(o->cls, before[size_t(i)]) << "the class byte as it was";
                }
            }
        }
}

/* A row far longer than one reach, grown from its middle out to the page's last column: every
 * step's window is met again and again further on.  A capital on the side grown second raises
 * the row, so that its windows then start a cell higher (cells are 60 high, the margin 63, the
 * gap 40): after it a bar too tall in reach only once raised, hanging in that higher cell, is
 * marked, and a mark within tol of the raised row is taken (a solid mark counts as big), while
 * one just beyond tol is left. */
TEST_F(Growth, ALongRowToTheLastColumn) {
    const int top = 410, n = 60, last = 1580; /* glyphs every 26 from 46 to 1580, 20 wide */
    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip ? "transposed" : "plain");
        Bitmap b(500, 1600);
        for (int i = 0; i < n; i++) {
            const int x = last - 26 * i;
            block(b, x == 1086 ? Rect{x, top - 25, 20, 45} : Rect{x, top, 20, 20});
        }
        block(b, {1133, 290, 4, 94});     /* ends 2 above the raised row */
        block(b, {1140, top - 29, 4, 3}); /* 2 above it */
        block(b, {1556, top - 31, 4, 3}); /* 4 above it */
        makePage(flip ? transposed(b) : b, 300, 20, 3, 60);
        ASSERT_EQ(page->grid.cellHeight, 60);
        const auto object = [&](int x, int y) { return flip ? at(y, x) : at(x, y); };
        ScObject* seed = object(46 + 26 * 30, top);
        ScObject *bar = object(1133, 290), *left = object(1556, top - 31);
        TextRow row{};
        int32_t close = -1;
        int32_t big = flip ? GrowRowVertical(page, &row, seed, &close)
                           : GrowRowHorizontal(page, &row, seed, &close);
        EXPECT_EQ(std::make_tuple(big, close, row.objectCount), std::make_tuple(n + 1, n, n + 1));
        const Box box{46, top - 25, 1599, top + 19};
        EXPECT_EQ(boxOf(&row), flip ? box.flipped() : box);
        EXPECT_EQ(bar->cls, SC_CLASS_NOT_TEXT);
        EXPECT_EQ(left->cls, SC_CLASS_NONE);
        EXPECT_TRUE(std::find(page->growth, page->growth + row.objectCount, left) ==
                    page->growth + row.objectCount);
    }
}

/* ---- seeds ---- */

using Seeds = Rows;

/* A row raised (or lowered) twice within a stretch of cells a growth has read once already, by
 * more than a gap in all: its windows still read the same rows of cells (60 high; the margin
 * 63, the gap 40, tol 3), but reach further across than before, and a mark far from where the
 * row was is taken: just above the raised row, or low in the lowered one (a window reaches
 * across from the row's top less the gap to its bottom). */
TEST_F(Growth, ARowMovedPastWhatItsCellsHeld) {
    struct Case {
        const char* name;
        int top;  /* of the row's small letters */
        int down; /* 1: the capitals hang below the row */
    };
    const Case cases[] = {{"raised", 458, 0}, {"lowered", 226, 1}};
    const int n = 40, last = 1560; /* glyphs every 26 from 546 to 1560, 20 wide */
    for (const Case& c : cases)
        for (bool flip : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (flip ? ", transposed" : ""));
            const int top = c.top, up = c.down ? 0 : 1;
            Bitmap b(600, 1600);
            for (int i = 0; i < n; i++) {
                const int x = last - 26 * i;
                block(b, x == 1040   ? Rect{x, top - 25 * up, 20, 45}
                         : x == 1066 ? Rect{x, top - 50 * up, 20, 70}
                                     : Rect{x, top, 20, 20});
            }
            /* met by a later window than the one that moved the row */
            const int markY = up ? top - 55 : top + 60;
            block(b, {1321, markY, 4, 3});
            makePage(flip ? transposed(b) : b, 300, 20, 3, 60);
            ASSERT_EQ(page->grid.cellHeight, 60);
            const auto object = [&](int x, int y) { return flip ? at(y, x) : at(x, y); };
            ScObject* mark = object(1321, markY);
            TextRow row{};
            int32_t close = -1;
            ScObject* seed = object(780, top);
            int32_t big = flip ? GrowRowVertical(page, &row, seed, &close)
                               : GrowRowHorizontal(page, &row, seed, &close);
            /* the solid mark counts as big; too thin, it does not move the row further */
            EXPECT_EQ(std::make_tuple(big, row.objectCount), std::make_tuple(n + 1, n + 1));
            const Box box{546, top - 50 * up, 1579, top + 19 + 50 * c.down};
            EXPECT_EQ(boxOf(&row), flip ? box.flipped() : box);
            EXPECT_TRUE(std::find(page->growth, page->growth + row.objectCount, mark) !=
                        page->growth + row.objectCount);
        }
}

TEST_F(Seeds, WhichObjectsSeedRows) {
    struct Case {
        const char* name;
        std::vector<Rect> blocks, rings;
        int rows;
        std::vector<std::array<int, 3>> classes; /* x, y, class after seeding */
    } cases[] = {
        {"a word", {{100, 100, 20, 22}, {126, 100, 20, 22}}, {}, 1, {{101, 101, SC_CLASS_ROW}}},
        {"low solid letters, in the last pass",
         {{100, 100, 12, 12}, {116, 100, 12, 12}},
         {},
         1,
         {{101, 101, SC_CLASS_ROW}}},
        {"solid letters as low as the last pass allows",
         {{100, 100, 10, 10}, {114, 100, 10, 10}},
         {},
         1,
         {{101, 101, SC_CLASS_ROW}}},
        {"low outlines are no seeds",
         {},
         {{100, 100, 12, 12}, {116, 100, 12, 12}},
         0,
         {{100, 100, SC_CLASS_NONE}}},
        {"too thick for text", {{100, 100, 40, 127}}, {}, 0, {{101, 101, SC_CLASS_NOT_TEXT}}},
        {"thick but not too thick", {{100, 100, 40, 126}}, {}, 1, {{101, 101, SC_CLASS_ROW}}},
        {"a hollow frame", {}, {{100, 100, 200, 45}}, 0, {{100, 100, SC_CLASS_NOT_TEXT}}},
        {"a bar 16 times as long as thick",
         {{20, 100, 352, 22}},
         {},
         0,
         {{21, 101, SC_CLASS_NONE}}},
        {"a shorter bar", {{20, 100, 351, 22}}, {}, 1, {{21, 101, SC_CLASS_ROW}}},
    };
    for (const Case& c : cases)
        for (bool flip : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (flip ? ", transposed" : ""));
            Bitmap b(400, 400);
            for (const Rect& r : c.blocks)
                block(b, r);
            for (const Rect& r : c.rings)
                ring(b, r);
            makePage(flip ? transposed(b) : b, 300, 20, 3, 60);
            ScObject area{};
            area.xmin = area.ymin = 0, area.xmax = area.ymax = 399;
            EXPECT_EQ(SeedRows(page, &area, flip ? SC_ROW_VERTICAL : SC_ROW_HORIZONTAL), 1);
            EXPECT_EQ(page->rowCount, c.rows);
            for (const auto& m : c.classes)
                EXPECT_EQ((flip ? at(m[1], m[0]) : at(m[0], m[1]))->cls, m[2]);
            expectRowsValid();
        }
}

/* The tall seeds first, then the body text; only objects whose corner lies in the area. */
TEST_F(Seeds, PassesAndTheArea) {
    Bitmap b(400, 400);
    block(b, {20, 100, 20, 22}); /* a word left of the heading */
    block(b, {46, 100, 20, 22});
    block(b, {200, 70, 40, 58});  /* a heading letter, L - g high */
    block(b, {100, 300, 20, 22}); /* a word outside the area */
    makePage(b, 300, 20, 3, 60);
    ScObject area{};
    area.xmin = 10, area.ymin = 50, area.xmax = 300, area.ymax = 200;
    ASSERT_EQ(SeedRows(page, &area, SC_ROW_HORIZONTAL), 1);
    std::vector<TextRow*> made = rows();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(boxOf(made[1]), (Box{200, 70, 239, 127})) << "the first row is the tall letter";
    EXPECT_EQ(boxOf(made[0]), (Box{20, 100, 65, 121}));
    EXPECT_EQ(at(101, 301)->cls, SC_CLASS_NONE);
    /* a corner on the area's right or bottom edge is outside it */
    area.xmin = 0, area.xmax = 100, area.ymin = 0, area.ymax = 399;
    ASSERT_EQ(SeedRows(page, &area, SC_ROW_HORIZONTAL), 1);
    EXPECT_EQ(page->rowCount, 2);
    area.xmax = 101;
    ASSERT_EQ(SeedRows(page, &area, SC_ROW_HORIZONTAL), 1);
    EXPECT_EQ(page->rowCount, 3);
    EXPECT_EQ(SeedRows(page, nullptr, SC_ROW_HORIZONTAL), 0);
    /* reversed, off the page, or at the extremes: no cells, no rows */
    for (auto [x0, y0, x1, y1] : {std::array<int32_t, 4>{300, 300, 0, 0},
                                  {-500, -500, -10, -10},
                                  {INT_MIN, INT_MIN, INT_MIN, INT_MIN},
                                  {INT_MAX, INT_MAX, INT_MAX, INT_MAX}}) {
        area.xmin = x0, area.ymin = y0, area.xmax = x1, area.ymax = y1;
        EXPECT_EQ(SeedRows(page, &area, SC_ROW_HORIZONTAL), 1);
        EXPECT_EQ(page->rowCount, 3);
    }
    area.xmin = area.ymin = INT_MIN, area.xmax = area.ymax = INT_MAX;
    EXPECT_EQ(SeedRows(page, &area, SC_ROW_VERTICAL), 1);
    EXPECT_EQ(page->rowCount, 3) << "nothing left to seed";
}

/* Seeding both ways: the second way still marks what is too thick for it, and seeds what the
 * first way left. */
TEST_F(Seeds, BothWays) {
    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip ? "transposed" : "plain");
        Bitmap b(400, 400);
        block(b, {20, 100, 352, 22}); /* too long for a seed this way, too thick the other */
        ring(b, {100, 200, 200, 45}); /* hollow */
        block(b, {100, 300, 20, 22}); /* a word */
        block(b, {126, 300, 20, 22});
        block(b, {300, 30, 60, 8}); /* a seed the other way only */
        makePage(flip ? transposed(b) : b, 300, 20, 3, 60);
        const auto cls = [&](int x, int y) { return (flip ? at(y, x) : at(x, y))->cls; };
        ScObject area{};
        area.xmin = area.ymin = 0, area.xmax = area.ymax = 399;
        ASSERT_EQ(SeedRowsBothWays(page, &area, flip ? SC_ROW_VERTICAL : SC_ROW_HORIZONTAL), 1);
        EXPECT_EQ(cls(21, 101), SC_CLASS_NOT_TEXT);
        EXPECT_EQ(cls(100, 200), SC_CLASS_NOT_TEXT);
        EXPECT_EQ(cls(101, 301), SC_CLASS_ROW);
        EXPECT_EQ(cls(301, 31), SC_CLASS_ROW);
        EXPECT_EQ(page->rowCount, 2);
        expectRowsValid();
    }
}

/* ---- row lines ---- */

using RowLines = Rows;

/* A row of the objects (x, y, width, height), as the growth makes one. */
TextRow* rowOf(ScPage* page, std::vector<ScObject*> objects) {
    auto* row = static_cast<TextRow*>(AllocRastMemoryZeroed(1, sizeof(TextRow)));
    row->xmin = row->ymin = INT_MAX, row->xmax = row->ymax = INT_MIN;
    ScObject* last = nullptr;
    for (ScObject* o : objects) {
        scUnlinkGridObject(&page->grid, o);
        o->cls = SC_CLASS_ROW;
        o->prev = last;
        (last ? last->next : row->objects) = o;
        last = o;
        row->xmin = std::min(row->xmin, o->xmin), row->ymin = std::min(row->ymin, o->ymin);
        row->xmax = std::max(row->xmax, o->xmax), row->ymax = std::max(row->ymax, o->ymax);
        row->objectCount++;
    }
    row->width = row->xmax - row->xmin + 1, row->height = row->ymax - row->ymin + 1;
    row->next = page->rows;
    if (page->rows) page->rows->prev = row;
    page->rows = row;
    page->rowCount++;
    return row;
}

TEST_F(RowLines, CharacterHeightAndLines) {
    struct Case {
        const char* name;
        int dpi;
        std::vector<Rect> letters;
        int charHeight, top, base;
    } cases[] = {
        {"uniform letters at 300 dpi",
         300,
         {{100, 100, 14, 24}, {118, 100, 14, 24}, {136, 100, 14, 24}},
         24,
         100,
         123},
        {"the same at 100 dpi (no smoothing)",
         100,
         {{100, 100, 14, 24}, {118, 100, 14, 24}, {136, 100, 14, 24}},
         24,
         100,
         123},
        {"the same at 600 dpi", 600, {{100, 100, 14, 24}, {118, 100, 14, 24}}, 24, 100, 123},
        {"small letters under heavier capitals, a quarter or more of their weight",
         300,
         {{100, 100, 30, 28}, {134, 100, 30, 28}, {168, 108, 16, 20}, {188, 108, 16, 20}},
         20,
         108,
         127},
        {"under a quarter of their weight",
         300,
         {{100, 100, 60, 28}, {164, 100, 60, 28}, {228, 108, 8, 20}},
         28,
         100,
         127},
        {"one wide letter outweighs a narrow one, whichever end of the row it is at",
         300,
         {{100, 100, 20, 30}, {124, 106, 4, 24}},
         30,
         100,
         129},
        {"descenders and a dot stay off the lines",
         300,
         {{100, 108, 16, 20},
          {120, 108, 16, 20},
          {140, 108, 16, 27},
          {160, 108, 16, 20},
          {180, 100, 4, 4}},
         20,
         108,
         127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b(300, 400);
        for (const Rect& r : c.letters)
            block(b, r);
        makePage(b, c.dpi, 20, 3, 60);
        std::vector<ScObject*> objects;
        for (const Rect& r : c.letters)
            objects.push_back(at(r[0], r[1]));
        TextRow* row = rowOf(page, objects);
        FindRowLines(page, row);
        EXPECT_EQ(std::make_tuple(row->charHeight, row->topLine, row->baseLine),
                  std::make_tuple(c.charHeight, c.top, c.base));
        /* the same row just grown: its objects from an array, in either order */
        const std::vector<ScObject*> reversed(objects.rbegin(), objects.rend());
        const std::vector<ScObject*>* const orders[] = {&objects, &reversed};
        for (const std::vector<ScObject*>* array : orders) {
            row->charHeight = row->topLine = row->baseLine = -1;
            scFindRowLinesOf(page, row, array->data(), int32_t(array->size()));
            EXPECT_EQ(std::make_tuple(row->charHeight, row->topLine, row->baseLine),
                      std::make_tuple(c.charHeight, c.top, c.base))
                << (array == &objects ? "from an array" : "from an array reversed");
        }
    }
}

/* A row too high for the page's work arrays measures in arrays of its own, and keeps lines of
 * 0 when they cannot be had. */
TEST_F(RowLines, TallRowsAndNoMemory) {
    Bitmap b(300, 400);
    for (int x : {100, 118, 136})
        block(b, {x, 50, 14, 120});
    block(b, {160, 100, 14, 20});
    makePage(b, 100, 20, 3, 60); /* 120 + 12 bins > 100 */
    TextRow* row = rowOf(page, {at(100, 50), at(118, 50), at(136, 50), at(160, 100)});
    long blocks = heapLiveBlocks(rastHeap);
    FindRowLines(page, row);
    EXPECT_EQ(std::make_tuple(row->charHeight, row->topLine, row->baseLine),
              std::make_tuple(120, 50, 169));
    EXPECT_EQ(heapLiveBlocks(rastHeap), blocks) << "its arrays are given back";
    heapFailAfter(1);
    FindRowLines(page, row);
    heapFailAfter(0);
    EXPECT_EQ(std::make_tuple(row->charHeight, row->topLine, row->baseLine),
              std::make_tuple(0, 0, 0));
    EXPECT_EQ(heapLiveBlocks(rastHeap), blocks);
    row->height = INT_MAX; /* no arrays that large */
    FindRowLines(page, row);
    EXPECT_EQ(row->charHeight, 0);
    FindRowLines(page, nullptr);
}

/* ---- refitting ---- */

using Refit = Rows;

TEST_F(Refit, ToTheLinesOrAHeight) {
    struct Case {
        const char* name;
        int charHeight, top, base; /* of the row 100 .. 121 */
        int height;
        int ymin, ymax, fitKind, newTop, newBase;
    } cases[] = {
        {"both zones under a quarter: a quarter either side", 20, 101, 120, 0, 96, 125, 3, 101,
         120},
        {"the ascender zone only", 20, 101, 114, 0, 94, 121, 1, 101, 114},
        {"the descender zone only", 20, 108, 120, 0, 100, 128, 2, 108, 120},
        {"zones of three quarters leave it", 20, 115, 120, 0, 100, 121, 0, 115, 120},
        {"no zones and a height above d + g + smoothing: lines at the bounds", 27, 101, 120, 0, 100,
         121, 4, 100, 121},
        {"at d + g + smoothing it extends", 26, 101, 120, 0, 95, 126, 3, 101, 120},
        {"a height under 0.3 of the row", 6, 101, 120, -5, 100, 121, 4, 100, 121},
        {"a height of 30", 20, 101, 120, 30, 96, 125, 3, 101, 120},
        {"an odd difference", 20, 101, 120, 25, 99, 122, 3, 101, 120},
        {"a smaller height", 20, 101, 120, 10, 106, 115, 3, 101, 120},
        {"a height beyond the page", 20, 101, 120, INT_MAX, 0, 299, 3, 101, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b(300, 400);
        block(b, {100, 100, 20, 22});
        makePage(b, 300, 20, 3, 60);
        TextRow* row = rowOf(page, {at(100, 100)});
        row->charHeight = c.charHeight, row->topLine = c.top, row->baseLine = c.base;
        EXPECT_EQ(RefitTextRow(page, row, c.height), 1);
        EXPECT_EQ(
            std::make_tuple(row->ymin, row->ymax, row->fitKind, row->topLine, row->baseLine,
                            row->height),
            std::make_tuple(c.ymin, c.ymax, c.fitKind, c.newTop, c.newBase, c.ymax - c.ymin + 1));
    }
}

/* A refit takes in the unclassified objects its rectangle overlaps, in order along the row;
 * a turned row turns them. */
TEST_F(Refit, TakesInWhatItNowOverlaps) {
    for (bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned" : "lying");
        Bitmap b(300, 400);
        for (int x : {100, 130, 160})
            block(b, {x, 100, 20, 22});
        block(b, {125, 124, 3, 3}); /* a comma below, between the first two */
        block(b, {170, 90, 3, 3});  /* a mark above the last */
        block(b, {150, 93, 3, 3});  /* a line mark */
        block(b, {220, 60, 3, 3});  /* far above */
        makePage(turned ? transposed(b) : b, 300, 20, 3, 60);
        auto pt = [&](int x, int y) { return turned ? at(y, x) : at(x, y); };
        TextRow* row = rowOf(page, {pt(100, 100), pt(130, 100), pt(160, 100)});
        pt(150, 93)->cls = SC_CLASS_LINE_MARK;
        if (turned) {
            scTurnTextRow(row);
            for (ScObject* o = row->objects; o; o = o->next)
                scTurnObject(o);
        }
        row->charHeight = 22, row->topLine = 100, row->baseLine = 121;
        ASSERT_EQ(RefitTextRow(page, row, 40), 1); /* 91 .. 130 */
        std::vector<Box> boxes;
        for (const ScObject* o = row->objects; o; o = o->next) {
            EXPECT_EQ(o->cls, SC_CLASS_ROW);
            EXPECT_EQ(o->turned, turned ? 1 : 0);
            boxes.push_back(boxOf(o));
            if (o->next) {
                EXPECT_EQ(o->next->prev, o);
            }
        }
        std::vector<Box> expected{{100, 100, 119, 121},
                                  {125, 124, 127, 126},
                                  {130, 100, 149, 121},
                                  {160, 100, 179, 121},
                                  {170, 90, 172, 92}};
        EXPECT_EQ(boxes, expected);
        EXPECT_EQ(row->objectCount, 5);
        EXPECT_EQ(pt(150, 93)->cls, SC_CLASS_LINE_MARK);
        EXPECT_EQ(pt(220, 60)->cls, SC_CLASS_NONE);
        expectRowsValid();
    }
}

/* Each object a refit takes in goes after the last object then listed whose left edge is at or
 * left of its own, on a row listed out of order (the even glyphs left to right, then the odd
 * ones right to left): a few specks taken in, and a long row taking in hundreds. */
TEST_F(Refit, EachTakenObjectInPlaceOnARowOutOfOrder) {
    for (int specks : {12, 290}) {
        SCOPED_TRACE(std::to_string(specks) + " specks");
        Bitmap b(200, 2400);
        for (int k = 0; k < 260; k++)
            block(b, {10 + 9 * k, 100, 6, 20});
        for (int k = 0; k < specks; k++)
            b.set(10 + 8 * k, 94, 1);
        makePage(b, 300, 20, 3, 60);
        std::vector<ScObject*> listed;
        for (int k = 0; k < 260; k += 2)
            listed.push_back(at(10 + 9 * k, 100));
        for (int k = 259; k > 0; k -= 2)
            listed.push_back(at(10 + 9 * k, 100));
        TextRow* row = rowOf(page, listed);
        /* what the refit to 40 (rows 90 .. 129) takes in, in the grid's order, placed by the
         * rule one at a time */
        ObjectList* query = TakeObjectList(page);
        ASSERT_TRUE(query);
        ASSERT_EQ(QueryObjectGrid(&page->grid, row->xmin, 90, row->xmax, 129,
                                  page->textSizes[SC_SIZE_D], query, 0, SC_CLASS_NONE),
                  1);
        std::vector<ScObject*> expected = listed;
        for (int32_t i = 0; i < query->count; i++) {
            ScObject* o = query->items[i];
            size_t place = 0;
            for (size_t j = 0; j < expected.size(); j++)
                if (expected[j]->xmin <= o->xmin) place = j + 1;
            expected.insert(expected.begin() + ptrdiff_t(place), o);
        }
        ASSERT_EQ(query->count, specks);
        ReleaseObjectList(query);
        ASSERT_EQ(RefitTextRow(page, row, 40), 1);
        std::vector<ScObject*> got;
        for (ScObject* o = row->objects; o; o = o->next) {
            got.push_back(o);
            if (o->next) {
                EXPECT_EQ(o->next->prev, o);
            }
        }
        EXPECT_EQ(got, expected);
        EXPECT_EQ(row->objectCount, 260 + specks);
    }
}

TEST(TextRowTurn, SwapsAndFlips) {
    TextRow r{};
    r.xmin = 1, r.ymin = 2, r.xmax = 30, r.ymax = 40, r.width = 30, r.height = 39;
    EXPECT_EQ(scTurnTextRow(&r), 1);
    EXPECT_EQ(std::make_tuple(r.xmin, r.ymin, r.xmax, r.ymax, r.width, r.height, r.turned),
              std::make_tuple(2, 1, 40, 30, 39, 30, uint8_t{1}));
    EXPECT_EQ(scTurnTextRow(&r), 0);
    EXPECT_EQ(std::make_tuple(r.xmin, r.ymin, r.xmax, r.ymax, r.width, r.height),
              std::make_tuple(1, 2, 30, 40, 30, 39));
    EXPECT_EQ(scTurnTextRow(nullptr), 0);
}

/* ---- failures ---- */

using RowFailures = Rows;

/* Three paragraphs of blocks: rows, areas and lines to make. */
Bitmap paragraphs() {
    Bitmap b(600, 700);
    for (int p = 0; p < 3; p++)
        for (int line = 0; line < 3; line++)
            for (int x = 60; x < 560; x += 18)
                if ((x / 18 + line) % 7) block(b, {x, 40 + p * 190 + line * 40, 14, 22});
    return b;
}

/* Every allocation of the step failing in turn: 0 or 1, the rows made valid, and nothing kept
 * but the rows and their array. */
TEST_F(RowFailures, EveryAllocationOfTheStep) {
    Bitmap b = paragraphs();
    makePage(b, 300);
    heapResetAllocCount();
    ASSERT_EQ(BuildTextRows(page), 1);
    long needed = heapAllocCount();
    ASSERT_EQ(page->rowCount, 9);
    int failures = 0;
    for (long n = 1; n <= needed + 1; n++) {
        SCOPED_TRACE(n);
        ASSERT_NO_FATAL_FAILURE(release());
        long blocks = heapLiveBlocks(rastHeap), heaps = heapLiveHeaps();
        makePage(b, 300);
        heapFailAfter(n);
        int32_t result = BuildTextRows(page);
        heapFailAfter(0);
        failures += result == 0;
        expectRowsValid();
        if (result) {
            EXPECT_TRUE(page->rowArray);
        }
        int kept = page->rowCount + (page->rowArray ? 1 : 0);
        ASSERT_NO_FATAL_FAILURE(release());
        EXPECT_EQ(heapLiveHeaps(), heaps) << "a picture outlived the step";
        EXPECT_EQ(heapLiveBlocks(rastHeap), blocks + kept) << "only the rows are kept";
    }
    EXPECT_GT(failures, 0);
}

/* Every allocation of one growth failing in turn: no row from it, the seed and its neighbours
 * as they were, the row made before intact. */
TEST_F(RowFailures, EveryAllocationOfAGrowth) {
    Bitmap b(200, 160); /* a growth array of 20 entries: the long word grows it */
    for (int x = 4; x < 150; x += 5)
        block(b, {x, 40, 3, 22});
    for (int x = 4; x < 60; x += 18)
        block(b, {x, 120, 14, 22});
    bool made = false;
    for (long n = 1; n < 20 && !made; n++) {
        SCOPED_TRACE(n);
        makePage(b, 300, 20, 3, 60);
        TextRow* first = GrowTextRow(page, at(4, 120), SC_ROW_HORIZONTAL);
        ASSERT_TRUE(first);
        ScObject* seed = at(4, 40);
        heapFailAfter(n);
        TextRow* row = GrowTextRow(page, seed, SC_ROW_HORIZONTAL);
        heapFailAfter(0);
        expectRowsValid();
        EXPECT_EQ(boxOf(first), (Box{4, 120, 71, 141}));
        EXPECT_EQ(first->objectCount, 4);
        if (row) {
            EXPECT_EQ(row->objectCount, 30);
            EXPECT_GT(n, 1) << "the growth array and the row are allocated";
            made = true;
            continue;
        }
        EXPECT_EQ(page->rowCount, 1);
        for (int i = 0; i < page->objectCount; i++)
            if (page->objectArray[i]->ymin == 40) {
                EXPECT_EQ(page->objectArray[i]->cls, 0);
            }
        EXPECT_EQ(rastErrorCode, RAST_ERR_MEMORY);
    }
    EXPECT_TRUE(made);
}

TEST_F(RowFailures, RefusedAndEmptyPages) {
    rastClearError();
    EXPECT_EQ(BuildTextRows(nullptr), 0);
    EXPECT_EQ(rastErrorCode, RAST_ERR_NULL);
    EXPECT_EQ(GrowTextRow(nullptr, nullptr, 1), nullptr);
    int32_t close = 7;
    TextRow row{};
    EXPECT_EQ(GrowRowHorizontal(nullptr, &row, nullptr, &close), 0);
    EXPECT_EQ(RefitTextRow(nullptr, nullptr, 0), 0);
    struct Case {
        const char* name;
        int rows, columns, dpi;
    } cases[] = {{"blank", 300, 300, 300},
                 {"smaller than a blob", 7, 300, 300},
                 {"smaller than a blob above 400 dpi", 300, 15, 600},
                 {"at the highest dpi", 300, 300, SC_DPI_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b(c.rows, c.columns);
        b.set(0, 0, 1);
        makePage(b, c.dpi);
        EXPECT_EQ(BuildTextRows(page), 1);
        EXPECT_EQ(page->rowCount, 0);
        EXPECT_EQ(page->textSizes[SC_SIZE_D], 20) << "no size below the minimum: 20";
        EXPECT_TRUE(page->rowArray);
    }
}

/* A dpi too low for an object grid: the step runs on without one and finds no rows. */
TEST_F(RowFailures, NoGrid) {
    release();
    picture.reset(refmodel::toPicture(paragraphs()));
    picture->columnDPI = 4;
    page = scMakePage(picture.get(), 0);
    ASSERT_TRUE(page);
    EXPECT_EQ(scBuildObjectGrid(page->ladder, 0, 1, 1000, &page->grid), 0);
    EXPECT_EQ(BuildTextRows(page), 1);
    EXPECT_EQ(page->rowCount, 0);
    EXPECT_EQ(page->areas, nullptr) << "three quarters of an inch is under the text size";
}

/* A second run finds no seeds left and makes no rows twice. */
TEST_F(RowFailures, ASecondRunAddsNothing) {
    makePage(paragraphs(), 300);
    ASSERT_EQ(BuildTextRows(page), 1);
    int rowCount = page->rowCount;
    long blocks = heapLiveBlocks(rastHeap);
    ASSERT_EQ(BuildTextRows(page), 1);
    EXPECT_EQ(page->rowCount, rowCount);
    EXPECT_EQ(heapLiveBlocks(rastHeap), blocks) << "the row array replaced, not piled up";
    expectRowsValid();
}

} // namespace
} // namespace tidy
