/*
 * rcb.cpp - the raster control block: opening, detection, rows and closing.
 *
 *   rioAllocRCB, rioFreeRCB, rioOpenRead, rioOpenWrite, rioOpenConvert, rioClose,
 *   rioReadRasterSline, rioWriteRasterSline, rioSwapRasterSlines, rioGetRasterSline,
 *   rioDetectFormat, rioAllocRowBuffer, rioAllocRowBuffers, rioFreeRowBuffers, rioNewRowBuffer,
 *   rioFreeRowBuffer, rioClipRuns, rioJoinRuns, rioAppendRuns, rioBitsToRuns, rioRunsToBits,
 * rioReadInput, rioRowCapacity, rioAlloc, rioAllocZeroed, rioFree
 *
 * The core owns the order of the driver operations and the bookkeeping every format shares:
 * row buffers, row counts and the row-count checks, the look-ahead of detection and the
 * sticky status.  A row buffer is a sentinel pair (0, 0) followed by the row; the RCB points
 * behind the sentinel.  Its size, 8 x ceil(columns / 2) + 16 bytes (rioRowBufferBytes), holds
 * every well-formed row of the columns, so drivers bound what they store by rioRowCapacity.
 */
#include "rio_internal.h"

#include <climits>
#include <cstring>

void* rioAlloc(size_t n) {
    return heapAlloc(rastHeap, n, 0);
}

void* rioAllocZeroed(size_t n) {
    return heapAlloc(rastHeap, n, 1);
}

void rioFree(void* block) {
    if (block) heapFree(rastHeap, block);
}

/* A zeroed RCB with the defaults of an unopened raster; null when rastHeap has no room. */
RCB* rioAllocRCB(void) {
    RCB* rcb = static_cast<RCB*>(rioAllocZeroed(sizeof(RCB)));
    if (!rcb) return nullptr;
    rcb->columns = INT32_MAX;
    rcb->rows = INT32_MAX;
    memcpy(rcb->softwareTag, "ZEL ", 4);
    rcb->headerByte = 126;
    return rcb;
}

/* Frees the row buffers, codec states, driver buffer, look-ahead, the header info that this
 * RCB's own reading side made for a converter, and the RCB.  Safe on null. */
void rioFreeRCB(RCB* rcb) {
    if (!rcb) return;
    rioFreeRowBuffers(rcb);
    rioFree(rcb->readCodec);
    rioFree(rcb->writeCodec);
    rioFree(rcb->driverBuffer);
    rioFree(rcb->lookAhead);
    if (rcb->ownsHeaderInfo && rcb->reading && rcb->writing) memFree(rcb->headerInfo);
    rioFree(rcb);
}

/* ---- row buffers ---- */

int32_t* rioNewRowBuffer(int64_t bytes) {
    int32_t* b = static_cast<int32_t*>(rioAlloc(size_t(bytes)));
    if (!b) return nullptr;
    b[0] = b[1] = 0;
    b[2] = b[3] = -1;
    return b + 2;
}

void rioFreeRowBuffer(int32_t* row) {
    if (row) rioFree(row - 2);
}

static int rcbRowBufferBytes(const RCB* rcb, int64_t* bytes) {
    int64_t columns = rcb->columns < 0 ? 0 : rcb->columns;
    if (columns > RIO_MAX_ROW_COLUMNS) return RIO_ERR_COLUMNS;
    *bytes = rioRowBufferBytes(columns);
    return RIO_OK;
}

/* One row buffer unless the RCB has one already; RIO_ERR_MEMORY (recorded) when there is no
 * room, RIO_ERR_COLUMNS for rows too wide to buffer. */
int rioAllocRowBuffer(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    if (rcb->rowBufferCount > 0) return RIO_OK;
    int64_t bytes = 0;
    int st = rcbRowBufferBytes(rcb, &bytes);
    if (st != RIO_OK) return rioRecord(rcb, st);
    rcb->current = rioNewRowBuffer(bytes);
    if (!rcb->current) return rioRecord(rcb, RIO_ERR_MEMORY);
    rcb->rowBufferSize = bytes;
    rcb->rowBufferCount = 1;
    return RIO_OK;
}

