/*
 * facade.h - the named wrappers through which the plug-in drives the raster edit engine.
 *
 * Each wrapper fills the handle record of its operation on the stack, calls RasterEdit and
 * passes the result on: 0, or the number of a message of the main prompt table that the
 * caller hands to ReportRasterEditError.  Wrappers that chain operations stop at the first
 * non-zero result, except SetRasterEditFunctions and InstallSpanRelays, which run their three
 * steps and answer the last.  Two relays hand the engine's span drawing and colour changes
 * to plain function pointers.
 */
#ifndef ZELRAST_BRIDGE_FACADE_H
#define ZELRAST_BRIDGE_FACADE_H

#include "bridge/bridge.h"
#include "redit.h"

#include <cstdint>

// Wrappers of one operation (the public ones are in bridge/bridge.h).
int ResetRasterDpi(double first, double second);
// The engine's save record for a path, filled here and nowhere else.  A path the record's name
// field cannot hold (REDIT_NAME_SIZE - 1 bytes) is refused with the path-too-long message and
// the answer false: cut, it would be written under another file's name.  The ANSI form takes a
// null path as an empty name; the wide form refuses a null path or one that does not convert.
bool FillSaveRecord(aHandleSave& save, const char* path, int32_t format, double angle,
                    rioAppendFunc callback = nullptr);
bool FillSaveRecord(aHandleSave& save, const wchar_t* path, int32_t format, double angle,
                    rioAppendFunc callback = nullptr);
int SaveRasterTiff(const char* path);
int SaveRasterCals(const char* path);
int DrawRasterLine(double x1, double y1, double x2, double y2, int32_t width);

// Chained wrappers.
int InstallSpanRelays(int32_t layer);
int InstallSpanRelaysForConversion(int32_t layer);
void SetRelayTargets(void (*colour)(int32_t, int32_t), void (*span)(int32_t, int32_t, int32_t));
int ColorChangeRelay(int32_t a, int32_t b);
void DisplayRelay(int32_t firstColumn, int32_t lastColumn, int32_t row);
// Shrinks one side of the box (width x height) to the current picture's ratio, rounding.
void FitBoxToImageAspect(int32_t ignored, int32_t* width, int32_t* height);
int RedrawRasterLayer(int32_t layer);
int RasterBoundsNotEmptyExtents(GeoExtents* extents);
int LoadRasterIntoLayer(const char* path);
int ResetDpiIfUnset();
int DrawRasterRunWidth(int32_t row, int32_t x1, int32_t x2, int32_t width);
int DrawRasterRunTraced(int32_t row, int32_t x1, int32_t x2);

// Kept without a caller.
int EraseWholePicture();
int GetRasterLayerNumber(int32_t* layer);
int InstallSpanRelaysAndRedraw(int32_t layer);
int DrawPackedRow(int32_t row, int32_t width, const uint8_t* bits);
int ZoomWindow(int32_t layer, double x0, double y0, double x1, double y1, int32_t rows,
               int32_t columns);
int ZoomWindowRedraw(int32_t layer, double x0, double y0, double x1, double y1, int32_t rows,
                     int32_t columns, int installRelays);
int ZoomWindowHighlight(int32_t layer, double x0, double y0, double x1, double y1, int32_t rows,
                        int32_t columns);
int ZoomWindowForeground(int32_t layer, double x0, double y0, double x1, double y1, int32_t rows,
                         int32_t columns);

// The same window given as its lower corner and its size in pixels.
struct ZoomSize {
    double width;
    double height;
};
int ZoomWindow(int32_t layer, const GeoPoint& corner, const ZoomSize& size, int32_t rows,
               int32_t columns);
int ZoomWindowRedraw(int32_t layer, const GeoPoint& corner, const ZoomSize& size, int32_t rows,
                     int32_t columns, int installRelays);
int ZoomWindowHighlight(int32_t layer, const GeoPoint& corner, const ZoomSize& size, int32_t rows,
                        int32_t columns);
int ZoomWindowForeground(int32_t layer, const GeoPoint& corner, const ZoomSize& size, int32_t rows,
                         int32_t columns);

#endif
