/*
 * selcircle.cpp - circle and arc selection: lifting one circular stroke out of a ring-shaped
 * band around a given circle or arc, with its fitted circle (or arc) and width.
 *
 *   SelectCircleTPicture, SelectArcTPicture, TraceCircleBand, CollectCircleRuns,
 *   ArcEndsFromRuns, FirstRowWithRuns, DropShortArcEnd.
 *
 * The band is the ring 30 pixels either side of the given circle (cut to the arc's sector,
 * widened at both ends, for an arc).  Its runs are held twice, as rows of the band and as rows
 * of the transposed band, and split into four quarters so that each row of a quarter crosses
 * the stroke once: left and right of the centre column in the band, above and below the
 * centre row in the transposed band.  The quarters are traced together against one circle,
 * fitted to the runs' midpoints twice.  The run tests and curve functions read the fitted
 * circle; for the transposed quarters its centre is exchanged while they are worked on.
 *
 * A stroke whose fit strays more than 30 pixels from a reference point (the given circle's
 * rightmost, leftmost and lowest points, or the arc's three points) is not found.  The write
 * back puts the transposed quarters through one transposition of the selection.
 */
#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "rastdraw.h"
#include "selband.h"
#include "selpriv.h"
#include "tpxform.h"

namespace {

constexpr int32_t CIRCLE_BAND = 30;

/* The run sets of one circle or arc selection. */
struct CircleBand {
    PPicture* all;        /* band rows */
    PPicture* transposed; /* band columns */
    PPicture* rest[4];
    PPicture* line[4];
    RowRange range[4];
};

/* Exchanges the fitted centre's coordinates, so that the curve functions see the circle in the
 * transposed band. */
void circleExchange() {
    std::swap(FittedCircle.centreX, FittedCircle.centreY);
}

/* Calls work(quarter, all runs of its kind) for the four quarters in order, with the side set
 * and the centre exchanged for the transposed ones; false as soon as one call fails. */
template <typename Work> bool circleQuarters(CircleBand& b, Work work) {
    for (int q = 0; q < 4; q++) {
        const bool flip = q == QUARTER_TOP || q == QUARTER_BOTTOM;
        CurveModel.side = q == QUARTER_LEFT || q == QUARTER_TOP ? -1 : 1;
        if (flip) circleExchange();
        const bool ok = work(q, flip ? b.transposed : b.all);
        if (flip) circleExchange();
        if (!ok) return false;
    }
    return true;
}

/* Sets the annulus bounds around the fitted radius and the curve constant. */
void circleModel(int32_t half) {
    const int64_t r = FittedCircle.radius;
    CurveModel.constant = r * r;
    const int64_t inner = std::max<int64_t>(0, r - half), outer = r + half;
    CurveModel.innerBound = inner * inner;
    CurveModel.outerBound = outer * outer;
}

/* Whether the fitted circle passes within the margin of every reference point. */
bool circleNearReferences(const int32_t p[3][2], int32_t margin) {
    for (int i = 0; i < 3; i++) {
        const int64_t dx = int64_t(FittedCircle.centreX) - p[i][0];
        const int64_t dy = int64_t(FittedCircle.centreY) - p[i][1];
        const int64_t d = int_sqrt64(dx * dx + dy * dy) - FittedCircle.radius;
        if (d > margin || d < -margin) return false;
    }
    return true;
}

} // namespace

