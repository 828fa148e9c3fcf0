/*
 * pdfjob.h - the PDF export of the drawing's images (GPDFSAVE) and the import of the images a
 * PDF holds (GPDFATTACH).
 *
 * Export: the modified images are saved, a TIFF copy of every image definition is written
 * under a temporary name, and the job (author, PDF path, the copies in page order) goes into
 * the PDF job key of the registry (pdfjob/regimagedoc.h) for the images-to-PDF program, which
 * is then started without waiting; it builds the PDF and deletes the copies it used.
 *
 * Import: the PDF image-extraction library writes each image of the document into a file of
 * its own beside the record's raster folder; each file written is attached.
 */
#ifndef ZELRAST_BRIDGE_PDFJOB_H
#define ZELRAST_BRIDGE_PDFJOB_H

#include "bridge/bridge.h"
#include "zcimage.h"

#include <cstdint>
#include <string>
#include <vector>

// The longest path the images-to-PDF program reads back from the job (780 bytes with the
// terminator); no longer path goes into a job.
inline constexpr size_t kPdfJobPathChars = 389;

// The definition's picture as a TIFF (writer code 1) at the path; the definition's
// millimetres a pixel are kept.  A failed write leaves no file.
bool WriteTiffCopy(ZcDbObjectId def, const wchar_t* path);
// Every written copy goes into the job.
bool IsExportedFileSkipped(const wchar_t* path);
// Deletes "Author", "PDF" and Image1 onwards while deleting succeeds (at most 20).
bool ClearPdfJobValues();
// The PDF open dialog (first filter PDF, read-only box hidden); false when cancelled.
bool RunPdfOpenDialog(std::wstring* path);
// The open dialog for a TIFF or JPEG file: its path, file title (name without folder and
// extension) and extension (without dot); false when cancelled.
bool RunTifJpgOpenDialog(std::wstring* path, std::wstring* title, std::wstring* extension);

// A folder of at most one character stays; one holding '\' after its first character gets a
// '\' unless it ends in one; else one holding '/' after its first character gets a '/' unless
// it ends in one; any other stays.
void EnsureTrailingSeparator(std::wstring& folder);

#endif
