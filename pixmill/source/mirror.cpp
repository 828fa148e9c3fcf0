/*
 * mirror.cpp - mirrors and quarter turns of a TPicture, in place.
 *
 * MirrorTPicture, MirrorHorizontalDirectory, MirrorVerticalDirectory, MirrorDiagonalDirectory,
 * MirrorHorizontalTile, MirrorVerticalTile, MirrorDiagonalTile, MirrorHorizontalTPicture,
 * MirrorVerticalTPicture, MirrorDiagonalTPicture, Rotate90TPicture, Rotate180TPicture,
 * Rotate270TPicture, MirrorDiagonaTPicturePanic, MirrorRowsTPicture, MirrorColumnsTPicture,
 * rastHorizontalMirrorImage, rastVerticalMirrorImage, rastDiagonalMirrorImage, rastMirrorImage,
 * rastCopyImageIf.
 *
 * A mirror is two steps: the directory step moves slot values (tile rows exchanged, slots of a
 * tile row exchanged, or the slot grid transposed), then every stored tile is transformed once
 * through one scratch tile, so uniform slots cost nothing and no tile changes hands.  The
 * whole-tile mirrors work on the grid of whole tiles (H' x W'), which is what the quarter turns
 * and the rotations build on; the size-keeping mirrors of the rast entries follow a whole-tile
 * mirror with a sub-tile move that takes the picture back to its own rows and columns.
 */
#include <cmath>
#include <cstring>

#include "tpxform.h"
#include "xfpriv.h"

static inline bool mirRecording(const TPicture* p) {
    return TPictureIsRecording(p);
}

static void mirRebuildRowTable(TPicture* p) {
    for (uint32_t i = 1; i < p->tileRows; i++)
        p->rowTable[i] = p->rowTable[0] + (size_t)i * p->tileColumns;
}

/* The frame of the three mirrors: refuses a recording picture, runs the directory step, then
 * transforms every stored tile through one scratch tile so that, at the end, every tile block
 * is back in a slot of the picture.  1, or 0 when a step failed (it has reported). */
int MirrorTPicture(TPicture* picture, MirrorDirectoryStep directory, MirrorTileStep tile) {
    if (mirRecording(picture)) return rastRaise(RAST_ERR_UNDO_ACTIVE, "MirrorTPicture");
    if (!directory(picture)) return 0;
    TPictureTile local;
    FillTile(&local, 0);
    TPictureTile* scratch = &local;
    TileSlot* slots = TPictureSlots(picture);
    TileSlot* firstTileSlot = nullptr;
    for (uint32_t i = 0; i < picture->tileCount; i++) {
        TileSlot v = slots[i];
        if (!SlotIsTile(v)) continue;
        TPictureTile* t = SlotTile(v);
        tile(t, scratch);
        slots[i] = TileToSlot(scratch) | (v & TILE_SAVED);
        if (!firstTileSlot) firstTileSlot = &slots[i];
        scratch = t;
        FillTile(scratch, 0);
    }
    if (firstTileSlot) {
        /* The stack tile sits in the first slot; the last freed block takes its place. */
        CopyTileWords(&local, scratch);
        *firstTileSlot = TileToSlot(scratch) | (*firstTileSlot & TILE_SAVED);
    }
    if (tile == MirrorHorizontalTile) picture->rows = 32 * picture->tileRows;
    if (tile == MirrorVerticalTile) picture->columns = 32 * picture->tileColumns;
    return 1;
}

/* Exchanges tile row i with tile row tileRows - 1 - i. */
int MirrorHorizontalDirectory(TPicture* picture) {
    if (mirRecording(picture)) return rastRaise(RAST_ERR_UNDO_ACTIVE, "MirrorHorizontalDirectory");
    uint32_t tr = picture->tileRows, tc = picture->tileColumns;
    for (uint32_t i = 0; i < tr / 2; i++) {
        TileSlot* a = picture->rowTable[i];
        TileSlot* b = picture->rowTable[tr - 1 - i];
        for (uint32_t j = 0; j < tc; j++) {
            TileSlot t = a[j];
            a[j] = b[j];
            b[j] = t;
        }
    }
    return 1;
}

