/*
 * selband.cpp - sorting a band's runs along a fitted curve: the curve functions and run tests,
 * the width histogram, and the passes that move runs between the all, rest and line sets.
 *
 *   LineXAtRow, CircleXAtRow, RunMeetsLine, RunMeetsCircle, int_sqrt64, ClearWidthHistogram,
 *   WidthHistogramPeak, RadialRunWidth, BandRunWidth, FitRunCentres, FitRowCentres,
 *   SplitRunsByCurve, ConsolidateRows, ExchangeRunsByCurve, NeighbourRowAgrees,
 *   ReassignShortStretches, MoveTaperedRows; and the selections' band reading and writing,
 *   selReadBand, selWriteBand, selAbandon.
 *
 * Rows run along the stroke, so each row of the stroke is ideally one run whose midpoint lies
 * on the curve and whose width is the stroke's.  To move a run is to add it to the other set
 * and then cut it from its own; products and squared distances are formed in 64 bits.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "rast.h"
#include "selband.h"
#include "selpriv.h"
#include "tpxform.h"

CurveModelRecord CurveModel;

static int32_t bandClamp32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

int64_t int_sqrt64(int64_t a) {
    if (a >= INT32_MIN && a <= INT32_MAX) return int_sqrt(int32_t(a));
    const unsigned __int128 u = a < 0 ? -static_cast<__int128>(a) : a;
    uint64_t b = uint64_t(std::sqrt(double(u)));
    while (static_cast<unsigned __int128>(b) * b > u)
        b--;
    while (static_cast<unsigned __int128>(b + 1) * (b + 1) <= u)
        b++;
    /* round to nearest: b + 1 when u >= (b + 1/2)^2, i.e. 4u >= (2b + 1)^2 */
    return int64_t(4 * u >= static_cast<unsigned __int128>(2 * b + 1) * (2 * b + 1) ? b + 1 : b);
}

int32_t LineXAtRow(int32_t row) {
    if (FittedLine.directionY == 0) return 0;
    return bandClamp32((int64_t(row) * FittedLine.directionX + CurveModel.constant) /
                       FittedLine.directionY);
}

int32_t CircleXAtRow(int32_t row) {
    const int64_t dy = int64_t(row) - FittedCircle.centreY;
    return bandClamp32(FittedCircle.centreX +
                       CurveModel.side * int_sqrt64(CurveModel.constant - dy * dy));
}

int RunMeetsLine(int32_t start, int32_t row, int32_t length) {
    const int64_t x = LineXAtRow(row), tol = CurveModel.lineTolerance;
    return int64_t(start) - tol <= x && x <= int64_t(start) + length - 1 + tol;
}

int RunMeetsCircle(int32_t start, int32_t row, int32_t length) {
    const int64_t mid = start + length / 2, cx = FittedCircle.centreX;
    if (CurveModel.side == 1 ? !(mid > cx) : CurveModel.side == -1 ? !(mid < cx) : true) return 0;
    const int64_t dy = int64_t(FittedCircle.centreY) - row;
    const int64_t d0 = cx - start, d1 = cx - (int64_t(start) + length - 1);
    const int64_t a = d0 * d0 + dy * dy, b = d1 * d1 + dy * dy;
    if (a < CurveModel.innerBound && b < CurveModel.innerBound) return 0;
    if (a > CurveModel.outerBound && b > CurveModel.outerBound) return 0;
    return 1;
}

void ClearWidthHistogram(WidthHistogram histogram) {
    std::fill(histogram, histogram + WIDTH_HISTOGRAM_SIZE, 0);
}

int32_t WidthHistogramPeak(const WidthHistogram histogram) {
    int32_t best = 0, peak = 0;
    for (int32_t i = WIDTH_HISTOGRAM_SIZE - 1; i >= 0; i--)
        if (histogram[i] > best) {
            best = histogram[i];
            peak = i + 1;
        }
    return peak;
}

static void bandCount(WidthHistogram histogram, int32_t w) {
    if (histogram && w > 0 && w < WIDTH_HISTOGRAM_SIZE) histogram[w]++;
}

int32_t RadialRunWidth(int32_t start, int32_t length) {
    if (FittedCircle.radius == 0) return length;
    const int64_t mid = start + length / 2;
    const int64_t d = std::llabs(mid - FittedCircle.centreX);
    const int64_t w = int64_t(length) * d / FittedCircle.radius;
    return w >= 2 ? bandClamp32(w) : 1;
}

int32_t BandRunWidth(int32_t start, int32_t length) {
    return FittedCircle.radius != 0 ? RadialRunWidth(start, length) : length;
}

