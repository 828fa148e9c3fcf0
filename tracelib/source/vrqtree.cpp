/*
 * vrqtree.cpp - the quadtree of end points.
 *
 *   QT_Create, QT_Free, QT_PointCode, QT_Insert, QT_Remove, QT_Query, QT_Next, QT_Rewind,
 *   QT_FreeQuery, QT_BoxCode, QT_SegmentCode, QT_ArcBoxCode, vrRecordPixelEnds,
 *   vrBuildCadQuadTree, vrBuildMapQuadTree, vrSetCurrentQuadTree, vrGetCurrentQuadTree.
 *
 * A code is turned into cells by its block corner (the code's x and y times the unit) plus the
 * level's cell size for the right and upper quadrants; a cell is reached from the root by the
 * bits of its corner, from the top size down, one bit per level.  A query walks the children
 * that touch its rectangle, takes the subtree of a child lying inside it whole, and lists each
 * walked node's buckets after its children's.  Query results are counted on their tree so that
 * a bucket emptied while one is open outlives it (it holds nothing, so a reader passes it by).
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "rast.h"
#include "vrfatal.h"
#include "vrlcread.h"
#include "vrqtree.h"
#include "vrstate.h"

static constexpr const char vrQtSource[] = "tracelib/source/vrqtree";

/* A zeroed block of the work heap; its exhaustion ends the conversion. */
static void* vrQtAlloc(size_t bytes, long line, const char* message) {
    void* block = rastHeap ? heapAlloc(rastHeap, bytes, 1) : nullptr;
    if (!block) vrFatalReport(vrQtSource, line, VR_ERR_MEMORY, message);
    return block;
}

static void vrQtRelease(void* block) {
    if (block && rastHeap) heapFree(rastHeap, block);
}

/* ---- creation and freeing ---- */

static int32_t vrQtPowerOfTwoCell(int32_t cell) {
    int32_t c = std::clamp(cell, 1, VR_QT_MAX_TOP), p = 1;
    while (p * 2 <= c)
        p *= 2;
    return p;
}

QuadTree* QT_Create(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax, int32_t cell) {
    if (xmin > xmax) std::swap(xmin, xmax);
    if (ymin > ymax) std::swap(ymin, ymax);
    auto xExtent = static_cast<int32_t>(std::min<int64_t>(int64_t{xmax} - xmin, VR_QT_MAX_EXTENT));
    auto yExtent = static_cast<int32_t>(std::min<int64_t>(int64_t{ymax} - ymin, VR_QT_MAX_EXTENT));
    cell = vrQtPowerOfTwoCell(cell);

    auto* t = static_cast<QuadTree*>(
        vrQtAlloc(sizeof(QuadTree), __LINE__, "QT_Create() - out of memory"));
    int32_t top = VR_QT_MAX_TOP;
    while (cell < top && xExtent < top && yExtent < top)
        top /= 2;
    t->top = top;
    t->leaf = std::max(cell, top / 2048);
    t->unit = std::max((top / 4095) * 2, 1);
    int32_t k = 0;
    for (int32_t size = top; k < VR_QT_MAX_LEVELS && size >= cell; size /= 2)
        t->levelSizes[k++] = size;
    t->lastLevel = k - 1;
    t->xmin = xmin;
    t->ymin = ymin;
    t->xmax = xmin + xExtent;
    t->ymax = ymin + yExtent;
    t->xExtent = xExtent;
    t->yExtent = yExtent;
    return t;
}

static void vrQtFreeChain(QuadTreeBucket* b) {
    while (b) {
        QuadTreeBucket* next = b->next;
        vrQtRelease(b);
        b = next;
    }
}

static void vrQtFreeNode(QuadTreeNode* node, bool self) {
    for (QuadTreeNode* child : node->child)
        if (child) vrQtFreeNode(child, true);
    vrQtFreeChain(node->buckets);
    if (self) vrQtRelease(node);
}

