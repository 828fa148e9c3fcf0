/*
 * scobject.h - objects of a page: grabbing, the resolution ladder, the cell grid, the height
 * histogram's peaks, and moving one object out of a picture.
 *
 * An object is an 8-connected black component of a picture with its inclusive box and a few
 * shape statistics.  Grabbing finds every object of a window in one pass over its rows; the
 * ladder keeps the objects of the page (level 0) and of copies reduced by 2^k (level k), always
 * in page pixels; the grid sorts a level's objects into square cells; the mover takes one object
 * out of a picture by seed fill, optionally into another picture or a vectoriser run raster.
 *
 * Memory: an object set's record, a level's record and object array, and a grid's cells come
 * from rastHeap (rast.h); a set's objects from its own block pool "scObjectGrabber", which
 * frees them all at once.  The mover's state is process-wide (tidystate.h) until
 * scFreeMoveState.
 *
 * Failures return null or 0 after freeing what was made, with the reason in rastErrorCode.
 */
#ifndef ZELRAST_TIDYKIT_SCOBJECT_H
#define ZELRAST_TIDYKIT_SCOBJECT_H

#include <cstdint>

#include "tpicture.h"
#include "vrframe.h"

struct GeoExtents;

/* Values of the class byte.  The final erase removes classes 0, 2 and 64 and keeps the rest. */
constexpr uint8_t SC_CLASS_NONE = 0;       /* not yet classified */
constexpr uint8_t SC_CLASS_TEXT_KEPT = 1;  /* row member in the select-text and extract modes */
constexpr uint8_t SC_CLASS_DELETE = 2;     /* to be deleted */
constexpr uint8_t SC_CLASS_ROW = 4;        /* text-row member (also: kept) */
constexpr uint8_t SC_CLASS_CREASE = 7;     /* crease candidate */
constexpr uint8_t SC_CLASS_LINE_MARK = 8;  /* line mark */
constexpr uint8_t SC_CLASS_NOT_TEXT = 16;  /* not text */
constexpr uint8_t SC_CLASS_BAND_BACK = 32; /* straight band put back */
constexpr uint8_t SC_CLASS_NOISE = 64;     /* noise */

struct ScObject {
    ScObject* next; /* the set's list, later any list a step builds */
    ScObject* prev;
    int32_t xmin, ymin, xmax, ymax; /* inclusive box */
    int32_t width, height;
    uint8_t turned;      /* 1 while x and y fields are held swapped */
    uint8_t cls;         /* the steps' verdict; 0 after grabbing */
    int16_t mpRatio;     /* mass * 100 / perimeter, held at 32767 */
    int32_t mass;        /* black pixels */
    int32_t perimeter;   /* outline length counted while grabbing */
    int16_t numcols;     /* vertical strands over more than one row, at least 1 */
    int16_t pctShort;    /* percentage of runs shorter than 3 pixels */
    int32_t topRunStart; /* first pixel of the top row: the seed for moving the object */
    uint8_t taken;       /* collected by the row growth under way; 0 outside one */
};

struct ScObjectSet {
    int32_t xmin, xmax, ymin, ymax; /* the window grabbed */
    int32_t count;
    double dpi;
    ScObject* objects;
    BlockPool* pool; /* every object of the set */
};

struct ScLevel {
    ScLevel* next;     /* the next higher level */
    ScLevel* prev;     /* the next lower level */
    TPicture* picture; /* level 0: the page picture itself */
    int32_t level;     /* k: the picture is the page reduced by 2^k */
    ScObjectSet* set;
    int32_t count;
    ScObject* objects;    /* the level's list */
    ScObject** array;     /* the objects in list order */
    ScObject* large;      /* the grid's overflow list */
    int32_t heightChoice; /* results of the level statistics */
    int32_t turnRequest;
    int32_t drawing;
};

struct ScGridCell {
    ScObject* objects; /* objects whose box corner lies in the cell, last pushed first */
    int16_t speckCount;
    int16_t noisy;
    /* of a grid with reaches: how far right of the cell's left edge and below its top edge
     * its objects end at most, as they were pushed (INT16_MAX: no bound) */
    int16_t right, below;
};

