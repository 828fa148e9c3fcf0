/*
 * linetype.h - a straight line laid out from the host's line type record, with the SHX shapes
 * and text a complex line type carries between its dashes.
 */
#ifndef ZELRAST_RASTERIZE_LINETYPE_H
#define ZELRAST_RASTERIZE_LINETYPE_H

#include "rasterize/xform.h"

class ZcDbLinetypeTableRecord;

// The segment start-end (drawing units of the entity's space, mapped through the chain) drawn
// with the record's pattern at the global line type scale times linetypeScale.  A line type
// that carries shapes or text starts with a solid piece of half the leftover length and does
// not shorten its first dash; shapes and text are drawn where the pattern has got to and do not
// advance it.  width is in pixels (at least 1).  0, or 2 when a primitive failed, a shape
// style's font could not be opened or a shape is missing from it.
int RasterizeLinetypeSegment(const ZcDbLinetypeTableRecord* linetype, const GeoPoint* start,
                             const GeoPoint* end, double width, double linetypeScale,
                             const XformChain* chain);

#endif
