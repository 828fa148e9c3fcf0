/*
 * skewpages.h - pages whose parts lie at different angles, for the skew harness: a
 * pre-printed form filled in by typewriter at another angle, text set in columns that lie at
 * angles of their own, a page with a part pasted on askew, a memo with a large black block, a
 * page with a photograph and one with a half-tone area, each scanned clean, as a fax machine
 * scans (coarse edges, specks) or as an office scanner does.
 *
 * Every part is composed upright and drawn turned by its own angle (degrees, counter-clockwise
 * as seen, as pgMakePage turns a page) about the page centre; glyphs are turned by the font
 * engine, so no part's truth owes anything to a raster rotation.  The page lists its parts
 * with their angles, whether they belong to the printed structure (rules, printed text,
 * blocks and pictures; a typed fill-in does not) and the ink they hold.
 */
#ifndef ZELRAST_PAGEGEN_SKEWPAGES_H
#define ZELRAST_PAGEGEN_SKEWPAGES_H

#include "packedpage.h"
#include "pagegen.h"

#include <cstdint>
#include <string>
#include <vector>

enum PgSkewKind {
    PG_SKEW_FORM = 0,     /* rules, labels and a heading at angle; the typed fill-in at other */
    PG_SKEW_COLUMNS = 1,  /* three columns of text at angle, other and third */
    PG_SKEW_PASTED = 2,   /* running text at angle, a clipping pasted on at other */
    PG_SKEW_BLOCK = 3,    /* a memo at angle with a large black block at other */
    PG_SKEW_PHOTO = 4,    /* text at angle with a dithered photograph at other */
    PG_SKEW_HALFTONE = 5, /* text at angle with a half-tone area (a dot screen) at other */
    PG_SKEW_COUNT = 6
};

enum PgSkewScan {
    PG_SCAN_CLEAN = 0,   /* as drawn */
    PG_SCAN_FAX = 1,     /* ragged edges, broken hairlines and specks, as a fax machine sends */
    PG_SCAN_SCANNER = 2, /* lightly ragged edges and a few specks */
    PG_SCAN_COUNT = 3
};

struct PgSkewSpec {
    int kind = PG_SKEW_FORM;
    int dpi = 300; /* 100 to 600; the page is A4 portrait */
    double angle = 0, other = 0, third = 0;
    uint64_t seed = 1;
    int scan = PG_SCAN_CLEAN;
};

/* One part of the page: its upright region (pixels), angle, and ink as drawn (before the
 * scan's degradation). */
struct PgSkewPart {
    std::string what;
    PgBox box;
    double angle = 0;
    bool printed = true;
    long long ink = 0;
};

struct PgSkewPage {
    PackedPage image;
    int dpi = 0;
    std::vector<PgSkewPart> parts;
};

/* Builds the page described.  True on success; false with *error set (a bad spec, a font
 * that cannot be loaded) and *page left empty. */
bool pgMakeSkewPage(const PgSkewSpec& spec, PgSkewPage* page, std::string* error);

/* The kind's and the scan's names, null for an unknown code. */
const char* pgSkewKindName(int kind);
const char* pgScanName(int scan);

#endif
