/*
 * vqsuites.cpp - the synthetic suites: what each drawing holds and where.
 *
 *   vqMakeSuite, vqSuiteNames
 *
 * Most suites lay their cases out on a grid of cells with a margin of white between them, so
 * no two cases touch unless the case is about touching.  Positions take a seeded sub-pixel
 * offset, so the same case does not always fall on the same pixel phase.  The mechanical sheet
 * takes the page generator's line-only sheet (frame, title block, parts, dimensions with
 * arrowheads) as its layout and draws it again by this harness's own rule.
 */
#include "vqdraw.h"

#include "pagegen.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDeg = M_PI / 180;

struct Rng {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    double unit() { return (double)(next() >> 11) * 0x1.0p-53; }
};

/* A drawing under construction. */
struct Builder {
    VqDrawing d;
    Rng rng;
    Builder(const std::string& name, int columns, int rows, uint64_t seed) : rng{seed} {
        d.name = name;
        d.columns = columns;
        d.rows = rows;
    }
    /* A sub-pixel phase in [0, 1). */
    double phase() { return rng.unit(); }

    void ink(const VqShape& s) { d.ink.push_back(s); }
    void entity(const VqShape& s, int style = 0) { d.entities.push_back({s, style}); }
    void junction(double x, double y) { d.junctions.insert(d.junctions.end(), {x, y}); }

    /* A solid line: one entity, its own ink. */
    void line(double x1, double y1, double x2, double y2, double w, int style = 0) {
        VqShape s{VQ_LINE, {x1, y1, x2, y2}, w};
        ink(s);
        entity(s, style);
    }
    void arc(double cx, double cy, double r, double start, double sweep, double w) {
        VqShape s{VQ_ARC, {cx, cy, r, start, sweep}, w};
        ink(s);
        entity(s);
    }
    void circle(double cx, double cy, double r, double w) {
        VqShape s{VQ_CIRCLE, {cx, cy, r}, w};
        ink(s);
        entity(s);
    }
    /* A line drawn in pieces: dash on, gap off, from the start; one entity over them all. */
    void pieces(double x1, double y1, double x2, double y2, double w, const std::vector<double>& on,
                const std::vector<double>& off, int style) {
        double len = std::hypot(x2 - x1, y2 - y1), ux = (x2 - x1) / len, uy = (y2 - y1) / len;
        double t = 0, last = 0;
        for (size_t i = 0; t < len; i++) {
            double e = std::min(len, t + on[i % on.size()]);
            ink({VQ_LINE, {x1 + ux * t, y1 + uy * t, x1 + ux * e, y1 + uy * e}, w});
            last = e;
            t = e + off[i % off.size()];
        }
        entity({VQ_LINE, {x1, y1, x1 + ux * last, y1 + uy * last}, w}, style);
    }
};

/* Ends of a line of length len at angle a (degrees, counter-clockwise as seen) about (cx, cy). */
void centred(double cx, double cy, double len, double a, double* p) {
    double dx = std::cos(a * kDeg) * len / 2, dy = -std::sin(a * kDeg) * len / 2;
    p[0] = cx - dx, p[1] = cy - dy, p[2] = cx + dx, p[3] = cy + dy;
}

std::vector<VqDrawing> suiteLines(uint64_t seed) {
    std::vector<VqDrawing> out;
    const double widths[] = {1, 2, 3, 5, 8, 12};
    std::vector<double> angles;
    for (int i = 0; i < 24; i++)
        angles.push_back(7.5 * i);
    for (double off : {0.5, 1.5, 3.0, 7.0})
        angles.insert(angles.end(), {off, 90 + off, 180 - off, 90 - off});
    { /* every width at every angle, length 100 */
        const int cell = 140, across = 20;
        int n = (int)(std::size(widths) * angles.size());
        Builder b("lines-angles", across * cell, (n + across - 1) / across * cell, seed);
        int i = 0;
        for (double w : widths)
            for (double a : angles) {
                double p[4];
                centred((i % across + 0.5) * cell + b.phase(),
                        (i / across + 0.5) * cell + b.phase(), 100, a, p);
                b.line(p[0], p[1], p[2], p[3], w);
                i++;
            }
        out.push_back(b.d);
    }
    { /* lengths 10 to 500 */
        const double lengths[] = {10, 20, 50, 200, 500};
        const double some[] = {0, 30, 90, 135};
        Builder b("lines-lengths", 4 * 560, 5 * 560, seed + 1);
        for (int i = 0; i < 5; i++)
            for (int j = 0; j < 4; j++) {
                double p[4];
                centred(280 + 560 * j + b.phase(), 280 + 560 * i + b.phase(), lengths[i], some[j],
                        p);
                b.line(p[0], p[1], p[2], p[3], 3);
            }
        out.push_back(b.d);
    }
    { /* lengths 2000 */
        Builder b("lines-long", 2200, 2200, seed + 2);
        b.line(100.3, 60.5, 2100.3, 60.5, 3);
        b.line(2140.5, 150.2, 2140.5, 2150.2, 5);
        b.line(60.4, 150.7, 60.4 + 1732.05, 150.7 + 1000, 2);
        out.push_back(b.d);
    }
    { /* broken into two, three and four pieces by gaps of 2 to 20 */
        const double gaps[] = {2, 5, 10, 20};
        const double some[] = {0, 22.5, 90, 135};
        Builder b("lines-broken", 12 * 360, 4 * 360, seed + 3);
        int i = 0;
        for (double g : gaps)
            for (int pieces = 2; pieces <= 4; pieces++)
                for (double a : some) {
                    double p[4];
                    centred((i % 12 + 0.5) * 360 + b.phase(), (i / 12 + 0.5) * 360 + b.phase(), 300,
                            a, p);
                    double piece = (300 - g * (pieces - 1)) / pieces;
                    b.pieces(p[0], p[1], p[2], p[3], 3, {piece}, {g}, VQ_STYLE_BROKEN);
                    i++;
                }
        out.push_back(b.d);
    }
    return out;
}

