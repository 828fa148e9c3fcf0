/*
 * fmt_tiff_write.cpp - the TIFF writer: a single-page bilevel TIFF, or one page of an
 * existing multi-page file replaced (tiff_replace.cpp).
 *
 *   rioTiffInitWriting, rioWriteTiffHeader, rioWriteTiffRow, rioFinishTiff, rioTiffWriteAt
 *
 * Layout of a new file: "II", 42, the IFD at 8 (entries in ascending tag order), the values
 * that do not fit in an entry (four rationals, then long texts), the strips or tiles in
 * order, and at the end the strip or tile tables of more than one value.  What only the last
 * row settles (ImageLength, RowsPerStrip, the tables) is reserved in the IFD and patched by
 * the finish, so rows go to the file as they come.
 *
 * Every strip and tile is coded on its own: the coder restarts against an all-white row, a G3
 * strip begins with an EOL (libtiff's decoder looks for one before every strip's first row)
 * and ends with RTC, a G4 strip ends with EOFB.  A tiled page collects one band of tileLength
 * rows, packed, and codes its tiles when the band is full or the page ends; the tile length
 * is a multiple of 16 and rows past the page are white.
 */
#include "drivers.h"
#include "tiff.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int64_t kStripRows = 200;  /* rows per strip unless ZEL_STRIPS says otherwise */
constexpr double kDefaultDpi = 200;  /* the resolution of a page that has none */
constexpr int32_t kTileSide = 512;   /* tile width, and the most rows of a tile */
constexpr int32_t kTileRowStep = 16; /* the tile length is a multiple of it */

/* Rows per strip: the environment's "ZEL_STRIPS" (any base; 0, a negative value or no number
 * means one strip) or 200; format 10 always one strip. */
int64_t stripRows(const RCB* rcb) {
    int64_t rows = rcb->rows > 0 ? rcb->rows : 1;
    if (rcb->outputFormat == RIO_FMT_TIFF) return rows;
    const char* env = getenv("ZEL_STRIPS");
    if (!env) return kStripRows;
    char* end = nullptr;
    long v = strtol(env, &end, 0);
    if (end == env || v <= 0) return rows;
    return v;
}

int setupTiles(RCB* rcb, TiffState* st) {
    int64_t rows = rcb->rows > 0 ? rcb->rows : 1;
    int64_t steps = (rows + kTileRowStep - 1) / kTileRowStep * kTileRowStep;
    st->tileWidth = kTileSide;
    st->tileLength = int32_t(steps < kTileSide ? steps : kTileSide);
    st->rowsPerStrip = st->tileLength;
    st->tilesAcross = (rcb->columns + kTileSide - 1) / kTileSide;
    st->tilesDown = int32_t((int64_t(rcb->rows) + st->tileLength - 1) / st->tileLength);
    st->tileCount = st->tilesAcross * (st->tilesDown > 0 ? st->tilesDown : 1);
    st->tileOffsets = static_cast<uint32_t*>(rioAllocZeroed(size_t(st->tileCount) * 4));
    st->tileByteCounts = static_cast<uint32_t*>(rioAllocZeroed(size_t(st->tileCount) * 4));
    st->band =
        static_cast<uint8_t*>(rioAllocZeroed(size_t(st->tileLength) * size_t(st->bytesPerRow)));
    st->tileCur = rioNewRowBuffer(rioRowBufferBytes(kTileSide));
    st->tilePrev = rioNewRowBuffer(rioRowBufferBytes(kTileSide));
    if (!st->tileOffsets || !st->tileByteCounts || !st->band || !st->tileCur || !st->tilePrev)
        return RIO_ERR_MEMORY;
    return RIO_OK;
}

