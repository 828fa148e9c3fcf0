/*
 * pageocr.h - blocks of typed text (letters, headings, typed pages) as scanners and fax
 * machines make them one bit deep, with their exact truth: rendered by the page generator at
 * four times the resolution and scanned down with its scanner model.
 */
#ifndef ZELRAST_OCR_PEERS_PAGEOCR_H
#define ZELRAST_OCR_PEERS_PAGEOCR_H

#include "packedpage.h"
#include "pagegen.h"

#include <string>
#include <vector>

/* How a block was scanned. */
enum PoScanner {
    PO_FAX_STANDARD = 0, /* fax at 200 x 100 dpi: thin strokes break, rows doubled */
    PO_FAX_FINE = 1,     /* fax at 200 x 200 dpi: thin strokes break */
    PO_SCANNER = 2,      /* an office scanner: a little blur and noise */
    PO_SWOLLEN = 3,      /* a dark copy: strokes swell */
};

/* The scanner's settings of the kind at the dpi of the result. */
PgScan poScanner(int kind, int dpi);

/* The lines set one per row in the font at the point size, scanned at the dpi, cropped to
 * the ink with a margin of a tenth of an inch.  False with *error set. */
bool poRenderBlock(const std::vector<std::string>& lines, const std::string& font, double points,
                   int dpi, int kind, uint64_t seed, PackedPage* page, std::string* error);

/* A typewritten business letter, its heading lines in capitals, and a typed page's body. */
const std::vector<std::string>& poLetter();
const std::vector<std::string>& poHeadings();
const std::vector<std::string>& poTypedBody();

/* Whitespace runs made one space, the ends trimmed: the texts compared. */
std::string poFlatten(const std::string& text);

class LbOurs;

/* The path of a font file the harness sets text in, found under the folder of its family (by
 * the file name's start: DejaVu, Free, Liberation, else the URW faces). */
std::string poFontPath(const std::string& file);

/* Lines set as one block in the font file (by poFontPath), made as the scanner model makes it
 * and read by our engine; the truth, when asked for, is the lines joined by spaces.  False
 * (with why) when it cannot be drawn. */
bool poReadBlock(LbOurs& ours, const char* font, double points, int dpi, int scanner, uint64_t seed,
                 const std::vector<std::string>& lines, std::string* truth, std::string* read,
                 std::string* error);

/* One line so. */
bool poReadLine(LbOurs& ours, const char* font, double points, int dpi, int scanner, uint64_t seed,
                const std::string& line, std::string* read, std::string* error);

/* The block read as poReadBlock reads it, asked poMissing of held; why, when it could not be
 * drawn. */
std::string poMissingIn(LbOurs& ours, const char* font, double points, int dpi, int scanner,
                        uint64_t seed, const std::vector<std::string>& lines,
                        const std::vector<const char*>& held);

/* The pieces of held (each with its spaces, " word ") the reading lacks, and the reading, or ""
 * when it holds them all; the reading's ends count as spaces. */
std::string poMissing(const std::string& read, const std::vector<const char*>& held);

#endif
