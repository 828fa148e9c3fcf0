/*
 * imageselect.cpp - counting, choosing and picking image entities; the image report.
 */
#include "imageselect.h"
#include "imagepages.h"
#include "imageattr.h"
#include "imagechooser.h"
#include "imagetable.h"
#include "imagesave.h"
#include "pixelconv.h"
#include "bridge/promptids.h"
#include "frame/imagerecord.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/utils.h"
#include "interact/cadservices.h"
#include "interact/entitywriters.h"
#include "interact/input.h"
#include "redit.h"
#include "zcdbtables.h"
#include "zced.h"
#include "ztil.h"

#include <cmath>
#include <cwchar>
#include <memory>
#include <string>

namespace {

constexpr int kSeparatorWidth = 54;
// Turns the radians of VectorDirectionAngle into the degrees the report prints.
constexpr double kRadiansToDegrees = 180 / 3.14159265358979323846;

// The working database's image dictionary opened for read; null when there is none or it
// cannot be opened (*missing tells which).
ZcDbDictionary* openImageDictionary(bool* missing) {
    ZcDbDatabase* db = zcdbHostApplicationServices()->workingDatabase();
    // Without a working database the id stays null, so that case and a drawing with no image
    // dictionary both report missing. A dictionary that exists but fails to open leaves missing
    // false. The caller closes a dictionary it gets.
    ZcDbObjectId id = db ? ZcDbRasterImageDef::imageDictionary(db) : ZcDbObjectId();
    *missing = id.isNull();
    ZcDbDictionary* dict = nullptr;
    if (!id.isNull() && zcdbOpenObject(dict, id, ZcDb::kForRead) != Zcad::eOk) dict = nullptr;
    return dict;
}

// Calls visit(key, definition) for every definition of the dictionary that opens (loaded
// ones only when asked).
template <class Visit> void forEachDefinition(ZcDbDictionary* dict, bool onlyLoaded, Visit visit) {
    // The definition is open for read only while visit runs and is closed here, so a visitor must
    // neither close it nor keep the pointer. A visitor that needs the definition later keeps the
    // id.
    std::unique_ptr<ZcDbDictionaryIterator> it(dict->newIterator());
    for (; it && !it->done(); it->next()) {
        ZcDbRasterImageDef* def = nullptr;
        // An entry that does not open is skipped without a message, and the walk goes on with the
        // next one.
        if (zcdbOpenObject(def, it->objectId(), ZcDb::kForRead) != Zcad::eOk) continue;
        if (!onlyLoaded || def->isLoaded()) visit(it->name(), it->objectId(), def);
        def->close();
    }
}

// The image entity owning the reactor when it counts: on an unlocked layer, not erased, in
// model space.
bool usableEntity(ZcDbObjectId reactorId, ZcDbObjectId modelSpace, ZcDbObjectId* entity) {
    ZcDbObject* reactor = nullptr;
    // The id comes from the definition's reactor list, which can also hold objects that do not
    // stand for an image entity. The class test below sorts those out before the owner is taken
    // for an entity.
    if (zcdbOpenObject(reactor, reactorId, ZcDb::kForNotify) != Zcad::eOk) return false;
    bool isDefReactor = reactor->isKindOf(ZcDbRasterImageDefReactor::desc());
    ZcDbObjectId owner = reactor->ownerId();
    reactor->close();
    if (!isDefReactor) return false;
    ZcDbEntity* e = nullptr;
    // The last argument lets an erased entity open too, so that its state is read from isErased
    // below.
    if (zcdbOpenObject(e, owner, ZcDb::kForRead, true) != Zcad::eOk) return false;
    bool usable = !e->isErased();
    ZcDbObject* layerObject = nullptr;
    // A layer that cannot be opened does not rule the entity out; it then counts as if unlocked.
    if (zcdbOpenObject(layerObject, e->layerId(), ZcDb::kForRead) == Zcad::eOk) {
        if (ZcDbLayerTableRecord* layer = AsLayerTableRecord(layerObject))
            usable = usable && !layer->isLocked();
        layerObject->close();
    }
    // Read while the entity is still open; the decision and the message come after it is closed.
    bool inModelSpace = e->ownerId() == modelSpace;
    e->close();
    if (!usable) return false;
    // Tested after erased and locked, so the paper space message appears only for an entity that
    // would otherwise have counted.
    if (!inModelSpace) {
        zcutPrintf(L"%s\n", GetPrompt(kPromptPaperSpaceImage));
        return false;
    }
    *entity = owner;
    return true;
}

// False also when the organisation cannot be determined, so a failed query reads the same as a
// colour image.
bool bitonalEntity(ZcDbObjectId entity) {
    int bitonal = 0;
    return IsmImageIsBitonal(&bitonal, entity) && bitonal;
}

} // namespace

