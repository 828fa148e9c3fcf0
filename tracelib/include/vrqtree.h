/*
 * vrqtree.h - the quadtree of end points that spatial desegmentation queries: cells, cell codes,
 * insertion, removal, rectangle queries, and the trees built over a database.
 *
 * The tree covers an area [xmin, xmax] x [ymin, ymax].  The root has four children of size top
 * (the largest power of two not above the area's larger extent, at most 32768); each level
 * halves the cell size down to the finest level, whose cells have the leaf size (the cell size
 * given at creation, 32 for the database trees).  Nodes exist only where something was
 * inserted.  A node's records sit in a chain of four-slot buckets; a removed record leaves a
 * hole, closed again when the bucket fills up.
 *
 * A cell code names a 2 x 2 block of cells of one level and which of its four cells are meant:
 *
 *     bits  0..3   level index (VR_QT_NO_CELL as a whole code: no cell, outside the area)
 *     bits  4..7   quadrant mask: 0x80 the block's cell (x, y), 0x40 (x, y + s), 0x20 (x + s, y),
 *                  0x10 (x + s, y + s), s the level's cell size
 *     bits  8..19  y of the block's corner relative to ymin, in units
 *     bits 20..31  x of the block's corner relative to xmin, in units
 *
 * The unit, (top / 4095) * 2 or 1, makes the corner of any cell of the area fit twelve bits, so
 * an area is at most 65536 wide and high: QT_Create cuts a larger one to its first 65536.
 *
 * The order in which a query gives records back is fixed (depth first, children in index order,
 * a node's own buckets after its children's, slot by slot): desegmentation keeps the first of
 * equal candidates, so the order decides its ties.
 *
 * Memory: trees and query results live in the engine's work heap rastHeap (rast.h), which must
 * be open.  When it is exhausted (or missing) the tree operations report VR_LEVEL_FATAL with
 * VR_ERR_MEMORY and never return; the tree is left whole, as it was before the failed step.
 * A query result must be freed before its tree.  Buckets that a removal empties while results
 * of their tree are open are freed only when the last of those results is, so that reading a
 * result never touches freed memory.
 */
#ifndef ZELRAST_TRACELIB_VRQTREE_H
#define ZELRAST_TRACELIB_VRQTREE_H

#include <cstdint>

#include "vrstruct.h"

constexpr uint32_t VR_QT_NO_CELL = 15;      /* the code of no cell */
constexpr int32_t VR_QT_MAX_LEVELS = 12;    /* levels of a tree at most */
constexpr int32_t VR_QT_MAX_TOP = 32768;    /* the root's children at most */
constexpr int32_t VR_QT_CELL = 32;          /* the cell size of the database trees */
constexpr int32_t VR_QT_SLOTS = 4;          /* record slots of a bucket */
constexpr int64_t VR_QT_MAX_EXTENT = 65535; /* an area's width and height at most */

/* Quadrant bits of a cell code, in the order insertion and removal visit them. */
constexpr uint32_t VR_QT_LOWER_LEFT = 0x80; /* (x, y) */
constexpr uint32_t VR_QT_ABOVE = 0x40;      /* (x, y + s) */
constexpr uint32_t VR_QT_RIGHT = 0x20;      /* (x + s, y) */
constexpr uint32_t VR_QT_DIAGONAL = 0x10;   /* (x + s, y + s) */
constexpr uint32_t VR_QT_ALL_QUADRANTS = 0xF0;

/* The fields of a cell code. */
constexpr uint32_t vrQtLevel(uint32_t code) {
    return code & 0xF;
}
constexpr uint32_t vrQtQuadrants(uint32_t code) {
    return code & 0xF0;
}
constexpr uint32_t vrQtY(uint32_t code) {
    return (code >> 8) & 0xFFF;
}
constexpr uint32_t vrQtX(uint32_t code) {
    return code >> 20;
}

struct QuadTreeBucket {
    QuadTreeBucket* next;
    uint16_t count;  /* slots in use, holes included */
    uint16_t packed; /* 1 when the bucket has no hole */
    VrRecord* slots[VR_QT_SLOTS];
};

struct QuadTreeNode {
    QuadTreeNode* child[4]; /* index 2 * [x bit] + [y bit] */
    QuadTreeBucket* buckets;
};

