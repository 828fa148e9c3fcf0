/*
 * vqdraw.h - synthetic drawings with exact truth for the vectoriser's quality harness, and the
 * one analytic rule that turns geometry into ink.
 *
 * The rule.  Pixel (x, y) covers [x, x + 1) x [y, y + 1); its centre is (x + 0.5, y + 0.5).
 * A stroked shape (line segment, arc, circle, polyline) inks every pixel whose centre lies
 * within width / 2 of it; a filled shape (triangle, polygon, disc) inks every pixel whose
 * centre it contains.  The rule is deliberately not the product's drawing code: a fault shared
 * by the drawing code and the vectoriser could otherwise pass unseen.  The scorer renders the
 * vectoriser's output by the same rule.
 *
 * Angles of arcs are picture angles, atan2(y - cy, x - cx) with y downward, in radians; an arc
 * covers [start, start + sweep] with 0 < sweep < 2 pi, which runs clockwise as seen on screen.
 *
 * A drawing holds the ink shapes (what was painted) and the entities (what a vectoriser should
 * give back): a dashed line is one entity over many ink dashes, a broken line one entity over
 * its pieces.  Junctions are the points where entities meet.  Everything is deterministic in
 * the suite's seed (splitmix64, as the page generator draws).
 */
#ifndef ZELRAST_VECFORGE_QUALITY_VQDRAW_H
#define ZELRAST_VECFORGE_QUALITY_VQDRAW_H

#include "packedpage.h"

#include <cstdint>
#include <string>
#include <vector>

enum VqShapeKind {
    VQ_LINE = 0,     /* p = x1 y1 x2 y2 */
    VQ_ARC = 1,      /* p = cx cy r start sweep */
    VQ_CIRCLE = 2,   /* p = cx cy r */
    VQ_TRIANGLE = 3, /* p = x1 y1 x2 y2 x3 y3, filled; for an arrowhead x1 y1 is the tip */
    VQ_POLYGON = 4,  /* p = x y pairs, filled (even-odd) */
    VQ_DISC = 5,     /* p = cx cy r, filled */
    VQ_POLYLINE = 6, /* p = x y pairs, stroked */
    VQ_KIND_COUNT = 7
};

enum VqStyle {
    VQ_STYLE_DASHED = 1, /* drawn as dashes: a styled record is wanted */
    VQ_STYLE_HATCH = 2,  /* one line of a hatch */
    VQ_STYLE_BROKEN = 4, /* drawn in pieces with gaps between */
};

struct VqShape {
    int kind = VQ_LINE;
    std::vector<double> p;
    double width = 0; /* stroked shapes; 0 for filled ones */
};

struct VqEntity {
    VqShape shape;
    int style = 0;
};

struct VqDrawing {
    std::string name;
    int columns = 0, rows = 0;
    std::vector<VqShape> ink;
    std::vector<VqEntity> entities;
    std::vector<double> junctions; /* x y pairs */
    double dpi = 0;                /* the resolution it is drawn at; 0 for the run's own */
};

/* Distance from (x, y) to a stroked shape's centre line; for filled shapes 0 inside and the
 * distance to the boundary outside. */
double vqDistance(const VqShape& s, double x, double y);

/* True when the arc [start, start + sweep] holds the picture angle a. */
bool vqArcHolds(double start, double sweep, double a);

/* Paints a shape by the rule; everything clips to the page. */
void vqPaint(PackedPage& page, const VqShape& s);

/* A white page of the drawing's size with every ink shape painted. */
PackedPage vqRender(const VqDrawing& d);

/* Points every `step` pixels along a stroked shape's centre line (ends included); for filled
 * shapes, their vertices (or the centre of a disc). */
std::vector<double> vqSamples(const VqShape& s, double step);

/* Length of a stroked shape's centre line. */
double vqLength(const VqShape& s);

/* Degradations of a clean page, seeded: salt and pepper flips each pixel with probability p;
 * jitter moves each end of every black run of a row by -1, 0 or +1 pixel, as an unsteady scan
 * does (a run never vanishes). */
PackedPage vqSaltAndPepper(const PackedPage& page, double p, uint64_t seed);
PackedPage vqJitter(const PackedPage& page, uint64_t seed);

/* The columns x rows window of the page whose top left is (x0, y0), as a page of its own, so
 * that one object of a suite converts alone; pixels beyond the page are white. */
PackedPage vqWindow(const PackedPage& page, int x0, int y0, int columns, int rows);

/* The page generator's line-only mechanical sheet (frame, title block, parts with holes,
 * centre lines and dimensions with arrowheads) at 300 dpi on a page of the size, drawn by the
 * ink rule.  An empty drawing when the page generator fails. */
VqDrawing vqMechanicalSheet(int columns, int rows, uint64_t seed);

/* The suites by name: lines, junctions, circles, fillets, dashed, hatching, arrows, arrowheads,
 * fills, noise, border, sheet, turned, angles (lines crossing at 10 to 90 degrees), circlelines
 * (lines through circles), dimensions (dimension lines with heads and stroked digits), thick (a
 * part drawing of thick slanted line work, rectangles, slots, circles and arcs at 400 and 300 dpi),
 * and the MAP suites contours (curves drawn with the pens, some changing pen half-way), crossings
 * (curves crossing curves) and ladders (curved rails with rungs).  Empty for an unknown name. */
std::vector<VqDrawing> vqMakeSuite(const std::string& name, uint64_t seed);
const std::vector<std::string>& vqSuiteNames();

/* True for the suites converted in MAP mode. */
bool vqMapSuite(const std::string& name);

/* The truth as a text file (a keyword a line, "vq-truth 1" first); reading takes back what
 * writing wrote.  True on success; false with *error set. */
bool vqWriteTruth(const VqDrawing& d, const std::string& path, std::string* error);
bool vqReadTruth(const std::string& path, VqDrawing* d, std::string* error);

/* Shape kinds' names in the truth file; -1 for an unknown name. */
const char* vqKindName(int kind);
int vqKindFromName(const std::string& name);

#endif
