/*
 * checkpoint.cpp - the memory checkpoint hook.
 *
 *   MemoryCheckpoint, reditObserveCheckpoint, reditCalsImageWriter, ServiceWriteCalsImage.
 *
 * The hook has no work of its own; the observer lets tests see which checkpoints a call
 * passed, in order.
 */
#include "reditsvc.h"

reditCheckpointObserver reditObserveCheckpoint = nullptr;

int MemoryCheckpoint(const char* label, int level) {
    if (reditObserveCheckpoint) reditObserveCheckpoint(label, level);
    return 0;
}

reditCalsWriter reditCalsImageWriter = nullptr;

int32_t ServiceWriteCalsImage(TPicture* picture, const char* name) {
    return reditCalsImageWriter ? reditCalsImageWriter(picture, name) : 0;
}