/* Two row buffers (current and previous), adding what is missing; a failure leaves none. */
int rioAllocRowBuffers(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    if (rcb->rowBufferCount >= 2) return RIO_OK;
    int st = rioAllocRowBuffer(rcb);
    if (st != RIO_OK) return st;
    rcb->previous = rioNewRowBuffer(rcb->rowBufferSize);
    if (!rcb->previous) {
        rioFreeRowBuffers(rcb);
        return rioRecord(rcb, RIO_ERR_MEMORY);
    }
    rcb->rowBufferCount = 2;
    return RIO_OK;
}

void rioFreeRowBuffers(RCB* rcb) {
    if (!rcb) return;
    rioFreeRowBuffer(rcb->current);
    rioFreeRowBuffer(rcb->previous);
    rcb->current = rcb->previous = nullptr;
    rcb->rowBufferCount = 0;
    rcb->rowBufferSize = 0;
}

int64_t rioRowCapacity(const RCB* rcb) {
    return rcb->rowBufferSize >= 16 ? (rcb->rowBufferSize - 16) / 8 : 0;
}

/* ---- input and detection ---- */

int rioReadInput(RCB* rcb, void* destination, int n) {
    if (!rcb || n <= 0) return 0;
    uint8_t* out = static_cast<uint8_t*>(destination);
    int done = 0;
    if (rcb->lookAheadLength > 0) {
        int take = rcb->lookAheadLength < n ? int(rcb->lookAheadLength) : n;
        memcpy(out, rcb->lookAhead, size_t(take));
        rcb->lookAheadLength -= take;
        if (rcb->lookAheadLength > 0) {
            memmove(rcb->lookAhead, rcb->lookAhead + take, size_t(rcb->lookAheadLength));
        } else {
            rioFree(rcb->lookAhead);
            rcb->lookAhead = nullptr;
        }
        done = take;
    }
    if (done < n) done += rioStreamRead(out + done, n - done, rcb->input);
    return done;
}

/* The format that the first five bytes announce, the rules tried in order; 0 with
 * RIO_ERR_FORMAT when none matches, RIO_ERR_IO for fewer than five bytes, RIO_ERR_MEMORY.
 * The bytes stay in the RCB as its look-ahead. */
