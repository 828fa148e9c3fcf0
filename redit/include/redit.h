/*
 * redit.h - the raster edit engine's one entry, RasterEdit, its command codes, result numbers,
 * handle records and the callback types placed in them.
 *
 * A caller fills the record of a command on its stack, calls RasterEdit(code, &record) and
 * reads the out fields afterwards; the engine keeps no pointer to a record beyond the call,
 * except the callback and buffer pointers of REDIT_FUNCTION and REDIT_COLOR.  Commands without
 * a record take null.  The result is 0 or the number of a message of the main prompt table
 * (reditResult); a few commands answer other small values (REDIT_LAYER_STATUS: 1 or 2).
 *
 * Re-entry: the callbacks the engine calls (colour, span, row, begin and end of a display)
 * may call RasterEdit again.  While such a callback runs, the engine holds pictures, layer
 * records and the picture core's rendering buffers, so a nested call runs only the codes that
 * neither free, replace, resize nor draw any of them: REDIT_STATUS, REDIT_FUNCTION,
 * REDIT_COLOR, REDIT_ZOOM, REDIT_BOUNDS, REDIT_GET_DEFAULTS, REDIT_SET_DEFAULTS,
 * REDIT_SET_LAYER_VISIBLE, REDIT_SET_COLOR_BY_LAYER, REDIT_SET_INSERT_BY_LAYER,
 * REDIT_LAYER_ZOOM, REDIT_READ_ROW_BITS, and the codes that do nothing.  Every other code is
 * refused with REDIT_RES_LIBRARY (24) and changes nothing.
 *
 * Records are plain data with a binding layout: "int" is int32_t, "unsigned" uint32_t, doubles
 * IEEE 64-bit, pointers native; geometry is in pixels of the current picture (x the column,
 * y the row, origin top-left), angles in radians.  The field accessors are macros over the
 * members under the names the trace journal prints.  static_asserts below pin every layout.
 */
#ifndef ZELRAST_REDIT_REDIT_H
#define ZELRAST_REDIT_REDIT_H

#include <cstddef>
#include <cstdint>

#include "georecords.h"
#include "ocrcallbacks.h" /* the recognition callbacks */
#include "rastmap.h"      /* reditVectorFunc, the vectoriser's progress */
#include "reditsvc.h"     /* the services record, MemoryCheckpoint */
#include "reditprotocol.h"
#include "rio.h"
#include "tpxform.h"

/* ---- command codes (made from the protocol list, reditprotocol.h) ---- */

#define REDIT_ENUMERATOR(name, code, ...) name = code,
enum reditCommand : int32_t { REDIT_PROTOCOL(REDIT_ENUMERATOR) };
#undef REDIT_ENUMERATOR

/* ---- result numbers (messages of the main prompt table) ---- */

enum reditResult : int32_t {
    REDIT_OK = 0,
    REDIT_RES_SAFE_STATE = 1,    /* the safe state was entered; LAYER_STATUS: another layer */
    REDIT_RES_CURRENT = 2,       /* LAYER_STATUS: the current layer */
    REDIT_RES_WRITER = 6,        /* a file writer failed */
    REDIT_RES_NOTHING = 7,       /* nothing to work on */
    REDIT_RES_TOO_LARGE = 9,     /* larger than the picture core can hold */
    REDIT_RES_NO_PREVIOUS = 14,  /* no previous selection */
    REDIT_RES_HAS_PICKS = 15,    /* PREVIOUS while the selection has picks */
    REDIT_RES_NO_UNPICK = 17,    /* the last pick cannot be undone */
    REDIT_RES_NO_PICKS = 18,     /* REMOVE without picks */
    REDIT_RES_FILE = 19,         /* empty file name or the file cannot be opened */
    REDIT_RES_NO_PICTURE = 20,   /* no current picture, or a layer without a record */
    REDIT_RES_PICTURE_LOST = 21, /* memory ran out, picture dropped, safe state entered */
    REDIT_RES_DRAW_MEMORY = 22,  /* a drawing primitive ran out of memory */
    REDIT_RES_BAD_VALUE = 23,    /* a size, DPI, row or record out of range */
    REDIT_RES_LIBRARY = 24,      /* a library step failed without a memory error */
    REDIT_RES_READER = 25,       /* the file reader failed */
    REDIT_RES_LOADED_ERROR = 26, /* loaded, with an error recorded */
    REDIT_RES_MEMORY = 27,       /* memory ran out */
    REDIT_RES_SAVE_ROTATE = 28,  /* rotating for saving failed */
    REDIT_RES_SCALE_SEL = 29,    /* the scaled rasterisation failed */
    REDIT_RES_NO_LAYER = 31,     /* RESET_DPI without picture, current layer or layers */
};

/* ---- callback types placed in records ---- */

/* Colour announcement: the colour the following rows are painted in, then the foreground
 * colour.  The result is not used. */
typedef int (*setColorFunc)(int32_t colour, int32_t foreground);
/* Vector output of the conversions (reditVectorFunc) and their progress
 * (rastVectorizeProgressFunc): the vectoriser's front end defines both, in rastmap.h. */

constexpr int REDIT_NAME_SIZE = 256; /* file-name buffers inside records */

/* Layer numbers run from 0 to REDIT_MAX_LAYER; a command that would make a record for any
 * other number (REDIT_SET_CUR_RAST_LAYER) refuses it with REDIT_RES_BAD_VALUE (23). */
constexpr int32_t REDIT_MAX_LAYER = 65535;

/* Resolutions (pixels per inch) that the engine takes are positive and at most this; the
 * commands that set one (REDIT_CREATE, REDIT_SET_DEFAULTS, REDIT_RESET_DPI) refuse any other
 * value, NaN and infinity included, with REDIT_RES_BAD_VALUE (23). */
constexpr double REDIT_MAX_DPI = 1000000.0;

/* ---- file commands ---- */

struct aHandleLoad {
    char fileName[REDIT_NAME_SIZE];
    double angle;
    int32_t format;
    double rowDpi;    /* target resolution along a row (horizontal) */
    double columnDpi; /* target resolution of the rows (vertical); 0 reads unscaled */
    rioPageFunc callback;
};
#define REDIT_LOAD_FN(h) ((h)->fileName)
#define REDIT_LOAD_ANGLE(h) ((h)->angle)
#define REDIT_LOAD_FMT(h) ((h)->format)
#define REDIT_LOAD_ROW_DPI(h) ((h)->rowDpi)
#define REDIT_LOAD_COLUMN_DPI(h) ((h)->columnDpi)
#define REDIT_LOAD_CALLBACK(h) ((h)->callback)

