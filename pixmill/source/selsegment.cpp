/*
 * selsegment.cpp - stroke segment selection: following the stroke under a point through a line
 * drawing, run by run, and setting it in the selection.
 *
 *   SelectSegmentTPicture.
 *
 * A tracker follows a stroke one row at a time, taking in each row the run that touches the
 * run it stands on.  Steep strokes are followed by rows of the source (row trackers); flat ones
 * by columns, read as rows of a small transposed copy of the source around the stroke (column
 * trackers), which slides along with the stroke.  Where a run suddenly widens to one side the
 * stroke turns, and a tracker of the other kind takes over after checking that the stroke does
 * not go on the other way too; where it widens to both sides the follow stops (a crossing).
 * Forks are measured by probing each branch a bounded distance into scratch pictures: a stroke
 * passes short spurs (and takes them with it) and stops where two long strokes meet.  Each
 * followed run is marked in the tracker's target (the selection, or a transposed target for
 * column trackers, added to the selection at the end), and a follow ends on reaching its own
 * marks, so every follow ends.
 *
 * Sizes of one call: the band size (the source's row resolution, at most the window's width
 * and height) bounds the transposed copies, the search around the point (a quarter of it) and
 * each row read (half of it either side of the run); the branch limit (a tenth of an inch, at
 * most half the band) is how far a branch must go to count as a stroke of its own.  A picture
 * without a resolution (below 1 dpi, or not a number) counts as SEGMENT_DEFAULT_DPI; the band
 * is at least SEG_MIN_BAND pixels where the window allows; in windows under four pixels the
 * search covers one pixel around the point, and the branch limit is never below 1.
 *
 * Trackers, their row lists and the transposed copies live for one call; records and row
 * lists are recycled through free lists while the stroke is followed.  Each copy belongs to
 * the one tracker that made it; clones read their parent's copy and never free it.
 */
#include "selpriv.h"

#include <algorithm>
#include <cstdlib>

#include "tpxform.h"

namespace {

/* Nesting of follows and probes beyond which a fork counts as a junction: the stack stays
 * bounded on hostile pictures (dense noise, thousands of spurs). */
constexpr int SEG_MAX_DEPTH = 2000;
constexpr int32_t SEG_MAX_DPI = 1 << 30;
/* Smallest band size a window allows: room for a column copy across strokes a few pixels
 * thick, whatever the resolution says. */
constexpr int32_t SEG_MIN_BAND = 16;
/* Only start pixels nearer than this (Manhattan) are taken. */
constexpr int32_t SEG_SEARCH_LIMIT = 1000;
constexpr int SEG_BEHIND = 8, SEG_AHEAD = 4;

/* One row's runs; grown on demand to the widest range read into it. */
struct SegList {
    sline* runs;
    int32_t columns; /* the range width the buffer holds */
    int32_t row;     /* the tracker row it holds */
};

/* The two row lists of a tracker; on the free list while no tracker holds them. */
struct SegPair {
    SegList list[2];
    SegPair* next; /* free list */
    SegPair* all;  /* every pair made, for the end of the call */
};

struct SegmentTracker {
    SegmentTracker* next; /* every record made */
    TPicture* src;        /* the source, or the column tracker's window copy */
    TPicture* tgt;        /* where followed runs are marked */
    int32_t x0, y0, x1, y1;
    int32_t cornerX, cornerY; /* source pixel of the copy's row 0, column 0 */
    int32_t start, end, row, farRow, width;
    int32_t pstart, pend, pwidth;
    SegPair* pair;
    int32_t cur; /* pair->list[cur] is the current row list */
    int32_t pos; /* read position in the current list (a run index) */
    int32_t dir, cls;
    int32_t transposed;
    int32_t ownsWindow;
    int32_t clipC0, clipC1, clipR0, clipR1;
    int32_t inUse;
};

/* The state of one call, made by SelectSegmentTPicture and handed to every step. */
struct SegCall {
    TPicture* source;
    TPicture* selection;
    TPicture* transposed; /* target of column trackers: selection columns x selection rows */
    TPicture* scratch[2]; /* probe targets shaped like the selection and like transposed */
    int32_t band, limit;
    SegmentTracker* trackers;
    SegPair* freePairs;
    SegPair* allPairs;
    SegmentTracker* rowTracker; /* the caller's window; cloned for every row tracker */
    SegmentTracker* colTracker; /* the transposed target; cloned for every column tracker */
    SegList spare;              /* the spread measurement's list */
    bool failed;                /* memory ran out: the whole selection fails */
    int depth;
};

/* Drift of a follow from its starting run: how far the stroke wandered beyond it. */
struct SegDrift {
    int64_t s0, e0, s, e, minS, maxE;
    SegDrift(int32_t start, int32_t end) : s0(start), e0(end), s(start), e(end) {
        minS = s;
        maxE = e;
    }
    void add(int64_t ds, int64_t de) {
        s += ds;
        e += de;
        minS = std::min(minS, s);
        maxE = std::max(maxE, e);
    }
    int64_t value() const {
        return std::max<int64_t>(0, maxE - e0) + std::max<int64_t>(0, s0 - minS);
    }
};

} // namespace

