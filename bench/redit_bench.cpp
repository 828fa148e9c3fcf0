/*
 * redit_bench.cpp - the image activation road of the edit engine on the A0 page: REDIT_CREATE
 * followed by 13,244 REDIT_WRITE_ROW_BITS, and one REDIT_REDRAW fitted to a 1600 x 1132
 * screen through a span callback; beside Leptonica building the same PIX from the rows and
 * scaling it to the same screen.  Rates are page rows per second.  BM_Create/ours times the
 * creation alone (the picture, its undo list and the three companions).
 *
 * BM_WriteRows/ours times the rows alone: REDIT_WRITE_ROW_BITS of every row into a picture
 * just made by REDIT_CREATE with the clock stopped, beside BM_WriteRows/memcpy copying the
 * same bytes row by row into a buffer already touched.  BM_WriteRows/tile_stores is the bound
 * of storing each row at once: only the stores of every word of every row to its place in the
 * finished picture's tiles, through addresses worked out beforehand (a row puts one word into
 * each tile of its band, so every word goes to another cache line); the engine holds a band's
 * rows and stores them a tile at a time, which is how it comes in below.  Freed memory stays with
 * the allocator (mallopt below) and all three warm up first, so none pays for the first touch of
 * fresh pages.  BM_WriteRows/existing_tiles writes the rows again into the finished picture,
 * so that the making of tiles drops out.  tile_share is the share of the page's slots that
 * hold a tile (the rest are uniform and cost no store).  x_memcpy (ours and tile_stores) is
 * the ratio to a memcpy pass timed beside each iteration with the clock stopped.
 *
 * BM_PickCancel times the edit cycle: a window pick over the middle quarter of the page and
 * the cancel that merges it back, beside the same moves in Leptonica rasterops.
 */
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>
#include <malloc.h>

#include <cstring>
#include <ctime>
#include <vector>

#include <time.h>

#include "a0page.h"
#include "reditclient.h"
#include "reditstate.h"

namespace {

constexpr int kScreenCols = 1600, kScreenRows = 1132;

/* The page's rows padded to whole 32-bit words, as the image bridge hands them over. */
struct WordPage {
    int words = 0;
    std::vector<uint32_t> bits;
};

const WordPage& wordPage() {
    static WordPage w = [] {
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        PackedPage p = makeA0Page();
        WordPage out;
        out.words = (p.columns + 31) / 32;
        out.bits.assign((size_t)out.words * p.rows, 0);
        for (int y = 0; y < p.rows; y++)
            memcpy(&out.bits[(size_t)y * out.words], p.row(y), (size_t)p.stride);
        return out;
    }();
    return w;
}

/* Every row of the page into the current picture. */
void writeRows() {
    const WordPage& w = wordPage();
    aHandleRowBits r = {0, nullptr};
    for (int y = 0; y < A0_ROWS; y++) {
        r.row = y;
        r.words = const_cast<uint32_t*>(&w.bits[(size_t)y * w.words]);
        reditCall<REDIT_WRITE_ROW_BITS>(r);
    }
}

void activate() {
    aHandleCreate c = {A0_COLUMNS, A0_ROWS, 400, 400};
    reditCall<REDIT_CREATE>(c);
    writeRows();
}

void setRowRate(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * (int64_t)A0_ROWS);
}

void BM_Activate_ours(benchmark::State& state) {
    wordPage();
    for (auto _ : state) {
        activate();
        state.PauseTiming();
        RasterEditUnload();
        state.ResumeTiming();
    }
    setRowRate(state);
}
BENCHMARK(BM_Activate_ours)->Name("BM_Activate/ours")->Unit(benchmark::kMillisecond);

/* The creation alone (picture, undo lists and companions), to split the activation. */
void BM_Create_ours(benchmark::State& state) {
    for (auto _ : state) {
        aHandleCreate c = {A0_COLUMNS, A0_ROWS, 400, 400};
        reditCall<REDIT_CREATE>(c);
        state.PauseTiming();
        RasterEditUnload();
        state.ResumeTiming();
    }
    setRowRate(state);
}
BENCHMARK(BM_Create_ours)->Name("BM_Create/ours")->Unit(benchmark::kMillisecond);

void BM_Activate_leptonica(benchmark::State& state) {
    const WordPage& w = wordPage();
    for (auto _ : state) {
        PIX* pix = pixCreate(A0_COLUMNS, A0_ROWS, 1);
        l_uint32* data = pixGetData(pix);
        int wpl = pixGetWpl(pix);
        for (int y = 0; y < A0_ROWS; y++) {
            const uint32_t* in = &w.bits[(size_t)y * w.words];
            l_uint32* line = data + (size_t)y * wpl;
            for (int k = 0; k < w.words; k++)
                line[k] = __builtin_bswap32(in[k]);
        }
        benchmark::DoNotOptimize(data);
        pixDestroy(&pix);
    }
    setRowRate(state);
}
BENCHMARK(BM_Activate_leptonica)->Name("BM_Activate/leptonica")->Unit(benchmark::kMillisecond);

