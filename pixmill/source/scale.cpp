/*
 * scale.cpp - resampling one-bit pictures: whole pictures, windows rendered row by row, and
 * content scaled about a point.
 *
 * ScaleTPicture, ScaleTPictureWindow, FreeScaleBuffers, WriteScaledSline, rastScaleImage,
 * rastScaleImageWindow, rastScaleImageData.
 *
 * Enlarging repeats and shrinking ORs, on each axis independently.  Rows: an enlarged source
 * row is delivered on several output rows (an accumulator counts them), a reduced output row
 * is the OR of every source row that falls into it, boundary rows counting on both sides.
 * Columns: enlarging stretches run ends (integer arithmetic), copying moves words, reducing ORs
 * each byte of the source row onto the target pixels it spans through the byte tables of the
 * packed-row layer, visiting only the words that hold black pixels.  Nothing works pixel by
 * pixel.  The work buffers live in rastHeap and are released at the end of every call.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "tpinternal.h"
#include "tpxform.h"
#include "xfpriv.h"

/* The whole part of a size or a last column computed from a factor (v >= 0).  Factors such as
 * 1/3 are not exact in binary, so their products can fall a rounding error short of the whole
 * number they stand for; a value that close below a whole number counts as that number, so
 * that an exact reduction is never refused and never loses its last pixel. */
static double scWhole(double v) {
    const double up = std::ceil(v);
    return up - v <= 1e-12 * up ? up : std::trunc(v);
}

/* ---- the work buffers of one call ---- */

/* Made by each scaling or rendering call for itself and handed to its kernels, so that a row
 * function that scales or renders again works in buffers of its own. */
struct ScaleBuffers {
    uint32_t* source; /* source word row, plus one word for shifted reads */
    int32_t sourceCap;
    int16_t* list; /* offsets of the source row's non-empty words, -1 ended */
    int32_t listCap;
    uint32_t* target; /* target word row, plus two spare words for the reduction */
    int32_t targetCap;
    sline* sourceRuns;
    int32_t sourceRunsCap;
    sline* targetRuns;
    int32_t targetRunsCap;
    struct ScByte* bytes; /* the byte tables packed per source byte, for the reduction */
    struct ScWord* words; /* and per source word, where each byte makes one target pixel */
    int32_t bytesCap;
    int32_t leadBytes;    /* bytes from the row's first that the tables put into target byte 0 */
    struct ScBand* bands; /* two tile rows' non-white slots, for ORing rows */
};

static void FreeScaleBuffers(ScaleBuffers* b) {
    if (b->source) FreeBitmapString(b->source);
    if (b->target) FreeBitmapString(b->target);
    if (b->list && rastHeap) heapFree(rastHeap, b->list);
    if (b->sourceRuns) free_sline(b->sourceRuns);
    if (b->targetRuns) free_sline(b->targetRuns);
    if (b->bytes && rastHeap) heapFree(rastHeap, b->bytes);
    if (b->words && rastHeap) heapFree(rastHeap, b->words);
    if (b->bands && rastHeap) heapFree(rastHeap, b->bands);
    *b = ScaleBuffers{};
}

/* A word row of at least n words (zeroed when new); null after the allocator reported. */
static uint32_t* scWords(uint32_t** buf, int32_t* cap, int32_t n) {
    if (*cap >= n) return *buf;
    if (*buf) FreeBitmapString(*buf);
    *cap = 0;
    *buf = AllocBitmapString(n);
    if (*buf) *cap = n;
    return *buf;
}

static sline* scRuns(sline** buf, int32_t* cap, int32_t columns) {
    if (*cap >= columns) return *buf;
    if (*buf) free_sline(*buf);
    *cap = 0;
    *buf = alloc_sline(columns);
    if (*buf) *cap = columns;
    return *buf;
}

static int16_t* scList(ScaleBuffers* b, int32_t words, const char* name) {
    if (b->listCap >= words + 1) return b->list;
    if (b->list) heapFree(rastHeap, b->list);
    b->listCap = 0;
    b->list = static_cast<int16_t*>(AllocRastMemory(sizeof(int16_t) * ((uint64_t)words + 1)));
    if (!b->list) return rastRaise(RAST_ERR_MEMORY, name), nullptr;
    b->listCap = words + 1;
    return b->list;
}

/* Cuts runs to the columns from..to - 1 and drops empty runs, which the stretching of run
 * ends can make, in place. */
static void scDropEmptyRuns(sline* runs, int32_t from = 0, int32_t to = INT32_MAX) {
    sline* out = runs;
    for (; runs[0] != -1; runs += 2) {
        int32_t start = runs[0] < from ? from : runs[0];
        int32_t end = runs[1] > to ? to : runs[1];
        if (end > start) *out++ = start, *out++ = end;
    }
    out[0] = out[1] = -1;
}

/* One source byte of the column reduction, as the byte tables place it: its reduced value
 * (table) shifted left by shift, the low byte ORed into target byte lo and the high byte into
 * target byte hi under hiMask (none for target byte 0, where the high byte is dropped). */
struct ScByte {
    const uint8_t* table;
    uint16_t lo, hi;
    uint8_t shift, hiMask;
};

/* A source word whose four bytes each shrink to one target pixel (a reduction of 8 or more
 * pixels to one) within two target bytes from base: what it adds depends only on which of its
 * bytes are not 0, so it is looked up by that 4-bit mask, for target bytes base and base + 1. */
struct ScWord {
    uint16_t base;
    uint8_t simple;
    uint8_t first[16], second[16];
};

static const uint8_t scNoBits[256] = {};

/* Packs the byte tables for the first n bytes (n a multiple of 4) of a source row of `columns`
 * pixels, after BuildByteScaleTables, so that the reduction reads one entry per byte and needs
 * no test: a byte that the tables leave out reduces through an empty table into target byte 0;
 * so do the bytes past the row's last pixel, whose entries the tables did not set for this row
 * (stale ones would point past the target).  Marks the words whose bytes make one target pixel
 * each.  0 when the room cannot be had. */