void QT_Free(QuadTree* tree) {
    if (!tree) return;
    VrLocationalState& read = vrState.locational;
    if (read.result && read.resultTree == tree) Close_locational_read();
    if (read.tree == tree) read.tree = nullptr;
    vrQtFreeNode(&tree->root, false);
    vrQtFreeChain(tree->emptied);
    vrQtRelease(tree);
}

/* ---- codes ---- */

static uint32_t vrQtCode(const QuadTree* t, int32_t level, uint32_t quadrants, int64_t x,
                         int64_t y) {
    return static_cast<uint32_t>(level) | quadrants | static_cast<uint32_t>(y / t->unit) << 8 |
           static_cast<uint32_t>(x / t->unit) << 20;
}

uint32_t QT_PointCode(const QuadTree* tree, int32_t x, int32_t y) {
    int64_t a = int64_t{x} - tree->xmin, b = int64_t{y} - tree->ymin;
    if (a < 0 || b < 0 || a > tree->xExtent || b > tree->yExtent) return VR_QT_NO_CELL;
    int64_t i = a / tree->leaf, j = b / tree->leaf;
    uint32_t quadrant = (i & 1) ? ((j & 1) ? VR_QT_DIAGONAL : VR_QT_RIGHT)
                                : ((j & 1) ? VR_QT_ABOVE : VR_QT_LOWER_LEFT);
    i &= ~int64_t{1};
    j &= ~int64_t{1};
    return vrQtCode(tree, tree->lastLevel, quadrant, i * tree->leaf, j * tree->leaf);
}

/* The cell's corner, relative to the area's origin, of one quadrant of a code. */
struct VrQtCell {
    int64_t x, y, size;
};

static VrQtCell vrQtCell(const QuadTree* t, uint32_t code, uint32_t quadrant) {
    int64_t s = t->levelSizes[vrQtLevel(code)];
    bool right = quadrant == VR_QT_RIGHT || quadrant == VR_QT_DIAGONAL;
    bool above = quadrant == VR_QT_ABOVE || quadrant == VR_QT_DIAGONAL;
    return {int64_t{vrQtX(code)} * t->unit + (right ? s : 0),
            int64_t{vrQtY(code)} * t->unit + (above ? s : 0), s};
}

static constexpr uint32_t vrQtQuadrantOrder[] = {VR_QT_LOWER_LEFT, VR_QT_ABOVE, VR_QT_RIGHT,
                                                 VR_QT_DIAGONAL};

/* ---- insertion and removal ---- */

/* The node of the cell at the level, created on the way when create is set; null when a node
 * is missing and create is not. */
static QuadTreeNode* vrQtDescend(QuadTree* t, const VrQtCell& cell, uint32_t level, bool create) {
    QuadTreeNode* node = &t->root;
    int64_t d = t->top;
    for (uint32_t step = 0; step <= level; step++, d >>= 1) {
        int32_t c = ((cell.x & d) ? 2 : 0) + ((cell.y & d) ? 1 : 0);
        if (!node->child[c]) {
            if (!create) return nullptr;
            node->child[c] = static_cast<QuadTreeNode*>(
                vrQtAlloc(sizeof(QuadTreeNode), __LINE__, "QT_Insert() - out of memory"));
        }
        node = node->child[c];
    }
    return node;
}

/* Closes the holes of a full bucket in one upward pass over its first three slots: a hole
 * that a shift fills with another hole stays.  Each hole found takes one off the count, but
 * the count never falls below the last record's slot: holes found behind the last record
 * close nothing, and counting them would let the next insertion overwrite that record. */
static void vrQtPack(QuadTreeBucket* b) {
    for (int32_t i = 0; i < VR_QT_SLOTS - 1; i++) {
        if (b->slots[i]) continue;
        for (int32_t k = i; k < VR_QT_SLOTS - 1; k++)
            b->slots[k] = b->slots[k + 1];
        b->slots[VR_QT_SLOTS - 1] = nullptr;
        b->count--;
    }
    for (int32_t i = VR_QT_SLOTS - 1; i >= b->count; i--)
        if (b->slots[i]) {
            b->count = static_cast<uint16_t>(i + 1);
            break;
        }
    b->packed = 1;
}

