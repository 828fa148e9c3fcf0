/*
 * shapes.h - the shape questions: two points, a line (with an optional end), a window, an
 * arc or a circle through three points, and a rotated rectangle as a polygon.
 *
 * All coordinates are drawing units of the current UCS; callers convert to pixels.  table
 * and keywords (both may be null) are the keyword table and list offered at the first point;
 * a keyword typed there ends the question with its table value in LastInputStatus.  The
 * second and later points are asked with a rubber band from the point before (flags 1, no
 * undo).  Results are 1 on success, 0 otherwise with the reason in LastInputStatus, except
 * three points on one line, which print prompt 8 and leave the status alone.  Polygons and
 * fences, whose outlines are drawn through the active image's pixels, are in the bridge
 * (bridge/selection.h).
 */
#ifndef ZELRAST_INTERACT_SHAPES_H
#define ZELRAST_INTERACT_SHAPES_H

#include "frame/keywords.h"
#include "georecords.h"

#include <cstdint>

// The first point without keywords.
int GetTwoPoints(const wchar_t* firstPrompt, const wchar_t* secondPrompt, GeoLine* out);
// A given first point (not null) is copied and not asked.
int GetLine(const KeywordEntry* table, const wchar_t* keywords, const wchar_t* firstPrompt,
            const wchar_t* secondPrompt, const GeoPoint* first, GeoLine* out);
// Enter at the second point also succeeds, keeping the second point the caller preset.
int GetLineOptionalEnd(const KeywordEntry* table, const wchar_t* keywords,
                       const wchar_t* firstPrompt, const wchar_t* secondPrompt,
                       const GeoPoint* first, GeoLine* out);
// The corners in either order; out is ordered (smaller x and y first).
int GetWindow(const KeywordEntry* table, const wchar_t* keywords, const wchar_t* firstPrompt,
              const wchar_t* cornerPrompt, const GeoPoint* first, GeoExtents* out);
// Counter-clockwise from the first to the third point when that sweep passes the second,
// else from the third to the first.  firstOut (may be null) receives the first point.
int GetArc3P(const KeywordEntry* table, const wchar_t* keywords, const wchar_t* firstPrompt,
             const wchar_t* secondPrompt, const wchar_t* thirdPrompt, const GeoPoint* first,
             GeoArc* out, GeoPoint* firstOut);
int GetCircle3P(const KeywordEntry* table, const wchar_t* keywords, const wchar_t* firstPrompt,
                const wchar_t* secondPrompt, const wchar_t* thirdPrompt, GeoCircle* out);
// Five vertices, closed: two picked corners, two dragged across the first side (the
// rotated rectangle jig), the first again.  poly's array must hold 5 points.
int GetRotatedRectanglePolygon(const KeywordEntry* table, const wchar_t* keywords,
                               const wchar_t* firstPrompt, const wchar_t* secondPrompt,
                               const wchar_t* widthPrompt, GeoPolyline* poly);

// The circle through three points; 0 with centre (0, 0) and radius 0 when the determinant
// is exactly 0.  No tolerance: nearly collinear points give a huge circle.
int CircleThroughThreePoints(const GeoPoint* p1, const GeoPoint* p2, const GeoPoint* p3,
                             GeoPoint* centre, double* radius);
// Kept without a caller: the circle on p1-p2 as diameter; 1.
int CircleOnTwoPoints(const GeoPoint* p1, const GeoPoint* p2, GeoPoint* centre, double* radius);
// The window's five corners, from (xmin, ymin) up the left side; the closed flag is kept.
void WindowToPolygon(const GeoExtents* window, GeoPolyline* poly);

#endif
