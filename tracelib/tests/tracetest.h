/*
 * tracetest.h - fixtures and an independent walker for the tracer and analyser tests.
 *
 * Skeletons are the values of their pixels row by row, from grids drawn as text ('#' a width
 * of 10, a digit d a width of 10 d) or from a thinned frame.  Traces are read straight from their
 * blocks (not through the library's cursors) into plain views: nodes as "x,y w<width> c<chains>",
 * chains as "x,y <codes> x,y".  The walker checks that a trace is well formed against the skeleton
 * it came from: lists linked both ways, every node's slots exactly the chains that start or end
 * there, every step a move to an 8-neighbouring skeleton pixel carrying that pixel's value, every
 * chain ending on its end node, the entries closed by a zero width; and it counts how often each
 * skeleton pixel is covered by a node or a chain's inner pixel.
 */
#ifndef ZELRAST_TRACELIB_TESTS_TRACETEST_H
#define ZELRAST_TRACELIB_TESTS_TRACETEST_H

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "skeltest.h"
#include "vrtrace.h"

namespace trace {

using Grid = std::vector<std::vector<int>>;

constexpr int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};

/* A skeleton: its pixels row by row, each row's (column, value) pairs by column, numbered in
 * that order so that a count per pixel is a plain array. */
struct Skeleton {
    int y0 = 0;
    std::vector<std::vector<std::pair<int, int>>> rows;
    std::vector<int> start; /* number of each row's first pixel, and the total last */

    Skeleton(int firstRow = 0, int rowCount = 0) : y0(firstRow), rows(rowCount) {}
    /* The non-zero cells of a grid. */
    explicit Skeleton(const std::vector<std::vector<int>>& g) : Skeleton(0, (int)g.size()) {
        for (int y = 0; y < (int)g.size(); y++)
            for (int x = 0; x < (int)g[y].size(); x++)
                if (g[y][x]) add(x, y, g[y][x]);
        seal();
    }
    /* Pixels go in by column within each row. */
    void add(int x, int y, int value) { rows[y - y0].push_back({x, value}); }
    void seal() {
        start.assign(1, 0);
        for (const auto& r : rows)
            start.push_back(start.back() + (int)r.size());
    }
    int size() const { return start.empty() ? 0 : start.back(); }
    /* The pixel's number, or -1 off the skeleton. */
    int index(int x, int y) const {
        if (y < y0 || y >= y0 + (int)rows.size()) return -1;
        const auto& r = rows[y - y0];
        auto it = std::lower_bound(r.begin(), r.end(), std::make_pair(x, 0));
        return it != r.end() && it->first == x ? start[y - y0] + int(it - r.begin()) : -1;
    }
    int at(int x, int y) const {
        int k = index(x, y);
        return k < 0 ? 0 : valueOf(k);
    }
    int valueOf(int k) const {
        int r = int(std::upper_bound(start.begin(), start.end(), k) - start.begin()) - 1;
        return rows[r][k - start[r]].second;
    }
    std::string where(int k) const {
        int r = int(std::upper_bound(start.begin(), start.end(), k) - start.begin()) - 1;
        return std::to_string(rows[r][k - start[r]].first) + "," + std::to_string(y0 + r);
    }
};

/* Widths from text: '.' white, '#' 10, a digit d 10 d. */
inline Grid widths(const std::vector<std::string>& rows) {
    Grid g;
    for (const std::string& r : rows) {
        g.emplace_back();
        for (char c : r)
            g.back().push_back(c == '#' ? 10 : (c >= '1' && c <= '9') ? 10 * (c - '0') : 0);
    }
    return g;
}

/* The skeleton of a frame: its non-zero values. */
inline Skeleton skeletonOf(const VrFrame* f) {
    Skeleton sk(f->ymin, f->ymax - f->ymin + 1);
    int y = f->ymin;
    for (const VrFrameRow* r = f->firstRow; r; r = r->next, y++)
        for (int k = 0; k < r->runCount; k++) {
            const VrFrameRun& run = r->runs[k];
            for (int p = 0; run.values && p < run.length; p++)
                if (run.values[p]) sk.add(run.first + p, y, run.values[p]);
        }
    sk.seal();
    return sk;
}

/* The entries of a chain read block by block: (code, width) pairs, the start entry first. */
inline std::vector<VrTraceEntry> entriesOf(const VrTraceChain* c) {
    std::vector<VrTraceEntry> out;
    int k = 0;
    for (const VrTraceBlock* b = c->firstBlock; b && k <= c->steps; b = b->next)
        for (int pos = 0; pos < VR_TRACE_BLOCK_ENTRIES && k <= c->steps; pos++, k++)
            out.push_back(b->entries[pos]);
    return out;
}

