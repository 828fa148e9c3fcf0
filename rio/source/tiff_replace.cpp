/*
 * tiff_replace.cpp - replacing one page of an existing multi-page TIFF.
 *
 *   rioTiffStartReplacement, rioTiffAppendRemainingPages, rioTiffCloseSource,
 *   rioTiffReplacePage, rioTiffPageCount
 *
 * The rebuilt file holds every page of the old one, in its order, with page n replaced.  When
 * the leading pages and everything they point at lie before page n's IFD, and nothing of page
 * n does, that part of the old file is copied byte for byte and the new page's IFD stands where
 * page n's stood.  Otherwise (libtiff puts a page's data before its IFD, so the old page's
 * pixels would stay behind as dead bytes) each kept page is moved on its own: its IFD, then
 * every value kept outside an entry, then its strips or tiles, with each offset it holds made
 * to point at the new place.  Tag values and coded data keep their bytes; a page taken from a
 * file of the other byte order has its values turned element by element.  The existing file
 * is only read.
 *
 * Pages holding offsets a move cannot follow (sub-IFDs, EXIF and the like, free lists, old
 * JPEG) are refused before anything is written, as are pages whose values or data lie outside
 * the file.
 */
#include "tiff.h"

#include <cstring>

namespace {

/* A file pages are taken from: its input Stream, its byte order and its size. */
struct PageSource {
    Stream* s;
    TiffState st;
    int64_t size;
};

struct Entry {
    uint32_t tag, type, count;
    uint8_t value[4];
};

/* Tags whose values are offsets that a move could not follow. */
bool foreignOffsetTag(uint32_t tag) {
    return tag == TIFFTAG_FREEOFFSETS || tag == TIFFTAG_SUBIFD || tag == TIFFTAG_JPEGIFOFFSET ||
           tag == TIFFTAG_EXIFIFD || tag == TIFFTAG_GPSIFD || tag == TIFFTAG_INTEROPERABILITYIFD;
}

/* Strip or tile offsets: the data a move carries. */
bool isOffsetTable(uint32_t tag) {
    return tag == TIFFTAG_STRIPOFFSETS || tag == TIFFTAG_TILEOFFSETS;
}

bool isCountTable(uint32_t tag) {
    return tag == TIFFTAG_STRIPBYTECOUNTS || tag == TIFFTAG_TILEBYTECOUNTS;
}

/* Bytes of one element whose order the file's byte order decides (a RATIONAL is two). */
int elementSize(uint32_t type) {
    switch (type) {
    case TIFF_SHORT:
    case TIFF_SSHORT:
        return 2;
    case TIFF_LONG:
    case TIFF_SLONG:
    case TIFF_FLOAT:
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL:
        return 4;
    case TIFF_DOUBLE:
        return 8;
    default:
        return 1;
    }
}

void reverseElements(uint8_t* p, int64_t n, int size) {
    if (size < 2) return;
    for (int64_t i = 0; i + size <= n; i += size)
        for (int a = 0, b = size - 1; a < b; ++a, --b) {
            uint8_t t = p[i + a];
            p[i + a] = p[i + b];
            p[i + b] = t;
        }
}

int readEntry(const PageSource& src, uint32_t ifd, int i, Entry* e) {
    uint8_t b[12];
    int s = rioReadAt(src.s, int64_t(ifd) + 2 + 12 * int64_t(i), b, 12);
    if (s != RIO_OK) return s;
    e->tag = rioTiffGet16(&src.st, b);
    e->type = rioTiffGet16(&src.st, b + 2);
    e->count = rioTiffGet32(&src.st, b + 4);
    memcpy(e->value, b + 8, 4);
    return RIO_OK;
}

int64_t valueBytes(const Entry& e) {
    return int64_t(e.count) * rioTiffTypeSize(int(e.type));
}

/* Value i of a SHORT or LONG entry. */
int entryValue(const PageSource& src, const Entry& e, uint32_t i, uint32_t* v) {
    int size = e.type == TIFF_SHORT ? 2 : 4;
    uint8_t b[4];
    if (int64_t(e.count) * size <= 4) {
        memcpy(b, e.value + size * i, size_t(size));
    } else {
        int s =
            rioReadAt(src.s, int64_t(rioTiffGet32(&src.st, e.value)) + int64_t(size) * i, b, size);
        if (s != RIO_OK) return s;
    }
    *v = size == 2 ? rioTiffGet16(&src.st, b) : rioTiffGet32(&src.st, b);
    return RIO_OK;
}

/* One page of a source as a move sees it; offsets are the source's. */
struct PageMap {
    uint32_t ifd;
    int32_t entries;
    uint32_t next;      /* the source's next IFD, 0 for the last page */
    Entry offsets;      /* strip or tile offsets */
    Entry counts;       /* their byte counts */
    int64_t valueSize;  /* values outside the entries, each on a word boundary */
    int64_t dataSize;   /* the strips or tiles */
    int64_t size;       /* the moved page, a whole number of words */
    int64_t low, reach; /* the source bytes the page occupies, IFD included */
};

int64_t ifdSize(const PageMap& m) {
    return 2 + 12 * int64_t(m.entries) + 4;
}

void touch(PageMap* m, int64_t from, int64_t to) {
    if (from < m->low) m->low = from;
    if (to > m->reach) m->reach = to;
}

/* Checks the strips or tiles of the page and adds up their bytes. */
int mapData(const PageSource& src, PageMap* m) {
    const Entry& o = m->offsets;
    const Entry& c = m->counts;
    if ((o.type != TIFF_SHORT && o.type != TIFF_LONG) ||
        (c.type != TIFF_SHORT && c.type != TIFF_LONG) || o.count != c.count || o.count == 0)
        return RIO_ERR_HEADER;
    m->dataSize = 0;
    for (uint32_t i = 0; i < o.count; ++i) {
        uint32_t at = 0, n = 0;
        int s = entryValue(src, o, i, &at);
        if (s == RIO_OK) s = entryValue(src, c, i, &n);
        if (s != RIO_OK) return s;
        if (int64_t(at) + n > src.size) return RIO_ERR_HEADER;
        m->dataSize += n;
        if (n) touch(m, at, int64_t(at) + n);
    }
    return RIO_OK;
}

/* Reads the page at ifd and checks that it can be moved: -11 when it cannot.  swap: the page
 * goes into a file of the other byte order (refused for samples wider than a byte, whose
 * data would need turning too). */
int mapPage(const PageSource& src, uint32_t ifd, bool swap, PageMap* m) {
    uint8_t b[4];
    if (int64_t(ifd) + 6 > src.size) return RIO_ERR_HEADER;
    int s = rioReadAt(src.s, ifd, b, 2);
    if (s != RIO_OK) return s;
    m->ifd = ifd;
    m->entries = int32_t(rioTiffGet16(&src.st, b));
    m->low = ifd;
    m->reach = ifd + ifdSize(*m);
    if (m->reach > src.size) return RIO_ERR_HEADER;
    s = rioReadAt(src.s, m->reach - 4, b, 4);
    if (s != RIO_OK) return s;
    m->next = rioTiffGet32(&src.st, b);
    m->valueSize = 0;
    bool strips = false, tiles = false, counted = false;
    for (int i = 0; i < m->entries; ++i) {
        Entry e;
        s = readEntry(src, ifd, i, &e);
        if (s != RIO_OK) return s;
        if (rioTiffTypeSize(int(e.type)) == 0 || e.type == TIFF_IFD || foreignOffsetTag(e.tag))
            return RIO_ERR_HEADER;
        int64_t bytes = valueBytes(e);
        if (bytes > 4) {
            int64_t at = rioTiffGet32(&src.st, e.value);
            if (at + bytes > src.size) return RIO_ERR_HEADER;
            touch(m, at, at + bytes);
            m->valueSize += (bytes + 1) & ~int64_t(1);
        }
        if (isOffsetTable(e.tag)) {
            if (strips || tiles) return RIO_ERR_HEADER;
            m->offsets = e;
            (e.tag == TIFFTAG_STRIPOFFSETS ? strips : tiles) = true;
        }
        if (isCountTable(e.tag)) {
            if (counted) return RIO_ERR_HEADER;
            m->counts = e;
            counted = true;
        }
        if (swap && e.tag == TIFFTAG_BITSPERSAMPLE) {
            uint32_t bits = 0;
            if (e.type != TIFF_SHORT || entryValue(src, e, 0, &bits) != RIO_OK || bits > 8)
                return RIO_ERR_HEADER;
        }
    }
    if (!(strips || tiles) || !counted) return RIO_ERR_HEADER;
    s = mapData(src, m);
    if (s != RIO_OK) return s;
    m->size = (ifdSize(*m) + m->valueSize + m->dataSize + 1) & ~int64_t(1);
    return RIO_OK;
}

/* n bytes of the source at an offset, to the output as they are. */
int copyBytes(Stream* from, int64_t at, int64_t n, Stream* out) {
    if (n <= 0) return RIO_OK;
    if (at > INT32_MAX || n > INT32_MAX) return RIO_ERR_HEADER;
    if (rioStreamSeek(from, int32_t(at)) != RIO_SEEK_OK) return RIO_ERR_IO;
    int r = rioStreamCopy(from, out, int(n));
    if (r == -1) return RIO_ERR_EOF;
    return r == 0 && out->ok ? RIO_OK : RIO_ERR_IO;
}

/* A value outside its entry, its elements turned when the byte orders differ. */
int copyValue(const PageSource& src, const Entry& e, Stream* out, bool swap) {
    int64_t at = rioTiffGet32(&src.st, e.value), n = valueBytes(e);
    int size = elementSize(e.type);
    if (!swap || size < 2) return copyBytes(src.s, at, n, out);
    uint8_t buffer[4096];
    for (int64_t done = 0; done < n;) {
        int take = int(n - done < int64_t(sizeof buffer) ? n - done : int64_t(sizeof buffer));
        int s = rioReadAt(src.s, at + done, buffer, take);
        if (s != RIO_OK) return s;
        reverseElements(buffer, take, size);
        rioStreamWrite(buffer, take, out);
        done += take;
    }
    return out->ok ? RIO_OK : RIO_ERR_IO;
}

/* Where piece i of the page lands: the data start plus the pieces before it. */
int pieceOffsets(const PageSource& src, const PageMap& m, int64_t dataAt, uint32_t* out,
                 uint32_t first, uint32_t n) {
    int64_t at = dataAt;
    for (uint32_t i = 0; i < first + n; ++i) {
        uint32_t bytes = 0;
        if (i >= first) out[i - first] = uint32_t(at);
        int s = entryValue(src, m.counts, i, &bytes);
        if (s != RIO_OK) return s;
        at += bytes;
    }
    return RIO_OK;
}

void putOffset(const TiffState* st, uint8_t* p, uint32_t type, uint32_t v) {
    if (type == TIFF_SHORT)
        rioTiffPut16(st, p, v);
    else
        rioTiffPut32(st, p, v);
}

/* The IFD of a moved page: values outside their entries get their new places, an offset table
 * held in its entry the pieces' new places, other values held in their entries keep their
 * bytes (turned when the orders differ). */
int writeMovedIfd(const PageSource& src, const PageMap& m, Stream* out, const TiffState* to,
                  int64_t at, uint32_t next) {
    const bool swap = src.st.byteOrder != to->byteOrder;
    const int64_t dataAt = at + ifdSize(m) + m.valueSize;
    int64_t valueAt = at + ifdSize(m);
    uint8_t b[12];
    rioTiffPut16(to, b, uint32_t(m.entries));
    rioStreamWrite(b, 2, out);
    for (int i = 0; i < m.entries; ++i) {
        Entry e;
        int s = readEntry(src, m.ifd, i, &e);
        if (s != RIO_OK) return s;
        rioTiffPut16(to, b, e.tag);
        rioTiffPut16(to, b + 2, e.type);
        rioTiffPut32(to, b + 4, e.count);
        memcpy(b + 8, e.value, 4);
        int64_t bytes = valueBytes(e);
        if (bytes > 4) {
            rioTiffPut32(to, b + 8, uint32_t(valueAt));
            valueAt += (bytes + 1) & ~int64_t(1);
        } else if (isOffsetTable(e.tag)) {
            uint32_t places[2] = {0, 0};
            s = pieceOffsets(src, m, dataAt, places, 0, e.count);
            if (s != RIO_OK) return s;
            for (uint32_t k = 0; k < e.count; ++k) {
                if (e.type == TIFF_SHORT && places[k] > 65535) return RIO_ERR_HEADER;
                putOffset(to, b + 8 + k * (e.type == TIFF_SHORT ? 2 : 4), e.type, places[k]);
            }
        } else if (swap) {
            reverseElements(b + 8, bytes, elementSize(e.type));
        }
        rioStreamWrite(b, 12, out);
    }
    rioTiffPut32(to, b, next);
    rioStreamWrite(b, 4, out);
    return out->ok ? RIO_OK : RIO_ERR_IO;
}

/* The offset table of a moved page, kept outside its entry. */
int writeMovedTable(const PageSource& src, const PageMap& m, Stream* out, const TiffState* to,
                    int64_t dataAt) {
    const Entry& e = m.offsets;
    uint32_t places[256];
    for (uint32_t first = 0; first < e.count; first += 256) {
        uint32_t n = e.count - first < 256 ? e.count - first : 256;
        int s = pieceOffsets(src, m, dataAt, places, first, n);
        if (s != RIO_OK) return s;
        for (uint32_t k = 0; k < n; ++k) {
            uint8_t b[4];
            if (e.type == TIFF_SHORT && places[k] > 65535) return RIO_ERR_HEADER;
            putOffset(to, b, e.type, places[k]);
            rioStreamWrite(b, e.type == TIFF_SHORT ? 2 : 4, out);
        }
    }
    return out->ok ? RIO_OK : RIO_ERR_IO;
}

/* Writes the mapped page at the output's position `at` (a word boundary), pointing at next. */
int movePage(const PageSource& src, const PageMap& m, Stream* out, const TiffState* to, int64_t at,
             uint32_t next) {
    if (at + m.size > INT32_MAX) return RIO_ERR_HEADER;
    const bool swap = src.st.byteOrder != to->byteOrder;
    const int64_t dataAt = at + ifdSize(m) + m.valueSize;
    int s = writeMovedIfd(src, m, out, to, at, next);
    const uint8_t zero = 0;
    for (int i = 0; s == RIO_OK && i < m.entries; ++i) {
        Entry e;
        s = readEntry(src, m.ifd, i, &e);
        int64_t bytes = valueBytes(e);
        if (s != RIO_OK || bytes <= 4) continue;
        s = isOffsetTable(e.tag) ? writeMovedTable(src, m, out, to, dataAt)
                                 : copyValue(src, e, out, swap);
        if (bytes & 1) rioStreamWrite(&zero, 1, out);
    }
    /* the pieces in their order, which pieceOffsets counted */
    for (uint32_t i = 0; s == RIO_OK && i < m.offsets.count; ++i) {
        uint32_t from = 0, bytes = 0;
        s = entryValue(src, m.offsets, i, &from);
        if (s == RIO_OK) s = entryValue(src, m.counts, i, &bytes);
        if (s == RIO_OK) s = copyBytes(src.s, from, bytes, out);
    }
    if (s == RIO_OK && (m.dataSize + m.valueSize) & 1) rioStreamWrite(&zero, 1, out);
    if (s == RIO_OK && !out->ok) s = RIO_ERR_IO;
    return s;
}

/* Opens a source file for moving pages: its Stream, byte order and first IFD. */
int openPageSource(FILE* file, PageSource* src, uint32_t* first) {
    memset(src, 0, sizeof *src);
    if (!file) return RIO_ERR_STREAM;
    src->s = rioOpenStream(file, "r");
    if (!src->s) return RIO_ERR_STREAM;
    if (rioStreamPrepareSeek(src->s) != RIO_SEEK_OK) return RIO_ERR_IO;
    src->size = rioFileSize(src->s);
    uint8_t h[8];
    if (src->size < 8) return RIO_ERR_STREAM;
    int s = rioReadAt(src->s, 0, h, 8);
    if (s != RIO_OK) return s;
    src->st.byteOrder = int32_t(rioGetBE16(h));
    if ((src->st.byteOrder != TIFF_II && src->st.byteOrder != TIFF_MM) ||
        rioTiffGet16(&src->st, h + 2) != TIFF_VERSION)
        return RIO_ERR_HEADER;
    *first = rioTiffGet32(&src->st, h + 4);
    return *first < 8 ? RIO_ERR_HEADER : RIO_OK;
}

/* The IFD of page `page` (from 1) and the number of pages; -11 for a damaged chain, -4 (no
 * such page) when page is above the count. */
int findPage(const PageSource& src, uint32_t first, int page, uint32_t* ifd, int* pages) {
    uint32_t last = 0;
    int s = rioTiffWalkChain(src.s, &src.st, src.size, first, 0, &last, pages);
    if (s != RIO_OK) return s;
    if (page < 1 || page > *pages) return RIO_ERR_PARAM;
    int counted = 0;
    return rioTiffWalkChain(src.s, &src.st, src.size, first, page, ifd, &counted);
}

/* The next-IFD link of the IFD at ifd. */
int nextIfdOf(const PageSource& src, uint32_t ifd, uint32_t* next) {
    uint8_t b[4];
    if (rioReadAt(src.s, ifd, b, 2) != RIO_OK) return RIO_ERR_IO;
    if (rioReadAt(src.s, int64_t(ifd) + 2 + 12 * int64_t(rioTiffGet16(&src.st, b)), b, 4) != RIO_OK)
        return RIO_ERR_IO;
    *next = rioTiffGet32(&src.st, b);
    return RIO_OK;
}

/* Checks that every page but `skip` of the source (whose chain was walked) can be moved into
 * a file of the byte order `to`; *leadReach gets the furthest byte the pages before `skip`
 * occupy and *skipLow the first byte page `skip` occupies (0 when that is not known). */
int checkPages(const PageSource& src, uint32_t first, int skip, int32_t to, int64_t* leadReach,
               int64_t* skipLow) {
    *leadReach = 8;
    *skipLow = 0;
    uint32_t ifd = first;
    for (int k = 1; ifd != 0; ++k) {
        PageMap m;
        int s = mapPage(src, ifd, src.st.byteOrder != to, &m);
        if (k == skip) {
            *skipLow = s == RIO_OK ? m.low : 0; /* the replaced page only needs its place */
            s = nextIfdOf(src, ifd, &ifd);
            if (s != RIO_OK) return s;
            continue;
        }
        if (s != RIO_OK) return s;
        if (k < skip && m.reach > *leadReach) *leadReach = m.reach;
        ifd = m.next;
    }
    return RIO_OK;
}

/* Moves the pages from..to (from 1, inclusive) of the source (whose chain was walked) to the
 * output's end, each linked to the one after it; the last one links to the output's end when
 * linkLastToEnd (the page written next goes there), else it ends the chain. */
int movePages(const PageSource& src, uint32_t first, int from, int to, Stream* out,
              const TiffState* order, bool linkLastToEnd) {
    uint32_t ifd = first;
    for (int k = 1; ifd != 0 && k <= to; ++k) {
        if (k < from) {
            int s = nextIfdOf(src, ifd, &ifd);
            if (s != RIO_OK) return s;
            continue;
        }
        PageMap m;
        int s = mapPage(src, ifd, src.st.byteOrder != order->byteOrder, &m);
        if (s != RIO_OK) return s;
        int64_t at = rioStreamTell(out);
        bool last = k == to || m.next == 0;
        uint32_t next = last && !linkLastToEnd ? 0 : uint32_t(at + m.size);
        s = movePage(src, m, out, order, at, next);
        if (s != RIO_OK) return s;
        ifd = m.next;
    }
    return RIO_OK;
}

void writeHeader(Stream* out, const TiffState* order) {
    uint8_t h[8];
    h[0] = h[1] = order->byteOrder == TIFF_MM ? 'M' : 'I';
    rioTiffPut16(order, h + 2, TIFF_VERSION);
    rioTiffPut32(order, h + 4, 8);
    rioStreamWrite(h, 8, out);
}

int startReplacement(RCB* rcb, TiffState* st, int page, const char* path) {
    if (!path || !*path) return RIO_ERR_STREAM;
    st->sourceFile = fopen(path, "rb");
    PageSource src;
    uint32_t first = 0, pageIfd = 0;
    int s = openPageSource(st->sourceFile, &src, &first);
    st->source = src.s;
    int pages = 0;
    if (s == RIO_OK) s = findPage(src, first, page, &pageIfd, &pages);
    int64_t leadReach = 0, pageLow = 0;
    if (s == RIO_OK) s = checkPages(src, first, page, src.st.byteOrder, &leadReach, &pageLow);
    if (s != RIO_OK) return s;
    st->byteOrder = src.st.byteOrder; /* the new page is written in the file's order */
    st->sourceByteOrder = src.st.byteOrder;
    st->replacePage = page;
    uint32_t last = 0;
    int counted = 0;
    st->nextPageIfd = 0;
    if (page < pages) {
        s = rioTiffWalkChain(src.s, &src.st, src.size, first, page + 1, &last, &counted);
        if (s != RIO_OK) return s;
        st->nextPageIfd = last;
    }
    /* The old file's start as it is, when that holds the leading pages whole and nothing of
     * page n; otherwise the leading pages moved one by one. */
    if (leadReach <= pageIfd && pageLow >= pageIfd)
        return copyBytes(src.s, 0, pageIfd, rcb->output);
    writeHeader(rcb->output, st);
    if (page == 1) return rcb->output->ok ? RIO_OK : RIO_ERR_IO;
    return movePages(src, first, 1, page - 1, rcb->output, st, true);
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

/* Asks the callback again (callers expect both questions), then moves the pages after the
 * replaced one behind the new page, so that no page is lost. */
int rioTiffAppendRemainingPages(RCB* rcb, TiffState* st) {
    if (rcb->appendFunc) {
        char buffer[1024] = {0};
        char* path = buffer;
        rcb->appendFunc(0, &path);
    }
    int s = RIO_OK;
    if (st->nextPageIfd != 0 && st->source) {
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
        s = rioTiffWriteAt(rcb, st, st->nextIfdField, b, 4);
        PageSource src;
        memset(&src, 0, sizeof src);
        src.s = st->source;
        src.st.byteOrder = st->sourceByteOrder;
        src.size = rioFileSize(st->source);
        if (s == RIO_OK)
            s = movePages(src, uint32_t(st->nextPageIfd), 1, TIFF_MAX_PAGES, out, st, false);
    }
    rioTiffCloseSource(st);
    return s;
}

int rioTiffReplacePage(FILE* existing, int page, FILE* pageFile, FILE* output) {
    if (!existing || !pageFile || !output || page < 1) return RIO_ERR_PARAM;
    PageSource old, fresh;
    uint32_t first = 0, freshFirst = 0, pageIfd = 0;
    int pages = 0, s = openPageSource(existing, &old, &first);
    int t = openPageSource(pageFile, &fresh, &freshFirst);
    if (s == RIO_OK) s = t;
    if (s == RIO_OK) s = findPage(old, first, page, &pageIfd, &pages);
    int64_t leadReach = 0, pageLow = 0;
    if (s == RIO_OK) s = checkPages(old, first, page, old.st.byteOrder, &leadReach, &pageLow);
    PageMap m;
    if (s == RIO_OK) s = mapPage(fresh, freshFirst, fresh.st.byteOrder != old.st.byteOrder, &m);
    Stream* out = s == RIO_OK ? rioOpenStream(output, "w") : nullptr;
    if (s == RIO_OK && !out) s = RIO_ERR_STREAM;
    if (s == RIO_OK) {
        writeHeader(out, &old.st);
        if (page > 1) s = movePages(old, first, 1, page - 1, out, &old.st, true);
        int64_t at = rioStreamTell(out);
        if (s == RIO_OK)
            s = movePage(fresh, m, out, &old.st, at, page < pages ? uint32_t(at + m.size) : 0);
        if (s == RIO_OK && page < pages)
            s = movePages(old, first, page + 1, TIFF_MAX_PAGES, out, &old.st, false);
    }
    if (out && !rioCloseStream(out) && s == RIO_OK) s = RIO_ERR_IO;
    if (old.s) rioCloseStream(old.s);
    if (fresh.s) rioCloseStream(fresh.s);
    return s;
}

int rioTiffPageCount(FILE* file) {
    PageSource src;
    uint32_t first = 0, last = 0;
    int pages = 0;
    int s = openPageSource(file, &src, &first);
    if (s == RIO_OK) s = rioTiffWalkChain(src.s, &src.st, src.size, first, 0, &last, &pages);
    if (src.s) rioCloseStream(src.s);
    return s == RIO_OK ? pages : 0;
}
