/*
 * tidytables.h - the process-wide tables of the small-mark step and the network store, held in
 * the library's state record (tidystate.h).
 *
 * The feature table (ScFtab) exists only while one small-mark step runs: 16-bit cells, row
 * after row, in rastHeap.  The network store (ScNetStore) holds a small layered network that
 * the weights file may replace; no step reads it.
 */
#ifndef ZELRAST_TIDYKIT_TIDYTABLES_H
#define ZELRAST_TIDYKIT_TIDYTABLES_H

#include <cstdint>

struct ScFtab {
    int16_t* cells; /* cell (i, j) at j * stride + i; null between steps */
    int32_t fmaxx, fmaxy;
    int32_t stride; /* fmaxx */
};

/* Limits of the network store. */
constexpr int32_t NET_MAX_LEVELS = 5;
constexpr int32_t NET_MAX_NODES = 30;  /* of the input level and of a hidden level */
constexpr int32_t NET_MAX_OUTPUTS = 5; /* of the output level */
constexpr int32_t NET_RECORD = 33;     /* 30 weights, the bias, two doubles never written */
constexpr int32_t NET_BIAS = NET_MAX_NODES;

struct ScNetStore {
    int32_t ninputs, noutputs, nlevels;
    int32_t nodecount[NET_MAX_LEVELS]; /* level 0 the inputs, nlevels - 1 the outputs */
    /* node j of level i (1 .. 4) at i * NET_MAX_NODES + j; the records of level 0 stay unused */
    double node[NET_MAX_LEVELS * NET_MAX_NODES][NET_RECORD];
};

/* A corner box of the page-curvature correction: the first or last text row near a side edge,
 * inclusive page pixels.  It exists when maxx differs from minx. */
struct ScCornerBox {
    int32_t minx, miny, maxx, maxy;
};

/* The page-curvature correction's process-wide records: the corner boxes that findCornerRows
 * writes and the text method reads, and the result of the last border method. */
struct ScCurveState {
    ScCornerBox nw, ne, sw, se;
    int32_t borderResult;
};

#endif
