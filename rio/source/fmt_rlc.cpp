/*
 * fmt_rlc.cpp - RLC, OCE and Graphtec run-length files (formats 7, 18 and 24).
 *
 *   rioInitRlc, rioReadRlcHeader, rioWriteRlcHeader, rioWriteGraphtecHeader, rioReadRlcRow,
 *   rioWriteRlcRow, rioFinishRlc, rioCloseRlc
 *
 * All numbers are 16-bit big-endian.  The header is rows then columns (formats 7 and 18), or
 * "GRAPHTEC", 0, 16, rows, columns, 0, rows, columns (format 24, 20 bytes); the reader takes
 * either.  Each row is a run count n followed by n pairs X1 <= X2 that number the columns
 * from the right edge (pixel x is columns - x), rightmost run first, so X grows along the
 * record.  Rows and columns are at most 65534.
 *
 * Hostile rows are cleaned, not trusted: pairs out of the row, out of order, touching or
 * reversed flag the row, which then goes through rioClipRuns with the warning RIO_ERR_DATA;
 * pairs beyond the row buffer's room are read and dropped.
 */
#include "drivers.h"

#include <cstring>

static constexpr int32_t RLC_LIMIT = 65534;
static const char graphtecMagic[8] = {'G', 'R', 'A', 'P', 'H', 'T', 'E', 'C'};

/* 1 when all n bytes were written. */
static bool rlcPut(RCB* rcb, const void* bytes, int n) {
    return rioStreamWrite(bytes, n, rcb->output) == n;
}

static bool rlcPut16(RCB* rcb, uint32_t v) {
    uint8_t b[2];
    rioPutBE16(b, v);
    return rlcPut(rcb, b, 2);
}

/* Reading clamps the announced size to 65534; writing refuses a larger picture outright,
 * since cutting it would lose rows or columns without a word. */
int rioInitRlc(RCB* rcb) {
    if (rcb->writing && (rcb->outputFormat == RIO_FMT_RLC || rcb->outputFormat == RIO_FMT_OCE ||
                         rcb->outputFormat == RIO_FMT_GRAPHTEC)) {
        if (rcb->columns > RLC_LIMIT) return RIO_ERR_COLUMNS;
        if (rcb->rows > RLC_LIMIT) return RIO_ERR_ROWS;
    }
    if (rcb->columns > RLC_LIMIT) rcb->columns = RLC_LIMIT;
    if (rcb->rows > RLC_LIMIT) rcb->rows = RLC_LIMIT;
    return RIO_OK;
}

/* Rows then columns, behind the 20-byte Graphtec header when the file begins with one.
 * RIO_ERR_ROWS or RIO_ERR_COLUMNS above 65534, RIO_ERR_IO when the header is short. */
int rioReadRlcHeader(RCB* rcb) {
    uint8_t h[20];
    if (rioReadInput(rcb, h, 4) < 4) return rioRecord(rcb, RIO_ERR_IO);
    const uint8_t* size = h;
    if (memcmp(h, graphtecMagic, 4) == 0) {
        int got = rioReadInput(rcb, h + 4, 4);
        if (got == 4 && memcmp(h, graphtecMagic, 8) == 0) {
            if (rioReadInput(rcb, h + 8, 12) < 12) return rioRecord(rcb, RIO_ERR_IO);
            size = h + 10;
        } else if (got > 0) {
            /* not a Graphtec header: the bytes belong to the first row */
            uint8_t* back = static_cast<uint8_t*>(rioAlloc(size_t(got + rcb->lookAheadLength)));
            if (!back) return rioRecord(rcb, RIO_ERR_MEMORY);
            memcpy(back, h + 4, size_t(got));
            if (rcb->lookAheadLength > 0)
                memcpy(back + got, rcb->lookAhead, size_t(rcb->lookAheadLength));
            rioFree(rcb->lookAhead);
            rcb->lookAhead = back;
            rcb->lookAheadLength += got;
        }
    }
    int32_t rows = int32_t(rioGetBE16(size));
    int32_t columns = int32_t(rioGetBE16(size + 2));
    if (rows > rcb->rows) return rioRecord(rcb, RIO_ERR_ROWS);
    rcb->rows = rows;
    if (columns > RLC_LIMIT) return rioRecord(rcb, RIO_ERR_COLUMNS);
    rcb->columns = columns;
    return RIO_OK;
}

int rioWriteRlcHeader(RCB* rcb) {
    if (!rlcPut16(rcb, uint32_t(rcb->rows)) || !rlcPut16(rcb, uint32_t(rcb->columns)))
        return RIO_ERR_IO;
    return RIO_OK;
}

int rioWriteGraphtecHeader(RCB* rcb) {
    const uint8_t lead[2] = {0, 16};
    rlcPut(rcb, graphtecMagic, 8);
    rlcPut(rcb, lead, 2);
    const uint32_t values[5] = {uint32_t(rcb->rows), uint32_t(rcb->columns), 0, uint32_t(rcb->rows),
                                uint32_t(rcb->columns)};
    for (uint32_t v : values)
        if (!rlcPut16(rcb, v)) return RIO_ERR_IO;
    return RIO_OK;
}