int initWriting(RCB* rcb, TiffState* st) {
    int f = rcb->outputFormat;
    st->byteOrder = TIFF_II;
    st->compression = f == RIO_FMT_TIFF_RAW  ? TIFF_NONE
                      : f == RIO_FMT_TIFF_G3 ? TIFF_CCITT_T4
                                             : TIFF_CCITT_T6;
    if (rcb->columns <= 0 || rcb->columns > TIFF_MAX_COLUMNS) return RIO_ERR_COLUMNS;
    st->bytesPerRow = (rcb->columns + 7) / 8;
    st->rowBits = static_cast<uint8_t*>(rioAlloc(size_t(st->bytesPerRow) + 8));
    if (!st->rowBits) return RIO_ERR_MEMORY;
    if (st->compression != TIFF_NONE && !rcb->writeCodec) {
        rcb->writeCodec = ccittAllocState();
        if (!rcb->writeCodec) return RIO_ERR_MEMORY;
    }
    if (f == RIO_FMT_TIFF_TILED) return setupTiles(rcb, st);
    st->rowsPerStrip = stripRows(rcb);
    st->stripCapacity = 1000;
    st->stripOffsets = static_cast<uint32_t*>(rioAlloc(1000 * 4));
    st->stripByteCounts = static_cast<uint32_t*>(rioAlloc(1000 * 4));
    return st->stripOffsets && st->stripByteCounts ? RIO_OK : RIO_ERR_MEMORY;
}

} // namespace

/* The writing side of init: state, codec state, tables; -3 or -14, recorded.  A failed init
 * leaves no state behind, since the core runs no close after it. */
int rioTiffInitWriting(RCB* rcb) {
    TiffState* st = static_cast<TiffState*>(rioAllocZeroed(sizeof(TiffState)));
    if (!st) return rioRecord(rcb, RIO_ERR_MEMORY);
    int s = initWriting(rcb, st);
    if (s != RIO_OK) {
        rioTiffFreeState(st);
        return rioRecord(rcb, s);
    }
    rcb->driverState[RIO_SLOT_TIFF_WRITE] = st;
    return RIO_OK;
}

/* ---- header ---- */

