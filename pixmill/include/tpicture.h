/*
 * tpicture.h - the tiled one-bit picture and everything that works on it directly.
 *
 * Bit order and tile layout (binding for every library that walks a picture):
 *
 *   Pixel (x, y) - x the column from the left, y the row from the top - lies in tile row y/32,
 *   tile column x/32, at row y%32 and column x%32 inside the tile.  A tile (TPictureTile) is
 *   32 rows of one 32-bit word; word r is row r.  Inside a word, pixel column c is bit 7 - c%8
 *   of memory byte c/8, so the bytes of a word are the row packed most significant bit first,
 *   exactly as in a PBM or a one-bit TIFF strip.  Read as a (little-endian) uint32_t, pixel c
 *   is bit 8*(c/8) + 7 - c%8; SwapBytes32 turns a "logical" mask (pixel 0 = 0x80000000) into
 *   that order.  1 is black.  A BitmapString (a plain uint32_t array) uses the same order, so
 *   picture rows move to and from tiles word by word.
 *
 *   Every tile has a slot (TileSlot, 64 bits): TILE_WHITE (0) or TILE_BLACK (-2) for uniform
 *   tiles, which cost no memory, or the address of a TPictureTile.  Bit 0 (TILE_SAVED) marks a
 *   slot whose previous value is already in the undo list; always clear it before classifying
 *   or following a slot (SlotBase).  Slots are row-major: rowTable[r] points at the first slot
 *   of tile row r and rowTable[r][c] is the slot of tile (r, c).  The row table has room for
 *   max(tile rows, tile columns) entries so that a transpose can rebuild it in place.
 *
 *   Pixels of the last tile column and row that lie beyond the picture's size (the margin) may
 *   be set (a black slot is black in all 32 x 32 bits).  They carry no meaning: the
 *   uniformity tests ignore them and the boolean operations read a source's margin as white.
 *
 * Memory: a picture, its slot array, row table, tile pool pages and undo list all live in the
 * picture's private heap (tilePool.heap); FreeTPicture destroys that heap, unless pictures made
 * by AllocSharingTPicture still use it (the heap then goes with the last of them).  Run lists
 * (sline) and BitmapStrings come from rastHeap (rast.h), which must exist during the call.
 *
 * Errors: a failing routine reports through rastRaise (rast.h): the hook with the code and the
 * routine's name, then the code in rastErrorCode.  Row, span and packed-row routines do not test
 * their coordinates; callers keep them inside the picture.
 */
#ifndef ZELRAST_PIXMILL_TPICTURE_H
#define ZELRAST_PIXMILL_TPICTURE_H

#include <cstddef>
#include <cstdint>

#include "heap/privheap.h"

/* ------------------------------------------------------------------------------------------ */
/* Private heaps and block pools                                                              */
/* ------------------------------------------------------------------------------------------ */

constexpr int32_t POOL_PAGE_SIZE = 4096;
constexpr int32_t POOL_PAGE_ROOM = 4088; /* the page after its 8-byte link */

/* Fixed-size block allocator carving 4096-byte pages: bytes 0..7 of a page link to the next
 * page, block k starts at byte 8 + k * blockSize.  A pool with a heap of its own takes its pages
 * from the heap in runs of consecutive pages, so that blocks carved one after another lie in
 * address order.  Blocks have no header; a freed block holds
 * the next free block in its first 8 bytes (blocks of 8 bytes or less are never reused), and
 * one of 24 bytes or more may hold a batch of other freed blocks after it (blockpool.cpp). */
struct BlockPool {
    HeapHandle heap;   /* page source; null means rastHeap */
    void* firstPage;   /* null while the pool holds no page */
    void* lastPage;    /* the page being carved */
    int32_t used;      /* blocks carved from the last page */
    int32_t perPage;   /* POOL_PAGE_ROOM / blockSize */
    int32_t blockSize; /* 1 .. POOL_PAGE_ROOM */
    int32_t spare;     /* pages taken behind the last page and not yet linked (blockpool.cpp) */
    void* freeList;    /* blocks given back, last freed first */
};
static_assert(offsetof(BlockPool, freeList) == 40 && sizeof(BlockPool) == 48,
              "the spare count fills the hole before the free list");

