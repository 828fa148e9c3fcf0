/*
 * drawingload.h - what the image bridge does each time a drawing becomes the loaded document.
 */
#ifndef ZELRAST_BRIDGE_DRAWINGLOAD_H
#define ZELRAST_BRIDGE_DRAWINGLOAD_H

// The drawing-load duty.  So far its first step only: at the first drawing load since the
// plug-in was loaded, the dialog file is loaded (once per run).  Returns 1.
int IsmOnDrawingLoad();

#endif
