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

/* The shift of a vertical code's a1 from b1, by mode number (0 for the other modes). */
constexpr int8_t kVerticalShift[16] = {0, 0, 0, 0, 1, 2, 3, -1, -2, -3, 0, 0, 0, 0, 0, 0};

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
    const uint32_t ucolumns = uint32_t(columns);
    const int32_t cap = ccittRowCapacity(columns);
    int32_t n = 0;                          /* values stored; n & 1 is the colour at a0 */
    int32_t a0 = -1;                        /* >= 0 after the first code */
    uint32_t q = 0;                         /* every reference change lies beyond -1 */
    if (ccittAtCleanEnd(r)) return RIO_EOP; /* the input ended between rows */
    while (a0 < columns) {
        ccittFill(r);
        if (int64_t(r.bits) < 0) {
            /* V0 codes (one bit each) in a row: each takes b1, the next change of the
             * reference, which lies beyond a0; the one at the edge ends the row */
            int ones = __builtin_clzll(~r.bits | 1);
            ones = std::min({ones, r.count, cap + 1 - n});
            if (ones > 0) {
                int taken = 0;
                while (taken < ones) {
                    const uint32_t b = ref[q];
                    ++taken;
                    if (b >= ucolumns) {
                        out[n++] = columns;
                        break;
                    }
                    out[n++] = int32_t(b);
                    ++q;
                }
                ccittConsume(r, taken);
                a0 = out[n - 1];
                continue;
            }
        }
        const CcittModeEntry m = kCcittModes.e[r.bits >> 56];
        if (m.len > r.count) return RIO_ERR_EOF;
        const uint32_t b1 = std::min(ref[q], ucolumns);
        if (uint32_t(m.mode - CCITT_MODE_V0) <= uint32_t(CCITT_MODE_VL3 - CCITT_MODE_V0)) {
            ccittConsume(r, m.len);
            /* a1 = b1 + k, at most the last column (VR beyond the edge ends the row) */
            const int k = kVerticalShift[m.mode];
            int64_t a1 = int64_t(b1) + k;
            if (a1 > columns) a1 = columns;
            if (a1 <= a0 || n > cap) return RIO_ERR_DATA;
            out[n++] = int32_t(a1); /* beyond a0, so beyond every stored change */
            a0 = int32_t(a1);
            if (a0 >= columns) break;
            /* b1 < columns here, so q + 1 is at most the end marker */
            if (k < 0) {
                q = q > 0 && ref[q - 1] > uint32_t(a0) ? q - 1 : q + 1;
            } else {
                ++q;
                while (ref[q] <= uint32_t(a0))
                    q += 2;
            }
        } else if (m.mode == CCITT_MODE_HORIZONTAL) {
            ccittConsume(r, m.len);
            /* two runs, the first in the colour at a0; neither may pass the edge, and together
             * they must move a0 on (the colour at a0 stays) */
            const int colour = n & 1;
            const int32_t start = a0 < 0 ? 0 : a0;
            const int32_t run1 = ccittReadRun(r, colour, columns - start, RIO_ERR_DATA);
            if (run1 < 0) return run1;
            const int32_t p1 = start + run1;
            const int32_t run2 = ccittReadRun(r, colour ^ 1, columns - p1, RIO_ERR_DATA);
            if (run2 < 0) return run2;
            const int32_t p2 = p1 + run2;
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
            if (b1 >= ucolumns) return RIO_ERR_DATA;
            a0 = int32_t(std::min(ref[q + 1], ucolumns));
            if (a0 >= columns && (n & 1) && ccittStoreChange(out, n, cap, columns))
                return RIO_ERR_DATA;
            q += 2;
        } else if (m.mode == CCITT_MODE_EOFB) {
            return RIO_EOP;
        } else { /* the extension prefix 0000001: three more bits tell which */
            if (r.count < 10) return RIO_ERR_EOF;
            return ((r.bits >> 54) & 7) == 7 ? RIO_ERR_EXTENSION : RIO_ERR_DATA;
        }
    }
    int dropped = 0;
    return ccittEndRow(out, n, cap, columns, columns, &dropped);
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
