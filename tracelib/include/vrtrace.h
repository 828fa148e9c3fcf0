/*
 * vrtrace.h - the traced skeleton of one object: the tracer that builds it from a thinned frame
 * and the analyser that types its chains.
 *
 * A VrTrace is a graph: nodes at the skeleton's end points and junctions, and chains of unit
 * steps between them.  A step carries a direction code and the width (the distance value) of
 * the pixel it reaches.  Direction codes, x the column and rows growing downwards:
 *
 *     5 6 7        0 (x + 1, y)  1 (x + 1, y + 1)  2 (x, y + 1)  3 (x - 1, y + 1)
 *     4 . 0        4 (x - 1, y)  5 (x - 1, y - 1)  6 (x, y - 1)  7 (x + 1, y - 1)
 *     3 2 1
 *
 * Even codes are orthogonal steps (chamfer length 10), odd ones diagonal (14).  The scan makes
 * codes 0 to 4 only; 5 to 7 appear where merging reverses a chain.  The chamfer length of a
 * chain is 14 * steps - 4 * orthogonal steps.
 *
 * Entries: a chain's steps are packed VR_TRACE_BLOCK_ENTRIES to a block.  Entry 0 of the first
 * block is the start entry (code VR_TRACE_START_CODE, the start node's width); entry k is step
 * k.  A width of 0 ends the entries (the rest of the last block is zero), or the blocks run out.
 * The analyser marks entries by bit 15: of the code for a break between line and junction
 * material, of the width for a pixel inside a junction.
 *
 * Memory: the trace, its nodes, chains and blocks come from the pool's chunk tier (vrpool.h);
 * whoever consumes the trace gives them back with ZEL_freeOGMM.  Work tables come from the
 * direct tier and are freed on every path.
 *
 * Failures are fatal reports that never return: out of memory with VR_ERR_MEMORY and
 * "VrTracer - Insufficient memory" or "VrAnalyzer - Insufficient memory"; inconsistent input
 * through Err_Rtn.
 */
#ifndef ZELRAST_TRACELIB_VRTRACE_H
#define ZELRAST_TRACELIB_VRTRACE_H

#include <cstdint>

#include "vrframe.h"
#include "vrparam.h"

constexpr int32_t VR_TRACE_BLOCK_ENTRIES = 18;
constexpr int32_t VR_TRACE_SLOTS = 12; /* chains at one node; an 8-connected scan makes <= 8 */
constexpr uint16_t VR_TRACE_START_CODE = 0xffff;
constexpr uint16_t VR_TRACE_MARK = 0x8000; /* break mark on a code, junction mark on a width */
constexpr uint16_t VR_TRACE_WIDTH = 0x7fff;

/* Node flags: the tracer sets bit 0 on the nodes of a pruned spur; any of bits 9..0 keeps a
 * node from being taken as a free end. */
constexpr uint16_t VR_TRACE_NODE_PRUNED = 0x0001;
constexpr uint16_t VR_TRACE_NODE_MARKS = 0x03ff;

/* Chain flags: the type in bits 15..12, marks of the later stages in bits 9..0. */
constexpr uint16_t VR_TRACE_TYPE_MASK = 0xf000;
constexpr int32_t VR_TRACE_TYPE_SHIFT = 12;
enum VrTraceChainType : int32_t {
    VR_CHAIN_JUNCTION = 0, /* the whole chain is junction material */
    VR_CHAIN_JUNCTION_FIRST = 1,
    VR_CHAIN_LINE_FIRST = 2,
};

struct VrTraceChain;
struct VrRecord;

/* Slot k of a node holds a chain (chains[k]) or, once the vectoriser has replaced that chain by
 * a piece it made, a record (records[k]); the count covers both.  Before the vectoriser every
 * slot holds a chain. */
struct VrTraceNode {
    VrTraceNode* prev;
    VrTraceNode* next;
    uint16_t flags;
    int32_t x, y; /* absolute column and row */
    int16_t width;
    int16_t chainCount;
    VrTraceChain* chains[VR_TRACE_SLOTS]; /* chains that start or end here, from the first */
    VrRecord* records[VR_TRACE_SLOTS];
};

struct VrTraceEntry {
    uint16_t code;
    uint16_t width;
};

struct VrTraceBlock {
    VrTraceEntry entries[VR_TRACE_BLOCK_ENTRIES];
    VrTraceBlock* prev;
    VrTraceBlock* next;
};

struct VrTraceChain {
    VrTraceChain* prev;
    VrTraceChain* next;
    uint16_t flags;
    VrTraceNode* start;
    VrTraceNode* end;
    int32_t steps;
    int32_t orthogonalSteps;
    VrTraceBlock* firstBlock;
    VrTraceBlock* lastBlock; /* the block that holds the last entry, entry `steps` */
};

struct VrTrace {
    VrTraceChain* chains;
    VrTraceNode* nodes;
    uint32_t pixelCount; /* the object's, from the frame */
    uint16_t xmin, xmax, ymin, ymax;
};

/* An object under 50 pixels each way (a glyph, a symbol, a small polygon) is small: the tracer
 * prunes its spurs to the shorter limit, and its branches, corners and curves are its drawing. */
