/*
 * r2vsnap.h - the CAD post-pass: what turns the desegmented database into the records the
 * output enumerates.
 *
 * rastCadPostPass runs once per CAD conversion on a database in the pixel form:
 *   1. either the alignment promotion (long records become ordinary records, dashed lines are
 *      rebuilt from their dashes) followed by the consistency check, or owner resolution;
 *   2. the conversion to the extended form (1/1024 pixel);
 *   3. angle snapping to the caller's preferred directions, grid snapping and the spacing
 *      estimation of hatches;
 *   4. the re-centring of fillet arcs between snapped lines;
 *   5. after junction processing, arcs too flat for the scan to tell from lines made straight
 *      (vrStraightenFlatArcs);
 *   6. the final clean-up that keeps the composed records (vrKeepComposedSegments).
 * Promotion works on the pixel form, snapping and re-centring on the extended form; a record in
 * the wrong form is an internal error (VR_INTERNAL_RECORDS).
 *
 * Preferred directions: rectifyInfo's vertices in pairs, at most 64 vertices.  Entry k is
 * vertex 2k = (origin x, origin y) and vertex 2k + 1 = (angle, spacing): the angle in radians
 * counter-clockwise with y up (the direction (cos -angle, sin -angle) in picture rows), origin
 * and spacing in pixels.  Spacing 0: no grid.  With estimation on, an entry whose origin x is
 * below 0 has its lines matched into hatches instead of moved onto a grid; when its spacing is
 * 0 the spacing is estimated and written back into the caller's entry.
 *
 * Styles: 0 solid, 1 dashed, 255 replaced by other records (never output).  The flag byte of a
 * line counts its hatch matches (0, 1 or 2).  A snapped line carries the work mark
 * VR_SNAPPED_MARK.
 *
 * Failures: more than 1024 referenced lines or owners at one junction during the promotion is
 * a fatal report (code VR_ERR_INTERNAL) that never returns.  A work table that cannot be taken
 * from the engine's work heap (rastHeap, absent outside an engine call) skips the step that
 * needed it: an owner's pieces go uncollected, a snapped line is not deferred.
 */
#ifndef ZELRAST_VECFORGE_R2VSNAP_H
#define ZELRAST_VECFORGE_R2VSNAP_H

#include <cstdint>

#include "georecords.h"

struct TPicture;
struct VrDatabaseHandle;
struct VrRecord;

constexpr uint16_t VR_SNAPPED_MARK = 0x80;    /* work mark of a snapped line */
constexpr int32_t VR_PROMOTE_LIST_MAX = 1024; /* lines and owners gathered at one junction */
constexpr double VR_ARC_CLOSE_LENGTH = 100;   /* pixels of gap under which an arc closes */
constexpr double VR_ARC_WHOLE_SLACK = 4; /* pixels beyond its width a plain arc's gap may span */
constexpr double VR_ARC_INK_GAP = 3;     /* pixels of ink-free circle beyond which a gap is drawn */
constexpr int32_t VR_ARC_RING_ERROR = 256;    /* a ring's joint circle fit: one pixel */
constexpr double VR_ARC_RING_TOLERANCE = 1.5; /* pixels beyond half its width a ring may stray */

/* The whole pass on the handle's database; the handle is marked extended.  finalJunctions asks
 * for junction processing after the snapping. */
void rastCadPostPass(VrDatabaseHandle* database, double orthoTolerance, int32_t orthoUseWidth,
                     double gridTolerance, int32_t gridUseWidth, int32_t composedSegments,
                     int32_t promoteAlignments, int32_t finalJunctions, GeoPolyline* rectifyInfo,
                     int32_t estimateSpacing, int32_t dashedLines);

/* The picture the database was converted from, in its pixel coordinates, or null (an object
 * set converted): with it the promotion tells a gap an arc's drawing has (ink-free along the
 * circle for more than VR_ARC_INK_GAP pixels) from one the scan's noise made, whose ink the size
 * filter dropped; without it a gap within the width and VR_ARC_WHOLE_SLACK pixels is noise.
 * The caller clears it after the pass. */
void vrSetPostPassPicture(const TPicture* picture);

/* The steps, each on the current database. */