/* ---- records and lists ---- */

static bool segFail(SegCall* call) {
    call->failed = true;
    return false;
}

/* A list able to hold a range of the given width; false (memory) when it cannot grow. */
static bool segListRoom(SegCall* call, SegList* l, int32_t columns) {
    if (l->runs && l->columns >= columns) return true;
    free_sline(l->runs);
    l->runs = alloc_sline(columns);
    l->columns = l->runs ? columns : 0;
    return l->runs ? true : segFail(call);
}

static int32_t segListLength(const sline* runs) {
    int32_t n = 0;
    while (runs[n] != SLINE_END)
        n += 2;
    return n;
}

static SegPair* segPair(SegCall* call) {
    SegPair* p = call->freePairs;
    if (p) {
        call->freePairs = p->next;
        return p;
    }
    p = static_cast<SegPair*>(AllocRastMemoryZeroed(1, sizeof(SegPair)));
    if (!p) {
        rastRaise(RAST_ERR_MEMORY, "SelectSegmentTPicture");
        segFail(call);
        return nullptr;
    }
    p->all = call->allPairs;
    call->allPairs = p;
    for (SegList& l : p->list)
        if (!segListRoom(call, &l, call->band + 3)) return nullptr;
    for (SegList& l : p->list)
        l.runs[0] = l.runs[1] = SLINE_END;
    return p;
}

/* A free record (or a new one) with the fields of t, copies of its row lists, no window of
 * its own.  Null when memory ran out. */
static SegmentTracker* segClone(SegCall* call, const SegmentTracker* t) {
    SegmentTracker* c = call->trackers;
    while (c && c->inUse)
        c = c->next;
    if (!c) {
        c = static_cast<SegmentTracker*>(AllocRastMemoryZeroed(1, sizeof(SegmentTracker)));
        if (!c) {
            rastRaise(RAST_ERR_MEMORY, "SelectSegmentTPicture");
            segFail(call);
            return nullptr;
        }
        c->next = call->trackers;
        call->trackers = c;
    }
    SegPair* pair = segPair(call);
    if (!pair) return nullptr;
    SegmentTracker* link = c->next;
    *c = *t;
    c->next = link;
    c->pair = pair;
    c->ownsWindow = 0;
    c->inUse = 1;
    for (int i = 0; i < 2; i++) {
        const SegList& from = t->pair->list[i];
        SegList& to = pair->list[i];
        const int32_t n = segListLength(from.runs);
        if (!segListRoom(call, &to, std::max(from.columns, n))) {
            c->inUse = 0;
            pair->next = call->freePairs;
            call->freePairs = pair;
            return nullptr;
        }
        std::copy(from.runs, from.runs + n + 2, to.runs);
        to.row = from.row;
    }
    return c;
}

/* Frees the tracker's own window copy and gives its lists back. */
static void segRelease(SegCall* call, SegmentTracker* t) {
    if (t->ownsWindow) FreeTPicture(t->src);
    t->src = nullptr;
    t->ownsWindow = 0;
    if (t->pair) {
        t->pair->next = call->freePairs;
        call->freePairs = t->pair;
        t->pair = nullptr;
    }
    t->inUse = 0;
}

/* ---- window copies of column trackers ---- */

/* The corner held so that the copy lies inside the caller's window. */
static void segClampCorner(SegCall* call, int64_t* x, int64_t* y) {
    const SegmentTracker* r = call->rowTracker;
    *x = std::max<int64_t>(std::min<int64_t>(*x, int64_t(r->x1) - call->band), r->x0);
    *y = std::max<int64_t>(std::min<int64_t>(*y, int64_t(r->y1) - call->band), r->y0);
}

/* Gives a column tracker a new copy of the band x band square at the (held) corner,
 * transposed so that source columns are its rows.  false when memory ran out. */
