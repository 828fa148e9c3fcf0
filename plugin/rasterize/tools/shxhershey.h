/*
 * shxhershey.h - text fonts for the host's fonts folder, made from the Hershey stroke fonts
 * (the ".jhf" files of Debian's hershey-fonts-data) as shape fonts of the project's notation
 * (shxsource.h).  Build-time code: tools/shxbuild runs it, the plug-in never links it.
 *
 *   parseHersheyGlyphs   the text of a ".jhf" file -> its glyphs in file order
 *   hersheyTextFont      glyphs in character order from the space on -> a shapes font
 *   hersheyBigfont       glyphs and the double-byte codes they stand for -> a bigfont
 *
 * A glyph is a left and right bound and strokes of integer points, y growing downwards, the
 * baseline at 9 and the capitals 21 high in the Roman sets.  A shape starts at the left bound
 * on the baseline, draws the strokes with pen-up and pen-down moves, and ends pen-up at the
 * right bound: the advance.  The text font's shape 0 says 21 above and 7 below the baseline,
 * so a text's height is its capital height.
 */
#ifndef ZELRAST_RASTERIZE_SHXHERSHEY_H
#define ZELRAST_RASTERIZE_SHXHERSHEY_H

#include "shxsource.h"

#include <string>
#include <utility>
#include <vector>

struct HersheyGlyph {
    int left = 0, right = 0;
    std::vector<std::vector<std::pair<int, int>>> strokes;
};

// true with the glyphs of every record, or false with error "NAME:RECORD: what" for a record
// that is cut short or holds a coordinate outside the printable letters.
bool parseHersheyGlyphs(const std::string& text, const std::string& sourceName,
                        std::vector<HersheyGlyph>& glyphs, std::string& error);

// A version-1.0 shapes font named `name`: glyph i draws character 32 + i, the signs degree,
// plus/minus and diameter are shapes 127 to 129 (drawn here: the Hershey sets lack them), and
// line feed is shape 10.  The upper half of code page 1252 (Latin-1) has its letters made of
// the set's letters and drawn marks (accents, cedilla, slash; "AE" for the ligature; thorn
// and eth from P, b and p, o and l) and its
// signs degree, plus/minus, times, divide and middle dot under their numbers; the diameter
// sign is also U+2205 and U+2300.  With the Hershey Cyrillic set (its letters stand on the Latin
// ones' places) the Cyrillic letters are added under their Unicode numbers, which the texts of
// other writers reach with "\U+XXXX".  false with error when a glyph does not fit a shape.
bool hersheyTextFont(const std::vector<HersheyGlyph>& glyphs,
                     const std::vector<HersheyGlyph>* cyrillic, const std::string& name,
                     ShxSourceFont& font, std::string& error);

// A bigfont named `name` with the escape ranges given: glyph i becomes shape codes[i] (a
// double-byte code, lead byte high; 0 leaves the glyph out).  false with error as above.
bool hersheyBigfont(const std::vector<HersheyGlyph>& glyphs, const std::vector<int>& codes,
                    const std::vector<std::pair<int, int>>& ranges, const std::string& name,
                    ShxSourceFont& font, std::string& error);

#endif
