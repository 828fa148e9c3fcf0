/*
 * fmt_filenet.cpp - FileNET IMG files: the simple header (format 25) and tiled (26) variants.
 *
 *   rioInitFilenet, rioReadFilenetHeader, rioWriteFilenetHeader, rioReadFilenetRow,
 *   rioWriteFilenetRow, rioFinishFilenet, rioCloseFilenet
 *
 * Every number is big-endian.  The simple variant (first byte 2) is one tile of the picture's
 * size: flags (orientation, resolution code), a segment count, columns and rows, the segment
 * table and the segments.  The tiled variant (first byte 3) has a directory of {tag, a, b}
 * entries (tag 1: the image header's offset H and the section's length; tag 2: columns, rows),
 * the image header at H (magic, orientation, resolution, size, tile size, then one {offset from
 * H, length} per tile) and the tiles, each a magic, a segment count and a segment table followed
 * by the segments.  A segment record is {coding, rows, length}: coding 0 white rows without
 * data, 1, 3 and 4 uncompressed rows, 2 and 5 G3 one-dimensional, 6 G4, each segment coded on
 * its own.  Tiles are cut from the left; one tile column is narrower when the width is not a
 * multiple of the tile width, the first (orientation 1 or 3) or the last.
 *
 * Reading gives every tile's segments to the segmented tile reader (tiles.h).  Lengths are
 * taken as unsigned 16-bit numbers: a longer segment, which an earlier writer could leave, is
 * then still found where it is.  Writing always makes the tiled variant: tiles 1024 wide and as
 * high as the picture, at most 1024, each coded into memory first as G4 segments of at most 64
 * rows, a segment closed early whenever one more row would take it past 32767 bytes, so that
 * dense pictures stay readable.  Rows never given are coded white at the finish.
 */
#include "drivers.h"
#include "tiles.h"

#include <cstring>

