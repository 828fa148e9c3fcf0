/*
 * vrcadvtr.cpp - the CAD vectoriser.
 *
 *   vrCadVectorizer, vrCadVectorizerSetUp, vrCadVectorizerChains, vrCadVectorizerFinish,
 *   vrCadVectorizerAbandon, vrCadRecogniseArcs, vrCadMergeLines, vrCadArcsOverLines,
 *   vrTraceNodePut, vrTraceNodeRemove, vrWorkAppend, vrWorkUnlink, vrWorkAlloc.
 *
 * A line chain is worked by a small state machine: LINE walks stretches of line material into
 * pieces, COPY copies junction material into a new chain of type 0, SPLIT (a break inside a
 * line) hands LINE over to COPY at a new trace node, CONTINUE starts the next stretch of a line
 * with too many corners from the node the last one ended at, and DONE ends the chain.
 *
 * Fits are read as unsigned 16-bit errors, so a failed fit (negative) is worse than every
 * threshold.  A record is always held by the object or by work->pending, so that a report
 * that unwinds the stage frees everything the stage made.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vrcadvtr.h"
#include "vrfatal.h"
#include "vrgeom.h"
#include "vrblob.h"
#include "vrstate.h"

static constexpr const char vrCadMemory[] = "vrCadVectorizer - Insufficient memory";

enum VrChainState : int32_t {
    VR_STATE_LINE,
    VR_STATE_COPY,
    VR_STATE_SPLIT,
    VR_STATE_CONTINUE,
    VR_STATE_DONE,
};

/* ---- memory, lists and slots ---- */

[[noreturn]] static void vrWorkOutOfMemory(const VrVectorizerWork* work, long line) {
    vrFatalReport(work->source, line, VR_ERR_MEMORY, work->memoryMessage);
}

void* vrWorkAlloc(VrVectorizerWork* work, uint32_t size, long line) {
    void* block = ZEL_heapCallocOGMM(1, size);
    if (!block) vrWorkOutOfMemory(work, line);
    return block;
}

template <typename T> static T* vrWorkChunk(VrVectorizerWork* work, long line) {
    T* block = static_cast<T*>(ZEL_callocOGMM(1, sizeof(T)));
    if (!block) vrWorkOutOfMemory(work, line);
    return block;
}

void vrWorkAppend(VrVectorizerWork* work, VrRecord* record) {
    int32_t type = vrType(record);
    VrRecord*& tail = work->tails[type];
    record->prev = tail;
    record->next = nullptr;
    (tail ? tail->next : work->object->object.lists[type]) = record;
    tail = record;
    record->home = work->object;
    if (work->pending == record) work->pending = nullptr;
}

void vrWorkUnlink(VrVectorizerWork* work, VrRecord* record) {
    int32_t type = vrType(record);
    (record->prev ? record->prev->next : work->object->object.lists[type]) = record->next;
    (record->next ? record->next->prev : work->tails[type]) = record->prev;
    record->prev = record->next = nullptr;
    record->home = nullptr;
}

void vrTraceNodePut(VrTraceNode* node, const VrTraceChain* old, VrTraceChain* chain,
                    VrRecord* record) {
    int32_t k = 0;
    while (k < node->chainCount && !(old && node->chains[k] == old))
        k++;
    if (k == node->chainCount) {
        if (k >= VR_TRACE_SLOTS)
            Err_Rtn("vrCadVectorizer - more than 12 references at a node", VR_INTERNAL_GENERAL);
        node->chainCount++;
    }
    node->chains[k] = chain;
    node->records[k] = record;
}

void vrTraceNodeRemove(VrTraceNode* node, int32_t k) {
    int32_t n = node->chainCount;
    if (k < 0 || k >= n) return;
    std::copy(node->chains + k + 1, node->chains + n, node->chains + k);
    std::copy(node->records + k + 1, node->records + n, node->records + k);
    node->chains[n - 1] = nullptr;
    node->records[n - 1] = nullptr;
    node->chainCount = static_cast<int16_t>(n - 1);
}

/* A trace node at the head of the node list, without references. */
static VrTraceNode* vrNewTraceNode(VrVectorizerWork* work, int32_t x, int32_t y, uint16_t width) {
    VrTraceNode* node = vrWorkChunk<VrTraceNode>(work, __LINE__);
    node->x = x;
    node->y = y;
    node->width = static_cast<int16_t>(width);
    node->next = work->trace->nodes;
    if (node->next) node->next->prev = node;
    work->trace->nodes = node;
    return node;
}

void vrTraceUnlinkChain(VrTrace* trace, VrTraceChain* chain) {
    (chain->prev ? chain->prev->next : trace->chains) = chain->next;
    if (chain->next) chain->next->prev = chain->prev;
}

void vrTraceFreeChain(VrTraceChain* chain) {
    for (VrTraceBlock* block = chain->firstBlock; block;) {
        VrTraceBlock* next = block->next;
        ZEL_freeOGMM(block);
        block = next;
    }
    ZEL_freeOGMM(chain);
}

static int32_t vrStepCode(const VrTraceEntry& e) {
    int32_t code = e.code & VR_TRACE_WIDTH;
    if (code > 7) Err_Rtn("vrCadVectorizer - bad direction code", VR_INTERNAL_GENERAL);
    return code;
}

/* ---- fits of one stretch ---- */

int32_t vrNextFit(const VrVectorizerWork* work, int32_t i) {
    for (i++; i < work->segmentCount && work->fits[i].kind == 0; i++) {
    }
    return i;
}

/* Sums of every chain pixel from the segment's start corner to its end corner: the corners
 * between two corners lie on one straight run, walked diagonally until one coordinate is
 * reached and then straight on, each leg added whole. */
