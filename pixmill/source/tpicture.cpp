/*
 * tpicture.cpp - the tiled picture: tile word routines, allocation, clearing, copying,
 * resizing, content bounds and tile statistics.
 *
 *   FillTile, CopyTileWords, NotTile, OrTile, AndTile, XorTile, AndNotTile, TileIsAllWhite,
 *   TileIsAllBlack, CopyTile, AllocTPicture, AllocRegisterTPicture, AllocTPictureTile,
 *   AllocTileBlock, FreeTileBlock, ClearTPicture, FreeTPicture, CopyTPicture, ResizeTPicture,
 *   GetTPictureContentBounds, PrintTPictureTileStats.
 *
 * A picture is one private heap holding the header (with its row table right behind it), the
 * slot array and the pages of the tile pool.  Uniform tiles are slot codes and cost nothing;
 * the word routines work on all 32 words of a tile as plain numbers, so the compiler can keep
 * a tile in vector registers.
 */
#include "tpinternal.h"

#include <cstdio>

void FillTile(TPictureTile* tile, uint32_t value) {
    for (int i = 0; i < TILE_SIZE; i++)
        tile->words[i] = value;
}

void CopyTileWords(const TPictureTile* from, TPictureTile* to) {
    *to = *from;
}

void NotTile(TPictureTile* tile) {
    for (int i = 0; i < TILE_SIZE; i++)
        tile->words[i] = ~tile->words[i];
}

void OrTile(TPictureTile* dst, const TPictureTile* src) {
    tpTileOp<TILE_OP_OR>(dst, src);
}

void AndTile(TPictureTile* dst, const TPictureTile* src) {
    tpTileOp<TILE_OP_AND>(dst, src);
}

void XorTile(TPictureTile* dst, const TPictureTile* src) {
    tpTileOp<TILE_OP_XOR>(dst, src);
}

void AndNotTile(TPictureTile* dst, const TPictureTile* src) {
    tpTileOp<TILE_OP_ANDNOT>(dst, src);
}

int TileIsAllWhite(const TPictureTile* tile) {
    uint32_t any = 0;
    for (int i = 0; i < TILE_SIZE; i++)
        any |= tile->words[i];
    return any == 0;
}

int TileIsAllBlack(const TPictureTile* tile) {
    uint32_t all = 0xFFFFFFFFu;
    for (int i = 0; i < TILE_SIZE; i++)
        all &= tile->words[i];
    return all == 0xFFFFFFFFu;
}

TPictureTile* AllocTileBlock(TPicture* picture) {
    return static_cast<TPictureTile*>(AllocPoolBlock(&picture->tilePool));
}

void FreeTileBlock(TPicture* picture, TPictureTile* tile) {
    FreePoolBlock(&picture->tilePool, tile);
}

/* A new tile of the picture's pool holding a copy of `tile` (which may belong to another
 * picture); null with RAST_ERR_MEMORY under "CopyTile". */
TPictureTile* CopyTile(TPicture* picture, const TPictureTile* tile) {
    TPictureTile* copy = AllocTileBlock(picture);
    if (!copy) {
        rastRaise(RAST_ERR_MEMORY, "CopyTile");
        return nullptr;
    }
    CopyTileWords(tile, copy);
    return copy;
}

/* A tile of the picture's pool with every word set to fill (0 white, -1 black); null with
 * RAST_ERR_MEMORY under "AllocTPictureTile". */
TPictureTile* AllocTPictureTile(TPicture* picture, int32_t fill) {
    TPictureTile* tile = AllocTileBlock(picture);
    if (!tile) {
        rastRaise(RAST_ERR_MEMORY, "AllocTPictureTile");
        return nullptr;
    }
    FillTile(tile, static_cast<uint32_t>(fill));
    return tile;
}

/* An all-white picture of rows x columns in a new private heap, not recording, DPIs 0.
 * Refused with RAST_ERR_SIZE: a side above 2^31 - 1, both sides 0, or 2^29 tiles or more (the
 * slot array would not stay below 4 GiB).  Null with RAST_ERR_MEMORY when memory runs out. */