namespace {

enum : int { IMG_SIMPLE = 2, IMG_TILED = 3 };
enum : uint32_t { IMG_TAG_IMAGE = 1, IMG_TAG_SIZE = 2 };
constexpr uint32_t IMG_MAGIC = 0x12345678;      /* the image header */
constexpr uint32_t IMG_TILE_MAGIC = 0x33323349; /* "323I", every tile */
constexpr int IMG_SIMPLE_HEADER = 8;
constexpr int IMG_IMAGE_HEADER = 40;          /* up to the tile directory */
constexpr int32_t IMG_SECTION = 1024;         /* where the writer puts the image header */
constexpr int32_t IMG_SECTION_LENGTH_AT = 28; /* the tag 1 entry's length field */
constexpr int32_t IMG_TILE_WIDTH = 1024;
constexpr int32_t IMG_SEGMENT_ROWS = 64;
constexpr int64_t IMG_MAX_SEGMENT = 32767; /* a segment length read as signed must stay positive */
constexpr double IMG_DEFAULT_DPI = 300;
constexpr double kResolutionCodes[] = {200, 200, 300, 400, 100};

/* A file's coding byte as a segment coding. */
int32_t codingOf(uint8_t c) {
    switch (c) {
    case 0:
        return RIO_SEG_WHITE;
    case 1:
    case 3:
    case 4:
        return RIO_SEG_RAW;
    case 2:
    case 5:
        return RIO_SEG_G3;
    case 6:
        return RIO_SEG_G4;
    default:
        return RIO_SEG_UNKNOWN;
    }
}
constexpr uint8_t IMG_CODING_G4 = 6;

bool isFilenet(int format) {
    return format == RIO_FMT_FILENET || format == RIO_FMT_FILENET_TILED;
}

RioTileReader* readerOf(const RCB* rcb) {
    return static_cast<RioTileReader*>(rcb->driverState[RIO_SLOT_FILENET_READ]);
}

struct ImgWriter {
    RioBandWriter grid;
    int64_t next; /* where the next tile goes */
    uint32_t* tileStart;
    uint32_t* tileLength;
    RioSink sink;     /* one tile's segments */
    uint8_t* records; /* one tile's segment table, 4 bytes a segment */
    int32_t segments; /* in the table */
    int32_t* cur;     /* tile-width row buffers, behind their sentinel pairs */
    int32_t* prev;
};

ImgWriter* writerOf(const RCB* rcb) {
    return static_cast<ImgWriter*>(rcb->driverState[RIO_SLOT_FILENET_WRITE]);
}

void freeWriter(void* writer) {
    ImgWriter* w = static_cast<ImgWriter*>(writer);
    if (!w) return;
    rioBandFree(&w->grid.band);
    rioFree(w->tileStart);
    rioFree(w->tileLength);
    rioSinkFree(&w->sink);
    rioFree(w->records);
    rioFreeRowBuffer(w->cur);
    rioFreeRowBuffer(w->prev);
    rioFree(w);
}

/* The writer's grid and buffers; -15 for a picture of no rows (its tiles would have no
 * height) or one whose tile directory passes the 2 GB a Stream addresses, -3. */
int initWriter(RCB* rcb, void* writer) {
    ImgWriter* w = static_cast<ImgWriter*>(writer);
    RioBandWriter* g = &w->grid;
    g->columns = rcb->columns;
    g->rows = rcb->rows;
    if (g->rows < 1) return RIO_ERR_ROWS;
    g->bandHeight = g->rows < IMG_TILE_WIDTH ? g->rows : IMG_TILE_WIDTH;
    g->across = int32_t((int64_t(g->columns) + IMG_TILE_WIDTH - 1) / IMG_TILE_WIDTH);
    g->down = int32_t((int64_t(g->rows) + g->bandHeight - 1) / g->bandHeight);
    const int64_t count = int64_t(g->across) * g->down;
    if (IMG_SECTION + IMG_IMAGE_HEADER + 8 * count > INT32_MAX) return RIO_ERR_ROWS;
    g->count = int32_t(count);
    rioSinkOpen(&w->sink, INT32_MAX);
    w->tileStart = static_cast<uint32_t*>(rioAllocZeroed(size_t(count) * sizeof(uint32_t)));
    w->tileLength = static_cast<uint32_t*>(rioAllocZeroed(size_t(count) * sizeof(uint32_t)));
    w->records = static_cast<uint8_t*>(rioAlloc(4 * size_t(g->bandHeight)));
    w->cur = rioNewRowBuffer(rioRowBufferBytes(IMG_TILE_WIDTH));
    w->prev = rioNewRowBuffer(rioRowBufferBytes(IMG_TILE_WIDTH));
    if (!w->tileStart || !w->tileLength || !w->records || !w->cur || !w->prev)
        return RIO_ERR_MEMORY;
    if (int s = rioBandAlloc(&g->band, g->columns, g->bandHeight)) return s;
    return ccittInitStates(rcb, rcb->outputFormat);
}

/* 25 and 26 share the driver. */
constexpr RioTiledDriver kImgDriver = {
    isFilenet, RIO_SLOT_FILENET_READ, RIO_SLOT_FILENET_WRITE, sizeof(ImgWriter), initWriter,
    freeWriter};

} // namespace

int rioInitFilenet(RCB* rcb) {
    return rcb ? rioInitTiled(rcb, &kImgDriver) : RIO_ERR_RCB;
}

int rioCloseFilenet(RCB* rcb) {
    return rcb ? rioCloseTiled(rcb, &kImgDriver) : RIO_ERR_RCB;
}

/* ---- reading ---- */