struct ScGrid {
    int32_t cellWidth, cellHeight; /* equal */
    int32_t columns, rows, cellCount;
    ScGridCell* cells; /* row-major */
    int32_t reaches;   /* 1 when the cells' right and below hold (scBuildObjectGrid) */
    /* the cells' speck counts are of their objects whose larger side is below this, counted
     * when the grid was built and no object has left it since; 0 when they are not */
    int32_t speckLimit = 0;
};

/* ---- grabbing ---- */

/* Every object of the window (inclusive, inside the picture) in one pass over its rows; the
 * set records the window and dpi.  Null with RAST_ERR_IMAGE for no picture, RAST_ERR_RANGE
 * for a window that is reversed or leaves the picture, RAST_ERR_MEMORY when memory runs out.
 * The set is the caller's (scFreeObjectSet). */
ScObjectSet* scObjectGrabber(TPicture* picture, int32_t xmin, int32_t ymin, int32_t xmax,
                             int32_t ymax, double dpi);

/* Every object of the picture: the window is its non-white tile bounds, the dpi its column
 * DPI.  A picture without rows or columns gives an empty set. */
ScObjectSet* scGrabPicture(TPicture* picture);

/* The picture readers of the grab: the one for processors with 512-bit vectors, the one for
 * processors with bit-counting instructions, the plain one.  The grab uses the best the processor
 * runs, no better than scGrabReader (tests hold them against each other). */
enum ScGrabReader { SC_GRAB_READER_BEST, SC_GRAB_READER_COUNTING, SC_GRAB_READER_PLAIN };
extern ScGrabReader scGrabReader;

/* Frees the set's objects and record; safe on null. */
void scFreeObjectSet(ScObjectSet* set);

/* ---- the ladder ---- */

constexpr int32_t SC_LEVEL_MAX = 30; /* 2^k pixels a side still fit in 32 bits */

/* Level 0 of the picture with its objects, and level k (0 .. SC_LEVEL_MAX) above it; type is
 * the ladder's kind, 0 being the only one.  Null after freeing everything made. */
ScLevel* scBuildLadder(TPicture* picture, int32_t k, int32_t type);

/* scBuildLadder with level 0's objects given instead of grabbed: objects, as scGrabPicture
 * gives them for picture, becomes the ladder's (*objects is emptied, also on failure, when
 * the pool is freed).  Grabs as scBuildLadder when objects or its pool is null. */
ScLevel* scBuildLadderFrom(TPicture* picture, int32_t k, int32_t type, ScObjectSet* objects);

/* The level k of level's ladder, made from the highest level below k when there is none: its
 * picture reduced by 2^(k - j), or for k = 2 the reduced mask of the mid-sized unclassified
 * objects' boxes.  Null when it cannot be made (the ladder stays as it was). */
ScLevel* scAddLevel(ScLevel* level, int32_t k, int32_t type);

/* scAddLevel for a caller that wants level k's large objects only: a level made from level 0's
 * picture leaves out the components that lie apart, a white surround round them, within the
 * reduced box of a small object of level 0, the box at most `most` page pixels a side (none
 * for most <= 0).  Every other object of the level is as scAddLevel makes it. */
ScLevel* scAddLevelLeavingSmall(ScLevel* level, int32_t k, int32_t type, int32_t most);

/* The picture of page's size with the boxes (page pixels, inclusive) filled, reduced by 2^k as
 * rastScaleImage reduces it (k >= 1), made at the reduced size where the boxes allow.  Null on
 * failure. */
TPicture* scReducedBoxMask(TPicture* page, int32_t k, const GeoExtents* boxes, int64_t count);

/* The first level from level toward k whose number reaches k, or the last one passed. */
ScLevel* scFindLevel(ScLevel* level, int32_t k);

/* Grabs the level's picture afresh (its previous objects are freed) and fills its list, array
 * and count; objects of level k > 0 are scaled back to page pixels.  1, or 0 with the level
 * left without objects. */
int32_t scGrabLevelObjects(ScLevel* level, int32_t type);

/* Frees every level of the ladder (reached from any of its levels) with its objects and its
 * picture, except level 0's picture; safe on null. */
void scFreeLadder(ScLevel* level);

/* ---- the grid ---- */

