/*
 * bridgestate.cpp - the image bridge's state record, its reset and its installer.
 */
#include "bridge/bridgestate.h"
#include "bridge/activation.h"
#include "bridge/convertdriver.h"
#include "bridge/drawingload.h"
#include "bridge/imageattach.h"
#include "bridge/imageattr.h"
#include "bridge/imagesave.h"
#include "bridge/pickimage.h"
#include "bridge/imageselect.h"
#include "bridge/nativeimages.h"
#include "bridge/pdfjob.h"
#include "bridge/rastersnap.h"
#include "frame/commands.h"
#include "frame/lifecycle.h"
#include "heap/privheap.h"
#include "frame/framestate.h"

static BridgeState g_bridgeState;
BridgeState& session() {
    return g_bridgeState;
}

void BridgeResetState() {
    BridgeState& s = session();
    for (int32_t i = 0; i < s.imageCount; i++) {
        if (frame().curImage == s.imageRecords[i]) frame().curImage = &frame().imageTemplate;
        memFree(s.imageRecords[i]);
    }
    memFree(s.imageRecords);
    FreeDrawBackState(s.drawBack);
    FreeImageReactor();
    // The burn selection is the host's set and goes with its session.
    session() = BridgeState();
}

void InstallImageBridge() {
    BridgeResetState();
}
