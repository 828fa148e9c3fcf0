/*
 * vrpending.h - SEAM: stages the database handle runs whose work belongs to later modules.
 *
 * vrpending.cpp gives each an empty body so that the handle's passes and checks can be built
 * and tested now.  When a module lands, it moves its declaration into its own header and
 * deletes the matching empty body (and, with the last one, both seam files).
 *
 * Still owed elsewhere: VrFreeObject of the object grabber, called for every set-aside object
 * when a handle is freed (marked SEAM in vrdbutil.cpp).
 */
#ifndef ZELRAST_TRACELIB_VRPENDING_H
#define ZELRAST_TRACELIB_VRPENDING_H

/* The junction work on the current database, once owners are resolved and the database is in
 * the extended form (vrjunc.h). */
void process_junctions(void);

#endif
