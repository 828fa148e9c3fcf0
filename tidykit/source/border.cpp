/*
 * border.cpp - margins and border objects.
 *
 *   scMargins, BorderObjects, scRowBesideText, scScannerBorder.
 *
 * The margins step narrows the page area to the box of the text columns that count: wide ones,
 * upright ones on a page of mostly upright text, and ones holding a row of heavy capitals.
 * BorderObjects then keeps the big frame objects mostly inside that area, judges the rows that
 * stick out of it (a row is kept beside a text line of its size, or when it is filled or wide)
 * and sorts the objects wholly outside it: noise, except long thin rules close to the area and
 * solid blobs.  The scanner's own border, a dark band along a side of the picture outside the
 * paper, is peeled off the picture side by side whatever class the steps gave its object.
 */
#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

#include "pagesteps.h"
#include "tpicture.h"

namespace {

constexpr int32_t marginMinShort = 7; /* inches: smaller pages keep their area */
constexpr int32_t marginMinLong = 9;
constexpr int32_t marginShareDivisor = 5; /* a column this share of the page wide counts */
constexpr int32_t marginHeavyBig = 3;     /* a row of more big objects than this ... */
constexpr int32_t marginHeavySolid = 2;   /* ... more of them tall and solid counts */
constexpr int32_t marginWiden = 50;       /* the area reaches dpi / 50 beyond the columns */
constexpr int32_t borderRuleRatio = 10;   /* a rule is this much longer than thick */
constexpr int32_t borderReachDivisor = 6; /* a kept rule lies within dpi / 6 of the area */
constexpr int32_t borderThinDivisor = 20; /* and is no thicker than dpi / 20 */
constexpr int32_t borderSolidRatio = 250; /* mpRatio of a solid blob */
constexpr int32_t besideReach = 9;        /* character heights */
constexpr double besideShare = 0.75;      /* of the border row's height */
constexpr int32_t scanEdgeDivisor = 20;   /* a scanner's border starts within dpi / 20 of an edge */
constexpr int32_t scanDepthDivisor = 20;  /* is dpi / 20 deep or more, a frame line thinner */
constexpr int32_t scanRingDivisor = 2;    /* and no deeper than dpi / 2 */

enum BorderVerdict : int32_t { VERDICT_NOISE = 0, VERDICT_FILLED = 2, VERDICT_BESIDE = 3 };

struct Box {
    int64_t xmin, ymin, xmax, ymax;
};

/* The box in page coordinates, whatever the turned flag. */
template <class T> Box pageBox(const T* o) {
    return o->turned ? Box{o->ymin, o->xmin, o->ymax, o->xmax}
                     : Box{o->xmin, o->ymin, o->xmax, o->ymax};
}

/* A row of direction 1 with more than 3 big objects, more than 2 of them tall and solid. */
bool marginHeavyRow(const ScPage* page, const TextRow* row) {
    if (row->direction != SC_ROW_HORIZONTAL || row->bigCount <= marginHeavyBig) return false;
    const int32_t low = page->textSizes[SC_SIZE_D_LOW];
    int32_t solid = 0;
    for (const ScObject* o = row->objects; o; o = o->next)
        solid += o->height >= low && o->mpRatio >= page->fillThreshold;
    return solid > marginHeavySolid;
}

bool marginHeavyColumn(const ScPage* page, const ScColumn* k) {
    for (const ScRegionLink* l = k->regions; l; l = l->next) {
        int32_t n = 0;
        for (const TextRow* r = l->region->rows; r && n < l->region->rowCount; r = r->next, n++)
            if (marginHeavyRow(page, r)) return true;
    }
    return false;
}

} // namespace

