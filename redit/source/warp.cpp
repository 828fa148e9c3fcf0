/*
 * warp.cpp - the control-point warp: REDIT_WARP, WarpPicture, warpAffineSetUp and
 * warpLookup.
 *
 * Every triangle of the mesh (warpmesh.cpp) carries the affine map that takes its source
 * vertices onto its destination points.  Black pixels are carried forward through the map of
 * the triangle that holds them; a tile that lies wholly in one triangle is looked up once
 * (its four corners name the same triangle).  A stretching map leaves gaps between the pixels
 * it carries, so in mode 1 the white neighbours of the black pixels of every mixed target tile
 * are mapped backward and set where the unwarped picture is black, row after row, so that a
 * gap closes downward too, and across the tile's border, so that a gap on a tile seam closes.  The
 * picture's corners are fixed points of every warp.
 *
 * Positions are truncated to pixels, but a position within a rounding error below a whole
 * pixel counts as that pixel (c / w * w need not give c back in doubles), so a pixel that maps
 * onto itself lands on itself.  A triangle of (next to) no area has no map and the lookups
 * pass over it; a pixel that no triangle holds stays where it is, a gap that no triangle holds
 * stays white, and every position is held inside the picture.
 *
 * The warp is made into a picture of its own; only when it is complete do the two pictures
 * take their new content, with the tiles for that reserved beforehand, so memory running out
 * at any point leaves curPicture and selPicture as they were.
 */
#include <algorithm>
#include <cmath>

#include "reditstate.h"

