/*
 * pagegen.h - synthetic scanned pages with known truth, for the cleaning, deskew and
 * recognition harnesses and the benchmarks.  Test equipment: the product never links it.
 *
 * A caller fills a PgSpec, the page description (kind of page, size, dpi, skew angle, seed, noise,
 * text) and calls pgMakePage; it gets the page, each kind of ink on its own layer, and a PgTruth
 * that says exactly what was drawn.  pgWriteTiff / pgWritePbm store a page, pgWriteTruth /
 * pgReadTruth store and load the truth as a line-oriented text file.
 *
 * Geometry.  Pixel (x, y) covers [x, x + 1) x [y, y + 1), x to the right, y downward; boxes
 * are inclusive pixel ranges.  Every page is composed upright and drawn turned by the skew
 * angle theta, counter-clockwise as seen, about the page centre, so a text row that was
 * horizontal runs with dy/dx = -tan(theta).  Glyphs are rendered turned by the font engine
 * itself and shapes are drawn turned by this library: nothing is rotated as a bitmap.
 *
 * Determinism.  A page depends only on its PgSpec and the font files: each layer draws from
 * its own splitmix64 stream seeded from the description's seed, so the same page with and without
 * noise has the same text and line work, pixel for pixel.
 */
#ifndef ZELRAST_PAGEGEN_PAGEGEN_H
#define ZELRAST_PAGEGEN_PAGEGEN_H

#include "packedpage.h"

#include <cstdint>
#include <string>
#include <vector>

enum PgKind {
    PG_KIND_TEXT = 0,     /* dense running text, A4 or letter */
    PG_KIND_DRAWING = 1,  /* drawing sheet: frame, title block, parts, dimensions, notes */
    PG_KIND_LINES = 2,    /* the drawing sheet without any text: only line work */
    PG_KIND_VERTICAL = 3, /* dense text whose rows run upward (a landscape page stood up) */
    PG_KIND_COUNT = 4
};

enum PgPaper {
    PG_PAPER_DEFAULT = 0, /* A4 for text kinds, A3 for drawing kinds */
    PG_PAPER_A4 = 1,      /* portrait */
    PG_PAPER_LETTER = 2,  /* portrait */
    PG_PAPER_A3 = 3,      /* landscape */
    PG_PAPER_A1 = 4,      /* landscape */
    PG_PAPER_COUNT = 5
};

enum PgLayer {
    PG_LAYER_TEXT = 0,  /* glyphs */
    PG_LAYER_LINES = 1, /* line work: frames, lines, circles, arrowheads */
    PG_LAYER_NOISE = 2, /* salt noise: isolated specks of 1 to 4 pixels */
    PG_LAYER_COUNT = 3
};

/* What to draw.  Zero values choose the kind's defaults. */
struct PgSpec {
    int kind = PG_KIND_TEXT;
    int paper = PG_PAPER_DEFAULT;
    int columns = 0, rows = 0; /* both non-zero: this size in pixels instead of the paper's */
    int dpi = 300;             /* 50 to 1200 */
    double angle = 0;          /* skew in degrees, counter-clockwise as seen, |angle| <= 45 */
    uint64_t seed = 1;
    double speckDensity = 0; /* specks per square inch over the page; 0 none */
    int noisePatches = 0;    /* dense patches of specks (a noisy scanner area) */
    double pointSize = 0;    /* body text size; 0 picks 9 to 12 points by the seed */
    int textColumns = 1;     /* running text in 1 or 2 columns; 2 sets no heading */
    std::string font;        /* a font file; empty: the kind's default */
    /* Text.  Non-empty lines are set one per row, in order, and nothing else is written
     * in the text kinds; otherwise running text is drawn from words (empty: a built-in
     * vocabulary).  UTF-8. */
    std::vector<std::string> lines;
    std::vector<std::string> words;
};

/* The default speck density of "with salt noise", in specks per square inch. */
constexpr double PG_SALT_DENSITY = 4.0;

struct PgBox {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1; /* inclusive; x1 < x0 when empty */
};

/* One painted glyph: its code point and the box of its ink. */
struct PgGlyph {
    uint32_t code = 0;
    PgBox box;
};

/* One row of text.  The baseline runs from the pen's start to its end (the sum of the
 * advances), in continuous page coordinates; angle is the row's direction in degrees,
 * counter-clockwise as seen (the skew, plus 90 for upward rows). */
