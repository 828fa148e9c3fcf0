/*
 * ccittg4.cpp - G4 two-dimensional coding of one row against the row above it.
 *
 *   ccittDecodeG4, ccittEncodeG4
 *
 * Both sides walk the changes of the coded row (a0 the coding position, a1, a2 the next
 * changes) against those of the reference row (b1 the first change beyond a0 of the kind a1
 * would be, b2 the one after).  Changes are the run-list values themselves: an even index is
 * a white-to-black change, an odd one black-to-white, so "the same kind" is "the same index
 * parity" and the colour at a0 is the parity of the values stored so far.  The reference walk
 * moves forward only (one step back after a vertical code, since a1 may lie left of b1), so a
 * row costs time in proportion to its changes, never to its pixels.  The decoder keeps b1's
 * index itself and moves it by what each code implies, so that a run of V0 codes (a vertical
 * edge carried on) reads the reference without a search.
 *
 * Modes are looked up from the next 8 bits in one table; horizontal runs use the
 * one-dimensional tables.  The decoder holds every change to the rules a valid coder keeps:
 * each change lies beyond a0 (the first one of a row may be column 0) and no run passes the
 * last column; anything else ends the picture with RIO_ERR_DATA.  That bounds the codes of a
 * row by its width.
 */
#include "ccitt.h"
#include "ccitt_bits.h"

#include <algorithm>
#include <cstring>

namespace {

/* The reference walk: from index j, the first change beyond a0 whose index parity is colour;
 * b1 and b2 read a missing change as the column count. */
struct RefWalk {
    const int32_t* r;
    int32_t j;
    int32_t columns;

