/*
 * fill.cpp - rectangle and polygon fills.
 *
 *   FillRectangleTPicture, WhiteTileRectangle, BlackTileRectangle, FillTileRectangle,
 *   FillPolygonTPicture, BuildPolygonEdgeTable, NextPolygonSpan, NextPolygonEdgeCrossing,
 *   FreePolygonEdgeTable, dblFillPolygonTPicture and the dbl twins of the edge-table routines.
 *
 * A rectangle is filled tile by tile: the tiles on its border get one run mask written into the
 * covered rows, every tile wholly inside becomes a uniform slot of the fill colour (its tile, if
 * any, goes back to the pool), so a large rectangle costs no tile memory.
 *
 * A polygon is filled by a scanline walk over an edge table.  The non-horizontal edges are
 * sorted left to right once; then every edge crossing a row is visited in that order, each edge
 * stepping down with integer quotient, remainder and error term (no division per row).  Two
 * edges meeting at a vertex are adjacent in the order, so a vertex where the outline turns (top
 * or bottom) makes a span of its own and a vertex it passes through is one crossing.  Spans of
 * a row that overlap or touch are merged before they are written.  Rows above the picture are
 * passed over in closed form, at once where the outline allows it, else between the rows that
 * hold vertices, so a vertex far up costs only the rows with vertices.
 */
#include "rastdraw.h"

#include <cmath>
#include <type_traits>
#include <utility>

/* ------------------------------------------------------------------------------------------ */
/* Rectangles                                                                                 */
/* ------------------------------------------------------------------------------------------ */

/* Clears columns s..s+w-1 of rows r..r+n-1; a row count outside 1..32 writes nothing. */
void WhiteTileRectangle(TPictureTile* tile, int32_t s, int32_t w, int32_t r, int32_t n) {
    if (n < 1 || n > 32) return;
    const uint32_t keep = RunMaskTable[1057 - (s * 32 + w)];
    for (int32_t i = r; i < r + n; i++)
        tile->words[i] &= keep;
}

/* Sets columns s..s+w-1 of rows r..r+n-1; a row count outside 1..32 writes nothing. */
void BlackTileRectangle(TPictureTile* tile, int32_t s, int32_t w, int32_t r, int32_t n) {
    if (n < 1 || n > 32) return;
    const uint32_t mask = RunMaskTable[s * 32 + w];
    for (int32_t i = r; i < r + n; i++)
        tile->words[i] |= mask;
}

/* The two fills a rectangle can have, set black and cleared white. */
static constexpr TileRectangleFill fillBlack = {TILE_BLACK, TILE_WHITE, 0, BlackTileRectangle};
static constexpr TileRectangleFill fillWhite = {TILE_WHITE, TILE_BLACK, -1, WhiteTileRectangle};

/* Applies a rectangle's fill to one slot.  A uniform slot of the other colour first gets a
 * tile of its own colour (its TILE_SAVED mark kept).  1, or 0 when no tile can be had
 * (RAST_ERR_MEMORY recorded by the allocation). */
int FillTileRectangle(TPicture* picture, const TileRectangleFill* fill, TileSlot* slot, int32_t s,
                      int32_t w, int32_t r, int32_t n) {
    const TileSlot base = SlotBase(*slot);
    if (base == fill->fillCode) return 1;
    if (base == fill->otherCode) {
        TPictureTile* tile = AllocTPictureTile(picture, fill->newTileFill);
        if (!tile) return 0;
        *slot = TileToSlot(tile) | (*slot & TILE_SAVED);
    }
    fill->tileRoutine(SlotTile(*slot), s, w, r, n);
    return 1;
}

/* The part of a tile that the rectangle lo..hi covers along one axis, for tile index t. */
static void fillSpanInTile(uint32_t lo, uint32_t hi, uint32_t t, int32_t* first, int32_t* count) {
    const uint32_t t0 = lo / 32, t1 = hi / 32;
    const int32_t a = (t == t0) ? static_cast<int32_t>(lo % 32) : 0;
    const int32_t b = (t == t1) ? static_cast<int32_t>(hi % 32) : 31;
    *first = a;
    *count = b - a + 1;
}

/* FillTileRectangle on tile (tile row tr, tile column tc) of the rectangle. */
static int fillRectTile(TPicture* picture, const TileRectangleFill* fill, uint32_t x0, uint32_t y0,
                        uint32_t x1, uint32_t y1, uint32_t tr, uint32_t tc) {
    int32_t s, w, r, n;
    fillSpanInTile(x0, x1, tc, &s, &w);
    fillSpanInTile(y0, y1, tr, &r, &n);
    return FillTileRectangle(picture, fill, &picture->rowTable[tr][tc], s, w, r, n);
}

