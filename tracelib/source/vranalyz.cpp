/*
 * vranalyz.cpp - the analyser: which stretches of a traced chain are line and which junction.
 *
 *   VrAnalyzer.
 *
 * Small objects are all line; objects below 50 x 50 pixels are decided chain by chain from the
 * widths of their ends.  Otherwise every chain's widths, as whole pixels of half-width
 * ((w + 5) / 10), go into a histogram in order of first appearance; its mode is the chain's line
 * width when it is common enough and not wider than half the line limit, and the window
 * [mode - 2, mode + 1] around it decides line from junction.  Runs of steady width inside the
 * window set break marks where the chain enters and leaves them; near a junction node the marks
 * are moved out to 72 % of the node's width; then the entries next to each break that still
 * belong to the junction get their width marked.
 *
 * The histogram starts with room for 366 pairs and grows, so that a chain of many distinct
 * widths (a long blob edge) keeps them all instead of running past its table.
 */
#include <algorithm>
#include <cstdlib>

#include "vrfatal.h"
#include "vrstate.h"

static constexpr const char vrAnalyzerSource[] = "tracelib/source/vranalyz";
static constexpr const char vrAnalyzerMemory[] = "VrAnalyzer - Insufficient memory";
static constexpr int32_t vrHistogramRoom = 366; /* pairs at first; more when a chain needs them */
static constexpr int32_t vrSmallObject = 50;
static constexpr int32_t vrCommonCount = 3;    /* a mode must be seen more often than this */
static constexpr int32_t vrJunctionReach = 72; /* percent of a node's width that is junction */
static constexpr int32_t vrJunctionMinimum = 14;

static int32_t vrWidthOf(const VrTraceEntry& e) {
    return e.width & VR_TRACE_WIDTH;
}

static int32_t vrValueOf(const VrTraceEntry& e) {
    return (vrWidthOf(e) + 5) / 10;
}

static bool vrIsBreak(const VrTraceEntry& e) {
    return (e.code & VR_TRACE_MARK) != 0;
}

static void vrSetType(VrTraceChain* chain, int32_t type) {
    chain->flags =
        static_cast<uint16_t>((chain->flags & ~VR_TRACE_TYPE_MASK) | (type << VR_TRACE_TYPE_SHIFT));
}

/* Sets a break mark and counts it. */
static void vrMarkBreak(VrTraceEntry& e) {
    e.code |= VR_TRACE_MARK;
    vrState.trace.breakCount++;
}

namespace {

struct VrWidthCount {
    int32_t value;
    int32_t count;
};

/* The (value, count) pairs of one chain in order of first appearance, from the direct tier.
 * `slot` finds a value's pair (its index + 1, 0 for none): every entry of a chain is counted,
 * and looking along the pairs for each cost more than the rest of the count. */
struct VrHistogram {
    static constexpr int32_t values = (VR_TRACE_WIDTH + 5) / 10 + 1;
    VrWidthCount* pairs = nullptr;
    int32_t size = 0;
    int32_t room = 0;
    int32_t* slot = nullptr;
    ~VrHistogram() {
        ZEL_heapFreeOGMM(pairs);
        ZEL_heapFreeOGMM(slot);
    }
    void start() {
        if (!slot) {
            slot = static_cast<int32_t*>(ZEL_heapCallocOGMM(values, sizeof(int32_t)));
            if (!slot) vrFatalReport(vrAnalyzerSource, __LINE__, VR_ERR_MEMORY, vrAnalyzerMemory);
        }
        for (int32_t k = 0; k < size; k++)
            slot[pairs[k].value] = 0;
        size = 0;
    }