std::vector<VqDrawing> suiteJunctions(uint64_t seed) {
    const int cell = 300;
    Builder b("junctions", 8 * cell, 4 * cell, seed);
    int i = 0;
    auto next = [&](double* cx, double* cy) {
        *cx = (i % 8 + 0.5) * cell + b.phase();
        *cy = (i / 8 + 0.5) * cell + b.phase();
        i++;
    };
    /* spokes from a centre, n of them, starting at angle a0, length len */
    auto star = [&](int n, double a0, double w) {
        double cx, cy;
        next(&cx, &cy);
        for (int k = 0; k < n; k++) {
            double a = (a0 + 360.0 * k / n) * kDeg;
            b.line(cx, cy, cx + 110 * std::cos(a), cy - 110 * std::sin(a), w);
        }
        b.junction(cx, cy);
    };
    for (double w : {3.0, 5.0}) {
        for (double a : {90.0, 60.0}) { /* X */
            double cx, cy, p[4], q[4];
            next(&cx, &cy);
            centred(cx, cy, 220, 10, p);
            centred(cx, cy, 220, 10 + a, q);
            b.line(p[0], p[1], p[2], p[3], w);
            b.line(q[0], q[1], q[2], q[3], w);
            b.junction(cx, cy);
        }
        for (double a : {90.0, 60.0}) { /* T: a stem meeting the bar's middle */
            double cx, cy, p[4];
            next(&cx, &cy);
            centred(cx, cy, 220, 0, p);
            b.line(p[0], p[1], p[2], p[3], w);
            b.line(cx, cy, cx + 110 * std::cos(a * kDeg), cy + 110 * std::sin(a * kDeg), w);
            b.junction(cx, cy);
        }
        for (double a : {90.0, 60.0}) { /* L */
            double cx, cy;
            next(&cx, &cy);
            cx -= 50, cy += 50;
            b.line(cx, cy, cx + 160, cy, w);
            b.line(cx, cy, cx + 160 * std::cos(a * kDeg), cy - 160 * std::sin(a * kDeg), w);
            b.junction(cx, cy);
        }
        star(3, 90, w); /* Y */
        for (int n = 5; n <= 8; n++)
            star(n, 15, w);
        for (double gap : {1.0, 2.0, 3.0}) { /* T whose stem stops short of the bar */
            double cx, cy, p[4];
            next(&cx, &cy);
            centred(cx, cy, 220, 0, p);
            b.line(p[0], p[1], p[2], p[3], w);
            double from = cy + w / 2 + gap + w / 2;
            b.line(cx, from, cx, cy + 110, w);
            b.junction(cx, cy);
        }
    }
    { /* a grid: every line crosses three others */
        double x0 = 4.5 * cell + b.phase(), y0 = 3.05 * cell + b.phase(), step = 60;
        for (int k = 0; k < 4; k++) {
            b.line(x0 - 20, y0 + step * k, x0 + 3 * step + 20, y0 + step * k, 2);
            b.line(x0 + step * k, y0 - 20, x0 + step * k, y0 + 3 * step + 20, 2);
        }
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                b.junction(x0 + step * c, y0 + step * r);
    }
    return {b.d};
}

std::vector<VqDrawing> suiteCircles(uint64_t seed) {
    std::vector<VqDrawing> out;
    {
        Builder b("circles", 2400, 1000, seed);
        double x = 20;
        for (double r : {5.0, 10.0, 16.0, 30.0, 50.0, 100.0, 200.0}) {
            for (double w : {1.0, 3.0}) {
                double cx = x + r + 4 + b.phase(), cy = (w == 1 ? 250 : 750) + b.phase();
                b.circle(cx, cy, r, w);
            }
            x += 2 * r + 40;
        }
        out.push_back(b.d);
    }
    {
        Builder b("circles-large", 2080, 2080, seed + 1);
        b.circle(1040.3, 1040.6, 1000, 3);
        b.circle(1040.3, 1040.6, 400, 2);
        out.push_back(b.d);
    }
    {
        const double sweeps[] = {30, 60, 90, 180, 270, 350};
        const double radii[] = {40, 100, 250};
        Builder b("arcs", 6 * 560, 3 * 560, seed + 2);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 6; j++) {
                double start = (17 + 41 * (i * 6 + j)) * kDeg;
                b.arc(280 + 560 * j + b.phase(), 280 + 560 * i + b.phase(), radii[i], start,
                      sweeps[j] * kDeg, i == 0 ? 2 : 3);
            }
        out.push_back(b.d);
    }
    return out;
}

/* Two legs from corner (cx, cy) along directions a1, a2 (degrees, as seen), rounded by a fillet
 * of radius r when r > 0; legs of length len measured from the corner. */
void corner(Builder& b, double cx, double cy, double a1, double a2, double r, double len,
            double w) {
    double u1x = std::cos(a1 * kDeg), u1y = -std::sin(a1 * kDeg);
    double u2x = std::cos(a2 * kDeg), u2y = -std::sin(a2 * kDeg);
    if (r <= 0) {
        b.line(cx, cy, cx + u1x * len, cy + u1y * len, w);
        b.line(cx, cy, cx + u2x * len, cy + u2y * len, w);
        b.junction(cx, cy);
        return;
    }
    double alpha = std::acos(u1x * u2x + u1y * u2y); /* the corner's inside angle */
    double t = r / std::tan(alpha / 2), m = r / std::sin(alpha / 2);
    double bx = u1x + u2x, by = u1y + u2y, bl = std::hypot(bx, by);
    double ox = cx + bx / bl * m, oy = cy + by / bl * m;
    double t1x = cx + u1x * t, t1y = cy + u1y * t, t2x = cx + u2x * t, t2y = cy + u2y * t;
    b.line(t1x, t1y, cx + u1x * len, cy + u1y * len, w);
    b.line(t2x, t2y, cx + u2x * len, cy + u2y * len, w);
    double s1 = std::atan2(t1y - oy, t1x - ox), s2 = std::atan2(t2y - oy, t2x - ox);
    double sweep = std::fmod(s2 - s1 + 4 * M_PI, 2 * M_PI);
    if (sweep > M_PI) { /* the short way round, from the other end */
        std::swap(s1, s2);
        sweep = 2 * M_PI - sweep;
    }
    b.arc(ox, oy, r, s1, sweep, w);
    b.junction(t1x, t1y);
    b.junction(t2x, t2y);
}

