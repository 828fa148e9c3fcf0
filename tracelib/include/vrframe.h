/*
 * vrframe.h - run frames, the distance transform and the skeleton stages that work on them.
 *
 * A VrFrame holds one object as a list of row records, one for every row from ymin to ymax,
 * each with the object's runs in that row (sorted, separated by white) and one 16-bit value per
 * pixel of each run.  Columns are absolute; row k of the list is row ymin + k.  The stages
 * change the values in place:
 *   VrDistTransform  every pixel gets its 10/14 chamfer distance to the nearest white pixel
 *                    (10 on the boundary; capped at VR_DISTANCE_MAX);
 *   VrCenterLocate   ridge pixels get the mark bit VR_CENTRE_MARK (comparisons ignore it);
 *   vrConnect        closes the gaps of the ridge, then keeps the distance at marked pixels
 *                    and 0 elsewhere;
 *   VrThinning       thins the ridge to a skeleton one pixel thick, keeping its connectivity
 *                    and its ends; survivors keep their distances.
 * A run whose pixels all became 0 loses its value array (null), and pixels outside runs count
 * as 0 everywhere.
 *
 * Memory: the header, the row records and the value arrays come from the pool's chunk tier; a
 * row record carries its runs in the same block, and the value arrays of a row share one block.
 * The stages' neighbour lines come from the library state for objects narrower than
 * VR_NARROW_WIDTH columns and from the direct tier otherwise, freed before the stage returns.
 *
 * Failures are fatal reports that never return: out of memory with VR_ERR_MEMORY and the
 * stage's message, an object that cannot be framed with VR_ERR_INTERNAL.
 */
#ifndef ZELRAST_TRACELIB_VRFRAME_H
#define ZELRAST_TRACELIB_VRFRAME_H

#include <cstdint>

#include "vrgrab.h"
#include "vrraster.h"

struct TPicture;

constexpr uint16_t VR_CENTRE_MARK = 0x8000;
constexpr uint16_t VR_DISTANCE_MAX = 0x7fff; /* the distance keeps clear of the mark bit */
constexpr int32_t VR_NARROW_WIDTH = 63;      /* widest object the state's lines serve */
constexpr int32_t VR_NARROW_LINES = 3;

struct VrFrameRun {
    uint16_t first;   /* first column */
    uint16_t length;  /* pixels */
    uint16_t* values; /* one per pixel from first on; null before the transform or once all 0 */
};

struct VrFrameRow {
    VrFrameRow* prev;
    VrFrameRow* next;
    int32_t runCount;
    VrFrameRun* runs; /* runCount runs in column order, in the record's own block */
};

struct VrFrame {
    VrFrameRow* firstRow;
    VrFrameRow* lastRow;
    uint32_t pixelCount;
    uint16_t xmin, xmax, ymin, ymax;
    /* The columns the runs were last found inside (when runsChecked): the stages change values,
     * never runs, so only new columns call for the runs to be walked again. */
    uint16_t checkedXmin, checkedXmax;
    bool runsChecked;
};

/* ---- the cleaning library's object mover, installed at start-up ---- */

struct VrMoverWindow {
    int32_t xmin, ymin, xmax, ymax;
};

/* The seeds of a move: the window (not read), the number of seed points and the points as
 * (column, row) pairs. */
struct VrMoverSeeds {
    VrMoverWindow window;
    int32_t count;
    const int32_t (*points)[2];
};

/* Seed-fills, inside the window, the black object of the source picture at each seed; copies
 * it to the destination picture and to the raster (raster row = picture row - rowOffset) when
 * given; with writeBack 1 the raster's runs go back into the source, which is then unchanged.
 * 1, or 0 when memory ran out. */
typedef int32_t (*VrObjectMoverFunc)(TPicture* source, TPicture* destination,
                                     const VrMoverWindow* window, int32_t unused,
                                     const VrMoverSeeds* seeds, VrRaster* raster, int32_t rowOffset,
                                     int32_t writeBack);

/* Installs the mover scFrameCreator calls (null removes it); returns the one installed before. */
VrObjectMoverFunc VrSetObjectMover(VrObjectMoverFunc mover);

/* The skeleton stages' part of the library state (vrstate.h). */
struct VrSkeletonState {
    VrObjectMoverFunc objectMover; /* null until the cleaning library installs one */
    uint16_t narrowLines[VR_NARROW_LINES][VR_NARROW_WIDTH + 10]; /* spare entries past each */
};

/* ---- frames ---- */

/* The frame of one grabbed object (the object stays the caller's).  An object whose runs the
 * raster cannot hold (a box beyond 65535 or a refused run) is reported as
 * "VrFrameCreator - BlackSlice". */
VrFrame* VrFrameCreator(const VrGrabbedObject* object);

/* The frame of the object that holds picture pixel (seedColumn, ymin), restricted to the
 * window, gathered through the installed object mover; the picture is left as it was.  Without
 * a mover, or when it fails, "scFrameCreator - Insufficient memory" is reported. */
VrFrame* scFrameCreator(TPicture* picture, int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax,
                        uint32_t pixelCount, int32_t seedColumn);

/* One row record from raster row `row`; a row without runs is an internal error
 * ("VrFrameCreator - illegal offset in CreateFrameRecd"). */
VrFrameRow* CreateFrameRecd(VrRaster* raster, uint16_t row);

/* Frees every value array, row record and the header; safe on null. */
void VrFrameFree(VrFrame* frame);

/* ---- stages ---- */

/* The two-pass chamfer: forward (rows down, pixels right) from UL + 14, U + 10, UR + 14 and
 * L + 10, backward (rows up, pixels left) from DR + 14, D + 10, DL + 14 and R + 10, white and
 * outside counting 0.  Gives every run its value array; returns the frame. */
VrFrame* VrDistTransform(VrFrame* frame);

/* Marks the pixels whose 3 x 3 neighbourhood code has its flag set in CentrePatternTable
 * (vrpattern.h); rows down, pixels right.  Returns the frame. */
VrFrame* VrCenterLocate(VrFrame* frame);

/* VrCenterLocate(VrDistTransform(frame)) in one walk: each row is located as soon as the
 * transform has finished it and its neighbours, from the transform's own lines. */
VrFrame* vrDistTransformAndCentre(VrFrame* frame);

/* The forward and the backward connection walks, then distances at marked pixels and 0
 * elsewhere.  Returns the frame. */
VrFrame* vrConnect(VrFrame* frame);
void vrConnectForward(VrFrame* frame);
void vrConnectBackward(VrFrame* frame);

/* Sequential raster-order passes until one removes nothing.  Returns the frame. */
VrFrame* VrThinning(VrFrame* frame);

/* The crossing number of a neighbourhood given as a mask of its set neighbours, bit k for
 * position k (0 R, 1 UR, 2 U, 3 UL, 4 L, 5 DL, 6 D, 7 DR): the number of separate groups of set
 * neighbours met going once round the pixel. */
int32_t vrConnectivityNumber(uint32_t setMask);

/* Turns the negative (removed) values of the row into 0; a run left with no positive value
 * loses its array.  1 when a value was removed, else 0. */
int32_t vrThinCommitRow(VrFrameRow* row);

#endif
