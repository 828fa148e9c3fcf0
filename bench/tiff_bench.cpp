/*
 * tiff_bench.cpp - reading and writing the A0 drawing as a G4 TIFF in one strip, ours beside
 * libtiff in the same run.
 *
 *   BM_TiffG4Read/ours, BM_TiffG4Read/libtiff, BM_TiffG4Write/ours, BM_TiffG4Write/libtiff
 *
 * Both sides work on real files (temporary files in the page cache) through their public
 * interfaces: ours rioOpenRead / rioReadRasterSline and rioOpenWrite / rioWriteRasterSline
 * with run lists, libtiff TIFFReadScanline and TIFFWriteScanline with packed rows, each in its
 * native row form.  Both read the same file, written once by libtiff.  Rates are pixels per
 * second.
 */
#include "a0page.h"
#include "pagetiff.h"
#include "rio_internal.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

const PackedPage& page() {
    static PackedPage p = makeA0Page();
    return p;
}

/* Every row's runs with its end marker, rows back to back. */
struct PageRuns {
    std::vector<int32_t> values;
    std::vector<size_t> start;
};

const PageRuns& pageRuns() {
    static PageRuns r = [] {
        PageRuns out;
        const PackedPage& p = page();
        for (int y = 0; y < p.rows; ++y) {
            out.start.push_back(out.values.size());
            const uint8_t* row = p.row(y);
            for (int x = 0; x < p.columns;) {
                while (x < p.columns && !((row[x >> 3] >> (7 - (x & 7))) & 1))
                    ++x;
                if (x >= p.columns) break;
                int s = x;
                while (x < p.columns && ((row[x >> 3] >> (7 - (x & 7))) & 1))
                    ++x;
                out.values.push_back(s);
                out.values.push_back(x);
            }
            out.values.push_back(-1);
            out.values.push_back(-1);
        }
        out.start.push_back(out.values.size());
        return out;
    }();
    return r;
}

/* One level of the work heap for the whole run, so that no timed loop creates it. */
void ensureHeap() {
    if (!rastHeap) workHeapEnter();
}

void setFields(TIFF* t) {
    setPageFields(t, page(), COMPRESSION_CCITTFAX4);
}

/* libtiff writes the page into the open file f. */
bool libtiffWrite(FILE* f) {
    const PackedPage& p = page();
    rewind(f);
    TIFF* t = TIFFFdOpen(dup(fileno(f)), "tmp", "w");
    if (!t) return false;
    setFields(t);
    std::vector<uint8_t> row(size_t(p.stride));
    bool ok = true;
    for (int y = 0; y < p.rows && ok; ++y) {
        memcpy(row.data(), p.row(y), size_t(p.stride));
        ok = TIFFWriteScanline(t, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(t);
    return ok;
}

/* The G4 file both readers read. */
FILE* sharedFile() {
    static FILE* f = [] {
        FILE* g = tmpfile();
        if (g && !libtiffWrite(g)) {
            fclose(g);
            g = nullptr;
        }
        return g;
    }();
    return f;
}

void readOurs(benchmark::State& state) {
    ensureHeap();
    FILE* f = sharedFile();
    const PackedPage& p = page();
    if (!f) return state.SkipWithError("no file");
    for (auto _ : state) {
        rewind(f);
        Stream* s = rioOpenStream(f, "r");
        int status = 0;
        RCB* rcb = rioOpenRead(s, RIO_FMT_DETECT, &status, nullptr);
        int rows = 0;
        while (rcb && rioReadRasterSline(rcb)) {
            rioSwapRasterSlines(rcb);
            ++rows;
        }
        rioClose(rcb);
        rioCloseStream(s);
        if (rows != p.rows) return state.SkipWithError("short read");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * p.rows * p.columns);
}

void readLibtiff(benchmark::State& state) {
    FILE* f = sharedFile();
    const PackedPage& p = page();
    if (!f) return state.SkipWithError("no file");
    std::vector<uint8_t> row(size_t(p.stride));
    for (auto _ : state) {
        rewind(f);
        TIFF* t = TIFFFdOpen(dup(fileno(f)), "tmp", "r");
        int rows = 0;
        while (t && rows < p.rows && TIFFReadScanline(t, row.data(), uint32_t(rows), 0) >= 0)
            ++rows;
        if (t) TIFFClose(t);
        if (rows != p.rows) return state.SkipWithError("short read");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * p.rows * p.columns);
}

void writeOurs(benchmark::State& state) {
    ensureHeap();
    const PackedPage& p = page();
    const PageRuns& r = pageRuns();
    FILE* f = tmpfile();
    if (!f) return state.SkipWithError("no file");
    for (auto _ : state) {
        rewind(f);
        Stream* s = rioOpenStream(f, "w");
        int status = 0;
        RCB* rcb = rioOpenWrite(s, p.columns, p.rows, RIO_FMT_TIFF, &status, nullptr);
        for (int y = 0; rcb && y < p.rows; ++y) {
            size_t n = r.start[size_t(y) + 1] - r.start[size_t(y)];
            memcpy(rioGetRasterSline(rcb), r.values.data() + r.start[size_t(y)], n * 4);
            rioWriteRasterSline(rcb);
            rioSwapRasterSlines(rcb);
        }
        int closed = rioClose(rcb);
        if (!rioCloseStream(s) || !rcb || closed != 0) return state.SkipWithError("write failed");
    }
    fclose(f);
    state.SetItemsProcessed(int64_t(state.iterations()) * p.rows * p.columns);
}

void writeLibtiff(benchmark::State& state) {
    const PackedPage& p = page();
    FILE* f = tmpfile();
    if (!f) return state.SkipWithError("no file");
    for (auto _ : state)
        if (!libtiffWrite(f)) return state.SkipWithError("write failed");
    fclose(f);
    state.SetItemsProcessed(int64_t(state.iterations()) * p.rows * p.columns);
}

} // namespace

BENCHMARK(readOurs)->Name("BM_TiffG4Read/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(readLibtiff)->Name("BM_TiffG4Read/libtiff")->Unit(benchmark::kMillisecond);
BENCHMARK(writeOurs)->Name("BM_TiffG4Write/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(writeLibtiff)->Name("BM_TiffG4Write/libtiff")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
