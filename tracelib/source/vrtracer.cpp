/*
 * vrtracer.cpp - the tracer: a thinned frame to nodes and chains.
 *
 *   VrTracer, vrTracerScan, vrTracerPruneSpurs, vrTracerMergeChains, vrTracerNode,
 *   vrTracerLink, vrTracerDetachChain.
 *
 * One scan, rows down, with three work rows of cells (the previous, the current and the next):
 * each skeleton run of the current row looks at the six places around it (up-left, up, up-right
 * and the same below) and, by fixed rules, makes nodes and steps into its pixels from the row
 * above and along itself, so that chains grow downwards and sideways and every chain ends at a
 * node.  A frame row turns into cells when it becomes the next row and is given back at once.
 * Then short spurs go (their chamfer length, less the width difference of their ends, within a
 * limit that depends on the object's size), and chains that meet at a node of exactly two
 * chains are merged into one, reversing those that run the other way.
 *
 * A pixel whose chain went on is marked passed, so that a second step out of it (which would
 * fork a chain) is caught as an internal error instead of corrupting the chain.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vrfatal.h"
#include "vrlines.h"
#include "vrstate.h"

static constexpr const char vrTracerSource[] = "tracelib/source/vrtracer";
static constexpr const char vrTracerMemory[] = "VrTracer - Insufficient memory";
static constexpr uint16_t vrRunEnd = 65535;       /* ends a row's skeleton runs */
static constexpr uint16_t vrChainMerged = 0x0400; /* a chain about to be merged away */
static constexpr int32_t vrCollectionSize = 256;  /* chain pointers per collection block */
static constexpr int32_t vrSpurLimitSmall = 10;   /* spur limits: a small object's, */
static constexpr int32_t vrSpurLimitLarge = 20;   /* ... any other's */
static constexpr int32_t vrWideStroke = 50;       /* a junction node this wide: a wide stroke */

[[noreturn]] static void vrTracerOutOfMemory(long line) {
    vrFatalReport(vrTracerSource, line, VR_ERR_MEMORY, vrTracerMemory);
}

template <typename T> static T* vrTracerNew(long line) {
    T* p = static_cast<T*>(ZEL_callocOGMM(1, sizeof(T)));
    if (!p) vrTracerOutOfMemory(line);
    return p;
}

/* ---- nodes, chains and entries ---- */

static void vrTraceAddSlot(VrTraceNode* node, VrTraceChain* chain) {
    if (node->chainCount >= VR_TRACE_SLOTS)
        Err_Rtn("VrTracer - more than 12 chains at a node", VR_INTERNAL_GENERAL);
    node->chains[node->chainCount++] = chain;
}

/* Puts `by` in the first slot of the node that holds `chain`. */
static void vrTraceReplaceSlot(VrTraceNode* node, VrTraceChain* chain, VrTraceChain* by) {
    for (int32_t k = 0; k < node->chainCount; k++)
        if (node->chains[k] == chain) {
            node->chains[k] = by;
            return;
        }
    Err_Rtn("VrTracer - chain missing from its node", VR_INTERNAL_GENERAL);
}

/* Entry `index` of the chain, in a new block when the last one is full. */
static void vrTraceAppend(VrTraceChain* chain, int32_t index, uint16_t code, uint16_t width) {
    int32_t pos = index % VR_TRACE_BLOCK_ENTRIES;
    if (pos == 0) {
        VrTraceBlock* block = vrTracerNew<VrTraceBlock>(__LINE__);
        block->prev = chain->lastBlock;
        (chain->lastBlock ? chain->lastBlock->next : chain->firstBlock) = block;
        chain->lastBlock = block;
    }
    chain->lastBlock->entries[pos] = VrTraceEntry{code, width};
}

/* A chain from `start` with its start entry; in no list and no slot yet. */
static VrTraceChain* vrTraceMakeChain(VrTraceNode* start) {
    VrTraceChain* chain = vrTracerNew<VrTraceChain>(__LINE__);
    chain->start = start;
    vrTraceAppend(chain, 0, VR_TRACE_START_CODE, static_cast<uint16_t>(start->width));
    return chain;
}

static void vrTraceFreeChain(VrTrace* trace, VrTraceChain* chain) {
    (chain->prev ? chain->prev->next : trace->chains) = chain->next;
    if (chain->next) chain->next->prev = chain->prev;
    for (VrTraceBlock* block = chain->firstBlock; block;) {
        VrTraceBlock* next = block->next;
        ZEL_freeOGMM(block);
        block = next;
    }
    ZEL_freeOGMM(chain);
}

/* Takes one occurrence of the chain out of the node's slots, those behind it moving up. */
static void vrTraceRemoveSlot(VrTraceNode* node, const VrTraceChain* chain) {
    for (int32_t k = 0; k < node->chainCount; k++)
        if (node->chains[k] == chain) {
            std::copy(node->chains + k + 1, node->chains + node->chainCount, node->chains + k);
            node->chains[--node->chainCount] = nullptr;
            return;
        }
}

static void vrTraceDropEmptyNode(VrTrace* trace, VrTraceNode* node) {
    if (!node || node->chainCount > 0) return;
    (node->prev ? node->prev->next : trace->nodes) = node->next;
    if (node->next) node->next->prev = node->prev;
    ZEL_freeOGMM(node);
}

/* Every slot up to the node's count is searched: a chain may sit beyond the fourth where more
 * strokes meet, and leaving it there would leave the node pointing at a freed chain. */
