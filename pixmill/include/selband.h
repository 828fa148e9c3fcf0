/*
 * selband.h - the machinery the line, circle and arc selections share: least-squares fits,
 * sorting a band's runs along a fitted curve, the geometry of an arc's band, and the repair of
 * strokes that cross the traced one.
 *
 * A selection holds every black run of a band around the given shape in run sets (PPicture,
 * band-local: column and row from the band window's unclipped top-left corner), arranged so
 * that each row crosses the stroke once.  Three sets take part:
 *   all  - every black run of the band;
 *   rest - runs the curve meets that are not (yet) taken as the stroke;
 *   line - the runs taken as the stroke: what is finally selected.
 * A fitted line or circle and the stroke's most frequent width decide which run goes where.
 * The width of a run is its length, except in the circle case (FittedCircle's radius not 0),
 * where it is RadialRunWidth: a row crossing a ring at an angle is longer than the ring is wide.
 *
 * Process-wide state (one selection at a time, one thread): the fit sums and the fitted line
 * and circle, and the curve model that the curve functions and run tests read.
 *
 * Memory: run sets and intersect records come from rastHeap, which must exist during the call.
 * A routine that cannot store a run answers 0 with RAST_ERR_MEMORY; a missing run set (null)
 * is no error, the routine then does nothing.  Rows given to the routines must lie inside the
 * run sets' rows unless a routine says it clamps them.
 */
#ifndef ZELRAST_PIXMILL_SELBAND_H
#define ZELRAST_PIXMILL_SELBAND_H

#include <cstdint>

#include "ppicture.h"
#include "tpicture.h"

/* ---- least-squares fits ---- */

/* Exact moment sums of a point series (x2 is the sum of x squared, x2y of x squared y, and so
 * on).  Order: negative keeps the sums up to the second order,
 * 0 the third as well, positive the fourth too. */
struct FitSums {
    int8_t order;
    uint32_t n;
    __int128 x, y, x2, y2, xy;
    __int128 x3, y3, x2y, xy2;
    __int128 x4, y4, x2y2;
};

/* Through (meanX, meanY) along the direction, a unit vector scaled by 32767; all 0 when there
 * is no line. */
struct FittedLineRecord {
    int16_t meanX, meanY;
    int16_t directionX, directionY;
};

/* All 0 when there is no circle; a radius of 0 says the circle fit failed, and a radius other
 * than 0 puts the band tracing into its circle case. */
struct FittedCircleRecord {
    int32_t centreX, centreY;
    int16_t radius;
};

extern FitSums fitSums;
extern FittedLineRecord FittedLine;
extern FittedCircleRecord FittedCircle;

void ResetFitSums(int8_t order);
void AddFitPoint(int16_t x, int16_t y);
/* Principal-axis line through the points.  With residual set, the root-mean-square distance
 * of the points from the line, rounded; else 0. */
uint16_t FitLine(uint8_t residual);
/* Algebraic circle through the points (the series needs order 0 or more; the residual, the
 * fourth root of the mean squared deviation of the squared distances, needs a positive
 * order).  A circle whose mean squared radius exceeds 32767^2 counts as none. */
uint16_t FitCircle(uint8_t residual);

/* ---- curve model, run tests and run widths ---- */

/* The curve the run tests and curve functions follow.  Bounds are squared radii, held in 64
 * bits so that wide search widths cannot wrap. */
struct CurveModelRecord {
    int64_t constant; /* line: meanX * dirY - meanY * dirX; circle: radius squared */
    int32_t side;     /* circle: +1 right of the centre column, -1 left of it */
    int32_t lineTolerance;
    int64_t outerBound, innerBound;
};
extern CurveModelRecord CurveModel;

typedef int (*RunTestFunc)(int32_t start, int32_t row, int32_t length);
typedef int32_t (*CurveXFunc)(int32_t row);

constexpr int32_t WIDTH_HISTOGRAM_SIZE = 100;
/* Counter w counts runs of width w, 1 <= w <= 99. */
typedef int32_t WidthHistogram[WIDTH_HISTOGRAM_SIZE];

