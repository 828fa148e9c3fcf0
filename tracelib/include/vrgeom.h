/*
 * vrgeom.h - the vectoriser's plane geometry on integer coordinates.
 *
 * Coordinates are 32-bit signed integers, x the column and y the row, rows growing downwards:
 * growing angles therefore turn clockwise on the screen.  The helpers compute in double
 * precision unless they say otherwise.
 */
#ifndef ZELRAST_TRACELIB_VRGEOM_H
#define ZELRAST_TRACELIB_VRGEOM_H

#include <cstdint>

/* The turn about the apex (ax, ay) from the ray toward (cx, cy) to the ray toward (bx, by), in
 * radians as a single-precision float in (0, 2 pi]: rays in the same direction give a full
 * turn, 2 pi.  0 when either point is the apex. */
float angle_between_rays(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t cx, int32_t cy);

#endif
