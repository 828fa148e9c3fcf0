/*
 * ocrcells.cpp - the character cells of typewritten rows: the pitch and origin the sure glyphs
 * of a run fix, the page's pitch for rows too short or too broken to show one, and the pieces
 * of broken glyphs that share a cell read again as one glyph.
 *
 *   ocrCellOf, ocrRunCells, ocrPageCells, ocrJoinInCells
 */
#include "ocrwordpriv.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

/* The cells of a fixed-pitch run of a row.  A typewriter sets every glyph in the middle of a
 * cell of one width, so the glyphs read surely (whole, not pieces of a broken one) fix the
 * cells' width and where they start, and every character, a broken glyph's piece or a mark
 * too, lies in the cell its middle falls in: the spaces between two characters are the empty
 * cells between theirs.  The advances between neighbours moved by broken strokes tell
 * nothing, so they are not used. */
constexpr int32_t OCR_CELL_ANCHORS = 12; /* sure glyphs a run needs (a label of eight can fit
                                            cells by chance) */
constexpr int32_t OCR_CELL_FEW = 4;      /* sure glyphs a run needs to take the page's pitch */
constexpr double OCR_CELL_SIZE = 0.25;  /* a run of the page's size: its height off by this share */
constexpr int32_t OCR_CELL_SURE = 80;   /* the confidence of a sure glyph */
constexpr double OCR_CELL_LOW = 0.6;    /* the least height of a sure glyph, in the median's */
constexpr double OCR_CELL_FIT = 0.12;   /* a glyph's middle off its cell's, in cells */
constexpr double OCR_CELL_SHARE = 0.75; /* the sure glyphs that must fit (a proportional
                                           face's rows fit 0.6 at most) */
constexpr double OCR_CELL_SLIM = 0.75;  /* a narrow glyph's width, in cells */
constexpr double OCR_CELL_PIECE = 0.5;  /* a glyph narrower, off its cell's middle, is taken for a
                                           piece of a broken one and shows no pitch */
constexpr double OCR_CELL_BETWEEN = 0.15; /* an advance this far off whole cells lies between */
constexpr int32_t OCR_CELL_KEPT = 256;    /* sure glyphs looked at per run */
constexpr int32_t OCR_CELL_TRIED = 32;    /* advances whose pitches are tried */

/* The first cell a character lies in; *last the last one (glyphs that touch fill a cell each). */
double ocrCellOf(const OcrCells& cells, const OcrResult* r, double* last) {
    const double spans = std::fmax(1, std::round((ocrWidth(r) + 1) / cells.pitch));
    const double first = std::round((ocrCentre(r) - cells.origin) / cells.pitch - (spans - 1) / 2);
    if (last) *last = first + spans - 1;
    return first;
}

/* The least-squares line through the middles x[k] = origin + pitch * cell[k]. */
static bool ocrFitCells(const double* x, const double* cell, int32_t n, OcrCells* out) {
    double sc = 0, sx = 0, scc = 0, scx = 0;
    for (int32_t k = 0; k < n; k++) {
        sc += cell[k], sx += x[k], scc += cell[k] * cell[k], scx += cell[k] * x[k];
    }
    const double det = n * scc - sc * sc;
    if (!(det > 0)) return false;
    out->pitch = (n * scx - sc * sx) / det;
    out->origin = (sx - out->pitch * sc) / n;
    return out->pitch > 0;
}

/* Whether the gap from p to c ends a run: wider than OCR_TIGHT_REACH sizes of the run's
 * largest glyph so far (*largest, 0 at the run's start), c's or p's.  The pieces of a thin
 * face broken by a fax are small: measured by them alone, a row broke at every word space
 * beside a comma or an i's dot, into runs too short to show their cells. */
static bool ocrRunBreaks(const OcrResult* p, const OcrResult* c, int32_t* largest) {
    *largest = std::max({*largest, p->size, c->size});
    return ocrWhite(p, c) > OCR_TIGHT_REACH * *largest;
}

/* The cells of the run of pairs[at]'s row that starts there and ends where ocrRunBreaks says;
 * no pitch when its sure glyphs do not sit in cells of one width, or
 * no glyph well narrower than a cell fills one beside a neighbour (a proportional face's
 * capitals can advance alike).  A run whose own glyphs show no pitch is tried in the page's
 * cells (pagePitch: the page's pitch, the origin its own). */
OcrCells ocrRunCells(const OcrPair* pairs, int32_t n, int32_t at, int32_t orientation,
                     const OcrCells& page, bool pagePitch) {
    double x[OCR_CELL_KEPT], heights[OCR_CELL_KEPT], widths[OCR_CELL_KEPT];
    int32_t m = 0;
    const OcrResult* p = nullptr;
    int32_t largest = 0;
    for (int32_t i = at; i < n && m < OCR_CELL_KEPT && pairs[i].row == pairs[at].row; i++) {
        const OcrResult* c = pairs[i].r;
        if (!ocrTakesPart(c, orientation)) continue;
        if (p && ocrRunBreaks(p, c, &largest)) break;
        p = c;
        const char ch = ocrFirst(c);
        // marks, and glyphs far below the row's letters, are mostly pieces of broken ones
        if (c->confidence < OCR_CELL_SURE || ocrSlotChar(c->label[1]) != 0 ||
            !std::isalnum((unsigned char)ch))
            continue;
        x[m] = ocrCentre(c);
        heights[m] = ocrHeightOf(c) + 1;
        widths[m] = ocrWidth(c) + 1;
        m++;
    }
    if (m < OCR_CELL_FEW) return {};
    std::vector<double> sortedHeights(heights, heights + m);
    std::nth_element(sortedHeights.begin(), sortedHeights.begin() + m / 2, sortedHeights.end());
    const double h = sortedHeights[size_t(m / 2)];
    // a short run of capitals and ascenders ("Dear Mr. Hartley,") has its small letters
    // below its median: they show its size beside the page's rows
    std::nth_element(sortedHeights.begin(), sortedHeights.begin() + m / 4, sortedHeights.end());
    const double low = sortedHeights[size_t(m / 4)];
    int32_t kept = 0;
    for (int32_t k = 0; k < m; k++)
        if (heights[k] >= OCR_CELL_LOW * h) x[kept] = x[k], widths[kept] = widths[k], kept++;
    m = kept;
    // Too few sure glyphs to show a pitch of their own (a salutation, a signature) take the
    // page's when they are of its rows' size and all but one of its whole glyphs sit in its
    // cells.
    const bool borrowed = pagePitch || m < OCR_CELL_ANCHORS;
    if (borrowed && (m < OCR_CELL_FEW || !(page.pitch > 0) ||
                     std::fmin(std::fabs(h - page.height), std::fabs(low - page.height)) >
                         OCR_CELL_SIZE * page.height))
        return {};
    // The pitch that most advances between sure neighbours are whole multiples of; of those
    // about as good, the widest (every half of a pitch fits as well).  Slivers of broken
    // glyphs (a fax's thin strokes read surely as I or l) lie anywhere in their cells: only
    // whole glyphs' advances count.
    auto advances = [&](double pitch, auto&& take) {
        int32_t before = -1;
        for (int32_t k = 0; k < m; k++) {
            if (!(widths[k] > OCR_CELL_PIECE * pitch)) continue;
            if (before >= 0) {
                const double q = (x[k] - x[before]) / pitch;
                if (q >= 0.5 && std::fabs(q - std::round(q)) <= OCR_CELL_FIT)
                    take((x[k] - x[before]) / std::round(q));
            }
            before = k;
        }
    };
    // the advances, in cells, between neighbouring whole glyphs
    auto advancesOf = [&](double pitch, auto&& take) {
        int32_t before = -1;
        for (int32_t k = 0; k < m; k++) {
            if (!(widths[k] > OCR_CELL_PIECE * pitch)) continue;
            if (before >= 0) take((x[k] - x[before]) / pitch);
            before = k;
        }
    };
    auto fits = [&](double pitch) {
        int32_t f = 0;
        advances(pitch, [&](double) { f++; });
        return f;
    };
    std::vector<std::pair<double, int32_t>> tried; /* pitch, fits */
    int32_t bestFits = 0;
    for (int32_t k = 0; !borrowed && k + 1 < m && k < OCR_CELL_TRIED; k++)
        for (int32_t whole = 1; whole <= 3; whole++) {
            const double pitch = (x[k + 1] - x[k]) / whole;
            if (pitch < 0.6 * h || pitch > 2.5 * h) continue;
            tried.push_back({pitch, fits(pitch)});
            bestFits = std::max(bestFits, tried.back().second);
        }
    double best = borrowed ? page.pitch : 0;
    for (const auto& t : tried)
        if (t.second + std::max(1, (m - 1) / 20) >= bestFits) best = std::fmax(best, t.first);
    if (best <= 0) return {};
    // The pitch to a fraction of a pixel: the median advance per cell of the fitting ones.
    std::vector<double> perCell;
    if (!borrowed) advances(best, [&](double perOne) { perCell.push_back(perOne); });
    if (!borrowed) {
        if (perCell.empty()) return {};
        std::nth_element(perCell.begin(), perCell.begin() + ptrdiff_t(perCell.size() / 2),
                         perCell.end());
        best = perCell[perCell.size() / 2];
    }
    // Number the cells along the run against the line through the glyphs before, so that a
    // pitch a little off does not drift and a glyph halfway between two cells of its
    // neighbour is put by all of them; a glyph far off every cell stays out of the line.
    double cell[OCR_CELL_KEPT], cx[OCR_CELL_KEPT], cc[OCR_CELL_KEPT];
    int32_t whole = 0;
    while (whole + 1 < m && !(widths[whole] > OCR_CELL_PIECE * best))
        whole++;
    OcrCells cells{best, x[whole]};
    int32_t used = 0;
    for (int32_t k = 0; k < m; k++) {
        const double at = (x[k] - cells.origin) / cells.pitch;
        cell[k] = std::round(at);
        if (std::fabs(at - cell[k]) > 2 * OCR_CELL_FIT || !(widths[k] > OCR_CELL_PIECE * best))
            continue;
        cx[used] = x[k], cc[used] = cell[k], used++;
        OcrCells line;
        if (!borrowed && cc[used - 1] - cc[0] >= 8 && ocrFitCells(cx, cc, used, &line)) {
            cells = line;
        } else {
            double o = 0;
            for (int32_t u = 0; u < used; u++)
                o += cx[u] - cells.pitch * cc[u];
            cells.origin = o / used;
        }
    }
    if (used >= 2 && !borrowed) {
        OcrCells line;
        if (ocrFitCells(cx, cc, used, &line)) cells = line;
    }
    for (int32_t k = 0; k < m; k++)
        cell[k] = std::round((x[k] - cells.origin) / cells.pitch);
    int32_t fit = 0, counted = 0, slivers = 0;
    bool slimCell = false;
    for (int32_t k = 0; k < m; k++) {
        const double off = (x[k] - cells.origin) / cells.pitch - cell[k];
        if (widths[k] > OCR_CELL_PIECE * cells.pitch || std::fabs(off) <= OCR_CELL_FIT)
            counted++;
        else
            slivers++;
        if (std::fabs(off) > OCR_CELL_FIT) continue;
        fit++;
        // a narrow glyph that fills a whole cell beside a sure neighbour
        const bool oneCell =
            (k > 0 && cell[k] - cell[k - 1] == 1) || (k + 1 < m && cell[k + 1] - cell[k] == 1);
        slimCell = slimCell || (widths[k] <= OCR_CELL_SLIM * cells.pitch && oneCell);
    }
    // A borrowed pitch is judged by the whole glyphs: a short run's slivers lie anywhere in
    // their cells (a thin face by standard fax: "Permit me" as "I,e.r,rli.l. m,,").  The first
    // whole glyph set the origin, so others must fit besides it.
    const int32_t judged = counted;
    // a few narrow glyphs off the cells are a proportional face's I or l, not a shattered row
    if (slivers < OCR_CELL_FEW) counted = m;
    cells.height = h;
    if (pagePitch)
        return counted >= OCR_CELL_FEW && fit >= OCR_CELL_SHARE * counted ? cells : OcrCells{};
    if (borrowed) return fit >= OCR_CELL_FEW - 1 && fit + 1 >= judged ? cells : OcrCells{};
    if (counted < OCR_CELL_ANCHORS || fit < OCR_CELL_SHARE * counted || !slimCell) {
        // a row shattered past showing its pitch (a thin face by standard fax) may still sit
        // in the cells of the page's other rows; a row that sits in none is set proportionally
        if (page.pitch > 0) {
            const OcrCells onPage = ocrRunCells(pairs, n, at, orientation, page, true);
            if (onPage.pitch > 0) return onPage;
        }
        OcrCells none;
        none.proportional = true;
        return none;
    }
    // A proportional face's capitals can advance alike, but its word spaces are narrower than
    // a cell: whole glyphs whose advances fall alike between one and two cells, where a
    // typewriter's spaces fill whole cells, show a set row.
    double lowest = 0, highest = 0;
    int32_t between = 0;
    advancesOf(cells.pitch, [&](double q) {
        if (q < 1 + OCR_CELL_BETWEEN || q > 2 - OCR_CELL_BETWEEN) return;
        lowest = between ? std::fmin(lowest, q) : q;
        highest = between ? std::fmax(highest, q) : q;
        between++;
    });
    if (between >= 2 && highest - lowest <= OCR_CELL_BETWEEN) {
        OcrCells none;
        none.proportional = true;
        return none;
    }
    return cells;
}

