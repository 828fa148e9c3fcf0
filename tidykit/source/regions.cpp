/*
 * regions.cpp - text regions and columns.
 *
 *   scOrderRows, scTextRegions, scRegionStatistics, scColumns.
 *
 * Rows are ordered top to bottom, those grown across first.  A region starts at the head of the
 * ordered list and takes the rows below it of a height near its first row's, as long as each
 * overlaps the row added before it by half the narrower width; rows of another height in
 * between are passed over and may start regions of their own.  A column starts at the region
 * with the most rows and takes regions of about its width directly above and below it, as long
 * as the gap stays below the column's height.
 */
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "textregion.h"

namespace {

constexpr const char* regionName = "scTextRegions";
constexpr const char* columnName = "scColumns";

/* A zeroed record from the cleaning heap; null without one. */
template <class T> T* regionNew() {
    if (!tidyState.cleanHeap) return nullptr;
    return static_cast<T*>(heapAlloc(tidyState.cleanHeap, sizeof(T), 1));
}

void regionMemoryFailed(const char* name, long line) {
    rastRaise(RAST_ERR_MEMORY, name);
    scReportError("regions", line, "Insufficient memory");
}

void rowUnlink(TextRow** head, TextRow* row) {
    if (row->prev)
        row->prev->next = row->next;
    else if (*head == row)
        *head = row->next;
    if (row->next) row->next->prev = row->prev;
    row->next = row->prev = nullptr;
}

bool rowBefore(const TextRow* a, const TextRow* b) {
    return a->ymin < b->ymin || (a->ymin == b->ymin && a->xmin < b->xmin);
}

/* The rows linked by next sorted by rowBefore, equal ones in the order they came (a merge
 * sort of the list: n log n, where picking the smallest again and again was n squared). */
TextRow* rowSort(TextRow* head) {
    if (!head || !head->next) return head;
    TextRow *slow = head, *fast = head->next;
    while (fast && fast->next)
        slow = slow->next, fast = fast->next->next;
    TextRow* right = rowSort(slow->next);
    slow->next = nullptr;
    TextRow* left = rowSort(head);
    TextRow* out = nullptr;
    TextRow** end = &out;
    while (left && right) {
        TextRow** from = rowBefore(right, left) ? &right : &left;
        *end = *from;
        end = &(*from)->next;
        *from = (*from)->next;
    }
    *end = left ? left : right;
    return out;
}

/* Moves the rows the test accepts from the page's list to the ordered list behind tail,
 * smallest ymin (then xmin) first, equal ones in the page's order. */
template <class Accept> TextRow* orderPhase(ScPage* page, TextRow* tail, Accept accept) {
    TextRow* taken = nullptr;
    TextRow** end = &taken;
    for (TextRow *r = page->rows, *next; r; r = next) {
        next = r->next;
        if (!accept(r)) continue;
        rowUnlink(&page->rows, r);
        *end = r;
        end = &r->next;
    }
    for (TextRow* r = rowSort(taken); r; r = r->next) {
        r->prev = tail;
        if (tail) tail->next = r;
        tail = r;
    }
    return tail;
}

void regionGrow(ScRegion* g, const TextRow* r) {
    g->xmin = std::min(g->xmin, r->xmin);
    g->ymin = std::min(g->ymin, r->ymin);
    g->xmax = std::max(g->xmax, r->xmax);
    g->ymax = std::max(g->ymax, r->ymax);
}

/* The rows below the first one that join its region (direction i), taken out of the ordered
 * list. */
void regionCollect(ScPage* page, ScRegion* g, TextRow** ordered, int32_t i) {
    const int64_t a = page->smoothWidth, c = g->rows->height;
    TextRow* last = g->rows;
    for (TextRow* r = *ordered; r;) {
        TextRow* next = r->next;
        if (r->direction != i || int64_t{r->ymin} >= int64_t{last->ymax} + last->height) return;
        if (r->xmin < g->xmax && r->xmax > g->xmin && c / 2 - a <= r->height &&
            r->height <= a + 2 * c) {
            int64_t overlap =
                int64_t{std::min(r->xmax, last->xmax)} - std::max(r->xmin, last->xmin);
            if (overlap < std::min(r->width, last->width) / 2) return;
            rowUnlink(ordered, r);
            last->next = r;
            r->prev = last;
            last = r;
            g->rowCount++;
            regionGrow(g, r);
        }
        r = next;
    }
}

/* The region's rows, rowCount of them, through the rows' links. */
template <class F> void regionEachRow(const ScRegion* g, F f) {
    int32_t n = 0;
    for (TextRow* r = g->rows; r && n < g->rowCount; r = r->next, n++)
        f(r);
}

void regionFinish(ScRegion* g, int32_t i) {
    g->width = g->xmax - g->xmin - 1;
    g->height = g->ymax - g->ymin - 1;
    /* held at the 32-bit limit: a region of a large page at a high resolution passes it */
    g->area = int32_t(std::clamp<int64_t>(int64_t{g->width} * g->height, INT32_MIN, INT32_MAX));
    g->direction = i;
    g->turned = i == SC_ROW_VERTICAL ? 1 : 0;
}

} // namespace

