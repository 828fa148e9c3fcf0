/*
 * tiles.cpp - the reader of tiled, segmented pictures and the writers' band (tiles.h).
 *
 *   rioTileReaderAlloc, rioTileAddSegments, rioTileReaderStart, rioTileReaderRow,
 *   rioTileReaderFree, rioMakeTileReader, rioDropTileReader, rioReadTiledRow, rioBandAlloc,
 *   rioBandFree, rioBandAdd, rioBandClear, rioBandCodeG4Row, rioBandWriterRows,
 *   rioBandWriterRow, rioBandWriterFlush, rioInitTiled, rioCloseTiled
 *
 * Every segment restarts its column's decoder: a fresh bit reader, a white reference row for
 * G4, and for G3 a leading EOL skipped when one is there.  A segment's window ends with its
 * byte count; the decoders stop at the rows wanted and never look at what follows them, so a
 * segment whose data ends right after its last code reads whole.
 */
#include "tiles.h"

#include <cstring>

// Tile t owns segments first[t] up to first[t + 1], so the table needs one entry more than there
// are tiles: 3 across and 2 down take 7. When an allocation fails, whatever was obtained stays in
// r for rioTileReaderFree.
int rioTileReaderAlloc(RioTileReader* r, int32_t across, int32_t down, int32_t tileHeight) {
    const int64_t tiles = int64_t(across) * down;
    r->across = across;
    r->down = down;
    r->tileHeight = tileHeight;
    // No band entered yet; enterBand increments before use, so the first row lands in band 0.
    r->band = -1;
    r->first = static_cast<int32_t*>(rioAllocZeroed(size_t(tiles + 1) * sizeof(int32_t)));
    r->columns =
        static_cast<RioTileColumn*>(rioAllocZeroed(size_t(across) * sizeof(RioTileColumn)));
    return r->first && r->columns ? RIO_OK : RIO_ERR_MEMORY;
}

// Returns the first of n zeroed segments at the end of the list, or null when n is not positive,
// the limit would be passed or memory runs out. Growing may move the array, so a pointer from an
// earlier call must not be used after this one; indexes stay good.
RioSegment* rioTileAddSegments(RioTileReader* r, int64_t n, int64_t limit) {
    const int64_t want = int64_t(r->segmentCount) + n;
    if (n <= 0 || want > limit || want > INT32_MAX / int64_t(sizeof(RioSegment))) return nullptr;
    if (want > r->segmentRoom) {
        // Room at least doubles, to keep repeated small additions cheap: a full list of 100 asked
        // for one more grows to 200. Capping at limit cannot cut below want, which was checked
        // against it above.
        int64_t room = want > 2 * int64_t(r->segmentRoom) ? want : 2 * int64_t(r->segmentRoom);
        if (room > limit) room = limit;
        void* m = heapReAlloc(rastHeap, r->segments, size_t(room) * sizeof(RioSegment));
        if (!m) return nullptr;
        r->segments = static_cast<RioSegment*>(m);
        r->segmentRoom = int32_t(room);
    }
    RioSegment* s = r->segments + r->segmentCount;
    std::memset(s, 0, size_t(n) * sizeof(RioSegment));
    r->segmentCount = int32_t(want);
    return s;
}

// Needs the column widths filled in. A failure part way leaves the buffers made so far in their
// columns, for rioTileReaderFree to release.
int rioTileReaderStart(RCB* rcb, RioTileReader* r) {
    /* a file's sizes must not make the columns allocate what no row buffer would hold */
    if (rcb->columns > RIO_MAX_ROW_COLUMNS) return RIO_ERR_COLUMNS;
    for (int32_t j = 0; j < r->across; ++j)
        if (r->columns[j].width > RIO_MAX_ROW_COLUMNS) return RIO_ERR_COLUMNS;
    // Each picture row takes one row from every column in turn, so each column reads through a
    // substream of its own.
    if (!rioStreamSetSubstreams(rcb->input, r->across, 512)) return RIO_ERR_IO;
    int32_t widest = 0;
    for (int32_t j = 0; j < r->across; ++j) {
        RioTileColumn& c = r->columns[j];
        const int64_t bytes = rioRowBufferBytes(c.width);
        c.current = rioNewRowBuffer(bytes);
        c.previous = rioNewRowBuffer(bytes);
        c.codec = ccittAllocState();
        if (!c.current || !c.previous || !c.codec) return RIO_ERR_MEMORY;
        if (c.width > widest) widest = c.width;
    }
    // One buffer serves all columns, since a raw row is turned into runs before the next column is
    // read; hence the widest column sets its size.
    r->raw = static_cast<uint8_t*>(rioAlloc(size_t(widest) / 8 + 8));
    return r->raw ? RIO_OK : RIO_ERR_MEMORY;
}

