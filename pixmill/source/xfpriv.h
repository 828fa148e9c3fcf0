/*
 * xfpriv.h - helpers shared by the geometry families (mirror, translate, scale, render,
 * rotate); not part of the public interface.
 */
#ifndef ZELRAST_PIXMILL_XFPRIV_H
#define ZELRAST_PIXMILL_XFPRIV_H

#include <cstdint>

#include "tpicture.h"

/* Tiles taken from a picture's pool before an operation starts, so that the operation itself
 * cannot run out of memory half-way.  The spare blocks are chained through their first words. */
struct XfTiles {
    TPictureTile* head;
};

/* Takes n blocks from the picture's pool; 1, or 0 with nothing taken (AllocTPictureTile has
 * reported RAST_ERR_MEMORY). */
int xfReserveTiles(TPicture* picture, int64_t n, XfTiles* tiles);
/* A reserved block filled with fill (one row word for all 32 rows); falls back to the pool
 * when the reserve is empty, which a correct count never lets happen. */
TPictureTile* xfTakeTile(TPicture* picture, XfTiles* tiles, uint32_t fill);
/* Gives unused reserved blocks back to the pool. */
void xfReleaseTiles(TPicture* picture, XfTiles* tiles);

/* Black slots that a clearing of the column margin (columns) and/or the row margin (rows)
 * would turn into tiles. */
int64_t xfMarginTilesNeeded(const TPicture* picture, int columns, int rows);
/* Clears the margin pixels of the chosen axes with reserved tiles. */
void xfClearMargin(TPicture* picture, int columns, int rows, XfTiles* tiles);

/* Pixel-order view of a tile word: pixel 0 is bit 31. */
inline uint32_t xfPix(uint32_t w) {
    return __builtin_bswap32(w);
}

/* Pixels start .. start + len - 1 of a tile word (1 <= len, start + len <= 32). */
inline uint32_t xfRun(int start, int len) {
    uint32_t bits = len >= 32 ? ~0u : ((1u << len) - 1) << (32 - start - len);
    return xfPix(bits);
}

#endif
