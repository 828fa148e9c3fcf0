/*
 * rasterize_bench.cpp - burning every entity of a drawing into the active scan.
 *
 *   BM_BurnEntities/ours  GBURN on a drawing of 10,000 entities (lines, circles, arcs, wide
 *                         polylines and SHX texts, drawn with the pen table by colour) over a
 *                         blank 4000 x 3000 scan at 200 dpi: every entity selected, counted,
 *                         walked into the engine's rasterising bracket and merged into the
 *                         picture, the entities kept (the keep question answered yes)
 *
 * The answers of the command line are queued untimed.  Counters: entities per second and the
 * engine calls (primitives) per entity.  No peer burns CAD entities into a bitonal scan the
 * way the walker does, so the figure stands alone.
 */
#include "testsupport/testpaths.h"
#include "bridge/bridge.h"
#include "commands/attachcommands.h"
#include "commands/commandtable.h"
#include "frame/commands.h"
#include "frame/config.h"
#include "host/entry.h"
#include "rasterize/rasterstate.h"
#include "redit.h"
#include "testsupport/runcommand.h"
#include "zwhost_session.h"
#include "frame/framestate.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Times a full burn of a generated drawing through the plugin, run inside a hosted session. The
// first call of benchSession() writes a blank scan, has a Python script fill the drawing, opens it
// in the host and activates the image; later calls return that same session. The benchmark then
// swaps a counting wrapper into the rasterizer's engine hook, replays the queued answers before
// each burn and turns the totals into counters. Setup failures travel as text in the session, and
// main tears everything down after the last run.
constexpr int kEntities = 10000;
constexpr int kColumns = 4000, kRows = 3000;
constexpr float kDpi = 200;

// 10,000 entities over the 20 x 15 inch scan, in a fixed pseudo-random layout.
const char* const kDrawing = R"PY(
import sys, random, ezdxf
random.seed(7)
doc = ezdxf.readfile(sys.argv[1])
doc.styles.new('T', dxfattribs={'font': 'shxtext.shx'})
msp = doc.modelspace()
def p():
    return (random.uniform(0.5, 19.5), random.uniform(0.5, 14.5))
for i in range(10000):
    colour = 1 + i % 7
    kind = i % 10
    a = p()
    if kind < 4:
        msp.add_line(a, (a[0] + random.uniform(-0.5, 0.5), a[1] + random.uniform(-0.5, 0.5)),
                     dxfattribs={'color': colour})
    elif kind < 6:
        msp.add_circle(a, random.uniform(0.05, 0.4), dxfattribs={'color': colour})
    elif kind < 8:
        msp.add_arc(a, random.uniform(0.05, 0.4), random.uniform(0, 360), random.uniform(0, 360),
                    dxfattribs={'color': colour})
    elif kind < 9:
        msp.add_lwpolyline([a, (a[0] + 0.3, a[1]), (a[0] + 0.3, a[1] + 0.2)],
                           dxfattribs={'color': colour, 'const_width': 0.02})
    else:
        msp.add_text('AB12', dxfattribs={'style': 'T', 'height': 0.15, 'insert': a,
                                         'color': colour})
doc.saveas(sys.argv[1])
)PY";

// Widens byte by byte without decoding, so the text has to be ASCII to come through unchanged.
std::wstring widen(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// An empty error means the session is ready to use. The folder is filled in before the later steps
// can fail, so main can still delete it after a broken setup.
struct Session {
    std::string folder;
    std::unique_ptr<HostSession> host;
    std::string error;
};

// Stops at the first row that fails, but still closes the file and returns false.
bool writeBlankScan(const std::string& path) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kColumns);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kRows);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kRows);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, kDpi);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, kDpi);
    // One bit per pixel, rounded up to whole bytes: (4000 + 7) / 8 = 500. Under MINISWHITE a zero
    // bit is white, so this one row serves for the whole blank page.
    std::vector<uint8_t> row((kColumns + 7) / 8, 0);
    bool ok = true;
    for (int y = 0; y < kRows && ok; y++)
        ok = TIFFWriteScanline(t, row.data(), (uint32_t)y, 0) == 1;
    TIFFClose(t);
    return ok;
}

