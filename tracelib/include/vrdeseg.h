/*
 * vrdeseg.h - line desegmentation: runs of pieces that together form one straight line become
 * one desegvec (type 5) owning them, and the helpers the arc and owner passes share with it.
 *
 * A pass grows a chain from every qualifying seed at both ends.  At each end it weighs the
 * records that may continue the line by a least-squares fit of the merged moment sums; the
 * best one joins and the chain grows on.  Topological mode (reach 0) follows the junction at
 * the chain's end; spatial mode (reach > 0) takes any record with an end point in the search
 * trapezoid ahead of the end (the current quadtree, vrqtree.h), so lines broken by gaps join,
 * and first fuses members that do share a junction into one record (Combine_recs).
 *
 * All coordinates are the compact pixel form; the pass runs before the database is extended.
 * The pass uses the one iterator for its seeds and opens a locational read inside every
 * continuation search, so nothing it calls may start another iteration.
 */
#ifndef ZELRAST_TRACELIB_VRDESEG_H
#define ZELRAST_TRACELIB_VRDESEG_H

#include <cstdint>

#include "regres.h"
#include "vrstruct.h"

constexpr int32_t VR_CHAIN_MAX = 100;           /* members of a chain at most */
constexpr int32_t VR_SEED_BLOB_REFS = 50;       /* a blob of this many references seeds nothing */
constexpr int16_t VR_DESEG_FIT_ONE_PIXEL = 256; /* the fit limit of every topological pass */
constexpr int32_t VR_DESEG_RESCUE_LIMIT = 800;  /* residuals below it may still be rescued */
constexpr double VR_DESEG_MAX_OFFSET2 = 2500.0; /* far ends 50 pixels off the chord: refused */

/* Kind-word marks of the desegmentation passes (within VR_KIND_WORK, plus the part mark). */
constexpr uint16_t VR_DESEG_TRIED = 0x0020;    /* may not seed a chain any more */
constexpr uint16_t VR_DESEG_ABSORBED = 0x0010; /* fused into another record, waits for deletion */
constexpr uint16_t VR_DESEG_LINE_MARK = 0x0002;
constexpr uint16_t VR_DESEG_LINE_FIRST = 0x0401; /* a line member's mark when it had no other */
constexpr uint16_t VR_DESEG_ARC_MARK = 0x0008;
constexpr uint16_t VR_DESEG_ARC_FIRST = 0x0404;
constexpr uint16_t VR_DESEG_LOW_BITS = 0x03FF;
constexpr uint16_t VR_DESEG_LINE_ABSORBED = 0x0411; /* Combine_recs marks on the absorbed record */
constexpr uint16_t VR_DESEG_ARC_ABSORBED = 0x0414;

/* Combine_recs kinds. */
constexpr int32_t VR_COMBINE_LINE = 1;
constexpr int32_t VR_COMBINE_ARC = 3;

/* The current circle of arc recognition and the limits derived from its radius. */
struct ArcCircle {
    int32_t cx, cy, r;
    int64_t r2;
    double outer, inner; /* (r + 100)^2; (r - 100)^2 when r > 100, else 0 */
    int32_t pieceLimit;  /* 64 r - 256: the squared length of the longest straight piece */
};

/* The engine's part of the library state (vrstate.h). */
struct VrDesegState {
    int16_t fitLimit;  /* largest accepted merged-fit deviation, 1/256 pixel */
    ArcCircle arc;     /* arc recognition's current circle */
    float arcAngle;    /* the angle the arc chain spans at the current centre */
    int32_t mapJoints; /* the pass is a MAP topological one: see vrDsJointsOnLine */
};

/* The chain under construction: head fields as a type-5 record that is never linked (its
 * accumulator pointer names sums), members in growth order until the pass puts them in chain
 * order, and per member 1 when it runs from its start point to its end point along the chain. */