int rioDetectFormat(RCB* rcb, int* status) {
    int dummy = 0;
    if (!status) status = &dummy;
    *status = RIO_OK;
    if (!rcb) return *status = RIO_ERR_RCB, 0;
    rioFree(rcb->lookAhead);
    rcb->lookAhead = static_cast<uint8_t*>(rioAlloc(5));
    rcb->lookAheadLength = 0;
    if (!rcb->lookAhead) return *status = RIO_ERR_MEMORY, 0;
    const uint8_t* b = rcb->lookAhead;
    int got = rioStreamRead(rcb->lookAhead, 5, rcb->input);
    rcb->lookAheadLength = got;
    if (got < 5) return *status = RIO_ERR_IO, 0;
    if ((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M')) return RIO_FMT_TIFF;
    if (b[0] == 'D' && b[1] == 'I') return RIO_FMT_DI;
    if (memcmp(b, "srcd", 4) == 0) return RIO_FMT_CALS;
    if ((memcmp(b, "ZEL", 3) == 0 || memcmp(b, "NSC", 3) == 0) && (b[3] == ' ' || b[3] == 0)) {
        if (b[4] <= 2) return RIO_FMT_RNL + b[4];
        return *status = RIO_ERR_FORMAT, 0;
    }
    if (b[0] == 0x9B && (b[1] == 0x4E || b[1] == 0x52 || (b[1] >= 0x5C && b[1] <= 0x5F)))
        return RIO_FMT_MMR;
    if (memcmp(b + 1, "HM_", 3) == 0) return RIO_FMT_TAGGED;
    uint32_t word = rioGetLE32(b);
    if (word == 0 || word == 128) return RIO_FMT_C4;
    if (b[0] == 10) return RIO_FMT_PCX;
    if (b[0] == 2) return RIO_FMT_FILENET;
    if (b[0] == 3) return RIO_FMT_FILENET_TILED;
    if (b[0] == 0x12) return RIO_FMT_RAWBITMAP;
    if (b[0] == 8 && (b[1] == 0 || b[1] == 9)) return RIO_FMT_INTERGRAPH;
    return *status = RIO_ERR_FORMAT, 0;
}

/* ---- open and close ---- */

/* Init, read header and row buffers of the input driver.  A failure after a successful init
 * lets the driver free its state again, since rioFreeRCB knows nothing of it. */
static int rioStartReading(RCB* rcb) {
    const RasterDriver& d = rioDrivers[rcb->inputFormat];
    int st = d.init(rcb);
    if (st != RIO_OK) return st;
    st = d.readHeader(rcb);
    if (st == RIO_OK) st = d.rowBuffers(rcb);
    if (st != RIO_OK) d.close(rcb);
    return st;
}

static int rioStartWriting(RCB* rcb) {
    const RasterDriver& d = rioDrivers[rcb->outputFormat];
    int st = d.init(rcb);
    if (st != RIO_OK) return st;
    st = d.rowBuffers(rcb);
    if (st != RIO_OK) d.close(rcb);
    return st;
}

static RCB* rioOpenResult(RCB* rcb, int st, int* status) {
    if (status) *status = st;
    if (st == RIO_OK) return rcb;
    /* header info a reader made before the open failed has no one else to free it */
    if (rcb && rcb->ownsHeaderInfo) {
        memFree(rcb->headerInfo);
        rcb->headerInfo = nullptr;
        rcb->ownsHeaderInfo = 0;
    }
    rioFreeRCB(rcb);
    return nullptr;
}

/* An RCB reading the input Stream in the given format (0: detected).  The header is read at
 * once.  Null with *status set on failure; the Stream stays the caller's either way. */
RCB* rioOpenRead(Stream* input, int format, int* status, rioPageFunc pageFunc) {
    if (format < 0 || format >= RIO_FMT_COUNT)
        return rioOpenResult(nullptr, RIO_ERR_FORMAT, status);
    RCB* rcb = rioAllocRCB();
    if (!rcb) return rioOpenResult(nullptr, RIO_ERR_MEMORY, status);
    rcb->pageFunc = pageFunc;
    rcb->input = input;
    if (!input || input->mode != 0) return rioOpenResult(rcb, RIO_ERR_STREAM, status);
    rcb->reading = 1;
    rcb->inputFormat = format;
    int st = RIO_OK;
    if (format == RIO_FMT_DETECT) rcb->inputFormat = rioDetectFormat(rcb, &st);
    if (st == RIO_OK) st = rioStartReading(rcb);
    return rioOpenResult(rcb, st, status);
}

/* An RCB writing columns x rows in the given format to the output Stream.  Nothing is
 * written yet: the header goes out with the first row, after the caller set properties.
 * A picture needs at least one column: no format can store rows of none and read them back. */
RCB* rioOpenWrite(Stream* output, int columns, int rows, int format, int* status,
                  rioAppendFunc appendFunc) {
    RCB* rcb = rioAllocRCB();
    if (!rcb) return rioOpenResult(nullptr, RIO_ERR_MEMORY, status);
    rcb->appendFunc = appendFunc;
    rcb->output = output;
    if (!output || output->mode != 1) return rioOpenResult(rcb, RIO_ERR_STREAM, status);
    rcb->writing = 1;
    if (columns < 1) return rioOpenResult(rcb, RIO_ERR_COLUMNS, status);
    if (rows < 0) return rioOpenResult(rcb, RIO_ERR_ROWS, status);
    if (format < 1 || format >= RIO_FMT_COUNT) return rioOpenResult(rcb, RIO_ERR_FORMAT, status);
    rcb->columns = columns;
    rcb->rows = rows;
    rcb->outputFormat = format;
    return rioOpenResult(rcb, rioStartWriting(rcb), status);
}

/* One RCB that reads the input and writes the output; the drivers share the row buffers. */
RCB* rioOpenConvert(Stream* input, int inputFormat, Stream* output, int outputFormat, int* status) {
    RCB* rcb = rioAllocRCB();
    if (!rcb) return rioOpenResult(nullptr, RIO_ERR_MEMORY, status);
    rcb->input = input;
    rcb->output = output;
    if (!input || input->mode != 0 || !output || output->mode != 1)
        return rioOpenResult(rcb, RIO_ERR_STREAM, status);
    if (inputFormat < 0 || inputFormat >= RIO_FMT_COUNT)
        return rioOpenResult(rcb, RIO_ERR_FORMAT, status);
    rcb->reading = rcb->writing = 1;
    rcb->inputFormat = inputFormat;
    int st = RIO_OK;
    if (inputFormat == RIO_FMT_DETECT) rcb->inputFormat = rioDetectFormat(rcb, &st);
    if (st == RIO_OK) st = rioStartReading(rcb);
    if (st != RIO_OK) return rioOpenResult(rcb, st, status);
    if (rcb->headerInfo) rcb->ownsHeaderInfo = 1;
    if (outputFormat < 1 || outputFormat >= RIO_FMT_COUNT) st = RIO_ERR_FORMAT;
    if (st == RIO_OK) {
        rcb->outputFormat = outputFormat;
        st = rioStartWriting(rcb);
    }
    if (st != RIO_OK) rioDrivers[rcb->inputFormat].close(rcb);
    return rioOpenResult(rcb, st, status);
}

/* Finishes and closes an output, closes an input, frees the RCB.  Returns the first failure
 * among the operations run.  An output with no row written gets its header first, so that
 * the finish completes a well-formed file. */
int rioClose(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    int first = RIO_OK;
    if (rcb->writing && rcb->outputFormat) {
        const RasterDriver& d = rioDrivers[rcb->outputFormat];
        if (!rcb->headerWritten && rcb->status == RIO_OK) {
            rcb->headerWritten = 1;
            first = rioRecord(rcb, d.writeHeader(rcb));
        }
        int st = d.finish(rcb);
        if (first == RIO_OK) first = st;
        st = d.close(rcb);
        if (first == RIO_OK) first = st;
    }
    if (rcb->reading && rcb->inputFormat && rcb->inputFormat != rcb->outputFormat) {
        int st = rioDrivers[rcb->inputFormat].close(rcb);
        if (first == RIO_OK) first = st;
    }
    rioFreeRCB(rcb);
    return first;
}

/* ---- rows ---- */

/* The next row in the current row buffer, or null at the end of the picture (RIO_EOP) or on
 * an error (recorded).  A picture that ends before or runs past its announced rows ends with
 * RIO_ERR_ROWS. */
int32_t* rioReadRasterSline(RCB* rcb) {
    if (!rcb) return nullptr;
    if (rcb->inputFormat == RIO_FMT_DETECT) return rioRecord(rcb, RIO_ERR_FORMAT), nullptr;
    if (!rcb->reading) return rioRecord(rcb, RIO_ERR_MODE), nullptr;
    int st = rioDrivers[rcb->inputFormat].readRow(rcb);
    if (st == RIO_OK) {
        if (rcb->rowsRead >= rcb->rows) return rioRecord(rcb, RIO_ERR_ROWS), nullptr;
        rcb->rowsRead++;
        return rcb->current;
    }
    if (st == RIO_EOP) {
        if (rcb->rowsRead < rcb->rows) {
            /* the driver's own RIO_EOP gives way; a warning about the rows read stays */
            rcb->status = RIO_OK;
            rioRecord(rcb, RIO_ERR_ROWS);
        } else {
            rioRecord(rcb, RIO_EOP);
        }
        return nullptr;
    }
    rioRecord(rcb, st);
    return nullptr;
}

/* Writes the current row (writing the header first at the first row); the row is counted
 * whatever happens, and a failure is recorded and returned. */
int rioWriteRasterSline(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    if (!rcb->writing) return rioRecord(rcb, RIO_ERR_MODE);
    if (rcb->outputFormat == RIO_FMT_DETECT) return rioRecord(rcb, RIO_ERR_FORMAT);
    const RasterDriver& d = rioDrivers[rcb->outputFormat];
    int st = RIO_OK;
    if (!rcb->headerWritten) {
        rcb->headerWritten = 1;
        st = d.writeHeader(rcb);
    }
    if (st == RIO_OK) st = d.writeRow(rcb);
    rcb->rowsWritten++;
    return rioRecord(rcb, st);
}

int rioSwapRasterSlines(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    if (rcb->rowBufferCount == 2) {
        int32_t* t = rcb->current;
        rcb->current = rcb->previous;
        rcb->previous = t;
    }
    return RIO_OK;
}

int32_t* rioGetRasterSline(RCB* rcb) {
    return rcb ? rcb->current : nullptr;
}

/* ---- run-list repair ---- */

/* Repairs a row in place: runs clipped to [0, columns), empty runs dropped, overlapping and
 * touching runs joined, the walk ending at the first run that starts at or beyond columns. */
void rioClipRuns(int32_t* runs, int32_t columns) {
    if (!runs) return;
    int32_t* w = runs;
    for (const int32_t* r = runs; !(r[0] == -1 && r[1] == -1); r += 2) {
        int32_t start = r[0] < 0 ? 0 : r[0];
        int32_t end = r[1];
        if (start >= columns) break;
        if (end > columns) end = columns;
        if (end <= start) continue;
        if (w > runs && start <= w[-1]) {
            if (end > w[-1]) w[-1] = end;
            continue;
        }
        w[0] = start;
        w[1] = end;
        w += 2;
    }
    w[0] = w[1] = -1;
}

/* Appends source, shifted by offset, behind the destination run whose end lastEnd points at
 * (or at the end marker of an empty destination), joining a first source run that starts at
 * or before that end.  Returns the pointer to the new last end value. */
int32_t* rioJoinRuns(int32_t* lastEnd, const int32_t* source, int32_t offset) {
    if (!lastEnd || !source) return lastEnd;
    return rioAppendRuns(lastEnd, source, offset, INT32_MAX);
}

/* The source row stays as it was: a tiled reader keeps it as the next row's reference. */
int32_t* rioAppendRuns(int32_t* last, const int32_t* runs, int32_t offset, int32_t columns) {
    int32_t* w = *last >= 0 ? last + 1 : last;
    for (; runs[0] >= 0; runs += 2) {
        int64_t s = int64_t(runs[0]) + offset, e = int64_t(runs[1]) + offset;
        if (s >= columns) break;
        if (e > columns) e = columns;
        if (*last >= 0 && s <= *last) {
            if (e > *last) *last = int32_t(e);
            continue;
        }
        w[0] = int32_t(s);
        w[1] = int32_t(e);
        last = w + 1;
        w += 2;
    }
    w[0] = w[1] = -1;
    return last;
}

/* ---- packed rows ---- */

/* Whole white bytes outside a run and whole black bytes inside one are stepped over. */
void rioBitsToRuns(const uint8_t* bits, int32_t columns, int32_t* runs) {
    int32_t n = 0, x = 0;
    const int32_t bytes = (columns + 7) / 8;
    bool black = false;
    for (int32_t i = 0; i < bytes; ++i) {
        uint8_t b = bits[i];
        if (b == (black ? 0xFF : 0x00)) {
            x += 8;
            continue;
        }
        for (int k = 7; k >= 0; --k, ++x) {
            bool on = (b >> k) & 1;
            if (on == black) continue;
            if (x >= columns) break;
            runs[n++] = x;
            black = on;
        }
    }
    if (black) runs[n++] = columns;
    runs[n] = runs[n + 1] = -1;
}

void rioRunsToBits(const int32_t* runs, int64_t room, int32_t columns, uint8_t* bits) {
    for (int64_t i = 0; i < room && (runs[0] >= 0 || runs[1] >= 0); ++i, runs += 2) {
        int32_t s = runs[0] < 0 ? 0 : runs[0];
        int32_t e = runs[1] > columns ? columns : runs[1];
        if (s >= columns) break;
        if (e <= s) continue;
        int32_t sb = s >> 3, eb = (e - 1) >> 3;
        uint8_t first = uint8_t(0xFF >> (s & 7));
        uint8_t last = uint8_t(0xFF << (7 - ((e - 1) & 7)));
        if (sb == eb) {
            bits[sb] |= uint8_t(first & last);
            continue;
        }
        bits[sb] |= first;
        if (eb > sb + 1) memset(bits + sb + 1, 0xFF, size_t(eb - sb - 1));
        bits[eb] |= last;
    }
}
