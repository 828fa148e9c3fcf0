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

#include "bridge/bridge.h"
#include "georecords.h"
#include "zcdb.h"

#include <cstdint>

// Direction of (x, y) in [0, 2 pi); 0 for the null vector.
double VectorDirectionAngle(double x, double y);
double IsmGetImageRotationDegrees();
// Pixels a drawing unit; images of less than a pixel a unit are measured by their x row.
// Until a placement was captured since load, the image record template's resolution (the
// engine's default when it has none) over its scale: lengths then mean what they would for
// an image attached now.
double IsmPixelsPerUnit();

// Pixels and world coordinates.
void IsmPixelToWorld(double p[2]);
GeoPoint IsmPixelPointToWorld(GeoPoint p);
GeoPoint IsmWorldPointToPixel(GeoPoint p);
void IsmWorldToPixel(double p[2]);

// Pixels and the current UCS (the public conversions are in bridge/bridge.h).
GeoPoint PixelToUcsRef(GeoPoint p);
GeoPoint UcsToPixelRef(GeoPoint p);
void PixelToUcsPolyline(GeoPolyline* poly);

double PixelToDrawingLength(double length);

// The pixel coordinate snapped to the whole or half pixel it lies within kPixelSnap of.
double SnapPixelCoordinate(double v);
// A length in drawing units as whole pixels: round(length x IsmPixelsPerUnit()); a length
// that no int64_t holds (or NaN) gives INT64_MIN.
int64_t DrawingToPixelCount(double length);

void GetViewScaleOrigin(double* scale, GeoPoint* origin);
// x and y of the point transformed by the matrix.
void TransformPoint2d(const ZcGeMatrix3d& m, const ZcGePoint3d& p, double out[2]);

#endif
