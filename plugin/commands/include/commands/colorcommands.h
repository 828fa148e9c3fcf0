/*
 * colorcommands.h - what the plug-in does with a colour image: the conversion offered when a
 * colour image is chosen for editing, the colour library's choice among reducing its colours,
 * separating them into bitonal images and converting it to bitonal, the reduction and the
 * separation as whole commands, and the notices of the colour commands of the command table.
 *
 * Every call into the colour library takes the plug-in's prompt callbacks.  Results are 1
 * (done) or 0 (refused, cancelled or failed; refusals print or show their prompt).
 */
#ifndef ZELRAST_COMMANDS_COLORCOMMANDS_H
#define ZELRAST_COMMANDS_COLORCOMMANDS_H

#include "commands/commandcontext.h"
#include "zcdb.h"

#include <cstdint>

// A colour image chosen for editing: in dialog mode the colour library's choice of action,
// otherwise the yes/no question of prompt 915 (Enter: yes) and the conversion to bitonal.
int OfferColorImageConversion(const CommandContext& context, ZcDbObjectId entity);
// The colour library's choice of action: 0 ReduceColorImage, 1 SeparateColorImage, 2 the
// conversion to bitonal; cancelled or another action: 0.
int ChooseColorImageAction(const CommandContext& context, ZcDbObjectId entity);
// Reduces the colours of the entity's image in place (null: the image is chosen).  A refused
// image leads to another choice unless the drawing holds only that colour image.  The colour
// count chosen last in the reduction dialog is proposed again (the context's remembered
// answers).
int ReduceColorImage(const CommandContext& context, ZcDbObjectId entity);
// Separates the entity's image (null: chosen) into bitonal images of its colours, written
// next to it and attached over it.  The engine's colour layers are closed on every way out;
// an exception is reported (engine message 24) and answers 0.
int SeparateColorImage(ZcDbObjectId entity);
// The colour image converted to a new bitonal image (the file name is asked); 1 when done.
int ConvertColorImageToBitonal(ZcDbObjectId entity);
// 1 when the image is bitonal; else, unless noConversion, the question whether to convert it
// (a box in dialog mode, else keywords with Enter for yes) and the conversion's result.
int IsmEnsureBitonal(int dialogMode, ZcDbObjectId entity, int noConversion);

// The notices of GBITONAL, GREDUCE, GSEPARATE (0) and GFILTER (1): prompt 1235 in a box.
int Cmd_GBITONAL();
int Cmd_GREDUCE();
int Cmd_GSEPARATE();
int Cmd_GFILTER();

// Installs the notice bodies and the frame duties of the colour images (from the folder's
// installer).
void InstallColorCommands();

#endif
