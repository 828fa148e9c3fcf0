/*
 * selcross.cpp - after the band tracing: dropping false stretches of the traced stroke,
 * finding where other strokes cross it, and rebuilding its edges through those crossings.
 *
 *   PruneStretches, MoveSlantedStretch, TrimStrayEnds, RowHasMatchingRun, locate_intersects,
 *   ReleaseDiagonalStretches, CloseIntersectRanges, RepairCrossingEdges, FreeIntersects.
 *
 * A crossing is a run of rows where the stroke went to the rest runs because another stroke
 * widened it.  Only the stroke's own edges are rebuilt there, by straight interpolation: the
 * crossing stroke keeps its pixels, so that removing the selection leaves it whole.
 *
 * Intersect records point at runs of the all set only while the list lives; nothing here
 * changes the all set, so those pointers stay good.  Rest runs are always read afresh.
 */
#include <algorithm>
#include <cstdlib>

#include "rast.h"
#include "selband.h"

static int32_t xLength(const PSlice* s) {
    return s->end - s->start + 1;
}
static int32_t xMid(const PSlice* s) {
    return s->start + xLength(s) / 2;
}
static bool xInRows(const PPicture* p, int32_t row) {
    return row >= 0 && row < p->rows;
}
static PSlice* xRow(const PPicture* p, int32_t row) {
    return xInRows(p, row) ? PPictureRow(p, row) : nullptr;
}
static void xEmptyRows(PPicture* p, int32_t from, int32_t to) {
    for (int32_t r = std::max(from, 0); r <= to && r < p->rows; r++)
        EmptyPPictureRow(p, r);
}

/* The run of row k touching r: the first whose end is at or right of r's start, when its start
 * is at or left of r's end. */
static PSlice* xTouching(const PPicture* p, int32_t k, const PSlice* r) {
    PSlice* s = xRow(p, k);
    while (s && s->end < r->start)
        s = s->next;
    return s && s->start <= r->end ? s : nullptr;
}

/* The first run of row k whose end + 1 is at or right of column x. */
static PSlice* xReaching(const PPicture* p, int32_t k, int32_t x) {
    PSlice* s = xRow(p, k);
    while (s && s->end + 1 < x)
        s = s->next;
    return s;
}

/* The straight edge from column a at row r1 to column b at row r2, at row m. */
static int64_t xEdge(int64_t a, int64_t r1, int64_t b, int64_t r2, int64_t m) {
    if (r1 == r2) return a;
    return (a * (r2 - m) + b * (m - r1)) / (r2 - r1);
}

int RowHasMatchingRun(PPicture* set, int32_t row, const PSlice* run, int32_t tolerance) {
    for (const PSlice* s = xRow(set, row); s; s = s->next)
        if (std::abs(s->start - run->start) <= tolerance &&
            std::abs(s->end - run->end) <= tolerance)
            return 1;
    return 0;
}

int MoveSlantedStretch(PPicture* rest, PPicture* line, int32_t x1, int32_t row1, int32_t x2,
                       int32_t row2, CurveXFunc curve) {
    const int64_t dr = int64_t(row2) - row1;
    const int64_t e =
        dr > 0 ? (int64_t(x2) - x1) * 100 / dr - (int64_t(curve(row2)) - curve(row1)) * 100 / dr
               : 100;
    if (e >= -35 && e <= 35) return 0;
    for (int32_t r = std::max(row1, 0); r <= row2 && r < line->rows; r++)
        MovePPictureRow(line, rest, r);
    return 1;
}

/* Whether the first line run of the row has its midpoint within one pixel of the curve. */
static bool xOnCurve(const PPicture* line, int32_t row, CurveXFunc curve) {
    const PSlice* s = xRow(line, row);
    if (!s) return false;
    const int64_t d = int64_t(xMid(s)) - curve(row);
    return d >= -1 && d <= 1;
}

