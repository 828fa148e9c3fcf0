/*
 * pixmill_bench.cpp - the picture core beside its peers on two A0 drawings at 400 dpi.
 *
 *   BM_Xor, BM_Or, BM_AndNot, BM_Invert, BM_Copy (each /ours and /leptonica; the booleans count
 *   the share of slots that hold a stored tile in either operand, which bounds what the tile
 *   method saves, and the share of the peer's memory traffic that the tiles move; beside them
 *   /tile_bound, the bare word work on the same tiles, and /packed_bound, the same words over
 *   the packed pages as plain streams; /ours_beside runs ours after peer passes and times the
 *   peer, the bare word work and the stream beside every iteration, and reports the ratios
 *   x_leptonica, x_tile_bound and x_stream, which hold under load),
 *   BM_Memory/ours with the bytes our picture holds against the packed one-bit size,
 *   BM_FitDisplay (the page shown on 1600 x 1132 through the bitmap callback, beside
 *   pixScaleToSize), BM_Reduce2 (scaling by 0.5, beside the 2x rank-1 cascade), BM_ImportG4
 *   (a G4 TIFF read into a picture, beside libtiff decoding the same file to rows; both sides
 *   open the file and read its header in every iteration), BM_ImportG4Text (the same on A0
 *   running text at 400 dpi) and
 *   BM_ClosestBlack (the black pixel nearest a point 10 pixels from ink, beside the full scan
 *   of every row that the search used to make, kept here as the reference).
 *
 * Both sides get the same packed rows (makeA0Page, seeds 1 and 2).  Each benchmark works
 * on its own copies of both operands, made before timing, so one operation's result never
 * feeds another's.  Freed memory stays with the allocator (mallopt below) and every benchmark
 * warms up first, so no timed loop pays for the first touch of fresh pages; results made
 * inside the loop are freed with the clock stopped.
 * Bytes processed are counted as the packed size of one page per iteration on both sides.
 */
#include <benchmark/benchmark.h>

#include <allheaders.h>
#include <malloc.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "a0page.h"
#include "pagepix.h"
#include "pagegen.h"
#include "pagetiff.h"
#include "rast.h"
#include "rastio.h"
#include "tpicture.h"
#include "tpinternal.h"
#include "tpxform.h"

namespace {

struct Pages {
    PackedPage a, b;
    TPicture* ours[2] = {nullptr, nullptr};
    PIX* lept[2] = {nullptr, nullptr};
};

long long countOurs(const TPicture* p) {
    long long n = 0;
    for (uint32_t r = 0; r < p->rows; r++) {
        for (uint32_t c = 0; c < p->tileColumns; c++) {
            TileSlot s = p->rowTable[r / 32][c];
            uint32_t w = SlotIsWhite(s)   ? 0
                         : SlotIsBlack(s) ? 0xFFFFFFFFu
                                          : SlotTile(s)->words[r % 32];
            uint32_t cut = p->columns - c * 32;
            if (cut < 32) w &= ~PixelMaskTable[cut];
            n += __builtin_popcount(w);
        }
    }
    return n;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "pixmill_bench: %s\n", what);
    std::exit(1);
}

Pages& pages() {
    static Pages* p = [] {
        /* Freed blocks stay in the allocator's heap and are handed out again without new pages. */
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        if (!rastHeapEnter()) fail("no work heap");
        auto* pg = new Pages;
        pg->a = makeA0Page(1);
        pg->b = makeA0Page(2);
        pg->ours[0] = oursFromPage(pg->a);
        pg->ours[1] = oursFromPage(pg->b);
        pg->lept[0] = leptFromPage(pg->a);
        pg->lept[1] = leptFromPage(pg->b);
        if (!pg->ours[0] || !pg->ours[1]) fail("out of memory building the pages");
        // both sides must hold the same drawing
        for (int i = 0; i < 2; i++) {
            l_int32 count = 0;
            pixCountPixels(pg->lept[i], &count, nullptr);
            if (count != countOurs(pg->ours[i]) || count != countBlack(i ? pg->b : pg->a))
                fail("a page differs between the two sides");
        }
        return pg;
    }();
    return *p;
}

int64_t packedBytes() {
    return (int64_t)pages().a.rows * pages().a.stride;
}

