/*
 * select_bench.cpp - picture selection on the A0 drawing, ours beside Leptonica in one run.
 *
 *   BM_SelectSpeckles/ours       SelectSpecklesTPicture over the whole page, objects of at
 *                                most 4 x 4 pixels (extents up to 3) into an empty selection
 *   BM_SelectSpeckles/leptonica  pixSelectBySize(4, 4, 8-connected, both sides at most), which
 *                                labels with pixConnComp and keeps the small components
 *   BM_SelectObject/ours         SelectObjectTPicture from one seed on the drawing's frame: the
 *                                frame, the grid and everything drawn touching them are lifted
 *                                out of the page into the selection
 *   BM_SelectObject/leptonica    pixSeedfillBinary(NULL, seed, page, 8) from the same pixel
 *
 * The page is makeA0Page() with 400,000 seeded specks of 1 to 3 pixels a side sprinkled over
 * it (clear of the page's last rows and columns, which our speckle rule leaves alone), so that
 * both labellings meet several hundred thousand small objects.  Both sides are checked to
 * select the same number of pixels before anything is timed.  Our lifted object is put back
 * (the selection ORed into the page, consumed) outside the timing after every iteration, and
 * each side is run once before timing so that pool and heap pages are warm.
 */
#include <benchmark/benchmark.h>

#include <allheaders.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "a0page.h"
#include "pagepix.h"
#include "rastselect.h"

