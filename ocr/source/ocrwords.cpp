/*
 * ocrwords.cpp - text strings of one search orientation: reading order, grouping into strings
 * with spaces, and the arrays the text callback gets.
 *
 *   ocrWordStage, ocrFreeWordOutput
 *
 * Every character is turned into the search orientation about the origin and moved by whole
 * offsets so no box lies left of or above 0.  Two bubble passes put the characters into rows
 * from top to bottom and, within a row, from left to right.  A character then joins the string
 * of the previous one when the gap is at most maxSpaces space widths and every earlier
 * character that shares its rows overlaps it by at least char_alignment percent of both
 * heights; a space is the character size times spacesize, blended with the gap ratio of the
 * last join without spaces and stretched by 1.9 beside narrow characters.
 */
#include "ocrpriv.h"
#include "ocrswollen.h"
#include "ocrwordpriv.h"

#include "heap/privheap.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

/* The remembered gap ratio after a join that inserted spaces: no ratio. */
constexpr double OCR_SPACE_RESET = -100;

/* Turns every character into the orientation about the origin and moves the boxes by whole
 * offsets so that none lies left of or above 0; the offsets are answered. */
void ocrTurnedFrame(OcrPair* pairs, int32_t n, int32_t orientation, double* xoff, double* yoff) {
    double minX = 0, minY = 0;
    for (int32_t i = 0; i < n; i++) {
        const OcrCharacter* c = pairs[i].c;
        OcrResult* r = pairs[i].r;
        bool first = true;
        ocrEachPixel(c, [&](double x, double y) {
            if (orientation != 0) ocrRotatePoint(x, y, 0, 0, -orientation, &x, &y);
            if (first || x < r->xmin) r->xmin = x;
            if (first || x > r->xmax) r->xmax = x;
            if (first || y < r->ymin) r->ymin = y;
            if (first || y > r->ymax) r->ymax = y;
            first = false;
        });
        if (i == 0 || r->xmin < minX) minX = r->xmin;
        if (i == 0 || r->ymin < minY) minY = r->ymin;
    }
    *xoff = minX < 0 ? std::trunc(1 - minX) : 0;
    *yoff = minY < 0 ? std::trunc(1 - minY) : 0;
    for (int32_t i = 0; i < n; i++) {
        OcrResult* r = pairs[i].r;
        r->xmin += *xoff;
        r->xmax += *xoff;
        r->ymin += *yoff;
        r->ymax += *yoff;
    }
}

/* Reading order of a search at several orientations: two bubble passes, rows from top to
 * bottom and then left to right within a row, pair by pair (its strings are labels, and its
 * frames hold the characters of the other orientations too).  The passes are bounded so
 * that boxes that disagree about their order cannot keep swapping for ever. */
void ocrPairwiseOrder(OcrPair* pairs, int32_t n) {
    const int64_t maxPasses = 2 * int64_t(n) + 2;
    bool swapped = true;
    for (int64_t pass = 0; swapped && pass < maxPasses; pass++) {
        swapped = false;
        for (int32_t i = 0; i + 1 < n; i++)
            if (pairs[i].r->ymin > pairs[i + 1].r->ymax) {
                std::swap(pairs[i], pairs[i + 1]);
                swapped = true;
            }
    }
    swapped = true;
    for (int64_t pass = 0; swapped && pass < maxPasses; pass++) {
        swapped = false;
        for (int32_t i = 0; i + 1 < n; i++) {
            const OcrResult* next = pairs[i + 1].r;
            for (int32_t k = 0; k <= i; k++) {
                const OcrResult* a = pairs[k].r;
                if (ocrOverlapsVertically(a, next) && a->xmin > next->xmin &&
                    a->xmax > next->xmax) {
                    std::swap(pairs[i], pairs[i + 1]);
                    swapped = true;
                    break;
                }
            }
        }
    }
}

/* Reading order: rows from top to bottom, then left to right within a row.  A row is the
 * band of the characters whose middles lie within it: taken in the order of their middles, a
 * character whose middle lies below the band of the row before starts a new one.  The band
 * is made by the letters and figures of the text's common height and takes the others whose middle
 * lies in it or whose box meets it (a raised degree sign, a comma); a piece much taller than
 * the text (a broken piece across two rows) cannot swallow the next row.  Every character of
 * a row then stands in the order of its middle across, so a row is never cut at a gap and
 * its pieces put back in another order. */
