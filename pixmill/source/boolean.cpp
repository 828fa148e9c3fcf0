/*
 * boolean.cpp - tile-wise boolean operations, inversion, packing and the uniformity tests,
 * with their rast entries.
 *
 *   TPictureOrTPicture, TPictureAndTPicture, TPictureXorTPicture, TPictureAndNotTPicture,
 *   TPictureEqualsTPictureAndTPicture, NotTPicture, TPictureAndTile, PackWhiteTPicture,
 *   PackBlackTPicture, TPictureHoldsOnly, TPictureIsAllWhite, TPictureIsAllBlack, rastOrImage,
 *   rastAndImage, rastXorImage, rastAndNotImage, rastImageAndImage, rastNotImage,
 *   rastPackWhiteImage, rastPackBlackImage, rastImageIsAllWhite, rastImageIsAllBlack.
 *
 * Two pictures are combined slot by slot over the tiles both have.  Each pair of slot classes
 * (white, black, stored) picks an action from a table: most pairs are decided by the codes
 * alone, and pixel work happens only where stored tiles meet, 32 words at a time.  A
 * destination that records undo is changed copy-on-write: the first change of a slot since
 * the last save appends the old value and works on a copy.  A source's pixels beyond its own
 * size (its tile margin) are read as white wherever they would land inside the destination.
 */
#include "tpinternal.h"

namespace {

enum BoolOp { BOOL_OR, BOOL_AND, BOOL_XOR, BOOL_ANDNOT };

/* What a slot pair does to the destination slot. */
enum BoolAction : uint8_t {
    ACT_NONE,       /* left unchanged, nothing recorded */
    ACT_WHITE,      /* becomes the white code */
    ACT_BLACK,      /* becomes the black code */
    ACT_COPY,       /* a copy of the source tile */
    ACT_COPY_NOT,   /* an inverted copy of the source tile */
    ACT_NEW_ANDNOT, /* a new black tile AND NOT the source tile */
    ACT_OR,         /* destination tile OR source tile */
    ACT_AND,        /* destination tile AND source tile */
    ACT_XOR,        /* destination tile XOR source tile */
    ACT_ANDNOT,     /* destination tile AND NOT source tile */
    ACT_NOT,        /* destination tile inverted */
};

struct BoolTable {
    BoolOp op;
    const char* name;
    BoolAction act[3][3]; /* [destination class][source class]: white, black, stored */
};

constexpr BoolTable kBoolTables[] = {
    {BOOL_OR,
     "TPictureOrTPicture",
     {{ACT_NONE, ACT_BLACK, ACT_COPY},
      {ACT_NONE, ACT_NONE, ACT_NONE},
      {ACT_NONE, ACT_BLACK, ACT_OR}}},
    {BOOL_AND,
     "TPictureAndTPicture",
     {{ACT_NONE, ACT_NONE, ACT_NONE},
      {ACT_WHITE, ACT_NONE, ACT_COPY},
      {ACT_WHITE, ACT_NONE, ACT_AND}}},
    {BOOL_XOR,
     "TPictureXorTPicture",
     {{ACT_NONE, ACT_BLACK, ACT_COPY},
      {ACT_NONE, ACT_WHITE, ACT_COPY_NOT},
      {ACT_NONE, ACT_NOT, ACT_XOR}}},
    {BOOL_ANDNOT,
     "TPictureAndNotTPicture",
     {{ACT_NONE, ACT_NONE, ACT_NONE},
      {ACT_NONE, ACT_WHITE, ACT_NEW_ANDNOT},
      {ACT_NONE, ACT_WHITE, ACT_ANDNOT}}},
};
static_assert(sizeof(kBoolTables) / sizeof(kBoolTables[0]) == 4, "one table per operation");
static_assert(kBoolTables[BOOL_OR].op == BOOL_OR && kBoolTables[BOOL_AND].op == BOOL_AND &&
                  kBoolTables[BOOL_XOR].op == BOOL_XOR &&
                  kBoolTables[BOOL_ANDNOT].op == BOOL_ANDNOT,
              "tables are indexed by operation");

/* True when the table leaves the destination alone for every slot pair where the destination
 * (row) or the source (column) is of class k: such pairs need not be classified. */
constexpr bool boolRowIsIdle(BoolOp op, int k) {
    for (int j = 0; j < 3; j++)
        if (kBoolTables[op].act[k][j] != ACT_NONE) return false;
    return true;
}
constexpr bool boolColumnIsIdle(BoolOp op, int k) {
    for (int j = 0; j < 3; j++)
        if (kBoolTables[op].act[j][k] != ACT_NONE) return false;
    return true;
}
static_assert(boolColumnIsIdle(BOOL_OR, 0) && boolColumnIsIdle(BOOL_XOR, 0) &&
                  boolColumnIsIdle(BOOL_ANDNOT, 0) && !boolColumnIsIdle(BOOL_AND, 0),
              "a white source changes nothing except under AND");
static_assert(boolRowIsIdle(BOOL_AND, 0) && boolRowIsIdle(BOOL_ANDNOT, 0) &&
                  !boolRowIsIdle(BOOL_OR, 0) && !boolRowIsIdle(BOOL_XOR, 0),
              "a white destination stays white under AND and AND NOT");

inline int boolClass(TileSlot base) {
    return base == TILE_WHITE ? 0 : base == TILE_BLACK ? 1 : 2;
}

} // namespace

