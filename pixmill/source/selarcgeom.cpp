/*
 * selarcgeom.cpp - the plane geometry of an arc's band.
 *
 *   ArcQuarterRows, ArcSectorPolygon, WidenArcEnds, ScaleArcEnds, ArcRunsClockwise,
 *   NearestCirclePoint.
 *
 * Points are integer pixels, rows growing downward; counterclockwise means counterclockwise as
 * seen on the picture.  Quadrants of a point about a centre: 0 upper left, 1 lower left,
 * 2 upper right, 3 lower right (upper: y < cy; left: x < cx).  The widened ends are worked out
 * in single precision, as the band shapes were tuned; the sense of an arc is decided exactly.
 */
#include <algorithm>
#include <cmath>

#include "rastdraw.h"
#include "selband.h"

// Turns a circular arc, given by its centre, radius and integer end points, into the row ranges it
// crosses and a polygon round its band. The arc is taken as running counterclockwise from start to
// end, so swapping the ends selects the rest of the circle. ArcSectorPolygon widens the ends,
// scales them to the inner and outer radii, has agHead lay the corners outside the arc, and closes
// the outline through the four scaled ends. ArcQuarterRows applies the same quadrant tests to rows
// alone. Nothing is kept between calls.
static int agQuadrant(int32_t x, int32_t y, int32_t cx, int32_t cy) {
    return (x < cx ? 0 : 2) + (y < cy ? 0 : 1);
}

// ranges[0] and ranges[1] serve the left half, ranges[2] and ranges[3] the right. The second of a
// pair is filled only when the arc leaves that side and comes back to it.
void ArcQuarterRows(int32_t sx, int32_t sy, int32_t ex, int32_t ey, int32_t cx, int32_t cy,
                    RowRange ranges[4], int32_t radius) {
    const int32_t lo = int32_t(std::max<int64_t>(int64_t(cy) - radius, 0));
    const int32_t hi = int32_t(std::min<int64_t>(int64_t(cy) + radius, 32767));
    RowRange& l1 = ranges[0];
    RowRange& l2 = ranges[1];
    RowRange& r1 = ranges[2];
    RowRange& r2 = ranges[3];
    for (int i = 0; i < 4; i++)
        ranges[i] = RowRange{ARC_ROWS_EMPTY_FIRST, 0};
    // Coincident ends mean the whole circle. They must be caught here, since the same-quadrant
    // tests below would take them for an arc of one row.
    if (sx == ex && sy == ey) {
        l1 = r1 = RowRange{lo, hi};
        return;
    }
    const int qs = agQuadrant(sx, sy, cx, cy), qe = agQuadrant(ex, ey, cx, cy);
    /* An arc that leaves the left side and comes back to it, or the right side likewise. */
    const auto aroundLeft = [&] {
        l1 = {lo, ey};
        l2 = {sy, hi};
        r1 = {lo, hi};
    };
    const auto aroundRight = [&] {
        l1 = {lo, hi};
        r1 = {lo, sy};
        r2 = {ey, hi};
    };
    if (qs < 2) {
        if (qe >= 2) {
            l1 = {sy, hi};
            r1 = {ey, hi};
        } else if (qs == 1 && qe == 0) {
            aroundLeft();
        } else if (qs == 0 && qe == 1) {
            l1 = {sy, ey};
        } else if (qs == 0 ? (sx < ex || ey < sy) : (ex < sx || ey < sy)) {
            // Counterclockwise in the upper left runs left and down, so an end right of or above
            // the start is reached only the long way. With centre (100,100), radius 50, start
            // (60,70) and end (70,60), the left gets rows 50..60 and 70..150, the right 50..150.
            aroundLeft();
        } else {
            l1 = {sy, ey};
        }
    } else {
        if (qe < 2) {
            l1 = {lo, ey};
            r1 = {lo, sy};
        } else if (qs == 2 && qe == 3) {
            aroundRight();
        } else if (qs == 3 && qe == 2) {
            r1 = {ey, sy};
        } else if (qs == 2 ? (sx < ex || sy < ey) : (ex < sx || sy < ey)) {
            aroundRight();
        } else {
            r1 = {ey, sy};
        }
    }
}

/* The angle of a point about the centre in the row-down frame, in [0, 2 pi). */
static float agAngle(int32_t x, int32_t y, int32_t cx, int32_t cy) {
    const float pi = 3.14159265358979f;
    if (x == cx) return y < cy ? 1.5f * pi : 0.5f * pi;
    float a = std::atan2(float(y) - float(cy), float(x) - float(cx));
    if (a < 0) a += 2 * pi;
    return a;
}

static int32_t agTruncate(float v) {
    if (!(v == v)) return 0;
    // 2147483520 is the largest float below 2^31; saturating from there keeps the cast in range.
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return int32_t(v);
}

