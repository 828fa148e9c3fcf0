/*
 * imageattach.cpp - attaching raster files as image definitions and entities, the automatic
 * attach, the viewer hand-over and removing definitions.
 */
#include "imageattach.h"
#include "imagepages.h"
#include "bridge/bridge.h"
#include "imageattr.h"
#include "imageres.h"
#include "bridge/promptids.h"
#include "frame/lifecycle.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "interact/cadservices.h"
#include "interact/input.h"
#include "interact/promptids.h"
#include "zcdbtables.h"
#include "zced.h"
#include "zwcommdlg.h"
#include "frame/framestate.h"

#include <cmath>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <unistd.h>
#include <vector>

// Attaches raster files to the drawing and takes them out again. An attach runs in a fixed order:
// the file becomes a loaded definition in the image dictionary, an image entity in model space
// refers to that definition, and a reactor links the two so that the entity can later be found
// from the definition. A single path, the drawing's own name and the registry values left by the
// viewer all feed this one chain, with scale, layer and colour read from the current image record.
// The lower steps answer a host status where eOk is success, while the attach functions above them
// answer 1 for success and 0 for failure.
const wchar_t* const kViewerHandOverKey = L"Software\\ZEL\\ZELFileViewer\\Images";

namespace {

// A name buffer handed down to storeDefinition must hold this many characters, because the base
// name and its suffix are written up to this limit.
constexpr int kNameChars = 2048;
constexpr int kPathChars = 1024;
// This and the other status numbers below travel in the same int as the host's Zcad::ErrorStatus,
// so callers can rely only on the comparison with eOk.
constexpr int kNoDatabaseStatus = 124;
constexpr int kImageFullStatus = 14;
constexpr int kNoDefinitionStatus = 15;
constexpr int kNotLoadedStatus = 3;
constexpr int kNoEntityStatus = 20;
constexpr int kMaxHandOverImages = 100; // values Image1..Image99
// A handed-over text of three characters or fewer is not attached and ends the hand-over loop.
constexpr int kMinHandOverPath = 4;
constexpr double kMmPerInch = 25.4;
constexpr double kUnstatedDpi = 200;

// The resolution of a file that states none in a unit (or only the ratio of its axes): the
// configured one, else the usual scan's.  Without it the host would take a pixel as a drawing
// unit, a millimetre or an inch a pixel.
double DefaultDpi() {
    const ImageRecord* image = frame().curImage;
    double dpi = image ? image->configuredDpi : 0;
    // A NaN fails the comparison with zero and an infinity fails isfinite, so the division in
    // GiveDefaultResolution gets a finite positive number.
    return dpi > 0 && std::isfinite(dpi) ? dpi : kUnstatedDpi;
}

// Leaves a definition alone when it states a unit and both axes are positive; otherwise both axes
// get the same resolution in inches. With no configured value that is 25.4 / 200 = 0.127 mm per
// pixel. One bad axis is enough to replace both.
void GiveDefaultResolution(ZcDbRasterImageDef* def) {
    ZcGeVector2d mm = def->resolutionMMPerPixel();
    if (def->resolutionUnits() != ZcDbRasterImageDef::kNone && mm.x > 0 && mm.y > 0) return;
    double each = kMmPerInch / DefaultDpi();
    def->setResolutionUnits(ZcDbRasterImageDef::kInch);
    def->setResolutionMMPerPixel(ZcGeVector2d(each, each));
}

bool hasSeparator(const wchar_t* path) {
    return wcschr(path, L'/') || wcschr(path, L'\\');
}

// The definition under a free name; on failure the definition is the caller's to delete.
int storeDefinition(ZcDbRasterImageDef* def, const wchar_t* path, wchar_t* name,
                    ZcDbObjectId* defId) {
    ZcDbDatabase* db = zcdbHostApplicationServices()->workingDatabase();
    if (!db) return kNoDatabaseStatus;
    // The dictionary is created on demand, so the first image of a drawing needs no preparation by
    // the caller.
    ZcDbObjectId dictId = ZcDbRasterImageDef::imageDictionary(db);
    if (dictId.isNull()) {
        Zcad::ErrorStatus es = ZcDbRasterImageDef::createImageDictionary(db, dictId);
        if (es != Zcad::eOk) return es;
    }
    ZcDbDictionary* dict = nullptr;
    Zcad::ErrorStatus es = zcdbOpenObject(dict, dictId, ZcDb::kForWrite);
    if (es != Zcad::eOk) return es;
    wchar_t base[kNameChars] = {};
    // An empty suggestion and the text BADFILENAME both count as no suggestion. The base is
    // emptied before the fallback because MakeImageDefName leaves its output untouched when it
    // finds no usable name.
    if (ZcDbRasterImageDef::suggestName(dict, path, base, kNameChars) != Zcad::eOk || !base[0] ||
        wcscmp(base, L"BADFILENAME") == 0) {
        base[0] = 0;
        MakeImageDefName(base, path);
    }
    // The suffix replaces the one before, always after the same base name.
    size_t baseLength = wcslen(base);
    wcscpy(name, base);
    // If "scan" is taken, the loop tries "scan_1", then "scan_2", and not "scan_1_2", since each
    // suffix is written at baseLength. It gives up after kDefNameSuffixes suffixes, or at once for
    // a taken base of 2044 characters or more, which leaves too little room for a suffix.
    for (int n = 1; dict->has(name); n++) {
        if (n > kDefNameSuffixes || baseLength + 4 >= (size_t)kNameChars) {
            dict->close();
            return kImageFullStatus;
        }
        swprintf(name + baseLength, kNameChars - baseLength, L"_%d", n);
    }
    // On success the database owns the definition, which is still open, so the caller must close
    // it and must not delete it.
    es = dict->setAt(name, def, *defId);
    dict->close();
    return es;
}

} // namespace

