/*
 * pdfimport.cpp - the images of a PDF written by the PDF image-extraction library and
 * attached one by one (GPDFATTACH's work).
 */
#include "pdfimport.h"

#include "imageattach.h"
#include "pdfjob.h"
#include "bridge/promptids.h"
#include "frame/imagerecord.h"
#include "frame/lifecycle.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "pdfextract.h"
#include "zced.h"
#include "zwcommdlg.h"
#include "zwwin.h"
#include "frame/framestate.h"

#include <cwchar>
#include <iostream>
#include <iterator>
#include <memory>

namespace {

// The library's option lists for the plug-in's run: resources searched in the current
// folder; documents and pages without options.
const wchar_t kGlobalOptions[] = L"searchpath={{.}}";
const wchar_t kDocumentOptions[] = L"";
const wchar_t kPageOptions[] = L"";
// The system's own exception texts naming the library.
const wchar_t kLibraryExceptionWith[] = L"PDF text-extraction library exception: %hs";
const wchar_t kLibraryException[] = L"PDF text-extraction library exception";

// Maps the result of TET_write_image_file to the ending of the file it wrote. Null stands for
// every other value, and importImages takes it as a failed write.
const wchar_t* extensionOfType(int type) {
    switch (type) {
    case 10:
        return L".tif";
    case 20:
        return L".jpg";
    case 31:
        return L".jp2";
    case 32:
        return L".jpf";
    case 33:
        return L".j2k";
    case 50:
        return L".jbig2";
    default:
        return nullptr;
    }
}

// The text on the command line, then a line end and the text in a message box.
void printAndShow(const wchar_t* text) {
    // The text goes through %s because it can hold library messages, whose percent signs would
    // otherwise be read as format codes.
    zcutPrintf(L"%s", text);
    zcutPrintf(L"\n");
    ShowMessageBox(text, MB_OK);
}

// Lets the unique_ptr in ImportPdfImages release the library object on every way out, exceptions
// included.
struct TetDeleter {
    void operator()(TET* tet) const { TET_delete(tet); }
};

// Gives 0 when at least one image file was written, else 2. Library exceptions are not caught here
// but pass up to ImportPdfImages.
int importImages(TET* tet, const std::wstring& pdfPath, const std::wstring& base) {
    wchar_t line[2048];
    TET_set_option(tet, kGlobalOptions);
    int doc = TET_open_document(tet, pdfPath.c_str(), kDocumentOptions);
    if (doc < 0) {
        zwSnwprintf(line, std::size(line), L"PDF Open Error: %d;  message: %hs ",
                    TET_get_errnum(tet), TET_get_errmsg(tet));
        printAndShow(line);
        return 2;
    }
    int pages = (int)TET_pcos_get_number(tet, doc, "length:pages");
    // The library merges image fragments only when a page is opened, so all pages are opened once
    // before the images are enumerated. A page that fails does not stop the import.
    for (int p = 1; p <= pages; p++) {
        int page = TET_open_page(tet, doc, p, kPageOptions);
        if (page < 0) continue; // counted only
        if (TET_get_errnum(tet) != 0) {
            zwSnwprintf(line, std::size(line), L"PDF Page Error: %d;   Page#: %d, message: %hs ",
                        TET_get_errnum(tet), p, TET_get_errmsg(tet));
            zcutPrintf(L"%s\n", line);
        }
        TET_close_page(tet, page);
    }
    int images = (int)TET_pcos_get_number(tet, doc, "length:images");
    if (images == 0) {
        PromptText(GetPrompt(kPromptPdfWithoutImages));
        TET_close_document(tet, doc);
        return 2;
    }
    int written = 0, k = 0;
    // i numbers the document's image resources, while k numbers the files. With four images of
    // which the second is skipped, images 0, 2 and 3 get the endings _1, _2 and _3.
    for (int i = 0; i < images; i++) {
        std::string prefix = "images[" + std::to_string(i) + "]/";
        // Merge type 2 marks a fragment already absorbed into a merged image; writing it would
        // attach the same content twice.
        if ((int)TET_pcos_get_number(tet, doc, (prefix + "mergetype").c_str()) == 2) continue;
        // Images the library flags as small are passed over before k is raised, so they leave no
        // gap in the numbering.
        if (TET_pcos_get_number(tet, doc, (prefix + "small").c_str()) != 0) continue;
        std::wstring name = base + L"_" + std::to_wstring(++k);
        // The name is handed over without an extension, since the file type is known only from the
        // result.
        int type = TET_write_image_file(tet, doc, i, PdfImageOptionList(name).c_str());
        const wchar_t* extension = extensionOfType(type);
        if (extension) {
            name += extension;
            written++;
            // The file has to exist under its full name before it is attached, so this follows the
            // write directly. The count in written covers files, whatever the attachment answers.
            IsmAttachWithRecord(name.c_str(), frame().curImage->layerName);
            zcutPrintf(L"\n");
        } else {
            // A failed write is reported and the loop goes on; its number stays used up.
            zwSnwprintf(line, std::size(line), L"Image Write Error: %d; message: %hs",
                        TET_get_errnum(tet), TET_get_errmsg(tet));
            zcutPrintf(L"%s\n", line);
        }
    }
    TET_close_document(tet, doc);
    if (written == 0) {
        PromptText(GetPrompt(kPromptNoPdfImageWritten));
        return 2;
    }
    return 0;
}

} // namespace

// Backslashes and braces have meaning inside a braced option value, so each gets a backslash in
// front: the name D:\in\a{2}_1 becomes filename={D:\\in\\a\{2\}_1} dpi={300}.
std::wstring PdfImageOptionList(const std::wstring& name) {
    std::wstring escaped;
    for (wchar_t c : name) {
        if (c == L'\\' || c == L'{' || c == L'}') escaped += L'\\';
        escaped += c;
    }
    return L"filename={" + escaped + L"} dpi={300}";
}

// Turns whatever the library throws into a message and a result, so no exception from the import
// reaches the command: 2 for the library's own type, 0 for others.
int ImportPdfImages(const std::wstring& pdfPath, const std::wstring& base, std::wstring* message) {
    message->clear();
    wchar_t line[2048];
    std::unique_ptr<TET, TetDeleter> tet(TET_new2());
    try {
        return importImages(tet.get(), pdfPath, base);
    } catch (const PdfExtractError& e) {
        zwSnwprintf(line, std::size(line), L"TET Exception error: %d;  message: %hs ", e.number(),
                    e.what());
        printAndShow(line);
        return 2;
    } catch (const std::exception& e) {
        zwSnwprintf(line, std::size(line), kLibraryExceptionWith, e.what());
        printAndShow(line);
        return 0;
    } catch (...) {
        printAndShow(kLibraryException);
        return 0;
    }
}

void RunPdfAttachDialog() {
    std::wstring pdf;
    if (!RunPdfOpenDialog(&pdf)) return;
    std::wstring name = pdf.substr(
        pdf.find_last_of(L"/\\") == std::wstring::npos ? 0 : pdf.find_last_of(L"/\\") + 1);
    size_t dot = name.rfind(L'.');
    // Only the last extension is dropped: plan.v2.pdf gives plan.v2. A name whose only dot comes
    // first is kept whole.
    std::wstring title = dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot);
    std::wstring base = frame().curImage->rasterFolder;
    // The title is appended directly to the folder, so without the separator the two would run
    // together. For plan.pdf the first image is then plan_1 plus its extension, in the current
    // record's raster folder.
    EnsureTrailingSeparator(base);
    std::wstring message;
    (void)ImportPdfImages(pdf, base + title, &message);
}
