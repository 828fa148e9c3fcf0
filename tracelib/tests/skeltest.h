/*
 * skeltest.h - reference models and fixtures for the raster-to-skeleton tests.
 *
 * Flat bitmaps (refmodel.h) stand for rasters; an independent breadth-first 8-connected
 * labelling and a dense two-pass 10/14 chamfer over the whole bitmap are the references the
 * grabber and the distance transform are held against.  Frames are read back into dense value
 * grids.  Every check that expects a fatal report runs under VrLogTest's recording hook.
 */
#ifndef ZELRAST_TRACELIB_TESTS_SKELTEST_H
#define ZELRAST_TRACELIB_TESTS_SKELTEST_H

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "packedpage.h"
#include "refmodel.h"
#include "vrframe.h"
#include "vrgrab.h"
#include "vrtest.h"

namespace skel {

using refmodel::Bitmap;

/* A bitmap from rows of text, '#' black. */
inline Bitmap art(const std::vector<std::string>& rows) {
    Bitmap b(static_cast<int>(rows.size()), rows.empty() ? 0 : static_cast<int>(rows[0].size()));
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++)
            b.set(x, y, rows[y][x] == '#');
    return b;
}

/* One 8-connected component: box, pixel count and its pixels, row-major. */
struct Component {
    int xmin, xmax, ymin, ymax;
    long area;
    std::vector<std::pair<int, int>> pixels; /* (x, y) */
    auto key() const { return std::make_tuple(ymin, xmin, ymax, xmax, area); }
};

/* Components in a fixed order (by box and area), each with its pixels in row-major order, so
 * that two labellings compare element by element. */
inline std::vector<Component> sorted(std::vector<Component> out) {
    for (Component& c : out)
        std::sort(c.pixels.begin(), c.pixels.end(), [](auto a, auto b) {
            return std::tie(a.second, a.first) < std::tie(b.second, b.first);
        });
    std::sort(out.begin(), out.end(),
              [](const Component& a, const Component& b) { return a.key() < b.key(); });
    return out;
}

/* Breadth-first labelling over the flat bitmap, components ordered by box and area. */
inline std::vector<Component> components(const Bitmap& b) {
    std::vector<int> label(b.px.size(), -1);
    std::vector<Component> out;
    std::vector<std::pair<int, int>> queue;
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++) {
            if (!b.get(x, y) || label[(size_t)y * b.columns + x] >= 0) continue;
            Component c{x, x, y, y, 0, {}};
            int id = static_cast<int>(out.size());
            queue.assign(1, {x, y});
            label[(size_t)y * b.columns + x] = id;
            for (size_t q = 0; q < queue.size(); q++) {
                auto [px, py] = queue[q];
                c.pixels.push_back({px, py});
                c.xmin = std::min(c.xmin, px), c.xmax = std::max(c.xmax, px);
                c.ymin = std::min(c.ymin, py), c.ymax = std::max(c.ymax, py);
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) {
                        int nx = px + dx, ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= b.columns || ny >= b.rows) continue;
                        size_t k = (size_t)ny * b.columns + nx;
                        if (!b.px[k] || label[k] >= 0) continue;
                        label[k] = id;
                        queue.push_back({nx, ny});
                    }
            }
            c.area = static_cast<long>(c.pixels.size());
            out.push_back(std::move(c));
        }
    return sorted(std::move(out));
}

/* Number of 8-connected components of the non-zero cells of a grid. */
inline int countComponents(const std::vector<std::vector<int>>& grid) {
    Bitmap b(static_cast<int>(grid.size()), grid.empty() ? 0 : static_cast<int>(grid[0].size()));
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++)
            b.set(x, y, grid[y][x] != 0);
    return static_cast<int>(components(b).size());
}

