/*
 * ocrpriv.h - the recognition engine's state record, its error table and the stages its files
 * share.
 */
#ifndef ZELRAST_OCR_OCRPRIV_H
#define ZELRAST_OCR_OCRPRIV_H

#include "ocr.h"
#include "rast.h"
#include "touchref.h"

/* The engine's failures; ocrFail reports each with its code and fixed text. */
enum OcrError : int32_t {
    OCR_ERR_CHAR_NODE = 0, /* a character record (extraction or split) */
    OCR_ERR_POINT_LIST,    /* a character's point list */
    OCR_ERR_STACK,         /* the position stack cannot grow */
    OCR_ERR_UNDERFLOW,     /* a position taken from an empty stack */
    OCR_ERR_NULL_STACK,    /* no recorded points when a character is made */
    OCR_ERR_NULL_IMAGE,    /* no picture */
    OCR_ERR_GC,            /* ink other than white or black */
    OCR_ERR_MEMORY,        /* a result record or the preview points */
    OCR_ERR_RECOGNITION,   /* pattern making or matching */
    OCR_ERR_FREE,          /* a probe cannot be released */
    OCR_ERR_ALLOCATION,    /* a record or array of the word stage */
    OCR_ERR_COUNT
};

struct OcrErrorRow {
    OcrError error;
    int32_t code;
    const char* text;
};

/* The row of an error; the texts are the engine's own and are shown to the user. */
const OcrErrorRow& ocrErrorRow(OcrError error);

/* The one failure path: rastErrorHook with the text, then the code in rastErrorCode.  0. */
int ocrFail(OcrError error);

/* Every mutable global of the engine. */
struct OcrState {
    int32_t icrflag;            /* of the running ocrConvertText */
    int32_t touchLoaded;        /* 1 while the split's references are loaded */
    CharImage* image;           /* the split's image buffer, made at the first split */
    OcrPreview preview;         /* read by the preview callbacks */
    TPicture* previewCurrent;   /* drawn by ocrPreviewPicture; not owned */
    TPicture* previewSelection; /* not owned */
    char** dictNames;           /* the loaded dictionaries (copies) */
    int32_t dictCount;
    char* trainName;                /* the training dictionary; null when there is none */
    const IcrPattern* trainPreview; /* the pattern under review in ocrTrainText; not owned */
};

extern OcrState ocrState;

/* Frees what the state owns (image buffer, names) and assigns the state whole; the word lists,
 * references and classifier keep their own state.  For tests and unload. */
void ocrResetEngine(void);

/* ---- characters (ocrchars.cpp) ---- */

/* Frees a character list, and a result list; null is accepted. */
void ocrFreeCharacters(OcrCharacter* first);
void ocrFreeResults(OcrResult* first);

/* Cuts every 8-connected character out of the picture in tile order, appending to *list; the
 * picture's pixels turn white.  1, or 0 after ocrFail (the list keeps what was cut). */
int ocrExtractCharacters(TPicture* picture, const RastGC* gc, OcrCharacter** list);

/* Joins the pieces of one character that a flipped pixel broke apart: pieces a one-pixel gap
 * apart whose joint box is no larger than a character cell of their row (the tallest piece
 * beside them).  A dot beside its neighbour or above it (a period, a colon, an i-dot) stays
 * its own character.  Pieces larger than maxSize (borders, line work) take no part.  Without
 * upright (a search at several orientations) the rows run along the picture or down it as
 * the pieces about each pair lie, and no dot is joined.  1, or 0 after ocrFail (the list is
 * then left as cut). */
int ocrJoinBroken(OcrCharacter** list, int32_t maxSize, bool upright);

/* Joins pieces side by side, a small gap apart within a cell of their row, that the
 * classifier reads better as one glyph than each alone (the stem and the arch of a broken h
 * read as l and z): upright searches, with the patterns loaded.  1, or 0 after ocrFail. */
int ocrJoinSideBySide(OcrCharacter** list, int32_t minSize, int32_t maxSize);

/* What parts glyphs the classifier's grid confuses, measured in the glyph's own frame (its
 * pixels turned back by its orientation): mirror, the share of its pixels whose mirror image
 * left for right across the middle of its box is ink, or one pixel beside it (1 for an M or
 * a 0, lower for an N or a D); leftStraight and rightStraight, the share of its rows whose
 * left or right edge lies within a pixel of that edge's median column (the stem of a D). */
struct OcrShape {
    double mirror, leftStraight, rightStraight;
    int32_t holes; /* the white areas the glyph closes in */
    double stroke; /* the mean stroke width (twice the ink over its edge), in heights */
    bool dotted;   /* a dot sits on the stem across a waist (an i whose gap a fax closed) */
    bool spurred;  /* a ring open at its upper right with a bar in from its right (a G) */
};
OcrShape ocrShapeOf(const OcrCharacter* c, int32_t orientation);

/* Splits the characters of the list whose size lies in [minSize, maxSize] and within the
 * image's limits at the columns refMatchTouching answers.  1, or 0 after ocrFail. */
int ocrSplitTouching(OcrCharacter** list, int32_t minSize, int32_t maxSize);

/* The pattern a character or a joint of pieces is matched by, of any size; nullptr when the
 * points make none.  The caller frees it. */
IcrPattern* ocrProbeOf(const OcrCharacter* c);

/* The engine's rotation of (x, y) by the angle in degrees about (cx, cy), y running down. */
void ocrRotatePoint(double x, double y, double cx, double cy, int32_t degrees, double* outX,
                    double* outY);

/* Characters not shown to the user (shown[i] 0, in list order) are read again at the
 * orientation most of their neighbours were read at (ocrconvert.cpp).  Only with several search
 * orientations; out of memory, the readings stay as matched. */
void ocrAgreeOrientations(OcrCharacter* chars, OcrResult* results, const uint8_t* shown);

/* ---- words (ocrwords.cpp) ---- */

/* One orientation's strings, as the text callback gets them; owned by the engine. */
struct OcrWordOutput {
    int32_t count;
    char** strings;
    double* heights;
    double* positions; /* x, y per string */
};

/* The options of the word stage, from ocrConvertText's arguments. */
struct OcrWordOptions {
    int32_t charAlignment; /* percent, 0 or more */
    double spacesize;      /* above 0 */
    int32_t maxSpaces;
    int32_t wordflag;
    int32_t wordlowsim;
    int32_t wordhighsim;
    WordVerifyFunc verify;
    /* rows as bands of the text's letters (an upright search); a search at several
     * orientations orders its characters pair by pair */
    bool banded = true;
};

/* Puts both lists into reading order for the orientation, groups the strings and, with
 * wordflag, checks their words.  1, or 0 after ocrFail (out is then empty). */
int ocrWordStage(OcrCharacter** chars, OcrResult** results, int32_t orientation,
                 const OcrWordOptions* options, OcrWordOutput* out);

/* Frees the arrays of an output and empties it. */
void ocrFreeWordOutput(OcrWordOutput* out);

/* The letter boxes of one string in picture coordinates (x0, x1, y0, y1 per letter), with the
 * confidence each letter was read with. */
struct OcrLetterBox {
    double x0, x1, y0, y1;
    int32_t confidence; /* the classifier's, 0 to 100 */
};

/* The word check of one orientation's strings (ocrwordcheck.cpp): boxes[i] holds the boxes of
 * strings[i], one per letter.  Strings may be replaced; a cancel empties the rest.  1, or 0
 * after ocrFail when a rebuilt string cannot be stored. */
int ocrCheckWords(OcrWordOutput* out, OcrLetterBox* const* boxes, int32_t orientation,
                  const OcrWordOptions* options);

#endif
