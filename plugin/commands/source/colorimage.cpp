/*
 * colorimage.cpp - the handler of one colour image entity: its properties, its host image
 * opened for reading, and its colours counted.
 *
 *   CIsmColorImage::Init                      properties of the entity and its definition
 *   CIsmColorImage::_openReadImage / CloseReadImage
 *   CIsmColorImage::CountImageColors          the counters below, or a fixed answer
 *   CIsmColorImage::CountPaletteImageColors   histogram by index, compacted to used indices
 *   CIsmColorImage::CountColors               distinct values in order of first appearance
 *
 * Counting reads the whole image once, row by row, into one reusable buffer.  Distinct values
 * are found through a small open-addressed table from value to slot (and the previous pixel's
 * slot, as scans run in long spans of one colour); it answers exactly what a search of the
 * slots in order would, so the counts and their order are those of the plain search.  Counts
 * are gathered 64 bits wide and stored no higher than the largest int32.
 */
#include "commands/colorimage.h"
#include "commands/promptids.h"
#include "colorrows.h"

#include "bridge/bridge.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "zced.h"
#include "zcimage.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>
#include <vector>

namespace {

void printErrorPrefix() {
    zcutPrintf(L"%s", GetPrompt(kPromptErrorPrefix));
}

// Caps instead of wrapping: 3,000,000,000 pixels of one colour are stored as 2,147,483,647, where
// a plain cast would give a negative count.
int32_t storedCount(uint64_t n) {
    return static_cast<int32_t>(std::min<uint64_t>(n, INT32_MAX));
}

void colReadFailed(const wchar_t* step, const wchar_t* why) {
    zcutPrintf(L"\n %s - %s\n", step, why);
}

// Distinct values of the rows in order of first appearance, read with `read`; stops at the
// limit.  Answers the number of values in colours[] and their counts.
template <typename Read>
int colCountDistinct(Ztil::RowProviderInterface& rows, Read read, int32_t* colours,
                     uint64_t* counts) {
    // The caller's arrays must hold kCountLimit entries. They need no clearing, since a slot is
    // written when its value first appears: pixels 5 5 7 5 give colours 5, 7 and counts 3, 1.
    const int w = rows.size().width, h = rows.size().height;
    Ztil::DataBuffer buffer(static_cast<size_t>(rows.bytesPerRow()));
    ColourSlots slots;
    // While last is -1 there is no previous pixel, so a first pixel of value 0 is not mistaken for
    // a repeat of the initial lastValue.
    int n = 0, last = -1;
    uint32_t lastValue = 0;
    for (int y = 0; y < h; y++) {
        // The provider hands out rows in sequence, so this is called once for each y and a row
        // cannot be read again.
        rows.getNextRow(buffer);
        const uint8_t* row = buffer.data();
        for (int x = 0; x < w; x++) {
            auto value = static_cast<uint32_t>(read(row, x));
            if (last >= 0 && value == lastValue) {
                counts[last]++;
                continue;
            }
            uint32_t at;
            // On a miss, find leaves in at the free place where its probe ended. It stays right
            // only until the next add, so add follows at once.
            int slot = slots.find(value, colours, &at);
            if (slot < 0) {
                slot = n++;
                colours[slot] = static_cast<int32_t>(value);
                counts[slot] = 1;
                slots.add(at, slot);
                // Stopping here keeps the slots inside the caller's arrays and the table partly
                // empty, which find needs to end its probe. The counts then cover only the pixels
                // read so far, and the result means at least kCountLimit values.
                if (n == CIsmColorImage::kCountLimit) return n;
            } else {
                counts[slot]++;
            }
            last = slot;
            lastValue = value;
        }
    }
    return n;
}

} // namespace

// The returned provider belongs to the caller and reads from the image, so it has to be gone
// before the image is closed. The counters hold it inside their try block for that.
std::unique_ptr<Ztil::RowProviderInterface>
colWholeImage(const Ztil::Image& image, const PixelAccessor& access, const wchar_t* step) {
    std::unique_ptr<Ztil::RowProviderInterface> rows(image.read(image.size(), Ztil::Offset(0, 0)));
    if (!rows) {
        zcutPrintf(L"\n %s - Failed to create pipe\n", step);
        return nullptr;
    }
    int64_t w = rows->size().width;
    // Bytes a row must have: a width of 10 needs 2 at one bit, 10 at eight bits and 40 at the
    // other depths, which are read as four bytes a pixel. The 64-bit width keeps 4 * w from
    // overflowing.
    int64_t need = access.bits == 1 ? (w + 7) / 8 : access.bits == 8 ? w : 4 * w;
    if (!rows->isValid() || rows->bytesPerRow() < need) {
        zcutPrintf(L"\n %s - Pipe is not valid\n", step);
        return nullptr;
    }
    return rows;
}

