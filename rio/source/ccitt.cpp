/*
 * ccitt.cpp - codec states, G3 one-dimensional coding, and the rio operations of the codec.
 *
 *   ccittAllocState, ccittRestartRead, ccittRestartWrite, ccittInitStates, ccittNormaliseRow,
 *   ccittDecodeG3, ccittEncodeG3, ccittEncodeG3Rtc, ccittEncodeG4Eofb,
 *   rioReadG3Row, rioWriteG3Row, rioWriteG3Rtc, rioReadG4Row, rioWriteG4Row, rioWriteG4Eofb,
 *   rioCheckRowCount, rioReadG4PageRow, rioWriteG4PageRow, rioFinishG4Page, rioSetLsbFirst
 *
 * G3 rows are modified Huffman runs, white first, each row ended by an EOL; the page ends
 * with a second EOL before any run code (the RTC).  Decoding looks up whole codes, 8 bits
 * first and a second level for the longer ones, and adds whole runs to the position; a row
 * is delimited by the EOL that follows it.  Without EOLs (noEol) a row ends when its runs
 * reach the column count.  Writing ends every row with an EOL padded so that it ends on a
 * byte boundary, and begins the image with one EOL.
 *
 * The rio operations bind a kernel to the RCB: the input Stream's buffer is the kernel's
 * input window (refilled, and bit-reversed when the file is stored least significant bit
 * first, through the Stream), the output Stream's buffer its output window.
 */
#include "ccitt.h"
#include "ccitt_bits.h"

/* ---- states ---- */

CcittState* ccittAllocState(void) {
    CcittState* st = static_cast<CcittState*>(rioAllocZeroed(sizeof(CcittState)));
    if (st) st->freeBit = 31;
    return st;
}

void ccittRestartRead(CcittState* st) {
    st->bitBuffer = 0;
    st->bitCount = 0;
    st->eolCount = 0;
    st->primed = 1;
    st->whiteReference = 1;
}

void ccittRestartWrite(CcittState* st) {
    st->accumulator = 0;
    st->freeBit = 31;
    st->whiteReference = 1;
}

int ccittInitStates(RCB* rcb, int format) {
    if (rioReadsFormat(rcb, format) && !rcb->readCodec) {
        rcb->readCodec = ccittAllocState();
        if (!rcb->readCodec) return rioRecord(rcb, RIO_ERR_MEMORY);
    }
    if (rioWritesFormat(rcb, format) && !rcb->writeCodec) {
        rcb->writeCodec = ccittAllocState();
        if (!rcb->writeCodec) return rioRecord(rcb, RIO_ERR_MEMORY);
    }
    return RIO_OK;
}

/* ---- row repair for the encoders ---- */

int ccittNormaliseRow(int32_t* row, int32_t columns) {
    const int32_t limit = ccittRowCapacity(columns);
    int32_t in = 0, out = 0;
    int changed = 0;
    for (; in + 1 <= limit + 1; in += 2) {
        int32_t s = row[in], e = row[in + 1];
        if (s < 0 && e < 0) break;
        if (s < 0) s = 0;
        if (e > columns) e = columns;
        if (s >= columns || e <= s) {
            changed = 1;
            if (s >= columns) break;
            continue;
        }
        if (out > 0 && s <= row[out - 1]) {
            if (e > row[out - 1]) row[out - 1] = e;
            changed = 1;
            continue;
        }
        if (s != row[in] || e != row[in + 1] || out != in) changed = 1;
        row[out++] = s;
        row[out++] = e;
    }
    if (in > limit) changed = 1; /* no end marker inside the buffer */
    if (changed) {
        row[out] = -1;
        row[out + 1] = -1;
    }
    return changed;
}

/* ---- G3 decoding ---- */