static void vrSegmentSums(const VrVectorizerWork* work, int32_t k, regres* sums) {
    vrRegresClear(sums);
    int32_t from = work->kept[k], to = work->kept[k + 1];
    for (int32_t i = from; i < to; i++) {
        int32_t x = work->cornerX[i], y = work->cornerY[i];
        int32_t tx = work->cornerX[i + 1], ty = work->cornerY[i + 1];
        int32_t sx = (tx > x) - (tx < x), sy = (ty > y) - (ty < y);
        int32_t ax = std::abs(tx - x), ay = std::abs(ty - y), diagonal = std::min(ax, ay);
        vrRegresAddLine(sums, static_cast<uint16_t>(x), static_cast<uint16_t>(y), sx, sy,
                        static_cast<uint32_t>(diagonal));
        x += diagonal * sx, y += diagonal * sy;
        vrRegresAddLine(sums, static_cast<uint16_t>(x), static_cast<uint16_t>(y), ax > ay ? sx : 0,
                        ax > ay ? 0 : sy, static_cast<uint32_t>(std::max(ax, ay) - diagonal));
    }
    vrRegresAddPoint(sums, work->cornerX[to], work->cornerY[to]);
}

static void vrExtendSegment(VrVectorizerWork* work, int32_t k, int32_t j) {
    work->segments[k].x2 = work->segments[j].x2;
    work->segments[k].y2 = work->segments[j].y2;
}

/* Fit k becomes the arc of circle c over itself and fit j, whose merged sums are given. */
static void vrGrowArcOver(VrVectorizerWork* work, int32_t k, int32_t j, const VrCircleFit& c,
                          const regres& sums) {
    VrSegmentFit* f = work->fits;
    f[k].kind = VR_ARC;
    f[k].x = c.x;
    f[k].y = c.y;
    f[k].r = c.r;
    f[k].sums = sums;
    vrExtendSegment(work, k, j);
    f[j].kind = 0;
}

/* True when the line through the sums touches circle c (1/1024 pixel) within the tolerance. */
static bool vrLineTouches(const VrVectorizerWork* work, const VrCircleFit& c, const regres& sums) {
    VrLineFit s{};
    if (vrRegresFitLine(&sums, VR_FIT_EXTENDED, &s) < 0) return false;
    double cx = c.x / 1024.0, cy = c.y / 1024.0, r = c.r / 1024.0;
    double lx = s.x / 1024.0, ly = s.y / 1024.0;
    double dx = s.dx / double(VR_DIRECTION_LENGTH), dy = s.dy / double(VR_DIRECTION_LENGTH);
    return std::fabs(std::fabs((cx - lx) * dy - (cy - ly) * dx) - r) <= work->tolerance;
}

/* True when flat arc k is a fillet: a well-fitting circle that the straight sides p before and n
 * after it both touch, the sides turning by 30 degrees or more.  A line fits a short fillet's
 * points within a pixel too (a 70-degree bend of radius 20 or 30 at width 4), and taken as
 * straight it comes out as a chamfer: the corner pass keeps only right-angled ones round.  A
 * chamfer and a side's first pixels can fit a circle the sides touch as well, but not as closely
 * (3/8 of a pixel). */
static bool vrFilletBetween(const VrVectorizerWork* work, int32_t p, int32_t k, int32_t n) {
    const VrSegmentFit* f = work->fits;
    VrCircleFit c{};
    int32_t error = vrRegresFitCircle(&f[k].sums, VR_FIT_ERROR | VR_FIT_EXTENDED, &c);
    if (error < 0 || error > VR_FIT_ERROR_UNIT * 3 / 8 || c.r < 4 * work->tolerance * 1024)
        return false;
    const VrSegment& a = work->segments[p];
    const VrSegment& b = work->segments[n];
    double ax = a.x2 - a.x1, ay = a.y2 - a.y1, bx = b.x2 - b.x1, by = b.y2 - b.y1;
    if (std::hypot(ax, ay) < 3 * work->tolerance || std::hypot(bx, by) < 3 * work->tolerance)
        return false;
    if (std::fabs(std::atan2(ax * by - ay * bx, ax * bx + ay * by)) < 30 * M_PI / 180) return false;
    return vrLineTouches(work, c, f[p].sums) && vrLineTouches(work, c, f[n].sums);
}

/* The growth's error limit from fit k to the corner of fit b, in 1/256 pixel.  A jittered edge
 * moves the skeleton by half its width's spread, so the limit grows as that noise passes the
 * quarter pixel a clean scan's skeleton has: half a pixel and the excess noise, summed as
 * spreads add.  Clean and salted strokes keep the limit of half a pixel. */
static int32_t vrArcErrorLimit(const VrVectorizerWork* work, int32_t k, int32_t b) {
    int32_t from = work->kept[k], to = work->kept[b];
    double n = static_cast<double>(work->cornerWidthN[to] - work->cornerWidthN[from]);
    if (n < 4) return VR_ARC_ERROR_MAX;
    double mean = static_cast<double>(work->cornerWidthSum[to] - work->cornerWidthSum[from]) / n;
    double square =
        static_cast<double>(work->cornerWidthSum2[to] - work->cornerWidthSum2[from]) / n;
    double noise = std::sqrt(std::max(0.0, square - mean * mean)) / VR_WIDTH_FIFTHS / 2;
    double limit = std::sqrt(0.25 + std::max(0.0, noise * noise - 0.25 * 0.25));
    return std::max<int32_t>(VR_ARC_ERROR_MAX, static_cast<int32_t>(limit * 256));
}

/* True when the stretch's last segment j, which the arc before it did not take, is the bend
 * the skeleton makes into a junction: no longer than the stroke is wide and a pixel or two.
 * Left a line it dangles at the arc's end; the junction pass moves the arc's end instead. */
static bool vrArcTakesTail(const VrVectorizerWork* work, int32_t j) {
    if (!work->endNode || work->endNode != work->chain->end) return false;
    const VrSegment& s = work->segments[j];
    double length = std::hypot(s.x2 - s.x1, s.y2 - s.y1);
    return length <= work->meanWidth / double(VR_WIDTH_FIFTHS) + 2;
}

/* True when piece lies nearer its own line than the merged circle by an eighth of a pixel: a
 * polygon's side.  Under jitter the straight-piece test's ratio no longer holds for it, as the
 * noise raises both errors alike; the difference stays. */
