/*
 * sheets.cpp - drawing sheets: a frame, a title block, a grid of parts (outlines, pockets,
 * holes with centre marks, centre lines) with their dimensions, long rules between the rows
 * of parts, and a block of notes.  The line-only kind is the same sheet without any text.
 *
 *   pgComposeSheet
 *
 * Sizes are in millimetres of the sheet, as a draughtsman's pens are: thick outlines 0.7,
 * medium 0.5, thin 0.25, never under one pixel.  The layout is drawn from the line stream and
 * every text from the text stream, so the sheet with and without its text has the same line
 * work pixel for pixel.  The rules are long thin objects on their own, for the line estimate.
 */
#include "pagegen_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct Pens {
    double thick, medium, thin;
};

struct Sheet {
    PgCanvas& c;
    const PgSpec& spec;
    PgRandom& lines;
    PgRandom& words;
    bool withText;
    Pens pen;
};

/* A rectangle outline; each edge runs on by half the width so the corners close. */
void sheetRect(Sheet& s, double u0, double v0, double u1, double v1, double w) {
    double h = w / 2;
    s.c.line(u0 - h, v0, u1 + h, v0, w);
    s.c.line(u0 - h, v1, u1 + h, v1, w);
    s.c.line(u0, v0, u0, v1, w);
    s.c.line(u1, v0, u1, v1, w);
}

/* A number as a dimension shows it: whole millimetres at the sheet's scale. */
std::string sheetMeasure(Sheet& s, double pixels, int scale) {
    char b[32];
    snprintf(b, sizeof b, "%ld", std::lround(pixels * 25.4 / s.c.dpi * scale));
    return b;
}

/* A dimension of the span [a, b] along u (vertical = false: a feature edge at depth `at`,
 * the dimension line `off` below it) or along v (the line `off` right of it), with arrowheads
 * at both ends and the value beside the line, reading upward for a vertical one. */
void sheetDimension(Sheet& s, bool vertical, double a, double b, double at, double off, int scale) {
    double gap = s.c.mm(1.5), over = s.c.mm(2), d = at + off, w = s.pen.thin;
    double len = s.c.mm(3), wide = s.c.mm(1);
    auto ln = [&](double p0, double q0, double p1, double q1) {
        vertical ? s.c.line(q0, p0, q1, p1, w) : s.c.line(p0, q0, p1, q1, w);
    };
    ln(a, at + gap, a, d + over);
    ln(b, at + gap, b, d + over);
    ln(a, d, b, d);
    if (vertical) {
        s.c.arrow(d, a, 0, -1, len, wide);
        s.c.arrow(d, b, 0, 1, len, wide);
    } else {
        s.c.arrow(a, d, -1, 0, len, wide);
        s.c.arrow(b, d, 1, 0, len, wide);
    }
    if (!s.withText) return;
    std::string value = sheetMeasure(s, b - a, scale);
    double em = s.c.points(s.words.range(7, 9)), run = s.c.measure(value, em);
    if (vertical)
        s.c.text(d - s.c.mm(1), (a + b + run) / 2, value, em, 1);
    else
        s.c.text((a + b - run) / 2, d - s.c.mm(1), value, em);
}

/* One part inside the cell [u0, u1] x [v0, v1]; its dimensions take the cell's right and
 * bottom strips. */
void sheetPart(Sheet& s, double u0, double v0, double u1, double v1, int scale) {
    PgRandom& r = s.lines;
    double room = s.c.mm(16);
    double w = (u1 - u0 - room) * r.between(0.45, 0.9), h = (v1 - v0 - room) * r.between(0.4, 0.9);
    if (w < s.c.mm(4) || h < s.c.mm(4)) return;
    double a = u0 + s.c.mm(4) + (u1 - u0 - room - w) * r.unit() * 0.5;
    double b = v0 + s.c.mm(4) + (v1 - v0 - room - h) * r.unit() * 0.5;
    sheetRect(s, a, b, a + w, b + h, s.pen.thick);
    if (r.range(0, 1)) { /* a pocket */
        double i = std::min(w, h) * r.between(0.15, 0.3);
        sheetRect(s, a + i, b + i, a + w - i, b + h - i, s.pen.medium);
    }
    double over = s.c.mm(4);
    s.c.line(a - over, b + h / 2, a + w + over, b + h / 2, s.pen.thin); /* centre line */
    for (int k = r.range(0, 3); k > 0; k--) {
        double rad = std::min(w, h) * r.between(0.05, 0.15);
        double cu = a + rad * 2 + (w - rad * 4) * r.unit(),
               cv = b + rad * 2 + (h - rad * 4) * r.unit();
        s.c.circle(cu, cv, rad, s.pen.medium);
        double m = rad * 1.3;
        s.c.line(cu - m, cv, cu + m, cv, s.pen.thin);
        s.c.line(cu, cv - m, cu, cv + m, s.pen.thin);
    }
    sheetDimension(s, false, a, a + w, b + h, s.c.mm(8), scale);
    sheetDimension(s, true, b, b + h, a + w, s.c.mm(8), scale);
}

