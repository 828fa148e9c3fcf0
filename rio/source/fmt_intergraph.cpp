/*
 * fmt_intergraph.cpp - Intergraph raster files (format 31): read data types 9 (byte-wise
 * run-length) and 24 (G4), write type 24.
 *
 *   rioInitIntergraph, rioReadIntergraphHeader, rioWriteIntergraphHeader,
 *   rioReadIntergraphRow, rioCloseIntergraph
 *
 * The header is a run of 256-byte blocks, numbers little-endian: the type code 08 09, the words
 * that follow (the data begins at words x 2 + 4), the data type, the size in pixels per line and
 * lines (16 bits each) and the resolution, whose negative value is the pixels per inch.  The
 * writer puts four blocks and the G4 rows from byte 1024; G4 bytes are stored least significant
 * bit first.  A type-9 row is (columns + 7) / 8 picture bytes, each stored complemented: a byte
 * 0xC0 + n repeats the next one n times, any other byte is itself.  A picture larger than the
 * 16-bit fields is refused at the open rather than written with a size that reads back wrong.
 */
#include "ccitt.h"
#include "drivers.h"
#include "window.h"

#include <cstring>

namespace {

enum : int {
    IG_WORDS_AT = 2,     /* words to follow: the data starts at words x 2 + 4 */
    IG_TYPE_AT = 4,      /* data type */
    IG_APP_AT = 6,       /* application type */
    IG_COLUMNS_AT = 184, /* pixels per line */
    IG_ROWS_AT = 188,    /* lines */
    IG_DPI_AT = 192,     /* signed: negative = pixels per inch */
    IG_LAST_AT = 511     /* last byte of the second block */
};
enum : int { IG_RUNS = 9, IG_G4 = 24, IG_TYPE_65 = 65 };

constexpr int IG_BLOCK = 256;
constexpr int IG_WRITTEN = 1024; /* four blocks */
constexpr int32_t IG_MAX_SIZE = 65535;
constexpr uint8_t IG_REPEAT = 0xC0;

struct IgReader {
    int32_t type;
    int32_t bytes; /* of one row */
    uint8_t* row;
};

IgReader* readerOf(const RCB* rcb) {
    return static_cast<IgReader*>(rcb->driverState[RIO_SLOT_INTERGRAPH]);
}

void freeReader(RCB* rcb) {
    if (IgReader* r = readerOf(rcb)) {
        rioFree(r->row);
        rioFree(r);
    }
    rcb->driverState[RIO_SLOT_INTERGRAPH] = nullptr;
}

} // namespace

/* Reading: the reader record and the codec state; writing: refuses sizes the 16-bit fields
 * cannot hold (and a picture of no rows), and a codec state storing bytes least significant
 * bit first. */
int rioInitIntergraph(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    if (rioReadsFormat(rcb, RIO_FMT_INTERGRAPH) && !readerOf(rcb)) {
        void* r = rioAllocZeroed(sizeof(IgReader));
        if (!r) return rioRecord(rcb, RIO_ERR_MEMORY);
        rcb->driverState[RIO_SLOT_INTERGRAPH] = r;
    }
    if (rioWritesFormat(rcb, RIO_FMT_INTERGRAPH)) {
        if (rcb->columns > IG_MAX_SIZE) return rioRecord(rcb, RIO_ERR_COLUMNS);
        if (rcb->rows < 1 || rcb->rows > IG_MAX_SIZE) return rioRecord(rcb, RIO_ERR_ROWS);
    }
    if (int s = ccittInitStates(rcb, RIO_FMT_INTERGRAPH)) return s;
    if (rioWritesFormat(rcb, RIO_FMT_INTERGRAPH)) rcb->writeCodec->bitReverse = 1;
    return RIO_OK;
}

int rioCloseIntergraph(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    freeReader(rcb);
    return rioCheckRowCount(rcb);
}

/* ---- reading ---- */

