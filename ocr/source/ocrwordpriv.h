/*
 * ocrwordpriv.h - what the word stage's files share: a character with its result, the
 * measures of a result's box and label, and the character cells of typewritten rows
 * (ocrcells.cpp), which the grouping (ocrwords.cpp) spaces by, the letters of a closed string
 * read again (ocrletters.cpp) and its touching pairs split (ocrpairs.cpp), and the joins of
 * glyphs in pieces and the dropping of specks before it (ocrpieces.cpp).
 */
#ifndef ZELRAST_OCR_OCRWORDPRIV_H
#define ZELRAST_OCR_OCRWORDPRIV_H

#include "ocrpriv.h"

#include <cstdint>
#include <cstring>

/* A character and its result, moved together. */
struct OcrPair {
    OcrCharacter* c;
    OcrResult* r;
    int32_t row; /* the text row in reading order (ocrReadingOrder) */
};

/* The character code of a label slot. */
inline char ocrSlotChar(int32_t slot) {
    return char(slot & 0xff);
}

inline bool ocrTakesPart(const OcrResult* r, int32_t orientation) {
    return r->orientation == orientation && ocrSlotChar(r->label[0]) != 0;
}

/* The first code of a result's label. */
inline char ocrFirst(const OcrResult* r) {
    return ocrSlotChar(r->label[0]);
}

inline double ocrWidth(const OcrResult* r) {
    return r->xmax - r->xmin;
}

inline double ocrHeightOf(const OcrResult* r) {
    return r->ymax - r->ymin;
}

/* Whether the label is that one code. */
inline bool ocrSingle(const OcrResult* r, char ch) {
    return ocrFirst(r) == ch && ocrSlotChar(r->label[1]) == 0;
}

/* Letters and digits without a descender stand on the baseline. */
inline bool ocrOnBaseline(char ch) {
    return ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z')) &&
           !std::strchr("gjpqyQ", ch);
}

inline bool ocrOverlapsVertically(const OcrResult* a, const OcrResult* b) {
    return a->ymax > b->ymin && b->ymax > a->ymin;
}

inline double ocrCentre(const OcrResult* r) {
    return (r->xmin + r->xmax) / 2;
}

/* A gap this many bodies wide ends the look at a string's gaps (a column of other text). */
inline constexpr double OCR_TIGHT_REACH = 3;
/* The white columns between p and c, negative where their boxes overlap. */
inline double ocrWhite(const OcrResult* p, const OcrResult* c) {
    return c->xmin - p->xmax - 1;
}

/* A letter of a string being grouped, and the string (ocrwords.cpp, ocrletters.cpp). */
struct OcrLetter {
    OcrLetter* next;
    const OcrCharacter* source; /* the glyph read; none for a space */
    char character;
    double xmin, xmax, ymin, ymax; /* none for a space */
    int32_t height;
    int32_t confidence;
};

struct OcrWord {
    OcrWord* next;
    OcrLetter* letters;
    OcrLetter** tail;
    double insertX, insertY;
    double height;
    int64_t heightSum;
    int32_t count;
    double firstBottom; /* the first character's bottom in the turned frame */
    bool typewritten;   /* its run sits in cells */
    bool set;           /* its run is a proportional face's, with enough sure glyphs to tell */
    /* its row's x-height, ascender height and baseline; 0 where the row does not show them */
    double rowX, rowAscender, rowBase;
    OcrCharacter* pieces; /* the glyphs of touching pairs split apart, which its letters read */
};

/* A text's height is its capital height.  Letters that reach it (capitals, digits,
 * ascenders) give it directly; x-high letters give it through the x-height, which is about
 * this share of the capital height in the faces drawings and typed pages use. */
inline constexpr double OCR_X_HEIGHT_SHARE = 0.7;

inline bool ocrCapitalHigh(char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || std::strchr("bdhkl", ch);
}

inline bool ocrXHigh(char ch) {
    return ch && std::strchr("acemnorsuvwxz", ch);
}

/* Reads the closed string's letters again by their heights, strokes and neighbours, and sets
 * its height and insertion point (ocrletters.cpp); banded: a page's rows, not a label. */
