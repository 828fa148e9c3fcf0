/*
 * imagesave.cpp - writing image definitions back to files, and when it happens.
 *
 *   IsmWriteImageDef, IsmWriteSaveDef, IsmSaveModifiedImages, IsmQuerySaveModifiedImages,
 *   IsmSaveImageAs, IsmSaveSessionImage, ChooseImageToSave,
 *   IsmCheckImageFileAccess, GetImageWriterCode, WriteImageFile, WriterCodeOfExtension,
 *   HostFormatOfWriterCode, WriterCodeOfHostFormat, TiffWriterCodeOfFile
 *
 * A write goes through the host imaging library: the writer code picks the codec slot and
 * its options (a table, below), the definition gives the density, and the rows of the whole
 * picture go to the codec's file write descriptor, which replaces the target only once the new
 * file is complete (mode and owner kept, a link's target written).  A target that may not be
 * written (read-only, held by another program, in a read-only folder) is refused by its name
 * before anything is written and the definition stays modified, so its edits are still there
 * to be saved elsewhere.  A picture equal to its file is not written again, the original of a
 * file is backed up before the plug-in first overwrites it (as the configuration says; the
 * backup of a write that fails is removed again), and the definition keeps the file name it
 * was given.  The image of a multi-page TIFF shows its first page: written into its own file
 * it replaces that page alone (imagepages.h); written under another name it is that page alone.
 */
#include "imagesave.h"

#include "bridgework.h"
#include "imageattr.h"
#include "imagepages.h"
#include "imageres.h"
#include "bridge/promptids.h"
#include "rasterdialogs.h"
#include "frame/filetypes.h"
#include "frame/imagerecord.h"
#include "frame/keywords.h"
#include "frame/lifecycle.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "interact/cadservices.h"
#include "interact/input.h"
#include "zced.h"
#include "zwsys.h"
#include "zwwin.h"
#include "files/replace.h"
#include "frame/framestate.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// What a writer code asks of the host library: the codec slot, and for TIFF the compression
// choice and the data organisation (-1: not set).
struct WriterCodeRow {
    int format;
    int tiffCompression;
    int organization;
};
constexpr WriterCodeRow kWriterCodes[] = {
    {Ztil::ZtilFormatCodecLibrary::kTiff, 0, 2},  // 0: the picture's own format, else as 1
    {Ztil::ZtilFormatCodecLibrary::kTiff, 0, 2},  // 1 uncompressed, one strip
    {Ztil::ZtilFormatCodecLibrary::kTiff, 1, 2},  // 2 PackBits
    {Ztil::ZtilFormatCodecLibrary::kTiff, 2, 2},  // 3 CCITT modified Huffman
    {Ztil::ZtilFormatCodecLibrary::kTiff, 3, 2},  // 4 CCITT group 3
    {Ztil::ZtilFormatCodecLibrary::kTiff, 4, 2},  // 5 CCITT group 4, one strip
    {Ztil::ZtilFormatCodecLibrary::kTiff, 4, 0},  // 6 CCITT group 4 in strips
    {Ztil::ZtilFormatCodecLibrary::kTiff, 4, 1},  // 7 CCITT group 4 in tiles
    {Ztil::ZtilFormatCodecLibrary::kTiff, 5, -1}, // 8 LZW
    {Ztil::ZtilFormatCodecLibrary::kTiff, 6, -1}, // 9 Deflate
    {Ztil::ZtilFormatCodecLibrary::kTiff, 7, -1}, // 10 JPEG
    {Ztil::ZtilFormatCodecLibrary::kTiff, 8, -1}, // 11 CCITT group 3 two-dimensional
    {Ztil::ZtilFormatCodecLibrary::kCals, -1, -1},
    {Ztil::ZtilFormatCodecLibrary::kJfif, -1, -1},
    {Ztil::ZtilFormatCodecLibrary::kPng, -1, -1},
    {Ztil::ZtilFormatCodecLibrary::kBmp, -1, -1},
    {5, -1, -1}, // 16 to 23: the other slots of the codec library
    {6, -1, -1},
    {7, -1, -1},
    {8, -1, -1},
    {12, -1, -1},
    {Ztil::ZtilFormatCodecLibrary::kPcx, -1, -1},
    {9, -1, -1},
    {11, -1, -1},
};
static_assert(std::size(kWriterCodes) == 24, "writer codes 0 to 23");

// The writer code of each codec slot (the reverse of the table above).
constexpr int32_t kWriterCodeOfFormat[] = {13, 14, 1, 15, 12, 16, 17, 18, 19, 22, 21, 23, 20};
static_assert(std::size(kWriterCodeOfFormat) == Ztil::ZtilFormatCodecLibrary::kNumberOfFormats,
              "one writer code per codec slot");

// Writer codes by the extension of a definition's file: when the drawing is saved, and when
// a document closes.  Extensions not listed give 0 in both.
struct ExtensionRow {
    const wchar_t* extension;
    int32_t saving;
    int32_t closing;
};
constexpr int32_t kTiffByConfiguration = -1;
constexpr ExtensionRow kWriterCodeOfExtension[] = {
    {L"b4", 19, 0},  {L"c4", 19, 0},  {L"g3", 19, 0},
    {L"g4", 19, 0},  {L"img", 19, 0}, {L"oce", 19, 0},
    {L"opt", 19, 0}, {L"ps", 19, 0},  {L"rlc", 19, 0},
    {L"rnl", 19, 0}, {L"cit", 19, 0}, {L"mmr", 19, 0},
    {L"cg4", 12, 0}, {L"gp4", 12, 0}, {L"cal", 12, 0},
    {L"mil", 12, 0}, {L"nkk", 12, 0}, {L"tif", kTiffByConfiguration, kTiffByConfiguration},
    {L"bmp", 15, 0}, {L"dib", 15, 0}, {L"pcx", 21, 0},
    {L"png", 14, 0},
};

