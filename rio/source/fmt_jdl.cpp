/*
 * fmt_jdl.cpp - JDL Express plotter output (format 11).
 *
 *   rioInitJdl, rioWriteJdlHeader, rioWriteJdlRow, rioFinishJdl, rioCloseJdl
 *
 * Every row goes out packed and uncompressed between escape sequences, its byte count in 16
 * bits, low byte first; rows too wide for that count are refused at the open.  The packed row
 * lives in the RCB (RIO_SLOT_JDL).  The operations return 0 whatever their writes did: a short
 * write is recorded in the RCB's status and shows in the Stream's own state.
 */
#include "drivers.h"
#include "plot.h"

#include <cstring>

namespace {

/* Escape framing, ESC = 0x1B. */
constexpr uint8_t kJdlHeader[] = {0x1B, 0x0D, 'P', 0x1B, 'z', 'M', 0x01};
constexpr uint8_t kJdlRowStart[] = {0x1B, 'g', 'I', 0x01};
constexpr uint8_t kJdlRowEnd[] = {0x0D, 0x1B, 'v'};
constexpr uint8_t kJdlTrailer[] = {0x1B, 0x19, 'R'};

constexpr int64_t JDL_MAX_ROW_BYTES = 65535;

} // namespace

/* A reading RCB is refused (-16); a writing one gets its packed row, RIO_ERR_COLUMNS when a
 * row's byte count does not fit 16 bits. */
int rioInitJdl(RCB* rcb) {
    int st = rioPlotRefuseReading(rcb, RIO_FMT_JDL);
    if (st != RIO_OK || !rioWritesFormat(rcb, RIO_FMT_JDL)) return st;
    if ((int64_t(rcb->columns) + 7) / 8 > JDL_MAX_ROW_BYTES) return rioRecord(rcb, RIO_ERR_COLUMNS);
    return rioPlotNewRow(rcb, RIO_SLOT_JDL, 0, 0);
}

int rioWriteJdlHeader(RCB* rcb) {
    rioPlotWrite(rcb, kJdlHeader, sizeof kJdlHeader);
    return RIO_OK;
}

int rioWriteJdlRow(RCB* rcb) {
    PlotRow* row = rioPlotRow(rcb, RIO_SLOT_JDL);
    rioPlotPack(rcb, row);
    uint8_t start[sizeof kJdlRowStart + 2];
    memcpy(start, kJdlRowStart, sizeof kJdlRowStart);
    rioPutLE16(start + sizeof kJdlRowStart, uint32_t(row->bytes));
    rioPlotWrite(rcb, start, sizeof start);
    rioPlotWrite(rcb, row->bits, row->bytes);
    rioPlotWrite(rcb, kJdlRowEnd, sizeof kJdlRowEnd);
    return RIO_OK;
}

int rioFinishJdl(RCB* rcb) {
    rioPlotWrite(rcb, kJdlTrailer, sizeof kJdlTrailer);
    return RIO_OK;
}

int rioCloseJdl(RCB* rcb) {
    return rioPlotFreeRow(rcb, RIO_SLOT_JDL);
}