// Takes the file name without folder and extension and turns each character that is not a letter
// or digit into an underscore: "/scans/site plan-2.tif" gives "site_plan_2". The name is cut to
// kDefNameChars before the last dot is looked for. The answer is 0, with the output unchanged, for
// a path ending in a separator or a name such as ".tif" that has nothing before its dot.
int MakeImageDefName(wchar_t* name, const wchar_t* path) {
    const wchar_t* start = wcsrchr(path, L'\\');
    if (!start) start = wcsrchr(path, L'/');
    start = start ? start + 1 : path;
    if (!*start) return 0;
    wchar_t part[kDefNameChars + 1] = {};
    wcsncpy(part, start, kDefNameChars);
    if (wchar_t* dot = wcsrchr(part, L'.')) *dot = 0;
    if (!part[0]) return 0;
    for (wchar_t* c = part; *c; c++)
        if (!iswalnum(*c)) *c = L'_';
    wcscpy(name, part);
    return 1;
}

// Loads the file into a new definition and stores it under a free name, which comes back in name.
// The size, unit and resolution outputs are written only on success. Until storeDefinition
// succeeds the unique_ptr owns the definition, so each early return deletes it.
int IsmCreateImageDef(wchar_t* name, ZcDbObjectId* defId, const wchar_t* path, double* width,
                      double* height, int* units, double mmPerPixel[2]) {
    std::unique_ptr<ZcDbRasterImageDef> def(new (std::nothrow) ZcDbRasterImageDef);
    if (!def) return kNoDefinitionStatus;
    Zcad::ErrorStatus es = def->setSourceFileName(path);
    // Only a bare file name gets a second try, joined to the current directory; a path with a
    // separator keeps the host's first refusal.
    if (es != Zcad::eOk && !hasSeparator(path)) {
        wchar_t folder[kPathChars] = {};
        char cwd[kPathChars];
        wchar_t wide[kPathChars];
        // The room left for the directory beside the slash and the file name: a 24-character name
        // leaves 1024 - 24 - 1 = 999.
        int room = kPathChars - (int)wcslen(path) - 1;
        if (room > 1 && getcwd(cwd, sizeof cwd) && AnsiToWide(cwd, wide, room))
            swprintf(folder, kPathChars, L"%ls/%ls", wide, path);
        if (folder[0]) es = def->setSourceFileName(folder);
    }
    if (es != Zcad::eOk) {
        zcutPrintf(L"%s\n", GetPrompt(kPromptCannotLoadRaster));
        return es;
    }
    // An exception from the host while it searches or loads becomes the same message and status as
    // an ordinary load failure, so callers need no handler for it.
    try {
        std::wstring active = def->searchForActivePath();
        if (active.empty() || def->setActiveFileName(active.c_str()) != Zcad::eOk ||
            def->load() != Zcad::eOk) {
            zcutPrintf(L"%s\n", GetPrompt(kPromptCannotLoadRaster));
            return kNotLoadedStatus;
        }
        // Must come before the definition is stored and its resolution read back below, because
        // the entity's size in the drawing is computed from those values.
        GiveDefaultResolution(def.get());
        EnsureImageDefUnits(def.get());
    } catch (...) {
        zcutPrintf(L"%s\n", GetPrompt(kPromptCannotLoadRaster));
        return kNotLoadedStatus;
    }
    es = (Zcad::ErrorStatus)storeDefinition(def.get(), path, name, defId);
    if (es != Zcad::eOk) return es;
    // Ownership is given up only after the store succeeded. The values are read before close,
    // after which the pointer must not be used.
    ZcDbRasterImageDef* stored = def.release(); // the database's now
    *width = stored->size().x;
    *height = stored->size().y;
    *units = stored->resolutionUnits();
    mmPerPixel[0] = stored->resolutionMMPerPixel().x;
    mmPerPixel[1] = stored->resolutionMMPerPixel().y;
    stored->close();
    return Zcad::eOk;
}