int32_t scMargins(ScPage* page) {
    if (!page) return rastRaise(RAST_ERR_NULL, "scMargins");
    const int64_t dpi = page->dpi, shorter = std::min(page->width, page->height);
    const int64_t longer = std::max(page->width, page->height);
    if (page->drawing || shorter < marginMinShort * dpi || longer < marginMinLong * dpi) return 1;
    int64_t across = 0; /* area of the regions across less that of the upright ones */
    for (const ScColumn* k = page->columns; k; k = k->next)
        for (const ScRegionLink* l = k->regions; l; l = l->next)
            across += l->region->direction == SC_ROW_HORIZONTAL ? l->region->area
                                                                : -int64_t{l->region->area};
    const int64_t D = shorter / marginShareDivisor;
    bool any = false;
    Box box{};
    for (const ScColumn* k = page->columns; k; k = k->next) {
        const Box b = pageBox(k);
        if (!((k->turned && across < 0) || b.xmax - b.xmin - 1 >= D || marginHeavyColumn(page, k)))
            continue;
        box = any ? Box{std::min(box.xmin, b.xmin), std::min(box.ymin, b.ymin),
                        std::max(box.xmax, b.xmax), std::max(box.ymax, b.ymax)}
                  : b;
        any = true;
    }
    if (!any) return 1;
    const int64_t contentW = scContentExtent(page->contentXmin, page->contentXmax, 1.0);
    const int64_t contentH = scContentExtent(page->contentYmin, page->contentYmax, 1.0);
    const __int128 content = __int128{contentH} * contentW / 4;
    if (__int128{box.ymax - box.ymin} * (box.xmax - box.xmin) <= content) return 1;
    const int64_t t = dpi / marginWiden;
    page->xmin = int32_t(std::max<int64_t>(box.xmin - t, 0));
    page->xmax = int32_t(std::min<int64_t>(box.xmax + t, page->xmax));
    page->ymin = int32_t(std::max<int64_t>(box.ymin - t, 0));
    page->ymax = int32_t(std::min<int64_t>(box.ymax + t, page->ymax));
    return 1;
}

int32_t scRowBesideText(const ScPage* page, const TextRow* R) {
    if (!page || !R) return 0;
    const int64_t d = page->textSizes[SC_SIZE_D], reach = besideReach * d;
    if (R->height < page->textSizes[SC_SIZE_D_LOW]) return 0;
    const bool right = R->xmax > page->xmax;
    const TextRow* nearest = nullptr;
    int64_t best = 0;
    for (int32_t i = 0; i < page->rowCount; i++) {
        const TextRow* S = page->rowArray[i];
        if (S == R || S->xmin < page->xmin || S->xmax > page->xmax || S->ymin > R->ymax ||
            S->ymax < R->ymin)
            continue;
        const int64_t most = std::max(S->height, R->height);
        const int64_t apart = std::abs(int64_t{S->height} - R->height);
        const bool lines = std::abs(int64_t{S->topLine} - R->topLine) <= reach ||
                           std::abs(int64_t{S->baseLine} - R->baseLine) <= reach;
        if (apart > most / 4 && !(apart <= most / 3 && lines)) continue;
        const int64_t distance = right ? int64_t{R->xmin} - S->xmax : int64_t{S->xmin} - R->xmax;
        if (distance >= page->xmax) continue;
        if (!nearest || distance < best) nearest = S, best = distance;
    }
    if (!nearest || best > reach) return 0;
    if (right ? nearest->xmax < page->xmax - reach : nearest->xmin > page->xmin + reach) return 0;
    const int64_t shared =
        int64_t{std::min(R->ymax, nearest->ymax)} - std::max(R->ymin, nearest->ymin);
    return shared > int64_t(R->height * besideShare) ? 1 : 0;
}