namespace {

/* A RATIONAL near x: the largest denominator that keeps the numerator in 31 bits, reduced
 * when the value is whole.  -18 above 2^31 - 1 (infinity included); 0/1 for 0, values below
 * the smallest normal double, negative values and NaN, none of which is a resolution. */
int rational(double x, uint32_t* num, uint32_t* den) {
    if (x > 2147483647.0) return RIO_ERR_INTERNAL;
    if (!(x >= DBL_MIN)) {
        *num = 0;
        *den = 1;
        return RIO_OK;
    }
    if (x < 1) {
        /* the large denominator of the rule below would not fit */
        uint64_t n = uint64_t(x * 2147483647.0), d = 2147483647;
        uint64_t a = n, b = d;
        while (b) {
            uint64_t t = a % b;
            a = b;
            b = t;
        }
        *num = uint32_t(a ? n / a : 0);
        *den = uint32_t(a ? d / a : 1);
        return RIO_OK;
    }
    int64_t d = int64_t(2147483647.0 / x);
    int64_t n = int64_t(double(d) * x);
    if (d < 0) d = -d;
    if (d != 0 && n % d == 0) n /= d, d = 1;
    *num = uint32_t(n);
    *den = uint32_t(d ? d : 1);
    return RIO_OK;
}

/* Takes in a "Tiff" header info block: document name, page name, page number and count. */
int takeHeaderInfo(const RCB* rcb, TiffState* st) {
    const char* info = reinterpret_cast<const char*>(rcb->headerInfo);
    int64_t size = rcb->headerInfoSize;
    if (!info || size < 5 || memcmp(info, "Tiff", 5) != 0) return RIO_OK;
    const char* texts[5] = {info, "", "", "", ""};
    int64_t at = 5;
    for (int i = 1; i < 5 && at < size; ++i) {
        texts[i] = info + at;
        const void* nul = memchr(info + at, 0, size_t(size - at));
        if (!nul) return RIO_OK; /* not terminated: not a block of ours */
        at = static_cast<const char*>(nul) - info + 1;
    }
    size_t dl = strlen(texts[1]), pl = strlen(texts[2]);
    st->documentName = static_cast<char*>(rioAlloc(dl + 1));
    st->pageName = static_cast<char*>(rioAlloc(pl + 1));
    if (!st->documentName || !st->pageName) return RIO_ERR_MEMORY;
    memcpy(st->documentName, texts[1], dl + 1);
    memcpy(st->pageName, texts[2], pl + 1);
    st->pageNumber = int16_t(atoi(texts[3]));
    st->pageCount = int16_t(atoi(texts[4]));
    return RIO_OK;
}

struct IfdBuilder {
    TiffState* st;
    uint8_t bytes[2 + 24 * 12 + 4];
    int n;
    int64_t start; /* file offset of the IFD */
};

/* Appends an entry whose value field holds value (a SHORT in its first two bytes); returns
 * the file offset of its count field. */
uint32_t addEntry(IfdBuilder& b, int tag, int type, uint32_t count, uint32_t value) {
    uint8_t* e = b.bytes + 2 + 12 * b.n;
    rioTiffPut16(b.st, e, uint32_t(tag));
    rioTiffPut16(b.st, e + 2, uint32_t(type));
    rioTiffPut32(b.st, e + 4, count);
    memset(e + 8, 0, 4);
    if (type == TIFF_SHORT && count == 1)
        rioTiffPut16(b.st, e + 8, value);
    else
        rioTiffPut32(b.st, e + 8, value);
    b.n++;
    return uint32_t(b.start + 2 + 12 * (b.n - 1) + 4);
}

void addText(IfdBuilder& b, int tag, const char* text, int64_t at) {
    uint32_t len = uint32_t(strlen(text)) + 1;
    addEntry(b, tag, TIFF_ASCII, len, len > 4 ? uint32_t(at) : 0);
    if (len <= 4) memcpy(b.bytes + 2 + 12 * (b.n - 1) + 8, text, len);
}

int entryCount(const TiffState* st) {
    int n = 11 + (st->tileCount > 0 ? 4 : 3);
    if (st->compression == TIFF_CCITT_T6) n++;
    if (st->documentName) n += 2;
    if (st->pageNumber || st->pageCount) n++;
    return n;
}

/* Where the values that do not fit in their entries go: right after the IFD. */
struct IfdLayout {
    int count;      /* entries */
    int64_t values; /* the four rationals */
    int64_t docAt, pageAt;
};

/* The entries in ascending tag order; reserved ones remember where their count field is. */
void addEntries(IfdBuilder& b, RCB* rcb, TiffState* st, const IfdLayout& at) {
    bool tiles = st->tileCount > 0;
    addEntry(b, TIFFTAG_NEWSUBFILETYPE, TIFF_LONG, 1, 0);
    addEntry(b, TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, uint32_t(rcb->columns));
    st->lengthEntry = addEntry(b, TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, uint32_t(rcb->rows));
    addEntry(b, TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 1, 1);
    addEntry(b, TIFFTAG_COMPRESSION, TIFF_SHORT, 1, uint32_t(st->compression));
    addEntry(b, TIFFTAG_PHOTOMETRIC, TIFF_SHORT, 1, TIFF_MIN_IS_WHITE);
    if (st->documentName) addText(b, TIFFTAG_DOCUMENTNAME, st->documentName, at.docAt);
    if (!tiles) {
        st->offsetsEntry = addEntry(b, TIFFTAG_STRIPOFFSETS, TIFF_LONG, 1, 0);
        st->rowsPerStripEntry =
            addEntry(b, TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1, uint32_t(st->rowsPerStrip));
        st->countsEntry = addEntry(b, TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 1, 0);
    }
    addEntry(b, TIFFTAG_XRESOLUTION, TIFF_RATIONAL, 1, uint32_t(at.values));
    addEntry(b, TIFFTAG_YRESOLUTION, TIFF_RATIONAL, 1, uint32_t(at.values + 8));
    if (st->documentName) addText(b, TIFFTAG_PAGENAME, st->pageName, at.pageAt);
    addEntry(b, TIFFTAG_XPOSITION, TIFF_RATIONAL, 1, uint32_t(at.values + 16));
    addEntry(b, TIFFTAG_YPOSITION, TIFF_RATIONAL, 1, uint32_t(at.values + 24));
    if (st->compression == TIFF_CCITT_T6) addEntry(b, TIFFTAG_T6OPTIONS, TIFF_LONG, 1, 0);
    addEntry(b, TIFFTAG_RESOLUTIONUNIT, TIFF_SHORT, 1, TIFF_INCH);
    if (st->pageNumber || st->pageCount) {
        addEntry(b, TIFFTAG_PAGENUMBER, TIFF_SHORT, 2, 0);
        rioTiffPut16(st, b.bytes + 2 + 12 * (b.n - 1) + 8, uint32_t(uint16_t(st->pageNumber)));
        rioTiffPut16(st, b.bytes + 2 + 12 * (b.n - 1) + 10, uint32_t(uint16_t(st->pageCount)));
    }
    if (tiles) {
        addEntry(b, TIFFTAG_TILEWIDTH, TIFF_LONG, 1, uint32_t(st->tileWidth));
        addEntry(b, TIFFTAG_TILELENGTH, TIFF_LONG, 1, uint32_t(st->tileLength));
        st->tileOffsetsEntry = addEntry(b, TIFFTAG_TILEOFFSETS, TIFF_LONG, 1, 0);
        st->tileCountsEntry = addEntry(b, TIFFTAG_TILEBYTECOUNTS, TIFF_LONG, 1, 0);
    }
}

/* Builds and writes the IFD at the output's position and the values that follow it: the
 * resolutions (200 when unset, also in the RCB), the zero positions, the long texts. */
int writeIfd(RCB* rcb, TiffState* st) {
    if (rcb->xResolution == 0) rcb->xResolution = kDefaultDpi;
    if (rcb->yResolution == 0) rcb->yResolution = kDefaultDpi;
    uint32_t rat[8] = {0, 1, 0, 1, 0, 1, 0, 1};
    int s = rational(rcb->xResolution, &rat[0], &rat[1]);
    if (s == RIO_OK) s = rational(rcb->yResolution, &rat[2], &rat[3]);
    if (s != RIO_OK) return s;
    IfdBuilder b;
    b.st = st;
    b.n = 0;
    b.start = rioStreamTell(rcb->output);
    size_t docLen = st->documentName ? strlen(st->documentName) + 1 : 0;
    size_t pageLen = st->pageName ? strlen(st->pageName) + 1 : 0;
    IfdLayout at;
    at.count = entryCount(st);
    at.values = b.start + 2 + 12 * at.count + 4;
    at.docAt = at.values + 32;
    at.pageAt = at.docAt + (docLen > 4 ? int64_t(docLen) : 0);
    addEntries(b, rcb, st, at);
    if (b.n != at.count) return RIO_ERR_INTERNAL;
    rioTiffPut16(st, b.bytes, uint32_t(at.count));
    st->nextIfdField = uint32_t(b.start + 2 + 12 * at.count);
    rioTiffPut32(st, b.bytes + 2 + 12 * at.count, 0);
    uint8_t r[32];
    for (int i = 0; i < 8; ++i)
        rioTiffPut32(st, r + 4 * i, rat[i]);
    Stream* out = rcb->output;
    rioStreamWrite(b.bytes, 2 + 12 * at.count + 4, out);
    rioStreamWrite(r, 32, out);
    if (docLen > 4) rioStreamWrite(st->documentName, int(docLen), out);
    if (st->documentName && pageLen > 4) rioStreamWrite(st->pageName, int(pageLen), out);
    return out->ok ? RIO_OK : RIO_ERR_IO;
}

/* File start: a new file's header, or the leading pages of the file whose page is replaced. */
int startFile(RCB* rcb, TiffState* st) {
    Stream* out = rcb->output;
    if (rioStreamPrepareSeek(out) != RIO_SEEK_OK || rioStreamSeek(out, 0) != RIO_SEEK_OK)
        return RIO_ERR_IO;
    if (rcb->appendFunc) {
        char buffer[1024] = {0};
        char* path = buffer;
        int page = rcb->appendFunc(0, &path);
        if (page > 0) return rioTiffStartReplacement(rcb, st, page, path);
    }
    st->byteOrder = TIFF_II;
    const uint8_t header[8] = {'I', 'I', TIFF_VERSION, 0, 8, 0, 0, 0}; /* the IFD at 8 */
    rioStreamWrite(header, 8, out);
    return out->ok ? RIO_OK : RIO_ERR_IO;
}

} // namespace

