/*
 * icrpriv.h - the classifier's tables and the helpers its files share.
 */
#ifndef ZELRAST_OCR_ICRPRIV_H
#define ZELRAST_OCR_ICRPRIV_H

#include "icr.h"

enum { ICR_BLUR_DIVISOR = 5, ICR_SPAN = 15, ICR_PRODUCTS = 256 };

/* W[j][k] = 255 / exp((j*j + k*k) / 5), built once by icrInit; null until then. */
extern int32_t (*icrBlurTable)[ICR_BLUR_EXTENT + 1];
/* P[j][k] = j * k: every product of two cells in the correlation is a look-up. */
extern int32_t (*icrProductTable)[ICR_PRODUCTS];

/* The largest identifier handed out since the list was last empty. */
extern int32_t icrLastFileID;

/* State of the generator of the free header words; a fixed start makes written files
 * reproducible. */
constexpr uint32_t ICR_HEADER_SEED = 1;
extern uint32_t icrHeaderSeed;

/* Recomputes sumsqrs and what the matcher's bound reads (blocks, invRoot) from the
 * cells. */
void icrSumSquares(IcrPattern* pattern);

/* The pairs of cells (ICR_CELLS, a following x) over the coarse and the fine blocks: the
 * totals, and what the totals cannot tell of a correlation. */
void icrBlockTotals(const uint8_t* cells, IcrBlocks* blocks);

/* Blurs the white cells around the black ones with the given radius (0..ICR_BLUR_EXTENT) and
 * recomputes sumsqrs.  Needs the blur table. */
void icrBlurPattern(IcrPattern* pattern, int radius);

/* A fine block's total and spread are at most 4 * 255: a group's fine top is kept in a byte
 * in units of 4, half the memory a search walks through. */
enum { ICR_FINE_TOP_UNIT = 4 };
static_assert(ICR_FINE_SIDE * ICR_FINE_SIDE * 255 <= ICR_FINE_TOP_UNIT * 255);

/* What the matcher reads first of a stored pattern, kept flat per set so that a search runs
 * along an array instead of a chain of records (whose every step waits for the last). */
struct IcrEntry {
    IcrPattern* pat;
    double invRoot; /* the pattern's */
    int32_t sumsqrs;
    int16_t orient;
    int16_t canWin;      /* 0: neither scale, the pattern is dropped */
    const int16_t* fine; /* the pattern's fine pairs, which the bound reads */
    /* in a lane group, the index's copy of them in bytes (units of ICR_FINE_TOP_UNIT rounded
     * up), read by the bound instead: half the memory, a bound of the same */
    const uint8_t* fineBytes;
};

/* The coarse blocks' pairs of ICR_LANES patterns side by side, pair by pair: one probe pair
 * meets all of them in one vector step, and no sum across lanes is needed.  The patterns of
 * a group are alike (of one label, in the main), and the group's head bounds all of them at
 * once. */
enum { ICR_LANES = 8, ICR_COARSE_PAIRS = 25 };
static_assert(2 * ICR_COARSE_PAIRS <= ICR_COARSE_SLOTS);
static_assert(ICR_LANES <= 8, "a lane mask fits a byte");
/* A coarse block's total and spread are at most 16 * 255: a lane group keeps its patterns'
 * coarse pairs in a byte in units of 16, rounded up, so that its read is half the memory. */
enum { ICR_COARSE_LANE_UNIT = 16 };
static_assert(ICR_COARSE_SIDE * ICR_COARSE_SIDE * 255 <= ICR_COARSE_LANE_UNIT * 255);

struct IcrLaneGroup {
    /* the pairs in units of ICR_COARSE_LANE_UNIT rounded up; unused lanes 0 */
    uint8_t pairs[ICR_COARSE_PAIRS][ICR_LANES][2];
    double invRoot[ICR_LANES];
    uint8_t used;             /* bit l: lane l holds a pattern (as the head's) */
    IcrEntry lane[ICR_LANES]; /* the lanes' entries, at hand with their pairs */
    int32_t entry[ICR_LANES]; /* the lane's place in the set's entries */
};