    void grow(int32_t to) {
        void* block = ZEL_heapCallocOGMM(static_cast<uint32_t>(to), sizeof(VrWidthCount));
        if (!block) vrFatalReport(vrAnalyzerSource, __LINE__, VR_ERR_MEMORY, vrAnalyzerMemory);
        VrWidthCount* bigger = static_cast<VrWidthCount*>(block);
        std::copy(pairs, pairs + size, bigger);
        ZEL_heapFreeOGMM(pairs);
        pairs = bigger;
        room = to;
    }
    void add(int32_t value, int32_t n) {
        int32_t& at = slot[value];
        if (at) {
            pairs[at - 1].count += n;
            return;
        }
        if (size == room) grow(2 * room);
        pairs[size++] = VrWidthCount{value, n};
        at = size;
    }
    /* The first of the pairs with the largest count. */
    const VrWidthCount& mode() const {
        int32_t best = 0;
        for (int32_t k = 1; k < size; k++)
            if (pairs[k].count > pairs[best].count) best = k;
        return pairs[best];
    }
    int32_t countIn(int32_t lo, int32_t hi) const {
        int32_t n = 0;
        for (int32_t k = 0; k < size; k++)
            if (pairs[k].value >= lo && pairs[k].value <= hi) n += pairs[k].count;
        return n;
    }
};

/* A run of entries inside the width window while the flat runs are looked for. */
struct VrFlatRun {
    VrTraceCursor first;
    VrTraceCursor last;
    int64_t length; /* chamfer length of its steps after the first entry */
};

} // namespace

/* A run ends (at `stop`, or at the chain's end when stop is null): when it is flat, a break
 * goes where it begins, unless it begins the chain, which then starts with a line, and another
 * where it ends. */
static void vrEndFlatRun(VrTraceChain* chain, const VrFlatRun& run, const VrTraceCursor* stop) {
    if (run.length == 0) return;
    int64_t rise = std::abs(vrWidthOf(run.first.entry()) - vrWidthOf(run.last.entry()));
    if (rise * 10 / run.length >= 3) return;
    if (run.first.index == 0) {
        vrSetType(chain, VR_CHAIN_LINE_FIRST);
    } else {
        VrTraceCursor at = run.first;
        if (vrIsBreak(at.entry())) vrTraceForward(at);
        vrMarkBreak(at.entry());
    }
    if (stop) vrMarkBreak(stop->entry().code > 0 ? stop->entry() : run.last.entry());
}

/* Block by block, each width against the window's bounds: an entry's value is within [lo, hi]
 * exactly when its width is within [10 lo - 5, 10 hi + 4], so no entry is divided. */
static void vrFlatRuns(VrTraceChain* chain, int32_t lo, int32_t hi) {
    const int32_t least = 10 * lo - 5, most = 10 * hi + 4;
    VrFlatRun run{};
    bool open = false;
    int32_t index = 0;
    for (VrTraceBlock* block = chain->firstBlock;; block = block->next)
        for (int32_t pos = 0; pos < VR_TRACE_BLOCK_ENTRIES; pos++, index++) {
            const VrTraceEntry& e = block->entries[pos];
            const int32_t width = vrWidthOf(e);
            if (width >= least && width <= most) {
                if (!open)
                    run = VrFlatRun{{block, pos, index}, {block, pos, index}, 0};
                else
                    run.last = {block, pos, index}, run.length += vrTraceStepLength(e.code);
                open = true;
            } else if (open) {
                /* a copy: with its address taken, the cursor would live in memory, and every
                 * copy into the run above would stall on its freshly stored fields */
                const VrTraceCursor stop{block, pos, index};
                vrEndFlatRun(chain, run, &stop);
                open = false;
            }
            if (index == chain->steps) {
                if (open) vrEndFlatRun(chain, run, nullptr);
                return;
            }
        }
}

static int32_t vrJunctionLength(int32_t width) {
    return std::max(width * vrJunctionReach / 100, vrJunctionMinimum);
}

/* The start of a chain that leaves a junction is junction material up to 72 % of the node's
 * width: marks inside that reach go, and one break is put at its last entry when the marks left
 * would not switch to line there. */
static void vrJunctionStart(VrTraceChain* chain) {
    int32_t reach = vrJunctionLength(chain->start->width);
    int32_t walked = 0, cleared = 0;
    VrTraceCursor inside = vrTraceFirst(chain); /* the last entry within the reach */
    for (VrTraceCursor c = inside; c.index < chain->steps;) {
        vrTraceForward(c);
        VrTraceEntry& e = c.entry();
        walked += vrTraceStepLength(e.code);
        if (walked > reach) break;
        if (vrIsBreak(e)) {
            e.code &= static_cast<uint16_t>(~VR_TRACE_MARK);
            cleared++;
            vrState.trace.breakCount--;
        }
        inside = c;
    }
    bool junctionFirst = vrTraceChainType(chain) == VR_CHAIN_JUNCTION_FIRST;
    if (junctionFirst == (cleared % 2 == 1)) vrMarkBreak(inside.entry());
    vrSetType(chain, VR_CHAIN_JUNCTION_FIRST);
}

