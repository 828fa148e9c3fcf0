/*
 * tolsymbols.h - the 19 stroke symbols of geometric tolerance frames, drawn as lines, circles
 * and arcs in a cell of a tolerance row.
 *
 * Measures are in symbol units: a measure f is f x u x s drawing units, u the base unit (1 in
 * an inch picture, 13.9 in a millimetre picture) and s the text scale of the frame.
 */
#ifndef ZELRAST_RASTERIZE_TOLSYMBOLS_H
#define ZELRAST_RASTERIZE_TOLSYMBOLS_H

#include "rasterize/dashes.h"
#include "rasterize/xform.h"

#include <cstdint>

inline constexpr int32_t kStrokeSymbolCount = 19;

// One stroke of a symbol, relative to the cell's centre, in symbol units.
struct SymbolStroke {
    enum Kind : int32_t { LINE, CIRCLE, ARC } kind;
    double v[5]; // line: x1 y1 x2 y2; circle: cx cy r; arc: cx cy r start end (radians, ccw)
};

// The base unit u of the current picture: 1 for inch, 13.9 for millimetre.
double DimUnitFactor();

// The code (0 to 18) of a symbol letter: its position in the symbol letters of the prompt
// file; -1 when the letter is none of them.
int32_t StrokeSymbolIndex(int32_t letter);

// The strokes of symbol `code` into out (room for kMaxSymbolStrokes) and its cell width in
// symbol units; the number of strokes, -1 for a code outside 0 to 18.
inline constexpr int32_t kMaxSymbolStrokes = 32;
int32_t StrokeSymbolStrokes(int32_t code, SymbolStroke* out, double* width);

// Draws the symbol of `letter` in the cell whose lower left corner is `corner`, of row height
// rowHeight, at scale s; *width receives the cell's width in drawing units.  1 drawn, 0 an
// unknown letter or a primitive failure (the strokes before it stay).
int DrawStrokeSymbol(int32_t letter, const GeoPoint* corner, double gap, double rowHeight,
                     double* width, double scale, const DashPattern* cellPattern, double penWidth,
                     const XformChain* chain);

#endif