void rioTileReaderFree(RioTileReader* r) {
    if (!r) return;
    if (r->columns) {
        for (int32_t j = 0; j < r->across; ++j) {
            RioTileColumn& c = r->columns[j];
            rioFreeRowBuffer(c.current);
            rioFreeRowBuffer(c.previous);
            rioFree(c.codec);
        }
    }
    rioFree(r->columns);
    rioFree(r->first);
    rioFree(r->segments);
    rioFree(r->raw);
    std::memset(r, 0, sizeof *r);
}

namespace {

/* Makes segment i the column's current one: its window and a restarted decoder. */
int startSegment(RCB* rcb, const RioTileReader* r, RioTileColumn& c, int32_t i) {
    const RioSegment& seg = r->segments[i];
    c.coding = seg.coding;
    c.rowsLeft = seg.rows;
    c.fresh = 1;
    // A white segment has no data to read, so neither decoder nor window is set up.
    if (seg.coding == RIO_SEG_WHITE) return RIO_OK;
    if (seg.coding == RIO_SEG_UNKNOWN) return RIO_ERR_NOT_IMPLEMENTED;
    const bool coded = seg.coding == RIO_SEG_G3 || seg.coding == RIO_SEG_G4;
    ccittRestartRead(c.codec);
    if (seg.coding == RIO_SEG_G3) {
        int eol = 0;
        if (rioStartsWithEol(rcb->input, seg.offset, seg.length, 0, &eol) != RIO_OK)
            return RIO_ERR_IO;
        if (eol) c.codec->primed = 0;
    }
    return rioOpenWindow(&c.window, rcb->input, seg.offset, seg.length, 0, coded);
}

/* One row of the column's tile into its current row buffer. */
int tileRow(RCB* rcb, RioTileReader* r, RioTileColumn& c) {
    // A loop rather than a test, so that segments of zero rows are passed over. With two segments
    // of 8 rows in a tile, the ninth row finds rowsLeft at 0 and starts the second.
    while (c.rowsLeft <= 0) {
        if (c.next >= c.end) return RIO_ERR_EOF; /* the tile's segments ended before its band */
        int s = startSegment(rcb, r, c, c.next++);
        if (s != RIO_OK) return s;
    }
    if (c.rowsLeft != RIO_SEG_WHOLE) c.rowsLeft--;
    // After the swap in rioTileReaderRow, previous holds the row above, which at a segment's start
    // belongs to other data; the white row stands in for it there.
    const int32_t* ref = c.fresh ? kCcittWhiteRow : c.previous;
    c.fresh = 0;
    int s = RIO_OK, warning = 0;
    switch (c.coding) {
    case RIO_SEG_WHITE:
        // Returns before the window sync below, because startSegment opened no window for this
        // segment.
        c.current[0] = c.current[1] = -1;
        return RIO_OK;
    case RIO_SEG_RAW: {
        // Raw rows fill whole bytes: a width of 20 takes 3.
        const int32_t n = (c.width + 7) / 8;
        if (rioWindowRead(&c.window, r->raw, n) < n) s = RIO_ERR_EOF;
        if (s == RIO_OK) rioBitsToRuns(r->raw, c.width, c.current);
        break;
    }
    case RIO_SEG_G3:
        s = ccittDecodeG3(c.codec, &c.window.in, c.width, c.current, &warning);
        if (warning) rioWarn(rcb, warning);
        break;
    default:
        s = ccittDecodeG4(c.codec, &c.window.in, c.width, ref, c.current);
        break;
    }
    rioWindowSync(&c.window);
    return s == RIO_EOP ? RIO_ERR_EOF : s; /* a segment's end code before its rows */
}

/* Moves every column to the first segment of its tile in the next band. */
int enterBand(RioTileReader* r) {
    if (++r->band >= r->down) return RIO_ERR_EOF;
    r->rowInBand = 0;
    for (int32_t j = 0; j < r->across; ++j) {
        RioTileColumn& c = r->columns[j];
        // Tiles are numbered row by row: with 3 across, column 2 of band 1 is tile 5, and its
        // segments run from first[5] to first[6] - 1.
        const int64_t t = int64_t(r->band) * r->across + j;
        c.next = r->first[t];
        c.end = r->first[t + 1];
        // Drops rows left over from the band above, so tileRow must start the new tile's first
        // segment.
        c.rowsLeft = 0;
    }
    return RIO_OK;
}

} // namespace

