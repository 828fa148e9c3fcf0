/*
 * lexcorrect.cpp - weighted edit distance and word correction.
 *
 *   lexEditDistance, lexCorrectWord, lexCorrectWordClearly
 *
 * The distance is the classic dynamic programme over (n + 1) x (m + 1) cells of single
 * precision, with three steps: substitute (diagonal), drop a recognised character, add a
 * dictionary character.  Ties prefer adding a dictionary character, then dropping a recognised
 * one, then substituting; the corrected word follows the steps back, so these rules decide
 * how classes are resolved.  Costs are never negative, so once a whole row lies at or above
 * the threshold the distance cannot fall below it and the programme is abandoned.  The scan
 * of a main list works column by column instead, sharing the columns of common prefixes of
 * its sorted words (see LexColumns); the distances are the same, and the corrected word of a
 * new best comes from the full table.
 *
 * The correction tries, in this order: a binary search for the word itself among the main
 * lists of its length; a scan of the main lists within three characters of its length
 * (same length, then longer, then shorter, each in sorted order, the first of equal
 * distances kept); an exact search of the named lists, whose class codes match any member;
 * and a distance search of the named lists, which wins only when strictly nearer.  A word
 * ending in '.', ',' or '-' is also compared without that character, at an extra 0.1, and
 * keeps the character on its corrected word.
 *
 * The word check's correction differs in two ways.  A tie of the main lists goes to the word
 * more of the loaded lists hold (a word loaded twice sits twice in its slot): the drawing
 * words are held by both lists, and a label's misread word is as often as not as near to a
 * general word of the same length.  And a string read at several orientations may have lost
 * a glyph to another string, so a word that begins a listed word, or a listed word with one
 * letter more, stays as read.
 */
#include "lexpriv.h"

#include <cstdlib>
#include <cstring>

