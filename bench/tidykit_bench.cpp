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
 *   BM_Deskew           measuring the skew and turning it out, on the A0 drawing at 400 dpi
 *                       turned by 1.9 degrees (the core's turn, once at start-up), and on pages
 *                       the generator draws at 1.9 degrees: A4 text, drawing sheet and typed-in
 *                       form at 300 dpi, the drawing sheet and the form sent by fax at 200 dpi,
 *                       A0 of running text at 200 dpi / pixFindSkew and
 *                       pixRotateBySampling (what pixRotate does by sampling, without its
 *                       switch to shears for one-bit pictures), white brought in.  Each
 *                       iteration works on a fresh copy made outside the timing; the result is
 *                       freed outside it too.
 *   BM_Despeckle        the cleaning driver with the commands' flags (deskew, spread test,
 *                       page pipeline, erase) on the page generator's A4 text page at 300 dpi
 *                       and A1 drawing sheet at 200 dpi, salt noise and two noisy patches each
 *                       (seed 1) / the unpaper program with its default filters on the same
 *                       page as a PBM file; unpaper_io is unpaper with its processing off, the
 *                       share of its figure that is starting the program and reading and
 *                       writing the file.  Ours works on a fresh copy made outside the timing.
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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "a0page.h"
#include "deskew.h"
#include "despeckle.h"
#include "pagegen.h"
#include "pagepix.h"
#include "rast.h"
#include "scobject.h"
#include "skewpages.h"
#include "tidystate.h"
#include "textrow.h"
#include "tpicture.h"
#include "tpxform.h"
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

/* ---- Deskew ---- */

constexpr double skewDegrees = 1.9;

struct SkewPage {
    TPicture* ours = nullptr;
    PIX* lept = nullptr;
};

/* The A0 drawing turned by the skew (its content, about the centre, inside its size). */
SkewPage& skewA0() {
    static SkewPage* s = [] {
        auto* out = new SkewPage;
        WorkHeapScope heap;
        TPicture* straight = page().ours;
        straight->columnDPI = straight->rowDPI = 400;
        GeoPoint centre{double(straight->columns / 2), double(straight->rows / 2)};
        out->ours = rastRotateImageData(straight, &centre, -skewDegrees * M_PI / 180, 1);
        if (!out->ours) fail("the A0 page did not turn");
        out->lept = leptOfPicture(out->ours);
        return out;
    }();
    return *s;
}

/* A page of the generator turned by the skew, as both sides see it. */
SkewPage* skewPageOf(const PackedPage& image, int dpi) {
    auto* out = new SkewPage;
    WorkHeapScope heap;
    out->ours = oursFromPage(image);
    if (!out->ours) fail("out of memory building a skewed page");
    out->ours->columnDPI = out->ours->rowDPI = float(dpi);
    out->lept = leptFromPage(image);
    return out;
}

SkewPage* skewGenerated(int kind, int paper, int dpi, int columns, int rows) {
    PgSpec spec;
    spec.kind = kind;
    spec.paper = paper;
    spec.dpi = dpi;
    spec.columns = columns;
    spec.rows = rows;
    spec.angle = skewDegrees;
    PgPage pg;
    std::string error;
    if (!pgMakePage(spec, &pg, &error)) fail(error.c_str());
    return skewPageOf(pg.image, dpi);
}

SkewPage& skewText() {
    static SkewPage* s = skewGenerated(PG_KIND_TEXT, PG_PAPER_A4, 300, 0, 0);
    return *s;
}

SkewPage& skewDrawingA4() {
    static SkewPage* s = skewGenerated(PG_KIND_DRAWING, PG_PAPER_A4, 300, 0, 0);
    return *s;
}

/* A0 (841 x 1189 mm) of running text at 200 dpi. */
SkewPage& skewTextA0() {
    static SkewPage* s = skewGenerated(PG_KIND_TEXT, 0, 200, 6622, 9362);
    return *s;
}

/* A pre-printed form typed in, print and fill-in turned alike, as an office scanner scans it
 * at 300 dpi and as a fax machine sends it at 200. */
SkewPage* skewForm(int dpi, int scan) {
    PgSkewSpec spec;
    spec.kind = PG_SKEW_FORM;
    spec.dpi = dpi;
    spec.angle = spec.other = skewDegrees;
    spec.scan = scan;
    PgSkewPage page;
    std::string error;
    if (!pgMakeSkewPage(spec, &page, &error)) fail(error.c_str());
    return skewPageOf(page.image, dpi);
}

SkewPage& skewFormA4() {
    static SkewPage* s = skewForm(300, PG_SCAN_SCANNER);
    return *s;
}

SkewPage& skewFaxFormA4() {
    static SkewPage* s = skewForm(200, PG_SCAN_FAX);
    return *s;
}

SkewPage& skewDrawingA4Fax() {
    static SkewPage* s = skewGenerated(PG_KIND_DRAWING, PG_PAPER_A4, 200, 0, 0);
    return *s;
}

void oursDeskew(benchmark::State& state, SkewPage& (*input)()) {
    TPicture* source = input().ours;
    double angle = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!workHeapEnter()) fail("no work heap");
        TPicture* p = rastCopyImage(source);
        if (!p) fail("out of memory copying the page");
        state.ResumeTiming();
        TPicture* q = Deskew(p, &angle);
        state.PauseTiming();
        if (!q) fail("the deskew failed");
        FreeTPicture(q);
        workHeapLeave();
        state.ResumeTiming();
    }
    state.counters["degrees"] = angle * 180 / M_PI;
    state.counters["Mpixels"] = double(source->rows) * source->columns / 1e6;
}

