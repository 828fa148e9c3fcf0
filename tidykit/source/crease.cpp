/*
 * crease.cpp - crease band erasing: every crease candidate goes back into the page.
 *
 *   FinishCreaseCandidates.
 *
 * A candidate without a band, or whose first band is straight-edged and has content in the
 * middle of the object, goes back whole.  A crease object is to lose its band pixels and keep
 * what touches them; until that erasing is in place it goes back whole as well, as it does
 * whenever a step of the erasing fails: no pixel may stay lifted out of the page.
 */
#include "spread.h"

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

void creaseFinishOne(ScPage* page, CreaseCandidate* cand) {
    ScObject* o = cand->object;
    o->cls = SC_CLASS_NONE;
    CreaseStrip* odd = creaseFirstOdd(cand);
    if (odd && odd->state == STRIP_STRAIGHT && creaseMiddleHasContent(page, o)) {
        o->cls = SC_CLASS_BAND_BACK;
        odd->state = STRIP_HOLLOW;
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
