/*
 * deskew.h - measuring the skew of a scanned page and turning it straight.
 *
 * Two estimates vote, one after the other, into one process-wide angle accumulator
 * (tidyState.skew).  The text-row estimate chains character-size objects of the page into rows
 * and votes each row's direction; it runs with the page as it is and once more with the
 * objects turned a quarter (rows running down the page), and a pass that is sure settles the
 * rows' angle.  The line estimate then hands the long thin objects to the vectoriser
 * (scVectorizeObject) and votes the directions of the segments that come back.  An estimate
 * is sure when its evidence agrees: the rows when the heaviest group of them within a tenth of
 * a degree holds most of their weight (their weighted median is the angle), and not when rows
 * off that group hold 0.3 of it (the page's text lies at two angles); the lines when their best
 * slot holds two votes or more and most of the weight.  The page is turned only by a sure
 * answer, not at all when the rows fall into groups or the two sure answers disagree, and not
 * when a straight side of a black block or a photograph's border lies off the answer.
 *
 * Angles are radians, x to the right and y downward: a text row that falls to the right
 * measures positive, and the page is corrected by turning its content by the negative of the
 * angle about the picture's centre.  Both estimates vote the arc tangent of a slope.
 *
 * Memory: the height histograms come from a private heap "Deskew" that lives for one call; the
 * object ladder and grid from rastHeap, freed before Deskew returns.  RotateImage copies the
 * picture once into a private heap "RotateImage".  Not re-entrant.
 */
#ifndef ZELRAST_TIDYKIT_DESKEW_H
#define ZELRAST_TIDYKIT_DESKEW_H

#include <cstdint>

#include "scobject.h"

struct TPicture;

constexpr int32_t SKEW_SLOT_COUNT = 20;
constexpr double SKEW_MAX_ANGLE = 0.3490658503988659; /* 20 degrees */
constexpr double SKEW_TOLERANCE = 0.005;              /* votes this near share a slot */
constexpr double SKEW_NEGLIGIBLE = 0.0005;            /* smaller angles are reported as 0 */
constexpr uint32_t SKEW_OWN_ROTATION_INCHES = 14;     /* RotateImage below, the core's from on */

/* One slot: the running mean of its votes, twice their number, and the sum of their weights. */
struct SkewSlot {
    double angle;
    int32_t count;
    int32_t weight;
};

/* One row's vote as the text-row estimate cast it: its direction and its span in pixels. */
struct SkewRowVote {
    double angle;
    int32_t span;
};
constexpr int32_t SKEW_ROW_VOTES = 4096; /* rows kept for the agreement test; later ones aside */

/* The accumulator; its minimum segment extent and maximum angle live in the parameter table
 * (CleanParams.skewMinExtent, skewMaxAngle) and every reset rewrites them.  Beside the slots it
 * keeps every row vote since the reset, for the test whether the rows agree. */
struct SkewAccumulator {
    SkewSlot slots[SKEW_SLOT_COUNT]; /* used in order; the first with count 0 ends them */
    int32_t columns, rows;           /* of the picture, for the border test */
    int32_t rowVoteCount;
    SkewRowVote rowVotes[SKEW_ROW_VOTES];
};

/* The shape of the vectoriser's output callback: code 1 is a line (x1, y1, x2, y2, width, all
 * in 1/1024 pixel); the result is 1 to go on. */
typedef int (*ScVectorFunc)(int32_t code, void* data);

/* ---- the entry points ---- */

/* Measures the page's skew and turns the picture straight.  Returns the picture to use from
 * then on: the given one (turned in place below 14 inches, or unchanged), or the one that took
 * its place (the given one is then freed).  The applied angle goes to *angle (when given): 0
 * when nothing was turned, also for a page without a usable DPI.  Null for a null picture, or
 * when the turn of a page of 14 inches or more failed; the given picture is then unchanged and
 * still the caller's. */
TPicture* Deskew(TPicture* picture, double* angle);

/* Deskew that also hands over, in *kept, level 0's objects of a page it leaves unturned,
 * exactly as scGrabPicture would give them for the returned picture (the set's record copied;
 * its pool and objects now the caller's: scMakePageWith, or FreeBlockPool(kept->pool)).
 * kept->pool is null when the page turned or the measuring did not finish. */
TPicture* DeskewKeepingObjects(TPicture* picture, double* angle, ScObjectSet* kept);

/* Turns the content by -angle about (columns / 2, rows / 2), nearest source pixel in
 * 1/32768-pixel fixed point; what comes from outside the picture is white.  1 when every row
 * was written; 0 when memory ran out or a row write failed, with the picture as it was. */
int32_t RotateImage(TPicture* picture, double angle);

/* RotateImage's turn that keeps thin strokes whole, as a scanner sampling the turned sheet
 * would: a white sample whose two 4-neighbours towards its nearest source corner are black
 * (a diagonal contact that the nearest-pixel rule would cut) is black too.  The deskew's
 * correction on every page size.  Same results. */
int32_t RotateImageJoined(TPicture* picture, double angle);

