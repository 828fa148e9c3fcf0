/*
 * facade.cpp - the engine facade: named wrappers over RasterEdit and the two relays.
 *
 *   BeginRasterize, EndRasterize, ClearRasterEditFunctions, PutRasterRow, ForegroundRedraw,
 *   HighlightRedraw, CloseRaster, SetRasterLayerVisible, ResetRasterDpi, SaveRasterFile,
 *   FillSaveRecord, SaveRasterTiff, SaveRasterCals, DrawRasterLine, CutImageToPasteBuffer,
 *   MergeRasterLayers,
 *   SetRasterEditFunctions, InstallSpanRelays, InstallSpanRelaysForConversion,
 *   SetRelayTargets, ColorChangeRelay, DisplayRelay, FitBoxToImageAspect, ZoomRasterLayer,
 *   RedrawRasterLayer, RasterBoundsNotEmpty, RasterBoundsNotEmptyExtents, CreateRasterCanvas,
 *   LoadRasterIntoLayer, ResetDpiIfUnset, DrawRasterRun, DrawRasterRunWidth,
 *   DrawRasterRunTraced, EraseWholePicture, GetRasterLayerNumber, InstallSpanRelaysAndRedraw,
 *   DrawPackedRow, ZoomWindow, ZoomWindowRedraw, ZoomWindowHighlight, ZoomWindowForeground
 *   (each with the window as four numbers or as a corner and a size)
 *
 * Every record is zeroed before its fields are filled, so the engine never reads stack
 * garbage in a field a wrapper leaves alone.  The canvas of a layer always follows the
 * picture: rows from its height, columns from its width.
 */
#include "bridgework.h"
#include "facade.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "heap/privheap.h"
#include "zced.h"
#include "reditclient.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr const char* kPasteBufferName = "PasteBuffer";

// The picture's size, zero without a picture.
aHandleStatus pictureStatus() {
    aHandleStatus status = {};
    reditCall<REDIT_STATUS>(status);
    return status;
}

// An ANSI path into a name field of a record, cut to the field.
void copyName(char (&field)[REDIT_NAME_SIZE], const char* path) {
    if (!path) path = "";
    strncpy(field, path, REDIT_NAME_SIZE - 1);
    field[REDIT_NAME_SIZE - 1] = '\0';
}

int layerZoom(int32_t layer, GeoExtents viewport, int32_t rows, int32_t columns, int32_t offsetX,
              int32_t offsetY) {
    aHandleLayerZoom zoom = {};
    zoom.viewport = viewport;
    zoom.canvasRows = rows;
    zoom.canvasCols = columns;
    zoom.canvasOffsX = offsetX;
    zoom.canvasOffsY = offsetY;
    zoom.layer = layer;
    return reditCall<REDIT_LAYER_ZOOM>(zoom);
}

// The whole picture (0, 0)-(W, H) onto a canvas of its own size.
int zoomWholePicture(int32_t layer, double width, double height) {
    return layerZoom(layer, GeoExtents{0, 0, width, height}, (int32_t)height, (int32_t)width, 0, 0);
}

int setColourByLayer(int32_t layer) {
    aHandleLayerColor colour = {};
    colour.colour = 0;
    colour.hilite = 1;
    colour.layer = layer;
    return reditCall<REDIT_SET_COLOR_BY_LAYER>(colour);
}

int setColours(setColorFunc function) {
    aHandleColor colour = {};
    colour.fg = 0;
    colour.bg = 2;
    colour.hl = 1;
    colour.function = function;
    return reditCall<REDIT_COLOR>(colour);
}

int setInsertByLayer(int32_t layer) {
    aHandleLayerInsert insert = {};
    insert.layer = layer;
    insert.units = 0;
    insert.origin = GeoPoint{0, 0};
    return reditCall<REDIT_SET_INSERT_BY_LAYER>(insert);
}

