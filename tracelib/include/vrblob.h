/*
 * vrblob.h - the blob stage both vectorisers end with: junction material and the trace nodes
 * left become blob records, and thick spots keep their outline as polygon and disc attributes.
 *
 * Each connected cluster of junction chains (type 0) becomes one blob that takes over the ends
 * of the pieces meeting it.  A cluster much wider than those pieces (or, without pieces, at
 * least three pixels wide) is a thick spot: its samples are painted as discs into a fill table
 * of runs, the table is cut into strips of overlapping runs, and each strip's left and right
 * edges, simplified by the end-point fit, become a polygon, or a disc when the strip is round.
 * Every trace node left then becomes a blob of its own.
 *
 * Attribute records (VrBlobAttr) carry their outline after the fixed fields, as 16-bit values:
 * a polygon's vertices as x, y pairs and then an x of VR_ATTR_END_X; a disc's centre x, centre y
 * and radius in whole pixels.
 *
 * Memory: blobs, continuation and attribute records from the pool's direct tier, each held by
 * the object as soon as it is made; the chain set, fill table, runs and strip lists from its
 * chunk tier.  Out of memory is a fatal report that never returns: the vectoriser's own message
 * for its allocations, "PRTITION2 - Insufficient memory" for a run, "FILLRCG - Insufficient
 * memory" for an attribute record, "PRTITION - Insufficient memory" in the partition.
 */
#ifndef ZELRAST_TRACELIB_VRBLOB_H
#define ZELRAST_TRACELIB_VRBLOB_H

#include <cstdint>

#include "vrcadvtr.h"

constexpr int32_t VR_STRIP_ROWS = 999;           /* rows of one strip at most */
constexpr int32_t VR_POLYGON_SEGMENTS = 253;     /* both edges at this many: tolerance raised */
constexpr uint16_t VR_ATTR_END_X = 0xffff;       /* ends a polygon's vertices */
constexpr uint16_t VR_FILL_WIDTH_MIN = 15;       /* a blob without pieces is filled from here */
constexpr uint16_t VR_CORNER_PERCENT = 72;       /* reference width at a corner */
constexpr int32_t VR_FILL_REFS_MAX = 8;          /* more references: decided by width alone */
constexpr uint16_t VR_TRACE_WORK_MARKS = 0x03ff; /* a chain's work marks, bits 9..0 */

/* One run of a fill table row: columns first..last inclusive. */
struct VrFillRun {
    VrFillRun* prev;
    VrFillRun* next;
    uint16_t first, last;
};

/* A band of a fill table: one sorted list of disjoint, non-touching runs per row. */
struct VrFillBand {
    VrFillBand* next;
    uint16_t firstRow, lastRow;
    VrFillRun** rows; /* lastRow - firstRow + 1 heads */
};

/* A band over rows first..last (first > last: no rows), every row empty; chunk tier, the
 * vectoriser's message under source when it cannot. */
VrFillBand* vrFillBandCreate(int32_t first, int32_t last, const char* source, const char* message);

/* Adds the run [first, last] to row y, merging it with the runs it overlaps or touches.  Rows
 * outside the band are ignored; columns are clamped to 0..65535. */
void PRTITION2(VrFillBand* band, int32_t y, int32_t first, int32_t last, const char* source);

/* Paints the disc of radius r about (cx, cy) as runs, four per step of the midpoint walk. */
void vrFillDisc(VrFillBand* band, int32_t cx, int32_t cy, int32_t r, const char* source);

/* Columns covered by every run of the band chain, 65535 when more. */
uint16_t vrFillArea(const VrFillBand* band);

/* Takes the next strip: runs of consecutive rows, each overlapping the one above in a column,
 * at most VR_STRIP_ROWS rows, removed from the table.  Writes each row's first and last column
 * and row number and the strip's area; returns the number of rows (0 when the table is empty).
 * The lists need VR_STRIP_ROWS entries. */
int32_t vrTakeStrip(VrFillBand* band, uint16_t* left, uint16_t* right, uint16_t* y, int32_t* area);

/* The attribute record of one strip from its left and right edge segments (top to bottom, at
 * least one each) and its area: a disc at the blob's centre, radius (blob width + 5) / 10, when
 * the strip is round, else the polygon down the left edge and up the right.  Direct tier,
 * unlinked; "FILLRCG - Insufficient memory" under source when it cannot. */
VrBlobAttr* FILLRCG(const VrSegment* left, int32_t nLeft, const VrSegment* right, int32_t nRight,
                    int32_t area, const VrRecord* blob, const char* source);

/* The outline that follows an attribute's fixed fields. */
inline uint16_t* vrAttrValues(VrBlobAttr* a) {
    return reinterpret_cast<uint16_t*>(a + 1);
}
inline const uint16_t* vrAttrValues(const VrBlobAttr* a) {
    return reinterpret_cast<const uint16_t*>(a + 1);
}

/* The blob stage on the vectoriser's working state, after every line chain: clusters of
 * junction chains, then the trace nodes left.  Ends with empty chain and node lists; every
 * record's junction that held a trace node holds a blob. */
void vrBlobStage(VrVectorizerWork* work);

#endif