// On success the entity is in the database but still open, and the caller closes it. On failure it
// still belongs to the caller, who has to delete it.
int AppendEntityToSpace(ZcDbEntity* entity, int paperSpace, ZcDbObjectId* id) {
    ZcDbDatabase* db = zcdbHostApplicationServices()->workingDatabase();
    if (!db) return kNoDatabaseStatus;
    ZcDbBlockTable* table = nullptr;
    Zcad::ErrorStatus es = db->getBlockTable(table, ZcDb::kForRead);
    if (es != Zcad::eOk) return es;
    ZcDbBlockTableRecord* space = nullptr;
    es = table->getAt(paperSpace ? L"*Paper_Space" : ZCDB_MODEL_SPACE, space, ZcDb::kForWrite);
    // Closed before the status is tested, so the table is not left open when the space record
    // cannot be opened.
    table->close();
    if (es != Zcad::eOk) return es;
    es = space->appendZcDbEntity(*id, entity);
    space->close();
    return es;
}

// Places an image of the definition in model space and returns its id. The insertion array is both
// input and output: for a turned image it comes back moved to the image's own origin, so a caller
// that needs the requested point must keep a copy. An orientation the host refuses is reported,
// but the entity stays and the result is still eOk.
int IsmCreateImageEntity(ZcDbObjectId* entityId, ZcDbObjectId def, double width, double height,
                         int units, const double mmPerPixel[2], double insertion[2],
                         const double scale[2], double angle, int colourIndex, int keepColour,
                         int inchMode, const wchar_t* layer) {
    auto* image = new (std::nothrow) ZcDbRasterImage;
    if (!image) return kNoEntityStatus;
    Zcad::ErrorStatus es = image->setImageDefId(def);
    if (es == Zcad::eOk) es = (Zcad::ErrorStatus)AppendEntityToSpace(image, 0, entityId);
    if (es != Zcad::eOk) {
        // The entity did not reach the database on either failing path, so it is deleted here
        // rather than closed.
        delete image;
        return es;
    }
    // Each axis at its own resolution, so that a file with unequal ones keeps its shape.
    double dpi = ImagePixelsPerDrawingUnit(units, mmPerPixel[0], inchMode);
    // A missing vertical resolution falls back to the horizontal one, which also keeps the divisor
    // below from resting on a zero.
    double dpiY =
        mmPerPixel[1] > 0 ? ImagePixelsPerDrawingUnit(units, mmPerPixel[1], inchMode) : dpi;
    // The vectors span the full image, not one pixel: 4000 pixels at 200 pixels per drawing unit
    // and scale 1 give a width of 20 units.
    ZcGeVector3d u(width / dpi * scale[0], 0, 0), v(0, height / dpiY * scale[1], 0);
    if (angle != 0) {
        double c = std::cos(angle), s = std::sin(angle);
        u = ZcGeVector3d(u.x * c - u.y * s, u.x * s + u.y * c, 0);
        v = ZcGeVector3d(v.x * c - v.y * s, v.x * s + v.y * c, 0);
        // The given point stays the lower-left corner of the turned image's box.
        for (double component : {u.x, v.x})
            if (component < 0) insertion[0] += std::fabs(component);
        // With sides of 20 by 10 turned a quarter left, u becomes (0, 20) and v becomes (-10, 0).
        // The origin therefore moves 10 to the right, and the box again starts at the requested
        // point.
        for (double component : {u.y, v.y})
            if (component < 0) insertion[1] += std::fabs(component);
    }
    if (!image->setOrientation(ZcGePoint3d(insertion[0], insertion[1], 0), u, v))
        zcutPrintf(L"%s\n", GetPrompt(kPromptNotPlaced));
    if (!keepColour) image->setColorIndex((int16_t)colourIndex);
    image->setDisplayOpt(ZcDbRasterImage::kTransparent, true);
    image->setShowClipped(false);
    if (layer && layer[0]) image->setLayer(layer);
    image->close();
    return Zcad::eOk;
}

