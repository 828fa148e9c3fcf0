/*
 * activation.cpp - the image reactor, choosing and activating an image, and ending the
 * activation.
 *
 * An activation that fails once the engine raster exists ends through IsmDeactivate: a
 * filled state record would let the guard of the edit commands pass, and the next whole-image
 * redraw would draw an incomplete engine picture over the scan.
 */
#include "activation.h"
#include "bridge/bridge.h"
#include "drawback.h"
#include "facade.h"
#include "imageattr.h"
#include "imagechooser.h"
#include "imageselect.h"
#include "imagetable.h"
#include "ismstate.h"
#include "pickimage.h"
#include "bridge/promptids.h"
#include "snapreactor.h"
#include "frame/commands.h"
#include "frame/keywords.h"
#include "interact/input.h"
#include "frame/lifecycle.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "zced.h"
#include "zcimage.h"
#include "zwwin.h"
#include "reditclient.h"
#include "frame/framestate.h"

#include <cwchar>
#include <iterator>
#include <string>

namespace {

// Takes an image from choice to editable state and back. IsmActivateChosenImage ends the previous
// activation, refuses anything but a bitonal image, records the entity and its definition in the
// state record and hands over to IsmLoadImage, which sets up coordinates, reactor, pick
// definition, engine raster and pixels in that order. Meanwhile the reactor, held in the session
// record, notes what happens to the entity and acts when the entity closes. IsmDeactivate undoes
// it all, at once or later through the pending flag.
GcImageReactor*& imageReactor() {
    return session().imageReactor;
}

} // namespace

/* ---- the image reactor ---- */

GcImageReactor::~GcImageReactor() {
    // Does nothing when the entity id is null, which is how goodbye and FreeImageReactor keep the
    // destructor away from an entity that is gone.
    DetachImageReactor(this);
}

// Only takes a note, since the entity is still open at this moment; objectClosed acts on it. An
// unerase is noted as 3, for which objectClosed has no reaction.
void GcImageReactor::erased(const ZcDbObject* object, bool erasing) {
    if (object) pending = erasing ? 2 : 3;
}

void GcImageReactor::goodbye(const ZcDbObject*) {
    // The entity leaves memory with its drawing (the host closes drawings before it unloads
    // the plug-in): nothing is left to detach from later.
    entity = ZcDbObjectId();
    IsmOnImageNotify();
}

void GcImageReactor::modifiedGraphics(const ZcDbEntity* changed) {
    if (changed) pending = 1;
}

void GcImageReactor::objectClosed(const ZcDbObjectId) {
    // The note is copied and cleared before the reaction because the reaction may end in
    // IsmDeactivate, which deletes this very reactor. No member may be touched after either call.
    int32_t action = pending;
    pending = 0;
    if (action == 1)
        IsmOnImageModified();
    else if (action == 2)
        IsmOnImageErased();
}

int AttachImageReactor(GcImageReactor* reactor, ZcDbObjectId entityId) {
    if (entityId.isNull()) return 0;
    reactor->entity = entityId;
    ZcDbEntity* entity = nullptr;
    // The last argument lets an erased entity be opened too.
    if (zcdbOpenObject(entity, entityId, ZcDb::kForRead, true) != Zcad::eOk) return 0;
    entity->addReactor(reactor);
    entity->close();
    return 1;
}

void DetachImageReactor(GcImageReactor* reactor) {
    if (reactor->entity.isNull()) return;
    ZcDbEntity* entity = nullptr;
    // Erased entities must open here as well: when the image is erased, the deactivation that
    // follows detaches the reactor from an entity already marked erased. If the open fails the id
    // stays, so a later call tries again.
    if (zcdbOpenObject(entity, reactor->entity, ZcDb::kForRead, true) != Zcad::eOk) return;
    entity->removeReactor(reactor);
    entity->close();
    reactor->entity = ZcDbObjectId();
}

// One reactor serves every activation: an existing one is moved from its old entity to the new one
// instead of being made again.
int IsmAttachImageReactor(ZcDbObjectId entity) {
    GcImageReactor*& reactor = imageReactor();
    if (reactor) {
        DetachImageReactor(reactor);
    } else {
        reactor = new (std::nothrow) GcImageReactor;
        if (!reactor) return 0;
    }
    AttachImageReactor(reactor, entity);
    return 1;
}

