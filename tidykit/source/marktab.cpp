/*
 * marktab.cpp - rows and columns of small aligned marks.
 *
 *   scFtabParams, do_ftab_h, do_ftab_v, make_ftab_h, make_ftab_v, save_ftab_h, save_ftab_v,
 *   scFreeFtab.
 *
 * One body serves both passes: "along" is the long side of the cells (x for the horizontal
 * table), "across" the short one.  The table keeps its layout whatever the pass (cell column i,
 * cell row j at j * fmaxx + i), and the cells are visited cell column outer, cell row inner in
 * both passes: a mark set in one cell is no candidate in the next, so the order shows.
 */
#include <algorithm>
#include <climits>
#include <cmath>

#include "marktab.h"

namespace {

constexpr int32_t ftabMaxCandidates = 500;
constexpr int32_t ftabMinMarkSide = 3;
constexpr int32_t ftabWeightedMass = 7; /* lighter candidates take no part in the centre */
constexpr int32_t ftabQuerySlack = 3;   /* the query reaches this far past the cell */
constexpr int32_t ftabAllClasses = 255;

struct Axis {
    bool vertical;
    int32_t alongMin(const ScObject* o) const { return vertical ? o->ymin : o->xmin; }
    int32_t alongMax(const ScObject* o) const { return vertical ? o->ymax : o->xmax; }
    int32_t acrossMin(const ScObject* o) const { return vertical ? o->xmin : o->ymin; }
    int32_t acrossMax(const ScObject* o) const { return vertical ? o->xmax : o->ymax; }
    int32_t alongExtent(const ScPage* p) const { return vertical ? p->height : p->width; }
    /* the table cell of along cell a and across cell c */
    int16_t& cell(int32_t a, int32_t c) const {
        const ScFtab& t = tidyState.ftab;
        return vertical ? t.cells[int64_t{a} * t.stride + c] : t.cells[int64_t{c} * t.stride + a];
    }
    int32_t alongCells() const { return vertical ? tidyState.ftab.fmaxy : tidyState.ftab.fmaxx; }
    int32_t acrossCells() const { return vertical ? tidyState.ftab.fmaxx : tidyState.ftab.fmaxy; }
};

int32_t side(const ScObject* o, bool x) {
    return x ? o->xmax - o->xmin + 1 : o->ymax - o->ymin + 1;
}

/* The sums saturate: a wrapped sum would turn the busiest cells negative. */
void addSaturated(int16_t& cell, int64_t n) {
    cell = static_cast<int16_t>(std::min<int64_t>(cell + n, INT16_MAX));
}

bool counted(const ScPage* page, const ScObject* o, const Axis& ax, int32_t shortSide,
             int32_t minsize, int32_t countsave) {
    if (!countsave && o->cls != SC_CLASS_NONE) return false;
    int32_t across = side(o, ax.vertical), along = side(o, !ax.vertical);
    if (across > shortSide) return false;
    if (!ax.vertical) return !page->iop || along >= minsize || across >= minsize;
    return o->ymax - o->ymin + 1 >= minsize && (!page->iop || o->xmax - o->xmin + 1 >= minsize);
}

/* Each cell (3 .. n - 4 across) less a quarter of the cells 2 and 3 away on both sides, never
 * negative; all from the old values.  The table is walked by its rows, whose cells lie side by
 * side: across them in the vertical table, and in the horizontal one, where across runs down
 * the table, row after row, with the rows 3 and 2 above held as they were.  Out of line: the
 * counting loop it would join runs slower.  False when the work rows cannot be had. */
[[gnu::noinline]] bool filterTable(const Axis& ax) {
    const ScFtab& t = tidyState.ftab;
    const int32_t n = ax.acrossCells();
    if (n < 7) return true;
    const int64_t width = ax.vertical ? int64_t{n} + 3 : 4 * int64_t{t.fmaxx};
    auto* work = static_cast<int16_t*>(AllocRastMemory(uint64_t(width) * sizeof(int16_t)));
    if (!work) return false;
    auto less = [](int16_t cell, int32_t around) {
        return static_cast<int16_t>(std::max(cell - around / 4, 0));
    };
    if (ax.vertical) {
        for (int32_t a = 0; a < t.fmaxy; a++) {
            int16_t* row = t.cells + int64_t{a} * t.stride;
            for (int32_t c = 3; c <= n - 4; c++)
                work[c] = less(row[c], row[c - 3] + row[c - 2] + row[c + 2] + row[c + 3]);
            std::copy(work + 3, work + n - 3, row + 3);
        }
    } else {
        /* rows j - 3 and j - 2 as they were, and row j, in four rows of work in turn */
        const int32_t w = t.fmaxx;
        auto rowOf = [&](int32_t j) { return t.cells + int64_t{j} * t.stride; };
        auto held = [&](int32_t j) { return work + int64_t{j % 4} * w; };
        for (int32_t j = 0; j < 3; j++)
            std::copy(rowOf(j), rowOf(j) + w, held(j));
        for (int32_t j = 3; j <= n - 4; j++) {
            int16_t* row = rowOf(j);
            std::copy(row, row + w, held(j));
            const int16_t *old = held(j), *up3 = held(j - 3), *up2 = held(j - 2);
            const int16_t *down2 = rowOf(j + 2), *down3 = rowOf(j + 3);
            for (int32_t i = 0; i < w; i++)
                row[i] = less(old[i], up3[i] + up2[i] + down2[i] + down3[i]);
        }
    }
    heapFree(rastHeap, work);
    return true;
}

int32_t makeTable(ScPage* page, const Axis& ax, int32_t xsize, int32_t ysize, int32_t minsize,
                  int32_t countsave) {
    scFreeFtab();
    if (!page || xsize <= 0 || ysize <= 0 || !rastHeap) return 0;
    int64_t fmaxx = int64_t{page->width} / xsize + 1, fmaxy = int64_t{page->height} / ysize + 1;
    if (fmaxx * fmaxy > INT32_MAX) return rastRaise(RAST_ERR_MEMORY, "make_ftab");
    auto* cells = static_cast<int16_t*>(AllocRastMemoryZeroed(uint64_t(fmaxx * fmaxy), 2));
    if (!cells) return 0;
    tidyState.ftab = {cells, int32_t(fmaxx), int32_t(fmaxy), int32_t(fmaxx)};
    int32_t longSide = ax.vertical ? ysize : xsize, shortSide = ax.vertical ? xsize : ysize;
    int32_t lastAlong = ax.alongCells() - 1, lastAcross = ax.acrossCells() - 1;
    for (int32_t k = 0; k < page->objectCount; k++) {
        const ScObject* o = page->objectArray[k];
        if (!counted(page, o, ax, shortSide, minsize, countsave)) continue;
        int32_t c = ax.acrossMin(o) / shortSide;
        if (c < 0 || c > lastAcross) continue;
        int32_t lo = ax.alongMin(o), hi = ax.alongMax(o);
        for (int32_t a = std::max(lo / longSide, 0); a <= std::min(hi / longSide, lastAlong); a++) {
            int64_t start = std::max<int64_t>(lo, int64_t{a} * longSide);
            int64_t end = std::min<int64_t>(hi, int64_t{a + 1} * longSide - 1);
            addSaturated(ax.cell(a, c), end - start + 1);
        }
    }
    return filterTable(ax) ? 1 : 0;
}

struct CellStats {
    int64_t rawnobj = 0, totalMass = 0, w = 0, wd = 0, wdd = 0;
    int32_t candidates = 0;
    ScObject* candidate[ftabMaxCandidates]; /* further ones are counted, never marked */
};

int32_t saveTable(ScPage* page, const Axis& ax, int32_t xsize, int32_t ysize, int32_t ext,
                  int32_t lthresh, double varthresh, int32_t linetol, int32_t minmeanmass) {
    if (!page || !tidyState.ftab.cells) return 1;
    int32_t longSide = ax.vertical ? ysize : xsize, shortSide = ax.vertical ? xsize : ysize;
    int32_t alongLast = ax.alongExtent(page) - 1;
    const ScFtab t = tidyState.ftab;
    CellStats stats;
    CellStats* s = &stats;
    int32_t result = 1;
    for (int32_t i = 0; i < t.fmaxx && result; i++)
        for (int32_t j = 0; j < t.fmaxy && result; j++) {
            if (t.cells[int64_t{j} * t.stride + i] <= lthresh) continue;
            int32_t a = ax.vertical ? j : i, c = ax.vertical ? i : j;
            int64_t p0 = int64_t{a} * longSide, q0 = int64_t{c} * shortSide; /* along, across */
            int64_t lo = std::max<int64_t>(0, p0 - ext);
            int64_t hi = std::min<int64_t>(alongLast, p0 + longSide + ext);
            int64_t qHi = std::min<int64_t>(q0 + shortSide + ftabQuerySlack, INT32_MAX);
            ObjectList* list = TakeObjectList(page);
            if (!list) {
                result = 0;
                break;
            }
            int32_t ok = ax.vertical
                             ? QueryObjectGrid(&page->grid, int32_t(q0), int32_t(lo), int32_t(qHi),
                                               int32_t(hi), shortSide, list, 0, ftabAllClasses)
                             : QueryObjectGrid(&page->grid, int32_t(lo), int32_t(q0), int32_t(hi),
                                               int32_t(qHi), shortSide, list, 0, ftabAllClasses);
            if (!ok) {
                ReleaseObjectList(list);
                result = 0;
                break;
            }
            s->rawnobj = s->totalMass = s->w = s->wd = s->wdd = 0;
            s->candidates = 0;
            for (int32_t k = 0; k < list->count; k++) {
                ScObject* o = list->items[k];
                if (side(o, ax.vertical) > 3 * shortSide / 2) continue;
                if (ax.alongMin(o) < lo || ax.alongMax(o) > hi) continue;
                if (ax.acrossMin(o) < q0 - shortSide || ax.acrossMax(o) > q0 + 2 * shortSide)
                    continue;
                s->rawnobj++;
                s->totalMass += o->mass;
                if (o->cls != SC_CLASS_NONE && o->cls != SC_CLASS_NOISE) continue;
                if (s->candidates < ftabMaxCandidates) s->candidate[s->candidates++] = o;
                if (o->mass > ftabWeightedMass) {
                    int64_t d = (int64_t{ax.acrossMin(o)} + ax.acrossMax(o)) / 2 - q0;
                    s->w += o->mass;
                    s->wd += o->mass * d;
                    s->wdd += o->mass * d * d;
                }
            }
            ReleaseObjectList(list);
            double mean = 0, variance = 0;
            if (s->w) {
                mean = double(s->wd) / double(s->w);
                variance = double(s->wdd) / double(s->w) - mean * mean;
            }
            int64_t meanMass = s->rawnobj ? s->totalMass / s->rawnobj : 0;
            if (variance > varthresh || meanMass < minmeanmass) continue;
            int64_t centre = std::lround(mean);
            for (int32_t k = 0; k < s->candidates; k++) {
                ScObject* o = s->candidate[k];
                if (side(o, true) < ftabMinMarkSide || side(o, false) < ftabMinMarkSide) continue;
                if (linetol && (ax.acrossMin(o) - q0 > centre + linetol ||
                                ax.acrossMax(o) - q0 < centre - linetol))
                    continue;
                o->cls = SC_CLASS_LINE_MARK;
            }
        }
    return result;
}

int32_t runStep(ScPage* page, bool vertical) {
    ScFtabParams p = scFtabParams(page ? page->dpi : 0);
    if (!vertical) {
        if (make_ftab_h(page, p.longSide, p.shortSide, p.ext, p.minsize, p.countsave))
            save_ftab_h(page, p.longSide, p.shortSide, p.ext, p.lthresh, p.varthresh, p.linetol,
                        p.minmeanmass);
    } else if (make_ftab_v(page, p.shortSide, p.longSide, p.ext, p.minsize, p.countsave)) {
        save_ftab_v(page, p.shortSide, p.longSide, p.ext, p.lthresh, p.varthresh, p.linetol,
                    p.minmeanmass);
    }
    scFreeFtab();
    return 1;
}

} // namespace

