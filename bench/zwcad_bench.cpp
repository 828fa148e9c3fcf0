/*
 * zwcad_bench.cpp - opening large DXF drawings in the stand-in CAD host, ours beside dxflib in
 * one run.
 *
 *   BM_OpenDxf/ours/blocks20k     ZcDbDatabase::readDxfFile of 20,000 blocks, each with a line
 *                                 and inserted once in model space (about 6 MB)
 *   BM_OpenDxf/ours/layers20k     the same of 20,000 layers, a line on each (about 4 MB)
 *   BM_OpenDxf/ours/drawing40mb   the same of 40 MB of lines and texts on 50 layers
 *   BM_OpenDxf/dxflib/...         DL_Dxf::in of the same files into a creation adapter that
 *                                 keeps the layers, blocks and entities it is handed
 *
 * The drawings are written deterministically at start-up into a temporary folder, and each is
 * read once before timing so that the file is in the page cache and the heap is warm. Ours
 * keeps every group of every record (what a save writes back); dxflib keeps only what the
 * adapter takes, so it is the lower bound of reading the same bytes. The database is destroyed
 * outside the timing. Bytes per second are the file's; allocs is the number of allocations
 * (operator new) of one open, which the load of a shared machine does not move; peak_x_file is
 * the most memory one open held at once (operator new's blocks as the C library sizes them),
 * as a multiple of the file's size.
 */
#include <benchmark/benchmark.h>

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include "zcdb.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <memory>
#include <unistd.h>
#include <string>
#include <vector>

namespace {
// What operator new has handed out (the benchmark runs on one thread): calls so far, bytes held
// now and the most held at once since the last reset.
size_t g_allocations = 0, g_held = 0, g_peak = 0;

// Out of line: inlined into the standard containers, the compiler takes free for a mismatch.
[[gnu::noinline]] void release(void* p) noexcept {
    g_held -= p ? malloc_usable_size(p) : 0;
    std::free(p);
}
} // namespace

void* operator new(size_t n) {
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) {
        g_held += malloc_usable_size(p);
        g_peak = std::max(g_peak, g_held);
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete(void* p, size_t) noexcept {
    release(p);
}

namespace {

namespace fs = std::filesystem;

// A name of a prefix and a number ("B17").
std::string named(char prefix, int number) {
    std::string s(1, prefix);
    s += std::to_string(number);
    return s;
}

// A DXF writer of the few records the drawings need (AC1015 groups, handles from 100).
struct DxfText {
    std::string out;
    unsigned handle = 0x100;

    void pair(int code, const std::string& value) {
        out += std::to_string(code) + "\n" + value + "\n";
    }
    std::string next() {
        char h[16];
        std::snprintf(h, sizeof h, "%X", handle++);
        return h;
    }
    void line(const std::string& layer, double x0, double y0, double x1, double y1) {
        pair(0, "LINE");
        pair(5, next());
        pair(100, "AcDbEntity");
        pair(8, layer);
        pair(100, "AcDbLine");
        pair(10, std::to_string(x0)), pair(20, std::to_string(y0)), pair(30, "0.0");
        pair(11, std::to_string(x1)), pair(21, std::to_string(y1)), pair(31, "0.0");
    }
    void text(const std::string& layer, double x, double y, const std::string& s) {
        pair(0, "TEXT");
        pair(5, next());
        pair(100, "AcDbEntity");
        pair(8, layer);
        pair(100, "AcDbText");
        pair(10, std::to_string(x)), pair(20, std::to_string(y)), pair(30, "0.0");
        pair(40, "2.5");
        pair(1, s);
        pair(100, "AcDbText");
    }
    void begin(const char* section) {
        pair(0, "SECTION");
        pair(2, section);
    }
    void end() { pair(0, "ENDSEC"); }
    void header() {
        begin("HEADER");
        pair(9, "$ACADVER"), pair(1, "AC1015");
        pair(9, "$INSUNITS"), pair(70, "4");
        end();
    }
    void layers(int count) {
        begin("TABLES");
        pair(0, "TABLE"), pair(2, "LAYER"), pair(5, "2"), pair(100, "AcDbSymbolTable");
        pair(70, std::to_string(count + 1));
        for (int i = -1; i < count; i++) {
            pair(0, "LAYER"), pair(5, next()), pair(100, "AcDbSymbolTableRecord");
            pair(100, "AcDbLayerTableRecord");
            pair(2, i < 0 ? "0" : named('L', i));
            pair(70, "0"), pair(62, "7"), pair(6, "Continuous");
        }
        pair(0, "ENDTAB");
        end();
    }
    void finish() { pair(0, "EOF"); }
};

std::string blocksDrawing() {
    DxfText d;
    d.header();
    d.layers(0);
    d.begin("BLOCKS");
    for (int i = 0; i < 20000; i++) {
        std::string name = named('B', i);
        d.pair(0, "BLOCK"), d.pair(5, d.next()), d.pair(100, "AcDbEntity"), d.pair(8, "0");
        d.pair(100, "AcDbBlockBegin"), d.pair(2, name), d.pair(70, "0");
        d.pair(10, "0.0"), d.pair(20, "0.0"), d.pair(30, "0.0"), d.pair(3, name);
        d.line("0", 0, 0, i % 100, 1);
        d.pair(0, "ENDBLK"), d.pair(5, d.next()), d.pair(100, "AcDbEntity"), d.pair(8, "0");
        d.pair(100, "AcDbBlockEnd");
    }
    d.end();
    d.begin("ENTITIES");
    for (int i = 0; i < 20000; i++) {
        d.pair(0, "INSERT"), d.pair(5, d.next()), d.pair(100, "AcDbEntity"), d.pair(8, "0");
        d.pair(100, "AcDbBlockReference"), d.pair(2, named('B', i));
        d.pair(10, std::to_string(i % 200)), d.pair(20, std::to_string(i / 200));
        d.pair(30, "0.0");
    }
    d.end();
    d.finish();
    return d.out;
}

std::string layersDrawing() {
    DxfText d;
    d.header();
    d.layers(20000);
    d.begin("ENTITIES");
    for (int i = 0; i < 20000; i++)
        d.line(named('L', i), 0, i, 10, i);
    d.end();
    d.finish();
    return d.out;
}

std::string largeDrawing() {
    DxfText d;
    d.header();
    d.layers(50);
    d.begin("ENTITIES");
    unsigned seed = 1;
    auto next = [&] { // a small deterministic generator (0 to 1000)
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) % 1000000) / 1000.0;
    };
    for (int i = 0; d.out.size() < 40u * 1000 * 1000; i++) {
        std::string layer = named('L', i % 50);
        d.line(layer, next(), next(), next(), next());
        if (i % 10 == 0) d.text(layer, next(), next(), named('T', i));
    }
    d.end();
    d.finish();
    return d.out;
}