static bool vrJitteredSide(const regres* piece, const regres* merged) {
    VrCircleFit circle{};
    VrLineFit line{};
    if (vrRegresFitCircle(merged, VR_FIT_EXTENDED, &circle) == VR_FIT_FAILED) return false;
    int32_t straight = vrRegresFitLine(piece, VR_FIT_ERROR, &line);
    if (straight < 0) return false;
    int32_t round = vrRegresCircleDeviation(piece, &circle);
    if (round == VR_FIT_FAILED) return false;
    return round < 0 || round - straight >= VR_FIT_ERROR_UNIT / 8;
}

/* Greedy growth from left to right: a fit takes its neighbours while one circle fits them all
 * within half a pixel, more on a jittered stroke (vrArcErrorLimit) (an error of 0 is a degenerate
 * fit, not a perfect one) and they do not meet in a corner: a small polygon fits a circle within
 * half a pixel too, but two of its sides meeting lie nearer their chords than the circle.  A single
 * straight piece is taken (the flat rows of a scanned curve, the tangent leg of a fillet). */
void vrCadRecogniseArcs(VrVectorizerWork* work) {
    VrSegmentFit* f = work->fits;
    int32_t m = work->segmentCount;
    const VrTrace* trace = work->trace;
    bool large = !trace || !vrTraceIsSmall(trace);
    for (int32_t k = 0, j = vrNextFit(work, 0); k < m && j < m;) {
        regres last = f[k].sums; /* the last segment Fk took */
        while (j < m) {
            regres sums;
            vrRegresAdd(&f[k].sums, &f[j].sums, &sums);
            VrCircleFit c{};
            uint16_t error = static_cast<uint16_t>(
                vrRegresFitCircle(&sums, VR_FIT_ERROR | VR_FIT_SHORT_ARC, &c));
            /* jitter bends a short stretch of a straight stroke as much as it shifts a small
             * circle: the raised limit is for circles well over the stroke's kinks */
            int32_t limit = c.r >= 4 * work->tolerance
                                ? vrArcErrorLimit(work, k, vrNextFit(work, j))
                                : VR_ARC_ERROR_MAX;
            if (error < 1 || error > limit) break;
            /* the jitter's allowance bends no corner of two sides into an arc: at a radius of a
             * few widths the partition cuts a circle into chords as long as a hexagon's sides,
             * turning as much; only the sides' straightness tells them apart.  A glyph's
             * curves, in an object under the tracer's small-object size, keep their arcs. */
            if (error > VR_ARC_ERROR_MAX && large && vrJitteredSide(&f[j].sums, &sums) &&
                vrJitteredSide(&last, &sums))
                break;
            if (vrRegresStraightPiece(&f[j].sums, &sums) && vrRegresStraightPiece(&last, &sums))
                break;
            last = f[j].sums;
            vrGrowArcOver(work, k, j, c, sums);
            j = vrNextFit(work, j);
        }
        /* A circle smaller than the stroke is wide is no arc a pen draws: it is the kink an
         * unsteady scan leaves in a wide straight stroke, and taken as an arc it parts the line
         * (the distance value is half the width in tenths of a pixel). */
        if (f[k].kind == VR_ARC && 5 * f[k].r < work->meanWidth) f[k].kind = VR_INTVEC;
        if (f[k].kind == VR_ARC) {
            VrLineFit line{};
            uint16_t error =
                static_cast<uint16_t>(vrRegresFitLine(&f[k].sums, VR_FIT_ERROR, &line));
            if (error <= VR_LINE_ERROR_MAX) f[k].kind = VR_FLATARC;
        }
        if (f[k].kind == VR_ARC && f[k].r >= 4 * work->tolerance && j < m &&
            vrNextFit(work, j) >= m && vrArcTakesTail(work, j)) {
            vrExtendSegment(work, k, j);
            f[j].kind = 0;
            j = m;
        }
        k = vrNextFit(work, k);
        j = vrNextFit(work, k);
    }
    for (int32_t p = -1, k = vrNextFit(work, -1); k < m; p = k, k = vrNextFit(work, k)) {
        int32_t n = vrNextFit(work, k);
        if (f[k].kind == VR_FLATARC && p >= 0 && n < m && f[p].kind == VR_INTVEC &&
            f[n].kind == VR_INTVEC && vrFilletBetween(work, p, k, n))
            f[k].kind = VR_ARC;
    }
}

static void vrSetLine(VrSegmentFit* f, const VrLineFit& line) {
    f->kind = VR_INTVEC;
    f->x = line.x;
    f->y = line.y;
    f->dx = line.dx;
    f->dy = line.dy;
}

/* True when the line through the sums of segments k to j passes more than one and a half
 * partition tolerances from an end of the merged stretch that another piece follows or precedes.
 * The fit error is a mean: the chord of a small fillet beside a long side barely raises it, but
 * taking it would tilt the side and carry its end round the corner.  Pieces under three
 * tolerances long are left to merge: a few pixels of bend where a line runs into a junction, or
 * the tip of a sharp corner, are no fillet. */
static bool vrMergeLeavesEnd(const VrVectorizerWork* work, int32_t k, int32_t j,
                             const regres& sums) {
    const VrSegment& a = work->segments[k];
    const VrSegment& b = work->segments[j];
    auto length = [](const VrSegment& s) { return std::hypot(s.x2 - s.x1, s.y2 - s.y1); };
    if (std::min(length(a), length(b)) < 3.0 * work->tolerance) return false;
    VrLineFit line{};
    if (vrRegresFitLine(&sums, VR_FIT_EXTENDED, &line) < 0) return false;
    /* pixels from the line */
    auto off = [&](int32_t x, int32_t y) {
        double px = x * 1024.0 - line.x, py = y * 1024.0 - line.y;
        return std::fabs(px * line.dy - py * line.dx) / VR_DIRECTION_LENGTH / 1024.0;
    };
    double reach = 1.5 * work->tolerance;
    bool before = k > 0, after = vrNextFit(work, j) < work->segmentCount;
    return (before && off(a.x1, a.y1) > reach) || (after && off(b.x2, b.y2) > reach);
}

