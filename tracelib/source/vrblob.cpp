/*
 * vrblob.cpp - the blob stage of the vectorisers and its solid fills.
 *
 *   vrBlobStage, PRTITION2, FILLRCG, vrFillBandCreate, vrFillDisc, vrFillArea, vrTakeStrip.
 *
 * A cluster is gathered breadth-first from the head of the chain list through the nodes of its
 * chains; the records met at those nodes move from the nodes to the blob.  Whether the cluster
 * is a thick spot is decided from its widest unmarked sample v against the widest piece a: a
 * spot is wider than its pieces by more than two pixels (one or two pieces) or twice as wide
 * (three to eight).  Where two pieces meet at a corner the samples are wide only because the
 * corner is, so the reference is cut to 72% of v.  A filled spot's samples are painted as
 * discs into runs; strips of the runs are outlined by the same end-point fit as the lines.
 *
 * Rows and columns of the fill table are clamped to the picture's 16-bit range: a disc about a
 * sample near the top or left border reaches past it, and would otherwise wrap to far rows.
 */
#include <algorithm>
#include <cmath>

#include "vrblob.h"
#include "vrfatal.h"
#include "vrstate.h"

static constexpr const char vrPartition2Memory[] = "PRTITION2 - Insufficient memory";
static constexpr const char vrFillMemory[] = "FILLRCG - Insufficient memory";
static constexpr int32_t vrSetPage = 256; /* chains per page of a chain set */

/* A chunk-tier block, or the fatal report of message under source. */
static void* vrBlobChunk(uint32_t size, const char* source, const char* message, long line) {
    void* block = ZEL_callocOGMM(1, size);
    if (!block) vrFatalReport(source, line, VR_ERR_MEMORY, message);
    return block;
}

/* ---- the fill table ---- */

VrFillBand* vrFillBandCreate(int32_t first, int32_t last, const char* source, const char* message) {
    auto* band =
        static_cast<VrFillBand*>(vrBlobChunk(sizeof(VrFillBand), source, message, __LINE__));
    first = std::max(first, 0);
    last = std::min(last, 65535);
    if (first > last) {
        band->firstRow = 1, band->lastRow = 0;
        return band;
    }
    band->firstRow = static_cast<uint16_t>(first);
    band->lastRow = static_cast<uint16_t>(last);
    auto rows = static_cast<uint32_t>(last - first + 1);
    band->rows = static_cast<VrFillRun**>(
        vrBlobChunk(rows * static_cast<uint32_t>(sizeof(VrFillRun*)), source, message, __LINE__));
    return band;
}

static VrFillRun* vrNewRun(int32_t first, int32_t last, const char* source) {
    auto* run = static_cast<VrFillRun*>(
        vrBlobChunk(sizeof(VrFillRun), source, vrPartition2Memory, __LINE__));
    run->first = static_cast<uint16_t>(first);
    run->last = static_cast<uint16_t>(last);
    return run;
}

void PRTITION2(VrFillBand* band, int32_t y, int32_t first, int32_t last, const char* source) {
    int32_t index = y - band->firstRow;
    if (index < 0 || y > band->lastRow || first > last || last < 0 || first > 65535) return;
    first = std::max(first, 0);
    last = std::min(last, 65535);
    VrFillRun** head = &band->rows[index];
    VrFillRun* r = *head;
    while (r && first > r->last + 1)
        r = r->next;
    if (r && r->first - 1 <= last) {
        r->first = static_cast<uint16_t>(std::min<int32_t>(r->first, first));
        r->last = static_cast<uint16_t>(std::max<int32_t>(r->last, last));
        while (r->next && r->next->first - 1 <= r->last) {
            VrFillRun* gone = r->next;
            r->last = std::max(r->last, gone->last);
            r->next = gone->next;
            if (r->next) r->next->prev = r;
            ZEL_freeOGMM(gone);
        }
        return;
    }
    VrFillRun* run = vrNewRun(first, last, source);
    if (r) { /* before r */
        run->next = r;
        run->prev = r->prev;
        (r->prev ? r->prev->next : *head) = run;
        r->prev = run;
        return;
    }
    VrFillRun* tail = *head;
    while (tail && tail->next)
        tail = tail->next;
    run->prev = tail;
    (tail ? tail->next : *head) = run;
}

