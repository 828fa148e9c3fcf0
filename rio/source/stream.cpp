/*
 * stream.cpp - the buffered byte stream under every format driver.
 *
 *   rioOpenStream, rioCloseStream, rioStreamRead, rioStreamWrite, rioStreamFill,
 *   rioStreamFlush, rioStreamPrepareSeek, rioStreamSeek, rioStreamTell,
 *   rioStreamSetSubstreams, rioStreamSetSubstreamOffset, rioStreamSelectSubstream,
 *   rioStreamReverseBits, rioStreamLimitReversal, rioStreamReverseAll, rioStreamSetWriter,
 *   rioStreamCopy, rioStreamDrain
 *
 * A 16 KB buffer sits in front of the caller's FILE*.  Input keeps the file bytes
 * [position - (end - buffer), position) so that a seek landing inside them costs no I/O; the
 * fill seeks the file only when a seek or a sub-stream switch moved the position away from
 * where the file stands (fileOffset).  Output collects bytes and hands them to the output
 * function (fwrite on the caller's file unless replaced) a buffer-full at a time.
 *
 * An input or output that cannot seek (a pipe) is made seekable by copying it to a temporary
 * file (mkstemp) which stands in for it until rioCloseStream; output collected there reaches
 * the caller's file at close.  Split buffers (sub-streams) let tiled readers keep one buffer
 * and file position per tile column.
 */
#include "rio_internal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

size_t streamFwrite(const void* bytes, size_t size, size_t count, void* handle) {
    return fwrite(bytes, size, count, static_cast<FILE*>(handle));
}

FILE* streamSource(const Stream* s) {
    return s->temporary ? s->tempFile : s->file;
}

/* Closes and removes the temporary file and forgets it. */
void streamDropTemporary(Stream* s) {
    if (s->tempFile) fclose(s->tempFile);
    if (s->tempName[0]) remove(s->tempName);
    s->tempFile = nullptr;
    s->tempName[0] = 0;
    s->temporary = 0;
}

/* Creates the temporary file "w+b" under TMPDIR (or /tmp); 1 on success. */
int streamMakeTemporary(Stream* s) {
    const char* dir = getenv("TMPDIR");
    if (!dir || !*dir || strlen(dir) > sizeof(s->tempName) - 16) dir = "/tmp";
    snprintf(s->tempName, sizeof(s->tempName), "%s/zelrioXXXXXX", dir);
    int fd = mkstemp(s->tempName);
    if (fd < 0) {
        s->tempName[0] = 0;
        return 0;
    }
    s->tempFile = fdopen(fd, "w+b");
    if (!s->tempFile) {
        close(fd);
        remove(s->tempName);
        s->tempName[0] = 0;
        return 0;
    }
    s->temporary = 1;
    return 1;
}

/* Copies the valid buffered bytes and the rest of the caller's input to the temporary file,
 * then refills from offset 0 of the copy.  0 ok, RIO_SEEK_COPY_FAILED otherwise. */
int streamCopyInputToTemporary(Stream* s) {
    int32_t held = s->position; /* the buffer holds file offsets [0, position) */
    int64_t total = held;
    bool good = fwrite(s->buffer, 1, size_t(held), s->tempFile) == size_t(held);
    uint8_t chunk[RIO_STREAM_BUFFER];
    while (good) {
        size_t n = fread(chunk, 1, sizeof chunk, s->file);
        if (n == 0) break;
        good = fwrite(chunk, 1, n, s->tempFile) == n;
        total += int64_t(n);
        if (total > INT32_MAX) good = false; /* offsets are 32-bit */
    }
    if (good) good = fflush(s->tempFile) == 0;
    if (!good) {
        streamDropTemporary(s);
        return RIO_SEEK_COPY_FAILED;
    }
    rewind(s->tempFile);
    s->position = s->fileOffset = 0;
    int64_t want = total < s->bufferLength ? total : s->bufferLength;
    if (rioStreamFill(s) != want) {
        streamDropTemporary(s);
        return RIO_SEEK_COPY_FAILED;
    }
    return RIO_SEEK_OK;
}

} // namespace

