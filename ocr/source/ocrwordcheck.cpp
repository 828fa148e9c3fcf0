/*
 * ocrwordcheck.cpp - the word check of the text strings: every word is corrected against the
 * word lists, and doubtful ones are shown to the user inside a frame drawn around them.
 *
 *   ocrCheckWords
 *
 * A string is rebuilt word by word into a line: the punctuation about a word, a code
 * (figures, capitals and signs), a word the lists hold as read and a name read surely whose
 * dictionary word lacks one of its letters stay, and one whose similarity to its dictionary
 * word (the clearly nearest, see lexCorrectWordClearly) is above the high limit takes the
 * dictionary word, all unasked; any other is offered (the dictionary word, or the word as
 * read below the low limit) to the word verify callback.
 * Ignore drops the word and what the line holds so far; Cancel empties this string and every
 * later one of the orientation.  Words are cut to 79 characters and lines to 1023.
 */
#include "ocrpriv.h"

#include "heap/privheap.h"
#include "lexpriv.h"

#include <cmath>
#include <cstring>

namespace {

/* Whole pixels of a coordinate, kept inside 32 bits. */
int32_t ocrWhole(double v) {
    if (!(v > -1.0e9)) return -1000000000;
    if (v > 1.0e9) return 1000000000;
    return int32_t(v);
}

/* The frame two pixels thick around the word's boxes, as preview points.  false after
 * ocrFail. */
bool ocrWordFrame(const OcrLetterBox* b, int32_t w, OcrPreview* pv) {
    double X1 = b[0].x0, X2 = b[0].x0, Y1 = b[0].y0, Y2 = b[0].y0;
    for (int32_t k = 0; k < w; k++) {
        X1 = std::fmin(X1, std::fmin(b[k].x0, b[k].x1));
        X2 = std::fmax(X2, std::fmax(b[k].x0, b[k].x1));
        Y1 = std::fmin(Y1, std::fmin(b[k].y0, b[k].y1));
        Y2 = std::fmax(Y2, std::fmax(b[k].y0, b[k].y1));
    }
    const int32_t x1 = ocrWhole(X1 - 8), x2 = ocrWhole(X2 + 8);
    const int32_t y1 = ocrWhole(Y1 - 8), y2 = ocrWhole(Y2 + 8);
    const int64_t room = ((int64_t(x2) - x1) + (int64_t(y2) - y1)) * 4 + 40;
    if (room > (int64_t(1) << 26)) return ocrFail(OCR_ERR_MEMORY);
    pv->points = static_cast<OcrPoint*>(memAlloc(size_t(room) * sizeof(OcrPoint)));
    if (!pv->points) return ocrFail(OCR_ERR_MEMORY);
    int32_t n = 0;
    for (int32_t c = x1 + 2; c <= x2 - 3; c++) {
        pv->points[n++] = {double(c), double(y1)};
        pv->points[n++] = {double(c), double(y1 + 1)};
        pv->points[n++] = {double(c), double(y2)};
        pv->points[n++] = {double(c), double(y2 - 1)};
    }
    for (int32_t r = y1; r <= y2 - 1; r++) {
        pv->points[n++] = {double(x1 + 2), double(r)};
        pv->points[n++] = {double(x2 - 2), double(r)};
        pv->points[n++] = {double(x1 + 1), double(r)};
        pv->points[n++] = {double(x2 - 1), double(r)};
    }
    pv->numPoints = n;
    return true;
}

/* The texts of one word's verification. */
struct OcrWordTexts {
    char word[OCR_WORD_BYTES];
    char best[OCR_WORD_BYTES];
    char proposal[OCR_WORD_BYTES];
    char out[OCR_WORD_BYTES];
};

/* Shows one word (w letters, boxes b) to the user: above 0 accepts t->out, below 0 ignores, 0
 * cancels (also when the frame cannot be made). */
int ocrVerifyWord(OcrWordTexts* t, const OcrLetterBox* b, int32_t w, double height,
                  int32_t orientation, int32_t sim, WordVerifyFunc verify, int* train) {
    OcrPreview& pv = ocrState.preview;
    size_t len = std::strlen(t->word);
    double s = len < 11 ? height * 1.2 : height * (double(len) / 9);
    pv.size = ocrWhole(s);
    pv.centreX = ocrWhole(b[0].x0 + b[w - 1].x1) / 2;
    pv.centreY = ocrWhole(b[0].y0 + b[w - 1].y1) / 2;
    if (!ocrWordFrame(b, w, &pv)) return 0;
    int v = 1;
    if (!verify) {
        std::memcpy(t->out, t->proposal, sizeof t->out);
        *train = 0;
    } else {
        double orient = orientation;
        std::memcpy(t->out, t->proposal, sizeof t->out);
        v = verify(t->word, t->best, t->proposal, t->out, OCR_WORD_BYTES, &orient, sim,
                   ocrPreviewPicture, ocrPreviewPoints, train);
        t->out[OCR_WORD_BYTES - 1] = 0;
    }
    memFree(pv.points);
    pv.points = nullptr;
    pv.numPoints = 0;
    return v;
}

/* Appends text to the line, cut at the line's room. */
void ocrAppend(char* line, size_t* len, const char* text, size_t n) {
    size_t room = OCR_LINE_BYTES - 1 - *len;
    if (n > room) n = room;
    std::memcpy(line + *len, text, n);
    *len += n;
    line[*len] = 0;
}

/* Punctuation that opens or closes a word: the word check keeps it as read ('?' is no
 * punctuation here: it stands for a character not read). */
bool ocrEdgeMark(char c) {
    return c && std::strchr(".,;:()'\"", c) != nullptr;
}

/* A code is kept as read: a part number, a size, a fit or a section mark (1204-B-17, M8,
 * 12.50, H7, A-A) is no dictionary word, and the nearest word only spoils it.  Its core (the
 * word without the punctuation that closes or opens it) holds no small letter, and holds a
 * sign between its characters, a byte beyond ASCII (the diameter and degree signs) or at
 * least as many figures as letters (a capital word with one figure in it, "1SSUE", is a
 * misread word). */
bool ocrCodeWord(const char* word) {
    size_t a = 0, b = std::strlen(word);
    auto edge = ocrEdgeMark;
    while (a < b && edge(word[a]))
        a++;
    while (b > a && edge(word[b - 1]))
        b--;
    if (a == b) return false;
    bool sign = false;
    size_t figures = 0, letters = 0;
    for (size_t i = a; i < b; i++) {
        const unsigned char c = (unsigned char)word[i];
        if (c >= 'a' && c <= 'z') return false;
        if (c >= '0' && c <= '9')
            figures++;
        else if (c >= 'A' && c <= 'Z')
            letters++;
        else if (c >= 0x80 || std::strchr("-/.#+=%:", int(c)))
            sign = true;
    }
    return sign || (figures > 0 && figures >= letters);
}

/* A letter read with this confidence or more is taken as read right. */
constexpr int32_t OCR_WORD_SURE = 80;

/* Whether all n letters (boxes b) were read surely. */
bool ocrReadSurely(const OcrLetterBox* b, size_t n) {
    for (size_t k = 0; k < n; k++)
        if (b[k].confidence < OCR_WORD_SURE) return false;
    return true;
}

/* A name: a capital and small letters after it. */
bool ocrName(const char* word) {
    if (!(word[0] >= 'A' && word[0] <= 'Z') || !word[1]) return false;
    for (word++; *word; word++)
        if (!(*word >= 'a' && *word <= 'z')) return false;
    return true;
}

enum OcrLineResult { OCR_LINE_KEPT, OCR_LINE_CANCELLED };

/* Rebuilds string s (boxes b, one per letter) into line.  OcrLineResult. */
int ocrCheckLine(const char* s, const OcrLetterBox* b, double height, int32_t orientation,
                 const OcrWordOptions* o, char* line) {
    size_t lineLen = 0, len = std::strlen(s);
    line[0] = 0;
    for (size_t pos = 0; pos < len;) {
        if (s[pos] == ' ') {
            ocrAppend(line, &lineLen, " ", 1);
            pos++;
            continue;
        }
        size_t token = pos;
        while (pos < len && s[pos] != ' ')
            pos++;
        // The punctuation about a word stays as read: the lists once turned "(sheets" into
        // "sheets" and "Reference:" into "Referenced".
        size_t start = token, end = pos;
        while (start < end && ocrEdgeMark(s[start]))
            start++;
        while (end > start && ocrEdgeMark(s[end - 1]))
            end--;
        OcrWordTexts t = {};
        size_t n = end - start < size_t(LEX_MAX_WORD) ? end - start : size_t(LEX_MAX_WORD);
        std::memcpy(t.word, s + start, n);
        if (start == end || ocrCodeWord(t.word)) {
            ocrAppend(line, &lineLen, s + token, pos - token);
            continue;
        }
        ocrAppend(line, &lineLen, s + token, start - token);
        int sim = lexCorrectWordClearly(t.word, t.best, !o->banded);
        t.best[OCR_WORD_BYTES - 1] = 0;
        /* every glyph of a name read surely is there: a dictionary word without one of them
         * is no better reading (a name the lists lack, "Hartley", once became "Harley"); a
         * word in capitals is left to the lists, as the split of touching capitals can read
         * one glyph surely as two, and so is a word in small letters, which the lists hold,
         * and a turned label's */
        if (o->banded && std::strlen(t.best) < n && ocrReadSurely(b + start, n) &&
            ocrName(t.word)) {
            ocrAppend(line, &lineLen, s + start, pos - start);
            continue;
        }
        int train = ocrState.trainName ? 1 : 0;
        /* a word read with a small first letter is no name: a capital there is no better
         * reading ("region" once became "Legion", "meeting" "Meeting") */
        const bool named =
            t.word[0] >= 'a' && t.word[0] <= 'z' && t.best[0] >= 'A' && t.best[0] <= 'Z';
        std::memcpy(t.proposal, sim < o->wordlowsim || named ? t.word : t.best, sizeof t.proposal);
        int v = 1;
        /* a word the lists hold as it was read is no doubt, whatever the high limit */
        bool known = sim >= 100 && std::strncmp(t.best, t.word, OCR_WORD_BYTES) == 0;
        if (sim > o->wordhighsim || known)
            std::memcpy(t.out, t.proposal, sizeof t.out);
        else
            v = ocrVerifyWord(&t, b + start, int32_t(end - start), height, orientation, sim,
                              o->verify, &train);
        if (v == 0) return OCR_LINE_CANCELLED;
        if (v < 0) {
            lineLen = 0;
            line[0] = 0;
            continue;
        }
        if (train && ocrState.trainName && std::strncmp(t.out, t.proposal, OCR_WORD_BYTES) != 0) {
            /* the list strips trailing punctuation from its own copy; the text keeps it */
            char learnt[OCR_WORD_BYTES];
            std::memcpy(learnt, t.out, sizeof learnt);
            lexAddWord(learnt, ocrState.trainName);
        }
        ocrAppend(line, &lineLen, t.out, std::strlen(t.out));
        ocrAppend(line, &lineLen, s + end, pos - end);
    }
    return OCR_LINE_KEPT;
}

} // namespace

int ocrCheckWords(OcrWordOutput* out, OcrLetterBox* const* boxes, int32_t orientation,
                  const OcrWordOptions* options) {
    char* line = static_cast<char*>(memAlloc(OCR_LINE_BYTES));
    if (!line) return ocrFail(OCR_ERR_ALLOCATION);
    for (int32_t i = 0; i < out->count; i++) {
        char* s = out->strings[i];
        size_t len = std::strlen(s);
        if (len == 0 || (len == 1 && s[0] != '?')) continue;
        if (ocrCheckLine(s, boxes[i], out->heights[i], orientation, options, line) ==
            OCR_LINE_CANCELLED) {
            for (int32_t j = i; j < out->count; j++)
                out->strings[j][0] = 0;
            break;
        }
        size_t n = std::strlen(line);
        if (n > len) {
            char* grown = static_cast<char*>(memReAlloc(s, n + 1));
            if (!grown) {
                memFree(line);
                return ocrFail(OCR_ERR_ALLOCATION);
            }
            out->strings[i] = s = grown;
        }
        std::memcpy(s, line, n + 1);
    }
    memFree(line);
    return 1;
}
