/*
 * translate.cpp - moving picture content by whole pixels inside the picture's size, and the
 * crop to the content's tile box.
 *
 * TranslateTPicture, TranslateLeftTPicture, TranslateRightTPicture, TranslateUpTPicture,
 * TranslateDownTPicture, ShiftLeftTPicture, ShiftRightTPicture, ShiftUpTPicture,
 * ShiftDownTPicture, ShiftTileLeft/Right/Up/Down, ShiftTileLeftCarry/RightCarry/UpCarry/
 * DownCarry, ClearTPictureMargin, CropTPictureToContent, rastTranslateImageData,
 * rastTranslateImage.
 *
 * A move by d = 32k + n pixels moves slot values by k tiles and then shifts the pixels inside
 * the tiles by n, carrying what leaves a tile into its neighbour.  The shift walks each line of
 * slots (a tile row for horizontal moves, a tile column for vertical ones) from the side the
 * pixels move toward, so a slot is handled before its neighbour pushes pixels into it; a
 * uniform slot becomes a tile only next to a slot of another kind.  Every tile a move will need
 * (for the shift and for clearing the margin before a move toward the origin) is counted and
 * taken from the pool first, so a move either happens completely or not at all.
 */
#include <cstring>

#include "rastdraw.h"
#include "tpxform.h"
#include "xfpriv.h"

/* ---- tile reserve ---- */

int xfReserveTiles(TPicture* picture, int64_t n, XfTiles* tiles) {
    tiles->head = nullptr;
    for (int64_t i = 0; i < n; i++) {
        TPictureTile* t = AllocTPictureTile(picture, 0);
        if (!t) {
            xfReleaseTiles(picture, tiles);
            return 0;
        }
        memcpy(t->words, &tiles->head, sizeof tiles->head);
        tiles->head = t;
    }
    return 1;
}

TPictureTile* xfTakeTile(TPicture* picture, XfTiles* tiles, uint32_t fill) {
    TPictureTile* t = tiles->head;
    if (!t) return AllocTPictureTile(picture, (int32_t)fill);
    memcpy(&tiles->head, t->words, sizeof tiles->head);
    FillTile(t, fill);
    return t;
}

void xfReleaseTiles(TPicture* picture, XfTiles* tiles) {
    while (tiles->head) {
        TPictureTile* t = tiles->head;
        memcpy(&tiles->head, t->words, sizeof tiles->head);
        FreeTileBlock(picture, t);
    }
}

/* ---- the margin ---- */

int64_t xfMarginTilesNeeded(const TPicture* p, int columns, int rows) {
    if (!p->tileCount) return 0;
    int64_t n = 0;
    uint32_t lastColumn = p->tileColumns - 1, lastRow = p->tileRows - 1;
    bool cm = columns && p->columns % 32, rm = rows && p->rows % 32;
    if (cm)
        for (uint32_t r = 0; r < p->tileRows; r++)
            n += SlotIsBlack(p->rowTable[r][lastColumn]);
    if (rm)
        for (uint32_t c = 0; c < p->tileColumns; c++)
            n += SlotIsBlack(p->rowTable[lastRow][c]) && !(cm && c == lastColumn);
    return n;
}

/* The tile of a slot that is about to be changed: a black slot becomes a black tile (mark
 * kept); a white slot has none (null). */
static TPictureTile* trOwnTile(TPicture* p, TileSlot* slot, XfTiles* tiles) {
    TileSlot v = *slot;
    if (SlotIsWhite(v)) return nullptr;
    if (SlotIsTile(v)) return SlotTile(v);
    TPictureTile* t = xfTakeTile(p, tiles, ~0u);
    *slot = TileToSlot(t) | (v & TILE_SAVED);
    return t;
}

void xfClearMargin(TPicture* p, int columns, int rows, XfTiles* tiles) {
    if (!p->tileCount) return;
    uint32_t cm = columns ? p->columns % 32 : 0, rm = rows ? p->rows % 32 : 0;
    if (cm) {
        uint32_t keep = xfRun(0, (int)cm);
        for (uint32_t r = 0; r < p->tileRows; r++) {
            TPictureTile* t = trOwnTile(p, &p->rowTable[r][p->tileColumns - 1], tiles);
            if (t)
                for (int i = 0; i < 32; i++)
                    t->words[i] &= keep;
        }
    }
    if (rm) {
        for (uint32_t c = 0; c < p->tileColumns; c++) {
            TPictureTile* t = trOwnTile(p, &p->rowTable[p->tileRows - 1][c], tiles);
            if (t)
                for (uint32_t i = rm; i < 32; i++)
                    t->words[i] = 0;
        }
    }
}