static bool segPlace(SegCall* call, SegmentTracker* t, int64_t x, int64_t y) {
    segClampCorner(call, &x, &y);
    const GeoExtents square = {double(x), double(y), double(x + call->band),
                               double(y + call->band)};
    TPicture* copy = rastScaleImageWindow(call->source, call->band, call->band, &square);
    if (!copy) return segFail(call);
    if (!MirrorDiagonalTPicture(copy)) {
        FreeTPicture(copy);
        return segFail(call);
    }
    if (t->ownsWindow) FreeTPicture(t->src);
    t->src = copy;
    t->ownsWindow = 1;
    t->cornerX = int32_t(x);
    t->cornerY = int32_t(y);
    t->x0 = t->y0 = 0;
    t->x1 = t->y1 = call->band;
    return true;
}

/* ---- reading rows and taking runs ---- */

/* The runs of a tracker row into a list: a column tracker reads its whole copy, a row tracker
 * the run [start, end) widened by half the band each way; a row inside the clip's rows is
 * narrowed to the clip's columns.  false when the list could not grow. */
static bool segReadInto(SegCall* call, const SegmentTracker* t, SegList* l, int32_t row,
                        int32_t start, int32_t end) {
    int64_t first, last;
    if (t->transposed) {
        first = 0;
        last = call->band - 1;
    } else {
        first = std::max<int64_t>(t->x0, int64_t(start) - call->band / 2);
        last = std::min<int64_t>(t->x1, int64_t(end) + call->band / 2);
    }
    if (row >= t->clipR0 && row <= t->clipR1) {
        first = std::max<int64_t>(first, t->clipC0);
        last = std::min<int64_t>(last, t->clipC1);
    }
    last = std::min<int64_t>(last, int64_t(t->src->columns) - 1);
    first = std::max<int64_t>(first, 0);
    l->row = row;
    if (first > last || row < 0 || uint32_t(row) >= t->src->rows) {
        if (!l->runs && !segListRoom(call, l, call->band + 3)) return false;
        l->runs[0] = l->runs[1] = SLINE_END;
        return true;
    }
    if (!segListRoom(call, l, int32_t(last - first + 1))) return false;
    ReadSlineTPicture(t->src, uint32_t(row), l->runs, uint32_t(first), uint32_t(last), nullptr);
    return true;
}

/* Index of the first run of the list that ends at or after start (the first that can touch a
 * run starting there). */
static int32_t segFirstFrom(const sline* runs, int32_t start) {
    int32_t i = 0;
    while (runs[2 * i] != SLINE_END && runs[2 * i + 1] < start)
        i++;
    return i;
}

static bool segRecentre(SegCall* call, SegmentTracker* t);

/* Reads the tracker's row into its other list, the current one becoming the previous, and
 * puts the read position on the first run that touches the current run. */
static bool segReadRow(SegCall* call, SegmentTracker* t) {
    if (t->row < t->y0 || t->row >= t->y1) {
        if (!t->transposed || !segRecentre(call, t)) return false;
        if (t->row < t->y0 || t->row >= t->y1) return false;
    }
    t->cur ^= 1;
    SegList* l = &t->pair->list[t->cur];
    if (!segReadInto(call, t, l, t->row, t->start, t->end)) return false;
    t->pos = segFirstFrom(l->runs, t->start);
    return true;
}

/* Takes the run at the read position when it touches the previous run.  A column tracker whose
 * run reaches an edge of its copy moves the copy along. */
static bool segTakeRun(SegCall* call, SegmentTracker* t) {
    const sline* r = t->pair->list[t->cur].runs;
    if (r[2 * t->pos] == SLINE_END || r[2 * t->pos] > t->pend) return false;
    t->start = r[2 * t->pos];
    t->end = r[2 * t->pos + 1];
    t->width = t->end - t->start;
    t->pos++;
    if (t->transposed && (t->start <= 0 || t->end >= call->band)) segRecentre(call, t);
    return true;
}

/* Moves a column tracker's copy so that its run and row lie well inside it again, and shifts
 * the tracker's coordinates with it; a move across the stroke reads the lists again.  false
 * when the copy cannot move (held at the window's edge) or the row left it. */
