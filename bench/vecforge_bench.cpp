/*
 * vecforge_bench.cpp - the whole CAD conversion beside potrace's tracing of the same page.
 *
 *   BM_VectorizeSheet  the generated mechanical sheet, 4000 x 3000 at 300 dpi (the quality
 *                      harness's sheet, drawn by its ink rule)
 *   BM_VectorizeA0     the A0 drawing at 400 dpi (makeA0Page, seed 1)
 *   BM_VectorizeThick  the quality harness's part drawing of thick slanted line work, 4000 x
 *                      3000 at 400 dpi (rectangles, slots, circles and arcs of 1 to 8 pixel pens)
 *   BM_MapVectorizeSheet  the same sheet through the MAP conversion (rastMapVectorize in
 *                      pixels, pens 2, 3, 4, 6 and 8 pixels, smoothing 2, maximum width 40)
 *   BM_MapVectorizeA0  the A0 drawing through the same MAP conversion
 *   BM_RasterSnap      one raster snap (end points, intersections, nearest points) at the
 *                      centre of the 90 x 90 work picture an aperture of 25 makes, crossed
 *                      by a few strokes; potrace traces the same picture
 *
 * Ours is rastCadVectorize as the engine calls it for a plain conversion (no promotion, no
 * arrowheads), inside the work heap and pool; potrace is potrace_trace with its default
 * parameters.  Both get the page prepared outside the timing: our picture, potrace's bitmap.
 * Items are pixels.  Our side also reports the seconds of each stage from the progress
 * reports of its last iteration: the driver (up to 90), then 91-93 topological
 * desegmentation, 93-94 corner arcs, 94-95 arrowheads, 95-97 spatial desegmentation, 97-99
 * post-pass, 99-100 output.
 */
#include <benchmark/benchmark.h>

#include <potracelib.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "a0page.h"
#include "pagepix.h"
#include "rast.h"
#include "rastmap.h"
#include "vrdebug.h"
#include "vrpool.h"
#include "vqconvert.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "vecforge_bench: %s\n", what);
    std::exit(1);
}

struct Prepared {
    PackedPage packed;
    TPicture* ours = nullptr;
    potrace_bitmap_t bitmap{};
    std::vector<potrace_word> words;
};

/* Potrace's bitmap: the leftmost pixel in the top bit of a word, the bottom row first. */
void prepareBitmap(Prepared& p) {
    const int bits = (int)sizeof(potrace_word) * CHAR_BIT;
    int dy = (p.packed.columns + bits - 1) / bits;
    p.words.assign((size_t)dy * p.packed.rows, 0);
    for (int y = 0; y < p.packed.rows; y++) {
        potrace_word* line = p.words.data() + (size_t)(p.packed.rows - 1 - y) * dy;
        const uint8_t* r = p.packed.row(y);
        for (int i = 0; i < p.packed.stride; i++)
            line[i * 8 / bits] |= (potrace_word)r[i] << (bits - 8 - (i * 8) % bits);
    }
    p.bitmap.w = p.packed.columns;
    p.bitmap.h = p.packed.rows;
    p.bitmap.dy = dy;
    p.bitmap.map = p.words.data();
}

Prepared* prepare(PackedPage page) {
    auto* p = new Prepared;
    p->packed = std::move(page);
    if (!rastHeapEnter()) fail("no work heap");
    p->ours = oursFromPage(p->packed);
    rastHeapLeave();
    if (!p->ours) fail("out of memory building the picture");
    prepareBitmap(*p);
    return p;
}

Prepared& sheet() {
    static Prepared* p = [] {
        VqDrawing d = vqMechanicalSheet(4000, 3000, 1);
        if (d.columns == 0) fail("the sheet could not be generated");
        return prepare(vqRender(d));
    }();
    return *p;
}

Prepared& thick() {
    static Prepared* p = [] {
        std::vector<VqDrawing> d = vqMakeSuite("thick", 55);
        if (d.empty()) fail("the thick sheet could not be generated");
        return prepare(vqRender(d[0]));
    }();
    return *p;
}

Prepared& a0() {
    static Prepared* p = prepare(makeA0Page(1));
    return *p;
}

/* Seconds between the first reports at or past `from` and `to`; 0 when either is missing. */
double stageSeconds(const std::vector<VqStamp>& stamps, int from, int to) {
    double a = -1, b = -1;
    if (from == 0) a = 0;
    for (const VqStamp& s : stamps) {
        if (a < 0 && s.percent >= from) a = s.seconds;
        if (b < 0 && s.percent >= to) b = s.seconds;
    }
    return a >= 0 && b >= a ? b - a : 0;
}

