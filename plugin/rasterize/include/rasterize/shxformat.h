/*
 * shxformat.h - the layout of compiled shape font files, shared by the reader (shxfont.cpp)
 * and the project's shape compiler (tools/shxbuild).
 *
 * Three kinds of file, all integers little-endian:
 *   shapes   header text of 24 bytes, then int16 first number, int16 last number, int16 count
 *            N; N index entries {int16 number, int16 length}; the shapes' bytes in index order.
 *   bigfont  header text of 25 bytes, then int16 entry count, int16 entry count, int16 range
 *            count R; R ranges {uint16 first, uint16 last}; index entries {int16 number, int16
 *            length, uint32 file offset}; the shapes' bytes, read one shape at a time.
 *   unifont  header text of 25 bytes, then uint32 entry count N (as two int16), int16 length L
 *            of the font information; L bytes of font information; N entries {uint16 number,
 *            uint16 length, that many bytes}.
 * A header text is the kind's word, a blank, the version ("1.0" or "1.1"), CR LF and the end
 * mark 0x1A.  A 24-byte header ends with the end mark; a 25-byte one has a line feed as its
 * 24th byte, which is how the reader knows to skip one byte more.
 * Every shape's bytes are its name ended by a 0 byte, then its commands.
 */
#ifndef ZELRAST_RASTERIZE_SHXFORMAT_H
#define ZELRAST_RASTERIZE_SHXFORMAT_H

#include <cstdint>

enum ShxKind : int16_t { SHX_KIND_SHAPES = 0, SHX_KIND_BIGFONT = 1, SHX_KIND_UNIFONT = 2 };

// The header words the file format demands, in the order the reader compares them with the
// beginning of a header.  They are the format's own identifiers, kept as the files spell them.
struct ShxHeaderWord {
    ShxKind kind;
    const char* word;
    int versionOffset; // where the version's three characters start
};
inline constexpr ShxHeaderWord kShxHeaderWords[] = {
    {SHX_KIND_SHAPES, "AutoCAD-86 shapes", 18},
    {SHX_KIND_UNIFONT, "AutoCAD-86 unifont", 19},
    {SHX_KIND_BIGFONT, "AutoCAD-86 bigfont", 19},
};
static_assert(sizeof kShxHeaderWords / sizeof kShxHeaderWords[0] == 3);

inline constexpr int kShxHeaderTextBytes = 24; // read as text; one more when byte 24 is '\n'
inline constexpr uint8_t kShxHeaderEndMark = 0x1A;
inline constexpr int kShxBigfontIndexBlock = 256; // index entries read at a time

// Shape commands: 0 to 14; a byte of 15 or more is a vector (length << 4 | direction).
enum ShxCommand : uint8_t {
    SHX_END = 0,
    SHX_PEN_DOWN = 1,
    SHX_PEN_UP = 2,
    SHX_SCALE_DIV = 3,
    SHX_SCALE_MUL = 4,
    SHX_PUSH = 5,
    SHX_POP = 6,
    SHX_SUBSHAPE = 7,
    SHX_MOVE = 8,
    SHX_MOVES = 9,
    SHX_OCTANT_ARC = 10,
    SHX_FRACTION_ARC = 11,
    SHX_BULGE_ARC = 12,
    SHX_BULGE_ARCS = 13,
    SHX_VERTICAL = 14,
    SHX_FIRST_VECTOR = 15,
};

#endif