// Sets the drawing-wide unit of raster images, writing it only when it differs. Answers 1, or 0
// when the variables cannot be opened.
int SetRasterUserScale(int units) {
    // The read open only finds out whether the drawing already had these variables. It is closed
    // before the write open, and afterwards the pointer is tested for null but not followed.
    ZcDbRasterVariables* existing = ZcDbRasterVariables::openRasterVariables(ZcDb::kForRead);
    if (existing) existing->close();
    ZcDbRasterVariables* vars = ZcDbRasterVariables::openRasterVariables(ZcDb::kForWrite);
    if (!vars) {
        zcutPrintf(L"pRasterVariables is NULL\n");
        return 0;
    }
    if (vars->userScale() != units) vars->setUserScale((ZcDbRasterImageDef::Units)units);
    // Variables made here take the image quality every drawing load sets, so that a drawing
    // saved with its first image opens again unchanged.
    if (!existing) vars->setImageQuality(ZcDbRasterVariables::kImageQualityDraft);
    vars->close();
    return 1;
}

// Builds the link in both directions: the reactor is owned by the entity, the entity stores the
// reactor's id, and the definition lists it as a persistent reactor. IsmEraseEntitiesOfDef follows
// this chain from definition to entity.
int IsmAttachDefReactor(ZcDbObjectId* reactorId, ZcDbObjectId def, ZcDbObjectId entityId) {
    // Reactors are switched off while the link is half built. A return added between here and the
    // matching call at the end would leave them off for the session.
    ZcDbRasterImageDefReactor::setEnable(false);
    ZcDbRasterImage* entity = nullptr;
    Zcad::ErrorStatus es = zcdbOpenObject(entity, entityId, ZcDb::kForWrite);
    if (es == Zcad::eOk) {
        auto* reactor = new ZcDbRasterImageDefReactor;
        es = entity->database()->addZcDbObject(*reactorId, reactor);
        if (es == Zcad::eOk) {
            reactor->setOwnerId(entityId);
            reactor->close();
            es = entity->setReactorId(*reactorId);
        } else {
            // The database refused the reactor, so nobody else owns it.
            delete reactor;
        }
        entity->close();
    }
    if (es == Zcad::eOk) {
        ZcDbRasterImageDef* d = nullptr;
        es = zcdbOpenObject(d, def, ZcDb::kForWrite);
        if (es == Zcad::eOk) {
            es = d->addPersistentReactor(*reactorId);
            d->close();
        }
    }
    ZcDbRasterImageDefReactor::setEnable(true);
    return es;
}

