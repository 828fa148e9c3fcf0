/*
 * spread.h - two-page spread analysis and crease band erasing.
 *
 * A scanned book opening shows two pages with a dark fold band (the gutter) between them and
 * often dark page-edge bands along the outside.  FindSpread lifts every long object near the
 * content box out of the page into a picture of its own (a crease candidate), finds the
 * candidate's long straight parts as strips of 32-pixel tiles, profiles and classifies them,
 * and from the bands it keeps derives one or two page quadrilaterals.
 * FinishCreaseCandidates then puts every candidate back into the page, less the band pixels of
 * the crease objects.
 *
 * Memory: every record below comes zero-filled from rastHeap and is never freed one by one:
 * it goes when that heap is destroyed.  Only the candidates' two pictures are released
 * explicitly (FreeSpreadPictures).  Between the two calls the candidates' objects are out of
 * the page picture, so FinishCreaseCandidates must run whenever a spread record exists.
 *
 * Strips are numbered in list order: horizontal strips 0 .. h-1, then vertical h .. n-1.
 */
#ifndef ZELRAST_TIDYKIT_SPREAD_H
#define ZELRAST_TIDYKIT_SPREAD_H

#include <cstdint>

#include "georecords.h"
#include "scpage.h"

/* Split types. */
constexpr int32_t SPREAD_ONE_PAGE = 0;
constexpr int32_t SPREAD_ABOVE = 1;  /* two pages one above the other (horizontal gutter) */
constexpr int32_t SPREAD_BESIDE = 2; /* two pages side by side (vertical gutter) */

/* Strip states; the odd ones are bands. */
constexpr int32_t STRIP_PLAIN = 0;
constexpr int32_t STRIP_CREASE = 1;
constexpr int32_t STRIP_HOLLOW = 2; /* straight hollow band, or demoted */
constexpr int32_t STRIP_STRAIGHT = 3;
constexpr int32_t STRIP_REJECTED = 16;

/* Junction codes: where the other strip sits along this one. */
constexpr uint8_t JUNCTION_H_LEFT = 8;
constexpr uint8_t JUNCTION_H_RIGHT = 16;
constexpr uint8_t JUNCTION_H_INSIDE = 12;
constexpr uint8_t JUNCTION_V_TOP = 1;
constexpr uint8_t JUNCTION_V_BOTTOM = 3;
constexpr uint8_t JUNCTION_V_INSIDE = 2;

struct StripSample {
    int32_t position; /* along the strip */
    int32_t start;    /* first black pixel across, or -1 */
    int32_t end;      /* end of the last black run across (exclusive), or -1 */
    int16_t width;    /* mark x (end - start + 1); mark -1 inside a crossing strip, else 1 */
    int16_t gaps;     /* white between the first and the last black run */
};

struct CreaseStrip {
    CreaseStrip* next;
    int32_t x0, y0, x1, y1;                 /* page pixels, inclusive */
    int32_t nearX0, nearY0, nearX1, nearY1; /* the band across the strip at the first sample */
    int32_t farX0, farY0, farX1, farY1;     /* the same at the last sample */
    int32_t positionClass; /* 0..2 horizontal top/middle/bottom, 3..5 vertical left/middle/right */
    int32_t bandOffset;
    int32_t length;
    int32_t bandWidth;
    int32_t state;
    int32_t handled;
    int32_t sampleCount;
    StripSample* samples; /* sample capacity entries */
    int32_t peaks[3][2];  /* (width, count) of the width histogram's three highest peaks */
};

/* Strip numbers are 32-bit: these records are internal and never stored, and a large picture
 * at a high resolution can give a candidate more than 256 strips. */
struct StripJunction {
    StripJunction* next;
    uint8_t sumCode;
    int32_t horizontal; /* strip number */
    uint8_t horizontalCode;
    int32_t vertical; /* strip number */
    uint8_t verticalCode;
};

struct CreaseCandidate {
    CreaseCandidate* next; /* older */
    ScObject* object;
    TPicture* picture;    /* page-sized, holding only the object */
    TPicture* transposed; /* the picture mirrored about its diagonal */
    int32_t stripCount, horizontalCount, verticalCount, junctionCount;
    int32_t sampleStep;     /* dpi / 10 */
    int32_t sampleCapacity; /* max(rows, columns) / sampleStep */
    CreaseStrip* strips;    /* horizontal strips first, then vertical ones */
    CreaseStrip* firstVertical;
    StripJunction* junctions;
};

struct SpreadInfo {
    CreaseCandidate* candidates; /* newest first */
    sline* runs;                 /* max(rows, columns) + 3 columns */
    GeoPolyline* polygons;       /* two, of four vertices: top-left, top-right, bottom-right,
                                    bottom-left */
    int32_t splitType;
};

/* The spread analysis of the page (mode 1 from the driver): returns 1 at once when the spread
 * detection switch is 0; 0 when the content box is unusable (no object of either side at least
 * dpi / 64 + 1, an empty box, or one smaller than dpi either way), with no spread record; else
 * 1.  A page narrower or lower than 3 pixels, or below 10 dpi, is one page (1, no record).
 * Afterwards page->spread is null (one page) or holds the candidates, whose objects are out of
 * the page picture until FinishCreaseCandidates. */
int32_t FindSpread(ScPage* page, int32_t mode);

/* The content box of the level's objects whose width reaches minWidth or height minHeight:
 * box = {xmin, ymin, xmax, ymax}, starting at {xmin0, ymin0, 0, 0}.  Returns the number of
 * objects counted (box untouched when level is null). */
int32_t ContentBox(const ScLevel* level, double xmin0, double ymin0, int32_t minWidth,
                   int32_t minHeight, double box[4]);

/* Releases the pictures of every candidate (the records stay in rastHeap); safe on a page
 * without a spread record. */
void FreeSpreadPictures(ScPage* page);

/* Puts every candidate of class 7 back into the page: whole (class 16 no band, 32 a straight
 * band) or less its crease band (class 4).  Whatever fails, no pixel outside an erased band
 * stays out of the page.  1, or 0 when the page has no spread record. */
int32_t FinishCreaseCandidates(ScPage* page);

/* ---- steps, exposed so that their records can be inspected ---- */

/* The tile strips of the candidate's two pictures and their junctions (strip list, counts,
 * first vertical strip, junction list).  dpi > 0.  1, or 0 when memory runs out (what was
 * found so far stays listed). */
int32_t spreadFindStrips(CreaseCandidate* candidate, int32_t dpi);

#endif
