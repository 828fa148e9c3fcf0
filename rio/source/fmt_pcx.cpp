/*
 * fmt_pcx.cpp - monochrome PC Paintbrush files (format 20).
 *
 *   rioInitPcx, rioReadPcxHeader, rioWritePcxHeader, rioAllocPcxRowBuffer, rioReadPcxRow,
 *   rioWritePcxRow, rioClosePcx
 *
 * One bit per pixel in one plane, 128-byte little-endian header, rows in the byte-run coding
 * (a byte of 0xC0 or more is a count in its low six bits for the byte after it; any other
 * byte stands for itself).  In the file a set bit is white, so every byte is inverted on the
 * way in and out; pixel x is bit 7 - x % 8 of byte x / 8.
 *
 * The writer stores the last column and row index in Xmax and Ymax (version 5, Xmin = Ymin =
 * 0, rows padded to an even byte count, a black-and-white header palette), as every other
 * reader expects.  Files of the earlier form hold the counts themselves there; they are
 * told apart by what only that writer made together: version 0, a zero window origin and a
 * row length of exactly Xmax / 8 + 1 bytes.  A foreign file whose bytes-per-line field is
 * larger than its columns need is decoded with that stride, so its rows stay aligned.
 */
#include "drivers.h"

#include <cstring>

namespace {

struct PcxState {
    int16_t minX;
    int16_t minY;
    uint8_t* rowBits;    /* one row, black = 1; room for the stride plus a word */
    uint8_t* code;       /* the coded row on writing */
    int32_t bytesPerRow; /* the bytes the columns need (earlier form: columns / 8 + 1) */
    int32_t stride;      /* bytes decoded per row: bytesPerRow or the header's larger field */
};

constexpr int PCX_HEADER = 128;
constexpr int PCX_MAX_PAD = 64; /* largest row padding taken from a foreign header */
constexpr int PCX_VERSION = 5;  /* what the writer stores; 0 marks the earlier form */

/* The bytes a written row holds: the columns' bytes, padded to an even count. */
constexpr int32_t pcxWrittenRowBytes(int32_t columns) {
    return ((columns + 7) / 8 + 1) & ~1;
}
static_assert(pcxWrittenRowBytes(0) == 0 && pcxWrittenRowBytes(1) == 2 &&
              pcxWrittenRowBytes(16) == 2 && pcxWrittenRowBytes(17) == 4);

/* A window edge's count: last index minus first plus one, modulo 16 bits, so that the
 * writer's 0xFFFF for an empty picture reads back as 0. */
constexpr int32_t pcxCount(uint32_t first, uint32_t last) {
    return int32_t((last - first + 1) & 0xFFFF);
}
static_assert(pcxCount(0, 799) == 800 && pcxCount(0, 0xFFFF) == 0 && pcxCount(10, 9) == 0);

PcxState* pcxState(RCB* rcb) {
    return static_cast<PcxState*>(rcb->driverState[RIO_SLOT_PCX]);
}

/* The next input byte, -1 at the end of the input. */
inline int pcxByte(Stream* in) {
    if (in->cursor == in->end && rioStreamFill(in) == 0) return -1;
    return *in->cursor++;
}

/* Allocates the row bits (and on writing the code buffer) for the state's stride, each
 * unless it exists already. */
int pcxAllocRow(PcxState* st, bool writing) {
    if (!st->rowBits) st->rowBits = static_cast<uint8_t*>(rioAllocZeroed(size_t(st->stride) + 4));
    if (!st->rowBits) return RIO_ERR_MEMORY;
    if (writing) {
        st->code = static_cast<uint8_t*>(rioAlloc(2 * size_t(st->stride) + 2));
        if (!st->code) return RIO_ERR_MEMORY;
    }
    return RIO_OK;
}

} // namespace

/* Allocates the state for the direction(s) that use format 20; a writer's row size follows
 * from its columns (a converter from PCX to PCX shares the reader's).  PCX carries no header
 * info. */
int rioInitPcx(RCB* rcb) {
    bool reads = rioReadsFormat(rcb, RIO_FMT_PCX), writes = rioWritesFormat(rcb, RIO_FMT_PCX);
    if (!reads && !writes) return RIO_OK;
    if (writes && rcb->columns > 65535) return RIO_ERR_COLUMNS;
    if (writes && rcb->rows > 65535) return RIO_ERR_ROWS;
    PcxState* st = pcxState(rcb);
    if (!st) {
        st = static_cast<PcxState*>(rioAllocZeroed(sizeof(PcxState)));
        if (!st) return RIO_ERR_MEMORY;
        rcb->driverState[RIO_SLOT_PCX] = st;
    }
    if (reads) rcb->headerInfo = nullptr;
    if (!writes || st->code) return RIO_OK;
    if (!st->rowBits) st->bytesPerRow = st->stride = pcxWrittenRowBytes(rcb->columns);
    if (pcxAllocRow(st, true) == RIO_OK) return RIO_OK;
    rioClosePcx(rcb);
    return RIO_ERR_MEMORY;
}

/* Takes the 128-byte header, its start from the look-ahead of detection, in either form.
 * RIO_ERR_EOF for a short header, RIO_ERR_HEADER for a file that is not a one-bit, one-plane
 * PCX. */