namespace {

/* Below this, twice a triangle's area in unit-square terms counts as none. */
constexpr double kWarpAreaTolerance = 1e-15;
/* A side value of a point against an edge this close to 0 puts the point on the edge. */
constexpr double kWarpSideTolerance = 1e-8;
/* How far below a whole pixel a position still counts as that pixel. */
constexpr double kWarpPixelTolerance = 1e-7;

inline bool warpHasForward(const WarpTriangle* t) {
    return t->det != 0;
}
inline bool warpHasBackward(const WarpTriangle* t) {
    return t->det != 0 && t->invDet != 0;
}

/* A position clamped to [0, size - 1] and truncated to its pixel. */
inline int32_t warpPixel(double v, double size) {
    if (!(v > 0)) return 0; /* NaN too */
    if (v > size - 1) v = size - 1;
    return (int32_t)std::floor(v + kWarpPixelTolerance);
}

/* The side of p against the directed edge a -> b: 0 on it, else the sign. */
inline int warpSide(const GeoPoint* p, const GeoPoint* a, const GeoPoint* b) {
    const double v = (p->x - a->x) * (b->y - a->y) - (b->x - a->x) * (p->y - a->y);
    return std::fabs(v) < kWarpSideTolerance ? 0 : (v > 0 ? 1 : -1);
}

struct WarpPixel {
    int32_t x, y;
};

/* The pixel a black source pixel (c, r) goes to; its own place without a triangle. */
inline WarpPixel warpForward(const WarpTriangle* t, int32_t c, int32_t r, double w, double h) {
    if (!t) return WarpPixel{c, r};
    const double x = c / w, y = r / h;
    return WarpPixel{warpPixel((t->A * x + t->B * y + t->C) * w, w),
                     warpPixel((t->D * x + t->E * y + t->F) * h, h)};
}

/* The source pixel a target pixel (c, r) comes from, through a triangle. */
inline WarpPixel warpBackward(const WarpTriangle* t, int32_t c, int32_t r, double w, double h) {
    const double x = c / w, y = r / h;
    return WarpPixel{
        warpPixel(t->invDet * (t->E * x - t->B * y + t->B * t->F - t->C * t->E) * w, w),
        warpPixel(t->invDet * (t->A * y - t->D * x + t->C * t->D - t->A * t->F) * h, h)};
}

/* The triangle that holds all four corners of the tile at pixel (x0, y0), or null.  The
 * last tiles end at the picture's edge, so that their corners lie in the square too. */
WarpTriangle* warpTileLookup(WarpTriangle* mesh, double x0, double y0, double w, double h,
                             int destination) {
    const double x1 = std::min(x0 + 32, w), y1 = std::min(y0 + 32, h);
    const GeoPoint corners[4] = {
        {x0 / w, y0 / h}, {x1 / w, y0 / h}, {x0 / w, y1 / h}, {x1 / w, y1 / h}};
    WarpTriangle* t = warpLookup(mesh, &corners[0], destination);
    for (int i = 1; t && i < 4; i++)
        if (warpLookup(mesh, &corners[i], destination) != t) return nullptr;
    return t;
}

/* Row r of a slot with pixel 0 as the most significant bit. */
inline uint32_t warpRow(TileSlot slot, int r) {
    if (SlotIsWhite(slot)) return 0;
    if (SlotIsBlack(slot)) return ~0u;
    return SwapBytes32(SlotTile(slot)->words[r]);
}

inline bool warpIsBlack(const TPicture* p, int32_t x, int32_t y) {
    return (warpRow(p->rowTable[y / 32][x / 32], y % 32) >> (31 - x % 32)) & 1u;
}

/* Sets a pixel of the target black; false when its tile cannot be had. */
bool warpSet(TPicture* target, WarpPixel p) {
    TileSlot& slot = target->rowTable[p.y / 32][p.x / 32];
    if (SlotIsBlack(slot)) return true;
    if (SlotIsWhite(slot)) {
        TPictureTile* t = AllocTPictureTile(target, 0);
        if (!t) return false;
        slot = TileToSlot(t);
    }
    SlotTile(slot)->words[p.y % 32] |= SwapBytes32(0x80000000u >> (p.x % 32));
    return true;
}

/* Carries every black pixel of the picture forward into the target.  false when a target
 * tile cannot be had. */
bool warpForwardPass(TPicture* source, TPicture* target, WarpTriangle* mesh) {
    const double w = source->columns, h = source->rows;
    for (uint32_t tr = 0; tr < source->tileRows; tr++) {
        for (uint32_t tc = 0; tc < source->tileColumns; tc++) {
            const TileSlot slot = source->rowTable[tr][tc];
            if (SlotIsWhite(slot)) continue;
            WarpTriangle* tile = warpTileLookup(mesh, tc * 32.0, tr * 32.0, w, h, 0);
            const uint32_t rows = std::min<uint32_t>(32, source->rows - tr * 32);
            const uint32_t columns = std::min<uint32_t>(32, source->columns - tc * 32);
            for (uint32_t r = 0; r < rows; r++) {
                const uint32_t word = warpRow(slot, (int)r);
                for (uint32_t c = 0; c < columns; c++) {
                    if (!((word >> (31 - c)) & 1u)) continue;
                    const int32_t x = (int32_t)(tc * 32 + c), y = (int32_t)(tr * 32 + r);
                    WarpTriangle* t = tile;
                    if (!t) {
                        const GeoPoint at = {x / w, y / h};
                        t = warpLookup(mesh, &at, 0);
                        if (t && !warpHasForward(t)) t = nullptr;
                    }
                    if (!warpSet(target, warpForward(t, x, y, w, h))) return false;
                }
            }
        }
    }
    return true;
}

/* Fills the gaps next to the black pixels of one mixed target tile from the unwarped source.
 * The candidates are a black pixel's white neighbours to the right, above, below and on the
 * two right diagonals; inside the tile the rows as they were when the row was reached decide
 * what is white, across the tile's border the target as it is now (so a gap on a tile seam
 * closes too).  false when a neighbouring tile cannot be had. */
bool warpFillTile(TPicture* source, TPicture* target, WarpTriangle* mesh, uint32_t tr,
                  uint32_t tc) {
    const double w = source->columns, h = source->rows;
    TPictureTile* tile = SlotTile(target->rowTable[tr][tc]);
    WarpTriangle* whole = warpTileLookup(mesh, tc * 32.0, tr * 32.0, w, h, 1);
    const int32_t x0 = (int32_t)(tc * 32), y0 = (int32_t)(tr * 32);
    const int rows = (int)std::min<uint32_t>(32, target->rows - tr * 32);
    const int columns = (int)std::min<uint32_t>(32, target->columns - tc * 32);
    auto inside = [&](int32_t x, int32_t y) {
        return x >= 0 && y >= 0 && x < (int32_t)target->columns && y < (int32_t)target->rows;
    };
    auto white = [](uint32_t word, int c) { return !((word >> (31 - c)) & 1u); };
    /* (c, r) relative to the tile; a row copy for the tile's own pixels */
    auto isWhite = [&](int c, int r, uint32_t copy) {
        if (c < 32 && r >= 0 && r < 32) return c < columns && r < rows && white(copy, c);
        return inside(x0 + c, y0 + r) && !warpIsBlack(target, x0 + c, y0 + r);
    };
    auto consider = [&](int c, int r) {
        const int32_t x = x0 + c, y = y0 + r;
        if (!inside(x, y) || warpIsBlack(target, x, y)) return true;
        const bool own = c < 32 && r >= 0 && r < 32;
        WarpTriangle* t = own ? whole : nullptr;
        if (!t) {
            const GeoPoint at = {x / w, y / h};
            t = warpLookup(mesh, &at, 1);
        }
        if (!t || !warpHasBackward(t)) return true; /* no triangle: the gap stays white */
        const WarpPixel from = warpBackward(t, x, y, w, h);
        if (!warpIsBlack(source, from.x, from.y)) return true;
        if (own) {
            tile->words[r] |= SwapBytes32(0x80000000u >> c);
            return true;
        }
        return warpSet(target, WarpPixel{x, y});
    };
    for (int r = 0; r < rows; r++) {
        const uint32_t row = SwapBytes32(tile->words[r]);
        const uint32_t above = r > 0 ? SwapBytes32(tile->words[r - 1]) : 0;
        const uint32_t below = r < 31 ? SwapBytes32(tile->words[r + 1]) : 0;
        for (int c = 0; c < columns; c++) {
            if (white(row, c)) continue;
            const bool right = isWhite(c + 1, r, row);
            if (right && !consider(c + 1, r)) return false;
            if (isWhite(c, r - 1, above) && !consider(c, r - 1)) return false;
            if (right && isWhite(c + 1, r - 1, above) && !consider(c + 1, r - 1)) return false;
            if (isWhite(c, r + 1, below) && !consider(c, r + 1)) return false;
            if (right && isWhite(c + 1, r + 1, below) && !consider(c + 1, r + 1)) return false;
        }
    }
    return true;
}

/* The tiles an OR of the picture into another may need: one for every slot that is not
 * white (a black slot of the last tile row or column is copied as a tile, its margin white). */
uint64_t warpInkedTiles(const TPicture* p) {
    uint64_t n = 0;
    for (uint32_t i = 0; i < p->tileCount; i++)
        n += !SlotIsWhite(TPictureSlots(p)[i]);
    return n;
}

/* Makes sure the picture's pool can give n tiles without asking for memory: n blocks are
 * taken and given back.  false (nothing kept) when they cannot all be had. */
bool warpReserve(TPicture* p, uint64_t n) {
    void* held = nullptr;
    bool ok = true;
    for (uint64_t i = 0; i < n; i++) {
        TPictureTile* t = AllocTileBlock(p);
        if (!t) {
            ok = false;
            break;
        }
        *reinterpret_cast<void**>(t) = held;
        held = t;
    }
    while (held) {
        void* next = *static_cast<void**>(held);
        FreeTileBlock(p, static_cast<TPictureTile*>(held));
        held = next;
    }
    return ok;
}

} // namespace

