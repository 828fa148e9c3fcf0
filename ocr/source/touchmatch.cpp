/*
 * touchmatch.cpp - column features and the one-pass matching of touching characters.
 *
 *   refMakeFeatures, refFreeFeatures, refMatchTouching, refMatchSequence
 *
 * An image of width W and height H is sampled at round(W / H * 16 + 2) evenly spaced
 * columns (at most 100), so a character gets about 16 frames per height of width whatever
 * its size.  Each frame holds six features scaled to the image's lowest ink, so that the
 * same shape drawn larger gives the same sequence.
 *
 * The matching explains the probe's frames as a chain of references in one pass: for every
 * probe frame and every reference frame it keeps the cheapest cost of having reached that
 * reference frame, and the probe frame after which that occurrence of the reference began
 * (its start mark).  A reference may begin anew after the cheapest reference end of the
 * previous frame, at the transition penalty; steps that advance only one of the two
 * sequences pay the off-diagonal weight.  Only the previous and the current probe frame are
 * kept; for every probe frame the start mark of its best reference end is recorded, and the
 * cuts are read back along those marks from the last frame.
 */
#include "touchpriv.h"

#include "heap/privheap.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double REF_FRAMES_PER_HEIGHT = 16;
constexpr double REF_SLOPE_STEP = 0.25;
constexpr double REF_STEEP_SHARE = 0.25; /* of the height: a jump that sets the slope alone */
constexpr double REF_FLAT = 0.0001;
constexpr int REF_NO_INK_DISTANCE = 32000;
constexpr double REF_DIAGONAL_LIMIT = 1e20;
constexpr int REF_MAX_ENDS = REF_MAX_CUTS - 1;

