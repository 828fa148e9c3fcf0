/*
 * ocrletters.cpp - the letters of a closed string read again by what the classifier's grid
 * scales away: their heights beside the row's, their strokes, their neighbours in the word.
 *
 *   ocrCloseWord, ocrShapeOf
 */
#include "ocrpriv.h"
#include "ocrwordpriv.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

/* Letters whose small form is x-high: their case is told by their height (c o s v w x z
 * differ only in size once scaled to the classifier's grid, and the others are confused with
 * their capitals at small sizes). */
bool ocrCaseBySize(char ch) {
    return ch && std::strchr("acemnorsuvwxzACEMNORSUVWXZ", ch);
}

constexpr unsigned char OCR_DEGREE = 0xb0; /* the degree sign's (last) byte */
constexpr unsigned char OCR_UTF8_LEAD = 0xc2;

/* The label of the degree sign in the open pattern sets (one byte, or two in UTF-8): the
 * first pattern whose label ends with its byte; 0 bytes when none holds it. */
int ocrDegreeLabel(char bytes[2]) {
    for (const IcrPatternSet* set = icrPatternSets; set; set = set->next)
        for (const IcrPattern* pat = set->patterns; pat; pat = pat->next) {
            const unsigned char a = pat->id[0], b = a ? pat->id[1] : 0;
            if (a == OCR_DEGREE && !b) return bytes[0] = char(a), 1;
            if (a == OCR_UTF8_LEAD && b == OCR_DEGREE && !pat->id[2])
                return bytes[0] = char(a), bytes[1] = char(b), 2;
        }
    return 0;
}

/* A small circle read as o or O that stands raised, clear of the baseline, is a degree sign
 * (the glyphs differ only in where they stand).  l becomes the sign's bytes; their number, or
 * 0 when the patterns hold no degree sign or memory runs out. */
int ocrMakeDegree(OcrWord* w, OcrLetter* l) {
    char bytes[2];
    const int n = ocrDegreeLabel(bytes);
    if (n == 0) return 0;
    if (n == 2) {
        auto* second = static_cast<OcrLetter*>(memCalloc(sizeof(OcrLetter)));
        if (!second) return 0;
        *second = *l;
        second->character = bytes[1];
        l->next = second;
        if (w->tail == &l->next) w->tail = &second->next;
        w->heightSum += l->height;
        w->count++;
    }
    l->character = bytes[0];
    return n;
}

/* A letter this many times the string's median letter is a piece across two rows (a g's tail
 * a fax ran into the capital below it): it sets no height the case and size rules go by. */
constexpr double OCR_TALLER_THAN_ROW = 1.8;

double ocrAcrossRows(const OcrWord* w) {
    std::vector<double> all;
    for (const OcrLetter* l = w->letters; l; l = l->next)
        if (std::isalnum((unsigned char)l->character)) all.push_back(l->ymax - l->ymin);
    if (all.empty()) return HUGE_VAL;
    std::nth_element(all.begin(), all.begin() + ptrdiff_t(all.size() / 2), all.end());
    return OCR_TALLER_THAN_ROW * all[all.size() / 2];
}

/* A fax draws a glyph's bottom a row pair high or low and hangs a round letter below the
 * baseline, where its top stands steadier: on a page whose row shows its baseline, a letter
 * that stands on it is as high as its top above that baseline; others keep their own height. */
double ocrStanding(const OcrWord* w, const OcrLetter* l, bool banded) {
    const double own = l->ymax - l->ymin;
    if (!banded || !(w->rowX > 0) || std::fabs(l->ymax - w->rowBase) > std::fmax(2, 0.15 * own))
        return own;
    return w->rowBase - l->ymin;
}

/* Case and the degree sign told by position: the letters of ocrCaseBySize take the case
 * their height gives beside the capital and x-high letters of their string, a degree sign
 * that stands on the baseline is an o (one that stands as high as a capital an O), and a
 * small o that stands raised is a degree sign.  Strings without such neighbours keep the
 * classifier's reading. */
void ocrCaseByPosition(OcrWord* w, bool banded) {
    double cap = 0, x = 0, base = 0, lowest = 0, highest = 0;
    int32_t ncap = 0, nx = 0, nbase = 0, nlist = 0;
    std::vector<double> sized, caps;
    const double across = banded ? ocrAcrossRows(w) : HUGE_VAL;
    for (const OcrLetter* l = w->letters; l; l = l->next) {
        char ch = l->character;
        if (ch == ' ') continue;
        if (l->ymax - l->ymin > across) continue;
        const double h = ocrStanding(w, l, banded);
        if (ocrOnBaseline(ch)) base += l->ymax, nbase++;
        if (ocrCaseBySize(ch)) {
            lowest = nlist ? std::fmin(lowest, h) : h;
            highest = nlist ? std::fmax(highest, h) : h;
            nlist++;
            sized.push_back(h);
            continue;
        }
        if (ocrCapitalHigh(ch)) cap += h, ncap++, caps.push_back(h);
    }
    if (ncap) cap /= ncap;
    /* A typewritten row's slivers read as l, I, 1 or t stand well below its capitals. */
    if (w->typewritten && ncap >= 3) {
        double sum = 0;
        int32_t n = 0;
        for (double h : caps)
            if (h >= 0.85 * cap) sum += h, n++;
        cap = sum / n;
    }
    if (nbase) base /= nbase;
    /* On a page the lowest of a long string is a broken glyph (a stroke lost at a fax's
     * coarse rows) more often than a small letter, and a fax draws round letters a row pair
     * over the others: the median of the string's small letters stands for the x-height, so
     * that neither a broken glyph nor a round one is taken for a capital beside it. */
    if (banded && nlist >= 4) {
        std::nth_element(sized.begin(), sized.begin() + nlist / 2, sized.end());
        lowest = sized[size_t(nlist / 2)];
    }
    /* the x-height: the lowest of the letters told by size, when it stands clearly below the
     * capitals (or, without capitals, clearly below another of them) */
    if (nlist && (ncap ? lowest < 0.9 * cap : highest > 1.2 * lowest)) x = lowest, nx = 1;
    auto capital = [&](const OcrLetter* l) {
        const double h = ocrStanding(w, l, banded);
        if (ncap && nx) return h > (cap + x) / 2;
        if (ncap) return h > 0.85 * cap;
        return h > 1.2 * x;
    };
    for (OcrLetter** at = &w->letters; *at; at = &(*at)->next) {
        OcrLetter* l = *at;
        if (l->character == ' ' || (!ncap && !nx)) continue;
        const double size = nx ? x : 0.7 * cap;
        if ((l->character == 'o' || l->character == 'O') && ncap && nbase &&
            l->ymax < base - 0.3 * cap && l->ymax - l->ymin < 0.5 * cap) {
            if (int bytes = ocrMakeDegree(w, l)) {
                if (bytes == 2) at = &(*at)->next; /* past the sign's second byte */
                continue;
            }
        }
        if (ocrCaseBySize(l->character)) {
            char lower = char(std::tolower((unsigned char)l->character));
            l->character = capital(l) ? char(std::toupper((unsigned char)lower)) : lower;
            continue;
        }
        OcrLetter* degree = l;
        if ((unsigned char)l->character == OCR_UTF8_LEAD && l->next &&
            (unsigned char)l->next->character == OCR_DEGREE)
            degree = l->next;
        else if ((unsigned char)l->character != OCR_DEGREE)
            continue;
        if (!nbase || l->ymax < base - 0.4 * size) continue; /* raised: a degree sign */
        if (degree != l) {                                   /* the two bytes become one letter */
            l->next = degree->next;
            w->heightSum -= degree->height;
            w->count--;
            memFree(degree);
        }
        l->character = capital(l) ? 'O' : 'o';
    }
}

/* A glyph's pixels in its own frame, turned back by its orientation, and their box. */
struct OcrUpright {
    std::vector<std::pair<int64_t, int64_t>> px;
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    int64_t width() const { return x1 - x0 + 1; }
    int64_t height() const { return y1 - y0 + 1; }
    /* The ink row by row from the box's corner; empty for no ink or a box too large to read
     * as one glyph. */
    std::vector<uint8_t> ink() const {
        if (px.empty() || width() * height() > (int64_t(1) << 26)) return {};
        std::vector<uint8_t> at(size_t(width() * height()), 0);
        for (auto [col, row] : px)
            at[size_t((row - y0) * width() + (col - x0))] = 1;
        return at;
    }
};

OcrUpright ocrUpright(const OcrCharacter* c, int32_t orientation) {
    OcrUpright g;
    ocrEachPixel(c, [&](double x, double y) {
        double u, v;
        ocrRotatePoint(x, y, 0, 0, -orientation, &u, &v);
        const int64_t col = std::llround(u), row = std::llround(v);
        g.px.push_back({col, row});
        g.x0 = std::min(g.x0, col), g.x1 = std::max(g.x1, col);
        g.y0 = std::min(g.y0, row), g.y1 = std::max(g.y1, row);
    });
    return g;
}

/* A glyph's rows read upright: the leftmost and the rightmost column of each row from the
 * glyph's left edge (INT64_MAX and INT64_MIN in a row without ink); height 0 for no ink. */
struct OcrRowEdges {
    int64_t height = 0, width = 0;
    std::vector<int64_t> left, right;
};

OcrRowEdges ocrRowEdges(const OcrCharacter* c, int32_t orientation) {
    const OcrUpright g = ocrUpright(c, orientation);
    OcrRowEdges e;
    if (g.px.empty()) return e;
    e.height = g.height(), e.width = g.width();
    e.left.assign(size_t(e.height), INT64_MAX), e.right.assign(size_t(e.height), INT64_MIN);
    for (auto [col, row] : g.px) {
        e.left[size_t(row - g.y0)] = std::min(e.left[size_t(row - g.y0)], col - g.x0);
        e.right[size_t(row - g.y0)] = std::max(e.right[size_t(row - g.y0)], col - g.x0);
    }
    return e;
}

