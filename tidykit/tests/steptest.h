/*
 * steptest.h - a page context for the tests of the page steps, made from a bitmap or blank,
 * with its object grid built as the page pipeline builds it; records set up by hand (objects,
 * rows) for the steps that only read them.
 */
#ifndef ZELRAST_TIDYKIT_TESTS_STEPTEST_H
#define ZELRAST_TIDYKIT_TESTS_STEPTEST_H

#include <deque>
#include <set>

#include "pagesteps.h"
#include "spread.h"
#include "tidytest.h"

namespace tidy {

class StepTest : public TidyLogTest {
  protected:
    void TearDown() override {
        if (page) scReleasePage(page);
        page = nullptr;
        picture.reset();
        TidyLogTest::TearDown();
    }

    /* The page context of the bitmap at dpi, its grid built over level 0 with minimum height 1
     * and upper size max(page xmax, page ymax), and the content box as the pipeline takes it. */
    void makePage(const Bitmap& b, int dpi) {
        picture.reset(refmodel::toPicture(b));
        ASSERT_TRUE(picture);
        picture->columnDPI = picture->rowDPI = float(dpi);
        page = scMakePage(picture.get(), 0);
        ASSERT_TRUE(page);
        ASSERT_EQ(
            scBuildObjectGrid(page->ladder, 0, 1, std::max(page->xmax, page->ymax), &page->grid),
            1);
        setContentBox();
    }

    void setContentBox() {
        double box[4];
        int32_t m = page->dpi / 64 + 1;
        ContentBox(page->ladder, page->width, page->height, m, m, box);
        page->contentXmin = box[0], page->contentYmin = box[1];
        page->contentXmax = box[2], page->contentYmax = box[3];
    }

    /* Every cell's speck count: its objects whose larger side is below the speck limit. */
    void countSpecks() {
        for (int32_t i = 0; i < page->grid.cellCount; i++) {
            ScGridCell& cell = page->grid.cells[i];
            cell.speckCount = 0;
            for (const ScObject* o = cell.objects; o; o = o->next)
                cell.speckCount +=
                    std::max(o->width, o->height) < tidyState.params.speckLimit ? 1 : 0;
        }
    }

    /* The level-0 object whose box is exactly this; fails the test when there is none. */
    ScObject* objectAt(int x0, int y0, int x1, int y1) {
        for (int32_t i = 0; i < page->objectCount; i++) {
            ScObject* o = page->objectArray[i];
            if (o->xmin == x0 && o->ymin == y0 && o->xmax == x1 && o->ymax == y1) return o;
        }
        ADD_FAILURE() << "no object " << x0 << "," << y0 << " - " << x1 << "," << y1;
        static ScObject none{};
        return &none;
    }

    /* True when the object hangs in a cell of the grid. */
    bool inGrid(const ScObject* o) const {
        for (int32_t i = 0; i < page->grid.cellCount; i++)
            for (const ScObject* p = page->grid.cells[i].objects; p; p = p->next)
                if (p == o) return true;
        return false;
    }

    /* ---- records set up by hand ---- */

    /* A blank page of the size at dpi (no objects) with its grid. */
    void blankPage(int columns, int rows, int dpi) {
        ASSERT_NO_FATAL_FAILURE(makePage(Bitmap(rows, columns), dpi));
    }

    /* A row of the box grown in the direction, with no lines to refit to. */
    TextRow* addRow(int x0, int y0, int x1, int y1, int direction = SC_ROW_HORIZONTAL,
                    int bigCount = 2) {
        TextRow& r = rows.emplace_back();
        r.xmin = x0, r.ymin = y0, r.xmax = x1, r.ymax = y1;
        r.width = x1 - x0 + 1, r.height = y1 - y0 + 1;
        r.topLine = y0, r.baseLine = y1;
        r.direction = direction;
        r.turned = direction == SC_ROW_VERTICAL;
        r.bigCount = bigCount;
        r.next = page->rows;
        if (page->rows) page->rows->prev = &r;
        page->rows = &r;
        rowArray.push_back(&r);
        page->rowArray = rowArray.data();
        page->rowCount = int32_t(rowArray.size());
        return &r;
    }

    /* An object of the box with the shape statistics given (numcols 1, pctShort 0). */
    ScObject* addObject(int x0, int y0, int x1, int y1, int mass, int mpRatio, int cls = 0) {
        ScObject& o = objects.emplace_back();
        o.xmin = x0, o.ymin = y0, o.xmax = x1, o.ymax = y1;
        o.width = x1 - x0 + 1, o.height = y1 - y0 + 1;
        o.mass = mass, o.mpRatio = int16_t(mpRatio), o.cls = uint8_t(cls), o.numcols = 1;
        objectArray.push_back(&o);
        page->objectArray = objectArray.data();
        page->objectCount = int32_t(objectArray.size());
        return &o;
    }

    /* Appends the object to the row's list. */
    static void rowTakes(TextRow* row, ScObject* o) {
        ScObject** end = &row->objects;
        ScObject* last = nullptr;
        while (*end)
            last = *end, end = &(*end)->next;
        *end = o;
        o->prev = last;
        o->next = nullptr;
        row->objectCount++;
    }

    /* The page's regions as the indices of their rows (in rowArray), in list order. */
    std::vector<std::vector<int>> regionRows() const {
        std::vector<std::vector<int>> out;
        for (const ScRegion* g = page->regions; g; g = g->next) {
            std::vector<int> ids;
            int n = 0;
            for (const TextRow* r = g->rows; r && n < g->rowCount; r = r->next, n++)
                ids.push_back(
                    int(std::find(rowArray.begin(), rowArray.end(), r) - rowArray.begin()));
            std::sort(ids.begin(), ids.end());
            out.push_back(ids);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    refmodel::PicturePtr picture;
    ScPage* page = nullptr;
    std::deque<TextRow> rows;
    std::vector<TextRow*> rowArray;
    std::deque<ScObject> objects;
    std::vector<ScObject*> objectArray;
};

} // namespace tidy

#endif
