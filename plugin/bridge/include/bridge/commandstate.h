/*
 * commandstate.h - what the image and the cut and paste commands keep between runs: part of
 * the bridge's state record, so that a reset of the session forgets it.
 */
#ifndef ZELRAST_BRIDGE_COMMANDSTATE_H
#define ZELRAST_BRIDGE_COMMANDSTATE_H

#include <cstdint>

// What the image commands keep between runs.
struct ImageCommandsState {
    double speckleSize = 0;          // GSPECKL, drawing units; 0 until a size was given
    int32_t speckleMode = 1;         // GSPECKL: 1 ink speckles, 0 white holes
    int32_t speckleSelectOption = 0; // GSPECKL's own selection option (a window)
    int32_t speckleSelecting = 0;    // GSPECKL's selection runs: nothing found is no speckle
    int32_t rasterOsnapMask = 0;     // GOSNAP: the raster snap mode bits
    double coordsDistance = 1;       // GCOORDS: the first distance offered
    int32_t rangeValue = 10;         // AskRangeValue: 1 to 50, read by nothing else
};

// What the cut and paste commands keep between runs.
struct CutPasteState {
    // The last rotation inside GPASTE (radians), the default of the next.
    double pasteAngle = 0;
    // The resolution GCREATE offers; 0 until the first GCREATE takes the record's.
    int32_t createDpi = 0;
};

#endif