int32_t LineXAtRow(int32_t row);
int32_t CircleXAtRow(int32_t row);
int RunMeetsLine(int32_t start, int32_t row, int32_t length);
int RunMeetsCircle(int32_t start, int32_t row, int32_t length);

/* Rounded square root of |a| for 64-bit values; int_sqrt's rounding where that applies. */
int64_t int_sqrt64(int64_t a);

void ClearWidthHistogram(WidthHistogram histogram);
/* One more than the most frequent width (the larger on equal counts); 0 when all are 0. */
int32_t WidthHistogramPeak(const WidthHistogram histogram);
int32_t RadialRunWidth(int32_t start, int32_t length);
/* The width of a run: its length, or its radial width in the circle case. */
int32_t BandRunWidth(int32_t start, int32_t length);

/* ---- band tracing: sorting runs by the curve ---- */

void FitRunCentres(PPicture* set, int32_t limit, int swap);
void FitRowCentres(PPicture* set, int32_t first, int32_t last, int32_t limit, int swap);
int SplitRunsByCurve(PPicture* from, PPicture* to, int32_t first, int32_t last, int32_t limit,
                     RunTestFunc test);
int ConsolidateRows(PPicture* all, PPicture* rest, PPicture* line, int32_t first, int32_t last,
                    int32_t limit, RunTestFunc test, WidthHistogram histogram);
int ExchangeRunsByCurve(PPicture* all, PPicture* rest, PPicture* line, int32_t first, int32_t last,
                        int32_t limit, RunTestFunc test);
int NeighbourRowAgrees(PPicture* all, PPicture* rest, PPicture* line, const PSlice* run,
                       int32_t row);
int ReassignShortStretches(PPicture* all, PPicture* rest, PPicture* line, int32_t first,
                           int32_t last, int32_t peak, int32_t limit);
void MoveTaperedRows(PPicture* rest, PPicture* line, int32_t first, int32_t last, int32_t peak);

/* ---- crossing repair ---- */

constexpr int16_t INTERSECT_OPEN_UP = 32767;
constexpr int16_t INTERSECT_OPEN_DOWN = -32767;

/* One crossing of the traced stroke; records are listed from the lowest crossing upward. */
struct Intersect {
    Intersect* next;
    int16_t firstRow; /* INTERSECT_OPEN_UP while no line stretch above has been seen */
    int16_t lastRow;  /* INTERSECT_OPEN_DOWN while open downward */
    PSlice* entryRest;
    PSlice* exitRest;
    PSlice* upperAll;
    PSlice* lowerAll;
};

void PruneStretches(PPicture* all, PPicture* rest, PPicture* line, int32_t first, int32_t last,
                    CurveXFunc curve, int32_t limit);
int MoveSlantedStretch(PPicture* rest, PPicture* line, int32_t x1, int32_t row1, int32_t x2,
                       int32_t row2, CurveXFunc curve);
void TrimStrayEnds(PPicture* line, int32_t first, int32_t last, CurveXFunc curve, int trimStart,
                   int trimEnd);
int RowHasMatchingRun(PPicture* set, int32_t row, const PSlice* run, int32_t tolerance);
/* The crossings of the band; null when there is none or when a record could not be had
 * (RAST_ERR_MEMORY, the records made so far freed). */
Intersect* locate_intersects(PPicture* all, PPicture* rest, PPicture* line, int32_t first,
                             int32_t last);
/* The same, telling a failure (*failed 1) apart from "no crossing". */
Intersect* LocateIntersects(PPicture* all, PPicture* rest, PPicture* line, int32_t first,
                            int32_t last, int* failed);
int ReleaseDiagonalStretches(PPicture* rest, PPicture* line, Intersect** list);
void CloseIntersectRanges(PPicture* rest, int32_t first, int32_t last, Intersect* list);
int RepairCrossingEdges(PPicture* rest, PPicture* line, int32_t limit, CurveXFunc curve,
                        Intersect* list);
void FreeIntersects(Intersect* list);

/* ---- arc band geometry ---- */

