/*
 * ocrswollen.cpp - the glyphs of a dark copy's typewritten rows read again thinned.  A copy
 * whose strokes swelled fills the small letters' counters: an a, e, s or m turns into a
 * blob the classifier reads as a period, and read again by its height alone it becomes
 * whichever small letter its outline is nearest ("means" read as "meens", "levels" as
 * "levela").  Peeling a pixel from each end of every run of ink brings the strokes back
 * toward the face's usual weight, the weight the patterns hold, and widens a counter not
 * wholly filled; the thinned blob is read among the small letters, and taken when that
 * reading is sure.  An s or a whose openings closed reads as e: thinned, it opens again.
 * A row too short to weigh (a salutation, a signature) is read so on a page whose weighed
 * rows are swollen.  A swollen 5 takes an S's outline; its flat top tells it.
 *   ocrThinGlyph, ocrThinSwollenRows
 */
#include "ocrswollen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t OCR_SWOLLEN_SURE = 80; /* the confidence of a glyph that weighs its row */
constexpr int32_t OCR_SWOLLEN_FEW = 8;   /* the sure small letters a row's weight needs */
/* A swollen row's least weight (its sure small letters' median stroke, in their heights): a
 * dark copy's elite and pica rows weigh 0.17 to 0.19, the same faces scanned 0.10 to 0.15
 * and by fax 0.14 to 0.18, where a blob is likelier a worn letter the later stages read. */
constexpr double OCR_SWOLLEN_WEIGHT = 0.17;
constexpr double OCR_SWOLLEN_LOW = 0.75;  /* a blob's least height, in the row's x-heights */
constexpr double OCR_SWOLLEN_HIGH = 1.25; /* and its most */
/* its foot's most offset from the baseline, and its head's most rise above the small
 * letters' height, in the same */
constexpr double OCR_SWOLLEN_LEVEL = 0.2;
constexpr int32_t OCR_SWOLLEN_FLOOR = 80; /* the thinned reading's least confidence */
constexpr const char* OCR_SWOLLEN_AMONG = "acemnorsuvwxz";
constexpr const char* OCR_SWOLLEN_OPENED = "as"; /* what such an e is taken for, read thinned */

} // namespace

bool ocrThinGlyph(const uint8_t* ink, int32_t w, int32_t h, uint8_t* out) {
    if (w <= 0 || h <= 0) return false;
    auto at = [&](int32_t x, int32_t y) {
        return x >= 0 && y >= 0 && x < w && y < h && ink[size_t(y) * size_t(w) + size_t(x)];
    };
    // a pixel ends its run across and its run down; a run of 2 or less is a stroke at its
    // thinnest and keeps both ends
    auto runAcross = [&](int32_t x, int32_t y) {
        int32_t a = x, b = x;
        while (at(a - 1, y))
            a--;
        while (at(b + 1, y))
            b++;
        return std::pair<int32_t, int32_t>(a, b);
    };
    auto runDown = [&](int32_t x, int32_t y) {
        int32_t a = y, b = y;
        while (at(x, a - 1))
            a--;
        while (at(x, b + 1))
            b++;
        return std::pair<int32_t, int32_t>(a, b);
    };
    bool changed = false;
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            out[i] = ink[i];
            if (!ink[i]) continue;
            const auto across = runAcross(x, y);
            const auto down = runDown(x, y);
            const bool endAcross =
                across.second - across.first >= 2 && (x == across.first || x == across.second);
            const bool endDown =
                down.second - down.first >= 2 && (y == down.first || y == down.second);
            if (endAcross || endDown) {
                out[i] = 0;
                changed = true;
            }
        }
    return changed;
}

namespace {

/* The reading of the glyph's pixels among the labels of among at the upright search: its
 * label, and its confidence (-1: no reading). */
int32_t ocrReadPixels(const std::vector<OcrPoint>& points, const char* among, int32_t* label) {
    OcrCharacter glyph = {};
    glyph.points = const_cast<OcrPoint*>(points.data());
    glyph.numPoints = int32_t(points.size());
    IcrPattern* probe = ocrProbeOf(&glyph);
    if (!probe) return -1;
    int32_t size = 0, confidence = -1;
    const int found = icrMatchAmong(icrPatternSets, probe, among, 0, icrOrientationMaps, label,
                                    &size, &confidence);
    icrFreePattern(probe);
    return found ? confidence : -1;
}

/* The median of values (0 when there are none); reorders them. */
double ocrMedian(std::vector<double>& values) {
    if (values.empty()) return 0;
    const auto mid = ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), values.begin() + mid, values.end());
    return values[size_t(mid)];
}

