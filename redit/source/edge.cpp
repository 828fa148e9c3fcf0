/*
 * edge.cpp - edge extraction: EdgeTPicture and REDIT_EDGE.
 *
 * An edge pixel is a black pixel with a white pixel among its four neighbours.  The filter
 * works a tile at a time on the tile table: a white tile has no edge, a black tile only where a
 * neighbouring tile is not black, and a tile with pixels a row word at a time, the row turned
 * so that pixel 0 is the most significant bit: the left neighbours of a row are the row
 * shifted right with the last pixel of the left tile coming in, the right ones the row shifted
 * left with the first pixel of the right tile, the upper and lower ones the rows around it,
 * across the tile's border where needed.  Outside the picture there is no neighbour: pixels
 * beyond its last column or row, and the meaningless margin of the last tiles, count as black,
 * so the picture's border never makes an edge of its own.
 *
 * REDIT_EDGE replaces the selection by its outline in one undo step: the picture's undo
 * record holds the picture with the selection as it was.  In modes 2 and 3 the outline goes
 * to the line or the contour conversion instead; selPicture's own undo record then still holds
 * the selection, which comes back into the picture unless the caller asked for the raster to be
 * erased and the conversion succeeded.
 */
#include <initializer_list>

#include "rastmap.h"

#include "reditstate.h"

namespace {

/* Row r of a slot with pixel 0 as the most significant bit. */
inline uint32_t edgeRow(TileSlot slot, int r) {
    if (SlotIsWhite(slot)) return 0;
    if (SlotIsBlack(slot)) return ~0u;
    return SwapBytes32(SlotTile(slot)->words[r]);
}

/* The slots around one tile; a side outside the picture has none. */
struct EdgeNeighbours {
    const TileSlot *left, *right, *above, *below;
};

/* The neighbours a tile position has in the picture. */
EdgeNeighbours edgeNeighbours(const TPicture* p, uint32_t tr, uint32_t tc) {
    return EdgeNeighbours{tc > 0 ? &p->rowTable[tr][tc - 1] : nullptr,
                          tc + 1 < p->tileColumns ? &p->rowTable[tr][tc + 1] : nullptr,
                          tr > 0 ? &p->rowTable[tr - 1][tc] : nullptr,
                          tr + 1 < p->tileRows ? &p->rowTable[tr + 1][tc] : nullptr};
}

/* A black tile whose every neighbour is black or outside the picture has no edge. */
bool edgeEnclosed(const EdgeNeighbours& n) {
    for (const TileSlot* s : {n.left, n.right, n.above, n.below})
        if (s && !SlotIsBlack(*s)) return false;
    return true;
}

/* The words of a slot's rows, pixel 0 the most significant bit. */
void edgeRows(TileSlot slot, uint32_t out[32]) {
    if (!SlotIsTile(slot)) {
        const uint32_t fill = SlotIsBlack(slot) ? ~0u : 0u;
        for (int r = 0; r < 32; r++)
            out[r] = fill;
        return;
    }
    const TPictureTile* t = SlotTile(slot);
    for (int r = 0; r < 32; r++)
        out[r] = SwapBytes32(t->words[r]);
}

/* A pixel column of a neighbouring tile, read a row at a time: either a stored tile's words
 * or one value for every row (white, black, or black for a side with no neighbour). */
struct EdgeSide {
    const TPictureTile* tile = nullptr;
    uint32_t fill = ~0u;
    explicit EdgeSide(const TileSlot* slot) {
        if (!slot || SlotIsBlack(*slot)) return;
        if (SlotIsWhite(*slot))
            fill = 0;
        else
            tile = SlotTile(*slot);
    }
    /* Pixel `column` (0 or 31) of row r, as bit 0. */
    uint32_t pixel(int r, int column) const {
        return tile ? (SwapBytes32(tile->words[r]) >> (31 - column)) & 1u : fill & 1u;
    }
};

/* The edge pixels of one tile into marks (pixel 0 the most significant bit).  columns and
 * rows: the tile's pixels inside the picture (1 .. 32). */
void edgeTile(TileSlot slot, const EdgeNeighbours& n, int columns, int rows, uint32_t marks[32]) {
    const uint32_t inside = columns == 32 ? ~0u : ~0u << (32 - columns);
    /* the rows as neighbours see them, one above and one below the tile: outside the picture
     * counts as black */
    uint32_t seen[34];
    edgeRows(slot, seen + 1);
    for (int r = 0; r < 32; r++)
        seen[r + 1] = r < rows ? seen[r + 1] | ~inside : ~0u;
    seen[0] = n.above ? edgeRow(*n.above, 31) : ~0u;
    seen[33] = n.below ? edgeRow(*n.below, 0) : ~0u;
    const EdgeSide left(n.left), right(n.right);
    for (int r = 0; r < 32; r++) {
        const uint32_t row = r < rows ? seen[r + 1] & inside : 0;
        marks[r] = 0;
        if (!row) continue;
        const uint32_t self = seen[r + 1];
        /* the neighbours' pixels are read only where the row's end pixels are black */
        const uint32_t l = (self >> 1) | ((row >> 31) ? left.pixel(r, 31) << 31 : 0);
        const uint32_t rt = (self << 1) | ((row & 1u) ? right.pixel(r, 0) : 0);
        marks[r] = row & ~(l & rt & seen[r] & seen[r + 2]);
    }
}

/* ORs the marks into the result's tile at (tr, tc), made white first when needed.  false
 * when the tile cannot be had. */
bool edgeStore(TPicture* result, uint32_t tr, uint32_t tc, const uint32_t marks[32]) {
    TileSlot& slot = result->rowTable[tr][tc];
    if (SlotIsBlack(slot)) return true;
    if (SlotIsWhite(slot)) {
        TPictureTile* t = AllocTPictureTile(result, 0);
        if (!t) return false;
        slot = TileToSlot(t) | (slot & TILE_SAVED);
    }
    TPictureTile* t = SlotTile(slot);
    for (int r = 0; r < 32; r++)
        t->words[r] |= SwapBytes32(marks[r]);
    return true;
}

} // namespace

