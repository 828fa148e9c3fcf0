/*
 * commandtable.h - the plug-in's command table: the body of every command row.
 */
#ifndef ZELRAST_COMMANDS_COMMANDTABLE_H
#define ZELRAST_COMMANDS_COMMANDTABLE_H

// Hands every row's body to the frame (the last of the plug-in's installers).
void InstallCommandTable();

#endif
