/*
 * drawingload.h - what the image bridge does each time a drawing becomes the loaded document,
 * the undo step of the image commands, and the two ways to close the images and hand a host
 * command to the command line.
 */
#ifndef ZELRAST_BRIDGE_DRAWINGLOAD_H
#define ZELRAST_BRIDGE_DRAWINGLOAD_H

// The drawing-load duty.  At the first load of a run: the template's scale is kept, the table
// and the engine's defaults reset and the dialog file loaded.  At every load: the previous
// drawing's records and callbacks go, the bridge forgets its entities, and the images a viewer
// handed over are attached, or else (when the record asks) the raster named like the drawing.
// 0 only when that automatic attach failed.
int IsmOnDrawingLoad();
// Undoes the engine's last edit, draws the active image back and refreshes the drawing; 1.
int UndoRasterEdit();
// After the user agreed to close every image: "_.NEW" (and a first-load start again for the
// next drawing) or "_.RECOVER" typed into the command line; 0 when the user declined.
int CloseImagesAndNew();
int CloseImagesAndRecover();

#endif