/* ---- the accumulator and the estimates (plain functions over the process-wide state) ---- */

/* Empties every slot and stores the border test's sides and the callback's limits; 1. */
int32_t ResetSkewAccumulator(double maxAngle, double minExtent, int32_t columns, int32_t rows);

/* The first slot that is free or holds an angle within tolerance takes the vote; with all
 * slots held by other angles the lightest one (the first such) is emptied for it.  The slot's
 * angle becomes the running mean, its count grows by 2 and its weight by weight.  1. */
int32_t VoteSkewAngle(double angle, double tolerance, int32_t weight);

/* Of the slots before the first one of weight 0, the heaviest (first on ties) whose count
 * reaches minCount: its angle to *angle (|angle| < 1e-8 as 0) and its count as the result; 0
 * when there is none. */
int32_t BestSkewAngle(int32_t minCount, double* angle);

/* Whether the accumulator is sure: its heaviest slot (the first on ties) holds two votes or
 * more and at least the share of the weight of all slots.  1 with its angle in *angle (|angle|
 * < 1e-8 as 0), else 0 and *angle untouched. */
int32_t SureSkewAngle(double share, double* angle);

/* Whether the row votes since the last reset agree.  The majority is the heaviest group of
 * rows (weighed by span) within a tenth of a degree of each other, its angle their weighted
 * median.  -1 when rows that lie clearly off it (beyond what their span lets a pixel tilt
 * them) hold 0.3 of the weight or more: the page's text lies at two angles or more.  1 with
 * the majority's angle in *angle when the rows near it hold 0.6 of the weight, with two votes
 * or more; else 0 (*angle untouched). */
int32_t SkewRowsAgreement(double* angle);

/* The vectoriser's output during the line estimate: votes each line's direction folded into
 * +-45 degrees, weighted by its extent, unless it is short, too steep, or a near-square line
 * hugging the picture's border.  Always 1. */
int SkewLineCallback(int32_t code, void* data);

/* Fills the level's height choice (1, or 2 when square blocks outnumber the others), its turn
 * request (1 when tall blocks outnumber wide ones; level 2 only) and its drawing flag (thin
 * large objects outweigh the mid-sized ones).  Returns the height choice. */
int32_t LevelStatistics(ScLevel* level, int32_t number);

/* Chains, from seed on, the objects of the grid that follow it along a row: each time the
 * nearest one to the right that overlaps it by a third of its height, unlinked from its cell
 * and linked after the one before.  Returns the objects in the chain, the seed included. */
int32_t ChainRowObjects(ScObject* seed, ScGrid* grid, int32_t height);

/* The text-row estimate over the grid's cells: every chain of at least 7 character-like objects
 * in a height window, spanning half an inch, of which 6 besides the last lie on the line along
 * the edge most of them share (the median slope between every two), votes that line's
 * direction (negated when turned).  Resets the accumulator first; 1. */
int32_t EstimateSkewFromRows(ScLevel* level, ScGrid* grid, int32_t lower, int32_t upper,
                             int32_t drawing, int32_t turned);

/* Vectorises one object and reads the best slot (after a reset when index is 0): its count,
 * with the angle in *angle, or 0 when the vectoriser failed or no slot qualifies. */
int32_t EstimateSkewFromObject(TPicture* picture, ScObject* object, double maxAngle,
                               double minExtent, int32_t minCount, int32_t index, double* angle);

/* The line estimate over the level's large-object list, in an accumulator reset for it with
 * the minimum extent T (two inches, or more on large pages): the long thin objects vote
 * together; when they are not sure, the sparse large blocks (a frame with what touches it)
 * add their votes.  1 with *angle when the accumulator is sure, else 0. */
int32_t EstimateSkewFromLines(ScLevel* level, double* angle);

/* ---- the vectoriser seam ---- */

/* The conversion of one grabbed object in CAD mode (the vectoriser front end's object entry):
 * 0 converted, 20 nothing converted, 24 library error, 27 out of memory. */
typedef int32_t (*ScObjectVectorizer)(VrGrabSet* objects, double orthoTolerance,
                                      int32_t orthoUseWidth, double gridTolerance,
                                      int32_t gridUseWidth, int32_t composedSegments,
                                      int32_t promoteAlignments, ScVectorFunc output,
                                      void* rectifyInfo, int32_t arrowheads,
                                      int32_t estimateSpacing, int32_t dashedLines,
                                      int32_t alignTolerance, int32_t dpi);

/* Hands the object (its box in picture coordinates, turned back when turned) to the
 * vectoriser as a one-object set around its run frame, the output going to callback.  The
 * vectoriser's result; 27 when the set record cannot be made, 0 when no frame could be. */
int32_t scVectorizeObject(TPicture* picture, ScObject* object, int32_t option,
                          ScVectorFunc callback);

/* Installs the conversion scVectorizeObject calls (null: the built-in one) and returns the
 * previous one.  The built-in one is the vectoriser front end's when the build has it, else a
 * conversion that converts nothing (20). */
ScObjectVectorizer scSetObjectVectorizer(ScObjectVectorizer vectorizer);

#endif
