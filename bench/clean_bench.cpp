/*
 * clean_bench.cpp - the cleaning library's page pipeline and its whole driver beside
 * Leptonica on noisy generated pages.
 *
 *   BM_CleanPage    the page pipeline (page context with its ladder, every step, the erase)
 *                   with the commands' flags / pixSelectBySize at the speck limit (8-connected,
 *                   what the cleaning harness holds it against)
 *   BM_CleanDriver  the cleaning driver (deskew, spread test, page pipeline, erase) /
 *                   pixDeskew and then pixSelectBySize at the speck limit
 *   BM_CleanGrab    the page's objects with their boxes and counts, as the page context
 *                   grabs them / pixConnCompBB (8-connected)
 *
 * Pages, from the page generator at start-up (each the first time a benchmark needs it): A4
 * at 300 dpi and A0 at 400 dpi, running text and line drawings, each with a few hundred and
 * with tens of thousands of specks (these with two noisy patches).  Ours cleans a fresh copy made
 * outside the timing, Leptonica's result is freed outside it; the C allocator keeps freed
 * memory in its heap so that no iteration pays for fresh pages.  Counters: the page's
 * megapixels and the specks drawn.
 */
#include <benchmark/benchmark.h>

#include <allheaders.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "despeckle.h"
#include "pagegen.h"
#include "pagepix.h"
#include "rast.h"
#include "scobject.h"
#include "scpage.h"
#include "tidystate.h"
#include "tpicture.h"
#include "vrframe.h"
#include "vrpool.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "clean_bench: %s\n", what);
    std::exit(1);
}

struct NoisyPage {
    const char* name;
    int kind, columns, rows, dpi;
    double density; /* specks per square inch */
    int patches;    /* dense noisy patches */
};

/* A4 portrait at 300 dpi and A0 at 400 dpi (text portrait, drawings landscape). */
constexpr NoisyPage noisyPages[] = {
    {"a4_text_300dpi_400specks", PG_KIND_TEXT, 2480, 3508, 300, 4, 0},
    {"a4_text_300dpi_24k_specks", PG_KIND_TEXT, 2480, 3508, 300, 250, 2},
    {"a4_lines_300dpi_400specks", PG_KIND_LINES, 2480, 3508, 300, 4, 0},
    {"a4_lines_300dpi_24k_specks", PG_KIND_LINES, 2480, 3508, 300, 250, 2},
    {"a0_text_400dpi_400specks", PG_KIND_TEXT, 13244, 18724, 400, 0.25, 0},
    {"a0_text_400dpi_31k_specks", PG_KIND_TEXT, 13244, 18724, 400, 20, 2},
    {"a0_lines_400dpi_400specks", PG_KIND_LINES, 18724, 13244, 400, 0.25, 0},
    {"a0_lines_400dpi_31k_specks", PG_KIND_LINES, 18724, 13244, 400, 20, 2},
};

struct Page {
    TPicture* ours = nullptr;
    PIX* lept = nullptr;
    long specks = 0;
};

Page& pageOf(const NoisyPage& n) {
    static std::map<std::string, Page*> made;
    Page*& p = made[n.name];
    if (p) return *p;
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    if (!rastHeapEnter()) fail("no work heap");
    PgSpec spec;
    spec.kind = n.kind;
    spec.columns = n.columns;
    spec.rows = n.rows;
    spec.dpi = n.dpi;
    spec.speckDensity = n.density;
    spec.noisePatches = n.patches;
    PgPage pg;
    std::string error;
    if (!pgMakePage(spec, &pg, &error)) fail(error.c_str());
    p = new Page;
    {
        WorkHeapScope heap;
        p->ours = oursFromPage(pg.image);
    }
    if (!p->ours) fail("out of memory building the page");
    p->ours->columnDPI = p->ours->rowDPI = float(n.dpi);
    p->lept = leptFromPage(pg.image);
    pixSetResolution(p->lept, n.dpi, n.dpi);
    p->specks = long(pg.truth.specks.size());
    return *p;
}

void counters(benchmark::State& state, const Page& p) {
    state.counters["Mpixels"] = double(p.ours->rows) * p.ours->columns / 1e6;
    state.counters["specks"] = double(p.specks);
}

/* A copy of the page to clean, made with the work heap entered (the caller leaves it). */
TPicture* freshCopy(const Page& p) {
    if (!workHeapEnter()) fail("no work heap");
    TPicture* copy = rastCopyImage(p.ours);
    if (!copy) fail("out of memory copying the page");
    return copy;
}