// Checks the class before the cast and answers null for a null object or another class. The result
// is the same open object, so the caller still closes it once, through either pointer.
ZcDbLayerTableRecord* AsLayerTableRecord(ZcDbObject* object) {
    return object && object->isKindOf(ZcDbLayerTableRecord::desc())
               ? static_cast<ZcDbLayerTableRecord*>(object)
               : nullptr;
}

// Walks the definition's reactors and lets usableEntity map each to its image entity. The
// definition must be open. When the answer is 0, *last is left as the caller had it, so callers
// test the count before using it.
int CountUsableImageEntities(const ZcDbRasterImageDef* def, ZcDbObjectId* last) {
    ZcDbObjectId modelSpace;
    GetModelSpaceId(&modelSpace);
    int count = 0;
    ZcDbObjectId previous;
    const ZcDbObjectIdArray& reactors = *def->reactors();
    for (int i = 0; i < reactors.length(); i++) {
        ZcDbObjectId entity;
        if (!usableEntity(reactors[i], modelSpace, &entity)) continue;
        *last = entity;
        // Reactors of one entity that follow each other count once: owners A, A, B give 2, with B
        // as the last.
        if (entity != previous) count++;
        previous = entity;
    }
    return count;
}

// Adds up the usable entities of the loaded definitions, split by organisation. Both counts are
// set even on failure, but an entity id is written only when its kind was found. Two bitonal
// entities and one colour entity give counts 2 and 1 and the answer 1; no usable entity at all
// gives 0.
int CountDrawingImages(ZcDbObjectId* bitonalEntity, ZcDbObjectId* colourEntity, int* bitonalCount,
                       int* colourCount) {
    *bitonalCount = *colourCount = 0;
    bool missing = false;
    ZcDbDictionary* dict = openImageDictionary(&missing);
    if (!dict) return 0;
    forEachDefinition(dict, true, [&](const wchar_t*, ZcDbObjectId, ZcDbRasterImageDef* def) {
        bool bitonal = def->organization() == 0;
        ZcDbObjectId last;
        int n = CountUsableImageEntities(def, &last);
        // Returning here keeps an unset id from overwriting an entity found in an earlier
        // definition.
        if (n == 0) return;
        (bitonal ? *bitonalCount : *colourCount) += n;
        *(bitonal ? bitonalEntity : colourEntity) = last;
    });
    dict->close();
    return *bitonalCount + *colourCount != 0 ? 1 : 0;
}

// An answer of 1 does not mean that *entity was set. With counts 2 and 1 and bitonalFirst set, the
// call answers 1 and leaves *entity alone, so the caller has to look at the count of the kind it
// asked for.
int FindUniqueImage(ZcDbObjectId* entity, int bitonalFirst, int* bitonalCount, int* colourCount) {
    ZcDbObjectId bitonal, colour;
    if (!CountDrawingImages(&bitonal, &colour, bitonalCount, colourCount)) return 0;
    if (bitonalFirst && *bitonalCount == 1)
        *entity = bitonal;
    else if (!bitonalFirst && *colourCount == 1)
        *entity = colour;
    return 1;
}

int CountAllUsableImageEntities(int* total) {
    *total = 0;
    bool missing = false;
    ZcDbDictionary* dict = openImageDictionary(&missing);
    // A drawing without an image dictionary is a valid total of 0 and answers 1; a dictionary that
    // could not be opened answers 0.
    if (!dict) return missing ? 1 : 0;
    forEachDefinition(dict, true, [&](const wchar_t*, ZcDbObjectId, ZcDbRasterImageDef* def) {
        ZcDbObjectId last;
        *total += CountUsableImageEntities(def, &last);
    });
    dict->close();
    return 1;
}

