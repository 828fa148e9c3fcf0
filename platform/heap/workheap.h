/*
 * workheap.h - the work heap: the one private heap that holds the memory of a single engine
 * call (run lists, packed rows, file streams, work buffers), and its nesting count.
 *
 * Whoever runs library code brackets it with workHeapEnter/workHeapLeave.  The outermost
 * enter creates the heap, the matching leave destroys it with everything still in it; levels
 * in between only count, so a callback or a helper that brackets its own work inside an
 * engine call never ends the heap of the call around it.  This file is the heap's one owner:
 * everyone else reads rastHeap and never assigns it.
 *
 * One thread, nothing locked.
 */
#ifndef ZELRAST_PLATFORM_WORKHEAP_H
#define ZELRAST_PLATFORM_WORKHEAP_H

#include "heap/privheap.h"

/* The work heap while a level is open, null otherwise.  A read-only view: only
 * workHeapEnter and workHeapLeave change it. */
extern PrivHeap* const& rastHeap;

/* Opens one level; the outermost creates the heap.  1 on success; 0 when the heap cannot be
 * created (no level is opened then, and nothing is reported: callers name the failure). */
int workHeapEnter(void);

/* Closes one level; the outermost destroys the heap.  An unmatched leave does nothing. */
void workHeapLeave(void);

/* While a level is open: a new empty heap takes the work heap's place and the old one is
 * destroyed with everything in it; the open levels stay, so the outermost leave destroys the
 * new one.  1 on success; 0 when no level is open or the new heap cannot be created (the work
 * heap is then the one there was). */
int workHeapReplace(void);

/* Open levels (0 while there is no work heap). */
int workHeapDepth(void);

/* One level for the lifetime of a scope, for tests and tools that run library code outside
 * an engine call; held() says whether the heap could be made. */
class WorkHeapScope {
  public:
    WorkHeapScope() : ok(workHeapEnter()) {}
    ~WorkHeapScope() {
        if (ok) workHeapLeave();
    }
    WorkHeapScope(const WorkHeapScope&) = delete;
    WorkHeapScope& operator=(const WorkHeapScope&) = delete;
    bool held() const { return ok != 0; }

  private:
    int ok;
};

#endif
