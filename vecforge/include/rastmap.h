/*
 * rastmap.h - the front end of the vectoriser: the one door through which the rest of the
 * system converts raster into vectors.
 *
 * A conversion builds the recognition parameters, runs the driver and the later stages in a
 * fixed order and enumerates the result to the caller's output function, in 1/1024 pixel.  It
 * returns VR_RESULT_OK (0: converted; the output may have been called any number of times, also
 * never), VR_RESULT_NOTHING (20: the picture held no object), VR_RESULT_ERROR (24: the library
 * reported an error, or a signal arrived) or VR_RESULT_MEMORY (27: out of memory).
 *
 * Output protocol.  code & 15 is the primitive; RAST_VECTOR_STYLED is added for a styled
 * (dashed) record, RAST_VECTOR_HATCH for a line matched as part of a hatch.  data points to the
 * record's values (the structs below), which live only for the call; the result is not read.
 *   1 line      x1, y1, x2, y2, width                 codes 1, 17, 257, 273
 *   2 arc       centre, radius, start, end, width     codes 2, 18
 *   3 circle    centre, radius, width                 codes 3, 19
 *   4 triangle  three vertices of a filled arrowhead  code 4
 *   5 points    (MAP) doubles: width, count n, n pairs x, y in pixels
 * x is the picture column and y its row; widths are the stored fifths of a pixel times
 * 1024 / 5, truncated.
 *
 * Progress: one process-wide function, given percentages: 0 to 90 while the driver converts
 * objects (converted area against total area, reported only when the truncated percent changes
 * from the last one the relay reported, also across conversions), then 91, 93, 94, 95, 97, 99
 * and 100 before the later stages.
 *
 * During a conversion the front end's error hook and its handlers of SIGINT, SIGILL, SIGABRT,
 * SIGFPE, SIGSEGV and SIGTERM stand; the previous hook and the previous dispositions are back
 * on every way out.  The vectoriser's pool must exist (the raster edit engine makes it for each
 * working call).  Not re-entrant: the output and progress functions must not convert.
 */
#ifndef ZELRAST_VECFORGE_RASTMAP_H
#define ZELRAST_VECFORGE_RASTMAP_H

#include <cstdint>

#include "georecords.h"

struct TPicture;
struct VrGrabSet;

/* Vector output of the conversions: a record code and its data (see above). */
typedef int (*reditVectorFunc)(int32_t code, void* data);

/* Progress of the conversions, in percent. */
typedef void (*rastVectorizeProgressFunc)(int32_t percent);

enum RastVectorCode : int32_t {
    RAST_VECTOR_LINE = 1,
    RAST_VECTOR_ARC = 2,
    RAST_VECTOR_CIRCLE = 3,
    RAST_VECTOR_TRIANGLE = 4,
    RAST_VECTOR_POINTS = 5,
    RAST_VECTOR_PRIMITIVE = 15, /* mask of the primitive */
    RAST_VECTOR_STYLED = 16,
    RAST_VECTOR_HATCH = 256,
};

struct RastVectorLine {
    int32_t x1, y1, x2, y2, width;
};
struct RastVectorArc {
    int32_t cx, cy, radius, x1, y1, x2, y2, width;
};
struct RastVectorCircle {
    int32_t cx, cy, radius, width;
};
struct RastVectorTriangle {
    int32_t x1, y1, x2, y2, x3, y3;
};

/* The number of int32 values in the record of a code; 0 for point lists (doubles). */
inline int32_t rastVectorValueCount(int32_t code) {
    switch (code & RAST_VECTOR_PRIMITIVE) {
    case RAST_VECTOR_LINE:
        return sizeof(RastVectorLine) / sizeof(int32_t);
    case RAST_VECTOR_ARC:
        return sizeof(RastVectorArc) / sizeof(int32_t);
    case RAST_VECTOR_CIRCLE:
        return sizeof(RastVectorCircle) / sizeof(int32_t);
    case RAST_VECTOR_TRIANGLE:
        return sizeof(RastVectorTriangle) / sizeof(int32_t);
    default:
        return 0;
    }
}

/* Installs the progress function (null: no progress is reported). */
void rastSetVectorizeProgress(rastVectorizeProgressFunc progress);
/* The progress function installed now, so that a caller that replaces it for one conversion
 * can put it back. */
rastVectorizeProgressFunc rastGetVectorizeProgress(void);

/* The settings of a CAD conversion; a caller names only what it sets:
 *     rastCadVectorize(picture, {.orthoTolerance = 10, .gridTolerance = 10, .output = out})
 * orthoTolerance, gridTolerance: snapping tolerances in pixels, or, with the matching use-width
 * flag, each line's own width.  composedSegments: keep composed records rather than their
 * pieces.  output: the vector output (null: nothing is told).  rectifyInfo: preferred
 * directions and grids, (origin, (angle, spacing)) vertex pairs; null or empty for none;
 * estimated spacings are written back into its vertices.  arrowheads: recognise arrow heads.
 * estimateSpacing: mark hatch lines.  dashedLines: rebuild dashed lines when promoting
 * alignments.  alignTolerance: reach of the spatial desegmentation in pixels (taken in
 * 0..65535). */
