/*
 * attachcommands.h - the bodies that attach, activate, report, detach, import and export
 * images.  Each answers 1 when the command completed and 0 when it was refused, cancelled or
 * failed; the argument is the command row's and is ignored.
 */
#ifndef ZELRAST_COMMANDS_ATTACHCOMMANDS_H
#define ZELRAST_COMMANDS_ATTACHCOMMANDS_H

#include "commands/commandcontext.h"

#include <cstdint>

// Ends the activation, then activates a bitonal image the user chooses (GCREATE when the
// drawing has none).
int Cmd_GACTIVE(int32_t argument);
// RasterizeEntities with GACTIVE as its activation: the entities option these bodies hand the
// selection loops below them.
int RasterizeEntitiesOption(int mode);
// Picks a raster image and removes its definition, asking first when its picture was edited.
int Cmd_GDETACH(int32_t argument);
// Opens the help file when the support path holds it; always 1.
int Cmd_GHELP(int32_t argument);
// A raster file chosen and attached at the origin, activated when bitonal and the record asks.
int Cmd_GATTACH(const CommandContext& context);
// The status of the active image and a report of every image of the drawing.
int Cmd_GINFO(const CommandContext& context);
// Every image in the system's own formats converted to a TIFF copy and repointed.
int Cmd_GREFERENCE(int32_t argument);
// A file in one of the system's own formats converted and attached.
int Cmd_GIMPORT(const CommandContext& context);
// The active image written in a format of the export dialog.
int Cmd_GEXPORT(const CommandContext& context);
// The images of a PDF extracted and attached (the PDF attach dialog).
int Cmd_GPDFATTACH(int32_t argument);

#endif
