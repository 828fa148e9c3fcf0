/*
 * window.cpp - reading at offsets, bounded windows over coded bytes, memory sinks (window.h).
 *
 *   rioFileSize, rioReadAt, rioOpenWindow, rioWindowByte, rioWindowRead, rioWindowSync,
 *   rioStartsWithEol, rioSinkOpen, rioSinkReset, rioSinkFree
 *
 * A window shows the decoder the part of the Stream's buffered bytes from its cursor that
 * belongs to the piece; its refill fills the Stream again while the piece goes on, then hands
 * out the trailer once (when asked for) and then nothing.  A sink doubles its block as the
 * coder drains it, up to its limit.
 */
#include "window.h"

#include <sys/stat.h>

#include <climits>
#include <cstring>

/* fstat where the stream has a descriptor, else the end found by seeking (memory streams);
 * the Stream then seeks the file again before its next fill. */
int64_t rioFileSize(Stream* s) {
    if (!s) return -1;
    FILE* f = s->temporary ? s->tempFile : s->file;
    if (!f) return -1;
    struct stat sb;
    int fd = fileno(f);
    if (fd >= 0 && fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode)) return int64_t(sb.st_size);
    if (fseek(f, 0, SEEK_END) != 0) return -1;
    long end = ftell(f);
    s->fileOffset = -1;
    return end < 0 ? -1 : int64_t(end);
}

int rioReadAt(Stream* s, int64_t offset, void* out, int n) {
    if (offset < 0 || offset > INT32_MAX) return RIO_ERR_IO;
    if (rioStreamSeek(s, int32_t(offset)) != RIO_SEEK_OK) return RIO_ERR_IO;
    return rioStreamRead(out, n, s) == n ? RIO_OK : RIO_ERR_IO;
}

namespace {

/* An EOL, a second EOL (together the end of a G4 page or a G3 RTC start) and zero fill. */
const uint8_t kTrailer[4] = {0x00, 0x10, 0x01, 0x00};

/* Shows the part of the Stream's buffered bytes from its cursor that belongs to the piece. */
int windowShow(RioWindow* w) {
    Stream* s = w->stream;
    int64_t cursorAt = int64_t(s->position) - (s->end - s->cursor);
    int64_t take = s->end - s->cursor;
    if (take > w->end - cursorAt) take = w->end - cursorAt;
    if (take < 0) take = 0;
    w->in.cursor = s->cursor;
    w->in.end = s->cursor + take;
    if (w->lsbFirst) rioReverseBytes(s->cursor, s->cursor + take);
    return int(take);
}

int windowRefill(CcittInput* in) {
    RioWindow* w = static_cast<RioWindow*>(in->context);
    Stream* s = w->stream;
    if (w->trailerGiven) return 0;
    if (in->cursor >= s->buffer && in->cursor <= s->end)
        s->cursor = const_cast<uint8_t*>(in->cursor);
    if (int64_t(s->position) < w->end && s->cursor == s->end && rioStreamFill(s) > 0)
        return windowShow(w);
    if (int64_t(s->position) < w->end) return 0; /* the file ends inside the piece */
    if (!w->trailer) return 0;
    w->trailerGiven = 1;
    in->cursor = kTrailer;
    in->end = kTrailer + sizeof kTrailer;
    return int(sizeof kTrailer);
}

} // namespace

int rioOpenWindow(RioWindow* w, Stream* s, int64_t offset, int64_t count, int lsbFirst,
                  int trailer) {
    w->stream = s;
    w->end = offset + (count < 0 ? 0 : count);
    w->lsbFirst = lsbFirst;
    w->trailer = trailer;
    w->trailerGiven = 0;
    w->in.refill = windowRefill;
    w->in.context = w;
    w->in.cursor = w->in.end = nullptr;
    if (offset < 0 || offset > INT32_MAX || rioStreamSeek(s, int32_t(offset)) != RIO_SEEK_OK)
        return RIO_ERR_IO;
    windowShow(w);
    return RIO_OK;
}

int rioWindowByte(RioWindow* w) {
    if (w->in.cursor == w->in.end && windowRefill(&w->in) <= 0) return -1;
    return *w->in.cursor++;
}

int32_t rioWindowRead(RioWindow* w, uint8_t* out, int32_t n) {
    int32_t done = 0;
    while (done < n) {
        if (w->in.cursor == w->in.end) {
            int b = rioWindowByte(w);
            if (b < 0) break;
            out[done++] = uint8_t(b);
            continue;
        }
        int64_t take = w->in.end - w->in.cursor;
        if (take > n - done) take = n - done;
        std::memcpy(out + done, w->in.cursor, size_t(take));
        w->in.cursor += take;
        done += int32_t(take);
    }
    return done;
}

void rioWindowSync(RioWindow* w) {
    if (!w->trailerGiven && w->in.cursor) w->stream->cursor = const_cast<uint8_t*>(w->in.cursor);
}

int rioStartsWithEol(Stream* s, int64_t offset, int64_t count, int lsbFirst, int* eol) {
    *eol = 0;
    if (count < 2) return RIO_OK;
    uint8_t b[2];
    if (rioReadAt(s, offset, b, 2) != RIO_OK) return RIO_ERR_IO;
    if (lsbFirst) rioReverseBytes(b, b + 2);
    *eol = ((b[0] << 8 | b[1]) >> 5) == 0;
    return RIO_OK;
}

/* ---- sinks ---- */

namespace {

/* Makes room for at least a word more: the block doubles, up to the limit. */
int sinkDrain(CcittOutput* out) {
    RioSink* k = static_cast<RioSink*>(out->context);
    const int64_t used = rioSinkSize(k);
    if (used + 4 > k->limit) {
        k->full = 1;
        return 0;
    }
    if (k->room - used >= 4) return 1;
    int64_t room = k->room < 4096 ? 4096 : 2 * k->room;
    if (room > k->limit + 8) room = k->limit + 8;
    uint8_t* d = static_cast<uint8_t*>(heapReAlloc(rastHeap, k->data, size_t(room)));
    if (!d) {
        k->failed = 1;
        return 0;
    }
    k->data = d;
    k->room = room;
    out->cursor = d + used;
    out->end = d + room;
    return 1;
}

} // namespace

void rioSinkOpen(RioSink* k, int64_t limit) {
    std::memset(k, 0, sizeof *k);
    k->limit = limit;
    k->out.drain = sinkDrain;
    k->out.context = k;
}

void rioSinkReset(RioSink* k) {
    k->out.cursor = k->data;
    k->out.end = k->data + k->room;
    k->full = 0;
    k->failed = 0;
}

void rioSinkFree(RioSink* k) {
    rioFree(k->data);
    rioSinkOpen(k, k->limit);
}
