/*
 * filetypes.h - the file types the raster file dialogs offer, and the fixed mappings between
 * extensions, format choices and the host imaging library's writer codes.
 *
 * A FileTypeEntry ties a type of a dialog's filter list to a code and a group (the type's
 * position in the filter list, counted from 1).  A table is an array of entries ended by an
 * entry whose description is null.  CFileTypeTable wraps such an array, which it does not
 * own, with look-ups in every direction: each walks the entries in order and the first match
 * wins; extensions (without their dot) are compared without regard to case, codes and groups
 * exactly.  The codes of the bitonal table are rioFormat codes; those of the other four are
 * host writer codes (0 for types that are only opened).
 */
#ifndef ZELRAST_FRAME_FILETYPES_H
#define ZELRAST_FRAME_FILETYPES_H

#include <cstddef>
#include <cstdint>

struct FileTypeEntry {
    const wchar_t* description; // null ends the table
    const wchar_t* extension;   // without the dot
    int32_t code;
    int32_t group;
};

class CFileTypeTable final {
  public:
    // Counts the entries before the end entry; a null array is an empty table.
    explicit CFileTypeTable(const FileTypeEntry* entries);

    int32_t Count() const { return mCount; }
    const FileTypeEntry* Entries() const { return mEntries; }

    int32_t CodeOfExtension(const wchar_t* extension) const;       // 0 when none
    int32_t CodeOfExtensionOrNone(const wchar_t* extension) const; // -1 when none
    int32_t GroupOfExtension(const wchar_t* extension) const;      // -1 when none
    int32_t CodeOfGroup(int32_t group) const;                      // 0 when none
    const wchar_t* ExtensionOfGroup(int32_t group) const;          // null when none
    int32_t GroupOfCode(int32_t code) const;                       // -1 when none
    int32_t IndexOfCode(int32_t code) const;                       // -1 when none
    // 1 with the entry's text copied into out (cut to outChars - 1 characters); 0, out
    // unchanged, when no entry has the code.
    int DescriptionOfCode(int32_t code, wchar_t* out, size_t outChars) const;
    int ExtensionOfCode(int32_t code, wchar_t* out, size_t outChars) const;
    // The code of entry index; -1 (CodeAtOrZero: 0) for an index outside 0 .. Count() - 1.
    int32_t CodeAt(int32_t index) const;
    int32_t CodeAtOrZero(int32_t index) const;

  private:
    const FileTypeEntry* findExtension(const wchar_t* extension) const;
    const FileTypeEntry* findGroup(int32_t group) const;
    const FileTypeEntry* findCode(int32_t code) const;

    int32_t mCount;
    const FileTypeEntry* mEntries;
};

// The five tables of the dialogs, alive for the whole plug-in (never null).
const CFileTypeTable* GetBitonalFileTypes();       // bitonal open and save; rioFormat codes
const CFileTypeTable* GetImageOpenFileTypes();     // opening images that are not bitonal
const CFileTypeTable* GetImageSaveFileTypes();     // saving a bitonal host image
const CFileTypeTable* GetColorSaveFileTypes();     // saving a colour or grey host image
const CFileTypeTable* GetColorSaveFileTypesJpeg(); // the same with JPEG

// The host imaging library's image type name of an extension (without dot, any case): "ZEL"
// for the system's own raster formats, "CALS1", "TIFF", "BMP", "FLIC", "JFIF", "PCX", "PNG",
// "TGA"; null for any other.
const wchar_t* HostImageTypeOfExtension(const wchar_t* extension);
// The writer code of a TIFF compression choice of the configuration (1 to 5): 1 -> 4 (G3),
// 2 -> 5 (G4), 4 -> 6 (G4 in strips), 5 -> 7 (G4 in tiles), any other -> 1 (uncompressed).
int32_t TiffWriterCode(int32_t choice);
// Its inverse: 4 -> 1, 5 -> 2, 6 -> 4, 7 -> 5, any other -> 3.
int32_t TiffChoiceOfWriterCode(int32_t writerCode);
// The writer code of a bitonal rioFormat code: CALS -> 12, TIFF G4 -> 5, TIFF G3 -> 4, any
// other -> 1.
int32_t HostWriterCodeOfFormat(int32_t rioFormatCode);
// The host writer code of a save format of the extension table (g_kwReadFormats): CALS (6) ->
// 12, PCX (20) -> 21, TIFF (10) -> the configuration's TIFF choice (tiffChoice), uncompressed
// TIFF (22) -> 1, G3 TIFF (23) -> 4, stripped TIFF (15) -> 6, tiled TIFF (27) -> 7; 0 for
// the system's own formats, which only the raster engine writes.
int32_t HostWriterCodeOfSaveFormat(int32_t saveFormat, int32_t tiffChoice);

#endif
