/*
 * tolerance.cpp - tolerance frames: sizes from the dimension style and the extended data, rows
 * cut at line ends, cells of characters and stroke symbols, separators and boxes.
 */
#include "rasterize/tolerance.h"

#include "frame/prompts.h"
#include "frame/utils.h"
#include "rasterize/promptids.h"
#include "rasterize/shxdraw.h"
#include "rasterize/shxtext.h"
#include "rasterize/tolsymbols.h"
#include "shxinternal.h"
#include "zcdb.h"
#include "zced.h"

#include <cmath>
#include <cstring>
#include <cwchar>

namespace {

// The first group of `code` of a table record, as a real; false when the record, the group or
// a finite value is missing.
bool tableRecordReal(const wchar_t* table, const wchar_t* name, int code, double* value) {
    // With no name there is no search, and *value keeps whatever the caller had in it.
    if (!name || !*name) return false;
    resbuf* record = zcdbTblSearch(table, name, 0);
    bool found = false;
    for (const resbuf* rb = record; rb; rb = rb->rbnext) {
        if (rb->restype != code) continue;
        // The first group with the code decides: a non-finite number there ends the loop as not
        // found, and no later group with the same code is tried.
        found = std::isfinite(rb->resval.rreal);
        if (found) *value = rb->resval.rreal;
        break;
    }
    zcutRelRb(record);
    return found;
}

// Does the prompt text (not empty) stand at text[at..length)?
bool startsWith(const wchar_t* text, size_t at, size_t length, const wchar_t* prompt) {
    const size_t n = prompt ? wcslen(prompt) : 0;
    // An empty prompt must not match, because the callers step forward by the prompt's length and
    // would loop for ever on a length of 0. The subtraction is unsigned, so `at` may not exceed
    // `length`; the loops below call this only while i < length.
    return n > 0 && length - at >= n && wcsncmp(text + at, prompt, n) == 0;
}

// The largest symbol height of a row in units of u (0.18 when it holds a symbol, else 0);
// -1 for an unknown letter.
double toleranceSymbolHeight(const wchar_t* row, size_t length) {
    const wchar_t* marker = GetPrompt(kPromptSymbolMarker);
    const wchar_t* separator = GetPrompt(kPromptCellSeparator);
    const size_t markerLength = wcslen(marker), separatorLength = wcslen(separator);
    double height = 0;
    for (size_t i = 0; i < length;) {
        if (startsWith(row, i, length, separator)) {
            i += separatorLength;
        } else if (startsWith(row, i, length, marker)) {
            i += markerLength;
            // A marker that ends the row yields letter 0, which StrokeSymbolIndex never finds, so
            // a cut-off symbol rejects the whole row before anything is drawn.
            const int32_t letter = i < length ? static_cast<int32_t>(row[i]) : 0;
            if (StrokeSymbolIndex(letter) < 0) return -1;
            height = 0.18;
            // This can step past `length` when the closing character is missing; the loop
            // condition then simply ends the walk.
            i += 2; // the letter and its closing character
        } else {
            ++i;
        }
    }
    return height;
}

// The style entity that names a character's fonts: the given one, else the dimension style's
// text style, else the default style.  False when none exists.
bool characterStyle(const zds_name given, const wchar_t* dimStyleName, zds_name style) {
    // A name whose two halves are both zero counts as not given and falls through to the dimension
    // style.
    if (given && (given[0] || given[1])) {
        style[0] = given[0], style[1] = given[1];
        return true;
    }
    bool found = false;
    resbuf* record = dimStyleName && *dimStyleName
                         ? zcdbTblSearch(GetPrompt(kPromptDimStyleTable), dimStyleName, 0)
                         : nullptr;
    for (const resbuf* rb = record; rb && !found; rb = rb->rbnext)
        if (rb->restype == 340 && (rb->resval.rlname[0] || rb->resval.rlname[1])) {
            // The name is copied out here because the record list is released before the function
            // returns.
            style[0] = rb->resval.rlname[0], style[1] = rb->resval.rlname[1];
            found = true;
        }
    zcutRelRb(record);
    if (found) return true;
    return zcdbTblObjName(GetPrompt(kPromptStyleTable), GetPrompt(kPromptDefaultTextStyle),
                          style) == RTNORM;
}

} // namespace

