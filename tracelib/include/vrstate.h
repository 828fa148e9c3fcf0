/*
 * vrstate.h - every process-wide variable of the vectoriser, in one record.
 *
 * The library runs on one thread and keeps its state for the process, unlocked: the pool, the
 * error hook with the last error code, the MAP parameter block, the current vector database
 * with its iterator, the debug output with the checker's switch, and (as the stages join)
 * their own parts.  A module keeps no mutable global of its own: it adds its part here, with its
 * value at load in vrLoadedState, so that vrResetState can never miss a field.  No conversion
 * may start from inside another conversion's callbacks.
 */
#ifndef ZELRAST_TRACELIB_VRSTATE_H
#define ZELRAST_TRACELIB_VRSTATE_H

#include "vrarrow.h"
#include "vrdebug.h"
#include "vrdeseg.h"
#include "vrdshelp.h"
#include "vrfilhol.h"
#include "vrerror.h"
#include "vrframe.h"
#include "vrgeom.h"
#include "vrjuncwork.h"
#include "vrlcread.h"
#include "vrparam.h"
#include "vrpool.h"
#include "vrr2v.h"
#include "vrstruct.h"
#include "vrtrace.h"

struct VrState {
    VrPoolState pool;
    VrReportState report;
    VrMapParams mapParams;
    VrDatabaseState db;
    VrDebugState debug;
    VrSkeletonState skeleton;     /* the object mover and the neighbour lines of narrow frames */
    VrGeomState geom;             /* the geometry's tolerance */
    VrSnapState snap;             /* the standard line widths of the map desegmentation */
    VrTraceState trace;           /* the tracer's lists and the analyser's break count */
    VrLocationalState locational; /* the current quadtree and the locational read */
    VrDriverState driver;         /* the drivers' pending slots and progress counters */
    VrBlobMergeState blobMerge;   /* the deleted-owner list of the blob merging */
    VrArrowState arrow;           /* the combined-axis record and the visited list */
    VrDesegState deseg;           /* the line desegmentation's fit threshold */
    VrJunctionWorkState junctionWork; /* the junction work's tables */
};

extern VrState vrState;

/* The state at load. */
VrState vrLoadedState(void);

/* For tests: destroys the pool when there is one and assigns the state at load whole. */
void vrResetState(void);

#endif
