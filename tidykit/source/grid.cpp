/*
 * grid.cpp - the object grid of a level.
 *
 *   scBuildObjectGrid, scUnlinkGridObject, scFreeObjectGrid.
 *
 * Square cells of trunc(dpi) / the grid divisor pixels cover the page; every object small
 * enough is pushed on the cell of its box's top-left corner, so a neighbourhood search visits
 * the cells of a window widened toward the top left by the largest size it expects.  The grid
 * takes the objects' list links: a cell lists its objects in the reverse order of the level's
 * list, and the level's list is left empty (its array keeps every object).  Each cell keeps how
 * far its objects reach right and down, so that a query passes over a cell of the margin whose
 * objects all end before the window without reading them; objects only leave the grid, so the
 * reaches stay bounds.
 */
#include <algorithm>
#include <climits>

#include "scobject.h"
#include "sidedivisor.h"
#include "tidystate.h"

namespace {

void gridPush(ScObject** head, ScObject* o) {
    o->prev = nullptr;
    o->next = *head;
    if (*head) (*head)->prev = o;
    *head = o;
}

/* The push of the grid's build: whether the cell was empty is no branch (a dense page's cells
 * fill in no pattern), the first object's link going to a spare. */
void gridPushOnto(ScObject** head, ScObject* o, ScObject* spare) {
    ScObject* const h = *head;
    o->prev = nullptr;
    o->next = h;
    (h ? h : spare)->prev = o;
    *head = o;
}

/* A reach past a cell's edge, at least 0. */
int16_t gridReach(int32_t beyond) {
    return int16_t(std::min<int32_t>(beyond, INT16_MAX));
}

} // namespace

int32_t scBuildObjectGrid(ScLevel* level, int32_t turned, int32_t minHeight, int32_t upperSize,
                          ScGrid* grid) {
    return scBuildObjectGridCountingSpecks(level, turned, minHeight, upperSize, 0, grid);
}

int32_t scBuildObjectGridCountingSpecks(ScLevel* level, int32_t turned, int32_t minHeight,
                                        int32_t upperSize, int32_t speckLimit, ScGrid* grid) {
    static const char* const name = "scBuildObjectGrid";
    if (!level || !grid) return rastRaise(RAST_ERR_NULL, name);
    const ScLevel* base = level;
    while (base->prev)
        base = base->prev;
    const TPicture* page = base->picture;
    int32_t divisor = tidyState.params.gridDivisor;
    int32_t cell = divisor > 0 ? scPageDpi(page) / divisor : 0;
    if (cell <= 0) return rastRaise(RAST_ERR_RANGE, name);
    int64_t width = turned == 1 ? page->rows : page->columns;
    int64_t height = turned == 1 ? page->columns : page->rows;
    int64_t columns = (width + cell - 1) / cell, rows = (height + cell - 1) / cell;
    if (columns * rows > INT32_MAX) return rastRaise(RAST_ERR_SIZE, name);
    ScGridCell* cells = static_cast<ScGridCell*>(
        AllocRastMemoryZeroed(static_cast<uint64_t>(columns * rows), sizeof(ScGridCell)));
    if (!cells) return rastRaise(RAST_ERR_MEMORY, name);
    *grid = ScGrid{cell, cell, int32_t(columns), int32_t(rows), int32_t(columns * rows), cells, 1};
    level->large = nullptr;
    const SideDivisor byCell(cell);
    ScObject spare;
    for (ScObject* o = level->objects; o;) {
        ScObject* next = o->next;
        /* read only for a corner at or right of and below the grid's */
        const int32_t c = byCell.ofNatural(o->xmin), r = byCell.ofNatural(o->ymin);
        if (o->height < minHeight) {
            o->next = o->prev = nullptr;
        } else if ((o->height < upperSize) & (o->width < upperSize) & ((o->xmin | o->ymin) >= 0) &&
                   (c < columns) & (r < rows)) {
            ScGridCell& at = cells[int64_t{r} * columns + c];
            gridPushOnto(&at.objects, o, &spare);
            /* the box ends at or past its corner, which lies in the cell */
            at.right = std::max(at.right, gridReach(o->xmax - c * cell));
            at.below = std::max(at.below, gridReach(o->ymax - r * cell));
            /* the pipeline's count, here where the record is read anyway: a walk of the cells
             * for it waited on every record again */
            at.speckCount +=
                std::max(o->width, o->height) < speckLimit && at.speckCount < INT16_MAX;
        } else {
            /* too large, or a corner off the grid (not in the grid's orientation) */
            gridPush(&level->large, o);
        }
        o = next;
    }
    level->objects = nullptr;
    grid->speckLimit = std::max(speckLimit, 0);
    return 1;
}

void scUnlinkGridObject(ScGrid* grid, ScObject* o) {
    if (!grid || !o) return;
    grid->speckLimit = 0;
    if (o->prev) {
        o->prev->next = o->next;
    } else if (grid->cells && grid->cellWidth > 0 && grid->cellHeight > 0 && o->xmin >= 0 &&
               o->ymin >= 0) {
        int64_t c = o->xmin / grid->cellWidth, r = o->ymin / grid->cellHeight;
        if (c < grid->columns && r < grid->rows) {
            ScObject** head = &grid->cells[r * grid->columns + c].objects;
            if (*head == o) *head = o->next;
        }
    }
    if (o->next) o->next->prev = o->prev;
    o->next = o->prev = nullptr;
}

void scFreeObjectGrid(ScGrid* grid) {
    if (!grid) return;
    if (grid->cells && rastHeap) heapFree(rastHeap, grid->cells);
    *grid = ScGrid{};
}