int64_t g_engineCalls = 0;
// Counts each request, then runs it and hands back its result, so the burn still does its real
// work.
reditResult countingEngine(const reditRequest& request) {
    ++g_engineCalls;
    return request.run();
}

Session& benchSession() {
    static Session s = [] {
        Session out;
        // mkdtemp overwrites the X's in place, so this must be a writable array; afterwards it
        // holds the folder's path.
        char name[] = "/tmp/zelburnbenchXXXXXX";
        if (!mkdtemp(name)) {
            out.error = "no scratch folder";
            return out;
        }
        out.folder = name;
        for (const char* support : {"kova.pmt", "kovadlg.pmt", "zelrast.cfg", "kova.dcl"}) {
            std::ifstream in(std::string(ZELRAST_SUPPORT_DIR) + "/" + support, std::ios::binary);
            std::ofstream(out.folder + "/" + support, std::ios::binary) << in.rdbuf();
        }
        std::filesystem::copy_file(std::string(SHX_TEST_FONTS) + "/shxtext.shx",
                                   out.folder + "/shxtext.shx");
        const std::string scan = out.folder + "/scan.tif", dxf = out.folder + "/burn.dxf",
                          script = out.folder + "/add.py";
        // The scan comes first because the drawing refers to it; if it fails, the drawing is not
        // attempted.
        if (!writeBlankScan(scan) ||
            !zwWriteImageDrawing(widen(dxf), {{widen(scan), ZcGePoint3d(0, 0, 0), kDpi, 0}},
                                 false)) {
            out.error = "cannot write the drawing";
            return out;
        }
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before python3 reads it.
        std::ofstream(script) << kDrawing;
        int status = -1;
        runCommand("/usr/bin/python3 '" + script + "' '" + dxf + "' 2>&1", &status);
        if (status != 0) {
            out.error = "cannot add the entities (python3 with ezdxf)";
            return out;
        }
        PluginResetState();
        HostSession::Options options;
        options.supportPath = widen(out.folder);
        out.host = std::make_unique<HostSession>(options);
        if (!out.host->attachPlugin(zcrxEntryPoint, zcrxGetApiVersion(), &out.error) ||
            !out.host->open(widen(dxf))) {
            // Keeps a message that attachPlugin has already left in the error.
            if (out.error.empty()) out.error = "cannot open the drawing";
            return out;
        }
        frame().hostMajorVersion = 11; // the command line, not the dialog
        if (!Cmd_GACTIVE(0)) out.error = "the activation failed";
        // The extra one is the image itself: 10,000 added entities + 1 = 10,001.
        if (out.host->entities().size() != kEntities + 1) out.error = "the drawing is wrong";
        return out;
    }();
    return s;
}

void BM_BurnEntities_ours(benchmark::State& state) {
    Session& s = benchSession();
    if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
    rasterize().engine = countingEngine;
    // The library may enter this function several times with different iteration counts, so the
    // count starts afresh to match this run's iterations.
    g_engineCalls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.host->clearTranscript();
        // The pen table, then keep the entities.
        s.host->feed(L"Table\n\nYes\n");
        state.ResumeTiming();
        if (RunListedBody(ROW_GBURN) != 1 || frame().curImage->outOfMemory)
            return state.SkipWithError("the burn failed");
    }
    rasterize().engine = RunEngineRequest;
    // Both counters assume 10,000 entities in every iteration, which holds only if no burn erased
    // them.
    if (s.host->entities().size() != kEntities + 1)
        return state.SkipWithError("entities were erased");
    const double runs = (double)state.iterations();
    state.counters["entities/s"] =
        benchmark::Counter(kEntities * runs, benchmark::Counter::kIsRate);
    // For example, 150,000 calls over 5 iterations give 150,000 / 50,000 = 3 per entity.
    state.counters["engine calls/entity"] = (double)g_engineCalls / (kEntities * runs);
}

} // namespace

BENCHMARK(BM_BurnEntities_ours)->Name("BM_BurnEntities/ours")->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The image is deactivated while the host still exists, and the folder goes last because the
    // open drawing and its scan live there. The host is null when setup failed before creating it.
    Session& s = benchSession();
    if (s.host) {
        IsmDeactivate();
        s.host.reset();
    }
    BridgeResetState();
    if (!s.folder.empty()) std::system(("rm -rf '" + s.folder + "'").c_str());
    return 0;
}
