/*
 * pixels.cpp - pixel positions, single-pixel reads and writes, and the closest black pixel.
 *
 *   SwapBytes32, ceil_int, BitIndexToMask, MaskToBitIndex, CompareTPicturePos,
 *   TPicturePosAtEdge, TileSlotIsColor, PixelAtTPicturePos, SetPixelAtTPicturePos,
 *   PixelIsBlackTPicture, SetPixelTPicture, PixelIsWhiteTPicture,
 *   FindClosestBlackPixelTPicture, ScanRowForClosestPixel, rastPixelIsBlack, rastPixelIsWhite,
 *   rastFindClosestBlackPixel.
 *
 * A TPicturePos holds tile column, tile row, row in the tile and a logical mask, so a pixel is
 * reached through the row table without division.  The closest-pixel search reads each row
 * once as runs and looks at each run's nearest pixel only; distances are squared in 64 bits,
 * so pictures of any size are searched exactly.
 */
#include "tpinternal.h"

uint32_t SwapBytes32(uint32_t v) {
    return __builtin_bswap32(v);
}

/* Smallest integer not below x, for x >= 0. */
int32_t ceil_int(double x) {
    int32_t t = static_cast<int32_t>(x);
    return x > t ? t + 1 : t;
}

uint32_t BitIndexToMask(uint32_t column) {
    return 0x80000000u >> (column % 32);
}

uint32_t MaskToBitIndex(uint32_t mask) {
    return mask ? static_cast<uint32_t>(__builtin_clz(mask)) : 31;
}

/* 1 when a lies to the right of b or below b (unsigned comparisons). */
int CompareTPicturePos(const TPicturePos* a, const TPicturePos* b) {
    if (a->tileColumn > b->tileColumn) return 1;
    if (a->tileColumn == b->tileColumn && a->mask < b->mask) return 1;
    if (a->tileRow > b->tileRow) return 1;
    if (a->tileRow == b->tileRow && a->row > b->row) return 1;
    return 0;
}

/* 1 when the position lies on the edge in the direction (0 up, 1 down, 2 left, 3 right) that
 * `limit` (the last pixel) bounds; any other direction answers 1. */
int TPicturePosAtEdge(const TPicturePos* position, const TPicturePos* limit, int32_t direction) {
    switch (direction) {
    case 0:
        return position->tileRow == 0 && position->row == 0;
    case 1:
        return position->tileRow == limit->tileRow && position->row == limit->row;
    case 2:
        return position->tileColumn == 0 && position->mask == 0x80000000u;
    case 3:
        return position->tileColumn == limit->tileColumn && position->mask == limit->mask;
    default:
        return 1;
    }
}

int TileSlotIsColor(TileSlot slot, int32_t colour) {
    if (colour == 0) return SlotIsWhite(slot);
    if (colour == 1) return SlotIsBlack(slot);
    return rastRaise(RAST_ERR_FAILED, "ERROR: Color value out of range");
}

int PixelAtTPicturePos(const TPicture* picture, const TPicturePos* position) {
    TileSlot s = picture->rowTable[position->tileRow][position->tileColumn];
    if (SlotIsWhite(s)) return 0;
    if (SlotIsBlack(s)) return 1;
    return (SlotTile(s)->words[position->row] & SwapBytes32(position->mask)) != 0;
}

/* Makes a uniform slot a tile of its colour (mark kept) so one pixel can change; 0 with
 * RAST_ERR_MEMORY when no tile can be had. */
static int pixelsSplitSlot(TPicture* picture, TileSlot* slot) {
    if (SlotIsTile(*slot)) return 1;
    TPictureTile* t = AllocTileBlock(picture);
    if (!t) return rastRaise(RAST_ERR_MEMORY, "ERROR: Can't allocate new image tile");
    FillTile(t, tpUniformWord(*slot));
    *slot = TileToSlot(t) | (*slot & TILE_SAVED);
    return 1;
}

/* Sets (colour 1) or clears (colour 0) one pixel; records nothing.  1 on success; 0 with
 * RAST_ERR_FAILED for another colour or RAST_ERR_MEMORY (slot unchanged). */
int SetPixelAtTPicturePos(TPicture* picture, const TPicturePos* position, int32_t colour) {
    if (colour != 0 && colour != 1)
        return rastRaise(RAST_ERR_FAILED, "ERROR: Color value out of range");
    TileSlot* slot = &picture->rowTable[position->tileRow][position->tileColumn];
    if (colour == 0 ? SlotIsWhite(*slot) : SlotIsBlack(*slot)) return 1;
    if (!pixelsSplitSlot(picture, slot)) return 0;
    uint32_t* w = &SlotTile(*slot)->words[position->row];
    uint32_t m = SwapBytes32(position->mask);
    *w = colour ? (*w | m) : (*w & ~m);
    return 1;
}

int PixelIsBlackTPicture(const TPicture* picture, double x, double y) {
    uint32_t ix = static_cast<uint32_t>(static_cast<int32_t>(x));
    uint32_t iy = static_cast<uint32_t>(static_cast<int32_t>(y));
    TileSlot s = picture->rowTable[iy / 32][ix / 32];
    if (SlotIsWhite(s)) return 0;
    if (SlotIsBlack(s)) return 1;
    return (SlotTile(s)->words[iy % 32] & PixelBitTable[ix % 32]) != 0;
}

