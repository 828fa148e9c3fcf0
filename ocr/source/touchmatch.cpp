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
 * cuts are read back along those marks from the last frame.  The references are matched four
 * side by side, each in its own lane of one vector step.
 */
#include "touchpriv.h"

#include "heap/privheap.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <immintrin.h>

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

/* The references are matched REF_LANES side by side: the same steps on each, one lane a
 * reference, as the recurrence runs along each reference's frames and never across them. */
constexpr int REF_LANES = 4;
constexpr int REF_SLOTS = (REF_MAX_PATTERNS + REF_LANES - 1) / REF_LANES * REF_LANES;
typedef double RefLanes __attribute__((vector_size(REF_LANES * sizeof(double))));
typedef float RefLanesF __attribute__((vector_size(REF_LANES * sizeof(float))));

/* Costs are kept in single precision, a cost beyond its range at the largest: each lane of v
 * so rounded, and widened again (exactly).  The lanes pass by reference, whatever vector
 * steps the caller is compiled for. */
template <bool wide> void refCost(RefLanes& v);

template <> void refCost<false>(RefLanes& v) {
    const RefLanes most = RefLanes{} + FLT_MAX;
    v = v > most ? most : v;
    v = v < -most ? -most : v;
    v = __builtin_convertvector(__builtin_convertvector(v, RefLanesF), RefLanes);
}

/* The same in wide steps: the vector minimum and maximum keep the second operand where a
 * lane compares false, so a NaN stays as above. */
__attribute__((target("avx2"))) void refCostAvx2(RefLanes& v) {
    const __m256d most = _mm256_set1_pd(FLT_MAX);
    __m256d w = _mm256_min_pd(most, __m256d(v));
    w = _mm256_max_pd(_mm256_set1_pd(-FLT_MAX), w);
    v = RefLanes(_mm256_cvtps_pd(_mm256_cvtpd_ps(w)));
}

template <> void refCost<true>(RefLanes& v) {
    refCostAvx2(v);
}

/* Costs (single-precision values) and start marks of every reference frame of every
 * reference, for the previous and the current probe frame, at [slot][frame][reference]; and
 * the start mark of the best reference end of every probe frame. */
struct RefTables {
    alignas(32) double cost[2][REF_MAX_FRAMES][REF_SLOTS];
    alignas(32) double mark[2][REF_MAX_FRAMES][REF_SLOTS];
    int16_t endMark[REF_MAX_FRAMES];
};

/* The frames of all references feature by feature, and the local distance of each to the
 * probe frame at hand: one straight run over all.  The references take the lanes shortest
 * first, so that the references of a lane group are alike in length; frame m of the
 * reference in lane l lies at first[l - l % REF_LANES] + m * REF_LANES + l % REF_LANES
 * (frames a reference lacks, and lanes beyond the references, hold 0). */
struct RefColumns {
    int total, lanes;
    int ref[REF_SLOTS];     /* the reference in each lane */
    int lane[REF_SLOTS];    /* the lane of each reference */
    int count[REF_SLOTS];   /* of each lane's reference, 0 beyond them */
    int longest[REF_SLOTS]; /* of each lane group's references, at its first lane */
    int first[REF_SLOTS];   /* of each lane group, at its first lane */
    int end[REF_SLOTS];     /* of each reference, its last frame's place in a slot's table */
    alignas(32) double min[REF_MAX_FRAMES * REF_SLOTS], max[REF_MAX_FRAMES * REF_SLOTS],
        rho[REF_MAX_FRAMES * REF_SLOTS], ls[REF_MAX_FRAMES * REF_SLOTS],
        us[REF_MAX_FRAMES * REF_SLOTS], md[REF_MAX_FRAMES * REF_SLOTS];
    alignas(32) double d[REF_MAX_FRAMES * REF_SLOTS];
};

void refLayColumns(RefPattern* const* refs, int numRefs, RefColumns* c) {
    c->lanes = (numRefs + REF_LANES - 1) / REF_LANES * REF_LANES;
    for (int l = 0; l < numRefs; l++)
        c->ref[l] = l;
    std::stable_sort(c->ref, c->ref + numRefs,
                     [&](int a, int b) { return refs[a]->count < refs[b]->count; });
    for (int l = 0; l < c->lanes; l++) {
        c->count[l] = l < numRefs ? refs[c->ref[l]]->count : 0;
        if (l < numRefs) c->lane[c->ref[l]] = l;
    }
    for (int k = 0; k < numRefs; k++)
        c->end[k] = (c->count[c->lane[k]] - 1) * REF_SLOTS + c->lane[k];
    int n = 0;
    for (int k = 0; k < c->lanes; k += REF_LANES) {
        c->first[k] = n;
        c->longest[k] = 0;
        for (int l = k; l < k + REF_LANES; l++)
            if (c->count[l] > c->longest[k]) c->longest[k] = c->count[l];
        for (int m = 0; m < c->longest[k]; m++)
            for (int l = k; l < k + REF_LANES; l++, n++) {
                const RefFrame f = m < c->count[l] ? refs[c->ref[l]]->frames[m] : RefFrame{};
                c->min[n] = f.min, c->max[n] = f.max, c->rho[n] = f.rho;
                c->ls[n] = f.ls, c->us[n] = f.us, c->md[n] = f.md;
            }
    }
    c->total = n;
}

/* The local distance of the probe frame a to every laid frame: the squared differences of
 * the six features summed in their order. */
