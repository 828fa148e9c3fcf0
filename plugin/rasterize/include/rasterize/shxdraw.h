/*
 * shxdraw.h - the shape interpreter: a shape's command bytes become segments and arcs of the
 * picture, through a character matrix and an origin, the placement chain and the raster
 * primitives.
 *
 * Shape space: the units of the font's commands, y up.  A point p of shape space lands at
 * p x matrix + origin in the drawing (CharMatrix applies to row vectors); the scale, shared
 * with the caller and every subshape, multiplies each displacement before the matrix.
 * Results: 0 done, 2 failure (a primitive refused, a stack fault, a missing subshape,
 * subshapes nested deeper than 16, more commands than kShxMaxCommands, a point that is no
 * longer a finite number).  Reading stops at the end of the shape's bytes as if
 * command 0 stood there.
 */
#ifndef ZELRAST_RASTERIZE_SHXDRAW_H
#define ZELRAST_RASTERIZE_SHXDRAW_H

#include "georecords.h"
#include "rasterize/shxfont.h"
#include "rasterize/xform.h"

// A 2x2 matrix applied to row vectors: (x, y) -> (x a + y c, x b + y d).
struct CharMatrix {
    double a, b, c, d;
};

// out = self x other; out may be either operand.  Handed a segment {x1, y1, x2, y2} as self,
// it maps both of its points through other.
void CharMatrixMultiply(const CharMatrix* self, const CharMatrix* other, CharMatrix* out);

// The pen of a shape: its current point and the next point, in shape space.
struct ShxPenState {
    double x, y;
    double nextX, nextY;
};

// Subshapes nested deeper than this fail the shape: a shape that draws itself would never end.
inline constexpr int kShxMaxSubshapeDepth = 16;
// Commands one shape may run with all its subshapes; a text character takes a few hundred.
// Beyond it the shape fails: subshapes that each call the next many times grow exponentially.
inline constexpr long kShxMaxCommands = 1L << 14;
// The vector scale stays within this factor of 1 either way: a font scales by a few hundred at
// most, and at this bound the longest pen travel of kShxMaxCommands stays far inside a double.
inline constexpr double kShxScaleLimit = 1e12;

// Draws the shape whose first command byte is `commands` (from ShxFindShape of this font).
// pen starts at the caller's point and is left where the shape ends; rotation (radians) is the
// text's, added to arc angles; vertical selects the commands that follow command 14.  With
// draw 0 nothing reaches the picture.  Ends by flushing the stroke batch and releasing the
// font's shape buffer (also on failure).
int ShxDrawShape(ShxFont* font, const uint8_t* commands, const GeoPoint* origin,
                 const CharMatrix* matrix, ShxPenState* pen, double* scale, double rotation,
                 int vertical, const XformChain* chain, double penWidth, int draw);

// The segment {x1, y1, x2, y2} of shape space through the matrix and origin, drawn with
// RasterizeLine; its result (2 a failure).
int DrawShxSegment(const double segment[4], const CharMatrix* matrix, const GeoPoint* origin,
                   double penWidth, const XformChain* chain);

// An arc of shape space that starts at the pen's current point: start and end angle in
// degrees, radius in shape units after the scale, clockwise when cw.  Sets the pen's next
// point to the arc's end and, when draw is set, draws it (a circle when the angles are equal)
// through the matrix, origin, rotation and chain.  0, or 2 when the primitive refused it.
int DrawShxArc(ShxPenState* pen, double startDegrees, double endDegrees, double radius, bool cw,
               const CharMatrix* matrix, const GeoPoint* origin, double rotation,
               const XformChain* chain, double penWidth, int draw);

#endif
