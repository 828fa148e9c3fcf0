/*
 * tiff_replace.cpp - replacing one page of an existing multi-page TIFF.
 *
 *   rioTiffStartReplacement, rioTiffAppendRemainingPages, rioTiffCloseSource
 *
 * The rebuilt file is the old one up to page n's IFD, byte for byte, then the new page (its
 * IFD where page n's stood, so the link to it is already right), then the pages after page n,
 * each moved as one block by the same amount s with every offset it holds moved by s: the
 * offsets of values outside their entries, the strip and tile offset tables and the next-IFD
 * link.  The existing file is only read.
 *
 * Moving pages as blocks is only right when each page keeps everything it points at between
 * its own IFD and the next page's IFD (the writer's layout).  Files laid out otherwise (libtiff
 * puts a page's data before its IFD), and pages holding offsets the block move cannot know
 * (sub-IFDs, EXIF and the like), are refused before anything is written.
 */
#include "tiff.h"

#include <cstring>

namespace {

/* What a block move needs of one page, checked against the layout it relies on. */
struct PageBlock {
    uint32_t ifd;
    uint32_t next; /* next IFD, 0 for the last page */
    int32_t entries;
    int64_t bodyStart; /* just past the IFD */
    int64_t end;       /* next IFD or end of file */
    int32_t tableTag;  /* the strip or tile offsets when their table lies outside the entry */
    int64_t tableAt;
    uint32_t tableCount;
    int32_t tableType;
};

struct Entry {
    uint32_t tag, type, count;
    uint8_t value[4];
};

/* Tags whose values are offsets that a block move could not follow. */
bool foreignOffsetTag(uint32_t tag) {
    return tag == TIFFTAG_FREEOFFSETS || tag == TIFFTAG_SUBIFD || tag == TIFFTAG_JPEGIFOFFSET ||
           tag == TIFFTAG_EXIFIFD || tag == TIFFTAG_GPSIFD || tag == TIFFTAG_INTEROPERABILITYIFD;
}

/* Strip or tile offsets: the data a block move shifts. */
bool isOffsetTable(uint32_t tag) {
    return tag == TIFFTAG_STRIPOFFSETS || tag == TIFFTAG_TILEOFFSETS;
}

int readEntry(Stream* src, const TiffState* st, const PageBlock& p, int i, Entry* e) {
    uint8_t b[12];
    int s = rioReadAt(src, int64_t(p.ifd) + 2 + 12 * int64_t(i), b, 12);
    if (s != RIO_OK) return s;
    e->tag = rioTiffGet16(st, b);
    e->type = rioTiffGet16(st, b + 2);
    e->count = rioTiffGet32(st, b + 4);
    memcpy(e->value, b + 8, 4);
    return RIO_OK;
}

/* Value i of a SHORT or LONG entry. */
int entryValue(Stream* src, const TiffState* st, const Entry& e, uint32_t i, uint32_t* v) {
    int size = e.type == TIFF_SHORT ? 2 : 4;
    uint8_t b[4];
    if (int64_t(e.count) * size <= 4) {
        memcpy(b, e.value + size * i, size_t(size));
    } else {
        int s = rioReadAt(src, int64_t(rioTiffGet32(st, e.value)) + int64_t(size) * i, b, size);
        if (s != RIO_OK) return s;
    }
    *v = size == 2 ? rioTiffGet16(st, b) : rioTiffGet32(st, b);
    return RIO_OK;
}

/* Every strip (or tile) of the page lies inside the page's block. */
int checkData(Stream* src, const TiffState* st, const PageBlock& p, const Entry& offsets,
              const Entry& counts) {
    if ((offsets.type != TIFF_SHORT && offsets.type != TIFF_LONG) ||
        (counts.type != TIFF_SHORT && counts.type != TIFF_LONG) || offsets.count != counts.count)
        return RIO_ERR_HEADER;
    for (uint32_t i = 0; i < offsets.count; ++i) {
        uint32_t o = 0, c = 0;
        int s = entryValue(src, st, offsets, i, &o);
        if (s == RIO_OK) s = entryValue(src, st, counts, i, &c);
        if (s != RIO_OK) return s;
        if (int64_t(o) < p.bodyStart || int64_t(o) + c > p.end) return RIO_ERR_HEADER;
    }
    return RIO_OK;
}

/* Reads the page at ifd and checks that a block move keeps it whole: -11 when it does not. */
int readPage(Stream* src, const TiffState* st, int64_t fileSize, uint32_t ifd, PageBlock* p) {
    uint8_t b[4];
    if (int64_t(ifd) + 6 > fileSize) return RIO_ERR_HEADER;
    int s = rioReadAt(src, ifd, b, 2);
    if (s != RIO_OK) return s;
    p->ifd = ifd;
    p->entries = int32_t(rioTiffGet16(st, b));
    p->bodyStart = int64_t(ifd) + 2 + 12 * int64_t(p->entries) + 4;
    if (p->bodyStart > fileSize) return RIO_ERR_HEADER;
    s = rioReadAt(src, p->bodyStart - 4, b, 4);
    if (s != RIO_OK) return s;
    p->next = rioTiffGet32(st, b);
    if (p->next != 0 && int64_t(p->next) < p->bodyStart) return RIO_ERR_HEADER;
    p->end = p->next ? int64_t(p->next) : fileSize;
    p->tableTag = 0;
    Entry offsets = {}, counts = {};
    bool strips = false, tiles = false;
    for (int i = 0; i < p->entries; ++i) {
        Entry e;
        s = readEntry(src, st, *p, i, &e);
        if (s != RIO_OK) return s;
        int size = rioTiffTypeSize(int(e.type));
        if (size == 0 || e.type == TIFF_IFD || foreignOffsetTag(e.tag)) return RIO_ERR_HEADER;
        int64_t bytes = int64_t(e.count) * size;
        int64_t at = rioTiffGet32(st, e.value);
        if (bytes > 4 && (at < p->bodyStart || at + bytes > p->end)) return RIO_ERR_HEADER;
        if (isOffsetTable(e.tag)) {
            offsets = e;
            (e.tag == TIFFTAG_STRIPOFFSETS ? strips : tiles) = true;
            if (bytes > 4) {
                p->tableTag = int32_t(e.tag);
                p->tableAt = at;
                p->tableCount = e.count;
                p->tableType = int32_t(e.type);
            }
        }
        if (e.tag == TIFFTAG_STRIPBYTECOUNTS || e.tag == TIFFTAG_TILEBYTECOUNTS) counts = e;
    }
    if (strips == tiles) return RIO_ERR_HEADER;
    return checkData(src, st, *p, offsets, counts);
}

/* Checks every page; the IFD of page `page` and of the one after it. */
int checkFile(Stream* src, const TiffState* st, int64_t fileSize, uint32_t first, int page,
              uint32_t* pageIfd, uint32_t* nextIfd) {
    uint32_t ifd = first;
    int count = 0;
    *pageIfd = *nextIfd = 0;
    while (ifd != 0) {
        if (++count > TIFF_MAX_PAGES) return RIO_ERR_HEADER;
        PageBlock p;
        int s = readPage(src, st, fileSize, ifd, &p);
        if (s != RIO_OK) return s;
        if (count == page) *pageIfd = ifd, *nextIfd = p.next;
        ifd = p.next; /* strictly forward: a chain cannot cycle */
    }
    return page <= count ? RIO_OK : RIO_ERR_PARAM;
}

int openSource(TiffState* st, const char* path) {
    if (!path || !*path) return RIO_ERR_STREAM;
    st->sourceFile = fopen(path, "rb");
    if (!st->sourceFile) return RIO_ERR_STREAM;
    st->source = rioOpenStream(st->sourceFile, "r");
    if (!st->source) return RIO_ERR_STREAM;
    if (rioStreamPrepareSeek(st->source) != RIO_SEEK_OK) return RIO_ERR_IO;
    return RIO_OK;
}

int copyBytes(RCB* rcb, TiffState* st, int64_t from, int64_t n) {
    if (n <= 0) return RIO_OK;
    if (rioStreamSeek(st->source, int32_t(from)) != RIO_SEEK_OK) return RIO_ERR_IO;
    int r = rioStreamCopy(st->source, rcb->output, int(n));
    if (r == -1) return RIO_ERR_EOF;
    return r == 0 && rcb->output->ok ? RIO_OK : RIO_ERR_IO;
}

int startReplacement(RCB* rcb, TiffState* st, int page, const char* path) {
    int s = openSource(st, path);
    if (s != RIO_OK) return s;
    int64_t size = rioFileSize(st->source);
    uint8_t h[8];
    if (size < 8) return RIO_ERR_STREAM;
    s = rioReadAt(st->source, 0, h, 8);
    if (s != RIO_OK) return s;
    st->byteOrder = int32_t(rioGetBE16(h));
    if (rioTiffGet16(st, h + 2) != TIFF_VERSION) return RIO_ERR_HEADER;
    uint32_t first = rioTiffGet32(st, h + 4), pageIfd = 0, nextIfd = 0;
    if (first < 8) return RIO_ERR_HEADER;
    s = checkFile(st->source, st, size, first, page, &pageIfd, &nextIfd);
    if (s != RIO_OK) return s;
    st->sourceByteOrder = st->byteOrder;
    st->replacePage = page;
    st->nextPageIfd = nextIfd;
    return copyBytes(rcb, st, 0, pageIfd);
}

} // namespace