/* Colour 1 sets the pixel, any other colour clears it; a uniform slot is split first. */
int SetPixelTPicture(TPicture* picture, double x, double y, int32_t colour) {
    uint32_t ix = static_cast<uint32_t>(static_cast<int32_t>(x));
    uint32_t iy = static_cast<uint32_t>(static_cast<int32_t>(y));
    TileSlot* slot = &picture->rowTable[iy / 32][ix / 32];
    if (!pixelsSplitSlot(picture, slot)) return 0;
    uint32_t* w = &SlotTile(*slot)->words[iy % 32];
    *w = colour == 1 ? (*w | PixelBitTable[ix % 32]) : (*w & ~PixelBitTable[ix % 32]);
    return 1;
}

int PixelIsWhiteTPicture(const TPicture* picture, int32_t x, int32_t y) {
    sline runs[4];
    ReadSlineTPicture(picture, static_cast<uint32_t>(y), runs, static_cast<uint32_t>(x),
                      static_cast<uint32_t>(x), nullptr);
    return runs[0] == SLINE_END;
}

/* One row of the closest-pixel search: each run offers its pixel nearest to x; only a strictly
 * smaller squared distance replaces *best, so ties keep the candidate met first.  Squares are
 * unsigned 64-bit: exact while x and y lie within [-2^29, 2^31]. */
void ScanRowForClosestPixel(int32_t x, int32_t y, int32_t row, const sline* runs, int32_t* column,
                            int32_t* outRow, uint64_t* best) {
    auto square = [](int64_t v) { return static_cast<uint64_t>(v) * static_cast<uint64_t>(v); };
    uint64_t dy2 = square(static_cast<int64_t>(row) - y);
    for (; runs[0] != SLINE_END; runs += 2) {
        int32_t start = runs[0], end = runs[1];
        int32_t cx = start >= x ? start : (end - 1 <= x ? end - 1 : x);
        uint64_t d = square(static_cast<int64_t>(cx) - x) + dy2;
        if (d < *best) {
            *best = d;
            *column = cx;
            *outRow = row;
        }
        if (start >= x) return; // later runs lie further right
    }
}

/* The black pixel nearest to (x, y), lowest row and then leftmost on ties.  1 when found; 0
 * when the picture has none (cell untouched) or the run list cannot be had (RAST_ERR_MEMORY). */
int FindClosestBlackPixelTPicture(const TPicture* picture, int32_t x, int32_t y, int32_t* column,
                                  int32_t* row) {
    const uint64_t none = UINT64_MAX;
    uint64_t best = none;
    if (picture->columns == 0) return 0;
    sline* runs = alloc_sline(static_cast<int32_t>(picture->columns));
    if (!runs) return 0;
    for (uint32_t r = 0; r < picture->rows; r++) {
        ReadSlineTPicture(picture, r, runs, 0, picture->columns - 1, nullptr);
        ScanRowForClosestPixel(x, y, static_cast<int32_t>(r), runs, column, row, &best);
    }
    free_sline(runs);
    return best < none;
}

/* 1 when the point lies inside the picture (coordinates truncated later); NaN lies outside. */
static bool pixelsInside(const TPicture* p, const GeoPoint* pt) {
    return pt->x >= 0 && pt->x < p->columns && pt->y >= 0 && pt->y < p->rows;
}

/* A query coordinate truncated toward zero and held within the range the search is exact in. */
static int32_t pixelsSearchCoordinate(double v) {
    if (!(v > -536870912.0)) return -536870912; // NaN too
    if (v > 2147483647.0) return 2147483647;
    return static_cast<int32_t>(v);
}

int rastPixelIsBlack(TPicture* picture, const GeoPoint* point) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastPixelIsBlack");
    if (!point) return rastRaise(RAST_ERR_NULL, "rastPixelIsBlack");
    if (!pixelsInside(picture, point)) return 0;
    return 1 - PixelIsWhiteTPicture(picture, static_cast<int32_t>(point->x),
                                    static_cast<int32_t>(point->y));
}

int rastPixelIsWhite(TPicture* picture, const GeoPoint* point) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastPixelIsWhite");
    if (!point) return rastRaise(RAST_ERR_NULL, "rastPixelIsWhite");
    if (!pixelsInside(picture, point)) return 1;
    return PixelIsWhiteTPicture(picture, static_cast<int32_t>(point->x),
                                static_cast<int32_t>(point->y));
}

/* The black pixel nearest point, written to found as (column, row); 1 when there is one, 0 when
 * there is none or memory ran out.  A null picture raises RAST_ERR_IMAGE, a null point or found
 * RAST_ERR_NULL. */
int rastFindClosestBlackPixel(TPicture* picture, const GeoPoint* point, GeoPoint* found) {
    if (!picture) return rastRaise(RAST_ERR_IMAGE, "rastFindClosestBlackPixel");
    if (!point || !found) return rastRaise(RAST_ERR_NULL, "rastFindClosestBlackPixel");
    int32_t column = 0, row = 0;
    if (!FindClosestBlackPixelTPicture(picture, pixelsSearchCoordinate(point->x),
                                       pixelsSearchCoordinate(point->y), &column, &row))
        return 0;
    found->x = column;
    found->y = row;
    return 1;
}