int CollectCircleRuns(PPicture* band, PPicture* leftSet, PPicture* rightSet, int32_t cx, int32_t cy,
                      int32_t radius, const RowRange leftRanges[2], const RowRange rightRanges[2],
                      WidthHistogram histogram) {
    if (!band || (!leftSet && !rightSet) || radius == 0) return 1;
    int32_t from = INT32_MAX, to = INT32_MIN;
    for (int i = 0; i < 2; i++) {
        from = std::min({from, leftRanges[i].first, rightRanges[i].first});
        to = std::max({to, leftRanges[i].last, rightRanges[i].last});
    }
    const auto inRanges = [](const RowRange* r, int32_t row) {
        return (row >= r[0].first && row <= r[0].last) || (row >= r[1].first && row <= r[1].last);
    };
    SeekPPicture(band, from);
    int32_t s, row, n;
    while (NextPSlice(band, &s, &row, &n) && row <= to) {
        const int32_t e = s + n - 1;
        const bool left = s + n < cx;
        if (!left && !(s > cx)) continue;
        PPicture* set = left ? leftSet : rightSet;
        if (!set || !inRanges(left ? leftRanges : rightRanges, row)) continue;
        const int64_t dy = int64_t(row) - cy, d0 = int64_t(s) - cx, d1 = int64_t(e) - cx;
        const int64_t a = d0 * d0 + dy * dy, b = d1 * d1 + dy * dy;
        if ((a < CurveModel.innerBound && b < CurveModel.innerBound) ||
            (a > CurveModel.outerBound && b > CurveModel.outerBound))
            continue;
        if (!BlackPSlice(set, s, row, n)) return 0;
        const int64_t k = left ? int64_t(cx) - e : int64_t(s) - cx;
        const int64_t w = int64_t(n) * k / radius;
        if (w > 0 && w < WIDTH_HISTOGRAM_SIZE) histogram[w]++;
    }
    return 1;
}

int FirstRowWithRuns(const PPicture* set, int32_t from, int32_t to, int32_t* row) {
    if (!set) return 0;
    if (from < to) {
        to = std::min<int32_t>(to, set->rows - 1);
        for (int32_t r = std::max(from, 0); r < to; r++)
            if (PPictureRow(set, r)) {
                *row = r;
                return 1;
            }
    } else {
        to = std::max(to, 0);
        for (int32_t r = std::min<int32_t>(from, set->rows - 1); r > to; r--)
            if (PPictureRow(set, r)) {
                *row = r;
                return 1;
            }
    }
    return 0;
}

void DropShortArcEnd(PPicture* line, int32_t from, int32_t to, int32_t limit) {
    if (!line || from < 0 || from >= line->rows || !PPictureRow(line, from)) return;
    int32_t e, step;
    if (from < to) {
        to = std::min<int32_t>(to, line->rows - 1);
        e = int32_t(std::min<int64_t>(to, int64_t(from) + limit));
        step = 1;
        if (e < from) return; /* the walk would leave the set's rows */
    } else {
        to = std::max(to, 0);
        e = int32_t(std::max<int64_t>(int64_t(from) - limit, to));
        step = -1;
        if (e > from) return;
    }
    for (int32_t r = from; r != e; r += step)
        if (!PPictureRow(line, r)) {
            e = r;
            break;
        }
    if (std::abs(e - from) >= limit) return;
    for (int32_t r = from; r != e; r += step)
        EmptyPPictureRow(line, r);
}

/* The point on the fitted circle at row k of a quarter (for the transposed ones, column k). */
static void circlePointAt(int q, int32_t k, int32_t* x, int32_t* y) {
    const int64_t r2 = int64_t(FittedCircle.radius) * FittedCircle.radius;
    const int64_t c =
        q == QUARTER_LEFT || q == QUARTER_RIGHT ? FittedCircle.centreY : FittedCircle.centreX;
    const int32_t s = int32_t(int_sqrt64(r2 - (k - c) * (k - c)));
    switch (q) {
    case QUARTER_LEFT:
        *x = FittedCircle.centreX - s, *y = k;
        break;
    case QUARTER_RIGHT:
        *x = FittedCircle.centreX + s, *y = k;
        break;
    case QUARTER_TOP:
        *x = k, *y = FittedCircle.centreY - s;
        break;
    default:
        *x = k, *y = FittedCircle.centreY + s;
        break;
    }
}

