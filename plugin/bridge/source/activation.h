/*
 * activation.h - choosing the image to edit, activating it (placement, image reactor, pick
 * definition, engine raster, copy-in, drawing callbacks) and ending the activation.
 *
 * An activation always ends the previous one first; IsmDeactivate is the one way to end it.
 * Results are 1 (done) or 0 unless a line says otherwise.
 */
#ifndef ZELRAST_BRIDGE_ACTIVATION_H
#define ZELRAST_BRIDGE_ACTIVATION_H

#include "bridge/bridge.h"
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

int IsmSetupMainCoordinates();
int IsmMainImageIsClipped(int* clipped);
int IsmCopyMainImageIn();
int InitializeImageState(int dialogMode, double* xDpi, double* yDpi, double* width, double* height,
                         int imageColor, int pickColor, int loadOption);
int IsmResetSession();
int IsmCloseSession();

// Frees the reactor without touching its entity (the state record's reset).
void FreeImageReactor();

#endif