void vrCadMergeLines(VrVectorizerWork* work) {
    VrSegmentFit* f = work->fits;
    int32_t m = work->segmentCount;
    for (int32_t i = 0; i < m; i++)
        if (f[i].kind == VR_INTVEC) {
            VrLineFit line{};
            vrRegresFitLine(&f[i].sums, 0, &line);
            vrSetLine(&f[i], line);
        }
    for (int32_t k = 0; k < m; k = vrNextFit(work, k)) {
        if (f[k].kind == VR_ARC) continue;
        for (int32_t j = vrNextFit(work, k); j < m && f[j].kind != VR_ARC; j = vrNextFit(work, j)) {
            regres sums;
            vrRegresAdd(&f[k].sums, &f[j].sums, &sums);
            VrLineFit line{};
            uint16_t error = static_cast<uint16_t>(vrRegresFitLine(&sums, VR_FIT_ERROR, &line));
            if (error > VR_LINE_ERROR_MAX || vrMergeLeavesEnd(work, k, j, sums)) break;
            vrSetLine(&f[k], line);
            f[k].sums = sums;
            vrExtendSegment(work, k, j);
            f[j].kind = 0;
        }
    }
}

/* ---- arc ends at their tangent points ---- */

/* The chain pixels from corner a to corner b, both included, in order: f(index, x, y). */
template <typename F>
static void vrWalkPixels(const VrVectorizerWork* work, int32_t a, int32_t b, F f) {
    int32_t index = 0;
    for (int32_t i = a; i < b; i++) {
        int32_t x = work->cornerX[i], y = work->cornerY[i];
        int32_t tx = work->cornerX[i + 1], ty = work->cornerY[i + 1];
        while (x != tx || y != ty) {
            f(index++, x, y);
            x += (tx > x) - (tx < x);
            y += (ty > y) - (ty < y);
        }
    }
    f(index, work->cornerX[b], work->cornerY[b]);
}

/* Moves the end that arc fit a shares with line fit l (the fit before or after it) to the chain
 * pixel nearest the point where the line touches the arc's circle.  The partition breaks a
 * tangent run where the bend first leaves its tolerance, anywhere up to the square root of
 * 2 x radius x tolerance past the tangent point: the side then runs on over the arc's last
 * pixels and the arc stops short, several pixels off for a fillet of radius 20.  Only the end
 * moves; the fits keep their sums (the flat pixels next to the tangent point, where an even
 * width's skeleton follows the side's row, would pull the circle in).  A line that does not
 * touch the circle (a corner, a crossing) keeps its end. */
static void vrSettleArcEnd(VrVectorizerWork* work, int32_t a, int32_t l) {
    bool arcFirst = a < l;
    int32_t left = arcFirst ? a : l, right = arcFirst ? l : a;
    int32_t from = work->kept[left], boundary = work->kept[right];
    int32_t to = work->kept[vrNextFit(work, right)];
    VrCircleFit c{};
    VrLineFit s{};
    if (vrRegresFitCircle(&work->fits[a].sums, VR_FIT_EXTENDED, &c) < 0 ||
        vrRegresFitLine(&work->fits[l].sums, VR_FIT_EXTENDED, &s) < 0 || c.r <= 0)
        return;
    double cx = c.x / 1024.0, cy = c.y / 1024.0, r = c.r / 1024.0;
    double lx = s.x / 1024.0, ly = s.y / 1024.0;
    double dx = s.dx / double(VR_DIRECTION_LENGTH), dy = s.dy / double(VR_DIRECTION_LENGTH);
    double tolerance = work->tolerance;
    /* a loop of a few pixels (a speck's ring, a blot under noise) has no sides to touch */
    if (r < 4 * tolerance) return;
    if (std::fabs(std::fabs((cx - lx) * dy - (cy - ly) * dx) - r) > tolerance) return;
    double along = (cx - lx) * dx + (cy - ly) * dy;
    double tx = lx + along * dx, ty = ly + along * dy;
    int32_t nearest = -1, at = 0, last = 0;
    uint16_t px = 0, py = 0;
    double best = tolerance * tolerance;
    vrWalkPixels(work, from, to, [&](int32_t i, int32_t x, int32_t y) {
        double d = (x - tx) * (x - tx) + (y - ty) * (y - ty);
        if (d <= best) best = d, nearest = i, px = uint16_t(x), py = uint16_t(y);
        last = i;
    });
    vrWalkPixels(work, from, boundary, [&](int32_t i, int32_t, int32_t) { at = i; });
    /* within the stretch the partition can misplace; and the line is a side, twice that long
     * (a short straight piece between two arcs is a flat stretch of the curve itself, which both
     * arcs would claim) */
    double reach = 2 * std::sqrt(2 * r * tolerance);
    int32_t side = arcFirst ? last - at : at;
    if (nearest <= 0 || nearest >= last || nearest == at || std::abs(nearest - at) > reach ||
        side < 2 * reach)
        return;
    work->segments[left].x2 = work->segments[right].x1 = px;
    work->segments[left].y2 = work->segments[right].y1 = py;
}

/* Every arc's (or flat arc's) ends that a straight side continues, at its tangent point. */
static void vrCadSettleArcEnds(VrVectorizerWork* work) {
    const VrSegmentFit* f = work->fits;
    int32_t m = work->segmentCount, before = -1;
    for (int32_t k = 0; k < m; before = k, k = vrNextFit(work, k)) {
        if (f[k].kind != VR_ARC && f[k].kind != VR_FLATARC) continue;
        if (before >= 0 && f[before].kind == VR_INTVEC) vrSettleArcEnd(work, k, before);
        int32_t after = vrNextFit(work, k);
        if (after < m && f[after].kind == VR_INTVEC) vrSettleArcEnd(work, k, after);
    }
}

/* ---- records ---- */

/* Attaches a piece at a junction: a trace node takes it in place of the chain being worked (or
 * in a new slot), a node record in its next free reference. */
