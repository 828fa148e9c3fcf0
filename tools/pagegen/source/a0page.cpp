/*
 * a0page.cpp - the benchmark drawing.  Everything is drawn as horizontal spans (paint.h) so
 * that the whole page is made in well under a second.
 */
#include "a0page.h"

#include "paint.h"

#include <algorithm>
#include <cmath>

namespace {

struct Rng {
    uint32_t s;
    uint32_t next() {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
    int range(int lo, int hi) { return lo + (int)(next() % (uint32_t)(hi - lo + 1)); }
    double unit() { return (next() & 0xffff) / 65536.0; }
};

} // namespace

PackedPage makeA0Page(uint32_t seed, int rows, int columns) {
    PackedPage p = makeWhitePage(columns, rows);
    Rng rng{seed * 2654435761u + 12345u};
    double sx = columns / 18724.0, sy = rows / 13244.0, s = std::min(sx, sy);

    // Frame and title block.
    int m = (int)(200 * s) + 1, fw = std::max(1, (int)(12 * s));
    paintRect(p, m, m, columns - 1 - m, m + fw);
    paintRect(p, m, rows - 1 - m - fw, columns - 1 - m, rows - 1 - m);
    paintRect(p, m, m, m + fw, rows - 1 - m);
    paintRect(p, columns - 1 - m - fw, m, columns - 1 - m, rows - 1 - m);

    // One-inch grid, two pixels wide.
    int step = std::max(8, (int)(400 * s));
    for (int x = m + step; x < columns - m; x += step)
        paintRect(p, x, m, x + 1, rows - 1 - m);
    for (int y = m + step; y < rows - m; y += step)
        paintRect(p, m, y, columns - 1 - m, y + 1);

    // Lines of many widths and angles.
    int nlines = std::max(10, (int)(1500 * s * s));
    for (int i = 0; i < nlines; i++) {
        double x0 = rng.range(0, columns - 1), y0 = rng.range(0, rows - 1);
        double ang = rng.unit() * 2 * M_PI, len = (50 + rng.unit() * 3000) * s;
        double w = 1 + rng.range(0, 15) * (rng.range(0, 3) == 0 ? 2 : 1) * std::max(s, 0.2);
        paintBand(p, x0, y0, x0 + len * std::cos(ang), y0 + len * std::sin(ang), w);
    }

    // Circles and rings.
    int ncircles = std::max(5, (int)(300 * s * s));
    for (int i = 0; i < ncircles; i++) {
        double r = (10 + rng.unit() * 600) * s;
        paintRing(p, rng.range(0, columns - 1), rng.range(0, rows - 1), r,
                  1 + rng.range(0, 10) * s);
    }

    // Text-like blobs: rows of small glyph boxes with strokes.
    int nrowsText = std::max(3, (int)(400 * s * s));
    for (int i = 0; i < nrowsText; i++) {
        int x = rng.range(0, columns - 1), y = rng.range(0, rows - 1);
        int h = std::max(4, (int)(rng.range(30, 90) * s)), n = rng.range(3, 40);
        for (int k = 0; k < n; k++) {
            int gw = std::max(3, h * rng.range(5, 9) / 10), sw = std::max(1, h / 8);
            paintRect(p, x, y, x + sw, y + h);
            if (rng.range(0, 1)) paintRect(p, x, y, x + gw, y + sw);
            if (rng.range(0, 1)) paintRect(p, x, y + h / 2, x + gw, y + h / 2 + sw);
            if (rng.range(0, 1)) paintRect(p, x + gw - sw, y, x + gw, y + h);
            paintRect(p, x, y + h - sw, x + gw, y + h);
            x += gw + h / 3;
        }
    }

    clearPadding(p); // every consumer sees identical rows
    return p;
}