struct PgTextLine {
    std::string text;
    PgBox box;                         /* the ink of the row's glyphs */
    double baseline[4] = {0, 0, 0, 0}; /* x0 y0 x1 y1 */
    double angle = 0;
    double emPixels = 0;         /* the font size in pixels */
    std::vector<PgGlyph> glyphs; /* painted glyphs only, in reading order */
};

enum PgShapeKind {
    PG_SHAPE_LINE = 0,   /* p = x0 y0 x1 y1: a band of the width with square ends */
    PG_SHAPE_CIRCLE = 1, /* p = cx cy r: a ring of the width */
    PG_SHAPE_ARROW = 2,  /* p = x0 y0 x1 y1 x2 y2: a filled triangle, x0 y0 the tip */
    PG_SHAPE_COUNT = 3
};

/* One drawn shape in continuous page coordinates. */
struct PgShape {
    int kind = PG_SHAPE_LINE;
    double p[6] = {0, 0, 0, 0, 0, 0};
    double width = 0;
};

/* One speck of the noise layer: its box and its pixel count (1 to 4).  Each speck is an
 * 8-connected component with at least two white pixels between it and any other ink. */
struct PgSpeck {
    PgBox box;
    int size = 0;
};

struct PgTruth {
    int kind = PG_KIND_TEXT;
    uint64_t seed = 0;
    int dpi = 0;
    int columns = 0, rows = 0;
    double angle = 0; /* degrees counter-clockwise as seen */
    int turn = 0;     /* 90 for upward text rows, else 0 */
    long long layerPixels[PG_LAYER_COUNT] = {0, 0, 0};
    long long inkPixels = 0;                     /* of the page, where layers may overlap */
    long long specksBySize[5] = {0, 0, 0, 0, 0}; /* index 1 to 4 */
    std::vector<PgTextLine> lines;
    std::vector<PgShape> shapes;
    std::vector<PgSpeck> specks;
};

struct PgPage {
    PackedPage image;                  /* all layers ORed */
    PackedPage layers[PG_LAYER_COUNT]; /* each the size of the image */
    PgTruth truth;
};

/* Builds the page described.  True on success; false with *error set (a bad
 * spec, a font that cannot be loaded, a page too large to hold) and *page left empty. */
bool pgMakePage(const PgSpec& spec, PgPage* page, std::string* error);

/* One-bit TIFF, CCITT G4 in one strip, with the dpi as its resolution.  True on success;
 * false with *error set and no file left behind. */
bool pgWriteTiff(const PackedPage& image, int dpi, const std::string& path, std::string* error);

/* Binary PBM (P4).  Same return rule. */
bool pgWritePbm(const PackedPage& image, const std::string& path, std::string* error);

/* How a scanner or a fax machine makes a page one bit deep (pgScanPage): the page is drawn
 * `fine` times finer than the result; each pixel takes the ink share of its area widened by
 * blur (in pixels of the result) on each side, plus noise (uniform-ish, of this spread),
 * and is black above the threshold.  rowStep 2 samples every other row and prints it twice
 * (a fax's standard 200 x 100 dpi); salt adds single black pixels, per square inch at dpi. */
struct PgScan {
    int fine = 4;
    int rowStep = 1;
    double threshold = 0.5;
    double blur = 0;
    double noise = 0;
    double salt = 0;
    int dpi = 200;
};

/* The fine page as scanned; its size is the fine page's divided by fine.  Seeded: the same
 * seed, the same pixels. */
PackedPage pgScanPage(const PackedPage& fine, const PgScan& scan, uint64_t seed);

/* The truth as a text file, one record a line; pgReadTruth loads what pgWriteTruth wrote.
 * Same return rule; a reading error names the line. */
bool pgWriteTruth(const PgTruth& truth, const std::string& path, std::string* error);
bool pgReadTruth(const std::string& path, PgTruth* truth, std::string* error);

/* Names used by the command line and the truth file; null for an unknown code, -1 for an
 * unknown name. */
const char* pgKindName(int kind);
int pgKindFromName(const std::string& name);
const char* pgPaperName(int paper);
int pgPaperFromName(const std::string& name);
const char* pgLayerName(int layer);

#endif
