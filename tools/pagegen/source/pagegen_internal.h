/*
 * pagegen_internal.h - what the page makers share: the seeded stream, the upright-to-page
 * frame, the font and the canvas that draws into a layer and records the truth.
 *
 * A page maker composes in upright coordinates (u to the right, v downward, in pixels of the
 * page's dpi, over an upright sheet of uColumns x vRows); the canvas maps every point through
 * the frame, paints it turned and records it in page coordinates.
 */
#ifndef ZELRAST_PAGEGEN_INTERNAL_H
#define ZELRAST_PAGEGEN_INTERNAL_H

#include "pagegen.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/* splitmix64: a small stream of our own, so pages never depend on a library's generator. */
struct PgRandom {
    uint64_t state;
    explicit PgRandom(uint64_t seed) : state(seed) {}
    uint64_t next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    /* [0, 1) with 53 bits. */
    double unit() { return (double)(next() >> 11) * 0x1.0p-53; }
    /* [lo, hi] inclusive; lo <= hi. */
    int range(int lo, int hi) { return lo + (int)(next() % (uint64_t)((int64_t)hi - lo + 1)); }
    double between(double lo, double hi) { return lo + (hi - lo) * unit(); }
};

/* The stream of one layer: the same seed gives every layer a different, fixed stream. */
PgRandom pgLayerStream(uint64_t seed, int layer);

/* Upright (u, v) to page (x, y): a turn by phi degrees counter-clockwise as seen, about the
 * centres of the upright sheet and of the page. */
struct PgFrame {
    double cu = 0, cv = 0, cx = 0, cy = 0, c = 1, s = 0, phi = 0;
    PgFrame() = default;
    PgFrame(double uColumns, double vRows, double xColumns, double yRows, double phiDegrees)
        : cu(uColumns / 2), cv(vRows / 2), cx(xColumns / 2), cy(yRows / 2), phi(phiDegrees) {
        double r = phiDegrees * (M_PI / 180);
        c = std::cos(r);
        s = std::sin(r);
        if (phiDegrees == 90) c = 0, s = 1; /* exact quarter turns keep columns straight */
    }
    double x(double u, double v) const { return cx + (u - cu) * c + (v - cv) * s; }
    double y(double u, double v) const { return cy - (u - cu) * s + (v - cv) * c; }
};

struct PgFontFace; /* a FreeType face at one size */
struct PgFontDeleter {
    void operator()(PgFontFace* f) const;
};
using PgFont = std::unique_ptr<PgFontFace, PgFontDeleter>;

/* Opens a font file; null with *error set when it cannot be loaded. */
PgFont pgOpenFont(const std::string& path, std::string* error);

/* The canvas of one page: the frame, the page's layers and truth, and the fonts. */
struct PgCanvas {
    PgPage* page = nullptr;
    PgFrame frame;
    double uColumns = 0, vRows = 0; /* the upright sheet */
    int dpi = 0;
    PgFontFace* font = nullptr;

    double mm(double millimetres) const { return millimetres * dpi / 25.4; }
    double points(double pt) const { return pt * dpi / 72.0; }

    /* Shapes on the line layer, from upright coordinates, recorded in the truth. */
    void line(double u0, double v0, double u1, double v1, double width);
    void circle(double u, double v, double r, double width);
    void arrow(double tipU, double tipV, double dirU, double dirV, double length, double width);

    /* Text on the text layer: a row set from (u, v) on its baseline, turned by a further
     * quarter turns counter-clockwise; em is the font size in pixels.  The row is recorded
     * when any of it lands on the page.  Returns the row's advance in pixels. */
    double text(double u, double v, const std::string& utf8, double em, int quarters = 0);
    /* The advance of a row without drawing it. */
    double measure(const std::string& utf8, double em);
};

/* The next line of a text file without its line end ("\n" or "\r\n"); false at the end
 * of the file with nothing read. */
bool pgReadLine(FILE* f, std::string* line);

/* UTF-8 to code points; malformed bytes become U+FFFD. */
std::vector<uint32_t> pgDecodeUtf8(const std::string& s);

/* The page makers of the kinds. */
void pgComposeText(PgCanvas& canvas, const PgSpec& spec, PgRandom& rng);
void pgComposeSheet(PgCanvas& canvas, const PgSpec& spec, PgRandom& lineRng, PgRandom& textRng);

/* Salt noise on the noise layer, clear of all ink already on the page. */
void pgScatterSpecks(PgPage& page, const PgSpec& spec, PgRandom& rng);

/* A word from the description's vocabulary or the built-in one. */
const std::string& pgPickWord(const PgSpec& spec, PgRandom& rng);

/* A row of words filling at most room pixels at the size (at least one word). */
std::string pgFillRow(PgCanvas& canvas, const PgSpec& spec, PgRandom& rng, double em, double room);

#endif
