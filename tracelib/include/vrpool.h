/*
 * vrpool.h - the vectoriser's memory pool, one per process, in a private growable heap.
 *
 * Two tiers.  The direct tier (ZEL_heapCallocOGMM / ZEL_heapFreeOGMM) takes zeroed blocks from
 * the heap and frees them one by one: database handles, records, parameter records and other
 * long-lived or individually deleted structures.  The chunk tier (ZEL_mallocOGMM,
 * ZEL_callocOGMM) bumps a pointer through 256000-byte chunks: object sets, run frames, point
 * chains and other bulk working data; freeing one block does nothing, and the memory comes back
 * when the chunks are released or the pool is destroyed.
 *
 * The raster edit engine creates the pool when an outermost working call begins and destroys it
 * when that call returns; the cleaning library creates, clears, releases and destroys it around
 * its own work.  Every allocation answers null when there is no pool or no memory; the pool
 * reports nothing, its callers do.
 *
 * Chunk blocks are rounded up to 8 bytes so that doubles and pointers in them are aligned; no
 * size is stored with them.  A request larger than a chunk's room gets a chunk of its own.
 */
#ifndef ZELRAST_TRACELIB_VRPOOL_H
#define ZELRAST_TRACELIB_VRPOOL_H

#include <cstdint>

#include "heap/privheap.h"

constexpr uint32_t OGMM_CHUNK_SIZE = 256000;
constexpr uint32_t OGMM_LINK_SIZE = 8; /* each chunk starts with a link to the previous one */
constexpr uint32_t OGMM_CHUNK_ROOM = OGMM_CHUNK_SIZE - OGMM_LINK_SIZE;
constexpr int32_t OGMM_SAVE_SLOTS = 10;

/* A parked chunk chain; key 0 and a null chain when free. */
struct VrPoolSlot {
    int32_t key;
    void* chain;
};

/* The pool's part of the library state (vrstate.h). */
struct VrPoolState {
    HeapHandle heap;    /* null when there is no pool */
    void* chain;        /* the newest chunk; each chunk's first 8 bytes hold the one before */
    int32_t chunkCount; /* chunks in chain */
    char* next;         /* next free byte of the chunk being carved; null when none */
    char* end;          /* end of that chunk */
    VrPoolSlot slots[OGMM_SAVE_SLOTS];
};

/* Creates the pool when there is none: 1, or 0 when its heap cannot be made (the toolkit's
 * error cell then holds RAST_ERR_MEMORY under "ZEL_initOGMMPool").  An existing pool is kept
 * as it is, chunks included. */
int32_t ZEL_initOGMMPool(void);

/* Destroys the pool with all its memory, both tiers; nothing when there is none. */
void ZEL_destroyOGMMPool(void);

/* Forgets every chunk and parked chain without freeing them: they stay in the heap until the
 * pool is destroyed.  For work that must not see earlier chunks. */
void ZEL_clearOGMMPool(void);

/* Key 0: frees the current chunks (parked chains stay) and answers 1.  Another key: frees the
 * chain parked under it and answers 1, or 0 when no slot holds the key or its chain is empty. */
int32_t ZEL_releaseOGMMPool(int32_t key);

/* Parks the current chain under key in the first free slot and starts an empty one; nothing
 * happens when every slot is taken. */
void ZEL_saveOGMMPool(int32_t key);

/* A chunk block of n bytes (8-byte aligned, not zeroed), or null. */
void* ZEL_mallocOGMM(uint32_t n);

/* A zeroed chunk block of count * size bytes, or null (also when the product exceeds 32 bits). */
void* ZEL_callocOGMM(uint32_t count, uint32_t size);

/* Chunk blocks are never reused: this does nothing and answers 1. */
int32_t ZEL_freeOGMM(void* block);

/* A zeroed direct block of count * size bytes (16-byte aligned), or null (also when the
 * product exceeds 32 bits). */
void* ZEL_heapCallocOGMM(uint32_t count, uint32_t size);

/* The same block left as the heap gives it: for work buffers every read of which follows a
 * write, where zeroing a frame's width of entries would cost more than their use. */
void* ZEL_heapMallocOGMM(uint32_t count, uint32_t size);

/* Gives a direct block back: 1, or 0 when it is not a block of the pool (nothing is freed).
 * Safe on null, and after the pool is gone (its blocks went with it). */
int32_t ZEL_heapFreeOGMM(void* block);

#endif
