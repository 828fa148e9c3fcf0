/*
 * vrarrowras.cpp - the raster check of an arrow triangle.
 *
 *   vrArrowRasterTest, vrWindowCreate, vrWindowFree, vrWindowCount, vrDrawRecordInWindow,
 *   vrRecordRowRange, vrArcBox.
 *
 * The triangle is filled into one band, the records the arrow is made of (the blob's fill
 * outlines, the head lines with their widths, perhaps the blob at the tip) are drawn into
 * another, and the two are compared by run arithmetic: pixel counts, the pixels of each that
 * the other lacks, and their union.  Everything works on run lists, never on bitmaps.  When the
 * records fail and the pass has the picture, a head several shaft widths wide is heard again
 * against the picture's ink near its records, read pixel by pixel within that band.
 */
#include <algorithm>
#include <cmath>

#include "vrarrow.h"
#include "vrblob.h"
#include "vrfatal.h"
#include "vrpool.h"
#include "vrstate.h"

#include "tpicture.h"

static const char vrWindowSource[] = "vrarrowras.cpp";
static const char vrWindowMemory[] = "vrWindowCreate - Insufficient memory";

static uint16_t vrWinClamp(int64_t v) {
    return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
}

VrScratchWindow* vrWindowCreate(int32_t first, int32_t last, uint32_t xOrigin, uint32_t yOrigin) {
    auto* w = static_cast<VrScratchWindow*>(ZEL_callocOGMM(1, sizeof(VrScratchWindow)));
    if (!w) vrFatalReport(vrWindowSource, __LINE__, VR_ERR_MEMORY, vrWindowMemory);
    w->firstRow = static_cast<uint32_t>(first);
    w->xOrigin = xOrigin;
    w->yOrigin = yOrigin;
    w->raster = VrRasterCreate(static_cast<uint16_t>(last - first + 1), 65535);
    if (!w->raster) vrFatalReport(vrWindowSource, __LINE__, VR_ERR_MEMORY, vrWindowMemory);
    return w;
}

void vrWindowFree(VrScratchWindow* window) {
    if (!window) return;
    VrRasterFree(window->raster);
    ZEL_freeOGMM(window);
}

int32_t vrWindowCount(VrScratchWindow* window) {
    int32_t n = 0;
    uint16_t x, row, length;
    VrRasterRewind(window->raster);
    while (VrRasterNextRun(window->raster, &x, &row, &length))
        n += length;
    return n;
}

/* Every run of s into t (add or erase) at the same picture row; rows t lacks are passed over. */
static void vrWindowMerge(VrScratchWindow* t, VrScratchWindow* s, bool add) {
    uint16_t x, row, length;
    VrRasterRewind(s->raster);
    while (VrRasterNextRun(s->raster, &x, &row, &length)) {
        int64_t r = int64_t{row} + s->firstRow - t->firstRow;
        if (r < 0 || r >= t->raster->rows) continue;
        if (add)
            VrRasterAddRun(t->raster, x, static_cast<uint16_t>(r), length);
        else
            VrRasterEraseRun(t->raster, x, static_cast<uint16_t>(r), length);
    }
}

/* ---- drawing records ---- */

static void vrDrawBlobAttrs(const VrRecord* blob, VrScratchWindow* w) {
    int64_t top = w->firstRow;
    for (const VrBlobAttr* a = blob->junction.attrs; a; a = a->next) {
        const uint16_t* v = vrAttrValues(a);
        if (a->attrClass == VR_ATTR_POLYGON || a->attrClass == VR_ATTR_END_POLYGON) {
            if (a->count > VR_POLYGON_MAX_VERTICES) continue;
            uint16_t pts[VR_POLYGON_MAX_VERTICES][2];
            for (int32_t k = 0; k < a->count; k++) {
                pts[k][0] = v[2 * k];
                pts[k][1] = vrWinClamp(int64_t{v[2 * k + 1]} - top);
            }
            VrRasterFillPolygon(1, w->raster, pts, a->count);
        } else if (a->attrClass == VR_ATTR_DISC || a->attrClass == VR_ATTR_END_DISC) {
            VrRasterDrawDisc(1, w->raster, v[0], vrWinClamp(int64_t{v[1]} - top),
                             vrWinClamp(2 * int64_t{v[2]}));
        }
    }
}

