/*
 * editcommands.h - the bodies of the raster edit commands and what they remember.
 *
 * Each body takes no argument and answers 1 when the command completed and 0 when it was
 * refused, cancelled or failed.  Input comes from the command line (and, for the keep
 * question, a message box in dialog mode); all raster work is done by RasterEdit operations
 * on the current image record's picture, whose changed rows reach the host image through the
 * image bridge's drawing callbacks.  A refused input is never reported; an engine result
 * other than 0 is (ReportRasterEditError), and the edit is then cancelled.
 */
#ifndef ZELRAST_COMMANDS_EDITCOMMANDS_H
#define ZELRAST_COMMANDS_EDITCOMMANDS_H

#include "commands/commandcontext.h"
#include "commands/commandmemory.h"
#include "georecords.h"
#include "redit.h"
#include "zelcolor24.h"

#include <cstdint>

// The installer of this folder (the plug-in's list): a fresh state record and the bodies.
void InstallEditCommands();

int Cmd_GERASE(const CommandContext& context);
int Cmd_GCOPY(const CommandContext& context);
int Cmd_GMOVE(const CommandContext& context);
int Cmd_GSCALE(const CommandContext& context);
int Cmd_GROTATE(const CommandContext& context);
int Cmd_GMIRROR(const CommandContext& context);
int Cmd_GMCOPY(const CommandContext& context);
int Cmd_GSLICE(const CommandContext& context);
int Cmd_GRUB(const CommandContext& context);
int Cmd_GACLEAN(const CommandContext& context);
int Cmd_GCLEANIOP(const CommandContext& context);
int Cmd_GHYBRIDMODE(const CommandContext& context);
// GARRAY: the array dialog when dialog switch bit 0 is set, else the command-line questions.
int Cmd_GARRAY(const CommandContext& context);
int ArrayWithDialog(const CommandContext& context);
// The array dialog until it closes with its parameters: 1 with the type (1 rectangular, 0
// polar) and the handle of that type filled (the centre and reference point asked), 0 when
// cancelled or refused.
int RunArrayDialog(EditCommandsState& kept, uint8_t* arrayType, aHandleRectArray* rect,
                   aHandlePolarArray* polar);

// The keep question of GROTATE and GMIRROR.  In dialog mode a Yes/No/Cancel box with dialog
// prompt 20; otherwise the yes/no keywords (list prompt 134, question prompt 459), where
// Enter counts as no.  1 with *preserve the negation of the answer (yes: 0, the source pixels
// go; no: 1, they stay); 0 when the question was refused (Cancel, a cancelled or failed input).
int AskKeepSource(int32_t* preserve);

// The rectangle of width w centred on the segment p0-p1, in pixels: with d = (sin a * w/2,
// -cos a * w/2) for the direction a of p0 to p1, the vertices p0 - d, p0 + d, p1 + d, p1 - d.
void SliceStripPolygon(const GeoPoint* p0, const GeoPoint* p1, double width, GeoPoint out[4]);

#endif
