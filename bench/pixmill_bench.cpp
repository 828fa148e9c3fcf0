/*
 * pixmill_bench.cpp - the picture core beside Leptonica on two A0 drawings at 400 dpi.
 *
 *   BM_Xor, BM_Or, BM_AndNot, BM_Invert, BM_Copy (each /ours and /leptonica), and BM_Memory/ours
 *   with the bytes our picture holds against the packed one-bit size.
 *
 * Both sides get the same packed rows (makeA0Page, seeds 1 and 2).  Each benchmark works
 * on its own copies of both operands, made before timing, so one operation's result never
 * feeds another's.
 * Bytes processed are counted as the packed size of one page per iteration on both sides.
 */
#include <benchmark/benchmark.h>

#include <allheaders.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "a0page.h"
#include "pagepix.h"
#include "rast.h"
#include "tpicture.h"

namespace {

struct Pages {
    PackedPage a, b;
    TPicture* ours[2] = {nullptr, nullptr};
    PIX* lept[2] = {nullptr, nullptr};
};

long long countOurs(const TPicture* p) {
    long long n = 0;
    for (uint32_t r = 0; r < p->rows; r++) {
        for (uint32_t c = 0; c < p->tileColumns; c++) {
            TileSlot s = p->rowTable[r / 32][c];
            uint32_t w = SlotIsWhite(s)   ? 0
                         : SlotIsBlack(s) ? 0xFFFFFFFFu
                                          : SlotTile(s)->words[r % 32];
            uint32_t cut = p->columns - c * 32;
            if (cut < 32) w &= ~PixelMaskTable[cut];
            n += __builtin_popcount(w);
        }
    }
    return n;
}

Pages& pages() {
    static Pages* p = [] {
        auto* pg = new Pages;
        pg->a = makeA0Page(1);
        pg->b = makeA0Page(2);
        pg->ours[0] = oursFromPage(pg->a);
        pg->ours[1] = oursFromPage(pg->b);
        pg->lept[0] = leptFromPage(pg->a);
        pg->lept[1] = leptFromPage(pg->b);
        if (!pg->ours[0] || !pg->ours[1]) {
            std::fprintf(stderr, "out of memory building the pages\n");
            std::exit(1);
        }
        // both sides must hold the same drawing
        for (int i = 0; i < 2; i++) {
            l_int32 count = 0;
            pixCountPixels(pg->lept[i], &count, nullptr);
            if (count != countOurs(pg->ours[i]) || count != countBlack(i ? pg->b : pg->a)) {
                std::fprintf(stderr, "page %d differs between the two sides\n", i);
                std::exit(1);
            }
        }
        return pg;
    }();
    return *p;
}

int64_t packedBytes() {
    return (int64_t)pages().a.rows * pages().a.stride;
}

using OursOp = int (*)(TPicture*, TPicture*, int32_t);
using LeptOp = PIX* (*)(PIX*, PIX*, PIX*);

void oursBinary(benchmark::State& state, OursOp op) {
    TPicture* d = CopyTPicture(pages().ours[0]);
    TPicture* s = CopyTPicture(pages().ours[1]);
    for (auto _ : state) {
        op(d, s, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * packedBytes());
    FreeTPicture(d);
    FreeTPicture(s);
}

void leptBinary(benchmark::State& state, LeptOp op) {
    PIX* d = pixCopy(nullptr, pages().lept[0]);
    for (auto _ : state) {
        op(d, d, pages().lept[1]);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * packedBytes());
    pixDestroy(&d);
}

void oursInvert(benchmark::State& state) {
    TPicture* d = CopyTPicture(pages().ours[0]);
    for (auto _ : state) {
        NotTPicture(d);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * packedBytes());
    FreeTPicture(d);
}

void leptInvert(benchmark::State& state) {
    PIX* d = pixCopy(nullptr, pages().lept[0]);
    for (auto _ : state) {
        pixInvert(d, d);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * packedBytes());
    pixDestroy(&d);
}

void oursCopy(benchmark::State& state) {
    for (auto _ : state) {
        TPicture* c = CopyTPicture(pages().ours[0]);
        benchmark::DoNotOptimize(c);
        FreeTPicture(c);
    }
    state.SetBytesProcessed(state.iterations() * packedBytes());
}

void leptCopy(benchmark::State& state) {
    for (auto _ : state) {
        PIX* c = pixCopy(nullptr, pages().lept[0]);
        benchmark::DoNotOptimize(c);
        pixDestroy(&c);
    }
    state.SetBytesProcessed(state.iterations() * packedBytes());
}

/* What the picture holds in its heap (header, slots, tile pages) against the packed size. */
void oursMemory(benchmark::State& state) {
    const TPicture* p = pages().ours[0];
    for (auto _ : state)
        benchmark::DoNotOptimize(p->tileCount);
    long long held = heapLiveBytes(p->tilePool.heap);
    int64_t stored = 0;
    for (uint32_t i = 0; i < p->tileCount; i++)
        stored += SlotIsTile(TPictureSlots(p)[i]);
    state.counters["picture_bytes"] = (double)held;
    state.counters["packed_bytes"] = (double)packedBytes();
    state.counters["ratio"] = (double)held / (double)packedBytes();
    state.counters["stored_tiles"] = (double)stored;
    state.counters["tiles"] = (double)p->tileCount;
}

int registerAll() {
    benchmark::RegisterBenchmark("BM_Xor/ours", oursBinary, TPictureXorTPicture);
    benchmark::RegisterBenchmark("BM_Xor/leptonica", leptBinary, pixXor);
    benchmark::RegisterBenchmark("BM_Or/ours", oursBinary, TPictureOrTPicture);
    benchmark::RegisterBenchmark("BM_Or/leptonica", leptBinary, pixOr);
    benchmark::RegisterBenchmark("BM_AndNot/ours", oursBinary, TPictureAndNotTPicture);
    benchmark::RegisterBenchmark("BM_AndNot/leptonica", leptBinary, pixSubtract);
    benchmark::RegisterBenchmark("BM_Invert/ours", oursInvert);
    benchmark::RegisterBenchmark("BM_Invert/leptonica", leptInvert);
    benchmark::RegisterBenchmark("BM_Copy/ours", oursCopy);
    benchmark::RegisterBenchmark("BM_Copy/leptonica", leptCopy);
    benchmark::RegisterBenchmark("BM_Memory/ours", oursMemory)->Iterations(1);
    return 0;
}

const int registered = registerAll();

} // namespace

BENCHMARK_MAIN();