struct aHandleSave {
    char fileName[REDIT_NAME_SIZE];
    double angle;
    int32_t format;
    rioAppendFunc callback;
};
#define REDIT_SAVE_FN(h) ((h)->fileName)
#define REDIT_SAVE_ANGLE(h) ((h)->angle)
#define REDIT_SAVE_FMT(h) ((h)->format)
#define REDIT_SAVE_CALLBACK(h) ((h)->callback)

struct aHandleSaveSelection {
    char fileName[REDIT_NAME_SIZE];
    int32_t format;
};
#define REDIT_SAVE_SELECTION_FN(h) ((h)->fileName)
#define REDIT_SAVE_SELECTION_FMT(h) ((h)->format)

struct aHandleCut {
    char fileName[REDIT_NAME_SIZE];
    GeoExtents window;
    int32_t format;
};
#define REDIT_CUT_FN(h) ((h)->fileName)
#define REDIT_CUT_WINDOW(h) ((h)->window)
#define REDIT_CUT_FMT(h) ((h)->format)

struct aHandlePaste {
    char fileName[REDIT_NAME_SIZE];
    GeoPoint insert;
    int32_t format;
    double rowDpi;
    double columnDpi;
};
#define REDIT_PASTE_FN(h) ((h)->fileName)
#define REDIT_PASTE_INSERT(h) ((h)->insert)
#define REDIT_PASTE_FMT(h) ((h)->format)
#define REDIT_PASTE_ROW_DPI(h) ((h)->rowDpi)
#define REDIT_PASTE_COLUMN_DPI(h) ((h)->columnDpi)

/* ---- picture commands ---- */

struct aHandleCreate {
    double width;  /* columns */
    double height; /* rows */
    double rowDpi;
    double colDpi;
};
#define REDIT_CREATE_WIDTH(h) ((h)->width)
#define REDIT_CREATE_HEIGHT(h) ((h)->height)
#define REDIT_CREATE_ROW_DPI(h) ((h)->rowDpi)
#define REDIT_CREATE_COL_DPI(h) ((h)->colDpi)

struct aHandleStatus {
    double width;
    double height;
    double rowDpi;
    double columnDpi;
    int32_t format;
};
#define REDIT_STATUS_WIDTH(h) ((h)->width)
#define REDIT_STATUS_HEIGHT(h) ((h)->height)
#define REDIT_STATUS_ROW_DPI(h) ((h)->rowDpi)
#define REDIT_STATUS_COLUMN_DPI(h) ((h)->columnDpi)
#define REDIT_STATUS_FMT(h) ((h)->format)

struct aHandleBounds {
    GeoExtents picture;
    GeoExtents selection;
};
#define REDIT_BOUNDS_PICTURE(h) ((h)->picture)
#define REDIT_BOUNDS_SELECTION(h) ((h)->selection)

struct aHandlereditDefaults {
    double rowDpi;
    double columnDpi;
};
typedef aHandlereditDefaults aHandleDefaultsPacket;
#define REDIT_DEFAULT_ROW_DPI(h) ((h)->rowDpi)
#define REDIT_DEFAULT_COLUMN_DPI(h) ((h)->columnDpi)

struct aHandleResetDPI {
    double rowDpi;
    double columnDpi;
};
#define REDIT_RESETDPI_ROW_DPI(h) ((h)->rowDpi)
#define REDIT_RESETDPI_COLUMN_DPI(h) ((h)->columnDpi)

/* ---- selection and drawing commands ---- */

struct aHandleWindow {
    GeoExtents extents;
};
#define REDIT_WINDOW_EXTENTS(h) ((h)->extents)
struct aHandleInside {
    GeoExtents extents;
};
#define REDIT_INSIDE_EXTENTS(h) ((h)->extents)
struct aHandleCrossing {
    GeoExtents extents;
};
#define REDIT_CROSSING_EXTENTS(h) ((h)->extents)

struct aHandlePolygon {
    GeoPolyline poly; /* the vertex array stays the caller's */
};
#define REDIT_POLYGON_POLY(h) ((h)->poly)
struct aHandlePInside {
    GeoPolyline poly;
};
#define REDIT_PINSIDE_POLY(h) ((h)->poly)
struct aHandlePCrossing {
    GeoPolyline poly;
};
#define REDIT_PCROSSING_POLY(h) ((h)->poly)

struct aHandlePLine {
    GeoPolyline source;
    int32_t width;
};
#define REDIT_PLINE_SOURCE(h) ((h)->source)
#define REDIT_PLINE_WIDTH(h) ((h)->width)

struct aHandleLine {
    GeoLine source;
    GeoLine found;
    int32_t width;
};
#define REDIT_LINE_SOURCE(h) ((h)->source)
#define REDIT_LINE_FOUND(h) ((h)->found)
#define REDIT_LINE_WIDTH(h) ((h)->width)

struct aHandleArc {
    GeoArc source;
    GeoArc found;
    int32_t width;
};
#define REDIT_ARC_SOURCE(h) ((h)->source)
#define REDIT_ARC_FOUND(h) ((h)->found)
#define REDIT_ARC_WIDTH(h) ((h)->width)

struct aHandleCircle {
    GeoCircle source;
    GeoCircle found;
    int32_t width;
};
#define REDIT_CIRCLE_SOURCE(h) ((h)->source)
#define REDIT_CIRCLE_FOUND(h) ((h)->found)
#define REDIT_CIRCLE_WIDTH(h) ((h)->width)

struct aHandleObject {
    GeoPoint seed;
};

struct aHandlePoint {
    GeoPoint source;
    int32_t width;
};
#define REDIT_POINT_SOURCE(h) ((h)->source)
#define REDIT_CENTER_POINT(h) ((h)->source)
#define REDIT_POINT_WIDTH(h) ((h)->width)

struct aHandleSpeckle {
    double height;
    double width;
    int32_t mode;
};
#define REDIT_SPECKLE_HEIGHT(h) ((h)->height)
#define REDIT_SPECKLE_WIDTH(h) ((h)->width)
#define REDIT_SPECKLE_MODE(h) ((h)->mode)

