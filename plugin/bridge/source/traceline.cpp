/*
 * traceline.cpp - EntMakeOrthoLine, the line writer of the trace commands.
 *
 * A scanned stroke traced a little off an axis is snapped onto it when the offset across the
 * whole line stays within the stroke's own width: both ends take their mean coordinate, so
 * the line keeps its middle.
 */
#include "pixelconv.h"
#include "traceline.h"
#include "interact/entitywriters.h"

#include <cmath>

namespace {

constexpr double kNearlyParallel = 0.05;

} // namespace

int EntMakeOrthoLine(GeoLine* line, double width, int pen, const wchar_t*) {
    double w = PixelToDrawingLength(width);
    double dx = line->x1 - line->x2, dy = line->y1 - line->y2;
    if (std::fabs(dx) > std::fabs(dy) && std::fabs(dy / dx) < kNearlyParallel &&
        w > std::fabs(dy)) {
        line->y1 -= dy / 2;
        line->y2 += dy / 2;
    } else if (std::fabs(dx / dy) < kNearlyParallel && w > std::fabs(dx)) {
        line->x1 -= dx / 2;
        line->x2 += dx / 2;
    }
    return EntMakeLine(line, width, pen, nullptr);
}
