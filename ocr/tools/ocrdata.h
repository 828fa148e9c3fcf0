/*
 * ocrdata.h - the recognition data the project makes itself, and what its makers, tests,
 * harness and benchmark share: the label set, the fonts, glyphs and labels rendered one bit
 * deep by the page generator's font engine, characters cut out as the recognition engine cuts
 * them, and the writers of the pattern file, the touching references and the word lists.
 *
 * Build-time and test-time equipment: no library of the product links it.  Every file it
 * writes is made from Debian packages (fonts-dejavu-core, fonts-dejavu-extra, fonts-liberation2,
 * fonts-freefont-ttf, fonts-urw-base35, wamerican) and the project's own tables, never downloaded.
 */
#ifndef ZELRAST_OCR_TOOLS_OCRDATA_H
#define ZELRAST_OCR_TOOLS_OCRDATA_H

#include "icr.h"
#include "packedpage.h"

#include <cstdint>
#include <string>
#include <vector>

struct TPicture;

/* ---- labels and fonts ---- */

/* The byte encodings a label can be written in: the host's active code page. */
enum OdEncoding { OD_UTF8 = 0, OD_CP1252 = 1 };

/* The code points of the label set: A-Z, a-z, 0-9, . , - / ( ) : % + = # and the degree,
 * plus-minus and diameter signs, in the order the pattern file stores them (see odMakePatterns). */
const std::vector<uint32_t>& odLabelSet();

/* The label's bytes in the encoding (at most ICR_ID_BYTES); empty when it has none there. */
std::string odLabelBytes(uint32_t code, int encoding);

/* The code point as UTF-8 (the text the renderer takes). */
std::string odUtf8(uint32_t code);

struct OdFont {
    const char* name;    /* short name used in manifests and tables */
    const char* path;    /* the font file */
    const char* package; /* the Debian package that installs it */
};

/* The fonts the patterns are made from (the label faces first), the sans faces of drawing
 * labels among them (the harness's same-font set), and other fonts for the harness. */
const std::vector<OdFont>& odPatternFonts();
const std::vector<OdFont>& odLabelFonts();
/* The bold and condensed faces of headings among the pattern fonts: their patterns are for
 * text searched upright alone (ICR_UPRIGHT_ALONE). */
const std::vector<OdFont>& odHeadingFonts();
const std::vector<OdFont>& odOtherFonts();

/* The installed version of a Debian package, or "unknown". */
std::string odPackageVersion(const std::string& package);

/* ---- rendering and cutting ---- */

/* Renders one row of text with FreeType's one-bit rasteriser (the page generator's canvas) at
 * em pixels, each glyph's advance scaled by advanceScale (below 1 draws the glyphs closer, so
 * that neighbours touch), and crops the page to the ink with margin white pixels around it.
 * False with *error set when the font cannot be loaded or nothing is drawn. */
bool odRenderText(const std::string& font, double em, const std::string& utf8, double advanceScale,
                  int margin, PackedPage* page, std::string* error);

/* The em in pixels at which the font's capital H stands heightPx pixels tall: text heights on
 * drawings are capital heights.  0 when the font cannot be loaded. */
double odEmForCapHeight(const std::string& font, double heightPx);

/* The page turned by quarter turns counter-clockwise as seen (exact, no resampling). */
PackedPage odTurn(const PackedPage& page, int quarters);

/* The page as a picture of the picture core; null when out of memory.  Needs rastHeap. */
TPicture* odPicture(const PackedPage& page);

/* The characters of the page as the recognition engine cuts them (8-connected, in its
 * order), each a list of points.  Empty on failure. */
std::vector<std::vector<OcrPoint>> odCutCharacters(const PackedPage& page);

/* The engine's pattern of one cut character (blur 5, orient 0, size the character's larger
 * side), labelled with the bytes; null when out of memory.  Needs icrInit to have run. */
IcrPattern* odMakePattern(const std::vector<OcrPoint>& points, const std::string& label);

/* ---- the pattern maker ---- */

/* A face at a type size as a fax machine or a copier makes it one bit deep (the page
 * generator's scanner model, drawn four times finer): thin strokes break or erode where the
 * ink share that makes a black pixel is high, and swell where it is low; a standard fax takes
 * every other row and prints it twice. */
struct OdScanned {
    const char* font;       /* the name of a pattern font */
    double points;          /* the type size: 12 pt pica, 10 pt elite */
    int dpi;                /* across the page */
    int rowStep;            /* 2: 100 rows an inch, each printed twice */
    double threshold;       /* the ink share of a black pixel */
    double noise;           /* the spread of the share about its value */
    int copies;             /* renderings, each at its own seed and offset from the pixel grid */
    bool smallOnly = false; /* small letters alone (a thin face's slivers take capitals' place) */
    double width = 1;       /* the share of the design's width kept (a condensed drawing) */
    bool capitalsOnly = false;  /* capitals alone */
    const char* only = nullptr; /* these labels alone (null: every label) */
    /* Labels whose renderings every search meets at full score, as it meets the clean
     * patterns, rather than as upright text's alone and below their correlation: where the
     * clean glyphs of the other faces win by less than that (a serif h whose feet the fax
     * joins reads as a clean b). */
    const char* fullScore = "";
    /* A j that comes out in two pieces also gives its body alone as a j: a typewriter's body,
     * its serif and hook wide, is no stem for the engine to join its dot to, and alone it read
     * as 3 ("pro3ect"). */
    bool jBody = false;
};

