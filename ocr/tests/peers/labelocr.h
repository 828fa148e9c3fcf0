/*
 * labelocr.h - drawing labels with known truth, rendered one bit deep, and both engines'
 * reading of them: ours (ocrConvertText at engine level with the project's data) and
 * tesseract's.  Shared by the accuracy harness and the benchmark.
 *
 * Our settings, the same for every bucket (see the README):
 *   characters of 1 to 400 pixels (the larger side of the box: 1 lets a period of 2 x 2 pixels
 *   through and keeps single-pixel specks out), char_alignment 0 (a label is one row; a hyphen
 *   overlaps a digit's height by less than a tenth, and any higher share would cut the string
 *   at every hyphen and period), spacesize 0.6 of the character size, at most 3 spaces, no
 *   character verification (recogthresh 0); the split of touching characters only for the
 *   touching buckets (the references are upright glyphs of one font, and the split cuts glyphs
 *   they do not explain: a user turns it on for dense text); the word check, when on, takes the
 * dictionary word from similarity 80 (wordlowsim 80, wordhighsim 90).  Upright pictures are
 * searched at 0 degrees, turned ones at 0, 90, 180 and 270; the strings of every orientation are
 * joined with a space in the order the engine reports them.
 */
#ifndef ZELRAST_OCR_PEERS_LABELOCR_H
#define ZELRAST_OCR_PEERS_LABELOCR_H

#include "ocrdata.h"

#include <cstdint>
#include <string>
#include <vector>

/* Drawing labels: vocabulary words and phrases, dimensions, part numbers and dates, from a
 * seeded stream (the same seed, the same labels). */
std::vector<std::string> lbDrawingLabels(int count, uint64_t seed);

enum LbVariant { LB_CLEAN = 0, LB_NOISY = 1, LB_TOUCHING = 2 };

/* A label rendered at the text height (capital height in millimetres) and resolution in the
 * font: clean, with rough edges (6 % of the pixels beside the other colour
 * flipped) and salt specks of 1 to 3 pixels (10 a square inch), seeded,, or drawn closer than its
 * advances so that neighbours touch; then turned by quarter turns.  A white margin of a fifth of
 * the capital height surrounds the ink.  False with *error set. */
bool lbRenderLabel(const std::string& text, const OdFont& font, double heightMm, int dpi,
                   int variant, int quarters, uint64_t seed, PackedPage* page, std::string* error);

/* A one-bit PNG of the page with its resolution.  False with *error set. */
bool lbWritePng(const PackedPage& page, int dpi, const std::string& path, std::string* error);

/* tesseract's readings of the pictures named one a line in list (written to dir/list.txt), one
 * string a picture: one run, the model loaded once, on one thread (its worker threads
 * otherwise spin on a busy machine); pages end with a form feed. False when the list cannot be
 * written, tesseract did not run, or it gave another number of pages than count. */
bool lbTesseractPages(const std::string& dir, const std::string& list, int psm, size_t count,
                      std::vector<std::string>* pages);

/* Our engine with the project's data loaded once: the pattern file, the references and the
 * two word lists of folder (the build's support folder). */
class LbOurs {
  public:
    /* False with *error set when a file cannot be loaded.  Without wordLists the lexicon is
     * left alone, and reading with the word check is then reading against what it holds. */
    bool load(const std::string& folder, std::string* error, bool wordLists = true);
    void unload();
    /* The text of the picture; turned selects the four search orientations, touching the
     * split of touching characters. */
    std::string read(const PackedPage& page, bool turned, bool wordCheck, bool touching);
    /* The text of a typed page scanned at dpi with the settings the product ships (spaces at
     * 0.55 of the character size, characters of 0.008 to 0.4 inch); the strings joined with
     * a space in the order the engine reports them. */
    std::string readPage(const PackedPage& page, int dpi, bool wordCheck);

  private:
    int32_t fileID_ = -1;
    bool words_ = false;
    std::vector<int16_t> angles_;
};

/* Edit distance in code points of two UTF-8 texts, and their lengths. */
int lbEditDistance(const std::string& truth, const std::string& read);
int lbLength(const std::string& utf8);
std::string lbWithoutSpaces(const std::string& s);

/* The substitutions, losses ("" read) and additions ("" truth) that turn truth into read,
 * as (truth, read) pairs of code points in UTF-8. */
std::vector<std::pair<std::string, std::string>> lbConfusions(const std::string& truth,
                                                              const std::string& read);

#endif