/* The end of the run of the row that starts at pairs[at], as ocrRunCells takes it. */
static int32_t ocrRunEnd(const OcrPair* pairs, int32_t n, int32_t at, int32_t orientation) {
    const OcrResult* p = pairs[at].r;
    int32_t end = at + 1, largest = 0;
    for (; end < n && pairs[end].row == pairs[at].row; end++) {
        const OcrResult* c = pairs[end].r;
        if (!ocrTakesPart(c, orientation)) continue;
        if (ocrRunBreaks(p, c, &largest)) break;
        p = c;
    }
    return end;
}

/* A cell's pieces read as one glyph are taken when the joined glyph reads as a letter or
 * figure this share as surely as its letter pieces read on average, by their widths: a whole
 * glyph's patterns also explain the ink a piece's reading leaves out, and a sliver of a stem
 * reads surely as I or 1 whatever it is part of. */
constexpr double OCR_CELL_JOIN = 0.7;
/* An i or j holding this share of its cell's ink is the cell's glyph as read. */
constexpr double OCR_CELL_WHOLE = 0.75;
/* What a cell's joined pieces are read among when the best of all patterns is a mark. */
constexpr const char* OCR_CELL_GLYPHS =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

/* Reads the pieces pairs[from..to) of one of the cells as one glyph: the first letter
 * among them (else the first piece) takes the reading and the joint box, and the others lose
 * their labels.  false after ocrFail. */
static bool ocrJoinCell(OcrPair* pairs, int32_t from, int32_t to, int32_t orientation,
                        const OcrCells& cells) {
    std::vector<OcrPoint> points;
    double sure = 0, widths = 0;
    int32_t into = -1;
    OcrResult joint = *pairs[from].r;
    for (int32_t k = from; k < to; k++) {
        const OcrResult* r = pairs[k].r;
        if (!ocrTakesPart(r, orientation)) continue;
        const OcrPoint* pts = ocrCharacterPoints(pairs[k].c);
        if (!pts) return false;
        points.insert(points.end(), pts, pts + pairs[k].c->numPoints);
        // a mark of a few pixels reads surely whatever it is part of: the letters tell
        if (std::isalnum((unsigned char)ocrFirst(r))) {
            sure += double(r->confidence) * (ocrWidth(r) + 1);
            widths += ocrWidth(r) + 1;
            if (into < 0) into = k;
        }
        joint.xmin = std::fmin(joint.xmin, r->xmin), joint.xmax = std::fmax(joint.xmax, r->xmax);
        joint.ymin = std::fmin(joint.ymin, r->ymin), joint.ymax = std::fmax(joint.ymax, r->ymax);
    }
    if (into < 0) into = from;
    // An i or j was read so when its dot was joined to it, which the classifier cannot do:
    // with a speck beside it (a serif's tip the fax broke off) the joint reads I or l.
    int32_t inked = 0, most = from;
    for (int32_t k = from; k < to; k++)
        if (ocrTakesPart(pairs[k].r, orientation)) {
            inked += pairs[k].c->numPoints;
            if (pairs[k].c->numPoints > pairs[most].c->numPoints) most = k;
        }
    if (std::strchr("ij", ocrFirst(pairs[most].r)) && ocrFirst(pairs[most].r) &&
        pairs[most].c->numPoints >= OCR_CELL_WHOLE * inked) {
        for (int32_t k = from; k < to; k++)
            if (k != most) pairs[k].r->label[0] = 0;
        return true;
    }
    OcrCharacter join = {};
    join.points = points.data();
    join.numPoints = int32_t(points.size());
    IcrPattern* probe = ocrProbeOf(&join);
    if (!probe) return true;
    int32_t label[OCR_LABEL_SLOTS] = {}, confidence = 0, orient = 0, size = 0, best = 0;
    IcrPattern* winner = nullptr;
    int matched = icrMatchPattern(icrPatternSets, probe, label, &confidence, &orient, &size, &best,
                                  &winner, icrOrientationMaps);
    // A letter's pieces in one cell are a letter (a worn n's two stems read as a period), and
    // so are marks whose joint is wider and taller than a piece (an o in four arcs read
    // ",,.)"): the joint is read among the letters and figures.  A colon's pieces are narrow,
    // a broken hyphen's or a quote's low.
    const bool wide = joint.xmax - joint.xmin + 1 > OCR_CELL_PIECE * cells.pitch &&
                      joint.ymax - joint.ymin + 1 > OCR_CELL_PIECE * cells.height;
    if (matched && !std::isalnum(label[0] & 0xff) && (widths > 0 || wide))
        matched = icrMatchAmong(icrPatternSets, probe, OCR_CELL_GLYPHS, 0, icrOrientationMaps,
                                label, &size, &confidence);
    icrFreePattern(probe);
    if (!matched || !std::isalnum(label[0] & 0xff) ||
        double(confidence) * widths < OCR_CELL_JOIN * sure) {
        // A mark in a letter's cell is a piece of it all the same, and no period or comma.
        if (std::isalnum((unsigned char)ocrFirst(pairs[into].r)))
            for (int32_t k = from; k < to; k++)
                if (!std::isalnum((unsigned char)ocrFirst(pairs[k].r))) pairs[k].r->label[0] = 0;
        return true;
    }
    OcrResult* r = pairs[into].r;
    for (int k = 0; k < OCR_LABEL_SLOTS; k++)
        r->label[k] = label[k];
    r->confidence = confidence;
    r->xmin = joint.xmin, r->xmax = joint.xmax, r->ymin = joint.ymin, r->ymax = joint.ymax;
    for (int32_t k = from; k < to; k++)
        if (k != into) pairs[k].r->label[0] = 0;
    return true;
}

/* Reads the pieces pairs[at[0..count)] as one glyph: *label and *confidence by the best of all
 * patterns, or among the letters and figures when that is a mark, or among the labels of among
 * when given (label[0] 0 when no probe could be made).  false after ocrFail. */
static bool ocrReadJoint(const OcrPair* pairs, const int32_t* at, int32_t count, int32_t* label,
                         int32_t* confidence, const char* among = nullptr) {
    std::vector<OcrPoint> points;
    for (int32_t g = 0; g < count; g++) {
        const OcrPoint* pts = ocrCharacterPoints(pairs[at[g]].c);
        if (!pts) return false;
        points.insert(points.end(), pts, pts + pairs[at[g]].c->numPoints);
    }
    OcrCharacter join = {};
    join.points = points.data();
    join.numPoints = int32_t(points.size());
    label[0] = 0;
    IcrPattern* probe = ocrProbeOf(&join);
    if (!probe) return true;
    int32_t orient = 0, size = 0, best = 0;
    IcrPattern* winner = nullptr;
    if (among) {
        if (!icrMatchAmong(icrPatternSets, probe, among, 0, icrOrientationMaps, label, &size,
                           confidence))
            label[0] = 0;
        icrFreePattern(probe);
        return true;
    }
    const int matched = icrMatchPattern(icrPatternSets, probe, label, confidence, &orient, &size,
                                        &best, &winner, icrOrientationMaps);
    if (!matched) label[0] = 0;
    if (matched && !std::isalnum(label[0] & 0xff) &&
        !icrMatchAmong(icrPatternSets, probe, OCR_CELL_GLYPHS, 0, icrOrientationMaps, label, &size,
                       confidence))
        label[0] = 0;
    icrFreePattern(probe);
    return true;
}

