/*
 * move.cpp - taking one object out of a picture.
 *
 *   PickAndMoveObject, MoveObject, scFreeMoveState, scTurnObject.
 *
 * The two-buffer span fill.  A node names a row, a direction (down or up) and the parent span
 * [left, right) it came from (a seed is the span [x, x] of its own row).  Popping a node walks
 * along its direction: read the row into one buffer, take the first run that touches the
 * parent span (diagonal contact counts), erase it from the picture (so no pixel is taken
 * twice), and step on with that run as the parent.  Two kinds of branch are left on the stack
 * on the way: when further runs of the row touch the parent span, one node for the same row
 * and parent (popping it takes the next of them, and leaves a node again while more remain);
 * when runs of the row behind (read into the other buffer) touch the run, one node going back
 * the other way.  A node stands for all the runs of one such branch, so the stack never holds
 * more than two nodes per run moved.
 *
 * A row is read only over the columns a span reaches, and a run cut at their edge is followed
 * out word by word, so a walk down a thin stroke costs its own width per row, not the window's.
 * The buffers grow to the widest window met.
 *
 * Every run erased is logged first (pool nodes like the stack's).  The log puts the source
 * back exactly: after a failure, and after a write-back; restoring never needs memory, since
 * erasing made every tile it touched a stored one.
 */
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "scobject.h"
#include "tidystate.h"