namespace {

int readHeader(RCB* rcb, IgReader* r) {
    Stream* in = rcb->input;
    uint8_t h[IG_BLOCK];
    if (rioStreamPrepareSeek(in) != RIO_SEEK_OK || rioReadAt(in, 0, h, IG_BLOCK) != RIO_OK)
        return RIO_ERR_IO;
    r->type = h[IG_TYPE_AT];
    rcb->readCodec->bitReverse = 1;
    const int32_t columns = int32_t(rioGetLE16(h + IG_COLUMNS_AT));
    const int32_t rows = int32_t(rioGetLE16(h + IG_ROWS_AT));
    if (columns == 0) return RIO_ERR_COLUMNS;
    if (rows == 0) return RIO_ERR_ROWS;
    rcb->columns = columns;
    rcb->rows = rows;
    const int32_t dpi = int16_t(rioGetLE16(h + IG_DPI_AT));
    if (dpi < 0) rcb->xResolution = rcb->yResolution = -dpi;
    const int32_t data = 2 * int32_t(rioGetLE16(h + IG_WORDS_AT)) + 4;
    if (rioStreamSeek(in, data) != RIO_SEEK_OK) return RIO_ERR_IO;
    r->bytes = (columns + 7) / 8;
    r->row = static_cast<uint8_t*>(rioAlloc(size_t(r->bytes) + 8));
    return r->row ? RIO_OK : RIO_ERR_MEMORY;
}

inline int nextByte(Stream* in) {
    if (in->cursor == in->end && rioStreamFill(in) == 0) return -1;
    return *in->cursor++;
}

/* One type-9 row into the packed row; a repeat that passes the row's end is cut (warning
 * -12), input ending inside the row is -10. */
int readRunRow(RCB* rcb, IgReader* r) {
    Stream* in = rcb->input;
    int32_t filled = 0;
    bool cut = false;
    while (filled < r->bytes) {
        int c = nextByte(in);
        if (c < 0) return RIO_ERR_EOF;
        if ((c & IG_REPEAT) != IG_REPEAT) {
            r->row[filled++] = uint8_t(~c);
            continue;
        }
        int v = nextByte(in);
        if (v < 0) return RIO_ERR_EOF;
        int32_t n = c & ~IG_REPEAT;
        if (n > r->bytes - filled) cut = true, n = r->bytes - filled;
        std::memset(r->row + filled, uint8_t(~v), size_t(n));
        filled += n;
    }
    if (cut) rioWarn(rcb, RIO_ERR_DATA);
    rioBitsToRuns(r->row, rcb->columns, rcb->current);
    return RIO_OK;
}

} // namespace

/* Reads the first block and stands the input at the data; 0 or a status (recorded). */
int rioReadIntergraphHeader(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    IgReader* r = readerOf(rcb);
    if (!r || !rcb->input || !rcb->readCodec) return rioRecord(rcb, RIO_ERR_INTERNAL);
    return rioRecord(rcb, readHeader(rcb, r));
}

/* The next row by the data type; a type this reader cannot decode ends the picture with -16
 * rather than passing for white rows. */
int rioReadIntergraphRow(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    IgReader* r = readerOf(rcb);
    if (!r || !r->row || !rcb->current) return rioRecord(rcb, RIO_ERR_INTERNAL);
    if (rcb->rowsRead >= rcb->rows) return rioRecord(rcb, RIO_EOP);
    switch (r->type) {
    case IG_G4:
        return rioReadG4Row(rcb);
    case IG_RUNS:
        if (int s = readRunRow(rcb, r)) return rioRecord(rcb, s);
        return RIO_OK;
    default:
        return rioRecord(rcb, RIO_ERR_NOT_IMPLEMENTED);
    }
}

/* ---- writing ---- */

/* The four header blocks; 0 or -8 (recorded). */
int rioWriteIntergraphHeader(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    Stream* out = rcb->output;
    if (!out) return rioRecord(rcb, RIO_ERR_INTERNAL);
    if (rioStreamPrepareSeek(out) != RIO_SEEK_OK || rioStreamSeek(out, 0) != RIO_SEEK_OK)
        return rioRecord(rcb, RIO_ERR_IO);
    uint8_t h[IG_WRITTEN] = {};
    h[0] = 0x08;
    h[1] = 0x09;
    rioPutLE16(h + IG_WORDS_AT, (IG_WRITTEN - 4) / 2);
    h[IG_TYPE_AT] = IG_G4;
    h[IG_APP_AT] = 3;
    rioPutLE16(h + IG_COLUMNS_AT, uint32_t(rcb->columns));
    rioPutLE16(h + IG_ROWS_AT, uint32_t(rcb->rows));
    const double x = rcb->xResolution;
    const int32_t dpi = !(x >= 1) ? 0 : x >= 32767 ? 32767 : int32_t(x);
    rioPutLE16(h + IG_DPI_AT, uint32_t(-dpi));
    h[IG_LAST_AT] = 3;
    if (rioStreamWrite(h, IG_WRITTEN, out) != IG_WRITTEN || !out->ok)
        return rioRecord(rcb, RIO_ERR_IO);
    return RIO_OK;
}
