/*
 * shxsource.h - the project's notation for shape fonts and its compiler into the three binary
 * kinds of shxformat.h.  Build-time code (tools/shxbuild) and the tests that check the
 * compiled fonts through the reader; the plug-in never links it.
 *
 *   parseShxSource   a description -> ShxSourceFont, or an error naming the line
 *   encodeShxFont    ShxSourceFont -> the bytes of the file
 *
 * A description holds one statement per line; '#' starts a comment.
 *   font KIND [VERSION]       shapes | bigfont | unifont; VERSION defaults to 1.0
 *   ranges FIRST-LAST ...     bigfont escape ranges (byte values)
 *   shape NUMBER ["NAME"]     starts a shape; NUMBER is decimal, 0x hex or 'c'
 *   then commands, several per line if wished:
 *     end down up push pop vert            commands 0, 1, 2, 5, 6, 14
 *     div N   mul N                        commands 3 and 4
 *     sub N                                command 7, short form (two bytes in a unifont)
 *     subx N X Y W H                       command 7, extended form
 *     move DX,DY                           command 8
 *     moves DX,DY ...                      command 9, ended by 0,0 for you
 *     arc R S N [cw]                       command 10, start octant S, span N; cw sets bit 7
 *     farc START END R S N [cw]            command 11, offsets in 1/256 of an octant; cw
 *                                          negates the octant byte
 *     bulge DX,DY,B                        command 12
 *     bulges DX,DY,B ...                   command 13, ended by 0,0 for you
 *     vec LENGTH DIR                       a vector byte
 *     info ABOVE BELOW MODES               three raw bytes (the font information)
 *     raw B ...                            raw bytes, signed or unsigned
 * Statements that make a malformed file on purpose:
 *   header "TEXT"       the header text written instead of the kind's (\r \n \x1a escapes)
 *   truncate N          the file is cut after N bytes
 *   count N             the header's shape count written instead of the real one
 *   offset N / length N (inside a bigfont shape) the index entry's offset or length instead
 * Nothing is added to a shape's commands: a shape ends where its description says "end".
 */
#ifndef ZELRAST_RASTERIZE_SHXSOURCE_H
#define ZELRAST_RASTERIZE_SHXSOURCE_H

#include <cstdint>
#include <string>
#include <vector>

inline constexpr long kNoOverride = -0x7fffffffL - 1;

struct ShxSourceShape {
    int number = 0;
    std::string name;
    std::vector<uint8_t> commands;
    long offsetOverride = -1;          // bigfont: stored offset instead of the real one
    long lengthOverride = kNoOverride; // stored length instead of the real one
};

struct ShxSourceFont {
    int kind = -1; // ShxKind
    std::string version = "1.0";
    std::vector<std::pair<int, int>> ranges;
    std::vector<ShxSourceShape> shapes;
    std::string headerOverride; // empty: the kind's own header
    bool hasHeaderOverride = false;
    long truncateAt = -1;
    long countOverride = -1;
};

// true with font filled, or false with error "NAME:LINE: what".
bool parseShxSource(const std::string& text, const std::string& sourceName, ShxSourceFont& font,
                    std::string& error);

// The bytes of the binary file; false with error when a shape does not fit its kind (a length
// or number beyond 16 bits, a unifont without its font information).
bool encodeShxFont(const ShxSourceFont& font, std::string& bytes, std::string& error);

#endif