/* Border tiles in a fixed order: corners, then left and right columns, top and bottom rows. */
static int fillRectBorder(TPicture* p, const TileRectangleFill* f, uint32_t x0, uint32_t y0,
                          uint32_t x1, uint32_t y1) {
    const uint32_t c0 = x0 / 32, c1 = x1 / 32, r0 = y0 / 32, r1 = y1 / 32;
    if (!fillRectTile(p, f, x0, y0, x1, y1, r0, c0) ||
        !fillRectTile(p, f, x0, y0, x1, y1, r0, c1) ||
        !fillRectTile(p, f, x0, y0, x1, y1, r1, c1) || !fillRectTile(p, f, x0, y0, x1, y1, r1, c0))
        return 0;
    for (uint32_t r = r0 + 1; r < r1; r++)
        if (!fillRectTile(p, f, x0, y0, x1, y1, r, c0)) return 0;
    for (uint32_t r = r0 + 1; r < r1; r++)
        if (!fillRectTile(p, f, x0, y0, x1, y1, r, c1)) return 0;
    for (uint32_t c = c0 + 1; c < c1; c++)
        if (!fillRectTile(p, f, x0, y0, x1, y1, r0, c)) return 0;
    for (uint32_t c = c0 + 1; c < c1; c++)
        if (!fillRectTile(p, f, x0, y0, x1, y1, r1, c)) return 0;
    return 1;
}

/* Fills the inclusive rectangle (x0, y0)-(x1, y1); colour 0 clears, any other sets.  Reversed
 * corners are put in order and the rectangle is clipped to the picture.  Inner tiles become
 * uniform slots.  1, or 0 with rastErrorCode set (3 while recording undo, 1 out of memory). */
int FillRectangleTPicture(TPicture* picture, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                          int32_t colour) {
    if (TPictureIsRecording(picture))
        return rastRaise(RAST_ERR_UNDO_ACTIVE, "FillRectangleTPicture");
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    if (x0 >= picture->columns || y0 >= picture->rows) return 1;
    if (x1 >= picture->columns) x1 = picture->columns - 1;
    if (y1 >= picture->rows) y1 = picture->rows - 1;

    const TileRectangleFill* fill = colour != 0 ? &fillBlack : &fillWhite;

    const uint32_t c0 = x0 / 32, c1 = x1 / 32, r0 = y0 / 32, r1 = y1 / 32;
    if (c0 == c1 || r0 == r1) {
        for (uint32_t r = r0; r <= r1; r++)
            for (uint32_t c = c0; c <= c1; c++)
                if (!fillRectTile(picture, fill, x0, y0, x1, y1, r, c)) return 0;
        return 1;
    }
    if (!fillRectBorder(picture, fill, x0, y0, x1, y1)) return 0;
    for (uint32_t r = r0 + 1; r < r1; r++) {
        TileSlot* row = picture->rowTable[r];
        for (uint32_t c = c0 + 1; c < c1; c++) {
            const TileSlot base = SlotBase(row[c]);
            if (base == fill->fillCode) continue;
            if (SlotIsTile(base)) FreeTileBlock(picture, SlotTile(base));
            row[c] = fill->fillCode | (row[c] & TILE_SAVED);
        }
    }
    return 1;
}

/* ------------------------------------------------------------------------------------------ */
/* Edge ordering, shared by both scans                                                        */
/* ------------------------------------------------------------------------------------------ */

/* Vertex coordinates are held within +-2^29 so that edge differences, quotients and the row
 * counter cannot overflow; a double that is not a number counts as 0. */
constexpr int32_t FILL_COORD_LIMIT = 1 << 29;

static int32_t fillClampInt(int32_t v) {
    return v > FILL_COORD_LIMIT ? FILL_COORD_LIMIT : v < -FILL_COORD_LIMIT ? -FILL_COORD_LIMIT : v;
}

static double fillClampDouble(double v) {
    if (!(v == v)) return 0.0;
    return v > FILL_COORD_LIMIT ? FILL_COORD_LIMIT : v < -FILL_COORD_LIMIT ? -FILL_COORD_LIMIT : v;
}

/* An edge seen by the ordering rules, in doubles so that both scans share them. */
struct FillEdgeView {
    double topX, topRow, bottomX, bottomRow;
};

/* x of the edge at row y, interpolated between its end points. */
static double fillEdgeXAt(const FillEdgeView& e, double y) {
    return e.topX + (e.bottomX - e.topX) * (y - e.topRow) / (e.bottomRow - e.topRow);
}

/* Whether edge c comes before edge b left to right: 1 yes, 0 no, -1 when the two are the same
 * segment (the outline runs along it twice, which the scan cannot pair). */
