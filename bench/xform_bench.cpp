/*
 * xform_bench.cpp - picture geometry on the A0 page, ours beside Leptonica in the same run:
 * rotation by 1.9 degrees, a quarter turn, a left-right mirror, scaling by 0.5 and a
 * fit-to-screen 1920 x 1080 display.  Rates are in source pixels per second.
 */
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <cmath>
#include <cstring>

#include "a0page.h"
#include "rast.h"
#include "tpxform.h"

namespace {

// Built on the first call and then shared by every benchmark. It is handed out const, and
// pagePicture and pagePix copy from it, so the in-place benchmarks never change the source page.
const PackedPage& page() {
    static PackedPage p = makeA0Page();
    return p;
}

/* The page as a picture, built straight from the packed rows: uniform 32 x 32 blocks become
 * slot codes, the others stored tiles. */
TPicture* pagePicture() {
    const PackedPage& pg = page();
    TPicture* p = AllocTPicture((uint32_t)pg.rows, (uint32_t)pg.columns);
    for (uint32_t tr = 0; tr < p->tileRows; tr++) {
        for (uint32_t tc = 0; tc < p->tileColumns; tc++) {
            TPictureTile t{};
            bool white = true, black = true;
            for (int r = 0; r < 32; r++) {
                // Rows below the page's last one keep w at 0, so a tile that hangs over the bottom
                // edge is padded with white.
                int y = (int)(tr * 32) + r;
                uint32_t w = 0;
                if (y < pg.rows) {
                    // The last tile column may have fewer than four bytes left in the row. With a
                    // stride of 10, tc = 2 gives min(4, 10 - 8) = 2 bytes; the rest of w stays 0
                    // and nothing is read past the row.
                    int bytes = std::min(4, pg.stride - (int)tc * 4);
                    memcpy(&w, pg.row(y) + tc * 4, (size_t)bytes);
                }
                t.words[r] = w;
                white &= w == 0;
                black &= w == ~0u;
            }
            // A white block leaves its slot as AllocTPicture made it, so this relies on a fresh
            // slot standing for white.
            if (white) continue;
            // Black needs all 32 rows full of ones, so an edge tile padded with zeros is stored as
            // a tile even where its page part is solid.
            if (black) {
                p->rowTable[tr][tc] = TILE_BLACK;
                continue;
            }
            TPictureTile* tile = AllocTPictureTile(p, 0);
            *tile = t;
            p->rowTable[tr][tc] = TileToSlot(tile);
        }
    }
    return p;
}

PIX* pagePix() {
    const PackedPage& pg = page();
    PIX* pix = pixCreate(pg.columns, pg.rows, 1);
    l_uint32* data = pixGetData(pix);
    int wpl = pixGetWpl(pix);
    for (int y = 0; y < pg.rows; y++) {
        l_uint32* line = data + (size_t)y * wpl;
        // The copy below fills only pg.stride bytes, so clearing first keeps the tail of the last
        // word white. The stride must not exceed wpl * 4: for 80 columns, 10 bytes go into a line
        // of 12.
        memset(line, 0, sizeof(l_uint32) * wpl);
        memcpy(line, pg.row(y), (size_t)pg.stride);
        // Leptonica keeps the leftmost pixel in a word's top bit. On a little-endian host the
        // bytes 80 00 00 00 load as 0x00000080, and the swap makes that 0x80000000. pagePicture
        // stores its words unswapped.
        for (int k = 0; k < wpl; k++)
            line[k] = __builtin_bswap32(line[k]);
    }
    return pix;
}

void setRate(benchmark::State& state) {
    // Counts the page's pixels whatever the size of the result, so a halved output does not lower
    // the rate. Call it after the loop, when the iteration count is final.
    state.SetItemsProcessed(state.iterations() * (int64_t)A0_ROWS * A0_COLUMNS);
}

// Declare it before any picture in the benchmark: destruction runs in reverse, so the heap is left
// only after the last FreeTPicture.
struct HeapScope {
    HeapScope() { rastHeapEnter(); }
    ~HeapScope() { rastHeapLeave(); }
};

const double kAngle = 1.9 * 3.141592653589793 / 180.0;

void BM_Rotate_ours(benchmark::State& state) {
    TPicture* p = pagePicture();
    for (auto _ : state) {
        // Making and freeing the result are both inside the timed loop, as on the Leptonica side;
        // only building the page is left out.
        TPicture* r = rastRotateImage(p, kAngle, nullptr, 1);
        benchmark::DoNotOptimize(r);
        FreeTPicture(r);
    }
    FreeTPicture(p);
    setRate(state);
}

void BM_Rotate_leptonica(benchmark::State& state) {
    PIX* pix = pagePix();
    for (auto _ : state) {
        // Width and height of 0 tell Leptonica not to enlarge the canvas, so corners turned
        // outside the page are cut off.
        PIX* r = pixRotate(pix, (l_float32)kAngle, L_ROTATE_SHEAR, L_BRING_IN_WHITE, 0, 0);
        benchmark::DoNotOptimize(r);
        pixDestroy(&r);
    }
    pixDestroy(&pix);
    setRate(state);
}

/* Ours turns in place (slot moves and tile transposes); Leptonica makes a new picture. */
void BM_QuarterTurn_ours(benchmark::State& state) {
    TPicture* p = pagePicture();
    // Each pass turns the result of the one before, so the page alternates between landscape and
    // portrait and is back at its start after four. The pixel count stays the same, which keeps
    // the rate valid.
    for (auto _ : state)
        benchmark::DoNotOptimize(Rotate90TPicture(p));
    FreeTPicture(p);
    setRate(state);
}

void BM_QuarterTurn_leptonica(benchmark::State& state) {
    PIX* pix = pagePix();
    for (auto _ : state) {
        PIX* r = pixRotate90(pix, 1);
        benchmark::DoNotOptimize(r);
        pixDestroy(&r);
    }
    pixDestroy(&pix);
    setRate(state);
}

/* Left-right mirror in place on both sides (ours keeps the picture's size). */
void BM_HorizontalMirror_ours(benchmark::State& state) {
    TPicture* p = pagePicture();
    for (auto _ : state)
        benchmark::DoNotOptimize(rastVerticalMirrorImage(p, nullptr, 0));
    FreeTPicture(p);
    setRate(state);
}

void BM_HorizontalMirror_leptonica(benchmark::State& state) {
    PIX* pix = pagePix();
    // Passing the source as the destination makes the flip in place, so there is no new picture to
    // destroy in the loop.
    for (auto _ : state)
        benchmark::DoNotOptimize(pixFlipLR(pix, pix));
    pixDestroy(&pix);
    setRate(state);
}

/* Scale by 0.5 with OR reduction on our side; Leptonica's rank-1 cascade is the same OR of
 * 2 x 2 blocks, its pixScaleBinary samples. */
void BM_Scale_ours(benchmark::State& state) {
    HeapScope heap;
    TPicture* p = pagePicture();
    for (auto _ : state) {
        TPicture* r = rastScaleImage(p, 0.5, 0.5, 1);
        benchmark::DoNotOptimize(r);
        FreeTPicture(r);
    }
    FreeTPicture(p);
    setRate(state);
}

void BM_Scale_leptonica(benchmark::State& state) {
    PIX* pix = pagePix();
    for (auto _ : state) {
        // The first 0 ends the cascade after one halving. Rank 1 sets an output pixel when at
        // least one of its four source pixels is set.
        PIX* r = pixReduceRankBinaryCascade(pix, 1, 0, 0, 0);
        benchmark::DoNotOptimize(r);
        pixDestroy(&r);
    }
    pixDestroy(&pix);
    setRate(state);
}

void BM_Scale_leptonica_sampling(benchmark::State& state) {
    PIX* pix = pagePix();
    for (auto _ : state) {
        // Sampling takes one source pixel for each output pixel, so thin strokes can vanish that
        // the OR reduction keeps.
        PIX* r = pixScaleBinary(pix, 0.5f, 0.5f);
        benchmark::DoNotOptimize(r);
        pixDestroy(&r);
    }
    pixDestroy(&pix);
    setRate(state);
}

struct Canvas {
    // Room for one row of 64 * 32 = 2048 pixels, enough for the full 1920 width.
    uint32_t words[64];
    long rows;
};

// Hands back the same buffer each time, cleared, so a new row overwrites the last and no whole
// image is kept. The clearing is part of the timed work.
uint32_t* canvasRow(void* user) {
    Canvas* c = static_cast<Canvas*>(user);
    c->rows++;
    memset(c->words, 0, sizeof c->words);
    return c->words;
}

/* The whole page fitted into 1920 x 1080 (1527 x 1080), rows handed over as packed words the
 * way the plug-in takes them.  Leptonica's nearest OR reduction is the cascade to 1/8. */
void BM_Display_ours(benchmark::State& state) {
    HeapScope heap;
    TPicture* p = pagePicture();
    // The smaller of the two ratios keeps the proportions and lets both sides fit.
    double s = std::min(1920.0 / A0_COLUMNS, 1080.0 / A0_ROWS);
    int32_t width = (int32_t)(A0_COLUMNS * s), height = (int32_t)(A0_ROWS * s);
    GeoExtents window{0, 0, (double)A0_COLUMNS, (double)A0_ROWS};
    Canvas canvas{};
    for (auto _ : state) {
        int ok = rastDisplayImage(p, &canvas, nullptr, nullptr, nullptr, nullptr, canvas.words,
                                  canvasRow, 0, 0, width, height, &window);
        benchmark::DoNotOptimize(ok);
    }
    // canvas.rows adds up over all iterations, so the division gives canvasRow calls per display.
    state.counters["rows"] = (double)canvas.rows / (double)state.iterations();
    FreeTPicture(p);
    setRate(state);
}

void BM_Display_leptonica(benchmark::State& state) {
    PIX* pix = pagePix();
    for (auto _ : state) {
        // Three halvings give 1/8, and each rank of 1 keeps the OR rule, so one set pixel in an 8
        // x 8 block sets the output pixel.
        PIX* r = pixReduceRankBinaryCascade(pix, 1, 1, 1, 0);
        benchmark::DoNotOptimize(r);
        pixDestroy(&r);
    }
    pixDestroy(&pix);
    setRate(state);
}

} // namespace

// Both sides of a pair share the name before the slash, so a filter on that part runs them
// together.
BENCHMARK(BM_Rotate_ours)->Name("BM_Rotate/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate_leptonica)->Name("BM_Rotate/leptonica")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuarterTurn_ours)->Name("BM_QuarterTurn/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuarterTurn_leptonica)
    ->Name("BM_QuarterTurn/leptonica")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HorizontalMirror_ours)
    ->Name("BM_HorizontalMirror/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HorizontalMirror_leptonica)
    ->Name("BM_HorizontalMirror/leptonica")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scale_ours)->Name("BM_Scale/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scale_leptonica)->Name("BM_Scale/leptonica")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scale_leptonica_sampling)
    ->Name("BM_Scale/leptonica_sampling")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Display_ours)->Name("BM_Display/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Display_leptonica)->Name("BM_Display/leptonica")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
