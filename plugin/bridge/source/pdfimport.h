/*
 * pdfimport.h - GPDFATTACH: the raster images of a PDF, written by the PDF image-extraction
 * library (pdfextract.h) into files of their own named after the PDF beside the record's
 * raster folder, each attached to the drawing.
 */
#ifndef ZELRAST_BRIDGE_PDFIMPORT_H
#define ZELRAST_BRIDGE_PDFIMPORT_H

#include "bridge/bridge.h"
#include <cstdint>
#include <string>

struct TET;

// The image option list for a file name without extension: "filename={NAME} dpi={300}", the
// name's '\', '{' and '}' escaped so that the library reads it back unchanged.
std::wstring PdfImageOptionList(const std::wstring& name);
// Writes the images of the PDF as "<base>_<k>.<ext>" (k counting the images handed to the
// library, small and merged ones skipped) and attaches each one written.  0 when at least one
// image was attached (or after an unexpected exception); 2 when the document cannot be opened,
// has no images, none was written, or the library threw.  message is cleared.
int ImportPdfImages(const std::wstring& pdfPath, const std::wstring& base, std::wstring* message);

#endif