void ocrReadingOrder(OcrPair* pairs, int32_t n, int32_t orientation) {
    if (n == 0) return;
    std::vector<double> heights;
    heights.reserve(size_t(n));
    for (int32_t i = 0; i < n; i++)
        if (ocrTakesPart(pairs[i].r, orientation) && pairs[i].r->ymax - pairs[i].r->ymin >= 2)
            heights.push_back(pairs[i].r->ymax - pairs[i].r->ymin);
    double typical = 0;
    if (!heights.empty()) {
        auto at = heights.begin() + ptrdiff_t(heights.size() / 2);
        std::nth_element(heights.begin(), at, heights.end());
        typical = *at;
    }
    auto middle = [](const OcrPair& p) { return p.r->ymin + p.r->ymax; }; /* twice the middle */
    // Letters and figures make the bands; a comma, a hyphen or a bracket joins one.
    auto body = [&](const OcrPair& p) {
        const double h = p.r->ymax - p.r->ymin;
        return ocrTakesPart(p.r, orientation) && std::isalnum((unsigned char)ocrFirst(p.r)) &&
               h >= 0.5 * typical && h <= 1.6 * typical;
    };
    std::stable_sort(pairs, pairs + n,
                     [&](const OcrPair& a, const OcrPair& b) { return middle(a) < middle(b); });
    // The rows' bands from the characters of the text's common height, top to bottom.
    struct Band {
        double top, bottom;
    };
    std::vector<Band> bands;
    for (int32_t i = 0; i < n; i++) {
        const OcrResult* r = pairs[i].r;
        if (!body(pairs[i])) continue;
        if (bands.empty() || middle(pairs[i]) > 2 * bands.back().bottom)
            bands.push_back({r->ymin, r->ymax});
        bands.back().top = std::fmin(bands.back().top, r->ymin);
        bands.back().bottom = std::fmax(bands.back().bottom, r->ymax);
    }
    // Every character goes to the band its middle lies in, else to the nearest one that its
    // box meets (a raised degree sign, a comma, a bracket); one that meets none stands in a
    // row of its own between them.
    for (int32_t i = 0; i < n; i++) {
        const OcrResult* r = pairs[i].r;
        const double mid = middle(pairs[i]) / 2;
        auto above = std::lower_bound(bands.begin(), bands.end(), mid,
                                      [](const Band& b, double y) { return b.bottom < y; });
        int32_t row = -1;
        double best = 0;
        for (auto it = above == bands.begin() ? above : above - 1; it != bands.end() && it <= above;
             ++it) {
            const double away = mid < it->top      ? it->top - mid
                                : mid > it->bottom ? mid - it->bottom
                                                   : 0;
            const bool meets = r->ymax >= it->top && r->ymin <= it->bottom;
            if ((away == 0 || meets) && (row < 0 || away < best))
                row = int32_t(it - bands.begin()), best = away;
        }
        // rows of their own sort after the band above them
        pairs[i].row = row >= 0 ? 2 * row : 2 * int32_t(above - bands.begin()) - 1;
    }
    std::stable_sort(pairs, pairs + n, [](const OcrPair& a, const OcrPair& b) {
        return a.row != b.row ? a.row < b.row : a.r->xmin + a.r->xmax < b.r->xmin + b.r->xmax;
    });
}

/* 1 when c may join the string before it: some earlier character of the orientation shares
 * its rows, and none that does (both heights above 0) overlaps it by less than the share. */
bool ocrAligned(const OcrPair* pairs, int32_t at, int32_t orientation, int32_t alignment) {
    const OcrResult* c = pairs[at].r;
    const double share = alignment / 100.0;
    bool met = false;
    for (int32_t k = 0; k < at; k++) {
        const OcrResult* a = pairs[k].r;
        if (!ocrTakesPart(a, orientation) || !ocrOverlapsVertically(a, c)) continue;
        met = true;
        double hc = c->ymax - c->ymin, ha = a->ymax - a->ymin;
        if (hc <= 0 || ha <= 0) continue;
        double overlap = std::fmin(a->ymax, c->ymax) - std::fmax(a->ymin, c->ymin);
        if (overlap / hc < share || overlap / ha < share) return false;
    }
    return met;
}

bool ocrNarrow(const OcrResult* r) {
    return r->xmax - r->xmin < 0.3 * (r->ymax - r->ymin);
}

bool ocrAddLetter(OcrWord* w, char ch, const OcrPair& pair, bool space) {
    const OcrResult* r = pair.r;
    auto* l = static_cast<OcrLetter*>(memCalloc(sizeof(OcrLetter)));
    if (!l) return ocrFail(OCR_ERR_ALLOCATION);
    l->character = ch;
    l->height = r->height;
    l->confidence = space ? 100 : r->confidence;
    if (!space) {
        l->source = pair.c;
        l->xmin = r->xmin;
        l->xmax = r->xmax;
        l->ymin = r->ymin;
        l->ymax = r->ymax;
    }
    *w->tail = l;
    w->tail = &l->next;
    w->heightSum += r->height;
    w->count++;
    return true;
}

