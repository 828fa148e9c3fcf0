/*
 * icr.h - the trainable character classifier of the text recognition and its pattern files.
 *
 * A character cut out of a picture (a list of pixel points) is scaled into a 20 x 20 grid of
 * grey cells and blurred; the probe pattern so made is correlated with every stored pattern
 * of every open pattern set under every search orientation.  The best correlation gives the
 * character's label, a confidence of 0 to 100, its orientation in degrees and an estimate of
 * its size.  One open set at a time may be marked for training: characters the user confirms
 * are added to it.
 *
 * Pattern file (one set, all 16-bit words big-endian): a header of ten words
 *   0x4000, 2, 0, file type, 20, 20, and four free words of 0 to 39,
 * then records of ICR_RECORD_BYTES up to the end of the file:
 *   id (8 bytes as stored in memory), orient, size, gorient, gsize (16-bit words each),
 *   400 cells as 20 lines of 20 bytes, line a holding cells[a][0..19].
 * Files written here carry type 1; without loadAnyFile only type 2 (the reference files) is
 * accepted.  Reading puts every record at the head of the set, so a set holds the records in
 * the reverse order of its file.
 *
 * All state is process-wide and single-threaded; every record and table comes from the
 * process heap of the heap layer, so out-of-memory paths can be injected.
 */
#ifndef ZELRAST_OCR_ICR_H
#define ZELRAST_OCR_ICR_H

#include <cstdint>

enum {
    ICR_GRID = 20,          /* cells along either side of a pattern */
    ICR_CELLS = 400,        /* ICR_GRID * ICR_GRID */
    ICR_ID_BYTES = 8,       /* label bytes of a pattern */
    ICR_BLUR_EXTENT = 5,    /* largest blur radius */
    ICR_HEADER_WORDS = 10,  /* 16-bit words of a file header */
    ICR_RECORD_BYTES = 416, /* one pattern in a file */
    ICR_OUTSIDE = -1,       /* the first byte of a map cell that falls outside the grid */
    ICR_NO_SCORE = -32000,  /* the best score before any candidate */
    ICR_TYPE_WRITTEN = 1,   /* the file type this classifier writes */
    ICR_TYPE_REFERENCE = 2, /* the file type accepted without loadAnyFile */
    ICR_COARSE_SIDE = 4,    /* cells along either side of a coarse block of the matcher's bound */
    ICR_COARSE_SLOTS = 56,  /* room for the 25 coarse blocks' pairs, the last slots 0 */
    ICR_FINE_SIDE = 2,      /* the same of a fine block */
    ICR_FINE_SLOTS = 200    /* room for the 100 fine blocks' pairs */
};

/* Results of icrReadPatternFile and icrWritePatternFile. */
enum IcrFileResult {
    ICR_FILE_OK = 0,
    ICR_FILE_NO_MEMORY = -2, /* reader: out of memory, or no set given */
    ICR_FILE_WRITE = 6,      /* writer: a write or the final rename failed */
    ICR_FILE_OPEN = 16,      /* reader: cannot open, or a type not accepted */
    ICR_FILE_NAME = 19,      /* writer: the target is missing or unwritable, no temporary file */
    ICR_FILE_SHORT = 32,     /* reader: a record cut short */
    ICR_FILE_HEADER = 64     /* reader: a header word missing or wrong */
};

/* Results of icrOpen (the engine passes them on). */
enum IcrOpenResult { ICR_OPEN_OK = 0, ICR_OPEN_FAILED = 19, ICR_OPEN_NO_MEMORY = 27 };

/* One character as the recognition engine cuts it out: the pixel column and row of each of
 * its black pixels. */
struct OcrPoint {
    double x;
    double y;
};

/* A row's stretch of pixels x0..x1 of a character, as the cut finds them. */
struct OcrRun {
    int32_t y, x0, x1;
};

/* A character as the cut leaves it holds its pixels as runs, with no points yet: the points,
 * in the order the flood reaches them from the first pixel (firstX, firstY), are made only for
 * a character that asks for them (ocrCharacterPoints); a character made by hand holds points
 * and no runs. */
struct OcrCharacter {
    OcrCharacter* next;
    int32_t centreX; /* the middle of the character's box */
    int32_t centreY;
    int32_t numPoints;
    OcrPoint* points;
    OcrRun* runs = nullptr;
    int32_t numRuns = 0;
    int32_t firstX = 0, firstY = 0;
};

/* The points of a character, made from its runs at the first call.  Null after the engine's
 * failure report when there is no room for them. */
const OcrPoint* ocrCharacterPoints(const OcrCharacter* character);

/* Calls f(x, y) for every pixel of the character, as its point would hold it, in no
 * particular order: from its runs, or its points. */
template <typename F> void ocrEachPixel(const OcrCharacter* c, F f) {
    if (!c->runs) {
        for (int32_t i = 0; i < c->numPoints; i++)
            f(c->points[i].x, c->points[i].y);
        return;
    }
    for (int32_t i = 0; i < c->numRuns; i++) {
        const double y = c->runs[i].y;
        for (int32_t x = c->runs[i].x0; x <= c->runs[i].x1; x++)
            f(double(x), y);
    }
}