namespace {

/* What either header variant says. */
struct ImgLayout {
    int64_t section; /* H: tile offsets count from it (tiled variant) */
    int64_t fileSize;
    int32_t columns, rows, tileWidth, tileHeight;
    int32_t orientation;
    int32_t simpleSegments; /* the simple variant's segment count */
    double dpi;
};

int readSimple(Stream* in, ImgLayout& l) {
    uint8_t h[IMG_SIMPLE_HEADER];
    if (rioReadAt(in, 0, h, IMG_SIMPLE_HEADER) != RIO_OK) return RIO_ERR_IO;
    l.orientation = h[1] & 3;
    const int code = (h[1] >> 4) & 7;
    l.dpi = code < 5 ? kResolutionCodes[code] : IMG_DEFAULT_DPI;
    l.simpleSegments = int16_t(rioGetBE16(h + 2));
    l.columns = l.tileWidth = int16_t(rioGetBE16(h + 4));
    l.rows = l.tileHeight = int16_t(rioGetBE16(h + 6));
    return l.simpleSegments < 0 ? RIO_ERR_HEADER : RIO_OK;
}

/* The directory (tags 1 and 2) and the image header at H. */
int readTiled(Stream* in, ImgLayout& l) {
    uint8_t b[IMG_IMAGE_HEADER];
    if (rioReadAt(in, 4, b, 4) != RIO_OK) return RIO_ERR_IO;
    const int64_t m = rioGetBE32(b);
    if (8 + 12 * m > l.fileSize) return RIO_ERR_HEADER;
    for (int64_t k = 0; k < m; ++k) {
        if (rioStreamRead(b, 12, in) != 12) return RIO_ERR_IO;
        const uint32_t tag = rioGetBE32(b), a = rioGetBE32(b + 4), v = rioGetBE32(b + 8);
        if (tag == IMG_TAG_IMAGE) l.section = a;
        if (tag == IMG_TAG_SIZE) l.columns = int32_t(a), l.rows = int32_t(v);
    }
    if (rioReadAt(in, l.section, b, IMG_IMAGE_HEADER) != RIO_OK) return RIO_ERR_IO;
    if (rioGetBE32(b) != IMG_MAGIC) return RIO_ERR_HEADER;
    l.orientation = int32_t(rioGetBE16(b + 14));
    const int32_t dpi = int32_t(rioGetBE32(b + 16));
    l.dpi = dpi < 1 ? IMG_DEFAULT_DPI : dpi;
    l.columns = int32_t(rioGetBE32(b + 24));
    l.rows = int32_t(rioGetBE32(b + 28));
    l.tileWidth = int32_t(rioGetBE32(b + 32));
    l.tileHeight = int32_t(rioGetBE32(b + 36));
    return RIO_OK;
}

/* The tile columns' places: the narrow one (when the width leaves a remainder) first for
 * orientations 1 and 3, last otherwise. */
void placeColumns(RioTileReader* r, const ImgLayout& l) {
    const int32_t rest = l.columns % l.tileWidth;
    const bool narrowFirst = rest && (l.orientation == 1 || l.orientation == 3);
    int32_t left = 0;
    for (int32_t j = 0; j < r->across; ++j) {
        int32_t width = l.tileWidth;
        if (rest && j == (narrowFirst ? 0 : r->across - 1)) width = rest;
        r->columns[j].left = left;
        r->columns[j].width = width;
        left += width;
    }
}

/* Tile t's segment table, read at the position of the Stream: n records of {coding, rows,
 * length}, the data after them, segment after segment. */
int readSegments(Stream* in, RioTileReader* r, int32_t t, int64_t n, const ImgLayout& l) {
    r->first[t] = r->segmentCount;
    if (4 * n > l.fileSize) return RIO_ERR_HEADER;
    /* distinct tiles cannot hold more segments than the file has records */
    const int64_t limit = l.fileSize / 4 + int64_t(r->across) * r->down;
    if (r->segmentCount + n > limit) return RIO_ERR_HEADER;
    RioSegment* seg = rioTileAddSegments(r, n, limit);
    if (!seg && n > 0) return RIO_ERR_MEMORY;
    int64_t at = rioStreamTell(in) + 4 * n;
    for (int64_t k = 0; k < n; ++k) {
        uint8_t e[4];
        if (rioStreamRead(e, 4, in) != 4) return RIO_ERR_IO;
        seg[k].coding = codingOf(e[0]);
        seg[k].rows = e[1];
        seg[k].offset = at;
        seg[k].length = rioGetBE16(e + 2);
        at += seg[k].length;
    }
    return RIO_OK;
}

/* Every tile's segments: the simple variant's one tile, or each tile of the directory after
 * its magic. */
int readTiles(Stream* in, RioTileReader* r, const ImgLayout& l, bool tiled) {
    const int32_t count = r->across * r->down;
    if (!tiled) {
        if (rioStreamSeek(in, IMG_SIMPLE_HEADER) != RIO_SEEK_OK) return RIO_ERR_IO;
        int s = readSegments(in, r, 0, l.simpleSegments, l);
        r->first[count] = r->segmentCount;
        return s;
    }
    uint32_t* offsets = static_cast<uint32_t*>(rioAlloc(size_t(count) * sizeof(uint32_t)));
    if (!offsets) return RIO_ERR_MEMORY;
    int s = rioStreamSeek(in, int32_t(l.section + IMG_IMAGE_HEADER)) == RIO_SEEK_OK ? RIO_OK
                                                                                    : RIO_ERR_IO;
    for (int32_t t = 0; t < count && s == RIO_OK; ++t) {
        uint8_t e[8];
        if (rioStreamRead(e, 8, in) != 8) s = RIO_ERR_IO;
        offsets[t] = rioGetBE32(e);
    }
    for (int32_t t = 0; t < count && s == RIO_OK; ++t) {
        uint8_t h[8];
        s = rioReadAt(in, l.section + offsets[t], h, 8);
        if (s == RIO_OK && rioGetBE32(h) != IMG_TILE_MAGIC) s = RIO_ERR_HEADER;
        if (s == RIO_OK) s = readSegments(in, r, t, rioGetBE32(h + 4), l);
    }
    rioFree(offsets);
    r->first[count] = r->segmentCount;
    return s;
}

int readHeader(RCB* rcb, RioTileReader* r) {
    Stream* in = rcb->input;
    if (rioStreamPrepareSeek(in) != RIO_SEEK_OK) return RIO_ERR_IO;
    ImgLayout l = {};
    l.fileSize = rioFileSize(in);
    uint8_t variant = 0;
    if (rioReadAt(in, 0, &variant, 1) != RIO_OK) return RIO_ERR_IO;
    if (variant != IMG_SIMPLE && variant != IMG_TILED) return RIO_ERR_HEADER;
    int s = variant == IMG_SIMPLE ? readSimple(in, l) : readTiled(in, l);
    if (s != RIO_OK) return s;
    if (l.columns <= 0) return RIO_ERR_COLUMNS;
    if (l.rows <= 0) return RIO_ERR_ROWS;
    if (l.tileWidth <= 0 || l.tileHeight <= 0) return RIO_ERR_HEADER;
    const int64_t across = (int64_t(l.columns) + l.tileWidth - 1) / l.tileWidth;
    const int64_t down = (int64_t(l.rows) + l.tileHeight - 1) / l.tileHeight;
    if (variant == IMG_TILED && l.section + IMG_IMAGE_HEADER + 8 * across * down > l.fileSize)
        return RIO_ERR_HEADER;
    rcb->columns = l.columns;
    rcb->rows = l.rows;
    rcb->xResolution = rcb->yResolution = l.dpi;
    s = rioTileReaderAlloc(r, int32_t(across), int32_t(down), l.tileHeight);
    if (s == RIO_OK) placeColumns(r, l);
    if (s == RIO_OK) s = readTiles(in, r, l, variant == IMG_TILED);
    if (s == RIO_OK) s = rioTileReaderStart(rcb, r);
    return s;
}

} // namespace