int rioTileReaderRow(RCB* rcb, RioTileReader* r) {
    if (r->band < 0 || r->rowInBand >= r->tileHeight) {
        int s = enterBand(r);
        if (s != RIO_OK) return s;
    }
    r->rowInBand++;
    int32_t* row = rcb->current;
    // Starts as an empty row; last then follows the end of the runs as each column adds its own at
    // its left edge.
    row[0] = row[1] = -1;
    int32_t* last = row;
    for (int32_t j = 0; j < r->across; ++j) {
        RioTileColumn& c = r->columns[j];
        if (!rioStreamSelectSubstream(rcb->input, j)) return RIO_ERR_IO;
        int s = tileRow(rcb, r, c);
        if (s != RIO_OK) return s;
        last = rioAppendRuns(last, c.current, c.left, rcb->columns);
        // Swapped only after the runs were appended: this row becomes the next one's reference,
        // and the older buffer is overwritten.
        int32_t* t = c.current;
        c.current = c.previous;
        c.previous = t;
    }
    return RIO_OK;
}

int rioMakeTileReader(RCB* rcb, int slot) {
    // A reader already in the slot is kept, so repeated calls are harmless.
    if (rcb->driverState[slot]) return RIO_OK;
    void* r = rioAllocZeroed(sizeof(RioTileReader));
    if (!r) return rioRecord(rcb, RIO_ERR_MEMORY);
    rcb->driverState[slot] = r;
    return RIO_OK;
}

bool rioDropTileReader(RCB* rcb, int slot) {
    RioTileReader* r = static_cast<RioTileReader*>(rcb->driverState[slot]);
    if (!r) return false;
    rioTileReaderFree(r);
    rioFree(r);
    rcb->driverState[slot] = nullptr;
    return true;
}

// The row limit is checked against rowsRead, which is not advanced here. A reader without columns
// has not been set up and gives an internal error.
int rioReadTiledRow(RCB* rcb, int slot) {
    if (!rcb) return RIO_ERR_RCB;
    RioTileReader* r = static_cast<RioTileReader*>(rcb->driverState[slot]);
    if (!r || !r->columns || !rcb->current) return rioRecord(rcb, RIO_ERR_INTERNAL);
    if (rcb->rowsRead >= rcb->rows) return rioRecord(rcb, RIO_EOP);
    int s = rioTileReaderRow(rcb, r);
    return s == RIO_OK ? RIO_OK : rioRecord(rcb, s);
}

/* ---- the writers' band ---- */

int rioBandAlloc(RioBand* b, int32_t columns, int32_t height) {
    b->columns = columns;
    b->bytesPerRow = int32_t((int64_t(columns) + 7) / 8);
    b->height = height;
    b->rows = 0;
    b->bits = static_cast<uint8_t*>(rioAllocZeroed(size_t(b->bytesPerRow) * size_t(height) + 8));
    return b->bits ? RIO_OK : RIO_ERR_MEMORY;
}

void rioBandFree(RioBand* b) {
    rioFree(b->bits);
    b->bits = nullptr;
}

// The band must have a free row; rioBandWriterRow sees to that by coding and clearing it once
// full.
void rioBandAdd(RioBand* b, const RCB* rcb) {
    rioRunsToBits(rcb->current, rioRowCapacity(rcb), b->columns,
                  b->bits + int64_t(b->rows) * b->bytesPerRow);
    b->rows++;
}

