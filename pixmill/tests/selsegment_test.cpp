/*
 * Stroke segment selection on small drawn fixtures: strokes of every direction, corners,
 * crossings, spurs and splits, closed loops, the start search, resolutions and windows that
 * leave the sizes degenerate, pictures full of noise, and every failing allocation.
 */
#include "selref.h"

#include <cmath>
#include <cstdio>

using namespace refmodel;
using namespace selref;

namespace {

/* A drawing of thick strokes at a resolution. */
struct Drawing {
    Bitmap b;
    float dpi;
    Drawing(int rows, int columns, float d = 100) : b(rows, columns), dpi(d) {}
    Drawing& rect(int x0, int y0, int x1, int y1) {
        b.fillRect(x0, y0, x1, y1, 1);
        return *this;
    }
    /* A stroke of the given width along a line (square pen). */
    Drawing& line(int x0, int y0, int x1, int y1, int width) {
        for (int d = 0; d < width; d++)
            for (int e = 0; e < width; e++)
                b.drawLine(x0 + d, y0 + e, x1 + d, y1 + e, 1);
        return *this;
    }
};

/* The selection of the stroke at (x, y) over the whole picture. */
struct Picked {
    int result;
    Bitmap selection;
};

Picked pick(const Drawing& d, int x, int y, PixelWindow w = {0, 0, -1, -1}) {
    PicturePtr src(toPicture(d.b));
    src->rowDPI = src->columnDPI = d.dpi;
    PicturePtr sel = whitePicture(d.b.rows, d.b.columns);
    if (w.x1 < 0) w = {0, 0, d.b.columns - 1, d.b.rows};
    const int r = SelectSegmentTPicture(src.get(), sel.get(), &w, x, y);
    EXPECT_TRUE(samePixels(src.get(), d.b)) << "the source is read only";
    return {r, fromPicture(sel.get())};
}

/* The pixels of b inside the inclusive box. */
Bitmap part(const Bitmap& b, int x0, int y0, int x1, int y1) {
    Bitmap out(b.rows, b.columns);
    for (int y = std::max(0, y0); y <= std::min(b.rows - 1, y1); y++)
        for (int x = std::max(0, x0); x <= std::min(b.columns - 1, x1); x++)
            out.set(x, y, b.get(x, y));
    return out;
}

/* Pixels of the selection that are not in the allowed set. */
long long outside(const Bitmap& sel, const Bitmap& allowed) {
    long long n = 0;
    for (size_t i = 0; i < sel.px.size(); i++)
        n += sel.px[i] && !allowed.px[i];
    return n;
}

/* Pixels of the wanted set that the selection misses. */
long long missedPixels(const Bitmap& sel, const Bitmap& want) {
    return outside(want, sel);
}

/* A downscaled picture of the selection for failure messages. */
std::string show(const Bitmap& sel, const Bitmap& src) {
    std::string s;
    for (int y = 0; y < src.rows; y += 4) {
        for (int x = 0; x < src.columns; x += 2) {
            char c = ' ';
            for (int dy = 0; dy < 4 && y + dy < src.rows; dy++)
                for (int dx = 0; dx < 2 && x + dx < src.columns; dx++) {
                    if (sel.get(x + dx, y + dy))
                        c = '#';
                    else if (src.get(x + dx, y + dy) && c == ' ')
                        c = '.';
                }
            s += c;
        }
        s += '\n';
    }
    return s;
}

/* A fixture: the drawing, the point, and the part of the drawing the selection must be. */
struct StrokeCase {
    const char* name;
    Drawing drawing;
    int x, y;
    Bitmap want;
};

TEST(SegmentSelection, FollowsStrokes) {
    RastHeapScope heap;
    std::vector<StrokeCase> cases;
    {
        Drawing d(200, 200);
        d.rect(50, 20, 52, 150).rect(120, 20, 140, 40);
        cases.push_back({"vertical stroke", d, 51, 80, part(d.b, 50, 20, 52, 150)});
    }
    {
        Drawing d(200, 200);
        d.rect(20, 50, 170, 52).rect(60, 120, 80, 140);
        cases.push_back({"horizontal stroke", d, 80, 51, part(d.b, 20, 50, 170, 52)});
    }
    {
        Drawing d(200, 200);
        d.line(20, 30, 170, 160, 3);
        const Bitmap stroke = d.b;
        d.rect(150, 10, 160, 20);
        cases.push_back({"steep diagonal", d, 96, 96, stroke});
    }
    {
        Drawing d(200, 240);
        d.line(10, 60, 220, 110, 3);
        cases.push_back({"flat diagonal", d, 115, 85, d.b});
    }
    {
        Drawing d(200, 200);
        d.rect(50, 20, 52, 150);
        cases.push_back({"a point on white beside the stroke", d, 56, 80, d.b});
    }
    {
        Drawing d(200, 200);
        d.rect(50, 20, 52, 120).rect(50, 118, 160, 120);
        cases.push_back({"an L round its corner", d, 51, 40, d.b});
    }
    {
        Drawing d(200, 200);
        d.rect(40, 30, 160, 32).rect(158, 30, 160, 150);
        cases.push_back({"an L from its flat arm", d, 90, 31, d.b});
    }
    {
        Drawing d(200, 200);
        d.rect(40, 40, 160, 42)
            .rect(40, 40, 42, 160)
            .rect(158, 40, 160, 160)
            .rect(40, 158, 160, 160);
        cases.push_back({"a closed square loop", d, 41, 100, d.b});
    }
    for (const StrokeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Picked p = pick(c.drawing, c.x, c.y);
        EXPECT_EQ(p.result, 1);
        EXPECT_EQ(outside(p.selection, c.want), 0) << show(p.selection, c.drawing.b);
        EXPECT_EQ(missedPixels(p.selection, c.want), 0) << show(p.selection, c.drawing.b);
    }
}

/* A fixture whose selection must lie inside `allowed` and cover `required`. */
struct BoundCase {
    const char* name;
    Drawing drawing;
    int x, y;
    Bitmap allowed, required;
};

TEST(SegmentSelection, StopsAndBranches) {
    RastHeapScope heap;
    std::vector<BoundCase> cases;
    {
        Drawing d(200, 200);
        d.rect(100, 20, 102, 180).rect(20, 100, 180, 102);
        const Bitmap arm = part(d.b, 100, 20, 102, 99);
        cases.push_back({"a crossing stops the follow", d, 101, 50, arm, arm});
        cases.push_back({"a crossing stops it from below", d, 101, 150,
                         part(d.b, 100, 103, 102, 180), part(d.b, 100, 103, 102, 180)});
        cases.push_back({"and from a flat arm", d, 150, 101, part(d.b, 103, 100, 180, 102),
                         part(d.b, 103, 100, 180, 102)});
    }
    {
        Drawing d(200, 200);
        d.rect(50, 20, 52, 150).line(53, 80, 56, 83, 1);
        cases.push_back({"a short spur is passed and taken along", d, 51, 40, d.b, d.b});
    }
    {
        Drawing d(200, 200);
        d.rect(100, 20, 102, 100).line(100, 100, 40, 180, 3).line(100, 100, 160, 180, 3);
        cases.push_back({"a split into two long strokes stops the follow", d, 101, 50,
                         part(d.b, 0, 0, 199, 112), part(d.b, 100, 20, 102, 95)});
    }
    {
        Drawing d(200, 200);
        d.rect(100, 20, 102, 100).rect(60, 100, 140, 140);
        const Bitmap arm = part(d.b, 100, 20, 102, 99);
        cases.push_back({"widening to both sides stops the follow", d, 101, 50, arm, arm});
    }
    {
        Drawing d(220, 220);
        for (int y = 0; y < 220; y++)
            for (int x = 0; x < 220; x++) {
                const int r2 = (x - 110) * (x - 110) + (y - 110) * (y - 110);
                d.b.set(x, y, r2 >= 60 * 60 && r2 <= 64 * 64);
            }
        cases.push_back({"a ring ends on its own marks", d, 48, 110, d.b, d.b});
    }
    {
        Drawing d(100, 100);
        d.rect(40, 40, 40, 40);
        cases.push_back({"a lone pixel is the whole stroke", d, 42, 41, d.b, d.b});
    }
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Picked p = pick(c.drawing, c.x, c.y);
        EXPECT_EQ(p.result, 1);
        EXPECT_EQ(outside(p.selection, c.allowed), 0) << show(p.selection, c.drawing.b);
        EXPECT_EQ(missedPixels(p.selection, c.required), 0) << show(p.selection, c.drawing.b);
    }
}