void warpAffineSetUp(WarpTriangle* t) {
    const GeoPoint &p = *t->src[0], &q = *t->src[1], &r = *t->src[2];
    const GeoPoint &s = *t->dst[0], &u = *t->dst[1], &v = *t->dst[2];
    const double det = p.x * (q.y - r.y) - p.y * (q.x - r.x) + (q.x * r.y - r.x * q.y);
    t->det = t->invDet = 0;
    t->A = t->B = t->C = t->D = t->E = t->F = 0;
    if (!(std::fabs(det) >= kWarpAreaTolerance)) return;
    const double k = 1 / det;
    const double a1 = q.y - r.y, a2 = r.y - p.y, a3 = p.y - q.y;
    const double b1 = r.x - q.x, b2 = p.x - r.x, b3 = q.x - p.x;
    const double c1 = q.x * r.y - r.x * q.y, c2 = r.x * p.y - p.x * r.y, c3 = p.x * q.y - q.x * p.y;
    const double A = k * (a1 * s.x + a2 * u.x + a3 * v.x), B = k * (b1 * s.x + b2 * u.x + b3 * v.x);
    const double C = k * (c1 * s.x + c2 * u.x + c3 * v.x), D = k * (a1 * s.y + a2 * u.y + a3 * v.y);
    const double E = k * (b1 * s.y + b2 * u.y + b3 * v.y), F = k * (c1 * s.y + c2 * u.y + c3 * v.y);
    if (!(std::isfinite(A) && std::isfinite(B) && std::isfinite(C) && std::isfinite(D) &&
          std::isfinite(E) && std::isfinite(F)))
        return;
    t->A = A, t->B = B, t->C = C, t->D = D, t->E = E, t->F = F;
    t->det = det;
    /* the destination's own area decides whether the map can be turned back */
    const double destination = s.x * (u.y - v.y) - s.y * (u.x - v.x) + (u.x * v.y - v.x * u.y);
    const double inverse = 1 / (A * E - B * D);
    if (std::fabs(destination) >= kWarpAreaTolerance && std::isfinite(inverse)) t->invDet = inverse;
}

