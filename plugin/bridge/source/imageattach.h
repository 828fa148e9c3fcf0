/*
 * imageattach.h - raster files attached to the drawing: an image definition in the image
 * dictionary and an image entity in model space tied to it by a definition reactor, placed
 * from the file's resolution and the configured scale; the command GATTACH, the automatic
 * attach of the raster named like the drawing, the images a viewer program hands over, and
 * the removal of definitions.
 *
 * Host statuses are Zcad::ErrorStatus values (0 = eOk) where a line says "status"; other
 * results are 1 (done) or 0.
 */
#ifndef ZELRAST_BRIDGE_IMAGEATTACH_H
#define ZELRAST_BRIDGE_IMAGEATTACH_H

#include "bridge/bridge.h"
#include "zcimage.h"
#include "zwsys.h"

#include <cstdint>
#include <string>

// Definition names hold at most this many characters of the file's name, then "_1".."_99".
inline constexpr int kDefNameChars = 18;
inline constexpr int kDefNameSuffixes = 99;
// The name part of the path (after the last '/' or '\'), cut to 18 characters and at its last
// '.', every character but letters and digits made '_'; 0 (name untouched) when empty.
int MakeImageDefName(wchar_t* name, const wchar_t* path);

// A loaded definition of the file under a free name of the drawing's image dictionary;
// status.  Out: its id, name (2048 characters), size in pixels, units and mm a pixel.
int IsmCreateImageDef(wchar_t* name, ZcDbObjectId* def, const wchar_t* path, double* width,
                      double* height, int* units, double mmPerPixel[2]);
// An image entity of the definition in model space, placed with its lower-left corner at the
// insertion point (moved when the angle turns the image below or left of it); status.
int IsmCreateImageEntity(ZcDbObjectId* entity, ZcDbObjectId def, double width, double height,
                         int units, const double mmPerPixel[2], double insertion[2],
                         const double scale[2], double angle, int colourIndex, int keepColour,
                         int inchMode, const wchar_t* layer);
int SetRasterUserScale(int units);
int IsmAttachDefReactor(ZcDbObjectId* reactor, ZcDbObjectId def, ZcDbObjectId entity);
int IsmAttachImage(wchar_t* name, const wchar_t* path, double insertion[2], const double scale[2],
                   double angle, double dataAngle, int colourIndex, int keepColour, int inchMode,
                   ZcDbObjectId* entity, const wchar_t* layer);
int IsmAttachWithRecord(const wchar_t* path, const wchar_t* layer);
// Attaches the raster beside the drawing that bears its name, with the first extension of the
// list found; name (1024 characters) and extension (10) receive the found file.  0 for a
// drawing never saved, else 1.
int IsmAutoAttachDrawingRaster(wchar_t* name, wchar_t* extension, wchar_t** extensions,
                               void* ignored);
// Attaches the images a viewer program listed under its hand-over key, consuming them; 1 when
// "Image1" was there.
int IsmAttachHandedOverImages();
void IsmRemoveImageDefByName(const wchar_t* name);
// Kept without a caller.
// Adds the image dictionary when the drawing has none (prompt 893 without a drawing).
int IsmEnsureImageDictionary();
int IsmImageDefSize(ZcDbObjectId def, double* width, double* height);
// Erases every definition of the image dictionary; 0 when it cannot be opened.
int EraseDef();

// The viewer hand-over key of the current user ("Image1".."Image99", each a raster path).
// Values are read at the size the store reports, so no path is too long to read.
class CZelRegistryFileViewer {
  public:
    CZelRegistryFileViewer() = default;
    virtual ~CZelRegistryFileViewer();
    CZelRegistryFileViewer(const CZelRegistryFileViewer&) = delete;
    CZelRegistryFileViewer& operator=(const CZelRegistryFileViewer&) = delete;
    bool OpenViewerHandOverKey();
    bool ReadValue(const wchar_t* name, std::wstring* text);
    bool DeleteValue(const wchar_t* name);
    // Reads "Image<n>" and deletes it, whatever the read gave; the read's result.
    bool TakeImage(int n, std::wstring* text);

  private:
    HKEY m_key = nullptr;
};
// The key, under the current user.
extern const wchar_t* const kViewerHandOverKey;

#endif