/* The text-area picks: the character sizes in pixels, written back as the pick used them
 * (ordered, at least one apart, and for a window fitted to it); REDIT_TEXTWINDOW also writes
 * back its window, ordered and clamped to the picture. */
struct aHandleTextLine {
    GeoLine SourceLine;
    uint32_t CharSizeMin;
    uint32_t CharSizeMax;
};

struct aHandleTextWindow {
    GeoExtents Window;
    uint32_t CharSizeMin;
    uint32_t CharSizeMax;
};

struct aHandleRasterize {
    int32_t ink; /* non-zero black, 0 white */
};
#define REDIT_RASTERIZE_INK(h) ((h)->ink)

struct aHandleSnap {
    GeoPoint source;
    int32_t mode;
    double aperture;
    double tolerance;
    GeoPoint offset;
    uint32_t type;
};
#define REDIT_SNAP_SOURCE(h) ((h)->source)
#define REDIT_SNAP_MODE(h) ((h)->mode)
#define REDIT_SNAP_APERTURE(h) ((h)->aperture)
#define REDIT_SNAP_TOLERANCE(h) ((h)->tolerance)
#define REDIT_SNAP_OFFSET(h) ((h)->offset)
#define REDIT_SNAP_TYPE(h) ((h)->type)

/* ---- transform commands ---- */

struct aHandleMove {
    GeoPoint point1;
    GeoPoint point2;
    int32_t preserve;
};
#define REDIT_MOVE_POINT1(h) ((h)->point1)
#define REDIT_MOVE_POINT2(h) ((h)->point2)
#define REDIT_MOVE_PRESERVE(h) ((h)->preserve)

struct aHandleCopy {
    GeoPoint point1;
    GeoPoint point2;
};
#define REDIT_COPY_POINT1(h) ((h)->point1)
#define REDIT_COPY_POINT2(h) ((h)->point2)

struct aHandleRotate {
    double angle;
    GeoPoint point;
    int32_t preserve;
};
#define REDIT_ROTATE_ANGLE(h) ((h)->angle)
#define REDIT_ROTATE_POINT(h) ((h)->point)
#define REDIT_ROTATE_PRESERVE(h) ((h)->preserve)

struct aHandleScale {
    double scanline; /* row factor */
    double pixel;    /* column factor */
    GeoPoint point;
    int32_t preserve;
};
#define REDIT_SCALE_SCANLINE(h) ((h)->scanline)
#define REDIT_SCALE_PIXEL(h) ((h)->pixel)
#define REDIT_SCALE_POINT(h) ((h)->point)
#define REDIT_SCALE_PRESERVE(h) ((h)->preserve)

struct aHandleMirror {
    double angle;
    GeoPoint point;
    int32_t preserve;
};
#define REDIT_MIRROR_ANGLE(h) ((h)->angle)
#define REDIT_MIRROR_POINT(h) ((h)->point)
#define REDIT_MIRROR_PRESERVE(h) ((h)->preserve)

struct aHandleDeskew {
    double angle;
    GeoPoint point;
};
#define REDIT_DESKEW_ANGLE(h) ((h)->angle)
#define REDIT_DESKEW_POINT(h) ((h)->point)

struct aHandleRectArray {
    int32_t ncols;
    int32_t nrows;
    double xtran;
    double ytran;
};
#define REDIT_RECT_ARRAY_NCOLS(h) ((h)->ncols)
#define REDIT_RECT_ARRAY_NROWS(h) ((h)->nrows)
#define REDIT_RECT_ARRAY_XTRAN(h) ((h)->xtran)
#define REDIT_RECT_ARRAY_YTRAN(h) ((h)->ytran)

struct aHandlePolarArray {
    int32_t nitems;
    GeoPoint basePoint;
    GeoPoint dataPoint;
    double angle;
    int32_t rotate;
};
#define REDIT_POLAR_ARRAY_NITEMS(h) ((h)->nitems)
#define REDIT_POLAR_ARRAY_BASE_POINT(h) ((h)->basePoint)
#define REDIT_POLAR_ARRAY_DATA_POINT(h) ((h)->dataPoint)
#define REDIT_POLAR_ARRAY_ANGLE(h) ((h)->angle)
#define REDIT_POLAR_ARRAY_ROTATE(h) ((h)->rotate)

struct aHandleSSelection {
    GeoExtents window;
    double scanline;
    double pixel;
    double rowDpi;
    double colDpi;
    int32_t nrows;
    int32_t ncols;
    int32_t fit;
    double angle;
};
#define REDIT_SCALE_SELECTION_WINDOW(h) ((h)->window)
#define REDIT_SCALE_SELECTION_SCANLINE(h) ((h)->scanline)
#define REDIT_SCALE_SELECTION_PIXEL(h) ((h)->pixel)
#define REDIT_SCALE_SELECTION_ROWDPI(h) ((h)->rowDpi)
#define REDIT_SCALE_SELECTION_COLDPI(h) ((h)->colDpi)
#define REDIT_SCALE_SELECTION_NROWS(h) ((h)->nrows)
#define REDIT_SCALE_SELECTION_NCOLS(h) ((h)->ncols)
#define REDIT_SCALE_SELECTION_FIT(h) ((h)->fit)
#define REDIT_SCALE_SELECTION_ANGLE(h) ((h)->angle)

struct aHandleCrop {
    GeoExtents window;
};
#define REDIT_CROP_WINDOW(h) ((h)->window)
struct aHandleFlip {
    int32_t type;
};
#define REDIT_FLIP_TYPE(h) ((h)->type)
struct aHandleResize {
    double width;
    double height;
    GeoPoint origin;
};
#define REDIT_RESIZE_WIDTH(h) ((h)->width)
#define REDIT_RESIZE_HEIGHT(h) ((h)->height)
#define REDIT_RESIZE_ORIGIN(h) ((h)->origin)
struct aHandleTurn {
    double angle;
};
#define REDIT_TURN_ANGLE(h) ((h)->angle)
struct aHandleCanvas {
    double width;
    double height;
};
#define REDIT_CANVAS_WIDTH(h) ((h)->width)
#define REDIT_CANVAS_HEIGHT(h) ((h)->height)
struct aHandleRotateAll {
    double angle;
    GeoPoint point;
};
#define REDIT_ROTATE_ALL_ANGLE(h) ((h)->angle)
#define REDIT_ROTATE_ALL_POINT(h) ((h)->point)

