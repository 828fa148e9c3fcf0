/*
 * vqscore.cpp - matching output records to truth entities and summing the figures.
 *
 *   vqRecordValues, vqRecordShape, vqScore, vqScorePotrace, vqFinish,
 *   vqFigureNames, vqFigure, vqFigureHigherBetter, vqPotraceRender, vqFormatRecord,
 *   vqParseRecord
 *
 * Coverage and the "along" counts ask, for many points, which records lie near; the records
 * are bucketed by their boxes in cells of 64 pixels so that a sheet of thousands of records
 * scores in well under a second.
 */
#include "vqscore.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

constexpr double kDeg = M_PI / 180;
// A double, so that dividing a record's integer by it keeps the fraction.
constexpr double kUnit = 1024.0;

/* Records bucketed by their boxes grown by pad. */
struct Buckets {
    static constexpr int kCell = 64;
    int across = 0, down = 0;
    std::vector<std::vector<int>> cells;
    Buckets(const std::vector<VqShape>& shapes, int columns, int rows, double pad) {
        // The extra cell takes points on the far edge: 640 columns give 11 cells across, and x =
        // 640 falls in cell 10.
        across = columns / kCell + 1;
        down = rows / kCell + 1;
        cells.resize((size_t)across * down);
        for (size_t i = 0; i < shapes.size(); i++) {
            const VqShape& s = shapes[i];
            double x0, y0, x1, y1;
            box(s, &x0, &y0, &x1, &y1);
            // Boxes reaching past the page are clamped into the border cells, and lookups clamp
            // the same way, so a record lying off the sheet can still be found from the edge.
            int c0 = clampX(x0 - pad), c1 = clampX(x1 + pad);
            int r0 = clampY(y0 - pad), r1 = clampY(y1 + pad);
            for (int r = r0; r <= r1; r++)
                for (int c = c0; c <= c1; c++)
                    cells[(size_t)r * across + c].push_back((int)i);
        }
    }
    int clampX(double x) const { return std::clamp((int)std::floor(x / kCell), 0, across - 1); }
    int clampY(double y) const { return std::clamp((int)std::floor(y / kCell), 0, down - 1); }
    // Gives one cell's records, in rising index order. It is a superset: any record whose grown
    // box holds an on-page point is listed, along with others merely sharing the cell, so callers
    // must still measure the distance.
    const std::vector<int>& near(double x, double y) const {
        return cells[(size_t)clampY(y) * across + clampX(x)];
    }
    static void box(const VqShape& s, double* x0, double* y0, double* x1, double* y1) {
        // An arc gets the box of its whole circle. This can only add candidates, never lose one.
        if (s.kind == VQ_ARC || s.kind == VQ_CIRCLE) {
            *x0 = s.p[0] - s.p[2], *x1 = s.p[0] + s.p[2];
            *y0 = s.p[1] - s.p[2], *y1 = s.p[1] + s.p[2];
            return;
        }
        *x0 = *y0 = INFINITY, *x1 = *y1 = -INFINITY;
        for (size_t i = 0; i + 1 < s.p.size(); i += 2) {
            *x0 = std::min(*x0, s.p[i]), *x1 = std::max(*x1, s.p[i]);
            *y0 = std::min(*y0, s.p[i + 1]), *y1 = std::max(*y1, s.p[i + 1]);
        }
    }
};

/* The reach within which ends and centres count as the truth's. */
double reach(const VqShape& truth) {
    // Widths up to 2 give 2 pixels; a width of 10 gives 6.
    return std::max(2.0, truth.width / 2 + 1);
}

/* The kind of record that answers a truth entity; -1 for entities the conversion does not
 * give back as one record (polylines, fills). */
int wantedKind(const VqShape& s) {
    switch (s.kind) {
    case VQ_LINE:
        return VQ_LINE;
    case VQ_ARC:
        return VQ_ARC;
    case VQ_CIRCLE:
        return VQ_CIRCLE;
    case VQ_TRIANGLE:
        return VQ_TRIANGLE;
    }
    // vqScore leaves such entities out of the matching, the recall's count and the fragmentation,
    // though their ink still counts for coverage.
    return -1;
}

/* Ends of an arc (picture angles start and start + sweep). */
void arcEnds(const VqShape& a, double* e) {
    double s = a.p[3], t = a.p[3] + a.p[4];
    e[0] = a.p[0] + a.p[2] * std::cos(s), e[1] = a.p[1] + a.p[2] * std::sin(s);
    e[2] = a.p[0] + a.p[2] * std::cos(t), e[3] = a.p[1] + a.p[2] * std::sin(t);
}

