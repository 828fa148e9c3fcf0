/*
 * truetype.h - TEXT entities of TrueType styles burnt into the picture: the system's font
 * engine draws the string into a monochrome memory bitmap at the picture's resolution, and
 * every black run of the bitmap goes to the engine as a one-pixel-high raster line.
 *
 * The text is laid out from its position (the left end of the baseline, which the host keeps
 * for every justification).  Font height and width follow the mean resolution R of the
 * raster layer and the drawing scale s: cell height R h 1.625 / s, average character width
 * R h w 0.62 / s.  A rotated text is drawn into a square canvas twice its larger extent with
 * its reference at the centre; the canvas is then placed so that the start of the baseline
 * lands one pixel right of the reference pixel, on its row.
 */
#ifndef ZELRAST_RASTERIZE_TRUETYPE_H
#define ZELRAST_RASTERIZE_TRUETYPE_H

#include "rasterize/xform.h"
#include "zelgdi.h"

#include <cstdint>

class ZcDbText;
class ZcDbTextStyleTableRecord;

/* What the text code hands over: the open TEXT and its style (both stay the caller's) and the
 * style's font description. */
struct TrueTypeTextDesc {
    const ZcDbText* text;
    const ZcDbTextStyleTableRecord* style;
    const wchar_t* typeface;
    uint8_t bold, italic;
    int32_t charSet;
    int32_t pitchAndFamily; // family | pitch, as the style reports them
};

/* Places and renders the TEXT; inside a block (insideBlock set) the position goes through the
 * whole chain, the rotation through XformAngle and the height takes the innermost y scale.
 * The result of RenderTrueTypeString: non-zero drawn, 0 failed (the caller then strokes the
 * text).  0 as well when the layer status fails or the position leaves the chain's range. */
int DrawTrueTypeText(const TrueTypeTextDesc* desc, int insideBlock, const XformChain* chain);

/* Renders the text with its left baseline end one pixel right of pixel (px, py); height in
 * drawing units, escapement in tenths of a degree.  1 drawn (also for a text that is empty
 * after its percent codes, or whose font would be under a pixel high, or that lies beyond
 * any picture), 0 when the font engine fails (no such typeface, a font too large, no bitmap).
 * The layer width and height are not used. */
int RenderTrueTypeString(int32_t charSet, int32_t px, int32_t py, int32_t resolution,
                         int32_t layerWidth, int32_t layerHeight, const wchar_t* text,
                         const wchar_t* typeface, double height, double widthFactor, uint8_t bold,
                         uint8_t italic, int32_t pitchAndFamily, int32_t escapement);

/* Replaces the percent codes of the text in place: "%%%" one percent sign, "%%c" "%%d" "%%p"
 * (either case) the diameter, degree and plus-minus signs; "%%u" and "%%o" are removed and
 * set their flag (the overline is never drawn); any other "%%" stays as typed.  Flags are
 * only ever set here, never cleared. */
void ParseTrueTypeCodes(wchar_t* text, int* underline, int* overline);

/* Draws every black run of the canvas (rows x columns, top-left of the bitmap selected in the
 * context) with DrawRasterRun, canvas pixel (j, i) on picture pixel (xOffset + j,
 * yOffset + i).  1. */
int BitmapRowsToRuns(HDC dc, int32_t rows, int32_t columns, int32_t xOffset, int32_t yOffset);

/* The raster layer's size in pixels and its mean resolution (int(row dpi) + int(column dpi))
 * / 2, from the first open layer at or after `layer`.  The outputs are written only when the
 * engine answers non-zero; the engine's answer. */
int GetLayerPixelInfo(int32_t layer, int32_t* width, int32_t* height, int32_t* resolution);

/* A rotation (radians) in tenths of a degree, truncated towards zero; a product within 1e-6
 * of a whole tenth counts as that tenth, so that 30 degrees, which the radians hold a hair
 * short, stays 300 and not 299.  0 for a value that is not a number. */
int32_t TrueTypeEscapement(double rotation);

/* The drawing scale s of the TrueType sizes: the record's scale when its scale-by-factor
 * switch is on, else the image's x scale times the configured scale. */
double TrueTypeDrawingScale();

#endif
