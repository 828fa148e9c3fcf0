/*
 * fmt_c4.cpp - tiled G4 files: C4 (format 32) and B4 (format 33).
 *
 *   rioInitC4, rioReadC4Header, rioWriteC4Header, rioReadC4Row, rioWriteC4Row, rioFinishC4,
 *   rioCloseC4
 *
 * A file is a 128-byte header, a table of 4 bytes per tile and the tiles, one after the other
 * in table order.  The picture is cut into tiles of 512 x 512 pixels (the last ones coded at
 * full width, the picture's width a multiple of 8); each tile is a G4 picture of its own
 * ending with EOFB, or 512 uncompressed rows of 64 bytes.  The two formats differ in a few
 * header fields and in their tables: a C4 table is indexed (tile numbers in 15 bits, written
 * only in their low byte, so for at most 252 tiles) or sequential (position = tile), a B4 table
 * always indexed with signed numbers and counts.  A tile's bytes start where the bytes of the
 * entries before it in the table end.
 *
 * Reading hands the tiles to the segmented tile reader (tiles.h), one whole-tile segment each.
 * Writing collects a band of 512 rows, packed, and codes its tiles when it is full; a tile whose
 * code would not fit its 16-bit count (C4 65535 bytes, B4 32767) is stored uncompressed, which
 * every reader of the format understands, and a picture whose rows or bytes per row a 16-bit
 * field cannot hold is refused at the open.  Rows never given are coded white at the finish, so
 * the table never holds an unwritten tile.  Each side keeps its state in the RCB.
 */
#include "drivers.h"
#include "tiles.h"

#include <cmath>
#include <cstring>

