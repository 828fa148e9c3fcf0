/*
 * vrdesarc.h - arc recognition: runs of arc and flatarc pieces, with the straight pieces that
 * continue them, become one desegarc (type 8), desegflatarc (type 7) or, when the run closes,
 * desegcircle (type 10) owning them.
 *
 * It shares the line engine's chain record, member marks, Combine_recs and purge (vrdeseg.h).
 * A chain grows from a seed at both ends; a continuation is judged by a circle fit of the merged
 * moment sums, by where its end points lie against the chain's current circle and sweep, and by
 * a score; a side stops growing when the angle the chain spans stops growing.  The current
 * circle and angle are library state (vrState.deseg), set from each seed.
 *
 * Coordinates are the compact pixel form.  Every arc runs counter-clockwise on the screen from
 * its start point to its end point (vrdefs.h).  The passes use the one iterator and the
 * locational read, so nothing they call may start another iteration.
 */
#ifndef ZELRAST_TRACELIB_VRDESARC_H
#define ZELRAST_TRACELIB_VRDESARC_H

#include <cstdint>

#include "vrdeseg.h"

constexpr int32_t VR_ARC_SEED_MIN_RADIUS = 16; /* smaller seeds never start a chain */
constexpr int32_t VR_ARC_RING = 100;           /* end points within r +- 100 of the centre */
constexpr int32_t VR_ARC_MAX_POINTS = 32767;   /* a chain never grows past this many points */

/* One arc pass over the current database: seeds of seedType (3 or 2), continuations of the
 * types in candidateTypes, reach 0 topological else spatial (the current quadtree must cover
 * the database), the minimum length-to-width ratios of a chain and of a seed. */
void vrDesegArcs(int32_t seedType, uint16_t candidateTypes, int32_t reach, int32_t chainRatio,
                 int32_t seedRatio);

/* Arcs from three neighbouring intvecs on one circle, grown as any arc chain (spatial pass). */
void vrSpatialArcSeeds(int32_t reach);

/* Grows an initialised chain and makes its long record when it qualifies.  The chain as given is
 * what the side checks fall back to; seed is only read. */
void vrBuildArc(VrRecord* seed, DesegChain* chain, int32_t seedType, int32_t reach,
                int32_t chainRatio);

/* Makes the current circle (cx, cy, r) with its derived limits. */
void vrSetArcCircle(int32_t cx, int32_t cy, int32_t r);

/* 1 when the point lies in the ring of 100 pixels about the circle (bounds included; the inner
 * bound is the centre itself up to a radius of 100). */
int32_t vrArcRingHolds(const ArcCircle& circle, VrPoint p);

/* The largest accepted merged-fit residual for a continuation reaching far (1/256 pixel). */
int32_t vrArcResidualLimit(int32_t atStart, VrPoint far, const DesegChain* chain,
                           const VrCircleFit& merged);

/* 1 when an intvec or flatarc runs across the circle rather than along it. */
int32_t vrRadialPiece(const ArcCircle& circle, const VrRecord* record);

/* 1 when a new radius agrees with a reference radius for the points the step adds. */
int32_t vrRadiusConsistent(int32_t radius, uint32_t chainPoints, uint32_t mergedPoints,
                           int32_t newRadius, uint32_t width);

/* 0 when the chain without its seed fits a circle whose radius disagrees with the current one
 * (two members or fewer always disagree), else 1. */
int32_t vrSeedRadiusConsistent(const DesegChain* chain);

/* Near and far end of a candidate seen from the chain's end; 0 when refused. */
int32_t Get_near_and_far_points(const DesegChain* chain, const VrRecord* cand, int32_t atStart,
                                VrPoint* nearP, VrPoint* farP);

/* The intersections of a curved record's circle, limited to its arc, with the line a-b. */
int32_t arc_intersect_points_line(const VrRecord* record, VrPoint a, VrPoint b, VrPoint* p1,
                                  VrPoint* p2);

/* The arc's long record from the chain: linked and owning its members when link is set. */
VrRecord* vrMakeArcRecord(const DesegChain* chain, int32_t seedType, int32_t link);

#endif
