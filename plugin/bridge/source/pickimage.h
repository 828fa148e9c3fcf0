/*
 * pickimage.h - the pick (preview) image: an in-memory bitonal picture of the active image's
 * size, kept in the plug-in's own dictionary of the drawing, and shown as a transparent
 * entity exactly over the main image while a command selects or previews.  While it is shown
 * the drawing callbacks write into it (mode 2).
 *
 * Results are 1 (done) or 0 unless a line says otherwise; failures say so on the command line.
 */
#ifndef ZELRAST_BRIDGE_PICKIMAGE_H
#define ZELRAST_BRIDGE_PICKIMAGE_H

#include "bridge/bridge.h"
#include "zcdb.h"

namespace Ztil {
class Image;
}

// The plug-in's dictionary of the drawing and its one entry, the pick definition.
class GcDefDictionary {
  public:
    virtual ~GcDefDictionary() = default;
    // The entry and the definition it names gone; true also when there was nothing to remove.
    bool IsmRemovePickDef();
    // The entry naming the definition removed; false without dictionary or such entry.
    bool RemoveImageDefEntry(ZcDbObjectId definition);
    // A new definition made resident under the key (the dictionary made when missing); false
    // when the key is taken.
    bool AddPickDef(ZcDbObject* definition, ZcDbObjectId& id);
};

// The dictionary's name and key, as the drawing file keeps them.
extern const wchar_t* const kPickDictionaryName;
extern const wchar_t* const kPickDefKey;

int IsmCreatePickDef();
int CreatePickImage(Ztil::Image*& image, ZcDbObjectId mainDef, double mmPerPixel[2], int* units);
int CopyPickAttributes(ZcDbObjectId pick, ZcDbObjectId main, int colourIndex);
// 0 and the id, or the host's status.
int IsmCreateImageEntityPlain(ZcDbObjectId* entity, ZcDbObjectId def);
int RemoveDefReactor(ZcDbObjectId def, ZcDbObjectId reactor);
int EraseObject(ZcDbObjectId id, int erasing);

// Kept without a caller.
// Opens the pick definition for write and its picture, and closes both: 1 when both opened.
int IsmProbePickDef();
// The pick definition taken out of the dictionary and erased, with the definition reactors
// held off; 0 without a pick definition or when the entry or the definition stays.
int IsmDropPickDef();
// The persistent reactor taken off the image entity when it holds it; the host's status.
int RemoveEntityReactor(ZcDbObjectId entity, ZcDbObjectId reactor);
// Drags the shown pick entity under "Test drag: " with a sampler that moves it by the cursor
// point; the host's answer (RTERROR without a pick entity). The drawing is not changed.
int IsmDragPickImage();

#endif