RasterDialogState& saveState() {
    return session().rasterDialogs;
}

void copyText(wchar_t* out, const wchar_t* text, size_t chars) {
    wcsncpy(out, text ? text : L"", chars - 1);
    out[chars - 1] = 0;
}

// A prompt used as a format with one text, on the command line after a line break.
void promptWith(int prompt, const wchar_t* text) {
    wchar_t line[2 * kRasterPathChars];
    zwSnwprintf(line, std::size(line), GetPrompt(prompt), text ? text : L"");
    PromptText(line);
}

const wchar_t* extensionOf(const wchar_t* path) {
    const wchar_t* dot = path ? wcsrchr(path, L'.') : nullptr;
    return dot ? dot + 1 : L"";
}

void printZtilException(const Ztil::ZTILException& e) {
    zcutPrintf(L"\n%s.", e.getMessage());
}

// Sets a copy of the writer's property back into the writer.
template <class Property>
std::unique_ptr<Property> writerProperty(const Ztil::FileWriteDescriptor& writer, int id) {
    std::unique_ptr<Ztil::FormatCodecPropertyInterface> p = writer.getProperty(id);
    if (!dynamic_cast<Property*>(p.get())) return nullptr;
    return std::unique_ptr<Property>(static_cast<Property*>(p.release()));
}

// Step 7 of the write: the options of the writer code's format.  1 when the data
// organisation was set.
bool setFormatOptions(Ztil::FileWriteDescriptor& writer, int format, int32_t writerCode) {
    using Ztil::FormatCodecPropertyInterface;
    if (format == Ztil::ZtilFormatCodecLibrary::kJfif) {
        if (auto q = writerProperty<Ztil::FormatCodecIntProperty>(
                writer, FormatCodecPropertyInterface::kCompression)) {
            int low = 0, high = 0;
            q->getValueRange(low, high);
            q->setValue((int)(high * 0.9));
            writer.setProperty(*q);
        }
        return false;
    }
    if (format == Ztil::ZtilFormatCodecLibrary::kPng) {
        if (auto c = writerProperty<Ztil::PngCompression>(
                writer, FormatCodecPropertyInterface::kCompression)) {
            c->selectCompression(1);
            writer.setProperty(*c);
        }
        return false;
    }
    if (format != Ztil::ZtilFormatCodecLibrary::kTiff) return false;
    const WriterCodeRow& row =
        writerCode >= 1 && writerCode <= 11 ? kWriterCodes[writerCode] : kWriterCodes[1];
    if (auto c = writerProperty<Ztil::TiffCompression>(
            writer, FormatCodecPropertyInterface::kCompression)) {
        if (!c->selectCompression(row.tiffCompression) || !writer.setProperty(*c)) {
            c->selectCompression(Ztil::TiffCompression::kNone);
            writer.setProperty(*c);
        }
    }
    if (row.organization < 0) return false;
    auto o = writerProperty<Ztil::FormatCodecDataOrganization>(
        writer, FormatCodecPropertyInterface::kDataOrganization);
    if (!o) {
        zcutPrintf(L"\t  FileReadDescriptor has no DataOrganization property\n");
        return false;
    }
    if (!o->setOrganization(row.organization)) {
        zcutPrintf(L"\t setOrganization failed \n");
        return false;
    }
    if (!writer.setProperty(*o)) {
        zcutPrintf(L"\t fileWriter.setProperty(Org) failed \n");
        return false;
    }
    return true;
}

// Step 8: the density on both axes, and every other required property at its default.
void setRemainingProperties(Ztil::FileWriteDescriptor& writer, double density, int densityUnit,
                            bool organizationSet) {
    using Ztil::FormatCodecPropertyInterface;
    for (int i = 0; i < writer.numProperties(); i++) {
        std::unique_ptr<FormatCodecPropertyInterface> p = writer.getPropertyAt(i);
        if (!p) continue;
        if (auto* d = dynamic_cast<Ztil::FormatCodecDensityProperty*>(p.get())) {
            d->setDensity(density, density);
            d->setUnit(densityUnit);
            writer.setProperty(*d);
        } else if (dynamic_cast<Ztil::FormatCodecCompressionProperty*>(p.get())) {
            continue;
        } else if (p->id() == FormatCodecPropertyInterface::kDataOrganization && organizationSet) {
            continue;
        } else if (p->isRequired()) {
            writer.setProperty(*p);
        }
    }
}

// The names a written definition takes, and its picture: a replaced target keeps the loaded
// picture; a temporary file that could not be renamed becomes the definition's file and is
// loaded from there.
void repointDefinition(ZcDbRasterImageDef* def, const wchar_t* name, bool reload) {
    if (reload) {
        def->setImageModified(false);
        def->unload(true);
    }
    def->setSourceFileName(name);
    def->setActiveFileName(name);
    if (reload) def->load();
    EnsureImageDefUnits(def);
}