void vrDrawRecordInWindow(const VrRecord* record, VrScratchWindow* w) {
    int32_t type = vrType(record);
    int64_t top = w->firstRow;
    auto pen = static_cast<uint16_t>(record->width / 5);
    if (type == VR_BLOB && record->junction.attrs) {
        vrDrawBlobAttrs(record, w);
    } else if (type == VR_BLOB || type == VR_NODE) {
        VrRasterDrawDisc(1, w->raster, vrWinClamp(record->junction.cx),
                         vrWinClamp(record->junction.cy - top), pen);
    } else if (type == VR_ARC || type == VR_CIRCLE || type == VR_DESEGARC ||
               type == VR_DESEGCIRCLE) {
        VrPoint s = vrStartPoint(record), e = vrEndPoint(record);
        const VrPiecePart& p = record->line.piece;
        VrRasterDrawArc(1, w->raster, vrWinClamp(p.cx), vrWinClamp(p.cy - top), vrWinClamp(s.x),
                        vrWinClamp(s.y - top), vrWinClamp(e.x), vrWinClamp(e.y - top), pen);
    } else if (type == VR_CURVE || type == VR_POLYLINE || type == VR_LINESTYLE ||
               type == VR_CROSSOVER || type == VR_JOINVEC || type == VR_OBJECT) {
        return;
    } else {
        VrPoint s = vrStartPoint(record), e = vrEndPoint(record);
        VrRasterDrawLine(1, w->raster, vrWinClamp(s.x), vrWinClamp(s.y - top), vrWinClamp(e.x),
                         vrWinClamp(e.y - top), pen);
    }
}

/* ---- row ranges ---- */

void vrArcBox(int32_t sx, int32_t sy, int32_t ex, int32_t ey, int32_t cx, int32_t cy, int32_t r,
              int32_t box[4]) {
    int64_t x0 = std::min(sx, ex), y0 = std::min(sy, ey), x1 = std::max(sx, ex),
            y1 = std::max(sy, ey);
    /* Quadrants in counter-clockwise order (rows downwards): top-left, bottom-left, bottom-right,
     * top-right; the extreme met on leaving each: left, bottom, right, top. */
    auto quadrant = [&](int32_t x, int32_t y) {
        bool left = x < cx, top = y < cy;
        return left ? (top ? 0 : 1) : (top ? 3 : 2);
    };
    bool passes[4] = {false, false, false, false};
    if (sx == ex && sy == ey) {
        passes[0] = passes[1] = passes[2] = passes[3] = true;
    } else {
        int32_t qs = quadrant(sx, sy), qe = quadrant(ex, ey);
        if (qs == qe) {
            bool before = false;
            switch (qs) {
            case 0:
                before = sx < ex || ey < sy;
                break;
            case 1:
                before = ex < sx || ey < sy;
                break;
            case 3:
                before = sx < ex || sy < ey;
                break;
            default:
                before = ex < sx || sy < ey;
                break;
            }
            if (before) passes[0] = passes[1] = passes[2] = passes[3] = true;
        } else {
            for (int32_t q = qs; q != qe; q = (q + 1) % 4)
                passes[q] = true;
        }
    }
    if (passes[0]) x0 = std::min<int64_t>(x0, int64_t{cx} - r);
    if (passes[1]) y1 = std::max<int64_t>(y1, int64_t{cy} + r);
    if (passes[2]) x1 = std::max<int64_t>(x1, int64_t{cx} + r);
    if (passes[3]) y0 = std::min<int64_t>(y0, int64_t{cy} - r);
    box[0] = vrWinClamp(x0);
    box[1] = vrWinClamp(y0);
    box[2] = vrWinClamp(x1);
    box[3] = vrWinClamp(y1);
}

/* A filled blob's rows: a polygon vertex above every row met so far opens the range, any other
 * one may close it (the outlines start at their top row); discs count whole. */
static void vrBlobRows(const VrRecord* blob, int64_t* first, int64_t* last) {
    for (const VrBlobAttr* a = blob->junction.attrs; a; a = a->next) {
        const uint16_t* v = vrAttrValues(a);
        if (a->attrClass == VR_ATTR_POLYGON || a->attrClass == VR_ATTR_END_POLYGON) {
            for (int32_t k = 0; k < a->count; k++) {
                int64_t y = v[2 * k + 1];
                if (y < *first)
                    *first = y;
                else
                    *last = std::max(*last, y);
            }
        } else if (a->attrClass == VR_ATTR_DISC || a->attrClass == VR_ATTR_END_DISC) {
            *first = std::min<int64_t>(*first, int64_t{v[1]} - v[2]);
            *last = std::max<int64_t>(*last, int64_t{v[1]} + v[2]);
        }
    }
}