void TrimStrayEnds(PPicture* line, int32_t first, int32_t last, CurveXFunc curve, int trimStart,
                   int trimEnd) {
    if (trimStart) {
        int32_t k = first;
        while (k <= last && !xOnCurve(line, k, curve))
            k++;
        xEmptyRows(line, first, k - 1);
        first = k;
    }
    if (trimEnd && first < last) {
        int32_t k = last;
        while (k >= first && !xOnCurve(line, k, curve))
            k--;
        xEmptyRows(line, k + 1, last);
    }
}

namespace {

/* The open line stretch of PruneStretches and what is known of its ends. */
struct PruneWalk {
    PPicture *all, *rest, *line;
    CurveXFunc curve;
    int32_t s, ms;
    int trimStart, trimEnd;

    void close(int32_t e, int32_t endColumn) {
        if (MoveSlantedStretch(rest, line, ms, s, endColumn, e, curve)) trimStart = trimEnd = 0;
        if (FittedCircle.radius == 0 && (trimStart || trimEnd))
            TrimStrayEnds(line, s, e, curve, trimStart, trimEnd);
    }
};

} // namespace

void PruneStretches(PPicture* all, PPicture* rest, PPicture* line, int32_t first, int32_t last,
                    CurveXFunc curve, int32_t limit) {
    if (!all || !rest || !line) return;
    first = std::max(first, 0);
    last = std::min<int32_t>(last, line->rows - 1);
    /* Rest as thin as the stroke is no crossing. */
    for (int32_t i = first; i <= last;) {
        while (i <= last && !xRow(rest, i))
            i++;
        const int32_t s = i;
        bool thin = true;
        while (i <= last && xRow(rest, i)) {
            thin = thin && xLength(xRow(rest, i)) <= limit;
            i++;
        }
        if (i > last) break;
        if (thin) xEmptyRows(rest, s, i - 1);
    }
    PruneWalk w = {all, rest, line, curve, 0, 0, 0, 0};
    bool open = false;
    for (int32_t i = first; i <= last; i++) {
        const PSlice* r = xRow(line, i);
        if (r && !open) {
            open = true;
            w.s = i;
            w.ms = xMid(r);
            w.trimStart = 0;
            if (i != first && !xTouching(rest, i - 1, r))
                w.trimStart = RowHasMatchingRun(all, i - 1, r, 2);
        } else if (r && w.s != 0) {
            const PSlice* p = xRow(line, i - 1);
            if (!(p->end < r->start - 2 || p->start > r->end + 2)) continue;
            if (RowHasMatchingRun(all, i, p, 2)) {
                w.trimEnd = 1;
                w.close(i - 1, xMid(p));
                r = xRow(line, i);
                if (!r) {
                    open = false;
                    continue;
                }
                w.s = i;
                w.ms = xMid(r);
            } else if (RowHasMatchingRun(all, i - 1, r, 2)) {
                w.s = i;
                w.ms = xMid(r);
                w.trimStart = 1;
            }
        } else if (!r && open) {
            open = false;
            const PSlice* p = xRow(line, i - 1);
            if (!p) continue; /* the stretch went to the rest runs */
            w.trimEnd = xTouching(rest, i, p) ? 0 : RowHasMatchingRun(all, i, p, 2);
            w.close(i - 1, xMid(p));
        }
    }
}

static Intersect* xNewRecord(Intersect** list, int32_t first, int32_t last) {
    auto* rec = static_cast<Intersect*>(AllocRastMemoryZeroed(1, sizeof(Intersect)));
    if (!rec) return nullptr;
    rec->firstRow = int16_t(first);
    rec->lastRow = int16_t(last);
    rec->next = *list;
    *list = rec;
    return rec;
}

void FreeIntersects(Intersect* list) {
    while (list) {
        Intersect* next = list->next;
        if (rastHeap) heapFree(rastHeap, list);
        list = next;
    }
}

