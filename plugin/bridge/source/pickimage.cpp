/*
 * pickimage.cpp - the pick image's definition in the plug-in's dictionary, its entity over
 * the main image, and erasing objects of the drawing.
 *
 * Definition reactors are held off while the pick definition is replaced, so that the host
 * does not hand the change to entities that are going away.
 */
#include "pickimage.h"
#include "bridgework.h"
#include "drawback.h"
#include "imageattach.h"
#include "interact/cadservices.h"
#include "zced.h"
#include "zcimage.h"
#include "ztil.h"

#include <new>

// Names the drawing file keeps for the plug-in's own dictionary and its entry.
const wchar_t* const kPickDictionaryName = L"GcImageDef_DICT";
// This one entry holds the pick definition. IsmRemovePickDef finds a leftover definition by this
// name, and AddPickDef refuses to store a new one while the name is taken.
const wchar_t* const kPickDefKey = L"GcImage_KEY";

namespace {

// The plug-in's dictionary opened for read; null when the drawing has none (made, and opened
// for write, when create is set and it is missing).  Nothing is opened for write unless it
// changes: an open for write marks the drawing modified.  *failed: a host failure other than
// a missing entry.
ZcDbDictionary* openPickDictionary(bool create, bool* failed) {
    *failed = false;
    ZcDbDatabase* db = WorkingDatabase();
    if (!db) return nullptr;
    ZcDbDictionary* named = nullptr;
    if (db->getNamedObjectsDictionary(named, ZcDb::kForRead) != Zcad::eOk || !named) {
        *failed = create;
        return nullptr;
    }
    ZcDbObject* object = nullptr;
    ZcDbDictionary* dict = nullptr;
    Zcad::ErrorStatus es = named->getAt(kPickDictionaryName, object, ZcDb::kForRead);
    if (es == Zcad::eOk) {
        dict = ZcDbDictionary::cast(object);
        if (!dict) {
            // The entry exists but is no dictionary. getAt has opened it all the same, so it is
            // closed here and the result stays null.
            object->close();
            *failed = true;
        }
    } else if (es != Zcad::eKeyNotFound) {
        *failed = true;
    } else if (create) {
        dict = new ZcDbDictionary;
        ZcDbObjectId id;
        // The parent was opened for read, so it must be upgraded before it can take the new entry.
        if (named->upgradeOpen() != Zcad::eOk ||
            named->setAt(kPickDictionaryName, dict, id) != Zcad::eOk) {
            // The new dictionary never reached the database, so it is deleted; an object the
            // database owns would be closed instead.
            delete dict;
            dict = nullptr;
            *failed = true;
        }
    }
    // Only the parent is closed. The dictionary returned is still open, and the caller must close
    // it.
    named->close();
    return dict;
}

void restoreResolution(ZcDbRasterImageDef* d, const ZcGeVector2d& resolution) {
    ZcGeVector2d now = d->resolutionMMPerPixel();
    if (now.x != resolution.x || now.y != resolution.y) d->setResolutionMMPerPixel(resolution);
}

} // namespace

/* ---- the plug-in's dictionary ---- */

bool GcDefDictionary::IsmRemovePickDef() {
    bool failed = false;
    ZcDbDictionary* dict = openPickDictionary(false, &failed);
    if (!dict) return true;
    ZcDbObjectId id;
    Zcad::ErrorStatus es = dict->getAt(kPickDefKey, id);
    // A missing entry counts as success, because the name is then free for AddPickDef.
    if (es == Zcad::eKeyNotFound) {
        dict->close();
        return true;
    }
    // The upgrade waits until the entry is known to exist, so a drawing without one is not marked
    // modified.
    if (es == Zcad::eOk) es = dict->upgradeOpen();
    if (es == Zcad::eOk) es = dict->remove(kPickDefKey);
    dict->close();
    if (es != Zcad::eOk) {
        zcutPrintf(L"%s", zcadErrorStatusText(es));
        return false;
    }
    // The id was read before the entry went, so the definition can still be erased after the
    // dictionary is closed.
    return EraseDbObject(id) == 1;
}

