/*
 * commands_bench.cpp - counting the colours of a colour scan and building a 16-colour
 * octree palette for it, ours beside Leptonica's.
 *
 *   BM_CountColors/ours           CIsmColorImage::CountColors over the host image's rows
 *   BM_CountColors/linear_search  the same rows, each pixel searched in the slot table in
 *                                 order (the plain method that the slot cache replaces)
 *   BM_CountColors/leptonica      pixCountRGBColors on the same pixels as a 32-bit PIX
 *   BM_CountAllColours/ours       CIsmColorImage::CountAllColours: every distinct colour, with
 *                                 no limit (what the reduction dialog names for a photo)
 *   BM_CountAllColours/leptonica  pixCountRGBColors again, the same count
 *   BM_OctreePalette/ours         every pixel of the host image's rows into CQuantizer, then
 *                                 BuildPalette for 16 colours
 *   BM_OctreePalette/leptonica    pixOctreeQuantNumColors for 16 colours, which also maps
 *                                 every pixel to its palette index (more work than ours)
 *
 *   BM_ColorPlanes/ours           drawColorImageToToolBoxLayers: the planes of a 16-colour
 *                                 palette scan in 16 engine layers, one pass over the image
 *   BM_ColorPlanes/per_colour     the same planes with one pass over the image per colour,
 *                                 each storing its inked rows (the plain method it replaces)
 *   BM_ColorPlanes/leptonica      pixGenerateMaskByValue for each of the 16 indices of the
 *                                 same scan as an 8-bit colour-mapped PIX (masks in memory,
 *                                 nothing stored in an engine picture: less work than ours)
 *
 * The picture is an A2 drawing at 400 dpi (the A0 generator's page cut to 9,362 x 6,622)
 * coloured once at start-up: paper white, ink in one of 200 colours by 256-pixel cell, so
 * every pixel is counted (fewer than the 260 at which counting stops).  The palette scan is
 * the same page with paper index 0 and ink in one of 15 indices by cell.  The engine layers
 * are made before timing, so the stored rows find their tiles allocated after the first
 * round.  Pixels per second.
 */
#include "a0page.h"
#include "bridge/bridge.h"
#include "commands/colorimage.h"
#include "zwhost_session.h"

#include <allheaders.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = 6622, kColumns = 9362, kColours = 200;

struct Scan {
    std::unique_ptr<Ztil::Image> image;
    PIX* pix = nullptr;
    int colours = 0; // distinct colours, white included
};

uint32_t cellColour(int x, int y) {
    uint32_t k = (uint32_t)(x / 256 + 7 * (y / 256)) % kColours;
    return Ztil::RgbColor((uint8_t)(k * 37), (uint8_t)(k * 101), (uint8_t)(k * 13)).packed();
}

// Rows of the coloured page.
class ScanRows : public Ztil::RowProviderInterface {
  public:
    explicit ScanRows(const PackedPage& page) : mPage(page), mSize(kColumns, kRows) {}
    void getNextRow(Ztil::DataBuffer& row) override {
        uint32_t* out = reinterpret_cast<uint32_t*>(row.data());
        for (int x = 0; x < kColumns; x++)
            out[x] =
                mPage.pixel(x, mY) ? cellColour(x, mY) : Ztil::RgbColor(255, 255, 255).packed();
        mY++;
    }
    int numRowsRemaining() const override { return kRows - mY; }
    const Ztil::Size& size() const override { return mSize; }
    const Ztil::DataModel& dataModel() const override { return mModel; }
    bool isValid() const override { return true; }

  private:
    const PackedPage& mPage;
    Ztil::Size mSize;
    Ztil::RgbModel mModel;
    int mY = 0;
};

const Scan& scan() {
    static Scan s = [] {
        Scan out;
        PackedPage page = makeA0Page(1, kRows, kColumns);
        out.image = std::make_unique<Ztil::Image>(Ztil::Size(kColumns, kRows), Ztil::RgbModel(),
                                                  Ztil::ImagePixel(Ztil::DataModel::k32));
        out.image->paste(new ScanRows(page), Ztil::Offset(0, 0));
        // Leptonica's RGB words hold red in the top byte.
        out.pix = pixCreate(kColumns, kRows, 32);
        std::unique_ptr<Ztil::RowProviderInterface> rows(
            out.image->read(out.image->size(), Ztil::Offset(0, 0)));
        Ztil::DataBuffer buffer((size_t)rows->bytesPerRow());
        for (int y = 0; y < kRows; y++) {
            rows->getNextRow(buffer);
            l_uint32* line = pixGetData(out.pix) + (size_t)y * pixGetWpl(out.pix);
            for (int x = 0; x < kColumns; x++) {
                Ztil::RgbColor c;
                std::memcpy(&c, buffer.data() + 4 * (size_t)x, 4);
                composeRGBPixel(c.red, c.green, c.blue, line + x);
            }
        }
        CIsmColorImage counter;
        counter.colorDepth = 24;
        counter.image = out.image.get();
        out.colours = counter.CountColors();
        return out;
    }();
    return s;
}

