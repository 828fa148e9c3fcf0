/*
 * lines.cpp - thin and wide straight lines.
 *
 *   DrawThinLineTPicture, ClipAndDrawThinLineTPicture, DrawFatLineTPicture, FatLineCorners,
 *   FillRhombusTPicture, ClipAndFillRhombusTPicture, FillParallelogramTPicture,
 *   ClipAndFillParallelogramTPicture.
 *
 * A thin line is one run of pixels per row, the runs of consecutive rows touching at their ends.
 * The run lengths come from a Bresenham-like division of the n + 1 columns among the rows; the
 * run of any row follows in closed form from the row's index, so a line that reaches far outside
 * the picture costs only its visible rows.
 *
 * A wide line is the rectangle with the segment as centre line and flat ends.  Axis-parallel
 * ones are rectangle fills.  A sloped one is cut by rows into a top end piece (a triangle under
 * the top corner), a band between two parallel edges and a bottom end piece; the corners are
 * computed once in sixteenths of a pixel, and every edge then steps down the rows with an
 * integer quotient, remainder and error term.
 */
#include "rastdraw.h"

#include <cmath>
#include <cstdlib>
#include <utility>

/* Writes row's span left..right clipped to the picture; empty or outside spans write nothing.
 * 1, or 0 when a tile cannot be allocated. */
static int lineWriteSpan(TPicture* picture, int64_t row, int64_t left, int64_t right,
                         int32_t colour) {
    if (row < 0 || row >= int64_t(picture->rows)) return 1;
    left = std::max<int64_t>(left, 0);
    right = std::min<int64_t>(right, int64_t(picture->columns) - 1);
    if (right < left) return 1; /* also a span clamped to a picture without columns */
    return WriteSliceTPicture(picture, uint32_t(row), uint32_t(left), uint32_t(right), colour);
}

/* ------------------------------------------------------------------------------------------ */
/* Thin lines                                                                                 */
/* ------------------------------------------------------------------------------------------ */

/* The runs of a line with y0 < y1: row i (0 .. y1 - y0) is a function of i alone. */
struct ThinLine {
    int64_t x0, sx;     /* first column, step toward x1 */
    int64_t q, r, h, e; /* columns per row, spare columns, rows, initial error */
};

static void thinLineSetup(ThinLine* l, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int64_t n = std::llabs(int64_t(x1) - x0), dy = int64_t(y1) - y0;
    const int64_t h = dy < n ? dy + 1 : dy, t = dy < n ? n + 1 : n;
    l->x0 = x0;
    l->sx = x1 >= x0 ? 1 : -1;
    l->q = t / h;
    l->r = t % h;
    l->h = h;
    l->e = h / 2;
}

/* The columns of row i, from the end nearer x0 to the end nearer x1. */
static void thinLineRun(const ThinLine* l, int64_t i, int64_t* from, int64_t* to) {
    const int64_t ci = (l->e + i * l->r) / l->h;
    if (l->q == 0) {
        *from = *to = l->x0 + l->sx * ci;
        return;
    }
    const int64_t cn = (l->e + (i + 1) * l->r) / l->h;
    *from = l->x0 + l->sx * (i * l->q + ci);
    *to = l->x0 + l->sx * ((i + 1) * l->q + cn - 1);
}

/* Writes the line's runs on its rows that lie inside the picture, each clipped to the
 * columns.  The caller has refused recording pictures.  1, or 0 when out of memory. */