/* What the test of a whole group reads, two cache lines a group and the groups' heads side by
 * side, so that the groups a search passes over cost it little more than their heads: of
 * each pair, the largest of the lanes' pairs weighted by their invRoot against the largest
 * invRoot (topRoot), rounded up.  A probe's coarse dot with top times topRoot then bounds
 * every lane's dot times its invRoot, and tighter than the largest pairs times topRoot where
 * the lanes' inks differ. */
struct IcrGroupHead {
    int16_t top[ICR_COARSE_SLOTS];
    double topRoot;
    int16_t orient; /* of every lane */
    char label;     /* of every lane, when its label is one character; else 0 */
    uint8_t used;   /* bit l: lane l holds a pattern */
    /* bit l: lane l is a pattern that can win and has ink, whose bound is then the coarse
     * blocks' alone */
    uint8_t plain;
};
static_assert(sizeof(IcrGroupHead) == 128, "two cache lines");

/* The heads of ICR_LANES lane groups side by side as a lane group holds its patterns, pair
 * by pair: a walk above a floor bounds the eight groups in one vector step a pair, with no
 * sum across lanes.  The pairs are those of the heads' top; groups read whole have their
 * bit in whole. */
struct IcrHeadBlock {
    int16_t pairs[ICR_COARSE_PAIRS][ICR_LANES][2];
    double topRoot[ICR_LANES];
    uint8_t whole;
};

/* The lane groups [first, end) of one orientation (the groups are ordered by it). */
struct IcrRun {
    int16_t orient;
    int32_t first, end;
};

struct IcrIndex {
    const IcrPattern* head; /* the list's head when made: a list grown at its head is caught */
    int32_t count;          /* of entries */
    int32_t groups;         /* of lane groups */
    IcrEntry* entries;      /* in the list's order */
    IcrGroupHead* heads;    /* of the lane groups */
    IcrHeadBlock* blocks;   /* the heads of groups 8b to 8b + 7 in block b */
    IcrLaneGroup* lanes;    /* every entry once, alike ones side by side */
    /* the fine pairs of lane l of group k at k * ICR_LANES + l, in bytes as the fine tops:
     * those of the few lanes a search reaches lie with their group's, one address away
     * rather than behind the pattern's pointer */
    uint8_t (*fine)[ICR_FINE_SLOTS];
    /* of each group, the fine blocks' pairs as the head's top holds the coarse ones (against
     * the same topRoot), in units of ICR_FINE_TOP_UNIT rounded up: a group whose head
     * reaches is read only when these reach too */
    uint8_t (*fineTop)[ICR_FINE_SLOTS];
    int32_t runs; /* of orientations */
    IcrRun* run;
    /* the bounds of the groups' heads a full search takes once and reads in each of its
     * walks (HUGE_VAL: a group read whole) */
    double* keys;
};

/* The entry of one pattern. */
void icrEntryOf(IcrPattern* pat, IcrEntry* e);

/* The set's index, made when missing or stale; null when there is no room for it (the
 * list is then walked). */
const IcrIndex* icrIndexOf(IcrPatternSet* set);

/* Drops a set's index: whenever its list changes, and before the set is freed.  Each drop
 * counts in icrDropCount, so that what was learnt of the sets before is known to be old. */
void icrDropIndex(IcrPatternSet* set);
extern uint64_t icrDropCount;

/* Forgets the answers the matcher keeps of its last searches at one orientation (this
 * thread's): a conversion starts with none, so that its time is its own pictures'. */
void icrForgetAnswers(void);

/* The orientation map of one angle (source pairs and flat index), without next. */
void icrBuildMap(IcrOrientationMap* map, int16_t angle);

/* Frees every set of the list and the list; frees a list of patterns. */
void icrFreeSets(IcrPatternSet** sets);
void icrFreePatterns(IcrPattern* first);

/* Returns the classifier to its state at load: no sets, angles, maps or tables, the
 * identifier counter and the header generator at their start.  For tests. */
void icrResetState(void);

#endif