void ocrFreeWords(OcrWord* w) {
    while (w) {
        OcrWord* next = w->next;
        ocrFreeCharacters(w->pieces);
        for (OcrLetter* l = w->letters; l;) {
            OcrLetter* ln = l->next;
            memFree(l);
            l = ln;
        }
        memFree(w);
        w = next;
    }
}

/* The gap beside a space also holds the side bearings of the two glyphs: about half a space
 * width, or the gap the string's letters keep between them when that is more (a monospaced
 * face's cells).  Spaces after the first are counted from the gap less the bearings, each
 * taking a space width or the string's letter pitch when that is wider (a typewriter's space
 * is a whole cell), or one space of a typewriter reads as two. */
constexpr double OCR_BEARING_SHARE = 0.5;

/* The spaces between p and c when c joins p's string; letterGap and pitch: the gap and the
 * advance (left edge to left edge) of the last join without a space, 0 when there is none. */
uint32_t ocrSpaces(const OcrResult* p, const OcrResult* c, double width, int32_t maxSpaces,
                   double letterGap, double pitch) {
    double q = (c->xmin - p->xmax) / width;
    if (q <= -1) return 1;
    if (q >= 1) {
        const double first = 1 + std::fmax(OCR_BEARING_SHARE, letterGap / width);
        q = 1 + std::fmax(0, q - first) * width / std::fmax(width, pitch);
    }
    uint32_t n = q >= 4294967295.0 ? 0xffffffffu : uint32_t(std::trunc(q));
    return maxSpaces < 0 || n > uint32_t(maxSpaces) ? 1 : n;
}

/* What the joins of a string without a space show about its face: the centre-to-centre
 * advances (a fixed-pitch face keeps them equal, whatever the glyphs' widths) and the sizes of
 * its letters and figures, from which its body size is taken. */
constexpr int32_t OCR_FACE_JOINS = 3; /* joins before the face is judged */
constexpr int32_t OCR_FACE_KEPT = 64; /* advances and sizes kept per string */
/* Fixed pitch: this share of the advances within OCR_FIXED_SPREAD of their median (a comma
 * or a hooked j sits off its cell's centre), a slim glyph's among them. */
constexpr double OCR_FIXED_SHARE = 0.8;
constexpr double OCR_FIXED_SPREAD = 0.1;

struct OcrFace {
    double advances[OCR_FACE_KEPT];
    bool slim[OCR_FACE_KEPT]; /* the join has a narrow glyph or a small mark */
    int32_t advanced;
    double sizes[OCR_FACE_KEPT];
    int32_t sized;
};

enum OcrFaceKind { OCR_FACE_UNKNOWN = 0, OCR_FACE_FIXED, OCR_FACE_PROPORTIONAL };

/* The median of n values (n at least 1). */
double ocrMedian(const double* values, int32_t n) {
    double sorted[OCR_FACE_KEPT];
    std::copy(values, values + n, sorted);
    std::nth_element(sorted, sorted + n / 2, sorted + n);
    return sorted[n / 2];
}

/* The face a string shows, and its pitch (the median advance) when fixed.  Wide glyphs alone
 * cannot tell (a proportional face's capitals advance alike): a fixed pitch needs a narrow
 * glyph or a mark that advances a whole cell too; equal advances without one leave the face
 * unknown. */
int ocrFaceKind(const OcrFace& f, double* pitch) {
    if (f.advanced < OCR_FACE_JOINS) return OCR_FACE_UNKNOWN;
    *pitch = ocrMedian(f.advances, f.advanced);
    int32_t near = 0;
    bool slimCell = false;
    for (int32_t k = 0; k < f.advanced; k++)
        if (std::fabs(f.advances[k] - *pitch) <= OCR_FIXED_SPREAD * *pitch) {
            near++;
            slimCell = slimCell || f.slim[k];
        }
    if (near < OCR_FIXED_SHARE * f.advanced) return OCR_FACE_PROPORTIONAL;
    return slimCell ? OCR_FACE_FIXED : OCR_FACE_UNKNOWN;
}

/* Notes a join without a space from p to c. */
void ocrNoteAdvance(OcrFace* f, const OcrResult* p, const OcrResult* c) {
    const double advance = ocrCentre(c) - ocrCentre(p);
    if (!(advance > 0) || f->advanced >= OCR_FACE_KEPT) return;
    f->slim[f->advanced] = ocrNarrow(p) || ocrNarrow(c) ||
                           std::min(p->size, c->size) < 0.5 * std::max(p->size, c->size);
    f->advances[f->advanced++] = advance;
}