void vrFillDisc(VrFillBand* band, int32_t cx, int32_t cy, int32_t r, const char* source) {
    int32_t d = -r - 1;
    for (int32_t i = 0;; i++) {
        d += 2 * i - 1;
        if (d > 0) {
            d += 2 - 2 * r;
            r--;
        }
        PRTITION2(band, cy + i, cx - r, cx + r, source);
        PRTITION2(band, cy + r, cx - i, cx + i, source);
        PRTITION2(band, cy - i, cx - r, cx + r, source);
        PRTITION2(band, cy - r, cx - i, cx + i, source);
        if (!(r > i + 1)) break;
    }
}

uint16_t vrFillArea(const VrFillBand* band) {
    uint32_t area = 0;
    for (; band; band = band->next)
        for (int32_t k = 0; k <= band->lastRow - band->firstRow; k++)
            for (const VrFillRun* r = band->rows[k]; r; r = r->next)
                area += static_cast<uint32_t>(r->last - r->first + 1);
    return static_cast<uint16_t>(std::min<uint32_t>(area, 65535));
}

static void vrTakeRun(VrFillRun** head, VrFillRun* run) {
    (run->prev ? run->prev->next : *head) = run->next;
    if (run->next) run->next->prev = run->prev;
    ZEL_freeOGMM(run);
}

int32_t vrTakeStrip(VrFillBand* band, uint16_t* left, uint16_t* right, uint16_t* y, int32_t* area) {
    *area = 0;
    int32_t k = 0, n = 0;
    for (; band; band = band->next, k = 0) {
        int32_t rows = band->lastRow - band->firstRow + 1;
        if (n == 0)
            while (k < rows && !band->rows[k])
                k++;
        for (; k < rows && n < VR_STRIP_ROWS; k++) {
            VrFillRun* run = band->rows[k];
            if (n > 0) {
                /* a run touching the previous one at a corner continues the strip: the thin
                 * diagonal point of a filled spot stays on its outline */
                while (run && run->last + 1 < left[n - 1])
                    run = run->next;
                if (!run || run->first > right[n - 1] + 1) return n;
            }
            if (!run) break; /* an empty band: the next one */
            left[n] = run->first;
            right[n] = run->last;
            y[n] = static_cast<uint16_t>(band->firstRow + k);
            *area += run->last - run->first + 1;
            n++;
            vrTakeRun(&band->rows[k], run);
        }
        if (n >= VR_STRIP_ROWS || (n > 0 && k < rows)) return n;
    }
    return n;
}

/* ---- the outline of a strip ---- */

static int64_t vrFloorLength(const VrSegment& s) {
    int64_t dx = s.x2 - s.x1, dy = s.y2 - s.y1, q = dx * dx + dy * dy;
    auto root = static_cast<int64_t>(std::sqrt(static_cast<double>(q)));
    while (root * root > q)
        root--;
    while ((root + 1) * (root + 1) <= q)
        root++;
    return root;
}

/* The turn of P0 -> Pm against P0 -> Pe: positive when Pm lies left of a downward edge. */
static int64_t vrBulge(const VrSegment* s, int32_t n) {
    int64_t x0 = s[0].x1, y0 = s[0].y1;
    int64_t xm = s[n / 2].x1, ym = s[n / 2].y1;
    int64_t xe = s[n - 1].x2, ye = s[n - 1].y2;
    return (ym - y0) * (xe - x0) - (ye - y0) * (xm - x0);
}