struct Files {
    fs::path dir;
    std::vector<std::pair<std::string, std::string>> drawings; // name, path
    Files() {
        dir = fs::temp_directory_path() / ("zwcad_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        for (auto& [name, make] :
             {std::pair{"blocks20k", &blocksDrawing}, std::pair{"layers20k", &layersDrawing},
              std::pair{"drawing40mb", &largeDrawing}}) {
            std::string path = (dir / (std::string(name) + ".dxf")).string();
            std::string text = make();
            if (FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fwrite(text.data(), 1, text.size(), f);
                std::fclose(f);
            }
            drawings.emplace_back(name, path);
        }
    }
    ~Files() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const Files& files() {
    static Files f;
    return f;
}

std::wstring widePath(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// Reads the drawing into a database; false when the host refuses it.
bool openOurs(const std::string& path, std::unique_ptr<ZcDbDatabase>& db) {
    db = std::make_unique<ZcDbDatabase>(false, true);
    return db->readDxfFile(widePath(path).c_str()) == Zcad::eOk;
}

void BM_OpenDxfOurs(benchmark::State& state, const std::string& path) {
    std::unique_ptr<ZcDbDatabase> db;
    if (!openOurs(path, db)) {
        state.SkipWithError("the host refused the drawing");
        return;
    }
    size_t allocations = 0, peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        db.reset();
        g_peak = g_held;
        size_t held = g_held;
        state.ResumeTiming();
        size_t before = g_allocations;
        openOurs(path, db);
        allocations += g_allocations - before;
        peak = std::max(peak, g_peak - held);
        benchmark::DoNotOptimize(db.get());
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["peak_x_file"] =
        static_cast<double>(peak) / static_cast<double>(fs::file_size(path));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(path)));
}

// What dxflib hands over, kept as a reader that builds a drawing would keep it.
struct Keeper final : DL_CreationAdapter {
    std::vector<DL_LayerData> layers;
    std::vector<DL_BlockData> blocks;
    std::vector<DL_LineData> lines;
    std::vector<DL_InsertData> inserts;
    std::vector<DL_TextData> texts;
    void addLayer(const DL_LayerData& d) override { layers.push_back(d); }
    void addBlock(const DL_BlockData& d) override { blocks.push_back(d); }
    void addLine(const DL_LineData& d) override { lines.push_back(d); }
    void addInsert(const DL_InsertData& d) override { inserts.push_back(d); }
    void addText(const DL_TextData& d) override { texts.push_back(d); }
};

void BM_OpenDxfDxflib(benchmark::State& state, const std::string& path) {
    auto keeper = std::make_unique<Keeper>();
    DL_Dxf().in(path, keeper.get());
    size_t allocations = 0, peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        keeper = std::make_unique<Keeper>();
        g_peak = g_held;
        size_t held = g_held;
        state.ResumeTiming();
        size_t before = g_allocations;
        DL_Dxf dxf;
        if (!dxf.in(path, keeper.get())) state.SkipWithError("dxflib cannot read the drawing");
        allocations += g_allocations - before;
        peak = std::max(peak, g_peak - held);
        benchmark::DoNotOptimize(keeper.get());
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["peak_x_file"] =
        static_cast<double>(peak) / static_cast<double>(fs::file_size(path));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(path)));
}

[[maybe_unused]] const bool kRegistered = [] {
    for (const auto& [name, path] : files().drawings) {
        benchmark::RegisterBenchmark(("BM_OpenDxf/ours/" + name).c_str(), BM_OpenDxfOurs, path)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_OpenDxf/dxflib/" + name).c_str(), BM_OpenDxfDxflib, path)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
