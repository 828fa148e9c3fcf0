/*
 * imagecommands.h - the bodies of the image commands that work on the whole active image or
 * on a selection of it (deskew, speckles, crop, edge, invert, reflect, turn, resize, trace),
 * the scale of the image entity by two distances, the raster snap modes, and the small
 * questions on the current image record that no command calls.
 *
 * Every body answers 1 when the command completed and 0 when it was refused, cancelled or
 * failed; the argument some command rows pass is ignored.  The pattern: on the active image
 * (the command list says which commands need one, and the dispatcher makes sure of it),
 * select where the command needs it, run the engine operation, report an engine result other than 0
 * (ReportRasterEditError), and bring the record and the image entity in step after a change
 * of the picture's size or place.  A cancelled question after the engine holds a selection
 * cancels the edit, so the picture and the host image stay as they were.
 */
#ifndef ZELRAST_COMMANDS_IMAGECOMMANDS_H
#define ZELRAST_COMMANDS_IMAGECOMMANDS_H

#include "commands/commandcontext.h"
#include "commands/commandmemory.h"

#include <cstdint>

int Cmd_GADESKEW(const CommandContext& context);
int Cmd_GCROP(const CommandContext& context);
int Cmd_GEDGE(const CommandContext& context);
int Cmd_GINVERT(const CommandContext& context);
int Cmd_GREFLCT(const CommandContext& context);
int Cmd_GTURN(const CommandContext& context);
int Cmd_GRESIZE(const CommandContext& context);
int Cmd_GSCAN(int32_t argument);
int Cmd_GVSCAN(int32_t argument);
int Cmd_GDESKEW(const CommandContext& context);
int Cmd_GSPECKL(const CommandContext& context);
int Cmd_GCOORDS(const CommandContext& context);
int Cmd_GOSNAP(const CommandContext& context);
// Body of the eleven snap commands (the row's argument is the snap mode): RasterSnap with
// the automatic snap held off while it asks.
int RunRasterSnap(const CommandContext& context);
// GAUTOSNAP: 1 switches automatic snapping on, 0 off, Enter keeps it; always 1.
int Cmd_GAUTOSNAP(const CommandContext& context);

// ---- kept without a caller ----

// Three bodies that do nothing and answer 1, and one that ignores its argument and answers 0.
int ImageCommandIdleA();
int ImageCommandIdleB();
int ImageCommandIdleC();
int ImageCommandIdleArgument(int32_t argument);
// 1 when the current record is open.
int CurrentImageIsOpen(const CommandContext& context);
// Asks for an integer of 1 to 50 (prompt 502 with the current value; Enter keeps it, a value
// outside the range is asked again); 0 when cancelled.
int AskRangeValue(const CommandContext& context);
// The raster snap mask as a number (prompt 509 with the current mask; Enter keeps it), only
// the bits of GOSNAP's modes kept; 0 when cancelled.
int AskRasterOsnapMask(const CommandContext& context);
// Moves the current record's insertion point by a displacement the user gives; 0 without an
// active image or when the displacement is not given.
int MoveImageInsertion(const CommandContext& context);
// The record's image and highlight colours: two colour dialogs in dialog mode, else two
// keyword questions on the colour names; the engine takes the new colours.  0 when cancelled,
// when no dialog ended with OK, or when the engine refused them.
int ChooseImageColors(const CommandContext& context);
// The whole picture converted to CAD entities on the layer "zelsmart", the pixels kept.
int ConvertWholeRasterToLayer(const CommandContext& context);

#endif
