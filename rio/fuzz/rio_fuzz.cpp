/*
 * rio_fuzz.cpp - the fuzz targets of the raster file library (rio_fuzz.h).
 *
 * Every target works inside a work heap level of its own and reads from a memory stream over
 * the caller's bytes.  A row passes when its pairs ascend without overlap, lie inside
 * [0, columns) and end with the end marker inside the row buffer; the rows a reader gives stay
 * within its announced count and a bound that keeps one input fast.  After the close, the work
 * heap and the C heap hold exactly the blocks they held before.
 */
#include "rio_fuzz.h"

#include "ccitt.h"
#include "rio_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

/* Rows taken from one input at most, so that a run stays short whatever the header says. */
constexpr int32_t kMaxRows = 1 << 14;
/* Pages of a TIFF file read one after the other at most. */
constexpr int kMaxPages = 4;

/* 1 when the row is a well-formed run list of the columns within room values. */
bool rowIsSound(const int32_t* row, int64_t room, int32_t columns) {
    int32_t end = 0;
    for (int64_t i = 0; i + 1 < room + 2; i += 2) {
        const int32_t s = row[i], e = row[i + 1];
        if (s == -1 && e == -1) return true;
        if (s < end || e <= s || e > columns) return false;
        end = e;
    }
    return false;
}

/* The page a TIFF read is to take; 0 first asks for the page count, which is kept, and then
 * takes the first page. */
int gPage = 0;
int gPages = 0;
int tiffPage(int pages) {
    if (pages == 0) return gPage;
    gPages = pages;
    return 1;
}

/* Reads every row of the bytes in the format; 0 when all was sound. */
int readAll(int format, const uint8_t* data, size_t size, rioPageFunc pageFunc) {
    WorkHeapScope heap;
    if (!heap.held() || size == 0) return 0;
    const long workBlocks = heapLiveBlocks(rastHeap), cBlocks = heapLiveBlocks(heapProcess());
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f) return 0;
    int failed = 0;
    if (Stream* s = rioOpenStream(f, "r")) {
        int status = 0;
        if (RCB* rcb = rioOpenRead(s, format, &status, pageFunc)) {
            const int32_t columns = rioGetColumns(rcb), announced = rioGetRows(rcb);
            int32_t rows = 0;
            while (const int32_t* row = rioReadRasterSline(rcb)) {
                if (!rowIsSound(row, 2 * rioRowCapacity(rcb), columns) || ++rows > announced)
                    failed = 1;
                if (failed || rows >= kMaxRows) break;
                rioSwapRasterSlines(rcb);
            }
            memFree(rioGetHeaderInfo(rcb));
            rioSetHeaderInfo(rcb, nullptr);
            rioClose(rcb);
        }
        rioCloseStream(s);
    }
    fclose(f);
    if (heapLiveBlocks(rastHeap) != workBlocks || heapLiveBlocks(heapProcess()) != cBlocks)
        failed = 1;
    return failed;
}

/* A window over the body that hands out at most `chunk` more bytes per refill, so that codes
 * and fill cross refills at every possible place. */
struct Chunked {
    CcittInput in;
    const uint8_t* end;
    size_t chunk;
};

int refillChunk(CcittInput* in) {
    Chunked* c = static_cast<Chunked*>(in->context);
    const uint8_t* from = in->end;
    size_t n = std::min(c->chunk, size_t(c->end - from));
    in->cursor = from;
    in->end = from + n;
    return int(n);
}

} // namespace

/* The first page as a caller without a page callback reads it, then the pages counted. */
int rioFuzzTiff(const uint8_t* data, size_t size) {
    int failed = readAll(RIO_FMT_TIFF, data, size, nullptr);
    gPage = 0;
    gPages = 0;
    if (!failed) failed = readAll(RIO_FMT_TIFF, data, size, tiffPage);
    for (int page = 2; !failed && page <= std::min(gPages, kMaxPages); ++page) {
        gPage = page;
        failed = readAll(RIO_FMT_TIFF, data, size, tiffPage);
    }
    return failed;
}

int rioFuzzCals(const uint8_t* data, size_t size) {
    return readAll(RIO_FMT_CALS, data, size, nullptr);
}

/* Bytes that announce no own format are read as the headerless run records. */
int rioFuzzOwn(const uint8_t* data, size_t size) {
    const bool own =
        size >= 4 && (std::memcmp(data, "ZEL", 3) == 0 || std::memcmp(data, "NSC", 3) == 0);
    return readAll(own ? RIO_FMT_DETECT : RIO_FMT_RUNS, data, size, nullptr);
}