// Runs the whole chain and answers 1 only if each of definition, entity and reactor succeeded. A 0
// does not mean that the drawing is unchanged: a definition stored before the entity failed stays
// in the dictionary, and an entity whose reactor failed stays in model space.
int IsmAttachImage(wchar_t* name, const wchar_t* path, double insertion[2], const double scale[2],
                   double angle, double dataAngle, int colourIndex, int keepColour, int inchMode,
                   ZcDbObjectId* entity, const wchar_t* layer) {
    ZcDbObjectId def;
    double width = 0, height = 0, mm[2] = {0, 0};
    int units = 0;
    if (IsmCreateImageDef(name, &def, path, &width, &height, &units, mm) != Zcad::eOk) return 0;
    // A definition without a unit sets the user scale to 0; otherwise inchMode 1 selects inches
    // and other values millimetres.
    SetRasterUserScale(units == 0      ? 0
                       : inchMode == 1 ? ZcDbRasterImageDef::kInch
                                       : ZcDbRasterImageDef::kMillimeter);
    MarkRotatedImageDefModified(def, dataAngle);
    if (IsmCreateImageEntity(entity, def, width, height, units, mm, insertion, scale, angle,
                             colourIndex, keepColour, inchMode, layer) != Zcad::eOk) {
        zcutPrintf(L"Image attached but no entity created\n");
        return 0;
    }
    ZcDbObjectId reactor;
    return IsmAttachDefReactor(&reactor, def, *entity) == Zcad::eOk ? 1 : 0;
}

// Attaches unrotated with the scale of the current image record, which must exist, and reports the
// outcome on the command line. A warning box appears as well only when showBox is exactly 1. The
// definition's name is remembered for LastAttachedDefName only after success.
int IsmAttachImageFile(const wchar_t* path, int showBox, ZcDbObjectId* entity,
                       const double insertion[2], const wchar_t* layer, int colour) {
    const ImageRecord& image = *frame().curImage;
    int inchMode = 1;
    double factor = image.configuredScale;
    // For units 2 the configured scale is divided by 25.4, so a scale of 25.4 gives a factor of 1.
    if (image.units == 2) {
        inchMode = 0;
        factor = image.configuredScale / kMmPerInch;
    }
    const double scale[2] = {factor, factor};
    CreateLayer(layer, colour);
    wchar_t name[kNameChars] = L"image";
    // A copy, because the chain below takes a writable point while the caller's is const.
    double point[2] = {insertion[0], insertion[1]};
    // The 1 after the colour index keeps the entity's own colour, so the 3 is not applied; the
    // colour argument of this method goes to the layer.
    if (IsmAttachImage(name, path, point, scale, 0, 0, 3, 1, inchMode, entity, layer)) {
        zcutPrintf(GetPrompt(kPromptAttached), L"", name);
        zcutPrintf(L"\n%s\n", path);
        int pages = ImageFilePageCount(path);
        if (pages > 1) {
            zcutPrintf(GetPrompt(kPromptManyPagesAttached), path, pages);
            zcutPrintf(L"\n");
        }
        wcscpy(session().lastAttachedDefName, name);
        return 1;
    }
    zcutPrintf(GetPrompt(kPromptAttachFailed), path);
    zcutPrintf(L"\n");
    if (showBox == 1) ShowWarningBox(GetPrompt(kPromptAttachFailedBox));
    return 0;
}

int IsmAttachWithRecord(const wchar_t* path, const wchar_t* layer) {
    ZcDbObjectId entity;
    const double origin[2] = {0, 0};
    return IsmAttachImageFile(path, 1, &entity, origin, layer, frame().curImage->imageColor);
}

const wchar_t* LastAttachedDefName() {
    return session().lastAttachedDefName;
}

