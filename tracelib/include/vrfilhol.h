/*
 * vrfilhol.h - short-loop removal and blob merging, two clean-up passes over the current
 * database (pixel form).
 *
 * vrRemoveShortLoops runs once on a fresh database, before desegmentation: a short straight
 * piece (weight at most 10) from a junction back to it is folded into the junction's weight,
 * and two short pieces joining the same two blobs are folded into the first blob, into which
 * the second blob is merged.
 *
 * Merge_adjacent_blobs runs inside topological desegmentation, after the long records were
 * built: it deletes long records that only repeat one piece, collapses short wide pieces held
 * by two long records or more, removes closed pieces that long records hold, and turns closed
 * long records no longer holding a piece at their junction back into pieces.  The long records
 * it deletes in one phase are collected in the deleted-owner list, which grows as needed, so
 * that every piece's owner slots can be rid of them afterwards.
 */
#ifndef ZELRAST_TRACELIB_VRFILHOL_H
#define ZELRAST_TRACELIB_VRFILHOL_H

#include <cstdint>

struct VrRecord;

constexpr int32_t VR_SHORT_LOOP_WEIGHT = 10; /* pieces up to this weight count as short */
constexpr int32_t VR_SHORT_LOOP_REFS = 50;   /* a start blob with this many references stays */
constexpr int32_t VR_DELETED_OWNERS = 249;   /* room of the deleted-owner list at first */

/* The blob merging's part of the library state (vrstate.h). */
struct VrBlobMergeState {
    VrRecord** deleted; /* the deleted-owner list (direct tier), null outside the merging */
    int32_t count;
    int32_t capacity;
};

void vrRemoveShortLoops(void);

/* Always 1.  Out of memory for the list is fatal ("Merge_adjacent_blobs - Insufficient
 * memory"). */
int32_t Merge_adjacent_blobs(void);

/* Deletes the owners of the piece that have the piece's two end points (either way round),
 * adding each to the deleted-owner list; a piece left without owners loses its consumption
 * marks. */
void vrDeleteCoincidentOwners(VrRecord* piece);

/* Takes every record of the deleted-owner list out of the piece's owner slots; when its last
 * owner goes and no polyline holds it, the piece loses its consumption marks. */
void vrDropDeletedOwners(VrRecord* piece);

/* Carries the owners of a closed piece off the loop: the owner's end at the loop moves to the
 * end point, at the loop's junction, of another piece it owns. */
void vrMoveOwnerEndsOffLoop(VrRecord* closed);

#endif
