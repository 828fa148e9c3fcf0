/*
 * blockpool.cpp - private heaps, block pools and the allocation entries over rastHeap.
 *
 *   CreatePrivateHeap, DestroyPrivateHeap, InitBlockPool, AllocBlockPool, FreeBlockPool,
 *   AllocPoolBlock, FreePoolBlock, ReleaseBlockPool, AddPoolPage, AllocRastMemory,
 *   AllocRastMemoryZeroed.
 *
 * A pool carves 4096-byte pages into blocks of one size.  A page starts with the link to the
 * next page; blocks follow without headers.  A block is taken from the rest of the last page
 * first, then from the free list (last freed first), then from a new page; pages are given
 * back only all at once, by releasing the pool or destroying its heap.
 *
 * A pool with a heap of its own (a picture's tiles) takes its pages in runs: one heap block of
 * consecutive pages, linked one at a time as carving reaches them.  Blocks carved one after
 * another then lie in address order across pages too, so a picture filled or copied in slot
 * order has its tiles in slot order in memory, and a pass over its slots streams through them
 * (pages taken one by one land wherever the C allocator has room, often below the last).  A
 * pool's first pages still come one at a time, so a small picture stays small; the runs after
 * them double from two pages up to a megabyte, so a large one wastes at most the untouched rest
 * of its last run.  A pool over rastHeap frees its pages one by one when released, so it keeps
 * taking them one at a time.
 *
 * Blocks of 24 bytes or more are given back in batches: the free list links batch blocks, each
 * a freed block holding {next batch, count, up to size/8 - 2 addresses of other freed blocks}.
 * A freed block goes into the head batch, or becomes the new head when that is full; a block is
 * taken from the head batch's last address, or is the head itself once that is empty.  The
 * order stays last freed first, but only the head batch (in the cache from the last free) is
 * read and written: a reused block is not read to find the next one, and a freed block is not
 * written, so giving back and taking again a page's worth of tiles costs no miss per tile.
 */
#include "rast.h"
#include "tpicture.h"

#include <cstring>

HeapHandle CreatePrivateHeap(int32_t initialSize, const char* name) {
    HeapHandle heap = heapCreate(initialSize > 0 ? static_cast<size_t>(initialSize) : 0);
    if (!heap) rastRaise(RAST_ERR_MEMORY, name);
    return heap;
}

void DestroyPrivateHeap(HeapHandle heap) {
    heapDestroy(heap);
}

/* Empties the record; the heap field is cleared too and is the caller's to set. */
int32_t InitBlockPool(BlockPool* pool, uint64_t blockSize) {
    pool->heap = nullptr;
    pool->firstPage = nullptr;
    pool->lastPage = nullptr;
    pool->freeList = nullptr;
    pool->blockSize = static_cast<int32_t>(blockSize);
    pool->spare = 0;
    pool->perPage = blockSize ? static_cast<int32_t>(POOL_PAGE_ROOM / blockSize) : 0;
    pool->used = pool->perPage;
    return 1;
}

/* A pool living in a heap of its own, with the block size as the heap's initial size.  Null
 * when the heap cannot be made (RAST_ERR_MEMORY under name) or the record cannot be placed
 * (heap destroyed, cell untouched). */
BlockPool* AllocBlockPool(int32_t blockSize, const char* name) {
    HeapHandle heap = CreatePrivateHeap(blockSize, name);
    if (!heap) return nullptr;
    BlockPool* pool = static_cast<BlockPool*>(heapAlloc(heap, sizeof(BlockPool), 0));
    if (!pool) {
        heapDestroy(heap);
        return nullptr;
    }
    InitBlockPool(pool, static_cast<uint64_t>(blockSize));
    pool->heap = heap;
    return pool;
}

void FreeBlockPool(BlockPool* pool) {
    if (pool) ReleaseBlockPool(pool);
}

constexpr size_t kLineBytes = 64;
constexpr long kSingleBlocks = 16;   /* heap blocks before pages come in runs */
constexpr int32_t kLongestRun = 256; /* pages: a megabyte */

/* Pages of the next run of a pool with a heap of its own.  Each page or run is one block of
 * that heap, so the heap's block count tells how many came before: up to kSingleBlocks the
 * pages come one at a time (a small picture holds no page it does not use), then each run
 * doubles the last. */
static size_t poolRunPages(const BlockPool* pool) {
    long past = heapLiveBlocks(pool->heap) - kSingleBlocks;
    if (past < 0) return 1;
    return static_cast<size_t>(past >= 7 ? kLongestRun : 2 << past);
}

/* Links a new page (not zeroed) behind the last one; null and the pool unchanged on failure.
 * The page is the next of the current run when one is left, else the first of a new run.  A
 * pool with a heap of its own never frees a page alone, so its runs are placed 8 bytes short
 * of a cache line: every block then starts on a line, and a 128-byte tile is two lines, not
 * three. */
