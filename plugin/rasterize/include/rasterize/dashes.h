/*
 * dashes.h - line type patterns laid along lines, arcs, circles and ellipses, and curves
 * broken into chords the engine can draw.
 *
 * A pattern is centred on what it is laid along: a segment starts with a shortened first
 * element and ends with a solid piece of the same length; a circle or an ellipse holds a whole
 * number of stretched repetitions.  Patterns are measured in drawing units after the placement
 * chain (block scales do not scale them).  Curves whose image under the chain is no longer
 * circular are faceted into chords of at most one pixel deviation, each chord carrying its own
 * copy of the pattern.  Results: 0, or 2 when a primitive failed.
 */
#ifndef ZELRAST_RASTERIZE_DASHES_H
#define ZELRAST_RASTERIZE_DASHES_H

#include "georecords.h"
#include "rasterize/xform.h"

#include <cstdint>

/*
 * count elements (0: a continuous line) of a pattern `length` long, both scaled: a positive
 * element is a dash, a negative one a gap of its size, 0 a dot.  elements comes from memAlloc
 * and belongs to the pattern's holder (FreeDashPattern).
 */
struct DashPattern {
    int32_t count;
    double length;
    double* elements;
};

/* An ellipse or elliptical arc: the major axis turned by rotation, parameters in radians. */
struct EllipseRecord {
    double xcenter, ycenter;
    double major, minor;
    double start, end;
    double rotation;
};

/* Patterns whose length is at most this are drawn continuous; curves of a radius at most this
 * are drawn as a dot at their centre. */
constexpr double DASH_MIN_LENGTH = 1e-12;

/* The line type to use: the parent's for the by-block name (main prompt 340), else the
 * entity's own unless it is empty or the by-layer name (prompt 341), else the layer's.
 * Null names count as empty. */
const wchar_t* ChooseLinetypeName(const wchar_t* parent, const wchar_t* layer,
                                  const wchar_t* entity);
/* The drawing's global line type scale (the real variable named by main prompt 343); 1 when it
 * cannot be read. */
double LinetypeScaleVariable();
/* Fills the pattern from the line type table (main prompt 345), every length times the global
 * scale and `scale`; the element count, 0 for a continuous line (also when the line type is
 * not in the table, and when memory for the elements runs out, after prompt 454). */
int32_t DashPatternFromLinetype(const wchar_t* parent, const wchar_t* layer, const wchar_t* entity,
                                double scale, DashPattern* pattern);
/* Frees the elements and empties the pattern.  Safe on an empty pattern. */
void FreeDashPattern(DashPattern* pattern);

/* The pattern (none: continuous) along start-end.  This form maps both points through the
 * chain in place; the second leaves the caller's points as they were. */
int RasterizeDashedSegment(const DashPattern* pattern, GeoPoint* start, GeoPoint* end, double width,
                           const XformChain* chain);
int RasterizeDashedSegment(const DashPattern* pattern, GeoPoint start, GeoPoint end, double width,
                           const XformChain* chain);
/* An arc in drawing coordinates of the entity's space. */
int RasterizeDashedArc(const ArcRecord* arc, const DashPattern* pattern, double width,
                       const XformChain* chain);
/* A circle (centre and radius of the record). */
int RasterizeDashedCircle(const ArcRecord* circle, const DashPattern* pattern, double width,
                          const XformChain* chain);
/* A full ellipse, and an elliptical arc from start to end. */
int RasterizeDashedEllipse(const EllipseRecord* ellipse, const DashPattern* pattern, double width,
                           const XformChain* chain);
int RasterizeDashedEllipseArc(const EllipseRecord* ellipse, const DashPattern* pattern,
                              double width, const XformChain* chain);

#endif
