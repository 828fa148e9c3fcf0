/*
 * penwidth.h - the pixel width of the pen that draws an entity of a given colour.
 */
#ifndef ZELRAST_RASTERIZE_PENWIDTH_H
#define ZELRAST_RASTERIZE_PENWIDTH_H

#include <cstdint>

// The width of the first pen-table entry of this colour, else the default width of the
// command (GRASTER when grasterFlag is set, else GRUB), in pixels of the current picture at
// its drawing scale; at least 1.  penWidth is not used: the colour alone decides.
int32_t PenWidthForColour(double penWidth, int32_t colour, int grasterFlag);

#endif