int setDefaults(double dpi) {
    aHandlereditDefaults defaults = {};
    defaults.rowDpi = dpi;
    defaults.columnDpi = dpi;
    return reditCall<REDIT_SET_DEFAULTS>(defaults);
}

int setCurrentLayer(int32_t layer) {
    aHandleCurRastLayer current = {};
    current.layer = layer;
    return reditCall<REDIT_SET_CUR_RAST_LAYER>(current);
}

int save(const char* path, int32_t format, double angle) {
    aHandleSave handle;
    if (!FillSaveRecord(handle, path, format, angle)) return REDIT_RES_BAD_VALUE;
    return reditCall<REDIT_SAVE>(handle);
}

void sayPathTooLong(const wchar_t* path) {
    zcutPrintf(GetPrompt(kPromptPathTooLong), path ? path : L"");
}

// The record for the ANSI path, the path shown as `shown` when it is refused.
bool fillSave(aHandleSave& save, const char* path, const wchar_t* shown, int32_t format,
              double angle, rioAppendFunc callback) {
    memset(&save, 0, sizeof save);
    if (!path) path = "";
    size_t length = strlen(path);
    if (length >= sizeof save.fileName) {
        if (shown) {
            sayPathTooLong(shown);
        } else {
            wchar_t* wide = AnsiToWideAlloc(path);
            sayPathTooLong(wide);
            memFree(wide);
        }
        return false;
    }
    memcpy(save.fileName, path, length + 1);
    save.format = format;
    save.angle = angle;
    save.callback = callback;
    return true;
}

// The window raised to the picture's origin and lowered to its size, mapped onto the canvas.
int zoomClippedWindow(int32_t layer, double x0, double y0, double x1, double y1, int32_t rows,
                      int32_t columns) {
    aHandleStatus status = pictureStatus();
    GeoExtents window = {std::fmax(x0, 0), std::fmax(y0, 0), std::fmin(x1, status.width),
                         std::fmin(y1, status.height)};
    return layerZoom(layer, window, rows, columns, 0, 0);
}

// trunc(v + 0.5) held inside int32: a picture of an extreme ratio cannot overflow the box.
int32_t roundedSide(double v) {
    double t = std::trunc(v + 0.5);
    if (t >= 2147483647.0) return 2147483647;
    if (t <= -2147483648.0) return INT32_MIN;
    return (int32_t)t;
}

} // namespace

int BeginRasterize() {
    aHandleRasterize handle = {};
    handle.ink = 1;
    return reditCall<REDIT_BEGIN_RASTERIZE>(handle);
}

int EndRasterize() {
    return reditCall<REDIT_END_RASTERIZE>();
}

int ClearRasterEditFunctions() {
    aHandleFunction functions = {};
    return reditCall<REDIT_FUNCTION>(functions);
}

int PutRasterRow(int32_t row, uint8_t* words) {
    aHandleRowBits handle = {};
    handle.row = row;
    handle.words = reinterpret_cast<uint32_t*>(words);
    return reditCall<REDIT_WRITE_ROW_BITS>(handle);
}

int ForegroundRedraw() {
    return reditCall<REDIT_FOREGROUND_REDRAW>();
}

int HighlightRedraw() {
    return reditCall<REDIT_HIGHLIGHT_REDRAW>();
}

int CloseRaster() {
    return reditCall<REDIT_CLOSE>();
}

int SetRasterLayerVisible(int32_t layer, int32_t value) {
    aHandleLayerVisible handle = {};
    handle.value = value;
    handle.layer = layer;
    return reditCall<REDIT_SET_LAYER_VISIBLE>(handle);
}

int ResetRasterDpi(double first, double second) {
    aHandleResetDPI handle = {};
    handle.rowDpi = first;
    handle.columnDpi = second;
    return reditCall<REDIT_RESET_DPI>(handle);
}

bool FillSaveRecord(aHandleSave& save, const char* path, int32_t format, double angle,
                    rioAppendFunc callback) {
    return fillSave(save, path, nullptr, format, angle, callback);
}