static void vrQtAdd(QuadTreeNode* node, VrRecord* record) {
    QuadTreeBucket** link = &node->buckets;
    for (QuadTreeBucket* b = *link; b; link = &b->next, b = b->next) {
        if (b->count >= VR_QT_SLOTS && !b->packed) vrQtPack(b);
        if (b->count < VR_QT_SLOTS) {
            b->slots[b->count++] = record;
            return;
        }
    }
    auto* b = static_cast<QuadTreeBucket*>(
        vrQtAlloc(sizeof(QuadTreeBucket), __LINE__, "QT_Insert() - out of memory"));
    b->count = 1;
    b->packed = 1;
    b->slots[0] = record;
    *link = b;
}

void QT_Insert(VrRecord* record, uint32_t code, QuadTree* tree) {
    uint32_t level = vrQtLevel(code);
    if (static_cast<int32_t>(level) > tree->lastLevel) return;
    for (uint32_t q : vrQtQuadrantOrder)
        if (code & q) vrQtAdd(vrQtDescend(tree, vrQtCell(tree, code, q), level, true), record);
}

/* A bucket leaves its chain: freed, or kept aside while results of the tree are open. */
static void vrQtDiscard(QuadTree* t, QuadTreeBucket* b) {
    if (t->openResults > 0) {
        b->next = t->emptied;
        t->emptied = b;
    } else {
        vrQtRelease(b);
    }
}

static bool vrQtEmpty(const QuadTreeBucket* b, int32_t slots) {
    for (int32_t i = 0; i < slots; i++)
        if (b->slots[i]) return false;
    return true;
}

/* After the chain's last bucket lost its last record: it goes, and so does every bucket before
 * it that is left wholly empty, back to the first that holds something. */
static void vrQtTrimChain(QuadTree* t, QuadTreeNode* node) {
    for (;;) {
        QuadTreeBucket** link = &node->buckets;
        if (!*link) return;
        while ((*link)->next)
            link = &(*link)->next;
        if (!vrQtEmpty(*link, VR_QT_SLOTS)) return;
        QuadTreeBucket* last = *link;
        *link = nullptr;
        vrQtDiscard(t, last);
    }
}

static void vrQtTake(QuadTree* t, QuadTreeNode* node, const VrRecord* record) {
    for (QuadTreeBucket* b = node->buckets; b; b = b->next)
        for (int32_t i = 0; i < VR_QT_SLOTS; i++) {
            if (b->slots[i] != record) continue;
            b->slots[i] = nullptr;
            b->packed = 0;
            if (i == VR_QT_SLOTS - 1 && !b->next && vrQtEmpty(b, VR_QT_SLOTS - 1))
                vrQtTrimChain(t, node);
            return;
        }
}

void QT_Remove(VrRecord* record, uint32_t code, QuadTree* tree) {
    uint32_t level = vrQtLevel(code);
    if (static_cast<int32_t>(level) > tree->lastLevel) return;
    for (uint32_t q : vrQtQuadrantOrder)
        if (code & q)
            if (QuadTreeNode* node = vrQtDescend(tree, vrQtCell(tree, code, q), level, false))
                vrQtTake(tree, node, record);
}

/* ---- rectangle queries ---- */

namespace {

/* The query rectangle relative to the area's origin, and the buckets gathered so far (counted
 * only while out is null). */
struct VrQtGather {
    int64_t x0, y0, x1, y1;
    QuadTreeBucket** out;
    int32_t n;
};

} // namespace

static void vrQtTakeChain(const QuadTreeNode* node, VrQtGather& g) {
    for (QuadTreeBucket* b = node->buckets; b; b = b->next, g.n++)
        if (g.out) g.out[g.n] = b;
}