void vrRecordRowRange(const VrRecord* record, int32_t* first, int32_t* last) {
    int32_t type = vrType(record);
    int64_t m = record->width / 5, f = 0, l = 0;
    if (type == VR_BLOB && record->junction.attrs) {
        f = INT64_MAX;
        l = 0;
        vrBlobRows(record, &f, &l);
    } else if (type == VR_BLOB || type == VR_NODE) {
        f = record->junction.cy - m;
        l = record->junction.cy + m;
    } else if (type == VR_ARC || type == VR_DESEGARC) {
        VrPoint s = vrStartPoint(record), e = vrEndPoint(record);
        const VrPiecePart& p = record->line.piece;
        int32_t box[4];
        vrArcBox(s.x, s.y, e.x, e.y, p.cx, p.cy, p.radius, box);
        f = box[1] - m;
        l = box[3] + m;
    } else if (type == VR_CIRCLE || type == VR_DESEGCIRCLE) {
        const VrPiecePart& p = record->line.piece;
        f = int64_t{p.cy} - p.radius - m;
        l = int64_t{p.cy} + p.radius + m;
    } else if (type == VR_CURVE || type == VR_POLYLINE || type == VR_LINESTYLE ||
               type == VR_CROSSOVER || type == VR_JOINVEC || type == VR_OBJECT) {
        f = 0;
        l = m;
    } else {
        VrPoint s = vrStartPoint(record), e = vrEndPoint(record);
        f = std::min(s.y, e.y) - m;
        l = std::max(s.y, e.y) + m;
    }
    *first = vrWinClamp(f);
    *last = vrWinClamp(l);
}

/* ---- the check ---- */

struct VrArrowWindows {
    VrScratchWindow* w[4] = {nullptr, nullptr, nullptr, nullptr};
    ~VrArrowWindows() {
        for (VrScratchWindow* x : w)
            vrWindowFree(x);
    }
};

/* A window over rows first..last holding s grown by a pixel every way: each pixel of s and its
 * eight neighbours. */
static VrScratchWindow* vrWindowGrown(VrScratchWindow* s, int32_t first, int32_t last) {
    VrScratchWindow* g = vrWindowCreate(first, last, s->xOrigin, s->yOrigin);
    uint16_t x, row, length;
    VrRasterRewind(s->raster);
    while (VrRasterNextRun(s->raster, &x, &row, &length)) {
        int64_t left = std::max<int64_t>(int64_t{x} - 1, 0);
        int64_t right = std::min<int64_t>(int64_t{x} + length, 65534);
        int64_t middle = int64_t{row} + s->firstRow - first;
        for (int64_t r = middle - 1; r <= middle + 1; r++)
            if (r >= 0 && r < g->raster->rows)
                VrRasterAddRun(g->raster, static_cast<uint16_t>(left), static_cast<uint16_t>(r),
                               static_cast<uint16_t>(right - left + 1));
    }
    return g;
}

/* The pixels of triangle and records (windows 0 and 2) that lie more than a pixel away from
 * every pixel of the other. */
static int32_t vrArrowFarPixels(VrScratchWindow* const* w) {
    int32_t first = static_cast<int32_t>(std::min(w[0]->firstRow, w[2]->firstRow)) - 1;
    int32_t last = static_cast<int32_t>(
        std::max(w[0]->firstRow + w[0]->raster->rows, w[2]->firstRow + w[2]->raster->rows));
    VrArrowWindows grown;
    grown.w[0] = vrWindowGrown(w[0], std::max(first, 0), last);
    grown.w[2] = vrWindowGrown(w[2], std::max(first, 0), last);
    int32_t n = 0;
    for (int32_t k = 0; k < 2; k++) {
        VrScratchWindow* a = w[2 * k];
        grown.w[1 + 2 * k] = vrWindowCreate(static_cast<int32_t>(a->firstRow),
                                            static_cast<int32_t>(a->firstRow) + a->raster->rows - 1,
                                            a->xOrigin, a->yOrigin);
        vrWindowMerge(grown.w[1 + 2 * k], a, true);
        vrWindowMerge(grown.w[1 + 2 * k], grown.w[2 - 2 * k], false);
        n += vrWindowCount(grown.w[1 + 2 * k]);
    }
    return n;
}