static bool vrStripIsRound(const VrSegment* L, int32_t nL, const VrSegment* Q, int32_t nQ,
                           int32_t area) {
    int32_t xmin = L[nL - 1].x2, xmax = Q[nQ - 1].x2;
    for (int32_t k = 0; k < nL; k++)
        xmin = std::min<int32_t>(xmin, L[k].x1);
    for (int32_t k = 0; k < nQ; k++)
        xmax = std::max<int32_t>(xmax, Q[k].x1);
    int64_t W = xmax - xmin + 1, H = L[nL - 1].y2 - Q[0].y1 + 1;
    if (W < 1 || H < 1 || area < 1) return false;
    if (std::max(W, H) * 10 / std::min(W, H) >= 12) return false;
    int64_t fill = int64_t{area} * 100 / (W * H);
    if (fill < 75 || fill > 85) return false;
    if (nL < 3 || nQ < 3 || vrBulge(L, nL) <= 0 || vrBulge(Q, nQ) >= 0) return false;
    int64_t p = int64_t{Q[0].x1} - L[0].x1 + int64_t{Q[nQ - 1].x2} - L[nL - 1].x2;
    for (int32_t k = 0; k < nL; k++)
        p += vrFloorLength(L[k]);
    for (int32_t k = 0; k < nQ; k++)
        p += vrFloorLength(Q[k]);
    int64_t q = p * p / area, rem = p * p % area;
    if (2 * rem >= area) q++;
    return q >= 10 && q <= 13;
}

static uint16_t vrClamp16(int64_t v) {
    return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
}

static VrBlobAttr* vrNewAttr(uint32_t values, const char* source, const char* message) {
    auto* a = static_cast<VrBlobAttr*>(
        ZEL_heapCallocOGMM(1, static_cast<uint32_t>(sizeof(VrBlobAttr) + values * 2)));
    if (!a) vrFatalReport(source, __LINE__, VR_ERR_MEMORY, message);
    return a;
}

/* A disc record: centre and radius in whole pixels. */
static VrBlobAttr* vrNewDisc(int64_t x, int64_t y, int32_t r, const char* source,
                             const char* message) {
    VrBlobAttr* a = vrNewAttr(4, source, message);
    a->attrClass = VR_ATTR_DISC;
    uint16_t* v = vrAttrValues(a);
    v[0] = vrClamp16(x);
    v[1] = vrClamp16(y);
    v[2] = vrClamp16(r);
    return a;
}

VrBlobAttr* FILLRCG(const VrSegment* L, int32_t nL, const VrSegment* Q, int32_t nQ, int32_t area,
                    const VrRecord* blob, const char* source) {
    if (vrStripIsRound(L, nL, Q, nQ, area))
        return vrNewDisc(blob->junction.cx, blob->junction.cy, (blob->width + 5) / 10, source,
                         vrFillMemory);
    auto count = static_cast<uint32_t>(nL + nQ + 2);
    VrBlobAttr* a = vrNewAttr(2 * count + 2, source, vrFillMemory);
    a->attrClass = VR_ATTR_POLYGON;
    a->count = static_cast<uint16_t>(count);
    uint16_t* v = vrAttrValues(a);
    auto put = [&v](uint16_t x, uint16_t y) { *v++ = x, *v++ = y; };
    for (int32_t k = 0; k < nL; k++)
        put(L[k].x1, L[k].y1);
    put(L[nL - 1].x2, L[nL - 1].y2);
    for (int32_t k = nQ - 1; k >= 0; k--)
        put(Q[k].x2, Q[k].y2);
    put(Q[0].x1, Q[0].y1);
    *v = VR_ATTR_END_X;
    return a;
}

/* ---- clusters ---- */

namespace {

struct VrSetPage {
    VrTraceChain* chains[vrSetPage];
    VrSetPage* next;
};

/* The chains of one cluster in the order they were found. */
struct VrChainSet {
    VrSetPage* first;
    VrSetPage* last;
    int32_t count;
};

/* Strip lists and the two edges' segments. */
struct VrStripLists {
    uint16_t left[VR_STRIP_ROWS], right[VR_STRIP_ROWS], y[VR_STRIP_ROWS];
    VrSegment leftSegs[VR_STRIP_ROWS + 1], rightSegs[VR_STRIP_ROWS + 1];
};

} // namespace