static bool segRecentre(SegCall* call, SegmentTracker* t) {
    if (!t->transposed) return false;
    const int32_t b = call->band;
    const int64_t colShift = t->start <= 0 ? int64_t(t->end) - b : t->end >= b ? t->start - 1 : 0;
    const int64_t rowShift = t->row >= b ? t->row - 1 : t->row <= 0 ? int64_t(t->row) - b + 1 : 0;
    int64_t x = int64_t(t->cornerX) + rowShift, y = int64_t(t->cornerY) + colShift;
    segClampCorner(call, &x, &y);
    const int32_t dx = int32_t(x - t->cornerX), dy = int32_t(y - t->cornerY);
    if (dx == 0 && dy == 0) return false;
    if (!segPlace(call, t, x, y)) return false;
    if (dx) {
        t->row -= dx;
        t->farRow -= dx;
        for (SegList& l : t->pair->list)
            l.row -= dx;
        t->clipR0 = t->clipR1 = -1;
    }
    if (dy) {
        t->start -= dy;
        t->end -= dy;
        t->pstart -= dy;
        t->pend -= dy;
        t->clipC0 -= dy;
        t->clipC1 -= dy;
        SegList& prev = t->pair->list[t->cur ^ 1];
        SegList& cur = t->pair->list[t->cur];
        if (!segReadInto(call, t, &prev, prev.row, t->start, t->end) ||
            !segReadInto(call, t, &cur, cur.row, t->start, t->end))
            return false;
        t->pos = segFirstFrom(cur.runs, t->start);
        const sline* r = cur.runs;
        if (r[2 * t->pos] != SLINE_END && r[2 * t->pos] <= t->end) {
            t->start = r[2 * t->pos];
            t->end = r[2 * t->pos + 1];
            t->width = t->end - t->start;
            t->pos++;
        }
    }
    return t->row >= 0;
}

/* ---- marks ---- */

/* Target row and column offset of the tracker's current run. */
static void segTargetPlace(const SegmentTracker* t, uint32_t* row, int32_t* offset) {
    *row = uint32_t(t->transposed ? t->cornerX + t->row : t->row);
    *offset = t->transposed ? t->cornerY : 0;
}

static bool segMark(SegCall* call, const SegmentTracker* t) {
    uint32_t row;
    int32_t off;
    segTargetPlace(t, &row, &off);
    const sline run[4] = {t->start + off, t->end + off, SLINE_END, SLINE_END};
    return WriteSlineTPicture(t->tgt, row, run, 1) ? true : segFail(call);
}

/* Whether any pixel of the target row from the run's first column through the column after
 * it is black already. */
static bool segMarked(const SegmentTracker* t) {
    uint32_t row;
    int32_t off;
    segTargetPlace(t, &row, &off);
    const TPicture* p = t->tgt;
    const uint32_t a = uint32_t(t->start + off);
    const uint32_t b = std::min(uint32_t(t->end + off), p->columns - 1);
    const TileSlot* slots = p->rowTable[row >> 5];
    for (uint32_t tc = a >> 5; tc <= b >> 5; tc++) {
        const TileSlot s = slots[tc];
        if (SlotIsWhite(s)) continue;
        if (SlotIsBlack(s)) return true;
        const uint32_t lo = tc == a >> 5 ? a & 31 : 0, hi = tc == b >> 5 ? b & 31 : 31;
        const uint32_t mask = (0xFFFFFFFFu >> lo) & ~(hi == 31 ? 0 : 0xFFFFFFFFu >> (hi + 1));
        if (__builtin_bswap32(SlotTile(s)->words[row & 31]) & mask) return true;
    }
    return false;
}

/* ---- following ---- */

/* How the current run differs from the previous one: 0 no turn, 1 widened to the left,
 * 2 to the right, 3 to both sides - each by more than the previous width and the branch
 * limit. */
static int32_t segClassify(SegCall* call, const SegmentTracker* t) {
    const int32_t tol = std::max(t->pwidth, call->limit);
    if (std::abs(t->width - t->pwidth) <= tol || t->width < t->pwidth) return 0;
    int32_t ds = t->start - t->pstart, de = t->end - t->pend;
    if (std::abs(ds) <= tol) ds = 0;
    if (std::abs(de) <= tol) de = 0;
    if (ds < 0 && de > 0) return 3;
    if (ds < 0) return 1;
    if (de > 0) return 2;
    return 0;
}

/* Number of runs of a list that touch [s, e). */
static int32_t segLinked(const sline* runs, int32_t s, int32_t e) {
    int32_t n = 0;
    for (int32_t i = segFirstFrom(runs, s); runs[2 * i] != SLINE_END && runs[2 * i] <= e; i++)
        n++;
    return n;
}

