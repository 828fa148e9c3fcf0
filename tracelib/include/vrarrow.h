/*
 * vrarrow.h - arrow heads: filled blobs at the end of a line become three-vertex triangles,
 * and the raster check that holds each triangle against the pixels the arrow is made of.
 *
 * The pass looks at every filled blob (a blob with attribute records, vrblob.h) lighter than
 * VR_ARROW_WEIGHT_MAX.  From the class of its first attribute (disc or polygon) and its
 * reference count it finds the arrow's axis (the line the head sits on, its long record, or a
 * line or circle fitted through two of them into the combined-axis record), a base point A
 * where the line enters the head and a tip B, builds the triangle C1, C2, B and checks it
 * against the blob's fill and the head lines drawn with their widths; a triangle under
 * VR_ARROW_HEAD_SPREAD widths of the line it sits on across is a bulge of that line, no head.
 * A blob that passes keeps the triangle as its only attribute record (a polygon of class 512
 * with three vertices), which the front end sends out as an arrow triangle; nothing else of the
 * database changes, and a rule that cannot go on leaves the blob as it was.
 *
 * Records are read in the pixel form.  A straight axis (types 1, 5, 14) is its middle point and
 * direction; a round one (3, 6, 8, 10, and a pixel-form flat arc, which still holds its centre
 * and radius) its centre and radius.  Where a rule reads the axis's direction and the axis is
 * round, the direction is the circle's tangent at the base point A, where the line enters the
 * blob.  Every projected point is clamped to 0..65535.
 *
 * The raster check paints into scratch windows: bands of at most VR_ARROW_SPAN_MAX rows of run
 * rasters 65535 columns wide, from the pool's chunk tier, that live for one check.  Out of
 * memory is reported by the raster operations (fatal, never returns).
 */
#ifndef ZELRAST_TRACELIB_VRARROW_H
#define ZELRAST_TRACELIB_VRARROW_H

#include <cstdint>

#include "regres.h"
#include "vrraster.h"
#include "vrstruct.h"

struct TPicture;

constexpr uint16_t VR_ARROW_WEIGHT_MAX = 10000;     /* a blob this heavy is no arrow head */
constexpr int32_t VR_ARROW_VISITED_MAX = 10;        /* records the check draws as the arrow */
constexpr int16_t VR_ARROW_FIT_ERROR_MAX = 512;     /* two pixels in the fit's error unit */
constexpr int32_t VR_ARROW_ARC_ANGLE = 238609280;   /* forty degrees of int_angle */
constexpr int32_t VR_ARROW_CROSS_SINE = 1057391089; /* a straight line crosses: ~80 degrees */
constexpr int32_t VR_ARROW_RADIUS_SINE = 186444230; /* a round line crosses: ~10 degrees */
constexpr float VR_ARROW_RATIO_MIN = 0.2f;          /* base against height of the triangle */
constexpr float VR_ARROW_RATIO_MAX = 1.5f;
constexpr double VR_ARROW_HEAD_SPREAD = 2.5; /* a base this many shaft widths at least */

/* The raster check's thresholds. */
constexpr int32_t VR_ARROW_SPAN_MAX = 200;     /* row span (exclusive) of triangle and records */
constexpr int32_t VR_ARROW_AREA_MIN = 100;     /* triangle pixels must exceed this */
constexpr int32_t VR_ARROW_AREA_MAX = 10000;   /* and stay below this */
constexpr int32_t VR_ARROW_COUNT_DIFF = 2000;  /* |records - triangle| (exclusive) */
constexpr int32_t VR_ARROW_COUNT_PERCENT = 50; /* the same in per cent of the records' count */
constexpr int32_t VR_ARROW_XOR_MAX = 2000;     /* pixels of one and not the other (exclusive) */
constexpr int32_t VR_ARROW_XOR_PERCENT = 20;   /* weighted, in per cent of the union */
/* A head whose base is VR_ARROW_RIM_SPREAD shaft widths or more may differ from its triangle by
 * up to VR_ARROW_RIM_PERCENT when beyond a rim of a pixel they differ by under
 * VR_ARROW_FAR_PERCENT (both weighted, of the union).  A clean head 20 pixels long and wide
 * differs by 5.4 % beyond the rim where its rows end in half pixels; no bulge or junction of the
 * quality run's sheets comes within 6 %. */
constexpr int32_t VR_ARROW_RIM_PERCENT = 40;
constexpr int32_t VR_ARROW_FAR_PERCENT = 6;
constexpr double VR_ARROW_RIM_SPREAD = 3;

/* The state of one blob's analysis.  A and B are pixels; D is the blob's width / 5. */
struct VrArrowWalker {
    VrRecord* blob;
    VrRecord* axis;        /* a line, its long record, or the combined-axis record */
    VrRecord* baseLine;    /* enters the head at its base, or null */
    VrRecord* headLine;    /* runs from the blob towards the tip, or null */
    VrRecord* tipJunction; /* at the tip end of the head line, or null */
    uint16_t ax, ay;
    uint16_t bx, by;
    uint16_t D;
    int32_t headLength;
};

/* The pass's part of the library state (vrstate.h): the combined-axis record with its own sums
 * (only its type, 1 or 3, its fit values and sums mean anything) and the visited list. */