/* A pattern's cells as the matcher's bound reads them, over square blocks of two sizes: for
 * each block the pair of its cells' total and the length of its cells less their mean times
 * the side, rounded up. */
struct IcrBlocks {
    int16_t coarse[ICR_COARSE_SLOTS];
    int16_t fine[ICR_FINE_SLOTS];
};

/* One grey pattern: stored, or the probe made from a character being recognised.  cells[a][b]
 * with a following x and b following y; 0 is white, 255 black. */
/* The orient of a pattern learnt upright for text that is searched upright alone (bold
 * headings, typed pages as a fax makes them): a full turn, which no angle of a search at
 * several orientations meets (they run from 0 to 359); a search at the one orientation 0
 * compares it with the probe as it stands, its score 10 below the correlation, so that it
 * takes a glyph only where it reads it clearly better than the patterns of every search. */
enum { ICR_UPRIGHT_ALONE = 360 };

struct IcrPattern {
    uint8_t cells[ICR_GRID][ICR_GRID];
    char id[ICR_ID_BYTES]; /* the label, zero-ended when shorter than 8 */
    int16_t orient;        /* 0: matched under every orientation; else only under that angle */
    int16_t size;          /* the size of the character the pattern stands for */
    int16_t gorient;       /* kept and stored, read by nobody */
    int16_t gsize;         /* the grid scale: the larger side of the source character */
    int32_t sumsqrs;       /* mean of the squared cells; never stored in a file */
    IcrPattern* next;
    double invRoot;   /* 1 / the root of sumsqrs, 0 when it is 0; kept with it */
    IcrBlocks blocks; /* kept with sumsqrs for the matcher's bound, never stored */
};

/* One open pattern file. */
struct IcrIndex;
struct IcrPatternSet {
    IcrPattern* patterns; /* head first */
    int32_t train;        /* 1: receives newly trained patterns */
    int32_t fileID;       /* 1 or more once open; -1 until assigned */
    IcrPatternSet* next;
    /* The matcher's flat copy of what it reads first of each pattern: null until a match
     * makes it; dropped whenever the list changes. */
    IcrIndex* index;
    /* The header words as the file held them; a set saved without a change since it was read
     * writes them back, so the file comes out byte for byte as it was. */
    uint8_t fileHeader[2 * ICR_HEADER_WORDS];
    int32_t hasFileHeader; /* 1 once fileHeader holds a read header */
    int32_t changed;       /* 1 once a pattern was added, changed or removed since reading */
};

/* One search orientation: source[j][k] is the (first, second) cell of the probe that stands
 * under cell [j][k] of a stored pattern when the probe is turned by angle; a first below 0
 * marks a cell that falls outside the grid. */
struct IcrOrientationMap {
    int16_t angle;
    int8_t source[ICR_GRID][ICR_GRID][2];
    int16_t index[ICR_CELLS]; /* the same as flat probe cells (first * 20 + second), -1 outside */
    IcrOrientationMap* next;
};

/* The open sets, the most recently opened first. */
extern IcrPatternSet* icrPatternSets;
/* The maps of the search orientations, and the angles themselves, in icrInit's order. */
extern IcrOrientationMap* icrOrientationMaps;
extern int16_t* icrSearchAngles;
extern int32_t icrSearchAngleCount;

/* ---- operations of the raster edit engine ---- */

/* Builds the blur and product tables at the first successful call, then replaces the search
 * angles and their maps.  1, or 0 (out of memory, a negative count, no angles for a positive
 * count), in which case the angles and maps stay as they were. */
int icrInit(const int16_t* orientations, int32_t count);

/* Reads a pattern file into a new set at the head of *sets with the lowest free identifier.
 * fileID, numOfChars and readerError are set to 0 first.  IcrOpenResult: 19 for no name
 * (readerError 16) or a reader failure (readerError its code), 27 when memory runs out; the
 * list is unchanged after a failure. */
int icrOpen(int32_t loadAnyFile, const char* fileName, int32_t* fileID, int32_t* numOfChars,
            int32_t* readerError, IcrPatternSet** sets);

/* trainOn 1 marks the set with the identifier and clears every other mark; any other value
 * clears the set's mark only.  1. */
int icrTrain(int32_t fileID, int32_t trainOn, IcrPatternSet* sets);

/* Writes the set with the identifier to fileName (an existing file) when it holds patterns;
 * numOfChars receives the number written.  0, or the writer's 19 or 6. */
int icrSave(const char* fileName, int32_t fileID, int32_t* numOfChars, IcrPatternSet* sets);

/* Frees the set with *fileID and sets *fileID to -1: 1; 0 when no set has it (nothing
 * changes). */
int icrClose(int32_t* fileID, IcrPatternSet** sets);

/* ---- operations of the recognition engine ---- */

/* The integer box of the character's points.  1. */
int icrCharBounds(const OcrCharacter* character, int32_t* xmin, int32_t* xmax, int32_t* ymin,
                  int32_t* ymax);

