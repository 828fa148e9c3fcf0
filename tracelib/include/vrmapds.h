/*
 * vrmapds.h - the MAP desegmentation drivers: which line and polyline passes run over a MAP
 * vector database, with which arguments and over which scope.
 *
 * VrMapTopoDeseg joins straight pieces object by object; VrMapTopoDesegPolyline then simplifies
 * the junctions and joins runs into polylines, first inside each object (VrMapBasic), then
 * across objects (vrMapSpatialDesegPolyline); VrMapSpatialDeseg last joins straight lines
 * across gaps of up to 100 pixels.  The scopes are those of the CAD drivers (vrcadds.h).  Each
 * driver first checks that the recognition parameters are of the MAP kind (a wrong kind is
 * reported at VR_LEVEL_FATAL, code VR_ERR_INTERNAL, and nothing runs), warns of a second run
 * at VR_LEVEL_WARNING, going on, and sets the database's done marks.
 */
#ifndef ZELRAST_TRACELIB_VRMAPDS_H
#define ZELRAST_TRACELIB_VRMAPDS_H

#include "vrdbutil.h"
#include "vrdshelp.h"
#include "vrparam.h"

/* Topological line desegmentation of every object; returns the database. */
VrDatabaseHandle* VrMapTopoDeseg(VrDatabaseHandle* db, const vrRecogParam* param);

/* The polyline stage: VrMapBasic, the database normalised, vrMapSpatialDesegPolyline; returns
 * the database. */
VrDatabaseHandle* VrMapTopoDesegPolyline(VrDatabaseHandle* db, const vrRecogParam* param);

/* Junction simplification and the six topological polyline passes, object by object, with the
 * parameters' widths as the standard widths; returns the database. */
VrDatabaseHandle* VrMapBasic(VrDatabaseHandle* db, const vrRecogParam* param);

/* The three spatial polyline passes across objects; returns the database. */
VrDatabaseHandle* vrMapSpatialDesegPolyline(VrDatabaseHandle* db, const vrRecogParam* param);

/* Spatial line desegmentation across objects, reaching 100 pixels; returns the database. */
VrDatabaseHandle* VrMapSpatialDeseg(VrDatabaseHandle* db, const vrRecogParam* param);

/* The parameters' widths as the standard widths' byte list: up to the end mark (at most
 * eight), each held at most 254 since 255 ends the list, then VR_SNAP_END. */
void vrMapSnapWidthBytes(const vrRecogParam* param, uint8_t out[VR_SNAP_WIDTHS + 1]);

#endif