void ours(benchmark::State& state, Prepared& (*page)()) {
    Prepared& p = page();
    VqParams params; /* a plain conversion, as the engine's default */
    params.arrowheads = 0;
    std::vector<VqRecord> out;
    std::vector<VqStamp> stamps;
    out.reserve(1 << 16);
    vqConvertPicture(p.ours, params, &out, &stamps); /* warms the allocator */
    for (auto _ : state) {
        int result = vqConvertPicture(p.ours, params, &out, &stamps);
        if (result != 0) fail("the conversion failed");
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)p.packed.rows * p.packed.columns);
    state.counters["records"] = (double)out.size();
    const struct {
        const char* name;
        int from, to;
    } stages[] = {{"s_driver", 0, 91},  {"s_topo", 91, 93},    {"s_corners", 93, 94},
                  {"s_arrows", 94, 95}, {"s_spatial", 95, 97}, {"s_postpass", 97, 99},
                  {"s_output", 99, 100}};
    for (const auto& s : stages)
        state.counters[s.name] = stageSeconds(stamps, s.from, s.to);
}

void peer(benchmark::State& state, Prepared& (*page)()) {
    Prepared& p = page();
    potrace_param_t* param = potrace_param_default();
    if (!param) fail("no potrace parameters");
    long paths = 0;
    for (auto _ : state) {
        potrace_state_t* st = potrace_trace(param, &p.bitmap);
        if (!st || st->status != POTRACE_STATUS_OK) fail("potrace failed");
        paths = 0;
        for (potrace_path_t* q = st->plist; q; q = q->next)
            paths++;
        potrace_state_free(st);
    }
    potrace_param_free(param);
    state.SetItemsProcessed(state.iterations() * (int64_t)p.packed.rows * p.packed.columns);
    state.counters["paths"] = (double)paths;
}

/* MAP records counted, nothing kept. */
long mapRecords = 0;
int countMapRecord(int32_t, void*) {
    mapRecords++;
    return 0;
}

/* One MAP conversion as the engine runs it: work heap and pool around the call. */
int32_t mapConvert(TPicture* picture) {
    static const double pens[8] = {2, 3, 4, 6, 8, 0, 0, 0};
    if (!rastHeapEnter()) fail("no work heap");
    if (!ZEL_initOGMMPool()) fail("no pool");
    int32_t result = rastMapVectorize(picture, 40, pens, 2, 0, 0, 0, 0, 'P', countMapRecord);
    ZEL_destroyOGMMPool();
    rastHeapLeave();
    return result;
}

void mapOurs(benchmark::State& state, Prepared& (*page)()) {
    Prepared& p = page();
    vrSetDebugOutput([](const char*) {}); /* the polyline repair's notes are not timed */
    mapConvert(p.ours);                   /* warms the allocator */
    for (auto _ : state) {
        mapRecords = 0;
        if (mapConvert(p.ours) != 0) fail("the MAP conversion failed");
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)p.packed.rows * p.packed.columns);
    state.counters["records"] = (double)mapRecords;
}

/* Three strokes three pixels wide crossing near the centre, one of them ending there, and a
 * ring: what an end-point, intersection or nearest snap sees in its work picture. */
Prepared& snapWindow() {
    static Prepared* p = [] {
        PackedPage page = makeWhitePage(90, 90);
        auto ink = [&](int x, int y) { page.row(y)[x / 8] |= (uint8_t)(0x80 >> (x % 8)); };
        for (int y = 0; y < 90; y++)
            for (int x = 0; x < 90; x++) {
                bool across = y >= 44 && y <= 46 && x >= 5 && x <= 85;
                bool down = x >= 40 && x <= 42 && y >= 10 && y <= 50;
                bool slant = std::abs((x - 10) - (y - 5)) <= 1 && x >= 10 && x <= 80;
                bool ring = std::fabs(std::hypot(x - 62.0, y - 66.0) - 14) <= 1.5;
                if (across || down || slant || ring) ink(x, y);
            }
        return prepare(std::move(page));
    }();
    return *p;
}

void snapOurs(benchmark::State& state) {
    Prepared& p = snapWindow();
    if (!rastHeapEnter() || !ZEL_initOGMMPool()) fail("no work heap or pool");
    const GeoPoint centre{45, 45};
    GeoPoint out{};
    int32_t type = 0;
    rastSnapPoint(p.ours, &centre, 25, 7, &out, &type); /* warms the allocator */
    for (auto _ : state) {
        if (!rastSnapPoint(p.ours, &centre, 25, 7, &out, &type) || type == 0)
            fail("the snap found nothing");
        benchmark::DoNotOptimize(out);
    }
    ZEL_destroyOGMMPool();
    rastHeapLeave();
    state.SetItemsProcessed(state.iterations() * 90 * 90);
    state.counters["type"] = type;
}

int registerAll() {
    benchmark::RegisterBenchmark("BM_VectorizeSheet/ours", ours, sheet)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_VectorizeSheet/potrace", peer, sheet)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_VectorizeA0/ours", ours, a0)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_VectorizeA0/potrace", peer, a0)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_VectorizeThick/ours", ours, thick)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_VectorizeThick/potrace", peer, thick)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_MapVectorizeSheet/ours", mapOurs, sheet)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_MapVectorizeSheet/potrace", peer, sheet)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_MapVectorizeA0/ours", mapOurs, a0)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_MapVectorizeA0/potrace", peer, a0)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_RasterSnap/ours", snapOurs)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_RasterSnap/potrace", peer, snapWindow)
        ->Unit(benchmark::kMicrosecond);
    return 0;
}

const int registered = registerAll();

} // namespace

BENCHMARK_MAIN();
