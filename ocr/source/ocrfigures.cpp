/*
 * ocrfigures.cpp - a set row's figures read by the run they stand in.  A fine fax breaks a
 * serif figure's hairlines as it does a letter's, and a run of figures is a strong context:
 * a bare stem set before a figure is a 1, and the pieces beside a figure that make no glyph
 * of their own are figures too.  A zero's two halves (a bracket and a stem) close a round
 * glyph wherever they stand.
 *
 *   ocrFiguresInRow
 */
#include "ocrpriv.h"
#include "ocrwordpriv.h"

#include "heap/privheap.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t OCR_FIGURE_SURE = 80;   /* a sure reading's least confidence */
constexpr double OCR_FIGURE_ALIGN = 0.15; /* tops and feet apart at most, in figure heights */
/* A stem is a 1 by its middle (OCR_FIGURE_NEXT of the row's figure advances, the median of its
 * figures' neighbours', else a figure's width and a tenth) and by the white between it and the
 * figure, at most this share of the figure's height. */
constexpr double OCR_FIGURE_APART = 0.4;
constexpr double OCR_FIGURE_BEARINGS = 1.1;
constexpr double OCR_FIGURE_NARROW = 0.5;   /* a bare stem's most width, in its height */
constexpr double OCR_FIGURE_WHITE = 0.3;    /* white before a figure's pieces, in its height */
constexpr int32_t OCR_FIGURE_TOUCH = 1;     /* white columns between pieces of one glyph */
constexpr double OCR_FIGURE_ADVANCE = 0.75; /* a figure's advance, in its height */
constexpr double OCR_FIGURE_CUT = 0.3;      /* a cut stands this share of the joint inside */
constexpr const char* OCR_FIGURES = "0123456789";

struct Piece {
    int32_t at; /* the pair */
    double x0, x1, y0, y1;
};

double heightOf(const Piece& p) {
    return p.y1 - p.y0 + 1;
}

/* A figure read surely, other than a 1: a bare stem of any glyph reads as one. */
bool figure(const OcrResult* r) {
    return std::isdigit((unsigned char)ocrFirst(r)) && ocrFirst(r) != '1' &&
           ocrSlotChar(r->label[1]) == 0 && r->confidence >= OCR_FIGURE_SURE;
}

/* Whether a piece of top y0 and foot y1 stands as high as the figure f. */
bool alignedWith(double y0, double y1, const Piece& f) {
    const double slack = OCR_FIGURE_ALIGN * heightOf(f);
    return std::fabs(y0 - f.y0) <= slack && std::fabs(y1 - f.y1) <= slack;
}

/* A piece that reads as no glyph of its own: a mark, or a letter read unsurely. */
bool doubtful(const OcrResult* r) {
    return !std::isalnum((unsigned char)ocrFirst(r)) || r->confidence < OCR_FIGURE_SURE;
}

/* The points of the pieces ats whose column lies in [from, to] into *points.  false after
 * ocrFail. */
bool gather(const OcrPair* pairs, const std::vector<int32_t>& ats, double from, double to,
            std::vector<OcrPoint>* points) {
    points->clear();
    for (int32_t at : ats) {
        const OcrPoint* pts = ocrCharacterPoints(pairs[at].c);
        if (!pts) return false;
        for (int32_t i = 0; i < pairs[at].c->numPoints; i++)
            if (pts[i].x >= from && pts[i].x <= to) points->push_back(pts[i]);
    }
    return true;
}

/* Reads points as one glyph among the labels of among (all patterns when null): *label 0
 * when there are none, no probe could be made or nothing matched. */
void readAmong(std::vector<OcrPoint>& points, const char* among, int32_t* label,
               int32_t* confidence) {
    label[0] = 0, *confidence = 0;
    if (points.empty()) return;
    OcrCharacter join = {};
    join.points = points.data();
    join.numPoints = int32_t(points.size());
    int32_t size = 0;
    IcrPattern* probe = ocrProbeOf(&join);
    if (!probe) return;
    int matched = 0;
    if (among) {
        matched = icrMatchAmong(icrPatternSets, probe, among, 0, icrOrientationMaps, label, &size,
                                confidence);
    } else {
        int32_t orient = 0, best = 0;
        IcrPattern* winner = nullptr;
        matched = icrMatchPattern(icrPatternSets, probe, label, confidence, &orient, &size, &best,
                                  &winner, icrOrientationMaps);
    }
    icrFreePattern(probe);
    if (!matched) label[0] = 0;
}

/* Gives the character of pairs[at] the points of *points and its result their box, label
 * and confidence.  false after ocrFail. */
