/*
 * ocrpieces.cpp - glyphs in pieces and specks among the characters of one search orientation,
 * before they are grouped into strings: the pieces of a glyph that fell apart joined (an i's
 * dot, a colon, a typewriter's broken strokes), specks beside text dropped.
 *
 *   ocrJoinPieces, ocrDropSpecks
 */
#include "ocrpriv.h"
#include "ocrwordpriv.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

/* A mark this many pixels or fewer beside text is a speck: a period of legible text has more
 * ink, and the classifier reads any speck as some punctuation. */
constexpr int32_t OCR_SPECK_PIXELS = 3;

void ocrSetLabel(OcrResult* r, char ch) {
    for (int k = 0; k < OCR_LABEL_SLOTS; k++)
        r->label[k] = k == 0 ? (unsigned char)ch : 0;
}

/* What the body of an i or a j without its dot can be read as: a stroke (l, I, 1, a
 * slab-serif body as z or t, a hooked one as J or a bracket), or any one narrow character
 * but a dot or a bar.  A wide capital or digit with a speck above it is no i. */
bool ocrStem(const OcrResult* r) {
    char ch = ocrFirst(r);
    if (ocrSlotChar(r->label[1]) != 0 || !ch || std::strchr(".,-'`_~:;=", ch)) return false;
    return std::strchr("lI1|!ijJtz)]", ch) || ocrWidth(r) + 1 <= 0.5 * (ocrHeightOf(r) + 1);
}

/* The label of the glyph that mark a (above) and b (below) make together, or 0 when they are
 * two characters: a dot over a stem is an i (a j when the stem hooks below), a dot over a dot
 * a colon, a dot over a comma a semicolon, a bar over a bar of its length an equals sign.  The
 * patterns hold no glyph that falls into pieces, so the pieces are read one by one and joined
 * here by where they stand. */
char ocrJoinedGlyph(const OcrResult* a, const OcrResult* b, bool banded) {
    const double wa = ocrWidth(a) + 1, wb = ocrWidth(b) + 1;
    const double ha = ocrHeightOf(a) + 1, hb = ocrHeightOf(b) + 1;
    const double gap = b->ymin - a->ymax - 1;
    if (gap < 0) return 0;
    const double ca = (a->xmin + a->xmax) / 2, cb = (b->xmin + b->xmax) / 2;
    const double overlap = std::fmin(a->xmax, b->xmax) - std::fmax(a->xmin, b->xmin) + 1;
    const bool dotA = wa <= 2.5 * ha && ha <= 2.5 * wa;
    /* a serif i's body can read as a comma; a semicolon's comma is no more than about twice
     * its dot */
    const bool stem = ocrStem(b) || (ocrSingle(b, ',') && hb >= 3 * std::fmax(wa, ha));
    if (stem && dotA && std::fmax(wa, ha) < 0.45 * hb && gap <= 0.6 * hb && ca >= b->xmin &&
        ca <= b->xmax && std::fabs(ca - cb) <= std::fmax(wa, 0.5 * wb)) {
        char ch = ocrFirst(b);
        return std::strchr("Jj)]3", ch) ? 'j' : 'i';
    }
    /* a colon's dots are alike and its gap a few dots high, measured by the smaller dot: a
     * letter misread as a period is no dot over the period a row below it */
    const double dot = std::fmax(std::fmax(wa, ha), std::fmax(wb, hb));
    const double smallDot = std::fmin(std::fmax(wa, ha), std::fmax(wb, hb));
    if (ocrSingle(a, '.') && (ocrSingle(b, '.') || ocrSingle(b, ',')) &&
        std::fabs(ca - cb) <= 0.6 * dot &&
        gap <= (banded ? std::fmin(4.5 * smallDot, 3 * smallDot + 6) : 4.5 * dot))
        return ocrSingle(b, '.') ? ':' : ';';
    if (ocrSingle(a, '-') && ocrSingle(b, '-') && std::fmin(wa, wb) >= 0.75 * std::fmax(wa, wb) &&
        overlap >= 0.75 * std::fmin(wa, wb) && gap <= 0.8 * std::fmax(wa, wb))
        return '=';
    return 0;
}

/* The neighbours an i's or j's body is measured against, at most. */
constexpr int32_t OCR_NEIGHBOURS = 16;