/* The median of an edge over rows from .. to - 1 (the upper of two middles). */
int64_t ocrMedianEdge(const std::vector<int64_t>& edge, int64_t from, int64_t to) {
    std::vector<int64_t> v(edge.begin() + from, edge.begin() + to);
    std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

/* A B read among figures is a figure's 8 unless its left side is flat: the left edge of its
 * middle rows (a fifth of its height off each end) moves no more than this share of its
 * height, where an 8's waist draws it in (the sheet letter of "PH-2041/B"). */
constexpr double OCR_FLAT_LEFT = 0.06;

/* How far that left edge moves, in the glyph's heights (its own frame's pixels). */
double ocrLeftSpread(const OcrCharacter* c, int32_t orientation) {
    const OcrRowEdges e = ocrRowEdges(c, orientation);
    const int64_t h = e.height;
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    for (int64_t row = h / 5; row < h - h / 5; row++)
        if (e.left[size_t(row)] != INT64_MAX)
            lo = std::min(lo, e.left[size_t(row)]), hi = std::max(hi, e.left[size_t(row)]);
    return hi >= lo ? double(hi - lo) / double(h) : 0;
}

/* An h's leg stands right of its stem from the arch down to the foot, and nothing crosses its
 * stem below the top serif; a t whose bar and curled foot a fax left whole reads as h by its
 * tall stem, its bar and its foot ("sihe", "prinhs" by standard fax), yet its bar crosses the
 * stem and its right third is empty below the bar.  Read upright, an h whose rows between
 * OCR_LEG_FROM and OCR_LEG_TO of its height reach its right third in at most OCR_LEG_ROWS of
 * them, and one of whose rows between OCR_T_BAR_FROM and OCR_LEG_FROM reaches two columns left of
 * the stem (the median left edge of those lower rows), is read again among the stemmed letters
 * without a leg. */
constexpr double OCR_LEG_FROM = 0.45, OCR_LEG_TO = 0.8, OCR_LEG_ROWS = 0.2;
constexpr double OCR_T_BAR_FROM = 0.2;

/* Whether the glyph shows a t's crossing bar over an empty right third, as above. */
bool ocrBarWithoutLeg(const OcrCharacter* c, int32_t orientation) {
    const OcrRowEdges e = ocrRowEdges(c, orientation);
    const int64_t h = e.height, w = e.width;
    const auto bar = int64_t(OCR_T_BAR_FROM * double(h)), from = int64_t(OCR_LEG_FROM * double(h)),
               to = int64_t(OCR_LEG_TO * double(h));
    if (h == 0 || to <= from || from <= bar) return false;
    const int64_t stem = ocrMedianEdge(e.left, from, to);
    const auto reachesRightThird = [&](int64_t right) {
        return right != INT64_MIN && 3 * right >= 2 * w;
    };
    if (double(std::count_if(e.right.begin() + from, e.right.begin() + to, reachesRightThird)) >
        OCR_LEG_ROWS * double(to - from))
        return false;
    return std::any_of(e.left.begin() + bar, e.left.begin() + from,
                       [&](int64_t l) { return stem != INT64_MAX && l + 2 <= stem; });
}

/* A serif f whose hook the fax wore reads as l or I by its tall stem, yet its bar crosses the
 * stem at the x-height where an l's and an I's serifs stand at the top and the foot only (and
 * an i's arm under its dot reaches left alone).  Read upright, a glyph as ocrBarWithoutLeg
 * whose bar row also reaches two columns right of the stem's right edge. */
bool ocrBarAcrossStem(const OcrCharacter* c, int32_t orientation) {
    if (!ocrBarWithoutLeg(c, orientation)) return false;
    const OcrRowEdges e = ocrRowEdges(c, orientation);
    const int64_t h = e.height;
    const auto bar = int64_t(OCR_T_BAR_FROM * double(h)), from = int64_t(OCR_LEG_FROM * double(h)),
               to = int64_t(OCR_LEG_TO * double(h));
    const int64_t left = ocrMedianEdge(e.left, from, to);
    std::vector<int64_t> negated(e.right.size());
    for (size_t i = 0; i < e.right.size(); i++)
        negated[i] = e.right[i] == INT64_MIN ? INT64_MAX : -e.right[i];
    const int64_t right = ocrMedianEdge(negated, from, to);
    if (left == INT64_MAX || right == INT64_MAX) return false;
    for (int64_t row = bar; row < from; row++)
        if (e.left[size_t(row)] + 2 <= left && e.right[size_t(row)] != INT64_MIN &&
            e.right[size_t(row)] >= 2 - right)
            return true;
    return false;
}

/* A serif f whose bar reaches the letter beside it makes one glyph with it (ocrpairs.cpp), and
 * its bar crosses the stem where an h carries nothing left of its stem between its top serif
 * and its foot.  Read upright, a glyph one of whose rows between OCR_T_BAR_FROM and
 * OCR_LEG_FROM of its height reaches two columns left of its stem (as ocrBarWithoutLeg), and
 * whose leg stands in half the rows from OCR_LEG_FROM to OCR_LEG_TO, is cut two columns left of
 * the leg (an i's foot serif). */
} // namespace

int64_t ocrLegOfBarredStem(const OcrCharacter* c) {
    /* read upright: the glyph's own pixels, no turn */
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    ocrEachPixel(c, [&](double x, double y) {
        const int64_t col = std::llround(x), row = std::llround(y);
        x0 = std::min(x0, col), x1 = std::max(x1, col), y0 = std::min(y0, row),
        y1 = std::max(y1, row);
    });
    if (x1 < x0) return -1;
    const int64_t h = y1 - y0 + 1, w = x1 - x0 + 1;
    const auto bar = int64_t(OCR_T_BAR_FROM * double(h)), from = int64_t(OCR_LEG_FROM * double(h)),
               to = int64_t(OCR_LEG_TO * double(h));
    if (h < 12 || to <= from || from <= bar || w * h > (int64_t(1) << 26)) return -1;
    std::vector<uint8_t> ink(size_t(w * h), 0);
    std::vector<int64_t> left(size_t(h), INT64_MAX);
    ocrEachPixel(c, [&](double x, double y) {
        const int64_t col = std::llround(x) - x0, row = std::llround(y) - y0;
        ink[size_t(row * w + col)] = 1;
        left[size_t(row)] = std::min(left[size_t(row)], col);
    });
    const int64_t stem = ocrMedianEdge(left, from, to);
    if (stem == INT64_MAX || std::none_of(left.begin() + bar, left.begin() + from,
                                          [&](int64_t l) { return l + 2 <= stem; }))
        return -1;
    /* each row's first ink after the stem and a gap */
    std::vector<int64_t> legs;
    for (int64_t row = from; row < to; row++) {
        int64_t col = stem;
        while (col < w && ink[size_t(row * w + col)])
            col++;
        while (col < w && !ink[size_t(row * w + col)])
            col++;
        if (col < w && 3 * col >= w) legs.push_back(col);
    }
    if (2 * int64_t(legs.size()) < to - from) return -1;
    std::nth_element(legs.begin(), legs.begin() + ptrdiff_t(legs.size() / 2), legs.end());
    return legs[legs.size() / 2] - 2 + x0;
}