CIsmColorImage::CIsmColorImage() {
    Reset();
}

CIsmColorImage::~CIsmColorImage() {
    CloseReadImage();
}

void CIsmColorImage::Reset() {
    // Must come before the fields are cleared: closing compares the definition's resolution with
    // mmPerPixel and would write zeros into the drawing if that were already reset.
    CloseReadImage();
    entity = definition = ZcDbObjectId();
    colourCount = paletteSize = 0;
    width = height = bitsPerPixel = colorDepth = 0;
    fileNames = ImageFileNames();
    mmPerPixel[0] = mmPerPixel[1] = 0;
    resolutionUnits = 0;
    size[0] = size[1] = 0;
    dpi = 0;
    organization = 0;
    std::fill(std::begin(counts), std::end(counts), 0);
    std::fill(std::begin(colours), std::end(colours), 0);
    for (int i = 0; i < kTableSize; i++)
        indices[i] = i;
    pixelToModel.setToIdentity();
    image = nullptr;
}

// Answers 1 when all properties are read, 0 after a message. A failure part way leaves the fields
// read so far filled. The image is open only during the call; counting opens it again.
int CIsmColorImage::Init(ZcDbObjectId entityId) {
    Reset();
    entity = entityId;
    if (entityId.isNull()) {
        printErrorPrefix();
        zcutPrintf(L" Can't open NULL image def\n");
        return 0;
    }
    ZcDbRasterImage* raster = nullptr;
    if (zcdbOpenObject(raster, entity, ZcDb::kForRead) != Zcad::eOk) {
        printErrorPrefix();
        zcutPrintf(L" Can't open image def\n");
        return 0;
    }
    raster->getPixelToModelTransform(pixelToModel);
    definition = raster->imageDefId();
    raster->close();

    ZcDbRasterImageDef* def = nullptr;
    if (zcdbOpenObject(def, definition, ZcDb::kForRead) != Zcad::eOk) {
        printErrorPrefix();
        zcutPrintf(L" Can't open image def\n");
        return 0;
    }
    ZcGeVector2d mm = def->resolutionMMPerPixel(), pixels = def->size();
    // Besides being a property, this is the resolution CloseReadImage restores, so it has to be
    // set before _openReadImage is first called.
    mmPerPixel[0] = mm.x, mmPerPixel[1] = mm.y;
    resolutionUnits = def->resolutionUnits();
    size[0] = pixels.x, size[1] = pixels.y;
    colorDepth = def->colorDepth();
    organization = def->organization();
    fileNames.name = def->activeFileName();
    fileNames.sourcePath = def->sourceFileName();
    // The definition is closed here because _openReadImage opens the same object for write, which
    // fails while it is still open for read.
    def->close();
    size_t cut = fileNames.name.rfind(L'\\');
    if (cut == std::wstring::npos) cut = fileNames.name.rfind(L'/');
    if (cut != std::wstring::npos) {
        fileNames.folder = fileNames.name.substr(0, cut + 1);
        fileNames.name.erase(0, cut + 1);
    }

    dpi = ImageResolutionDpi(resolutionUnits, mmPerPixel[0]);
    if (!_openReadImage()) return 0;

    const Ztil::DataModel& model = image->dataModel();
    int type = model.dataModelType();
    if (type < 0 || type > 4)
        zcutPrintf(L"\t  Error no known datamodeltype: %s", L"CIsmColorImage::Init");
    // The cast below is valid only for a palette model. For other models the colour count stays 0
    // until the colours are counted.
    if (type == Ztil::DataModel::kPalette)
        colourCount = static_cast<const Ztil::PaletteModel&>(model).numEntries();
    paletteSize = colourCount;
    width = image->size().width;
    height = image->size().height;
    bitsPerPixel = Ztil::DataModel::bitsPerPixel(model.bitsPerPixel());
    CloseReadImage();
    return 1;
}