/* Notes the size of a letter or figure that is not narrow; marks tell nothing of the body. */
void ocrNoteSize(OcrFace* f, const OcrResult* r) {
    if (f->sized < OCR_FACE_KEPT && std::isalnum((unsigned char)ocrFirst(r)) && !ocrNarrow(r))
        f->sizes[f->sized++] = r->size;
}

/* The median size of the string's letters and figures: its body, which a tall bracket, a
 * descender or a capital beside a gap does not stretch.  0 while fewer than three are known. */
double ocrBodySize(const OcrFace& f) {
    return f.sized < OCR_FACE_JOINS ? 0 : ocrMedian(f.sizes, f.sized);
}

/* The spaces between p and c in a fixed-pitch string: the advance of their centres in whole
 * cells, less the one cell every neighbour takes.  A narrow glyph or a period sits in the
 * middle of its cell, so its edges tell nothing of the spaces beside it. */
double ocrFixedSpaces(double pitch, const OcrResult* p, const OcrResult* c) {
    return std::fmax(0, std::round((ocrCentre(c) - ocrCentre(p)) / pitch) - 1);
}

/* Touching text: a string whose glyphs mostly touch (the median run of white columns
 * between neighbours at most this share of its body) keeps its spaces far below any space
 * width that holds for set text, so its gaps are judged against its own: a space is a gap
 * this share of the body wider than the string's common gap, half as much again for each
 * slender glyph beside it and twice as much beside a mark (figures keep one advance, and a 1
 * stands in the middle of it; a monospaced face sets a colon or a hyphen in the middle of a
 * whole cell). */
constexpr double OCR_TIGHT_SHARE = 0.06;
constexpr double OCR_TIGHT_SPACE = 0.16;
/* A row of set text (enough sure glyphs, and they sit in no cells) is judged against its own
 * gaps too, however wide they are: the word spaces of bold and narrow faces fall below the
 * space width that holds for labels, and the wide space width of a string's first joins, or
 * beside a narrow I, took " - " for "-".  A space is a gap this share of the body wider than
 * the row's common gap, half as much again where a slim glyph stands beside a figure or a
 * hyphen (figures keep one advance, and a 1 stands in the middle of it). */
constexpr double OCR_SET_SPACE = 0.22;
constexpr double OCR_FIGURE_LEVEL = 0.1; /* figures' tops and feet apart at most, in heights */

/* The spacing of a string of touching glyphs: the white its neighbours commonly keep and
 * its body size (the median size of its letters and figures); body 0 when its glyphs do not
 * touch (its spaces are then measured by the space width). */
struct OcrTight {
    double common, body;
    bool set;          /* a proportional face's row: its gaps, however wide, tell its spaces */
    bool capitals;     /* its letters mostly capitals (twice as many as small ones) */
    double figure = 0; /* the median advance between neighbouring figures, 0 with fewer than
                          two such joins */
};

/* The spacing of the string that starts at pairs[at]: looks along the row, at characters that
 * share the previous one's rows and follow it to the right. */
OcrTight ocrTightSpacing(const OcrPair* pairs, int32_t n, int32_t at, int32_t orientation,
                         bool set) {
    double gaps[OCR_FACE_KEPT], sizes[OCR_FACE_KEPT], figures[OCR_FACE_KEPT];
    int32_t gapCount = 0, sized = 0, upper = 0, lower = 0, figured = 0;
    const OcrResult* p = nullptr;
    for (int32_t i = at; i < n && gapCount < OCR_FACE_KEPT; i++) {
        const OcrResult* c = pairs[i].r;
        if (!ocrTakesPart(c, orientation)) continue;
        if (p) {
            const double reach = OCR_TIGHT_REACH * std::max(p->size, c->size);
            if (!ocrOverlapsVertically(p, c) || c->xmin <= p->xmin || ocrWhite(p, c) > reach) break;
            if (std::isdigit((unsigned char)ocrFirst(p)) &&
                std::isdigit((unsigned char)ocrFirst(c)))
                figures[figured++] = ocrCentre(c) - ocrCentre(p);
            gaps[gapCount++] = ocrWhite(p, c);
        }
        if (sized < OCR_FACE_KEPT && std::isalnum((unsigned char)ocrFirst(c)) && !ocrNarrow(c))
            sizes[sized++] = c->size;
        upper += std::isupper((unsigned char)ocrFirst(c)) != 0;
        lower += std::islower((unsigned char)ocrFirst(c)) != 0;
        p = c;
    }
    if (gapCount < 2 || sized == 0) return {0, 0, false, false};
    const double body = ocrMedian(sizes, sized), common = ocrMedian(gaps, gapCount);
    if (common <= OCR_TIGHT_SHARE * body) return {std::fmax(common, 0), body, false, false};
    if (set)
        return {common, body, true, upper >= 2 * lower,
                figured >= 2 ? ocrMedian(figures, figured) : 0};
    return {0, 0, false, false};
}

