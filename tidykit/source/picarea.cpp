/*
 * picarea.cpp - picture areas: halftones, photographs and other large solid areas.
 *
 *   scPictureAreas.
 *
 * The big objects are judged on the half-resolution level, where a halftone's dots have run
 * together into one solid object, unless one solid object covers most of the page anyway.  The
 * small objects inside a picture area are found through the grid cells under its box and moved
 * into the page's picture-area list, so the text steps never see them.
 */
#include <algorithm>

#include "pagesteps.h"

namespace {

constexpr double areaCoverShare = 0.75; /* of the content box: one object is the page */
constexpr int64_t areaThinRatio = 16;   /* a filled object is not this much longer than wide */

bool areaBig(const ScObject* o, int32_t c) {
    return (o->height >= c && o->width >= c / 2) || (o->width >= c && o->height >= c / 2);
}

/* Sticks out of the page area by less than a quarter of its own size on every side. */
bool areaMostlyInside(const ScPage* page, const ScObject* o) {
    const int64_t qw = o->width >> 2, qh = o->height >> 2;
    return int64_t{page->xmin} - o->xmin < qw && int64_t{o->xmax} - page->xmax < qw &&
           int64_t{page->ymin} - o->ymin < qh && int64_t{o->ymax} - page->ymax < qh;
}

bool areaSolid(const ScObject* o) {
    return int64_t{o->mass} > int64_t{o->width} * o->height / 2;
}

bool areaFilled(const ScObject* o) {
    const int64_t w = o->width, h = o->height;
    return areaSolid(o) && std::max(w, h) < areaThinRatio * std::min(w, h);
}

/* Takes the unclassified objects of the grid lying inside the area's box into the page's
 * picture-area list with class 4; the other objects met in those cells lose their class. */
void areaCapture(ScPage* page, const ScObject* area) {
    ScGrid* grid = &page->grid;
    const int32_t cell = grid->cellWidth;
    if (!grid->cells || cell <= 0) return;
    const int32_t c0 = std::max(area->xmin / cell, 0);
    const int32_t c1 = std::min(area->xmax / cell, grid->columns - 1);
    const int32_t r0 = std::max(area->ymin / cell, 0);
    const int32_t r1 = std::min(area->ymax / cell, grid->rows - 1);
    for (int32_t r = r0; r <= r1; r++)
        for (int32_t c = c0; c <= c1; c++)
            for (ScObject* o = grid->cells[int64_t{r} * grid->columns + c].objects; o;) {
                ScObject* next = o->next;
                if (o->cls == SC_CLASS_NONE && o->xmin >= area->xmin && o->xmax <= area->xmax &&
                    o->ymin >= area->ymin && o->ymax <= area->ymax) {
                    scUnlinkGridObject(grid, o);
                    o->cls = SC_CLASS_ROW;
                    o->next = page->pictureAreas;
                    page->pictureAreas = o;
                } else {
                    o->cls = SC_CLASS_NONE;
                }
                o = next;
            }
}

/* Level 0 when one solid object of level 1 covers three quarters of the content box. */
bool areaWholePage(const ScPage* page, const ScLevel* level1) {
    const int64_t w75 = scContentExtent(page->contentXmin, page->contentXmax, areaCoverShare);
    const int64_t h75 = scContentExtent(page->contentYmin, page->contentYmax, areaCoverShare);
    for (int32_t i = 0; i < level1->count; i++) {
        const ScObject* o = level1->array[i];
        if (o->cls == SC_CLASS_NONE && o->height >= h75 && o->width >= w75 && areaSolid(o))
            return true;
    }
    return false;
}

} // namespace

int32_t scPictureAreas(ScPage* page) {
    if (!page || !page->ladder) return 1;
    const int32_t c = page->threeQuarterInch;
    ScLevel* level1 = scFindLevel(page->ladder, 1);
    ScLevel* work =
        level1 && level1->level == 1 && !areaWholePage(page, level1) ? level1 : page->ladder;
    for (int32_t i = 0; i < work->count; i++) {
        ScObject* o = work->array[i];
        if (o->cls != SC_CLASS_NONE || !areaBig(o, c) || !areaMostlyInside(page, o)) continue;
        if (areaFilled(o))
            areaCapture(page, o);
        else
            o->cls = SC_CLASS_NOT_TEXT;
    }
    if (work != page->ladder)
        for (int32_t i = 0; i < page->objectCount; i++) {
            ScObject* o = page->objectArray[i];
            if (o->cls == SC_CLASS_NONE && areaBig(o, c) && areaMostlyInside(page, o))
                o->cls = SC_CLASS_NOT_TEXT;
        }
    return 1;
}
