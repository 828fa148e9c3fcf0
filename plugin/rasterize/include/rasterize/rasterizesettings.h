/*
 * rasterizesettings.h - what burning CAD entities remembers from one run to the next: the
 * settings of the rasterize dialog, the burn request of GBURN, and the width record the
 * dialog edits.
 *
 * The keep-vectors switch is the configuration's (FrameState::keepVectors, frame/config.h); the
 * widths, the pen table and the pen-table switches are fields of the current image record.
 */
#ifndef ZELRAST_RASTERIZE_RASTERIZESETTINGS_H
#define ZELRAST_RASTERIZE_RASTERIZESETTINGS_H

#include <cstdint>

// The width a run starts from and the dialog edits, in the record's paper units (inches, or
// millimetres when the record's units are millimetres).
struct RasterizeParams {
    double width;
};

// Values of the width source.
enum RasterizeWidthSource : int32_t {
    kWidthSourcePenTable = 1,
    kWidthSourceFixed = 3,
};

struct RasterizeSettings {
    // Where the widths come from: the pen table by colour, or the one fixed width.
    int32_t widthSource = kWidthSourceFixed;
    // Whether it is kept for the next opening: interact().vectorOutput.widthSourceKept,
    // shared with the smoothing dialog.
    // Text in SHX fonts (the dialog's switch, 0 or 1).
    int32_t shxText = 0;
};

#endif
