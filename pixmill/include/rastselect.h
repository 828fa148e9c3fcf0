/*
 * rastselect.h - finding parts of a picture and setting them in a selection picture: connected
 * objects and white regions at seed points or along a fence, speckles and objects by size and
 * place, the stroke segment under a point, single lines, circles and arcs; and the selection
 * entries of the rast interface.
 *
 * Connectivity is 8-fold for both colours: runs of neighbouring rows that meet only at a corner
 * belong together.  A selection never returns a list of pixels: the selected pixels are set
 * black in a selection picture that the caller supplies, normally of the source's size.
 *
 * What changes where:
 *   - object and fence selection (colour 1) move black objects: cleared in the source, set in
 *     the selection; colour 0 sets the white region black in both;
 *   - speckle, window-object, segment, line, circle and arc selection leave the source as it
 *     was.
 *
 * Precondition of the object, fence, speckle and window-object selections: the selection picture
 * arrives empty (all white) and does not record undo.  Their failure paths act on the whole
 * selection picture (a failed fill ORs all of it back into the source, a failed write clears
 * it, the fence starts by emptying it), which is sound only for an empty one.  Debug builds
 * assert it.
 *
 * Windows of the cores are pixel windows (PixelWindow): x0..x1 columns and y0..y1 rows, both
 * inclusive, except for the segment selection, which reads rows y0..y1 - 1 and needs
 * x1 <= columns - 1 and y1 <= rows.  The rast entries put the corners in order and intersect
 * the window with both pictures, in signed arithmetic, before any core sees it; an empty
 * intersection selects nothing.  Point lists are (column, row) pairs.
 *
 * Process-wide state (one thread): the points buffer of rast.h, the segment selection's
 * trackers and window copies, the labelling of one speckle or window-object selection, the
 * fits and curve model of the line, circle and arc selections (selband.h).  Every
 * call frees its work memory (from rastHeap, which must exist during the call) before it ends.
 */
#ifndef ZELRAST_PIXMILL_RASTSELECT_H
#define ZELRAST_PIXMILL_RASTSELECT_H

#include <cstdint>

#include "georecords.h"
#include "rast.h"
#include "tpicture.h"

/* A window of pixels; see above for which edges are included. */
struct PixelWindow {
    int32_t x0, y0, x1, y1;
};

/* ---- connected objects and white regions ---- */

/* Lifts the connected parts of the colour (1 black objects, 0 white regions) that hold a seed,
 * inside the window, out of the source into the selection.  Seeds outside the window or on the
 * other colour are passed over.  1 on success, also when nothing was lifted; 0 with
 * rastErrorCode set when a row or a span record could not be had, the source then put back
 * from the selection and the selection left white; RAST_ERR_SIZE when x1 - x0 + 3 < 0. */
int SelectObjectTPicture(TPicture* source, TPicture* selection, const PixelWindow* window,
                         int32_t colour, const int32_t (*seeds)[2], int32_t count);
int SeedFillTPicture(TPicture* source, TPicture* selection, const PixelWindow* window,
                     int32_t colour, const int32_t (*seeds)[2], int32_t count);

/* Lifts every object of the colour that the fence (one-pixel segments from each point to the
 * next, not closed) crosses inside the window, joined through the fence: black objects crossed
 * by the fence, or the white regions on both sides of the black strokes it cuts.  The
 * selection is emptied first.  1 when the selection holds a pixel at the end; 0 when nothing
 * was selected (no error) or on failure (rastErrorCode set, the source as it was). */
int SelectObjectPolyLinesTPicture(TPicture* source, TPicture* selection, const PixelWindow* window,
                                  int32_t colour, const int32_t (*points)[2], int32_t count);

/* Widen a run of the colour in a row over the neighbouring pixels of the colour, whole tiles
 * and words at a time: the start moves left, never past bound; the exclusive end moves right,
 * never past bound + 1.  Row and bounds must lie inside the picture. */
void ExtendRunLeft(const TPicture* picture, uint32_t row, int32_t* start, int32_t bound,
                   int32_t colour);
void ExtendRunRight(const TPicture* picture, uint32_t row, int32_t* end, int32_t bound,
                    int32_t colour);

