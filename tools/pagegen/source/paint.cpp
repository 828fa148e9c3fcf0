/*
 * paint.cpp - the ink primitives of every generator.
 *
 *   makeWhitePage, countBlack, paintSpan, paintRect, paintPolygon, paintBand, paintRing,
 *   paintBits, clearPadding
 *
 * Shapes are filled row by row: each row is cut at its pixel-centre line, the crossings with
 * the polygon's edges are sorted and alternate spans between them are painted, so a page of
 * thousands of shapes is made in a fraction of a second.
 */
#include "paint.h"

#include <algorithm>
#include <cmath>

PackedPage makeWhitePage(int columns, int rows) {
    PackedPage p;
    p.rows = rows;
    p.columns = columns;
    // Rounds up to whole bytes: 13 columns take 2 bytes, leaving 3 padding bits at the end of each
    // row.
    p.stride = (columns + 7) / 8;
    p.bits.assign((size_t)p.stride * rows, 0);
    return p;
}

// Counts padding bits too, so the total is right only while they are zero; the painters here clip
// at the last column and leave them so.
long long countBlack(const PackedPage& page) {
    long long n = 0;
    for (uint8_t b : page.bits)
        n += __builtin_popcount(b);
    return n;
}

void paintSpan(PackedPage& p, int y, int x0, int x1) {
    if (y < 0 || y >= p.rows) return;
    // A span wholly off the page ends with x0 > x1, so the loop writes nothing.
    x0 = std::max(x0, 0);
    x1 = std::min(x1, p.columns - 1);
    uint8_t* r = p.row(y);
    for (int x = x0; x <= x1;) {
        // A whole byte is set only when all its eight columns lie in the span: 3 to 20 sets 3-7
        // singly, 8-15 at once, then 16-20 singly.
        if ((x & 7) == 0 && x + 7 <= x1) {
            r[x >> 3] = 0xff;
            x += 8;
        } else {
            r[x >> 3] |= (uint8_t)(0x80 >> (x & 7));
            x++;
        }
    }
}

void paintRect(PackedPage& p, int x0, int y0, int x1, int y1) {
    for (int y = std::max(y0, 0); y <= std::min(y1, p.rows - 1); y++)
        paintSpan(p, y, x0, x1);
}

/* Rows whose centres a shape can reach, clipped to the page; empty for non-finite input. */
static bool paintRowRange(const PackedPage& p, double lo, double hi, int* first, int* last) {
    // Negated so that NaN fails too; the bounds keep the int casts below in range.
    if (!(lo >= -1e9 && hi <= 1e9)) return false;
    *first = std::max((int)std::floor(lo), 0);
    *last = std::min((int)std::ceil(hi), p.rows - 1);
    return *first <= *last;
}

void paintPolygon(PackedPage& p, const double* px, const double* py, int n, bool atLeastOne) {
    if (n < 3) return;
    int ylo, yhi;
    if (!paintRowRange(p, *std::min_element(py, py + n), *std::max_element(py, py + n), &ylo, &yhi))
        return;
    std::vector<double> cuts;
    for (int y = ylo; y <= yhi; y++) {
        double yc = y + 0.5;
        cuts.clear();
        for (int i = 0; i < n; i++) {
            int j = i + 1 == n ? 0 : i + 1;
            double ya = py[i], yb = py[j];
            // A vertex exactly on the centre line counts as above or below, not both, so the cuts
            // come in pairs. Horizontal edges are skipped, which keeps yb - ya from being zero.
            if ((yc < ya) == (yc < yb)) continue;
            cuts.push_back(px[i] + (yc - ya) / (yb - ya) * (px[j] - px[i]));
        }
        std::sort(cuts.begin(), cuts.end());
        for (size_t k = 0; k + 1 < cuts.size(); k += 2) {
            if (cuts[k] < -1e9 || cuts[k + 1] > 1e9) continue;
            // Cuts at 2.3 and 5.6 give columns 2 to 5, the pixels with centres between them.
            int a = (int)std::lround(cuts[k]), b = (int)std::lround(cuts[k + 1]) - 1;
            // Cuts at 2.6 and 3.2 give a = 3, b = 2; this raises b to 3.
            if (atLeastOne) b = std::max(a, b);
            if (a <= b) paintSpan(p, y, a, b);
        }
    }
}

void paintBand(PackedPage& p, double x0, double y0, double x1, double y1, double w) {
    double dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
    // Also rejects a NaN length, and guards the divisions below.
    if (!(len >= 1)) return;
    double nx = -dy / len * w / 2, ny = dx / len * w / 2;
    double px[4] = {x0 + nx, x1 + nx, x1 - nx, x0 - nx};
    double py[4] = {y0 + ny, y1 + ny, y1 - ny, y0 - ny};
    paintPolygon(p, px, py, 4, true);
}

void paintRing(PackedPage& p, double cx, double cy, double r, double w) {
    double ro = r + w / 2, ri = std::max(0.0, r - w / 2);
    int ylo, yhi;
    if (!paintRowRange(p, cy - ro - 1, cy + ro + 1, &ylo, &yhi)) return;
    for (int y = ylo; y <= yhi; y++) {
        double d = y + 0.5 - cy;
        if (std::fabs(d) > ro) continue;
        double xo = std::sqrt(ro * ro - d * d);
        // Beyond the inner radius the row misses the hole and is one span. With ri = 0 every row
        // takes this branch, giving a disc.
        if (std::fabs(d) >= ri) {
            paintSpan(p, y, (int)std::lround(cx - xo), (int)std::lround(cx + xo));
        } else {
            double xi = std::sqrt(ri * ri - d * d);
            paintSpan(p, y, (int)std::lround(cx - xo), (int)std::lround(cx - xi));
            paintSpan(p, y, (int)std::lround(cx + xi), (int)std::lround(cx + xo));
        }
    }
}

void paintBits(PackedPage& p, int x, int y, const uint8_t* src, int n) {
    if (y < 0 || y >= p.rows) return;
    uint8_t* r = p.row(y);
    // With x = -3 the first three source bits are skipped and bit 3 lands in column 0.
    for (int i = std::max(0, -x); i < n && x + i < p.columns; i++) {
        if (src[i >> 3] & (0x80 >> (i & 7))) r[(x + i) >> 3] |= (uint8_t)(0x80 >> ((x + i) & 7));
    }
}

void clearPadding(PackedPage& p) {
    // Without this return a full last byte would get a mask of 0 and be erased.
    if (!(p.columns & 7)) return;
    // For 13 columns the mask is 0xf8, keeping the top five bits.
    uint8_t keep = (uint8_t)(0xff << (8 - (p.columns & 7)));
    for (int y = 0; y < p.rows; y++)
        p.row(y)[p.stride - 1] &= keep;
}