namespace {

/* Sticks out of the page area by less than a quarter of its own size on every side. */
bool borderMostlyInside(const ScPage* page, const Box& b) {
    const int64_t qw = (b.xmax - b.xmin + 1) >> 2, qh = (b.ymax - b.ymin + 1) >> 2;
    return page->xmin - b.xmin < qw && b.xmax - page->xmax < qw && page->ymin - b.ymin < qh &&
           b.ymax - page->ymax < qh;
}

/* The verdict of a border row (in page coordinates). */
int32_t borderVerdict(const ScPage* page, const TextRow* row) {
    const int32_t beside = scRowBesideText(page, row) ? VERDICT_BESIDE : VERDICT_NOISE;
    const bool overlapsArea = row->ymin <= page->ymax && row->ymax >= page->ymin;
    if (!tidyState.params.borderRowTest || (row->bigCount > 1 && row->height > row->width) ||
        overlapsArea)
        return beside;
    const int32_t low = page->textSizes[SC_SIZE_D_LOW];
    int64_t widths = 0, gaps = 0;
    int32_t big = 0;
    const ScObject* previous = nullptr;
    for (const ScObject* o = row->objects; o; previous = o, o = o->next) {
        if (o->height >= low) {
            big++;
            if (int64_t{o->mass} >= int64_t{o->width} * o->height / 2) return VERDICT_FILLED;
            continue;
        }
        widths += o->width;
        if (previous) gaps += int64_t{o->xmin} - previous->xmax;
    }
    if (widths <= gaps) return beside;
    if (big > 1) return VERDICT_FILLED;
    const int32_t share = tidyState.params.borderRowShare;
    if (share > 0 && widths >= row->height / share) return VERDICT_FILLED;
    return beside;
}

/* Turns every row and its objects back to page coordinates. */
void borderTurnRowsBack(ScPage* page) {
    for (int32_t i = 0; i < page->rowCount; i++) {
        TextRow* row = page->rowArray[i];
        if (!row->turned) continue;
        scTurnTextRow(row);
        for (ScObject* o = row->objects; o; o = o->next)
            if (o->turned) scTurnObject(o);
    }
}

void borderRows(ScPage* page) {
    borderTurnRowsBack(page);
    for (int32_t i = 0; i < page->rowCount; i++) {
        TextRow* row = page->rowArray[i];
        const int64_t hw = row->width / 2, hh = row->height / 2;
        if (!(page->xmin - int64_t{row->xmin} > hw || int64_t{row->xmax} - page->xmax > hw ||
              page->ymin - int64_t{row->ymin} > hh || int64_t{row->ymax} - page->ymax > hh))
            continue;
        if (borderVerdict(page, row) != VERDICT_NOISE) continue;
        const int32_t ratio = tidyState.params.borderRowRatio;
        int32_t limit = ratio;
        for (const ScObject* o = row->objects; o; o = o->next)
            if (o->mpRatio >= ratio) limit = page->fillThreshold;
        for (ScObject* o = row->objects; o; o = o->next)
            if (o->mpRatio < limit) o->cls = SC_CLASS_DELETE;
    }
}

/* The class of an object wholly outside the page area (page coordinates).  A line mark keeps
 * its class: the marks of a dotted or dashed rule in the margin are the drawing's, not the
 * scanner's. */
uint8_t borderOutsideClass(const ScPage* page, const ScObject* o) {
    const int64_t s = page->dpi / borderReachDivisor, h20 = page->dpi / borderThinDivisor;
    const int64_t w = o->width, h = o->height;
    if (o->cls == SC_CLASS_LINE_MARK && o->mpRatio < borderSolidRatio) return SC_CLASS_LINE_MARK;
    int32_t cls = SC_CLASS_DELETE;
    auto near = [s](int64_t gap) { return gap >= 0 && gap < s; };
    if (o->cls != SC_CLASS_LINE_MARK) {
        if (w > borderRuleRatio * h && w > page->dpi && h <= h20 &&
            ((o->ymax < page->ymin && near(int64_t{page->ymin} - o->ymax)) ||
             (o->ymin > page->ymax && near(int64_t{o->ymin} - page->ymax))))
            cls = SC_CLASS_NOT_TEXT;
        if (h > borderRuleRatio * w && h > page->dpi && w <= h20 &&
            ((o->xmax < page->xmin && near(int64_t{page->xmin} - o->xmax)) ||
             (o->xmin > page->xmax && near(int64_t{o->xmin} - page->xmax))))
            cls = SC_CLASS_NOT_TEXT;
    }
    if (o->mpRatio >= borderSolidRatio) cls = tidyState.params.outsideClass;
    return uint8_t(cls);
}

/* Sorts the object when it lies wholly outside the page area. */
void borderOutside(const ScPage* page, ScObject* o) {
    if (o->cls == SC_CLASS_DELETE) return;
    const Box b = pageBox(o);
    if (!(b.xmax < page->xmin || b.xmin > page->xmax || b.ymax < page->ymin || b.ymin > page->ymax))
        return;
    const int64_t w = b.xmax - b.xmin + 1, h = b.ymax - b.ymin + 1;
    if (o->cls == SC_CLASS_ROW && std::max(w, h) <= borderRuleRatio * std::min(w, h)) return;
    if (o->turned) scTurnObject(o);
    o->cls = borderOutsideClass(page, o);
}

/* Keeps an unclassified frame object larger than three quarters of an inch that lies mostly
 * inside the page area (the same either way the object is turned). */
void borderKeepLarge(const ScPage* page, ScObject* o) {
    const int32_t c = page->threeQuarterInch;
    /* joined without branches: the unclassified objects come in no order among the rest, and
     * few are large */
    if ((o->cls == SC_CLASS_NONE) & ((o->height > c) | (o->width > c)) &&
        borderMostlyInside(page, pageBox(o)))
        o->cls = SC_CLASS_ROW;
}

} // namespace