void vrTracerDetachChain(VrTrace* trace, VrTraceChain* chain) {
    VrTraceNode* start = chain->start;
    VrTraceNode* end = chain->end;
    if (start) vrTraceRemoveSlot(start, chain);
    if (end) vrTraceRemoveSlot(end, chain);
    vrTraceDropEmptyNode(trace, start);
    if (end != start) vrTraceDropEmptyNode(trace, end);
}

/* ---- the scan ---- */

void vrTracerNode(VrTraceRun* run, int32_t offset, int32_t row) {
    VrTraceCell& cell = run->cells[offset];
    if (cell.state != VR_CELL_PLAIN) return;
    VrTraceNode* node = vrTracerNew<VrTraceNode>(__LINE__);
    node->x = run->first + offset;
    node->y = row;
    node->width = static_cast<int16_t>(cell.width);
    VrTraceState& s = vrState.trace;
    node->prev = s.lastNode;
    (s.lastNode ? s.lastNode->next : s.firstNode) = node;
    s.lastNode = node;
    cell.state = VR_CELL_NODE;
    cell.node = node;
}

void vrTracerLink(VrTraceCell* fromCells, int32_t fromIndex, VrTraceCell* toCells, int32_t toIndex,
                  int32_t code) {
    VrTraceCell& from = fromCells[fromIndex];
    VrTraceCell& to = toCells[toIndex];
    if ((from.state != VR_CELL_NODE && from.state != VR_CELL_REACHED) ||
        (to.state != VR_CELL_NODE && to.state != VR_CELL_PLAIN))
        Err_Rtn("VrTracer - step between untraceable pixels", VR_INTERNAL_GENERAL);
    VrTraceChain* chain;
    if (from.state == VR_CELL_NODE) {
        chain = vrTraceMakeChain(from.node);
        vrTraceAddSlot(from.node, chain);
        VrTraceState& s = vrState.trace;
        chain->prev = s.lastChain;
        (s.lastChain ? s.lastChain->next : s.firstChain) = chain;
        s.lastChain = chain;
    } else {
        chain = from.chain;
        from.state = VR_CELL_PASSED;
    }
    chain->steps++;
    chain->orthogonalSteps += (code & 1) == 0;
    uint16_t width;
    if (to.state == VR_CELL_NODE) {
        chain->end = to.node;
        vrTraceAddSlot(to.node, chain);
        width = static_cast<uint16_t>(to.node->width);
    } else {
        width = to.width;
        to.state = VR_CELL_REACHED;
        to.chain = chain;
    }
    vrTraceAppend(chain, chain->steps, static_cast<uint16_t>(code), width);
}

namespace {

/* One work row: its skeleton runs, ended by a first column of vrRunEnd, and their cells. */
struct VrTraceRow {
    VrTraceRun* runs = nullptr;
    VrTraceCell* cells = nullptr;
    int32_t count = 0;
    int32_t y = 0;
};

/* The six work buffers, from the direct tier, freed on every path. */
struct VrTraceWork {
    VrTraceRow rows[3];
    ~VrTraceWork() {
        for (VrTraceRow& r : rows) {
            ZEL_heapFreeOGMM(r.runs);
            ZEL_heapFreeOGMM(r.cells);
        }
    }
};

} // namespace

/* The run of the row that holds the column, or null. */
static VrTraceRun* vrTraceRunAt(const VrTraceRow& row, int32_t column) {
    VrTraceRun* end = row.runs + row.count;
    VrTraceRun* r = std::lower_bound(row.runs, end, column,
                                     [](const VrTraceRun& run, int32_t c) { return run.last < c; });
    return r != end && r->first <= column ? r : nullptr;
}

static VrTraceCell* vrTraceCellAt(const VrTraceRow& row, int32_t column) {
    VrTraceRun* r = vrTraceRunAt(row, column);
    return r ? r->cells + (column - r->first) : nullptr;
}

/* The skeleton pixels among the n (at most eight) values from `at`, pixel i as bit i. */
static inline uint32_t vrTraceSetBits(const uint16_t* at, int32_t n) {
#if defined(__SSE2__)
    if (n == 8) {
        __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)),
                                  _mm_set1_epi16(static_cast<int16_t>(VR_TRACE_WIDTH)));
        __m128i zero = _mm_cmpeq_epi16(v, _mm_setzero_si128());
        return vrLanesClear(zero);
    }
#endif
    uint32_t bits = 0;
    for (int32_t i = 0; i < n; i++)
        bits |= static_cast<uint32_t>((at[i] & VR_TRACE_WIDTH) != 0) << i;
    return bits;
}

/* Turns a frame row into skeleton runs and cells, then gives its values and record back.  The
 * pixels are looked at eight at a time and only the skeleton's visited: a thinned row holds a
 * pixel or two in each of its runs, and a test on every pixel mispredicted where they fall. */