static int fillEdgeBefore(const FillEdgeView& c, const FillEdgeView& b) {
    if (!(c.topRow <= b.bottomRow && b.topRow <= c.bottomRow)) return 0;
    if (b.bottomRow == c.topRow) return c.topX < b.bottomX;
    if (c.bottomRow == b.topRow) return c.bottomX <= b.topX;
    if (b.topRow < c.topRow) return c.topX < fillEdgeXAt(b, c.topRow);
    if (c.topRow < b.topRow) return fillEdgeXAt(c, b.topRow) < b.topX;
    if (c.topX != b.topX) return c.topX < b.topX;
    if (c.bottomRow == b.bottomRow) {
        if (c.bottomX == b.bottomX) return -1;
        return c.bottomX < b.bottomX;
    }
    if (b.bottomRow < c.bottomRow) return fillEdgeXAt(c, b.bottomRow) < b.bottomX;
    return c.bottomX < fillEdgeXAt(b, c.bottomRow);
}

/* Sorts n edges left to right by a selection pass: for each position k the best edge among
 * k..n-1 is found by visiting the positions cyclically from k + 1 until the best one comes round
 * again.  Outlines that cross themselves can make the relation cyclic, so the best edge may
 * change at most n - k times per position, which ends every pass.  view(i) gives edge i;
 * swap(i, j) exchanges two edges.  0 when two edges are the same segment. */
template <typename View, typename Swap> static int fillSortEdges(int32_t n, View view, Swap swap) {
    for (int32_t k = 0; k + 1 < n; k++) {
        const int32_t span = n - k;
        int32_t best = k, changes = 0;
        int32_t pos = k + 1;
        while (pos != best) {
            const int order = fillEdgeBefore(view(pos), view(best));
            if (order < 0) return 0;
            if (order && changes < span) {
                best = pos;
                changes++;
            }
            pos = (pos + 1 < n) ? pos + 1 : k;
        }
        if (best != k) swap(k, best);
    }
    return 1;
}

/* ------------------------------------------------------------------------------------------ */
/* Edge tables, integer and double alike                                                      */
/* ------------------------------------------------------------------------------------------ */

/* A table with room for count edges, both blocks from rastHeap; null with *status set to
 * RAST_ERR_MEMORY when either block is refused (nothing is left allocated). */
template <typename Table> static Table* fillAllocTable(int32_t count, int32_t* status) {
    using Edge = std::remove_pointer_t<decltype(Table::edges)>;
    auto* table = static_cast<Table*>(AllocRastMemory(sizeof(Table)));
    auto* edges =
        table ? static_cast<Edge*>(AllocRastMemory(sizeof(Edge) * static_cast<uint64_t>(count)))
              : nullptr;
    if (!edges) {
        heapFree(rastHeap, table);
        *status = RAST_ERR_MEMORY;
        return nullptr;
    }
    table->vertexCount = count;
    table->edges = edges;
    return table;
}

/* Gives both blocks of a table back to rastHeap; safe on null. */
template <typename Table> static void fillFreeTable(Table* table) {
    if (!table) return;
    heapFree(rastHeap, table->edges);
    heapFree(rastHeap, table);
}

/* Moves the cursor to the next edge that spans the current row, going down one row after the
 * last edge; null once the rows are exhausted. */
template <typename Table> static auto fillNextEdge(Table* t) -> decltype(t->edges) {
    for (;;) {
        if (++t->cursor >= t->edgeCount) {
            t->cursor = 0;
            t->currentRow += 1;
            if (t->currentRow > t->maxRow) return nullptr;
        }
        auto* e = &t->edges[t->cursor];
        if (e->topRow <= t->currentRow && t->currentRow <= e->bottomRow) return e;
    }
}

/* ---- skipping rows above the picture ----
 *
 * The scan's state after a row is the edges' x positions and error terms; the span walk itself
 * starts every row afresh with a left end.  So the rows above the picture can be passed over in
 * closed form: an edge's position on any later row follows from its top row, where it took a
 * half step whose direction depends on whether the walk wanted it as a left or a right end,
 * and from the number of rows it stepped since.  Those ends are found by running the walk's
 * choices (which depend only on whether each crossing starts, ends or passes) over the rows
 * where edges start or end.  An outline whose ends do not pair up within such a row (it runs
 * along itself) is scanned row by row instead. */

/* The span walk's choice of end for each crossing of one row, fed the crossings' statuses in
 * edge order (-1 starts here, 1 ends here, 0 passes). */
struct FillEndWalk {
    enum { LEFT, PARTNER_OF_LEFT, RIGHT, PARTNER_OF_RIGHT } expect = LEFT;
    int32_t first = 0; /* status of the crossing whose partner comes next */

    /* Whether the next crossing is wanted as a left end; then takes its status. */
    bool next(int32_t status) {
        bool left = false;
        switch (expect) {
        case LEFT:
            left = true;
            expect = status == 0 ? RIGHT : PARTNER_OF_LEFT;
            break;
        case PARTNER_OF_LEFT:
            left = first != -1;
            expect = status == first ? LEFT : RIGHT;
            break;
        case RIGHT:
            expect = status == 0 ? LEFT : PARTNER_OF_RIGHT;
            break;
        case PARTNER_OF_RIGHT:
            left = first == -1;
            expect = status == first ? RIGHT : LEFT;
            break;
        }
        first = status;
        return left;
    }
};