/* Reverses the order of the slots inside every tile row. */
int MirrorVerticalDirectory(TPicture* picture) {
    if (mirRecording(picture)) return rastRaise(RAST_ERR_UNDO_ACTIVE, "MirrorVerticalDirectory");
    uint32_t tc = picture->tileColumns;
    for (uint32_t i = 0; i < picture->tileRows; i++) {
        TileSlot* row = picture->rowTable[i];
        for (uint32_t j = 0; j < tc / 2; j++) {
            TileSlot t = row[j];
            row[j] = row[tc - 1 - j];
            row[tc - 1 - j] = t;
        }
    }
    return 1;
}

/* Transposes the slot grid and exchanges the header's counts and DPIs.  The transposed grid is
 * built in a scratch picture (header, slots and row table only; its heap is destroyed at the
 * end), so a failure leaves the picture untouched. */
int MirrorDiagonalDirectory(TPicture* picture) {
    if (mirRecording(picture)) return rastRaise(RAST_ERR_UNDO_ACTIVE, "MirrorDiagonalDirectory");
    TPicture* scratch = AllocTPicture(picture->columns, picture->rows);
    if (!scratch) return 0;
    scratch->columnDPI = picture->rowDPI;
    scratch->rowDPI = picture->columnDPI;
    for (uint32_t i = 0; i < picture->tileRows; i++) {
        TileSlot* row = picture->rowTable[i];
        for (uint32_t j = 0; j < picture->tileColumns; j++) {
            scratch->rowTable[j][i] = row[j];
            row[j] = TILE_WHITE;
        }
    }
    picture->magic = scratch->magic;
    picture->rows = scratch->rows;
    picture->columns = scratch->columns;
    picture->tileColumns = scratch->tileColumns;
    picture->tileRows = scratch->tileRows;
    picture->tileCount = scratch->tileCount;
    picture->columnDPI = scratch->columnDPI;
    picture->rowDPI = scratch->rowDPI;
    if (scratch->tileCount)
        memcpy(TPictureSlots(picture), TPictureSlots(scratch),
               sizeof(TileSlot) * scratch->tileCount);
    mirRebuildRowTable(picture);
    FreeTPicture(scratch);
    return 1;
}

void MirrorHorizontalTile(const TPictureTile* src, TPictureTile* dst) {
    for (int i = 0; i < 32; i++)
        dst->words[i] = src->words[31 - i];
}

/* Reverses the bits of every byte; with the bytes of the word reversed too, pixel x of a row
 * goes to 31 - x. */
static inline uint32_t mirReverseByteBits(uint32_t v) {
    v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
    v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
    v = ((v >> 4) & 0x0f0f0f0fu) | ((v & 0x0f0f0f0fu) << 4);
    return v;
}

void MirrorVerticalTile(const TPictureTile* src, TPictureTile* dst) {
    for (int i = 0; i < 32; i++) {
        uint32_t w = src->words[i];
        dst->words[i] = w ? __builtin_bswap32(mirReverseByteBits(w)) : 0;
    }
}

/* Transposes a 32 x 32 bit block whose rows hold pixel 0 in bit 31: five rounds exchange ever
 * smaller off-diagonal blocks (16 x 16, 8 x 8, ... 1 x 1), so every word is touched five
 * times instead of every pixel once. */
static void mirTranspose32(uint32_t a[32]) {
    uint32_t m = 0x0000ffffu;
    for (int j = 16; j != 0; j >>= 1, m ^= (m << j)) {
        for (int k = 0; k < 32; k = (k + j + 1) & ~j) {
            uint32_t t = (a[k] ^ (a[k + j] >> j)) & m;
            a[k] ^= t;
            a[k + j] ^= t << j;
        }
    }
}