static void vrTracePrepare(VrTraceRow& work, VrFrameRow* row, int32_t y) {
    work.count = 0;
    work.y = y;
    int32_t used = 0;
    for (int32_t k = 0; row && k < row->runCount; k++) {
        VrFrameRun& run = row->runs[k];
        if (!run.values) continue;
        int32_t last = -2; /* the column of the last skeleton pixel of the run */
        for (int32_t p = 0; p < run.length; p += 8) {
            for (uint32_t bits = vrTraceSetBits(run.values + p, std::min(8, run.length - p)); bits;
                 bits &= bits - 1) {
                int32_t i = p + __builtin_ctz(bits);
                uint16_t column = static_cast<uint16_t>(run.first + i);
                if (column != last + 1)
                    work.runs[work.count++] = VrTraceRun{column, column, work.cells + used};
                work.runs[work.count - 1].last = column;
                last = column;
                VrTraceCell& cell = work.cells[used++];
                cell.state = VR_CELL_PLAIN;
                cell.width = run.values[i] & VR_TRACE_WIDTH;
                cell.node = nullptr;
            }
        }
        ZEL_freeOGMM(run.values);
        run.values = nullptr;
    }
    work.runs[work.count].first = vrRunEnd;
    if (row) ZEL_freeOGMM(row);
}

/* The six places around a run of the current row. */
struct VrTraceContacts {
    VrTraceCell *ul, *u, *ur, *dl, *d, *dr;
};

static void vrTraceSingle(VrTraceRun* run, const VrTraceContacts& c, int32_t y) {
    VrTraceCell* p = run->cells;
    if (c.ul && c.ur && !c.u) {
        vrTracerNode(run, 0, y);
        vrTracerLink(c.ul, 0, p, 0, 1);
        vrTracerLink(c.ur, 0, p, 0, 3);
    } else if (c.ul || c.u || c.ur) {
        if (!(c.dl || c.d || c.dr) || (c.dl && c.dr && !c.d)) vrTracerNode(run, 0, y);
        if (c.u)
            vrTracerLink(c.u, 0, p, 0, 2);
        else if (c.ul)
            vrTracerLink(c.ul, 0, p, 0, 1);
        else
            vrTracerLink(c.ur, 0, p, 0, 3);
    } else {
        vrTracerNode(run, 0, y);
    }
}

/* A longer run with a pixel straight above or below it. */
static void vrTraceVertical(VrTraceRun* run, const VrTraceContacts& c, const VrTraceRow& above,
                            const VrTraceRow& below, int32_t y) {
    int32_t p = run->first, s = run->last, n = s - p;
    VrTraceCell* cells = run->cells;
    if (VrTraceCell* up = vrTraceCellAt(above, p)) {
        vrTracerNode(run, 0, y);
        vrTracerLink(up, 0, cells, 0, 2);
    } else if (vrTraceCellAt(below, p)) {
        vrTracerNode(run, 0, y);
        if (c.ul) vrTracerLink(c.ul, 0, cells, 0, 1);
    } else if (c.ul && c.dl) {
        vrTracerNode(run, 0, y);
        vrTracerLink(c.ul, 0, cells, 0, 1);
    } else if (c.ul) {
        vrTracerLink(c.ul, 0, cells, 0, 1);
    } else {
        vrTracerNode(run, 0, y);
    }
    if (vrTraceCellAt(above, s)) {
        vrTracerNode(run, n, y);
    } else if (vrTraceCellAt(below, s)) {
        vrTracerNode(run, n, y);
        if (c.ur) vrTracerLink(c.ur, 0, cells, n, 3);
    } else if (c.ur && c.dr) {
        vrTracerNode(run, n, y);
        vrTracerLink(c.ur, 0, cells, n, 3);
    } else if (!c.ur && !c.dr) {
        vrTracerNode(run, n, y);
    } else if (c.ur) {
        vrTracerNode(run, n, y);
        vrTracerLink(c.ur, 0, cells, n, 3);
    }
    for (int32_t j = 1; j <= n; j++) {
        if (VrTraceCell* up = vrTraceCellAt(above, p + j)) {
            vrTracerNode(run, j, y);
            vrTracerLink(up, 0, cells, j, 2);
        } else if (vrTraceCellAt(below, p + j)) {
            vrTracerNode(run, j, y);
        }
        vrTracerLink(cells, j - 1, cells, j, 0);
    }
}

/* A longer run touched only at its diagonal corners, or not at all. */
static void vrTraceDiagonal(VrTraceRun* run, const VrTraceContacts& c, int32_t y) {
    int32_t n = run->last - run->first;
    VrTraceCell* cells = run->cells;
    bool onlyUp = c.ul && c.ur && !c.dl && !c.dr;
    bool onlyDown = c.dl && c.dr && !c.ul && !c.ur;
    if ((!c.ul && !c.dl) || (c.ul && c.dl) || onlyUp) vrTracerNode(run, 0, y);
    if ((!c.ur && !c.dr) || (c.ur && c.dr) || onlyDown) vrTracerNode(run, n, y);
    bool leftwards;
    if (!c.ul && !c.ur) {
        leftwards = c.dl != nullptr;
    } else if (!c.ul) {
        vrTracerLink(c.ur, 0, cells, n, 3);
        leftwards = true;
    } else {
        vrTracerLink(c.ul, 0, cells, 0, 1);
        if (c.ur) vrTracerLink(c.ur, 0, cells, n, 3);
        leftwards = c.ur && !c.dr;
    }
    if (leftwards)
        for (int32_t j = n; j > 0; j--)
            vrTracerLink(cells, j, cells, j - 1, 4);
    else
        for (int32_t j = 0; j < n; j++)
            vrTracerLink(cells, j, cells, j + 1, 0);
}