static int32_t bandLength(const PSlice* s) {
    return s->end - s->start + 1;
}
static int32_t bandWidth(const PSlice* s) {
    return BandRunWidth(s->start, bandLength(s));
}
static int32_t bandMid(const PSlice* s) {
    return s->start + bandLength(s) / 2;
}

/* Adds columns a .. b of a row to p; false when a run cannot be stored. */
static bool bandAdd(PPicture* p, int32_t a, int32_t b, int32_t row) {
    return !p || BlackPSlice(p, a, row, b - a + 1);
}
static bool bandCut(PPicture* p, int32_t a, int32_t b, int32_t row) {
    return !p || WhitePSlice(p, a, row, b - a + 1);
}
/* Moves the run a .. b of a row from one set to another: added there first, then cut here. */
static bool bandMove(PPicture* from, PPicture* to, int32_t a, int32_t b, int32_t row) {
    return bandAdd(to, a, b, row) && bandCut(from, a, b, row);
}
/* Moves every run of a row, each cut from its own set before it is added to the other. */
static bool bandMoveRow(PPicture* from, PPicture* to, int32_t row) {
    while (PSlice* s = PPictureRow(from, row)) {
        const int32_t a = s->start, b = s->end;
        if (!bandCut(from, a, b, row) || !bandAdd(to, a, b, row)) return false;
    }
    return true;
}

static void bandAddPoint(int32_t x, int32_t row, int swap) {
    if (swap)
        AddFitPoint(int16_t(row), int16_t(x));
    else
        AddFitPoint(int16_t(x), int16_t(row));
}

void FitRunCentres(PPicture* set, int32_t limit, int swap) {
    if (!set) return;
    for (int32_t r = 0; r < set->rows; r++)
        for (const PSlice* s = PPictureRow(set, r); s; s = s->next)
            if (bandLength(s) <= limit) bandAddPoint(bandMid(s), r, swap);
}

/* Clamps first .. last to the set's rows; false when nothing is left. */
static bool bandRows(const PPicture* p, int32_t* first, int32_t* last) {
    if (*first < 0) *first = 0;
    if (*last > p->rows - 1) *last = p->rows - 1;
    return *first <= *last;
}

void FitRowCentres(PPicture* set, int32_t first, int32_t last, int32_t limit, int swap) {
    if (!set || !bandRows(set, &first, &last)) return;
    for (int32_t r = first; r <= last; r++) {
        const PSlice* s = PPictureRow(set, r);
        if (!s) continue;
        const int32_t w = bandWidth(s);
        if (w > 0 && w <= limit) bandAddPoint(bandMid(s), r, swap);
    }
}

int SplitRunsByCurve(PPicture* from, PPicture* to, int32_t first, int32_t last, int32_t limit,
                     RunTestFunc test) {
    if (!from || !to) return 1;
    SeekPPicture(from, first);
    int32_t s, r, n;
    while (NextPSlice(from, &s, &r, &n) && r <= last) {
        if (!test(s, r, n)) {
            if (!bandCut(from, s, s + n - 1, r)) return 0;
            continue;
        }
        const int32_t w = BandRunWidth(s, n);
        if (w > 0 && w <= limit &&
            !(bandCut(from, s, s + n - 1, r) && bandAdd(to, s, s + n - 1, r)))
            return 0;
    }
    return 1;
}

int ConsolidateRows(PPicture* all, PPicture* rest, PPicture* line, int32_t first, int32_t last,
                    int32_t limit, RunTestFunc test, WidthHistogram histogram) {
    if (!rest || !line || !bandRows(rest, &first, &last)) return 1;
    for (int32_t r = first; r <= last; r++) {
        const PSlice* rf = PPictureRow(rest, r);
        if (!rf) continue;
        const PSlice* rl = PPictureRowLast(rest, r);
        const PSlice* lf = PPictureRow(line, r);
        if (lf) {
            const PSlice* ll = PPictureRowLast(line, r);
            const int32_t s = std::min(rf->start, lf->start), e = std::max(rl->end, ll->end);
            if (ll->end - lf->start + 1 >= 3) {
                if (!bandCut(rest, s, e, r)) return 0;
            } else if (!(bandAdd(all, s, e, r) && bandAdd(rest, s, e, r) &&
                         bandCut(line, s, e, r))) {
                return 0;
            }
        } else if (rf->next) {
            const int32_t s = rf->start, e = rl->end;
            if (!(bandAdd(all, s, e, r) && bandAdd(rest, s, e, r))) return 0;
        }
    }
    for (int32_t r = first; r <= last; r++) {
        const PSlice* a = PPictureRow(line, r);
        if (!a) continue;
        if (!a->next) {
            bandCount(histogram, bandWidth(a));
            continue;
        }
        const PSlice* z = PPictureRowLast(line, r);
        const int32_t s = a->start, e = z->end;
        const int32_t w = BandRunWidth(s, e - s + 1);
        if (w > 0 && w <= limit) {
            if (!(bandAdd(all, s, e, r) && bandAdd(line, s, e, r))) return 0;
            bandCount(histogram, w);
            continue;
        }
        if (!a->next->next) {
            const PSlice* b = a->next;
            const int ta = test(a->start, r, bandLength(a)), tb = test(b->start, r, bandLength(b));
            if (ta != tb) {
                const PSlice* keep = ta ? a : b;
                const PSlice* drop = ta ? b : a;
                const int32_t kw = bandWidth(keep);
                if (!bandCut(line, drop->start, drop->end, r)) return 0;
                bandCount(histogram, kw);
                continue;
            }
        }
        if (!(bandAdd(all, s, e, r) && bandAdd(rest, s, e, r) && bandCut(line, s, e, r))) return 0;
    }
    return 1;
}

