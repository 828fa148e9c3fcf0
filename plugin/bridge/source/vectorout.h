/*
 * vectorout.h - the vectoriser's output as CAD entities, or, in smooth mode, drawn back into
 * the raster: the two vector-output callbacks, the smooth-mode store and its replay, the pen
 * and layer choices and the run state of one conversion.
 *
 * The converters hand every recognised primitive to a reditVectorFunc: an int code whose low
 * four bits give the kind (1 line, 2 arc, 3 circle, 4 filled triangle, 5 polyline) and a
 * record in 1/1024 pixel (code 5: doubles, the vertices in whole pixels), y downwards.  16
 * is added for a primitive of a recognised line style, 256 for the second style flag; they
 * choose the layer.  Normal mode writes entities through the entity writers in drawing
 * units of the current UCS; smooth mode stores the primitives and replays them into the
 * engine's drawing commands once the conversion has succeeded.
 */
#ifndef ZELRAST_BRIDGE_VECTOROUT_H
#define ZELRAST_BRIDGE_VECTOROUT_H

#include "bridge/bridge.h"
#include <cstdint>
#include <vector>

// Values a code of each kind carries (code & 15); 0 for a code that is no kind.
int VectorPrimitiveValueCount(int32_t code);

// The reditVectorFunc of a smooth-mode conversion: stores the primitive; 1, or 0 when the
// store cannot grow.
int collectCallBack(int32_t code, void* record);
// Hands the stored polyline whose header is at *cursor (entries = its vertices + 1) to
// convertCallBack in pieces of at most 126 new vertices, each piece after the first starting
// at the last vertex of the one before; *cursor moves past it.  1.
int EmitPolylineInChunks(int* cursor, int entries, int32_t code, double points[128][2],
                         const std::vector<double>& polylines);
// The layer of a code: up to 16 the output layer, 17 to 256 the line-style layer, above 256
// the hatch layer.
const wchar_t* OutputLayerName(int32_t code);
// The pen of the current image record whose width (in 1/1024 pixel of the image) is
// nearest w; ties go to the lower index.  A scale of 0 or less counts as 1.
int NearestPen(int32_t w);
// The whole-pixel width a draw-back uses for a primitive of width w (1/1024 pixel), by the
// settings' width mode: 1 the nearest pen's width, 2 w itself rounded, else the record's
// fixed width.  A scale of 0 or less counts as 1.
int32_t PrimitivePixelWidth(int32_t w);

#endif