namespace {

constexpr const char* moveName = "PickAndMoveObject";

/* A fill node, or a logged run (row, [left, right)).  A fill node's row is r >= 0 going down
 * from row r, or -(r + 1) going up from row r. */
struct MoveNode {
    int32_t left, right, row;
    MoveNode* next;
};

int32_t moveCode(int32_t row, int32_t direction) {
    return direction > 0 ? row : -(row + 1);
}

struct Fill {
    TPicture* source;
    TPicture* destination;
    VrRaster* raster;
    int32_t rowOffset;
    int32_t x0, y0, x1, y1; /* the window, clipped to the source */
    MoveNode* stack;
    MoveNode* log;
};

/* The pool, and row buffers for a window of the given width; false after freeing the buffers
 * when memory runs out. */
bool moveReady(int32_t columns) {
    ScMoveState& m = tidyState.move;
    if (!m.nodes) m.nodes = AllocBlockPool(sizeof(MoveNode), moveName);
    if (!m.nodes) return false;
    if (m.capacity >= columns) return true;
    size_t bytes = (static_cast<size_t>(columns) + 8) * sizeof(sline);
    for (sline*& row : m.rows) {
        void* grown = heapReAlloc(m.nodes->heap, row, bytes);
        if (!grown) {
            for (sline*& r : m.rows)
                heapFree(m.nodes->heap, r), r = nullptr;
            m.capacity = 0;
            return false;
        }
        row = static_cast<sline*>(grown);
    }
    m.capacity = columns;
    return true;
}

bool movePush(MoveNode** list, int32_t left, int32_t right, int32_t row) {
    MoveNode* n = static_cast<MoveNode*>(AllocPoolBlock(tidyState.move.nodes));
    if (!n) return false;
    *n = MoveNode{left, right, row, *list};
    *list = n;
    return true;
}

void moveFreeList(MoveNode** list) {
    while (*list) {
        MoveNode* n = *list;
        *list = n->next;
        FreePoolBlock(tidyState.move.nodes, n);
    }
}

/* Writes every logged run back into the source. */
void moveRestore(Fill& f) {
    for (const MoveNode* n = f.log; n; n = n->next)
        WriteSliceTPicture(f.source, uint32_t(n->row), uint32_t(n->left), uint32_t(n->right - 1),
                           1);
}

/* Word k of row y with pixel 32k in the top bit. */
uint32_t moveWord(const TPicture* p, int32_t y, int32_t k) {
    TileSlot s = p->rowTable[y >> 5][k];
    if (SlotIsWhite(s)) return 0;
    if (SlotIsBlack(s)) return 0xffffffffu;
    return __builtin_bswap32(SlotTile(s)->words[y & 31]);
}

/* The first column at or after x0 from which row y is black up to the black column x.  Column
 * arithmetic is 64-bit: the last word of the widest picture ends at 2^31. */
int32_t moveRunStart(const TPicture* p, int32_t y, int32_t x, int32_t x0) {
    for (int64_t k = x >> 5;; k--) {
        uint32_t white = ~moveWord(p, y, int32_t(k)) & (0xffffffffu << (31 - (x & 31)));
        if (white) return int32_t(std::max<int64_t>(x0, k * 32 + 32 - __builtin_ctz(white)));
        if (k * 32 <= x0) return x0;
        x = int32_t(k * 32 - 1);
    }
}

/* The end (exclusive, at most x1 + 1) of the black run of row y through the black column x. */
int32_t moveRunEnd(const TPicture* p, int32_t y, int32_t x, int32_t x1) {
    for (int64_t k = x >> 5;; k++) {
        uint32_t white = ~moveWord(p, y, int32_t(k)) & (0xffffffffu >> (x & 31));
        if (white)
            return int32_t(std::min<int64_t>(int64_t{x1} + 1, k * 32 + __builtin_clz(white)));
        if (k * 32 + 32 > x1) return x1 + 1;
        x = int32_t(k * 32 + 32);
    }
}

/* The runs of row y between columns a and b (clipped to the window); none outside it. */
void moveRead(const Fill& f, int32_t y, int32_t a, int32_t b, sline* out) {
    a = std::max(a, f.x0), b = std::min(b, f.x1);
    if (y < f.y0 || y > f.y1 || a > b) {
        out[0] = out[1] = SLINE_END;
        return;
    }
    ReadSlineTPicture(f.source, uint32_t(y), out, uint32_t(a), uint32_t(b), nullptr);
}

/* One run [w, e) of row y: logged, copied to the destination and the raster, erased. */
bool moveRun(Fill& f, int32_t y, int32_t w, int32_t e) {
    if (!movePush(&f.log, w, e, y)) return rastRaise(RAST_ERR_MEMORY, moveName), false;
    if (f.destination &&
        !WriteSliceTPicture(f.destination, uint32_t(y), uint32_t(w), uint32_t(e - 1), 1))
        return rastRaise(RAST_ERR_MEMORY, moveName), false;
    if (f.raster) {
        int64_t row = int64_t{y} - f.rowOffset;
        if (w > UINT16_MAX || e - w > UINT16_MAX || row < 0 || row > UINT16_MAX ||
            !VrRasterAddRun(f.raster, uint16_t(w), uint16_t(row), uint16_t(e - w)))
            return rastRaise(RAST_ERR_RANGE, moveName), false;
    }
    if (!WriteSliceTPicture(f.source, uint32_t(y), uint32_t(w), uint32_t(e - 1), 0))
        return rastRaise(RAST_ERR_MEMORY, moveName), false;
    return true;
}

/* Walks one node; false on the first failure.  The first run touching the parent span [m, o)
 * is found among the runs of the columns it reaches, m - 1 to o, and followed out to its ends;
 * the row behind is read over the columns the run reaches. */
bool moveNode(Fill& f, const MoveNode& node) {
    sline* a = tidyState.move.rows[0];
    sline* b = tidyState.move.rows[1];
    int32_t d = node.row >= 0 ? 1 : -1;
    int32_t l = node.row >= 0 ? node.row : -(node.row + 1);
    int32_t m = node.left, o = node.right;
    for (;;) {
        moveRead(f, l, m - 1, o, a);
        if (a[0] == SLINE_END) return true;
        int32_t w = a[0], e = a[1];
        if (w == std::max(m - 1, f.x0) && w > f.x0) w = moveRunStart(f.source, l, w, f.x0);
        if (int64_t{e} == int64_t{o} + 1 && e <= f.x1) e = moveRunEnd(f.source, l, e - 1, f.x1);
        if (!moveRun(f, l, w, e)) return false;
        /* further runs of the row that touch the parent span */
        if (a[2] != SLINE_END && !movePush(&f.stack, m, o, moveCode(l, d)))
            return rastRaise(RAST_ERR_MEMORY, moveName), false;
        /* runs of the row behind that touch the run (the one the walk came from is erased) */
        int32_t u = l - d;
        moveRead(f, u, w - 1, e, b);
        if (b[0] != SLINE_END && !movePush(&f.stack, w, e, moveCode(u, -d)))
            return rastRaise(RAST_ERR_MEMORY, moveName), false;
        m = w;
        o = e;
        l += d;
        if (l < f.y0 || l > f.y1) return true;
    }
}

bool moveSeeds(Fill& f, const VrMoverSeeds* seeds) {
    for (int32_t i = 0; i < seeds->count; i++) {
        int32_t x = seeds->points[i][0], y = seeds->points[i][1];
        if (x < f.x0 || x > f.x1 || y < f.y0 || y > f.y1) continue;
        if (!movePush(&f.stack, x, x, moveCode(y, 1)))
            return rastRaise(RAST_ERR_MEMORY, moveName), false;
    }
    while (f.stack) {
        MoveNode node = *f.stack;
        MoveNode* top = f.stack;
        f.stack = top->next;
        FreePoolBlock(tidyState.move.nodes, top);
        if (!moveNode(f, node)) return false;
    }
    return true;
}

} // namespace

