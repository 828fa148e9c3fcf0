/*
 * textcommands.h - the raster text commands: GTEXT writes new text at a point, GCTEXT
 * replaces the raster text of a rotated rectangle, GHTEXT edits a TEXT or MTEXT lying over
 * the raster and burns it in place of the raster under it.
 */
#ifndef ZELRAST_RASTERIZE_TEXTCOMMANDS_H
#define ZELRAST_RASTERIZE_TEXTCOMMANDS_H

#include "bridge/bridge.h"

// The command bodies, on the active image's record: 1 done, 0 not done (refused, cancelled
// or failed); a rotated image is refused.  The selection loops of GCTEXT and GHTEXT offer
// rasterize as their entities option.
int Cmd_GTEXT(ImageRecord& image);
int Cmd_GCTEXT(ImageRecord& image, RasterizeEntitiesFn rasterize);
int Cmd_GHTEXT(ImageRecord& image, RasterizeEntitiesFn rasterize);

#endif
