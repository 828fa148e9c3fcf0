/*
 * activation.h - choosing the image to edit, activating it (placement, image reactor, pick
 * definition, engine raster, copy-in, drawing callbacks) and ending the activation.
 *
 * An activation always ends the previous one first; IsmDeactivate is the one way to end it.
 * Results are 1 (done) or 0 unless a line says otherwise.
 */
#ifndef ZELRAST_BRIDGE_ACTIVATION_H
#define ZELRAST_BRIDGE_ACTIVATION_H

#include "zcdb.h"
#include "zcimage.h"

#include <cstdint>

// The watch on the active image entity: what the host did to it is noted and acted on when
// the entity is closed again.
class GcImageReactor : public ZcDbEntityReactor {
  public:
    GcImageReactor() = default;
    ~GcImageReactor() override;
    void cancelled(const ZcDbObject*) override { pending = 0; }
    void erased(const ZcDbObject* object, bool erasing = true) override;
    void goodbye(const ZcDbObject*) override;
    void modifiedGraphics(const ZcDbEntity* entity) override;
    void objectClosed(const ZcDbObjectId id) override;

    ZcDbObjectId entity;
    // 0 none, 1 graphics changed, 2 erased, 3 unerased.
    int32_t pending = 0;
};

// An image definition that ends the activation of its image before the host loads or unloads
// it.  The plug-in makes its definitions as plain host definitions; this class is kept for
// drawings whose definitions are of it.
class GcRasterImageDef : public ZcDbRasterImageDef {
  public:
    GcRasterImageDef() = default;
    ~GcRasterImageDef() override = default;
    Zcad::ErrorStatus load() override;
    // The unload hook: the same test, then the host's unload recorded in the drawing.
    virtual Zcad::ErrorStatus unloadImage();
};

int IsmAttachImageReactor(ZcDbObjectId entity);
int IsmRemoveImageReactor();
int IsmForgetImageReactor();
int AttachImageReactor(GcImageReactor* reactor, ZcDbObjectId entity);
void DetachImageReactor(GcImageReactor* reactor);

// Reactions to the host's changes of the active image.
int IsmOnImageErased();
int IsmOnImageModified();
int IsmOnImageNotify();
int IsmOnDefLoad(ZcDbObjectId def);
int IsmOnDefUnload(ZcDbObjectId def);
void IsmSetPendingDeactivate();
void IsmClearPendingDeactivate();
int IsmDeactivateIfPending();
void IsmMarkImageJustActivated();

// The image to activate: 1 with a bitonal image in *entity; kColourImageChosen when the user
// came to a colour image (in *entity; null when none was picked), whose conversion the
// caller offers; 0 when the drawing has none usable (prompt 1096), several colour images and
// no bitonal one, or the choice was cancelled.
inline constexpr int kColourImageChosen = 2;
int IsmChooseBitonalImage(int dialogMode, ZcDbObjectId* entity);
// A colour image to work on: 1 with it in *entity, and *colourCount the number of colour
// image entities in the drawing (the only one is taken; several are offered in the chooser,
// in dialog mode, else picked).  0 with prompt 1098 when there is none, or cancelled.
int IsmChooseColorImage(int dialogMode, ZcDbObjectId* entity, int* colourCount);
int IsmActivateImage(ZcDbObjectId entity);
int IsmSetupMainCoordinates();
int IsmMainImageIsClipped(int* clipped);
int IsmCopyMainImageIn();
int InitializeImageState(int dialogMode, double* xDpi, double* yDpi, double* width, double* height,
                         int imageColor, int pickColor, int loadOption);
int IsmLoadImage(int dialogMode);
// Ends the activation and activates the image when it is bitonal (a colour image is not
// converted here); prompt 916 and 0 when it is not, or the activation failed.
int IsmActivateChosenImage(int dialogMode, ZcDbObjectId entity);
int IsmClearImage();
int IsmRedrawImage();
int IsmResetSession();
int IsmCloseSession();
int IsmDeactivate();
// The width of the raster line at a picked point, else the configured line width in pixels,
// in session().pickedLineWidth; 0 when the point was cancelled.
int PickRasterLineWidth();

// Frees the reactor without touching its entity (the state record's reset).
void FreeImageReactor();

#endif