// Looks the definition up by its id, not by the entry name. Unlike IsmRemovePickDef it returns
// false when the dictionary does not hold the definition.
bool GcDefDictionary::RemoveImageDefEntry(ZcDbObjectId definition) {
    bool failed = false;
    ZcDbDictionary* dict = openPickDictionary(false, &failed);
    if (!dict) return false;
    Zcad::ErrorStatus es = dict->has(definition) ? dict->upgradeOpen() : Zcad::eKeyNotFound;
    if (es == Zcad::eOk) es = dict->remove(definition);
    dict->close();
    return es == Zcad::eOk;
}

// On success the definition is closed, its id is handed back and the database owns it. On false it
// has not been touched and is still the caller's to delete.
bool GcDefDictionary::AddPickDef(ZcDbObject* definition, ZcDbObjectId& id) {
    bool failed = false;
    ZcDbDictionary* dict = openPickDictionary(true, &failed);
    if (!dict) return false;
    // A dictionary just created is already open for write, while an existing one comes back open
    // for read and needs the upgrade. An occupied entry is refused, not overwritten.
    if (dict->has(kPickDefKey) || (!dict->isWriteEnabled() && dict->upgradeOpen() != Zcad::eOk)) {
        dict->close();
        return false;
    }
    dict->setAt(kPickDefKey, definition, id);
    definition->close();
    dict->close();
    return true;
}

/* ---- erasing ---- */

int EraseObject(ZcDbObjectId id, int erasing) {
    // Erased objects are opened too (the last argument), so that erasing 0 can bring an object
    // back. Returns 1 on success and 0 after printing the host's status text.
    ZcDbObject* object = nullptr;
    Zcad::ErrorStatus es = zcdbOpenObject(object, id, ZcDb::kForWrite, true);
    if (es != Zcad::eOk) {
        zcutPrintf(L"%s", zcadErrorStatusText(es));
        zcutPrintf(L" Can't open object to erase from ACAD database\n");
        return 0;
    }
    es = object->erase(erasing != 0);
    if (es != Zcad::eOk) zcutPrintf(L"%s\n", zcadErrorStatusText(es));
    object->close();
    return es == Zcad::eOk ? 1 : 0;
}

int EraseDbObject(ZcDbObjectId id) {
    return EraseObject(id, true);
}

// Nonzero erases the pick definition for the save and 0 brings it back afterwards. The id stays in
// the state in between, and the open accepts erased objects because the second call finds it
// erased. Repeating a call with the same value changes nothing.
void IsmKeepPickDefOutOfSave(int saving) {
    ZcDbObjectId id = GetIsmState()->GetPickDef();
    ZcDbObject* object = nullptr;
    if (id.isNull() || zcdbOpenObject(object, id, ZcDb::kForWrite, true) != Zcad::eOk) return;
    if (object->isErased() != (saving != 0)) object->erase(saving != 0);
    object->close();
}

/* ---- the pick definition ---- */

int CreatePickImage(Ztil::Image*& image, ZcDbObjectId mainDef, double mmPerPixel[2], int* units) {
    // Makes an empty bitonal picture with the pixel size of the main image and hands back the main
    // definition's resolution and units. Returns 1 with a picture the caller owns, or 0 with image
    // left as it was.
    ZcDbRasterImageDef* def = nullptr;
    if (zcdbOpenObject(def, mainDef, ZcDb::kForWrite) != Zcad::eOk) {
        zcutPrintf(L" Can't open image def\n");
        return 0;
    }
    // Read before the picture is opened, so that restoreResolution can put the same values back
    // should opening have altered them.
    ZcGeVector2d resolution = def->resolutionMMPerPixel();
    mmPerPixel[0] = resolution.x;
    mmPerPixel[1] = resolution.y;
    *units = def->resolutionUnits();
    ZcGeVector2d size = def->size();
    Ztil::Image* main = nullptr;
    if (def->openImage(main) != Zcad::eOk || !main) {
        def->close();
        zcutPrintf(L" Can't open image (IeImg)\n");
        return 0;
    }
    Ztil::ImagePixel paper = main->clearColor();
    paper.setValue(0);
    def->closeImage();
    restoreResolution(def, resolution);
    def->close();
    Ztil::BitonalModel model;
    // A bitonal pixel whatever the main picture's clear colour was made of.
    Ztil::ImagePixel zero(model.bitsPerPixel(), paper.value());
    // The picture is made filled with the clear pixel: clearing it again would write every
    // byte of an A0 sheet once more while the user waits for the activation.
    auto* made =
        new (std::nothrow) Ztil::Image(Ztil::Size((int)size.x, (int)size.y), model, zero, 5);
    if (!made) return 0;
    try {
        if (!made->isValid()) {
            delete made;
            return 0;
        }
        made->setClearColor(zero);
    } catch (const Ztil::ZTILException& e) {
        // The exception text is a narrow string inside a wide format, hence %hs.
        zcutPrintf(L"\n\n %hs\n", e.what());
        delete made;
        return 0;
    }
    image = made;
    return 1;
}

