/*
 * rastersnap.h - snapping to the black lines of the active bitonal image: the transparent snap
 * commands RNONE to RMIDA, which type the snapped or constructed point into the point prompt
 * that was waiting, and the automatic snap, a point filter that moves each picked point to the
 * nearest raster feature of the kinds the host's running object snaps ask for.
 *
 * Points handed by the host's filter are world coordinates; the commands work in the current
 * UCS.  The engine searches in pixels.
 */
#ifndef ZELRAST_BRIDGE_RASTERSNAP_H
#define ZELRAST_BRIDGE_RASTERSNAP_H

#include "bridge/bridge.h"
#include "georecords.h"
#include "zced.h"

#include <cstdint>

// The automatic snap's filter.  It holds no state: what it reads lives in the bridge's
// RasterSnapContext.  Always answers success to the host.
class GCInputPointFilter final : public ZcEdInputPointFilter {
  public:
    ~GCInputPointFilter() override = default;
    Zcad::ErrorStatus processInputPoint(const ZcEdInputPoint& input,
                                        ZcEdInputPointFilterResult& output) override;
};

// Commands' bit masks (the argument of their rows); the engine's MODE shares the low four.
enum RasterSnapMode : int32_t {
    RSNAP_NONE = 0,
    RSNAP_END = 1,
    RSNAP_INT = 2,
    RSNAP_NEA = 4,
    RSNAP_EDGE = 8,
    RSNAP_MID = 16,
    RSNAP_PER = 32,
    RSNAP_CEN = 64,
    RSNAP_PERA = 128,
    RSNAP_TAN = 256,
    RSNAP_MIDA = 512,
};

// The host's running object-snap bits (the variable of prompt 667's neighbour, prompt 668),
// sign-extended from 16 bits; 0 when it cannot be read.
int32_t GetRunningOsnapMask();
// Half-size in pixels of the square the engine searches: the aperture variable's share of
// the view height, at least 10 pixels.
double RasterSnapAperture();
// One attempt of the automatic snap for a running-snap bit (1, 8, 32 or 512) at a world
// point: 1 with *out the snapped world point, 0 for no hit.
int SnapToRaster(int32_t osnapBit, const double point[3], GeoPoint* out);

#endif
