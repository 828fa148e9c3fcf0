/* Where a rendered window lands on the canvas: the canvas offsets are signed 32-bit values,
 * and an offset of any sign or size moves the rows it draws and changes nothing else, neither
 * what is drawnSpans nor what the drawing costs. */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <vector>

#include "refmodel.h"
#include "tpxform.h"

using namespace refmodel;

namespace {

using Pic = refmodel::PicturePtr;

using Span = std::array<int32_t, 3>; /* first column, last column, row */
std::vector<Span> drawnSpans;
void onSpan(int32_t x0, int32_t x1, int32_t y) {
    drawnSpans.push_back({x0, x1, y});
}

class CanvasOffsets : public testing::Test {
  protected:
    RastHeapScope heap;
};

/* A window and the canvas rectangle it is drawnSpans on: enlarged, copied from fractional bounds,
 * and reduced on both axes. */
struct View {
    const char* name;
    GeoExtents window;
    int32_t width, height;
};
const View kViews[] = {
    {"enlarged", {17.5, 9, 117.5, 69}, 250, 150},
    {"copied", {3.25, 0, 303.25, 200}, 300, 200},
    {"reduced", {0, 0, 320, 200}, 121, 77},
};

std::vector<Span> lineDraw(TPicture* p, const View& v, int32_t x, int32_t y) {
    drawnSpans.clear();
    EXPECT_EQ(rastDisplayImageAsLineDraw(p, onSpan, x, y, v.width, v.height, &v.window), 1);
    return drawnSpans;
}

std::vector<Span> moved(std::vector<Span> spans, int32_t x, int32_t y) {
    for (Span& s : spans)
        s = {s[0] + x, s[1] + x, s[2] + y};
    return spans;
}

TEST_F(CanvasOffsets, LineDrawnSpansMoveWithTheOffsetAndNothingElse) {
    for (uint32_t seed : {1u, 2u}) {
        Bitmap b = randomBitmap(200, 320, seed);
        for (int y = 0; y < 200; y += 7)
            b.fillRect(0, y, 319, y, 1); /* rows that reach both edges of the window */
        Pic p(toPicture(b));
        for (const View& v : kViews) {
            const std::vector<Span> home = lineDraw(p.get(), v, 0, 0);
            ASSERT_GT(home.size(), 100u);
            const int32_t xs[] = {1,
                                  -1,
                                  -31,
                                  -32,
                                  -33,
                                  -100,
                                  37,
                                  1 << 20,
                                  -(1 << 30),
                                  INT32_MIN,
                                  INT32_MAX - v.width};
            const int32_t ys[] = {0, -1, -77, INT32_MIN, INT32_MAX - v.height};
            for (int32_t x : xs)
                for (int32_t y : ys) {
                    SCOPED_TRACE(testing::Message()
                                 << v.name << " seed " << seed << " offset " << x << ", " << y);
                    ASSERT_EQ(lineDraw(p.get(), v, x, y), moved(home, x, y));
                }
        }
    }
}

/* The memory a drawing holds does not follow the offset: the run buffer of line drawing
 * stays the size of the canvas rectangle. */
TEST_F(CanvasOffsets, FarOffsetsCostNoMoreThanNearOnes) {
    Pic p(toPicture(randomBitmap(200, 320, 5)));
    const View& v = kViews[1];
    lineDraw(p.get(), v, 0, 0);
    const long long near = heapLiveBytes(heapProcess());
    for (int32_t x : {INT32_MAX - v.width, INT32_MIN}) {
        lineDraw(p.get(), v, x, INT32_MAX - v.height);
        EXPECT_EQ(heapLiveBytes(heapProcess()), near) << x;
    }
}

/* Offsets whose last span would lie beyond 2^31 - 1 cannot be drawnSpans: refused, nothing
 * drawnSpans. */
TEST_F(CanvasOffsets, SpansBeyondThirtyTwoBitsAreRefused) {
    Pic p(toPicture(randomBitmap(50, 60, 6)));
    GeoExtents w{0, 0, 60, 50};
    for (auto xy : {std::array<int32_t, 2>{INT32_MAX - 59, 0}, {0, INT32_MAX - 49}}) {
        ErrorLog log;
        drawnSpans.clear();
        EXPECT_EQ(rastDisplayImageAsLineDraw(p.get(), onSpan, xy[0], xy[1], 60, 50, &w), 0);
        EXPECT_EQ(log.last().code, RAST_ERR_RANGE);
        EXPECT_TRUE(drawnSpans.empty());
    }
}

/* Rows handed as run lists: a run list holds no column below 0 (its end mark is -1), so the
 * part of a row left of the canvas is cut off there; every other column is where the offset
 * puts it, in every column case and for offsets of any size. */
struct RunCanvas {
    sline runs[1024];
    std::vector<std::vector<int32_t>> rows;
};
sline* onRows(void* u) {
    RunCanvas* c = static_cast<RunCanvas*>(u);
    std::vector<int32_t> row;
    for (const sline* r = c->runs; r[0] != -1; r += 2)
        row.push_back(r[0]), row.push_back(r[1]);
    c->rows.push_back(row);
    return c->runs;
}

TEST_F(CanvasOffsets, RunRowsMoveWithTheOffsetAndStopAtColumnZero) {
    Bitmap b = randomBitmap(200, 320, 9);
    Pic p(toPicture(b));
    for (const View& v : kViews) {
        const std::vector<Span> home = lineDraw(p.get(), v, 0, 0);
        for (int32_t x :
             {0, 9, 1000, -1, -31, -32, -45, INT32_MAX - v.width, -v.width, INT32_MIN}) {
            SCOPED_TRACE(testing::Message() << v.name << " offset " << x);
            std::vector<std::vector<int32_t>> want(size_t(v.height));
            for (const Span& s : home) {
                int64_t a = int64_t(s[0]) + x, e = int64_t(s[1]) + 1 + x;
                if (e <= 0) continue;
                want[size_t(s[2])].push_back(int32_t(a < 0 ? 0 : a));
                want[size_t(s[2])].push_back(int32_t(e));
            }
            RunCanvas c;
            ASSERT_EQ(rastDisplayImage(p.get(), &c, nullptr, nullptr, c.runs, onRows, nullptr,
                                       nullptr, x, -5, v.width, v.height, &v.window),
                      1);
            ASSERT_EQ(c.rows, want);
        }
    }
}

} // namespace