/* Status of edge e's crossing on a row it covers, as the scan reports it. */
template <typename Edge, typename Row> static int32_t fillStatus(const Edge& e, Row row) {
    return row == e.topRow ? -1 : row == e.bottomRow ? 1 : 0;
}

/* Brings a freshly built table to where the scan is once it has visited every crossing above
 * row `to`, a scan row below the min row: the edges that reach `to` placed for it, the cursor
 * before its first crossing.  0, with the table unchanged, when the outline does not pair up
 * on one of the rows passed over.  Row traits: visited(row) tells whether the scan visits that
 * row value; steps(top) counts the scan rows from top up to `to` (each visit steps an edge,
 * after the half step on its top row); place(e, end, steps) puts edge e where that leaves it,
 * end being -1 for no half step (its top row is not visited), 1 for a left end, 0 a right. */
template <typename Table, typename Row, typename Visited, typename Steps, typename Place>
static int fillSkipRows(Table* t, Row to, Visited visited, Steps steps, Place place) {
    auto* edges = t->edges;
    const int32_t n = t->edgeCount;
    /* Rows with a vertex: only there can the walk pair the crossings otherwise. */
    for (int32_t i = 0; i < 2 * n; i++) {
        const Row row = i < n ? edges[i].topRow : edges[i - n].bottomRow;
        if (!(row < to) || !visited(row)) continue;
        FillEndWalk walk;
        for (int32_t k = 0; k < n; k++)
            if (edges[k].topRow <= row && row <= edges[k].bottomRow)
                walk.next(fillStatus(edges[k], row));
        if (walk.expect != FillEndWalk::LEFT) return 0;
    }
    for (int32_t i = 0; i < n; i++) {
        auto& e = edges[i];
        if (!(e.topRow < to) || e.bottomRow < to) continue;
        int end = -1;
        if (visited(e.topRow)) {
            /* The walk over the edge's top row, up to the edge. */
            FillEndWalk walk;
            for (int32_t k = 0; k <= i; k++)
                if (edges[k].topRow <= e.topRow && e.topRow <= edges[k].bottomRow)
                    end = walk.next(fillStatus(edges[k], e.topRow));
        }
        place(&e, end, steps(e.topRow));
    }
    t->currentRow = to - 1;
    t->cursor = n - 1;
    return 1;
}

/* ---- passing over rows between vertices ----
 *
 * When the walk's ends do not pair up on some vertex row, the skip above cannot be used and the
 * scan runs from the top.  It still need not visit every row: between two vertex rows every
 * crossing passes (status 0), the number of crossings is even, so once one such row has been
 * scanned the walk takes the crossings of each later row exactly as of this one, and every edge
 * steps once per row whatever end it gives.  The scan is then moved on by whole rows at once:
 * the edges step in closed form, cursor and walk stay where they are.  The pending span goes
 * stale, which only shows on the row moved to; the caller keeps that row above the picture, and
 * the next row change gives the walk real crossings again. */

/* Moves the scan, now on row r, down by as many whole rows as keep the rows r - 1 .. r + k + 1
 * free of edge ends, but not past row `limit`.  advance(e, k) steps edge e by k rows. */
template <typename Table, typename Row, typename Advance>
static void fillPassGap(Table* t, Row limit, Advance advance) {
    const Row r = t->currentRow;
    if (!(r + 2 < limit)) return;
    Row k = limit - r;
    for (int32_t i = 0; i < t->edgeCount; i++) {
        const auto& e = t->edges[i];
        if (e.bottomRow < r - 1) continue; /* done with */
        /* the first row of the edge, or the first after it, must lie beyond r + k + 1 */
        const Row end = e.topRow > r + 1 ? e.topRow : e.topRow < r - 1 ? e.bottomRow : r;
        if (end <= r + 1) return; /* an edge ends near row r */
        const Row most = Row(std::ceil(double(end - r))) - 2;
        if (most < k) k = most;
    }
    if (!(k >= 1)) return;
    for (int32_t i = 0; i < t->edgeCount; i++) {
        auto& e = t->edges[i];
        if (e.topRow < r - 1 && e.bottomRow > r + k + 1) advance(&e, int64_t(k));
    }
    t->currentRow = r + k;
}

/* ------------------------------------------------------------------------------------------ */
/* Integer polygon scan                                                                       */
/* ------------------------------------------------------------------------------------------ */

/* Builds the table for count (row, column) vertices; *status receives 0, RAST_ERR_MEMORY or
 * RAST_ERR_VERTICES (fewer than two non-horizontal edges, or an edge given twice). */
