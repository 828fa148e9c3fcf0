/*
 * tpxform.h - picture geometry: mirrors and quarter turns, translation and crop, scaling,
 * rendering a window onto a canvas, rotation by any angle and shear.
 *
 * Sense of turning: the picture routines (Rotate90TPicture, RotateTPicture, ...) turn
 * clockwise as seen with row 0 at the top; the rast entries take the drawing's sense
 * (counter-clockwise on the page) and negate the angle first.  Angles are radians.
 *
 * Tile margin: pixels of the last tile column and row beyond the picture's size carry no
 * meaning.  Every operation here that could bring them into view (the whole-tile mirrors and
 * turns, moves toward the origin, the crop) clears them first, so what comes into view is
 * white.  Clearing can need a tile for a black edge slot; such an operation reserves all the
 * tiles it needs before it changes anything, so it fails with the picture as it was.
 *
 * Ownership: "keep" (or "copy") 0 hands the picture to the call, non-zero leaves it with the
 * caller untouched.  Where a keep-0 call can fail either before or after it consumed its input,
 * the optional out-flag inputFreed tells which: 1 when the input picture no longer exists,
 * 0 when it is still the caller's (or is the result itself).
 */
#ifndef ZELRAST_PIXMILL_TPXFORM_H
#define ZELRAST_PIXMILL_TPXFORM_H

#include <cstdint>

#include "georecords.h"
#include "rast.h"
#include "tpicture.h"

/* ---- display callbacks of the edit engine ---- */

/* Called once before the rows of a display with the canvas placement; 0 ends the display. */
typedef int (*DispInitFunc)(void* user, int32_t yOffset, int32_t xOffset, int32_t height,
                            int32_t width);
/* Called once after the rows of every display that was begun; 0 makes the display fail. */
typedef int (*DispTermFunc)(void* user);
/* Called after each output row was put as runs into the buffer it returned last (the first
 * buffer being the caller's); returns the buffer for the next row, null to stop. */
typedef sline* (*SlineFunc)(void* user);
/* Called after each output row was ORed as packed words into the buffer it returned last;
 * returns the buffer for the next row, null to stop.  The user context is its only argument:
 * the callback is specified with the display that calls it, and an engine that wants the row
 * index keeps it in its context. */
typedef uint32_t* (*BitmapFunc)(void* user);
/* One black span of canvas row y, columns x0..x1 inclusive. */
typedef void (*rastSpanFunc)(int32_t x0, int32_t x1, int32_t y);

/* ---- mirrors and quarter turns (in place) ---- */

typedef int (*MirrorDirectoryStep)(TPicture* picture);
typedef void (*MirrorTileStep)(const TPictureTile* src, TPictureTile* dst);

int MirrorTPicture(TPicture* picture, MirrorDirectoryStep directory, MirrorTileStep tile);
int MirrorHorizontalDirectory(TPicture* picture);
int MirrorVerticalDirectory(TPicture* picture);
int MirrorDiagonalDirectory(TPicture* picture);
void MirrorHorizontalTile(const TPictureTile* src, TPictureTile* dst);
void MirrorVerticalTile(const TPictureTile* src, TPictureTile* dst);
void MirrorDiagonalTile(const TPictureTile* src, TPictureTile* dst);
/* Whole-tile mirrors: (x, H'-1-y) with rows = H', (W'-1-x, y) with columns = W'. */
int MirrorHorizontalTPicture(TPicture* picture);
int MirrorVerticalTPicture(TPicture* picture);
/* Transposition: (x, y) -> (y, x); rows and columns and the two DPIs exchanged. */
int MirrorDiagonalTPicture(TPicture* picture);
int Rotate90TPicture(TPicture* picture);
int Rotate180TPicture(TPicture* picture);
int Rotate270TPicture(TPicture* picture);
void MirrorDiagonaTPicturePanic(TPicture* picture);
/* Mirrors that keep the picture's size: (x, R-1-y) and (C-1-x, y). */
int MirrorRowsTPicture(TPicture* picture);
int MirrorColumnsTPicture(TPicture* picture);
/* Clears the pixels of the margin (rows beyond the row count, columns beyond the column count);
 * 1, or 0 with the picture unchanged when a tile cannot be had. */
int ClearTPictureMargin(TPicture* picture);

TPicture* rastHorizontalMirrorImage(TPicture* picture, const void* unused, int32_t copy);
TPicture* rastVerticalMirrorImage(TPicture* picture, const void* unused, int32_t copy);
TPicture* rastDiagonalMirrorImage(TPicture* picture, const GeoPoint* point, int32_t copy);
TPicture* rastMirrorImage(TPicture* picture, const GeoPoint* point, double angle, int32_t copy);
TPicture* rastCopyImageIf(int32_t copy, TPicture* picture);

/* ---- translation, shifts and crop ---- */