/* Where the stroke's runs begin (end = false) or end (end = true) near the given point, trying
 * the quarters in turn from the one the point lies in.  false when no quarter has a row. */
static bool circleEndFromRuns(const CircleBand& b, int32_t px, int32_t py, bool end, int32_t* x,
                              int32_t* y) {
    static const int startOrder[8] = {2, 0, 3, 1, 2, 0, 3, 1};
    static const int endOrder[8] = {0, 2, 1, 3, 0, 2, 1, 3};
    const int32_t cx = FittedCircle.centreX, cy = FittedCircle.centreY;
    const bool left = px < cx, above = py < cy;
    const int q = end ? (left ? (above ? 0 : 3) : (above ? 1 : 2))
                      : (left ? (above ? 0 : 1) : (above ? 3 : 2));
    for (int i = 0; i < 5; i++) {
        const int quarter = (end ? endOrder : startOrder)[q + i];
        const RowRange& r = b.range[quarter];
        const bool rows = quarter == QUARTER_LEFT || quarter == QUARTER_RIGHT;
        const int32_t p = rows ? py : px, c = rows ? cy : cx;
        /* left and bottom walk to larger rows for a start, right and top for an end */
        const bool down = (quarter == QUARTER_LEFT || quarter == QUARTER_BOTTOM) != end;
        int32_t from, to;
        switch (i) {
        case 0:
            from = down ? std::max(p, c) : std::min(p, c), to = down ? r.last : r.first;
            break;
        case 1:
            from = p, to = down ? r.last : r.first;
            break;
        case 4:
            from = down ? r.first : r.last, to = c;
            break;
        default:
            from = down ? r.first : r.last, to = down ? r.last : r.first;
            break;
        }
        if (down ? !(from < to) : !(from > to)) continue;
        int32_t k;
        if (FirstRowWithRuns(b.line[quarter], from, to, &k)) {
            circlePointAt(quarter, k, x, y);
            return true;
        }
    }
    return false;
}

static void ArcEndsFromRuns(const CircleBand& b, const int32_t s[2], const int32_t e[2],
                            int32_t start[2], int32_t end[2]) {
    circleEndFromRuns(b, s[0], s[1], false, &start[0], &start[1]);
    circleEndFromRuns(b, e[0], e[1], true, &end[0], &end[1]);
}

/* The end trimming of an arc: short line stretches at the arc's ends, walked from each end's
 * row into the arc. */
static void circleTrimArcEnds(CircleBand& b, const int32_t p[3][2], int32_t t, int32_t u,
                              int32_t h8, int32_t limit) {
    const int32_t cx = FittedCircle.centreX, cy = FittedCircle.centreY;
    const RowRange &L = b.range[QUARTER_LEFT], &R = b.range[QUARTER_RIGHT];
    const RowRange &T = b.range[QUARTER_TOP], &B = b.range[QUARTER_BOTTOM];
    const int32_t* s = p[0];
    const int32_t* e = p[2];
    const auto nearRow = [&](const int32_t* q) { return cy - h8 < q[1] && q[1] < cy + h8; };
    const auto nearColumn = [&](const int32_t* q) { return cx - h8 < q[0] && q[0] < cx + h8; };
    PPicture** line = b.line;
    if (s[0] < t && nearRow(s))
        DropShortArcEnd(line[QUARTER_LEFT], std::max(s[1], L.first), std::min(L.last, cy + h8),
                        limit);
    if (e[0] < t && nearRow(e))
        DropShortArcEnd(line[QUARTER_LEFT], std::min(e[1], L.last), std::max(L.first, cy - h8),
                        limit);
    if (t < s[0] && nearRow(s))
        DropShortArcEnd(line[QUARTER_RIGHT], std::min(s[1], R.last), std::max(R.first, cy - h8),
                        limit);
    if (t < e[0] && nearRow(e))
        DropShortArcEnd(line[QUARTER_RIGHT], std::max(e[1], R.first), std::min(R.last, cy + h8),
                        limit);
    if (s[1] < u && nearColumn(s))
        DropShortArcEnd(line[QUARTER_TOP], std::min(s[0], T.last), std::max(T.first, cx - h8),
                        limit);
    if (e[1] < u && nearColumn(e))
        DropShortArcEnd(line[QUARTER_TOP], std::max(e[0], T.first), std::min(T.last, cx + h8),
                        limit);
    if (u < s[1] && nearColumn(s))
        DropShortArcEnd(line[QUARTER_BOTTOM], std::max(s[0], B.first), std::min(B.last, cx + h8),
                        limit);
    if (u < e[1] && nearColumn(e))
        DropShortArcEnd(line[QUARTER_BOTTOM], std::min(e[0], B.last), std::max(B.first, cx - h8),
                        limit);
}

