/*
 * ocrpairs.cpp - the touching pairs of a page's string split apart: a set row's pairs the
 * classifier read as one wide letter, a typewriter's glyphs run together across two cells, a
 * bold face's capitals read as one, a serif f and the letter its bar reaches.
 *
 *   ocrTouchingPairs, ocrBarredStemPairs
 */
#include "ocrpriv.h"
#include "ocrwordpriv.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

/* A serif face sets some pairs touching (r beside v or y), which the cut leaves one glyph and
 * the classifier reads as the wide letter it most resembles (m, w, W: "semice", "EveW"), less
 * surely than it reads a whole letter (a typewriter sets each glyph in a cell of its own, and
 * its worn m splits into two letters; a label's touching glyphs are split before they are
 * read).  Read upright in a set row, such a glyph read below OCR_PAIR_UNSURE
 * is split as touching labels are; its pieces are taken when there are two and both read as
 * letters at least OCR_PAIR_GAIN points more surely than the whole (the arches of an n split
 * read as T and t only a few points more surely). */
constexpr int32_t OCR_PAIR_UNSURE = 80, OCR_PAIR_GAIN = 8;
constexpr double OCR_TWO_CELLS = 1.8;

/* The splitter may cut a typewriter's two glyphs run together into more pieces than two, or
 * into pieces that read as no letters: a dark copy's swollen "mm" whose feet touch was cut as
 * m, 1, r and n, or as an m's stems and arches.  Such a glyph two cells wide is cut again where
 * the cells meet: at the splitter's cut nearest its middle, else at the column of least ink
 * within OCR_TWO_CELLS_REACH of its width from the middle.  The two glyphs fill their cells
 * alike, so the pieces of such a cut are taken when both read as letters and the narrower
 * spans OCR_TWO_CELLS_EVEN of the wider at least (an m whose right stem broke away leaves an
 * n beside the other m, and a lone wide m a sliver). */
constexpr double OCR_TWO_CELLS_REACH = 0.1, OCR_TWO_CELLS_EVEN = 0.8;

/* Two letters the fax ran together can also read best as a mark, the wide glyph's two strokes
 * for a hyphen's bar or a period's blot (r and v as "-", a and r as "."), which the word stage
 * then reads again among the letters as the wide letter it resembles ("sewice", "we").  In a
 * set row, a mark at least OCR_PAIR_MARK_HIGH of the row's x-height high and OCR_PAIR_MARK_WIDE
 * of it wide is split so too; its pieces are taken when both read as letters at least
 * OCR_PAIR_GAIN points more surely than the whole reads among the small letters. */
constexpr double OCR_PAIR_MARK_HIGH = 0.8, OCR_PAIR_MARK_WIDE = 1.1;

/* Whether l is a set row's mark as big as two touching letters. */
bool ocrWideMark(const OcrWord* w, const OcrLetter* l) {
    return w->set && w->rowX > 0 && l->character && std::strchr(".,:;-'", l->character) &&
           l->ymax - l->ymin + 1 >= OCR_PAIR_MARK_HIGH * w->rowX &&
           l->xmax - l->xmin + 1 >= OCR_PAIR_MARK_WIDE * w->rowX;
}

/* The confidence of c's glyph read among the small letters; 0 when none matched. */
int32_t ocrSureAsLetter(const OcrCharacter* c) {
    IcrPattern* probe = ocrProbeOf(c);
    if (!probe) return 0;
    int32_t label[ICR_ID_BYTES] = {}, size = 0, confidence = 0;
    if (!icrMatchAmong(icrPatternSets, probe, "abcdefghijklmnopqrstuvwxyz", 0, icrOrientationMaps,
                       label, &size, &confidence))
        confidence = 0;
    icrFreePattern(probe);
    return confidence;
}