static void vrFillTriangle(VrScratchWindow* w, const uint16_t c1[2], const uint16_t c2[2],
                           uint16_t bx, uint16_t by) {
    uint16_t tri[3][2] = {{c1[0], static_cast<uint16_t>(c1[1] - w->firstRow)},
                          {c2[0], static_cast<uint16_t>(c2[1] - w->firstRow)},
                          {bx, static_cast<uint16_t>(by - w->firstRow)}};
    VrRasterFillPolygon(1, w->raster, tri, 3);
}

/* A head's base is VR_ARROW_RIM_SPREAD widths of the shaft it sits on or more; a bulge or the
 * ragged end of a line is not that much wider than the line. */
static bool vrHeadOverShaft(const VrArrowWalker* walker, const uint16_t c1[2],
                            const uint16_t c2[2]) {
    const VrRecord* shaft = walker->baseLine;
    if (!shaft) return false;
    double shaftWidth = double(shaft->width) / 5;
    return dist2_points(c1[0], c1[1], c2[0], c2[1]) >=
           VR_ARROW_RIM_SPREAD * VR_ARROW_RIM_SPREAD * shaftWidth * shaftWidth;
}

/* The steps after the triangle (window 0) and the arrow's pixels (window 2) are painted:
 * counts, differences, the union and the weighted test.  Windows 0, 1 and 3 are used up. */
static int32_t vrArrowJudge(const VrArrowWalker* walker, VrScratchWindow* const* w,
                            const uint16_t c1[2], const uint16_t c2[2]) {
    int32_t h = vrWindowCount(w[0]);
    if (h <= VR_ARROW_AREA_MIN || h >= VR_ARROW_AREA_MAX) return 0;
    int32_t l = vrWindowCount(w[2]);
    int32_t delta = std::abs(l - h);
    /* Records that paint nothing are no arrow (and would divide by zero). */
    if (l == 0 || delta >= VR_ARROW_COUNT_DIFF || delta * 100 / l >= VR_ARROW_COUNT_PERCENT)
        return 0;
    int32_t far = vrArrowFarPixels(w);
    vrWindowMerge(w[1], w[0], true);
    vrWindowMerge(w[3], w[2], true);
    vrWindowMerge(w[1], w[2], false);
    vrWindowMerge(w[3], w[0], false);
    int32_t m = vrWindowCount(w[1]), o = vrWindowCount(w[3]);
    vrWindowMerge(w[0], w[2], true);
    int32_t t = vrWindowCount(w[0]);
    if (m + o >= VR_ARROW_XOR_MAX) return 0;
    double base2 = dist2_points(c1[0], c1[1], c2[0], c2[1]);
    double height2 = dist2_points(walker->ax, walker->ay, walker->bx, walker->by);
    if (height2 <= 0) return 0;
    double q = std::sqrt(base2 / height2);
    auto weighted = static_cast<int64_t>(q * (m + o));
    if (weighted * 100 / t < VR_ARROW_XOR_PERCENT) return 1;
    /* Integer vertices and outlines through pixel centres leave a rim of a pixel between a true
     * head and its triangle: on a head 20 pixels long that rim alone is a fifth of the union.
     * A bulge of a thick line is as close to a triangle, but no wider than a head is. */
    if (!vrHeadOverShaft(walker, c1, c2)) return 0;
    auto farWeighted = static_cast<int64_t>(q * far);
    return weighted * 100 / t < VR_ARROW_RIM_PERCENT &&
           farWeighted * 100 / t < VR_ARROW_FAR_PERCENT;
}

/* The ink of the picture within kInkReach pixels (every way) of the records painted in window
 * s, into a fresh window over s's rows widened by that reach. */