using OursOp = int (*)(TPicture*, TPicture*, int32_t);
using LeptOp = PIX* (*)(PIX*, PIX*, PIX*);

/* The bare word work of the tile method on settled operands: both slot arrays walked once and
 * every pair of stored tiles combined in place with the picture core's own word routine, both
 * lines of the tiles 32 slots ahead asked for as the operation does.  No table, no margin, no
 * recording, no tile taken or freed: what is left when everything the operation decides is
 * taken away. */
template <TileWordOp Word> void slotWords(TPicture* d, const TPicture* s) {
    constexpr uint32_t ahead = 32;
    TileSlot* to = TPictureSlots(d);
    const TileSlot* from = TPictureSlots(s);
    uint32_t n = d->tileCount;
    for (uint32_t i = 0; i < n; i++) {
        if (i + ahead < n) {
            TileSlot a = SlotBase(from[i + ahead]), b = SlotBase(to[i + ahead]);
            __builtin_prefetch(reinterpret_cast<const char*>(a));
            __builtin_prefetch(reinterpret_cast<const char*>(a + 64));
            __builtin_prefetch(reinterpret_cast<const char*>(b), 1);
            __builtin_prefetch(reinterpret_cast<const char*>(b + 64), 1);
        }
        TileSlot a = SlotBase(to[i]), b = SlotBase(from[i]);
        if (SlotIsTile(a) && SlotIsTile(b)) tpTileOp<Word>(SlotTile(a), SlotTile(b));
    }
}

/* The same word routine over n tiles' worth of two packed pages, one stream each. */
template <TileWordOp Word> void streamWords(TPictureTile* to, const TPictureTile* from, size_t n) {
    for (size_t i = 0; i < n; i++)
        tpTileOp<Word>(to + i, from + i);
}

/* One boolean operation on both sides, and its bare word work. */
struct BoolCase {
    OursOp ours;
    LeptOp lept;
    void (*words)(TPicture*, const TPicture*);
    void (*stream)(TPictureTile*, const TPictureTile*, size_t);
};

const BoolCase kXor{TPictureXorTPicture, pixXor, slotWords<TILE_OP_XOR>, streamWords<TILE_OP_XOR>};
const BoolCase kOr{TPictureOrTPicture, pixOr, slotWords<TILE_OP_OR>, streamWords<TILE_OP_OR>};
const BoolCase kAndNot{TPictureAndNotTPicture, pixSubtract, slotWords<TILE_OP_ANDNOT>,
                       streamWords<TILE_OP_ANDNOT>};

/* Slots where either operand holds a stored tile: the work the tile method cannot skip. */
double mixedShare(const TPicture* a, const TPicture* b) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < a->tileCount; i++)
        n += SlotIsTile(TPictureSlots(a)[i]) || SlotIsTile(TPictureSlots(b)[i]);
    return (double)n / a->tileCount;
}

/* Stored tiles of a picture. */
uint32_t storedTiles(const TPicture* p) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < p->tileCount; i++)
        n += SlotIsTile(TPictureSlots(p)[i]);
    return n;
}

/* The thread's CPU seconds, the clock of the benchmarks' CPU column. */
double cpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* Both operands of a boolean benchmark, settled: the operation has run twice, so that every
 * tile it makes exists and the timed calls take or free none (XOR flips between two states
 * of the same tiles, OR and AND-NOT repeat themselves). */
struct Settled {
    TPicture* d;
    TPicture* s;

    explicit Settled(const BoolCase& op)
        : d(CopyTPicture(pages().ours[0])), s(CopyTPicture(pages().ours[1])) {
        if (!d || !s || !op.ours(d, s, 0) || !op.ours(d, s, 0)) fail("no settled operands");
    }
    ~Settled() {
        FreeTPicture(d);
        FreeTPicture(s);
    }
    /* The stored tile pairs the operation meets: all its word work. */
    uint32_t pairs() const {
        uint32_t n = 0;
        for (uint32_t i = 0; i < d->tileCount; i++)
            n += SlotIsTile(TPictureSlots(d)[i]) && SlotIsTile(TPictureSlots(s)[i]);
        return n;
    }
    void wordsOnly(const BoolCase& op) const {
        op.words(d, s);
        benchmark::ClobberMemory();
    }
};

