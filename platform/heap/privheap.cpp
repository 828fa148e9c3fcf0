/*
 * privheap.cpp - private heaps over the C allocator.
 *
 *   heapCreate, heapDestroy, heapAlloc, heapReAlloc, heapFree, heapBlockSize, heapProcess,
 *   memAlloc, memCalloc, memReAlloc, memFree, and the accounting and failure-injection calls.
 *
 * Each block is preceded by a 32-byte header (keeps 16-byte alignment) that links it into a
 * doubly linked list of its heap, so that heapDestroy frees all blocks and heapFree is O(1).
 * The header also names its heap, which lets heapFree refuse a block of another heap instead
 * of corrupting two lists.
 */
#include "heap/privheap.h"

#include <cstdlib>
#include <cstring>

namespace {

struct BlockHeader {
    BlockHeader* prev;
    BlockHeader* next;
    PrivHeap* heap;
    size_t size;
};
static_assert(sizeof(BlockHeader) == 32, "block header keeps 16-byte alignment");

} // namespace

struct PrivHeap {
    BlockHeader* first;
    long blocks;
    long long bytes;
    uint32_t magic;
};

static const uint32_t HEAP_MAGIC = 0x48454150u;

static PrivHeap processHeap = {nullptr, 0, 0, HEAP_MAGIC};
static long liveHeaps = 0;
static long totalBlocks = 0;
static long failCountdown = 0;
static int failAll = 0;
static long allocCount = 0;

/* 1 when the injected failure says this allocation must fail. */
static int heapInjectFailure(void) {
    allocCount++;
    if (failCountdown <= 0) return 0;
    if (failCountdown == 1) {
        if (!failAll) failCountdown = 0;
        return 1;
    }
    failCountdown--;
    return 0;
}

HeapHandle heapCreate(size_t initialSize) {
    (void)initialSize; /* the heap grows on demand; no reservation is needed */
    if (heapInjectFailure()) return nullptr;
    PrivHeap* heap = static_cast<PrivHeap*>(std::malloc(sizeof(PrivHeap)));
    if (!heap) return nullptr;
    heap->first = nullptr;
    heap->blocks = 0;
    heap->bytes = 0;
    heap->magic = HEAP_MAGIC;
    liveHeaps++;
    return heap;
}

void heapDestroy(HeapHandle heap) {
    if (!heap || heap == &processHeap) return;
    BlockHeader* b = heap->first;
    while (b) {
        BlockHeader* next = b->next;
        std::free(b);
        b = next;
    }
    totalBlocks -= heap->blocks;
    heap->magic = 0;
    std::free(heap);
    liveHeaps--;
}

void* heapAlloc(HeapHandle heap, size_t n, int zero) {
    if (!heap || n > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    if (heapInjectFailure()) return nullptr;
    BlockHeader* b = static_cast<BlockHeader*>(zero ? std::calloc(1, sizeof(BlockHeader) + n)
                                                    : std::malloc(sizeof(BlockHeader) + n));
    if (!b) return nullptr;
    b->prev = nullptr;
    b->next = heap->first;
    if (heap->first) heap->first->prev = b;
    heap->first = b;
    b->heap = heap;
    b->size = n;
    heap->blocks++;
    heap->bytes += (long long)n;
    totalBlocks++;
    return b + 1;
}

static BlockHeader* heapHeaderOf(HeapHandle heap, void* block) {
    BlockHeader* b = static_cast<BlockHeader*>(block) - 1;
    return b->heap == heap ? b : nullptr;
}

void* heapReAlloc(HeapHandle heap, void* block, size_t n) {
    if (!block) return heapAlloc(heap, n, 0);
    if (!heap || n > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    BlockHeader* b = heapHeaderOf(heap, block);
    if (!b) return nullptr;
    if (heapInjectFailure()) return nullptr;
    BlockHeader* nb = static_cast<BlockHeader*>(std::realloc(b, sizeof(BlockHeader) + n));
    if (!nb) return nullptr;
    if (nb->prev)
        nb->prev->next = nb;
    else
        heap->first = nb;
    if (nb->next) nb->next->prev = nb;
    heap->bytes += (long long)n - (long long)nb->size;
    nb->size = n;
    return nb + 1;
}

int heapFree(HeapHandle heap, void* block) {
    if (!block) return 1;
    if (!heap) return 0;
    BlockHeader* b = heapHeaderOf(heap, block);
    if (!b) return 0;
    if (b->prev)
        b->prev->next = b->next;
    else
        heap->first = b->next;
    if (b->next) b->next->prev = b->prev;
    heap->blocks--;
    heap->bytes -= (long long)b->size;
    totalBlocks--;
    b->heap = nullptr;
    std::free(b);
    return 1;
}

size_t heapBlockSize(const void* block) {
    return block ? (static_cast<const BlockHeader*>(block) - 1)->size : 0;
}

HeapHandle heapProcess(void) {
    return &processHeap;
}

void* memAlloc(size_t n) {
    return heapAlloc(&processHeap, n, 0);
}
void* memCalloc(size_t n) {
    return heapAlloc(&processHeap, n, 1);
}
void* memReAlloc(void* block, size_t n) {
    return heapReAlloc(&processHeap, block, n);
}
void memFree(void* block) {
    heapFree(&processHeap, block);
}

long heapLiveBlocks(HeapHandle heap) {
    return heap ? heap->blocks : 0;
}
long long heapLiveBytes(HeapHandle heap) {
    return heap ? heap->bytes : 0;
}
long heapLiveHeaps(void) {
    return liveHeaps;
}
long heapTotalLiveBlocks(void) {
    return totalBlocks;
}

void heapFailAfter(long n, int all) {
    failCountdown = n > 0 ? n : 0;
    failAll = n > 0 ? all : 0;
}

long heapAllocCount(void) {
    return allocCount;
}
void heapResetAllocCount(void) {
    allocCount = 0;
}
