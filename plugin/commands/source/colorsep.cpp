/*
 * colorsep.cpp - the data of a colour separation, as the separation dialogs edit it.
 *
 *   CColorSepData::Init / Clear / SetPaletteFromImage / UsePerImageLayers
 *   CColorSepData::ImageOfColour / SetImageOfColour / ColoursOfImage / AssignAllColours /
 *       AssignFreeColours / ReleaseColoursOfImage / PixelCountOfColour
 *   CColorSepData::ImageName / RenameImage / IsImageNameUsed / MakeUniqueImageName / AddImage
 *   CColorSepData::LayerNameOfImage / CreateImageLayers
 *   IsValidColorSepName, ListUnlockedLayers
 *
 * The palette record is laid out as the dialogs' palette takes it (a version, a count, then
 * red, green, blue and flags per entry) and comes from the heap layer.  The arrays are
 * standard containers: a failure to grow one leaves the record as a refusal describes.
 */
#include "commands/colorsep.h"
#include "commands/colorimage.h"

#include "frame/imagerecord.h"
#include "heap/privheap.h"
#include "interact/cadservices.h"
#include "zcdbtables.h"
#include "frame/framestate.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>
#include <stdexcept>

namespace {

// Entries a palette record can number.
constexpr int32_t kMaxPaletteEntries = 0xFFFF;

// Builds the record header for the given number of entries and returns null if the block can't be
// had. The caller owns the block; Clear gives it back through memFree.
LOGPALETTE* sepAllocPalette(int32_t entries) {
    // Room is taken for at least one entry even when none is asked for. Sixteen entries need 4 +
    // 16 * 4 = 68 bytes, and zero entries still get 8.
    size_t bytes = offsetof(LOGPALETTE, palPalEntry) +
                   sizeof(PALETTEENTRY) * static_cast<size_t>(std::max(entries, 1));
    auto* palette = static_cast<LOGPALETTE*>(memCalloc(bytes));
    if (!palette) return nullptr;
    palette->palVersion = kColorSepPaletteVersion;
    // The count field has 16 bits; Init refuses anything above kMaxPaletteEntries, so the cast
    // loses nothing.
    palette->palNumEntries = static_cast<WORD>(entries);
    return palette;
}

} // namespace

// Looks for forbidden characters and nothing else: a null or empty name passes, and duplicates are
// a matter for IsImageNameUsed.
int IsValidColorSepName(const wchar_t* name) {
    return !name || !std::wcspbrk(name, kColorSepForbiddenChars) ? 1 : 0;
}

CColorSepData::~CColorSepData() {
    Clear();
}

// Starts by clearing, so a record already in use can be set up again, and every refusal leaves it
// empty. The counts are kept as a pointer, not copied: the caller's array must hold one value per
// colour and outlive its use here.
int CColorSepData::Init(int32_t colours, int32_t images, const int32_t* counts) {
    Clear();
    if (colours < 0 || colours > kMaxPaletteEntries || images < 0) return 0;
    colourCount = colours;
    imageCount = images;
    pixelCounts = counts;
    perImageLayers = 0;
    palette = sepAllocPalette(colours);
    if (!palette) {
        Clear();
        return 0;
    }
    try {
        // -1 marks a colour that belongs to no image, so every colour starts free.
        assignment.assign(static_cast<size_t>(colours), -1);
        imageNames.reserve(static_cast<size_t>(images));
        // Default names count from 1 while image indexes count from 0: image 0 is called "1".
        for (int32_t i = 1; i <= images; i++)
            imageNames.push_back(std::to_wstring(i));
    } catch (const std::exception&) {
        Clear();
        return 0;
    }
    return 1;
}

// The counts go back to zero too: every operation bounds itself by them, so a cleared record
// answers as an empty one instead of reaching into arrays that are gone.
void CColorSepData::Clear() {
    memFree(palette);
    palette = nullptr;
    imageNames.clear();
    layerNames.clear();
    assignment.clear();
    pixelCounts = nullptr;
    colourCount = 0;
    imageCount = 0;
}

