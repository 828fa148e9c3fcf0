/*
 * convertdialog.h - the settings dialogs of the conversion commands ("rasterconvert" for
 * GCONVRT, "rastersmooth" for GSMOOTH, "edgeconvert" for GECONVRT) and the pen-size table
 * dialog that they and the rasterize dialog open.
 *
 * The runners edit working copies that outlive one opening, so that a reopening after a pick
 * request shows what the user had set; a first opening reloads them.  The settings, and the
 * pen table of the current image record, change only on the main dialog's OK.
 */
#ifndef ZELRAST_BRIDGE_CONVERTDIALOG_H
#define ZELRAST_BRIDGE_CONVERTDIALOG_H

#include "frame/imagerecord.h"
#include "zdsdlg.h"

#include <cstdint>

// The working copies of the conversion settings (VectorOutputSettings), as the tiles show
// them.
struct ConvertCopies {
    int32_t contour;
    int32_t rectifyMode;
    int32_t byWidth;
    int32_t linear;
    int32_t arrowheads;
    int32_t linestyle;
    int32_t gapJump; // pixels
    int32_t spline;
    int32_t widthSource; // 0 box, 1 pen table, 2 average, 3 fixed, 4 picked
    int32_t widthSourceKept;
    int32_t smoothing; // as shown: 10 - the stored smoothing
    double elevation;
    int32_t saveRaster;
    double fixedWidth; // mode 1, the caller's
};

struct ConvertDialogState {
    int32_t mode = 0;
    ConvertCopies copies = {};
    // The main working pen table: loaded from the image record at a first opening of a
    // runner, edited by the pen-size dialog, written to the record on the runner's OK.
    PenWidthEntry pens[16] = {};
    // The pen-size dialog's default width, kept from one of its OKs to its next opening.
    double penDefaultWidth = 0;
};

// The client data of the "size_table" tile: whether the pen-size dialog lets the default
// width be edited.
inline void* PenSizeClientData(int defaultEditable) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(defaultEditable ? 1 : 0));
}

// Mode 0 "rasterconvert", 1 "rastersmooth", 2 "edgeconvert"; reopen 0 at a first opening, 1
// after the caller stored a new gap jump, 2 after any other pick request.  *fixedWidth is the
// fixed width of mode 1, handed back whatever the result.  0 cancel, 1 OK, or a pick request
// (16, 32, 48, 80); 0 for a mode outside 0 to 2 or a dialog the dialog file lacks.
int RunRasterConvertDialog(int mode, double* fixedWidth, int reopen);

// The action of "size_table": runs "pensize_table" over the main working pen table.
void RunPenSizeDialog(zds_callback_packet* packet);

#endif
