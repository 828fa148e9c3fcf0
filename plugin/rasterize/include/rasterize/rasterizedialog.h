/*
 * rasterizedialog.h - the "rasterize" dialog of the plug-in's dialog file: the width, where
 * widths come from (pen table or fixed), SHX text and keeping the vectors.
 */
#ifndef ZELRAST_RASTERIZE_RASTERIZEDIALOG_H
#define ZELRAST_RASTERIZE_RASTERIZEDIALOG_H

#include "rasterize/rasterizesettings.h"

// Runs the dialog on working copies of the width, the width source (the stored one when it is
// kept, else fixed), the SHX-text and keep-vectors switches and the record's pen table.
// 0 Cancel, 1 OK (the switches, the width source and the pen table stored), 16 a box asked to
// measure the width, 48 a raster line asked to be picked.  The edited width goes back into
// params whatever the answer.  A dialog the file lacks is reported through zcdbFail; 0.
int RunRasterizeDialog(RasterizeParams* params);

#endif