int32_t BorderObjects(ScPage* page) {
    if (!page) return rastRaise(RAST_ERR_NULL, "BorderObjects");
    if (page->xmax <= page->xmin || page->ymax <= page->ymin) return 0;
    const bool keepLarge = tidyState.params.borderMode == 1;
    if (tidyState.params.borderMode == 0)
        for (ScObject* o = page->pictureAreas; o; o = o->next)
            o->cls = SC_CLASS_DELETE;
    if (tidyState.params.borderColumns != 5 || page->drawing) {
        for (int32_t i = 0; keepLarge && i < page->objectCount; i++)
            borderKeepLarge(page, page->objectArray[i]);
        return 1;
    }
    /* The border rows are judged before the large objects are kept rather than after, so that
     * the objects are walked once for both: an object the keeping takes is unclassified, and
     * the rows give a verdict only by their objects' sizes and masses and take from their
     * objects only to delete, which wins either way; the keeping is the same turned or not. */
    borderRows(page);
    for (int32_t i = 0; i < page->objectCount; i++) {
        ScObject* o = page->objectArray[i];
        if (keepLarge) borderKeepLarge(page, o);
        borderOutside(page, o);
    }
    return 1;
}

namespace {

/* The four sides of the picture, each seen from its edge: the position along the side gives a
 * line into the picture, walked from the edge inward. */
struct EdgeWalk {
    const TPicture* p; /* only its size is read when clearing */
    int32_t side;      /* 0 left, 1 right, 2 top, 3 bottom */
    int64_t along() const { return side < 2 ? p->rows : p->columns; }
    int64_t across() const { return side < 2 ? p->columns : p->rows; }
    bool black(int64_t at, int64_t in) const {
        int64_t x = side < 2 ? (side == 0 ? in : p->columns - 1 - in) : at;
        int64_t y = side < 2 ? at : (side == 2 ? in : p->rows - 1 - in);
        return PixelIsBlackTPicture(p, double(x), double(y)) == 1;
    }
    /* How many pixels from (at, in) inward lie in the same white tile, none when its tile is
     * not white: a clean margin is passed a tile at a time, not a pixel at a time. */
    int64_t whiteAhead(int64_t at, int64_t in) const {
        const int64_t x = side < 2 ? (side == 0 ? in : p->columns - 1 - in) : at;
        const int64_t y = side < 2 ? at : (side == 2 ? in : p->rows - 1 - in);
        if (!SlotIsWhite(p->rowTable[y / TILE_SIZE][x / TILE_SIZE])) return 0;
        const int64_t place = side < 2 ? x % TILE_SIZE : y % TILE_SIZE;
        return side % 2 == 0 ? TILE_SIZE - place : place + 1;
    }
    /* Clears the span in q, which is the picture or, turned, its transpose. */
    void clear(TPicture* q, int64_t at, int64_t from, int64_t to, bool turned) const {
        if (side < 2 && to > from && !turned) {
            int64_t x0 = side == 0 ? from : p->columns - to;
            int64_t x1 = side == 0 ? to - 1 : p->columns - 1 - from;
            WriteSliceTPicture(q, uint32_t(at), uint32_t(x0), uint32_t(x1), 0);
            return;
        }
        for (int64_t in = from; in < to; in++) {
            int64_t x = side < 2 ? (side == 0 ? in : p->columns - 1 - in) : at;
            int64_t y = side < 2 ? at : (side == 2 ? in : p->rows - 1 - in);
            if (turned) std::swap(x, y);
            SetPixelTPicture(q, double(x), double(y), 0);
        }
    }
};

/* The run of ink met from the edge at the position: its start within e of the edge and its
 * end (exclusive), or an empty run. */
std::pair<int64_t, int64_t> edgeRun(const EdgeWalk& w, int64_t at, int64_t e, int64_t cap) {
    int64_t in = 0;
    while (in <= e && in < w.across()) {
        const int64_t white = w.whiteAhead(at, in);
        if (white == 0 && w.black(at, in)) break;
        in += white > 0 ? white : 1;
    }
    if (in > e || in >= w.across()) return {0, 0};
    int64_t end = in;
    while (end < w.across() && end - in < cap && w.black(at, end))
        end++;
    return {in, end};
}

/* The runs from the edge along the side (0 where none), each at most cap long. */
std::vector<int64_t> edgeRuns(const EdgeWalk& w, int64_t e, int64_t cap) {
    std::vector<int64_t> runs(size_t(w.along()), 0);
    for (int64_t at = 0; at < w.along(); at++) {
        auto [in, end] = edgeRun(w, at, e, cap);
        runs[size_t(at)] = end > in ? end : 0;
    }
    return runs;
}

/* The median of the positive runs in [from, to), or -1 when a tenth of them or more is 0. */
int64_t runMedian(const std::vector<int64_t>& runs, size_t from, size_t to) {
    std::vector<int64_t> depth;
    for (size_t k = from; k < to; k++)
        if (runs[k] > 0) depth.push_back(runs[k]);
    if (depth.empty() || depth.size() * 10 < (to - from) * 9) return -1;
    std::nth_element(depth.begin(), depth.begin() + ptrdiff_t(depth.size() / 2), depth.end());
    return depth[depth.size() / 2];
}

/* The border along the side as spans (position, from, to) into the picture: at every position
 * the run from the edge, up to the depth of the border there (the median of its stretch of the
 * side and the two beside, which a line leaving the border inward does not move) and a little
 * for the ragged edge. */
std::vector<std::array<int64_t, 3>> sideSpans(const EdgeWalk& w, const std::vector<int64_t>& runs,
                                              int64_t e, int64_t stretch) {
    const size_t n = runs.size(), s = size_t(std::max<int64_t>(stretch, 1));
    std::vector<int64_t> local((n + s - 1) / s);
    for (size_t k = 0; k < local.size(); k++)
        local[k] = std::max<int64_t>(runMedian(runs, k * s, std::min(n, k * s + s)), 0);
    std::vector<std::array<int64_t, 3>> spans;
    for (size_t at = 0; at < n; at++) {
        size_t k = at / s;
        int64_t depth =
            std::max({local[k], k ? local[k - 1] : 0, k + 1 < local.size() ? local[k + 1] : 0});
        auto [in, end] = edgeRun(w, int64_t(at), e, depth + depth / 8 + 2);
        if (end > in) spans.push_back({int64_t(at), in, end});
    }
    return spans;
}

} // namespace

