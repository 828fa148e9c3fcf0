/*
 * bridgestate.h - every mutable piece of the image bridge's state, in one record.
 *
 * BridgeResetState assigns a fresh record, so a reset can never miss a field and each test
 * starts from what a fresh load gives.  Only the host's thread touches it.
 */
#ifndef ZELRAST_BRIDGE_BRIDGESTATE_H
#define ZELRAST_BRIDGE_BRIDGESTATE_H

#include "zcgeom.h"

#include <cstdint>

struct BridgeState {
    /* placement of the active image entity (IsmSetupCoordinates) */
    ZcGeMatrix3d pixelToModel;
    ZcGeMatrix3d modelToPixel;
    ZcGePoint3d imageOrigin;
    double imageScale[2] = {0, 0};
    double imageRotation = 0; // radians in [0, 2 pi)
    double halfPixel = 0.5;   // between a pixel's index and its centre

    /* the relays' receivers; no caller sets them, so the relays stay silent */
    void (*colorRelayTarget)(int32_t, int32_t) = nullptr;
    void (*spanRelayTarget)(int32_t, int32_t, int32_t) = nullptr;

    /* the traced run variant prints its first calls only */
    int32_t tracedRuns = 0;
};

extern BridgeState g_bridgeState;

void BridgeResetState();

#endif