/* The tracing core.  p: the three reference points (band-local), (t, u) the given centre.
 * start and end receive the arc's ends (for an arc of type 0 or 1 whose ends were found; left
 * as they are otherwise). */
static int circleTrace(CircleBand& b, const int32_t p[3][2], int32_t t, int32_t u, bool circle,
                       int32_t v, int64_t w, int32_t type, int32_t mode, int32_t start[2],
                       int32_t end[2], int32_t* width) {
    FittedCircle = FittedCircleRecord{};
    const int64_t rx = int64_t(p[0][0]) - t, ry = int64_t(p[0][1]) - u;
    const int64_t r = int_sqrt64(rx * rx + ry * ry);
    if (r == 0 || r > PPICTURE_MAX_SIDE) return 0;
    const int32_t R = int32_t(r);
    RowRange pre[4][2];
    if (circle) {
        const RowRange rows = {std::max(u - R, 0), std::min(u + R, 32767)};
        const RowRange columns = {std::max(t - R, 0), std::min(t + R, 32767)};
        const RowRange none = {ARC_ROWS_EMPTY_FIRST, 0};
        pre[QUARTER_LEFT][0] = pre[QUARTER_RIGHT][0] = rows;
        pre[QUARTER_TOP][0] = pre[QUARTER_BOTTOM][0] = columns;
        for (int q = 0; q < 4; q++)
            pre[q][1] = none;
    } else {
        RowRange a[4], c[4];
        ArcQuarterRows(p[0][0], p[0][1], p[2][0], p[2][1], t, u, a, R);
        ArcQuarterRows(p[2][1], p[2][0], p[0][1], p[0][0], u, t, c, R);
        pre[QUARTER_LEFT][0] = a[0], pre[QUARTER_LEFT][1] = a[1];
        pre[QUARTER_RIGHT][0] = a[2], pre[QUARTER_RIGHT][1] = a[3];
        pre[QUARTER_TOP][0] = c[0], pre[QUARTER_TOP][1] = c[1];
        pre[QUARTER_BOTTOM][0] = c[2], pre[QUARTER_BOTTOM][1] = c[3];
    }
    if (mode == 1) {
        for (int k = 0; k < 2; k++) {
            PPicture* band = k ? b.transposed : b.all;
            PPicture* scratch =
                k ? (b.rest[QUARTER_TOP] ? b.rest[QUARTER_TOP] : b.rest[QUARTER_BOTTOM])
                  : (b.rest[QUARTER_LEFT] ? b.rest[QUARTER_LEFT] : b.rest[QUARTER_RIGHT]);
            if (!band || !scratch) continue;
            if (!DilatePPicture(band, scratch)) return 0;
            ClearPPicture(band);
            if (!ErodePPicture(scratch, band)) return 0;
            ClearPPicture(scratch);
        }
    }
    WidthHistogram histogram;
    ClearWidthHistogram(histogram);
    const int64_t inner = std::max<int64_t>(0, R - w), outer = R + w;
    CurveModel.innerBound = inner * inner;
    CurveModel.outerBound = outer * outer;
    if (!CollectCircleRuns(b.all, b.rest[QUARTER_LEFT], b.rest[QUARTER_RIGHT], t, u, R,
                           pre[QUARTER_LEFT], pre[QUARTER_RIGHT], histogram) ||
        !CollectCircleRuns(b.transposed, b.rest[QUARTER_TOP], b.rest[QUARTER_BOTTOM], u, t, R,
                           pre[QUARTER_TOP], pre[QUARTER_BOTTOM], histogram))
        return 0;
    for (int q = 0; q < 4; q++)
        b.range[q] = RowRange{std::min(pre[q][0].first, pre[q][1].first),
                              std::max(pre[q][0].last, pre[q][1].last)};
    int32_t peak = WidthHistogramPeak(histogram);
    if (peak > v * 3 / 2) return 0;
    int32_t limit = peak + 4;
    ResetFitSums(0);
    for (int q = 0; q < 4; q++)
        FitRunCentres(b.rest[q], limit, q == QUARTER_TOP || q == QUARTER_BOTTOM);
    FitCircle(0);
    if (FittedCircle.radius == 0 || !circleNearReferences(p, v)) return 0;
    int32_t h8 = FittedCircle.radius * 8 / 10;
    circleModel((peak + 1) / 2 + 4);
    if (!circleQuarters(b, [&](int q, PPicture*) {
            return SplitRunsByCurve(b.rest[q], b.line[q], FittedCircle.centreY - h8,
                                    FittedCircle.centreY + h8, limit, RunMeetsCircle) != 0;
        }))
        return 0;
    ClearWidthHistogram(histogram);
    for (int q = 0; q < 4; q++)
        if (b.rest[q]) {
            b.range[q].first = std::max(b.range[q].first, 0);
            b.range[q].last = std::min<int32_t>(b.range[q].last, b.rest[q]->rows - 1);
        }
    circleModel((peak + 1) / 2);
    if (!circleQuarters(b, [&](int q, PPicture* all) {
            return ConsolidateRows(all, b.rest[q], b.line[q], b.range[q].first, b.range[q].last,
                                   limit, RunMeetsCircle, histogram) != 0;
        }))
        return 0;
    peak = WidthHistogramPeak(histogram);
    limit = peak + 4;
    ResetFitSums(0);
    circleQuarters(b, [&](int q, PPicture*) {
        FitRowCentres(b.line[q], b.range[q].first, b.range[q].last, peak,
                      q == QUARTER_TOP || q == QUARTER_BOTTOM);
        return true;
    });
    FitCircle(0);
    if (FittedCircle.radius == 0 || !circleNearReferences(p, v)) return 0;
    h8 = FittedCircle.radius * 8 / 10;
    circleModel((peak + 1) / 2 + 3);
    if (!circleQuarters(b, [&](int q, PPicture* all) {
            const RowRange& r = b.range[q];
            return ExchangeRunsByCurve(all, b.rest[q], b.line[q], FittedCircle.centreY - h8,
                                       FittedCircle.centreY + h8, limit, RunMeetsCircle) &&
                   ReassignShortStretches(all, b.rest[q], b.line[q], r.first, r.last, peak, limit);
        }))
        return 0;
    circleQuarters(b, [&](int q, PPicture*) {
        MoveTaperedRows(b.rest[q], b.line[q], b.range[q].first, b.range[q].last, peak);
        return true;
    });
    if (!circle) circleTrimArcEnds(b, p, t, u, h8, limit);
    circleQuarters(b, [&](int q, PPicture* all) {
        PruneStretches(all, b.rest[q], b.line[q], b.range[q].first, b.range[q].last, CircleXAtRow,
                       limit);
        return true;
    });
    if (!circle && type != 2) ArcEndsFromRuns(b, p[0], p[2], start, end);
    if (!circleQuarters(b, [&](int q, PPicture* all) {
            const int32_t first = b.range[q].first, last = b.range[q].last;
            int failed = 0;
            Intersect* list = LocateIntersects(all, b.rest[q], b.line[q], first, last, &failed);
            if (failed) return false;
            bool ok = ReleaseDiagonalStretches(b.rest[q], b.line[q], &list) != 0;
            if (ok) {
                CloseIntersectRanges(b.rest[q], first, last, list);
                ok = RepairCrossingEdges(b.rest[q], b.line[q], limit, CircleXAtRow, list) != 0;
            }
            FreeIntersects(list);
            return ok;
        }))
        return 0;
    *width = peak;
    return 1;
}