bool FillSaveRecord(aHandleSave& save, const wchar_t* path, int32_t format, double angle,
                    rioAppendFunc callback) {
    memset(&save, 0, sizeof save);
    char* ansi = path ? WideToAnsiAlloc(path) : nullptr;
    if (!ansi) {
        PrintLastSystemError();
        sayPathTooLong(path);
        return false;
    }
    bool filled = fillSave(save, ansi, path, format, angle, callback);
    memFree(ansi);
    return filled;
}

int SaveRasterFile(const char* path, int32_t format, double angle) {
    return save(path, format, angle);
}

int SaveRasterTiff(const char* path) {
    return save(path, RIO_FMT_TIFF, 0);
}

int SaveRasterCals(const char* path) {
    return save(path, RIO_FMT_CALS, 0);
}

int DrawRasterLine(double x1, double y1, double x2, double y2, int32_t width) {
    aHandleLine handle = {};
    handle.source = GeoLine{x1, y1, x2, y2};
    handle.width = width;
    return reditCall<REDIT_LINE>(handle);
}

int CutImageToPasteBuffer() {
    aHandleStatus status = pictureStatus();
    aHandleCut cut;
    memset(&cut, 0, sizeof cut);
    copyName(cut.fileName, kPasteBufferName);
    cut.window = GeoExtents{0, 0, status.width, status.height};
    cut.format = RIO_FMT_TIFF;
    return reditCall<REDIT_CUT>(cut);
}

int MergeRasterLayers(int32_t a, int32_t b) {
    return MergeRasterLayer(a, b);
}

/* Installs the row callbacks, the colour callback and the layer's colours; the first two
 * results are not looked at, the third is the answer. */
int SetRasterEditFunctions(int32_t layer, sline* buffer, void* context, setColorFunc colour,
                           DispInitFunc init, SlineFunc rows, DispTermFunc term) {
    aHandleFunction functions = {};
    functions.init = init;
    functions.term = term;
    functions.slineFunc = rows;
    functions.slineBuffer = buffer;
    functions.context = context;
    reditCall<REDIT_FUNCTION>(functions);
    setColours(colour);
    return setColourByLayer(layer);
}

/* The same three steps with the span relay alone: the engine then hands every rendered span
 * to DisplayRelay instead of run lists, and colour changes to ColorChangeRelay. */
int InstallSpanRelays(int32_t layer) {
    aHandleFunction functions = {};
    functions.span = DisplayRelay;
    reditCall<REDIT_FUNCTION>(functions);
    setColours(ColorChangeRelay);
    return setColourByLayer(layer);
}

int InstallSpanRelaysForConversion(int32_t layer) {
    return InstallSpanRelays(layer);
}

void SetRelayTargets(void (*colour)(int32_t, int32_t), void (*span)(int32_t, int32_t, int32_t)) {
    bridgeWork().colorRelayTarget = colour;
    bridgeWork().spanRelayTarget = span;
}

int ColorChangeRelay(int32_t a, int32_t b) {
    if (bridgeWork().colorRelayTarget) bridgeWork().colorRelayTarget(a, b);
    return 0;
}

void DisplayRelay(int32_t firstColumn, int32_t lastColumn, int32_t row) {
    if (bridgeWork().spanRelayTarget) bridgeWork().spanRelayTarget(firstColumn, lastColumn, row);
}

/* Keeps the box's width and shrinks its height when the picture is wider than the box, else
 * keeps the height and sets the width; needs a current picture (a zero side of the picture
 * or of the box leaves the box as it is). */
void FitBoxToImageAspect(int32_t, int32_t* width, int32_t* height) {
    aHandleStatus status = pictureStatus();
    if (!width || !height || status.width <= 0 || status.height <= 0 || *height == 0) return;
    double r = status.width / status.height;
    double c = (double)*width / (double)*height;
    if (r == c) return;
    if (r > c)
        *height = roundedSide(*width / r);
    else
        *width = roundedSide(r * *height);
}

