/*
 * colorimage.h - what every colour image operation shares: the handler of one colour image
 * entity (its properties, its host image opened for reading, its colours counted), pixel
 * accessors over raw row buffers, the nearest palette colour and the row provider check.
 *
 * Colour images are never loaded into the raster engine; their host image is read and
 * rewritten through the host imaging library.  Rows come as the host's row providers deliver
 * them: 1 bit a pixel (pixel x in byte x / 8 under 0x80 >> x % 8, set is ink), 1 byte a pixel,
 * or, for every other depth, an array of 4-byte colours (red, green, blue, alpha).
 * All messages go to the host command line.
 */
#ifndef ZELRAST_COMMANDS_COLORIMAGE_H
#define ZELRAST_COMMANDS_COLORIMAGE_H

#include "commands/quantizer.h"
#include "zcdb.h"
#include "ztil.h"

#include <cstdint>
#include <string>

class ZcDbRasterImageDef;
class CColorSepData;

// Reads and writes one pixel of a row buffer; chosen by bits a pixel (1, 8, anything else
// is 32) and by whether pixel values are palette indices.
struct PixelAccessor {
    using GetFn = int32_t (*)(const uint8_t* row, int x);
    using GetColorFn = int32_t (*)(const uint8_t* row, int x, const Ztil::RgbColor* palette);
    using PutFn = void (*)(uint8_t* row, int x, int32_t value);

    int32_t bits;
    bool palette;
    GetFn get;
    GetColorFn getColor;
    PutFn put;

    PixelAccessor(int32_t bits, bool palette);
    // Bits from the model's bits-per-pixel code; the palette flag for the palette type.
    explicit PixelAccessor(const Ztil::DataModel& model);

    // The stored value: a 1-bit pixel reads as the packed ink or paper colour.
    int32_t Get(const uint8_t* row, int x) const { return get(row, x); }
    // The packed colour; with the palette flag, 8- and 32-bit values are looked up in the
    // palette, which must hold an entry for every value the row holds.
    int32_t GetColor(const uint8_t* row, int x, const Ztil::RgbColor* pal) const {
        return getColor(row, x, pal);
    }
    // 1 bit: set exactly when the value is the packed ink colour; 8 bits: the low byte.
    void Put(uint8_t* row, int x, int32_t value) const { put(row, x, value); }
    void PutColor1(uint8_t* row, int x) const;
    void PutColor2(uint8_t* row, int x) const;
};

// The packed form of a colour, as colour tables and 4-byte rows hold it.
inline int32_t PackedColor(const Ztil::RgbColor& colour) {
    return static_cast<int32_t>(colour.packed());
}

// The palette entry nearest to the colour by squared red, green and blue distance (alpha
// ignored): the first of equals, an exact match at once.  The colour takes the entry's red,
// green and blue and keeps its alpha.  Answers the index; -1 (colour unchanged) for an empty
// palette.
int NearestPaletteIndex(Ztil::RgbColor& colour, const PaletteEntry* palette, int count);

// 1 when the provider is there and valid; otherwise prints why, naming the step, and 0.
int CheckRowProvider(const Ztil::RowProviderInterface* provider, const wchar_t* stepName);

struct ImageFileNames {
    std::wstring name;       // active file name without its folder
    std::wstring sourcePath; // source file name as stored
    std::wstring folder;     // folder of the active file name with its separator, or empty
    std::wstring baseName;   // name without extension (set by the separation step)
    std::wstring extension;  // output extension without its dot (set by the separation step)
};

// The handler of one colour image entity, alive within one command.  The host image is open
// only between _openReadImage and CloseReadImage; every public operation that opens it closes
// it again before it returns, and closing puts back the definition's resolution as Init
// found it, so reading an image never rescales it in the drawing.
class CIsmColorImage {
  public:
    static constexpr int kTableSize = 261;
    static constexpr int kCountLimit = 260; // CountColors stops at this many colours

    CIsmColorImage();
    virtual ~CIsmColorImage();
    CIsmColorImage(const CIsmColorImage&) = delete;
    CIsmColorImage& operator=(const CIsmColorImage&) = delete;