/* Ours, the call repeated on settled operands (each iteration finds part of the last one's
 * tiles still in cache, as the peer's benchmark does its page). */
void oursBinary(benchmark::State& state, const BoolCase& op) {
    Settled pair(op);
    uint32_t made = storedTiles(pair.d);
    for (auto _ : state) {
        op.ours(pair.d, pair.s, 0);
        benchmark::ClobberMemory();
    }
    if (storedTiles(pair.d) != made) state.SkipWithError("the timed loop made or freed tiles");
    state.SetBytesProcessed(state.iterations() * packedBytes());
    state.counters["mixed_share"] = mixedShare(pages().ours[0], pages().ours[1]);
    state.counters["d_tiles"] = made;
    state.counters["d_back_jumps"] = TPictureBackwardTiles(pair.d);
    state.counters["s_back_jumps"] = TPictureBackwardTiles(pair.s);
    /* The bytes the operation moves (the met destination tiles read and written, the source
     * tiles read, both slot arrays read) against the packed peer's three page passes. */
    state.counters["traffic_share"] =
        (384.0 * pair.pairs() + 16.0 * pair.d->tileCount) / (3.0 * (double)packedBytes());
}

/* Ours once more, each call after a peer pass (so with nothing of its own in cache, as an
 * operation meets two pictures after other work), with three yardsticks timed beside every
 * iteration with the clock stopped, each also after a peer pass, so that their ratios hold
 * while the machine's load changes (ours is bound by memory and suffers more from other work
 * on the machine than the peer's word loop does): x_leptonica is the peer's time over ours
 * (the speed-up), x_tile_bound ours over the bare word work on the same tiles, x_stream the
 * peer's time over the plain stream of the packed pages (the most any pass over the packed
 * page could gain over the peer). */
void oursBeside(benchmark::State& state, const BoolCase& op) {
    Settled pair(op);
    PIX* peer = pixCopy(nullptr, pages().lept[0]);
    std::vector<uint8_t> packed = pages().a.bits;
    size_t packedTiles = packed.size() / sizeof(TPictureTile);
    double own = 0, lept = 0, bound = 0, stream = 0;
    int peerPasses = 0;
    auto peerPass = [&] {
        double t0 = cpuSeconds();
        op.lept(peer, peer, pages().lept[1]);
        benchmark::ClobberMemory();
        lept += cpuSeconds() - t0;
        peerPasses++;
    };
    for (auto _ : state) {
        state.PauseTiming();
        peerPass();
        double t0 = cpuSeconds();
        pair.wordsOnly(op);
        bound += cpuSeconds() - t0;
        peerPass();
        t0 = cpuSeconds();
        op.stream(reinterpret_cast<TPictureTile*>(packed.data()),
                  reinterpret_cast<const TPictureTile*>(pages().b.bits.data()), packedTiles);
        benchmark::ClobberMemory();
        stream += cpuSeconds() - t0;
        peerPass();
        state.ResumeTiming();
        t0 = cpuSeconds();
        op.ours(pair.d, pair.s, 0);
        benchmark::ClobberMemory();
        own += cpuSeconds() - t0;
    }
    state.SetBytesProcessed(state.iterations() * packedBytes());
    if (own > 0 && bound > 0 && stream > 0) {
        double peerTime = lept / peerPasses * (double)state.iterations();
        state.counters["x_leptonica"] = peerTime / own;
        state.counters["x_tile_bound"] = own / bound;
        state.counters["x_stream"] = peerTime / stream;
    }
    pixDestroy(&peer);
}

void leptBinary(benchmark::State& state, const BoolCase& op) {
    PIX* d = pixCopy(nullptr, pages().lept[0]);
    PIX* s = pages().lept[1];
    for (auto _ : state) {
        op.lept(d, d, s);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * packedBytes());
    pixDestroy(&d);
}

/* The bare word work of the tile method on its own (slotWords). */
void tileBound(benchmark::State& state, const BoolCase& op) {
    Settled pair(op);
    for (auto _ : state)
        pair.wordsOnly(op);
    state.SetBytesProcessed(state.iterations() * packedBytes());
    state.counters["pairs"] = pair.pairs();
}

