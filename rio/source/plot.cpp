/*
 * plot.cpp - helpers of the write-only plot and print drivers.
 *
 *   rioPlotRow, rioPlotNewRow, rioPlotFreeRow, rioPlotPack, rioPlotRefuseReading, rioPlotWrite,
 *   rioWriteTemplate, rioPlotDivisor, rioPlotTruncate, rioPlotNextRun
 *
 * A PlotRow is one block from rastHeap: the record, then the packed row, then the code buffer,
 * so that whoever frees the block (the driver's close, or the core for the driver buffer)
 * frees all of it.
 */
#include "plot.h"

#include <cmath>
#include <cstdio>
#include <cstring>

PlotRow* rioPlotRow(const RCB* rcb, int slot) {
    return static_cast<PlotRow*>(slot == PLOT_NO_SLOT ? rcb->driverBuffer : rcb->driverState[slot]);
}

int rioPlotNewRow(RCB* rcb, int slot, int64_t bitsBytes, int64_t codeBytes) {
    if (rcb->columns > PLOT_MAX_COLUMNS) return rioRecord(rcb, RIO_ERR_COLUMNS);
    // A negative width is sized as zero, so the block still holds a valid record with no row bytes
    // of its own.
    int32_t columns = rcb->columns < 0 ? 0 : rcb->columns;
    int64_t words = (columns + 31) / 32;
    // The larger need wins, in whole 32-bit words: 100 columns take 4 words, but a request for
    // 1320 bytes raises that to 330.
    if (bitsBytes > 4 * words) words = (bitsBytes + 3) / 4;
    const int64_t head = (int64_t(sizeof(PlotRow)) + 7) / 8 * 8;
    uint8_t* block = static_cast<uint8_t*>(
        rioAllocZeroed(size_t(head + 4 * words + (codeBytes > 0 ? codeBytes : 0))));
    if (!block) return rioRecord(rcb, RIO_ERR_MEMORY);
    PlotRow* row = reinterpret_cast<PlotRow*>(block);
    row->bits = block + head;
    row->code = codeBytes > 0 ? row->bits + 4 * words : nullptr;
    row->columns = columns;
    row->bytes = (columns + 7) / 8;
    row->words = int32_t(words);
    // The slot's earlier row goes only once the new block exists, so a failed allocation leaves it
    // usable.
    rioPlotFreeRow(rcb, slot);
    (slot == PLOT_NO_SLOT ? rcb->driverBuffer : rcb->driverState[slot]) = row;
    return RIO_OK;
}

int rioPlotFreeRow(RCB* rcb, int slot) {
    void*& held = slot == PLOT_NO_SLOT ? rcb->driverBuffer : rcb->driverState[slot];
    rioFree(held);
    held = nullptr;
    return RIO_OK;
}

void rioPlotPack(const RCB* rcb, PlotRow* row) {
    // All the words are cleared, not just the row's bytes: packing only sets bits, and a driver
    // may send padding past the last column.
    memset(row->bits, 0, 4 * size_t(row->words));
    // The RCB's columns can be changed after the open; the smaller count keeps the packing inside
    // the block.
    int32_t columns = rcb->columns < row->columns ? rcb->columns : row->columns;
    rioRunsToBits(rcb->current, rioRowCapacity(rcb), columns, row->bits);
}

int rioPlotRefuseReading(RCB* rcb, int a, int b) {
    if (rioReadsFormat(rcb, a) || (b >= 0 && rioReadsFormat(rcb, b)))
        return rioRecord(rcb, RIO_ERR_NOT_IMPLEMENTED);
    return RIO_OK;
}

int rioPlotWrite(RCB* rcb, const void* bytes, int n) {
    if (n > 0 && rioStreamWrite(bytes, n, rcb->output) != n) return rioRecord(rcb, RIO_ERR_IO);
    return RIO_OK;
}

int rioWriteTemplate(RCB* rcb, const char* text, int value) {
    const char* hash = strchr(text, '#');
    if (!hash) return rioRecord(rcb, RIO_ERR_INTERNAL);
    char out[64];
    // Text behind the '#' is passed as an argument, so a percent sign in it goes out unchanged.
    // Output of 64 characters or more is refused before a byte is sent.
    int n = snprintf(out, sizeof out, "%.*s%d%s", int(hash - text), text, value, hash + 1);
    if (n < 0 || n >= int(sizeof out)) return rioRecord(rcb, RIO_ERR_INTERNAL);
    return rioPlotWrite(rcb, out, n);
}

double rioPlotDivisor(double dpi) {
    return dpi > 0 && std::isfinite(dpi) ? dpi : double(PLOT_DEFAULT_DPI);
}

int32_t rioPlotTruncate(double v) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

bool rioPlotNextRun(PlotRuns* r, int32_t* start, int32_t* end) {
    // Only a pair of two -1 ends the row; with 100 columns, (-3, 5), (7, 7), (90, 120) gives [0,
    // 5) and then [90, 100).
    for (; r->left > 0 && !(r->next[0] == -1 && r->next[1] == -1); r->left--, r->next += 2) {
        int32_t s = r->next[0] < 0 ? 0 : r->next[0];
        int32_t e = r->next[1] > r->columns ? r->columns : r->next[1];
        if (s >= r->columns) break;
        if (e <= s) continue;
        *start = s;
        *end = e;
        // Returning skips the loop's own step, so the run is consumed here or the next call would
        // give it again.
        r->left--;
        r->next += 2;
        return true;
    }
    // Zeroing the count makes the end permanent: further calls return false without looking at the
    // row.
    r->left = 0;
    return false;
}
