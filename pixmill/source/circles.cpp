/*
 * circles.cpp - discs, circle outlines, rings and arc bands, and three small arc helpers.
 *
 *   DrawFilledCircleTPicture, DrawThinCircleTPicture, DrawCircleTPicture, DrawArcTPicture,
 *   ArcThreePoints, CircleFromThreePoints, ArcBoundingBox.
 *
 * Every boundary comes from one integer midpoint walk over the octant next to the horizontal
 * axis (X >= Y): start X = R, Y = 0, D = -R - 1; a step adds 2Y + 1 to D and moves X inward
 * when D turns positive.  D stays X*X - X + Y*Y - R*R - 1, so the disc of radius R is the set
 * of offsets (u, v) with u*u - |u| + v*v <= R*R + 1 for |u| >= |v| (and the same with u, v
 * exchanged).  Discs and rings are written as horizontal spans of whole rows.
 *
 * An arc band is drawn octant by octant in the frame where rows grow downward.  Each octant is
 * mapped onto one of two canonical octants (flat: next to the horizontal axis; steep: next to
 * the vertical one) and filled row by row between its boundaries: the inner and outer circle
 * walks and the two radial edges at the start and end angles, each stepped once per row.
 *
 * The drawing state (picture, colour, centre, walkers, edges, octant mapping) lives in a
 * context record on the stack of each call.
 */
#include "rastdraw.h"

#include <cmath>
#include <cstdlib>

/* ------------------------------------------------------------------------------------------ */
/* Span writers                                                                               */
/* ------------------------------------------------------------------------------------------ */

enum CircleWriter { CIRCLE_NONE, CIRCLE_UNCLIPPED, CIRCLE_CLIPPED };

struct CircleContext {
    TPicture* picture;
    int32_t colour;
    int writer;
};

/* Which writer the box x0..x1, y0..y1 needs: unclipped when inside the picture, clipped when
 * it meets the picture, none when it lies wholly outside. */
static int circleChooseWriter(const TPicture* p, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    const int64_t cols = p->columns, rows = p->rows;
    if (x0 >= 0 && x1 <= cols - 1 && y0 >= 0 && y1 <= rows - 1) return CIRCLE_UNCLIPPED;
    if (x0 <= cols - 1 && x1 >= 0 && y0 <= rows - 1 && y1 >= 0) return CIRCLE_CLIPPED;
    return CIRCLE_NONE;
}

/* Writes row's span x0..x1 (nothing when x1 < x0), clipped when the writer clips.  1, or 0
 * when a tile cannot be allocated. */
static int circleSpan(const CircleContext* c, int64_t row, int64_t x0, int64_t x1) {
    if (c->writer == CIRCLE_CLIPPED) {
        const int64_t cols = c->picture->columns;
        if (row < 0 || row > int64_t(c->picture->rows) - 1) return 1;
        if (x1 > cols - 1) x1 = cols - 1;
        if (x0 < 0) x0 = 0;
    }
    /* Also a span clamped to a picture without columns. */
    if (x1 < x0) return 1;
    return WriteSliceTPicture(c->picture, uint32_t(row), uint32_t(x0), uint32_t(x1), c->colour);
}

/* The same span on rows y + v and y - v. */
static int circleSpanPair(const CircleContext* c, int64_t y, int64_t v, int64_t x0, int64_t x1) {
    return circleSpan(c, y + v, x0, x1) && circleSpan(c, y - v, x0, x1);
}

/* Centres and radii are held within +-2^29 so that every offset sum fits in 32 bits. */
constexpr int32_t CIRCLE_LIMIT = 1 << 29;

static int32_t circleClamp(int32_t v) {
    return v > CIRCLE_LIMIT ? CIRCLE_LIMIT : v < -CIRCLE_LIMIT ? -CIRCLE_LIMIT : v;
}

/* Starts a drawing: refuses recording pictures, clamps the centre and picks the writer for
 * the box of radius r.  0 after a refusal; otherwise 1 with c->writer set. */
static int circleBegin(CircleContext* c, TPicture* p, int32_t* x, int32_t* y, int32_t r,
                       int32_t colour, const char* name) {
    if (TPictureIsRecording(p)) return rastRaise(RAST_ERR_UNDO_ACTIVE, name);
    *x = circleClamp(*x);
    *y = circleClamp(*y);
    c->picture = p;
    c->colour = colour;
    c->writer = r < 0 ? CIRCLE_NONE
                      : circleChooseWriter(p, int64_t(*x) - r, int64_t(*y) - r, int64_t(*x) + r,
                                           int64_t(*y) + r);
    return 1;
}

/* ------------------------------------------------------------------------------------------ */
/* Passing over rows outside the picture                                                      */
/* ------------------------------------------------------------------------------------------ */

/* The walks cost one step per row offset, so a circle whose radius is far larger than the
 * picture would cost in proportion to the radius.  Where a walk's rows fall outside the picture
 * it jumps to the next row it may need, in closed form: the flat walk from the horizontal axis
 * keeps X at the largest value with X*X - X <= R*R + 1 - Y*Y while the outline is flatter than
 * the diagonal (it moves inward at most one column a row there), and the steep walk from the
 * vertical axis keeps its half-width at the largest value with x*x <= R*R + 1 - y*y + y while
 * the outline is steeper (it moves outward at least one column a row). */

/* floor(sqrt(n)), 0 for n <= 0; n < 2^62. */
static int64_t circleIsqrt(int64_t n) {
    if (n <= 0) return 0;
    int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
    while (r * r > n)
        r--;
    while ((r + 1) * (r + 1) <= n)
        r++;
    return r;
}