static PolygonEdgeTable* fillBuildTable(const int32_t (*v)[2], int32_t count, int32_t* status) {
    *status = RAST_ERR_VERTICES;
    if (count < 2) return nullptr;
    PolygonEdgeTable* table = fillAllocTable<PolygonEdgeTable>(count, status);
    if (!table) return nullptr;
    PolygonEdge* edges = table->edges;
    table->minRow = table->maxRow = fillClampInt(v[0][0]);
    int32_t n = 0;
    for (int32_t i = 1; i <= count; i++) {
        const int32_t ar = fillClampInt(v[i - 1][0]), ac = fillClampInt(v[i - 1][1]);
        const int32_t br = fillClampInt(v[i % count][0]), bc = fillClampInt(v[i % count][1]);
        if (br < table->minRow) table->minRow = br;
        if (br > table->maxRow) table->maxRow = br;
        if (ar == br) continue;
        edges[n++] = ar < br ? PolygonEdge{ac, ar, bc, br, 0, 0, 0, 0}
                             : PolygonEdge{bc, br, ac, ar, 0, 0, 0, 0};
    }
    table->edgeCount = n;
    auto view = [edges](int32_t i) {
        const PolygonEdge& e = edges[i];
        return FillEdgeView{double(e.topX), double(e.topRow), double(e.bottomX),
                            double(e.bottomRow)};
    };
    auto swap = [edges](int32_t i, int32_t j) { std::swap(edges[i], edges[j]); };
    if (n < 2 || !fillSortEdges(n, view, swap)) {
        FreePolygonEdgeTable(table);
        return nullptr;
    }
    int32_t first = -1;
    for (int32_t i = 0; i < n; i++) {
        PolygonEdge& e = edges[i];
        const int64_t dx = int64_t(e.bottomX) - e.topX, dy = int64_t(e.bottomRow) - e.topRow;
        e.quotient = static_cast<int32_t>(dx / dy);
        e.remainder = static_cast<int32_t>(dx % dy);
        e.currentX = e.topX;
        e.error = static_cast<int32_t>(dx < 0 ? -(dy / 2) : dy / 2);
        if (first < 0 && e.topRow == table->minRow) first = i;
    }
    table->currentRow = table->minRow;
    table->cursor = -1;
    const PolygonEdge& f = edges[first];
    table->pendingStart = f.topX + (f.quotient < 0 ? (f.quotient + 1) >> 1 : 0);
    table->pendingEnd = table->pendingStart;
    *status = 0;
    return table;
}

/* A new edge table for count (row, column) vertices from rastHeap, or null when there are
 * fewer than two non-horizontal edges, an edge is given twice, or memory ran out. */
PolygonEdgeTable* BuildPolygonEdgeTable(const int32_t (*vertices)[2], int32_t count) {
    int32_t status;
    return fillBuildTable(vertices, count, &status);
}

/* Gives both blocks of the table back to rastHeap; safe on null. */
void FreePolygonEdgeTable(PolygonEdgeTable* table) {
    fillFreeTable(table);
}

/* The next edge crossing in edge order, rows from the top.  *status in: negative when the x is
 * wanted for a span's left end, else for its right end; out: -1 the edge starts on this row,
 * 1 it ends here, 0 it passes.  0 when the rows are exhausted. */
int NextPolygonEdgeCrossing(PolygonEdgeTable* t, int32_t* x, int32_t* status) {
    PolygonEdge* e = fillNextEdge(t);
    if (!e) return 0;
    const int32_t q = e->quotient;
    const bool left = *status < 0;
    if (t->currentRow == e->topRow) {
        if (left) {
            if (q < 0) e->currentX += (q + 1) >> 1;
            *x = e->currentX;
            if (q >= 0) e->currentX -= q >> 1;
        } else {
            if (q > 0) e->currentX += q >> 1;
            *x = e->currentX;
            if (q <= 0) e->currentX -= (q + 1) >> 1;
        }
        *status = -1;
    } else {
        *x = e->currentX;
        *status = 0;
    }
    if (t->currentRow == e->bottomRow) {
        if (q < 0 ? *x < e->bottomX : *x > e->bottomX) *x = e->bottomX;
        *status = 1;
        return 1;
    }
    const int32_t dy = e->bottomRow - e->topRow;
    e->currentX += q;
    e->error += e->remainder;
    if (e->error < 0 && e->error <= -dy) {
        e->currentX -= 1;
        e->error += dy;
    }
    if (e->error > 0 && e->error >= dy) {
        e->currentX += 1;
        e->error -= dy;
    }
    return 1;
}

/* The next span (row, inclusive ends), rows from the top, left to right within a row, spans
 * that overlap or touch merged.  0 when the scan is over. */
