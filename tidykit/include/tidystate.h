/*
 * tidystate.h - the cleaning library's process-wide state, its failure report and its
 * installer.
 *
 * Every mutable global of the library lives in tidyState: the parameter table, the switches
 * that the page context sets from the driver's flags, the page drawing context, the cleaning
 * heap, the object mover's pool and row buffers, and the skew accumulator.  tidyResetState frees
 * what the record holds and assigns the state at load whole, so that tests start from a known
 * state.
 *
 * Reports.  The library reports a failure only through the vectoriser's VrReportError, at
 * level 6 with code 6, and through the toolkit's error cell.  The vectoriser's default error
 * hook unwinds by throwing; the cleaning steps go on after a report, so every report goes
 * through scReportError, which catches that unwinding at once.
 *
 * One thread, nothing locked.
 */
#ifndef ZELRAST_TIDYKIT_TIDYSTATE_H
#define ZELRAST_TIDYKIT_TIDYSTATE_H

#include <cstdint>

#include "deskew.h"
#include "rast.h"
#include "tidyparams.h"
#include "tidytables.h"

/* The object mover's pool of fill nodes and its two row buffers.  The buffers live in the
 * pool's own heap, so they can never outlive it or be left in a work heap that is gone. */
struct ScMoveState {
    BlockPool* nodes; /* "PickAndMoveObject", null until the first move */
    sline* rows[2];   /* run lists of the fill's two rows */
    int32_t capacity; /* columns each buffer can hold */
};

struct TidyState {
    CleanParams params;
    int32_t borderOnly;      /* from the flags of the last page context made */
    int32_t skipRowCleaning; /* likewise */
    RastGC gc;               /* the drawing context every page context points at */
    HeapHandle cleanHeap;    /* the cleaning heap ("Despeckle"), null while there is none */
    ScMoveState move;
    int32_t creaseWidthLimit; /* the spread analysis' W, from the last strip classified */
    ScFtab ftab;              /* the small-mark step's table while it runs */
    ScNetStore net;           /* the network store of the weights file */
    ScCurveState curve;       /* corner boxes and last border result of the curvature step */

    /* skew detection: the votes survive from one call to the next; the line estimate's
     * conversion, null for the built-in one */
    SkewAccumulator skew;
    ScObjectVectorizer vectorizer;
};

extern TidyState tidyState;

/* The state at load. */
TidyState tidyLoadedState(void);

/* Destroys the cleaning heap and the mover's pool and assigns the state at load (tests). */
void tidyResetState(void);

/* Reports a failure of the library from source (the module's name) at line through the
 * vectoriser's report, level 6, code 6, and returns whatever the error hook does. */
void scReportError(const char* source, long line, const char* message);

/* The cleaning heap: a fresh private heap "Despeckle" in place of the one there was (the old
 * one is destroyed with everything in it); null, with no cleaning heap, when it cannot be
 * made. */
HeapHandle scReplaceCleanHeap(void);

/* Destroys the cleaning heap, if any. */
void scDestroyCleanHeap(void);

#endif