static void vrQtTakeSubtree(const QuadTreeNode* node, VrQtGather& g) {
    for (const QuadTreeNode* child : node->child)
        if (child) vrQtTakeSubtree(child, g);
    vrQtTakeChain(node, g);
}

/* The children of node have the given size; their corners lie at (ox, oy) plus 0 or size. */
static void vrQtWalk(const QuadTree* t, const QuadTreeNode* node, int64_t ox, int64_t oy,
                     int64_t size, VrQtGather& g) {
    for (int32_t c = 0; c < 4; c++) {
        const QuadTreeNode* child = node->child[c];
        if (!child) continue;
        int64_t x0 = ox + ((c & 2) ? size : 0), y0 = oy + ((c & 1) ? size : 0);
        if (x0 + size < g.x0 || x0 > g.x1 || y0 + size < g.y0 || y0 > g.y1) continue;
        if (g.x0 < x0 && x0 + size < g.x1 && g.y0 < y0 && y0 + size < g.y1)
            vrQtTakeSubtree(child, g);
        else if (size >= t->leaf)
            vrQtWalk(t, child, x0, y0, size / 2, g);
    }
    vrQtTakeChain(node, g);
}

QuadTreeResult* QT_Query(QuadTree* tree, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    VrQtGather g{std::min<int64_t>(x1, x2) - tree->xmin,
                 std::min<int64_t>(y1, y2) - tree->ymin,
                 std::max<int64_t>(x1, x2) - tree->xmin,
                 std::max<int64_t>(y1, y2) - tree->ymin,
                 nullptr,
                 0};
    if (g.x1 < 0 || g.x0 > tree->xExtent || g.y1 < 0 || g.y0 > tree->yExtent) return nullptr;
    vrQtWalk(tree, &tree->root, 0, 0, tree->top, g);

    size_t bytes = sizeof(QuadTreeResult) + sizeof(QuadTreeBucket*) * static_cast<size_t>(g.n);
    auto* r =
        static_cast<QuadTreeResult*>(vrQtAlloc(bytes, __LINE__, "QT_Query() - out of memory"));
    r->tree = tree;
    r->buckets = reinterpret_cast<QuadTreeBucket**>(r + 1);
    g.out = r->buckets;
    g.n = 0;
    vrQtWalk(tree, &tree->root, 0, 0, tree->top, g);
    r->count = g.n;
    tree->openResults++;
    return r;
}

VrRecord* QT_Next(QuadTreeResult* result) {
    for (; result->bucket < result->count; result->bucket++, result->slot = 0) {
        const QuadTreeBucket* b = result->buckets[result->bucket];
        while (result->slot < VR_QT_SLOTS)
            if (VrRecord* r = b->slots[result->slot++]) return r;
    }
    return nullptr;
}

void QT_Rewind(QuadTreeResult* result) {
    result->bucket = 0;
    result->slot = 0;
}

void QT_FreeQuery(QuadTreeResult* result) {
    if (!result) return;
    QuadTree* t = result->tree;
    if (--t->openResults == 0) {
        vrQtFreeChain(t->emptied);
        t->emptied = nullptr;
    }
    vrQtRelease(result);
}

/* ---- box, segment and arc codes ---- */

/* The block of the coarsest level whose cells are not larger than the box's larger span (one
 * level coarser when the box then meets three cells along an axis), aligned on twice the cell
 * size around the box's centre, coarser still until it holds the box.  Relative coordinates,
 * within the area. */