inline std::string codesOf(const VrTraceChain* c) {
    std::string s;
    std::vector<VrTraceEntry> e = entriesOf(c);
    for (size_t k = 1; k < e.size(); k++)
        s += static_cast<char>('0' + (e[k].code & 7));
    return s;
}

inline std::vector<std::string> chainsOf(const VrTrace* t) {
    std::vector<std::string> out;
    for (const VrTraceChain* c = t->chains; c; c = c->next) {
        std::ostringstream s;
        s << c->start->x << "," << c->start->y << " " << codesOf(c) << " " << c->end->x << ","
          << c->end->y;
        out.push_back(s.str());
    }
    return out;
}

inline std::vector<std::string> nodesOf(const VrTrace* t) {
    std::vector<std::string> out;
    for (const VrTraceNode* n = t->nodes; n; n = n->next) {
        std::ostringstream s;
        s << n->x << "," << n->y << " w" << n->width << " c" << n->chainCount;
        out.push_back(s.str());
    }
    return out;
}

inline int chainCount(const VrTrace* t) {
    int n = 0;
    for (const VrTraceChain* c = t->chains; c; c = c->next)
        n++;
    return n;
}

/* The pixels of a chain from its start node to its end node, by their numbers. */
inline std::vector<int> pixelsOf(const VrTraceChain* c, const Skeleton& sk) {
    int x = c->start->x, y = c->start->y;
    std::vector<int> out{sk.index(x, y)};
    std::vector<VrTraceEntry> e = entriesOf(c);
    for (size_t k = 1; k < e.size(); k++) {
        int code = e[k].code & 7;
        x += dx[code], y += dy[code];
        out.push_back(sk.index(x, y));
    }
    return out;
}

/* How often each skeleton pixel is covered: nodes, and the pixels of chains between their
 * nodes. */
using Coverage = std::vector<int>;

/* Checks the trace against the skeleton; `scanCodes` admits only the codes the scan makes. */
inline testing::AssertionResult wellFormed(const VrTrace* t, const Skeleton& sk, Coverage* cover,
                                           bool scanCodes) {
    auto fail = [](auto... parts) {
        std::ostringstream s;
        ((s << parts), ...);
        return testing::AssertionFailure() << s.str();
    };
    if (cover) cover->assign(sk.size(), 0);
    std::set<const VrTraceNode*> nodes;
    const VrTraceNode* prevNode = nullptr;
    for (const VrTraceNode* n = t->nodes; n; prevNode = n, n = n->next) {
        if (n->prev != prevNode) return fail("node ", n->x, ",", n->y, " badly linked");
        if (!nodes.insert(n).second) return fail("node list loops");
        if (sk.at(n->x, n->y) == 0) return fail("node ", n->x, ",", n->y, " off the skeleton");
        if (n->width != sk.at(n->x, n->y)) return fail("node ", n->x, ",", n->y, " width");
        if (n->chainCount < 0 || n->chainCount > VR_TRACE_SLOTS) return fail("node count");
        for (int k = 0; k < VR_TRACE_SLOTS; k++)
            if ((k < n->chainCount) != (n->chains[k] != nullptr))
                return fail("node ", n->x, ",", n->y, " slot ", k);
        if (n->chainCount == 0)
            for (int d = 0; d < 8; d++)
                if (sk.at(n->x + dx[d], n->y + dy[d]))
                    return fail("node ", n->x, ",", n->y, " without chains has neighbours");
        if (cover) (*cover)[sk.index(n->x, n->y)]++;
    }
    std::map<const VrTraceNode*, std::multiset<const VrTraceChain*>> ends;
    const VrTraceChain* prevChain = nullptr;
    std::set<const VrTraceChain*> chains;
    for (const VrTraceChain* c = t->chains; c; prevChain = c, c = c->next) {
        if (c->prev != prevChain) return fail("chain badly linked");
        if (!chains.insert(c).second) return fail("chain list loops");
        if (!nodes.count(c->start) || !nodes.count(c->end)) return fail("chain node not listed");
        ends[c->start].insert(c);
        ends[c->end].insert(c);
        if (c->steps < 1) return fail("chain without steps");
        std::vector<VrTraceEntry> e = entriesOf(c);
        if ((int)e.size() != c->steps + 1) return fail("chain shorter than its steps");
        if (e[0].code != VR_TRACE_START_CODE || (e[0].width & VR_TRACE_WIDTH) != c->start->width)
            return fail("start entry");
        int x = c->start->x, y = c->start->y, orthogonal = 0;
        for (int k = 1; k <= c->steps; k++) {
            int code = e[k].code & VR_TRACE_WIDTH;
            if (code > (scanCodes ? 4 : 7)) return fail("code ", code);
            x += dx[code], y += dy[code];
            orthogonal += code % 2 == 0;
            if (sk.at(x, y) == 0) return fail("step ", k, " off the skeleton at ", x, ",", y);
            if ((e[k].width & VR_TRACE_WIDTH) != sk.at(x, y)) return fail("width of step ", k);
            if (k < c->steps && cover) (*cover)[sk.index(x, y)]++;
        }
        if (x != c->end->x || y != c->end->y) return fail("chain misses its end node");
        if (orthogonal != c->orthogonalSteps) return fail("orthogonal steps");
        const VrTraceBlock* last = c->firstBlock;
        for (int k = VR_TRACE_BLOCK_ENTRIES; k <= c->steps; k += VR_TRACE_BLOCK_ENTRIES)
            last = last->next;
        if (c->lastBlock != last || last->next) return fail("last block");
        int pos = (c->steps + 1) % VR_TRACE_BLOCK_ENTRIES;
        if (pos != 0 && last->entries[pos].width != 0) return fail("entries not closed");
    }
    for (const VrTraceNode* n : nodes) {
        std::multiset<const VrTraceChain*> slots(n->chains, n->chains + n->chainCount);
        if (slots != ends[n]) return fail("slots of node ", n->x, ",", n->y);
    }
    return testing::AssertionSuccess();
}