/* The part of the source's tile (r, c) that lies inside the source, as the destination would
 * see it: the slot itself when the source's margin falls outside the destination's pixels (or
 * there is none), else a masked copy in `scratch` (or the white code when nothing is left).
 * Returns the slot base to use. */
static TileSlot boolSourceView(const TPicture* src, const TPicture* dst, uint32_t r, uint32_t c,
                               TileSlot base, TPictureTile* scratch) {
    if (base == TILE_WHITE) return base;
    uint32_t colMask = 0xFFFFFFFFu, keepRows = 32;
    if (c + 1 == src->tileColumns) {
        uint32_t cut = src->columns - c * 32, seen = dst->columns - c * 32;
        if (cut < 32 && seen > cut) colMask = ~PixelMaskTable[cut];
    }
    if (r + 1 == src->tileRows) {
        uint32_t cut = src->rows - r * 32, seen = dst->rows - r * 32;
        if (cut < 32 && seen > cut) keepRows = cut;
    }
    if (colMask == 0xFFFFFFFFu && keepRows == 32) return base;
    const uint32_t* w = base == TILE_BLACK ? nullptr : SlotTile(base)->words;
    uint32_t any = 0;
    for (uint32_t i = 0; i < 32; i++) {
        uint32_t v = i < keepRows ? (w ? w[i] : 0xFFFFFFFFu) & colMask : 0;
        scratch->words[i] = v;
        any |= v;
    }
    return any ? TileToSlot(scratch) : TILE_WHITE;
}

/* Applies one action to a destination slot under the recording rule.  1, or 0 when a tile
 * cannot be had (the slot is then left as it was, nothing appended). */
