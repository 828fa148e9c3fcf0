/*
 * reditsvc.h - the raster edit engine's small services that the libraries below the engine
 * call: the memory checkpoint hook.
 *
 * They live apart from the engine so that a library the engine links (the cleaning library)
 * can call them without linking the engine back.  The engine and those libraries link this
 * one, which links nothing of theirs.
 */
#ifndef ZELRAST_REDITSVC_REDITSVC_H
#define ZELRAST_REDITSVC_REDITSVC_H

#include <cstdint>

/* Diagnostics hook at heap checkpoints, called with a fixed label and a level (the engine with
 * "After Rastedt", 1 at the end of every call that held the work heap; the cleaning library
 * with its own labels and level 2).  Does nothing but tell the observer; returns 0. */
int MemoryCheckpoint(const char* label, int level);

/* Diagnostics observer (tests): when set, called with every checkpoint's label and level.
 * Null by default. */
typedef void (*reditCheckpointObserver)(const char* label, int level);
extern reditCheckpointObserver reditObserveCheckpoint;

/* ---- the image dump writer ----
 *
 * WriteCalsImage belongs to the engine; the engine lends it here (reditCalsImageWriter =
 * WriteCalsImage when it starts) so that the cleaning library can write its image dumps
 * without linking the engine.  ServiceWriteCalsImage writes the picture as CALS Type I to the
 * named file through it: 1 written, 0 not written (also while no writer is lent). */
struct TPicture;
typedef int32_t (*reditCalsWriter)(TPicture* picture, const char* name);
extern reditCalsWriter reditCalsImageWriter;
int32_t ServiceWriteCalsImage(TPicture* picture, const char* name);

#endif