int IsmRemoveImageReactor() {
    delete imageReactor(); // detaches first
    imageReactor() = nullptr;
    return 1;
}

// Drops only the pointer: the object is neither detached nor deleted. IsmRemoveImageReactor does
// both, and FreeImageReactor deletes without detaching.
int IsmForgetImageReactor() {
    imageReactor() = nullptr;
    return 1;
}

void FreeImageReactor() {
    GcImageReactor*& reactor = imageReactor();
    if (!reactor) return;
    // Its entity belongs to a session that is gone.
    reactor->entity = ZcDbObjectId();
    delete reactor;
    reactor = nullptr;
}

/* ---- the definition with load hooks ---- */

Zcad::ErrorStatus GcRasterImageDef::load() {
    // The test comes before the host's load, so the activation has ended by the time the
    // definition changes.
    IsmOnDefLoad(objectId());
    return ZcDbRasterImageDef::load();
}

Zcad::ErrorStatus GcRasterImageDef::unloadImage() {
    IsmOnDefUnload(objectId());
    return ZcDbRasterImageDef::unload(true);
}

/* ---- reactions ---- */

int IsmOnImageErased() {
    return IsmDeactivate();
}

int IsmOnImageModified() {
    // Deactivates at once only if the image record asks for it and no command is running.
    // Otherwise the placement is read again, so the running work follows the changed entity, and
    // the end of the activation is left to IsmDeactivateIfPending.
    if (frame().curImage->deactivateOnImageChange == 1 && !IsCommandActive())
        return IsmDeactivate();
    IsmSetupMainCoordinates();
    IsmSetPendingDeactivate();
    return 1;
}

int IsmOnImageNotify() {
    return 1;
}

int IsmOnDefLoad(ZcDbObjectId def) {
    if (def == GetIsmState()->GetImageDef()) IsmDeactivate();
    return 1;
}

int IsmOnDefUnload(ZcDbObjectId def) {
    return IsmOnDefLoad(def);
}

void IsmSetPendingDeactivate() {
    session().pendingDeactivate = 1;
}

void IsmClearPendingDeactivate() {
    session().pendingDeactivate = 0;
}

int IsmDeactivateIfPending() {
    int result = 1;
    if (session().pendingDeactivate == 1) result = IsmDeactivate();
    // Cleared in both cases, so one change of the image causes at most one delayed deactivation.
    session().pendingDeactivate = 0;
    return result;
}

void IsmMarkImageJustActivated() {
    session().imageJustActivated = 1;
}

/* ---- choosing ---- */

int IsmChooseBitonalImage(int dialogMode, ZcDbObjectId* id) {
    *id = ZcDbObjectId();
    int bitonalCount = 0, colourCount = 0;
    if (!FindUniqueImage(id, 1, &bitonalCount, &colourCount) || bitonalCount + colourCount == 0) {
        PromptText(GetPrompt(kPromptNoUsableImage));
        return 0;
    }
    // A single bitonal image is taken without a question, however many colour images the drawing
    // has.
    if (bitonalCount == 1) return 1;
    if (bitonalCount > 1) {
        *id = ZcDbObjectId();
        if (dialogMode) {
            // Three outcomes: zero ends the choice, an id settles it, and a non-zero answer with a
            // null id goes on to picking on screen.
            int chosen = ChooseImageEntity(id, 1, 1);
            if (!chosen) return 0;
            if (!id->isNull()) return 1;
        }
        zcutPrintf(L"\n");
        if (!PickEntityOfClass(id, GetPrompt(kPromptPickBitonalImage), ZcDbRasterImage::desc(), 0))
            return 0;
        // The pick accepts any raster image. One that is not bitonal keeps its id and falls
        // through to the colour result below.
        int bitonal = 0;
        if (IsmImageIsBitonal(&bitonal, *id) && bitonal) return 1;
    }
    // Reached with no bitonal image in the drawing or with a picked image that is not bitonal.
    // With a null id, one colour image gives kColourImageChosen, while three give the message
    // below and 0.
    if (!id->isNull() || colourCount < 2) {
        // With no image picked, the drawing's only colour image is the one to offer: the
        // offer for no image could convert nothing.
        if (id->isNull() && colourCount == 1) {
            int bitonals = 0, colours = 0;
            FindUniqueImage(id, 0, &bitonals, &colours);
        }
        return kColourImageChosen;
    }
    PromptText(GetPrompt(kPromptSeveralColourImages));
    zcutPrintf(L"\n");
    return 0;
}

