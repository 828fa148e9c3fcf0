/*
 * nativeimages.cpp - TIFF copies of scans in the system's own formats, GREFERENCE, GIMPORT
 * and GEXPORT.
 *
 *   IsNativeRasterExtension, IsNativeImageDef, IsmCollectNativeDefs, ConvertRasterFileToTiff,
 *   IsmConvertNativeDef, ConvertNativeImagesOnLoad, RememberLastEntity, ConvertNewNativeImage,
 *   GetExportFileTypes, ExportProposal, Cmd_GREFERENCE, Cmd_GIMPORT, Cmd_GEXPORT,
 *   InstallNativeImages
 *
 * The engine reads and writes these files: a conversion loads the file into engine layer 0,
 * which also holds an active image's picture, so every conversion ends the activation first.
 */
#include "bridge/nativeimages.h"

#include "bridge/activation.h"
#include "bridge/bridgestate.h"
#include "bridge/facade.h"
#include "bridge/imageattach.h"
#include "bridge/imageattr.h"
#include "bridge/imagetable.h"
#include "bridge/ismstate.h"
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

// Paths handed to the engine stay below its record's 256 bytes.
constexpr size_t kEnginePathChars = 256;
constexpr int32_t kDefaultExportFormat = 6; // CALS G4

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

// Dialog filters in the '|' form.  The export list's "All types" entry stands behind the end
// mark, so it is never offered.
constexpr const wchar_t* kExportFilter =
    L"CALS G4 - (MIL-STD-28002A) Type I (*.CG4)|*.cg4|"
    L"Tagged Image File Format - Uncompressed (*.TIF; *.TIFF)|*.tif|"
    L"TIFF Version 6 Tiled (*.TIF; *.TIFF)\t\t|*.tif|"
    L"TIFF CCITT-G4-TIFF   (*.TIF; *.TIFF)\t\t|*.tif|"
    L"TIFF Stripped\t\t (*.TIF; *.TIFF)\t\t|*.tif|"
    L"FileNET G4 Tiled (*.IMG)\t\t\t\t|*.img|"
    L"Fuji/Xerox       (*.MMR)\t\t\t\t|*.mmr|"
    L"Image Systems Runlength (*.RLC)\t\t\t\t|*.rlc|"
    L"Navy EDMICS tiled g4 (*.C4)\t\t\t\t\t|*.c4|"
    L"PC Paint format  (*.PCX)\t\t\t\t|*.pcx||"
    L"All types           (*.*)|*.*||";
constexpr const wchar_t* kImportFilter =
    L"CALS G4 file(*.CG4;*.GP4;*.CAL;*.MIL;*.NKK)|*.CG4;*.GP4;*.CAL;*.MIL;*.NKK|"
    L"Jedmics Tiled G4(*.C4)|*.C4|"
    L"CCITT G4-ZEL(*.G4)|*.G4|"
    L"CCITT G3-ZEL(*.G3)|*.G3|"
    L"ZEL runlgth file(*.RNL)|*.RNL|"
    L"Image Sys runlgth(*.RLC)|*.RLC|"
    L"Filenet IMG(*.IMG)|*.IMG|"
    L"TIFF Formats(*.TIF)|*.TIF|"
    L"Optigraphics(*.OPT)|*.OPT|"
    L"Boeing Edmics(*.B4)|*.B4|"
    L"Fuji/Xerox MMR(*.MMR)|*.MMR|"
    L"All types(*.*)|*.*||";
constexpr const wchar_t* kTiffCopyFilter = L"TIF(*.TIF)|*.TIF||";

bool sameText(const wchar_t* a, const wchar_t* b) {
    for (; *a && *b; a++, b++)
        if (towlower(*a) != towlower(*b)) return false;
    return *a == *b;
}

void printTooLong(const wchar_t* path) {
    zcutPrintf(L"Filename too long (%d): %s", (int)wcslen(path), path);
}

// A host message in dialog mode goes to a warning box, else to the command line.
void tell(int dialogMode, const wchar_t* text) {
    if (dialogMode)
        ShowWarningBox(text);
    else
        PromptText(text);
}