/* A new Stream over the caller's file: input when mode begins with 'r', output otherwise.
 * Null when the file or mode is missing or rastHeap has no room.  The file stays the
 * caller's: rioCloseStream never closes it. */
Stream* rioOpenStream(FILE* file, const char* mode) {
    if (!file || !mode) return nullptr;
    Stream* s = static_cast<Stream*>(rioAllocZeroed(sizeof(Stream)));
    if (!s) return nullptr;
    s->storage = static_cast<uint8_t*>(rioAlloc(RIO_STREAM_BUFFER));
    if (!s->storage) {
        rioFree(s);
        return nullptr;
    }
    s->buffer = s->storage;
    s->file = file;
    s->mode = mode[0] == 'r' ? 0 : 1;
    s->ok = 1;
    s->reverseAll = 1;
    s->bufferLength = RIO_STREAM_BUFFER;
    s->end = s->buffer + RIO_STREAM_BUFFER;
    s->cursor = s->mode == 0 ? s->end : s->buffer;
    if (s->mode == 1) {
        s->writer = streamFwrite;
        s->writerHandle = file;
    }
    return s;
}

/* Flushes an output (through a temporary file to the caller's file when one stands in),
 * removes any temporary file and frees everything.  Returns the ok flag: 1 when every write
 * completed, the caller's own stdio buffer included. */
int rioCloseStream(Stream* s) {
    if (!s) return 0;
    if (s->mode == 1) {
        rioStreamFlush(s);
        if (s->temporary) {
            rewind(s->tempFile);
            for (;;) {
                size_t n = fread(s->buffer, 1, size_t(s->bufferLength), s->tempFile);
                if (n == 0) break;
                if (s->writer(s->buffer, 1, n, s->writerHandle) != n) s->ok = 0;
                s->written = 1;
            }
            if (ferror(s->tempFile)) s->ok = 0;
        }
        if (s->writer == streamFwrite && fflush(s->file) != 0) s->ok = 0;
    }
    if (s->temporary) streamDropTemporary(s);
    int ok = s->ok;
    rioFree(s->storage);
    rioFree(s->parts);
    rioFree(s);
    return ok;
}

/* Input: the next buffer-full, read at the Stream's position (seeking the file first when
 * it stands elsewhere).  Returns the bytes read; 0 at the end, on a failed seek or for an
 * output. */
int rioStreamFill(Stream* s) {
    if (!s || s->mode != 0) return 0;
    FILE* f = streamSource(s);
    if (s->fileOffset != s->position) {
        if (fseek(f, s->position, SEEK_SET) != 0) return 0;
        s->fileOffset = s->position;
    }
    size_t n = fread(s->buffer, 1, size_t(s->bufferLength), f);
    if (int64_t(s->position) + int64_t(n) > INT32_MAX) n = size_t(INT32_MAX - s->position);
    s->cursor = s->buffer;
    s->end = s->buffer + n;
    s->position += int32_t(n);
    s->fileOffset += int32_t(n);
    return int(n);
}

/* Output: hands the buffered bytes on; a short write clears ok for good.  Returns the
 * count written. */
int rioStreamFlush(Stream* s) {
    if (!s || s->mode != 1) return 0;
    size_t n = size_t(s->cursor - s->buffer);
    if (n == 0) return 0;
    size_t w;
    if (s->temporary) {
        w = fwrite(s->buffer, 1, n, s->tempFile);
    } else {
        w = s->writer(s->buffer, 1, n, s->writerHandle);
        s->written = 1;
    }
    if (w < n) s->ok = 0;
    if (w > n) w = n;
    s->cursor = s->buffer;
    s->position += int32_t(w);
    return int(w);
}

/* Copies up to n bytes from the cursor; fewer only at the end of the input. */
int rioStreamRead(void* destination, int n, Stream* s) {
    if (!s || !destination || n <= 0 || s->mode != 0) return 0;
    uint8_t* out = static_cast<uint8_t*>(destination);
    int done = 0;
    while (done < n) {
        int avail = int(s->end - s->cursor);
        if (avail == 0) {
            if (rioStreamFill(s) == 0) break;
            continue;
        }
        int take = avail < n - done ? avail : n - done;
        memcpy(out + done, s->cursor, size_t(take));
        s->cursor += take;
        done += take;
    }
    return done;
}