HeapHandle CreatePrivateHeap(int32_t initialSize, const char* name);
void DestroyPrivateHeap(HeapHandle heap);
int32_t InitBlockPool(BlockPool* pool, uint64_t blockSize);
BlockPool* AllocBlockPool(int32_t blockSize, const char* name);
void FreeBlockPool(BlockPool* pool);
void* AllocPoolBlock(BlockPool* pool);
void FreePoolBlock(BlockPool* pool, void* block);
void ReleaseBlockPool(BlockPool* pool);
void* AddPoolPage(BlockPool* pool);
void* AllocRastMemory(uint64_t bytes);
void* AllocRastMemoryZeroed(uint64_t count, uint64_t size);

/* ------------------------------------------------------------------------------------------ */
/* Tiles, slots and the picture record                                                        */
/* ------------------------------------------------------------------------------------------ */

constexpr int TILE_SIZE = 32; /* pixels a side */

struct TPictureTile {
    uint32_t words[TILE_SIZE];
};
static_assert(sizeof(TPictureTile) == 128, "a tile is 32 words");

typedef uintptr_t TileSlot;
static_assert(sizeof(TileSlot) == 8, "slots are 64-bit");

constexpr TileSlot TILE_WHITE = 0;
constexpr TileSlot TILE_BLACK = ~static_cast<TileSlot>(1);
constexpr TileSlot TILE_SAVED = 1;

constexpr uint32_t TPICTURE_MAGIC = 0x17ce398d;

/* Sizes a picture may have: rows and columns up to 2^31 - 1 (not both 0) and fewer than 2^29
 * tiles, so that the slot array stays below 4 GiB; undo needs fewer than 2^28 tiles. */
constexpr uint32_t TPICTURE_MAX_SIDE = 2147483647u;
constexpr uint64_t TPICTURE_MAX_TILES = 1ull << 29;
constexpr uint64_t TPICTURE_MAX_UNDO_TILES = 1ull << 28;

/* The slot value with its TILE_SAVED mark cleared, and the three classes. */
inline TileSlot SlotBase(TileSlot s) {
    return s & ~TILE_SAVED;
}
inline bool SlotIsWhite(TileSlot s) {
    return SlotBase(s) == TILE_WHITE;
}
inline bool SlotIsBlack(TileSlot s) {
    return SlotBase(s) == TILE_BLACK;
}
inline bool SlotIsTile(TileSlot s) {
    return !SlotIsWhite(s) && !SlotIsBlack(s);
}
inline bool SlotIsSaved(TileSlot s) {
    return (s & TILE_SAVED) != 0;
}
inline TPictureTile* SlotTile(TileSlot s) {
    return reinterpret_cast<TPictureTile*>(SlotBase(s));
}
inline TileSlot TileToSlot(const TPictureTile* t) {
    return reinterpret_cast<TileSlot>(t);
}

/* One recorded slot: the slot and its value before the first change since the last commit. */
struct UndoEntry {
    TileSlot* slot;
    TileSlot previous;
};
static_assert(sizeof(UndoEntry) == 16, "undo entries are 16 bytes");

struct TPicture {
    uint32_t magic;       /* TPICTURE_MAGIC once complete */
    uint32_t rows;        /* height in pixels */
    uint32_t columns;     /* width in pixels */
    uint32_t tileColumns; /* ceil(columns / 32) */
    uint32_t tileRows;    /* ceil(rows / 32) */
    uint32_t tileCount;   /* tileColumns * tileRows */
    float columnDPI;
    float rowDPI;
    BlockPool tilePool;  /* 128-byte tiles; its heap is the picture's heap */
    int32_t undoOn;      /* 1 while changes are recorded */
    UndoEntry* undoList; /* tileCount entries, null when the picture has none */
    uint32_t undoCount;  /* entries in use */
    TileSlot** rowTable; /* max(tileRows, tileColumns) entries, allocated with the record */
};

/* 1 when the picture records undo: it has a list and recording is on. */
inline bool TPictureIsRecording(const TPicture* p) {
    return p->undoList && p->undoOn == 1;
}

/* The first slot of [from, end) that is not the bare white code (end when there is none).
 * Eight slots are tested at once: most of a delta or a mask is white, and its slot array is
 * swept by every clear and every box search. */
