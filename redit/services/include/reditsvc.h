/*
 * reditsvc.h - the raster edit engine's services record: every hook the engine and the
 * libraries below it call, in one place, and the memory checkpoint that reads it.
 *
 * The record lives apart from the engine so that a library the engine links (the cleaning
 * library) can reach it without linking the engine back.  The engine and those libraries link
 * this one, which links nothing of theirs.
 *
 * Two kinds of hooks:
 * - lent by the engine: filled, and handed to the libraries that call them, once when the
 *   engine starts (its first call after load or after RasterEditUnload), and cleared with the
 *   engine state by RasterEditUnload, so that the next call lends them again;
 * - observers (tests and diagnostics): set and cleared by whoever watches; the engine only
 *   reads them, and a reset of the engine leaves them as they are.
 */
#ifndef ZELRAST_REDITSVC_REDITSVC_H
#define ZELRAST_REDITSVC_REDITSVC_H

#include <cstdint>
#include <ctime>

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
    /* observers, null by default */
    reditCheckpointObserver observeCheckpoint;
    reditWorkObserver observeWork;
    reditClockFunc journalClock;
};

extern reditServices reditSvc;

/* Clears the hooks the engine lent (started, CALS writer, object mover); keeps the observers. */
void reditClearLentServices(void);

/* Diagnostics hook at heap checkpoints, called with a fixed label and a level (the engine with
 * "After Rastedt", 1 at the end of every call that held the work heap; the cleaning library
 * with its own labels and level 2).  Does nothing but tell the observer; returns 0. */
int MemoryCheckpoint(const char* label, int level);

/* Writes the picture as CALS Type I to the named file through the lent writer: 1 written,
 * 0 not written (also while the engine has not lent one). */
int32_t ServiceWriteCalsImage(TPicture* picture, const char* name);

#endif