std::vector<VqDrawing> suiteFillets(uint64_t seed) {
    Builder b("fillets", 8 * 260, 4 * 260, seed);
    int i = 0;
    for (double inside : {90.0, 70.0, 110.0})
        for (double r : {0.0, 5.0, 10.0, 20.0, 30.0})
            for (double w : {2.0, 4.0}) {
                double cx = (i % 8 + 0.35) * 260 + b.phase(), cy = (i / 8 + 0.8) * 260 + b.phase();
                corner(b, cx, cy, 0, inside, r, 160, w);
                i++;
            }
    return {b.d};
}

std::vector<VqDrawing> suiteDashed(uint64_t seed) {
    Builder b("dashed", 4 * 380, 5 * 380, seed);
    const double some[] = {0, 30, 90, 135};
    for (int j = 0; j < 4; j++) {
        double p[4];
        centred(190 + 380 * j + b.phase(), 190 + b.phase(), 320, some[j], p);
        b.pieces(p[0], p[1], p[2], p[3], 2, {20}, {10}, VQ_STYLE_DASHED);
        centred(190 + 380 * j + b.phase(), 570 + b.phase(), 320, some[j], p);
        b.pieces(p[0], p[1], p[2], p[3], 2, {9}, {6}, VQ_STYLE_DASHED);
        centred(190 + 380 * j + b.phase(), 950 + b.phase(), 50, some[j], p);
        b.pieces(p[0], p[1], p[2], p[3], 2, {20}, {10}, VQ_STYLE_DASHED); /* two dashes only */
        centred(190 + 380 * j + b.phase(), 1330 + b.phase(), 320, some[j], p);
        b.pieces(p[0], p[1], p[2], p[3], 2, {30, 3}, {7, 7}, VQ_STYLE_DASHED); /* dash-dot */
    }
    for (int j = 0; j < 4; j++) { /* dashed arcs: 20 on, 10 off along the arc */
        double cx = 190 + 380 * j + b.phase(), cy = 1710 + b.phase(), r = 140;
        double start = (20 + 45 * j) * kDeg, sweep = 270 * kDeg, on = 20 / r, off = 10 / r;
        double a = 0, last = 0;
        while (a < sweep) {
            double e = std::min(sweep, a + on);
            b.ink({VQ_ARC, {cx, cy, r, start + a, e - a}, 2});
            last = e;
            a = e + off;
        }
        b.entity({VQ_ARC, {cx, cy, r, start, last}, 2}, VQ_STYLE_DASHED);
    }
    return {b.d};
}

/* Parallel lines at 45 degrees clipped to the square [x0, x0 + side]^2, spacing apart. */
void hatch(Builder& b, double x0, double y0, double side, double spacing, double w) {
    /* lines x - y = c as seen (rising to the right): y = y0 + side - (x - x0) + k */
    double step = spacing * std::sqrt(2.0);
    for (double k = -side + step / 2; k < side; k += step) {
        double xa = x0 + std::max(0.0, k), xb = x0 + std::min(side, side + k);
        if (xb - xa < 10) continue;
        double ya = y0 + side - (xa - x0) + k, yb = y0 + side - (xb - x0) + k;
        b.line(xa, ya, xb, yb, w, VQ_STYLE_HATCH);
    }
}

std::vector<VqDrawing> suiteHatching(uint64_t seed) {
    Builder b("hatching", 3 * 360, 360, seed);
    int j = 0;
    for (double spacing : {10.0, 15.0, 30.0})
        hatch(b, 30 + 360 * j++ + b.phase(), 30 + b.phase(), 300, spacing, 2);
    return {b.d};
}

std::vector<VqDrawing> suiteArrows(uint64_t seed) {
    Builder b("arrows", 5 * 260, 4 * 200, seed);
    int i = 0;
    auto cell = [&](double* x, double* y) {
        *x = (i % 5) * 260 + 30 + b.phase();
        *y = (i / 5 + 0.5) * 200 + b.phase();
        i++;
    };
    for (double size : {8.0, 12.0, 20.0, 30.0, 40.0}) { /* filled heads */
        double x, y;
        cell(&x, &y);
        double tip = x + 200, base = tip - size, half = size * 0.2;
        b.line(x, y, base, y, 2);
        VqShape head{VQ_TRIANGLE, {tip, y, base, y - half, base, y + half}, 0};
        b.ink(head);
        b.entity(head);
    }
    for (double size : {12.0, 20.0, 30.0}) { /* open heads: two strokes */
        double x, y;
        cell(&x, &y);
        double tip = x + 200, dx = size * std::cos(20 * kDeg), dy = size * std::sin(20 * kDeg);
        b.line(x, y, tip, y, 2);
        b.line(tip, y, tip - dx, y - dy, 2);
        b.line(tip, y, tip - dx, y + dy, 2);
        b.junction(tip, y);
    }
    for (double r : {3.0, 5.0, 8.0}) { /* disc ends */
        double x, y;
        cell(&x, &y);
        b.line(x, y, x + 200, y, 2);
        b.ink({VQ_DISC, {x + 200, y, r}, 0});
    }
    for (double r : {2.0, 3.0, 4.0, 6.0}) { /* dots alone */
        double x, y;
        cell(&x, &y);
        b.ink({VQ_DISC, {x + 100, y, r}, 0});
    }
    return {b.d};
}

/* Filled heads on a shaft of width 2, by length, by base width against length (as wide as long,
 * and half as wide) and by direction: the sizes span the raster check's floor of 100 pixels. */
