/*
 * vrstructint.h - helpers the database modules share and nothing outside them needs.
 */
#ifndef ZELRAST_TRACELIB_VRSTRUCTINT_H
#define ZELRAST_TRACELIB_VRSTRUCTINT_H

#include "vrstate.h"

/* The source name the database's reports carry in the log. */
constexpr const char VR_SOURCE_VRSTRUCT[] = "tracelib/source/vrstruct";

/* Reports an allocation failure (VR_LEVEL_FATAL, VR_ERR_MEMORY) and unwinds even when the
 * hook returns: a creation never hands its caller a null record. */
[[noreturn]] void vrOutOfMemory(const char* source, long line, const char* message);

/* A zeroed direct-tier block, or the out-of-memory report with message. */
void* vrCallocOrFail(uint32_t size, const char* source, long line, const char* message);

/* The iterator repair after removing record: when it is the record last returned, the
 * iterator steps back to the record before it, or to the end of the previous object. */
void vrRepairIterator(const VrRecord* record);

/* Continuation records a blob of n references needs. */
constexpr int32_t vrContinuationsNeeded(int32_t n) {
    return n <= VR_BLOB_REFS ? 0 : (n - VR_BLOB_REFS + VR_CONTINUE_REFS - 1) / VR_CONTINUE_REFS;
}

/* The slot of position p of a blob, or null when no record of its chain holds it. */
VrRecord** vrBlobSlot(VrRecord* blob, int32_t p);

/* References a junction holds: a node's two, a blob's count (junction types only). */
int32_t vrRefCount(const VrRecord* junction);

/* Position p of a junction, as V_Get_topo_ref, for a record known to be a junction. */
VrRecord* vrJunctionRef(const VrRecord* junction, int32_t p);

/* How often the positions in use of a junction hold record. */
int32_t vrJunctionRefTimes(const VrRecord* junction, const VrRecord* record);

/* Continuation records in a blob's chain. */
int32_t vrContinuationCount(const VrRecord* blob);

/* Frees continuation records from c to the end of the chain. */
void vrFreeContinuations(VrContinuation* c);

#endif