// On success the definition stays open for write and image is set until CloseReadImage; on failure
// nothing is left open. Init must have supplied the ids and the resolution.
int CIsmColorImage::_openReadImage() {
    // An image already open is used as it is, so a second call does not open the definition twice.
    if (image) return 1;
    if (entity.isNull() || definition.isNull()) {
        zcutPrintf(L" _openReadImage - Init() not called\n");
        return 0;
    }
    ZcDbRasterImageDef* def = nullptr;
    // Open for write, although the pixels are only read, because CloseReadImage may have to set
    // the resolution back.
    if (Zcad::ErrorStatus es = zcdbOpenObject(def, definition, ZcDb::kForWrite); es != Zcad::eOk) {
        zcutPrintf(L"%s", zcadErrorStatusText(es));
        printErrorPrefix();
        zcutPrintf(L" _openReadImage - Can't open image def\n");
        return 0;
    }
    // Stored before the image is opened, so that the failure branches below can leave the clean-up
    // to CloseReadImage.
    openDefinition = def;
    Ztil::Image* picture = nullptr;
    if (Zcad::ErrorStatus es = def->openImage(picture); es != Zcad::eOk) {
        zcutPrintf(L"%s", zcadErrorStatusText(es));
        zcutPrintf(L" _openReadImage - Can't open image (IeImg)\n");
        CloseReadImage();
        return 0;
    }
    if (!picture || !picture->isValid()) {
        zcutPrintf(L"\n _openReadImage - pImage not valid\n");
        CloseReadImage();
        return 0;
    }
    image = picture;
    return 1;
}

// Does nothing when no definition is open, so the destructor, Reset and the failure branches may
// call it at any time.
void CIsmColorImage::CloseReadImage() {
    // The picture came from the definition and is not deleted here; closeImage below ends its use.
    image = nullptr;
    if (!openDefinition) return;
    openDefinition->closeImage();
    // Opening may have loaded the file, whose own resolution then replaced the drawing's.
    ZcGeVector2d now = openDefinition->resolutionMMPerPixel();
    if (now.x != mmPerPixel[0] || now.y != mmPerPixel[1])
        openDefinition->setResolutionMMPerPixel(ZcGeVector2d(mmPerPixel[0], mmPerPixel[1]));
    openDefinition->close();
    openDefinition = nullptr;
}

int CIsmColorImage::CountImageColors() {
    // Bitonal images are answered as two colours without opening the image; counts and colours are
    // not touched.
    if (organization == 0 || colorDepth == 1) {
        colourCount = paletteSize = 2;
        return 2;
    }
    if (colorDepth != 8 && colorDepth != 24 && colorDepth != 32) {
        colourCount = paletteSize = 0;
        return 0;
    }
    std::fill(counts, counts + kCountLimit, 0);
    for (int i = 0; i < kCountLimit; i++)
        indices[i] = i;
    if (!_openReadImage()) return 0;
    const Ztil::DataModel& model = image->dataModel();
    if (model.dataModelType() == Ztil::DataModel::kPalette) {
        const auto& palette = static_cast<const Ztil::PaletteModel&>(model);
        // paletteSize keeps the number of entries in the palette, while CountPaletteImageColors
        // may lower colourCount to the entries in use.
        colourCount = paletteSize = palette.numEntries();
        for (int i = 0; i < 256; i++)
            colours[i] = i < palette.numEntries() ? PackedColor(palette.entry(i)) : 0;
        CountPaletteImageColors();
    } else {
        CountColors();
    }
    CloseReadImage();
    return colourCount;
}

// Expects the image open and colours[] filled with the palette by CountImageColors, which also
// closes the image afterwards.
int CIsmColorImage::CountPaletteImageColors() {
    static const wchar_t kStep[] = L"CountPaletteImageColors";
    if (!image) return 0;
    PixelAccessor access(colorDepth, true);
    uint64_t histogram[256] = {};
    try {
        std::unique_ptr<Ztil::RowProviderInterface> rows = colWholeImage(*image, access, kStep);
        if (!rows) return 0;
        const int w = rows->size().width, h = rows->size().height;
        Ztil::DataBuffer buffer(static_cast<size_t>(rows->bytesPerRow()));
        for (int y = 0; y < h; y++) {
            rows->getNextRow(buffer);
            for (int x = 0; x < w; x++) {
                auto value = static_cast<uint32_t>(access.Get(buffer.data(), x));
                // The histogram has 256 places, so a larger value is left out; the unsigned cast
                // makes a negative one large as well.
                if (value < 256) histogram[value]++;
            }
        }
    } catch (const Ztil::ZTILException& e) {
        colReadFailed(kStep, e.getMessage());
        return 0;
    } catch (const std::bad_alloc&) {
        colReadFailed(kStep, GetPrompt(kPromptOutOfMemory));
        return 0;
    }
    int used = 0;
    // Compacts in place. With only indices 3 and 7 used, slot 0 takes colour 3 and slot 1 colour
    // 7, and indices[] becomes 3, 7. As used never exceeds m, no colour is overwritten before it
    // is read.
    for (int m = 0; m < 256; m++) {
        if (!histogram[m]) continue;
        counts[used] = storedCount(histogram[m]);
        colours[used] = colours[m];
        indices[used] = m;
        used++;
    }
    // With all 256 indices in use, colourCount keeps the palette's entry number set by the caller.
    if (used < 256) colourCount = used;
    return 1;
}

