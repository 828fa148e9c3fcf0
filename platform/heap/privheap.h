/*
 * privheap.h - private heaps, standing in for the Windows heap API.
 *
 * A private heap is a growable set of blocks that can be freed one by one or all at once
 * by destroying the heap, which is how pictures and the engine's work memory are released
 * in one step.  Blocks come from the C allocator; each carries a small header that links it
 * into its heap so that destroy can walk them.
 *
 * The process heap (heapProcess) is the same mechanism without a destroy; code that would
 * have used malloc/free directly uses memAlloc/memFree so that its allocations are counted
 * and can be made to fail as well.
 *
 * Testing: every heap counts its live blocks, and heapFailAfter(n) makes the n-th
 * allocation from now fail (and, with heapFailAll set, every one after it), across all heaps,
 * so that out-of-memory paths are exercised rather than assumed.
 *
 * Single-threaded, as the engine is.
 */
#ifndef ZELRAST_PLATFORM_PRIVHEAP_H
#define ZELRAST_PLATFORM_PRIVHEAP_H

#include <cstddef>
#include <cstdint>

struct PrivHeap;
typedef PrivHeap* HeapHandle;

/* Creates an empty growable heap; null when memory is exhausted (or an injected failure). */
HeapHandle heapCreate(size_t initialSize);

/* Frees every block of the heap and the heap itself.  Safe on null. */
void heapDestroy(HeapHandle heap);

/* A block of n bytes, 16-byte aligned, zero-filled when zero is non-zero; null on failure.
 * n may be 0 (a unique minimal block is returned). */
void* heapAlloc(HeapHandle heap, size_t n, int zero);

/* Grows or shrinks a block of the heap, keeping its content; null on failure with the block
 * left as it was.  A null block allocates. */
void* heapReAlloc(HeapHandle heap, void* block, size_t n);

/* Returns a block to its heap.  Safe on null.  1 on success, 0 if the block is not of that
 * heap (nothing is freed then). */
int heapFree(HeapHandle heap, void* block);

/* Size in bytes of a live block of the heap as it was requested. */
size_t heapBlockSize(const void* block);

/* The process heap, which is never destroyed. */
HeapHandle heapProcess(void);

/* malloc/free over the process heap. */
void* memAlloc(size_t n);
void* memCalloc(size_t n);
void* memReAlloc(void* block, size_t n);
void memFree(void* block);

/* ---- accounting and failure injection (tests) ---- */

/* Blocks and bytes now live in one heap. */
long heapLiveBlocks(HeapHandle heap);
long long heapLiveBytes(HeapHandle heap);

/* Heaps now in existence (the process heap not counted) and blocks live in all of them. */
long heapLiveHeaps(void);
long heapTotalLiveBlocks(void);

/* Makes the n-th allocation from now fail (n >= 1; heap creation counts as an allocation).
 * With all non-zero every allocation from then on fails as well.  n = 0 switches it off. */
void heapFailAfter(long n, int all = 0);

/* Allocations attempted since the counter was last reset (to size failure sweeps). */
long heapAllocCount(void);
void heapResetAllocCount(void);

#endif
