/*
 * imageres.h - the resolution of an image definition in pixels a unit, and the ink and paper
 * colours of the plug-in's colour images.
 *
 * A definition keeps its resolution as millimetres a pixel together with a unit code; the
 * placement, saving and colour code all turn that pair into pixels a unit with the one rule
 * below, so an image lands where every other part of the plug-in expects it.
 */
#ifndef ZELRAST_BRIDGE_IMAGERES_H
#define ZELRAST_BRIDGE_IMAGERES_H

#include "bridge/bridge.h"
#include "ztil.h"

// The engine's default resolution, given at every reset of the image table: a raster's while
// it has none of its own.
constexpr double kImageDefaultDpi = 200.0;

// The same with the millimetres read through the pointer (300 for a null pointer).
double ImageResolutionDpiOf(int units, const double* mmPerPixel);

// Pixels an inch of a definition whose unit code names a length (millimetre, centimetre,
// metre, inch): 25.4 / mm, true for every file that states its resolution in a unit.  0 for
// the other codes, a resolution not positive or not a number, or a result below 1.
double ImageTrueDpi(int units, double mmPerPixel);
// Pixels a drawing unit of a definition's placement: ImageResolutionDpi in the drawing's
// unit (millimetres or inches, inchMode 0 or 1) where the code names a length, else as it is
// (the inch code divided by 25.4 in millimetres).
double ImagePixelsPerDrawingUnit(int units, double mmPerPixel, int inchMode);

#endif
