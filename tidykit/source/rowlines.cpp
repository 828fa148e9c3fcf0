/*
 * rowlines.cpp - a text row's character height and lines, refitting a row, turning one.
 *
 *   FindRowLines, scFindRowLinesOf, RefitTextRow, scTurnTextRow.
 *
 * The character height is the most frequent object height of the row, counted by width so that
 * a long word outweighs a few tall capitals; where a row mixes capitals with small letters the
 * smaller peak wins when it is heavy enough.  The top and base lines are the two most frequent
 * edges of the objects of that height.  Both histograms are smoothed and their peaks taken as
 * the object statistics of the ladder are (scSmoothMarkPeaks, scTakeTopPeak).
 */
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <map>
#include <new>
#include <vector>

#include "textrow.h"

namespace {

constexpr int32_t lineBinsSpare = 12; /* bins beyond the row's height and twice the smoothing */
constexpr int32_t lineDpiStep = 200;  /* one pixel of smoothing per 200 dpi */
/* steps of the walk along the row (objects taken in times the row's) past which a refit finds
 * places by a table */
constexpr int64_t refitWalkLimit = int64_t{1} << 16;

/* Two histogram arrays of n + c + 1 entries at least: the page's work arrays (2 x dpi) when
 * dpi reaches n, else ones of their own for the row (owned set). */
struct LineArrays {
    int32_t* counts = nullptr;
    int32_t* smooth = nullptr;
    bool owned = false;
};

bool lineArrays(const ScPage* page, int64_t n, int64_t own, LineArrays* a) {
    if (page->dpi >= n && page->work[0] && page->work[1]) {
        a->counts = page->work[0];
        a->smooth = page->work[1];
        return true;
    }
    if (own > INT32_MAX) return false;
    a->counts = static_cast<int32_t*>(AllocRastMemoryZeroed(uint64_t(own), sizeof(int32_t)));
    a->smooth = static_cast<int32_t*>(AllocRastMemoryZeroed(uint64_t(own), sizeof(int32_t)));
    a->owned = true;
    return a->counts && a->smooth;
}

void freeLineArrays(LineArrays* a) {
    if (!a->owned || !rastHeap) return;
    heapFree(rastHeap, a->counts);
    heapFree(rastHeap, a->smooth);
}

/* The places along a row's list by the least left edge from each object on: the last object
 * listed with a left edge at or left of x is the last whose least is, and an object put in
 * after it is the least from itself on.  Equal leasts keep the list's order. */
using RowPlaces = std::multimap<int32_t, ScObject*>;

bool rowPlaces(const TextRow* row, RowPlaces* places) {
    try {
        std::vector<ScObject*> listed;
        for (ScObject* p = row->objects; p; p = p->next)
            listed.push_back(p);
        std::vector<int32_t> least(listed.size());
        int32_t m = INT32_MAX;
        for (size_t i = listed.size(); i-- > 0;)
            least[i] = m = std::min(m, listed[i]->xmin);
        for (size_t i = 0; i < listed.size(); i++)
            places->emplace_hint(places->end(), least[i], listed[i]);
        return true;
    } catch (const std::bad_alloc&) {
        places->clear();
        return false;
    }
}

/* The row's objects in list order and the least left edge from each on, for a refit taking in
 * a few objects: the place of each is searched for in the edges, side by side in memory, rather
 * than found by a walk along the row's links, which lead all over the page's memory.  The last
 * object listed with a left edge at or left of x is the last whose least is, and the leasts rise
 * along the list: an object put in after it is the least from itself on and leaves the leasts
 * before it as they were (each already at or left of x), so they keep rising. */
struct RowEdges {
    std::vector<int32_t> least;
    std::vector<ScObject*> objects;
    bool take(const TextRow* row) {
        try {
            for (ScObject* p = row->objects; p; p = p->next)
                least.push_back(p->xmin), objects.push_back(p);
            for (size_t i = least.size(); i-- > 1;)
                least[i - 1] = std::min(least[i - 1], least[i]);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    /* The last object listed with a left edge at or left of o's, or null; o listed after it.
     * False, nothing changed, when there is no room. */
    bool place(ScObject* o, ScObject** after) {
        const size_t i =
            size_t(std::upper_bound(least.begin(), least.end(), o->xmin) - least.begin());
        try {
            least.insert(least.begin() + ptrdiff_t(i), o->xmin);
            objects.insert(objects.begin() + ptrdiff_t(i), o);
        } catch (const std::bad_alloc&) {
            return false;
        }
        *after = i > 0 ? objects[i - 1] : nullptr;
        return true;
    }
};

/* Adds the overlapping unclassified objects to the row, each in place by its left edge: after
 * the last object listed with a left edge at or left of its own.  A long row taking in many
 * specks finds the places by a table, not by a walk along the row for each. */
int32_t refitTakeObjects(ScPage* page, TextRow* row) {
    ObjectList* list = TakeObjectList(page);
    if (!list) return 0;
    int32_t x0 = row->xmin, y0 = row->ymin, x1 = row->xmax, y1 = row->ymax;
    if (row->turned) std::swap(x0, y0), std::swap(x1, y1);
    int32_t ok = QueryObjectGrid(&page->grid, x0, y0, x1, y1, page->textSizes[SC_SIZE_D], list, 0,
                                 SC_CLASS_NONE);
    RowPlaces places;
    bool table =
        ok && int64_t{list->count} * row->objectCount > refitWalkLimit && rowPlaces(row, &places);
    RowEdges edges;
    bool inEdges = ok && !table && list->count > 1 && edges.take(row);
    for (int32_t i = 0; ok && i < list->count; i++) {
        ScObject* o = list->items[i];
        scUnlinkGridObject(&page->grid, o);
        if ((o->turned != 0) != (row->turned != 0)) scTurnObject(o);
        ScObject* after = nullptr;
        if (table) {
            auto it = places.upper_bound(o->xmin);
            if (it != places.begin()) after = std::prev(it)->second;
            try {
                places.emplace_hint(it, o->xmin, o);
            } catch (const std::bad_alloc&) {
                table = false; /* the walk finds the places of the rest */
            }
        } else if (!(inEdges && edges.place(o, &after))) {
            inEdges = false; /* the walk finds the places of the rest */
            for (ScObject* p = row->objects; p; p = p->next)
                if (p->xmin <= o->xmin) after = p;
        }
        o->prev = after;
        o->next = after ? after->next : row->objects;
        if (o->next) o->next->prev = o;
        if (after) {
            after->next = o;
        } else {
            row->objects = o;
        }
        o->cls = SC_CLASS_ROW;
        row->objectCount++;
    }
    ReleaseObjectList(list);
    return ok;
}

} // namespace

int32_t scTurnTextRow(TextRow* row) {
    if (!row) return 0;
    std::swap(row->xmin, row->ymin);
    std::swap(row->xmax, row->ymax);
    std::swap(row->width, row->height);
    row->turned = row->turned ? 0 : 1;
    return row->turned;
}

namespace {

/* FindRowLines over the row's objects as each(f) hands them to f, in any order: the lines
 * come from sums over the objects. */
template <class Each> void rowLines(ScPage* page, TextRow* row, Each each) {
    row->charHeight = row->topLine = row->baseLine = 0;
    int64_t H = row->height;
    int32_t c = page->dpi / lineDpiStep;
    int64_t n = H + 2 * int64_t{c} + lineBinsSpare;
    if (H < 0 || n > INT32_MAX / 2) return;
    LineArrays a;
    if (!lineArrays(page, n, n + c + 1, &a)) {
        freeLineArrays(&a);
        rastRaise(RAST_ERR_MEMORY, "FindRowLines");
        return;
    }
    int32_t bins = int32_t(n);
    std::fill(a.counts, a.counts + bins + 1, 0);
    each([&](const ScObject* o) {
        if (o->height >= page->minTextSize && o->height < bins) a.counts[o->height] += o->width;
    });
    scSmoothMarkPeaks(a.counts, a.smooth, bins, c);
    int32_t k0 = 0, k1 = 0;
    int32_t p0 = scTakeTopPeak(a.counts, bins, &k0);
    int32_t p1 = scTakeTopPeak(a.counts, bins, &k1);
    /* capitals over a row of small letters: the small letters' height when they weigh a
     * quarter of the capitals or more */
    int32_t d = page->textSizes[SC_SIZE_D], dHigh = page->textSizes[SC_SIZE_D_HIGH];
    int32_t ch = p0;
    if (d > 0 && p1<p0&& double(p0)> double(dHigh) * double(H) / (2.0 * d) && p0 / 2 < p1)
        ch = k0 / 4 < k1 ? p1 : p0;
    /* Edges sit 2c + 2 bins in, so that every smoothing window that holds the row's top lies
     * inside the histogram: a window that leaves it sums nothing, and with the edges only
     * c + 2 bins in a common top would come out up to c pixels low. */
    int32_t edgeBins = bins + c;
    std::fill(a.counts, a.counts + edgeBins + 1, 0);
    int64_t shift = 2 * int64_t{c} + 2 - row->ymin;
    each([&](const ScObject* o) {
        if (std::abs(int64_t{o->height} - ch) > c + 1) return;
        int64_t top = o->ymin + shift, bottom = o->ymax + shift;
        if (top < 0 || bottom > edgeBins) return;
        a.counts[top] += o->width;
        a.counts[bottom] += o->width;
    });
    scSmoothMarkPeaks(a.counts, a.smooth, edgeBins, c + 1);
    int32_t q0 = scTakeTopPeak(a.counts, edgeBins, nullptr);
    int32_t q1 = scTakeTopPeak(a.counts, edgeBins, nullptr);
    freeLineArrays(&a);
    row->charHeight = ch;
    row->topLine = int32_t(std::min(q0, q1) - shift);
    row->baseLine = int32_t(std::max(q0, q1) - shift);
}

} // namespace

void FindRowLines(ScPage* page, TextRow* row) {
    if (!page || !row) return;
    rowLines(page, row, [row](auto f) {
        for (const ScObject* o = row->objects; o; o = o->next)
            f(o);
    });
}

void scFindRowLinesOf(ScPage* page, TextRow* row, ScObject* const* objects, int32_t count) {
    if (!page || !row || (count > 0 && !objects)) return;
    /* side by side in memory, the objects are fetched together rather than one link after
     * another */
    rowLines(page, row, [objects, count](auto f) {
        for (int32_t i = 0; i < count; i++)
            f(objects[i]);
    });
}

int32_t RefitTextRow(ScPage* page, TextRow* row, int32_t height) {
    if (!page || !row) return rastRaise(RAST_ERR_NULL, "RefitTextRow");
    if (height <= 0) {
        int32_t ch = row->charHeight;
        int64_t asc = int64_t{row->topLine} - row->ymin, desc = int64_t{row->ymax} - row->baseLine;
        int64_t q = ch >> 2, z = std::max(asc, desc);
        if (ch * 0.75 <= double(z)) return 1;
        int64_t reach = int64_t{page->textSizes[SC_SIZE_D_HIGH]} + page->smoothWidth;
        if ((z < q && reach < ch) || ch < 0.3 * row->height) {
            /* no room for ascenders or descenders, or a height of little weight: the row's
             * own bounds are its lines */
            row->fitKind = SC_FIT_TO_BOUNDS;
            row->topLine = row->ymin;
            row->baseLine = row->ymax;
        } else {
            int64_t e = std::max(q, z);
            if (asc < q) {
                row->fitKind = SC_FIT_UP;
                row->ymin = int32_t(std::max<int64_t>(row->topLine - e, INT32_MIN));
            }
            if (desc < q) {
                row->fitKind += SC_FIT_DOWN;
                row->ymax = int32_t(std::min<int64_t>(row->baseLine + e, INT32_MAX));
            }
        }
    } else {
        int64_t half = (int64_t{height} - row->height) / 2;
        int32_t lo = row->turned ? page->xmin : page->ymin;
        int32_t hi = row->turned ? page->xmax : page->ymax;
        row->ymin = int32_t(std::max<int64_t>(row->ymin - half, lo));
        row->ymax = int32_t(std::min<int64_t>(row->ymax + half, hi));
        row->fitKind = SC_FIT_BOTH;
    }
    row->height = row->ymax - row->ymin + 1;
    return refitTakeObjects(page, row) ? 1 : rastRaise(RAST_ERR_MEMORY, "RefitTextRow");
}
