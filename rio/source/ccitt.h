/*
 * ccitt.h - the CCITT G3 (one-dimensional) and G4 codec shared by every CCITT-coded format.
 *
 * The codec turns one row at a time between a run list (the rio row format: ascending pairs
 * [start, end) of black columns ended by (-1, -1), preceded in its buffer by a (0, 0) pair)
 * and code bits.  It keeps its exact bit position between rows in a CcittState, one for
 * reading and one for writing, which the format drivers allocate with ccittAllocState and
 * the RCB frees.
 *
 * Bit order: the code bits are one stream, most significant bit first within each byte.  With
 * the bit-reverse flag, bytes are stored least significant bit first: on reading the input
 * Stream reverses its buffered bytes in place (at priming and after every refill); on
 * writing each byte is reversed just before it goes out.
 *
 * Two layers: the kernels (ccittDecodeG3/G4, ccittEncodeG3/G4 and the segment ends) work on
 * a CcittInput or CcittOutput, a window of bytes with a refill or drain callback, so they run
 * over a Stream or plain memory alike; the rio operations (rioReadG3Row ...) bind them to the
 * RCB's Stream, row buffers and sticky status.
 *
 * Hostile input: a decoder never stores outside the row (at most one run per two columns,
 * plus the end marker), every change must move the coding position forward, and a corrupt
 * stream ends the picture with a status instead of running on.
 */
#ifndef ZELRAST_RIO_CCITT_H
#define ZELRAST_RIO_CCITT_H

#include "rio_internal.h"

#include <cstdint>

/* Per-direction codec state.  The first three fields belong to the run-record rows of the
 * own format; the codec's fields follow. */
struct CcittState {
    /* run-record driver (own format 3) */
    int32_t rrPending;    /* writing: a record waits to be written */
    uint16_t rrRecord[2]; /* the waiting record: word A, word B */
    int32_t rrEnded;      /* reading: the last row of the picture was delivered */
    /* both directions */
    int32_t g3Options;    /* 1 for CCITT-coded bodies; carried in the own-format header */
    int32_t byteAligned;  /* every row after the first begins at a byte boundary */
    uint32_t accumulator; /* writing: code bits not yet written, filled from bit 31 down */
    int32_t bitReverse;   /* bytes stored least significant bit first */
    uint16_t freeBit;     /* writing: the next free bit of the accumulator, 31 when empty */
    /* reading */
    int32_t eolCount;       /* G3: EOLs met since the last run code */
    uint64_t bitBuffer;     /* undecoded bits, the next one in bit 63 */
    int32_t bitCount;       /* valid bits in bitBuffer */
    int32_t noEol;          /* G3: rows carry no EOL and end at the column count */
    int32_t primed;         /* the input has been primed (first row of a segment done) */
    int32_t whiteReference; /* the next row is coded against an all-white row */
};

/* A window of input bytes.  refill makes more bytes available (cursor, end) and returns how
 * many; 0 at the end of the input. */
struct CcittInput {
    const uint8_t* cursor;
    const uint8_t* end;
    int (*refill)(CcittInput* in);
    void* context;
};

/* A window of output room.  drain hands [start, cursor) on and makes room again; it returns
 * 0 when no room could be made (the output has failed; further bytes are dropped). */
struct CcittOutput {
    uint8_t* cursor;
    uint8_t* end;
    int (*drain)(CcittOutput* out);
    void* context;
};

/* A zeroed state from rastHeap, free-bit index 31 (an empty accumulator); null when the
 * heap has no room.  Freed with rioFree (the RCB does it). */
CcittState* ccittAllocState(void);

/* Driver duties at the start of a further, independently coded segment (a strip, a tile).
 * Reading: empties the bit buffer and the EOL counter, and codes the next row against an
 * all-white row; the next row does not skip a leading EOL.  Writing: empties the accumulator
 * and codes the next row against an all-white row. */
