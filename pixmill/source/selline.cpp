/*
 * selline.cpp - line selection: lifting one straight stroke out of a band around a given
 * segment, with its fitted centre line and width.
 *
 *   SelectLineTPicture, LineBandPolygon, TraceLineBand, CollectLineRuns.
 *
 * The band is a quadrilateral 30 pixels either side of the segment, reaching 30 pixels beyond
 * its ends.  The source's black pixels inside it are read as runs; a stroke more horizontal
 * than vertical is traced in the transposed selection, so each row crosses the stroke once.
 * The runs are sorted by a line fitted to their midpoints, refitted, and the stroke's ends
 * found by the type:
 *   0 - the first and last rows the stroke's runs reach, short stray ends dropped;
 *   1 - past the rest runs beyond the stroke's end stretches;
 *   2 - from where the rest runs continue the stroke's end stretches.
 * An end that type 2 cannot find is the given end point.
 *
 * The reported width is one more than the most frequent run width, turned across the stroke:
 * the engine redraws the fitted line with it.  The band's last row is never read.
 */
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>

#include "rastdraw.h"
#include "selband.h"
#include "selpriv.h"
#include "tpxform.h"

namespace {

constexpr int32_t LINE_BAND = 30;
// Marks an end row that has not been found; TraceLineBand replaces an end still holding it with
// the given end point.
constexpr int32_t LINE_UNSET = 32767;

int64_t lineAbs(int64_t v) {
    return v < 0 ? -v : v;
}

} // namespace

/* The band's corners and window in 64 bits: win = left, top, right, bottom. */
static void lineBand(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t e, int64_t c[4][2],
                     int64_t win[4], int* xMajor) {
    // Each corner lies e beyond its end along the major axis. There h is the segment's drift over
    // e, and l the half-extent across, stretched by len so that the band's half-width measured
    // squarely is e. From (0,0) to (40,30) with e = 30, len is 50, h = 22 and l = 37, giving
    // corners (-30,15), (-30,-59), (70,15), (70,89) and the window -30, -59, 70, 89.
    int64_t dx = x2 - x1, dy = y2 - y1;
    const int64_t len = int64_t(std::sqrt(double(dx * dx + dy * dy)));
    // A segment at exactly 45 degrees takes the other branch, so dx is nonzero here and can be
    // divided by.
    if (lineAbs(dx) > lineAbs(dy)) {
        *xMajor = 1;
        // With the ends ordered by x, dx is positive and corners 0 and 1 are on the left, which
        // the window choice below relies on.
        if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2), dx = -dx, dy = -dy;
        const int64_t h = e * dy / dx, l = e * len / dx;
        const int64_t v[4][2] = {
            {x1 - e, y1 - h + l}, {x1 - e, y1 - h - l}, {x2 + e, y2 + h - l}, {x2 + e, y2 + h + l}};
        std::copy(&v[0][0], &v[0][0] + 8, &c[0][0]);
        win[0] = c[0][0];
        win[2] = c[2][0];
        // The slope decides which corner is topmost: corner 1 when the segment descends to the
        // right, otherwise corner 2. The bottom is the corner opposite.
        win[1] = y1 < y2 ? c[1][1] : c[2][1];
        win[3] = y1 < y2 ? c[3][1] : c[0][1];
    } else {
        *xMajor = 0;
        if (y1 > y2) std::swap(x1, x2), std::swap(y1, y2), dx = -dx, dy = -dy;
        // Here dy is zero only when both ends coincide, because |dx| is at most |dy|.
        const int64_t h = dy ? e * dx / dy : 0, l = dy ? e * len / dy : 0;
        const int64_t v[4][2] = {
            {x1 - h - l, y1 - e}, {x1 - h + l, y1 - e}, {x2 + h + l, y2 + e}, {x2 + h - l, y2 + e}};
        std::copy(&v[0][0], &v[0][0] + 8, &c[0][0]);
        win[1] = c[0][1];
        win[3] = c[2][1];
        win[0] = x1 < x2 ? c[0][0] : c[3][0];
        win[2] = x1 < x2 ? c[2][0] : c[1][0];
    }
}

