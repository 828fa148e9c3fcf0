/*
 * fmt_tiff_read.cpp - the TIFF reader: one page of a bilevel TIFF, a row at a time.
 *
 *   rioReadTiffHeader, rioReadTiffRow
 *
 * The header read chooses the page (through the caller's rioPageFunc), reads the entries of
 * its IFD by the accepted-tag rules (layout, fixed values, page texts), checks that strips or tiles
 * are consistent and sets up the tiles.  Rows are decoded straight from the Stream buffer through a
 * window over the current strip (RioWindow, tiff.h): uncompressed and PackBits bytes into a packed
 * row that becomes runs, CCITT codes by the codec's kernels.  A tiled page keeps one sub-stream,
 * one pair of tile-width row buffers and one codec state per column of tiles, decodes one row
 * of every tile of the current row of tiles, and joins their runs into the page's row.
 *
 * Every strip restarts its decoder: G4 against an all-white row, G3 with its EOL counter
 * cleared and a leading EOL skipped when one is there (libtiff begins every row with one).
 */
#include "drivers.h"
#include "tiff.h"

#include <cstdio>
#include <cstring>

namespace {

/* One IFD entry as read from the file. */
struct TiffEntry {
    int32_t tag; /* read as a signed 16-bit number */
    int32_t type;
    uint32_t count;
    uint8_t value[4]; /* the value field, raw */
};

bool isShortOrLong(const TiffEntry& e) {
    return e.type == TIFF_SHORT || e.type == TIFF_LONG;
}

/* The single SHORT or LONG value of an entry whose count is 1; false otherwise. */
bool singleValue(const TiffState* st, const TiffEntry& e, uint32_t* v) {
    if (e.count != 1 || !isShortOrLong(e)) return false;
    *v = e.type == TIFF_SHORT ? rioTiffGet16(st, e.value) : rioTiffGet32(st, e.value);
    return true;
}

bool singleShort(const TiffState* st, const TiffEntry& e, uint32_t* v) {
    return e.type == TIFF_SHORT && singleValue(st, e, v);
}

/* Reads the bytes of an entry's values: from the value field when they fit in 4 bytes, else
 * from the offset it holds, which must lie inside the file.  -11 otherwise, -8 on a read. */
int entryBytes(RCB* rcb, TiffState* st, const TiffEntry& e, uint8_t* out, int64_t bytes) {
    if (bytes <= 4) {
        memcpy(out, e.value, size_t(bytes));
        return RIO_OK;
    }
    int64_t offset = rioTiffGet32(st, e.value);
    if (offset + bytes > st->fileSize) return RIO_ERR_HEADER;
    return rioReadAt(rcb->input, offset, out, int(bytes));
}

/* An array of SHORT or LONG values as 32-bit numbers, allocated from rastHeap (*out, owned by
 * the caller).  The count is checked against the file's size before anything is allocated. */
int readArray(RCB* rcb, TiffState* st, const TiffEntry& e, uint32_t** out) {
    if (!isShortOrLong(e) || e.count == 0) return RIO_ERR_HEADER;
    int size = rioTiffTypeSize(e.type);
    int64_t bytes = int64_t(e.count) * size;
    if (bytes > st->fileSize) return RIO_ERR_HEADER;
    uint32_t* a = static_cast<uint32_t*>(rioAlloc(size_t(e.count) * 4));
    if (!a) return RIO_ERR_MEMORY;
    uint8_t* raw = reinterpret_cast<uint8_t*>(a);
    int s = entryBytes(rcb, st, e, raw, bytes);
    if (s != RIO_OK) {
        rioFree(a);
        return s;
    }
    /* widen in place from the back, so no value is overwritten before it is read */
    for (int64_t i = int64_t(e.count) - 1; i >= 0; --i)
        a[i] = size == 2 ? rioTiffGet16(st, raw + 2 * i) : rioTiffGet32(st, raw + 4 * i);
    rioFree(*out);
    *out = a;
    return RIO_OK;
}

/* An ASCII text, NUL-terminated whether or not the file ends it with one; a text that cannot
 * be read is left absent. */
void readText(RCB* rcb, TiffState* st, const TiffEntry& e, char** out) {
    if (e.type != TIFF_ASCII || int64_t(e.count) > st->fileSize) return;
    char* t = static_cast<char*>(rioAllocZeroed(size_t(e.count) + 1));
    if (!t) return;
    if (entryBytes(rcb, st, e, reinterpret_cast<uint8_t*>(t), e.count) != RIO_OK) {
        rioFree(t);
        return;
    }
    rioFree(*out);
    *out = t;
}

/* The first RATIONAL value as an integer quotient; -11 for another type or a denominator 0. */
int readRational(RCB* rcb, TiffState* st, const TiffEntry& e, double* v) {
    if (e.type != TIFF_RATIONAL || e.count == 0) return RIO_ERR_HEADER;
    uint8_t b[8];
    int64_t offset = rioTiffGet32(st, e.value);
    if (offset + 8 > st->fileSize) return RIO_ERR_HEADER;
    int s = rioReadAt(rcb->input, offset, b, 8);
    if (s != RIO_OK) return s;
    int32_t num = int32_t(rioTiffGet32(st, b)), den = int32_t(rioTiffGet32(st, b + 4));
    if (den == 0) return RIO_ERR_HEADER;
    *v = double(int64_t(num) / int64_t(den));
    return RIO_OK;
}

int readResolution(RCB* rcb, TiffState* st, const TiffEntry& e, double* dpi) {
    double v = 0;
    int s = readRational(rcb, st, e, &v);
    if (s != RIO_OK) return s;
    *dpi = st->resolutionUnit == TIFF_CENTIMETRE ? v * 2.54 : v;
    return RIO_OK;
}

/* Compression: the codec flags each CCITT coding needs. */
int takeCompression(RCB* rcb, TiffState* st, uint32_t v) {
    if (v == TIFF_LZW) return RIO_ERR_NOT_IMPLEMENTED;
    if (v != TIFF_NONE && v != TIFF_CCITT_RLE && v != TIFF_CCITT_T4 && v != TIFF_CCITT_T6 &&
        v != TIFF_PACKBITS)
        return RIO_ERR_HEADER;
    st->compression = int32_t(v);
    st->compressionSeen = 1;
    rcb->readCodec->noEol = v == TIFF_CCITT_RLE;
    rcb->readCodec->byteAligned = v == TIFF_CCITT_RLE;
    return RIO_OK;
}

/* Tags that only describe images this reader does not take. */
bool refusedTag(int tag) {
    return tag == TIFFTAG_CELLWIDTH || tag == TIFFTAG_CELLLENGTH ||
           tag == TIFFTAG_GRAYRESPONSEUNIT || tag == TIFFTAG_GRAYRESPONSECURVE ||
           tag == TIFFTAG_TRANSFERFUNCTION || tag == TIFFTAG_WHITEPOINT ||
           tag == TIFFTAG_PRIMARYCHROMATICITIES;
}

/* Entries that set fields of the page (dimensions, layout, coding). */
int takeLayoutTag(RCB* rcb, TiffState* st, const TiffEntry& e) {
    uint32_t v = 0;
    switch (e.tag) {
    case TIFFTAG_IMAGEWIDTH:
        if (!singleValue(st, e, &v)) return RIO_ERR_HEADER;
        rcb->columns = v > TIFF_MAX_COLUMNS ? -1 : int32_t(v);
        st->widthSeen = 1;
        return RIO_OK;
    case TIFFTAG_IMAGELENGTH:
        if (!singleValue(st, e, &v)) return RIO_ERR_HEADER;
        rcb->rows = v > INT32_MAX ? -1 : int32_t(v);
        st->lengthSeen = 1;
        return RIO_OK;
    case TIFFTAG_COMPRESSION:
        return singleShort(st, e, &v) ? takeCompression(rcb, st, v) : RIO_ERR_HEADER;
    case TIFFTAG_FILLORDER:
        if (!singleShort(st, e, &v) || (v != TIFF_MSB_FIRST && v != TIFF_LSB_FIRST) ||
            !st->compressionSeen)
            return RIO_ERR_HEADER;
        st->lsbFirst = v == TIFF_LSB_FIRST;
        return RIO_OK;
    case TIFFTAG_STRIPOFFSETS: {
        /* the byte counts already read describe as many strips */
        if (st->countsSeen && int64_t(e.count) != st->stripCount) return RIO_ERR_HEADER;
        int s = readArray(rcb, st, e, &st->stripOffsets);
        if (s == RIO_OK) st->stripCount = int32_t(e.count), st->offsetsSeen = 1;
        return s;
    }
    case TIFFTAG_ROWSPERSTRIP:
        if (!singleValue(st, e, &v)) return RIO_ERR_HEADER;
        st->rowsPerStrip = v == 0xFFFFFFFFu ? -1 : int64_t(v);
        return RIO_OK;
    case TIFFTAG_STRIPBYTECOUNTS: {
        if (!st->offsetsSeen || int64_t(e.count) != st->stripCount) return RIO_ERR_HEADER;
        int s = readArray(rcb, st, e, &st->stripByteCounts);
        if (s == RIO_OK) st->countsSeen = 1;
        return s;
    }
    case TIFFTAG_TILEWIDTH:
    case TIFFTAG_TILELENGTH:
        if (!singleValue(st, e, &v) || v == 0 || v > TIFF_MAX_COLUMNS) return RIO_ERR_HEADER;
        (e.tag == TIFFTAG_TILEWIDTH ? st->tileWidth : st->tileLength) = int32_t(v);
        return RIO_OK;
    case TIFFTAG_TILEOFFSETS:
    case TIFFTAG_TILEBYTECOUNTS: {
        /* libtiff writes SHORT tables when the values fit */
        bool offsets = e.tag == TIFFTAG_TILEOFFSETS;
        /* both tables describe the same tiles */
        if ((offsets ? st->tileCountsSeen : st->tileOffsetsSeen) &&
            int64_t(e.count) != st->tileCount)
            return RIO_ERR_HEADER;
        int s = readArray(rcb, st, e, offsets ? &st->tileOffsets : &st->tileByteCounts);
        if (s != RIO_OK) return s;
        st->tileCount = int32_t(e.count);
        (offsets ? st->tileOffsetsSeen : st->tileCountsSeen) = 1;
        return RIO_OK;
    }
    }
    return RIO_OK;
}

/* Entries that must hold one fixed value, or describe what the page is. */
int takeCheckTag(RCB* rcb, TiffState* st, const TiffEntry& e) {
    uint32_t v = 0;
    switch (e.tag) {
    case TIFFTAG_NEWSUBFILETYPE:
        if (!singleValue(st, e, &v)) return RIO_ERR_HEADER;
        if (v & (TIFF_REDUCED_IMAGE | TIFF_PAGE_OF_MANY | TIFF_MASK_IMAGE))
            rioWarn(rcb, RIO_WARN_TAG_IGNORED);
        return RIO_OK;
    case TIFFTAG_SUBFILETYPE:
        if (!singleShort(st, e, &v) || v < TIFF_FULL_IMAGE || v > TIFF_PAGE_IMAGE)
            return RIO_ERR_HEADER;
        if (v != TIFF_FULL_IMAGE) rioWarn(rcb, RIO_WARN_TAG_IGNORED);
        return RIO_OK;
    case TIFFTAG_BITSPERSAMPLE:
    case TIFFTAG_SAMPLESPERPIXEL:
    case TIFFTAG_PLANARCONFIG:
        return singleShort(st, e, &v) && v == 1 ? RIO_OK : RIO_ERR_HEADER;
    case TIFFTAG_MINSAMPLEVALUE:
        return singleShort(st, e, &v) && v == 0 ? RIO_OK : RIO_ERR_HEADER;
    case TIFFTAG_PHOTOMETRIC: {
        if (!singleShort(st, e, &v)) return RIO_ERR_HEADER;
        int16_t p = int16_t(v);
        if (p == TIFF_RGB || p == TIFF_TRANSPARENCY_MASK) return RIO_ERR_NOT_IMPLEMENTED;
        if (p == TIFF_MIN_IS_WHITE || p == TIFF_MIN_IS_BLACK) st->photometric = p;
        return RIO_OK;
    }
    case TIFFTAG_T4OPTIONS:
        if (e.type != TIFF_LONG || e.count != 1) return RIO_ERR_HEADER;
        v = rioTiffGet32(st, e.value);
        if (st->compression != TIFF_CCITT_T4) return RIO_OK;
        if (v & (TIFF_T4_2D | TIFF_T4_UNCOMPRESSED)) return RIO_ERR_NOT_IMPLEMENTED;
        return v & ~uint32_t(TIFF_T4_FILL_BITS) ? RIO_ERR_HEADER : RIO_OK;
    case TIFFTAG_T6OPTIONS:
        if (e.type != TIFF_LONG || e.count != 1) return RIO_ERR_HEADER;
        v = rioTiffGet32(st, e.value);
        return st->compression == TIFF_CCITT_T6 && v & ~uint32_t(1 | TIFF_T6_UNCOMPRESSED)
                   ? RIO_ERR_HEADER
                   : RIO_OK;
    }
    return RIO_OK;
}

/* Entries of resolution, position and page naming. */
int takeInfoTag(RCB* rcb, TiffState* st, const TiffEntry& e) {
    uint32_t v = 0;
    double unused = 0;
    switch (e.tag) {
    case TIFFTAG_DOCUMENTNAME:
        readText(rcb, st, e, &st->documentName);
        return RIO_OK;
    case TIFFTAG_PAGENAME:
        readText(rcb, st, e, &st->pageName);
        return RIO_OK;
    case TIFFTAG_XRESOLUTION:
        return readResolution(rcb, st, e, &rcb->xResolution);
    case TIFFTAG_YRESOLUTION:
        return readResolution(rcb, st, e, &rcb->yResolution);
    case TIFFTAG_XPOSITION:
    case TIFFTAG_YPOSITION:
        return readRational(rcb, st, e, &unused);
    case TIFFTAG_RESOLUTIONUNIT:
        if (!singleShort(st, e, &v) || v < TIFF_NO_UNIT || v > TIFF_CENTIMETRE)
            return RIO_ERR_HEADER;
        if (v == TIFF_CENTIMETRE && st->resolutionUnit != TIFF_CENTIMETRE) {
            rcb->xResolution *= 2.54;
            rcb->yResolution *= 2.54;
        }
        st->resolutionUnit = v == TIFF_CENTIMETRE ? TIFF_CENTIMETRE : TIFF_INCH;
        return RIO_OK;
    case TIFFTAG_PAGENUMBER: {
        if (e.type != TIFF_SHORT || e.count == 0) return RIO_ERR_HEADER;
        uint8_t b[4];
        int s = e.count > 2 ? rioReadAt(rcb->input, rioTiffGet32(st, e.value), b, 4)
                            : entryBytes(rcb, st, e, b, 4);
        if (s != RIO_OK) return s;
        if (e.count >= 2) {
            st->pageNumber = int16_t(rioTiffGet16(st, b));
            st->pageCount = int16_t(rioTiffGet16(st, b + 2));
        } else {
            st->pageCount = int16_t(rioTiffGet16(st, b));
        }
        return RIO_OK;
    }
    }
    return RIO_OK;
}

int readTag(RCB* rcb, TiffState* st, const TiffEntry& e) {
    if (e.tag < 0) return RIO_OK;
    if (refusedTag(e.tag)) return RIO_ERR_NOT_IMPLEMENTED;
    int s = takeLayoutTag(rcb, st, e);
    if (s == RIO_OK) s = takeCheckTag(rcb, st, e);
    if (s == RIO_OK) s = takeInfoTag(rcb, st, e);
    return s;
}

/* The page the caller asks for (1 without a callback); its IFD offset in *ifd. */
int choosePage(RCB* rcb, TiffState* st, uint32_t firstIfd, uint32_t* ifd) {
    int page = rcb->pageFunc ? rcb->pageFunc(0) : 1;
    int pages = 0;
    if (page == 0) {
        int s = rioTiffWalkChain(rcb->input, st, st->fileSize, firstIfd, 0, ifd, &pages);
        if (s != RIO_OK) return s;
        page = rcb->pageFunc(pages);
        if (page < 1 || page > pages) return RIO_ERR_HEADER;
    }
    if (page < 0) return RIO_ERR_HEADER;
    int s = rioTiffWalkChain(rcb->input, st, st->fileSize, firstIfd, page, ifd, &pages);
    if (s != RIO_OK) return s;
    return pages == page ? RIO_OK : RIO_ERR_HEADER;
}

int readEntries(RCB* rcb, TiffState* st, uint32_t ifd) {
    uint8_t b[12];
    int s = rioReadAt(rcb->input, ifd, b, 2);
    if (s != RIO_OK) return s;
    int n = int(rioTiffGet16(st, b));
    for (int i = 0; i < n; ++i) {
        s = rioReadAt(rcb->input, int64_t(ifd) + 2 + 12 * int64_t(i), b, 12);
        if (s != RIO_OK) return s;
        TiffEntry e;
        e.tag = int16_t(rioTiffGet16(st, b));
        e.type = int32_t(rioTiffGet16(st, b + 2));
        e.count = rioTiffGet32(st, b + 4);
        memcpy(e.value, b + 8, 4);
        s = readTag(rcb, st, e);
        if (s != RIO_OK) return s;
    }
    return RIO_OK;
}

/* The "Tiff" header info: five NUL-terminated texts. */
int makeHeaderInfo(RCB* rcb, TiffState* st) {
    const char* page = st->pageName ? st->pageName : "";
    char numbers[32];
    int nlen = snprintf(numbers, sizeof numbers, "%d%c%d", st->pageNumber, 0, st->pageCount);
    size_t dlen = strlen(st->documentName), plen = strlen(page);
    size_t size = 5 + dlen + 1 + plen + 1 + size_t(nlen) + 1;
    char* info = static_cast<char*>(rioAlloc(size));
    if (!info) return RIO_ERR_MEMORY;
    char* p = info;
    memcpy(p, "Tiff", 5);
    memcpy(p += 5, st->documentName, dlen + 1);
    memcpy(p += dlen + 1, page, plen + 1);
    memcpy(p + plen + 1, numbers, size_t(nlen) + 1);
    int s = rioCopyHeaderInfo(rcb, int64_t(size), info);
    rioFree(info);
    return s;
}

/* Strips: the counts must describe the page. */
int checkStrips(TiffState* st, int32_t rows) {
    if (st->rowsPerStrip == 0 && st->stripCount == 1) st->rowsPerStrip = rows;
    if (!st->offsetsSeen || !st->countsSeen) return RIO_ERR_HEADER;
    if (st->rowsPerStrip == 0) return RIO_ERR_HEADER;
    if (st->rowsPerStrip > 0 && (rows + st->rowsPerStrip - 1) / st->rowsPerStrip != st->stripCount)
        return RIO_ERR_HEADER;
    return RIO_OK;
}

/* Tiles: one sub-stream, one row buffer pair and one codec state per column of tiles. */
int setupTiles(RCB* rcb, TiffState* st) {
    if (!st->tileOffsetsSeen || !st->tileCountsSeen || st->tileWidth <= 0 || st->tileLength <= 0)
        return RIO_ERR_HEADER;
    int64_t across = (int64_t(rcb->columns) + st->tileWidth - 1) / st->tileWidth;
    int64_t down = (int64_t(rcb->rows) + st->tileLength - 1) / st->tileLength;
    if (across * down != st->tileCount || st->tileWidth > int64_t(rcb->columns) + 65536)
        return RIO_ERR_HEADER;
    st->tilesAcross = int32_t(across);
    st->tilesDown = int32_t(down);
    st->tileColumns =
        static_cast<TiffTileColumn*>(rioAllocZeroed(sizeof(TiffTileColumn) * size_t(across)));
    if (!st->tileColumns) return RIO_ERR_MEMORY;
    if (!rioStreamSetSubstreams(rcb->input, int(across), 512)) return RIO_ERR_IO;
    st->tileBufferSize = rioRowBufferBytes(st->tileWidth);
    for (int i = 0; i < st->tilesAcross; ++i) {
        TiffTileColumn& c = st->tileColumns[i];
        c.current = rioNewRowBuffer(st->tileBufferSize);
        c.previous = rioNewRowBuffer(st->tileBufferSize);
        c.codec = ccittAllocState();
        if (!c.current || !c.previous || !c.codec) return RIO_ERR_MEMORY;
    }
    st->rowsPerStrip = st->tileLength;
    return RIO_OK;
}

int readHeader(RCB* rcb, TiffState* st) {
    Stream* in = rcb->input;
    if (rioStreamPrepareSeek(in) != RIO_SEEK_OK || rioStreamSeek(in, 0) != RIO_SEEK_OK)
        return RIO_ERR_IO;
    st->fileSize = rioFileSize(in);
    uint8_t h[8];
    if (rioStreamRead(h, 8, in) != 8) return RIO_ERR_IO;
    st->byteOrder = int32_t(rioGetBE16(h));
    if (rioTiffGet16(st, h + 2) != TIFF_VERSION) return RIO_ERR_HEADER;
    uint32_t ifd = 0;
    int s = choosePage(rcb, st, rioTiffGet32(st, h + 4), &ifd);
    if (s == RIO_OK) s = readEntries(rcb, st, ifd);
    if (s != RIO_OK) return s;
    if (!st->compressionSeen || !st->lengthSeen || !st->widthSeen) return RIO_ERR_HEADER;
    if (rcb->columns <= 0) return RIO_ERR_COLUMNS;
    if (rcb->rows <= 0) return RIO_ERR_ROWS;
    if (st->documentName) {
        s = makeHeaderInfo(rcb, st);
        if (s != RIO_OK) return s;
    }
    int32_t widest = st->tileWidth > rcb->columns ? st->tileWidth : rcb->columns;
    st->bytesPerRow = (rcb->columns + 7) / 8;
    st->rowBits = static_cast<uint8_t*>(rioAllocZeroed(size_t(widest) / 8 + 8));
    if (!st->rowBits) return RIO_ERR_MEMORY;
    if (!st->tileOffsetsSeen && !st->tileCountsSeen) return checkStrips(st, rcb->rows);
    return setupTiles(rcb, st);
}

} // namespace