void leptDeskew(benchmark::State& state, SkewPage& (*input)()) {
    PIX* source = input().lept;
    l_float32 angle = 0, conf = 0;
    for (auto _ : state) {
        if (pixFindSkew(source, &angle, &conf)) fail("pixFindSkew failed");
        PIX* turned = pixRotateBySampling(source, pixGetWidth(source) / 2, pixGetHeight(source) / 2,
                                          angle * float(M_PI / 180), L_BRING_IN_WHITE);
        state.PauseTiming();
        if (!turned) fail("pixRotateBySampling failed");
        pixDestroy(&turned);
        state.ResumeTiming();
    }
    state.counters["degrees"] = -angle; /* Leptonica's sign is the other way round */
    state.counters["Mpixels"] = double(pixGetWidth(source)) * pixGetHeight(source) / 1e6;
}

/* ---- the cleaning driver beside unpaper ---- */

struct CleanPage {
    TPicture* ours = nullptr;
    std::string pbm, out;
};

CleanPage* cleanPage(int kind, int paper, int dpi, const char* name) {
    auto* out = new CleanPage;
    PgSpec spec;
    spec.kind = kind;
    spec.paper = paper;
    spec.dpi = dpi;
    spec.speckDensity = 8;
    spec.noisePatches = 2;
    PgPage pg;
    std::string error;
    if (!pgMakePage(spec, &pg, &error)) fail(error.c_str());
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp && *tmp ? tmp : "/tmp";
    out->pbm = folder + "/tidykit_bench_" + name + ".pbm";
    out->out = folder + "/tidykit_bench_" + name + "_out.pbm";
    if (!pgWritePbm(pg.image, out->pbm, &error)) fail(error.c_str());
    WorkHeapScope heap;
    out->ours = oursFromPage(pg.image);
    if (!out->ours) fail("out of memory building the page to clean");
    out->ours->columnDPI = out->ours->rowDPI = float(dpi);
    return out;
}

CleanPage& cleanA4() {
    static CleanPage* p = cleanPage(PG_KIND_TEXT, PG_PAPER_A4, 300, "a4_text_300dpi");
    return *p;
}
CleanPage& cleanA1() {
    static CleanPage* p = cleanPage(PG_KIND_DRAWING, PG_PAPER_A1, 200, "a1_drawing_200dpi");
    return *p;
}

/* Black pixels of the picture (outside the timing). */
int64_t blackOf(TPicture* p) {
    int32_t n = BitmapStringLength(int32_t(p->columns));
    std::vector<uint32_t> row(size_t(n), 0);
    int64_t black = 0;
    for (uint32_t y = 0; y < p->rows; y++) {
        std::fill(row.begin(), row.end(), 0);
        ReadBitmapStringTPicture(p, y, 0, p->columns - 1, nullptr, row.data());
        for (uint32_t w : row)
            black += __builtin_popcount(w);
    }
    return black;
}

void oursDespeckle(benchmark::State& state, CleanPage& (*input)()) {
    TPicture* source = input().ours;
    VrSetObjectMover(PickAndMoveObject);
    int64_t removed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!workHeapEnter()) fail("no work heap");
        TPicture* p = rastCopyImage(source);
        if (!p) fail("out of memory copying the page");
        state.ResumeTiming();
        TPicture* q = Despeckle(p, nullptr, DESPECKLE_IOP);
        state.PauseTiming();
        if (!q) fail("the cleaning failed");
        removed = blackOf(source) - blackOf(q);
        FreeTPicture(q);
        workHeapLeave();
        state.ResumeTiming();
    }
    state.counters["Mpixels"] = double(source->rows) * source->columns / 1e6;
    state.counters["removed"] = double(removed);
}

void unpaperDespeckle(benchmark::State& state, CleanPage& (*input)(), const char* options) {
    const CleanPage& page = input();
    std::string command = std::string("unpaper --overwrite ") + options + " " + page.pbm + " " +
                          page.out + " > /dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) fail("unpaper failed (is it installed?)");
    state.counters["Mpixels"] = double(page.ours->rows) * page.ours->columns / 1e6;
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
    benchmark::RegisterBenchmark("BM_Deskew/ours/a0_400dpi", oursDeskew, skewA0)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Deskew/leptonica/a0_400dpi", leptDeskew, skewA0)
        ->Unit(benchmark::kMillisecond);
    struct Skew {
        const char* name;
        SkewPage& (*input)();
    };
    for (Skew k : {Skew{"a4_text_300dpi", skewText}, Skew{"a4_drawing_300dpi", skewDrawingA4},
                   Skew{"a4_form_300dpi", skewFormA4}, Skew{"a4_drawing_200dpi", skewDrawingA4Fax},
                   Skew{"a4_form_200dpi_fax", skewFaxFormA4}, Skew{"a0_text_200dpi", skewTextA0}}) {
        std::string n = k.name;
        benchmark::RegisterBenchmark(("BM_Deskew/ours/" + n).c_str(), oursDeskew, k.input)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_Deskew/leptonica/" + n).c_str(), leptDeskew, k.input)
            ->Unit(benchmark::kMillisecond);
    }
    struct Clean {
        const char* name;
        CleanPage& (*input)();
    };
    for (Clean c : {Clean{"a4_text_300dpi", cleanA4}, Clean{"a1_drawing_200dpi", cleanA1}}) {
        std::string n = c.name;
        benchmark::RegisterBenchmark(("BM_Despeckle/ours/" + n).c_str(), oursDespeckle, c.input)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_Despeckle/unpaper/" + n).c_str(), unpaperDespeckle,
                                     c.input, "")
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_Despeckle/unpaper_io/" + n).c_str(), unpaperDespeckle,
                                     c.input, "--no-processing 1")
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return 0;
}

const int registered = registerAll();

} // namespace

BENCHMARK_MAIN();