int TraceCircleBand(PPicture* all, PPicture* transposed, PPicture* const rest[4],
                    PPicture* const line[4], const int32_t points[3][2], int32_t t, int32_t u,
                    int circle, int32_t margin, int64_t searchWidth, int32_t type, int32_t mode,
                    int32_t start[2], int32_t end[2], int32_t* cx, int32_t* cy, int16_t* radius,
                    int16_t* owidth) {
    CircleBand b = {all, transposed, {}, {}, {}};
    for (int q = 0; q < 4; q++)
        b.rest[q] = rest[q], b.line[q] = line[q];
    int32_t w = 0;
    if (!circleTrace(b, points, t, u, circle != 0, margin, searchWidth, type, mode, start, end, &w))
        return 0;
    *cx = FittedCircle.centreX;
    *cy = FittedCircle.centreY;
    *radius = FittedCircle.radius;
    *owidth = int16_t(w);
    return 1;
}

/* Frees every run set of the band and the pool behind them. */
static void circleFreeBand(CircleBand& b, BlockPool* pool) {
    FreePPicture(b.all);
    FreePPicture(b.transposed);
    for (int q = 0; q < 4; q++) {
        FreePPicture(b.rest[q]);
        FreePPicture(b.line[q]);
    }
    b = CircleBand{};
    ReleaseBlockPool(pool);
}

