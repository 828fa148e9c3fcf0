/*
 * draw_bench.cpp - drawing into the A0 page: wide lines and filled circles, ours beside
 * Leptonica's in the same run.
 *
 *   BM_WideLines/ours        DrawFatLineTPicture, a thousand lines of widths 3..40
 *   BM_WideLines/leptonica   pixRenderLine with the same lines
 *   BM_FilledCircles/ours    DrawFilledCircleTPicture, a thousand discs of radius 8..200
 *   BM_FilledCircles/leptonica
 *                            the disc as a 96-gon: pixRenderPolygon, pixFillPolygon, and the
 *                            filled box ORed into the page (pixRasterop); fifty discs only
 *   BM_FilledCircles/leptonica_pta
 *                            generatePtaFilledCircle moved to the centre and pixRenderPta
 *   BM_FarShapes/ours/k      shape k drawn through its rast entry onto a 512 x 512 picture
 *                            with coordinates hundreds of millions of pixels away: filled
 *                            polygon (integer and double scan), ring, filled disc, circle
 *                            outline, arc band
 *   BM_FarShapes/near/k      the same shape kinds with coordinates near the picture, showing
 *                            what drawing the visible part costs
 *
 * Both sides draw onto the page drawing (black onto mostly white) held for the whole run;
 * drawing the same shapes again changes nothing, so every iteration does the same work.
 */
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "a0page.h"
#include "rast.h"
#include "rastdraw.h"

