/*
 * fmt_own.cpp - the system's own raster format: run records (format 3), G3 (4) and G4 (5).
 *
 *   rioInitOwn, rioReadOwnHeader, rioWriteOwnHeader, rioWriteOwnG3Header,
 *   rioReadOwnRunsRow, rioWriteOwnRunsRow, rioFinishOwnRuns, rioFinishOwnG3, rioFinishOwnG4
 *
 * All three share a 128-byte big-endian header: the tag "ZEL ", a version byte (0 run records,
 * 1 G3, 2 G4), three constants, the header length (the row data begins there; bytes 90 up to
 * it are header info), the resolutions in tenths of pixels per inch (y at offset 18, x at 22,
 * on both sides, so unequal resolutions survive a round trip), rows, columns, the header byte,
 * ye and xe, and the codec flags at 50 to 54 (option word, byte-aligned rows, bytes stored
 * least significant bit first).
 *
 * Format 3 stores each row as 4-byte records of two 16-bit words: A = the last column of a
 * black run, B = its length; bit 15 of B marks the row's last record, bit 15 of A the file's
 * last record.  A row that does not end with a run at the right edge ends with the empty
 * record (columns - 1, 0).  Every row's last record is held back until the next row or the
 * finish, so that the finish can flag the file's last record.  Formats 4 and 5 code their
 * rows with the CCITT codec.
 */
#include "ccitt.h"
#include "drivers.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int OWN_HEADER = 128;
constexpr int OWN_FIXED = 90;                   /* fixed fields; header info follows */
constexpr int64_t OWN_MAX_HEADER = 65536;       /* a longer header length is taken as damage */
constexpr int32_t OWN_RUNS_MAX_COLUMNS = 32767; /* 15-bit column and length fields */
constexpr uint16_t OWN_FLAG = 0x8000;

int versionOf(int format) {
    return format - RIO_FMT_RNL;
}

/* Tenths of pixels per inch, rounded half away from zero, within a 32-bit field. */
uint32_t tenths(double dpi) {
    double v = std::round(dpi * 10.0);
    if (!(v > 0)) return 0;
    return v >= 2147483647.0 ? 2147483647u : uint32_t(v);
}

} // namespace

/* Codec states for the directions in which the RCB uses the format.  Format 3 keeps its
 * column values in 15 bits, so it refuses to write wider pictures. */
int rioInitOwn(RCB* rcb) {
    if (rioWritesFormat(rcb, RIO_FMT_RNL) && rcb->columns > OWN_RUNS_MAX_COLUMNS)
        return rioRecord(rcb, RIO_ERR_COLUMNS);
    for (int format = RIO_FMT_RNL; format <= RIO_FMT_G4; ++format)
        if (int s = ccittInitStates(rcb, format)) return s;
    return RIO_OK;
}

/* Reads the 128-byte header (or as long as its length field says) for the RCB's input
 * format: fatal problems (short reads, a wrong version, bytes 5 or 7, a header length beyond
 * 64 KB, no memory) are recorded and returned; a foreign tag or an odd byte 6 are warnings. */
int rioReadOwnHeader(RCB* rcb) {
    const int format = rcb->inputFormat;
    uint8_t h[OWN_FIXED];
    if (rioReadInput(rcb, h, OWN_FIXED) < OWN_FIXED) return rioRecord(rcb, RIO_ERR_IO);
    std::memcpy(rcb->softwareTag, h, 4);
    if (std::memcmp(h, "ZEL ", 4) != 0) rioWarn(rcb, RIO_ERR_HEADER);
    if (h[4] != versionOf(format)) return rioRecord(rcb, RIO_ERR_HEADER);
    if (format == RIO_FMT_RNL && h[5] != 1) return rioRecord(rcb, RIO_ERR_HEADER);
    if (format != RIO_FMT_RNL && h[6] != 2 && h[6] != 3) rioWarn(rcb, RIO_ERR_HEADER);
    if (h[7] != 2) return rioRecord(rcb, RIO_ERR_HEADER);
    const uint32_t length = rioGetBE32(h + 10);
    if (length > OWN_MAX_HEADER) return rioRecord(rcb, RIO_ERR_HEADER);
    rcb->yResolution = int32_t(rioGetBE32(h + 18)) / 10.0;
    rcb->xResolution = int32_t(rioGetBE32(h + 22)) / 10.0;
    const uint32_t rows = rioGetBE32(h + 26), columns = rioGetBE32(h + 30);
    if (rows < uint32_t(rcb->rows)) rcb->rows = int32_t(rows);
    if (columns < uint32_t(rcb->columns)) rcb->columns = int32_t(columns);
    rcb->headerByte = h[41];
    rcb->ye = int32_t(rioGetBE32(h + 42));
    rcb->xe = int32_t(rioGetBE32(h + 46));
    if (CcittState* st = rcb->readCodec) {
        st->g3Options = int32_t(rioGetBE16(h + 50));
        st->byteAligned = h[53] == 1;
        st->bitReverse = h[54] == 1;
    }
    const int64_t n = int64_t(length) - OWN_FIXED;
    if (n > 0) {
        uint8_t* info = static_cast<uint8_t*>(rioAlloc(size_t(n)));
        if (!info) return rioRecord(rcb, RIO_ERR_MEMORY);
        int status =
            rioReadInput(rcb, info, int(n)) < n ? RIO_ERR_IO : rioCopyHeaderInfo(rcb, n, info);
        rioFree(info);
        if (status) return rioRecord(rcb, status);
    }
    return RIO_OK;
}