/* The dense two-pass 10/14 chamfer of the bitmap: white and outside count 0. */
inline std::vector<std::vector<int>> chamfer(const Bitmap& b) {
    std::vector<std::vector<int>> d(b.rows, std::vector<int>(b.columns, 0));
    auto at = [&](int x, int y) {
        return x < 0 || y < 0 || x >= b.columns || y >= b.rows ? 0 : d[y][x];
    };
    for (int y = 0; y < b.rows; y++)
        for (int x = 0; x < b.columns; x++)
            if (b.get(x, y))
                d[y][x] = std::min({at(x - 1, y - 1) + 14, at(x, y - 1) + 10, at(x + 1, y - 1) + 14,
                                    at(x - 1, y) + 10});
    for (int y = b.rows - 1; y >= 0; y--)
        for (int x = b.columns - 1; x >= 0; x--)
            if (b.get(x, y))
                d[y][x] = std::min({d[y][x], at(x + 1, y + 1) + 14, at(x, y + 1) + 10,
                                    at(x - 1, y + 1) + 14, at(x + 1, y) + 10});
    return d;
}

/* A row source over a bitmap: its rows as slines, in order. */
struct BitmapRows {
    std::vector<std::vector<int32_t>> rows;
    size_t next = 0;
    explicit BitmapRows(const Bitmap& b) {
        for (int y = 0; y < b.rows; y++)
            rows.push_back(refmodel::rowRuns(b, y));
    }
    explicit BitmapRows(std::vector<std::vector<int32_t>> r) : rows(std::move(r)) {}
    static const int32_t* source(void* context) {
        BitmapRows* s = static_cast<BitmapRows*>(context);
        return s->next < s->rows.size() ? s->rows[s->next++].data() : nullptr;
    }
};

/* The rows of a packed page as slines for the grabber. */
struct PageRows {
    const PackedPage& page;
    int next = 0;
    std::vector<int32_t> runs;
    static const int32_t* source(void* context) {
        PageRows* s = static_cast<PageRows*>(context);
        if (s->next >= s->page.rows) return nullptr;
        s->runs.clear();
        int y = s->next++;
        for (int x = 0; x < s->page.columns;) {
            if (!s->page.pixel(x, y)) {
                x++;
                continue;
            }
            int first = x;
            while (x < s->page.columns && s->page.pixel(x, y))
                x++;
            s->runs.push_back(first), s->runs.push_back(x);
        }
        s->runs.push_back(-1), s->runs.push_back(-1);
        return s->runs.data();
    }
};

/* The objects of a packed page at 400 dpi. */
inline VrGrabSet* grabPage(const PackedPage& page) {
    PageRows rows{page, 0, {}};
    return VrObjectGrabber(PageRows::source, &rows, 0, 0, page.columns - 1, page.rows - 1, 400.0);
}

inline VrGrabSet* grabBitmap(const Bitmap& b, double dpi = 300.0) {
    BitmapRows rows(b);
    return VrObjectGrabber(BitmapRows::source, &rows, 0, 0, b.columns - 1, b.rows - 1, dpi);
}

/* The objects of a set as components (pixels from their strips), ordered like components(). */
inline std::vector<Component> objectsOf(const VrGrabSet* set) {
    std::vector<Component> out;
    if (!set) return out;
    for (const VrGrabbedObject* o = set->objects; o; o = o->next) {
        Component c{o->xmin, o->xmax, o->ymin, o->ymax, o->pixelCount, {}};
        for (const VrObjectStrip* s = o->firstStrip; s; s = s->next) {
            int row = s->firstRow;
            for (const VrStripBlock* blk = s->firstBlock; blk; blk = blk->next)
                for (const auto& run : blk->runs)
                    if (run[1] != 0) {
                        for (int x = run[0]; x < run[0] + run[1]; x++)
                            c.pixels.push_back({x, row});
                        row++;
                    }
        }
        out.push_back(std::move(c));
    }
    return sorted(std::move(out));
}

inline int listLength(const VrGrabbedObject* o) {
    int n = 0;
    for (; o; o = o->next)
        n++;
    return n;
}

/* The frame's values as a dense grid of rows x columns (absolute columns, rows from ymin); -1
 * marks a pixel of a run without a value array, so that white and lost pixels differ. */