static void vrSetAdd(VrVectorizerWork* work, VrChainSet* set, VrTraceChain* chain) {
    if (set->count % vrSetPage == 0) {
        auto* page = static_cast<VrSetPage*>(
            vrBlobChunk(sizeof(VrSetPage), work->source, work->memoryMessage, __LINE__));
        (set->last ? set->last->next : set->first) = page;
        set->last = page;
    }
    set->last->chains[set->count % vrSetPage] = chain;
    set->count++;
}

/* Calls f(chain) for every chain of the set, those added meanwhile included. */
template <typename F> static void vrSetEach(const VrChainSet* set, F f) {
    const VrSetPage* page = set->first;
    for (int32_t i = 0; i < set->count; i++) {
        if (i > 0 && i % vrSetPage == 0) page = page->next;
        f(page->chains[i % vrSetPage]);
    }
}

/* Calls f(x, y, width) for the chain's header at its start node and each step's position. */
template <typename F> static void vrWalkChain(const VrTraceChain* chain, F f) {
    int32_t x = chain->start->x, y = chain->start->y;
    VrTraceCursor c = vrTraceFirst(chain);
    f(x, y, c.entry().width);
    for (int32_t k = 1; k <= chain->steps; k++) {
        vrTraceForward(c);
        const VrTraceEntry& e = c.entry();
        int32_t code = e.code & VR_TRACE_WIDTH;
        if (code > 7) Err_Rtn("vrBlobStage - bad direction code", VR_INTERNAL_GENERAL);
        x += vrTraceStepX[code];
        y += vrTraceStepY[code];
        f(x, y, e.width);
    }
}

static void vrAddBlobRef(VrVectorizerWork* work, VrRecord* blob, VrRecord* record) {
    int32_t p = blob->junction.count;
    if (p >= INT16_MAX) Err_Rtn("vrBlobStage - too many references", VR_INTERNAL_GENERAL);
    if (p < VR_BLOB_REFS) {
        blob->junction.refs[p] = record;
    } else {
        VrContinuation** c = &blob->junction.cont;
        for (int32_t k = (p - VR_BLOB_REFS) / VR_CONTINUE_REFS; k > 0; k--)
            c = &(*c)->next;
        if (!*c)
            *c = static_cast<VrContinuation*>(vrWorkAlloc(work, sizeof(VrContinuation), __LINE__));
        (*c)->refs[(p - VR_BLOB_REFS) % VR_CONTINUE_REFS] = record;
    }
    blob->junction.count = static_cast<int16_t>(p + 1);
}

/* The record's end at the trace node (its start when the start is there) goes to the blob. */
static void vrTakeOverEnd(VrVectorizerWork* work, VrRecord* blob, VrTraceNode* node,
                          VrRecord* record) {
    vrAddBlobRef(work, blob, record);
    bool start = record->line.start == vrTraceNodeJunction(node);
    (start ? record->line.start : record->line.end) = blob;
    if (vrType(record) == VR_CURVE) {
        VrRecord* vector = start ? record->line.curve.line1 : record->line.curve.line2;
        if (vector) vector->line.end = blob;
    }
}

static void vrDropNode(VrTrace* trace, VrTraceNode* node) {
    (node->prev ? node->prev->next : trace->nodes) = node->next;
    if (node->next) node->next->prev = node->prev;
    ZEL_freeOGMM(node);
}

static VrRecord* vrNewBlob(VrVectorizerWork* work) {
    VrRecord* blob = static_cast<VrRecord*>(vrWorkAlloc(work, sizeof(VrRecord), __LINE__));
    blob->kind = static_cast<uint16_t>(VR_BLOB << VR_KIND_TYPE_SHIFT);
    vrWorkAppend(work, blob);
    return blob;
}

/* Walks the node's slots: unmarked chains join the set, records go to the blob. */
static void vrVisitNode(VrVectorizerWork* work, VrChainSet* set, VrRecord* blob,
                        VrTraceNode* node) {
    for (int32_t k = 0; k < node->chainCount;) {
        if (VrTraceChain* chain = node->chains[k]) {
            if ((chain->flags & VR_TRACE_WORK_MARKS) == 0) {
                chain->flags |= 1;
                vrSetAdd(work, set, chain);
            }
            k++;
        } else if (VrRecord* record = node->records[k]) {
            vrTakeOverEnd(work, blob, node, record);
            vrTraceNodeRemove(node, k);
            if (node->chainCount == 0) {
                vrDropNode(work->trace, node);
                return;
            }
        } else {
            k++;
        }
    }
}

