/*
 * rowclean.h - cleaning the specks inside noisy text rows while the punctuation dots stay.
 *
 * A row is cleaned only when the unclassified specks around it are dense (30 or more specks
 * of mass below 12 per 100000 square pixels).  In such a row an object is deleted when it is
 * lighter than its region's limit and smaller than a quarter of the row's character height
 * every way; the limit follows from the region's mean character mass and the mass of the dots
 * its rows show in their dot band, capped so that the dots of i and j, periods, commas and
 * colons stay.  On a speckled page (specks left around the rows, however few) every row also
 * loses the objects of at most a quarter of the character height every way that sit where no
 * punctuation sits: not on the base line in a gap, not over a stem, not over a dot or comma
 * of their size.  A deleted object gets class 2 (a line mark keeps class 8) and leaves its row;
 * the final erase removes it.
 */
#ifndef ZELRAST_TIDYKIT_ROWCLEAN_H
#define ZELRAST_TIDYKIT_ROWCLEAN_H

#include <cstdint>

#include "textregion.h"

/* Specks per 100000 square pixels around the row, computed once and cached in the row; the
 * count and the area around the row go to *count and *area (either may be null).  0 when no
 * list can be had or the area is empty. */
uint32_t RowSpeckDensity(ScPage* page, TextRow* row, int32_t* count, int64_t* area);

/* The cleaning step: the language test, then every region of the page in list order. */
void clean_rows(ScPage* page);

/* The limits of one region, from its rows (rowCount of them from rows, through the rows'
 * links). */
struct ScDotLimits {
    int32_t meanCharMass; /* of the region */
    int32_t dots;
    int32_t dotMass1, dotMass; /* dotMass capped */
    int32_t limit;             /* objects lighter than this may go */
};
ScDotLimits scRegionDotLimits(const ScPage* page, TextRow* rows, int32_t rowCount);

/* True when the page holds at least 2 unclassified specks (mass below 12) a square inch
 * outside its rows: a speckled scan, whose rows hold specks too. */
bool scPageIsSpeckled(const ScPage* page);

/* Cleans the noisy rows of one region with its limits; on a speckled page every row of it
 * also loses its specks placed unlike punctuation. */
void scCleanRegionRows(ScPage* page, TextRow* rows, int32_t rowCount, bool speckled);

#endif