/* The same at the end node, walking back from the last entry; the wanted parity of the marks
 * comes from the count of the marks set in the chain. */
static void vrJunctionEnd(VrTraceChain* chain) {
    int32_t parity = vrState.trace.breakCount & 1;
    int32_t wanted = vrTraceChainType(chain) == VR_CHAIN_JUNCTION_FIRST ? parity : 1 - parity;
    int32_t reach = vrJunctionLength(chain->end->width);
    int32_t walked = 0, cleared = 0;
    VrTraceCursor c = vrTraceLast(chain);
    for (; c.index > 0; vrTraceBackward(c)) {
        VrTraceEntry& e = c.entry();
        if (vrIsBreak(e)) {
            e.code &= static_cast<uint16_t>(~VR_TRACE_MARK);
            cleared++;
            vrState.trace.breakCount--;
        }
        walked += vrTraceStepLength(e.code);
        if (walked > reach) break;
    }
    if ((cleared % 2 == 1) != (wanted == 1)) vrMarkBreak(c.entry());
}

static bool vrHasBreak(const VrTraceChain* chain) {
    int32_t index = 0;
    for (const VrTraceBlock* block = chain->firstBlock;; block = block->next)
        for (int32_t pos = 0; pos < VR_TRACE_BLOCK_ENTRIES; pos++, index++) {
            if (index > 0 && vrIsBreak(block->entries[pos])) return true;
            if (index == chain->steps) return false;
        }
}

/* Junction to line at the break m: walking back, the entries short of the widest one since the
 * previous break, and within m's own width, are inside the junction. */
static void vrJunctionToLine(VrTraceCursor m, const VrTraceCursor& previous) {
    int32_t widest = 0;
    for (VrTraceCursor c = m; c.index > previous.index;) {
        vrTraceBackward(c);
        if (c.index > 0) widest = std::max(widest, vrWidthOf(c.entry()));
    }
    int32_t reach = vrWidthOf(m.entry());
    int32_t walked = 0;
    for (VrTraceCursor c = m; c.index > 0;) {
        walked += vrTraceStepLength(c.entry().code);
        vrTraceBackward(c);
        VrTraceEntry& e = c.entry();
        if (c.index == 0 || vrIsBreak(e) || vrWidthOf(e) == widest || walked > reach) break;
        e.width |= VR_TRACE_MARK;
    }
}

/* Line to junction at the break m: m and the entries after it are inside the junction up to
 * the widest entry before the next break, within the width of the line before m. */
static void vrLineToJunction(const VrTraceChain* chain, VrTraceCursor m) {
    int32_t here = vrWidthOf(m.entry());
    int32_t widest = here;
    for (VrTraceCursor c = m; c.index < chain->steps;) {
        vrTraceForward(c);
        if (vrIsBreak(c.entry())) break;
        widest = std::max(widest, vrWidthOf(c.entry()));
    }
    if (here == widest) return;
    VrTraceCursor before = m;
    vrTraceBackward(before);
    int32_t reach = vrWidthOf(before.entry());
    m.entry().width |= VR_TRACE_MARK;
    VrTraceCursor last = m;
    int32_t walked = 0;
    for (VrTraceCursor c = m;;) {
        if (c.index == chain->steps) {
            last.entry().width &= static_cast<uint16_t>(~VR_TRACE_MARK);
            return;
        }
        vrTraceForward(c);
        VrTraceEntry& e = c.entry();
        if (vrIsBreak(e)) {
            last.entry().width &= static_cast<uint16_t>(~VR_TRACE_MARK);
            return;
        }
        walked += vrTraceStepLength(e.code);
        if (vrWidthOf(e) == widest || walked > reach) return;
        e.width |= VR_TRACE_MARK;
        last = c;
    }
}

