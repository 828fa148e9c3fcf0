/*
 * spreadprofile.cpp - cross-section profiles of a candidate's strips, their classification
 * and the propagation of crease bands across junctions.
 *
 *   spreadEvaluate, spreadStrip, spreadClassify, spreadPropagate.
 *
 * Every strip is cut across at samples a tenth of an inch apart, centred on the strip; each
 * cross-section is read as one row of runs (the picture for a vertical strip, the transposed
 * picture for a horizontal one) into the spread's run buffer.  The widths make a histogram
 * whose highest smoothed peak is the band width.  A strip near a side of the content box and
 * long enough is then judged from its samples: a crease band (1) is wide or uneven, a straight
 * band (3) has steady edges, a hollow one (2) is mostly gaps, and a band that stops short of
 * the content's ends is rejected (16).  Junctions then carry the verdict of a wide band to the
 * narrow strips at its ends, and reject narrow bands that only meet narrow ones.
 */
#include <algorithm>
#include <cstdlib>

#include "spreadpriv.h"

namespace {

constexpr int32_t profileSmallAcross = 150; /* below it tolerances are 2 pixels */
constexpr int32_t profileTolerance = 2;
constexpr int32_t profileToleranceDiv = 50;
constexpr int32_t profileMinSolid = 7;
constexpr int32_t profileRejectWidth = 20;
constexpr int32_t profileMaxStrips = 10; /* beyond it narrow bands do not count */
constexpr int32_t profileMaxTolerance = 1 << 24;

bool isHorizontal(const CreaseCandidate* c, int32_t n) {
    return n < c->horizontalCount;
}

/* Extents along (a..b) and across (c..d) of strip n. */
struct Extent {
    int32_t a, b, c, d;
};

Extent extentOf(const CreaseCandidate* cand, const CreaseStrip* s, int32_t n) {
    if (isHorizontal(cand, n)) return {s->x0, s->x1, s->y0, s->y1};
    return {s->y0, s->y1, s->x0, s->x1};
}

int16_t clamp16(int64_t v) {
    return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

/* One cross-section from the runs read into the buffer. */
void readSample(const sline* runs, int16_t mark, StripSample* out) {
    out->start = out->end = -1;
    int64_t gaps = 0;
    for (const sline* r = runs; r[0] != SLINE_END; r += 2) {
        if (out->start < 0)
            out->start = r[0];
        else
            gaps += r[0] - out->end;
        out->end = r[1];
    }
    out->width = clamp16(int64_t(mark) * (int64_t(out->end) - out->start + 1));
    out->gaps = clamp16(gaps);
}

/* Positions, marks and cross-sections of strip n with the width histogram h (at least
 * d - c + 2 entries) and its three peaks; s is the smoothing scratch. */
void profileStrip(const ScPage* page, CreaseCandidate* cand, CreaseStrip* strip, int32_t n,
                  int32_t* h, int32_t* scratch) {
    const Extent e = extentOf(cand, strip, n);
    const int32_t step = cand->sampleStep, across = e.d - e.c;
    int32_t k = std::min((e.b - e.a - step) / step, cand->sampleCapacity);
    if (k % 2 == 0) k--;
    strip->sampleCount = std::max(k, 0);
    std::fill(h, h + across + 2, 0);
    if (k > 0) {
        const int32_t g = (e.b - e.a) / (k + 1);
        const int32_t first = (e.a + e.b - 1) / 2 - g * (k / 2);
        for (int32_t i = 0; i < k; i++)
            strip->samples[i].position = first + i * g;
    }
    const TPicture* p = isHorizontal(cand, n) ? cand->transposed : cand->picture;
    for (int32_t i = 0; i < strip->sampleCount; i++) {
        StripSample* smp = &strip->samples[i];
        int16_t mark = 1;
        for (const StripJunction* j = cand->junctions; j; j = j->next) {
            int32_t other = isHorizontal(cand, n) ? (j->horizontal == n ? j->vertical : -1)
                                                  : (j->vertical == n ? j->horizontal : -1);
            const CreaseStrip* o = other < 0 ? nullptr : spreadStrip(cand, other);
            if (!o) continue;
            int32_t lo = isHorizontal(cand, n) ? o->x0 : o->y0;
            int32_t hi = isHorizontal(cand, n) ? o->x1 : o->y1;
            if (smp->position >= lo && smp->position <= hi) mark = -1;
        }
        if (across > 0)
            ReadSlineTPicture(p, uint32_t(smp->position), page->spread->runs, uint32_t(e.c),
                              uint32_t(e.d - 1), nullptr);
        else
            page->spread->runs[0] = page->spread->runs[1] = SLINE_END;
        readSample(page->spread->runs, mark, smp);
        if (smp->width > 0) h[smp->width]++;
    }
    const int32_t q = across < profileSmallAcross ? 2 : across / profileToleranceDiv;
    scSmoothMarkPeaks(h, scratch, across, q - 1);
    for (auto& peak : strip->peaks)
        peak[0] = scTakeTopPeak(h, across, &peak[1]);
    strip->bandWidth = strip->peaks[0][0];
    strip->length = e.b - e.a;
}

/* Profiles every strip in number order; false when a histogram cannot be had. */
bool profileAll(ScPage* page, CreaseCandidate* cand) {
    int32_t n = 0;
    for (CreaseStrip* s = cand->strips; s; s = s->next, n++) {
        const Extent e = extentOf(cand, s, n);
        const int32_t across = e.d - e.c;
        int32_t *h = page->work[0], *scratch = page->work[1];
        if (across > page->dpi || !h || !scratch) {
            /* own arrays, in rastHeap like every record here */
            h = spreadNew<int32_t>(2 * uint64_t(across) + 2);
            scratch = spreadNew<int32_t>(2 * uint64_t(across) + 2);
            if (!h || !scratch) {
                if (h) heapFree(rastHeap, h);
                if (scratch) heapFree(rastHeap, scratch);
                return false;
            }
            profileStrip(page, cand, s, n, h, scratch);
            heapFree(rastHeap, h);
            heapFree(rastHeap, scratch);
        } else {
            profileStrip(page, cand, s, n, h, scratch);
        }
    }
    return true;
}

int32_t toleranceOf(int32_t v) {
    return v < profileSmallAcross ? profileTolerance : v / profileToleranceDiv;
}

/* The crease width limit W of the page (process-wide, kept in the library's state). */
int32_t widthLimit(const ScPage* page) {
    const int32_t dpi = page->dpi;
    int32_t w = dpi < 320 ? 15 : dpi / 20;
    const int64_t shorter = std::min(page->width, page->height);
    const int64_t longer = std::max(page->width, page->height);
    if (shorter < 7 * int64_t(dpi) || longer < 9 * int64_t(dpi)) w *= 2;
    return w;
}

/* Step c: wide, or uneven about a middling width. */
bool isCrease(const CreaseStrip* s, int32_t limit) {
    const int32_t w1 = s->bandWidth;
    if (w1 > limit) return true;
    if (w1 <= limit / 2) return false;
    const int32_t r = w1 < 15 ? 2 : w1 / 5;
    int32_t score = 0;
    for (int32_t i = 0; i < s->sampleCount; i++) {
        const StripSample& smp = s->samples[i];
        if (smp.width <= 0) continue;
        int32_t diff = std::abs(smp.width - w1);
        if (diff > r) score += diff > 2 * w1 ? -1 : 1;
    }
    return score > 0;
}

/* Step d: a crease band whose edges run straight is a straight band (3), or a hollow one (2). */
int32_t straightState(const CreaseStrip* s, int32_t dpi, int32_t largest) {
    const StripSample* smp = s->samples;
    const int32_t k = s->sampleCount, w1 = s->bandWidth;
    int32_t pos[4], npos = 0, positive = 0;
    for (int32_t i = 0; i < k; i++)
        positive += smp[i].width > 0;
    for (int32_t i = 0, seen = 0; i < k; i++) {
        if (smp[i].width <= 0) continue;
        if (seen < 2 || seen >= positive - 2) pos[npos++] = i;
        seen++;
    }
    if (npos < 4) return STRIP_CREASE;
    const int32_t r = toleranceOf(w1);
    const int32_t w0 = smp[pos[0]].width;
    if (w0 < dpi / 12 || largest - w0 > r) return STRIP_CREASE;
    for (int32_t i = 1; i < 4; i++)
        if (std::abs(smp[pos[i]].width - w0) > r) return STRIP_CREASE;
    int32_t empty = 0, startShifts = 0, endShifts = 0;
    for (int32_t i = 1; i < k; i++) {
        if (smp[i].width < 1) empty++;
        if (w0 - smp[i].width <= r) continue;
        startShifts += std::abs(smp[i].start - smp[i - 1].start) > r;
        endShifts += std::abs(smp[i].end - smp[i - 1].end) > r;
    }
    if (empty || (startShifts && endShifts)) return STRIP_CREASE;
    int32_t hollow = 0;
    for (int32_t i = 1; i < k - 1; i++)
        hollow += smp[i].width > 0 && smp[i].gaps >= (smp[i].width >> 2);
    if (std::max(startShifts, endShifts) < k / 2 && hollow > 2) return STRIP_HOLLOW;
    return STRIP_STRAIGHT;
}

/* Step e: the near and far cross-sections from representative samples. */
void crossSections(CreaseCandidate* cand, CreaseStrip* s, int32_t n, int32_t r) {
    const StripSample* smp = s->samples;
    const int32_t k = s->sampleCount, w1 = s->bandWidth;
    int32_t first = -1;
    for (int32_t rr = std::max(r, 1); first < 0 && rr <= profileMaxTolerance; rr *= 2)
        for (int32_t i = 0; i < k && first < 0; i++)
            if (smp[i].width > 0 && std::abs(smp[i].width - w1) <= rr) first = i;
    if (first < 0) return;
    int32_t last = first;
    for (int32_t i = first + 1; i < k; i++)
        if (smp[i].width > 0 && std::abs(smp[i].width - w1) <= r) last = i;
    const int32_t p0 = smp[0].position, p1 = smp[k - 1].position;
    if (isHorizontal(cand, n)) {
        s->nearX0 = s->nearX1 = p0, s->nearY0 = smp[first].start, s->nearY1 = smp[first].end;
        s->farX0 = s->farX1 = p1, s->farY0 = smp[last].start, s->farY1 = smp[last].end;
    } else {
        s->nearY0 = s->nearY1 = p0, s->nearX0 = smp[first].start, s->nearX1 = smp[first].end;
        s->farY0 = s->farY1 = p1, s->farX0 = smp[last].start, s->farX1 = smp[last].end;
    }
}

/* Step f: position class and band offset. */
void positionClass(const ScPage* page, CreaseCandidate* cand, CreaseStrip* s, int32_t n) {
    const bool horizontal = isHorizontal(cand, n);
    const int32_t top = horizontal ? std::min(s->nearY0, s->farY0) : std::min(s->nearX0, s->farX0);
    const int32_t bottom =
        horizontal ? std::max(s->nearY1, s->farY1) : std::max(s->nearX1, s->farX1);
    const int32_t lo = horizontal ? s->y0 : s->x0, hi = horizontal ? s->y1 : s->x1;
    const int32_t centre = (top + bottom) / 2;
    const int32_t third = (horizontal ? page->height : page->width) / 3;
    int32_t cls = centre / third, kind = cls;
    if (!horizontal) cls += 3;
    s->bandOffset = kind == 0   ? top - lo
                    : kind == 1 ? std::abs(centre - (lo + 1 + hi) / 2)
                                : hi - bottom;
    s->positionClass = cls > 9 ? 0 : cls;
}

/* Step g: a band that stops short of the content's ends. */
bool isRejected(const ScPage* page, const CreaseCandidate* cand, const CreaseStrip* s, int32_t n) {
    const bool horizontal = isHorizontal(cand, n);
    const int32_t lo = int32_t(horizontal ? page->contentXmin : page->contentYmin);
    const int32_t hi = int32_t(horizontal ? page->contentXmax : page->contentYmax);
    const int32_t margin = (hi - lo) / 10;
    const int32_t p = s->samples[0].position, q = s->samples[s->sampleCount - 1].position;
    const int32_t wNear = horizontal ? s->nearY1 - s->nearY0 : s->nearX1 - s->nearX0;
    const int32_t wFar = horizontal ? s->farY1 - s->farY0 : s->farX1 - s->farX0;
    const bool early = p - lo > margin, late = hi - q > margin;
    return (early && wNear > profileRejectWidth) || (late && wFar > profileRejectWidth) ||
           (early && late);
}

} // namespace

CreaseStrip* spreadStrip(const CreaseCandidate* candidate, int32_t n) {
    CreaseStrip* s = candidate->strips;
    for (; s && n > 0; n--)
        s = s->next;
    return n == 0 ? s : nullptr;
}

/* Classification of one profiled strip (steps a to g); returns its state. */
int32_t spreadClassify(const ScPage* page, CreaseCandidate* cand, CreaseStrip* s, int32_t n) {
    tidyState.creaseWidthLimit = widthLimit(page);
    const Extent e = extentOf(cand, s, n);
    const int32_t r = toleranceOf(e.d - e.c);
    int32_t solid = 0, hollow = 0, largest = 0;
    for (int32_t i = 0; i < s->sampleCount; i++) {
        const StripSample& smp = s->samples[i];
        if (smp.width <= 0) continue;
        if (smp.gaps < smp.width - smp.gaps)
            solid++;
        else
            hollow++;
        largest = std::max<int32_t>(largest, smp.width);
    }
    if (solid < profileMinSolid || solid < 4 * hollow) return s->state;
    if (isCrease(s, tidyState.creaseWidthLimit)) {
        s->state = STRIP_CREASE;
        s->state = straightState(s, page->dpi, largest);
    }
    crossSections(cand, s, n, r);
    positionClass(page, cand, s, n);
    if (isRejected(page, cand, s, n)) s->state = STRIP_REJECTED;
    return s->state;
}

namespace {

/* Strips near a side of the content box and long enough are classified; returns the count of
 * bands (step 7). */
int32_t classifyAll(const ScPage* page, CreaseCandidate* cand) {
    const double reach = page->dpi / 2;
    int32_t n = 0, count = 0, wideCount = 0;
    for (CreaseStrip* s = cand->strips; s; s = s->next, n++) {
        bool near = s->x0 - page->contentXmin <= reach || s->y0 - page->contentYmin <= reach ||
                    page->contentXmax - s->x1 <= reach || page->contentYmax - s->y1 <= reach;
        bool longEnough = isHorizontal(cand, n) ? s->x1 - s->x0 + 1 >= page->creaseThreshold[0]
                                                : s->y1 - s->y0 >= page->creaseThreshold[1];
        if (near && longEnough) spreadClassify(page, cand, s, n);
    }
    for (CreaseStrip* s = cand->strips; s; s = s->next) {
        if (!(s->state & 1)) continue;
        count++;
        if (s->bandWidth >= page->dpi / 10)
            wideCount++;
        else if (cand->stripCount > profileMaxStrips)
            s->state = STRIP_PLAIN;
    }
    return cand->stripCount > profileMaxStrips ? wideCount : count;
}

/* Step 8 for strip s (number n) in state 1: returns nothing, changes states. */
void propagateFrom(CreaseCandidate* cand, CreaseStrip* s, int32_t n, int32_t limit) {
    const bool horizontal = isHorizontal(cand, n);
    if (cand->junctionCount == 0 && s->bandWidth <= limit) {
        s->state = STRIP_REJECTED;
        return;
    }
    for (const StripJunction* j = cand->junctions; j; j = j->next) {
        if ((horizontal ? j->horizontal : j->vertical) != n) continue;
        const bool atEnd =
            horizontal
                ? (j->horizontalCode == JUNCTION_H_LEFT || j->horizontalCode == JUNCTION_H_RIGHT)
                : (j->verticalCode == JUNCTION_V_TOP || j->verticalCode == JUNCTION_V_BOTTOM);
        CreaseStrip* o = spreadStrip(cand, horizontal ? j->vertical : j->horizontal);
        if (!atEnd || !o) continue;
        if (s->bandWidth > limit) {
            if (o->bandWidth <= limit) o->state = STRIP_CREASE;
        } else if (horizontal) {
            if (!(o->state == STRIP_CREASE && o->bandWidth > limit))
                s->state = o->state = STRIP_REJECTED;
        } else if (o->state == STRIP_CREASE) {
            if (o->bandWidth <= limit) s->state = o->state = STRIP_REJECTED;
        } else if (o->state != STRIP_REJECTED) {
            s->state = o->state = STRIP_REJECTED;
        }
    }
}

int32_t propagateAll(CreaseCandidate* cand) {
    const int32_t limit = tidyState.creaseWidthLimit;
    int32_t n = 0;
    for (CreaseStrip* s = cand->strips; s && n < cand->horizontalCount; s = s->next, n++)
        if (s->state == STRIP_CREASE) propagateFrom(cand, s, n, limit);
    for (CreaseStrip* s = cand->firstVertical; s; s = s->next, n++)
        if (s->state == STRIP_CREASE) propagateFrom(cand, s, n, limit);
    int32_t creases = 0;
    for (CreaseStrip* s = cand->strips; s; s = s->next)
        creases += s->state == STRIP_CREASE;
    return creases;
}

} // namespace

int32_t spreadEvaluate(ScPage* page, CreaseCandidate* cand) {
    if (!profileAll(page, cand)) return 0;
    int32_t count = classifyAll(page, cand);
    if (count > 0) count += propagateAll(cand);
    return count;
}
