/*
 * bridgestate.cpp - the image bridge's state records (the session and its own working
 * record), their reset and the bridge's installer.
 */
#include "bridgework.h"
#include "activation.h"
#include "drawback.h"
#include "frame/commands.h"
#include "frame/lifecycle.h"
#include "heap/privheap.h"
#include "frame/framestate.h"

static BridgeState g_bridgeState;
BridgeState& session() {
    return g_bridgeState;
}

static BridgeWork g_bridgeWork;
BridgeWork& bridgeWork() {
    return g_bridgeWork;
}

void BridgeResetState() {
    BridgeState& s = session();
    FrameState& fr = frame();
    for (int32_t i = 0; i < s.imageCount; i++) {
        if (fr.curImage == s.imageRecords[i]) fr.curImage = &fr.imageTemplate;
        memFree(s.imageRecords[i]);
    }
    memFree(s.imageRecords);
    FreeDrawBackState(bridgeWork().drawBack);
    FreeImageReactor();
    // The burn selection is the host's set and goes with its session.
    session() = BridgeState();
    bridgeWork() = BridgeWork();
}

void InstallImageBridge() {
    BridgeResetState();
}