static int boolApply(TPicture* dst, TileSlot* slot, BoolAction act, const TPictureTile* s) {
    TileSlot cur = *slot;
    bool firstSave = TPictureIsRecording(dst) && !SlotIsSaved(cur);
    TileSlot mark = (firstSave || SlotIsSaved(cur)) ? TILE_SAVED : 0;
    TPictureTile* t = nullptr;
    switch (act) {
    case ACT_NONE:
        return 1;
    case ACT_WHITE:
    case ACT_BLACK:
        if (firstSave)
            tpUndoAppend(dst, slot); // the old tile now belongs to the undo list
        else if (SlotIsTile(cur))
            FreeTileBlock(dst, SlotTile(cur));
        *slot = (act == ACT_WHITE ? TILE_WHITE : TILE_BLACK) | mark;
        return 1;
    case ACT_COPY:
    case ACT_COPY_NOT:
        if (!(t = CopyTile(dst, s))) return 0;
        if (act == ACT_COPY_NOT) NotTile(t);
        break;
    case ACT_NEW_ANDNOT:
        if (!(t = AllocTPictureTile(dst, -1))) return 0;
        AndNotTile(t, s);
        break;
    default:
        t = SlotTile(cur);
        if (firstSave && !(t = CopyTile(dst, t))) return 0;
        switch (act) {
        case ACT_OR:
            OrTile(t, s);
            break;
        case ACT_AND:
            AndTile(t, s);
            break;
        case ACT_XOR:
            XorTile(t, s);
            break;
        case ACT_ANDNOT:
            AndNotTile(t, s);
            break;
        default:
            NotTile(t);
            break;
        }
        if (!firstSave) return 1; // changed in place
        break;
    }
    if (firstSave) tpUndoAppend(dst, slot);
    *slot = TileToSlot(t) | mark;
    return 1;
}

/* How many slots ahead the walk asks for tiles.  A pair of tiles is four lines, and a slot
 * pair takes a few nanoseconds against a miss's hundred: two slots ahead left the walk waiting
 * on memory at about 0.6 of a plain stream's rate; 32 ahead keeps enough lines on the way. */
constexpr uint32_t kBoolAhead = 32;

/* Asks for both lines of the tiles of a slot pair kBoolAhead slots ahead.  Every slot's tiles
 * are asked for, used or not: the tiles lie mostly in address order, and a gap-free run of
 * requests keeps the hardware's stream detection going (asking only for the tiles the pair
 * will use measured a third slower). */
static inline void boolPrefetch(TileSlot s, TileSlot d) {
    // a code is no address, but a prefetch never faults: no branch is cheaper than a test (the
    // second line's address is summed as a number: the black code plus 64 wraps)
    TileSlot from = SlotBase(s), to = SlotBase(d);
    __builtin_prefetch(reinterpret_cast<const char*>(from));
    __builtin_prefetch(reinterpret_cast<const char*>(from + 64));
    __builtin_prefetch(reinterpret_cast<const char*>(to), 1);
    __builtin_prefetch(reinterpret_cast<const char*>(to + 64), 1);
}

/* The word operation of Op on two stored tiles, changed in place. */
template <BoolOp Op> static inline void boolTiles(TPictureTile* d, const TPictureTile* s) {
    if constexpr (Op == BOOL_OR)
        tpTileOp<TILE_OP_OR>(d, s);
    else if constexpr (Op == BOOL_AND)
        tpTileOp<TILE_OP_AND>(d, s);
    else if constexpr (Op == BOOL_XOR)
        tpTileOp<TILE_OP_XOR>(d, s);
    else
        tpTileOp<TILE_OP_ANDNOT>(d, s);
}

/* The slots 0 .. n - 1 of one tile row where the source needs no margin view, for a
 * destination that does not record and a source that is not consumed: pairs with a white
 * side that the operation leaves alone are skipped unclassified (a drawing has many: ink
 * beside paper), stored pairs meet in place, the rest go through the table.  Tiles are asked
 * for ahead into the next rows, up to `ahead` slots of both arrays (the slot arrays run on row
 * after row).  1, or 0 when a tile cannot be had. */
