/*
 * crease.cpp - crease band erasing: every crease candidate goes back into the page.
 *
 *   FinishCreaseCandidates.
 *
 * A candidate without a band, or whose first band is straight-edged and has content in the
 * middle of the object, goes back whole.  A crease object loses its band pixels and keeps what
 * touches them: an erase mask starts as the bands (or the whole object when it is all band),
 * then the areas to keep are painted white in it - the plain strips that cross a band, cut at
 * the band's edge, the corners between two bands, what bulges out of a band over most of an
 * inch, and every plain strip left - and the object
 * less the mask goes back into the page.  When any step fails the object goes back whole: no
 * pixel may stay lifted out of the page.
 */
#include <algorithm>

#include "rastdraw.h"
#include "spreadpriv.h"

namespace {

constexpr int32_t creaseMassFloor = 4; /* smaller objects are specks, not content */

/* The candidate's object back into the page; when the seeded move fails the whole candidate
 * picture is ORed in, so nothing stays out either way.  False when both fail. */
bool creasePutBack(ScPage* page, CreaseCandidate* cand) {
    if (!cand->picture) return true; /* nothing was ever lifted into it */
    if (MoveObject(page->picture, cand->picture, cand->object)) return true;
    return rastOrImage(page->picture, cand->picture, 0) != 0;
}

CreaseStrip* creaseFirstOdd(const CreaseCandidate* cand) {
    for (CreaseStrip* s = cand->strips; s; s = s->next)
        if (s->state & 1) return s;
    return nullptr;
}

/* Some object of the page with mass above the floor overlaps the middle third of the object's
 * box (the object itself always does, being its own middle). */
bool creaseMiddleHasContent(const ScPage* page, const ScObject* o) {
    const int32_t w3 = o->width / 3, h3 = o->height / 3;
    for (int32_t i = 0; i < page->objectCount; i++) {
        const ScObject* p = page->objectArray[i];
        if (p->mass <= creaseMassFloor) continue;
        if (p->xmin <= o->xmin + 2 * w3 && p->xmax >= o->xmin + w3 && p->ymin <= o->ymin + 2 * h3 &&
            p->ymax >= o->ymin + h3)
            return true;
    }
    return false;
}

/* An inclusive rectangle of page pixels; empty when x0 > x1 or y0 > y1. */
struct CreaseRect {
    int32_t x0, y0, x1, y1;
    bool empty() const { return x0 > x1 || y0 > y1; }
};

CreaseRect rectOf(const CreaseStrip* s) {
    return {s->x0, s->y0, s->x1, s->y1};
}

bool isBand(const CreaseStrip* s) {
    return s->state == STRIP_CREASE || s->state == STRIP_STRAIGHT || s->state == STRIP_REJECTED;
}

bool isEven(const CreaseStrip* s) {
    return s->state == STRIP_PLAIN || s->state == STRIP_HOLLOW || s->state == STRIP_REJECTED;
}

bool overlaps(const CreaseRect& a, const CreaseRect& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

/* Fills the rectangle, clamped to the picture, in the context's colour; true when there was
 * nothing to fill. */
bool creaseFill(TPicture* p, const CreaseRect& r, const RastGC* gc) {
    CreaseRect c{std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, int32_t(p->columns) - 1),
                 std::min(r.y1, int32_t(p->rows) - 1)};
    if (c.empty()) return true;
    const GeoExtents e{double(c.x0), double(c.y0), double(c.x1), double(c.y1)};
    return rastDrawFilledRectangle(p, &e, gc) != 0;
}

/* The band of strip n across it: start and exclusive end of its narrowest sample; false when
 * no sample met black. */
bool bandAcross(const CreaseStrip* s, int32_t* start, int32_t* end) {
    int32_t best = -1;
    for (int32_t i = 0; i < s->sampleCount; i++)
        if (s->samples[i].width > 0 && (best < 0 || s->samples[i].width < s->samples[best].width))
            best = i;
    if (best < 0) return false;
    *start = s->samples[best].start, *end = s->samples[best].end;
    return true;
}

/* Cuts r at strip n's band, keeping the side its centre lies on; returns whether r overlapped
 * the band across. */
bool cutAtBand(const CreaseCandidate* cand, int32_t n, CreaseRect* r) {
    const CreaseStrip* s = spreadStrip(cand, n);
    int32_t start, end;
    if (!s || !bandAcross(s, &start, &end)) return false;
    const bool horizontal = n < cand->horizontalCount;
    int32_t& lo = horizontal ? r->y0 : r->x0;
    int32_t& hi = horizontal ? r->y1 : r->x1;
    if (lo >= end || hi < start) return false;
    if (start < (lo + hi) / 2)
        lo = end;
    else
        hi = start - 1;
    return true;
}

/* Cuts r at every band other than strip skip whose rectangle it overlaps. */
void cutAtOtherBands(const CreaseCandidate* cand, int32_t skip, CreaseRect* r) {
    int32_t n = 0;
    for (const CreaseStrip* s = cand->strips; s && !r->empty(); s = s->next, n++)
        if (n != skip && isBand(s) && overlaps(*r, rectOf(s))) cutAtBand(cand, n, r);
}

int32_t otherOf(const StripJunction* j, int32_t n) {
    return j->horizontal == n ? j->vertical : j->vertical == n ? j->horizontal : -1;
}

/* The plain strips crossing band n, cut at its edge, are kept. */
bool keepJunctionAreas(const ScPage* page, const CreaseCandidate* cand, TPicture* mask, int32_t n) {
    for (const StripJunction* j = cand->junctions; j; j = j->next) {
        CreaseStrip* t = spreadStrip(cand, otherOf(j, n));
        if (!t || t->handled || !isEven(t)) continue;
        const int32_t tn = otherOf(j, n);
        CreaseRect r = rectOf(t);
        t->handled = 1;
        for (const StripJunction* k = cand->junctions; k; k = k->next) {
            CreaseStrip* u = spreadStrip(cand, otherOf(k, tn));
            if (!u || u->handled || u->state != STRIP_PLAIN) continue;
            r = {std::min(r.x0, u->x0), std::min(r.y0, u->y0), std::max(r.x1, u->x1),
                 std::max(r.y1, u->y1)};
            u->handled = 1;
        }
        if (!cutAtBand(cand, n, &r)) continue;
        cutAtOtherBands(cand, n, &r);
        if (!creaseFill(mask, r, page->gc)) return false;
    }
    return true;
}

bool isLarge(const CreaseStrip* s, int32_t dpi) {
    return s->x1 - s->x0 + 1 > dpi / 2 && s->y1 - s->y0 + 1 > dpi / 2;
}

/* The corners between vertical band n and the horizontal bands it meets are kept. */
bool keepBetweenBands(const ScPage* page, const CreaseCandidate* cand, TPicture* mask, int32_t n) {
    const int32_t half = page->dpi / 2;
    const CreaseStrip* s = spreadStrip(cand, n);
    if (n < cand->horizontalCount || cand->junctionCount <= 1) return true;
    if (s->state != STRIP_REJECTED && !isLarge(s, page->dpi)) return true;
    for (const StripJunction* j = cand->junctions; j; j = j->next) {
        if (j->vertical != n) continue;
        const CreaseStrip* h = spreadStrip(cand, j->horizontal);
        if (!h || !(h->state & 1) || !overlaps(rectOf(s), rectOf(h))) continue;
        CreaseRect r{std::max(s->x0, h->x0), std::max(s->y0, h->y0), std::min(s->x1, h->x1),
                     std::min(s->y1, h->y1)};
        auto big = [half](const CreaseRect& q) {
            return q.x1 - q.x0 + 1 >= half && q.y1 - q.y0 + 1 >= half;
        };
        if (!big(r)) continue;
        cutAtBand(cand, n, &r);
        cutAtBand(cand, j->horizontal, &r);
        if (big(r) && !creaseFill(mask, r, page->gc)) return false;
    }
    return true;
}

/* Sides of a band to search for bulges: before it (above, left), after it, or both. */
struct BulgeSides {
    bool before, after;
};

BulgeSides bulgeSides(const ScPage* page, const CreaseStrip* s, bool horizontal) {
    const double xt = (page->contentXmax - page->contentXmin) * 0.33333;
    const double yt = (page->contentYmax - page->contentYmin) * 0.33333;
    if (!(xt > 0 && yt > 0)) return {true, true};
    const bool first = horizontal ? s->y0 < page->contentYmin + yt : s->x0 < page->contentXmin + xt;
    const bool last = horizontal ? s->y1 > page->contentYmax - yt : s->x1 > page->contentXmax - xt;
    if (first && !last) return {false, true};
    if (last && !first) return {true, false};
    return {true, true};
}

/* The rectangle of the bulging run of samples i0 .. i1: along from its first to its last
 * position widened by half a sample step, across over its first and last samples less the
 * band itself (the strip's narrowest sample), on the side the run's centre lies. */
CreaseRect bulgeRect(const CreaseStrip* s, bool horizontal, int32_t step, int32_t i0, int32_t i1) {
    const StripSample* smp = s->samples;
    int64_t sum = 0;
    for (int32_t i = i0; i <= i1; i++)
        sum += smp[i].width;
    int32_t narrow = i0;
    for (int32_t i = 0; i < s->sampleCount; i++)
        if (smp[i].width > 0 && smp[i].width < smp[narrow].width) narrow = i;
    const uint32_t mean = uint32_t(sum) / uint32_t(i1 - i0 + 1);
    const int32_t lo = std::min(smp[i0].start, smp[i1].start);
    const int32_t hi = std::max(smp[i0].end, smp[i1].end);
    const int32_t w = int32_t(std::max<int64_t>(int64_t(hi) - lo + 1, mean));
    const int32_t nw = smp[narrow].width;
    int32_t c0 = lo + nw - 1, c1 = hi;
    if ((lo + hi) / 2 <= (smp[narrow].start + smp[narrow].end) / 2) c0 = lo, c1 = lo + w - nw + 1;
    const int32_t a0 = std::max(smp[i0].position - step / 2, 0);
    const int32_t a1 = smp[i1].position + step / 2;
    return horizontal ? CreaseRect{a0, c0, a1, c1} : CreaseRect{c0, a0, c1, a1};
}

/* A run still open at the strip's end counts only after a sample without black, or after one
 * much narrower than the run (the difference taken unsigned, so a wider one lets it count). */
bool bulgeOpenRunCounts(const CreaseStrip* s, int32_t i0, int32_t dpi) {
    if (i0 == 0 || s->samples[i0 - 1].width <= 0) return true;
    int64_t sum = 0;
    for (int32_t i = i0; i < s->sampleCount; i++)
        sum += s->samples[i].width;
    const uint32_t mean = uint32_t(sum) / uint32_t(s->sampleCount - i0);
    return mean - uint32_t(s->samples[i0 - 1].width) > uint32_t(dpi * 0.5);
}

/* Keeps the bulges on one side of band s: runs of at least n samples whose edge lies e or more
 * beyond the band's innermost edge there, when that edge wanders by e at least. */
bool keepBulgesOnSide(const ScPage* page, const CreaseCandidate* cand, const CreaseStrip* s,
                      bool horizontal, bool before, TPicture* mask) {
    const StripSample* smp = s->samples;
    const int32_t step = cand->sampleStep;
    const int32_t n = int32_t(((page->dpi + 1) / step) * 0.75);
    const int32_t e = (page->dpi + 1) / 2 - 1;
    int32_t lowest = INT32_MAX, highest = INT32_MIN;
    for (int32_t i = 0; i < s->sampleCount; i++) {
        if (smp[i].width <= 0) continue;
        const int32_t edge = before ? smp[i].start : smp[i].end;
        lowest = std::min(lowest, edge), highest = std::max(highest, edge);
    }
    if (lowest > highest || int64_t(highest) - lowest < e) return true;
    auto bulges = [&](int32_t i) {
        return smp[i].width > 0 &&
               (before ? smp[i].start <= int64_t(highest) - e : smp[i].end >= int64_t(lowest) + e);
    };
    for (int32_t i = 0; i < s->sampleCount;) {
        if (!bulges(i)) {
            i++;
            continue;
        }
        const int32_t i0 = i;
        while (i < s->sampleCount && bulges(i))
            i++;
        if (i - i0 < n || n <= 0) continue;
        if (i == s->sampleCount && !bulgeOpenRunCounts(s, i0, page->dpi)) continue;
        if (!creaseFill(mask, bulgeRect(s, horizontal, step, i0, i - 1), page->gc)) return false;
    }
    return true;
}

/* The bulges of band n, on the sides away from the page's edge. */
bool keepBulges(const ScPage* page, const CreaseCandidate* cand, TPicture* mask, int32_t n) {
    const CreaseStrip* s = spreadStrip(cand, n);
    if (s->state != STRIP_REJECTED && !isLarge(s, page->dpi)) return true;
    const bool horizontal = n < cand->horizontalCount;
    const BulgeSides sides = bulgeSides(page, s, horizontal);
    return (!sides.before || keepBulgesOnSide(page, cand, s, horizontal, true, mask)) &&
           (!sides.after || keepBulgesOnSide(page, cand, s, horizontal, false, mask));
}

/* The mask of the bands: the whole object when every strip is a band, else the bands'
 * rectangles (to the page's edge where they reach into an outer third) cut to the object. */
bool makeMask(const ScPage* page, CreaseCandidate* cand, TPicture* mask) {
    bool allBands = true;
    for (const CreaseStrip* s = cand->strips; s; s = s->next)
        allBands = allBands && (s->state == STRIP_CREASE || s->state == STRIP_STRAIGHT);
    if (allBands) return rastOrImage(mask, cand->picture, 0) != 0;
    const double xt = (page->contentXmax - page->contentXmin) * 0.33333;
    const double yt = (page->contentYmax - page->contentYmin) * 0.33333;
    const bool thirds = xt > 0 && yt > 0;
    for (const CreaseStrip* s = cand->strips; s; s = s->next) {
        if (!isBand(s)) continue;
        CreaseRect r = rectOf(s);
        if (thirds) {
            if (r.x0 < page->contentXmin + xt) r.x0 = 0;
            if (r.x1 > page->contentXmax - xt) r.x1 = page->width - 1;
            if (r.y0 < page->contentYmin + yt) r.y0 = 0;
            if (r.y1 > page->contentYmax - yt) r.y1 = page->height - 1;
        }
        if (!creaseFill(mask, r, page->gc)) return false;
    }
    return rastAndImage(mask, cand->picture, 0) != 0;
}

/* Paints white into the mask what is to be kept. */
bool keepAreas(const ScPage* page, CreaseCandidate* cand, TPicture* mask) {
    rastSetGCColor(page->gc, 0);
    int32_t n = 0;
    for (const CreaseStrip* s = cand->strips; s; s = s->next, n++) {
        if (!isBand(s)) continue;
        if (!keepJunctionAreas(page, cand, mask, n) || !keepBetweenBands(page, cand, mask, n) ||
            !keepBulges(page, cand, mask, n))
            return false;
    }
    for (CreaseStrip* s = cand->strips; s; s = s->next)
        if (isEven(s) && !s->handled) {
            if (!creaseFill(mask, rectOf(s), page->gc)) return false;
            s->handled = 1;
        }
    return true;
}

/* Erases the candidate's bands and puts the rest back; false when a step fails (the page is
 * then as it was before the candidate was handled, the candidate still out of it). */
bool creaseErase(ScPage* page, CreaseCandidate* cand) {
    for (CreaseStrip* s = cand->strips; s; s = s->next)
        s->handled = 0;
    const int32_t colour = rastGetGCColor(page->gc);
    rastSetGCColor(page->gc, 1);
    TPicture* mask = rastAllocRegisterImage(cand->picture);
    TPicture* rest = nullptr;
    bool ok = mask && makeMask(page, cand, mask) && keepAreas(page, cand, mask);
    ok = ok && (rest = rastCopyImage(cand->picture)) != nullptr && rastAndNotImage(rest, mask, 0) &&
         rastOrImage(page->picture, rest, 0);
    rastSetGCColor(page->gc, colour);
    FreeTPicture(rest);
    FreeTPicture(mask);
    return ok;
}

void creaseFinishOne(ScPage* page, CreaseCandidate* cand) {
    ScObject* o = cand->object;
    o->cls = SC_CLASS_NONE;
    CreaseStrip* odd = creaseFirstOdd(cand);
    if (odd && odd->state == STRIP_STRAIGHT && creaseMiddleHasContent(page, o)) {
        o->cls = SC_CLASS_BAND_BACK;
        odd->state = STRIP_HOLLOW;
    } else if (odd && cand->picture && creaseErase(page, cand)) {
        o->cls = SC_CLASS_ROW;
        return;
    } else {
        o->cls = SC_CLASS_NOT_TEXT;
    }
    if (!creasePutBack(page, cand)) scReportError("crease.cpp", __LINE__, "crease candidate lost");
}

} // namespace

int32_t FinishCreaseCandidates(ScPage* page) {
    if (!page || !page->spread) return 0;
    for (CreaseCandidate* c = page->spread->candidates; c; c = c->next)
        if (c->object && c->object->cls == SC_CLASS_CREASE) creaseFinishOne(page, c);
    return 1;
}