namespace {

/* Header offsets (LE little-endian, BE big-endian, as the format has them). */
enum : int {
    C4_TABLE_AT = 0,   /* LE32 table offset */
    C4_ROWS_AT = 4,    /* LE16 rows, signed */
    C4_BYTES_AT = 6,   /* LE16 bytes per row, signed */
    C4_DATA_AT = 8,    /* BE32 data offset (B4 reads it) */
    C4_COUNT_AT = 12,  /* tile count & 0xFF */
    C4_FORMAT_AT = 28, /* BE16 format word, 1 */
    C4_FORM_AT = 36,   /* C4 table form */
    C4_DPI_AT = 38,    /* C4: LE16 resolution, signed */
    C4_COMMENT_AT = 41,
    B4_DPI_AT = 121 /* B4: BE16 resolution, signed */
};

constexpr int C4_HEADER = 128;
constexpr int32_t C4_TILE = 512;        /* tile width and height */
constexpr int32_t C4_RAW_ROW = 64;      /* bytes of one uncompressed tile row */
constexpr int64_t C4_RAW_TILE = 32768;  /* bytes of an uncompressed tile */
constexpr int C4_INDEXED = 4;           /* table forms */
constexpr int C4_SEQUENTIAL = 8;        /* the largest form value taken */
constexpr int32_t C4_MAX_INDEXED = 252; /* most tiles an indexed C4 table holds */
constexpr int C4_COMMENT = 80;
constexpr int C4_INFO = 3 + C4_COMMENT;   /* "C4" or "B4", NUL, the comment */
constexpr int32_t C4_MAX_FIELD = 32767;   /* rows and bytes per row are signed 16 bits */
constexpr int64_t C4_MAX_CODED = 65535;   /* a C4 tile's count is unsigned 16 bits */
constexpr int64_t B4_MAX_CODED = 32767;   /* a B4 tile's count is signed 16 bits */
constexpr uint32_t C4_RAW_FLAG = 0x8000;  /* in the first half of a C4 entry */
constexpr double C4_B4_DEFAULT_DPI = 200; /* what a B4 writer says for no resolution */

bool isTiledG4(int format) {
    return format == RIO_FMT_C4 || format == RIO_FMT_B4;
}

int16_t signed16(uint32_t v) {
    return int16_t(uint16_t(v));
}

/* A resolution as a positive 16-bit field: truncated toward zero, 0 for none. */
uint32_t dpiField(double dpi) {
    if (!(dpi >= 1)) return 0;
    return dpi >= C4_MAX_FIELD ? uint32_t(C4_MAX_FIELD) : uint32_t(dpi);
}

struct C4Writer {
    RioBandWriter grid; /* as opened: the header, tables and band follow it */
    int32_t b4;
    uint32_t* counts; /* per tile its count field (0: uncompressed) */
    RioSink sink;
    int32_t* cur; /* tile-width row buffers, behind their sentinel pairs */
    int32_t* prev;
    uint8_t raw[C4_RAW_ROW];
};

RioTileReader* readerOf(const RCB* rcb) {
    return static_cast<RioTileReader*>(rcb->driverState[RIO_SLOT_C4_READ]);
}

C4Writer* writerOf(const RCB* rcb) {
    return static_cast<C4Writer*>(rcb->driverState[RIO_SLOT_C4_WRITE]);
}

void freeWriter(void* writer) {
    C4Writer* w = static_cast<C4Writer*>(writer);
    if (!w) return;
    rioBandFree(&w->grid.band);
    rioFree(w->counts);
    rioSinkFree(&w->sink);
    rioFreeRowBuffer(w->cur);
    rioFreeRowBuffer(w->prev);
    rioFree(w);
}

/* The writer's grid and buffers for the RCB's size; -14 or -15 for a size the 16-bit fields
 * cannot hold (a picture of no rows has no tiles to read back), -3. */
int initWriter(RCB* rcb, void* writer) {
    C4Writer* w = static_cast<C4Writer*>(writer);
    RioBandWriter* g = &w->grid;
    w->b4 = rcb->outputFormat == RIO_FMT_B4;
    g->columns = rcb->columns;
    g->rows = rcb->rows;
    g->bandHeight = C4_TILE;
    if ((int64_t(g->columns) + 7) / 8 > C4_MAX_FIELD) return RIO_ERR_COLUMNS;
    if (g->rows < 1 || g->rows > C4_MAX_FIELD) return RIO_ERR_ROWS;
    g->across = (g->columns + C4_TILE - 1) / C4_TILE;
    g->down = (g->rows + C4_TILE - 1) / C4_TILE;
    g->count = g->across * g->down;
    rioSinkOpen(&w->sink, w->b4 ? B4_MAX_CODED : C4_MAX_CODED);
    w->counts = static_cast<uint32_t*>(rioAllocZeroed(size_t(g->count) * sizeof(uint32_t)));
    w->cur = rioNewRowBuffer(rioRowBufferBytes(C4_TILE));
    w->prev = rioNewRowBuffer(rioRowBufferBytes(C4_TILE));
    if (!w->counts || !w->cur || !w->prev) return RIO_ERR_MEMORY;
    if (int s = rioBandAlloc(&g->band, g->columns, rioBandWriterRows(g, 0))) return s;
    return ccittInitStates(rcb, rcb->outputFormat);
}

constexpr RioTiledDriver kC4Driver = {isTiledG4,        RIO_SLOT_C4_READ, RIO_SLOT_C4_WRITE,
                                      sizeof(C4Writer), initWriter,       freeWriter};

} // namespace

int rioInitC4(RCB* rcb) {
    return rcb ? rioInitTiled(rcb, &kC4Driver) : RIO_ERR_RCB;
}

int rioCloseC4(RCB* rcb) {
    return rcb ? rioCloseTiled(rcb, &kC4Driver) : RIO_ERR_RCB;
}

/* ---- reading ---- */