/* Makes the pattern of a character: the box, the centre and the size d (the larger side);
 * 1 made, -1 when d lies outside [minSize, maxSize] (no pattern), 0 out of memory, no
 * character, or no tables yet (icrInit not run).  The box and centre are written in every case but
 * 0.  blurRadius is taken to 0..ICR_BLUR_EXTENT. */
int icrMakePattern(const OcrCharacter* character, IcrPattern** pattern, char label, int32_t orient,
                   int32_t size, int32_t* xmin, int32_t* xmax, int32_t* ymin, int32_t* ymax,
                   int32_t* centreX, int32_t* centreY, int32_t blurRadius, int32_t minSize,
                   int32_t maxSize);

/* A search's best scores of the two kinds of pattern on one footing, for a reader that weighs
 * readings of different pixels against each other (the halves of a glyph against the whole):
 * the discount orders the readings of one probe, but a whole bold glyph read by the patterns
 * for upright text alone is not read worse than its stems read by every search's.  keep (given)
 * is the part of the discount the footing keeps, 0 to the whole; plain receives the best score
 * of the patterns every search holds, alone that of the patterns for upright text alone less
 * keep only (ICR_NO_SCORE: none met).  The higher of the two is exact; the search passes over
 * what cannot reach it, so the other may fall short of its kind's best. */
struct IcrKinds {
    int32_t keep;
    int32_t plain, alone;
};

/* Correlates the probe with every pattern of every set under every map.  label receives the
 * 8 id bytes of the best pattern (label[0] = 0 when nothing matched), confidence 0 to 100,
 * orientation in degrees, size the estimated size, bestScore the score (ICR_NO_SCORE when
 * nothing matched), bestPattern the winner or null.  Equal scores keep the earlier candidate.
 * 0 when a pointer is null, else 1.  A winning pattern whose gsize or size is below 1 gets
 * the other one in its place.  kinds (when not null) receives the best of each kind. */
int icrMatchPattern(IcrPatternSet* sets, const IcrPattern* probe, int32_t* label,
                    int32_t* confidence, int32_t* orientation, int32_t* size, int32_t* bestScore,
                    IcrPattern** bestPattern, const IcrOrientationMap* maps,
                    IcrKinds* kinds = nullptr);

/* icrMatchPattern's reading when its best score exceeds floor: 1 with label, confidence,
 * orientation and size filled as icrMatchPattern fills them, else 0 (nothing written).  A
 * reader that only needs to know whether a reading beats a known one is spared the full
 * search. */
int icrMatchAbove(IcrPatternSet* sets, const IcrPattern* probe, int32_t floor,
                  const IcrOrientationMap* maps, int32_t* label, int32_t* confidence,
                  int32_t* orientation, int32_t* size);

/* The best of the patterns whose label is one of the single characters of among (null: every
 * label), under the search map of angle only (a pattern learnt at that angle as it stands):
 * label receives its 8 id bytes and size the estimated size, as icrMatchPattern gives them,
 * and confidence (when not null) its confidence.  1, or 0 when none matched.  The recognition reads
 * a glyph again this way once its neighbours or its position have told its orientation or its kind
 * of letter.  kinds (when not null) receives the best of each kind among those labels. */
int icrMatchAmong(const IcrPatternSet* sets, const IcrPattern* probe, const char* among,
                  int32_t angle, const IcrOrientationMap* maps, int32_t* label, int32_t* size,
                  int32_t* confidence = nullptr, IcrKinds* kinds = nullptr);

/* Frees a pattern; null is accepted.  1. */
int icrFreePattern(IcrPattern* pattern);

/* Gives a confirmed probe its label (the low byte of each of 8 integers), size and
 * orientation and puts it at the head of the set marked for training.  The call takes the
 * pattern over: with no marked set it is freed.  1. */
int icrAddTrainedPattern(IcrPatternSet* sets, IcrPattern* pattern, int32_t unused,
                         const int32_t* label, int32_t size, int32_t orientation);

/* ---- pattern files ---- */

/* Reads the records of a pattern file into set (at the head, so in reverse order); count
 * receives the number read.  IcrFileResult: 0, -2 (no set, or out of memory), 16, 32, 64.
 * Patterns read before a failure stay in the set. */
int icrReadPatternFile(int32_t loadAnyFile, const char* path, IcrPatternSet* set, int32_t* count);

/* Writes the list from first (head first) to an existing, writable file, through a temporary
 * file in the same folder renamed over it, so the target is replaced whole or not at all;
 * count receives the number of records written.  The records go in the order the reader
 * lists them back (the list's last first), so that reading the file gives this list.
 * IcrFileResult: 0, 19 or 6. */
int icrWritePatternFile(const char* path, int32_t* count, const IcrPattern* first);
/* The same for a set: while the set is unchanged since it was read, with the header it was
 * read with, so the file is the file read byte for byte.  A written set counts as unchanged
 * and keeps the header written. */
int icrWritePatternSet(const char* path, int32_t* count, IcrPatternSet* set);

#endif
