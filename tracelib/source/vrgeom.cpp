/*
 * vrgeom.cpp - the vectoriser's plane geometry.
 *
 *   angle_between_rays.
 *
 * Differences of coordinates are taken in double so that no pair of 32-bit coordinates
 * overflows before the angle is formed.
 */
#include <cmath>
#include <numbers>

#include "vrgeom.h"

float angle_between_rays(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t cx, int32_t cy) {
    if ((bx == ax && by == ay) || (cx == ax && cy == ay)) return 0.0f;
    double a1 = std::atan2(static_cast<double>(by) - ay, static_cast<double>(bx) - ax);
    double a2 = std::atan2(static_cast<double>(cy) - ay, static_cast<double>(cx) - ax);
    double turn = a2 < a1 ? a1 - a2 : 2.0 * std::numbers::pi - (a2 - a1);
    return static_cast<float>(turn);
}