std::vector<VqDrawing> suiteArrowheads(uint64_t seed) {
    const double lengths[] = {6, 10, 15, 20, 30, 40}, spreads[] = {1.0, 0.5},
                 angles[] = {0, 35, 90, 150};
    Builder b("arrowheads", 8 * 220, 6 * 220, seed);
    int i = 0;
    for (double length : lengths)
        for (double spread : spreads)
            for (double angle : angles) {
                double cx = (i % 8 + 0.5) * 220 + b.phase(), cy = (i / 8 + 0.5) * 220 + b.phase();
                i++;
                double ux = std::cos(angle * kDeg), uy = std::sin(angle * kDeg);
                double half = length * spread / 2;
                double tipX = cx + ux * length / 2, tipY = cy + uy * length / 2;
                double baseX = cx - ux * length / 2, baseY = cy - uy * length / 2;
                b.line(baseX - ux * 80, baseY - uy * 80, baseX, baseY, 2);
                VqShape head{VQ_TRIANGLE,
                             {tipX, tipY, baseX - uy * half, baseY + ux * half, baseX + uy * half,
                              baseY - ux * half},
                             0};
                b.ink(head);
                b.entity(head);
            }
    return {b.d};
}

std::vector<VqDrawing> suiteFills(uint64_t seed) {
    Builder b("fills", 1400, 700, seed);
    double x = 20;
    for (double s : {20.0, 60.0, 150.0, 300.0}) {
        double y = 20 + b.phase(), x0 = x + b.phase();
        b.ink({VQ_POLYGON, {x0, y, x0 + s, y, x0 + s, y + s * 0.7, x0, y + s * 0.7}, 0});
        b.ink({VQ_DISC, {x0 + s / 2, 360 + s / 2, s / 2}, 0});
        x += s + 40;
    }
    b.ink({VQ_POLYGON, {1100.5, 40, 1260, 90, 1180, 300}, 0});
    return {b.d};
}

std::vector<VqDrawing> suiteNoise(uint64_t seed) {
    Builder b("noise", 600, 400, seed);
    for (int k = 0; k < 120; k++) { /* specks of 1 to 3 pixels, well apart */
        double x = 10 + (k % 12) * 48 + b.rng.unit() * 20,
               y = 10 + (k / 12) * 38 + b.rng.unit() * 20;
        double len = b.rng.unit() * 2.2;
        b.ink({VQ_LINE, {x, y, x + len, y}, 1});
        if (len < 1) b.ink({VQ_DISC, {x, y, 0.6}, 0});
    }
    return {b.d};
}

std::vector<VqDrawing> suiteBorder(uint64_t seed) {
    Builder b("border", 400, 300, seed);
    /* a frame whose ink covers the first and last rows and columns */
    b.line(0.5, 0.5, 399.5, 0.5, 1);
    b.line(0.5, 298.5, 399.5, 298.5, 3);
    b.line(1.5, 10, 1.5, 290, 3);
    b.line(399.5, 10, 399.5, 290, 1);
    for (double a : {20.0, 60.0}) { /* lines that leave the page: truth clipped to it */
        double t = std::tan(a * kDeg);
        b.line(100, 150, 100 + 150 / t, 0.0, 2);
    }
    b.line(200, 150, 200, 299.99, 2);
    return {b.d};
}

std::vector<VqDrawing> suiteSheet(uint64_t seed) {
    VqDrawing d = vqMechanicalSheet(2480, 3508, seed); /* A4 at 300 dpi */
    if (d.columns == 0) return {};
    d.name = "sheet-a4";
    return {d};
}

/* The shape turned by a (radians, picture coordinates: y down) about (cx, cy), then moved by
 * (dx, dy). */
VqShape turned(const VqShape& s, double a, double cx, double cy, double dx, double dy) {
    VqShape t = s;
    double c = std::cos(a), n = std::sin(a);
    auto point = [&](size_t i) {
        double x = s.p[i] - cx, y = s.p[i + 1] - cy;
        t.p[i] = cx + c * x - n * y + dx;
        t.p[i + 1] = cy + n * x + c * y + dy;
    };
    switch (s.kind) {
    case VQ_ARC:
        point(0);
        t.p[3] = s.p[3] + a;
        break;
    case VQ_CIRCLE:
    case VQ_DISC:
        point(0);
        break;
    default: /* lines, triangles, polygons and polylines: x y pairs */
        for (size_t i = 0; i + 1 < s.p.size(); i += 2)
            point(i);
    }
    return t;
}

/* The A4 sheet as a scan fed in slightly turned, by half a degree one way and three the other,
 * on a page grown by a margin so that the turned frame stays whole. */
std::vector<VqDrawing> suiteTurned(uint64_t seed) {
    VqDrawing sheet = vqMechanicalSheet(2480, 3508, seed);
    if (sheet.columns == 0) return {};
    const double margin = 200, cx = sheet.columns / 2.0, cy = sheet.rows / 2.0;
    std::vector<VqDrawing> out;
    for (double degrees : {0.5, -3.0}) {
        double a = degrees * kDeg;
        VqDrawing d;
        d.name = "sheet-turned";
        d.columns = sheet.columns + 2 * (int)margin;
        d.rows = sheet.rows + 2 * (int)margin;
        for (const VqShape& s : sheet.ink)
            d.ink.push_back(turned(s, a, cx, cy, margin, margin));
        for (const VqEntity& e : sheet.entities)
            d.entities.push_back({turned(e.shape, a, cx, cy, margin, margin), e.style});
        for (size_t i = 0; i + 1 < sheet.junctions.size(); i += 2) {
            VqShape j = turned({VQ_LINE, {sheet.junctions[i], sheet.junctions[i + 1]}, 0}, a, cx,
                               cy, margin, margin);
            d.junctions.insert(d.junctions.end(), {j.p[0], j.p[1]});
        }
        out.push_back(d);
    }
    return out;
}

/* The MAP suites draw with the pens of the quality run's MAP parameters (quality.params). */
constexpr double kMapPens[] = {2, 3, 5, 8};

/* A gentle curve, a point every 10 pixels: y = base + amp sin(x / 90 + phase) for x in
 * [x0, x1], or the same across the page with x and y exchanged. */
VqShape wave(double x0, double x1, double base, double amp, double phase, double width,
             bool upright = false) {
    VqShape s{VQ_POLYLINE, {}, width};
    for (double x = x0; x <= x1 + 1e-9; x += 10) {
        double y = base + amp * std::sin(x / 90 + phase);
        s.p.insert(s.p.end(), {upright ? y : x, upright ? x : y});
    }
    return s;
}

