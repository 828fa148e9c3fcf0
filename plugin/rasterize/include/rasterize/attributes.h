/*
 * attributes.h - attribute texts met by the entity walker: attribute definitions and the
 * attributes that follow a block reference.
 */
#ifndef ZELRAST_RASTERIZE_ATTRIBUTES_H
#define ZELRAST_RASTERIZE_ATTRIBUTES_H

#include "rasterize/xform.h"
#include "zcbase.h"

#include <cstdint>

// An attribute definition's text.  Not drawn yet: 2, so the definition stays in the drawing.
int RasterizeAttdefText(const zds_name entity, const XformChain* chain, int32_t width);

// The attributes following a block reference.  Not drawn yet: 2.
int RasterizeBlockAttributes(const zds_name entity, const XformChain* chain, int32_t width);

#endif
