/*
 * colorreduce.h - rewriting a colour image's pixels in place: reduction to fewer colours with
 * the octree quantiser, or conversion to a bitonal picture.
 *
 * A run reads the definition's picture twice through row providers: the first pass feeds
 * every pixel to the quantiser, the second pastes a filter whose rows are the reduced (or
 * bitonal) pixels.  Only the palette entries the quantiser produced are ever searched or
 * copied.  The status-bar meter shown by a run is removed on every way out of it.
 */
#ifndef ZELRAST_COMMANDS_COLORREDUCE_H
#define ZELRAST_COMMANDS_COLORREDUCE_H

#include "commands/colorimage.h"
#include "zcimage.h"
#include "ztil.h"

#include <cstdint>
#include <string>

class NearestColourCache;

// What ColorReduction and its filters share for one run.
struct ColorReductionJob {
    ZcDbRasterImageDef* definition;
    Ztil::Image* image;
    PixelAccessor* readAccessor = nullptr;
    PixelAccessor* writeAccessor = nullptr;
    double progressStep = 0;
    const PaletteEntry* palette = nullptr;
    int32_t darkIndex = 0; // bitonal run: the darker entry, -1 when no entry is ink
    bool bitonal = false;
    int32_t wanted;
    Ztil::DataBuffer* rowBuffer = nullptr;
    Ztil::RowProviderInterface* sourceRows = nullptr;
    Ztil::RgbColor* sourcePalette = nullptr;
    // The entries of palette that the quantiser produced (at most wanted).
    int32_t paletteCount = 0;
    // Colour to nearest entry, so each distinct colour is searched once.
    NearestColourCache* nearest = nullptr;

    ColorReductionJob(ZcDbRasterImageDef* def, Ztil::Image* picture, int32_t wantedColours)
        : definition(def), image(picture), wanted(wantedColours) {}

    // NearestPaletteIndex over the produced entries, through the cache when there is one.
    int Nearest(Ztil::RgbColor& colour) const;
};

// True when the definition's picture was rewritten.  wanted below 3 makes it bitonal (the
// colours split into two groups); wanted above 256 is refused.  Grey pictures are reduced as
// the greys they show.  The quantiser's integer exception 14 propagates.
bool ColorReduction(ColorReductionJob& job);

// 1 with a new blank (all paper) bitonal picture of the size in *out, else 0.
int NewBitonalImage(Ztil::Image*& out, const Ztil::Size& size);

// Rows of the input with every pixel replaced by its nearest produced palette colour (or
// that entry's index, for a palette picture).
class CGAReductionFilter : public Ztil::ImageFilter {
  public:
    CGAReductionFilter(Ztil::RowProviderInterface* input, ColorReductionJob* job);
    void getNextRow(Ztil::DataBuffer& row) override;
    int numRowsRemaining() const override { return rowsRemaining; }

  private:
    int32_t width, height, rowsRemaining;
    Ztil::RgbColor palette[256];
    ColorReductionJob* job;
};

// Rows of a blank bitonal picture (the input) with ink where the job's source pixel is
// nearest to the dark entry.
class CGABitonalFilter : public Ztil::ImageFilter {
  public:
    CGABitonalFilter(Ztil::RowProviderInterface* input, ColorReductionJob* job);
    void getNextRow(Ztil::DataBuffer& row) override;
    int numRowsRemaining() const override { return rowsRemaining; }

  private:
    int32_t width, height, rowsRemaining;
    ColorReductionJob* job;
};

// The name proposed for the bitonal picture made from the colour file of that name: the same
// name with the extension of a TIFF (a TIFF's own name as it is).
std::wstring BitonalFileName(const std::wstring& colourName);

#endif
