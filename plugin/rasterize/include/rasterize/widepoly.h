/*
 * widepoly.h - the segments of polylines: straight or bulged, of a constant width or tapered,
 * plain, dashed or of a complex line type, with wedge joints between consecutive tapered
 * segments.
 *
 * Widths are in drawing units of the polyline's space; results 0, or 2 when a primitive failed.
 */
#ifndef ZELRAST_RASTERIZE_WIDEPOLY_H
#define ZELRAST_RASTERIZE_WIDEPOLY_H

#include "rasterize/dashes.h"
#include "rasterize/xform.h"

#include <cstdint>

class ZcDbLinetypeTableRecord;

// One polyline's segment record: the caller sets a segment's points, widths and bulge before
// each RasterizeWideSegment, which keeps what runs from one segment to the next.
struct PolylineSegment {
    GeoPoint start, end;
    double startWidth, endWidth;
    double bulge;       // tan(included angle / 4), positive counter-clockwise
    int32_t first;      // 1 before the first segment; cleared after each
    int32_t pixelWidth; // when both widths are 0; at least 1
    int32_t closed;
    double linetypeScale;
    ArcRecord arc; // a bulged segment's arc
    DashPattern pattern;
    const ZcDbLinetypeTableRecord* linetype; // a complex line type, or null
    const XformChain* chain;
    double previousEndWidth; // 0 before the first segment
    GeoPoint firstPoint;     // of a closed polyline, for its closing segment
    double firstStartWidth;
};

// The larger magnitude of the chain's two scale products; 1 for none.
double MaxChainScale(const XformChain* chain);

// Draws the record's segment: a tapered straight segment as a filled outline, a bulged one
// at its start width, one of a constant width as a line or arc of that many pixels (the
// record's pixel width when both widths are 0) with the line type or pattern.
int RasterizeWideSegment(PolylineSegment* segment);

// A straight segment whose width runs from startWidth to endWidth, its pattern's dashes as
// pieces of the same taper; joint asks for the wedges that close the corner with the tapered
// segment drawn before.  *previousEndWidth is left at the end width drawn.
int RasterizeTaperedSegment(const GeoPoint* start, const GeoPoint* end, double startWidth,
                            double endWidth, int joint, const DashPattern* pattern,
                            const XformChain* chain, double* previousEndWidth);

// A bulged segment drawn at its start width all along (endWidth is not used).
int RasterizeWideArc(const ArcRecord* arc, const DashPattern* pattern, double startWidth,
                     double endWidth, const XformChain* chain);

// The outline between two centre points (drawing coordinates after the chain) with the widths
// at both ends across the direction `normal` (radians): filled, or a 1-pixel outline when the
// centres coincide, or a 1-pixel line when both ends are thinner than a pixel.
int WideSegmentOutline(const GeoPoint* start, const GeoPoint* end, double startWidth,
                       double endWidth, double normal, int joint, double* previousEndWidth);

// The full width at `point` of the centre line whose outline edge runs through edge[0] and
// edge[1]: twice the distance along `normal` (a direction vector) to that edge; 0 when the
// normal never meets it.
double WidthAtTaperPoint(const GeoPoint* point, const GeoPoint edge[2], const GeoPoint* normal);

#endif
