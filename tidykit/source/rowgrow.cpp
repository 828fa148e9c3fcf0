/*
 * rowgrow.cpp - seeding and growing text rows.
 *
 *   SeedRows, GrowTextRow, GrowRowHorizontal, GrowRowVertical.
 *
 * One growth serves both directions: "along" is the direction the row runs (x for a horizontal
 * growth, y for a vertical one) and "across" the other, so a vertical growth is the horizontal
 * one with x and y exchanged throughout.  A growth collects objects out of the page's grid
 * toward lower positions first, then higher ones, one nearest candidate at a time; an object
 * big enough moves the search window on, so a row follows its text across word gaps up to the
 * growth's reach and no further.
 *
 * The taken mark is a field of its own (ScObject.taken) rather than a bit of the class byte:
 * the growth queries select by class, and a mark in the class byte would change what a later
 * query of the same growth lists; the class byte is never touched but to give a verdict.
 */
#include <algorithm>
#include <climits>
#include <new>
#include <utility>
#include <vector>

#include "sidedivisor.h"
#include "textrow.h"

namespace {

constexpr const char* growName = "GrowTextRow";
constexpr int32_t growthStep = 100;   /* entries the growth array grows by */
constexpr int32_t seedTallLimit = 22; /* below it, the last seed pass goes down to seedFloor */
constexpr int32_t seedFloor = 10;
/* gaps a growth's gathering of cells reaches on beyond its window */
constexpr int32_t growAhead = 16;
/* queries a growth makes of the grid itself before it gathers blocks */
constexpr int32_t growPlainQueries = 2;
constexpr int32_t seedSolidRatio = 99; /* mpRatio above it: a solid low seed */
constexpr int32_t growQueueSize = 8;   /* candidates one scan of a growth's list holds */

/* Set when a growth ran out of memory; SeedRows reads it, so that a row that could not be
 * made fails the row building rather than leave its characters unclassified for the erase. */
bool growOutOfMemory = false;

/* Box access along and across a direction. */
struct Axes {
    bool vertical;
    constexpr int32_t lo(const ScObject* o) const { return vertical ? o->ymin : o->xmin; }
    constexpr int32_t hi(const ScObject* o) const { return vertical ? o->ymax : o->xmax; }
    constexpr int32_t low(const ScObject* o) const { return vertical ? o->xmin : o->ymin; }
    constexpr int32_t high(const ScObject* o) const { return vertical ? o->xmax : o->ymax; }
    constexpr int32_t length(const ScObject* o) const { return vertical ? o->height : o->width; }
    constexpr int32_t thickness(const ScObject* o) const { return vertical ? o->width : o->height; }
};

/* An object of a gathered block with a copy of its box: a window's read tests the boxes in
 * order in the block's own memory, and fetches an object from the page's only when its box
 * meets the window (a box does not change within a growth). */
struct GrowEntry {
    int32_t xmin, ymin, xmax, ymax;
    ScObject* object;
};

/* The objects of a block of the grid's cells (c0 .. c1, r0 .. r1, inclusive) of the growth's
 * classes that reach across into f0 .. f1, cell by cell in the grid's order, and where each
 * cell's run of them starts. */
struct GrowCells {
    int64_t c0 = 0, c1 = -1, r0 = 0, r1 = -1;
    int64_t f0 = 0, f1 = -1;
    std::vector<GrowEntry> objects; /* the first count hold the block's */
    std::vector<uint32_t> start;
    size_t count = 0;
};

/* One growth under way. */
struct Growth {
    ScPage* page;
    Axes ax;
    int32_t minH, gap, tol, tall;
    int64_t massMin;
    int32_t fill, margin, classMask;
    int32_t a0, a1, c0, c1; /* the row: along and across, inclusive */
    int32_t count;
    ObjectList* list;
    GrowCells* cells;                    /* the cells its queries read */
    SideDivisor byWidth{1}, byHeight{1}; /* by the grid's cell sides */
    int32_t queries;                     /* made so far */
    bool failed;
    /* The candidates of the last scan of the list, nearest first, and whether it found more
     * than the queue holds; valid while the row's band across stays as that scan saw it. */
    ScObject* queue[growQueueSize];
    int32_t queued, queueNext;
    bool queueMore;
};

int32_t textSize(const ScPage* page, ScTextSizeIndex i) {
    return page->textSizes[i];
}

int32_t tolerance(const ScPage* page) {
    return textSize(page, SC_SIZE_D_HIGH) - textSize(page, SC_SIZE_D);
}

/* Makes room in the growth array for two more entries; false when memory runs out. */
[[gnu::noinline]] bool growRoom(Growth& G) {
    ScPage* page = G.page;
    int64_t capacity = int64_t{page->growthCapacity} + growthStep;
    if (capacity < G.count + 2) capacity = G.count + 2;
    void* grown = tidyState.cleanHeap && capacity <= INT32_MAX
                      ? heapReAlloc(tidyState.cleanHeap, page->growth,
                                    static_cast<size_t>(capacity) * sizeof(ScObject*))
                      : nullptr;
    if (!grown) {
        rastRaise(RAST_ERR_MEMORY, growName);
        return false;
    }
    page->growth = static_cast<ScObject**>(grown);
    page->growthCapacity = static_cast<int32_t>(capacity);
    return true;
}

bool growAppend(Growth& G, ScObject* o) {
    ScPage* page = G.page;
    if (G.count >= page->growthCapacity - 1 && !growRoom(G)) return false;
    page->growth[G.count++] = o;
    o->taken = 1;
    return true;
}

/* v / cell, rounded toward zero; a position on the page by a multiplication rather than a
 * division, four of which every query of a growth makes. */
int64_t cellOf(int64_t v, const SideDivisor& cell) {
    if (v >= 0 && v <= int64_t{INT32_MAX}) return cell.ofNatural(int32_t(v));
    return v / cell.d;
}

/* The objects that overlap the window, along w0 .. w1 and across from the row's top less the
 * gap to its bottom, into the growth's list, in the order a grid query of that window gives.
 * A growth queries again at every object that moves its window on, about once a glyph, each
 * time over a few dozen cells that are mostly empty.  So the objects of a block of cells
 * reaching on toward the side are gathered once, cell by cell in the grid's order, and each
 * window inside the block reads the cells a query would visit, row by row, as runs of that
 * gathering: the same objects in the same order, with the same tests.  Taken objects are left
 * out: they are never a candidate again.  Within a growth the grid's cells do not change. */
bool growQuery(Growth& G, int32_t w0, int32_t w1, int side) {
    const int32_t c0 = int32_t(std::max<int64_t>(int64_t{G.c0} - G.gap, INT32_MIN));
    const bool vertical = G.ax.vertical;
    const int32_t x0 = vertical ? c0 : w0, y0 = vertical ? w0 : c0;
    const int32_t x1 = vertical ? G.c1 : w1, y1 = vertical ? w1 : G.c1;
    const ScGrid& grid = G.page->grid;
    G.list->count = 0;
    if (!grid.cells || grid.cellWidth <= 0 || grid.cellHeight <= 0) return true;
    const int64_t cc0 = std::max<int64_t>(cellOf(int64_t{x0} - G.margin, G.byWidth), 0);
    const int64_t cr0 = std::max<int64_t>(cellOf(int64_t{y0} - G.margin, G.byHeight), 0);
    const int64_t cc1 = std::min<int64_t>(cellOf(x1, G.byWidth), int64_t{grid.columns} - 1);
    const int64_t cr1 = std::min<int64_t>(cellOf(y1, G.byHeight), int64_t{grid.rows} - 1);
    if (cc0 > cc1 || cr0 > cr1) return true;
    GrowCells& B = *G.cells;
    if (++G.queries <= growPlainQueries) {
        /* most growths end within a few steps: a block would not pay for its gathering */
        if (QueryObjectGrid(&grid, x0, y0, x1, y1, G.margin, G.list, 0, G.classMask)) return true;
        G.failed = true;
        return false;
    }
    if (cc0 < B.c0 || cc1 > B.c1 || cr0 < B.r0 || cr1 > B.r1 || c0 < B.f0 || G.c1 > B.f1) {
        /* A new block: the window's cells and growAhead gaps on toward the side, and of their
         * objects those of the classes the growth takes that reach across into the row's band
         * and a quarter gap round it.  A window's read tests an object across before it keeps
         * it, so one that misses a band holding the window's misses the window: the rows of
         * cells over the row, which the margin brings in, mostly drop out, and the band seldom
         * widens past what was kept.  A class the growth does not take is never one it gives
         * (it marks only what it lists), so what it leaves out stays out. */
        const int64_t ahead =
            int64_t{G.gap} * growAhead / (vertical ? grid.cellHeight : grid.cellWidth) + 1;
        int64_t a0 = vertical ? cr0 : cc0, a1 = vertical ? cr1 : cc1;
        if (side < 0) {
            a0 = std::max<int64_t>(a0 - ahead, 0);
        } else {
            a1 = std::min<int64_t>(a1 + ahead, (vertical ? grid.rows : grid.columns) - 1);
        }
        B.c0 = vertical ? cc0 : a0, B.c1 = vertical ? cc1 : a1;
        B.r0 = vertical ? a0 : cr0, B.r1 = vertical ? a1 : cr1;
        B.f0 = int64_t{c0} - G.gap / 4, B.f1 = int64_t{G.c1} + G.gap / 4;
        const int64_t f0 = B.f0, f1 = B.f1;
        const int32_t mask = G.classMask;
        bool room = true;
        try {
            /* written in place, the vectors grown only when full: a block is gathered a few
             * thousand times a page */
            const size_t cells = size_t((B.r1 - B.r0 + 1) * (B.c1 - B.c0 + 1));
            B.start.resize(cells + 1);
            if (B.objects.empty()) B.objects.resize(256);
            uint32_t* start = B.start.data();
            GrowEntry* out = B.objects.data();
            size_t n = 0, full = B.objects.size();
            const bool reaches = grid.reaches;
            for (int64_t r = B.r0; r <= B.r1; r++) {
                const ScGridCell* cell = grid.cells + r * grid.columns + B.c0;
                /* a cell whose objects all end before the band holds none to keep: its list, a
                 * walk through memory, is passed over.  Only a cell that begins before the
                 * band can be one. */
                const bool before =
                    reaches && (vertical ? B.c0 * grid.cellWidth : r * grid.cellHeight) < f0;
                for (int64_t c = B.c0; c <= B.c1; c++, cell++) {
                    *start++ = uint32_t(n);
                    ScObject* first = cell->objects;
                    if (before && first) {
                        const int16_t end = vertical ? cell->right : cell->below;
                        if (end < INT16_MAX &&
                            (vertical ? c * grid.cellWidth : r * grid.cellHeight) + end < f0)
                            first = nullptr;
                    }
                    for (ScObject* o = first; o; o = o->next) {
                        if ((vertical ? o->xmax : o->ymax) < f0 ||
                            (vertical ? o->xmin : o->ymin) > f1 || (o->cls & ~mask & 0xff) != 0)
                            continue;
                        if (n == full) {
                            B.objects.resize(2 * full);
                            out = B.objects.data(), full = B.objects.size();
                        }
                        out[n++] = {o->xmin, o->ymin, o->xmax, o->ymax, o};
                    }
                }
            }
            *start = uint32_t(n);
            B.count = n;
        } catch (const std::bad_alloc&) {
            room = false;
        }
        room = room && B.count <= size_t(INT32_MAX);
        if (room && int64_t(B.count) > G.list->capacity) {
            void* items = rastHeap
                              ? heapReAlloc(rastHeap, G.list->items, B.count * sizeof(ScObject*))
                              : nullptr;
            if (items) {
                G.list->items = static_cast<ScObject**>(items);
                G.list->capacity = int32_t(B.count);
            }
            room = items != nullptr;
        }
        if (!room) {
            B.c0 = 0, B.c1 = -1; /* nothing gathered */
            rastRaise(RAST_ERR_MEMORY, growName);
            G.failed = true;
            return false;
        }
    }
    const int32_t mask = G.classMask;
    const GrowEntry* const objects = B.objects.data();
    const uint32_t* const start = B.start.data();
    const int64_t across = B.c1 - B.c0 + 1;
    ScObject** const out = G.list->items;
    int32_t n = 0;
    /* A cell lists its objects about as they were grabbed, top down, so whether one lies
     * within the window's rows comes in runs and is asked by a branch; whether it lies within
     * its columns is as likely as not and is written without one.  Only the objects whose
     * boxes meet the window are fetched, in a second pass over what the first kept. */
    for (int64_t r = cr0; r <= cr1; r++) {
        const int64_t first = (r - B.r0) * across + (cc0 - B.c0);
        const uint32_t end = start[first + (cc1 - cc0) + 1];
        for (uint32_t i = start[first]; i < end; i++) {
            const GrowEntry& e = objects[i];
            if (e.ymin > y1 || e.ymax < y0) continue;
            out[n] = e.object;
            n += (e.xmin <= x1) & (e.xmax >= x0);
        }
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < n; i++) {
        ScObject* o = out[i];
        out[kept] = o;
        kept += (o->taken == 0) & ((o->cls & ~mask & 0xff) == 0);
    }
    G.list->count = kept;
    return true;
}

int32_t overlapAcross(const Growth& G, const ScObject* o) {
    return std::min(G.ax.high(o), G.c1) - std::max(G.ax.low(o), G.c0);
}

/* Scans the list for the candidates of a step toward lower (side < 0) or higher positions into
 * the queue, nearest first (the first listed of equally near ones first), and marks the listed
 * objects too tall for the row as not text on the way.  Made for each direction and side, and
 * with the growth's figures held in locals (a class byte written could otherwise be any of
 * them), so that the scan reads only the objects.
 *
 * Within a pass whatever passes the tests passes them for the rest of the pass: the band across
 * only widens, and the along bound tested never moves (a take toward lower positions lies below
 * it, toward higher ones above).  So while a take leaves the band as it was, the next step's
 * candidate is the next in the queue, and a scan is needed only when the band widens or the
 * queue runs out with more left. */
template <bool vertical, int side> void growScan(Growth& G) {
    constexpr Axes ax{vertical};
    ScObject* const* const items = G.list->items;
    const int32_t count = G.list->count;
    const int32_t c0 = G.c0, c1 = G.c1, a0 = G.a0, a1 = G.a1;
    const int32_t tol = G.tol, tall = G.tall, minH = G.minH;
    ScObject** const queue = G.queue;
    int32_t queued = 0;
    bool more = false;
    for (int32_t i = 0; i < count; i++) {
        ScObject* o = items[i];
        if (o->taken) continue;
        int32_t distance = std::max(ax.low(o) - c1, c0 - ax.high(o));
        if (distance > tol) continue;
        int32_t t = ax.thickness(o);
        if (t > tall) {
            if (o->cls != SC_CLASS_NOISE) o->cls = SC_CLASS_NOT_TEXT;
            continue;
        }
        if (side < 0 ? ax.hi(o) >= a1 : ax.lo(o) <= a0) continue;
        bool small = t < minH && o->cls != SC_CLASS_NOISE;
        const int32_t overlap = std::min(ax.high(o), c1) - std::max(ax.low(o), c0);
        if (!small && int64_t{overlap} < (int64_t{2} * t) / 5) continue;
        /* nearer: toward lower positions the higher end, toward higher ones the lower start */
        int32_t at = queued;
        while (at > 0 &&
               (side < 0 ? ax.hi(o) > ax.hi(queue[at - 1]) : ax.lo(o) < ax.lo(queue[at - 1])))
            at--;
        if (at == growQueueSize) {
            more = true;
            continue;
        }
        if (queued == growQueueSize) {
            more = true;
            queued--;
        }
        for (int32_t k = queued; k > at; k--)
            queue[k] = queue[k - 1];
        queue[at] = o;
        queued++;
    }
    G.queued = queued;
    G.queueNext = 0;
    G.queueMore = more;
}

/* The candidate of the next step, or null; from the queue while it holds. */
template <bool vertical, int side> ScObject* growCandidate(Growth& G) {
    if (G.queueNext == G.queued) {
        if (G.queued > 0 && !G.queueMore) return nullptr; /* every candidate taken */
        growScan<vertical, side>(G);
        if (G.queued == 0) return nullptr;
    }
    return G.queue[G.queueNext++];
}

/* Takes the object into the row; true when it moves the window on. */
bool growTake(Growth& G, ScObject* o) {
    const Axes& ax = G.ax;
    int32_t t = ax.thickness(o);
    if (int64_t{overlapAcross(G, o)} >= (int64_t{2} * t) / 5 && t >= G.minH) {
        G.c0 = std::min(G.c0, ax.low(o));
        G.c1 = std::max(G.c1, ax.high(o));
    }
    G.a0 = std::min(G.a0, ax.lo(o));
    G.a1 = std::max(G.a1, ax.hi(o));
    return t >= G.minH || ax.length(o) >= G.minH || (o->mass >= G.massMin && o->mpRatio >= G.fill);
}

/* Collects toward lower (side < 0) or higher positions, pass after pass while a pass added an
 * object big enough to move the window on. */
void growSide(Growth& G, int side, const ScObject* seed) {
    int64_t w0 = side < 0 ? int64_t{G.a0} - G.gap : G.a0;
    int64_t w1 = side < 0 ? G.ax.hi(seed) : int64_t{G.a1} + G.gap;
    for (bool again = true; again && !G.failed;) {
        again = false;
        if (!growQuery(G, int32_t(std::max<int64_t>(w0, INT32_MIN)),
                       int32_t(std::min<int64_t>(w1, INT32_MAX)), side))
            return;
        int32_t listed = G.list->count;
        const bool vertical = G.ax.vertical;
        G.queued = G.queueNext = 0; /* nothing scanned yet */
        G.queueMore = false;
        for (int32_t k = 0; k < listed; k++) {
            ScObject* o =
                side < 0 ? (vertical ? growCandidate<true, -1>(G) : growCandidate<false, -1>(G))
                         : (vertical ? growCandidate<true, 1>(G) : growCandidate<false, 1>(G));
            if (!o) break;
            if (!growAppend(G, o)) {
                G.failed = true;
                return;
            }
            const int32_t c0 = G.c0, c1 = G.c1;
            if (growTake(G, o)) {
                w0 = side < 0 ? int64_t{G.a0} - G.gap : G.ax.lo(o);
                w1 = side < 0 ? G.ax.hi(o) : int64_t{G.a1} + G.gap;
                again = true;
            }
            if (G.c0 != c0 || G.c1 != c1) G.queued = G.queueNext = 0; /* scan again */
        }
    }
}

/* The big objects of the collected array and their close count. */
int32_t growBig(const Growth& G, int32_t* close) {
    const Axes& ax = G.ax;
    int32_t big = 0, near = 0, previousEnd = 0;
    int64_t across = int64_t{G.c1} - G.c0 + 1;
    for (int32_t i = 0; i < G.count; i++) {
        const ScObject* o = G.page->growth[i];
        if (!(o->width >= G.minH || o->height >= G.minH || o->mpRatio >= G.fill)) continue;
        if (big > 0 && int64_t{ax.lo(o)} - previousEnd < across) near++;
        previousEnd = ax.hi(o);
        big++;
    }
    *close = near;
    return big;
}

/* One growth; *failed says whether it ran out of memory (its result is then 0). */
int32_t grow(ScPage* page, TextRow* row, ScObject* seed, bool vertical, int32_t* close,
             bool* failed) {
    *failed = false;
    *close = 0;
    if (!page || !row || !seed || !page->growth) {
        *failed = true;
        return rastRaise(RAST_ERR_NULL, growName);
    }
    Axes ax{vertical};
    int32_t d = textSize(page, SC_SIZE_D), g = tolerance(page);
    int32_t h = ax.thickness(seed);
    Growth G{};
    G.page = page;
    G.ax = ax;
    G.minH = std::max(h >> 1, (textSize(page, SC_SIZE_HALF_HIGH) + (d - g)) / 2);
    G.gap = std::min(page->dpi / 7, int32_t(std::min<int64_t>(int64_t{2} * h, INT32_MAX)));
    G.tol = page->dpi / 100;
    G.tall = int32_t(std::min<int64_t>(int64_t{h} * 7 / 2, INT32_MAX));
    int64_t third = textSize(page, SC_SIZE_THIRD_LOW);
    G.massMin = (2 * third * third) / 3;
    G.fill = page->fillThreshold;
    /* objects hang in the cell of their top-left corner: reach back far enough to find a
     * glyph as large as the large text size that starts before the window */
    G.margin = std::max(textSize(page, SC_SIZE_L_HIGH), 0);
    G.classMask = tidyState.params.rowClassMask;
    const ScGrid& grid = page->grid;
    if (grid.cellWidth > 0 && grid.cellHeight > 0)
        G.byWidth = SideDivisor(grid.cellWidth), G.byHeight = SideDivisor(grid.cellHeight);
    G.a0 = ax.lo(seed), G.a1 = ax.hi(seed), G.c0 = ax.low(seed), G.c1 = ax.high(seed);
    GrowCells cells;
    G.cells = &cells;
    G.list = TakeObjectList(page);
    if (!G.list) G.failed = true;
    if (!G.failed && growAppend(G, seed)) {
        growSide(G, -1, seed);
        std::reverse(page->growth, page->growth + G.count);
        if (!G.failed) growSide(G, +1, seed);
    } else {
        G.failed = true;
    }
    if (G.count < page->growthCapacity) page->growth[G.count] = nullptr;
    ReleaseObjectList(G.list);
    for (int32_t i = 0; i < G.count; i++)
        page->growth[i]->taken = 0;
    if (G.failed) {
        *failed = true;
        return 0;
    }
    int32_t b = growBig(G, close);
    int32_t xmin = vertical ? G.c0 : G.a0, xmax = vertical ? G.c1 : G.a1;
    int32_t ymin = vertical ? G.a0 : G.c0, ymax = vertical ? G.a1 : G.c1;
    row->xmin = xmin, row->xmax = xmax, row->ymin = ymin, row->ymax = ymax;
    row->width = xmax - xmin + 1;
    row->height = ymax - ymin + 1;
    row->objectCount = G.count;
    row->bigCount = b;
    return b;
}

/* Whether the object may seed a row this way at the pass's thresholds: thick enough (or solid
 * and nearly so) and not sixteen times as long as thick. */
bool seedTall(const Axes& ax, const ScObject* o, int32_t high, int32_t low) {
    int32_t across = ax.thickness(o), along = ax.length(o);
    bool tall = across >= high || (across >= low && o->mpRatio > seedSolidRatio);
    return tall && (along >> 4) < across;
}

/* The objects of an area's cells that may still seed a row, cell by cell in the grid's order
 * (row-major over the area's cells), as the first look at each cell left them.  The first look
 * marks what is too large or hollow and passes over what is too small to seed a row in any
 * pass either way (the specks, most of a noisy cell); rows grown since only take objects out of
 * cells and classify them.  So every later look, of every pass and both ways, reads its cell's
 * list instead of the cell, and drops what has been classified since. */
struct SeedCells {
    std::vector<ScObject*> objects;
    std::vector<std::pair<uint32_t, uint32_t>> cells; /* each cell's part of objects */
    int64_t tooLarge = 0;                             /* across, for text */
    int32_t least = 0;                                /* thickness of the thinnest seed */
    int64_t neverHollow = 0;                          /* 2d: no longer side is hollow */
};

/* The first look at a cell, the first way at the first pass's thresholds: marks the objects of
 * the area too large across or hollow, keeps those that may seed a row, and gives the cell's
 * seed, smallest position first (the first of equal ones). */
ScObject* seedFirstLook(const ScPage* page, const ScGridCell* cell, const ScObject* area,
                        const Axes& ax, int32_t high, int32_t low, SeedCells& seeds, size_t i) {
    const uint32_t begin = uint32_t(seeds.objects.size());
    ScObject* seed = nullptr;
    for (ScObject* o = cell->objects; o; o = o->next) {
        if (o->cls != SC_CLASS_NONE) continue;
        if (o->xmin < area->xmin || o->xmin >= area->xmax || o->ymin < area->ymin ||
            o->ymin >= area->ymax)
            continue;
        /* thinner than every threshold both ways, and no thicker than text: nothing a later
         * look does touches it.  Where its sides are no longer than 2d it is neither too large
         * nor hollow (a hollow object's thinner side is longer), so the specks of a noisy cell
         * are passed over before the shape is asked. */
        const int32_t side = std::max(o->width, o->height);
        const bool small = side < seeds.least && side <= seeds.tooLarge;
        if (small && side <= seeds.neverHollow) continue;
        if (ax.thickness(o) > seeds.tooLarge || ClassifyTextObject(page, o) == SC_KIND_HOLLOW) {
            o->cls = SC_CLASS_NOT_TEXT;
            continue;
        }
        if (small) continue;
        seeds.objects.push_back(o);
        if (seedTall(ax, o, high, low) && (!seed || ax.lo(o) < ax.lo(seed))) seed = o;
    }
    seeds.cells[i] = {begin, uint32_t(seeds.objects.size())};
    return seed;
}

/* A later look at a cell, through its list: drops what has been classified since, marks what
 * is too large across this way when sizeCheck asks (the first look the other way: an object's
 * hollowness does not depend on the way, its thickness does), and gives the seed as the first
 * look does. */
ScObject* seedLaterLook(const Axes& ax, int32_t high, int32_t low, bool sizeCheck, SeedCells& seeds,
                        size_t i) {
    ScObject** objects = seeds.objects.data();
    auto& [begin, end] = seeds.cells[i];
    uint32_t kept = begin;
    ScObject* seed = nullptr;
    for (uint32_t k = begin; k < end; k++) {
        ScObject* o = objects[k];
        if (o->cls != SC_CLASS_NONE) continue;
        if (sizeCheck && ax.thickness(o) > seeds.tooLarge) {
            o->cls = SC_CLASS_NOT_TEXT;
            continue;
        }
        objects[kept++] = o;
        if (seedTall(ax, o, high, low) && (!seed || ax.lo(o) < ax.lo(seed))) seed = o;
    }
    end = kept;
    return seed;
}

/* Rows from the seeds of the area, the given ways in turn; 1, or 0 when memory runs out. */
int32_t seedArea(ScPage* page, const ScObject* area, const int32_t* directions, int ways) {
    if (!page || !area) return rastRaise(RAST_ERR_NULL, "SeedRows");
    const ScGrid& grid = page->grid;
    if (!grid.cells || grid.cellWidth <= 0 || grid.cellHeight <= 0) return 1;
    int32_t d = textSize(page, SC_SIZE_D), g = tolerance(page);
    int32_t dLow = d - g, lLow = textSize(page, SC_SIZE_L_LOW);
    const int32_t passes[3][2] = {
        {lLow, lLow}, {dLow, dLow}, {dLow, dLow < seedTallLimit ? seedFloor : dLow / 2}};
    int64_t c0 = std::max<int64_t>(area->xmin / grid.cellWidth, 0);
    int64_t c1 = std::min<int64_t>(area->xmax / grid.cellWidth, int64_t{grid.columns} - 1);
    int64_t r0 = std::max<int64_t>(area->ymin / grid.cellHeight, 0);
    int64_t r1 = std::min<int64_t>(area->ymax / grid.cellHeight, int64_t{grid.rows} - 1);
    growOutOfMemory = false;
    if (c0 > c1 || r0 > r1) return 1;
    SeedCells seeds;
    seeds.tooLarge = int64_t{2} * textSize(page, SC_SIZE_L_HIGH);
    seeds.least = INT32_MAX;
    seeds.neverHollow = int64_t{2} * d;
    for (const auto& pass : passes)
        seeds.least = std::min({seeds.least, pass[0], pass[1]});
    const int64_t across = c1 - c0 + 1;
    /* grows the seed's row and the cell's next seeds; false when memory ran out */
    const auto grow = [&](ScObject* seed, const Axes& ax, int way, int32_t high, int32_t low,
                          size_t i) {
        /* the same seed twice: its row could not be made */
        for (ScObject* previous = nullptr; seed && seed != previous;) {
            previous = seed;
            TextRow* row = GrowTextRow(page, seed, directions[way]);
            if (!row && growOutOfMemory) return false;
            /* a lying row's lines while its objects are still at hand: the last pass over the
             * rows would fetch every one of them from memory again */
            if (row && row->direction != SC_ROW_VERTICAL) {
                scFindRowLinesOf(page, row, page->growth, row->objectCount);
                row->linesFound = 1;
            }
            seed = seedLaterLook(ax, high, low, false, seeds, i);
        }
        return true;
    };
    try {
        seeds.cells.resize(size_t(across * (r1 - r0 + 1)));
        std::vector<uint32_t> live; /* the cells whose lists hold anything, in order */
        for (int way = 0; way < ways; way++) {
            const Axes ax{directions[way] == SC_ROW_VERTICAL};
            for (int pass = 0; pass < 3; pass++) {
                const int32_t high = passes[pass][0], low = passes[pass][1];
                if (way == 0 && pass == 0) {
                    uint32_t i = 0;
                    for (int64_t r = r0; r <= r1; r++)
                        for (int64_t c = c0; c <= c1; c++, i++) {
                            const ScGridCell* cell = &grid.cells[r * grid.columns + c];
                            if (!cell->objects) continue;
                            ScObject* seed =
                                seedFirstLook(page, cell, area, ax, high, low, seeds, i);
                            if (!grow(seed, ax, way, high, low, i)) return 0;
                            if (seeds.cells[i].first != seeds.cells[i].second) live.push_back(i);
                        }
                    continue;
                }
                size_t kept = 0;
                for (size_t n = 0; n < live.size(); n++) {
                    const uint32_t i = live[n];
                    ScObject* seed = seedLaterLook(ax, high, low, way > 0 && pass == 0, seeds, i);
                    if (!grow(seed, ax, way, high, low, i)) return 0;
                    if (seeds.cells[i].first != seeds.cells[i].second) live[kept++] = i;
                }
                live.resize(kept);
            }
        }
    } catch (const std::bad_alloc&) {
        return rastRaise(RAST_ERR_MEMORY, "SeedRows");
    }
    return 1;
}

} // namespace