    inline void find(int32_t a0, int colour) {
        while (r[j] >= 0 && (r[j] <= a0 || ((j ^ colour) & 1)))
            ++j;
    }
    inline int32_t b1() const { return r[j] >= 0 && r[j] < columns ? r[j] : columns; }
    inline int32_t b2() const {
        return r[j] >= 0 && r[j + 1] >= 0 && r[j + 1] < columns ? r[j + 1] : columns;
    }
    inline void stepBack() {
        if (j > 0) --j;
    }
};

/* A mode code as the decoder takes it from the next 8 bits: its length, its mode, and for the
 * vertical codes a1's shift from b1. */
struct G4Code {
    uint8_t len;
    uint8_t mode;
    int8_t shift;
    uint8_t vertical;
};

constexpr int8_t verticalShift(int mode) {
    switch (mode) {
    case CCITT_MODE_VR1:
        return 1;
    case CCITT_MODE_VR2:
        return 2;
    case CCITT_MODE_VR3:
        return 3;
    case CCITT_MODE_VL1:
        return -1;
    case CCITT_MODE_VL2:
        return -2;
    case CCITT_MODE_VL3:
        return -3;
    default:
        return 0;
    }
}

struct G4CodeTable {
    G4Code e[256];
};

constexpr G4CodeTable buildG4Codes() {
    G4CodeTable t{};
    for (int b = 0; b < 256; ++b) {
        const CcittModeEntry m = kCcittModes.e[b];
        const bool v = m.mode >= CCITT_MODE_V0 && m.mode <= CCITT_MODE_VL3;
        t.e[b] = {m.len, m.mode, verticalShift(m.mode), uint8_t(v)};
    }
    return t;
}

constexpr G4CodeTable kG4Codes = buildG4Codes();

/* ccittFill without its test of the valid bits while 8 bytes are left: the bits below the
 * valid ones are the right next bits, so ORing them in again changes nothing, and a row's
 * codes then refill without a branch that depends on their lengths. */
inline void g4Fill(CcittReader& r) {
    if (r.end - r.p >= 8 && r.count < 64) {
        uint64_t w;
        std::memcpy(&w, r.p, 8);
        w = __builtin_bswap64(w);
        r.bits |= w >> r.count;
        const int k = (63 - r.count) >> 3;
        r.p += k;
        r.count += k << 3;
        return;
    }
    ccittFill(r);
}

/* Tops up only when fewer than 16 bits are left: a code needs at most 13. */
inline void g4TopUp(CcittReader& r) {
    if (r.count < 16) g4Fill(r);
}

inline int32_t g4ReadRun(CcittReader& r, int colour, int32_t limit) {
    return ccittReadRun<g4TopUp>(r, colour, limit, RIO_ERR_DATA);
}

/* The two runs of a horizontal code, the first in the colour at a0 (start: a0, or 0 at the
 * row's start); neither may pass the edge.  The change after each into *p1, *p2.  0 or a
 * status.  Kept out of the row loop, whose registers hold the walk; the reader comes in and
 * goes back as a copy for the same reason. */
[[gnu::noinline]] int g4HorizontalRuns(CcittReader* reader, int colour, int32_t start,
                                       int32_t columns, int32_t* p1, int32_t* p2) {
    CcittReader r = *reader;
    int status = 0;
    const int32_t run1 = g4ReadRun(r, colour, columns - start);
    if (run1 < 0) {
        status = run1;
    } else {
        *p1 = start + run1;
        const int32_t run2 = g4ReadRun(r, colour ^ 1, columns - *p1);
        if (run2 < 0)
            status = run2;
        else
            *p2 = *p1 + run2;
    }
    *reader = r;
    return status;
}

/* Decodes the modes of one row.  a0 starts at -1, the imaginary white pixel before column 0,
 * so that a first change at column 0 (a row that starts black) lies beyond it.
 *
 * q is the index of b1 in the reference: its first change beyond a0 with the index parity of
 * the colour at a0 (the parity of the values stored); the change after it is b2.  A missing
 * change reads as the column count: the end marker (two -1 values, so that one of them has
 * either parity) or a change at the last column.  The values are read unsigned, so the end
 * marker lies beyond every column.  A valid run list rises strictly, so q moves by what each
 * code tells: after V0 to the next change, after VLk back one when that change still lies
 * beyond a1, after VRk on past a1; after a horizontal code on past a0, after a pass two on.
 * No index goes past the end marker. */
int g4DecodeRow(CcittReader& r, int32_t columns, const int32_t* refRow, int32_t* out) {
    const uint32_t* ref = reinterpret_cast<const uint32_t*>(refRow);
    const int32_t cap = ccittRowCapacity(columns);
    int32_t* o = out;                       /* the next value's place; its parity is the colour */
    int32_t* const last = out + cap;        /* the last place a change may take */
    int32_t a0 = -1;                        /* >= 0 after the first code */
    uint32_t q = 0;                         /* every reference change lies beyond -1 */
    if (ccittAtCleanEnd(r)) return RIO_EOP; /* the input ended between rows */
    if (int64_t(r.bits) < 0) {
        /* A row that repeats the reference, as most rows of a drawing do, is a V0 code for each
         * of the reference's changes and one more at the edge: when the bits at hand begin
         * with that many, the reference is copied as a whole, else as far as they go.  (ones
         * is at least 1, and so is k here.) */
        const int ones = std::min(__builtin_clzll(~r.bits | 1), r.count);
        int k = 0;
        while (k < ones && ref[k] < uint32_t(columns))
            ++k;
        std::memcpy(out, refRow, size_t(k) * sizeof *out);
        if (k < ones) {
            out[k] = columns;
            ccittConsume(r, k + 1);
            int dropped = 0;
            return ccittEndRow(out, k + 1, cap, columns, columns, &dropped);
        }
        /* else the row begins as the reference: the codes after those go on from there */
        ccittConsume(r, k);
        o = out + k;
        q = uint32_t(k);
        a0 = out[k - 1];
    }
    while (a0 < columns) {
        /* a mode code is at most 7 bits (the extension's 10 are topped up below): refilling
         * only when fewer than 16 are left keeps the refill off the path from one code to the
         * next */
        g4TopUp(r);
        const G4Code m = kG4Codes.e[r.bits >> 56];
        if (m.len > r.count) return RIO_ERR_EOF;
        const uint32_t b1 = std::min(ref[q], uint32_t(columns));
        if (m.vertical) {
            ccittConsume(r, m.len);
            /* a1 = b1 + k, at most the last column (VR beyond the edge ends the row) */
            int64_t a1 = int64_t(b1) + m.shift;
            if (a1 > columns) a1 = columns;
            if (a1 <= a0 || o > last) return RIO_ERR_DATA;
            *o++ = int32_t(a1); /* beyond a0, so beyond every stored change */
            a0 = int32_t(a1);
            if (a0 >= columns) break;
            /* b1 < columns here, so q + 1 is at most the end marker.  After V0 and VRk the
             * next change is q + 1 or further on, which the loop below finds with a branch
             * foreseen (it rarely runs); only VLk may go back one, decided without a branch. */
            if (m.shift < 0) {
                const uint32_t back = uint32_t(q > 0) & uint32_t(ref[q - (q > 0)] > uint32_t(a0));
                q = q + 1 - 2 * back;
            } else {
                ++q;
            }
            while (ref[q] <= uint32_t(a0))
                q += 2;
            continue;
        }
        int32_t n = int32_t(o - out);
        if (m.mode == CCITT_MODE_HORIZONTAL) {
            ccittConsume(r, m.len);
            /* together the runs must move a0 on; the colour at a0 stays */
            int32_t p1 = 0, p2 = 0;
            CcittReader copy = r;
            const int status = g4HorizontalRuns(&copy, n & 1, a0 < 0 ? 0 : a0, columns, &p1, &p2);
            r = copy;
            if (status) return status;
            if (p2 <= a0) return RIO_ERR_DATA;
            if (ccittStoreChange(out, n, cap, p1) || ccittStoreChange(out, n, cap, p2))
                return RIO_ERR_DATA;
            a0 = p2;
            while (ref[q] <= uint32_t(a0))
                q += 2;
        } else if (m.mode == CCITT_MODE_PASS) {
            ccittConsume(r, m.len);
            /* a0 moves to b2; there must be a b1 to pass.  b2 at the edge ends the row,
             * closing a black run there. */
            if (b1 >= uint32_t(columns)) return RIO_ERR_DATA;
            a0 = int32_t(std::min(ref[q + 1], uint32_t(columns)));
            if (a0 >= columns && (n & 1) && ccittStoreChange(out, n, cap, columns))
                return RIO_ERR_DATA;
            q += 2;
        } else if (m.mode == CCITT_MODE_EOFB) {
            return RIO_EOP;
        } else { /* the extension prefix 0000001: three more bits tell which */
            ccittFill(r);
            if (r.count < 10) return RIO_ERR_EOF;
            return ((r.bits >> 54) & 7) == 7 ? RIO_ERR_EXTENSION : RIO_ERR_DATA;
        }
        o = out + n;
    }
    int dropped = 0;
    return ccittEndRow(out, int32_t(o - out), cap, columns, columns, &dropped);
}

inline void putMode(CcittWriter& wr, int mode) {
    ccittPut(wr, kCcittModeCodes[mode].code, kCcittModeCodes[mode].len);
}

} // namespace