/* Takes one occurrence of the chain out of the node's slots. */
static void vrLeaveNode(VrTraceNode* node, const VrTraceChain* chain) {
    for (int32_t k = 0; k < node->chainCount; k++)
        if (node->chains[k] == chain) {
            vrTraceNodeRemove(node, k);
            return;
        }
}

/* Out of its nodes (a closed chain leaves its node twice), which go when left empty, out of
 * the chain list, and freed with its blocks. */
static void vrDeleteChain(VrTrace* trace, VrTraceChain* chain) {
    VrTraceNode* start = chain->start;
    VrTraceNode* end = chain->end;
    if (start) vrLeaveNode(start, chain);
    if (end) vrLeaveNode(end, chain);
    if (start && start->chainCount == 0) vrDropNode(trace, start);
    if (end && end != start && end->chainCount == 0) vrDropNode(trace, end);
    vrTraceUnlinkChain(trace, chain);
    vrTraceFreeChain(chain);
}

/* The largest width among the blob's first n references. */
static uint16_t vrWidestRef(const VrRecord* blob, int32_t n) {
    uint16_t a = 0;
    for (int32_t p = 0; p < n; p++)
        a = std::max(a, V_Get_topo_ref(blob, p)->width);
    return a;
}

/* P: at a corner between two pieces (their joint line fit worse than a pixel) the samples are
 * wide because the corner is, so only 72% of v counts. */
static uint16_t vrReferenceWidth(const VrRecord* blob, uint16_t v) {
    if (blob->junction.count != 2) return v;
    const VrRecord* a = V_Get_topo_ref(blob, 0);
    const VrRecord* b = V_Get_topo_ref(blob, 1);
    if (vrType(a) == VR_CURVE || vrType(b) == VR_CURVE || !vrHasPiecePart(vrType(a)) ||
        !vrHasPiecePart(vrType(b)) || !a->line.piece.acc || !b->line.piece.acc)
        return v;
    regres sums;
    vrRegresAdd(a->line.piece.acc, b->line.piece.acc, &sums);
    VrLineFit line{};
    auto error = static_cast<uint16_t>(vrRegresFitLine(&sums, VR_FIT_ERROR, &line));
    return error > VR_LINE_ERROR_MAX ? static_cast<uint16_t>(v * VR_CORNER_PERCENT / 100) : v;
}

static bool vrIsFilled(const VrRecord* blob, uint16_t v, uint16_t P) {
    int32_t n = blob->junction.count;
    if (n < 1 || n > VR_FILL_REFS_MAX) return v >= VR_FILL_WIDTH_MIN;
    int32_t a = vrWidestRef(blob, n);
    return n <= 2 ? a + 10 < P : 2 * a < P;
}

/* A polygon or disc at the end of one or two lines whose spot is at most about twice as wide
 * as they are takes the end class. */
static void vrEndClass(const VrRecord* blob, uint16_t P, VrBlobAttr* attr) {
    int32_t n = blob->junction.count;
    if (n < 1 || n > VR_FILL_REFS_MAX) return;
    int32_t a = vrWidestRef(blob, n);
    if (2 * a < P) return;
    bool change = n == 1;
    if (n == 2) {
        int32_t m = std::min(V_Get_topo_ref(blob, 0)->width, V_Get_topo_ref(blob, 1)->width);
        change = m > 0 && (m / 2 + P) / m < 2; /* a width of 0 has no end to be at */
    }
    if (!change) return;
    if (attr->attrClass == VR_ATTR_POLYGON) attr->attrClass = VR_ATTR_END_POLYGON;
    if (attr->attrClass == VR_ATTR_DISC) attr->attrClass = VR_ATTR_END_DISC;
}

