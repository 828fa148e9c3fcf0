/*
 * attributes.cpp - attribute texts of the entity walker.
 *
 * Attribute texts are not burnt yet: both answer failure, which keeps an attribute definition
 * in the drawing and leaves a block reference's attributes undrawn (the walker does not act
 * on that result).
 */
#include "rasterize/attributes.h"

int RasterizeAttdefText(const zds_name /*entity*/, const XformChain* /*chain*/, int32_t /*width*/) {
    return 2;
}

int RasterizeBlockAttributes(const zds_name /*entity*/, const XformChain* /*chain*/,
                             int32_t /*width*/) {
    return 2;
}
