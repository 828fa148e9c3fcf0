/*
 * vrdebug.h - the library's debug output and the consistency checker of the vector database.
 *
 * Diagnostics of the library go through one output function, standard output by default;
 * tests install their own to capture them.
 *
 * The checker walks the whole current database and writes one "DBG: ..." line for every
 * broken invariant it finds.  It runs only while its switch is on; every conversion entry
 * switches it off, so that in normal operation it answers 1 at once.  A test-only setting
 * keeps it on whatever the entries set, so that the invariants are checked after every stage.
 * It never changes the database, the iterator or the current object.
 *
 * Stages: the post-pass checks with stage 1, the MAP front end with 350 (351 once junctions
 * are processed).  Up to stage 214 a junction references an open link of types 1, 2, 3, 4, 6
 * exactly once and a closed one exactly twice; above it, at least as often.
 */
#ifndef ZELRAST_TRACELIB_VRDEBUG_H
#define ZELRAST_TRACELIB_VRDEBUG_H

#include <cstdint>

#include "vrstruct.h"

struct VrDatabaseHandle;

/* Receives each diagnostic text whole (a message with its line end). */
typedef void (*VrDebugOutputFunc)(const char* text);

/* The debug part of the library state (vrstate.h). */
struct VrDebugState {
    VrDebugOutputFunc output; /* null: standard output */
    int32_t checkOn;          /* the checker's switch */
    int32_t checkKept;        /* test-only: the switch stays on */
};

constexpr int32_t VR_CHECK_STRICT_STAGE = 214; /* stages above admit repeated references */
constexpr int32_t VR_CHECK_STAGE_POSTPASS = 1;
constexpr int32_t VR_CHECK_STAGE_MAP = 350;
constexpr int32_t VR_CHECK_STAGE_MAP_JUNCTIONS = 351;

/* Installs an output function (null: standard output) and returns the previous one. */
VrDebugOutputFunc vrSetDebugOutput(VrDebugOutputFunc output);

/* Formats a diagnostic (printf rules, cut at 1023 characters) and hands it to the output. */
void vrDebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

/* The checker's switch, as the conversion entries set it (a kept switch stays on). */
void DBG_vr_set_consistency_check(int32_t on);
/* Test-only: keeps the switch on (and switches it on) while keep is non-zero. */
void DBG_vr_keep_consistency_check(int32_t keep);

/* Checks the current database: 1 when consistent or when the switch is off, 0 when a message
 * was written.  A broken object chain or list stops the check at its first message. */
int32_t DBG_vr_data_consistent(int32_t stage);

/* Checks a handle's database with stage 351 once its junctions are processed, else 350; a
 * handle without objects is consistent.  A failure is logged at VR_LEVEL_WARNING, code
 * VR_ERR_INTERNAL (under the checker's own name: source and line are the caller's record). */
int32_t vrCheckDatabase(const char* source, long line, VrDatabaseHandle* handle);
/* The same with an explicit stage and no report. */
int32_t vrCheckDatabaseStage(VrDatabaseHandle* handle, int32_t stage);

/* V_Get_topo_ref with the checker's own internal error (VR_INTERNAL_GENERAL). */
VrRecord* DBG_Get_topo_ref(const VrRecord* junction, int32_t position);

#endif