/* Writes the file start and the IFD at the first row; 0 or a status (recorded).  A failure
 * before the IFD writes none. */
int rioWriteTiffHeader(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    TiffState* st = rioTiffWriteState(rcb);
    if (!st || !rcb->output) return rioRecord(rcb, RIO_ERR_INTERNAL);
    int s = takeHeaderInfo(rcb, st);
    if (s == RIO_OK) s = startFile(rcb, st);
    if (s == RIO_OK) s = writeIfd(rcb, st);
    if (s == RIO_OK) st->started = 1;
    return rioRecord(rcb, s);
}

/* ---- rows ---- */

namespace {

int drainOutput(CcittOutput* out) {
    Stream* s = static_cast<Stream*>(out->context);
    s->cursor = out->cursor;
    rioStreamFlush(s);
    out->cursor = s->cursor;
    out->end = s->end;
    return out->end - out->cursor >= 4;
}

/* Codes one row of a strip or tile: j is its index in the strip; the last row ends the strip
 * with the coding's end code. */
void codeRow(RCB* rcb, TiffState* st, int32_t columns, int32_t* row, const int32_t* ref, int32_t j,
             bool last) {
    Stream* s = rcb->output;
    CcittState* codec = rcb->writeCodec;
    CcittOutput out = {s->cursor, s->end, drainOutput, s};
    if (j == 0) ccittRestartWrite(codec);
    if (st->compression == TIFF_CCITT_T4) {
        ccittEncodeG3(codec, &out, columns, row, j == 0);
        if (last) ccittEncodeG3Rtc(codec, &out);
    } else {
        ccittEncodeG4(codec, &out, columns, j == 0 ? kCcittWhiteRow : ref, row);
        if (last) ccittEncodeG4Eofb(codec, &out);
    }
    s->cursor = out.cursor;
}

/* Ends the current strip: its byte count, the next index, room for the next strip. */
int endStrip(RCB* rcb, TiffState* st) {
    int i = st->stripIndex;
    st->stripByteCounts[i] = uint32_t(rioStreamTell(rcb->output) - int64_t(st->stripOffsets[i]));
    st->rowsInStrip = 0;
    st->stripIndex++;
    if (st->stripIndex < st->stripCapacity) return RIO_OK;
    size_t bytes = size_t(st->stripCapacity + 1000) * 4;
    uint32_t* o = static_cast<uint32_t*>(heapReAlloc(rastHeap, st->stripOffsets, bytes));
    if (o) st->stripOffsets = o;
    uint32_t* c = static_cast<uint32_t*>(heapReAlloc(rastHeap, st->stripByteCounts, bytes));
    if (c) st->stripByteCounts = c;
    if (!o || !c) return RIO_ERR_MEMORY;
    st->stripCapacity += 1000;
    return RIO_OK;
}

int writeStripRow(RCB* rcb, TiffState* st) {
    Stream* out = rcb->output;
    if (st->rowsInStrip == 0) st->stripOffsets[st->stripIndex] = uint32_t(rioStreamTell(out));
    if (st->compression == TIFF_NONE) {
        memset(st->rowBits, 0, size_t(st->bytesPerRow));
        rioRunsToBits(rcb->current, rioRowCapacity(rcb), rcb->columns, st->rowBits);
        rioStreamWrite(st->rowBits, st->bytesPerRow, out);
    } else {
        bool last = st->rowsInStrip + 1 == st->rowsPerStrip;
        codeRow(rcb, st, rcb->columns, rcb->current, rcb->previous, st->rowsInStrip, last);
    }
    if (!out->ok) return RIO_ERR_IO;
    st->rowsInStrip++;
    return st->rowsInStrip == st->rowsPerStrip ? endStrip(rcb, st) : RIO_OK;
}

/* Codes the band as one row of tiles; rows past bandRows are white. */
int codeBand(RCB* rcb, TiffState* st) {
    Stream* out = rcb->output;
    for (int i = 0; i < st->tilesAcross; ++i) {
        int64_t t = int64_t(st->tileRow) * st->tilesAcross + i;
        st->tileOffsets[t] = uint32_t(rioStreamTell(out));
        int32_t left = kTileSide * i;
        int32_t width = rcb->columns - left < kTileSide ? rcb->columns - left : kTileSide;
        for (int32_t j = 0; j < st->tileLength; ++j) {
            rioBitsToRuns(st->band + int64_t(j) * st->bytesPerRow + left / 8, width, st->tileCur);
            codeRow(rcb, st, kTileSide, st->tileCur, st->tilePrev, j, j == st->tileLength - 1);
            int32_t* x = st->tileCur;
            st->tileCur = st->tilePrev;
            st->tilePrev = x;
        }
        st->tileByteCounts[t] = uint32_t(rioStreamTell(out) - int64_t(st->tileOffsets[t]));
    }
    st->tileRow++;
    st->bandRows = 0;
    memset(st->band, 0, size_t(st->tileLength) * size_t(st->bytesPerRow));
    return out->ok ? RIO_OK : RIO_ERR_IO;
}

/* Rows beyond those announced have no room in the tile tables: they are left out (-15). */
int writeTileRow(RCB* rcb, TiffState* st) {
    if (st->rowsCoded >= rcb->rows) {
        rioWarn(rcb, RIO_ERR_ROWS);
        return RIO_OK;
    }
    rioRunsToBits(rcb->current, rioRowCapacity(rcb), rcb->columns,
                  st->band + int64_t(st->bandRows) * st->bytesPerRow);
    st->bandRows++;
    st->rowsCoded++;
    if (st->bandRows == st->tileLength || st->rowsCoded == rcb->rows) return codeBand(rcb, st);
    return RIO_OK;
}

} // namespace