namespace {

/* An l's arm reaches left from the top of its stem; an i's reaches left from the x-height, under
 * its dot, and a fax at 100 lines joins the two into a glyph as tall as an l ("positlon" in a
 * typewriter face).  Read upright, an l whose first row reaching two columns left of its stem
 * (the median left edge of its rows from OCR_LEG_FROM to OCR_LEG_TO of its height) lies between
 * these shares of its height, with ink above it and none of it right of the stem, is an i; an
 * l whose top the fax broke off shows no such arm. */
constexpr double OCR_ARM_FROM = 0.2, OCR_ARM_TO = 0.45;

bool ocrArmUnderDot(const OcrCharacter* c, int32_t orientation) {
    const OcrRowEdges e = ocrRowEdges(c, orientation);
    const int64_t h = e.height;
    const auto from = int64_t(OCR_LEG_FROM * double(h)), to = int64_t(OCR_LEG_TO * double(h));
    if (h < 12 || to <= from) return false;
    const std::vector<int64_t>& left = e.left;
    const std::vector<int64_t>& right = e.right;
    const int64_t stemLeft = ocrMedianEdge(left, from, to),
                  stemRight = ocrMedianEdge(right, from, to);
    if (stemLeft == INT64_MAX || stemRight == INT64_MIN) return false;
    for (int64_t row = 0; row < from; row++) {
        if (left[size_t(row)] == INT64_MAX || left[size_t(row)] + 2 > stemLeft) continue;
        return row >= int64_t(OCR_ARM_FROM * double(h)) && row <= int64_t(OCR_ARM_TO * double(h)) &&
               right[size_t(row)] <= stemRight + 1;
    }
    return false;
}

/* An i whose dot a fax dropped is a bare stem as high as the small letters, with a short arm
 * reaching left at its top and often a foot; the grid reads it as an r, or as a z or 3 by its
 * arm and foot ("drawrngs", "srncerely", "positzon" in a typewriter face).  An r's arm reaches
 * right of the stem at the top, a z's diagonal and a 3's bowls cross the middle.  Read
 * upright, a glyph whose rows from OCR_STEM_FROM to OCR_STEM_TO of its height each lie within
 * a column of the stem (their median edges) and are at most half as wide as the glyph, and
 * whose rows above reach left of the stem but no more than a column right of it, is a bare
 * stem; an r whose arm the fax broke off shows no arm on the left either, and stays. */
constexpr double OCR_STEM_FROM = 0.3, OCR_STEM_TO = 0.75;

bool ocrBareStem(const OcrCharacter* c, int32_t orientation) {
    const OcrRowEdges e = ocrRowEdges(c, orientation);
    const int64_t h = e.height, wide = e.width;
    const auto from = int64_t(OCR_STEM_FROM * double(h)), to = int64_t(OCR_STEM_TO * double(h));
    if (h < 10 || to <= from) return false;
    const std::vector<int64_t>& left = e.left;
    const std::vector<int64_t>& right = e.right;
    const int64_t stemLeft = ocrMedianEdge(left, from, to),
                  stemRight = ocrMedianEdge(right, from, to);
    if (stemLeft == INT64_MAX || stemRight == INT64_MIN || 2 * (stemRight - stemLeft + 1) > wide)
        return false;
    for (int64_t row = from; row < to; row++)
        if (left[size_t(row)] == INT64_MAX || left[size_t(row)] < stemLeft - 1 ||
            right[size_t(row)] > stemRight + 1)
            return false;
    bool arm = false;
    for (int64_t row = 0; row < from; row++) {
        if (right[size_t(row)] != INT64_MIN && right[size_t(row)] > stemRight + 1) return false;
        arm = arm || left[size_t(row)] < stemLeft;
    }
    return arm;
}

/* A vertical stroke read as I, 1 or | (on a page a J too) inside a word of small letters is an
 * l, among digits the letters that look like digits (l I | S O o B Z) are those digits (a B with
 * a flat left side excepted), and in a word of capitals a 0 or 1 is an O or I: the glyphs are
 * alike in most faces, and the word tells which they are.  A first letter stays (I in "In", S in
 * "S1").  The J and the lone figure among small letters are left to pages: turned labels hold
 * codes that mix them. */
void ocrStrokesByWord(OcrWord* w, int32_t orientation, bool banded) {
    /* A heading's row of capitals (a letter misread as small among them aside): its capitals'
     * mean top and height, which tell a P read as p from a p, whose top is the x-height's. */
    int32_t rowCapitals = 0, rowSmall = 0;
    double capTop = 0, capHeight = 0;
    for (const OcrLetter* l = w->letters; l; l = l->next) {
        const char ch = l->character;
        if (ch >= 'a' && ch <= 'z' && ch != 'l' && ch != 'p') rowSmall++;
        if (ch >= 'A' && ch <= 'Z' && ch != 'I' && ch != 'J')
            rowCapitals++, capTop += l->ymin, capHeight += l->ymax - l->ymin;
    }
    const bool capitalRow = banded && rowCapitals >= 3 && rowSmall * 4 <= rowCapitals;
    if (capitalRow) capTop /= rowCapitals, capHeight /= rowCapitals;
    OcrLetter* start = w->letters;
    while (start) {
        while (start && start->character == ' ')
            start = start->next;
        if (!start) break;
        OcrLetter* end = start;
        int small = 0, digits = 0, capitals = 0, round = 0, zeros = 0, marks = 0, ps = 0;
        for (; end && end->character != ' '; end = end->next) {
            char ch = end->character;
            if (ch >= 'a' && ch <= 'z' && ch != 'l') small++;
            if (ch == 'p') ps++;
            if (ch >= '0' && ch <= '9' && ch != '1') digits++;
            if (ch == '0' || ch == '1') round++;
            if (ch == '0') zeros++;
            if (!std::isalnum((unsigned char)ch)) marks++;
            if (ch >= 'A' && ch <= 'Z' && ch != 'I' && (ch != 'J' || !banded) && end != start)
                capitals++;
        }
        /* in a row of capitals, a word of capitals reads a p as high as they as P ("pUMP",
         * "PUMp") and a first 0 as O ("0F") */
        if (capitalRow && small == ps && capitals + (start->character == '0') >= 1 &&
            digits == zeros && zeros <= 1 && !marks) {
            bool word = true;
            for (OcrLetter* l = start; l != end && word; l = l->next)
                word = (l->character >= 'A' && l->character <= 'Z') || l->character == 'p' ||
                       (l == start && l->character == '0');
            for (OcrLetter* l = start; l != end && word; l = l->next) {
                if (l->character == 'p' && l->ymin <= capTop + 0.15 * capHeight)
                    l->character = 'P', small--;
                if (l == start && l->character == '0' && l->next != end)
                    l->character = 'O', digits--, round--, zeros--;
            }
        }
        /* a word of capitals with a 0 or 1 among them (and no other digit, no mark such as
         * the colon of a scale) reads O and I, and with three capitals or more an l among them
         * is an I (a narrow bold I by fax: "ENGINEERlNG") */
        const bool capitalWord =
            capitals >= 2 && capitals > round && digits == zeros && !small && !marks;
        /* a figure 1 before small letters stands before a unit or an ending ("1st", "1mm"), not
         * before three or more ("1evels") */
        if (start->character == '1' && small >= 3 && !digits && !capitals && !marks)
            start->character = 'l';
        /* on a page, a first l before figures alone is a 1 ("l5", "l2"): no word or code sets a
         * small l before a number */
        if (banded && start->character == 'l') {
            int figures = 0, other = 0;
            for (OcrLetter* l = start->next; l != end; l = l->next) {
                if (std::isdigit((unsigned char)l->character))
                    figures++;
                else if (l->next != end || !l->character || !std::strchr(".,;:)", l->character))
                    other++;
            }
            if (figures && !other) start->character = '1';
        }
        for (OcrLetter* l = start->next; l != end; l = l->next) {
            char ch = l->character;
            if (capitalWord) {
                if (ch == '0' || ch == '1') l->character = ch == '0' ? 'O' : 'I';
                if (ch == 'l' && capitals >= 3) l->character = 'I';
                continue;
            }
            if (digits && !small) {
                if (ch == 'B' && l->source &&
                    ocrLeftSpread(l->source, orientation) <= OCR_FLAT_LEFT)
                    continue;
                static const char from[] = "lI|SOoBZ", to[] = "11150082";
                if (const char* at = std::strchr(from, ch); at && ch) l->character = to[at - from];
                continue;
            }
            if (std::strchr(banded ? "IJ1|" : "I1|", ch) && small && !capitals && !digits)
                l->character = 'l';
            /* one figure among three small letters or more is a letter the grid took for it
             * ("re8ion", "drawin9", "pro3ect"; a 3 is a typewriter's j or a z, which the small
             * letters at large read as g or d); a figure before a unit stands first */
            if (banded && ch >= '2' && ch <= '9' && digits == 1 && small >= 3 && !capitals &&
                l->source)
                ocrReadAgainAmong(l, ch == '3' ? "jz" : "abcdefghijklmnopqrstuvwxyz", orientation);
        }
        start = end;
    }
}

/* A fax at 100 lines closes the gap under an i's dot: the glyph is then one piece as tall as
 * an l (in bold sans faces the dotted i is as tall), and only a waist tells it.  True when a
 * row in the top part of a tall narrow glyph holds at most this share of the stem's width (the
 * median of its lower half's rows) below a row nearly as wide as the stem (a dot, not a
 * serif's tip), the part above no taller than this share of its width (round, not the top of
 * a stem the fax broke off). */
constexpr double OCR_DOT_WAIST = 0.5, OCR_DOT_ROUND = 1.6;
/* Bold stems only, 4 pixels and this share of the glyph's height wide: a thin stroke broken by
 * the fax (a typewriter's l, a serif l at 10 points) shows a waist of its own. */
constexpr double OCR_DOT_STEM = 0.15;

bool ocrDotOnStem(const std::vector<uint8_t>& ink, int64_t w, int64_t h) {
    if (h < 12 || w > h / 2) return false;
    std::vector<int64_t> count(size_t(h), 0);
    for (int64_t row = 0; row < h; row++)
        for (int64_t col = 0; col < w; col++)
            count[size_t(row)] += ink[size_t(row * w + col)];
    std::vector<int64_t> lower(count.begin() + ptrdiff_t(h / 2), count.end());
    std::nth_element(lower.begin(), lower.begin() + ptrdiff_t(lower.size() / 2), lower.end());
    const double stem = double(lower[lower.size() / 2]);
    if (stem < 4 || stem < OCR_DOT_STEM * double(h)) return false;
    int64_t widest = 0;
    for (int64_t row = 0; row < h * 45 / 100; row++) {
        if (row >= std::max<int64_t>(2, h / 10) && widest >= 0.8 * stem &&
            double(count[size_t(row)]) <= OCR_DOT_WAIST * stem)
            return double(row) <= OCR_DOT_ROUND * double(widest) + 1;
        widest = std::max(widest, count[size_t(row)]);
    }
    return false;
}

/* A G that a fax or the classifier's grid took for an O keeps two marks of its own: the ring
 * opens at its upper right (a row in the upper part inked in none of its right quarter) and a
 * bar reaches in from the right below the middle (a row whose rightmost run is at least this
 * many times the left stroke's run). */
constexpr double OCR_SPUR_BAR = 1.8;

bool ocrSpurred(const std::vector<uint8_t>& ink, int64_t w, int64_t h) {
    if (h < 12 || w < 8) return false;
    auto runs = [&](int64_t row, int64_t* leftRun, int64_t* rightRun, int64_t* last) {
        const uint8_t* r = &ink[size_t(row * w)];
        int64_t a = 0, b = w - 1;
        while (a < w && !r[a])
            a++;
        while (b >= 0 && !r[b])
            b--;
        *last = b;
        if (a > b) return false;
        int64_t x = a, y = b;
        while (x <= b && r[x])
            x++;
        while (y >= a && r[y])
            y--;
        *leftRun = x - a, *rightRun = b - y;
        return true;
    };
    bool open = false, bar = false;
    for (int64_t row = h / 5; row < h * 45 / 100; row++) {
        int64_t l, r, last;
        if (runs(row, &l, &r, &last) && last < w * 3 / 4) open = true;
    }
    for (int64_t row = h * 45 / 100; row < h * 3 / 4; row++) {
        int64_t l, r, last;
        if (runs(row, &l, &r, &last) && last >= w * 3 / 4 &&
            double(r) >= OCR_SPUR_BAR * double(l) && r < w * 3 / 4)
            bar = true;
    }
    return open && bar;
}

} // namespace

