/*
 * nativeimages.cpp - TIFF copies of scans in the system's own formats.
 *
 *   IsNativeRasterExtension, IsNativeImageDef, IsmCollectNativeDefs,
 *   IsmConvertNativeDef, ConvertNativeImagesOnLoad, RememberLastEntity, ConvertNewNativeImage,
 *   GetExportFileTypes, ExportProposal, PrintPathTooLong, ConvertRasterFileCopy,
 *   IsmConvertAllNativeDefs
 *
 * The engine reads and writes these files: a conversion loads the file into engine layer 0,
 * which also holds an active image's picture, so every conversion ends the activation first.
 */
#include "nativeimages.h"

#include "activation.h"
#include "bridgework.h"
#include "facade.h"
#include "imageattr.h"
#include "bridge/promptids.h"
#include "frame/commands.h"
#include "frame/imagerecord.h"
#include "frame/lifecycle.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "zcdb.h"
#include "zced.h"
#include "zwafx.h"
#include "zwwin.h"
#include "frame/framestate.h"

#include <cwchar>
#include <cwctype>
#include <iterator>
#include <memory>
#include <string>

const wchar_t* const kNativeRasterExtensions[16] = {
    L"rnl", L"g3", L"g4", L"cg4", L"cal", L"mil", L"rlc", L"ps",
    L"nkk", L"c4", L"b4", L"IMG", L"OPT", L"OCE", L"CIT", L"MMR",
};

namespace {

// The export table: description, extension, engine format code, group (the dialog's filter
// index).
constexpr FileTypeEntry kExportTypes[] = {
    {L"CALS CCITT G4 (CG4)", L"cg4", 6, 1},
    {L"TIF uncompressed", L"tif", 22, 2},
    {L"TIF V6 Tile", L"tif", 27, 3},
    {L"TIF CG4", L"tif", 10, 4},
    {L"TIF Stripped", L"tif", 15, 5},
    {L"FileNET G4 Tiled", L"img", 26, 6},
    {L"Fuji/Xerox MMR", L"mmr", 34, 7},
    {L"Image Systems Runlength", L"rlc", 7, 8},
    {L"Navy EDMICS ", L"c4", 32, 9},
    {L"PC Paint", L"pcx", 20, 10},
    {nullptr, nullptr, 0, 0},
};

constexpr const wchar_t* kTiffCopyFilter = L"TIF(*.TIF)|*.TIF||";

bool sameText(const wchar_t* a, const wchar_t* b) {
    for (; *a && *b; a++, b++)
        if (towlower(*a) != towlower(*b)) return false;
    return *a == *b;
}

} // namespace

void PrintPathTooLong(const wchar_t* path) {
    zcutPrintf(L"Filename too long (%d): %s", (int)wcslen(path), path);
}

namespace {

// The file into engine layer 0 for a conversion; reports a failure on the command line (and
// in a box with report).
bool loadForConversion(const wchar_t* path, int report) {
    if (wcslen(path) >= kEnginePathChars) {
        if (report) PrintPathTooLong(path);
        return false;
    }
    char ansi[4 * kEnginePathChars];
    WideToAnsi(path, ansi, (int)sizeof ansi);
    InstallSpanRelaysForConversion(0);
    int rc = LoadRasterIntoLayer(ansi);
    if (rc == 0) return true;
    if (report) ShowWarningBox(GetPrompt(kPromptRasterFileFailed));
    zcutPrintf(L"%s: %s\n", GetPrompt(kPromptRasterFileFailed), path);
    if (rc == REDIT_RES_MEMORY) ReportRasterEditError(rc);
    return false;
}

// The engine picture as a TIFF G4 file at target; an existing file is never replaced without
// the user choosing a name in the save dialog.  written receives the name used.
bool saveTiffCopy(const wchar_t* target, int report, std::wstring* written) {
    std::wstring name = target;
    if (IsFileReadWrite(target)) {
        ShowWarningBox(GetPrompt(kPromptTiffCopyExists));
        CFileDialog dialog(FALSE, nullptr, target, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                           kTiffCopyFilter);
        if (dialog.DoModal() != IDOK) return false;
        name = dialog.GetPathName();
        if (name.empty()) return false;
        if (!sameText(dialog.GetFileExt().c_str(), L"tif")) name += L".tif";
    }
    if (name.size() >= kEnginePathChars) {
        if (report) PrintPathTooLong(name.c_str());
        return false;
    }
    char ansi[4 * kEnginePathChars];
    WideToAnsi(name.c_str(), ansi, (int)sizeof ansi);
    int rc = SaveRasterTiff(ansi);
    if (rc != 0) {
        if (report) ShowWarningBox(GetPrompt(kPromptRasterFileFailed));
        zcutPrintf(L"%s: %s\n", GetPrompt(kPromptRasterFileFailed), name.c_str());
        ReportRasterEditError(rc);
        return false;
    }
    *written = name;
    return true;
}

} // namespace

bool ConvertRasterFileCopy(const wchar_t* path, int report, std::wstring* written) {
    bool done = loadForConversion(path, report);
    if (done) {
        ResetDpiIfUnset();
        done = saveTiffCopy((std::wstring(path) + L".TIF").c_str(), report, written);
    }
    CloseRaster();
    return done;
}

int IsmConvertAllNativeDefs() {
    ZcDbObjectIdArray list;
    int count = IsmCollectNativeDefs(&list);
    for (int i = 0; i < list.length(); i++)
        IsmConvertNativeDef(list[i], 1);
    return count;
}

