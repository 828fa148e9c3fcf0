/*
 * ocrtext_bench.cpp - the recognition engine's cutting of characters beside Leptonica on the
 * page generator's A4 text page at 300 dpi (seed 1), the input a text selection holds.
 *
 *   BM_OcrExtract      every 8-connected set of black pixels of the page as a list of its
 *                      pixels, the page turning white / pixConnComp (8-connected, a box and a
 *                      picture of every component)
 *   BM_CutCharacters   the same cut on the A0 drawing at 400 dpi (a0page.h), where long lines
 *                      and title-block frames make components of hundreds of thousands of
 *                      pixels beside the letters
 *
 * A cut character holds its pixels as runs; its points are made when it is asked for them
 * (the recogniser asks only for the characters it splits or shows).  BM_CutCharacters/
 * ours_points asks every character of the page, which is the cost of the points themselves.
 *
 * Ours consumes its picture, so each iteration gets a fresh copy and frees what it cut outside
 * the timing; the C allocator keeps freed memory (warmed by one untimed run) so that no
 * iteration pays for fresh pages.  Bytes processed are the packed page per iteration.
 */
#include <benchmark/benchmark.h>

#include <allheaders.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "a0page.h"
#include "pagegen.h"
#include "pagepix.h"
#include "rast.h"
#include "../ocr/source/ocrpriv.h"

namespace {

struct Page {
    PackedPage packed;
    TPicture* ours = nullptr;
    PIX* lept = nullptr;
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "ocrtext_bench: %s\n", what);
    std::exit(1);
}

/* Cuts a copy of the page; the number of characters.  Everything is freed before it returns;
 * with a state only the cutting is timed. */
int32_t cutCopy(const Page& pg, benchmark::State* state, bool points = false) {
    TPicture* copy = CopyTPicture(pg.ours);
    if (!copy) fail("out of memory copying the page");
    if (state) state->ResumeTiming();
    RastGC gc = {1, 0, 1};
    OcrCharacter* chars = nullptr;
    int ok = ocrExtractCharacters(copy, &gc, &chars);
    for (const OcrCharacter* c = chars; ok && points && c; c = c->next)
        ok = ocrCharacterPoints(c) != nullptr;
    if (state) state->PauseTiming();
    if (!ok) fail("the cut failed");
    int32_t n = 0;
    for (const OcrCharacter* c = chars; c; c = c->next)
        n++;
    ocrFreeCharacters(chars);
    FreeTPicture(copy);
    return n;
}

/* Both pictures of a packed page, cut once untimed (with every point) so that the allocator
 * holds the room. */
Page* preparePage(const PackedPage& packed) {
    static const bool ready = [] {
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        return rastHeapEnter() != 0;
    }();
    if (!ready) fail("no work heap");
    auto* pg = new Page;
    pg->packed = packed;
    pg->ours = oursFromPage(pg->packed);
    pg->lept = leptFromPage(pg->packed);
    if (!pg->ours || !pg->lept) fail("out of memory building the page");
    cutCopy(*pg, nullptr, true);
    return pg;
}

Page& textPage() {
    static Page* p = [] {
        PgSpec spec;
        spec.kind = PG_KIND_TEXT;
        spec.paper = PG_PAPER_A4;
        spec.dpi = 300;
        PgPage text;
        std::string error;
        if (!pgMakePage(spec, &text, &error)) fail(error.c_str());
        return preparePage(text.image);
    }();
    return *p;
}

Page& a0Page() {
    static Page* p = preparePage(makeA0Page());
    return *p;
}

int64_t packedBytes(const Page& pg) {
    return (int64_t)pg.packed.rows * pg.packed.stride;
}

void oursExtract(benchmark::State& state, Page& (*page)(), bool points) {
    Page& pg = page();
    int32_t characters = 0;
    for (auto _ : state) {
        state.PauseTiming();
        characters = cutCopy(pg, &state, points);
        state.ResumeTiming();
    }
    state.counters["characters"] = characters;
    state.SetBytesProcessed(state.iterations() * packedBytes(pg));
}

void leptExtract(benchmark::State& state, Page& (*page)()) {
    Page& pg = page();
    int32_t characters = 0;
    for (auto _ : state) {
        PIXA* pixa = nullptr;
        BOXA* boxa = pixConnComp(pg.lept, &pixa, 8);
        state.PauseTiming();
        characters = boxaGetCount(boxa);
        boxaDestroy(&boxa);
        pixaDestroy(&pixa);
        state.ResumeTiming();
    }
    state.counters["characters"] = characters;
    state.SetBytesProcessed(state.iterations() * packedBytes(pg));
}

int registerAll() {
    benchmark::RegisterBenchmark("BM_OcrExtract/ours", oursExtract, textPage, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_OcrExtract/leptonica", leptExtract, textPage)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_CutCharacters/ours", oursExtract, a0Page, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_CutCharacters/ours_points", oursExtract, a0Page, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_CutCharacters/leptonica", leptExtract, a0Page)
        ->Unit(benchmark::kMillisecond);
    return 0;
}

const int registered = registerAll();

} // namespace

BENCHMARK_MAIN();