/* The title block in the frame's bottom-right corner; returns its height. */
double sheetTitle(Sheet& s, double right, double bottom, double wide, double high, int scale) {
    double u0 = right - wide, v0 = bottom - high, mid = v0 + high / 2;
    s.c.line(u0, v0, right, v0, s.pen.medium);
    s.c.line(u0, v0, u0, bottom, s.pen.medium);
    s.c.line(u0, mid, right, mid, s.pen.thin);
    s.c.line(u0 + wide / 2, mid, u0 + wide / 2, bottom, s.pen.thin);
    s.c.line(u0 + wide * 3 / 4, mid, u0 + wide * 3 / 4, bottom, s.pen.thin);
    if (!s.withText) return high;
    PgRandom& r = s.words;
    std::string title;
    for (int n = r.range(2, 3); n > 0; n--)
        title += (title.empty() ? "" : " ") + pgPickWord(s.spec, r);
    double pad = s.c.mm(3), small = s.c.points(9);
    s.c.text(u0 + pad, mid - pad, title, s.c.points(14));
    char b[48];
    snprintf(b, sizeof b, "DWG %d-%03d", r.range(1000, 9999), r.range(0, 999));
    s.c.text(u0 + pad, bottom - pad, b, small);
    snprintf(b, sizeof b, "SCALE 1:%d", scale);
    s.c.text(u0 + wide / 2 + pad, bottom - pad, b, small);
    s.c.text(u0 + wide * 3 / 4 + pad, bottom - pad, "SHEET 1 OF 1", small);
    return high;
}

/* Notes in the strip [u0, u1] x [v0, v1]: a heading and rows of words. */
void sheetNotes(Sheet& s, double u0, double v0, double u1, double v1) {
    double em = s.c.points(s.words.range(8, 10)), lead = em * 1.4, v = v0 + em;
    if (u1 - u0 < 4 * em) return;
    s.c.text(u0, v, "NOTES", em);
    for (int n = 1; (v += lead) <= v1; n++) {
        std::string row = std::to_string(n) + ". ";
        double room = (u1 - u0) * s.words.between(0.5, 1.0) - s.c.measure(row, em);
        s.c.text(u0, v, row + pgFillRow(s.c, s.spec, s.words, em, room), em);
    }
}

} // namespace

void pgComposeSheet(PgCanvas& canvas, const PgSpec& spec, PgRandom& lineRng, PgRandom& textRng) {
    Sheet s{canvas, spec, lineRng, textRng, spec.kind == PG_KIND_DRAWING, {}};
    s.pen.thick = std::max(1.0, canvas.mm(0.7));
    s.pen.medium = std::max(1.0, canvas.mm(0.5));
    s.pen.thin = std::max(1.0, canvas.mm(0.25));
    double U = canvas.uColumns, V = canvas.vRows;
    double m = std::max(canvas.mm(10), std::min(U, V) * 0.02), pad = canvas.mm(5);
    static const int kScales[] = {1, 2, 5, 10, 20};
    int scale = kScales[lineRng.range(0, 4)];
    sheetRect(s, m, m, U - m, V - m, s.pen.thick);
    double tw = std::min(canvas.mm(180), (U - 2 * m) * 0.5);
    double th = sheetTitle(s, U - m, V - m, tw, std::min(canvas.mm(40), (V - 2 * m) * 0.25), scale);
    if (s.withText)
        sheetNotes(s, m + pad, V - m - th, std::min(U - m - tw - pad, m + pad + canvas.mm(200)),
                   V - m - pad);
    double a0 = m + pad, a1 = U - m - pad, b0 = m + pad, b1 = V - m - th - pad;
    int grow = (int)std::max(1.0, std::round(U / canvas.mm(420))); /* A1 holds four A3s */
    int cols = lineRng.range(2, 4) * grow, rows = lineRng.range(1, 2) * grow;
    double cw = (a1 - a0) / cols, ch = (b1 - b0) / rows;
    for (int j = 0; j < rows; j++) {
        for (int i = 0; i < cols; i++)
            sheetPart(s, a0 + i * cw, b0 + j * ch, a0 + (i + 1) * cw, b0 + (j + 1) * ch, scale);
        double v = b0 + (j + 1) * ch - canvas.mm(2);
        canvas.line(a0, v, a1, v, s.pen.thin); /* a rule under the row */
    }
}
