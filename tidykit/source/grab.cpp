/*
 * grab.cpp - grabbing the objects of a window.
 *
 *   scObjectGrabber, scGrabPicture, scFreeObjectSet.
 *
 * One pass over the rows, labelling runs 8-connected.  The spans of the previous row (one per
 * run, in x order, each with its object and whether its strand has run more than one row) are
 * walked together with the runs of the current row:
 *   - a span that ends before the run starts is closed: its width goes to its object's
 *     perimeter, and a strand of more than one row counts as one of the object's columns;
 *   - a run that touches no span starts an object;
 *   - the first span a run touches (diagonal contact counts) is continued by it; a run reaching
 *     past that span merges every further span it touches, absorbing their objects into its
 *     own; a span reaching past the run (the continued one, or the last one merged) splits off
 *     every further run it touches into the same object, and such a run may merge again.
 * The perimeter so counted is the number of pixel edges of the object that face white or the
 * window's edge, the bottom edges of its last row of the window aside (no row closes them).
 * Where each run of a row continues one span and each span is continued by one run (the strokes
 * of text and drawings, most of a page's runs), eight such pairs are tested and taken at once
 * (grabStretches, or grabStretchesWide with 512-bit vectors), their counts held in the spans
 * until the strand meets anything else.  Among specks, where stretches are short, a band of rows
 * is taken one run at a time.
 *
 * While grabbing, an object is a line of counts in blocks kept in the order objects are begun;
 * an absorbed one stays there, reachable from the spans that still name it through a
 * forwarding link (a span is pointed at the survivor when it is next read).  The set's records
 * are made when the window is done, one per survivor in that order, which is the order of the
 * set's list.  Counts are kept in 64 bits while grabbing and held at the limits of the record's
 * fields in the records.
 *
 * The rows' runs are read from the tiles a band of 32 rows at a time, a word at a time
 * (BandReader below), never a pixel at a time.
 */
#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include "reditsvc.h"
#include "scobject.h"
#include "tidystate.h"

/* GCC would pair the adds of the run loop, the hand-on and the records in vector registers (other
 * compilers know no such switch). */
#if defined(__GNUC__) && !defined(__clang__)
#define GRAB_NO_PAIRED_ADDS , gnu::optimize("no-tree-slp-vectorize")
#else
#define GRAB_NO_PAIRED_ADDS
#endif

namespace {

/* An object's counts while it is grabbed: one cache line, touched by every run of the object.  The
 * records the set hands out are made from these once the window is done, the survivors' in the
 * order they were begun, so the records lie in list order and carry nothing the grab alone
 * needs. */
struct alignas(64) GrabObject {
    int64_t mass, perimeter, runs, shortRuns;
    int32_t numcols;               /* held at INT32_MAX, far past what the record keeps */
    int32_t xmin, end, ymin, ymax; /* end is the right edge, exclusive */
    int32_t topRunStart;
    GrabObject* forward; /* the object that absorbed this one; null while it is live */
};
static_assert(sizeof(GrabObject) == 64);

/* The objects begun, in blocks of consecutive records chained in the order they were made. */
struct GrabBlock {
    GrabBlock* next;
    void* raw; /* the allocation, for the line alignment */
    int32_t capacity, used;
    GrabObject* objects;
};

/* The window's rows are read a band of 32 (one tile row) at a time.  The band's tile columns are
 * looked up once (a uniform slot reads a shared white or black tile) and gathered into stretches
 * of tiles that are not white; each tile is then read whole, its words going to the rows they
 * belong to.  The XOR of a word with itself shifted by one pixel (the row's pixel before carried
 * in) has a bit at every start and end of a run, so a row's run list is those bits in order, found
 * with count-leading-zeros (or, with 512-bit vectors, all at once: readerBandWide): nothing is
 * done per pixel.  A white tile ends any run before it, so a stretch starts outside a run. */
struct BandReader {
    const TPicture* picture;
    int32_t k0, tileColumns; /* the window's tile columns: k0 .. k0 + tileColumns - 1 */
    const uint32_t** words;  /* per tile column: the band's 32 words */
    uint32_t* masks;         /* per tile column: the window's pixels in it, in tile word order */
    int32_t* stretches;      /* [begin, end) pairs of tile columns, white tiles between them */
    sline* rows[TILE_SIZE];  /* the band's rows, each ended by two SLINE_END */
    int32_t runs[TILE_SIZE]; /* how many runs each row holds */
};

constexpr TPictureTile whiteTile{};
constexpr TPictureTile blackTile{
    {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
     0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
     0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
     0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
     0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}};

/* The band's stretches; returns how many. */
int32_t readerGather(BandReader* b, int32_t band) {
    const TileSlot* slots = b->picture->rowTable[band] + b->k0;
    int32_t count = 0;
    bool open = false;
    for (int32_t k = 0; k < b->tileColumns; k++) {
        const TileSlot s = slots[k];
        const bool white = SlotIsWhite(s);
        b->words[k] = white            ? whiteTile.words
                      : SlotIsBlack(s) ? blackTile.words
                                       : SlotTile(s)->words;
        if (white == open) {
            b->stretches[2 * count + (open ? 1 : 0)] = k;
            if (open) count++;
            open = !open;
        }
    }
    if (open) b->stretches[2 * count++ + 1] = b->tileColumns;
    return count;
}

/* A page's tiles lie anywhere on the heap, where the processor's own look-ahead cannot follow
 * them: while the pair at tile column k is read, the pair some columns on is asked for. */
constexpr int32_t readerAhead = 8;

inline void readerPrefetch(const BandReader* b, int32_t k) {
    if (k + readerAhead + 1 >= b->tileColumns) return;
    const uint32_t* const* w = b->words + k + readerAhead;
    __builtin_prefetch(w[0]);
    __builtin_prefetch(w[0] + 16);
    __builtin_prefetch(w[1]);
    __builtin_prefetch(w[1] + 16);
}

/* Rows y0 .. y1 of one band into b->rows[y & 31], in absolute columns.  With counting
 * instructions (fast) a word pair's first eight edges are written without a branch and its edges
 * counted; without them, four are, stepping the list by one edge at a time. */
template <bool fast>
[[gnu::always_inline]] inline void readerBandWith(BandReader* b, int32_t y0, int32_t y1) {
    const int32_t stretchCount = readerGather(b, y0 >> 5);
    const int32_t r0 = y0 & 31, r1 = y1 & 31;
    sline* out[TILE_SIZE];
    uint32_t carry[TILE_SIZE] = {};
    for (int32_t r = r0; r <= r1; r++)
        out[r] = b->rows[r];
    for (int32_t i = 0; i < stretchCount; i++) {
        const int32_t end = b->stretches[2 * i + 1];
        int32_t k = b->stretches[2 * i];
        int32_t x = (b->k0 + k) << 5;
        /* two tiles side by side make a 64-pixel word; a stretch of odd length ends with a
         * white half, which closes a run reaching its end */
        for (; k < end; k += 2, x += 64) {
            readerPrefetch(b, k);
            const uint32_t* w0 = b->words[k];
            const uint32_t m0 = b->masks[k];
            const bool pair = k + 1 < end;
            const uint32_t* w1 = pair ? b->words[k + 1] : whiteTile.words;
            const uint32_t m1 = pair ? b->masks[k + 1] : 0;
            for (int32_t r = r0; r <= r1; r++) {
                const uint32_t a0 = w0[r] & m0, a1 = w1[r] & m1;
                /* most words of a page are white and follow white */
                if ((a0 | a1 | carry[r]) == 0) continue;
                const uint64_t v = uint64_t(__builtin_bswap32(a0)) << 32 | __builtin_bswap32(a1);
                uint64_t t = v ^ ((v >> 1) | (uint64_t(carry[r]) << 63));
                carry[r] = uint32_t(v & 1);
                if (!t) continue;
                sline* o = out[r];
                if constexpr (fast) {
                    /* a word pair on a line of text holds six edges; those written past the
                     * last edge are overwritten later */
                    const int edges = __builtin_popcountll(t);
                    for (int e = 0; e < 8; e++) {
                        const int bit = __builtin_clzll(t | 1);
                        o[e] = x + bit;
                        t &= 0x7FFFFFFFFFFFFFFFull >> bit;
                    }
                    o += std::min(edges, 8);
                } else {
                    for (int e = 0; e < 4; e++) {
                        const int bit = __builtin_clzll(t | 1);
                        *o = x + bit;
                        o += t != 0;
                        t &= 0x7FFFFFFFFFFFFFFFull >> bit;
                    }
                }
                while (t) {
                    const int bit = __builtin_clzll(t);
                    *o++ = x + bit;
                    t &= 0x7FFFFFFFFFFFFFFFull >> bit;
                }
                out[r] = o;
            }
        }
        for (int32_t r = r0; r <= r1; r++)
            if (carry[r]) *out[r]++ = x, carry[r] = 0;
    }
    for (int32_t r = r0; r <= r1; r++) {
        b->runs[r] = int32_t(out[r] - b->rows[r]) / 2;
        out[r][0] = out[r][1] = SLINE_END;
    }
}

[[gnu::noinline]] void readerBandPlain(BandReader* b, int32_t y0, int32_t y1) {
    readerBandWith<false>(b, y0, y1);
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::noinline, gnu::target("popcnt,lzcnt,bmi,bmi2")]] void
readerBandFast(BandReader* b, int32_t y0, int32_t y1) {
    readerBandWith<true>(b, y0, y1);
}