namespace {

/* The runs of a row looked up left to right: each column asked for is at least the one before
 * (a row's runs are apart, and each asks from its left neighbour to its right), so the search
 * goes on from where the last one stopped.  cellAt is vrTraceCellAt's answer; firstIn the first
 * cell in columns [p, s], or null. */
struct VrTraceSeek {
    const VrTraceRun* at;
    const VrTraceRun* end;
    explicit VrTraceSeek(const VrTraceRow& row) : at(row.runs), end(row.runs + row.count) {}
    const VrTraceRun* runFrom(int32_t column) {
        while (at != end && at->last < column)
            at++;
        return at;
    }
    VrTraceCell* cellAt(int32_t column) {
        const VrTraceRun* r = runFrom(column);
        return r != end && r->first <= column ? r->cells + (column - r->first) : nullptr;
    }
    VrTraceCell* firstIn(int32_t p, int32_t s) {
        const VrTraceRun* r = runFrom(p);
        if (r == end || r->first > s) return nullptr;
        return r->cells + (std::max<int32_t>(p, r->first) - r->first);
    }
};

} // namespace

static void vrTraceRowRuns(const VrTraceRow& above, VrTraceRow& here, const VrTraceRow& below) {
    VrTraceSeek up(above), down(below);
    for (int32_t k = 0; k < here.count; k++) {
        VrTraceRun* run = &here.runs[k];
        int32_t p = run->first, s = run->last;
        VrTraceContacts c{up.cellAt(p - 1),   up.firstIn(p, s),   up.cellAt(s + 1),
                          down.cellAt(p - 1), down.firstIn(p, s), down.cellAt(s + 1)};
        if (p == s)
            vrTraceSingle(run, c, here.y);
        else if (c.u || c.d)
            vrTraceVertical(run, c, above, below, here.y);
        else
            vrTraceDiagonal(run, c, here.y);
    }
}

/* The result and the six buffers, each row's sized for the frame's width; on failure the frame
 * goes back before the report.  The buffers are not zeroed: a row's runs and cells are written
 * by vrTracePrepare before any is read, up to its count. */
static VrTrace* vrTraceStart(VrFrame* frame, VrTraceWork& work) {
    VrTrace* trace = static_cast<VrTrace*>(ZEL_callocOGMM(1, sizeof(VrTrace)));
    uint32_t width = static_cast<uint32_t>(frame->xmax - frame->xmin + 1);
    for (VrTraceRow& r : work.rows) {
        if (!trace) break;
        r.runs = static_cast<VrTraceRun*>(ZEL_heapMallocOGMM(width / 2 + 2, sizeof(VrTraceRun)));
        r.cells = r.runs ? static_cast<VrTraceCell*>(ZEL_heapMallocOGMM(width, sizeof(VrTraceCell)))
                         : nullptr;
        if (!r.cells) trace = nullptr;
    }
    if (!trace) {
        VrFrameFree(frame);
        vrTracerOutOfMemory(__LINE__);
    }
    trace->pixelCount = frame->pixelCount;
    trace->xmin = frame->xmin, trace->xmax = frame->xmax;
    trace->ymin = frame->ymin, trace->ymax = frame->ymax;
    return trace;
}

VrTrace* vrTracerScan(VrFrame* frame) {
    if (!frame) return nullptr;
    vrLinesCheckFrame(frame);
    if (frame->xmax < frame->xmin) VrInternalError("VrFrame - run outside its frame");
    vrState.trace.firstNode = vrState.trace.lastNode = nullptr;
    vrState.trace.firstChain = vrState.trace.lastChain = nullptr;
    VrTraceWork work;
    VrTrace* trace = vrTraceStart(frame, work);
    VrTraceRow *above = &work.rows[0], *here = &work.rows[1], *below = &work.rows[2];
    VrFrameRow* row = frame->firstRow;
    VrFrameRow* next = row ? row->next : nullptr;
    int32_t y = frame->ymin;
    vrTracePrepare(*above, nullptr, y - 1);
    vrTracePrepare(*here, row, y);
    for (; row; y++) {
        row = next;
        next = row ? row->next : nullptr;
        vrTracePrepare(*below, row, y + 1);
        vrTraceRowRuns(*above, *here, *below);
        std::swap(above, here);
        std::swap(here, below);
        if (!row) break;
    }
    ZEL_freeOGMM(frame);
    trace->nodes = vrState.trace.firstNode;
    trace->chains = vrState.trace.firstChain;
    vrState.trace.firstNode = vrState.trace.lastNode = nullptr;
    vrState.trace.firstChain = vrState.trace.lastChain = nullptr;
    for (const VrTraceChain* chain = trace->chains; chain; chain = chain->next)
        if (!chain->end) Err_Rtn("VrTracer - chain without an end node", VR_INTERNAL_GENERAL);
    return trace;
}

/* ---- spur pruning ---- */

static bool vrTraceFreeEnd(const VrTraceNode* node) {
    return node->chainCount == 1 && !(node->flags & VR_TRACE_NODE_MARKS);
}

namespace {

/* Where a pruned spur went on through a node of two chains: the width of its free end and the
 * chamfer length pruned so far. */
struct VrSpurRest {
    VrTraceNode* node;
    int32_t tipWidth;
    int32_t length;
};

} // namespace

/* A tip of pruned ink: where it reached and the width it had there. */
struct VrSpurTip {
    int32_t x, y, width;
};
using VrSpurTips = std::unordered_map<const VrTraceNode*, std::vector<VrSpurTip>>;

