/*
 * lists.cpp - pooled object lists and the window queries of the object grid.
 *
 *   TakeObjectList, ReleaseObjectList, QueryObjectGrid, QueryObjectGridUntil.
 *
 * A list is taken for one query or one task and given back before its taker returns;
 * its items stay allocated for the next user, so repeated queries allocate only to grow.  A
 * query visits the cells that hold the objects the window can reach: an object is registered
 * at its top-left corner, so the cells searched reach from the window's corner widened by the
 * margin toward the top left to its bottom-right corner; a cell whose objects all end before
 * the window is passed over unread.
 */
#include <algorithm>
#include <climits>

#include "scpage.h"

namespace {

bool listAppend(ObjectList* list, ScObject* o) {
    if (list->count == list->capacity) {
        int64_t capacity = int64_t{list->capacity} + std::max(list->growth, 1);
        if (!rastHeap || capacity > INT32_MAX) return false;
        void* items =
            heapReAlloc(rastHeap, list->items, static_cast<size_t>(capacity) * sizeof(ScObject*));
        if (!items) return false;
        list->items = static_cast<ScObject**>(items);
        list->capacity = static_cast<int32_t>(capacity);
    }
    list->items[list->count++] = o;
    return true;
}

bool queryAccepts(const ScObject* o, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t inside,
                  int32_t classMask) {
    if ((o->cls & ~classMask & 0xff) != 0) return false;
    if (inside) return o->xmin >= x0 && o->xmax <= x1 && o->ymin >= y0 && o->ymax <= y1;
    return o->xmin <= x1 && o->xmax >= x0 && o->ymin <= y1 && o->ymax >= y0;
}

/* Whether every object of the cell (its corner at x, y) ends left of x0 or above y0: none then
 * overlaps a window from x0, y0 on, nor lies inside one. */
bool cellEndsBefore(const ScGridCell& cell, int64_t x, int64_t y, int32_t x0, int32_t y0) {
    return (cell.right < INT16_MAX && x + cell.right < x0) ||
           (cell.below < INT16_MAX && y + cell.below < y0);
}

/* The query, asking ask(list) after a cell once the list holds askAt objects: ask gives how
 * many more it may take before it is asked again, and ends the query with 0. */
template <class Ask>
int32_t queryCells(const ScGrid* grid, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                   int32_t margin, ObjectList* list, int32_t inside, int32_t classMask,
                   int64_t askAt, Ask ask) {
    static const char* const name = "QueryObjectGrid";
    if (!grid || !list) return rastRaise(RAST_ERR_NULL, name);
    list->count = 0;
    if (!grid->cells || grid->cellWidth <= 0 || grid->cellHeight <= 0) return 1;
    int64_t c0 = std::max<int64_t>((int64_t{x0} - margin) / grid->cellWidth, 0);
    int64_t r0 = std::max<int64_t>((int64_t{y0} - margin) / grid->cellHeight, 0);
    int64_t c1 = std::min<int64_t>(x1 / grid->cellWidth, int64_t{grid->columns} - 1);
    int64_t r1 = std::min<int64_t>(y1 / grid->cellHeight, int64_t{grid->rows} - 1);
    /* the grid's figures in locals: the list's count, written on the way, could be any of them */
    const ScGridCell* const cells = grid->cells;
    const int64_t columns = grid->columns, width = grid->cellWidth, height = grid->cellHeight;
    const bool reaches = grid->reaches;
    for (int64_t r = r0; r <= r1; r++) {
        const ScGridCell* cell = cells + r * columns + c0;
        for (int64_t c = c0; c <= c1; c++, cell++) {
            if (!cell->objects || (reaches && cellEndsBefore(*cell, c * width, r * height, x0, y0)))
                continue;
            for (ScObject* o = cell->objects; o; o = o->next)
                if (queryAccepts(o, x0, y0, x1, y1, inside, classMask) && !listAppend(list, o))
                    return rastRaise(RAST_ERR_MEMORY, name);
            if (list->count < askAt) continue;
            const int32_t more = ask(list);
            if (more <= 0) return 1;
            askAt = int64_t{list->count} + more;
        }
    }
    return 1;
}

} // namespace

ObjectList* TakeObjectList(ScPage* page) {
    if (!page) return rastRaise(RAST_ERR_NULL, "TakeObjectList"), nullptr;
    ObjectList* list = page->lists;
    while (list && list->inUse)
        list = list->next;
    if (!list) {
        list = static_cast<ObjectList*>(AllocRastMemoryZeroed(1, sizeof(ObjectList)));
        if (!list) return rastRaise(RAST_ERR_MEMORY, "TakeObjectList"), nullptr;
        list->growth = SC_LIST_GROWTH;
        list->next = page->lists;
        page->lists = list;
    }
    list->inUse = 1;
    list->count = 0;
    return list;
}

void ReleaseObjectList(ObjectList* list) {
    if (list) list->inUse = 0;
}

int32_t QueryObjectGrid(const ScGrid* grid, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        int32_t margin, ObjectList* list, int32_t inside, int32_t classMask) {
    return queryCells(grid, x0, y0, x1, y1, margin, list, inside, classMask, INT64_MAX,
                      [](const ObjectList*) { return 1; });
}

int32_t QueryObjectGridUntil(const ScGrid* grid, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             int32_t margin, ObjectList* list, int32_t inside, int32_t classMask,
                             int32_t (*ask)(const ObjectList*, void*), void* arg) {
    return queryCells(grid, x0, y0, x1, y1, margin, list, inside, classMask, 1,
                      [ask, arg](const ObjectList* l) { return ask(l, arg); });
}