#define GRAB_WIDE_TARGET "avx512f,avx512bw,avx512vl,avx512vbmi2,gfni,popcnt,bmi,bmi2"

/* Edges 16 g .. 16 g + 15 of a row's pair at o + 16 g: the pair's x added to their offsets. */
template <int g>
[[gnu::target(GRAB_WIDE_TARGET), gnu::always_inline]] inline void
readerWideStore(sline* o, __m512i offsets, __m512i x) {
    /* (the plain extract and cast leave a lane undefined, which GCC warns of) */
    const __m128i bytes = _mm512_maskz_extracti32x4_epi32(0xF, offsets, g);
    _mm512_storeu_si512(o + 16 * g, _mm512_add_epi32(_mm512_maskz_cvtepu8_epi32(0xFFFF, bytes), x));
}

/* The edges of a row's pair, bit i of t set where pixel i differs from the one before, written
 * at o as x + i, sixteen at a time (up to fifteen past the last); returns how many. */
[[gnu::target(GRAB_WIDE_TARGET), gnu::always_inline]] inline int
readerWideEdges(sline* o, uint64_t t, int32_t x) {
    alignas(64) static constexpr uint8_t offsets[64] = {
        0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
        22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
        44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
    const __m512i at = _mm512_maskz_compress_epi8(t, _mm512_load_si512(offsets));
    const __m512i base = _mm512_set1_epi32(x);
    const int edges = __builtin_popcountll(t);
    readerWideStore<0>(o, at, base);
    if (edges > 16) [[unlikely]] {
        readerWideStore<1>(o, at, base);
        if (edges > 32) readerWideStore<2>(o, at, base);
        if (edges > 48) readerWideStore<3>(o, at, base);
    }
    return edges;
}

/* The band reader on a processor with 512-bit vectors: a pair of tile columns at a time, all 32
 * rows together.  The pixels' bits are turned within each byte so that pixel i of the pair is bit
 * i of a row's 64-bit word; the rows that hold black, or a run carried in, are found by one test
 * of the words, and each such row's edges are written by one compress of the offsets 0 .. 63 by
 * the row's edge bits, whatever their number. */
[[gnu::noinline, gnu::target(GRAB_WIDE_TARGET)]] void readerBandWide(BandReader* b, int32_t y0,
                                                                     int32_t y1) {
    const int32_t stretchCount = readerGather(b, y0 >> 5);
    const int32_t r0 = y0 & 31, r1 = y1 & 31;
    const uint32_t band = uint32_t(((uint64_t(2) << r1) - 1) & ~((uint64_t(1) << r0) - 1));
    sline* out[TILE_SIZE];
    for (int32_t r = r0; r <= r1; r++)
        out[r] = b->rows[r];
    const __m512i turn = _mm512_set1_epi64(int64_t(0x8040201008040201ull));
    alignas(64) uint32_t left[TILE_SIZE], right[TILE_SIZE];
    for (int32_t i = 0; i < stretchCount; i++) {
        const int32_t end = b->stretches[2 * i + 1];
        int32_t k = b->stretches[2 * i];
        int32_t x = (b->k0 + k) << 5;
        uint32_t carry = 0; /* bit r: row r's last pixel read is black */
        for (; k < end; k += 2, x += 64) {
            readerPrefetch(b, k);
            const bool pair = k + 1 < end;
            const uint32_t* w0 = b->words[k];
            const uint32_t* w1 = pair ? b->words[k + 1] : whiteTile.words;
            const __m512i m0 = _mm512_set1_epi32(int32_t(b->masks[k]));
            const __m512i m1 = _mm512_set1_epi32(pair ? int32_t(b->masks[k + 1]) : 0);
            const __m512i a0 = _mm512_and_si512(_mm512_loadu_si512(w0), m0);
            const __m512i b0 = _mm512_and_si512(_mm512_loadu_si512(w0 + 16), m0);
            const __m512i a1 = _mm512_and_si512(_mm512_loadu_si512(w1), m1);
            const __m512i b1 = _mm512_and_si512(_mm512_loadu_si512(w1 + 16), m1);
            const __m512i a = _mm512_or_si512(a0, a1), bb = _mm512_or_si512(b0, b1);
            const uint32_t black = uint32_t(_mm512_test_epi32_mask(a, a)) |
                                   uint32_t(_mm512_test_epi32_mask(bb, bb)) << 16;
            uint32_t pending = (black | carry) & band;
            /* most words of a page are white and follow white */
            if (!pending) continue;
            const __m512i ta1 = _mm512_gf2p8affine_epi64_epi8(a1, turn, 0);
            const __m512i tb1 = _mm512_gf2p8affine_epi64_epi8(b1, turn, 0);
            _mm512_store_si512(left, _mm512_gf2p8affine_epi64_epi8(a0, turn, 0));
            _mm512_store_si512(left + 16, _mm512_gf2p8affine_epi64_epi8(b0, turn, 0));
            _mm512_store_si512(right, ta1);
            _mm512_store_si512(right + 16, tb1);
            const uint32_t next =
                (uint32_t(_mm512_cmplt_epi32_mask(ta1, _mm512_setzero_si512())) |
                 uint32_t(_mm512_cmplt_epi32_mask(tb1, _mm512_setzero_si512())) << 16) &
                band;
            for (; pending; pending &= pending - 1) {
                const int r = __builtin_ctz(pending);
                const uint64_t v = left[r] | uint64_t(right[r]) << 32;
                const uint64_t t = v ^ (v << 1 | (carry >> r & 1));
                out[r] += readerWideEdges(out[r], t, x);
            }
            carry = next;
        }
        for (; carry; carry &= carry - 1)
            *out[__builtin_ctz(carry)]++ = x;
    }
    for (int32_t r = r0; r <= r1; r++) {
        b->runs[r] = int32_t(out[r] - b->rows[r]) / 2;
        out[r][0] = out[r][1] = SLINE_END;
    }
}

/* The processor counts bits and leading zeros (and shifts by a register, which the fast reader
 * is also built for), as the identification instruction reports. */
bool grabCountingProcessor(void) {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_POPCNT)) return false;
    if (!__get_cpuid(0x80000001u, &a, &b, &c, &d) || !(c & bit_LZCNT)) return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_BMI) && (b & bit_BMI2);
}

