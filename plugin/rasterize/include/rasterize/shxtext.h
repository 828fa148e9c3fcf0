/*
 * shxtext.h - single-line text drawn as the vectors of an SHX font: the placement record, the
 * character matrix, the decoding of the text's control codes and the drawing of a decoded
 * string with its main font and bigfont.
 *
 * Results follow the walker's convention: 0 drawn (or nothing to draw), 2 failure.
 */
#ifndef ZELRAST_RASTERIZE_SHXTEXT_H
#define ZELRAST_RASTERIZE_SHXTEXT_H

#include "rasterize/shxdraw.h"
#include "zcbase.h"

#include <cstdint>
#include <cwchar>

// The placement of one text or shape.  The justifications are carried, never used here.
struct TextPlacement {
    double x, y;
    double spare1, spare2; // always 0
    double rotation;       // radians
    double widthFactor;
    double height;
    double oblique; // radians
    int32_t backward, upsideDown;
    int32_t horizontalJustify, verticalJustify;
};

// Codes of the decoded text besides the characters (the signs are those of shxfont.h).
enum : int32_t { SHX_CODE_OVERLINE = 2001, SHX_CODE_UNDERLINE = 2002 };

// M = W x O [x B] [x U] x R: width factor, oblique shear, backward and upside-down mirrors,
// rotation.  A point p of shape space lands at p x M + insertion point.
void BuildCharMatrix(CharMatrix* out, const TextPlacement* placement);

// Decodes an 8-bit text into codes, at most one per byte: characters, the literal percent,
// the overline and underline switches, the signs, "%%nnn" numbers and "\U+XXXX" code points.
// Under the host's UTF-8 code page every well-formed UTF-8 sequence becomes its code point
// and "\U+" is read as under a single-byte code page.  codes has room for one code per byte
// plus one; the number of codes is returned.
int32_t DecodeShxText(int32_t* codes, const char* text);

// Four codes read as hexadecimal (upper-cased); 0 when any of them is no hex digit.
int32_t HexCode4(const int32_t* codes);

// The host's text fill switch; non-zero batches the strokes of fonts with a "pfb" twin.
int TextFillEnabled();

// Bytes of a wide string as the host counts them: twice its characters, 0 for null.
int32_t WideByteLength(const wchar_t* text);

// Draws an 8-bit text with its main font and bigfont (either name may be empty) at the
// placement; vertical selects the fonts' vertical commands.  0, or 2 when a font cannot be
// opened, a shape and its '?' are both missing, or a primitive failed.
int DrawShxString(const char* text, const char* fontName, const char* bigfontName,
                  const TextPlacement* placement, int vertical, const XformChain* chain,
                  double penWidth);

struct resbuf;

// A TEXT entity (its list) drawn with the SHX font and bigfont of its style.  With the pen
// table in use the pen width comes from the colour: the entity's, else the parent's, else
// its layer's.  The block depth and type row have no effect on a TEXT.  2 for a TEXT without
// text (group 1), out of memory or a failure of DrawShxString; an empty text draws nothing.
int RasterizeShxText(int32_t blockDepth, int32_t typeRow, const resbuf* entity,
                     const XformChain* chain, double penWidth, int penTableInUse,
                     int32_t parentColour, int grasterFlag);

// A TEXT entity (by name) drawn through the font engine when its style names a TrueType
// typeface; inside a block (blockDepth non-zero) the chain places it.  0 drawn; 2 when the
// entity is no TEXT, its style cannot be opened (prompt 746), the style names no typeface or
// the font engine fails: the caller then draws the text with RasterizeShxText.
int RasterizeTrueTypeText(const zds_name entity, int32_t blockDepth, const XformChain* chain);

// A SHAPE entity (its list: group 2 name, 10 insertion, 40 size, 41 width factor, 50
// rotation, 51 oblique) drawn from the first shape file among the drawing's text styles that
// opens; the shape's absence there fails the entity.  0 also when no style is a shape file.
int RasterizeShapeEntity(const resbuf* entity, const XformChain* chain, double penWidth);

#endif