/* The thread's CPU seconds, the clock of the benchmarks' CPU column. */
double cpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

/* The yardstick the row benchmarks time beside their own work, iteration by iteration (their
 * x_memcpy counter), so that the ratio holds while the machine's load changes: one memcpy of
 * the page's rows into a buffer already touched, in CPU seconds. */
struct MemcpyYardstick {
    std::vector<uint32_t> copy = std::vector<uint32_t>(wordPage().bits.size(), 1);
    double own = 0, yard = 0;

    void pass() {
        const WordPage& w = wordPage();
        double t0 = cpuSeconds();
        for (int y = 0; y < A0_ROWS; y++)
            memcpy(&copy[(size_t)y * w.words], &w.bits[(size_t)y * w.words], (size_t)w.words * 4);
        benchmark::ClobberMemory();
        yard += cpuSeconds() - t0;
    }
    void report(benchmark::State& state) const {
        if (yard > 0) state.counters["x_memcpy"] = own / yard;
    }
};

void BM_WriteRows_ours(benchmark::State& state) {
    wordPage();
    MemcpyYardstick m;
    for (auto _ : state) {
        state.PauseTiming();
        RasterEditUnload();
        aHandleCreate c = {A0_COLUMNS, A0_ROWS, 400, 400};
        reditCall<REDIT_CREATE>(c);
        m.pass();
        state.ResumeTiming();
        double t0 = cpuSeconds();
        writeRows();
        m.own += cpuSeconds() - t0;
    }
    RasterEditUnload();
    m.report(state);
    state.SetBytesProcessed(state.iterations() * (int64_t)wordPage().bits.size() * 4);
}
BENCHMARK(BM_WriteRows_ours)
    ->Name("BM_WriteRows/ours")
    ->MinWarmUpTime(0.2)
    ->Unit(benchmark::kMillisecond);

void BM_WriteRows_tileStores(benchmark::State& state) {
    const WordPage& w = wordPage();
    RasterEditUnload();
    aHandleCreate c = {A0_COLUMNS, A0_ROWS, 400, 400};
    reditCall<REDIT_CREATE>(c);
    writeRows();
    const TPicture* p = reditState.curPicture;
    /* each tile's words, or a sink for the uniform slots */
    static uint32_t sink[32];
    std::vector<uint32_t*> at((size_t)p->tileCount);
    for (uint32_t i = 0; i < p->tileCount; i++) {
        TileSlot s = TPictureSlots(p)[i];
        at[i] = SlotIsTile(s) ? SlotTile(s)->words : sink;
    }
    uint32_t tiles = 0;
    for (uint32_t i = 0; i < p->tileCount; i++)
        tiles += SlotIsTile(TPictureSlots(p)[i]);
    state.counters["tile_share"] = (double)tiles / p->tileCount;
    MemcpyYardstick m;
    for (auto _ : state) {
        state.PauseTiming();
        m.pass();
        state.ResumeTiming();
        double t0 = cpuSeconds();
        for (int y = 0; y < A0_ROWS; y++) {
            uint32_t* const* band = &at[(size_t)(y / 32) * p->tileColumns];
            const uint32_t* row = &w.bits[(size_t)y * w.words];
            for (int k = 0; k < w.words; k++)
                band[k][y % 32] = row[k];
            benchmark::ClobberMemory();
        }
        m.own += cpuSeconds() - t0;
    }
    RasterEditUnload();
    m.report(state);
    state.SetBytesProcessed(state.iterations() * (int64_t)w.bits.size() * 4);
}
BENCHMARK(BM_WriteRows_tileStores)
    ->Name("BM_WriteRows/tile_stores")
    ->MinWarmUpTime(0.2)
    ->Unit(benchmark::kMillisecond);

/* The rows written again into the picture they made: the stores and the per-row test of each
 * slot without the making of tiles, the part of BM_WriteRows/ours to hold against
 * BM_WriteRows/tile_stores. */
void BM_WriteRows_existingTiles(benchmark::State& state) {
    RasterEditUnload();
    aHandleCreate c = {A0_COLUMNS, A0_ROWS, 400, 400};
    reditCall<REDIT_CREATE>(c);
    writeRows();
    for (auto _ : state)
        writeRows();
    RasterEditUnload();
    state.SetBytesProcessed(state.iterations() * (int64_t)wordPage().bits.size() * 4);
}
BENCHMARK(BM_WriteRows_existingTiles)
    ->Name("BM_WriteRows/existing_tiles")
    ->MinWarmUpTime(0.2)
    ->Unit(benchmark::kMillisecond);

void BM_WriteRows_memcpy(benchmark::State& state) {
    const WordPage& w = wordPage();
    std::vector<uint32_t> copy(w.bits.size(), 1);
    size_t rowBytes = (size_t)w.words * 4;
    for (auto _ : state) {
        for (int y = 0; y < A0_ROWS; y++)
            memcpy(&copy[(size_t)y * w.words], &w.bits[(size_t)y * w.words], rowBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)w.bits.size() * 4);
}
BENCHMARK(BM_WriteRows_memcpy)
    ->Name("BM_WriteRows/memcpy")
    ->MinWarmUpTime(0.2)
    ->Unit(benchmark::kMillisecond);