int ClipAndDrawThinLineTPicture(TPicture* picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                int32_t colour) {
    if (y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    if (y0 == y1) return lineWriteSpan(picture, y0, std::min(x0, x1), std::max(x0, x1), colour);
    ThinLine l;
    thinLineSetup(&l, x0, y0, x1, y1);
    const int64_t first = std::max<int64_t>(y0, 0);
    const int64_t last = std::min<int64_t>(y1, int64_t(picture->rows) - 1);
    for (int64_t y = first; y <= last; y++) {
        int64_t a, b;
        thinLineRun(&l, y - y0, &a, &b);
        if (!lineWriteSpan(picture, y, std::min(a, b), std::max(a, b), colour)) return 0;
    }
    return 1;
}

/* Draws the one-pixel line between two points, both included; the pixels depend on the
 * segment, not on its direction.  Colour 1 sets, any other clears.  1, or 0 with rastErrorCode
 * set (3 while the picture records undo, 1 out of memory). */
int DrawThinLineTPicture(TPicture* picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                         int32_t colour) {
    if (TPictureIsRecording(picture))
        return rastRaise(RAST_ERR_UNDO_ACTIVE, "DrawThinLineTPicture");
    return ClipAndDrawThinLineTPicture(picture, x0, y0, x1, y1, colour);
}

/* ------------------------------------------------------------------------------------------ */
/* Wide lines                                                                                 */
/* ------------------------------------------------------------------------------------------ */

/* Coordinates and widths of wide lines are held within +-2^29 (widths 2^24) so that the
 * corner arithmetic in sixteenths stays inside 64 bits and the pixels inside 32 bits. */
constexpr int64_t LINE_COORD_LIMIT = int64_t(1) << 29;

static int32_t lineClamp(int64_t v, int64_t limit) {
    return static_cast<int32_t>(v > limit ? limit : v < -limit ? -limit : v);
}

/* Sixteenths to pixels, half away from zero. */
static int32_t lineRound16(int64_t v) {
    return lineClamp(v >= 0 ? (v + 8) / 16 : (v - 8) / 16, 2 * LINE_COORD_LIMIT);
}

/* Corners and band of the sloped wide line (x0, y0)-(x1, y1) of width w, dx = x1 - x0 (not 0),
 * dy = y1 - y0 (> 0).  Computed in sixteenths of a pixel, in 64 bits, then rounded. */
void FatLineCorners(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t w, int32_t dx,
                    int32_t dy, FatLineGeometry* out) {
    const int64_t ddx = dx, ddy = dy, ww = w;
    int64_t len;
    if (std::llabs(ddx) < 32767 && ddy < 32767)
        len = int_sqrt(static_cast<int32_t>(ddx * ddx + ddy * ddy));
    else
        len =
            static_cast<int64_t>(std::sqrt(double(ddx) * double(ddx) + double(ddy) * double(ddy)));
    const int64_t u = (8 * ww * ddy) / len, v = (8 * ww * ddx) / len;
    const int64_t px = 16 * int64_t(x0) - u, py = 16 * int64_t(y0) + v;
    const int64_t qx = 16 * int64_t(x0) + u, qy = 16 * int64_t(y0) - v;
    const int64_t rx = 16 * int64_t(x1) - u, ry = 16 * int64_t(y1) + v;
    const int64_t sx = 16 * int64_t(x1) + u, sy = 16 * int64_t(y1) - v;
    const int64_t wb = (16 * ww * len) / ddy;
    const int64_t cw = static_cast<int64_t>((double(ddx * ddx + ddy * ddy) / double(ddx * ddy)) *
                                            (16.0 * double(ddy)));
    int64_t top[2], bottom[2], first[3], last[3]; /* first/last: left, right, row */
    int64_t ex = dx, ey = dy;
    if (dx > 0) {
        top[0] = qx, top[1] = qy, bottom[0] = rx, bottom[1] = ry;
        if (py < sy) {
            first[0] = px, first[1] = px + wb, first[2] = py;
            last[0] = sx - wb, last[1] = sx, last[2] = sy;
        } else if (sy < py) {
            ex = -ddy, ey = ddx;
            first[0] = sx - cw, first[1] = sx, first[2] = sy;
            last[0] = px, last[1] = px + cw, last[2] = py;
        } else {
            first[0] = last[0] = px, first[1] = last[1] = sx, first[2] = last[2] = py;
        }
    } else {
        top[0] = px, top[1] = py, bottom[0] = sx, bottom[1] = sy;
        if (qy < ry) {
            first[0] = qx - wb, first[1] = qx, first[2] = qy;
            last[0] = rx, last[1] = rx + wb, last[2] = ry;
        } else if (ry < qy) {
            ex = ddy, ey = -ddx;
            first[0] = rx, first[1] = rx - cw, first[2] = ry;
            last[0] = qx + cw, last[1] = qx, last[2] = qy;
        } else {
            first[0] = last[0] = rx, first[1] = last[1] = qx, first[2] = last[2] = ry;
        }
    }
    *out = {lineRound16(top[0]),    lineRound16(top[1]),   lineRound16(bottom[0]),
            lineRound16(bottom[1]), lineRound16(first[0]), lineRound16(first[1]),
            lineRound16(first[2]),  lineRound16(last[0]),  lineRound16(last[1]),
            lineRound16(last[2]),   int32_t(ex),           int32_t(ey)};
}

/* An edge of a piece along (dx, dy), dy > 0, with a fresh error term. */
static void lineSetEdge(int32_t dx, int32_t dy, int32_t* edx, int32_t* edy, int32_t* q,
                        int32_t* rem, int32_t* err) {
    *edx = dx;
    *edy = dy;
    *q = dx / dy;
    *rem = dx % dy;
    *err = dx < 0 ? -(dy / 2) : dy / 2;
}

/* One row step of an edge's x. */
static void lineStepEdge(int32_t* x, int32_t* err, int32_t dx, int32_t dy, int32_t q, int32_t rem) {
    *err += rem;
    *x += q;
    if (dx < 0) {
        if (*err <= -dy) {
            *x -= 1;
            *err += dy;
        }
    } else if (*err >= dy) {
        *x += 1;
        *err -= dy;
    }
}

/* k row steps of an edge at once: the same x and error term as k calls of lineStepEdge.  The
 * error term stays in [0, dy) (dx >= 0) or (-dy, 0] (dx < 0), so each step carries at most
 * once and the carries add up to a quotient; a term outside that range is stepped row by row. */
static void lineAdvanceEdge(int32_t* x, int32_t* err, int32_t dx, int32_t dy, int32_t q,
                            int32_t rem, int64_t k) {
    const bool inRange = dx < 0 ? (*err > -dy && *err <= 0) : (*err >= 0 && *err < dy);
    if (!inRange) {
        for (int64_t i = 0; i < k; i++)
            lineStepEdge(x, err, dx, dy, q, rem);
        return;
    }
    const int64_t total = *err + k * rem;
    const int64_t carries = dx < 0 ? (-total) / dy : total / dy;
    *x = static_cast<int32_t>(*x + k * q + (dx < 0 ? -carries : carries));
    *err = static_cast<int32_t>(dx < 0 ? total + carries * dy : total - carries * dy);
}

/* The four piece fills share this walk: rows firstRow..lastRow, span leftX..rightX clipped to
 * the picture.  parallel steps both ends with the left edge's slope; stopOnEmpty ends the piece
 * at the first empty span (the unclipped end piece does).  Leaves the shape advanced.  Rows
 * above the picture are passed over in one step, rows below it likewise once reached. */
static int lineFillPiece(TPicture* picture, BandShape* b, int32_t colour, bool parallel,
                         bool stopOnEmpty) {
    const int32_t rdx = parallel ? b->leftDx : b->rightDx, rdy = parallel ? b->leftDy : b->rightDy;
    const int32_t rq = parallel ? b->leftQuotient : b->rightQuotient;
    const int32_t rrem = parallel ? b->leftRemainder : b->rightRemainder;
    auto skip = [&](int64_t k) {
        lineAdvanceEdge(&b->leftX, &b->leftError, b->leftDx, b->leftDy, b->leftQuotient,
                        b->leftRemainder, k);
        lineAdvanceEdge(&b->rightX, &b->rightError, rdx, rdy, rq, rrem, k);
    };
    int ok = 1;
    for (int32_t row = b->firstRow; row <= b->lastRow; row++) {
        if (!stopOnEmpty && (row < 0 || int64_t(row) >= int64_t(picture->rows))) {
            const int64_t end = row < 0 ? std::min<int64_t>(-1, b->lastRow) : b->lastRow;
            skip(end - row + 1);
            row = static_cast<int32_t>(end);
            continue;
        }
        if (b->rightX < b->leftX && stopOnEmpty) break;
        if (!lineWriteSpan(picture, row, b->leftX, b->rightX, colour)) {
            ok = 0;
            break;
        }
        lineStepEdge(&b->leftX, &b->leftError, b->leftDx, b->leftDy, b->leftQuotient,
                     b->leftRemainder);
        lineStepEdge(&b->rightX, &b->rightError, rdx, rdy, rq, rrem);
    }
    b->firstRow = b->lastRow + 1;
    return ok;
}

/* Fills an end piece that lies inside the picture; stops at its first empty row. */
int FillRhombusTPicture(TPicture* picture, BandShape* shape, int32_t colour) {
    if (TPictureIsRecording(picture)) return rastRaise(RAST_ERR_UNDO_ACTIVE, "FillRhombusTPicture");
    return lineFillPiece(picture, shape, colour, false, true);
}

/* Fills an end piece row by row, clipping every row and skipping empty ones. */
int ClipAndFillRhombusTPicture(TPicture* picture, BandShape* shape, int32_t colour) {
    if (TPictureIsRecording(picture))
        return rastRaise(RAST_ERR_UNDO_ACTIVE, "ClipAndFillRhombusTPicture");
    return lineFillPiece(picture, shape, colour, false, false);
}

/* Fills the band between two parallel edges, inside the picture. */
int FillParallelogramTPicture(TPicture* picture, BandShape* shape, int32_t colour) {
    if (TPictureIsRecording(picture))
        return rastRaise(RAST_ERR_UNDO_ACTIVE, "FillParallelogramTPicture");
    return lineFillPiece(picture, shape, colour, true, false);
}

/* Fills the band between two parallel edges, clipping every row. */
int ClipAndFillParallelogramTPicture(TPicture* picture, BandShape* shape, int32_t colour) {
    if (TPictureIsRecording(picture))
        return rastRaise(RAST_ERR_UNDO_ACTIVE, "ClipAndFillParallelogramTPicture");
    return lineFillPiece(picture, shape, colour, true, false);
}

/* An axis-parallel wide line: the rectangle left..right x top..bottom, clamped, if visible. */
static int lineFillBox(TPicture* picture, int64_t left, int64_t top, int64_t right, int64_t bottom,
                       int32_t colour) {
    const int64_t columns = picture->columns, rows = picture->rows;
    left = std::max<int64_t>(left, 0), top = std::max<int64_t>(top, 0);
    right = std::min(right, columns - 1), bottom = std::min(bottom, rows - 1);
    if (right < left || bottom < top) return 1;
    return FillRectangleTPicture(picture, uint32_t(left), uint32_t(top), uint32_t(right),
                                 uint32_t(bottom), colour == 1 ? 1 : 0);
}

/* The three pieces of a sloped wide line; see the file comment. */
static int lineFatSloped(TPicture* p, const FatLineGeometry& g, int32_t colour) {
    const int32_t cols = int32_t(std::min<uint32_t>(p->columns, 0x7fffffff));
    const int32_t rows = int32_t(std::min<uint32_t>(p->rows, 0x7fffffff));
    if ((g.firstRightX < 0 && g.lastRightX < 0) ||
        (g.firstLeftX > cols - 1 && g.lastLeftX > cols - 1) || g.bottomRow < 0 ||
        g.topRow > rows - 1)
        return 1;
    const int32_t ex = g.edgeDx, ey = g.edgeDy;
    BandShape b;
    b.leftX = b.rightX = g.topX;
    b.firstRow = g.topRow;
    b.lastRow = g.firstRow - 1;
    if (ex < 0) {
        lineSetEdge(ex, ey, &b.leftDx, &b.leftDy, &b.leftQuotient, &b.leftRemainder, &b.leftError);
        lineSetEdge(ey, -ex, &b.rightDx, &b.rightDy, &b.rightQuotient, &b.rightRemainder,
                    &b.rightError);
    } else {
        lineSetEdge(-ey, ex, &b.leftDx, &b.leftDy, &b.leftQuotient, &b.leftRemainder, &b.leftError);
        lineSetEdge(ex, ey, &b.rightDx, &b.rightDy, &b.rightQuotient, &b.rightRemainder,
                    &b.rightError);
    }
    bool unclipped = false;
    if (b.firstRow <= b.lastRow) {
        unclipped = g.firstLeftX >= 0 && g.firstRightX <= cols - 1 && g.topRow >= 0 &&
                    b.lastRow <= rows - 1;
        if (!(unclipped ? FillRhombusTPicture : ClipAndFillRhombusTPicture)(p, &b, colour))
            return 0;
    }
    if (!unclipped) b.leftX = g.firstLeftX, b.rightX = g.firstRightX;

    b.firstRow = g.firstRow;
    b.lastRow = g.lastRow - 1;
    if (ex < 0) {
        lineSetEdge(ex, ey, &b.rightDx, &b.rightDy, &b.rightQuotient, &b.rightRemainder,
                    &b.rightError);
        b.rightX = g.firstRightX;
    } else {
        lineSetEdge(ex, ey, &b.leftDx, &b.leftDy, &b.leftQuotient, &b.leftRemainder, &b.leftError);
        b.leftX = g.firstLeftX;
    }
    if (b.firstRow <= b.lastRow) {
        const bool inside = g.firstLeftX >= 0 && g.firstRightX <= cols - 1 && g.lastLeftX >= 0 &&
                            g.lastRightX <= cols - 1 && g.firstRow >= 0 && b.lastRow <= rows - 1;
        if (!(inside ? FillParallelogramTPicture : ClipAndFillParallelogramTPicture)(p, &b, colour))
            return 0;
    }

    b.firstRow = g.lastRow;
    b.lastRow = g.bottomRow;
    if (ex < 0) {
        lineSetEdge(ey, -ex, &b.leftDx, &b.leftDy, &b.leftQuotient, &b.leftRemainder, &b.leftError);
        b.leftX = g.lastLeftX;
    } else {
        lineSetEdge(-ey, ex, &b.rightDx, &b.rightDy, &b.rightQuotient, &b.rightRemainder,
                    &b.rightError);
        b.rightX = g.lastRightX;
    }
    if (b.firstRow > b.lastRow) return 1;
    const bool inside =
        b.leftX >= 0 && b.rightX <= cols - 1 && b.firstRow >= 0 && b.lastRow <= rows - 1;
    return (inside ? FillRhombusTPicture : ClipAndFillRhombusTPicture)(p, &b, colour);
}

/* Draws the wide line of width w (>= 1) between two points with flat ends at the points: an
 * even width puts its extra pixel left of (above) a vertical (horizontal) line.  Colour 1 sets,
 * any other clears.  1, or 0 with rastErrorCode set (3 recording undo, 1 out of memory). */
int DrawFatLineTPicture(TPicture* picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        int32_t width, int32_t colour) {
    if (TPictureIsRecording(picture)) return rastRaise(RAST_ERR_UNDO_ACTIVE, "DrawFatLineTPicture");
    if (y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    x0 = lineClamp(x0, LINE_COORD_LIMIT), y0 = lineClamp(y0, LINE_COORD_LIMIT);
    x1 = lineClamp(x1, LINE_COORD_LIMIT), y1 = lineClamp(y1, LINE_COORD_LIMIT);
    const int64_t w = width < 1 ? 1 : std::min<int64_t>(width, int64_t(1) << 24);
    if (x0 == x1) {
        const int64_t left = int64_t(x0) - w / 2;
        return lineFillBox(picture, left, y0, left + w - 1, y1, colour);
    }
    if (y0 == y1) {
        const int64_t top = int64_t(y0) - w / 2;
        return lineFillBox(picture, std::min(x0, x1), top, std::max(x0, x1), top + w - 1, colour);
    }
    FatLineGeometry g;
    FatLineCorners(x0, y0, x1, y1, int32_t(w), x1 - x0, y1 - y0, &g);
    return lineFatSloped(picture, g, colour);
}
