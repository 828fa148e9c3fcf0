/*
 * a0page.cpp - the benchmark drawing.  Everything is drawn as horizontal spans so that the
 * whole page is made in well under a second: bands are convex quadrilaterals filled row by
 * row, circles and rings are pairs of spans per row.
 */
#include "a0page.h"

#include <algorithm>
#include <cmath>

namespace {

// Linear congruential generator whose arithmetic wraps modulo 2^32. The low bits of such a
// generator repeat after short cycles, so next() drops the bottom eight and returns 24 bits.
struct Rng {
    uint32_t s;
    uint32_t next()
    {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
    // Both ends are included, so range(0, 3) yields 0, 1, 2 or 3. hi must not be below lo: hi = lo
    // - 1 would make the divisor zero.
    int range(int lo, int hi) { return lo + (int)(next() % (uint32_t)(hi - lo + 1)); }
    // Keeps 16 of the 24 bits, giving multiples of 1/65536 from 0 up to but not including 1.
    double unit() { return (next() & 0xffff) / 65536.0; }
};

// Clips to the page before writing, so the shapes may pass coordinates that lie partly or wholly
// outside it; a span that ends up with x0 > x1 draws nothing.
void span(PackedPage& p, int y, int x0, int x1) /* [x0, x1] inclusive */
{
    if (y < 0 || y >= p.rows) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, p.columns - 1);
    uint8_t* r = p.row(y);
    for (int x = x0; x <= x1;) {
        // Whole bytes are stored at once, and only the ragged ends go bit by bit. For x0 = 5 and
        // x1 = 17, pixels 5 to 7 are ORed in singly, byte 1 is set to 0xff, then pixels 16 and 17
        // are added singly.
        if ((x & 7) == 0 && x + 7 <= x1) {
            r[x >> 3] = 0xff;
            x += 8;
        } else {
            r[x >> 3] |= (uint8_t)(0x80 >> (x & 7));
            x++;
        }
    }
}

void rect(PackedPage& p, int x0, int y0, int x1, int y1)
{
    for (int y = y0; y <= y1; y++) span(p, y, x0, x1);
}

/* A band of width w from (x0,y0) to (x1,y1), as a convex quadrilateral. */
void band(PackedPage& p, double x0, double y0, double x1, double y1, double w)
{
    double dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
    // Also keeps the divisions by len below away from zero.
    if (len < 1) return;
    // Half the width along the unit normal. A band from (0,0) to (10,0) with w = 4 gives nx = 0
    // and ny = 2, so its corners lie at y = 2 and y = -2.
    double nx = -dy / len * w / 2, ny = dx / len * w / 2;
    double px[4] = {x0 + nx, x1 + nx, x1 - nx, x0 - nx};
    double py[4] = {y0 + ny, y1 + ny, y1 - ny, y0 - ny};
    int ylo = (int)std::floor(*std::min_element(py, py + 4));
    int yhi = (int)std::ceil(*std::max_element(py, py + 4));
    for (int y = std::max(ylo, 0); y <= std::min(yhi, p.rows - 1); y++) {
        double yc = y + 0.5, lo = 1e30, hi = -1e30;
        for (int i = 0; i < 4; i++) {
            int j = (i + 1) & 3;
            double ya = py[i], yb = py[j];
            // Skips edges that do not cross the row's centre line. Horizontal edges are among
            // them, so the division below never sees ya equal to yb.
            if ((yc < ya) == (yc < yb)) continue;
            double x = px[i] + (yc - ya) / (yb - ya) * (px[j] - px[i]);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        // No edge crossed this row, so lo and hi still hold their start values.
        if (lo > hi) continue;
        int a = (int)std::lround(lo), b = (int)std::lround(hi) - 1;
        // The right edge is exclusive, hence the - 1 on b: edges at 0 and 10 fill pixels 0 to 9.
        // The max keeps at least one pixel per crossed row, so very thin bands do not vanish.
        span(p, y, a, std::max(a, b));
    }
}

void ring(PackedPage& p, double cx, double cy, double r, double w)
{
    // When w / 2 reaches r the inner radius becomes 0 and the ring is drawn as a filled disc.
    double ro = r + w / 2, ri = std::max(0.0, r - w / 2);
    for (int y = (int)(cy - ro); y <= (int)(cy + ro) + 1; y++) {
        double d = y + 0.5 - cy;
        // Rounding the row limits can include rows beyond the outer radius, where the square root
        // would be of a negative number.
        if (std::fabs(d) > ro) continue;
        double xo = std::sqrt(ro * ro - d * d);
        // Above and below the hole one span is enough. With r = 10 and w = 4 the radii are 12 and
        // 8, so d = 9.5 gives one span and d = 0.5 gives two.
        if (std::fabs(d) >= ri) {
            span(p, y, (int)std::lround(cx - xo), (int)std::lround(cx + xo));
        } else {
            double xi = std::sqrt(ri * ri - d * d);
            span(p, y, (int)std::lround(cx - xo), (int)std::lround(cx - xi));
            span(p, y, (int)std::lround(cx + xi), (int)std::lround(cx + xo));
        }
    }
}

} // namespace

PackedPage makeA0Page(uint32_t seed, int rows, int columns)
{
    PackedPage p;
    p.rows = rows;
    p.columns = columns;
    p.stride = (columns + 7) / 8;
    p.bits.assign((size_t)p.stride * rows, 0);
    Rng rng{seed * 2654435761u + 12345u};
    // s is the smaller of the two scales and is 1 at full A0 size; lengths shrink with s and the
    // numbers of shapes with s * s, which keeps small pages about as dense.
    double sx = columns / 18724.0, sy = rows / 13244.0, s = std::min(sx, sy);

    // Frame and title block.
    int m = (int)(200 * s) + 1, fw = std::max(1, (int)(12 * s));
    rect(p, m, m, columns - 1 - m, m + fw);
    rect(p, m, rows - 1 - m - fw, columns - 1 - m, rows - 1 - m);
    rect(p, m, m, m + fw, rows - 1 - m);
    rect(p, columns - 1 - m - fw, m, columns - 1 - m, rows - 1 - m);

    // One-inch grid, two pixels wide.
    int step = std::max(8, (int)(400 * s));
    for (int x = m + step; x < columns - m; x += step) rect(p, x, m, x + 1, rows - 1 - m);
    for (int y = m + step; y < rows - m; y += step) rect(p, m, y, columns - 1 - m, y + 1);

    // Lines of many widths and angles.
    int nlines = std::max(10, (int)(1500 * s * s));
    for (int i = 0; i < nlines; i++) {
        double x0 = rng.range(0, columns - 1), y0 = rng.range(0, rows - 1);
        double ang = rng.unit() * 2 * M_PI, len = (50 + rng.unit() * 3000) * s;
        // At full size this runs from 1 to 31 pixels: the draw of 0 to 15 is doubled when the
        // second draw is 0.
        double w = 1 + rng.range(0, 15) * (rng.range(0, 3) == 0 ? 2 : 1) * std::max(s, 0.2);
        band(p, x0, y0, x0 + len * std::cos(ang), y0 + len * std::sin(ang), w);
    }

    // Circles and rings.
    int ncircles = std::max(5, (int)(300 * s * s));
    for (int i = 0; i < ncircles; i++) {
        double r = (10 + rng.unit() * 600) * s;
        ring(p, rng.range(0, columns - 1), rng.range(0, rows - 1), r, 1 + rng.range(0, 10) * s);
    }

    // Text-like blobs: rows of small glyph boxes with strokes.
    int nrowsText = std::max(3, (int)(400 * s * s));
    for (int i = 0; i < nrowsText; i++) {
        int x = rng.range(0, columns - 1), y = rng.range(0, rows - 1);
        int h = std::max(4, (int)(rng.range(30, 90) * s)), n = rng.range(3, 40);
        for (int k = 0; k < n; k++) {
            // With h = 60 and a draw of 7 the glyph is 42 wide with strokes offset by 7, and the
            // next one starts 42 + 20 = 62 pixels further on. The left and bottom strokes are
            // always drawn, the other three each on a coin flip.
            int gw = std::max(3, h * rng.range(5, 9) / 10), sw = std::max(1, h / 8);
            rect(p, x, y, x + sw, y + h);
            if (rng.range(0, 1)) rect(p, x, y, x + gw, y + sw);
            if (rng.range(0, 1)) rect(p, x, y + h / 2, x + gw, y + h / 2 + sw);
            if (rng.range(0, 1)) rect(p, x + gw - sw, y, x + gw, y + h);
            rect(p, x, y + h - sw, x + gw, y + h);
            x += gw + h / 3;
        }
    }

    // Clear the padding bits so every consumer sees identical rows.
    if (columns & 7) {
        // 18,724 columns leave 4 pixels in the last byte, so keep is 0xf0.
        uint8_t keep = (uint8_t)(0xff << (8 - (columns & 7)));
        for (int y = 0; y < rows; y++) p.row(y)[p.stride - 1] &= keep;
    }
    return p;
}

long long countBlack(const PackedPage& page)
{
    long long n = 0;
    // Counts whole bytes, padding included, so the result is right only while the padding bits are
    // zero.
    for (uint8_t b : page.bits) n += __builtin_popcount(b);
    return n;
}