void oursCleanPage(benchmark::State& state, const NoisyPage* n) {
    Page& p = pageOf(*n);
    VrSetObjectMover(PickAndMoveObject);
    for (auto _ : state) {
        state.PauseTiming();
        TPicture* copy = freshCopy(p);
        state.ResumeTiming();
        if (!ZEL_initOGMMPool()) fail("no vectoriser pool");
        ScPage* page = scMakePage(copy, DESPECKLE_IOP);
        if (!page || !scPagePipeline(page)) fail("the page pipeline failed");
        scReleasePage(page);
        state.PauseTiming();
        FreeTPicture(copy);
        workHeapLeave();
        state.ResumeTiming();
    }
    counters(state, p);
}

/* The speck limit's size filter of the cleaning harness. */
PIX* sizeFilter(PIX* pix, int dpi) {
    int limit = scSpeckLimit(dpi);
    return pixSelectBySize(pix, limit, limit, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GTE, nullptr);
}

void leptCleanPage(benchmark::State& state, const NoisyPage* n) {
    Page& p = pageOf(*n);
    for (auto _ : state) {
        PIX* kept = sizeFilter(p.lept, n->dpi);
        state.PauseTiming();
        if (!kept) fail("pixSelectBySize failed");
        pixDestroy(&kept);
        state.ResumeTiming();
    }
    counters(state, p);
}

void oursCleanDriver(benchmark::State& state, const NoisyPage* n) {
    Page& p = pageOf(*n);
    VrSetObjectMover(PickAndMoveObject);
    for (auto _ : state) {
        state.PauseTiming();
        TPicture* copy = freshCopy(p);
        state.ResumeTiming();
        TPicture* cleaned = Despeckle(copy, nullptr, DESPECKLE_IOP);
        state.PauseTiming();
        if (!cleaned) fail("the cleaning failed");
        FreeTPicture(cleaned);
        workHeapLeave();
        state.ResumeTiming();
    }
    counters(state, p);
}

void leptCleanDriver(benchmark::State& state, const NoisyPage* n) {
    Page& p = pageOf(*n);
    for (auto _ : state) {
        PIX* straight = pixDeskew(p.lept, 0);
        PIX* kept = straight ? sizeFilter(straight, n->dpi) : nullptr;
        state.PauseTiming();
        if (!kept) fail("pixDeskew or pixSelectBySize failed");
        pixDestroy(&straight);
        pixDestroy(&kept);
        state.ResumeTiming();
    }
    counters(state, p);
}

void oursCleanGrab(benchmark::State& state, const NoisyPage* n) {
    Page& p = pageOf(*n);
    int32_t objects = 0;
    for (auto _ : state) {
        ScObjectSet* set = scGrabPicture(p.ours);
        if (!set) fail("the grab failed");
        objects = set->count;
        state.PauseTiming();
        scFreeObjectSet(set);
        state.ResumeTiming();
    }
    counters(state, p);
    state.counters["objects"] = objects;
}

void leptCleanGrab(benchmark::State& state, const NoisyPage* n) {
    Page& p = pageOf(*n);
    int objects = 0;
    for (auto _ : state) {
        BOXA* boxa = pixConnCompBB(p.lept, 8);
        if (!boxa) fail("pixConnCompBB failed");
        objects = boxaGetCount(boxa);
        state.PauseTiming();
        boxaDestroy(&boxa);
        state.ResumeTiming();
    }
    counters(state, p);
    state.counters["objects"] = objects;
}

int registerAll() {
    for (const NoisyPage& n : noisyPages) {
        std::string name = n.name;
        struct Side {
            const char* name;
            void (*run)(benchmark::State&, const NoisyPage*);
        };
        for (Side s : {Side{"BM_CleanPage/ours/", oursCleanPage},
                       Side{"BM_CleanPage/leptonica/", leptCleanPage},
                       Side{"BM_CleanDriver/ours/", oursCleanDriver},
                       Side{"BM_CleanDriver/leptonica/", leptCleanDriver},
                       Side{"BM_CleanGrab/ours/", oursCleanGrab},
                       Side{"BM_CleanGrab/leptonica/", leptCleanGrab}})
            benchmark::RegisterBenchmark((s.name + name).c_str(), s.run, &n)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    }
    return 0;
}

const int registered = registerAll();

} // namespace

BENCHMARK_MAIN();
