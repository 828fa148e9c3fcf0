/*
 * primitives.h - the raster primitives of the CAD-to-raster conversion: single lines, arcs,
 * circles and polygons handed to the raster edit engine in pixels, the clip test that drops
 * what lies wholly outside the image, the stroke batch of the SHX text code, and solids.
 *
 * Results: RASTERIZE_OK when the shape was drawn or dropped, RASTERIZE_FAILED when the engine
 * refused it (its message has then been shown), RASTERIZE_BATCH_FULL when the stroke batch
 * could not grow.  Engine results 0 and 7 (nothing to draw) count as success; any other result
 * N shows main prompt N.  A double width becomes the engine's integer width by adding 0.5 and
 * truncating.
 */
#ifndef ZELRAST_RASTERIZE_PRIMITIVES_H
#define ZELRAST_RASTERIZE_PRIMITIVES_H

#include "georecords.h"
#include "rasterize/xform.h"
#include "reditclient.h"

#include <cstdint>

struct resbuf;

enum RasterizeResult { RASTERIZE_OK = 0, RASTERIZE_BATCH_FULL = 1, RASTERIZE_FAILED = 2 };

/* Kinds of ClipTestPrimitive: a GeoLine, a GeoCircle, a GeoArc (the geometry's entity types). */
enum ClipKind { CLIP_SEGMENT = GEO_ENT_LINE, CLIP_CIRCLE = GEO_ENT_CIRCLE, CLIP_ARC = GEO_ENT_ARC };

/*
 * Strokes collected instead of drawn while mode is 1: pairs of pixel points, so count is even.
 * The array grows by STROKE_BATCH_GROWTH points at a time and is kept for the next text; the
 * text code sets the mode and clears mode and count after flushing.
 */
struct StrokeBatch {
    int32_t mode;
    GeoPoint* points; // memAlloc'ed; grows only
    int32_t capacity; // points
    int32_t count;    // points
};
constexpr int32_t STROKE_BATCH_GROWTH = 48;

/* The module's one batch, zeroed at load. */

/* The engine's integer width of a double pixel width (+ 0.5, truncated; saturated at the
 * ends of int, 0 for NaN). */
int32_t RasterizeHandleWidth(double width);
/* Runs one engine request (reditBind pairs the code with its record) under the result rule:
 * 0, or 2 after showing prompt N. */
int RasterizeEngineCall(const reditRequest& request);

/* A line from start to end, drawing units of the entity's space mapped through the chain
 * (none: identity), or pixels already when `pixels` is 1.  In batch mode the stroke is
 * collected instead.  0, 2 engine refusal, 1 the batch could not grow. */
int RasterizeLine(const GeoPoint* start, const GeoPoint* end, double width, const XformChain* chain,
                  int pixels);
/* REDIT_LINE between two pixel points unless the clip test finds it wholly outside. */
int RasterizeSegmentPixels(const GeoPoint* a, const GeoPoint* b, double width);
/* REDIT_ARC of an arc in drawing coordinates; the angles follow the image's rotation.  The
 * caller's record is left as it was. */
int RasterizeArc(const ArcRecord* arc, double width);
/* REDIT_CIRCLE of a circle in drawing coordinates; the caller's record receives the centre in
 * pixels (its radius stays in drawing units). */
int RasterizeCircle(ArcRecord* circle, double width);
/* Where a pixel primitive lies against the image widened by `width` on every side:
 * 1 inside, 2 wholly outside, 3 cut.  Only 2 suppresses drawing: the engine clips the rest. */
int ClipTestPrimitive(const void* primitive, int kind, double width);

/* Appends the stroke a-b to the batch; 1, with the batch as it was, when it cannot grow. */
int AppendBatchSegment(const GeoPoint* a, const GeoPoint* b, StrokeBatch* batch);
/* In mode 1, every collected stroke in one REDIT_FONT; the batch is not cleared.  Otherwise
 * nothing, 0. */
int FlushStrokeBatch(StrokeBatch* batch);

/* A closed pixel polygon (the last point repeats the first): filled (REDIT_POLYGON) when `fill`
 * is set, else its outline with the width (REDIT_PLINE). */
int FillPolygonPixels(GeoPoint* points, int32_t count, int fill, int32_t width);
/* A SOLID or TRACE from its entity list (groups 10 to 13), filled unless the host's fill
 * switch (main prompt 342) is 0, when its outline is drawn with `width` pixels. */
int RasterizeSolid(const resbuf* entity, const XformChain* chain, int32_t width);
/* Drops every point equal within 1e-8 to the point before it in the input; the new count. */
int32_t RemoveDuplicatePoints(GeoPoint* points, int32_t count);

#endif
