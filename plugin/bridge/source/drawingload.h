/*
 * drawingload.h - what the image bridge does each time a drawing becomes the loaded document,
 * the undo step of the image commands, and the two ways to close the images and hand a host
 * command to the command line.
 */
#ifndef ZELRAST_BRIDGE_DRAWINGLOAD_H
#define ZELRAST_BRIDGE_DRAWINGLOAD_H

#include "bridge/bridge.h"
// After the user agreed to close every image: "_.NEW" (and a first-load start again for the
// next drawing) or "_.RECOVER" typed into the command line; 0 when the user declined.
int CloseImagesAndNew();
int CloseImagesAndRecover();

#endif