int ccittDecodeG4(CcittState* st, CcittInput* in, int32_t columns, const int32_t* ref,
                  int32_t* row) {
    CcittReader r;
    ccittReaderOpen(r, st, in);
    int status = g4DecodeRow(r, columns, ref, row);
    ccittReaderClose(r, st);
    return status;
}

/* Pass when b2 lies left of a1; vertical when a1 is within 3 of b1; else horizontal with the
 * runs a0a1 and a1a2.  ref must be a valid run list (the previous row as coded). */
void ccittEncodeG4(CcittState* st, CcittOutput* out, int32_t columns, const int32_t* ref,
                   int32_t* row) {
    ccittNormaliseRow(row, columns);
    CcittWriter wr;
    ccittWriterOpen(wr, st, out);
    RefWalk w = {ref, 0, columns};
    int32_t a0 = -1, i = 0;
    while (a0 < columns) {
        const int colour = i & 1;
        const int32_t a1 = row[i] < 0 ? columns : row[i];
        w.find(a0, colour);
        const int32_t b1 = w.b1(), b2 = w.b2();
        if (b2 < a1) {
            putMode(wr, CCITT_MODE_PASS);
            a0 = b2;
            w.j += 2;
            continue;
        }
        const int32_t d = a1 - b1;
        if (d >= -3 && d <= 3) {
            putMode(wr, d >= 0 ? CCITT_MODE_V0 + d : CCITT_MODE_VR3 - d);
            a0 = a1;
            ++i;
            w.stepBack();
            continue;
        }
        const int32_t a2 = row[i] < 0 || row[i + 1] < 0 ? columns : row[i + 1];
        putMode(wr, CCITT_MODE_HORIZONTAL);
        ccittPutRun(wr, colour, a1 - (a0 < 0 ? 0 : a0));
        ccittPutRun(wr, colour ^ 1, a2 - a1);
        a0 = a2;
        i += 2;
    }
    ccittWriterClose(wr, st);
}