/* Writes the current row; 0 or a status (recorded). */
int rioWriteTiffRow(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    TiffState* st = rioTiffWriteState(rcb);
    if (!st || !rcb->current || !st->started) return rioRecord(rcb, RIO_ERR_INTERNAL);
    if (st->compression != TIFF_NONE && st->compression != TIFF_CCITT_T4 &&
        st->compression != TIFF_CCITT_T6)
        return rioRecord(rcb, RIO_ERR_NOT_IMPLEMENTED);
    if (st->tileCount > 0) return rioRecord(rcb, writeTileRow(rcb, st));
    int s = writeStripRow(rcb, st);
    if (s == RIO_OK) st->rowsCoded++;
    return rioRecord(rcb, s);
}

/* ---- finish ---- */

int rioTiffWriteAt(RCB* rcb, TiffState* st, int64_t offset, const uint8_t* bytes, int n) {
    Stream* out = rcb->output;
    if (rioStreamSeek(out, int32_t(offset)) != RIO_SEEK_OK) return RIO_ERR_IO;
    rioStreamWrite(bytes, n, out);
    if (rioStreamSeek(out, int32_t(st->fileEnd)) != RIO_SEEK_OK) return RIO_ERR_IO;
    return out->ok ? RIO_OK : RIO_ERR_IO;
}