/* Whether the body b of an i or j reaches below the baseline of the text beside it: the
 * median bottom of the characters at least half its height that share its rows within three
 * of its heights across.  1 below, 0 on it, -1 with no text beside (the body's label then tells:
 * a serif i's foot reads as J). */
int ocrBelowBaseline(const OcrPair* pairs, int32_t n, const OcrResult* b, int32_t orientation) {
    const double hb = ocrHeightOf(b) + 1;
    double bottoms[OCR_NEIGHBOURS];
    int32_t m = 0;
    for (int32_t k = 0; k < n && m < OCR_NEIGHBOURS; k++) {
        const OcrResult* r = pairs[k].r;
        if (r == b || !ocrTakesPart(r, orientation) || ocrHeightOf(r) + 1 < 0.5 * hb ||
            !ocrOverlapsVertically(r, b))
            continue;
        const double gap = std::fmax(r->xmin - b->xmax, b->xmin - r->xmax);
        if (gap <= 3 * hb) bottoms[m++] = r->ymax;
    }
    if (m == 0) return -1;
    std::nth_element(bottoms, bottoms + m / 2, bottoms + m);
    return b->ymax > bottoms[m / 2] + 0.15 * hb ? 1 : 0;
}

/* Whether dots a (above) and b (below) stand within one text row, as a colon's or a
 * semicolon's do: when text at least b's size shares b's rows within three of its heights
 * across, a must share the rows of some of it.  Two letters misread as periods in neighbouring
 * rows (a fax's broken e or o) are no colon.  Only rows read upright are judged so: the turned
 * labels of a search at several orientations read worse with it. */
bool ocrDotsInOneRow(const OcrPair* pairs, int32_t n, const OcrResult* a, const OcrResult* b,
                     int32_t orientation) {
    const double sb = std::fmax(ocrWidth(b), ocrHeightOf(b)) + 1;
    bool row = false;
    for (int32_t k = 0; k < n; k++) {
        const OcrResult* r = pairs[k].r;
        if (r == a || r == b || !ocrTakesPart(r, orientation) || ocrHeightOf(r) + 1 < sb ||
            !ocrOverlapsVertically(r, b))
            continue;
        const double gap = std::fmax(r->xmin - b->xmax, b->xmin - r->xmax);
        if (gap > 3 * (ocrHeightOf(r) + 1)) continue;
        if (ocrOverlapsVertically(r, a)) return true;
        row = true;
    }
    return !row;
}

} // namespace

/* Joins the pieces of glyphs that fall apart (see ocrJoinedGlyph) among the characters of the
 * orientation: the lower piece takes the glyph's label and the whole box, the upper one loses
 * its label and so belongs to no word.  This also keeps an i's dot from being read, and
 * ordered, as a character of its own. */
void ocrJoinPieces(OcrPair* pairs, int32_t n, int32_t orientation, bool banded) {
    for (int32_t i = 0; i < n; i++) {
        OcrResult* a = pairs[i].r;
        /* a speck is no dot of a glyph */
        if (!ocrTakesPart(a, orientation) || pairs[i].c->numPoints <= OCR_SPECK_PIXELS) continue;
        OcrResult* best = nullptr;
        char glyph = 0;
        bool inside = false;
        for (int32_t k = 0; k < n && !inside; k++) {
            OcrResult* b = pairs[k].r;
            if (k == i || !ocrTakesPart(b, orientation)) continue;
            /* a piece within another glyph's box (the dot of a dotted zero, a speck in a
             * counter) is part of that glyph */
            inside =
                a->xmin > b->xmin && a->xmax < b->xmax && a->ymin > b->ymin && a->ymax < b->ymax;
            /* of several, the nearest below, then the nearest across */
            char g = ocrJoinedGlyph(a, b, banded);
            if (banded && (g == ':' || g == ';') && !ocrDotsInOneRow(pairs, n, a, b, orientation))
                g = 0;
            if (g && (!best || b->ymin < best->ymin ||
                      (b->ymin == best->ymin &&
                       std::fabs(b->xmin + b->xmax - a->xmin - a->xmax) <
                           std::fabs(best->xmin + best->xmax - a->xmin - a->xmax))))
                best = b, glyph = g;
        }
        if (inside) {
            a->label[0] = 0;
            continue;
        }
        if (!best) continue;
        if (glyph == 'i' || glyph == 'j') {
            const int below = ocrBelowBaseline(pairs, n, best, orientation);
            if (below >= 0) glyph = below ? 'j' : 'i';
        }
        ocrSetLabel(best, glyph);
        best->xmin = std::fmin(best->xmin, a->xmin);
        best->xmax = std::fmax(best->xmax, a->xmax);
        best->ymin = a->ymin;
        a->label[0] = 0;
    }
}