/* Reads the band (rows top .. bottom - 1 of the clipped window), empties the selection, makes
 * the quarters asked for and the transposed band, and traces; then writes the line runs back,
 * the transposed quarters through one transposition of the selection.  false on failure, with
 * *transposed telling whether the selection is left transposed. */
static bool circleRun(TPicture* selection, CircleBand& b, BlockPool* pool, const PixelWindow& clip,
                      int64_t ox, int64_t oy, int32_t rows, int32_t columns, const bool present[4],
                      const int32_t p[3][2], int32_t t, int32_t u, bool circle, int64_t w,
                      int32_t type, int32_t mode, int32_t ends[2][2], int32_t* width,
                      bool* transposed) {
    b.all = AllocPPictureInPool(rows, columns, pool);
    if (!b.all || !selReadBand(selection, b.all, clip.x0, clip.y0, clip.x1, clip.y1, int32_t(ox),
                               int32_t(oy)))
        return false;
    ClearTPicture(selection);
    for (int q = 0; q < 4; q++) {
        if (!present[q]) continue;
        const bool flip = q == QUARTER_TOP || q == QUARTER_BOTTOM;
        if (!(b.rest[q] =
                  AllocPPictureInPool(flip ? columns : rows, flip ? rows : columns, pool)) ||
            !(b.line[q] = AllocPPictureInPool(flip ? columns : rows, flip ? rows : columns, pool)))
            return false;
    }
    if (present[QUARTER_TOP] || present[QUARTER_BOTTOM]) {
        b.transposed = AllocPPictureInPool(columns, rows, pool);
        if (!b.transposed || !MirrorPPicture(b.all, b.transposed)) return false;
    }
    if (!circleTrace(b, p, t, u, circle, CIRCLE_BAND, w, type, mode, ends[0], ends[1], width))
        return false;
    /* the fitted circle is read by the caller; the write back needs only the line runs */
    FreePPicture(b.all);
    FreePPicture(b.transposed);
    b.all = b.transposed = nullptr;
    if (b.line[QUARTER_TOP] || b.line[QUARTER_BOTTOM]) {
        if (!MirrorDiagonalTPicture(selection)) return false;
        *transposed = true;
        if (!selWriteBand(selection, b.line[QUARTER_TOP], ox, oy, true) ||
            !selWriteBand(selection, b.line[QUARTER_BOTTOM], ox, oy, true) ||
            !MirrorDiagonalTPicture(selection))
            return false;
        *transposed = false;
    }
    return selWriteBand(selection, b.line[QUARTER_LEFT], ox, oy, false) &&
           selWriteBand(selection, b.line[QUARTER_RIGHT], ox, oy, false);
}