/* ---- objects by size and window ---- */

/* One connected object found by a labelling: its inclusive bounding box, and whether the
 * filters picked it.  Objects united during the labelling point at the one they went into. */
struct LabelObject {
    int32_t xmin, xmax, ymin, ymax;
    uint32_t parent; /* index of the object it was united with; its own index when a root */
    uint16_t flags;  /* LABEL_SIZE_OK | LABEL_WINDOW_OK on a selected object */
};

constexpr uint16_t LABEL_SIZE_OK = 2;
constexpr uint16_t LABEL_WINDOW_OK = 4;

/* The objects of one colour inside a labelling window. */
struct ObjectLabelling {
    const TPicture* source;
    PixelWindow window; /* inclusive on all sides */
    int32_t colour;
    uint32_t count;       /* objects made, united ones included, in the order they were made */
    uint32_t capacity;    /* records the object array holds */
    uint32_t roots;       /* objects left after uniting */
    LabelObject* objects; /* rastHeap */
    uint32_t selected;    /* roots that passed the filters */
};

/* Labels the 8-connected objects of the colour in the window (inclusive, inside the picture)
 * with one pass over the rows' runs and no label image.  A new labelling, or null when the
 * window holds no pixel of the colour (no error) or memory ran out (RAST_ERR_MEMORY). */
ObjectLabelling* LabelObjectsTPicture(const TPicture* source, const PixelWindow* window,
                                      int32_t colour);
/* Sets in the selection every run of the objects the filters selected, replaying the
 * labelling's rows.  1, or 0 when nothing was selected or a row could not be written (the
 * selection is then cleared entirely). */
int WriteLabelObjects(ObjectLabelling* labelling, TPicture* selection);
void FreeObjectLabelling(ObjectLabelling* labelling);

/* Sets in the selection the speckles of the colour: objects whose extents (greatest minus least
 * column and row) are at most limit and whose box lies inside the window, clear of the
 * picture's last four columns and rows.  1 when one was written, else 0. */
int SelectSpecklesTPicture(TPicture* source, TPicture* selection, const PixelWindow* window,
                           int32_t colour, int32_t limit);
/* Sets in the selection the objects of the colour inside the window (the same window rule)
 * whose size lies in the range (one extent at least minimum, both at most maximum), or,
 * with outside set, every other object inside the window.  1 when one was written, else 0. */
int SelectWindowObjectsTPicture(TPicture* source, TPicture* selection, const PixelWindow* window,
                                int32_t colour, int32_t minimum, int32_t maximum, int32_t outside);

/* ---- stroke segments ---- */

/* Sets in the selection the stroke of the drawing that passes nearest to the point: followed
 * run by run both ways from its nearest black pixel, around corners and past short spurs, up to
 * its ends, to junctions of long strokes, to pixels already selected and to the window's edge.
 * The source is read only.  1 when a stroke was followed; 0 when the point is outside the
 * window or nothing black lies near it (no error), or when memory ran out (RAST_ERR_MEMORY, the
 * runs set so far stay).  The search and branch sizes follow the source's row resolution; a
 * picture without one (below 1 dpi) is treated as SEGMENT_DEFAULT_DPI. */
int SelectSegmentTPicture(TPicture* source, TPicture* selection, const PixelWindow* window,
                          int32_t x, int32_t y);

constexpr int32_t SEGMENT_DEFAULT_DPI = 200;

/* ---- lines, circles and arcs ---- */

/*
 * Each lifts one stroke of the given shape out of a band 30 pixels either side of it, traced
 * along a least-squares fit of the runs' midpoints, and reports the fitted shape and the
 * stroke's width: one more than its most frequent run width, which the engine redraws the
 * fitted shape with.  Strokes that cross the traced one keep their pixels: only the traced
 * stroke's own edges are rebuilt through a crossing.  The band's last row is not read.
 *
 * The selection arrives empty and of the source's size; on success it holds exactly the
 * stroke's pixels, on failure it is empty and in its own orientation (it is transposed while
 * a call works).  The source is never changed.  Width argument: the search width, 0 giving 7,
 * 1 to 3 and negative values 3.  Mode 1 closes pinholes of the band first.  Type (line, arc):
 * how the ends are found (see selline.cpp); an end that is not found is the given one.
 *
 * 0 without an error code when no stroke is found (band too large or outside the picture,
 * stroke too thick, fit gone astray); RAST_ERR_MEMORY, RAST_ERR_UNDO_ACTIVE (the selection
 * records undo) and RAST_ERR_GEOMETRY (collinear arc points, a middle point on the fitted
 * centre) as they come.
 */
