// pdfw_internal.h - what the document side and the image side of the PDF writer stand-in
// share: the loaded image record and the image loader.
#pragma once

#include <hpdf.h>

#include <string>

// One image loaded into a document: its XObject, its size in pixels and its resolution.
struct PdfwImage {
    HPDF_Image image = nullptr;
    unsigned width = 0, height = 0;
    double dpiX = 72, dpiY = 72;
    bool stencil = false; // a bitonal image drawn as a mask painted black
    bool open = false;
};

// Loads the image file (bytes of its name) into the document, its type found from its first
// bytes. 0 with *out filled, or a PdfWriterError number with *message set; nothing is added
// to the document on failure that a page could reach.
int pdfwLoadImage(HPDF_Doc doc, const std::string& path, PdfwImage* out, std::wstring* message);

// The largest picture a loader holds in memory at once, in bytes; a larger one is refused.
constexpr unsigned long long kPdfwMaxImageBytes = 1ull << 31;