int NextPolygonSpan(PolygonEdgeTable* t, int32_t* row, int32_t* x0, int32_t* x1) {
    if (t->currentRow > t->maxRow) return 0;
    const int32_t r = t->currentRow;
    const int32_t start = t->pendingStart;
    int32_t end = t->pendingEnd;
    for (;;) {
        int32_t xa, fa = -1;
        if (!NextPolygonEdgeCrossing(t, &xa, &fa)) break;
        t->pendingStart = xa;
        bool needRight = true;
        if (fa != 0) {
            int32_t xb, fb = fa == -1 ? 0 : -1;
            if (!NextPolygonEdgeCrossing(t, &xb, &fb)) break;
            t->pendingEnd = xb;
            if (fa == fb)
                needRight = false;
            else if (xb < t->pendingStart)
                t->pendingStart = xb;
        }
        while (needRight) {
            int32_t xc, fc = 0;
            if (!NextPolygonEdgeCrossing(t, &xc, &fc)) goto done;
            t->pendingEnd = xc;
            if (fc == 0) break;
            int32_t xd, fd = fc == -1 ? -1 : 0;
            if (!NextPolygonEdgeCrossing(t, &xd, &fd)) goto done;
            if (fc == fd) continue;
            if (xd > t->pendingEnd) t->pendingEnd = xd;
            break;
        }
        if (t->pendingStart > end + 1 || t->currentRow > r) break;
        end = t->pendingEnd;
    }
done:
    *row = r;
    *x0 = start;
    *x1 = end;
    return 1;
}

/* Clips one span to the picture and writes it; 1, or 0 when a tile cannot be allocated. */
static int fillWriteSpan(TPicture* picture, int64_t row, int64_t start, int64_t end,
                         int32_t colour) {
    const int64_t columns = picture->columns;
    if (row < 0 || row > int64_t(picture->rows) - 1 || start > columns - 1 || end < 0) return 1;
    if (end > columns - 1) end = columns - 1;
    if (start < 0) start = 0;
    if (start > end) return 1;
    return WriteSliceTPicture(picture, uint32_t(row), uint32_t(start), uint32_t(end), colour);
}

/* Rows above the picture are passed over in closed form once there are more than this. */
constexpr int32_t FILL_SKIP_ROWS = 1024;
/* A scan moved over rows between vertices lands no lower than this: the stale span it leaves
 * is reported for a row above the picture, and rows -2 and -1 are scanned row by row. */
constexpr int32_t FILL_GAP_LIMIT = -3;

/* Puts edge e, at column x, k rows further down.  The error term stays within one dy of 0 on
 * the side of dx, so every row step carries at most once and the carries add up to a quotient. */
static void fillStepEdge(PolygonEdge* e, int64_t x, int64_t k) {
    const int64_t dy = int64_t(e->bottomRow) - e->topRow, total = e->error + k * e->remainder;
    const int64_t carries = total < 0 ? -(-total / dy) : total / dy;
    e->currentX = int32_t(x + k * e->quotient + carries);
    e->error = int32_t(total - carries * dy);
}

/* Passes over the integer scan's rows above row 0 (see fillSkipRows); 1 when it did. */
static int fillSkipToRowZero(PolygonEdgeTable* t) {
    auto visited = [](int32_t) { return true; };
    auto steps = [](int32_t top) { return -int64_t(top); };
    auto place = [](PolygonEdge* e, int end, int64_t k) {
        const int32_t q = e->quotient;
        int64_t x = e->topX;
        if (end == 1) x += q < 0 ? (q + 1) >> 1 : -(q >> 1);
        if (end == 0) x += q > 0 ? q >> 1 : -((q + 1) >> 1);
        fillStepEdge(e, x, k);
    };
    return fillSkipRows(t, int32_t(0), visited, steps, place);
}

/* Fills the polygon of count (row, column) vertices, outline included; colour 1 sets, any other
 * clears.  Any coordinates: spans are clipped to the picture.  1, or 0 with rastErrorCode set
 * (3 recording undo, 12 too few edges or an edge given twice, 1 out of memory). */
int FillPolygonTPicture(TPicture* picture, const int32_t (*vertices)[2], int32_t count,
                        int32_t colour) {
    if (TPictureIsRecording(picture)) return rastRaise(RAST_ERR_UNDO_ACTIVE, "FillPolygonTPicture");
    int32_t status;
    PolygonEdgeTable* table = fillBuildTable(vertices, count, &status);
    if (!table) return rastRaise(status, "FillPolygonTPicture");
    int32_t row, x0, x1, ok = 1;
    const bool scan = table->maxRow >= 0; /* nothing to scan wholly above the picture */
    if (scan && table->minRow < -FILL_SKIP_ROWS && fillSkipToRowZero(table))
        NextPolygonSpan(table, &row, &x0, &x1); /* its span lies above the picture */
    /* Spans come row by row from the top: the first below the picture ends the fill. */
    auto advance = [](PolygonEdge* e, int64_t k) { fillStepEdge(e, e->currentX, k); };
    int32_t tried = table->minRow - 1;
    while (scan && ok && NextPolygonSpan(table, &row, &x0, &x1) &&
           int64_t(row) < int64_t(picture->rows)) {
        ok = fillWriteSpan(picture, row, x0, x1, colour);
        if (table->currentRow < -FILL_SKIP_ROWS && table->currentRow != tried) {
            tried = table->currentRow;
            fillPassGap(table, FILL_GAP_LIMIT, advance);
        }
    }
    FreePolygonEdgeTable(table);
    return ok;
}