__attribute__((target_clones("avx2", "default"))) void refDistances(const RefFrame& a,
                                                                    RefColumns* c) {
    for (int n = 0; n < c->total; n++) {
        const double d0 = a.min - c->min[n], d1 = a.max - c->max[n], d2 = a.rho - c->rho[n];
        const double d3 = a.ls - c->ls[n], d4 = a.us - c->us[n], d5 = a.md - c->md[n];
        c->d[n] = d0 * d0 + d1 * d1 + d2 * d2 + d3 * d3 + d4 * d4 + d5 * d5;
    }
}

void refLoad(RefLanes& v, const double* at) {
    std::memcpy(&v, at, sizeof v);
}

void refStore(double* at, const RefLanes& v) {
    std::memcpy(at, &v, sizeof v);
}

/* The lowest end cost of probe frame slot s (the first reference on ties), and its mark. */
double refBestEnd(const RefTables& t, int s, const RefColumns& c, int numRefs, int16_t* mark) {
    const double* cost = &t.cost[s][0][0];
    int best = 0;
    double least = cost[c.end[0]];
    for (int k = 1; k < numRefs; k++)
        if (cost[c.end[k]] < least) best = k, least = cost[c.end[k]];
    *mark = int16_t((&t.mark[s][0][0])[c.end[best]]);
    return least;
}

/* The first probe frame: each reference's frames reached along it alone, from its start. */
template <bool wide> void refFirstProbeFrame(RefTables& t, const RefColumns& c) {
    for (int k = 0; k < c.lanes; k += REF_LANES) {
        RefLanes sum = {}, d, cost;
        const RefLanes none = RefLanes{} - 1;
        for (int m = 0; m < c.longest[k]; m++) {
            refLoad(d, c.d + c.first[k] + m * REF_LANES);
            cost = sum += d;
            refCost<wide>(cost);
            refStore(&t.cost[0][m][k], cost);
            refStore(&t.mark[0][m][k], none);
        }
    }
}

/* Probe frame j (slot cur) from frame j - 1 (slot prev) for every reference, given the cost
 * of beginning one anew and the local distances of the probe frame to the references'
 * frames. */
template <bool wide>
void refNextProbeFrame(RefTables& t, int j, const RefColumns& c, double restart, double weight) {
    const int prev = (j - 1) & 1, cur = j & 1;
    const RefLanes anewMark = RefLanes{} + double(j - 1), limit = RefLanes{} + REF_DIAGONAL_LIMIT;
    for (int k = 0; k < c.lanes; k += REF_LANES) {
        RefLanes d, pc, pcBefore, pm, pmBefore;
        const double* dist = c.d + c.first[k];
        refLoad(d, dist);
        refLoad(pc, &t.cost[prev][0][k]);
        refLoad(pm, &t.mark[prev][0][k]);
        const auto anew = pc > restart;
        /* the cost and mark of the frame before, carried along rather than read back */
        RefLanes last = anew ? d + restart : d + pc;
        refCost<wide>(last);
        RefLanes lastMark = anew ? anewMark : pm;
        refStore(&t.cost[cur][0][k], last);
        refStore(&t.mark[cur][0][k], lastMark);
        for (int m = 1; m < c.longest[k]; m++) {
            pcBefore = pc, pmBefore = pm;
            refLoad(d, dist + m * REF_LANES);
            refLoad(pc, &t.cost[prev][m][k]);
            refLoad(pm, &t.mark[prev][m][k]);
            const RefLanes diagonal = d + pcBefore;
            const RefLanes probeOnly = weight * d + pc;
            const RefLanes refOnly = weight * d + last;
            const auto down = diagonal < limit && diagonal <= probeOnly;
            RefLanes best = down ? diagonal : probeOnly;
            RefLanes mark = down ? pmBefore : pm;
            const auto along = refOnly < best;
            best = along ? refOnly : best;
            mark = along ? lastMark : mark;
            refCost<wide>(best);
            last = best, lastMark = mark;
            refStore(&t.cost[cur][m][k], last);
            refStore(&t.mark[cur][m][k], mark);
        }
    }
}

/* The two frame steps in the widest vector steps the machine has. */
__attribute__((target("avx2"), flatten)) void refFirstProbeFrameAvx2(RefTables& t,
                                                                     const RefColumns& c) {
    refFirstProbeFrame<true>(t, c);
}

__attribute__((target("avx2"), flatten)) void
refNextProbeFrameAvx2(RefTables& t, int j, const RefColumns& c, double restart, double weight) {
    refNextProbeFrame<true>(t, j, c, restart, weight);
}

const bool refHaveAvx2 = __builtin_cpu_supports("avx2") != 0;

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
    if (numRefs > REF_MAX_PATTERNS) numRefs = REF_MAX_PATTERNS;
    /* 470 kB together: kept off the stack */
    static thread_local RefTables t;
    static thread_local RefColumns columns;
    refLayColumns(refs, numRefs, &columns);
    refDistances(probe->frames[0], &columns);
    if (refHaveAvx2)
        refFirstProbeFrameAvx2(t, columns);
    else
        refFirstProbeFrame<false>(t, columns);
    /* the best end of each probe frame, which the next one begins anew after */
    double end = refBestEnd(t, 0, columns, numRefs, &t.endMark[0]);
    for (int j = 1; j < probe->count; j++) {
        double restart = end + penalty;
        refDistances(probe->frames[j], &columns);
        if (refHaveAvx2)
            refNextProbeFrameAvx2(t, j, columns, restart, weight);
        else
            refNextProbeFrame<false>(t, j, columns, restart, weight);
        end = refBestEnd(t, j & 1, columns, numRefs, &t.endMark[j]);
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
