/*
 * ismstate.cpp - the active image's ids and the questions every image command asks first.
 */
#include "ismstate.h"
#include "bridge/bridge.h"
#include "bridge/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "zced.h"
#include "zcimage.h"

namespace {

// The id as a plain pointer (null for the null id), as the host's callers keep it.
const void* idRef(ZcDbObjectId id) {
    return id.slot();
}

} // namespace

// The id and its plain pointer are written together, so the pair agrees as long as the entity is
// changed through this setter. The definition id is left alone; ReadImageDef fetches it
// afterwards.
void CIsmState::SetImageEntity(ZcDbObjectId id) {
    mainEntity = id;
    mainEntityRef = idRef(id);
}

void CIsmState::SetPickEntity(ZcDbObjectId id) {
    pickEntity = id;
    pickEntityRef = idRef(id);
}

// All six ids become null and both plain pointers go with them, so no reference to an earlier
// entity survives.
void CIsmState::Reset() {
    mainEntity = mainDef = pickEntity = pickDef = drawTarget = saveDef = ZcDbObjectId();
    mainEntityRef = pickEntityRef = nullptr;
    mode = 1;
    spare = 0;
}

// Derives the definition id from the entity set by SetImageEntity, which therefore has to come
// first. On either failure mainDef keeps its earlier value, so the result must be checked before
// using it.
int CIsmState::ReadImageDef() {
    if (mainEntity.isNull()) {
        zcutPrintf(L" Image entity not set\n");
        return 0;
    }
    ZcDbRasterImage* e = nullptr;
    // The last argument lets an erased entity be opened too.
    if (zcdbOpenObject(e, mainEntity, ZcDb::kForRead, true) != Zcad::eOk) {
        zcutPrintf(L" Can't open image\n");
        return 0;
    }
    mainDef = e->imageDefId();
    e->close();
    return 1;
}

CIsmState* GetIsmState() {
    return &session().ismState;
}

void IsmResetState() {
    GetIsmState()->Reset();
}

// Opening the named objects dictionary is only a probe that the working database can be read; it
// is closed at once so that it does not block a later open for write.
int IsmHaveDrawing() {
    ZcDbDatabase* db = zcdbHostApplicationServices()->workingDatabase();
    if (!db) return 0;
    ZcDbDictionary* named = nullptr;
    if (db->getNamedObjectsDictionary(named, ZcDb::kForRead) != Zcad::eOk || !named) return 0;
    named->close();
    return 1;
}

// Looks at the stored ids only and opens nothing; whether the definition is loaded is
// IsmImageDefLoaded's question.
int IsmHaveImage() {
    const CIsmState* s = GetIsmState();
    if (!s->GetImageDef().isNull() && !s->GetImageEntity().isNull()) return 1;
    PromptText(GetPrompt(kPromptNoImageActive));
    return 0;
}

int IsmImageDefLoaded() {
    ZcDbObjectId id = GetIsmState()->GetImageDef();
    if (id.isNull()) return 0;
    ZcDbRasterImageDef* d = nullptr;
    if (zcdbOpenObject(d, id, ZcDb::kForRead) != Zcad::eOk) {
        zcutPrintf(L" Can't open image def\n");
        return 0;
    }
    int loaded = d->isLoaded() ? 1 : 0;
    d->close();
    return loaded;
}

// Goes from the entity to its definition and reads the organisation there. *bitonal is written
// only when the result is 1, so a caller must not read it after 0.
int IsmImageIsBitonal(int* bitonal, ZcDbObjectId entity) {
    ZcDbRasterImage* e = nullptr;
    if (zcdbOpenObject(e, entity, ZcDb::kForRead) != Zcad::eOk) {
        zcutPrintf(L"%s", GetPrompt(kPromptBridgeErrorPrefix));
        zcutPrintf(L" Can't open image\n");
        return 0;
    }
    ZcDbObjectId defId = e->imageDefId();
    e->close();
    if (defId.isNull()) return 0;
    ZcDbRasterImageDef* d = nullptr;
    if (zcdbOpenObject(d, defId, ZcDb::kForRead) != Zcad::eOk) {
        zcutPrintf(L"%s", GetPrompt(kPromptBridgeErrorPrefix));
        zcutPrintf(L" Can't open image def\n");
        return 0;
    }
    *bitonal = d->organization() == 0 ? 1 : 0;
    d->close();
    return 1;
}

void IsmReportError(int code, const wchar_t* /*context*/, int inBox) {
    int prompt = 0;
    if (code >= 1 && code <= 3)
        prompt = kPromptNoUsableImage;
    else if (code == 4)
        prompt = kPromptImageNotRead;
    else if (code == 5 || (code >= 7 && code <= 9))
        prompt = kPromptImageNotChanged;
    // Code 6 and codes outside 1 to 9 leave prompt at 0 and pass silently; code 8, for example,
    // gives kPromptImageNotChanged.
    if (!prompt) return;
    if (inBox == 1)
        ShowWarningBox(GetPrompt(prompt));
    else
        PromptText(GetPrompt(prompt));
}

// The result says that an entity is set, not that it was redrawn: a failed name lookup skips the
// update and still gives 1.
int IsmUpdateImageEntity() {
    ZcDbObjectId id = GetIsmState()->GetImageEntity();
    if (id.isNull()) return 0;
    zds_name name;
    if (zcdbGetZdsName(name, id) == Zcad::eOk) zcdbEntUpd(name);
    return 1;
}

int IsmGetSaveDefOrganization(int* bitonal, int* oneBytePerPixel) {
    // Both outputs are cleared before the first return, so they are defined on failure as well;
    // either pointer may be null.
    if (bitonal) *bitonal = 0;
    if (oneBytePerPixel) *oneBytePerPixel = 0;
    ZcDbObjectId id = GetIsmState()->GetSaveDef();
    if (id.isNull()) return 0;
    ZcDbRasterImageDef* d = nullptr;
    if (zcdbOpenObject(d, id, ZcDb::kForRead) != Zcad::eOk || !d) {
        PromptText(GetPrompt(kPromptBridgeErrorPrefix));
        zcutPrintf(L" Can't open image def\n");
        return 0;
    }
    int organization = d->organization();
    d->close();
    // An organisation other than 0 or 1 leaves both outputs 0 while the result is still 1.
    if (organization == 0 && bitonal) *bitonal = 1;
    if (organization == 1 && oneBytePerPixel) *oneBytePerPixel = 1;
    return 1;
}