inline std::vector<std::vector<int>> valuesOf(const VrFrame* f, int rows, int columns,
                                              bool nullAsZero = true) {
    std::vector<std::vector<int>> g(rows, std::vector<int>(columns, 0));
    int y = f->ymin;
    for (const VrFrameRow* r = f->firstRow; r; r = r->next, y++)
        for (int k = 0; k < r->runCount; k++) {
            const VrFrameRun& run = r->runs[k];
            for (int p = 0; p < run.length; p++)
                g[y][run.first + p] = run.values ? run.values[p] : (nullAsZero ? 0 : -1);
        }
    return g;
}

/* The values inside the frame's box only: rows ymin .. ymax, columns xmin .. xmax. */
inline std::vector<std::vector<int>> boxValuesOf(const VrFrame* f) {
    std::vector<std::vector<int>> g(f->ymax - f->ymin + 1,
                                    std::vector<int>(f->xmax - f->xmin + 1, 0));
    int y = 0;
    for (const VrFrameRow* r = f->firstRow; r; r = r->next, y++)
        for (int k = 0; k < r->runCount; k++) {
            const VrFrameRun& run = r->runs[k];
            for (int p = 0; run.values && p < run.length; p++)
                g[y][run.first - f->xmin + p] = run.values[p];
        }
    return g;
}

/* A frame made from a value grid (0 white): runs from the non-zero cells, values as given. */
inline VrFrame* frameFromValues(const std::vector<std::vector<int>>& g) {
    int rows = static_cast<int>(g.size()), columns = static_cast<int>(g[0].size());
    VrRaster* raster = VrRasterCreate(static_cast<uint16_t>(rows), static_cast<uint16_t>(columns));
    int xmin = columns, xmax = 0;
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < columns; x++)
            if (g[y][x]) {
                VrRasterAddRun(raster, static_cast<uint16_t>(x), static_cast<uint16_t>(y), 1);
                xmin = std::min(xmin, x), xmax = std::max(xmax, x);
            }
    VrFrame* f = static_cast<VrFrame*>(ZEL_callocOGMM(1, sizeof(VrFrame)));
    f->xmin = static_cast<uint16_t>(xmin), f->xmax = static_cast<uint16_t>(xmax);
    f->ymin = 0, f->ymax = static_cast<uint16_t>(rows - 1);
    for (int y = 0; y < rows; y++) {
        VrFrameRow* row = CreateFrameRecd(raster, static_cast<uint16_t>(y));
        row->prev = f->lastRow;
        (f->lastRow ? f->lastRow->next : f->firstRow) = row;
        f->lastRow = row;
        for (int k = 0; k < row->runCount; k++) {
            VrFrameRun& run = row->runs[k];
            run.values = static_cast<uint16_t*>(ZEL_mallocOGMM(2u * run.length));
            for (int p = 0; p < run.length; p++)
                run.values[p] = static_cast<uint16_t>(g[y][run.first + p]);
        }
    }
    VrRasterFree(raster);
    return f;
}

/* The frame of the only object of a bitmap. */
inline VrFrame* frameOf(const Bitmap& b) {
    VrGrabSet* set = grabBitmap(b);
    EXPECT_TRUE(set && set->count == 1);
    return set ? VrFrameCreator(set->objects) : nullptr;
}

/* Cells of a grid that hold the mark bit. */
inline std::vector<std::vector<int>> marksOf(const std::vector<std::vector<int>>& g) {
    auto m = g;
    for (auto& row : m)
        for (int& v : row)
            v = (v & VR_CENTRE_MARK) ? 1 : 0;
    return m;
}

/* Grid of 0/1 from text, '#' for 1. */
inline std::vector<std::vector<int>> pattern(const std::vector<std::string>& rows) {
    std::vector<std::vector<int>> g;
    for (const auto& r : rows) {
        g.emplace_back();
        for (char c : r)
            g.back().push_back(c == '#');
    }
    return g;
}

inline std::vector<std::vector<int>> nonZero(const std::vector<std::vector<int>>& g) {
    auto m = g;
    for (auto& row : m)
        for (int& v : row)
            v = v != 0;
    return m;
}

