/*
 * editsteps.h - the steps the raster edit bodies share (editcommands.cpp).
 */
#ifndef ZELRAST_COMMANDS_EDITSTEPS_H
#define ZELRAST_COMMANDS_EDITSTEPS_H

#include <cstdint>

struct ImageRecord;

// Reports an engine result and cancels the edit; 0, the body's answer.
int editFailed(int result);
// The end of an edit whose input was refused: the pick image hidden, the edit cancelled; 0.
int editRefused();
// The selection loop on the current record with its kept option and the selection keywords;
// 1 when the user ended it with Enter.
int selectRaster(ImageRecord& image, int32_t cut, int32_t hideAfter);

#endif
