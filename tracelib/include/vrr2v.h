/*
 * vrr2v.h - the CAD and MAP conversion drivers: a raster into a pair of vector databases.
 *
 * A picture driver grabs the picture's objects, lets the size filter split them into the main
 * set and the small set, and converts each set object by object (frame, distance map, centre
 * line, thinning, tracing, analysis, the mode's vectoriser) into a database of its own.  Each
 * grabbed object is freed as soon as its frame is built.  Progress goes to the caller as
 * (converted area, total area) in pixels after every object.
 *
 * The pending slots name, while a run is under way, exactly what a conversion entry must free
 * when a report or a signal ends the run: the objects not yet converted, the database being
 * filled and the pair.  vrFreePending frees what they name and clears them.
 *
 * Failures go through VrReportError at VR_LEVEL_FATAL and never return.
 */
#ifndef ZELRAST_TRACELIB_VRR2V_H
#define ZELRAST_TRACELIB_VRR2V_H

#include <cstdint>

#include "vrdbutil.h"
#include "vrgrab.h"
#include "vrparam.h"

struct TPicture;

/* Progress of a driver: pixels of the objects converted so far and of all objects. */
typedef void (*VrDriverProgressFunc)(double converted, double total);

/* The drivers' part of the library state (vrstate.h). */
struct VrDriverState {
    VrGrabbedObject* vrPendingObjects;   /* grabbed objects still to be converted */
    VrDatabaseHandle* vrPendingDatabase; /* the database being filled */
    VrDatabasePair* vrPendingResult;     /* the pair being filled */
    double totalArea;                    /* both counted only when a progress function is given */
    double convertedArea;
};

/* The pair {main, small} of a picture's objects, or null when the picture holds no object.
 * The pair and both databases are the caller's (vrFreeVrDatabasePair; the MAP pair:
 * vrFreeMapDatabasePair). */
VrDatabasePair* vrCadR2vPicture(TPicture* picture, const vrRecogParam* param,
                                VrDriverProgressFunc progress);
VrDatabasePair* vrMapR2v(TPicture* picture, const vrRecogParam* param,
                         VrDriverProgressFunc progress);

/* The CAD pair of an object set that was grabbed already (null: null). */
VrDatabasePair* vrCadR2v(VrGrabSet* set, const vrRecogParam* param, VrDriverProgressFunc progress);

/* One set into one database.  A CAD set may carry a ready frame (the cleaning library's
 * single object), converted before the list; such a set must have an empty list. */
VrDatabaseHandle* vrCadR2vObjectSet(VrGrabSet* set, const vrRecogParam* param,
                                    VrDriverProgressFunc progress);
VrDatabaseHandle* vrMapR2vObjectSet(VrGrabSet* set, const vrRecogParam* param,
                                    VrDriverProgressFunc progress);

/* Frees what the pending slots name (MAP databases when map is non-zero) and clears them. */
void vrFreePending(int32_t map);

#endif
