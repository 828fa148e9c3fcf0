/*
 * imageres.cpp - pixels a unit of an image definition from its millimetres a pixel and unit
 * code.
 *
 * The unit codes are taken as the stored drawings have always taken them, including the
 * codes whose factor is not that of their unit's name; changing a factor would move or
 * rescale every image already placed with it.  What falls below one pixel a unit, and a
 * resolution that is missing or not a number, is read as the usual scan resolution, 300.
 */
#include "imageres.h"

#include <cmath>

namespace {

constexpr double kDefaultDpi = 300;
constexpr double kMmPerInch = 25.4;

} // namespace

double ImageResolutionDpi(int units, double mmPerPixel) {
    // The negated test also sends NaN to the default.
    if (!(mmPerPixel > 0)) return kDefaultDpi;
    double dpi;
    switch (units) {
    case 2:
    case 3:
        dpi = kMmPerInch / mmPerPixel;
        break;
    case 4:
        dpi = 1 / mmPerPixel / 1e6;
        break;
    case 5:
        dpi = kMmPerInch / mmPerPixel;
        if (dpi < 5) dpi = kDefaultDpi;
        break;
    case 6:
        dpi = kMmPerInch / mmPerPixel / 12;
        break;
    case 7:
        dpi = kMmPerInch / mmPerPixel / 36;
        break;
    case 8:
        dpi = kMmPerInch / mmPerPixel / 12 / 5280;
        break;
    default:
        dpi = 1 / mmPerPixel;
        break;
    }
    // A resolution too fine to be a number of pixels is refused the same way.
    return dpi < 1 || !std::isfinite(dpi) ? kDefaultDpi : dpi;
}

double ImageResolutionDpiOf(int units, const double* mmPerPixel) {
    return mmPerPixel ? ImageResolutionDpi(units, *mmPerPixel) : kDefaultDpi;
}

double ImageTrueDpi(int units, double mmPerPixel) {
    if (units != 1 && units != 2 && units != 3 && units != 5) return 0;
    if (!(mmPerPixel > 0)) return 0;
    double dpi = kMmPerInch / mmPerPixel;
    return dpi >= 1 && std::isfinite(dpi) ? dpi : 0;
}

double ImagePixelsPerDrawingUnit(int units, double mmPerPixel, int inchMode) {
    double dpi = ImageResolutionDpi(units, mmPerPixel);
    // Millimetres give pixels a millimetre, centimetres, metres and inches pixels an inch
    // (with the rule's own floor for inches); the drawing's unit decides which it wants.
    if (ImageTrueDpi(units, mmPerPixel) > 0) {
        bool perMillimetre = units == 1;
        if (perMillimetre && inchMode != 0) return dpi * kMmPerInch;
        if (!perMillimetre && inchMode == 0) return dpi / kMmPerInch;
        return dpi;
    }
    // Codes without a length keep the factor stored drawings were placed with.
    if (units == 5 && inchMode == 0) dpi /= kMmPerInch;
    return dpi;
}