int ClearTPictureMargin(TPicture* picture) {
    XfTiles tiles;
    if (!xfReserveTiles(picture, xfMarginTilesNeeded(picture, 1, 1), &tiles)) return 0;
    xfClearMargin(picture, 1, 1, &tiles);
    xfReleaseTiles(picture, &tiles);
    return 1;
}

/* ---- tile routines (n = 1..31) ---- */

void ShiftTileLeft(TPictureTile* tile, int32_t n) {
    for (int i = 0; i < 32; i++) {
        uint32_t w = tile->words[i];
        if (!w) continue;
        tile->words[i] = w == ~0u ? xfRun(0, 32 - n) : xfPix(xfPix(w) << n);
    }
}

void ShiftTileRight(TPictureTile* tile, int32_t n) {
    for (int i = 0; i < 32; i++) {
        uint32_t w = tile->words[i];
        if (!w) continue;
        tile->words[i] = w == ~0u ? xfRun(n, 32 - n) : xfPix(xfPix(w) >> n);
    }
}

void ShiftTileUp(TPictureTile* tile, int32_t n) {
    memmove(tile->words, tile->words + n, sizeof(uint32_t) * (32 - n));
    memset(tile->words + 32 - n, 0, sizeof(uint32_t) * n);
}

void ShiftTileDown(TPictureTile* tile, int32_t n) {
    memmove(tile->words + n, tile->words, sizeof(uint32_t) * (32 - n));
    memset(tile->words, 0, sizeof(uint32_t) * n);
}

void ShiftTileLeftCarry(TPictureTile* tile, TPictureTile* left, int32_t n) {
    for (int i = 0; i < 32; i++) {
        uint32_t w = tile->words[i];
        if (!w) continue;
        left->words[i] |= w == ~0u ? xfRun(32 - n, n) : xfPix(xfPix(w) >> (32 - n));
    }
    ShiftTileLeft(tile, n);
}

void ShiftTileRightCarry(TPictureTile* tile, TPictureTile* right, int32_t n) {
    for (int i = 0; i < 32; i++) {
        uint32_t w = tile->words[i];
        if (!w) continue;
        right->words[i] |= w == ~0u ? xfRun(0, n) : xfPix(xfPix(w) << (32 - n));
    }
    ShiftTileRight(tile, n);
}

void ShiftTileUpCarry(TPictureTile* tile, TPictureTile* above, int32_t n) {
    memcpy(above->words + 32 - n, tile->words, sizeof(uint32_t) * n);
    ShiftTileUp(tile, n);
}

void ShiftTileDownCarry(TPictureTile* tile, TPictureTile* below, int32_t n) {
    memcpy(below->words, tile->words + 32 - n, sizeof(uint32_t) * n);
    ShiftTileDown(tile, n);
}

/* ---- the line walk shared by the four shifts ---- */

enum TrDir { TR_LEFT, TR_RIGHT, TR_UP, TR_DOWN };

/* Slot j of line `line` in the order the shift handles them. */
static inline TileSlot* trSlot(const TPicture* p, TrDir dir, uint32_t line, uint32_t j) {
    switch (dir) {
    case TR_LEFT:
        return &p->rowTable[line][j];
    case TR_RIGHT:
        return &p->rowTable[line][p->tileColumns - 1 - j];
    case TR_UP:
        return &p->rowTable[j][line];
    default:
        return &p->rowTable[p->tileRows - 1 - j][line];
    }
}

static inline bool trHorizontal(TrDir dir) {
    return dir == TR_LEFT || dir == TR_RIGHT;
}

/* 0 white, 1 black, 2 tile. */
static inline int trKind(TileSlot v) {
    return SlotIsWhite(v) ? 0 : SlotIsBlack(v) ? 1 : 2;
}

/* The kind of slot j of a line as it will be when the shift reaches it: after a whole-tile
 * move by k toward the origin and, with margin set, after the edge slot's margin was cleared. */
static int trVirtualKind(const TPicture* p, TrDir dir, uint32_t line, uint32_t j, uint32_t k,
                         bool margin) {
    uint32_t m = trHorizontal(dir) ? p->tileColumns : p->tileRows;
    if (j + k >= m) return 0;
    int kind = trKind(*trSlot(p, dir, line, j + k));
    if (margin && kind == 1 && j + k == m - 1) kind = 2;
    return kind;
}