namespace {

/* Consumes bits up to and including the first 1 bit (fill and the EOL's final bit).
 * 0, or RIO_ERR_EOF when the input ends first. */
int g3SkipToOne(CcittReader& r) {
    for (;;) {
        ccittFill(r);
        if (r.count == 0) return RIO_ERR_EOF;
        int z = r.bits ? __builtin_clzll(r.bits) : 64;
        if (z < r.count) {
            /* a full register's last bit empties it: a shift by 64 would not */
            if (z == 63)
                r.bits = 0, r.count -= 64;
            else
                ccittConsume(r, z + 1);
            return 0;
        }
        /* every valid bit is fill; what lies below them is not yet input */
        r.bits = 0;
        r.count = 0;
    }
}

/* Reads an EOL whose eight leading zero bits are next: 0001 completes it, 0000 begins fill
 * that runs to the first 1 bit, any other group also counts as an EOL (12 bits). */
int g3ReadEol(CcittReader& r) {
    if (r.count < 12) return RIO_ERR_EOF;
    ccittConsume(r, 8);
    if ((r.bits >> 60) == 0) return g3SkipToOne(r);
    ccittConsume(r, 4);
    return 0;
}

/* The runs of one row up to its EOL (or, without EOLs, to the column count). */
int g3DecodeRow(CcittState* st, CcittReader& r, int32_t columns, int32_t* row, int* warning) {
    const int32_t cap = ccittRowCapacity(columns);
    int32_t n = 0, pos = 0, pending = 0, codes = 0;
    if (st->eolCount > 0 || st->noEol) {
        if (ccittAtCleanEnd(r)) return RIO_EOP; /* the input ended between rows */
    }
    for (;;) {
        if (pos == columns && st->noEol && pending == 0) {
            st->eolCount++;
            break;
        }
        ccittFill(r);
        const int colour = n & 1;
        const CcittDecode* e = &kCcittDecode.first[colour][r.bits >> 56];
        if (e->value == CCITT_DEC_EOL && r.count >= 8) {
            int s = g3ReadEol(r);
            if (s) return s;
            if (st->eolCount > 0) return RIO_EOP;
            st->eolCount = 1;
            break;
        }
        if (e->value == CCITT_DEC_PREFIX && r.count >= 8) {
            ccittConsume(r, 8);
            e = &kCcittDecode.pool[e->sub + (r.bits >> (64 - e->width))];
        }
        if (e->len > r.count || (e->value < 0 && r.count < 8)) return RIO_ERR_EOF;
        if (e->value < 0) return RIO_ERR_DATA;
        ccittConsume(r, e->len);
        st->eolCount = 0;
        pending += e->value;
        if (int64_t(pos) + pending > columns) return RIO_ERR_COLUMNS;
        if (e->value >= 64) continue;
        /* a terminating code: one whole run */
        pos += pending;
        pending = 0;
        if (++codes > columns + 2) return RIO_ERR_DATA; /* zero-length runs without end */
        if (ccittStoreChange(row, n, cap, pos)) return RIO_ERR_DATA;
    }
    int dropped = 0;
    if (ccittEndRow(row, n, cap, columns, pos, &dropped)) return RIO_ERR_DATA;
    if (dropped) *warning = RIO_ERR_DATA;
    return 0;
}

} // namespace

int ccittDecodeG3(CcittState* st, CcittInput* in, int32_t columns, int32_t* row, int* warning) {
    CcittReader r;
    ccittReaderOpen(r, st, in);
    int status = 0;
    if (!st->primed) {
        r.bits = 0;
        r.count = 0;
        st->eolCount = 0;
        st->primed = 1;
        if (!st->noEol) status = g3SkipToOne(r);
    } else if (st->byteAligned) {
        ccittConsume(r, r.count & 7);
    }
    if (!status) status = g3DecodeRow(st, r, columns, row, warning);
    ccittReaderClose(r, st);
    return status;
}

/* ---- G3 encoding ---- */

