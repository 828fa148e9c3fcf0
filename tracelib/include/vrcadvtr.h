/*
 * vrcadvtr.h - the CAD vectoriser: an analysed trace to an object record of pieces and
 * junctions; the end-point-fit partition it shares with the blob stage and the map vectoriser;
 * and the pass that keeps flat arcs round at right-angled corners.
 *
 * Every line chain of the trace is walked from its start node.  Its direction changes are the
 * corners of a stretch (at most VR_CORNER_MAX, then the stretch is cut and the next one goes
 * on from a node); the corners are partitioned by an iterative end-point fit, each segment
 * gets the moment sums of the chain pixels it covers, neighbouring segments grow into arcs
 * while one circle fits them within half a pixel, and what is left straight merges while one
 * line fits within a pixel.  Each fit becomes a record: an intvec, a flatarc (an arc a line
 * also fits within a pixel), an arc, or a circle when one arc closes on one junction.  Records
 * meet at node records; break marks of the analyser cut a line chain, and its junction material
 * is copied into new chains of type 0 for the blob stage, which turns junction material and
 * the trace nodes left into blob records.  Arcs run as vrdefs.h says.
 *
 * While the stage runs, a record's junction may be a trace node: the record's junction field
 * then holds the node's address (vrTraceNodeJunction), which is compared and never read
 * through; the blob stage replaces every such field by a blob.  A trace node's slots hold the
 * records that replaced its chains (vrtrace.h).
 *
 * Memory: records, their sums and the segment fits come from the pool's direct tier, the
 * working state, new chains, blocks, trace nodes and the partition stack from its chunk tier.
 * The trace is consumed.  Out of memory is reported at VR_LEVEL_FATAL with VR_ERR_MEMORY,
 * "vrCadVectorizer - Insufficient memory" or "PRTITION - Insufficient memory", and never
 * returns; the vectoriser first frees every record it made, so nothing is left behind.
 */
#ifndef ZELRAST_TRACELIB_VRCADVTR_H
#define ZELRAST_TRACELIB_VRCADVTR_H

#include <cstdint>

#include "regres.h"
#include "vrparam.h"
#include "vrstruct.h"
#include "vrtrace.h"

constexpr int32_t VR_CORNER_MAX = 998;              /* corners of one stretch */
constexpr int32_t VR_POINT_MAX = VR_CORNER_MAX + 1; /* and its final point */
constexpr int32_t VR_SEGMENT_MAX = 1000;            /* segments of a segment list */
constexpr uint16_t VR_LIST_END = 0xffff;            /* ends corner and segment lists */
constexpr int16_t VR_TOLERANCE_SMALL = 1;           /* partition tolerance, small objects */
constexpr int16_t VR_TOLERANCE_LARGE = 2;           /* and the others */
constexpr uint16_t VR_SMALL_DEFAULT = 5;            /* small-object size when smallMax is 0 */
constexpr uint16_t VR_ARC_ERROR_MAX = 127;          /* circle fits of error 1..127 grow arcs */
constexpr uint16_t VR_LINE_ERROR_MAX = 255;         /* line fits up to 255 are straight */
constexpr int32_t VR_FLAT_ANGLE_MIN = 477218589;    /* 80 degrees of int_angle */
constexpr int32_t VR_FLAT_ANGLE_END = 596523235;    /* 100 degrees, excluded */
constexpr uint16_t VR_KIND_FLAT_MARK = 0x0001;      /* intvecs met at a junction */
constexpr const char VR_SOURCE_CADVTR[] = "tracelib/source/vrcadvtr";

/* One segment of a partition, pixels. */
struct VrSegment {
    uint16_t x1, y1, x2, y2;
};

/* The fit of one segment, or of the segments it has grown over. */
struct VrSegmentFit {
    int32_t kind;   /* 0 removed, VR_INTVEC, VR_FLATARC or VR_ARC */
    int32_t x, y;   /* centroid of a line, centre of an arc */
    int16_t dx, dy; /* line: unit direction */
    int32_t r;      /* arc: radius */
    int32_t curve;  /* map: the fits from here on make one curve */
    regres sums;
};