/* Reads either variant's headers and every tile's segment table, and sets up the tile
 * columns; 0 or a status (recorded).  A failure leaves the state to the close that the core's
 * open runs. */
int rioReadFilenetHeader(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    RioTileReader* r = readerOf(rcb);
    if (!r || !rcb->input) return rioRecord(rcb, RIO_ERR_INTERNAL);
    return rioRecord(rcb, readHeader(rcb, r));
}

int rioReadFilenetRow(RCB* rcb) {
    return rioReadTiledRow(rcb, RIO_SLOT_FILENET_READ);
}

/* ---- writing ---- */

namespace {

/* Writes 32-bit big-endian numbers; 0 or -8. */
int putWords(Stream* out, const uint32_t* v, int n) {
    for (int i = 0; i < n; ++i) {
        uint8_t b[4];
        rioPutBE32(b, v[i]);
        if (rioStreamWrite(b, 4, out) != 4) return RIO_ERR_IO;
    }
    return out->ok ? RIO_OK : RIO_ERR_IO;
}

/* A resolution as a 32-bit field: truncated toward zero, 0 (read as 300) for none. */
uint32_t dpiField(double dpi) {
    if (!(dpi >= 1)) return 0;
    return dpi >= double(INT32_MAX) ? uint32_t(INT32_MAX) : uint32_t(dpi);
}

/* The bytes the segment from start takes once its EOFB closes it: the words out already, and
 * the pending bits with the 24 of the EOFB padded to whole words. */
int64_t closedLength(const RioSink* k, int64_t start, const CcittState* codec) {
    const int64_t pending = 31 - (codec->freeBit > 31 ? 31 : codec->freeBit);
    return rioSinkSize(k) - start + 4 * ((pending + 24 + 31) / 32);
}

/* Ends the segment from start with EOFB and enters it in the tile's table. */
void closeSegment(ImgWriter* w, CcittState* codec, int64_t start, int32_t rows) {
    ccittEncodeG4Eofb(codec, &w->sink.out);
    uint8_t* e = w->records + 4 * w->segments++;
    e[0] = IMG_CODING_G4;
    e[1] = uint8_t(rows);
    rioPutBE16(e + 2, uint32_t(rioSinkSize(&w->sink) - start));
}

/* Codes one tile column of the band into the sink as G4 segments of up to 64 rows; a row that
 * would take its segment past 32767 bytes closes the segment before it and begins the next
 * one (a single row of 1024 columns codes in far fewer bytes). */
void codeTile(ImgWriter* w, CcittState* codec, int32_t left, int32_t width, int32_t rows) {
    rioSinkReset(&w->sink);
    w->segments = 0;
    int64_t start = 0;
    int32_t segRows = 0;
    for (int32_t r = 0; r < rows;) {
        if (segRows == 0) ccittRestartWrite(codec);
        const CcittState saved = *codec;
        const int64_t before = rioSinkSize(&w->sink);
        rioBandCodeG4Row(&w->grid.band, r, left, width, width, codec, &w->sink.out, w->cur,
                         segRows == 0 ? kCcittWhiteRow : w->prev);
        if (segRows > 0 && closedLength(&w->sink, start, codec) > IMG_MAX_SEGMENT) {
            rioSinkCut(&w->sink, before);
            *codec = saved;
            closeSegment(w, codec, start, segRows);
            start = rioSinkSize(&w->sink);
            segRows = 0;
            continue;
        }
        int32_t* x = w->cur;
        w->cur = w->prev;
        w->prev = x;
        ++r;
        if (++segRows == IMG_SEGMENT_ROWS || r == rows) {
            closeSegment(w, codec, start, segRows);
            start = rioSinkSize(&w->sink);
            segRows = 0;
        }
    }
}

/* Codes the band tile column by tile column and writes each tile: magic, segment count,
 * table, segments. */
int codeBand(RCB* rcb, void* writer) {
    ImgWriter* w = static_cast<ImgWriter*>(writer);
    const RioBandWriter* g = &w->grid;
    const int32_t rows = rioBandWriterRows(g, g->bandIndex);
    Stream* out = rcb->output;
    for (int32_t i = 0; i < g->across; ++i) {
        const int32_t t = g->bandIndex * g->across + i, left = i * IMG_TILE_WIDTH;
        const int32_t width =
            g->columns - left < IMG_TILE_WIDTH ? g->columns - left : IMG_TILE_WIDTH;
        codeTile(w, rcb->writeCodec, left, width, rows);
        if (w->sink.failed) return RIO_ERR_MEMORY;
        const int64_t data = rioSinkSize(&w->sink);
        const int64_t length = 8 + 4 * int64_t(w->segments) + data;
        if (w->next + length > INT32_MAX) return RIO_ERR_IO;
        const uint32_t head[2] = {IMG_TILE_MAGIC, uint32_t(w->segments)};
        if (putWords(out, head, 2) != RIO_OK) return RIO_ERR_IO;
        rioStreamWrite(w->records, 4 * w->segments, out);
        rioStreamWrite(w->sink.data, int(data), out);
        if (!out->ok) return RIO_ERR_IO;
        w->tileStart[t] = uint32_t(w->next);
        w->tileLength[t] = uint32_t(length);
        w->next += length;
    }
    return RIO_OK;
}

/* The file header with its directory, zeros up to 1024, the image header; the tile directory
 * is written by the finish, the tiles follow it. */
int writeHeaders(RCB* rcb, ImgWriter* w) {
    Stream* out = rcb->output;
    const uint32_t file[] = {uint32_t(IMG_TILED) << 24,
                             2,
                             IMG_TAG_SIZE,
                             uint32_t(w->grid.columns),
                             uint32_t(w->grid.rows),
                             IMG_TAG_IMAGE,
                             uint32_t(IMG_SECTION)};
    const int words = int(sizeof file / sizeof file[0]);
    if (putWords(out, file, words) != RIO_OK) return RIO_ERR_IO;
    static const uint8_t zeros[IMG_SECTION] = {};
    rioStreamWrite(zeros, IMG_SECTION - 4 * words, out);
    const uint32_t image[] = {IMG_MAGIC,
                              3,
                              2,
                              0, /* two 16-bit fields: one kept by readers, the orientation */
                              dpiField(rcb->xResolution),
                              0,
                              uint32_t(w->grid.columns),
                              uint32_t(w->grid.rows),
                              uint32_t(IMG_TILE_WIDTH),
                              uint32_t(w->grid.bandHeight)};
    return putWords(out, image, int(sizeof image / sizeof image[0]));
}

} // namespace