template <BoolOp Op>
static int boolPlainSlots(TPicture* dst, TileSlot* d, const TileSlot* s, uint32_t n, size_t ahead) {
    const BoolTable& table = kBoolTables[Op];
    constexpr bool whiteSourceIdle = boolColumnIsIdle(Op, 0);
    constexpr bool whiteDestinationIdle = boolRowIsIdle(Op, 0);
    for (uint32_t c = 0; c < n; c++) {
        TileSlot sb = SlotBase(s[c]), db = SlotBase(d[c]);
        if (c + kBoolAhead < ahead) boolPrefetch(s[c + kBoolAhead], d[c + kBoolAhead]);
        if ((whiteSourceIdle && sb == TILE_WHITE) || (whiteDestinationIdle && db == TILE_WHITE) ||
            (sb | db) == TILE_WHITE)
            continue;
        if (SlotIsTile(sb) && SlotIsTile(db)) {
            boolTiles<Op>(SlotTile(db), SlotTile(sb));
            continue;
        }
        BoolAction act = table.act[boolClass(db)][boolClass(sb)];
        if (act != ACT_NONE && !boolApply(dst, &d[c], act, SlotTile(sb))) return 0;
    }
    return 1;
}

/* The slots from the start of tile row r to the end of p's slot array, where its rows run on
 * one after another; only the row itself for a picture whose rows lie in a larger picture's
 * slots (a box view), whose next row starts further on than its own row ends. */
static size_t boolSlotsLeft(const TPicture* p, uint32_t r) {
    const TileSlot* first = p->rowTable[0];
    bool runOn = p->rowTable[p->tileRows - 1] == first + size_t(p->tileRows - 1) * p->tileColumns;
    return runOn ? size_t(first + p->tileCount - p->rowTable[r]) : p->tileColumns;
}

/* dst := dst op src over the common tile grid; with consume, every visited source slot is
 * emptied afterwards.  1; 0 with code 4 when consuming a recording source, or when a tile
 * cannot be had (slots before stay changed, the failing slot is left as it was).  Two stored
 * tiles of a destination that does not record meet in place without going through the table,
 * which is where the time goes on a drawing; without recording and consuming, a tile row up to
 * the source's last tile column runs through a loop that does only that. */
template <BoolOp Op> static int boolCombine(TPicture* dst, TPicture* src, int32_t consume) {
    const BoolTable& table = kBoolTables[Op];
    if (consume && TPictureIsRecording(src)) return rastRaise(RAST_ERR_UNDO_PROTECTED, table.name);
    uint32_t rows = dst->tileRows < src->tileRows ? dst->tileRows : src->tileRows;
    uint32_t cols = dst->tileColumns < src->tileColumns ? dst->tileColumns : src->tileColumns;
    bool recording = TPictureIsRecording(dst);
    alignas(16) TPictureTile scratch;
    for (uint32_t r = 0; r < rows; r++) {
        TileSlot* d = dst->rowTable[r];
        TileSlot* s = src->rowTable[r];
        bool lastRow = r + 1 == src->tileRows;
        uint32_t c = 0;
        if (!recording && !consume && !lastRow) {
            c = cols < src->tileColumns - 1 ? cols : src->tileColumns - 1;
            size_t dLeft = boolSlotsLeft(dst, r), sLeft = boolSlotsLeft(src, r);
            if (!boolPlainSlots<Op>(dst, d, s, c, dLeft < sLeft ? dLeft : sLeft)) return 0;
        }
        for (; c < cols; c++) {
            TileSlot sb = SlotBase(s[c]), db = SlotBase(d[c]);
            if (c + kBoolAhead < cols) boolPrefetch(s[c + kBoolAhead], d[c + kBoolAhead]);
            if (sb != TILE_WHITE || db != TILE_WHITE) {
                TileSlot view = (lastRow || c + 1 == src->tileColumns)
                                    ? boolSourceView(src, dst, r, c, sb, &scratch)
                                    : sb;
                int dc = boolClass(db), sc = boolClass(view);
                if (dc == 2 && sc == 2 && !recording) {
                    boolTiles<Op>(SlotTile(db), SlotTile(view));
                } else if (table.act[dc][sc] != ACT_NONE &&
                           !boolApply(dst, &d[c], table.act[dc][sc], SlotTile(view))) {
                    return 0;
                }
            }
            if (consume) {
                if (SlotIsTile(sb)) FreeTileBlock(src, SlotTile(sb));
                s[c] = TILE_WHITE;
            }
        }
    }
    return 1;
}

