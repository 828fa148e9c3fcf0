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
 * taken from the pool first, so a move either happens completely or not at all.  A move along
 * both axes counts the second move's tiles on the slot kinds the first will leave, and reserves
 * for both before making either.
 */
#include <algorithm>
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

/* A move by d along dir: d = 32 k + n; toward the origin it clears the margin of its axis
 * first (when the size leaves one) and moves whole tiles before shifting. */
struct TrMove {
    TrDir dir;
    int32_t d;
    bool clears; /* d reaches the size: the picture is cleared */
    bool toward;
    bool margin;
    uint32_t k;
    int32_t n;
};

static TrMove trMoveOf(const TPicture* p, TrDir dir, int32_t d) {
    TrMove m;
    m.dir = dir;
    m.d = d;
    m.clears = (uint32_t)d >= (trHorizontal(dir) ? p->columns : p->rows);
    m.toward = dir == TR_LEFT || dir == TR_UP;
    m.margin = m.toward && (dir == TR_LEFT ? p->columns % 32 : p->rows % 32) != 0;
    m.k = (uint32_t)d / 32;
    m.n = d % 32;
    return m;
}

/* The slot kinds of a picture as a move finds them: as they are, or as they will be after a
 * first move that has not been made yet, so that one reserve can cover two moves. */
struct TrLayout {
    const TPicture* p;
    const TrMove* before; /* null: the picture as it is */
};

static int trLayoutKind(const TrLayout* l, uint32_t line, uint32_t j, TrDir dir);

/* The kind of slot j of a line after the whole-tile part of move m and, with the margin, after
 * the edge slot's margin was cleared; the kinds before it come from l. */
static int trVirtualKind(const TrLayout* l, const TrMove* m, uint32_t line, uint32_t j) {
    const TPicture* p = l->p;
    uint32_t size = trHorizontal(m->dir) ? p->tileColumns : p->tileRows;
    uint32_t k = m->toward ? m->k : 0;
    if (j + k >= size) return 0;
    int kind = trLayoutKind(l, line, j + k, m->dir);
    if (m->margin && kind == 1 && j + k == size - 1) kind = 2;
    return kind;
}

/* What the sub-tile shift makes of a slot of kind `kind` whose next slot in the shift's order
 * has kind `next` (-1: none): a black slot stays black only before a black one, a white slot
 * becomes a tile before anything but white. */
static int trShiftedKind(int kind, int next) {
    if (kind == 1) return next == 1 ? 1 : 2;
    if (kind == 0) return next > 0 ? 2 : 0;
    return 2;
}

/* The kind of slot j of a line (in dir's order) in the layout. */
static int trLayoutKind(const TrLayout* l, uint32_t line, uint32_t j, TrDir dir) {
    const TPicture* p = l->p;
    const TrMove* m = l->before;
    uint32_t r = trHorizontal(dir) ? line : dir == TR_UP ? j : p->tileRows - 1 - j;
    uint32_t c = !trHorizontal(dir) ? line : dir == TR_LEFT ? j : p->tileColumns - 1 - j;
    if (!m) return trKind(p->rowTable[r][c]);
    if (m->clears) return 0;
    /* The same slot seen along the first move's lines. */
    uint32_t ml = trHorizontal(m->dir) ? r : c;
    uint32_t size = trHorizontal(m->dir) ? p->tileColumns : p->tileRows;
    uint32_t mj = m->dir == TR_LEFT    ? c
                  : m->dir == TR_RIGHT ? p->tileColumns - 1 - c
                  : m->dir == TR_UP    ? r
                                       : p->tileRows - 1 - r;
    const TrLayout base = {p, nullptr};
    /* Away from the origin the shift comes first and the whole tiles move after it. */
    uint32_t from = m->toward ? mj : mj + m->k;
    if (from >= size) return 0;
    int kind = trVirtualKind(&base, m, ml, from);
    if (!m->n) return kind;
    int next = from + 1 < size ? trVirtualKind(&base, m, ml, from + 1) : -1;
    return trShiftedKind(kind, next);
}

/* Tiles that move m takes on the layout: the margin's black slots that must become tiles, and
 * the slots the sub-tile shift turns into tiles. */