int32_t GrowRowHorizontal(ScPage* page, TextRow* row, ScObject* seed, int32_t* close) {
    int32_t n = 0;
    bool failed;
    int32_t b = grow(page, row, seed, false, &n, &failed);
    if (close) *close = n;
    return b;
}

int32_t GrowRowVertical(ScPage* page, TextRow* row, ScObject* seed, int32_t* close) {
    int32_t n = 0;
    bool failed;
    int32_t b = grow(page, row, seed, true, &n, &failed);
    if (close) *close = n;
    return b;
}

TextRow* GrowTextRow(ScPage* page, ScObject* seed, int32_t direction) {
    if (!page || !seed) return rastRaise(RAST_ERR_NULL, growName), nullptr;
    bool horizontal = direction != SC_ROW_VERTICAL;
    int32_t rowDirection = horizontal ? SC_ROW_HORIZONTAL : SC_ROW_VERTICAL;
    int32_t d = textSize(page, SC_SIZE_D), g = tolerance(page);
    int32_t L = textSize(page, SC_SIZE_L);
    TextRow grown{};
    int32_t close = 0;
    bool failed = false;
    int32_t b = grow(page, &grown, seed, !horizontal, &close, &failed);
    /* a seed alone in its direction, or with few close neighbours, may be a row the other
     * way: the other growth decides when it finds two or more big objects */
    int32_t along = horizontal ? seed->width : seed->height;
    if (!failed && (b == 0 || ((b == 1 || close == 0) && along <= L + g)) && along >= d - g) {
        b = grow(page, &grown, seed, horizontal, &close, &failed);
        if (!failed && b > 1) {
            rowDirection = horizontal ? SC_ROW_VERTICAL : SC_ROW_HORIZONTAL;
        } else if (!failed && b == 0) {
            b = grow(page, &grown, seed, !horizontal, &close, &failed);
        }
    }
    if (failed) {
        growOutOfMemory = true;
        scReportError("rowgrow", __LINE__, "GrowTextRow - Insufficient memory");
        return nullptr;
    }
    if (b <= 0) return nullptr;
    TextRow* row = static_cast<TextRow*>(AllocRastMemoryZeroed(1, sizeof(TextRow)));
    if (!row) {
        growOutOfMemory = true;
        rastRaise(RAST_ERR_MEMORY, growName);
        scReportError("rowgrow", __LINE__, "GrowTextRow - Insufficient memory");
        return nullptr;
    }
    row->xmin = grown.xmin, row->ymin = grown.ymin, row->xmax = grown.xmax, row->ymax = grown.ymax;
    row->width = grown.width, row->height = grown.height;
    row->objectCount = grown.objectCount;
    row->bigCount = grown.bigCount;
    row->direction = rowDirection;
    row->next = page->rows;
    if (page->rows) page->rows->prev = row;
    page->rows = row;
    page->rowCount++;
    ScObject* last = nullptr;
    for (int32_t i = 0; i < grown.objectCount; i++) {
        ScObject* o = page->growth[i];
        scUnlinkGridObject(&page->grid, o);
        o->cls = SC_CLASS_ROW;
        o->prev = last;
        if (last) {
            last->next = o;
        } else {
            row->objects = o;
        }
        last = o;
    }
    return row;
}

int32_t SeedRows(ScPage* page, const ScObject* area, int32_t direction) {
    return seedArea(page, area, &direction, 1);
}

int32_t SeedRowsBothWays(ScPage* page, const ScObject* area, int32_t direction) {
    const int32_t ways[2] = {direction,
                             direction == SC_ROW_HORIZONTAL ? SC_ROW_VERTICAL : SC_ROW_HORIZONTAL};
    return seedArea(page, area, ways, 2);
}
