/*
 * piececells.h - the pieces the dash-end rule looks at, the grid of cells its walks read and
 * the ends a partner of b is asked about, private to dashends.cpp (which alone includes it).
 */
#ifndef ZELRAST_TIDYKIT_PIECECELLS_H
#define ZELRAST_TIDYKIT_PIECECELLS_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>
#include "scobject.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

/* An object in one frame for all (a turned object's fields swapped back): its box centre,
 * width, height and mass.  Made in place from the object (a page has many, and a piece made
 * aside and then copied in went through memory in parts). */
struct Piece {
    double cx, cy;
    int32_t w, h, mass;
    ScObject* object;
    explicit Piece(ScObject* o) : mass(o->mass), object(o) {
        int32_t x0 = o->xmin, x1 = o->xmax, y0 = o->ymin, y1 = o->ymax;
        if (o->turned != 0) std::swap(x0, y0), std::swap(x1, y1);
        cx = (x0 + x1) / 2.0, cy = (y0 + y1) / 2.0, w = x1 - x0 + 1, h = y1 - y0 + 1;
    }
};

/* What a walk over the grid reads of a piece, packed: twice its box centre (exact as whole
 * numbers, halved to the centre Piece holds), its width and height. */
struct Spot {
    int32_t x2, y2, w, h;
    double cx() const { return x2 / 2.0; }
    double cy() const { return y2 / 2.0; }
};

/* The spot of a piece, from its own fields (its centre is a whole or half pixel, so twice it
 * is exact), without a look at the object again. */
Spot spotOf(const Piece& p) {
    return {int32_t(2 * p.cx), int32_t(2 * p.cy), p.w, p.h};
}

/* The least and most box centres of some pieces, which a grid of any cell spans. */
struct CentreSpan {
    double xa = 0, ya = 0, xb = 0, yb = 0;
    bool empty = true;
    void take(const std::vector<Piece>& pieces) {
        if (pieces.empty()) return;
        if (empty) xa = xb = pieces[0].cx, ya = yb = pieces[0].cy, empty = false;
        double xLeast = xa, xMost = xb, yLeast = ya, yMost = yb; /* in hand, not in memory */
        for (const Piece& p : pieces) {
            xLeast = std::min(xLeast, p.cx), xMost = std::max(xMost, p.cx);
            yLeast = std::min(yLeast, p.cy), yMost = std::max(yMost, p.cy);
        }
        xa = xLeast, xb = xMost, ya = yLeast, yb = yMost;
    }
};

/* The directions in which a piece may pass for a dash, folded into the first quadrant: the unit
 * vectors at either end of their range of angles, and the most thickness the piece has along
 * any of them (dashCone). */
struct DashCone {
    double loX, loY, hiX, hiY; /* unit vectors at lo and hi */
    double thickest;
};

/* A convex quadrilateral laid out for strips across it: each edge from corner i to the next
 * with its ends in order of y and its run in x a unit of y, and the least and most y. */