WarpTriangle* warpLookup(WarpTriangle* mesh, const GeoPoint* p, int destination) {
    WarpTriangle* remembered = nullptr;
    for (WarpTriangle* t = mesh; t; t = t->next) {
        if (destination ? !warpHasBackward(t) : !warpHasForward(t)) continue;
        GeoPoint* const* v = destination ? t->dst : t->src;
        const double xmin = std::min({v[0]->x, v[1]->x, v[2]->x});
        const double xmax = std::max({v[0]->x, v[1]->x, v[2]->x});
        const double ymin = std::min({v[0]->y, v[1]->y, v[2]->y});
        const double ymax = std::max({v[0]->y, v[1]->y, v[2]->y});
        if (!(xmin <= p->x && p->x <= xmax && ymin <= p->y && p->y <= ymax)) continue;
        remembered = t;
        bool positive = false, negative = false;
        for (int k = 0; k < 3; k++) {
            const int side = warpSide(p, v[k], v[k == 2 ? 0 : k + 1]);
            positive |= side > 0;
            negative |= side < 0;
        }
        if (!positive || !negative) return t;
    }
    return remembered;
}

int WarpPicture(WarpTriangle* mesh, int fill) {
    RasterEditState& s = reditState;
    TPicture* source = s.curPicture;
    for (WarpTriangle* t = mesh; t; t = t->next)
        warpAffineSetUp(t);
    TPicture* target = rastAllocRegisterImage(source);
    if (!target) return 0;
    bool ok = warpForwardPass(source, target, mesh);
    for (uint32_t tr = 0; ok && fill && tr < target->tileRows; tr++)
        for (uint32_t tc = 0; ok && tc < target->tileColumns; tc++)
            if (SlotIsTile(target->rowTable[tr][tc]))
                ok = warpFillTile(source, target, mesh, tr, tc);
    /* the tiles both pictures need for their new content, before either changes */
    ok = ok && warpReserve(s.selPicture, warpInkedTiles(source)) &&
         warpReserve(source, warpInkedTiles(target));
    if (ok) {
        rastClearImage(s.selPicture);
        rastOrImage(s.selPicture, source, 0);
        rastClearImage(source);
        rastOrImage(source, target, 1);
    }
    rastFreeImage(target);
    return ok ? 1 : rastRaise(RAST_ERR_MEMORY, "WarpPicture");
}

/* REDIT_WARP: warps the whole picture so that each source control point goes to its
 * destination (mode 1 with the gaps filled, mode 2 without, other modes build and free the
 * mesh only).  The record's point arrays are divided in place by the picture's size.  0, also
 * without points or picture; 24 when no source point lies inside the picture; 27 when memory
 * runs out (the pictures unchanged); 23 for a negative count, missing arrays or a coordinate
 * that is not finite, before anything changes. */
int32_t reditWarpPicture(void* handle) {
    const RasterEditState& s = reditState;
    reditWarp* h = static_cast<reditWarp*>(handle);
    const int32_t n = h->numberOfPoints;
    if (n < 0 || (n > 0 && (!h->sourcePoints || !h->destPoints))) return REDIT_RES_BAD_VALUE;
    for (int32_t i = 0; i < n; i++) {
        const GeoPoint &a = h->sourcePoints[i], &b = h->destPoints[i];
        if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) ||
            !std::isfinite(b.y))
            return REDIT_RES_BAD_VALUE;
    }
    if (n == 0 || !s.curPicture || !s.selPicture) return REDIT_OK;
    WarpTriangle* mesh = nullptr;
    if (!BuildWarpTriangles(h, &mesh))
        return rastIsError(RAST_ERR_MEMORY) ? REDIT_RES_MEMORY : REDIT_RES_LIBRARY;
    int32_t result = REDIT_OK;
    if ((h->mode == 1 || h->mode == 2) && !WarpPicture(mesh, h->mode == 1))
        result = REDIT_RES_MEMORY;
    FreeWarpTriangles(&mesh);
    return result;
}
