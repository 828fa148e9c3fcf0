/*
 * touchref.h - reference patterns and the touching-character matcher.
 *
 * A group of pixels too wide for one character is described as a sequence of column
 * features (frames) and explained as a chain of reference characters by a one-pass dynamic
 * time warping over all references at once; the answer is the list of columns where one
 * reference ends and the next begins.  The references come from a text file of ASCII-art
 * records, two matching parameters from a small parameter file.
 *
 * Reference file: one record per line that begins with '-'; the next line holds the class
 * name between single quotes, the next a ':' and an integer (not used), then, after any
 * lines, the image rows: lines that begin with '|', where '*' at position p (the '|' is
 * position 0) is a black pixel of column p.  Rows from REF_IMAGE_ROWS and columns from
 * REF_IMAGE_COLS on are ignored, class names are cut to 15 characters, records without any
 * '*' are skipped and at most REF_MAX_PATTERNS records are read.
 *
 * All state is process-wide and single-threaded; memory comes from the process heap of the
 * heap layer.
 */
#ifndef ZELRAST_OCR_TOUCHREF_H
#define ZELRAST_OCR_TOUCHREF_H

#include <cstdint>

enum {
    REF_IMAGE_COLS = 200,
    REF_IMAGE_ROWS = 70,
    REF_CLASS_BYTES = 16,
    REF_MAX_FRAMES = 100,
    REF_MAX_PATTERNS = 50,
    REF_MAX_CUTS = 98 /* the leading 0 included */
};

/* Results of refReadPatterns. */
enum RefReadResult {
    REF_READ_OK = 0,
    REF_READ_NO_FILE = 1,  /* not opened, or no line beginning with '-'; the list is kept */
    REF_READ_NO_MEMORY = 2 /* no list is left */
};

/* A character image, one byte a pixel (1 black, 0 white), column by column: column c, row r
 * at pixels[c * REF_IMAGE_ROWS + r], row 0 at the top.  Only columns below width and rows
 * below height are looked at. */
struct CharImage {
    uint8_t pixels[REF_IMAGE_COLS * REF_IMAGE_ROWS];
    char className[REF_CLASS_BYTES];
    int32_t width;
    int32_t height;
};

/* The features of one column of an image: the heights of the ink's upper and lower edges
 * (max, min: 1 at the top row, 0 below the image's lowest ink), the share of black between
 * them (rho), the slopes of the lower and upper edges (ls, us: 0 falling to 1 rising) and the
 * distance of the ink from the middle between the edges (md). */
struct RefFrame {
    double min, max, rho, ls, us, md;
};

/* The feature sequence of one image; frames follow the record in the same block. */
struct RefPattern {
    int32_t count;   /* frames, 2 to REF_MAX_FRAMES */
    double stepsize; /* image columns per frame */
    char className[REF_CLASS_BYTES];
    RefFrame* frames;
};

/* Reads the transition penalty (line 1) and the off-diagonal weight (line 2).  0 when both
 * were read (finite numbers at the start of their lines); 1 otherwise, and then neither
 * changes.  The defaults are 0.4 and 1.4. */
int refReadParams(const char* path);

/* Replaces the reference list with the records of the file, in file order.  RefReadResult;
 * a record that cannot be read ends the list without error. */
int refReadPatterns(const char* path);

/* The feature sequence of an image of width 1 to REF_IMAGE_COLS and height 1 to
 * REF_IMAGE_ROWS; null for other sizes or when memory runs out.  Free with refFreeFeatures. */
RefPattern* refMakeFeatures(const CharImage* image);

/* Frees a feature sequence of refMakeFeatures.  Safe on null. */
void refFreeFeatures(RefPattern* pattern);

/* Cuts a probe image: cuts (REF_MAX_CUTS entries) receives 0 and, for each matched
 * reference in turn, the centre column of the last frame it covers; numCuts counts them.  A probe
 * that cannot be described (bad size, out of memory) or no reference list gives the single cut 0,
 * so nothing is split.  Answers 1. */
int refMatchTouching(const CharImage* probe, int* numCuts, int* cuts);

/* Frees every reference and the list. */
void refFreePatterns(void);

#endif