/* The row's sure small letters: their median stroke, in their heights, their median height
 * and their median bottom (all 0: too few to tell). */
void ocrRowWeight(const OcrPair* pairs, int32_t from, int32_t to, double* weight, double* xHeight,
                  double* base) {
    std::vector<double> strokes, heights, bottoms;
    for (int32_t k = from; k < to; k++) {
        const OcrResult* r = pairs[k].r;
        if (ocrTakesPart(r, 0) && r->confidence >= OCR_SWOLLEN_SURE &&
            ocrSlotChar(r->label[1]) == 0 && ocrXHigh(ocrFirst(r))) {
            strokes.push_back(ocrShapeOf(pairs[k].c, 0).stroke);
            heights.push_back(ocrHeightOf(r) + 1);
            bottoms.push_back(r->ymax);
        }
    }
    *weight = *xHeight = *base = 0;
    if (int32_t(strokes.size()) < OCR_SWOLLEN_FEW) return;
    *weight = ocrMedian(strokes);
    *xHeight = ocrMedian(heights);
    *base = ocrMedian(bottoms);
}

/* The glyph's pixels as a mask of its box (one byte a pixel) and the box's corner and size;
 * false after the engine's failure report. */
bool ocrGlyphMask(const OcrCharacter* c, std::vector<uint8_t>* ink, int32_t* x0, int32_t* y0,
                  int32_t* w, int32_t* h) {
    const OcrPoint* pts = ocrCharacterPoints(c);
    if (!pts) return false;
    int32_t x1, y1;
    icrCharBounds(c, x0, &x1, y0, &y1);
    *w = x1 - *x0 + 1, *h = y1 - *y0 + 1;
    ink->assign(size_t(*w) * size_t(*h), 0);
    for (int32_t p = 0; p < c->numPoints; p++)
        (*ink)[size_t(int32_t(pts[p].y) - *y0) * size_t(*w) + size_t(int32_t(pts[p].x) - *x0)] = 1;
    return true;
}

/* The reading of the pixels of the w x h mask whose corner is x0, y0, as ocrReadPixels. */
int32_t ocrReadMask(const std::vector<uint8_t>& mask, int32_t x0, int32_t y0, int32_t w, int32_t h,
                    const char* among, int32_t* label) {
    std::vector<OcrPoint> points;
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            if (mask[size_t(y) * size_t(w) + size_t(x)])
                points.push_back({double(x + x0), double(y + y0)});
    return ocrReadPixels(points, among, label);
}

/* A dark copy swells a typewriter's 5 to an S's outline, which the classifier reads S as
 * surely as 5 ("1S)" for 15): a 5's top is a flat bar off its stem, white under its right
 * end, where an S's top curls down into a terminal at its right side.  A glyph read S whose
 * rows from OCR_FIVE_FROM to OCR_FIVE_TO of its height hold no ink right of OCR_FIVE_OPEN of its
 * width, and which reads 5 among the figures no more than OCR_FIVE_NEAR points less surely,
 * is a 5.  false after the engine's failure report. */
constexpr double OCR_FIVE_FROM = 0.15, OCR_FIVE_TO = 0.3, OCR_FIVE_OPEN = 0.6;
constexpr int32_t OCR_FIVE_NEAR = 8;

bool ocrFlatFive(const OcrCharacter* c, OcrResult* r) {
    int32_t x0, y0, w, h;
    std::vector<uint8_t> ink;
    if (!ocrGlyphMask(c, &ink, &x0, &y0, &w, &h)) return false;
    for (auto y = int32_t(std::ceil(OCR_FIVE_FROM * h)); y <= int32_t(OCR_FIVE_TO * h); y++)
        for (auto x = int32_t(OCR_FIVE_OPEN * w); x < w; x++)
            if (ink[size_t(y) * size_t(w) + size_t(x)]) return true;
    int32_t label[OCR_LABEL_SLOTS] = {};
    const int32_t confidence = ocrReadMask(ink, x0, y0, w, h, "0123456789", label);
    if (ocrSlotChar(label[0]) != '5' || confidence + OCR_FIVE_NEAR < r->confidence) return true;
    for (int s = 0; s < OCR_LABEL_SLOTS; s++)
        r->label[s] = label[s];
    r->confidence = confidence;
    return true;
}

/* Reads the blobs of the swollen row pairs[from..to), of x-height xHeight on baseline base,
 * again thinned, and its S's with a 5's flat top as 5 (see ocrThinSwollenRows).  false after
 * ocrFail. */