long long spans = 0;
void countSpan(int32_t, int32_t, int32_t) {
    spans++;
}

void BM_RedrawFit_ours(benchmark::State& state) {
    activate();
    aHandleFunction f = {};
    f.span = countSpan;
    reditCall<REDIT_FUNCTION>(f);
    aHandleZoom z = {{0, 0, A0_COLUMNS, A0_ROWS}, kScreenRows, kScreenCols, 0, 0};
    reditCall<REDIT_ZOOM>(z);
    spans = 0; /* per redraw of this run only: the function runs once per trial count */
    for (auto _ : state)
        reditCall<REDIT_REDRAW>();
    state.counters["spans"] = (double)spans / (double)state.iterations();
    RasterEditUnload();
    setRowRate(state);
}
BENCHMARK(BM_RedrawFit_ours)->Name("BM_RedrawFit/ours")->Unit(benchmark::kMillisecond);

void BM_RedrawFit_leptonica(benchmark::State& state) {
    const WordPage& w = wordPage();
    PIX* pix = pixCreate(A0_COLUMNS, A0_ROWS, 1);
    l_uint32* data = pixGetData(pix);
    int wpl = pixGetWpl(pix);
    for (int y = 0; y < A0_ROWS; y++)
        for (int k = 0; k < w.words; k++)
            data[(size_t)y * wpl + k] = __builtin_bswap32(w.bits[(size_t)y * w.words + k]);
    for (auto _ : state) {
        PIX* screen = pixScaleToSize(pix, kScreenCols, kScreenRows);
        benchmark::DoNotOptimize(screen);
        pixDestroy(&screen);
    }
    pixDestroy(&pix);
    setRowRate(state);
}
BENCHMARK(BM_RedrawFit_leptonica)->Name("BM_RedrawFit/leptonica")->Unit(benchmark::kMillisecond);

/* ---- the edit cycle: a window pick over the middle of the page, then REDIT_CANCEL ----
 * The pick moves the window's pixels into the selection, the cancel merges them back; beside
 * Leptonica doing the same moves on flat PIXes with rasterops (the window copied out and cleared,
 * then ORed back).  Nothing is drawn (no display callbacks).  Rates are page rows per second. */

const GeoExtents kPickWindow = {A0_COLUMNS / 4.0, A0_ROWS / 4.0, 3 * A0_COLUMNS / 4.0,
                                3 * A0_ROWS / 4.0};

void BM_PickCancel_ours(benchmark::State& state) {
    activate();
    aHandleZoom z = {{0, 0, A0_COLUMNS, A0_ROWS}, kScreenRows, kScreenCols, 0, 0};
    reditCall<REDIT_ZOOM>(z);
    for (auto _ : state) {
        reditCall<REDIT_PICK_SELECT>();
        reditCall<REDIT_ADD>();
        aHandleWindow w = {kPickWindow};
        reditCall<REDIT_WINDOW>(w);
        reditCall<REDIT_CANCEL>();
    }
    RasterEditUnload();
    setRowRate(state);
}
BENCHMARK(BM_PickCancel_ours)
    ->Name("BM_PickCancel/ours")
    ->MinWarmUpTime(0.2)
    ->Unit(benchmark::kMillisecond);

void BM_PickCancel_leptonica(benchmark::State& state) {
    const WordPage& w = wordPage();
    PIX* page = pixCreate(A0_COLUMNS, A0_ROWS, 1);
    PIX* sel = pixCreate(A0_COLUMNS, A0_ROWS, 1);
    l_uint32* data = pixGetData(page);
    int wpl = pixGetWpl(page);
    for (int y = 0; y < A0_ROWS; y++)
        for (int k = 0; k < w.words; k++)
            data[(size_t)y * wpl + k] = __builtin_bswap32(w.bits[(size_t)y * w.words + k]);
    const GeoExtents& r = kPickWindow;
    int x = (int)r.xmin, y = (int)r.ymin, cw = (int)(r.xmax - r.xmin) + 1,
        ch = (int)(r.ymax - r.ymin) + 1;
    for (auto _ : state) {
        pixClearAll(sel);
        pixRasterop(sel, x, y, cw, ch, PIX_SRC, page, x, y);
        pixRasterop(page, x, y, cw, ch, PIX_CLR, nullptr, 0, 0);
        pixRasterop(page, 0, 0, A0_COLUMNS, A0_ROWS, PIX_SRC | PIX_DST, sel, 0, 0);
        benchmark::DoNotOptimize(pixGetData(page));
    }
    pixDestroy(&sel);
    pixDestroy(&page);
    setRowRate(state);
}
BENCHMARK(BM_PickCancel_leptonica)
    ->Name("BM_PickCancel/leptonica")
    ->MinWarmUpTime(0.2)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
