/*
 * colorsep.h - colour separation: the data the separation dialogs edit (which colour goes
 * to which named output image, and on which drawing layer each image is attached), and the
 * list of the drawing's unlocked layers they offer.  The steps that build the colour planes
 * and write the output images are members of CIsmColorImage (colorimage.h).
 *
 * Colours are the slots of a counted colour image (0 .. colourCount - 1); output images are
 * numbered 0 .. imageCount - 1 and named; a colour belongs to one image or to none (-1).
 * An output image's name becomes the stem of its file name, so names holding a character
 * that no file name may hold are refused here as well as in the dialog.
 */
#ifndef ZELRAST_COMMANDS_COLORSEP_H
#define ZELRAST_COMMANDS_COLORSEP_H

#include "zwafx.h"

#include <cstdint>
#include <string>
#include <vector>

class CIsmColorImage;

// The palette record's version, as the dialogs' palette expects it.
inline constexpr uint16_t kColorSepPaletteVersion = 0x300;
// Candidates for a free image name stop below this number.
inline constexpr int kColorSepNameLimit = 512;
// Characters that no output image name may hold.
inline constexpr wchar_t kColorSepForbiddenChars[] = L"\\/:*?<>\"|";

class CColorSepData {
  public:
    CColorSepData() = default;
    virtual ~CColorSepData();
    CColorSepData(const CColorSepData&) = delete;
    CColorSepData& operator=(const CColorSepData&) = delete;

    // n colours, all unassigned, and m images named "1" .. "m"; the palette record allocated
    // for n entries (its colours are SetPaletteFromImage's).  The counts are borrowed and must
    // outlive the record.  0 with the record cleared when memory runs out or a count is
    // negative or beyond what the palette record can number.
    int Init(int32_t colourCount, int32_t imageCount, const int32_t* pixelCounts);
    // Frees the palette, empties the names, layers and assignment, drops the counts; the
    // per-image layer choices stay.
    void Clear();
    // Palette entry i from the image's colour i (grey images: its one byte in all three);
    // entries beyond either count are left alone.  1.
    int SetPaletteFromImage(const CIsmColorImage& image);
    // 0 without layer names; with one, every image uses it; with two or more every image gets
    // its own choice, starting on the first.  1 otherwise.
    int UsePerImageLayers();

    // The image of a colour (-1 for none); 0 for a colour outside the range.
    int ImageOfColour(int colour) const;
    // 1, or 0 (nothing changed) for a colour outside the range or an image that is neither
    // -1 nor one of the images.
    int SetImageOfColour(int colour, int image);
    int ColoursOfImage(int image) const;
    // These three answer 0 for an image outside the range, else 1.
    int AssignAllColours(int image);
    int AssignFreeColours(int image);
    int ReleaseColoursOfImage(int image);
    int32_t PixelCountOfColour(int colour) const;

    // Null outside the range.
    const wchar_t* ImageName(int image) const;
    // 1; 0 (nothing changed) outside the range or for a name with a forbidden character.
    int RenameImage(int image, const wchar_t* name);
    // 1 when an image has exactly that name (case counts).
    int IsImageNameUsed(const wchar_t* name) const;
    // A name that is empty or taken becomes the first free number from imageCount up; 0 when
    // none below 512 is free.
    int MakeUniqueImageName(std::wstring* name) const;
    // Appends an image under the name made unique (the name is updated); 0 (nothing added)
    // for a forbidden character, no free name, or no memory.
    int AddImage(std::wstring* name);
    // The layer chosen for the image: its own with per-image layers, else the one layer
    // offered.  0 (name untouched) when there is none.
    int LayerNameOfImage(int image, std::wstring* name) const;
    // A drawing layer named after every image that has a colour, in the current record's
    // image colour, where missing.  1.
    int CreateImageLayers();

    int32_t colourCount = 0;
    LOGPALETTE* palette = nullptr; // colourCount entries; freed by Clear
    std::vector<int32_t> assignment;
    int32_t imageCount = 0;
    std::vector<std::wstring> imageNames;
    uint32_t perImageLayers = 0;
    std::vector<std::wstring> layerNames;
    std::vector<int32_t> imageLayer;
    const int32_t* pixelCounts = nullptr;
};

// 1 when the name holds none of the forbidden characters (null counts as empty).
int IsValidColorSepName(const wchar_t* name);

// Appends the name of every layer of the working drawing that is not locked, in table order.
// 0 when the layer table cannot be read, else 1 (also when nothing was appended).
int ListUnlockedLayers(std::vector<std::wstring>* names);

#endif
