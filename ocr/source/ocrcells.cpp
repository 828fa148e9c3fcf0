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
constexpr int32_t OCR_CELL_KEPT = 256;  /* sure glyphs looked at per run */
constexpr int32_t OCR_CELL_TRIED = 32;  /* advances whose pitches are tried */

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

/* The cells of the run of pairs[at]'s row that starts there and ends at a gap of more than
 * OCR_TIGHT_REACH sizes; no pitch when its sure glyphs do not sit in cells of one width, or
 * no glyph well narrower than a cell fills one beside a neighbour (a proportional face's
 * capitals can advance alike).  A run whose own glyphs show no pitch is tried in the page's
 * cells (pagePitch: the page's pitch, the origin its own). */
OcrCells ocrRunCells(const OcrPair* pairs, int32_t n, int32_t at, int32_t orientation,
                     const OcrCells& page, bool pagePitch) {
    double x[OCR_CELL_KEPT], heights[OCR_CELL_KEPT], widths[OCR_CELL_KEPT];
    int32_t m = 0;
    const OcrResult* p = nullptr;
    for (int32_t i = at; i < n && m < OCR_CELL_KEPT && pairs[i].row == pairs[at].row; i++) {
        const OcrResult* c = pairs[i].r;
        if (!ocrTakesPart(c, orientation)) continue;
        if (p && ocrWhite(p, c) > OCR_TIGHT_REACH * std::max(p->size, c->size)) break;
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
    int32_t kept = 0;
    for (int32_t k = 0; k < m; k++)
        if (heights[k] >= OCR_CELL_LOW * h) x[kept] = x[k], widths[kept] = widths[k], kept++;
    m = kept;
    // Too few sure glyphs to show a pitch of their own (a salutation, a signature) take the
    // page's when they are of its rows' size and all but one sit in its cells.
    const bool borrowed = pagePitch || m < OCR_CELL_ANCHORS;
    if (borrowed && (m < OCR_CELL_FEW || !(page.pitch > 0) ||
                     std::fabs(h - page.height) > OCR_CELL_SIZE * page.height))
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
    // a few narrow glyphs off the cells are a proportional face's I or l, not a shattered row
    if (slivers < OCR_CELL_FEW) counted = m;
    cells.height = h;
    if (pagePitch)
        return counted >= OCR_CELL_FEW && fit >= OCR_CELL_SHARE * counted ? cells : OcrCells{};
    if (borrowed) return fit + 1 >= m ? cells : OcrCells{};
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
    return cells;
}

/* The end of the run of the row that starts at pairs[at], as ocrRunCells takes it. */
static int32_t ocrRunEnd(const OcrPair* pairs, int32_t n, int32_t at, int32_t orientation) {
    const OcrResult* p = pairs[at].r;
    int32_t end = at + 1;
    for (; end < n && pairs[end].row == pairs[at].row; end++) {
        const OcrResult* c = pairs[end].r;
        if (!ocrTakesPart(c, orientation)) continue;
        if (ocrWhite(p, c) > OCR_TIGHT_REACH * std::max(p->size, c->size)) break;
        p = c;
    }
    return end;
}

/* A cell's pieces read as one glyph are taken when the joined glyph reads as a letter or
 * figure this share as surely as its letter pieces read on average, by their widths: a whole
 * glyph's patterns also explain the ink a piece's reading leaves out. */
constexpr double OCR_CELL_JOIN = 0.85;

/* Reads the pieces pairs[from..to) of one cell as one glyph: the first letter among them (else
 * the first piece) takes the reading and the joint box, and the others lose their labels.
 * false after ocrFail. */
static bool ocrJoinCell(OcrPair* pairs, int32_t from, int32_t to, int32_t orientation) {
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
    OcrCharacter join = {};
    join.points = points.data();
    join.numPoints = int32_t(points.size());
    IcrPattern* probe = nullptr;
    int32_t box[4], cx, cy;
    if (icrMakePattern(&join, &probe, '?', 0, 0, &box[0], &box[1], &box[2], &box[3], &cx, &cy, 5, 0,
                       INT32_MAX) != 1)
        return true;
    int32_t label[OCR_LABEL_SLOTS] = {}, confidence = 0, orient = 0, size = 0, best = 0;
    IcrPattern* winner = nullptr;
    const int matched = icrMatchPattern(icrPatternSets, probe, label, &confidence, &orient, &size,
                                        &best, &winner, icrOrientationMaps);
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
    for (int32_t i = 0; i < n;) {
        if (!ocrTakesPart(pairs[i].r, orientation)) {
            i++;
            continue;
        }
        const int32_t end = ocrRunEnd(pairs, n, i, orientation);
        const OcrCells cells = ocrRunCells(pairs, n, i, orientation, page);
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
            if (pieces > 1 && !ocrJoinCell(pairs, k, to, orientation)) return false;
            k = to;
        }
        i = end;
    }
    return true;
}