// Attaches the file and makes it the active, loaded image. If activation or loading fails, the
// state is reset and 0 returned, but the attached image remains in the drawing.
int IsmAttachAndActivate(const wchar_t* path, const double insertion[2]) {
    int dialogMode = IsDialogMode();
    if (!IsmHaveDrawing()) {
        if (dialogMode)
            ShowWarningBox(GetPrompt(kPromptNoDrawing));
        else
            PromptText(GetPrompt(kPromptNoDrawing));
        return 0;
    }
    // The point becomes the record's insertion point, which later placements read.
    if (!std::isfinite(insertion[0]) || !std::isfinite(insertion[1])) {
        PromptText(GetPrompt(kPromptNotPlaced));
        return 0;
    }
    ZcDbObjectId entity;
    const ImageRecord& image = *frame().curImage;
    if (!IsmAttachImageFile(path, dialogMode, &entity, insertion, image.layerName,
                            image.imageColor) ||
        entity.isNull())
        return 0;
    // Every activation ends the previous one first.
    IsmDeactivate();
    if (IsmActivateImage(entity)) {
        // The record is fetched through frame() again after activation, and its point is set
        // before the load.
        frame().curImage->insertionPoint = GeoPoint{insertion[0], insertion[1]};
        if (IsmLoadImage(dialogMode)) return 1;
    }
    IsmResetState();
    return 0;
}

// Looks beside the drawing for a raster of the same name and attaches the first match. The buffer
// name must hold 1024 characters and extension 10; the list of extensions ends with a null
// pointer. Answers 0 only when the drawing has no readable or saved name; finding no file, finding
// it attached already and a failed attach all give 1.
int IsmAutoAttachDrawingRaster(wchar_t* name, wchar_t* extension, wchar_t** extensions, void*) {
    if (!GetStringVariable(GetPrompt(kPromptDrawingNameVar), name, kPathChars)) return 0;
    if (wcscasecmp(name, GetPrompt(kPromptUnsavedDrawingName)) == 0) return 0;
    wchar_t folder[kPathChars] = {};
    GetStringVariable(L"DWGPREFIX", folder, kPathChars);
    if (wchar_t* dot = wcsrchr(name, L'.')) *dot = 0;
    wchar_t found[kPathChars] = {};
    bool ok = false;
    for (int i = 0; !ok && extensions && extensions[i]; i++) {
        wchar_t candidate[2 * kPathChars + 16];
        // For folder "/proj/", drawing "plan.dwg" and extension ".tif" the candidate is
        // "/proj/plan.tif". The order of the list decides when several files exist.
        swprintf(candidate, std::size(candidate), L"%ls%ls%ls", folder, name, extensions[i]);
        ok = zcedFindFile(candidate, found, kPathChars) == RTNORM;
    }
    if (!ok) return 1;
    ZcDbDatabase* db = zcdbHostApplicationServices()->workingDatabase();
    ZcDbObjectId dictId = db ? ZcDbRasterImageDef::imageDictionary(db) : ZcDbObjectId();
    ZcDbDictionary* dict = nullptr;
    if (!dictId.isNull() && zcdbOpenObject(dict, dictId, ZcDb::kForRead) == Zcad::eOk) {
        bool attached = false;
        std::unique_ptr<ZcDbDictionaryIterator> it(dict->newIterator());
        for (; it && !it->done() && !attached; it->next()) {
            ZcDbRasterImageDef* def = nullptr;
            if (zcdbOpenObject(def, it->objectId(), ZcDb::kForRead) != Zcad::eOk) continue;
            // Only loaded definitions count, so an unloaded definition of the same file does not
            // prevent the attach.
            attached = def->isLoaded() && def->sourceFileName() &&
                       ComparePathParts(def->sourceFileName(), found, 0, 1, 1) == 1;
            def->close();
        }
        // Has to be closed before attaching, since storeDefinition opens the same dictionary for
        // writing.
        dict->close();
        if (attached) return 1;
    }
    const wchar_t* dot = wcsrchr(found, L'.');
    wcsncpy(extension, dot ? dot : L"", 9);
    extension[9] = 0;
    // From here name no longer holds the drawing's name but the full path of the raster that was
    // found.
    wcscpy(name, found);
    ZcDbObjectId entity;
    const double origin[2] = {0, 0};
    const ImageRecord& image = *frame().curImage;
    if (IsmAttachImageFile(found, 0, &entity, origin, image.layerName, image.imageColor) &&
        image.activateOnAttach == 1)
        IsmActivateChosenImage(0, entity);
    return 1;
}

