/*
 * fmt_mmr.cpp - MMR record files (format 34).
 *
 *   rioInitMmr, rioReadMmrHeader, rioWriteMmrHeader, rioFinishMmr
 *
 * The file begins with records, each 0x9B, a code letter and its bytes (numbers big-endian):
 * N and ^ (two bytes after a length), R (the resolution code: 0 for 200 dpi, else 400), _ (the
 * size: columns and rows, after eight more bytes when its length's low byte is 0x12, then zero
 * bytes), ] (bit order and compression, which must be 7, G4) and \ (the page's length).  The
 * page follows the last record as one G4 picture; the writer stores it least significant bit
 * first and puts a trailer record over the page's last two bytes, which belong to the EOFB's
 * padding and are never decoded.  The records are read from the first bytes of the file (at
 * most 128); a record cut off there is a damaged header.
 */
#include "ccitt.h"
#include "drivers.h"
#include "window.h"

#include <cstring>

namespace {

constexpr uint8_t MMR_MARK = 0x9B;
enum : uint8_t {
    MMR_NAME = 'N',
    MMR_RESOLUTION = 'R',
    MMR_LENGTH = '\\',
    MMR_CODING = ']',
    MMR_OTHER = '^',
    MMR_SIZE = '_'
};
constexpr int MMR_RECORDS_MAX = 128; /* the bytes searched for records */
constexpr int MMR_RECORD = 6;        /* every record but _ */
constexpr uint8_t MMR_SIZE_LONG = 0x12;
constexpr int MMR_G4 = 7;
constexpr int MMR_MSB_FIRST = 2; /* bit-order code; 0, 1 and 3 mean least significant first */
constexpr int MMR_MAX_ORDER = 3;
constexpr int MMR_HEADER = 46;    /* as written */
constexpr int MMR_LENGTH_AT = 42; /* the \ record's number, as written */
constexpr double MMR_LOW_DPI = 200, MMR_HIGH_DPI = 400;

/* What the records say. */
struct MmrHeader {
    int32_t columns = 0, rows = 0;
    bool sized = false;
    int compression = -1;
    int order = 0;
};

/* Parses the record at pos of the n bytes; the position after it, or -1 for a damaged one. */
int parseRecord(const uint8_t* b, int n, int pos, RCB* rcb, MmrHeader& h) {
    if (pos + 2 > n) return -1;
    const uint8_t code = b[pos + 1];
    if (code == MMR_SIZE) {
        int p = pos + 4;
        if (p > n) return -1;
        if (b[pos + 3] == MMR_SIZE_LONG) p += 8;
        if (p + 8 > n) return -1;
        h.columns = int32_t(rioGetBE32(b + p));
        h.rows = int32_t(rioGetBE32(b + p + 4));
        h.sized = true;
        for (p += 8; p < n && b[p] == 0; ++p) {
        }
        return p;
    }
    if (pos + MMR_RECORD > n) return -1;
    switch (code) {
    case MMR_NAME:
    case MMR_OTHER:
    case MMR_LENGTH:
        break;
    case MMR_RESOLUTION:
        rcb->xResolution = rcb->yResolution = b[pos + 5] == 0 ? MMR_LOW_DPI : MMR_HIGH_DPI;
        break;
    case MMR_CODING:
        h.order = b[pos + 4];
        h.compression = b[pos + 5];
        if (h.order > MMR_MAX_ORDER) return -1;
        break;
    default:
        return -1;
    }
    return pos + MMR_RECORD;
}

int readHeader(RCB* rcb) {
    Stream* in = rcb->input;
    uint8_t b[MMR_RECORDS_MAX];
    if (rioStreamPrepareSeek(in) != RIO_SEEK_OK || rioStreamSeek(in, 0) != RIO_SEEK_OK)
        return RIO_ERR_IO;
    const int n = rioStreamRead(b, MMR_RECORDS_MAX, in);
    MmrHeader h;
    int pos = 0;
    while (pos < n && b[pos] == MMR_MARK) {
        pos = parseRecord(b, n, pos, rcb, h);
        if (pos < 0) return RIO_ERR_HEADER;
    }
    if (h.compression != MMR_G4) return RIO_ERR_NOT_IMPLEMENTED;
    if (!h.sized) return RIO_ERR_HEADER;
    if (h.columns <= 0) return RIO_ERR_COLUMNS;
    if (h.rows <= 0) return RIO_ERR_ROWS;
    rcb->columns = h.columns;
    rcb->rows = h.rows;
    rcb->readCodec->bitReverse = h.order != MMR_MSB_FIRST;
    return rioStreamSeek(in, pos) == RIO_SEEK_OK ? RIO_OK : RIO_ERR_IO;
}

} // namespace

