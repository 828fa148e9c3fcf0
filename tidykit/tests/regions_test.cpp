/*
 * regions_test.cpp - text regions, their statistics and columns, on rows set up by hand on a
 * blank letter page at 100 dpi (smoothing half-width a = 2).  Rows without lines to refit to
 * keep their boxes through the region statistics, so every box below is what the rules see.
 */
#include "steptest.h"

namespace tidy {
namespace {

struct RowSpec {
    int x0, y0, x1, y1;
    int direction = SC_ROW_HORIZONTAL;
    int bigCount = 2;
};

class Regions : public StepTest {
  protected:
    void SetUp() override {
        StepTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(blankPage(850, 1100, 100));
    }
    void addRows(const std::vector<RowSpec>& specs) {
        for (const RowSpec& s : specs)
            addRow(s.x0, s.y0, s.x1, s.y1, s.direction, s.bigCount);
    }
    /* A row whose lines are its bounds: the refit leaves it with fit kind 4. */
    TextRow* addBoundsRow(int x0, int y0, int x1, int y1, int bigCount = 2) {
        TextRow* r = addRow(x0, y0, x1, y1, SC_ROW_HORIZONTAL, bigCount);
        r->charHeight = 5;
        return r;
    }
    /* The columns as the sorted row indices of their regions, sorted. */
    std::vector<std::vector<int>> columnRows() const {
        std::vector<std::vector<int>> out;
        for (const ScColumn* k = page->columns; k; k = k->next) {
            std::vector<int> ids;
            for (const ScRegionLink* l = k->regions; l; l = l->next) {
                int n = 0;
                for (const TextRow* r = l->region->rows; r && n < l->region->rowCount;
                     r = r->next, n++)
                    ids.push_back(
                        int(std::find(rowArray.begin(), rowArray.end(), r) - rowArray.begin()));
            }
            std::sort(ids.begin(), ids.end());
            out.push_back(ids);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

/* Which rows go together.  The first row's height c = 30 bounds the others to c / 2 - a = 13
 * .. a + 2c = 62; a region ends at a gap of the last row's height, or at a row overlapping the
 * last one by less than half the narrower width. */
TEST_F(Regions, RowsStackIntoRegions) {
    struct Case {
        const char* name;
        std::vector<RowSpec> rows;
        std::vector<std::vector<int>> regions;
    } cases[] = {
        {"two rows one pitch apart", {{100, 100, 500, 129}, {100, 140, 480, 169}}, {{0, 1}}},
        {"height a + 2c joins", {{100, 100, 500, 129}, {100, 140, 500, 201}}, {{0, 1}}},
        {"higher is skipped", {{100, 100, 500, 129}, {100, 140, 500, 202}}, {{0}, {1}}},
        {"height c / 2 - a joins", {{100, 100, 500, 129}, {100, 140, 500, 152}}, {{0, 1}}},
        {"lower is skipped", {{100, 100, 500, 129}, {100, 140, 500, 151}}, {{0}, {1}}},
        {"a skipped row is passed over",
         {{100, 100, 500, 129}, {100, 135, 500, 140}, {100, 150, 500, 179}},
         {{0, 2}, {1}}},
        {"less than half the narrower width ends the scan",
         {{100, 100, 500, 129}, {400, 140, 900, 169}, {100, 180, 500, 209}},
         {{0}, {1}, {2}}},
        {"half the narrower width joins",
         {{100, 100, 500, 129}, {300, 140, 900, 169}, {100, 180, 500, 209}},
         {{0, 1, 2}}},
        {"a gap of the last row's height ends the region",
         {{100, 100, 500, 129}, {100, 159, 500, 188}},
         {{0}, {1}}},
        {"a row beside the region is passed over",
         {{100, 100, 400, 129}, {500, 100, 800, 129}, {100, 140, 400, 169}},
         {{0, 2}, {1}}},
        {"rows grown upward make regions of their own",
         {{100, 100, 500, 129},
          {100, 140, 500, 169, SC_ROW_VERTICAL},
          {100, 180, 500, 209, SC_ROW_VERTICAL}},
         {{0}, {1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->rows = nullptr, page->regions = nullptr, page->regionCount = 0;
        rows.clear(), rowArray.clear();
        addRows(c.rows);
        ASSERT_EQ(scTextRegions(page), 1);
        EXPECT_EQ(regionRows(), c.regions);
        EXPECT_EQ(page->regionCount, int(c.regions.size()));
        EXPECT_EQ(page->rows, nullptr);
        EXPECT_EQ(page->rowCount, int(c.rows.size())); /* the array stays whole */
        for (const ScRegion* g = page->regions; g; g = g->next) {
            EXPECT_EQ(g->direction, g->rows->direction);
            EXPECT_EQ(g->turned, g->rows->direction == SC_ROW_VERTICAL);
        }
    }
}

/* A region's record: box over its rows, width and height two less than the inclusive extent,
 * area their product; regions are listed newest first. */
TEST_F(Regions, RegionRecord) {
    addRows({{100, 100, 500, 129}, {90, 140, 480, 169}, {100, 400, 300, 419}});
    ASSERT_EQ(scTextRegions(page), 1);
    ASSERT_EQ(page->regionCount, 2);
    const ScRegion* second = page->regions;
    const ScRegion* first = second->next;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->prev, second);
    EXPECT_EQ(std::make_tuple(first->xmin, first->ymin, first->xmax, first->ymax),
              std::make_tuple(90, 100, 500, 169));
    EXPECT_EQ(std::make_tuple(first->width, first->height, first->area, first->rowCount),
              std::make_tuple(409, 68, 409 * 68, 2));
    EXPECT_EQ(first->rows, rowArray[0]);
    EXPECT_EQ(first->rows->next, rowArray[1]);
    EXPECT_EQ(second->rows, rowArray[2]);
}

TEST_F(Regions, EmptyPageHasNoRegionsAndNoColumns) {
    EXPECT_EQ(scTextRegions(page), 1);
    EXPECT_EQ(scColumns(page), 1);
    EXPECT_EQ(page->regions, nullptr);
    EXPECT_EQ(page->columns, nullptr);
    EXPECT_EQ(page->columnCount, 0);
}

/* Rows left at their bounds (fit kind 4) are refitted to the region's most frequent height
 * when the heights show a second peak; a region of one such row with several big objects is
 * refitted to twice its height; the region's box grows over the refitted rows. */
TEST_F(Regions, BoundsRowsAreRefitted) {
    for (int y : {100, 150, 200})
        addRow(100, y, 500, y + 39);
    TextRow* low = addBoundsRow(100, 250, 500, 269);
    ASSERT_EQ(scTextRegions(page), 1);
    ASSERT_EQ(page->regionCount, 1);
    EXPECT_EQ(std::make_tuple(low->ymin, low->ymax, low->height, low->fitKind),
              std::make_tuple(240, 279, 40, SC_FIT_BOTH));
    EXPECT_EQ(page->regions->ymax, 279);
}

TEST_F(Regions, BoundsRowsOfOneHeightStay) {
    TextRow* a = addBoundsRow(100, 100, 500, 119);
    TextRow* b = addBoundsRow(100, 130, 500, 149);
    ASSERT_EQ(scTextRegions(page), 1);
    ASSERT_EQ(page->regionCount, 1);
    for (const TextRow* r : {a, b})
        EXPECT_EQ(std::make_tuple(r->height, r->fitKind), std::make_tuple(20, SC_FIT_TO_BOUNDS));
}

TEST_F(Regions, LoneTallRowOfSeveralBigObjectsIsDoubled) {
    for (int big : {3, 1}) {
        SCOPED_TRACE(big);
        page->regions = nullptr, page->regionCount = 0;
        rows.clear(), rowArray.clear();
        TextRow* r = addBoundsRow(100, 300, 500, 319, big);
        ASSERT_EQ(scTextRegions(page), 1);
        if (big > 1) {
            EXPECT_EQ(std::make_tuple(r->ymin, r->ymax, r->fitKind),
                      std::make_tuple(290, 329, SC_FIT_BOTH));
            EXPECT_EQ(std::make_tuple(page->regions->ymin, page->regions->ymax),
                      std::make_tuple(290, 329));
        } else {
            EXPECT_EQ(std::make_tuple(r->ymin, r->ymax, r->fitKind),
                      std::make_tuple(300, 319, SC_FIT_TO_BOUNDS));
        }
    }
}

/* Which regions stack into a column: regions of more than one row, of the starting width
 * within a quarter, within the start's side reach, and nearer than the column's height. */
TEST_F(Regions, RegionsStackIntoColumns) {
    struct Case {
        const char* name;
        std::vector<RowSpec> rows;
        std::vector<std::vector<int>> columns;
    } cases[] = {
        {"6 and 4 inches stay apart",
         {{100, 100, 700, 129}, {100, 140, 700, 169}, {100, 200, 500, 229}, {100, 240, 500, 269}},
         {{0, 1}, {2, 3}}},
        {"like widths stack",
         {{100, 100, 700, 129}, {100, 140, 700, 169}, {100, 200, 690, 229}, {100, 240, 690, 269}},
         {{0, 1, 2, 3}}},
        {"a gap of the column's height ends it",
         {{100, 100, 700, 129}, {100, 140, 700, 169}, {100, 238, 690, 267}, {100, 278, 690, 307}},
         {{0, 1}, {2, 3}}},
        {"a region of one row starts its own column",
         {{100, 100, 700, 129}, {100, 140, 700, 169}, {100, 200, 690, 229}},
         {{0, 1}, {2}}},
        {"regions beyond the side reach stay apart",
         {{100, 100, 700, 129}, {100, 140, 700, 169}, {140, 200, 740, 229}, {140, 240, 740, 269}},
         {{0, 1}, {2, 3}}},
        /* all of two rows: the last made (the bottom one) is listed first and starts, and
         * alone; the middle one is too wide for it and the top one too wide for the middle
         * one, though the middle one would stack under the top one had that started */
        {"of regions alike in rows, the first listed starts",
         {{100, 100, 700, 129},
          {100, 140, 700, 169},
          {150, 200, 650, 229},
          {150, 240, 650, 269},
          {200, 300, 600, 329},
          {200, 340, 600, 369}},
         {{0, 1}, {2, 3}, {4, 5}}},
        {"a column grows both ways from its largest region",
         {{100, 100, 700, 129},
          {100, 140, 700, 169},
          {100, 200, 700, 229},
          {100, 240, 700, 269},
          {100, 280, 700, 309},
          {100, 340, 700, 369},
          {100, 380, 700, 409}},
         {{0, 1, 2, 3, 4, 5, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->rows = nullptr, page->regions = nullptr, page->regionCount = 0;
        page->columns = nullptr, page->columnCount = 0;
        rows.clear(), rowArray.clear();
        addRows(c.rows);
        ASSERT_EQ(scTextRegions(page), 1);
        ASSERT_EQ(scColumns(page), 1);
        EXPECT_EQ(columnRows(), c.columns);
        EXPECT_EQ(page->columnCount, int(c.columns.size()));
        int regions = 0;
        for (const ScColumn* k = page->columns; k; k = k->next) {
            regions += k->regionCount;
            EXPECT_EQ(k->width, k->xmax - k->xmin - 1);
            EXPECT_EQ(k->height, k->ymax - k->ymin - 1);
        }
        EXPECT_EQ(regions, page->regionCount);
    }
}

TEST_F(Regions, NoColumnsOnADrawingPage) {
    addRows({{100, 100, 700, 129}, {100, 140, 700, 169}});
    page->drawing = 1;
    ASSERT_EQ(scTextRegions(page), 1);
    ASSERT_EQ(page->regionCount, 1);
    EXPECT_EQ(scColumns(page), 1);
    EXPECT_EQ(page->columns, nullptr);
}

/* Out of memory: a region or column record that cannot be had fails the step, and what was
 * made stays listed and whole. */
TEST_F(Regions, MemoryFailureKeepsWhatWasMade) {
    addRows({{100, 100, 700, 129}, {100, 140, 700, 169}, {100, 300, 700, 329}});
    heapFailAfter(2);
    EXPECT_EQ(scTextRegions(page), 0);
    heapFailAfter(0);
    EXPECT_EQ(rastErrorCode, RAST_ERR_MEMORY);
    ASSERT_EQ(page->regionCount, 1);
    EXPECT_EQ(page->regions->rowCount, 2);
    heapFailAfter(1);
    EXPECT_EQ(scColumns(page), 0);
    heapFailAfter(0);
    EXPECT_EQ(page->columns, nullptr);
}

} // namespace
} // namespace tidy