std::vector<VqDrawing> suiteContours(uint64_t seed) {
    Builder b("contours", 1600, 1400, seed);
    for (int k = 0; k < 6; k++) { /* one pen along the whole curve */
        VqShape s =
            wave(50, 1550, 80 + 130 * k, 30 + 10 * (k % 3), b.rng.unit() * 6, kMapPens[k % 4]);
        b.ink(s);
        b.entity(s);
    }
    /* the pen changes half-way, to the next pen and from the thinnest to the widest: two
     * entities end to end */
    const int changes[][2] = {{0, 1}, {1, 2}, {2, 3}, {0, 3}};
    for (int k = 0; k < 4; k++) {
        double base = 880 + 130 * k, phase = b.rng.unit() * 6;
        VqShape first = wave(50, 800, base, 35, phase, kMapPens[changes[k][0]]);
        VqShape second = wave(800, 1550, base, 35, phase, kMapPens[changes[k][1]]);
        for (const VqShape& s : {first, second}) {
            b.ink(s);
            b.entity(s);
        }
        b.junction(first.p[first.p.size() - 2], first.p.back());
    }
    return {b.d};
}

/* Pairs of curves crossing each other at a right angle or obliquely, with the same pen and
 * with different pens: every crossing is a junction both curves pass straight through. */
std::vector<VqDrawing> suiteCrossings(uint64_t seed) {
    Builder b("crossings", 1400, 1000, seed);
    std::vector<VqShape> across, down;
    for (int k = 0; k < 4; k++) {
        double phase = b.rng.unit() * 6;
        across.push_back(wave(40, 1360, 130 + 240 * k, 25, phase, kMapPens[k % 4]));
    }
    for (int k = 0; k < 5; k++) {
        double phase = b.rng.unit() * 6;
        down.push_back(
            wave(30, 970, 150 + 270 * k, 20 + 30 * (k % 2), phase, kMapPens[(k + 1) % 4], true));
    }
    for (const auto* set : {&across, &down})
        for (const VqShape& s : *set) {
            b.ink(s);
            b.entity(s);
        }
    /* the crossings: where a segment of one curve meets a segment of the other */
    for (const VqShape& h : across)
        for (const VqShape& v : down)
            for (size_t i = 0; i + 3 < h.p.size(); i += 2)
                for (size_t j = 0; j + 3 < v.p.size(); j += 2) {
                    double ax = h.p[i], ay = h.p[i + 1], bx = h.p[i + 2], by = h.p[i + 3];
                    double cx = v.p[j], cy = v.p[j + 1], dx = v.p[j + 2], dy = v.p[j + 3];
                    double den = (bx - ax) * (dy - cy) - (by - ay) * (dx - cx);
                    if (den == 0) continue;
                    double t = ((cx - ax) * (dy - cy) - (cy - ay) * (dx - cx)) / den;
                    double u = ((cx - ax) * (by - ay) - (cy - ay) * (bx - ax)) / den;
                    if (t >= 0 && t < 1 && u >= 0 && u < 1)
                        b.junction(ax + t * (bx - ax), ay + t * (by - ay));
                }
    return {b.d};
}

/* Ladders: two rails, curved gently, with straight rungs between them every 30 pixels; the
 * rails run straight through the junctions of the rungs. */
std::vector<VqDrawing> suiteLadders(uint64_t seed) {
    Builder b("ladders", 1400, 800, seed);
    const double gaps[] = {30, 50, 80};
    for (int k = 0; k < 3; k++) {
        double base = 90 + 240 * k, amp = 20, phase = b.rng.unit() * 6;
        double rail = kMapPens[1 + k % 3], rung = kMapPens[k % 2];
        VqShape top = wave(60, 1340, base, amp, phase, rail);
        VqShape bottom = wave(60, 1340, base + gaps[k], amp, phase, rail);
        for (const VqShape& s : {top, bottom}) {
            b.ink(s);
            b.entity(s);
        }
        /* rungs at every third vertex of the rails */
        for (size_t i = 6; i + 6 < top.p.size(); i += 6) {
            double x = top.p[i], y0 = top.p[i + 1], y1 = bottom.p[i + 1];
            b.line(x, y0, x, y1, rung);
            b.junction(x, y0);
            b.junction(x, y1);
        }
    }
    return {b.d};
}

/* Two lines crossing at their middles, at 10 to 90 degrees to each other, each pair turned 37
 * degrees on from the last, at widths 1 to 5: each line must come out whole through the
 * crossing. */
std::vector<VqDrawing> suiteAngles(uint64_t seed) {
    const double between[] = {10, 20, 30, 45, 60, 75, 90}, widths[] = {1, 2, 3, 5};
    const int cell = 280, across = 7;
    Builder b("angles", across * cell, (int)std::size(widths) * cell, seed);
    int i = 0;
    for (double w : widths)
        for (double a : between) {
            double cx = (i % across + 0.5) * cell + b.phase();
            double cy = (i / across + 0.5) * cell + b.phase();
            double first = (37 * i) % 180, p[4], q[4];
            centred(cx, cy, 220, first, p);
            centred(cx, cy, 220, first + a, q);
            b.line(p[0], p[1], p[2], p[3], w);
            b.line(q[0], q[1], q[2], q[3], w);
            b.junction(cx, cy);
            i++;
        }
    return {b.d};
}

/* Lines through circles: through the centre, off it by half the radius, and a chord that
 * stops at the circle; radii 30 to 100, widths 2 and 3.  Circle and line both come out whole. */
