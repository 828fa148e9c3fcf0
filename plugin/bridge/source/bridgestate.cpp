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

BridgeState g_bridgeState;
ImageRecord**& g_imageRecords = g_bridgeState.imageRecords;
int32_t& g_imageCount = g_bridgeState.imageCount;
int32_t& g_curImageIndex = g_bridgeState.curImageIndex;
double& g_templateScale = g_bridgeState.templateScale;
int32_t& g_pickedLineWidth = g_bridgeState.pickedLineWidth;

void BridgeResetState() {
    BridgeState& s = g_bridgeState;
    for (int32_t i = 0; i < s.imageCount; i++) {
        if (g_curImage == s.imageRecords[i]) g_curImage = &g_imageTemplate;
        memFree(s.imageRecords[i]);
    }
    memFree(s.imageRecords);
    FreeDrawBackState(s.drawBack);
    FreeImageReactor();
    // The burn selection is the host's set and goes with its session.
    g_bridgeState = BridgeState();
}

void InstallImageBridge() {
    BridgeResetState();
    g_frameDuties.setRasterVariablesOption = SetRasterVariablesOption;
    g_frameDuties.freeScanLineBuffer = FreeScanLineBuffer;
    g_frameDuties.deactivate = IsmDeactivate;
    g_frameDuties.onDrawingLoad = IsmOnDrawingLoad;
    g_frameDuties.deactivateIfPending = IsmDeactivateIfPending;
    g_frameDuties.clearPendingDeactivate = IsmClearPendingDeactivate;
    g_frameDuties.saveModifiedImages = IsmSaveModifiedImages;
    g_frameDuties.querySaveModifiedImages = IsmQuerySaveModifiedImages;
    g_frameDuties.checkImageFileAccess = IsmCheckImageFileAccess;
    g_frameDuties.keepPickImageOutOfSave = IsmKeepPickDefOutOfSave;
    InstallNativeImages();
}