namespace {

enum LexStep : uint8_t { LEX_STEP_DIAGONAL, LEX_STEP_SKIP_RECOGNISED, LEX_STEP_SKIP_DICTIONARY };

constexpr double LEX_PUNCTUATION_COST = 0.1;
constexpr double LEX_EXACT = 0.001; /* distances below this count as exact hits */
constexpr int LEX_LENGTH_SPAN = 3;  /* largest length difference compared */

typedef uint8_t LexSteps[LEX_SLOTS][LEX_SLOTS];

/* A cell from its three candidates: the cheaper of the two skips (adding on a tie), unless
 * substituting is cheaper still. */
inline float lexCell(float g, float f, float e, uint8_t* step) {
    float cell = e > f ? f : e;
    *step = e > f ? LEX_STEP_SKIP_RECOGNISED : LEX_STEP_SKIP_DICTIONARY;
    if (cell > g) cell = g, *step = LEX_STEP_DIAGONAL;
    return cell;
}

/* The distance of r (n) against w (m), n and m at most LEX_MAX_WORD, or LEX_NO_DISTANCE when a
 * row lies wholly at or above the threshold.  With steps, records the step of every cell. */
template <bool kSteps>
double lexDistance(const unsigned char* r, int n, const unsigned char* w, int m, double threshold,
                   LexSteps* steps) {
    const LexCosts& t = lexState.costs;
    float rows[2][LEX_SLOTS];
    float* prev = rows[0];
    float* cur = rows[1];
    prev[0] = 0;
    for (int j = 1; j <= m; j++) {
        prev[j] = prev[j - 1] + t.I[w[j - 1]];
        if (kSteps) (*steps)[0][j] = LEX_STEP_SKIP_DICTIONARY;
    }
    for (int i = 1; i <= n; i++) {
        const int8_t* s = t.S[r[i - 1]];
        const float drop = t.D[r[i - 1]];
        cur[0] = prev[0] + drop;
        if (kSteps) (*steps)[i][0] = LEX_STEP_SKIP_RECOGNISED;
        float rowMin = cur[0];
        for (int j = 1; j <= m; j++) {
            float g = prev[j - 1] + s[w[j - 1]];
            float f = prev[j] + drop;
            float e = cur[j - 1] + t.I[w[j - 1]];
            uint8_t step;
            float cell = lexCell(g, f, e, &step);
            cur[j] = cell;
            if (kSteps) (*steps)[i][j] = step;
            if (cell < rowMin) rowMin = cell;
        }
        if (!(rowMin < threshold)) return LEX_NO_DISTANCE;
        float* swap = prev;
        prev = cur;
        cur = swap;
    }
    return prev[m];
}

/* What a substituted dictionary character becomes in the corrected word. */
unsigned char lexResolve(unsigned char recognised, unsigned char dict) {
    const LexCosts& t = lexState.costs;
    if (recognised == dict) return recognised;
    switch (dict) {
    case LEX_CLASS_LETTER:
        return lexIsLetter(recognised) ? recognised : t.nearestLetter[recognised];
    case LEX_CLASS_DIGIT:
        return lexIsDigit(recognised) ? recognised : t.nearestDigit[recognised];
    case LEX_CLASS_ANY:
        return recognised;
    default:
        return dict;
    }
}

/* Follows the steps back from [n][m]: the corrected word has the dictionary word's length. */
void lexTraceBack(const unsigned char* r, int n, const unsigned char* w, int m,
                  const LexSteps& steps, char* corrected) {
    corrected[m] = 0;
    int i = n, j = m;
    while (i > 0 || j > 0) {
        switch (steps[i][j]) {
        case LEX_STEP_DIAGONAL:
            corrected[j - 1] = (char)lexResolve(r[i - 1], w[j - 1]);
            i--, j--;
            break;
        case LEX_STEP_SKIP_DICTIONARY:
            corrected[j - 1] = lexIsClassCode(w[j - 1]) ? '?' : (char)w[j - 1];
            j--;
            break;
        default:
            i--;
        }
    }
}

/* The distance and, when corrected is given, the corrected word (empty when abandoned). */
double lexDistanceAndWord(const unsigned char* r, int n, const unsigned char* w, int m,
                          double threshold, char* corrected) {
    if (!corrected) return lexDistance<false>(r, n, w, m, threshold, nullptr);
    LexSteps steps;
    double d = lexDistance<true>(r, n, w, m, threshold, &steps);
    if (d < LEX_NO_DISTANCE)
        lexTraceBack(r, n, w, m, steps, corrected);
    else
        corrected[0] = 0;
    return d;
}

/* The distance of the word, or of the word without its trailing punctuation plus 0.1 when
 * that is smaller; then the corrected word keeps the punctuation (unless that would make it
 * longer than a list word can be). */
double lexPunctuationDistance(const unsigned char* r, int n, const unsigned char* w, int m,
                              double threshold, char* corrected) {
    double d1 = lexDistanceAndWord(r, n, w, m, threshold, corrected);
    if (n == 0 || !lexIsPunctuation((char)r[n - 1])) return d1;
    char shorter[LEX_WORD_BYTES];
    double d2 = lexDistanceAndWord(r, n - 1, w, m, threshold, corrected ? shorter : nullptr);
    if (d2 < LEX_NO_DISTANCE) d2 += LEX_PUNCTUATION_COST;
    if (!(d2 < d1)) return d1;
    if (corrected) {
        std::memcpy(corrected, shorter, (size_t)m + 1);
        if (m < LEX_MAX_WORD) {
            corrected[m] = (char)r[n - 1];
            corrected[m + 1] = 0;
        }
    }
    return d2;
}

int lexSimilarity(double distance, int n) {
    int s = 100 - (int)(distance / (n > 1 ? n : 1));
    return s < 0 ? 0 : s;
}

/* 1 when a main list of length m (n or more) holds a word beginning with the n characters of
 * r: the first entry not below them is tested. */
bool lexMainListsBegin(const unsigned char* r, int n, int m) {
    const LexSlot& slot = lexState.slots[m];
    size_t stride = (size_t)m + 1;
    size_t lo = 0, hi = slot.bytes / stride;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (std::memcmp(slot.words + mid * stride, r, (size_t)n) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < slot.bytes / stride && std::memcmp(slot.words + lo * stride, r, (size_t)n) == 0;
}

/* 1 when the main list of the word's length holds the word. */
bool lexMainListsHold(const unsigned char* word, int n) {
    return lexMainListsBegin(word, n, n);
}

/* Columns of the distance table of the recognised word against the words of one slot,
 * computed column by column over the dictionary characters: cell[j][i] is the cost of the
 * first i recognised characters against the first j dictionary characters.  Sorted words
 * share prefixes, and the first j columns of a word depend on its first j characters only,
 * so a word reuses the columns of the prefix it shares with the word before it.  Every path
 * crosses every column, so a column lying wholly at or above the best distance abandons the
 * word and every word after it that shares the prefix; floor[j] is the highest column
 * minimum up to column j.  The cells hold the same values as lexDistance's, only the order
 * of the work differs, so the same words are found. */
struct LexColumns {
    float cell[LEX_SLOTS][LEX_SLOTS];
    float floor[LEX_SLOTS];
};

/* Column j of the word w from column j - 1; answers the column's minimum. */
float lexNextColumn(LexColumns& t, const unsigned char* r, int n, unsigned char w, int j) {
    const LexCosts& c = lexState.costs;
    const float* prev = t.cell[j - 1];
    float* cur = t.cell[j];
    const float add = c.I[w];
    cur[0] = prev[0] + add;
    float low = cur[0];
    for (int i = 1; i <= n; i++) {
        float g = prev[i - 1] + c.S[r[i - 1]][w];
        float f = cur[i - 1] + c.D[r[i - 1]];
        float e = prev[i] + add;
        uint8_t step;
        float cell = lexCell(g, f, e, &step);
        cur[i] = cell;
        if (cell < low) low = cell;
    }
    return low;
}

/* How many loaded lists hold the best word, for a scan whose ties go to the word more of
 * them hold (the same word loaded twice sits twice in its sorted slot). */
struct LexHeld {
    int best = 0; /* copies of the best word */
    int run = 0;  /* copies of the word scanned last, so far */
};

/* Scans the words of length m; a strictly nearer word replaces the best (its corrected word
 * in bestWord), and with held so does one as near that more lists hold.  Stops at an exact
 * hit. */
template <bool kHeld>
void lexScanSlot(const unsigned char* r, int n, int m, LexColumns& t, double* best, char* bestWord,
                 LexHeld* held) {
    const LexSlot& slot = lexState.slots[m];
    bool punctuation = n > 0 && lexIsPunctuation((char)r[n - 1]);
    const unsigned char* previous = nullptr;
    int valid = 0; /* columns 1..valid belong to the previous word */
    for (uint32_t at = 0; at < slot.bytes; at += (uint32_t)m + 1) {
        const unsigned char* w = (const unsigned char*)slot.words + at;
        int j = 0;
        while (previous && j < valid && w[j] == previous[j])
            j++;
        const bool again = kHeld && previous && j == m && valid == m;
        previous = w;
        if (kHeld) held->run = again ? held->run + 1 : 1;
        while (j < m && (t.floor[j] < *best || (kHeld && !(t.floor[j] > *best)))) {
            j++;
            float low = lexNextColumn(t, r, n, w[j - 1], j);
            t.floor[j] = low > t.floor[j - 1] ? low : t.floor[j - 1];
        }
        valid = j;
        /* a copy of a word as near as the best, held by more lists than the best */
        const bool tie = kHeld && again && held->run > held->best;
        if (j < m || !(t.floor[m] < *best || tie)) continue;
        double d = t.cell[m][n];
        if (punctuation && t.cell[m][n - 1] + LEX_PUNCTUATION_COST < d)
            d = t.cell[m][n - 1] + LEX_PUNCTUATION_COST;
        if (!(d < *best) && !(tie && !(d > *best))) continue;
        /* The new best: its corrected word follows the steps of the full table. */
        *best = lexPunctuationDistance(r, n, w, m, LEX_NO_DISTANCE, bestWord);
        if (kHeld) held->best = held->run;
        if (*best < LEX_EXACT) return;
    }
}

/* Scans the main lists within the length span, same length first, then longer, then
 * shorter; best receives the corrected word of the nearest.  Answers its distance. */
double lexScanMainLists(const unsigned char* r, int n, char* best, bool byHolding) {
    static_assert(sizeof(LexColumns) <= 32 * 1024, "the columns live on the stack");
    LexColumns t;
    t.cell[0][0] = 0;
    for (int i = 1; i <= n; i++)
        t.cell[0][i] = t.cell[0][i - 1] + lexState.costs.D[r[i - 1]];
    t.floor[0] = 0; /* the empty dictionary prefix: cell [0][0] */
    double bestDistance = LEX_NO_DISTANCE;
    LexHeld held;
    for (int k = 0; k < LEX_SLOTS && !(bestDistance < LEX_EXACT); k++) {
        int m = (n + k) % LEX_SLOTS;
        if (std::abs(m - n) > LEX_LENGTH_SPAN) continue;
        if (byHolding)
            lexScanSlot<true>(r, n, m, t, &bestDistance, best, &held);
        else
            lexScanSlot<false>(r, n, m, t, &bestDistance, best, nullptr);
    }
    return bestDistance;
}

/* Whether the word (n characters) may be a piece of a listed word cut off by a string's end,
 * or two words run together, which the nearest word would not mend: it begins a listed word
 * up to three characters longer, and the nearest word does not begin with it ("SECTI" of
 * SECTION became SECTS); or it is a listed word of four characters or more and one letter,
 * and the nearest word keeps the listed word and changes that letter ("REVSQ" of REV SQ
 * became REVS, "FILLETC" FILLETS). */
bool lexPiece(const unsigned char* r, int n, const char* nearest) {
    const char* word = (const char*)r;
    if (n >= 3 && std::strncmp(nearest, word, (size_t)n) != 0)
        for (int m = n + 1; m <= n + LEX_LENGTH_SPAN && m <= LEX_MAX_WORD; m++)
            if (lexMainListsBegin(r, n, m)) return true;
    return n >= 5 && lexIsLetter(r[n - 1]) && std::strncmp(nearest, word, (size_t)n - 1) == 0 &&
           lexMainListsHold(r, n - 1);
}

/* 1 when a named list holds the word exactly, its class codes matching any member. */
bool lexNamedListsHold(const unsigned char* r, int n) {
    for (const WordList* list = lexState.lists; list; list = list->next)
        for (const WordEntry* e = list->head; e; e = e->next) {
            if (e->length != n) continue;
            int i = 0;
            while (i < n && lexCharFits(r[i], (unsigned char)e->text[i]))
                i++;
            if (i == n) return true;
        }
    return false;
}

/* The nearest word of the named lists, within the length span once the main lists found a
 * word (all lengths otherwise).  Answers its distance; best receives its corrected word. */
double lexScanNamedLists(const unsigned char* r, int n, double mainDistance, char* best) {
    double bestDistance = LEX_NO_DISTANCE;
    bool limited = mainDistance < LEX_NO_DISTANCE;
    for (const WordList* list = lexState.lists; list; list = list->next)
        for (const WordEntry* e = list->head; e; e = e->next) {
            int m = e->length;
            if (limited && std::abs(m - n) > LEX_LENGTH_SPAN) continue;
            const unsigned char* w = (const unsigned char*)e->text;
            double d = lexPunctuationDistance(r, n, w, m, bestDistance, nullptr);
            if (d < bestDistance)
                bestDistance = lexPunctuationDistance(r, n, w, m, LEX_NO_DISTANCE, best);
        }
    return bestDistance;
}

/* Copies at most LEX_MAX_WORD characters of s; answers the length. */
int lexCutWord(const char* s, char* out) {
    int n = 0;
    while (n < LEX_MAX_WORD && s[n]) {
        out[n] = s[n];
        n++;
    }
    out[n] = 0;
    return n;
}

} // namespace

double lexEditDistance(const char* recognised, const char* dictWord, char* corrected,
                       double threshold) {
    char r[LEX_WORD_BYTES], w[LEX_WORD_BYTES];
    int n = lexCutWord(recognised ? recognised : "", r);
    int m = lexCutWord(dictWord ? dictWord : "", w);
    return lexDistanceAndWord((const unsigned char*)r, n, (const unsigned char*)w, m, threshold,
                              corrected);
}

namespace {

/* lexCorrectWord's search; byHolding gives a tie of the main lists to the word more of them
 * hold. */
int lexCorrect(const char* word, char* best, bool byHolding) {
    if (!best) return 0;
    char cut[LEX_WORD_BYTES];
    int n = lexCutWord(word ? word : "", cut);
    const unsigned char* r = (const unsigned char*)cut;
    std::memcpy(best, cut, (size_t)n + 1);
    if (lexMainListsHold(r, n)) return 100;

    char mainWord[LEX_WORD_BYTES];
    std::memcpy(mainWord, cut, (size_t)n + 1);
    double mainDistance = lexScanMainLists(r, n, mainWord, byHolding);
    if (mainDistance < LEX_EXACT) {
        std::memcpy(best, mainWord, std::strlen(mainWord) + 1);
        return lexSimilarity(mainDistance, n);
    }
    /* A class-matched hit resolves every class to the recognised character: the word itself. */
    if (lexNamedListsHold(r, n)) return 100;

    char namedWord[LEX_WORD_BYTES];
    double namedDistance = lexScanNamedLists(r, n, mainDistance, namedWord);
    if (namedDistance < mainDistance) {
        std::memcpy(best, namedWord, std::strlen(namedWord) + 1);
        return lexSimilarity(namedDistance, n);
    }
    std::memcpy(best, mainWord, std::strlen(mainWord) + 1);
    return lexSimilarity(mainDistance, n);
}

} // namespace

int lexCorrectWord(const char* word, char* best) {
    return lexCorrect(word, best, false);
}

int lexCorrectWordClearly(const char* word, char* best, bool pieces) {
    int sim = lexCorrect(word, best, true);
    if (!best || !pieces) return sim;
    char cut[LEX_WORD_BYTES];
    int n = lexCutWord(word ? word : "", cut);
    if (std::strcmp(best, cut) != 0 && lexPiece((const unsigned char*)cut, n, best))
        std::memcpy(best, cut, (size_t)n + 1);
    return sim;
}
