/*
 * window.h - reading a file at offsets, bounded windows over coded bytes, and memory sinks
 * for the coders: what the drivers of strips, tiles and segments share.
 *
 * A window hands a decoder the bytes of one strip, tile or segment straight from the Stream
 * buffer (or from the current sub-stream's), refilling as the decoder asks and never passing
 * the piece's last byte, so that a decoder cannot run into the next piece.  Bytes stored least
 * significant bit first are reversed exactly once, as they come into view.  A CCITT window can
 * hand out an EOL pair after its last byte, so that a row ending with the piece (many writers
 * put no EOL there) still ends cleanly.
 *
 * A sink is a CcittOutput over growing memory: a driver whose piece must be measured before
 * it is placed (a tile whose byte count has a limit, a tile whose segment table precedes its
 * data) codes it there first.
 *
 * Offsets and counts from a file are untrusted: the callers bound them by rioFileSize.
 */
#ifndef ZELRAST_RIO_WINDOW_H
#define ZELRAST_RIO_WINDOW_H

#include "ccitt.h"
#include "rio_internal.h"

#include <cstdint>

/* Size of the file under an input Stream; -1 when it cannot be told. */
int64_t rioFileSize(Stream* s);
/* Reads n bytes at an absolute offset of a prepared input; 0, or -8 (seek or short read). */
int rioReadAt(Stream* s, int64_t offset, void* out, int n);

/* Bounded view of [offset, end) of the (current sub-)stream. */
struct RioWindow {
    CcittInput in;  /* cursor/end inside the Stream buffer, or inside the trailer */
    Stream* stream; /* the input (the sub-stream selected while a tile column reads) */
    int64_t end;    /* file offset one past the piece's last byte */
    int32_t lsbFirst;
    int32_t trailer; /* CCITT: an EOL pair is handed out once the piece's bytes end */
    int32_t trailerGiven;
};

/* Window over [offset, offset + count) of the (current sub-)stream; -8 when the seek fails.
 * trailer: hand out an EOL pair once the bytes end. */
int rioOpenWindow(RioWindow* w, Stream* s, int64_t offset, int64_t count, int lsbFirst,
                  int trailer);
/* Next byte of the window, or -1 at its end. */
int rioWindowByte(RioWindow* w);
/* Copies up to n bytes; fewer only at the window's end.  Returns the count. */
int32_t rioWindowRead(RioWindow* w, uint8_t* out, int32_t n);
/* Leaves the Stream's cursor where the window's is, so that a sub-stream switch keeps it. */
void rioWindowSync(RioWindow* w);

/* Whether the G3 piece at [offset, offset + count) begins with an EOL (its first 11 bits
 * zero), which the decoder's first-row path then skips; 0 or -8. */
int rioStartsWithEol(Stream* s, int64_t offset, int64_t count, int lsbFirst, int* eol);

/* Coded bytes collected in memory, up to limit bytes.  full: the limit was reached (what
 * came after it is dropped); failed: the heap had no room. */
struct RioSink {
    CcittOutput out;
    uint8_t* data;
    int64_t room;
    int64_t limit;
    int32_t full;
    int32_t failed;
};

/* An empty sink of the limit (nothing allocated until the first bytes come). */
void rioSinkOpen(RioSink* k, int64_t limit);
/* Empties the sink, keeping its memory. */
void rioSinkReset(RioSink* k);
/* Bytes collected. */
inline int64_t rioSinkSize(const RioSink* k) {
    return k->out.cursor - k->data;
}
/* Drops the bytes from position on (a coder's output taken back). */
inline void rioSinkCut(RioSink* k, int64_t position) {
    k->out.cursor = k->data + position;
}
void rioSinkFree(RioSink* k);

#endif
