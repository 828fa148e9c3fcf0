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

/* Links a new page (not zeroed) behind the last one; null and the pool unchanged on failure. */
void* AddPoolPage(BlockPool* pool) {
    HeapHandle heap = pool->heap ? pool->heap : rastHeap;
    void* page = heap ? heapAlloc(heap, POOL_PAGE_SIZE, 0) : nullptr;
    if (!page) return nullptr;
    *static_cast<void**>(page) = nullptr;
    if (pool->lastPage)
        *static_cast<void**>(pool->lastPage) = page;
    else
        pool->firstPage = page;
    pool->lastPage = page;
    return page;
}

/* A block of the pool's size, or null with the pool unchanged; records no error. */
void* AllocPoolBlock(BlockPool* pool) {
    if (pool->used < pool->perPage) {
        char* block = static_cast<char*>(pool->lastPage) + 8 +
                      static_cast<size_t>(pool->used) * pool->blockSize;
        pool->used++;
        return block;
    }
    if (pool->freeList) {
        void* block = pool->freeList;
        std::memcpy(&pool->freeList, block, sizeof(void*));
        return block;
    }
    void* page = AddPoolPage(pool);
    if (!page) return nullptr;
    pool->used = 1;
    return static_cast<char*>(page) + 8;
}

/* Blocks too small to hold the free-list link stay taken until the pool is released. */
void FreePoolBlock(BlockPool* pool, void* block) {
    if (pool->blockSize <= 8 || !block) return;
    std::memcpy(block, &pool->freeList, sizeof(void*));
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