/* Writes the header from the RCB's properties; resolutions of 0 become 200 pixels per inch.
 * The codec flags come from the write codec state (none for format 3). */
int rioWriteOwnHeader(RCB* rcb) {
    const int format = rcb->outputFormat;
    if (rcb->xResolution == 0) rcb->xResolution = 200;
    if (rcb->yResolution == 0) rcb->yResolution = 200;
    uint8_t h[OWN_HEADER] = {};
    std::memcpy(h, "ZEL ", 4);
    h[4] = uint8_t(versionOf(format));
    h[5] = 1;
    h[6] = 3;
    h[7] = 2;
    rioPutBE32(h + 10, OWN_HEADER);
    rioPutBE32(h + 18, tenths(rcb->yResolution));
    rioPutBE32(h + 22, tenths(rcb->xResolution));
    rioPutBE32(h + 26, uint32_t(rcb->rows));
    rioPutBE32(h + 30, uint32_t(rcb->columns));
    h[41] = uint8_t(rcb->headerByte);
    rioPutBE32(h + 42, uint32_t(rcb->ye));
    rioPutBE32(h + 46, uint32_t(rcb->xe));
    const CcittState* st = format == RIO_FMT_RNL ? nullptr : rcb->writeCodec;
    if (st) {
        rioPutBE16(h + 50, uint32_t(st->g3Options));
        h[53] = uint8_t(st->byteAligned);
        h[54] = uint8_t(st->bitReverse);
    }
    if (rioStreamWrite(h, OWN_HEADER, rcb->output) != OWN_HEADER) return rioRecord(rcb, RIO_ERR_IO);
    return RIO_OK;
}

/* Format 4: G3 rows are written least significant bit first with byte-aligned EOLs. */
int rioWriteOwnG3Header(RCB* rcb) {
    if (CcittState* st = rcb->writeCodec) {
        st->g3Options = 1;
        st->byteAligned = 1;
        st->bitReverse = 1;
    }
    return rioWriteOwnHeader(rcb);
}

/* ---- format 3 rows ---- */

/* Reads one row of run records.  Runs outside the columns or out of order mark the row bad;
 * a bad row is repaired with rioClipRuns and leaves the warning RIO_ERR_DATA.  Records beyond
 * the buffer's room are read and dropped, so no crafted file can store outside the row. */
int rioReadOwnRunsRow(RCB* rcb) {
    CcittState* st = rcb->readCodec;
    if (st->rrEnded) return rioRecord(rcb, RIO_EOP);
    int32_t* row = rcb->current;
    const int64_t room = 2 * rioRowCapacity(rcb);
    int64_t n = 0;
    int32_t prevLast = -2;
    bool bad = false;
    for (;;) {
        uint8_t rec[4];
        if (rioReadInput(rcb, rec, 4) < 4) {
            row[n] = row[n + 1] = -1;
            rioRecord(rcb, RIO_ERR_IO);
            if (bad) rioWarn(rcb, RIO_ERR_DATA);
            return RIO_ERR_IO;
        }
        const uint32_t a = rioGetBE16(rec), b = rioGetBE16(rec + 2);
        const int32_t last = int32_t(a & 0x7FFF), length = int32_t(b & 0x7FFF);
        if (length > 0) {
            int32_t start = last - length + 1;
            if (last >= rcb->columns || start < 0) {
                bad = true;
                rioWarn(rcb, RIO_ERR_COLUMNS);
                if (start < 0) start = 0;
            }
            if (start <= prevLast + 1) bad = true;
            prevLast = last;
            if (n + 2 <= room) {
                row[n++] = start;
                row[n++] = last + 1;
            } else {
                bad = true;
            }
        }
        if (!(b & OWN_FLAG)) continue;
        row[n] = row[n + 1] = -1;
        if (bad) {
            rioClipRuns(row, rcb->columns);
            rioWarn(rcb, RIO_ERR_DATA);
        }
        if (a & OWN_FLAG) st->rrEnded = 1;
        return RIO_OK;
    }
}