static void vrAppendAttr(VrRecord* blob, VrBlobAttr* attr) {
    VrBlobAttr** tail = &blob->junction.attrs;
    while (*tail)
        tail = &(*tail)->next;
    *tail = attr;
}

/* The strip's edges partitioned, the tolerance raised until the polygon has at most 254
 * vertices; its attribute record appended to the blob. */
static void vrOutlineStrip(VrVectorizerWork* work, VrRecord* blob, uint16_t P, VrStripLists* s,
                           int32_t rows, int32_t area) {
    int32_t nL = 0, nQ = 0;
    for (int16_t t = 1;; t++) {
        nL = vrPartitionSegments(s->leftSegs, s->left, s->y, rows, t, work->source);
        nQ = vrPartitionSegments(s->rightSegs, s->right, s->y, rows, t, work->source);
        if (nL + nQ < VR_POLYGON_SEGMENTS) break;
    }
    VrBlobAttr* attr = FILLRCG(s->leftSegs, nL, s->rightSegs, nQ, area, blob, work->source);
    vrEndClass(blob, P, attr);
    vrAppendAttr(blob, attr);
}

static int32_t vrSampleRadius(uint16_t w) {
    return (w + 5) / 10 - 1;
}

/* Paints the set's samples as discs (deleting each chain after it), weighs the fill and
 * outlines its strips. */
static void vrFillBlob(VrVectorizerWork* work, VrChainSet* set, VrRecord* blob, uint16_t P) {
    int32_t first = 65535, last = 0;
    vrSetEach(set, [&](const VrTraceChain* chain) {
        vrWalkChain(chain, [&](int32_t, int32_t y, uint16_t w) {
            if (w & VR_TRACE_MARK) return;
            first = std::min(first, y - vrSampleRadius(w));
            last = std::max(last, y + vrSampleRadius(w));
        });
    });
    VrFillBand* band = vrFillBandCreate(first, last, work->source, work->memoryMessage);
    vrSetEach(set, [&](VrTraceChain* chain) {
        vrWalkChain(chain, [&](int32_t x, int32_t y, uint16_t w) {
            if (w & VR_TRACE_MARK) return;
            int32_t r = vrSampleRadius(w);
            if (r >= 1)
                vrFillDisc(band, x, y, r, work->source);
            else if (r == 0)
                PRTITION2(band, y, x, x, work->source);
        });
        vrDeleteChain(work->trace, chain);
    });
    blob->weight = vrFillArea(band);
    if (band->firstRow > band->lastRow) return;
    auto* lists = static_cast<VrStripLists*>(
        vrBlobChunk(sizeof(VrStripLists), work->source, work->memoryMessage, __LINE__));
    for (;;) {
        int32_t area = 0;
        int32_t rows = vrTakeStrip(band, lists->left, lists->right, lists->y, &area);
        if (rows == 0) break;
        if (rows >= 2) vrOutlineStrip(work, blob, P, lists, rows, area);
    }
    ZEL_freeOGMM(lists);
    ZEL_freeOGMM(band);
}

/* A stroke that thins out to a point past its last piece (the tip of a wedge, a filled
 * arrow head's point) leaves its taper as junction material that is too thin to fill: the
 * end is the taper's far point, not its thick root, or the tapered ink is lost to the line's
 * end.  A taper as short as a round cap (within the stroke's width of the piece's end) keeps
 * the widest sample as its centre. */
static void vrTaperEnd(const VrChainSet* set, VrRecord* blob) {
    if (blob->junction.count != 1) return;
    const VrRecord* r = V_Get_topo_ref(blob, 0);
    int32_t t = vrType(r);
    if (t != VR_INTVEC && t != VR_FLATARC && t != VR_ARC) return;
    VrPoint e = r->line.start == blob ? vrStartPoint(r) : vrEndPoint(r);
    int64_t reach = blob->width / 5, far = reach * reach;
    int32_t fx = 0, fy = 0;
    bool found = false;
    vrSetEach(set, [&](const VrTraceChain* chain) {
        vrWalkChain(chain, [&](int32_t x, int32_t y, uint16_t) {
            int64_t d = int64_t{x - e.x} * (x - e.x) + int64_t{y - e.y} * (y - e.y);
            if (d > far) far = d, fx = x, fy = y, found = true;
        });
    });
    if (!found) return;
    blob->junction.cx = fx;
    blob->junction.cy = fy;
}

