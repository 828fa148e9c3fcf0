/*
 * redit_edge_bench.cpp - edge extraction and the control-point warp of the edit engine on the
 * A0 page, beside Leptonica.  Rates are page rows per second.
 *
 * BM_Edge/ours is EdgeTPicture of the whole page into a result picture that already holds the
 * tiles of an earlier run; BM_Edge/leptonica is the same outline with a 4-neighbour erosion and
 * a subtraction (pixErode with a cross, pixSubtract) into PIXes made before the clock runs.
 *
 * BM_Warp/ours is REDIT_WARP in mode 1 (gaps filled) with nine control points on a 3 x 3
 * grid, each moved by up to 24 pixels; the page is put back with the clock stopped.
 * BM_Warp/leptonica is Leptonica's sampled bilinear warp of the page by four point pairs
 * (pixBilinearSampledPta), the nearest task it offers: a piecewise map from control points.
 */
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "a0page.h"
#include "reditclient.h"
#include "reditstate.h"

namespace {

/* The page as the current picture of the engine (layer-less), with a copy to restore it. */
struct EnginePage {
    TPicture* original = nullptr;
    EnginePage() {
        PackedPage p = makeA0Page();
        aHandleCreate c = {A0_COLUMNS, A0_ROWS, 400, 400};
        reditCall<REDIT_CREATE>(c);
        const int words = (p.columns + 31) / 32;
        std::vector<uint32_t> row((size_t)words, 0);
        for (int y = 0; y < p.rows; y++) {
            std::fill(row.begin(), row.end(), 0);
            std::memcpy(row.data(), p.row(y), (size_t)p.stride);
            aHandleRowBits r = {y, row.data()};
            reditCall<REDIT_WRITE_ROW_BITS>(r);
        }
        original = CopyTPicture(reditState.curPicture);
    }
    void restore() const {
        ClearTPicture(reditState.curPicture);
        TPictureOrTPicture(reditState.curPicture, original, 0);
    }
};

const EnginePage& enginePage() {
    static EnginePage page;
    return page;
}

PIX* leptonicaPage() {
    PackedPage p = makeA0Page();
    PIX* pix = pixCreate(p.columns, p.rows, 1);
    l_uint32* data = pixGetData(pix);
    const int wpl = pixGetWpl(pix);
    for (int y = 0; y < p.rows; y++) {
        uint8_t* line = reinterpret_cast<uint8_t*>(data + (size_t)y * wpl);
        std::memcpy(line, p.row(y), (size_t)p.stride);
        for (int k = 0; k < wpl; k++)
            data[(size_t)y * wpl + k] = __builtin_bswap32(data[(size_t)y * wpl + k]);
    }
    return pix;
}

void setRowRate(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * (int64_t)A0_ROWS);
}

void BM_Edge_ours(benchmark::State& state) {
    TPicture* source = enginePage().original;
    TPicture* owner = AllocRegisterTPicture(source);
    TPicture* result = AllocRegisterTPicture(source);
    EdgeTPicture(owner, source, result); /* the result's tiles exist from now on */
    for (auto _ : state)
        benchmark::DoNotOptimize(EdgeTPicture(owner, source, result));
    FreeTPicture(owner);
    FreeTPicture(result);
    setRowRate(state);
}
BENCHMARK(BM_Edge_ours)->Name("BM_Edge/ours")->Unit(benchmark::kMillisecond);

void BM_Edge_leptonica(benchmark::State& state) {
    PIX* pix = leptonicaPage();
    SEL* cross = selCreate(3, 3, "cross");
    for (int k = 0; k < 3; k++)
        selSetElement(cross, 1, k, SEL_HIT), selSetElement(cross, k, 1, SEL_HIT);
    selSetOrigin(cross, 1, 1);
    PIX* eroded = pixCreateTemplate(pix);
    PIX* edge = pixCreateTemplate(pix);
    for (auto _ : state) {
        pixErode(eroded, pix, cross);
        pixSubtract(edge, pix, eroded);
        benchmark::DoNotOptimize(pixGetData(edge));
    }
    pixDestroy(&edge);
    pixDestroy(&eroded);
    selDestroy(&cross);
    pixDestroy(&pix);
    setRowRate(state);
}
BENCHMARK(BM_Edge_leptonica)->Name("BM_Edge/leptonica")->Unit(benchmark::kMillisecond);

void BM_Warp_ours(benchmark::State& state) {
    const EnginePage& page = enginePage();
    std::vector<GeoPoint> src, dst;
    for (int i = 1; i <= 3; i++)
        for (int j = 1; j <= 3; j++) {
            src.push_back({A0_COLUMNS * i / 4.0, A0_ROWS * j / 4.0});
            dst.push_back({A0_COLUMNS * i / 4.0 + 8 * (i - j), A0_ROWS * j / 4.0 + 12 * (j - 2)});
        }
    for (auto _ : state) {
        state.PauseTiming();
        page.restore();
        std::vector<GeoPoint> s = src, d = dst;
        reditWarp w = {1, (int32_t)s.size(), s.data(), d.data()};
        state.ResumeTiming();
        benchmark::DoNotOptimize(reditCall<REDIT_WARP>(w));
    }
    page.restore();
    setRowRate(state);
}
BENCHMARK(BM_Warp_ours)->Name("BM_Warp/ours")->Unit(benchmark::kMillisecond);

void BM_Warp_leptonica(benchmark::State& state) {
    PIX* pix = leptonicaPage();
    PTA* from = ptaCreate(4);
    PTA* to = ptaCreate(4);
    const float w = A0_COLUMNS - 1, h = A0_ROWS - 1;
    ptaAddPt(from, 0, 0), ptaAddPt(from, w, 0), ptaAddPt(from, 0, h), ptaAddPt(from, w, h);
    ptaAddPt(to, 12, 8), ptaAddPt(to, w - 16, 0), ptaAddPt(to, 0, h - 24), ptaAddPt(to, w, h);
    for (auto _ : state) {
        PIX* out = pixBilinearSampledPta(pix, to, from, L_BRING_IN_WHITE);
        benchmark::DoNotOptimize(out);
        pixDestroy(&out);
    }
    ptaDestroy(&to);
    ptaDestroy(&from);
    pixDestroy(&pix);
    setRowRate(state);
}
BENCHMARK(BM_Warp_leptonica)->Name("BM_Warp/leptonica")->Unit(benchmark::kMillisecond);

} // namespace