constexpr int32_t kInkReach = 3;
static VrScratchWindow* vrInkNearRecords(const TPicture* ink, VrScratchWindow* s) {
    int32_t first = std::max<int32_t>(static_cast<int32_t>(s->firstRow) - kInkReach, 0);
    int32_t last = static_cast<int32_t>(s->firstRow) + s->raster->rows - 1 + kInkReach;
    VrArrowWindows grown;
    grown.w[0] = vrWindowGrown(s, first, last);
    for (int32_t k = 1; k < kInkReach; k++) {
        VrScratchWindow* next = vrWindowGrown(grown.w[0], first, last);
        vrWindowFree(grown.w[0]);
        grown.w[0] = next;
    }
    VrScratchWindow* near = grown.w[0];
    VrScratchWindow* out = vrWindowCreate(first, last, s->xOrigin, s->yOrigin);
    uint16_t x, row, length;
    VrRasterRewind(near->raster);
    while (VrRasterNextRun(near->raster, &x, &row, &length)) {
        int64_t y = int64_t{row} + first;
        if (y >= int64_t{ink->rows}) continue;
        for (int64_t c = x; c < int64_t{x} + length && c < int64_t{ink->columns}; c++)
            if (!PixelIsWhiteTPicture(ink, static_cast<int32_t>(c), static_cast<int32_t>(y)))
                VrRasterAddRun(out->raster, static_cast<uint16_t>(c), row, 1);
    }
    return out;
}

int32_t vrArrowRasterTest(const VrArrowWalker* walker, const uint16_t c1[2], const uint16_t c2[2],
                          uint16_t bx, uint16_t by) {
    const VrArrowState& st = vrState.arrow;
    int32_t tmin = std::min({c1[1], c2[1], by}), tmax = std::max({c1[1], c2[1], by});
    /* Started from the largest row, not the middle one: arrows in the lower half of a tall
     * picture must be checked too. */
    int32_t rmin = 65535, rmax = 0;
    for (int32_t k = 0; k < st.visitedCount; k++) {
        int32_t f, l;
        vrRecordRowRange(st.visited[k], &f, &l);
        rmin = std::min(rmin, f);
        rmax = std::max(rmax, l);
    }
    if (rmax < rmin) return 0; /* the records cover no row */
    if (tmax - tmin >= VR_ARROW_SPAN_MAX || rmax - rmin >= VR_ARROW_SPAN_MAX) return 0;
    const VrRecord* blob = walker->blob;
    auto cx = static_cast<uint32_t>(blob->junction.cx);
    VrArrowWindows win;
    win.w[0] = vrWindowCreate(tmin, tmax, cx, static_cast<uint32_t>(blob->junction.cy - tmin));
    win.w[1] = vrWindowCreate(tmin, tmax, cx, static_cast<uint32_t>(blob->junction.cy - tmin));
    win.w[2] = vrWindowCreate(rmin, rmax, cx, static_cast<uint32_t>(blob->junction.cy - rmin));
    win.w[3] = vrWindowCreate(rmin, rmax, cx, static_cast<uint32_t>(blob->junction.cy - rmin));
    vrFillTriangle(win.w[0], c1, c2, bx, by);
    for (int32_t k = 0; k < st.visitedCount; k++)
        vrDrawRecordInWindow(st.visited[k], win.w[2]);
    if (vrArrowJudge(walker, win.w, c1, c2)) return 1;
    /* The records are the ink as the thinning saw it, discs along the skeleton that round off
     * a head's corners: under an unsteady scan a triangle true to the ink can differ from them
     * by a sixth beyond the rim.  With the picture at hand the triangle gets a second hearing
     * against the ink itself, as far as it lies near the records. */
    const TPicture* ink = st.ink;
    if (!ink || !vrHeadOverShaft(walker, c1, c2)) return 0;
    VrArrowWindows again;
    again.w[2] = vrInkNearRecords(ink, win.w[2]);
    int32_t first = static_cast<int32_t>(again.w[2]->firstRow),
            last = first + again.w[2]->raster->rows - 1;
    uint32_t cy = static_cast<uint32_t>(blob->junction.cy);
    again.w[0] = vrWindowCreate(tmin, tmax, cx, cy - static_cast<uint32_t>(tmin));
    again.w[1] = vrWindowCreate(tmin, tmax, cx, cy - static_cast<uint32_t>(tmin));
    again.w[3] = vrWindowCreate(first, last, cx, cy - static_cast<uint32_t>(first));
    vrFillTriangle(again.w[0], c1, c2, bx, by);
    return vrArrowJudge(walker, again.w, c1, c2);
}
