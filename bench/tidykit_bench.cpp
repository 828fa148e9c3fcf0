/*
 * tidykit_bench.cpp - the cleaning library's object grabbing and object lifting beside
 * Leptonica on the A0 drawing at 400 dpi.
 *
 *   BM_ScObjectGrabber  every object of the page with its box and shape figures /
 *                       pixConnCompBB (8-connected boxes)
 *   BM_LiftObject       the page's largest object seed-filled out of the page into a blank
 *                       picture / pixSeedfillBinary (8-connected) from the same seed pixel
 *
 * Both sides get the same packed rows (makeA0Page, seed 1).  Our lifted object is put back and
 * the destination cleared outside the timing.  The C allocator keeps freed memory in its heap
 * (warmed by one untimed run) so that no iteration pays for fresh pages.  Bytes processed are
 * the packed page per iteration.
 */
#include <benchmark/benchmark.h>

#include <allheaders.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>

#include "a0page.h"
#include "pagepix.h"
#include "rast.h"
#include "scobject.h"
#include "tpicture.h"

namespace {

struct Page {
    PackedPage packed;
    TPicture* ours = nullptr;
    TPicture* lifted = nullptr; /* destination of the lift, white between iterations */
    PIX* lept = nullptr;
    PIX* seed = nullptr; /* the lift's seed pixel for Leptonica */
    ScObject largest{};  /* the object lifted */
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "tidykit_bench: %s\n", what);
    std::exit(1);
}

Page& page() {
    static Page* p = [] {
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        if (!rastHeapEnter()) fail("no work heap");
        auto* pg = new Page;
        pg->packed = makeA0Page(1);
        pg->ours = oursFromPage(pg->packed);
        pg->lept = leptFromPage(pg->packed);
        if (!pg->ours) fail("out of memory building the page");
        pg->lifted = AllocRegisterTPicture(pg->ours);
        ScObjectSet* set = scGrabPicture(pg->ours);
        if (!set || !pg->lifted) fail("the page did not grab");
        for (const ScObject* o = set->objects; o; o = o->next)
            if (o->mass > pg->largest.mass) pg->largest = *o;
        scFreeObjectSet(set);
        pg->seed = pixCreate(pg->packed.columns, pg->packed.rows, 1);
        pixSetPixel(pg->seed, pg->largest.topRunStart, pg->largest.ymin, 1);
        /* one untimed lift leaves the memory the timed ones need in the heap */
        if (!MoveObject(pg->lifted, pg->ours, &pg->largest) ||
            !TPictureOrTPicture(pg->ours, pg->lifted, 0))
            fail("the lift failed");
        ClearTPicture(pg->lifted);
        return pg;
    }();
    return *p;
}

int64_t packedBytes() {
    return (int64_t)page().packed.rows * page().packed.stride;
}

void oursGrab(benchmark::State& state) {
    Page& pg = page();
    int32_t objects = 0;
    for (auto _ : state) {
        ScObjectSet* set = scGrabPicture(pg.ours);
        if (!set) fail("the grab failed");
        objects = set->count;
        scFreeObjectSet(set);
    }
    state.counters["objects"] = objects;
    state.SetBytesProcessed(state.iterations() * packedBytes());
}

void leptGrab(benchmark::State& state) {
    Page& pg = page();
    int32_t objects = 0;
    for (auto _ : state) {
        BOXA* boxa = pixConnCompBB(pg.lept, 8);
        objects = boxaGetCount(boxa);
        boxaDestroy(&boxa);
    }
    state.counters["objects"] = objects;
    state.SetBytesProcessed(state.iterations() * packedBytes());
}

void oursLift(benchmark::State& state) {
    Page& pg = page();
    for (auto _ : state) {
        if (!MoveObject(pg.lifted, pg.ours, &pg.largest)) fail("the lift failed");
        state.PauseTiming();
        if (!TPictureOrTPicture(pg.ours, pg.lifted, 0)) fail("the object did not go back");
        ClearTPicture(pg.lifted);
        state.ResumeTiming();
    }
    state.counters["pixels"] = pg.largest.mass;
    state.SetBytesProcessed(state.iterations() * packedBytes());
}

void leptLift(benchmark::State& state) {
    Page& pg = page();
    l_int32 pixels = 0;
    for (auto _ : state) {
        PIX* object = pixSeedfillBinary(nullptr, pg.seed, pg.lept, 8);
        benchmark::DoNotOptimize(object);
        state.PauseTiming();
        pixCountPixels(object, &pixels, nullptr);
        pixDestroy(&object);
        state.ResumeTiming();
    }
    if (pixels != pg.largest.mass) fail("the two lifts differ");
    state.counters["pixels"] = pixels;
    state.SetBytesProcessed(state.iterations() * packedBytes());
}

int registerAll() {
    benchmark::RegisterBenchmark("BM_ScObjectGrabber/ours", oursGrab)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ScObjectGrabber/leptonica", leptGrab)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LiftObject/ours", oursLift)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LiftObject/leptonica", leptLift)
        ->Unit(benchmark::kMillisecond);
    return 0;
}

const int registered = registerAll();

} // namespace

BENCHMARK_MAIN();