int TPictureOrTPicture(TPicture* dst, TPicture* src, int32_t consume) {
    return boolCombine<BOOL_OR>(dst, src, consume);
}

int TPictureAndTPicture(TPicture* dst, TPicture* src, int32_t consume) {
    return boolCombine<BOOL_AND>(dst, src, consume);
}

int TPictureXorTPicture(TPicture* dst, TPicture* src, int32_t consume) {
    return boolCombine<BOOL_XOR>(dst, src, consume);
}

int TPictureAndNotTPicture(TPicture* dst, TPicture* src, int32_t consume) {
    return boolCombine<BOOL_ANDNOT>(dst, src, consume);
}

/* dst := a AND b over the grid all three share, into a destination that is all white (its
 * slots are written, not read).  0 with code 4 when dst records; when a copy fails the
 * destination is cleared and 0 returned. */
int TPictureEqualsTPictureAndTPicture(TPicture* dst, const TPicture* a, const TPicture* b) {
    if (TPictureIsRecording(dst))
        return rastRaise(RAST_ERR_UNDO_PROTECTED, "TPictureEqualsTPictureAndTPicture");
    uint32_t rows = dst->tileRows, cols = dst->tileColumns;
    if (a->tileRows < rows) rows = a->tileRows;
    if (b->tileRows < rows) rows = b->tileRows;
    if (a->tileColumns < cols) cols = a->tileColumns;
    if (b->tileColumns < cols) cols = b->tileColumns;
    alignas(16) TPictureTile sa, sb;
    for (uint32_t r = 0; r < rows; r++) {
        const TileSlot* ra = a->rowTable[r];
        const TileSlot* rb = b->rowTable[r];
        for (uint32_t c = 0; c < cols; c++) {
            // a white slot's view is white: most of a mask or a picture passes here
            if (SlotBase(ra[c]) == TILE_WHITE || SlotBase(rb[c]) == TILE_WHITE) continue;
            TileSlot va = boolSourceView(a, dst, r, c, SlotBase(ra[c]), &sa);
            TileSlot vb = boolSourceView(b, dst, r, c, SlotBase(rb[c]), &sb);
            if (va == TILE_WHITE || vb == TILE_WHITE) continue;
            TileSlot* slot = &dst->rowTable[r][c];
            if (va == TILE_BLACK && vb == TILE_BLACK) {
                *slot = TILE_BLACK;
                continue;
            }
            TPictureTile* t = CopyTile(dst, SlotTile(va == TILE_BLACK ? vb : va));
            if (!t) {
                ClearTPicture(dst);
                return 0;
            }
            if (va != TILE_BLACK && vb != TILE_BLACK) AndTile(t, SlotTile(vb));
            *slot = TileToSlot(t);
        }
    }
    return 1;
}

/* Inverts one slot in place: codes swapped, a stored tile inverted; the mark is set. */
static void notInPlace(TileSlot* slot, TileSlot mark) {
    TileSlot s = *slot;
    if (SlotIsTile(s))
        NotTile(SlotTile(s));
    else
        s = SlotIsWhite(s) ? TILE_BLACK : TILE_WHITE;
    *slot = SlotBase(s) | mark;
}

/* Inverts every pixel (the whole slot array).  While recording, every slot not yet saved is
 * appended and a stored tile replaced by an inverted copy.  A spare tile reserved up front
 * lets a failure part-way put every pixel back; the result is then 0 (RAST_ERR_MEMORY). */