static int64_t trTilesNeeded(const TrLayout* l, const TrMove* m) {
    if (m->clears) return 0;
    const TPicture* p = l->p;
    uint32_t lines = trHorizontal(m->dir) ? p->tileRows : p->tileColumns;
    uint32_t size = trHorizontal(m->dir) ? p->tileColumns : p->tileRows;
    int64_t n = 0;
    if (m->margin && p->tileCount)
        for (uint32_t line = 0; line < lines; line++)
            n += trLayoutKind(l, line, size - 1, m->dir) == 1;
    if (!m->n) return n;
    for (uint32_t line = 0; line < lines; line++) {
        for (uint32_t j = 0; j < size; j++) {
            int kind = trVirtualKind(l, m, line, j);
            int next = j + 1 < size ? trVirtualKind(l, m, line, j + 1) : -1;
            n += kind != 2 && trShiftedKind(kind, next) == 2;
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

/* Makes move m with tiles from the reserve, which holds at least what trTilesNeeded
 * counted. */
static void trApply(TPicture* p, const TrMove* m, XfTiles* tiles) {
    if (m->clears) {
        ClearTPicture(p);
        return;
    }
    uint32_t lines = trHorizontal(m->dir) ? p->tileRows : p->tileColumns;
    uint32_t size = trHorizontal(m->dir) ? p->tileColumns : p->tileRows;
    if (m->toward) {
        xfClearMargin(p, m->dir == TR_LEFT, m->dir == TR_UP, tiles);
        if (m->k) trMoveTiles(p, m->dir, m->k);
    }
    if (m->n)
        for (uint32_t line = 0; line < lines; line++)
            trShiftLine(p, m->dir, line, size, m->n, tiles);
    if (!m->toward && m->k) trMoveTiles(p, m->dir, m->k);
}

/* Makes the moves (one or two, the second after the first) once every tile they need is
 * reserved: 1, or 0 with the picture unchanged. */
static int trMoves(TPicture* p, const TrMove* first, const TrMove* second) {
    const TrLayout now = {p, nullptr}, after = {p, first};
    int64_t need = trTilesNeeded(&now, first) + (second ? trTilesNeeded(&after, second) : 0);
    XfTiles tiles;
    if (!xfReserveTiles(p, need, &tiles)) return 0;
    trApply(p, first, &tiles);
    if (second) trApply(p, second, &tiles);
    xfReleaseTiles(p, &tiles);
    return 1;
}

/* ---- translations and shifts ---- */

static int trTranslate(TPicture* p, TrDir dir, int32_t d, const char* name) {
    if (TPictureIsRecording(p)) return rastRaise(RAST_ERR_UNDO_ACTIVE, name);
    const TrMove m = trMoveOf(p, dir, d);
    return trMoves(p, &m, nullptr);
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
    const TrMove m = trMoveOf(p, dir, n);
    return trMoves(p, &m, nullptr);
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

/* Moves the content by (dx, dy), the larger move first (vertical first on a tie).  The tiles
 * of both moves are reserved before either is made, so the picture is moved completely or not
 * at all. */
int TranslateTPicture(TPicture* picture, int32_t dx, int32_t dy) {
    if (TPictureIsRecording(picture))
        return rastRaise(RAST_ERR_UNDO_ACTIVE, "TranslateLeftTPicture");
    int64_t ax = dx < 0 ? -(int64_t)dx : dx, ay = dy < 0 ? -(int64_t)dy : dy;
    TrMove moves[2];
    int count = 0;
    for (int pass = 0; pass < 2; pass++) {
        bool horizontal = (pass == 0) == (ay < ax);
        if (horizontal && dx)
            moves[count++] = trMoveOf(picture, dx < 0 ? TR_LEFT : TR_RIGHT,
                                      (int32_t)std::min<int64_t>(ax, INT32_MAX));
        else if (!horizontal && dy)
            moves[count++] = trMoveOf(picture, dy < 0 ? TR_UP : TR_DOWN,
                                      (int32_t)std::min<int64_t>(ay, INT32_MAX));
    }
    if (!count) return 1;
    return trMoves(picture, &moves[0], count > 1 ? &moves[1] : nullptr);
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