TextRow* scOrderRows(ScPage* page) {
    if (!page) return nullptr;
    TextRow* tail = orderPhase(page, nullptr, [](const TextRow* r) {
        return r->direction == SC_ROW_HORIZONTAL || r->bigCount == 1;
    });
    tail = orderPhase(page, tail, [](const TextRow* r) {
        return r->direction == SC_ROW_VERTICAL || r->bigCount == 1;
    });
    TextRow* head = tail;
    while (head && head->prev)
        head = head->prev;
    return head;
}

int32_t scTextRegions(ScPage* page) {
    if (!page) return rastRaise(RAST_ERR_NULL, regionName);
    if (!page->rows) return 1;
    TextRow* ordered = scOrderRows(page);
    for (int32_t i : {SC_ROW_HORIZONTAL, SC_ROW_VERTICAL}) {
        while (ordered && (ordered->direction == i || ordered->bigCount == 1)) {
            ScRegion* g = regionNew<ScRegion>();
            if (!g) {
                regionMemoryFailed(regionName, __LINE__);
                return 0;
            }
            TextRow* first = ordered;
            rowUnlink(&ordered, first);
            g->rows = first;
            g->rowCount = 1;
            g->xmin = first->xmin, g->ymin = first->ymin;
            g->xmax = first->xmax, g->ymax = first->ymax;
            regionCollect(page, g, &ordered, i);
            regionFinish(g, i);
            g->next = page->regions;
            if (page->regions) page->regions->prev = g;
            page->regions = g;
            page->regionCount++;
            if (!scRegionStatistics(page, g)) return 0;
        }
    }
    return 1;
}

int32_t scRegionStatistics(ScPage* page, ScRegion* g) {
    if (!page || !g) return rastRaise(RAST_ERR_NULL, "scRegionStatistics");
    const int32_t dpi = page->dpi, a = page->smoothWidth;
    int32_t* counts = page->work[0];
    if (!counts || !page->work[1] || dpi <= 0)
        return rastRaise(RAST_ERR_NULL, "scRegionStatistics");
    std::memset(counts, 0, size_t(dpi) * sizeof(int32_t));
    bool ok = true, toBounds = false;
    regionEachRow(g, [&](TextRow* r) {
        if (!ok) return;
        ok = RefitTextRow(page, r, 0) != 0;
        if (r->height >= 0 && r->height < dpi) counts[r->height]++;
        toBounds = toBounds || r->fitKind == SC_FIT_TO_BOUNDS;
    });
    if (!ok) return 0;
    if (toBounds) {
        if (g->rowCount == 1 && g->rows->bigCount > 1) {
            /* one tall row of several big objects: probably two lines grown as one */
            int64_t twice = std::min<int64_t>(2 * int64_t{g->rows->height}, INT32_MAX);
            if (!RefitTextRow(page, g->rows, int32_t(twice))) return 0;
        } else {
            scSmoothMarkPeaks(counts, page->work[1], dpi, a);
            int32_t top = 0, second = 0;
            int32_t p = scTakeTopPeak(counts, dpi, &top);
            scTakeTopPeak(counts, dpi, &second);
            if (second > 0)
                regionEachRow(g, [&](TextRow* r) {
                    if (ok && r->fitKind == SC_FIT_TO_BOUNDS && r->height < p - a)
                        ok = RefitTextRow(page, r, p) != 0;
                });
            if (!ok) return 0;
        }
    }
    regionEachRow(g, [&](TextRow* r) { regionGrow(g, r); });
    return 1;
}