/* The inclusive pixel window (0, 0)-(W - 1, H - 1) onto the caller's canvas. */
int ZoomRasterLayer(int32_t layer, int32_t columns, int32_t rows, int32_t offsetX,
                    int32_t offsetY) {
    aHandleStatus status = pictureStatus();
    return layerZoom(layer, GeoExtents{0, 0, status.width - 1, status.height - 1}, rows, columns,
                     offsetX, offsetY);
}

/* Draws the whole layer through the installed callbacks; answers REDIT_BOUNDS's result. */
int RedrawRasterLayer(int32_t layer) {
    aHandleStatus status = pictureStatus();
    zoomWholePicture(layer, status.width, status.height);
    reditCall<REDIT_REDRAW>();
    aHandleBounds bounds = {};
    return reditCall<REDIT_BOUNDS>(bounds);
}

/* The engine puts the bounds of the selection in the selection extents (after REDIT_ALL the
 * union with the picture); those are what "not empty" is about. */
int RasterBoundsNotEmptyExtents(GeoExtents* extents) {
    aHandleBounds bounds = {};
    reditCall<REDIT_BOUNDS>(bounds);
    if (extents) *extents = bounds.selection;
    return bounds.selection.xmax != bounds.selection.xmin ? 1 : 0;
}

int RasterBoundsNotEmpty() {
    return RasterBoundsNotEmptyExtents(nullptr);
}

/* A blank picture of width x height on layer `layer`, visible, in the standard colours, with
 * its canvas; the first non-zero result ends the chain. */
int CreateRasterCanvas(int32_t layer, double width, double height, double rowDpi,
                       double columnDpi) {
    int rc = setColours(nullptr);
    if (rc == 0) rc = setDefaults(200);
    if (rc == 0) rc = setCurrentLayer(layer);
    if (rc == 0) {
        aHandleCreate create = {};
        create.width = width;
        create.height = height;
        create.rowDpi = rowDpi;
        create.colDpi = columnDpi;
        rc = reditCall<REDIT_CREATE>(create);
    }
    if (rc == 0) rc = SetRasterLayerVisible(layer, 1);
    if (rc == 0) rc = setColourByLayer(layer);
    if (rc == 0) rc = setInsertByLayer(layer);
    if (rc == 0) rc = zoomWholePicture(layer, width, height);
    return rc;
}

/* A file into layer 0, hidden, at the file's resolution (300 dpi where it gives none); a load
 * that answers REDIT_RES_LOADED_ERROR (loaded, with an error recorded) counts as loaded. */
int LoadRasterIntoLayer(const char* path) {
    int rc = setDefaults(300);
    if (rc == 0) rc = setCurrentLayer(0);
    if (rc == 0) {
        aHandleLoad load;
        memset(&load, 0, sizeof load);
        copyName(load.fileName, path);
        rc = reditCall<REDIT_LOAD>(load);
        if (rc == REDIT_RES_LOADED_ERROR) rc = 0;
    }
    if (rc == 0) rc = SetRasterLayerVisible(0, 0);
    if (rc == 0) rc = setColourByLayer(0);
    if (rc == 0) rc = setInsertByLayer(0);
    if (rc == 0) {
        aHandleStatus status = {};
        rc = reditCall<REDIT_STATUS>(status);
        if (rc == 0) rc = zoomWholePicture(0, status.width, status.height);
    }
    return rc;
}

int ResetDpiIfUnset() {
    aHandleStatus status = pictureStatus();
    if (status.rowDpi > 10) return 0;
    return ResetRasterDpi(300, 300);
}

int DrawRasterRun(int32_t row, int32_t x1, int32_t x2) {
    DrawRasterLine(x1, row, x2, row, 1);
    return 1;
}

int DrawRasterRunWidth(int32_t row, int32_t x1, int32_t x2, int32_t width) {
    DrawRasterLine(x1, row, x2, row, width);
    return 1;
}