double refRound(double v) {
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

/* Ink of one image column: the topmost and bottommost black rows (0 without ink), the
 * number of black pixels and the distance of the nearest ink from the middle row between
 * the edges.  Columns beyond the width are white. */
struct RefColumn {
    int top, bottom, ink;
    double md;
};

RefColumn refScanColumn(const CharImage* image, int col) {
    RefColumn c = {0, 0, 0, 0.5};
    if (col >= image->width) return c;
    const uint8_t* px = image->pixels + (size_t)col * REF_IMAGE_ROWS;
    int top = -1;
    for (int r = 0; r < image->height; r++)
        if (px[r]) {
            if (top < 0) top = r;
            c.bottom = r;
            c.ink++;
        }
    if (top < 0) return c;
    c.top = top;
    int middle = (int)refRound((c.bottom + c.top) / 2.0);
    int nearest = REF_NO_INK_DISTANCE;
    for (int r = c.top; r <= c.bottom; r++)
        if (px[r] && std::abs(r - middle) < nearest) nearest = std::abs(r - middle);
    int span = std::abs(c.top - c.bottom);
    c.md = span > 0.5 ? 2.0 * nearest / span : 0.5;
    return c;
}

/* The slope of an edge at frame i: a quarter for each neighbour it rises or falls to, or
 * all the way when its neighbours differ by more than a quarter of the height. */
double refSlope(const int* edge, int i, int count, int height) {
    double a = 0, b = 0;
    if (i > 0)
        a = edge[i] > edge[i - 1] ? REF_SLOPE_STEP : edge[i] < edge[i - 1] ? -REF_SLOPE_STEP : 0;
    if (i < count - 1)
        b = edge[i] < edge[i + 1] ? REF_SLOPE_STEP : edge[i] > edge[i + 1] ? -REF_SLOPE_STEP : 0;
    double slope = a + b + 0.5;
    if (i > 0 && i < count - 1) {
        double q = height * REF_STEEP_SHARE;
        if (edge[i + 1] - edge[i - 1] > q) return 1;
        if (edge[i - 1] - edge[i + 1] > q) return 0;
    }
    return slope;
}

/* Fills the frames of p from the image's columns. */
void refFillFrames(const CharImage* image, RefPattern* p) {
    int top[REF_MAX_FRAMES], bottom[REF_MAX_FRAMES];
    RefColumn cols[REF_MAX_FRAMES];
    int dmax = 0;
    for (int i = 0; i < p->count; i++) {
        cols[i] = refScanColumn(image, (int)refRound(i * p->stepsize));
        top[i] = cols[i].top;
        bottom[i] = cols[i].bottom;
        if (bottom[i] > dmax) dmax = bottom[i];
    }
    double depth = dmax + 1.0;
    for (int i = 0; i < p->count; i++) {
        RefFrame& f = p->frames[i];
        f.ls = refSlope(bottom, i, p->count, image->height);
        f.us = refSlope(top, i, p->count, image->height);
        f.md = cols[i].md;
        f.max = 1 - top[i] / depth;
        f.min = 1 - (bottom[i] + 1) / depth;
        if (f.max - f.min < REF_FLAT || cols[i].ink < REF_FLAT) {
            f.rho = 0, f.max = 0, f.min = 1, f.md = 0.5;
        } else {
            f.rho = cols[i].ink / ((f.max - f.min) * depth);
        }
    }
}

double refLocalDistance(const RefFrame& a, const RefFrame& b) {
    double d0 = a.min - b.min, d1 = a.max - b.max, d2 = a.rho - b.rho;
    double d3 = a.ls - b.ls, d4 = a.us - b.us, d5 = a.md - b.md;
    return d0 * d0 + d1 * d1 + d2 * d2 + d3 * d3 + d4 * d4 + d5 * d5;
}

/* Costs are kept in single precision; a cost beyond its range stays at the largest. */
float refCost(double v) {
    return v > FLT_MAX ? FLT_MAX : v < -FLT_MAX ? -FLT_MAX : (float)v;
}

/* Costs and start marks of every reference frame, for the previous and the current probe
 * frame, and the start mark of the best reference end of every probe frame. */
struct RefTables {
    float cost[2][REF_MAX_PATTERNS][REF_MAX_FRAMES];
    int16_t mark[2][REF_MAX_PATTERNS][REF_MAX_FRAMES];
    int16_t endMark[REF_MAX_FRAMES];
};

/* The frames of all references one after another, feature by feature, and the local
 * distance of each to the probe frame at hand: one straight run over all of them. */
struct RefColumns {
    int total;
    int first[REF_MAX_PATTERNS]; /* of each reference */
    double min[REF_MAX_PATTERNS * REF_MAX_FRAMES], max[REF_MAX_PATTERNS * REF_MAX_FRAMES],
        rho[REF_MAX_PATTERNS * REF_MAX_FRAMES], ls[REF_MAX_PATTERNS * REF_MAX_FRAMES],
        us[REF_MAX_PATTERNS * REF_MAX_FRAMES], md[REF_MAX_PATTERNS * REF_MAX_FRAMES];
    double d[REF_MAX_PATTERNS * REF_MAX_FRAMES];
};

void refLayColumns(RefPattern* const* refs, int numRefs, RefColumns* c) {
    int n = 0;
    for (int k = 0; k < numRefs; k++) {
        c->first[k] = n;
        for (int m = 0; m < refs[k]->count; m++, n++) {
            const RefFrame& f = refs[k]->frames[m];
            c->min[n] = f.min, c->max[n] = f.max, c->rho[n] = f.rho;
            c->ls[n] = f.ls, c->us[n] = f.us, c->md[n] = f.md;
        }
    }
    c->total = n;
}

/* refLocalDistance of the probe frame a to every laid frame, the same sums in the same
 * order. */
__attribute__((target_clones("avx2", "default"))) void refDistances(const RefFrame& a,
                                                                    RefColumns* c) {
    for (int n = 0; n < c->total; n++) {
        const double d0 = a.min - c->min[n], d1 = a.max - c->max[n], d2 = a.rho - c->rho[n];
        const double d3 = a.ls - c->ls[n], d4 = a.us - c->us[n], d5 = a.md - c->md[n];
        c->d[n] = d0 * d0 + d1 * d1 + d2 * d2 + d3 * d3 + d4 * d4 + d5 * d5;
    }
}

/* The lowest end cost of probe frame slot s (the first reference on ties), and its mark. */
double refBestEnd(const RefTables& t, int s, RefPattern* const* refs, int numRefs, int16_t* mark) {
    int best = 0;
    for (int k = 1; k < numRefs; k++)
        if (t.cost[s][k][refs[k]->count - 1] < t.cost[s][best][refs[best]->count - 1]) best = k;
    *mark = t.mark[s][best][refs[best]->count - 1];
    return t.cost[s][best][refs[best]->count - 1];
}

void refFirstProbeFrame(RefTables& t, const RefFrame& p, RefPattern* const* refs, int numRefs) {
    for (int k = 0; k < numRefs; k++) {
        double sum = 0;
        for (int m = 0; m < refs[k]->count; m++) {
            sum += refLocalDistance(p, refs[k]->frames[m]);
            t.cost[0][k][m] = refCost(sum);
            t.mark[0][k][m] = -1;
        }
    }
}

/* Probe frame j (slot cur) from frame j - 1 (slot prev) for reference k, given the cost of
 * beginning it anew and the local distances of the probe frame to the reference's frames. */
void refNextProbeFrame(RefTables& t, int j, const double* dist, const RefPattern* ref, int k,
                       double restart, double weight) {
    int prev = (j - 1) & 1, cur = j & 1;
    const float* pc = t.cost[prev][k];
    const int16_t* pm = t.mark[prev][k];
    float* cc = t.cost[cur][k];
    int16_t* cm = t.mark[cur][k];
    double d = dist[0];
    if (pc[0] > restart) {
        cc[0] = refCost(d + restart);
        cm[0] = (int16_t)(j - 1);
    } else {
        cc[0] = refCost(d + pc[0]);
        cm[0] = pm[0];
    }
    /* the cost and mark of the frame before, carried along rather than read back */
    float last = cc[0];
    int16_t lastMark = cm[0];
    for (int m = 1; m < ref->count; m++) {
        d = dist[m];
        double diagonal = d + pc[m - 1];
        double probeOnly = weight * d + pc[m];
        double refOnly = weight * d + last;
        double best = probeOnly;
        int16_t mark = pm[m];
        if (diagonal < REF_DIAGONAL_LIMIT && diagonal <= probeOnly)
            best = diagonal, mark = pm[m - 1];
        if (refOnly < best) best = refOnly, mark = lastMark;
        cc[m] = last = refCost(best);
        cm[m] = lastMark = mark;
    }
}

} // namespace