// Walks the entity's extended data in three stages: to the -3 group, to the 1000 string equal to
// the override marker, then over pairs of a 1070 key and the value after it. What is not found or
// not acceptable leaves the sizes as the dimension style set them, and styleHeight is never
// touched, so the ratio height / styleHeight shows the override.
void ReadDimOverrides(const zds_name entity, ToleranceSizes* sizes) {
    resbuf* apps = zcutBuildList(RTSTR, L"*", RTNONE);
    resbuf* list = zcdbEntGetX(entity, apps);
    zcutRelRb(apps);
    const resbuf* rb = list;
    while (rb && rb->restype != -3)
        rb = rb->rbnext;
    const wchar_t* marker = GetPrompt(kPromptDimOverrideMarker);
    // An empty marker prompt matches no string, so the walk runs to the end of the list and no
    // override is read.
    while (rb && !(rb->restype == 1000 && rb->resval.rstring && *marker &&
                   wcscmp(rb->resval.rstring, marker) == 0))
        rb = rb->rbnext;
    for (; rb && rb->rbnext; rb = rb->rbnext) {
        // The loop moves one group at a time, so a 1070 that is itself a value is also looked at
        // as a key. It does no harm while the next pair's 1070 key follows it, since only a 1040
        // or 1005 value is accepted.
        if (rb->restype != 1070) continue;
        const resbuf* value = rb->rbnext;
        const int which = rb->resval.rint;
        if (value->restype == 1040 && std::isfinite(value->resval.rreal)) {
            const double v = value->resval.rreal;
            // The height must be positive because it scales text and symbols; a gap of zero is
            // allowed.
            if (which == 140 && v > 0) sizes->height = v;
            if (which == 147 && v >= 0) sizes->gap = v;
        } else if (which == 340 && value->restype == 1005 && value->resval.rstring) {
            ZcDbDatabase* db = zcdbHostApplicationServices()->workingDatabase();
            ZcDbObjectId id;
            // The handle text is turned into an object id and then into an entity name. The flag
            // becomes true only if each step succeeds; otherwise DrawToleranceCells passes no
            // style and characterStyle falls back to the dimension style's text style.
            sizes->hasTextStyle =
                db &&
                db->getZcDbObjectId(id, false, ZcDbHandle(value->resval.rstring)) == Zcad::eOk &&
                zcdbGetZdsName(sizes->textStyle, id) == Zcad::eOk;
        }
    }
    zcutRelRb(list);
}

// Draws one character and reports how far the pen moved, so that the caller can place the next
// one. The result is 2 when no style or no font name is found, with both advances left at zero;
// otherwise it is the result of DrawShxCodes.
int DrawShxCharacter(const char* character, const GeoPoint* at, double height,
                     const zds_name textStyle, const wchar_t* dimStyleName, double penWidth,
                     const XformChain* chain, double* advanceX, double* advanceY) {
    *advanceX = *advanceY = 0;
    zds_name style;
    if (!characterStyle(textStyle, dimStyleName, style)) return 2;
    char font[1100] = "", bigfont[1100] = "";
    resbuf* record = zcdbEntGet(style);
    for (const resbuf* rb = record; rb; rb = rb->rbnext) {
        // In a text style record group 3 holds the font file and group 4 the big font file. Either
        // one alone is enough to go on.
        if (rb->restype == 3 && rb->resval.rstring)
            WideToAnsi(rb->resval.rstring, font, 1024);
        else if (rb->restype == 4 && rb->resval.rstring)
            WideToAnsi(rb->resval.rstring, bigfont, 1024);
    }
    zcutRelRb(record);
    if (!*font && !*bigfont) return 2;
    TextPlacement p{};
    p.x = at->x, p.y = at->y;
    // The style supplies only its font names here: its own width factor and height are not read,
    // so the caller's height decides the size.
    p.widthFactor = 1;
    p.height = height;
    ShxPenState pen;
    const int result = DrawShxCodes(character, font, bigfont, &p, 0, chain, penWidth, 0, &pen);
    *advanceX = pen.x, *advanceY = pen.y;
    return result;
}

