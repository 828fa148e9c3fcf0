/*
 * fmt_jdl4000e.cpp - JDL4000E plotter output (format 28).
 *
 *   rioInitJdl4000e, rioWriteJdl4000eHeader, rioWriteJdl4000eRow, rioFinishJdl4000e,
 *   rioCloseJdl4000e
 *
 * An escape-sequence job header with the row width in whole bytes' pixels and the rows (16
 * bits each, low byte first; pictures too large for them are refused at the open) and the plot
 * size in tenths of an inch, then every packed row as pairs (n - 1, byte) of up to 256 equal
 * bytes, rows following one another without separators.  The packed row and its coding live
 * in the RCB (RIO_SLOT_JDL4000E).  The operations return 0 whatever their writes did: a short
 * write is recorded in the RCB's status and shows in the Stream's own state.
 */
#include "drivers.h"
#include "plot.h"

#include <cstdio>

namespace {

/* Header sequences, ESC written as \033, and the trailer. */
constexpr char kJdl4Reset[] = "\033*@\033/@JDRL:";
constexpr char kJdl4Width[] = "\033*H";
constexpr char kJdl4Rows[] = "\033*I";
constexpr char kJdl4Area[] = "\033/A0,0,";
constexpr uint8_t kJdl4Start[] = {0x1B, '*', 'E', 0x01, 0x1B, '*', 'Q'};
constexpr char kJdl4End[] = "\033*Z";

constexpr int64_t JDL4_MAX_FIELD = 65535;
constexpr int32_t JDL4_MIN_TENTHS = 83; /* smallest plot side the plotter takes */
constexpr int32_t JDL4_MAX_REPEAT = 256;

/* A plot side in tenths of an inch: (pixels / dpi + 0.09) x 10, truncated to 16 bits, at least
 * the plotter's minimum. */
int32_t jdl4Tenths(int32_t pixels, double dpi) {
    uint16_t t = uint16_t(rioPlotTruncate((double(pixels) / rioPlotDivisor(dpi) + 0.09) * 10));
    return t < JDL4_MIN_TENTHS ? JDL4_MIN_TENTHS : t;
}

void jdl4Field(RCB* rcb, const char (&name)[4], int64_t value) {
    uint8_t b[5] = {uint8_t(name[0]), uint8_t(name[1]), uint8_t(name[2])};
    rioPutLE16(b + 3, uint32_t(value));
    rioPlotWrite(rcb, b, 5);
}

/* Pairs (n - 1, byte) for groups of 1 to 256 equal bytes; returns the coded length. */
int32_t jdl4Code(const uint8_t* bits, int32_t bytes, uint8_t* out) {
    uint8_t* w = out;
    for (int32_t i = 0; i < bytes;) {
        int32_t n = 1;
        while (n < JDL4_MAX_REPEAT && i + n < bytes && bits[i + n] == bits[i])
            ++n;
        *w++ = uint8_t(n - 1);
        *w++ = bits[i];
        i += n;
    }
    return int32_t(w - out);
}

} // namespace

/* A reading RCB is refused (-16); a writing one gets its packed row and a code buffer of
 * twice its bytes, RIO_ERR_COLUMNS or RIO_ERR_ROWS when the sizes do not fit 16 bits. */
int rioInitJdl4000e(RCB* rcb) {
    int st = rioPlotRefuseReading(rcb, RIO_FMT_JDL4000E);
    if (st != RIO_OK || !rioWritesFormat(rcb, RIO_FMT_JDL4000E)) return st;
    int64_t bytes = (int64_t(rcb->columns < 0 ? 0 : rcb->columns) + 7) / 8;
    if (8 * bytes > JDL4_MAX_FIELD) return rioRecord(rcb, RIO_ERR_COLUMNS);
    if (rcb->rows > JDL4_MAX_FIELD) return rioRecord(rcb, RIO_ERR_ROWS);
    return rioPlotNewRow(rcb, RIO_SLOT_JDL4000E, 0, 2 * bytes);
}

int rioWriteJdl4000eHeader(RCB* rcb) {
    PlotRow* row = rioPlotRow(rcb, RIO_SLOT_JDL4000E);
    rioPlotWrite(rcb, kJdl4Reset, sizeof kJdl4Reset - 1);
    jdl4Field(rcb, kJdl4Width, 8 * int64_t(row->bytes));
    jdl4Field(rcb, kJdl4Rows, rcb->rows);
    rioPlotWrite(rcb, kJdl4Area, sizeof kJdl4Area - 1);
    char text[32];
    int n = snprintf(text, sizeof text, "%d,%d:", jdl4Tenths(rcb->columns, rcb->xResolution),
                     jdl4Tenths(rcb->rows, rcb->yResolution));
    rioPlotWrite(rcb, text, n);
    rioPlotWrite(rcb, kJdl4Start, sizeof kJdl4Start);
    return RIO_OK;
}

int rioWriteJdl4000eRow(RCB* rcb) {
    PlotRow* row = rioPlotRow(rcb, RIO_SLOT_JDL4000E);
    rioPlotPack(rcb, row);
    rioPlotWrite(rcb, row->code, jdl4Code(row->bits, row->bytes, row->code));
    return RIO_OK;
}

int rioFinishJdl4000e(RCB* rcb) {
    rioPlotWrite(rcb, kJdl4End, sizeof kJdl4End - 1);
    return RIO_OK;
}

int rioCloseJdl4000e(RCB* rcb) {
    return rioPlotFreeRow(rcb, RIO_SLOT_JDL4000E);
}
