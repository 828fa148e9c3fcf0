/*
 * pdfjob.cpp - the PDF job of GPDFSAVE: the PDF's name, a TIFF copy of every image
 * definition, the job handed to the images-to-PDF program through the registry, and its start.
 *
 * Nothing the program could not read back goes into a job: a copy whose temporary path is
 * longer than the program's 389 characters is not written and counts as failed, and a longer
 * PDF name ends the command before any copy is made.
 */
#include "pdfjob.h"

#include "imageattr.h"
#include "imagepages.h"
#include "imagesave.h"
#include "bridge/promptids.h"
#include "frame/commands.h"
#include "frame/imagerecord.h"
#include "frame/lifecycle.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "interact/input.h"
#include "pdfjob/regimagedoc.h"
#include "zced.h"
#include "zwcommdlg.h"
#include "zwwin.h"
#include "frame/framestate.h"

#include <cwchar>
#include <cwctype>
#include <iterator>
#include <memory>

namespace {

// The system's own texts of this command.
const wchar_t kRegistryAccessDenied[] = L"Error: Registry access denied";
const wchar_t kRegistryWriteDenied[] = L"Error: Registry Write access denied";
const wchar_t kSupportModuleMissing[] = L"Error: PDF support module not found";
const wchar_t kPdfProgram[] = L"ZelImageDoc.exe";
const wchar_t kPdfFilter[] = L"PDF(*.PDF)|*.PDF|All types(*.*)|*.*||";
const wchar_t kTifJpgFilter[] = L"TIF(*.TIF)|*.TIF|JPG(*.JPG)|*.JPG|All types(*.*)|*.*||";
// The reader stops after this value.
constexpr int kLastJobImage = 99;
// The folder name buffer of the host's support search.
constexpr int kSupportPathChars = 3072;

bool equalNoCase(const std::wstring& a, const wchar_t* b) {
    size_t n = std::wcslen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
}

// The part of the path after its folder.
std::wstring fileNameOf(const std::wstring& path) {
    size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The extension of the file name (without dot; "" when it has none).
std::wstring extensionOf(const std::wstring& path) {
    std::wstring name = fileNameOf(path);
    size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1);
}

// The common file dialog with a filter in the "a|b||" form, the first filter chosen and the
// read-only box hidden; false on cancel or an empty choice.
void promptWith(int number, const wchar_t* text);

// With FILEDIA 0 the name is asked at the command line, Enter taking the proposed one; a file
// to read must exist.
bool askFileName(bool save, std::wstring* path) {
    wchar_t question[2 * kRasterPathChars];
    zwSnwprintf(question, std::size(question), GetPrompt(kPromptPdfFileQuestion),
                path ? path->c_str() : L"");
    wchar_t file[kRasterPathChars] = {};
    if (!GetFileName(question, file, kRasterPathChars)) return false;
    std::wstring chosen = file[0] ? std::wstring(file) : path ? *path : std::wstring();
    if (chosen.empty()) return false;
    if (!save && !FileExists(chosen.c_str())) {
        promptWith(kPromptPdfNotFound, chosen.c_str());
        return false;
    }
    *path = chosen;
    return true;
}

bool runFileDialog(const wchar_t* filterText, bool save, std::wstring* path) {
    if (!(GetDialogSwitches() & 2)) return askFileName(save, path);
    wchar_t filter[128];
    size_t length = std::wcslen(filterText);
    std::wmemcpy(filter, filterText, length + 1);
    for (wchar_t* c = filter; *c; ++c)
        if (*c == L'|') *c = 0;
    wchar_t file[kRasterPathChars] = {};
    if (path && path->size() < kRasterPathChars) std::wmemcpy(file, path->c_str(), path->size());
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = kRasterPathChars;
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    BOOL chosen = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    if (!chosen || !file[0]) return false;
    *path = file;
    return true;
}

void promptWith(int number, const wchar_t* text) {
    wchar_t line[2 * kRasterPathChars];
    zwSnwprintf(line, std::size(line), GetPrompt(number), text);
    PromptText(line);
}

// The proposed PDF: the raster folder and the dictionary name of the last bitonal image
// counted (else the last colour one), or "rasterImages".
std::wstring proposedPdfName(ZcDbObjectId bitonal, ZcDbObjectId colour) {
    std::wstring folder = frame().curImage->rasterFolder;
    if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\')
        folder += folder.find(L'/') != std::wstring::npos ? L'/' : L'\\';
    const wchar_t* name = nullptr;
    if (!bitonal.isNull()) name = EntityImageDefDictionaryName(bitonal);
    if ((!name || !name[0]) && !colour.isNull()) name = EntityImageDefDictionaryName(colour);
    return folder + (name && name[0] ? name : L"rasterImages") + L".pdf";
}

} // namespace

bool WritePdfJob(const wchar_t* author, const wchar_t* pdfPath,
                 const std::vector<std::wstring>& images) {
    CZelRegistryImageDoc job;
    if (!job.OpenPdfJobKey()) {
        ShowMessageBox(kRegistryAccessDenied, MB_OK);
        return false;
    }
    if (!job.WriteAuthorAndPdf(author ? author : L"", pdfPath ? pdfPath : L"")) {
        ShowMessageBox(kRegistryWriteDenied, MB_OK);
        return false;
    }
    int n = 0;
    for (const std::wstring& image : images) {
        if (!job.WriteImage(++n, image)) {
            job.DeleteAuthorAndPdf();
            ShowMessageBox(kRegistryWriteDenied, MB_OK);
            return false;
        }
    }
    // Values an earlier job left behind would add its pages, and delete its files, here.
    for (int i = n + 1; i <= kLastJobImage; ++i)
        job.DeleteImage(i);
    return true;
}