static int32_t segFollow(SegCall* call, SegmentTracker* t, int32_t limit, bool probe);

/* Follows (select) or measures (probe) the branches behind the tracker (other strokes that
 * join its run) or ahead of it (the runs its stroke forks into).  The number of branches that
 * reached the limit. */
static int32_t segBranches(SegCall* call, const SegmentTracker* t, int32_t limit, bool probe,
                           int type) {
    SegmentTracker* c1 = segClone(call, t);
    if (!c1) return 0;
    if (type == SEG_BEHIND) {
        c1->dir = -c1->dir;
        c1->row += c1->dir;
        c1->pstart = c1->start;
        c1->pend = c1->end;
        c1->pwidth = c1->width;
        bool any = segReadRow(call, c1);
        if (any) {
            // not the run the tracker came from (in the clone's copy, which may have moved)
            const int32_t from = t->pstart - (c1->cornerY - t->cornerY);
            sline* r = c1->pair->list[c1->cur].runs;
            int32_t n = 0;
            for (int32_t i = 0; r[i] != SLINE_END; i += 2)
                if (r[i] != from) {
                    r[n++] = r[i];
                    r[n++] = r[i + 1];
                }
            r[n] = r[n + 1] = SLINE_END;
            c1->pos = segFirstFrom(r, c1->start);
            any = segTakeRun(call, c1);
        }
        if (!any) {
            segRelease(call, c1);
            return 0;
        }
    }
    int32_t count = 0;
    do {
        SegmentTracker* c2 = segClone(call, c1);
        if (!c2) break;
        if (probe)
            c2->tgt = call->scratch[c2->transposed];
        else if (!segMark(call, c2)) {
            segRelease(call, c2);
            break;
        }
        if (type == SEG_AHEAD) {
            // siblings of this run are not strokes joining it from behind
            sline* r = c2->pair->list[c2->cur].runs;
            int32_t n = 0;
            for (int32_t i = 0; r[i] != SLINE_END; i += 2)
                if (r[i] == c2->start || r[i + 1] < c2->pstart || r[i] > c2->pend) {
                    r[n++] = r[i];
                    r[n++] = r[i + 1];
                }
            r[n] = r[n + 1] = SLINE_END;
        }
        c2->row += c2->dir;
        if (segFollow(call, c2, limit, probe) >= limit) count++;
        segRelease(call, c2);
    } while (!call->failed && segTakeRun(call, c1));
    segRelease(call, c1);
    return count;
}

/* Checks the turn just made: following the new tracker backwards from its first run must stop
 * within m + 4 rows and stay within 2 x the stroke's width (3 at least) of the corner pixel,
 * else the stroke goes on past the corner and this is no turn.  The tracker is left on the
 * last row that had a run, facing forward again. */
static bool segCheckCorner(SegCall* call, SegmentTracker* t) {
    const int64_t m = std::abs(int64_t(t->farRow) - t->row);
    const int64_t allowance = std::max<int64_t>(3, 2 * int64_t(t->pwidth));
    const int32_t dir = t->dir;
    int64_t lastRow = int64_t(t->cornerX) + t->row; // in source terms: survives window moves
    SegDrift d(t->start, t->end);
    int64_t steps = 0;
    bool rejected = false;
    t->dir = -dir;
    while (steps < m + 4) {
        t->row += t->dir;
        if (!segReadRow(call, t) || !segTakeRun(call, t)) break;
        d.add(int64_t(t->start) - t->pstart, int64_t(t->end) - t->pend);
        lastRow = int64_t(t->cornerX) + t->row;
        steps++;
        if (d.value() > allowance) {
            rejected = true;
            break;
        }
    }
    t->dir = dir;
    t->row = int32_t(lastRow - t->cornerX);
    return !rejected && steps < m + 4;
}

/* A tracker of the other kind standing on the first (class 2) or last (class 1) pixel of the
 * wide run, facing along it, blind to the stroke it came along.  Null on failure. */
