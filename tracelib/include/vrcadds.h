/*
 * vrcadds.h - the CAD desegmentation drivers: which line and arc passes run
 * over a CAD vector database, with which arguments and over which scope.
 *
 * VrCadTopoDeseg runs the topological passes object by object, each object isolated from the
 * others; VrCadSpatialDeseg runs the spatial passes across objects through a quadtree of end
 * points, records joined across objects landing in a new first object (removed again when
 * nothing joined).  Each driver first checks that the recognition parameters are of the CAD
 * kind (a wrong kind is reported at VR_LEVEL_FATAL, code VR_ERR_INTERNAL, and nothing runs)
 * and warns of misuse at VR_LEVEL_WARNING, going on; it then sets the database's done marks of
 * the desegmentations asked for.  Running a driver again warns and desegments again.
 */
#ifndef ZELRAST_TRACELIB_VRCADDS_H
#define ZELRAST_TRACELIB_VRCADDS_H

#include "vrdbutil.h"
#include "vrparam.h"
#include "vrqtree.h"

/* Topological desegmentation of every object of the database; returns the database. */
VrDatabaseHandle* VrCadTopoDeseg(VrDatabaseHandle* db, const vrRecogParam* param);

/* Topological desegmentation of one object of the current chain, as the only object of the
 * database while it runs. */
void VrCadTopoDesegObject(VrRecord* object, const vrRecogParam* param);

/* Spatial desegmentation across the objects, reaching alignTolerance pixels beyond line ends;
 * returns the database. */
VrDatabaseHandle* VrCadSpatialDeseg(VrDatabaseHandle* db, const vrRecogParam* param);

/* ---- the scopes, shared with the MAP drivers (vrmapds.h) ---- */

typedef void (*VrDesegObjectFunc)(VrRecord* object, const vrRecogParam* param);
typedef void (*VrDesegPassesFunc)(const vrRecogParam* param);
typedef QuadTree* (*VrQuadTreeBuilder)(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax);

/* Runs perObject on every object of the database in chain order, the database's chain current;
 * perObject isolates its object (vrEnterObject) as it needs. */
void vrDesegEachObject(VrDatabaseHandle* db, VrDesegObjectFunc perObject,
                       const vrRecogParam* param);

/* The spatial scope: the database normalised, a new empty first object current while the
 * iteration covers every object, a quadtree of the mode's end points (build) current while the
 * passes run; then the pass marks of passTypes cleared, the quadtree freed and the new object
 * removed again when nothing went into it. */
void vrDesegSpatialScope(VrDatabaseHandle* db, VrQuadTreeBuilder build, uint16_t passTypes,
                         VrDesegPassesFunc passes, const vrRecogParam* param);

#endif
