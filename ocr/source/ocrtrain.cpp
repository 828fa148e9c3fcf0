/*
 * ocrtrain.cpp - the review of the trainable pattern sets, one stored pattern at a time, in
 * the character verification dialog, and the preview that draws the pattern under review.
 *
 *   ocrTrainText, ocrPreviewNone, ocrPreviewPattern
 */
#include "ocrpriv.h"

#include "icrpriv.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

/* The integer part of a value the dialog handed back, as a 16-bit field: a value that is no
 * number keeps the old field, and one beyond the field's range is held at its end, so that a
 * wild entry cannot overflow the conversion. */
int16_t ocrTrainField(double v, int16_t old) {
    if (std::isnan(v)) return old;
    v = std::trunc(v);
    return int16_t(std::clamp(v, double(INT16_MIN), double(INT16_MAX)));
}

bool ocrOrientListed(int16_t orient, int32_t numOrients, const int16_t* orients) {
    for (int32_t i = 0; i < numOrients; i++)
        if (orients[i] == orient) return true;
    return false;
}

bool ocrLabelListed(const char* id, int32_t numChars, char** chars) {
    for (int32_t i = 0; i < numChars && chars[i] && chars[i][0]; i++)
        if (std::strncmp(id, chars[i], ICR_ID_BYTES) == 0) return true;
    return false;
}

/* The review of one set; false when a deleted pattern could not be released. */
bool ocrReviewSet(IcrPatternSet* set, int32_t numOrients, const int16_t* orients, int32_t numChars,
                  char** chars, TextVerifyFunc verify) {
    if (!verify) return true;
    const bool byOrient = numOrients > 0 && orients;
    /* The labels end at the first empty one, so an empty first label lists none: the
     * review is then not restricted, as when the dialog's list is empty. */
    const bool byLabel = numChars > 0 && chars && chars[0] && chars[0][0];
    bool released = true;
    for (IcrPattern** link = &set->patterns; *link;) {
        IcrPattern* p = *link;
        if ((byOrient && !ocrOrientListed(p->orient, numOrients, orients)) ||
            (byLabel && !ocrLabelListed(p->id, numChars, chars))) {
            link = &p->next;
            continue;
        }
        ocrState.trainPreview = p;
        char label[ICR_ID_BYTES + 1] = {};
        std::memcpy(label, p->id, ICR_ID_BYTES);
        double size = p->size, orientation = p->orient;
        int train = 0;
        const int r = verify(3, label, ICR_ID_BYTES, &size, &orientation, 100, ocrPreviewNone,
                             ocrPreviewPattern, &train);
        if (r == 0) break;
        if (r < 0) {
            set->changed = 1;
            *link = p->next;
            ocrState.trainPreview = nullptr;
            if (!icrFreePattern(p)) {
                ocrFail(OCR_ERR_FREE);
                released = false;
                break;
            }
            continue;
        }
        const int16_t newSize = ocrTrainField(size, p->size);
        const int16_t newOrient = ocrTrainField(orientation, p->orient);
        if (std::memcmp(p->id, label, ICR_ID_BYTES) != 0 || newSize != p->size ||
            newOrient != p->orient)
            set->changed = 1;
        std::memcpy(p->id, label, ICR_ID_BYTES);
        p->size = newSize;
        p->orient = newOrient;
        link = &p->next;
    }
    ocrState.trainPreview = nullptr;
    /* the matcher's index of the set holds its patterns as they were */
    icrDropIndex(set);
    return released;
}

} // namespace

int ocrTrainText(int32_t numOrients, const int16_t* SearchOrientations, int32_t numChars,
                 char** SearchChars, TextVerifyFunc ptrVerifyFunction) {
    /* A review changes patterns only, never the set list; a failed release ends one set's
     * review and not the others. */
    for (IcrPatternSet* s = icrPatternSets; s; s = s->next)
        if (s->train && s->patterns)
            ocrReviewSet(s, numOrients, SearchOrientations, numChars, SearchChars,
                         ptrVerifyFunction);
    return 1;
}

int32_t ocrPreviewNone(int32_t, int32_t, DrawRunFunc) {
    return 1;
}

int32_t ocrPreviewPattern(int32_t width, int32_t height, DrawRunFunc run) {
    const IcrPattern* p = ocrState.trainPreview;
    if (!p || !run) return 1;
    const int32_t cell = std::min(int32_t(std::min(width, height) / 20.5), 5);
    if (cell < 1) return 1;
    for (int32_t a = 0; a < ICR_GRID; a++)
        for (int32_t b = 0; b < ICR_GRID; b++) {
            if (p->cells[a][b] != 255) continue;
            const int32_t x = width / 2 + cell * a - 10 * cell;
            const int32_t y = height / 2 + cell * b - 10 * cell;
            for (int32_t k = 0; k < cell; k++)
                run(x, x + cell, y + k);
        }
    return 1;
}
