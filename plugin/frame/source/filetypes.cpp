/*
 * filetypes.cpp - the dialogs' file type tables and the fixed format mappings.
 *
 *   CFileTypeTable, GetBitonalFileTypes, GetImageOpenFileTypes, GetImageSaveFileTypes,
 *   GetColorSaveFileTypes, GetColorSaveFileTypesJpeg, HostImageTypeOfExtension,
 *   TiffWriterCode, TiffChoiceOfWriterCode, HostWriterCodeOfFormat, HostWriterCodeOfSaveFormat
 *
 * The tables are constant arrays; their wrappers are built before the host's first message
 * and never change, so every caller sees the same types in the same order.
 */
#include "frame/filetypes.h"

#include "rio.h"

#include <cwchar>
#include <iterator>

// Translates between file extensions, dialog groups and type codes, and between image format codes
// and host writer codes. A CFileTypeTable keeps only a pointer to a row array and a count, which
// its constructor gets by walking to the first row with a null description, so an array without
// that row would be read past its end. The look-ups scan the counted rows from the top and the
// first match wins; a miss gives null, -1 or 0, depending on the method. The Get functions lend
// out shared static tables, which callers must not free. The writer code functions use no table,
// only switches.
CFileTypeTable::CFileTypeTable(const FileTypeEntry* entries) : mCount(0), mEntries(entries) {
    if (entries)
        while (entries[mCount].description)
            mCount++;
}

// Case is ignored, so "TIF" finds "tif", but the names hold no dot and ".tif" finds nothing. In
// kBitonalTypes three rows share "tif"; the first one, RIO_FMT_TIFF, is the answer.
const FileTypeEntry* CFileTypeTable::findExtension(const wchar_t* extension) const {
    if (!extension) return nullptr;
    for (int32_t i = 0; i < mCount; i++)
        if (mEntries[i].extension && wcscasecmp(mEntries[i].extension, extension) == 0)
            return &mEntries[i];
    return nullptr;
}

// Several rows may share a group: group 2 of kColorSaveTypes covers bmp, dib and rle, and the bmp
// row is the one returned.
const FileTypeEntry* CFileTypeTable::findGroup(int32_t group) const {
    for (int32_t i = 0; i < mCount; i++)
        if (mEntries[i].group == group) return &mEntries[i];
    return nullptr;
}

const FileTypeEntry* CFileTypeTable::findCode(int32_t code) const {
    int32_t index = IndexOfCode(code);
    return index < 0 ? nullptr : &mEntries[index];
}

// A miss gives 0, which is also the code of each row in kImageOpenTypes; with that table the
// answer cannot tell a listed extension from an unlisted one.
int32_t CFileTypeTable::CodeOfExtension(const wchar_t* extension) const {
    const FileTypeEntry* e = findExtension(extension);
    return e ? e->code : 0;
}

// Here 0 is a real code and only -1 means a miss: with kImageOpenTypes "dib" gives 0 and "png"
// gives -1.
int32_t CFileTypeTable::CodeOfExtensionOrNone(const wchar_t* extension) const {
    const FileTypeEntry* e = findExtension(extension);
    return e ? e->code : -1;
}

int32_t CFileTypeTable::GroupOfExtension(const wchar_t* extension) const {
    const FileTypeEntry* e = findExtension(extension);
    return e ? e->group : -1;
}

int32_t CFileTypeTable::CodeOfGroup(int32_t group) const {
    const FileTypeEntry* e = findGroup(group);
    return e ? e->code : 0;
}

// The text belongs to the table. Group 1 of kImageOpenTypes gives "tif", not "tiff", because that
// row comes first.
const wchar_t* CFileTypeTable::ExtensionOfGroup(int32_t group) const {
    const FileTypeEntry* e = findGroup(group);
    return e ? e->extension : nullptr;
}

int32_t CFileTypeTable::GroupOfCode(int32_t code) const {
    const FileTypeEntry* e = findCode(code);
    return e ? e->group : -1;
}

// Rows with equal codes answer with the first index: kWriterBmp in kColorSaveTypes gives 1, though
// rows 2 and 3 carry it too.
int32_t CFileTypeTable::IndexOfCode(int32_t code) const {
    for (int32_t i = 0; i < mCount; i++)
        if (mEntries[i].code == code) return i;
    return -1;
}

// Text that is too long is cut and still counts as success: "tif" into 3 characters becomes "ti".
// On a 0 return the buffer is left as it was.
static int fileTypeCopy(const wchar_t* text, wchar_t* out, size_t outChars) {
    if (!text || !out || outChars == 0) return 0;
    wcsncpy(out, text, outChars - 1);
    // wcsncpy writes no terminator when the text fills the space it was given, so the last
    // character is set by hand.
    out[outChars - 1] = 0;
    return 1;
}

