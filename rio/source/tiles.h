/*
 * tiles.h - pictures cut into tiles of independently coded segments: the reader that C4 and
 * B4, the tagged container and FileNET IMG share, and the band of packed rows their writers
 * collect before they code it tile by tile.
 *
 * A picture is a grid of tiles, across by down, in row-major order (tile t = band x across +
 * column); a band is one row of tiles, tileHeight picture rows (the last band holds what
 * remains).  A tile is a list of segments, each a run of rows coded on its own: white (no
 * data), uncompressed rows of (width + 7) / 8 bytes, G3 one-dimensional or G4 rows, most
 * significant bit first.  A segment of RIO_SEG_WHOLE rows lasts for the rest of its band.
 *
 * The reader keeps one RioTileColumn per column of tiles: a sub-stream of the input, a window
 * over its current segment, its own row buffers and codec state.  A picture row is one row of
 * every column's tile, appended left to right with runs joined at the seams and cut at the
 * picture's width; each column's rows are its own reference rows.  Entering a band moves every
 * column to its tile's first segment; a segment that has given its rows hands over to the
 * next of its tile, and a tile whose segments run out before its band does ends the picture
 * with RIO_ERR_EOF.  Cost: one row decode per column per picture row; sub-streams read forward
 * and are repositioned only at segment starts.
 */
#ifndef ZELRAST_RIO_TILES_H
#define ZELRAST_RIO_TILES_H

#include "ccitt.h"
#include "rio_internal.h"
#include "window.h"

#include <climits>
#include <cstdint>

/* Segment codings; a segment of a coding the reader does not know ends the picture with
 * RIO_ERR_NOT_IMPLEMENTED when it is reached, after the rows before it. */
enum : int32_t {
    RIO_SEG_WHITE = 0,
    RIO_SEG_RAW = 1,
    RIO_SEG_G3 = 2,
    RIO_SEG_G4 = 3,
    RIO_SEG_UNKNOWN = 4
};
/* Rows of a segment that lasts as long as its band. */
constexpr int32_t RIO_SEG_WHOLE = INT32_MAX;

struct RioSegment {
    int64_t offset; /* file offset of its first byte */
    int64_t length; /* bytes; the window never reads past them */
    int32_t rows;
    int32_t coding;
};

struct RioTileColumn {
    RioWindow window;
    int32_t* current; /* row buffers of width columns, behind their sentinel pairs */
    int32_t* previous;
    CcittState* codec;
    int32_t left;     /* first picture column it covers */
    int32_t width;    /* columns its tiles are coded in (may pass the picture's width) */
    int32_t next;     /* the segment after the current one */
    int32_t end;      /* one past the last segment of its tile */
    int32_t coding;   /* of the current segment */
    int32_t rowsLeft; /* rows the current segment still holds */
    int32_t fresh;    /* the next row is its segment's first: coded against white */
};

struct RioTileReader {
    int32_t across, down, tileHeight;
    int32_t* first;       /* per tile its first segment; first[across x down] = segmentCount */
    RioSegment* segments; /* every tile's segments, tile after tile */
    int32_t segmentCount;
    int32_t segmentRoom;
    RioTileColumn* columns;
    uint8_t* raw; /* one uncompressed row of the widest column */
    int32_t band; /* -1 before the first row */
    int32_t rowInBand;
};

/* The grid's tables: first (one entry per tile and one more) and the columns, zeroed; the
 * driver then sets every column's left and width and adds the segments.  0 or -3. */
int rioTileReaderAlloc(RioTileReader* r, int32_t across, int32_t down, int32_t tileHeight);
/* Room for n more segments at the end of the list, zeroed and counted in; null for n = 0, when
 * the heap has no room or when the list would pass limit segments (the caller's bound from the
 * file's size). */
RioSegment* rioTileAddSegments(RioTileReader* r, int64_t n, int64_t limit);
/* Splits the input into one sub-stream per column and gives every column its row buffers and
 * codec state.  0, -14 (a picture or a tile wider than a row buffer holds), -8 (the split) or
 * -3. */