/* The pruned branch's tips pass to the node it hung from. */
static void vrTraceKeepTips(VrSpurTips* kept, const VrTraceNode* tip, const VrTraceNode* inner) {
    if (!kept) return;
    VrSpurTips& tips = *kept;
    std::vector<VrSpurTip>& to = tips[inner];
    to.push_back({tip->x, tip->y, tip->width});
    auto below = tips.find(tip);
    if (below == tips.end()) return;
    to.insert(to.end(), below->second.begin(), below->second.end());
    tips.erase(below);
}

static void vrTracerPrune(VrTrace* trace, VrTraceChain* chain) {
    for (VrTraceNode* node : {chain->start, chain->end})
        node->flags =
            static_cast<uint16_t>((node->flags & ~VR_TRACE_NODE_MARKS) | VR_TRACE_NODE_PRUNED);
    vrTracerDetachChain(trace, chain);
    vrTraceFreeChain(trace, chain);
}

/* The scan cuts a spur into chains wherever its path turns back on the rows.  On a stroke 10
 * pixels wide or more (a junction of three chains and width 50 at least) the spur is judged as
 * the whole branch from its free end: after the pass over the chains, what is left of a pruned
 * spur beyond a node of two chains goes too while the branch so far, less the width difference
 * of its ends, stays within the limit.  Without that the bumps of a jagged edge leave stubs that
 * cut a wide stroke into junction material, lost from the output; where thinner strokes meet
 * (arrow heads, stars of rays) the rest of a branch stays, as the chain-by-chain rule leaves it. */
static void vrTracerPruneSpurs(VrTrace* trace, VrSpurTips* tips) {
    int32_t limit = vrTraceIsSmall(trace) ? vrSpurLimitSmall : vrSpurLimitLarge;
    std::vector<VrSpurRest> rests;
    for (VrTraceChain* chain = trace->chains; chain;) {
        VrTraceChain* next = chain->next;
        VrTraceNode *start = chain->start, *end = chain->end;
        bool spur = (vrTraceFreeEnd(start) && end->chainCount != 1) ||
                    (vrTraceFreeEnd(end) && start->chainCount != 1);
        int32_t length = vrTraceChainLength(chain);
        if (spur && limit >= length - std::abs(start->width - end->width)) {
            bool fromStart = vrTraceFreeEnd(start);
            VrTraceNode* inner = fromStart ? end : start;
            if (inner->chainCount == 2)
                rests.push_back({inner, fromStart ? start->width : end->width, length});
            vrTraceKeepTips(tips, fromStart ? start : end, inner);
            vrTracerPrune(trace, chain);
        }
        chain = next;
    }
    for (size_t k = 0; k < rests.size(); k++) {
        VrSpurRest rest = rests[k];
        if (rest.node->chainCount != 1) continue;
        VrTraceChain* chain = rest.node->chains[0];
        VrTraceNode* other = chain->start == rest.node ? chain->end : chain->start;
        if (other == rest.node || other->chainCount == 1) continue;
        int32_t length = rest.length + vrTraceChainLength(chain);
        if (limit < length - std::abs(other->width - rest.tipWidth)) continue;
        if (other->chainCount != 3 || other->width < vrWideStroke) continue;
        vrTraceKeepTips(tips, rest.node, other);
        vrTracerPrune(trace, chain);
    }
}

void vrTracerPruneSpurs(VrTrace* trace) {
    vrTracerPruneSpurs(trace, nullptr);
}

/* ---- merging ---- */

namespace {

/* The chains of one merge in order, in direct-tier blocks kept for the whole pass. */
struct VrTraceBlockOfChains {
    VrTraceChain* chains[vrCollectionSize];
    VrTraceBlockOfChains* next;
};

VrTraceBlockOfChains* vrCollectionBlock() {
    void* block = ZEL_heapCallocOGMM(1, sizeof(VrTraceBlockOfChains));
    if (!block) vrTracerOutOfMemory(__LINE__);
    return static_cast<VrTraceBlockOfChains*>(block);
}

struct VrTraceCollection {
    VrTraceBlockOfChains* first = nullptr;
    VrTraceBlockOfChains* current = nullptr;
    int32_t count = 0; /* chains in the collection */
    ~VrTraceCollection() {
        for (VrTraceBlockOfChains* b = first; b;) {
            VrTraceBlockOfChains* next = b->next;
            ZEL_heapFreeOGMM(b);
            b = next;
        }
    }
    void clear() { count = 0, current = first; }
    void add(VrTraceChain* chain) {
        int32_t pos = count % vrCollectionSize;
        if (count == 0) {
            if (!first) first = vrCollectionBlock();
            current = first;
        } else if (pos == 0) {
            if (!current->next) current->next = vrCollectionBlock();
            current = current->next;
        }
        current->chains[pos] = chain;
        count++;
    }
    /* Calls visit for every chain in order. */
    template <typename Visit> void each(Visit visit) const {
        int32_t k = 0;
        for (VrTraceBlockOfChains* b = first; b && k < count; b = b->next)
            for (int32_t pos = 0; pos < vrCollectionSize && k < count; pos++, k++)
                visit(b->chains[pos]);
    }
};

} // namespace

static VrTraceNode* vrTraceFar(const VrTraceChain* chain, const VrTraceNode* node) {
    return chain->start == node ? chain->end : chain->start;
}

/* The chain of a two-chain node other than `chain` (the same chain for a closed chain that fills
 * both slots). */
static VrTraceChain* vrTraceOther(const VrTraceNode* node, const VrTraceChain* chain) {
    return node->chains[0] == chain ? node->chains[1] : node->chains[0];
}