/* A set row has no cells, but a mark close beside a letter, or between two, within one glyph's
 * width of the row is most often a piece of a glyph the fax broke: a bold G's arms read as a
 * colon beside its bowl ("ARCHIVINt:"), an E's foot as a comma ("F,ngineering"), a U's bowl
 * as a period between its stems ("PI.JMP"), an o's halves as I and a parenthesis.  The pieces
 * are read again as one glyph and taken so when that reads nearly as surely as their surest
 * letter (a mark reads surely whatever it is part of), or as a sure glyph when all are marks
 * or the mark stands between two stems (a stem reads surely as I or J whatever it is part of).
 * A speck read as a period beside a letter goes into it so.  page: a page's set row, whose
 * marks high beside a letter and stems beside the rest of an m or a w are read so too (a label
 * sets no such broken serif).  false after ocrFail. */
constexpr double OCR_MARK_WIDE = 1.5; /* the joint's most width, in the run's glyph widths */
constexpr double OCR_MARK_TALL = 1.5; /* its most height, in the run's glyph heights */
constexpr double OCR_MARK_GAP = 0.2;  /* the most gap between its pieces, in the same */
constexpr int32_t OCR_MARK_NEAR = 1;  /* points the joint may lose to its surest letter */
constexpr double OCR_MARK_BAND = 0.8; /* a piece's least height, in its letters' */
constexpr double OCR_MARK_BROAD = 2;  /* its most width beside the rest of an m or a w */
constexpr double OCR_MARK_HIGH = 0.6; /* a high piece's bottom at most, in its letters' band */
constexpr int32_t OCR_MARK_TOUCH = 1; /* white columns between a piece and its letter at most */

/* The points a joint that reads joint may lose to its piece that reads piece: an n with a stem
 * beside it is an m, a u or v with an arm beside it a w, and the wider letter's patterns fit
 * its broken strokes a little less surely than the narrower letter's fit the piece. */
constexpr int32_t OCR_MARK_WIDER = 4;
static int32_t ocrNearOf(char piece, char joint) {
    return (piece == 'n' && joint == 'm') || ((piece == 'u' || piece == 'v') && joint == 'w')
               ? OCR_MARK_WIDER
               : OCR_MARK_NEAR;
}

/* Whether the piece pairs[part[next]] is a bare stem close after column x1. */
static bool ocrStemCloseAfter(const OcrPair* pairs, const std::vector<int32_t>& part, size_t next,
                              double x1) {
    if (next >= part.size()) return false;
    const OcrResult* r = pairs[part[next]].r;
    return ocrFirst(r) && std::strchr("Il1J|", ocrFirst(r)) && r->xmin - x1 - 1 <= OCR_MARK_TOUCH;
}

static bool ocrJoinMarksInRow(OcrPair* pairs, int32_t from, int32_t to, int32_t orientation,
                              bool page) {
    std::vector<double> heights, widths;
    std::vector<int32_t> part;
    for (int32_t k = from; k < to; k++) {
        const OcrResult* r = pairs[k].r;
        if (!ocrTakesPart(r, orientation)) continue;
        part.push_back(k);
        if (r->confidence >= OCR_CELL_SURE && ocrSlotChar(r->label[1]) == 0 &&
            std::isalnum((unsigned char)ocrFirst(r)))
            heights.push_back(ocrHeightOf(r) + 1), widths.push_back(ocrWidth(r) + 1);
    }
    if (int32_t(heights.size()) < OCR_CELL_FEW) return true;
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double h = median(heights), wide = median(widths);
    for (size_t p = 0; p + 1 < part.size(); p++)
        // three pieces about a mark between two letters, else two
        for (int32_t count = 3; count >= 2; count--) {
            if (p + size_t(count) > part.size()) continue;
            const int32_t* at = &part[p];
            int32_t marks = 0, sure = 0;
            char sureCh = 0;
            double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
            bool close = true, stems = true;
            for (int32_t g = 0; g < count; g++) {
                const OcrResult* r = pairs[at[g]].r;
                if (std::isalnum((unsigned char)ocrFirst(r))) {
                    if (r->confidence > sure) sure = r->confidence, sureCh = ocrFirst(r);
                    stems = stems && std::strchr("Il1Jij", ocrFirst(r));
                } else {
                    marks++;
                }
                if (g == 0) {
                    x0 = r->xmin, x1 = r->xmax, y0 = r->ymin, y1 = r->ymax;
                    continue;
                }
                close = close && r->xmin - x1 - 1 <= OCR_MARK_GAP * h;
                x0 = std::fmin(x0, r->xmin), x1 = std::fmax(x1, r->xmax);
                y0 = std::fmin(y0, r->ymin), y1 = std::fmax(y1, r->ymax);
            }
            if (!close || !marks || x1 - x0 + 1 > OCR_MARK_BROAD * wide ||
                y1 - y0 + 1 > OCR_MARK_TALL * h ||
                (count == 3 && std::isalnum((unsigned char)ocrFirst(pairs[at[1]].r))))
                continue;
            // Each mark must look like a piece and not like the mark it reads: it overlaps a
            // letter's columns, stands between two letters, or is as tall as the letters
            // beside it without reaching past them (a real comma or colon is short, a real
            // parenthesis taller).
            double top = 0, bottom = 0;
            bool lettered = false;
            for (int32_t g = 0; g < count; g++) {
                const OcrResult* r = pairs[at[g]].r;
                if (!std::isalnum((unsigned char)ocrFirst(r))) continue;
                top = lettered ? std::fmin(top, r->ymin) : r->ymin;
                bottom = lettered ? std::fmax(bottom, r->ymax) : r->ymax;
                lettered = true;
            }
            const double band = lettered ? bottom - top + 1 : h;
            bool pieces = true, highs = true;
            for (int32_t g = 0; g < count; g++) {
                const OcrResult* r = pairs[at[g]].r;
                if (std::isalnum((unsigned char)ocrFirst(r))) continue;
                const OcrResult* before = g > 0 ? pairs[at[g - 1]].r : nullptr;
                const OcrResult* after = g + 1 < count ? pairs[at[g + 1]].r : nullptr;
                const bool overlaps = (before && std::isalnum((unsigned char)ocrFirst(before)) &&
                                       r->xmin <= before->xmax) ||
                                      (after && std::isalnum((unsigned char)ocrFirst(after)) &&
                                       r->xmax >= after->xmin);
                const bool between = count == 3 && g == 1;
                // a comma or a period stands on the baseline: one touching a letter's side
                // high in its band is the tip of an arm the fax cut off (a w read as m and a
                // comma)
                const bool touches = (before && std::isalnum((unsigned char)ocrFirst(before)) &&
                                      r->xmin - before->xmax - 1 <= OCR_MARK_TOUCH) ||
                                     (after && std::isalnum((unsigned char)ocrFirst(after)) &&
                                      after->xmin - r->xmax - 1 <= OCR_MARK_TOUCH);
                const bool high = page && lettered && std::strchr(".,", ocrFirst(r)) && touches &&
                                  r->ymin >= top - 1 && r->ymax < top + OCR_MARK_HIGH * band;
                const bool tall = ocrHeightOf(r) + 1 >= OCR_MARK_BAND * band &&
                                  (!lettered || (r->ymin >= top - (1 - OCR_MARK_BAND) * band &&
                                                 r->ymax <= bottom + (1 - OCR_MARK_BAND) * band));
                pieces = pieces && (overlaps || between || tall || high);
                highs = highs && (high || tall);
            }
            // a stem or an arm's tip beside the rest of an m or a w makes a joint wider than
            // most, which must read so; a stem close before another is as likely the other
            // half of an n ("scanner" as "n,J")
            const bool broad = x1 - x0 + 1 > OCR_MARK_WIDE * wide;
            if (!pieces || (broad && (!(page && highs && count == 2) ||
                                      ocrStemCloseAfter(pairs, part, p + size_t(count), x1))))
                continue;
            int32_t label[OCR_LABEL_SLOTS] = {}, confidence = 0;
            if (!ocrReadJoint(pairs, at, count, label, &confidence)) return false;
            if (!std::isalnum(label[0] & 0xff) || (broad && !std::strchr("mw", label[0] & 0xff)) ||
                confidence + ocrNearOf(sureCh, char(label[0] & 0xff)) <
                    (sure && !(stems && count == 3) ? sure : OCR_CELL_SURE))
                continue;
            OcrResult* r = pairs[at[0]].r;
            for (int s = 0; s < OCR_LABEL_SLOTS; s++)
                r->label[s] = label[s];
            r->confidence = confidence;
            r->xmin = x0, r->xmax = x1, r->ymin = y0, r->ymax = y1;
            for (int32_t g = 1; g < count; g++)
                pairs[at[g]].r->label[0] = 0;
            p += size_t(count) - 1;
            break;
        }
    return true;
}

/* A set row's thin strokes break by fax between a letter's stems: an n falls into its two
 * stems ("engirseering", a J and a 1) and an m into an n and its last stem ("filrn").  Two
 * neighbouring pieces no higher than the small letters, one of them a bare stem, close beside
 * each other and standing on one baseline, are read again as one glyph and taken so when that
 * reads as a sure letter wider than a stem, as surely as the other piece.  A real i keeps its
 * dot and an l stands taller, so neither is such a stem.  false after ocrFail. */
constexpr double OCR_STEM_GAP = 0.2;      /* white between the pieces at most, in x-heights */
constexpr double OCR_STEM_FOOT = 0.15;    /* their bottoms apart at most, in the same */
constexpr double OCR_STEM_NARROW = 0.6;   /* the joint's least width, in the same */
constexpr double OCR_STEM_BROAD = 1.9;    /* its most width (an m's) */
constexpr double OCR_STEM_LOW = 1.1;      /* a piece's most height, in x-heights */
constexpr double OCR_STEM_CAPITAL = 0.85; /* and in the row's capitals' heights (a row of
                                             capitals has its x-height) */