static SegmentTracker* segMakeTurn(SegCall* call, const SegmentTracker* t) {
    const int32_t half = call->band / 2;
    const int32_t pivot = t->cls == 1 ? t->end - 1 : t->start;
    SegmentTracker* n = segClone(call, t->transposed ? call->rowTracker : call->colTracker);
    if (!n) return nullptr;
    int64_t first, last, clipFirst, clipLast;
    if (!t->transposed) {
        if (!segPlace(call, n, int64_t(pivot) - half, int64_t(t->row) - half)) {
            segRelease(call, n);
            return nullptr;
        }
        n->start = t->row - n->cornerY;
        first = int64_t(t->start) - n->cornerX;
        last = int64_t(t->end) - 1 - n->cornerX;
        clipFirst = int64_t(t->pstart) - n->cornerX;
        clipLast = int64_t(t->pend) - 1 - n->cornerX;
    } else {
        n->start = t->cornerX + t->row;
        first = int64_t(t->cornerY) + t->start;
        last = int64_t(t->cornerY) + t->end - 1;
        clipFirst = int64_t(t->cornerY) + t->pstart;
        clipLast = int64_t(t->cornerY) + t->pend - 1;
    }
    n->end = n->start + 1;
    n->width = 1;
    n->pstart = n->start;
    n->pend = n->end;
    n->pwidth = t->pwidth;
    n->cls = t->cls;
    n->dir = t->cls == 1 ? -1 : 1;
    n->row = int32_t(t->cls == 1 ? last : first);
    n->farRow = int32_t(t->cls == 1 ? first : last);
    n->clipR0 = int32_t(clipFirst);
    n->clipR1 = int32_t(clipLast);
    n->clipC0 = t->dir > 0 ? n->start : n->x0;
    n->clipC1 = t->dir > 0 ? n->x1 : n->start;
    return n;
}

/* The tracker that carries the follow on round a corner, or null when the turn is rejected or
 * fails (the follow then ends). */
static SegmentTracker* segTurn(SegCall* call, const SegmentTracker* t) {
    SegmentTracker* n = segMakeTurn(call, t);
    if (!n) return nullptr;
    bool ok = segReadRow(call, n) && segTakeRun(call, n) && segCheckCorner(call, n);
    if (ok) {
        n->pstart = n->start;
        n->pend = n->end;
        ok = segReadRow(call, n) && segTakeRun(call, n);
    }
    if (!ok) {
        segRelease(call, n);
        return nullptr;
    }
    n->pstart = n->start;
    n->pend = n->end;
    n->pwidth = n->width;
    return n;
}

/* Follows the stroke from the tracker's run in its direction.  Select mode marks every run it
 * takes and gives 0 where the stroke ended, the limit at a junction, -1 when memory ran out;
 * probe mode marks a scratch picture and gives how far the branch went (drift plus rows), the
 * limit or more for a branch that counts as a stroke. */
static int32_t segFollowSteps(SegCall* call, SegmentTracker* t, int32_t limit, bool probe,
                              SegmentTracker** turned) {
    SegDrift d(t->start, t->end);
    int32_t k = 0;
    for (;;) {
        if (call->failed || !segReadRow(call, t)) return 0;
        t->pstart = t->start;
        t->pend = t->end;
        t->pwidth = t->width;
        if (!segTakeRun(call, t) || segMarked(t)) return 0;
        t->cls = segClassify(call, t);
        d.add(int64_t(t->start) - t->pstart, int64_t(t->end) - t->pend);
        int64_t measure = 0;
        if (probe) {
            measure = d.value() + k;
            if (measure >= limit) return int32_t(std::min<int64_t>(measure, INT32_MAX));
            k++;
        } else if (t->cls == 1 || t->cls == 2) {
            SegmentTracker* n = segTurn(call, t);
            if (!n) return 0;
            if (*turned) segRelease(call, *turned);
            *turned = t = n;
            continue; // on the same row with the new tracker
        } else if (t->cls == 3) {
            return limit;
        }
        const int32_t sub = int32_t(limit - measure);
        const sline* prev = t->pair->list[t->cur ^ 1].runs;
        const sline* cur = t->pair->list[t->cur].runs;
        int32_t sum = 0;
        const bool behind = segLinked(prev, t->start, t->end) >= 2;
        if (behind && (sum += segBranches(call, t, sub, true, SEG_BEHIND)) > 1) return limit;
        const bool ahead = cur[2 * t->pos] != SLINE_END && cur[2 * t->pos] <= t->pend;
        if ((ahead || sum == 1) && (sum += segBranches(call, t, sub, true, SEG_AHEAD)) > 1)
            return limit;
        if (probe && sum > 0) return limit;
        if (!probe && sum == 1) {
            if (behind) segBranches(call, t, limit, false, SEG_BEHIND);
            if (ahead) {
                segBranches(call, t, limit, false, SEG_AHEAD);
                return 0;
            }
        }
        if (call->failed || !segMark(call, t)) return -1;
        t->row += t->dir;
    }
}