// Replaces the pick definition: the old one goes first, since AddPickDef needs the entry free,
// then a blank picture is made, wrapped in a definition and stored. Returns 1 on success.
int IsmCreatePickDef() {
    CIsmState* state = GetIsmState();
    GcDefDictionary dictionary;
    ZcDbRasterImageDefReactor::setEnable(false);
    // The destructor switches the reactors on again at each of the returns below.
    struct EnableOnExit {
        ~EnableOnExit() { ZcDbRasterImageDefReactor::setEnable(true); }
    } enableOnExit;
    ZcDbObjectId old = state->GetPickDef();
    if (!old.isNull()) {
        // The state forgets the old id before the removal starts, so a failure halfway leaves no
        // id of a definition that may be gone.
        state->SetPickDef(ZcDbObjectId());
        if (!dictionary.RemoveImageDefEntry(old) || !EraseDbObject(old)) return 0;
    } else if (!dictionary.IsmRemovePickDef()) {
        return 0;
    }
    Ztil::Image* image = nullptr;
    double mmPerPixel[2] = {0, 0};
    int units = 0;
    if (!CreatePickImage(image, state->GetImageDef(), mmPerPixel, &units)) return 0;
    auto* def = new (std::nothrow) ZcDbRasterImageDef;
    if (!def) {
        delete image;
        return 0;
    }
    Zcad::ErrorStatus es = def->setResolutionMMPerPixel(ZcGeVector2d(mmPerPixel[0], mmPerPixel[1]));
    if (es != Zcad::eOk)
        zcutPrintf(L"\nError setResolutionMMPerPixel: %s", zcadErrorStatusText(es));
    def->setResolutionUnits((ZcDbRasterImageDef::Units)units);
    // Until this succeeds the picture is still ours, so both objects are deleted on failure.
    // Afterwards deleting the definition frees the picture as well.
    if (def->setImage(image) != Zcad::eOk) {
        zcutPrintf(L"Error: Could not set the image in the def.\n");
        delete def;
        delete image;
        return 0;
    }
    ZcDbObjectId id;
    if (!dictionary.AddPickDef(def, id)) {
        delete def; // it owns the picture
        return 0;
    }
    // AddPickDef closed the definition, so it is opened again by id to set resolution and units on
    // the stored object.
    ZcDbRasterImageDef* stored = nullptr;
    if (zcdbOpenObject(stored, id, ZcDb::kForWrite) != Zcad::eOk) {
        zcutPrintf(L" Can't open image def\n");
        return 0;
    }
    stored->setResolutionMMPerPixel(ZcGeVector2d(mmPerPixel[0], mmPerPixel[1]));
    stored->setResolutionUnits((ZcDbRasterImageDef::Units)units);
    stored->close();
    // Set last, so the state names a finished definition only. After an earlier failure it stays
    // null, and the next call clears any stored entry by name through IsmRemovePickDef.
    state->SetPickDef(id);
    return 1;
}

/* ---- the pick entity ---- */

