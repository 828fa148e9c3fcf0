/*
 * ppicture.h - run-list pictures: a small picture held as one sorted list of black runs per
 * row, for the bands and masks of the line, circle and arc selections.
 *
 * A PPicture costs memory only for the runs it holds and gives the next run in row order
 * directly.  Runs (PSlice) have inclusive 16-bit ends; within a row they ascend, never overlap
 * and never touch (at least one white column lies between two of them), and they lie inside
 * 0 .. width - 1.  Rows and width are at most PPICTURE_MAX_SIDE.
 *
 * Runs are nodes of a BlockPool over rastHeap (which must exist while the picture lives).  A
 * picture has a pool of its own, released at once by ClearPPicture and FreePPicture, or shares
 * the pool of a selection call (AllocPPictureInPool): the selections move whole row lists from
 * one run set to another, and a node cut later must go back to the pool it came from.  Clearing
 * or freeing a picture that shares a pool gives its nodes back one by one; the pool itself is
 * its owner's to release, after every picture in it is gone.
 *
 * Results are 1 for success and 0 for failure, with the reason in rastErrorCode (rast.h).
 * Runs outside the picture are not errors: they are clipped, and what is left is done.
 */
#ifndef ZELRAST_PIXMILL_PPICTURE_H
#define ZELRAST_PIXMILL_PPICTURE_H

#include <cstdint>

#include "tpicture.h"

constexpr int32_t PPICTURE_MAX_SIDE = 32767;

struct PSlice {
    PSlice* next; /* the next run of the row, null at its end */
    int16_t start;
    int16_t end; /* inclusive */
};

struct PPicture {
    int16_t rows;
    int16_t width;
    int16_t cursorRow; /* the row the cursor walks; -1 before the first */
    int16_t empty;     /* 1 until BlackPSlice stores a run (and again after a clear) */
    PSlice* cursor;    /* the next run to return, null to go on with the next row */
    BlockPool ownPool; /* the picture's own nodes, unless it shares a pool */
    BlockPool* pool;   /* where the nodes come from: &ownPool or a shared pool */
    PSlice** heads;    /* rows entries: the first run of each row, null for an empty row */
};

/* A new empty picture; null with RAST_ERR_SIZE for a side outside 0 .. PPICTURE_MAX_SIDE or
 * RAST_ERR_MEMORY. */
PPicture* AllocPPicture(int32_t rows, int32_t width);
/* The same, taking its nodes from pool (a BlockPool of sizeof(PSlice) blocks over rastHeap). */
PPicture* AllocPPictureInPool(int32_t rows, int32_t width, BlockPool* pool);
/* Empties every row and rewinds. */
void ClearPPicture(PPicture* picture);
/* Gives the picture and its nodes back; safe on null.  1, or 0 when the heap refused. */
int FreePPicture(PPicture* picture);
void RewindPPicture(PPicture* picture);
/* The next NextPSlice starts at the row (row 0 for a negative one). */
void SeekPPicture(PPicture* picture, int32_t row);
/* The next run in row order with its start, row and length; null when none is left. */
PSlice* NextPSlice(PPicture* picture, int32_t* start, int32_t* row, int32_t* length);
/* Makes columns start .. start + length - 1 of the row black, merging with the runs it meets
 * or touches; 0 (RAST_ERR_MEMORY) when a node cannot be had, the row as it was. */
int BlackPSlice(PPicture* picture, int32_t start, int32_t row, int32_t length);
/* Makes those columns white; 0 (RAST_ERR_MEMORY) when a split needs a node and none can be
 * had, runs changed before the split staying changed.  The empty flag is left as it was. */
int WhitePSlice(PPicture* picture, int32_t start, int32_t row, int32_t length);
/* Adds to dst every run of src widened by one column each side, in its row and the two rows
 * beside it (3 x 3 dilation), clipped to dst. */
int DilatePPicture(PPicture* src, PPicture* dst);
/* Adds to dst the 3 x 3 erosion of src: a pixel stays when it and its eight neighbours are
 * black, rows above the first and below the last counting black, columns left of 0 and right
 * of the last counting white.  dst is empty when the plain erosion is wanted. */
int ErodePPicture(PPicture* src, PPicture* dst);
/* Fills the empty dst with src transposed: column c of src becomes row c of dst.  0 with
 * RAST_ERR_SIZE, dst untouched, when dst has fewer rows than src has columns or fewer columns
 * than src has rows. */
int MirrorPPicture(PPicture* src, PPicture* dst);

/* ---- row access for the band tracing (rows are not tested: callers keep them inside) ---- */

inline PSlice* PPictureRow(const PPicture* p, int32_t row) {
    return p->heads[row];
}
/* The last run of a row, or null. */
inline PSlice* PPictureRowLast(const PPicture* p, int32_t row) {
    PSlice* s = p->heads[row];
    while (s && s->next)
        s = s->next;
    return s;
}
/* Gives every run of the row back to the pool; a cursor in the row moves on to the next row. */
void EmptyPPictureRow(PPicture* picture, int32_t row);
/* The row's run list of from replaces that of to (whose runs go back to the pool) and the row
 * of from becomes empty.  Both pictures share one pool. */
void MovePPictureRow(PPicture* from, PPicture* to, int32_t row);

#endif
