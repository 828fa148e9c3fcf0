/*
 * traceline.h - the line writer of the trace commands.
 *
 * It measures the line's width against the active image's pixels, so it sits with the image
 * bridge, above the interaction layer's entity writers that it ends in.
 */
#ifndef ZELRAST_BRIDGE_TRACELINE_H
#define ZELRAST_BRIDGE_TRACELINE_H

#include "georecords.h"

// A traced line (drawing units) that runs within 1 in 20 of an axis and is thinner than its
// stroke (width in pixels of the active image) is made exactly parallel to that axis about
// its middle; then it is written on the current layer (the layer argument is not used).  1.
int EntMakeOrthoLine(GeoLine* line, double width, int pen, const wchar_t* layer);

#endif
