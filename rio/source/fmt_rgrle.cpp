/*
 * fmt_rgrle.cpp - Raster Graphics RLE plotter output (format 21).
 *
 *   rioInitRgRle, rioWriteRgRleHeader, rioWriteRgRleRow, rioCloseRgRle
 *
 * A fixed 76-byte header (a short command text, the picture's size in little-endian 32 bits),
 * then every row of B = columns / 8 + 1 bytes (one more than needed when the columns are a
 * multiple of 8) coded in items: a repeat item is the byte 1 - n and the byte that repeats n
 * times (n = 3 to 128), a literal item the byte n - 1 and n bytes as they are (n = 1 to 128).
 * Two equal bytes never make a repeat item.  Rows follow one another without separators.  The
 * packed row and its coding live in the RCB (RIO_SLOT_RGRLE).  The operations return 0 whatever
 * their writes did: a short write is recorded in the RCB's status and shows in the Stream's
 * own state.  Reading is refused at the header.
 */
#include "drivers.h"
#include "plot.h"

#include <cstring>

namespace {

constexpr int RGRLE_HEADER = 76;
constexpr int32_t RGRLE_MAX_ITEM = 128;
constexpr int RGRLE_LOW_DPI = 400; /* below it the header selects the low resolution */

/* Header texts: the commands around the resolution character, and the two bytes after. */
constexpr char kRgRleStart[] = "PG;XR";
constexpr char kRgRleEnd[] = ";IN;ZN";
constexpr uint8_t kRgRleMark[] = {0x01, 0x01};

/* Literal items for the n bytes at p; returns the end of what was written. */
uint8_t* rgrleLiteral(const uint8_t* p, int32_t n, uint8_t* w) {
    for (; n > 0; n -= RGRLE_MAX_ITEM, p += RGRLE_MAX_ITEM) {
        int32_t k = n < RGRLE_MAX_ITEM ? n : RGRLE_MAX_ITEM;
        *w++ = uint8_t(k - 1);
        memcpy(w, p, size_t(k));
        w += k;
    }
    return w;
}

/* Codes the row's bytes; returns the coded length (at most bytes + bytes / 128 + 1). */
int32_t rgrleCode(const uint8_t* bits, int32_t bytes, uint8_t* out) {
    uint8_t* w = out;
    int32_t literal = 0, pending = 0;
    for (int32_t j = 0; j < bytes;) {
        int32_t look = bytes - j - 1 < RGRLE_MAX_ITEM - 1 ? bytes - j - 1 : RGRLE_MAX_ITEM - 1;
        int32_t n = 1;
        while (n <= look && bits[j + n] == bits[j])
            ++n;
        if (n < 3) {
            if (pending == 0) literal = j;
            pending += n;
        } else {
            w = rgrleLiteral(bits + literal, pending, w);
            pending = 0;
            *w++ = uint8_t(1 - n);
            *w++ = bits[j];
        }
        j += n;
    }
    w = rgrleLiteral(bits + literal, pending, w);
    return int32_t(w - out);
}

} // namespace

/* A writing RCB gets its packed row of B bytes and the code buffer; nothing else is done. */
int rioInitRgRle(RCB* rcb) {
    if (!rioWritesFormat(rcb, RIO_FMT_RGRLE)) return RIO_OK;
    int64_t bytes = int64_t(rcb->columns < 0 ? 0 : rcb->columns) / 8 + 1;
    int st = rioPlotNewRow(rcb, RIO_SLOT_RGRLE, bytes, bytes + bytes / RGRLE_MAX_ITEM + 1);
    if (st == RIO_OK) rioPlotRow(rcb, RIO_SLOT_RGRLE)->lineBytes = int32_t(bytes);
    return st;
}

int rioWriteRgRleHeader(RCB* rcb) {
    uint8_t h[RGRLE_HEADER] = {};
    memcpy(h, kRgRleStart, 5);
    h[5] = rcb->xResolution < RGRLE_LOW_DPI ? '0' : '1';
    memcpy(h + 6, kRgRleEnd, 6);
    memcpy(h + 12, kRgRleMark, 2);
    rioPutLE32(h + 24, uint32_t(rcb->columns));
    rioPutLE32(h + 28, uint32_t(rcb->rows));
    rioPlotWrite(rcb, h, RGRLE_HEADER);
    return RIO_OK;
}

int rioWriteRgRleRow(RCB* rcb) {
    PlotRow* row = rioPlotRow(rcb, RIO_SLOT_RGRLE);
    rioPlotPack(rcb, row);
    rioPlotWrite(rcb, row->code, rgrleCode(row->bits, row->lineBytes, row->code));
    return RIO_OK;
}

int rioCloseRgRle(RCB* rcb) {
    return rioPlotFreeRow(rcb, RIO_SLOT_RGRLE);
}