int CFileTypeTable::DescriptionOfCode(int32_t code, wchar_t* out, size_t outChars) const {
    const FileTypeEntry* e = findCode(code);
    return e ? fileTypeCopy(e->description, out, outChars) : 0;
}

int CFileTypeTable::ExtensionOfCode(int32_t code, wchar_t* out, size_t outChars) const {
    const FileTypeEntry* e = findCode(code);
    return e ? fileTypeCopy(e->extension, out, outChars) : 0;
}

// The bound is mCount, so the end row is out of reach even though it exists in the array.
int32_t CFileTypeTable::CodeAt(int32_t index) const {
    return index < 0 || index >= mCount ? -1 : mEntries[index].code;
}

int32_t CFileTypeTable::CodeAtOrZero(int32_t index) const {
    return index < 0 || index >= mCount ? 0 : mEntries[index].code;
}

namespace {

// Host writer codes the tables name (the writer-code table of the image saving code).
enum : int32_t {
    // Also the fallback of TiffWriterCode and HostWriterCodeOfFormat, so an unknown choice there
    // ends up as this code and not as an error.
    kWriterTiffNone = 1,
    kWriterTiffG3 = 4,
    kWriterTiffG4 = 5,
    kWriterTiffG4Strips = 6,
    kWriterTiffG4Tiles = 7,
    kWriterCals = 12,
    kWriterJfif = 13,
    kWriterPcx = 21,
    kWriterPng = 14,
    kWriterBmp = 15,
};

// Row order matters: the first "tif" row decides what the extension means. The "none" in the end
// row is never matched, since scans stop before it.
constexpr FileTypeEntry kBitonalTypes[] = {
    {L"Tagged Image File Format (TIF)", L"tif", RIO_FMT_TIFF, 1},
    {L"Uncompressed tiff (TIF)", L"tif", RIO_FMT_TIFF_RAW, 2},
    {L"G3 tiff (TIF)", L"tif", RIO_FMT_TIFF_G3, 3},
    {L"CALS CCITT G4 (CG4)", L"cg4", RIO_FMT_CALS, 4},
    {nullptr, L"none", -1, -1},
};
constexpr FileTypeEntry kImageOpenTypes[] = {
    {L"not used", L"tif", 0, 1}, {L"not used", L"tiff", 0, 1}, {L"not used", L"bmp", 0, 2},
    {L"not used", L"dib", 0, 2}, {nullptr, L"none", -1, -1},
};
constexpr FileTypeEntry kImageSaveTypes[] = {
    {L"not used", L"tif", kWriterTiffNone, 1},
    {L"not used", L"bmp", kWriterBmp, 2},
    {L"not used", L"dib", kWriterBmp, 2},
    {L"not used", L"rle", kWriterBmp, 2},
    {nullptr, L"none", -1, -1},
};
constexpr FileTypeEntry kColorSaveTypes[] = {
    {L"TIFF Uncompressed", L"tif", kWriterTiffNone, 1},
    {L"Bitmap Uncompressed", L"bmp", kWriterBmp, 2},
    {L"Bitmap Uncompressed", L"dib", kWriterBmp, 2},
    {L"Bitmap Uncompressed", L"rle", kWriterBmp, 2},
    {L"Portable Network Graphics", L"png", kWriterPng, 3},
    {nullptr, L"none", -1, -1},
};
// The first five rows equal those of kColorSaveTypes, so indexes 0 to 4 mean the same type in both
// tables.
constexpr FileTypeEntry kColorSaveTypesJpeg[] = {
    {L"TIFF Uncompressed", L"tif", kWriterTiffNone, 1},
    {L"Bitmap Uncompressed", L"bmp", kWriterBmp, 2},
    {L"Bitmap Uncompressed", L"dib", kWriterBmp, 2},
    {L"Bitmap Uncompressed", L"rle", kWriterBmp, 2},
    {L"Portable Network Graphics", L"png", kWriterPng, 3},
    {L"JFIF JPEG", L"jpg", kWriterJfif, 4},
    {nullptr, L"none", -1, -1},
};

// The arrays are compile-time constants and thus complete before these constructors count them: 4
// rows here, 5 for s_colorSaveTypes and 6 for s_colorSaveTypesJpeg.
const CFileTypeTable s_bitonalTypes(kBitonalTypes);
const CFileTypeTable s_imageOpenTypes(kImageOpenTypes);
const CFileTypeTable s_imageSaveTypes(kImageSaveTypes);
const CFileTypeTable s_colorSaveTypes(kColorSaveTypes);
const CFileTypeTable s_colorSaveTypesJpeg(kColorSaveTypesJpeg);

// The host imaging library's type names (strings of its interface), in the order the
// look-up walks them.
struct HostImageType {
    const wchar_t* extension;
    const wchar_t* type;
};
constexpr HostImageType kHostImageTypes[] = {
    {L"rnl", L"ZEL"},   {L"g3", L"ZEL"},  {L"g4", L"ZEL"},  {L"cg4", L"CALS1"}, {L"cal", L"CALS1"},
    {L"mil", L"CALS1"}, {L"rlc", L"ZEL"}, {L"ps", L"ZEL"},  {L"tif", L"TIFF"},  {L"nkk", L"CALS1"},
    {L"c4", L"ZEL"},    {L"b4", L"ZEL"},  {L"bmp", L"BMP"}, {L"IMG", L"ZEL"},   {L"OPT", L"ZEL"},
    {L"OCE", L"ZEL"},   {L"CIT", L"ZEL"}, {L"MMR", L"ZEL"}, {L"FLC", L"FLIC"},  {L"FLI", L"FLIC"},
    {L"JPG", L"JFIF"},  {L"PCX", L"PCX"}, {L"PNG", L"PNG"}, {L"TGA", L"TGA"},
};
static_assert(std::size(kHostImageTypes) == 24, "24 extensions name a host image type");

} // namespace