int IsmCreateImageEntityPlain(ZcDbObjectId* entity, ZcDbObjectId def) {
    // Returns 0 on success, 20 when memory runs out, otherwise the host's status; most neighbours
    // here return 1 for success.
    auto* image = new (std::nothrow) ZcDbRasterImage;
    if (!image) return 20;
    Zcad::ErrorStatus es = image->setImageDefId(def);
    if (es == Zcad::eOk) es = (Zcad::ErrorStatus)AppendEntityToSpace(image, 0, entity);
    // An entity that was not appended has no owner and is deleted; an appended one is only closed.
    if (es != Zcad::eOk) {
        delete image;
        return es;
    }
    image->close();
    return 0;
}

// Gives the pick entity the main image's origin and both side vectors, so that the two pictures
// cover each other pixel for pixel. An orientation the host refuses is reported, but the result is
// still 1.
int CopyPickAttributes(ZcDbObjectId pickId, ZcDbObjectId mainId, int colourIndex) {
    ZcDbRasterImage* main = nullptr;
    if (zcdbOpenObject(main, mainId, ZcDb::kForRead, true) != Zcad::eOk) {
        zcutPrintf(L" Can't open main image to read attributes\n");
        return 0;
    }
    ZcGePoint3d origin;
    ZcGeVector3d u, v;
    main->getOrientation(origin, u, v);
    main->close();
    ZcDbRasterImage* pick = nullptr;
    if (zcdbOpenObject(pick, pickId, ZcDb::kForWrite, true) != Zcad::eOk) {
        zcutPrintf(L" Can't open pick image to change attributes\n");
        return 0;
    }
    pick->setColorIndex((int16_t)colourIndex);
    // Transparent, so that the main image shows through the clear pixels.
    pick->setDisplayOpt(ZcDbRasterImage::kTransparent, true);
    pick->setDisplayOpt(ZcDbRasterImage::kClip, false);
    if (!pick->setOrientation(origin, u, v)) zcutPrintf(L" Can't set pick image attributes.  \n");
    pick->close();
    return 1;
}

// Opens the definition for write, so no caller may hold it open. A reactor that is not attached,
// or whose removal is refused, still gives 1; 0 means the definition could not be opened.
int RemoveDefReactor(ZcDbObjectId defId, ZcDbObjectId reactor) {
    ZcDbRasterImageDef* def = nullptr;
    Zcad::ErrorStatus es = zcdbOpenObject(def, defId, ZcDb::kForWrite);
    if (es != Zcad::eOk) {
        zcutPrintf(L" Cannot open image def: %s\n", zcadErrorStatusText(es));
        return 0;
    }
    if (def->hasPersistentReactor(reactor)) {
        es = def->removePersistentReactor(reactor);
        if (es != Zcad::eOk)
            zcutPrintf(L"\n Cannot remove def reactor: %s\n", zcadErrorStatusText(es));
    }
    def->close();
    return 1;
}

// Needs the definition made by IsmCreatePickDef. The entity comes first because the reactor is
// attached for it, and the state switches to mode 2 and the new draw target only once both exist.
int IsmShowPickImage(int colourIndex) {
    CIsmState* state = GetIsmState();
    ZcDbObjectId entity;
    if (IsmCreateImageEntityPlain(&entity, state->GetPickDef()) != 0) return 0;
    ZcDbObjectId reactor;
    if (IsmAttachDefReactor(&reactor, state->GetPickDef(), entity) != Zcad::eOk) return 0;
    // Kept because IsmHidePickImage needs this id to detach and erase the reactor.
    bridgeWork().pickReactorId = reactor;
    CopyPickAttributes(entity, state->GetImageEntity(), colourIndex);
    state->SetPickEntity(entity);
    state->SetMode(2);
    state->SetDrawTarget(entity);
    ZcDbObjectId main = state->GetImageEntity();
    SetRelativeDrawOrder(&entity, &main);
    return 1;
}

