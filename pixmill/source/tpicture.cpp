/*
 * tpicture.cpp - the tiled picture: tile word routines, allocation, clearing, copying,
 * resizing, content bounds and tile statistics.
 *
 *   FillTile, CopyTileWords, NotTile, OrTile, AndTile, XorTile, AndNotTile, TileIsAllWhite,
 *   TileIsAllBlack, CopyTile, AllocTPicture, AllocRegisterTPicture, AllocTPictureTile,
 *   AllocTileBlock, FreeTileBlock, ClearTPicture, FreeTPicture, CopyTPicture, ResizeTPicture,
 *   GetTPictureContentBounds, PrintTPictureTileStats, AllocSharingTPicture,
 *   HandOverTileSlot.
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

static void tpBorrowFreeBlocks(TPicture* picture);

/* A block of the picture's pool; a pool that would need a new page first takes the free
 * blocks of a picture sharing its heap, if one has any. */
TPictureTile* AllocTileBlock(TPicture* picture) {
    BlockPool* pool = &picture->tilePool;
    if (pool->used >= pool->perPage && !pool->freeList) tpBorrowFreeBlocks(picture);
    return static_cast<TPictureTile*>(AllocPoolBlock(pool));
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

/* The sizes AllocTPicture refuses (RAST_ERR_SIZE): a side above 2^31 - 1, both sides 0, or
 * 2^29 tiles or more (the slot array would not stay below 4 GiB). */
static bool tpSizeRefused(uint64_t tileCount, uint32_t rows, uint32_t columns) {
    return rows > TPICTURE_MAX_SIDE || columns > TPICTURE_MAX_SIDE || (rows == 0 && columns == 0) ||
           tileCount >= TPICTURE_MAX_TILES;
}

/* An all-white picture record, row table and slot array placed in `heap`, its tile pool
 * carving pages there.  Null when a block cannot be had; what was taken is given back. */
static TPicture* tpBuild(HeapHandle heap, uint32_t rows, uint32_t columns) {
    uint64_t tileColumns = (static_cast<uint64_t>(columns) + 31) / 32;
    uint64_t tileRows = (static_cast<uint64_t>(rows) + 31) / 32;
    uint64_t tileCount = tileColumns * tileRows;
    uint64_t capacity = tileRows > tileColumns ? tileRows : tileColumns;
    size_t headerBytes = sizeof(TPicture) + static_cast<size_t>(capacity) * sizeof(TileSlot*);
    TPicture* p = static_cast<TPicture*>(heapAlloc(heap, headerBytes, 0));
    TileSlot* slots =
        p ? static_cast<TileSlot*>(heapAlloc(heap, static_cast<size_t>(tileCount) * 8, 0))
          : nullptr;
    if (!slots) {
        heapFree(heap, p);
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

/* An all-white picture of rows x columns in a new private heap, not recording, DPIs 0.
 * Refused with RAST_ERR_SIZE (tpSizeRefused).  Null with RAST_ERR_MEMORY when memory runs
 * out. */
TPicture* AllocTPicture(uint32_t rows, uint32_t columns) {
    uint64_t tileCount =
        ((static_cast<uint64_t>(columns) + 31) / 32) * ((static_cast<uint64_t>(rows) + 31) / 32);
    if (tpSizeRefused(tileCount, rows, columns)) {
        rastRaise(RAST_ERR_SIZE, "AllocTPicture");
        return nullptr;
    }
    HeapHandle heap = CreatePrivateHeap(0, "AllocTPicture");
    if (!heap) return nullptr;
    TPicture* p = tpBuild(heap, rows, columns);
    if (!p) {
        heapDestroy(heap);
        rastRaise(RAST_ERR_MEMORY, "AllocTPicture");
    }
    return p;
}

TPicture* AllocRegisterTPicture(const TPicture* picture) {
    TPicture* p = AllocTPicture(picture->rows, picture->columns);
    if (!p) return nullptr;
    p->columnDPI = picture->columnDPI;
    p->rowDPI = picture->rowDPI;
    return p;
}

/* ---- pictures sharing one heap ----
 * A picture made by AllocSharingTPicture lives in the heap of another, so that a stored tile
 * may pass from the one's slots to the other's without a copy: pool pages go only with the
 * heap, so a block stays sound whichever pool holds it.  The heap goes with the last of its
 * pictures; one freed before carries its blocks, tiles and free ones alike, to a picture left,
 * so that making and freeing companions again and again does not grow the heap. */

constexpr int kShareGroups = 8, kShareUsers = 6;

struct TileShareGroup {
    HeapHandle heap; /* null for an unused entry */
    int32_t count;
    TPicture* users[kShareUsers];
};

static TileShareGroup tpShareGroups[kShareGroups];

static TileShareGroup* tpShareGroupOf(HeapHandle heap) {
    for (TileShareGroup& g : tpShareGroups)
        if (g.heap && g.heap == heap) return &g;
    return nullptr;
}

/* A white picture of picture's size and DPIs in picture's heap, so that the two share tiles
 * (TPicturesShareTiles).  When no more pictures can join the heap, a picture of its own as
 * AllocRegisterTPicture makes; null with RAST_ERR_MEMORY as there, or RAST_ERR_IMAGE without a
 * picture. */
TPicture* AllocSharingTPicture(TPicture* picture) {
    if (!picture) {
        rastRaise(RAST_ERR_IMAGE, "AllocSharingTPicture");
        return nullptr;
    }
    HeapHandle heap = picture->tilePool.heap;
    TileShareGroup* g = tpShareGroupOf(heap);
    if (!g) {
        for (TileShareGroup& free : tpShareGroups)
            if (!free.heap) {
                g = &free;
                break;
            }
        if (!g) return AllocRegisterTPicture(picture);
        g->heap = heap;
        g->count = 1;
        g->users[0] = picture;
    }
    if (g->count == kShareUsers) return AllocRegisterTPicture(picture);
    TPicture* p = tpBuild(heap, picture->rows, picture->columns);
    if (!p) {
        if (g->count == 1) g->heap = nullptr;
        rastRaise(RAST_ERR_MEMORY, "AllocSharingTPicture");
        return nullptr;
    }
    p->columnDPI = picture->columnDPI;
    p->rowDPI = picture->rowDPI;
    g->users[g->count++] = p;
    return p;
}

/* Frees a picture whose heap others still use: its undo record is committed, its tiles and
 * free blocks go to the pool of a picture left, and its own blocks back to the heap.  The heap
 * of a single picture left is that picture's own again. */
static void tpLeaveShare(TileShareGroup* g, TPicture* picture) {
    int k = 0;
    while (g->users[k] != picture)
        k++;
    g->users[k] = g->users[--g->count];
    TPicture* heir = g->users[0];
    UndoAbandonTPicture(picture);
    ClearTPicture(picture);
    BlockPool* pool = &picture->tilePool;
    while (pool->used < pool->perPage || pool->freeList)
        FreePoolBlock(&heir->tilePool, AllocPoolBlock(pool));
    heapFree(g->heap, TPictureSlots(picture));
    heapFree(g->heap, picture);
    if (g->count == 1) g->heap = nullptr;
}

void FreeTPicture(TPicture* picture) {
    if (!picture) return;
    TileShareGroup* g = tpShareGroupOf(picture->tilePool.heap);
    if (g)
        tpLeaveShare(g, picture);
    else
        heapDestroy(picture->tilePool.heap);
}

/* The whole free list of another picture of the heap, for a picture whose pool is dry: a
 * picture that gave its tiles away takes new ones from the blocks its companions freed, not
 * from new pages.  A free list is a chain of the blocks themselves, so it changes pools by its
 * head.  A pool lent to a picture view is seen here dry and is not taken from. */
static void tpBorrowFreeBlocks(TPicture* picture) {
    TileShareGroup* g = tpShareGroupOf(picture->tilePool.heap);
    if (!g) return;
    for (int k = 0; k < g->count; k++) {
        BlockPool* other = &g->users[k]->tilePool;
        if (other == &picture->tilePool || !other->freeList) continue;
        picture->tilePool.freeList = other->freeList;
        other->freeList = nullptr;
        return;
    }
}

/* Hands the content of from's slot to to's white slot: a stored tile changes owner without
 * being copied, and from's slot becomes white; the saved marks of both slots stay.  1; 0 with
 * nothing done when the pictures share no tiles (TPicturesShareTiles) or one records. */
int HandOverTileSlot(TPicture* to, TileSlot* toSlot, TPicture* from, TileSlot* fromSlot) {
    if (!TPicturesShareTiles(to, from) || TPictureIsRecording(to) || TPictureIsRecording(from))
        return 0;
    TileSlot s = *fromSlot;
    *toSlot = SlotBase(s) | (*toSlot & TILE_SAVED);
    *fromSlot = TILE_WHITE | (s & TILE_SAVED);
    return 1;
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
    TileSlot* const end = slots + picture->tileCount;
    for (TileSlot* at = slots;; at++) {
        at += SkipWhiteSlots(at, end) - at;
        if (at == end) break;
        if (SlotIsTile(*at)) FreeTileBlock(picture, SlotTile(*at));
        *at = TILE_WHITE;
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