/* The same word routine over the two packed pages end to end, as one stream each: what a page
 * pass costs on this machine when nothing but memory limits it. */
void packedBound(benchmark::State& state, const BoolCase& op) {
    std::vector<uint8_t> d = pages().a.bits;
    const std::vector<uint8_t>& s = pages().b.bits;
    size_t tiles = d.size() / sizeof(TPictureTile);
    for (auto _ : state) {
        op.stream(reinterpret_cast<TPictureTile*>(d.data()),
                  reinterpret_cast<const TPictureTile*>(s.data()), tiles);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * packedBytes());
}

void oursInvert(benchmark::State& state) {
    TPicture* d = CopyTPicture(pages().ours[0]);
    for (auto _ : state) {
        NotTPicture(d);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * packedBytes());
    FreeTPicture(d);
}

void leptInvert(benchmark::State& state) {
    PIX* d = pixCopy(nullptr, pages().lept[0]);
    for (auto _ : state) {
        pixInvert(d, d);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * packedBytes());
    pixDestroy(&d);
}

void oursCopy(benchmark::State& state) {
    TPicture* page = pages().ours[0];
    for (auto _ : state) {
        TPicture* c = CopyTPicture(page);
        benchmark::DoNotOptimize(c);
        FreeTPicture(c);
    }
    state.SetBytesProcessed(state.iterations() * packedBytes());
}

void leptCopy(benchmark::State& state) {
    PIX* page = pages().lept[0];
    for (auto _ : state) {
        PIX* c = pixCopy(nullptr, page);
        benchmark::DoNotOptimize(c);
        pixDestroy(&c);
    }
    state.SetBytesProcessed(state.iterations() * packedBytes());
}

/* What the picture holds in its heap (header, slots, tile pages) against the packed size. */
void oursMemory(benchmark::State& state) {
    const TPicture* p = pages().ours[0];
    for (auto _ : state)
        benchmark::DoNotOptimize(p->tileCount);
    long long held = heapLiveBytes(p->tilePool.heap);
    int64_t stored = 0;
    for (uint32_t i = 0; i < p->tileCount; i++)
        stored += SlotIsTile(TPictureSlots(p)[i]);
    state.counters["picture_bytes"] = (double)held;
    state.counters["packed_bytes"] = (double)packedBytes();
    state.counters["ratio"] = (double)held / (double)packedBytes();
    state.counters["stored_tiles"] = (double)stored;
    state.counters["tiles"] = (double)p->tileCount;
}

/* ---- fit-to-screen display through the bitmap callback ---- */

constexpr int kScreenColumns = 1600, kScreenRows = 1132;
constexpr int kScreenWords = (kScreenColumns + 31) / 32;

/* The screen the display ORs its rows into, one row after another. */
struct Screen {
    std::vector<uint32_t> words = std::vector<uint32_t>((size_t)kScreenWords * (kScreenRows + 1));
    int row = 0;
};

uint32_t* nextScreenRow(void* user) {
    Screen* s = static_cast<Screen*>(user);
    return &s->words[(size_t)++s->row * kScreenWords];
}

void oursFitDisplay(benchmark::State& state) {
    TPicture* p = pages().ours[0];
    const GeoExtents all{0, 0, (double)p->columns, (double)p->rows};
    Screen screen;
    for (auto _ : state) {
        std::fill(screen.words.begin(), screen.words.end(), 0u);
        screen.row = 0;
        if (!rastDisplayImage(p, &screen, nullptr, nullptr, nullptr, nullptr, screen.words.data(),
                              nextScreenRow, 0, 0, kScreenColumns, kScreenRows, &all))
            return state.SkipWithError("display failed");
        benchmark::DoNotOptimize(screen.words.data());
    }
    state.SetBytesProcessed(state.iterations() * packedBytes());
}

void leptFitDisplay(benchmark::State& state) {
    PIX* page = pages().lept[0];
    for (auto _ : state) {
        PIX* screen = pixScaleToSize(page, kScreenColumns, kScreenRows);
        benchmark::DoNotOptimize(screen);
        state.PauseTiming();
        pixDestroy(&screen);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * packedBytes());
}

/* ---- reduction by 2 ---- */