static int scPackByteTables(ScaleBuffers* b, int32_t n, uint32_t columns, const char* name) {
    if (b->bytesCap < n) {
        if (b->bytes) heapFree(rastHeap, b->bytes);
        if (b->words) heapFree(rastHeap, b->words);
        b->bytesCap = 0;
        b->bytes = static_cast<ScByte*>(AllocRastMemory(sizeof(ScByte) * (uint64_t)n));
        b->words = static_cast<ScWord*>(AllocRastMemory(sizeof(ScWord) * (uint64_t)n / 4));
        if (!b->bytes || !b->words) return rastRaise(RAST_ERR_MEMORY, name);
        b->bytesCap = n;
    }
    for (int32_t i = 0; i < n; i++) {
        ScByte& e = b->bytes[i];
        bool used =
            (uint32_t)i < (columns + 7) / 8 && i < BYTE_SCALE_CAPACITY && ByteScaleCount[i] != 0;
        int16_t index = used ? ByteScaleIndex[i] : 0;
        e.table = used ? ByteReduceTables[ByteScaleCount[i]] : scNoBits;
        e.shift = used ? ByteScaleShift[i] : 0;
        e.lo = (uint16_t)index;
        e.hi = (uint16_t)(index > 0 ? index - 1 : 0);
        e.hiMask = index > 0 ? 0xFF : 0;
    }
    b->leadBytes = 0;
    while (b->leadBytes < n && b->leadBytes < BYTE_SCALE_CAPACITY &&
           ByteScaleIndex[b->leadBytes] == 0)
        b->leadBytes++;
    for (int32_t k = 0; k < n / 4; k++) {
        ScWord& w = b->words[k];
        const ScByte* e = b->bytes + 4 * k;
        w.base = e[0].lo;
        w.simple = 1;
        for (int j = 0; j < 4; j++)
            if (e[j].table != ByteReduceTables[1] || e[j].shift > 7 ||
                unsigned(e[j].lo - w.base) > 1u)
                w.simple = 0;
        for (int m = 0; m < 16; m++) {
            w.first[m] = w.second[m] = 0;
            for (int j = 0; j < 4 && w.simple; j++)
                if (m >> j & 1) (e[j].lo == w.base ? w.first : w.second)[m] |= 1 << e[j].shift;
        }
    }
    return 1;
}

/* Which bytes of a word are not 0, as bits 0..3 (byte 0 as it lies in memory in bit 0). */
static inline uint32_t scNonZeroBytes(uint32_t w) {
    w |= w >> 4;
    w |= w >> 2;
    w |= w >> 1;
    return ((w & 0x01010101u) * 0x01020408u) >> 24 & 0xF;
}

/* Reduces the listed words of src (n words) into the cleared dst, as ReduceBitmapStringBytes
 * does from the byte tables (packed by scPackByteTables): zero bytes add nothing, so every
 * byte of a listed word goes through its entry without a test, and a word of one-pixel bytes
 * in one lookup.  The byte tables put a byte whose span ends before the next target pixel
 * boundary one pixel before its span; for the row's first bytes that is before pixel 0, where
 * the byte would be lost.  Such a byte counts in pixel 0, so that thin lines at the window's
 * left edge survive strong reductions too. */
static void scReduce(const ScaleBuffers* b, const uint32_t* src, const int16_t* list, uint32_t* dst,
                     int32_t n) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(src);
    uint8_t* to = reinterpret_cast<uint8_t*>(dst);
    /* held apart from the record: the byte stores below could alias it */
    const ScWord* const words = b->words;
    const ScByte* const table = b->bytes;
    for (; *list != -1; list++) {
        const ScWord& w = words[*list / 4];
        if (w.simple) {
            uint32_t m = scNonZeroBytes(src[*list / 4]);
            to[w.base] |= w.first[m];
            to[w.base + 1] |= w.second[m];
            continue;
        }
        const ScByte* e = table + *list;
        const uint8_t* v = bytes + *list;
        for (int j = 0; j < 4; j++) {
            uint32_t r = (uint32_t)e[j].table[v[j]] << e[j].shift;
            to[e[j].lo] |= (uint8_t)r;
            to[e[j].hi] |= (uint8_t)(r >> 8) & e[j].hiMask;
        }
    }
    for (int32_t i = 0; i < 4 * n && i < b->leadBytes; i++) {
        if (!bytes[i]) continue;
        uint32_t r = (uint32_t)table[i].table[bytes[i]] << table[i].shift;
        if (r >> 8) {
            dst[0] |= xfRun(0, 1);
            return;
        }
    }
}

/* The black runs of rows r0..r1 ORed, columns first..last, in picture columns. */
static void scReadRuns(const TPicture* p, uint32_t r0, uint32_t r1, uint32_t first, uint32_t last,
                       uint32_t* words, sline* out) {
    if (r0 == r1) return ReadSlineTPicture(p, r0, out, first, last, nullptr);
    FillBitmapString(words, BitmapStringLength((int32_t)(last + 1)) - (int32_t)(first / 32) + 1, 0);
    ReadOrBitmapStringTPicture(p, r0, r1, first, last, nullptr, words);
    uint32_t base = first / 32 * 32;
    BitmapStringToSline(words, out, first - base, last - base);
    if (base) OffsetSline(out, (int32_t)base);
}

/* ---- whole pictures ---- */

/* Builds target row material from source rows r0..r1 by the column case: into the target
 * word row (asRuns 0) or, for enlarged columns, as runs in the buffers' targetRuns (asRuns 1). */
