/*
 * tracelib_bench.cpp - the vectoriser's raster-to-skeleton stages beside Leptonica on the A0
 * drawing at 400 dpi.
 *
 *   BM_GrabObjects       our object grabber over the picture / pixConnComp (8-connected, boxes)
 *   BM_DistanceTransform a run frame and its 10/14 chamfer for every grabbed object /
 *                        pixDistanceFunction (8-connected, 16 bpp) over the page
 *   BM_Thinning          frame, chamfer, centre location, connection and thinning of every
 *                        object / pixThinConnected (8-connected skeleton) over the page
 *
 * Both sides get the same packed rows (makeA0Page, seed 1); the grab the two later benchmarks
 * start from is made once, outside the timing, and parked in the pool.  Each iteration's pool
 * chunks are given back outside the timing, and the C allocator keeps freed memory in its heap
 * (warmed by one untimed run) so that no iteration pays for fresh pages.  Bytes processed are
 * the packed page per iteration.
 */
#include <benchmark/benchmark.h>

#include <allheaders.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "a0page.h"
#include "pagepix.h"
#include "rast.h"
#include "tpicture.h"
#include "vrframe.h"
#include "vrstate.h"

namespace {

constexpr int32_t benchGrabKey = 1; /* the parked chain holding the kept grab */

struct Page {
    PackedPage packed;
    TPicture* ours = nullptr;
    PIX* lept = nullptr;
    VrGrabSet* grab = nullptr;
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "tracelib_bench: %s\n", what);
    std::exit(1);
}

Page& page() {
    static Page* p = [] {
        /* Freed blocks stay in the allocator's heap and are handed out again without new pages. */
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        if (!rastHeapEnter() || !ZEL_initOGMMPool()) fail("no work heap or pool");
        auto* pg = new Page;
        pg->packed = makeA0Page(1);
        pg->ours = oursFromPage(pg->packed);
        pg->lept = leptFromPage(pg->packed);
        if (!pg->ours) fail("out of memory building the page");
        int32_t grabbed = vrRunGuarded([&] {
            pg->grab = VrObjectGrabberFromPicture(pg->ours);
            return pg->grab ? int32_t{VR_RESULT_OK} : int32_t{VR_RESULT_NOTHING};
        });
        if (grabbed != VR_RESULT_OK) fail("the page did not grab");
        ZEL_saveOGMMPool(benchGrabKey);
        /* One untimed run of every stage leaves the memory the timed runs need in the heap. */
        int32_t warmed = vrRunGuarded([&] {
            VrObjectGrabberFromPicture(pg->ours);
            for (const VrGrabbedObject* o = pg->grab->objects; o; o = o->next)
                VrThinning(vrConnect(VrCenterLocate(VrDistTransform(VrFrameCreator(o)))));
            return int32_t{VR_RESULT_OK};
        });
        if (warmed != VR_RESULT_OK) fail("a stage failed");
        ZEL_releaseOGMMPool(0);
        return pg;
    }();
    return *p;
}

int64_t packedBytes() {
    return (int64_t)page().packed.rows * page().packed.stride;
}

/* Gives the iteration's chunks back outside the timing. */
void releaseUntimed(benchmark::State& state) {
    state.PauseTiming();
    ZEL_releaseOGMMPool(0);
    state.ResumeTiming();
}

void oursGrab(benchmark::State& state) {
    Page& pg = page();
    int32_t objects = 0;
    for (auto _ : state) {
        vrRunGuarded([&] {
            VrGrabSet* set = VrObjectGrabberFromPicture(pg.ours);
            objects = set ? set->count : 0;
            return int32_t{VR_RESULT_OK};
        });
        releaseUntimed(state);
    }
    state.counters["objects"] = objects;
    state.SetBytesProcessed(state.iterations() * packedBytes());
}

void leptGrab(benchmark::State& state) {
    Page& pg = page();
    int32_t objects = 0;
    for (auto _ : state) {
        BOXA* boxa = pixConnComp(pg.lept, nullptr, 8);
        objects = boxaGetCount(boxa);
        boxaDestroy(&boxa);
    }
    state.counters["objects"] = objects;
    state.SetBytesProcessed(state.iterations() * packedBytes());
}

/* Every kept object through the stages up to `last` (1 distance, 2 the whole skeleton). */
void oursStages(benchmark::State& state, int last) {
    Page& pg = page();
    for (auto _ : state) {
        int32_t result = vrRunGuarded([&] {
            for (const VrGrabbedObject* o = pg.grab->objects; o; o = o->next) {
                VrFrame* f = VrDistTransform(VrFrameCreator(o));
                if (last > 1) VrThinning(vrConnect(VrCenterLocate(f)));
                benchmark::DoNotOptimize(f);
            }
            return int32_t{VR_RESULT_OK};
        });
        if (result != VR_RESULT_OK) fail("a stage failed");
        releaseUntimed(state);
    }
    state.counters["objects"] = pg.grab->count;
    state.SetBytesProcessed(state.iterations() * packedBytes());
}

void leptDistance(benchmark::State& state) {
    Page& pg = page();
    for (auto _ : state) {
        PIX* d = pixDistanceFunction(pg.lept, 8, 16, L_BOUNDARY_BG);
        benchmark::DoNotOptimize(d);
        pixDestroy(&d);
    }
    state.SetBytesProcessed(state.iterations() * packedBytes());
}

void leptThinning(benchmark::State& state) {
    Page& pg = page();
    for (auto _ : state) {
        PIX* t = pixThinConnected(pg.lept, L_THIN_FG, 8, 0);
        benchmark::DoNotOptimize(t);
        pixDestroy(&t);
    }
    state.SetBytesProcessed(state.iterations() * packedBytes());
}

int registerAll() {
    benchmark::RegisterBenchmark("BM_GrabObjects/ours", oursGrab)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_GrabObjects/leptonica", leptGrab)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_DistanceTransform/ours", oursStages, 1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_DistanceTransform/leptonica", leptDistance)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Thinning/ours", oursStages, 2)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Thinning/leptonica", leptThinning)
        ->Unit(benchmark::kMillisecond);
    return 0;
}

const int registered = registerAll();

} // namespace

BENCHMARK_MAIN();