/* Whether the gap between p and c in a string of touching glyphs holds a space. */
bool ocrTightSpaced(const OcrResult* p, const OcrResult* c, const OcrTight& t) {
    auto slender = [](const OcrResult* r) { return r->xmax - r->xmin < 0.5 * (r->ymax - r->ymin); };
    if (t.set) {
        // a 1 read as l or I after the hyphen of a code too
        auto figure = [](const OcrResult* r) {
            return std::isdigit((unsigned char)ocrFirst(r)) || ocrSingle(r, '-');
        };
        // Figures keep one advance whatever their ink: a serif 1 stands in the middle of it
        // with wide white beside ("1204" read "1 204"), so between two figures of one height
        // (a 1 read as a stem before a figure too) the advance of their middles tells the
        // space.  A row of capitals reads some as figures (D as 0), which tell no advance; a
        // small letter read as one (a t as 1) stands lower.
        auto stem = [](const OcrResult* r) {
            return ocrFirst(r) && std::strchr("1IlJ|", ocrFirst(r)) != nullptr;
        };
        const double tall = std::fmax(ocrHeightOf(p), ocrHeightOf(c)) + 1;
        const bool level = std::fabs(p->ymin - c->ymin) <= OCR_FIGURE_LEVEL * tall &&
                           std::fabs(p->ymax - c->ymax) <= OCR_FIGURE_LEVEL * tall;
        // A stem counts only where its middle stands as near the figure's as a 1's would: an
        // l or I with a word space after it stands farther ("level 3." read "level3.").
        const bool one = stem(p) && ocrCentre(c) - ocrCentre(p) <= OCR_FIGURE_NEXT * t.figure;
        if (t.figure > 0 && !t.capitals && level &&
            (std::isdigit((unsigned char)ocrFirst(p)) || one) &&
            std::isdigit((unsigned char)ocrFirst(c)))
            return ocrCentre(c) - ocrCentre(p) >= t.figure + OCR_SET_SPACE * t.body;
        // a 1 after a small letter is an l or I read as one, with no figure's white before it
        const bool beside =
            figure(p) ||
            (figure(c) && !(ocrFirst(c) == '1' && std::islower((unsigned char)ocrFirst(p))));
        const double share = beside && (slender(p) || slender(c)) ? 1.5 : 1;
        /* capitals stand at even gaps, which the pixel grid alone spreads: a narrow face's word
         * space a pixel short of the share is still one ("LAYOUT OF THE" read "LAYOUT OFTHE") */
        const double grid = t.capitals ? 1 : 0;
        return ocrWhite(p, c) >= t.common + share * OCR_SET_SPACE * t.body - grid;
    }
    double share = 1 + 0.5 * (int(slender(p)) + int(slender(c)));
    if (std::min(p->size, c->size) < 0.5 * std::max(p->size, c->size)) share = std::fmax(share, 2);
    return ocrWhite(p, c) >= t.common + share * OCR_TIGHT_SPACE * t.body;
}

/* The x-height, ascender height and baseline of the row of pairs[at] into w: the median
 * heights of its x-high small letters (three at least) and of its b, d, h and k, and the median
 * bottom of the x-high ones. */
void ocrRowHeights(const OcrPair* pairs, int32_t n, int32_t at, int32_t orientation, OcrWord* w) {
    const int32_t row = pairs[at].row;
    int32_t from = at, to = at;
    while (from > 0 && pairs[from - 1].row == row)
        from--;
    while (to < n && pairs[to].row == row)
        to++;
    std::vector<double> xs, ascenders, bottoms;
    for (int32_t i = from; i < to; i++) {
        const OcrResult* r = pairs[i].r;
        if (!ocrTakesPart(r, orientation) || ocrSlotChar(r->label[1])) continue;
        const char ch = ocrFirst(r);
        if (ocrXHigh(ch)) xs.push_back(r->ymax - r->ymin + 1), bottoms.push_back(r->ymax);
        if (std::strchr("bdhk", ch)) ascenders.push_back(r->ymax - r->ymin + 1);
    }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    w->rowX = w->rowAscender = w->rowBase = 0;
    if (xs.size() < 3) return;
    w->rowX = median(xs);
    w->rowBase = median(bottoms);
    if (!ascenders.empty()) w->rowAscender = median(ascenders);
}

