/*
 * dispatch.cpp - RasterEdit, the engine's one entry.
 *
 * Every call clears the error cell, writes its journal entry and then either runs a state code
 * at once (no work heap, also in the safe state) or, for every other value, raises the nesting
 * count, opens a level of the work heap (heap/workheap.h: the outermost level creates
 * rastHeap), runs the command (in the safe state only the six codes marked safe) and on the way
 * out closes the level and lowers the count.  The heap therefore ends with the outermost level,
 * whoever opened it: a callback that brackets its own work never ends the heap of the call
 * around it.  Every call finally stores curPicture into the current layer record.  Any code
 * but REDIT_WRITE_ROW_BITS first stores the rows that call holds back (rows.cpp), so nothing
 * sees a picture with rows missing.
 *
 * What a code does comes from its row of the command table (commands.cpp): whether it is a
 * state code, whether it runs in the safe state, whether it needs a record, whether it runs
 * while a plug-in callback runs, and its handler or, while it has none, its `pending` answer.
 *
 * Re-entry: a callback of the plug-in may call RasterEdit while the call that called it still
 * holds pictures, layer records and rendering buffers.  Inside a callback only the rows marked
 * `nested` run; any other code that does something is refused with REDIT_RES_LIBRARY before
 * it touches anything (the rule is stated in redit.h).
 */
#include "commands.h"
#include "rastmap.h"
#include "reditsvc.h"
#include "vrframe.h"
#include "vrpool.h"
#if ZELRAST_WITH_TIDYKIT
#include "scobject.h"
#endif

namespace {

/* Engine start: lends the engine's hooks once, to the services record and to the libraries
 * that call them (the vectoriser frames objects through the cleaning library's mover), and
 * hands the vectoriser the host's progress.  RasterEditUnload takes them back, so the next
 * call lends them again. */
void reditStartServices(void) {
    if (reditSvc.started) return;
    reditSvc.started = 1;
    reditSvc.calsWriter = WriteCalsImage;
#if ZELRAST_WITH_TIDYKIT
    reditSvc.objectMover = PickAndMoveObject;
#endif
    VrSetObjectMover(reditSvc.objectMover);
    rastSetVectorizeProgress(reditSvc.progress);
}

/* Runs one command row: a refused null record, a pick row, an operation behind the selection
 * prelude, its handler or its pending answer. */
int32_t reditRun(const reditCommandRow* row, void* handle) {
    if (!row) return REDIT_OK;
    if (row->needsRecord && !handle) return REDIT_RES_BAD_VALUE;
    if (row->pick != PICK_NONE) return reditRunPickRow(row, handle);
    if (row->prelude != PRELUDE_NONE) return reditRunOnSelection(row, handle);
    return row->handler ? row->handler(handle) : row->pending;
}

/* A work code: the heap around the command, the safe-state gate inside. */
int32_t reditRunWork(int32_t command, const reditCommandRow* row, void* handle) {
    RasterEditState& s = reditState;
    int32_t result = REDIT_OK;
    s.reditDepth++;
    if (!workHeapEnter()) {
        rastRaise(RAST_ERR_MEMORY, "RasterEdit");
        result = REDIT_RES_MEMORY;
    } else if (s.reditDepth == 1 && !ZEL_initOGMMPool()) {
        /* the vectoriser's pool lives exactly as long as the outermost work call */
        workHeapLeave();
        result = REDIT_RES_MEMORY;
    } else {
        if (reditSvc.observeWork) reditSvc.observeWork(command);
        if (!s.safeState || (row && row->safe)) result = reditRun(row, handle);
        if (s.reditDepth == 1) ZEL_destroyOGMMPool();
        workHeapLeave();
    }
    s.reditDepth--;
    MemoryCheckpoint("After Rastedt", 1);
    return result;
}

} // namespace

void reditStopServices(void) {
    VrSetObjectMover(nullptr);
    rastSetVectorizeProgress(nullptr);
    reditClearLentServices();
}

/* The one entry: 0 or a result number (redit.h).  State codes never touch the work heap;
 * every other value, known or not, runs inside one.  The first call starts the services. */
int32_t RasterEdit(int32_t command, void* handle) {
    if (command != REDIT_WRITE_ROW_BITS) reditFlushRows();
    reditStartServices();
    rastClearError();
    WriteEditJournal(command, handle);
    const reditCommandRow* row = reditRow(command);
    int32_t result;
    if (reditState.callbackDepth > 0 && row && !row->nested &&
        (row->handler || row->pending || row->pick || row->prelude))
        result = REDIT_RES_LIBRARY;
    else if (row && row->state)
        result = reditRun(row, handle);
    else
        result = reditRunWork(command, row, handle);
    if (reditState.curLayer) reditState.curLayer->picture = reditState.curPicture;
    return result;
}