namespace {

// The one image of the pick-first set, when it holds exactly one.
bool pickFirstImage(ZcDbObjectId* entity) {
    // The filter narrows the set to IMAGE entities, so the length tested below counts images only.
    // The list is needed just for the selection call and is released before the result is looked
    // at.
    resbuf* filter = zcutBuildList(RTDXF0, L"IMAGE", RTNONE);
    zds_name set = {0, 0};
    int rc = zcedSSGet(L"_I", nullptr, nullptr, filter, set);
    zcutRelRb(filter);
    if (rc != RTNORM) return false;
    int32_t length = 0;
    zds_name ent;
    // The tests run left to right, so the name is fetched only from a set known to hold exactly
    // one entity.
    bool one = zcedSSLength(set, &length) == RTNORM && length == 1 &&
               zcedSSName(set, 0, ent) == RTNORM && zcdbGetObjectId(*entity, ent) == Zcad::eOk;
    // Once the selection call has succeeded, the set is released whatever the tests found;
    // selection sets are a limited resource of the host.
    zcedSSFree(set);
    return one;
}

// Picks until accepted(id) or a cancel; 1 with the id.
template <class Accept>
int pickUntil(ZcDbObjectId* entity, const wchar_t* prompt, Accept accepted) {
    if (pickFirstImage(entity)) return 1;
    for (;;) {
        zds_name ent;
        zds_point at;
        int rc = zcedEntSel(prompt, ent, at);
        if (rc == RTCAN) return 0;
        if (rc != RTNORM) {
            if (rc == RTERROR) continue; // nothing under the pick box: ask again
            return 0;
        }
        ZcDbObjectId id;
        // An object that accepted turns down, or whose id cannot be had, prints the message below
        // and the prompt comes again, so the loop ends only by a usable pick or by leaving the
        // selection.
        if (zcdbGetObjectId(id, ent) == Zcad::eOk && accepted(id)) {
            *entity = id;
            return 1;
        }
        zcutPrintf(L"%s", GetPrompt(kPromptObjectNotUsable));
    }
}

} // namespace

int PickEntityOfClass(ZcDbObjectId* entity, const wchar_t* prompt, ZcRxClass* hostClass,
                      int highlight) {
    int rc = pickUntil(entity, prompt,
                       [&](ZcDbObjectId id) { return IsEntityOfClass(id, hostClass) == 1; });
    // Highlighting is an extra: if the entity's name cannot be had, the pick still counts and rc
    // stays 1.
    if (rc && highlight) {
        zds_name ent;
        if (zcdbGetZdsName(ent, *entity) == Zcad::eOk) zcedRedraw(ent, 3);
    }
    return rc;
}

int PickImageEntity(ZcDbObjectId* entity, const wchar_t* prompt, int wantBitonal) {
    return pickUntil(entity, prompt, [&](ZcDbObjectId id) {
        int bitonal = 0;
        // The class is tested first, so the organisation is asked only of image entities.
        // wantBitonal is reduced to 0 or 1, so any non-zero value asks for a bitonal image.
        return IsEntityOfClass(id, ZcDbRasterImage::desc()) == 1 &&
               IsmImageIsBitonal(&bitonal, id) && bitonal == (wantBitonal ? 1 : 0);
    });
}

// Empties the lists and refills them, so it can be called again after the drawing changed. The
// counts are entities, while each list gets one entity for each definition, its last usable one. A
// definition with three bitonal entities adds 3 to the count and one id to the list.
int CIsmSelectObject::CollectCandidates() {
    bitonalCount = colourCount = 0;
    bitonalList.setLogicalLength(0);
    colourList.setLogicalLength(0);
    bool missing = false;
    ZcDbDictionary* dict = openImageDictionary(&missing);
    if (!dict) return 0;
    forEachDefinition(dict, onlyLoaded == 1,
                      [&](const wchar_t*, ZcDbObjectId, ZcDbRasterImageDef* def) {
                          ZcDbObjectId last;
                          int n = CountUsableImageEntities(def, &last);
                          if (n == 0) return; // only counted entities are candidates
                          bool bitonal = def->organization() == 0;
                          (bitonal ? bitonalCount : colourCount) += n;
                          (bitonal ? bitonalList : colourList).append(last);
                      });
    dict->close();
    return bitonalCount + colourCount;
}