TPicture* AllocTPicture(uint32_t rows, uint32_t columns) {
    uint64_t tileColumns = (static_cast<uint64_t>(columns) + 31) / 32;
    uint64_t tileRows = (static_cast<uint64_t>(rows) + 31) / 32;
    uint64_t tileCount = tileColumns * tileRows;
    if (rows > TPICTURE_MAX_SIDE || columns > TPICTURE_MAX_SIDE || (rows == 0 && columns == 0) ||
        tileCount >= TPICTURE_MAX_TILES) {
        rastRaise(RAST_ERR_SIZE, "AllocTPicture");
        return nullptr;
    }
    HeapHandle heap = CreatePrivateHeap(0, "AllocTPicture");
    if (!heap) return nullptr;
    uint64_t capacity = tileRows > tileColumns ? tileRows : tileColumns;
    size_t headerBytes = sizeof(TPicture) + static_cast<size_t>(capacity) * sizeof(TileSlot*);
    TPicture* p = static_cast<TPicture*>(heapAlloc(heap, headerBytes, 0));
    TileSlot* slots =
        p ? static_cast<TileSlot*>(heapAlloc(heap, static_cast<size_t>(tileCount) * 8, 0))
          : nullptr;
    if (!slots) {
        heapDestroy(heap);
        rastRaise(RAST_ERR_MEMORY, "AllocTPicture");
        return nullptr;
    }
    p->magic = 0;
    p->rows = rows;
    p->columns = columns;
    p->tileColumns = static_cast<uint32_t>(tileColumns);
    p->tileRows = static_cast<uint32_t>(tileRows);
    p->tileCount = static_cast<uint32_t>(tileCount);
    p->columnDPI = 0.0f;
    p->rowDPI = 0.0f;
    p->undoOn = 0;
    p->undoList = nullptr;
    p->undoCount = 0;
    InitBlockPool(&p->tilePool, sizeof(TPictureTile));
    p->tilePool.heap = heap;
    for (uint64_t i = 0; i < tileCount; i++)
        slots[i] = TILE_WHITE;
    p->rowTable = reinterpret_cast<TileSlot**>(p + 1);
    p->rowTable[0] = slots;
    for (uint32_t r = 1; r < p->tileRows; r++)
        p->rowTable[r] = p->rowTable[r - 1] + p->tileColumns;
    p->magic = TPICTURE_MAGIC;
    return p;
}

TPicture* AllocRegisterTPicture(const TPicture* picture) {
    TPicture* p = AllocTPicture(picture->rows, picture->columns);
    if (!p) return nullptr;
    p->columnDPI = picture->columnDPI;
    p->rowDPI = picture->rowDPI;
    return p;
}

void FreeTPicture(TPicture* picture) {
    if (picture) heapDestroy(picture->tilePool.heap);
}

/* Makes every pixel white.  While recording, the previous value of each non-white slot goes to
 * the undo list (once) and the slot becomes white-and-saved; a tile made since the last save
 * is the slot's own and goes back to the pool. */
void ClearTPicture(TPicture* picture) {
    TileSlot* slots = TPictureSlots(picture);
    if (TPictureIsRecording(picture)) {
        for (uint32_t i = 0; i < picture->tileCount; i++) {
            TileSlot s = slots[i];
            if (SlotIsWhite(s)) continue;
            if (!SlotIsSaved(s))
                tpUndoAppend(picture, &slots[i]);
            else if (SlotIsTile(s))
                FreeTileBlock(picture, SlotTile(s));
            slots[i] = TILE_WHITE | TILE_SAVED;
        }
        return;
    }
    /* white slots are not written: a picture cleared again and again (the pick deltas) is
     * mostly white, and its slot array then stays clean in the cache */
    for (uint32_t i = 0; i < picture->tileCount; i++) {
        const TileSlot s = slots[i];
        if (s == TILE_WHITE) continue;
        if (SlotIsTile(s)) FreeTileBlock(picture, SlotTile(s));
        slots[i] = TILE_WHITE;
    }
}

