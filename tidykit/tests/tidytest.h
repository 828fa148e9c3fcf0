/*
 * tidytest.h - fixtures and reference models for the cleaning library's tests.
 *
 * TidyTest starts every case from the state at load of this library and of the vectoriser, and
 * brackets it as the engine brackets a working call: the work heap held (RastHeapScope) and the
 * vectoriser pool created; afterwards no heap may outlive the case.  TidyLogTest also runs the
 * case in a folder of its own, for the cases whose reports write the vectoriser's log.
 *
 * The reference labelling is a breadth-first 8-connected flood fill over a flat bitmap
 * (refmodel.h) inside a window; for every component it counts what the grabber must report:
 * box, pixels, the pixel edges facing white or the window's edge (less the bottom edges on the
 * window's last row), and the runs and short runs of its rows.
 */
#ifndef ZELRAST_TIDYKIT_TESTS_TIDYTEST_H
#define ZELRAST_TIDYKIT_TESTS_TIDYTEST_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "packedpage.h"
#include "pagegen.h"
#include "refmodel.h"
#include "scobject.h"
#include "scpage.h"
#include "tidystate.h"
#include "vrstate.h"

namespace tidy {

using refmodel::Bitmap;

class TidyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vrResetState();
        tidyResetState();
        heapFailAfter(0);
        rastClearError();
        baseHeaps = heapLiveHeaps();
        ASSERT_TRUE(heap.held());
        ASSERT_EQ(ZEL_initOGMMPool(), 1);
    }
    void TearDown() override {
        heapFailAfter(0);
        tidyResetState();
        ZEL_destroyOGMMPool();
        vrResetState();
        EXPECT_EQ(heapLiveHeaps(), baseHeaps) << "a heap outlived the case";
    }
    WorkHeapScope heap; /* rastHeap for the whole case */
    long baseHeaps = 0;
};

/* A case in a folder of its own, which is also the log folder and the current folder, so that
 * the case reads the log it made by its plain name. */