/* The last byte chooses among the three formats that share the reader. */
int rioFuzzRlc(const uint8_t* data, size_t size) {
    static const int formats[] = {RIO_FMT_RLC, RIO_FMT_OCE, RIO_FMT_GRAPHTEC};
    if (size == 0) return 0;
    return readAll(formats[data[size - 1] % 3], data, size - 1, nullptr);
}

int rioFuzzPcx(const uint8_t* data, size_t size) {
    return readAll(RIO_FMT_PCX, data, size, nullptr);
}

/* Four leading bytes: the width (1 to 8192, big-endian 13 bits), the coding flags (bit 0 G4,
 * bit 1 rows without EOL, bit 2 byte-aligned rows) and the refill size (1 to 64 bytes); the
 * rest is the body, decoded row after row against the previous row. */
int rioFuzzCcitt(const uint8_t* data, size_t size) {
    WorkHeapScope heap;
    if (!heap.held() || size < 4) return 0;
    const int32_t columns = 1 + int32_t((uint32_t(data[0]) << 8 | data[1]) & 0x1FFF);
    const int flags = data[2];
    Chunked c;
    c.chunk = 1 + data[3] % 64;
    c.end = data + size;
    c.in = CcittInput{data + 4, data + 4, refillChunk, &c};
    CcittState* st = ccittAllocState();
    if (!st) return 0;
    st->noEol = (flags & 2) != 0;
    st->byteAligned = (flags & 4) != 0;
    const int32_t cap = ccittRowCapacity(columns);
    std::vector<int32_t> a(size_t(cap) + 8, -1), b(size_t(cap) + 8, -1);
    a[0] = a[1] = b[0] = b[1] = 0; /* the sentinel pairs */
    int32_t* row = a.data() + 2;
    int32_t* ref = b.data() + 2;
    const int32_t* reference = kCcittWhiteRow;
    int failed = 0;
    for (int32_t n = 0; n < kMaxRows && !failed; ++n) {
        int warning = 0;
        int status = flags & 1 ? ccittDecodeG4(st, &c.in, columns, reference, row)
                               : ccittDecodeG3(st, &c.in, columns, row, &warning);
        if (status != 0) break;
        failed = !rowIsSound(row, cap, columns);
        std::swap(row, ref);
        reference = ref;
    }
    rioFree(st);
    return failed;
}

/* The last byte chooses between the two formats that share the driver. */
int rioFuzzC4(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    return readAll(data[size - 1] % 2 ? RIO_FMT_B4 : RIO_FMT_C4, data, size - 1, nullptr);
}

int rioFuzzMmr(const uint8_t* data, size_t size) {
    return readAll(RIO_FMT_MMR, data, size, nullptr);
}

/* Either variant: the reader goes by the file's first byte, whatever the number. */
int rioFuzzFilenet(const uint8_t* data, size_t size) {
    return readAll(RIO_FMT_FILENET, data, size, nullptr);
}

int rioFuzzDi(const uint8_t* data, size_t size) {
    return readAll(RIO_FMT_DI, data, size, nullptr);
}

int rioFuzzRawbitmap(const uint8_t* data, size_t size) {
    return readAll(RIO_FMT_RAWBITMAP, data, size, nullptr);
}

int rioFuzzIntergraph(const uint8_t* data, size_t size) {
    return readAll(RIO_FMT_INTERGRAPH, data, size, nullptr);
}

int rioFuzzTagged(const uint8_t* data, size_t size) {
    return readAll(RIO_FMT_TAGGED, data, size, nullptr);
}

const RioFuzzTarget rioFuzzTargets[] = {
    {"tiff", rioFuzzTiff},
    {"cals", rioFuzzCals},
    {"own", rioFuzzOwn},
    {"rlc", rioFuzzRlc},
    {"pcx", rioFuzzPcx},
    {"ccitt", rioFuzzCcitt},
    {"c4", rioFuzzC4},
    {"mmr", rioFuzzMmr},
    {"filenet", rioFuzzFilenet},
    {"di", rioFuzzDi},
    {"rawbitmap", rioFuzzRawbitmap},
    {"intergraph", rioFuzzIntergraph},
    {"tagged", rioFuzzTagged},
};
const int rioFuzzTargetCount = int(sizeof rioFuzzTargets / sizeof rioFuzzTargets[0]);