// True when both names reach the same file (or are the same text when neither exists).
bool sameFileName(const wchar_t* a, const wchar_t* b) {
    if (!a || !b) return false;
    if (wcscmp(a, b) == 0) return true;
    struct stat sa, sb;
    return ::stat(zwHostBytes(a).c_str(), &sa) == 0 && ::stat(zwHostBytes(b).c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// True when the file decodes to exactly the definition's picture (size, kind and every row),
// so that writing it again would only re-encode what is there.  Any doubt answers false.
bool pictureEqualsFile(ZcDbRasterImageDef* def, const wchar_t* path) {
    Ztil::Image* picture = nullptr;
    if (def->openImage(picture) != Zcad::eOk || !picture || !picture->isValid()) {
        def->closeImage();
        return false;
    }
    bool same = false;
    try {
        Ztil::FileReadDescriptor file(path);
        Ztil::Image onDisk(file);
        same = onDisk.isValid() && onDisk.size() == picture->size() &&
               onDisk.dataModel().dataModelType() == picture->dataModel().dataModelType();
        std::unique_ptr<Ztil::RowProviderInterface> a, b;
        if (same) {
            a.reset(picture->read(picture->size(), Ztil::Offset(0, 0)));
            b.reset(onDisk.read(onDisk.size(), Ztil::Offset(0, 0)));
            same = a && b && a->isValid() && b->isValid() && a->bytesPerRow() == b->bytesPerRow();
        }
        if (same) {
            Ztil::DataBuffer rowA((size_t)a->bytesPerRow()), rowB((size_t)b->bytesPerRow());
            while (same && a->numRowsRemaining() > 0) {
                a->getNextRow(rowA);
                b->getNextRow(rowB);
                same = std::memcmp(rowA.data(), rowB.data(), rowA.size()) == 0;
            }
        }
    } catch (...) {
        same = false;
    }
    def->closeImage();
    return same;
}

// A fingerprint of the definition's picture (its size and every row); false when it cannot be
// read.
bool pictureFingerprint(ZcDbObjectId id, uint64_t* out) {
    ZcDbRasterImageDef* def = nullptr;
    if (zcdbOpenObject(def, id, ZcDb::kForWrite) != Zcad::eOk || !def) return false;
    Ztil::Image* picture = nullptr;
    bool ok = def->openImage(picture) == Zcad::eOk && picture && picture->isValid();
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; i++)
            h = (h ^ p[i]) * 1099511628211ull;
    };
    try {
        std::unique_ptr<Ztil::RowProviderInterface> rows;
        if (ok) rows.reset(picture->read(picture->size(), Ztil::Offset(0, 0)));
        ok = ok && rows && rows->isValid();
        if (ok) {
            const int64_t size[2] = {picture->size().width, picture->size().height};
            mix(reinterpret_cast<const uint8_t*>(size), sizeof size);
            Ztil::DataBuffer row((size_t)rows->bytesPerRow());
            while (rows->numRowsRemaining() > 0) {
                rows->getNextRow(row);
                mix(row.data(), row.size());
            }
        }
    } catch (...) {
        ok = false;
    }
    def->closeImage();
    def->close();
    *out = h;
    return ok;
}

StaleImage* staleEntry(ZcDbObjectId id, const wchar_t* file) {
    for (StaleImage& s : bridgeWork().staleImages)
        if (s.id == id && sameFileName(s.file.c_str(), file)) return &s;
    return nullptr;
}

} // namespace

int WriteDefinitionPicture(ZcDbRasterImageDef* def, const wchar_t* path, int32_t writerCode,
                           int replacePage) {
    Ztil::Image* picture = nullptr;
    Zcad::ErrorStatus es = def->openImage(picture);
    const char* problem = nullptr;
    if (es != Zcad::eOk)
        problem = "\nopenImage failed\n";
    else if (!picture)
        problem = "\n pImage is NULL - can't copy image - Out of memory\n";
    else if (!picture->isValid())
        problem = "\n pImage not valid\n";
    if (problem) {
        zcutPrintf(L"%hs", problem);
        def->closeImage();
        return 0;
    }
    if (writerCode == 0) {
        int flags = 0;
        writerCode = GetImageWriterCode(picture, &flags);
        if (writerCode == 0 || !(flags & Ztil::FormatCodec::kCanWrite)) writerCode = 1;
    }
    int ok = 0;
    try {
        ok = WriteImageFile(def, picture, path, writerCode, replacePage);
    } catch (...) {
        ok = 0;
    }
    def->closeImage();
    return ok;
}

bool ImageDefDiffersFromFile(ZcDbRasterImageDef* def) {
    if (!def || !def->imageModified()) return false;
    const wchar_t* file = def->activeFileName();
    if (def->isEmbedded() || !file || !file[0]) return true;
    // The picture is only read for write; the comparison changes nothing.
    const bool upgraded = !def->isWriteEnabled() && def->upgradeOpen() == Zcad::eOk;
    const bool differs = !pictureEqualsFile(def, std::wstring(file).c_str());
    if (upgraded) def->downgradeOpen();
    return differs;
}

int HostFormatOfWriterCode(int32_t writerCode) {
    if (writerCode < 1 || writerCode >= (int32_t)std::size(kWriterCodes))
        return Ztil::ZtilFormatCodecLibrary::kTiff;
    return kWriterCodes[writerCode].format;
}

int32_t WriterCodeOfHostFormat(int format) {
    if (format < 0 || format >= (int)std::size(kWriterCodeOfFormat)) return 0;
    return kWriterCodeOfFormat[format];
}