/* A row range; empty is first ARC_ROWS_EMPTY_FIRST, last 0. */
struct RowRange {
    int32_t first, last;
};
constexpr int32_t ARC_ROWS_EMPTY_FIRST = 32767;

/* Rows of the band each side of the circle covers for the arc from s to e (counterclockwise on
 * the picture): left1, left2 walked downward, right1, right2 walked upward. */
void ArcQuarterRows(int32_t sx, int32_t sy, int32_t ex, int32_t ey, int32_t cx, int32_t cy,
                    RowRange ranges[4], int32_t radius);
/* The window (clipped to the picture) and the polygon, (row, column) pairs, at most 9, of the
 * arc's sector widened by the margin at both ends. */
void ArcSectorPolygon(const TPicture* picture, int32_t cx, int32_t cy, int32_t sx, int32_t sy,
                      int32_t ex, int32_t ey, int32_t* left, int32_t* top, int32_t* right,
                      int32_t* bottom, int32_t* count, int32_t margin, int32_t radius,
                      int32_t vertices[9][2]);
int WidenArcEnds(int32_t cx, int32_t cy, int32_t sx, int32_t sy, int32_t ex, int32_t ey,
                 int32_t out[2][2], int32_t margin, int32_t radius);
void ScaleArcEnds(int32_t cx, int32_t cy, const int32_t in[2][2], int32_t out[2][2],
                  int32_t denominator, int32_t numerator);
int ArcRunsClockwise(int32_t sx, int32_t sy, int32_t ex, int32_t ey, int32_t mx, int32_t my);
int NearestCirclePoint(int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t radius, int32_t* ox,
                       int32_t* oy);

/* ---- line selection internals ---- */

void LineBandPolygon(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t halfWidth,
                     int32_t* left, int32_t* top, int32_t* right, int32_t* bottom, int32_t* count,
                     int32_t corners[4][2], int32_t polygon[4][2], int* xMajor);
int CollectLineRuns(PPicture* all, PPicture* candidates, int32_t x1, int32_t y1, int32_t x2,
                    int32_t y2, int32_t first, int32_t last, int64_t tolerance,
                    WidthHistogram histogram);
int TraceLineBand(PPicture* all, PPicture* rest, PPicture* line, int32_t x1, int32_t y1, int32_t x2,
                  int32_t y2, int32_t halfWidth, int64_t tolerance, int32_t type, int32_t mode,
                  int32_t* ox1, int32_t* oy1, int32_t* ox2, int32_t* oy2, int32_t* width);

/* ---- circle and arc selection internals ---- */

/* The quarters of a circle's band: left and right hold rows of the band, top and bottom rows
 * of the transposed band (the picture's columns).  A missing quarter has null sets. */
enum { QUARTER_LEFT, QUARTER_RIGHT, QUARTER_TOP, QUARTER_BOTTOM };

int CollectCircleRuns(PPicture* band, PPicture* leftSet, PPicture* rightSet, int32_t cx, int32_t cy,
                      int32_t radius, const RowRange leftRanges[2], const RowRange rightRanges[2],
                      WidthHistogram histogram);
/* Traces the stroke through the quarters of a band (all: its rows; transposed: its columns)
 * against the three reference points (band-local) and the given centre (t, u), with the
 * search width (already taken from the caller's width).  For an arc (circle 0) of type 0 or 1
 * start and end receive where the stroke's runs begin and end; they are left as they are when
 * no run is found.  The fitted centre, radius and width come back; 1, or 0 when no stroke is
 * found or a run cannot be stored. */
int TraceCircleBand(PPicture* all, PPicture* transposed, PPicture* const rest[4],
                    PPicture* const line[4], const int32_t points[3][2], int32_t t, int32_t u,
                    int circle, int32_t margin, int64_t searchWidth, int32_t type, int32_t mode,
                    int32_t start[2], int32_t end[2], int32_t* cx, int32_t* cy, int16_t* radius,
                    int16_t* width);
int FirstRowWithRuns(const PPicture* set, int32_t from, int32_t to, int32_t* row);
void DropShortArcEnd(PPicture* line, int32_t from, int32_t to, int32_t limit);

#endif