struct VrArrowState {
    VrRecord axis;
    regres axisSums;
    VrRecord* visited[VR_ARROW_VISITED_MAX];
    int32_t visitedCount;
    const TPicture* ink; /* the picture converted, while the pass runs with one */
};

/* The picture the database was converted from (records in its pixels), read while the pass runs
 * with one: a free tip goes on to where its ink ends.  Null (the default) reads records only. */
void vrSetArrowPicture(const TPicture* picture);

/* On the current database: every blob that qualifies and passes gets its triangle.  Uses the
 * iterator; consumed blobs are passed over. */
void VrFindArrowHeads(void);

/* out := X's sums + Y's sums (a record without sums adds nothing), then the straight line when
 * its fit error is below 512 and below the circle's, else the circle when its error is below
 * 512: out becomes type 1 (middle point, direction) or 3 (centre, radius).  1 with *error the
 * fit's error; 0 with *error 32767.  out's sums live in out->line.piece.acc, which must be set. */
int32_t vrFitPair(const VrRecord* X, const VrRecord* Y, VrRecord* out, int32_t* error);

/* The vertex of the blob's polygons that lies near the line and farthest from the blob's
 * centre, when it is farther from the centre than the spread (the largest squared distance of
 * any vertex from the line, truncated).  1 with the tip and spread; 0 when the blob's first
 * attribute is no polygon or there is no such vertex. */
int32_t vrFindArrowTip(const VrRecord* blob, const VrRecord* line, uint16_t* tx, uint16_t* ty,
                       int64_t* spread);

/* The triangle with its tip at B and its base through A across the axis X, its base width set
 * by the blob's width.  1 with C1, C2; 0 when A = B, on a round axis whose A and B lie more than
 * forty degrees apart about its centre, when a side line runs parallel to the base line, when a
 * corner falls outside 0..65535, or when the base is below 0.2 or above 1.5 times |AB|. */
int32_t vrArrowTriangle(const VrRecord* blob, const VrRecord* X, uint16_t ax, uint16_t ay,
                        uint16_t bx, uint16_t by, uint16_t c1[2], uint16_t c2[2]);

/* Follows the head line beyond the tip junction while the lines go on along the axis, keeping
 * the triangle valid; stops before a wider line, at three blob widths of head length and before
 * an eleventh visited record. */
void vrWalkShaft(VrArrowWalker* walker);

/* The visited list, which the raster check draws. */
void vrArrowVisitedReset(VrRecord* blob);
/* Appends a record; 0 (nothing changed) when the list is full. */
int32_t vrArrowVisitedAppend(VrRecord* record);

/* ---- the raster check ---- */

/* A band of picture rows first..first + rows - 1 held as a run raster; raster row r is picture
 * row firstRow + r, columns are picture columns. */
struct VrScratchWindow {
    uint32_t firstRow;
    uint32_t xOrigin; /* the blob's centre x */
    uint32_t yOrigin; /* the blob's centre y minus firstRow */
    VrRaster* raster;
};

/* 1 when the triangle C1, C2, B and the visited records cover about the same pixels: the
 * triangle 100 < h < 10000 pixels, the counts within 2000 and 50% of each other, the pixels of
 * one and not the other fewer than 2000 and, weighted by |C1C2| / |AB|, below 20% of the union.
 * Spans of 200 rows or more fail before anything is allocated.  When the records fail, a head
 * whose base is VR_ARROW_RIM_SPREAD shaft widths or more is compared the same way with the ink
 * of the pass's picture (vrSetArrowPicture) within 3 pixels of the records, where there is one.
 * Reads the walker's blob, A and B (for the weight), its base line and the visited list. */
int32_t vrArrowRasterTest(const VrArrowWalker* walker, const uint16_t c1[2], const uint16_t c2[2],
                          uint16_t bx, uint16_t by);

/* An empty window over picture rows first..last (last - first below 65535); the pool's chunk
 * tier, out of memory fatal. */
VrScratchWindow* vrWindowCreate(int32_t first, int32_t last, uint32_t xOrigin, uint32_t yOrigin);
/* Frees the raster and the window; safe on null. */
void vrWindowFree(VrScratchWindow* window);
/* Pixels of the window: the lengths of all its runs. */
int32_t vrWindowCount(VrScratchWindow* window);

/* Paints a record with its width into the window: a filled blob's polygons (up to 256
 * vertices) and discs, a node or bare blob as a disc of its width, an arc from its end point
 * round to its start point (the raster's arcs turn the other way), a straight record as a thick
 * line; curves, polylines, linestyles, crossovers, joinvecs and objects paint nothing. */
void vrDrawRecordInWindow(const VrRecord* record, VrScratchWindow* window);

/* The picture rows a record paints, pen included, within 0..65535. */
void vrRecordRowRange(const VrRecord* record, int32_t* first, int32_t* last);

/* The box of the arc from S counter-clockwise (on the picture) to E about the centre, widened
 * to each extreme of the circle the arc passes; the full circle's box when S = E.  Within
 * 0..65535. */
void vrArcBox(int32_t sx, int32_t sy, int32_t ex, int32_t ey, int32_t cx, int32_t cy, int32_t r,
              int32_t box[4]);

#endif