/* Ends of a stroked record: two points (x y pairs); none for circles and triangles. */
int shapeEnds(const VqShape& s, double* e) {
    // e must have room for four doubles. Point lists also give 0, so at a junction they can only
    // count as passing through.
    if (s.kind == VQ_LINE) {
        std::copy(s.p.begin(), s.p.begin() + 4, e);
        return 2;
    }
    if (s.kind == VQ_ARC) {
        arcEnds(s, e);
        return 2;
    }
    return 0;
}

/* Where a truth line may end: each end a stretch from (x0, y0) to (x1, y1), a point when the
 * two are the same. */
struct EndSpans {
    double seg[2][4];
};

/* Distance from (x, y) to the stretch s. */
double toSpan(const double* s, double x, double y) {
    double dx = s[2] - s[0], dy = s[3] - s[1], l2 = dx * dx + dy * dy;
    // Projects the point on the stretch and clamps to its ends. A stretch of no length takes t =
    // 0, which gives the plain distance to its point and avoids dividing by zero.
    double t = l2 > 0 ? std::clamp(((x - s[0]) * dx + (y - s[1]) * dy) / l2, 0.0, 1.0) : 0;
    return std::hypot(s[0] + t * dx - x, s[1] + t * dy - y);
}

/* A line's end under a filled head drawn along it, at the middle of the head's base or at its
 * tip, may lie anywhere from the one to the other: the ink cannot tell how far under the head
 * the line runs (a drafter's dimension line runs to the tip, a shaft may stop at the base, and
 * both paint the same pixels).  Every other end is its point. */
EndSpans lineEnds(const VqShape& line, const std::vector<VqEntity>& entities) {
    EndSpans e;
    const double* a = line.p.data();
    for (int k = 0; k < 2; k++) {
        double x = a[2 * k], y = a[2 * k + 1];
        // Both ends of the stretch start at the line's own end; only a qualifying head below
        // widens it.
        e.seg[k][0] = e.seg[k][2] = x;
        e.seg[k][1] = e.seg[k][3] = y;
        double lx = a[2] - a[0], ly = a[3] - a[1], ll = std::hypot(lx, ly);
        for (const VqEntity& h : entities) {
            if (h.shape.kind != VQ_TRIANGLE || ll <= 0) continue;
            const double* p = h.shape.p.data();
            double mx = (p[2] + p[4]) / 2, my = (p[3] + p[5]) / 2;
            double hx = p[0] - mx, hy = p[1] - my, hl = std::hypot(hx, hy);
            // The cross product equals ll * hl * sin(angle), so this tests for 2 degrees without a
            // division. The absolute value lets the head point either way along the line.
            if (hl <= 0 || std::fabs(lx * hy - ly * hx) > std::sin(2 * kDeg) * ll * hl) continue;
            // The line's end must sit within half a pixel of the base's middle or of the tip. With
            // the base's middle at (88, 50) and the tip at (100, 50), a line ending at either gets
            // the stretch from x = 88 to x = 100.
            if (std::hypot(x - mx, y - my) > 0.5 && std::hypot(x - p[0], y - p[1]) > 0.5) continue;
            e.seg[k][0] = mx, e.seg[k][1] = my, e.seg[k][2] = p[0], e.seg[k][3] = p[1];
        }
    }
    return e;
}

/* The truth line stretched to the far side of where each of its ends may lie. */
VqShape stretched(const VqShape& line, const EndSpans& e) {
    VqShape s = line;
    for (int k = 0; k < 2; k++) {
        const double* g = e.seg[k];
        // The index picks the line's other end: k = 0 reads p[2], p[3] and k = 1 reads p[0], p[1].
        // The candidate farther from that end wins, so the result covers every length the line may
        // have.
        double ox = line.p[2 - 2 * k], oy = line.p[3 - 2 * k];
        int far = std::hypot(g[2] - ox, g[3] - oy) > std::hypot(g[0] - ox, g[1] - oy) ? 2 : 0;
        s.p[2 * k] = g[far], s.p[2 * k + 1] = g[far + 1];
    }
    return s;
}

/* Cost of matching a truth entity with an output shape of the same kind, and the end errors
 * it makes (up to two); negative when they do not match.  spans: where a truth line's ends may
 * lie. */
