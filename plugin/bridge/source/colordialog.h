/*
 * colordialog.h - the colour chooser of the raster colour ("Rcolordialog") and of the
 * highlight colour ("Hcolordialog"): swatches of single colours, two palettes of 24 x 5 cells
 * and a text that takes a number from 0 to 255 or a colour's keyword name.
 */
#ifndef ZELRAST_BRIDGE_COLORDIALOG_H
#define ZELRAST_BRIDGE_COLORDIALOG_H

#include "bridge/bridge.h"
#include "zdsdlg.h"

// The colour of the clicked cell of the palette "loside" (low non-zero) or "hiside" (low 0);
// it becomes the current colour.  A click at the far edge counts in the last column and row.
int PaletteColourAt(zds_callback_packet* packet, int low);
// Reads "color_edit" into the current colour and fills "color_image" with it.
void RefreshChosenColour(zds_callback_packet* packet);

#endif
