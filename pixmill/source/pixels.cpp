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
 * reached through the row table without division.  The closest-pixel search works outward
 * from the point's tile in square rings of tiles and stops at the first ring that lies farther
 * than the best pixel found; white tiles cost one slot test, a black tile its nearest pixel,
 * a stored tile a word per row.  Distances are squared in 64 bits, so pictures of any size are
 * searched exactly.
 */
#include "tpinternal.h"

#include <algorithm>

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

namespace {

/* The best pixel so far of the closest-pixel search; (distance, row, column) compared in that
 * order, which is the order of the row-by-row scan: lower rows, then left columns, win ties. */
struct ClosestBest {
    uint64_t d = UINT64_MAX;
    int64_t row = 0, column = 0;
    void offer(uint64_t dist, int64_t r, int64_t c) {
        if (dist < d || (dist == d && (r < row || (r == row && c < column))))
            d = dist, row = r, column = c;
    }
};

inline uint64_t closestSquare(int64_t v) {
    return static_cast<uint64_t>(v) * static_cast<uint64_t>(v);
}

/* Distance from v to the nearest of lo..hi (0 inside). */
inline int64_t closestGap(int64_t v, int64_t lo, int64_t hi) {
    return v < lo ? lo - v : v > hi ? v - hi : 0;
}

/* Offers the pixels of tile (tc, tr) that lie inside the picture. */
void closestInTile(const TPicture* p, uint32_t tc, uint32_t tr, int64_t x, int64_t y,
                   ClosestBest* best) {
    TileSlot s = SlotBase(p->rowTable[tr][tc]);
    if (s == TILE_WHITE) return;
    int64_t x0 = int64_t(tc) * 32, y0 = int64_t(tr) * 32;
    int64_t x1 = std::min<int64_t>(x0 + 31, int64_t(p->columns) - 1);
    int64_t y1 = std::min<int64_t>(y0 + 31, int64_t(p->rows) - 1);
    int64_t gx = closestGap(x, x0, x1), gy = closestGap(y, y0, y1);
    uint64_t dx2 = closestSquare(gx);
    if (dx2 + closestSquare(gy) > best->d) return;
    if (s == TILE_BLACK) {
        best->offer(dx2 + closestSquare(gy), std::clamp(y, y0, y1), std::clamp(x, x0, x1));
        return;
    }
    const uint32_t* words = SlotTile(s)->words;
    uint32_t inside = ~0u << (31 - (x1 - x0)); /* logical order: pixel 0 the top bit */
    int64_t k = x - x0;                        /* the point's pixel in the word, if inside */
    for (int64_t r = y0; r <= y1; r++) {
        uint64_t dy2 = closestSquare(r - y);
        if (dy2 + dx2 > best->d) continue;
        uint32_t v = __builtin_bswap32(words[r - y0]) & inside;
        if (!v) continue;
        int64_t c;
        if (k <= 0) {
            c = x0 + __builtin_clz(v);
        } else if (k >= 31) {
            c = x0 + 31 - __builtin_ctz(v);
        } else {
            uint32_t right = v & (0xFFFFFFFFu >> k), left = v & ~(0xFFFFFFFFu >> k);
            int64_t cr = right ? x0 + __builtin_clz(right) : INT64_MAX;
            int64_t cl = left ? x0 + 31 - __builtin_ctz(left) : INT64_MIN / 2;
            c = x - cl <= cr - x ? cl : cr; /* a tie goes to the left */
        }
        best->offer(closestSquare(c - x) + dy2, r, c);
    }
}

/* Distance from v to the nearest pixel of the tiles at least `ring` tiles away from tile t0
 * (of n) along one axis, or -1 when there are none. */
int64_t closestRingGap(int64_t v, int64_t t0, int64_t n, int64_t ring) {
    int64_t gap = -1;
    if (t0 + ring < n) gap = std::max<int64_t>(0, (t0 + ring) * 32 - v);
    if (t0 - ring >= 0) {
        int64_t left = std::max<int64_t>(0, v - ((t0 - ring) * 32 + 31));
        if (gap < 0 || left < gap) gap = left;
    }
    return gap;
}

} // namespace

/* The black pixel nearest to (x, y), lowest row and then leftmost on ties.  1 when found; 0
 * when the picture has none.  The rings of tiles around the point's tile (the nearest tile
 * when the point lies outside) are searched until a ring cannot hold a pixel as close as the
 * best one. */
int FindClosestBlackPixelTPicture(const TPicture* picture, int32_t x, int32_t y, int32_t* column,
                                  int32_t* row) {
    if (picture->columns == 0 || picture->rows == 0) return 0;
    const int64_t nc = picture->tileColumns, nr = picture->tileRows;
    const int64_t tc0 = std::clamp<int64_t>(x < 0 ? -1 : x / 32, 0, nc - 1);
    const int64_t tr0 = std::clamp<int64_t>(y < 0 ? -1 : y / 32, 0, nr - 1);
    ClosestBest best;
    for (int64_t ring = 0;; ring++) {
        int64_t gx = closestRingGap(x, tc0, nc, ring), gy = closestRingGap(y, tr0, nr, ring);
        if (gx < 0 && gy < 0) break; /* no tile left */
        uint64_t near = closestSquare(gx < 0 ? gy : gy < 0 ? gx : std::min(gx, gy));
        if (near > best.d) break;
        int64_t c0 = std::max<int64_t>(0, tc0 - ring), c1 = std::min(nc - 1, tc0 + ring);
        int64_t r0 = std::max<int64_t>(0, tr0 - ring), r1 = std::min(nr - 1, tr0 + ring);
        for (int64_t r = r0; r <= r1; r++) {
            if (r == tr0 - ring || r == tr0 + ring) {
                for (int64_t c = c0; c <= c1; c++)
                    closestInTile(picture, uint32_t(c), uint32_t(r), x, y, &best);
                continue;
            }
            /* between its top and bottom rows a ring has only its two side tiles */
            if (tc0 - ring >= 0)
                closestInTile(picture, uint32_t(tc0 - ring), uint32_t(r), x, y, &best);
            if (tc0 + ring < nc)
                closestInTile(picture, uint32_t(tc0 + ring), uint32_t(r), x, y, &best);
        }
    }
    if (best.d == UINT64_MAX) return 0;
    *column = static_cast<int32_t>(best.column);
    *row = static_cast<int32_t>(best.row);
    return 1;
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
 * there is none (the search needs no memory, so it cannot fail otherwise).  A null picture raises
 * RAST_ERR_IMAGE, a null point or found RAST_ERR_NULL. */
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