/* ------------------------------------------------------------------------------------------ */
/* Double polygon scan                                                                        */
/* ------------------------------------------------------------------------------------------ */

/* The double twin of fillBuildTable. */
static dblPolygonEdgeTable* dblFillBuildTable(const double (*v)[2], int32_t count,
                                              int32_t* status) {
    *status = RAST_ERR_VERTICES;
    if (count < 2) return nullptr;
    dblPolygonEdgeTable* table = fillAllocTable<dblPolygonEdgeTable>(count, status);
    if (!table) return nullptr;
    dblPolygonEdge* edges = table->edges;
    table->minRow = table->maxRow = fillClampDouble(v[0][0]);
    int32_t n = 0;
    for (int32_t i = 1; i <= count; i++) {
        const double ar = fillClampDouble(v[i - 1][0]), ac = fillClampDouble(v[i - 1][1]);
        const double br = fillClampDouble(v[i % count][0]), bc = fillClampDouble(v[i % count][1]);
        if (br < table->minRow) table->minRow = br;
        if (br > table->maxRow) table->maxRow = br;
        if (ar == br) continue;
        edges[n++] = ar < br ? dblPolygonEdge{ac, ar, bc, br, 0.0, 0.0}
                             : dblPolygonEdge{bc, br, ac, ar, 0.0, 0.0};
    }
    table->edgeCount = n;
    auto view = [edges](int32_t i) {
        const dblPolygonEdge& e = edges[i];
        return FillEdgeView{e.topX, e.topRow, e.bottomX, e.bottomRow};
    };
    auto swap = [edges](int32_t i, int32_t j) { std::swap(edges[i], edges[j]); };
    if (n < 2 || !fillSortEdges(n, view, swap)) {
        dblFreePolygonEdgeTable(table);
        return nullptr;
    }
    int32_t first = -1;
    for (int32_t i = 0; i < n; i++) {
        dblPolygonEdge& e = edges[i];
        const double dx = e.bottomX - e.topX, dy = e.bottomRow - e.topRow;
        e.slope = dy >= 1.0 ? dx / dy : dx;
        e.currentX = e.topX;
        if (first < 0 && e.topRow == table->minRow) first = i;
    }
    table->currentRow = table->minRow;
    table->cursor = -1;
    const dblPolygonEdge& f = edges[first];
    table->pendingStart = f.topX + (f.slope < 0 ? (f.slope + 1.0) / 2.0 : 0.0);
    table->pendingEnd = table->pendingStart;
    *status = 0;
    return table;
}

/* The double twin of BuildPolygonEdgeTable: (row, column) vertices as doubles. */
dblPolygonEdgeTable* dblBuildPolygonEdgeTable(const double (*vertices)[2], int32_t count) {
    int32_t status;
    return dblFillBuildTable(vertices, count, &status);
}

/* Gives both blocks back to rastHeap; safe on null. */
void dblFreePolygonEdgeTable(dblPolygonEdgeTable* table) {
    fillFreeTable(table);
}

/* The double twin of NextPolygonEdgeCrossing: rows min row, min row + 1.0, ...; an edge starts
 * or ends on a row only when the row equals its top or bottom row exactly. */
int dblNextPolygonEdgeCrossing(dblPolygonEdgeTable* t, double* x, int32_t* status) {
    dblPolygonEdge* e = fillNextEdge(t);
    if (!e) return 0;
    const double s = e->slope;
    if (t->currentRow == e->topRow) {
        if (*status < 0) {
            if (s < 0) e->currentX += (s + 1.0) / 2.0;
            *x = e->currentX;
            if (s >= 0) e->currentX -= s / 2.0;
        } else {
            if (s > 0) e->currentX += s / 2.0;
            *x = e->currentX;
            if (s <= 0) e->currentX -= (s + 1.0) / 2.0;
        }
        *status = -1;
    } else {
        *x = e->currentX;
        *status = 0;
    }
    if (t->currentRow == e->bottomRow) {
        if (s < 0 ? *x < e->bottomX : *x > e->bottomX) *x = e->bottomX;
        *status = 1;
        return 1;
    }
    e->currentX += s;
    return 1;
}

