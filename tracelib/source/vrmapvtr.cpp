/*
 * vrmapvtr.cpp - the map vectoriser.
 *
 *   vrMapVectorizer, vrMapVectorizerSetUp, vrMapFitPieces.
 *
 * Only the stretch's fitting and its records differ from the CAD vectoriser: the chain states,
 * junctions and the blob stage are the CAD vectoriser's own.  Merging is toward the first fit,
 * so a stretch that is nearly straight from its start comes out as one long vector and a
 * curve's point list keeps the corners where lines stopped fitting.
 */
#include <algorithm>

#include "vrfatal.h"
#include "vrmapvtr.h"
#include "vrstate.h"

// Fits the pieces of a stretch with straight lines, joins neighbours that share one line, and
// turns what is left into vector records or a single curve record. The set-up stores the two entry
// points, fitting and record making, as callbacks in the work structure, and all steps communicate
// through it. There fits[k] and segments[k] describe the same piece, so every merge updates both.
// Fitting must come first: it compacts the arrays and leaves its verdict in fits[0].curve, which
// record making reads.
static constexpr const char vrMapMemory[] = "vrMapVectorizer - Insufficient memory";

/* ---- fitting ---- */

static void vrTakeLine(VrSegmentFit* f, const regres& sums, const VrLineFit& line) {
    f->kind = VR_INTVEC;
    f->x = line.x;
    f->y = line.y;
    f->dx = line.dx;
    f->dy = line.dy;
    f->sums = sums;
}

/* The line of a + b with its error, read unsigned so that a failed fit is worst. */
static uint16_t vrJointLine(const regres& a, const regres& b, regres* sums, VrLineFit* line) {
    vrRegresAdd(&a, &b, sums);
    return static_cast<uint16_t>(vrRegresFitLine(sums, VR_FIT_ERROR, line));
}

static void vrWholeStretch(VrVectorizerWork* work) {
    VrSegmentFit* f = work->fits;
    int32_t m = work->segmentCount;
    regres whole;
    vrRegresClear(&whole);
    for (int32_t k = 0; k < m; k++)
        vrRegresAdd(&whole, &f[k].sums, &whole);
    VrLineFit line{};
    if (static_cast<uint16_t>(vrRegresFitLine(&whole, VR_FIT_ERROR, &line)) > VR_LINE_ERROR_MAX)
        return;
    vrTakeLine(&f[0], whole, line);
    work->segments[0].x2 = work->segments[m - 1].x2;
    work->segments[0].y2 = work->segments[m - 1].y2;
}

// Grows piece 0 by one neighbour at a time and stops at the first that does not fit. With four
// pieces where 0+1 fits but adding 2 fails, piece 1 gets kind 0 and piece 3 is not tried.
static void vrMergeForward(VrVectorizerWork* work) {
    VrSegmentFit* f = work->fits;
    for (int32_t j = 1; j < work->segmentCount; j++) {
        regres sums;
        VrLineFit line{};
        if (vrJointLine(f[0].sums, f[j].sums, &sums, &line) > VR_MAP_MERGE_ERROR_MAX) return;
        vrTakeLine(&f[0], sums, line);
        work->segments[0].x2 = work->segments[j].x2;
        work->segments[0].y2 = work->segments[j].y2;
        f[j].kind = 0;
    }
}

// Nearest lower index not yet absorbed. Index 0 is returned without a test because neither merge
// ever clears its kind; callers must pass i > 0.
static int32_t vrPreviousFit(const VrVectorizerWork* work, int32_t i) {
    for (i--; i > 0 && work->fits[i].kind == 0; i--) {
    }
    return i;
}

// Works from the last piece towards the first, each merge going into the lower index so that its
// start point stays valid and only the end point moves.
static void vrMergeBackward(VrVectorizerWork* work) {
    VrSegmentFit* f = work->fits;
    int32_t present = 0, last = 0;
    for (int32_t k = 0; k < work->segmentCount; k++)
        if (f[k].kind) present++, last = k;
    // With two pieces left, the forward pass has just failed on this very pair with the same sums,
    // so trying again could not succeed.
    if (present <= 2) return;
    for (int32_t L = last; L > 0;) {
        int32_t P = vrPreviousFit(work, L);
        regres sums;
        VrLineFit line{};
        if (vrJointLine(f[L].sums, f[P].sums, &sums, &line) > VR_MAP_MERGE_ERROR_MAX) return;
        vrTakeLine(&f[P], sums, line);
        work->segments[P].x2 = work->segments[L].x2;
        work->segments[P].y2 = work->segments[L].y2;
        f[L].kind = 0;
        L = P;
    }
}

