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
#include <vector>

#include "marktab.h"
#include "sidedivisor.h"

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
    int32_t acrossCells() const { return vertical ? tidyState.ftab.fmaxx : tidyState.ftab.fmaxy; }
};

int32_t side(const ScObject* o, bool x) {
    return x ? o->xmax - o->xmin + 1 : o->ymax - o->ymin + 1;
}

/* The sums saturate: a wrapped sum would turn the busiest cells negative. */
void addSaturated(int16_t& cell, int64_t n) {
    cell = static_cast<int16_t>(std::min<int64_t>(cell + n, INT16_MAX));
}

/* Whether the object's sides are of those the table counts, whatever its class. */
bool countedSides(const ScPage* page, const ScObject* o, const Axis& ax, int32_t shortSide,
                  int32_t minsize) {
    /* tests joined without branches: a page's specks pass and fail them as they come */
    const int32_t across = side(o, ax.vertical), along = side(o, !ax.vertical);
    const bool iop = page->iop != 0;
    if (!ax.vertical)
        return (across <= shortSide) & (!iop | (along >= minsize) | (across >= minsize));
    return (across <= shortSide) & (along >= minsize) & (!iop | (across >= minsize));
}

bool counted(const ScPage* page, const ScObject* o, const Axis& ax, int32_t shortSide,
             int32_t minsize, int32_t countsave) {
    return (countsave || o->cls == SC_CLASS_NONE) && countedSides(page, o, ax, shortSide, minsize);
}

/* A table's cells and sides, row-major as the table keeps them. */
struct TableShape {
    int32_t longSide, shortSide;
    SideDivisor byLong{longSide}, byShort{shortSide};
    int64_t fmaxx, fmaxy;
    int32_t lastAlong, lastAcross;
    TableShape(const ScPage* page, const Axis& ax, int32_t xsize, int32_t ysize)
        : longSide(ax.vertical ? ysize : xsize), shortSide(ax.vertical ? xsize : ysize),
          fmaxx(int64_t{page->width} / xsize + 1), fmaxy(int64_t{page->height} / ysize + 1),
          lastAlong(int32_t((ax.vertical ? fmaxy : fmaxx) - 1)),
          lastAcross(int32_t((ax.vertical ? fmaxx : fmaxy) - 1)) {}
    int64_t cell(const Axis& ax, int32_t a, int32_t c) const {
        return ax.vertical ? int64_t{a} * fmaxx + c : int64_t{c} * fmaxx + a;
    }
};

/* Calls add(cell, n) for the cells the object covers along in its cell across, n its extent
 * along in that cell. */
template <class Add>
void coverCells(const ScObject* o, const Axis& ax, const TableShape& t, Add add) {
    int32_t c = t.byShort.of(ax.acrossMin(o));
    if (c < 0 || c > t.lastAcross) return;
    int32_t lo = ax.alongMin(o), hi = ax.alongMax(o);
    for (int32_t a = std::max(t.byLong.of(lo), 0); a <= std::min(t.byLong.of(hi), t.lastAlong);
         a++) {
        int64_t start = std::max<int64_t>(lo, int64_t{a} * t.longSide);
        int64_t end = std::min<int64_t>(hi, int64_t{a + 1} * t.longSide - 1);
        add(t.cell(ax, a, c), end - start + 1);
    }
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

/* The table of the shape from sums already made (tidyState.ftab, saturated), filtered. */
int32_t tableOfSums(const Axis& ax, const TableShape& t, const std::vector<int32_t>& sums) {
    auto* cells = static_cast<int16_t*>(AllocRastMemoryZeroed(uint64_t(t.fmaxx * t.fmaxy), 2));
    if (!cells) return 0;
    tidyState.ftab = {cells, int32_t(t.fmaxx), int32_t(t.fmaxy), int32_t(t.fmaxx)};
    for (size_t i = 0; i < sums.size(); i++)
        cells[i] = static_cast<int16_t>(std::min<int32_t>(sums[i], INT16_MAX));
    return filterTable(ax) ? 1 : 0;
}

int32_t makeTable(ScPage* page, const Axis& ax, int32_t xsize, int32_t ysize, int32_t minsize,
                  int32_t countsave) {
    scFreeFtab();
    if (!page || xsize <= 0 || ysize <= 0 || !rastHeap) return 0;
    const TableShape t(page, ax, xsize, ysize);
    if (t.fmaxx * t.fmaxy > INT32_MAX) return rastRaise(RAST_ERR_MEMORY, "make_ftab");
    auto* cells = static_cast<int16_t*>(AllocRastMemoryZeroed(uint64_t(t.fmaxx * t.fmaxy), 2));
    if (!cells) return 0;
    tidyState.ftab = {cells, int32_t(t.fmaxx), int32_t(t.fmaxy), int32_t(t.fmaxx)};
    for (int32_t k = 0; k < page->objectCount; k++) {
        const ScObject* o = page->objectArray[k];
        if (!counted(page, o, ax, t.shortSide, minsize, countsave)) continue;
        coverCells(o, ax, t, [cells](int64_t cell, int64_t n) { addSaturated(cells[cell], n); });
    }
    return filterTable(ax) ? 1 : 0;
}

struct CellStats {
    int64_t rawnobj = 0, totalMass = 0, w = 0, wd = 0, wdd = 0;
    int32_t candidates = 0;
    ScObject* candidate[ftabMaxCandidates]; /* further ones are counted, never marked */
};

/* Marks the aligned candidates; those that were unclassified go on marked when it is given. */
int32_t saveTable(ScPage* page, const Axis& ax, int32_t xsize, int32_t ysize, int32_t ext,
                  int32_t lthresh, double varthresh, int32_t linetol, int32_t minmeanmass,
                  std::vector<ScObject*>* marked = nullptr) {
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
                if (marked && o->cls == SC_CLASS_NONE) marked->push_back(o);
                o->cls = SC_CLASS_LINE_MARK;
            }
        }
    return result;
}

