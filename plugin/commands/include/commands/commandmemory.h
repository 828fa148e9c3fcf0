/*
 * commandmemory.h - what the commands offer again: every command's remembered answers, in
 * one record that the command layer owns and hands to each body in its context.
 *
 * A value is replaced only after the question or the operation it belongs to succeeded.  The
 * record lives as long as the process and is made fresh at every load and reset of the
 * plug-in (the command table's installer); it is never saved and belongs to no image.
 */
#ifndef ZELRAST_COMMANDS_COMMANDMEMORY_H
#define ZELRAST_COMMANDS_COMMANDMEMORY_H

#include "zelcolor24.h"

#include <cstdint>

// The raster selection option values of the shapes.
enum ShapeOption : int32_t {
    kShapeLine = 2,
    kShapeArc = 3,
    kShapeCircle = 4,
    kShapeCircle2P = 25,
};

// The edit commands.
struct EditCommandsState {
    double scaleX = 1.0, scaleY = 1.0;  // GSCALE
    double rotateAngle = 0;             // GROTATE, radians
    double mirrorAngle = 0;             // GMIRROR, radians
    int32_t lastWantedColours = 256;    // the colour reduction dialog
    int32_t lastArrayType = 0;          // GARRAY at the command line: 0 rectangular, 1 polar
    ArrayDialogRecord arrayDialog = {}; // what the array dialog shows next
    bool arrayDialogFirstUse = true;    // the record still waits for its first-use values
};

// The image commands.
struct ImageCommandsState {
    double speckleSize = 0;          // GSPECKL, drawing units; 0 until a size was given
    int32_t speckleMode = 1;         // GSPECKL: 1 ink speckles, 0 white holes
    int32_t speckleSelectOption = 0; // GSPECKL's own selection option (a window)
    double coordsDistance = 1;       // GCOORDS: the first distance offered
    int32_t rangeValue = 10;         // AskRangeValue: 1 to 50, read by nothing else
};

// The cut and paste commands.
struct CutPasteState {
    // The last rotation inside GPASTE (radians), the default of the next.
    double pasteAngle = 0;
    // The resolution GCREATE offers; 0 until the first GCREATE takes the record's.
    int32_t createDpi = 0;
};

// The stroke and drawing commands.
struct StrokeCommandsState {
    double offsetDistance = -1;       // GOFFSET, drawing units; -1: through a point
    int32_t offsetShape = kShapeLine; // GOFFSET's shape
    int32_t changeShape = kShapeLine; // GCHANGE's shape
    double drawingWidth = 0;          // the drawing commands, drawing units; 0 until one drew
};

struct CommandMemory {
    EditCommandsState edit;
    ImageCommandsState image;
    CutPasteState cutPaste;
    StrokeCommandsState stroke;
};

// The commands' one record of remembered answers, the same object for the whole run (the
// dispatcher hands it to the bodies; tests read and set it).
CommandMemory& RememberedAnswers();

#endif