static void scBuildRow(ScaleBuffers* b, const TPicture* s, uint32_t r0, uint32_t r1, double ic,
                       uint64_t factor, int32_t targetColumns, int asRuns) {
    int32_t C = (int32_t)s->columns, nt = BitmapStringLength(targetColumns);
    if (ic < 1) {
        scReadRuns(s, r0, r1, 0, (uint32_t)C - 1, b->source, b->sourceRuns);
        sline* in = b->sourceRuns;
        sline* out = b->targetRuns;
        int k = 0;
        for (; in[k] != -1; k += 2) {
            /* 64-bit products: run ends of wide pictures at large factors stay exact. */
            uint64_t a = ((uint64_t)in[k] * factor) >> 15, b = ((uint64_t)in[k + 1] * factor) >> 15;
            out[k] = (int32_t)(a < (uint64_t)targetColumns ? a : targetColumns);
            out[k + 1] = (int32_t)(b < (uint64_t)targetColumns ? b : targetColumns);
        }
        out[k] = out[k + 1] = -1;
        scDropEmptyRuns(out);
        if (asRuns) return;
        FillBitmapString(b->target, nt + 2, 0);
        SlineToBitmapString(b->target, out, 1);
        return;
    }
    int32_t ns = BitmapStringLength(C);
    uint32_t* dst = ic == 1 ? b->target : b->source;
    FillBitmapString(dst, (ic == 1 ? nt : ns) + 1, 0);
    int16_t* list = ic == 1 ? nullptr : b->list;
    if (r0 == r1)
        ReadBitmapStringTPicture(s, r0, 0, (uint32_t)C - 1, list, dst);
    else
        ReadOrBitmapStringTPicture(s, r0, r1, 0, (uint32_t)C - 1, list, dst);
    if (ic == 1) return;
    FillBitmapString(b->target, nt + 2, 0);
    scReduce(b, b->source, b->list, b->target, ns);
}

static int scWriteRow(const ScaleBuffers* b, TPicture* t, uint32_t row, double ic, int asRuns) {
    if (row >= t->rows) return 1;
    if (ic < 1 && asRuns) return WriteSlineTPicture(t, row, b->targetRuns, 1);
    return WriteBitmapStringTPicture(t, row, 0, b->target, (int32_t)t->tileColumns);
}

/* Fills t from s: rows enlarged or copied (ir <= 1) or reduced (ir > 1). 1, or 0 when a row
 * could not be written (no tile). */
static int scRows(ScaleBuffers* b, const TPicture* s, TPicture* t, double ir, double ic,
                  uint64_t factor) {
    uint32_t R = s->rows;
    int32_t tc = (int32_t)t->columns;
    if (ir <= 1) {
        double a = 0.0;
        uint32_t j = 0;
        for (uint32_t k = 0; k < R; k++) {
            scBuildRow(b, s, k, k, ic, factor, tc, 0);
            if (ir == 1) {
                if (!scWriteRow(b, t, j++, ic, 0)) return 0;
                continue;
            }
            for (; a < 1 && j < t->rows; j++, a += ir)
                if (!scWriteRow(b, t, j, ic, 0)) return 0;
            a -= 1;
        }
        return 1;
    }
    uint32_t i = 0;
    for (double h = 0.0; h < R && i < t->rows; h += ir, i++) {
        uint32_t r0 = (uint32_t)h, r1 = (uint32_t)(h + ir);
        if (r1 > R - 1) r1 = R - 1;
        scBuildRow(b, s, r0, r1, ic, factor, tc, 1);
        if (!scWriteRow(b, t, i, ic, 1)) return 0;
    }
    return 1;
}

/* ---- halving, a tile at a time ---- */

/* 1 when the byte tables map every byte of a row of `columns` pixels onto the four target
 * pixels from 4 i on, which makes the column reduction a plain halving: target pixel x is the
 * OR of source pixels 2 x and 2 x + 1. */
static bool scTablesHalve(uint32_t columns) {
    for (uint32_t i = 0; i < (columns + 7) / 8; i++)
        if (ByteScaleCount[i] != 4 || ByteScaleIndex[i] != int16_t(i / 2) ||
            ByteScaleShift[i] != (i % 2 ? 0 : 4))
            return false;
    return true;
}

/* Two source words side by side (the left one in the low half) halved into one target word: each
 * byte's pixel pairs ORed, the four results of two neighbouring bytes packed into one byte. */
static inline uint32_t scHalveWords(uint64_t v) {  /* memory order: byte 0 of a lowest */
    v = (v | v >> 1) & 0x5555555555555555ull;      /* pairs at bits 6, 4, 2, 0 of each byte */
    v = (v | v >> 1) & 0x3333333333333333ull;      /* at bits 5, 4, 1, 0 */
    v = (v | v >> 2) & 0x0F0F0F0F0F0F0F0Full;      /* a nibble per byte, leftmost pair on top */
    v = (v << 4 | v >> 8) & 0x00FF00FF00FF00FFull; /* two nibbles per byte */
    v = (v | v >> 8) & 0x0000FFFF0000FFFFull;
    return (uint32_t)(v | v >> 16);
}

/* A uniform tile as words, for reading a code like a stored tile. */
struct ScUniformWords {
    uint32_t words[2][32];
    constexpr ScUniformWords() : words{} {
        for (int i = 0; i < 32; i++)
            words[1][i] = 0xFFFFFFFFu;
    }
};
static constexpr ScUniformWords scUniform;

/* The words of source tile column tc in tile rows tr .. tr + 2 (the rows one band of target
 * rows reads): the column's pixel mask (0 outside the picture) and the three tiles' words, a
 * code read as a uniform tile.  0 when all three are white. */
static int scHalveBlocks(const TPicture* s, uint32_t tr, uint32_t tc, const uint32_t* w[3],
                         uint32_t* mask) {
    int any = 0;
    for (uint32_t q = 0; q < 3; q++) {
        TileSlot b = tc < s->tileColumns && tr + q < s->tileRows ? SlotBase(s->rowTable[tr + q][tc])
                                                                 : TILE_WHITE;
        any |= b != TILE_WHITE;
        w[q] = SlotIsTile(b) ? SlotTile(b)->words : scUniform.words[b == TILE_BLACK];
    }
    uint64_t cut = tc < s->tileColumns ? s->columns - uint64_t(tc) * 32 : 0;
    *mask = cut >= 32 ? 0xFFFFFFFFu : ~PixelMaskTable[cut];
    return any;
}