/* Width, centre and fill of the gathered cluster. */
static void vrFinishCluster(VrVectorizerWork* work, VrChainSet* set, VrRecord* blob,
                            const VrTraceNode* head) {
    uint16_t v = 0;
    vrSetEach(set, [&](const VrTraceChain* chain) {
        vrWalkChain(chain, [&](int32_t, int32_t, uint16_t w) {
            if (!(w & VR_TRACE_MARK)) v = std::max(v, w);
        });
    });
    blob->junction.tally = static_cast<int16_t>(std::min<int32_t>(set->count, INT16_MAX));
    /* every sample marked: the start node stands for the cluster, width and centre */
    blob->width =
        v ? v : static_cast<uint16_t>(static_cast<uint16_t>(head->width) & VR_TRACE_WIDTH);
    uint16_t P = vrReferenceWidth(blob, v);
    int64_t sx = 0, sy = 0, n = 0;
    vrSetEach(set, [&](const VrTraceChain* chain) {
        vrWalkChain(chain, [&](int32_t x, int32_t y, uint16_t w) {
            if (w == v) sx += x, sy += y, n++;
        });
    });
    blob->junction.cx = n ? static_cast<int32_t>(sx / n) : head->x;
    blob->junction.cy = n ? static_cast<int32_t>(sy / n) : head->y;
    if (vrIsFilled(blob, v, P)) {
        vrFillBlob(work, set, blob, P);
        return;
    }
    vrTaperEnd(set, blob);
    vrSetEach(set, [&](VrTraceChain* chain) { vrDeleteChain(work->trace, chain); });
}

/* One cluster from the chain at the head of the chain list. */
static void vrCluster(VrVectorizerWork* work) {
    VrTraceChain* head = work->trace->chains;
    head->flags = static_cast<uint16_t>((head->flags & ~VR_TRACE_WORK_MARKS) | 1);
    VrChainSet set{};
    vrSetAdd(work, &set, head);
    VrRecord* blob = vrNewBlob(work);
    VrTraceNode start = *head->start; /* the node may go before the cluster is finished */
    for (int32_t i = 0; i < set.count; i++) {
        const VrSetPage* page = set.first;
        for (int32_t k = i / vrSetPage; k > 0; k--)
            page = page->next;
        VrTraceChain* chain = page->chains[i % vrSetPage];
        VrTraceNode* end = chain->end;
        vrVisitNode(work, &set, blob, chain->start);
        if (end) vrVisitNode(work, &set, blob, end);
    }
    vrFinishCluster(work, &set, blob, &start);
    for (VrSetPage* page = set.first; page;) {
        VrSetPage* next = page->next;
        ZEL_freeOGMM(page);
        page = next;
    }
}

/* A trace node left becomes a blob of its records; an isolated node at least 15 fifths wide
 * gets a disc of its own. */
static void vrNodeBlob(VrVectorizerWork* work, VrTraceNode* node) {
    VrRecord* blob = vrNewBlob(work);
    blob->junction.cx = node->x;
    blob->junction.cy = node->y;
    blob->width = static_cast<uint16_t>(node->width) & VR_TRACE_WIDTH;
    for (int32_t k = 0; k < node->chainCount; k++)
        if (VrRecord* record = node->records[k]) vrTakeOverEnd(work, blob, node, record);
    int32_t r = (blob->width + 5) / 10;
    if (blob->junction.count == 0 && r >= 2)
        blob->junction.attrs = vrNewDisc(node->x, node->y, r, work->source, work->memoryMessage);
    vrDropNode(work->trace, node);
}

void vrBlobStage(VrVectorizerWork* work) {
    while (work->trace->chains)
        vrCluster(work);
    while (work->trace->nodes)
        vrNodeBlob(work, work->trace->nodes);
}