// Saturates instead of wrapping, so a corner far outside stays on its own side.
static int32_t lineClamp(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

// Gives the band of lineBand in 32 bits, with its corners in two layouts: corners as x, y and
// polygon as y, x.
void LineBandPolygon(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t e, int32_t* left,
                     int32_t* top, int32_t* right, int32_t* bottom, int32_t* count,
                     int32_t corners[4][2], int32_t polygon[4][2], int* xMajor) {
    int64_t c[4][2], win[4];
    lineBand(x1, y1, x2, y2, e, c, win, xMajor);
    *left = lineClamp(win[0]);
    *top = lineClamp(win[1]);
    *right = lineClamp(win[2]);
    *bottom = lineClamp(win[3]);
    for (int i = 0; i < 4; i++) {
        corners[i][0] = polygon[i][1] = lineClamp(c[i][0]);
        corners[i][1] = polygon[i][0] = lineClamp(c[i][1]);
    }
    *count = 4;
}

// Adds to candidates the runs of rows first to last that the segment passes within tolerance of,
// and counts their widths. Returns 0 only when a run cannot be added.
int CollectLineRuns(PPicture* all, PPicture* candidates, int32_t x1, int32_t y1, int32_t x2,
                    int32_t y2, int32_t first, int32_t last, int64_t tolerance,
                    WidthHistogram histogram) {
    // A level segment has no single column per row, and the division below would be by zero.
    if (y1 == y2) return 1;
    SeekPPicture(all, first);
    int32_t s, r, n;
    // Stopping at the first run past last relies on the runs arriving in row order.
    while (NextPSlice(all, &s, &r, &n) && r <= last) {
        const int64_t x =
            (int64_t(x1) * (y2 - y1) + (int64_t(x1) - x2) * (int64_t(y1) - r)) / (int64_t(y2) - y1);
        // For a segment from (10,0) to (20,100), x at row 50 is (1000 + 500) / 100 = 15. A run
        // starting at 17 is accepted with tolerance 2 and refused with tolerance 1.
        if (s - tolerance <= x && x <= s + n - 1 + tolerance) {
            if (!BlackPSlice(candidates, s, r, n)) return 0;
            // Wider runs stay candidates but go uncounted, which keeps the index inside the
            // histogram.
            if (n < WIDTH_HISTOGRAM_SIZE) histogram[n]++;
        }
    }
    return 1;
}

// Rows outside the set count as empty, so the scans below may step one past either end.
static bool lineHasRuns(const PPicture* p, int32_t row) {
    return row >= 0 && row < p->rows && PPictureRow(p, row);
}

static void lineEmpty(PPicture* p, int32_t row) {
    if (row >= 0 && row < p->rows) EmptyPPictureRow(p, row);
}

// Drops a stretch touching first or last when it has at most limit rows. With first = 0 and limit
// = 10, rows 0 to 9 are dropped, while rows 0 to 10 stay because 10 < 10 fails.
static void DropShortEndStretches(PPicture* line, int32_t first, int32_t last, int32_t limit) {
    // A range this short could lose its whole stroke, so it is left alone.
    if (int64_t(first) + limit >= last) return;
    if (lineHasRuns(line, first)) {
        int32_t j = first;
        while (j <= last && lineHasRuns(line, j))
            j++;
        if (j - 1 < first + limit)
            for (int32_t r = first; r < j; r++)
                lineEmpty(line, r);
    }
    if (lineHasRuns(line, last)) {
        int32_t j = last;
        while (j >= first && lineHasRuns(line, j))
            j--;
        if (j + 1 > last - limit)
            for (int32_t r = last; r > j; r--)
                lineEmpty(line, r);
    }
}

// Empties the stretches touching first and last, whatever their length, leaving the part of the
// stroke between them. Returns 0 when the first stretch stops just before last.
static int DropEndStretches(PPicture* line, int32_t first, int32_t last) {
    if (lineHasRuns(line, first)) {
        int32_t j = first;
        while (j <= last && lineHasRuns(line, j))
            lineEmpty(line, j++);
        if (j == last) return 0;
    }
    if (lineHasRuns(line, last))
        for (int32_t j = last; j > first && lineHasRuns(line, j); j--)
            lineEmpty(line, j);
    return 1;
}

// Walks outward from the outermost line rows through adjoining rest rows and reports the row just
// past them. If the line begins at row 20 and rest fills rows 15 to 19, e1 is 14. It can be first
// - 1 when rest reaches first; without a line row to start from, the end stays first or last.
static void EndsBeyondRest(PPicture* rest, PPicture* line, int32_t first, int32_t last, int32_t* e1,
                           int32_t* e2) {
    *e1 = first;
    *e2 = last;
    int32_t k = first;
    while (k <= last - 1 && !lineHasRuns(line, k))
        k++;
    if (k <= last - 1) {
        int32_t j = k - 1;
        while (j >= first && lineHasRuns(rest, j))
            j--;
        *e1 = j;
    }
    k = last;
    while (k >= first + 1 && !lineHasRuns(line, k))
        k--;
    if (k >= first + 1) {
        int32_t j = k + 1;
        while (j <= last && lineHasRuns(rest, j))
            j++;
        *e2 = j;
    }
}

// Empties the stretches touching first and last and takes the ends from where they stop. If rows 0
// to 39 are emptied and peak is 6, e1 is 40 when rest has runs at row 40, else 34, back inside the
// stretch. Without such a stretch the end is the border row if rest has runs there, otherwise
// LINE_UNSET.
static int CutEndStretches(PPicture* rest, PPicture* line, int32_t first, int32_t last,
                           int32_t peak, int32_t* e1, int32_t* e2) {
    if (lineHasRuns(line, first)) {
        int32_t j = first;
        while (j < last && lineHasRuns(line, j))
            lineEmpty(line, j++);
        if (j == last) return 0;
        *e1 = lineHasRuns(rest, j) ? j : j - peak;
    } else {
        *e1 = lineHasRuns(rest, first) ? first : LINE_UNSET;
    }
    if (lineHasRuns(line, last)) {
        int32_t j = last;
        while (j > first && lineHasRuns(line, j))
            lineEmpty(line, j--);
        if (j == first) return 0;
        *e2 = lineHasRuns(rest, j) ? j : j + peak;
    } else {
        *e2 = lineHasRuns(rest, last) ? last : LINE_UNSET;
    }
    return 1;
}

// Fills each unset end with the outermost rest row on its side. A missing first end fails the
// trace, but a missing last end stays unset and falls back to the given point.
static int EndsFromRestRows(PPicture* rest, int32_t first, int32_t last, int32_t* e1, int32_t* e2) {
    // Taken before the ends are overwritten, since the gap test at the bottom applies only when
    // neither was known.
    const bool bothUnset = *e1 == LINE_UNSET && *e2 == LINE_UNSET;
    if (*e1 == LINE_UNSET) {
        int32_t k = first;
        while (k <= last - 1 && !lineHasRuns(rest, k))
            k++;
        if (k > last - 1) return 0;
        *e1 = k;
    }
    if (*e2 == LINE_UNSET) {
        int32_t k = last;
        while (k >= first + 1 && !lineHasRuns(rest, k))
            k--;
        if (k >= first + 1) *e2 = k;
    }
    if (!bothUnset) return 1;
    // When both ends came from rest alone, a row without rest runs must lie between them; one
    // unbroken block of rest is not accepted as two ends.
    for (int32_t r = *e1; r < *e2; r++)
        if (!lineHasRuns(rest, r)) return 1;
    return 0;
}

/* Fits the line to the points gathered since the last reset and sets the curve model; false
 * when the line has no row component. */
static bool lineModel(int32_t tolerance) {
    FitLine(0);
    // FitLine also clears the record when the points are none or all the same, so this rejects a
    // fit without usable points too.
    if (FittedLine.directionY == 0) return false;
    // Points on the fitted line share this value of x * directionY - y * directionX, so a row's
    // column follows by dividing by directionY, which must not be zero.
    CurveModel.constant = int64_t(FittedLine.meanX) * FittedLine.directionY -
                          int64_t(FittedLine.meanY) * FittedLine.directionX;
    CurveModel.lineTolerance = tolerance;
    return true;
}

// Narrows the stroke in two rounds: runs near the given segment yield a first width and line, and
// runs chosen by that line yield the final ones. Crossings are then repaired and the ends set. On
// success the stroke is in line and the other two sets are empty.
int TraceLineBand(PPicture* all, PPicture* rest, PPicture* line, int32_t x1, int32_t y1, int32_t x2,
                  int32_t y2, int32_t e, int64_t tolerance, int32_t type, int32_t mode,
                  int32_t* ox1, int32_t* oy1, int32_t* ox2, int32_t* oy2, int32_t* width) {
    // PruneStretches trims stray ends only while this radius is zero, so a radius left by an
    // earlier circle fit would switch that trimming off.
    FittedCircle = FittedCircleRecord{};
    const int32_t first = std::min(y1, y2), last = std::max(y1, y2);
    if (first == last) return 0;
    // Dilating and then eroding closes small gaps in the strokes. rest is only scratch space here
    // and must be emptied before candidates are collected into it.
    if (mode == 1) {
        if (!DilatePPicture(all, rest)) return 0;
        ClearPPicture(all);
        if (!ErodePPicture(rest, all)) return 0;
        ClearPPicture(rest);
    }
    WidthHistogram histogram;
    ClearWidthHistogram(histogram);
    if (!CollectLineRuns(all, rest, x1, y1, x2, y2, first, last, tolerance, histogram)) return 0;
    const int32_t peak = WidthHistogramPeak(histogram);
    // A most frequent width above one and a half times e, 45 for e = 30, is too broad for a stroke
    // in this band.
    if (peak > e * 3 / 2) return 0;
    int32_t limit = peak + 4;
    // Order -1 stops AddFitPoint after the second-order sums, which are all that FitLine reads.
    ResetFitSums(-1);
    FitRunCentres(rest, limit, 0);
    if (!lineModel(4)) return 0;
    if (!SplitRunsByCurve(rest, line, first, last, limit, RunMeetsLine)) return 0;
    ClearWidthHistogram(histogram);
    CurveModel.lineTolerance = 0;
    if (!ConsolidateRows(all, rest, line, first, last, limit, RunMeetsLine, histogram)) return 0;
    const int32_t peak2 = WidthHistogramPeak(histogram);
    // From here on the width limit follows the second measurement, taken after the runs were
    // sorted by the fitted line.
    limit = peak2 + 4;
    // Without this reset the points of the first fit would be counted again in the second.
    ResetFitSums(-1);
    FitRowCentres(line, first, last, peak2, 0);
    if (!lineModel(3)) return 0;
    if (!ExchangeRunsByCurve(all, rest, line, first, last, limit, RunMeetsLine) ||
        !ReassignShortStretches(all, rest, line, first, last, peak2, limit))
        return 0;
    MoveTaperedRows(rest, line, first, last, peak2);
    int32_t e1 = LINE_UNSET, e2 = LINE_UNSET;
    if (type == 0) {
        DropShortEndStretches(line, first, last, limit);
        PruneStretches(all, rest, line, first, last, LineXAtRow, limit);
    } else if (type == 1) {
        if (!DropEndStretches(line, first, last)) return 0;
        PruneStretches(all, rest, line, first, last, LineXAtRow, limit);
        int32_t k = first;
        while (k <= last && !lineHasRuns(line, k))
            k++;
        if (k > last) return 0;
        // Runs after PruneStretches, which moves stretches to rest and empties thin rest rows,
        // both of which change where this walk stops.
        EndsBeyondRest(rest, line, first, last, &e1, &e2);
    } else {
        if (!CutEndStretches(rest, line, first, last, peak2, &e1, &e2)) return 0;
        PruneStretches(all, rest, line, first, last, LineXAtRow, limit);
        if (!EndsFromRestRows(rest, first, last, &e1, &e2)) return 0;
    }
    int failed = 0;
    Intersect* list = LocateIntersects(all, rest, line, first, last, &failed);
    if (failed) return 0;
    // The list head goes by address because records are merged and freed in place; it still has to
    // be freed when this fails.
    if (!ReleaseDiagonalStretches(rest, line, &list)) {
        FreeIntersects(list);
        return 0;
    }
    // Replaces the open-row markers with real rows, which RepairCrossingEdges uses directly as row
    // numbers.
    CloseIntersectRanges(rest, first, last, list);
    const int repaired = RepairCrossingEdges(rest, line, limit, LineXAtRow, list);
    FreeIntersects(list);
    if (!repaired) return 0;
    if (type == 0) {
        // Searched after the repair, which can add line runs in the crossing rows.
        e1 = first;
        while (e1 <= last && !lineHasRuns(line, e1))
            e1++;
        if (e1 > last) return 0;
        e2 = last;
        while (e2 > e1 && !lineHasRuns(line, e2))
            e2--;
    }
    const int64_t dy = lineAbs(FittedLine.directionY), dx = FittedLine.directionX;
    const int64_t l = int_sqrt64(dy * dy + dx * dx);
    // dy / l turns the width along a row into the width square to the stroke, kept in tenths for
    // rounding. With peak2 = 10 and direction (19660, 26214), l is 32767 and v is 80, so the width
    // is 8.
    const int64_t v = int64_t(peak2) * 10 * dy / l;
    *width = int32_t(v / 10 + (v % 10 >= 5));
    // Half the stroke's width, projected onto the rows: 80 * 26214 / 32767 / 20 gives 3. Found
    // ends move inward by this many rows, and their columns are read after the move so that they
    // stay on the fitted line.
    const int32_t a = int32_t(v * dy / l / 20);
    /* An end type 2 could not find is the given one, as given. */
    if (e1 == LINE_UNSET) {
        *ox1 = y1 < y2 ? x1 : x2;
        *oy1 = first;
    } else {
        e1 += a;
        *ox1 = LineXAtRow(e1);
        *oy1 = e1;
    }
    if (e2 == LINE_UNSET) {
        *ox2 = y1 < y2 ? x2 : x1;
        *oy2 = last;
    } else {
        e2 -= a;
        *ox2 = LineXAtRow(e2);
        *oy2 = e2;
    }
    ClearPPicture(all);
    ClearPPicture(rest);
    return 1;
}

// Uses selection as scratch: the filled band is combined with source, read into runs, cleared, and
// then receives the traced stroke. The output values are written only on success.
int SelectLineTPicture(TPicture* source, TPicture* selection, int32_t x1, int32_t y1, int32_t x2,
                       int32_t y2, int32_t type, int32_t mode, int32_t width, int32_t* ox1,
                       int32_t* oy1, int32_t* ox2, int32_t* oy2, int16_t* owidth) {
    assert(selIsEmpty(selection) && "the selection arrives empty");
    if (x1 == x2 && y1 == y2) return 0;
    const int64_t tolerance = selSearchWidth(width);
    int64_t c[4][2], win[4];
    int xMajor;
    lineBand(x1, y1, x2, y2, LINE_BAND, c, win, &xMajor);
    int64_t w = win[2] - win[0] + 1, h = win[3] - win[1] + 1;
    if (w > PPICTURE_MAX_SIDE || h > PPICTURE_MAX_SIDE) return 0;
    /* Inside the 32-bit range now, unless the band lies far outside every picture. */
    if (win[0] < INT32_MIN || win[1] < INT32_MIN || win[2] > INT32_MAX || win[3] > INT32_MAX)
        return 0;
    // The origin is that of the unclipped window, so band coordinates and set sizes do not depend
    // on how much of the band lies inside the picture.
    int64_t ox = win[0], oy = win[1];
    PixelWindow clip = {int32_t(win[0]), int32_t(win[1]), int32_t(win[2]), int32_t(win[3])};
    if (!selClipInclusive(source, selection, &clip) || clip.x1 <= clip.x0 || clip.y1 <= clip.y0)
        return 0;
    int32_t polygon[4][2];
    // The polygon takes row before column, the reverse of the corners in c.
    for (int i = 0; i < 4; i++) {
        polygon[i][0] = lineClamp(c[i][1]);
        polygon[i][1] = lineClamp(c[i][0]);
    }
    int64_t bx1 = x1 - ox, by1 = y1 - oy, bx2 = x2 - ox, by2 = y2 - oy;
    bool transposed = false;
    BlockPool pool;
    InitBlockPool(&pool, sizeof(PSlice));
    PPicture *all = nullptr, *rest = nullptr, *line = nullptr;
    int32_t e[4] = {0, 0, 0, 0}, fitted = 0;
    bool ok =
        FillPolygonTPicture(selection, polygon, 4, 1) && TPictureAndTPicture(selection, source, 0);
    if (ok && xMajor) {
        ok = MirrorDiagonalTPicture(selection);
        transposed = ok;
        // The end points, size, origin and clip must all turn with the selection, or the runs
        // would be read at the wrong place.
        std::swap(bx1, by1), std::swap(bx2, by2), std::swap(w, h), std::swap(ox, oy);
        clip = PixelWindow{clip.y0, clip.x0, clip.y1, clip.x1};
    }
    ok = ok && (all = AllocPPictureInPool(int32_t(h), int32_t(w), &pool)) &&
         selReadBand(selection, all, clip.x0, clip.y0, clip.x1, clip.y1, int32_t(ox), int32_t(oy));
    if (ok) {
        // The runs now hold the pixels, so the band is wiped before the stroke is written back.
        ClearTPicture(selection);
        ok = (rest = AllocPPictureInPool(int32_t(h), int32_t(w), &pool)) &&
             (line = AllocPPictureInPool(int32_t(h), int32_t(w), &pool)) &&
             TraceLineBand(all, rest, line, int32_t(bx1), int32_t(by1), int32_t(bx2), int32_t(by2),
                           LINE_BAND, tolerance, type, mode, &e[0], &e[1], &e[2], &e[3], &fitted) &&
             selWriteBand(selection, line, ox, oy, false);
    }
    // The sets go before the pool that supplies their runs.
    FreePPicture(all);
    FreePPicture(rest);
    FreePPicture(line);
    ReleaseBlockPool(&pool);
    if (ok && transposed) {
        ok = MirrorDiagonalTPicture(selection);
        // Stays true if turning back failed, so that selAbandon is told which way the selection
        // lies.
        transposed = !ok;
    }
    if (!ok) {
        selAbandon(selection, transposed);
        return 0;
    }
    /* picture coordinates; the first point the end with the smaller row (or column) */
    int64_t p[4] = {e[0] + ox, e[1] + oy, e[2] + ox, e[3] + oy};
    // The origin was swapped along with the axes, so each pair is complete but holds y before x
    // until this swap.
    if (xMajor) std::swap(p[0], p[1]), std::swap(p[2], p[3]);
    *ox1 = int32_t(p[0]);
    *oy1 = int32_t(p[1]);
    *ox2 = int32_t(p[2]);
    *oy2 = int32_t(p[3]);
    *owidth = int16_t(fitted);
    return 1;
}