// Angles grow clockwise on the picture, so adding to the start and subtracting from the end
// lengthens the arc by about margin pixels each way. With centre (100,100), radius 50, margin 5,
// start (100,50) and end (50,100), the shift is 0.1 radian and the ends become (104,50) and
// (50,104).
int WidenArcEnds(int32_t cx, int32_t cy, int32_t sx, int32_t sy, int32_t ex, int32_t ey,
                 int32_t out[2][2], int32_t margin, int32_t radius) {
    const float twoPi = 6.28318530717959f;
    const float as = agAngle(sx, sy, cx, cy), ae = agAngle(ex, ey, cx, cy);
    const float a = float(margin) / float(radius), r = float(radius);
    // Equal angles give a span of 2 pi, not 0, and so count as a full turn.
    const float span = as > ae ? as - ae : as - ae + twoPi;
    // Written as a negated less-than so that a NaN, as from margin and radius both 0, also counts
    // as a full turn. out is left unwritten here.
    if (!(span + 2 * a < twoPi)) return 0;
    out[0][0] = agTruncate(float(cx) + r * std::cos(as + a));
    out[0][1] = agTruncate(float(cy) + r * std::sin(as + a));
    out[1][0] = agTruncate(float(cx) + r * std::cos(ae - a));
    out[1][1] = agTruncate(float(cy) + r * std::sin(ae - a));
    /* Ends that meet once truncated leave no gap to go round: the sector is a full turn (a
     * half circle of a small radius widens this far). */
    return out[0][0] != out[1][0] || out[0][1] != out[1][1];
}

void ScaleArcEnds(int32_t cx, int32_t cy, const int32_t in[2][2], int32_t out[2][2],
                  int32_t denominator, int32_t numerator) {
    for (int i = 0; i < 2; i++) {
        if (denominator == 0) {
            out[i][0] = cx;
            out[i][1] = cy;
            continue;
        }
        // Multiplying before dividing, in 64 bits, keeps the fraction; the division drops the
        // remainder towards the centre. An offset of 4 scaled by 55/50 stays 4, and -50 becomes
        // -55.
        out[i][0] = int32_t(cx + (int64_t(in[i][0]) - cx) * numerator / denominator);
        out[i][1] = int32_t(cy + (int64_t(in[i][1]) - cy) * numerator / denominator);
    }
}

int ArcRunsClockwise(int32_t sx, int32_t sy, int32_t ex, int32_t ey, int32_t mx, int32_t my) {
    // The cross product tells on which side of the chord m lies. From (0,0) to (10,0) through
    // (5,-5) it is 50, hence clockwise; a point on the chord's line gives 0 and is reported as not
    // clockwise.
    const int64_t v =
        (int64_t(ey) - sy) * (int64_t(mx) - sx) + (int64_t(sx) - ex) * (int64_t(my) - sy);
    return v > 0;
}