RefPattern* refMakeFeatures(const CharImage* image) {
    if (!image || image->width < 1 || image->width > REF_IMAGE_COLS || image->height < 1 ||
        image->height > REF_IMAGE_ROWS)
        return nullptr;
    double frames = refRound((double)image->width / image->height * REF_FRAMES_PER_HEIGHT + 2);
    int count = frames > (double)REF_MAX_FRAMES ? (int)REF_MAX_FRAMES : (int)frames;
    RefPattern* p =
        static_cast<RefPattern*>(memAlloc(sizeof(RefPattern) + sizeof(RefFrame) * (size_t)count));
    if (!p) return nullptr;
    p->frames = reinterpret_cast<RefFrame*>(p + 1);
    p->count = count;
    p->stepsize = (double)image->width / count;
    std::memset(p->className, 0, sizeof p->className);
    for (int i = 0; i < REF_CLASS_BYTES - 1 && image->className[i]; i++)
        p->className[i] = image->className[i];
    refFillFrames(image, p);
    return p;
}

void refFreeFeatures(RefPattern* pattern) {
    memFree(pattern);
}

int refMatchSequence(const RefPattern* probe, RefPattern* const* refs, int numRefs, double penalty,
                     double weight, int* cuts) {
    static_assert(sizeof(RefTables) < 64 * 1024, "the matching tables live on the stack");
    RefTables t;
    if (numRefs > REF_MAX_PATTERNS) numRefs = REF_MAX_PATTERNS;
    static thread_local RefColumns columns; /* 280 kB: kept off the stack */
    refLayColumns(refs, numRefs, &columns);
    refFirstProbeFrame(t, probe->frames[0], refs, numRefs);
    refBestEnd(t, 0, refs, numRefs, &t.endMark[0]);
    for (int j = 1; j < probe->count; j++) {
        int16_t unused;
        double restart = refBestEnd(t, (j - 1) & 1, refs, numRefs, &unused) + penalty;
        refDistances(probe->frames[j], &columns);
        for (int k = 0; k < numRefs; k++)
            refNextProbeFrame(t, j, columns.d + columns.first[k], refs[k], k, restart, weight);
        refBestEnd(t, j & 1, refs, numRefs, &t.endMark[j]);
    }
    int ends[REF_MAX_ENDS];
    int numEnds = 0;
    for (int c = probe->count - 1; c >= 0; c = t.endMark[c]) {
        int column = (int)refRound(probe->stepsize * c + probe->stepsize / 2);
        ends[numEnds < REF_MAX_ENDS ? numEnds++ : REF_MAX_ENDS - 1] = column;
    }
    cuts[0] = 0;
    for (int i = 0; i < numEnds; i++)
        cuts[1 + i] = ends[numEnds - 1 - i];
    return numEnds + 1;
}

int refMatchTouching(const CharImage* probe, int* numCuts, int* cuts) {
    if (!numCuts || !cuts) return 1;
    RefPattern* p = refState.count > 0 ? refMakeFeatures(probe) : nullptr;
    if (!p) {
        cuts[0] = 0;
        *numCuts = 1;
        return 1;
    }
    *numCuts =
        refMatchSequence(p, refState.list, refState.count, refState.penalty, refState.weight, cuts);
    refFreeFeatures(p);
    return 1;
}