/* The chains joined through two-chain nodes around `chain`, in order from the far node where
 * they begin, which is returned; the last chain's far node goes to `end`. */
static VrTraceNode* vrTraceCollect(VrTraceChain* chain, VrTraceCollection& collection,
                                   VrTraceNode** end) {
    VrTraceNode* node = chain->start;
    VrTraceChain* first = chain;
    while (node->chainCount == 2) {
        VrTraceChain* other = vrTraceOther(node, first);
        if (other == chain) break; /* a closed loop: it begins at chain's end node */
        first = other;
        node = vrTraceFar(first, node);
    }
    VrTraceNode* begin = node;
    collection.clear();
    for (VrTraceChain* c = first;;) {
        collection.add(c);
        node = vrTraceFar(c, node);
        if (node->chainCount != 2) break;
        c = vrTraceOther(node, c);
        if (c == first) break;
    }
    *end = node;
    return begin;
}

/* Appends the steps of `from` to `to` after entry `index`, reversed when `reverse`: the codes
 * turn half round and each step carries the width of the pixel it now reaches.  Returns the
 * index of the last entry. */
static int32_t vrTraceCopySteps(VrTraceChain* to, int32_t index, const VrTraceChain* from,
                                bool reverse) {
    if (!reverse) {
        VrTraceCursor c = vrTraceFirst(from);
        for (int32_t k = 1; k <= from->steps; k++) {
            vrTraceForward(c);
            vrTraceAppend(to, ++index, c.entry().code, c.entry().width);
        }
        return index;
    }
    VrTraceCursor c = vrTraceLast(from);
    for (int32_t k = from->steps; k > 0; k--) {
        uint16_t code = static_cast<uint16_t>((c.entry().code + 4) & 7);
        vrTraceBackward(c);
        vrTraceAppend(to, ++index, code, c.entry().width);
    }
    return index;
}

/* One chain in place of the collection, at the head of the chain list; the collected chains
 * are marked for the walk to pass over. */
static VrTraceChain* vrTraceJoin(VrTrace* trace, const VrTraceCollection& collection,
                                 VrTraceNode* begin, VrTraceNode* end) {
    VrTraceChain* merged = vrTraceMakeChain(begin);
    VrTraceNode* node = begin;
    VrTraceChain *first = nullptr, *last = nullptr;
    int32_t index = 0;
    collection.each([&](VrTraceChain* c) {
        bool reverse = c->start != node;
        index = vrTraceCopySteps(merged, index, c, reverse);
        node = reverse ? c->start : c->end;
        merged->steps += c->steps;
        merged->orthogonalSteps += c->orthogonalSteps;
        c->flags |= vrChainMerged;
        if (!first) first = c;
        last = c;
    });
    merged->end = end;
    vrTraceReplaceSlot(begin, first, merged);
    vrTraceReplaceSlot(end, last, merged);
    merged->next = trace->chains;
    if (trace->chains) trace->chains->prev = merged;
    trace->chains = merged;
    return merged;
}

void vrTracerMergeChains(VrTrace* trace) {
    VrTraceCollection collection;
    for (VrTraceChain* chain = trace->chains; chain;) {
        VrTraceNode* end = nullptr;
        VrTraceNode* begin = vrTraceCollect(chain, collection, &end);
        if (collection.count < 2) {
            chain = chain->next;
            continue;
        }
        vrTraceJoin(trace, collection, begin, end);
        VrTraceChain* next = chain->next;
        while (next && (next->flags & vrChainMerged))
            next = next->next;
        collection.each([&](VrTraceChain* c) {
            vrTracerDetachChain(trace, c);
            vrTraceFreeChain(trace, c);
        });
        chain = next;
    }
}

/* ---- bumps ---- */

/* How far a bump's ink may reach past the disc of the junction it hangs from, in distance
 * units: two pixels, a jittered edge's run ends moved by one each way. */
static constexpr int32_t vrBumpReach = 20;
/* Junction width of the narrowest stroke judged, 5 pixels: a stub of two pixels on a thinner
 * stroke is a tick of the drawing. */
static constexpr int32_t vrBumpStrokeMin = 25;

/* True when the chain's pixels, and the tips pruned beyond its far end, lie with their own
 * discs inside the junction's disc grown by vrBumpReach. */
static bool vrTraceInsideDisc(const VrTraceChain* chain, const VrTraceNode* junction,
                              const std::vector<VrSpurTip>* tips, int32_t disc) {
    auto outside = [&](int32_t x, int32_t y, int32_t width) {
        double far = 10 * std::hypot(x - junction->x, y - junction->y);
        return far + width - disc > vrBumpReach;
    };
    int32_t x = chain->start->x, y = chain->start->y;
    if (outside(x, y, chain->start->width)) return false;
    VrTraceCursor c = vrTraceFirst(chain);
    for (int32_t k = 1; k <= chain->steps; k++) {
        vrTraceForward(c);
        uint16_t code = c.entry().code & 7;
        x += vrTraceStepX[code], y += vrTraceStepY[code];
        if (outside(x, y, c.entry().width & VR_TRACE_WIDTH)) return false;
    }
    if (tips)
        for (const VrSpurTip& t : *tips)
            if (outside(t.x, t.y, t.width)) return false;
    return true;
}