static Intersect* xLocate(PPicture* all, PPicture* rest, PPicture* line, int32_t first,
                          int32_t last, bool* failed) {
    Intersect* list = nullptr;
    bool open = false, inStretch = false;
    first = std::max(first, 0);
    last = std::min<int32_t>(last, line->rows - 1);
    const auto fail = [&]() -> Intersect* {
        FreeIntersects(list);
        *failed = true;
        rastRaise(RAST_ERR_MEMORY, "locate_intersects");
        return nullptr;
    };
    for (int32_t i = first; i <= last; i++) {
        const PSlice* r = xRow(line, i);
        if (r && !inStretch) {
            inStretch = true;
            if (open) {
                /* Split the open crossing at rows without rest runs. */
                int32_t j = list->firstRow;
                while (j <= i - 1 && xRow(rest, j))
                    j++;
                if (j <= i - 1) {
                    list->lastRow = int16_t(j - 1);
                    open = false;
                    for (int32_t k = j; k <= i - 1;) {
                        while (k <= i - 1 && !xRow(rest, k))
                            k++;
                        if (k > i - 1) break;
                        if (!xNewRecord(&list, k, INTERSECT_OPEN_DOWN)) return fail();
                        while (k <= i - 1 && xRow(rest, k))
                            k++;
                        open = k > i - 1;
                    }
                }
            }
            if (i == first) continue;
            PSlice* n = xTouching(rest, i - 1, r);
            PSlice* a = n ? xReaching(all, i, n->start) : nullptr;
            if (!a) continue;
            Intersect* rec = open ? list : xNewRecord(&list, INTERSECT_OPEN_UP, 0);
            if (!rec) return fail();
            rec->lowerAll = a;
            rec->exitRest = n;
            rec->lastRow = int16_t(i - 1);
            open = false;
        } else if (!r && inStretch) {
            inStretch = false;
            const PSlice* p = xRow(line, i - 1);
            PSlice* n = p ? xTouching(rest, i, p) : nullptr;
            PSlice* a = n ? xReaching(all, i - 1, n->start) : nullptr;
            if (!a) continue;
            Intersect* rec = xNewRecord(&list, i, INTERSECT_OPEN_DOWN);
            if (!rec) return fail();
            rec->entryRest = n;
            rec->upperAll = a;
            open = true;
        }
    }
    return list;
}

Intersect* locate_intersects(PPicture* all, PPicture* rest, PPicture* line, int32_t first,
                             int32_t last) {
    if (!all || !rest || !line) return nullptr;
    bool failed = false;
    return xLocate(all, rest, line, first, last, &failed);
}

/* locate_intersects with its failure told apart from "no crossing". */
Intersect* LocateIntersects(PPicture* all, PPicture* rest, PPicture* line, int32_t first,
                            int32_t last, int* failed) {
    bool f = false;
    Intersect* list = all && rest && line ? xLocate(all, rest, line, first, last, &f) : nullptr;
    *failed = f;
    return list;
}

/* Whether the straight edge from x0 at row r0 to x1 at row r1 lies inside the first line run of
 * every row from a to b. */
static bool xEdgeInside(const PPicture* line, int64_t x0, int32_t r0, int64_t x1, int32_t r1,
                        int32_t a, int32_t b) {
    for (int32_t m = a; m <= b; m++) {
        const PSlice* s = xRow(line, m);
        const int64_t x = xEdge(x0, r0, x1, r1, m);
        if (!s || x < s->start || x > s->end) return false;
    }
    return true;
}

/* Hands rows a .. b of the line runs to the rest runs: each row's first run is added to rest,
 * then the row is emptied. */
static bool xHandToRest(PPicture* rest, PPicture* line, int32_t a, int32_t b) {
    for (int32_t m = a; m <= b; m++) {
        const PSlice* s = xRow(line, m);
        if (s && !BlackPSlice(rest, s->start, m, xLength(s))) return false;
        EmptyPPictureRow(line, m);
    }
    return true;
}

static bool xNear(int32_t a, int32_t b) {
    return std::abs(a - b) <= 2;
}