int EdgeTPicture(TPicture* owner, TPicture* source, TPicture* result) {
    if (!owner || !source || !result) return rastRaise(RAST_ERR_IMAGE, "EdgeTPicture");
    if (result->rows != source->rows || result->columns != source->columns)
        return rastRaise(RAST_ERR_SIZE, "EdgeTPicture");
    ClearTPicture(result);
    for (uint32_t tr = 0; tr < source->tileRows; tr++) {
        const int rows =
            tr + 1 < source->tileRows || source->rows % 32 == 0 ? 32 : source->rows % 32;
        for (uint32_t tc = 0; tc < source->tileColumns; tc++) {
            const TileSlot slot = source->rowTable[tr][tc];
            if (SlotIsWhite(slot)) continue;
            const EdgeNeighbours n = edgeNeighbours(source, tr, tc);
            if (SlotIsBlack(slot) && edgeEnclosed(n)) continue;
            const int columns = tc + 1 < source->tileColumns || source->columns % 32 == 0
                                    ? 32
                                    : source->columns % 32;
            uint32_t marks[32] = {};
            edgeTile(slot, n, columns, rows, marks);
            uint32_t any = 0;
            for (uint32_t m : marks)
                any |= m;
            if (any && !edgeStore(result, tr, tc, marks)) {
                /* the source goes back to the owner; when even that cannot be had it stays
                 * where it is, so that no pixel is lost */
                ClearTPicture(result);
                if (rastOrImage(owner, source, 0)) rastClearImage(source);
                return 0;
            }
        }
    }
    return 1;
}