/* The vectoriser's working state, from the pool's chunk tier for one call.  The blob stage
 * reads the trace, the object and its list tails, and reports with the source and message. */
struct VrVectorizerWork {
    VrTrace* trace;
    VrRecord* object;
    VrRecord* tails[VR_LIST_COUNT]; /* the last record of each list of the object */
    VrRecord* pending;              /* a record made and not yet in a list */
    const char* source;
    const char* memoryMessage;
    void (*fitStretch)(VrVectorizerWork*);  /* fits of the current stretch ... */
    void (*makeRecords)(VrVectorizerWork*); /* ... and their records */
    int32_t closeArcs;                      /* arcs closing on one junction become circles */
    VrSegmentFit* fits;                     /* the current stretch's, or null */
    int16_t tolerance;
    int32_t small;      /* no arcs */
    int32_t splitBends; /* the sides of a bend left as one chord are partitioned again finer */
    /* the current chain and where it stands */
    VrTraceChain* chain;
    VrTraceNode* startNode; /* the current start junction: a trace node ... */
    VrRecord* startRecord;  /* ... or a node record */
    VrTraceNode* endNode;   /* the current stretch's end node, or null */
    int32_t x, y;           /* position */
    uint64_t widthSum;      /* 64 bits: a long chain of wide steps passes 2^32 */
    uint64_t widthCount;
    uint16_t meanWidth;
    /* the current stretch */
    int32_t pointCount; /* corners and the final point */
    uint16_t cornerX[VR_POINT_MAX + 1];
    uint16_t cornerY[VR_POINT_MAX + 1];
    /* the chain's width samples before each corner, running count, sum and sum of squares
     * (fifths); only differences within the stretch are read */
    uint64_t cornerWidthN[VR_POINT_MAX + 1];
    uint64_t cornerWidthSum[VR_POINT_MAX + 1];
    uint64_t cornerWidthSum2[VR_POINT_MAX + 1];
    int32_t kept[VR_POINT_MAX + 1]; /* the partition's corner indices, then -1 */
    int32_t segmentCount;
    VrSegment segments[VR_SEGMENT_MAX + 1];
};

/* The working state with the object, for either vectoriser; the object record (and the state
 * itself) fail with message under source.  The caller sets the small flag, the tolerance and the
 * stretch functions. */
VrVectorizerWork* vrVectorizerSetUp(VrTrace* trace, const char* source, const char* message);

/* Runs the stages on a set-up state: the object, or the report unwound after Abandon. */
VrRecord* vrVectorizerRun(VrVectorizerWork* work);

/* The record of fits k .. j - 1 of the stretch (one fit; j the next present one), attached at
 * the start junction and ending at the stretch's end node or a new node record; it becomes the
 * start junction of what follows. */
void vrCadMakeRecord(VrVectorizerWork* work, int32_t k, int32_t j);

/* The next present fit after fit i (the segment count when none). */
int32_t vrNextFit(const VrVectorizerWork* work, int32_t i);

/* Attaches a piece at the current start junction, and ends it like a piece that ends the
 * stretch at fits' end j: at the end node, or at a new node record at (x, y) that becomes the
 * next start junction. */
void vrAttachStart(VrVectorizerWork* work, VrRecord* piece);
void vrAttachEnd(VrVectorizerWork* work, VrRecord* piece, int32_t j, uint16_t x, uint16_t y);

/* The CAD vectoriser: the object record of the trace's pieces and junctions, with the bounding
 * box of the trace.  Consumes the trace; null for a null trace or parameters. */
VrRecord* vrCadVectorizer(VrTrace* trace, const vrRecogParam* param);

/* The stages of vrCadVectorizer, for the tests that look between them: the working state with
 * the object (the object record fails "vrCadVectorizer - Insufficient memory" like every
 * allocation); every line chain worked (the chains of type 0 made meanwhile stay in the trace);
 * the blob stage and the closing arcs, then the trace and the working state go and the object
 * is returned.  After a report, Abandon frees every record made, and the object. */
