/*
 * entitywriters.h - writers that add one CAD entity to the current drawing, the drawing
 * refresh and the drawing-limit routines.
 *
 * Points are in drawing units of the current UCS (callers convert from pixels first); every
 * point but a text's insertion has the vector output's elevation as z.  A layer of null means
 * the drawing's current layer.  A pen is an index 0..15 into the pen table of the current
 * image record, whose pen value becomes the entity's colour; -1 (or any other value) writes no
 * colour.  The width arguments are accepted and not used.  The list writers report a failure
 * (prompt 32 with prompt 170, then prompt 43 for a list that cannot be built or 42 for an
 * entity the drawing refuses) and answer 1 all the same: a failure is shown, not returned.
 */
#ifndef ZELRAST_INTERACT_ENTITYWRITERS_H
#define ZELRAST_INTERACT_ENTITYWRITERS_H

#include "georecords.h"

#include <cstdint>

int EntMakeLine(const GeoLine* line, double width, int pen, const wchar_t* layer);
// Angles in radians, counter-clockwise.
int EntMakeArc(const GeoArc* arc, double width, int pen, const wchar_t* layer);
int EntMakeCircle(const GeoCircle* circle, double width, int pen, const wchar_t* layer);
// A filled triangle: the third corner is written twice.
int EntMakeSolid3(const GeoPoint corners[3], int pen, const wchar_t* layer);
// A header, one vertex per point and the end record; nothing at all for fewer than one point.
// A refused vertex ends the polyline there, without its end record.
int EntMakePolyline(int n, const GeoPoint* vertices, double width, int pen, const wchar_t* layer);
// A spline of order 4 through the n points, appended to model space as a database object;
// colour is a colour index (used when 0 < colour < 256).  1 appended, 0 not.
int AddSplineEntity(int n, const GeoPoint* vertices, double width, int colour,
                    const wchar_t* layer);
// A text of the current style; the height snaps to the nearest standard text height of the
// current image record, angle is in whole degrees.  0 for a null text (nothing written).
int EntMakeText(double height, const GeoPoint* insertion, int angle, const wchar_t* text, int pen,
                const wchar_t* layer);

// The host's redraw with the command echo off; 1.
int RefreshDrawing();
// The drawing limits and the extents the host keeps; 1, or 0 (and zeros) when the host
// variables cannot be read.
int GetDrawingLimits(GeoExtents* out);
int GetExtentVariables(GeoExtents* out);
// Widens the drawing limits to take in the rectangle; runs the host's limits command only
// when a bound moved.  Non-finite bounds are passed over.
void ExtendDrawingLimits(double xmin, double ymin, double xmax, double ymax);
// Both limit corners times factor (finite, above 0; else nothing happens).
void ScaleDrawingLimits(double factor);

#endif