/* Every skeleton pixel covered exactly once. */
inline testing::AssertionResult coversAll(const Coverage& cover, const Skeleton& sk) {
    for (int k = 0; k < sk.size(); k++)
        if (cover[k] != 1)
            return testing::AssertionFailure()
                   << "pixel " << sk.where(k) << " covered " << cover[k];
    return testing::AssertionSuccess();
}

/* A chain as it was before pruning. */
struct ChainShot {
    const VrTraceChain* chain;
    std::vector<int> pixels;
    int64_t length;
    int widthDifference;
};

inline std::vector<ChainShot> shotOf(const VrTrace* t, const Skeleton& sk) {
    std::vector<ChainShot> out;
    for (const VrTraceChain* c = t->chains; c; c = c->next)
        out.push_back(
            {c, pixelsOf(c, sk), vrTraceChainLength(c), std::abs(c->start->width - c->end->width)});
    return out;
}

/* The spur limit of a trace's box. */
inline int spurLimit(const VrTrace* t) {
    return t->xmax - t->xmin >= 50 || t->ymax - t->ymin >= 50 ? 20 : 10;
}

/* The scan, pruning and merging of one frame, each stage checked: the scan covers every
 * skeleton pixel once; pruning removes only chains within the limit, and only their pixels
 * go uncovered; merging keeps the coverage and leaves no node of two chains other than the
 * node of a closed chain.  Returns the trace. */
inline VrTrace* traceChecked(VrFrame* f, int* pruned = nullptr) {
    Skeleton sk = skeletonOf(f);
    VrTrace* t = vrTracerScan(f);
    Coverage scanned;
    EXPECT_TRUE(wellFormed(t, sk, &scanned, true));
    EXPECT_TRUE(coversAll(scanned, sk));
    std::vector<ChainShot> before = shotOf(t, sk);
    vrTracerPruneSpurs(t);
    Coverage kept;
    EXPECT_TRUE(wellFormed(t, sk, &kept, true));
    std::vector<char> freed(sk.size(), 0);
    std::unordered_set<const VrTraceChain*> left;
    for (const VrTraceChain* c = t->chains; c; c = c->next)
        left.insert(c);
    int removed = 0;
    for (const ChainShot& shot : before) {
        if (left.count(shot.chain)) continue;
        removed++;
        EXPECT_LE(shot.length - shot.widthDifference, spurLimit(t))
            << "spur from " << sk.where(shot.pixels.front());
        for (int k : shot.pixels)
            freed[k] = 1;
    }
    for (int k = 0; k < sk.size(); k++) {
        if (kept[k] > 1 || (kept[k] == 0 && !freed[k])) {
            ADD_FAILURE() << sk.where(k) << " covered " << kept[k] << " after pruning";
            break;
        }
    }
    if (pruned) *pruned = removed;
    vrTracerMergeChains(t);
    Coverage merged;
    EXPECT_TRUE(wellFormed(t, sk, &merged, false));
    EXPECT_EQ(merged, kept) << "merging changed the pixels covered";
    for (const VrTraceNode* n = t->nodes; n; n = n->next)
        if (n->chainCount == 2) {
            EXPECT_TRUE(n->chains[0] == n->chains[1] && n->chains[0]->start == n &&
                        n->chains[0]->end == n)
                << "two-chain node " << n->x << "," << n->y << " left unmerged";
        }
    return t;
}

} // namespace trace

#endif