static uint32_t vrQtBlockCode(const QuadTree* t, int64_t a0, int64_t b0, int64_t a1, int64_t b1) {
    int64_t span = std::max(a1 - a0, b1 - b0);
    int32_t level = t->lastLevel;
    for (int32_t k = 0; k <= t->lastLevel; k++)
        if (t->levelSizes[k] <= span) {
            level = k;
            break;
        }
    int64_t s = t->levelSizes[level];
    if (level > 0 && (a1 / s - a0 / s >= 2 || b1 / s - b0 / s >= 2)) level--;
    int64_t cx = (a0 + a1) / 2, cy = (b0 + b1) / 2, x = 0, y = 0;
    for (;; level--) {
        int64_t block = 2 * int64_t{t->levelSizes[level]};
        x = cx / block * block;
        y = cy / block * block;
        if (level == 0 || (a0 >= x && a1 < x + block && b0 >= y && b1 < y + block)) break;
    }
    return vrQtCode(t, level, VR_QT_ALL_QUADRANTS, x, y);
}

/* The box relative to the area's origin; false when it leaves the area. */
static bool vrQtRelativeBox(const QuadTree* t, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                            int64_t box[4]) {
    box[0] = std::min(x1, x2) - t->xmin;
    box[1] = std::min(y1, y2) - t->ymin;
    box[2] = std::max(x1, x2) - t->xmin;
    box[3] = std::max(y1, y2) - t->ymin;
    return box[0] >= 0 && box[1] >= 0 && box[2] <= t->xExtent && box[3] <= t->yExtent;
}

static uint32_t vrQtBoxCode(const QuadTree* t, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    int64_t box[4];
    if (!vrQtRelativeBox(t, x1, y1, x2, y2, box)) return VR_QT_NO_CELL;
    return vrQtBlockCode(t, box[0], box[1], box[2], box[3]);
}

uint32_t QT_BoxCode(const QuadTree* tree, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return vrQtBoxCode(tree, x1, y1, x2, y2);
}

/* 1 when the segment p-q meets the closed square: their boxes overlap and the square's corners
 * do not all lie strictly on one side of the segment's line. */
static bool vrQtSegmentMeetsCell(int64_t px, int64_t py, int64_t qx, int64_t qy,
                                 const VrQtCell& c) {
    int64_t x0 = c.x, y0 = c.y, x1 = c.x + c.size, y1 = c.y + c.size;
    if (std::max(px, qx) < x0 || std::min(px, qx) > x1 || std::max(py, qy) < y0 ||
        std::min(py, qy) > y1)
        return false;
    int32_t below = 0, above = 0;
    for (int64_t cx : {x0, x1})
        for (int64_t cy : {y0, y1}) {
            int64_t side = (qx - px) * (cy - py) - (qy - py) * (cx - px);
            below += side < 0;
            above += side > 0;
        }
    return below < 4 && above < 4;
}

uint32_t QT_SegmentCode(const QuadTree* tree, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    uint32_t code = vrQtBoxCode(tree, x1, y1, x2, y2);
    if (code == VR_QT_NO_CELL) return code;
    int64_t px = int64_t{x1} - tree->xmin, py = int64_t{y1} - tree->ymin;
    int64_t qx = int64_t{x2} - tree->xmin, qy = int64_t{y2} - tree->ymin;
    uint32_t kept = 0;
    for (uint32_t q : vrQtQuadrantOrder)
        if (vrQtSegmentMeetsCell(px, py, qx, qy, vrQtCell(tree, code, q))) kept |= q;
    return (code & ~VR_QT_ALL_QUADRANTS) | kept;
}

/* The side of c against the line through b with a - b, exactly. */
static __int128 vrQtSide(int64_t cx, int64_t cy, int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    return static_cast<__int128>(cx - bx) * (ay - by) - static_cast<__int128>(cy - by) * (ax - bx);
}

/* 1 when the direction from the centre toward p lies on the arc from e1 to e2 (the arc runs as
 * the vectoriser's arcs do: counter-clockwise on the picture). */
