/*
 * snapreactor.h - the watch on point input that carries the automatic raster snap: while an
 * image is active, a reactor on the current document's input point manager puts the snap's
 * point filter in place at the start of each point prompt (when automatic snapping is on) and
 * takes it away at the end, giving back the filter that was there before.
 *
 * The filter itself and the command that switches it on are in rastersnap.h.
 * Results are 1 (done) or 0.
 */
#ifndef ZELRAST_BRIDGE_SNAPREACTOR_H
#define ZELRAST_BRIDGE_SNAPREACTOR_H

#include "bridge/bridge.h"
#include "zced.h"

#include <cstdint>

int IsAutoSnapOn();
// Adds the reactor to the current document's input point manager (taking it out of where it
// was added before first).
int InstallRasterSnapReactor();
// Takes the reactor out of the document whose manager it was added to; 0 only without a
// current document or when the host refuses the removal.
int RemoveRasterSnapReactor();
// With automatic snapping on: the current filter revoked and kept, the snap's filter
// registered (the kept one back on failure).  1 with automatic snapping off, and 1 without a
// change while the snap's filter is in place already (a prompt inside a prompt).
int InstallPointFilter(RasterSnapContext* context);
// The snap's filter revoked and the kept one registered again; 1 when none is installed.
int RemovePointFilter(RasterSnapContext* context);

#endif