static int32_t agRound(double v) {
    // Halves round away from zero, so -2.5 becomes -3.
    v = v >= 0 ? v + 0.5 : v - 0.5;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

int NearestCirclePoint(int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t radius, int32_t* ox,
                       int32_t* oy) {
    const double dx = double(x) - cx, dy = double(y) - cy;
    const double d = std::sqrt(dx * dx + dy * dy);
    // The centre has no direction to project along, so the outputs stay unwritten and the caller
    // must test the result.
    if (d == 0) return 0;
    const double ux = dx * radius / d, uy = dy * radius / d;
    // Both crossings of the line through the centre are tried, and a tie takes this opposite one.
    // For centre (0,0), radius 10 and point (3,4), they are (-6,-8) and (6,8), at squared
    // distances 225 and 25, so (6,8) wins.
    const int32_t fx = agRound(cx - ux), fy = agRound(cy - uy);
    const int32_t nx = agRound(cx + ux), ny = agRound(cy + uy);
    const double farX = double(fx) - x, farY = double(fy) - y;
    const double nearX = double(nx) - x, nearY = double(ny) - y;
    if (farX * farX + farY * farY > nearX * nearX + nearY * nearY) {
        *ox = nx;
        *oy = ny;
    } else {
        *ox = fx;
        *oy = fy;
    }
    return 1;
}

/* The head of the sector polygon, chosen by the quadrants of the widened outer ends a and b:
 * the corners of the square the widened sector sweeps past, from b round to a. */
static int32_t agHead(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t cx, int32_t cy,
                      int32_t m, int32_t (*v)[2]) {
    const int32_t T = cy - m, Bt = cy + m, L = cx - m, Rt = cx + m;
    const int qa = agQuadrant(ax, ay, cx, cy), qb = agQuadrant(bx, by, cx, cy);
    int32_t n = 0;
    const auto put = [&](int32_t row, int32_t column) {
        v[n][0] = row;
        v[n][1] = column;
        n++;
    };
    // No case puts more than five vertices, which with the four of the tail just fills the
    // caller's nine.
    switch (qa * 4 + qb) {
    case 0:
        if (ax < bx || by < ay)
            put(T, bx), put(T, Rt), put(Bt, Rt), put(Bt, L), put(ay, L);
        else
            put(ay, bx);
        break;
    case 1:
        put(by, L), put(ay, L);
        break;
    case 2:
        put(by, Rt), put(Bt, Rt), put(Bt, L), put(ay, L);
        break;
    case 3:
        put(Bt, bx), put(Bt, L), put(ay, L);
        break;
    case 4:
        put(T, bx), put(T, Rt), put(Bt, Rt), put(Bt, ax);
        break;
    case 5:
        if (bx < ax || by < ay)
            put(by, L), put(T, L), put(T, Rt), put(Bt, Rt), put(Bt, ax);
        else
            put(by, ax);
        break;
    case 6:
        put(by, Rt), put(Bt, Rt), put(Bt, ax);
        break;
    case 7:
        put(Bt, bx), put(Bt, ax);
        break;
    case 8:
        put(T, bx), put(T, ax);
        break;
    case 9:
        put(by, L), put(T, L), put(T, ax);
        break;
    case 10:
        if (ax < bx || ay < by)
            put(by, Rt), put(Bt, Rt), put(Bt, L), put(T, L), put(T, ax);
        else
            put(by, ax);
        break;
    case 11:
        put(Bt, bx), put(Bt, L), put(T, L), put(T, ax);
        break;
    case 12:
        put(T, bx), put(T, Rt), put(ay, Rt);
        break;
    case 13:
        put(by, L), put(T, L), put(T, Rt), put(ay, Rt);
        break;
    case 14:
        put(by, Rt), put(ay, Rt);
        break;
    default:
        if (bx < ax || ay < by)
            put(Bt, bx), put(Bt, L), put(T, L), put(T, Rt), put(ay, Rt);
        else
            put(ay, bx);
        break;
    }
    return n;
}

void ArcSectorPolygon(const TPicture* picture, int32_t cx, int32_t cy, int32_t sx, int32_t sy,
                      int32_t ex, int32_t ey, int32_t* left, int32_t* top, int32_t* right,
                      int32_t* bottom, int32_t* count, int32_t margin, int32_t radius,
                      int32_t vertices[9][2]) {
    const int32_t m = margin + radius;
    // Only the box is clipped; a sector's vertices may lie off the picture. A box wholly outside
    // comes out with left past right or top past bottom.
    const auto clip = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        *left = int32_t(std::max<int64_t>(x0, 0));
        *top = int32_t(std::max<int64_t>(y0, 0));
        *right = int32_t(std::min<int64_t>(x1, int64_t(picture->columns) - 1));
        *bottom = int32_t(std::min<int64_t>(y1, int64_t(picture->rows) - 1));
    };
    int32_t ends[2][2];
    if (!WidenArcEnds(cx, cy, sx, sy, ex, ey, ends, margin, radius)) {
        clip(int64_t(cx) - m, int64_t(cy) - m, int64_t(cx) + m, int64_t(cy) + m);
        const int32_t square[4][2] = {
            {*top, *left}, {*top, *right}, {*bottom, *right}, {*bottom, *left}};
        for (int i = 0; i < 4; i++)
            vertices[i][0] = square[i][0], vertices[i][1] = square[i][1];
        *count = 4;
        return;
    }
    int32_t inner[2][2], outer[2][2];
    int32_t ix0 = cx, iy0 = cy, ix1 = cx, iy1 = cy;
    if (margin < radius) {
        ScaleArcEnds(cx, cy, ends, inner, radius, radius - margin);
        ArcBoundingBox(inner[0][0], inner[0][1], inner[1][0], inner[1][1], cx, cy, &ix0, &iy0, &ix1,
                       &iy1, radius - margin);
    } else {
        // A margin that reaches the centre leaves no inner arc, so both inner ends collapse onto
        // the centre and the sector becomes a wedge.
        inner[0][0] = inner[1][0] = cx;
        inner[0][1] = inner[1][1] = cy;
    }
    ScaleArcEnds(cx, cy, ends, outer, radius, m);
    int32_t ox0, oy0, ox1, oy1;
    ArcBoundingBox(outer[0][0], outer[0][1], outer[1][0], outer[1][1], cx, cy, &ox0, &oy0, &ox1,
                   &oy1, m);
    clip(std::min(ix0, ox0), std::min(iy0, oy0), std::max(ix1, ox1), std::max(iy1, oy1));
    int32_t n = agHead(outer[0][0], outer[0][1], outer[1][0], outer[1][1], cx, cy, m, vertices);
    // Ends are stored x first but vertices row first, hence the swap. The order a outer, a inner,
    // b inner, b outer carries on from the head, which stops beside a. The example at WidenArcEnds
    // gives three head vertices and seven in all, some of them repeated.
    const int32_t tail[4][2] = {{outer[0][1], outer[0][0]},
                                {inner[0][1], inner[0][0]},
                                {inner[1][1], inner[1][0]},
                                {outer[1][1], outer[1][0]}};
    for (int i = 0; i < 4; i++, n++)
        vertices[n][0] = tail[i][0], vertices[n][1] = tail[i][1];
    *count = n;
}