static int32_t vrTraceMeanWidth(const VrTraceChain* chain) {
    int64_t sum = 0;
    VrTraceCursor c = vrTraceFirst(chain);
    for (int32_t k = 1; k <= chain->steps; k++) {
        vrTraceForward(c);
        sum += c.entry().width & VR_TRACE_WIDTH;
    }
    return chain->steps ? static_cast<int32_t>(sum / chain->steps) : 0;
}

/* True when a stroke about as wide as `junction` runs on from `at`, other than by `from`,
 * through the junctions it meets, for `need` more pixels: its first chain three quarters as wide
 * as the junction on the mean, those beyond at least half, as a jittered edge wobbles.  A node
 * of two chains is a junction whose bump went and whose chains are not merged yet. */
static bool vrTraceStrokeRuns(const VrTraceNode* junction, const VrTraceNode* at,
                              const VrTraceChain* from, int32_t need, int32_t depth) {
    for (int32_t k = 0; k < at->chainCount; k++) {
        const VrTraceChain* c = at->chains[k];
        if (c == from) continue;
        int32_t mean = vrTraceMeanWidth(c);
        if (depth ? 2 * mean < junction->width : 4 * mean < 3 * junction->width) continue;
        if (c->steps >= need) return true;
        const VrTraceNode* far = c->start == at ? c->end : c->start;
        if (far != at && far->chainCount >= 2 && depth < 6 &&
            vrTraceStrokeRuns(junction, far, c, need - c->steps, depth + 1))
            return true;
    }
    return false;
}

/* True when the junction lies on a stroke of its own width that runs on from it, other than by
 * `branch`, for twice that width: not in a blob (an arrow head) on a thin stroke, whose corners
 * reach as little past its disc as a bump does.  A head is wide for about as long as it is wide,
 * and a scan leaves it as junctions a pixel or two apart joined by short wide links: taken for a
 * stroke, they let a clean head 15 pixels long lose a rear corner, and a jittered head 12 pixels
 * wide lose every side bump and come out as a line 3 pixels wide. */
static bool vrTraceOnOwnStroke(const VrTraceNode* junction, const VrTraceChain* branch) {
    /* the distance value is half the width in tenths of a pixel */
    return vrTraceStrokeRuns(junction, junction, branch, 2 * junction->width / 5, 0);
}

/* The chain from the junction to a free end or a stub, when it is a bump of the stroke. */
static bool vrTraceBumpAt(const VrTraceNode* junction, const VrTraceChain* chain,
                          const VrSpurTips& tips) {
    const VrTraceNode* tip = chain->start == junction ? chain->end : chain->start;
    if (tip == junction || tip->chainCount != 1) return false;
    auto below = tips.find(tip);
    /* the disc first: it leaves a long chain at its first pixel, the widths walk every one */
    return vrTraceInsideDisc(chain, junction, below == tips.end() ? nullptr : &below->second,
                             junction->width) &&
           vrTraceOnOwnStroke(junction, chain);
}

/* The edge of a stroke scanned unsteadily grows branches longer than the chain-by-chain limit
 * (24 to 36 units where it is 20), or stubs whose two short tips that limit took: each makes a
 * junction, and a stroke cut by junctions a few pixels apart is taken for junction material and
 * lost (an 8-pixel line ended 13 pixels short).  A branch from a free end or a stub to a
 * junction on a stroke as wide, whose ink stays within the junction's disc grown by two pixels,
 * is no stroke of the drawing and goes.  Returns whether any went. */
static bool vrTracerTrimBumps(VrTrace* trace, VrSpurTips& tips) {
    std::vector<VrTraceNode*> junctions;
    for (VrTraceNode* n = trace->nodes; n; n = n->next)
        if (n->chainCount >= 3 && n->width >= vrBumpStrokeMin) junctions.push_back(n);
    bool any = false;
    for (VrTraceNode* junction : junctions) {
        VrTraceChain* bumps[VR_TRACE_SLOTS];
        int32_t count = 0;
        for (int32_t k = 0; k < junction->chainCount; k++)
            if (vrTraceBumpAt(junction, junction->chains[k], tips))
                bumps[count++] = junction->chains[k];
        if (count == junction->chainCount) count--; /* a dot keeps a chain */
        for (int32_t k = 0; k < count; k++) {
            VrTraceChain* c = bumps[k];
            vrTraceKeepTips(&tips, c->start == junction ? c->end : c->start, junction);
            vrTracerPrune(trace, c);
            any = true;
        }
    }
    return any;
}

/* ---- spurs of a jittered edge ---- */

/* The distance value of a pixel at the edge of the ink. */
static constexpr int32_t vrEdgeWidth = 10;
/* Steps of a chain from a junction that give its heading there. */
static constexpr int32_t vrHeadingSteps = 6;
/* Two chains whose headings from a junction are this far apart or more (cosine -0.866: 150
 * degrees) continue each other through it. */
static constexpr double vrContinueCos = -0.866;

/* Where the chain goes from `node` over its first few steps. */
static void vrTraceHeading(const VrTraceChain* chain, const VrTraceNode* node, int32_t* hx,
                           int32_t* hy) {
    int32_t n = std::min(chain->steps, vrHeadingSteps), x = 0, y = 0;
    if (chain->start == node) {
        VrTraceCursor c = vrTraceFirst(chain);
        for (int32_t k = 0; k < n; k++) {
            vrTraceForward(c);
            x += vrTraceStepX[c.entry().code & 7], y += vrTraceStepY[c.entry().code & 7];
        }
    } else {
        VrTraceCursor c = vrTraceLast(chain);
        for (int32_t k = 0; k < n; k++, vrTraceBackward(c))
            x -= vrTraceStepX[c.entry().code & 7], y -= vrTraceStepY[c.entry().code & 7];
    }
    *hx = x, *hy = y;
}