struct Quad {
    double yLow[4], yHigh[4], xAtLow[4], xAtHigh[4], run[4];
    double yLeast, yMost;
    Quad(const double x[4], const double y[4]) {
        for (int32_t i = 0; i < 4; i++) {
            const int32_t n = (i + 1) & 3;
            const bool up = y[i] <= y[n];
            yLow[i] = up ? y[i] : y[n], yHigh[i] = up ? y[n] : y[i];
            xAtLow[i] = up ? x[i] : x[n], xAtHigh[i] = up ? x[n] : x[i];
            run[i] = yHigh[i] > yLow[i] ? (xAtHigh[i] - xAtLow[i]) / (yHigh[i] - yLow[i]) : 0;
        }
        yLeast = std::min({y[0], y[1], y[2], y[3]}), yMost = std::max({y[0], y[1], y[2], y[3]});
    }
    /* The x range, a pixel wider on each side, within the strip of y from low to high (either
     * may be infinite); false when the strip misses it.  Within the strip the quadrilateral's
     * x range is that of its edges' parts there, each ending at a corner or where the edge
     * crosses the strip's side. */
    bool across(double low, double high, double* xa, double* xb) const {
        if (high < yLeast || low > yMost) return false;
        double lo = std::numeric_limits<double>::infinity(), hi = -lo;
        for (int32_t i = 0; i < 4; i++) {
            if (yHigh[i] < low || yLow[i] > high) continue;
            const double x0 = yLow[i] >= low ? xAtLow[i] : xAtLow[i] + run[i] * (low - yLow[i]);
            const double x1 = yHigh[i] <= high ? xAtHigh[i] : xAtLow[i] + run[i] * (high - yLow[i]);
            lo = std::min({lo, x0, x1}), hi = std::max({hi, x0, x1});
        }
        if (!(lo <= hi)) return false;
        *xa = lo - 1 - 1e-6 * (1 + std::fabs(lo)), *xb = hi + 1 + 1e-6 * (1 + std::fabs(hi));
        return true;
    }
};

/* A grid of piece indexes by the cell of their centre, for the near ones of a point.  The
 * cells span the keys of the centres given when it is made; a piece added later must lie among
 * them.  Each cell lists its pieces in the order they came, which the rules' order relies on:
 * the first pieces side by side by cell (a scan of near cells reads them in a stream), those
 * added later behind them, row by row in order of column.  Some first pieces may be left out
 * of the cells (no walk meets them), keeping their index. */