int rioReadPcxHeader(RCB* rcb) {
    PcxState* st = pcxState(rcb);
    uint8_t h[PCX_HEADER];
    if (rioReadInput(rcb, h, PCX_HEADER) < PCX_HEADER) return rioRecord(rcb, RIO_ERR_EOF);
    if (h[0] != 10 || h[3] > 1 || h[65] > 1) return rioRecord(rcb, RIO_ERR_HEADER);
    const uint32_t minX = rioGetLE16(h + 4), minY = rioGetLE16(h + 6);
    const uint32_t maxX = rioGetLE16(h + 8), maxY = rioGetLE16(h + 10);
    int32_t field = int32_t(rioGetLE16(h + 66));
    const bool earlier = h[1] == 0 && minX == 0 && minY == 0 && field == int32_t(maxX / 8 + 1);
    st->minX = int16_t(minX);
    st->minY = int16_t(minY);
    rcb->columns = earlier ? int32_t(maxX) : pcxCount(minX, maxX);
    rcb->rows = earlier ? int32_t(maxY) : pcxCount(minY, maxY);
    rcb->xResolution = rioGetLE16(h + 12);
    rcb->yResolution = rioGetLE16(h + 14);
    st->bytesPerRow = earlier ? rcb->columns / 8 + 1 : (rcb->columns + 7) / 8;
    bool padded = field > st->bytesPerRow && field <= st->bytesPerRow + PCX_MAX_PAD;
    st->stride = padded ? field : st->bytesPerRow;
    return rioRecord(rcb, pcxAllocRow(st, false));
}

/* The 128 header bytes, resolutions truncated to whole dots per inch; an empty picture's
 * last index is 0xFFFF. */
int rioWritePcxHeader(RCB* rcb) {
    PcxState* st = pcxState(rcb);
    uint8_t h[PCX_HEADER] = {};
    h[0] = 10;
    h[1] = PCX_VERSION;
    h[2] = 1;
    h[3] = 1;
    rioPutLE16(h + 8, uint32_t(rcb->columns - 1) & 0xFFFF);
    rioPutLE16(h + 10, uint32_t(rcb->rows - 1) & 0xFFFF);
    auto dpi = [](double r) { return r <= 0 || r != r ? 0u : r >= 65535 ? 65535u : uint32_t(r); };
    rioPutLE16(h + 12, dpi(rcb->xResolution));
    rioPutLE16(h + 14, dpi(rcb->yResolution));
    memset(h + 19, 0xFF, 3); /* palette: 0 black, 1 white */
    h[65] = 1;
    rioPutLE16(h + 66, uint32_t(st->bytesPerRow));
    rioPutLE16(h + 68, 1);
    rioStreamWrite(h, PCX_HEADER, rcb->output);
    return RIO_OK;
}

int rioAllocPcxRowBuffer(RCB* rcb) {
    return rioAllocRowBuffer(rcb);
}

/* Decodes one row of stride bytes into the current row.  RIO_EOP after the last row,
 * RIO_ERR_EOF when the data ends inside a row; a run passing the end of the row is cut
 * there with the warning RIO_ERR_DATA. */
int rioReadPcxRow(RCB* rcb) {
    PcxState* st = pcxState(rcb);
    if (rcb->rowsRead >= rcb->rows) return rioRecord(rcb, RIO_EOP);
    uint8_t* bits = st->rowBits;
    Stream* in = rcb->input;
    int32_t i = 0;
    while (i < st->stride) {
        int b = pcxByte(in), v = b;
        if (b < 0) return rioRecord(rcb, RIO_ERR_EOF);
        int32_t count = 1;
        if (b >= 0xC0) {
            count = b & 0x3F;
            v = pcxByte(in);
            if (v < 0) return rioRecord(rcb, RIO_ERR_EOF);
            if (count > st->stride - i) {
                rioWarn(rcb, RIO_ERR_DATA);
                count = st->stride - i;
            }
        }
        memset(bits + i, uint8_t(~v), size_t(count));
        i += count;
    }
    /* the buffers were sized for the header's width: it bounds the row whatever the caller
     * set since (2 x capacity is that width, rounded up to even) */
    int64_t limit = 2 * rioRowCapacity(rcb);
    rioBitsToRuns(bits, rcb->columns < limit ? rcb->columns : int32_t(limit), rcb->current);
    return RIO_OK;
}

/* Packs the current row and codes its bytesPerRow bytes in runs of 1 to 63 equal bytes.
 * Write errors surface through the Stream's ok flag at rioCloseStream. */
int rioWritePcxRow(RCB* rcb) {
    PcxState* st = pcxState(rcb);
    uint8_t* bits = st->rowBits;
    memset(bits, 0, size_t(st->bytesPerRow));
    int32_t columns = rcb->columns < st->bytesPerRow * 8 ? rcb->columns : st->bytesPerRow * 8;
    rioRunsToBits(rcb->current, rioRowCapacity(rcb), columns, bits);
    uint8_t* out = st->code;
    for (int32_t i = 0; i < st->bytesPerRow;) {
        uint8_t v = bits[i];
        int32_t n = 1;
        while (n < 63 && i + n < st->bytesPerRow && bits[i + n] == v)
            ++n;
        uint8_t f = uint8_t(~v);
        if (n > 1 || f >= 0xC0) *out++ = uint8_t(0xC0 | n);
        *out++ = f;
        i += n;
    }
    rioStreamWrite(st->code, int(out - st->code), rcb->output);
    return RIO_OK;
}

/* Frees the state; safe to call twice. */
int rioClosePcx(RCB* rcb) {
    PcxState* st = pcxState(rcb);
    if (!st) return RIO_OK;
    rioFree(st->rowBits);
    rioFree(st->code);
    rioFree(st);
    rcb->driverState[RIO_SLOT_PCX] = nullptr;
    return RIO_OK;
}
