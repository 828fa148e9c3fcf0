/*
 * vrstate.cpp - the library state record, its value at load and the test-only reset.
 *
 *   vrState, vrLoadedState, vrResetState.
 */
#include "vrstate.h"

VrState vrLoadedState(void) {
    VrState s{};
    s.report.hook = VrDefaultErrorHook;
    s.db = vrLoadedDatabaseState();
    s.geom.vr_tolerance = VR_TOLERANCE_PIXEL;
    return s;
}

VrState vrState = vrLoadedState();

void vrResetState(void) {
    ZEL_destroyOGMMPool();
    vrState = vrLoadedState();
}