static bool vrQtArcPasses(int64_t cx, int64_t cy, int64_t e1x, int64_t e1y, int64_t e2x,
                          int64_t e2y, int64_t px, int64_t py) {
    __int128 x = vrQtSide(cx, cy, e1x, e1y, e2x, e2y);
    __int128 y = vrQtSide(cx, cy, e1x, e1y, px, py);
    __int128 z = vrQtSide(cx, cy, px, py, e2x, e2y);
    if (x > 0) return !(y > 0 && z > 0);
    return y <= 0 && z <= 0;
}

uint32_t QT_ArcBoxCode(const QuadTree* tree, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       int32_t cx, int32_t cy) {
    auto r = static_cast<int64_t>(
        std::llround(std::hypot(static_cast<double>(x1) - cx, static_cast<double>(y1) - cy)));
    int64_t xmin = std::min(x1, x2), xmax = std::max(x1, x2);
    int64_t ymin = std::min(y1, y2), ymax = std::max(y1, y2);
    bool full = x1 == x2 && y1 == y2;
    static constexpr int32_t extremes[4][2] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}};
    for (const auto& e : extremes) {
        int64_t px = cx + e[0] * r, py = cy + e[1] * r;
        if (r == 0 || !(full || vrQtArcPasses(cx, cy, x1, y1, x2, y2, px, py))) continue;
        xmin = std::min(xmin, px);
        xmax = std::max(xmax, px);
        ymin = std::min(ymin, py);
        ymax = std::max(ymax, py);
    }
    return vrQtBoxCode(tree, xmin, ymin, xmax, ymax);
}

/* ---- trees over a database ---- */

static uint16_t vrQtPixel(int32_t extended) {
    int64_t p = (int64_t{extended} + VR_EXT_ONE / 2) >> VR_EXT_SHIFT;
    return static_cast<uint16_t>(std::clamp<int64_t>(p, 0, 65535));
}

void vrRecordPixelEnds(const VrRecord* record, uint16_t* x1, uint16_t* y1, uint16_t* x2,
                       uint16_t* y2) {
    if (vrIsExtended(record)) {
        const VrExtendedEnds& e = record->line.ext;
        *x1 = vrQtPixel(e.x1);
        *y1 = vrQtPixel(e.y1);
        *x2 = vrQtPixel(e.x2);
        *y2 = vrQtPixel(e.y2);
    } else {
        const VrPixelEnds& p = record->line.pix;
        *x1 = p.x1;
        *y1 = p.y1;
        *x2 = p.x2;
        *y2 = p.y2;
    }
}

static QuadTree* vrBuildQuadTree(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax,
                                 uint16_t types) {
    QuadTree* t = QT_Create(xmin, ymin, xmax, ymax, VR_QT_CELL);
    V_Start_iterator(types, 1);
    try {
        while (VrRecord* r = V_Next_record()) {
            uint16_t x1, y1, x2, y2;
            vrRecordPixelEnds(r, &x1, &y1, &x2, &y2);
            uint32_t start = QT_PointCode(t, x1, y1), end = QT_PointCode(t, x2, y2);
            QT_Insert(r, start, t);
            if (end != start) QT_Insert(r, end, t);
        }
    } catch (...) {
        V_End_iterator();
        QT_Free(t);
        throw;
    }
    return t;
}

QuadTree* vrBuildCadQuadTree(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax) {
    return vrBuildQuadTree(xmin, ymin, xmax, ymax, VR_QT_CAD_TYPES);
}

QuadTree* vrBuildMapQuadTree(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax) {
    return vrBuildQuadTree(xmin, ymin, xmax, ymax, VR_QT_MAP_TYPES);
}

void vrSetCurrentQuadTree(QuadTree* tree) {
    VrLocationalState& read = vrState.locational;
    if (read.result) {
        read.result = nullptr;
        read.resultTree = nullptr;
        if (read.mode == VR_LOC_REGION) read.mode = VR_LOC_CLOSED;
        read.generation++;
    }
    read.tree = tree;
}

QuadTree* vrGetCurrentQuadTree(void) {
    return vrState.locational.tree;
}
