/*
 * pixelconv.h - the placement of the active image entity and the conversions between its
 * pixels and drawing units of the current UCS.
 *
 * The engine counts pixels from the top-left corner of the picture (x the column, y the row,
 * rows downwards); a pixel's index and its centre differ by half a pixel, which the
 * conversions take off before the entity's pixel-to-model transform and add back after its
 * inverse, so a round trip returns the starting point.  Every conversion reads the placement
 * that the last IsmSetupCoordinates captured; functions change their argument in place
 * unless they name a result.
 */
#ifndef ZELRAST_BRIDGE_PIXELCONV_H
#define ZELRAST_BRIDGE_PIXELCONV_H

#include "georecords.h"
#include "zcdb.h"

#include <cstdint>

// Captures the placement of the image entity; 1 when the host delivered its transform, 0
// for a null id, an entity that cannot be read or a transform the host refused.
int IsmSetupCoordinates(ZcDbObjectId entity);

// Direction of (x, y) in [0, 2 pi); 0 for the null vector.
double VectorDirectionAngle(double x, double y);
double IsmGetImageRotation();
double IsmGetImageRotationDegrees();
int IsmImageIsRotated();
double IsmGetImageScaleX();
// Pixels a drawing unit; images of less than a pixel a unit are measured by their x row.
// Until a placement was captured since load, the image record template's resolution (the
// engine's default when it has none) over its scale: lengths then mean what they would for
// an image attached now.
double IsmPixelsPerUnit();

// Pixels and world coordinates.
void IsmPixelToWorld(double p[2]);
GeoPoint IsmPixelPointToWorld(GeoPoint p);
GeoPoint PixelToWorld(GeoPoint p);
GeoPoint IsmWorldPointToPixel(GeoPoint p);
GeoPoint WorldToPixel(GeoPoint p);
void IsmWorldToPixel(double p[2]);

// Pixels and the current UCS.
void PixelToUcs(GeoPoint* p);
GeoPoint UcsToPixel(GeoPoint p);
GeoPoint PixelToUcsRef(GeoPoint p);
GeoPoint UcsToPixelRef(GeoPoint p);
void PixelToUcsLine(GeoLine* line);
void UcsToPixelLine(GeoLine* line);
void PixelToUcsCircle(GeoCircle* circle);
void UcsToPixelCircle(GeoCircle* circle);
// The angles follow the image's rotation into the UCS; back into pixels they stay.
void PixelToUcsArc(GeoArc* arc);
void UcsToPixelArc(GeoArc* arc);
void PixelToUcsPolyline(GeoPolyline* poly);
void UcsToPixelPolyline(GeoPolyline* poly);
// Corners as points, then ymin and ymax exchanged: pixel rows run downwards.
void PixelToUcsExtents(GeoExtents* e);
void UcsToPixelExtents(GeoExtents* e);

double PixelToDrawingLength(double length);
double PixelToUcsLength(double length);
double DrawingToPixelLength(double length);
double UcsToPixelLength(double length);

/*
 * The pixels that drawing units stand for: the one rule every edit command measures by, so
 * that a command takes the same pixels in a millimetre and an inch drawing at any resolution.
 * Pixel (x, y) covers [x, x + 1) x [y, y + 1) of the pixel coordinates above, its centre at
 * (x + 0.5, y + 0.5).  A coordinate within kPixelSnap of a whole or a half pixel is taken as
 * lying on it, so that the rounding of a unit conversion never tips a pixel in or out.
 * - A window stands for the pixels whose centres lie inside it; an edge through a row of
 *   centres takes them on its left or top side and leaves them on its right or bottom side.
 * - A point stands for the pixel that contains it; a point on an edge between pixels, for
 *   the pixel to its right and below it.
 * - A length stands for round(length x pixels a unit) pixels.
 */
inline constexpr double kPixelSnap = 1e-6;

// Whole pixels: columns x0 .. x1 and rows y0 .. y1, both ends included; empty when x1 < x0 or
// y1 < y0.
struct PixelRect {
    int64_t x0, y0, x1, y1;
};
struct PixelIndex {
    int64_t x, y;
};

// The pixel coordinate snapped to the whole or half pixel it lies within kPixelSnap of.
double SnapPixelCoordinate(double v);
// UcsToPixel, then both coordinates snapped: the exact place of a point on the picture.
GeoPoint UcsToPixelExact(GeoPoint p);
// The pixel that contains the point of the current UCS.
PixelIndex UcsPointToPixel(GeoPoint p);
// The pixels of a window given by two corners in the current UCS (either order; on an image
// turned against the UCS, the pixels inside the box around the window's four corners).  1
// when the window holds at least one pixel centre, else 0 with *rect empty; the rectangle is
// not limited to the picture (ClipPixelRect).  Corners that are not finite give 0.
int UcsWindowToPixelRect(const GeoExtents* window, PixelRect* rect);
// The rectangle limited to a picture of width x height pixels; 1 when a pixel is left.
int ClipPixelRect(PixelRect* rect, int64_t width, int64_t height);
// What a window holds of the active picture (the engine's current picture, REDIT_STATUS).
enum PixelWindowResult {
    kWindowMissesPicture = -1, // pixels, but none of the picture
    kWindowHasNoArea = 0,      // no pixel centre at all (or a corner that is not finite)
    kWindowHoldsPixels = 1,
};
// The window's pixels by the rule above, limited to the active picture: the entry every
// command that takes pixels by a window uses.  *rect is the limited rectangle when the result
// is kWindowHoldsPixels, else as UcsWindowToPixelRect left it.
int UcsWindowToPicturePixels(const GeoExtents* window, PixelRect* rect);
// The window the engine takes for the rectangle: its first and last column and row.
GeoExtents PixelRectToEngineWindow(const PixelRect& rect);
// A length in drawing units as whole pixels: round(length x IsmPixelsPerUnit()); a length
// that no int64_t holds (or NaN) gives INT64_MIN.
int64_t DrawingToPixelCount(double length);

void GetViewScaleOrigin(double* scale, GeoPoint* origin);
// x and y of the point transformed by the matrix.
void TransformPoint2d(const ZcGeMatrix3d& m, const ZcGePoint3d& p, double out[2]);

#endif
