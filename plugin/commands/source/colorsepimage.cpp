/*
 * colorsepimage.cpp - the steps of a colour separation on the colour image: its planes built
 * in the raster engine, one layer a colour slot, and the output images written from them.
 *
 *   CIsmColorImage::SetOutputFormat        stem and extension of the output files
 *   CIsmColorImage::CreateColorLayers      blank pictures on layers 0 .. colourCount - 1
 *   drawColorImageToToolBoxLayers          each slot's pixels as ink in its layer
 *   CIsmColorImage::CloseColorLayers       the layers closed again, last first
 *   CIsmColorImage::WriteSeparatedImages   planes ORed per output image, saved and attached
 *   CIsmColorImage::AttachSeparatedImage   a written file attached over the colour image
 *
 * The planes are made in one pass over the colour image, however many colours it has: each
 * pixel's value is looked up once (a table from value to slot, and the previous pixel's
 * answer for the spans of one colour that scans are made of) and its bit set in the packed
 * row of its slot.  The rows of a band are gathered per slot, then stored slot by slot, so
 * the engine changes its current layer once a band and slot, not once a row; only rows that
 * received ink are stored, so the engine's pictures stay as sparse as the colours are.  The
 * planes, the rows stored in each layer and so the files are those of one pass per colour.
 * Output images are merged in the engine, layer into layer, never by reading the colour
 * image again.
 */
#include "commands/colorimage.h"
#include "commands/colorsep.h"
#include "commands/promptids.h"
#include "frame/promptids.h"
#include "colorrows.h"

#include "bridge/bridge.h"
#include "frame/filetypes.h"
#include "frame/imagerecord.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "heap/privheap.h"
#include "rio.h"
#include "zced.h"
#include "frame/framestate.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr int kOutputNameBytes = 1040; // the ANSI name buffer of a separated file
constexpr int kEngineCodeLibrary = 24; // what an exception in the engine's steps becomes
// Output files of a format without a bitonal file type.
constexpr int32_t kFallbackFormat = RIO_FMT_TIFF_RAW;
constexpr wchar_t kFallbackExtension[] = L"tif";

// The status-bar meter, removed on every way out once it was shown.
class SepMeter {
  public:
    SepMeter() {
        zcutPrintf(L" \n");
        zcedSetStatusBarProgressMeter(GetDlgPrompt(kDlgPromptSeparating), 0, 100);
    }
    ~SepMeter() { zcedRestoreStatusBar(); }
    SepMeter(const SepMeter&) = delete;
    SepMeter& operator=(const SepMeter&) = delete;
};

struct SepFree {
    void operator()(void* p) const { memFree(p); }
};
using SepBits = std::unique_ptr<uint8_t, SepFree>;

// What the band buffers may take: enough for a band of several hundred rows of an A0 scan at
// 400 dpi even with 256 colours in use.
constexpr size_t kBandBudget = size_t{32} << 20;

// The colour slots that have pixels, their keys, and the bit rows of one band of rows for
// each; dense index u stands for slot slot[u].  A key two slots share (tables made by hand)
// is chained, so that each of them receives its pixels as a pass of its own would give them.
class SepPlanes {
  public:
    // False when there is no memory for the band.
    bool init(const CIsmColorImage& image, bool palette) {
        const int32_t n = std::min(image.colourCount, CIsmColorImage::kTableSize);
        for (int32_t p = 0; p < n; p++) {
            if (image.counts[p] == 0) continue;
            int u = mUsed++;
            mSlot[u] = p;
            mKey[u] = palette ? image.indices[p] : image.colours[p];
            mNext[u] = -1;
            uint32_t at;
            int first = mIndex.find(static_cast<uint32_t>(mKey[u]), mKey, &at);
            if (first < 0) {
                mIndex.add(at, u);
            } else {
                while (mNext[first] >= 0)
                    first = mNext[first];
                mNext[first] = u;
            }
        }
        mRowBytes = (static_cast<size_t>(std::max(image.width, 0)) + 31) / 32 * 4;
        size_t perRow = std::max<size_t>(mRowBytes * static_cast<size_t>(mUsed), 1);
        mBand = static_cast<int>(std::clamp<size_t>(
            kBandBudget / perRow, 1, static_cast<size_t>(std::max(image.height, 1))));
        size_t rows = static_cast<size_t>(mUsed) * static_cast<size_t>(mBand);
        if (mRowBytes && rows > SIZE_MAX / mRowBytes) return false;
        mBits.reset(static_cast<uint8_t*>(memCalloc(std::max<size_t>(rows * mRowBytes, 1))));
        mInked.reset(static_cast<uint8_t*>(memCalloc(std::max<size_t>(rows, 1))));
        return mBits && mInked;
    }
    int used() const { return mUsed; }
    int band() const { return mBand; }