// Clears the earlier choice first, so a cancelled or failed selection leaves chosen null. A single
// candidate of the wanted kind is taken without asking; otherwise the chooser, when enabled, comes
// before picking on the screen.
int CIsmSelectObject::Select() {
    chosen = ZcDbObjectId();
    if (CollectCandidates() == 0) {
        zcutPrintf(L"%s", GetPrompt(kPromptNoUsableImage));
        return 0;
    }
    int count = kind == kBitonal  ? bitonalCount
                : kind == kColour ? colourCount
                                  : bitonalCount + colourCount;
    // The drawing has usable images but none of the wanted kind; this ends without a message.
    if (count < 1) return 0;
    // A count of one entity also means one list entry, so first() is that very entity.
    if (count == 1) {
        // For kAny the total is 1 here, so a bitonal count of 1 puts the entity in the bitonal
        // list and a count of 0 puts it in the colour list.
        bool fromBitonal = kind == kBitonal || (kind == kAny && bitonalCount == 1);
        chosen = (fromBitonal ? bitonalList : colourList).first();
        return 1;
    }
    int prompt = kind == kBitonal  ? kPromptPickBitonalImage
                 : kind == kColour ? kPromptPickColourImage
                                   : kPromptPickAnyImage;
    if (useChooser) {
        ZcDbObjectId picked;
        // A chooser that is cancelled or gives no entity does not end the selection; picking on
        // the screen follows.
        if (ChooseImageEntity(&picked, kind, 1) && !picked.isNull()) {
            chosen = picked;
            return 1;
        }
    }
    for (;;) {
        zcutPrintf(L"\n");
        ZcDbObjectId picked;
        if (!PickEntityOfClass(&picked, GetPrompt(prompt), ZcDbRasterImage::desc(), 0)) return 0;
        if (bitonalEntity(picked)) {
            chosen = picked;
            return 1;
        }
    }
}

// Answers a null id when nothing was chosen and when the image does not open; only the second case
// prints an error.
ZcDbObjectId CIsmSelectObject::ChosenDefinitionId() const {
    if (chosen.isNull()) return {};
    ZcDbRasterImage* image = nullptr;
    if (zcdbOpenObject(image, chosen, ZcDb::kForRead) != Zcad::eOk) {
        zcutPrintf(L"%s", GetPrompt(kPromptBridgeErrorPrefix));
        zcutPrintf(L" Can't open image\n");
        return {};
    }
    ZcDbObjectId def = image->imageDefId();
    image->close();
    return def;
}

