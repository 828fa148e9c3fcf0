/*
 * vrdbutil.h - the database handle: one vector database with the stages that have run on it,
 * its creation and freeing, making it current, and normalisation.
 *
 * A driver creates a handle and pushes each vectorised object at the head of its chain, so the
 * chain runs from the last vectorised object to the first.  A stage makes the handle's chain
 * current (and its first object the current object), works through the database operations of
 * vrstruct.h, and puts the previous chain and current object back; the handle follows any
 * change of its first object.  Per-object passes run each object as the only object of the
 * current database (no previous or next object) and leave it in its place.
 *
 * The pass flags only go from 0 to 1; a pass that finds its flag set refuses to run again.
 *
 * Normalisation turns a desegmented database back into pieces before spatial desegmentation:
 * the junctions reference the long records instead of their pieces, junctions left in the
 * middle of a long record go, consumed pieces held by no polyline go, and the long records
 * become pieces of the matching short type.
 */
#ifndef ZELRAST_TRACELIB_VRDBUTIL_H
#define ZELRAST_TRACELIB_VRDBUTIL_H

#include <cstdint>

#include "vrstruct.h"

struct VrGrabbedObject; /* a raster object of the object grabber */
struct VrSpeck;         /* the box of a speck the size filter dropped */

enum VrDatabaseKind : uint8_t {
    VR_DATABASE_CAD = 1,
    VR_DATABASE_MAP = 2,
};

struct VrDatabaseHandle {
    uint8_t kind;              /* VrDatabaseKind, set by the drivers */
    VrRecord* objects;         /* first object of the chain */
    VrGrabbedObject* setAside; /* objects the size filter set aside; freed with the handle */
    VrSpeck* specks;           /* boxes of the specks it dropped; freed with the handle */
    int32_t speckCount;
    int32_t xmin, ymin, xmax, ymax; /* source box in pixels (32-bit: pictures beyond 32767) */
    uint32_t junctionsDone;         /* junction processing has run */
    uint32_t extended;              /* the database is in the extended form */
    uint32_t mapDatabase;           /* made by the MAP driver */
    uint32_t mapPolylineTopoStarted;
    uint32_t mapSpatialDone;
    uint32_t mapPolylineTopoDone;
    uint32_t mapPolylineSpatialDone;
    uint32_t mapTopoDone;
    uint32_t cadTopoVectorsDone;
    uint32_t cadTopoArcsDone;
    uint32_t cadSpatialVectorsDone;
    uint32_t cadSpatialArcsDone;
    uint32_t cadDatabase; /* made by the CAD driver */
    uint32_t arrowHeadsDone;
    uint32_t flatArcsDone;
};

/* The drivers' result: the main database and the small-object database. */
struct VrDatabasePair {
    VrDatabaseHandle* first;
    VrDatabaseHandle* second;
};

/* What a stage saves while it works on another database. */
struct VrDatabaseScope {
    VrRecord* chain;   /* the root's next before */
    VrRecord* current; /* the current object before */
    VrRecord* entered; /* the handle's first object on entry */
    VrRecord* object;  /* per-object scope: the object, with its place in the chain */
    VrRecord* objectPrev;
    VrRecord* objectNext;
    VrRecord* isolatedPrev; /* the state's isolated neighbours before */
    VrRecord* isolatedNext;
};

/* A zeroed handle from the pool's direct tier; out of memory is fatal. */
VrDatabaseHandle* vrCreateVrDatabaseHandle(void);

/* Puts an object at the head of the handle's chain; returns the former first object. */
VrRecord* vrPushObject(VrRecord* object, VrDatabaseHandle* handle);

/* Takes the first object off the chain and frees it (it should be empty: records left in it
 * stay in the pool's heap, unlisted). */
void vrPopFirstObject(VrDatabaseHandle* handle);

/* Frees every record of types 0, 1, 2, 3, 5, 6, 7, 8, 10, 12 with what it owns, each object,
 * the set-aside objects and the handle; records of the other types stay in the pool's heap
 * until it is destroyed.  A freed chain stops being current.  Safe on null. */
void vrFreeVrDatabaseHandle(VrDatabaseHandle* handle);
/* Frees both handles (each when present) and the pair.  Safe on null. */
void vrFreeVrDatabasePair(VrDatabasePair* pair);
/* The same for a MAP database: records of types 0, 1, 4, 5, 9, 12. */
void vrFreeMapDatabase(VrDatabaseHandle* handle);
void vrFreeMapDatabasePair(VrDatabasePair* pair);

/* Makes the handle's chain current and its first object the current object. */
void vrEnterDatabase(VrDatabaseHandle* handle, VrDatabaseScope* scope);
/* Makes one object the only object of the current database and the current object. */
void vrEnterObject(VrRecord* object, VrDatabaseScope* scope);
/* Puts back what the matching enter saved; the handle (when given) takes the chain's new
 * first object. */
void vrLeaveDatabase(VrDatabaseHandle* handle, const VrDatabaseScope* scope);

/* Iteration of a handle's records, consumed ones passed over: the handle's chain becomes
 * current (and stays so). */
void vrStartHandleIteration(VrDatabaseHandle* handle, uint16_t mask);
VrRecord* vrNextHandleRecord(void);
void vrEndHandleIteration(void);

/* Short-loop removal over the whole chain, or over one object alone. */
void vrShortLoopPass(VrDatabaseHandle* handle);
void vrShortLoopPassObject(VrRecord* object);

/* Normalises object by object when the chain holds any record of type 5, 8 or 10 (the records
 * of an object reference only junctions of the same object, as the vectorisers make them). */
void vrNormaliseDatabase(VrDatabaseHandle* handle);
/* Normalisation of the current database. */
void vrNormaliseObject(void);
/* Each referenced piece with owners is replaced by its first owner, its further owners are
 * appended. */
void vrRebuildJunctionReferences(VrRecord* junction);
/* Deletes a node, or a blob of two references without attributes, whose two references are
 * the same long record passing through it (a junction at the record's own end stays). */
void vrRemoveSuperfluousJunction(VrRecord* junction);
/* Clears the marks of the long records of one type (their consumption marks when no polyline
 * holds them) and moves them, in every object, to the short type's list. */
void vrRetypeLongToShort(int32_t longType, int32_t shortType);

/* Junction processing: refused at VR_LEVEL_FATAL, VR_ERR_INTERNAL when it has run or the
 * database is already extended; otherwise marks both, makes the chain current (and leaves it
 * so) and runs owner resolution, the conversion to the extended form and the junction work. */
void VrProcessJunctions(VrDatabaseHandle* handle);
/* Owner resolution alone on the handle's chain, without checks, flags or conversion. */
void vrResolveHandleOwners(VrDatabaseHandle* handle);

/* 1 when all fifteen lists of the object are empty; null is reported (warning) and gives 0. */
int32_t vrVrObjectEmpty(const VrRecord* object);

#endif