/* The conversion of the outline in selPicture: mode 2 as REDIT_CONVERT converts, its four
 * further options 0; mode 3 as REDIT_CONTOUR converts.  Erased: the raster stays out, for
 * REDIT_UNDO to bring back, and nothing stays selected, or a later cancel would put the outline
 * into the picture.  Kept, and also when the conversion failed (the plug-in cancels then, which
 * would end the undo record): the selection as it was before the outline replaced it comes
 * back.  The conversion's result. */
static int32_t edgeConvertOutline(int32_t mode, void* record) {
    RasterEditState& s = reditState;
    rastClearImage(s.selPicture);
    rastOrImage(s.selPicture, s.pickDeltaB, 0);
    aHandleConvert* c = static_cast<aHandleConvert*>(record);
    const aHandleContour* k = static_cast<const aHandleContour*>(record);
    int32_t result = mode == 2 ? reditVectorizeSelection(c, 0) : reditContourSelection(k);
    int32_t erase = mode == 2 ? REDIT_CONVERT_ERASE(c) : REDIT_CONTOUR_ERASE(k);
    if (result == REDIT_OK && erase) {
        rastUndoDisableImage(s.selPicture);
        rastClearImage(s.selPicture);
    } else {
        rastUndoToggleImage(s.selPicture);
        rastUndoResetImage(s.selPicture);
        if (!rastOrImage(s.curPicture, s.selPicture, 0))
            reditOrConsuming(s.curPicture, s.selPicture);
    }
    return result;
}

/* REDIT_EDGE: replaces the selection by its outline, in mode 2 converted into lines.  0 (also
 * without a selection); 27 when a pending select-all cannot be completed (picking goes on);
 * 24 when the outline cannot be made (the selection is then back in the picture); 1 when the
 * selection cannot be put back for the undo record; in modes 2 and 3 the conversion's result;
 * 23 for any other mode and for modes 2 and 3 without a conversion record. */
int32_t reditEdge(void* handle) {
    RasterEditState& s = reditState;
    const aHandleEdge* h = static_cast<const aHandleEdge*>(handle);
    const int32_t pickMode = s.pickMode;
    s.pickMode = 0;
    if (h->mode != 1 && !((h->mode == 2 || h->mode == 3) && h->convert)) return REDIT_RES_BAD_VALUE;
    if (s.pickCount == 0 || !s.curPicture || !s.selPicture) return REDIT_OK;
    if (!closePickPhase()) {
        /* a select-all that could not be completed: the selection is not whole */
        s.pickMode = pickMode;
        return REDIT_RES_MEMORY;
    }
    swapOnRemove();
    if (!EdgeTPicture(s.curPicture, s.selPicture, s.pickDeltaB)) return REDIT_RES_LIBRARY;
    setDrawColours(s.bgColour, s.fgColour);
    redrawPicture(s.selPicture);
    rastUndoResetImage(s.curPicture);
    rastUndoEnableImage(s.curPicture);
    if (!rastOrImage(s.curPicture, s.selPicture, 0)) {
        rastOrImage(s.curPicture, s.selPicture, 1);
        rastUndoResetImage(s.curPicture);
        setDrawColours(s.fgColour, s.fgColour);
        redrawPicture(s.curPicture);
        return REDIT_RES_SAFE_STATE;
    }
    /* the picture shows itself without the selection; its record holds the selection */
    rastUndoToggleImage(s.curPicture);
    rastUndoResetImage(s.selPicture);
    rastUndoEnableImage(s.selPicture);
    int32_t result = REDIT_OK;
    if (h->mode != 1) {
        result = edgeConvertOutline(h->mode, h->convert);
    } else {
        rastOrImage(s.curPicture, s.pickDeltaB, 0);
        rastClearImage(s.selPicture);
        rastClearImage(s.pickDeltaB);
        rastClearImage(s.pickDeltaA);
    }
    setDrawColours(s.fgColour, s.fgColour);
    redrawPicture(s.curPicture);
    return result;
}