int SelectLineTPicture(TPicture* source, TPicture* selection, int32_t x1, int32_t y1, int32_t x2,
                       int32_t y2, int32_t type, int32_t mode, int32_t width, int32_t* ox1,
                       int32_t* oy1, int32_t* ox2, int32_t* oy2, int16_t* owidth);
int SelectCircleTPicture(TPicture* source, TPicture* selection, int32_t x, int32_t y, int32_t r,
                         int32_t mode, int32_t width, int32_t* ox, int32_t* oy, int16_t* oradius,
                         int16_t* owidth);
/* Start, middle and end points; the fitted arc comes back as three points, running
 * counterclockwise on the picture from the first through the second to the third. */
int SelectArcTPicture(TPicture* source, TPicture* selection, const int32_t points[3][2],
                      int32_t type, int32_t mode, int32_t width, int32_t fitted[3][2],
                      int16_t* owidth);

/* ---- selection entries of the rast interface ---- */

/*
 * Every entry tests its arguments in this order: source and selection (7), the geometry and
 * the window (6), the context (5), then values (8): coordinates or sizes that are not numbers,
 * and point lists with a negative count or more than SELECT_MAX_POINTS vertices.  Coordinates
 * and sizes are truncated toward zero; values beyond the 32-bit range are held at its ends.
 * The context gives the colour only.  1 for success and 0 for failure, the core's result
 * passed on.  A window whose intersection with the pictures is empty selects nothing: the seed
 * entries (rastSelectObject, rastSelectObjectPoints) answer 1 then, as for seeds that hit
 * nothing; the others answer 0, their "nothing selected".
 */
constexpr int32_t SELECT_MAX_POINTS = 32767;

int rastSelectObject(TPicture* source, TPicture* selection, const GeoPoint* seed,
                     const GeoExtents* window, const RastGC* gc);
int rastSelectSegment(TPicture* source, TPicture* selection, const GeoPoint* point,
                      const GeoExtents* window);
int rastSelectObjectPoints(TPicture* source, TPicture* selection, const GeoPolyline* seeds,
                           const GeoExtents* window, const RastGC* gc);
int rastSelectObjectPolyLines(TPicture* source, TPicture* selection, const GeoPolyline* fence,
                              const GeoExtents* window, const RastGC* gc);
int rastSelectWindowObjects(TPicture* source, TPicture* selection, const GeoExtents* window,
                            int32_t colour, double minimum, double maximum, int32_t outside);
int rastSelectSpeckles(TPicture* source, TPicture* selection, const GeoExtents* window,
                       const RastGC* gc, double limit);
/* Type 0, 1 or 2 and mode 0 or 1, else RAST_ERR_RANGE; equal truncated end points give 0
 * without an error code. */
int rastSelectLine(TPicture* source, TPicture* selection, const GeoLine* line, int32_t type,
                   int32_t mode, int32_t width, GeoLine* fitted, double* fittedWidth);
/* Centre and radius rounded half away from zero; a radius of at most 1 is RAST_ERR_GEOMETRY. */
int rastSelectCircle(TPicture* source, TPicture* selection, const GeoCircle* circle, int32_t mode,
                     int32_t width, GeoCircle* fitted, double* fittedWidth);
/* The arc's start, middle and end points truncated; two of them equal give 0 without an error
 * code.  The fitted arc's angles lie in [0, 2 pi). */
int rastSelectArc(TPicture* source, TPicture* selection, const GeoArc* arc, int32_t type,
                  int32_t mode, int32_t width, GeoArc* fitted, double* fittedWidth);

#endif
