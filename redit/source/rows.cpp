/*
 * rows.cpp - row transfer between a host image and the current picture: REDIT_READ_ROW_BITS
 * and REDIT_WRITE_ROW_BITS.
 *
 * A row crosses as (columns + 31) / 32 packed words in the tile word order (pixel x in byte
 * x / 8 at bit 7 - x % 8, 1 black), so word k is exactly the row's word of tile column k and
 * moves without any per-pixel work.  Writing allocates a tile only where a word differs from
 * the uniform tile under it, so filling a mostly white drawing costs tiles only where ink is.
 * Both are state codes: they run without the work heap and in the safe state.  The rows of a
 * band written in order from its first row are held until the band is whole and then stored a
 * tile at a time.
 */
#include "reditstate.h"

#include <cstring>

/* The current picture and the record's row, or the refusal: 20 without a picture, 23 for a
 * null buffer or a row outside the picture.  The buffer's length is the caller's contract. */
static int32_t rowCheck(const aHandleRowBits* h, uint32_t* columns) {
    const TPicture* p = reditState.curPicture;
    if (!p) return REDIT_RES_NO_PICTURE;
    if (!h->words || h->row < 0 || (uint32_t)h->row >= p->rows) return REDIT_RES_BAD_VALUE;
    *columns = p->columns;
    return REDIT_OK;
}

/* Copies one row out; the bits after the last column come back 0. */
int32_t reditReadRowBits(void* handle) {
    const aHandleRowBits* h = static_cast<const aHandleRowBits*>(handle);
    uint32_t columns = 0;
    if (int32_t refused = rowCheck(h, &columns)) return refused;
    int32_t n = BitmapStringLength((int32_t)columns);
    FillBitmapString(h->words, n, 0);
    ReadBitmapStringTPicture(reditState.curPicture, (uint32_t)h->row, 0, columns - 1, nullptr,
                             h->words);
    if (columns % 32) h->words[n - 1] &= SwapBytes32(~0u << (32 - columns % 32));
    return REDIT_OK;
}

/* A picture being filled row after row from a band's first row: the rows of its band so far,
 * kept back from the picture so that the band goes into its tiles a tile at a time
 * (StoreBandTilesTPicture).  Each row's slots are split as it comes, so a tile that cannot be
 * had fails that row's call as before; no other code sees the picture before the rows are
 * stored (RasterEdit stores them first).  Only a call from outside the engine starts a fill.
 * The buffer stays until the engine is unloaded: given back after every fill, its free would
 * have the C allocator hand the heap's top back to the system, and the next activation would
 * fault every page of its tiles in again. */
static struct {
    uint32_t* words;   /* 32 rows of n words, then the band's colour and uniform words (n each),
                          from the process heap */
    size_t capacity;   /* words the buffer has room for */
    TPicture* picture; /* the picture being filled; null when no fill runs */
    uint32_t first;    /* the band's first row */
    uint32_t count;    /* rows held */
    int32_t n;         /* words a row */
} rowBand;

void reditDropRows(void) {
    memFree(rowBand.words);
    rowBand = {};
}

/* The band starting at row first becomes the one held, with no row yet. */
static void startBand(uint32_t first) {
    rowBand.first = first;
    rowBand.count = 0;
    uint32_t* colour = rowBand.words + (size_t)TILE_SIZE * rowBand.n;
    UniformWordsTPicture(rowBand.picture, first >> 5, colour, colour + rowBand.n, rowBand.n);
}

/* Stores the rows held and ends the fill: a whole band at once, fewer row by row (their slots
 * are split already, so neither way needs a tile). */
void reditFlushRows(void) {
    if (!rowBand.picture) return;
    if (rowBand.count == TILE_SIZE)
        StoreBandTilesTPicture(rowBand.picture, rowBand.first >> 5, rowBand.words, rowBand.n);
    else
        for (uint32_t i = 0; i < rowBand.count; i++)
            WriteBitmapStringTPicture(rowBand.picture, rowBand.first + i, 0,
                                      rowBand.words + (size_t)i * rowBand.n, rowBand.n);
    rowBand.picture = nullptr;
    rowBand.count = 0;
}

/* Rows wider than this are stored at once: the band's buffer stays below 9 MB. */
constexpr int32_t kHeldRowWords = 1 << 16;

/* Holds row y back when it continues the fill, or starts one (a band's first row of a picture
 * with a row after it, called from outside the engine).  false when the row is to be stored at
 * once: any fill running is ended then. */
static bool holdRow(TPicture* p, uint32_t y, int32_t n) {
    if (rowBand.picture == p && y == rowBand.first + rowBand.count) return true;
    reditFlushRows();
    if (y % TILE_SIZE || y + 1 >= p->rows || n > kHeldRowWords || reditState.reditDepth ||
        reditState.callbackDepth)
        return false;
    size_t need = (size_t)(TILE_SIZE + 2) * n;
    if (need > rowBand.capacity) {
        memFree(rowBand.words);
        rowBand.words = static_cast<uint32_t*>(memAlloc(need * sizeof(uint32_t)));
        rowBand.capacity = rowBand.words ? need : 0;
        if (!rowBand.words) return false; /* stored at once, which needs no buffer */
    }
    rowBand.picture = p;
    rowBand.n = n;
    startBand(y);
    return true;
}

/* Stores one row, without undo recording; 27 when a tile cannot be had (the words before it
 * are stored). */
int32_t reditWriteRowBits(void* handle) {
    const aHandleRowBits* h = static_cast<const aHandleRowBits*>(handle);
    uint32_t columns = 0;
    if (int32_t refused = rowCheck(h, &columns)) return refused;
    TPicture* p = reditState.curPicture;
    uint32_t y = (uint32_t)h->row;
    int32_t n = BitmapStringLength((int32_t)columns);
    if (!holdRow(p, y, n))
        return WriteBitmapStringTPicture(p, y, 0, h->words, n) ? REDIT_OK : REDIT_RES_MEMORY;
    uint32_t* colour = rowBand.words + (size_t)TILE_SIZE * n;
    int32_t split = SplitSlotsForBitmapStringTPicture(p, y, h->words, colour, colour + n, n);
    if (split < n) {
        reditFlushRows();
        WriteBitmapStringTPicture(p, y, 0, h->words, split);
        return REDIT_RES_MEMORY;
    }
    std::memcpy(rowBand.words + (size_t)rowBand.count * n, h->words, (size_t)n * sizeof(uint32_t));
    if (++rowBand.count == TILE_SIZE && y + 1 < p->rows) {
        StoreBandTilesTPicture(p, y >> 5, rowBand.words, n);
        startBand(y + 1);
    } else if (y + 1 == p->rows) {
        reditFlushRows();
    }
    return REDIT_OK;
}