/* ---- conversion commands ---- */

struct aHandleConvert {
    double orthoTolerance;
    int32_t orthoUseWidth;
    double gridTolerance;
    int32_t gridUseWidth;
    int32_t composedSegments;
    reditVectorFunc function;
    int32_t promoteAlignments;
    int32_t recogOption;
    int32_t desegOptionB;
    int32_t desegOptionA;
    int32_t erase;
    int32_t promoteValue;
    GeoPolyline rectifyInfo; /* the vertex array stays the caller's */
};
#define REDIT_CONVERT_ORTHO_TOLERANCE(h) ((h)->orthoTolerance)
#define REDIT_CONVERT_ORTHO_USE_WIDTH(h) ((h)->orthoUseWidth)
#define REDIT_CONVERT_GRID_TOLERANCE(h) ((h)->gridTolerance)
#define REDIT_CONVERT_GRID_USE_WIDTH(h) ((h)->gridUseWidth)
#define REDIT_CONVERT_COMPOSED_SEGMENTS(h) ((h)->composedSegments)
#define REDIT_CONVERT_FUNCTION(h) ((h)->function)
#define REDIT_CONVERT_PROMOTE_ALIGNMENTS(h) ((h)->promoteAlignments)
#define REDIT_CONVERT_RECOG_OPTION(h) ((h)->recogOption)
#define REDIT_CONVERT_DESEG_OPTION_B(h) ((h)->desegOptionB)
#define REDIT_CONVERT_DESEG_OPTION_A(h) ((h)->desegOptionA)
#define REDIT_CONVERT_ERASE(h) ((h)->erase)
#define REDIT_CONVERT_PROMOTE_VALUE(h) ((h)->promoteValue)
#define REDIT_CONVERT_RECTIFY_INFO(h) ((h)->rectifyInfo)

struct aHandleContour {
    double lineWidthMax;
    void* settings;
    double smoothing;
    double textOption;
    int32_t composeSegments;
    int32_t layerFill;
    int32_t textString;
    reditVectorFunc function;
    int32_t erase;
    char target;
};
#define REDIT_CONTOUR_LINE_WIDTH_MAX(h) ((h)->lineWidthMax)
#define REDIT_CONTOUR_SETTINGS(h) ((h)->settings)
#define REDIT_CONTOUR_SMOOTHING(h) ((h)->smoothing)
#define REDIT_CONTOUR_TEXT_OPTION(h) ((h)->textOption)
#define REDIT_CONTOUR_COMPOSE_SEGMENTS(h) ((h)->composeSegments)
#define REDIT_CONTOUR_LAYER_FILL(h) ((h)->layerFill)
#define REDIT_CONTOUR_TEXT_STRING(h) ((h)->textString)
#define REDIT_CONTOUR_FUNCTION(h) ((h)->function)
#define REDIT_CONTOUR_ERASE(h) ((h)->erase)
#define REDIT_CONTOUR_TARGET(h) ((h)->target)

struct aHandleEdge {
    int32_t mode;  /* 1 edge only, 2 then conversion, 3 then contour conversion */
    void* convert; /* aHandleConvert (mode 2) or aHandleContour (mode 3) */
};
#define REDIT_EDGE_MODE(h) ((h)->mode)
#define REDIT_EDGE_CONVERT(h) ((h)->convert)

/* ---- row transfer, warp, cleaning ---- */

/* One row of packed bits: (columns + 31) / 32 words, pixel x in byte x / 8 at bit 7 - x % 8. */
struct aHandleRowBits {
    int32_t row;
    uint32_t* words;
};
#define REDIT_ROW_BITS_ROW(h) ((h)->row)
#define REDIT_ROW_BITS_WORDS(h) ((h)->words)

struct reditWarp {
    int32_t mode;
    int32_t numberOfPoints;
    GeoPoint* sourcePoints;
    GeoPoint* destPoints;
};
#define REDIT_WARP_MODE(h) ((h)->mode)
#define REDIT_WARP_NUMBER_OF_POINTS(h) ((h)->numberOfPoints)
#define REDIT_WARP_SOURCE_POINT(h, i) (&(h)->sourcePoints[i])
#define REDIT_WARP_DEST_POINT(h, i) (&(h)->destPoints[i])

struct reditClean {
    int32_t mode;
};
typedef reditClean aHandleClean; /* the name the journal gives the cleaning record */
#define REDIT_CLEAN_MODE(h) ((h)->mode)

/* REDIT_AUTODESKEW's record, which a caller may give or leave out: the angle the page was
 * turned by, in radians, counter-clockwise as seen (0 when the page was left as it was). */
struct aHandleAutoDeskew {
    double angle;
};
#define REDIT_AUTODESKEW_ANGLE(h) ((h)->angle)

/* ---- display commands ---- */

struct aHandleFunction {
    rastSpanFunc span; /* when set, every display goes through it alone */
    DispInitFunc init;
    DispTermFunc term;
    SlineFunc slineFunc;
    BitmapFunc bitmapFunc;
    sline* slineBuffer;
    uint32_t* bitmapBuffer;
    void* context;
};
#define REDIT_FUNCTION_ADDRESS(h) ((h)->span)
#define REDIT_FUNCTION_INIT_ADDRESS(h) ((h)->init)
#define REDIT_FUNCTION_TERM_ADDRESS(h) ((h)->term)
#define REDIT_FUNCTION_SLINE_ADDRESS(h) ((h)->slineFunc)
#define REDIT_FUNCTION_BITMAP_ADDRESS(h) ((h)->bitmapFunc)
#define REDIT_FUNCTION_SLINE_BUFFER(h) ((h)->slineBuffer)
#define REDIT_FUNCTION_BITMAP_BUFFER(h) ((h)->bitmapBuffer)
#define REDIT_FUNCTION_CONTEXT(h) ((h)->context)

struct aHandleColor {
    int32_t fg; /* -1 keeps the current colour, here and below */
    int32_t bg;
    int32_t hl;
    setColorFunc function; /* null keeps the current one */
};
#define REDIT_COLOR_FG(h) ((h)->fg)
#define REDIT_COLOR_BG(h) ((h)->bg)
#define REDIT_COLOR_HL(h) ((h)->hl)
#define REDIT_COLOR_FN(h) ((h)->function)