/* What such a joint is read among: the small letters a broken stroke can leave in pieces. */
constexpr const char* OCR_STEM_JOINTS = "acemnorsuvwxz";

static bool ocrJoinStemsInRow(OcrPair* pairs, int32_t from, int32_t to, int32_t orientation,
                              double xHeight, double capital) {
    std::vector<int32_t> part;
    for (int32_t k = from; k < to; k++)
        if (ocrTakesPart(pairs[k].r, orientation)) part.push_back(k);
    auto bare = [](const OcrResult* r) {
        return ocrFirst(r) && std::strchr("Il1J|", ocrFirst(r)) != nullptr;
    };
    auto low = [&](const OcrResult* r) {
        const double h = r->ymax - r->ymin + 1;
        return ocrSlotChar(r->label[1]) == 0 && std::isalnum((unsigned char)ocrFirst(r)) &&
               h <= OCR_STEM_LOW * xHeight && !(capital > 0 && h > OCR_STEM_CAPITAL * capital);
    };
    for (size_t p = 0; p + 1 < part.size(); p++) {
        OcrResult* a = pairs[part[p]].r;
        OcrResult* b = pairs[part[p + 1]].r;
        // a bare stem close to a piece on its other side may be that one's (an a's stem
        // beside its bowl); an i took its dot and is whole
        auto claims = [&](size_t k, bool after) {
            if (k >= part.size()) return false;
            const OcrResult* r = pairs[part[k]].r;
            const double white = after ? r->xmin - b->xmax - 1 : a->xmin - r->xmax - 1;
            return !std::strchr("ij", ocrFirst(r)) && white <= OCR_MARK_TOUCH;
        };
        if (!low(a) || !low(b) || (!bare(a) && !bare(b)) ||
            (bare(a) && p > 0 && claims(p - 1, false)) || (bare(b) && claims(p + 2, true)) ||
            b->xmin - a->xmax - 1 > OCR_STEM_GAP * xHeight ||
            std::fabs(a->ymax - b->ymax) > OCR_STEM_FOOT * xHeight)
            continue;
        const double x0 = std::fmin(a->xmin, b->xmin), x1 = std::fmax(a->xmax, b->xmax),
                     y0 = std::fmin(a->ymin, b->ymin), y1 = std::fmax(a->ymax, b->ymax);
        if (x1 - x0 + 1 < OCR_STEM_NARROW * xHeight || x1 - x0 + 1 > OCR_STEM_BROAD * xHeight ||
            y1 - y0 + 1 > OCR_STEM_LOW * xHeight)
            continue;
        const int32_t at[2] = {part[p], part[p + 1]};
        int32_t label[OCR_LABEL_SLOTS] = {}, confidence = 0;
        if (!ocrReadJoint(pairs, at, 2, label, &confidence, OCR_STEM_JOINTS)) return false;
        const char ch = char(label[0] & 0xff);
        // a letter piece reads as surely as it is whole; two stems, as a sure glyph
        const int32_t sure =
            std::max({OCR_CELL_SURE, bare(a) ? 0 : a->confidence - ocrNearOf(ocrFirst(a), ch),
                      bare(b) ? 0 : b->confidence - ocrNearOf(ocrFirst(b), ch)});
        if (!ch || confidence < sure) continue;
        for (int s = 0; s < OCR_LABEL_SLOTS; s++)
            a->label[s] = label[s];
        a->confidence = confidence;
        a->xmin = x0, a->xmax = x1, a->ymin = y0, a->ymax = y1;
        b->label[0] = 0;
        p++;
    }
    return true;
}

/* A typewriter's c, e and o differ by a stroke the grid scales away once a fax has thinned
 * them: an e's bar across its middle, a c's opening on the right.  A round letter of a cell
 * whose strokes its reading lacks is read again among the letters they show, and the letter
 * is taken when it reads nearly as surely (a ring read as a degree sign is an o here).  A set
 * row's thin c, e or o, whose serif face a fax thins alike, is read so as well.  A dark copy
 * swells a c's ends towards each other and leaves an opening a fifth of its height; a fax
 * wears an o's side open by a row or two at most. */
constexpr double OCR_ROUND_BAR = 0.5;    /* the bar's ink across the middle columns */
constexpr double OCR_ROUND_OPEN = 0.7;   /* where the opening starts, in widths */
constexpr double OCR_ROUND_GAP = 0.2;    /* the opening's least height, in heights */
constexpr int32_t OCR_ROUND_NEAR = 8;    /* points of confidence the other letter may lose */
constexpr int32_t OCR_ROUND_LEAST = 8;   /* pixels high and wide at least, to tell a stroke */
constexpr double OCR_STEM_WIDE = 0.4;    /* a stem's most width, in widths */
constexpr double OCR_STEM_LEAN = 0.12;   /* its middle's most move, in widths */
constexpr int32_t OCR_STEM_NEAR = 20;    /* points of confidence a stemmed letter may lose to a z */
constexpr int32_t OCR_DOT_PIXELS = 3;    /* a speck, no dot */
constexpr double OCR_DOT_SIZE = 0.45;    /* a dot's larger side at most, in its body's heights */
constexpr double OCR_DOT_GAP = 0.6;      /* its gap to the body at most, in the same */
constexpr double OCR_ROUND_THIN = 0.185; /* a set row's glyph read by its strokes: its stroke at
                                           most, in heights (a bold o's walls fill its middle) */
constexpr double OCR_STEM_SHORT = 1.1;   /* a dotless i's most height, in x-heights */
constexpr double OCR_ROUND_TALL = 1.2;   /* the most height, in the run's x-heights (a zero is
                                            taller) */
constexpr double OCR_ROUND_CAPITAL = 0.9; /* a glyph this high in the run's capitals' heights is
                                            a capital: its bar a G's, no e's */

/* The strokes that tell the round letter pairs[from..to)'s one letter r (a cell's glyph, its
 * pieces the rest) apart: *bar an e's bar across its middle, *open a c's opening on the right.
 * false when the glyph is too small to tell. */
static bool ocrRoundStrokes(const OcrPair* pairs, int32_t from, int32_t to, const OcrResult* r,
                            bool* bar, bool* open, bool* stem) {
    const int32_t x0 = int32_t(std::lround(r->xmin)), y0 = int32_t(std::lround(r->ymin));
    const int32_t w = int32_t(std::lround(r->xmax)) - x0 + 1,
                  h = int32_t(std::lround(r->ymax)) - y0 + 1;
    if (w < OCR_ROUND_LEAST || h < OCR_ROUND_LEAST) return false;
    std::vector<uint8_t> ink(size_t(w) * size_t(h), 0);
    for (int32_t k = from; k < to; k++) {
        const OcrPoint* pts = ocrCharacterPoints(pairs[k].c);
        for (int32_t i = 0; pts && i < pairs[k].c->numPoints; i++) {
            const int32_t x = int32_t(std::lround(pts[i].x)) - x0,
                          y = int32_t(std::lround(pts[i].y)) - y0;
            if (x >= 0 && x < w && y >= 0 && y < h) ink[size_t(y) * size_t(w) + size_t(x)] = 1;
        }
    }
    const int32_t c0 = int32_t(std::ceil(0.2 * w)), c1 = int32_t(std::floor(0.8 * w));
    *bar = false;
    for (int32_t y = int32_t(std::ceil(0.3 * h)); y <= int32_t(0.62 * h); y++) {
        int32_t across = 0;
        for (int32_t x = c0; x <= c1; x++)
            across += ink[size_t(y) * size_t(w) + size_t(x)];
        *bar = *bar || across >= OCR_ROUND_BAR * (c1 - c0 + 1);
    }
    int32_t empty = 0, longest = 0;
    for (int32_t y = int32_t(std::ceil(0.25 * h)); y <= int32_t(0.8 * h); y++) {
        bool any = false;
        for (int32_t x = int32_t(std::ceil(OCR_ROUND_OPEN * w)); x < w; x++)
            any = any || ink[size_t(y) * size_t(w) + size_t(x)];
        empty = any ? 0 : empty + 1;
        longest = std::max(longest, empty);
    }
    *open = longest >= OCR_ROUND_GAP * h;
    // a stem: the middle rows' ink narrow and in one column above and below the middle, where
    // a z's diagonal moves across
    double sum[2] = {0, 0};
    int32_t rows[2] = {0, 0};
    bool narrow = true;
    for (int32_t y = int32_t(std::ceil(0.3 * h)); y <= int32_t(0.7 * h); y++) {
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < w; x++)
            if (ink[size_t(y) * size_t(w) + size_t(x)]) last = x, first = first < 0 ? x : first;
        if (first < 0) continue;
        narrow = narrow && last - first + 1 <= OCR_STEM_WIDE * w;
        const int half = y < 0.5 * h ? 0 : 1;
        sum[half] += 0.5 * (first + last), rows[half]++;
    }
    *stem = narrow && rows[0] >= 2 && rows[1] >= 2 &&
            std::fabs(sum[0] / rows[0] - sum[1] / rows[1]) <= OCR_STEM_LEAN * w;
    return true;
}

/* The median height of pairs[from..to)'s glyphs read surely as one of letters; 0 with fewer
 * than OCR_CELL_FEW. */
static double ocrRunHeightOf(const OcrPair* pairs, int32_t from, int32_t to, int32_t orientation,
                             const char* letters) {
    std::vector<double> heights;
    for (int32_t k = from; k < to; k++) {
        const OcrResult* r = pairs[k].r;
        if (ocrTakesPart(r, orientation) && r->confidence >= OCR_CELL_SURE &&
            ocrSlotChar(r->label[1]) == 0 && std::strchr(letters, ocrFirst(r)))
            heights.push_back(ocrHeightOf(r) + 1);
    }
    if (int32_t(heights.size()) < OCR_CELL_FEW) return 0;
    std::nth_element(heights.begin(), heights.begin() + ptrdiff_t(heights.size() / 2),
                     heights.end());
    return heights[heights.size() / 2];
}

