/*
 * rasterstate.h - the mutable state of the rasterising primitives, in one record.
 *
 * RasterizeResetState frees the batch's array and assigns a fresh record.  engine is the
 * entry every primitive calls, RasterEdit unless a test records the calls instead.
 */
#ifndef ZELRAST_RASTERIZE_RASTERSTATE_H
#define ZELRAST_RASTERIZE_RASTERSTATE_H

#include "rasterize/primitives.h"
#include "redit.h"

struct RasterizeState {
    StrokeBatch strokeBatch{};
    int32_t (*engine)(int32_t, void*) = RasterEdit;
};

extern RasterizeState g_rasterizeState;

void RasterizeResetState();

#endif
