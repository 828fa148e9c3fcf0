/*
 * workheap.cpp - the work heap and its nesting count: workHeapEnter, workHeapLeave,
 * workHeapDepth.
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

int workHeapDepth(void) {
    return workDepth;
}