// Counts without the kCountLimit stop of CountColors, and leaves colourCount, counts[] and
// colours[] alone. Depths other than 24 and 32 answer the colourCount already known.
int32_t CIsmColorImage::CountAllColours() {
    static const wchar_t kStep[] = L"CountAllColours";
    if (colorDepth != 24 && colorDepth != 32) return colourCount;
    if (!_openReadImage()) return 0;
    PixelAccessor access(colorDepth, false);
    // One bit a colour of the low 24 bits, and the values whose top byte differs from the
    // first pixel's counted apart.
    std::vector<uint64_t> seen(size_t{1} << 18, 0);
    std::unordered_set<uint32_t> others;
    int64_t distinct = 0;
    try {
        std::unique_ptr<Ztil::RowProviderInterface> rows = colWholeImage(*image, access, kStep);
        if (!rows) {
            CloseReadImage();
            return 0;
        }
        const int w = rows->size().width, h = rows->size().height;
        Ztil::DataBuffer buffer(static_cast<size_t>(rows->bytesPerRow()));
        bool first = true;
        uint32_t top = 0;
        for (int y = 0; y < h; y++) {
            rows->getNextRow(buffer);
            const uint8_t* row = buffer.data();
            for (int x = 0; x < w; x++) {
                uint32_t v;
                std::memcpy(&v, row + 4 * static_cast<size_t>(x), 4);
                if (first) top = v >> 24, first = false;
                // If the first pixel is 0xFF102030, top is 0xFF and a later 0x00102030 goes into
                // the set, giving two distinct values. Without this split both would share one
                // bit.
                if (v >> 24 != top) {
                    others.insert(v);
                    continue;
                }
                uint32_t low = v & 0xFFFFFF;
                // The low six bits choose the bit and the rest the word: 0x102030 is bit 48 of
                // word 0x4080.
                uint64_t bit = uint64_t{1} << (low & 63);
                if (!(seen[low >> 6] & bit)) seen[low >> 6] |= bit, distinct++;
            }
        }
    } catch (const Ztil::ZTILException& e) {
        colReadFailed(kStep, e.getMessage());
        CloseReadImage();
        return 0;
    } catch (const std::bad_alloc&) {
        colReadFailed(kStep, GetPrompt(kPromptOutOfMemory));
        CloseReadImage();
        return 0;
    }
    CloseReadImage();
    // The two parts cannot overlap, since their top bytes differ, so their sizes simply add up.
    return storedCount(static_cast<uint64_t>(distinct) + others.size());
}

// Expects the image opened by the caller, and leaves it open. On a failed read it returns 0 before
// counts[] and colourCount are updated, though colours[] may already be partly written.
int CIsmColorImage::CountColors() {
    static const wchar_t kStep[] = L"CountColors";
    if (!image) return 0;
    PixelAccessor access(colorDepth, false);
    // Left uninitialised: only the first n entries are ever set, and only those are copied below.
    uint64_t tally[kCountLimit];
    int n = 0;
    try {
        std::unique_ptr<Ztil::RowProviderInterface> rows = colWholeImage(*image, access, kStep);
        if (!rows) return 0;
        // The two depths the counter meets are read in line; the accessor's own functions
        // give the same values.
        if (access.bits == 8)
            n = colCountDistinct(
                *rows, [](const uint8_t* row, int x) { return int32_t{row[x]}; }, colours, tally);
        else if (access.bits == 1)
            n = colCountDistinct(*rows, access.get, colours, tally);
        else
            n = colCountDistinct(
                *rows,
                [](const uint8_t* row, int x) {
                    int32_t v;
                    // Copying the bytes avoids reading an int32 from a row address that may not be
                    // aligned for one.
                    std::memcpy(&v, row + 4 * static_cast<size_t>(x), 4);
                    return v;
                },
                colours, tally);
    } catch (const Ztil::ZTILException& e) {
        colReadFailed(kStep, e.getMessage());
        return 0;
    } catch (const std::bad_alloc&) {
        colReadFailed(kStep, GetPrompt(kPromptOutOfMemory));
        return 0;
    }
    for (int i = 0; i < n; i++)
        counts[i] = storedCount(tally[i]);
    colourCount = paletteSize = n;
    return n;
}