struct DesegChain {
    VrRecord head; /* arcs: type 3, centre and radius in place of line point and direction */
    regres sums;
    uint32_t weak; /* arcs: a continuation was admitted against the chain's radius */
    int16_t count;
    int16_t startCount; /* members after the start-side growth, seed included */
    VrRecord* members[VR_CHAIN_MAX];
    uint32_t forward[VR_CHAIN_MAX];
};

/* A continuation found at one end: the record, its score, the fit of the merged sums, the
 * squared distances from the chain's end to its near and far end points, the near end point
 * (the junction point of the step) and the merged sums. */
struct VrLineCandidate {
    VrRecord* record;
    uint32_t score;
    VrLineFit fit;
    int64_t near2, far2;
    VrPoint nearPoint;
    regres sums;
};

/* Stores the fit threshold of the following passes, in 1/256 pixel. */
void vrSetDesegFitLimit(int16_t limit);

/* One line pass over the current database: seeds of seedType, continuations of the types in
 * candidateTypes (bit n for type n), reach 0 topological else spatial with that reach in pixels
 * (the current quadtree must cover the database), the minimum length-to-width ratios of a
 * finished chain and of a seed, and the MAP plain-chain rule when mapMode is non-zero. */
void vrDesegVectors(int32_t seedType, uint16_t candidateTypes, int32_t reach, int32_t chainRatio,
                    int32_t seedRatio, int32_t mapMode);

/* The crossing pass, topological over the current database: it keeps only chains of two long
 * intvecs that meet at a junction of three or four references (a line crossed once, or the
 * bar of a T), which the ordinary passes leave in halves.  The CAD driver runs it after the
 * spatial pass, which takes pieces only and would not see halves that had an owner. */
void vrDesegCrossedPairs(uint16_t candidateTypes);

/* The speck pass, spatial with the reach given (the current quadtree must cover the database):
 * it keeps only chains of two long intvecs whose facing ends are free and close for their
 * width (a line a speck of salt cut in two), which the three-piece rule leaves in halves. */
void vrDesegSpeckedPairs(uint16_t candidateTypes, int32_t reach);

/* Builds the chain from the seed: start side first, then (unless the start side filled the
 * chain) the end side. */
void vrGrowLineChain(VrRecord* seed, int32_t reach, DesegChain* chain);

/* The best continuation at the chain's start (atStart non-zero) or end, or 0 when there is
 * none; endMember is the chain's member at that end. */
int32_t vrFindLineContinuation(const DesegChain* chain, int32_t atStart, int32_t reach,
                               const VrRecord* endMember, VrLineCandidate* out);

/* 1 when two unit directions count as parallel for a chain length (in pieces' lengths) of
 * length; the cosine is taken in single precision. */
int32_t vrDirectionsParallel(int16_t dx1, int16_t dy1, int16_t dx2, int16_t dy2, uint32_t length);

/* Fuses other into record at the junction they share (kind VR_COMBINE_LINE or VR_COMBINE_ARC;
 * forward is record's orientation flag, which an arc fusing may change).  Other is marked
 * absorbed and owned by record alone; the current quadtree, when there is one, follows both.
 * Returns 1; another kind is an internal error. */
int32_t Combine_recs(VrRecord* record, VrRecord* other, VrRecord* junction, int32_t kind,
                     uint32_t* forward);

/* Spatial mode: fuses consecutive members that share the junction between them, then takes
 * the chain's ends from its first and last member. */
void vrFuseChainMembers(DesegChain* chain);

/* The same fusing with the Combine_recs kind given (VR_COMBINE_ARC for arc chains). */
void vrFuseChainMembersAs(DesegChain* chain, int32_t kind);

/* Points every blob's references to absorbed records at their final absorbing record, then
 * deletes the absorbed records of the types in mask. */
void vrPurgeAbsorbed(uint16_t mask);

/* Sum of weight x width over the sum of weights (fifths of a pixel); 0 for no weight. */
uint32_t vrMeanWidth(VrRecord* const* members, int32_t count);

void vrMarkLineMember(VrRecord* member);
void vrMarkArcMember(VrRecord* member);

#endif