/* The reading of a piece: its label's first code and its confidence; 0 when none. */
char ocrReadPiece(const OcrCharacter* c, int32_t* confidence) {
    *confidence = 0;
    IcrPattern* probe = ocrProbeOf(c);
    if (!probe) return 0;
    int32_t label[ICR_ID_BYTES] = {}, orientation = 0, size = 0, best = 0;
    IcrPattern* winner = nullptr;
    const int matched = icrMatchPattern(icrPatternSets, probe, label, confidence, &orientation,
                                        &size, &best, &winner, icrOrientationMaps);
    icrFreePattern(probe);
    return matched && orientation == 0 && !ocrSlotChar(label[1]) ? ocrSlotChar(label[0]) : 0;
}

/* A small m as high as the capitals of its word (the others capitals, figures or letters whose
 * small form has the capital's shape) is read no more surely than its case, and a mark as high
 * and half as wide again is no mark: a bold face's touching capitals ("TW" read as m in
 * "NEmORK", "RA" as a hyphen in "GEOG-PHIC").  Such a glyph is split whatever its confidence,
 * and its pieces taken at OCR_PAIR_CAPITAL_GAIN. */
constexpr double OCR_PAIR_CAPITAL = 0.9; /* its least height, in the capitals' mean */
constexpr double OCR_PAIR_WIDE = 1.5;    /* a mark's least width, in its heights */
constexpr int32_t OCR_PAIR_CAPITAL_GAIN = 4;

bool ocrPairAmongCapitals(const OcrWord* w, const OcrLetter* l) {
    const double high = l->ymax - l->ymin + 1;
    const bool wideMark = l->character && std::strchr(".,:;-'", l->character) &&
                          l->xmax - l->xmin + 1 >= OCR_PAIR_WIDE * high;
    if (l->character != 'm' && !wideMark) return false;
    const OcrLetter* start = w->letters;
    for (const OcrLetter* o = w->letters; o && o != l; o = o->next)
        if (o->character == ' ') start = o->next;
    double sum = 0;
    int32_t capitals = 0;
    for (const OcrLetter* o = start; o && o->character != ' '; o = o->next) {
        if (o == l) continue;
        if (o->character >= 'A' && o->character <= 'Z')
            sum += o->ymax - o->ymin + 1, capitals++;
        else if (!o->character || !std::strchr("cosuvwxz0123456789", o->character))
            return false;
    }
    return capitals >= 2 && high >= OCR_PAIR_CAPITAL * sum / capitals;
}

/* Puts the two pieces of l's glyph (copy and its next, their pixels dx, dy off the string's
 * frame) in the string as l and after, read as read with confidences sure; the word owns the
 * pieces. */
void ocrPlacePair(OcrWord* w, OcrLetter* l, OcrLetter* after, OcrCharacter* copy, double dx,
                  double dy, const char read[2], const int32_t sure[2]) {
    OcrCharacter* second = copy->next;
    OcrLetter* half[2] = {l, after};
    OcrCharacter* piece[2] = {copy, second};
    *after = *l;
    for (int k = 0; k < 2; k++) {
        OcrLetter* h = half[k];
        h->xmin = h->ymin = HUGE_VAL;
        h->xmax = h->ymax = -HUGE_VAL;
        ocrEachPixel(piece[k], [&](double x, double y) {
            h->xmin = std::fmin(h->xmin, x + dx), h->xmax = std::fmax(h->xmax, x + dx);
            h->ymin = std::fmin(h->ymin, y + dy), h->ymax = std::fmax(h->ymax, y + dy);
        });
        h->source = piece[k];
        h->character = read[k];
        h->confidence = sure[k];
    }
    l->next = after;
    if (w->tail == &l->next) w->tail = &after->next;
    w->heightSum += l->height;
    w->count++;
    second->next = w->pieces;
    w->pieces = copy;
}

