/*
 * colorreduce_bench.cpp - reducing a colour scan to 16 colours, ours beside ImageMagick's.
 *
 *   BM_ColorReduce/ours         ColorReduction on the definition's picture: the quantiser
 *                               pass and the pasted reduction filter, meter included
 *   BM_ColorReduce/imagemagick  Magick++ quantize to 16 colours without dithering, in sRGB
 *
 * The scan is generated: 4000 x 3000 pixels of paper with lines, lettering-sized blocks and
 * filled areas in six ink colours, each channel of every pixel shaken by scanner noise of up
 * to 4 levels, so it holds a few thousand distinct colours as real scans do.  Every iteration
 * reduces a fresh copy, made with the timer paused.  The counter mean_error is the mean RGB
 * distance of the result from the original.
 */
#include "commands/colorreduce.h"
#include "zcimage.h"
#include "zwhost_session.h"

#include <Magick++.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

const std::vector<Ztil::RgbColor>& scanPixels() {
    static const std::vector<Ztil::RgbColor> pixels = [] {
        const Ztil::RgbColor inks[] = {{20, 20, 25},  {200, 30, 30},  {30, 60, 190},
                                       {40, 150, 60}, {230, 180, 40}, {140, 60, 160}};
        std::vector<Ztil::RgbColor> out((size_t)kWidth * kHeight);
        std::mt19937 random(4000);
        for (int y = 0; y < kHeight; y++) {
            for (int x = 0; x < kWidth; x++) {
                Ztil::RgbColor c(245, 243, 235);
                int cell = (x / 500) + 8 * (y / 500);
                if (x % 97 < 3 || y % 131 < 2)
                    c = inks[(x / 97 + y / 131) % 6];
                else if ((x / 40 + y / 40) % 11 == 0 && x % 40 < 30)
                    c = inks[cell % 6];
                else if (cell % 5 == 2)
                    c = Ztil::RgbColor(250 - cell % 3 * 40, 220, 200);
                auto shake = [&](uint8_t v) {
                    int n = (int)v + (int)(random() % 9) - 4;
                    return (uint8_t)std::clamp(n, 0, 255);
                };
                out[(size_t)y * kWidth + x] = {shake(c.red), shake(c.green), shake(c.blue), 255};
            }
        }
        return out;
    }();
    return pixels;
}

class PixelRows : public Ztil::RowProviderInterface {
  public:
    void getNextRow(Ztil::DataBuffer& row) override {
        std::memcpy(row.data(), scanPixels().data() + (size_t)mY++ * kWidth, 4 * (size_t)kWidth);
    }
    int numRowsRemaining() const override { return kHeight - mY; }
    const Ztil::Size& size() const override { return mSize; }
    const Ztil::DataModel& dataModel() const override { return mModel; }
    bool isValid() const override { return true; }

  private:
    Ztil::Size mSize{kWidth, kHeight};
    Ztil::RgbModel mModel;
    int mY = 0;
};

double meanError(const uint8_t* rgba, size_t stride) {
    const auto& original = scanPixels();
    double sum = 0;
    for (size_t i = 0; i < original.size(); i++) {
        const uint8_t* p = rgba + i * stride;
        double dr = p[0] - original[i].red, dg = p[1] - original[i].green,
               db = p[2] - original[i].blue;
        sum += std::sqrt(dr * dr + dg * dg + db * db);
    }
    return sum / (double)original.size();
}

void BM_ColorReduce_ours(benchmark::State& state) {
    HostSession host; // the status-bar meter is the host's
    Ztil::Image source(Ztil::Size(kWidth, kHeight), Ztil::RgbModel(),
                       Ztil::ImagePixel(Ztil::DataModel::k32));
    source.paste(new PixelRows, Ztil::Offset(0, 0));
    // A definition outside any drawing: the reduction asks it for its organisation and depth.
    auto definition = std::make_unique<ZcDbRasterImageDef>();
    auto* picture = new Ztil::Image(source);
    if (definition->setImage(picture) != Zcad::eOk) return state.SkipWithError("no definition");
    for (auto _ : state) {
        state.PauseTiming();
        *picture = source;
        state.ResumeTiming();
        ColorReductionJob job(definition.get(), picture, 16);
        if (!ColorReduction(job)) return state.SkipWithError("reduction failed");
    }
    std::unique_ptr<Ztil::RowProviderInterface> rows(picture->read(picture->size(), {}));
    std::vector<uint8_t> result((size_t)kWidth * kHeight * 4);
    Ztil::DataBuffer buffer((size_t)rows->bytesPerRow());
    for (int y = 0; y < kHeight; y++) {
        rows->getNextRow(buffer);
        std::memcpy(result.data() + (size_t)y * kWidth * 4, buffer.data(), (size_t)kWidth * 4);
    }
    state.counters["mean_error"] = meanError(result.data(), 4);
}

void BM_ColorReduce_imagemagick(benchmark::State& state) {
    Magick::InitializeMagick(nullptr);
    std::vector<uint8_t> rgb((size_t)kWidth * kHeight * 3);
    for (size_t i = 0; i < scanPixels().size(); i++) {
        rgb[3 * i] = scanPixels()[i].red;
        rgb[3 * i + 1] = scanPixels()[i].green;
        rgb[3 * i + 2] = scanPixels()[i].blue;
    }
    Magick::Image image;
    for (auto _ : state) {
        state.PauseTiming();
        image = Magick::Image(kWidth, kHeight, "RGB", Magick::CharPixel, rgb.data());
        image.quantizeColorSpace(Magick::sRGBColorspace);
        image.quantizeColors(16);
        image.quantizeDither(false);
        state.ResumeTiming();
        image.quantize();
    }
    std::vector<uint8_t> result(rgb.size());
    image.write(0, 0, kWidth, kHeight, "RGB", Magick::CharPixel, result.data());
    state.counters["mean_error"] = meanError(result.data(), 3);
}

BENCHMARK(BM_ColorReduce_ours)->Name("BM_ColorReduce/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorReduce_imagemagick)
    ->Name("BM_ColorReduce/imagemagick")
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