int NotTPicture(TPicture* picture) {
    TileSlot* slots = TPictureSlots(picture);
    if (!TPictureIsRecording(picture)) {
        for (uint32_t i = 0; i < picture->tileCount; i++)
            notInPlace(&slots[i], slots[i] & TILE_SAVED);
        return 1;
    }
    TPictureTile* spare = AllocTPictureTile(picture, -1);
    if (!spare) return 0;
    for (uint32_t i = 0; i < picture->tileCount; i++) {
        TileSlot s = slots[i];
        if (SlotIsSaved(s)) {
            notInPlace(&slots[i], TILE_SAVED);
            continue;
        }
        tpUndoAppend(picture, &slots[i]);
        if (!SlotIsTile(s)) {
            notInPlace(&slots[i], TILE_SAVED);
            continue;
        }
        TPictureTile* t = AllocTileBlock(picture);
        if (!t) {
            rastRaise(RAST_ERR_MEMORY, "AllocTPictureTile");
            FillTile(spare, 0xFFFFFFFFu);
            AndNotTile(spare, SlotTile(s));
            slots[i] = TileToSlot(spare) | TILE_SAVED;
            for (uint32_t k = 0; k <= i; k++)
                notInPlace(&slots[k], TILE_SAVED);
            return 0;
        }
        FillTile(t, 0xFFFFFFFFu);
        AndNotTile(t, SlotTile(s));
        slots[i] = TileToSlot(t) | TILE_SAVED;
    }
    FreeTileBlock(picture, spare);
    return 1;
}

/* Every non-white slot ANDed with one pattern tile, under the recording rule. */
int TPictureAndTile(TPicture* picture, const TPictureTile* tile) {
    TileSlot* slots = TPictureSlots(picture);
    for (uint32_t i = 0; i < picture->tileCount; i++) {
        TileSlot base = SlotBase(slots[i]);
        if (base == TILE_WHITE) continue;
        BoolAction act = base == TILE_BLACK ? ACT_COPY : ACT_AND;
        if (!boolApply(picture, &slots[i], act, tile)) return 0;
    }
    return 1;
}

/* Stored tiles whose 1024 bits are all `colour` become that code (mark kept); nothing is
 * recorded since no pixel changes. */
static void boolPack(TPicture* picture, bool black) {
    TileSlot* slots = TPictureSlots(picture);
    for (uint32_t i = 0; i < picture->tileCount; i++) {
        TileSlot s = slots[i];
        if (!SlotIsTile(s)) continue;
        TPictureTile* t = SlotTile(s);
        if (!(black ? TileIsAllBlack(t) : TileIsAllWhite(t))) continue;
        FreeTileBlock(picture, t);
        slots[i] = (black ? TILE_BLACK : TILE_WHITE) | (s & TILE_SAVED);
    }
}

void PackWhiteTPicture(TPicture* picture) {
    boolPack(picture, false);
}

void PackBlackTPicture(TPicture* picture) {
    boolPack(picture, true);
}

/* 1 when every pixel inside the picture's size is `colour`; the tile margin is not looked at.
 * Nothing is packed: uniform codes of the colour need no look, a stored tile is read only up to
 * its first word that differs, so a picture with ink answers at its first inked tile. */
int TPictureHoldsOnly(const TPicture* picture, int32_t colour) {
    const bool black = colour != 0;
    const TileSlot same = black ? TILE_BLACK : TILE_WHITE;
    uint32_t lastCols = picture->columns & 31, lastRows = picture->rows & 31;
    for (uint32_t r = 0; r < picture->tileRows; r++) {
        const TileSlot* row = picture->rowTable[r];
        uint32_t keepRows = (r + 1 == picture->tileRows && lastRows) ? lastRows : 32;
        for (uint32_t c = 0; c < picture->tileColumns; c++) {
            TileSlot s = SlotBase(row[c]);
            if (s == same) continue;
            if (!SlotIsTile(s)) return 0;
            uint32_t mask = (c + 1 == picture->tileColumns && lastCols) ? ~PixelMaskTable[lastCols]
                                                                        : 0xFFFFFFFFu;
            const uint32_t* w = SlotTile(s)->words;
            for (uint32_t i = 0; i < keepRows; i++)
                if ((w[i] & mask) != (black ? mask : 0)) return 0;
        }
    }
    return 1;
}