double matchCost(const VqShape& t, const VqShape& o, const EndSpans& spans, double* ends,
                 int* nEnds) {
    double r = reach(t);
    *nEnds = 0;
    if (t.kind == VQ_LINE) {
        const double* a = t.p.data();
        const double* b = o.p.data();
        const double(*s)[4] = spans.seg;
        // A record may run in either direction, so both pairings of ends are tried, each judged by
        // its worse end, and the better one is kept.
        double same = std::max(toSpan(s[0], b[0], b[1]), toSpan(s[1], b[2], b[3]));
        double swapped = std::max(toSpan(s[0], b[2], b[3]), toSpan(s[1], b[0], b[1]));
        bool swap = swapped < same;
        double e0 = swap ? toSpan(s[0], b[2], b[3]) : toSpan(s[0], b[0], b[1]);
        double e1 = swap ? toSpan(s[1], b[0], b[1]) : toSpan(s[1], b[2], b[3]);
        if (e0 > r || e1 > r) return -1;
        double at = std::atan2(a[3] - a[1], a[2] - a[0]), ao = std::atan2(b[3] - b[1], b[2] - b[0]);
        // Direction is compared without regard to which way a line runs: 179.5 and -179.5 degrees
        // differ by 359, which folds to 179 and then to 1.
        double d = std::fmod(std::fabs(at - ao), M_PI);
        d = std::min(d, M_PI - d);
        // Needed besides the end test for short lines: ends 2 pixels off on opposite sides tilt a
        // line of 20 pixels by about 11 degrees, although both are within reach.
        if (d > 2 * kDeg) return -1;
        ends[0] = e0, ends[1] = e1, *nEnds = 2;
        return e0 + e1;
    }
    if (t.kind == VQ_CIRCLE || t.kind == VQ_ARC) {
        double dc = std::hypot(t.p[0] - o.p[0], t.p[1] - o.p[1]), dr = std::fabs(t.p[2] - o.p[2]);
        if (dc > r || dr > r) return -1;
        if (t.kind == VQ_CIRCLE) return dc + dr;
        double te[4], oe[4];
        arcEnds(t, te);
        arcEnds(o, oe);
        // Start is compared with start and end with end, with no swapped trial as for lines.
        // vqRecordShape has already put output arcs in order of rising picture angle.
        double e0 = std::hypot(te[0] - oe[0], te[1] - oe[1]),
               e1 = std::hypot(te[2] - oe[2], te[3] - oe[3]);
        if (e0 > r || e1 > r) return -1;
        // Near ends do not settle which way round an arc goes: a sweep of 5 degrees and one of 355
        // on the same circle can have both ends within reach. The truth's middle tells them apart.
        if (!vqArcHolds(o.p[3], o.p[4], t.p[3] + t.p[4] / 2)) return -1;
        ends[0] = e0, ends[1] = e1, *nEnds = 2;
        return dc + dr + e0 + e1;
    }
    if (t.kind == VQ_TRIANGLE) { /* truth vertex 0 is the tip; output order is unknown */
        double tbx = (t.p[2] + t.p[4]) / 2, tby = (t.p[3] + t.p[5]) / 2, best = -1;
        // Each output vertex is tried as the tip, with the other two as the base, and the cheapest
        // fit is kept. When none fits, best is still -1, which means no match.
        for (int k = 0; k < 3; k++) {
            int i = (k + 1) % 3, j = (k + 2) % 3;
            double tip = std::hypot(o.p[2 * k] - t.p[0], o.p[2 * k + 1] - t.p[1]);
            double base = std::hypot((o.p[2 * i] + o.p[2 * j]) / 2 - tbx,
                                     (o.p[2 * i + 1] + o.p[2 * j + 1]) / 2 - tby);
            if (tip <= 3 && base <= 3 && (best < 0 || tip + base < best)) {
                best = tip + base;
                // Only the tip's distance is reported as an end error; the base's counts in the
                // cost alone.
                ends[0] = tip, *nEnds = 1;
            }
        }
        return best;
    }
    return -1;
}

// Counts whole bytes, so any bits set past the last column of a row would be counted as ink too.
long long popcount(const PackedPage& p) {
    long long n = 0;
    for (uint8_t b : p.bits)
        n += __builtin_popcount(b);
    return n;
}

// Bytes are paired by position, which compares the same pixels only when both pages have the same
// size.
long long popcountBoth(const PackedPage& a, const PackedPage& b) {
    long long n = 0;
    for (size_t i = 0; i < a.bits.size() && i < b.bits.size(); i++)
        n += __builtin_popcount(a.bits[i] & b.bits[i]);
    return n;
}

// NaN marks a figure with nothing to measure, which keeps it distinct from a true score of 0.
double ratio(double a, double b) {
    return b > 0 ? a / b : NAN;
}

} // namespace

int vqRecordValues(int32_t code) {
    // Only the low four bits choose the primitive, so a styled line, 1 + 16 = 17, still has 5
    // values.
    switch (code & 15) {
    case 1:
        return 5;
    case 2:
        return 8;
    case 3:
        return 4;
    case 4:
        return 6;
    }
    return 0;
}