void ocrCloseWord(OcrWord* w, int32_t orientation, bool banded);
/* Splits the touching pairs of a page's upright string (ocrpairs.cpp); false when memory ran
 * out (the string is then left as read). */
bool ocrTouchingPairs(OcrWord* w);
/* Splits a serif f from the letter its bar reaches, read as one glyph (ocrpairs.cpp); false
 * when memory ran out. */
bool ocrBarredStemPairs(OcrWord* w);
/* Where to cut such a glyph read upright: the column in its frame, or -1 (ocrletters.cpp). */
int64_t ocrLegOfBarredStem(const OcrCharacter* c);
/* No bound on how far below the letter's own reading a reading again may score. */
constexpr int32_t OCR_ANY_MARGIN = INT32_MAX;
/* Reads a letter's glyph again among labels, taking the best when it reads within margin
 * points of the letter's own reading (ocrletters.cpp). */
void ocrReadAgainAmong(OcrLetter* l, const char* labels, int32_t orientation,
                       int32_t margin = OCR_ANY_MARGIN);
/* The box of a glyph's pixels, each rounded to its column and row; x0 > x1 when it has none. */
struct OcrPixelBox {
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
};
OcrPixelBox ocrPixelBox(const OcrCharacter* c);

/* Reads a set row's small round letters, upright, again by the white they close
 * (ocrholes.cpp). */
void ocrRoundLetters(OcrWord* w);
/* Reads a set row's h closing a b's bowl, upright, again as a b (ocrholes.cpp). */
void ocrHsWithBowls(OcrWord* w, int32_t orientation);

/* The cells of a fixed-pitch run of a row (ocrcells.cpp). */
struct OcrCells {
    double pitch = 0;          /* 0: the run is not fixed-pitch */
    double origin = 0;         /* the middle of cell 0 */
    double height = 0;         /* the sure glyphs' median height */
    bool proportional = false; /* enough sure glyphs, and they do not sit in cells */
};

/* The first cell a character lies in; *last the last one (glyphs that touch fill a cell each). */
double ocrCellOf(const OcrCells& cells, const OcrResult* r, double* last = nullptr);
/* The cells of the run of a row that starts at pairs[at]; pagePitch: fitted to the page's. */
OcrCells ocrRunCells(const OcrPair* pairs, int32_t n, int32_t at, int32_t orientation,
                     const OcrCells& page, bool pagePitch = false);
/* The cells the page's fixed-pitch rows share (pitch 0 when they do not). */
OcrCells ocrPageCells(const OcrPair* pairs, int32_t n, int32_t orientation);
/* Joins the pieces each cell of the typewritten runs holds and reads their glyphs again by
 * their strokes and places (and a set row's thin round letters by their strokes); false
 * after ocrFail. */
bool ocrJoinInCells(OcrPair* pairs, int32_t n, int32_t orientation, const OcrCells& page);
/* Reads a page's set row's figures again by the run they stand in (ocrfigures.cpp); false
 * after ocrFail. */
bool ocrFiguresInRow(OcrPair* pairs, int32_t from, int32_t to, int32_t orientation);
/* A 1 stands in the middle of its advance, as every figure does: a bare stem before a figure
 * is one only where its middle stands at most this many of the row's figure advances before
 * the figure's.  An l or I with a word space after it stands a quarter advance farther. */
inline constexpr double OCR_FIGURE_NEXT = 1.15;

/* Joins the pieces of glyphs that fell apart among the characters of the orientation (an i's
 * dot, a colon's, a broken stroke): the lower piece takes the label and the whole box, the
 * upper one loses its label (ocrpieces.cpp); banded: an upright search of a page's rows. */
void ocrJoinPieces(OcrPair* pairs, int32_t n, int32_t orientation, bool banded);
/* Drops specks beside text and away from every row, and reads a bold speck beside text as a
 * hyphen; after ocrJoinPieces.  false after ocrFail. */
bool ocrDropSpecks(OcrPair* pairs, int32_t n, int32_t orientation, bool banded);

#endif