/* A mark that closes a word is narrow; on a page, one as wide as this share of the string's
 * body (or of the glyph before it) is a letter the grid read as a mark ("regicn.nd" for
 * "region and"), which the word stage reads again later, and a word space before it stays. */
constexpr double OCR_MARK_WIDE = 0.6;
/* A period or comma as tall as this share of the body is a letter's stem so read (a thin t),
 * and keeps a word space before it too. */
constexpr double OCR_MARK_TALL = 0.9;

bool ocrLetterWide(double body, const OcrResult* mark) {
    return ocrWidth(mark) + 1 >= OCR_MARK_WIDE * body;
}

/* In set text a sentence ends with a period before a capital: a period after a figure and
 * before a word of small letters is a comma whose tail the fax wore to a blob on the baseline
 * ("1204-B-17. followed"), and the capital the period gave a letter whose cases differ only in
 * size goes back to the small letter where it stands no higher than OCR_SMALL_AFTER of the
 * row's x-height ("17. With").  A typewriter's rows and labels keep what they read. */
constexpr double OCR_SMALL_AFTER = 1.15;

void ocrCommasBeforeSmallWords(OcrWord* w) {
    if (!w || !w->set || !(w->rowX > 0)) return;
    for (OcrLetter *before = nullptr, *l = w->letters; l; before = l, l = l->next) {
        OcrLetter* after = l->next ? l->next->next : nullptr;
        if (l->character != '.' || !l->source || !before ||
            !std::isdigit((unsigned char)before->character) || !after ||
            l->next->character != ' ' || !after->character)
            continue;
        const bool small = std::islower((unsigned char)after->character) != 0;
        const bool lowered = std::strchr("COSVWXZ", after->character) && after->source &&
                             after->ymax - after->ymin + 1 <= OCR_SMALL_AFTER * w->rowX;
        if (!small && !lowered) continue;
        l->character = ',';
        if (lowered) after->character = char(std::tolower((unsigned char)after->character));
    }
}

/* Closes the string as ocrCloseWord does, then weighs its periods by the words after them. */
void ocrFinishWord(OcrWord* w, int32_t orientation, bool banded) {
    ocrCloseWord(w, orientation, banded);
    if (banded && orientation == 0) ocrCommasBeforeSmallWords(w);
}

/* Groups the participating characters into strings.  false after ocrFail; *words holds what
 * was built either way. */