inline const TileSlot* SkipWhiteSlots(const TileSlot* from, const TileSlot* end) {
    while (end - from >= 8) {
        TileSlot any = 0;
        for (int k = 0; k < 8; k++)
            any |= from[k];
        if (any) break;
        from += 8;
    }
    while (from < end && *from == TILE_WHITE)
        from++;
    return from;
}

/* The same from the end backwards: one past the last slot of [begin, end) that is not the bare
 * white code (begin when there is none). */
inline const TileSlot* SkipWhiteSlotsBack(const TileSlot* begin, const TileSlot* end) {
    while (end - begin >= 8) {
        TileSlot any = 0;
        for (int k = 1; k <= 8; k++)
            any |= end[-k];
        if (any) break;
        end -= 8;
    }
    while (end > begin && end[-1] == TILE_WHITE)
        end--;
    return end;
}

/* 1 when a stored tile of one picture may be placed in the other's slots (HandOverTileSlot):
 * their blocks come from one heap (AllocSharingTPicture). */
inline bool TPicturesShareTiles(const TPicture* a, const TPicture* b) {
    return a->tilePool.heap == b->tilePool.heap;
}

/* The slot array (row-major, tileCount slots). */
inline TileSlot* TPictureSlots(const TPicture* p) {
    return p->rowTable[0];
}

/* Stored tiles met in slot order whose address lies below the one met before: how far a
 * picture's tiles are from lying in slot order in memory, which a page-wide pass streams
 * through only when they do. */
inline uint32_t TPictureBackwardTiles(const TPicture* p) {
    uint32_t n = 0;
    uintptr_t last = 0;
    for (uint32_t i = 0; i < p->tileCount; i++) {
        TileSlot s = SlotBase(TPictureSlots(p)[i]);
        if (!SlotIsTile(s)) continue;
        n += s < last;
        last = s;
    }
    return n;
}

/* Tile word routines: all 32 words, as plain numbers. */
void FillTile(TPictureTile* tile, uint32_t value);
void CopyTileWords(const TPictureTile* from, TPictureTile* to);
void NotTile(TPictureTile* tile);
void OrTile(TPictureTile* dst, const TPictureTile* src);
void AndTile(TPictureTile* dst, const TPictureTile* src);
void XorTile(TPictureTile* dst, const TPictureTile* src);
void AndNotTile(TPictureTile* dst, const TPictureTile* src);
int TileIsAllWhite(const TPictureTile* tile);
int TileIsAllBlack(const TPictureTile* tile);
TPictureTile* CopyTile(TPicture* picture, const TPictureTile* tile);

/* Picture routines. */
TPicture* AllocTPicture(uint32_t rows, uint32_t columns);
TPicture* AllocRegisterTPicture(const TPicture* picture);
TPictureTile* AllocTPictureTile(TPicture* picture, int32_t fill);
TPictureTile* AllocTileBlock(TPicture* picture);
void FreeTileBlock(TPicture* picture, TPictureTile* tile);
void ClearTPicture(TPicture* picture);
void FreeTPicture(TPicture* picture);
TPicture* AllocSharingTPicture(TPicture* picture);
int HandOverTileSlot(TPicture* to, TileSlot* toSlot, TPicture* from, TileSlot* fromSlot);
TPicture* CopyTPicture(const TPicture* picture);
TPicture* ResizeTPicture(TPicture* picture, int32_t rows, int32_t columns);
void GetTPictureContentBounds(const TPicture* picture, uint32_t* xmin, uint32_t* ymin,
                              uint32_t* xmax, uint32_t* ymax);
uint32_t PrintTPictureTileStats(const TPicture* picture);

/* ------------------------------------------------------------------------------------------ */
/* Undo recording                                                                             */
/* ------------------------------------------------------------------------------------------ */

int UndoProtectTPicture(TPicture* picture);
int UndoEnableTPicture(TPicture* picture);
int UndoDisableTPicture(TPicture* picture);
void UndoAbandonTPicture(TPicture* picture);
void UndoResetTPicture(TPicture* picture);
void UndoToggleTPicture(TPicture* picture);
int UndoInquireTPicture(TPicture* picture, TPicture* other);

