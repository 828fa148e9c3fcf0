/*
 * spreadpriv.h - what the files of the spread analysis share: zeroed records from rastHeap,
 * strips by number, and the steps that follow the tile strips.
 */
#ifndef ZELRAST_TIDYKIT_SPREADPRIV_H
#define ZELRAST_TIDYKIT_SPREADPRIV_H

#include <cstdint>

#include "spread.h"

/* count zeroed records of T from rastHeap; null when there is none or no room. */
template <typename T> T* spreadNew(uint64_t count = 1) {
    if (!rastHeap || count == 0 || count > SIZE_MAX / 4 / sizeof(T)) return nullptr;
    return static_cast<T*>(heapAlloc(rastHeap, size_t(count * sizeof(T)), 1));
}

/* Strip number n of the candidate (list order), or null. */
CreaseStrip* spreadStrip(const CreaseCandidate* candidate, int32_t n);

/* Profiles, classifies and propagates the newest candidate's strips; returns the candidate's
 * count of bands (0 when a profile cannot be made). */
int32_t spreadEvaluate(ScPage* page, CreaseCandidate* candidate);

/* The gutter and the two page polygons from the classified strips of every candidate. */
void spreadPages(ScPage* page);

#endif