struct RastCadOptions {
    double orthoTolerance = 0;
    int32_t orthoUseWidth = 0;
    double gridTolerance = 0;
    int32_t gridUseWidth = 0;
    int32_t composedSegments = 0;
    int32_t promoteAlignments = 0;
    reditVectorFunc output = nullptr;
    GeoPolyline* rectifyInfo = nullptr;
    int32_t arrowheads = 0;
    int32_t estimateSpacing = 0;
    int32_t dashedLines = 0;
    int32_t alignTolerance = 0;
};

/* CAD conversion of a whole picture (read only; its row DPI is the conversion's).  A picture
 * wider or taller than 65535 pixels is refused with 24. */
int32_t rastCadVectorize(TPicture* picture, const RastCadOptions& options);

/* The same conversion for a set of objects the cleaning library grabbed, at dpi (1..65535).
 * A set that carries a ready frame must have an empty object list.  The set is consumed. */
int32_t rastCadVectorizeObjects(VrGrabSet* objectSet, int32_t dpi, const RastCadOptions& options);

/* MAP conversion of a whole picture (read only; its row DPI is the conversion's) into lines
 * (code 1), curves and polylines (code 5, points in pixels).  Lengths are in units: 'I'
 * inches, 'M' millimetres or 'P' pixels; another character is refused with 24.  lineWidths:
 * the eight pen widths; runs are cut where the pen changes, each pen drawn at least 2 pixels
 * wide.  smoothing: the partition tolerance.  composeSegments, layerFill, textString are kept
 * in the MAP settings and change nothing; textOption is the small objects' destination
 * (0 delete, 1 set aside, 2 convert).  The settings stay in force for the process.  Progress
 * after the driver: 91, 93, 94, 95, 97, then 98, 99 and 100 after lines, curves and polylines.
 * A picture wider or taller than 65535 pixels, a length that is not a number or a negative
 * pen is refused with 24. */
int32_t rastMapVectorize(TPicture* picture, double maxLineWidth, const double* lineWidths,
                         double smoothing, int32_t composeSegments, int32_t layerFill,
                         int32_t textString, double textOption, char units, reditVectorFunc output);

/* Pen widths in pixels, in place: the distinct positive ones ascending, then -1 in every slot
 * left (zero is no pen).  A negative width is reported at VR_LEVEL_FATAL, VR_ERR_INTERNAL. */
void rastSortLineWidths(int32_t widths[8]);

/* One polyline of a database in its walk from the start junction: members oriented (their
 * forward flags set), code 5 with its width and vertices in pixels (a curve member adds its
 * points but the shared one, any other its far end), then the member links and the joinvecs
 * freed.  Out of memory is reported at VR_LEVEL_FATAL, VR_ERR_MEMORY. */
struct VrRecord;
void rastOutputMapPolyline(VrRecord* polyline, reditVectorFunc output);

/* The MAP output alone, over a database's objects (consumed records are represented by their
 * owners and left out): lines (types 1, 5) as code 1, curves with points as code 5, polylines
 * (rastOutputMapPolyline), each group followed by progress 98, 99, 100. */
struct VrDatabaseHandle;
void rastMapEnumerate(VrDatabaseHandle* database, reditVectorFunc output);

/* The output enumeration alone, over a database's objects (consumed records included): lines
 * (types 1, 5), arcs (3, 8), circles (6, 10), then the three-vertex polygons of blobs; records
 * of style 255 are skipped.  Records still in the pixel form are sent widened. */
void rastCadEnumerate(VrDatabaseHandle* database, reditVectorFunc output);

/* ---- the raster snap ---- */

/* Snap modes, and the kinds a snap finds. */
enum RastSnapMode : int32_t {
    RAST_SNAP_END = 1,
    RAST_SNAP_INTERSECTION = 2,
    RAST_SNAP_NEAREST = 4,
    RAST_SNAP_EDGE = 8,
};

/* What the finders read and update: the point in pixels of the picture, the best candidate so
 * far (type 0 and distance DBL_MAX at start) and the aperture, a whole number of pixels. */
struct RastSnapQuery {
    GeoPoint point;
    GeoPoint best;
    int32_t mode;
    int32_t type;
    double bestDistance;
    double aperture;
};

/* The finders over the main database once it is extended and current. */
typedef void (*rastSnapDispatchFunc)(RastSnapQuery* query);

/* The point a raster object snap jumps to near `point` of the picture: an end point, an
 * intersection or the nearest point of the vectors the picture converts into, or the nearest
 * side of a black pixel (mode 8; from inside a black area the picture is inverted, so the
 * picture is the caller's to throw away).  The nearest candidate of the chosen modes within
 * the aperture wins, the earlier mode on ties.  1 with *type 0 (nothing) or 1, 2, 4, 8 and
 * *out written; 0 when memory ran out in the edge search (the toolkit error cleared). */
int rastSnapPoint(TPicture* picture, const GeoPoint* point, double aperture, int32_t mode,
                  GeoPoint* out, int32_t* type);

/* The snap's reduced CAD conversion (no progress, no arrows, maximum width 32) under its own
 * recovery, handing the extended main database to the dispatcher.  1 when the driver produced
 * a result; 0 otherwise, also when the parameters cannot be made or an error or signal came. */
int rastSnapVectorize(TPicture* picture, rastSnapDispatchFunc dispatch, RastSnapQuery* query);

/* ---- the front end's state, for tests ---- */

/* Back to the state at load: no progress function, both last-percent cells at INT32_MAX. */
void rastMapResetState(void);

#endif
