/*
 * sheets.h - pages the page generator does not make, for the skew and cleaning harnesses:
 * line drawings at many angles, ruled forms whose rules and text may be turned apart, pages
 * of square glyphs in columns (no Latin rows) and of handwriting-like rows, and a scanner's
 * black border around any page.
 *
 * Every shape is drawn turned by its angle (degrees, counter-clockwise as seen, as the page
 * generator turns its pages) about the page centre, so a page's truth owes nothing to a
 * raster rotation; text blocks come from the page generator turned by their own angle.
 */
#ifndef ZELRAST_TIDYKIT_TESTS_PEERS_SHEETS_H
#define ZELRAST_TIDYKIT_TESTS_PEERS_SHEETS_H

#include <cmath>
#include <cstdint>
#include <string>

#include "packedpage.h"
#include "pagegen.h"
#include "paint.h"

namespace sheets {

/* A seeded stream (xorshift), the same numbers on every machine. */
struct Stream {
    uint64_t s;
    explicit Stream(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t next() {
        s ^= s << 13, s ^= s >> 7, s ^= s << 17;
        return s;
    }
    double unit() { return double(next() % 1000003) / 1000003.0; }
    double range(double lo, double hi) { return lo + (hi - lo) * unit(); }
};

/* Page coordinates turned by the angle about the centre. */
struct Turn {
    double cx, cy, c, s;
    Turn(const PackedPage& p, double degrees)
        : cx(p.columns / 2.0), cy(p.rows / 2.0), c(std::cos(degrees * M_PI / 180)),
          s(std::sin(degrees * M_PI / 180)) {}
    void at(double x, double y, double* u, double* v) const {
        double dx = x - cx, dy = y - cy;
        *u = cx + dx * c + dy * s;
        *v = cy - dx * s + dy * c;
    }
    void band(PackedPage& p, double x0, double y0, double x1, double y1, double w) const {
        double u0, v0, u1, v1;
        at(x0, y0, &u0, &v0);
        at(x1, y1, &u1, &v1);
        paintBand(p, u0, v0, u1, v1, w);
    }
    void ring(PackedPage& p, double x, double y, double r, double w) const {
        double u, v;
        at(x, y, &u, &v);
        paintRing(p, u, v, r, w);
    }
    /* A filled box (a glyph's stroke) of the upright page. */
    void box(PackedPage& p, double x0, double y0, double x1, double y1) const {
        double xs[4], ys[4];
        at(x0, y0, &xs[0], &ys[0]);
        at(x1, y0, &xs[1], &ys[1]);
        at(x1, y1, &xs[2], &ys[2]);
        at(x0, y1, &xs[3], &ys[3]);
        paintPolygon(p, xs, ys, 4, true);
    }
};

/* A sheet's frame: a rectangle inset by the margin, lines of the width. */
inline void frame(PackedPage& p, const Turn& t, double margin, double w) {
    double x0 = margin, y0 = margin, x1 = p.columns - margin, y1 = p.rows - margin;
    t.band(p, x0, y0, x1, y0, w);
    t.band(p, x1, y0, x1, y1, w);
    t.band(p, x1, y1, x0, y1, w);
    t.band(p, x0, y1, x0, y0, w);
}

/* A line drawing without text on a sheet of the size (inches, landscape): a frame and long
 * rules square to it, and many lines at every angle (some long), circles and dashed lines, as
 * many as an A3 sheet holds per its area. */
inline PackedPage lineSheet(double width, double height, int dpi, double theta, uint64_t seed) {
    PackedPage p = makeWhitePage(int(width * dpi), int(height * dpi));
    Turn t(p, theta);
    Stream r(seed);
    double w = std::max(1.0, dpi / 100.0);
    frame(p, t, 0.4 * dpi, 2 * w);
    const int scale = std::max(1, int(width * height / (16.54 * 11.69)));
    /* rules square to the frame: a title strip and a few long ones */
    for (int k = 0; k < 3 * scale; k++) {
        double y = r.range(0.2, 0.8) * p.rows;
        t.band(p, 0.6 * dpi, y, p.columns - 0.6 * dpi, y, w);
    }
    for (int k = 0; k < 60 * scale; k++) {
        double a = r.range(0, M_PI), len = r.range(0.4, k % 60 < 10 ? 9 : 4) * dpi;
        double x = r.range(1, width - 1) * dpi, y = r.range(1, height - 1) * dpi;
        double ww = w * (1 + double(r.next() % 3));
        bool dashed = k % 7 == 3;
        double dash = 0.15 * dpi, gap = 0.08 * dpi;
        for (double d = 0; d < len; d += dashed ? dash + gap : len) {
            double e = std::min(len, d + (dashed ? dash : len));
            t.band(p, x + d * std::cos(a), y + d * std::sin(a), x + e * std::cos(a),
                   y + e * std::sin(a), ww);
        }
    }
    for (int k = 0; k < 12 * scale; k++)
        t.ring(p, r.range(2, width - 2) * dpi, r.range(2, height - 2) * dpi,
               r.range(0.1, 1.5) * dpi, w);
    clearPadding(p);
    return p;
}

/* The A3 line drawing of the skew harness. */
inline PackedPage manyAngles(int dpi, double theta, uint64_t seed) {
    return lineSheet(16.54, 11.69, dpi, theta, seed);
}

/* A block of running text from the page generator (its own angle), ORed in at (x, y). */
inline bool addText(PackedPage& p, int x, int y, int columns, int rows, int dpi, double theta,
                    uint64_t seed, std::string* error) {
    PgSpec spec;
    spec.kind = PG_KIND_TEXT;
    spec.dpi = dpi;
    spec.columns = columns;
    spec.rows = rows;
    spec.angle = theta;
    spec.seed = seed;
    spec.pointSize = 10;
    PgPage pg;
    if (!pgMakePage(spec, &pg, error)) return false;
    for (int r = 0; r < rows && y + r < p.rows; r++)
        paintBits(p, x, y + r, pg.image.row(r), std::min(columns, p.columns - x));
    return true;
}

/* A ruled form, A4 portrait: a paragraph of text above a table of ruled rows and columns;
 * the rules are turned by ruleTheta, the text by textTheta. */
inline bool ruledForm(int dpi, double ruleTheta, double textTheta, uint64_t seed, PackedPage* out,
                      std::string* error) {
    PackedPage p = makeWhitePage(int(8.27 * dpi), int(11.69 * dpi));
    Turn t(p, ruleTheta);
    double w = std::max(1.0, dpi / 150.0);
    double left = 0.8 * dpi, right = p.columns - 0.8 * dpi, top = 4.0 * dpi,
           bottom = p.rows - 0.8 * dpi;
    for (double y = top; y <= bottom + 1; y += 0.33 * dpi)
        t.band(p, left, y, right, y, w);
    for (double x : {left, left + 2.2 * dpi, left + 4.4 * dpi, right})
        t.band(p, x, top, x, bottom, w);
    clearPadding(p);
    if (!addText(p, int(0.8 * dpi), int(0.8 * dpi), int(p.columns - 1.6 * dpi), int(2.8 * dpi), dpi,
                 textTheta, seed, error))
        return false;
    *out = std::move(p);
    return true;
}

/* A page of square glyphs (strokes in a cell) set in columns read top to bottom, as
 * East-Asian text is set, A4 portrait. */
inline PackedPage squareGlyphs(int dpi, double theta, uint64_t seed) {
    PackedPage p = makeWhitePage(int(8.27 * dpi), int(11.69 * dpi));
    Turn t(p, theta);
    Stream r(seed);
    double cell = dpi * 0.14, pitch = dpi * 0.18, colPitch = dpi * 0.3,
           sw = std::max(1.5, dpi / 110.0);
    for (double x = p.columns - dpi; x > dpi; x -= colPitch)
        for (double y = dpi; y < p.rows - dpi; y += pitch) {
            if (r.next() % 23 == 0) continue;
            for (int k = 0, n = 3 + int(r.next() % 5); k < n; k++) {
                double a = r.range(0, 1) * cell, b = r.range(0, 1) * cell;
                if (k % 2)
                    t.box(p, x + a, y, x + a + sw, y + cell);
                else
                    t.box(p, x, y + b, x + cell, y + b + sw);
            }
        }
    clearPadding(p);
    return p;
}

/* Handwriting-like rows: blobs of varying height and width on baselines that wander, A4
 * portrait; theta turns the page. */
inline PackedPage handwriting(int dpi, double theta, uint64_t seed) {
    PackedPage p = makeWhitePage(int(8.27 * dpi), int(11.69 * dpi));
    Turn t(p, theta);
    Stream r(seed);
    double sw = std::max(1.5, dpi / 120.0);
    for (double base = 1.2 * dpi; base < p.rows - dpi; base += 0.42 * dpi) {
        double drift = r.range(-0.8, 0.8) * M_PI / 180, phase = r.range(0, 6.28);
        for (double x = 0.8 * dpi; x < p.columns - dpi;) {
            double h = r.range(0.06, 0.16) * dpi, wd = r.range(0.04, 0.1) * dpi;
            double y =
                base + (x - 0.8 * dpi) * std::tan(drift) + 0.04 * dpi * std::sin(phase + x / dpi);
            t.band(p, x, y, x + wd * 0.4, y - h, sw);
            t.band(p, x + wd * 0.4, y - h, x + wd, y, sw);
            x += wd + r.range(0.01, 0.04) * dpi + (r.next() % 6 == 0 ? 0.12 * dpi : 0);
        }
    }
    clearPadding(p);
    return p;
}

/* A scanner's black border: bands of the given width on all four sides, ragged on the
 * inside as a real border is. */
inline void scannerBorder(PackedPage& p, int band, uint64_t seed) {
    Stream r(seed);
    for (int y = 0; y < p.rows; y++) {
        int l = band + int(r.next() % 3), rt = band + int(r.next() % 3);
        paintSpan(p, y, 0, l - 1);
        paintSpan(p, y, p.columns - rt, p.columns - 1);
    }
    for (int x = 0; x < p.columns; x++) {
        int tp = band + int(r.next() % 3), bt = band + int(r.next() % 3);
        for (int y = 0; y < tp; y++)
            paintSpan(p, y, x, x);
        for (int y = p.rows - bt; y < p.rows; y++)
            paintSpan(p, y, x, x);
    }
    clearPadding(p);
}

} // namespace sheets

#endif