    // Closes the image and returns every field to its state before Init.
    void Reset();
    // 1 with ids, properties, file names, size and colourCount filled and the image closed
    // again; 0 with a message.
    int Init(ZcDbObjectId entityId);
    // 1 when the host image is open for reading (at once when it already is).
    int _openReadImage();
    void CloseReadImage();

    // Fills the tables and colourCount and answers colourCount: 2 for bitonal images, 0 for
    // depths other than 1, 8, 24 and 32 or an image that cannot be opened.
    int CountImageColors();
    // Histogram by palette index of the open image, compacted to the used indices; 1 or 0.
    int CountPaletteImageColors();
    // Distinct values of the open image in order of first appearance, at most 260; answers
    // their number, 0 on failure.
    int CountColors();
    // Every distinct colour of an image of 24 or 32 bits, however many (CountColors stops
    // at kCountLimit); 0 when the image cannot be read.
    int32_t CountAllColours();

    // Colour separation (colorsepimage.cpp).  Engine layer i holds the plane of colour slot i
    // from CreateColorLayers until CloseColorLayers.
    // baseName (name up to its last '.') and extension of the output files for the format's
    // bitonal file type; a format without one becomes uncompressed TIFF (code 22).  1.
    int SetOutputFormat(int32_t* formatCode);
    // A blank picture of the image's size and dpi on layer i for every slot, then the planes
    // drawn (drawColorImageToToolBoxLayers); 1, or 0 after the engine's error was reported.
    int CreateColorLayers();
    // Closes layers colourCount - 1 down to 0, going on after a failed close; 1 when the last
    // close succeeded.
    int CloseColorLayers();
    // Every output image with a colour: its planes ORed into its first colour's layer, saved
    // as folder + name + "_" + baseName + "." + extension, attached on the layer of the mode
    // (1 the current record's, 2 the image's name, 3 the data's choice) over the colour image.
    // A failed save or attachment only skips that image; 0 when planes cannot be merged or a
    // file name cannot be given to the engine.
    int WriteSeparatedImages(const CColorSepData& data, int32_t formatCode, int layerMode);
    // Attaches the file on the layer in the current record's image colour, lying exactly
    // over the colour image; 1 or 0.
    int AttachSeparatedImage(const wchar_t* path, const wchar_t* layerName);
    // The picture reduced to `wanted` colours in place (bitonal below 3); the definition is
    // marked modified even when the reduction fails.  1 when it was rewritten.
    int ReduceColors(int32_t wanted);
    // Bitonal, the drawing regenerated, then saved under a name the user chooses; 1 or 0.
    // When no file was written (cancelled or failed), the picture is read again from the
    // image's file and is colour again, unchanged (a picture without a file stays bitonal).
    int ConvertToBitonal();

    ZcDbObjectId entity;
    ZcDbObjectId definition;
    int32_t colourCount = 0;
    int32_t paletteSize = 0;
    int32_t width = 0, height = 0;
    int32_t bitsPerPixel = 0;
    int32_t colorDepth = 0;
    ImageFileNames fileNames;
    double mmPerPixel[2] = {0, 0};
    int32_t resolutionUnits = 0;
    double size[2] = {0, 0};
    double dpi = 0;
    int32_t organization = 0;
    int32_t counts[kTableSize] = {};
    int32_t colours[kTableSize] = {};
    int32_t indices[kTableSize] = {};
    ZcGeMatrix3d pixelToModel;
    Ztil::Image* image = nullptr;
    ZcDbRasterImageDef* openDefinition = nullptr;
};

// Draws the image's planes into engine layers 0 .. colourCount - 1, which must hold blank
// pictures of the image's size: in layer p exactly the pixels whose value is slot p's (its
// palette index for palette images, else its colour); only rows with ink are stored, and
// slots without pixels get none.  The image is read once.  1, or 0 with a message; the
// progress meter is removed and the image closed on every exit.
int drawColorImageToToolBoxLayers(CIsmColorImage& image);

#endif
