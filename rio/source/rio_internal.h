/*
 * rio_internal.h - what the format drivers share with the core of the raster file library.
 *
 * A format driver is a RasterDriver record of eleven operations, each taking the RCB and
 * returning a rioStatus.  The core calls them in a fixed order: init, read header (input),
 * row buffers at every open; write header at the first row written; read row / write row per
 * row; finish (output) and close at rioClose.  Entries 6, 7 and 8 are reserved and never
 * called.  No entry is ever null: an operation a format lacks points to a named refusal.
 *
 * The table rioDrivers (drivers.cpp) is indexed by format code and checked at compile time.
 * A driver file defines its operations with external linkage, declared in drivers.h.
 */
#ifndef ZELRAST_RIO_INTERNAL_H
#define ZELRAST_RIO_INTERNAL_H

#include "rio.h"
#include "heap/privheap.h"
#include "heap/workheap.h" /* rastHeap */

#include <cstdint>

typedef int (*RioDriverOp)(RCB* rcb);

/* Named refusals and no-ops for table entries. */
int rioOpNotImplemented(RCB* rcb);       /* RIO_ERR_NOT_IMPLEMENTED, records nothing */
int rioOpRecordNotImplemented(RCB* rcb); /* RIO_ERR_NOT_IMPLEMENTED, recorded */
int rioOpNothing(RCB* rcb);              /* 0 */

/* The reserved entries have their values here, so that a table entry names only what its
 * driver does; leaving out any other operation is a compiler warning. */
struct RasterDriver {
    int32_t format;   /* its index in the table */
    const char* name; /* for messages */
    RioDriverOp init;
    RioDriverOp readHeader;
    RioDriverOp writeHeader;
    RioDriverOp rowBuffers;
    RioDriverOp readRow;
    RioDriverOp writeRow;
    RioDriverOp reserved6 = rioOpNotImplemented;
    RioDriverOp reserved7 = rioOpNotImplemented;
    RioDriverOp reserved8 = rioOpNothing;
    RioDriverOp finish;
    RioDriverOp close;
    /* The written file says in which bit order its codes are stored, so rioSetLsbFirst may
     * change it; a writer whose file cannot say so refuses that call. */
    int32_t recordsBitOrder = 0;
};

extern const RasterDriver rioDrivers[RIO_FMT_COUNT];

/* Records status as the RCB's sticky status when that is still 0; returns status. */
int rioRecord(RCB* rcb, int status);
/* The RCB has met a failure: a sticky status other than the end of a picture, which a
 * converter's reading side leaves there before its writing side finishes. */
inline bool rioFailed(const RCB* rcb) {
    return rcb->status != RIO_OK && rcb->status != RIO_EOP;
}
/* Records w as the RCB's sticky warning when that is still 0; returns w. */
int rioWarn(RCB* rcb, int w);

/* Blocks of rastHeap; null when it has no room (or does not exist). */
void* rioAlloc(size_t n);
void* rioAllocZeroed(size_t n);
void rioFree(void* block);

/* A reader makes its header info with rioCopyHeaderInfo, so that the core knows the block
 * is its own: freed when the open fails or for a converter, handed to the caller otherwise.
 * Codec states (readCodec, writeCodec) are freed by the core as single blocks; a codec that
 * hangs more memory on them frees that in its driver's close. */

/* Reads n input bytes, first from the look-ahead that detection kept (freed once used up),
 * then from the input Stream.  Returns the bytes copied; fewer than n only at the end. */
int rioReadInput(RCB* rcb, void* destination, int n);

/* Runs that fit in the RCB's row buffers: one per two columns, rounded up. */
int64_t rioRowCapacity(const RCB* rcb);

/* Widest row the library accepts: the row buffers stay below 256 MB. */
constexpr int64_t RIO_MAX_ROW_COLUMNS = int64_t(1) << 25;
/* Bytes of a row buffer for the columns: one run per two columns, the (0, 0) sentinel pair in
 * front and the end marker. */