/* The breaks alternate, from junction to line first in a chain that starts with junction
 * material, from line to junction first in one that starts with a line. */
static void vrJunctionWidths(VrTraceChain* chain) {
    bool toLine = vrTraceChainType(chain) == VR_CHAIN_JUNCTION_FIRST;
    VrTraceCursor previous = vrTraceFirst(chain);
    VrTraceCursor c = previous;
    for (int32_t k = 1; k <= chain->steps; k++) {
        vrTraceForward(c);
        if (!vrIsBreak(c.entry())) continue;
        if (toLine)
            vrJunctionToLine(c, previous);
        else
            vrLineToJunction(chain, c);
        toLine = !toLine;
        previous = c;
    }
}

static void vrAnalyzeChain(VrTraceChain* chain, VrHistogram& histogram, int32_t maxLineWidth) {
    vrState.trace.breakCount = 0;
    if (chain->start->width + chain->end->width >= vrTraceChainLength(chain)) {
        vrSetType(chain, VR_CHAIN_JUNCTION);
        return;
    }
    histogram.start();
    /* Equal values in a row are counted in a register and added as one: a chain's widths hold
     * for long stretches, and adding each to its pair in memory waited on the add before. */
    int32_t index = 0, value = -1, same = 0;
    for (const VrTraceBlock* block = chain->firstBlock; index <= chain->steps; block = block->next)
        for (int32_t pos = 0; pos < VR_TRACE_BLOCK_ENTRIES && index <= chain->steps;
             pos++, index++) {
            if (!vrWidthOf(block->entries[pos])) continue;
            const int32_t v = vrValueOf(block->entries[pos]);
            if (v != value) {
                if (same) histogram.add(value, same);
                value = v, same = 0;
            }
            same++;
        }
    if (same) histogram.add(value, same);
    vrSetType(chain, VR_CHAIN_JUNCTION_FIRST);
    const VrWidthCount& mode = histogram.mode();
    if (mode.count <= vrCommonCount || mode.value > maxLineWidth / 2) {
        vrSetType(chain, VR_CHAIN_JUNCTION);
        return;
    }
    int32_t lo = std::max(mode.value - 2, 0), hi = mode.value + 1;
    if (histogram.countIn(lo, hi) / 2 < mode.value) {
        vrSetType(chain, VR_CHAIN_JUNCTION);
        return;
    }
    vrFlatRuns(chain, lo, hi);
    if (chain->start->chainCount != 2) {
        if (chain->start->chainCount != 1) vrJunctionStart(chain);
        if (chain->end->chainCount != 1) vrJunctionEnd(chain);
    }
    if (vrTraceChainType(chain) == VR_CHAIN_JUNCTION_FIRST && !vrHasBreak(chain))
        vrSetType(chain, VR_CHAIN_JUNCTION);
    if (vrTraceChainType(chain) != VR_CHAIN_JUNCTION) vrJunctionWidths(chain);
}

VrTrace* VrAnalyzer(VrTrace* trace, const vrRecogParam* param) {
    if (!trace || !trace->chains) return trace;
    if (!param) VrInternalError("VrAnalyzer - no recognition parameters");
    int32_t w = trace->xmax - trace->xmin, h = trace->ymax - trace->ymin;
    if (w < param->smallMax && h < param->smallMax) {
        for (VrTraceChain* chain = trace->chains; chain; chain = chain->next)
            vrSetType(chain, VR_CHAIN_LINE_FIRST);
        return trace;
    }
    if (w < vrSmallObject && h < vrSmallObject) {
        for (VrTraceChain* chain = trace->chains; chain; chain = chain->next) {
            int32_t most = 10 * chain->steps;
            bool thin = chain->start->width < most && chain->end->width < most;
            vrSetType(chain, thin ? VR_CHAIN_LINE_FIRST : VR_CHAIN_JUNCTION);
        }
        return trace;
    }
    VrHistogram histogram;
    histogram.grow(vrHistogramRoom);
    for (VrTraceChain* chain = trace->chains; chain; chain = chain->next)
        vrAnalyzeChain(chain, histogram, param->maxLineWidth);
    return trace;
}