/* ------------------------------------------------------------------------------------------ */
/* Pixel positions                                                                            */
/* ------------------------------------------------------------------------------------------ */

/* A pixel in tile terms; mask is the logical mask (0x80000000 = leftmost pixel of the word). */
struct TPicturePos {
    uint32_t tileColumn;
    uint32_t tileRow;
    uint32_t row;
    uint32_t mask;
};

uint32_t SwapBytes32(uint32_t v);
int32_t ceil_int(double x);
uint32_t BitIndexToMask(uint32_t column);
uint32_t MaskToBitIndex(uint32_t mask);
int CompareTPicturePos(const TPicturePos* a, const TPicturePos* b);
int TPicturePosAtEdge(const TPicturePos* position, const TPicturePos* limit, int32_t direction);
int TileSlotIsColor(TileSlot slot, int32_t colour);
int PixelAtTPicturePos(const TPicture* picture, const TPicturePos* position);
int SetPixelAtTPicturePos(TPicture* picture, const TPicturePos* position, int32_t colour);
int PixelIsBlackTPicture(const TPicture* picture, double x, double y);
int SetPixelTPicture(TPicture* picture, double x, double y, int32_t colour);
int PixelIsWhiteTPicture(const TPicture* picture, int32_t x, int32_t y);

/* ------------------------------------------------------------------------------------------ */
/* Run lists (sline) and row access                                                           */
/* ------------------------------------------------------------------------------------------ */

/* An sline is an array of int32 pairs [start, end) of black runs of one row, ended by
 * (-1, -1); alloc_sline(n) has room for any row of n columns (n + 5 integers). */
typedef int32_t sline;

constexpr int32_t SLINE_END = -1;

int FindClosestBlackPixelTPicture(const TPicture* picture, int32_t x, int32_t y, int32_t* column,
                                  int32_t* row);
void ScanRowForClosestPixel(int32_t x, int32_t y, int32_t row, const sline* runs, int32_t* column,
                            int32_t* outRow, uint64_t* best);

/* Word masks in tile word order: PixelMaskTable[k] = pixels k..31, PixelBitTable[k] = pixel k,
 * RunMaskTable[start*32 + len] = pixels start..start+len-1, RunMaskTable[1057 - i] = ~[i]. */
extern const uint32_t PixelMaskTable[36];
extern const uint32_t PixelBitTable[34];
extern const uint32_t RunMaskTable[1058];

sline* alloc_sline(int32_t n);
int free_sline(sline* runs);
void OffsetSline(sline* runs, int32_t delta);
void ScaleSlineFixed(sline* runs, uint32_t factor);
void ScaleSline(const sline* src, sline* dst, double scale, double shift, int32_t limit);
void CopySline(const sline* src, sline* dst);
void MergeSline(const sline* src, sline* dst);
int WriteSlineTPicture(TPicture* picture, uint32_t row, const sline* runs, int32_t colour);
int WriteSliceTPicture(TPicture* picture, uint32_t row, uint32_t x0, uint32_t x1, int32_t colour);
int WriteColumnSlineTPicture(TPicture* picture, uint32_t column, const sline* runs, int32_t colour);
void ReadSlineTPicture(const TPicture* picture, uint32_t row, sline* out, uint32_t first,
                       uint32_t last, sline** lastEnd);

/* ------------------------------------------------------------------------------------------ */
/* Packed bit rows (BitmapString: uint32_t words in tile word order)                          */
/* ------------------------------------------------------------------------------------------ */

/* Word offset lists are int16 byte offsets (4 x word index) of possibly non-zero words,
 * ascending, ended by -1. */
constexpr int32_t BYTE_SCALE_CAPACITY = 16384; /* source bytes a reduction may cover */

extern const uint8_t ByteReverseTable[256];
extern const uint8_t* const ByteReduceTables[9]; /* [1..8]; entry 0 unused */
extern uint8_t ByteScaleCount[BYTE_SCALE_CAPACITY];
extern uint8_t ByteScaleShift[BYTE_SCALE_CAPACITY];
extern int16_t ByteScaleIndex[BYTE_SCALE_CAPACITY];