    // Row j of the band: the ink of every pixel of the row goes to the planes of its key.
    template <typename Read> void mark(const uint8_t* row, int w, int j, Read read) {
        uint32_t lastValue = 0;
        int last = -1;
        for (int x = 0; x < w; x++) {
            auto value = static_cast<uint32_t>(read(row, x));
            if (x == 0 || value != lastValue) {
                uint32_t at;
                last = mIndex.find(value, mKey, &at);
                lastValue = value;
            }
            for (int u = last; u >= 0; u = mNext[u]) {
                bitsOf(u, j)[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
                mInked.get()[static_cast<size_t>(u) * static_cast<size_t>(mBand) +
                             static_cast<size_t>(j)] = 1;
            }
        }
    }
    // Stores the inked rows of the band's `rows` rows from row `first` in each slot's layer,
    // slot by slot, and clears them.  0 after the engine's refusal was reported.
    int flush(int first, int rows) {
        for (int u = 0; u < mUsed; u++) {
            uint8_t* inked = mInked.get() + static_cast<size_t>(u) * static_cast<size_t>(mBand);
            if (std::find(inked, inked + rows, 1) == inked + rows) continue;
            if (int rc = SetCurRastLayer(mSlot[u])) {
                ReportRasterEditError(rc);
                return 0;
            }
            for (int j = 0; j < rows; j++) {
                if (!inked[j]) continue;
                if (int rc = PutRasterRow(first + j, bitsOf(u, j))) {
                    ReportRasterEditError(rc);
                    return 0;
                }
                std::memset(bitsOf(u, j), 0, mRowBytes);
                inked[j] = 0;
            }
        }
        return 1;
    }

  private:
    uint8_t* bitsOf(int u, int j) {
        return mBits.get() +
               (static_cast<size_t>(u) * static_cast<size_t>(mBand) + static_cast<size_t>(j)) *
                   mRowBytes;
    }

    ColourSlots mIndex;
    int32_t mKey[CIsmColorImage::kTableSize] = {};
    int mSlot[CIsmColorImage::kTableSize] = {};
    int mNext[CIsmColorImage::kTableSize] = {};
    int mUsed = 0;
    int mBand = 1;
    size_t mRowBytes = 0;
    SepBits mBits, mInked;
};

// Reads the rows of a band into the planes with the reader of the accessor's depth.
template <typename Read>
void sepMarkBand(SepPlanes& planes, Ztil::RowProviderInterface& rows, Ztil::DataBuffer& buffer,
                 int w, int count, Read read) {
    for (int j = 0; j < count; j++) {
        rows.getNextRow(buffer);
        planes.mark(buffer.data(), w, j, read);
    }
}

// All planes in one pass over the image, a band of rows at a time.
int sepDrawPlanes(CIsmColorImage& image) {
    static const wchar_t kStep[] = L"drawColorImageToToolBoxLayers";
    PixelAccessor access(image.image->dataModel());
    auto planes = std::make_unique<SepPlanes>();
    if (!planes->init(image, access.palette)) {
        zcutPrintf(L"\n %s - %s\n", kStep, GetPrompt(kPromptOutOfMemory));
        return 0;
    }
    SepMeter meter;
    if (planes->used() == 0) return 1;
    try {
        std::unique_ptr<Ztil::RowProviderInterface> rows =
            colWholeImage(*image.image, access, kStep);
        if (!rows) return 0;
        const int w = std::min(rows->size().width, image.width);
        const int h = std::min(rows->size().height, image.height);
        Ztil::DataBuffer buffer(static_cast<size_t>(rows->bytesPerRow()));
        for (int first = 0; first < h; first += planes->band()) {
            zcedSetStatusBarProgressMeterPos(static_cast<int>(100.0 * first / h));
            int count = std::min(planes->band(), h - first);
            if (access.bits == 8)
                sepMarkBand(*planes, *rows, buffer, w, count,
                            [](const uint8_t* r, int x) { return uint32_t{r[x]}; });
            else if (access.bits == 1)
                sepMarkBand(*planes, *rows, buffer, w, count, access.get);
            else
                sepMarkBand(*planes, *rows, buffer, w, count, [](const uint8_t* r, int x) {
                    uint32_t v;
                    std::memcpy(&v, r + 4 * static_cast<size_t>(x), 4);
                    return v;
                });
            if (!planes->flush(first, count)) return 0;
        }
    } catch (const Ztil::ZTILException& e) {
        zcutPrintf(L"\n %s - %s\n", kStep, e.getMessage());
        return 0;
    } catch (const std::bad_alloc&) {
        zcutPrintf(L"\n %s - %s\n", kStep, GetPrompt(kPromptOutOfMemory));
        return 0;
    }
    return 1;
}

} // namespace