int CColorSepData::SetPaletteFromImage(const CIsmColorImage& image) {
    if (!palette) return 1;
    // The least of the three sizes bounds the loop, so neither the image's table nor the palette
    // record is overrun. Entries past it keep what they held.
    int32_t n = std::min({image.colourCount, colourCount, CIsmColorImage::kTableSize});
    bool grey = image.organization == 2;
    for (int32_t i = 0; i < n; i++) {
        Ztil::RgbColor c = Ztil::RgbColor::fromPacked(static_cast<uint32_t>(image.colours[i]));
        PALETTEENTRY& e = palette->palPalEntry[i];
        e.peRed = c.red;
        // With organization 2 the red component serves for all three, which gives a grey entry.
        e.peGreen = grey ? c.red : c.green;
        e.peBlue = grey ? c.red : c.blue;
        e.peFlags = 0;
    }
    return 1;
}

// Needs layerNames filled first. A single layer leaves perImageLayers alone, since
// LayerNameOfImage can then answer with that one name for every image.
int CColorSepData::UsePerImageLayers() {
    if (layerNames.empty()) return 0;
    if (layerNames.size() == 1) return 1;
    // One layer index per image, all pointing at the first layer to begin with. AddImage has to
    // lengthen this array together with the names.
    imageLayer.assign(static_cast<size_t>(imageCount), 0);
    perImageLayers = 1;
    return 1;
}

// For a colour in range the answer is an image index, or -1 while the colour is free.
int CColorSepData::ImageOfColour(int colour) const {
    if (colour < 0 || colour >= colourCount) return 0;
    return assignment[static_cast<size_t>(colour)];
}

// An image of -1 is accepted and frees the colour.
int CColorSepData::SetImageOfColour(int colour, int image) {
    if (colour < 0 || colour >= colourCount || image < -1 || image >= imageCount) return 0;
    assignment[static_cast<size_t>(colour)] = image;
    return 1;
}

int CColorSepData::ColoursOfImage(int image) const {
    if (image < 0 || image >= imageCount) return 0;
    return static_cast<int>(std::count(assignment.begin(), assignment.end(), image));
}

int CColorSepData::AssignAllColours(int image) {
    if (image < 0 || image >= imageCount) return 0;
    std::fill(assignment.begin(), assignment.end(), image);
    return 1;
}

// Touches only the entries at -1, so colours held by other images stay where they are.
int CColorSepData::AssignFreeColours(int image) {
    if (image < 0 || image >= imageCount) return 0;
    std::replace(assignment.begin(), assignment.end(), -1, image);
    return 1;
}

// The counterpart of AssignFreeColours: this image's entries go back to -1 and can be handed out
// again.
int CColorSepData::ReleaseColoursOfImage(int image) {
    if (image < 0 || image >= imageCount) return 0;
    std::replace(assignment.begin(), assignment.end(), image, -1);
    return 1;
}

// The counts are optional; without them every colour reports 0.
int32_t CColorSepData::PixelCountOfColour(int colour) const {
    if (colour < 0 || colour >= colourCount || !pixelCounts) return 0;
    return pixelCounts[colour];
}

// The pointer leads into the stored string, so it must not be kept across RenameImage, AddImage or
// Clear.
const wchar_t* CColorSepData::ImageName(int image) const {
    if (image < 0 || image >= imageCount) return nullptr;
    return imageNames[static_cast<size_t>(image)].c_str();
}

// A null name is stored as an empty one. Duplicates are not looked for here; the dialog asks
// IsImageNameUsed beforehand.
int CColorSepData::RenameImage(int image, const wchar_t* name) {
    if (image < 0 || image >= imageCount || !IsValidColorSepName(name)) return 0;
    imageNames[static_cast<size_t>(image)] = name ? name : L"";
    return 1;
}

