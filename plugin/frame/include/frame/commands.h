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

// One row of the plug-in's command list, which the command layer writes once
// (commands/commandlist.h); the plug-in's top layer hands the frame the rows whole
// (SetCommandList) with the handlers that run their bodies (SetCommandHandlers).
struct CommandRow {
    const wchar_t* globalName;
    int16_t prompt;       // main prompt of the local name; -1: the global name is the local name
    int32_t flags = 0;    // host command flags
    bool guarded = false; // nesting guard instead of the prologue
    int32_t argument = 0; // what the body is called with
};

// The host's rows; part of the frame's state (FrameState).
struct CommandTableState {
    CommandEntry rows[kCommandCount];
};
// The table of a fresh load: the group in every row, names null until SetCommandNames, no
// handler until SetCommandHandlers, every row available.
CommandTableState LoadedCommandTable();

// Hands the frame the plug-in's command list, in row order: the names, prompts, flags and
// guards of its rows.  The list is the program's, not the session's: it must outlive the
// plug-in, and a reset keeps it.  Without one the frame names and registers no command.
void SetCommandList(const CommandRow (&list)[kCommandCount]);
// The handlers the host calls, kCommandCount of them in row order (the plug-in's top layer
// makes them over RunCommandRow); a reset forgets them.
void SetCommandHandlers(const CommandHandler* handlers);
// A command as its handler runs it: the LISP caller answered nothing, the drawing's unit
// system taken over, the prologue (or, for a guarded row, the nesting guard, which may refuse
// the command), then body(row).  An exception from the body ends the command there and goes
// to the debug log.  Answers what every handler answers, 1.
int RunCommandRow(int row, int (*body)(int row));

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