int32_t TiffWriterCodeOfFile(int compressionType, int organization) {
    switch (compressionType) {
    case Ztil::TiffCompression::kPackBits:
        return 2;
    case Ztil::TiffCompression::kCcittRle:
        return 3;
    case Ztil::TiffCompression::kCcittG3:
        return 4;
    case Ztil::TiffCompression::kCcittG4:
        if (organization == Ztil::FormatCodecDataOrganization::kStrips) return 6;
        if (organization == Ztil::FormatCodecDataOrganization::kTiles) return 7;
        return 5;
    case Ztil::TiffCompression::kLzw:
        return 8;
    case Ztil::TiffCompression::kDeflate:
        return 9;
    case Ztil::TiffCompression::kJpeg:
        return 10;
    case Ztil::TiffCompression::kCcittG3TwoD:
        return 11;
    default:
        return 1;
    }
}

int32_t WriterCodeOfExtension(const wchar_t* extension, int closing) {
    if (!extension) return 0;
    for (const ExtensionRow& row : kWriterCodeOfExtension) {
        if (wcscasecmp(row.extension, extension) != 0) continue;
        int32_t code = closing ? row.closing : row.saving;
        if (code == kTiffByConfiguration) code = TiffWriterCode(frame().curImage->tiffCompression);
        return code;
    }
    return 0;
}

int32_t GetImageWriterCode(const Ztil::Image* image, int* codecFlags) {
    if (!image) return 0;
    try {
        const Ztil::FileReadDescriptor* file = image->fileReadDescriptor();
        const Ztil::FormatCodec* codec = file ? file->getFormatCodec() : nullptr;
        if (!codec) return 0;
        const char* identity = codec->identity();
        int index = -1;
        for (int i = 0; i < Ztil::ZtilFormatCodecLibrary::numberOfCodecs() && index < 0; i++) {
            const Ztil::FormatCodec* c = Ztil::ZtilFormatCodecLibrary::getFormatCodec(i);
            if (c && strcmp(c->identity(), identity) == 0) index = i;
        }
        if (index < 0) return 0;
        if (codecFlags) *codecFlags = Ztil::ZtilFormatCodecLibrary::getFormatCodec(index)->flags();
        int32_t code = WriterCodeOfHostFormat(index);
        if (index != Ztil::ZtilFormatCodecLibrary::kTiff) return code;
        auto compression = file->getProperty(Ztil::FormatCodecPropertyInterface::kCompression);
        auto* tiff = dynamic_cast<const Ztil::TiffCompression*>(compression.get());
        if (!tiff) return code;
        int organization = -1;
        if (tiff->getCompressionType() == Ztil::TiffCompression::kCcittG4) {
            auto o = file->getProperty(Ztil::FormatCodecPropertyInterface::kDataOrganization);
            if (auto* org = dynamic_cast<const Ztil::FormatCodecDataOrganization*>(o.get()))
                organization = org->getOrganization();
        }
        return TiffWriterCodeOfFile(tiff->getCompressionType(), organization);
    } catch (const Ztil::ZTILException& e) {
        printZtilException(e);
        return 0;
    }
}

namespace {

// Removes the page written aside however the write ends.
struct ScratchGuard {
    std::wstring name;
    ~ScratchGuard() {
        if (!name.empty()) ::unlink(zwHostBytes(name.c_str()).c_str());
    }
};

} // namespace

int WriteImageFile(ZcDbRasterImageDef* def, const Ztil::Image* image, const wchar_t* path,
                   int32_t writerCode, int replacePage) {
    if (!def || !image || !path) return 0;
    ScratchGuard scratch;
    const wchar_t* written = path; // a page of a multi-page file is written aside first
    if (replacePage > 0) {
        scratch.name = ScratchPageFile();
        if (scratch.name.empty()) {
            zcutPrintf(L"\n Cannot make a temporary file for the page\n");
            return 0;
        }
        written = scratch.name.c_str();
    }
    int format = HostFormatOfWriterCode(writerCode);
    double density = ImageResolutionDpi(def->resolutionUnits(), def->resolutionMMPerPixel().x);
    int unit = def->resolutionUnits() == ZcDbRasterImageDef::kNone ? 0 : 2;
    // A resolution in a unit of length is written as pixels an inch (the writers that store
    // another unit convert it), so that the file read back has the size the image had.
    if (double dpi = ImageTrueDpi(def->resolutionUnits(), def->resolutionMMPerPixel().x))
        density = dpi, unit = 2;
    try {
        const Ztil::FormatCodec* codec = Ztil::ZtilFormatCodecLibrary::getFormatCodec(format);
        if (!codec) {
            zcutPrintf(L"\n Failed to getFormatCodec\n");
            return 0;
        }
        std::unique_ptr<Ztil::RowProviderInterface> rows(
            image->read(image->size(), Ztil::Offset(0, 0)));
        if (!rows) {
            zcutPrintf(L"\n Image error: Failed to create pipe\n");
            return 0;
        }
        if (!rows->isValid()) {
            zcutPrintf(L"\n Image error: Pipe is not valid\n");
            return 0;
        }
        if (!Ztil::FileWriteDescriptor::isCompatibleFormatCodec(codec, &rows->dataModel(),
                                                                rows->size())) {
            PromptText(GetPrompt(kPromptFormatUnsuitable));
            return 0;
        }
        Ztil::FileWriteDescriptor writer(codec);
        if (!writer.setFileSpecifier(written)) {
            zcutPrintf(L"\n Cannot set file specifics\n");
            return 0;
        }
        writer.createImageFrame(rows->dataModel(), rows->size());
        bool organizationSet = setFormatOptions(writer, format, writerCode);
        setRemainingProperties(writer, density, unit, organizationSet);
        writer.writeImageFrame(*rows);
        return replacePage > 0 ? ReplaceImageFilePage(path, replacePage, scratch.name) : 1;
    } catch (const Ztil::ZTILException& e) {
        printZtilException(e);
        return 0;
    }
}

