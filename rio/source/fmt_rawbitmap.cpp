/*
 * fmt_rawbitmap.cpp - the fixed-size raw bitmap (format 30), read only.
 *
 *   rioInitRawBitmap, rioReadRawBitmapHeader, rioReadRawBitmapRow, rioCloseRawBitmap
 *
 * The file carries no size: a preamble, then uncompressed rows of (columns + 7) / 8 bytes, most
 * significant bit first, 1 black.  Bytes 839 and 840 both 0xFF mean 6976 x 4524 pixels from
 * offset 869, anything else 6736 x 4500 from offset 839.  A file shorter than its fixed size
 * still gives every row, white where the bytes are missing, and leaves the warning -12 so that
 * the truncation shows.
 */
#include "drivers.h"
#include "window.h"

#include <cstring>

namespace {

struct RawSize {
    int32_t columns, rows, firstRow;
};
constexpr RawSize kLargeRaw = {6976, 4524, 869}; /* marked by FF FF at 839 */
constexpr RawSize kSmallRaw = {6736, 4500, 839};
constexpr int32_t RAW_MARK_AT = 839;

struct RawState {
    int32_t bytes;
    int32_t ended; /* the file ended: every further row is white */
    uint8_t* row;
};

RawState* stateOf(const RCB* rcb) {
    return static_cast<RawState*>(rcb->driverState[RIO_SLOT_RAWBITMAP]);
}

} // namespace

/* Writing is refused (-16); reading gets its state. */
int rioInitRawBitmap(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    if (rioWritesFormat(rcb, RIO_FMT_RAWBITMAP)) return rioRecord(rcb, RIO_ERR_NOT_IMPLEMENTED);
    if (rioReadsFormat(rcb, RIO_FMT_RAWBITMAP) && !stateOf(rcb)) {
        void* st = rioAllocZeroed(sizeof(RawState));
        if (!st) return rioRecord(rcb, RIO_ERR_MEMORY);
        rcb->driverState[RIO_SLOT_RAWBITMAP] = st;
    }
    return RIO_OK;
}

int rioCloseRawBitmap(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    if (RawState* st = stateOf(rcb)) {
        rioFree(st->row);
        rioFree(st);
    }
    rcb->driverState[RIO_SLOT_RAWBITMAP] = nullptr;
    return RIO_OK;
}

/* Chooses the size from bytes 839 and 840 (a file too short to hold them is the smaller size)
 * and stands the input at the first row, by detection or by number alike. */
int rioReadRawBitmapHeader(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    RawState* st = stateOf(rcb);
    if (!st || !rcb->input) return rioRecord(rcb, RIO_ERR_INTERNAL);
    Stream* in = rcb->input;
    if (rioStreamPrepareSeek(in) != RIO_SEEK_OK) return rioRecord(rcb, RIO_ERR_IO);
    uint8_t mark[2] = {0, 0};
    const bool large =
        rioReadAt(in, RAW_MARK_AT, mark, 2) == RIO_OK && mark[0] == 0xFF && mark[1] == 0xFF;
    const RawSize& size = large ? kLargeRaw : kSmallRaw;
    if (rioStreamSeek(in, size.firstRow) != RIO_SEEK_OK) return rioRecord(rcb, RIO_ERR_IO);
    rcb->columns = size.columns;
    rcb->rows = size.rows;
    st->bytes = (size.columns + 7) / 8;
    st->row = static_cast<uint8_t*>(rioAlloc(size_t(st->bytes)));
    return st->row ? RIO_OK : rioRecord(rcb, RIO_ERR_MEMORY);
}

/* The next row; once the file has ended, white rows (the first short one with warning -12). */
int rioReadRawBitmapRow(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    RawState* st = stateOf(rcb);
    if (!st || !st->row || !rcb->current) return rioRecord(rcb, RIO_ERR_INTERNAL);
    if (rcb->rowsRead >= rcb->rows) return rioRecord(rcb, RIO_EOP);
    int32_t* row = rcb->current;
    row[0] = row[1] = -1;
    if (st->ended) return RIO_OK;
    const int n = rioStreamRead(st->row, st->bytes, rcb->input);
    if (n < st->bytes) {
        std::memset(st->row + n, 0, size_t(st->bytes - n));
        st->ended = 1;
        rioWarn(rcb, RIO_ERR_DATA);
    }
    rioBitsToRuns(st->row, rcb->columns, row);
    return RIO_OK;
}
