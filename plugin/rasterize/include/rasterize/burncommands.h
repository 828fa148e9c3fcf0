/*
 * burncommands.h - burning chosen CAD entities into the active raster: the driver, the
 * commands GRASTER, GBURN and TESTPLOT, and the pen width editor of the text screen.
 */
#ifndef ZELRAST_RASTERIZE_BURNCOMMANDS_H
#define ZELRAST_RASTERIZE_BURNCOMMANDS_H

#include "bridge/bridge.h"

#include <cstdint>

// The two ways of a run.
enum RasterizeMode : int {
    // GRASTER and GBURN: the width is asked (dialog or command line), the entities are drawn
    // into the picture between the engine's rasterising bracket and erased unless kept.
    kRasterizeIntoPicture = 0,
    // GRUB and the selection loop's entity option: the rub width without questions, the
    // entities added to the selection the caller's pick mode builds; none is ever erased.
    kRasterizeIntoSelection = 2,
};

// Selects entities (the user's selection), settles the width, walks every selected
// entity into the engine with the progress meter running, and erases or restores the
// entities as the mode and the keep-vectors switch say.  1 when the run went through (also
// when some entities failed: prompt 22 at the end), 0 when it was refused or cancelled.  An
// exception leaves with the rasterising bracket closed and the selection set released.
// Without an active image activate runs first (IsmEnsureActiveImage).
int RasterizeEntities(int mode, ActivateImageFn activate);

// The body of GRASTER on the active image: RasterizeEntities in mode 0.  An exception marks
// the image's record out of memory and is reported (prompts 32, 22, 1073); 0.
int Cmd_GRASTER(ImageRecord& image, ActivateImageFn activate);
// The body of GBURN: GRASTER over every entity of the drawing (no selection asked); the
// choice is the run's alone, so no later GRASTER inherits it.  1.
int Cmd_GBURN(ImageRecord& image, ActivateImageFn activate);
// The body of TESTPLOT: prompt 1060; 1.
int Cmd_TESTPLOT();

// The text-screen editor of pens 1 to 7 of the current record's pen table.  1 when the
// edited widths were stored (pen 0 or Enter), 0 when cancelled or an input failed.
int EditPenWidthTable();

// Called right after the status bar is restored at the end of every run; nothing to do here.
void EndProgressHook();

// The rasteriser's installer (the plug-in's list): its settings as a fresh load has them.
void InstallRasterize();

#endif