namespace {

// Says that the file holds more pages than the write would keep (or pages that cannot be
// counted); nothing is written.
void refuseLosingPages(const wchar_t* target, int pages) {
    wchar_t line[2 * kRasterPathChars];
    if (pages < 0)
        zwSnwprintf(line, std::size(line), GetPrompt(kPromptPagesNotKept), target);
    else
        zwSnwprintf(line, std::size(line), GetPrompt(kPromptPagesWouldBeLost), target, pages);
    PromptText(line);
}

int writeImageDef(ZcDbObjectId def, const wchar_t* target, int32_t writerCode);

} // namespace

int IsmWriteImageDef(ZcDbObjectId def, const wchar_t* target, int32_t writerCode) {
    if (!target || !target[0]) return 0;
    int written = writeImageDef(def, target, writerCode);
    SettleBackup(target, written); // no backup stays when nothing was written
    if (written) {                 // what it shows is in its file now
        auto& stale = bridgeWork().staleImages;
        stale.erase(std::remove_if(stale.begin(), stale.end(),
                                   [def](const StaleImage& s) { return s.id == def; }),
                    stale.end());
    }
    return written;
}

void KeepEditsOfUnsavedImage(ZcDbObjectId def) {
    ZcDbRasterImageDef* d = nullptr;
    if (!def.isNull() && zcdbOpenObject(d, def, ZcDb::kForWrite) == Zcad::eOk && d) {
        d->assertWriteEnabled(); // the drawing counts as changed: closing it asks again
        d->setImageModified(true);
        d->close();
    }
    PromptText(GetPrompt(kPromptKeepEditsHint));
}

namespace {

int writeImageDef(ZcDbObjectId def, const wchar_t* target, int32_t writerCode) {
    // A file that may not be written is refused by its name before anything is written.
    ReplaceOutcome refusal = zelCheckReplaceable(zwHostBytes(target));
    if (!refusal.ok()) {
        zcutPrintf(L"\n%ls.",
                   zwHostText(zelReplaceFaultText(refusal, zwHostBytes(target))).c_str());
        return 0;
    }
    ZcDbRasterImageDef* d = nullptr;
    if (zcdbOpenObject(d, def, ZcDb::kForWrite) != Zcad::eOk || !d) return 0;
    const bool ownFile = sameFileName(d->activeFileName(), target);
    // The engine draws its edits into the active image without marking it, so the active
    // image stays marked after a save: its next edits are saved too (unchanged pixels are not).
    const bool stillActive = def == GetIsmState()->GetImageDef();
    if (ownFile && !d->isEmbedded() && pictureEqualsFile(d, target)) {
        d->setImageModified(stillActive); // the file already holds these pixels: nothing to write
        d->close();
        promptWith(kPromptImageUnchanged, target);
        return 1;
    }
    // The image shows page 1 of its file; the file's other pages stay where it is written back.
    // Another file of several pages is never cut down to one.
    const std::wstring source = d->activeFileName() ? d->activeFileName() : L"";
    const int pages = d->isEmbedded() ? 1 : ImageFilePageCount(ownFile ? target : source.c_str());
    const int targetPages = ownFile ? pages : ImageFilePageCount(target);
    const bool tiff = writerCode == 0 ||
                      HostFormatOfWriterCode(writerCode) == Ztil::ZtilFormatCodecLibrary::kTiff;
    if ((targetPages > 1 || targetPages < 0) && (!ownFile || !tiff)) {
        d->close();
        refuseLosingPages(target, targetPages);
        return 0;
    }
    if (!BackupBeforeOverwrite(target, frame().curImage->makeBackup)) {
        d->close();
        return 0;
    }
    const ZcGeVector2d resolution = d->resolutionMMPerPixel();
    const bool keepPages = ownFile && (pages > 1 || pages < 0);
    int written = WriteDefinitionPicture(d, target, writerCode, keepPages ? 1 : 0);
    const ZcGeVector2d after = d->resolutionMMPerPixel();
    if (after.x != resolution.x || after.y != resolution.y) d->setResolutionMMPerPixel(resolution);
    if (!written || d->isEmbedded()) { // an embedded picture lives in the drawing: names stay
        d->close();
        return written;
    }
    try {
        // The drawing keeps the name it was given (a relative name stays relative); only a
        // definition saved under another file takes that file's name.
        if (!ownFile) repointDefinition(d, target, false);
        promptWith(kPromptImageWritten, target);
        if (!ownFile && pages > 1) {
            wchar_t line[3 * kRasterPathChars];
            zwSnwprintf(line, std::size(line), GetPrompt(kPromptOnePageWritten), pages,
                        source.c_str(), target);
            PromptText(line);
        }
        d->setImageModified(stillActive);
    } catch (...) {
        d->close();
        return 0;
    }
    d->close();
    return 1;
}

} // namespace

