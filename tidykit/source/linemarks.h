/*
 * linemarks.h - the page pipeline's rules for line work made of small marks, private to the
 * cleaning library: runs of alike marks (dotted and dashed rules) and the short ends of dashed
 * lines are kept from the speck filter.
 */
#ifndef ZELRAST_TIDYKIT_LINEMARKS_H
#define ZELRAST_TIDYKIT_LINEMARKS_H

#include "scpage.h"

/* The marks of dotted and dashed rules stay (markruns.cpp). */
void keepMarkRuns(ScPage* page);
/* The short ends of dashed lines stay as their dashes do (dashends.cpp). */
void keepDashEnds(ScPage* page);

#endif