int NeighbourRowAgrees(PPicture* all, PPicture* rest, PPicture* line, const PSlice* run,
                       int32_t row) {
    if (!all || row < 0 || row >= all->rows) return 1;
    const PSlice* n = PPictureRow(all, row);
    while (n && n->end < run->start)
        n = n->next;
    if (!n || n->end >= run->end) return 1;
    const PSlice* m = n;
    while (m->next && m->next->start <= run->end)
        m = m->next;
    if (m == n) return 1;
    const PSlice* t = line ? PPictureRow(line, row) : nullptr;
    if (!t && rest) t = PPictureRow(rest, row);
    if (!t) return 1;
    return t->start < n->start && t->end > m->end;
}

int ExchangeRunsByCurve(PPicture* all, PPicture* rest, PPicture* line, int32_t first, int32_t last,
                        int32_t limit, RunTestFunc test) {
    if (!rest || !line || last < 0) return 1;
    const PPicture* size = all ? all : rest;
    if (first < 0) first = 0;
    if (last >= size->rows) last = size->rows - 1;
    for (int32_t r = first; r <= last; r++) {
        if (const PSlice* l = PPictureRow(line, r)) {
            if (!test(l->start, r, bandLength(l)) && !bandMove(line, rest, l->start, l->end, r))
                return 0;
        } else if (const PSlice* q = PPictureRow(rest, r)) {
            const int32_t w = bandWidth(q);
            if (test(q->start, r, bandLength(q)) && w > 0 && w <= limit &&
                !bandMove(rest, line, q->start, q->end, r))
                return 0;
        }
    }
    for (int32_t r = first; r <= last; r++) {
        const PSlice* l = PPictureRow(line, r);
        if (!l) continue;
        if ((r > first && !NeighbourRowAgrees(all, rest, line, l, r - 1)) ||
            (r < last && !NeighbourRowAgrees(all, rest, line, l, r + 1))) {
            if (!bandMove(line, rest, l->start, l->end, r)) return 0;
        }
    }
    return 1;
}

/* The next stretch of rows with runs in the set, searched from *i: rows s .. e, ended by the
 * row e + 1 <= last without runs.  false when none ends by the last row. */
static bool bandStretch(const PPicture* p, int32_t* i, int32_t last, int32_t* s, int32_t* e) {
    int32_t r = *i;
    while (r <= last && !PPictureRow(p, r))
        r++;
    if (r > last) return false;
    *s = r;
    while (r <= last && PPictureRow(p, r))
        r++;
    if (r > last) return false;
    *e = r - 1;
    *i = r + 1;
    return true;
}

int ReassignShortStretches(PPicture* all, PPicture* rest, PPicture* line, int32_t first,
                           int32_t last, int32_t peak, int32_t limit) {
    if (!rest || !line || !bandRows(line, &first, &last)) return 1;
    int32_t s, e;
    for (int32_t i = first; bandStretch(line, &i, last, &s, &e);) {
        const int32_t ms = bandMid(PPictureRow(line, s)), me = bandMid(PPictureRow(line, e));
        const int64_t rows = e + 1 - s;
        const int64_t f = ms == me ? rows : int_sqrt64(int64_t(ms - me) * (ms - me) + rows * rows);
        const bool move =
            f <= 2 || (f <= peak && s != 0 && PPictureRow(rest, s - 1) && PPictureRow(rest, e + 1));
        for (int32_t r = s; move && r <= e; r++)
            if (!bandMoveRow(line, rest, r)) return 0;
    }
    for (int32_t i = first; bandStretch(rest, &i, last, &s, &e);) {
        if (s == 0 || e + 1 - s > 2) continue;
        int32_t m = 0;
        for (int32_t r = s; r <= e; r++)
            m = std::max(m, bandLength(PPictureRow(rest, r)));
        if (m > int64_t(peak) + limit) continue;
        if (!PPictureRow(line, s - 1) && !PPictureRow(line, e + 1)) continue;
        if (!NeighbourRowAgrees(all, rest, line, PPictureRow(rest, s), s - 1) ||
            !NeighbourRowAgrees(all, rest, line, PPictureRow(rest, e), e + 1))
            continue;
        for (int32_t r = s; r <= e; r++)
            if (!bandMoveRow(rest, line, r)) return 0;
    }
    return 1;
}

