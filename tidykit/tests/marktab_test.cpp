/*
 * marktab_test.cpp - rows and columns of small aligned marks: the parameters by resolution,
 * the table's sums and its filter, and which marks become line marks on drawn pages; every
 * horizontal case is run again on the transposed page through the vertical pass, which must
 * give the transposed marks.  Allocation failures stop the marking without harm.
 */
#include <climits>
#include <functional>
#include <map>

#include "marktab.h"
#include "marktest.h"

namespace tidy {
namespace {

/* ---- parameters ---- */

TEST(MarkParams, ByResolution) {
    struct Case {
        int32_t dpi;
        ScFtabParams want;
    };
    const Case cases[] = {
        {300, {320, 8, 80, 3, 0, 32, 12.2, 2, 2}},
        {0, {320, 8, 80, 3, 0, 32, 12.2, 2, 2}},
        {99, {320, 8, 80, 3, 0, 32, 12.2, 2, 2}},
        {200, {213, 5, 53, 2, 0, 32, 200 * (200 * 12.2 / 300) / 300, 1, 0}},
        {600, {640, 16, 160, 6, 0, 32, 48.8, 4, 8}},
        {100, {106, 2, 26, 1, 0, 32, 100 * (100 * 12.2 / 300) / 300, 0, 0}},
        {149, {158, 3, 39, 1, 0, 32, 149 * (149 * 12.2 / 300) / 300, 0, 0}},
        {150, {160, 4, 40, 1, 0, 32, 150 * (150 * 12.2 / 300) / 300, 1, 0}},
        {SC_DPI_MAX, {106666, 2666, 26666, 1000, 0, 32, 1355555.5555, 666, 222000}},
    };
    for (const Case& c : cases) {
        ScFtabParams p = scFtabParams(c.dpi);
        const ScFtabParams& w = c.want;
        EXPECT_EQ(std::make_tuple(p.longSide, p.shortSide, p.ext, p.minsize, p.countsave, p.lthresh,
                                  p.linetol, p.minmeanmass),
                  std::make_tuple(w.longSide, w.shortSide, w.ext, w.minsize, w.countsave, w.lthresh,
                                  w.linetol, w.minmeanmass))
            << c.dpi << " dpi";
        EXPECT_NEAR(p.varthresh, w.varthresh, 1e-3) << c.dpi << " dpi";
    }
    EXPECT_NEAR(scFtabParams(200).varthresh, 5.4222, 1e-4);
}

/* ---- the table ---- */

int16_t cellOf(int i, int j) {
    const ScFtab& t = tidyState.ftab;
    return t.cells[j * t.stride + i];
}

class MarkTable : public TidyTest {
  protected:
    void TearDown() override {
        scFreeFtab();
        TidyTest::TearDown();
    }
};

TEST_F(MarkTable, SumsPerCoveredCell) {
    /* cells of 320 x 8 over 700 x 100: 3 columns, 13 rows */
    BarePage p(700, 100,
               {{300, 10, 339, 13},   /* 20 columns in cell 0 and 20 in cell 1 of row 1 */
                {0, 30, 9, 33},       /* 10 in cell 0 of row 3 */
                {5, 31, 9, 34},       /* 5 more */
                {0, 50, 699, 57},     /* 320, 320 and 60 over row 6 */
                {0, 64, 9, 72},       /* 9 high: skipped */
                {650, 99, 699, 99}}); /* the last row and column */
    p.objects[1].cls = SC_CLASS_ROW;  /* counted only when countsave is set */
    ASSERT_EQ(make_ftab_h(&p.page, 320, 8, 80, 3, 0), 1);
    const ScFtab& t = tidyState.ftab;
    EXPECT_EQ(std::make_tuple(t.fmaxx, t.fmaxy, t.stride), std::make_tuple(3, 13, 3));
    /* row 3 loses a quarter of row 6, row 6 a quarter of row 3: 5 - 80 and 320 - 1 */
    std::map<std::pair<int, int>, int> want = {{{0, 1}, 20},  {{1, 1}, 20}, {{0, 6}, 319},
                                               {{1, 6}, 320}, {{2, 6}, 60}, {{2, 12}, 50}};
    std::map<std::pair<int, int>, int> got;
    for (int i = 0; i < t.fmaxx; i++)
        for (int j = 0; j < t.fmaxy; j++)
            if (cellOf(i, j)) got[{i, j}] = cellOf(i, j);
    EXPECT_EQ(got, want);

    ASSERT_EQ(make_ftab_h(&p.page, 320, 8, 80, 3, 1), 1);
    EXPECT_EQ(cellOf(0, 3), 0) << "15 - 320 / 4 stays 0";
    BarePage unfilteredRow(700, 100, {{0, 30, 9, 33}, {5, 31, 9, 34}});
    ASSERT_EQ(make_ftab_h(&unfilteredRow.page, 320, 8, 80, 3, 0), 1);
    EXPECT_EQ(cellOf(0, 3), 15);
}

TEST_F(MarkTable, FilterNeedsSevenCellRows) {
    /* the same band of marks in every cell row (cell column in the vertical table): the filter
     * leaves 0 inside, raw sums at the three first and last, and nothing at all below 7 */
    for (bool vertical : {false, true})
        for (int rows : {5, 6, 10}) {
            std::vector<MBox> boxes;
            for (int j = 0; j < rows; j++) {
                const MBox band{0, j * 8 + 2, 99, j * 8 + 5};
                boxes.push_back(vertical ? band.flipped() : band);
            }
            BarePage p(vertical ? rows * 8 : 320, vertical ? 320 : rows * 8, boxes);
            ASSERT_EQ(vertical ? make_ftab_v(&p.page, 8, 320, 80, 3, 0)
                               : make_ftab_h(&p.page, 320, 8, 80, 3, 0),
                      1);
            ASSERT_EQ(vertical ? tidyState.ftab.fmaxx : tidyState.ftab.fmaxy, rows + 1);
            for (int j = 0; j < rows; j++) {
                bool filtered = rows + 1 >= 7 && j >= 3 && j <= rows + 1 - 4;
                int16_t want = filtered ? (j == rows + 1 - 4 ? 100 - 300 / 4 : 0) : 100;
                EXPECT_EQ(vertical ? cellOf(j, 0) : cellOf(0, j), want)
                    << (vertical ? "vertical, " : "horizontal, ") << rows << " rows, row " << j;
            }
        }
}

TEST_F(MarkTable, SumsSaturate) {
    BarePage flat(320, 320, std::vector<MBox>(110, MBox{0, 0, 319, 0}));
    ASSERT_EQ(make_ftab_h(&flat.page, 320, 8, 80, 3, 0), 1);
    EXPECT_EQ(cellOf(0, 0), INT16_MAX);
    BarePage tall(320, 320, std::vector<MBox>(110, MBox{0, 0, 0, 319}));
    ASSERT_EQ(make_ftab_v(&tall.page, 8, 320, 80, 1, 0), 1);
    EXPECT_EQ(cellOf(0, 0), INT16_MAX);
}

TEST_F(MarkTable, SizeRulesOfTheTwoPasses) {
    /* 2 x 2, 2 x 5 and 5 x 2 marks at minsize 3: the horizontal pass counts all of them
     * outside IOP mode and those with a side of 3 in it; the vertical pass needs the height
     * always and the width too in IOP mode */
    struct Case {
        MBox box;
        int h, hIop, v, vIop;
    };
    const Case cases[] = {
        {{0, 0, 1, 1}, 2, 0, 0, 0},
        {{0, 0, 1, 4}, 2, 2, 5, 0},
        {{0, 0, 4, 1}, 5, 5, 0, 0},
        {{0, 0, 4, 4}, 5, 5, 5, 5},
    };
    for (const Case& c : cases)
        for (int32_t iop : {0, 1}) {
            BarePage p(320, 320, {c.box}, iop);
            ASSERT_EQ(make_ftab_h(&p.page, 320, 8, 80, 3, 0), 1);
            EXPECT_EQ(cellOf(0, 0), iop ? c.hIop : c.h) << "horizontal " << iop;
            ASSERT_EQ(make_ftab_v(&p.page, 8, 320, 80, 3, 0), 1);
            EXPECT_EQ(cellOf(0, 0), iop ? c.vIop : c.v) << "vertical " << iop;
        }
}

/* ---- marks on drawn pages ---- */

/* Dots of w x h every pitch pixels along a row from x0 to x1, top at y; their boxes. */
std::set<MBox> dotRow(Bitmap& b, int x0, int x1, int y, int w = 5, int h = 4, int pitch = 10) {
    std::set<MBox> out;
    for (int x = x0; x + w - 1 <= x1; x += pitch) {
        rect(b, x, y, w, h);
        out.insert({x, y, x + w - 1, y + h - 1});
    }
    return out;
}

/* 3 x 3 pluses of 5 pixels every 10 pixels, top at y. */
std::set<MBox> plusRow(Bitmap& b, int y, int x1) {
    std::set<MBox> out;
    for (int x = 0; x + 2 <= x1; x += 10) {
        rect(b, x + 1, y, 1, 3);
        rect(b, x, y + 1, 3, 1);
        out.insert({x, y, x + 2, y + 2});
    }
    return out;
}

using Finder = std::function<ScObject*(int, int)>;

struct MarkCase {
    const char* name;
    int dpi;
    /* draws on a page of 640 x 200 and returns the boxes that must become line marks */
    std::function<std::set<MBox>(Bitmap&)> draw;
    std::function<void(const Finder&)> prepare;
};

void PrintTo(const MarkCase& c, std::ostream* os) {
    *os << c.name;
}

const MarkCase markCases[] = {
    {"a dotted rule one cell high", 300, [](Bitmap& b) { return dotRow(b, 0, 639, 100); }, {}},
    {"a rule across two cell rows", 300, [](Bitmap& b) { return dotRow(b, 0, 639, 94); }, {}},
    /* the cells inside fall to 0; a cell's objects are those that overlap it and 3 pixels
     * below, so the last row of the area, alone in its window, is a line of its own */
    {"an evenly speckled area",
     300,
     [](Bitmap& b) {
         for (int y = 18; y < 178; y += 8)
             dotRow(b, 0, 639, y);
         return dotRow(b, 0, 639, 178);
     },
     {}},
    {"marks 1 or 2 pixels a side",
     300,
     [](Bitmap& b) {
         dotRow(b, 0, 639, 40, 2, 2, 4);
         dotRow(b, 0, 639, 100, 6, 2, 10);
         dotRow(b, 0, 639, 160, 2, 6, 4);
         return std::set<MBox>{};
     },
     {}},
    {"light marks on the line and below it",
     300,
     [](Bitmap& b) {
         plusRow(b, 163, 639); /* 3 below its cell's top: misses the line at 0 +- 2 */
         return plusRow(b, 96, 639);
     },
     {}},
    {"light marks fail the mean mass at 600 dpi",
     600,
     [](Bitmap& b) {
         plusRow(b, 96, 639);
         return std::set<MBox>{};
     },
     {}},
    /* the upper cell's window holds both rules and fails the variance (20.25); the lower
     * one's holds its own rule only */
    {"two rules 9 pixels apart",
     300,
     [](Bitmap& b) {
         dotRow(b, 0, 639, 96);
         return dotRow(b, 0, 639, 105);
     },
     {}},
    {"two rules 24 pixels apart",
     300,
     [](Bitmap& b) {
         std::set<MBox> out = dotRow(b, 0, 639, 40);
         out.merge(dotRow(b, 0, 639, 64));
         return out;
     },
     {}},
    {"noise may become a mark, other classes stay", 300,
     [](Bitmap& b) {
         std::set<MBox> out = dotRow(b, 0, 639, 100);
         out.erase({20, 100, 24, 103});
         return out;
     },
     [](const Finder& at) {
         for (int x = 0; x < 640; x += 30)
             at(x, 100)->cls = SC_CLASS_NOISE;
         at(20, 100)->cls = SC_CLASS_ROW;
     }},
};

class Marks : public MarkPageTest, public ::testing::WithParamInterface<MarkCase> {
  protected:
    /* Draws the case (transposed for the vertical pass), runs the pass and checks that the
     * expected marks and no others got class 8 and every other class stayed. */
    void run(bool vertical) {
        const MarkCase& c = GetParam();
        Bitmap b(200, 640);
        std::set<MBox> want = c.draw(b);
        if (vertical) {
            b = transposedOf(b);
            std::set<MBox> flipped;
            for (const MBox& m : want)
                flipped.insert(m.flipped());
            want = flipped;
        }
        ASSERT_NO_FATAL_FAILURE(makePage(b, c.dpi));
        if (c.prepare)
            c.prepare([&](int x, int y) { return vertical ? objectAt(y, x) : objectAt(x, y); });
        std::map<MBox, int> before;
        for (int i = 0; i < page->objectCount; i++)
            before[boxOf(page->objectArray[i])] = page->objectArray[i]->cls;
        EXPECT_EQ(vertical ? do_ftab_v(page) : do_ftab_h(page), 1);
        EXPECT_EQ(tidyState.ftab.cells, nullptr);
        EXPECT_EQ(ofClass(SC_CLASS_LINE_MARK), want);
        for (int i = 0; i < page->objectCount; i++) {
            const ScObject* o = page->objectArray[i];
            if (!want.count(boxOf(o))) {
                EXPECT_EQ(o->cls, before[boxOf(o)]);
            }
        }
    }
};

TEST_P(Marks, Horizontal) {
    run(false);
}

TEST_P(Marks, VerticalOnTheTransposedPage) {
    run(true);
}

INSTANTIATE_TEST_SUITE_P(Cases, Marks, ::testing::ValuesIn(markCases));

class MarkSteps : public MarkPageTest {};

TEST_F(MarkSteps, HorizontalMarksSitOutTheVerticalPass) {
    /* a dotted rule and a dotted column crossing it: the horizontal pass takes the rule, the
     * vertical one the column, and the crossing dot, already a mark, is no candidate there */
    Bitmap b(400, 400);
    std::set<MBox> rule = dotRow(b, 0, 399, 100);
    Bitmap column(400, 400);
    std::set<MBox> col;
    for (const MBox& m : dotRow(column, 0, 399, 200))
        if (m.x0 < 95 || m.x0 > 105) col.insert(m.flipped());
    for (const MBox& m : col)
        rect(b, m.x0, m.y0, m.x1 - m.x0 + 1, m.y1 - m.y0 + 1);
    ASSERT_NO_FATAL_FAILURE(makePage(b, 300));
    ASSERT_EQ(do_ftab_h(page), 1);
    EXPECT_EQ(ofClass(SC_CLASS_LINE_MARK), rule);
    ASSERT_EQ(do_ftab_v(page), 1);
    std::set<MBox> both = rule;
    both.insert(col.begin(), col.end());
    EXPECT_EQ(ofClass(SC_CLASS_LINE_MARK), both);
}

/* Both passes from one walk of the objects mark what the horizontal pass and then the vertical
 * one mark: dotted rows and columns crossing, among specks, and a dashed column too short to
 * be seen two of whose dashes stand on dotted rows, which take them (counted in the column's
 * cell, they would lift it over the threshold); and either pass alone as its step. */
TEST_F(MarkSteps, BothPassesInOneWalkMarkAsInTurn) {
    struct Case {
        const char* name;
        int specks; /* every so many pixels, a speck */
        bool horizontal, vertical;
    } cases[] = {
        {"clean", 0, true, true},
        {"speckled", 23, true, true},
        {"densely speckled", 7, true, true},
        {"speckled, horizontal alone", 23, true, false},
        {"speckled, vertical alone", 23, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b(400, 640); /* rows, columns */
        for (int y : {40, 100, 300, 370})
            dotRow(b, 0, 639, y, 3, 3, 8);
        for (int y : {98, 140, 160, 180, 220, 297})
            rect(b, 196, y, 3, 7);
        Bitmap columns(640, 400);
        for (int x : {20, 62, 330, 470})
            dotRow(columns, 0, 399, x, 3, 3, 7);
        columns = transposedOf(columns);
        for (int y = 0; y < 400; y++)
            for (int x = 0; x < 640; x++)
                if (columns.get(x, y) || (c.specks && (x * 31 + y * 17) % (c.specks * 13) == 0 &&
                                          x % 3 == 0 && y % 2 == 0))
                    b.set(x, y, 1);
        ASSERT_NO_FATAL_FAILURE(makePage(b, 300));
        std::vector<uint8_t> inTurn, together;
        for (std::vector<uint8_t>* classes : {&inTurn, &together}) {
            for (int i = 0; i < page->objectCount; i++)
                page->objectArray[i]->cls = SC_CLASS_NONE;
            if (classes == &together) {
                EXPECT_EQ(scMarkTables(page, c.horizontal, c.vertical), 1);
            } else {
                if (c.horizontal) {
                    EXPECT_EQ(do_ftab_h(page), 1);
                }
                if (c.vertical) {
                    EXPECT_EQ(do_ftab_v(page), 1);
                }
            }
            EXPECT_EQ(tidyState.ftab.cells, nullptr);
            for (int i = 0; i < page->objectCount; i++)
                classes->push_back(page->objectArray[i]->cls);
        }
        EXPECT_GT(std::count(inTurn.begin(), inTurn.end(), SC_CLASS_LINE_MARK), 0);
        EXPECT_EQ(inTurn, together);
    }
}

/* The one walk counts in a cell what the steps count there, no more: a row of dots 30 pixels
 * long in a cell stays under the threshold beside a blot too thick to count, a dot of another
 * class, or (three dots) a dash half in the next cell; with an eleventh dot it passes.  Down a
 * column past the first cell across, the vertical table's cells: ten dots beside the blot and
 * three dots with a dash half in the next cell stay under, eight dots and that half pass. */
TEST_F(MarkSteps, OneWalkCountsWhatTheStepsCount) {
    struct Case {
        const char* name;
        int dots;              /* 3 x 3 every 10 pixels from 20 along, at 100 across (404 down) */
        int blotHigh;          /* a blot 3 wide at 200 along from 96 across, 0 for none */
        bool classedDot, dash; /* a dot at 230 along of class 4; a dash over 320 along */
        bool down;             /* along is y, across x */
        bool marks;
    } cases[] = {
        {"ten dots", 10, 0, false, false, false, false},
        {"eleven dots", 11, 0, false, false, false, true},
        {"ten dots and a thick blot", 10, 20, false, false, false, false},
        {"ten dots and a dot of a row", 10, 0, true, false, false, false},
        {"three dots and a dash into the next cell", 3, 0, false, true, false, false},
        {"ten dots down and a thick blot", 10, 20, false, false, true, false},
        {"three dots down and a dash into the next cell", 3, 0, false, true, true, false},
        {"eight dots down and a dash into the next cell", 8, 0, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int across = c.down ? 404 : 100;
        Bitmap b(c.down ? 640 : 200, c.down ? 480 : 640); /* rows, columns */
        auto put = [&](int along, int at, int length, int thick) {
            if (c.down)
                rect(b, at, along, thick, length);
            else
                rect(b, along, at, length, thick);
        };
        for (int i = 0; i < c.dots; i++)
            put(20 + 10 * i, across, 3, 3);
        if (c.blotHigh) put(200, across - 4, 3, c.blotHigh);
        if (c.classedDot) put(230, across, 3, 3);
        if (c.dash) put(300, across, 40, 3);
        ASSERT_NO_FATAL_FAILURE(makePage(b, 300));
        std::vector<uint8_t> inTurn, together;
        for (std::vector<uint8_t>* classes : {&inTurn, &together}) {
            for (int i = 0; i < page->objectCount; i++) {
                ScObject* o = page->objectArray[i];
                o->cls = c.classedDot && o->xmin == 230 ? SC_CLASS_ROW : SC_CLASS_NONE;
            }
            if (classes == &together) {
                EXPECT_EQ(scMarkTables(page, true, true), 1);
            } else {
                EXPECT_EQ(do_ftab_h(page), 1);
                EXPECT_EQ(do_ftab_v(page), 1);
            }
            for (int i = 0; i < page->objectCount; i++)
                classes->push_back(page->objectArray[i]->cls);
        }
        EXPECT_EQ(std::count(inTurn.begin(), inTurn.end(), SC_CLASS_LINE_MARK) > 0, c.marks);
        EXPECT_EQ(inTurn, together);
    }
}

TEST_F(MarkSteps, AllocationFailuresStopTheMarking) {
    Bitmap b(200, 640);
    std::set<MBox> all = dotRow(b, 0, 639, 40);
    all.merge(dotRow(b, 0, 639, 100));
    ASSERT_NO_FATAL_FAILURE(makePage(b, 300));
    for (int n = 1; n <= 8; n++) {
        for (int i = 0; i < page->objectCount; i++)
            page->objectArray[i]->cls = SC_CLASS_NONE;
        heapFailAfter(n);
        EXPECT_EQ(do_ftab_h(page), 1);
        heapFailAfter(0);
        EXPECT_EQ(tidyState.ftab.cells, nullptr);
        std::set<MBox> marked = ofClass(SC_CLASS_LINE_MARK);
        EXPECT_TRUE(std::includes(all.begin(), all.end(), marked.begin(), marked.end()))
            << "failure after " << n;
    }
}

TEST_F(MarkSteps, NullAndTinyPages) {
    EXPECT_EQ(do_ftab_h(nullptr), 1);
    EXPECT_EQ(do_ftab_v(nullptr), 1);
    ASSERT_NO_FATAL_FAILURE(makePage(Bitmap(8, 8), 300));
    EXPECT_EQ(do_ftab_h(page), 1);
    EXPECT_EQ(do_ftab_v(page), 1);
}

} // namespace
} // namespace tidy
