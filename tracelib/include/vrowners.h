/*
 * vrowners.h - owner clean-up after desegmentation: pieces that several long records claim are
 * shared out so that each stretch of pieces belongs to one long record.
 *
 * A closed piece looping at a junction goes when none of its owners starts there; of two owners
 * of one piece, one lying wholly inside the other is deleted, two meeting head-on split the
 * piece at its middle, and two overlapping over a stretch divide it at the best junction or,
 * failing one, inside a piece.  Every resolution is complete or changes nothing: its walk gives
 * up before any change beyond twenty pieces, at a branch or at the wrong junction.
 *
 * Pixel form, the current object (the per-object driver isolates it); one iteration of its own.
 */
#ifndef ZELRAST_TRACELIB_VROWNERS_H
#define ZELRAST_TRACELIB_VROWNERS_H

#include <cstdint>

#include "vrstruct.h"

constexpr int32_t VR_OWNER_WALK_MAX = 20; /* pieces a resolution walks at most */

/* Settles every piece of types 1, 2 and 3 with more than one owner. */
void vrCleanOwners(void);

/* Owners meeting head-on at the two ends of the piece each keep the half on their side (a new
 * node at the middle); 1 when done. */
int32_t vrSplitSharedPiece(VrRecord* piece, VrRecord* o1, VrRecord* o2);

/* An owner whose pieces all belong to the other too is deleted; 1 when done. */
int32_t vrDropContainedOwner(VrRecord* piece, VrRecord* o1, VrRecord* o2);

/* Two owners passing each other's ends divide the stretch they share; 1 when done. */
int32_t vrDivideOverlap(VrRecord* piece, VrRecord* o1, VrRecord* o2);

/* Two owners leaving one end junction along the same pieces and parting where both go on (a
 * line and a jitter spur its seed grew along): the owner with fewer points of its own beyond
 * the parting gives the shared stretch up and starts there; 1 when done. */
int32_t vrTrimFork(VrRecord* piece, VrRecord* o1, VrRecord* o2);

/* Turns a piece made by a split to run the way its owner runs. */
void vrOrientLikeOwner(VrRecord* record, const VrRecord* owner, VrPoint split);

#endif