void* AddPoolPage(BlockPool* pool) {
    void* page;
    if (pool->spare > 0) {
        page = static_cast<char*>(pool->lastPage) + POOL_PAGE_SIZE;
        pool->spare--;
    } else {
        HeapHandle heap = pool->heap ? pool->heap : rastHeap;
        size_t pages = pool->heap ? poolRunPages(pool) : 1;
        size_t slack = pool->heap ? kLineBytes - 8 : 0;
        char* raw =
            heap ? static_cast<char*>(heapAlloc(heap, pages * POOL_PAGE_SIZE + slack, 0)) : nullptr;
        if (!raw) return nullptr;
        page = raw + ((slack - reinterpret_cast<uintptr_t>(raw)) & (slack ? kLineBytes - 1 : 0));
        pool->spare = static_cast<int32_t>(pages - 1);
    }
    *static_cast<void**>(page) = nullptr;
    if (pool->lastPage)
        *static_cast<void**>(pool->lastPage) = page;
    else
        pool->firstPage = page;
    pool->lastPage = page;
    return page;
}

namespace {

/* The words of a batch block: the next batch, the count, then the addresses. */
constexpr int32_t kBatchNext = 0, kBatchCount = 1, kBatchFirst = 2;
constexpr uintptr_t kTakeAhead = 4;

/* Addresses a batch block of the pool holds; 0 when blocks go onto the plain list. */
inline int32_t batchRoom(const BlockPool* pool) {
    return pool->blockSize / 8 - kBatchFirst;
}

inline void* batchWord(void* batch, int32_t k) {
    void* v;
    std::memcpy(&v, static_cast<char*>(batch) + 8 * k, sizeof v);
    return v;
}

inline void setBatchWord(void* batch, int32_t k, void* v) {
    std::memcpy(static_cast<char*>(batch) + 8 * k, &v, sizeof v);
}

/* Takes the last freed block off the free list (which is not empty). */
void* takeFreed(BlockPool* pool) {
    void* head = pool->freeList;
    if (batchRoom(pool) <= 0) {
        pool->freeList = batchWord(head, kBatchNext);
        return head;
    }
    uintptr_t n = reinterpret_cast<uintptr_t>(batchWord(head, kBatchCount));
    if (n == 0) {
        pool->freeList = batchWord(head, kBatchNext);
        return head;
    }
    setBatchWord(head, kBatchCount, reinterpret_cast<void*>(n - 1));
    /* the block handed out a few takes from now is known: its lines are asked for now, so
     * that writing it does not wait for memory (a pool's blocks are met in no order) */
    char* ahead = nullptr;
    if (n > kTakeAhead)
        ahead = static_cast<char*>(
            batchWord(head, kBatchFirst + static_cast<int32_t>(n) - 1 - kTakeAhead));
    else if (n == kTakeAhead)
        ahead = static_cast<char*>(batchWord(head, kBatchNext)); // the next batch, read soon
    if (ahead)
        for (int32_t b = 0; b < pool->blockSize; b += 64)
            __builtin_prefetch(ahead + b, 1);
    return batchWord(head, kBatchFirst + static_cast<int32_t>(n) - 1);
}

} // namespace

/* A block of the pool's size, or null with the pool unchanged; records no error. */
void* AllocPoolBlock(BlockPool* pool) {
    if (pool->used < pool->perPage) {
        char* block = static_cast<char*>(pool->lastPage) + 8 +
                      static_cast<size_t>(pool->used) * pool->blockSize;
        pool->used++;
        return block;
    }
    if (pool->freeList) return takeFreed(pool);
    void* page = AddPoolPage(pool);
    if (!page) return nullptr;
    pool->used = 1;
    return static_cast<char*>(page) + 8;
}

/* Blocks too small to hold the free-list link stay taken until the pool is released. */
void FreePoolBlock(BlockPool* pool, void* block) {
    if (pool->blockSize <= 8 || !block) return;
    void* head = pool->freeList;
    int32_t room = batchRoom(pool);
    if (room > 0 && head) {
        uintptr_t n = reinterpret_cast<uintptr_t>(batchWord(head, kBatchCount));
        if (n < static_cast<uintptr_t>(room)) {
            setBatchWord(head, kBatchFirst + static_cast<int32_t>(n), block);
            setBatchWord(head, kBatchCount, reinterpret_cast<void*>(n + 1));
            return;
        }
    }
    setBatchWord(block, kBatchNext, head);
    if (room > 0) setBatchWord(block, kBatchCount, nullptr);
    pool->freeList = block;
}

/* Gives back every page at once.  A pool with a heap of its own goes with that heap (and with
 * it the record itself when AllocBlockPool made it); a pool over rastHeap frees its pages one
 * by one and can be used again. */
void ReleaseBlockPool(BlockPool* pool) {
    int32_t blockSize = pool->blockSize;
    if (pool->heap) {
        HeapHandle heap = pool->heap;
        InitBlockPool(pool, static_cast<uint64_t>(blockSize));
        heapDestroy(heap);
        return;
    }
    void* page = pool->firstPage;
    while (page) {
        void* next = *static_cast<void**>(page);
        if (rastHeap) heapFree(rastHeap, page);
        page = next;
    }
    InitBlockPool(pool, static_cast<uint64_t>(blockSize));
}

void* AllocRastMemory(uint64_t bytes) {
    if (!rastHeap || bytes > SIZE_MAX / 2) return nullptr;
    return heapAlloc(rastHeap, static_cast<size_t>(bytes), 0);
}

/* count x size bytes, zero-filled; null when the product overflows or memory runs out. */
void* AllocRastMemoryZeroed(uint64_t count, uint64_t size) {
    if (size && count > (SIZE_MAX / 2) / size) return nullptr;
    if (!rastHeap) return nullptr;
    return heapAlloc(rastHeap, static_cast<size_t>(count * size), 1);
}
