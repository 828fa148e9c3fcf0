/*
 * imagesave.h - writing the host's image definitions back to files, and deciding when.
 *
 * Edits of an image go into the picture the host keeps for its definition; the file on disk
 * changes only when that picture is written out here, through the host imaging library's
 * codecs.  A write never replaces a file by a picture that was not written completely: it goes
 * through the shared replacement routine (files/replace.h).  A save that is refused leaves the
 * definition modified and the drawing marked changed, so that closing it asks again.
 *
 * Writer code: the output format and its options (0: the picture's own format; 1 to 11 TIFF
 * with a compression and layout; 12 CALS; 13 JFIF; 14 PNG; 15 BMP; 16 to 23 the other codec
 * slots; any other TIFF as 1).  Results are 1 (done) or 0 unless a line says otherwise.
 */
#ifndef ZELRAST_BRIDGE_IMAGESAVE_H
#define ZELRAST_BRIDGE_IMAGESAVE_H

#include "bridge/bridge.h"
#include "zcimage.h"
#include "ztil.h"

#include <cstdint>

// Writes the definition's picture to the target path and repoints the definition to it
// (an embedded definition keeps its names).  On failure the file at the target is unchanged
// and no temporary file stays.
int IsmWriteImageDef(ZcDbObjectId def, const wchar_t* target, int32_t writerCode);
// After a write of the definition was refused or failed: it stays marked modified, the
// drawing counts as changed (so that closing it asks "Save changes?"), and the command line
// says how to keep the edits.
void KeepEditsOfUnsavedImage(ZcDbObjectId def);
// IsmWriteImageDef with the save definition; 0 when none is set.
int IsmWriteSaveDef(const wchar_t* target, int32_t writerCode);
// Clears the save definition, has the user pick an image, makes its definition the save
// definition and answers its name (the dictionary key of an embedded one); null when nothing
// was chosen or it cannot be opened.
const wchar_t* ChooseImageToSave(int dialogMode);

// The writer code of the picture's own format and the flags of its codec; 0 when the picture
// has no file or its codec is not one of the host's.
int32_t GetImageWriterCode(const Ztil::Image* image, int* codecFlags);
// The host library's write of the picture to the path in the writer code's format, with the
// definition's density; 1 when the whole picture was written.  replacePage > 0: the path is a
// TIFF of several pages and the picture takes the place of that page, every other page kept.
int WriteImageFile(ZcDbRasterImageDef* def, const Ztil::Image* image, const wchar_t* path,
                   int32_t writerCode, int replacePage = 0);
// Opens the definition's picture, writes it to the path (writer code 0: the picture's own
// format when its codec writes, else 1) and closes the picture; the reason of a failure to
// open it is printed.  1 when the whole picture was written.  replacePage as WriteImageFile.
int WriteDefinitionPicture(ZcDbRasterImageDef* def, const wchar_t* path, int32_t writerCode,
                           int replacePage = 0);
// The writer code by the extension of a definition's file (without dot, any case) when the
// drawing is saved (closing 0) or a document closes (closing 1).
int32_t WriterCodeOfExtension(const wchar_t* extension, int closing);
// The host codec slot of a writer code, and the writer code of a codec slot.
int HostFormatOfWriterCode(int32_t writerCode);
int32_t WriterCodeOfHostFormat(int format);
// The writer code of a TIFF file's compression type and (for CCITT G4) data organisation
// (-1: not known).
int32_t TiffWriterCodeOfFile(int compressionType, int organization);

// Kept without a caller.
// Writes the text, without its terminator, as the whole file; 0 for a null or empty text or
// when the file cannot be written.
int WriteTextFile(const char* path, const char* text);
// The number of persistent reactors of an open object.
int32_t ReactorCount(const ZcDbObject* object);
// The path (1024 characters) with its name and extension replaced, a null one kept.
void ReplacePathParts(const wchar_t* path, const wchar_t* name, const wchar_t* extension,
                      wchar_t* out);
// Writes the entity's picture beside its file as ".cg4" (the record's default extension added
// when the file name has none) in the picture's own format; format is not looked at.  On
// failure prompt 887 names the path.
int WriteImageDefToCg4Name(ZcDbObjectId entity, const wchar_t* format);

// Writes the active image's picture, as the engine holds it, in an engine format to the
// path: a copy, the image keeps its own file.  1 when written; else the failure is reported.
int SaveActivePictureAs(const wchar_t* path, int32_t engineFormat);
// True when the definition's picture differs from its file: it is marked modified and its
// file (when it has one) decodes to another picture.  Activation marks a definition modified
// without changing a pixel.
bool ImageDefDiffersFromFile(ZcDbRasterImageDef* def);

#endif