static int32_t segFollow(SegCall* call, SegmentTracker* t, int32_t limit, bool probe) {
    if (call->depth >= SEG_MAX_DEPTH) return limit;
    call->depth++;
    SegmentTracker* turned = nullptr;
    int32_t result = segFollowSteps(call, t, limit, probe, &turned);
    if (turned) segRelease(call, turned);
    call->depth--;
    return call->failed ? -1 : result;
}

/* Marks the tracker's run and follows the stroke both ways from it.  1, or 0 when memory ran
 * out. */
static int segTrackBothWays(SegCall* call, const SegmentTracker* t) {
    for (int dir = -1; dir <= 1; dir += 2) {
        SegmentTracker* c = segClone(call, t);
        if (!c) return 0;
        bool ok = dir > 0 || segMark(call, c);
        if (ok && dir > 0 && t->transposed) ok = segPlace(call, c, t->cornerX, t->cornerY);
        if (ok) {
            c->dir = dir;
            c->row += dir;
            ok = segFollow(call, c, call->limit, false) >= 0;
        }
        segRelease(call, c);
        if (!ok) return 0;
    }
    return 1;
}

/* ---- the start ---- */

/* The black pixel nearest (Manhattan) to (x, y) within a quarter band of rows above and below,
 * as the row tracker's run.  false when there is none. */
static bool segStartPixel(SegCall* call, SegmentTracker* r, int32_t x, int32_t y) {
    const int32_t e = std::max(1, call->band / 4);
    const int32_t first = std::max(r->x0, x - e), last = std::min(r->x1, x + e);
    SegList* l = &r->pair->list[r->cur];
    int32_t best = SEG_SEARCH_LIMIT, bx = 0, by = 0;
    const int64_t top = std::max<int64_t>(r->y0, int64_t(y) - e);
    for (int64_t row = top; row < top + 2 * e && row < r->y1; row++) {
        if (!segReadInto(call, r, l, int32_t(row), first, last)) return false;
        for (const sline* p = l->runs; p[0] != SLINE_END; p += 2) {
            const int32_t col = std::clamp(x, p[0], p[1] - 1);
            const int64_t d = std::abs(int64_t(x) - col) + std::abs(int64_t(y) - row);
            if (d < best) {
                best = int32_t(d);
                bx = col;
                by = int32_t(row);
            }
        }
    }
    if (best == SEG_SEARCH_LIMIT) return false;
    r->start = r->pstart = bx;
    r->end = r->pend = bx + 1;
    r->width = r->pwidth = 1;
    r->row = by;
    return true;
}

/* The column tracker whose copy is centred on the row tracker's start pixel. */
static SegmentTracker* segStartColumn(SegCall* call, const SegmentTracker* r) {
    SegmentTracker* c = segClone(call, call->colTracker);
    if (!c) return nullptr;
    const int32_t half = call->band / 2;
    if (!segPlace(call, c, int64_t(r->start) - half, int64_t(r->row) - half)) {
        segRelease(call, c);
        return nullptr;
    }
    c->row = r->start - c->cornerX;
    c->start = c->pstart = r->row - c->cornerY;
    c->end = c->pend = c->start + 1;
    c->width = c->pwidth = 1;
    c->dir = 1;
    return c;
}

/* Reads the tracker's row and stands it on the run holding its start pixel. */
static bool segStand(SegCall* call, SegmentTracker* t) {
    if (!segReadRow(call, t) || !segTakeRun(call, t)) return false;
    t->pstart = t->start;
    t->pend = t->end;
    t->pwidth = t->width;
    return true;
}

/* How far the stroke spreads across the tracker's rows within 5 rows either way: steep strokes
 * spread little across rows, flat ones little across columns. */
static int64_t segSpread(SegCall* call, SegmentTracker* t) {
    int64_t lo = t->start, hi = t->end;
    for (int dir = -1; dir <= 1; dir += 2) {
        int32_t s = t->start, e = t->end, lastEnd = t->end;
        int32_t row = t->row;
        for (int step = 0; step < 5; step++) {
            row += dir;
            if (row < t->y0 || row >= t->y1) break;
            if (!segReadInto(call, t, &call->spare, row, s, e)) return hi - lo;
            const sline* r = call->spare.runs;
            int32_t i = segFirstFrom(r, s);
            if (r[2 * i] == SLINE_END || r[2 * i] > e) break;
            const int32_t bound = lastEnd;
            s = r[2 * i];
            e = r[2 * i + 1];
            for (i++; r[2 * i] != SLINE_END && r[2 * i] <= bound; i++)
                e = r[2 * i + 1];
            lo = std::min<int64_t>(lo, s);
            hi = std::max<int64_t>(hi, e);
            lastEnd = e;
        }
    }
    return hi - lo;
}