CZelRegistryFileViewer::~CZelRegistryFileViewer() {
    if (m_key) RegCloseKey(m_key);
}

// Opens the key on first use and keeps it until the destructor. A failed open is not remembered,
// so the next call tries again. The right to set values is requested because TakeImage deletes
// them.
bool CZelRegistryFileViewer::OpenViewerHandOverKey() {
    if (!m_key) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kViewerHandOverKey, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                          &key) == ERROR_SUCCESS)
            m_key = key;
    }
    return m_key != nullptr;
}

bool CZelRegistryFileViewer::ReadValue(const wchar_t* name, std::wstring* text) {
    if (!OpenViewerHandOverKey()) return false;
    DWORD type = 0, bytes = 0;
    if (RegQueryValueExW(m_key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    // The first query gave only the size. The extra zeroed element ends the text even if the value
    // was stored without a terminator; 10 bytes give 6 elements.
    std::vector<wchar_t> buffer(bytes / 2 + 1, 0);
    if (RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &bytes) != ERROR_SUCCESS)
        return false;
    *text = buffer.data();
    return true;
}

bool CZelRegistryFileViewer::DeleteValue(const wchar_t* name) {
    return OpenViewerHandOverKey() && RegDeleteValueW(m_key, name) == ERROR_SUCCESS;
}

bool CZelRegistryFileViewer::TakeImage(int n, std::wstring* text) {
    wchar_t name[16];
    swprintf(name, 16, L"Image%d", n);
    bool read = ReadValue(name, text);
    // Deleted whether or not it could be read, so that the same entry is not attached again at the
    // next hand-over.
    DeleteValue(name);
    return read;
}

// Takes the numbered values in order and stops at the first gap: with Image1, Image2 and Image4
// present, Image4 stays in the registry. The answer tells whether Image1 could be read, not
// whether an attach succeeded.
int IsmAttachHandedOverImages() {
    CZelRegistryFileViewer viewer;
    if (!viewer.OpenViewerHandOverKey()) return 0;
    bool firstRead = false, read = true;
    for (int i = 1; i < kMaxHandOverImages && read; i++) {
        std::wstring path;
        read = viewer.TakeImage(i, &path);
        if (i == 1) firstRead = read;
        if (!read || path.size() < (size_t)kMinHandOverPath) break;
        IsmAttachWithRecord(path.c_str(), frame().curImage->layerName);
    }
    return firstRead ? 1 : 0;
}

namespace {

// The dictionary entry of the definition (by id, or by name when the id is null) removed and
// the definition erased; the host's text of a failure on the command line.
int removeDefinition(ZcDbObjectId def, const wchar_t* name) {
    ZcDbDatabase* db = zcdbHostApplicationServices()->workingDatabase();
    ZcDbObjectId dictId = db ? ZcDbRasterImageDef::imageDictionary(db) : ZcDbObjectId();
    ZcDbDictionary* dict = nullptr;
    Zcad::ErrorStatus es =
        dictId.isNull() ? Zcad::eNullObjectId : zcdbOpenObject(dict, dictId, ZcDb::kForWrite);
    if (es != Zcad::eOk) {
        zcutPrintf(L"\n%s\n", zcadErrorStatusText(es));
        return 0;
    }
    // Removal by name also fills def with the id of the removed entry, which the open below needs.
    // The choice depends on name being non-null.
    es = name ? dict->remove(name, def) : dict->remove(def);
    dict->close();
    if (es != Zcad::eOk) {
        zcutPrintf(L"\n%s\n", zcadErrorStatusText(es));
        return 0;
    }
    ZcDbObject* object = nullptr;
    es = zcdbOpenObject(object, def, ZcDb::kForWrite);
    if (es == Zcad::eOk) {
        es = object->erase();
        object->close();
    }
    if (es != Zcad::eOk) {
        zcutPrintf(L"\n%s\n", zcadErrorStatusText(es));
        return 0;
    }
    return 1;
}

} // namespace

// Answers 1 when both the entry and the definition are gone. Image entities that refer to the
// definition are not erased here; IsmEraseEntitiesOfDef does that.
int IsmRemoveImageDef(ZcDbObjectId def) {
    return removeDefinition(def, nullptr);
}

void IsmRemoveImageDefByName(const wchar_t* name) {
    removeDefinition(ZcDbObjectId(), name);
}

// Makes sure the drawing has an image dictionary and answers 1 if it exists or was created.
int IsmEnsureImageDictionary() {
    ZcDbDatabase* db = zcdbHostApplicationServices()->workingDatabase();
    if (!db) {
        zcutPrintf(L"%s", GetPrompt(kPromptNoDatabase));
        return 0;
    }
    ZcDbDictionary* named = nullptr;
    if (db->getNamedObjectsDictionary(named, ZcDb::kForWrite) != Zcad::eOk) return 0;
    int ok = 1;
    if (!named->has(L"ACAD_IMAGE_DICT")) {
        auto* dict = new ZcDbDictionary;
        ZcDbObjectId id;
        if (named->setAt(L"ACAD_IMAGE_DICT", dict, id) == Zcad::eOk) {
            // After setAt the new dictionary belongs to the database but is still open, so it is
            // closed here; on refusal it is still ours and is deleted.
            dict->close();
        } else {
            delete dict;
            ok = 0;
        }
    }
    named->close();
    return ok;
}

// Gives the stored size of a definition; on failure the outputs keep their former values.
int IsmImageDefSize(ZcDbObjectId def, double* width, double* height) {
    ZcDbRasterImageDef* d = nullptr;
    if (zcdbOpenObject(d, def, ZcDb::kForRead) != Zcad::eOk) {
        zcutPrintf(L" Can't open image def\n");
        return 0;
    }
    *width = d->size().x;
    *height = d->size().y;
    d->close();
    return 1;
}

// Erases the definitions listed in the image dictionary. One that cannot be opened or erased is
// reported and skipped, and the answer is still 1; 0 means that the dictionary itself was missing
// or could not be opened.
int EraseDef() {
    ZcDbDatabase* db = zcdbHostApplicationServices()->workingDatabase();
    ZcDbObjectId dictId = db ? ZcDbRasterImageDef::imageDictionary(db) : ZcDbObjectId();
    ZcDbDictionary* dict = nullptr;
    if (dictId.isNull() || zcdbOpenObject(dict, dictId, ZcDb::kForRead) != Zcad::eOk) return 0;
    // The ids are copied and the dictionary closed before the first erase, so the loop does not
    // walk entries while their objects are being erased.
    std::vector<ZcDbObjectId> ids;
    for (const ZcDbDictionary::Entry& e : dict->zwEntries())
        ids.push_back(e.id);
    dict->close();
    for (ZcDbObjectId id : ids) {
        ZcDbRasterImageDef* d = nullptr;
        if (zcdbOpenObject(d, id, ZcDb::kForWrite) != Zcad::eOk) {
            zcutPrintf(L"  Couldn't open image\n");
            continue;
        }
        if (d->erase() != Zcad::eOk) zcutPrintf(L" EraseDef(): Couldn't erase image\n");
        d->close();
    }
    return 1;
}

// Goes from each reactor of the definition to its owner, erases the owner if it is a raster image,
// and returns how many were erased. The definition itself stays.
int IsmEraseEntitiesOfDef(const ZcDbRasterImageDef* def) {
    int erased = 0;
    // A copy, because erasing an image may change the definition's own list during the loop.
    const ZcDbObjectIdArray reactors = *def->reactors();
    for (int i = 0; i < reactors.length(); i++) {
        ZcDbObject* reactor = nullptr;
        if (zcdbOpenObject(reactor, reactors[i], ZcDb::kForRead) != Zcad::eOk) continue;
        ZcDbObjectId owner = reactor->ownerId();
        reactor->close();
        ZcDbRasterImage* image = nullptr;
        // The typed open fails for an owner that is not a raster image, so reactors of other kinds
        // are passed over.
        if (zcdbOpenObject(image, owner, ZcDb::kForWrite) != Zcad::eOk) continue;
        if (image->erase() == Zcad::eOk) erased++;
        image->close();
    }
    return erased;
}