namespace {

/* Width and height of a column from its box. */
void columnMeasure(ScColumn* k) {
    k->width = k->xmax - k->xmin - 1;
    k->height = k->ymax - k->ymin - 1;
}

/* The regions not yet in a column, in list order, those taken marked gone; and their order by
 * row count, most first and in list order among equal counts, for the start of each column.
 * A column takes its regions out of the pool without a walk along it, and the region a column
 * starts at is the next of that order still in the pool rather than the result of a walk of
 * the whole pool per column. */
struct RegionPool {
    std::vector<ScRegionLink*> links;
    std::vector<uint8_t> gone;
    std::vector<uint32_t> byRows;
    size_t next = 0; /* in byRows: those before it are gone */
    void order() {
        gone.assign(links.size(), 0);
        byRows.resize(links.size());
        for (size_t i = 0; i < links.size(); i++)
            byRows[i] = uint32_t(i);
        std::stable_sort(byRows.begin(), byRows.end(), [this](uint32_t a, uint32_t b) {
            return links[a]->region->rowCount > links[b]->region->rowCount;
        });
    }
    /* The region with the most rows left, the first listed of equal ones; -1 when none is. */
    int64_t most() {
        while (next < byRows.size() && gone[byRows[next]])
            next++;
        return next < byRows.size() ? int64_t{byRows[next]} : -1;
    }
};

void columnTake(ScColumn* k, ScRegionLink** tail, RegionPool& pool, size_t i) {
    ScRegionLink* link = pool.links[i];
    pool.gone[i] = 1;
    link->next = nullptr;
    if (*tail)
        (*tail)->next = link;
    else
        k->regions = link;
    *tail = link;
    k->regionCount++;
    k->xmin = std::min(k->xmin, link->region->xmin);
    k->xmax = std::max(k->xmax, link->region->xmax);
}

/* Stacks onto the column the regions of its width directly above and below it. */
void columnStack(ScColumn* k, ScRegionLink** tail, RegionPool& pool) {
    const ScRegion* start = k->regions->region;
    const int64_t f = start->rowCount > 0 ? int64_t{start->height} / start->rowCount : 0;
    const int64_t L = int64_t{k->xmin} - f, R = int64_t{k->xmax} + f;
    const int64_t tolerance = start->width / 4;
    for (;;) {
        int64_t above = -1, below = -1;
        for (size_t i = 0; i < pool.links.size(); i++) {
            if (pool.gone[i]) continue;
            const ScRegion* g = pool.links[i]->region;
            if (g->turned != k->turned || g->rowCount <= 1 ||
                std::abs(int64_t{g->width} - k->width) >= tolerance || g->xmin < L || g->xmax > R)
                continue;
            if (g->ymax < k->ymin) {
                if (above < 0 || g->ymax > pool.links[size_t(above)]->region->ymax)
                    above = int64_t(i);
            } else if (g->ymin > k->ymax) {
                if (below < 0 || g->ymin < pool.links[size_t(below)]->region->ymin)
                    below = int64_t(i);
            }
        }
        bool joined = false;
        if (above >= 0 && int64_t{k->ymin} - pool.links[size_t(above)]->region->ymax < k->height) {
            k->ymin = pool.links[size_t(above)]->region->ymin;
            columnTake(k, tail, pool, size_t(above));
            joined = true;
        }
        if (below >= 0 && int64_t{pool.links[size_t(below)]->region->ymin} - k->ymax < k->height) {
            k->ymax = pool.links[size_t(below)]->region->ymax;
            columnTake(k, tail, pool, size_t(below));
            joined = true;
        }
        if (!joined) return;
        columnMeasure(k);
    }
}

} // namespace

int32_t scColumns(ScPage* page) {
    if (!page) return rastRaise(RAST_ERR_NULL, columnName);
    if (page->drawing || !page->regions) return 1;
    /* the working copy: one link per region, in list order */
    RegionPool pool;
    try {
        for (ScRegion* g = page->regions; g; g = g->next) {
            ScRegionLink* l = regionNew<ScRegionLink>();
            if (!l) {
                regionMemoryFailed(columnName, __LINE__);
                return 0;
            }
            l->region = g;
            pool.links.push_back(l);
        }
        pool.order();
    } catch (const std::bad_alloc&) {
        regionMemoryFailed(columnName, __LINE__);
        return 0;
    }
    for (int64_t most = pool.most(); most >= 0; most = pool.most()) {
        ScColumn* k = regionNew<ScColumn>();
        if (!k) {
            regionMemoryFailed(columnName, __LINE__);
            return 0;
        }
        const ScRegion* g = pool.links[size_t(most)]->region;
        k->xmin = g->xmin, k->ymin = g->ymin, k->xmax = g->xmax, k->ymax = g->ymax;
        k->turned = g->turned;
        ScRegionLink* tail = nullptr;
        columnTake(k, &tail, pool, size_t(most));
        columnMeasure(k);
        columnStack(k, &tail, pool);
        k->next = page->columns;
        if (page->columns) page->columns->prev = k;
        page->columns = k;
        page->columnCount++;
    }
    return 1;
}
