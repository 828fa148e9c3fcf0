/*
 * ccitt_bits.h - bit input and output of the CCITT coders, shared by the G3 and G4 files.
 *
 * Input: a 64-bit register holds the next bits, the next one in bit 63; `count` of them are
 * valid.  A refill takes whole bytes: eight at once when the window holds them (the bits
 * below the valid ones are then already the right next bits, so the next refill may OR them in
 * again), else one at a time through the window's refill callback.  Below the valid bits the
 * register holds only zeros or those same next bits, so a peek past the end of the input sees
 * zeros, and the decoders check a code's length against `count` before taking it.
 *
 * Output: a 64-bit register collects codes from bit 63 down; every full 32-bit word goes out
 * as four bytes, most significant first (each reversed for least-significant-first files).
 * Between rows the pending bits live in the state's 32-bit accumulator and free-bit index.
 */
#ifndef ZELRAST_RIO_CCITT_BITS_H
#define ZELRAST_RIO_CCITT_BITS_H

#include "ccitt.h"
#include "ccitt_tables.h"

#include <cstring>

struct CcittReader {
    uint64_t bits;
    int count;
    const uint8_t* p;
    const uint8_t* end;
    CcittInput* in;
};

inline void ccittReaderOpen(CcittReader& r, CcittState* st, CcittInput* in) {
    r.bits = st->bitBuffer;
    r.count = st->bitCount;
    r.p = in->cursor;
    r.end = in->end;
    r.in = in;
}

inline void ccittReaderClose(const CcittReader& r, CcittState* st) {
    st->bitBuffer = r.bits;
    st->bitCount = r.count;
    r.in->cursor = r.p;
    r.in->end = r.end;
}

/* Tops the register up one byte at a time, calling the window's refill when it is empty. */
inline void ccittFillSlow(CcittReader& r) {
    while (r.count <= 56) {
        if (r.p == r.end) {
            r.in->cursor = r.p;
            if (!r.in->refill || r.in->refill(r.in) <= 0) {
                r.p = r.end = r.in->cursor;
                return;
            }
            r.p = r.in->cursor;
            r.end = r.in->end;
            if (r.p == r.end) return;
        }
        r.bits |= uint64_t(*r.p++) << (56 - r.count);
        r.count += 8;
    }
}

/* Makes at least 57 bits valid while the input lasts. */
inline void ccittFill(CcittReader& r) {
    if (r.count > 56) return;
    if (r.end - r.p >= 8) {
        uint64_t w;
        std::memcpy(&w, r.p, 8);
        w = __builtin_bswap64(w);
        r.bits |= w >> r.count;
        int k = (63 - r.count) >> 3;
        r.p += k;
        r.count += k << 3;
        return;
    }
    ccittFillSlow(r);
}

inline void ccittConsume(CcittReader& r, int n) {
    r.bits <<= n;
    r.count -= n;
}

/* True when the input is exhausted and the valid bits left are all zero (fill). */
inline bool ccittAtCleanEnd(CcittReader& r) {
    ccittFill(r);
    return r.count < 8 && (r.bits >> (64 - 8)) == 0 && r.p == r.end;
}

/* Decodes one run of the colour (0 white, 1 black): make-up codes and the terminating code.
 * limit: the longest run that fits the row.  Returns the run (>= 0) or a negative status:
 * RIO_ERR_EOF, RIO_ERR_DATA (an invalid code or an EOL inside a run), or overLimit when the run
 * would pass the limit.  TopUp brings in the bits before each code: a decoder that refills
 * lazily passes its own, as long as it leaves at least the 13 bits of the longest code. */
template <void (*TopUp)(CcittReader&) = ccittFill>
inline int32_t ccittReadRun(CcittReader& r, int colour, int32_t limit, int overLimit) {
    int32_t sum = 0;
    const CcittDecode* first = kCcittDecode.first[colour];
    for (;;) {
        TopUp(r);
        const CcittDecode* e = &first[r.bits >> 56];
        if (e->value == CCITT_DEC_PREFIX) {
            if (r.count < 8) return RIO_ERR_EOF;
            ccittConsume(r, 8);
            e = &kCcittDecode.pool[e->sub + (r.bits >> (64 - e->width))];
        }
        if (e->value < 0) return r.count < 8 ? RIO_ERR_EOF : RIO_ERR_DATA;
        if (e->len > r.count) return RIO_ERR_EOF;
        ccittConsume(r, e->len);
        sum += e->value;
        if (sum > limit) return overLimit;
        if (e->value < 64) return sum;
    }
}