namespace {

/* ---- specks ---- */

/* Marks at most this share of the neighbour's height are judged as punctuation beside it. */
constexpr double OCR_MARK_SHARE = 0.34;

/* The text character beside mark a that the mark is judged against: of those at least three
 * times its height within one of their heights across and half of one up or down, the
 * nearest across; null when there is none. */
const OcrResult* ocrTextBeside(const OcrPair* pairs, int32_t n, int32_t at, int32_t orientation) {
    const OcrResult* a = pairs[at].r;
    const double size = std::fmax(ocrWidth(a), ocrHeightOf(a)) + 1;
    const double cy = (a->ymin + a->ymax) / 2;
    const OcrResult* best = nullptr;
    double bestGap = 0;
    for (int32_t k = 0; k < n; k++) {
        const OcrResult* b = pairs[k].r;
        const double hb = ocrHeightOf(b) + 1;
        if (k == at || !ocrTakesPart(b, orientation) || size > OCR_MARK_SHARE * hb) continue;
        const double gap = std::fmax(0, std::fmax(b->xmin - a->xmax, a->xmin - b->xmax));
        if (gap > hb || cy < b->ymin - 0.5 * hb || cy > b->ymax + 0.5 * hb) continue;
        if (!best || gap < bestGap) best = b, bestGap = gap;
    }
    return best;
}

/* Whether small mark a is noise beside text character b: a speck of a few pixels, or a
 * period or comma that does not stand where one stands (its bottom near the baseline of b
 * when b stands on it, in the lower half of b otherwise). */
bool ocrSpeck(const OcrCharacter* ca, const OcrResult* a, const OcrResult* b) {
    if (ca->numPoints <= OCR_SPECK_PIXELS) return true;
    if (!ocrSingle(a, '.') && !ocrSingle(a, ',')) return false;
    const double hb = ocrHeightOf(b) + 1;
    const char nb = ocrFirst(b);
    if (ocrSlotChar(b->label[1]) == 0 && ocrOnBaseline(nb)) {
        const double base = b->ymax;
        return a->ymax < base - 0.15 * hb || a->ymin > base + 0.1 * hb;
    }
    return (a->ymin + a->ymax) / 2 < b->ymin + 0.5 * hb;
}

/* Whether small mark a, read as a period or a comma, is a hyphen beside text character b: a
 * bar twice as wide as high with its middle in the middle of b (a short hyphen cut from
 * touching figures, or one at a low resolution, reads as a period), or a bold bar half as wide
 * again as high (a narrow bold face's hyphen; a broken stroke's piece is thin). */
constexpr double OCR_HYPHEN_WIDE = 1.5, OCR_HYPHEN_BOLD = 0.15;
bool ocrHyphenBeside(const OcrCharacter* ca, const OcrResult* a, const OcrResult* b) {
    if (ca->numPoints <= OCR_SPECK_PIXELS || (!ocrSingle(a, '.') && !ocrSingle(a, ',')))
        return false;
    const double hb = ocrHeightOf(b) + 1, mid = (a->ymin + a->ymax) / 2;
    const double wide = (ocrWidth(a) + 1) / (ocrHeightOf(a) + 1);
    const bool bar =
        wide >= 2 || (wide >= OCR_HYPHEN_WIDE && ocrHeightOf(a) + 1 >= OCR_HYPHEN_BOLD * hb);
    return bar && mid > b->ymin + 0.3 * hb && mid < b->ymin + 0.75 * hb;
}

/* A fine fax cuts the tip of a w's right arm off, high beside the rest, which reads as a u or
 * a v ("u here" for "where"): on a page, a period or comma of more than a speck's pixels at most
 * OCR_TIP_TOUCH white columns after such a letter, its bottom above OCR_TIP_HIGH of the
 * letter's height, is read with it, and the two are a w where that reads within OCR_TIP_NEAR
 * points of the letter alone. */
constexpr int32_t OCR_TIP_TOUCH = 1, OCR_TIP_NEAR = 4;
constexpr double OCR_TIP_HIGH = 0.6;

/* Whether mark a (its glyph ca) stands where such a tip stands beside letter b. */
bool ocrNearArmTip(const OcrCharacter* ca, const OcrResult* a, const OcrResult* b) {
    return ca->numPoints > OCR_SPECK_PIXELS && (ocrSingle(a, '.') || ocrSingle(a, ',')) &&
           (ocrSingle(b, 'u') || ocrSingle(b, 'v')) && a->xmin - b->xmax - 1 <= OCR_TIP_TOUCH &&
           a->xmin > b->xmax - 0.5 * (ocrWidth(b) + 1) && a->ymin >= b->ymin - 1 &&
           a->ymax < b->ymin + OCR_TIP_HIGH * (ocrHeightOf(b) + 1);
}

/* Whether the tip (ocrNearArmTip) and the letter read as a w, which the letter then becomes;
 * false after ocrFail. */
bool ocrArmTipOfW(const OcrPair& tip, const OcrPair& letter, bool* joined) {
    *joined = false;
    std::vector<OcrPoint> points;
    for (const OcrCharacter* c : {letter.c, tip.c}) {
        const OcrPoint* pts = ocrCharacterPoints(c);
        if (!pts) return false;
        points.insert(points.end(), pts, pts + c->numPoints);
    }
    OcrCharacter join = {};
    join.points = points.data();
    join.numPoints = int32_t(points.size());
    IcrPattern* probe = ocrProbeOf(&join);
    if (!probe) return true;
    int32_t label[ICR_ID_BYTES] = {}, size = 0, confidence = 0;
    const bool read = icrMatchAmong(icrPatternSets, probe, "abcdefghijklmnopqrstuvwxyz", 0,
                                    icrOrientationMaps, label, &size, &confidence);
    icrFreePattern(probe);
    OcrResult* b = letter.r;
    if (!read || (label[0] & 0xff) != 'w' || confidence + OCR_TIP_NEAR < b->confidence) return true;
    ocrSetLabel(b, 'w');
    b->confidence = confidence;
    b->xmax = std::fmax(b->xmax, tip.r->xmax);
    *joined = true;
    return true;
}

} // namespace