void rioBandClear(RioBand* b) {
    std::memset(b->bits, 0, size_t(b->bytesPerRow) * size_t(b->height));
    b->rows = 0;
}

// Left must be a multiple of 8, as the row is picked up at a whole byte: 256 starts at byte 32.
// Width is what is taken from the band, codeWidth what is coded. Cur receives the runs, ready to
// be the caller's next ref.
void rioBandCodeG4Row(const RioBand* b, int32_t r, int32_t left, int32_t width, int32_t codeWidth,
                      CcittState* codec, CcittOutput* out, int32_t* cur, const int32_t* ref) {
    rioBitsToRuns(b->bits + int64_t(r) * b->bytesPerRow + left / 8, width, cur);
    ccittEncodeG4(codec, out, codeWidth, ref, cur);
}

/* ---- the banded writers ---- */

int32_t rioBandWriterRows(const RioBandWriter* g, int32_t b) {
    // The last band may be short: 100 rows in bands of 32 give 32, 32, 32 and 4.
    const int64_t left = int64_t(g->rows) - int64_t(b) * g->bandHeight;
    return left < g->bandHeight ? int32_t(left) : g->bandHeight;
}

namespace {

int codeNextBand(RCB* rcb, RioBandWriter* g, RioCodeBand code, void* writer) {
    // While code runs, bandIndex still names the band being coded; index and rows change only
    // after it succeeds.
    if (int s = code(rcb, writer)) return s;
    g->bandIndex++;
    rioBandClear(&g->band);
    return RIO_OK;
}

} // namespace

int rioBandWriterRow(RCB* rcb, RioBandWriter* g, RioCodeBand code, void* writer) {
    if (!g->started || !rcb->current) return rioRecord(rcb, RIO_ERR_INTERNAL);
    // Rows beyond the announced count are dropped with a warning, not an error.
    if (g->rowsTaken >= g->rows) {
        rioWarn(rcb, RIO_ERR_ROWS);
        return RIO_OK;
    }
    rioBandAdd(&g->band, rcb);
    g->rowsTaken++;
    if (g->band.rows < rioBandWriterRows(g, g->bandIndex)) return RIO_OK;
    return rioRecord(rcb, codeNextBand(rcb, g, code, writer));
}

int rioBandWriterFlush(RCB* rcb, RioBandWriter* g, RioCodeBand code, void* writer) {
    if (!g->started) return rioFailed(rcb) ? rcb->status : rioRecord(rcb, RIO_ERR_INTERNAL);
    if (rioFailed(rcb)) return rcb->status;
    // Codes the bands that missing rows left open. With 4 bands of 32 and only 40 rows taken, band
    // 1 goes out with 8 rows filled and the rest zero, then bands 2 and 3 all zero.
    while (g->bandIndex < g->down)
        if (int s = codeNextBand(rcb, g, code, writer)) return rioRecord(rcb, s);
    return RIO_OK;
}

int rioInitTiled(RCB* rcb, const RioTiledDriver* d) {
    if (rcb->reading && d->isFormat(rcb->inputFormat)) {
        if (int s = rioMakeTileReader(rcb, d->readSlot)) return s;
    }
    if (rcb->writing && d->isFormat(rcb->outputFormat) && !rcb->driverState[d->writeSlot]) {
        void* w = rioAllocZeroed(d->writerSize);
        if (!w) return rioRecord(rcb, RIO_ERR_MEMORY);
        // The writer enters its slot only once initialised; a half-built one is released here, so
        // freeWriter must cope with that.
        if (int s = d->initWriter(rcb, w)) {
            d->freeWriter(w);
            return rioRecord(rcb, s);
        }
        rcb->driverState[d->writeSlot] = w;
    }
    return RIO_OK;
}

int rioCloseTiled(RCB* rcb, const RioTiledDriver* d) {
    void* w = rcb->driverState[d->writeSlot];
    // The drop stands left of the || so that it runs even when there is a writer; the other way
    // round, the reader would be kept.
    const bool had = rioDropTileReader(rcb, d->readSlot) || w;
    // Also called with null when there was no writer, which each driver's freeWriter has to
    // accept.
    d->freeWriter(w);
    rcb->driverState[d->writeSlot] = nullptr;
    if (had) rioCheckRowCount(rcb);
    return RIO_OK;
}