OcrShape ocrShapeOf(const OcrCharacter* c, int32_t orientation) {
    OcrShape shape = {0, 0, 0, 0, 0, false, false};
    const OcrUpright g = ocrUpright(c, orientation);
    const std::vector<uint8_t> ink = g.ink();
    if (ink.empty()) return shape;
    const int64_t w = g.width(), h = g.height();
    auto at = [&](int64_t col, int64_t row) {
        return col >= 0 && row >= 0 && col < w && row < h && ink[size_t(row * w + col)];
    };
    int64_t matched = 0, all = 0;
    std::vector<int64_t> left(size_t(h), -1), right(size_t(h), -1);
    for (int64_t row = 0; row < h; row++)
        for (int64_t col = 0; col < w; col++) {
            if (!ink[size_t(row * w + col)]) continue;
            all++;
            const int64_t m = w - 1 - col;
            matched += at(m, row) || at(m - 1, row) || at(m + 1, row);
            if (left[size_t(row)] < 0) left[size_t(row)] = col;
            right[size_t(row)] = col;
        }
    shape.mirror = all ? double(matched) / double(all) : 0;
    int64_t edge = 0;
    for (int64_t row = 0; row < h; row++)
        for (int64_t col = 0; col < w; col++)
            edge += at(col, row) && (!at(col - 1, row) || !at(col + 1, row) || !at(col, row - 1) ||
                                     !at(col, row + 1));
    shape.stroke = edge ? 2.0 * double(all) / double(edge) / double(h) : 0;
    /* the share of the rows whose edge lies within a pixel of the edge's usual column */
    auto straight = [&](std::vector<int64_t> edge) {
        edge.erase(std::remove(edge.begin(), edge.end(), -1), edge.end());
        if (edge.empty()) return 0.0;
        std::vector<int64_t> sorted = edge;
        std::nth_element(sorted.begin(), sorted.begin() + ptrdiff_t(sorted.size() / 2),
                         sorted.end());
        const int64_t mid = sorted[sorted.size() / 2];
        return double(std::count_if(edge.begin(), edge.end(),
                                    [&](int64_t e) { return std::abs(e - mid) <= 1; })) /
               double(edge.size());
    };
    shape.leftStraight = straight(left);
    shape.rightStraight = straight(right);
    shape.dotted = ocrDotOnStem(ink, w, h);
    shape.spurred = ocrSpurred(ink, w, h);
    /* white reached from the box's edge (four neighbours, so a diagonal gap closes) is
     * outside; what is left forms the holes */
    std::vector<uint8_t> seen(ink);
    std::vector<int64_t> stack;
    auto flood = [&](int64_t start) {
        stack.push_back(start);
        seen[size_t(start)] = 1;
        while (!stack.empty()) {
            const int64_t k = stack.back();
            stack.pop_back();
            const int64_t col = k % w, row = k / w;
            const int64_t next[4][2] = {
                {col - 1, row}, {col + 1, row}, {col, row - 1}, {col, row + 1}};
            for (const auto& n : next)
                if (n[0] >= 0 && n[1] >= 0 && n[0] < w && n[1] < h &&
                    !seen[size_t(n[1] * w + n[0])]) {
                    seen[size_t(n[1] * w + n[0])] = 1;
                    stack.push_back(n[1] * w + n[0]);
                }
        }
    };
    for (int64_t col = 0; col < w; col++)
        for (int64_t row : {int64_t(0), h - 1})
            if (!seen[size_t(row * w + col)]) flood(row * w + col);
    for (int64_t row = 0; row < h; row++)
        for (int64_t col : {int64_t(0), w - 1})
            if (!seen[size_t(row * w + col)]) flood(row * w + col);
    for (int64_t k = 0; k < w * h; k++)
        if (!seen[size_t(k)]) {
            shape.holes++;
            flood(k);
        }
    return shape;
}

/* Reads a letter's glyph again among the labels given: its character becomes the best of
 * them when that reads within margin points of its own reading (at any score by default),
 * or stays when none does (or no pattern can be made of the glyph). */
void ocrReadAgainAmong(OcrLetter* l, const char* labels, int32_t orientation, int32_t margin) {
    IcrPattern* probe = ocrProbeOf(l->source);
    if (!probe) return;
    int32_t label[ICR_ID_BYTES], size, confidence = 0;
    if (icrMatchAmong(icrPatternSets, probe, labels, orientation, icrOrientationMaps, label, &size,
                      &confidence) &&
        (margin == OCR_ANY_MARGIN || confidence + margin >= l->confidence))
        l->character = ocrSlotChar(label[0]);
    icrFreePattern(probe);
}