/* The 65 rows of a source tile column from its three blocks, masked to the picture's columns
 * and to the `inside` rows that lie in the picture, and a white row after them. */
static inline void scHalveColumn(const uint32_t* const w[3], uint32_t mask, uint32_t inside,
                                 uint32_t col[66]) {
    for (int i = 0; i < 32; i++) {
        col[i] = w[0][i] & mask;
        col[32 + i] = w[1][i] & mask;
    }
    col[64] = w[2][0] & mask;
    col[65] = 0;
    for (uint32_t i = inside; i < 65; i++)
        col[i] = 0;
}

/* Fills t with s halved on both axes, as the row loop would with a row step of 2 and halving
 * tables: target row i is the OR of source rows 2 i .. min(2 i + 2, R - 1), written while
 * 2 i < R.  A target tile is read from the 2 x 2 source tiles under it and the first row of the
 * two below, so white regions are passed over a tile at a time; a target tile that receives no
 * black pixel stays white, any other becomes a stored tile, as row writes would leave it.
 * 1, or 0 when a tile cannot be had. */
static int scHalve(const TPicture* s, TPicture* t) {
    const uint64_t produced = std::min<uint64_t>(t->rows, (uint64_t(s->rows) + 1) / 2);
    for (uint32_t band = 0; uint64_t(band) * 32 < produced; band++) {
        uint32_t rows = (uint32_t)std::min<uint64_t>(32, produced - uint64_t(band) * 32);
        /* source rows of the band's window that lie inside the picture */
        uint32_t inside = (uint32_t)std::min<uint64_t>(65, s->rows - uint64_t(band) * 64);
        for (uint32_t k = 0; k < t->tileColumns; k++) {
            const uint32_t *a[3], *b[3];
            uint32_t ma, mb;
            int left = scHalveBlocks(s, 2 * band, 2 * k, a, &ma);
            if (!(scHalveBlocks(s, 2 * band, 2 * k + 1, b, &mb) | left)) continue;
            uint32_t ca[66], cb[66];
            scHalveColumn(a, ma, inside, ca);
            scHalveColumn(b, mb, inside, cb);
            uint64_t v[32];
            for (uint32_t l = 0; l < 32; l++)
                v[l] = (ca[2 * l] | ca[2 * l + 1] | ca[2 * l + 2]) |
                       uint64_t(cb[2 * l] | cb[2 * l + 1] | cb[2 * l + 2]) << 32;
            for (uint32_t l = rows; l < 32; l++)
                v[l] = 0;
            TPictureTile out;
            uint32_t any = 0;
            for (uint32_t l = 0; l < 32; l++) {
                out.words[l] = scHalveWords(v[l]);
                any |= out.words[l];
            }
            if (!any) continue;
            TPictureTile* tile = AllocTPictureTile(t, 0);
            if (!tile) return 0;
            *tile = out;
            t->rowTable[band][k] = TileToSlot(tile);
        }
    }
    return 1;
}

static int scPictureBuffers(ScaleBuffers* b, const TPicture* s, int32_t targetColumns) {
    int32_t ns = BitmapStringLength((int32_t)s->columns), nt = BitmapStringLength(targetColumns);
    return scWords(&b->source, &b->sourceCap, ns + 1) && scList(b, ns, "ScaleTPicture") &&
           scWords(&b->target, &b->targetCap, nt + 2) &&
           scRuns(&b->sourceRuns, &b->sourceRunsCap, (int32_t)s->columns) &&
           scRuns(&b->targetRuns, &b->targetRunsCap, targetColumns);
}

/* A new picture of trunc(R sr) + 1 rows and trunc(C sc) + 1 columns (a product a rounding
 * error short of a whole number counting as that number), with the source's DPIs.  Factors
 * whose result or fixed-point column factor cannot be held are refused with 9.  Keep 0 frees
 * the source, on success only. */
TPicture* ScaleTPicture(TPicture* picture, double rowScale, double columnScale, int32_t keep) {
    if (!(rowScale > 0 && columnScale > 0 && std::isfinite(rowScale) && std::isfinite(columnScale)))
        return rastRaise(RAST_ERR_RANGE, "ScaleTPicture"), nullptr;
    double ir = 1.0 / rowScale, ic = 1.0 / columnScale;
    double rows = scWhole(picture->rows * rowScale) + 1;
    double columns = scWhole(picture->columns * columnScale) + 1;
    /* Enlarged run ends are x times the 15-bit fixed-point factor: with a result size that fits
     * in 31 bits the factor stays below 2^47 and every product below 2^63. */
    double fixed = std::trunc(32768.0 * columnScale);
    if (rows > TPICTURE_MAX_SIDE || columns > TPICTURE_MAX_SIDE || fixed >= 140737488355328.0 ||
        (ic > 1 && picture->columns > 8u * BYTE_SCALE_CAPACITY))
        return rastRaise(RAST_ERR_SIZE, "ScaleTPicture"), nullptr;
    TPicture* t = AllocTPicture((uint32_t)rows, (uint32_t)columns);
    if (!t) return nullptr;
    t->columnDPI = picture->columnDPI;
    t->rowDPI = picture->rowDPI;
    ScaleBuffers buffers{};
    if (!scPictureBuffers(&buffers, picture, (int32_t)columns)) {
        FreeScaleBuffers(&buffers);
        FreeTPicture(t);
        return nullptr;
    }
    if (ic > 1 && picture->columns) {
        BuildByteScaleTables(0, (int32_t)picture->columns - 1, 0,
                             (int32_t)scWhole((picture->columns - 1) * columnScale));
        if (!scPackByteTables(&buffers, 4 * BitmapStringLength((int32_t)picture->columns),
                              picture->columns, "ScaleTPicture")) {
            FreeScaleBuffers(&buffers);
            FreeTPicture(t);
            return nullptr;
        }
    }
    int ok = picture->columns == 0 || (ir == 2 && ic == 2 && scTablesHalve(picture->columns)
                                           ? scHalve(picture, t)
                                           : scRows(&buffers, picture, t, ir, ic, (uint64_t)fixed));
    FreeScaleBuffers(&buffers);
    if (!ok) {
        if (!keep) {
            rastErrorCode = RAST_OK;
            rastRaise(RAST_ERR_ROLLBACK, "ScaleTPicture");
        }
        FreeTPicture(t);
        return nullptr;
    }
    if (!keep) FreeTPicture(picture);
    return t;
}

