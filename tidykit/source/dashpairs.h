/*
 * dashpairs.h - the dash-end rule's tests of two kept dashes and of an end piece after them:
 * their measures along the pair's axis, whether each is a straight stroke there, and the probes
 * of the picture where the line's gaps and crossed dashes fall; the rule asks them pair by pair,
 * the cheap measures first and the picture last.  Private to dashends.cpp (which alone includes
 * it), as piececells.h is: compiled on their own, the pieces' types would be shared beyond the
 * rule, and its loops over them came out slower.
 */
#ifndef ZELRAST_TIDYKIT_DASHPAIRS_H
#define ZELRAST_TIDYKIT_DASHPAIRS_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include "piececells.h"
#include "tpicture.h"

namespace {

constexpr int32_t dashesCrossed = 2; /* dashes before an end merged into crossing lines */

/* How far a piece reaches along the unit direction (ux, uy), by its box. */
double reachAlong(const Piece& p, double ux, double uy) {
    return p.w * std::fabs(ux) + p.h * std::fabs(uy);
}

/* Half the length of the axis of a stroke along (ux, uy) whose box reaches length along it,
 * thick across: the box's reach less the stroke's round ends and a pixel's doubt. */
double axisHalf(double ux, double uy, double length, double thick) {
    return (length - 2 * thick * std::fabs(ux * uy) - thick) / 2 - 0.5;
}

/* A dash along (ux, uy): a stroke at least twice as long as it is thick whose box is the one
 * a stroke in that direction has, with an axis of a few pixels past its round ends (a dot of
 * a dotted rule seen slantwise has none, and its empty axis would prove nothing).  *length
 * and *thick receive its measures. */
bool dashAlong(const Piece& p, double ux, double uy, double* length, double* thick) {
    *length = reachAlong(p, ux, uy);
    *thick = p.mass / *length;
    return *length >= 2 * *thick && p.w <= *length * std::fabs(ux) + *thick + 2 &&
           p.h <= *length * std::fabs(uy) + *thick + 2 && axisHalf(ux, uy, *length, *thick) >= 1;
}

/* Two measures alike: within a pixel and a fifth of the larger. */
bool measuresAlike(double a, double b) {
    return std::fabs(a - b) <= 1 + std::max(a, b) / 5;
}

/* The nearest whole number to v, halves away from none (as llround, without the call).  The
 * rest's side of a half is a coin toss along a slanted axis: added in, not branched on. */
inline int64_t nearestWhole(double v) {
    const int64_t t = int64_t(v);
    const double rest = v - double(t); /* exact: v and t share their high bits */
    return t + int64_t(rest >= 0.5) - int64_t(rest <= -0.5);
}

/* Whether the pixel (i, j) lies inside the picture: one test, not four (a negative place wraps
 * past any size). */
inline bool inPicture(const TPicture* picture, int64_t i, int64_t j) {
    return (uint64_t(i) < uint64_t(int64_t{picture->columns})) &
           (uint64_t(j) < uint64_t(int64_t{picture->rows}));
}

/* Whether the pixel (i, j), inside the picture, is black, read from its slot in place: the
 * probes below ask a few pixels each, many times a page. */
inline bool blackAt(const TPicture* picture, int64_t i, int64_t j) {
    const TileSlot s = picture->rowTable[j >> 5][i >> 5];
    if (SlotIsWhite(s)) return false;
    if (SlotIsBlack(s)) return true;
    return (SlotTile(s)->words[j & 31] & PixelBitTable[i & 31]) != 0;
}

/* The pixels of the tile word at row y of the slot s, the first one highest. */
inline uint32_t wordOf(TileSlot s, int64_t y) {
    if (SlotIsWhite(s)) return 0;
    return SlotIsBlack(s) ? ~0u : __builtin_bswap32(SlotTile(s)->words[y & 31]);
}

/* Ink in the columns ia..ib and rows ja..jb of the picture (inside it, at most 33 columns),
 * two tile words a row at most. */
bool inkInBox(const TPicture* picture, int64_t ia, int64_t ib, int64_t ja, int64_t jb) {
    const int64_t tc = ia >> 5;
    const bool two = (ib >> 5) != tc;
    /* columns ia..ib of the 64 from the tile column tc's first, that one at bit 63 */
    const uint64_t mask = (~uint64_t{0} >> (ia & 31)) & (~uint64_t{0} << (63 - (ib - tc * 32)));
    for (int64_t j = ja; j <= jb; j++) {
        const TileSlot* slots = picture->rowTable[j >> 5] + tc;
        const uint64_t row = uint64_t{wordOf(slots[0], j)} << 32 | (two ? wordOf(slots[1], j) : 0);
        if ((row & mask) != 0) return true;
    }
    return false;
}

/* Ink within a pixel of the point (x, y) of the picture. */
bool inkNear(const TPicture* picture, double x, double y) {
    const int64_t cx = nearestWhole(x), cy = nearestWhole(y);
    if (inPicture(picture, cx, cy)) {
        /* the nearest pixel first: on a stroke's axis it is mostly ink; and when the three rows
         * and columns round it lie in its tile and the picture, the tile alone answers */
        const TileSlot s = picture->rowTable[cy >> 5][cx >> 5];
        const bool inner = ((cx + 1) & 31) >= 2 && ((cy + 1) & 31) >= 2 &&
                           cx + 1 < picture->columns && cy + 1 < picture->rows;
        if (SlotIsBlack(s)) return true;
        if (SlotIsWhite(s)) {
            if (inner) return false;
        } else {
            const uint32_t* const words = SlotTile(s)->words;
            const int64_t row = cy & 31;
            if ((words[row] & PixelBitTable[cx & 31]) != 0) return true;
            if (inner)
                return ((words[row - 1] | words[row] | words[row + 1]) &
                        RunMaskTable[((cx - 1) & 31) * 32 + 3]) != 0;
        }
    }
    const int64_t ia = std::max<int64_t>(cx - 1, 0),
                  ib = std::min<int64_t>(cx + 1, int64_t{picture->columns} - 1);
    const int64_t ja = std::max<int64_t>(cy - 1, 0),
                  jb = std::min<int64_t>(cy + 1, int64_t{picture->rows} - 1);
    return ia <= ib && ja <= jb && inkInBox(picture, ia, ib, ja, jb);
}

/* Ink at the pixel nearest to (x, y) of the picture; none outside it.  Inline wherever asked:
 * a stroke's side probes call it a few times a point. */
[[gnu::always_inline]] inline bool inkAt(const TPicture* picture, double x, double y) {
    const int64_t i = nearestWhole(x), j = nearestWhole(y);
    return inPicture(picture, i, j) && blackAt(picture, i, j);
}

/* Ink within a pixel of every point of the axis through (x, y) along (ux, uy) that reaches
 * half to either side: where a dash falls that ran into crossing lines. */
bool inkAlong(const TPicture* picture, double x, double y, double ux, double uy, double half) {
    for (double t = -half; t <= half; t += 1)
        if (!inkNear(picture, x + ux * t, y + uy * t)) return false;
    return true;
}

/* The points of a piece's axis along (ux, uy) through its box centre, its measures given, and
 * the test that makes it a straight stroke there: ink all along the axis and none of its own
 * beside it, a little beyond its half thickness.  A glyph of text whose box passes for a
 * dash's fails here; a line running close beside the dash, white between them, is not the
 * dash's.  The points lie a pixel apart from -half, the last the most steps within half: each
 * step lands on a whole number of the half's last places no larger than the half, so -half +
 * j is exact, and the steps are as many as the whole pixels in twice the half (exact as
 * well).  The stroke is every point passing, in any order. */
struct StrokeAxis {
    const TPicture* picture;
    double x0, y0, ux, uy, half, off;
    int64_t last; /* the points 0..last; -1 none (an empty axis proves nothing: it passes) */
    StrokeAxis(const TPicture* pic, const Piece& p, double vx, double vy, double length,
               double thick)
        : picture(pic), x0(p.cx), y0(p.cy), ux(vx), uy(vy), half(axisHalf(vx, vy, length, thick)),
          off(thick / 2 + 2.5) {
        last = -half <= half ? int64_t(2 * half) : -1; /* the whole part: 2 half >= 0 */
    }
    /* the point j fails: no ink near it, or its own ink reaching past the half thickness on a
     * side (the farthest pixel first: mostly white, and then the run between needs no look;
     * the run from its far end, where a stroke's edge lies) */
    bool fails(int64_t j) const { return noInkNear(j) || ownInkBeside(j); }
    double xOf(int64_t j) const { return x0 + ux * (-half + double(j)); }
    double yOf(int64_t j) const { return y0 + uy * (-half + double(j)); }
    bool noInkNear(int64_t j) const { return !inkNear(picture, xOf(j), yOf(j)); }
    bool ownInkBeside(int64_t j) const {
        const double x = xOf(j), y = yOf(j);
        for (double sign : {-1.0, 1.0}) {
            if (!inkAt(picture, x - uy * sign * off, y + ux * sign * off)) continue;
            bool joined = true;
            for (double s = std::ceil(off) - 1; joined && s >= 1; s -= 1)
                joined = inkAt(picture, x - uy * sign * s, y + ux * sign * s);
            if (joined) return true;
        }
        return false;
    }
    /* The k-th point asked, from one end and then the other, each at the depth from its end
     * given: a glyph taken for a dash fails most often two to four pixels in from an end of the
     * axis, less often at the end itself, so the points three and one pixel in first, then the
     * ends, then the others inwards; a short axis from its ends inwards. */
    int64_t asked(int64_t k) const {
        static constexpr int64_t firstDepths[3] = {3, 1, 0};
        const int64_t pair = k >> 1;
        const int64_t depth = last < 7 ? pair : pair < 3 ? firstDepths[pair] : pair == 3 ? 2 : pair;
        return k & 1 ? last - depth : depth;
    }
};

/* The piece is a straight stroke along (ux, uy) through its box centre (StrokeAxis). */
bool strokeAlong(const TPicture* picture, const Piece& p, double ux, double uy, double length,
                 double thick) {
    const StrokeAxis axis(picture, p, ux, uy, length, thick);
    for (int64_t k = 0; k <= axis.last; k++)
        if (axis.fails(axis.asked(k))) return false;
    return true;
}

/* Two alike kept dashes a then b (b the outer) of a dashed line, measured along their axis:
 * what every end piece looked for beyond b shares.  Worked out once a pair, on first need:
 * a page has many loose pieces near each pair, and the stroke checks are the costly part. */
struct DashPair {
    int8_t alike = -1;   /* -1 not yet measured, 0 no, 1 yes */
    int8_t strokes = -1; /* both straight strokes along the axis: -1 not yet checked */
    int8_t crossed[dashesCrossed + 2] = {-1, -1, -1, -1}; /* by k: dashes between them crossed */
    double dx = 0, dy = 0, span = 0, ux = 0, uy = 0, la = 0, ta = 0, lb = 0, tb = 0;
};
static_assert(dashesCrossed + 2 == 4, "one crossed flag for each k of endOfDashes");

/* Fills the pair's measures; false when a and b are not two alike dashes in a line. */
bool dashPairAlike(const Piece& a, const Piece& b, DashPair& d) {
    if (d.alike >= 0) return d.alike;
    d.alike = 0;
    d.dx = b.cx - a.cx;
    d.dy = b.cy - a.cy;
    d.span = std::hypot(d.dx, d.dy);
    if (d.span < 2) return false;
    d.ux = d.dx / d.span;
    d.uy = d.dy / d.span;
    if (!dashAlong(a, d.ux, d.uy, &d.la, &d.ta) || !dashAlong(b, d.ux, d.uy, &d.lb, &d.tb))
        return false;
    if (!measuresAlike(d.la, d.lb) || std::fabs(d.ta - d.tb) > 1 || !measuresAlike(a.w, b.w) ||
        !measuresAlike(a.h, b.h))
        return false;
    d.alike = 1;
    return true;
}

/* The least and most thickness a piece may have along a direction it passes dashAlong in: its
 * mass over its box's reach along it, which over the cone's range of angles (whose directions
 * hold every such one) is least at an end of the range and most along the box's diagonal when
 * that lies within it, else at the other end (the box's diagonal given).  A hair wider than
 * rounding could move either; every thickness for a piece without a cone (none given). */
struct ThickBand {
    double lo, hi; /* hi 0: not yet asked (every piece with some mass has more) */
};
ThickBand thickBandOf(const Piece& p, const DashCone* cone, double diagonal) {
    if (!cone) return {0, std::numeric_limits<double>::infinity()};
    const DashCone& c = *cone;
    const double atLo = p.w * c.loX + p.h * c.loY, atHi = p.w * c.hiX + p.h * c.hiY;
    const bool diagonalIn = (c.loX * p.h - c.loY * p.w >= 0) & (p.w * c.hiY - p.h * c.hiX >= 0);
    const double most = diagonalIn ? diagonal : std::max(atLo, atHi);
    const double mass = std::max(p.mass, 0);
    return {mass / most * (1 - 1e-6), mass / std::min(atLo, atHi) * (1 + 1e-6)};
}

/* Whether k - 1 dashes between the pair's two leave a gap of a dashed line after each, a pixel
 * up to a dash as long as b: the line's pitch is then the span over k. */
bool gapOfPitch(const DashPair& d, int32_t k, double* pitch, double* gap) {
    *pitch = d.span / k, *gap = *pitch - d.lb;
    return !(*gap < 1 || *gap > d.lb);
}

/* Some count of dashes between the pair's two leaves such a gap: without, no end fits. */
bool anyPitch(const DashPair& d) {
    double pitch, gap;
    for (int32_t k = 1; k <= dashesCrossed + 1; k++)
        if (gapOfPitch(d, k, &pitch, &gap)) return true;
    return false;
}

/* Whether b and a partner at (dx, dy) from it may leave such a gap, by a bound that needs no
 * root: with span^2 = S and the span times b's length along it L = w |dx| + h |dy|, a gap of
 * at least a pixel asks S >= k (L + span) >= k (L + max(|dx|, |dy|)), one of at most a dash S
 * <= 2 k L; a hair wider than the tests, so that rounding cannot lose a pair. */
bool mayHavePitch(const Piece& b, double dx, double dy) {
    const double x = std::fabs(dx), y = std::fabs(dy);
    const double S = x * x + y * y, L = b.w * x + b.h * y, M = std::max(x, y);
    const double least = (L + M) * (1 - 1e-9), most = 2 * L * (1 + 1e-9);
    bool any = false;
    for (int32_t k = 1; k <= dashesCrossed + 1; k++)
        any |= (k * least <= S) & (S <= k * most);
    return any;
}

/* Both dashes of an alike pair straight strokes along its axis, on first need.  Most pairs
 * fail and both dashes fail alike, so the two axes' points are asked by turns; the first points
 * asked of each (the first depths from either end) for ink near them before their sides, as
 * no ink is what they lack most often and the cheaper look, then the others whole. */
bool pairStrokes(const TPicture* picture, const Piece& a, const Piece& b, DashPair& d) {
    if (d.strokes < 0) {
        const StrokeAxis axisA(picture, a, d.ux, d.uy, d.la, d.ta),
            axisB(picture, b, d.ux, d.uy, d.lb, d.tb);
        auto each = [&](int64_t k0, int64_t k1, auto test) {
            for (int64_t k = k0; k < k1; k++)
                if ((k <= axisA.last && test(axisA, axisA.asked(k))) ||
                    (k <= axisB.last && test(axisB, axisB.asked(k))))
                    return false;
            return true;
        };
        const int64_t first = 6;
        d.strokes =
            each(0, first, [](const StrokeAxis& s, int64_t j) { return s.noInkNear(j); }) &&
            each(0, first, [](const StrokeAxis& s, int64_t j) { return s.ownInkBeside(j); }) &&
            each(first, std::max(axisA.last, axisB.last) + 1,
                 [](const StrokeAxis& s, int64_t j) { return s.fails(j); });
    }
    return d.strokes == 1;
}

/* The end piece u of the dashed line whose two alike dashes a then b (b the outer) are kept:
 * on the line's axis beyond b after the line's gap, no longer than a dash and no thicker.
 * Up to two dashes between a and b, and up to two between b and u, may be part of lines
 * crossing there: such a dash counts when there is ink all along where it falls.  d holds
 * what the pair's earlier end pieces measured of a and b. */
bool endOfDashes(const TPicture* picture, const Piece& a, const Piece& b, const Piece& u,
                 DashPair& d) {
    if (!dashPairAlike(a, b, d)) return false;
    const double ux = d.ux, uy = d.uy, la = d.la, lb = d.lb, tb = d.tb;
    double ex = u.cx - b.cx, ey = u.cy - b.cy;
    double along = ex * ux + ey * uy, across = std::fabs(ex * uy - ey * ux);
    double lu = reachAlong(u, ux, uy);
    if (along <= 0 || across > 1 + tb / 2 || lu > lb + 1 || u.mass > lu * (tb + 1.5)) return false;
    /* u lies where an end falls at one of the pitches, or no probe of the picture can help */
    bool fits = false;
    for (int32_t k = 1; k <= dashesCrossed + 1 && !fits; k++) {
        double pitch, gap;
        if (!gapOfPitch(d, k, &pitch, &gap)) continue;
        for (int32_t m = 0; m <= dashesCrossed && !fits; m++)
            fits = std::fabs(along - m * pitch - lu / 2 - lb / 2 - gap) <= 1.5 + gap / 5;
    }
    if (!fits || !pairStrokes(picture, a, b, d)) return false;
    /* the centre of the j-th gap after a: white, or the pitch is not the line's */
    auto gapWhite = [&](double pitch, double gap, int32_t j) {
        double t = j * pitch + la / 2 + gap / 2;
        return !inkAt(picture, a.cx + ux * t, a.cy + uy * t);
    };
    /* ink all along where each dash between a and b falls, k - 1 of them */
    double half = axisHalf(ux, uy, lb, tb);
    auto crossedBetween = [&](int32_t k) {
        if (d.crossed[k] < 0) {
            d.crossed[k] = 1;
            for (int32_t j = 1; j < k && d.crossed[k]; j++)
                d.crossed[k] =
                    inkAlong(picture, a.cx + d.dx * j / k, a.cy + d.dy * j / k, ux, uy, half);
        }
        return d.crossed[k] == 1;
    };
    for (int32_t k = 1; k <= dashesCrossed + 1; k++) {
        double pitch, gap;
        if (!gapOfPitch(d, k, &pitch, &gap) || !crossedBetween(k)) continue;
        for (int32_t m = 0; m <= dashesCrossed; m++) {
            double gapU = along - m * pitch - lu / 2 - lb / 2;
            if (std::fabs(gapU - gap) > 1.5 + gap / 5) continue;
            bool alike = true;
            for (int32_t j = 0; alike && j < k + m + 1; j++)
                alike = gapWhite(pitch, gap, j);
            for (int32_t j = 1; alike && j <= m; j++)
                alike =
                    inkAlong(picture, b.cx + ux * pitch * j, b.cy + uy * pitch * j, ux, uy, half);
            if (alike) return true;
        }
    }
    return false;
}

/* The end piece u after b, the one whole dash left of a dashed line whose other dashes ran
 * into crossing lines, so no second kept dash gives the line's pitch: b is a straight dash
 * pointing at u, u no longer, no thicker and no thinner (less a pixel: a cut line keeps its
 * width, a speck beside a glyph's stroke is thinner).  Either u follows b, white in the middle
 * of the gap between them and of the gap before b, with ink all along where the dash before b
 * falls at the pitch that gap makes; or one or two dashes fall between them at an even pitch,
 * each with ink all along it (run into crossing lines) and every gap white in its middle. */
bool endPastCrossedDash(const TPicture* picture, const Piece& b, const Piece& u) {
    double ex = u.cx - b.cx, ey = u.cy - b.cy;
    /* u lies at most two gaps and dashes past b, or one gap but for a piece too light to end
     * a line past crossed dashes (below): b reaches no further than its diagonal */
    double farthest = (u.mass < 4 ? 2 : 2 * dashesCrossed + 2) * double(b.w + b.h) + 1.5;
    if (ex * ex + ey * ey > farthest * farthest) return false;
    double span = std::hypot(ex, ey);
    if (span < 2) return false;
    double ux = ex / span, uy = ey / span, lb, tb;
    if (!dashAlong(b, ux, uy, &lb, &tb)) return false;
    double lu = reachAlong(u, ux, uy);
    if (lu > lb + 1 || u.mass > lu * (tb + 1.5) || reachAlong(u, uy, ux) < tb - 1) return false;
    const double half = axisHalf(ux, uy, lb, tb);
    /* past crossed dashes only a piece of a line two pixels thick or more, and at least as
     * long as thick: a text stroke with glyphs after it is no dashed line, and a speck is no
     * end of one */
    const int32_t crossedMost = tb >= 2 && u.mass >= tb * tb ? dashesCrossed : 0;
    for (int32_t m = 0; m <= crossedMost; m++) {
        double gap = (span - m * lb - lb / 2 - lu / 2) / (m + 1), pitch = lb + gap;
        if (gap < 1 || gap > lb) continue;
        bool line = true;
        for (int32_t j = 0; line && j <= m; j++) {
            double mid = j * pitch + lb / 2 + gap / 2;
            line = !inkAt(picture, b.cx + ux * mid, b.cy + uy * mid);
        }
        for (int32_t j = 1; line && j <= m; j++)
            line = inkAlong(picture, b.cx + ux * pitch * j, b.cy + uy * pitch * j, ux, uy, half);
        if (line && m == 0) {
            double mid = lb / 2 + gap / 2;
            line = !inkAt(picture, b.cx - ux * mid, b.cy - uy * mid) &&
                   inkAlong(picture, b.cx - ux * pitch, b.cy - uy * pitch, ux, uy, half);
        }
        /* b's own stroke last: a probe along its whole length */
        if (line) return strokeAlong(picture, b, ux, uy, lb, tb);
    }
    return false;
}

} // namespace

#endif