bool takePoints(OcrPair* pairs, int32_t at, const std::vector<OcrPoint>& points,
                const int32_t* label, int32_t confidence) {
    OcrCharacter* c = pairs[at].c;
    void* grown = memReAlloc(c->points, points.size() * sizeof(OcrPoint));
    if (!grown) return ocrFail(OCR_ERR_POINT_LIST), false;
    c->points = static_cast<OcrPoint*>(grown);
    std::memcpy(c->points, points.data(), points.size() * sizeof(OcrPoint));
    c->numPoints = int32_t(points.size());
    memFree(c->runs);
    c->runs = nullptr;
    c->numRuns = 0;
    OcrResult* r = pairs[at].r;
    r->xmin = r->ymin = INT32_MAX, r->xmax = r->ymax = INT32_MIN;
    for (const OcrPoint& p : points)
        r->xmin = std::fmin(r->xmin, p.x), r->xmax = std::fmax(r->xmax, p.x),
        r->ymin = std::fmin(r->ymin, p.y), r->ymax = std::fmax(r->ymax, p.y);
    c->centreX = int32_t((r->xmin + r->xmax) / 2), c->centreY = int32_t((r->ymin + r->ymax) / 2);
    for (int s = 0; s < OCR_LABEL_SLOTS; s++)
        r->label[s] = label[s];
    r->confidence = confidence;
    return true;
}

/* The pieces g (left to right, beside the figure f) read again as the figures they make:
 * one, or two that touch (a zero's half joined to the next zero).  Taken when every figure
 * reads surely (*taken).  false after ocrFail. */
bool readAsFigures(OcrPair* pairs, const std::vector<Piece>& g, const Piece& f, bool* taken) {
    *taken = false;
    double x0 = g.front().x0, x1 = g.front().x1, y0 = g.front().y0, y1 = g.front().y1;
    std::vector<int32_t> ats;
    for (const Piece& p : g)
        x0 = std::fmin(x0, p.x0), x1 = std::fmax(x1, p.x1), y0 = std::fmin(y0, p.y0),
        y1 = std::fmax(y1, p.y1), ats.push_back(p.at);
    if (!alignedWith(y0, y1, f)) return true;
    const double width = x1 - x0 + 1;
    const long count = std::lround(width / (OCR_FIGURE_ADVANCE * heightOf(f)));
    if (count < 1 || count > 2 || count > long(g.size())) return true;
    std::vector<OcrPoint> points;
    if (count == 1) {
        int32_t label[OCR_LABEL_SLOTS] = {}, confidence = 0;
        if (!gather(pairs, ats, x0, x1, &points)) return false;
        readAmong(points, OCR_FIGURES, label, &confidence);
        if (!label[0] || confidence < OCR_FIGURE_SURE) return true;
        OcrResult* r = pairs[g.front().at].r;
        for (int s = 0; s < OCR_LABEL_SLOTS; s++)
            r->label[s] = label[s];
        r->confidence = confidence;
        r->xmin = x0, r->xmax = x1, r->ymin = y0, r->ymax = y1;
        for (size_t k = 1; k < g.size(); k++)
            pairs[g[k].at].r->label[0] = 0;
        return *taken = true;
    }
    // Two figures: the cut where the two read best together.
    double best = -1, cut = 0;
    int32_t left[OCR_LABEL_SLOTS] = {}, right[OCR_LABEL_SLOTS] = {}, leftSure = 0, rightSure = 0;
    for (double at = std::ceil(x0 + OCR_FIGURE_CUT * width);
         at <= std::floor(x1 - OCR_FIGURE_CUT * width); at++) {
        int32_t l[OCR_LABEL_SLOTS] = {}, r[OCR_LABEL_SLOTS] = {}, lc = 0, rc = 0;
        if (!gather(pairs, ats, x0, at, &points)) return false;
        readAmong(points, OCR_FIGURES, l, &lc);
        if (!gather(pairs, ats, at + 1, x1, &points)) return false;
        readAmong(points, OCR_FIGURES, r, &rc);
        if (!l[0] || !r[0] || lc + rc <= best) continue;
        best = lc + rc, cut = at, leftSure = lc, rightSure = rc;
        std::memcpy(left, l, sizeof left), std::memcpy(right, r, sizeof right);
    }
    if (best < 0 || leftSure < OCR_FIGURE_SURE || rightSure < OCR_FIGURE_SURE) return true;
    std::vector<OcrPoint> leftPoints, rightPoints;
    if (!gather(pairs, ats, x0, cut, &leftPoints) ||
        !gather(pairs, ats, cut + 1, x1, &rightPoints) ||
        !takePoints(pairs, g[0].at, leftPoints, left, leftSure) ||
        !takePoints(pairs, g[1].at, rightPoints, right, rightSure))
        return false;
    for (size_t k = 2; k < g.size(); k++)
        pairs[g[k].at].r->label[0] = 0;
    return *taken = true;
}

} // namespace

