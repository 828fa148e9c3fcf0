/*
 * penwidth.cpp - pen widths by colour.
 *
 * The pen table holds inches in drawings of either unit; the commands' default widths hold the
 * paper unit (millimetres in a millimetre drawing), so a default is brought to inches first:
 * the same pen then gives the same pixels whichever branch found it.
 */
#include "rasterize/penwidth.h"

#include "frame/imagerecord.h"
#include "frame/framestate.h"

#include <climits>
#include <cmath>

int32_t PenWidthForColour(double /*penWidth*/, int32_t colour, int grasterFlag) {
    const ImageRecord* rec = frame().curImage;
    const bool mm = rec->units == 2;
    double w = -1;
    for (const PenWidthEntry& entry : rec->penTable)
        if (entry.pen >= 1 && entry.pen == colour) { // an empty slot is no pen
            w = entry.width;
            break;
        }
    if (w < 0) {
        w = grasterFlag ? rec->rasterizeWidth : rec->rubWidth;
        if (mm) w /= 25.4;
    }
    const double p = std::round(rec->dpi * w);
    const double pixels = std::round(mm ? p / (rec->scale / 25.4) : p / rec->scale);
    if (!(pixels >= 1)) return 1; // also NaN from a zero scale of a damaged record
    return pixels >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(pixels);
}