/* Deep copy without undo list and without marks.  Null on failure (the error recorded). */
TPicture* CopyTPicture(const TPicture* picture) {
    TPicture* copy = AllocRegisterTPicture(picture);
    if (!copy) return nullptr;
    const TileSlot* from = TPictureSlots(picture);
    TileSlot* to = TPictureSlots(copy);
    for (uint32_t i = 0; i < picture->tileCount; i++) {
        TileSlot s = SlotBase(from[i]);
        if (SlotIsTile(s)) {
            TPictureTile* t = AllocTileBlock(copy);
            if (!t) {
                FreeTPicture(copy);
                rastRaise(RAST_ERR_MEMORY, "CopyTPicture");
                return nullptr;
            }
            CopyTileWords(SlotTile(s), t);
            s = TileToSlot(t);
        }
        to[i] = s;
    }
    return copy;
}

/* A picture of the new size holding the old one's tiles at the top left (whole tiles), in the
 * same recording state with an empty undo list.  On success the given picture is freed and the
 * new one returned; on failure the given picture is returned unchanged, undo list included. */
TPicture* ResizeTPicture(TPicture* picture, int32_t rows, int32_t columns) {
    TPicture* p = AllocTPicture(static_cast<uint32_t>(rows), static_cast<uint32_t>(columns));
    if (!p) return picture;
    p->columnDPI = picture->columnDPI;
    p->rowDPI = picture->rowDPI;
    if (picture->undoList) {
        if (!UndoProtectTPicture(p)) {
            FreeTPicture(p);
            return picture;
        }
        p->undoOn = picture->undoOn;
    }
    uint32_t keepRows = p->tileRows < picture->tileRows ? p->tileRows : picture->tileRows;
    uint32_t keepCols =
        p->tileColumns < picture->tileColumns ? p->tileColumns : picture->tileColumns;
    for (uint32_t r = 0; r < keepRows; r++) {
        for (uint32_t c = 0; c < keepCols; c++) {
            TileSlot s = SlotBase(picture->rowTable[r][c]);
            if (SlotIsTile(s)) {
                TPictureTile* t = AllocTileBlock(p);
                if (!t) {
                    FreeTPicture(p);
                    rastRaise(RAST_ERR_MEMORY, "ResizeTPicture");
                    return picture;
                }
                CopyTileWords(SlotTile(s), t);
                s = TileToSlot(t);
            }
            p->rowTable[r][c] = s;
        }
    }
    FreeTPicture(picture);
    return p;
}

/* Box of the non-white tiles in pixels (whole tiles); all four 0 when every slot is white. */
void GetTPictureContentBounds(const TPicture* picture, uint32_t* xmin, uint32_t* ymin,
                              uint32_t* xmax, uint32_t* ymax) {
    uint32_t cmin = UINT32_MAX, rmin = UINT32_MAX, cmax = 0, rmax = 0;
    for (uint32_t r = 0; r < picture->tileRows; r++) {
        const TileSlot* row = picture->rowTable[r];
        for (uint32_t c = 0; c < picture->tileColumns; c++) {
            if (SlotIsWhite(row[c])) continue;
            if (c < cmin) cmin = c;
            if (c > cmax) cmax = c;
            if (r < rmin) rmin = r;
            rmax = r;
        }
    }
    if (cmin == UINT32_MAX) {
        *xmin = *ymin = *xmax = *ymax = 0;
        return;
    }
    *xmin = cmin * 32;
    *ymin = rmin * 32;
    *xmax = cmax * 32 + 31;
    *ymax = rmax * 32 + 31;
}

/* Diagnostic: prints the counts of white, black and stored slots (and of those marked saved)
 * to standard output and returns the number of slots. */
uint32_t PrintTPictureTileStats(const TPicture* picture) {
    int w = 0, b = 0, g = 0, wp = 0, bp = 0, gp = 0;
    const TileSlot* slots = TPictureSlots(picture);
    for (uint32_t i = 0; i < picture->tileCount; i++) {
        TileSlot s = slots[i];
        int saved = SlotIsSaved(s);
        if (SlotIsWhite(s))
            w++, wp += saved;
        else if (SlotIsBlack(s))
            b++, bp += saved;
        else
            g++, gp += saved;
    }
    std::printf("W = %d, B = %d, G = %d WP= %d, BP=%d, GP=%d\n", w, b, g, wp, bp, gp);
    return static_cast<uint32_t>(w + b + g);
}