std::vector<VqDrawing> suiteCircleLines(uint64_t seed) {
    const double radii[] = {30, 60, 100}, offsets[] = {0, 0.5}, widths[] = {2, 3};
    const int cell = 320, across = 6;
    Builder b("circlelines", across * cell, 3 * cell, seed);
    int i = 0;
    auto next = [&](double* cx, double* cy) {
        *cx = (i % across + 0.5) * cell + b.phase();
        *cy = (i / across + 0.5) * cell + b.phase();
        i++;
    };
    for (double w : widths)
        for (double r : radii) {
            for (double off : offsets) { /* a line running through, 40 beyond each side */
                double cx, cy;
                next(&cx, &cy);
                double a = (25 + 50 * i) * kDeg, ux = std::cos(a), uy = -std::sin(a);
                double d = off * r, half = std::sqrt(r * r - d * d), reach = half + 40;
                double mx = cx - uy * d, my = cy + ux * d;
                b.circle(cx, cy, r, w);
                b.line(mx - ux * reach, my - uy * reach, mx + ux * reach, my + uy * reach, w);
                b.junction(mx - ux * half, my - uy * half);
                b.junction(mx + ux * half, my + uy * half);
            }
            double cx, cy; /* a radius from the centre out through the circle */
            next(&cx, &cy);
            double a = (70 + 50 * i) * kDeg, ux = std::cos(a), uy = -std::sin(a);
            b.circle(cx, cy, r, w);
            b.line(cx, cy, cx + ux * (r + 40), cy + uy * (r + 40), w);
            b.junction(cx + ux * r, cy + uy * r);
        }
    return {b.d};
}

/* Digits as a plotter's stroke font draws them: polylines on a box one unit wide and 1.5
 * high, y downward; a polyline ends at a NaN pair. */
const std::vector<double>& strokeDigit(char c) {
    constexpr double N = NAN;
    static const std::vector<double> digits[10] = {
        {0, 0, 1, 0, 1, 1.5, 0, 1.5, 0, 0},
        {0.2, 0.3, 0.5, 0, 0.5, 1.5},
        {0, 0, 1, 0, 1, 0.75, 0, 0.75, 0, 1.5, 1, 1.5},
        {0, 0, 1, 0, 1, 1.5, 0, 1.5, N, N, 0.2, 0.75, 1, 0.75},
        {0, 0, 0, 0.9, 1, 0.9, N, N, 0.75, 0.4, 0.75, 1.5},
        {1, 0, 0, 0, 0, 0.75, 1, 0.75, 1, 1.5, 0, 1.5},
        {1, 0, 0, 0, 0, 1.5, 1, 1.5, 1, 0.75, 0, 0.75},
        {0, 0, 1, 0, 0.4, 1.5},
        {0, 0, 1, 0, 1, 1.5, 0, 1.5, 0, 0, N, N, 0, 0.75, 1, 0.75},
        {1, 0.75, 0, 0.75, 0, 0, 1, 0, 1, 1.5, 0, 1.5},
    };
    return digits[c - '0'];
}

/* The text's strokes as ink only (text is not the lines' business): digits of height h from
 * the top left (x, y) along direction (ux, uy), the glyphs' down direction turned with it. */
void strokeText(Builder& b, const std::string& text, double x, double y, double ux, double uy,
                double h, double w) {
    double s = h / 1.5, vx = -uy, vy = ux; /* down the glyph */
    for (size_t k = 0; k < text.size(); k++) {
        double ox = x + ux * s * 1.6 * k, oy = y + uy * s * 1.6 * k;
        VqShape stroke{VQ_POLYLINE, {}, w};
        const std::vector<double>& g = strokeDigit(text[k]);
        for (size_t j = 0; j <= g.size(); j += 2) { /* one past the end flushes the last */
            if (j == g.size() || std::isnan(g[j])) {
                if (stroke.p.size() >= 4) b.ink(stroke);
                stroke.p.clear();
                continue;
            }
            stroke.p.push_back(ox + ux * s * g[j] + vx * s * g[j + 1]);
            stroke.p.push_back(oy + uy * s * g[j] + vy * s * g[j + 1]);
        }
    }
}

/* Dimensions as a drafter draws them: extension lines off a feature, the dimension line from
 * one extension line to the other with a filled head at each end, and the value in stroked
 * digits just above it; level, upright and turned, 120 to 420 long, heads of 2.5 and 3 mm at
 * 300 dpi, a third as wide as long. */
std::vector<VqDrawing> suiteDimensions(uint64_t seed) {
    const double lengths[] = {120, 240, 420}, angles[] = {0, 90, 30, 150}, heads[] = {30, 36};
    const int cell = 520, across = 4;
    Builder b("dimensions", across * cell, 6 * cell, seed);
    int i = 0;
    for (double head : heads)
        for (double length : lengths)
            for (double angle : angles) {
                double cx = (i % across + 0.5) * cell + b.phase();
                double cy = (i / across + 0.5) * cell + b.phase();
                i++;
                double ux = std::cos(angle * kDeg), uy = -std::sin(angle * kDeg);
                double nx = uy, ny = -ux; /* the side the value stands on */
                double ax = cx - ux * length / 2, ay = cy - uy * length / 2;
                double bx = cx + ux * length / 2, by = cy + uy * length / 2;
                const double w = 2, over = 12, depth = 60;
                for (double e : {0.0, 1.0}) { /* extension lines, from the feature past the line */
                    double ex = e ? bx : ax, ey = e ? by : ay;
                    b.line(ex - nx * depth, ey - ny * depth, ex + nx * over, ey + ny * over, w);
                }
                b.line(ax, ay, bx, by, w);
                b.junction(ax, ay);
                b.junction(bx, by);
                for (int end : {-1, 1}) {
                    double tx = end < 0 ? ax : bx, ty = end < 0 ? ay : by;
                    double dx = -end * ux, dy = -end * uy; /* from the tip back into the line */
                    double bsx = tx + dx * head, bsy = ty + dy * head, half = head / 6;
                    VqShape tri{VQ_TRIANGLE,
                                {tx, ty, bsx - dy * half, bsy + dx * half, bsx + dy * half,
                                 bsy - dx * half},
                                0};
                    b.ink(tri);
                    b.entity(tri);
                }
                std::string value = std::to_string((int)length / 2);
                double h = 21, run = h / 1.5 * 1.6 * value.size();
                strokeText(b, value, cx - ux * run / 2 + nx * (h + 8),
                           cy - uy * run / 2 + ny * (h + 8), ux, uy, h, 2);
            }
    return {b.d};
}

/* A line as a plotter draws a wide pen with square ends: its ink a filled band that stops at
 * the ends, its entity the centre line. */