namespace {

struct Shape {
    int x0, y0, x1, y1, width;
};

/* A thousand deterministic lines and discs spread over the page. */
const std::vector<Shape>& shapes() {
    static std::vector<Shape> list = [] {
        std::vector<Shape> v;
        uint32_t s = 12345;
        auto next = [&](int lo, int hi) {
            s = s * 1664525u + 1013904223u;
            return lo + int((s >> 8) % uint32_t(hi - lo + 1));
        };
        for (int i = 0; i < 1000; i++) {
            const int x0 = next(0, A0_COLUMNS - 1), y0 = next(0, A0_ROWS - 1);
            const int len = next(200, 4000);
            const double a = next(0, 6283) / 1000.0;
            v.push_back(
                {x0, y0, x0 + int(len * std::cos(a)), y0 + int(len * std::sin(a)), next(3, 40)});
        }
        return v;
    }();
    return list;
}

const PackedPage& page() {
    static PackedPage p = makeA0Page();
    return p;
}

/* The page as our picture, its black runs written row by row. */
TPicture* ourPage() {
    static TPicture* picture = [] {
        const PackedPage& pg = page();
        TPicture* p = AllocTPicture(uint32_t(pg.rows), uint32_t(pg.columns));
        for (int y = 0; p && y < pg.rows; y++) {
            const uint8_t* row = pg.row(y);
            for (int x = 0; x < pg.columns;) {
                if (!(row[x >> 3] & (0x80 >> (x & 7)))) {
                    x++;
                    continue;
                }
                const int start = x;
                while (x < pg.columns && (row[x >> 3] & (0x80 >> (x & 7))))
                    x++;
                WriteSliceTPicture(p, uint32_t(y), uint32_t(start), uint32_t(x - 1), 1);
            }
        }
        return p;
    }();
    return picture;
}

/* The page as a Leptonica picture (the same packed bits, word order of Leptonica). */
PIX* leptPage() {
    static PIX* pix = [] {
        const PackedPage& pg = page();
        PIX* p = pixCreate(pg.columns, pg.rows, 1);
        l_uint32* data = pixGetData(p);
        const int wpl = pixGetWpl(p);
        for (int y = 0; y < pg.rows; y++) {
            const uint8_t* row = pg.row(y);
            l_uint32* line = data + size_t(y) * wpl;
            for (int b = 0; b < pg.stride; b++)
                line[b / 4] |= l_uint32(row[b]) << (24 - 8 * (b % 4));
        }
        return p;
    }();
    return pix;
}

void BM_WideLinesOurs(benchmark::State& state) {
    TPicture* p = ourPage();
    for (auto _ : state)
        for (const Shape& s : shapes())
            benchmark::DoNotOptimize(DrawFatLineTPicture(p, s.x0, s.y0, s.x1, s.y1, s.width, 1));
    state.SetItemsProcessed(state.iterations() * int64_t(shapes().size()));
}

void BM_WideLinesLeptonica(benchmark::State& state) {
    PIX* pix = leptPage();
    for (auto _ : state)
        for (const Shape& s : shapes())
            benchmark::DoNotOptimize(
                pixRenderLine(pix, s.x0, s.y0, s.x1, s.y1, s.width, L_SET_PIXELS));
    state.SetItemsProcessed(state.iterations() * int64_t(shapes().size()));
}

int discRadius(const Shape& s) {
    return 8 + (s.width - 3) * 5;
}

void BM_FilledCirclesOurs(benchmark::State& state) {
    TPicture* p = ourPage();
    for (auto _ : state)
        for (const Shape& s : shapes())
            benchmark::DoNotOptimize(DrawFilledCircleTPicture(p, s.x0, s.y0, discRadius(s), 1));
    state.SetItemsProcessed(state.iterations() * int64_t(shapes().size()));
}

/* The polygon fill costs about a tenth of a second per disc, so it draws the first fifty
 * discs only; the rate per disc stays comparable. */
constexpr size_t POLYGON_DISCS = 50;

void BM_FilledCirclesLeptonica(benchmark::State& state) {
    PIX* pix = leptPage();
    for (auto _ : state) {
        for (size_t i = 0; i < POLYGON_DISCS; i++) {
            const Shape& s = shapes()[i];
            const int r = discRadius(s);
            PTA* pta = ptaCreate(96);
            for (int k = 0; k < 96; k++)
                ptaAddPt(pta, std::round(s.x0 + r * std::cos(k * 6.283185307179586 / 96)),
                         std::round(s.y0 + r * std::sin(k * 6.283185307179586 / 96)));
            l_int32 xmin, ymin;
            PIX* outline = pixRenderPolygon(pta, 1, &xmin, &ymin);
            PIX* filled = pixFillPolygon(outline, pta, xmin, ymin);
            pixRasterop(pix, xmin, ymin, pixGetWidth(filled), pixGetHeight(filled),
                        PIX_SRC | PIX_DST, filled, 0, 0);
            pixDestroy(&filled);
            pixDestroy(&outline);
            ptaDestroy(&pta);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(POLYGON_DISCS));
}

void BM_FilledCirclesLeptonicaPta(benchmark::State& state) {
    PIX* pix = leptPage();
    for (auto _ : state) {
        for (const Shape& s : shapes()) {
            const int r = discRadius(s);
            PTA* disc = generatePtaFilledCircle(r);
            PTA* placed = ptaTransform(disc, s.x0 - r, s.y0 - r, 1.0f, 1.0f);
            pixRenderPta(pix, placed, L_SET_PIXELS);
            ptaDestroy(&placed);
            ptaDestroy(&disc);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(shapes().size()));
}

/* Shape k of the far-away family (far) or its near counterpart, drawn on p. */
int drawFarShape(TPicture* p, int k, bool far) {
    const double d = far ? 4.0e8 : 300.0;
    static const RastGC thin = {1, 0, 1}, ring = {1, 0, 5};
    GeoPoint tri[] = {{100, -d}, {400, 300}, {50, 300}, {100, -d}};
    GeoPolyline pl = {{0, 0, 0, 0}, 4, 1, tri};
    const GeoCircle around = {256, 256, d}, beside = {-d, 256, d + 100};
    const GeoArc arc = {256 - d, 256, d, 6.0, 0.3}; /* through the picture, across angle 0 */
    switch (k) {
    case 0:
        return rastDrawFilledPolygon(p, &pl, &thin);
    case 1:
        return rastDrawFilledPolygonDbl(p, &pl, &thin);
    case 2:
        return rastDrawCircle(p, &around, &ring);
    case 3:
        return rastDrawFilledCircle(p, &beside, &thin);
    case 4:
        return rastDrawCircle(p, &around, &thin);
    default:
        return rastDrawArc(p, &arc, &ring);
    }
}

void farShapes(benchmark::State& state, bool far) {
    rastHeapEnter();
    TPicture* p = AllocTPicture(512, 512);
    const int k = int(state.range(0));
    drawFarShape(p, k, far); /* tiles made outside the timed loop */
    for (auto _ : state)
        benchmark::DoNotOptimize(drawFarShape(p, k, far));
    FreeTPicture(p);
    rastHeapLeave();
}

void BM_FarShapesOurs(benchmark::State& state) {
    farShapes(state, true);
}

void BM_FarShapesNear(benchmark::State& state) {
    farShapes(state, false);
}

} // namespace

BENCHMARK(BM_WideLinesOurs)->Name("BM_WideLines/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WideLinesLeptonica)->Name("BM_WideLines/leptonica")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilledCirclesOurs)->Name("BM_FilledCircles/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilledCirclesLeptonica)
    ->Name("BM_FilledCircles/leptonica")
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_FilledCirclesLeptonicaPta)
    ->Name("BM_FilledCircles/leptonica_pta")
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_FarShapesOurs)
    ->Name("BM_FarShapes/ours")
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FarShapesNear)
    ->Name("BM_FarShapes/near")
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setMsgSeverity(L_SEVERITY_NONE); /* the polygon fill complains about rows it skips */
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
