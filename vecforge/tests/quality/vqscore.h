/*
 * vqscore.h - the quality figures of a vectoriser's output against a drawing's truth.
 *
 * Records are taken as the output callback gives them: a code (code & 15 the primitive, +16
 * styled, +256 hatch) and integers in 1/1024 pixel.  Output coordinates are pixel indices, so
 * the scorer adds half a pixel before comparing them with the continuous truth; radii and
 * widths are lengths and stay as they are.
 *
 * Matching is one to one per kind, cheapest pair first: a line matches when both ends lie
 * within max(2, w/2 + 1) pixels of the truth's ends and its direction within 2 degrees (a truth
 * end under a filled head drawn along the line, at the middle of its base or at its tip, may
 * lie anywhere from the one to the other: the ink does not tell); an arc or circle when centre
 * and radius (and an arc's two ends) lie within the same reach and the truth arc's middle lies
 * on the output arc (output arcs run counter-clockwise as seen from start to end); a triangle
 * when its tip and the middle of its base lie within 3 pixels.
 * Scores are summed over the drawings of a suite (VqSums) and turned into figures at the end;
 * a figure without any case to measure is NaN.
 */
#ifndef ZELRAST_VECFORGE_QUALITY_VQSCORE_H
#define ZELRAST_VECFORGE_QUALITY_VQSCORE_H

#include "vqdraw.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

/* A point list (code 5, MAP mode) keeps its width, in 1/1024 pixel, in v[0] and its vertices,
 * x y pairs in pixel indices as the record gives them, in points. */
struct VqRecord {
    int32_t code = 0;
    int32_t v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<double> points;
};

/* Integers in a record of the code; 0 for a code the scorer does not know and for a point
 * list, whose values are doubles. */
int vqRecordValues(int32_t code);

/* The record's geometry in continuous pixels (half a pixel added to positions); a point list
 * is a stroked polyline.  False for a code that is not a line, arc, circle, triangle or point
 * list. */
bool vqRecordShape(const VqRecord& r, VqShape* s);

/* Running sums over the drawings of a suite. */
struct VqSums {
    long long entities = 0, records = 0, matched = 0;
    double coverSamples = 0, coveredSamples = 0;
    long long alongRecords = 0, alongEntities = 0;
    std::vector<double> endErrors;
    double angleWeighted = 0, angleWeight = 0;
    double centreError = 0, radiusError = 0;
    long long curves = 0;
    double widthOdd = 0, widthEven = 0;
    long long widthOddCount = 0, widthEvenCount = 0;
    std::vector<double> widthDeltas; /* paired with widthParity */
    std::vector<int> widthParity;
    long long junctions = 0, coincident = 0;
    long long dashed = 0, dashedFound = 0, hatch = 0, hatchFound = 0, arrows = 0, arrowsFound = 0;
    long long inkInput = 0, inkOutput = 0, inkBoth = 0;
    long long potraceInk = 0, potraceBoth = 0, potraceInput = 0;
    bool potrace = false;
};

struct VqFigures {
    long long entities = 0, records = 0, matched = 0;
    double entityRecall = NAN, precision = NAN, coverageRecall = NAN, fragmentation = NAN;
    double endMean = NAN, endP95 = NAN, endMax = NAN, angleError = NAN;
    double centreError = NAN, radiusError = NAN;
    double widthBiasOdd = NAN, widthBiasEven = NAN, widthSpread = NAN;
    double junctionCoincidence = NAN;
    double dashedRecall = NAN, hatchRecall = NAN, arrowRecall = NAN;
    double iou = NAN, pixelRecall = NAN, pixelPrecision = NAN, potraceIou = NAN;
};

/* Scores one drawing: input is the page the vectoriser was given (clean or degraded). */
void vqScore(const VqDrawing& truth, const PackedPage& input, const std::vector<VqRecord>& out,
             VqSums* sums);

/* Adds potrace's rendering of the same input (a page of the input's size) to the sums. */
void vqScorePotrace(const PackedPage& input, const PackedPage& potrace, VqSums* sums);

VqFigures vqFinish(const VqSums& sums);

/* The arrow report's size class of a filled head, by the area of its truth triangle (x, y of
 * three vertices): 0 for 100 square pixels or less, then 1 to 4 for up to 200, 400, 800 and
 * above 800.  The suites lay heads out at exactly these areas and turning them rounds either
 * way, so an area within a millionth of a bound counts as on it. */
constexpr int kVqArrowBins = 5;
int vqArrowAreaBin(const std::vector<double>& triangle);

/* One figure by name, for tables and baselines; the names in table order.  NaN for an unknown
 * name.  vqFigureHigherBetter says which way is better. */
const std::vector<std::string>& vqFigureNames();
double vqFigure(const VqFigures& f, const std::string& name);
bool vqFigureHigherBetter(const std::string& name);

/* Runs the potrace program on a page and reads back its own rendering (its PGM output, dark
 * below half); false when the program cannot run, with *error set.  scratch is a folder for
 * its files. */
bool vqPotraceRender(const PackedPage& input, const std::string& scratch, PackedPage* out,
                     std::string* error);

/* Records as text, one a line: the code, then the record's values in pixels (value / 1024),
 * as the dump tool writes them; a point list as 5, its width, its count and its vertices.
 * Reading takes back what writing wrote, exactly. */
std::string vqFormatRecord(const VqRecord& r);
bool vqParseRecord(const std::string& line, VqRecord* r);

#endif