int SelectCircleTPicture(TPicture* source, TPicture* selection, int32_t x, int32_t y, int32_t r,
                         int32_t mode, int32_t width, int32_t* ox, int32_t* oy, int16_t* oradius,
                         int16_t* owidth) {
    assert(selIsEmpty(selection) && "the selection arrives empty");
    const int64_t w = selSearchWidth(width);
    /* The band's side first: a radius it cannot hold draws nothing. */
    const int64_t n = 2 * (int64_t(r) + CIRCLE_BAND) + 1;
    if (r < 1 || n > PPICTURE_MAX_SIDE) return 0;
    const int64_t left = int64_t(x) - r - CIRCLE_BAND, top = int64_t(y) - r - CIRCLE_BAND;
    if (left < INT32_MIN || top < INT32_MIN || left + n - 1 > INT32_MAX || top + n - 1 > INT32_MAX)
        return 0;
    PixelWindow clip = {int32_t(left), int32_t(top), int32_t(left + n - 1), int32_t(top + n - 1)};
    if (!selClipInclusive(source, selection, &clip) || clip.x1 <= clip.x0 || clip.y1 <= clip.y0)
        return 0;
    bool ok =
        DrawFilledCircleTPicture(selection, x, y, r + CIRCLE_BAND, 1) &&
        (r - CIRCLE_BAND <= 0 || DrawFilledCircleTPicture(selection, x, y, r - CIRCLE_BAND, 0)) &&
        TPictureAndTPicture(selection, source, 0);
    BlockPool pool;
    InitBlockPool(&pool, sizeof(PSlice));
    CircleBand b = {};
    const bool present[4] = {true, true, true, true};
    const int32_t c = r + CIRCLE_BAND;
    const int32_t p[3][2] = {{2 * r + CIRCLE_BAND, c}, {CIRCLE_BAND, c}, {c, 2 * r + CIRCLE_BAND}};
    int32_t ends[2][2] = {}, fitted = 0;
    bool transposed = false;
    ok = ok && circleRun(selection, b, &pool, clip, left, top, int32_t(n), int32_t(n), present, p,
                         c, c, true, w, 0, mode, ends, &fitted, &transposed);
    const FittedCircleRecord found = FittedCircle;
    circleFreeBand(b, &pool);
    if (!ok) {
        selAbandon(selection, transposed);
        return 0;
    }
    *ox = int32_t(found.centreX + left);
    *oy = int32_t(found.centreY + top);
    *oradius = found.radius;
    *owidth = int16_t(fitted);
    return 1;
}

