/*
 * commands.h - the command table of the plug-in, its registration with the host and the run
 * state around every command.
 *
 * 92 commands in the group "ZEL_"; a row's number is the function code of a LISP call.  Each
 * handler answers the LISP caller nothing, runs the prologue (standard commands) or the
 * nesting guard (transparent and light commands), then its body.  The editor reactor runs
 * the epilogue when any host command ends, is cancelled or fails; together they keep the host
 * from switching documents while one of the plug-in's commands runs.
 */
#ifndef ZELRAST_FRAME_COMMANDS_H
#define ZELRAST_FRAME_COMMANDS_H

#include <cstdint>

typedef int (*CommandHandler)();

struct CommandEntry {
    const wchar_t* group; // "ZEL_"
    const wchar_t* globalName;
    const wchar_t* localText; // main prompt text "C:NAME" (registered without "C:")
    CommandHandler handler;
    int32_t flags;        // 0 modal, 1 transparent, 2 uses the pick-first set
    int16_t availability; // 1 normal, 2 switched off by the configuration
};

const int kCommandCount = 92;

// Command bodies: argument as the row gives it; the result is not used.
typedef int (*CommandBody)(int32_t argument);

// The rows and the bodies installed for them; part of the frame's state (FrameState).
struct CommandTableState {
    CommandEntry rows[kCommandCount];
    CommandBody bodies[kCommandCount];
};
// The table of a fresh load: group, handler and flags in every row, names null until
// SetCommandNames, every row available, no bodies installed.
CommandTableState LoadedCommandTable();

// Installs every row's body at once, in row order (the plug-in's command table; a null body
// leaves its row not available).
void SetCommandBodies(const CommandBody (&bodies)[kCommandCount]);
// Replaces the body of one row (by global name): a test's double.  0 when no row has that
// name.  Rows without a body answer that they are not available.
[[nodiscard]] int SetCommandBody(const wchar_t* globalName, CommandBody body);
// Runs the body installed for a command (by global name) with the row's argument and answers
// its result, without the handler's prologue: one body calling another inside a command.  A
// row without a body says, as its command would, that it is not available, and answers 0;
// so does a name no row has.
int RunCommandBody(const wchar_t* globalName);
// GINACTIVE, the frame's own body: ends the image activation as the host's document events
// do (the deactivate duty); 1 when nothing is installed to end.
int Cmd_GINACTIVE(int32_t argument);
// The frame's own installer: GINACTIVE's body, for the frame running alone.
void InstallFrameCommands();

void SetCommandNames();
int RegisterCommands(CommandEntry* rows, int count);
void UnregisterCommands();
[[nodiscard]] int SetCommandAvailability(const wchar_t* text, int value);
int SetAllCommandsAvailability(int value);
int InvokeFunction();
int IsCommandActive();

void CommandPrologue();
[[nodiscard]] int CommandNestingGuard();
void CommandEpilogue();
int CommandDisabledStub();

// Run state (all 0 at load).

int ResetDocActivationLock();
int LockDocActivation();
int UnlockDocActivation();

#endif
