/*
 * bridge_bench.cpp - activating the A0 drawing as the image being edited, ours beside libtiff
 * decoding the same file in the same run.
 *
 *   BM_ActivateScan/ours     the activation of the image entity that shows the page (a one-strip
 *                            G4 TIFF at 400 dpi), as GACTIVE runs it once the image is chosen:
 *                            the host reads the file through its imaging library, every row
 *                            goes into the engine (copy-in), the engine redraws the picture and
 *                            the drawing callbacks paste it back into the host picture
 *                            (draw-back); with the engine raster, pick definition, image reactor
 *                            and callbacks that activation makes
 *   BM_ActivateScan/libtiff  TIFFOpen, TIFFReadScanline over every row, TIFFClose
 *
 * Between activations (untimed) the previous one is ended and the definition's picture is
 * unloaded, so every activation decodes the file again.  The file sits in the page cache.
 * Pixels per second.
 */
#include "testsupport/testpaths.h"
#include "a0page.h"
#include "pagetiff.h"

#include "bridge/bridge.h"
#include "commands/attachcommands.h"
#include "host/entry.h"
#include "redit.h"
#include "reditclient.h"
#include "reditstate.h"
#include "zcimage.h"
#include "zwhost_session.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::wstring widen(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

struct Session {
    std::string folder, file;
    std::unique_ptr<HostSession> host;
    ZcDbObjectId entity, def;
    std::string error;
};

bool writePage(const std::string& path, const PackedPage& page) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return false;
    setPageFields(t, page, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 400.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 400.0f);
    std::vector<uint8_t> row((size_t)page.stride);
    bool ok = true;
    for (int y = 0; y < page.rows && ok; y++) {
        std::memcpy(row.data(), page.row(y), row.size());
        ok = TIFFWriteScanline(t, row.data(), (uint32_t)y, 0) == 1;
    }
    TIFFClose(t);
    return ok;
}

// The engine's rows against the page, once, so that the timed work is the right work.
bool engineHoldsPage(const PackedPage& page) {
    std::vector<uint32_t> words((size_t)(page.columns + 31) / 32 + 1);
    for (int y = 0; y < page.rows; y++) {
        aHandleRowBits read = {y, words.data()};
        if (reditCall<REDIT_READ_ROW_BITS>(read) != 0) return false;
        const auto* bytes = reinterpret_cast<const uint8_t*>(words.data());
        int whole = page.columns / 8;
        if (std::memcmp(bytes, page.row(y), (size_t)whole) != 0) return false;
        if (int rest = page.columns % 8) {
            uint8_t mask = (uint8_t)(0xFF << (8 - rest));
            if ((bytes[whole] & mask) != (page.row(y)[whole] & mask)) return false;
        }
    }
    return true;
}

Session& benchSession() {
    static Session s = [] {
        Session out;
        char name[] = "/tmp/zelbridgebenchXXXXXX";
        if (!mkdtemp(name)) {
            out.error = "no scratch folder";
            return out;
        }
        out.folder = name;
        for (const char* support : {"kova.pmt", "kovadlg.pmt", "zelrast.cfg"}) {
            std::ifstream in(std::string(ZELRAST_SUPPORT_DIR) + "/" + support, std::ios::binary);
            std::ofstream(out.folder + "/" + support, std::ios::binary) << in.rdbuf();
        }
        PackedPage page = makeA0Page();
        out.file = out.folder + "/a0.tif";
        if (!writePage(out.file, page)) {
            out.error = "cannot write the page";
            return out;
        }
        PluginResetState();
        HostSession::Options options;
        options.supportPath = widen(out.folder);
        out.host = std::make_unique<HostSession>(options);
        if (!out.host->attachPlugin(zcrxEntryPoint, zcrxGetApiVersion(), &out.error) ||
            !out.host->newDrawing()) {
            if (out.error.empty()) out.error = "no drawing";
            return out;
        }
        const double origin[2] = {0, 0};
        if (!IsmAttachImageFile(widen(out.file).c_str(), 0, &out.entity, origin, L"", 3) ||
            !ImageDefIdOfEntity(out.entity, &out.def)) {
            out.error = "cannot attach the page";
            return out;
        }
        if (!Cmd_GACTIVE(0) || !engineHoldsPage(page)) out.error = "the activation is wrong";
        return out;
    }();
    return s;
}

// The activation ended and the definition's picture dropped, so the next one reads the file.
bool startAfresh(const Session& s) {
    IsmDeactivate();
    ZcDbRasterImageDef* d = nullptr;
    if (zcdbOpenObject(d, s.def, ZcDb::kForWrite) != Zcad::eOk) return false;
    bool ok = d->unload(false) == Zcad::eOk && !d->isLoaded();
    d->close();
    return ok;
}

void setRate(benchmark::State& state) {
    state.counters["pixels/s"] = benchmark::Counter(
        (double)A0_ROWS * A0_COLUMNS * (double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_ActivateScan_ours(benchmark::State& state) {
    Session& s = benchSession();
    if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
    for (auto _ : state) {
        state.PauseTiming();
        if (!startAfresh(s)) return state.SkipWithError("cannot unload the picture");
        state.ResumeTiming();
        if (!IsmActivateChosenImage(0, s.entity)) return state.SkipWithError("activation failed");
    }
    setRate(state);
    if (const TPicture* p = reditState.curPicture)
        state.counters["back_jumps"] = TPictureBackwardTiles(p);
}

void BM_ActivateScan_libtiff(benchmark::State& state) {
    Session& s = benchSession();
    if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
    std::vector<uint8_t> row((size_t)(A0_COLUMNS + 7) / 8);
    for (auto _ : state) {
        TIFF* t = TIFFOpen(s.file.c_str(), "r");
        if (!t) return state.SkipWithError("libtiff cannot open the page");
        for (uint32_t y = 0; y < (uint32_t)A0_ROWS; y++)
            if (TIFFReadScanline(t, row.data(), y, 0) != 1) {
                TIFFClose(t);
                return state.SkipWithError("libtiff cannot read the page");
            }
        TIFFClose(t);
        benchmark::DoNotOptimize(row.data());
    }
    setRate(state);
}

BENCHMARK(BM_ActivateScan_ours)->Name("BM_ActivateScan/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActivateScan_libtiff)->Name("BM_ActivateScan/libtiff")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Session& s = benchSession();
    if (s.host) {
        IsmDeactivate();
        s.host.reset();
    }
    BridgeResetState();
    if (!s.folder.empty()) std::system(("rm -rf '" + s.folder + "'").c_str());
    return 0;
}