// Undoes IsmShowPickImage but keeps the pick definition, only clearing its picture. Here 0 is the
// good result, also when there was no pick entity; 1 means a remaining reactor could not be
// erased.
int IsmHidePickImage() {
    CIsmState* state = GetIsmState();
    IsmClearImageDef(state->GetPickDef());
    state->SetMode(1);
    state->SetDrawTarget(state->GetImageEntity());
    int result = 0;
    ZcDbObjectId pick = state->GetPickEntity();
    if (!pick.isNull()) {
        // Detached while the entity still exists, so the definition keeps no link to a reactor
        // about to go.
        RemoveDefReactor(state->GetPickDef(), bridgeWork().pickReactorId);
        EraseDbObject(pick);
        // The host erases an image's definition reactor with the image; erasing it again
        // would be refused.
        ZcDbObject* reactor = nullptr;
        if (zcdbOpenObject(reactor, bridgeWork().pickReactorId, ZcDb::kForRead, true) ==
            Zcad::eOk) {
            bool erased = reactor->isErased();
            // Closed before EraseDbObject, which opens the same object for write.
            reactor->close();
            if (!erased) result = EraseDbObject(bridgeWork().pickReactorId) ? 0 : 1;
        }
        state->SetPickEntity(ZcDbObjectId());
    }
    return result;
}

/* ---- kept without a caller ---- */

int IsmProbePickDef() {
    // Tests whether the pick definition's picture can be opened, and closes it again without
    // changing it.
    ZcDbRasterImageDef* def = nullptr;
    if (zcdbOpenObject(def, GetIsmState()->GetPickDef(), ZcDb::kForWrite) != Zcad::eOk) {
        zcutPrintf(L" Can't open pick image def\n");
        return 0;
    }
    Ztil::Image* image = nullptr;
    if (def->openImage(image) != Zcad::eOk || !image) {
        def->close();
        zcutPrintf(L" Can't open image (IeImg)\n");
        return 0;
    }
    def->closeImage();
    def->close();
    return 1;
}

int IsmDropPickDef() {
    CIsmState* state = GetIsmState();
    ZcDbObjectId def = state->GetPickDef();
    // Leaves before the reactors are switched off, so nothing has to be switched on again.
    if (def.isNull()) return 0;
    ZcDbRasterImageDefReactor::setEnable(false);
    state->SetPickDef(ZcDbObjectId());
    GcDefDictionary dictionary;
    // The definition is erased only if its dictionary entry was removed first.
    int done = dictionary.RemoveImageDefEntry(def) && EraseDbObject(def) ? 1 : 0;
    ZcDbRasterImageDefReactor::setEnable(true);
    return done;
}

// Returns the host's status, not the 1 or 0 of RemoveDefReactor. A reactor that is not attached
// leaves the status of the successful open.
int RemoveEntityReactor(ZcDbObjectId entity, ZcDbObjectId reactor) {
    ZcDbRasterImage* image = nullptr;
    Zcad::ErrorStatus es = zcdbOpenObject(image, entity, ZcDb::kForWrite);
    if (es != Zcad::eOk) {
        zcutPrintf(L" Can't open image to remove reactor\n");
        return es;
    }
    if (image->hasPersistentReactor(reactor)) es = image->removePersistentReactor(reactor);
    image->close();
    return es;
}

namespace {

// The drag moves by the cursor point: it goes into the translation column.
int dragPickSampler(zds_point point, zds_matrix matrix) {
    // A cursor at (5, 2, 0) puts 5, 2 and 0 into the fourth column of rows 0 to 2; the rest of the
    // matrix stays as the host passed it.
    for (int i = 0; i < 3; i++)
        matrix[i][3] = point[i];
    return RTNORM;
}

} // namespace

// Drags a selection set holding just the pick entity and returns the drag's result code. The end
// point is not used, so the entity itself is not moved here.
int IsmDragPickImage() {
    zds_name entity, set;
    if (zcdbGetZdsName(entity, GetIsmState()->GetPickEntity()) != Zcad::eOk ||
        zcedSSAdd(entity, nullptr, set) != RTNORM)
        return RTERROR;
    zds_point at;
    int rc = zcedDragGen(set, L"Test drag: ", 0, dragPickSampler, at);
    // Freed whatever the drag returned, before the code is passed on.
    zcedSSFree(set);
    return rc;
}