bool WriteTiffCopy(ZcDbObjectId def, const wchar_t* path) {
    ZcDbRasterImageDef* d = nullptr;
    if (zcdbOpenObject(d, def, ZcDb::kForWrite) != Zcad::eOk || !d) return false;
    const ZcGeVector2d resolution = d->resolutionMMPerPixel();
    int written = WriteDefinitionPicture(d, path, 1);
    const ZcGeVector2d after = d->resolutionMMPerPixel();
    if (after.x != resolution.x || after.y != resolution.y) d->setResolutionMMPerPixel(resolution);
    d->close();
    if (!written) DeleteFileIfExists(path);
    return written != 0;
}

bool IsExportedFileSkipped(const wchar_t* path) {
    (void)path;
    return false;
}

bool ExportTiffCopies(int* count, std::vector<std::wstring>* list) {
    *count = 0;
    std::wstring folder = frame().curImage->rasterFolder;
    folder += L'\\';
    ZcDbDatabase* db = zcdbHostApplicationServices()->workingDatabase();
    ZcDbObjectId dictId = db ? ZcDbRasterImageDef::imageDictionary(db) : ZcDbObjectId();
    ZcDbDictionary* dict = nullptr;
    if (dictId.isNull() || zcdbOpenObject(dict, dictId, ZcDb::kForRead) != Zcad::eOk || !dict)
        return false;
    if (dict->numEntries() == 0) {
        dict->close();
        return false;
    }
    std::vector<ZcDbObjectId> ids;
    {
        std::unique_ptr<ZcDbDictionaryIterator> it(dict->newIterator());
        for (; it && !it->done(); it->next())
            ids.push_back(it->objectId());
    }
    dict->close();
    int failed = 0;
    for (ZcDbObjectId id : ids) {
        if (id.isNull()) continue;
        ZcDbRasterImageDef* d = nullptr;
        if (zcdbOpenObject(d, id, ZcDb::kForRead) != Zcad::eOk || !d) continue; // a proxy
        if (!d->isLoaded()) PromptText(GetPrompt(kPromptImageNotLoaded));
        std::wstring source = d->activeFileName() ? d->activeFileName() : L"";
        const bool embedded = d->isEmbedded();
        d->close();
        if (source.empty()) continue;
        wchar_t copy[1024] = {};
        bool written = MakeTempImageName(copy, L"tif", folder.c_str()) &&
                       std::wcslen(copy) <= kPdfJobPathChars && WriteTiffCopy(id, copy);
        if (written) {
            ++*count;
            if (!IsExportedFileSkipped(copy)) list->push_back(copy);
            // The PDF gets one page per image: the one the image shows.
            const int pages = embedded ? 1 : ImageFilePageCount(source.c_str());
            if (pages > 1) {
                wchar_t line[2 * kRasterPathChars];
                zwSnwprintf(line, std::size(line), GetPrompt(kPromptPdfFirstPageOnly),
                            source.c_str(), pages);
                PromptText(line);
            }
        } else {
            promptWith(kPromptImageNotSaved, source.c_str());
            ++failed;
        }
    }
    if (failed) {
        wchar_t line[256];
        zwSnwprintf(line, std::size(line), GetPrompt(kPromptCopiesFailed), failed);
        PromptText(line);
    }
    return true;
}

int StartPdfProgram() {
    try {
        wchar_t found[kSupportPathChars] = {};
        if (FindSupportFile(kPdfProgram, found, kSupportPathChars) != 5100) {
            PromptText(kSupportModuleMissing);
            return 0;
        }
        int started = ShellExecuteFile(found);
        if (!started) PrintLastSystemError();
        return started;
    } catch (...) {
        PrintLastSystemError();
        return 0;
    }
}

bool ClearPdfJobValues() {
    CZelRegistryImageDoc job;
    if (!job.OpenPdfJobKey()) {
        ShowMessageBox(kRegistryAccessDenied, MB_OK);
        return false;
    }
    job.DeleteAuthorAndPdf();
    for (int n = 1; n <= 20 && job.DeleteImage(n); ++n) {
    }
    return true;
}

bool RunPdfOpenDialog(std::wstring* path) {
    return runFileDialog(kPdfFilter, false, path);
}

bool RunTifJpgOpenDialog(std::wstring* path, std::wstring* title, std::wstring* extension) {
    std::wstring chosen;
    if (!runFileDialog(kTifJpgFilter, false, &chosen)) return false;
    *path = chosen;
    *extension = extensionOf(chosen);
    std::wstring name = fileNameOf(chosen);
    *title = extension->empty() ? name : name.substr(0, name.size() - extension->size() - 1);
    return true;
}

void EnsureTrailingSeparator(std::wstring& folder) {
    if (folder.size() <= 1) return;
    for (wchar_t separator : {L'\\', L'/'}) {
        if (folder.find(separator, 1) == std::wstring::npos) continue;
        if (folder.back() != separator) folder += separator;
        return;
    }
}

bool AskPdfJobName(ZcDbObjectId bitonal, ZcDbObjectId colour, std::wstring* pdf) {
    *pdf = proposedPdfName(bitonal, colour);
    if (!runFileDialog(kPdfFilter, true, pdf)) return false;
    if (!equalNoCase(extensionOf(*pdf), L"pdf")) *pdf += L".pdf";
    if (pdf->size() > kPdfJobPathChars) {
        promptWith(kPromptPathTooLong, pdf->c_str());
        return false;
    }
    return true;
}
