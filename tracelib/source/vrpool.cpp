/*
 * vrpool.cpp - the vectoriser's memory pool.
 *
 *   ZEL_initOGMMPool, ZEL_destroyOGMMPool, ZEL_clearOGMMPool, ZEL_releaseOGMMPool,
 *   ZEL_saveOGMMPool, ZEL_mallocOGMM, ZEL_callocOGMM, ZEL_freeOGMM, ZEL_heapCallocOGMM,
 *   ZEL_heapMallocOGMM, ZEL_heapFreeOGMM.
 *
 * Chunk tier: a request (rounded up to 8 bytes) is cut from the newest chunk when it fits up to
 * the chunk's last byte.  Otherwise a new chunk is taken: 256000 bytes, and while that fails
 * and the size is larger than twice the request plus 12, half of it, as long as the half still
 * holds the link word and the request.  The new chunk goes in front of the chain and the rest
 * of the old one is abandoned.  A request larger than a whole chunk's room gets a chunk of its
 * own size, linked into the chain while the chunk being carved stays as it is.  The chain is
 * only walked to free it.
 */
#include <cstring>

#include "tpicture.h"
#include "vrstate.h"

/* Rounded so that every block, and so the next, starts 8-byte aligned. */
static size_t ogmmRound(uint32_t n) {
    return (static_cast<size_t>(n) + 7) & ~static_cast<size_t>(7);
}

static void ogmmLink(char* chunk) {
    VrPoolState& p = vrState.pool;
    std::memcpy(chunk, &p.chain, sizeof(void*));
    p.chain = chunk;
    p.chunkCount++;
}

/* Frees every chunk of a chain. */
static void ogmmFreeChain(void* chain) {
    while (chain) {
        void* previous;
        std::memcpy(&previous, chain, sizeof(void*));
        heapFree(vrState.pool.heap, chain);
        chain = previous;
    }
}

/* Empties the current chain without freeing it. */
static void ogmmForgetChain(void) {
    VrPoolState& p = vrState.pool;
    p.chain = nullptr;
    p.chunkCount = 0;
    p.next = nullptr;
    p.end = nullptr;
}

int32_t ZEL_initOGMMPool(void) {
    VrPoolState& p = vrState.pool;
    if (p.heap) return 1;
    HeapHandle heap = CreatePrivateHeap(0, "ZEL_initOGMMPool");
    if (!heap) return 0;
    p = VrPoolState{};
    p.heap = heap;
    return 1;
}

/* The chunk pointers die with the heap, so they are dropped with it rather than left for a
 * later release to free a second time. */
void ZEL_destroyOGMMPool(void) {
    VrPoolState& p = vrState.pool;
    if (p.heap) DestroyPrivateHeap(p.heap);
    p = VrPoolState{};
}

void ZEL_clearOGMMPool(void) {
    ogmmForgetChain();
    for (VrPoolSlot& slot : vrState.pool.slots)
        slot = VrPoolSlot{};
}

int32_t ZEL_releaseOGMMPool(int32_t key) {
    VrPoolState& p = vrState.pool;
    if (key == 0) {
        ogmmFreeChain(p.chain);
        ogmmForgetChain();
        return 1;
    }
    for (VrPoolSlot& slot : p.slots) {
        if (slot.key != key) continue;
        void* chain = slot.chain;
        slot = VrPoolSlot{};
        if (!chain) return 0;
        ogmmFreeChain(chain);
        return 1;
    }
    return 0;
}

void ZEL_saveOGMMPool(int32_t key) {
    for (VrPoolSlot& slot : vrState.pool.slots) {
        if (slot.chain) continue;
        slot.key = key;
        slot.chain = vrState.pool.chain;
        ogmmForgetChain();
        return;
    }
}

/* A new chunk to carve for a request of need bytes (rounded, at most a chunk's room). */
static void* ogmmNewChunk(size_t need) {
    VrPoolState& p = vrState.pool;
    size_t size = OGMM_CHUNK_SIZE;
    char* chunk = static_cast<char*>(heapAlloc(p.heap, size, 0));
    while (!chunk && size > 2 * need + 12 && size / 2 >= need + OGMM_LINK_SIZE) {
        size /= 2;
        chunk = static_cast<char*>(heapAlloc(p.heap, size, 0));
    }
    if (!chunk) return nullptr;
    ogmmLink(chunk);
    p.end = chunk + size;
    p.next = chunk + OGMM_LINK_SIZE + need;
    return chunk + OGMM_LINK_SIZE;
}

/* A chunk of its own for a request larger than a chunk's room; the carving goes on where it
 * was. */
static void* ogmmOwnChunk(size_t need) {
    char* chunk = static_cast<char*>(heapAlloc(vrState.pool.heap, OGMM_LINK_SIZE + need, 0));
    if (!chunk) return nullptr;
    ogmmLink(chunk);
    return chunk + OGMM_LINK_SIZE;
}

void* ZEL_mallocOGMM(uint32_t n) {
    VrPoolState& p = vrState.pool;
    if (!p.heap) return nullptr;
    size_t need = ogmmRound(n);
    if (p.next && static_cast<size_t>(p.end - p.next) >= need) {
        void* block = p.next;
        p.next += need;
        return block;
    }
    return need > OGMM_CHUNK_ROOM ? ogmmOwnChunk(need) : ogmmNewChunk(need);
}

/* count * size, or 0 with ok cleared when it does not fit 32 bits: a wrapped product would
 * hand out a block smaller than the caller fills. */
static uint32_t ogmmProduct(uint32_t count, uint32_t size, int* ok) {
    uint64_t bytes = static_cast<uint64_t>(count) * size;
    *ok = bytes <= UINT32_MAX;
    return *ok ? static_cast<uint32_t>(bytes) : 0;
}

void* ZEL_callocOGMM(uint32_t count, uint32_t size) {
    int ok;
    uint32_t bytes = ogmmProduct(count, size, &ok);
    if (!ok) return nullptr;
    void* block = ZEL_mallocOGMM(bytes);
    if (block) std::memset(block, 0, bytes);
    return block;
}

int32_t ZEL_freeOGMM(void* block) {
    (void)block;
    return 1;
}

void* ZEL_heapCallocOGMM(uint32_t count, uint32_t size) {
    int ok;
    uint32_t bytes = ogmmProduct(count, size, &ok);
    if (!ok || !vrState.pool.heap) return nullptr;
    return heapAlloc(vrState.pool.heap, bytes, 1);
}

void* ZEL_heapMallocOGMM(uint32_t count, uint32_t size) {
    int ok;
    uint32_t bytes = ogmmProduct(count, size, &ok);
    if (!ok || !vrState.pool.heap) return nullptr;
    return heapAlloc(vrState.pool.heap, bytes, 0);
}

int32_t ZEL_heapFreeOGMM(void* block) {
    if (!block || !vrState.pool.heap) return 1;
    return heapFree(vrState.pool.heap, block);
}