static void vrAttach(VrVectorizerWork* work, VrTraceNode* node, VrRecord* nodeRecord,
                     VrRecord* piece) {
    if (node) {
        vrTraceNodePut(node, work->chain, nullptr, piece);
        return;
    }
    if (nodeRecord->weight >= VR_NODE_REFS)
        Err_Rtn("vrCadVectorizer - a third piece at a node", VR_INTERNAL_GENERAL);
    nodeRecord->junction.refs[nodeRecord->weight++] = piece;
}

static VrRecord* vrStartJunction(const VrVectorizerWork* work) {
    return work->startNode ? vrTraceNodeJunction(work->startNode) : work->startRecord;
}

static void vrProject(const VrRecord* r, int32_t x, int32_t y, int32_t* px, int32_t* py) {
    *px = x, *py = y;
    nearest_point_on_circle(x, y, r->line.piece.cx, r->line.piece.cy, r->line.piece.radius, px, py);
    *px = std::clamp(*px, 0, 65535);
    *py = std::clamp(*py, 0, 65535);
}

/* Counter-clockwise on the screen from start to end, through the middle point: the projected
 * points must turn the way vrdefs.h draws. */
static void vrOrientArc(VrRecord* r, int32_t mx, int32_t my) {
    int32_t sx, sy, ex, ey, px, py;
    vrProject(r, r->line.pix.x1, r->line.pix.y1, &sx, &sy);
    vrProject(r, r->line.pix.x2, r->line.pix.y2, &ex, &ey);
    vrProject(r, mx, my, &px, &py);
    int64_t lhs = static_cast<int64_t>(ex - sx) * (py - sy);
    int64_t rhs = static_cast<int64_t>(px - sx) * (ey - sy);
    if (lhs >= rhs) return;
    std::swap(r->line.start, r->line.end);
    std::swap(r->line.pix.x1, r->line.pix.x2);
    std::swap(r->line.pix.y1, r->line.pix.y2);
}

void vrAttachStart(VrVectorizerWork* work, VrRecord* piece) {
    piece->line.start = vrStartJunction(work);
    vrAttach(work, work->startNode, work->startRecord, piece);
}

void vrAttachEnd(VrVectorizerWork* work, VrRecord* piece, int32_t j, uint16_t x, uint16_t y) {
    if (j >= work->segmentCount && work->endNode) {
        vrAttach(work, work->endNode, nullptr, piece);
        piece->line.end = vrTraceNodeJunction(work->endNode);
        return;
    }
    VrRecord* node = static_cast<VrRecord*>(vrWorkAlloc(work, sizeof(VrRecord), __LINE__));
    node->kind = static_cast<uint16_t>(VR_NODE << VR_KIND_TYPE_SHIFT);
    node->width = work->meanWidth;
    node->junction.cx = x;
    node->junction.cy = y;
    node->junction.refs[0] = piece;
    node->weight = 1;
    vrWorkAppend(work, node);
    piece->line.end = node;
    work->startNode = nullptr;
    work->startRecord = node;
}

void vrCadMakeRecord(VrVectorizerWork* work, int32_t k, int32_t j) {
    const VrSegmentFit& f = work->fits[k];
    const VrSegment& seg = work->segments[k];
    int32_t s = j - k, v = (s + 1) / 2;
    int32_t mx = v < s ? work->segments[k + v].x1 : seg.x2;
    int32_t my = v < s ? work->segments[k + v].y1 : seg.y2;

    VrRecord* r = static_cast<VrRecord*>(vrWorkAlloc(work, sizeof(VrRecord), __LINE__));
    work->pending = r;
    r->kind = static_cast<uint16_t>(f.kind << VR_KIND_TYPE_SHIFT);
    r->width = work->meanWidth;
    r->weight = static_cast<uint16_t>(std::min<uint32_t>(f.sums.n, 65535));
    r->line.pix = VrPixelEnds{seg.x1, seg.y1, seg.x2, seg.y2};
    r->line.piece.cx = f.x;
    r->line.piece.cy = f.y;
    if (f.kind == VR_INTVEC)
        r->line.piece.dir.dx = f.dx, r->line.piece.dir.dy = f.dy;
    else
        r->line.piece.radius = f.r;
    r->line.piece.acc = static_cast<regres*>(vrWorkAlloc(work, sizeof(regres), __LINE__));
    *r->line.piece.acc = f.sums;
    vrAttachStart(work, r);
    vrAttachEnd(work, r, j, seg.x2, seg.y2);

    if (f.kind != VR_INTVEC) vrOrientArc(r, mx, my);
    if (f.kind == VR_ARC && r->line.start == r->line.end)
        r->kind = static_cast<uint16_t>(VR_CIRCLE << VR_KIND_TYPE_SHIFT);
    vrWorkAppend(work, r);
}

static double vrSegmentLength(const VrSegment& s) {
    return std::hypot(double(s.x2) - s.x1, double(s.y2) - s.y1);
}

/* The error of a line fit of sums, or -1 when none fits. */
static int32_t vrLineError(const regres& sums) {
    VrLineFit line{};
    return vrRegresFitLine(&sums, VR_FIT_ERROR, &line);
}

/* On a jittered stroke the skeleton wobbles by a pixel and more, and the partition keeps the
 * wobbles' corners: two chords meeting at one fit no circle within the growth's limit, so a long
 * flat arc is left as the few lines the merging makes of its chords, each bowing a pixel off its
 * line.  Where one circle fits the points of neighbouring lines as closely as the lines fit
 * their own (the root mean square of their errors), the circle is the better reading: a true
 * corner between straight lines fits a circle worse than its sides fit lines.  Only lines that
 * fit their own points worse than the growth's half pixel (closer, the growth decided), and none
 * longer than the circle's radius: a chord of a flat arc spans a few degrees of it, while the
 * side of a small polygon spans a sixth of the circle or more, and a jittered or corner-rounded
 * hexagon's sides and corners fit one circle about as closely as lines. */