/* Takes n bytes into the buffer, flushing as it fills; stops when a flush writes nothing. */
int rioStreamWrite(const void* source, int n, Stream* s) {
    if (!s || !source || n <= 0 || s->mode != 1) return 0;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    int done = 0;
    while (done < n) {
        int room = int(s->end - s->cursor);
        if (room == 0) {
            if (rioStreamFlush(s) == 0) break;
            continue;
        }
        int take = room < n - done ? room : n - done;
        memcpy(s->cursor, in + done, size_t(take));
        s->cursor += take;
        done += take;
    }
    return done;
}

/* Absolute file offset of the cursor. */
int32_t rioStreamTell(Stream* s) {
    if (!s) return 0;
    if (s->mode == 0)
        return s->position - int32_t(s->end - s->buffer) + int32_t(s->cursor - s->buffer);
    return s->position + int32_t(s->cursor - s->buffer);
}

/* Makes seeking possible: 0 ok; 1 a terminal; 2 the start of an unseekable file is gone
 * already; 3 no temporary file; 4 copying to it failed.  Whether the start is gone is
 * decided from the Stream's own counts, since ftell on a pipe only reports failure. */
int rioStreamPrepareSeek(Stream* s) {
    if (!s) return RIO_SEEK_UNPREPARED;
    if (s->prepared) return RIO_SEEK_OK;
    if (isatty(fileno(s->file))) return RIO_SEEK_TERMINAL;
    if (fseek(s->file, 0, SEEK_CUR) == 0) {
        s->prepared = 1;
        return RIO_SEEK_OK;
    }
    clearerr(s->file);
    if (s->partCount > 0) return RIO_SEEK_CONSUMED;
    bool startGone = s->mode == 0 ? s->position - int32_t(s->end - s->buffer) > 0 : s->position > 0;
    if (startGone) return RIO_SEEK_CONSUMED;
    if (!streamMakeTemporary(s)) return RIO_SEEK_NO_TEMP;
    if (s->mode == 0) {
        int r = streamCopyInputToTemporary(s);
        if (r != RIO_SEEK_OK) return r;
    }
    s->prepared = 1;
    return RIO_SEEK_OK;
}

/* Moves the cursor to an absolute offset: 0 ok; 5 not prepared; 6 the file seek failed;
 * 7 the flush before an output seek was short. */
int rioStreamSeek(Stream* s, int32_t offset) {
    if (!s || !s->prepared) return RIO_SEEK_UNPREPARED;
    if (offset < 0) return RIO_SEEK_FAILED;
    if (s->mode == 0) {
        int32_t first = s->position - int32_t(s->end - s->buffer);
        if (offset >= first && offset < s->position) {
            s->cursor = s->buffer + (offset - first);
            return RIO_SEEK_OK;
        }
        s->position = offset;
        s->cursor = s->end = s->buffer; /* empty; the next fill seeks */
        if (fseek(streamSource(s), offset, SEEK_SET) != 0) return RIO_SEEK_FAILED;
        s->fileOffset = offset;
        return RIO_SEEK_OK;
    }
    size_t pending = size_t(s->cursor - s->buffer);
    if (size_t(rioStreamFlush(s)) < pending) return RIO_SEEK_FLUSH_FAILED;
    s->position = offset;
    FILE* f = s->temporary ? s->tempFile : s->file;
    return fseek(f, offset, SEEK_SET) != 0 ? RIO_SEEK_FAILED : RIO_SEEK_OK;
}

/* Splits the buffer into count sub-streams of at least minimum bytes each; 1 ok, 0 when
 * already split, for a count or size out of range, or out of memory.  The buffered input is
 * dropped: every sub-stream starts empty at offset 0. */
