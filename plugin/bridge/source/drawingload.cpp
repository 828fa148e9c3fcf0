/*
 * drawingload.cpp - the image bridge's drawing-load duty, the undo step, and closing the
 * images before a new or recovered drawing.
 */
#include "drawingload.h"
#include "activation.h"
#include "bridge/bridge.h"
#include "drawback.h"
#include "facade.h"
#include "imageattach.h"
#include "imagetable.h"
#include "interact/cadservices.h"
#include "interact/entitywriters.h"
#include "interact/vectoroutput.h"
#include "redit.h"
#include "reditclient.h"
#include "frame/framestate.h"

int IsmOnDrawingLoad() {
    ImageRecord& tmpl = frame().imageTemplate;
    if (!session().firstDrawingLoaded) {
        session().templateScale = tmpl.scale;
        ResetImageTable();
        // A missing file is said by the loader; every dialog then says its own failure.
        LoadDclFile();
        session().firstDrawingLoaded = 1;
    }
    CloseAllImageRecords();
    ClearRasterEditFunctions();
    // The previous drawing's entities are gone with it: nothing is detached from them.
    IsmResetSession();
    if (IsmAttachHandedOverImages()) return 1;
    if (frame().curImage->autoAttachDrawingRaster != 1) return 1;
    return IsmAutoAttachDrawingRaster(tmpl.fileName, tmpl.defaultExtension, tmpl.extensionList,
                                      nullptr)
               ? 1
               : 0;
}

int UndoRasterEdit() {
    reditCall<REDIT_UNDO>();
    // The engine's undo draws nothing: without a redraw the host picture would keep the
    // change that was taken back.  While the pick image is shown, drawing goes there instead;
    // without an engine picture of the image's size the redraw would only blank the scan.
    const CIsmState* s = GetIsmState();
    aHandleStatus engine = {};
    double width = 0, height = 0;
    if (!s->GetImageEntity().isNull() && !s->GetImageDef().isNull() && s->GetMode() != 2 &&
        reditCall<REDIT_STATUS>(engine) == 0 && engine.width >= 1 &&
        IsmImageDefSize(s->GetImageDef(), &width, &height) && engine.width == width &&
        engine.height == height) {
        IsmClearImageDef(s->GetImageDef());
        RedrawRasterLayer(0);
    }
    RefreshDrawing();
    return 1;
}

int CloseImagesAndNew() {
    if (!ConfirmCloseImageRecords()) return 0;
    session().firstDrawingLoaded = 0;
    SendCommandLineText(L"_.NEW");
    return 1;
}

int CloseImagesAndRecover() {
    if (!ConfirmCloseImageRecords()) return 0;
    SendCommandLineText(L"_.RECOVER");
    return 1;
}