inline int64_t rioRowBufferBytes(int64_t columns) {
    return 8 * ((columns + 1) / 2) + 16;
}
/* A row buffer of that many bytes from rastHeap, handed out behind its sentinel pair and
 * holding an empty row; null when there is no room.  rioFreeRowBuffer (safe on null) frees it. */
int32_t* rioNewRowBuffer(int64_t bytes);
void rioFreeRowBuffer(int32_t* row);

/* Packed row <-> run list.  A packed row holds pixel x in bit 7 - x % 8 of byte x / 8, 1 black.
 * rioBitsToRuns writes the runs of bits [0, columns), at most one per two columns, and the
 * end marker.  rioRunsToBits ORs the runs' bits into a row (clear it first), each run clipped
 * to [0, columns); the walk ends at the end marker, at the first run that starts at or beyond
 * columns, or after room runs, so a row whose caller left out the end marker stays inside
 * its buffer. */
void rioBitsToRuns(const uint8_t* bits, int32_t columns, int32_t* runs);
void rioRunsToBits(const int32_t* runs, int64_t room, int32_t columns, uint8_t* bits);

/* Appends a row of a tile (or any piece of a row) to the row being assembled, every run shifted
 * by offset: behind the run whose end `last` points at (or at the end marker of an empty row),
 * a run starting at or before that end joined to it, the rest cut at columns.  Pieces that are
 * valid run lists, appended left to right, give a valid run list of the columns, which fits
 * its row buffer.  Returns the new last end. */
int32_t* rioAppendRuns(int32_t* last, const int32_t* runs, int32_t offset, int32_t columns);

/* True when the RCB reads format f (as its input) or writes it (as its output). */
inline bool rioReadsFormat(const RCB* rcb, int f) {
    return rcb->reading && rcb->inputFormat == f;
}
inline bool rioWritesFormat(const RCB* rcb, int f) {
    return rcb->writing && rcb->outputFormat == f;
}

inline uint32_t rioGetBE16(const uint8_t* p) {
    return uint32_t(p[0]) << 8 | p[1];
}
inline uint32_t rioGetLE16(const uint8_t* p) {
    return uint32_t(p[1]) << 8 | p[0];
}
inline uint32_t rioGetBE32(const uint8_t* p) {
    return rioGetBE16(p) << 16 | rioGetBE16(p + 2);
}
inline uint32_t rioGetLE32(const uint8_t* p) {
    return rioGetLE16(p + 2) << 16 | rioGetLE16(p);
}
inline void rioPutBE16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void rioPutLE16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void rioPutBE32(uint8_t* p, uint32_t v) {
    rioPutBE16(p, v >> 16);
    rioPutBE16(p + 2, v);
}
inline void rioPutLE32(uint8_t* p, uint32_t v) {
    rioPutLE16(p, v);
    rioPutLE16(p + 2, v >> 16);
}

/* Every byte with its bit order reversed (bit 7 <-> bit 0, 6 <-> 1 ...): codes stored least
 * significant bit first are turned around once, on their way in or out. */
struct RioByteTable {
    uint8_t v[256];
};

constexpr RioByteTable rioMakeReversedBytes() {
    RioByteTable t{};
    for (int b = 0; b < 256; ++b)
        for (int i = 0; i < 8; ++i)
            if (b & (1 << i)) t.v[b] = uint8_t(t.v[b] | 0x80 >> i);
    return t;
}

inline constexpr RioByteTable rioReversedBytes = rioMakeReversedBytes();
static_assert(rioReversedBytes.v[0x01] == 0x80 && rioReversedBytes.v[0x0F] == 0xF0 &&
              rioReversedBytes.v[0xA5] == 0xA5 && rioReversedBytes.v[0x12] == 0x48);

inline uint8_t rioReverseByte(uint8_t b) {
    return rioReversedBytes.v[b];
}

inline void rioReverseBytes(uint8_t* p, const uint8_t* end) {
    for (; p < end; ++p)
        *p = rioReversedBytes.v[*p];
}

#endif