bool vqRecordShape(const VqRecord& r, VqShape* s) {
    // Positions name pixels, whose centres lie half a pixel in: 10240 becomes 10.5. As a length
    // the same integer is 10.
    auto pos = [&](int i) { return r.v[i] / kUnit + 0.5; };
    auto len = [&](int i) { return r.v[i] / kUnit; };
    switch (r.code & 15) {
    case 1:
        *s = {VQ_LINE, {pos(0), pos(1), pos(2), pos(3)}, len(4)};
        return true;
    case 5:
        // Fewer than two vertices make no stroke, so such a list is refused.
        if (r.points.size() < 4) return false;
        *s = {VQ_POLYLINE, r.points, len(0)};
        for (double& v : s->p)
            v += 0.5;
        return true;
    case 2: { /* counter-clockwise as seen from start to end: picture angles from end to start */
        double cx = pos(0), cy = pos(1);
        double as = std::atan2(pos(4) - cy, pos(3) - cx), ae = std::atan2(pos(6) - cy, pos(5) - cx);
        // The difference of two atan2 results lies within one turn either way, so adding two turns
        // makes it positive before fmod. With as = -170 and ae = 170 degrees, -340 + 720 = 380
        // gives a sweep of 20.
        double sweep = std::fmod(as - ae + 4 * M_PI, 2 * M_PI);
        // Equal start and end angles mean a full turn, not an empty arc.
        if (sweep == 0) sweep = 2 * M_PI;
        *s = {VQ_ARC, {cx, cy, len(2), ae, sweep}, len(7)};
        return true;
    }
    case 3:
        *s = {VQ_CIRCLE, {pos(0), pos(1), len(2)}, len(3)};
        return true;
    case 4:
        *s = {VQ_TRIANGLE, {pos(0), pos(1), pos(2), pos(3), pos(4), pos(5)}, 0};
        return true;
    }
    return false;
}

