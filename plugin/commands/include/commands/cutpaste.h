/*
 * cutpaste.h - the commands that move pictures between the active image, the engine's paste
 * buffer and raster files: GCUT, GPASTE, GCREATE and GSAVE, and SaveAndCloseImages.
 *
 * The bodies follow the image commands' pattern: an active image first (the dispatcher's for
 * GCUT; GPASTE's own once it knows where the picture comes from), engine results reported by
 * number, a pending selection cancelled when an input is refused.
 * Each body answers 1 (done) or 0 (failed or cancelled).
 */
#ifndef ZELRAST_COMMANDS_CUTPASTE_H
#define ZELRAST_COMMANDS_CUTPASTE_H

#include "commands/commandcontext.h"
#include "commands/commandmemory.h"

#include <cstdint>

// The highest resolution GCREATE takes without asking.
inline constexpr int32_t kCreateDpiUnasked = 1200;

// A window of the selection to the paste buffer or a raster file, the selection cut out of
// the picture or left in it.
int Cmd_GCUT(const CommandContext& context);
// The paste buffer or a raster file pasted at a point, then moved, turned or scaled until
// the user ends the loop.
int Cmd_GPASTE(const CommandContext& context);
// A new blank raster file over a window at a chosen resolution, attached, made the active
// image and saved under a numbered name.  Every failure leaves no definition and no file.
int Cmd_GCREATE(const CommandContext& context);
// The active image to a file: through the save dialog of the definition when an image was
// just activated (always so when typed), else the current record's raster.
int Cmd_GSAVE(BridgeState& session);
// GSAVE as the user types it (the command row's body): the image counts as just activated,
// so the definition's save dialog runs.
int TypedGSAVE(BridgeState& session);
// Every modified image saved, a TIFF copy of every image of the drawing written and a PDF
// job made of them for the PDF program.
int Cmd_GPDFSAVE(int32_t argument);
// GSAVE first (when saveFirst and some record is open), then every record closed; the
// result of the closing.
int SaveAndCloseImages(BridgeState& session, int32_t saveFirst);

#endif