/* ---- windows, row by row ---- */

/* The state of one window rendering. */
struct ScWindow {
    const TPicture* p;
    void* user;
    sline* runs; /* current sline buffer */
    SlineFunc slineFunc;
    uint32_t* bits; /* current bitmap buffer */
    BitmapFunc bitmapFunc;
    int bitmapForm;
    int32_t xOffset, width;
    uint32_t x0, x1; /* source columns */
    double gx, xmin;
    int32_t words; /* target words delivered: ceil((xOffset + width) / 32) */
    int32_t last;  /* last relative target column of a reduction */
    uint32_t firstMask, lastMask;
    int32_t canvasX; /* run rows: the x offset, applied once a row is built */
    ScaleBuffers* buf;
};

/* The non-white slots of one tile row across the window's tile columns, kept while the rows
 * of a rendering move through it, beside a copy of the row's slots that tells whether the
 * list still holds (a row function may change the picture between two rows). */
struct ScBand {
    int64_t band;     /* tile row held, -1 for none */
    uint32_t count;   /* non-white slots */
    uint32_t* column; /* their word in the window's row */
    TileSlot* slot;   /* their values, mark cleared */
    TileSlot* copy;   /* the row's slots as they were read */
};

/* Room for two band lists of `words` slots each; 0 when it cannot be had. */
static int scBandBuffers(ScaleBuffers* b, int32_t words, const char* name) {
    uint64_t bytes =
        2 * (sizeof(ScBand) + (uint64_t)words * (sizeof(uint32_t) + 2 * sizeof(TileSlot)));
    b->bands = static_cast<ScBand*>(AllocRastMemory(bytes));
    if (!b->bands) return rastRaise(RAST_ERR_MEMORY, name);
    TileSlot* slots = reinterpret_cast<TileSlot*>(b->bands + 2);
    uint32_t* columns = reinterpret_cast<uint32_t*>(slots + 4 * (size_t)words);
    for (size_t i = 0; i < 2; i++)
        b->bands[i] = {-1, 0, columns + i * words, slots + i * words, slots + (2 + i) * words};
    return 1;
}

/* The list of a tile row for the window's words first/32 .. last/32, made again unless one of
 * the two held lists is of that row and its slots have not changed (the list of the lower row
 * gives way: rows go down). */
static const ScBand* scBandOf(ScaleBuffers* buffers, const TPicture* p, uint32_t band,
                              uint32_t first, uint32_t last) {
    ScBand* b = buffers->bands;
    const TileSlot* row = p->rowTable[band] + first / 32;
    uint32_t n = last / 32 - first / 32 + 1;
    ScBand* e = b[0].band == band ? &b[0] : b[1].band == band ? &b[1] : nullptr;
    if (e && std::memcmp(e->copy, row, n * sizeof(TileSlot)) == 0) return e;
    if (!e) e = b[0].band < b[1].band ? &b[0] : &b[1];
    std::memcpy(e->copy, row, n * sizeof(TileSlot));
    uint32_t count = 0;
    for (uint32_t k = 0; k < n; k++) {
        TileSlot s = SlotBase(row[k]);
        e->column[count] = k;
        e->slot[count] = s;
        count += s != TILE_WHITE;
    }
    e->band = band;
    e->count = count;
    return e;
}

/* The OR of words a..b of a tile, two words a load. */
static inline uint32_t scOrWords(const uint32_t* w, uint32_t a, uint32_t b) {
    uint64_t o0 = 0, o1 = 0;
    uint32_t r = a;
    if (r & 1) o0 = w[r++];
    for (; r + 3 <= b; r += 4) {
        uint64_t x, y;
        std::memcpy(&x, w + r, 8);
        std::memcpy(&y, w + r + 2, 8);
        o0 |= x, o1 |= y;
    }
    for (; r <= b; r++)
        o1 |= w[r];
    o0 |= o1;
    return uint32_t(o0 | o0 >> 32);
}

/* ReadOrBitmapStringTPicture for the window's rendering: rows r0..r1 of columns first..last
 * ORed into the cleared words, visiting only the non-white slots of each tile row; the list,
 * when asked for, names each word once, when it first turns non-zero (unordered, which the
 * reduction does not mind). */
static void scOrRows(ScaleBuffers* buffers, const TPicture* p, uint32_t r0, uint32_t r1,
                     uint32_t first, uint32_t last, int16_t* list, uint32_t* words) {
    int16_t spare[1];
    int16_t* l = list ? list : spare;
    const int step = list ? 1 : 0;
    for (uint32_t band = r0 / 32; band <= r1 / 32; band++) {
        uint32_t a = band == r0 / 32 ? r0 % 32 : 0, b = band == r1 / 32 ? r1 % 32 : 31;
        const ScBand* e = scBandOf(buffers, p, band, first, last);
        for (uint32_t i = 0; i < e->count; i++) {
            /* the tiles lie in pool order, not in slot order: ask for them well ahead (a code
             * is no address, but a prefetch never faults) */
            if (i + 32 < e->count) {
                const uint32_t* ahead = reinterpret_cast<const uint32_t*>(e->slot[i + 32]);
                __builtin_prefetch(ahead + a);
                __builtin_prefetch(ahead + b);
            }
            TileSlot s = e->slot[i];
            uint32_t k = e->column[i], was = words[k];
            uint32_t now =
                was | (s == TILE_BLACK ? 0xFFFFFFFFu : scOrWords(SlotTile(s)->words, a, b));
            words[k] = now;
            *l = static_cast<int16_t>(4 * k);
            l += step & (was == 0) & (now != 0);
        }
    }
    *l = -1;
    int32_t n = (int32_t)(last / 32 - first / 32 + 1);
    if (first & 31) words[0] &= PixelMaskTable[first & 31];
    if ((last & 31) != 31) words[n - 1] &= ~PixelMaskTable[(last + 1) & 31];
}

