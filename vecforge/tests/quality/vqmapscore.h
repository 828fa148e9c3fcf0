/*
 * vqmapscore.h - the quality figures of a MAP conversion (lines and point lists) against a
 * drawing of curves.
 *
 * Every record is walked a sample a pixel along its centre line (point lists by their
 * vertices, positions plus half a pixel as vqRecordShape gives them).  A sample belongs to
 * the truth entity whose centre line is nearest, when that lies within the entity's reach,
 * max(2, w/2 + 1); samples within 6 pixels of a junction belong to none (there the pens meet).
 *
 *   curve_recall      truth centre-line samples (one a pixel) within reach of some record
 *   deviation_mean,   distance of the point lists' samples to the nearest truth centre line:
 *   deviation_p95       mean and 95th percentile, in pixels
 *   mixed_pen         point lists whose samples belong to entities of two pen widths (at
 *                       least 5 samples each), as a share of the point lists
 *   width_error       mean |record width - width of the entity most of its samples belong to|
 *   crossings_through a curve passing a crossing of two or more curves: one record lies
 *                       within reach of the curve 12 pixels before, at and 12 pixels after it
 *   tees_through      the same for a curve passing a junction where others end (ladder rungs)
 * Widths are reported per pen beside the table (mean signed error and spread), never judged.
 */
#ifndef ZELRAST_VECFORGE_QUALITY_VQMAPSCORE_H
#define ZELRAST_VECFORGE_QUALITY_VQMAPSCORE_H

#include "vqscore.h"

#include <map>

struct VqMapSums {
    long long entities = 0, records = 0, pointLists = 0;
    long long truthSamples = 0, truthCovered = 0;
    std::vector<double> deviations;
    long long mixed = 0;
    long long crossings = 0, crossingsThrough = 0, tees = 0, teesThrough = 0;
    double widthAbs = 0;
    long long widthCount = 0;
    std::map<double, std::vector<double>> penErrors; /* truth width: signed errors */
};

struct VqMapFigures {
    long long entities = 0, records = 0, pointLists = 0;
    double curveRecall = NAN, deviationMean = NAN, deviationP95 = NAN, mixedPen = NAN;
    double widthError = NAN, crossingsThrough = NAN, teesThrough = NAN;
};

/* Scores one drawing's records. */
void vqScoreMap(const VqDrawing& truth, const std::vector<VqRecord>& out, VqMapSums* sums);

VqMapFigures vqFinishMap(const VqMapSums& sums);

/* The figures by name, in table order (after entities, records and point_lists); NaN for an
 * unknown name.  vqMapFigureHigherBetter says which way is better. */
const std::vector<std::string>& vqMapFigureNames();
double vqMapFigure(const VqMapFigures& f, const std::string& name);
bool vqMapFigureHigherBetter(const std::string& name);

/* One line per truth pen: "pen W: mean error E (sd S) over N records". */
std::string vqMapPenReport(const VqMapSums& sums);

#endif