void vqScore(const VqDrawing& truth, const PackedPage& input, const std::vector<VqRecord>& out,
             VqSums* sums) {
    std::vector<VqShape> shapes;
    std::vector<int32_t> codes;
    std::vector<const VqRecord*> raw;
    for (const VqRecord& r : out) {
        VqShape s;
        // Unknown records are dropped here, before anything is counted, so they do not lower
        // precision. shapes, codes and raw grow together and share one index, which is the o used
        // from here on.
        if (!vqRecordShape(r, &s)) continue;
        shapes.push_back(s);
        codes.push_back(r.code);
        raw.push_back(&r);
    }
    sums->records += (long long)shapes.size();
    // Must be at least the largest distance asked through the buckets. Coverage asks for width / 2
    // + 1, so 16 serves strokes up to 30 pixels wide; wider ones need a larger pad.
    const double pad = 16;
    Buckets buckets(shapes, truth.columns, truth.rows, pad);

    /* One-to-one matching per kind, cheapest pair first. */
    struct Pair {
        double cost;
        int t, o, nEnds;
        double ends[2];
    };
    std::vector<Pair> pairs;
    int scored = 0;
    // Indexed like truth.entities. Only the entries of lines are filled, and only for lines are
    // they read.
    std::vector<EndSpans> spans(truth.entities.size());
    for (size_t t = 0; t < truth.entities.size(); t++) {
        const VqShape& ts = truth.entities[t].shape;
        int kind = wantedKind(ts);
        if (kind < 0) continue;
        scored++;
        if (kind == VQ_LINE) spans[t] = lineEnds(ts, truth.entities);
        double x0, y0, x1, y1;
        Buckets::box(ts, &x0, &y0, &x1, &y1);
        std::vector<int> seen;
        // Steps through the box one cell at a time, with a last step pulled back to the far edge
        // so that its cell is not missed. For x from 10 to 70 the lookups are at 10 and at 74, cut
        // to 70, which reach cells 0 and 1.
        for (double y = y0; y <= y1 + Buckets::kCell; y += Buckets::kCell)
            for (double x = x0; x <= x1 + Buckets::kCell; x += Buckets::kCell)
                for (int o : buckets.near(std::min(x, x1), std::min(y, y1)))
                    seen.push_back(o);
        // A record spanning several cells turns up once for each; without this its pair would be
        // costed and stored again.
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        for (int o : seen) {
            if (shapes[o].kind != kind) continue;
            Pair p{0, (int)t, o, 0, {0, 0}};
            p.cost = matchCost(ts, shapes[o], spans[t], p.ends, &p.nEnds);
            if (p.cost >= 0) pairs.push_back(p);
        }
    }
    sums->entities += scored;
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
        // Equal costs are settled by index, so the outcome does not hang on how std::sort orders
        // ties.
        return a.cost != b.cost ? a.cost < b.cost : a.t != b.t ? a.t < b.t : a.o < b.o;
    });
    std::vector<int> matchOf(truth.entities.size(), -1);
    std::vector<bool> used(shapes.size(), false);
    for (const Pair& p : pairs) {
        // Greedy choice: with costs A-1 0.5, B-1 1.0 and B-2 1.2, A takes record 1, B's first pair
        // is passed over, and B takes record 2.
        if (matchOf[p.t] >= 0 || used[p.o]) continue;
        matchOf[p.t] = p.o;
        used[p.o] = true;
        sums->matched++;
        for (int k = 0; k < p.nEnds; k++)
            sums->endErrors.push_back(p.ends[k]);
        const VqEntity& e = truth.entities[p.t];
        const VqShape& o = shapes[p.o];
        if (e.shape.kind == VQ_LINE) {
            double at = std::atan2(e.shape.p[3] - e.shape.p[1], e.shape.p[2] - e.shape.p[0]);
            double ao = std::atan2(o.p[3] - o.p[1], o.p[2] - o.p[0]);
            double d = std::fmod(std::fabs(at - ao), M_PI);
            double l = vqLength(e.shape);
            // Weighted by length, so long lines count for more: 1 degree over 300 pixels and 0
            // over 100 average to 0.75.
            sums->angleWeighted += std::min(d, M_PI - d) / kDeg * l;
            sums->angleWeight += l;
        }
        if (e.shape.kind == VQ_ARC || e.shape.kind == VQ_CIRCLE) {
            sums->centreError += std::hypot(e.shape.p[0] - o.p[0], e.shape.p[1] - o.p[1]);
            sums->radiusError += std::fabs(e.shape.p[2] - o.p[2]);
            sums->curves++;
        }
        if (e.shape.kind != VQ_TRIANGLE) {
            // Width errors are kept apart for odd and even truth widths, so that opposite biases
            // cannot cancel out. The sign is kept: positive means the output is wider.
            int parity = (int)std::lround(e.shape.width) % 2;
            sums->widthDeltas.push_back(o.width - e.shape.width);
            sums->widthParity.push_back(parity);
            (parity ? sums->widthOdd : sums->widthEven) += o.width - e.shape.width;
            (parity ? sums->widthOddCount : sums->widthEvenCount)++;
        }
        // A style counts as found only when the entity was matched and its record carries the
        // flag. The totals below take in unmatched entities, so a missed one lowers the recall.
        if (e.style & VQ_STYLE_DASHED) sums->dashedFound += (codes[p.o] & 16) != 0;
        if (e.style & VQ_STYLE_HATCH) sums->hatchFound += (codes[p.o] & 256) != 0;
        if (e.shape.kind == VQ_TRIANGLE) sums->arrowsFound++;
    }
    for (const VqEntity& e : truth.entities) {
        sums->dashed += (e.style & VQ_STYLE_DASHED) != 0;
        sums->hatch += (e.style & VQ_STYLE_HATCH) != 0;
        sums->arrows += e.shape.kind == VQ_TRIANGLE;
    }

    /* Coverage: the share of the inked centre lines that some record comes near. */
    for (const VqShape& s : truth.ink) {
        // Filled shapes have no centre line to follow. Polylines do take part here, although they
        // are not matched.
        if (s.kind == VQ_TRIANGLE || s.kind == VQ_POLYGON || s.kind == VQ_DISC) continue;
        std::vector<double> pts = vqSamples(s, 1.0);
        for (size_t i = 0; i + 1 < pts.size(); i += 2) {
            sums->coverSamples++;
            for (int o : buckets.near(pts[i], pts[i + 1]))
                if (vqDistance(shapes[o], pts[i], pts[i + 1]) <= s.width / 2 + 1) {
                    sums->coveredSamples++;
                    // One near record is enough, so overlapping records cannot count a sample
                    // twice.
                    break;
                }
        }
    }

    /* Fragmentation: records whose ends and middle lie along an entity, each counted once. */
    std::vector<int> along(truth.entities.size(), 0);
    for (size_t o = 0; o < shapes.size(); o++) {
        std::vector<double> pts = vqSamples(shapes[o], 1e9);
        // A circle has no ends, so it is sampled round its rim, in steps as long as its radius.
        if (shapes[o].kind == VQ_CIRCLE) pts = vqSamples(shapes[o], shapes[o].p[2]);
        for (size_t t = 0; t < truth.entities.size(); t++) {
            if (wantedKind(truth.entities[t].shape) < 0) continue;
            /* a line record may run on under a head, as far as it may end */
            bool lines = truth.entities[t].shape.kind == VQ_LINE && shapes[o].kind == VQ_LINE;
            const VqShape ts =
                lines ? stretched(truth.entities[t].shape, spans[t]) : truth.entities[t].shape;
            bool all = true;
            for (size_t i = 0; all && i + 1 < pts.size(); i += 2)
                all = vqDistance(ts, pts[i], pts[i + 1]) <= reach(ts);
            if (all) {
                along[t]++;
                // The record is credited to the first entity in truth order that holds it, so it
                // adds to one count at most.
                break;
            }
        }
    }
    for (int n : along)
        if (n) sums->alongRecords += n, sums->alongEntities++;

    /* Junctions: every record end near the junction at one and the same integer point, and at
     * least two records meeting there (ends, or records passing through). */
    for (size_t j = 0; j + 1 < truth.junctions.size(); j += 2) {
        double jx = truth.junctions[j], jy = truth.junctions[j + 1];
        sums->junctions++;
        bool same = true, first = true;
        int32_t ex = 0, ey = 0;
        int touching = 0;
        for (size_t o = 0; o < shapes.size(); o++) {
            double e[4];
            int n = shapeEnds(shapes[o], e);
            const VqRecord& r = *raw[o];
            bool ended = false;
            for (int k = 0; k < n; k++) {
                // Ends farther than 8 pixels belong to other places on the sheet and are not held
                // against this junction.
                if (std::hypot(e[2 * k] - jx, e[2 * k + 1] - jy) > 8) continue;
                /* an arc's shape starts at the record's end point */
                bool line = (r.code & 15) == 1;
                // The record's own integers are compared, not the converted doubles, so coinciding
                // means exactly equal; one unit, 1/1024 pixel, breaks it. For arcs k = 0 reads
                // v[5], v[6] and k = 1 reads v[3], v[4], matching the order of arcEnds.
                int32_t ix = line ? r.v[2 * k] : r.v[5 - 2 * k];
                int32_t iy = line ? r.v[2 * k + 1] : r.v[6 - 2 * k];
                if (first) ex = ix, ey = iy, first = false;
                same = same && ix == ex && iy == ey;
                ended = true;
            }
            // A record is counted once here, even if both its ends are near.
            if (ended || (shapes[o].kind != VQ_TRIANGLE && vqDistance(shapes[o], jx, jy) <= 1.5))
                touching++;
        }
        sums->coincident += same && touching >= 2;
    }

    /* Pixels of the output rendered by the ink rule against the input. */
    PackedPage rendered = makeWhitePage(input.columns, input.rows);
    // All records go on one page, so ink that several of them share is counted once.
    for (const VqShape& s : shapes)
        vqPaint(rendered, s);
    sums->inkInput += popcount(input);
    sums->inkOutput += popcount(rendered);
    sums->inkBoth += popcountBoth(input, rendered);
}

