/*
 * uncurve.h - page-curvature correction: straightening a book page whose lines bend towards
 * the binding, by moving the pixels of every column (every row on a turned page) along it.
 *
 * The reference line is either the dark border the page edge leaves in the scan (the border
 * methods) or the tops of the first and the bottoms of the last text rows near the binding
 * (the text method).  Each column is stretched about the middle row so that its reference
 * line moves to the depth of the shallowest one.  No step of the cleaning pipeline calls this;
 * a caller holding a page context runs, per page: findCornerRows for the page's side,
 * uncurveImage with step 1, then uncurveImage with step 2.
 *
 * Process-wide: the corner boxes and the last border result (tidyState.curve).  Buffers live
 * for one call: the byte map and profiles in the process heap, the run list in rastHeap (each
 * method holds a level of the work heap of its own).
 *
 * A correction is all or nothing: a method that cannot finish its rewrite puts the original
 * rows back and answers 0.  A half whose reference height reaches the middle row is left
 * uncorrected (0, the picture untouched).
 */
#ifndef ZELRAST_TIDYKIT_UNCURVE_H
#define ZELRAST_TIDYKIT_UNCURVE_H

#include <cstdint>

#include "scpage.h"

/* The switch file in the current folder: a first integer 0 disables the correction. */
constexpr const char* UC_SWITCH_FILE = "~ucfg.txt";
/* The pictures the text method leaves in the current folder, by side. */
constexpr const char* UC_TEXT_DUMP[2] = {"curvtyt1.cg4", "curvtyt2.cg4"};

constexpr int32_t UC_BORDER_THICKNESS = 40; /* least thickness of a border, pixels */
constexpr int32_t UC_ROW_EDGE = 200;        /* a corner row lies this close to a side edge */
constexpr int32_t UC_ROW_MASS = 10;         /* objects of a corner row counted from this mass */
constexpr int32_t UC_ROW_OBJECTS = 10;      /* ... and at least this many of them */
constexpr int32_t UC_SAMPLE_STEP = 10;      /* pixels between text samples */
constexpr int32_t UC_SAMPLE_MAX = 60;
constexpr int32_t UC_SAMPLE_INSET = 20; /* first sample inside the box on a right-hand page */

/* Sides of a page: where its binding lies. */
constexpr int32_t UC_SIDE_BINDING_RIGHT = 1; /* boxes ne and se */
constexpr int32_t UC_SIDE_BINDING_LEFT = 2;  /* boxes nw and sw */

/* The entry.  Unless the switch file disables it: step 1 suspends the picture's undo recording,
 * runs the turned border method for selector 0 or 1 and the upright one otherwise, remembers
 * its result and resumes recording; step 2 runs the text method for the side when the
 * remembered result is 0.  1; 0 when disabled or for a null page or picture. */
int32_t uncurveImage(ScPage* page, TPicture* picture, int32_t step, int32_t selector, int32_t side);

/* The border methods on the page context's picture, upright (top and bottom borders; refused
 * for a page split one above the other) and turned (left and right borders; only for such a
 * page).  A page context without a spread record is one upright page.  1 when the picture was
 * rewritten; 0 when no border was found, memory ran out, or a half cannot be corrected, with
 * the picture as it was. */
int32_t uncurveImageUsingBorders(ScPage* page);
int32_t uncurveImageUsingBordersTurned(ScPage* page);

/* Fills the corner boxes from the page's upright text rows near the side edges of picture
 * (the page context's when null); side 1 sets ne and se, side 2 nw and sw, the others are 0. */
void findCornerRows(ScPage* page, TPicture* picture, int32_t side);

/* The text method on picture for side 1 or 2 from the corner boxes; writes the dump of its
 * side after a rewrite.  1 when finished (corrected, or nothing to correct: a box of the side
 * missing or no sample in it); 0 for a bad argument, when memory runs out or a half cannot be
 * corrected, with the picture as it was. */
int32_t uncurveImageUsingText(ScPage* page, TPicture* picture, int32_t side);

/* Smooths the n entries of the profile in place (large steps halved, then running means of 3
 * and of 9, ends copied from their neighbours; integer division) and returns their minimum,
 * also stored in *minimum when it is not null.  1000000 for n <= 0; fewer than 2 entries are
 * left as they are. */
int32_t smoothProfile(int32_t* profile, int32_t n, int32_t* minimum);

#endif
