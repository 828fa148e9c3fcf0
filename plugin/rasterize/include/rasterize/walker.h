/*
 * walker.h - the entity walker: one CAD entity of the drawing turned into raster primitives,
 * block references followed into their definitions, kinds without drawing code of their own
 * exploded by the host and their pieces walked.
 */
#ifndef ZELRAST_RASTERIZE_WALKER_H
#define ZELRAST_RASTERIZE_WALKER_H

#include "rasterize/xform.h"
#include "zcbase.h"

#include <cstdint>

class ZcDbObjectId;
struct RasterWalk;

// What a walk answers; the driver decides from it whether the source entity may be erased.
enum WalkResult {
    WALK_DRAWN = 0,     // drawn, or accepted without drawing
    WALK_BLOCK_END = 1, // the end marker of a block's entity list
    WALK_FAILED = 2,
    WALK_KEEP = 4,     // skipped: the entity must stay
    WALK_EXPLODED = 5, // exploded by the host to be drawn, which erased it
};

// Walks one entity.  chain places it (null at top level); grasterFlag picks the GRASTER widths
// and pen-table switch (1) or the GRUB ones (0); parentColour and parentLinetype are handed
// down by an enclosing block reference or explosion (0 and "" at top level); topLevel is 1 for
// the user's entities and those of a block walked in place, 0 for temporary copies and
// exploded pieces.
int RasterizeEntity(const RasterWalk& walk, const zds_name entity, const XformChain* chain,
                    int grasterFlag, int32_t parentColour, const wchar_t* parentLinetype,
                    int topLevel);

// Walks the entity of the id as a top-level GRASTER entity of a walk of its own
// (CurrentRasterWalk), between BeginRasterize and EndRasterize when `bracket` is set.  False, after
// a message, when the id names no entity.
bool RasterizeEntityById(ZcDbObjectId id, bool bracket);

#endif