void buttLine(Builder& b, const double* p, const double* q, double w) {
    double dx = q[0] - p[0], dy = q[1] - p[1], l = std::hypot(dx, dy);
    double nx = -dy / l * w / 2, ny = dx / l * w / 2;
    b.ink({VQ_POLYGON,
           {p[0] + nx, p[1] + ny, q[0] + nx, q[1] + ny, q[0] - nx, q[1] - ny, p[0] - nx, p[1] - ny},
           0});
    b.entity({VQ_LINE, {p[0], p[1], q[0], q[1]}, w});
}

/* A closed quadrilateral of wide lines with mitred corners, as a wide polyline is drawn: the
 * ink is the band between the sides' centre lines moved out and in by w / 2 (one even-odd
 * polygon, the inner outline reached over a bridge drawn both ways), the entities the four
 * sides, the junctions the corners. */
void mitredQuad(Builder& b, const double (*c)[2], double w) {
    double ring[2][4][2];
    for (int side = 0; side < 2; side++)
        for (int k = 0; k < 4; k++) { /* where sides k-1 and k, both moved, meet */
            const double *a0 = c[(k + 3) % 4], *a1 = c[k], *b1 = c[(k + 1) % 4];
            double ux = a1[0] - a0[0], uy = a1[1] - a0[1], vx = b1[0] - a1[0], vy = b1[1] - a1[1];
            double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy), h = (side ? -w : w) / 2;
            double pu[2] = {a1[0] - uy / lu * h, a1[1] + ux / lu * h};
            double pv[2] = {a1[0] - vy / lv * h, a1[1] + vx / lv * h};
            double den = ux * vy - uy * vx; /* the two moved lines' crossing */
            double t = ((pv[0] - pu[0]) * vy - (pv[1] - pu[1]) * vx) / den;
            ring[side][k][0] = pu[0] + ux * t, ring[side][k][1] = pu[1] + uy * t;
        }
    VqShape s{VQ_POLYGON, {}, 0};
    for (int k = 0; k <= 4; k++)
        s.p.insert(s.p.end(), {ring[0][k % 4][0], ring[0][k % 4][1]});
    for (int k = 4; k >= 0; k--)
        s.p.insert(s.p.end(), {ring[1][k % 4][0], ring[1][k % 4][1]});
    b.ink(s);
    for (int k = 0; k < 4; k++) {
        b.entity({VQ_LINE, {c[k][0], c[k][1], c[(k + 1) % 4][0], c[(k + 1) % 4][1]}, w});
        b.junction(c[k][0], c[k][1]);
    }
}

/* Thick and slanted line work as a drafter's part drawing has it, at 400 dpi on a 4000 x 3000
 * page and the same drawing at 300 dpi (every length and pen three quarters as long): turned
 * rectangles of lines 1 to 8 pixels wide at slopes all round, each crossed by a free line, met
 * by a slanting stem near a corner, with a small acute parallelogram, a free line and an arc beside
 * it; every other cell as a plotter draws wide pens (mitred corners, square ends), the rest with
 * round ends; slots (two sides and two half
 * circles) met by a stem; circles and arcs of every pen; free lines standing alone.  Every end
 * is where the drawing has it: a corner where the two sides' centre lines meet, a stem's end on
 * the bar's centre line, a free end where the stroke ends. */
