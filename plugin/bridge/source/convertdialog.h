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

#include "bridge/bridge.h"
#include "frame/imagerecord.h"
#include "zdsdlg.h"

#include <cstdint>

// Mode 0 "rasterconvert", 1 "rastersmooth", 2 "edgeconvert"; reopen 0 at a first opening, 1
// after the caller stored a new gap jump, 2 after any other pick request.  *fixedWidth is the
// fixed width of mode 1, handed back whatever the result.  0 cancel, 1 OK, or a pick request
// (16, 32, 48, 80); 0 for a mode outside 0 to 2 or a dialog the dialog file lacks.
int RunRasterConvertDialog(int mode, double* fixedWidth, int reopen);

#endif