/* Sorts the level's objects into square cells of trunc(column DPI) / the grid divisor pixels
 * over the page (its sides swapped when turned is 1): an object lower than minHeight joins no
 * list, one whose sides are both below upperSize is pushed on the cell of its top-left corner,
 * any other on the level's large-object list.  The level's list is left empty (its array still
 * holds every object).  1, or 0 with no list touched when the cell would be 0 pixels or the
 * cells cannot be allocated.  Free the cells with scFreeObjectGrid. */
int32_t scBuildObjectGrid(ScLevel* level, int32_t turned, int32_t minHeight, int32_t upperSize,
                          ScGrid* grid);

/* scBuildObjectGrid that also counts in each cell the objects whose larger side is below
 * speckLimit (> 0), as it pushes them: the counts hold until an object leaves the grid. */
int32_t scBuildObjectGridCountingSpecks(ScLevel* level, int32_t turned, int32_t minHeight,
                                        int32_t upperSize, int32_t speckLimit, ScGrid* grid);

/* Takes the object out of the cell list it hangs in (the cell of its top-left corner) and
 * clears its links; the cells' speck counts no longer hold. */
void scUnlinkGridObject(ScGrid* grid, ScObject* object);

/* Frees the grid's cells and empties it; safe on null. */
void scFreeObjectGrid(ScGrid* grid);

/* Calls visit(cell index, object) for every object in the grid's cells.  A cell's list chains
 * records far apart, each read waiting for the one before: the lists of a few cells are walked
 * side by side so that their reads overlap.  Each cell's objects come in its list's order, the
 * cells interleaved: for work whose result does not depend on the order across cells. */
template <class Visit> void scWalkGridInStep(const ScGrid& grid, Visit visit) {
    constexpr int32_t lanes = 8;
    for (int32_t first = 0; grid.cells && first < grid.cellCount; first += lanes) {
        const int32_t k = grid.cellCount - first < lanes ? grid.cellCount - first : lanes;
        const ScObject* at[lanes];
        for (int32_t j = 0; j < k; j++)
            at[j] = grid.cells[first + j].objects;
        for (bool more = true; more;) {
            more = false;
            for (int32_t j = 0; j < k; j++) {
                const ScObject* o = at[j];
                if (!o) continue;
                visit(first + j, o);
                at[j] = o->next;
                more = true;
            }
        }
    }
}

/* ---- histogram peaks ---- */

/* Moving sums of 2w + 1 entries of h into s (0 where the window leaves h), then h cleared and
 * every plateau of s that a fall ends marked in h, at its middle (the right one of two), with
 * its value.  Nothing is done for n <= 0 or w < 0. */
void scSmoothMarkPeaks(int32_t* h, int32_t* s, int32_t n, int32_t w);

/* The position of the largest entry of h (the later one on ties); its value goes to *value and
 * the entry becomes 0.  0 when that value is 0 or n <= 0. */
int32_t scTakeTopPeak(int32_t* h, int32_t n, int32_t* value);

/* ---- moving objects ---- */

/* Takes out of source the objects that hold the seeds, each as far as it lies inside the window
 * (8-connected, clipped to the picture): erased from source, written black into destination
 * when given, added to raster when given (raster row = picture row - rowOffset).  With
 * writeBack 1 and a raster, source is left as it was.  1 on success; 0 when memory runs out, a
 * run does not fit the raster (RAST_ERR_RANGE), the destination is source or smaller than the
 * window (RAST_ERR_RANGE), or an argument is null; source is then as it was and destination
 * may hold part of the objects.  A raster that runs out of memory frees itself and reports
 * (vrraster.h): source is put back before that unwinding goes on.  The engine lends it to the
 * vectoriser as its object mover when it starts (reditsvc.h). */
int32_t PickAndMoveObject(TPicture* source, TPicture* destination, const VrMoverWindow* window,
                          int32_t unused, const VrMoverSeeds* seeds, VrRaster* raster,
                          int32_t rowOffset, int32_t writeBack);

/* The object, seeded at its top-run start, inside its box: erased from source (exactly its
 * pixels) and written into destination when given.  1, or 0 as PickAndMoveObject. */
int32_t MoveObject(TPicture* destination, TPicture* source, const ScObject* object);

/* Frees the mover's pool and row buffers; 0. */
int32_t scFreeMoveState(void);

/* Swaps the object's x and y fields and negates its turned flag; returns the new flag. */
int32_t scTurnObject(ScObject* object);

#endif
