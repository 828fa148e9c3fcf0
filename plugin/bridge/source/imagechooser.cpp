/*
 * imagechooser.cpp - the colour library's image chooser and the prompt callbacks.
 */
#include "imagechooser.h"
#include "bridge/promptids.h"
#include "frame/prompts.h"
#include "zcdbtables.h"
#include "zcimage.h"

#include <cwchar>
#include <memory>

namespace {

// Lists the drawing's raster images for the colour library's chooser and hands back the one
// picked. ChooseImageEntity fills a request and passes it to the library with the prompt
// callbacks; the list is filled by FillImageChooserList, which walks the image dictionary and
// leaves the rows of each accepted definition to addDefinitionRows. Entities are reached
// backwards, from a definition's reactors to their owners, and usableOwner decides which of them
// count. The request carries the filter in and the row count and choice out.
const PromptCallbacks kPromptCallbacks = {GetPrompt, GetDlgPrompt};

// The file name part of a path: after the last '\', else after the last '/'.
const wchar_t* fileNamePart(const wchar_t* path) {
    const wchar_t* cut = wcsrchr(path, L'\\');
    if (!cut) cut = wcsrchr(path, L'/');
    return cut ? cut + 1 : path;
}

// The image entity that owns a definition reactor, when it is neither erased nor on a locked
// layer; null otherwise.
ZcDbObjectId usableOwner(ZcDbObjectId reactorId) {
    // The reactor is closed before its owner is opened, so only the owner's id is carried over. A
    // reactor of another class says nothing about an image and ends the search here.
    ZcDbObject* reactor = nullptr;
    if (zcdbOpenObject(reactor, reactorId, ZcDb::kForNotify) != Zcad::eOk) return {};
    bool isDefReactor = reactor->isKindOf(ZcDbRasterImageDefReactor::desc());
    ZcDbObjectId owner = reactor->ownerId();
    reactor->close();
    if (!isDefReactor) return {};
    ZcDbEntity* entity = nullptr;
    // The last argument lets an erased entity open too, so the isErased test below is what turns
    // it away.
    if (zcdbOpenObject(entity, owner, ZcDb::kForNotify, true) != Zcad::eOk) return {};
    bool usable = !entity->isErased();
    ZcDbLayerTableRecord* layer = nullptr;
    // A layer that cannot be opened does not rule the entity out; the erased test then decides
    // alone.
    if (zcdbOpenObject(layer, entity->layerId(), ZcDb::kForRead) == Zcad::eOk) {
        usable = usable && !layer->isLocked();
        layer->close();
    }
    entity->close();
    return usable ? owner : ZcDbObjectId();
}

// Writes one row per usable owner at *row and moves *row on, so the next definition continues
// below. A definition without an active file name gets no row.
void addDefinitionRows(ImageChooserRequest* request, CListCtrl* list, const wchar_t* key,
                       const ZcDbRasterImageDef* def, int* row) {
    const wchar_t* active = def->activeFileName();
    if (!active || !active[0]) return;
    const wchar_t* bitonalWord =
        GetPrompt(def->organization() == 0 ? kPromptYesWord : kPromptNoWord);
    ZcDbObjectId previous;
    int rows = 0;
    const ZcDbObjectIdArray& reactors = *def->reactors();
    for (int i = 0; i < reactors.length(); i++) {
        // The limit counts rows made, not reactors seen: with allEntities 0, an unusable first
        // owner is passed over and the next usable one is listed.
        if (!request->allEntities && rows > 0) break;
        ZcDbObjectId owner = usableOwner(reactors[i]);
        // Neighbouring reactors with the same owner give one row: owners A, A, B are listed as A,
        // B.
        if (owner.isNull() || owner == previous) continue;
        previous = owner;
        int item = list->InsertItem(*row, key);
        if (item < 0) continue;
        list->SetItemText(item, 1, fileNamePart(active));
        list->SetItemText(item, 2, bitonalWord);
        list->SetItemText(item, 3, active);
        // The row carries its entity as item data, since the texts name only the definition and
        // its file.
        list->SetItemData(item, ZelColorItemValue(owner));
        (*row)++;
        rows++;
    }
}

} // namespace

const PromptCallbacks* PluginPromptCallbacks() {
    return &kPromptCallbacks;
}

// The early returns leave rowCount untouched; ChooseImageEntity starts it at zero.
int FillImageChooserList(ImageChooserRequest* request, CListCtrl* list) {
    ZcDbDatabase* db = zcdbHostApplicationServices()->workingDatabase();
    ZcDbObjectId dictId = db ? ZcDbRasterImageDef::imageDictionary(db) : ZcDbObjectId();
    ZcDbDictionary* dict = nullptr;
    if (dictId.isNull() || zcdbOpenObject(dict, dictId, ZcDb::kForRead) != Zcad::eOk) return 0;
    if (dict->numEntries() == 0) {
        dict->close();
        return 0;
    }
    int row = 0;
    std::unique_ptr<ZcDbDictionaryIterator> it(dict->newIterator());
    for (; it && !it->done(); it->next()) {
        ZcDbRasterImageDef* def = nullptr;
        if (zcdbOpenObject(def, it->objectId(), ZcDb::kForRead) != Zcad::eOk) continue;
        bool bitonal = def->organization() == 0;
        // Filter 1 drops pictures that are not bitonal, 2 drops bitonal ones, and any other value
        // drops neither. A definition that is not loaded is left out whatever the filter.
        bool listed = def->isLoaded() && !(request->organisationFilter == 1 && !bitonal) &&
                      !(request->organisationFilter == 2 && bitonal);
        if (listed) addDefinitionRows(request, list, it->name(), def, &row);
        def->close();
    }
    dict->close();
    request->rowCount = row;
    return 1;
}

int ChooseImageEntity(ZcDbObjectId* entity, int organisationFilter, int allEntities) {
    ImageChooserRequest request = {};
    request.fill = FillImageChooserList;
    request.organisationFilter = organisationFilter;
    request.allEntities = allEntities;
    if (ZelColorChooseImage(nullptr, &request, PluginPromptCallbacks()) == 0) return 0;
    // Closing the chooser without a choice still returns 1, so a caller that must tell the cases
    // apart sets *entity beforehand.
    if (request.noChoice != 1) *entity = request.chosenEntity;
    return 1;
}