void vqScorePotrace(const PackedPage& input, const PackedPage& potrace, VqSums* sums) {
    sums->potrace = true;
    // Counted apart from inkInput, so potrace's figure rests only on the pages it was run on, even
    // when vqScore has seen more.
    sums->potraceInput += popcount(input);
    sums->potraceInk += popcount(potrace);
    sums->potraceBoth += popcountBoth(input, potrace);
}

int vqArrowAreaBin(const std::vector<double>& p) {
    static constexpr double bounds[kVqArrowBins - 1] = {100, 200, 400, 800};
    // Half the cross product of two sides; the absolute value makes the order of the vertices
    // irrelevant.
    double area = std::fabs((p[2] - p[0]) * (p[5] - p[1]) - (p[4] - p[0]) * (p[3] - p[1])) / 2;
    int bin = 0;
    // Each bound belongs to the smaller class: an area of 200 passes 100 but not 200 and lands in
    // bin 1, while 201 lands in bin 2.
    while (bin < kVqArrowBins - 1 && area > bounds[bin] + 1e-6)
        bin++;
    return bin;
}

VqFigures vqFinish(const VqSums& s) {
    VqFigures f;
    f.entities = s.entities;
    f.records = s.records;
    f.matched = s.matched;
    f.entityRecall = ratio(s.matched, s.entities);
    f.precision = ratio(s.matched, s.records);
    f.coverageRecall = ratio(s.coveredSamples, s.coverSamples);
    f.fragmentation = ratio(s.alongRecords, s.alongEntities);
    if (!s.endErrors.empty()) {
        // Sorted in a copy, since the sums are const and may still be added to by the caller.
        std::vector<double> e = s.endErrors;
        std::sort(e.begin(), e.end());
        double sum = 0;
        for (double v : e)
            sum += v;
        f.endMean = sum / e.size();
        // Nearest rank: of 50 errors, 0.95 * 50 = 47.5 rounds up to 48, so the 48th smallest,
        // index 47, is taken. A single error gives index 0.
        f.endP95 = e[std::min(e.size() - 1, (size_t)std::ceil(0.95 * e.size()) - 1)];
        f.endMax = e.back();
    }
    f.angleError = ratio(s.angleWeighted, s.angleWeight);
    f.centreError = ratio(s.centreError, s.curves);
    f.radiusError = ratio(s.radiusError, s.curves);
    f.widthBiasOdd = ratio(s.widthOdd, s.widthOddCount);
    f.widthBiasEven = ratio(s.widthEven, s.widthEvenCount);
    if (!s.widthDeltas.empty()) { /* spread about each parity's own bias */
        double sq = 0;
        for (size_t i = 0; i < s.widthDeltas.size(); i++) {
            // A parity without cases has a NaN bias, but then no delta carries that parity, so the
            // NaN never enters the sum.
            double d = s.widthDeltas[i] - (s.widthParity[i] ? f.widthBiasOdd : f.widthBiasEven);
            sq += d * d;
        }
        f.widthSpread = std::sqrt(sq / s.widthDeltas.size());
    }
    f.junctionCoincidence = ratio(s.coincident, s.junctions);
    f.dashedRecall = ratio(s.dashedFound, s.dashed);
    f.hatchRecall = ratio(s.hatchFound, s.hatch);
    f.arrowRecall = ratio(s.arrowsFound, s.arrows);
    // The union is both counts less the shared part: 100 and 90 pixels with 80 in common give 80 /
    // 110, about 0.73.
    f.iou = ratio(s.inkBoth, s.inkInput + s.inkOutput - s.inkBoth);
    f.pixelRecall = ratio(s.inkBoth, s.inkInput);
    f.pixelPrecision = ratio(s.inkBoth, s.inkOutput);
    if (s.potrace)
        f.potraceIou = ratio(s.potraceBoth, s.potraceInput + s.potraceInk - s.potraceBoth);
    return f;
}