int drawColorImageToToolBoxLayers(CIsmColorImage& image) {
    if (!image._openReadImage()) return 0;
    int ok = 0;
    try {
        ok = sepDrawPlanes(image);
    } catch (const std::bad_alloc&) {
        zcutPrintf(L"\n %s - %s\n", L"drawColorImageToToolBoxLayers",
                   GetPrompt(kPromptOutOfMemory));
    }
    image.CloseReadImage();
    return ok;
}

int CIsmColorImage::SetOutputFormat(int32_t* formatCode) {
    size_t dot = fileNames.name.rfind(L'.');
    fileNames.baseName = dot == std::wstring::npos ? fileNames.name : fileNames.name.substr(0, dot);
    wchar_t extension[32] = L"";
    if (GetBitonalFileTypes()->ExtensionOfCode(*formatCode, extension, std::size(extension)) &&
        extension[0]) {
        fileNames.extension = extension;
    } else {
        fileNames.extension = kFallbackExtension;
        *formatCode = kFallbackFormat;
    }
    return 1;
}

// The engine's steps answer codes and do not throw; should one throw all the same, the layers
// are left as they are (the caller closes them) and the library error stands for it.
int CIsmColorImage::CreateColorLayers() {
    int rc = 0;
    try {
        for (int32_t i = 0; i < colourCount && rc == 0; i++) {
            rc = SetCurRastLayer(i);
            if (rc == 0) rc = CreateRasterCanvas(i, width, height, dpi, dpi);
        }
    } catch (...) {
        rc = kEngineCodeLibrary;
    }
    if (rc != 0) {
        ReportRasterEditError(rc);
        return 0;
    }
    try {
        return drawColorImageToToolBoxLayers(*this);
    } catch (...) {
        CloseReadImage();
        return 0;
    }
}

int CIsmColorImage::CloseColorLayers() {
    int result = 0;
    try {
        for (int32_t n = colourCount - 1; n >= 0; n--)
            if (SetCurRastLayer(n) == 0) result = CloseRaster();
    } catch (...) {
        ReportRasterEditError(result);
    }
    return result == 0 ? 1 : 0;
}

int CIsmColorImage::WriteSeparatedImages(const CColorSepData& data, int32_t formatCode,
                                         int layerMode) {
    const auto colours = static_cast<int32_t>(std::min<size_t>(
        static_cast<size_t>(std::max(data.colourCount, 0)), data.assignment.size()));
    const auto images = static_cast<int32_t>(std::min<size_t>(
        static_cast<size_t>(std::max(data.imageCount, 0)), data.imageNames.size()));
    int32_t assigned = 0;
    for (int32_t k = 0; k < images; k++) {
        int32_t target = -1;
        for (int32_t c = 0; c < colours; c++) {
            if (data.assignment[static_cast<size_t>(c)] != k) continue;
            if (target < 0) {
                target = c;
            } else if (int rc = MergeRasterLayers(target, c)) {
                ReportRasterEditError(rc);
                return 0;
            }
        }
        if (target < 0) continue;
        assigned++;

        const std::wstring& name = data.imageNames[static_cast<size_t>(k)];
        std::wstring path =
            fileNames.folder + name + L"_" + fileNames.baseName + L"." + fileNames.extension;
        if (int rc = SetCurRastLayer(target)) {
            ReportRasterEditError(rc);
            continue;
        }
        // The engine's save record holds a name of at most REDIT_NAME_SIZE - 1 bytes; a longer
        // one would be cut and the plane written under another file's name.
        char ansi[kOutputNameBytes];
        if (!WideToAnsi(path.c_str(), ansi, sizeof ansi) || std::strlen(ansi) >= REDIT_NAME_SIZE) {
            PrintLastSystemError();
            zcutPrintf(GetPrompt(kPromptPathTooLong), path.c_str());
            return 0;
        }
        if (int rc = SaveRasterFile(ansi, formatCode, 0)) {
            // Nothing to attach: a file of that name from before would be attached instead.
            ReportRasterEditError(rc);
            continue;
        }
        std::wstring layer;
        if (layerMode == 2)
            layer = name;
        else if (layerMode == 3)
            data.LayerNameOfImage(k, &layer);
        if (layer.empty()) layer = frame().curImage->layerName;
        AttachSeparatedImage(path.c_str(), layer.c_str());
        zcutPrintf(L"\n");
    }
    if (assigned == 0) {
        PromptText(GetPrompt(kPromptNothingSeparated));
        return 0;
    }
    return 1;
}

int CIsmColorImage::AttachSeparatedImage(const wchar_t* path, const wchar_t* layerName) {
    ZcDbObjectId attached;
    const double origin[2] = {0, 0};
    if (!IsmAttachImageFile(path, 1, &attached, origin, layerName, frame().curImage->imageColor))
        return 0;
    return IsmCopyImageOrientation(attached, entity);
}