TEST(SegmentSelection, NothingNearThePoint) {
    RastHeapScope heap;
    Drawing d(200, 200);
    d.rect(50, 20, 52, 150);
    ErrorLog log;
    for (auto [x, y] : {std::pair{180, 100}, std::pair{51, 190}}) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        const Picked p = pick(d, x, y);
        EXPECT_EQ(p.result, 0);
        EXPECT_EQ(p.selection.count(), 0);
    }
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(rastErrorCode, RAST_OK);
}

/* Resolutions that give no band size of their own: the selection still follows the stroke
 * with the default resolution's sizes (or the window's, when it is smaller). */
TEST(SegmentSelection, PicturesWithoutAResolution) {
    RastHeapScope heap;
    for (float dpi : {0.0f, -300.0f, 0.5f, std::nanf(""), 1e30f, 1.0f}) {
        SCOPED_TRACE(dpi);
        Drawing d(300, 300, dpi);
        d.rect(50, 20, 52, 280).rect(50, 278, 250, 280);
        const Picked p = pick(d, 51, 100);
        EXPECT_EQ(p.result, 1);
        EXPECT_EQ(outside(p.selection, d.b), 0);
        EXPECT_EQ(missedPixels(p.selection, part(d.b, 50, 20, 52, 270)), 0)
            << show(p.selection, d.b);
    }
}