int rioStreamSetSubstreams(Stream* s, int count, int minimum) {
    if (!s || s->partCount > 0 || count <= 0 || count > 65536 || minimum < 0) return 0;
    int64_t length = s->bufferLength / count;
    uint8_t* storage = s->storage;
    if (length < minimum) {
        length = (int64_t(minimum) + 3) / 4 * 4;
        if (length * count > (int64_t(1) << 28)) return 0;
        storage = static_cast<uint8_t*>(rioAlloc(size_t(length * count)));
        if (!storage) return 0;
    }
    StreamPart* parts =
        static_cast<StreamPart*>(rioAllocZeroed(sizeof(StreamPart) * size_t(count)));
    if (!parts) {
        if (storage != s->storage) rioFree(storage);
        return 0;
    }
    if (storage != s->storage) rioFree(s->storage);
    s->storage = storage;
    for (int i = 0; i < count; ++i) {
        parts[i].buffer = storage + int64_t(i) * length;
        parts[i].cursor = parts[i].end = parts[i].buffer + length;
    }
    s->parts = parts;
    s->partCount = count;
    s->currentPart = 0;
    s->bufferLength = int32_t(length);
    s->buffer = parts[0].buffer;
    s->cursor = s->end = parts[0].end;
    s->position = 0;
    return 1;
}

/* Empties sub-stream index and makes its next fill start at offset; 1 ok, 0 for an index
 * outside 0 .. count - 1. */
int rioStreamSetSubstreamOffset(Stream* s, int index, int32_t offset) {
    if (!s || index < 0 || index >= s->partCount) return 0;
    StreamPart& p = s->parts[index];
    p.position = offset;
    p.cursor = p.end;
    if (index == s->currentPart) {
        s->cursor = s->end;
        s->position = offset;
    }
    return 1;
}

/* Saves the current sub-stream's cursor, end and position and loads those of index. */
int rioStreamSelectSubstream(Stream* s, int index) {
    if (!s || index < 0 || index >= s->partCount) return 0;
    StreamPart& cur = s->parts[s->currentPart];
    cur.buffer = s->buffer;
    cur.cursor = s->cursor;
    cur.end = s->end;
    cur.position = s->position;
    const StreamPart& next = s->parts[index];
    s->buffer = next.buffer;
    s->cursor = next.cursor;
    s->end = next.end;
    s->position = next.position;
    s->currentPart = index;
    return 1;
}

/* Reverses the bit order of the buffered bytes from the cursor to the end, or of no more
 * than the remaining reverse count when reversal is limited. */
void rioStreamReverseBits(Stream* s) {
    if (!s) return;
    int64_t n = s->end - s->cursor;
    if (!s->reverseAll) {
        if (n > s->reverseCount) n = s->reverseCount;
        s->reverseCount -= int32_t(n);
    }
    rioReverseBytes(s->cursor, s->cursor + n);
}

void rioStreamLimitReversal(Stream* s, int n) {
    if (!s) return;
    s->reverseAll = 0;
    s->reverseCount = n > 0 ? n : 0;
}

void rioStreamReverseAll(Stream* s) {
    if (s) s->reverseAll = 1;
}

/* Replaces the output function while nothing has gone through it; 1 replaced, 0 not. */
int rioStreamSetWriter(Stream* s, rioWriteFunc writer, void* handle) {
    if (!s || s->mode != 1 || s->written || !writer) return 0;
    s->writer = writer;
    s->writerHandle = handle;
    return 1;
}

/* Copies n bytes (n < 0: everything left) from the source's cursor to the destination:
 * 0 when n bytes were copied, -1 when the source ended first (always so for n < 0), 4 when
 * the destination took fewer bytes than offered. */
int rioStreamCopy(Stream* src, Stream* dst, int n) {
    if (!src || !dst) return -1;
    if (n == 0) return 0;
    if (n > 0 && src->cursor == src->end) rioStreamFill(src);
    for (;;) {
        int avail = int(src->end - src->cursor);
        if (avail == 0) return -1;
        int take = n < 0 || avail < n ? avail : n;
        if (rioStreamWrite(src->cursor, take, dst) != take) return 4;
        src->cursor += take;
        if (n > 0) {
            n -= take;
            if (n == 0) return 0;
        }
        if (rioStreamFill(src) == 0) return -1;
    }
}

/* Reads and discards the rest of the input. */
int rioStreamDrain(Stream* s) {
    if (!s || s->mode != 0) return 0;
    while (rioStreamFill(s) > 0) {
    }
    s->cursor = s->end;
    return 0;
}
