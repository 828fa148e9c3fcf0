/*
 * convertcommands.h - the bodies that turn the picture into CAD entities.  Each answers 1
 * when the command completed and 0 when it was refused, cancelled or failed; the argument is
 * the command row's and is ignored.
 */
#ifndef ZELRAST_COMMANDS_CONVERTCOMMANDS_H
#define ZELRAST_COMMANDS_CONVERTCOMMANDS_H

#include "commands/commandcontext.h"

#include <cstdint>

// The selection converted to CAD entities with the settings asked (lines and arcs).
int Cmd_GCONVRT(const CommandContext& context);
// The selection converted to smoothed primitives; the picture under them cleared.
int Cmd_GSMOOTH(const CommandContext& context);
// The selection converted to entities of the CAD conversion (the third kind).
int Cmd_GECONVRT(const CommandContext& context);
// Picked raster lines traced into orthogonal lines, arcs and circles (GVECTOR: of the pick).
int Cmd_GTRACE(const CommandContext& context);
int Cmd_GVECTOR(const CommandContext& context);
// Says that the command is not available; always 1.
int Cmd_GOSR(int32_t argument);
// Text recognition of a selection (RecognizeText with the rasteriser's entities option).
int Cmd_GTCONVRT(const CommandContext& context);

#endif
