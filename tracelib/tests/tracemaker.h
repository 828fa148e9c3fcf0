/*
 * tracemaker.h - analysed traces built by hand for the vectoriser tests.
 */
#ifndef ZELRAST_TRACELIB_TESTS_TRACEMAKER_H
#define ZELRAST_TRACELIB_TESTS_TRACEMAKER_H

#include <functional>
#include <set>
#include <string>

#include "vrpool.h"
#include "vrtrace.h"

constexpr int32_t stepX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int32_t stepY[8] = {0, 1, 1, 1, 0, -1, -1, -1};

/* Builds a trace as the tracer and analyser leave one: nodes and chains in the pool's chunk
 * tier, every chain in the slots of its two nodes (a closed chain twice in one). */
struct TraceMaker {
    VrTrace* t;

    TraceMaker(uint16_t xmin, uint16_t ymin, uint16_t xmax, uint16_t ymax) {
        t = static_cast<VrTrace*>(ZEL_callocOGMM(1, sizeof(VrTrace)));
        t->xmin = xmin, t->ymin = ymin, t->xmax = xmax, t->ymax = ymax;
    }

    VrTraceNode* node(int32_t x, int32_t y, int32_t width) {
        VrTraceNode* n = static_cast<VrTraceNode*>(ZEL_callocOGMM(1, sizeof(VrTraceNode)));
        n->x = x, n->y = y, n->width = static_cast<int16_t>(width);
        VrTraceNode* last = t->nodes;
        while (last && last->next)
            last = last->next;
        n->prev = last;
        (last ? last->next : t->nodes) = n;
        return n;
    }

    VrTraceNode* nodeAt(int32_t x, int32_t y) {
        for (VrTraceNode* n = t->nodes; n; n = n->next)
            if (n->x == x && n->y == y) return n;
        return nullptr;
    }

    /* A chain from s with one step per code character; width(k) gives step k's width (bit 15
     * a junction mark), breaks the steps that carry a break mark.  The end node is the node at
     * the last position, made with the last width when there is none. */
    VrTraceChain* chain(VrTraceNode* s, const std::string& codes,
                        const std::function<int32_t(int32_t)>& width, int32_t type,
                        const std::set<int32_t>& breaks = {}) {
        VrTraceChain* c = static_cast<VrTraceChain*>(ZEL_callocOGMM(1, sizeof(VrTraceChain)));
        c->start = s;
        c->flags = static_cast<uint16_t>(type << VR_TRACE_TYPE_SHIFT);
        int32_t x = s->x, y = s->y;
        for (int32_t k = 0; k <= static_cast<int32_t>(codes.size()); k++) {
            if (k % VR_TRACE_BLOCK_ENTRIES == 0) {
                VrTraceBlock* b =
                    static_cast<VrTraceBlock*>(ZEL_callocOGMM(1, sizeof(VrTraceBlock)));
                b->prev = c->lastBlock;
                (c->lastBlock ? c->lastBlock->next : c->firstBlock) = b;
                c->lastBlock = b;
            }
            VrTraceEntry& e = c->lastBlock->entries[k % VR_TRACE_BLOCK_ENTRIES];
            if (k == 0) {
                e = VrTraceEntry{VR_TRACE_START_CODE, static_cast<uint16_t>(s->width)};
                continue;
            }
            int32_t code = codes[k - 1] - '0';
            x += stepX[code], y += stepY[code];
            e.code = static_cast<uint16_t>(code | (breaks.count(k) ? VR_TRACE_MARK : 0));
            e.width = static_cast<uint16_t>(width(k));
            c->steps++;
            c->orthogonalSteps += code % 2 == 0;
        }
        VrTraceNode* end = nodeAt(x, y);
        if (!end) end = node(x, y, width(c->steps) & VR_TRACE_WIDTH);
        c->end = end;
        s->chains[s->chainCount++] = c;
        end->chains[end->chainCount++] = c;
        VrTraceChain* last = t->chains;
        while (last && last->next)
            last = last->next;
        c->prev = last;
        (last ? last->next : t->chains) = c;
        return c;
    }
};

inline std::function<int32_t(int32_t)> constantWidth(int32_t w) {
    return [w](int32_t) { return w; };
}

#endif