namespace {

const wchar_t* organisationText(int organisation) {
    switch (organisation) {
    case 0:
        return GetPrompt(kPromptOrgBitonal);
    case 1:
        return GetPrompt(kPromptOrgPalette);
    case 2:
        return GetPrompt(kPromptOrgGrey);
    case 7:
    case 8:
        return GetPrompt(kPromptOrgAlpha);
    default:
        return GetPrompt(kPromptOrgOther);
    }
}

// A resolution to the hundredth it is stored with: a file's pixels per metre or per
// centimetre give no whole number of pixels an inch (7874 a metre is 199.9996).
void DpiText(double dpi, wchar_t* out, size_t room) {
    // Written as !(dpi > 0) so that a NaN is caught along with zero and negative values. The upper
    // bound keeps the printed number short enough for the caller's buffer.
    if (!(dpi > 0) || !std::isfinite(dpi) || dpi > 1e9) {
        swprintf(out, room, L"0");
        return;
    }
    // 199.9996 becomes "200.00", then "200." after the zeros are cut, and "200" once the bare dot
    // goes; 72.5 becomes "72.50" and then "72.5".
    swprintf(out, room, L"%.2f", std::round(dpi * 100) / 100);
    wchar_t* dot = wcschr(out, L'.');
    if (!dot) return;
    wchar_t* end = out + wcslen(out);
    // Stops at the dot, so zeros of the whole part stay: "200.00" does not shrink to "2".
    while (end > dot + 1 && end[-1] == L'0')
        *--end = 0;
    if (end == dot + 1) *dot = 0;
}

// What the image's file holds as read from it now: its format, named as the host names file
// types, and whether it states its resolution in a unit.  A file written under another name
// than the one the image was loaded from is described as written.  A file that cannot be read
// is taken as stating its resolution, so that nothing is claimed about it.
struct FileFacts {
    std::wstring type;
    bool statesResolution = true;
};

FileFacts ReadFileFacts(const wchar_t* path) {
    FileFacts facts;
    if (!path || !path[0]) return facts;
    try {
        // The file is decoded by the host library, which reports trouble by exceptions. The catch
        // below keeps whatever was learned before the throw, so a type already found survives
        // while statesResolution keeps its default of true.
        Ztil::FileReadDescriptor file(path);
        if (const Ztil::FormatCodec* codec = file.getFormatCodec()) {
            // The identity string stays alive until the copy below is done, because type may point
            // into it.
            std::string identity = codec->identity();
            const char* type = identity == "TIFF"    ? "TIF"
                               : identity == "JFIF"  ? "JPG"
                               : identity == "CALS1" ? "CAL"
                                                     : identity.c_str();
            for (const char* c = type; *c; c++)
                facts.type += (wchar_t)(unsigned char)*c;
        }
        auto property = file.getProperty(Ztil::FormatCodecPropertyInterface::kDensity);
        auto* density = dynamic_cast<Ztil::FormatCodecDensityProperty*>(property.get());
        double x = 0, y = 0;
        if (density) density->getDensity(x, y);
        // Numbers alone are not enough: a density without a unit, or with a zero in either
        // direction, counts as not stated, and so does a file with no density property.
        facts.statesResolution =
            density && density->unit() != Ztil::FormatCodecDensityProperty::kNone && x > 0 && y > 0;
    } catch (...) {
    }
    return facts;
}

void reportEntity(ZcDbObjectId entityId, const ZcDbRasterImageDef* def) {
    ZcDbRasterImage* image = nullptr;
    if (zcdbOpenObject(image, entityId, ZcDb::kForRead) != Zcad::eOk) return;
    // With a unit the entity's scale is printed beside the drawing unit's name; without one the
    // text is "Unitless" and the definition's width in pixels takes the place of the scale.
    bool hasUnit = def->resolutionUnits() != ZcDbRasterImageDef::kNone;
    ZcDbDatabase* db = image->database();
    const wchar_t* unit = hasUnit && db ? UnitName(db->insunits()) : L"Unitless";
    zcutPrintf(GetPrompt(kPromptUnitsAndScale), unit ? unit : L"",
               hasUnit ? image->scale().x : def->size().x);
    zcutPrintf(L"\n");
    ZcGePoint3d origin;
    ZcGeVector3d u, v;
    image->getOrientation(origin, u, v);
    zcutPrintf(GetPrompt(kPromptImageDirection),
               VectorDirectionAngle(u.x, u.y) * kRadiansToDegrees);
    zcutPrintf(L"\n");
    // The size is held as floating-point numbers while the prompt takes whole ones, hence the
    // casts.
    zcutPrintf(GetPrompt(kPromptPixelSize), (int)def->size().x, (int)def->size().y);
    zcutPrintf(L"\n");
    PrintImageExtents();
    ZcDbExtents extents;
    image->getGeomExtents(extents);
    // Everything needed from the entity has been read by now; the extents printed below are a
    // copy.
    image->close();
    zcutPrintf(GetPrompt(kPromptEntityExtents), extents.minPoint().x, extents.minPoint().y,
               extents.maxPoint().x, extents.maxPoint().y);
    zcutPrintf(L"\n");
}

} // namespace

void PrintSeparatorLine() {
    for (int i = 0; i < kSeparatorWidth; i++)
        zcutPrintf(L"-");
}