/* A character holding the points; null when memory ran out. */
OcrCharacter* ocrGlyphOf(const std::vector<OcrPoint>& points) {
    auto* c = static_cast<OcrCharacter*>(memCalloc(sizeof(OcrCharacter)));
    if (c) c->points = static_cast<OcrPoint*>(memAlloc(sizeof(OcrPoint) * points.size()));
    if (!c || !c->points) {
        memFree(c);
        return nullptr;
    }
    c->numPoints = int32_t(points.size());
    std::copy(points.begin(), points.end(), c->points);
    return c;
}

/* The leftmost and rightmost columns of each piece of the list. */
std::vector<std::pair<double, double>> ocrPieceSpans(const OcrCharacter* list) {
    std::vector<std::pair<double, double>> spans;
    for (const OcrCharacter* c = list; c; c = c->next) {
        std::pair<double, double> s = {HUGE_VAL, -HUGE_VAL};
        ocrEachPixel(c, [&](double x, double) {
            s.first = std::fmin(s.first, x), s.second = std::fmax(s.second, x);
        });
        spans.push_back(s);
    }
    return spans;
}

/* The cut between the pieces of the list nearest middle, which no piece straddles: the
 * column its right side starts at (HUGE_VAL: none). */
double ocrPieceCutNear(const OcrCharacter* list, double middle) {
    const auto spans = ocrPieceSpans(list);
    double cut = HUGE_VAL;
    for (const auto& at : spans) {
        bool clean = at.first > spans[0].first;
        for (const auto& s : spans)
            clean = clean && (s.second < at.first || s.first >= at.first);
        if (clean && std::fabs(at.first - middle) < std::fabs(cut - middle)) cut = at.first;
    }
    return cut;
}

/* The column of c within reach of middle that holds the least ink, of equal ones the nearest
 * middle. */
double ocrLeastInkNear(const OcrCharacter* c, double middle, double reach) {
    const auto from = int64_t(std::ceil(middle - reach)), to = int64_t(std::floor(middle + reach));
    if (to < from) return HUGE_VAL;
    std::vector<int32_t> ink(size_t(to - from + 1), 0);
    ocrEachPixel(c, [&](double x, double) {
        const int64_t col = std::llround(x);
        if (col >= from && col <= to) ink[size_t(col - from)]++;
    });
    double cut = HUGE_VAL;
    int32_t least = INT32_MAX;
    for (int64_t x = from; x <= to; x++) {
        const int32_t v = ink[size_t(x - from)];
        if (v < least || (v == least && std::fabs(double(x) - middle) < std::fabs(cut - middle)))
            least = v, cut = double(x);
    }
    return cut;
}

/* The list of pieces made two at the column cut, as pieces of like widths (OCR_TWO_CELLS_EVEN);
 * *list is left as it was where a side is empty or the pieces differ.  false when memory ran
 * out. */
bool ocrCutInTwo(OcrCharacter** list, double cut) {
    std::vector<OcrPoint> side[2];
    for (const OcrCharacter* c = *list; c; c = c->next)
        ocrEachPixel(c, [&](double x, double y) { side[x >= cut].push_back({x, y}); });
    if (side[0].empty() || side[1].empty()) return true;
    OcrCharacter* two = ocrGlyphOf(side[0]);
    if (two) two->next = ocrGlyphOf(side[1]);
    if (!two || !two->next) {
        ocrFreeCharacters(two);
        return false;
    }
    const auto spans = ocrPieceSpans(two);
    const double left = spans[0].second - spans[0].first + 1,
                 right = spans[1].second - spans[1].first + 1;
    if (std::fmin(left, right) < OCR_TWO_CELLS_EVEN * std::fmax(left, right)) {
        ocrFreeCharacters(two);
        return true;
    }
    ocrFreeCharacters(*list);
    *list = two;
    return true;
}

} // namespace

/* Splits the touching pairs of an upright string (see OCR_PAIR_UNSURE); false when memory ran
 * out (the string is then left as read). */