/* Both passes from one walk of the page's objects.  The vertical table counts what the
 * horizontal pass leaves unclassified: the walk counts both tables at once, and the objects
 * the horizontal pass then marks are taken out of the vertical sums again, where a second walk
 * of the page would meet each object once more.  The sums are held whole until then and
 * saturate after, as adding them saturated in turn would.  False, nothing done, where the
 * shapes are not those the separate passes would take. */
bool bothPasses(ScPage* page) {
    const ScFtabParams p = scFtabParams(page->dpi);
    const Axis h{false}, v{true};
    if (p.longSide <= 0 || p.shortSide <= 0 || !rastHeap) return false;
    const TableShape th(page, h, p.longSide, p.shortSide), tv(page, v, p.shortSide, p.longSide);
    if (th.fmaxx * th.fmaxy > INT32_MAX || tv.fmaxx * tv.fmaxy > INT32_MAX) return false;
    std::vector<int32_t> sumsH(size_t(th.fmaxx * th.fmaxy)), sumsV(size_t(tv.fmaxx * tv.fmaxy));
    /* the two tables divide by the same two sides, along and across turned about */
    const SideDivisor& byLong = th.byLong;
    const SideDivisor& byShort = th.byShort;
    for (int32_t k = 0; k < page->objectCount; k++) {
        const ScObject* o = page->objectArray[k];
        const int32_t take = int32_t(p.countsave != 0) | int32_t(o->cls == SC_CLASS_NONE);
        const int32_t inH = take & int32_t(countedSides(page, o, h, p.shortSide, p.minsize));
        const int32_t inV = take & int32_t(countedSides(page, o, v, p.shortSide, p.minsize));
        /* an object in one cell along (most are) adds 0 or 1 times its extent there, so that
         * whether it counts costs no branch; any other goes through coverCells */
        bool oneH = false, oneV = false;
        const int32_t x0 = o->xmin, y0 = o->ymin, x1 = o->xmax, y1 = o->ymax;
        if ((x0 | y0) >= 0) {
            const int32_t ax = byLong.ofNatural(x0), ay = byLong.ofNatural(y0);
            const int32_t cx = byShort.ofNatural(x0), cy = byShort.ofNatural(y0);
            oneH = (ax == byLong.ofNatural(x1)) & (ax <= th.lastAlong) & (cy <= th.lastAcross);
            oneV = (ay == byLong.ofNatural(y1)) & (ay <= tv.lastAlong) & (cx <= tv.lastAcross);
            if (oneH) sumsH[size_t(th.cell(h, ax, cy))] += inH * (x1 - x0 + 1);
            if (oneV) sumsV[size_t(tv.cell(v, ay, cx))] += inV * (y1 - y0 + 1);
        }
        if (!oneH && inH)
            coverCells(o, h, th, [&sumsH](int64_t cell, int64_t n) { sumsH[size_t(cell)] += n; });
        if (!oneV && inV)
            coverCells(o, v, tv, [&sumsV](int64_t cell, int64_t n) { sumsV[size_t(cell)] += n; });
    }
    std::vector<ScObject*> marked;
    scFreeFtab();
    if (tableOfSums(h, th, sumsH))
        saveTable(page, h, p.longSide, p.shortSide, p.ext, p.lthresh, p.varthresh, p.linetol,
                  p.minmeanmass, p.countsave ? nullptr : &marked);
    scFreeFtab();
    for (const ScObject* o : marked)
        if (countedSides(page, o, v, p.shortSide, p.minsize))
            coverCells(o, v, tv, [&sumsV](int64_t cell, int64_t n) { sumsV[size_t(cell)] -= n; });
    if (tableOfSums(v, tv, sumsV))
        saveTable(page, v, p.shortSide, p.longSide, p.ext, p.lthresh, p.varthresh, p.linetol,
                  p.minmeanmass);
    scFreeFtab();
    return true;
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

int32_t scMarkTables(ScPage* page, bool horizontal, bool vertical) {
    if (horizontal && vertical && page && bothPasses(page)) return 1;
    if (horizontal) do_ftab_h(page);
    if (vertical) do_ftab_v(page);
    return 1;
}