namespace {

/* Where the table lies and how its entries read, from the header. */
struct C4Table {
    int64_t at;
    int64_t data;
    bool b4;
    bool sequential;
};

/* One table entry: the tile it describes and its segment.  -11 for a tile number outside the
 * table (or one met before). */
int takeEntry(const C4Table& t, const uint8_t* e, int32_t k, int64_t* running, RioTileReader* r,
              uint8_t* seen) {
    const int32_t count = r->across * r->down;
    int32_t tile;
    int64_t bytes;
    bool raw;
    if (t.b4) {
        tile = signed16(rioGetLE16(e));
        const int32_t n = signed16(rioGetLE16(e + 2));
        raw = n <= 0;
        bytes = raw ? C4_RAW_TILE : n;
    } else {
        const uint32_t head = rioGetLE16(e), n = rioGetLE16(e + 2);
        tile = t.sequential ? k : int32_t(head & ~C4_RAW_FLAG);
        raw = (head & C4_RAW_FLAG) || n == 0;
        bytes = n == 0 ? C4_RAW_TILE : n;
    }
    if (tile < 0 || tile >= count || seen[tile]) return RIO_ERR_HEADER;
    seen[tile] = 1;
    RioSegment& seg = r->segments[tile];
    seg.offset = *running;
    seg.length = bytes;
    seg.rows = RIO_SEG_WHOLE;
    seg.coding = raw ? RIO_SEG_RAW : RIO_SEG_G4;
    *running += bytes;
    return RIO_OK;
}

/* A C4 table of more than 252 tiles is sequential when the first ten entries all have a zero
 * low byte where an indexed one would number its tile. */
int inferForm(Stream* in, C4Table* t, int32_t count) {
    t->sequential = false;
    if (t->b4 || count <= C4_MAX_INDEXED) return RIO_OK;
    uint8_t first[40];
    if (rioReadAt(in, t->at, first, sizeof first) != RIO_OK) return RIO_ERR_IO;
    t->sequential = true;
    for (int k = 0; k < 10; ++k)
        if (first[4 * k]) t->sequential = false;
    return RIO_OK;
}

/* Reads the table into one whole-tile segment per tile. */
int readTable(RCB* rcb, RioTileReader* r, C4Table& t) {
    const int32_t count = r->across * r->down;
    if (!rioTileAddSegments(r, count, count)) return RIO_ERR_MEMORY;
    for (int32_t k = 0; k <= count; ++k)
        r->first[k] = k;
    for (int32_t j = 0; j < r->across; ++j) {
        r->columns[j].left = j * C4_TILE;
        r->columns[j].width = C4_TILE;
    }
    int s = inferForm(rcb->input, &t, count);
    if (s != RIO_OK) return s;
    uint8_t* seen = static_cast<uint8_t*>(rioAllocZeroed(size_t(count)));
    if (!seen) return RIO_ERR_MEMORY;
    if (rioStreamSeek(rcb->input, int32_t(t.at)) != RIO_SEEK_OK) s = RIO_ERR_IO;
    int64_t running = t.data;
    for (int32_t k = 0; k < count && s == RIO_OK; ++k) {
        uint8_t e[4];
        if (rioStreamRead(e, 4, rcb->input) != 4) s = RIO_ERR_IO;
        if (s == RIO_OK) s = takeEntry(t, e, k, &running, r, seen);
    }
    rioFree(seen);
    return s;
}

/* The "C4" or "B4" header info: the name, a NUL, the 80 comment bytes. */
int takeComment(RCB* rcb, const uint8_t* h, bool b4) {
    uint8_t info[C4_INFO];
    std::memcpy(info, b4 ? "B4" : "C4", 3);
    std::memcpy(info + 3, h + C4_COMMENT_AT, C4_COMMENT);
    return rioCopyHeaderInfo(rcb, C4_INFO, info);
}

int readHeader(RCB* rcb, RioTileReader* r) {
    const bool b4 = rcb->inputFormat == RIO_FMT_B4;
    Stream* in = rcb->input;
    uint8_t h[C4_HEADER];
    if (rioStreamPrepareSeek(in) != RIO_SEEK_OK || rioReadAt(in, 0, h, C4_HEADER) != RIO_OK)
        return RIO_ERR_IO;
    C4Table t = {rioGetLE32(h + C4_TABLE_AT), rioGetBE32(h + C4_DATA_AT), b4, false};
    if (!b4 && ((t.at != 0 && t.at != C4_HEADER) || h[C4_FORM_AT] > C4_SEQUENTIAL))
        return RIO_ERR_HEADER;
    if (b4 && rioGetBE16(h + C4_FORMAT_AT) != 1) return RIO_ERR_NOT_IMPLEMENTED;
    const int32_t rows = signed16(rioGetLE16(h + C4_ROWS_AT));
    const int32_t bytes = signed16(rioGetLE16(h + C4_BYTES_AT));
    if (bytes <= 0) return RIO_ERR_COLUMNS;
    if (rows <= 0) return RIO_ERR_ROWS;
    if (int s = takeComment(rcb, h, b4)) return s;
    rcb->columns = 8 * bytes;
    rcb->rows = rows;
    const int32_t across = (bytes + C4_RAW_ROW - 1) / C4_RAW_ROW;
    const int32_t down = (rows + C4_TILE - 1) / C4_TILE;
    if (t.at == 0) t.at = C4_HEADER;
    if (!b4 || t.data == 0) t.data = C4_HEADER + 4 * int64_t(across) * down;
    if (t.at > INT32_MAX) return RIO_ERR_IO;
    if (int s = rioTileReaderAlloc(r, across, down, C4_TILE)) return s;
    if (int s = readTable(rcb, r, t)) return s;
    if (int s = rioTileReaderStart(rcb, r)) return s;
    const int32_t dpi = signed16(b4 ? rioGetBE16(h + B4_DPI_AT) : rioGetLE16(h + C4_DPI_AT));
    if (dpi > 0) rcb->xResolution = rcb->yResolution = dpi;
    return RIO_OK;
}

} // namespace

