/*
 * marktab.h - rows and columns of small aligned marks (the dots and dashes of dotted and dashed
 * rules) kept as line marks, the language test of a page, and the network weights file.
 *
 * Small marks.  The page is cut into long flat cells (tall narrow ones for the vertical pass);
 * every small unclassified object adds its extent along the cells it covers to a 16-bit table,
 * the ftab, whose sums then lose a quarter of the cells 2 and 3 cells away across the line, so
 * that a thin band of marks stands out and an evenly speckled area falls to 0.  Each cell left
 * above the threshold is examined on the objects around it: when the mass-weighted centres of
 * its marks lie on one line (small variance) and their mean mass is large enough, the marks
 * that reach across that line become line marks (class 8), which every later step keeps.
 * The horizontal pass runs first, so its marks take no part in the vertical one.  When the
 * table, the filter's work row or a query's list cannot be had, marking stops and the step
 * returns normally; marks already set stay.
 *
 * Language.  From the text rows of the page: Latin text has ascenders and descenders, kanji
 * are square and as high as their row; Latin text upside down has more descenders than
 * ascenders.  The answers are process-wide (tidyState.params.isEnglish / isUpsidedown).
 *
 * Weights file.  read_net_def puts the compiled-in network into tidyState.net and replaces it
 * by the one "~net.def" in the current folder describes, reporting a bad file on the standard
 * error stream.  No step reads the store.
 */
#ifndef ZELRAST_TIDYKIT_MARKTAB_H
#define ZELRAST_TIDYKIT_MARKTAB_H

#include <cstdint>

#include "scpage.h"

/* The step's parameters at a page resolution (r < 100: those of 300 dpi). */
struct ScFtabParams {
    int32_t longSide;  /* xsize of the horizontal table, ysize of the vertical one */
    int32_t shortSide; /* the other side */
    int32_t ext;       /* how far a cell's window reaches beyond it along the long side */
    int32_t minsize;   /* smallest side counted */
    int32_t countsave; /* 0: only unclassified objects are counted */
    int32_t lthresh;   /* a cell not above this is not examined */
    double varthresh;  /* largest variance of the marks' centres across the line */
    int32_t linetol;   /* how far a mark may miss the line; 0 no line test */
    int32_t minmeanmass;
};

ScFtabParams scFtabParams(int32_t dpi);

/* The steps: parameters for the page's dpi, the table built and read, freed; 1. */
int32_t do_ftab_h(ScPage* page);
int32_t do_ftab_v(ScPage* page);
/* The steps asked for, the horizontal first, as do_ftab_h and do_ftab_v would run them; 1. */
int32_t scMarkTables(ScPage* page, bool horizontal, bool vertical);

/* The table of the page (tidyState.ftab), built and filtered; 1, or 0 when it or the filter's
 * work row cannot be allocated (then no table, or an unfiltered one, is left). */
int32_t make_ftab_h(ScPage* page, int32_t xsize, int32_t ysize, int32_t xext, int32_t minsize,
                    int32_t countsave);
int32_t make_ftab_v(ScPage* page, int32_t xsize, int32_t ysize, int32_t yext, int32_t minsize,
                    int32_t countsave);

/* Marks the aligned candidates of every cell above lthresh; 1, or 0 when a list cannot be had
 * (the marks set so far stay).  Nothing is done without a table. */
int32_t save_ftab_h(ScPage* page, int32_t xsize, int32_t ysize, int32_t xext, int32_t lthresh,
                    double varthresh, int32_t linetol, int32_t minmeanmass);
int32_t save_ftab_v(ScPage* page, int32_t xsize, int32_t ysize, int32_t yext, int32_t lthresh,
                    double varthresh, int32_t linetol, int32_t minmeanmass);

/* Frees the table, if any. */
void scFreeFtab(void);

/* Decides isEnglish and isUpsidedown from the page's rows, unless isEnglish is not -1. */
void set_isEnglish(ScPage* page);

/* The compiled-in network into the store, then "~net.def" of the current folder when it can
 * be opened.  1 when there is no file or it was read whole; 0 when it was rejected, with its
 * message on standard error (the store keeps what was read before). */
int32_t read_net_def(void);

#endif
