/*
 * tpinternal.h - small helpers shared by the picture core's own source files.
 */
#ifndef ZELRAST_PIXMILL_TPINTERNAL_H
#define ZELRAST_PIXMILL_TPINTERNAL_H

#include "rast.h"
#include "tpicture.h"

/* Appends {slot, current value} to the picture's undo list.  The list has one entry per slot
 * and a slot is appended only while its mark is clear, so it cannot be full; should it be,
 * nothing is written rather than writing past the list. */
inline void tpUndoAppend(TPicture* p, TileSlot* slot)
{
    if (p->undoCount >= p->tileCount) return;
    p->undoList[p->undoCount].slot = slot;
    p->undoList[p->undoCount].previous = *slot;
    p->undoCount++;
}

/* The word of a uniform slot: 0 for white, all ones for black. */
inline uint32_t tpUniformWord(TileSlot s) { return SlotIsBlack(s) ? 0xFFFFFFFFu : 0u; }

/* Memory-order mask of the pixels of a tile word that lie inside a picture `limit` pixels
 * wide (or high) when the word's tile starts at `origin`: all ones unless the tile is cut. */
inline uint32_t tpInsideMask(uint32_t origin, uint32_t limit)
{
    uint32_t n = limit - origin;
    if (n >= 32) return 0xFFFFFFFFu;
    return ~PixelMaskTable[n];
}

#endif