bool ocrTouchingPairs(OcrWord* w) {
    if (!ocrState.touchLoaded) return true;
    /* a typewriter sets each glyph in a cell: one as wide as two of its string's glyphs is two
     * the ink ran together ("mm" read as one m), however surely it reads */
    double wide = HUGE_VAL;
    if (w->typewritten) {
        std::vector<double> widths;
        for (const OcrLetter* l = w->letters; l; l = l->next)
            if (l->source && std::isalpha((unsigned char)l->character))
                widths.push_back(l->xmax - l->xmin + 1);
        if (widths.size() >= 5) {
            std::nth_element(widths.begin(), widths.begin() + ptrdiff_t(widths.size() / 2),
                             widths.end());
            wide = OCR_TWO_CELLS * widths[widths.size() / 2];
        }
    }
    for (OcrLetter* l = w->letters; l; l = l->next) {
        const bool twoCells = l->xmax - l->xmin + 1 >= wide;
        const bool capital = w->set && ocrPairAmongCapitals(w, l);
        const bool markPair = !capital && ocrWideMark(w, l);
        if (!l->source || !l->character ||
            (!twoCells && !capital && !markPair &&
             (!w->set || !std::strchr("mwW", l->character) || l->confidence >= OCR_PAIR_UNSURE)))
            continue;
        std::vector<OcrPoint> px;
        double x0 = HUGE_VAL, y0 = HUGE_VAL;
        ocrEachPixel(l->source, [&](double x, double y) {
            px.push_back({x, y});
            x0 = std::fmin(x0, x), y0 = std::fmin(y0, y);
        });
        const double middle = (l->xmin + l->xmax) / 2 - l->xmin + x0;
        const int32_t whole = markPair ? ocrSureAsLetter(l->source) : l->confidence;
        OcrCharacter* copy = nullptr;
        char read[2] = {};
        int32_t sure[2] = {};
        for (int attempt = 0; attempt < (twoCells ? 2 : 1) && !copy; attempt++) {
            copy = ocrGlyphOf(px);
            if (!copy) return false;
            bool room = true;
            if (attempt == 0) {
                room = ocrSplitTouching(&copy, 0, INT32_MAX);
                if (room && twoCells && copy->next && copy->next->next)
                    room = ocrCutInTwo(&copy, ocrPieceCutNear(copy, middle));
            } else
                room = ocrCutInTwo(
                    &copy,
                    ocrLeastInkNear(copy, middle, OCR_TWO_CELLS_REACH * (l->xmax - l->xmin + 1)));
            if (!room) {
                ocrFreeCharacters(copy);
                return false;
            }
            OcrCharacter* second = copy->next;
            read[0] = second && !second->next ? ocrReadPiece(copy, &sure[0]) : char(0);
            read[1] = second && !second->next ? ocrReadPiece(second, &sure[1]) : char(0);
            auto letter = [](char ch) { return std::isalpha((unsigned char)ch) != 0; };
            // a capital-high glyph whose piece reads M again is one wide glyph cut, no pair (a
            // label's touching LL read as M and J)
            const bool wideAgain =
                capital && (std::strchr("mM", read[0]) || std::strchr("mM", read[1]));
            if (!letter(read[0]) || !letter(read[1]) || wideAgain ||
                (!twoCells && std::min(sure[0], sure[1]) <
                                  whole + (capital ? OCR_PAIR_CAPITAL_GAIN : OCR_PAIR_GAIN))) {
                ocrFreeCharacters(copy);
                copy = nullptr;
            }
        }
        if (!copy) continue;
        auto* after = static_cast<OcrLetter*>(memCalloc(sizeof(OcrLetter)));
        if (!after) {
            ocrFreeCharacters(copy);
            return false;
        }
        ocrPlacePair(w, l, after, copy, l->xmin - x0, l->ymin - y0, read, sure);
        l = after;
    }
    return true;
}