void oursReduce2(benchmark::State& state) {
    TPicture* page = pages().ours[0];
    for (auto _ : state) {
        TPicture* half = rastScaleImage(page, 0.5, 0.5, 1);
        if (!half) return state.SkipWithError("scaling failed");
        benchmark::DoNotOptimize(half);
        state.PauseTiming();
        FreeTPicture(half);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * packedBytes());
}

void leptReduce2(benchmark::State& state) {
    PIX* page = pages().lept[0];
    for (auto _ : state) {
        PIX* half = pixReduceRankBinaryCascade(page, 1, 0, 0, 0);
        benchmark::DoNotOptimize(half);
        state.PauseTiming();
        pixDestroy(&half);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * packedBytes());
}

/* ---- a G4 TIFF into a picture ---- */

/* A0 running text at 400 dpi, portrait: the codes of a text page (many short changes and
 * horizontal codes) differ from those of the drawing. */
const PackedPage& textPage() {
    static PackedPage page = [] {
        PgSpec spec;
        spec.kind = PG_KIND_TEXT;
        spec.columns = A0_ROWS;
        spec.rows = A0_COLUMNS;
        spec.dpi = 400;
        spec.seed = 4;
        PgPage pg;
        std::string error;
        if (!pgMakePage(spec, &pg, &error)) fail(error.c_str());
        return pg.image;
    }();
    return page;
}

/* The page as a one-strip G4 TIFF written by libtiff into a temporary file (page cache). */
FILE* g4FileOf(const PackedPage& p) {
    FILE* g = tmpfile();
    TIFF* t = g ? TIFFFdOpen(dup(fileno(g)), "page", "w") : nullptr;
    if (!t) fail("no temporary TIFF");
    setPageFields(t, p, COMPRESSION_CCITTFAX4);
    std::vector<uint8_t> row((size_t)p.stride);
    for (int y = 0; y < p.rows; y++) {
        std::memcpy(row.data(), p.row(y), row.size());
        if (TIFFWriteScanline(t, row.data(), uint32_t(y), 0) < 0) fail("TIFF write failed");
    }
    TIFFClose(t);
    rewind(g);
    TPicture* q = ImportTPicture(g, 0, nullptr, nullptr, nullptr, nullptr);
    if (!q || countOurs(q) != countBlack(p)) fail("the G4 file does not read back");
    FreeTPicture(q);
    return g;
}

struct G4Page {
    const PackedPage* page;
    FILE* file;
};

const G4Page& drawingG4() {
    static G4Page g{&pages().a, g4FileOf(pages().a)};
    return g;
}

const G4Page& textG4() {
    pages(); /* the work heap and the allocator's settings */
    static G4Page g{&textPage(), g4FileOf(textPage())};
    return g;
}

using G4Source = const G4Page& (*)();

void oursImportG4(benchmark::State& state, G4Source source) {
    const G4Page& g = source();
    for (auto _ : state) {
        rewind(g.file);
        TPicture* q = ImportTPicture(g.file, 0, nullptr, nullptr, nullptr, nullptr);
        if (!q) return state.SkipWithError("import failed");
        state.PauseTiming();
        FreeTPicture(q);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)g.page->rows * g.page->stride);
}

void libtiffImportG4(benchmark::State& state, G4Source source) {
    const G4Page& g = source();
    const PackedPage& p = *g.page;
    std::vector<uint8_t> row((size_t)p.stride);
    for (auto _ : state) {
        rewind(g.file);
        TIFF* t = TIFFFdOpen(dup(fileno(g.file)), "page", "r");
        int rows = 0;
        while (t && rows < p.rows && TIFFReadScanline(t, row.data(), uint32_t(rows), 0) >= 0)
            rows++;
        if (t) TIFFClose(t);
        if (rows != p.rows) return state.SkipWithError("short read");
        benchmark::DoNotOptimize(row.data());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)p.rows * p.stride);
}

/* ---- closest black pixel ---- */

/* The search as it used to be: every row of the picture read as runs and offered to the row
 * step.  The reference for the answer and for the time. */