/* Reads the header and the tile table and sets up the tile columns; 0 or a status (recorded).
 * A failure leaves the state to the close that the core's open runs. */
int rioReadC4Header(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    RioTileReader* r = readerOf(rcb);
    if (!r || !rcb->input) return rioRecord(rcb, RIO_ERR_INTERNAL);
    return rioRecord(rcb, readHeader(rcb, r));
}

int rioReadC4Row(RCB* rcb) {
    return rioReadTiledRow(rcb, RIO_SLOT_C4_READ);
}

/* ---- writing ---- */

namespace {

/* The 80 comment bytes: those of header info that a reader of the same format made. */
void putComment(const RCB* rcb, bool b4, uint8_t* to) {
    const char* name = b4 ? "B4" : "C4";
    const uint8_t* info = rcb->headerInfo;
    if (!info || rcb->headerInfoSize < 3 || std::memcmp(info, name, 3) != 0) return;
    int64_t n = rcb->headerInfoSize - 3;
    std::memcpy(to, info + 3, size_t(n < C4_COMMENT ? n : C4_COMMENT));
}

void buildHeader(RCB* rcb, const C4Writer* w, uint8_t* h) {
    std::memset(h, 0, C4_HEADER);
    const bool indexed = w->b4 || w->grid.count <= C4_MAX_INDEXED;
    rioPutLE32(h + C4_TABLE_AT, C4_HEADER);
    rioPutLE16(h + C4_ROWS_AT, uint32_t(w->grid.rows));
    rioPutLE16(h + C4_BYTES_AT, uint32_t(w->grid.band.bytesPerRow));
    rioPutBE32(h + C4_DATA_AT, uint32_t(C4_HEADER + 4 * w->grid.count));
    h[C4_COUNT_AT] = indexed ? uint8_t(w->grid.count) : 0;
    rioPutBE16(h + C4_FORMAT_AT, 1);
    h[C4_FORM_AT] = uint8_t(indexed ? C4_INDEXED : C4_SEQUENTIAL);
    putComment(rcb, w->b4, h + C4_COMMENT_AT);
    if (w->b4) {
        if (!(rcb->xResolution > 0)) rcb->xResolution = C4_B4_DEFAULT_DPI;
        if (!(rcb->yResolution > 0)) rcb->yResolution = C4_B4_DEFAULT_DPI;
        rioPutBE16(h + B4_DPI_AT, dpiField(rcb->xResolution));
    } else {
        rioPutLE16(h + C4_DPI_AT, dpiField(rcb->xResolution));
    }
}

/* An uncompressed tile: 512 rows of 64 bytes, white beyond the band's rows and the picture. */
int writeRawTile(RCB* rcb, C4Writer* w, int32_t left, int32_t rows) {
    const RioBand& b = w->grid.band;
    const int32_t from = left / 8;
    int32_t n = b.bytesPerRow - from;
    if (n > C4_RAW_ROW) n = C4_RAW_ROW;
    for (int32_t r = 0; r < C4_TILE; ++r) {
        std::memset(w->raw, 0, sizeof w->raw);
        if (r < rows) std::memcpy(w->raw, b.bits + int64_t(r) * b.bytesPerRow + from, size_t(n));
        if (rioStreamWrite(w->raw, C4_RAW_ROW, rcb->output) != C4_RAW_ROW) return RIO_ERR_IO;
    }
    return RIO_OK;
}

/* Codes the band's tiles, left to right, each as one G4 picture of 512 columns; a tile whose
 * code passes its count's limit goes uncompressed (count 0). */
int codeBand(RCB* rcb, void* writer) {
    C4Writer* w = static_cast<C4Writer*>(writer);
    const RioBandWriter* g = &w->grid;
    const int32_t rows = rioBandWriterRows(g, g->bandIndex);
    CcittState* codec = rcb->writeCodec;
    for (int32_t i = 0; i < g->across; ++i) {
        const int32_t t = g->bandIndex * g->across + i, left = i * C4_TILE;
        const int32_t width = g->columns - left < C4_TILE ? g->columns - left : C4_TILE;
        rioSinkReset(&w->sink);
        ccittRestartWrite(codec);
        for (int32_t r = 0; r < rows; ++r) {
            rioBandCodeG4Row(&g->band, r, left, width, C4_TILE, codec, &w->sink.out, w->cur,
                             r == 0 ? kCcittWhiteRow : w->prev);
            int32_t* x = w->cur;
            w->cur = w->prev;
            w->prev = x;
        }
        ccittEncodeG4Eofb(codec, &w->sink.out);
        if (w->sink.failed) return RIO_ERR_MEMORY;
        int s = RIO_OK;
        if (w->sink.full) {
            w->counts[t] = 0;
            s = writeRawTile(rcb, w, left, rows);
        } else {
            const int32_t n = int32_t(rioSinkSize(&w->sink));
            w->counts[t] = uint32_t(n);
            if (rioStreamWrite(w->sink.data, n, rcb->output) != n) s = RIO_ERR_IO;
        }
        if (s != RIO_OK || !rcb->output->ok) return RIO_ERR_IO;
    }
    return RIO_OK;
}

} // namespace