/* X of the flat walk of radius R on row offset Y (Y <= R). */
static int64_t circleFlatX(int64_t R, int64_t Y) {
    return (circleIsqrt(4 * (R * R + 1 - Y * Y) + 1) + 1) / 2;
}

/* The last row offset on which the flat walk's X is still at least v; -1 when none. */
static int64_t circleFlatLastY(int64_t R, int64_t v) {
    const int64_t room = R * R + 1 - v * v + v;
    return room < 0 ? -1 : circleIsqrt(room);
}

/* The last row offset up to which the flat walk of radius R follows its closed form: there X
 * stays two columns or more beyond Y. */
static int64_t circleFlatLastExact(int64_t R) {
    if (R < 2) return -1;
    int64_t lo = 0, hi = R; /* X - Y shrinks as Y grows: the last Y with X >= Y + 2 */
    while (lo < hi) {
        const int64_t mid = (lo + hi + 1) / 2;
        if (circleFlatX(R, mid) >= mid + 2)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

/* Half-width of the steep walk of radius R on row offset y. */
static int64_t circleSteepX(int64_t R, int64_t y) {
    return circleIsqrt(R * R + 1 - y * y + y);
}

/* Whether the steep walk of radius R follows its closed form down to row offset y: the outline
 * is that steep there (its half-width at most y - 2), and so on every row above. */
static bool circleSteepExact(int64_t R, int64_t y) {
    return y >= 2 && R * R + 1 - y * y + y <= (y - 2) * (y - 2);
}

/* The row offsets v >= 0 at which rows y + v or y - v lie inside the picture: lo..hi. */
struct CircleRows {
    int64_t lo, hi;
};

static CircleRows circleVisibleRows(const TPicture* p, int64_t y) {
    const int64_t last = int64_t(p->rows) - 1;
    if (y < 0) return {-y, last - y};
    if (y > last) return {y - last, y};
    return {0, std::max(y, last - y)};
}

/* Where a flat walk (X on row offset Y, radius R, exact up to row offset `exact`) may jump
 * ahead to: past row offsets Y + 1, Y + 2, ... outside the rows lo..hi and past the values of
 * X above hi, without going beyond `exact`.  Y itself when it may not jump. */
static int64_t circleFlatJump(int64_t R, int64_t X, int64_t Y, const CircleRows& v, int64_t exact) {
    int64_t to = exact;
    if (Y + 1 <= v.hi) {
        if (Y + 1 >= v.lo) return Y;
        to = std::min(to, v.lo - 1);
    }
    if (X >= v.lo) {
        if (X <= v.hi) return Y;
        to = std::min(to, circleFlatLastY(R, v.hi + 1));
    }
    return std::max(to, Y);
}

/* Radii from which the walks look for rows to pass over. */
constexpr int32_t CIRCLE_JUMP_RADIUS = 16;

/* ------------------------------------------------------------------------------------------ */
/* Discs, outlines and rings                                                                  */
/* ------------------------------------------------------------------------------------------ */

/* Fills the disc of radius r (>= 0; a negative radius draws nothing) around (x, y): every row
 * from the leftmost to the rightmost pixel of the outline of the same radius.  Colour 1 sets,
 * any other clears.  1, or 0 with rastErrorCode set (3 recording undo, 1 out of memory). */
int DrawFilledCircleTPicture(TPicture* picture, int32_t x, int32_t y, int32_t r, int32_t colour) {
    CircleContext c = {picture, colour, CIRCLE_NONE};
    if (!circleBegin(&c, picture, &x, &y, r, colour, "DrawFilledCircleTPicture")) return 0;
    if (c.writer == CIRCLE_NONE) return 1;
    r = circleClamp(r);
    int64_t cx = x, X = r, Y = 0, D = -int64_t(r) - 1;
    if (!circleSpan(&c, y, cx - X, cx + X)) return 0;
    const bool jumps = c.writer == CIRCLE_CLIPPED && r >= CIRCLE_JUMP_RADIUS;
    const CircleRows rows = circleVisibleRows(picture, y);
    const int64_t exact = jumps ? circleFlatLastExact(r) : -1;
    while (Y + 1 < X) {
        if (jumps) {
            /* Iteration Y writes row offsets Y + 1 and X (X only when it moves inward). */
            if (Y + 1 > rows.hi && X < rows.lo) return 1;
            const int64_t to = circleFlatJump(r, X, Y, rows, exact);
            if (to > Y) {
                Y = to, X = circleFlatX(r, Y), D = X * X - X + Y * Y - int64_t(r) * r - 1;
                continue;
            }
        }
        D += 2 * Y + 1;
        if (D > 0) {
            if (!circleSpanPair(&c, y, X, cx - Y, cx + Y)) return 0;
            D += 2 - 2 * X;
            X--;
        }
        Y++;
        if (!circleSpanPair(&c, y, Y, cx - X, cx + X)) return 0;
    }
    return circleSpanPair(&c, y, X, cx - Y, cx + Y);
}

/* Plots the four points (x +- u, y +- v). */
static int circlePlot4(const CircleContext* c, int64_t x, int64_t y, int64_t u, int64_t v) {
    return circleSpan(c, y + v, x - u, x - u) && circleSpan(c, y + v, x + u, x + u) &&
           circleSpan(c, y - v, x - u, x - u) && circleSpan(c, y - v, x + u, x + u);
}

/* Draws the one-pixel outline of the disc of radius r: every point of the walk in its eight
 * mirror positions.  Results as DrawFilledCircleTPicture, under the same name. */
int DrawThinCircleTPicture(TPicture* picture, int32_t x, int32_t y, int32_t r, int32_t colour) {
    CircleContext c = {picture, colour, CIRCLE_NONE};
    if (!circleBegin(&c, picture, &x, &y, r, colour, "DrawFilledCircleTPicture")) return 0;
    if (c.writer == CIRCLE_NONE) return 1;
    r = circleClamp(r);
    int64_t X = r, Y = 0, D = -int64_t(r) - 1;
    if (!circleSpan(&c, y, x - X, x - X) || !circleSpan(&c, y, x + X, x + X)) return 0;
    const bool jumps = c.writer == CIRCLE_CLIPPED && r >= CIRCLE_JUMP_RADIUS;
    const CircleRows rows = circleVisibleRows(picture, y);
    const int64_t exact = jumps ? circleFlatLastExact(r) : -1;
    while (Y + 1 < X) {
        if (jumps) {
            /* Iteration Y plots on row offsets X and Y + 1. */
            if (Y + 1 > rows.hi && X < rows.lo) return 1;
            const int64_t to = circleFlatJump(r, X, Y, rows, exact);
            if (to > Y) {
                Y = to, X = circleFlatX(r, Y), D = X * X - X + Y * Y - int64_t(r) * r - 1;
                continue;
            }
        }
        D += 2 * Y + 1;
        if (!circlePlot4(&c, x, y, Y, X)) return 0;
        if (D > 0) {
            D += 2 - 2 * X;
            X--;
        }
        Y++;
        if (!circlePlot4(&c, x, y, X, Y)) return 0;
    }
    return circlePlot4(&c, x, y, Y, X);
}

/* One step of the walk from row offset Y to Y + 1. */
static void circleWalkStep(int64_t* X, int64_t* Y, int64_t* D) {
    *D += 2 * *Y + 1;
    if (*D > 0) {
        *D += 2 - 2 * *X;
        (*X)--;
    }
    (*Y)++;
}

/* Spans x-a..x-b and x+b..x+a on rows y + v and y - v. */
static int circleRingRow(const CircleContext* c, int64_t x, int64_t y, int64_t v, int64_t a,
                         int64_t b) {
    return circleSpan(c, y + v, x - a, x - b) && circleSpan(c, y + v, x + b, x + a) &&
           circleSpan(c, y - v, x - a, x - b) && circleSpan(c, y - v, x + b, x + a);
}

/* The lowest row offset from `from` up to `below` - 1 down to which the steep walks of radius
 * ro (and of ri, for the rows up to ri) follow their closed form; `below` when there is none. */
static int64_t circleSteepJump(int64_t ro, int64_t ri, int64_t from, int64_t below) {
    auto exact = [&](int64_t t) {
        return circleSteepExact(ro, t + 1) && (t >= ri || circleSteepExact(ri, t + 1));
    };
    if (from >= below || !exact(below - 1)) return below;
    int64_t lo = std::max<int64_t>(from, 0), hi = below - 1; /* exact(hi) holds */
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (exact(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

/* The rows of the ring near the vertical axis, walked from the top and bottom inward.  With
 * jumps the walks pass over the row offsets outside `rows`. */
static int circleRingSteep(const CircleContext* c, int64_t x, int64_t y, int64_t ri, int64_t ro,
                           bool jumps, const CircleRows& rows) {
    int64_t a = 0, b = 0, cc = ri, d = ro, di = -ri - 1, dout = -ro - 1;
    while (d >= a) {
        if (jumps) {
            if (d < rows.lo) return 1; /* the rows left, here and below, are all nearer */
            const int64_t to = d > rows.hi ? circleSteepJump(ro, ri, rows.hi, d) : d;
            if (to < d) {
                /* The walks' state on arriving at row offset `to`. */
                d = to;
                a = circleSteepX(ro, d + 1) + 1;
                dout = a * a + d * d - d - ro * ro - 1;
                if (d < ri) {
                    cc = d;
                    b = circleSteepX(ri, d + 1) + 1;
                    di = b * b + d * d - d - ri * ri - 1;
                }
                continue;
            }
        }
        dout += 2 * a + 1;
        while (dout <= 0)
            dout += 2 * ++a + 1;
        if (d > ri) {
            if (!circleSpanPair(c, y, d, x - a, x + a)) return 0;
        } else {
            di += 2 * b + 1;
            while (di <= 0)
                di += 2 * ++b + 1;
            b++;
            if (!circleRingRow(c, x, y, d, a, b)) return 0;
            di += 2 - 2 * cc;
            cc--;
        }
        dout += 2 - 2 * d;
        d--;
        a++;
    }
    while (cc > b) {
        if (jumps) {
            if (cc < rows.lo) return 1;
            const int64_t to = cc > rows.hi ? circleSteepJump(ri, ri, rows.hi, cc) : cc;
            if (to < cc) {
                cc = to;
                b = circleSteepX(ri, cc + 1) + 1;
                di = b * b + cc * cc - cc - ri * ri - 1;
                continue;
            }
        }
        di += 2 * b + 1;
        while (di <= 0)
            di += 2 * ++b + 1;
        b++;
        if (cc >= b && !circleRingRow(c, x, y, cc, cc, b)) return 0;
        di += 2 - 2 * cc;
        cc--;
    }
    return 1;
}

/* Draws the ring of radius r and width w: the disc of radius Ro = r - w/2 + w - 1 without the
 * disc of radius ri = r - w/2 - 1 (odd widths centred on r, even ones with the extra pixel
 * inside).  Widths below 1 count as 1.  Results as DrawFilledCircleTPicture, under
 * "DrawCircleTPicture". */
int DrawCircleTPicture(TPicture* picture, int32_t x, int32_t y, int32_t r, int32_t w,
                       int32_t colour) {
    r = circleClamp(r);
    w = w < 1 ? 1 : circleClamp(w);
    const int64_t bigRi = int64_t(r) - w / 2, ro = bigRi + w - 1, ri = bigRi - 1;
    CircleContext c = {picture, colour, CIRCLE_NONE};
    const int32_t box = ro < 0 ? -1 : int32_t(std::min<int64_t>(ro, 2 * int64_t(CIRCLE_LIMIT)));
    if (!circleBegin(&c, picture, &x, &y, box, colour, "DrawCircleTPicture")) return 0;
    if (c.writer == CIRCLE_NONE) return 1;
    if (!circleSpan(&c, y, x - ro, x - bigRi) || !circleSpan(&c, y, x + bigRi, x + ro)) return 0;
    const bool jumps = c.writer == CIRCLE_CLIPPED && ro >= CIRCLE_JUMP_RADIUS;
    const CircleRows rows = circleVisibleRows(picture, y);
    int64_t xo = ro, yo = 0, dout = -ro - 1, xi = ri, yi = 0, di = -ri - 1;
    /* Both flat walks write only row offsets Y + 1 here, the outer one alone below. */
    const int64_t exactInner = jumps ? circleFlatLastExact(ri) : -1;
    const int64_t exactOuter = jumps ? circleFlatLastExact(ro) : -1;
    while (xi > yi) {
        const int64_t to = jumps ? circleFlatJump(ri, -1, yi, rows, exactInner) : yi;
        if (to > yi) {
            yo = yi = to;
            xo = circleFlatX(ro, to), dout = xo * xo - xo + to * to - ro * ro - 1;
            xi = circleFlatX(ri, to), di = xi * xi - xi + to * to - ri * ri - 1;
            continue;
        }
        circleWalkStep(&xo, &yo, &dout);
        circleWalkStep(&xi, &yi, &di);
        if (!circleRingRow(&c, x, y, yo, xo, xi + 1)) return 0;
    }
    while (xo > yo) {
        const int64_t to = jumps ? circleFlatJump(ro, -1, yo, rows, exactOuter) : yo;
        if (to > yo) {
            yo = to, xo = circleFlatX(ro, to), dout = xo * xo - xo + to * to - ro * ro - 1;
            continue;
        }
        circleWalkStep(&xo, &yo, &dout);
        if (yo > ri) {
            if (!circleSpanPair(&c, y, yo, x - xo, x + xo)) return 0;
        } else if (xo >= yo && !circleRingRow(&c, x, y, yo, xo, yo)) {
            return 0;
        }
    }
    return circleRingSteep(&c, x, y, ri, ro, jumps, rows);
}

/* ------------------------------------------------------------------------------------------ */
/* Arc bands                                                                                  */
/* ------------------------------------------------------------------------------------------ */

constexpr double ARC_TWO_PI = 6.283185307179586;
constexpr double ARC_QUARTER_PI = 0.7853981633974483;
constexpr double ARC_SQRT_HALF = 0.7071067811865476;
constexpr int64_t ARC_BOX_MARGIN = 2;

struct CircleWalker {
    int64_t x, y, radius, diagonal, decision;
    bool steep; /* started from the vertical axis */
};

enum ArcEdgeKind { ARC_EDGE_OUTER_FLAT, ARC_EDGE_CONSTANT, ARC_EDGE_STEEP, ARC_EDGE_FLAT };

struct EdgeStepper {
    int64_t x, y, steepError, flatError, dx, dy, xStep, yStep;
    int kind;
};

/* The boundary functions a row of an octant is filled between. */
enum ArcBoundary {
    ARC_INNER_FLAT,
    ARC_OUTER_FLAT,
    ARC_INNER_STEEP,
    ARC_OUTER_STEEP,
    ARC_EDGE_A,
    ARC_EDGE_B
};

struct ArcContext {
    CircleContext span;
    int64_t cx, cy;
    int64_t ri, ro, di, dout;
    CircleWalker inner, outer;
    EdgeStepper edgeA, edgeB;
    int64_t limit;            /* column cap of the outer steep boundary */
    int64_t colSign, rowSign; /* octant mapping: canonical offsets to picture offsets */
};

static void arcWalkerStart(CircleWalker* w, int64_t radius, bool steep) {
    w->x = steep ? 0 : radius;
    w->y = steep ? radius : 0;
    w->radius = radius;
    w->diagonal = static_cast<int64_t>(double(radius) * ARC_SQRT_HALF);
    w->decision = -radius - 1;
    w->steep = steep;
}

/* The walk step downward from the horizontal axis (y grows). */
static void arcFlatStep(CircleWalker* w) {
    circleWalkStep(&w->x, &w->y, &w->decision);
}

/* The same circle walked from the bottom (y shrinks): afterwards x is one past the half-width
 * of the row left. */
static void arcSteepStep(CircleWalker* w) {
    w->decision += 2 * w->x + 1;
    while (w->decision <= 0)
        w->decision += 2 * ++w->x + 1;
    w->decision += 2 - 2 * w->y;
    w->y--;
    w->x++;
}

/* Walks a walker down to row offset `to` by flat steps, in closed form as far as that holds
 * (a walker started steep, which an edge without height steps this way, only step by step). */
static void arcFlatWalkTo(CircleWalker* w, int64_t to) {
    const int64_t R = w->radius;
    if (!w->steep && to - w->y > 2 && R >= CIRCLE_JUMP_RADIUS) {
        const int64_t t = std::min(to, circleFlatLastExact(R));
        if (t > w->y) {
            w->y = t, w->x = circleFlatX(R, t);
            w->decision = w->x * w->x - w->x + t * t - R * R - 1;
        }
    }
    while (w->y < to)
        arcFlatStep(w);
}

/* Walks a steep walker up to row offset `to`, in closed form as far as that holds. */
static void arcSteepWalkTo(CircleWalker* w, int64_t to) {
    const int64_t R = w->radius;
    if (w->steep && w->y - to > 2 && R >= CIRCLE_JUMP_RADIUS) {
        const int64_t t = circleSteepJump(R, R, to, w->y);
        if (t < w->y) {
            w->y = t, w->x = circleSteepX(R, t + 1) + 1;
            w->decision = w->x * w->x + t * t - t - R * R - 1;
        }
    }
    while (w->y > to)
        arcSteepStep(w);
}

static void arcEdgeStart(EdgeStepper* e, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    e->x = x0;
    e->y = y0;
    e->steepError = e->flatError = 0;
    e->dx = std::llabs(x1 - x0);
    e->dy = std::llabs(y1 - y0);
    e->xStep = (x1 > x0) - (x1 < x0);
    e->yStep = (y1 > y0) - (y1 < y0);
    e->kind = e->dy == 0      ? ARC_EDGE_OUTER_FLAT
              : e->dx == 0    ? ARC_EDGE_CONSTANT
              : e->dx < e->dy ? ARC_EDGE_STEEP
                              : ARC_EDGE_FLAT;
    if (e->kind == ARC_EDGE_CONSTANT) e->x = std::llabs(x0);
}

static int64_t arcBoundary(ArcContext* a, int which);

/* The column of an edge on the next row. */
static int64_t arcEdgeNext(ArcContext* a, EdgeStepper* e) {
    const int64_t x = e->x;
    switch (e->kind) {
    case ARC_EDGE_OUTER_FLAT:
        return arcBoundary(a, ARC_OUTER_FLAT);
    case ARC_EDGE_CONSTANT:
        return x;
    case ARC_EDGE_STEEP:
        e->steepError += e->dx;
        if (e->steepError >= e->dy) {
            e->steepError -= e->dy;
            e->x += e->xStep;
        }
        return x;
    default:
        while (e->flatError < e->dx) {
            e->flatError += e->dy;
            e->x += e->xStep;
        }
        e->flatError -= e->dx;
        return x;
    }
}

/* One call per row of the boundary `which`, in row order. */
static int64_t arcBoundary(ArcContext* a, int which) {
    int64_t x;
    switch (which) {
    case ARC_INNER_FLAT:
        x = a->inner.x + 1;
        arcFlatStep(&a->inner);
        return x;
    case ARC_OUTER_FLAT:
        x = a->outer.x;
        arcFlatStep(&a->outer);
        return x;
    case ARC_INNER_STEEP:
        arcSteepStep(&a->inner);
        return a->inner.x;
    case ARC_OUTER_STEEP:
        arcSteepStep(&a->outer);
        return std::min(a->limit, a->outer.x - 1);
    case ARC_EDGE_A:
        return arcEdgeNext(a, &a->edgeA);
    default:
        return arcEdgeNext(a, &a->edgeB);
    }
}

/* k calls of an edge's stepping at once. */
static void arcEdgeAdvance(ArcContext* a, EdgeStepper* e, int64_t k) {
    switch (e->kind) {
    case ARC_EDGE_OUTER_FLAT:
        arcFlatWalkTo(&a->outer, a->outer.y + k);
        return;
    case ARC_EDGE_CONSTANT:
        return;
    case ARC_EDGE_STEEP: {
        /* dx < dy: each call carries at most once. */
        const int64_t total = e->steepError + k * e->dx;
        e->x += e->xStep * (total / e->dy);
        e->steepError = total % e->dy;
        return;
    }
    default: {
        /* Each call leaves the flat error in 0 .. dy - 1, having moved x by every dy it took
         * to pay dx. */
        const int64_t moves = (k * e->dx - e->flatError + e->dy - 1) / e->dy;
        e->x += e->xStep * moves;
        e->flatError += moves * e->dy - k * e->dx;
        return;
    }
    }
}

/* k rows of a boundary at once, as k calls of arcBoundary would leave it. */
static void arcAdvance(ArcContext* a, int which, int64_t k) {
    switch (which) {
    case ARC_INNER_FLAT:
        return arcFlatWalkTo(&a->inner, a->inner.y + k);
    case ARC_OUTER_FLAT:
        return arcFlatWalkTo(&a->outer, a->outer.y + k);
    case ARC_INNER_STEEP:
        return arcSteepWalkTo(&a->inner, a->inner.y - k);
    case ARC_OUTER_STEEP:
        return arcSteepWalkTo(&a->outer, a->outer.y - k);
    case ARC_EDGE_A:
        return arcEdgeAdvance(a, &a->edgeA, k);
    default:
        return arcEdgeAdvance(a, &a->edgeB, k);
    }
}

/* Rows first, first + step, ... up to but not including end, each between the two boundaries,
 * mapped into the picture by the current octant.  A range running the wrong way is empty.
 * Rows mapped outside the picture only move the boundaries on, in one go. */
static int arcFillRows(ArcContext* a, int64_t first, int64_t end, int left, int right,
                       int64_t step) {
    const int64_t rows = a->span.picture->rows;
    for (int64_t row = first; step > 0 ? row < end : row > end; row += step) {
        const int64_t y = a->cy + a->rowSign * row, dir = a->rowSign * step;
        if (a->span.writer == CIRCLE_CLIPPED && (y < 0 || y >= rows)) {
            /* Rows left in the range, and how many of them stay outside on this side. */
            int64_t k = (end - row) * step;
            if ((y < 0) == (dir > 0)) k = std::min(k, y < 0 ? -y : y - rows + 1);
            arcAdvance(a, left, k);
            arcAdvance(a, right, k);
            row += step * (k - 1);
            continue;
        }
        int64_t l = arcBoundary(a, left);
        const int64_t r = arcBoundary(a, right);
        if (l < 0) l = 0;
        if (r < l) continue;
        const int ok = a->colSign > 0 ? circleSpan(&a->span, y, a->cx + l, a->cx + r)
                                      : circleSpan(&a->span, y, a->cx - r, a->cx - l);
        if (!ok) return 0;
    }
    return 1;
}

/* End points of the band's two radial edges, canonical offsets: inner A, outer A, inner B,
 * outer B, each (column, row). */
struct ArcPoints {
    int64_t a, b, c, d, e, f, g, h;
};

/* Fills the band in a flat octant (rows grow downward) for the kind of octant 1..4. */
static int arcFillFlat(ArcContext* ac, int kind, ArcPoints p) {
    if (kind == 1) p.e = p.f = ac->di, p.g = p.h = ac->dout;
    if (kind == 2) p.e = p.f = ac->di, p.g = p.h = ac->dout;
    if (kind == 2 || kind == 3) p.a = ac->ri, p.b = 0, p.c = ac->ro, p.d = 0;
    arcWalkerStart(&ac->inner, ac->ri, false);
    arcWalkerStart(&ac->outer, ac->ro, false);
    arcFlatWalkTo(&ac->inner, p.b);
    arcFlatWalkTo(&ac->outer, p.d);
    arcEdgeStart(&ac->edgeA, ac->inner.x + 1, p.b, p.c, p.d);
    if (p.f < p.d) {
        if (!arcFillRows(ac, p.b, p.f, ARC_INNER_FLAT, ARC_EDGE_A, 1)) return 0;
        arcEdgeStart(&ac->edgeB, ac->inner.x + 1, p.f, p.g, p.h);
        return arcFillRows(ac, p.f, p.d, ARC_EDGE_B, ARC_EDGE_A, 1) &&
               arcFillRows(ac, p.d, p.h + 1, ARC_EDGE_B, ARC_OUTER_FLAT, 1);
    }
    if (!arcFillRows(ac, p.b, p.d, ARC_INNER_FLAT, ARC_EDGE_A, 1) ||
        !arcFillRows(ac, p.d, p.f, ARC_INNER_FLAT, ARC_OUTER_FLAT, 1))
        return 0;
    arcEdgeStart(&ac->edgeB, ac->inner.x + 1, p.f, p.g, p.h);
    return arcFillRows(ac, p.f, p.h + 1, ARC_EDGE_B, ARC_OUTER_FLAT, 1);
}

/* Fills the band in a steep octant (rows walked upward) for the kind of octant 1..4. */
static int arcFillSteep(ArcContext* ac, int kind, ArcPoints p) {
    if (kind == 1 || kind == 2) p.e = 0, p.f = ac->ri, p.g = 0, p.h = ac->ro;
    if (kind == 2 || kind == 3) p.a = p.b = ac->di, p.c = p.d = ac->dout;
    ac->limit = p.c + 1;
    arcWalkerStart(&ac->inner, ac->ri, true);
    arcWalkerStart(&ac->outer, ac->ro, true);
    arcSteepWalkTo(&ac->inner, p.f);
    arcSteepWalkTo(&ac->outer, p.h);
    arcEdgeStart(&ac->edgeB, p.g, p.h, ac->inner.x + 1, p.f);
    if (p.f > p.d) {
        if (!arcFillRows(ac, p.h, p.f, ARC_EDGE_B, ARC_OUTER_STEEP, -1) ||
            !arcFillRows(ac, p.f, p.d, ARC_INNER_STEEP, ARC_OUTER_STEEP, -1))
            return 0;
        arcEdgeStart(&ac->edgeA, p.c, p.d, p.a + 1, p.b);
        return arcFillRows(ac, p.d, p.b - 1, ARC_INNER_STEEP, ARC_EDGE_A, -1);
    }
    if (!arcFillRows(ac, p.h, p.d, ARC_EDGE_B, ARC_OUTER_STEEP, -1)) return 0;
    arcEdgeStart(&ac->edgeA, p.c, p.d, p.a + 1, p.b);
    return arcFillRows(ac, p.d, p.f, ARC_EDGE_B, ARC_EDGE_A, -1) &&
           arcFillRows(ac, p.f, p.b - 1, ARC_INNER_STEEP, ARC_EDGE_A, -1);
}

/* One octant of a kind 1..5; kind 5 is the part up to B and then the part from A. */
static int arcFillOctant(ArcContext* ac, bool steep, int kind, const ArcPoints& p) {
    if (kind == 5) {
        if (!(steep ? arcFillSteep(ac, 3, p) : arcFillFlat(ac, 3, p))) return 0;
        kind = 1;
    }
    return steep ? arcFillSteep(ac, kind, p) : arcFillFlat(ac, kind, p);
}

/* How each octant (row-down frame, counted from angle 0) maps onto a canonical one. */
struct ArcOctantMap {
    bool steep;    /* canonical octant next to the vertical axis */
    int colSign;   /* -1: columns negated */
    int rowSign;   /* -1: rows negated */
    bool exchange; /* the B points come first and kinds 1 and 3 change places */
};
constexpr ArcOctantMap ARC_OCTANTS[8] = {
    {false, 1, 1, false},   {true, 1, 1, false},   {true, -1, 1, true}, {false, -1, 1, true},
    {false, -1, -1, false}, {true, -1, -1, false}, {true, 1, -1, true}, {false, 1, -1, true},
};
static_assert(sizeof(ARC_OCTANTS) / sizeof(ARC_OCTANTS[0]) == 8, "one mapping per octant");

/* Draws octant k of the given kind with the end points pa (A) and pb (B) in the row-down
 * frame: inner column, inner row, outer column, outer row. */
static int arcDrawOctant(ArcContext* ac, int k, int kind, const int64_t pa[4],
                         const int64_t pb[4]) {
    const ArcOctantMap& m = ARC_OCTANTS[k];
    const int64_t* first = m.exchange ? pb : pa;
    const int64_t* second = m.exchange ? pa : pb;
    const ArcPoints p = {m.colSign * first[0],  m.rowSign * first[1],  m.colSign * first[2],
                         m.rowSign * first[3],  m.colSign * second[0], m.rowSign * second[1],
                         m.colSign * second[2], m.rowSign * second[3]};
    if (m.exchange && (kind == 1 || kind == 3)) kind = 4 - kind;
    /* The writer is chosen for the octant's quarter of the outer disc and a margin: the band's
     * edges and the steep boundary's cap take an octant's pixels past the diagonal and up to a
     * pixel beyond the outer radius.  A box of the octant alone would leave those out when it
     * misses the picture, and write them outside the picture when it just fits. */
    const int64_t reach = ac->ro + ARC_BOX_MARGIN;
    const int64_t x0 = m.colSign > 0 ? ac->cx : ac->cx - reach;
    const int64_t x1 = m.colSign > 0 ? ac->cx + reach : ac->cx;
    const int64_t y0 = m.rowSign > 0 ? ac->cy : ac->cy - reach;
    const int64_t y1 = m.rowSign > 0 ? ac->cy + reach : ac->cy;
    ac->span.writer = circleChooseWriter(ac->span.picture, x0, y0, x1, y1);
    if (ac->span.writer == CIRCLE_NONE) return 1;
    ac->colSign = m.colSign;
    ac->rowSign = m.rowSign;
    return arcFillOctant(ac, m.steep, kind, p);
}

/* The kinds of the eight octants for a band from A growing to B: 1 from A to the octant's end,
 * 2 whole, 3 from the octant's start to B, 4 from A to B, 5 both 3 and 1. */
static void arcOctantKinds(int ka, int kb, double a, double b, int kinds[8]) {
    for (int k = 0; k < 8; k++)
        kinds[k] = 0;
    if (ka == kb && b >= a) {
        kinds[ka] = 4;
        return;
    }
    kinds[ka] = 1;
    kinds[kb] = ka == kb ? 5 : 3;
    for (int k = (ka + 1) % 8; k != kb; k = (k + 1) % 8)
        kinds[k] = 2;
}

/* A point at angle t on the circle of radius r, offsets truncated: column, row. */
static void arcPoint(double t, int64_t r, int64_t* col, int64_t* row) {
    *col = static_cast<int64_t>(double(r) * std::cos(t));
    *row = static_cast<int64_t>(double(r) * std::sin(t));
}

/* An angle in the row-down frame (0 stays 0) and its octant; octant 8 is octant 0 at 0. */
static int arcOctant(double t, double* frame) {
    *frame = t == 0.0 ? 0.0 : ARC_TWO_PI - t;
    int k = static_cast<int>(*frame / ARC_QUARTER_PI);
    if (k >= 8) k = 0, *frame = 0.0;
    if (k < 0) k = 0;
    return k;
}

/* Draws the arc band of radius r and width w around (x, y) from the start to the end angle
 * (radians, counter-clockwise on the page, each in [0, 2*pi]).  Its inner edge is at radius
 * r - w/2 - 1 (at least 0, exclusive), its outer edge w further out.  Equal angles draw nothing;
 * a sweep of a whole turn draws the full ring.  Results as DrawFilledCircleTPicture, under the
 * same name. */
int DrawArcTPicture(TPicture* picture, int32_t x, int32_t y, int32_t r, int32_t w, double start,
                    double end, int32_t colour) {
    if (TPictureIsRecording(picture))
        return rastRaise(RAST_ERR_UNDO_ACTIVE, "DrawFilledCircleTPicture");
    if (!std::isfinite(start) || !std::isfinite(end)) return 1;
    if (end != start && std::fabs(std::remainder(end - start, ARC_TWO_PI)) < 1e-9)
        return DrawCircleTPicture(picture, x, y, r, w, colour);
    ArcContext ac;
    ac.span = {picture, colour, CIRCLE_NONE};
    ac.cx = circleClamp(x), ac.cy = circleClamp(y);
    const int64_t width = w < 1 ? 1 : circleClamp(w);
    ac.ri = int64_t(circleClamp(r)) - width / 2 - 1;
    ac.ro = ac.ri + width;
    if (ac.ro < 0) return 1;
    if (ac.ri < 0) ac.ri = 0;
    ac.di = static_cast<int64_t>(double(ac.ri) * ARC_SQRT_HALF);
    ac.dout = static_cast<int64_t>(double(ac.ro) * ARC_SQRT_HALF);
    double a, b;
    const int ka = arcOctant(end, &a), kb = arcOctant(start, &b);
    if (a == b) return 1;
    int64_t pa[4], pb[4];
    arcPoint(a, ac.ri, &pa[0], &pa[1]);
    arcPoint(a, ac.ro, &pa[2], &pa[3]);
    arcPoint(b, ac.ri, &pb[0], &pb[1]);
    arcPoint(b, ac.ro, &pb[2], &pb[3]);
    int kinds[8];
    arcOctantKinds(ka, kb, a, b, kinds);
    for (int k = 0; k < 8; k++)
        if (kinds[k] && !arcDrawOctant(&ac, k, kinds[k], pa, pb)) return 0;
    return 1;
}

/* ------------------------------------------------------------------------------------------ */
/* Arc helpers                                                                                */
/* ------------------------------------------------------------------------------------------ */

/* A double truncated toward zero, held within +-2^30 (not-a-number gives 0). */
static int32_t arcTruncate(double v) {
    if (!(v == v)) return 0;
    if (v > 1073741824.0) return 1073741824;
    if (v < -1073741824.0) return -1073741824;
    return static_cast<int32_t>(v);
}

/* Integer start, middle and end points of an arc record, from its own (unnormalised) angles;
 * the middle halves the counter-clockwise sweep.  Always 1. */
int ArcThreePoints(const GeoArc* arc, int32_t* startX, int32_t* startY, int32_t* middleX,
                   int32_t* middleY, int32_t* endX, int32_t* endY) {
    const double cx = arc->xcenter, cy = arc->ycenter, r = arc->radius;
    const double s = arc->stangle, e = arc->endangle;
    *endX = arcTruncate(cx + std::cos(e) * r);
    *endY = arcTruncate(cy - std::sin(e) * r);
    double m = e > s ? s + (e - s) / 2.0 : s + (e - s + ARC_TWO_PI) / 2.0;
    if (m >= ARC_TWO_PI) m -= ARC_TWO_PI;
    *middleX = arcTruncate(cx + std::cos(m) * r);
    *middleY = arcTruncate(cy - std::sin(m) * r);
    *startX = arcTruncate(cx + std::cos(s) * r);
    *startY = arcTruncate(cy - std::sin(s) * r);
    return 1;
}

/* The circle through three integer points, in single precision.  1, or 0 with all three
 * outputs 0 when the points are collinear. */
int CircleFromThreePoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                          int32_t* centreX, int32_t* centreY, int32_t* radius) {
    /* exact products: differences of far-apart points reach 2^32, their squares 2^64 */
    const __int128 a = int64_t(x1) - x3, b = int64_t(y1) - y3;
    const __int128 c = int64_t(x2) - x3, d = int64_t(y2) - y3;
    const float den = 2.0f * float(c * b - a * d);
    const float h = float(a * a + b * b), l = float(c * c + d * d);
    if (den == 0.0f) {
        *centreX = *centreY = *radius = 0;
        return 0;
    }
    *centreX = arcTruncate(float(x3) + (float(b) * l - float(d) * h) / den);
    *centreY = arcTruncate(float(y3) + (float(c) * h - float(a) * l) / den);
    const float ux = float(x3) - float(*centreX), uy = float(y3) - float(*centreY);
    *radius = arcTruncate(std::sqrt(double(ux * ux + uy * uy)));
    return 1;
}

/* Extreme points of the circle an arc passes, by the quadrants of its start and end. */
enum ArcExtreme { ARC_LEFT = 1, ARC_BOTTOM = 2, ARC_RIGHT = 4, ARC_TOP = 8, ARC_SAME = 16 };
constexpr int ARC_BOX_TABLE[4][4] = {
    {ARC_SAME, ARC_LEFT, ARC_LEFT | ARC_BOTTOM | ARC_RIGHT, ARC_LEFT | ARC_BOTTOM},
    {ARC_BOTTOM | ARC_RIGHT | ARC_TOP, ARC_SAME, ARC_BOTTOM | ARC_RIGHT, ARC_BOTTOM},
    {ARC_TOP, ARC_TOP | ARC_LEFT, ARC_SAME, ARC_TOP | ARC_LEFT | ARC_BOTTOM},
    {ARC_RIGHT | ARC_TOP, ARC_RIGHT | ARC_TOP | ARC_LEFT, ARC_RIGHT, ARC_SAME},
};
static_assert(sizeof(ARC_BOX_TABLE) == 16 * sizeof(int), "start quadrant x end quadrant");

/* 0 upper left, 1 lower left, 2 upper right, 3 lower right of the centre. */
static int arcQuadrant(int32_t x, int32_t y, int32_t cx, int32_t cy) {
    return (x < cx ? 0 : 2) + (y < cy ? 0 : 1);
}

/* The box of the arc running counter-clockwise on the page from (x1, y1) to (x2, y2) around
 * (cx, cy) with the given radius; equal end points give the whole circle's box. */
void ArcBoundingBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t cx, int32_t cy,
                    int32_t* xmin, int32_t* ymin, int32_t* xmax, int32_t* ymax, int32_t radius) {
    const int qs = arcQuadrant(x1, y1, cx, cy), qe = arcQuadrant(x2, y2, cx, cy);
    int take = ARC_BOX_TABLE[qs][qe];
    if (take == ARC_SAME) {
        const bool whole = qs == 0   ? (x1 < x2 || y1 > y2)
                           : qs == 1 ? (x1 > x2 || y1 > y2)
                           : qs == 2 ? (x1 < x2 || y1 < y2)
                                     : (x1 > x2 || y1 < y2);
        take = whole ? ARC_LEFT | ARC_BOTTOM | ARC_RIGHT | ARC_TOP : 0;
    }
    if (x1 == x2 && y1 == y2) take = ARC_LEFT | ARC_BOTTOM | ARC_RIGHT | ARC_TOP;
    *xmin = std::min(x1, x2), *xmax = std::max(x1, x2);
    *ymin = std::min(y1, y2), *ymax = std::max(y1, y2);
    if (x1 == x2 && y1 == y2) *xmin = *xmax = cx, *ymin = *ymax = cy;
    if (take & ARC_LEFT) *xmin = cx - radius;
    if (take & ARC_RIGHT) *xmax = cx + radius;
    if (take & ARC_TOP) *ymin = cy - radius;
    if (take & ARC_BOTTOM) *ymax = cy + radius;
}
