/*
 * services.cpp - the services record, the memory checkpoint hook and the CALS writer relay.
 *
 *   reditSvc, reditClearLentServices, reditLendProgress, MemoryCheckpoint,
 *   ServiceWriteCalsImage.
 *
 * The hooks have no work of their own; the observers let tests see which checkpoints a call
 * passed, in order.
 */
#include "reditsvc.h"

reditServices reditSvc = {};

void reditClearLentServices(void) {
    reditSvc.started = 0;
    reditSvc.calsWriter = nullptr;
    reditSvc.objectMover = nullptr;
    reditSvc.text = {};
}

void reditLendProgress(reditProgressFunc progress) {
    reditSvc.progress = progress;
    reditSvc.started = 0;
}

int MemoryCheckpoint(const char* label, int level) {
    if (reditSvc.observeCheckpoint) reditSvc.observeCheckpoint(label, level);
    return 0;
}

int32_t ServiceWriteCalsImage(TPicture* picture, const char* name) {
    return reditSvc.calsWriter ? reditSvc.calsWriter(picture, name) : 0;
}
