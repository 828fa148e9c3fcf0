/*
 * pdfextract_fuzz.cpp - the fuzz target of the PDF image extraction.
 */
#include "pdfextract_fuzz.h"

#include "pdfextract.h"
#include "testsupport/fuzzfile.h"

#include <sys/stat.h>

#include <memory>
#include <string>

namespace {

// The extension of the file a write of this type leaves.
const char* extensionOf(int type) {
    // A type outside these four gives null, which walkImages counts as a failure.
    switch (type) {
    case kPdfImageTiff:
        return ".tif";
    case kPdfImageJpeg:
        return ".jpg";
    case kPdfImageJp2:
        return ".jp2";
    case kPdfImageJbig2:
        return ".jbig2";
    default:
        return nullptr;
    }
}

// Asks what the plug-in asks of every image and writes each; 0 when everything held.
int walkImages(TET* tet, int doc) {
    // The name has no extension, since that depends on the type each write returns. The braces
    // keep a path with spaces together as one option value.
    const std::string base = fuzzFolder() + "/pdfimage";
    const std::wstring option = L"filename={" + std::wstring(base.begin(), base.end()) + L"}";
    int images = (int)TET_pcos_get_number(tet, doc, "length:images");
    int spaces = (int)TET_pcos_get_number(tet, doc, "length:colorspaces");
    // The answers are dropped; what matters is that no call throws, which pdfFuzzExtract would
    // report as 1.
    for (int i = 0; i < spaces; i++) {
        std::string cs = "colorspaces[" + std::to_string(i) + "]/";
        TET_pcos_get_string(tet, doc, (cs + "name").c_str());
        TET_pcos_get_number(tet, doc, (cs + "components").c_str());
        TET_pcos_get_number(tet, doc, (cs + "baseid").c_str());
    }
    for (int i = 0; i < images; i++) {
        std::string im = "images[" + std::to_string(i) + "]/";
        for (const char* key : {"Width", "Height", "bpc", "colorspaceid", "mergetype", "small",
                                "stencilmask", "maskid"})
            TET_pcos_get_number(tet, doc, (im + key).c_str());
        int type = TET_write_image_file(tet, doc, i, option.c_str());
        // A negative type means that no image was written, which is allowed for damaged input.
        // From 0 up the write claims a file, and the file must exist.
        if (type < 0) continue;
        const char* ext = extensionOf(type);
        if (!ext) return 1;
        std::string path = base + ext;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) return 1;
        // All images share one base name, so a file left here could satisfy the check for a later
        // image whose write left nothing.
        std::remove(path.c_str());
    }
    return 0;
}

} // namespace

int pdfFuzzExtract(const uint8_t* data, size_t size) {
    FuzzFile file(data, size, "input.pdf");
    // The deleter releases the TET object on every way out, including the early return and a
    // throw.
    std::unique_ptr<TET, void (*)(TET*)> tet(TET_new2(), TET_delete);
    const std::wstring path(file.path().begin(), file.path().end());
    int failed = 0;
    try {
        int doc = TET_open_document(tet.get(), path.c_str(), L"");
        // Arbitrary bytes are often no PDF, so a refused open counts as a pass.
        if (doc < 0) return 0;
        int pages = (int)TET_pcos_get_number(tet.get(), doc, "length:pages");
        // Pages count from 1, unlike the images and colour spaces, which count from 0. A page that
        // will not open is skipped.
        for (int p = 1; p <= pages; p++) {
            int page = TET_open_page(tet.get(), doc, p, L"");
            if (page >= 0) TET_close_page(tet.get(), page);
        }
        // A failure comes back as a value, so the document is still closed before it is reported.
        failed = walkImages(tet.get(), doc);
        TET_close_document(tet.get(), doc);
    } catch (const PdfExtractError&) {
        failed = 1; // every question above is in range
    }
    return failed;
}
