/*
 * imagerecord.h - the per-image record of the plug-in and its template.
 *
 * An ImageRecord holds the configuration values (read from "zelrast.cfg" into the template
 * frame().imageTemplate, copied into each new record) and the state of one engine raster layer.
 * frame().curImage points at the current record, or at the template while no image record exists,
 * so the configuration reader and every command always have a record to work on.  Records
 * are flat copies: the extension list stays owned by the template.  Lengths are in inches.
 */
#ifndef ZELRAST_FRAME_IMAGERECORD_H
#define ZELRAST_FRAME_IMAGERECORD_H

#include "georecords.h"

#include <cstdint>

struct PenWidthEntry {
    int32_t pen;
    double width; // inches
};

struct ImageRecord {
    GeoPoint insertionPoint;        // lower-left corner, drawing units
    double sheetWidth, sheetHeight; // inches, custom output sheet
    double outputOffsetX, outputOffsetY;
    int32_t outputMode;    // 0, 1, 2
    double saveAngle;      // radians: 0, -pi/2, -pi, -3pi/2
    double rasterizeWidth; // burning CAD entities into the raster
    double dpi;            // of the current raster
    double configuredDpi;  // GCREATE's start; 0 = 200
    double scale;          // drawing units per inch of image (working value)
    double configuredScale;
    double rubWidth; // GRUB
    double outputDpi;
    PenWidthEntry penTable[16];
    GeoExtents extents; // drawing units
    double pixelWidth, pixelHeight;
    int32_t isOpen;
    int32_t outOfMemory;
    int32_t hasFile;
    int32_t lastCutMode;
    int32_t makeBackup;
    int32_t key43Switch;
    wchar_t** extensionList; // ".ext" strings of 22 characters, null-terminated; owned
    wchar_t outputSettingsName[32];
    int32_t saveFormat; // rioFormat code
    int32_t imageColor; // host colour index 0..255
    int32_t pickColor;
    int32_t outputOption1;
    int32_t outputFormat;
    int32_t units; // of the lengths in the file: 1 inch, 2 millimetre
    int32_t rubWidthIsDefault;
    int32_t rasterizeWidthIsDefault;
    int32_t sheetSize;      // 0-4 A-E, 5-9 A4-A0, -1 custom
    int32_t outputRotation; // quarter turns
    int32_t outputOption2;
    int32_t selectionOption;
    int32_t rasterizePixelWidth;
    wchar_t rasterFolder[1024];
    wchar_t outputFile[1024];
    wchar_t outputDevice[156];
    wchar_t saveExtension[10]; // ".tif"
    wchar_t defaultExtension[10];
    wchar_t fileName[1024];
    wchar_t cutFileName[1024];
    wchar_t engineLayerName[256];
    wchar_t backupExtension[10];
    wchar_t key49Word[10];
    int32_t key50Value;
    int32_t loadOption; // 0..7
    int32_t rasterizeModeSwitch;
    double key53Angle; // radians
    int32_t engineRasterCreated;
    int32_t tiffCompression; // 1..5
    int32_t scaleByFactor;
    double pixelLimit; // width x height in pixels; 0 = none
    wchar_t layerName[256];
    int32_t deactivateOnImageChange;
    int32_t keepImagesOnSave;
    int32_t activateOnAttach;
    int32_t autoAttachDrawingRaster;
    int32_t hybridMode;
    int32_t warpType;
    wchar_t pdfAuthor[256];
    int32_t textRecogThreshold;              // 0..100
    double textMinCharSize, textMaxCharSize; // inches
    double textSpaceSize;
    double textCharAlignment;
    double textHeights[8]; // inches; 0 = empty slot
    int32_t textMaxSpaces;
    int32_t textTouchingChars;
    wchar_t textWordFile[256];
    int32_t textWordHighSimilarity, textWordLowSimilarity;
    int32_t textSkipWordCheck;
    int32_t key55Switch, key71Switch, key72Switch;
    double leadingFactors[2];  // reset to 1.0 with the defaults
    int32_t spareInt;          // reset to 1
    double spareWidth;         // reset to 0.01
    int32_t trailingInt;       // reset to 0
    wchar_t trailingText[256]; // reset to empty
};

// The conversion scale and origin that the placement code stores for other modules.
void SetViewScaleOrigin(double scale, GeoPoint origin);
// Back to scale 1 at the origin; run at start-up and whenever a document becomes current.
void ResetPixelConversion();
// The image bridge's start-up step, run once before ResetPixelConversion: nothing to prepare,
// the bridge's state record is set when the plug-in loads.
void IsmInitialize();

#endif
