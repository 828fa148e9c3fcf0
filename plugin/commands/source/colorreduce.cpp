/*
 * colorreduce.cpp - colour reduction and bitonal conversion of a colour image definition.
 *
 *   ColorReduction                     quantiser pass, then the filter pasted into the image
 *   CGAReductionFilter                 nearest produced palette colour for every pixel
 *   CGABitonalFilter                   ink where the nearest entry is the darker one
 *   NewBitonalImage                    a blank bitonal picture
 *   CIsmColorImage::ReduceColors       the definition opened, reduced, closed
 *   CIsmColorImage::ConvertToBitonal   bitonal, regenerated and saved under a new name
 *
 * The second pass asks for the nearest entry of every pixel; scans hold few distinct colours
 * in long runs, so the answers are cached by colour.  The search is deterministic, so the
 * cache changes no result, only how often the search runs.
 */
#include "commands/colorreduce.h"
#include "commands/promptids.h"

#include "bridge/bridge.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "redit.h"
#include "zced.h"

#include <algorithm>
#include <cwctype>
#include <memory>
#include <vector>

// Direct-mapped: a slot remembers one colour (red, green, blue; alpha plays no part in the
// search) and its entry; a clash just searches again.
class NearestColourCache {
  public:
    static constexpr uint32_t kBits = 16;
    NearestColourCache() : mSlots(size_t{1} << kBits, Slot{0, 0}) {}
    int Lookup(Ztil::RgbColor& colour, const PaletteEntry* palette, int count) {
        uint32_t key = (uint32_t{colour.red} << 16 | uint32_t{colour.green} << 8 | colour.blue) |
                       0x1000000u; // never 0, so an empty slot matches nothing
        Slot& s = mSlots[(key * 0x9E3779B1u) >> (32 - kBits)];
        if (s.key != key) {
            Ztil::RgbColor probe = colour;
            s.index = NearestPaletteIndex(probe, palette, count);
            s.key = key;
        }
        if (s.index >= 0) {
            colour.red = palette[s.index].red;
            colour.green = palette[s.index].green;
            colour.blue = palette[s.index].blue;
        }
        return s.index;
    }

  private:
    struct Slot {
        uint32_t key;
        int32_t index;
    };
    std::vector<Slot> mSlots;
};

int ColorReductionJob::Nearest(Ztil::RgbColor& colour) const {
    if (nearest) return nearest->Lookup(colour, palette, paletteCount);
    return NearestPaletteIndex(colour, palette, paletteCount);
}

namespace {

const wchar_t kReductionStep[] = L" ColorReduction";
const wchar_t kBitonalStep[] = L" Reduce2Bitonal";

// The status-bar meter of one pass: shown on construction, removed once, at the latest when
// the pass is left by any way.
class Meter {
  public:
    Meter() { zcedSetStatusBarProgressMeter(GetPrompt(kPromptReducingColours), 0, 50); }
    ~Meter() { Remove(); }
    Meter(const Meter&) = delete;
    Meter& operator=(const Meter&) = delete;
    void Remove() {
        if (mShown) zcedRestoreStatusBar();
        mShown = false;
    }

