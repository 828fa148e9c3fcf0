/*
 * vrmappoly.h - map desegmentation of polylines and junctions: runs of records that continue
 * each other through junctions become polyline records (type 9) whose members keep their own
 * geometry, and before that the junction graph is simplified (ladder rungs between two
 * three-way blobs removed, the arms of four-way blobs paired by partner links).
 *
 * Continuation is judged at the junction between two records: the folded angle of their end
 * directions (vrdshelp.h), the meeting of the extensions of their end segments, partner links
 * set by the junction pairing, and a mutual-best test (the record found must find the current
 * one back).  Topological mode (spatial flag 0) follows junction references; spatial mode
 * takes the records of the candidate types with an end point near a free end (the current
 * quadtree, vrqtree.h) and bridges the gap with a joinvec.
 *
 * Everything runs on the current database in the pixel form, before junction processing.  The
 * passes use the one iterator for their seeds and blobs and the locational read inside every
 * continuation search; nothing they call starts another iteration.  Out of memory ends the
 * conversion (vrstruct.h); inconsistent arm sets leave a blob unpaired; the internal errors
 * (Err_Rtn, VR_INTERNAL_DESEG) never return.
 */
#ifndef ZELRAST_TRACELIB_VRMAPPOLY_H
#define ZELRAST_TRACELIB_VRMAPPOLY_H

#include <cstdint>

#include "vrdeseg.h"
#include "vrstruct.h"

constexpr int32_t VR_POLY_CANDIDATES = 30; /* candidates of one continuation search at most */

/* vrBestContinuation's results. */
enum VrContinuationResult : int32_t {
    VR_CONT_FOUND = 1,     /* one best continuation */
    VR_CONT_NONE = 2,      /* no candidate at all, or no free end to search from */
    VR_CONT_REFUSED = 3,   /* no candidate accepted, or the best one is taken already */
    VR_CONT_AMBIGUOUS = 4, /* the best two are within the tie window of each other */
};

/* One polyline pass of the drivers: seeds of one type, candidates of the masked types (bit n
 * for type n). */
struct VrPolylinePass {
    uint8_t seedType;
    uint16_t candidateTypes;
};

/* ---- polyline desegmentation ---- */

/* One pass over the current database.  spatial 0 is topological mode, any other value spatial
 * mode (the current quadtree must cover the database); a seed needs weight / (width / 5) of at
 * least minRatio; angles on the int_angle scale (vrdshelp.h). */
void vrMapDesegPolylines(int32_t spatial, int32_t minRatio, int32_t minAngle, int32_t tieWindow,
                         const VrPolylinePass* pass);

/* The chain of records continuing the seed at both ends (start side first), in growth order as
 * DesegChain keeps it: head.start, head.end and head.weight are the chain's junctions and
 * summed weight (capped at 32767). */
void vrGrowPolylineChain(VrRecord* seed, int32_t spatial, int32_t minAngle, int32_t tieWindow,
                         DesegChain* chain);

/* The record continuing r past junction, r's end there being its start (side 1) or end
 * (side 0): its partner link there, else the mutual best continuation.  1 with *x and *xSide
 * (1 when junction is x's start end) set, else 0. */
int32_t vrFindPolylineContinuation(VrRecord* junction, VrRecord* r, int32_t side, int32_t spatial,
                                   const DesegChain* chain, int32_t minAngle, int32_t tieWindow,
                                   VrRecord** x, int32_t* xSide);

/* The best continuation of r at its side end past junction among at most 30 candidates, r and
 * the chain's members left out.  A VrContinuationResult; *x and *xSide are set with
 * VR_CONT_FOUND and VR_CONT_AMBIGUOUS. */
int32_t vrBestContinuation(VrRecord* junction, int32_t spatial, const DesegChain* chain,
                           VrRecord* r, int32_t side, int32_t minAngle, int32_t tieWindow,
                           VrRecord** x, int32_t* xSide);

/* 1 when x may continue r at r's end t past junction, with x's side there and the folded angle
 * of the two end directions (0 at a junction of two references in topological mode). */
int32_t vrAcceptContinuation(const VrRecord* r, int32_t t, const VrRecord* junction,
                             const VrRecord* x, int32_t spatial, int32_t minAngle, int32_t* xSide,
                             int32_t* angle);

/* 1 when the end segments of r (at its end t) and x (at junction) meet as one line's parts:
 * their extensions meet near both ends, or the two lines run within five widths of each other
 * at a folded angle above 150 degrees.  *xSide is x's side at the junction. */
int32_t vrMeetsAtJunction(const VrRecord* junction, const VrRecord* r, int32_t t, const VrRecord* x,
                          int32_t* xSide);

/* 1 when y, met at its side ySide, ends no farther from p than h's end at the junction (side
 * hSide) lies: y is a stub to be taken before h.  Never for a polyline or a curve of weight
 * above 10. */
int32_t vrIsStub(const VrRecord* y, int32_t ySide, const VrRecord* h, int32_t hSide, VrPoint p);

/* A polyline (type 9) of the members in chain order (forward[i] 1 when member i runs from its
 * start point to its end point), linked into the current object, from start to end junction
 * with weight min(weight, 32767).  Members are marked parts of it; polyline members give up
 * their rings and are deleted.  Spatial mode bridges consecutive members with joinvecs;
 * topological mode builds a crossover where their end points differ. */
VrRecord* vrMakePolyline(VrRecord* const* members, int32_t count, const uint32_t* forward,
                         VrRecord* start, VrRecord* end, uint32_t weight, int32_t spatial);

/* ---- junction simplification ---- */

/* Removes the stubs (short intvecs from a free end into a blob of three or more lines), then
 * the ladder rungs among the intvecs, merging their junctions, then pairs the arms of every
 * four-way blob with at most one attribute record (candidate types of the general pairing as
 * for the polyline passes). */
void vrSimplifyJunctions(uint16_t candidateTypes, int32_t minAngle, int32_t tieWindow);

/* 1 when the intvec merely joins two three-way blobs that one crossing or fork was split into. */
int32_t vrIsLadderRung(const VrRecord* intvec);

/* 1 when the two side arms at junction j (other than r, not closed) are not nearly opposite and
 * the line through their inner points meets the line p-q in range outside the segment's reach. */
int32_t vrSideArmsCross(const VrRecord* j, const VrRecord* r, VrPoint p, VrPoint q);

/* 1 when at least two arms at the three-way blob j point away from q as seen from p (cosine at
 * most x); then the cosine at p between the two (the two smallest of three) and their width
 * sum in pixels. */
int32_t vrSideArmsAgree(const VrRecord* j, const VrRecord* r, double x, VrPoint p, VrPoint q,
                        int32_t* pairWidth, double* cosine);

/* 1 when the cosine reaches the parallel-arm limit of an intvec of this weight. */
int32_t vrArmsParallel(double cosine, int32_t weight);

/* The cosine limit for side arms pointing away from an intvec of this weight. */
double vrAwayCosineLimit(int32_t weight);

/* Pairs the four arms of blob g into through-lines by partner links. */
void Get_index_in_4_junc(VrRecord* g, int32_t minAngle, int32_t tieWindow);

/* The arm of the four-way blob g lying opposite arm (met at its side end): the other two lie
 * strictly on either side of the line between their end points.  1 with *opposite and its side
 * set, else 0. */
int32_t vrOppositeArm(const VrRecord* g, const VrRecord* arm, int32_t side, VrRecord** opposite,
                      int32_t* oppositeSide);

#endif