void vrCadArcsOverLines(VrVectorizerWork* work) {
    VrSegmentFit* f = work->fits;
    int32_t m = work->segmentCount;
    for (int32_t k = 0; k < m; k = vrNextFit(work, k)) {
        int32_t error = f[k].kind == VR_INTVEC ? vrLineError(f[k].sums) : -1;
        if (error < 0) continue;
        double squares = double(error) * error * f[k].sums.n;
        double longest = vrSegmentLength(work->segments[k]);
        for (int32_t j = vrNextFit(work, k); j < m && f[j].kind == VR_INTVEC;
             j = vrNextFit(work, j)) {
            int32_t next = vrLineError(f[j].sums);
            if (next < 0) break;
            longest = std::max(longest, vrSegmentLength(work->segments[j]));
            regres sums;
            vrRegresAdd(&f[k].sums, &f[j].sums, &sums);
            double joint = squares + double(next) * next * f[j].sums.n;
            double lines = std::sqrt(joint / sums.n);
            VrCircleFit c{};
            int32_t round = vrRegresFitCircle(&sums, VR_FIT_ERROR | VR_FIT_SHORT_ARC, &c);
            if (lines <= VR_ARC_ERROR_MAX || round < 1 || round > lines ||
                c.r < 4 * work->tolerance || 5 * c.r < work->meanWidth || longest > c.r)
                break;
            squares = joint;
            vrGrowArcOver(work, k, j, c, sums);
        }
    }
}

static void vrCadFitStretch(VrVectorizerWork* work) {
    if (!work->small) vrCadRecogniseArcs(work);
    vrCadMergeLines(work);
    if (!work->small) vrCadArcsOverLines(work);
    if (!work->small) vrCadSettleArcEnds(work);
}

static void vrCadMakeRecords(VrVectorizerWork* work) {
    for (int32_t k = 0; k < work->segmentCount; k = vrNextFit(work, k))
        vrCadMakeRecord(work, k, vrNextFit(work, k));
}

/* Chord s of the partition (corner kept[s] to kept[s + 1]): its length, and its turn to the next
 * chord (radians, the sign giving the sense). */
static double vrChordLength(const VrVectorizerWork* work, int32_t s) {
    int32_t a = work->kept[s], b = work->kept[s + 1];
    return std::hypot(work->cornerX[b] - work->cornerX[a], work->cornerY[b] - work->cornerY[a]);
}

static double vrChordTurn(const VrVectorizerWork* work, int32_t s) {
    int32_t a = work->kept[s], b = work->kept[s + 1], c = work->kept[s + 2];
    double ux = work->cornerX[b] - work->cornerX[a], uy = work->cornerY[b] - work->cornerY[a];
    double vx = work->cornerX[c] - work->cornerX[b], vy = work->cornerY[c] - work->cornerY[b];
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
}

/* The farthest the chain pixels of chord s stand off it, pixels. */
static double vrChordBow(const VrVectorizerWork* work, int32_t s) {
    int32_t a = work->kept[s], b = work->kept[s + 1];
    double x0 = work->cornerX[a], y0 = work->cornerY[a];
    double dx = work->cornerX[b] - x0, dy = work->cornerY[b] - y0, len = std::hypot(dx, dy);
    double bow = 0;
    if (len > 0)
        vrWalkPixels(work, a, b, [&](int32_t, int32_t x, int32_t y) {
            bow = std::max(bow, std::fabs((x - x0) * dy - (y - y0) * dx) / len);
        });
    return bow;
}

/* A rounded bend between two straight sides: the partition accepts a span while its pixels lie
 * under three pixels off its chord, so each side can run on over the bend by the square root of
 * 6 x radius (11 pixels at radius 20), and a bend of radius 20 at 70 degrees, or of radius 10,
 * is left as one chord between the sides, where an arc needs two.  Where one chord turns the
 * same way from both sides, is under half as long as each, and bows off its chord more than a
 * digital straight run does (a chamfer's skeleton stays within about half a pixel), both sides
 * are partitioned again at the small objects' tolerance, which splits off the bend they took;
 * the arc recognition then sees the bend in two chords or more, and the line merging gives the
 * sides back what is straight. */
static void vrSplitBendSides(VrVectorizerWork* work) {
    int32_t m = 0;
    while (work->kept[m] >= 0 && work->kept[m + 1] >= 0)
        m++;
    if (m < 3) return;
    constexpr double kTurnMin = 10 * M_PI / 180, kBowMin = 0.7;
    bool split[VR_SEGMENT_MAX] = {};
    bool any = false;
    for (int32_t s = 1; s + 1 < m; s++) {
        double before = vrChordTurn(work, s - 1), after = vrChordTurn(work, s);
        double length = vrChordLength(work, s);
        if (before * after <= 0 || std::fabs(before) < kTurnMin || std::fabs(after) < kTurnMin ||
            vrChordLength(work, s - 1) < 2 * length || vrChordLength(work, s + 1) < 2 * length ||
            vrChordBow(work, s) < kBowMin)
            continue;
        split[s - 1] = split[s + 1] = any = true;
    }
    if (!any) return;
    int32_t* part = static_cast<int32_t*>(ZEL_callocOGMM(work->pointCount + 1, sizeof(int32_t)));
    if (!part) vrWorkOutOfMemory(work, __LINE__);
    int32_t out[VR_POINT_MAX + 1];
    int32_t count = 0;
    for (int32_t s = 0; s < m; s++) {
        int32_t a = work->kept[s], b = work->kept[s + 1];
        out[count++] = a;
        if (!split[s]) continue;
        PRTITION(part, work->cornerX + a, work->cornerY + a, b - a + 1, VR_TOLERANCE_SMALL,
                 work->source);
        for (int32_t i = 1; part[i] >= 0 && a + part[i] < b; i++)
            out[count++] = a + part[i];
    }
    ZEL_freeOGMM(part);
    out[count++] = work->kept[m];
    out[count] = -1;
    std::copy(out, out + count + 1, work->kept);
}