/* Windows down to one pixel wide or high around a stroke: nothing outside the window (columns
 * x0..x1, rows y0..y1 - 1) or off the stroke is ever selected. */
TEST(SegmentSelection, TinyWindows) {
    RastHeapScope heap;
    Drawing d(120, 120, 400);
    d.rect(50, 10, 52, 110).rect(20, 60, 100, 61);
    for (int w = 1; w <= 5; w++)
        for (int h = 1; h <= 5; h++)
            for (auto [x, y] : {std::pair{51, 30}, std::pair{50, 60}, std::pair{70, 60}}) {
                SCOPED_TRACE(testing::Message() << w << " x " << h << " at " << x << ", " << y);
                const PixelWindow win = {x - w / 2, y - h / 2, x - w / 2 + w, y - h / 2 + h};
                const Picked p = pick(d, x, y, win);
                EXPECT_EQ(outside(p.selection, part(d.b, win.x0, win.y0, win.x1, win.y1 - 1)), 0);
                if (p.result == 0) {
                    EXPECT_EQ(p.selection.count(), 0);
                }
            }
}

/* Random noise, dense and sparse: every pick ends, selects only black pixels of its window,
 * and leaves the source as it was. */
TEST(SegmentSelection, NoiseEndsAndStaysOnBlack) {
    RastHeapScope heap;
    for (uint32_t seed = 1; seed <= 4; seed++) {
        Drawing d(256, 300, seed & 1 ? 400 : 100);
        d.b = randomBitmap(256, 300, seed);
        std::mt19937 rng(seed);
        for (int i = 0; i < 12; i++) {
            const int x = int(rng() % 300), y = int(rng() % 256);
            SCOPED_TRACE(testing::Message() << "seed " << seed << " at " << x << ", " << y);
            const Picked p = pick(d, x, y);
            EXPECT_EQ(outside(p.selection, d.b), 0);
        }
    }
}

/* A long stroke with a short spur every few rows on alternating sides: the follow goes down
 * the whole stroke, taking the spurs that fork ahead of it, with bounded nesting. */
TEST(SegmentSelection, CombOfSpurs) {
    RastHeapScope heap;
    Drawing d(3000, 40, 100);
    d.rect(18, 5, 20, 2990);
    for (int y = 40; y < 2950; y += 6) {
        if ((y / 6) & 1)
            d.b.drawLine(21, y, 23, y + 2, 1);
        else
            d.b.drawLine(17, y, 15, y + 2, 1);
    }
    const Picked p = pick(d, 19, 10);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(outside(p.selection, d.b), 0);
    EXPECT_EQ(missedPixels(p.selection, part(d.b, 18, 5, 20, 2990)), 0);
}

/* Every allocation of a pick made to fail in turn: a failing pick answers 0 with
 * RAST_ERR_MEMORY, and no pick leaves work memory or pictures behind. */
TEST(SegmentSelection, FailedAllocations) {
    RastHeapScope heap;
    Drawing d(200, 200);
    d.rect(40, 40, 160, 42).rect(40, 40, 42, 160).rect(158, 40, 160, 160).rect(100, 120, 180, 122);
    int failures = 0;
    for (long n = 1; n < 100000; n++) {
        SCOPED_TRACE(n);
        PicturePtr src(toPicture(d.b));
        src->rowDPI = 100;
        PicturePtr sel = whitePicture(200, 200);
        const PixelWindow w = {0, 0, 199, 200};
        const long blocks = heapLiveBlocks(rastHeap), heaps = heapLiveHeaps();
        rastClearError();
        heapResetAllocCount();
        heapFailAfter(n);
        const int r = SelectSegmentTPicture(src.get(), sel.get(), &w, 41, 100);
        const bool reached = heapAllocCount() >= n;
        heapFailAfter(0);
        EXPECT_EQ(heapLiveBlocks(rastHeap), blocks);
        EXPECT_EQ(heapLiveHeaps(), heaps);
        EXPECT_EQ(outside(fromPicture(sel.get()), d.b), 0);
        if (!reached) {
            EXPECT_EQ(r, 1);
            break;
        }
        if (r == 0) {
            failures++;
            EXPECT_EQ(rastErrorCode, RAST_ERR_MEMORY);
        }
    }
    EXPECT_GT(failures, 10);
}

} // namespace