// The file into engine layer 0 for a conversion; reports a failure on the command line (and
// in a box with report).
bool loadForConversion(const wchar_t* path, int report) {
    if (wcslen(path) >= kEnginePathChars) {
        if (report) printTooLong(path);
        return false;
    }
    char ansi[4 * kEnginePathChars];
    WideToAnsi(path, ansi, (int)sizeof ansi);
    InstallSpanRelaysForConversion(0);
    int rc = LoadRasterIntoLayer(ansi);
    if (rc == 0) return true;
    if (report) ShowWarningBox(GetPrompt(kPromptRasterFileFailed));
    zcutPrintf(L"%s: %s\n", GetPrompt(kPromptRasterFileFailed), path);
    if (rc == 27) ReportRasterEditError(rc);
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
        if (report) printTooLong(name.c_str());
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

bool convertFile(const wchar_t* path, int report, std::wstring* written) {
    bool done = loadForConversion(path, report);
    if (done) {
        ResetDpiIfUnset();
        done = saveTiffCopy((std::wstring(path) + L".TIF").c_str(), report, written);
    }
    CloseRaster();
    return done;
}

int noDrawing(int dialogMode) {
    tell(dialogMode, GetPrompt(kPromptNoDrawing));
    return 0;
}

bool haveDrawing() {
    return zcdbHostApplicationServices()->workingDatabase() != nullptr;
}

// Asks about and converts every native definition of the drawing; how many there were.
int convertAllNative() {
    ZcDbObjectIdArray list;
    int count = IsmCollectNativeDefs(&list);
    for (int i = 0; i < list.length(); i++)
        IsmConvertNativeDef(list[i], 1);
    return count;
}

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

int ConvertRasterFileToTiff(const wchar_t* path, int report) {
    std::wstring written;
    return path && convertFile(path, report, &written) ? 1 : 0;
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
    if (!convertFile(path.c_str(), 1, &copy)) {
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
    return convertAllNative();
}

void RememberLastEntity() {
    zds_name last;
    if (zcdbEntLast(last) != RTNORM) return;
    ZcDbObjectId id;
    if (zcdbGetObjectId(id, last) == Zcad::eOk) g_bridgeState.lastEntityId = id;
}

void ConvertNewNativeImage() {
    ZcDbObjectId previous = g_bridgeState.lastEntityId;
    RememberLastEntity();
    ZcDbObjectId last = g_bridgeState.lastEntityId;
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

int Cmd_GREFERENCE(int32_t) {
    int dialogMode = IsDialogMode();
    if (!haveDrawing()) return noDrawing(dialogMode);
    IsmDeactivate();
    if (convertAllNative() == 0) tell(dialogMode, GetPrompt(kPromptNoNativeImages));
    return 1;
}

int Cmd_GIMPORT(int32_t) {
    int dialogMode = IsDialogMode();
    if (!haveDrawing()) return noDrawing(dialogMode);
    IsmDeactivate();
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, kImportFilter);
    dialog.m_ofn.nFilterIndex = 1;
    if (dialog.DoModal() != IDOK) return 0;
    std::wstring path = dialog.GetPathName();
    if (path.empty()) return 0;
    std::wstring copy;
    if (!convertFile(path.c_str(), 1, &copy)) return 0;
    try {
        const double origin[2] = {0, 0};
        ZcDbObjectId entity;
        if (!IsmAttachImageFile(copy.c_str(), 0, &entity, origin, g_curImage->layerName,
                                g_curImage->imageColor))
            return 0;
    } catch (CException* e) {
        e->Delete();
        PrintLastSystemError();
        PromptText(GetPrompt(kPromptCommandIncomplete));
        return 0;
    }
    ShowWarningBox(GetPrompt(kPromptImported));
    return 1;
}

int Cmd_GEXPORT(int32_t) {
    int dialogMode = IsDialogMode();
    if (!haveDrawing()) return noDrawing(dialogMode);
    if (IsmEnsureActiveImage(g_curImage) != 1) return 0;
    const wchar_t* file = ImageDefFilePath(GetIsmState()->GetImageDef());
    if (!file) {
        zcutPrintf(L"Error cannot retrieve image file name from XREF:Definition");
        return 0;
    }
    try {
        wchar_t proposal[1024];
        ExportProposal(file, proposal, std::size(proposal));
        std::wstring name;
        DWORD filterIndex = 1;
        for (;;) {
            try {
                CFileDialog dialog(FALSE, L"cg4", proposal, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                                   kExportFilter);
                dialog.m_ofn.nFilterIndex = filterIndex;
                if (dialog.DoModal() != IDOK) return 0;
                name = dialog.GetPathName();
                filterIndex = dialog.m_ofn.nFilterIndex;
                if (name.empty()) return 0;
                if (!dialog.GetFileExt().empty()) break;
            } catch (CException* e) {
                wchar_t text[512] = {};
                e->GetErrorMessage(text, (UINT)std::size(text));
                e->Delete();
                std::wstring message = L"GEXPORT: the file dialog failed: ";
                message += text;
                ShowMessageBox(message.c_str(), MB_OK | MB_ICONWARNING);
                return 0;
            }
            ShowWarningBox(L"File extension is blank. Please select the format.");
        }
        int32_t format = GetExportFileTypes()->CodeOfGroup((int32_t)filterIndex);
        if (format == 0) format = kDefaultExportFormat;
        if (name.size() >= kEnginePathChars) {
            printTooLong(name.c_str());
            return 0;
        }
        char ansi[4 * kEnginePathChars];
        WideToAnsi(name.c_str(), ansi, (int)sizeof ansi);
        int rc = SaveRasterFileAs(ansi, format, 0);
        if (rc != 0) {
            ShowWarningBox(L"GEXPORT could not save the image file");
            zcutPrintf(GetPrompt(kPromptImageNotSaved), name.c_str());
            zcutPrintf(L"\n");
            ReportRasterEditError(rc);
            return 0;
        }
        zcutPrintf(GetPrompt(kPromptImageWritten), L"");
        zcutPrintf(L" :  %s\n", name.c_str());
        return 1;
    } catch (CException* e) {
        e->Delete();
        PrintLastSystemError();
        PromptText(GetPrompt(kPromptCommandIncomplete));
        return 0;
    }
}

void InstallNativeImages() {
    g_frameDuties.convertNativeImagesOnLoad = ConvertNativeImagesOnLoad;
    g_frameDuties.rememberLastEntity = RememberLastEntity;
    g_frameDuties.convertNewNativeImage = ConvertNewNativeImage;
    (void)SetCommandBody(L"GREFERENCE", Cmd_GREFERENCE);
    (void)SetCommandBody(L"GIMPORT", Cmd_GIMPORT);
    (void)SetCommandBody(L"GEXPORT", Cmd_GEXPORT);
}