/* The x-height of pairs[from..to): its small letters without ascender or descender. */
static double ocrRunXHeight(const OcrPair* pairs, int32_t from, int32_t to, int32_t orientation) {
    return ocrRunHeightOf(pairs, from, to, orientation, "acemnorsuvwxz");
}

/* The capitals' height of pairs[from..to): its capitals whose small letters differ in shape.
 * A row of capitals has an x-height all the same (its O, C and S read as small letters), as
 * high as this. */
static double ocrRunCapitalHeight(const OcrPair* pairs, int32_t from, int32_t to,
                                  int32_t orientation) {
    return ocrRunHeightOf(pairs, from, to, orientation, "ABDEFHLMNRT");
}

/* Reads r, a glyph of pairs[from..to) (its pieces lying in its box), again among the labels
 * of among, and takes that reading when it is no more than near points less sure.  false
 * after ocrFail. */
static bool ocrReadAgainIn(OcrPair* pairs, int32_t from, int32_t to, OcrResult* r,
                           const char* among, int32_t near) {
    std::vector<OcrPoint> points;
    for (int32_t k = from; k < to; k++) {
        const OcrPoint* pts = ocrCharacterPoints(pairs[k].c);
        if (!pts) return false;
        for (int32_t i = 0; i < pairs[k].c->numPoints; i++)
            if (pts[i].x >= r->xmin - 0.5 && pts[i].x <= r->xmax + 0.5 &&
                pts[i].y >= r->ymin - 0.5 && pts[i].y <= r->ymax + 0.5)
                points.push_back(pts[i]);
    }
    OcrCharacter glyph = {};
    glyph.points = points.data();
    glyph.numPoints = int32_t(points.size());
    IcrPattern* probe = ocrProbeOf(&glyph);
    if (!probe) return true;
    int32_t label[OCR_LABEL_SLOTS] = {}, size = 0, confidence = 0;
    const int found = icrMatchAmong(icrPatternSets, probe, among, 0, icrOrientationMaps, label,
                                    &size, &confidence);
    icrFreePattern(probe);
    if (found && confidence + near >= r->confidence) {
        for (int k = 0; k < OCR_LABEL_SLOTS; k++)
            r->label[k] = label[k];
        r->confidence = confidence;
    }
    return true;
}

/* A bold serif H whose crossbar the fax lost is two stems, the left read I and the right,
 * its serifs worn, J: in a row of capitals an I and a J close beside it, as high as the
 * capitals and level with each other at head and foot, are read again as one glyph among H
 * and taken so when that reads nearly as surely as the less sure stem.  A J hangs its hook
 * below or left of an I's foot, and two I's ("II") read I.  false after ocrFail. */
constexpr double OCR_STEMS_GAP = 0.15;  /* the stems' most gap, in capitals' heights */
constexpr double OCR_STEMS_LEVEL = 0.1; /* their heads' and feet's most offset, in the same */

static bool ocrStemsOfH(OcrPair* pairs, int32_t from, int32_t to, int32_t orientation,
                        double capital) {
    int32_t before = -1;
    for (int32_t k = from; k < to; k++) {
        if (!ocrTakesPart(pairs[k].r, orientation)) continue;
        const int32_t left = before;
        before = k;
        if (left < 0) continue;
        OcrResult *a = pairs[left].r, *b = pairs[k].r;
        if (ocrFirst(a) != 'I' || ocrFirst(b) != 'J' || ocrSlotChar(a->label[1]) != 0 ||
            ocrSlotChar(b->label[1]) != 0 || b->xmin - a->xmax - 1 > OCR_STEMS_GAP * capital ||
            std::fabs(a->ymin - b->ymin) > OCR_STEMS_LEVEL * capital ||
            std::fabs(a->ymax - b->ymax) > OCR_STEMS_LEVEL * capital ||
            a->ymax - a->ymin + 1 < OCR_ROUND_CAPITAL * capital ||
            b->ymax - b->ymin + 1 < OCR_ROUND_CAPITAL * capital)
            continue;
        OcrResult joint = *a;
        joint.xmax = b->xmax;
        joint.ymin = std::fmin(a->ymin, b->ymin), joint.ymax = std::fmax(a->ymax, b->ymax);
        joint.confidence = std::min(a->confidence, b->confidence);
        if (!ocrReadAgainIn(pairs, left, k + 1, &joint, "H", OCR_ROUND_NEAR)) return false;
        if (ocrFirst(&joint) != 'H') continue;
        *a = joint;
        for (int32_t g = left + 1; g <= k; g++)
            pairs[g].r->label[0] = 0;
        before = -1;
    }
    return true;
}

/* Whether the glyph r (its character pairs[k]) has a bar across its middle between its sides:
 * a row of the middle band inked across OCR_BAR_ACROSS of the columns 0.3 to 0.7 of its width,
 * which an N's or n's diagonal or arch never fills.  false also after ocrFail (*failed). */
constexpr double OCR_BAR_INNER = 0.3;
constexpr double OCR_BAR_ACROSS = 0.9;

static bool ocrBarAcross(const OcrPair& pair, const OcrResult* r, bool* failed) {
    const int32_t x0 = int32_t(std::lround(r->xmin)), y0 = int32_t(std::lround(r->ymin));
    const int32_t w = int32_t(std::lround(r->xmax)) - x0 + 1,
                  h = int32_t(std::lround(r->ymax)) - y0 + 1;
    if (w < OCR_ROUND_LEAST || h < OCR_ROUND_LEAST) return false;
    std::vector<uint8_t> ink(size_t(w) * size_t(h), 0);
    const OcrPoint* pts = ocrCharacterPoints(pair.c);
    if (!pts) return !(*failed = true);
    for (int32_t i = 0; i < pair.c->numPoints; i++) {
        const int32_t x = int32_t(std::lround(pts[i].x)) - x0,
                      y = int32_t(std::lround(pts[i].y)) - y0;
        if (x >= 0 && x < w && y >= 0 && y < h) ink[size_t(y) * size_t(w) + size_t(x)] = 1;
    }
    const int32_t c0 = int32_t(std::ceil(OCR_BAR_INNER * w)),
                  c1 = int32_t(std::floor((1 - OCR_BAR_INNER) * w));
    for (int32_t y = int32_t(std::ceil(0.3 * h)); y <= int32_t(0.62 * h) && c1 >= c0; y++) {
        int32_t across = 0;
        for (int32_t x = c0; x <= c1; x++)
            across += ink[size_t(y) * size_t(w) + size_t(x)];
        if (across >= OCR_BAR_ACROSS * (c1 - c0 + 1)) return true;
    }
    return false;
}

/* A typewriter's M hangs its V from the tops of its stems, an H joins its stems only at its
 * bar: a dark copy that fills the M's V where it meets the middle leaves an H with stems wider
 * at the top than at the foot.  An H of a typewritten run whose stems are both, by their
 * medians, at least OCR_M_WIDER columns wider in the upper band (0.1 to 0.35 of its height)
 * than in the lower (0.65 to 0.9) is read again among M, taken nearly as surely.  false after
 * ocrFail. */
constexpr int32_t OCR_M_WIDER = 2;

static bool ocrHsOfM(OcrPair* pairs, int32_t from, int32_t to) {
    for (int32_t k = from; k < to; k++) {
        OcrResult* r = pairs[k].r;
        if (!ocrTakesPart(r, 0) || !ocrSingle(r, 'H')) continue;
        const int32_t x0 = int32_t(std::lround(r->xmin)), y0 = int32_t(std::lround(r->ymin));
        const int32_t w = int32_t(std::lround(r->xmax)) - x0 + 1,
                      h = int32_t(std::lround(r->ymax)) - y0 + 1;
        if (w < OCR_ROUND_LEAST || h < OCR_ROUND_LEAST) continue;
        std::vector<uint8_t> ink(size_t(w) * size_t(h), 0);
        const OcrPoint* pts = ocrCharacterPoints(pairs[k].c);
        if (!pts) return false;
        for (int32_t i = 0; i < pairs[k].c->numPoints; i++) {
            const int32_t x = int32_t(std::lround(pts[i].x)) - x0,
                          y = int32_t(std::lround(pts[i].y)) - y0;
            if (x >= 0 && x < w && y >= 0 && y < h) ink[size_t(y) * size_t(w) + size_t(x)] = 1;
        }
        // the widths of the runs of ink a row starts and ends with, by their medians over a band
        auto stems = [&](double top, double foot, int32_t* left, int32_t* right) {
            std::vector<int32_t> lefts, rights;
            for (int32_t y = int32_t(std::ceil(top * h)); y <= int32_t(foot * h) && y < h; y++) {
                const uint8_t* row = &ink[size_t(y) * size_t(w)];
                int32_t a = 0, b = w - 1;
                while (a < w && !row[a])
                    a++;
                while (b >= 0 && !row[b])
                    b--;
                if (a > b) continue;
                int32_t l = a, e = b;
                while (l <= b && row[l])
                    l++;
                while (e >= a && row[e])
                    e--;
                lefts.push_back(l - a), rights.push_back(b - e);
            }
            if (lefts.empty()) return false;
            std::sort(lefts.begin(), lefts.end()), std::sort(rights.begin(), rights.end());
            *left = lefts[lefts.size() / 2], *right = rights[rights.size() / 2];
            return true;
        };
        int32_t topLeft = 0, topRight = 0, footLeft = 0, footRight = 0;
        if (!stems(0.1, 0.35, &topLeft, &topRight) || !stems(0.65, 0.9, &footLeft, &footRight) ||
            topLeft < footLeft + OCR_M_WIDER || topRight < footRight + OCR_M_WIDER)
            continue;
        if (!ocrReadAgainIn(pairs, k, k + 1, r, "M", OCR_ROUND_NEAR)) return false;
    }
    return true;
}

/* An n stands at the small letters' height: a glyph of a run of capitals read n as high as
 * they (capital), with a bar across its middle, is a bold serif H whose serifs the grid took
 * for an arch ("TNE" once the word stage sizes it), and is read again among H, taken nearly as
 * surely.  false after ocrFail. */