VqDrawing thickSheet(double scale, uint64_t seed) {
    Builder b(scale == 1 ? "thick-400" : "thick-300", (int)(4000 * scale), (int)(3000 * scale),
              seed);
    b.d.dpi = scale == 1 ? 400 : 300;
    const double slopes[] = {16, 30, 45, 58, 72, 90, 104, 121, 135, 149, 0, 23, 37, 163, 8};
    const double pens[] = {4, 6, 5, 7, 3, 8, 2, 6, 4, 5, 1, 7, 6, 5, 3};
    auto pen = [&](int k) { return std::max(1.0, std::round(pens[k % 15] * scale)); };
    /* Local (x, y) of a frame turned by a (degrees, counter-clockwise as seen) about (cx, cy),
     * on the page: local y runs down the page when a is 0. */
    auto at = [&](double cx, double cy, double a, double x, double y, double* p) {
        double c = std::cos(a * kDeg), n = std::sin(a * kDeg);
        p[0] = (cx + c * x + n * y) * scale;
        p[1] = (cy - n * x + c * y) * scale;
    };
    bool square = false; /* lines with square ends */
    auto line = [&](const double* p, const double* q, double w) {
        if (square) return buttLine(b, p, q, w);
        b.line(p[0], p[1], q[0], q[1], w);
    };
    for (int i = 0; i < 10; i++) { /* rectangles, cells of 800 x 750 */
        square = i % 2 == 0;
        double cx = 400 + 800 * (i % 5) + b.phase(), cy = 375 + 750 * (i / 5) + b.phase();
        double a = slopes[i], w = pen(i), c[4][2];
        const double hw = 170, hh = 95;
        at(cx, cy, a, -hw, -hh, c[0]), at(cx, cy, a, hw, -hh, c[1]);
        at(cx, cy, a, hw, hh, c[2]), at(cx, cy, a, -hw, hh, c[3]);
        if (i % 2 == 0) {
            mitredQuad(b, c, w);
        } else {
            for (int k = 0; k < 4; k++) { /* a pen of its own each side */
                line(c[k], c[(k + 1) % 4], k % 2 ? w : pen(i + 2 * k));
                b.junction(c[k][0], c[k][1]);
            }
        }
        double p[2], q[2], j[2]; /* crossing both long sides steeply, off the middle */
        at(cx, cy, a, -60, -190, p), at(cx, cy, a, 20, 190, q);
        line(p, q, pen(i + 3));
        at(cx, cy, a, -40, -hh, j), b.junction(j[0], j[1]);
        at(cx, cy, a, 0, hh, j), b.junction(j[0], j[1]);
        at(cx, cy, a, 130, hh, p), at(cx, cy, a, 250, 245, q); /* a slanting stem */
        line(p, q, pen(i + 5));
        b.junction(p[0], p[1]);
        at(cx, cy, a, -268, -105, p), at(cx, cy, a, -60, -225, q); /* free, above */
        line(p, q, pen(i + 8));
        double g[4][2]; /* a small parallelogram, above on the right, its corners 41 degrees */
        const double gx[] = {180, 240, 290, 230}, gy[] = {-237, -237, -193, -193};
        for (int k = 0; k < 4; k++)
            at(cx, cy, a, gx[k], gy[k], g[k]);
        if (i % 2 == 0) {
            mitredQuad(b, g, pen(i + 4));
        } else {
            for (int k = 0; k < 4; k++) {
                line(g[k], g[(k + 1) % 4], pen(i + 4));
                b.junction(g[k][0], g[k][1]);
            }
        }
        at(cx, cy, a, -200, 200, p); /* an arc, below on the left */
        b.arc(p[0], p[1], 50 * scale, (30 * i - a) * kDeg, (100 + 20 * i) * kDeg, pen(i + 11));
    }
    for (int i = 0; i < 5; i++) { /* slots, a stem meeting the upper side */
        square = i % 2 == 0;
        double cx = 400 + 800 * i + b.phase(), cy = 1875 + b.phase();
        double a = slopes[10 + i], w = pen(i + 2), p[2][2], q[2][2], o[2], s[2];
        const double half = 150, r = 70;
        at(cx, cy, a, -half, -r, p[0]), at(cx, cy, a, half, -r, p[1]);
        at(cx, cy, a, -half, r, q[0]), at(cx, cy, a, half, r, q[1]);
        line(p[0], p[1], w);
        line(q[0], q[1], w);
        /* picture angles turn the other way from the frame */
        at(cx, cy, a, half, 0, o);
        b.arc(o[0], o[1], r * scale, -M_PI / 2 - a * kDeg, M_PI, w);
        at(cx, cy, a, -half, 0, o);
        b.arc(o[0], o[1], r * scale, M_PI / 2 - a * kDeg, M_PI, w);
        for (int k = 0; k < 2; k++) {
            b.junction(p[k][0], p[k][1]);
            b.junction(q[k][0], q[k][1]);
        }
        at(cx, cy, a, 0, -r, o), at(cx, cy, a, -30, -r - 180, s);
        line(o, s, pen(i + 7));
        b.junction(o[0], o[1]);
    }
    for (int k = 0; k < 10; k++) { /* free lines between the slots and the circles */
        square = k % 2 == 0;
        double p[2], q[2], a = slopes[(k + 4) % 15];
        double cx = 200 + 400 * k + b.phase(), cy = 2200 + b.phase();
        at(cx, cy, a, -80, 0, p), at(cx, cy, a, 80, 0, q);
        line(p, q, pen(k + 6));
    }
    const double radii[] = {16, 30, 44, 66, 94};
    for (int i = 0; i < 5; i++) { /* circles round an arc, cells of 800 x 750 along the foot */
        double x0 = 800 * i, y0 = 2250;
        for (int k = 0; k < 5; k++) {
            double ang = (72 * k + 11 * i) * kDeg, p[2];
            at(x0 + 400 + 230 * std::cos(ang) + b.phase(),
               y0 + 375 + 184 * std::sin(ang) + b.phase(), 0, 0, 0, p);
            b.circle(p[0], p[1], radii[(k + i) % 5] * scale, pen(k + 3 * i));
        }
        double p[2];
        at(x0 + 400 + b.phase(), y0 + 375 + b.phase(), 0, 0, 0, p);
        b.arc(p[0], p[1], 60 * scale, (40 + 67 * i) * kDeg, (120 + 35 * i) * kDeg, pen(i + 9));
    }
    return b.d;
}

std::vector<VqDrawing> suiteThick(uint64_t seed) {
    return {thickSheet(1, seed), thickSheet(0.75, seed + 1)};
}

struct SuiteRow {
    const char* name;
    std::vector<VqDrawing> (*make)(uint64_t);
    bool map = false; /* converted in MAP mode */
};

const SuiteRow kSuites[] = {
    {"lines", suiteLines},
    {"junctions", suiteJunctions},
    {"circles", suiteCircles},
    {"fillets", suiteFillets},
    {"dashed", suiteDashed},
    {"hatching", suiteHatching},
    {"arrows", suiteArrows},
    {"arrowheads", suiteArrowheads},
    {"fills", suiteFills},
    {"noise", suiteNoise},
    {"border", suiteBorder},
    {"sheet", suiteSheet},
    {"turned", suiteTurned},
    {"angles", suiteAngles},
    {"circlelines", suiteCircleLines},
    {"dimensions", suiteDimensions},
    {"thick", suiteThick},
    {"contours", suiteContours, true},
    {"crossings", suiteCrossings, true},
    {"ladders", suiteLadders, true},
};

} // namespace

VqDrawing vqMechanicalSheet(int columns, int rows, uint64_t seed) {
    PgSpec spec;
    spec.kind = PG_KIND_LINES;
    spec.columns = columns;
    spec.rows = rows;
    spec.dpi = 300;
    spec.seed = seed;
    PgPage page;
    std::string error;
    if (!pgMakePage(spec, &page, &error)) return VqDrawing();
    Builder b("sheet", page.truth.columns, page.truth.rows, seed);
    for (const PgShape& s : page.truth.shapes) {
        if (s.kind == PG_SHAPE_LINE) {
            b.line(s.p[0], s.p[1], s.p[2], s.p[3], s.width);
        } else if (s.kind == PG_SHAPE_CIRCLE) {
            b.circle(s.p[0], s.p[1], s.p[2], s.width);
        } else {
            VqShape head{VQ_TRIANGLE, {s.p, s.p + 6}, 0};
            b.ink(head);
            b.entity(head);
        }
    }
    return b.d;
}

std::vector<VqDrawing> vqMakeSuite(const std::string& name, uint64_t seed) {
    for (const SuiteRow& s : kSuites)
        if (name == s.name) return s.make(seed);
    return {};
}

bool vqMapSuite(const std::string& name) {
    for (const SuiteRow& s : kSuites)
        if (name == s.name) return s.map;
    return false;
}

const std::vector<std::string>& vqSuiteNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const SuiteRow& s : kSuites)
            n.push_back(s.name);
        return n;
    }();
    return names;
}