/* The processor, and the system saving its registers, run the wide reader. */
bool grabWideProcessor(void) {
    __builtin_cpu_init();
    return grabCountingProcessor() && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("gfni");
}
#else
void readerBandFast(BandReader* b, int32_t y0, int32_t y1) {
    readerBandWith<false>(b, y0, y1);
}

void readerBandWide(BandReader* b, int32_t y0, int32_t y1) {
    readerBandWith<false>(b, y0, y1);
}

bool grabCountingProcessor(void) {
    return false;
}

bool grabWideProcessor(void) {
    return false;
}
#endif

using BandReaderFn = void (*)(BandReader*, int32_t, int32_t);

/* The best reader the processor runs, no better than the one the tests ask for. */
BandReaderFn grabReaderFor(ScGrabReader limit) {
    static const bool counting = grabCountingProcessor(), wide = grabWideProcessor();
    if (wide && limit == SC_GRAB_READER_BEST) return readerBandWide;
    if (counting && limit != SC_GRAB_READER_PLAIN) return readerBandFast;
    return readerBandPlain;
}

void readerBand(BandReader* b, int32_t y0, int32_t y1) {
    static const BandReaderFn best = grabReaderFor(SC_GRAB_READER_BEST);
    (scGrabReader == SC_GRAB_READER_BEST ? best : grabReaderFor(scGrabReader))(b, y0, y1);
}

/* The spans of a row lie side by side in x order, one per run: the previous row's and the current
 * row's in two arrays of room enough for any row of the window (and a vector's reach past it),
 * swapped as a row ends.  A run taken in a stretch (grabStretches) adds its counts to its span,
 * kept in arrays of their own beside the spans, not to the object, so that a strand running on
 * alone touches no object; a span so marked hands its counts on to its object when it is next
 * taken one at a time, closes, is merged, or rows enough have passed that they could outgrow
 * their fields. */
struct Span {
    int32_t start, end; /* [start, end), as a row's run list holds them */
    uintptr_t object;   /* the object, with grabRan and grabHeld in its alignment's bits */
};
static_assert(sizeof(Span) == 16);

struct SpanRow {
    Span* spans;
    /* the held counts: runs and short runs (16 bits each), mass, perimeter, left and right, in
     * arrays of one length one after another, in that order, so that a stretch step reaches all
     * five from the first (its registers hold no more pointers than it can keep) */
    uint32_t* tally;
    uint32_t* mass;
    uint32_t* perimeter;
    int32_t* xmin;
    int32_t* xend;
};

struct Grab {
    ScObjectSet* set;
    GrabBlock* first; /* the objects' blocks, oldest first */
    GrabBlock* last;
    GrabObject* free; /* the last block's next object, and its end */
    GrabObject* limit;
    int64_t filled;  /* the objects of the blocks before the last */
    SpanRow rows[2]; /* spans of the previous row (rows[above]) and the current one */
    int32_t above;
    int32_t aboveCount;
};

constexpr const char* grabName = "scObjectGrabber";
constexpr int32_t shortRun = 3;
constexpr int32_t grabFirstBlock = 64, grabLargestBlock = 8192;
/* the most spans a stretch step reads or writes past the row's last */
constexpr int32_t grabStretchReach = 16;
constexpr uintptr_t grabRan = 1;  /* the strand has run more than one row */
constexpr uintptr_t grabHeld = 2; /* the span holds counts */
constexpr uintptr_t grabTags = grabRan | grabHeld;
static_assert(alignof(GrabObject) > grabTags);
/* the fewest runs in a band that tell it lies among specks */
constexpr int64_t grabSpeckBandRuns = 256;
/* rows between handing on all held counts at most, well inside a tally's 16 bits */
constexpr int64_t grabSettleRows = 1024;

/* The survivor a span's object forwards to (the object itself when it was not absorbed). */
GrabObject* grabRoot(Span* s) {
    GrabObject* o = reinterpret_cast<GrabObject*>(s->object & ~grabTags);
    if (!o->forward) return o;
    do
        o = o->forward;
    while (o->forward);
    s->object = reinterpret_cast<uintptr_t>(o) | (s->object & grabTags);
    return o;
}

void grabAddRun(GrabObject* o, int32_t start, int32_t end, int32_t y) {
    o->mass += end - start;
    o->runs++;
    o->shortRuns += end - start < shortRun;
    o->xmin = std::min(o->xmin, start);
    o->end = std::max(o->end, end);
    o->ymax = y;
}

/* The counts span j of row y holds go to its object o (added in pairs they took a third more
 * instructions, all moves). */
[[gnu::noinline GRAB_NO_PAIRED_ADDS]] void grabHandOn(GrabObject* o, const SpanRow& s, intptr_t j,
                                                      int32_t y) {
    o->mass += s.mass[j];
    o->perimeter += s.perimeter[j];
    o->runs += s.tally[j] & 0xFFFF;
    o->shortRuns += s.tally[j] >> 16;
    o->xmin = std::min(o->xmin, s.xmin[j]);
    o->end = std::max(o->end, s.xend[j]);
    o->ymax = std::max(o->ymax, y);
}

/* Every span of the row last grabbed, y, hands its held counts on. */
void grabHandOnAll(Grab* g, int32_t y) {
    const SpanRow& s = g->rows[g->above];
    for (intptr_t j = 0; j < g->aboveCount; j++)
        if (s.spans[j].object & grabHeld) {
            grabHandOn(grabRoot(&s.spans[j]), s, j, y);
            s.spans[j].object &= ~grabHeld;
        }
}

