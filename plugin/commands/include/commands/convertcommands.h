/*
 * convertcommands.h - the bodies that turn the picture into CAD entities.  Each answers 1
 * when the command completed and 0 when it was refused, cancelled or failed; the argument is
 * the command row's and is ignored.
 */
#ifndef ZELRAST_COMMANDS_CONVERTCOMMANDS_H
#define ZELRAST_COMMANDS_CONVERTCOMMANDS_H

#include <cstdint>

// The selection converted to CAD entities with the settings asked (lines and arcs).
int Cmd_GCONVRT(int32_t argument);
// The selection converted to smoothed primitives; the picture under them cleared.
int Cmd_GSMOOTH(int32_t argument);
// The selection converted to entities of the CAD conversion (the third kind).
int Cmd_GECONVRT(int32_t argument);
// Picked raster lines traced into orthogonal lines, arcs and circles (GVECTOR: of the pick).
int Cmd_GTRACE(int32_t argument);
int Cmd_GVECTOR(int32_t argument);
// Says that the command is not available; always 1.
int Cmd_GOSR(int32_t argument);
// Text recognition of a selection (RecognizeText with the rasteriser's entities option).
int Cmd_GTCONVRT(int32_t argument);

#endif
