/*
 * fmt_runs.cpp - run records without a header (format 1).
 *
 *   rioInitRuns, rioReadRunsHeader, rioReadRunsRow, rioWriteRunsRow
 *
 * A file is nothing but 8-byte records, one per run: the start and the end column, each as
 * its low 16 bits big-endian followed by its high 16 bits little-endian.  The record whose
 * two values are both 65535 ends a row; the end of the file ends the picture.  Having no row
 * count, a reader announces 32767 rows, so a shorter picture ends with RIO_ERR_ROWS after its
 * last row.
 */
#include "drivers.h"

static constexpr int32_t RUNS_LIMIT = 32767;
static constexpr uint32_t RUNS_END_OF_ROW = 65535;

static uint32_t runsValue(const uint8_t* p) {
    return rioGetBE16(p) + 65536u * rioGetLE16(p + 2);
}

static void runsPutValue(uint8_t* p, uint32_t v) {
    rioPutBE16(p, v & 0xFFFF);
    rioPutLE16(p + 2, v >> 16);
}

int rioInitRuns(RCB*) {
    return RIO_OK;
}

/* No header: the announced size is clamped to what a reader can vouch for. */
int rioReadRunsHeader(RCB* rcb) {
    if (rcb->columns > RUNS_LIMIT) rcb->columns = RUNS_LIMIT;
    if (rcb->rows > RUNS_LIMIT) rcb->rows = RUNS_LIMIT;
    return RIO_OK;
}

/* Reads records up to the end-of-row record.  Runs beyond the buffer's room are read and
 * dropped, and a row that breaks the run-list rules is repaired with rioClipRuns; both leave
 * the warning RIO_ERR_DATA.  The end of the file is the end of the picture (RIO_EOP). */
int rioReadRunsRow(RCB* rcb) {
    int32_t* row = rcb->current;
    int64_t room = rioRowCapacity(rcb);
    int64_t stored = 0;
    bool bad = false;
    int32_t lastEnd = -1;
    for (;;) {
        uint8_t rec[8];
        if (rioReadInput(rcb, rec, 8) < 8) {
            row[2 * stored] = row[2 * stored + 1] = -1;
            return rioRecord(rcb, RIO_EOP);
        }
        uint32_t startValue = runsValue(rec), endValue = runsValue(rec + 4);
        if (startValue == RUNS_END_OF_ROW && endValue == RUNS_END_OF_ROW) break;
        /* values are the 32-bit patterns the writer was given */
        int32_t start = int32_t(startValue), end = int32_t(endValue);
        if (start < 0 || start >= end || start <= lastEnd || end > rcb->columns) bad = true;
        lastEnd = end;
        if (stored == room) {
            bad = true;
            continue;
        }
        row[2 * stored] = start;
        row[2 * stored + 1] = end;
        ++stored;
    }
    row[2 * stored] = row[2 * stored + 1] = -1;
    if (bad) {
        rioWarn(rcb, RIO_ERR_DATA);
        rioClipRuns(row, rcb->columns);
    }
    return RIO_OK;
}

/* Writes one record per run and the end-of-row record; RIO_ERR_IO (recorded) when a record
 * cannot be written whole.  The walk stops at the buffer's room even without an end pair. */
int rioWriteRunsRow(RCB* rcb) {
    const int32_t* row = rcb->current;
    int64_t room = rioRowCapacity(rcb);
    uint8_t rec[8];
    for (int64_t i = 0; i < room && !(row[0] == -1 && row[1] == -1); ++i, row += 2) {
        runsPutValue(rec, uint32_t(row[0]));
        runsPutValue(rec + 4, uint32_t(row[1]));
        if (rioStreamWrite(rec, 8, rcb->output) != 8) return rioRecord(rcb, RIO_ERR_IO);
    }
    runsPutValue(rec, RUNS_END_OF_ROW);
    runsPutValue(rec + 4, RUNS_END_OF_ROW);
    if (rioStreamWrite(rec, 8, rcb->output) != 8) return rioRecord(rcb, RIO_ERR_IO);
    return RIO_OK;
}