int ReleaseDiagonalStretches(PPicture* rest, PPicture* line, Intersect** list) {
    if (!rest || !line || !list) return 1;
    Intersect* prev = nullptr;
    Intersect* rec = *list;
    while (rec) {
        const int32_t f = rec->firstRow, l = rec->lastRow;
        const PSlice* u = xRow(line, f - 1);
        const PSlice* d = xRow(line, l + 1);
        const PSlice* vf = xRow(rest, f);
        const PSlice* vl = xRow(rest, l);
        if (!rec->upperAll || !rec->lowerAll || !u || !d || !vf || !vl) {
            prev = rec;
            rec = rec->next;
            continue;
        }
        const bool a1 = xNear(u->start, vf->start), a2 = xNear(u->end, vf->end);
        const bool b1 = xNear(d->start, vl->start), b2 = xNear(d->end, vl->end);
        if (a1 && a2 && b1 != b2) {
            int32_t t = f - 1;
            while (t - 1 >= 0 && xRow(line, t - 1))
                t--;
            const PSlice* top = xRow(line, t);
            const int64_t x0 = b1 ? vl->end : vl->start, x1 = b1 ? top->start : top->end;
            if (xEdgeInside(line, x0, l, x1, t, t, f - 1)) {
                if (!xHandToRest(rest, line, t, f - 1)) return 0;
                Intersect* above = rec->next;
                if (above && above->lastRow == t - 1) {
                    rec->firstRow = above->firstRow;
                    rec->entryRest = above->entryRest;
                    rec->upperAll = above->upperAll;
                    rec->next = above->next;
                    above->next = nullptr;
                    FreeIntersects(above);
                } else {
                    rec->firstRow = int16_t(t);
                    rec->entryRest = xRow(rest, t);
                    rec->upperAll = nullptr;
                }
                if (prev) {
                    /* prev is looked at again, then this record */
                    Intersect* before = nullptr;
                    for (Intersect* k = *list; k != prev; k = k->next)
                        before = k;
                    rec = prev;
                    prev = before;
                } else {
                    prev = rec;
                    rec = rec->next;
                }
                continue;
            }
        } else if (b1 && b2 && a1 != a2) {
            int32_t bt = l + 1;
            while (bt + 1 < line->rows && xRow(line, bt + 1))
                bt++;
            const PSlice* bottom = xRow(line, bt);
            const int64_t x0 = a1 ? vf->end : vf->start, x1 = a1 ? bottom->start : bottom->end;
            if (xEdgeInside(line, x0, f, x1, bt, l + 1, bt)) {
                if (!xHandToRest(rest, line, l + 1, bt)) return 0;
                if (prev && prev->firstRow == bt + 1) {
                    prev->firstRow = rec->firstRow;
                    prev->entryRest = rec->entryRest;
                    prev->upperAll = rec->upperAll;
                    prev->next = rec->next;
                    rec->next = nullptr;
                    FreeIntersects(rec);
                    rec = prev->next;
                    continue;
                }
                rec->lastRow = int16_t(bt);
                rec->exitRest = xRow(rest, bt);
                rec->lowerAll = nullptr;
            }
        }
        prev = rec;
        rec = rec->next;
    }
    return 1;
}

void CloseIntersectRanges(PPicture* rest, int32_t first, int32_t last, Intersect* list) {
    if (!rest) return;
    for (Intersect* rec = list; rec; rec = rec->next) {
        if (rec->lastRow == INTERSECT_OPEN_DOWN) {
            int32_t j = rec->firstRow;
            while (j <= last && xRow(rest, j))
                j++;
            rec->lastRow = int16_t(std::min(j - 1, last));
        }
        if (rec->firstRow == INTERSECT_OPEN_UP) {
            int32_t j = rec->lastRow;
            while (j >= first && xRow(rest, j))
                j--;
            rec->firstRow = int16_t(std::max(j + 1, first));
        }
    }
}

namespace {

/* One end of a crossing to repair: the line run u next to it (row ur), the crossing's rows
 * from the near row `near` toward the far row, walked in steps of `step`. */
struct RepairEnd {
    const PSlice* u;
    int32_t ur, near, far, step;
    const PSlice* nearAll; /* the all run next to this end */
    const PSlice* farRest; /* the first rest run of the far row, when the far end has a
                              line stretch beyond it */
};

} // namespace

/* Rebuilds one broken edge of the stroke through a crossing, as a straight edge from the
 * line run beside it toward where the crossing rows show it again; the columns between the
 * straight edge and the rebuilt one go to the line runs. */