/* A heading face drawn narrower than its design, as condensed faces are made. */
struct OdCondensed {
    const char* font; /* the name of a heading font */
    double width;     /* the share of its width kept */
};

/* The condensed drawings the patterns are made from beside the clean ones. */
const std::vector<OdCondensed>& odCondensedFaces();

/* The glyphs drawn at em pixels with their width scaled by width (0 to 1): drawn four times
 * finer and each pixel black where half its share of the drawing is ink; a margin of white
 * pixels around.  False with *error set when the font cannot be loaded or nothing is drawn. */
bool odRenderCondensed(const std::string& font, double em, const std::string& utf8, double width,
                       int margin, PackedPage* page, std::string* error);

/* The scanned renderings the patterns are made from beside the clean ones. */
const std::vector<OdScanned>& odScannedFaces();
/* Pattern fonts drawn by the scanned renderings alone, for the few labels whose shape the
 * other faces lack; they have no clean sizes. */
const std::vector<OdFont>& odScannedOnlyFonts();
/* The bold heading faces by standard fax (200 x 100 dpi). */
const std::vector<OdScanned>& odScannedHeadingFaces();

/* The pieces of the glyph as the scanning makes it, drawn so that the glyph's origin falls
 * at offset quarters of a pixel right and down; false with *error set when the font cannot
 * be loaded or nothing is left. */
bool odRenderScanned(const std::string& font, const OdScanned& scan, const std::string& utf8,
                     int offset, uint64_t seed, PackedPage* page, std::string* error);

struct OdPatternOptions {
    std::vector<OdFont> fonts; /* empty: odPatternFonts() */
    std::vector<double> heightsMm{2.5, 3.5, 5.0};
    std::vector<int> dpis{200, 300, 400};
    int encoding = OD_UTF8;
    bool scanned = true; /* the scanned renderings of the fonts among these (odScannedFaces) */
};

/* One font at one size: the em in pixels (rounded to a quarter pixel) of the first text
 * height and resolution that give it. */
struct OdSize {
    OdFont font;
    double em;
    double mm;
    int dpi;
};

/* The distinct sizes of every font of the options, in font order; empty when a font cannot
 * be loaded. */
std::vector<OdSize> odPatternSizes(const OdPatternOptions& options);

/* What the maker learnt about a label. */
struct OdLabelReport {
    uint32_t code = 0;
    std::string bytes;
    int patterns = 0;    /* patterns stored */
    bool pieces = false; /* some rendering cut into several characters: no pattern of it */
    std::vector<uint32_t> coincide; /* labels with an identical pattern at one font and size */
};

/* Makes the pattern set and writes it to path with the type-2 header (opened without
 * loadAnyFile) and the manifest to path + ".manifest".  False with *error set. */
bool odMakePatternFile(const OdPatternOptions& options, const std::string& path,
                       std::vector<OdLabelReport>* report, std::string* error);

/* ---- the touching references and the word lists ---- */

/* The labels of the reference file (at most the matcher's 50). */
const std::vector<uint32_t>& odReferenceLabels();

/* Writes "zeltext.srf" (a comment header naming the font, then one record a label, its glyph
 * rendered with a capital height of capPx pixels) and "zeltext.cfg" (the default matching
 * parameters) into folder.  False with *error set. */
bool odWriteReferences(const std::string& folder, const OdFont& font, double capPx,
                       std::string* error);

/* The drawing vocabulary written by the project, and the class words of drawing labels. */
const std::vector<std::string>& odDrawingWords();
const std::vector<std::string>& odClassWords();

/* Writes the general word list (the words of wordsPath made of ASCII letters only, each also
 * in capitals and capitalised) and the
 * drawing list (the vocabulary and the class words, escapes as the dictionary files write
 * them).  Counts go to *general and *drawing when given.  False with *error set. */
bool odWriteWordLists(const std::string& wordsPath, const std::string& generalPath,
                      const std::string& drawingPath, long* general, long* drawing,
                      std::string* error);

/* Writes the cost file of the word correction: the default costs with the letters that the
 * classifier confuses (those that differ mainly in size once scaled to its grid, and the
 * vertical strokes l, I, 1 and |) made cheap to exchange.  False with *error set. */
bool odWriteCostFile(const std::string& path, std::string* error);

#endif