/* Writes the headers and stands the output where the first tile goes; 0 or a status
 * (recorded). */
int rioWriteFilenetHeader(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    ImgWriter* w = writerOf(rcb);
    if (!w || !rcb->output) return rioRecord(rcb, RIO_ERR_INTERNAL);
    Stream* out = rcb->output;
    if (rioStreamPrepareSeek(out) != RIO_SEEK_OK || rioStreamSeek(out, 0) != RIO_SEEK_OK)
        return rioRecord(rcb, RIO_ERR_IO);
    if (int s = writeHeaders(rcb, w)) return rioRecord(rcb, s);
    w->next = IMG_SECTION + IMG_IMAGE_HEADER + 8 * int64_t(w->grid.count);
    if (rioStreamSeek(out, int32_t(w->next)) != RIO_SEEK_OK) return rioRecord(rcb, RIO_ERR_IO);
    w->grid.started = 1;
    return RIO_OK;
}

int rioWriteFilenetRow(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    ImgWriter* w = writerOf(rcb);
    if (!w) return rioRecord(rcb, RIO_ERR_INTERNAL);
    return rioBandWriterRow(rcb, &w->grid, codeBand, w);
}

/* The bands not yet coded, then the section length and the tile directory (offsets from the
 * image header). */
int rioFinishFilenet(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    ImgWriter* w = writerOf(rcb);
    if (!w) return rioRecord(rcb, RIO_ERR_INTERNAL);
    if (int s = rioBandWriterFlush(rcb, &w->grid, codeBand, w)) return s;
    Stream* out = rcb->output;
    const uint32_t length = uint32_t(w->next - IMG_SECTION);
    if (rioStreamSeek(out, IMG_SECTION_LENGTH_AT) != RIO_SEEK_OK || putWords(out, &length, 1))
        return rioRecord(rcb, RIO_ERR_IO);
    if (rioStreamSeek(out, IMG_SECTION + IMG_IMAGE_HEADER) != RIO_SEEK_OK)
        return rioRecord(rcb, RIO_ERR_IO);
    for (int32_t t = 0; t < w->grid.count; ++t) {
        const uint32_t e[2] = {w->tileStart[t] - uint32_t(IMG_SECTION), w->tileLength[t]};
        if (putWords(out, e, 2) != RIO_OK) return rioRecord(rcb, RIO_ERR_IO);
    }
    return RIO_OK;
}