void setCounters(benchmark::State& state) {
    state.counters["pixels/s"] = benchmark::Counter(
        (double)kRows * kColumns * (double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["colours"] = scan().colours;
}

void BM_CountColors_ours(benchmark::State& state) {
    const Scan& s = scan();
    auto counter = std::make_unique<CIsmColorImage>();
    counter->colorDepth = 24;
    for (auto _ : state) {
        counter->image = s.image.get();
        int n = counter->CountColors();
        if (n != s.colours) return state.SkipWithError("wrong colour count");
    }
    setCounters(state);
}

void BM_CountColors_linear_search(benchmark::State& state) {
    const Scan& s = scan();
    std::vector<int32_t> colours(CIsmColorImage::kTableSize), counts(CIsmColorImage::kTableSize);
    PixelAccessor access(24, false);
    Ztil::DataBuffer buffer((size_t)Ztil::RgbModel().bytesPerRow(kColumns));
    for (auto _ : state) {
        std::unique_ptr<Ztil::RowProviderInterface> rows(
            s.image->read(s.image->size(), Ztil::Offset(0, 0)));
        int n = 0;
        for (int y = 0; y < kRows && n < CIsmColorImage::kCountLimit; y++) {
            rows->getNextRow(buffer);
            for (int x = 0; x < kColumns; x++) {
                int32_t v = access.Get(buffer.data(), x);
                int i = 0;
                while (i < n && colours[(size_t)i] != v)
                    i++;
                if (i < n) {
                    counts[(size_t)i]++;
                    continue;
                }
                colours[(size_t)n] = v;
                counts[(size_t)n++] = 1;
                if (n == CIsmColorImage::kCountLimit) break;
            }
        }
        if (n != s.colours) return state.SkipWithError("wrong colour count");
    }
    setCounters(state);
}

void BM_CountColors_leptonica(benchmark::State& state) {
    const Scan& s = scan();
    for (auto _ : state) {
        l_int32 n = 0;
        if (pixCountRGBColors(s.pix, 1, &n) || n != s.colours)
            return state.SkipWithError("leptonica's count differs");
    }
    setCounters(state);
}

void BM_CountAllColours_ours(benchmark::State& state) {
    const Scan& s = scan();
    auto counter = std::make_unique<CIsmColorImage>();
    counter->colorDepth = 24;
    for (auto _ : state) {
        counter->image = s.image.get();
        if (counter->CountAllColours() != s.colours)
            return state.SkipWithError("wrong colour count");
    }
    setCounters(state);
}

void BM_OctreePalette_ours(benchmark::State& state) {
    const Scan& s = scan();
    Ztil::DataBuffer buffer((size_t)Ztil::RgbModel().bytesPerRow(kColumns));
    for (auto _ : state) {
        CQuantizer quantizer(16, 8);
        std::unique_ptr<Ztil::RowProviderInterface> rows(
            s.image->read(s.image->size(), Ztil::Offset(0, 0)));
        for (int y = 0; y < kRows; y++) {
            rows->getNextRow(buffer);
            for (int x = 0; x < kColumns; x++) {
                Ztil::RgbColor c;
                std::memcpy(&c, buffer.data() + 4 * (size_t)x, 4);
                quantizer.InsertColor(c.red, c.green, c.blue, c.alpha);
            }
        }
        PaletteEntry palette[16];
        if (quantizer.BuildPalette(palette) != 16) return state.SkipWithError("short palette");
    }
    setCounters(state);
}

void BM_OctreePalette_leptonica(benchmark::State& state) {
    const Scan& s = scan();
    for (auto _ : state) {
        PIX* out = pixOctreeQuantNumColors(s.pix, 16, 1);
        if (!out) return state.SkipWithError("leptonica failed");
        pixDestroy(&out);
    }
    setCounters(state);
}

constexpr int kPlaneColours = 16;

uint8_t cellIndex(int x, int y) {
    return (uint8_t)(1 + (uint32_t)(x / 256 + 7 * (y / 256)) % (kPlaneColours - 1));
}

// Rows of the palette scan.
class PaletteScanRows : public Ztil::RowProviderInterface {
  public:
    explicit PaletteScanRows(const PackedPage& page) : mPage(page), mSize(kColumns, kRows) {}
    void getNextRow(Ztil::DataBuffer& row) override {
        for (int x = 0; x < kColumns; x++)
            row.data()[x] = mPage.pixel(x, mY) ? cellIndex(x, mY) : 0;
        mY++;
    }
    int numRowsRemaining() const override { return kRows - mY; }
    const Ztil::Size& size() const override { return mSize; }
    const Ztil::DataModel& dataModel() const override { return mModel; }
    bool isValid() const override { return true; }

  private:
    const PackedPage& mPage;
    Ztil::Size mSize;
    Ztil::PaletteModel mModel{kPlaneColours};
    int mY = 0;
};

// The palette scan counted, a host for the meter, and a blank engine layer for each colour.
struct PlaneScan {
    std::unique_ptr<HostSession> host;
    std::unique_ptr<Ztil::Image> image;
    std::unique_ptr<CIsmColorImage> colour;
    PIX* pix = nullptr;
    bool ready = false;
};

PlaneScan& planeScan() {
    static PlaneScan s = [] {
        PlaneScan out;
        out.host = std::make_unique<HostSession>();
        PackedPage page = makeA0Page(1, kRows, kColumns);
        Ztil::PaletteModel model(kPlaneColours);
        out.image = std::make_unique<Ztil::Image>(Ztil::Size(kColumns, kRows), model,
                                                  Ztil::ImagePixel(Ztil::DataModel::k8));
        out.image->paste(new PaletteScanRows(page), Ztil::Offset(0, 0));
        out.colour = std::make_unique<CIsmColorImage>();
        CIsmColorImage& c = *out.colour;
        c.colorDepth = 8;
        c.width = kColumns;
        c.height = kRows;
        c.image = out.image.get();
        if (!c.CountPaletteImageColors() || c.colourCount != kPlaneColours) return out;
        out.pix = pixCreate(kColumns, kRows, 8);
        PIXCMAP* map = pixcmapCreate(8);
        for (int i = 0; i < kPlaneColours; i++)
            pixcmapAddColor(map, 16 * i, 255 - 16 * i, 7 * i);
        pixSetColormap(out.pix, map);
        std::unique_ptr<Ztil::RowProviderInterface> rows(
            out.image->read(out.image->size(), Ztil::Offset(0, 0)));
        Ztil::DataBuffer buffer((size_t)rows->bytesPerRow());
        for (int y = 0; y < kRows; y++) {
            rows->getNextRow(buffer);
            l_uint32* line = pixGetData(out.pix) + (size_t)y * pixGetWpl(out.pix);
            for (int x = 0; x < kColumns; x++)
                SET_DATA_BYTE(line, x, buffer.data()[x]);
        }
        for (int i = 0; i < kPlaneColours; i++)
            if (SetCurRastLayer(i) || CreateRasterCanvas(i, kColumns, kRows, 400, 400)) return out;
        out.ready = true;
        return out;
    }();
    return s;
}

void setPlaneCounters(benchmark::State& state) {
    state.counters["pixels/s"] = benchmark::Counter(
        (double)kRows * kColumns * (double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["colours"] = kPlaneColours;
}

void BM_ColorPlanes_ours(benchmark::State& state) {
    PlaneScan& s = planeScan();
    if (!s.ready) return state.SkipWithError("no scan");
    for (auto _ : state) {
        s.colour->image = s.image.get();
        if (!drawColorImageToToolBoxLayers(*s.colour)) return state.SkipWithError("failed");
    }
    setPlaneCounters(state);
}

void BM_ColorPlanes_per_colour(benchmark::State& state) {
    PlaneScan& s = planeScan();
    if (!s.ready) return state.SkipWithError("no scan");
    std::vector<uint8_t> bits((size_t)(kColumns + 31) / 32 * 4);
    Ztil::DataBuffer buffer((size_t)Ztil::PaletteModel(kPlaneColours).bytesPerRow(kColumns));
    for (auto _ : state) {
        for (int p = 0; p < kPlaneColours; p++) {
            if (SetCurRastLayer(p)) return state.SkipWithError("no layer");
            auto key = (uint8_t)s.colour->indices[p];
            std::unique_ptr<Ztil::RowProviderInterface> rows(
                s.image->read(s.image->size(), Ztil::Offset(0, 0)));
            for (int y = 0; y < kRows; y++) {
                rows->getNextRow(buffer);
                bool any = false;
                for (int x = 0; x < kColumns; x++)
                    if (buffer.data()[x] == key) {
                        bits[(size_t)x >> 3] |= (uint8_t)(0x80 >> (x & 7));
                        any = true;
                    }
                if (!any) continue;
                if (PutRasterRow(y, bits.data())) return state.SkipWithError("row refused");
                std::fill(bits.begin(), bits.end(), 0);
            }
        }
    }
    setPlaneCounters(state);
}

void BM_ColorPlanes_leptonica(benchmark::State& state) {
    PlaneScan& s = planeScan();
    if (!s.ready) return state.SkipWithError("no scan");
    for (auto _ : state)
        for (int p = 0; p < kPlaneColours; p++) {
            PIX* mask = pixGenerateMaskByValue(s.pix, s.colour->indices[p], 0);
            if (!mask) return state.SkipWithError("leptonica failed");
            pixDestroy(&mask);
        }
    setPlaneCounters(state);
}

BENCHMARK(BM_CountColors_ours)->Name("BM_CountColors/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountColors_linear_search)
    ->Name("BM_CountColors/linear_search")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountColors_leptonica)
    ->Name("BM_CountColors/leptonica")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountAllColours_ours)->Name("BM_CountAllColours/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountColors_leptonica)
    ->Name("BM_CountAllColours/leptonica")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OctreePalette_ours)->Name("BM_OctreePalette/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OctreePalette_leptonica)
    ->Name("BM_OctreePalette/leptonica")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorPlanes_ours)->Name("BM_ColorPlanes/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorPlanes_per_colour)
    ->Name("BM_ColorPlanes/per_colour")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorPlanes_leptonica)
    ->Name("BM_ColorPlanes/leptonica")
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