int IsmChooseColorImage(int dialogMode, ZcDbObjectId* id, int* colourCount) {
    *id = ZcDbObjectId();
    *colourCount = 0;
    int bitonalCount = 0;
    if (!FindUniqueImage(id, 0, &bitonalCount, colourCount) || *colourCount == 0) {
        PromptText(GetPrompt(kPromptNoColourImage));
        return 0;
    }
    if (*colourCount == 1) return 1;
    *id = ZcDbObjectId();
    if (dialogMode) {
        if (!ChooseImageEntity(id, 2, 0)) return 0;
        // As with bitonal images, a dialog that ends well but names no image leads to the pick on
        // screen.
        if (!id->isNull()) return 1;
    }
    zcutPrintf(L"\n");
    return PickImageEntity(id, GetPrompt(kPromptPickColourImage), 0);
}

/* ---- activating ---- */

int IsmActivateImage(ZcDbObjectId entity) {
    if (entity.isNull()) return 0;
    CIsmState* s = GetIsmState();
    // ReadImageDef is given no id, so the entity has to be in the state record before it is
    // called. Nothing is loaded yet; that is IsmLoadImage's work.
    s->SetImageEntity(entity);
    s->ReadImageDef();
    s->SetDrawTarget(entity);
    return 1;
}

int IsmSetupMainCoordinates() {
    ZcDbObjectId entity = GetIsmState()->GetImageEntity();
    if (entity.isNull() || !IsmSetupCoordinates(entity)) return 0;
    SetImageScaleFactor(IsmGetImageScaleX());
    return 1;
}

int IsmMainImageIsClipped(int* clipped) {
    ZcDbRasterImage* entity = nullptr;
    ZcDbObjectId id = GetIsmState()->GetImageEntity();
    if (id.isNull() || zcdbOpenObject(entity, id, ZcDb::kForRead) != Zcad::eOk) return 0;
    // Written only when the image is clipped, so the caller must set it to 0 beforehand, as
    // IsmLoadImage does.
    if (entity->isClipped()) *clipped = 1;
    entity->close();
    return 1;
}

int IsmCopyMainImageIn() {
    if (!IsmHaveImage()) return 0;
    if (CopyFromIeImage(GetIsmState()->GetImageDef())) return 1;
    zcutPrintf(L"CopyFromIeImage failed\n");
    return 0;
}

int InitializeImageState(int dialogMode, double* xDpi, double* yDpi, double* width, double* height,
                         int, int, int) {
    CIsmState* s = GetIsmState();
    if (!IsmSetupMainCoordinates()) {
        zcutPrintf(L" ERROR InitializeImageState(): Couldn't init coordinates\n");
        IsmResetState();
        return 0;
    }
    if (s->GetImageDef().isNull()) {
        zcutPrintf(L" ERROR InitializeImageState(): Don't have valid def\n");
        IsmResetState();
        return 0;
    }
    // Unlike the calls around it, this one returns 0 for success and an error code otherwise. The
    // state record is not reset here; IsmLoadImage does that for every failure of this function.
    if (int code = GetImageDefResolution(s->GetImageDef(), xDpi, yDpi, width, height)) {
        IsmReportError(code, L"IsmInitializeImageState", dialogMode);
        return 0;
    }
    if (!IsmAttachImageReactor(s->GetImageEntity())) {
        IsmResetState();
        return 0;
    }
    if (!IsmCreatePickDef()) {
        zcutPrintf(L" ERROR InitializeImageState(): Couldn't create pick def\n");
        IsmResetState();
        // Detaching still works after the state reset because the reactor carries its own copy of
        // the entity id.
        IsmRemoveImageReactor();
        return 0;
    }
    SetImageDefModified(s->GetImageDef(), 1);
    return 1;
}

