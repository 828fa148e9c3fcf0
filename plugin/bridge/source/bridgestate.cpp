/*
 * bridgestate.cpp - the image bridge's state record and its reset.
 */
#include "bridge/bridgestate.h"

BridgeState g_bridgeState;

void BridgeResetState() {
    g_bridgeState = BridgeState();
}