bool ocrGroup(const OcrPair* pairs, int32_t n, int32_t orientation, const OcrWordOptions* o,
              const OcrCells& page, OcrWord** words) {
    OcrWord** tail = words;
    OcrWord* word = nullptr;
    const OcrResult* p = nullptr;
    double remembered = OCR_SPACE_RESET, ratio = 0;
    double pitch = 0; /* the advance of the last join without a space in the string */
    uint32_t lastSpaces = 1;
    OcrFace face = {};
    OcrTight tight = {};
    OcrCells cells;
    int32_t pRow = -1;
    for (int32_t i = 0; i < n; i++) {
        const OcrResult* c = pairs[i].r;
        if (!ocrTakesPart(c, orientation)) continue;
        bool fresh = true;
        uint32_t spaces = 0;
        /* a string never runs on into the next row */
        if (p && pairs[i].row == pRow) {
            /* Once a string shows its face, a proportional one measures its spaces against
             * its body size, and its narrow glyphs keep common side bearings; a fixed-pitch
             * one counts cells. */
            double cell = 0;
            const int kind = ocrFaceKind(face, &cell);
            const double body = ocrBodySize(face);
            double s = o->spacesize;
            if (remembered > 0) s = (2 * o->spacesize + remembered) / 3;
            const bool slim = ocrNarrow(c) || ocrNarrow(p);
            const bool narrow = kind != OCR_FACE_PROPORTIONAL && slim;
            if (narrow) s *= 1.9;
            uint32_t us = uint32_t(c->size), up = uint32_t(p->size);
            /* a size the user set to 0 must not divide by zero */
            double scale = us > up ? us : up;
            if (kind == OCR_FACE_PROPORTIONAL && body > 0) scale = body;
            if (scale < 1) scale = 1;
            double gap = std::fabs(c->xmin - p->xmax);
            // the row's cells, else the pitch the string's joins show
            const bool fixed = cells.pitch > 0 || kind == OCR_FACE_FIXED;
            double pLast = 0;
            if (cells.pitch > 0) ocrCellOf(cells, p, &pLast);
            const double empty = cells.pitch > 0 ? std::fmax(0, ocrCellOf(cells, c) - pLast - 1)
                                 : kind == OCR_FACE_FIXED ? ocrFixedSpaces(cell, p, c)
                                                          : 0;
            if (fixed ? !(empty > o->maxSpaces) : !(std::trunc(gap / (scale * s)) > o->maxSpaces)) {
                /* a narrow glyph's gap is stretched as its space is: the ratio kept is
                 * that of a gap between glyphs of common width */
                ratio = gap / scale / (slim ? 1.9 : 1);
                fresh = !ocrAligned(pairs, i, orientation, o->charAlignment);
                if (!fresh && fixed)
                    spaces = uint32_t(empty);
                else if (!fresh)
                    spaces = ocrSpaces(p, c, scale * s, o->maxSpaces,
                                       remembered > 0 ? remembered * scale : 0, pitch);
                /* a period or comma closes the word before it: a typewriter's wide cell
                 * around it is no space */
                if (!fresh && tight.body > 0 && !(cells.pitch > 0))
                    spaces = ocrTightSpaced(p, c, tight) ? std::max(spaces, 1u) : 0;
                if (spaces == 1 && !(cells.pitch > 0) &&
                    (ocrSingle(c, '.') || ocrSingle(c, ',') || ocrSingle(c, ';') ||
                     ocrSingle(c, ':')) &&
                    !(o->banded &&
                      ocrLetterWide(tight.body > 0 ? tight.body : ocrHeightOf(p) + 1, c)) &&
                    !(o->banded && tight.body > 0 && (ocrSingle(c, '.') || ocrSingle(c, ',')) &&
                      ocrHeightOf(c) + 1 >= OCR_MARK_TALL * tight.body))
                    spaces = 0;
            }
            if (!fresh) lastSpaces = spaces;
            remembered = lastSpaces == 0 ? ratio : OCR_SPACE_RESET;
            if (!fresh && spaces == 0 && c->xmin > p->xmin) pitch = c->xmin - p->xmin;
            if (!fresh && spaces == 0) ocrNoteAdvance(&face, p, c);
        }
        if (fresh) {
            pitch = 0;
            face = OcrFace{};
            cells = o->banded ? ocrRunCells(pairs, n, i, orientation, page) : OcrCells{};
            tight = ocrTightSpacing(pairs, n, i, orientation, cells.proportional);
            ocrFinishWord(word, orientation, o->banded);
            const OcrWord* prevWord = word; /* a string before it in its row shares its heights */
            word = static_cast<OcrWord*>(memCalloc(sizeof(OcrWord)));
            if (!word) return ocrFail(OCR_ERR_ALLOCATION);
            word->tail = &word->letters;
            word->insertX = c->insertX;
            word->insertY = c->insertY;
            word->firstBottom = c->ymax;
            word->typewritten = cells.pitch > 0;
            word->set = cells.proportional;
            if (o->banded && prevWord && pairs[i].row == pRow) {
                word->rowX = prevWord->rowX;
                word->rowAscender = prevWord->rowAscender;
                word->rowBase = prevWord->rowBase;
            } else if (o->banded) {
                ocrRowHeights(pairs, n, i, orientation, word);
            }
            *tail = word;
            tail = &word->next;
        }
        ocrNoteSize(&face, c);
        for (uint32_t k = 0; k < spaces; k++)
            if (!ocrAddLetter(word, ' ', pairs[i], true)) return false;
        for (int k = 0; k < OCR_LABEL_SLOTS && ocrSlotChar(c->label[k]); k++)
            if (!ocrAddLetter(word, ocrSlotChar(c->label[k]), pairs[i], false)) return false;
        p = c;
        pRow = pairs[i].row;
    }
    ocrFinishWord(word, orientation, o->banded);
    return true;
}