namespace {

/* The classifier's grid blurs what parts an N from an M or a W (mirror-symmetric, an N is
 * not) and a D from a 0 (its left edge a straight stem, its right edge round) in faces whose
 * glyphs are narrower than the patterns' (monospaced M and D).  An N as symmetric as no N is
 * is read again among M and W; a 0 or O much less symmetric than a ring whose left edge is
 * far straighter than its right is a D.  Slanted faces stay as read: neither edge is upright. */
constexpr double OCR_MIRROR_N = 0.95;
constexpr double OCR_MIRROR_RING = 0.9, OCR_STEM_RING = 0.27;
/* Read upright, a narrow bold D by fax is as symmetric as a ring; its left edge still runs
 * straight in this share of its rows (an O's in 0.8 at most) and straighter than its right.
 * A 0 is read so only among letters: a typewriter's 0 among figures has a straight side. */
constexpr double OCR_STEM_STRAIGHT = 0.85, OCR_STEM_NARROW_RING = 0.08;
/* A J hooks to one side (a symmetry of 0.2 to 0.6 in every face); one as symmetric as a bar
 * is a bold I the grid took for a J, and is read again among the bars. */
constexpr double OCR_MIRROR_J = 0.9;
/* A P, R, 6 or 8 closes a bowl.  A bold glyph (strokes this share of its height) this many
 * pixels high keeps its bowl open only where it has none: an F read as P or R, an S as 6 or
 * 8.  Thin strokes break a bowl open and a fax at 100 lines closes a small one up, so thin
 * and small glyphs stay as read. */
constexpr double OCR_HOLE_STROKE = 0.14;
constexpr int32_t OCR_HOLE_HEIGHT = 28;
/* Lower, a P without a hole is an F only where it reads as one within this many points of the
 * P: a bold 12 pt F by standard fax (24 rows) reads as P by its arm and bar, while a P of that
 * size whose bowl the fax broke open still reads clearly as a P.  An R or 6 that low stays:
 * re-read, more broken R's than F's change. */
constexpr int32_t OCR_OPEN_P_HEIGHT = 24, OCR_OPEN_P_MARGIN = 4;

/* A fax breaks a bold P's or R's bowl open where it meets the stem, a pixel or two wide; an F's
 * arms stand farther apart.  Whether the glyph closes a white area of OCR_BOWL_LEAST pixels
 * once every ink pixel is grown by one. */
constexpr int32_t OCR_BOWL_LEAST = 4;

bool ocrBowlNearlyClosed(const OcrCharacter* c) {
    const OcrPixelBox box = ocrPixelBox(c);
    const int32_t x0 = box.x0, y0 = box.y0, x1 = box.x1, y1 = box.y1;
    if (x0 > x1) return false;
    const int32_t w = x1 - x0 + 5, h = y1 - y0 + 5;      /* a white border of two all round */
    std::vector<uint8_t> grid(size_t(w) * size_t(h), 0); /* 1 ink, 2 white reached from outside */
    ocrEachPixel(c, [&](double x, double y) {
        const int32_t gx = int32_t(std::lround(x)) - x0 + 2, gy = int32_t(std::lround(y)) - y0 + 2;
        for (int32_t dy = -1; dy <= 1; dy++)
            for (int32_t dx = -1; dx <= 1; dx++)
                grid[size_t(gy + dy) * size_t(w) + size_t(gx + dx)] = 1;
    });
    std::vector<int32_t> stack = {0};
    grid[0] = 2;
    while (!stack.empty()) {
        const int32_t at = stack.back();
        stack.pop_back();
        const int32_t x = at % w, y = at / w;
        const int32_t next[4] = {x > 0 ? at - 1 : -1, x + 1 < w ? at + 1 : -1, y > 0 ? at - w : -1,
                                 y + 1 < h ? at + w : -1};
        for (int32_t n : next)
            if (n >= 0 && grid[size_t(n)] == 0) grid[size_t(n)] = 2, stack.push_back(n);
    }
    return std::count(grid.begin(), grid.end(), uint8_t(0)) >= OCR_BOWL_LEAST;
}

/* On pages an l, I or 1 with a dot across a waist (ocrDotOnStem) is an i. */

/* A P without a hole lower than OCR_HOLE_HEIGHT: an F where it reads as one within
 * OCR_OPEN_P_MARGIN points of the P. */
void ocrLowOpenP(OcrLetter* l, int32_t orientation) {
    ocrReadAgainAmong(l, "F", orientation, OCR_OPEN_P_MARGIN);
}

/* Whether the letter's neighbours in its word (one at least) are letters. */
bool ocrAmongLetters(const OcrWord* w, const OcrLetter* at) {
    const OcrLetter* before = nullptr;
    for (const OcrLetter* l = w->letters; l && l != at; l = l->next)
        before = l;
    const OcrLetter* after = at->next;
    auto letter = [](const OcrLetter* l) { return l && std::isalpha((unsigned char)l->character); };
    auto space = [](const OcrLetter* l) { return !l || l->character == ' '; };
    return (letter(before) || letter(after)) && (space(before) || letter(before)) &&
           (space(after) || letter(after));
}

void ocrShapesByMirror(OcrWord* w, int32_t orientation, bool banded) {
    if (orientation % 90) return;
    for (OcrLetter* l = w->letters; l; l = l->next) {
        const char ch = l->character;
        if (!l->source || !ch || !std::strchr(banded ? "N0OJPR86lI1o" : "N0OJPR86", ch)) continue;
        const OcrShape shape = ocrShapeOf(l->source, orientation);
        if (banded && std::strchr("oO0", ch) && shape.spurred) {
            l->character = 'G';
            continue;
        }
        if (ch == 'o') continue;
        if (std::strchr("lI1", ch)) {
            if (shape.dotted) l->character = 'i';
            continue;
        }
        if (std::strchr("PR86", ch)) {
            const int32_t rows = l->ymax - l->ymin + 1;
            if (shape.holes == 0 && shape.stroke >= OCR_HOLE_STROKE) {
                // a P or R whose bowl the fax broke open at its stem keeps its reading
                if (rows >= OCR_HOLE_HEIGHT) {
                    if (!(std::strchr("PR", ch) && ocrBowlNearlyClosed(l->source)))
                        ocrReadAgainAmong(l, ch == 'P' ? "F" : ch == 'R' ? "FK" : "S", orientation);
                } else if (ch == 'P' && rows >= OCR_OPEN_P_HEIGHT) {
                    ocrLowOpenP(l, orientation);
                }
            }
            continue;
        }
        if (ch == 'J') {
            if (shape.mirror >= OCR_MIRROR_J) ocrReadAgainAmong(l, "Il1", orientation);
            continue;
        }
        if (ch == 'N' && shape.mirror >= OCR_MIRROR_N) ocrReadAgainAmong(l, "MW", orientation);
        if (ch != 'N' && shape.mirror < OCR_MIRROR_RING &&
            shape.leftStraight - shape.rightStraight >= OCR_STEM_RING)
            l->character = 'D';
        else if (banded && ch != 'N' && (ch != '0' || ocrAmongLetters(w, l)) &&
                 shape.leftStraight >= OCR_STEM_STRAIGHT &&
                 shape.leftStraight - shape.rightStraight >= OCR_STEM_NARROW_RING)
            l->character = 'D';
    }
}

/* A mark (. , : ; - ') as large as a letter is a letter: the classifier scales every glyph
 * to its grid, so a letter whose strokes broke or thinned (a typewriter on a fax) reads as a
 * period or a hyphen once its size is gone.  A mark whose box reaches this share of the
 * string's x-height both ways (a hyphen: its height; a colon: its width) is read again among
 * the letters and figures. */
constexpr double OCR_MARK_AS_LETTER = 0.6;
/* A piece this many x-heights high is no letter but glyphs of two rows a fax ran together
 * (a g's tail on the capital below it), and stays a mark. */
constexpr double OCR_MARK_ACROSS_ROWS = 2.5;

/* An n whose arch a fine fax thinned reads as a period, and read again among the letters it ties
 * an a, whose hood and bowl the grid finds in its arch and legs; yet an n stands on two legs,
 * its left a stem from the arch to the foot and the white between them open down to the foot,
 * where an a's left side opens between its hood's tip and its bowl and its bowl crosses the
 * middle.  Read upright, a glyph each of whose rows from OCR_LEFT_STEM_FROM to OCR_LEFT_STEM_TO
 * of its height starts within its left quarter, and one of whose middle columns is white from
 * OCR_OPEN_FOOT_FROM of its height to its foot, stands on an n's legs. */
constexpr double OCR_LEFT_STEM_FROM = 0.15, OCR_LEFT_STEM_TO = 0.85, OCR_OPEN_FOOT_FROM = 0.35;

bool ocrTwoLegs(const OcrCharacter* c, int32_t orientation) {
    const OcrUpright g = ocrUpright(c, orientation);
    const std::vector<uint8_t> ink = g.ink();
    const int64_t h = g.height(), w = g.width();
    if (ink.empty() || h < 8) return false;
    for (auto row = int64_t(OCR_LEFT_STEM_FROM * double(h));
         row < int64_t(OCR_LEFT_STEM_TO * double(h)); row++) {
        const uint8_t* r = &ink[size_t(row * w)];
        if (std::find(r, r + (w + 3) / 4, 1) == r + (w + 3) / 4) return false;
    }
    for (int64_t col = w / 4; col < w - w / 4; col++) {
        bool open = true;
        for (auto row = int64_t(OCR_OPEN_FOOT_FROM * double(h)); row < h && open; row++)
            open = !ink[size_t(row * w + col)];
        if (open) return true;
    }
    return false;
}

void ocrMarksBySize(OcrWord* w, int32_t orientation) {
    double hs[64];
    int32_t nh = 0;
    for (const OcrLetter* l = w->letters; l && nh < 64; l = l->next)
        if (l->source && std::strchr("acemnorsuvwxz", l->character) && l->character)
            hs[nh++] = l->ymax - l->ymin + 1;
    if (nh < 2) return;
    std::nth_element(hs, hs + nh / 2, hs + nh);
    const double x = hs[nh / 2] * OCR_MARK_AS_LETTER;
    for (OcrLetter* l = w->letters; l; l = l->next) {
        const char ch = l->character;
        if (!l->source || !ch || !std::strchr(".,:;-'", ch)) continue;
        const double wide = l->xmax - l->xmin + 1, high = l->ymax - l->ymin + 1;
        if (wide < x || high < x || high > OCR_MARK_ACROSS_ROWS * hs[nh / 2]) continue;
        ocrReadAgainAmong(l, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
                          orientation);
        if (l->character == 'a' && w->set && ocrTwoLegs(l->source, orientation))
            ocrReadAgainAmong(l, "nu", orientation);
    }
}

/* No word sets an l before "ng": such an l is an i whose dot a fax joined to its stem where
 * no waist is left to tell it (ocrDotOnStem), "Drawlngs", "Scannlng". */
void ocrEndingsInWords(OcrWord* w) {
    const OcrLetter* before = nullptr;
    for (OcrLetter* l = w->letters; l; before = l, l = l->next)
        if (l->character == 'l' && l->source && before &&
            std::islower((unsigned char)before->character) && l->next &&
            l->next->character == 'n' && l->next->next && l->next->next->character == 'g')
            l->character = 'i';
}

/* Calls fn(start, end) for each word of w's string in order: its letters from start up to end
 * (the space after it, or null). */
template <class Fn> void ocrEachWord(OcrWord* w, Fn fn) {
    for (OcrLetter* start = w->letters; start;) {
        if (start->character == ' ') {
            start = start->next;
            continue;
        }
        OcrLetter* end = start;
        while (end && end->character != ' ')
            end = end->next;
        fn(start, end);
        start = end;
    }
}

/* More pairs a fax makes of worn letters (a typewriter's, a serif's), in a word of small letters
 * (its first may be a capital) from start to end:
 * - an h whose legs the fax ran together at the foot reads as b, where English sets no b: after
 *   a first t, s, w or c ("tbe", "sbeet"), between g and t ("Draugbtsman"), or last after a t
 *   ("nortb"), after a c or between t and e inside a word ("sucb", "togetber"), but not
 *   before "ed" or "el", where English sets one ("flatbed", "seatbelt");
 * - an e that kept only its left arc reads as c, and no word starts with "thc" ("thc"), nor
 *   sets a c after "th" or ends in "cc" ("togethcr", "officc");
 * - the f of "of" whose hook broke off reads as i, l or t ("oi", "ol", "ot"), which no word is. */
void ocrWornPairs(OcrLetter* start, const OcrLetter* end) {
    OcrLetter* letters[64];
    int32_t n = 0;
    for (OcrLetter* l = start; l != end && n < 64; l = l->next)
        if (std::isalpha((unsigned char)l->character))
            letters[n++] = l;
        else if (n > 0)
            break; /* a word's trailing signs, or letters around a sign: no word */
    for (OcrLetter* l = start; l != end; l = l->next)
        if (std::isalpha((unsigned char)l->character) &&
            std::find(letters, letters + n, l) == letters + n)
            return;
    if (n < 1) return;
    const auto is = [&](int32_t i, const char* among) {
        return i >= 0 && i < n && std::strchr(among, letters[i]->character);
    };
    for (int32_t i = 1; i < n; i++) {
        OcrLetter* l = letters[i];
        if (l->character != 'b' || !l->source) continue;
        if ((i == 1 && is(0, "tswcTSWC")) || (is(i - 1, "g") && is(i + 1, "t")) ||
            (i == n - 1 && i >= 2 && is(i - 1, "t")))
            l->character = 'h';
    }
    if (n >= 3 && is(0, "tT") && is(1, "h") && is(2, "c") && letters[2]->source)
        letters[2]->character = 'e';
    for (int32_t i = 1; i < n; i++) {
        OcrLetter* l = letters[i];
        if (!l->source) continue;
        if (l->character == 'b' &&
            (is(i - 1, "c") || (is(i - 1, "t") && is(i + 1, "e") && !is(i + 2, "dl"))))
            l->character = 'h';
        else if (l->character == 'c' && i >= 2 && is(i - 2, "tT") && is(i - 1, "h"))
            l->character = 'e';
        else if (l->character == 'c' && i == n - 1 && i >= 2 && is(i - 1, "c"))
            l->character = 'e';
    }
    if (n == 2 && is(0, "o") && is(1, "ilt") && letters[1]->source) letters[1]->character = 'f';
    /* an o or e that kept only its left arc reads as c where English sets no c: "tc", "cf",
     * a first "cc" ("ccpy"), a last "icn" ("transmissicn") or "ncc" ("conveniencc"); and "tho"
     * is "the" whose e lost its bar */
    const auto set = [&](int32_t i, char ch) {
        if (letters[i]->source) letters[i]->character = ch;
    };
    if (n == 2 && is(0, "tT") && is(1, "c")) set(1, 'o');
    if (n == 2 && is(0, "c") && is(1, "f")) set(0, 'o');
    if (n >= 3 && is(0, "cC") && is(1, "c")) set(1, 'o');
    if (n >= 4 && is(n - 3, "i") && is(n - 2, "c") && is(n - 1, "n")) set(n - 2, 'o');
    if (n >= 4 && is(n - 3, "n") && is(n - 2, "c") && is(n - 1, "c")) set(n - 1, 'e');
    if (n == 3 && is(0, "tT") && is(1, "h") && is(2, "o")) set(2, 'e');
    /* a first f whose hook broke off reads as i: English starts words with "fol" and "fac"
     * but none with "iol" or "iac" ("iollow", "iacsimile"); no word holds three l's, the first
     * is an i ("wlll") */
    if (n >= 5 && is(0, "i") && ((is(1, "o") && is(2, "l")) || (is(1, "a") && is(2, "c"))))
        set(0, 'f');
    for (int32_t i = 0; i + 2 < n; i++)
        if (is(i, "l") && is(i + 1, "l") && is(i + 2, "l")) set(i, 'i');
    /* a 1 before small letters alone is a letter whose foot the fax lost: a T before "he"
     * ("1ho"), a t before "c" ("1c", "to"), an i before "n" */
    OcrLetter* one =
        start->character == '1' && start->source && start->next == letters[0] ? start : nullptr;
    if (one && n == 2 && is(0, "h") && is(1, "eo")) {
        one->character = 'T';
        set(1, 'e');
    } else if (one && n == 1 && is(0, "c")) {
        one->character = 't';
        set(0, 'o');
    } else if (one && n == 1 && is(0, "n"))
        one->character = 'i';
}

/* Pairs of letters English does not set, in a word of small letters.  It sets a u after a q: a
 * fax that breaks a typewriter g's curled tail leaves a stem the grid reads as q's
 * ("enqineer", "includinq"), and a q before another letter or ending the word is a g. */
void ocrPairsEnglishSets(OcrWord* w) {
    ocrEachWord(w, [](OcrLetter* start, OcrLetter* end) {
        int small = 0, others = 0;
        for (const OcrLetter* l = start; l != end; l = l->next) {
            const char ch = l->character;
            small += ch >= 'a' && ch <= 'z' && ch != 'q';
            others += !(ch >= 'a' && ch <= 'z') && std::isalnum((unsigned char)ch) && l != start;
        }
        for (OcrLetter* l = start; small >= 2 && !others && l != end; l = l->next)
            if (l->character == 'q' && l->source && (!l->next || l->next->character != 'u'))
                l->character = 'g';
        /* nor starts a word with "tn": its n is an h whose ascender the fax lost ("tne") */
        OcrLetter* second = start->next;
        if (small >= 3 && !others && start->character == 't' && second && second != end &&
            second->character == 'n' && second->source)
            second->character = 'h';
        if (!others) ocrWornPairs(start, end);
    });
}

/* A semicolon sets off a clause: a space follows it.  One between two letters of a word is an
 * i whose foot serif the grid took for a comma's tail (a bold serif face). */
void ocrSemicolonsInWords(OcrWord* w) {
    const OcrLetter* before = nullptr;
    for (OcrLetter* l = w->letters; l; before = l, l = l->next)
        if (l->character == ';' && l->source && before && l->next &&
            std::isalpha((unsigned char)before->character) &&
            std::isalpha((unsigned char)l->next->character))
            l->character = 'i';
}

/* The small letters as high as the x-height and without ascender or descender. */
constexpr const char* OCR_X_HIGH_SMALL = "acemnorsuvwxz";
constexpr const char* OCR_X_HIGH_OR_T = "acemnorsuvwxzt";

/* A capital or digit read on a glyph no higher than the string's small letters is a small
 * letter: the classifier scales every glyph to its grid, so an a reads as B or an n as H
 * once its size is gone.  Such a glyph is read again among the x-high small letters.  Needs
 * small x-high letters (their median height is the x-height) well below the tallest letter.
 * On a page a height is the mean of the glyph's own and of its standing (ocrStanding): a fax
 * moves both a glyph's top and its bottom by a row pair, and a 4 one pair above the x-height
 * must not be read as an a.  A glyph up to this many x-heights high is small; in a typewritten
 * row less, where a monospaced face's capitals stand only one fax row pair above its small
 * letters ("oraughtsman", "uorks"). */
constexpr double OCR_SMALL = 1.15, OCR_SMALL_IN_CELLS = 1.1;

/* Whether a glyph read upright reaches more than a column right of its stem (the median right
 * edge of its rows from 0.45 to 0.8 of its height) in its top four tenths: an r's arm. */
bool ocrArmRight(const OcrCharacter* c, int32_t orientation) {
    const OcrRowEdges e = ocrRowEdges(c, orientation);
    const int64_t h = e.height;
    if (h < 10) return true;
    std::vector<int64_t> negated(e.right.size());
    for (size_t i = 0; i < e.right.size(); i++)
        negated[i] = e.right[i] == INT64_MIN ? INT64_MAX : -e.right[i];
    const int64_t right = -ocrMedianEdge(negated, h * 45 / 100, h * 8 / 10);
    for (int64_t row = 0; row < h * 4 / 10; row++)
        if (e.right[size_t(row)] != INT64_MIN && e.right[size_t(row)] > right + 1) return true;
    return false;
}

void ocrSmallByHeight(OcrWord* w, int32_t orientation, bool banded) {
    double tallest = 0, xs[64];
    int32_t nx = 0;
    const double across = ocrAcrossRows(w);
    for (const OcrLetter* l = w->letters; l; l = l->next) {
        const char ch = l->character;
        if (ch == ' ') continue;
        const double h = (ocrStanding(w, l, banded) + l->ymax - l->ymin) / 2;
        if (ocrCapitalHigh(ch) && l->ymax - l->ymin <= across) tallest = std::fmax(tallest, h);
        if (ch >= 'a' && ch <= 'z' && std::strchr(OCR_X_HIGH_SMALL, ch) && nx < 64) xs[nx++] = h;
    }
    if (nx == 0) return;
    std::sort(xs, xs + nx);
    const double x = xs[nx / 2];
    if (!(x < 0.8 * tallest)) return;
    for (OcrLetter* l = w->letters; l; l = l->next) {
        const char ch = l->character;
        const double h = (ocrStanding(w, l, banded) + l->ymax - l->ymin) / 2;
        if (!l->source || !((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))) continue;
        if (ocrCaseBySize(ch) ||
            h > (banded && w->typewritten ? OCR_SMALL_IN_CELLS : OCR_SMALL) * x || h < 0.85 * x)
            continue;
        /* a set row's t whose top the fax wore stands barely above the x-height, a stem read
         * as 1 or I whose best small letter is then an r ("sheer"); taller than the x-height and
         * without an r's arm, it may be a t */
        const bool wornT = banded && w->set && (ch == '1' || ch == 'I') &&
                           l->ymax - l->ymin + 1 > w->rowX && !ocrArmRight(l->source, orientation);
        ocrReadAgainAmong(l, wornT ? OCR_X_HIGH_OR_T : OCR_X_HIGH_SMALL, orientation);
    }
}

/* A bracket that stands on the baseline of its string, or between two small letters of a
 * word, is a letter: the thin stem of a t or an f at a low resolution reads as a bracket, but
 * a bracket reaches below the baseline and text never sets one inside a word.  It is read
 * again among the small letters.  The baseline is the median bottom of the letters and
 * figures that stand on it (three at least). */
void ocrBracketsInWords(OcrWord* w, int32_t orientation) {
    double bottoms[64];
    int32_t nb = 0;
    for (const OcrLetter* l = w->letters; l && nb < 64; l = l->next)
        if (l->source && ocrOnBaseline(l->character)) bottoms[nb++] = l->ymax;
    double base = 0;
    if (nb >= 3) {
        std::nth_element(bottoms, bottoms + nb / 2, bottoms + nb);
        base = bottoms[nb / 2];
    }
    const OcrLetter* before = nullptr;
    for (OcrLetter* l = w->letters; l; before = l, l = l->next) {
        const char ch = l->character;
        if ((ch != '(' && ch != ')') || !l->source) continue;
        const bool inWord = before && l->next && std::islower((unsigned char)before->character) &&
                            std::islower((unsigned char)l->next->character);
        const bool onBaseline = nb >= 3 && l->ymax <= base + 0.05 * (l->ymax - l->ymin + 1);
        if (!inWord && !onBaseline) continue;
        ocrReadAgainAmong(l, "abcdefghijklmnopqrstuvwxyz", orientation);
    }
}

/* Figures and capitals (but J and Q) stand on the baseline.  One read on a glyph that hangs
 * below the baseline of its string (by a fifth of its height) beside a small letter, with no
 * figure beside it, is a small letter with a descender: a fax that loses a g's ear leaves a 9's
 * closed top ("draina9e"), a two-storey g's loops read as 8, and a p scaled to the grid is a P
 * ("Pump").  It is read again among those letters. */
void ocrFiguresBelowBaseline(OcrWord* w, int32_t orientation) {
    double bottoms[64];
    int32_t nb = 0;
    for (const OcrLetter* l = w->letters; l && nb < 64; l = l->next)
        if (l->source && ocrOnBaseline(l->character)) bottoms[nb++] = l->ymax;
    if (nb < 3) return;
    std::nth_element(bottoms, bottoms + nb / 2, bottoms + nb);
    const double base = bottoms[nb / 2];
    const OcrLetter* before = nullptr;
    for (OcrLetter* l = w->letters; l; before = l, l = l->next) {
        const char ch = l->character;
        if (!((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z' && ch != 'J' && ch != 'Q')) ||
            !l->source)
            continue;
        const char a = before ? before->character : ' ', b = l->next ? l->next->character : ' ';
        if (std::isdigit((unsigned char)a) || std::isdigit((unsigned char)b)) continue;
        if (!std::islower((unsigned char)a) && !std::islower((unsigned char)b)) continue;
        if (l->ymax - base < 0.2 * (l->ymax - l->ymin + 1)) continue;
        ocrReadAgainAmong(l, "gjpqy", orientation);
    }
}

/* A t stands higher than the x-height and clearly lower than the ascenders (b d h k) of its
 * row; thinned by a fax its bar is gone and the grid reads the stem as l, 1 or I ("kepl",
 * "1he"), or its hook as a comma or bracket.  A narrow glyph so read on the row's baseline, in
 * a word of small letters, between these shares of the x-height and of the ascender height, is
 * a t: an l stands as high as the ascenders (at least 0.95 of their median in the serif faces
 * by fax, where a t stands at 0.79 to 0.84), a dotless i as the x-high letters. */
constexpr double OCR_T_OVER_X = 1.08, OCR_T_UNDER_ASCENDER = 0.88;

void ocrShortStemsInWords(OcrWord* w) {
    if (!(w->rowX > 0) || !(w->rowAscender > OCR_T_OVER_X * w->rowX / OCR_T_UNDER_ASCENDER)) return;
    ocrEachWord(w, [w](OcrLetter* start, OcrLetter* end) {
        int small = 0, digits = 0;
        for (const OcrLetter* l = start; l != end; l = l->next) {
            small += l->character >= 'a' && l->character <= 'z' && l->character != 'l';
            digits += std::isdigit((unsigned char)l->character) && l->character != '1';
        }
        for (OcrLetter* l = start; small && !digits && l != end; l = l->next) {
            if (!l->source || !l->character || !std::strchr("lI1|(),", l->character)) continue;
            const double h = l->ymax - l->ymin + 1, wide = l->xmax - l->xmin + 1;
            if (wide > 0.6 * h || std::fabs(l->ymax - w->rowBase) > std::fmax(1, 0.1 * w->rowX))
                continue;
            if (h >= OCR_T_OVER_X * w->rowX && h <= OCR_T_UNDER_ASCENDER * w->rowAscender)
                l->character = 't';
        }
    });
}

/* A p and a P differ by where they stand, which the classifier's grid scales away: read upright,
 * a P that reaches below its row's baseline by this share of the x-height is a p ("coPied"),
 * and a p on the baseline this many x-heights high a P ("please" to start a letter's row). */
constexpr double OCR_P_BELOW = 0.25, OCR_P_TALL = 1.2;

void ocrPByBaseline(OcrWord* w) {
    if (!(w->rowX > 0)) return;
    for (OcrLetter* l = w->letters; l; l = l->next) {
        if (!l->source || (l->character != 'p' && l->character != 'P')) continue;
        const double below = l->ymax - w->rowBase, h = l->ymax - l->ymin + 1;
        if (l->character == 'P' && below >= OCR_P_BELOW * w->rowX)
            l->character = 'p';
        else if (l->character == 'p' && std::fabs(below) <= std::fmax(1, 0.1 * w->rowX) &&
                 h >= OCR_P_TALL * w->rowX)
            l->character = 'P';
    }
}

/* A j hangs below the baseline; an l whose foot a fax wore to a hook reads as j ("seajed",
 * "Civij").  Read upright, a j ending on its row's baseline and as high as a p is tall for a P
 * (OCR_P_TALL) is an l. */
void ocrJOnBaseline(OcrWord* w) {
    if (!(w->rowX > 0)) return;
    for (OcrLetter* l = w->letters; l; l = l->next)
        if (l->source && l->character == 'j' &&
            l->ymax - w->rowBase <= std::fmax(1, 0.1 * w->rowX) &&
            l->ymax - l->ymin + 1 >= OCR_P_TALL * w->rowX)
            l->character = 'l';
}

/* A comma hangs below the baseline; a period that a fax thickened into a blob with a hook
 * ("1987,", "convenience,") ends on it.  Read upright, a comma that ends a word, no lower than
 * its row's baseline and less than this share of the x-height high, is a period (the commas of
 * a typewriter by fax reach two to five pixels below, 8 to 12 high at x-heights of 12 to 18). */
constexpr double OCR_PERIOD_HIGH = 0.5;

void ocrPeriodsOnBaseline(OcrWord* w) {
    if (!(w->rowX > 0)) return;
    for (OcrLetter* l = w->letters; l; l = l->next)
        if (l->source && l->character == ',' && (!l->next || l->next->character == ' ') &&
            l->ymax <= w->rowBase && l->ymax - l->ymin + 1 < OCR_PERIOD_HIGH * w->rowX)
            l->character = '.';
}

/* A period and a colon's lower dot sit on the baseline, a comma's and a semicolon's tail hangs
 * below it; a fine fax wears a serif face's tail short, and the grid reads the blob as a
 * period or colon ("scanner.", "archive:").  In a set row, a period ending a word or a colon
 * that reaches OCR_TAIL_BELOW of the x-height below the row's baseline, and two pixels at
 * least (a period by fax reaches one), is a comma or a semicolon. */
constexpr double OCR_TAIL_BELOW = 0.1;

void ocrTailsBelowBaseline(OcrWord* w) {
    if (!(w->rowX > 0)) return;
    for (OcrLetter* l = w->letters; l; l = l->next) {
        if (!l->source || (l->character != '.' && l->character != ':') ||
            l->ymax - w->rowBase < std::fmax(2, OCR_TAIL_BELOW * w->rowX))
            continue;
        if (l->character == ':')
            l->character = ';';
        else if (!l->next || l->next->character == ' ')
            l->character = ',';
    }
}

/* The capital height of a string in whole pixels of ink (a box from row 0 to row h is h + 1
 * rows high): the mean of its capital-high letters, leaving out those well below the mean
 * (small letters the classifier read as capitals, such as u as U). */
double ocrCapitalHeight(const OcrWord* w, int64_t mean) {
    int64_t sum = 0;
    int32_t n = 0;
    for (const OcrLetter* l = w->letters; l; l = l->next)
        if (l->character != ' ' && ocrCapitalHigh(l->character) && l->height >= 0.85 * mean)
            sum += l->height, n++;
    return double((n ? sum / n : mean) + 1);
}

/* A serif f's hook may fall away from its stem and join the dot of the i beside it (fi by fine
 * fax), and the glyph of hook, dot and the i's stem reads as 1 or l by its stem; yet an i's stem
 * rises only to the x-height, below white rows, where an l's runs unbroken to the ascenders.
 * Read upright, a glyph whose lowest part, under OCR_DOT_GAP white rows or more with ink over
 * them, is as high as the row's small letters (within OCR_I_STEM of its x-height) is an i. */
constexpr int64_t OCR_DOT_GAP = 2;
constexpr double OCR_I_STEM = 0.2;

bool ocrDotOverShortStem(const OcrCharacter* c, int32_t orientation, double rowX) {
    const OcrRowEdges e = ocrRowEdges(c, orientation);
    const int64_t h = e.height;
    int64_t top = h - 1;
    while (top >= 0 && e.left[size_t(top)] != INT64_MAX)
        top--;
    int64_t over = top;
    while (over >= 0 && e.left[size_t(over)] == INT64_MAX)
        over--;
    return top >= 0 && over >= 0 && top - over >= OCR_DOT_GAP &&
           std::abs(double(h - 1 - top) - rowX) <= OCR_I_STEM * rowX;
}

/* In a typewritten row, a bare stem read as r or z, no higher than the row's small letters and
 * beside one of them, is an i whose dot was lost.  A proportional face's r has a thin arm that
 * a fine fax breaks off, and its bare stem is far likelier an r than an i: set rows are left. */
constexpr double OCR_STEM_OVER_X = 1.15;

void ocrDotlessStems(OcrWord* w, int32_t orientation) {
    if (w->set || !(w->rowX > 0)) return;
    const OcrLetter* before = nullptr;
    for (OcrLetter* l = w->letters; l; before = l, l = l->next) {
        if ((l->character != 'r' && l->character != 'z') || !l->source) continue;
        auto small = [](const OcrLetter* n) {
            return n && n->character >= 'a' && n->character <= 'z';
        };
        if (!small(before) && !small(l->next)) continue;
        if (l->ymax - l->ymin + 1 > OCR_STEM_OVER_X * w->rowX) continue;
        if (ocrBareStem(l->source, orientation)) l->character = 'i';
    }
}

/* A typewriter's t whose bar a fax lost is a stem on a foot, which the grid reads as L; in
 * some faces it stands as high as the capitals and the ascenders, so no height tells them.
 * Text sets no capital L inside a word of small letters, nor "Lh" to start a word after a word
 * of small letters (a name there, "in London", keeps its L; a title capitalises each word):
 * such an L is a t ("insLalled", "of Lhe"). */

void ocrMidSentenceL(OcrWord* w) {
    char last = ' ';     /* the last character of the word before */
    bool titled = false; /* the word before holds a capital (a title's words each do) */
    ocrEachWord(w, [&](OcrLetter* start, OcrLetter* end) {
        int small = 0, others = 0;
        for (const OcrLetter* l = start; l != end; l = l->next) {
            const char ch = l->character;
            small += ch >= 'a' && ch <= 'z';
            others += ch != 'L' && !(ch >= 'a' && ch <= 'z') && std::isalnum((unsigned char)ch);
        }
        for (OcrLetter* l = start; small >= 2 && !others && l != end; l = l->next) {
            if (l->character != 'L' || !l->source) continue;
            if (l != start ||
                (last >= 'a' && last <= 'z' && !titled && l->next && l->next->character == 'h'))
                l->character = 't';
        }
        titled = false;
        for (OcrLetter* l = start; l != end; l = l->next)
            last = l->character, titled = titled || (last >= 'A' && last <= 'Z');
    });
}

/* Nor sets a capital after the first letter of a word of small letters: an h the grid read as
 * N ("MarcN"), an e as D.  Such a capital (one whose case its size does not tell) is read
 * again among the small letters. */
void ocrCapitalsInWords(OcrWord* w, int32_t orientation) {
    ocrEachWord(w, [orientation](OcrLetter* start, OcrLetter* end) {
        int small = 0, capitals = 0, others = 0;
        for (const OcrLetter* l = start; l != end; l = l->next) {
            const char ch = l->character;
            small += ch >= 'a' && ch <= 'z';
            capitals += ch >= 'A' && ch <= 'Z' && l != start;
            others += std::isdigit((unsigned char)ch);
        }
        for (OcrLetter* l = start->next; small >= 3 && capitals == 1 && !others && l != end;
             l = l->next)
            if (l->source && l->character >= 'A' && l->character <= 'Z' &&
                !ocrCaseBySize(l->character))
                ocrReadAgainAmong(l, "abcdefghijklmnopqrstuvwxyz", orientation);
    });
}

/* An R is at least half as wide as it is high in the faces of set text; a serif t whose bar
 * and an f whose hook a fine fax wore read as R by their stem and the bits left ("Rhe",
 * "Rollowed"), at a third to a half of their height wide.  In a set row, a glyph read as R
 * narrower than OCR_R_NARROW of its height is read again among t and f (a typewriter's worn T
 * is left to the word check). */
constexpr double OCR_R_NARROW = 0.5;

void ocrNarrowR(OcrWord* w, int32_t orientation) {
    for (OcrLetter* l = w->letters; l; l = l->next)
        if (l->character == 'R' && l->source &&
            l->xmax - l->xmin + 1 < OCR_R_NARROW * (l->ymax - l->ymin + 1))
            ocrReadAgainAmong(l, "tf", orientation);
}

/* A sentence, and a name after an initial or a title ("J. R. Whitfield", "Mr."), starts with a
 * capital.  A word's first letter whose two cases differ only in size (c o s v w x z), after a
 * word that ends with a period, is a capital: a fax that draws the capitals of a monospaced
 * face one row pair above its small letters leaves their size no surer than this. */
void ocrCapitalAfterPeriod(OcrWord* w) {
    char ended = ' ', before = ' '; /* the last character of the word before; of the letter */
    int periods = 0;                /* in the word so far ("e.g." ends no sentence) */
    for (OcrLetter* l = w->letters; l; before = l->character, l = l->next) {
        const char ch = l->character;
        if (ch == ' ') continue;
        if (before == ' ' && ended == '.' && l->source && std::strchr("cosvwxz", ch) && ch)
            l->character = char(std::toupper((unsigned char)ch));
        periods = before == ' ' ? ch == '.' : periods + (ch == '.');
        if (!l->next || l->next->character == ' ') ended = periods == 1 ? ch : ' ';
    }
}

/* A word's first I stays an I for "In" and "It"; one as high as its row's ascenders (b d h k)
 * before small letters is an l ("Ievels"): a capital stands lower in the faces of typed pages
 * (a row pair by fax, 28 rows against 30 in a 10 pt monospaced face at 300 dpi). */
constexpr double OCR_I_AS_ASCENDER = 0.97;

void ocrTallFirstI(OcrWord* w) {
    if (!(w->rowAscender > 0)) return;
    const char* before = " ";
    for (OcrLetter* l = w->letters; l; before = &l->character, l = l->next) {
        if (*before != ' ' || l->character != 'I' || !l->source) continue;
        int small = 0, others = 0;
        for (const OcrLetter* n = l->next; n && n->character != ' '; n = n->next)
            n->character >= 'a' && n->character <= 'z' ? small++ : others++;
        if (small >= 2 && !others && l->ymax - l->ymin + 1 >= OCR_I_AS_ASCENDER * w->rowAscender)
            l->character = 'l';
    }
}

/* An m stands on three legs, an n on two; a monospaced m is as narrow as an n, and the grid
 * takes one for the other ("Pernit ne").  Read upright in a typewritten row, an n whose rows
 * from OCR_LEGS_FROM to OCR_LEGS_TO of its height cross three strokes or more in OCR_LEGS_ROWS
 * of them is an m. */
constexpr double OCR_LEGS_FROM = 0.5, OCR_LEGS_TO = 0.9, OCR_LEGS_ROWS = 0.75;

bool ocrThreeLegs(const OcrCharacter* c, int32_t orientation) {
    const OcrUpright g = ocrUpright(c, orientation);
    const std::vector<uint8_t> ink = g.ink();
    if (ink.empty()) return false;
    const int64_t w = g.width(), h = g.height();
    const auto from = int64_t(OCR_LEGS_FROM * double(h)), to = int64_t(OCR_LEGS_TO * double(h));
    if (to <= from) return false;
    int64_t three = 0;
    for (int64_t row = from; row < to; row++) {
        int runs = 0;
        for (int64_t col = 0; col < w; col++)
            runs += ink[size_t(row * w + col)] && (col == 0 || !ink[size_t(row * w + col - 1)]);
        three += runs >= 3;
    }
    return double(three) >= OCR_LEGS_ROWS * double(to - from);
}

} // namespace

/* The string's height in whole pixels: the capital height its letters show, or the mean of
 * the letters' heights when none shows it (punctuation, symbols).  The insertion point moves from
 * the first character's bottom to the string's baseline (a descender or a comma first must
 * not lower the text). */
void ocrCloseWord(OcrWord* w, int32_t orientation, bool banded) {
    if (!w || w->count <= 0) return;
    if (banded && orientation == 0 && (w->set || w->typewritten)) ocrTouchingPairs(w);
    if (banded && orientation == 0 && w->set) ocrBarredStemPairs(w);
    if (banded) ocrMarksBySize(w, orientation); /* text read upright: pages */
    if (banded) ocrSemicolonsInWords(w);
    ocrSmallByHeight(w, orientation, banded);
    ocrShapesByMirror(w, orientation, banded);
    if (banded)
        for (OcrLetter* l = w->letters; l; l = l->next)
            if (l->character == 'h' && l->source && ocrBarWithoutLeg(l->source, orientation))
                ocrReadAgainAmong(l, "tlf", orientation);
    if (banded && w->set && orientation == 0)
        for (OcrLetter* l = w->letters; l; l = l->next)
            if ((l->character == 'l' || l->character == 'I') && l->source &&
                ocrBarAcrossStem(l->source, orientation))
                ocrReadAgainAmong(l, "tf", orientation);
    ocrCaseByPosition(w, banded);
    if (banded && w->set && orientation == 0) ocrRoundLetters(w);
    if (banded && w->set && orientation == 0) ocrHsWithBowls(w, orientation);
    if (banded && w->set) ocrNarrowR(w, orientation);
    if (banded) ocrCapitalAfterPeriod(w);
    ocrBracketsInWords(w, orientation);
    if (banded) ocrFiguresBelowBaseline(w, orientation);
    if (banded) ocrShortStemsInWords(w);
    if (banded) ocrPByBaseline(w);
    if (banded) ocrJOnBaseline(w);
    if (banded) ocrPeriodsOnBaseline(w);
    if (banded && w->set) ocrTailsBelowBaseline(w);
    /* the grid reads a serif B by fax as 8 a point ahead; its left side runs flat where an
     * 8's waist draws it in (OCR_FLAT_LEFT) */
    if (banded && w->set && orientation == 0)
        for (OcrLetter* l = w->letters; l; l = l->next)
            if (l->character == '8' && l->source &&
                ocrLeftSpread(l->source, orientation) <= OCR_FLAT_LEFT)
                l->character = 'B';
    ocrStrokesByWord(w, orientation, banded);
    if (banded) ocrTallFirstI(w);
    if (banded)
        for (OcrLetter* l = w->letters; l; l = l->next)
            if (l->character == 'l' && l->source && ocrArmUnderDot(l->source, orientation))
                l->character = 'i';
    if (banded) ocrDotlessStems(w, orientation);
    if (banded && w->set && orientation == 0 && w->rowX > 0)
        for (OcrLetter* l = w->letters; l; l = l->next)
            if (l->source && l->character && std::strchr("lI1", l->character) &&
                ocrAmongLetters(w, l) && ocrDotOverShortStem(l->source, orientation, w->rowX))
                l->character = 'i';
    if (banded && w->typewritten) /* a typewriter's cells: a label's n may touch a glyph */
        for (OcrLetter* l = w->letters; l; l = l->next)
            if (l->character == 'n' && l->source && ocrThreeLegs(l->source, orientation))
                l->character = 'm';
    if (banded) ocrMidSentenceL(w);
    if (banded && (w->typewritten || w->set)) ocrPairsEnglishSets(w); /* a page's run, no code */
    if (banded) ocrCapitalsInWords(w, orientation);
    if (banded) ocrEndingsInWords(w);
    w->height = double(w->heightSum / w->count);
    int64_t tallSum = 0, lowSum = 0;
    int32_t tall = 0, low = 0, onBaseline = 0;
    double baseline = 0;
    for (const OcrLetter* l = w->letters; l; l = l->next) {
        if (l->character == ' ') continue;
        if (ocrCapitalHigh(l->character)) tallSum += l->height, tall++;
        if (ocrXHigh(l->character)) lowSum += l->height, low++;
        if (ocrOnBaseline(l->character)) baseline += l->ymax, onBaseline++;
    }
    if (tall > 0)
        w->height = ocrCapitalHeight(w, tallSum / tall);
    else if (low > 0)
        w->height = std::trunc(double(lowSum) / low / OCR_X_HEIGHT_SHARE + 1);
    if (onBaseline > 0) {
        double drop = baseline / onBaseline - w->firstBottom, dx, dy;
        ocrRotatePoint(0, drop, 0, 0, orientation, &dx, &dy);
        w->insertX += dx;
        w->insertY += dy;
    }
}