int CColorSepData::IsImageNameUsed(const wchar_t* name) const {
    if (!name) return 0;
    return std::find(imageNames.begin(), imageNames.end(), name) != imageNames.end() ? 1 : 0;
}

// Keeps a name that is neither empty nor taken, otherwise tries numbers from imageCount upwards.
// With images "1", "2" and "3" it finds "3" taken and settles on "4". If no number below the limit
// is free, the name stays as it was.
int CColorSepData::MakeUniqueImageName(std::wstring* name) const {
    if (!name->empty() && !IsImageNameUsed(name->c_str())) return 1;
    for (int32_t n = std::max(imageCount, 0); n < kColorSepNameLimit; n++) {
        std::wstring candidate = std::to_wstring(n);
        if (!IsImageNameUsed(candidate.c_str())) {
            *name = candidate;
            return 1;
        }
    }
    return 0;
}

int CColorSepData::AddImage(std::wstring* name) {
    if (!IsValidColorSepName(name->c_str())) return 0;
    // Works on a copy, so the caller's name changes only when the image has really been added.
    std::wstring unique = *name;
    if (!MakeUniqueImageName(&unique)) return 0;
    try {
        // Room first, so that the two arrays grow together or not at all.
        imageNames.reserve(imageNames.size() + 1);
        if (perImageLayers == 1) imageLayer.reserve(imageLayer.size() + 1);
    } catch (const std::exception&) {
        return 0;
    }
    imageNames.push_back(unique);
    if (perImageLayers == 1) imageLayer.push_back(0);
    *name = unique;
    imageCount++;
    return 1;
}

int CColorSepData::LayerNameOfImage(int image, std::wstring* name) const {
    if (image < 0 || image >= imageCount || layerNames.empty()) return 0;
    if (perImageLayers) {
        // The layer index is checked against both arrays before use, and a refusal leaves the name
        // untouched.
        if (static_cast<size_t>(image) >= imageLayer.size()) return 0;
        int32_t layer = imageLayer[static_cast<size_t>(image)];
        if (layer < 0 || static_cast<size_t>(layer) >= layerNames.size()) return 0;
        *name = layerNames[static_cast<size_t>(layer)];
        return 1;
    }
    if (layerNames.size() != 1) return 0;
    *name = layerNames.front();
    return 1;
}

// Images without colours get no layer. The layer takes the image's name and the current image's
// colour, so a current image must be set whenever some image holds colours.
int CColorSepData::CreateImageLayers() {
    for (int32_t k = 0; k < imageCount; k++)
        if (ColoursOfImage(k) > 0)
            CreateLayer(imageNames[static_cast<size_t>(k)].c_str(), frame().curImage->imageColor);
    return 1;
}

// Appends to the list without emptying it first. On a result of 0 the list may already hold some
// names.
int ListUnlockedLayers(std::vector<std::wstring>* names) {
    ZcDbDatabase* db = WorkingDatabase();
    ZcDbLayerTable* table = nullptr;
    if (!db || db->getLayerTable(table, ZcDb::kForRead) != Zcad::eOk) return 0;
    ZcDbSymbolTableIterator* it = nullptr;
    if (table->newIterator(it, true, true) != Zcad::eOk || !it) {
        table->close();
        return 0;
    }
    int ok = 1;
    // The step sits in the loop header, so a record skipped by continue still moves the iterator
    // on.
    for (; ok && !it->done(); it->step(true, true)) {
        ZcDbSymbolTableRecord* record = nullptr;
        if (it->getRecord(record, ZcDb::kForRead) != Zcad::eOk || !record) continue;
        auto* layer = ZcDbLayerTableRecord::cast(record);
        const wchar_t* name = nullptr;
        try {
            if (layer && !layer->isLocked() && layer->getName(name) == Zcad::eOk && name)
                names->push_back(name);
        } catch (const std::exception&) {
            // The flag ends the loop instead of a return, so the record, the iterator and the
            // table are still released below.
            ok = 0;
        }
        record->close();
    }
    delete it;
    table->close();
    return ok;
}