struct aHandleZoom {
    GeoExtents viewport;
    int32_t canvasRows;
    int32_t canvasCols;
    int32_t canvasOffsX;
    int32_t canvasOffsY;
};
#define REDIT_ZOOM_VIEWPORT(h) ((h)->viewport)
#define REDIT_ZOOM_CANVAS_NROWS(h) ((h)->canvasRows)
#define REDIT_ZOOM_CANVAS_NCOLS(h) ((h)->canvasCols)
#define REDIT_ZOOM_CANVAS_OFFSX(h) ((h)->canvasOffsX)
#define REDIT_ZOOM_CANVAS_OFFSY(h) ((h)->canvasOffsY)

struct aHandleZoomSelection {
    double rowDpi;
    double columnDpi;
    rastSpanFunc function;
};
#define REDIT_ZOOM_SELECT_ROW_DPI(h) ((h)->rowDpi)
#define REDIT_ZOOM_SELECT_COLUMN_DPI(h) ((h)->columnDpi)
#define REDIT_ZOOM_SELECT_FUNCTION(h) ((h)->function)

/* ---- layer commands ---- */

struct aHandleCurRastLayer {
    int32_t layer;
};
#define REDIT_CUR_RASTER_LAYER(h) ((h)->layer)

struct aHandleLayerVisible {
    int32_t value;
    int32_t layer;
};
#define REDIT_LAYER_VISIBLE_VALUE(h) ((h)->value)
#define REDIT_LAYER_VISIBLE_LAYER(h) ((h)->layer)

struct aHandleLayerColor {
    int32_t colour;
    int32_t hilite;
    int32_t layer;
};
#define REDIT_LAYER_COLOR_VALUE(h) ((h)->colour)
#define REDIT_LAYER_HILITE_VALUE(h) ((h)->hilite)
#define REDIT_LAYER_COLOR_LAYER(h) ((h)->layer)

struct aHandleLayerInsert {
    int32_t layer;
    double units; /* inches per user unit */
    GeoPoint origin;
};
#define REDIT_LAYER_INSERT_LAYER(h) ((h)->layer)
#define REDIT_LAYER_INSERT_UNITS(h) ((h)->units)
#define REDIT_LAYER_INSERT_ORIGIN(h) ((h)->origin)

struct aHandleLayerZoom {
    GeoExtents viewport;
    int32_t canvasRows;
    int32_t canvasCols;
    int32_t canvasOffsX;
    int32_t canvasOffsY;
    int32_t layer;
};
#define REDIT_LAYER_ZOOM_VIEWPORT(h) ((h)->viewport)
#define REDIT_LAYER_ZOOM_CANVAS_NROWS(h) ((h)->canvasRows)
#define REDIT_LAYER_ZOOM_CANVAS_NCOLS(h) ((h)->canvasCols)
#define REDIT_LAYER_ZOOM_CANVAS_OFFSX(h) ((h)->canvasOffsX)
#define REDIT_LAYER_ZOOM_CANVAS_OFFSY(h) ((h)->canvasOffsY)
#define REDIT_LAYER_ZOOM_LAYERNUM(h) ((h)->layer)

struct aHandleLayerStatus {
    double imageWidth;
    double imageHeight;
    double imageRowDpi;
    double imageColumnDpi;
    double worldInsertX;
    double worldInsertY;
    double inchesPerUserUnit;
    int32_t layer; /* in: first layer to look at; out: the layer reported */
};
#define REDIT_LAYER_STATUS_IMAGE_WIDTH(h) ((h)->imageWidth)
#define REDIT_LAYER_STATUS_IMAGE_HEIGHT(h) ((h)->imageHeight)
#define REDIT_LAYER_STATUS_IMAGE_ROW_DPI(h) ((h)->imageRowDpi)
#define REDIT_LAYER_STATUS_IMAGE_COLUMN_DPI(h) ((h)->imageColumnDpi)
#define REDIT_LAYER_STATUS_WORLDINSERTX(h) ((h)->worldInsertX)
#define REDIT_LAYER_STATUS_WORLDINSERTY(h) ((h)->worldInsertY)
#define REDIT_LAYER_STATUS_INCHESPERUSERUNIT(h) ((h)->inchesPerUserUnit)
#define REDIT_LAYER_STATUS_LAYERNUM(h) ((h)->layer)

/* ---- recognition commands (members named as the journal prints them) ---- */

struct aHandleTextConvert {
    double char_alignment;
    double spacesize;
    double recogthresh;
    char** ambiguous;
    int32_t numAmbiguous;
    callbackTextString callback;
    int32_t icrflag;
    int32_t delraster;
    int32_t maxSpaces;
    int32_t minCharSize;
    int32_t maxCharSize;
    TextVerifyFunc ptrVerifyFunction;
    int32_t wordflag;
    int32_t wordlowsim;
    int32_t wordhighsim;
    WordVerifyFunc ptrWordVerifyFunction;
    int32_t touchflag;
};

struct aHandleTextTrain {
    int32_t numOrients;
    int16_t* SearchOrientations;
    int32_t numChars;
    char** SearchChars;
    TextVerifyFunc ptrVerifyFunction;
};

struct aHandleICRInit {
    uint16_t* orientations;
    int32_t numOfOrients;
};

struct aHandleICROpen {
    int32_t loadAnyFile;
    char* fileName;
    int32_t fileID;
    int32_t numOfChars;
    int32_t errorCode;
};

struct aHandleICRTrain {
    int32_t fileID;
    int32_t trainOn;
};

struct aHandleICRSave {
    char* fileName;
    int32_t fileID;
    int32_t numOfChars;
};

struct aHandleICRClose {
    int32_t fileID;
};

struct aHandleTextWordInit {
    int32_t dictCount;
    char** dictNameList;
    int32_t* errorFlagList;
    int32_t trainIndex;
    char* simFileName;
};

struct aHandleTextWordSave {
    int32_t numOfWords;
};

struct aHandleTextTouchInit {
    char* cfgFileName;
    char* refFileName;
};

/* ---- binding layouts (64-bit) ---- */