/* Builds output row material from source rows r0..r1: runs in w->runs (sline form) or words
 * in the buffers' target (bitmap form). */
static void scWindowRow(ScWindow* w, uint32_t r0, uint32_t r1) {
    int32_t span = BitmapStringLength((int32_t)(w->x1 + 1)) - (int32_t)(w->x0 / 32) + 1;
    if (w->gx < 1) {
        scReadRuns(w->p, r0, r1, w->x0, w->x1, w->buf->source, w->buf->sourceRuns);
        double a = 1.0 / w->gx;
        sline* out = w->bitmapForm ? w->buf->targetRuns : w->runs;
        /* Mapped from the window's left edge and only then moved by the x offset, so that the
         * rounding of the run ends does not depend on where the canvas puts the row. */
        ScaleSline(w->buf->sourceRuns, out, a, w->xmin * a, w->width);
        scDropEmptyRuns(out);
        OffsetSline(out, w->xOffset);
        if (!w->bitmapForm) return;
        FillBitmapString(w->buf->target, w->words + 2, 0);
        SlineToBitmapString(w->buf->target, out, 1);
        return;
    }
    if (w->gx == 1 && !w->bitmapForm) {
        scReadRuns(w->p, r0, r1, w->x0, w->x1, w->buf->source, w->runs);
        OffsetSline(w->runs, w->xOffset - (int32_t)w->x0);
        /* A window with fractional bounds covers one source column more than its width. */
        scDropEmptyRuns(w->runs, w->xOffset, w->xOffset + w->width);
        return;
    }
    uint32_t* src = w->gx == 1 ? w->buf->target : w->buf->source;
    int32_t n = (w->gx == 1 ? (span > w->words ? span : w->words) : span) + 1;
    FillBitmapString(src, n, 0);
    /* A window that starts on a word needs no shift, so the read lists the words itself. */
    int16_t* list = w->gx > 1 && w->x0 % 32 == 0 ? w->buf->list : nullptr;
    if (r0 == r1)
        ReadBitmapStringTPicture(w->p, r0, w->x0, w->x1, list, src);
    else
        scOrRows(w->buf, w->p, r0, r1, w->x0, w->x1, list, src);
    if (w->gx == 1) {
        int32_t shift = w->xOffset - (int32_t)(w->x0 % 32);
        if (shift) ShiftBitmapString(src, n, shift);
        return;
    }
    if (!list) {
        ShiftBitmapString(src, n, -(int32_t)(w->x0 % 32));
        BitmapStringWordList(src, w->buf->list, span);
    }
    FillBitmapString(w->buf->target, w->words + 2, 0);
    scReduce(w->buf, src, w->buf->list, w->buf->target, span);
    if (w->bitmapForm) {
        if (w->xOffset) ShiftBitmapString(w->buf->target, w->words + 1, w->xOffset);
        return;
    }
    BitmapStringToSline(w->buf->target, w->runs, 0, (uint32_t)w->last);
    if (w->xOffset) OffsetSline(w->runs, w->xOffset);
}

/* Run rows are built from canvas column 0 and only then moved by the x offset, so that the
 * offset, whatever its sign or size, changes where the runs are and nothing else.  A run list
 * cannot hold columns below 0 (its end mark is -1): what lies left of the canvas is cut off. */
static void scWindowRowAt(ScWindow* w, uint32_t r0, uint32_t r1) {
    scWindowRow(w, r0, r1);
    if (w->bitmapForm || w->canvasX == 0) return;
    sline* out = w->runs;
    for (const sline* r = w->runs; r[0] != -1; r += 2) {
        int64_t start = int64_t(r[0]) + w->canvasX, end = int64_t(r[1]) + w->canvasX;
        if (end <= 0) continue;
        *out++ = sline(start < 0 ? 0 : start);
        *out++ = sline(end);
    }
    out[0] = out[1] = -1;
}

/* Hands the built row to the row function: the runs are already in the current sline buffer,
 * or the words are ORed into the current bitmap buffer.  A repeated row is handed again as it
 * was built.  0 when the function stopped the rendering. */
static int scDeliver(ScWindow* w) {
    if (!w->bitmapForm) {
        w->runs = w->slineFunc(w->user);
        return w->runs != nullptr;
    }
    w->buf->target[0] &= w->firstMask;
    w->buf->target[w->words - 1] &= w->lastMask;
    for (int32_t k = 0; k < w->words; k++)
        w->bits[k] |= w->buf->target[k];
    w->bits = w->bitmapFunc(w->user);
    return w->bits != nullptr;
}

static int scWindowBuffers(ScWindow* w) {
    int32_t ns = BitmapStringLength((int32_t)w->p->columns) + 2;
    int32_t nt = w->words > ns ? w->words : ns;
    return scWords(&w->buf->source, &w->buf->sourceCap, ns + 1) &&
           scList(w->buf, ns, "ScaleTPictureWindow") &&
           scWords(&w->buf->target, &w->buf->targetCap, nt + 2) &&
           scRuns(&w->buf->sourceRuns, &w->buf->sourceRunsCap, (int32_t)w->p->columns) &&
           scRuns(&w->buf->targetRuns, &w->buf->targetRunsCap, w->xOffset + w->width) &&
           scBandBuffers(w->buf, ns, "ScaleTPictureWindow");
}

/* The rows of the rendering: enlarged or copied rows (gy <= 1) repeat a built row, reduced
 * rows OR the source rows they cover.  0 when a row function stopped it. */