/* Reading: a codec state, resolution 400 until an R record says otherwise; writing: a codec
 * state storing bytes least significant bit first, and a writer of no rows is refused. */
int rioInitMmr(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    if (rioWritesFormat(rcb, RIO_FMT_MMR) && rcb->rows < 1) return rioRecord(rcb, RIO_ERR_ROWS);
    if (int s = ccittInitStates(rcb, RIO_FMT_MMR)) return s;
    if (rioReadsFormat(rcb, RIO_FMT_MMR)) rcb->xResolution = rcb->yResolution = MMR_HIGH_DPI;
    if (rioWritesFormat(rcb, RIO_FMT_MMR)) rcb->writeCodec->bitReverse = 1;
    return RIO_OK;
}

/* Parses the records and stands the input at the page; 0 or a status (recorded): -11 for a
 * record of another code, cut off or with a bit-order code above 3, or no size; -16 when the
 * compression is not G4. */
int rioReadMmrHeader(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    if (!rcb->input || !rcb->readCodec) return rioRecord(rcb, RIO_ERR_INTERNAL);
    return rioRecord(rcb, readHeader(rcb));
}

/* The 46 header bytes: N, R, _, ], \ (the length 0 until the finish). */
int rioWriteMmrHeader(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    Stream* out = rcb->output;
    if (!out || !rcb->writeCodec) return rioRecord(rcb, RIO_ERR_INTERNAL);
    if (rioStreamPrepareSeek(out) != RIO_SEEK_OK || rioStreamSeek(out, 0) != RIO_SEEK_OK)
        return rioRecord(rcb, RIO_ERR_IO);
    uint8_t h[MMR_HEADER] = {MMR_MARK, MMR_NAME, 0,        2,
                             '0',      '1',      MMR_MARK, MMR_RESOLUTION,
                             0,        2,        0,        uint8_t(rcb->xResolution > MMR_LOW_DPI),
                             MMR_MARK, MMR_SIZE, 0,        MMR_SIZE_LONG};
    rioPutBE32(h + 20, uint32_t(rcb->rows));
    rioPutBE32(h + 24, uint32_t(rcb->columns));
    rioPutBE32(h + 28, uint32_t(rcb->rows));
    const uint8_t coding[] = {MMR_MARK,
                              MMR_CODING,
                              0,
                              2,
                              uint8_t(rcb->writeCodec->bitReverse ? 0 : MMR_MSB_FIRST),
                              MMR_G4,
                              MMR_MARK,
                              MMR_LENGTH};
    std::memcpy(h + 34, coding, sizeof coding);
    if (rioStreamWrite(h, MMR_HEADER, out) != MMR_HEADER || !out->ok)
        return rioRecord(rcb, RIO_ERR_IO);
    return RIO_OK;
}

/* Ends the page (rows never given coded white), patches the page length and puts the trailer
 * over the page's last two bytes; 0 or -8 (recorded). */
int rioFinishMmr(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    if (int s = rioFinishG4Page(rcb)) return s;
    Stream* out = rcb->output;
    const int32_t trailerAt = rioStreamTell(out) - 2;
    uint8_t length[4];
    rioPutBE32(length, uint32_t(trailerAt - MMR_HEADER));
    static const uint8_t trailer[MMR_RECORD] = {MMR_MARK, MMR_CODING, 0, 2, 0, 0};
    if (rioStreamSeek(out, MMR_LENGTH_AT) != RIO_SEEK_OK || rioStreamWrite(length, 4, out) != 4 ||
        rioStreamSeek(out, trailerAt) != RIO_SEEK_OK ||
        rioStreamWrite(trailer, MMR_RECORD, out) != MMR_RECORD || !out->ok)
        return rioRecord(rcb, RIO_ERR_IO);
    return RIO_OK;
}