/* Takes tapering line rows j = from, from + step, ... (up to bound) to the rest runs while
 * each narrows from the width before it by 0 to 2 pixels, at most one row of unchanged width
 * between two narrowing steps; `wide` says whether the raw length (upward) or the width
 * (downward) must exceed the peak.  The row that stopped the walk. */
static int32_t bandTaper(PPicture* rest, PPicture* line, int32_t from, int32_t step, int32_t bound,
                         int32_t g, int32_t peak, bool byLength) {
    bool unchanged = false;
    int32_t j = from;
    for (; step < 0 ? j >= bound : j <= bound; j += step) {
        const PSlice* l = PPictureRow(line, j);
        if (!l || (byLength ? bandLength(l) : bandWidth(l)) <= peak) break;
        const int32_t w = bandWidth(l);
        if (g - w < 0 || g - w > 2 || (w == g && unchanged)) break;
        unchanged = w == g;
        MovePPictureRow(line, rest, j);
        g = w;
    }
    return j;
}

void MoveTaperedRows(PPicture* rest, PPicture* line, int32_t first, int32_t last, int32_t peak) {
    if (!rest || !line || !bandRows(rest, &first, &last)) return;
    int32_t s, e;
    for (int32_t i = first; bandStretch(rest, &i, last, &s, &e);) {
        int32_t d = 0;
        for (int32_t r = s; r <= e; r++)
            d = std::max(d, bandWidth(PPictureRow(rest, r)));
        if (d >= 2 * int64_t(peak) + 10) continue;
        const int32_t g = bandWidth(PPictureRow(rest, s));
        if (g > peak) bandTaper(rest, line, s - 1, -1, first, g, peak, true);
        const int32_t m = bandWidth(PPictureRow(rest, e));
        if (m > peak) i = bandTaper(rest, line, e + 1, 1, last, m, peak, false) + 2;
    }
}

/* ---- reading and writing bands (the selections' shared steps) ---- */

int selReadBand(const TPicture* picture, PPicture* band, int32_t left, int32_t top, int32_t right,
                int32_t bottom, int32_t originX, int32_t originY) {
    sline* runs = alloc_sline(int32_t(picture->columns));
    if (!runs) return 0;
    for (int32_t row = top; row < bottom; row++) {
        ReadSlineTPicture(picture, uint32_t(row), runs, uint32_t(left), uint32_t(right), nullptr);
        for (const sline* r = runs; r[0] != SLINE_END; r += 2)
            if (!BlackPSlice(band, r[0] - originX, row - originY, r[1] - r[0])) {
                free_sline(runs);
                return 0;
            }
    }
    free_sline(runs);
    return 1;
}

int selWriteBand(TPicture* picture, PPicture* set, int64_t originX, int64_t originY,
                 bool transposed) {
    if (!set) return 1;
    const int64_t columns = picture->columns, rows = picture->rows;
    for (int32_t r = 0; r < set->rows; r++)
        for (const PSlice* s = PPictureRow(set, r); s; s = s->next) {
            /* transposed: the set's rows are the picture's columns */
            const int64_t row = (transposed ? originX : originY) + r;
            const int64_t base = transposed ? originY : originX;
            const int64_t x0 = std::max<int64_t>(base + s->start, 0);
            const int64_t x1 = std::min<int64_t>(base + s->end, columns - 1);
            if (row < 0 || row >= rows || x0 > x1) continue;
            if (!WriteSliceTPicture(picture, uint32_t(row), uint32_t(x0), uint32_t(x1), 1))
                return 0;
        }
    return 1;
}

void selAbandon(TPicture* selection, bool transposed) {
    ClearTPicture(selection);
    if (transposed && !MirrorDiagonalTPicture(selection)) MirrorDiagonaTPicturePanic(selection);
}