/* Tiles that a shift of every line will take, on the layout trVirtualKind describes. */
static int64_t trShiftTilesNeeded(const TPicture* p, TrDir dir, uint32_t k, bool margin) {
    uint32_t lines = trHorizontal(dir) ? p->tileRows : p->tileColumns;
    uint32_t m = trHorizontal(dir) ? p->tileColumns : p->tileRows;
    int64_t n = 0;
    for (uint32_t line = 0; line < lines; line++) {
        for (uint32_t j = 0; j < m; j++) {
            int kind = trVirtualKind(p, dir, line, j, k, margin);
            if (kind == 2) continue;
            if (j == m - 1) {
                n += kind == 1;
                continue;
            }
            int next = trVirtualKind(p, dir, line, j + 1, k, margin);
            n += kind == 1 ? next != 1 : next != 0;
        }
    }
    return n;
}

static void trTileShift(TrDir dir, TPictureTile* t, int32_t n) {
    switch (dir) {
    case TR_LEFT:
        ShiftTileLeft(t, n);
        break;
    case TR_RIGHT:
        ShiftTileRight(t, n);
        break;
    case TR_UP:
        ShiftTileUp(t, n);
        break;
    default:
        ShiftTileDown(t, n);
        break;
    }
}

static void trTileCarry(TrDir dir, TPictureTile* t, TPictureTile* nb, int32_t n) {
    switch (dir) {
    case TR_LEFT:
        ShiftTileLeftCarry(t, nb, n);
        break;
    case TR_RIGHT:
        ShiftTileRightCarry(t, nb, n);
        break;
    case TR_UP:
        ShiftTileUpCarry(t, nb, n);
        break;
    default:
        ShiftTileDownCarry(t, nb, n);
        break;
    }
}

/* A black slot shifted by n: black except the n pixels (or rows) where white enters. */
static void trFillShiftedBlack(TrDir dir, TPictureTile* t, int32_t n) {
    switch (dir) {
    case TR_LEFT:
        FillTile(t, xfRun(0, 32 - n));
        break;
    case TR_RIGHT:
        FillTile(t, xfRun(n, 32 - n));
        break;
    case TR_UP:
        BlackTileRectangle(t, 0, 32, 0, 32 - n);
        break;
    default:
        BlackTileRectangle(t, 0, 32, n, 32 - n);
        break;
    }
}

/* What a black slot pushes into its receiving neighbour: the n pixels (rows) at its edge. */
static void trBlackenEdge(TrDir dir, TPictureTile* nb, int32_t n) {
    switch (dir) {
    case TR_LEFT:
        BlackTileRectangle(nb, 32 - n, n, 0, 32);
        break;
    case TR_RIGHT:
        BlackTileRectangle(nb, 0, n, 0, 32);
        break;
    case TR_UP:
        BlackTileRectangle(nb, 0, 32, 32 - n, n);
        break;
    default:
        BlackTileRectangle(nb, 0, 32, 0, n);
        break;
    }
}

/* Shifts one line of m slots by n; slot j - 1 receives what leaves slot j. */
static void trShiftLine(TPicture* p, TrDir dir, uint32_t line, uint32_t m, int32_t n,
                        XfTiles* tiles) {
    for (uint32_t j = 0; j < m; j++) {
        TileSlot* slot = trSlot(p, dir, line, j);
        TileSlot v = *slot, mark = v & TILE_SAVED;
        TileSlot prev = j > 0 ? *trSlot(p, dir, line, j - 1) : TILE_WHITE;
        int next = j + 1 < m ? trKind(*trSlot(p, dir, line, j + 1)) : -1;
        if (SlotIsTile(v)) {
            if (SlotIsTile(prev))
                trTileCarry(dir, SlotTile(v), SlotTile(prev), n);
            else
                trTileShift(dir, SlotTile(v), n);
        } else if (SlotIsBlack(v)) {
            if (SlotIsTile(prev)) trBlackenEdge(dir, SlotTile(prev), n);
            if (next != 1) {
                TPictureTile* t = xfTakeTile(p, tiles, 0);
                trFillShiftedBlack(dir, t, n);
                *slot = TileToSlot(t) | mark;
            }
        } else if (next > 0) {
            *slot = TileToSlot(xfTakeTile(p, tiles, 0)) | mark;
        }
    }
}

/* Whole-tile move of every line by k slots in the direction of dir; the tiles that leave go
 * back to the pool and white enters. */