namespace {

constexpr int SPECKS = 400000;
constexpr int SPECKLE_SIDE = 4; /* Leptonica's size; our limit is the extent, one less */

struct Scene {
    PackedPage page;
    TPicture* ours = nullptr;
    PIX* lept = nullptr;
    int seedX = 0, seedY = 0;
};

void setPixel(PackedPage& p, int x, int y) {
    p.row(y)[x >> 3] |= uint8_t(0x80 >> (x & 7));
}

long long countOurs(const TPicture* p) {
    long long n = 0;
    for (uint32_t y = 0; y < p->rows; y++)
        for (uint32_t tc = 0; tc < p->tileColumns; tc++) {
            const TileSlot s = p->rowTable[y / 32][tc];
            uint32_t w = SlotIsWhite(s)   ? 0
                         : SlotIsBlack(s) ? 0xFFFFFFFFu
                                          : SlotTile(s)->words[y % 32];
            const uint32_t cut = p->columns - tc * 32;
            if (cut < 32) w &= ~PixelMaskTable[cut];
            n += __builtin_popcount(w);
        }
    return n;
}

Scene& scene() {
    static Scene* s = [] {
        auto* sc = new Scene;
        sc->page = makeA0Page(1);
        std::mt19937 rng(2024);
        const int margin = 16;
        for (int i = 0; i < SPECKS; i++) {
            const int w = 1 + int(rng() % 3), h = 1 + int(rng() % 3);
            const int x = margin + int(rng() % uint32_t(sc->page.columns - 2 * margin));
            const int y = margin + int(rng() % uint32_t(sc->page.rows - 2 * margin));
            for (int dy = 0; dy < h; dy++)
                for (int dx = 0; dx < w; dx++)
                    setPixel(sc->page, x + dx, y + dy);
        }
        // the seed: the first black pixel along the middle row, on the drawing's frame
        const int mid = sc->page.rows / 2;
        while (sc->seedX < sc->page.columns && !sc->page.pixel(sc->seedX, mid))
            sc->seedX++;
        sc->seedY = mid;
        WorkHeapScope heap;
        sc->ours = oursFromPage(sc->page);
        sc->lept = leptFromPage(sc->page);
        if (!sc->ours || sc->seedX == sc->page.columns) {
            std::fprintf(stderr, "cannot build the page\n");
            std::exit(1);
        }
        return sc;
    }();
    return *s;
}

PixelWindow wholePage() {
    return {0, 0, scene().page.columns - 1, scene().page.rows - 1};
}

/* Our speckles of the page into sel (emptied first); 1 when some were found. */
int oursSpeckles(TPicture* sel) {
    ClearTPicture(sel);
    const PixelWindow w = wholePage();
    return SelectSpecklesTPicture(scene().ours, sel, &w, 1, SPECKLE_SIDE - 1);
}

PIX* leptSpeckles() {
    l_int32 changed = 0;
    return pixSelectBySize(scene().lept, SPECKLE_SIDE, SPECKLE_SIDE, 8, L_SELECT_IF_BOTH,
                           L_SELECT_IF_LTE, &changed);
}

/* Our lift of the frame's object into sel; the page is put back by the caller. */
int oursLift(TPicture* sel) {
    const PixelWindow w = wholePage();
    const int32_t seed[1][2] = {{scene().seedX, scene().seedY}};
    return SelectObjectTPicture(scene().ours, sel, &w, 1, seed, 1);
}

PIX* leptLift(PIX* seed) {
    return pixSeedfillBinary(nullptr, seed, scene().lept, 8);
}

PIX* leptSeed() {
    PIX* seed = pixCreate(scene().page.columns, scene().page.rows, 1);
    pixSetPixel(seed, scene().seedX, scene().seedY, 1);
    return seed;
}

/* Both sides must select the same pixels' count before anything is timed. */
void checkAgreement() {
    WorkHeapScope heap;
    TPicture* sel = AllocRegisterTPicture(scene().ours);
    oursSpeckles(sel);
    const long long ourSpeckles = countOurs(sel);
    PIX* ls = leptSpeckles();
    l_int32 leptSpecklesCount = 0;
    pixCountPixels(ls, &leptSpecklesCount, nullptr);
    pixDestroy(&ls);
    ClearTPicture(sel);
    oursLift(sel);
    const long long ourObject = countOurs(sel);
    TPictureOrTPicture(scene().ours, sel, 1);
    PIX* seed = leptSeed();
    PIX* lo = leptLift(seed);
    l_int32 leptObject = 0;
    pixCountPixels(lo, &leptObject, nullptr);
    pixDestroy(&lo);
    pixDestroy(&seed);
    FreeTPicture(sel);
    std::fprintf(stderr,
                 "speckle pixels: ours %lld, leptonica %d; object pixels: ours %lld, "
                 "leptonica %d\n",
                 ourSpeckles, leptSpecklesCount, ourObject, leptObject);
    if (ourSpeckles != leptSpecklesCount || ourObject != leptObject) {
        std::fprintf(stderr, "the two sides select different pixels\n");
        std::exit(1);
    }
}

void BM_SelectSpecklesOurs(benchmark::State& state) {
    WorkHeapScope heap;
    TPicture* sel = AllocRegisterTPicture(scene().ours);
    oursSpeckles(sel); // warm the selection's tile pool
    for (auto _ : state) {
        state.PauseTiming();
        ClearTPicture(sel);
        state.ResumeTiming();
        benchmark::DoNotOptimize(oursSpeckles(sel));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(SPECKS));
    FreeTPicture(sel);
}

void BM_SelectSpecklesLeptonica(benchmark::State& state) {
    PIX* warm = leptSpeckles();
    pixDestroy(&warm);
    for (auto _ : state) {
        PIX* p = leptSpeckles();
        benchmark::DoNotOptimize(p);
        pixDestroy(&p);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(SPECKS));
}

void BM_SelectObjectOurs(benchmark::State& state) {
    WorkHeapScope heap;
    TPicture* sel = AllocRegisterTPicture(scene().ours);
    oursLift(sel);
    TPictureOrTPicture(scene().ours, sel, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(oursLift(sel));
        state.PauseTiming();
        TPictureOrTPicture(scene().ours, sel, 1); // the page back, the selection empty
        state.ResumeTiming();
    }
    FreeTPicture(sel);
}

void BM_SelectObjectLeptonica(benchmark::State& state) {
    PIX* seed = leptSeed();
    PIX* warm = leptLift(seed);
    pixDestroy(&warm);
    for (auto _ : state) {
        PIX* p = leptLift(seed);
        benchmark::DoNotOptimize(p);
        pixDestroy(&p);
    }
    pixDestroy(&seed);
}

int registerAll() {
    benchmark::RegisterBenchmark("BM_SelectSpeckles/ours", BM_SelectSpecklesOurs)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_SelectSpeckles/leptonica", BM_SelectSpecklesLeptonica)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_SelectObject/ours", BM_SelectObjectOurs)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_SelectObject/leptonica", BM_SelectObjectLeptonica)
        ->Unit(benchmark::kMillisecond);
    return 0;
}

const int registered = registerAll();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    checkAgreement();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