class TidyLogTest : public TidyTest {
  protected:
    void SetUp() override {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps two runs of the suite on one machine apart.
        folder = std::filesystem::path(testing::TempDir()) /
                 (std::string("tidykit_") + info->test_suite_name() + "_" + info->name() + "_" +
                  std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        TidyTest::SetUp();
        ASSERT_EQ(VrSetLogFolder(folder.c_str()), 1);
    }
    void TearDown() override {
        TidyTest::TearDown();
        VrSetLogFolder(nullptr);
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder, previous;
};

/* A bitmap from rows of text, '#' black. */
inline Bitmap art(const std::vector<std::string>& rows) {
    Bitmap b(int(rows.size()), rows.empty() ? 0 : int(rows[0].size()));
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++)
            b.set(x, y, rows[y][x] == '#');
    return b;
}

/* The packed page as a flat bitmap. */
inline Bitmap bitmapOf(const PackedPage& page) {
    Bitmap b(page.rows, page.columns);
    for (int y = 0; y < page.rows; y++)
        for (int x = 0; x < page.columns; x++)
            b.set(x, y, page.pixel(x, y));
    return b;
}

/* The packed page as a picture at dpi; null when memory runs out.  Needs rastHeap. */
inline TPicture* pictureOf(const PackedPage& page, int dpi) {
    TPicture* p = AllocTPicture(uint32_t(page.rows), uint32_t(page.columns));
    if (!p) return nullptr;
    int32_t words = BitmapStringLength(page.columns);
    std::vector<uint32_t> row(size_t(words), 0);
    for (int y = 0; y < page.rows; y++) {
        std::fill(row.begin(), row.end(), 0);
        std::memcpy(row.data(), page.row(y), size_t(page.stride));
        if (!WriteBitmapStringTPicture(p, uint32_t(y), 0, row.data(), words)) {
            FreeTPicture(p);
            return nullptr;
        }
    }
    p->columnDPI = p->rowDPI = float(dpi);
    return p;
}

struct Window {
    int x0, y0, x1, y1; /* inclusive */
    bool holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

inline Window wholeOf(const Bitmap& b) {
    return {0, 0, b.columns - 1, b.rows - 1};
}

/* What the grabber must report of one object. */
struct RefObject {
    int xmin, ymin, xmax, ymax;
    long mass, perimeter;
    int pctShort;
    auto key() const { return std::make_tuple(ymin, xmin, ymax, xmax, mass, perimeter, pctShort); }
    bool operator==(const RefObject& o) const { return key() == o.key(); }
    bool operator<(const RefObject& o) const { return key() < o.key(); }
};

inline void PrintTo(const RefObject& o, std::ostream* os) {
    *os << "{box " << o.xmin << "," << o.ymin << " - " << o.xmax << "," << o.ymax << ", mass "
        << o.mass << ", perimeter " << o.perimeter << ", short " << o.pctShort << "%}";
}

/* Labels of the window's pixels: -1 white or outside, else the component's index. */
struct Labels {
    Window w;
    std::vector<int> label; /* row-major over the whole bitmap */
    std::vector<RefObject> objects;
    int at(int x, int y, int columns) const { return label[size_t(y) * columns + x]; }
};

inline Labels labelWindow(const Bitmap& b, Window w) {
    Labels out{w, std::vector<int>(b.px.size(), -1), {}};
    auto black = [&](int x, int y) { return w.holds(x, y) && b.get(x, y); };
    std::vector<std::pair<int, int>> queue;
    for (int y = w.y0; y <= w.y1; y++)
        for (int x = w.x0; x <= w.x1; x++) {
            if (!black(x, y) || out.label[size_t(y) * b.columns + x] >= 0) continue;
            int id = int(out.objects.size());
            RefObject o{x, y, x, y, 0, 0, 0};
            queue.assign(1, {x, y});
            out.label[size_t(y) * b.columns + x] = id;
            for (size_t q = 0; q < queue.size(); q++) {
                auto [px, py] = queue[q];
                o.xmin = std::min(o.xmin, px), o.xmax = std::max(o.xmax, px);
                o.ymin = std::min(o.ymin, py), o.ymax = std::max(o.ymax, py);
                o.mass++;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) {
                        int nx = px + dx, ny = py + dy;
                        if (!black(nx, ny) || out.label[size_t(ny) * b.columns + nx] >= 0) continue;
                        out.label[size_t(ny) * b.columns + nx] = id;
                        queue.push_back({nx, ny});
                    }
                /* edges facing white or the window's edge; none below the last row */
                o.perimeter += !black(px - 1, py) + !black(px + 1, py) + !black(px, py - 1);
                if (py < w.y1) o.perimeter += !black(px, py + 1);
            }
            out.objects.push_back(o);
        }
    /* runs and short runs of every component */
    std::vector<long> runs(out.objects.size()), shorts(out.objects.size());
    for (int y = w.y0; y <= w.y1; y++)
        for (int x = w.x0; x <= w.x1;) {
            if (!black(x, y)) {
                x++;
                continue;
            }
            int s = x;
            while (black(x, y))
                x++;
            int id = out.label[size_t(y) * b.columns + s];
            runs[id]++;
            shorts[id] += x - s < 3;
        }
    for (size_t i = 0; i < out.objects.size(); i++)
        out.objects[i].pctShort = int(shorts[i] * 100 / runs[i]);
    return out;
}

/* The set's objects in the reference's terms, sorted; checks on the way every field the
 * reference does not give. */
inline std::vector<RefObject> objectsOf(const ScObjectSet* set, const Bitmap& b, const Labels& l) {
    std::vector<RefObject> out;
    int n = 0;
    for (const ScObject* o = set->objects; o; o = o->next, n++) {
        out.push_back({o->xmin, o->ymin, o->xmax, o->ymax, o->mass, o->perimeter, o->pctShort});
        EXPECT_EQ(o->width, o->xmax - o->xmin + 1);
        EXPECT_EQ(o->height, o->ymax - o->ymin + 1);
        EXPECT_EQ(o->mpRatio, std::min<long>(long(o->mass) * 100 / o->perimeter, 32767));
        EXPECT_GE(o->numcols, 1);
        EXPECT_EQ(o->cls, 0);
        EXPECT_EQ(o->turned, 0);
        /* the seed is a run start of the object's top row */
        int x = o->topRunStart, y = o->ymin;
        EXPECT_TRUE(l.w.holds(x, y) && b.get(x, y) && (x == l.w.x0 || !b.get(x - 1, y)))
            << "top-run start " << x << "," << y;
        if (l.w.holds(x, y) && b.get(x, y)) {
            const RefObject& r = l.objects[size_t(l.at(x, y, b.columns))];
            EXPECT_EQ(std::make_tuple(r.xmin, r.ymin, r.xmax, r.ymax),
                      std::make_tuple(o->xmin, o->ymin, o->xmax, o->ymax))
                << "the top-run start lies in another object";
        }
        if (o->next) {
            EXPECT_EQ(o->next->prev, o);
        }
    }
    EXPECT_EQ(set->count, n);
    std::sort(out.begin(), out.end());
    return out;
}

inline std::vector<RefObject> sortedObjects(std::vector<RefObject> v) {
    std::sort(v.begin(), v.end());
    return v;
}

/* The pixels of the window's components that hold one of the seeds. */
inline Bitmap componentsAt(const Bitmap& b, Window w,
                           const std::vector<std::pair<int, int>>& seeds) {
    Labels l = labelWindow(b, w);
    std::vector<bool> chosen(l.objects.size());
    for (auto [x, y] : seeds)
        if (w.holds(x, y) && l.at(x, y, b.columns) >= 0)
            chosen[size_t(l.at(x, y, b.columns))] = true;
    Bitmap out(b.rows, b.columns);
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++)
            if (l.at(x, y, b.columns) >= 0 && chosen[size_t(l.at(x, y, b.columns))])
                out.set(x, y, 1);
    return out;
}

/* a AND NOT m */
inline Bitmap minus(const Bitmap& a, const Bitmap& m) {
    Bitmap out = a;
    for (size_t i = 0; i < out.px.size(); i++)
        out.px[i] = a.px[i] && !m.px[i];
    return out;
}

/* The bitmap mirrored about its diagonal. */
inline Bitmap transposed(const Bitmap& b) {
    Bitmap t(b.columns, b.rows);
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++)
            t.set(y, x, b.get(x, y));
    return t;
}

/* A text page of the page tool ORed into the bitmap at (x, y). */
inline void addTextPage(Bitmap* b, int x, int y, int columns, int rows, int dpi, uint64_t seed) {
    PgSpec spec;
    spec.kind = PG_KIND_TEXT;
    spec.dpi = dpi;
    spec.columns = columns;
    spec.rows = rows;
    spec.seed = seed;
    PgPage pg;
    std::string error;
    ASSERT_TRUE(pgMakePage(spec, &pg, &error)) << error;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < columns; c++)
            if (pg.image.pixel(c, r)) b->set(x + c, y + r, 1);
}

} // namespace tidy

#endif