/* Reads one row record into the current row in ascending order.  RIO_EOP once the header's
 * rows are read, RIO_ERR_IO (recorded) for a short record; a bad pair flags the row. */
int rioReadRlcRow(RCB* rcb) {
    if (rcb->rowsRead >= rcb->rows) return RIO_EOP;
    uint8_t b[4];
    if (rioReadInput(rcb, b, 2) < 2) return rioRecord(rcb, RIO_ERR_IO);
    uint32_t n = rioGetBE16(b);
    int32_t* row = rcb->current;
    const int32_t columns = rcb->columns;
    const int64_t room = rioRowCapacity(rcb);
    int64_t stored = 0;
    int32_t p = columns + 2; /* first pixel of the previous pair */
    bool bad = false;
    for (uint32_t i = 0; i < n; ++i) {
        if (rioReadInput(rcb, b, 4) < 4) return rioRecord(rcb, RIO_ERR_IO);
        int32_t first = columns - int32_t(rioGetBE16(b + 2));
        int32_t last = columns - int32_t(rioGetBE16(b));
        if (first < 0 || last < 0 || first >= columns || last >= columns || last >= p - 1 ||
            first > last)
            bad = true;
        p = first;
        if (stored == room) {
            bad = true;
            continue;
        }
        row[2 * stored] = first;
        row[2 * stored + 1] = last + 1;
        ++stored;
    }
    for (int64_t i = 0, j = stored - 1; i < j; ++i, --j) {
        int32_t s = row[2 * i], e = row[2 * i + 1];
        row[2 * i] = row[2 * j];
        row[2 * i + 1] = row[2 * j + 1];
        row[2 * j] = s;
        row[2 * j + 1] = e;
    }
    row[2 * stored] = row[2 * stored + 1] = -1;
    if (bad) {
        rioWarn(rcb, RIO_ERR_DATA);
        rioClipRuns(row, columns);
    }
    return RIO_OK;
}

/* Number of runs of the current row that cover a pixel of the row, the walk bounded by the
 * buffer's room; *count gets the number of pairs walked. */
static int64_t rlcVisibleRuns(const RCB* rcb, int64_t* count) {
    const int32_t* row = rcb->current;
    int64_t room = rioRowCapacity(rcb), visible = 0, i = 0;
    for (; i < room && !(row[2 * i] == -1 && row[2 * i + 1] == -1); ++i)
        if (row[2 * i] < rcb->columns && row[2 * i + 1] > row[2 * i] && row[2 * i + 1] > 0)
            ++visible;
    *count = i;
    return visible;
}

/* Writes the current row record, rightmost run first; rows beyond the announced count are
 * dropped with the warning RIO_ERR_ROWS.  Runs that miss the row entirely are not written.
 * RIO_ERR_IO when a write fails.  The caller's row is left as it was. */
int rioWriteRlcRow(RCB* rcb) {
    if (rcb->rowsWritten >= rcb->rows) {
        rioWarn(rcb, RIO_ERR_ROWS);
        return RIO_OK;
    }
    int64_t count = 0;
    int64_t n = rlcVisibleRuns(rcb, &count);
    if (!rlcPut16(rcb, uint32_t(n))) return RIO_ERR_IO;
    const int32_t* row = rcb->current;
    const int32_t columns = rcb->columns;
    int32_t p = columns + 1;
    for (int64_t i = count - 1; i >= 0; --i) {
        int32_t start = row[2 * i], end = row[2 * i + 1];
        if (!(start < columns && end > start && end > 0)) continue;
        int32_t last = end - 1;
        if (last > p - 1) last = p - 1;
        if (last > columns - 1) last = columns - 1;
        if (last < 0) last = 0;
        int32_t first = start > last ? last : start;
        if (first < 0) first = 0;
        if (!rlcPut16(rcb, uint32_t(columns - last)) || !rlcPut16(rcb, uint32_t(columns - first)))
            return RIO_ERR_IO;
        p = first;
    }
    return RIO_OK;
}

/* Pads the rows announced but not written with empty row records. */
int rioFinishRlc(RCB* rcb) {
    while (rcb->rowsWritten < rcb->rows) {
        if (!rlcPut16(rcb, 0)) return rioRecord(rcb, RIO_ERR_IO);
        rcb->rowsWritten++;
    }
    if (rcb->rowsWritten > rcb->rows) rioWarn(rcb, RIO_ERR_ROWS);
    return RIO_OK;
}

int rioCloseRlc(RCB* rcb) {
    bool readRlc = rcb->reading && rcb->inputFormat == RIO_FMT_RLC && rcb->rowsRead != rcb->rows;
    bool wroteRlc = rcb->writing &&
                    (rcb->outputFormat == RIO_FMT_RLC || rcb->outputFormat == RIO_FMT_GRAPHTEC) &&
                    rcb->rowsWritten != rcb->rows;
    if (readRlc || wroteRlc) rioWarn(rcb, RIO_ERR_ROWS);
    return RIO_OK;
}