int32_t BitmapStringLength(int32_t n);
uint32_t* AllocBitmapString(int32_t n);
int FreeBitmapString(uint32_t* words);
void FillBitmapString(uint32_t* words, int32_t n, uint32_t value);
void CopyBitmapString(const uint32_t* src, uint32_t* dst, int32_t n);
void OrBitmapString(uint32_t* dst, const uint32_t* src, int32_t n);
void ShiftBitmapString(uint32_t* words, int32_t n, int32_t shift);
void ShiftLeftBitmapString(uint32_t* words, int32_t n, int32_t shift);
void ShiftRightBitmapString(uint32_t* words, int32_t n, int32_t shift);
int32_t int_sqrt(int32_t a);

void ReadBitmapStringTPicture(const TPicture* picture, uint32_t row, uint32_t first, uint32_t last,
                              int16_t* list, uint32_t* words);
void ReadOrBitmapStringTPicture(const TPicture* picture, uint32_t firstRow, uint32_t lastRow,
                                uint32_t first, uint32_t last, int16_t* list, uint32_t* words);
void ReadShiftedBitmapStringTPicture(const TPicture* picture, uint32_t row, uint32_t first,
                                     uint32_t last, int16_t* list, uint32_t* words, int32_t shift);
void ReadShiftedLeftBitmapStringTPicture(const TPicture* picture, uint32_t row, uint32_t first,
                                         uint32_t last, int16_t* list, uint32_t* words,
                                         uint32_t shift);
void ReadShiftedRightBitmapStringTPicture(const TPicture* picture, uint32_t row, uint32_t first,
                                          uint32_t last, int16_t* list, uint32_t* words,
                                          uint32_t shift);
int WriteBitmapStringTPicture(TPicture* picture, uint32_t row, uint32_t firstTileColumn,
                              const uint32_t* words, int32_t n);
int OrBitmapStringTPicture(TPicture* picture, uint32_t row, uint32_t firstTileColumn,
                           const uint32_t* words, int32_t n);
void UniformWordsTPicture(const TPicture* picture, uint32_t tileRow, uint32_t* colour,
                          uint32_t* uniform, int32_t n);
int32_t SplitSlotsForBitmapStringTPicture(TPicture* picture, uint32_t row, const uint32_t* words,
                                          const uint32_t* colour, uint32_t* uniform, int32_t n);
void StoreBandTilesTPicture(TPicture* picture, uint32_t tileRow, const uint32_t* rows, int32_t n);
const uint32_t* OrMaskedWordsTPicture(const TPicture* picture, uint32_t row,
                                      uint32_t firstTileColumn, const uint32_t* masks,
                                      uint32_t* words);
uint32_t TestMaskedWordTPicture(const TPicture* picture, uint32_t row, uint32_t tileColumn,
                                uint32_t mask, uint32_t* accumulator);

void SlineToBitmapString(uint32_t* words, const sline* runs, int32_t colour);
void BitmapStringToSline(const uint32_t* words, sline* out, uint32_t first, uint32_t last);
void BitmapStringWordList(const uint32_t* words, int16_t* list, int32_t n);
void BuildByteScaleTables(int32_t firstSource, int32_t lastSource, int32_t firstTarget,
                          int32_t lastTarget);
void ReduceBitmapStringBytes(const uint32_t* src, const int16_t* list, uint32_t* dst);

/* ------------------------------------------------------------------------------------------ */
/* Tile-wise boolean operations and packing                                                   */
/* ------------------------------------------------------------------------------------------ */

int TPictureOrTPicture(TPicture* dst, TPicture* src, int32_t consume);
int TPictureAndTPicture(TPicture* dst, TPicture* src, int32_t consume);
int TPictureXorTPicture(TPicture* dst, TPicture* src, int32_t consume);
int TPictureAndNotTPicture(TPicture* dst, TPicture* src, int32_t consume);
int TPictureEqualsTPictureAndTPicture(TPicture* dst, const TPicture* a, const TPicture* b);
int NotTPicture(TPicture* picture);
int TPictureAndTile(TPicture* picture, const TPictureTile* tile);
void PackWhiteTPicture(TPicture* picture);
void PackBlackTPicture(TPicture* picture);
int TPictureHoldsOnly(const TPicture* picture, int32_t colour);
int TPictureIsAllWhite(TPicture* picture);
int TPictureIsAllBlack(TPicture* picture);

#endif