int rioTiffStartReplacement(RCB* rcb, TiffState* st, int page, const char* path) {
    int s = startReplacement(rcb, st, page, path);
    if (s != RIO_OK) {
        rioTiffCloseSource(st);
        st->replacePage = 0;
    }
    return s;
}

void rioTiffCloseSource(TiffState* st) {
    if (!st) return;
    if (st->source) rioCloseStream(st->source);
    if (st->sourceFile) fclose(st->sourceFile);
    st->source = nullptr;
    st->sourceFile = nullptr;
}

/* ---- the pages after the replaced one ---- */

namespace {

/* A 32-bit offset moved by shift; -11 when it leaves the 32-bit range. */
int moved(int64_t v, int64_t shift, uint32_t* out) {
    int64_t r = v + shift;
    if (r < 0 || r > INT32_MAX) return RIO_ERR_HEADER;
    *out = uint32_t(r);
    return RIO_OK;
}

/* The entry with its offsets moved: values outside the entry, and the strip or tile offsets
 * held in it. */
int moveEntry(const TiffState* st, Entry* e, int64_t shift) {
    int size = rioTiffTypeSize(int(e->type));
    int64_t bytes = int64_t(e->count) * size;
    uint32_t v = 0;
    if (bytes > 4) {
        int s = moved(rioTiffGet32(st, e->value), shift, &v);
        if (s == RIO_OK) rioTiffPut32(st, e->value, v);
        return s;
    }
    if (!isOffsetTable(e->tag)) return RIO_OK;
    for (uint32_t i = 0; i < e->count; ++i) {
        uint8_t* p = e->value + size * i;
        int s = moved(size == 2 ? rioTiffGet16(st, p) : rioTiffGet32(st, p), shift, &v);
        if (s != RIO_OK) return s;
        if (size == 2 && v > 65535) return RIO_ERR_HEADER;
        if (size == 2)
            rioTiffPut16(st, p, v);
        else
            rioTiffPut32(st, p, v);
    }
    return RIO_OK;
}

int writeMovedIfd(RCB* rcb, TiffState* st, const PageBlock& p, int64_t shift) {
    Stream* out = rcb->output;
    uint8_t b[12];
    rioTiffPut16(st, b, uint32_t(p.entries));
    rioStreamWrite(b, 2, out);
    for (int i = 0; i < p.entries; ++i) {
        Entry e;
        int s = readEntry(st->source, st, p, i, &e);
        if (s == RIO_OK) s = moveEntry(st, &e, shift);
        if (s != RIO_OK) return s;
        rioTiffPut16(st, b, e.tag);
        rioTiffPut16(st, b + 2, e.type);
        rioTiffPut32(st, b + 4, e.count);
        memcpy(b + 8, e.value, 4);
        rioStreamWrite(b, 12, out);
    }
    uint32_t next = 0;
    if (p.next != 0) {
        int s = moved(p.next, shift, &next);
        if (s != RIO_OK) return s;
    }
    rioTiffPut32(st, b, next);
    rioStreamWrite(b, 4, out);
    return out->ok ? RIO_OK : RIO_ERR_IO;
}

/* The offset table of the page with every value moved. */
int writeMovedTable(RCB* rcb, TiffState* st, const PageBlock& p, int64_t shift) {
    int size = p.tableType == TIFF_SHORT ? 2 : 4;
    uint8_t b[4];
    for (uint32_t i = 0; i < p.tableCount; ++i) {
        int s = rioReadAt(st->source, p.tableAt + int64_t(size) * i, b, size);
        if (s != RIO_OK) return s;
        uint32_t v = 0;
        s = moved(size == 2 ? rioTiffGet16(st, b) : rioTiffGet32(st, b), shift, &v);
        if (s != RIO_OK || (size == 2 && v > 65535)) return RIO_ERR_HEADER;
        if (size == 2)
            rioTiffPut16(st, b, v);
        else
            rioTiffPut32(st, b, v);
        rioStreamWrite(b, size, rcb->output);
    }
    return rcb->output->ok ? RIO_OK : RIO_ERR_IO;
}

int movePage(RCB* rcb, TiffState* st, const PageBlock& p, int64_t shift) {
    int s = writeMovedIfd(rcb, st, p, shift);
    if (s != RIO_OK) return s;
    if (p.tableTag == 0) return copyBytes(rcb, st, p.bodyStart, p.end - p.bodyStart);
    int64_t tableEnd = p.tableAt + int64_t(p.tableCount) * (p.tableType == TIFF_SHORT ? 2 : 4);
    s = copyBytes(rcb, st, p.bodyStart, p.tableAt - p.bodyStart);
    if (s == RIO_OK) s = writeMovedTable(rcb, st, p, shift);
    if (s == RIO_OK) s = copyBytes(rcb, st, tableEnd, p.end - tableEnd);
    return s;
}

int appendPages(RCB* rcb, TiffState* st) {
    if (st->nextPageIfd == 0) return RIO_OK;
    Stream* out = rcb->output;
    int64_t end = rioStreamTell(out);
    if (end & 1) {
        const uint8_t zero = 0;
        rioStreamWrite(&zero, 1, out); /* an IFD begins on a word boundary */
        end++;
    }
    st->fileEnd = end;
    uint8_t b[4];
    rioTiffPut32(st, b, uint32_t(end));
    int s = rioTiffWriteAt(rcb, st, st->nextIfdField, b, 4);
    if (s != RIO_OK) return s;
    int64_t shift = end - int64_t(st->nextPageIfd);
    int64_t size = rioFileSize(st->source);
    for (uint32_t ifd = uint32_t(st->nextPageIfd); ifd != 0;) {
        PageBlock p;
        s = readPage(st->source, st, size, ifd, &p);
        if (s == RIO_OK) s = movePage(rcb, st, p, shift);
        if (s != RIO_OK) return s;
        ifd = p.next;
    }
    return RIO_OK;
}

} // namespace

/* Asks the callback again (callers expect both questions), then appends the pages after the
 * replaced one as the header's answer decided, so that no page is lost. */
int rioTiffAppendRemainingPages(RCB* rcb, TiffState* st) {
    if (rcb->appendFunc) {
        char buffer[1024] = {0};
        char* path = buffer;
        rcb->appendFunc(0, &path);
    }
    int s = appendPages(rcb, st);
    rioTiffCloseSource(st);
    return s;
}