static void trMoveTiles(TPicture* p, TrDir dir, uint32_t k) {
    uint32_t lines = trHorizontal(dir) ? p->tileRows : p->tileColumns;
    uint32_t m = trHorizontal(dir) ? p->tileColumns : p->tileRows;
    for (uint32_t line = 0; line < lines; line++) {
        for (uint32_t j = 0; j < k; j++) {
            TileSlot v = *trSlot(p, dir, line, j);
            if (SlotIsTile(v)) FreeTileBlock(p, SlotTile(v));
        }
        for (uint32_t j = 0; j + k < m; j++)
            *trSlot(p, dir, line, j) = *trSlot(p, dir, line, j + k);
        for (uint32_t j = m - k; j < m; j++)
            *trSlot(p, dir, line, j) = TILE_WHITE;
    }
}

/* Moves the content by d (0 < d < the size along dir) toward dir.  A move toward the origin
 * clears the margin of its axis first and moves whole tiles before shifting; a move away
 * shifts first.  All tiles are reserved first: 1, or 0 with the picture unchanged. */
static int trMove(TPicture* p, TrDir dir, int32_t d) {
    uint32_t k = (uint32_t)d / 32;
    int32_t n = d % 32;
    bool toward = dir == TR_LEFT || dir == TR_UP;
    int cols = dir == TR_LEFT, rows = dir == TR_UP;
    int64_t need = toward ? xfMarginTilesNeeded(p, cols, rows) : 0;
    bool margin = toward && (cols ? p->columns % 32 : p->rows % 32) != 0;
    if (n) need += trShiftTilesNeeded(p, dir, toward ? k : 0, margin);
    XfTiles tiles;
    if (!xfReserveTiles(p, need, &tiles)) return 0;
    uint32_t lines = trHorizontal(dir) ? p->tileRows : p->tileColumns;
    uint32_t m = trHorizontal(dir) ? p->tileColumns : p->tileRows;
    if (toward) {
        xfClearMargin(p, cols, rows, &tiles);
        if (k) trMoveTiles(p, dir, k);
    }
    if (n)
        for (uint32_t line = 0; line < lines; line++)
            trShiftLine(p, dir, line, m, n, &tiles);
    if (!toward && k) trMoveTiles(p, dir, k);
    xfReleaseTiles(p, &tiles);
    return 1;
}

/* ---- translations and shifts ---- */

static int trTranslate(TPicture* p, TrDir dir, int32_t d, const char* name) {
    if (TPictureIsRecording(p)) return rastRaise(RAST_ERR_UNDO_ACTIVE, name);
    uint32_t size = trHorizontal(dir) ? p->columns : p->rows;
    if ((uint32_t)d >= size) {
        ClearTPicture(p);
        return 1;
    }
    return trMove(p, dir, d);
}

int TranslateLeftTPicture(TPicture* picture, int32_t d) {
    return trTranslate(picture, TR_LEFT, d, "TranslateLeftTPicture");
}

int TranslateRightTPicture(TPicture* picture, int32_t d) {
    return trTranslate(picture, TR_RIGHT, d, "TranslateRightTPicture");
}

int TranslateUpTPicture(TPicture* picture, int32_t d) {
    return trTranslate(picture, TR_UP, d, "TranslateUpTPicture");
}

int TranslateDownTPicture(TPicture* picture, int32_t d) {
    return trTranslate(picture, TR_DOWN, d, "TranslateDownTPicture");
}

static int trShift(TPicture* p, TrDir dir, int32_t n, const char* name) {
    if (TPictureIsRecording(p)) return rastRaise(RAST_ERR_UNDO_ACTIVE, name);
    return trMove(p, dir, n);
}

int ShiftLeftTPicture(TPicture* picture, int32_t n) {
    return trShift(picture, TR_LEFT, n, "ShiftLeftTPicture");
}

int ShiftRightTPicture(TPicture* picture, int32_t n) {
    return trShift(picture, TR_RIGHT, n, "ShiftLeftTPicture");
}

int ShiftUpTPicture(TPicture* picture, int32_t n) {
    return trShift(picture, TR_UP, n, "ShiftUpTPicture");
}

int ShiftDownTPicture(TPicture* picture, int32_t n) {
    return trShift(picture, TR_DOWN, n, "ShiftDownTPicture");
}

/* Moves the content by (dx, dy), the larger move first (vertical first on a tie).  Each move
 * happens completely or not at all; when the second fails the first stays done. */
