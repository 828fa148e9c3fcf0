/*
 * rows.cpp - row transfer between a host image and the current picture: REDIT_READ_ROW_BITS
 * and REDIT_WRITE_ROW_BITS.
 *
 * A row crosses as (columns + 31) / 32 packed words in the tile word order (pixel x in byte
 * x / 8 at bit 7 - x % 8, 1 black), so word k is exactly the row's word of tile column k and
 * moves without any per-pixel work.  Writing allocates a tile only where a word differs from
 * the uniform tile under it, so filling a mostly white drawing costs tiles only where ink is.
 * Both are state codes: they run without the work heap and in the safe state.
 */
#include "reditstate.h"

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

/* Stores one row, without undo recording; 27 when a tile cannot be had (the words before it
 * are stored). */
int32_t reditWriteRowBits(void* handle) {
    const aHandleRowBits* h = static_cast<const aHandleRowBits*>(handle);
    uint32_t columns = 0;
    if (int32_t refused = rowCheck(h, &columns)) return refused;
    int32_t n = BitmapStringLength((int32_t)columns);
    if (!WriteBitmapStringTPicture(reditState.curPicture, (uint32_t)h->row, 0, h->words, n))
        return REDIT_RES_MEMORY;
    return REDIT_OK;
}
