/*
 * measure.cpp - measuring the raster at a point: REDIT_WIDTH (the width of a line),
 * REDIT_SPECKLE_SIZE (the size of the stroke segment) and REDIT_SNAP (the point a raster
 * object snap jumps to).
 *
 * The width is measured on a copy of about one square inch around the black pixel nearest the
 * point: the shorter of the horizontal and the vertical run through that pixel crosses the
 * line, and following that run five rows each way along the line shows its slant, by which the
 * run length is turned into the width across the line.  The copy is transposed when the
 * vertical run is the shorter, so the walk always goes along rows.  The speckle size is the
 * larger side of the bounding box of the stroke segment under the point.
 *
 * The snap gathers what every visible layer shows within a + 20 display pixels of the point
 * (the selection standing in for the current layer) into one small work picture at display
 * scale, so the vectoriser's snap sees what the user sees and its offset from the picture's
 * centre is the offset on the display.
 */
#include <algorithm>
#include <cmath>

#include "rastmap.h"
#include "rastselect.h"
#include "reditstate.h"

namespace {

/* A black run [s, e) of one row of the copy. */
struct WidthRun {
    int32_t s = 0, e = 0;
};

/* The first run of the list with s <= x <= e; false when none. */
bool measureRunAt(const sline* runs, int32_t x, WidthRun* out) {
    for (int32_t i = 0; runs[i] != SLINE_END; i += 2)
        if (runs[i] <= x && x <= runs[i + 1]) {
            *out = WidthRun{runs[i], runs[i + 1]};
            return true;
        }
    return false;
}

/* The first run of the list that touches prev (s <= prev.e, e >= max(0, prev.s - 1)). */
bool measureRunTouching(const sline* runs, const WidthRun& prev, WidthRun* out) {
    for (int32_t i = 0; runs[i] != SLINE_END; i += 2)
        if (runs[i] <= prev.e && runs[i + 1] >= std::max(0, prev.s - 1)) {
            *out = WidthRun{runs[i], runs[i + 1]};
            return true;
        }
    return false;
}

/* The run of a row of p that contains column x; false when none. */
bool measureRowRun(TPicture* p, sline* runs, uint32_t row, int32_t x, WidthRun* out) {
    ReadSlineTPicture(p, row, runs, 0, p->columns - 1, nullptr);
    return measureRunAt(runs, x, out);
}

/* The extent of a walk along the line: smallest and largest start and row of the runs taken. */
struct WidthWalk {
    int32_t minStart, maxStart, minRow, maxRow;
    void take(const WidthRun& r, int32_t row) {
        minStart = std::min(minStart, r.s);
        maxStart = std::max(maxStart, r.s);
        minRow = std::min(minRow, row);
        maxRow = std::max(maxRow, row);
    }
};

/* Follows the line from the run `start` of row r row by row to `limit` (inclusive, row r
 * first), taking every run that touches the one before and is no more than 4 pixels longer
 * or shorter than the length L. */
void measureWalk(TPicture* p, sline* runs, int32_t r, const WidthRun& start, int32_t limit,
                 int32_t length, WidthWalk* walk) {
    const int32_t step = limit < r ? -1 : 1;
    WidthRun prev = start;
    for (int32_t row = r;; row += step) {
        ReadSlineTPicture(p, (uint32_t)row, runs, 0, p->columns - 1, nullptr);
        WidthRun next;
        if (!measureRunTouching(runs, prev, &next) || std::abs((next.e - next.s) - length) > 4)
            return;
        walk->take(next, row);
        prev = next;
        if (row == limit) return;
    }
}

/* The measuring window: about one inch (d pixels) around c, inside the view window and the
 * picture, rounded to whole pixels.  False when nothing of it is left. */
bool measureWindow(const TPicture* p, const GeoExtents& view, double cx, double cy, int32_t d,
                   GeoExtents* out) {
    auto round = [](double v) { return std::floor(v + 0.5); };
    double x0 = round(std::max({view.xmin, cx - d / 2 + 1, 0.0}));
    double y0 = round(std::max({view.ymin, cy - d / 2 + 1, 0.0}));
    double x1 = round(std::min({view.xmax, x0 + d, (double)p->columns}));
    double y1 = round(std::min({view.ymax, y0 + d, (double)p->rows}));
    if (!(x1 > x0 && y1 > y0)) return false;
    *out = GeoExtents{x0, y0, x1, y1};
    return true;
}

/* The width of the line through (x, y) of the copy, or 0 when no run holds the pixel or a
 * transposition fails.  The copy may be left transposed. */
int32_t measureCopy(TPicture* copy, sline* runs, int32_t x, int32_t y) {
    WidthRun across, down;
    if (!measureRowRun(copy, runs, (uint32_t)y, x, &across)) return 0;
    if (!MirrorDiagonalTPicture(copy)) return 0;
    if (!measureRowRun(copy, runs, (uint32_t)x, y, &down)) return 0;
    int32_t length = across.e - across.s;
    WidthRun chosen = across;
    int32_t r = y;
    if (length >= down.e - down.s) { /* a tie goes to the vertical run */
        length = down.e - down.s;
        chosen = down;
        r = x;
    } else if (!MirrorDiagonalTPicture(copy)) {
        return 0;
    }
    const int32_t lo = r - 5 > 0 ? r - 5 : 0;
    const int32_t hi = std::min<int32_t>(r + 5, (int32_t)copy->rows - 1);
    WidthWalk walk{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
    measureWalk(copy, runs, r, chosen, lo, length, &walk);
    measureWalk(copy, runs, r, chosen, hi, length, &walk);
    /* a slanting line: the run crosses it obliquely, dx columns over dy rows */
    const int32_t dx = walk.maxStart >= walk.minStart ? walk.maxStart - walk.minStart : 0;
    if (dx != 0) {
        const int32_t dy = walk.maxRow - walk.minRow;
        const int32_t h = int_sqrt(dy * dy + dx * dx);
        int32_t v = length * 10 * dy / h;
        if (v % 10 >= 5) v += 10;
        length = v / 10;
    }
    return length > 0 ? length : 1;
}

bool finitePoint(const GeoPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

} // namespace

/* REDIT_WIDTH: the width in pixels of the line under the record's point.  0 with the width
 * written; 0 with the width left as it was when the measuring copy cannot be made or does
 * not hold the pixel; 20 when no black pixel can be found; 27 out of memory; 23 for a point
 * that is not finite. */
int32_t reditWidth(void* handle) {
    RasterEditState& s = reditState;
    aHandlePoint* h = static_cast<aHandlePoint*>(handle);
    if (!finitePoint(h->source)) return REDIT_RES_BAD_VALUE;
    GeoPoint c;
    if (!rastFindClosestBlackPixel(s.curPicture, &h->source, &c)) {
        if (!rastIsError(RAST_ERR_MEMORY)) return REDIT_RES_NO_PICTURE;
        rastClearError();
        return REDIT_RES_MEMORY;
    }
    GeoExtents w;
    const int32_t d = (int32_t)std::min(rastGetImageRowDPI(s.curPicture), 2147483647.0);
    if (!measureWindow(s.curPicture, s.viewWindow, c.x, c.y, d, &w)) return REDIT_OK;
    TPicture* copy = rastScaleImageWindow(s.curPicture, w.xmax - w.xmin, w.ymax - w.ymin, &w);
    if (!copy) return REDIT_OK;
    sline* runs = alloc_sline((int32_t)std::max(copy->columns, copy->rows) + 3);
    const int32_t x = (int32_t)(c.x - w.xmin), y = (int32_t)(c.y - w.ymin);
    int32_t width = 0;
    if (runs && x >= 0 && y >= 0 && (uint32_t)x < copy->columns && (uint32_t)y < copy->rows)
        width = measureCopy(copy, runs, x, y);
    free_sline(runs);
    rastFreeImage(copy);
    if (width > 0) h->width = width;
    return REDIT_OK;
}

/* REDIT_SPECKLE_SIZE: the larger side of the bounding box of the stroke segment under the
 * point, which stays selected in pickDeltaA.  0; 7 when there is no segment; 27 out of memory;
 * 23 for a point that is not finite. */
int32_t reditSpeckleSize(void* handle) {
    RasterEditState& s = reditState;
    aHandlePoint* h = static_cast<aHandlePoint*>(handle);
    if (!finitePoint(h->source)) return REDIT_RES_BAD_VALUE;
    rastClearImage(s.pickDeltaA);
    if (!rastSelectSegment(s.curPicture, s.pickDeltaA, &h->source, &s.viewWindow)) {
        if (!rastIsError(RAST_ERR_MEMORY)) return REDIT_RES_NOTHING;
        rastClearImage(s.pickDeltaA);
        return REDIT_RES_MEMORY;
    }
    TPicture* p = s.pickDeltaA;
    sline* runs = alloc_sline((int32_t)p->columns + 3);
    if (!runs) return REDIT_RES_MEMORY;
    int64_t top = INT64_MAX, bottom = -1, left = INT64_MAX, right = -1;
    for (uint32_t tr = 0; tr < p->tileRows; tr++) {
        bool ink = false;
        for (uint32_t tc = 0; tc < p->tileColumns && !ink; tc++)
            ink = !SlotIsWhite(p->rowTable[tr][tc]);
        for (uint32_t row = tr * 32; ink && row < std::min(p->rows, tr * 32 + 32); row++) {
            ReadSlineTPicture(p, row, runs, 0, p->columns - 1, nullptr);
            for (int32_t i = 0; runs[i] != SLINE_END; i += 2) {
                top = std::min<int64_t>(top, row);
                bottom = std::max<int64_t>(bottom, row);
                left = std::min<int64_t>(left, runs[i]);
                right = std::max<int64_t>(right, runs[i + 1]);
            }
        }
    }
    free_sline(runs);
    if (bottom < 0) return REDIT_RES_NOTHING;
    h->width = (int32_t)std::max(bottom - top + 1, right - left);
    return REDIT_OK;
}

/* REDIT_SNAP: the displacement from the display point to the point a raster object snap
 * jumps to, and its kind.  0 with the offset and kind written; 7 when nothing lies within the
 * aperture or memory runs out; 23 for a point, aperture or row shift that is not finite, a
 * negative aperture, or one so large that the work picture would pass 65535 pixels. */
int32_t reditSnap(void* handle) {
    constexpr double kSnapMargin = 20, kSnapMaxHalf = 65535 / 2;
    RasterEditState& s = reditState;
    aHandleSnap* h = static_cast<aHandleSnap*>(handle);
    const double a = h->aperture, t = h->tolerance, half = std::floor(a + kSnapMargin + 0.5);
    if (!finitePoint(h->source) || !std::isfinite(t) || !(a >= 0) || !(half <= kSnapMaxHalf))
        return REDIT_RES_BAD_VALUE;
    TPicture* work = rastAllocImage(2 * half, 2 * half);
    if (!work) {
        rastClearError();
        return REDIT_RES_NOTHING;
    }
    if (s.curPicture)
        rastSetImageDPI(work, rastGetImageRowDPI(s.curPicture),
                        rastGetImageColumnDPI(s.curPicture));
    const double x = h->source.x, y = h->source.y;
    grabLayerNeighbourhood(s.curLayerIndex, s.selPicture, work, x, y, half, t);
    for (int32_t i = 0; i < s.layerCount; i++)
        grabLayerNeighbourhood(i, nullptr, work, x, y, half, t);
    const GeoPoint centre{half, half};
    GeoPoint snapped = centre;
    int32_t type = 0;
    const int ok = rastSnapPoint(work, &centre, a, h->mode & 15, &snapped, &type);
    rastFreeImage(work);
    if (!ok || type == 0) return REDIT_RES_NOTHING;
    h->offset = GeoPoint{snapped.x - centre.x, snapped.y - centre.y};
    h->type = (uint32_t)type;
    return REDIT_OK;
}