/* The double twin of NextPolygonSpan; spans merge when the next start <= end + 1.0. */
int dblNextPolygonSpan(dblPolygonEdgeTable* t, double* row, double* x0, double* x1) {
    if (t->currentRow > t->maxRow) return 0;
    const double r = t->currentRow;
    const double start = t->pendingStart;
    double end = t->pendingEnd;
    for (;;) {
        double xa;
        int32_t fa = -1;
        if (!dblNextPolygonEdgeCrossing(t, &xa, &fa)) break;
        t->pendingStart = xa;
        bool needRight = true;
        if (fa != 0) {
            double xb;
            int32_t fb = fa == -1 ? 0 : -1;
            if (!dblNextPolygonEdgeCrossing(t, &xb, &fb)) break;
            t->pendingEnd = xb;
            if (fa == fb)
                needRight = false;
            else if (xb < t->pendingStart)
                t->pendingStart = xb;
        }
        while (needRight) {
            double xc;
            int32_t fc = 0;
            if (!dblNextPolygonEdgeCrossing(t, &xc, &fc)) goto done;
            t->pendingEnd = xc;
            if (fc == 0) break;
            double xd;
            int32_t fd = fc == -1 ? -1 : 0;
            if (!dblNextPolygonEdgeCrossing(t, &xd, &fd)) goto done;
            if (fc == fd) continue;
            if (xd > t->pendingEnd) t->pendingEnd = xd;
            break;
        }
        if (t->pendingStart > end + 1.0 || t->currentRow > r) break;
        end = t->pendingEnd;
    }
done:
    *row = r;
    *x0 = start;
    *x1 = end;
    return 1;
}

/* A span coordinate of the double scan as a pixel: rounded down, so that values just left of
 * or above the picture (-1 < v < 0) stay outside it instead of landing on column or row 0. */
static int64_t fillPixelOf(double v) {
    if (!(v == v)) return 0;
    if (v > 4.0e9) return int64_t(4000000000);
    if (v < -4.0e9) return -int64_t(4000000000);
    return static_cast<int64_t>(std::floor(v));
}

/* Passes over the double scan's rows above the picture (see fillSkipRows); 1 when it did.
 * The scan rows are min row + j; above 0 they are exact, so a row is visited when min row plus
 * a whole number gives it exactly.  An edge's position comes from one product in place of a
 * running sum. */
static int dblFillSkipToRowZero(dblPolygonEdgeTable* t) {
    const double first = t->minRow;
    /* The index of the first scan row at or below row (rows grow downward). */
    auto firstAtOrBelow = [first](double row) {
        double j = std::ceil(row - first);
        while (j > 0 && first + (j - 1) >= row)
            j--;
        while (first + j < row)
            j++;
        return j;
    };
    const double toIndex = firstAtOrBelow(0.0), to = first + toIndex;
    auto visited = [&](double row) { return first + firstAtOrBelow(row) == row; };
    auto steps = [&](double top) { return int64_t(toIndex - firstAtOrBelow(top)); };
    auto place = [](dblPolygonEdge* e, int end, int64_t k) {
        const double sl = e->slope;
        double x = e->topX;
        if (end == 1) x += sl < 0 ? (sl + 1.0) / 2.0 : -(sl / 2.0);
        if (end == 0) x += sl > 0 ? sl / 2.0 : -((sl + 1.0) / 2.0);
        e->currentX = x + double(k) * sl;
    };
    return fillSkipRows(t, to, visited, steps, place);
}

/* Fills the polygon of count (row, column) double vertices.  Span rows and ends are rounded
 * down to pixels; a span whose ends fall on one pixel is written two pixels wide.  Failures as for
 * FillPolygonTPicture, reported as "dblFillPolygonTPicture". */
int dblFillPolygonTPicture(TPicture* picture, const double (*vertices)[2], int32_t count,
                           int32_t colour) {
    if (TPictureIsRecording(picture))
        return rastRaise(RAST_ERR_UNDO_ACTIVE, "dblFillPolygonTPicture");
    int32_t status;
    dblPolygonEdgeTable* table = dblFillBuildTable(vertices, count, &status);
    if (!table) return rastRaise(status, "dblFillPolygonTPicture");
    double row, x0, x1;
    int ok = 1;
    const bool scan = table->maxRow >= 0; /* nothing to scan wholly above the picture */
    if (scan && table->minRow < -FILL_SKIP_ROWS && dblFillSkipToRowZero(table))
        dblNextPolygonSpan(table, &row, &x0, &x1); /* its span lies above the picture */
    /* as the skip above: one product in place of a running sum */
    auto advance = [](dblPolygonEdge* e, int64_t k) { e->currentX += double(k) * e->slope; };
    double tried = table->minRow - 1.0;
    while (scan && ok && dblNextPolygonSpan(table, &row, &x0, &x1) &&
           fillPixelOf(row) < int64_t(picture->rows)) {
        int64_t s = fillPixelOf(x0), e = fillPixelOf(x1);
        if (s > e) std::swap(s, e);
        if (s == e) e++;
        ok = fillWriteSpan(picture, fillPixelOf(row), s, e, colour);
        if (table->currentRow < -FILL_SKIP_ROWS && table->currentRow != tried) {
            tried = table->currentRow;
            fillPassGap(table, double(FILL_GAP_LIMIT), advance);
        }
    }
    dblFreePolygonEdgeTable(table);
    return ok;
}
