/*
 * walksupport.h - what the entity walker and the rasterising driver lean on: how an entity
 * met inside a block definition is handled, copies of entities, the work count of the progress
 * meter, and polylines fed segment by segment to the wide-segment primitive.
 */
#ifndef ZELRAST_RASTERIZE_WALKSUPPORT_H
#define ZELRAST_RASTERIZE_WALKSUPPORT_H

#include "rasterize/xform.h"
#include "zcbase.h"

#include <cstdint>

struct RasterWalk;

// Results of ClassifyBlockEntity and HatchClass.
enum BlockEntityClass {
    BLOCK_ENTITY_IN_PLACE = 0,
    BLOCK_ENTITY_FAILED = 2,
    BLOCK_ENTITY_SKIP = 4,
    BLOCK_ENTITY_COPY = 5
};

// How an entity of a block definition is rasterised: in place, as a temporary copy (texts,
// dimensions, 3-D faces, multiline texts, regions, leaders, solids, bodies, multilines,
// wipeouts, arc-aligned texts, multileaders, pattern hatches), skipped (end markers, solid
// hatches), or 2 when the entity has no list or no type.
int ClassifyBlockEntity(const RasterWalk& walk, const zds_name entity);

// 4 for a solid-fill hatch, 5 for a pattern hatch; 2 after main prompt 745, 746 or 747 when
// the entity cannot be found, opened, or is no hatch.
int HatchClass(const zds_name entity);

// A new entity made from the entity's list with the extended data of every application; it
// becomes the drawing's last entity.  1 when the host made it, else 0.
int CopyEntityToDrawing(const zds_name entity);

// Adds the entities the walker will rasterise for this one to the walk's work total: a block
// reference counts its block's entities (times its columns and rows), an entity naming a
// block counts the block's entities and itself, attributes, vertices, rays and construction
// lines count nothing, every other entity 1.  0, 1 for the end marker of a block list, 2 when
// an entity cannot be read.
int CountEntities(const RasterWalk& walk, const zds_name entity);

// An old-style 2-D or lightweight polyline drawn segment by segment with its widths, bulges and
// line type (chosen from the parent's, the layer's and its own); the closing segment of a
// closed polyline runs straight back to the first point when the last point is elsewhere.
// penWidth is the pixel width of segments without a width (1 under the one-pixel switch of
// the walk's image record).  0, or 2 for an entity of another class, a quadratic spline
// polyline or a failed segment.
int RasterizePolylineEntity(const RasterWalk& walk, const zds_name entity, const XformChain* chain,
                            int32_t penWidth, const wchar_t* layerLinetype,
                            const wchar_t* parentLinetype);

#endif
