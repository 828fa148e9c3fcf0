/*
 * traceline.h - the line writer of the trace commands.
 *
 * It measures the line's width against the active image's pixels, so it sits with the image
 * bridge, above the interaction layer's entity writers that it ends in.
 */
#ifndef ZELRAST_BRIDGE_TRACELINE_H
#define ZELRAST_BRIDGE_TRACELINE_H

#include "bridge/bridge.h"
#include "georecords.h"

#endif