/* Partition, sums, fits and records of the stretch in the corner lists. */
static void vrWorkStretch(VrVectorizerWork* work) {
    PRTITION(work->kept, work->cornerX, work->cornerY, work->pointCount, work->tolerance,
             work->source);
    if (work->splitBends) vrSplitBendSides(work);
    work->segmentCount = vrSegmentsOfKept(work->segments, work->cornerX, work->cornerY, work->kept);
    if (work->meanWidth == 0)
        work->meanWidth = static_cast<uint16_t>(work->widthSum / work->widthCount);
    int32_t m = work->segmentCount;
    if (m == 0) return;
    work->fits = static_cast<VrSegmentFit*>(
        vrWorkAlloc(work, static_cast<uint32_t>(m * sizeof(VrSegmentFit)), __LINE__));
    for (int32_t k = 0; k < m; k++) {
        work->fits[k].kind = VR_INTVEC;
        vrSegmentSums(work, k, &work->fits[k].sums);
    }
    work->fitStretch(work);
    work->makeRecords(work);
    ZEL_heapFreeOGMM(work->fits);
    work->fits = nullptr;
}

/* ---- chain states ---- */

/* LINE from the trace node J at the cursor: stretch by stretch until a break (SPLIT, the new
 * node in work->endNode, the cursor on the break) or the chain's end (DONE). */
static int32_t vrLine(VrVectorizerWork* work, VrTraceNode* j, VrTraceCursor& c) {
    const VrTraceChain* chain = work->chain;
    work->startNode = j;
    work->startRecord = nullptr;
    work->endNode = nullptr;
    work->meanWidth = 0;
    work->x = j->x;
    work->y = j->y;
    work->widthSum = static_cast<uint16_t>(j->width) & VR_TRACE_WIDTH;
    work->widthCount = 1;
    for (;;) {
        int32_t n = 0, previous = -1, state;
        /* the walk's position and width sums in locals, back into the work once a stretch
         * ends: kept in the work, each step's stores stalled the next step's reads */
        int32_t x = work->x, y = work->y;
        uint64_t widthSum = work->widthSum, widthCount = work->widthCount;
        int32_t bx = x, by = y;
        uint64_t sum2 = 0;
        for (;;) {
            const VrTraceEntry& e = c.entry();
            int32_t code = vrStepCode(e);
            if (code != previous) {
                work->cornerWidthN[n] = widthCount;
                work->cornerWidthSum[n] = widthSum;
                work->cornerWidthSum2[n] = sum2;
                work->cornerX[n] = static_cast<uint16_t>(x);
                work->cornerY[n] = static_cast<uint16_t>(y);
                n++;
                previous = code;
            }
            uint64_t width = e.width & VR_TRACE_WIDTH;
            widthSum += width, widthCount++, sum2 += width * width;
            bx = x, by = y;
            x += vrTraceStepX[code];
            y += vrTraceStepY[code];
            if (e.code & VR_TRACE_MARK) {
                work->endNode = vrNewTraceNode(work, x, y, e.width & VR_TRACE_WIDTH);
                state = VR_STATE_SPLIT;
                break;
            }
            if (c.index >= chain->steps) {
                work->endNode = chain->end;
                state = VR_STATE_DONE;
                break;
            }
            vrTraceForward(c);
            if (n >= VR_CORNER_MAX) {
                state = VR_STATE_CONTINUE;
                break;
            }
        }
        work->x = x, work->y = y;
        work->widthSum = widthSum, work->widthCount = widthCount;
        if (state != VR_STATE_CONTINUE)
            work->meanWidth = static_cast<uint16_t>(work->widthSum / work->widthCount);
        /* A closed chain would end on its first corner: a chord of length 0. */
        bool closed = work->x == work->cornerX[0] && work->y == work->cornerY[0];
        work->cornerWidthN[n] = widthCount;
        work->cornerWidthSum[n] = widthSum;
        work->cornerWidthSum2[n] = sum2;
        work->cornerX[n] = static_cast<uint16_t>(closed ? bx : work->x);
        work->cornerY[n] = static_cast<uint16_t>(closed ? by : work->y);
        n++;
        work->cornerX[n] = work->cornerY[n] = VR_LIST_END;
        work->pointCount = n;
        vrWorkStretch(work);
        if (state != VR_STATE_CONTINUE) return state;
    }
}

/* COPY from the trace node J at the cursor into a new chain of type 0 until a break (then
 * LINE from a new node, returned in *next) or the chain's end (DONE). */
static int32_t vrCopy(VrVectorizerWork* work, VrTraceNode* j, VrTraceCursor& c,
                      VrTraceNode** next) {
    VrTraceChain* chain = work->chain;
    VrTraceChain* copy = vrWorkChunk<VrTraceChain>(work, __LINE__);
    VrTraceBlock* block = vrWorkChunk<VrTraceBlock>(work, __LINE__);
    copy->firstBlock = copy->lastBlock = block;
    block->entries[0] = VrTraceEntry{VR_TRACE_START_CODE, static_cast<uint16_t>(j->width)};
    copy->start = j;
    copy->next = work->trace->chains;
    if (copy->next) copy->next->prev = copy;
    work->trace->chains = copy;
    vrTraceNodePut(j, chain, copy, nullptr);

    int32_t x = j->x, y = j->y, state = VR_STATE_DONE;
    VrTraceNode* end = chain->end;
    while (c.index <= chain->steps) {
        const VrTraceEntry& e = c.entry();
        int32_t code = vrStepCode(e);
        x += vrTraceStepX[code];
        y += vrTraceStepY[code];
        if (e.code & VR_TRACE_MARK) {
            if (c.index < chain->steps) {
                end = vrNewTraceNode(work, x, y, e.width);
                vrTraceForward(c);
                *next = end;
                state = VR_STATE_LINE;
            }
            break;
        }
        int32_t index = ++copy->steps, pos = index % VR_TRACE_BLOCK_ENTRIES;
        if (pos == 0) {
            VrTraceBlock* more = vrWorkChunk<VrTraceBlock>(work, __LINE__);
            more->prev = copy->lastBlock;
            copy->lastBlock->next = more;
            copy->lastBlock = more;
        }
        copy->lastBlock->entries[pos] = VrTraceEntry{static_cast<uint16_t>(code), e.width};
        copy->orthogonalSteps += code % 2 == 0;
        vrTraceForward(c);
    }
    copy->end = end;
    vrTraceNodePut(end, chain, copy, nullptr);
    return state;
}

