/*
 * workheap.cpp - the work heap and its nesting count: workHeapEnter, workHeapLeave,
 * workHeapReplace, workHeapDepth.
 */
#include "heap/workheap.h"

namespace {

HeapHandle workHeap = nullptr;
int workDepth = 0;

} // namespace

constinit PrivHeap* const& rastHeap = workHeap;

int workHeapEnter(void) {
    if (workDepth == 0) {
        workHeap = heapCreate(0);
        // Returning before the count rises keeps the depth at 0, so the next enter tries the
        // creation again.
        if (!workHeap) return 0;
    }
    workDepth++;
    return 1;
}

void workHeapLeave(void) {
    if (workDepth <= 0) return;
    if (--workDepth == 0) {
        heapDestroy(workHeap);
        workHeap = nullptr;
    }
}

int workHeapReplace(void) {
    if (workDepth <= 0) return 0;
    // Created before the old heap is destroyed, so both exist for a moment and a failure loses
    // nothing.
    HeapHandle fresh = heapCreate(0);
    if (!fresh) return 0;
    heapDestroy(workHeap);
    workHeap = fresh;
    return 1;
}

int workHeapDepth(void) {
    return workDepth;
}