const CFileTypeTable* GetBitonalFileTypes() {
    return &s_bitonalTypes;
}
const CFileTypeTable* GetImageOpenFileTypes() {
    return &s_imageOpenTypes;
}
const CFileTypeTable* GetImageSaveFileTypes() {
    return &s_imageSaveTypes;
}
const CFileTypeTable* GetColorSaveFileTypes() {
    return &s_colorSaveTypes;
}
const CFileTypeTable* GetColorSaveFileTypesJpeg() {
    return &s_colorSaveTypesJpeg;
}

// Case is ignored, but spelling is not stretched: "TIF" gives "TIFF", while "tiff" and "jpeg" are
// not listed and give null.
const wchar_t* HostImageTypeOfExtension(const wchar_t* extension) {
    if (!extension) return nullptr;
    for (const HostImageType& t : kHostImageTypes)
        if (wcscasecmp(t.extension, extension) == 0) return t.type;
    return nullptr;
}

// Choice 3 has no case of its own and takes the default with all unlisted values.
int32_t TiffWriterCode(int32_t choice) {
    switch (choice) {
    case 1:
        return kWriterTiffG3;
    case 2:
        return kWriterTiffG4;
    case 4:
        return kWriterTiffG4Strips;
    case 5:
        return kWriterTiffG4Tiles;
    default:
        return kWriterTiffNone;
    }
}

// Reverses TiffWriterCode for choices 1 to 5: 4 becomes code 6 and comes back as 4. Any other
// writer code, kWriterCals included, reads as choice 3.
int32_t TiffChoiceOfWriterCode(int32_t writerCode) {
    switch (writerCode) {
    case kWriterTiffG3:
        return 1;
    case kWriterTiffG4:
        return 2;
    case kWriterTiffG4Strips:
        return 4;
    case kWriterTiffG4Tiles:
        return 5;
    default:
        return 3;
    }
}

// Plain RIO_FMT_TIFF is G4 here, as there is no choice to consult; HostWriterCodeOfSaveFormat lets
// the caller's choice decide.
int32_t HostWriterCodeOfFormat(int32_t rioFormatCode) {
    switch (rioFormatCode) {
    case RIO_FMT_CALS:
        return kWriterCals;
    case RIO_FMT_TIFF:
        return kWriterTiffG4;
    case RIO_FMT_TIFF_G3:
        return kWriterTiffG3;
    default:
        return kWriterTiffNone;
    }
}

// tiffChoice counts only for RIO_FMT_TIFF: choice 4 gives code 6. Unlisted formats give 0, which
// is none of the writer codes above, so callers can tell it from a real one.
int32_t HostWriterCodeOfSaveFormat(int32_t saveFormat, int32_t tiffChoice) {
    switch (saveFormat) {
    case RIO_FMT_CALS:
        return kWriterCals;
    case RIO_FMT_PCX:
        return kWriterPcx;
    case RIO_FMT_TIFF:
        return TiffWriterCode(tiffChoice);
    case RIO_FMT_TIFF_RAW:
        return kWriterTiffNone;
    case RIO_FMT_TIFF_G3:
        return kWriterTiffG3;
    case RIO_FMT_TIFF_STRIPS:
        return kWriterTiffG4Strips;
    case RIO_FMT_TIFF_TILED:
        return kWriterTiffG4Tiles;
    default:
        return 0;
    }
}