/* Specks beside text lose their label and so belong to no word: noise on a scan is read as
 * periods and commas, which a string must not gain.  Runs after the pieces of glyphs are
 * joined, so the dots of i, j and the colon are no longer marks of their own.  banded: a
 * page's rows, where a w's arm tip is read with its rest.  false after ocrFail. */
bool ocrDropSpecks(OcrPair* pairs, int32_t n, int32_t orientation, bool banded) {
    double tallest = 0; /* a speck alone in the picture is still read */
    for (int32_t i = 0; i < n; i++)
        if (ocrTakesPart(pairs[i].r, orientation))
            tallest = std::fmax(tallest, ocrHeightOf(pairs[i].r) + 1);
    for (int32_t i = 0; i < n; i++) {
        OcrResult* a = pairs[i].r;
        if (!ocrTakesPart(a, orientation)) continue;
        const OcrResult* b = ocrTextBeside(pairs, n, i, orientation);
        // A speck away from every row of text is the scanner's noise, no period of its own.
        if (!b) {
            const double size = std::fmax(ocrWidth(a), ocrHeightOf(a)) + 1;
            if (pairs[i].c->numPoints <= OCR_SPECK_PIXELS && size <= OCR_MARK_SHARE * tallest)
                a->label[0] = 0;
            continue;
        }
        if (banded && orientation == 0 && icrPatternSets && icrOrientationMaps &&
            ocrNearArmTip(pairs[i].c, a, b)) {
            bool joined = false;
            for (int32_t k = 0; k < n; k++)
                if (pairs[k].r == b && !ocrArmTipOfW(pairs[i], pairs[k], &joined)) return false;
            if (joined) {
                a->label[0] = 0;
                continue;
            }
        }
        if (ocrHyphenBeside(pairs[i].c, a, b))
            ocrSetLabel(a, '-');
        else if (ocrSpeck(pairs[i].c, a, b))
            a->label[0] = 0;
    }
    return true;
}
