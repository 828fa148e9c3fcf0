/*
 * colorsepimage.cpp - the steps of a colour separation on the colour image: its planes built
 * in the raster engine, one layer a colour slot, and the output images written from them.
 *
 *   CIsmColorImage::CreateColorLayers      blank pictures on layers 0 .. colourCount - 1
 *   drawColorImageToToolBoxLayers          each slot's pixels as ink in its layer
 *   CIsmColorImage::CloseColorLayers       the layers closed again, last first
 *   CIsmColorImage::WriteSeparatedImages   planes ORed per output image, saved and attached
 *   CIsmColorImage::AttachSeparatedImage   a written file attached over the colour image
 *
 * A plane is made by reading the colour image once for its slot and setting, in a packed bit
 * row, every pixel whose value is the slot's key (its palette index for palette images, else
 * its colour); only rows that received ink are stored, so the engine's pictures stay as
 * sparse as the colour is.  Output images are merged in the engine, layer into layer, never
 * by reading the colour image again.
 */
#include "commands/colorimage.h"
#include "commands/colorsep.h"
#include "commands/promptids.h"
#include "colorrows.h"

#include "bridge/facade.h"
#include "bridge/imageattach.h"
#include "bridge/imageattr.h"
#include "bridge/imagetable.h"
#include "frame/imagerecord.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "heap/privheap.h"
#include "zced.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr int kOutputNameBytes = 1040; // the ANSI name buffer of a separated file
constexpr int kEngineCodeLibrary = 24; // what an exception in the engine's steps becomes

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

// Sets bit x of `bits` for every pixel x < w of the row whose value is the key; answers
// whether one was set.
template <typename Read>
bool sepMarkRow(const uint8_t* row, int w, uint32_t key, Read read, uint8_t* bits) {
    bool any = false;
    for (int x = 0; x < w; x++) {
        if (static_cast<uint32_t>(read(row, x)) != key) continue;
        bits[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
        any = true;
    }
    return any;
}

bool sepMark(const PixelAccessor& access, const uint8_t* row, int w, uint32_t key, uint8_t* bits) {
    if (access.bits == 8)
        return sepMarkRow(
            row, w, key, [](const uint8_t* r, int x) { return uint32_t{r[x]}; }, bits);
    if (access.bits == 1) return sepMarkRow(row, w, key, access.get, bits);
    return sepMarkRow(
        row, w, key,
        [](const uint8_t* r, int x) {
            uint32_t v;
            std::memcpy(&v, r + 4 * static_cast<size_t>(x), 4);
            return v;
        },
        bits);
}

// One slot's plane into the current layer: a pass over the whole image.  0 with the reason
// shown (the provider's message or the engine's error).
int sepDrawPlane(const CIsmColorImage& image, const PixelAccessor& access, uint32_t key,
                 uint8_t* bits, size_t bitBytes) {
    static const wchar_t kStep[] = L"drawColorImageToToolBoxLayers";
    std::unique_ptr<Ztil::RowProviderInterface> rows = colWholeImage(*image.image, access, kStep);
    if (!rows) return 0;
    const int w = std::min(rows->size().width, image.width);
    const int h = std::min(rows->size().height, image.height);
    Ztil::DataBuffer buffer(static_cast<size_t>(rows->bytesPerRow()));
    for (int r = 0; r < h; r++) {
        rows->getNextRow(buffer);
        if (!sepMark(access, buffer.data(), w, key, bits)) continue;
        if (int rc = PutRasterRow(r, bits)) {
            ReportRasterEditError(rc);
            return 0;
        }
        std::memset(bits, 0, bitBytes);
    }
    return 1;
}

int sepDrawPlanes(CIsmColorImage& image) {
    static const wchar_t kStep[] = L"drawColorImageToToolBoxLayers";
    PixelAccessor access(image.image->dataModel());
    // Whole 32-bit words, as the engine reads a row.
    size_t bitBytes = (static_cast<size_t>(image.width) + 31) / 32 * 4;
    SepBits bits(static_cast<uint8_t*>(memCalloc(bitBytes ? bitBytes : 4)));
    if (!bits) {
        zcutPrintf(L"\n %s - %s\n", kStep, GetPrompt(kPromptNoMemory));
        return 0;
    }
    SepMeter meter;
    const int32_t n = std::min(image.colourCount, CIsmColorImage::kTableSize);
    try {
        for (int32_t p = 0; p < n; p++) {
            zcedSetStatusBarProgressMeterPos(static_cast<int>(100.0 / n * p));
            if (image.counts[p] == 0) continue;
            if (int rc = SetCurRastLayer(p)) {
                ReportRasterEditError(rc);
                return 0;
            }
            auto key = static_cast<uint32_t>(access.palette ? image.indices[p] : image.colours[p]);
            if (!sepDrawPlane(image, access, key, bits.get(), bitBytes)) return 0;
        }
    } catch (const Ztil::ZTILException& e) {
        zcutPrintf(L"\n %s - %s\n", kStep, e.getMessage());
        return 0;
    } catch (const std::bad_alloc&) {
        zcutPrintf(L"\n %s - %s\n", kStep, GetPrompt(kPromptNoMemory));
        return 0;
    }
    return 1;
}

} // namespace

int drawColorImageToToolBoxLayers(CIsmColorImage& image) {
    if (!image._openReadImage()) return 0;
    int ok = sepDrawPlanes(image);
    image.CloseReadImage();
    return ok;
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
        if (layer.empty()) layer = g_curImage->layerName;
        AttachSeparatedImage(path.c_str(), layer.c_str());
        zcutPrintf(L"\n");
    }
    return 1;
}

int CIsmColorImage::AttachSeparatedImage(const wchar_t* path, const wchar_t* layerName) {
    ZcDbObjectId attached;
    const double origin[2] = {0, 0};
    if (!IsmAttachImageFile(path, 1, &attached, origin, layerName, g_curImage->imageColor))
        return 0;
    return IsmCopyImageOrientation(attached, entity);
}