struct QuadTree {
    int32_t top;       /* size of the root's children */
    int32_t leaf;      /* size of the finest cells */
    int32_t unit;      /* coordinate unit of cell codes */
    int32_t lastLevel; /* index of the finest level */
    int32_t levelSizes[VR_QT_MAX_LEVELS];
    int32_t xmin, xmax, ymin, ymax; /* the indexed area */
    int32_t xExtent, yExtent;       /* xmax - xmin, ymax - ymin */
    QuadTreeNode root;              /* its own bucket chain stays empty */
    int32_t openResults;            /* query results not yet freed */
    QuadTreeBucket* emptied;        /* buckets waiting for the open results to go */
};

/* A query result: the buckets of the cells that touch the rectangle, read record by record. */
struct QuadTreeResult {
    QuadTree* tree;
    int32_t count;  /* buckets listed */
    int32_t bucket; /* the bucket being read */
    int32_t slot;   /* its next slot */
    QuadTreeBucket** buckets;
};

/* An empty tree over the area (corners in either order, each extent cut to 65535) with finest
 * cells of size cell, rounded down to a power of two in 1..32768. */
QuadTree* QT_Create(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax, int32_t cell);

/* Frees every node, bucket and the header; safe on null.  The locational read's open region
 * result over the tree is freed and the read closed; the tree stops being current. */
void QT_Free(QuadTree* tree);

/* The code of the finest cell that holds the point; VR_QT_NO_CELL outside the area. */
uint32_t QT_PointCode(const QuadTree* tree, int32_t x, int32_t y);

/* Adds the record to every cell the code names (a code of no cell, or of a level the tree does
 * not have, names none). */
void QT_Insert(VrRecord* record, uint32_t code, QuadTree* tree);

/* Takes the record out of every cell the code names: from each cell its first occurrence. */
void QT_Remove(VrRecord* record, uint32_t code, QuadTree* tree);

/* The buckets of every cell that touches the rectangle (corners in either order), or null when
 * the rectangle lies wholly outside the area.  The result is the caller's (QT_FreeQuery). */
QuadTreeResult* QT_Query(QuadTree* tree, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

/* The next record of the result, or null at its end; a record listed in two cells comes twice. */
VrRecord* QT_Next(QuadTreeResult* result);

/* Starts the result over from its first bucket. */
void QT_Rewind(QuadTreeResult* result);

/* Frees a result; safe on null. */
void QT_FreeQuery(QuadTreeResult* result);

/* The code of a box (corners in either order) that lies within the area: all four cells of the
 * block of the coarsest level whose cells are not larger than the box, or coarser until the
 * block holds the box.  VR_QT_NO_CELL when the box leaves the area. */
uint32_t QT_BoxCode(const QuadTree* tree, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

/* The box code of the segment's box keeping only the cells the segment meets. */
uint32_t QT_SegmentCode(const QuadTree* tree, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

/* The box code of an arc that runs counter-clockwise on the picture (rows downwards) from the
 * first point to the second about the centre: their box widened to the circle's extreme points
 * that the arc passes, the radius being the rounded distance from the centre to the first point.
 * Equal end points make the full circle. */
uint32_t QT_ArcBoxCode(const QuadTree* tree, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       int32_t cx, int32_t cy);

/* The end points of a line record in pixels whatever its form (an extended point is rounded to
 * the nearest pixel and held in 0..65535); the tree builds and the locational read both use it. */
void vrRecordPixelEnds(const VrRecord* record, uint16_t* x1, uint16_t* y1, uint16_t* x2,
                       uint16_t* y2);

/* A tree of cell size 32 over the area holding every unconsumed record of the current database
 * of types 1, 2, 3 (CAD) or 1, 2, 3, 4, 5, 7, 8, 9 (MAP), at the code of its start point and,
 * when that differs, at the code of its end point.  Uses the one iterator.  On failure the
 * partial tree is freed before the report leaves. */
QuadTree* vrBuildCadQuadTree(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax);
QuadTree* vrBuildMapQuadTree(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax);

constexpr uint16_t VR_QT_CAD_TYPES = 1u << VR_INTVEC | 1u << VR_FLATARC | 1u << VR_ARC;
constexpr uint16_t VR_QT_MAP_TYPES = VR_QT_CAD_TYPES | 1u << VR_CURVE | 1u << VR_DESEGVEC |
                                     1u << VR_DESEGFLATARC | 1u << VR_DESEGARC | 1u << VR_POLYLINE;

/* The tree the locational read queries and desegmentation keeps up to date; null for none.
 * Making a tree current (null included) drops the region result of a read left open without
 * freeing it: its tree, and the work heap, may be gone with a failed call.  A conversion entry
 * sets null after unwinding, never Close_locational_read. */
void vrSetCurrentQuadTree(QuadTree* tree);
QuadTree* vrGetCurrentQuadTree(void);

#endif
