/*
 * burncommands.h - burning chosen CAD entities into the engine's picture.
 */
#ifndef ZELRAST_RASTERIZE_BURNCOMMANDS_H
#define ZELRAST_RASTERIZE_BURNCOMMANDS_H

// Mode 2 lets the user choose CAD entities and burns them into the engine's selection with
// the rub width; 1 when something was burnt, else 0.  This build does not hold the burning
// commands yet: it says the command is not available (prompt 1060) and answers 0, so callers
// take their refusal path.
int RasterizeEntities(int mode);

// The rasteriser's installer (the plug-in's list): RasterizeEntities becomes the frame's
// rasterizeEntities duty, through which the selection loop below it burns entities.
void InstallRasterize();

#endif
