/*
 * ccitt_bench.cpp - G4 and G3 (one-dimensional) coding of the A0 drawing, ours beside
 * libtiff's CCITT codec on the same rows in the same run.
 *
 *   BM_G4Decode/ours, BM_G4Decode/ours_packed, BM_G4Decode/libtiff, BM_G4Encode/ours,
 *   BM_G4Encode/libtiff, and the same four for G3.
 *
 * Each side gets the rows in its own native form: ours codes from and decodes to run lists
 * (what every rio caller exchanges), libtiff from and to packed rows (its scanline API).
 * /ours_packed adds the expansion of our decoded runs into packed rows, for a like-for-like
 * view.  libtiff works on an in-memory TIFF (TIFFClientOpen), so no side touches a disk.
 * Rates are pixels per second.
 */
#include "a0page.h"
#include "pagetiff.h"
#include "ccitt.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstring>
#include <vector>

namespace {

/* ---- the page in both forms ---- */

struct Runs {
    std::vector<int32_t> values; /* every row's runs with its (-1, -1), rows back to back */
    std::vector<size_t> start;   /* offset of each row */
};

// Built on the first call and shared by every benchmark afterwards.
const PackedPage& page() {
    static PackedPage p = makeA0Page();
    return p;
}

// Turns each packed row into pairs of black start and end, the end exclusive. A row beginning
// 00111000 and otherwise white becomes 2, 5, -1, -1; an all-white row is just -1, -1.
const Runs& pageRuns() {
    static Runs r = [] {
        Runs out;
        const PackedPage& p = page();
        out.values.reserve(size_t(p.rows) * 64);
        for (int y = 0; y < p.rows; ++y) {
            // An offset rather than a pointer, because values may move as it grows.
            out.start.push_back(out.values.size());
            const uint8_t* row = p.row(y);
            int x = 0;
            while (x < p.columns) {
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
        return out;
    }();
    return r;
}

/* ---- our side ---- */

struct VectorOutput {
    std::vector<uint8_t> bytes;
    size_t used = 0;
    CcittOutput out{};
    // Doubles the buffer when called by way of out. The write position is saved as an offset
    // first, since resize can move the bytes, and both cursor and end are then set again from the
    // new address.
    static int drain(CcittOutput* o) {
        VectorOutput* v = static_cast<VectorOutput*>(o->context);
        v->used = size_t(o->cursor - v->bytes.data());
        v->bytes.resize(v->bytes.size() * 2);
        o->cursor = v->bytes.data() + v->used;
        o->end = v->bytes.data() + v->bytes.size();
        return 1;
    }
    // Points out at the start of the buffer, keeping one that is already there. The buffer must
    // not be empty, because doubling zero would never make room. out.context holds this object's
    // address, so the object must stay in place once reset has run.
    void reset() {
        if (bytes.empty()) bytes.resize(1 << 20);
        out = {bytes.data(), bytes.data() + bytes.size(), drain, this};
    }
    // The coded length comes from the cursor; bytes.size() is the capacity, which is usually
    // larger.
    size_t size() const { return size_t(out.cursor - bytes.data()); }
};

// An all-white row. G4 codes each row against the one above, and the first row is coded against an
// imaginary white one.
const int32_t kEmptyRow[2] = {-1, -1};

std::vector<uint8_t> oursEncode(bool g4) {
    const PackedPage& p = page();
    // These are the shared run lists, not a copy, so any change made through r would be seen by
    // every later user of pageRuns().
    Runs& r = const_cast<Runs&>(pageRuns());
    CcittState st{};
    st.freeBit = 31;
    VectorOutput vo;
    vo.reset();
    const int32_t* ref = kEmptyRow;
    for (int y = 0; y < p.rows; ++y) {
        int32_t* row = r.values.data() + r.start[size_t(y)];
        if (g4)
            ccittEncodeG4(&st, &vo.out, p.columns, ref, row);
        else
            ccittEncodeG3(&st, &vo.out, p.columns, row, y == 0);
        // The row just coded is the reference for the next; only the G4 branch uses it.
        ref = row;
    }
    // Closes the data with the end marker of its scheme, EOFB for G4 and RTC for G3.
    if (g4)
        ccittEncodeG4Eofb(&st, &vo.out);
    else
        ccittEncodeG3Rtc(&st, &vo.out);
    return std::vector<uint8_t>(vo.bytes.data(), vo.bytes.data() + vo.size());
}

/* Decodes the whole body; with packed, also expands every row into packed bits. */
int oursDecode(const std::vector<uint8_t>& body, bool g4, uint8_t* packed) {
    const PackedPage& p = page();
    CcittState st{};
    st.freeBit = 31;
    CcittInput in = {body.data(), body.data() + body.size(), nullptr, nullptr};
    // Filled with -1, so prev reads as an all-white row when the first G4 row is decoded. The row
    // pointers start two entries in, leaving two -1 entries in front of each row.
    std::vector<int32_t> a(size_t(ccittRowCapacity(p.columns)) + 4, -1);
    std::vector<int32_t> b(a.size(), -1);
    int32_t* cur = a.data() + 2;
    int32_t* prev = b.data() + 2;
    int warning = 0, rows = 0;
    const int stride = p.stride;
    for (;; ++rows) {
        int s = g4 ? ccittDecodeG4(&st, &in, p.columns, prev, cur)
                   : ccittDecodeG3(&st, &in, p.columns, cur, &warning);
        // A nonzero result ends the loop before rows is advanced, so the count returned covers
        // only rows that decoded.
        if (s) break;
        if (packed) {
            uint8_t* row = packed + size_t(rows) * stride;
            // The runs are ORed in and the caller reuses its buffer between iterations, so old
            // pixels must go first.
            std::memset(row, 0, size_t(stride));
            for (int i = 0; cur[i] >= 0; i += 2) {
                int x0 = cur[i], x1 = cur[i + 1];
                // x1 is exclusive, so the last black pixel is x1 - 1. For the run 3 to 18, b0 = 0
                // and b1 = 2, m0 = 0x1F and m1 = 0xC0, with byte 1 filled whole in between.
                int b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
                uint8_t m0 = uint8_t(0xFF >> (x0 & 7)), m1 = uint8_t(0xFF << (7 - ((x1 - 1) & 7)));
                if (b0 == b1) {
                    // Both ends fall in one byte, so only the bits in both masks are black: the
                    // run 2 to 5 gives 0x3F & 0xF8 = 0x38.
                    row[b0] |= m0 & m1;
                } else {
                    row[b0] |= m0;
                    std::memset(row + b0 + 1, 0xFF, size_t(b1 - b0 - 1));
                    row[b1] |= m1;
                }
            }
        }
        // Makes the new row the G4 reference without copying it; the older buffer is overwritten
        // next.
        std::swap(cur, prev);
    }
    return rows;
}

/* ---- libtiff side: a TIFF in memory ---- */

struct MemFile {
    std::vector<uint8_t> data;
    toff_t pos = 0;
};

// Returns fewer bytes than asked for near the end of the data, and 0 at or past it.
tsize_t memRead(thandle_t h, tdata_t buf, tsize_t n) {
    MemFile* f = static_cast<MemFile*>(h);
    if (f->pos >= f->data.size()) return 0;
    size_t k = std::min(size_t(n), f->data.size() - size_t(f->pos));
    std::memcpy(buf, f->data.data() + f->pos, k);
    f->pos += k;
    return tsize_t(k);
}
// Overwrites in place and grows the vector only when the write runs past its end, so libtiff can
// go back and patch offsets it wrote earlier.
tsize_t memWrite(thandle_t h, tdata_t buf, tsize_t n) {
    MemFile* f = static_cast<MemFile*>(h);
    if (f->pos + size_t(n) > f->data.size()) f->data.resize(size_t(f->pos) + size_t(n));
    std::memcpy(f->data.data() + f->pos, buf, size_t(n));
    f->pos += toff_t(n);
    return n;
}
// Only moves the position. Seeking past the end is allowed; a later write there extends the data,
// and resize fills the gap with zeros.
toff_t memSeek(thandle_t h, toff_t off, int whence) {
    MemFile* f = static_cast<MemFile*>(h);
    if (whence == SEEK_SET) f->pos = off;
    if (whence == SEEK_CUR) f->pos += off;
    if (whence == SEEK_END) f->pos = f->data.size() + off;
    return f->pos;
}
// Nothing to release: the bytes belong to the MemFile, which outlives the TIFF handle.
int memClose(thandle_t) {
    return 0;
}
toff_t memSize(thandle_t h) {
    return static_cast<MemFile*>(h)->data.size();
}
// Returning 0 tells libtiff that the file cannot be mapped, so it reads through memRead instead.
int memMap(thandle_t, tdata_t*, toff_t*) {
    return 0;
}
void memUnmap(thandle_t, tdata_t, toff_t) {}

// The handle keeps the address of f, so f must stay in place until TIFFClose. Rewinding here lets
// one MemFile be opened again and again, as decodeLibtiff does.
TIFF* memOpen(MemFile& f, const char* mode) {
    f.pos = 0;
    return TIFFClientOpen("page", mode, &f, memRead, memWrite, memSeek, memClose, memSize, memMap,
                          memUnmap);
}

void setFields(TIFF* t, bool g4) {
    setPageFields(t, page(), g4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTFAX3);
    // Without the two-dimensional flag the G3 coding is one-dimensional. libtiff knows this tag
    // only once a G3 codec is selected, so it is set after the compression.
    if (!g4) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, uint32_t(GROUP3OPT_FILLBITS));
}

/* libtiff codes the page; returns the TIFF in memory. */
MemFile libtiffEncode(bool g4) {
    const PackedPage& p = page();
    MemFile f;
    TIFF* t = memOpen(f, "w");
    setFields(t, g4);
    for (int y = 0; y < p.rows; ++y)
        TIFFWriteScanline(t, const_cast<uint8_t*>(p.row(y)), uint32_t(y), 0);
    // Closing writes out what is still buffered and the directory, so f is a complete TIFF only
    // after this.
    TIFFClose(t);
    return f;
}

/* A TIFF holding our body as its one strip, for libtiff to decode. */
MemFile wrap(const std::vector<uint8_t>& body, bool g4) {
    MemFile f;
    TIFF* t = memOpen(f, "w");
    setFields(t, g4);
    // The raw call stores the coded bytes without passing them through libtiff's own encoder.
    TIFFWriteRawStrip(t, 0, const_cast<uint8_t*>(body.data()), tmsize_t(body.size()));
    TIFFClose(t);
    return f;
}

const std::vector<uint8_t>& body(bool g4) {
    // The first call codes the page both ways, whichever is asked for; index 0 is G3 and index 1
    // is G4.
    static std::vector<uint8_t> b[2] = {oursEncode(false), oursEncode(true)};
    return b[g4];
}

void setRate(benchmark::State& state) {
    const PackedPage& p = page();
    // One item is one pixel. The page has 247,980,656 of them, so nine iterations would already
    // overflow 32 bits; the cast comes first to make the whole product 64-bit.
    state.SetItemsProcessed(int64_t(state.iterations()) * p.rows * p.columns);
}

void decodeOurs(benchmark::State& state, bool g4, bool packed) {
    // Fetched before the loop, so coding the body is not timed.
    const std::vector<uint8_t>& b = body(g4);
    std::vector<uint8_t> out(packed ? page().bits.size() : 0);
    for (auto _ : state) {
        int rows = oursDecode(b, g4, packed ? out.data() : nullptr);
        benchmark::DoNotOptimize(rows);
        // Keeps a decode that stopped early from passing as a fast one. Only the number of rows is
        // checked, not their pixels.
        if (rows != page().rows) state.SkipWithError("our decoder lost rows");
    }
    setRate(state);
}

void decodeLibtiff(benchmark::State& state, bool g4) {
    // libtiff is given the body our encoder made, so both decoders work on the same coded bytes.
    MemFile f = wrap(body(g4), g4);
    std::vector<uint8_t> out(page().bits.size());
    // Applies to the whole process and stays in force for the benchmarks that run later.
    TIFFSetWarningHandler(nullptr);
    for (auto _ : state) {
        TIFF* t = memOpen(f, "r");
        // Opening and closing the in-memory TIFF are timed along with this call, which decodes the
        // whole strip into packed rows.
        tmsize_t n = TIFFReadEncodedStrip(t, 0, out.data(), tmsize_t(out.size()));
        TIFFClose(t);
        if (n != tmsize_t(out.size())) state.SkipWithError("libtiff could not decode");
        benchmark::DoNotOptimize(out.data());
    }
    setRate(state);
}

void encodeOurs(benchmark::State& state, bool g4) {
    for (auto _ : state) {
        // The time includes growing the output buffer and the final copy to its exact size.
        std::vector<uint8_t> b = oursEncode(g4);
        benchmark::DoNotOptimize(b.data());
    }
    setRate(state);
}

void encodeLibtiff(benchmark::State& state, bool g4) {
    for (auto _ : state) {
        // Each iteration starts from an empty MemFile, so growing it and writing the TIFF
        // structure are part of the time.
        MemFile f = libtiffEncode(g4);
        benchmark::DoNotOptimize(f.data.data());
    }
    setRate(state);
}

} // namespace

// The captured arguments are g4 and then packed; Name replaces the label made from the function
// and case names.
BENCHMARK_CAPTURE(decodeOurs, g4, true, false)
    ->Name("BM_G4Decode/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeOurs, g4p, true, true)
    ->Name("BM_G4Decode/ours_packed")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeLibtiff, g4, true)
    ->Name("BM_G4Decode/libtiff")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encodeOurs, g4, true)->Name("BM_G4Encode/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encodeLibtiff, g4, true)
    ->Name("BM_G4Encode/libtiff")
    ->Unit(benchmark::kMillisecond);
// The G3 set runs the same functions with g4 false.
BENCHMARK_CAPTURE(decodeOurs, g3, false, false)
    ->Name("BM_G3Decode/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeOurs, g3p, false, true)
    ->Name("BM_G3Decode/ours_packed")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeLibtiff, g3, false)
    ->Name("BM_G3Decode/libtiff")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encodeOurs, g3, false)->Name("BM_G3Encode/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(encodeLibtiff, g3, false)
    ->Name("BM_G3Encode/libtiff")
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