ScBorderPeel scFindScannerBorder(const TPicture* p, int32_t dpi) {
    ScBorderPeel peel;
    if (!p || dpi <= 0) return peel;
    peel.rows = p->rows, peel.columns = p->columns;
    const int64_t e = dpi / scanEdgeDivisor, ring = dpi / scanRingDivisor;
    const int64_t least = std::max(dpi / scanDepthDivisor, 2);
    for (int32_t side = 0; side < 4; side++) {
        const EdgeWalk w{p, side};
        std::vector<int64_t> runs = edgeRuns(w, e, ring + 1);
        int64_t depth = runMedian(runs, 0, runs.size());
        if (depth < least || depth > ring) continue;
        peel.spans[side] = sideSpans(w, runs, e, dpi);
        peel.sides++;
    }
    return peel;
}

void scPeelScannerBorder(TPicture* picture, const ScBorderPeel& peel, bool turned) {
    if (!picture || !peel.sides) return;
    const bool fits = turned ? picture->rows == peel.columns && picture->columns == peel.rows
                             : picture->rows == peel.rows && picture->columns == peel.columns;
    if (!fits) return;
    TPicture shape{};
    shape.rows = peel.rows, shape.columns = peel.columns;
    for (int32_t side = 0; side < 4; side++)
        for (const auto& [at, from, to] : peel.spans[side])
            EdgeWalk{&shape, side}.clear(picture, at, from, to, turned);
}

int32_t scScannerBorder(TPicture* picture, int32_t dpi) {
    /* every side is measured before any is peeled, since peeling one shortens the others */
    ScBorderPeel peel = scFindScannerBorder(picture, dpi);
    scPeelScannerBorder(picture, peel, false);
    return peel.sides;
}