  private:
    bool mShown = true;
};

bool isGrey(const Ztil::DataModel& model) {
    return model.dataModelType() == Ztil::DataModel::kGray;
}

void setGreyRamp(Ztil::RgbColor* palette) {
    for (int i = 0; i < 256; i++)
        palette[i] = Ztil::RgbColor(uint8_t(i), uint8_t(i), uint8_t(i));
}

int luminance(const PaletteEntry& e) {
    return (30 * e.red + 59 * e.green + 11 * e.blue) / 100;
}

// The whole picture as rows, checked with the step's name; null after its message.  Rows
// shorter than the accessor's depth needs (a definition whose depth is not its picture's)
// are refused rather than read past.
std::unique_ptr<Ztil::RowProviderInterface>
wholeImageRows(const Ztil::Image& image, const PixelAccessor& access, const wchar_t* step) {
    std::unique_ptr<Ztil::RowProviderInterface> rows(image.read(image.size(), Ztil::Offset(0, 0)));
    if (!CheckRowProvider(rows.get(), step)) return nullptr;
    int64_t w = rows->size().width;
    int64_t need = access.bits == 1 ? (w + 7) / 8 : access.bits == 8 ? w : 4 * w;
    if (rows->bytesPerRow() < need) {
        zcutPrintf(L"\n %s - Rowprovider is not valid\n", step);
        return nullptr;
    }
    return rows;
}

bool bitonalRun(ColorReductionJob& job, Ztil::DataBuffer& rowBuffer,
                std::unique_ptr<Ztil::RowProviderInterface>& sourceRows,
                Ztil::RgbColor* sourcePalette) {
    PixelAccessor bitonalAccess(1, false);
    job.writeAccessor = &bitonalAccess;
    if (job.paletteCount >= 2) {
        job.darkIndex = luminance(job.palette[0]) > luminance(job.palette[1]) ? 1 : 0;
    } else {
        // One colour only: ink when it is dark, otherwise all paper.
        job.darkIndex = job.paletteCount == 1 && luminance(job.palette[0]) < 128 ? 0 : -1;
    }
    Ztil::Image* blankImage = nullptr;
    if (!NewBitonalImage(blankImage, job.image->size())) return false;
    std::unique_ptr<Ztil::Image> blank(blankImage);
    bool result = false;
    try {
        std::unique_ptr<Ztil::RowProviderInterface> blankRows(
            blank->read(blank->size(), Ztil::Offset(0, 0)));
        if (!CheckRowProvider(blankRows.get(), kBitonalStep)) return false;
        job.rowBuffer = &rowBuffer;
        job.sourceRows = sourceRows.get();
        job.sourcePalette = sourcePalette;
        auto filter = std::make_unique<CGABitonalFilter>(blankRows.release(), &job);
        if (!CheckRowProvider(filter.get(), kBitonalStep)) {
            zcutPrintf(L"\n ColorReduction - Cannot paste updated image\n");
            return false;
        }
        blank->paste(filter.release(), Ztil::Offset(0, 0));
        job.sourceRows = nullptr;
        sourceRows.reset();
        *job.image = *blank;
        result = true;
    } catch (const Ztil::ZTILException& e) {
        zcutPrintf(L"\n\n %s\n", e.getMessage());
    } catch (...) {
        zcutPrintf(L"\n Unknown error in ColorReduction while processing bitonal image\n");
    }
    job.sourceRows = nullptr;
    return result;
}

bool reductionRun(ColorReductionJob& job, std::unique_ptr<Ztil::RowProviderInterface> sourceRows,
                  Ztil::RgbColor* sourcePalette, bool paletteImage) {
    try {
        std::unique_ptr<CGAReductionFilter> filter;
        try {
            filter = std::make_unique<CGAReductionFilter>(sourceRows.release(), &job);
        } catch (const Ztil::ZTILException&) {
            throw;
        } catch (...) {
            zcutPrintf(L"\n ColorReduction - Cannot reduce image\n");
            return false;
        }
        if (!filter->isValid()) {
            zcutPrintf(L"\n ColorReduction - Cannot paste updated image\n");
            return false;
        }
        job.image->paste(filter.release(), Ztil::Offset(0, 0));
    } catch (const Ztil::ZTILException& e) {
        zcutPrintf(L"\n\n ColorReduction : %s\n", e.getMessage());
        return false;
    }
    if (paletteImage) {
        auto model = std::unique_ptr<Ztil::DataModel>(job.image->dataModel().clone());
        auto* entries = static_cast<Ztil::PaletteModel*>(model.get());
        int n = std::min(job.paletteCount, entries->numEntries());
        for (int i = 0; i < n; i++) {
            const PaletteEntry& e = job.palette[i];
            sourcePalette[i] = Ztil::RgbColor(e.red, e.green, e.blue, e.alpha);
        }
        entries->setEntries(0, n, sourcePalette);
        job.image->setDataModel(*model);
    }
    return true;
}

} // namespace