// Closes the gaps left by absorbed pieces, in place and in order; n never passes k, so no unread
// entry is overwritten.
static void vrCompactFits(VrVectorizerWork* work) {
    int32_t n = 0;
    for (int32_t k = 0; k < work->segmentCount; k++)
        if (work->fits[k].kind) {
            work->fits[n] = work->fits[k];
            work->segments[n] = work->segments[k];
            n++;
        }
    work->segmentCount = n;
    // If nothing was merged, this writes one entry past the pieces, so segments needs room for
    // segmentCount + 1.
    work->segments[n].x1 = VR_LIST_END;
}

void vrMapFitPieces(VrVectorizerWork* work) {
    VrSegmentFit* f = work->fits;
    if (work->segmentCount < 1) return;
    f[0].curve = 0;
    for (int32_t k = 0; k < work->segmentCount; k++) {
        VrLineFit line{};
        // The fit's result is not checked: each piece becomes a VR_INTVEC here, which the merges
        // tell from 0, the mark of an absorbed piece.
        vrRegresFitLine(&f[k].sums, 0, &line);
        vrTakeLine(&f[k], f[k].sums, line);
    }
    vrWholeStretch(work);
    vrMergeForward(work);
    vrMergeBackward(work);
    vrCompactFits(work);
    if (work->segmentCount > 1) f[0].curve = 1;
}

static void vrMapFitStretch(VrVectorizerWork* work) {
    // The small branch bypasses vrMapFitPieces, and a 1 left here could make vrMapMakeRecords
    // build a curve.
    work->fits[0].curve = 0;
    if (work->small)
        vrCadMergeLines(work);
    else
        vrMapFitPieces(work);
}

/* ---- records ---- */

static uint16_t vrWeight(uint32_t n) {
    // Saturates instead of wrapping: 70000 points give 65535, not 4464.
    return static_cast<uint16_t>(std::min<uint32_t>(n, 65535));
}

/* An end vector of the curve over one fit, owned by the curve: from the curve to `end`. */
static VrRecord* vrEndVector(VrVectorizerWork* work, VrRecord* curve, const VrSegmentFit& f) {
    VrRecord* v = static_cast<VrRecord*>(vrWorkAlloc(work, sizeof(VrRecord), __LINE__));
    v->kind = static_cast<uint16_t>(VR_INTVEC << VR_KIND_TYPE_SHIFT);
    v->width = work->meanWidth;
    v->weight = vrWeight(f.sums.n);
    v->line.start = curve;
    v->line.piece.cx = f.x;
    v->line.piece.cy = f.y;
    v->line.piece.dir.dx = f.dx;
    v->line.piece.dir.dy = f.dy;
    return v;
}

static void vrEndVectorSums(VrVectorizerWork* work, VrRecord* v, const VrSegmentFit& f) {
    v->line.piece.acc = static_cast<regres*>(vrWorkAlloc(work, sizeof(regres), __LINE__));
    *v->line.piece.acc = f.sums;
}

/* Point n of the curve's list, blocks added as the list grows. */
static void vrCurvePoint(VrVectorizerWork* work, VrRecord* curve, VrPointBlock** last, int32_t n,
                         uint16_t x, uint16_t y) {
    // Callers must pass n as 0, 1, 2 and so on without gaps, since a new block is started only
    // when n reaches a multiple of the block size.
    if (n % VR_BLOCK_POINTS == 0) {
        auto* b = static_cast<VrPointBlock*>(vrWorkAlloc(work, sizeof(VrPointBlock), __LINE__));
        // The first block points back to the curve itself, later ones to the block before them.
        b->back = *last ? static_cast<void*>(*last) : static_cast<void*>(curve);
        (*last ? (*last)->next : curve->line.curve.points) = b;
        *last = b;
    }
    (*last)->xy[n % VR_BLOCK_POINTS][0] = x;
    (*last)->xy[n % VR_BLOCK_POINTS][1] = y;
}

