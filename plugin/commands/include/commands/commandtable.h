/*
 * commandtable.h - the plug-in's command table: the command list with every command's body,
 * and its dispatcher.
 */
#ifndef ZELRAST_COMMANDS_COMMANDTABLE_H
#define ZELRAST_COMMANDS_COMMANDTABLE_H

#include "commands/commandlist.h"
#include "frame/commands.h"

// The command list as the frame registers it, in row order (the top layer hands it over).
extern const CommandRow kCommandList[kCommandCount];

// The command layer's installer (one of the plug-in's, at every load and reset): the
// remembered answers made fresh.
void InstallCommands();

// The one way a listed command runs: when its row needs an active image, makes sure there is
// one (activating one if need be; 0, said why, when none could be), then runs its body with
// its context (the current image record, the image session, the remembered answers, the
// row's argument) and answers the body's result.  It runs no prologue: whoever calls it (the
// handlers the frame registers, a benchmark, a test) runs its own around it.
int RunListedBody(CommandListRow row);

#endif