bool ocrFiguresInRow(OcrPair* pairs, int32_t from, int32_t to, int32_t orientation) {
    if (!icrPatternSets || !icrOrientationMaps) return true;
    auto pieces = [&] {
        std::vector<Piece> out;
        for (int32_t k = from; k < to; k++) {
            const OcrResult* r = pairs[k].r;
            if (ocrTakesPart(r, orientation))
                out.push_back({k, r->xmin, r->xmax, r->ymin, r->ymax});
        }
        std::stable_sort(out.begin(), out.end(),
                         [](const Piece& a, const Piece& b) { return a.x0 < b.x0; });
        return out;
    };
    auto stem = [&](const Piece& p) {
        const OcrResult* r = pairs[p.at].r;
        return ocrFirst(r) && std::strchr("IlJ|", ocrFirst(r)) && ocrSlotChar(r->label[1]) == 0 &&
               p.x1 - p.x0 + 1 <= OCR_FIGURE_NARROW * heightOf(p);
    };
    std::vector<OcrPoint> points;
    // A bracket touching a stem or another bracket on its open side, the two as tall, is a
    // round glyph in halves when the two read so together (a real bracket stands clear).
    std::vector<Piece> row = pieces();
    for (size_t k = 0; k + 1 < row.size(); k++) {
        const Piece &u = row[k], &v = row[k + 1];
        const char a = ocrFirst(pairs[u.at].r), b = ocrFirst(pairs[v.at].r);
        const bool halves = (a == '(' && (b == ')' || stem(v))) || (stem(u) && b == ')');
        const double y0 = std::fmin(u.y0, v.y0), y1 = std::fmax(u.y1, v.y1), tall = y1 - y0 + 1;
        if (!halves || v.x0 - u.x1 - 1 > OCR_FIGURE_TOUCH ||
            heightOf(u) < (1 - OCR_FIGURE_ALIGN) * tall ||
            heightOf(v) < (1 - OCR_FIGURE_ALIGN) * tall)
            continue;
        int32_t label[OCR_LABEL_SLOTS] = {}, confidence = 0;
        if (!gather(pairs, {u.at, v.at}, u.x0, v.x1, &points)) return false;
        readAmong(points, nullptr, label, &confidence);
        const char read = char(label[0] & 0xff);
        if (!read || !std::strchr("0O", read) || confidence < OCR_FIGURE_SURE) continue;
        OcrResult* r = pairs[u.at].r;
        for (int s = 0; s < OCR_LABEL_SLOTS; s++)
            r->label[s] = label[s];
        r->confidence = confidence;
        r->xmin = std::fmin(u.x0, v.x0), r->xmax = std::fmax(u.x1, v.x1), r->ymin = y0,
        r->ymax = y1;
        pairs[v.at].r->label[0] = 0;
        k++;
    }
    // The pieces beside a figure, touching one another, that make no glyph of their own.
    row = pieces();
    for (size_t k = 0; k < row.size(); k++) {
        if (!figure(pairs[row[k].at].r)) continue;
        bool taken = false;
        for (int dir : {1, -1}) {
            std::vector<Piece> g;
            const Piece* last = &row[k];
            for (long j = long(k) + dir; j >= 0 && j < long(row.size()) && g.size() < 3; j += dir) {
                const Piece& q = row[size_t(j)];
                const double white = dir > 0 ? q.x0 - last->x1 - 1 : last->x0 - q.x1 - 1;
                const double most =
                    g.empty() ? OCR_FIGURE_WHITE * heightOf(row[k]) : OCR_FIGURE_TOUCH;
                if (!doubtful(pairs[q.at].r) || white > most) break;
                g.push_back(q);
                last = &row[size_t(j)];
            }
            if (g.empty()) continue;
            if (dir < 0) std::reverse(g.begin(), g.end());
            if (!readAsFigures(pairs, g, row[k], &taken)) return false;
            if (taken) break;
        }
        // the row's pieces changed: the figures taken may anchor others
        if (taken) row = pieces(), k = size_t(-1);
    }
    // A bare stem set before a figure, as tall and one figure's advance from it with no word
    // space between, is a 1.
    row = pieces();
    auto middle = [](const Piece& p) { return (p.x0 + p.x1) / 2; };
    std::vector<double> advances;
    for (size_t k = 0; k + 1 < row.size(); k++) {
        const OcrResult *a = pairs[row[k].at].r, *b = pairs[row[k + 1].at].r;
        const double apart = middle(row[k + 1]) - middle(row[k]);
        if (std::isdigit((unsigned char)ocrFirst(a)) && std::isdigit((unsigned char)ocrFirst(b)) &&
            a->confidence >= OCR_FIGURE_SURE && b->confidence >= OCR_FIGURE_SURE &&
            apart <= std::fmax(heightOf(row[k]), heightOf(row[k + 1])))
            advances.push_back(apart);
    }
    std::sort(advances.begin(), advances.end());
    // right to left: a stem so taken for a 1 is a figure for the stem before it ("II0")
    std::vector<bool> ones(row.size(), false);
    for (size_t k = row.size(); k-- > 1;) {
        const Piece &s = row[k - 1], &f = row[k];
        const double advance = advances.empty() ? OCR_FIGURE_BEARINGS * (f.x1 - f.x0 + 1)
                                                : advances[advances.size() / 2];
        if (!stem(s) || !(ones[k] || figure(pairs[f.at].r)) || !alignedWith(s.y0, s.y1, f) ||
            middle(f) - middle(s) > OCR_FIGURE_NEXT * advance ||
            f.x0 - s.x1 - 1 > OCR_FIGURE_APART * heightOf(f))
            continue;
        OcrResult* r = pairs[s.at].r;
        r->label[0] = '1';
        r->label[1] = 0;
        ones[k - 1] = true;
    }
    return true;
}
