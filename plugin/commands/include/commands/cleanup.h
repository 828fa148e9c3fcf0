/*
 * cleanup.h - the vector clean-up commands: they tidy the CAD entities that a conversion
 * made (equal radii, contour elevations, common centres, joined lines, arrow heads removed,
 * lines trimmed or extended to a boundary, nearly axis-parallel lines squared).
 *
 * They change CAD entities only, through entity lists and the host's own editing commands,
 * never the raster.  Each body answers 1 done or 0 cancelled; every way out leaves command
 * echo on and the host variables a body changed (OSMODE, FILLETRAD) as it found them.
 */
#ifndef ZELRAST_COMMANDS_CLEANUP_H
#define ZELRAST_COMMANDS_CLEANUP_H

#include "zcbase.h"

#include <cstdint>

int Cmd_GCALIKE(int32_t argument);
int Cmd_GCELEV(int32_t argument);
int Cmd_GCONCEN(int32_t argument);
int Cmd_GJOIN(int32_t argument);
int Cmd_GRAHEAD(int32_t argument);
int Cmd_GRELIMIT(int32_t argument);
int Cmd_GVSKEW(int32_t argument);

// A new selection set in `result` with the SOLIDs of `set` whose third and fourth corners
// (groups 12 and 13) have equal x and equal y: the triangles that arrow heads are drawn as.
// RTNORM, or RTERROR when no set could be made.
int SelectTriangleSolids(const zds_name set, zds_name result);

#endif
