/*
 * imageattr.h - the engine raster of an image record, and the small operations through which
 * the bridge reads and changes the host's image definitions, image entities and raster
 * variables.
 *
 * Every operation opens what it needs and closes it before it returns.  Results are 1 (done)
 * or 0 (not done) unless a line says otherwise; host objects that cannot be opened are said so
 * on the command line in a fixed English line.
 */
#ifndef ZELRAST_BRIDGE_IMAGEATTR_H
#define ZELRAST_BRIDGE_IMAGEATTR_H

#include "bridge/bridge.h"
#include "georecords.h"
#include "zcimage.h"
#include "ztil.h"

#include <cstdint>

// Each side of an engine raster stays below this; the product stays within the record's
// pixelLimit unless that is 0.  A resize also needs sides of kMinResizeSide pixels.
inline constexpr double kRasterSideLimit = 131056;
inline constexpr double kMinResizeSide = 20;
// 1 when width x height pixels may be made; otherwise prompt 756 in a warning box and 0.
int CheckRasterLimits(double width, double height);

// Places the active image entity; 0 (reported) when there is none or the host refuses.
int IsmModifyImageEntity(ZcGePoint3d origin, const double scale[2], double angle);

// The engine raster of an image record (a new record unless the current one is free), at the
// first dpi on both axes and placed at the insertion point.
int IsmCreateEngineRaster(double dpi, double secondDpi, double width, double height, double scale,
                          GeoPoint insertion);
void ShowClippedImageNotice();

// Definitions.
const wchar_t* ImageDefDictionaryName(ZcDbObjectId def);
int SetImageDefModified(ZcDbObjectId def, int flag);
// 0, or 8 when the definition cannot be opened.
int GetImageDefResolution(ZcDbObjectId def, double* dpiX, double* dpiY, double* width,
                          double* height);
int ResizeImageDefPicture(double height, double width, ZcDbObjectId def);
int MarkRotatedImageDefModified(ZcDbObjectId def, double angle);
void EnsureImageDefUnits(ZcDbRasterImageDef* def);
bool CollectEditableImageEntities(ZcDbObjectId def, ZcDbObjectIdArray* list);

// Entities.
const wchar_t* EntityImageDefDictionaryName(ZcDbObjectId entity);
int SetImageEntityTransparent(ZcDbObjectId entity);
int SetImageEntityPlacement(ZcDbObjectId entity, ZcGePoint3d origin, const double scale[2],
                            double angle);
int IsEntityOfClass(ZcDbObjectId entity, ZcRxClass* hostClass);

// Kept without a caller.
const wchar_t* EntityImageDefFilePath(ZcDbObjectId entity);
// What GetEntityImageDefAttributes fills, in this order.
struct ImageDefAttributes {
    double mmPerPixel[2];
    int32_t units;
    double size[2];
};
int GetEntityImageDefAttributes(ZcDbObjectId entity, ImageDefAttributes* out);
int GetImageDefPixelSize(double* height, double* width, ZcDbObjectId def);
int SetImageDefModifiedAndUpdate(ZcDbObjectId def, int flag);
int VisitImageDefFileNames();
int GetRasterVariables(int32_t* frame, int32_t* quality, int32_t* units);
// The active file name in the ANSI code page, into a buffer of 1024 bytes.
int EntityImageFileNameAnsi(ZcDbObjectId entity, char* buffer);
int ScaleImageEntityVerbose(ZcDbObjectId entity, double factor, ZcGePoint3d base);
bool SetImageEntityTransparentColorLayer(ZcDbObjectId entity, int32_t keepColor,
                                         int32_t colourIndex, const wchar_t* layer);
int SetImageEntityColor(ZcDbObjectId entity, int32_t colourIndex);
// Adds the suffix to the definition's dictionary key (add 1) or takes as many characters off
// its end (add 0); out (2048 characters) the old key when adding, the new one when removing.
int SetImageDefKeySuffix(ZcDbObjectId def, const wchar_t* suffix, wchar_t* out, int32_t add);
int CheckImagePipe(const Ztil::Image* image, const wchar_t* name);
int FindReactorEntityOfClass(ZcDbObjectId object, ZcRxClass* hostClass, ZcDbObjectId* out);

#endif