static void vrWorkChain(VrVectorizerWork* work, VrTraceChain* chain) {
    if (chain->steps < 1)
        Err_Rtn("vrCadVectorizer - a line chain without steps", VR_INTERNAL_GENERAL);
    work->chain = chain;
    VrTraceCursor c = vrTraceFirst(chain);
    vrTraceForward(c);
    VrTraceNode* j = chain->start;
    int32_t state = vrTraceChainType(chain) == VR_CHAIN_LINE_FIRST ? VR_STATE_LINE : VR_STATE_COPY;
    while (state != VR_STATE_DONE) {
        if (state == VR_STATE_LINE) {
            state = vrLine(work, j, c);
            if (state == VR_STATE_SPLIT) {
                j = work->endNode;
                vrTraceForward(c);
                state = VR_STATE_COPY;
            }
        } else {
            state = vrCopy(work, j, c, &j);
        }
    }
}

/* ---- the stage ---- */

/* An arc that starts and ends at one junction closes into a circle when its centre lies on the
 * inner side of its chord. */
static void vrCloseArcs(VrVectorizerWork* work) {
    for (VrRecord* r = work->object->object.lists[VR_ARC]; r;) {
        VrRecord* next = r->next;
        const VrLinePart& l = r->line;
        if (l.start == l.end && point_on_positive_side(l.piece.cx, l.piece.cy, l.pix.x2, l.pix.y2,
                                                       l.pix.x1, l.pix.y1)) {
            vrWorkUnlink(work, r);
            r->kind =
                static_cast<uint16_t>((r->kind & ~VR_KIND_TYPE) | VR_CIRCLE << VR_KIND_TYPE_SHIFT);
            vrWorkAppend(work, r);
        }
        r = next;
    }
}

static void vrFreeTrace(VrTrace* trace) {
    for (VrTraceChain* chain = trace->chains; chain;) {
        VrTraceChain* next = chain->next;
        vrTraceFreeChain(chain);
        chain = next;
    }
    for (VrTraceNode* node = trace->nodes; node;) {
        VrTraceNode* next = node->next;
        ZEL_freeOGMM(node);
        node = next;
    }
    ZEL_freeOGMM(trace);
}

VrVectorizerWork* vrVectorizerSetUp(VrTrace* trace, const char* source, const char* message) {
    /* Only the fields before the stretch's arrays start zeroed: a stretch writes its arrays
     * before it reads them, and zeroing some 40 KB for every object cost more than the
     * object's smaller stages. */
    auto* work = static_cast<VrVectorizerWork*>(ZEL_mallocOGMM(sizeof(VrVectorizerWork)));
    if (!work) vrFatalReport(source, __LINE__, VR_ERR_MEMORY, message);
    std::memset(static_cast<void*>(work), 0, offsetof(VrVectorizerWork, cornerX));
    work->segmentCount = 0;
    work->trace = trace;
    work->source = source;
    work->memoryMessage = message;
    work->object = static_cast<VrRecord*>(vrWorkAlloc(work, sizeof(VrRecord), __LINE__));
    VrRecord* object = work->object;
    object->kind = static_cast<uint16_t>(VR_OBJECT << VR_KIND_TYPE_SHIFT);
    object->object.xmin = trace->xmin;
    object->object.ymin = trace->ymin;
    object->object.xmax = trace->xmax;
    object->object.ymax = trace->ymax;
    return work;
}

VrVectorizerWork* vrCadVectorizerSetUp(VrTrace* trace, const vrRecogParam* param) {
    VrVectorizerWork* work = vrVectorizerSetUp(trace, VR_SOURCE_CADVTR, vrCadMemory);
    uint16_t s = param->smallMax ? param->smallMax : VR_SMALL_DEFAULT;
    work->small = trace->xmax - trace->xmin + 1 < s && trace->ymax - trace->ymin + 1 < s;
    work->tolerance = work->small ? VR_TOLERANCE_SMALL : VR_TOLERANCE_LARGE;
    work->splitBends = !work->small;
    work->fitStretch = vrCadFitStretch;
    work->makeRecords = vrCadMakeRecords;
    work->closeArcs = 1;
    return work;
}

void vrCadVectorizerChains(VrVectorizerWork* work) {
    VrTrace* trace = work->trace;
    for (VrTraceChain* chain = trace->chains; chain;) {
        VrTraceChain* next = chain->next;
        if (vrTraceChainType(chain) != VR_CHAIN_JUNCTION) {
            vrWorkChain(work, chain);
            vrTraceUnlinkChain(trace, chain);
            vrTraceFreeChain(chain);
        }
        chain = next;
    }
}

VrRecord* vrCadVectorizerFinish(VrVectorizerWork* work) {
    vrBlobStage(work);
    if (work->closeArcs) vrCloseArcs(work);
    VrRecord* object = work->object;
    vrFreeTrace(work->trace);
    ZEL_freeOGMM(work);
    return object;
}

void vrCadVectorizerAbandon(VrVectorizerWork* work) {
    ZEL_heapFreeOGMM(work->fits);
    V_Free_record(work->pending);
    for (VrRecord* head : work->object->object.lists)
        for (VrRecord* r = head; r;) {
            VrRecord* next = r->next;
            V_Free_record(r);
            r = next;
        }
    V_Free_record(work->object);
    work->fits = nullptr;
    work->pending = nullptr;
    work->object = nullptr;
}

VrRecord* vrCadVectorizer(VrTrace* trace, const vrRecogParam* param) {
    if (!trace || !param) return nullptr;
    return vrVectorizerRun(vrCadVectorizerSetUp(trace, param));
}

VrRecord* vrVectorizerRun(VrVectorizerWork* work) {
    try {
        vrCadVectorizerChains(work);
        return vrCadVectorizerFinish(work);
    } catch (const VrFailure&) {
        vrCadVectorizerAbandon(work);
        throw;
    }
}
