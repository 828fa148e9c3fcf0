/*
 * reditsvc.h - the raster edit engine's services record: every hook the engine and the
 * libraries below it call, in one place, and the memory checkpoint that reads it.
 *
 * The record lives apart from the engine so that a library the engine links (the cleaning
 * library) can reach it without linking the engine back.  The engine and those libraries link
 * this one, which links nothing of theirs.
 *
 * Four kinds of hooks:
 * - lent by the engine: filled, and handed to the libraries that call them, once when the
 *   engine starts (its first call after load or after RasterEditUnload), and cleared with the
 *   engine state by RasterEditUnload, so that the next call lends them again;
 * - lent by the host: the conversions' progress, which the plug-in lends once at its start-up
 *   (reditLendProgress) and the engine hands to the vectoriser when it starts; a reset of the
 *   engine keeps it, as the host that lent it is still there;
 * - lent by a caller for one call: the text callbacks of a text conversion, reached by the
 *   brackets that apply the re-entry rule while the recogniser runs; cleared after the call
 *   and with the engine state;
 * - observers (tests and diagnostics): set and cleared by whoever watches; the engine only
 *   reads them, and a reset of the engine leaves them as they are.
 * Nothing else sets a hook: the libraries below read what the engine handed them.
 */
#ifndef ZELRAST_REDITSVC_REDITSVC_H
#define ZELRAST_REDITSVC_REDITSVC_H

#include <cstdint>
#include <ctime>

#include "ocrcallbacks.h" /* the text callbacks */

struct TPicture;
struct VrMoverWindow;
struct VrMoverSeeds;
struct VrRaster;

/* The engine's CALS Type I writer (WriteCalsImage): 1 written, 0 not. */
typedef int32_t (*reditCalsWriter)(TPicture* picture, const char* name);
/* The cleaning library's object mover as the vectoriser calls it (VrObjectMoverFunc). */
typedef int32_t (*reditObjectMover)(TPicture* source, TPicture* destination,
                                    const VrMoverWindow* window, int32_t unused,
                                    const VrMoverSeeds* seeds, VrRaster* raster, int32_t rowOffset,
                                    int32_t writeBack);
/* The conversions' progress in percent (rastVectorizeProgressFunc). */
typedef void (*reditProgressFunc)(int32_t percent);
/* A text conversion's callbacks, as its record gives them (null: not called). */
struct reditTextHooks {
    callbackTextString text;
    TextVerifyFunc verify;
    WordVerifyFunc wordVerify;
};
/* Called with every checkpoint's label and level. */
typedef void (*reditCheckpointObserver)(const char* label, int level);
/* Called with the code of every work command after its work heap exists, before it runs. */
typedef void (*reditWorkObserver)(int32_t command);
/* The clock of the journal's header line; null uses time(). */
typedef time_t (*reditClockFunc)(void);

struct reditServices {
    /* lent by the engine */
    int32_t started;              /* 1 once the engine lent its hooks */
    reditCalsWriter calsWriter;   /* the cleaning library's image dumps go through it */
    reditObjectMover objectMover; /* the vectoriser frames objects through it */
    /* lent by the host */
    reditProgressFunc progress; /* the host's progress meter; null: none */
    /* lent for one call */
    reditTextHooks text; /* the running text conversion's callbacks */
    /* observers, null by default */
    reditCheckpointObserver observeCheckpoint;
    reditWorkObserver observeWork;
    reditClockFunc journalClock;
};

extern reditServices reditSvc;

/* Clears the hooks the engine lent (started, CALS writer, object mover) and those of the call
 * under way (text callbacks); keeps the host's progress and the observers. */
void reditClearLentServices(void);

/* The host lends its progress meter (null: none); the engine hands it to the vectoriser on its
 * next call, so that a meter lent after the engine started reaches the conversions too. */
void reditLendProgress(reditProgressFunc progress);

/* Diagnostics hook at heap checkpoints, called with a fixed label and a level (the engine with
 * "After Rastedt", 1 at the end of every call that held the work heap; the cleaning library
 * with its own labels and level 2).  Does nothing but tell the observer; returns 0. */
int MemoryCheckpoint(const char* label, int level);

/* Writes the picture as CALS Type I to the named file through the lent writer: 1 written,
 * 0 not written (also while the engine has not lent one). */
int32_t ServiceWriteCalsImage(TPicture* picture, const char* name);

#endif