bool ColorReduction(ColorReductionJob& job) {
    job.bitonal = job.wanted < 3;
    if (job.wanted > 256) {
        zcutPrintf(L"\n ColorReduction - Cannot reduce image\n");
        return false;
    }
    const bool paletteImage = job.definition->organization() == 1 &&
                              job.image->dataModel().dataModelType() == Ztil::DataModel::kPalette;
    const bool greyImage = isGrey(job.image->dataModel());
    PixelAccessor access(job.definition->colorDepth(), paletteImage);
    std::unique_ptr<Ztil::RowProviderInterface> rows =
        wholeImageRows(*job.image, access, kReductionStep);
    if (!rows) return false;
    // A bitonal run always splits the colours into two groups.
    const int32_t entries = job.bitonal ? 2 : job.wanted;
    CQuantizer quantizer(static_cast<uint32_t>(entries), 8);

    const int width = job.image->size().width, height = job.image->size().height;
    Ztil::RgbColor sourcePalette[256];
    if (paletteImage) {
        const auto& model = static_cast<const Ztil::PaletteModel&>(job.image->dataModel());
        model.getEntries(0, std::min(model.numEntries(), 256), sourcePalette);
    }
    // A grey level read as a plain byte would be the colour (v, 0, 0), its luminance a third
    // of the grey's.  Grey levels are read through a grey ramp instead, and written back as
    // the red (= grey) byte of the entry's colour.
    PixelAccessor greyAccess(8, true);
    if (greyImage) setGreyRamp(sourcePalette);
    job.readAccessor = greyImage ? &greyAccess : &access;
    job.writeAccessor = &access;
    Ztil::DataBuffer buffer(static_cast<size_t>(rows->bytesPerRow()));
    {
        job.progressStep = 50.0 / height;
        Meter meter;
        for (int y = 0; y < height; y++) {
            rows->getNextRow(buffer);
            const uint8_t* row = buffer.data();
            for (int x = 0; x < width; x++) {
                auto c = Ztil::RgbColor::fromPacked(
                    static_cast<uint32_t>(job.readAccessor->GetColor(row, x, sourcePalette)));
                quantizer.InsertColor(c.red, c.green, c.blue, c.alpha);
            }
            if (y % 5 == 0)
                zcedSetStatusBarProgressMeterPos(static_cast<int>(job.progressStep * y));
        }
    }
    rows.reset();

    rows = wholeImageRows(*job.image, access, kReductionStep);
    if (!rows) return false;
    std::vector<PaletteEntry> palette(std::max<size_t>(size_t(entries), 16));
    uint32_t produced = quantizer.BuildPalette(palette.data());
    job.palette = palette.data();
    job.paletteCount = static_cast<int32_t>(std::min<uint32_t>(produced, uint32_t(entries)));
    auto cache = std::make_unique<NearestColourCache>();
    job.nearest = cache.get();
    job.progressStep = 50.0 / height;
    Meter meter;
    bool result = job.bitonal ? bitonalRun(job, buffer, rows, sourcePalette)
                              : reductionRun(job, std::move(rows), sourcePalette, paletteImage);
    job.nearest = nullptr;
    job.palette = nullptr;
    return result;
}

int NewBitonalImage(Ztil::Image*& out, const Ztil::Size& size) {
    out = nullptr;
    Ztil::ImagePixel clearPixel(Ztil::DataModel::k1, 0);
    auto model = std::make_unique<Ztil::BitonalModel>();
    try {
        auto picture = std::make_unique<Ztil::Image>(size, *model, clearPixel);
        if (picture->isValid()) {
            picture->clear();
            out = picture.release();
        }
    } catch (const Ztil::ZTILException& e) {
        zcutPrintf(L"\n\n %s\n", e.getMessage());
    }
    if (!out) {
        ReportRasterEditError(1);
        return 0;
    }
    return 1;
}

CGAReductionFilter::CGAReductionFilter(Ztil::RowProviderInterface* input, ColorReductionJob* j)
    : job(j) {
    connectInput(input);
    width = input->size().width;
    height = input->size().height;
    rowsRemaining = height;
    const Ztil::DataModel& model = input->dataModel();
    if (model.dataModelType() == Ztil::DataModel::kPalette) {
        const auto& entries = static_cast<const Ztil::PaletteModel&>(model);
        entries.getEntries(0, std::min(entries.numEntries(), 256), palette);
        initialize(input->size(), model);
    } else {
        if (isGrey(model)) setGreyRamp(palette);
        initialize(input->size());
    }
}

void CGAReductionFilter::getNextRow(Ztil::DataBuffer& row) {
    Ztil::ImageFilter::getNextRow(row);
    if (rowsRemaining <= 0) return;
    const int y = height - rowsRemaining;
    uint8_t* data = row.data();
    const PixelAccessor& in = *job->readAccessor;
    const PixelAccessor& out = *job->writeAccessor;
    for (int x = 0; x < width; x++) {
        auto colour =
            Ztil::RgbColor::fromPacked(static_cast<uint32_t>(in.GetColor(data, x, palette)));
        int index = job->Nearest(colour);
        if (out.palette)
            out.Put(data, x, index);
        else
            out.Put(data, x, PackedColor(colour));
    }
    if (y % 8 == 0) zcedSetStatusBarProgressMeterPos(static_cast<int>(job->progressStep * y));
    rowsRemaining--;
}

CGABitonalFilter::CGABitonalFilter(Ztil::RowProviderInterface* input, ColorReductionJob* j)
    : job(j) {
    connectInput(input);
    width = input->size().width;
    height = input->size().height;
    rowsRemaining = height;
    initialize(input->size());
}

