/*
 * savetrack.cpp - the editor reactor, the save marker object and the document reactor.
 *
 *   SaveWatch, Saver, GCDocReactor, RegisterSaverClass, RegisterSaverClassWithCallback,
 *   StartSaveWatch, LispLastSave,
 *   PlantSaverObject, RemoveSaverObject, SaveImagesForDrawingSave, ReloadConfiguration
 *
 * An explicit save command has the images saved after the command ended; any other save
 * (inside another command) has them saved once the save completed; automatic saves (".zs$")
 * never do.  A save that fails (abortSave, and a save command that ends as failed) saves no
 * images and leaves "lastsave" as the last save left it.  The image work belongs to the
 * image bridge.
 */
#include "host/savetrack.h"
#include "bridge/bridge.h"
#include "dxfnames.h"
#include "frame/commands.h"
#include "frame/config.h"
#include "frame/framestate.h"
#include "frame/lifecycle.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/utils.h"
#include "host/entry.h"
#include "textrecog/textrecog.h"

#include <cwchar>
#include <cwctype>
#include <new>

namespace {

ZcRxObject* makeSaver() {
    return new Saver;
}

bool isSaveCommand(const wchar_t* name) {
    return wcscmp(name, L"QSAVE") == 0 || wcscmp(name, L"SAVE") == 0 ||
           wcscmp(name, L"SAVEAS") == 0;
}

// The named objects dictionary of the working database, open for write; null on failure.
ZcDbDictionary* openNamedObjects() {
    ZcDbDatabase* db = zcdbHostApplicationServices()->workingDatabase();
    if (!db) return nullptr;
    ZcDbDictionary* dict = nullptr;
    if (db->getNamedObjectsDictionary(dict, ZcDb::kForWrite) != Zcad::eOk) return nullptr;
    return dict;
}

// The message shown before the images are saved, by the drawing format being written.
MainPrompt saveFormatPrompt(int format) {
    switch (format) {
    case 1:
        return kPromptSaving1992;
    case 4:
        return kPromptSaving1994;
    case 8:
    case 9:
        return kPromptSaving1997;
    case 12:
    case 13:
        return kPromptSaving2000;
    case 24:
    case 25:
        return kPromptSaving2004;
    case 36:
    case 37:
        return kPromptSaving2007;
    case 48:
    case 49:
        return kPromptSaving2010;
    case 64:
    case 65:
        return kPromptSaving2013;
    default:
        return kPromptSavingImages;
    }
}

} // namespace

ZcRxClass* Saver::desc() {
    if (!hostEntry().saverClass) hostEntry().saverClass = zcrxFindClass(L"Saver");
    return hostEntry().saverClass;
}

ZcRxClass* Saver::isA() const {
    return desc();
}

Zcad::ErrorStatus Saver::dwgInFields(ZcDbDwgFiler* filer) {
    assertWriteEnabled();
    ZcDbObject::dwgInFields(filer);
    return filer->filerStatus();
}

Zcad::ErrorStatus Saver::dwgOutFields(ZcDbDwgFiler* filer) const {
    assertReadEnabled();
    ZcDbObject::dwgOutFields(filer);
    ZcDb::ZcDbDwgVersion version;
    ZcDb::MaintenanceReleaseVersion maintenance;
    filer->dwgVersion(version, maintenance);
    if (SaveWatch* watch = hostEntry().saveWatch) watch->lastSaveVersion = version;
    return filer->filerStatus();
}

Zcad::ErrorStatus Saver::decomposeForSave(ZcDb::ZcDbDwgVersion ver, ZcDbObject*& replaceObj,
                                          ZcDbObjectId& replaceId, bool& exchangeXData) {
    (void)replaceId, (void)exchangeXData;
    assertWriteEnabled();
    if (SaveWatch* watch = hostEntry().saveWatch) watch->lastSaveVersion = ver;
    // The version is known: the marker goes before the file is written.  Written into the
    // file, it was a left-over that the next load removes, so every drawing saved here came
    // back changed before anyone touched it.
    replaceObj = nullptr;
    erase();
    return Zcad::eOk;
}

// A class already registered under "Saver" must be ours: another one ends the host.
void RegisterSaverClassWithCallback(ZcRxAppNameChangeFunc callback) {
    ZcRxClass* known = zcrxFindClass(L"Saver");
    if (hostEntry().saverClass && known) {
        if (known != hostEntry().saverClass) zcrx_abort(L"Class mismatch");
        return;
    }
    hostEntry().saverClass =
        newZcRxClass(L"Saver", kDxfObjectClass, 1, 1, 1024, makeSaver, L"SAVER", L"\"\"", callback);
}

void RegisterSaverClass() {
    RegisterSaverClassWithCallback(nullptr);
}

void RemoveSaverObject() {
    ZcDbDictionary* dict = openNamedObjects();
    if (!dict) return;
    if (dict->has(L"SAVER")) {
        ZcDbObject* entry = nullptr;
        if (dict->getAt(L"SAVER", entry, ZcDb::kForWrite) == Zcad::eOk && entry) {
            entry->erase();
            entry->close();
        }
    }
    dict->close();
}

void PlantSaverObject() {
    if (zcrxServiceIsRegistered(L"SAVER")) RemoveSaverObject();
    ZcDbDictionary* dict = openNamedObjects();
    if (!dict) return;
    Saver* saver = new (std::nothrow) Saver;
    if (!saver) {
        dict->close();
        return;
    }
    ZcDbObjectId id;
    if (dict->setAt(L"SAVER", saver, id) == Zcad::eOk)
        saver->close();
    else
        delete saver;
    dict->close();
}

