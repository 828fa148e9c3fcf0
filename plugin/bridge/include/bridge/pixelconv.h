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

// Captures the placement of the image entity; 1 when the host delivered its transform, 0
// for a null id, an entity that cannot be read or a transform the host refused.
int IsmSetupCoordinates(ZcDbObjectId entity);

// Direction of (x, y) in [0, 2 pi); 0 for the null vector.
double VectorDirectionAngle(double x, double y);
double IsmGetImageRotation();
double IsmGetRotationAngle();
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

void GetViewScaleOrigin(double* scale, GeoPoint* origin);
// x and y of the point transformed by the matrix.
void TransformPoint2d(const ZcGeMatrix3d& m, const ZcGePoint3d& p, double out[2]);

#endif
