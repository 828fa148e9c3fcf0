/*
 * tolerance.h - geometric tolerance frames: rows of boxed cells holding characters of the
 * dimension style's SHX fonts and the stroke symbols of tolsymbols.h, parted by vertical
 * separators.
 *
 * A frame is drawn in the entity's own coordinates (the walker's chain rotates and places it);
 * sizes come from the dimension style's text height and gap or the entity's overrides of them.
 * Results follow the walker's convention: 0 drawn, 2 failure (what was drawn stays).
 */
#ifndef ZELRAST_RASTERIZE_TOLERANCE_H
#define ZELRAST_RASTERIZE_TOLERANCE_H

#include "rasterize/dashes.h"
#include "rasterize/xform.h"
#include "zcbase.h"

#include <cstdint>

// The sizes of one frame, in drawing units of the entity's space.
struct ToleranceSizes {
    double gap;         // g
    double height;      // h, the text height
    double styleHeight; // H, the dimension style's text height without the override
    bool hasTextStyle;  // textStyle names the text style the extended data selected
    zds_name textStyle;
};

// The extended-data overrides of text height (140), gap (147) and text style (340), read
// after the string of main prompt 767 among the data of every application.  Values that are
// not finite, a height that is not positive and a negative gap are passed over; a handle that
// names no object selects no style.
void ReadDimOverrides(const zds_name entity, ToleranceSizes* sizes);

// One character (the bytes of one character of the host's code page) drawn at `at`, height h,
// with the SHX fonts of the text style: the given one, else the dimension style's (group 340
// of its record), else the style named by main prompt 775.  *advanceX and *advanceY receive
// the pen's move.  0, or 2 when the style names no font, a font does not open, or neither the
// shape nor '?' is in the main font.
int DrawShxCharacter(const char* character, const GeoPoint* at, double height,
                     const zds_name textStyle, const wchar_t* dimStyleName, double penWidth,
                     const XformChain* chain, double* advanceX, double* advanceY);

// The cells of one row, from the row's lower left corner `corner` of row height rowHeight;
// *end receives the lower right corner.  0, or 2.
int DrawToleranceCells(const wchar_t* row, size_t length, const GeoPoint* corner, double rowHeight,
                       const ToleranceSizes* sizes, const wchar_t* dimStyleName,
                       const DashPattern* cellPattern, double penWidth, const XformChain* chain,
                       GeoPoint* end);

// Row `number` (from 1): moves *point down by half the row height (row 1) or the whole (later
// rows) to the row's lower left corner, draws its cells and its box with the frame pattern.
// 0, or 2 for an unknown symbol letter or a failed cell.
int DrawToleranceRow(int32_t number, const wchar_t* row, size_t length, const ToleranceSizes* sizes,
                     const wchar_t* dimStyleName, const DashPattern* framePattern,
                     const DashPattern* cellPattern, GeoPoint* point, double penWidth,
                     const XformChain* chain);

// A TOLERANCE entity's text, one row per line (CR, LF or the pair CR LF; an empty or missing
// text and a final line end add no row), the first row centred on *point; *point is left at
// the last row's lower left corner.  dimStyleName names
// the record of the dimension style table (main prompt 760) whose gap (147) and text height
// (140) replace the defaults 0.09 u and 0.18 u.  0, or 2 at the first failed row.
int RasterizeTolerance(const zds_name entity, const wchar_t* dimStyleName, const wchar_t* text,
                       const DashPattern* framePattern, const DashPattern* cellPattern,
                       GeoPoint* point, double penWidth, const XformChain* chain);

#endif