/* A block twice the last one's size (up to the largest), or null. */
[[gnu::noinline]] GrabBlock* grabAddBlock(Grab* g) {
    const int32_t capacity =
        g->last ? std::min(2 * g->last->capacity, grabLargestBlock) : grabFirstBlock;
    void* raw = AllocRastMemory(sizeof(GrabBlock) + alignof(GrabObject) +
                                uint64_t(capacity) * sizeof(GrabObject));
    if (!raw) return nullptr;
    GrabBlock* block = static_cast<GrabBlock*>(raw);
    const uintptr_t at = reinterpret_cast<uintptr_t>(block + 1);
    block->objects = reinterpret_cast<GrabObject*>((at + alignof(GrabObject) - 1) &
                                                   ~uintptr_t(alignof(GrabObject) - 1));
    block->next = nullptr;
    block->raw = raw;
    block->capacity = capacity;
    block->used = 0;
    if (g->last) g->filled += g->last->used = g->last->capacity;
    if (g->last)
        g->last->next = block;
    else
        g->first = block;
    g->last = block;
    g->free = block->objects;
    g->limit = block->objects + capacity;
    return block;
}

/* How many objects have been begun. */
int64_t grabBegun(const Grab* g) {
    return g->last ? g->filled + (g->free - g->last->objects) : 0;
}

void grabFreeBlocks(Grab* g) {
    while (g->first) {
        GrabBlock* next = g->first->next;
        if (rastHeap) heapFree(rastHeap, g->first->raw);
        g->first = next;
    }
    g->last = nullptr;
}

GrabObject* grabNewObject(Grab* g, int32_t start, int32_t end, int32_t y) {
    if (g->free == g->limit && !grabAddBlock(g)) return nullptr;
    GrabObject* o = g->free++;
    const int64_t length = end - start;
    o->mass = length;
    o->perimeter = length + 2;
    o->runs = 1;
    o->shortRuns = length < shortRun;
    o->numcols = 0;
    o->xmin = start;
    o->end = end;
    o->ymin = o->ymax = y;
    o->topRunStart = start;
    o->forward = nullptr;
    return o;
}

/* Span s of row y of a ends. */
[[gnu::always_inline]] inline void grabClose(const SpanRow& a, Span* s, int32_t y) {
    GrabObject* o = grabRoot(s);
    if (s->object & grabHeld) grabHandOn(o, a, s - a.spans, y);
    o->perimeter += s->end - s->start;
    o->numcols += (s->object & grabRan) && o->numcols < INT32_MAX;
}

/* Object x joins y: box and counts added; the top-run start of the higher one survives, y's on
 * a tie.  x forwards to y from now on. */
void grabAbsorb(GrabObject* y, GrabObject* x) {
    if (x->ymin < y->ymin) {
        y->ymin = x->ymin;
        y->topRunStart = x->topRunStart;
    }
    y->xmin = std::min(y->xmin, x->xmin);
    y->ymax = std::max(y->ymax, x->ymax);
    y->end = std::max(y->end, x->end);
    y->mass += x->mass;
    y->perimeter += x->perimeter;
    y->numcols = int32_t(std::min<int64_t>(int64_t{y->numcols} + x->numcols, INT32_MAX));
    y->shortRuns += x->shortRuns;
    y->runs += x->runs;
    x->forward = y;
}

/* Where a merge leaves the walk: the first span above not merged, and how far the last one merged
 * reaches.  Returned in registers, so that the row's walk never keeps its place in memory. */
struct GrabReach {
    Span* a;
    int32_t reach;
};

/* Merges the spans of row y of a from s on that start at or before the run's end into o (reach
 * stays when none is merged).  The sentinel after the last span starts past any run. */
GrabReach grabMerge(const SpanRow& a, Span* s, GrabObject* o, int32_t runEnd, int32_t reach,
                    int32_t y) {
    for (; s->start <= runEnd; s++) {
        GrabObject* x = grabRoot(s);
        if (s->object & grabHeld) grabHandOn(x, a, s - a.spans, y);
        x->numcols += (s->object & grabRan) && x->numcols < INT32_MAX;
        if (x != o) grabAbsorb(o, x);
        o->perimeter += s->start - std::min(runEnd, s->end);
        if (s->end > runEnd) o->perimeter += s->end - runEnd;
        reach = s->end;
    }
    return {s, reach};
}

/* Where a stretch leaves the walk: the next run and the next span above, by index. */
struct GrabPlace {
    intptr_t i, j;
};

#if defined(__x86_64__) || defined(__i386__)
#define GRAB_STRETCH_TARGET "avx2"

template <class T>
[[gnu::target(GRAB_STRETCH_TARGET), gnu::always_inline]] inline __m256i grabLoad(const T* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

template <class T>
[[gnu::target(GRAB_STRETCH_TARGET), gnu::always_inline]] inline void grabStore(T* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

/* The low (odd: high) halves of the 64-bit lanes of lo and hi, in order. */
[[gnu::target(GRAB_STRETCH_TARGET), gnu::always_inline]] inline __m256i
grabEvens(__m256i lo, __m256i hi, int odd) {
    const __m256 a = _mm256_castsi256_ps(lo), b = _mm256_castsi256_ps(hi);
    const __m256 e = odd ? _mm256_shuffle_ps(a, b, 0xDD) : _mm256_shuffle_ps(a, b, 0x88);
    return _mm256_permute4x64_epi64(_mm256_castps_si256(e), 0xD8);
}

/* b where the mark's sign bit is set, else a. */
[[gnu::target(GRAB_STRETCH_TARGET), gnu::always_inline]] inline __m256i
grabWhereHeld(__m256i a, __m256i b, __m256i mark) {
    return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b),
                                                _mm256_castsi256_ps(mark)));
}

/* Stretches where each run continues one span and each span is continued by one run, from run i
 * and span j on, taken eight at a time: a run touches its span (diagonally too), and neither the
 * next span nor the next run reaches it.  Each run's counts are held in its span.  Returns where
 * the stretch ends: its first pair that is not one to one.  Eight spans are read as four vectors
 * of two, which unpack to the spans in the order 0 2 4 6 1 3 5 7 (inOrder puts them back). */
