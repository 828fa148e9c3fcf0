// The plug-in's command list as the frame's own tests run it: every command named, with its
// prompt, flags, guard and argument, and no body but GINACTIVE's (the frame's own).  A test
// puts a double in a row; every start-up and reset takes the doubles out again.
#ifndef ZELRAST_FRAME_TESTCOMMANDS_H
#define ZELRAST_FRAME_TESTCOMMANDS_H

#include "commands/commandlist.h"
#include "frame/commands.h"

extern CommandRow g_testCommands[kCommandCount];

#endif