struct CcittWriter {
    uint64_t acc;
    int used;
    int reverse;
    CcittOutput* out;
};

inline void ccittWriterOpen(CcittWriter& w, const CcittState* st, CcittOutput* out) {
    w.used = 31 - (st->freeBit > 31 ? 31 : st->freeBit);
    w.acc = w.used ? uint64_t(st->accumulator) << 32 : 0;
    w.acc &= w.used ? ~uint64_t(0) << (64 - w.used) : 0;
    w.reverse = st->bitReverse;
    w.out = out;
}

inline void ccittWriterClose(const CcittWriter& w, CcittState* st) {
    st->accumulator = uint32_t(w.acc >> 32);
    st->freeBit = uint16_t(31 - w.used);
}

/* Writes the top 32 bits of the register as four bytes. */
inline void ccittEmitWord(CcittWriter& w, uint32_t word) {
    CcittOutput* out = w.out;
    if (out->end - out->cursor < 4) {
        if (!out->drain || !out->drain(out) || out->end - out->cursor < 4) return;
    }
    uint8_t* p = out->cursor;
    if (w.reverse) {
        p[0] = rioReverseByte(uint8_t(word >> 24));
        p[1] = rioReverseByte(uint8_t(word >> 16));
        p[2] = rioReverseByte(uint8_t(word >> 8));
        p[3] = rioReverseByte(uint8_t(word));
    } else {
        p[0] = uint8_t(word >> 24);
        p[1] = uint8_t(word >> 16);
        p[2] = uint8_t(word >> 8);
        p[3] = uint8_t(word);
    }
    out->cursor = p + 4;
}

/* Appends a code of len bits (len <= 32 - 7 so that the register never overflows). */
inline void ccittPut(CcittWriter& w, uint32_t code, int len) {
    w.acc |= uint64_t(code) << (64 - w.used - len);
    w.used += len;
    if (w.used >= 32) {
        ccittEmitWord(w, uint32_t(w.acc >> 32));
        w.acc <<= 32;
        w.used -= 32;
    }
}

/* Appends a run of the colour: 2560 codes while it exceeds 2559, a make-up code, then the
 * terminating code. */
inline void ccittPutRun(CcittWriter& w, int colour, int32_t run) {
    while (run > 2559) {
        ccittPut(w, kCcitt2560.code, kCcitt2560.len);
        run -= 2560;
    }
    if (run >= 64) {
        const CcittCode& m = kCcittEncode.makeup[colour][run >> 6];
        ccittPut(w, m.code, m.len);
        run &= 63;
    }
    const CcittCode& t = kCcittEncode.term[colour][run];
    ccittPut(w, t.code, t.len);
}

/* Writes the partial word, zero-filled, as four whole bytes; the register is left alone. */
inline void ccittFlushPartial(CcittWriter& w) {
    if (w.used > 0) ccittEmitWord(w, uint32_t(w.acc >> 32));
}

/* Stores a change at v into the row being decoded: equal to the last change, the two cancel
 * (a zero-length run).  n: values stored; cap: the room (a row's capacity plus one for a run
 * start at the last column, which the row's end removes).  0, or RIO_ERR_DATA when full. */
inline int ccittStoreChange(int32_t* row, int32_t& n, int32_t cap, int32_t v) {
    if (n > 0 && row[n - 1] == v) {
        --n;
        return 0;
    }
    if (n > cap) return RIO_ERR_DATA;
    row[n++] = v;
    return 0;
}

/* Ends a decoded row: a run start at the last column is dropped, a black run still open at
 * the end of a complete row is closed there, and an open run of a truncated row (pos below
 * the columns) is dropped with *dropped set.  Writes the end marker. */
inline int ccittEndRow(int32_t* row, int32_t n, int32_t cap, int32_t columns, int32_t pos,
                       int* dropped) {
    if (n & 1) {
        if (row[n - 1] >= columns) {
            --n;
        } else if (pos >= columns) {
            row[n++] = columns;
        } else {
            --n;
            *dropped = 1;
        }
    }
    if (n > cap) return RIO_ERR_DATA;
    row[n] = -1;
    row[n + 1] = -1;
    return 0;
}

#endif