/* Writes the header and stands the output at the first tile's place (the table is written by
 * the finish); 0 or a status (recorded). */
int rioWriteC4Header(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    C4Writer* w = writerOf(rcb);
    if (!w || !rcb->output) return rioRecord(rcb, RIO_ERR_INTERNAL);
    Stream* out = rcb->output;
    if (rioStreamPrepareSeek(out) != RIO_SEEK_OK || rioStreamSeek(out, 0) != RIO_SEEK_OK)
        return rioRecord(rcb, RIO_ERR_IO);
    uint8_t h[C4_HEADER];
    buildHeader(rcb, w, h);
    if (rioStreamWrite(h, C4_HEADER, out) != C4_HEADER || !out->ok)
        return rioRecord(rcb, RIO_ERR_IO);
    if (rioStreamSeek(out, C4_HEADER + 4 * w->grid.count) != RIO_SEEK_OK)
        return rioRecord(rcb, RIO_ERR_IO);
    w->grid.started = 1;
    return RIO_OK;
}

int rioWriteC4Row(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    C4Writer* w = writerOf(rcb);
    if (!w) return rioRecord(rcb, RIO_ERR_INTERNAL);
    return rioBandWriterRow(rcb, &w->grid, codeBand, w);
}

/* The bands not yet coded, then the table. */
int rioFinishC4(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    C4Writer* w = writerOf(rcb);
    if (!w) return rioRecord(rcb, RIO_ERR_INTERNAL);
    if (int s = rioBandWriterFlush(rcb, &w->grid, codeBand, w)) return s;
    Stream* out = rcb->output;
    if (rioStreamSeek(out, C4_HEADER) != RIO_SEEK_OK) return rioRecord(rcb, RIO_ERR_IO);
    const bool sequential = !w->b4 && w->grid.count > C4_MAX_INDEXED;
    for (int32_t t = 0; t < w->grid.count; ++t) {
        uint8_t e[4];
        rioPutLE16(e, w->b4 ? uint32_t(t) : sequential ? 0 : uint32_t(t & 0xFF));
        rioPutLE16(e + 2, w->counts[t]);
        if (rioStreamWrite(e, 4, out) != 4) return rioRecord(rcb, RIO_ERR_IO);
    }
    return rioRecord(rcb, out->ok ? RIO_OK : RIO_ERR_IO);
}