struct PieceCells {
    double cell, perCell, rowHeight;        /* a cell's width, its inverse, and its height */
    int64_t x0 = 0, y0 = 0, nx = 0, ny = 0; /* the first cell's keys, the cells along each axis */
    std::vector<Piece> pieces;
    size_t firstCount;                 /* the first pieces, those left out included */
    std::vector<int32_t> start, order; /* by cell where its first pieces begin in order */
    std::vector<Spot> inOrder;         /* the first pieces in that order */
    std::vector<Spot> spots;           /* by piece added later, in order of coming */
    std::vector<int32_t> placeOf;      /* by first piece: where in order, once asked */
    /* the pieces added later: by row of cells, their column and index in order of column and
     * then of coming (a row holds few, so a walk reads them without a look at every cell) */
    struct Added {
        int64_t kx;
        int32_t i;
    };
    std::vector<std::vector<Added>> addedIn;
    std::vector<int32_t> sums; /* first pieces in the cells below and left of each corner */
    static int64_t keyOf(double v, double cell) { return int64_t(v / cell); }
    size_t cellOf(const Piece& p) const {
        return size_t((keyOf(p.cy, rowHeight) - y0) * nx + keyOf(p.cx, cell) - x0);
    }
    /* Cells wide across and high down; out, when not empty, holds by first piece whether it is
     * left out of the cells. */
    PieceCells(double wide, double high, const CentreSpan& span, std::vector<Piece> first,
               const std::vector<uint8_t>& out = {})
        : cell(wide), perCell(1 / wide), rowHeight(high), pieces(std::move(first)),
          firstCount(pieces.size()) {
        if (span.empty) return;
        /* keyOf is monotonic: the least and most centres give the least and most keys */
        x0 = keyOf(span.xa, cell), y0 = keyOf(span.ya, rowHeight);
        nx = keyOf(span.xb, cell) - x0 + 1, ny = keyOf(span.yb, rowHeight) - y0 + 1;
        const size_t cells = size_t(nx * ny);
        start.assign(cells + 1, 0);
        std::vector<uint32_t> cellIndex(pieces.size());
        size_t laid = 0;
        for (size_t i = 0; i < pieces.size(); i++) {
            if (!out.empty() && out[i]) continue;
            cellIndex[i] = uint32_t(cellOf(pieces[i]));
            start[cellIndex[i] + 1]++;
            laid++;
        }
        for (size_t c = 0; c < cells; c++)
            start[c + 1] += start[c];
        order.resize(laid);
        std::vector<int32_t> at(start.begin(), start.end() - 1);
        for (size_t i = 0; i < pieces.size(); i++)
            if (out.empty() || !out[i]) order[size_t(at[cellIndex[i]]++)] = int32_t(i);
        inOrder.reserve(pieces.size());
        for (int32_t i : order)
            inOrder.push_back(spotOf(pieces[size_t(i)]));
        addedIn.resize(size_t(ny));
    }
    /* Lays out the running sums firstIn reads. */
    void sumFirst() {
        if (start.empty()) return;
        sums.assign(size_t((nx + 1) * (ny + 1)), 0);
        for (int64_t ky = 0; ky < ny; ky++)
            for (int64_t kx = 0; kx < nx; kx++) {
                const size_t c = size_t(ky * nx + kx), at = size_t((ky + 1) * (nx + 1) + kx + 1);
                sums[at] = start[c + 1] - start[c] + sums[at - 1] + sums[at - size_t(nx + 1)] -
                           sums[at - size_t(nx + 1) - 1];
            }
    }
    void add(const Piece& p) {
        const int64_t kx = keyOf(p.cx, cell) - x0;
        std::vector<Added>& row = addedIn[size_t(keyOf(p.cy, rowHeight) - y0)];
        row.insert(std::upper_bound(row.begin(), row.end(), kx,
                                    [](int64_t k, const Added& a) { return k < a.kx; }),
                   {kx, int32_t(pieces.size())});
        pieces.push_back(p);
        spots.push_back(spotOf(p));
    }
    /* Calls f(index, spot) for the pieces of the cells ja..jb of the row of cells ky: the first
     * ones of those cells (side by side in the layout, so one stream), then those added later,
     * cell after cell.  The index comes by reference, read only by a walk that wants it. */
    template <class F> void inRow(int64_t ky, int64_t ja, int64_t jb, F& f) const {
        const size_t row = size_t((ky - y0) * nx - x0);
        /* the layout's arrays held in hand: a visitor's writes could alias them for all the
         * compiler knows, and it would read them again a piece */
        const int32_t* const orderAt = order.data();
        const Spot* const spotAt = inOrder.data();
        const int32_t k0 = start[row + size_t(ja)], k1 = start[row + size_t(jb) + 1];
        if constexpr (requires { f.run(orderAt, spotAt, k1); }) {
            if (k1 > k0) f.run(orderAt + k0, spotAt + k0, k1 - k0);
        } else {
            for (int32_t k = k0; k < k1; k++)
                f(orderAt[k], spotAt[k]);
        }
        if (spots.empty()) return; /* none added later */
        const int64_t ka = ja - x0, kb = jb - x0;
        const std::vector<Added>& added = addedIn[size_t(ky - y0)];
        if (added.empty() || added.back().kx < ka) return;
        for (auto a = std::partition_point(added.begin(), added.end(),
                                           [ka](const Added& x) { return x.kx < ka; });
             a != added.end() && a->kx <= kb; ++a)
            f(a->i, spots[size_t(a->i) - firstCount]);
    }
    /* Takes a first piece out of the walks that read its spot's length first: it becomes
     * longer than any piece. */
    void lengthen(size_t i) {
        inOrder[size_t(placeOfFirst(i))].w = std::numeric_limits<int32_t>::max();
    }
    /* lengthen without the table of places: the piece looked for among its cell's few */
    void lengthenInCell(size_t i) {
        const size_t c = cellOf(pieces[i]);
        for (int32_t k = start[c]; k < start[c + 1]; k++)
            if (size_t(order[size_t(k)]) == i)
                inOrder[size_t(k)].w = std::numeric_limits<int32_t>::max();
    }
    /* Where a first piece lies in the layout: the order in which every walk meets it (none
     * left out). */
    int32_t placeOfFirst(size_t i) {
        if (placeOf.empty()) {
            placeOf.resize(firstCount);
            for (size_t k = 0; k < order.size(); k++)
                placeOf[size_t(order[k])] = int32_t(k);
        }
        return placeOf[i];
    }
    /* The rows and columns of cells that meet the box [xa, xb] x [ya, yb] or lie next to it. */
    void boxKeys(double xa, double ya, double xb, double yb, int64_t keys[4]) const {
        keys[0] = int64_t(ya / rowHeight) - 1, keys[1] = int64_t(yb / rowHeight) + 1;
        keys[2] = int64_t(xa / cell) - 1, keys[3] = int64_t(xb / cell) + 1;
    }
    /* How many of the first pieces lie in the cells of rows keys[0..1] and columns keys[2..3]
     * (after sumFirst). */
    [[gnu::always_inline]] int64_t firstIn(const int64_t keys[4]) const {
        if (start.empty()) return 0;
        const int64_t ya = std::max(keys[0], y0) - y0, yb = std::min(keys[1], y0 + ny - 1) - y0;
        const int64_t xa = std::max(keys[2], x0) - x0, xb = std::min(keys[3], x0 + nx - 1) - x0;
        if (ya > yb || xa > xb) return 0;
        auto at = [&](int64_t ky, int64_t kx) { return int64_t{sums[size_t(ky * (nx + 1) + kx)]}; };
        return at(yb + 1, xb + 1) - at(ya, xb + 1) - at(yb + 1, xa) + at(ya, xa);
    }
    /* The key of v held to the keys lo..hi, as keyOf (monotonic) would give it but for a
     * product's rounding: it may differ by one where v lies within rounding of a cell's side,
     * and every walk reads it only for an end of a range it has widened by far more. */
    int64_t keyIn(double v, int64_t lo, int64_t hi) const {
        /* held in floating point (a NaN to lo) and then cut to a whole number: the same key as
         * cutting first and holding after, without a branch a call */
        double k = v * perCell;
        k = k > double(lo) ? k : double(lo);
        k = k < double(hi) ? k : double(hi);
        return int64_t(k);
    }
    /* Calls f(index, spot), a row of cells after the other and in order of column, for every
     * piece of the cells marked: bit i of rows[j] the cell of keys (kx0 + i, ky0 + j), for the
     * rows rowLo..rowHi. */
    template <class F>
    void inMarked(int64_t kx0, int64_t ky0, const uint64_t rows[64], int64_t rowLo, int64_t rowHi,
                  F& f) const {
        if (start.empty()) return;
        const int64_t ja = std::max(rowLo, y0 - ky0), jb = std::min(rowHi, y0 + ny - 1 - ky0);
        const int64_t ia = x0 - kx0, ib = x0 + nx - 1 - kx0; /* the columns the grid holds */
        if (ia > 63 || ib < 0) return;
        const uint64_t held = (ia > 0 ? ~uint64_t{0} << ia : ~uint64_t{0}) &
                              (ib < 63 ? ~uint64_t{0} >> (63 - ib) : ~uint64_t{0});
        /* with none added later a run of cells is one stretch of the layout, read here rather
         * than through inRow: the runs are many and short, and a call each cost more than the
         * pieces in them */
        const bool plain = spots.empty();
        const int32_t* const orderAt = order.data();
        const Spot* const spotAt = inOrder.data();
        for (int64_t j = ja; j <= jb; j++) {
            uint64_t m = rows[j] & held;
            const int64_t first = (ky0 + j - y0) * nx - x0 + kx0; /* the row's cell of bit 0 */
            while (m != 0) {
                /* the lowest run of bits: adding its lowest bit carries past its top */
                const uint64_t next = m + (m & (~m + 1));
                const int64_t lo = __builtin_ctzll(m), hi = next != 0 ? __builtin_ctzll(next) : 64;
                if (plain) {
                    const int32_t k0 = start[size_t(first + lo)], k1 = start[size_t(first + hi)];
                    if (k1 > k0) f.run(orderAt + k0, spotAt + k0, k1 - k0);
                } else {
                    inRow(ky0 + j, kx0 + lo, kx0 + hi - 1, f);
                }
                m &= next;
            }
        }
    }
    /* The rows and columns of cells round (x, y) that hold every piece within r of it, and a
     * row and a column more below. */
    void nearKeys(double x, double y, double r, int64_t keys[4]) const {
        keys[0] = int64_t((y - r) / rowHeight) - 1, keys[1] = int64_t((y + r) / rowHeight);
        keys[2] = int64_t((x - r) / cell) - 1, keys[3] = int64_t((x + r) / cell);
    }
    /* Calls f.run for the pieces of the cells in rows keys[0..1] and columns keys[2..3], a row
     * of cells after the other, given how many first pieces they hold (firstIn): the walk ends
     * once it has read them all (with none added later, as in a grid no piece is added to). */
    template <class F> void inBox(const int64_t keys[4], int64_t count, F& f) const {
        if (start.empty()) return;
        const int64_t ya = std::max(keys[0], y0), yb = std::min(keys[1], y0 + ny - 1);
        const int64_t xa = std::max(keys[2], x0), xb = std::min(keys[3], x0 + nx - 1);
        if (xa > xb || ya > yb) return;
        if (!spots.empty()) {
            for (int64_t ky = ya; ky <= yb; ky++)
                inRow(ky, xa, xb, f);
            return;
        }
        const int32_t* const orderAt = order.data();
        const Spot* const spotAt = inOrder.data();
        const int32_t* first = start.data() + size_t((ya - y0) * nx + xa - x0);
        const int64_t width = xb - xa + 1;
        for (int64_t ky = ya; ky <= yb && count > 0; ky++, first += nx) {
            const int32_t k0 = first[0], k1 = first[width];
            if (k1 > k0) f.run(orderAt + k0, spotAt + k0, k1 - k0);
            count -= k1 - k0;
        }
    }
    /* Calls g(ky, low, high, xa, xb) for each row ky of cells in rows keys[0..1] that the grid
     * holds and that has a piece in the columns: its strip [ky h, (ky + 1) h), h the rows'
     * height, a hair wider and open below for the first keys, and the columns keys[2..3]
     * clipped to the grid. */
    template <class G> void inStrips(const int64_t keys[4], G g) const {
        if (start.empty()) return;
        const int64_t ya = std::max(keys[0], y0), yb = std::min(keys[1], y0 + ny - 1);
        const int64_t xa = std::max(keys[2], x0), xb = std::min(keys[3], x0 + nx - 1);
        if (xa > xb) return;
        const double inf = std::numeric_limits<double>::infinity(), hair = 1e-6 * rowHeight;
        for (int64_t ky = ya; ky <= yb; ky++) {
            /* a row with no piece in these columns has nothing to walk */
            const size_t row = size_t((ky - y0) * nx - x0);
            if (start[row + size_t(xa)] == start[row + size_t(xb) + 1] &&
                addedIn[size_t(ky - y0)].empty())
                continue;
            g(ky, ky >= 1 ? double(ky) * rowHeight - hair : -inf,
              ky >= 0 ? double(ky + 1) * rowHeight + hair : inf, xa, xb);
        }
    }
    /* Calls f(index, piece), a row of cells after the other, for at least every piece of the
     * cells in rows keys[0..1] and columns keys[2..3] whose centre lies in the quadrilateral q:
     * of each row only the cells q meets across its strip. */
    template <class F> void inQuad(const Quad& q, const int64_t keys[4], F f) const {
        inStrips(keys, [&](int64_t ky, double low, double high, int64_t xa, int64_t xb) {
            double ca, cb;
            if (q.across(low, high, &ca, &cb)) inRow(ky, keyIn(ca, xa, xb), keyIn(cb, xa, xb), f);
        });
    }
    /* The quarters round (x, y) a walk may be kept to: left or right of it and above or below,
     * a bit each. */
    static constexpr unsigned leftAbove = 1, rightAbove = 2, leftBelow = 4, rightBelow = 8,
                              allQuarters = 15;
    /* the quarters a direction within an angle of sine s of the unit vector (wx, wy) may point
     * into: those of the signs each component may take (a component may take a sign when it
     * lies above minus s on that side; the same for a vector and s both scaled by its length) */
    static unsigned quartersNear(double wx, double wy, double s) {
        const bool left = wx < s, right = -wx < s, above = wy < s, below = -wy < s;
        return (left && above ? leftAbove : 0u) | (right && above ? rightAbove : 0u) |
               (left && below ? leftBelow : 0u) | (right && below ? rightBelow : 0u);
    }
    /* Calls f(index, piece), a row of cells after the other, for at least every
     * piece of the cells in rows keys[0..1] and columns keys[2..3] whose centre lies within r
     * of a ray of the cone from (x, y) (folded, as the cone is) and within reach of (x, y) (no
     * bound when infinite).  Of each row only the cells that this region meets across the row's
     * strip: the centre (p, q) folded about (x, y) lies within r of the cone when q lo.x - p lo.y
     * >= -r and p hi.y - q hi.x >= -r, that is p between (q hi.x - r) / hi.y and (q lo.x + r) /
     * lo.y, for the least and the most q in the strip. */
    template <class F>
    void inCone(double x, double y, const DashCone& c, double r, double reach,
                const int64_t keys[4], F& f) const {
        coneWalk<false>(x, y, c, r, reach, keys, f, allQuarters);
    }
    /* inCone kept to the quarters round (x, y) given */
    template <class F>
    void inConeOn(double x, double y, const DashCone& c, double r, double reach,
                  const int64_t keys[4], F& f, unsigned quarters) const {
        coneWalk<true>(x, y, c, r, reach, keys, f, quarters);
    }
    template <bool sided, class F>
    void coneWalk(double x, double y, const DashCone& c, double r, double reach,
                  const int64_t keys[4], F& f, unsigned quarters) const {
        const double inf = std::numeric_limits<double>::infinity();
        /* by products rather than a division a row: the bounds are widened below past any
         * difference in their rounding */
        const double perHiY = 1 / c.hiY, perLoY = c.loY > 0 ? 1 / c.loY : 0;
        /* kept to some quarters: the rows wholly above or below (x, y) and the columns wholly
         * left or right of it that lie in none of them are left out before the walk (a row
         * and a column to spare), not looked at one by one */
        const int64_t* walked = keys;
        int64_t kept[4];
        if (sided) {
            const int64_t kx = int64_t(std::floor(x / cell)),
                          ky = int64_t(std::floor(y / rowHeight));
            kept[0] = quarters & (leftAbove | rightAbove) ? keys[0] : std::max(keys[0], ky - 1);
            kept[1] = quarters & (leftBelow | rightBelow) ? keys[1] : std::min(keys[1], ky + 1);
            kept[2] = quarters & (leftAbove | leftBelow) ? keys[2] : std::max(keys[2], kx - 1);
            kept[3] = quarters & (rightAbove | rightBelow) ? keys[3] : std::min(keys[3], kx + 1);
            walked = kept;
        }
        inStrips(walked, [&](int64_t ky, double low, double high, int64_t xa, int64_t xb) {
            /* the quarters this row lies in, left and right */
            const unsigned row = high < y  ? leftAbove | rightAbove
                                 : low > y ? leftBelow | rightBelow
                                           : allQuarters;
            const bool left = (quarters & row & (leftAbove | leftBelow)) != 0,
                       right = (quarters & row & (rightAbove | rightBelow)) != 0;
            if (sided && !left && !right) return;
            const double qmin = std::max({0.0, low - y, y - high});
            const double qmax = std::max(std::fabs(low - y), std::fabs(high - y));
            double pmin = std::max(0.0, (qmin * c.hiX - r) * perHiY);
            double pmax = c.loY > 0 ? (qmax * c.loX + r) * perLoY : inf;
            if (std::isnan(pmax)) pmax = inf;
            if (reach < inf) {
                if (qmin > reach) return;
                pmax = std::min(pmax, std::sqrt(reach * reach - qmin * qmin));
            }
            pmin = pmin * (1 - 1e-9) - 1e-6, pmax = pmax * (1 + 1e-9) + 1e-6;
            if (pmax < pmin) return;
            if (pmin <= 0) {
                inRow(ky, keyIn(x - pmax, xa, xb), keyIn(x + pmax, xa, xb), f);
                return;
            }
            /* the keys are in order: two runs of cells, or one where they meet */
            const int64_t la = keyIn(x - pmax, xa, xb), lb = keyIn(x - pmin, xa, xb);
            const int64_t ra = keyIn(x + pmin, xa, xb), rb = keyIn(x + pmax, xa, xb);
            if (lb >= ra) {
                inRow(ky, la, rb, f);
                return;
            }
            if (!sided || left) inRow(ky, la, lb, f);
            if (!sided || right) inRow(ky, ra, rb, f);
        });
    }
};