/* Seeded random blobs: discs and bars of random sizes, overlapping. */
inline Bitmap randomBlobs(int rows, int columns, uint32_t seed, int shapes) {
    Bitmap b(rows, columns);
    std::mt19937 rng(seed);
    for (int s = 0; s < shapes; s++) {
        int cx = (int)(rng() % columns), cy = (int)(rng() % rows);
        if (rng() % 2) {
            int r = 1 + (int)(rng() % 8);
            for (int y = cy - r; y <= cy + r; y++)
                for (int x = cx - r; x <= cx + r; x++)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r && x >= 0 && y >= 0 &&
                        x < columns && y < rows)
                        b.set(x, y, 1);
        } else {
            int w = 1 + (int)(rng() % 6), len = 5 + (int)(rng() % 30);
            double a = (rng() % 360) * 3.14159265358979 / 180;
            for (int t = 0; t <= len; t++)
                for (int k = -w / 2; k <= w / 2; k++) {
                    int x = cx + (int)std::lround(t * std::cos(a) - k * std::sin(a));
                    int y = cy + (int)std::lround(t * std::sin(a) + k * std::cos(a));
                    if (x >= 0 && y >= 0 && x < columns && y < rows) b.set(x, y, 1);
                }
        }
    }
    return b;
}

} // namespace skel

/* Fixture for cases that expect reports: the recording hook returns, so a fatal report is
 * followed by the stage's own unwinding. */
class VrSkelTest : public VrLogTest {
  protected:
    /* Runs body and expects it to unwind with one fatal report of code and message. */
    template <typename Body>
    void expectFatal(Body&& body, int32_t code, const std::string& message) {
        vrSeenReports().clear();
        try {
            body();
            ADD_FAILURE() << "no report";
        } catch (const VrFailure& f) {
            EXPECT_EQ(f.level, VR_LEVEL_FATAL);
            EXPECT_EQ(f.code, code);
        }
        ASSERT_EQ(vrSeenReports().size(), 1u);
        EXPECT_EQ(vrSeenReports()[0].level, VR_LEVEL_FATAL);
        EXPECT_EQ(vrSeenReports()[0].lastErrorCode, code);
        EXPECT_EQ(vrSeenReports()[0].message, message);
    }

    /* Counts the allocations a clean run of op makes, then runs it again with allocation n and
     * every one after it failing, for each n: every run must end in an out-of-memory report with
     * one of `messages` and leave nothing in the work heap or the pool's direct tier.  Returns
     * the number of allocations; failedWith collects the messages seen. */
    long failEveryAllocation(const std::function<void()>& op,
                             const std::vector<std::string>& messages) {
        ZEL_releaseOGMMPool(0);
        heapResetAllocCount();
        op();
        long total = heapAllocCount();
        for (long n = 1; n <= total; n++) {
            SCOPED_TRACE(testing::Message() << "allocation " << n << " of " << total);
            ZEL_releaseOGMMPool(0);
            long rastBlocks = heapLiveBlocks(rastHeap);
            vrSeenReports().clear();
            heapFailAfter(n, 1);
            int32_t result = vrRunGuarded([&] {
                op();
                return int32_t{VR_RESULT_OK};
            });
            heapFailAfter(0);
            ZEL_releaseOGMMPool(0);
            EXPECT_EQ(heapLiveBlocks(rastHeap), rastBlocks) << "work heap blocks left";
            EXPECT_EQ(heapLiveBlocks(vrState.pool.heap), 0) << "pool blocks left";
            EXPECT_EQ(result, VR_RESULT_MEMORY);
            if (vrSeenReports().empty()) {
                ADD_FAILURE() << "a failure without a report";
                continue;
            }
            const std::string& seen = vrSeenReports().back().message;
            EXPECT_TRUE(std::find(messages.begin(), messages.end(), seen) != messages.end())
                << "unexpected message '" << seen << "'";
            failedWith.insert(seen);
        }
        return total;
    }

    std::set<std::string> failedWith; /* the messages failEveryAllocation met */
};

#endif