#define REDIT_PIN_SIZE(T, n) static_assert(sizeof(T) == (n), #T " size")
#define REDIT_PIN_FIELD(T, f, o) static_assert(offsetof(T, f) == (o), #T "." #f)
REDIT_PIN_SIZE(aHandleLoad, 296);
REDIT_PIN_FIELD(aHandleLoad, fileName, 0);
REDIT_PIN_FIELD(aHandleLoad, angle, 256);
REDIT_PIN_FIELD(aHandleLoad, format, 264);
REDIT_PIN_FIELD(aHandleLoad, rowDpi, 272);
REDIT_PIN_FIELD(aHandleLoad, columnDpi, 280);
REDIT_PIN_FIELD(aHandleLoad, callback, 288);
REDIT_PIN_SIZE(aHandleSave, 280);
REDIT_PIN_FIELD(aHandleSave, angle, 256);
REDIT_PIN_FIELD(aHandleSave, format, 264);
REDIT_PIN_FIELD(aHandleSave, callback, 272);
REDIT_PIN_SIZE(aHandleSaveSelection, 260);
REDIT_PIN_FIELD(aHandleSaveSelection, format, 256);
REDIT_PIN_SIZE(aHandleCut, 296);
REDIT_PIN_FIELD(aHandleCut, window, 256);
REDIT_PIN_FIELD(aHandleCut, format, 288);
REDIT_PIN_SIZE(aHandlePaste, 296);
REDIT_PIN_FIELD(aHandlePaste, insert, 256);
REDIT_PIN_FIELD(aHandlePaste, format, 272);
REDIT_PIN_FIELD(aHandlePaste, rowDpi, 280);
REDIT_PIN_FIELD(aHandlePaste, columnDpi, 288);
REDIT_PIN_SIZE(aHandleCreate, 32);
REDIT_PIN_FIELD(aHandleCreate, width, 0);
REDIT_PIN_FIELD(aHandleCreate, height, 8);
REDIT_PIN_FIELD(aHandleCreate, rowDpi, 16);
REDIT_PIN_FIELD(aHandleCreate, colDpi, 24);
REDIT_PIN_SIZE(aHandleStatus, 40);
REDIT_PIN_FIELD(aHandleStatus, width, 0);
REDIT_PIN_FIELD(aHandleStatus, height, 8);
REDIT_PIN_FIELD(aHandleStatus, rowDpi, 16);
REDIT_PIN_FIELD(aHandleStatus, columnDpi, 24);
REDIT_PIN_FIELD(aHandleStatus, format, 32);
REDIT_PIN_SIZE(aHandleBounds, 64);
REDIT_PIN_FIELD(aHandleBounds, picture, 0);
REDIT_PIN_FIELD(aHandleBounds, selection, 32);
REDIT_PIN_SIZE(aHandlereditDefaults, 16);
REDIT_PIN_FIELD(aHandlereditDefaults, rowDpi, 0);
REDIT_PIN_FIELD(aHandlereditDefaults, columnDpi, 8);
REDIT_PIN_SIZE(aHandleResetDPI, 16);
REDIT_PIN_FIELD(aHandleResetDPI, rowDpi, 0);
REDIT_PIN_FIELD(aHandleResetDPI, columnDpi, 8);
REDIT_PIN_SIZE(aHandleWindow, 32);
REDIT_PIN_SIZE(aHandleInside, 32);
REDIT_PIN_SIZE(aHandleCrossing, 32);
REDIT_PIN_SIZE(aHandlePolygon, 48);
REDIT_PIN_SIZE(aHandlePInside, 48);
REDIT_PIN_SIZE(aHandlePCrossing, 48);
REDIT_PIN_SIZE(aHandlePLine, 56);
REDIT_PIN_FIELD(aHandlePLine, width, 48);
REDIT_PIN_SIZE(aHandleLine, 72);
REDIT_PIN_FIELD(aHandleLine, found, 32);
REDIT_PIN_FIELD(aHandleLine, width, 64);
REDIT_PIN_SIZE(aHandleArc, 88);
REDIT_PIN_FIELD(aHandleArc, found, 40);
REDIT_PIN_FIELD(aHandleArc, width, 80);
REDIT_PIN_SIZE(aHandleCircle, 56);
REDIT_PIN_FIELD(aHandleCircle, found, 24);
REDIT_PIN_FIELD(aHandleCircle, width, 48);
REDIT_PIN_SIZE(aHandleObject, 16);
REDIT_PIN_SIZE(aHandlePoint, 24);
REDIT_PIN_FIELD(aHandlePoint, width, 16);
REDIT_PIN_SIZE(aHandleSpeckle, 24);
REDIT_PIN_FIELD(aHandleSpeckle, height, 0);
REDIT_PIN_FIELD(aHandleSpeckle, width, 8);
REDIT_PIN_FIELD(aHandleSpeckle, mode, 16);
REDIT_PIN_SIZE(aHandleTextLine, 40);
REDIT_PIN_FIELD(aHandleTextLine, CharSizeMin, 32);
REDIT_PIN_FIELD(aHandleTextLine, CharSizeMax, 36);
REDIT_PIN_SIZE(aHandleTextWindow, 40);
REDIT_PIN_FIELD(aHandleTextWindow, CharSizeMin, 32);
REDIT_PIN_FIELD(aHandleTextWindow, CharSizeMax, 36);
REDIT_PIN_SIZE(aHandleRasterize, 4);
REDIT_PIN_SIZE(aHandleSnap, 64);
REDIT_PIN_FIELD(aHandleSnap, mode, 16);
REDIT_PIN_FIELD(aHandleSnap, aperture, 24);
REDIT_PIN_FIELD(aHandleSnap, tolerance, 32);
REDIT_PIN_FIELD(aHandleSnap, offset, 40);
REDIT_PIN_FIELD(aHandleSnap, type, 56);
REDIT_PIN_SIZE(aHandleMove, 40);
REDIT_PIN_FIELD(aHandleMove, point2, 16);
REDIT_PIN_FIELD(aHandleMove, preserve, 32);
REDIT_PIN_SIZE(aHandleCopy, 32);
REDIT_PIN_FIELD(aHandleCopy, point2, 16);
REDIT_PIN_SIZE(aHandleRotate, 32);
REDIT_PIN_FIELD(aHandleRotate, point, 8);
REDIT_PIN_FIELD(aHandleRotate, preserve, 24);
REDIT_PIN_SIZE(aHandleScale, 40);
REDIT_PIN_FIELD(aHandleScale, pixel, 8);
REDIT_PIN_FIELD(aHandleScale, point, 16);
REDIT_PIN_FIELD(aHandleScale, preserve, 32);
REDIT_PIN_SIZE(aHandleMirror, 32);
REDIT_PIN_FIELD(aHandleMirror, point, 8);
REDIT_PIN_FIELD(aHandleMirror, preserve, 24);
REDIT_PIN_SIZE(aHandleDeskew, 24);
REDIT_PIN_FIELD(aHandleDeskew, point, 8);
REDIT_PIN_SIZE(aHandleRectArray, 24);
REDIT_PIN_FIELD(aHandleRectArray, nrows, 4);
REDIT_PIN_FIELD(aHandleRectArray, xtran, 8);
REDIT_PIN_FIELD(aHandleRectArray, ytran, 16);
REDIT_PIN_SIZE(aHandlePolarArray, 56);
REDIT_PIN_FIELD(aHandlePolarArray, basePoint, 8);
REDIT_PIN_FIELD(aHandlePolarArray, dataPoint, 24);
REDIT_PIN_FIELD(aHandlePolarArray, angle, 40);
REDIT_PIN_FIELD(aHandlePolarArray, rotate, 48);
REDIT_PIN_SIZE(aHandleSSelection, 88);
REDIT_PIN_FIELD(aHandleSSelection, scanline, 32);
REDIT_PIN_FIELD(aHandleSSelection, pixel, 40);
REDIT_PIN_FIELD(aHandleSSelection, rowDpi, 48);
REDIT_PIN_FIELD(aHandleSSelection, colDpi, 56);
REDIT_PIN_FIELD(aHandleSSelection, nrows, 64);
REDIT_PIN_FIELD(aHandleSSelection, ncols, 68);
REDIT_PIN_FIELD(aHandleSSelection, fit, 72);
REDIT_PIN_FIELD(aHandleSSelection, angle, 80);
REDIT_PIN_SIZE(aHandleCrop, 32);
REDIT_PIN_SIZE(aHandleFlip, 4);
REDIT_PIN_SIZE(aHandleResize, 32);
REDIT_PIN_FIELD(aHandleResize, height, 8);
REDIT_PIN_FIELD(aHandleResize, origin, 16);
REDIT_PIN_SIZE(aHandleTurn, 8);
REDIT_PIN_SIZE(aHandleCanvas, 16);
REDIT_PIN_FIELD(aHandleCanvas, height, 8);
REDIT_PIN_SIZE(aHandleRotateAll, 24);
REDIT_PIN_FIELD(aHandleRotateAll, point, 8);
REDIT_PIN_SIZE(aHandleConvert, 112);
REDIT_PIN_FIELD(aHandleConvert, orthoUseWidth, 8);
REDIT_PIN_FIELD(aHandleConvert, gridTolerance, 16);
REDIT_PIN_FIELD(aHandleConvert, gridUseWidth, 24);
REDIT_PIN_FIELD(aHandleConvert, composedSegments, 28);
REDIT_PIN_FIELD(aHandleConvert, function, 32);
REDIT_PIN_FIELD(aHandleConvert, promoteAlignments, 40);
REDIT_PIN_FIELD(aHandleConvert, recogOption, 44);
REDIT_PIN_FIELD(aHandleConvert, desegOptionB, 48);
REDIT_PIN_FIELD(aHandleConvert, desegOptionA, 52);
REDIT_PIN_FIELD(aHandleConvert, erase, 56);
REDIT_PIN_FIELD(aHandleConvert, promoteValue, 60);
REDIT_PIN_FIELD(aHandleConvert, rectifyInfo, 64);
REDIT_PIN_SIZE(aHandleContour, 64);
REDIT_PIN_FIELD(aHandleContour, settings, 8);
REDIT_PIN_FIELD(aHandleContour, smoothing, 16);
REDIT_PIN_FIELD(aHandleContour, textOption, 24);
REDIT_PIN_FIELD(aHandleContour, composeSegments, 32);
REDIT_PIN_FIELD(aHandleContour, layerFill, 36);
REDIT_PIN_FIELD(aHandleContour, textString, 40);
REDIT_PIN_FIELD(aHandleContour, function, 48);
REDIT_PIN_FIELD(aHandleContour, erase, 56);
REDIT_PIN_FIELD(aHandleContour, target, 60);
REDIT_PIN_SIZE(aHandleEdge, 16);
REDIT_PIN_FIELD(aHandleEdge, convert, 8);
REDIT_PIN_SIZE(aHandleRowBits, 16);
REDIT_PIN_FIELD(aHandleRowBits, words, 8);
REDIT_PIN_SIZE(reditWarp, 24);
REDIT_PIN_FIELD(reditWarp, numberOfPoints, 4);
REDIT_PIN_FIELD(reditWarp, sourcePoints, 8);
REDIT_PIN_FIELD(reditWarp, destPoints, 16);
REDIT_PIN_SIZE(reditClean, 4);
REDIT_PIN_SIZE(aHandleAutoDeskew, 8);
REDIT_PIN_SIZE(aHandleFunction, 64);
REDIT_PIN_FIELD(aHandleFunction, span, 0);
REDIT_PIN_FIELD(aHandleFunction, init, 8);
REDIT_PIN_FIELD(aHandleFunction, term, 16);
REDIT_PIN_FIELD(aHandleFunction, slineFunc, 24);
REDIT_PIN_FIELD(aHandleFunction, bitmapFunc, 32);
REDIT_PIN_FIELD(aHandleFunction, slineBuffer, 40);
REDIT_PIN_FIELD(aHandleFunction, bitmapBuffer, 48);
REDIT_PIN_FIELD(aHandleFunction, context, 56);
REDIT_PIN_SIZE(aHandleColor, 24);
REDIT_PIN_FIELD(aHandleColor, bg, 4);
REDIT_PIN_FIELD(aHandleColor, hl, 8);
REDIT_PIN_FIELD(aHandleColor, function, 16);
REDIT_PIN_SIZE(aHandleZoom, 48);
REDIT_PIN_FIELD(aHandleZoom, canvasRows, 32);
REDIT_PIN_FIELD(aHandleZoom, canvasCols, 36);
REDIT_PIN_FIELD(aHandleZoom, canvasOffsX, 40);
REDIT_PIN_FIELD(aHandleZoom, canvasOffsY, 44);
REDIT_PIN_SIZE(aHandleZoomSelection, 24);
REDIT_PIN_FIELD(aHandleZoomSelection, columnDpi, 8);
REDIT_PIN_FIELD(aHandleZoomSelection, function, 16);
REDIT_PIN_SIZE(aHandleCurRastLayer, 4);
REDIT_PIN_SIZE(aHandleLayerVisible, 8);
REDIT_PIN_FIELD(aHandleLayerVisible, layer, 4);
REDIT_PIN_SIZE(aHandleLayerColor, 12);
REDIT_PIN_FIELD(aHandleLayerColor, hilite, 4);
REDIT_PIN_FIELD(aHandleLayerColor, layer, 8);
REDIT_PIN_SIZE(aHandleLayerInsert, 32);
REDIT_PIN_FIELD(aHandleLayerInsert, units, 8);
REDIT_PIN_FIELD(aHandleLayerInsert, origin, 16);
REDIT_PIN_SIZE(aHandleLayerZoom, 56);
REDIT_PIN_FIELD(aHandleLayerZoom, canvasRows, 32);
REDIT_PIN_FIELD(aHandleLayerZoom, canvasCols, 36);
REDIT_PIN_FIELD(aHandleLayerZoom, canvasOffsX, 40);
REDIT_PIN_FIELD(aHandleLayerZoom, canvasOffsY, 44);
REDIT_PIN_FIELD(aHandleLayerZoom, layer, 48);
REDIT_PIN_SIZE(aHandleLayerStatus, 64);
REDIT_PIN_FIELD(aHandleLayerStatus, imageHeight, 8);
REDIT_PIN_FIELD(aHandleLayerStatus, imageRowDpi, 16);
REDIT_PIN_FIELD(aHandleLayerStatus, imageColumnDpi, 24);
REDIT_PIN_FIELD(aHandleLayerStatus, worldInsertX, 32);
REDIT_PIN_FIELD(aHandleLayerStatus, worldInsertY, 40);
REDIT_PIN_FIELD(aHandleLayerStatus, inchesPerUserUnit, 48);
REDIT_PIN_FIELD(aHandleLayerStatus, layer, 56);
REDIT_PIN_SIZE(aHandleTextConvert, 112);
REDIT_PIN_FIELD(aHandleTextConvert, spacesize, 8);
REDIT_PIN_FIELD(aHandleTextConvert, recogthresh, 16);
REDIT_PIN_FIELD(aHandleTextConvert, ambiguous, 24);
REDIT_PIN_FIELD(aHandleTextConvert, numAmbiguous, 32);
REDIT_PIN_FIELD(aHandleTextConvert, callback, 40);
REDIT_PIN_FIELD(aHandleTextConvert, icrflag, 48);
REDIT_PIN_FIELD(aHandleTextConvert, delraster, 52);
REDIT_PIN_FIELD(aHandleTextConvert, maxSpaces, 56);
REDIT_PIN_FIELD(aHandleTextConvert, minCharSize, 60);
REDIT_PIN_FIELD(aHandleTextConvert, maxCharSize, 64);
REDIT_PIN_FIELD(aHandleTextConvert, ptrVerifyFunction, 72);
REDIT_PIN_FIELD(aHandleTextConvert, wordflag, 80);
REDIT_PIN_FIELD(aHandleTextConvert, wordlowsim, 84);
REDIT_PIN_FIELD(aHandleTextConvert, wordhighsim, 88);
REDIT_PIN_FIELD(aHandleTextConvert, ptrWordVerifyFunction, 96);
REDIT_PIN_FIELD(aHandleTextConvert, touchflag, 104);
REDIT_PIN_SIZE(aHandleTextTrain, 40);
REDIT_PIN_FIELD(aHandleTextTrain, SearchOrientations, 8);
REDIT_PIN_FIELD(aHandleTextTrain, numChars, 16);
REDIT_PIN_FIELD(aHandleTextTrain, SearchChars, 24);
REDIT_PIN_FIELD(aHandleTextTrain, ptrVerifyFunction, 32);
REDIT_PIN_SIZE(aHandleICRInit, 16);
REDIT_PIN_FIELD(aHandleICRInit, numOfOrients, 8);
REDIT_PIN_SIZE(aHandleICROpen, 32);
REDIT_PIN_FIELD(aHandleICROpen, fileName, 8);
REDIT_PIN_FIELD(aHandleICROpen, fileID, 16);
REDIT_PIN_FIELD(aHandleICROpen, numOfChars, 20);
REDIT_PIN_FIELD(aHandleICROpen, errorCode, 24);
REDIT_PIN_SIZE(aHandleICRTrain, 8);
REDIT_PIN_FIELD(aHandleICRTrain, trainOn, 4);
REDIT_PIN_SIZE(aHandleICRSave, 16);
REDIT_PIN_FIELD(aHandleICRSave, fileID, 8);
REDIT_PIN_FIELD(aHandleICRSave, numOfChars, 12);
REDIT_PIN_SIZE(aHandleICRClose, 4);
REDIT_PIN_SIZE(aHandleTextWordInit, 40);
REDIT_PIN_FIELD(aHandleTextWordInit, dictNameList, 8);
REDIT_PIN_FIELD(aHandleTextWordInit, errorFlagList, 16);
REDIT_PIN_FIELD(aHandleTextWordInit, trainIndex, 24);
REDIT_PIN_FIELD(aHandleTextWordInit, simFileName, 32);
REDIT_PIN_SIZE(aHandleTextWordSave, 4);
REDIT_PIN_SIZE(aHandleTextTouchInit, 16);
REDIT_PIN_FIELD(aHandleTextTouchInit, refFileName, 8);
#undef REDIT_PIN_SIZE
#undef REDIT_PIN_FIELD

/* ---- entry points ---- */

int32_t RasterEdit(int32_t command, void* handle);

/* Gives up every picture, layer and buffer and returns the engine to its state at load (the
 * plug-in's unload; tests use it between cases); the hooks it lent go too, and the next call
 * lends them again (reditsvc.h). */
void RasterEditUnload(void);

/* ---- services called directly, not through RasterEdit ---- */

/* ORs the picture of source layer s into that of destination layer d (the image bridge, when
 * several layers go into one image).  0 merged, or nothing to do when the two layers' canvases
 * or DPIs differ; 20 when either layer has no record or no picture; 27 when the OR fails. */
int32_t MergeRasterLayer(int32_t d, int32_t s);
/* Writes the picture to the named file as CALS Type I (the cleaning library's image dump).
 * 1 written; 0 for an empty name or when the file cannot be written (nothing is left then). */
int32_t WriteCalsImage(TPicture* picture, const char* name);

#endif