static bool ocrTallNs(OcrPair* pairs, int32_t from, int32_t to, double capital) {
    for (int32_t k = from; k < to; k++) {
        OcrResult* r = pairs[k].r;
        if (!ocrTakesPart(r, 0) || ocrFirst(r) != 'n' || ocrSlotChar(r->label[1]) != 0 ||
            r->ymax - r->ymin + 1 < OCR_ROUND_CAPITAL * capital)
            continue;
        bool failed = false;
        const bool bar = ocrBarAcross(pairs[k], r, &failed);
        if (failed) return false;
        if (!bar) continue;
        if (!ocrReadAgainIn(pairs, k, k + 1, r, "H", OCR_ROUND_NEAR)) return false;
    }
    return true;
}

/* An r stands at the small letters' height: a glyph of the run pairs[from..to) read r as high
 * as its capitals (capital) is a capital, most often a narrow bold F ("OR" for "OF"), and is
 * read again among the capitals of its shape.  false after ocrFail. */
static bool ocrTallRs(OcrPair* pairs, int32_t from, int32_t to, double capital) {
    for (int32_t k = from; k < to; k++) {
        OcrResult* r = pairs[k].r;
        if (ocrTakesPart(r, 0) && ocrFirst(r) == 'r' && ocrSlotChar(r->label[1]) == 0 &&
            r->ymax - r->ymin + 1 >= OCR_ROUND_CAPITAL * capital &&
            !ocrReadAgainIn(pairs, k, k + 1, r, "FPR", OCR_ROUND_NEAR))
            return false;
    }
    return true;
}

/* Reads a cell's round letter again by its strokes (see ocrRoundStrokes).  false after
 * ocrFail. */
static bool ocrRoundInCell(OcrPair* pairs, int32_t from, int32_t to, int32_t orientation,
                           double xHeight, double capital) {
    OcrResult* r = nullptr;
    for (int32_t k = from; k < to; k++)
        if (ocrTakesPart(pairs[k].r, orientation)) {
            if (r) return true;
            r = pairs[k].r;
        }
    if (!r) return true;
    // a ring as high as the row's small letters is an o the classifier took for a degree sign
    const uint8_t b0 = uint8_t(r->label[0]), b1 = uint8_t(r->label[1]), b2 = uint8_t(r->label[2]);
    const bool degree = (b0 == 0xb0 && !b1) || (b0 == 0xc2 && b1 == 0xb0 && !b2);
    const char ch = degree ? 'o' : ocrFirst(r);
    if (!ch || !std::strchr("oceZzx", ch) || (!degree && ocrSlotChar(r->label[1]) != 0))
        return true;
    const bool round = std::strchr("oce", ch);
    bool bar = false, open = false, stem = false;
    if ((round && r->ymax - r->ymin + 1 > OCR_ROUND_TALL * xHeight) ||
        !ocrRoundStrokes(pairs, from, to, r, &bar, &open, &stem))
        return true;
    // an o open on the right is a c, one with a bar an e; a c with a bar is an e; a z or an x
    // with a stem where its diagonals should be is a typewriter's r or i, serifs at its head
    // and foot (an i whose dot stood too far to join it)
    std::string among;
    if (ch == 'o' && open) among += 'c';
    // a bar in a glyph as high as the row's capitals is a G's (an e would be an E there)
    const bool low = !(capital > 0) || r->ymax - r->ymin + 1 < OCR_ROUND_CAPITAL * capital;
    if (round && ch != 'e' && bar && low) among += 'e';
    if (round && bar && !low) among += 'G';
    if (!round && stem) among += "ri";
    if (among.empty()) return true;
    return ocrReadAgainIn(pairs, from, to, r, among.c_str(),
                          round ? OCR_ROUND_NEAR : OCR_STEM_NEAR);
}

/* A speck of the copy's or the fax's noise fused onto the top of a small letter raises its box
 * a row above the row's small letters, and the letter, scaled to that box, reads as another:
 * a dark copy's a reads e.  An e taller than the run's x-height whose top row holds a speck
 * over a stroke is read again without that row among the small letters, and taken so where
 * that reads another letter more surely.  false after ocrFail. */
constexpr int32_t OCR_SPECK_TOP = 2;   /* the speck's most pixels in the top row */
constexpr int32_t OCR_SPECK_UNDER = 3; /* the least pixels of the stroke in the row under it */

static bool ocrSpeckOnTop(OcrPair* pairs, int32_t from, int32_t to, OcrResult* r, double xHeight) {
    const double h = ocrHeightOf(r) + 1;
    if (!ocrSingle(r, 'e') || !(h > xHeight) || h > OCR_ROUND_TALL * xHeight) return true;
    const int32_t y0 = int32_t(std::lround(r->ymin));
    int32_t top = 0, under = 0;
    for (int32_t k = from; k < to; k++) {
        const OcrPoint* pts = ocrCharacterPoints(pairs[k].c);
        if (!pts) return false;
        for (int32_t i = 0; i < pairs[k].c->numPoints; i++) {
            const int32_t y = int32_t(std::lround(pts[i].y));
            top += y == y0, under += y == y0 + 1;
        }
    }
    if (top > OCR_SPECK_TOP || under < OCR_SPECK_UNDER) return true;
    OcrResult lower = *r;
    lower.ymin = y0 + 1;
    if (!ocrReadAgainIn(pairs, from, to, &lower, "acemnorsuvwxz", -1)) return false;
    if (ocrFirst(&lower) != 'e') *r = lower;
    return true;
}

/* A typewriter sets no capital after a small letter of its word: a capital in the cell after
 * a small letter's is a worn small letter whose telling stroke broke (a t without its bar read
 * as L, an e as E), and is read again among the small letters.  The capitals whose small
 * letter has their shape, and I (an l), the word stage tells by size; a 1 there is an i or
 * an l (a fax's rows join the i's dot to its stem).  false after ocrFail. */
static bool ocrCapitalsInWords(OcrPair* pairs, int32_t from, int32_t to, const OcrCells& cells) {
    const OcrResult* before = nullptr;
    double beforeCell = 0;
    for (int32_t k = from; k < to; k++) {
        OcrResult* r = pairs[k].r;
        if (!ocrTakesPart(r, 0)) continue;
        double last = 0;
        const double cell = ocrCellOf(cells, r, &last);
        const char ch = ocrFirst(r), b = before ? ocrFirst(before) : 0;
        if (((ch >= 'A' && ch <= 'Z' && !std::strchr("CIKOPSUVWXZ", ch)) || ch == '1') &&
            ocrSlotChar(r->label[1]) == 0 && cell == last && b >= 'a' && b <= 'z' &&
            ocrSlotChar(before->label[1]) == 0 && cell == beforeCell + 1 &&
            !ocrReadAgainIn(pairs, from, to, r, ch == '1' ? "il" : "abcdefghijklmnopqrstuvwxyz",
                            OCR_STEM_NEAR))
            return false;
        before = r, beforeCell = last;
    }
    return true;
}

/* A typewriter sets a number's figures in cells side by side, all as high as its capitals.  In
 * a word of figures (a run of cells holding figures and the letters a dark copy makes of them,
 * OCR_FIGURES_SURE of them sure figures other than a 1, which any bare stem reads as), a small
 * round letter as high as the word's figures is a figure whose counter the swelling closed (a
 * dotted zero read e), and a capital between two figures is one whose strokes it joined (an 8 read
 * S): each is read again among the figures.  A capital before or after the figures is a code's
 * letter and stays ("S10", "2041-B").  false after ocrFail. */
constexpr int32_t OCR_FIGURES_SURE = 1;         /* a word of figures' least sure figures */
constexpr double OCR_FIGURES_HIGH = 0.9;        /* a small letter's least height, in its figures' */
constexpr int32_t OCR_FIGURE_NEAR = 8;          /* points of confidence the figure may lose */
constexpr const char* OCR_FIGURE_SMALL = "oes"; /* small letters a figure is read as */
constexpr const char* OCR_FIGURE_CAPITAL = "OQDESBZ"; /* capitals a figure is read as */

static bool ocrFiguresInWords(OcrPair* pairs, int32_t from, int32_t to, const OcrCells& cells) {
    std::vector<OcrResult*> word;
    auto figure = [](const OcrResult* r) { return std::isdigit((unsigned char)ocrFirst(r)) != 0; };
    auto flush = [&]() {
        std::vector<double> heights;
        for (const OcrResult* r : word)
            if (figure(r) && ocrFirst(r) != '1' && r->confidence >= OCR_CELL_SURE)
                heights.push_back(ocrHeightOf(r) + 1);
        const int32_t n = int32_t(word.size());
        if (int32_t(heights.size()) >= OCR_FIGURES_SURE) {
            std::sort(heights.begin(), heights.end());
            const double high = heights[heights.size() / 2];
            for (int32_t k = 0; k < n; k++) {
                OcrResult* r = word[size_t(k)];
                const char ch = ocrFirst(r);
                const bool small = std::strchr(OCR_FIGURE_SMALL, ch) &&
                                   ocrHeightOf(r) + 1 >= OCR_FIGURES_HIGH * high;
                const bool between = std::strchr(OCR_FIGURE_CAPITAL, ch) && k > 0 && k + 1 < n &&
                                     figure(word[size_t(k - 1)]) && figure(word[size_t(k + 1)]);
                if ((small || between) &&
                    !ocrReadAgainIn(pairs, from, to, r, "0123456789", OCR_FIGURE_NEAR))
                    return false;
            }
        }
        word.clear();
        return true;
    };
    double lastCell = 0;
    for (int32_t k = from; k < to; k++) {
        OcrResult* r = pairs[k].r;
        if (!ocrTakesPart(r, 0)) continue;
        double last = 0;
        const double cell = ocrCellOf(cells, r, &last);
        const char ch = ocrFirst(r);
        const bool single = ocrSlotChar(r->label[1]) == 0 && cell == last;
        const bool like = std::strchr(OCR_FIGURE_SMALL, ch) || std::strchr(OCR_FIGURE_CAPITAL, ch);
        if (!word.empty() && cell != lastCell + 1 && !flush()) return false;
        lastCell = last;
        if (!single || !(figure(r) || like)) {
            if (!flush()) return false;
            continue;
        }
        word.push_back(r);
    }
    return flush();
}