/* Destination row x holds pixel y exactly when source row y holds pixel x. */
void MirrorDiagonalTile(const TPictureTile* src, TPictureTile* dst) {
    uint32_t a[32];
    uint32_t any = 0;
    for (int i = 0; i < 32; i++)
        any |= (a[i] = xfPix(src->words[i]));
    if (!any) {
        FillTile(dst, 0);
        return;
    }
    mirTranspose32(a);
    for (int i = 0; i < 32; i++)
        dst->words[i] = xfPix(a[i]);
}

/* Whole-tile mirror about the horizontal axis: pixel (x, y) goes to (x, H' - 1 - y) and the
 * row count becomes H'.  The row margin is cleared first so that only white comes into view;
 * that is the only step that can fail (no tile for a black edge slot), before any change. */
int MirrorHorizontalTPicture(TPicture* picture) {
    if (mirRecording(picture)) return rastRaise(RAST_ERR_UNDO_ACTIVE, "MirrorHorizontalTPicture");
    if (!ClearTPictureMargin(picture)) return 0;
    return MirrorTPicture(picture, MirrorHorizontalDirectory, MirrorHorizontalTile);
}

/* Whole-tile mirror about the vertical axis: (x, y) -> (W' - 1 - x, y), columns become W'. */
int MirrorVerticalTPicture(TPicture* picture) {
    if (mirRecording(picture)) return rastRaise(RAST_ERR_UNDO_ACTIVE, "MirrorVerticalTPicture");
    if (!ClearTPictureMargin(picture)) return 0;
    return MirrorTPicture(picture, MirrorVerticalDirectory, MirrorVerticalTile);
}

/* Transposition: exactly columns x rows afterwards, DPIs exchanged.  Fails only for want of
 * the scratch header (RAST_ERR_MEMORY from AllocTPicture), with the picture untouched. */
int MirrorDiagonalTPicture(TPicture* picture) {
    if (mirRecording(picture)) return rastRaise(RAST_ERR_UNDO_ACTIVE, "MirrorDiagonalTPicture");
    return MirrorTPicture(picture, MirrorDiagonalDirectory, MirrorDiagonalTile);
}

/* Clockwise quarter turn: (x, y) -> (H' - 1 - y, x); C rows and H' columns afterwards.  A
 * failed transposition is rolled back (RAST_ERR_ROLLBACK) and the picture is as it was. */
int Rotate90TPicture(TPicture* picture) {
    if (mirRecording(picture)) return rastRaise(RAST_ERR_UNDO_ACTIVE, "Rotate90TPicture");
    if (!ClearTPictureMargin(picture)) return 0;
    uint32_t rows = picture->rows;
    MirrorHorizontalTPicture(picture); /* margins are white: nothing to allocate */
    if (!MirrorDiagonalTPicture(picture)) {
        MirrorHorizontalTPicture(picture);
        picture->rows = rows;
        return rastRaise(RAST_ERR_ROLLBACK, "Rotate90TPicture");
    }
    return 1;
}

/* Half turn: (x, y) -> (W' - 1 - x, H' - 1 - y); H' rows and W' columns afterwards. */
int Rotate180TPicture(TPicture* picture) {
    if (mirRecording(picture)) return rastRaise(RAST_ERR_UNDO_ACTIVE, "Rotate180TPicture");
    if (!ClearTPictureMargin(picture)) return 0;
    MirrorHorizontalTPicture(picture);
    MirrorVerticalTPicture(picture);
    return 1;
}

/* Three-quarter turn: (x, y) -> (y, W' - 1 - x); W' rows and R columns afterwards. */
int Rotate270TPicture(TPicture* picture) {
    if (mirRecording(picture)) return rastRaise(RAST_ERR_UNDO_ACTIVE, "Rotate270TPicture");
    if (!ClearTPictureMargin(picture)) return 0;
    if (!MirrorDiagonalTPicture(picture)) return rastRaise(RAST_ERR_ROLLBACK, "Rotate270TPicture");
    MirrorHorizontalTPicture(picture);
    return 1;
}

/* Gives a picture whose transposition back failed its dimensions back: header only, the slot
 * array is read in the new shape (callers have cleared the picture). */