/* A loose piece that may end a line from b: its offset from b and its index. */
struct FoundEnd {
    double x, y;
    int32_t index;
};

/* The offsets from b of its few ends, side by side in pairs, for the test every partner of b
 * goes through: whether it lies behind some end.  Most partners lie behind none, so every end
 * is asked without a branch (two at a time), padded with an end no test passes (NaN compares
 * false); the products are those of one end at a time. */
struct EndsBehind {
    static constexpr size_t most = 16; /* ends laid out at most */
    double x[most], y[most];
    size_t count = 0; /* laid out, padded */
    void lay(const std::vector<FoundEnd>& found) {
        const size_t ends = std::min(found.size(), most);
        count = (ends + 1) & ~size_t{1};
        for (size_t j = 0; j < ends; j++)
            x[j] = found[j].x, y[j] = found[j].y;
        if (ends < count) x[ends] = y[ends] = std::numeric_limits<double>::quiet_NaN();
    }
    /* Whether the partner at (vx, vy) from b lies behind an end e (e . v > -0.5) within beside
     * of its axis (|e x v| <= beside |v|, squared: besideSquared the square of beside). */
    bool anyBehind(double vx, double vy, double besideSquared) const {
        const double bound = besideSquared * (vx * vx + vy * vy);
#if defined(__SSE2__)
        const __m128d px = _mm_set1_pd(vx), py = _mm_set1_pd(vy), least = _mm_set1_pd(-0.5),
                      bounds = _mm_set1_pd(bound);
        __m128d any = _mm_setzero_pd();
        for (size_t j = 0; j < count; j += 2) {
            const __m128d ex = _mm_loadu_pd(x + j), ey = _mm_loadu_pd(y + j);
            const __m128d along = _mm_add_pd(_mm_mul_pd(ex, px), _mm_mul_pd(ey, py));
            const __m128d cross = _mm_sub_pd(_mm_mul_pd(ex, py), _mm_mul_pd(ey, px));
            any = _mm_or_pd(any, _mm_and_pd(_mm_cmpgt_pd(along, least),
                                            _mm_cmple_pd(_mm_mul_pd(cross, cross), bounds)));
        }
        return _mm_movemask_pd(any) != 0;
#else
        bool any = false;
        for (size_t j = 0; j < count; j++) {
            const double cross = x[j] * vy - y[j] * vx;
            any |= (x[j] * vx + y[j] * vy > -0.5) & (cross * cross <= bound);
        }
        return any;
#endif
    }
};

} // namespace

#endif