bool ocrThinRow(OcrPair* pairs, int32_t from, int32_t to, double xHeight, double base) {
    for (int32_t k = from; k < to; k++) {
        OcrResult* r = pairs[k].r;
        if (ocrTakesPart(r, 0) && ocrSingle(r, 'S')) {
            if (!ocrFlatFive(pairs[k].c, r)) return false;
            continue;
        }
        // a blob in the row's x-band, as high as its small letters, read as a mark; or read
        // as e, which the swelling makes of an a or s whose openings it closed.  A capital
        // read as a mark rises above the band.
        const bool mark = ocrSingle(r, '.') || ocrSingle(r, ',');
        const bool ring = ocrSingle(r, 'e');
        if (!ocrTakesPart(r, 0) || !(mark || ring) ||
            ocrHeightOf(r) + 1 < OCR_SWOLLEN_LOW * xHeight ||
            ocrHeightOf(r) + 1 > OCR_SWOLLEN_HIGH * xHeight ||
            std::fabs(r->ymax - base) > OCR_SWOLLEN_LEVEL * xHeight ||
            base - xHeight + 1 - r->ymin > OCR_SWOLLEN_LEVEL * xHeight)
            continue;
        int32_t x0, y0, w, h;
        std::vector<uint8_t> ink;
        if (!ocrGlyphMask(pairs[k].c, &ink, &x0, &y0, &w, &h)) return false;
        std::vector<uint8_t> thin(ink.size());
        if (!ocrThinGlyph(ink.data(), w, h, thin.data())) continue;
        int32_t label[OCR_LABEL_SLOTS] = {};
        const int32_t confidence = ocrReadMask(thin, x0, y0, w, h, OCR_SWOLLEN_AMONG, label);
        if (confidence < OCR_SWOLLEN_FLOOR) continue;
        const char read = ocrSlotChar(label[0]);
        if (ring && (!read || !std::strchr(OCR_SWOLLEN_OPENED, read))) continue;
        for (int s = 0; s < OCR_LABEL_SLOTS; s++)
            r->label[s] = label[s];
        r->confidence = confidence;
    }
    return true;
}

} // namespace

bool ocrThinSwollenRows(OcrPair* pairs, int32_t n, int32_t orientation, const OcrCells& page) {
    if (orientation != 0 || !icrPatternSets || !icrOrientationMaps) return true;
    struct Row {
        int32_t from, end, first, sure;
        double weight, xHeight, base;
    };
    std::vector<Row> rows;
    std::vector<double> weights, heights;
    for (int32_t i = 0; i < n;) {
        Row row = {i, i + 1, -1, 0, 0, 0, 0};
        while (row.end < n && pairs[row.end].row == pairs[i].row)
            row.end++;
        i = row.end;
        for (int32_t k = row.end - 1; k >= row.from; k--) {
            const OcrResult* r = pairs[k].r;
            if (!ocrTakesPart(r, 0)) continue;
            row.first = k;
            row.sure += r->confidence >= OCR_SWOLLEN_SURE && ocrXHigh(ocrFirst(r));
        }
        if (row.first < 0) continue;
        if (row.sure >= OCR_SWOLLEN_FEW) {
            if (!(ocrRunCells(pairs, n, row.first, 0, page).pitch > 0)) continue;
            ocrRowWeight(pairs, row.from, row.end, &row.weight, &row.xHeight, &row.base);
            if (row.weight > 0) weights.push_back(row.weight), heights.push_back(row.xHeight);
        }
        rows.push_back(row);
    }
    // A row too short to weigh in the page's cells (a salutation, a signature) is of the
    // page's copy: it weighs what the page's weighed rows weigh, at their x-height, on its
    // own baseline.  A page of labels weighs no row.
    const double pageWeight = ocrMedian(weights), pageX = ocrMedian(heights);
    for (Row& row : rows) {
        if (row.sure < OCR_SWOLLEN_FEW) {
            if (!(pageWeight >= OCR_SWOLLEN_WEIGHT) ||
                !(ocrRunCells(pairs, n, row.first, 0, page).pitch > 0))
                continue;
            std::vector<double> bottoms;
            for (int32_t k = row.from; k < row.end; k++)
                if (ocrTakesPart(pairs[k].r, 0) && ocrSlotChar(pairs[k].r->label[1]) == 0 &&
                    ocrOnBaseline(ocrFirst(pairs[k].r)))
                    bottoms.push_back(pairs[k].r->ymax);
            if (bottoms.empty()) continue;
            row.weight = pageWeight, row.xHeight = pageX, row.base = ocrMedian(bottoms);
        }
        if (row.weight >= OCR_SWOLLEN_WEIGHT &&
            !ocrThinRow(pairs, row.from, row.end, row.xHeight, row.base))
            return false;
    }
    return true;
}