[[gnu::noinline, gnu::target(GRAB_STRETCH_TARGET)]] GrabPlace
grabStretches(const SpanRow* above, const SpanRow* row, const sline* runs, intptr_t n, intptr_t i,
              intptr_t j) {
    const SpanRow a = *above, r = *row;
    /* the distance from one held count's array to the next (SpanRow) */
    const intptr_t f = a.mass - a.tally;
    const __m256i none = _mm256_set1_epi32(SLINE_END), zero = _mm256_setzero_si256();
    const __m256i tags = _mm256_set1_epi64x(int64_t(grabTags));
    const __m256i inOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i onePast = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7);
    /* the spans holding counts, by the sign bit of each of their lanes */
    constexpr int heldToSign = 63 - __builtin_ctzll(grabHeld);
    while (i < n) {
        const sline* p = runs + 2 * i;
        const Span* q = a.spans + j;
        const __m256i lo = grabLoad(p), hi = grabLoad(p + 8);
        const __m256i starts = grabEvens(lo, hi, 0), ends = grabEvens(lo, hi, 1);
        const __m256i nexts = grabEvens(grabLoad(p + 2), grabLoad(p + 10), 0);
        const __m256i s01 = grabLoad(q), s23 = grabLoad(q + 2);
        const __m256i s45 = grabLoad(q + 4), s67 = grabLoad(q + 6);
        const __m256i bounds0 = _mm256_unpacklo_epi32(s01, s23);
        const __m256i bounds1 = _mm256_unpacklo_epi32(s45, s67);
        const __m256i as =
            _mm256_permutevar8x32_epi32(_mm256_unpacklo_epi64(bounds0, bounds1), inOrder);
        const __m256i ae =
            _mm256_permutevar8x32_epi32(_mm256_unpackhi_epi64(bounds0, bounds1), inOrder);
        const __m256i an = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(as, onePast),
                                              _mm256_set1_epi32(q[8].start), 0x80);
        /* the span ended before the run, or the run ends before the span */
        const __m256i apart =
            _mm256_or_si256(_mm256_cmpgt_epi32(starts, ae), _mm256_cmpgt_epi32(as, ends));
        /* the next span starts past the run, the next run (if any) past the span */
        const __m256i alone = _mm256_and_si256(
            _mm256_cmpgt_epi32(an, ends),
            _mm256_or_si256(_mm256_cmpgt_epi32(nexts, ae), _mm256_cmpeq_epi32(nexts, none)));
        const intptr_t left = n - i;
        const uint32_t lanes = left >= 8 ? 0xFFu : (1u << left) - 1;
        const uint32_t taken =
            uint32_t(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(apart, alone)))) &
            lanes;
        const intptr_t k = __builtin_ctz(~taken);
        if (k == 0) break;
        /* the objects of spans 0 2 1 3 and 4 6 5 7 */
        const __m256i objects0 = _mm256_unpackhi_epi64(s01, s23);
        const __m256i objects1 = _mm256_unpackhi_epi64(s45, s67);
        const __m256i held = _mm256_permutevar8x32_epi32(
            _mm256_castps_si256(_mm256_shuffle_ps(
                _mm256_castsi256_ps(_mm256_slli_epi64(objects0, heldToSign)),
                _mm256_castsi256_ps(_mm256_slli_epi64(objects1, heldToSign)), 0xDD)),
            inOrder);
        /* the runs' bounds of 0 2 1 3 and 4 6 5 7 beside their objects */
        const __m256i runs0 = _mm256_permute4x64_epi64(lo, 0xD8);
        const __m256i runs1 = _mm256_permute4x64_epi64(hi, 0xD8);
        const __m256i tagged0 = _mm256_or_si256(objects0, tags);
        const __m256i tagged1 = _mm256_or_si256(objects1, tags);
        Span* out = r.spans + i;
        grabStore(out, _mm256_unpacklo_epi64(runs0, tagged0));
        grabStore(out + 2, _mm256_unpackhi_epi64(runs0, tagged0));
        grabStore(out + 4, _mm256_unpacklo_epi64(runs1, tagged1));
        grabStore(out + 6, _mm256_unpackhi_epi64(runs1, tagged1));
        const __m256i length = _mm256_sub_epi32(ends, starts);
        /* a run, and a short run in the upper half */
        const __m256i counted = _mm256_sub_epi32(
            _mm256_set1_epi32(1),
            _mm256_slli_epi32(_mm256_cmpgt_epi32(_mm256_set1_epi32(shortRun), length), 16));
        const uint32_t* from = a.tally + j;
        uint32_t* to = r.tally + i;
        grabStore(to, _mm256_add_epi32(grabWhereHeld(zero, grabLoad(from), held), counted));
        grabStore(to + f, _mm256_add_epi32(grabWhereHeld(zero, grabLoad(from + f), held), length));
        const __m256i moved = _mm256_add_epi32(_mm256_abs_epi32(_mm256_sub_epi32(as, starts)),
                                               _mm256_abs_epi32(_mm256_sub_epi32(ae, ends)));
        grabStore(to + 2 * f, _mm256_add_epi32(grabWhereHeld(zero, grabLoad(from + 2 * f), held),
                                               _mm256_add_epi32(moved, _mm256_set1_epi32(2))));
        grabStore(to + 3 * f,
                  grabWhereHeld(starts, _mm256_min_epi32(grabLoad(from + 3 * f), starts), held));
        grabStore(to + 4 * f,
                  grabWhereHeld(ends, _mm256_max_epi32(grabLoad(from + 4 * f), ends), held));
        /* the next step's reads wait on no test of this one's when the stretch goes on */
        if (k < 8) return {i + k, j + k};
        i += 8;
        j += 8;
    }
    return {i, j};
}

/* grabStretches on a processor with 512-bit vectors, where one two-source permute gathers the
 * runs' starts and ends, or the spans' bounds and objects, and the tests and the held spans are
 * masks: fewer steps than the unpacking above (the same counts held, the same place returned). */