constexpr double OCR_T_FOOT = 0.7; /* where a t's foot starts, in heights from its top */

/* The median height of the sure ascenders of pairs[from..to); 0 with fewer than
 * OCR_CELL_FEW - 1. */
static double ocrAscenderHeight(const OcrPair* pairs, int32_t from, int32_t to,
                                int32_t orientation) {
    std::vector<double> ascenders;
    for (int32_t k = from; k < to; k++) {
        const OcrResult* r = pairs[k].r;
        if (ocrTakesPart(r, orientation) && r->confidence >= OCR_CELL_SURE &&
            ocrSlotChar(r->label[1]) == 0 && std::strchr("bdhk", ocrFirst(r)))
            ascenders.push_back(ocrHeightOf(r) + 1);
    }
    if (int32_t(ascenders.size()) < OCR_CELL_FEW - 1) return 0;
    std::nth_element(ascenders.begin(), ascenders.begin() + ptrdiff_t(ascenders.size() / 2),
                     ascenders.end());
    return ascenders[ascenders.size() / 2];
}

/* A typewriter's t stands lower than its ascenders and crosses its stem with a bar at the
 * small letters' height: a glyph of the run pairs[from..to) read t, as high as the run's sure
 * ascenders (b, d, h, k), whose stem has nothing to its right above its foot and an arm to
 * its left at its top is an l whose tail curls right like a t's foot (a worn t that lost its
 * bar stands as high by standard fax, and has no arm).  pageTall: the page's ascender height, for a
 * run without ascenders of its own.  false after ocrFail. */
static bool ocrTallTs(OcrPair* pairs, int32_t from, int32_t to, int32_t orientation,
                      double pageTall) {
    double tall = ocrAscenderHeight(pairs, from, to, orientation);
    if (!(tall > 0)) tall = pageTall;
    if (!(tall > 0)) return true;
    for (int32_t k = from; k < to; k++) {
        OcrResult* r = pairs[k].r;
        if (!ocrTakesPart(r, orientation) || ocrFirst(r) != 't' || ocrSlotChar(r->label[1]) != 0 ||
            ocrHeightOf(r) + 1 < tall)
            continue;
        const int32_t x0 = int32_t(std::lround(r->xmin)), y0 = int32_t(std::lround(r->ymin));
        const int32_t w = int32_t(std::lround(r->xmax)) - x0 + 1,
                      h = int32_t(std::lround(r->ymax)) - y0 + 1;
        if (w < 3 || h < OCR_ROUND_LEAST) continue;
        std::vector<int32_t> right(size_t(h), -1), left(size_t(h), w);
        const OcrPoint* pts = ocrCharacterPoints(pairs[k].c);
        if (!pts) return false;
        for (int32_t p = 0; p < pairs[k].c->numPoints; p++) {
            const int32_t x = int32_t(std::lround(pts[p].x)) - x0,
                          y = int32_t(std::lround(pts[p].y)) - y0;
            if (y >= 0 && y < h)
                right[size_t(y)] = std::max(right[size_t(y)], x),
                left[size_t(y)] = std::min(left[size_t(y)], x);
        }
        // the stem's edges: the medians of the rows above the foot
        const int32_t foot = int32_t(OCR_T_FOOT * h);
        std::vector<int32_t> rights, lefts;
        for (int32_t y = 0; y < foot; y++)
            if (right[size_t(y)] >= 0)
                rights.push_back(right[size_t(y)]), lefts.push_back(left[size_t(y)]);
        if (rights.size() < 3) continue;
        auto median = [](std::vector<int32_t>& v) {
            std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
            return v[v.size() / 2];
        };
        const int32_t stemRight = median(rights), stemLeft = median(lefts);
        // a t's bar reaches right of its stem; an l's arm reaches left at its top
        bool bar = false, arm = false;
        for (int32_t y = 0; y < foot; y++)
            bar = bar || right[size_t(y)] > stemRight + 1;
        for (int32_t y = 0; y < h / 4; y++)
            arm = arm || (right[size_t(y)] >= 0 && left[size_t(y)] < stemLeft - 1);
        if (bar || !arm) continue;
        for (int s = 0; s < OCR_LABEL_SLOTS; s++)
            r->label[s] = s == 0 ? 'l' : 0;
    }
    return true;
}

/* A typewriter's i stands in its cell as a body of the small letters' height, its serifs at
 * head and foot (read as r, l or 1), under a dot the pieces' join left apart; such a body
 * takes the dot and is an i, and so is a body read l or I whose dot the fax lost.
 * pairs[from..to) is the run, r the body. */
static void ocrDotInCell(OcrPair* pairs, int32_t from, int32_t to, OcrResult* r, double xHeight) {
    const double h = r->ymax - r->ymin + 1;
    if (ocrSlotChar(r->label[1]) != 0 || !std::strchr("rl1I", ocrFirst(r)) ||
        h > OCR_ROUND_TALL * xHeight)
        return;
    for (int32_t k = from; k < to; k++) {
        OcrResult* d = pairs[k].r;
        if (d == r || d->orientation != r->orientation) continue;
        const double dw = d->xmax - d->xmin + 1, dh = d->ymax - d->ymin + 1,
                     middle = (d->xmin + d->xmax) / 2, gap = r->ymin - d->ymax - 1;
        if (pairs[k].c->numPoints <= OCR_DOT_PIXELS || std::fmax(dw, dh) >= OCR_DOT_SIZE * h ||
            gap < 0 || gap > OCR_DOT_GAP * h || middle < r->xmin || middle > r->xmax)
            continue;
        for (int s = 0; s < OCR_LABEL_SLOTS; s++)
            r->label[s] = s == 0 ? 'i' : 0;
        r->ymin = d->ymin;
        r->xmin = std::fmin(r->xmin, d->xmin), r->xmax = std::fmax(r->xmax, d->xmax);
        d->label[0] = 0;
        return;
    }
    // no dot left: a stem no taller than the small letters is no l or I but an i whose dot
    // the fax lost (a 1 of a face with tall small letters is as short)
    if (std::strchr("lI", ocrFirst(r)) && h >= OCR_CELL_LOW * xHeight &&
        h <= OCR_STEM_SHORT * xHeight)
        for (int s = 0; s < OCR_LABEL_SLOTS; s++)
            r->label[s] = s == 0 ? 'i' : 0;
}

/* The legs of the glyph of points pts[0..count) in box r: the strokes most of its rows from
 * 0.6 to 0.9 of its height cross (an r stands on one, an n on two). */
static int32_t ocrLegsBelow(const OcrPoint* pts, int32_t count, const OcrResult* r) {
    const int32_t x0 = int32_t(std::lround(r->xmin)), y0 = int32_t(std::lround(r->ymin));
    const int32_t w = int32_t(std::lround(r->xmax)) - x0 + 1,
                  h = int32_t(std::lround(r->ymax)) - y0 + 1;
    if (w < 1 || h < 1) return 0;
    std::vector<uint8_t> ink(size_t(w) * size_t(h), 0);
    for (int32_t i = 0; i < count; i++) {
        const int32_t x = int32_t(std::lround(pts[i].x)) - x0,
                      y = int32_t(std::lround(pts[i].y)) - y0;
        if (x >= 0 && x < w && y >= 0 && y < h) ink[size_t(y) * size_t(w) + size_t(x)] = 1;
    }
    std::vector<int32_t> crossed;
    for (int32_t y = int32_t(0.6 * h); y <= int32_t(0.9 * h) && y < h; y++) {
        int32_t runs = 0;
        for (int32_t x = 0; x < w; x++)
            runs += ink[size_t(y) * size_t(w) + size_t(x)] &&
                    (x == 0 || !ink[size_t(y) * size_t(w) + size_t(x - 1)]);
        crossed.push_back(runs);
    }
    if (crossed.empty()) return 0;
    std::nth_element(crossed.begin(), crossed.begin() + ptrdiff_t(crossed.size() / 2),
                     crossed.end());
    return crossed[crossed.size() / 2];
}

/* A set face's r and i can touch, and the classifier reads the pair as an n ("Engineenng"),
 * or as an m where the r's arm is wide ("pmnt"): an n or m with a dot of its own above its
 * right stem, the dot left apart, is an r (an m's rest an n where it stands on two legs: an n
 * and an i touch so too) and an i.  The glyph keeps the columns left of the dot, and the dot takes
 * the stem below it as an i.  pairs[from..to) is the run, xHeight its x-height.  false after
 * ocrFail. */
constexpr double OCR_RI_STEM = 0.35; /* the dot's middle from the n's right side, in widths */

static bool ocrTouchingRi(OcrPair* pairs, int32_t from, int32_t to, int32_t orientation,
                          double xHeight) {
    for (int32_t k = from; k < to; k++) {
        OcrResult* n = pairs[k].r;
        const char was = ocrFirst(n);
        if (!ocrTakesPart(n, orientation) || (was != 'n' && was != 'm') ||
            ocrSlotChar(n->label[1]) != 0 || n->ymax - n->ymin + 1 > OCR_ROUND_TALL * xHeight)
            continue;
        const double w = n->xmax - n->xmin + 1, h = n->ymax - n->ymin + 1;
        for (int32_t d = from; d < to; d++) {
            OcrResult* dot = pairs[d].r;
            if (d == k || dot->orientation != orientation ||
                (ocrFirst(dot) && ocrFirst(dot) != '.'))
                continue;
            const double dw = dot->xmax - dot->xmin + 1, dh = dot->ymax - dot->ymin + 1,
                         middle = (dot->xmin + dot->xmax) / 2, gap = n->ymin - dot->ymax - 1;
            if (pairs[d].c->numPoints <= OCR_DOT_PIXELS || std::fmax(dw, dh) >= OCR_DOT_SIZE * h ||
                gap < 0 || gap > OCR_DOT_GAP * h || middle > n->xmax ||
                middle < n->xmax - OCR_RI_STEM * w)
                continue;
            // no other glyph holds the dot (a joined i's box takes its dot)
            bool held = false;
            for (int32_t o = from; o < to && !held; o++)
                held = o != k && o != d && ocrTakesPart(pairs[o].r, orientation) &&
                       pairs[o].r->xmin <= dot->xmin && pairs[o].r->xmax >= dot->xmax &&
                       pairs[o].r->ymin <= dot->ymin && pairs[o].r->ymax >= dot->ymax;
            if (held) continue;
            for (int s = 0; s < OCR_LABEL_SLOTS; s++)
                n->label[s] = s == 0 ? 'r' : 0, dot->label[s] = s == 0 ? 'i' : 0;
            dot->confidence = n->confidence;
            dot->xmax = n->xmax, dot->ymax = n->ymax;
            n->xmax = std::fmax(n->xmin, dot->xmin - 1);
            if (was == 'm') {
                const OcrPoint* pts = ocrCharacterPoints(pairs[k].c);
                if (!pts) return false;
                if (ocrLegsBelow(pts, pairs[k].c->numPoints, n) >= 2) n->label[0] = 'n';
            }
            break;
        }
    }
    return true;
}