namespace {

/* Patches a reserved LONG entry: one value in the entry, or n values written at the end of
 * the file with their offset in the entry. */
int patchLongs(RCB* rcb, TiffState* st, uint32_t entry, const uint32_t* v, int32_t n) {
    uint8_t e[8];
    rioTiffPut32(st, e, uint32_t(n));
    if (n == 1) {
        rioTiffPut32(st, e + 4, v[0]);
        return rioTiffWriteAt(rcb, st, entry, e, 8);
    }
    rioTiffPut32(st, e + 4, uint32_t(st->fileEnd));
    uint8_t chunk[1024];
    for (int32_t i = 0; i < n;) {
        int k = 0;
        for (; k < 256 && i < n; ++k, ++i)
            rioTiffPut32(st, chunk + 4 * k, v[i]);
        rioStreamWrite(chunk, 4 * k, rcb->output);
    }
    st->fileEnd = rioStreamTell(rcb->output);
    return rioTiffWriteAt(rcb, st, entry, e, 8);
}

int finishStrips(RCB* rcb, TiffState* st) {
    if (st->rowsInStrip > 0) {
        if (st->compression == TIFF_CCITT_T4 || st->compression == TIFF_CCITT_T6) {
            Stream* s = rcb->output;
            CcittOutput out = {s->cursor, s->end, drainOutput, s};
            if (st->compression == TIFF_CCITT_T4)
                ccittEncodeG3Rtc(rcb->writeCodec, &out);
            else
                ccittEncodeG4Eofb(rcb->writeCodec, &out);
            s->cursor = out.cursor;
        }
        int s = endStrip(rcb, st);
        if (s != RIO_OK) return s;
    }
    st->fileEnd = rioStreamTell(rcb->output);
    int32_t n = st->stripIndex;
    if (n < 2) st->rowsPerStrip = st->rowsCoded;
    int s = patchLongs(rcb, st, st->countsEntry, st->stripByteCounts, n);
    if (s == RIO_OK) s = patchLongs(rcb, st, st->offsetsEntry, st->stripOffsets, n);
    uint32_t rps = uint32_t(st->rowsPerStrip);
    if (s == RIO_OK) s = patchLongs(rcb, st, st->rowsPerStripEntry, &rps, 1);
    return s;
}

int finishTiles(RCB* rcb, TiffState* st) {
    if (st->bandRows > 0) {
        int s = codeBand(rcb, st);
        if (s != RIO_OK) return s;
    }
    st->fileEnd = rioStreamTell(rcb->output);
    int32_t n = st->tileRow * st->tilesAcross;
    int s = patchLongs(rcb, st, st->tileOffsetsEntry, st->tileOffsets, n);
    if (s == RIO_OK) s = patchLongs(rcb, st, st->tileCountsEntry, st->tileByteCounts, n);
    return s;
}

} // namespace

/* Completes the page: last strip, tables, ImageLength, then the pages after a replaced one.
 * A page without rows is no TIFF: -15, and nothing is patched. */
int rioFinishTiff(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    TiffState* st = rioTiffWriteState(rcb);
    if (!st) return rioRecord(rcb, RIO_ERR_INTERNAL);
    if (!st->started) return rcb->status != RIO_OK ? rcb->status : rioRecord(rcb, RIO_ERR_INTERNAL);
    if (st->rowsCoded == 0) return rioRecord(rcb, RIO_ERR_ROWS);
    int s = st->tileCount > 0 ? finishTiles(rcb, st) : finishStrips(rcb, st);
    uint32_t rows = uint32_t(st->rowsCoded);
    if (s == RIO_OK) s = patchLongs(rcb, st, st->lengthEntry, &rows, 1);
    if (s == RIO_OK && st->replacePage > 0) s = rioTiffAppendRemainingPages(rcb, st);
    if (s == RIO_OK && !rcb->output->ok) s = RIO_ERR_IO;
    return rioRecord(rcb, s);
}