void ccittEncodeG3(CcittState* st, CcittOutput* out, int32_t columns, int32_t* row,
                   int leadingEol) {
    ccittNormaliseRow(row, columns);
    CcittWriter w;
    ccittWriterOpen(w, st, out);
    if (leadingEol) ccittPut(w, kCcittEol.code, kCcittEol.len);
    int32_t pos = 0;
    for (int i = 0; pos < columns; ++i) {
        int32_t v = row[i] < 0 ? columns : row[i];
        ccittPutRun(w, i & 1, v - pos);
        pos = v;
    }
    /* EOL ending on a byte boundary: 0-7 zero fill bits ahead of it */
    int fill = (8 - ((w.used + 12) & 7)) & 7;
    ccittPut(w, kCcittEol.code, kCcittEol.len + fill);
    ccittWriterClose(w, st);
}

void ccittEncodeG3Rtc(CcittState* st, CcittOutput* out) {
    CcittWriter w;
    ccittWriterOpen(w, st, out);
    for (int i = 0; i < 5; ++i)
        ccittPut(w, kCcittEol.code, kCcittEol.len);
    ccittFlushPartial(w);
}

void ccittEncodeG4Eofb(CcittState* st, CcittOutput* out) {
    CcittWriter w;
    ccittWriterOpen(w, st, out);
    ccittPut(w, kCcittEol.code, kCcittEol.len);
    ccittPut(w, kCcittEol.code, kCcittEol.len);
    ccittFlushPartial(w);
}

/* ---- binding to the RCB ---- */

namespace {

struct StreamWindow {
    Stream* stream;
    int reverse;
};

int streamRefill(CcittInput* in) {
    StreamWindow* sw = static_cast<StreamWindow*>(in->context);
    Stream* s = sw->stream;
    s->cursor = const_cast<uint8_t*>(in->cursor);
    int n = rioStreamFill(s);
    if (n > 0 && sw->reverse) rioStreamReverseBits(s);
    in->cursor = s->cursor;
    in->end = s->end;
    return n > 0 ? n : 0;
}

int streamDrain(CcittOutput* out) {
    Stream* s = static_cast<Stream*>(out->context);
    s->cursor = out->cursor;
    rioStreamFlush(s);
    out->cursor = s->cursor;
    out->end = s->end;
    return out->end - out->cursor >= 4;
}

/* Checks what a row operation needs; the status (recorded) or 0. */
int checkRead(RCB* rcb) {
    if (!rcb->readCodec || !rcb->input || !rcb->current || !rcb->previous)
        return rioRecord(rcb, RIO_ERR_INTERNAL);
    return 0;
}

int checkWrite(RCB* rcb) {
    if (!rcb->writeCodec || !rcb->output || !rcb->current || !rcb->previous)
        return rioRecord(rcb, RIO_ERR_INTERNAL);
    return 0;
}

/* Runs a decoder over the input Stream; primes the input at the first row of the picture. */
template <class Decode> int readRow(RCB* rcb, Decode decode) {
    if (int s = checkRead(rcb)) return s;
    CcittState* st = rcb->readCodec;
    Stream* s = rcb->input;
    if (!st->primed && st->bitReverse) rioStreamReverseBits(s);
    StreamWindow sw = {s, st->bitReverse};
    CcittInput in = {s->cursor, s->end, streamRefill, &sw};
    int status = decode(st, &in);
    s->cursor = const_cast<uint8_t*>(in.cursor);
    if (status) rioRecord(rcb, status);
    return status;
}

template <class Encode> int writeRow(RCB* rcb, Encode encode) {
    if (int s = checkWrite(rcb)) return s;
    Stream* s = rcb->output;
    CcittOutput out = {s->cursor, s->end, streamDrain, s};
    encode(rcb->writeCodec, &out);
    s->cursor = out.cursor;
    return RIO_OK;
}

} // namespace

int rioReadG3Row(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    return readRow(rcb, [rcb](CcittState* st, CcittInput* in) {
        int warning = 0;
        int status = ccittDecodeG3(st, in, rcb->columns, rcb->current, &warning);
        if (warning) rioWarn(rcb, warning);
        return status;
    });
}