/* One curve of fits k .. the stretch's end. */
static void vrMakeCurve(VrVectorizerWork* work, int32_t k) {
    const VrSegmentFit* f = work->fits;
    int32_t m = work->segmentCount;
    const VrSegment& first = work->segments[k];
    const VrSegment& last = work->segments[m - 1];
    VrRecord* c = static_cast<VrRecord*>(vrWorkAlloc(work, sizeof(VrRecord), __LINE__));
    // From here on the unfinished curve is reachable from work, and each block or end vector is
    // hung on it before the next one is allocated.
    work->pending = c;
    c->kind = static_cast<uint16_t>(VR_CURVE << VR_KIND_TYPE_SHIFT);
    c->width = work->meanWidth;
    uint32_t n = 0;
    for (int32_t i = k; i < m; i++)
        n += f[i].sums.n;
    c->weight = vrWeight(n);
    c->line.pix = VrPixelEnds{first.x1, first.y1, last.x2, last.y2};
    // One start point per fit plus the final end point: three fits give four points, numbered 0 to
    // 3.
    c->line.curve.count = static_cast<int16_t>(m - k + 1);
    c->line.curve.firstCount = static_cast<int32_t>(f[k].sums.n);
    c->line.curve.lastCount = static_cast<int32_t>(f[m - 1].sums.n);
    VrPointBlock* block = nullptr;
    for (int32_t i = k; i < m; i++)
        vrCurvePoint(work, c, &block, i - k, work->segments[i].x1, work->segments[i].y1);
    vrCurvePoint(work, c, &block, m - k, last.x2, last.y2);
    VrRecord* line1 = c->line.curve.line1 = vrEndVector(work, c, f[k]);
    // Ends are swapped because this vector runs outwards, from the curve back to the stretch's
    // start; line2 already runs outwards in stretch order.
    line1->line.pix = VrPixelEnds{first.x2, first.y2, first.x1, first.y1};
    vrEndVectorSums(work, line1, f[k]);
    VrRecord* line2 = c->line.curve.line2 = vrEndVector(work, c, f[m - 1]);
    line2->line.pix = VrPixelEnds{last.x1, last.y1, last.x2, last.y2};
    vrEndVectorSums(work, line2, f[m - 1]);
    vrAttachStart(work, c);
    vrAttachEnd(work, c, m, last.x2, last.y2);
    // The end vectors share the curve's junctions, so these copies must follow the two attach
    // calls.
    line1->line.end = c->line.start;
    line2->line.end = c->line.end;
    vrWorkAppend(work, c);
}

static void vrMapMakeRecords(VrVectorizerWork* work) {
    for (int32_t k = 0; k < work->segmentCount; k = vrNextFit(work, k)) {
        int32_t j = vrNextFit(work, k);
        // A curve needs at least one further fit, and it takes every fit up to the end, hence the
        // return straight after it.
        if (work->fits[k].curve && j < work->segmentCount) {
            vrMakeCurve(work, k);
            return;
        }
        vrCadMakeRecord(work, k, j);
    }
}

/* ---- the vectoriser ---- */

VrVectorizerWork* vrMapVectorizerSetUp(VrTrace* trace, const vrRecogParam* param) {
    VrVectorizerWork* work = vrVectorizerSetUp(trace, VR_SOURCE_MAPVTR, vrMapMemory);
    int32_t w = trace->xmax - trace->xmin, h = trace->ymax - trace->ymin;
    int32_t s = param->smallMax;
    // Both sides must be under the same limit, so in effect the larger side is compared with the
    // larger of smallMax and VR_MAP_SMALL; smallMax can raise the limit but not lower it.
    work->small = (w < s && h < s) || (w < VR_MAP_SMALL && h < VR_MAP_SMALL);
    // A small trace ignores the smoothing parameter; otherwise it is capped to fit 16 bits, so
    // 40000 becomes 32767.
    work->tolerance = work->small
                          ? VR_TOLERANCE_SMALL
                          : static_cast<int16_t>(std::min<int32_t>(param->smoothing, INT16_MAX));
    work->fitStretch = vrMapFitStretch;
    work->makeRecords = vrMapMakeRecords;
    work->closeArcs = 0;
    return work;
}

VrRecord* vrMapVectorizer(VrTrace* trace, const vrRecogParam* param) {
    // The set-up reads both arguments without a check, so nulls have to be turned away before it.
    if (!trace || !param) return nullptr;
    return vrVectorizerRun(vrMapVectorizerSetUp(trace, param));
}
