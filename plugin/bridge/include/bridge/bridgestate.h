/*
 * bridgestate.h - every mutable piece of the image bridge's state, in one record.
 *
 * BridgeResetState assigns a fresh record, so a reset can never miss a field and each test
 * starts from what a fresh load gives.  Only the host's thread touches it.
 */
#ifndef ZELRAST_BRIDGE_BRIDGESTATE_H
#define ZELRAST_BRIDGE_BRIDGESTATE_H

#include "bridge/convertdialog.h"
#include "bridge/convertdriver.h"
#include "bridge/drawback.h"
#include "bridge/ismstate.h"
#include "bridge/selection.h"
#include "bridge/snapreactor.h"
#include "bridge/rasterdialogs.h"
#include "bridge/vectorout.h"
#include "frame/imagerecord.h"
#include "zcbase.h"
#include "zcgeom.h"

#include <cstdint>
#include <string>
#include <vector>

class GcImageReactor;

// An image whose file a drawing save wrote from another image of it while this one was marked
// modified: its picture lacks the other's edits, so a drawing save never writes it back there.
struct StaleImage {
    ZcDbObjectId id;
    std::wstring file;
    uint64_t picture = 0; // the picture's fingerprint then
    bool edited = false;  // it held edits of its own then
};

struct BridgeState {
    /* placement of the active image entity (IsmSetupCoordinates) */
    ZcGeMatrix3d pixelToModel;
    ZcGeMatrix3d modelToPixel;
    ZcGePoint3d imageOrigin;
    double imageScale[2] = {0, 0};
    double imageRotation = 0; // radians in [0, 2 pi)
    double halfPixel = 0.5;   // between a pixel's index and its centre
    // 1 once a placement was captured since the plug-in was loaded; until then lengths are
    // converted with the image record template's resolution and scale.
    int32_t placementCaptured = 0;

    /* the relays' receivers; no caller sets them, so the relays stay silent */
    void (*colorRelayTarget)(int32_t, int32_t) = nullptr;
    void (*spanRelayTarget)(int32_t, int32_t, int32_t) = nullptr;

    /* the traced run variant prints its first calls only */
    int32_t tracedRuns = 0;

    /* the image record table: record i belongs to engine layer i; the array (memAlloc) grows
       by 8 entries, each record is a block of its own */
    ImageRecord** imageRecords = nullptr;
    int32_t imageCount = 0;
    int32_t curImageIndex = 0;
    // The template's scale as the first drawing load found it; a close of the table puts it
    // back.  A fresh load holds the configuration's default.
    double templateScale = 1.0;
    // Set by the first drawing load since the plug-in was loaded.
    int32_t firstDrawingLoaded = 0;
    // The entities chosen to be burnt into the raster, for the rasterising code (a selection
    // set of the host; 0 0 when none).
    zds_name burnSelection = {0, 0};

    /* copy-in and draw-back: the run table, the scan-line buffer, the ink */
    DrawBackState drawBack;
    // The definition reactor of the shown pick entity.
    ZcDbObjectId pickReactorId;
    // The drawing's last entity at the start or end of the last command (null at load).
    ZcDbObjectId lastEntityId;

    /* the activation */
    GcImageReactor* imageReactor = nullptr; // the watch on the active entity
    // 1: the host changed the active entity; the activation ends with certain host commands.
    int32_t pendingDeactivate = 0;
    int32_t imageJustActivated = 0;
    // The line width in pixels PickRasterLineWidth measured or derived last.
    int32_t pickedLineWidth = 0;
    // The point-input reactor of the automatic raster snap, added while an image is active.
    RasterSnapContext snap;

    /* the image being edited */
    CIsmState ismState;
    // The dictionary name of the definition the last attach made.
    wchar_t lastAttachedDefName[2048] = {};

    /* raster selection: the outline of polygon input, the loop's header and polygons, the
       trace option */
    SelectionState selection;

    /* the raster file dialogs */
    RasterDialogState rasterDialogs;
    std::vector<StaleImage> staleImages;

    /* vector output and the convert driver */
    VectorRunState vectorRun;
    ConvertDriverState convert;
    // The working copies of the conversion settings dialogs.
    ConvertDialogState convertDialog;
    // The colour chooser's current colour.
    int chosenColour = 0;

    /* the raster snap modes GOSNAP chose, which join the host's running snaps */
    int32_t rasterOsnapMask = 0;
    /* 1 while a selection looks for speckles: finding nothing is then no speckle */
    int32_t selectingSpeckles = 0;
};

// The image session: the bridge's one state record, the same object for the whole run.
BridgeState& session();

// A fresh state record.  The records of the table are freed first (without closing their
// engine layers: the engine is reset on its own), and the current record becomes the
// template again when it was one of them.
void BridgeResetState();
// The image bridge's installer (the plug-in's list): a fresh state record, the raster
// variables duty and the bodies of GATTACH and GINFO.
void InstallImageBridge();

#endif
