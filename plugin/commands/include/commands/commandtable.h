/*
 * commandtable.h - the plug-in's command table: the command list with every command's body.
 */
#ifndef ZELRAST_COMMANDS_COMMANDTABLE_H
#define ZELRAST_COMMANDS_COMMANDTABLE_H

#include "commands/commandlist.h"
#include "frame/commands.h"

// The command list as the frame runs it, in row order.
extern const CommandRow kCommandList[kCommandCount];

// Hands the frame the command list and makes the remembered answers fresh (the last of the
// plug-in's installers, at every load and reset).
void InstallCommandTable();

// Runs one listed command's body with its row's argument and answers its result, without the
// handler's prologue: one body calling another inside a command, or a benchmark timing one.
int RunListedBody(CommandListRow row);

#endif