static int scWindowRows(ScWindow* w, double ymin, double ymax, double gy, int32_t height) {
    int32_t j = 0;
    if (gy <= 1) {
        uint32_t end = (uint32_t)ceil(ymax);
        for (uint32_t i = (uint32_t)ymin; i < end && j < height; i++) {
            scWindowRowAt(w, i, i);
            if (gy == 1) {
                if (!scDeliver(w)) return 0;
                j++;
                continue;
            }
            /* Output row j starts at ymin + j gy; source row i serves those that start before
             * i + 1.  Counted from ymin each time rather than summed, so that a thousand steps
             * of 0.001 do not fall a rounding error short and give row i one row too many. */
            const double v = (i + 1 - ymin) / gy;
            const int32_t stop =
                (int32_t)std::min<double>(height, std::ceil(v - 1e-9 * std::max(1.0, v)));
            for (; j < stop; j++)
                if (!scDeliver(w)) return 0;
        }
        return 1;
    }
    uint32_t rows = w->p->rows;
    if (trunc(ymax) >= rows) ymax = rows - 1;
    for (double y = ymin; y <= ymax && j < height; j++) {
        uint32_t r0 = (uint32_t)y;
        y += gy;
        uint32_t r1 = (uint32_t)y < rows - 1 ? (uint32_t)y : rows - 1;
        scWindowRowAt(w, r0, r1);
        if (!scDeliver(w)) return 0;
    }
    return 1;
}

/* Renders the window (source pixels, xmin..xmax, ymin..ymax) of the picture onto width x
 * height output pixels, handing each output row to the row functions as described in
 * tpxform.h.  1 when every row was delivered; 0 when a row function stopped it, a buffer could
 * not be had, the window does not lie inside the picture or the output size is below 1 (8),
 * or a bitmap function needs an x offset of 0 to 31 (10). */
int ScaleTPictureWindow(TPicture* picture, void* user, sline* slineBuffer, SlineFunc slineFunc,
                        uint32_t* bitmapBuffer, BitmapFunc bitmapFunc, int32_t yOffset,
                        int32_t xOffset, int32_t height, int32_t width, double ymin, double xmin,
                        double ymax, double xmax) {
    (void)yOffset;
    static const char* name = "ScaleTPictureWindow";
    if (width < 1 || height < 1 ||
        !(xmin >= 0 && ymin >= 0 && xmax > xmin && ymax > ymin && xmax <= picture->columns &&
          ymax <= picture->rows) ||
        (int64_t)xOffset + width > INT32_MAX)
        return rastRaise(RAST_ERR_RANGE, name);
    ScWindow w{};
    w.p = picture, w.user = user, w.runs = slineBuffer, w.slineFunc = slineFunc;
    w.bits = bitmapBuffer, w.bitmapFunc = bitmapFunc, w.xOffset = xOffset, w.width = width;
    w.gx = (xmax - xmin) / width, w.xmin = xmin;
    double gy = (ymax - ymin) / height;
    if (bitmapFunc && (xOffset < 0 || xOffset > 31)) {
        if (!slineFunc) return rastRaise(RAST_ERR_UNSUPPORTED, name);
        w.bitmapForm = 0;
    } else {
        w.bitmapForm = bitmapFunc && (w.gx >= 1 || !slineFunc);
    }
    if (!w.bitmapForm) w.canvasX = xOffset, w.xOffset = xOffset = 0; /* see scWindowRowAt */
    if (w.bitmapForm ? !w.bits : (!slineFunc || !w.runs)) return rastRaise(RAST_ERR_NULL, name);
    w.x0 = (uint32_t)xmin;
    w.x1 = (uint32_t)xmax - (xmax == trunc(xmax) ? 1 : 0);
    if (w.x1 < w.x0) w.x1 = w.x0;
    /* The window's source columns span at least xmax - xmin, so a reduction of them reaches
     * every one of the width target columns: the last relative target column is width - 1. */
    uint32_t n = w.x1 - w.x0 + 1;
    w.last = width - 1;
    int32_t end = xOffset + width;
    w.words = BitmapStringLength(w.bitmapForm ? end : width + 32);
    w.firstMask = xfRun(xOffset & 31, 32 - (xOffset & 31));
    w.lastMask = end % 32 ? xfRun(0, end % 32) : ~0u;
    if (w.gx > 1 && n > 8u * BYTE_SCALE_CAPACITY) return rastRaise(RAST_ERR_SIZE, name);
    ScaleBuffers buffers{};
    w.buf = &buffers;
    if (!scWindowBuffers(&w)) return FreeScaleBuffers(&buffers), 0;
    /* The row is reduced from the window's first column, so the byte spans are laid out over
     * the window's own n columns: laid out over the whole picture's, their ratio falls short of
     * the window's and its last target column would stay white. */
    if (w.gx > 1) {
        BuildByteScaleTables(0, (int32_t)n - 1, 0,
                             (int32_t)scWhole((double)(n - 1) * width / (xmax - xmin)));
        int32_t span = BitmapStringLength((int32_t)(w.x1 + 1)) - (int32_t)(w.x0 / 32) + 1;
        if (!scPackByteTables(&buffers, 4 * span, n, name)) return FreeScaleBuffers(&buffers), 0;
    }
    int ok = scWindowRows(&w, ymin, ymax, gy, height);
    FreeScaleBuffers(&buffers);
    return ok;
}

sline* WriteScaledSline(void* target) {
    ScaledRowTarget* t = static_cast<ScaledRowTarget*>(target);
    if (t->row >= 0 && (uint32_t)t->row < t->picture->rows &&
        !WriteSlineTPicture(t->picture, (uint32_t)t->row, t->runs, 1))
        return nullptr;
    t->row++;
    return t->runs;
}

/* ---- rast entries ---- */