int DrawRasterRunTraced(int32_t row, int32_t x1, int32_t x2) {
    if (bridgeWork().tracedRuns < 500) {
        bridgeWork().tracedRuns++;
        zcutPrintf(L"Row: %d,  %d - %d  \n", row, x1, x2);
    }
    DrawRasterLine(x1, row, x2, row, 1);
    return 1;
}

int EraseWholePicture() {
    reditCall<REDIT_PICK_CUT>();
    reditCall<REDIT_ALL>();
    return reditCall<REDIT_ERASE>();
}

int GetRasterLayerNumber(int32_t* layer) {
    if (!layer) return 0;
    *layer = -1;
    aHandleLayerStatus status = {};
    int rc = reditCall<REDIT_LAYER_STATUS>(status);
    *layer = status.layer;
    return rc;
}

int InstallSpanRelaysAndRedraw(int32_t layer) {
    InstallSpanRelays(layer);
    return RedrawRasterLayer(layer);
}

/* Every run of set bits of the (width + 7) / 8 bytes, most significant bit first, drawn as a
 * line one pixel wide with an inclusive last column; bits beyond width are not looked at. */
int DrawPackedRow(int32_t row, int32_t width, const uint8_t* bits) {
    if (!bits || width <= 0) return 1;
    int32_t start = -1;
    for (int32_t x = 0; x <= width; x++) {
        bool set = x < width && (bits[x / 8] & (0x80 >> (x % 8))) != 0;
        if (set && start < 0) start = x;
        if (!set && start >= 0) {
            DrawRasterLine(start, row, x - 1, row, 1);
            start = -1;
        }
    }
    return 1;
}

int ZoomWindow(int32_t layer, double x0, double y0, double x1, double y1, int32_t rows,
               int32_t columns) {
    return zoomClippedWindow(layer, x0, y0, x1, y1, rows, columns);
}

int ZoomWindowRedraw(int32_t layer, double x0, double y0, double x1, double y1, int32_t rows,
                     int32_t columns, int installRelays) {
    if (installRelays) InstallSpanRelays(layer);
    int rc = zoomClippedWindow(layer, x0, y0, x1, y1, rows, columns);
    return rc ? rc : reditCall<REDIT_REDRAW>();
}

int ZoomWindowHighlight(int32_t layer, double x0, double y0, double x1, double y1, int32_t rows,
                        int32_t columns) {
    int rc = zoomClippedWindow(layer, x0, y0, x1, y1, rows, columns);
    return rc ? rc : reditCall<REDIT_HIGHLIGHT_REDRAW>();
}

int ZoomWindowForeground(int32_t layer, double x0, double y0, double x1, double y1, int32_t rows,
                         int32_t columns) {
    int rc = zoomClippedWindow(layer, x0, y0, x1, y1, rows, columns);
    return rc ? rc : reditCall<REDIT_FOREGROUND_REDRAW>();
}

int ZoomWindow(int32_t layer, const GeoPoint& corner, const ZoomSize& size, int32_t rows,
               int32_t columns) {
    return ZoomWindow(layer, corner.x, corner.y, corner.x + size.width, corner.y + size.height,
                      rows, columns);
}

int ZoomWindowRedraw(int32_t layer, const GeoPoint& corner, const ZoomSize& size, int32_t rows,
                     int32_t columns, int installRelays) {
    return ZoomWindowRedraw(layer, corner.x, corner.y, corner.x + size.width,
                            corner.y + size.height, rows, columns, installRelays);
}

int ZoomWindowHighlight(int32_t layer, const GeoPoint& corner, const ZoomSize& size, int32_t rows,
                        int32_t columns) {
    return ZoomWindowHighlight(layer, corner.x, corner.y, corner.x + size.width,
                               corner.y + size.height, rows, columns);
}

int ZoomWindowForeground(int32_t layer, const GeoPoint& corner, const ZoomSize& size, int32_t rows,
                         int32_t columns) {
    return ZoomWindowForeground(layer, corner.x, corner.y, corner.x + size.width,
                                corner.y + size.height, rows, columns);
}