/* The output arrays and the letter boxes (turned back into the picture) of the strings. */
bool ocrFillOutput(const OcrWord* words, int32_t orientation, double xoff, double yoff,
                   OcrWordOutput* out, OcrLetterBox*** boxes) {
    int32_t count = 0;
    for (const OcrWord* w = words; w; w = w->next)
        count++;
    if (count == 0) return true;
    out->strings = static_cast<char**>(memCalloc(sizeof(char*) * size_t(count)));
    out->heights = static_cast<double*>(memCalloc(sizeof(double) * size_t(count)));
    out->positions = static_cast<double*>(memCalloc(sizeof(double) * 2 * size_t(count)));
    *boxes = static_cast<OcrLetterBox**>(memCalloc(sizeof(OcrLetterBox*) * size_t(count)));
    out->count = count;
    if (!out->strings || !out->heights || !out->positions || !*boxes)
        return ocrFail(OCR_ERR_ALLOCATION);
    int32_t i = 0;
    for (const OcrWord* w = words; w; w = w->next, i++) {
        char* s = static_cast<char*>(memAlloc(size_t(w->count) + 1));
        OcrLetterBox* b =
            static_cast<OcrLetterBox*>(memCalloc(sizeof(OcrLetterBox) * (size_t(w->count) + 1)));
        out->strings[i] = s;
        (*boxes)[i] = b;
        if (!s || !b) return ocrFail(OCR_ERR_ALLOCATION);
        int32_t k = 0;
        for (const OcrLetter* l = w->letters; l; l = l->next, k++) {
            s[k] = l->character;
            ocrRotatePoint(l->xmin - xoff, l->ymin - yoff, 0, 0, orientation, &b[k].x0, &b[k].y0);
            ocrRotatePoint(l->xmax - xoff, l->ymax - yoff, 0, 0, orientation, &b[k].x1, &b[k].y1);
            b[k].confidence = l->confidence;
        }
        s[k] = 0;
        out->heights[i] = w->height;
        out->positions[2 * i] = w->insertX;
        out->positions[2 * i + 1] = w->insertY;
    }
    return true;
}

void ocrFreeBoxes(OcrLetterBox** boxes, int32_t count) {
    for (int32_t i = 0; boxes && i < count; i++)
        memFree(boxes[i]);
    memFree(boxes);
}

/* Relinks both lists in the order of the pairs. */
void ocrRelink(OcrPair* pairs, int32_t n, OcrCharacter** chars, OcrResult** results) {
    for (int32_t i = 0; i < n; i++) {
        pairs[i].c->next = i + 1 < n ? pairs[i + 1].c : nullptr;
        pairs[i].r->next = i + 1 < n ? pairs[i + 1].r : nullptr;
    }
    *chars = pairs[0].c;
    *results = pairs[0].r;
}

} // namespace

void ocrFreeWordOutput(OcrWordOutput* out) {
    for (int32_t i = 0; out->strings && i < out->count; i++)
        memFree(out->strings[i]);
    memFree(out->strings);
    memFree(out->heights);
    memFree(out->positions);
    *out = OcrWordOutput{};
}

int ocrWordStage(OcrCharacter** chars, OcrResult** results, int32_t orientation,
                 const OcrWordOptions* options, OcrWordOutput* out) {
    *out = OcrWordOutput{};
    int32_t n = 0;
    for (const OcrCharacter* c = *chars; c; c = c->next)
        n++;
    if (n == 0) return 1;
    auto* pairs = static_cast<OcrPair*>(memAlloc(sizeof(OcrPair) * size_t(n)));
    if (!pairs) return ocrFail(OCR_ERR_ALLOCATION);
    OcrCharacter* c = *chars;
    OcrResult* r = *results;
    int32_t m = 0;
    for (; c && r; c = c->next, r = r->next)
        pairs[m++] = {c, r, 0};
    double xoff, yoff;
    OcrCells page;
    ocrTurnedFrame(pairs, m, orientation, &xoff, &yoff);
    ocrJoinPieces(pairs, m, orientation, options->banded);
    if (!ocrDropSpecks(pairs, m, orientation, options->banded)) {
        memFree(pairs);
        return 0;
    }
    if (options->banded) {
        ocrReadingOrder(pairs, m, orientation);
        page = ocrPageCells(pairs, m, orientation);
        if (!ocrJoinInCells(pairs, m, orientation, page)) {
            memFree(pairs);
            return 0;
        }
        if (!ocrThinSwollenRows(pairs, m, orientation, page)) {
            memFree(pairs);
            return 0;
        }
    } else {
        ocrPairwiseOrder(pairs, m);
        for (int32_t k = 0; k < m; k++)
            pairs[k].row = 0;
    }
    ocrRelink(pairs, m, chars, results);

    OcrWord* words = nullptr;
    OcrLetterBox** boxes = nullptr;
    bool ok = ocrGroup(pairs, m, orientation, options, page, &words) &&
              ocrFillOutput(words, orientation, xoff, yoff, out, &boxes);
    if (ok && options->wordflag) ok = ocrCheckWords(out, boxes, orientation, options);
    ocrFreeBoxes(boxes, out->count);
    ocrFreeWords(words);
    memFree(pairs);
    if (!ok) ocrFreeWordOutput(out);
    return ok;
}
