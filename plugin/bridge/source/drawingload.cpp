/*
 * drawingload.cpp - the image bridge's drawing-load duty.
 */
#include "bridge/drawingload.h"
#include "bridge/bridgestate.h"
#include "interact/cadservices.h"

int IsmOnDrawingLoad() {
    if (!g_bridgeState.firstDrawingLoaded) {
        // A missing file is said by the loader; every dialog then says its own failure.
        LoadDclFile();
        g_bridgeState.firstDrawingLoaded = 1;
    }
    return 1;
}
