/*
 * spreadpages.cpp - the gutter and the page polygons of a spread.
 *
 *   spreadPages.
 *
 * Bands of one position class compete by width plus length; the gutter is the middle band that
 * meets a page-edge band at one end and crosses the content to near its other side (the corner
 * search), else the first long middle band of the oldest candidate near the middle.  The bands
 * then move the content box's corners in to their inner edges, and the gutter cuts the box in
 * two pages.
 */
#include <algorithm>
#include <cstdlib>

#include "spreadpriv.h"

namespace {

constexpr int32_t pagesMaxRanked = 20;
constexpr int32_t pagesClasses = 6;
constexpr int32_t pagesEdgeGap = 3; /* polygon edges sit this far inside a page-edge band */

enum : int32_t { TL = 0, TR = 1, BR = 2, BL = 3 };

/* Step a: in each class only the best bands (width + length) keep their state. */
void rankBands(const SpreadInfo* spread) {
    for (int32_t cls = 0; cls < pagesClasses; cls++) {
        CreaseStrip* taken[pagesMaxRanked];
        int32_t count = 0, n = 0;
        for (const CreaseCandidate* c = spread->candidates; c; c = c->next)
            for (CreaseStrip* s = c->strips; s; s = s->next)
                if ((s->state & 1) && s->positionClass == cls) {
                    if (n < pagesMaxRanked) taken[n++] = s;
                    count++;
                }
        if (count <= 1) continue;
        int32_t best = INT32_MIN;
        for (int32_t i = 0; i < n; i++)
            best = std::max(best, taken[i]->bandWidth + taken[i]->length);
        for (int32_t i = 0; i < n; i++)
            if (taken[i]->bandWidth + taken[i]->length < best) taken[i]->state = STRIP_PLAIN;
    }
}

/* Step b: the gutter among strips that start at a page-edge band and cross the content. */
const CreaseStrip* cornerSearch(const ScPage* page) {
    const CreaseStrip* taken[pagesMaxRanked];
    int32_t n = 0;
    for (const CreaseCandidate* c = page->spread->candidates; c; c = c->next)
        for (const StripJunction* j = c->junctions; j && n < pagesMaxRanked; j = j->next) {
            const int32_t code = j->sumCode;
            const bool h = code == 10 || code == 18, v = code == 13 || code == 15;
            if (!h && !v) continue;
            const CreaseStrip* s = spreadStrip(c, h ? j->horizontal : j->vertical);
            if (!s) continue;
            double nearD, farD;
            if (code == 10)
                nearD = s->x0 - page->contentXmin, farD = page->contentXmax - s->x1;
            else if (code == 18)
                nearD = page->contentXmax - s->x1, farD = s->x0 - page->contentXmin;
            else if (code == 13)
                nearD = s->y0 - page->contentYmin, farD = page->contentYmax - s->y1;
            else
                nearD = page->contentYmax - s->y1, farD = s->y0 - page->contentYmin;
            if (int64_t(nearD) <= page->dpi / 4 && int64_t(farD) <= page->dpi) taken[n++] = s;
        }
    const CreaseStrip* gutter = nullptr;
    for (int32_t i = 0; i < n; i++) {
        const int32_t cls = taken[i]->positionClass;
        if ((cls == 1 || cls == 4) && (!gutter || taken[i]->bandOffset < gutter->bandOffset))
            gutter = taken[i];
    }
    return gutter;
}

/* The first band of the class in the strip list of the oldest candidate that has one. */
const CreaseStrip* oldestBand(const SpreadInfo* spread, int32_t cls) {
    const CreaseStrip* found = nullptr;
    for (const CreaseCandidate* c = spread->candidates; c; c = c->next)
        for (const CreaseStrip* s = c->strips; s; s = s->next)
            if ((s->state & 1) && s->positionClass == cls) {
                found = s;
                break;
            }
    return found;
}

/* Step c: a middle band near the middle of the content and at least half its length. */
const CreaseStrip* fallbackGutter(const ScPage* page) {
    const int32_t order[2][2] = {{4, 1}, {1, 4}};
    const int32_t* classes = order[page->width > page->height ? 0 : 1];
    const double w = page->contentXmax - page->contentXmin;
    const double h = page->contentYmax - page->contentYmin;
    for (int32_t i = 0; i < 2; i++) {
        const CreaseStrip* s = oldestBand(page->spread, classes[i]);
        if (!s) continue;
        const bool vertical = std::abs(s->nearY0 - s->farY0) > std::abs(s->nearX0 - s->farX0);
        const double across = vertical ? w : h, along = vertical ? h : w;
        if (s->bandOffset <= int64_t(across * 0.1) && s->length >= int64_t(along * 0.5)) return s;
    }
    return nullptr;
}

int32_t middle(int32_t a, int32_t b) {
    return int32_t((int64_t(a) + b) / 2);
}

/* Step d for one band: corners move to its inner edge, a middle band records the gutter. */
void placeBand(const CreaseStrip* s, const CreaseStrip* gutter, bool edges, GeoPoint* corner,
               double gutterLine[2], int32_t* split) {
    const double nearMidY = middle(s->nearY0, s->nearY1), farMidY = middle(s->farY0, s->farY1);
    const double nearMidX = middle(s->nearX0, s->nearX1), farMidX = middle(s->farX0, s->farX1);
    switch (s->positionClass) {
    case 0:
        corner[TL].y = edges ? s->nearY1 + pagesEdgeGap : nearMidY;
        corner[TR].y = edges ? s->farY1 + pagesEdgeGap : farMidY;
        break;
    case 2:
        corner[BL].y = edges ? s->nearY0 - pagesEdgeGap : nearMidY;
        corner[BR].y = edges ? s->farY0 - pagesEdgeGap : farMidY;
        break;
    case 3:
        corner[TL].x = edges ? s->nearX1 + pagesEdgeGap : nearMidX;
        corner[BL].x = edges ? s->farX1 + pagesEdgeGap : farMidX;
        break;
    case 5:
        corner[TR].x = edges ? s->nearX0 - pagesEdgeGap : nearMidX;
        corner[BR].x = edges ? s->farX0 - pagesEdgeGap : farMidX;
        break;
    case 1:
        gutterLine[0] = nearMidY, gutterLine[1] = farMidY;
        if (s == gutter || !edges) *split = SPREAD_ABOVE;
        break;
    case 4:
        gutterLine[0] = nearMidX, gutterLine[1] = farMidX;
        if (s == gutter || !edges) *split = SPREAD_BESIDE;
        break;
    default:
        break;
    }
}

/* Step e: the two polygons from the corners and the gutter line. */
void makePolygons(SpreadInfo* spread, const GeoPoint* c, const double g[2]) {
    GeoPoint* p1 = spread->polygons[0].vertlst;
    GeoPoint* p2 = spread->polygons[1].vertlst;
    for (int32_t i = 0; i < 4; i++)
        p1[i] = c[i];
    if (spread->splitType == SPREAD_ABOVE) {
        const GeoPoint right{(c[TR].x + c[BR].x) * 0.5, g[1]};
        const GeoPoint left{(c[TL].x + c[BL].x) * 0.5, g[0]};
        p1[2] = right, p1[3] = left;
        p2[0] = left, p2[1] = right, p2[2] = c[BR], p2[3] = c[BL];
    } else if (spread->splitType == SPREAD_BESIDE) {
        const GeoPoint top{g[0], (c[TL].y + c[TR].y) * 0.5};
        const GeoPoint bottom{g[1], (c[BL].y + c[BR].y) * 0.5};
        p1[1] = top, p1[2] = bottom;
        p2[0] = top, p2[1] = c[TR], p2[2] = c[BR], p2[3] = bottom;
    }
}

} // namespace

void spreadPages(ScPage* page) {
    SpreadInfo* spread = page->spread;
    rankBands(spread);
    const CreaseStrip* gutter = cornerSearch(page);
    if (!gutter) gutter = fallbackGutter(page);
    GeoPoint corner[4] = {{page->contentXmin, page->contentYmin},
                          {page->contentXmax, page->contentYmin},
                          {page->contentXmax, page->contentYmax},
                          {page->contentXmin, page->contentYmax}};
    double gutterLine[2] = {0, 0};
    int32_t split = SPREAD_ONE_PAGE;
    const bool edges = tidyState.params.bandEdges != 0;
    for (const CreaseCandidate* c = spread->candidates; c; c = c->next)
        for (const CreaseStrip* s = c->strips; s; s = s->next)
            if (s->state & 1) placeBand(s, gutter, edges, corner, gutterLine, &split);
    spread->splitType = split;
    makePolygons(spread, corner, gutterLine);
}