void CGABitonalFilter::getNextRow(Ztil::DataBuffer& row) {
    Ztil::ImageFilter::getNextRow(row);
    if (rowsRemaining <= 0) return;
    job->sourceRows->getNextRow(*job->rowBuffer);
    const uint8_t* source = job->rowBuffer->data();
    uint8_t* data = row.data();
    const PixelAccessor& in = *job->readAccessor;
    for (int x = 0; x < width; x++) {
        auto colour = Ztil::RgbColor::fromPacked(
            static_cast<uint32_t>(in.GetColor(source, x, job->sourcePalette)));
        if (job->Nearest(colour) == job->darkIndex) job->writeAccessor->PutColor1(data, x);
    }
    rowsRemaining--;
}

int CIsmColorImage::ReduceColors(int32_t wanted) {
    CloseReadImage();
    ZcDbRasterImageDef* def = nullptr;
    if (zcdbOpenObject(def, definition, ZcDb::kForWrite) != Zcad::eOk) {
        zcutPrintf(L"%s", GetPrompt(kPromptErrorPrefix));
        zcutPrintf(L" Can't open image def\n");
        return 0;
    }
    const ZcGeVector2d remembered = def->resolutionMMPerPixel();
    Ztil::Image* picture = nullptr;
    if (Zcad::ErrorStatus es = def->openImage(picture); es != Zcad::eOk || !picture) {
        if (es != Zcad::eOk) {
            zcutPrintf(L"%s", zcadErrorStatusText(es));
            zcutPrintf(L"%s", GetPrompt(kPromptErrorPrefix));
            zcutPrintf(L" Can't open image (IeImg)\n");
        } else {
            zcutPrintf(L"%s", GetPrompt(kPromptErrorPrefix));
            zcutPrintf(L" Pimage is NULL\n");
            def->closeImage();
        }
        def->close();
        return 0;
    }
    if (!picture->isValid()) {
        zcutPrintf(L"\n pImage not valid\n");
        def->closeImage();
        def->close();
        return 0;
    }
    // Whatever happens to the reduction, the definition is closed as it is always closed.
    auto finish = [&] {
        def->closeImage();
        ZcGeVector2d now = def->resolutionMMPerPixel();
        if (now.x != remembered.x || now.y != remembered.y)
            def->setResolutionMMPerPixel(remembered);
        def->setImageModified(true);
        def->close();
    };
    bool reduced = false;
    try {
        ColorReductionJob job(def, picture, wanted);
        reduced = ColorReduction(job);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return reduced ? 1 : 0;
}

namespace {

// The definition's picture read again from its file, which a conversion never writes, and
// marked unchanged; nothing for a picture that has no file.
void reloadFromFile(ZcDbObjectId definition) {
    ZcDbRasterImageDef* def = nullptr;
    if (zcdbOpenObject(def, definition, ZcDb::kForWrite) != Zcad::eOk) return;
    bool reloaded = def->unload(false) == Zcad::eOk && def->load() == Zcad::eOk;
    if (reloaded) def->setImageModified(false);
    def->close();
    if (reloaded) zcedCommand(RTSTR, L"_REGENALL", RTNONE);
}

} // namespace

std::wstring BitonalFileName(const std::wstring& colourName) {
    // The bitonal picture is written as a group 4 TIFF unless the user names another format,
    // so the name proposed says TIFF: a colour file of another format keeps its name and is
    // never replaced by a TIFF under it.
    size_t slash = colourName.find_last_of(L"/\\");
    size_t start = slash == std::wstring::npos ? 0 : slash + 1;
    size_t dot = colourName.rfind(L'.');
    if (dot == std::wstring::npos || dot <= start) dot = colourName.size();
    std::wstring extension;
    for (wchar_t c : colourName.substr(dot))
        extension += (wchar_t)std::towlower(c);
    if (extension == L".tif" || extension == L".tiff") return colourName;
    return colourName.substr(0, dot) + L".tif";
}

int CIsmColorImage::ConvertToBitonal() {
    bool converted = false;
    int saved = 0;
    try {
        zcutPrintf(L"%s", GetPrompt(kPromptReducingColours));
        if (!ReduceColors(2)) return 0;
        converted = true;
        zcutPrintf(L"\n");
        zcedCommand(RTSTR, L"_REGENALL", RTNONE);
        saved = IsmSaveImageAs(BitonalFileName(fileNames.name).c_str(), definition);
    } catch (...) {
        ReportRasterEditError(REDIT_RES_MEMORY);
        saved = 0;
    }
    // Unsaved, the bitonal picture would later be written over the colour file by the
    // drawing's save: the image goes back to its colours.
    if (converted && !saved) reloadFromFile(definition);
    return saved;
}