/* The stroke weight of the run pairs[from..to): the median stroke width of its glyphs read
 * surely as one of the stemmed small letters, in the run's pitches (pitch, which the face's
 * size sets and no swelling moves); 0 with fewer than OCR_CELL_FEW.  A dark copy swells a
 * row's strokes, a fax thins and breaks them. */
static double ocrRunWeight(const OcrPair* pairs, int32_t from, int32_t to, double pitch) {
    std::vector<double> widths;
    for (int32_t k = from; k < to; k++) {
        const OcrResult* r = pairs[k].r;
        if (ocrTakesPart(r, 0) && r->confidence >= OCR_CELL_SURE && ocrSlotChar(r->label[1]) == 0 &&
            std::strchr("hilnu", ocrFirst(r)))
            widths.push_back(ocrShapeOf(pairs[k].c, 0).stroke * (r->ymax - r->ymin + 1));
    }
    if (int32_t(widths.size()) < OCR_CELL_FEW) return 0;
    std::nth_element(widths.begin(), widths.begin() + ptrdiff_t(widths.size() / 2), widths.end());
    return widths[widths.size() / 2] / pitch;
}

/* A dark copy fills the white between a typewriter's m's arches and leaves a block on three
 * stems, which the classifier reads as a period: in a row whose strokes swelled (its weight at
 * least OCR_M_SWOLLEN), a glyph read '.' as high as the row's small letters, most of a cell
 * wide and standing on three legs is read again among m.  By fax a worn w, e or a can stand
 * so too, but there the strokes weigh less: the heaviest typewriter face's rows weigh 0.165
 * to 0.19 by dark copy, 0.14 to 0.165 by fax and up to 0.175 by scanner (a short row's few
 * glyphs stray).  false after ocrFail. */
constexpr double OCR_M_SWOLLEN = 0.17;
constexpr double OCR_M_WIDE = 0.7; /* its least width, in the run's pitches */

static bool ocrBlocksOfM(OcrPair* pairs, int32_t from, int32_t to, const OcrCells& cells,
                         double xHeight) {
    double weight = -1;
    for (int32_t k = from; k < to; k++) {
        OcrResult* r = pairs[k].r;
        const double h = r->ymax - r->ymin + 1, w = r->xmax - r->xmin + 1;
        if (!ocrTakesPart(r, 0) || !ocrSingle(r, '.') || h < OCR_CELL_LOW * xHeight ||
            h > OCR_ROUND_TALL * xHeight || w < OCR_M_WIDE * cells.pitch)
            continue;
        if (weight < 0) weight = ocrRunWeight(pairs, from, to, cells.pitch);
        const OcrPoint* pts = ocrCharacterPoints(pairs[k].c);
        if (!pts) return false;
        if (weight < OCR_M_SWOLLEN || ocrLegsBelow(pts, pairs[k].c->numPoints, r) != 3) continue;
        if (!ocrReadAgainIn(pairs, k, k + 1, r, "m", OCR_CELL_SURE)) return false;
    }
    return true;
}

/* The pitch and size of the page's typewritten rows: the median of its runs' that show
 * cells of their own; none when none does. */
OcrCells ocrPageCells(const OcrPair* pairs, int32_t n, int32_t orientation) {
    std::vector<double> pitches, heights;
    for (int32_t i = 0; i < n;) {
        if (!ocrTakesPart(pairs[i].r, orientation)) {
            i++;
            continue;
        }
        const OcrCells cells = ocrRunCells(pairs, n, i, orientation, {});
        if (cells.pitch > 0) pitches.push_back(cells.pitch), heights.push_back(cells.height);
        i = ocrRunEnd(pairs, n, i, orientation);
    }
    if (pitches.empty()) return {};
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    OcrCells page;
    page.pitch = median(pitches);
    page.height = median(heights);
    return page;
}

/* A typewriter sets one glyph a cell: the pieces of a row that share a cell are one glyph
 * whose thin strokes broke, a dot or a comma among them as much as a letter ("the" read as
 * "tl,e", "will" as "J.l.").  The i's dot and the colon are joined before.  false after
 * ocrFail. */
bool ocrJoinInCells(OcrPair* pairs, int32_t n, int32_t orientation, const OcrCells& page) {
    if (!icrPatternSets || !icrOrientationMaps) return true;
    const double pageX = page.pitch > 0 ? ocrRunXHeight(pairs, 0, n, orientation) : 0,
                 pageTall = page.pitch > 0 ? ocrAscenderHeight(pairs, 0, n, orientation) : 0;
    for (int32_t i = 0; i < n;) {
        if (!ocrTakesPart(pairs[i].r, orientation)) {
            i++;
            continue;
        }
        const int32_t end = ocrRunEnd(pairs, n, i, orientation);
        const OcrCells cells = ocrRunCells(pairs, n, i, orientation, page);
        // a run of few small letters ("J. R. Whitfield") in the page's cells has its x-height
        const bool onPage = cells.pitch > 0 && page.pitch > 0 &&
                            std::fabs(cells.pitch - page.pitch) <= OCR_CELL_FIT * page.pitch;
        double xHeight = ocrRunXHeight(pairs, i, end, orientation);
        if (!(xHeight > 0) && onPage) xHeight = pageX;
        const double capital = ocrRunCapitalHeight(pairs, i, end, orientation);
        if (orientation == 0 && capital > 0 && !ocrTallRs(pairs, i, end, capital)) return false;
        if (orientation == 0 && capital > 0 && !ocrStemsOfH(pairs, i, end, orientation, capital))
            return false;
        if (orientation == 0 && capital > 0 && !ocrTallNs(pairs, i, end, capital)) return false;
        // a set row of a page, not a label (as many pieces as a typewritten run needs glyphs)
        int32_t parts = 0;
        for (int32_t k = i; cells.proportional && k < end; k++)
            parts += ocrTakesPart(pairs[k].r, orientation);
        if (orientation == 0 && !(cells.pitch > 0) &&
            !ocrJoinMarksInRow(pairs, i, end, orientation, parts >= OCR_CELL_ANCHORS))
            return false;
        // a set row of a page, not a label: as many glyphs as a typewritten run needs
        int32_t glyphs = 0;
        for (int32_t k = i; cells.pitch <= 0 && k < end; k++)
            glyphs += ocrTakesPart(pairs[k].r, orientation);
        for (int32_t k = i;
             glyphs >= OCR_CELL_ANCHORS && orientation == 0 && xHeight > 0 && k < end; k++)
            if (ocrTakesPart(pairs[k].r, orientation) && std::strchr("oce", ocrFirst(pairs[k].r)) &&
                ocrShapeOf(pairs[k].c, orientation).stroke < OCR_ROUND_THIN &&
                !ocrRoundInCell(pairs, k, k + 1, orientation, xHeight, capital))
                return false;
        for (int32_t k = i; cells.pitch > 0 && k < end;) {
            double last = 0;
            if (!ocrTakesPart(pairs[k].r, orientation) ||
                ocrCellOf(cells, pairs[k].r, &last) != last) {
                k++;
                continue;
            }
            const double cell = last;
            int32_t to = k + 1, pieces = 1;
            for (; to < end; to++) {
                if (!ocrTakesPart(pairs[to].r, orientation)) continue;
                double l = 0;
                if (ocrCellOf(cells, pairs[to].r, &l) != cell || l != cell) break;
                pieces++;
            }
            if (pieces > 1 && !ocrJoinCell(pairs, k, to, orientation, cells)) return false;
            if (orientation == 0 && xHeight > 0 &&
                !ocrRoundInCell(pairs, k, to, orientation, xHeight, capital))
                return false;
            for (int32_t b = k; orientation == 0 && xHeight > 0 && b < to; b++)
                if (ocrTakesPart(pairs[b].r, orientation)) {
                    if (!ocrSpeckOnTop(pairs, k, to, pairs[b].r, xHeight)) return false;
                    ocrDotInCell(pairs, i, end, pairs[b].r, xHeight);
                }
            k = to;
        }
        if (orientation == 0 && cells.proportional && glyphs >= OCR_CELL_ANCHORS &&
            !ocrFiguresInRow(pairs, i, end, orientation))
            return false;
        if (orientation == 0 && cells.proportional && glyphs >= OCR_CELL_ANCHORS && xHeight > 0 &&
            !ocrJoinStemsInRow(pairs, i, end, orientation, xHeight, capital))
            return false;
        if (orientation == 0 && !(cells.pitch > 0) && xHeight > 0 &&
            !ocrTouchingRi(pairs, i, end, orientation, xHeight))
            return false;
        if (orientation == 0 && cells.pitch > 0 && !ocrCapitalsInWords(pairs, i, end, cells))
            return false;
        if (orientation == 0 && cells.pitch > 0 && !ocrFiguresInWords(pairs, i, end, cells))
            return false;
        if (orientation == 0 && cells.pitch > 0 && !ocrHsOfM(pairs, i, end)) return false;
        if (orientation == 0 && cells.pitch > 0 && xHeight > 0 &&
            !ocrBlocksOfM(pairs, i, end, cells, xHeight))
            return false;
        if (orientation == 0 && cells.pitch > 0 &&
            !ocrTallTs(pairs, i, end, orientation, onPage ? pageTall : 0))
            return false;
        i = end;
    }
    return true;
}