ScFtabParams scFtabParams(int32_t dpi) {
    ScFtabParams p{320, 8, 80, 3, 0, 32, 12.2, 2, 2};
    if (dpi < 100) return p;
    int32_t r = dpi;
    p.longSide = 320 * r / 300;
    p.shortSide = 8 * r / 300;
    p.ext = 80 * r / 300;
    p.minsize = 3 * r / 300;
    p.varthresh = r * (r * 12.2 / 300) / 300;
    p.linetol = 2 * r / 300;
    p.minmeanmass = static_cast<int32_t>(int64_t{r} * (2 * r / 300) / 300);
    return p;
}

int32_t make_ftab_h(ScPage* page, int32_t xsize, int32_t ysize, int32_t, int32_t minsize,
                    int32_t countsave) {
    return makeTable(page, Axis{false}, xsize, ysize, minsize, countsave);
}

int32_t make_ftab_v(ScPage* page, int32_t xsize, int32_t ysize, int32_t, int32_t minsize,
                    int32_t countsave) {
    return makeTable(page, Axis{true}, xsize, ysize, minsize, countsave);
}

int32_t save_ftab_h(ScPage* page, int32_t xsize, int32_t ysize, int32_t xext, int32_t lthresh,
                    double varthresh, int32_t linetol, int32_t minmeanmass) {
    return saveTable(page, Axis{false}, xsize, ysize, xext, lthresh, varthresh, linetol,
                     minmeanmass);
}

int32_t save_ftab_v(ScPage* page, int32_t xsize, int32_t ysize, int32_t yext, int32_t lthresh,
                    double varthresh, int32_t linetol, int32_t minmeanmass) {
    return saveTable(page, Axis{true}, xsize, ysize, yext, lthresh, varthresh, linetol,
                     minmeanmass);
}

void scFreeFtab(void) {
    if (tidyState.ftab.cells && rastHeap) heapFree(rastHeap, tidyState.ftab.cells);
    tidyState.ftab = ScFtab{};
}

int32_t do_ftab_h(ScPage* page) {
    return runStep(page, false);
}

int32_t do_ftab_v(ScPage* page) {
    return runStep(page, true);
}
