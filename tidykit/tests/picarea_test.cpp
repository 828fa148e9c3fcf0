/*
 * picarea_test.cpp - picture areas on small pictures at 100 dpi (big = three quarters of an
 * inch, 75 pixels; grid cells of 20): a solid block and the specks in its holes, a thin frame
 * around text, the switch to level 0 and its skipped class-16 pass, the overhang limits, and
 * the classes of other objects met under a picture area.
 */
#include <algorithm>
#include <numeric>
#include <random>

#include "steptest.h"

namespace tidy {
namespace {

constexpr int dpi = 100;

class PictureAreas : public StepTest {
  protected:
    bool inAreaList(const ScObject* o) const {
        for (const ScObject* p = page->pictureAreas; p; p = p->next)
            if (p == o) return true;
        return false;
    }
};

/* A solid block of 2 x 2 inches becomes a picture area: the specks in its holes and the block
 * itself leave the grid for the picture-area list with class 4 (which the erase keeps); the
 * letters beside it stay unclassified in the grid. */
TEST_F(PictureAreas, SolidBlockTakesItsSpecks) {
    Bitmap b(400, 400);
    b.fillRect(100, 100, 299, 299, 1);
    const int holes[][2] = {{130, 130}, {200, 150}, {250, 260}};
    for (auto [x, y] : holes) {
        b.fillRect(x, y, x + 11, y + 11, 0);
        b.fillRect(x + 5, y + 5, x + 6, y + 6, 1);
    }
    b.fillRect(320, 100, 329, 114, 1); /* letters */
    b.fillRect(335, 100, 344, 114, 1);
    b.fillRect(390, 390, 393, 393, 1); /* widens the content box: the block is no page */
    ASSERT_NO_FATAL_FAILURE(makePage(b, dpi));
    ASSERT_EQ(scPictureAreas(page), 1);
    ScObject* block = objectAt(100, 100, 299, 299);
    EXPECT_EQ(block->cls, SC_CLASS_ROW);
    EXPECT_TRUE(inAreaList(block));
    EXPECT_FALSE(inGrid(block));
    int listed = 0;
    for (const ScObject* p = page->pictureAreas; p; p = p->next) {
        EXPECT_EQ(p->prev, nullptr);
        listed++;
    }
    EXPECT_EQ(listed, 4);
    for (auto [x, y] : holes) {
        ScObject* speck = objectAt(x + 5, y + 5, x + 6, y + 6);
        EXPECT_EQ(speck->cls, SC_CLASS_ROW);
        EXPECT_TRUE(inAreaList(speck));
        EXPECT_FALSE(inGrid(speck));
    }
    for (ScObject* letter : {objectAt(320, 100, 329, 114), objectAt(335, 100, 344, 114)}) {
        EXPECT_EQ(letter->cls, 0);
        EXPECT_TRUE(inGrid(letter));
    }
}

/* A large frame of thin lines is big but not filled: class 16, and the text inside it is
 * neither captured nor classified. */
TEST_F(PictureAreas, ThinFrameIsNotTextAndKeepsItsText) {
    Bitmap b(500, 500);
    b.fillRect(50, 50, 449, 449, 1);
    b.fillRect(53, 53, 446, 446, 0);
    for (int x = 100; x < 300; x += 15)
        b.fillRect(x, 200, x + 9, 214, 1);
    ASSERT_NO_FATAL_FAILURE(makePage(b, dpi));
    ASSERT_EQ(scPictureAreas(page), 1);
    EXPECT_EQ(objectAt(50, 50, 449, 449)->cls, SC_CLASS_NOT_TEXT);
    EXPECT_EQ(page->pictureAreas, nullptr);
    for (int x = 100; x < 300; x += 15) {
        ScObject* letter = objectAt(x, 200, x + 9, 214);
        EXPECT_EQ(letter->cls, 0);
        EXPECT_TRUE(inGrid(letter));
    }
}

/* A solid block covering three quarters of the content box both ways moves the work to level
 * 0, and the final class-16 pass is skipped.  A frame set in a notch of the block, its top
 * above the block's but in the block's first row of cells, is judged first (16) and then met
 * under the block's area, which clears its class; on level 1 the final pass gives it 16 again.
 * A dot far off widens the content box so that level 1 is kept. */
TEST_F(PictureAreas, SolidPageSwitchesToLevelZero) {
    for (bool far : {false, true}) {
        SCOPED_TRACE(far ? "level 1" : "level 0");
        if (page) scReleasePage(page);
        page = nullptr;
        Bitmap b(1000, 1000);
        b.fillRect(100, 110, 699, 709, 1);
        b.fillRect(300, 110, 499, 400, 0); /* the notch, open at the top */
        b.fillRect(350, 101, 449, 200, 1); /* the frame in it */
        b.fillRect(353, 104, 446, 197, 0);
        if (far) b.fillRect(990, 990, 995, 995, 1);
        ASSERT_NO_FATAL_FAILURE(makePage(b, dpi));
        ASSERT_EQ(scPictureAreas(page), 1);
        ScObject* block = objectAt(100, 110, 699, 709);
        ScObject* frame = objectAt(350, 101, 449, 200);
        EXPECT_EQ(block->cls, SC_CLASS_ROW);
        EXPECT_TRUE(inAreaList(block));
        EXPECT_EQ(frame->cls, far ? SC_CLASS_NOT_TEXT : 0);
        EXPECT_TRUE(inGrid(frame));
    }
}

/* An object sticking out of the page area by a quarter of its size or more is neither a picture
 * area nor class 16; just under a quarter it still counts. */
TEST_F(PictureAreas, OverhangOfAQuarterLeavesAnObjectAlone) {
    struct Case {
        const char* name;
        int left, top, right, bottom; /* overhang on each side, pixels */
        bool counts;
    } cases[] = {
        {"inside", 0, 0, 0, 0, true},     {"left 24", 24, 0, 0, 0, true},
        {"left 25", 25, 0, 0, 0, false},  {"right 24", 0, 0, 24, 0, true},
        {"right 25", 0, 0, 25, 0, false}, {"top 25", 0, 25, 0, 0, false},
        {"bottom 24", 0, 0, 0, 24, true}, {"bottom 25", 0, 0, 0, 25, false},
    };
    /* a frame and a filled block, 100 x 100, at 100,100; the page area is moved in */
    Bitmap b(600, 600);
    b.fillRect(100, 100, 199, 199, 1);
    b.fillRect(103, 103, 196, 196, 0);
    b.fillRect(300, 100, 399, 199, 1);
    b.fillRect(340, 140, 359, 159, 0);
    b.fillRect(349, 149, 350, 150, 1); /* a speck inside the block */
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (page) scReleasePage(page);
        page = nullptr;
        ASSERT_NO_FATAL_FAILURE(makePage(b, dpi));
        ScObject* frame = objectAt(100, 100, 199, 199);
        ScObject* block = objectAt(300, 100, 399, 199);
        ScObject* speck = objectAt(349, 149, 350, 150);
        page->xmin = 100 + c.left, page->ymin = 100 + c.top;
        page->ymax = 199 - c.bottom;
        page->xmax = 399 - c.right;
        /* the frame measures the left side, the block the right one */
        ASSERT_EQ(scPictureAreas(page), 1);
        if (c.right == 0) {
            EXPECT_EQ(frame->cls, c.counts ? SC_CLASS_NOT_TEXT : 0);
        }
        if (c.left == 0) {
            EXPECT_EQ(speck->cls, c.counts ? SC_CLASS_ROW : 0);
            EXPECT_EQ(block->cls, c.counts ? SC_CLASS_ROW : 0);
        }
    }
}

/* Every other object met in the cells under a picture area comes out with class 0: one marked
 * for deletion inside the area, a line mark reaching out of it. */
TEST_F(PictureAreas, OtherObjectsUnderAnAreaLoseTheirClass) {
    Bitmap b(400, 400);
    b.fillRect(100, 100, 299, 299, 1);
    b.fillRect(150, 150, 169, 169, 0);
    b.fillRect(159, 159, 160, 160, 1); /* in a hole */
    b.fillRect(280, 285, 299, 295, 0); /* a notch in the right edge, */
    b.fillRect(285, 289, 330, 290, 1); /* a mark from it out of the block */
    ASSERT_NO_FATAL_FAILURE(makePage(b, dpi));
    ScObject* speck = objectAt(159, 159, 160, 160);
    ScObject* mark = objectAt(285, 289, 330, 290);
    speck->cls = SC_CLASS_DELETE;
    mark->cls = SC_CLASS_LINE_MARK;
    ASSERT_EQ(scPictureAreas(page), 1);
    EXPECT_EQ(speck->cls, 0);
    EXPECT_EQ(mark->cls, 0);
    EXPECT_TRUE(inGrid(speck));
    EXPECT_TRUE(inGrid(mark));
}

/* Level 1 is left out of a page only where no object of it could be big: then the steps come
 * out as they do with it.  Mosaics of blocks about an inch across (big is 75 pixels) with gaps
 * of 1 to 9 pixels along and down, placed at even and odd pixels (halving pairs the columns
 * from 0 and takes rows 2i .. 2i + 2 into row i, so 3 columns or 4 rows apart may touch): those
 * that run together at level 1 are one filled area there that takes every block.  Each page is
 * cleaned as made and again with level 1 added by hand. */
TEST_F(PictureAreas, HalfLevelLeftOutOnlyWhereItCannotHoldAnArea) {
    struct Case {
        int gapAlong, gapDown, at, side; /* white between blocks, first pixel, blocks a side */
        int high;                        /* of a block (6 wide) */
        bool halfLeftOut, area;
    } cases[] = {
        {1, 1, 100, 13, 6, false, true},   {2, 2, 101, 12, 6, false, true},
        {2, 2, 100, 12, 6, false, false},  {2, 3, 101, 11, 6, false, false},
        {3, 2, 101, 10, 6, true, false},   {3, 4, 100, 9, 6, true, false},
        {9, 9, 100, 7, 6, true, false},    {1, 1, 100, 6, 6, true, false}, /* too small */
        {2, 3, 101, 12, 40, false, true}, /* bars joining in pairs down, 83 pixels high */
        {2, 3, 100, 12, 40, false, false}, {3, 3, 101, 10, 40, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "gaps " << c.gapAlong << ", " << c.gapDown << " at " << c.at << ", "
                     << c.side << " a side, " << c.high << " high");
        Bitmap b(400, 400);
        for (int j = 0; j < c.side; j++)
            for (int i = 0; i < c.side; i++) {
                int x = c.at + i * (6 + c.gapAlong), y = c.at + j * (c.high + c.gapDown);
                if (y + c.high <= 380) b.fillRect(x, y, x + 5, y + c.high - 1, 1);
            }
        b.fillRect(390, 390, 393, 393, 1); /* widens the content box */
        std::vector<int> classes[2];
        std::vector<bool> listed[2];
        for (int forced = 0; forced < 2; forced++) {
            if (page) scReleasePage(page);
            page = nullptr;
            ASSERT_NO_FATAL_FAILURE(makePage(b, dpi));
            if (!forced) {
                EXPECT_EQ(page->ladder->next == nullptr, c.halfLeftOut);
                EXPECT_EQ(page->noPictureAreas != 0, c.halfLeftOut);
            } else if (!page->ladder->next) {
                ASSERT_TRUE(scAddLevel(page->ladder, 1, 0));
                page->noPictureAreas = 0;
            }
            ASSERT_EQ(scPictureAreas(page), 1);
            for (int32_t i = 0; i < page->objectCount; i++) {
                classes[forced].push_back(page->objectArray[i]->cls);
                listed[forced].push_back(inAreaList(page->objectArray[i]));
            }
        }
        EXPECT_EQ(classes[0], classes[1]);
        EXPECT_EQ(listed[0], listed[1]);
        EXPECT_EQ(listed[1][0], c.area);
    }
}

/* The precheck answers whether some group of objects, joined wherever one's box comes within 3
 * columns and 4 rows of another's, has bounds that with 2 pixels on every side could be big;
 * held against every pair joined by hand.  Boxes in the grab's order and shuffled (a set from
 * elsewhere), tall thin boxes still open far below their top rows, boxes exactly 4 and 5 rows
 * below one's end, chains across many columns, and lines of glyphs whose rows a
 * speck bridges with and without touching them. */
TEST(PictureAreaPossible, AnswersAsEveryPairJoined) {
    struct Box {
        int32_t xmin, ymin, xmax, ymax;
    };
    auto expected = [](const std::vector<Box>& boxes, int32_t big) {
        const size_t n = boxes.size();
        std::vector<size_t> root(n);
        std::iota(root.begin(), root.end(), size_t{0});
        auto find = [&root](size_t i) {
            while (root[i] != i)
                i = root[i];
            return i;
        };
        for (size_t i = 0; i < n; i++)
            for (size_t j = 0; j < i; j++) {
                const Box &a = boxes[i], &b = boxes[j];
                if (b.xmin <= a.xmax + 3 && b.xmax >= a.xmin - 3 && b.ymin <= a.ymax + 4 &&
                    b.ymax >= a.ymin - 4)
                    root[find(i)] = find(j);
            }
        std::vector<Box> bounds(n, Box{INT32_MAX, INT32_MAX, -1, -1});
        for (size_t i = 0; i < n; i++) {
            Box& g = bounds[find(i)];
            g = {std::min(g.xmin, boxes[i].xmin), std::min(g.ymin, boxes[i].ymin),
                 std::max(g.xmax, boxes[i].xmax), std::max(g.ymax, boxes[i].ymax)};
        }
        for (const Box& g : bounds) {
            if (g.xmax < 0) continue;
            const int32_t w = g.xmax - g.xmin + 1 + 4, h = g.ymax - g.ymin + 1 + 4;
            if ((h >= big && w >= big / 2) || (w >= big && h >= big / 2)) return true;
        }
        return false;
    };
    auto answer = [](const std::vector<Box>& boxes, int32_t big) {
        std::vector<ScObject> objects(boxes.size());
        std::vector<ScObject*> array;
        for (size_t i = 0; i < boxes.size(); i++) {
            ScObject& o = objects[i];
            o = ScObject{};
            o.xmin = boxes[i].xmin, o.ymin = boxes[i].ymin;
            o.xmax = boxes[i].xmax, o.ymax = boxes[i].ymax;
            o.width = o.xmax - o.xmin + 1, o.height = o.ymax - o.ymin + 1;
            array.push_back(&o);
        }
        ScLevel level{};
        level.count = int32_t(array.size());
        level.array = array.data();
        return scPictureAreaPossible(&level, big);
    };

    /* a post 60 rows high, and a bar beside its foot that reaches it only 4 rows down */
    EXPECT_TRUE(answer({{40, 0, 41, 59}, {2, 30, 3, 31}, {44, 63, 120, 66}}, 70));
    EXPECT_FALSE(answer({{40, 0, 41, 59}, {2, 30, 3, 31}, {44, 64, 120, 67}}, 70));
    /* a diagonal chain of 3-pixel dots, each 2 columns beside and 2 rows below the last */
    std::vector<Box> chain;
    for (int32_t k = 0; k < 24; k++)
        chain.push_back({5 + 5 * k, 5 * k, 7 + 5 * k, 2 + 5 * k});
    chain.push_back({200, 0, 200, 0});
    EXPECT_TRUE(answer(chain, 120));
    chain[7].xmin++, chain[7].xmax++; /* 3 columns beside one: broken in two */
    EXPECT_FALSE(answer(chain, 120));

    /* six lines of glyphs 2 columns apart, 6 rows between lines, and between each two lines a
     * speck: 7 columns left of the lines it lies in their bands but joins neither (the lines
     * stay apart), 3 columns left it joins both */
    for (const int32_t speck : {33, 37}) {
        SCOPED_TRACE(testing::Message() << "speck at " << speck);
        std::vector<Box> lines;
        for (int32_t line = 0; line < 6; line++) {
            for (int32_t x = 40; x < 240; x += 10)
                lines.push_back({x, 16 * line, x + 7, 16 * line + 9});
            if (line > 0) lines.push_back({speck, 16 * line - 4, speck, 16 * line - 4});
        }
        std::stable_sort(lines.begin(), lines.end(),
                         [](const Box& a, const Box& b) { return a.ymin < b.ymin; });
        EXPECT_EQ(expected(lines, 60), speck == 37);
        EXPECT_EQ(answer(lines, 60), speck == 37);
    }

    std::mt19937 rng(143);
    int seen[2] = {0, 0};
    for (int layout = 0; layout < 300; layout++) {
        SCOPED_TRACE(testing::Message() << "layout " << layout);
        const int32_t count = 20 + int32_t(rng() % 120), side = 60 + int32_t(rng() % 200);
        const int32_t big = 30 + int32_t(rng() % 60);
        std::vector<Box> boxes;
        for (int32_t i = 0; i < count; i++) {
            const bool post = rng() % 10 == 0;
            const int32_t w = 1 + int32_t(rng() % (post ? 3 : 10));
            const int32_t h = 1 + int32_t(rng() % (post ? big - 6 : 12));
            const int32_t x = int32_t(rng() % uint32_t(side)), y = int32_t(rng() % uint32_t(side));
            boxes.push_back({x, y, x + w - 1, y + h - 1});
        }
        std::stable_sort(boxes.begin(), boxes.end(),
                         [](const Box& a, const Box& b) { return a.ymin < b.ymin; });
        const bool want = expected(boxes, big);
        seen[want]++;
        EXPECT_EQ(answer(boxes, big), want) << "in row order";
        /* some listed a few places late, as the grab lists an object that absorbed one begun
         * above it */
        std::vector<Box> late = boxes;
        for (size_t i = 0; i + 1 < late.size(); i++)
            if (rng() % 4 == 0)
                std::rotate(late.begin() + ptrdiff_t(i), late.begin() + ptrdiff_t(i) + 1,
                            late.begin() + ptrdiff_t(std::min(late.size(), i + 2 + rng() % 6)));
        EXPECT_EQ(answer(late, big), want) << "nearly in row order";
        std::shuffle(boxes.begin(), boxes.end(), rng);
        EXPECT_EQ(answer(boxes, big), want) << "shuffled";
    }
    EXPECT_GT(seen[0], 30);
    EXPECT_GT(seen[1], 30);
}

} // namespace
} // namespace tidy