TPicture* rastScaleImage(TPicture* picture, double rowScale, double columnScale, int32_t keep) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastScaleImage"), nullptr;
    double c = (double)picture->columns * columnScale, r = (double)picture->rows * rowScale;
    if (!(scWhole(c) >= 1 && c <= 2147483647.0 && scWhole(r) >= 1 && r <= 2147483647.0))
        return rastRaise(RAST_ERR_RANGE, "rastScaleImage"), nullptr;
    return ScaleTPicture(picture, rowScale, columnScale, keep);
}

/* Renders window into a new picture of floor(width + 0.5) x floor(height + 0.5) pixels with
 * the source's DPIs; a window outside the picture or a size below 1 is refused (8). */
TPicture* rastScaleImageWindow(TPicture* picture, double width, double height,
                               const GeoExtents* window) {
    static const char* name = "rastScaleImageWindow";
    if (!picture) return rastRaise(RAST_ERR_IMAGE, name), nullptr;
    if (!window) return rastRaise(RAST_ERR_NULL, name), nullptr;
    double w = floor(width + 0.5), h = floor(height + 0.5);
    if (!(window->xmin >= 0 && window->ymin >= 0 && window->xmax > window->xmin &&
          window->ymax > window->ymin && window->xmax <= picture->columns &&
          window->ymax <= picture->rows) ||
        !(w >= 1 && h >= 1 && w <= 2147483647.0 && h <= 2147483647.0))
        return rastRaise(RAST_ERR_RANGE, name), nullptr;
    TPicture* t = AllocTPicture((uint32_t)h, (uint32_t)w);
    if (!t) return nullptr;
    t->columnDPI = picture->columnDPI;
    t->rowDPI = picture->rowDPI;
    sline* runs = alloc_sline((int32_t)w);
    if (!runs) return FreeTPicture(t), nullptr;
    ScaledRowTarget target{t, runs, 0};
    int ok = ScaleTPictureWindow(picture, &target, runs, WriteScaledSline, nullptr, nullptr, 0, 0,
                                 (int32_t)h, (int32_t)w, window->ymin, window->xmin, window->ymax,
                                 window->xmax);
    free_sline(runs);
    if (!ok) return FreeTPicture(t), nullptr;
    return t;
}

/* Scales the content of the work picture w (cropped: its pixel (0, 0) was (dx, dy)) about
 * the centre into the all-white result r.  1, or 0 when a buffer or tile could not be had. */
static int scAboutCentre(TPicture* w, TPicture* r, const GeoPoint* c, int32_t dx, int32_t dy,
                         double sr, double sc) {
    double cols = r->columns, rows = r->rows, cw = w->columns, ch = w->rows;
    double cx = c->x - dx, cy = c->y - dy;
    double left = c->x - cx * sc, right = c->x + (cw - cx) * sc;
    double top = c->y - cy * sr, bottom = c->y + (ch - cy) * sr;
    if (left >= cols || right <= 0 || top >= rows || bottom <= 0) return 1;
    double l0 = left > 0 ? left : 0, t0 = top > 0 ? top : 0;
    int32_t xo = (int32_t)l0, yo = (int32_t)t0;
    int32_t width = (int32_t)((right < cols ? right : cols) - l0);
    int32_t height = (int32_t)((bottom < rows ? bottom : rows) - t0);
    if (width < 1 || height < 1) return 1;
    double xmin = left < 0 ? -left / sc : 0, xmax = right > cols ? cw - (right - cols) / sc : cw;
    double ymin = top < 0 ? -top / sr : 0, ymax = bottom > rows ? ch - (bottom - rows) / sr : ch;
    if (xmax > cw) xmax = cw;
    if (ymax > ch) ymax = ch;
    sline* runs = alloc_sline(xo + width);
    if (!runs) return 0;
    ScaledRowTarget target{r, runs, yo};
    int ok = ScaleTPictureWindow(w, &target, runs, WriteScaledSline, nullptr, nullptr, yo, xo,
                                 height, width, ymin, xmin, ymax, xmax);
    free_sline(runs);
    return ok;
}

/* Scales the content about the centre into a new picture of the picture's size and DPIs;
 * what falls outside is cut off.  Keep 0: the picture stays the caller's when the result
 * cannot be made or the crop is refused (undo list) or fails (*inputFreed 0); from the crop on
 * it is consumed, also when a later step fails (*inputFreed 1).  Keep set never touches it. */
TPicture* rastScaleImageData(TPicture* picture, const GeoPoint* centre, double rowScale,
                             double columnScale, int32_t keep, int32_t* inputFreed) {
    static const char* name = "rastScaleImageData";
    int32_t freedDummy;
    int32_t* freed = inputFreed ? inputFreed : &freedDummy;
    *freed = 0;
    if (!picture) return rastRaise(RAST_ERR_IMAGE, name), nullptr;
    if (!centre) return rastRaise(RAST_ERR_NULL, name), nullptr;
    if (!(rowScale > 0 && columnScale > 0 && std::isfinite(rowScale) &&
          std::isfinite(columnScale) && std::isfinite(centre->x) && std::isfinite(centre->y)))
        return rastRaise(RAST_ERR_RANGE, name), nullptr;
    TPicture* w = keep ? CopyTPicture(picture) : picture;
    TPicture* r = w ? AllocRegisterTPicture(picture) : nullptr;
    if (!r) {
        if (w && w != picture) FreeTPicture(w);
        rastErrorCode = RAST_OK;
        return rastRaise(RAST_ERR_ROLLBACK, name), nullptr;
    }
    int32_t dx, dy;
    TPicture* q = CropTPictureToContent(w, &dx, &dy);
    if (q == w) {
        if (w != picture) FreeTPicture(w);
        FreeTPicture(r);
        rastErrorCode = RAST_OK;
        return rastRaise(RAST_ERR_ROLLBACK, name), nullptr;
    }
    if (!keep) *freed = 1;
    int ok = scAboutCentre(q, r, centre, dx, dy, rowScale, columnScale);
    FreeTPicture(q);
    if (!ok) return FreeTPicture(r), nullptr;
    return r;
}