int TranslateTPicture(TPicture* picture, int32_t dx, int32_t dy);
int TranslateLeftTPicture(TPicture* picture, int32_t d);
int TranslateRightTPicture(TPicture* picture, int32_t d);
int TranslateUpTPicture(TPicture* picture, int32_t d);
int TranslateDownTPicture(TPicture* picture, int32_t d);
int ShiftLeftTPicture(TPicture* picture, int32_t n);
int ShiftRightTPicture(TPicture* picture, int32_t n);
int ShiftUpTPicture(TPicture* picture, int32_t n);
int ShiftDownTPicture(TPicture* picture, int32_t n);
void ShiftTileLeft(TPictureTile* tile, int32_t n);
void ShiftTileRight(TPictureTile* tile, int32_t n);
void ShiftTileUp(TPictureTile* tile, int32_t n);
void ShiftTileDown(TPictureTile* tile, int32_t n);
void ShiftTileLeftCarry(TPictureTile* tile, TPictureTile* left, int32_t n);
void ShiftTileRightCarry(TPictureTile* tile, TPictureTile* right, int32_t n);
void ShiftTileUpCarry(TPictureTile* tile, TPictureTile* above, int32_t n);
void ShiftTileDownCarry(TPictureTile* tile, TPictureTile* below, int32_t n);
TPicture* CropTPictureToContent(TPicture* picture, int32_t* x, int32_t* y);

TPicture* rastTranslateImageData(TPicture* picture, double dx, double dy, int32_t copy);
TPicture* rastTranslateImage(TPicture* picture, double dx, double dy, int32_t copy);

/* ---- scaling ---- */

/* The user context that the rast scalings give ScaleTPictureWindow with WriteScaledSline. */
struct ScaledRowTarget {
    TPicture* picture; /* the picture being filled */
    sline* runs;       /* the one run buffer of the call */
    int32_t row;       /* the next row to be written */
};

TPicture* ScaleTPicture(TPicture* picture, double rowScale, double columnScale, int32_t keep);
int ScaleTPictureWindow(TPicture* picture, void* user, sline* slineBuffer, SlineFunc slineFunc,
                        uint32_t* bitmapBuffer, BitmapFunc bitmapFunc, int32_t yOffset,
                        int32_t xOffset, int32_t height, int32_t width, double ymin, double xmin,
                        double ymax, double xmax);
sline* WriteScaledSline(void* target);

TPicture* rastScaleImage(TPicture* picture, double rowScale, double columnScale, int32_t keep);
TPicture* rastScaleImageWindow(TPicture* picture, double width, double height,
                               const GeoExtents* window);
TPicture* rastScaleImageData(TPicture* picture, const GeoPoint* centre, double rowScale,
                             double columnScale, int32_t keep, int32_t* inputFreed = nullptr);

/* ---- rendering onto a canvas ---- */

int rastDisplayImage(TPicture* picture, void* user, DispInitFunc init, DispTermFunc term,
                     sline* slineBuffer, SlineFunc slineFunc, uint32_t* bitmapBuffer,
                     BitmapFunc bitmapFunc, int32_t xOffset, int32_t yOffset, int32_t width,
                     int32_t height, const GeoExtents* window);
int rastDisplayImageAsLineDraw(TPicture* picture, rastSpanFunc span, int32_t xOffset,
                               int32_t yOffset, int32_t width, int32_t height,
                               const GeoExtents* window);
int rastDisplayImageAsBitmap(TPicture* picture, int32_t a, int32_t b, int32_t c, void* buffer);
int LineDrawTPicture(TPicture* picture, rastSpanFunc span, int32_t yOffset, int32_t xOffset,
                     int32_t height, int32_t width, const GeoExtents* window);
sline* ReportSpans(void* user);

/* ---- rotation by any angle and shear ---- */

TPicture* ShearFromTopTPicture(TPicture* picture, double factor, int32_t keep);
TPicture* ShearFromBottomTPicture(TPicture* picture, double factor, int32_t keep);
TPicture* ShearRotateTPicture(TPicture* picture, double angle, int32_t keep);
TPicture* ShearRotateBackTPicture(TPicture* picture, double angle, int32_t keep);
TPicture* RotateTPicture(TPicture* picture, double angle, int32_t keep,
                         int32_t* inputFreed = nullptr);
void RotateTPicturePoint(const TPicture* picture, int32_t* x, int32_t* y, double angle);
void ShearRotatePoint(int32_t* x, int32_t* y, int32_t rows, int32_t columns, double angle);
void ShearRotateBackPoint(int32_t* x, int32_t* y, int32_t rows, int32_t columns, double angle);

TPicture* rastRotateImage(TPicture* picture, double angle, double* origin, int32_t keep,
                          int32_t* inputFreed = nullptr);
TPicture* rastRotateImageData(TPicture* picture, const GeoPoint* centre, double angle, int32_t copy,
                              int32_t* inputFreed = nullptr);
TPicture* rastMirrorImageData(TPicture* picture, const GeoPoint* point, double angle, int32_t copy,
                              int32_t* inputFreed = nullptr);
/* As the two above, about the point itself instead of the pixel it lies in: pixel (i, j) covers
 * [i, i + 1) x [j, j + 1).  Quarter turns and axis mirrors about a pixel corner, edge or centre
 * are exact; other angles land to the nearest pixel.  Same results and ownership rules. */
TPicture* rastRotateImageDataAbout(TPicture* picture, const GeoPoint* point, double angle,
                                   int32_t copy, int32_t* inputFreed = nullptr);
TPicture* rastMirrorImageDataAbout(TPicture* picture, const GeoPoint* point, double angle,
                                   int32_t copy, int32_t* inputFreed = nullptr);
TPicture* rastShearImage(TPicture* picture, double horizontal, double vertical, int32_t keep);

#endif