/* A serif f whose bar and hook reach the letter beside it makes one glyph with it, which the
 * grid reads by its tall stem, the arch its bar makes and the other stem for a leg: fi as h, n
 * or N ("hlm", "ofhce", "Ntting"), ff as R or K, fl as H or 0 (a book serif at 10 and 12 pt by
 * fine fax).  Such a reading beside a letter of a set row, whose shape shows the f's bar
 * (ocrLegOfBarredStem), is cut in two; when its left piece reads f and its right a stem, an f
 * or a t, it is that pair. */
constexpr const char* OCR_BARRED_STEM_READS = "hnHN0RK";

bool ocrBarredStemPairs(OcrWord* w) {
    const OcrLetter* before = nullptr;
    for (OcrLetter* l = w->letters; l; before = l, l = l->next) {
        const auto letter = [](const OcrLetter* o) {
            return o && std::isalpha((unsigned char)o->character);
        };
        if (!l->source || !l->character || !std::strchr(OCR_BARRED_STEM_READS, l->character) ||
            (!letter(before) && !letter(l->next))) /* a pair inside a word, not a code */
            continue;
        const int64_t cut = ocrLegOfBarredStem(l->source);
        if (cut < 0) continue;
        std::vector<OcrPoint> px[2];
        double x0 = HUGE_VAL, y0 = HUGE_VAL;
        ocrEachPixel(l->source, [&](double x, double y) {
            px[std::llround(x) >= cut].push_back({x, y});
            x0 = std::fmin(x0, x), y0 = std::fmin(y0, y);
        });
        if (px[0].empty() || px[1].empty()) continue;
        OcrCharacter* piece[2] = {};
        bool room = true;
        for (int k = 0; k < 2; k++) {
            piece[k] = static_cast<OcrCharacter*>(memCalloc(sizeof(OcrCharacter)));
            if (piece[k])
                piece[k]->points =
                    static_cast<OcrPoint*>(memAlloc(sizeof(OcrPoint) * px[k].size()));
            if (!piece[k] || !piece[k]->points) {
                room = false;
                break;
            }
            piece[k]->numPoints = int32_t(px[k].size());
            std::copy(px[k].begin(), px[k].end(), piece[k]->points);
        }
        if (piece[0]) piece[0]->next = piece[1];
        auto* after = room ? static_cast<OcrLetter*>(memCalloc(sizeof(OcrLetter))) : nullptr;
        if (!after) {
            ocrFreeCharacters(piece[0]); /* its next is piece[1] */
            return false;
        }
        int32_t sure[2] = {};
        char read[2] = {ocrReadPiece(piece[0], &sure[0]), ocrReadPiece(piece[1], &sure[1])};
        /* the f's hook tells it from an s or a t; the i alone is a stem whatever its foot */
        const bool stem = read[1] && std::strchr("ilIjJ1|!()", read[1]);
        if (read[0] != 'f' || (!stem && read[1] != 'f' && read[1] != 't')) {
            memFree(after);
            ocrFreeCharacters(piece[0]);
            continue;
        }
        /* an l's stem runs unbroken from the f's height; an i's dot stands apart, or the fax
         * lost it and the stem starts at the x-height */
        std::vector<bool> rows(size_t(l->ymax - l->ymin + 1), false);
        for (const OcrPoint& p : px[1])
            rows[size_t(std::clamp<int64_t>(std::llround(p.y - y0), 0, int64_t(rows.size()) - 1))] =
                true;
        const auto top = std::find(rows.begin(), rows.end(), true);
        const bool unbroken = std::find(top, rows.end(), false) == rows.end();
        if (stem)
            read[1] = unbroken && 7 * (top - rows.begin()) <= int64_t(rows.size()) ? 'l' : 'i';
        ocrPlacePair(w, l, after, piece[0], l->xmin - x0, l->ymin - y0, read, sure);
        l = after;
    }
    return true;
}