/* A template tracker record (never recycled while the call lasts). */
static SegmentTracker* segTemplate(SegCall* call, TPicture* src, TPicture* tgt,
                                   const PixelWindow* w, int32_t transposed) {
    auto* t = static_cast<SegmentTracker*>(AllocRastMemoryZeroed(1, sizeof(SegmentTracker)));
    if (!t) {
        rastRaise(RAST_ERR_MEMORY, "SelectSegmentTPicture");
        segFail(call);
        return nullptr;
    }
    t->next = call->trackers;
    call->trackers = t;
    t->inUse = 1;
    t->src = src;
    t->tgt = tgt;
    t->x0 = w->x0;
    t->y0 = w->y0;
    t->x1 = w->x1;
    t->y1 = w->y1;
    t->transposed = transposed;
    t->clipR0 = t->clipR1 = -1;
    t->pair = segPair(call);
    return t->pair ? t : nullptr;
}

/* Frees everything the call made. */
static void segEnd(SegCall* call) {
    for (SegmentTracker* t = call->trackers; t;) {
        SegmentTracker* next = t->next;
        if (t->ownsWindow) FreeTPicture(t->src);
        heapFree(rastHeap, t);
        t = next;
    }
    for (SegPair* p = call->allPairs; p;) {
        SegPair* next = p->all;
        for (SegList& l : p->list)
            free_sline(l.runs);
        heapFree(rastHeap, p);
        p = next;
    }
    free_sline(call->spare.runs);
    FreeTPicture(call->transposed);
    FreeTPicture(call->scratch[0]);
    FreeTPicture(call->scratch[1]);
}

/* Band size and branch limit of the call (see the file's head). */
static void segSizes(SegCall* call, const TPicture* source, const PixelWindow* w) {
    const double dpi = source->rowDPI;
    const int32_t d = !(dpi >= 1)          ? SEGMENT_DEFAULT_DPI
                      : dpi >= SEG_MAX_DPI ? SEG_MAX_DPI
                                           : int32_t(dpi);
    call->band = std::min({std::max(d, SEG_MIN_BAND), w->x1 - w->x0, w->y1 - w->y0});
    call->limit = std::max(1, std::min(call->band / 2, d / 10));
}

/* The transposed target, the scratch pictures and the two template trackers. */
static bool segSetUp(SegCall* call, TPicture* source, TPicture* selection, const PixelWindow* w) {
    call->source = source;
    call->selection = selection;
    call->transposed = AllocTPicture(selection->columns, selection->rows);
    if (!call->transposed) return false;
    call->scratch[0] = rastAllocRegisterImage(selection);
    call->scratch[1] = rastAllocRegisterImage(call->transposed);
    if (!call->scratch[0] || !call->scratch[1] || !segListRoom(call, &call->spare, call->band + 3))
        return false;
    const PixelWindow square = {0, 0, call->band, call->band};
    call->rowTracker = segTemplate(call, source, selection, w, 0);
    call->colTracker =
        call->rowTracker ? segTemplate(call, nullptr, call->transposed, &square, 1) : nullptr;
    return call->colTracker != nullptr;
}

int SelectSegmentTPicture(TPicture* source, TPicture* selection, const PixelWindow* window,
                          int32_t x, int32_t y) {
    PixelWindow w = *window;
    if (!selClipSegment(source, selection, &w) || x < w.x0 || x >= w.x1 || y < w.y0 || y > w.y1)
        return 0;
    SegCall segCall{};
    SegCall* call = &segCall;
    segSizes(call, source, &w);
    int result = 0;
    if (segSetUp(call, source, selection, &w) && segStartPixel(call, call->rowTracker, x, y)) {
        SegmentTracker* col = segStartColumn(call, call->rowTracker);
        if (col && segStand(call, call->rowTracker) && segStand(call, col)) {
            SegmentTracker* chosen =
                segSpread(call, col) < segSpread(call, call->rowTracker) ? col : call->rowTracker;
            result = segTrackBothWays(call, chosen);
        }
    }
    if (call->failed) result = 0;
    if (result &&
        (!MirrorDiagonalTPicture(call->transposed) || !rastOrImage(selection, call->transposed, 1)))
        result = 0;
    segEnd(call);
    return result;
}
