/*
 * marktest.h - the page fixture of the small-mark, language and row cleaning tests: a drawn
 * bitmap made into a page context with its object grid, as the page pipeline has it when
 * these steps run.
 */
#ifndef ZELRAST_TIDYKIT_TESTS_MARKTEST_H
#define ZELRAST_TIDYKIT_TESTS_MARKTEST_H

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "tidytest.h"

namespace tidy {

/* An inclusive box. */
struct MBox {
    int x0, y0, x1, y1;
    auto key() const { return std::make_tuple(x0, y0, x1, y1); }
    bool operator==(const MBox& o) const { return key() == o.key(); }
    bool operator<(const MBox& o) const { return key() < o.key(); }
    MBox flipped() const { return {y0, x0, y1, x1}; }
};

inline void PrintTo(const MBox& b, std::ostream* os) {
    *os << "(" << b.x0 << "," << b.y0 << " - " << b.x1 << "," << b.y1 << ")";
}

inline MBox boxOf(const ScObject* o) {
    return {o->xmin, o->ymin, o->xmax, o->ymax};
}

inline void rect(Bitmap& b, int x, int y, int w, int h) {
    b.fillRect(x, y, x + w - 1, y + h - 1, 1);
}

inline Bitmap transposedOf(const Bitmap& b) {
    Bitmap t(b.columns, b.rows);
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++)
            t.set(y, x, b.get(x, y));
    return t;
}

/* A page record holding objects only (at 300 dpi), for the steps that read boxes alone. */
struct BarePage {
    std::vector<ScObject> objects;
    std::vector<ScObject*> array;
    ScPage page{};
    BarePage(int width, int height, std::vector<MBox> boxes, int32_t iop = 0) {
        objects.resize(boxes.size());
        for (size_t k = 0; k < boxes.size(); k++) {
            ScObject& o = objects[k];
            o = ScObject{};
            o.xmin = boxes[k].x0, o.ymin = boxes[k].y0, o.xmax = boxes[k].x1, o.ymax = boxes[k].y1;
            o.width = o.xmax - o.xmin + 1, o.height = o.ymax - o.ymin + 1;
            o.mass = o.width * o.height;
            array.push_back(&o);
        }
        page.width = width, page.height = height, page.iop = iop;
        page.objectArray = array.data();
        page.objectCount = int32_t(array.size());
        page.dpi = 300;
    }
};

class MarkPageTest : public TidyLogTest {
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
    /* The page of the bitmap at dpi with every object in its grid. */
    void makePage(const Bitmap& b, int dpi, int32_t flags = 0) {
        release();
        picture.reset(refmodel::toPicture(b));
        ASSERT_TRUE(picture);
        picture->columnDPI = picture->rowDPI = float(dpi);
        page = scMakePage(picture.get(), flags);
        ASSERT_TRUE(page);
        ASSERT_EQ(
            scBuildObjectGrid(page->ladder, 0, 1, std::max(page->xmax, page->ymax), &page->grid),
            1);
    }
    /* The boxes of the page's objects of class cls. */
    std::set<MBox> ofClass(uint8_t cls) const {
        std::set<MBox> out;
        for (int i = 0; i < page->objectCount; i++)
            if (page->objectArray[i]->cls == cls) out.insert(boxOf(page->objectArray[i]));
        return out;
    }
    ScObject* objectAt(int x, int y) const {
        for (int i = 0; i < page->objectCount; i++) {
            ScObject* o = page->objectArray[i];
            if (x >= o->xmin && x <= o->xmax && y >= o->ymin && y <= o->ymax) return o;
        }
        ADD_FAILURE() << "no object at " << x << "," << y;
        return nullptr;
    }
    refmodel::PicturePtr picture;
    ScPage* page = nullptr;
};

} // namespace tidy

#endif