VrVectorizerWork* vrCadVectorizerSetUp(VrTrace* trace, const vrRecogParam* param);
void vrCadVectorizerChains(VrVectorizerWork* work);
VrRecord* vrCadVectorizerFinish(VrVectorizerWork* work);
void vrCadVectorizerAbandon(VrVectorizerWork* work);

/* The fits of one stretch (work->fits over work->segments): arcs grown greedily, left to right,
 * while a circle fits with an error of 1 to 127, finished as flat arcs when a line fits them
 * below 256 (but a fillet, whose two straight sides touch its circle, stays an arc); then every
 * line fitted, and each fit that is not an arc merged with the lines and flat arcs after it
 * while one line fits them up to 255. */
void vrCadRecogniseArcs(VrVectorizerWork* work);
void vrCadMergeLines(VrVectorizerWork* work);
/* After the merging: neighbouring lines of a noisy stroke that one circle fits as closely as
 * they fit their own lines become one arc. */
void vrCadArcsOverLines(VrVectorizerWork* work);

/* The iterative end-point fit of points 0 .. n - 1: writes into out the indices of the points
 * it keeps, ascending from 0 to n - 1, then -1 (n + 1 entries at most).  A span is kept whole
 * when its ends coincide or when the farthest point lies less than tolerance whole pixels from
 * its chord (the last of equally far points splits it).  The stack comes from the chunk tier;
 * when it cannot, "PRTITION - Insufficient memory" is reported under source. */
void PRTITION(int32_t* out, const uint16_t* x, const uint16_t* y, int32_t n, int16_t tolerance,
              const char* source);

/* PRTITION into a segment list: one segment per pair of kept points, then x1 = VR_LIST_END.
 * Returns the number of segments (n - 1 at most, so out needs n entries).  The index list comes
 * from the chunk tier, reported like the stack. */
int32_t vrPartitionSegments(VrSegment* out, const uint16_t* x, const uint16_t* y, int32_t n,
                            int16_t tolerance, const char* source);

/* The segments between consecutive indices of a PRTITION list, then x1 = VR_LIST_END. */
int32_t vrSegmentsOfKept(VrSegment* out, const uint16_t* x, const uint16_t* y, const int32_t* kept);

/* A trace node as it stands in a record's junction field while the vectorisers run. */
inline VrRecord* vrTraceNodeJunction(VrTraceNode* node) {
    return reinterpret_cast<VrRecord*>(node);
}

/* Puts a record or a chain (one of them non-null) in the first slot of the node that holds
 * `old`, or in a new slot after the last when none does; a thirteenth slot is an internal
 * error. */
void vrTraceNodePut(VrTraceNode* node, const VrTraceChain* old, VrTraceChain* chain,
                    VrRecord* record);

/* Takes slot k out of the node, those behind it moving up. */
void vrTraceNodeRemove(VrTraceNode* node, int32_t k);

/* Takes a chain out of the trace's chain list; frees a chain with its blocks (chunk tier). */
void vrTraceUnlinkChain(VrTrace* trace, VrTraceChain* chain);
void vrTraceFreeChain(VrTraceChain* chain);

/* Appends the record at the tail of its type's list in the work's object; takes it out again. */
void vrWorkAppend(VrVectorizerWork* work, VrRecord* record);
void vrWorkUnlink(VrVectorizerWork* work, VrRecord* record);

/* A zeroed direct-tier block, or the work's out-of-memory report. */
void* vrWorkAlloc(VrVectorizerWork* work, uint32_t size, long line);

/* ---- corner flat arcs ---- */

/* On the current database: a flat arc whose end directions (below) at its end junction and at
 * its start junction differ by 80 up to 100 degrees (end minus start, modulo a turn) becomes an
 * arc, in its own object's arc list.  Consumed flat arcs are passed over.  Uses the iterator
 * and bit 0 of the intvecs' kind word, cleared again. */
void VrPromoteCornerFlatArcs(void);

/* The end direction of the flat arc at junction j: 1 and the int_angle from j's centre to the
 * far point of the intvec met first when turning (growing int_angle) from the direction of the
 * arc's centre; 0 when j holds no intvec. */
int32_t vrFlatArcEndDirection(const VrRecord* arc, const VrRecord* j, int32_t* angle);

#endif
