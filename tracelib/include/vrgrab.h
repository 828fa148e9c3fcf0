/*
 * vrgrab.h - the object grabber and the size filter.
 *
 * Conversion works one connected object at a time.  The grabber reads a raster row by row as
 * run lists and labels its 8-connected black components in one pass; each component keeps its
 * runs as vertical strips (one run per row, each run 8-connected to the one above it) in blocks
 * of 18.  The size filter then drops noise by box and pixel count and moves small objects out
 * of the large set.
 *
 * Coordinates: object rows are numbered from 0, the first row the row source delivered; object
 * columns are the source's columns.  Note the record orders: a grab set and an object keep
 * (xmin, xmax, ymin, ymax), where the database handle keeps (xmin, ymin, xmax, ymax).
 *
 * Memory: sets, objects, strips, blocks and search results come from the pool's chunk tier
 * (vrpool.h); a set owns its objects, an object its strips, a strip its blocks.  The grabber's
 * work tables come from the direct tier and are freed on every path.
 *
 * Failures go through VrReportError at VR_LEVEL_FATAL and never return: out of memory
 * ("VrObjectGrabber - Insufficient memory", "vrobjsch - Insufficient memory") with VR_ERR_MEMORY,
 * illegal row data or an unreadable file ("VrObjectGrabber - Indecipherable or illegal raster
 * file") with VR_ERR_RASTER; what the grab had built is freed first.
 */
#ifndef ZELRAST_TRACELIB_VRGRAB_H
#define ZELRAST_TRACELIB_VRGRAB_H

#include <cstdint>
#include <cstdio>

#include "vrparam.h"

struct TPicture;
struct VrFrame;

constexpr int32_t VR_STRIP_BLOCK_RUNS = 18;
constexpr double VR_FILE_DEFAULT_DPI = 200.0; /* a raster file without a resolution */

/* Runs of a strip in row order as (first column, length); a block is zeroed when made, so the
 * unused pairs of the last block have length 0. */
struct VrStripBlock {
    int32_t runs[VR_STRIP_BLOCK_RUNS][2];
    VrStripBlock* prev;
    VrStripBlock* next;
};

/* One run for every row from firstRow to lastRow. */
struct VrObjectStrip {
    VrObjectStrip* prev;
    VrObjectStrip* next;
    int32_t firstRow;
    int32_t lastRow;
    VrStripBlock* firstBlock;
    VrStripBlock* currentBlock; /* the block the next run goes into */
};

struct VrGrabbedObject {
    VrGrabbedObject* prev;
    VrGrabbedObject* next;
    VrObjectStrip* firstStrip;
    VrObjectStrip* lastStrip;
    int32_t pixelCount;
    int32_t xmin, xmax, ymin, ymax;
    VrGrabbedObject* mergedInto; /* during a grab: the object this one was merged into */
};

/* The box of a speck the size filter dropped, in pixels, both ends inclusive. */
struct VrSpeck {
    int32_t xmin, ymin, xmax, ymax;
};

struct VrGrabSet {
    int32_t xmin, xmax, ymin, ymax; /* the bounds the grabber was given */
    int32_t count;                  /* objects in the list */
    double resolution;              /* dots per inch of the source */
    VrGrabbedObject* objects;       /* the list, in the order the objects were started */
    VrGrabbedObject* second;        /* objects set aside by the size filter; null otherwise */
    VrFrame* readyFrame;            /* a frame vectorised before the list; null from the grabber */
    /* the boxes of the specks the size filter's noise pass dropped (a direct block, handed on
     * to the database; the dash analysis finds a line's end dot among them); null otherwise */
    VrSpeck* specks;
    int32_t speckCount;
};

struct VrSearchResult {
    uint32_t xmin, xmax, ymin, ymax; /* the large set's bounds, their low 16 bits */
    double resolution;
    VrGrabSet* large; /* the filtered set, in place */
    VrGrabSet* small; /* the objects the small window took, per smallDestination */
};

/* The next row as an sline run list (pairs of first column and end column exclusive, ended by
 * (-1, -1)), or null after the last row.  The list stays the source's; the grabber copies it. */
typedef const int32_t* (*VrRowSource)(void* context);

/* Labels the rows of source.  The bounds and the resolution are only recorded in the set (the
 * work tables are sized from them and grow when a row holds more runs).  Null when the source
 * held no black pixel.  Rows whose pairs are not ascending, or that hold a pair with a negative
 * first column or an end below 1, are illegal; overlapping runs are merged and empty pairs
 * skipped. */
VrGrabSet* VrObjectGrabber(VrRowSource source, void* context, int32_t xmin, int32_t ymin,
                           int32_t xmax, int32_t ymax, double resolution);

/* The objects of a picture: bounds of its non-white tiles, resolution its column DPI, rows
 * numbered as the picture's.  A null picture is illegal input. */
VrGrabSet* VrObjectGrabberFromPicture(TPicture* picture);

/* The objects of a raster file read through the raster file library (format 0 detects it):
 * bounds (0, 0, columns, rows), resolution the file's x resolution or 200 dpi.  The FILE stays
 * open and the caller's.  A file no reader opens, or one whose rows fail part-way, is illegal. */
VrGrabSet* VrObjectGrabberFromFile(FILE* file, int32_t format);

/* Drops noise and splits off small objects (w and h are the box's width and height less 1):
 * an object goes when it has at most 3 pixels, when w < noiseMax, h < noiseMax,
 * w + 1 >= noiseMin and h + 1 >= noiseMin, or, with smallDestination 0, when the same holds for
 * the small window.  Then every object with w < smallMax and h < smallMax leaves the large set
 * and is counted in the small set: listed there (smallDestination 2), set aside in its second
 * list (1), or freed (any other value). */
VrSearchResult* VrObjectSearch(VrGrabSet* large, const vrRecogParam* param);

/* Frees an object with its strips and their blocks; safe on null. */
void VrFreeObject(VrGrabbedObject* object);

/* VrFreeObject for every object of a list from first on. */
void VrFreeObjectList(VrGrabbedObject* first);

#endif