int IsmWriteSaveDef(const wchar_t* target, int32_t writerCode) {
    ZcDbObjectId def = GetIsmState()->GetSaveDef();
    if (def.isNull()) return 0;
    return IsmWriteImageDef(def, target, writerCode);
}

namespace {

// Opens the working database's image dictionary for read: 1 with entries, 0 (and *status
// 0 none, 1 not opened, 2 empty) otherwise.
int openImageDictionary(ZcDbDictionary** dict, int* status) {
    *dict = nullptr;
    ZcDbDatabase* db = zcdbHostApplicationServices()->workingDatabase();
    ZcDbObjectId id = db ? ZcDbRasterImageDef::imageDictionary(db) : ZcDbObjectId();
    *status = 0;
    if (id.isNull()) return 0;
    *status = 1;
    if (zcdbOpenObject(*dict, id, ZcDb::kForRead) != Zcad::eOk || !*dict) return 0;
    *status = 2;
    if ((*dict)->numEntries() == 0) {
        (*dict)->close();
        *dict = nullptr;
        return 0;
    }
    return 1;
}

// The command-line question of a closing document: 1 yes (Enter too), 0 no, -1 cancel.
int askSaveOnCommandLine(const wchar_t* file) {
    wchar_t question[2 * kRasterPathChars];
    zwSnwprintf(question, std::size(question), GetPrompt(kPromptSaveImageQuestion), file);
    for (;;) {
        int32_t value = -1;
        if (GetKeywordChoice(frame().keywords.yesNo, GetPrompt(kPromptYesNoKeywords), question,
                             &value)) {
            if (value == 1 || value == 0) return value;
            continue; // a word that is neither: ask again
        }
        if (GetLastInputStatus() == kInputEnter) return 1;
        return -1;
    }
}

// The dialog question: 1 yes, 0 no, -1 cancel.
int askSaveInBox(const wchar_t* file) {
    wchar_t text[3 * kRasterPathChars];
    zwSnwprintf(text, std::size(text), GetPrompt(kPromptImageModified), file);
    std::wstring question = std::wstring(text) + L"\n\t" + GetPrompt(kPromptSaveBeforeDetach);
    int32_t answer = 0;
    if (!AskYesNoCancel(question.c_str(), &answer)) return -1;
    return answer == 1 ? 1 : 0;
}

// The modified images whose file another modified image shows too and whose pictures equal
// that file as it is before the pass writes: they hold no edits of their own, so they neither
// take the file from an image that does nor lose anything when it is written from another.
std::vector<ZcDbObjectId> sharedFileImagesWithoutEdits(ZcDbDictionary* dict) {
    struct Candidate {
        ZcDbObjectId id;
        std::wstring file;
    };
    std::vector<Candidate> candidates;
    std::unique_ptr<ZcDbDictionaryIterator> it(dict->newIterator());
    for (; it && !it->done(); it->next()) {
        ZcDbRasterImageDef* d = nullptr;
        if (zcdbOpenObject(d, it->objectId(), ZcDb::kForRead) != Zcad::eOk || !d) continue;
        const wchar_t* active = d->activeFileName();
        if (!d->isEmbedded() && active && active[0] && d->entityCount() > 0 &&
            d->organization() == 0 && d->imageModified())
            candidates.push_back({it->objectId(), active});
        d->close();
    }
    std::vector<ZcDbObjectId> unedited;
    for (const Candidate& c : candidates) {
        bool shared = false;
        for (const Candidate& o : candidates)
            shared = shared || (o.id != c.id && sameFileName(o.file.c_str(), c.file.c_str()));
        ZcDbRasterImageDef* d = nullptr;
        // Open for write to reach the picture; nothing is changed.
        if (!shared || zcdbOpenObject(d, c.id, ZcDb::kForWrite) != Zcad::eOk || !d) continue;
        if (pictureEqualsFile(d, c.file.c_str())) unedited.push_back(c.id);
        d->close();
    }
    return unedited;
}

} // namespace

namespace {
// Set while the images are saved for a PDF, which takes colour images as they are: the
// note that they are not written would say the opposite of what follows.
bool colourImagesGoOn = false;
} // namespace

int IsmSaveModifiedImagesForPdf() {
    colourImagesGoOn = true;
    int result = 0;
    try {
        result = IsmSaveModifiedImages();
    } catch (...) {
        colourImagesGoOn = false;
        throw;
    }
    colourImagesGoOn = false;
    return result;
}