int fullScanClosest(const TPicture* p, int32_t x, int32_t y, int32_t* column, int32_t* row) {
    uint64_t best = UINT64_MAX;
    sline* runs = alloc_sline((int32_t)p->columns);
    if (!runs) return 0;
    for (uint32_t r = 0; r < p->rows; r++) {
        ReadSlineTPicture(p, r, runs, 0, p->columns - 1, nullptr);
        ScanRowForClosestPixel(x, y, (int32_t)r, runs, column, row, &best);
    }
    free_sline(runs);
    return best < UINT64_MAX;
}

/* A white point of the page whose nearest ink lies exactly 10 pixels away. */
struct Probe {
    int32_t x = 0, y = 0;
};

const Probe& probe() {
    static Probe found = [] {
        const PackedPage& pg = pages().a;
        for (int y = pg.rows / 2; y < pg.rows - 12; y += 7) {
            for (int x = pg.columns / 2; x < pg.columns - 12; x += 3) {
                int best = 1 << 30;
                for (int dy = -11; dy <= 11; dy++)
                    for (int dx = -11; dx <= 11; dx++)
                        if (pg.pixel(x + dx, y + dy)) best = std::min(best, dx * dx + dy * dy);
                if (best != 100) continue;
                int32_t c0 = -1, r0 = -1, c1 = -2, r1 = -2;
                if (!fullScanClosest(pages().ours[0], x, y, &c0, &r0) ||
                    !FindClosestBlackPixelTPicture(pages().ours[0], x, y, &c1, &r1) || c0 != c1 ||
                    r0 != r1)
                    fail("the closest-pixel search differs from the full scan");
                return Probe{x, y};
            }
        }
        fail("no point 10 pixels from ink");
    }();
    return found;
}

using ClosestSearch = int (*)(const TPicture*, int32_t, int32_t, int32_t*, int32_t*);

void closestBench(benchmark::State& state, ClosestSearch search) {
    const Probe& at = probe();
    const TPicture* page = pages().ours[0];
    int32_t column = 0, row = 0;
    for (auto _ : state) {
        search(page, at.x, at.y, &column, &row);
        benchmark::DoNotOptimize(column);
        benchmark::DoNotOptimize(row);
    }
}

int registerAll() {
    /* Every benchmark warms up first: caches, branch history and the allocator's pages. */
    auto add = [](const char* name, auto fn, auto... args) {
        return benchmark::RegisterBenchmark(name, fn, args...)
            ->MinWarmUpTime(0.2)
            ->Unit(benchmark::kMillisecond);
    };
    const std::pair<const char*, const BoolCase*> booleans[] = {
        {"BM_Xor", &kXor}, {"BM_Or", &kOr}, {"BM_AndNot", &kAndNot}};
    for (auto [name, op] : booleans) {
        std::string at(name);
        add((at + "/ours").c_str(), oursBinary, *op);
        add((at + "/ours_beside").c_str(), oursBeside, *op);
        add((at + "/leptonica").c_str(), leptBinary, *op);
        add((at + "/tile_bound").c_str(), tileBound, *op);
        add((at + "/packed_bound").c_str(), packedBound, *op);
    }
    add("BM_Invert/ours", oursInvert);
    add("BM_Invert/leptonica", leptInvert);
    add("BM_Copy/ours", oursCopy);
    add("BM_Copy/leptonica", leptCopy);
    benchmark::RegisterBenchmark("BM_Memory/ours", oursMemory)->Iterations(1);
    add("BM_FitDisplay/ours", oursFitDisplay);
    add("BM_FitDisplay/leptonica", leptFitDisplay);
    add("BM_Reduce2/ours", oursReduce2);
    add("BM_Reduce2/leptonica", leptReduce2);
    add("BM_ImportG4/ours", oursImportG4, drawingG4);
    add("BM_ImportG4/libtiff", libtiffImportG4, drawingG4);
    add("BM_ImportG4Text/ours", oursImportG4, textG4);
    add("BM_ImportG4Text/libtiff", libtiffImportG4, textG4);
    add("BM_ClosestBlack/ours", closestBench, FindClosestBlackPixelTPicture)
        ->Unit(benchmark::kMicrosecond);
    add("BM_ClosestBlack/fullscan", closestBench, fullScanClosest)->Unit(benchmark::kMicrosecond);
    return 0;
}

const int registered = registerAll();

} // namespace

BENCHMARK_MAIN();