int TranslateTPicture(TPicture* picture, int32_t dx, int32_t dy) {
    if (TPictureIsRecording(picture))
        return rastRaise(RAST_ERR_UNDO_ACTIVE, "TranslateLeftTPicture");
    int64_t ax = dx < 0 ? -(int64_t)dx : dx, ay = dy < 0 ? -(int64_t)dy : dy;
    for (int pass = 0; pass < 2; pass++) {
        bool horizontal = (pass == 0) == (ay < ax);
        int ok = 1;
        if (horizontal && dx < 0)
            ok = TranslateLeftTPicture(picture, (int32_t)ax);
        else if (horizontal && dx > 0)
            ok = TranslateRightTPicture(picture, dx);
        else if (!horizontal && dy < 0)
            ok = TranslateUpTPicture(picture, (int32_t)ay);
        else if (!horizontal && dy > 0)
            ok = TranslateDownTPicture(picture, dy);
        if (!ok) return 0;
    }
    return 1;
}

/* ---- crop ---- */

/* Cuts the picture down to the tile box of its non-white slots, moved to the origin; *x, *y
 * get the box's top-left pixel.  A new picture replaces the given one, which is then gone.
 * A picture with an undo list is refused silently, and a failure leaves the content where it
 * was; both hand back the given picture itself with *x = *y = 0. */
TPicture* CropTPictureToContent(TPicture* picture, int32_t* x, int32_t* y) {
    *x = *y = 0;
    if (picture->undoList) return picture;
    uint32_t c0 = UINT32_MAX, c1 = 0, r0 = UINT32_MAX, r1 = 0;
    for (uint32_t r = 0; r < picture->tileRows; r++)
        for (uint32_t c = 0; c < picture->tileColumns; c++)
            if (!SlotIsWhite(picture->rowTable[r][c])) {
                if (c < c0) c0 = c;
                if (c > c1) c1 = c;
                if (r < r0) r0 = r;
                if (r > r1) r1 = r;
            }
    if (c0 == UINT32_MAX) return ResizeTPicture(picture, 32, 32);
    /* The margin comes into view in the cropped picture's whole tiles. */
    if (!ClearTPictureMargin(picture)) return picture;
    int32_t ox = (int32_t)(c0 * 32), oy = (int32_t)(r0 * 32);
    if (!TranslateTPicture(picture, -ox, -oy)) return picture;
    TPicture* q =
        ResizeTPicture(picture, (int32_t)((r1 - r0 + 1) * 32), (int32_t)((c1 - c0 + 1) * 32));
    if (q == picture) {
        /* Whole-tile moves away from the origin take no tile: this cannot fail. */
        TranslateTPicture(picture, ox, oy);
        return picture;
    }
    *x = ox;
    *y = oy;
    return q;
}

/* ---- rast entries ---- */

/* Moves the content by (trunc(dx), trunc(dy)).  Copy 0 moves the caller's picture and returns
 * it; a failed move leaves it unchanged and the caller's (null, the move's code).  A copy that
 * cannot be made or moved gives RAST_ERR_ROLLBACK. */
TPicture* rastTranslateImageData(TPicture* picture, double dx, double dy, int32_t copy) {
    static const char* name = "rastTranslateImageData";
    if (!picture) return rastRaise(RAST_ERR_IMAGE, name), nullptr;
    if (dx != dx || dy != dy) return rastRaise(RAST_ERR_RANGE, name), nullptr;
    double c = (double)picture->columns, r = (double)picture->rows;
    if (dx >= -c && dx <= c && dy >= -r && dy <= r) {
        TPicture* p = rastCopyImageIf(copy, picture);
        if (!p) return rastRaise(RAST_ERR_ROLLBACK, name), nullptr;
        if (TranslateTPicture(p, (int32_t)dx, (int32_t)dy)) return p;
        if (p != picture) {
            FreeTPicture(p);
            rastRaise(RAST_ERR_ROLLBACK, name);
        }
        return nullptr;
    }
    if (copy) {
        TPicture* p = AllocRegisterTPicture(picture);
        if (!p) rastRaise(RAST_ERR_ROLLBACK, name);
        return p;
    }
    ClearTPicture(picture);
    return picture;
}

TPicture* rastTranslateImage(TPicture* picture, double dx, double dy, int32_t copy) {
    (void)dx;
    (void)dy;
    (void)copy;
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastTranslateImage"), nullptr;
    return rastRaise(RAST_ERR_UNSUPPORTED, "rastTranslateImage"), nullptr;
}