// Draws the contents of one row from left to right and returns in *end the lower right corner for
// the box. At the start of each cell the cursor stands one gap to the right of the line before it;
// `content` tells whether the cell has drawn anything, and the two `last` flags choose the spacing
// after the latest item.
int DrawToleranceCells(const wchar_t* row, size_t length, const GeoPoint* corner, double rowHeight,
                       const ToleranceSizes* sizes, const wchar_t* dimStyleName,
                       const DashPattern* cellPattern, double penWidth, const XformChain* chain,
                       GeoPoint* end) {
    const wchar_t* marker = GetPrompt(kPromptSymbolMarker);
    const wchar_t* separator = GetPrompt(kPromptCellSeparator);
    const size_t markerLength = wcslen(marker), separatorLength = wcslen(separator);
    // s is the ratio of the overridden height to the style's height, used to scale the symbols:
    // 0.36 over a style height of 0.18 gives 2, and no override gives 1.
    const double g = sizes->gap, h = sizes->height, s = h / sizes->styleHeight;
    const int64_t* style = sizes->hasTextStyle ? sizes->textStyle : nullptr;
    GeoPoint cursor{corner->x + g, corner->y};
    bool content = false, lastSymbol = false, lastCharacter = false;
    for (size_t i = 0; i < length;) {
        if (startsWith(row, i, length, separator)) {
            i += separatorLength;
            // An empty cell draws no line and takes no width, so a leading or doubled separator
            // has no effect.
            if (!content) continue;
            // After a character the closing gap is shortened by 0.3 of the height: with g = 0.09
            // and h = 0.18 it is 0.036. After a symbol the full gap is used.
            cursor.x += lastCharacter ? g - 0.3 * h : g;
            if (RasterizeDashedSegment(cellPattern, cursor,
                                       GeoPoint{cursor.x, cursor.y + rowHeight}, penWidth,
                                       chain) == 2)
                return 2;
            cursor.x += g;
            content = lastSymbol = lastCharacter = false;
        } else if (startsWith(row, i, length, marker)) {
            i += markerLength;
            // These steps must stay the same as in toleranceSymbolHeight, which has already
            // checked the row's letters.
            const int32_t letter = i < length ? static_cast<int32_t>(row[i]) : 0;
            i += 2; // the letter and its closing character
            double width = 0;
            // DrawStrokeSymbol reports failure as 0, unlike the other drawing calls here, so it is
            // turned into 2.
            if (!DrawStrokeSymbol(letter, &cursor, g, rowHeight, &width, s, cellPattern, penWidth,
                                  chain))
                return 2;
            cursor.x += width;
            content = lastSymbol = true;
            lastCharacter = false;
        } else {
            // Only the first character after a symbol gets this extra space, since lastSymbol is
            // cleared below.
            if (lastSymbol) cursor.x += 0.135 * h;
            const wchar_t one[2] = {row[i++], 0};
            char bytes[16];
            WideToAnsi(one, bytes, sizeof bytes);
            // Centres the character's height in the row: with rowHeight 0.36 and h 0.18 it starts
            // 0.09 above the cursor.
            const GeoPoint at{cursor.x, cursor.y + rowHeight / 2 - h / 2};
            double dx, dy;
            if (DrawShxCharacter(bytes, &at, h, style, dimStyleName, penWidth, chain, &dx, &dy) ==
                2)
                return 2;
            cursor.x += dx, cursor.y += dy;
            content = lastCharacter = true;
            lastSymbol = false;
        }
    }
    // A filled last cell gets its closing gap. Otherwise the opening gap is taken back, so a
    // trailing separator's line coincides with the right side of the box, and an empty row ends at
    // its own corner.
    if (content)
        cursor.x += lastCharacter ? g - 0.3 * h : g;
    else
        cursor.x -= g;
    *end = cursor;
    return 0;
}