namespace {

int putRecord(RCB* rcb, uint16_t a, uint16_t b) {
    uint8_t rec[4];
    rioPutBE16(rec, a);
    rioPutBE16(rec + 2, b);
    if (rioStreamWrite(rec, 4, rcb->output) != 4) return rioRecord(rcb, RIO_ERR_IO);
    return RIO_OK;
}

int flushPending(RCB* rcb, CcittState* st) {
    if (!st->rrPending) return RIO_OK;
    st->rrPending = 0;
    return putRecord(rcb, st->rrRecord[0], st->rrRecord[1]);
}

void pend(CcittState* st, int32_t last, int32_t length) {
    st->rrPending = 1;
    st->rrRecord[0] = uint16_t(last);
    st->rrRecord[1] = uint16_t(length | OWN_FLAG);
}

enum RunClass { RUN, EDGE, END, SKIP };

/* Classifies the pair [s, e) of a row being written; a run past the right edge is cut
 * there (warning RIO_ERR_COLUMNS), an empty or out-of-order one is skipped (RIO_ERR_DATA). */
RunClass classify(RCB* rcb, int32_t& s, int32_t e, int32_t& last, int32_t prevLast) {
    const int32_t columns = rcb->columns;
    if (s == -1 && e == -1) return END;
    last = e - 1;
    if (s < 0 || s > last || s <= prevLast + 1) {
        rioWarn(rcb, RIO_ERR_DATA);
        return SKIP;
    }
    if (last < columns - 1) return RUN;
    if (last == columns - 1) return EDGE;
    rioWarn(rcb, RIO_ERR_COLUMNS);
    if (s >= columns) return END;
    last = columns - 1;
    return EDGE;
}

} // namespace

/* Writes one row as run records, holding its last record back (see the file comment).
 * Rows beyond the announced count are not written (warning RIO_ERR_ROWS). */
int rioWriteOwnRunsRow(RCB* rcb) {
    CcittState* st = rcb->writeCodec;
    if (rcb->rowsWritten >= rcb->rows) {
        rioWarn(rcb, RIO_ERR_ROWS);
        return RIO_OK;
    }
    const int32_t* row = rcb->current;
    const int64_t room = 2 * rioRowCapacity(rcb);
    enum { START, AFTER_RUN, AFTER_EDGE } state = START;
    int32_t prevLast = -2;
    for (int64_t i = 0;; i += 2) {
        int32_t s = i < room ? row[i] : -1, e = i < room ? row[i + 1] : -1, last = 0;
        RunClass c = classify(rcb, s, e, last, prevLast);
        if (c == SKIP) continue;
        if (c == END) {
            if (state == START && flushPending(rcb, st)) return rcb->status;
            if (state != AFTER_EDGE) pend(st, rcb->columns - 1, 0);
            return RIO_OK;
        }
        if (state == AFTER_EDGE) return rioRecord(rcb, RIO_ERR_INTERNAL);
        if (state == START && flushPending(rcb, st)) return rcb->status;
        prevLast = last;
        if (c == RUN) {
            if (putRecord(rcb, uint16_t(last), uint16_t(last - s + 1))) return rcb->status;
            state = AFTER_RUN;
        } else {
            pend(st, last, last - s + 1);
            state = AFTER_EDGE;
        }
    }
}

namespace {

/* The header of an output on which no row was written, so that it is a whole file. */
int headerIfNone(RCB* rcb, int (*writeHeader)(RCB*)) {
    if (rcb->headerWritten) return RIO_OK;
    rcb->headerWritten = 1;
    return writeHeader(rcb);
}

} // namespace

/* Pads the rows announced but not written with empty rows, and writes the held-back record
 * with the last-record flag. */
int rioFinishOwnRuns(RCB* rcb) {
    CcittState* st = rcb->writeCodec;
    if (int s = headerIfNone(rcb, rioWriteOwnHeader)) return s;
    if (rcb->rowsWritten > rcb->rows) rioWarn(rcb, RIO_ERR_ROWS);
    if (rcb->rowsWritten == 0 && rcb->rows > 0) {
        pend(st, rcb->columns - 1, 0);
        rcb->rowsWritten = 1;
    }
    if (!st->rrPending) return RIO_OK;
    if (rcb->rowsWritten < rcb->rows) {
        if (flushPending(rcb, st)) return rcb->status;
        for (int32_t k = rcb->rowsWritten + 1; k < rcb->rows; ++k)
            if (putRecord(rcb, uint16_t(rcb->columns - 1), OWN_FLAG)) return rcb->status;
        pend(st, rcb->columns - 1, 0);
        rcb->rowsWritten = rcb->rows;
    }
    st->rrRecord[0] |= OWN_FLAG;
    return flushPending(rcb, st);
}

int rioFinishOwnG3(RCB* rcb) {
    if (int s = headerIfNone(rcb, rioWriteOwnG3Header)) return s;
    return rioWriteG3Rtc(rcb);
}

int rioFinishOwnG4(RCB* rcb) {
    if (int s = headerIfNone(rcb, rioWriteOwnHeader)) return s;
    return rioWriteG4Eofb(rcb);
}