int IsmLoadImage(int dialogMode) {
    ImageRecord& r = *frame().curImage;
    int loadOption = r.loadOption > 0 ? r.loadOption : 1;
    double xDpi = 0, yDpi = 0, width = 0, height = 0;
    if (!InitializeImageState(dialogMode, &xDpi, &yDpi, &width, &height, r.imageColor, r.pickColor,
                              loadOption)) {
        IsmResetState();
        return 0;
    }
    if (xDpi < 1 || yDpi < 1) {
        PromptText(L"Invalid Image resolution. DPI less than 1.0");
        return 0;
    }
    if (xDpi == 0 || yDpi == 0 || width == 0 || height == 0) {
        PromptText(GetPrompt(0));
        return 0;
    }
    if (!IsmCreateEngineRaster(xDpi, yDpi, width, height, 0, frame().curImage->insertionPoint))
        return 0;
    int clipped = 0;
    if (IsmMainImageIsClipped(&clipped) && clipped) ShowClippedImageNotice();
    // From this step on a failure has an engine raster to undo, hence IsmDeactivate and not just a
    // state reset.
    if (!IsmCopyMainImageIn()) {
        zcutPrintf(L"\n");
        IsmDeactivate();
        return 0;
    }
    RedrawRasterLayer(0);
    if (!IsmAllocScanLineBuffer(width, height)) {
        IsmDeactivate();
        return 0;
    }
    // Editing goes on without the automatic snap.
    if (!InstallRasterSnapReactor()) zcutPrintf(L"%s", GetPrompt(kPromptAutoSnapUnavailable));
    session().imageJustActivated = 1;
    return 1;
}

int IsmActivateChosenImage(int dialogMode, ZcDbObjectId entity) {
    // Comes before the checks, so a refused image leaves no image active rather than the previous
    // one.
    IsmDeactivate();
    int bitonal = 0;
    if (!IsmImageIsBitonal(&bitonal, entity) || !bitonal || entity.isNull()) {
        PromptText(GetPrompt(kPromptNothingActivated));
        return 0;
    }
    if (!IsmActivateImage(entity)) {
        IsmResetState();
        return 0;
    }
    return IsmLoadImage(dialogMode);
}

int IsmClearImage() {
    if (!IsmHaveImage()) return 0;
    return IsmClearImageDef(GetIsmState()->GetImageDef());
}

int IsmRedrawImage() {
    if (!IsmHaveImage()) return 0;
    IsmClearImageDef(GetIsmState()->GetImageDef());
    // RedrawRasterLayer reports success as 0; the comparison turns that into this file's 1.
    return RedrawRasterLayer(0) == 0;
}

/* ---- ending ---- */

int IsmResetSession() {
    IsmForgetImageReactor();
    IsmResetState();
    return 1;
}

int IsmCloseSession() {
    IsmRemoveImageReactor();
    IsmResetState();
    GcDefDictionary dictionary;
    dictionary.IsmRemovePickDef();
    return 1;
}

// Also runs when nothing is active, since each activation starts with it, so every step has to
// accept having nothing to undo. It can be reached from inside the reactor's objectClosed, and the
// reactor no longer exists when it returns.
int IsmDeactivate() {
    CloseAllImageRecords();
    ClearRasterEditFunctions();
    RemoveRasterSnapReactor();
    return IsmCloseSession();
}

int PickRasterLineWidth() {
    GeoPoint point = {};
    if (!GetPointOrKeyword(frame().keywords.selectionOptions, nullptr,
                           GetPrompt(kPromptPickLinePoint), &point)) {
        reditCall<REDIT_CANCEL>();
        return 0;
    }
    aHandlePoint handle = {};
    REDIT_POINT_SOURCE(&handle) = UcsToPixel(point);
    int rc = reditCall<REDIT_WIDTH>(handle);
    if (rc != 0) ReportRasterEditError(rc);
    session().pickedLineWidth = REDIT_POINT_WIDTH(&handle);
    // The engine's width counts only if it is non-zero and the code is neither of these two. After
    // other errors a non-zero width is still used, although the error was reported.
    if (session().pickedLineWidth != 0 && rc != REDIT_RES_NO_PICTURE && rc != REDIT_RES_SAFE_STATE)
        return 1;
    const ImageRecord& r = *frame().curImage;
    // The fallback width is in inches: times dpi it gives pixels, times 25.4 millimetres. With
    // rasterizeWidth 0.125, scale 1 and dpi 300, the stored width is 37 (37.5 cut off) and the
    // message gets 3.175. The function still returns 1.
    double width = r.rasterizeWidth * r.scale;
    session().pickedLineWidth = (int32_t)(width * r.dpi);
    wchar_t text[256];
    swprintf(text, std::size(text), GetPrompt(kPromptFallbackLineWidth), width * 25.4);
    PromptText(text);
    return 1;
}