/* Desegarcs whose gap (end angle minus start angle in picture angles, into [0, 2 pi), times
 * the radius) is at most 100 pixels become desegcircles when their ends lie within their width
 * and VR_ARC_WHOLE_SLACK pixels, unless the picture shows the one gap the drawing has, where
 * the arc then ends (vrSetPostPassPicture); nodes become blobs; plain arcs whose ends lie that
 * close become circles (not across a drawn gap), and so do rings of pieces and joined arcs that
 * close round an arc's circle and fit one circle; short straight pieces lying wholly within
 * the stroke of a circle or an arc go (vrDropRingHairs); junctions hand the references of owned
 * pieces to their owners; dashed lines are rebuilt (the stretches of a mixed owner between
 * nodes of their own, a circle's stretches as arcs); long records get their references
 * repaired and become intvecs, flatarcs, arcs and circles. */
void vrPromoteAlignments(int32_t dashedLines);

/* Deletes every owned piece (types 1, 2, 3, 5, 6, 7, 8, 10 with an owner); with the flag on
 * it first analyses the pieces of every owner for a dash pattern. */
void vrRebuildDashedLines(int32_t dashedLines);

/* One piece of an owner, in pixels, ordered along it; length and gap (to the next piece) as
 * the analysis measures them, run the length of the run the piece belongs to. */
struct VrDashPiece {
    int32_t x1, y1, x2, y2;
    int32_t length, gap, run;
};

/* Orders the pieces along the owner, measures them, finds the longest regular run and, when
 * it holds more than two pieces, makes the dashed records.  Nothing for fewer than 3 pieces.
 * During the post-pass a straight dash-dot owner of dashes alone also reaches over the end dots
 * that the size filter dropped (the database's specks). */
void vrAnalyseDashPattern(VrRecord* owner, VrDashPiece* pieces, int32_t count);

/* Dash length L and gap G known: the owner becomes one dashed record (style 1) when no piece
 * is solid, else it is replaced (style 255) by solid and dashed stretches. */
void vrMakeDashedRecords(VrRecord* owner, const VrDashPiece* pieces, int32_t count, int32_t L,
                         int32_t G);

void vrSnapAngles(double orthoTolerance, int32_t orthoUseWidth, double gridTolerance,
                  int32_t gridUseWidth, GeoPolyline* rectifyInfo, int32_t estimateSpacing);

/* Moves the straight record onto the nearest line of the grid (spacing in pixels, origin in
 * 1/1024 pixel, direction of length 32767) when it lies within the tolerance of one. */
void vrSnapToGrid(VrRecord* record, double spacing, double tolerance, int32_t useWidth,
                  int32_t originX, int32_t originY, int16_t dx, int16_t dy);

/* A snapped line waiting for the spacing estimation, with its entry of rectifyInfo. */
struct VrDeferredSnap {
    VrRecord* record;
    int32_t entry;
};

/* Matches the deferred lines of each entry into hatches (flag bytes), estimating and writing
 * back the spacing of entries whose spacing is 0. */
void vrEstimateSpacing(const VrDeferredSnap* deferred, int32_t count, GeoPolyline* rectifyInfo,
                       double gridTolerance, int32_t gridUseWidth);

/* Re-centres arcs whose ends meet horizontal or vertical lines. */
void vrRecentreArcs(void);

/* Arcs that are lines to the scan: a radius over 10 diagonals of the picture, or over one
 * diagonal (no longer arc of it fits on the page) while the arc stands off its chord by a
 * pixel at most.  The arc passes make them of collinear pieces joined across gaps; they become
 * straight records between the same ends. */
constexpr double kVrFlatArcDiagonals = 10;
constexpr double kVrFlatArcSagitta = 1;
void vrStraightenFlatArcs(double diagonal);

/* The last step: with composedSegments on, every record of types 1, 2, 3, 5, 6, 7, 8, 10 that
 * carries a consumed mark is deleted, so that composed records replace their pieces; with it
 * off, every such record that carries none, so that only the pieces absorbed into composed
 * records remain.  Then flat arcs, desegvecs and desegflatarcs become intvecs, desegarcs arcs
 * and desegcircles circles. */
void vrKeepComposedSegments(int32_t composedSegments);

#endif