/* Reads the header of the chosen page; 0 or a status (recorded).  A failure leaves the
 * states to the close that the core's open runs. */
int rioReadTiffHeader(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    TiffState* st = rioTiffReadState(rcb);
    if (!st || !rcb->input) return rioRecord(rcb, RIO_ERR_INTERNAL);
    return rioRecord(rcb, readHeader(rcb, st));
}

/* ---- rows ---- */

namespace {

/* PackBits until the row is full; a run that passes the row's end is cut (warning -12). */
int unpackBits(RCB* rcb, RioWindow* w, uint8_t* row, int32_t n) {
    int32_t filled = 0;
    bool cut = false;
    while (filled < n) {
        int h = rioWindowByte(w);
        if (h < 0) return RIO_ERR_EOF;
        if (h == 128) continue;
        if (h < 128) {
            for (int k = 0; k <= h; ++k) {
                int b = rioWindowByte(w);
                if (b < 0) return RIO_ERR_EOF;
                if (filled < n)
                    row[filled++] = uint8_t(b);
                else
                    cut = true;
            }
        } else {
            int b = rioWindowByte(w);
            if (b < 0) return RIO_ERR_EOF;
            int count = 257 - h;
            if (count > n - filled) cut = true, count = n - filled;
            memset(row + filled, b, size_t(count));
            filled += count;
        }
    }
    if (cut) rioWarn(rcb, RIO_ERR_DATA);
    return RIO_OK;
}

/* An uncompressed or PackBits row of the width into runs. */
int readRawRow(RCB* rcb, TiffState* st, RioWindow* w, int32_t columns, int32_t* out) {
    int32_t n = (columns + 7) / 8;
    uint8_t* row = st->rowBits;
    if (st->compression == TIFF_NONE) {
        for (int32_t i = 0; i < n;) {
            if (w->in.cursor == w->in.end) {
                int b = rioWindowByte(w);
                if (b < 0) return RIO_ERR_EOF;
                row[i++] = uint8_t(b);
                continue;
            }
            int32_t take = int32_t(w->in.end - w->in.cursor);
            if (take > n - i) take = n - i;
            memcpy(row + i, w->in.cursor, size_t(take));
            w->in.cursor += take;
            i += take;
        }
    } else {
        int s = unpackBits(rcb, w, row, n);
        if (s != RIO_OK) return s;
    }
    if (st->photometric == TIFF_MIN_IS_BLACK)
        for (int32_t i = 0; i < n; ++i)
            row[i] = uint8_t(~row[i]);
    rioBitsToRuns(row, columns, out);
    return RIO_OK;
}

/* One row of the current strip (or tile) into out, against ref for G4. */
int decodeRow(RCB* rcb, TiffState* st, RioWindow* w, CcittState* codec, int32_t columns,
              int32_t* out, const int32_t* ref) {
    int s = RIO_OK, warning = 0;
    switch (st->compression) {
    case TIFF_NONE:
    case TIFF_PACKBITS:
        return readRawRow(rcb, st, w, columns, out);
    case TIFF_CCITT_RLE:
    case TIFF_CCITT_T4:
        s = ccittDecodeG3(codec, &w->in, columns, out, &warning);
        if (warning) rioWarn(rcb, warning);
        break;
    case TIFF_CCITT_T6:
        s = ccittDecodeG4(codec, &w->in, columns, ref, out);
        break;
    default:
        return RIO_ERR_INTERNAL;
    }
    rioWindowSync(w);
    return s;
}

/* Starts a strip or tile at [offset, offset + count): window, bit order, decoder restart. */
int startStrip(TiffState* st, RioWindow* w, CcittState* codec, Stream* s, int64_t offset,
               int64_t count) {
    bool ccitt = st->compression != TIFF_NONE && st->compression != TIFF_PACKBITS;
    if (ccitt) {
        ccittRestartRead(codec);
        codec->noEol = st->compression == TIFF_CCITT_RLE;
        codec->byteAligned = st->compression == TIFF_CCITT_RLE;
    }
    if (st->compression == TIFF_CCITT_T4) {
        int eol = 0;
        if (rioStartsWithEol(s, offset, count, st->lsbFirst, &eol) != RIO_OK) return RIO_ERR_IO;
        if (eol) codec->primed = 0;
    }
    return rioOpenWindow(w, s, offset, count, st->lsbFirst, ccitt);
}

int readStripRow(RCB* rcb, TiffState* st) {
    if (!st->started || st->rowsInStrip == st->rowsPerStrip) {
        if (st->stripIndex >= st->stripCount) return RIO_ERR_EOF;
        int i = st->stripIndex;
        int s = startStrip(st, &st->window, rcb->readCodec, rcb->input, st->stripOffsets[i],
                           st->stripByteCounts[i]);
        if (s != RIO_OK) return s;
        st->stripIndex++;
        st->rowsInStrip = 0;
        st->started = 1;
    }
    st->rowsInStrip++;
    const int32_t* ref = st->rowsInStrip == 1 ? kCcittWhiteRow : rcb->previous;
    return decodeRow(rcb, st, &st->window, rcb->readCodec, rcb->columns, rcb->current, ref);
}

/* Starts every column's tile of the next row of tiles. */
int startTileRow(RCB* rcb, TiffState* st) {
    if (st->started) st->tileRow++;
    if (st->tileRow >= st->tilesDown) return RIO_ERR_EOF;
    for (int i = 0; i < st->tilesAcross; ++i) {
        TiffTileColumn& c = st->tileColumns[i];
        int64_t t = int64_t(st->tileRow) * st->tilesAcross + i;
        if (!rioStreamSelectSubstream(rcb->input, i)) return RIO_ERR_IO;
        int s = startStrip(st, &c.window, c.codec, rcb->input, st->tileOffsets[t],
                           st->tileByteCounts[t]);
        if (s != RIO_OK) return s;
    }
    st->rowsInStrip = 0;
    st->started = 1;
    return RIO_OK;
}

/* One page row assembled from one row of every tile of the current row of tiles; runs past
 * the page's width (the last column's padding) are cut off. */
int readTileRow(RCB* rcb, TiffState* st) {
    if (!st->started || st->rowsInStrip == st->tileLength) {
        int s = startTileRow(rcb, st);
        if (s != RIO_OK) return s;
    }
    st->rowsInStrip++;
    int32_t* row = rcb->current;
    row[0] = row[1] = -1;
    int32_t* last = row;
    for (int i = 0; i < st->tilesAcross; ++i) {
        TiffTileColumn& c = st->tileColumns[i];
        if (!rioStreamSelectSubstream(rcb->input, i)) return RIO_ERR_IO;
        const int32_t* ref = st->rowsInStrip == 1 ? kCcittWhiteRow : c.previous;
        int s = decodeRow(rcb, st, &c.window, c.codec, st->tileWidth, c.current, ref);
        if (s != RIO_OK) return s;
        last = rioAppendRuns(last, c.current, int32_t(int64_t(i) * st->tileWidth), rcb->columns);
        int32_t* t = c.current;
        c.current = c.previous;
        c.previous = t;
    }
    return RIO_OK;
}

} // namespace

/* The next row into the RCB's current row buffer: 0, -1 at the end of the page, or a status
 * (recorded). */
int rioReadTiffRow(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    TiffState* st = rioTiffReadState(rcb);
    if (!st || !rcb->current) return rioRecord(rcb, RIO_ERR_INTERNAL);
    if (rcb->rowsRead >= rcb->rows) return rioRecord(rcb, RIO_EOP);
    int s = st->tileCount > 0 ? readTileRow(rcb, st) : readStripRow(rcb, st);
    return s == RIO_OK ? RIO_OK : rioRecord(rcb, s);
}