[[gnu::noinline, gnu::target(GRAB_WIDE_TARGET)]] GrabPlace
grabStretchesWide(const SpanRow* above, const SpanRow* row, const sline* runs, intptr_t n,
                  intptr_t i, intptr_t j) {
    const SpanRow a = *above, r = *row;
    /* the distance from one held count's array to the next (SpanRow) */
    const intptr_t f = a.mass - a.tally;
    const __m256i none = _mm256_set1_epi32(SLINE_END), two = _mm256_set1_epi32(2);
    const __m256i evens = _mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14);
    const __m256i odds = _mm256_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15);
    /* a span's start and end are dwords 4 s and 4 s + 1 of two vectors of four spans, its object
     * their qword 2 s + 1 */
    const __m512i starts4 = _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m512i ends4 = _mm512_setr_epi32(1, 5, 9, 13, 17, 21, 25, 29, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m512i objects2 = _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15);
    /* spans 0 1 2 3 and 4 5 6 7: the runs' bounds (qwords of the run list) beside their
     * objects */
    const __m512i first4 = _mm512_setr_epi64(0, 8, 1, 9, 2, 10, 3, 11);
    const __m512i last4 = _mm512_setr_epi64(4, 12, 5, 13, 6, 14, 7, 15);
    const __m512i tags = _mm512_set1_epi64(int64_t(grabTags));
    const __m512i heldBit = _mm512_set1_epi64(int64_t(grabHeld));
    while (i < n) {
        const sline* p = runs + 2 * i;
        const Span* q = a.spans + j;
        const __m256i lo = grabLoad(p);
        const __m256i hi = grabLoad(p + 8);
        const __m256i starts = _mm256_permutex2var_epi32(lo, evens, hi);
        const __m256i ends = _mm256_permutex2var_epi32(lo, odds, hi);
        const __m256i nexts = _mm256_alignr_epi32(_mm256_set1_epi32(p[16]), starts, 1);
        const __m512i s0 = _mm512_loadu_si512(q), s1 = _mm512_loadu_si512(q + 4);
        /* (the plain cast leaves the upper lanes undefined, which GCC warns of) */
        const __m256i as =
            _mm512_maskz_extracti64x4_epi64(0xF, _mm512_permutex2var_epi32(s0, starts4, s1), 0);
        const __m256i ae =
            _mm512_maskz_extracti64x4_epi64(0xF, _mm512_permutex2var_epi32(s0, ends4, s1), 0);
        const __m256i an = _mm256_alignr_epi32(_mm256_set1_epi32(q[8].start), as, 1);
        /* the span ended before the run, or the run ends before the span */
        const uint32_t apart =
            _mm256_cmpgt_epi32_mask(starts, ae) | _mm256_cmpgt_epi32_mask(as, ends);
        /* the next span starts past the run, the next run (if any) past the span */
        const uint32_t alone =
            _mm256_cmpgt_epi32_mask(an, ends) &
            (_mm256_cmpgt_epi32_mask(nexts, ae) | _mm256_cmpeq_epi32_mask(nexts, none));
        const intptr_t left = n - i;
        const uint32_t lanes = left >= 8 ? 0xFFu : (1u << left) - 1;
        const uint32_t taken = alone & ~apart & lanes;
        const intptr_t k = __builtin_ctz(~taken);
        if (k == 0) break;
        const __m512i objects = _mm512_permutex2var_epi64(s0, objects2, s1);
        const __mmask8 held = _mm512_test_epi64_mask(objects, heldBit);
        const __m512i tagged = _mm512_or_si512(objects, tags);
        Span* out = r.spans + i;
        const __m512i bounds = _mm512_loadu_si512(p);
        _mm512_storeu_si512(out, _mm512_permutex2var_epi64(bounds, first4, tagged));
        _mm512_storeu_si512(out + 4, _mm512_permutex2var_epi64(bounds, last4, tagged));
        const __m256i length = _mm256_sub_epi32(ends, starts);
        /* a run, and a short run in the upper half */
        const __m256i counted =
            _mm256_mask_blend_epi32(_mm256_cmplt_epi32_mask(length, _mm256_set1_epi32(shortRun)),
                                    _mm256_set1_epi32(1), _mm256_set1_epi32(0x10001));
        const uint32_t* from = a.tally + j;
        uint32_t* to = r.tally + i;
        grabStore(to, _mm256_add_epi32(_mm256_maskz_loadu_epi32(held, from), counted));
        grabStore(to + f, _mm256_add_epi32(_mm256_maskz_loadu_epi32(held, from + f), length));
        const __m256i moved = _mm256_add_epi32(_mm256_abs_epi32(_mm256_sub_epi32(as, starts)),
                                               _mm256_abs_epi32(_mm256_sub_epi32(ae, ends)));
        grabStore(to + 2 * f, _mm256_add_epi32(_mm256_maskz_loadu_epi32(held, from + 2 * f),
                                               _mm256_add_epi32(moved, two)));
        grabStore(to + 3 * f, _mm256_mask_min_epi32(starts, held, grabLoad(from + 3 * f), starts));
        grabStore(to + 4 * f, _mm256_mask_max_epi32(ends, held, grabLoad(from + 4 * f), ends));
        /* the next step's reads wait on no test of this one's when the stretch goes on */
        if (k < 8) return {i + k, j + k};
        i += 8;
        j += 8;
    }
    return {i, j};
}
#endif

/* One row of n runs against the spans above.  false when memory runs out.  Each array of spans
 * ends with a sentinel that starts and ends past any run, so that walking the spans above needs
 * no count.  With stretches, any run taken one at a time (a new object, a fork, a merge, a
 * strand out of a stretch) may be followed by a stretch: a glyph's row breaks its stretch at
 * each of these, and the strokes after it go on one to one. */
enum GrabStep { grabOneByOne, grabStepAvx2, grabStepWide };

template <GrabStep step>
[[gnu::always_inline]] inline bool grabRowWith(Grab* g, const sline* const runs, intptr_t n,
                                               int32_t y) {
    const SpanRow& spans = g->rows[g->above];
    const SpanRow& next = g->rows[g->above ^ 1];
    Span* const above = spans.spans;
    Span* const end0 = above + g->aboveCount;
    Span* a = above; /* the first span above not yet passed */
    Span* const row = next.spans;
    Span* out = row;
    const sline* r = runs;
    /* a stretch from the next run on, where each of the next three runs touches a span of its
     * own (a short one costs more to take in a stretch than one by one); the list's end
     * (SLINE_END twice) touches no span */
    auto stretchOn = [&] {
#if defined(__x86_64__) || defined(__i386__)
        if (step != grabOneByOne && a[0].end >= r[2] && a[0].start <= r[3] && a[1].end >= r[4] &&
            a[1].start <= r[5] && a[2].end >= r[6] && a[2].start <= r[7]) {
            const GrabPlace at = (step == grabStepWide ? grabStretchesWide : grabStretches)(
                &spans, &next, runs, n, (r + 2 - runs) / 2, a - above);
            r = runs + 2 * at.i - 2, a = above + at.j, out = row + at.i;
        }
#endif
    };
    for (; r[0] != SLINE_END; r += 2) {
        int32_t start = r[0], end = r[1];
        while (a->end < start)
            grabClose(spans, a++, y - 1);
        if (end < a->start) {
            GrabObject* o = grabNewObject(g, start, end, y);
            if (!o) return false;
            *out++ = Span{start, end, reinterpret_cast<uintptr_t>(o)};
            stretchOn();
            continue;
        }
        /* Continue the first span touched; it moves to the current row. */
        Span* s = a++;
        GrabObject* o = grabRoot(s);
        if (s->object & grabHeld) grabHandOn(o, spans, s - above, y - 1);
        const int32_t length = end - start;
        o->perimeter += std::abs(s->start - start) + std::abs(s->end - end) + 2;
        o->mass += length;
        o->runs++;
        o->shortRuns += length < shortRun;
        o->xmin = std::min(o->xmin, start);
        o->end = std::max(o->end, end);
        o->ymax = y;
        int32_t reach = s->end;
        *out++ = Span{start, end, reinterpret_cast<uintptr_t>(o) | grabRan};
        /* merges nothing unless the run reaches the next span */
        if (a->start <= end) {
            const GrabReach m = grabMerge(spans, a, o, end, reach, y - 1);
            a = m.a, reach = m.reach;
        }
        /* the next run starts past this one's end, so past reach when reach <= end (the list's
         * end, unsigned, past any) */
        if (uint32_t(r[2]) > uint32_t(reach)) {
            stretchOn();
            continue;
        }
        do {
            r += 2;
            start = r[0], end = r[1];
            grabAddRun(o, start, end, y);
            o->perimeter += start + 2 - std::min(end, reach);
            if (end > reach) o->perimeter += end - reach;
            *out++ = Span{start, end, reinterpret_cast<uintptr_t>(o)};
            if (a->start <= end) {
                const GrabReach m = grabMerge(spans, a, o, end, reach, y - 1);
                a = m.a, reach = m.reach;
            }
        } while (uint32_t(r[2]) <= uint32_t(reach));
        stretchOn();
    }
    while (a != end0)
        grabClose(spans, a++, y - 1);
    *out = Span{INT32_MAX, INT32_MAX, 0};
    g->aboveCount = int32_t(n);
    g->above ^= 1;
    return true;
}