int IsmSaveModifiedImages() {
    GetIsmState()->SetSaveDef(ZcDbObjectId());
    PromptText(L"");
    ZcDbDictionary* dict = nullptr;
    int status = 0;
    if (!openImageDictionary(&dict, &status)) {
        if (status == 1) PromptText(GetPrompt(kPromptNoImageDictionary));
        if (status == 2) PromptText(GetPrompt(kPromptNoImages));
        return 0;
    }
    int failed = 0, embeddedModified = 0;
    std::vector<std::wstring> written;
    const std::vector<ZcDbObjectId> unedited = sharedFileImagesWithoutEdits(dict);
    std::unique_ptr<ZcDbDictionaryIterator> it(dict->newIterator());
    for (; it && !it->done(); it->next()) {
        GetIsmState()->SetSaveDef(ZcDbObjectId());
        ZcDbRasterImageDef* d = nullptr;
        if (zcdbOpenObject(d, it->objectId(), ZcDb::kForRead) != Zcad::eOk || !d) continue;
        if (!d->isLoaded()) PromptText(GetPrompt(kPromptImageNotLoaded));
        if (d->isEmbedded()) {
            if (d->imageModified()) embeddedModified++;
            PromptText(GetPrompt(kPromptEmbeddedNotSaved));
            d->close();
            continue;
        }
        PromptText(L"");
        int entities = d->entityCount();
        std::wstring file = d->activeFileName() ? d->activeFileName() : L"";
        if (entities == 0) {
            d->close();
        } else if (d->organization() != 0) {
            if (colourImagesGoOn) {
                d->close();
                continue;
            }
            wchar_t line[512];
            zwSnwprintf(line, std::size(line), GetPrompt(kPromptColourImageNotSaved), entities);
            PromptText(line);
            d->close();
        } else if (!d->imageModified()) {
            d->close();
            promptWith(kPromptImageUnchanged, file.c_str());
            PromptText(L"");
        } else {
            int32_t code = WriterCodeOfExtension(extensionOf(file.c_str()), 0);
            GetIsmState()->SetSaveDef(it->objectId());
            d->close();
            const ZcDbObjectId id = it->objectId();
            bool ownEdits = std::find(unedited.begin(), unedited.end(), id) == unedited.end();
            bool taken = false; // another image of the same file was written in this pass
            for (const std::wstring& w : written)
                taken = taken || sameFileName(w.c_str(), file.c_str());
            StaleImage* stale = staleEntry(id, file.c_str());
            if (stale) { // written from another image in an earlier save
                uint64_t now = 0;
                ownEdits = stale->edited || !pictureFingerprint(id, &now) || now != stale->picture;
                stale->edited = ownEdits;
            } else if (taken) {
                StaleImage entry{id, file, 0, ownEdits};
                if (!pictureFingerprint(id, &entry.picture)) entry.edited = true;
                bridgeWork().staleImages.push_back(entry);
            }
            if (taken || stale)
                zcutPrintf(L"\n%ls was written from another image of it.", file.c_str());
            if ((taken || stale) && !ownEdits) continue; // nothing of its own to lose
            // Written over the other image's edits, its own would cost those: it goes elsewhere.
            if (taken || stale || !IsmWriteSaveDef(file.c_str(), code)) {
                promptWith(kPromptImageNotSaved, file.c_str());
                KeepEditsOfUnsavedImage(id); // its edits would be lost with the drawing
                failed++;
            } else if (ownEdits) {
                written.push_back(file);
            }
        }
    }
    it.reset();
    dict->close();
    // An image without edits of its own beside one that was written shows the file as it was.
    for (ZcDbObjectId id : unedited) {
        ZcDbRasterImageDef* d = nullptr;
        if (zcdbOpenObject(d, id, ZcDb::kForRead) != Zcad::eOk || !d) continue;
        std::wstring file = d->activeFileName() ? d->activeFileName() : L"";
        d->close();
        bool overwritten = false;
        for (const std::wstring& w : written)
            overwritten = overwritten || sameFileName(w.c_str(), file.c_str());
        StaleImage entry{id, file, 0, false};
        if (overwritten && !staleEntry(id, file.c_str()) && pictureFingerprint(id, &entry.picture))
            bridgeWork().staleImages.push_back(entry);
    }
    if (embeddedModified) PromptText(GetPrompt(kPromptEmbeddedNotSaved));
    return failed ? 0 : 1;
}

int IsmQuerySaveModifiedImages(int dialogMode) {
    ZcDbDictionary* dict = nullptr;
    int status = 0;
    if (!openImageDictionary(&dict, &status)) return 0;
    int result = 1;
    std::unique_ptr<ZcDbDictionaryIterator> it(dict->newIterator());
    for (; it && !it->done(); it->next()) {
        GetIsmState()->SetSaveDef(ZcDbObjectId());
        ZcDbRasterImageDef* d = nullptr;
        if (zcdbOpenObject(d, it->objectId(), ZcDb::kForRead) != Zcad::eOk || !d) continue;
        if (!d->isLoaded()) PromptText(GetPrompt(kPromptImageNotLoaded));
        const wchar_t* active = d->activeFileName();
        if (d->isEmbedded() || !active || !active[0]) {
            d->close();
            continue;
        }
        PromptText(L"");
        if (d->organization() != 0 || !d->imageModified() || pictureEqualsFile(d, active)) {
            d->close();
            continue;
        }
        std::wstring file = active;
        int answer = dialogMode ? askSaveInBox(file.c_str()) : askSaveOnCommandLine(file.c_str());
        if (answer < 0) {
            d->close();
            break;
        }
        if (answer == 0) {
            d->close();
            continue;
        }
        int32_t code = WriterCodeOfExtension(extensionOf(file.c_str()), 1);
        GetIsmState()->SetSaveDef(it->objectId());
        d->close();
        if (!IsmWriteSaveDef(file.c_str(), code)) {
            // Asked as the drawing goes (its own save was declined): no hint that the edits
            // stay in it.
            promptWith(kPromptImageNotSaved, file.c_str());
            result = 0;
            break;
        }
    }
    it.reset();
    dict->close();
    return result;
}