int rioReadG4Row(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    return readRow(rcb, [rcb](CcittState* st, CcittInput* in) {
        const int32_t* ref = st->whiteReference ? kCcittWhiteRow : rcb->previous;
        st->whiteReference = 0;
        if (!st->primed) {
            st->bitBuffer = 0;
            st->bitCount = 0;
            st->eolCount = 0;
            st->primed = 1;
        }
        return ccittDecodeG4(st, in, rcb->columns, ref, rcb->current);
    });
}

int rioWriteG3Row(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    return writeRow(rcb, [rcb](CcittState* st, CcittOutput* out) {
        ccittEncodeG3(st, out, rcb->columns, rcb->current, rcb->rowsWritten == 0);
    });
}

int rioWriteG4Row(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    return writeRow(rcb, [rcb](CcittState* st, CcittOutput* out) {
        const int32_t* ref = st->whiteReference ? kCcittWhiteRow : rcb->previous;
        st->whiteReference = 0;
        ccittEncodeG4(st, out, rcb->columns, ref, rcb->current);
    });
}

int rioWriteG3Rtc(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    return writeRow(rcb, [](CcittState* st, CcittOutput* out) { ccittEncodeG3Rtc(st, out); });
}

int rioWriteG4Eofb(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    return writeRow(rcb, [](CcittState* st, CcittOutput* out) { ccittEncodeG4Eofb(st, out); });
}

int rioCheckRowCount(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    if (rcb->reading && rcb->rowsRead != rcb->rows) rioWarn(rcb, RIO_ERR_ROWS);
    if (rcb->writing && rcb->rowsWritten != rcb->rows) rioWarn(rcb, RIO_ERR_ROWS);
    return RIO_OK;
}

int rioReadG4PageRow(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    if (rcb->rowsRead >= rcb->rows) return rioRecord(rcb, RIO_EOP);
    return rioReadG4Row(rcb);
}

int rioWriteG4PageRow(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    if (rcb->rowsWritten >= rcb->rows) {
        rioWarn(rcb, RIO_ERR_ROWS);
        return RIO_OK;
    }
    int s = rioWriteG4Row(rcb);
    if (s == RIO_OK && !rcb->output->ok) s = RIO_ERR_IO;
    return rioRecord(rcb, s);
}

/* The first white row is coded against the last row given (the previous row after the
 * caller's swap), the others against white. */
int rioFinishG4Page(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    if (rioFailed(rcb)) return rcb->status; /* nothing more goes into a failed file */
    if (int s = checkWrite(rcb)) return s;
    const int64_t missing = int64_t(rcb->rows) - rcb->rowsWritten;
    Stream* s = rcb->output;
    CcittOutput out = {s->cursor, s->end, streamDrain, s};
    CcittState* st = rcb->writeCodec;
    for (int64_t k = 0; k < missing; ++k) {
        int32_t white[2] = {-1, -1};
        const int32_t* ref = st->whiteReference || k > 0 ? kCcittWhiteRow : rcb->previous;
        st->whiteReference = 0;
        ccittEncodeG4(st, &out, rcb->columns, ref, white);
    }
    ccittEncodeG4Eofb(st, &out);
    s->cursor = out.cursor;
    return rioRecord(rcb, s->ok ? RIO_OK : RIO_ERR_IO);
}

/* Only a writer whose file records the bit order takes the call: codes stored the other way
 * round without saying so could not be read back. */
int rioSetLsbFirst(RCB* rcb) {
    if (!rcb) return RIO_ERR_RCB;
    if (!rcb->writeCodec || !rcb->writing || rcb->outputFormat < 1 ||
        rcb->outputFormat >= RIO_FMT_COUNT || !rioDrivers[rcb->outputFormat].recordsBitOrder)
        return RIO_ERR_MODE;
    rcb->writeCodec->bitReverse = 1;
    return RIO_OK;
}
