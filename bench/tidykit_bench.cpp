/*
 * tidykit_bench.cpp - the cleaning library's object grabbing and object lifting beside
 * Leptonica on the A0 drawing at 400 dpi, and its text-row pass on an A4 text page.
 *
 *   BM_ScObjectGrabber  every object of the page with its box and shape figures /
 *                       pixConnCompBB (8-connected boxes)
 *   BM_LiftObject       the page's largest object seed-filled out of the page into a blank
 *                       picture / pixSeedfillBinary (8-connected) from the same seed pixel
 *   BM_BuildTextRows    row areas, text size and every row of the page generator's A4 text
 *                       page at 300 dpi (seed 1), with the rows' lines; no peer.  The page
 *                       context and its object grid are made, and the rows freed with the
 *                       work heap, outside the timing.
 *
 * Both sides get the same packed rows (makeA0Page, seed 1).  Our lifted object is put back and
 * the destination cleared outside the timing.  The C allocator keeps freed memory in its heap
 * (warmed by one untimed run) so that no iteration pays for fresh pages.  Bytes processed are
 * the packed page per iteration.
 */
#include <benchmark/benchmark.h>

#include <allheaders.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "a0page.h"
#include "pagegen.h"
#include "pagepix.h"
#include "rast.h"
#include "scobject.h"
#include "textrow.h"
#include "tpicture.h"
#include "vrpool.h"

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

/* One row pass over the picture from a fresh page context; the page context and its grid
 * are made, and the rows freed, outside the timing when a state is given. */
int32_t rowPass(TPicture* picture, benchmark::State* state, int32_t* objects) {
    if (state) state->PauseTiming();
    if (!workHeapEnter() || !ZEL_initOGMMPool()) fail("no work heap");
    ScPage* page = scMakePage(picture, 0);
    if (!page ||
        !scBuildObjectGrid(page->ladder, 0, 1, std::max(page->xmax, page->ymax), &page->grid))
        fail("the page context could not be made");
    if (state) state->ResumeTiming();
    if (!BuildTextRows(page)) fail("the rows could not be built");
    if (state) state->PauseTiming();
    int32_t rows = page->rowCount;
    *objects = page->objectCount;
    scReleasePage(page);
    workHeapLeave();
    if (state) state->ResumeTiming();
    return rows;
}

/* The A4 text page at 300 dpi as our picture, after one untimed row pass that leaves the
 * memory the timed ones need in the C allocator's heap. */
TPicture* textPage() {
    static TPicture* picture = [] {
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        PgSpec spec;
        spec.kind = PG_KIND_TEXT;
        spec.paper = PG_PAPER_A4;
        spec.dpi = 300;
        PgPage pg;
        std::string error;
        if (!pgMakePage(spec, &pg, &error)) fail(error.c_str());
        WorkHeapScope heap;
        TPicture* p = oursFromPage(pg.image);
        if (!p) fail("out of memory building the text page");
        p->columnDPI = p->rowDPI = 300;
        int32_t objects = 0;
        if (rowPass(p, nullptr, &objects) != int32_t(pg.truth.lines.size()))
            fail("the text page's rows are not its lines");
        return p;
    }();
    return picture;
}

void oursBuildTextRows(benchmark::State& state) {
    TPicture* picture = textPage();
    int32_t rows = 0, objects = 0;
    for (auto _ : state)
        rows = rowPass(picture, &state, &objects);
    state.counters["rows"] = rows;
    state.counters["objects"] = objects;
}

int registerAll() {
    benchmark::RegisterBenchmark("BM_ScObjectGrabber/ours", oursGrab)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ScObjectGrabber/leptonica", leptGrab)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LiftObject/ours", oursLift)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LiftObject/leptonica", leptLift)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_BuildTextRows/ours", oursBuildTextRows)
        ->Unit(benchmark::kMillisecond);
    return 0;
}

const int registered = registerAll();

} // namespace

BENCHMARK_MAIN();