/* Steps a stroke runs on both ways from a bump's junction. */
static constexpr int32_t vrRunOnSteps = 8;

/* True when the skeleton runs on from `node` along `chain` for `need` steps, through the
 * junctions it meets (another bump's, a pixel or two on). */
static bool vrTraceRunsOn(const VrTraceChain* chain, const VrTraceNode* node, int32_t need,
                          int32_t depth) {
    if (chain->steps >= need) return true;
    const VrTraceNode* far = chain->start == node ? chain->end : chain->start;
    if (far == node || far->chainCount < 3 || depth >= 4) return false;
    for (int32_t k = 0; k < far->chainCount; k++)
        if (far->chains[k] != chain &&
            vrTraceRunsOn(far->chains[k], far, need - chain->steps, depth + 1))
            return true;
    return false;
}

/* The spur among the three chains of `junction` that a jittered edge left, or null: a chain to
 * a free end (or to what an earlier pruning left of a branch) whose ink stays within the stroke's
 * own half width and two pixels from the junction, while the other two chains run on from it in
 * nearly opposite directions, one stroke through the junction. */
static VrTraceChain* vrTraceJitterSpur(const VrTraceNode* junction, const VrSpurTips& tips) {
    VrTraceChain* spur = nullptr;
    for (int32_t k = 0; k < 3; k++) {
        VrTraceChain* s = junction->chains[k];
        const VrTraceChain* a = junction->chains[(k + 1) % 3];
        const VrTraceChain* b = junction->chains[(k + 2) % 3];
        const VrTraceNode* tip = s->start == junction ? s->end : s->start;
        if (tip == junction || tip->chainCount != 1 || a == b) continue;
        if (a->start == a->end || b->start == b->end) continue;
        /* one stroke: about as wide on both sides (a head's corner stands where a thin shaft
         * meets a wide head), running on both ways (a glyph's short leg or crossbar ends soon);
         * the wider strokes' bumps are vrTracerTrimBumps' */
        int32_t wa = vrTraceMeanWidth(a), wb = vrTraceMeanWidth(b);
        int32_t stroke = std::min(wa, wb);
        if (stroke >= vrBumpStrokeMin || std::max(wa, wb) >= 2 * stroke) continue;
        /* the edge's own pixel (width 10) at the tip is the bump, not ink beyond it */
        auto below = tips.find(tip);
        if (!vrTraceInsideDisc(s, junction, below == tips.end() ? nullptr : &below->second,
                               stroke + vrEdgeWidth))
            continue;
        if (!vrTraceRunsOn(a, junction, vrRunOnSteps, 0) ||
            !vrTraceRunsOn(b, junction, vrRunOnSteps, 0))
            continue;
        int32_t ax, ay, bx, by;
        vrTraceHeading(a, junction, &ax, &ay);
        vrTraceHeading(b, junction, &bx, &by);
        double cosine = (ax * bx + ay * by) / (std::hypot(ax, ay) * std::hypot(bx, by));
        if (!(cosine <= vrContinueCos)) continue;
        if (spur) return nullptr; /* two spurs: which one the stroke runs through is unclear */
        spur = s;
    }
    return spur;
}

/* A thin stroke scanned unsteadily (run ends moved by a pixel) keeps bumps of its edge as spurs
 * of two or three steps, past the tracer's limit of two pixels: each makes a junction of three
 * chains that cuts the stroke, and a bend cut into chains of one chord each grows no arc.  A
 * spur whose ink stays within the stroke's half width and two pixels of a junction where the
 * stroke runs straight on goes, and the stroke is traced as one chain.  Returns whether any
 * went. */
static bool vrTracerTrimJitterSpurs(VrTrace* trace, VrSpurTips& tips) {
    if (vrTraceIsSmall(trace)) return false; /* its branches and corners are its drawing */
    std::vector<VrTraceNode*> junctions;
    for (VrTraceNode* n = trace->nodes; n; n = n->next)
        if (n->chainCount == 3) junctions.push_back(n);
    bool any = false;
    for (VrTraceNode* junction : junctions) {
        if (junction->chainCount != 3) continue;
        VrTraceChain* spur = vrTraceJitterSpur(junction, tips);
        if (!spur) continue;
        vrTraceKeepTips(&tips, spur->start == junction ? spur->end : spur->start, junction);
        vrTracerPrune(trace, spur);
        any = true;
    }
    return any;
}

VrTrace* VrTracer(VrFrame* frame) {
    VrTrace* trace = vrTracerScan(frame);
    if (!trace) return nullptr;
    /* without a junction there is nothing to trim, and the tips need not be kept */
    bool judged = false;
    for (const VrTraceNode* n = trace->nodes; n && !judged; n = n->next)
        judged = n->chainCount >= 3;
    VrSpurTips tips;
    vrTracerPruneSpurs(trace, judged ? &tips : nullptr);
    vrTracerMergeChains(trace);
    if (judged && vrTracerTrimBumps(trace, tips)) vrTracerMergeChains(trace);
    if (judged)
        for (int32_t round = 0; round < 4 && vrTracerTrimJitterSpurs(trace, tips); round++)
            vrTracerMergeChains(trace);
    return trace;
}