void MirrorDiagonaTPicturePanic(TPicture* picture) {
    if (mirRecording(picture)) {
        rastRaise(RAST_ERR_UNDO_ACTIVE, "MirrorDiagonaTPicturePanic");
        return;
    }
    uint32_t t = picture->tileColumns;
    picture->tileColumns = picture->tileRows;
    picture->tileRows = t;
    t = picture->rows;
    picture->rows = picture->columns;
    picture->columns = t;
    float d = picture->columnDPI;
    picture->columnDPI = picture->rowDPI;
    picture->rowDPI = d;
    mirRebuildRowTable(picture);
}

/* Mirror about the horizontal axis inside the picture's own rows: (x, y) -> (x, R - 1 - y),
 * size unchanged.  1, or 0 with the picture as it was. */
int MirrorRowsTPicture(TPicture* picture) {
    if (mirRecording(picture)) return rastRaise(RAST_ERR_UNDO_ACTIVE, "MirrorRowsTPicture");
    uint32_t rows = picture->rows;
    if (!MirrorHorizontalTPicture(picture)) return 0;
    int32_t n = (int32_t)(picture->rows - rows);
    if (n > 0 && !ShiftUpTPicture(picture, n)) {
        MirrorHorizontalTPicture(picture);
        picture->rows = rows;
        return 0;
    }
    picture->rows = rows;
    return 1;
}

/* Mirror about the vertical axis inside the picture's own columns: (x, y) -> (C - 1 - x, y). */
int MirrorColumnsTPicture(TPicture* picture) {
    if (mirRecording(picture)) return rastRaise(RAST_ERR_UNDO_ACTIVE, "MirrorColumnsTPicture");
    uint32_t columns = picture->columns;
    if (!MirrorVerticalTPicture(picture)) return 0;
    int32_t n = (int32_t)(picture->columns - columns);
    if (n > 0 && !ShiftLeftTPicture(picture, n)) {
        MirrorVerticalTPicture(picture);
        picture->columns = columns;
        return 0;
    }
    picture->columns = columns;
    return 1;
}

TPicture* rastCopyImageIf(int32_t copy, TPicture* picture) {
    return copy ? rastCopyImage(picture) : picture;
}

/* The work of the size-keeping rast mirrors: the mirror's failure is passed on (null, its
 * code kept); a copy made for the call is freed then, the caller's picture stays its own. */
static TPicture* mirEntry(TPicture* picture, int32_t copy, int (*mirror)(TPicture*)) {
    TPicture* p = rastCopyImageIf(copy, picture);
    if (!p) return nullptr;
    if (!mirror(p)) {
        if (p != picture) FreeTPicture(p);
        return nullptr;
    }
    return p;
}

TPicture* rastHorizontalMirrorImage(TPicture* picture, const void* unused, int32_t copy) {
    (void)unused;
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastHorizontalMirrorImage"), nullptr;
    return mirEntry(picture, copy, MirrorRowsTPicture);
}

TPicture* rastVerticalMirrorImage(TPicture* picture, const void* unused, int32_t copy) {
    (void)unused;
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastVerticalMirrorImage"), nullptr;
    return mirEntry(picture, copy, MirrorColumnsTPicture);
}

TPicture* rastDiagonalMirrorImage(TPicture* picture, const GeoPoint* point, int32_t copy) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastDiagonalMirrorImage"), nullptr;
    if (!point) return rastRaise(RAST_ERR_NULL, "rastDiagonalMirrorImage"), nullptr;
    return mirEntry(picture, copy, MirrorDiagonalTPicture);
}

/* Mirroring about an arbitrary line through this entry is not provided (the content mirror
 * about a line is rastMirrorImageData); always null. */
TPicture* rastMirrorImage(TPicture* picture, const GeoPoint* point, double angle, int32_t copy) {
    (void)copy;
    (void)angle;
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastMirrorImage"), nullptr;
    if (!point) return rastRaise(RAST_ERR_NULL, "rastMirrorImage"), nullptr;
    return rastRaise(RAST_ERR_UNSUPPORTED, "rastMirrorImage"), nullptr;
}