namespace {

// One row ties a figure's name to its member and its better direction. The three lookups below all
// read this table, so a new figure needs its member in VqFigures, its sum in vqFinish and one row
// here.
struct FigureRow {
    const char* name;
    double VqFigures::*field;
    bool higherBetter;
};

/* The table's columns in order; counts are reported beside them. */
const FigureRow kFigures[] = {
    {"entity_recall", &VqFigures::entityRecall, true},
    {"precision", &VqFigures::precision, true},
    {"coverage_recall", &VqFigures::coverageRecall, true},
    {"fragmentation", &VqFigures::fragmentation, false},
    {"end_mean", &VqFigures::endMean, false},
    {"end_p95", &VqFigures::endP95, false},
    {"end_max", &VqFigures::endMax, false},
    {"angle_error", &VqFigures::angleError, false},
    {"centre_error", &VqFigures::centreError, false},
    {"radius_error", &VqFigures::radiusError, false},
    {"width_bias_odd", &VqFigures::widthBiasOdd, false},
    {"width_bias_even", &VqFigures::widthBiasEven, false},
    {"width_spread", &VqFigures::widthSpread, false},
    {"junction_coincidence", &VqFigures::junctionCoincidence, true},
    {"dashed_recall", &VqFigures::dashedRecall, true},
    {"hatch_recall", &VqFigures::hatchRecall, true},
    {"arrow_recall", &VqFigures::arrowRecall, true},
    {"iou", &VqFigures::iou, true},
    {"pixel_recall", &VqFigures::pixelRecall, true},
    {"pixel_precision", &VqFigures::pixelPrecision, true},
    {"potrace_iou", &VqFigures::potraceIou, true},
};

} // namespace

const std::vector<std::string>& vqFigureNames() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const FigureRow& r : kFigures)
            n.push_back(r.name);
        return n;
    }();
    return names;
}

double vqFigure(const VqFigures& f, const std::string& name) {
    for (const FigureRow& r : kFigures)
        if (name == r.name) return f.*r.field;
    // A known figure may be NaN as well, so NaN alone does not show that the name is wrong.
    return NAN;
}

bool vqFigureHigherBetter(const std::string& name) {
    for (const FigureRow& r : kFigures)
        if (name == r.name) return r.higherBetter;
    return true;
}