static bool xRepairEnd(PPicture* rest, PPicture* line, int32_t limit, CurveXFunc curve,
                       const RepairEnd& end) {
    const PSlice* u = end.u;
    const PSlice* v = xRow(rest, end.near);
    if (!v) return true;
    const int32_t dS = std::abs(u->start - v->start), dE = std::abs(u->end - v->end);
    const bool leftStraight = dS <= 2 && dE > 2, rightStraight = dS > 2 && dE <= 2;
    if (!leftStraight && !rightStraight) return true;
    int64_t g = leftStraight ? u->end : u->start, extra = 0;
    const PSlice* w = end.farRest;
    if (w && end.nearAll && (leftStraight ? xNear(w->start, u->start) : xNear(w->end, u->end))) {
        if (leftStraight) {
            const PSlice* c = end.nearAll;
            while (c && c->end <= g)
                c = c->next;
            if (c && c->start - g < limit) {
                g = c->start;
                if (xNear(w->end, u->end)) extra = xLength(c);
            }
        } else if (end.nearAll->start < g) {
            const PSlice* c = end.nearAll;
            while (c->next && c->next->start < g)
                c = c->next;
            if (g - c->end < limit) {
                g = c->end;
                if (xNear(w->start, u->start)) extra = xLength(c);
            }
        }
    }
    /* Follow the straight edge along the curve while the crossing rows keep it. */
    const int64_t bound = int64_t(end.near) + int64_t(end.step) * 3 * limit;
    const int32_t base = curve(end.ur);
    int32_t e = end.near - end.step;
    int64_t h = 0;
    for (int32_t j = end.near;
         end.step > 0 ? (j <= bound && j <= end.far) : (j >= bound && j >= end.far);
         j += end.step) {
        const PSlice* q = xRow(rest, j);
        if (!q) break;
        const int64_t want = (leftStraight ? u->start : u->end) + int64_t(curve(j)) - base;
        if (std::llabs((leftStraight ? q->start : q->end) - want) > 5) break;
        e = j;
        h = leftStraight ? q->start : q->end;
    }
    if (e == end.near - end.step) return true;
    const PSlice* qe = xRow(rest, e);
    if (extra) {
        const int64_t x = leftStraight ? qe->end - extra : qe->start + extra;
        if (leftStraight ? (h < x && x < g) : (g < x && x < h)) h = x;
    }
    for (int32_t m = std::min(end.near, e); m <= std::max(end.near, e); m++) {
        const PSlice* q = xRow(rest, m);
        const int64_t x = xEdge(g, end.ur, h, e, m);
        if (leftStraight && x > q->start) {
            if (!BlackPSlice(line, q->start, m, int32_t(x - q->start))) return false;
        } else if (rightStraight && x < q->end) {
            if (!BlackPSlice(line, int32_t(x + 1), m, int32_t(q->end - x))) return false;
        }
    }
    return true;
}

int RepairCrossingEdges(PPicture* rest, PPicture* line, int32_t limit, CurveXFunc curve,
                        Intersect* list) {
    if (!rest || !line) return 1;
    for (Intersect* rec = list; rec; rec = rec->next) {
        const int32_t f = rec->firstRow, l = rec->lastRow;
        const PSlice* above = xRow(line, f - 1);
        const PSlice* below = xRow(line, l + 1);
        if (rec->upperAll && above) {
            const RepairEnd end = {above,
                                   f - 1,
                                   f,
                                   l,
                                   1,
                                   rec->upperAll,
                                   rec->lowerAll && below ? xRow(rest, l) : nullptr};
            if (!xRepairEnd(rest, line, limit, curve, end)) return 0;
        }
        if (rec->lowerAll && below) {
            const RepairEnd end = {below,
                                   l + 1,
                                   l,
                                   f,
                                   -1,
                                   rec->lowerAll,
                                   rec->upperAll && above ? xRow(rest, f) : nullptr};
            if (!xRepairEnd(rest, line, limit, curve, end)) return 0;
        }
    }
    return 1;
}