namespace {

// A conversion replaces the picture of engine layer 0, where the active image lives: an
// activation must not outlive its picture.
void endActivation() {
    if (!GetIsmState()->GetImageEntity().isNull()) IsmDeactivate();
}

} // namespace

int IsNativeRasterExtension(const wchar_t* extension) {
    if (!extension || !extension[0]) return 0;
    for (const wchar_t* native : kNativeRasterExtensions)
        if (sameText(extension, native)) return 1;
    return 0;
}

int IsNativeImageDef(const ZcDbRasterImageDef* def) {
    if (!def || def->isEmbedded()) return 0;
    const wchar_t* type = def->fileType();
    if (type && type[0]) return IsNativeRasterExtension(type);
    // Judged on the name part: a file named only by an extension is no scan of ours.
    const wchar_t* name = def->sourceFileName();
    if (!name) return 0;
    for (const wchar_t* c = name; *c; c++)
        if (*c == L'/' || *c == L'\\') name = c + 1;
    const wchar_t* dot = wcsrchr(name, L'.');
    if (!dot || dot == name) return 0;
    return IsNativeRasterExtension(dot + 1);
}

int IsmCollectNativeDefs(ZcDbObjectIdArray* list) {
    ZcDbDatabase* db = zcdbHostApplicationServices()->workingDatabase();
    ZcDbObjectId dictId = db ? ZcDbRasterImageDef::imageDictionary(db) : ZcDbObjectId();
    if (dictId.isNull()) return 0;
    ZcDbDictionary* dict = nullptr;
    if (zcdbOpenObject(dict, dictId, ZcDb::kForRead) != Zcad::eOk || !dict) return 0;
    int count = 0;
    std::unique_ptr<ZcDbDictionaryIterator> it(dict->newIterator());
    for (; it && !it->done(); it->next()) {
        ZcDbRasterImageDef* d = nullptr;
        if (zcdbOpenObject(d, it->objectId(), ZcDb::kForRead) != Zcad::eOk || !d) continue;
        if (IsNativeImageDef(d)) {
            count++;
            if (list) list->append(it->objectId());
        }
        d->close();
    }
    it.reset();
    dict->close();
    return count;
}

int IsmConvertNativeDef(ZcDbObjectId id, int ask) {
    ZcDbRasterImageDef* def = nullptr;
    Zcad::ErrorStatus es = zcdbOpenObject(def, id, ZcDb::kForWrite);
    if (es != Zcad::eOk || !def) {
        zcutPrintf(L" Can't open image def: %s\n", zcadErrorStatusText(es));
        return 0;
    }
    const wchar_t* active = def->activeFileName();
    // A definition the host could not load has not found its file: its source names it.
    std::wstring path = active && active[0] ? active : def->sourceFileName();
    if (ask) {
        std::wstring text = std::wstring(GetPrompt(kPromptConvertNativeQuestion)) + L"  :  " + path;
        if (ShowMessageBox(text.c_str(), MB_ICONINFORMATION | MB_YESNO) != IDYES) {
            def->close();
            return 0;
        }
    }
    std::wstring copy;
    if (!ConvertRasterFileCopy(path.c_str(), 1, &copy)) {
        def->close();
        return 0;
    }
    def->unload(true);
    def->setActiveFileName(copy.c_str());
    def->setSourceFileName(copy.c_str());
    def->load();
    EnsureImageDefUnits(def);
    def->updateEntities();
    def->close();
    ZcDbObjectIdArray entities;
    CollectEditableImageEntities(id, &entities);
    for (int i = 0; i < entities.length(); i++)
        SetImageEntityTransparent(entities[i]);
    zcutPrintf(GetPrompt(kPromptAttached), L"", copy.c_str());
    zcutPrintf(L"\n");
    return 1;
}

int ConvertNativeImagesOnLoad() {
    if (IsmCollectNativeDefs(nullptr) == 0) return 0;
    endActivation();
    return IsmConvertAllNativeDefs();
}

void RememberLastEntity() {
    zds_name last;
    if (zcdbEntLast(last) != RTNORM) return;
    ZcDbObjectId id;
    if (zcdbGetObjectId(id, last) == Zcad::eOk) bridgeWork().lastEntityId = id;
}

void ConvertNewNativeImage() {
    ZcDbObjectId previous = bridgeWork().lastEntityId;
    RememberLastEntity();
    ZcDbObjectId last = bridgeWork().lastEntityId;
    if (last == previous || last.isNull()) return;
    if (!IsEntityOfClass(last, ZcDbRasterImage::desc())) return;
    ZcDbObjectId defId;
    if (!ImageDefIdOfEntity(last, &defId)) return;
    ZcDbRasterImageDef* def = nullptr;
    if (zcdbOpenObject(def, defId, ZcDb::kForRead) != Zcad::eOk || !def) return;
    bool native = IsNativeImageDef(def) != 0;
    def->close();
    if (!native) return;
    endActivation();
    IsmConvertNativeDef(defId, 1);
}

const CFileTypeTable* GetExportFileTypes() {
    static const CFileTypeTable table(kExportTypes);
    return &table;
}

void ExportProposal(const wchar_t* path, wchar_t* out, size_t outChars) {
    if (!outChars) return;
    wcsncpy(out, path ? path : L"", outChars - 1);
    out[outChars - 1] = 0;
    wchar_t* dot = wcsrchr(out, L'.');
    if (dot && wcslen(dot) < 6) *dot = 0;
}