void ccittRestartRead(CcittState* state);
void ccittRestartWrite(CcittState* state);

/* An all-white row behind its (0, 0) sentinel pair: the reference of a segment's first
 * two-dimensional row. */
inline constexpr int32_t kCcittWhiteRowBuffer[4] = {0, 0, -1, -1};
inline constexpr const int32_t* kCcittWhiteRow = kCcittWhiteRowBuffer + 2;

/* Values a row buffer of the given width holds: two per run, one run per two columns. */
inline int32_t ccittRowCapacity(int32_t columns) {
    return columns <= 0 ? 0 : int32_t(2 * ((int64_t(columns) + 1) / 2));
}

/* ---- kernels ---- */

/* Decodes one G3 row into row (room for ccittRowCapacity(columns) + 2 values).  The first call
 * on a fresh state skips the leading EOL (unless noEol).  Returns 0 with a row, RIO_EOP at the
 * end of the page, RIO_ERR_EOF, RIO_ERR_COLUMNS (a run past the last column) or RIO_ERR_DATA
 * (an invalid code).  *warning receives RIO_ERR_DATA when a truncated row lost a dangling run
 * start, else is left alone. */
int ccittDecodeG3(CcittState* st, CcittInput* in, int32_t columns, int32_t* row, int* warning);

/* Decodes one G4 row into row against the reference row ref (a valid run list).  Returns 0,
 * RIO_EOP at the end of the page, RIO_ERR_EOF, RIO_ERR_DATA or RIO_ERR_EXTENSION. */
int ccittDecodeG4(CcittState* st, CcittInput* in, int32_t columns, const int32_t* ref,
                  int32_t* row);

/* Encodes one row.  The row is first made a valid run list of the width in place (runs
 * clipped to the columns, empty runs dropped, touching or overlapping runs joined), so the
 * coded picture and the next row's reference agree.  leadingEol: the G3 image's first row,
 * which begins with an EOL. */
void ccittEncodeG3(CcittState* st, CcittOutput* out, int32_t columns, int32_t* row, int leadingEol);
void ccittEncodeG4(CcittState* st, CcittOutput* out, int32_t columns, const int32_t* ref,
                   int32_t* row);

/* Segment ends: G3 RTC (five more EOLs) or G4 EOFB (two EOLs), then the partial word,
 * zero-filled, written whole.  The saved accumulator is left as it was. */
void ccittEncodeG3Rtc(CcittState* st, CcittOutput* out);
void ccittEncodeG4Eofb(CcittState* st, CcittOutput* out);

/* Makes row a valid run list of the width, in place (see ccittEncodeG3); it reads at most
 * ccittRowCapacity(columns) + 2 values.  Returns 1 when it changed anything. */
int ccittNormaliseRow(int32_t* row, int32_t columns);

/* ---- rio operations over the RCB ---- */

int rioReadG3Row(RCB* rcb);
int rioWriteG3Row(RCB* rcb);
int rioWriteG3Rtc(RCB* rcb);
int rioReadG4Row(RCB* rcb);
int rioWriteG4Row(RCB* rcb);
int rioWriteG4Eofb(RCB* rcb);
int rioCheckRowCount(RCB* rcb);

/* A G4 page whose header announced its rows (DI, MMR, Intergraph).  Reading: RIO_EOP after the
 * announced rows, never looking past them, else rioReadG4Row.  Writing: rows beyond the
 * announced ones are left out (warning -15), a failed output is -8.  The finish codes the rows
 * never given as white rows, so the page reads back whole (the close warns -15), then the EOFB. */
int rioReadG4PageRow(RCB* rcb);
int rioWriteG4PageRow(RCB* rcb);
int rioFinishG4Page(RCB* rcb);

/* Driver init shared by the CCITT-coded formats: a reading and/or writing state for the
 * directions in which the RCB uses format; RIO_ERR_MEMORY (recorded) when the heap is out. */
int ccittInitStates(RCB* rcb, int format);

#endif
