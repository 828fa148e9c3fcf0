/*
 * ocr.h - the recognition engine: text read out of a bitonal picture.
 *
 * ocrConvertText cuts a picture into characters (8-connected sets of black pixels), splits
 * characters that touch, recognises each one with the classifier (icr.h), lets the user
 * confirm doubtful characters, and then, once for every search orientation, puts the
 * characters into reading order, groups them into text strings, optionally checks their words
 * against the word lists (lexicon.h) and hands the strings to the caller's text callback.
 *
 * Coordinates are pixels, x the column and y the row (downward).  Angles are degrees; a
 * positive angle turns counter-clockwise as the user sees the picture.
 *
 * Errors: every failure calls rastErrorHook with a fixed text beginning with "ERROR: " and then
 * stores its code in rastErrorCode (rastRaise, rast.h); a cancel by the user sets no code.
 *
 * All state is process-wide and single-threaded (OcrState, ocrpriv.h); records come from the
 * process heap of the heap layer, so out-of-memory paths can be injected.
 */
#ifndef ZELRAST_OCR_OCR_H
#define ZELRAST_OCR_OCR_H

#include <cstdint>

#include "icr.h"
#include "ocrcallbacks.h"

struct TPicture;

enum {
    OCR_LABEL_SLOTS = 8,  /* character codes of a label */
    OCR_WORD_BYTES = 80,  /* the word buffers of the word check, the zero included */
    OCR_LINE_BYTES = 1024 /* a rebuilt text string, the zero included */
};

/* The recognition result of one character; the list runs parallel to the OcrCharacter list
 * and every reordering moves both together. */
struct OcrResult {
    OcrResult* next;
    int32_t label[OCR_LABEL_SLOTS]; /* one code a slot (low byte); ended by a 0 slot; empty:
                                       no character, left out of every word */
    int32_t confidence;             /* 0 to 100 */
    int32_t orientation;            /* degrees */
    int32_t size;                   /* pixels, as matched or as the user set it */
    int32_t height;                 /* the text height in pixels */
    double insertX, insertY;        /* bottom-left corner in the character's own orientation */
    double xmin, xmax, ymin, ymax;  /* the box: own orientation, then per search orientation */
};

/* What the two preview callbacks draw while a verify callback runs: a window of 10 x size
 * pixels around the centre, and the points (a character's pixels or a word's frame). */
struct OcrPreview {
    int32_t centreX, centreY;
    int32_t size;
    int32_t numPoints;
    OcrPoint* points; /* exists during one verify call only */
};

/* Results of ocrWordInit. */
enum OcrWordInitResult { OCR_WORDS_OK = 0, OCR_WORDS_UNREADABLE = 1, OCR_WORDS_PARSE = 2 };

/* Reads text out of picture, which it consumes (every black pixel turns white as its character
 * is cut out).  angles: the search orientations (icrOrientationMaps), in order; callback is
 * called once per orientation, first = 1 only for the first.  char_alignment is a percentage
 * (negative as 0), spacesize a multiple of the character size (0 or less as 1).  1 when every
 * orientation was reported; 0 for no character, a failure (code set), a cancel by the user
 * (no code) or a null callback (after the first orientation's words were built). */
int ocrConvertText(TPicture* picture, int32_t char_alignment, double spacesize,
                   callbackTextString callback, const IcrOrientationMap* angles,
                   int32_t recogthresh, int32_t icrflag, int32_t maxSpaces, int32_t minCharSize,
                   int32_t maxCharSize, char** ambiguous, int32_t numAmbiguous,
                   TextVerifyFunc ptrVerifyFunction, int32_t wordflag, int32_t wordlowsim,
                   int32_t wordhighsim, WordVerifyFunc ptrWordVerifyFunction, int32_t touchflag);

/* The glyphs of selection that a selection window cut (an 8-neighbour of one of their
 * pixels is ink of rest, the picture the selection was lifted out of) go back into rest and
 * leave the selection: a piece of a glyph is no text, and what is not read stays in the
 * picture.  Both pictures are the same size.  The number of glyphs moved, or -1 out of memory
 * (nothing moved).  Needs rastHeap. */
int32_t ocrReturnCutGlyphs(TPicture* selection, TPicture* rest);

/* With a reference file name: reads the matching parameters (cfgFileName) and the reference
 * patterns, and answers refReadPatterns' result (0 loaded: the split is enabled).  With a null
 * or empty one: drops the references and the split's image buffer and answers 1. */
int ocrTouchInit(const char* cfgFileName, const char* refFileName);

/* The pictures ocrPreviewPicture draws: the caller's current picture, then its selection
 * picture (either may be null).  Not owned; the caller keeps them alive while it runs the
 * recognition and sets them back to null afterwards. */
void ocrSetPreviewPictures(TPicture* current, TPicture* selection);

/* The preview callbacks handed to the verify callbacks (PreviewDrawFunc).  ocrPreviewPicture
 * draws the pictures around the preview centre, clipped to the current picture;
 * ocrPreviewPoints draws the preview points as runs.  Both answer 1. */
int32_t ocrPreviewPicture(int32_t width, int32_t height, DrawRunFunc run);
int32_t ocrPreviewPoints(int32_t width, int32_t height, DrawRunFunc run);

/* Shows every pattern of every set marked for training to ptrVerifyFunction (kind 3,
 * confidence 100), restricted to the listed orientations when numOrients > 0 and to the listed
 * labels when numChars > 0 (the labels end at the first empty one).  An answer of 0 ends the
 * set's review, below 0 deletes the pattern, above 0 writes label, size and orientation back.
 * 1; a failure to release a deleted pattern ends that set's review with the engine's code. */
int ocrTrainText(int32_t numOrients, const int16_t* SearchOrientations, int32_t numChars,
                 char** SearchChars, TextVerifyFunc ptrVerifyFunction);

/* The previews of the training review: ocrPreviewNone draws nothing; ocrPreviewPattern draws
 * the cells of the pattern under review as squares around the canvas centre.  Both answer 1. */
int32_t ocrPreviewNone(int32_t width, int32_t height, DrawRunFunc run);
int32_t ocrPreviewPattern(int32_t width, int32_t height, DrawRunFunc run);

/* Loads the word lists: dictNameList[0..dictCount-1], the one at trainIndex (-1: none) as the
 * training dictionary, and the costs from simFileName (null or empty: the defaults).  A count
 * of 0 releases every list.  errorFlagList (may be null) marks the names that could not be
 * opened.  OcrWordInitResult. */
int ocrWordInit(int32_t dictCount, char** dictNameList, int32_t* errorFlagList, int32_t trainIndex,
                const char* simFileName);

/* Writes the training dictionary over its file through a temporary file in the same folder,
 * so a failed write leaves the old file whole; numOfWords (may be null) receives the count.
 * 0 written or no training dictionary; 1 when the file could not be written. */
int ocrWordSave(int32_t* numOfWords);

#endif