int SelectArcTPicture(TPicture* source, TPicture* selection, const int32_t points[3][2],
                      int32_t type, int32_t mode, int32_t width, int32_t fitted[3][2],
                      int16_t* owidth) {
    assert(selIsEmpty(selection) && "the selection arrives empty");
    const int64_t w = selSearchWidth(width);
    int32_t s[2] = {points[0][0], points[0][1]}, e[2] = {points[2][0], points[2][1]};
    const int32_t m[2] = {points[1][0], points[1][1]};
    int32_t cx, cy, R;
    if (!CircleFromThreePoints(s[0], s[1], m[0], m[1], e[0], e[1], &cx, &cy, &R))
        return rastRaise(RAST_ERR_GEOMETRY, "SelectArcTPicture");
    if (ArcRunsClockwise(s[0], s[1], e[0], e[1], m[0], m[1])) std::swap(s, e);
    /* A circle wider than a band can hold cannot be traced. */
    if (R < 1 || R > PPICTURE_MAX_SIDE - 2 * CIRCLE_BAND) return 0;
    int32_t left, top, right, bottom, count, polygon[9][2];
    ArcSectorPolygon(selection, cx, cy, s[0], s[1], e[0], e[1], &left, &top, &right, &bottom,
                     &count, CIRCLE_BAND, R, polygon);
    PixelWindow clip = {left, top, right, bottom};
    const int64_t bw = int64_t(right) - left + 1, bh = int64_t(bottom) - top + 1;
    if (!selClipInclusive(source, selection, &clip) || clip.x1 <= clip.x0 || clip.y1 <= clip.y0 ||
        bw > PPICTURE_MAX_SIDE || bh > PPICTURE_MAX_SIDE)
        return 0;
    /* band-local: the window's top-left corner is the origin */
    const int64_t t = int64_t(cx) - left, u = int64_t(cy) - top;
    if (t < -PPICTURE_MAX_SIDE || t > PPICTURE_MAX_SIDE || u < -PPICTURE_MAX_SIDE ||
        u > PPICTURE_MAX_SIDE)
        return 0;
    TPicture* mask = AllocRegisterTPicture(source);
    bool ok = mask && DrawFilledCircleTPicture(mask, cx, cy, R + CIRCLE_BAND, 1) &&
              (R - CIRCLE_BAND < 1 || DrawFilledCircleTPicture(mask, cx, cy, R - CIRCLE_BAND, 0)) &&
              FillPolygonTPicture(selection, polygon, count, 1) &&
              TPictureAndTPicture(selection, mask, 1) && TPictureAndTPicture(selection, source, 0);
    FreeTPicture(mask);
    const int32_t half = R / 2;
    const bool present[4] = {clip.x0 < cx - half, cx + half < clip.x1, clip.y0 < cy - half,
                             cy + half < clip.y1};
    const int32_t p[3][2] = {{int32_t(s[0] - left), int32_t(s[1] - top)},
                             {int32_t(m[0] - left), int32_t(m[1] - top)},
                             {int32_t(e[0] - left), int32_t(e[1] - top)}};
    /* ends that are not found are the given ones */
    int32_t ends[2][2] = {{p[0][0], p[0][1]}, {p[2][0], p[2][1]}}, found = 0;
    BlockPool pool;
    InitBlockPool(&pool, sizeof(PSlice));
    CircleBand b = {};
    bool transposed = false;
    ok = ok && circleRun(selection, b, &pool, clip, left, top, int32_t(bh), int32_t(bw), present, p,
                         int32_t(t), int32_t(u), false, w, type, mode, ends, &found, &transposed);
    const FittedCircleRecord circle = FittedCircle;
    circleFreeBand(b, &pool);
    int32_t middle[2] = {0, 0};
    if (ok && !NearestCirclePoint(p[1][0], p[1][1], circle.centreX, circle.centreY, circle.radius,
                                  &middle[0], &middle[1])) {
        rastRaise(RAST_ERR_GEOMETRY, "SelectArcTPicture");
        ok = false;
    }
    const auto same = [](const int32_t* a, const int32_t* b) {
        return a[0] == b[0] && a[1] == b[1];
    };
    if (ok && (same(middle, ends[0]) || same(middle, ends[1]))) ok = false;
    if (!ok) {
        selAbandon(selection, transposed);
        return 0;
    }
    const int32_t* out[3] = {ends[0], middle, ends[1]};
    for (int i = 0; i < 3; i++) {
        fitted[i][0] = int32_t(out[i][0] + int64_t(left));
        fitted[i][1] = int32_t(out[i][1] + int64_t(top));
    }
    *owidth = int16_t(found);
    return 1;
}
