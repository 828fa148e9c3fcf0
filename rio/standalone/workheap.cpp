/*
 * workheap.cpp - the work heap variable for builds that leave out the picture core, which
 * otherwise defines it.  Whoever uses the library creates and destroys the heap.
 */
#include "heap/privheap.h"

HeapHandle rastHeap = nullptr;