int32_t PickAndMoveObject(TPicture* source, TPicture* destination, const VrMoverWindow* window,
                          int32_t unused, const VrMoverSeeds* seeds, VrRaster* raster,
                          int32_t rowOffset, int32_t writeBack) {
    (void)unused;
    if (!source) return rastRaise(RAST_ERR_IMAGE, moveName);
    if (!window || !seeds || seeds->count < 0 || (seeds->count > 0 && !seeds->points))
        return rastRaise(RAST_ERR_NULL, moveName);
    if (destination == source) return rastRaise(RAST_ERR_RANGE, moveName);
    Fill f{source, destination, raster, rowOffset, 0, 0, 0, 0, nullptr, nullptr};
    f.x0 = std::max(window->xmin, 0);
    f.y0 = std::max(window->ymin, 0);
    f.x1 = int32_t(std::min<int64_t>(window->xmax, int64_t{source->columns} - 1));
    f.y1 = int32_t(std::min<int64_t>(window->ymax, int64_t{source->rows} - 1));
    if (f.x0 > f.x1 || f.y0 > f.y1) return 1; /* no seed can lie inside */
    if (destination &&
        (int64_t{destination->columns} <= f.x1 || int64_t{destination->rows} <= f.y1))
        return rastRaise(RAST_ERR_RANGE, moveName);
    if (!moveReady(f.x1 - f.x0 + 1)) return rastRaise(RAST_ERR_MEMORY, moveName);
    bool ok;
    try {
        ok = moveSeeds(f, seeds);
    } catch (...) {
        /* the raster ran out of memory, freed itself and reported: the source goes back */
        moveRestore(f);
        moveFreeList(&f.log);
        moveFreeList(&f.stack);
        throw;
    }
    if (!ok || (writeBack == 1 && raster)) moveRestore(f);
    moveFreeList(&f.log);
    moveFreeList(&f.stack);
    return ok ? 1 : 0;
}

int32_t MoveObject(TPicture* destination, TPicture* source, const ScObject* object) {
    if (!object) return rastRaise(RAST_ERR_NULL, "MoveObject");
    const VrMoverWindow window{object->xmin, object->ymin, object->xmax, object->ymax};
    const int32_t seed[1][2] = {{object->topRunStart, object->ymin}};
    const VrMoverSeeds seeds{window, 1, seed};
    return PickAndMoveObject(source, destination, &window, 1, &seeds, nullptr, 0, 0);
}

int32_t scFreeMoveState(void) {
    FreeBlockPool(tidyState.move.nodes); /* the row buffers live in its heap */
    tidyState.move = ScMoveState{};
    return 0;
}

int32_t scTurnObject(ScObject* object) {
    if (!object) return 0;
    std::swap(object->xmin, object->ymin);
    std::swap(object->xmax, object->ymax);
    std::swap(object->width, object->height);
    object->turned = object->turned ? 0 : 1;
    return object->turned;
}