bool vqPotraceRender(const PackedPage& input, const std::string& scratch, PackedPage* out,
                     std::string* error) {
    // The file names are fixed, so runs going on at the same time need a scratch folder each, and
    // the folder must already exist.
    std::string in = scratch + "/potrace-in.pbm", pgm = scratch + "/potrace-out.pgm";
    FILE* f = fopen(in.c_str(), "wb");
    if (!f) return *error = "cannot create " + in, false;
    // Raw PBM packs eight pixels a byte, highest bit first, with 1 for black and rows filled up to
    // whole bytes. PackedPage's bits are written out unchanged and so must keep that layout.
    fprintf(f, "P4\n%d %d\n", input.columns, input.rows);
    fwrite(input.bits.data(), 1, input.bits.size(), f);
    fclose(f);
    std::string cmd =
        std::string(VQ_POTRACE_PROGRAM) + " -b pgm -o '" + pgm + "' '" + in + "' 2>/dev/null";
    if (system(cmd.c_str()) != 0) return *error = "potrace did not run", false;
    FILE* g = fopen(pgm.c_str(), "rb");
    if (!g) return *error = "potrace wrote no " + pgm, false;
    int head[3] = {0, 0, 0};
    bool ok = fgetc(g) == 'P' && fgetc(g) == '5';
    for (int i = 0; ok && i < 3; i++) { /* numbers, with '#' comments between them */
        int c;
        while ((c = fgetc(g)) == '#' || isspace(c))
            if (c == '#')
                while ((c = fgetc(g)) != EOF && c != '\n') {
                }
        ok = c != EOF && isdigit(c);
        for (; ok && isdigit(c); c = fgetc(g))
            head[i] = head[i] * 10 + (c - '0');
        // The digit loop has already read the one whitespace character that ends the number. After
        // maxval the pixels begin at once, and no more may be skipped, because a pixel byte can
        // have the value of a space.
        ok = ok && head[i] < 1000000 && isspace(c);
    }
    int w = head[0], h = head[1], maxval = head[2];
    // A maxval below 256 means one byte a pixel, which the row reads below rely on.
    ok = ok && w == input.columns && h == input.rows && maxval > 0 && maxval < 256;
    if (ok) {
        *out = makeWhitePage(w, h);
        std::vector<uint8_t> row((size_t)w);
        for (int y = 0; ok && y < h; y++) {
            ok = fread(row.data(), 1, row.size(), g) == row.size();
            // With maxval 255, a grey of 127 is ink (254 < 255) and 128 is not. Pixel x = 10 sets
            // mask 0x20 in byte 1 of its row.
            for (int x = 0; ok && x < w; x++)
                if (row[x] * 2 < maxval) out->row(y)[x >> 3] |= (uint8_t)(0x80 >> (x & 7));
        }
    }
    fclose(g);
    remove(in.c_str());
    remove(pgm.c_str());
    if (!ok) return *error = "potrace's rendering is not a page of the input's size", false;
    return true;
}

std::string vqFormatRecord(const VqRecord& r) {
    std::string s = std::to_string(r.code);
    char b[40];
    // The width sits in v[0] as an integer, but the vertices are doubles of any number, so their
    // count is written ahead of them.
    if ((r.code & 15) == 5) {
        snprintf(b, sizeof b, " %.10f %zu", r.v[0] / kUnit, r.points.size() / 2);
        s += b;
        for (double v : r.points) {
            // Seventeen significant digits are enough to read any double back unchanged.
            snprintf(b, sizeof b, " %.17g", v);
            s += b;
        }
        return s;
    }
    for (int i = 0; i < vqRecordValues(r.code); i++) {
        // Ten decimals hold every multiple of 1/1024 exactly, since 1/1024 is 0.0009765625.
        snprintf(b, sizeof b, " %.10f", r.v[i] / kUnit);
        s += b;
    }
    return s;
}

bool vqParseRecord(const std::string& line, VqRecord* r) {
    std::istringstream in(line);
    *r = VqRecord();
    if (!(in >> r->code)) return false;
    if ((r->code & 15) == 5) {
        double width;
        long count;
        // The test is written as a negated "less than" so that NaN fails too. The bound keeps
        // width * 1024 at 2.048e9, inside an int32_t, and count is checked before it sizes the
        // vector.
        if (!(in >> width >> count) || !(std::fabs(width) < 2e6) || count < 0 || count > 1 << 24)
            return false;
        r->v[0] = (int32_t)std::lround(width * kUnit);
        r->points.resize((size_t)count * 2);
        for (double& v : r->points)
            if (!(in >> v) || !std::isfinite(v)) return false;
        std::string rest;
        // Anything left on the line makes it invalid. After a false return *r may be partly filled
        // and should not be used.
        return !(in >> rest);
    }
    int n = vqRecordValues(r->code);
    if (!n) return false;
    for (int i = 0; i < n; i++) {
        double v;
        if (!(in >> v) || !(std::fabs(v) < 2e6)) return false;
        // Undoes the division in vqFormatRecord: 10.5009765625 * 1024 gives 10753 again.
        r->v[i] = (int32_t)std::lround(v * kUnit);
    }
    std::string rest;
    return !(in >> rest);
}