const wchar_t* ChooseImageToSave(int dialogMode) {
    (void)dialogMode; // the selection offers the chooser in dialog mode by itself
    GetIsmState()->SetSaveDef(ZcDbObjectId());
    CIsmSelectObject select;
    select.kind = CIsmSelectObject::kAny;
    if (!select.Select() || select.Chosen().isNull()) return nullptr;
    ZcDbObjectId defId;
    if (!ImageDefIdOfEntity(select.Chosen(), &defId) || defId.isNull()) {
        PromptText(GetPrompt(kPromptBridgeErrorPrefix));
        return nullptr;
    }
    ZcDbRasterImageDef* d = nullptr;
    if (zcdbOpenObject(d, defId, ZcDb::kForWrite) != Zcad::eOk || !d) return nullptr;
    const wchar_t* name = d->isEmbedded() ? ImageDefDictionaryName(defId) : nullptr;
    if (!name) name = d->activeFileName();
    copyText(saveState().saveName, name, kRasterPathChars);
    d->close();
    GetIsmState()->SetSaveDef(defId);
    return saveState().saveName;
}

int SaveActivePictureAs(const wchar_t* path, int32_t engineFormat) {
    char ansi[4 * kEnginePathChars];
    if (!path || wcslen(path) >= kEnginePathChars ||
        !WideToAnsi(path, ansi, static_cast<int>(sizeof ansi))) {
        promptWith(kPromptImageNotSaved, path);
        return 0;
    }
    if (int rc = SaveRasterFile(ansi, engineFormat, 0)) {
        ReportRasterEditError(rc);
        promptWith(kPromptImageNotSaved, path);
        return 0;
    }
    promptWith(kPromptImageSaved, path);
    return 1;
}

int IsmSaveSessionImage() {
    int dialogMode = IsDialogMode();
    wchar_t path[kRasterPathChars] = {};
    ZcDbObjectId mainDef = GetIsmState()->GetImageDef();
    if (session().rasterDialogs.suppressBackup && !mainDef.isNull()) {
        GetIsmState()->SetSaveDef(mainDef);
        copyText(path, frame().curImage->fileName, kRasterPathChars);
    } else {
        const wchar_t* chosen = ChooseImageToSave(dialogMode);
        if (!chosen) return 0;
        copyText(path, chosen, kRasterPathChars);
    }
    wchar_t extension[kRasterExtChars] = {};
    int32_t code = 0;
    const ImageRecord& image = *frame().curImage;
    if (!GetRasterFileToSave(g_kwReadFormats, GetPrompt(kPromptRasterFileQuestion), path,
                             image.rasterFolder, L"", image.makeBackup, extension, 0, &code))
        return 0;
    if (code >= kEngineFormatWriter) return SaveActivePictureAs(path, code - kEngineFormatWriter);
    if (IsmWriteSaveDef(path, code)) return 1;
    promptWith(kPromptImageNotSaved, path);
    KeepEditsOfUnsavedImage(GetIsmState()->GetSaveDef());
    return 0;
}

namespace {

// True when the write would put a picture of one format into a file that holds another
// (a TIFF into a colour image's PNG): the file would no longer be what its name says.
bool replacesByAnotherKind(const wchar_t* path, int32_t writerCode) {
    int written = HostFormatOfWriterCode(writerCode);
    if (written < 0 || !FileExists(path)) return false;
    try {
        Ztil::FileReadDescriptor file(path);
        const Ztil::FormatCodec* codec = file.getFormatCodec();
        return codec && codec->formatIndex() != written;
    } catch (...) {
        return false; // a file that cannot be read is replaced as any other
    }
}

} // namespace

int IsmSaveImageAs(const wchar_t* currentPath, ZcDbObjectId def) {
    if (!currentPath) return 0;
    RefreshDialogSwitches();
    GetIsmState()->SetSaveDef(def);
    wchar_t path[kRasterPathChars];
    copyText(path, currentPath, kRasterPathChars);
    wchar_t extension[kRasterExtChars] = {};
    int32_t code = 0;
    const ImageRecord& image = *frame().curImage;
    if (!GetRasterFileToSave(g_kwReadFormats, GetPrompt(kPromptRasterFileQuestion), path,
                             image.rasterFolder, L"", image.makeBackup, extension, 0, &code))
        return 0;
    if (code >= kEngineFormatWriter) return SaveActivePictureAs(path, code - kEngineFormatWriter);
    if (replacesByAnotherKind(path, code)) {
        SettleBackup(path, 0);
        promptWith(kPromptOtherKindNotWritten, path);
        return 0;
    }
    if (IsmWriteImageDef(def, path, code)) return 1;
    promptWith(kPromptImageNotSaved, path);
    KeepEditsOfUnsavedImage(def);
    return 0;
}

int IsmCheckImageFileAccess() {
    if (!IsDrawingWritable()) return 1;
    ZcDbDictionary* dict = nullptr;
    int status = 0;
    if (!openImageDictionary(&dict, &status)) return 1;
    bool notWritable = false;
    std::unique_ptr<ZcDbDictionaryIterator> it(dict->newIterator());
    for (; it && !it->done(); it->next()) {
        ZcDbRasterImageDef* d = nullptr;
        if (zcdbOpenObject(d, it->objectId(), ZcDb::kForRead) != Zcad::eOk || !d) continue;
        const wchar_t* active = d->activeFileName();
        if (!d->isEmbedded() && active && active[0] && !IsFileReadWrite(active)) notWritable = true;
        d->close();
    }
    it.reset();
    dict->close();
    if (notWritable) PromptText(GetPrompt(kPromptImageFilesNotWritable));
    return 1;
}