// Lays out one row in order: measure it, move *point down to its lower left corner, draw the cells
// to learn where the row ends, then draw the box. *point stays there as the base for the next row,
// even when the cells fail.
int DrawToleranceRow(int32_t number, const wchar_t* row, size_t length, const ToleranceSizes* sizes,
                     const wchar_t* dimStyleName, const DashPattern* framePattern,
                     const DashPattern* cellPattern, GeoPoint* point, double penWidth,
                     const XformChain* chain) {
    const double symbolHeight = toleranceSymbolHeight(row, length);
    if (symbolHeight < 0) return 2;
    const double s = sizes->height / sizes->styleHeight;
    // A row with a symbol takes its height from the symbol, not from the text. With a style height
    // of 0.25, no override, gap 0.09 and unit factor 1, a symbol row is 0.36 high and a plain text
    // row 0.43.
    const double R =
        (symbolHeight != 0 ? symbolHeight * DimUnitFactor() * s : sizes->height) + 2 * sizes->gap;
    // The first row is centred on the given point and each later one hangs below the row before.
    // Two rows of 0.36 from y = 0 have their lower edges at -0.18 and -0.54.
    point->y -= number == 1 ? R / 2 : R;
    GeoPoint e;
    if (DrawToleranceCells(row, length, point, R, sizes, dimStyleName, cellPattern, penWidth, chain,
                           &e) == 2)
        return 2;
    // The box's own lines are drawn without looking at their results.
    const GeoPoint p = *point, eTop{e.x, e.y + R}, pTop{p.x, p.y + R};
    RasterizeDashedSegment(framePattern, e, eTop, penWidth, chain);
    RasterizeDashedSegment(framePattern, p, e, penWidth, chain);
    RasterizeDashedSegment(framePattern, eTop, pTop, penWidth, chain);
    RasterizeDashedSegment(framePattern, p, pTop, penWidth, chain);
    return 0;
}

// Gathers the sizes, then draws the text line by line. A result of 2 stops at the failing row,
// with the earlier rows already drawn; *point ends at the lower left corner of the last row tried.
int RasterizeTolerance(const zds_name entity, const wchar_t* dimStyleName, const wchar_t* text,
                       const DashPattern* framePattern, const DashPattern* cellPattern,
                       GeoPoint* point, double penWidth, const XformChain* chain) {
    const double u = DimUnitFactor();
    // The defaults follow the unit factor: at 13.9 the values 0.09 and 0.18 become 1.251 and
    // 2.502.
    ToleranceSizes sizes{0.09 * u, 0.18 * u, 0, false, {0, 0}};
    const wchar_t* table = GetPrompt(kPromptToleranceDimStyleTable);
    double value;
    // A style value that is not positive (the height) or negative (the gap) would give frames
    // of infinite scale: the default stands.
    if (tableRecordReal(table, dimStyleName, 147, &value) && value >= 0) sizes.gap = value;
    if (tableRecordReal(table, dimStyleName, 140, &value) && value > 0) sizes.height = value;
    // Must come after the style's height is read and before the overrides, or the symbol scale
    // would be wrong.
    sizes.styleHeight = sizes.height;
    ReadDimOverrides(entity, &sizes);
    // No text, or nothing after the last line end, adds no row (an empty box would be a line).
    const size_t length = text ? wcslen(text) : 0;
    int32_t number = 0;
    for (size_t start = 0; start < length;) {
        size_t stop = start;
        while (stop < length && text[stop] != L'\r' && text[stop] != L'\n')
            ++stop;
        // The row is a slice of the text without its own terminator, so its length goes along. An
        // empty line between two others still counts as a row and moves the point down.
        if (DrawToleranceRow(++number, text + start, stop - start, &sizes, dimStyleName,
                             framePattern, cellPattern, point, penWidth, chain) == 2)
            return 2;
        if (stop == length) break;
        // CR LF ends one line.
        start =
            stop + (text[stop] == L'\r' && stop + 1 < length && text[stop + 1] == L'\n' ? 2 : 1);
    }
    return 0;
}
