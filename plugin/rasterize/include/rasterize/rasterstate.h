/*
 * rasterstate.h - the mutable state of the rasterising primitives, in one record.
 *
 * RasterizeResetState frees the batch's array and assigns a fresh record.  engine is the
 * entry every primitive's engine request goes through, RunEngineRequest unless a test
 * records or counts the requests instead.
 */
#ifndef ZELRAST_RASTERIZE_RASTERSTATE_H
#define ZELRAST_RASTERIZE_RASTERSTATE_H

#include "rasterize/primitives.h"
#include "rasterize/rasterizesettings.h"
#include "reditclient.h"
#include "zcbase.h"

// The end of the last tapered polyline segment drawn, in pixels, for the next one's joint:
// its centre and its two edge points (minus and plus the half width across the segment).
// valid: the segment just drawn was tapered and ended with a width, so the next may join it.
struct WideJointState {
    GeoPoint endCentre;
    GeoPoint endEdge[2];
    bool valid;
};

// Runs an engine request as it is: the engine entry of every run but a test's.
inline reditResult RunEngineRequest(const reditRequest& request) {
    return request.run();
}

struct RasterizeState {
    StrokeBatch strokeBatch{};
    WideJointState joint{};
    // The work count of the progress meter: entities to rasterise, and the block nesting of
    // the count under way.
    int32_t workTotal = 0;
    int32_t workDepth = 0;
    // The walk under way: entities still to rasterise, the percentage last shown on the
    // progress meter (-1 none yet) and the nesting of the block definitions being walked.
    int32_t workRemaining = 0;
    int32_t lastPercent = -1;
    int32_t blockDepth = 0;
    reditResult (*engine)(const reditRequest& request) = RunEngineRequest;
    RasterizeSettings settings{};
};

// The rasterising primitives' one state record, the same object for the whole run.
RasterizeState& rasterize();

struct ImageRecord;
struct PromptKeywordTables;

// What a walk of the entity walker works with, made once where a rasterising run starts and
// handed down to every entity it walks: the rasteriser's record (the work count, the progress
// shown, the block nesting), the record of the image drawn into, the run's host selection
// (the progress meter moves for its members only) and the keyword tables that name the
// entity kinds.
struct RasterWalk {
    RasterizeState& state;
    const ImageRecord& image;
    const zds_name& selection;
    const PromptKeywordTables& keywords;
};

// The walk of a run starting now: the current image record and the session's burn selection.
RasterWalk CurrentRasterWalk();

void RasterizeResetState();

#endif
