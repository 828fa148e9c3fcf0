/*
 * vectoroutput.h - the settings of the vector output: how the raster-to-vector results become
 * CAD entities.
 *
 * One process-wide record, filled by the convert driver from its questions or its dialog and
 * kept from one run to the next; a fresh load gives the values below.  The entity writers read
 * its elevation.
 */
#ifndef ZELRAST_INTERACT_VECTOROUTPUT_H
#define ZELRAST_INTERACT_VECTOROUTPUT_H

#include <cstdint>

struct VectorOutputSettings {
    int32_t contour = 0;        // 1: contour (map) conversion; 0: CAD conversion
    int32_t rectifyMode = 0;    // 0 ortho, 1 none, 2 reference directions
    int32_t byWidth = 0;        // 1: entities take a pen colour by their width
    int32_t referenceLines = 0; // 1: use the picked reference directions (up to 20)
    int32_t arrowheads = 0;     // recognise arrow heads
    int32_t linestyle = 0;      // recognise line styles
    int32_t linear = 0;         // promote alignments
    int32_t gapJump = 18;       // pixels
    int32_t spline = 0;         // 1: polylines become splines
    int32_t smoothing = 2;      // 1..9; the user sees 10 - smoothing
    double elevation = 0.0;     // z of every entity the writers make, drawing units
    int32_t saveRaster = 1;     // 1: keep the raster after converting
    int32_t widthMode = 2;      // smooth draw-back width: 1 table, 2 average, else fixed
    // -1: the width source (widthMode here, the rasterize dialog's own there) is kept for
    // the next first opening of the smoothing and rasterize dialogs; 0: they start with the
    // fixed width.  Measuring a width (box, pick) clears it, the pen table or the average
    // sets it.
    int32_t widthSourceKept = -1;
};

// Types the text and then a blank into the host's command line, as if the user typed them,
// by two WM_COPYDATA messages to the host's main window; the second message's result.
int SendCommandLineText(const wchar_t* text);

#endif