// Lists every definition that opens, with less detail the less is available: an unloaded one gets
// its file names only, a loaded one without a usable entity stops there too, and the rest get the
// full report. Answers 1 when the list was printed and 0 when there was no dictionary to read or
// it was empty.
int IsmReportImages() {
    zcutPrintf(L"\n\n");
    bool missing = false;
    ZcDbDictionary* dict = openImageDictionary(&missing);
    if (!dict) {
        if (!missing) zcutPrintf(L"%s\n", GetPrompt(kPromptNoImageDictionary));
        return 0;
    }
    if (dict->numEntries() == 0) {
        zcutPrintf(L"%s\n", GetPrompt(kPromptNoImages));
        dict->close();
        return 0;
    }
    // Fetched once before the walk, so that each definition's id can be compared with it to mark
    // the active image.
    ZcDbObjectId mainDef = GetIsmState()->GetImageDef();
    forEachDefinition(
        dict, false, [&](const wchar_t* key, ZcDbObjectId id, ZcDbRasterImageDef* def) {
            PrintSeparatorLine();
            zcutPrintf(L"\n");
            zcutPrintf(GetPrompt(kPromptImageFile), def->activeFileName());
            zcutPrintf(L"\n");
            zcutPrintf(GetPrompt(kPromptSourceFile), def->sourceFileName());
            zcutPrintf(L"\n");
            // This return leaves the visitor for one definition; the walk closes it and goes on.
            if (!def->isLoaded()) return;
            ZcDbObjectId entity;
            // Counting comes first because it also supplies the entity that reportEntity describes
            // at the end.
            if (CountUsableImageEntities(def, &entity) == 0) {
                zcutPrintf(L"\n");
                return;
            }
            zcutPrintf(GetPrompt(kPromptImageName), key);
            if (id == mainDef) zcutPrintf(L"%s", GetPrompt(kPromptActiveMark));
            zcutPrintf(L"\n");
            // An embedded picture has no file to read, so it keeps the default facts: an empty
            // type, which falls back to the definition's own file type, and a resolution taken as
            // stated.
            FileFacts facts =
                def->isEmbedded() ? FileFacts() : ReadFileFacts(def->activeFileName());
            zcutPrintf(GetPrompt(kPromptFileType),
                       facts.type.empty() ? def->fileType() : facts.type.c_str());
            zcutPrintf(GetPrompt(kPromptUndoStore), def->undoStoreSize());
            zcutPrintf(
                GetPrompt(kPromptModified),
                GetPrompt(ImageDefDiffersFromFile(def) ? kPromptWordYes : kPromptWordNoText));
            zcutPrintf(GetPrompt(kPromptColourDepth), def->colorDepth());
            zcutPrintf(GetPrompt(kPromptOrganisation), organisationText(def->organization()));
            zcutPrintf(L"\n");
            // Pixel size is turned into density by the 25.4 mm of an inch: 0.127 mm a pixel gives
            // 200 dpi. Without a unit, or with a size that is not positive, dpi is 0 and is shown
            // as "0", which also avoids the division by zero.
            double mm = def->resolutionMMPerPixel().x;
            double dpi =
                def->resolutionUnits() != ZcDbRasterImageDef::kNone && mm > 0 ? 25.4 / mm : 0;
            wchar_t shown[64];
            DpiText(dpi, shown, 64);
            // The wording differs when the file itself states no resolution, so that the number is
            // not taken for something read from the file.
            zcutPrintf(GetPrompt(facts.statesResolution ? kPromptResolutionDpi
                                                        : kPromptDefaultResolutionDpi),
                       shown);
            zcutPrintf(L"\n");
            // The page line appears only for more than one page; a single page and a count that
            // could not be had, which is not above 1, print nothing.
            int pages = def->isEmbedded() ? 1 : ImageFilePageCount(def->activeFileName());
            if (pages > 1) {
                zcutPrintf(GetPrompt(kPromptPageOfPages), 1, pages);
                zcutPrintf(L"\n");
            }
            reportEntity(entity, def);
        });
    dict->close();
    zcutPrintf(L"\n");
    return 1;
}

void PrintImageEntityCount(ZcDbObjectId def) {
    ZcDbRasterImageDef* d = nullptr;
    if (zcdbOpenObject(d, def, ZcDb::kForRead) != Zcad::eOk) return;
    ZcDbObjectId last;
    zcutPrintf(L"\n------ Print Image ENTITY info: ------\n");
    // The count runs after the heading is printed, so paper space messages that arise while
    // counting appear between the heading and this line.
    zcutPrintf(L" imageEnityCount:  %d\n", CountUsableImageEntities(d, &last));
    d->close();
}