inline bool vrTraceIsSmall(const VrTrace* trace) {
    return trace->xmax - trace->xmin < 50 && trace->ymax - trace->ymin < 50;
}

/* The tracer's part of the library state (vrstate.h): the lists the scan builds, handed to the
 * trace when it ends, and the analyser's count of the break marks set in the current chain. */
struct VrTraceState {
    VrTraceNode* firstNode;
    VrTraceNode* lastNode;
    VrTraceChain* firstChain;
    VrTraceChain* lastChain;
    int32_t breakCount;
};

/* ---- the scan's work rows ---- */

enum VrTraceCellState : uint16_t {
    VR_CELL_PLAIN = 1,   /* width holds the pixel's value */
    VR_CELL_NODE = 2,    /* node holds the pixel's node */
    VR_CELL_REACHED = 3, /* chain holds the chain that reached the pixel */
    VR_CELL_PASSED = 4,  /* reached, and the chain went on: no second step may leave it */
};

struct VrTraceCell {
    uint16_t state;
    uint16_t width;
    union {
        VrTraceNode* node;
        VrTraceChain* chain;
    };
};

/* A maximal run of skeleton pixels in one row, its cells one per pixel. */
struct VrTraceRun {
    uint16_t first, last;
    VrTraceCell* cells;
};

/* ---- tracer ---- */

/* The skeleton of a thinned frame (its non-zero values) as nodes and chains: the scan, spur
 * pruning, then merging through nodes of two chains.  Consumes the frame: its value arrays and
 * rows as the scan passes them, its header at the end.  Null for a null frame. */
VrTrace* VrTracer(VrFrame* frame);

/* The three stages of VrTracer, for the tests that check each one. */
VrTrace* vrTracerScan(VrFrame* frame);
void vrTracerPruneSpurs(VrTrace* trace);
void vrTracerMergeChains(VrTrace* trace);

/* Makes the plain pixel at the run's first column + offset a node of row `row` (appended to the
 * state's node list); nothing for a pixel that is already a node or reached. */
void vrTracerNode(VrTraceRun* run, int32_t offset, int32_t row);

/* One step of direction code from a pixel that is a node (a chain starts there) or was reached
 * by a chain (that chain goes on) to a neighbouring pixel, which ends the chain when it is a
 * node and is marked reached otherwise.  A step from a plain pixel, out of a pixel whose chain
 * went on (a fork), onto a reached one, or to a node beyond VR_TRACE_SLOTS chains, is an
 * internal error. */
void vrTracerLink(VrTraceCell* fromCells, int32_t fromIndex, VrTraceCell* toCells, int32_t toIndex,
                  int32_t code);

/* Takes the chain out of the slots of its start node and of its end node (one place each, so a
 * closed chain leaves its node twice); a node left without chains leaves the node list. */
void vrTracerDetachChain(VrTrace* trace, VrTraceChain* chain);

/* ---- analyser ---- */

/* Types every chain of the trace and sets its break and junction width marks, by the object's
 * size and the parameters' smallMax and maxLineWidth.  Returns the trace (null for null). */
VrTrace* VrAnalyzer(VrTrace* trace, const vrRecogParam* param);

/* ---- reading a trace ---- */

constexpr int32_t vrTraceChainType(const VrTraceChain* chain) {
    return (chain->flags & VR_TRACE_TYPE_MASK) >> VR_TRACE_TYPE_SHIFT;
}

constexpr int32_t vrTraceStepLength(uint16_t code) {
    return (code & 1) ? 14 : 10;
}

/* The column and row a step of each direction code moves by. */
inline constexpr int32_t vrTraceStepX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
inline constexpr int32_t vrTraceStepY[8] = {0, 1, 1, 1, 0, -1, -1, -1};

/* In 64 bits: a chain of more than 150 million steps would wrap 32. */
constexpr int64_t vrTraceChainLength(const VrTraceChain* chain) {
    return 14 * static_cast<int64_t>(chain->steps) -
           4 * static_cast<int64_t>(chain->orthogonalSteps);
}

/* A position among a chain's entries: index k (0 the start entry) in its block.  Walks go
 * forwards and backwards across blocks; a cursor moved past either end has a null block. */
struct VrTraceCursor {
    VrTraceBlock* block;
    int32_t pos;
    int32_t index;
    VrTraceEntry& entry() const { return block->entries[pos]; }
};

inline VrTraceCursor vrTraceFirst(const VrTraceChain* chain) {
    return {chain->firstBlock, 0, 0};
}

/* The last entry, step `steps`: in the last block, which the append point keeps. */
inline VrTraceCursor vrTraceLast(const VrTraceChain* chain) {
    return {chain->lastBlock, chain->steps % VR_TRACE_BLOCK_ENTRIES, chain->steps};
}

inline void vrTraceForward(VrTraceCursor& c) {
    c.index++;
    if (++c.pos == VR_TRACE_BLOCK_ENTRIES) c.block = c.block->next, c.pos = 0;
}

inline void vrTraceBackward(VrTraceCursor& c) {
    c.index--;
    if (--c.pos < 0) c.block = c.block->prev, c.pos = VR_TRACE_BLOCK_ENTRIES - 1;
}

#endif
