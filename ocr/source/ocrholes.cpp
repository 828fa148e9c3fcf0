/*
 * ocrholes.cpp - a set row's letters read again by the white areas their glyphs close, which
 * a fine fax keeps where it blurs what the classifier's grid sees.
 *
 *   ocrRoundLetters, ocrHsWithBowls
 */
#include "ocrpriv.h"
#include "ocrwordpriv.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

OcrPixelBox ocrPixelBox(const OcrCharacter* c) {
    OcrPixelBox b;
    ocrEachPixel(c, [&](double x, double y) {
        const auto col = int32_t(std::lround(x)), row = int32_t(std::lround(y));
        b.x0 = std::min(b.x0, col), b.x1 = std::max(b.x1, col);
        b.y0 = std::min(b.y0, row), b.y1 = std::max(b.y1, row);
    });
    return b;
}

namespace {

/* A set row's small round letters, read upright, by the white they close.  The grid blurs an
 * e with its bar into o, c or s, and an o the fax kept closed into c, at a point or two apart;
 * what tells them survives a fine fax: an e closes one eye over its bar in the upper part of
 * the glyph and leaves its lower right open, an o closes one bowl from near its top to near its
 * bottom, and neither s nor c closes any.  A closed white area counts from OCR_HOLE_LEAST
 * pixels (a fax leaves pinholes in strokes). */
constexpr int32_t OCR_HOLE_LEAST = 3;
constexpr double OCR_EYE_BOTTOM = 0.55, OCR_BOWL_TOP = 0.35, OCR_BOWL_BOTTOM = 0.65;

/* The one white area of OCR_HOLE_LEAST pixels or more a glyph closes: its grid (-1 ink, a
 * white border of one all round), the area's mark in it and its first and last rows there,
 * and its top and bottom as shares of the glyph's height.  found is false where the glyph
 * closes none or more than one (an a, a g, or a glyph the fax filled), or is too small or
 * too large to judge. */
struct OcrHole {
    bool found = false;
    std::vector<int32_t> grid;
    int32_t w = 0, h = 0, id = 0, first = 0, last = 0;
    double top = 0, bottom = 0;
};

OcrHole ocrOneHole(const OcrCharacter* c) {
    OcrHole out;
    const OcrPixelBox box = ocrPixelBox(c);
    const int32_t x0 = box.x0, y0 = box.y0, x1 = box.x1, y1 = box.y1;
    if (x0 > x1 || y1 - y0 < 9 || int64_t(x1 - x0) * (y1 - y0) > (int64_t(1) << 24)) return out;
    const int32_t w = x1 - x0 + 3, h = y1 - y0 + 3;
    std::vector<int32_t>& grid = out.grid; /* -1 ink, 0 white, n > 0 area n */
    grid.assign(size_t(w) * size_t(h), 0);
    ocrEachPixel(c, [&](double x, double y) {
        grid[size_t(int32_t(std::lround(y)) - y0 + 1) * size_t(w) +
             size_t(int32_t(std::lround(x)) - x0 + 1)] = -1;
    });
    struct Area {
        int32_t top, bottom, count;
    };
    std::vector<Area> areas;
    std::vector<int32_t> stack;
    for (int32_t start = 0; start < w * h; start++) {
        if (grid[size_t(start)] != 0) continue;
        const int32_t id = int32_t(areas.size()) + 1;
        Area a = {INT32_MAX, INT32_MIN, 0};
        bool outside = false;
        grid[size_t(start)] = id, stack.push_back(start);
        while (!stack.empty()) {
            const int32_t at = stack.back(), x = at % w, y = at / w;
            stack.pop_back();
            a.top = std::min(a.top, y), a.bottom = std::max(a.bottom, y), a.count++;
            outside = outside || x == 0 || y == 0 || x + 1 == w || y + 1 == h;
            const int32_t next[4] = {x > 0 ? at - 1 : -1, x + 1 < w ? at + 1 : -1,
                                     y > 0 ? at - w : -1, y + 1 < h ? at + w : -1};
            for (int32_t n : next)
                if (n >= 0 && grid[size_t(n)] == 0) grid[size_t(n)] = id, stack.push_back(n);
        }
        areas.push_back(outside ? Area{0, 0, 0} : a);
    }
    const Area* hole = nullptr;
    for (const Area& a : areas)
        if (a.count >= OCR_HOLE_LEAST) {
            if (hole) return out;
            hole = &a;
        }
    if (!hole) return out;
    out.found = true, out.w = w, out.h = h, out.id = int32_t(hole - areas.data()) + 1;
    out.first = hole->top, out.last = hole->bottom;
    out.top = double(hole->top - 1) / (h - 2), out.bottom = double(hole->bottom - 1) / (h - 2);
    return out;
}

/* 'e', 'o', or 0 where the glyph's closed white tells neither. */
char ocrRoundByHoles(const OcrCharacter* c) {
    const OcrHole hole = ocrOneHole(c);
    if (!hole.found) return 0;
    const std::vector<int32_t>& grid = hole.grid;
    const int32_t w = hole.w, h = hole.h;
    const double top = hole.top, bottom = hole.bottom;
    if (top <= OCR_BOWL_TOP && bottom >= OCR_BOWL_BOTTOM) return 'o';
    if (bottom > OCR_EYE_BOTTOM) return 0;
    /* under the eye's bar, the right side opens: rows whose ink stops two columns short */
    int32_t open = 0, rows = 0;
    for (int32_t y = hole.last + 3; y < h - 1 - (h - 2) / 5; y++, rows++) {
        int32_t right = 0;
        for (int32_t x = 1; x + 1 < w; x++)
            if (grid[size_t(y) * size_t(w) + size_t(x)] == -1) right = x;
        open += right + 2 < w - 2;
    }
    return rows > 0 && 2 * open >= rows ? 'e' : 0;
}

/* A b whose bowl the fax thinned reads as an h a point or two ahead of the b, yet an h closes
 * no white.  A b's bowl closes one area from below its ascender down to its foot, round, so
 * the area's lowest row is narrower than its widest; an h whose feet the fax joined closes a
 * square one between straight legs.  Such an h is a b where it reads as one within
 * OCR_BOWL_B_MARGIN points of the h. */
constexpr double OCR_BOWL_B_TOP = 0.2, OCR_BOWL_B_BOTTOM = 0.75, OCR_BOWL_B_NARROW = 0.8;
constexpr int32_t OCR_BOWL_B_MARGIN = 4;

bool ocrLowRoundBowl(const OcrCharacter* c) {
    const OcrHole hole = ocrOneHole(c);
    if (!hole.found || hole.top < OCR_BOWL_B_TOP || hole.bottom < OCR_BOWL_B_BOTTOM) return false;
    int32_t widest = 0, lowest = 0;
    for (int32_t y = hole.first; y <= hole.last; y++) {
        lowest = int32_t(std::count(hole.grid.begin() + y * hole.w,
                                    hole.grid.begin() + (y + 1) * hole.w, hole.id));
        widest = std::max(widest, lowest);
    }
    return lowest <= OCR_BOWL_B_NARROW * widest;
}

/* A fine fax may break an e's bar by a pixel, and its eye then leaks into its open lower part
 * and closes no white; the bar still crosses the glyph, where an o's and a c's middle rows hold
 * their sides alone.  Whether a row from OCR_E_BAR_FROM to OCR_E_BAR_TO of the glyph's height is
 * inked across OCR_E_BAR_ACROSS of its width, with the right side open (ink stopping two
 * columns short) in the OCR_E_BAR_OPEN rows under it. */
constexpr double OCR_E_BAR_FROM = 0.3, OCR_E_BAR_TO = 0.6, OCR_E_BAR_ACROSS = 0.8;
constexpr int32_t OCR_E_BAR_OPEN = 2;

bool ocrBarOverOpenRight(const OcrCharacter* c) {
    const OcrPixelBox box = ocrPixelBox(c);
    const int32_t x0 = box.x0, y0 = box.y0, x1 = box.x1, y1 = box.y1;
    if (x0 > x1 || y1 - y0 < 9 || x1 - x0 < 5 || int64_t(x1 - x0) * (y1 - y0) > (int64_t(1) << 24))
        return false;
    const int32_t w = x1 - x0 + 1, h = y1 - y0 + 1;
    std::vector<int32_t> count(size_t(h), 0), right(size_t(h), -1);
    ocrEachPixel(c, [&](double x, double y) {
        const int32_t row = int32_t(std::lround(y)) - y0, col = int32_t(std::lround(x)) - x0;
        count[size_t(row)]++, right[size_t(row)] = std::max(right[size_t(row)], col);
    });
    for (auto row = int32_t(OCR_E_BAR_FROM * h); row <= int32_t(OCR_E_BAR_TO * h); row++) {
        if (count[size_t(row)] < OCR_E_BAR_ACROSS * w || row + OCR_E_BAR_OPEN >= h) continue;
        bool open = true;
        for (int32_t below = row + 1; below <= row + OCR_E_BAR_OPEN && open; below++)
            open = right[size_t(below)] + 2 < w - 1;
        if (open) return true;
    }
    return false;
}

} // namespace

/* An s, c or o closing an e's eye is an e; a c closing an o's bowl is an o; a c or o whose bar
 * crosses it over an open lower right is an e. */
void ocrRoundLetters(OcrWord* w) {
    for (OcrLetter* l = w->letters; l; l = l->next)
        if (l->source && l->character && std::strchr("sco", l->character)) {
            const char round = ocrRoundByHoles(l->source);
            if (round == 'e' || (round == 'o' && l->character == 'c'))
                l->character = round;
            else if (!round && l->character != 's' && ocrBarOverOpenRight(l->source))
                l->character = 'e';
        }
}

void ocrHsWithBowls(OcrWord* w, int32_t orientation) {
    for (OcrLetter* l = w->letters; l; l = l->next) {
        if (l->character != 'h' || !l->source || !ocrLowRoundBowl(l->source)) continue;
        ocrReadAgainAmong(l, "b", orientation, OCR_BOWL_B_MARGIN);
    }
}
