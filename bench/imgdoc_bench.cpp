/*
 * imgdoc_bench.cpp - twenty bitonal A0 drawings (G4 TIFF, 400 dpi) into one PDF, the
 * images-to-PDF program's routines beside libtiff's tiff2pdf on the same pictures.
 *
 *   BM_ImagesToPdf/ours            OpenPdfDocument, AddImagePage for each file, FinishPdfDocument
 *   BM_ImagesToPdf/tiff2pdf        the tiff2pdf program on one multi-page TIFF of the same pages
 *   BM_ImagesToPdf/tiff2pdf_start  the same on a TIFF of one small page: the part of the row
 *                                  above that is starting a shell and the program
 *
 * The files are written once at start-up (pages of makeA0Page with seeds 1 to 20), the
 * multi-page file for tiff2pdf by tiffcp outside the timing. Ours runs in this process,
 * tiff2pdf as a process of its own, whose start is some milliseconds of a run of some twenty:
 * the last row says how many, for a ratio of the work alone.
 * Counters: pixels per second and the PDF's size in bytes.
 */
#include "a0page.h"
#include "imgdoc.h"
#include "pagegen.h"

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kPages = 20;

struct Files {
    std::string folder;
    std::vector<std::string> tiffs;
    std::string multi;
    std::string small; // one page of 200 x 300 pixels
    bool ok = false;
};

const Files& files() {
    static Files f = [] {
        Files out;
        char tmpl[] = "/tmp/imgdoc_bench_XXXXXX";
        if (!mkdtemp(tmpl)) return out;
        out.folder = tmpl;
        std::string list;
        for (int i = 1; i <= kPages; ++i) {
            std::string path = out.folder + "/page" + std::to_string(i) + ".tif";
            std::string error;
            if (!pgWriteTiff(makeA0Page((uint32_t)i), 400, path, &error)) return out;
            out.tiffs.push_back(path);
            list += " '" + path + "'";
        }
        out.small = out.folder + "/small.tif";
        std::string error;
        if (!pgWriteTiff(makeA0Page(1, 200, 300), 400, out.small, &error)) return out;
        out.multi = out.folder + "/all.tif";
        out.ok = std::system(("tiffcp" + list + " '" + out.multi + "'").c_str()) == 0;
        return out;
    }();
    return f;
}

long long fileSize(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

// The last run's PDF goes outside the timing: truncating a file whose pages are still being
// written back makes the file system write them first (some 20 to 30 ms for 30 MB), a cost of
// the run before, not of the writer.
void dropOutput(benchmark::State& state, const std::string& pdf) {
    state.PauseTiming();
    ::unlink(pdf.c_str());
    state.ResumeTiming();
}

void setCounters(benchmark::State& state, const std::string& pdf) {
    state.counters["pixels/s"] =
        benchmark::Counter((double)A0_ROWS * A0_COLUMNS * kPages * (double)state.iterations(),
                           benchmark::Counter::kIsRate);
    state.counters["pdf_bytes"] = (double)fileSize(pdf);
}

void BM_ImagesToPdf_ours(benchmark::State& state) {
    const Files& f = files();
    if (!f.ok) return state.SkipWithError("the A0 files could not be written");
    std::string pdf = f.folder + "/ours.pdf";
    std::wstring wpdf(pdf.begin(), pdf.end());
    std::vector<std::wstring> images;
    for (const std::string& t : f.tiffs)
        images.emplace_back(t.begin(), t.end());
    for (auto _ : state) {
        dropOutput(state, pdf);
        if (!OpenPdfDocument(wpdf, L"bench")) return state.SkipWithError("no document");
        int pages = 0;
        for (const std::wstring& image : images)
            pages += AddImagePage(image) == 0;
        FinishPdfDocument(pages);
        if (pages != kPages) return state.SkipWithError("a page failed");
    }
    setCounters(state, pdf);
}

void runTiff2pdf(benchmark::State& state, const std::string& tiff, const std::string& pdf) {
    std::string cmd = "tiff2pdf -o '" + pdf + "' '" + tiff + "'";
    for (auto _ : state) {
        dropOutput(state, pdf);
        if (std::system(cmd.c_str()) != 0) return state.SkipWithError("tiff2pdf failed");
    }
}

void BM_ImagesToPdf_tiff2pdf(benchmark::State& state) {
    const Files& f = files();
    if (!f.ok) return state.SkipWithError("the A0 files could not be written");
    std::string pdf = f.folder + "/tiff2pdf.pdf";
    runTiff2pdf(state, f.multi, pdf);
    setCounters(state, pdf);
}

void BM_ImagesToPdf_tiff2pdfStart(benchmark::State& state) {
    const Files& f = files();
    if (!f.ok) return state.SkipWithError("the A0 files could not be written");
    runTiff2pdf(state, f.small, f.folder + "/small.pdf");
}

BENCHMARK(BM_ImagesToPdf_ours)
    ->Name("BM_ImagesToPdf/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ImagesToPdf_tiff2pdf)
    ->Name("BM_ImagesToPdf/tiff2pdf")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ImagesToPdf_tiff2pdfStart)
    ->Name("BM_ImagesToPdf/tiff2pdf_start")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!files().folder.empty()) std::system(("rm -rf '" + files().folder + "'").c_str());
    return 0;
}