/* Pairing the counts' adds in vector registers costs more moves than it saves. */
[[gnu::noinline GRAB_NO_PAIRED_ADDS]] bool grabRowPlain(Grab* g, const sline* r, int32_t n,
                                                        int32_t y) {
    return grabRowWith<grabOneByOne>(g, r, n, y);
}

[[gnu::noinline GRAB_NO_PAIRED_ADDS]] bool grabRowStretches(Grab* g, const sline* r, int32_t n,
                                                            int32_t y) {
    return grabRowWith<grabStepAvx2>(g, r, n, y);
}

[[gnu::noinline GRAB_NO_PAIRED_ADDS]] bool grabRowStretchesWide(Grab* g, const sline* r, int32_t n,
                                                                int32_t y) {
    return grabRowWith<grabStepWide>(g, r, n, y);
}

#if defined(__x86_64__) || defined(__i386__)
bool grabStretchProcessor(void) {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#else
bool grabStretchProcessor(void) {
    return false;
}
#endif

using GrabRowFn = bool (*)(Grab*, const sline*, int32_t, int32_t);

/* The row walk with stretches where the processor runs it, unless the tests ask for the plain
 * reader. */
GrabRowFn grabRowFor(ScGrabReader limit) {
    static const bool vectors = grabStretchProcessor(), wide = grabWideProcessor();
    if (wide && limit == SC_GRAB_READER_BEST) return grabRowStretchesWide;
    return vectors && limit != SC_GRAB_READER_PLAIN ? grabRowStretches : grabRowPlain;
}

int16_t grabHold16(int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

int32_t grabHold32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

/* a * 100 / b of counts that are not negative; in 32 bits when they fit, as nearly every
 * object's do, a division several times faster than one in 64. */
int64_t grabPercent(int64_t a, int64_t b) {
    if (uint64_t(a) <= UINT32_MAX / 100 && uint64_t(b) <= UINT32_MAX)
        return uint32_t(a) * 100u / uint32_t(b);
    return a * 100 / b;
}

/* The reciprocals of 1 .. 1023 rounded up, with 32 bits of fraction: (n * r[d]) >> 32 is n / d for
 * every n below 2^22 (the rounding error stays under 1 / d). */
constexpr int64_t grabSmall = 1024;
constexpr auto grabReciprocals = [] {
    std::array<uint64_t, grabSmall> r{};
    for (uint64_t d = 1; d < grabSmall; d++)
        r[d] = ((uint64_t{1} << 32) + d - 1) / d;
    return r;
}();

/* a * 100 / b for counts below grabSmall, b not 0. */
uint32_t grabSmallPercent(int64_t a, int64_t b) {
    return uint32_t((uint64_t(a) * 100 * grabReciprocals[b]) >> 32);
}

/* The set's records, one for each object not absorbed, in the order they were begun; false when
 * memory runs out (the records made so far stay in the set's pool). */
[[gnu::noinline GRAB_NO_PAIRED_ADDS]] bool grabFinish(Grab* g) {
    if (g->last) g->last->used = int32_t(g->free - g->last->objects);
    ScObjectSet* set = g->set;
    ScObject* tail = nullptr;
    int32_t count = 0;
    for (const GrabBlock* block = g->first; block; block = block->next) {
        for (int32_t i = 0; i < block->used; i++) {
            const GrabObject* o = &block->objects[i];
            /* a dense page's counts and records are far past the caches: both are asked for a
             * few objects ahead (the records are carved one after another) */
            __builtin_prefetch(o + 8);
            if (o->forward) continue;
            ScObject* p = static_cast<ScObject*>(AllocPoolBlock(set->pool));
            if (!p) return false;
            __builtin_prefetch(p + 4, 1);
            p->next = nullptr;
            p->prev = tail;
            p->xmin = o->xmin;
            p->ymin = o->ymin;
            p->xmax = o->end - 1;
            p->ymax = o->ymax;
            p->width = o->end - o->xmin;
            p->height = o->ymax - o->ymin + 1;
            p->turned = 0;
            p->cls = SC_CLASS_NONE;
            /* a speck's or a glyph's counts are small: they fit their fields, and its shares are
             * multiplications (an object's runs and perimeter are never 0) */
            if (uint64_t(o->mass | o->perimeter | o->runs | o->numcols) < grabSmall &&
                o->perimeter > 0) {
                p->mpRatio =
                    int16_t(std::min<uint32_t>(grabSmallPercent(o->mass, o->perimeter), INT16_MAX));
                p->mass = int32_t(o->mass);
                p->perimeter = int32_t(o->perimeter);
                p->numcols = int16_t(std::max(o->numcols, 1));
                p->pctShort = int16_t(grabSmallPercent(o->shortRuns, o->runs));
            } else {
                p->mpRatio =
                    o->perimeter > 0 ? grabHold16(grabPercent(o->mass, o->perimeter)) : INT16_MAX;
                p->mass = grabHold32(o->mass);
                p->perimeter = grabHold32(o->perimeter);
                p->numcols = o->numcols == 0 ? 1 : grabHold16(o->numcols);
                p->pctShort = static_cast<int16_t>(grabPercent(o->shortRuns, o->runs));
            }
            p->topRunStart = o->topRunStart;
            p->taken = 0;
            if (tail)
                tail->next = p;
            else
                set->objects = p;
            tail = p;
            count++;
        }
    }
    set->count = count;
    return true;
}

/* The grab of a window the caller has checked (rows ymin > ymax give an empty set). */
ScObjectSet* grabWindow(TPicture* picture, int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax,
                        double dpi) {
    Grab g{};
    const int32_t columns = std::max(xmax - xmin + 1, 0);
    /* a row has at most (columns + 1) / 2 runs, each one span, and the sentinel; a stretch
     * step reads and writes up to a vector past them */
    const uint64_t room = (uint64_t(columns) / 2 + 2 + grabStretchReach + 7) & ~uint64_t(7);
    void* spans = AllocRastMemory(2 * room * (sizeof(Span) + 5 * sizeof(int32_t)));
    if (spans) {
        Span* rows = static_cast<Span*>(spans);
        int32_t* fields = reinterpret_cast<int32_t*>(rows + 2 * room);
        auto next = [&fields, room]() { return std::exchange(fields, fields + room); };
        for (SpanRow* s : {&g.rows[0], &g.rows[1]}) {
            s->spans = rows, rows += room;
            s->tally = reinterpret_cast<uint32_t*>(next());
            s->mass = reinterpret_cast<uint32_t*>(next());
            s->perimeter = reinterpret_cast<uint32_t*>(next());
            s->xmin = next(), s->xend = next();
        }
        g.rows[0].spans[0] = Span{INT32_MAX, INT32_MAX, 0};
    }
    const GrabRowFn stretchWalk = grabRowFor(scGrabReader);
    GrabRowFn walk = stretchWalk;
    int64_t bandBegun = 0, bandRuns = 0;
    bool lastSpeckBand = false;
    /* held counts stay within their fields: a row adds at most 2 columns + 2 to a perimeter */
    const int64_t settleRows =
        std::clamp<int64_t>(int64_t{UINT32_MAX} / (2 * int64_t{columns} + 2), 1, grabSettleRows);
    int64_t unsettled = 0;
    BandReader reader{};
    reader.picture = picture;
    void* block = nullptr;
    sline* rowBase = nullptr;
    /* a band holds at most 32 rows, and a window of fewer rows needs no more buffers */
    const int32_t bandRows = int32_t(std::clamp<int64_t>(int64_t{ymax} - ymin + 1, 1, TILE_SIZE));
    const uint64_t rowRoom = uint64_t(columns) + 3 + 16;
    if (columns > 0) {
        reader.k0 = xmin >> 5;
        reader.tileColumns = (xmax >> 5) - reader.k0 + 1;
        const uint64_t n = uint64_t(reader.tileColumns);
        /* a row's run list (rowRoom): at most columns + 1 edges and the two ends, and room for
         * the reader's writes past its last edge */
        block = AllocRastMemory(n * sizeof(uint32_t*) + n * sizeof(uint32_t) +
                                (n + 2) * sizeof(int32_t) + bandRows * rowRoom * sizeof(sline));
        if (block) {
            reader.words = static_cast<const uint32_t**>(block);
            reader.masks = reinterpret_cast<uint32_t*>(reader.words + n);
            reader.stretches = reinterpret_cast<int32_t*>(reader.masks + n);
            rowBase = reader.stretches + n + 2;
            for (uint64_t k = 0; k < n; k++)
                reader.masks[k] = 0xFFFFFFFFu;
            reader.masks[0] &= PixelMaskTable[xmin & 31];
            if ((xmax & 31) != 31) reader.masks[n - 1] &= ~PixelMaskTable[(xmax + 1) & 31];
        }
    }
    g.set = static_cast<ScObjectSet*>(AllocRastMemoryZeroed(1, sizeof(ScObjectSet)));
    if (g.set) g.set->pool = AllocBlockPool(sizeof(ScObject), grabName);
    bool ok = g.set && g.set->pool && spans && (columns == 0 || block);
    if (ok) {
        *g.set = ScObjectSet{xmin, xmax, ymin, ymax, 0, dpi, nullptr, g.set->pool};
        for (int32_t y = ymin; ok && columns > 0 && y <= ymax; y++) {
            if (y == ymin || (y & 31) == 0) {
                /* two bands in a row of many runs, a third of which began objects, lie among
                 * specks, where stretches are short and looking for them costs more than it
                 * saves: the next band is taken one run at a time (one alone may be the tops of
                 * a line of text, a band of few runs the margin above one) */
                const int64_t begun = grabBegun(&g);
                const bool speckBand =
                    bandRuns >= grabSpeckBandRuns && 3 * (begun - bandBegun) > bandRuns;
                walk = speckBand && lastSpeckBand ? grabRowPlain : stretchWalk;
                lastSpeckBand = speckBand;
                bandBegun = begun, bandRuns = 0;
                const int32_t last = std::min(ymax, y | 31);
                for (int32_t v = y; v <= last; v++)
                    reader.rows[v & 31] = rowBase + uint64_t((v - ymin) % bandRows) * rowRoom;
                readerBand(&reader, y, last);
            }
            bandRuns += reader.runs[y & 31];
            ok = walk(&g, reader.rows[y & 31], reader.runs[y & 31], y);
            if (++unsettled == settleRows) grabHandOnAll(&g, y), unsettled = 0;
        }
        if (ok && columns > 0) grabHandOnAll(&g, ymax);
        ok = ok && grabFinish(&g);
    }
    grabFreeBlocks(&g);
    if (spans && rastHeap) heapFree(rastHeap, spans);
    if (block && rastHeap) heapFree(rastHeap, block);
    if (!ok) {
        scFreeObjectSet(g.set);
        rastRaise(RAST_ERR_MEMORY, grabName);
        return nullptr;
    }
    MemoryCheckpoint("After scObjGrab, including ColPool", 2);
    return g.set;
}

bool grabSlotRowBlank(const TPicture* picture, uint32_t r) {
    const TileSlot* slots = picture->rowTable[r];
    for (uint32_t c = 0; c < picture->tileColumns; c++)
        if (!SlotIsWhite(slots[c])) return false;
    return true;
}

/* The box of the tiles that are not white, cut to the picture; (0, 0, 0, 0) when all are white.
 * Rows are read whole from the top and from the bottom only as far as the first such tile, and
 * the rows between only outside the columns found so far: a page's margins, not its every
 * slot. */
void grabContentBox(const TPicture* picture, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
    const uint32_t tileRows = picture->tileRows, tileColumns = picture->tileColumns;
    uint32_t rmin = 0;
    while (rmin < tileRows && grabSlotRowBlank(picture, rmin))
        rmin++;
    if (rmin == tileRows) {
        *x0 = *y0 = *x1 = *y1 = 0;
        return;
    }
    uint32_t rmax = tileRows - 1;
    while (grabSlotRowBlank(picture, rmax))
        rmax--;
    uint32_t cmin = tileColumns;
    int64_t cmax = -1;
    for (uint32_t r = rmin; r <= rmax; r++) {
        const TileSlot* slots = picture->rowTable[r];
        for (uint32_t c = 0; c < cmin; c++)
            if (!SlotIsWhite(slots[c])) {
                cmin = c;
                break;
            }
        for (int64_t c = int64_t{tileColumns} - 1; c > cmax; c--)
            if (!SlotIsWhite(slots[c])) {
                cmax = c;
                break;
            }
    }
    *x0 = int32_t(cmin * TILE_SIZE);
    *y0 = int32_t(rmin * TILE_SIZE);
    *x1 = int32_t(std::min<int64_t>(cmax * TILE_SIZE + TILE_SIZE - 1, picture->columns - 1));
    *y1 =
        int32_t(std::min<uint64_t>(uint64_t{rmax} * TILE_SIZE + TILE_SIZE - 1, picture->rows - 1));
}

} // namespace

ScGrabReader scGrabReader = SC_GRAB_READER_BEST;

ScObjectSet* scObjectGrabber(TPicture* picture, int32_t xmin, int32_t ymin, int32_t xmax,
                             int32_t ymax, double dpi) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, grabName), nullptr;
    if (xmin < 0 || ymin < 0 || xmin > xmax || ymin > ymax ||
        static_cast<uint32_t>(xmax) >= picture->columns ||
        static_cast<uint32_t>(ymax) >= picture->rows)
        return rastRaise(RAST_ERR_RANGE, grabName), nullptr;
    return grabWindow(picture, xmin, ymin, xmax, ymax, dpi);
}

ScObjectSet* scGrabPicture(TPicture* picture) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "scGrabPicture"), nullptr;
    double dpi = picture->columnDPI;
    if (picture->rows == 0 || picture->columns == 0) return grabWindow(picture, 0, 0, -1, -1, dpi);
    int32_t x0, y0, x1, y1;
    grabContentBox(picture, &x0, &y0, &x1, &y1);
    return grabWindow(picture, x0, y0, x1, y1, dpi);
}

void scFreeObjectSet(ScObjectSet* set) {
    if (!set) return;
    FreeBlockPool(set->pool);
    if (rastHeap) heapFree(rastHeap, set);
}