/* The packing test: packs the colour, then TPictureHoldsOnly. */
static int boolIsUniform(TPicture* picture, bool black) {
    boolPack(picture, black);
    return TPictureHoldsOnly(picture, black ? 1 : 0);
}

int TPictureIsAllWhite(TPicture* picture) {
    return boolIsUniform(picture, false);
}

int TPictureIsAllBlack(TPicture* picture) {
    return boolIsUniform(picture, true);
}

/* The checks every two-picture entry makes before calling its operation. */
static int boolEntry(TPicture* dst, TPicture* src, int32_t mode, const char* name,
                     int (*operation)(TPicture*, TPicture*, int32_t)) {
    if (!dst || !src) return rastRaise(RAST_ERR_IMAGE, name);
    if (mode != 0 && mode != 1) return rastRaise(RAST_ERR_RANGE, name);
    return operation(dst, src, mode);
}

int rastOrImage(TPicture* dst, TPicture* src, int32_t mode) {
    return boolEntry(dst, src, mode, "rastOrImage", TPictureOrTPicture);
}

int rastAndImage(TPicture* dst, TPicture* src, int32_t mode) {
    return boolEntry(dst, src, mode, "rastAndImage", TPictureAndTPicture);
}

int rastXorImage(TPicture* dst, TPicture* src, int32_t mode) {
    return boolEntry(dst, src, mode, "rastXorImage", TPictureXorTPicture);
}

int rastAndNotImage(TPicture* dst, TPicture* src, int32_t mode) {
    return boolEntry(dst, src, mode, "rastAndNotImage", TPictureAndNotTPicture);
}

/* dst := a AND b.  A recording destination is refused before anything changes.  When dst is
 * one of the operands the AND is done in place (and the slots outside the shared grid
 * cleared), so the result is a AND b rather than the white that clearing first would give. */
int rastImageAndImage(TPicture* dst, TPicture* a, TPicture* b) {
    if (!dst || !a || !b) return rastRaise(RAST_ERR_IMAGE, "rastImageAndImage");
    if (TPictureIsRecording(dst))
        return rastRaise(RAST_ERR_UNDO_PROTECTED, "TPictureEqualsTPictureAndTPicture");
    if (dst != a && dst != b) {
        ClearTPicture(dst);
        return TPictureEqualsTPictureAndTPicture(dst, a, b);
    }
    TPicture* other = dst == a ? b : a;
    if (other != dst && !TPictureAndTPicture(dst, other, 0)) return 0;
    for (uint32_t r = 0; r < dst->tileRows; r++) {
        for (uint32_t c = 0; c < dst->tileColumns; c++) {
            if (r < other->tileRows && c < other->tileColumns) continue;
            TileSlot* slot = &dst->rowTable[r][c];
            if (SlotIsTile(*slot)) FreeTileBlock(dst, SlotTile(*slot));
            *slot = TILE_WHITE;
        }
    }
    return 1;
}

int rastNotImage(TPicture* picture) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastNotImage");
    if (NotTPicture(picture)) return 1;
    rastErrorCode = RAST_OK; // the inner code gives way to the rollback
    return rastRaise(RAST_ERR_ROLLBACK, "rastNotImage");
}

int rastPackWhiteImage(TPicture* picture) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastPackWhiteImage");
    PackWhiteTPicture(picture);
    return 1;
}

int rastPackBlackImage(TPicture* picture) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastPackBlackImage");
    PackBlackTPicture(picture);
    return 1;
}

int rastImageIsAllWhite(TPicture* picture) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastImageIsAllWhite");
    return TPictureIsAllWhite(picture);
}

int rastImageIsAllBlack(TPicture* picture) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastImageIsAllBlack");
    return TPictureIsAllBlack(picture);
}
