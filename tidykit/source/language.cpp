/*
 * language.cpp - the language test of a page: Latin or kanji, upright or upside down.
 *
 *   set_isEnglish.
 *
 * Rows are read in their own coordinates (an upright row is stored turned), so every row reads
 * as a horizontal one with its top and base lines.
 */
#include <algorithm>
#include <cstdlib>

#include "marktab.h"
#include "textrow.h"

namespace {

constexpr int32_t langMinRowObjects = 4;
constexpr int64_t langMinEvidence = 10;     /* ascenders and descenders each */
constexpr double langKanjiRowSquares = 5.0; /* per cent of a row's objects */
constexpr double langMaxKanji = 25.0;       /* per cent of the rows' width */

} // namespace

void set_isEnglish(ScPage* page) {
    CleanParams& p = tidyState.params;
    if (p.isEnglish != -1) return;
    p.isEnglish = p.isUpsidedown = 0;
    if (!page || !page->rowArray) return;
    int64_t totalWidth = 0, kanjiWidth = 0, ascenders = 0, descenders = 0;
    for (int32_t r = 0; r < page->rowCount; r++) {
        const TextRow* row = page->rowArray[r];
        if (!row) continue;
        int32_t n = 0;
        for (const ScObject* o = row->objects; o && n < langMinRowObjects; o = o->next)
            n++;
        if (n < langMinRowObjects) continue;
        int64_t L = int64_t{row->ymax} - row->ymin + 1, h = L / 2;
        int64_t a = (int64_t{row->ymin} + row->topLine) / 2;
        int64_t b = (int64_t{row->baseLine} + row->ymax) / 2;
        int64_t width = int64_t{row->xmax} - row->xmin + 1;
        totalWidth += width;
        int64_t flatThin = 0, square = 0, count = 0;
        for (const ScObject* o = row->objects; o; o = o->next) {
            int64_t w = int64_t{o->xmax} - o->xmin + 1, t = int64_t{o->ymax} - o->ymin + 1;
            /* the tests as integers, joined without a branch: a tenth of a side as a double
             * exceeds an integer k exactly when ten k is less than the side */
            bool flat = (t < h) & (w > h) & (w > 2 * t), thin = (w < h) & (t > h) & (t > 2 * w);
            flatThin += flat | thin;
            square += (10 * std::llabs(w - t) < std::max(w, t)) & (10 * std::llabs(L - t) < L);
            ascenders += (o->ymin < a) & (a < o->ymax);
            descenders += (o->ymin < b) & (b < o->ymax);
            count++;
        }
        if (square * 100.0 / double(count) > langKanjiRowSquares && flatThin != 0)
            kanjiWidth += width;
    }
    if (totalWidth == 0 || ascenders < langMinEvidence || descenders < langMinEvidence) return;
    p.isEnglish = kanjiWidth * 100.0 / double(totalWidth) < langMaxKanji;
    p.isUpsidedown = p.isEnglish == 1 && ascenders < descenders;
}