int rioTileReaderStart(RCB* rcb, RioTileReader* r);
/* The next picture row into the RCB's current row buffer; 0 or a status (not recorded). */
int rioTileReaderRow(RCB* rcb, RioTileReader* r);
/* Frees everything the reader holds; safe on a zeroed or partly built reader, and on null. */
void rioTileReaderFree(RioTileReader* r);
/* A new, empty reader in the RCB's driver slot unless it holds one already (a converter runs
 * init once per side); 0 or -3 (recorded). */
int rioMakeTileReader(RCB* rcb, int slot);
/* Frees the reader in the slot and empties it; true when there was one. */
bool rioDropTileReader(RCB* rcb, int slot);
/* The read-row operation of a driver whose reader lives in the RCB's driver slot: RIO_EOP after
 * the announced rows, else the next row; the status recorded. */
int rioReadTiledRow(RCB* rcb, int slot);

/* Rows collected for coding, packed (pixel x in bit 7 - x % 8 of byte x / 8, 1 black). */
struct RioBand {
    uint8_t* bits;
    int32_t columns;
    int32_t bytesPerRow;
    int32_t height; /* rows it can hold */
    int32_t rows;   /* rows collected */
};

/* 0 or -3. */
int rioBandAlloc(RioBand* b, int32_t columns, int32_t height);
void rioBandFree(RioBand* b);
/* Packs the RCB's current row as the band's next row (the caller checks there is room). */
void rioBandAdd(RioBand* b, const RCB* rcb);
/* White again, no rows collected. */
void rioBandClear(RioBand* b);
/* Codes band row r, columns [left, left + width) (left a multiple of 8), as a row of codeWidth
 * columns against ref, into out; the runs are left in cur, the next row's reference. */
void rioBandCodeG4Row(const RioBand* b, int32_t r, int32_t left, int32_t width, int32_t codeWidth,
                      CcittState* codec, CcittOutput* out, int32_t* cur, const int32_t* ref);

/* What the banded writers (C4 and B4, FileNET) share: the grid, the band being collected and
 * how far they are.  The driver's codeBand codes the band of bandIndex tile by tile and writes
 * it; the core then moves to the next band. */
struct RioBandWriter {
    RioBand band;
    int32_t columns, rows, bandHeight;
    int32_t across, down, count;
    int32_t bandIndex; /* the band being collected */
    int32_t rowsTaken;
    int32_t started; /* the header is written */
};
typedef int (*RioCodeBand)(RCB* rcb, void* writer);

/* Rows of band b: bandHeight, the last band what remains. */
int32_t rioBandWriterRows(const RioBandWriter* g, int32_t b);
/* The write-row operation: rows beyond the announced ones have no tiles and are left out
 * (warning -15); a full band is coded.  0 or a status (recorded). */
int rioBandWriterRow(RCB* rcb, RioBandWriter* g, RioCodeBand code, void* writer);
/* The finish's first step: nothing more goes into a failed file; else the band in progress and
 * every band never reached are coded, white where no rows came (the close warns).  0 when the
 * driver may write its tables, else a status (recorded). */
int rioBandWriterFlush(RCB* rcb, RioBandWriter* g, RioCodeBand code, void* writer);

/* Init and close of a tiled format whose reading side is the tile reader and whose writing
 * side keeps a writer record of its own, each in its driver slot. */
struct RioTiledDriver {
    bool (*isFormat)(int format);
    int readSlot, writeSlot;
    size_t writerSize;
    int (*initWriter)(RCB* rcb, void* writer); /* 0 or a status; not recorded */
    void (*freeWriter)(void* writer);          /* safe on a partly built writer and on null */
};
/* A reader for a reading side, a writer for a writing side, each unless there is one already
 * (a converter runs init once per side); a failed writer init leaves none.  0 or a status
 * (recorded). */
int rioInitTiled(RCB* rcb, const RioTiledDriver* d);
/* Frees both sides' states (close may run once per side of a converter), then the row-count
 * warning. */
int rioCloseTiled(RCB* rcb, const RioTiledDriver* d);

#endif