void SaveImagesForDrawingSave() {
    int format = 60;
    ZcApDocManager* manager = zcDocManagerPtr();
    ZcApDocument* doc = manager ? manager->curDocument() : nullptr;
    if (doc) format = doc->formatForSave();
    PromptText(GetPrompt(saveFormatPrompt(format)));
    IsmSaveModifiedImages();
}

void ReloadConfiguration() {
    ResetPixelConversion();
    ReadPluginConfiguration(frame().curImage);
    TakeTextConfiguration(frame().textConfig);
}

int LispLastSave() {
    const SaveWatch* watch = hostEntry().saveWatch;
    if (!watch) return 0;
    if (watch->lastSaveVersion >= 32767)
        zcedRetNil();
    else
        zcedRetInt(watch->lastSaveVersion);
    return 0;
}

void StartSaveWatch() {
    HostEntryState& e = hostEntry();
    if (!e.saveWatch) {
        SaveWatch* watch = new (std::nothrow) SaveWatch;
        RemoveSaverObject();
        if (watch) {
            e.saveWatch = watch;
            ZcEditor* editor = ZcEditor::cast(zcrxSysRegistry()->at(L"ZcEditor"));
            if (editor) editor->addReactor(watch);
        }
    } else {
        RemoveSaverObject();
    }
    zcedDefun(L"lastsave", 0);
    zcedRegFunc(LispLastSave, 0);
}

SaveWatch::~SaveWatch() {
    RemoveSaverObject();
}

// The notifications below are host entries: the work of later subsystems in them is guarded,
// and the command epilogue and the save marker run whatever that work threw.

void SaveWatch::beginSave(ZcDbDatabase*, const wchar_t* intendedName) {
    GuardHostEntry(L"beginSave", [&] {
        const wchar_t* dot = intendedName ? wcsrchr(intendedName, L'.') : nullptr;
        imagesAfterSave = dot && wcscasecmp(dot, L".zs$") != 0 && saveCommandRunning == 0 &&
                          frame().curImage->keepImagesOnSave == 0;
    });
    PlantSaverObject();
    IsmKeepPickDefOutOfSave(1);
}

void SaveWatch::saveComplete(ZcDbDatabase*, const wchar_t*) {
    IsmKeepPickDefOutOfSave(0);
    RemoveSaverObject();
    if (imagesAfterSave) GuardHostEntry(L"saveComplete", [] { SaveImagesForDrawingSave(); });
    imagesAfterSave = 0;
}

void SaveWatch::abortSave(ZcDbDatabase*) {
    IsmKeepPickDefOutOfSave(0);
    RemoveSaverObject();
    lastSaveVersion = versionBeforeSave;
    imagesAfterSave = 0;
}

void SaveWatch::commandWillStart(const wchar_t* name) {
    saveCommandRunning = isSaveCommand(name) ? 1 : 0;
    GuardHostEntry(L"commandWillStart", [] { RememberLastEntity(); });
}

void SaveWatch::commandEnded(const wchar_t* name) {
    GuardHostEntry(L"commandEnded", [&] {
        if (wcscmp(name, L"QUIT") == 0 || wcscmp(name, L"CLOSE") == 0 ||
            wcscmp(name, L"EXIT") == 0) {
            if (!IsDialogMode()) hostEntry().closingWithoutDialog = 1;
        } else {
            hostEntry().closingWithoutDialog = 0;
        }
        if (saveCommandRunning == 1 && isSaveCommand(name)) {
            // A save asked by a closing command (QUIT's question) ends first: the images are
            // saved once, when the save itself ended.
            saveCommandRunning = 0;
            if (frame().curImage->keepImagesOnSave == 0) SaveImagesForDrawingSave();
        } else if (wcscmp(name, GetPrompt(kPromptMoveCommand)) == 0 ||
                   wcscmp(name, GetPrompt(kPromptRotateCommand)) == 0 ||
                   wcscmp(name, GetPrompt(kPromptScaleCommand)) == 0) {
            IsmDeactivateIfPending();
        }
    });
    CommandEpilogue();
    GuardHostEntry(L"commandEnded", [] {
        IsmClearPendingDeactivate();
        ConvertNewNativeImage();
    });
}

void SaveWatch::commandCancelled(const wchar_t*) {
    CommandEpilogue();
    GuardHostEntry(L"commandCancelled", [] { IsmClearPendingDeactivate(); });
}

void SaveWatch::commandFailed(const wchar_t*) {
    CommandEpilogue();
    GuardHostEntry(L"commandFailed", [] { IsmClearPendingDeactivate(); });
}

void GCDocReactor::documentToBeDestroyed(ZcApDocument*) {
    GuardHostEntry(L"documentToBeDestroyed", [] {
        if (frame().curImage->keepImagesOnSave == 0 && hostEntry().closingWithoutDialog == 0)
            IsmQuerySaveModifiedImages(IsDialogMode());
        IsmDeactivate();
    });
}

void GCDocReactor::documentLockModeChanged(ZcApDocument* doc, ZcApDocument::LockMode myPrevMode,
                                           ZcApDocument::LockMode myCurMode,
                                           ZcApDocument::LockMode curMode,
                                           const wchar_t* globalCmdName) {
    ZcApDocManagerReactor::documentLockModeChanged(doc, myPrevMode, myCurMode, curMode,
                                                   globalCmdName);
}

void GCDocReactor::documentBecameCurrent(ZcApDocument*) {
    GuardHostEntry(L"documentBecameCurrent", [] { IsmDeactivate(); });
    ReloadConfiguration();
}
