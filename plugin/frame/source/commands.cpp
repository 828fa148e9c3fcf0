/*
 * commands.cpp - the command table, its names, its registration and the handlers.
 *
 *   LoadedCommandTable, SetCommandList, SetCommandHandlers, RunCommandRow, SetCommandNames,
 *   RegisterCommands, UnregisterCommands, SetCommandAvailability, SetAllCommandsAvailability,
 *   InvokeFunction, CommandDisabledStub
 *
 * Each row has a handler of its own (the host calls handlers without arguments).  The frame
 * knows the rows' names, flags and guards from the command layer's list, which the plug-in's
 * top layer hands it (SetCommandList) with the handlers that run the bodies; each handler
 * opens the run state here (RunCommandRow).  An exception from a body ends the command
 * there and goes to the debug log: the host never sees it.
 */
#include "frame/commands.h"
#include "frame/config.h"
#include "frame/framestate.h"
#include "frame/lifecycle.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "zced.h"

#include <cwchar>

namespace {

// What every handler answers, also when the body failed or the guard refused the command.
const int kHandlerDone = 1;

// The program's command list; a reset of the state record keeps it.
constinit const CommandRow* s_list = nullptr;

} // namespace

CommandTableState LoadedCommandTable() {
    CommandTableState table{};
    for (int i = 0; i < kCommandCount; ++i)
        table.rows[i] = {L"ZEL_", nullptr, nullptr, nullptr, 0, 1};
    return table;
}

void SetCommandList(const CommandRow (&list)[kCommandCount]) {
    s_list = list;
}

void SetCommandHandlers(const CommandHandler* handlers) {
    CommandEntry* rows = frame().commands.rows;
    for (int i = 0; i < kCommandCount; ++i)
        rows[i].handler = handlers[i];
}

int RunCommandRow(int row, int (*body)(int row)) {
    // Without a list no command is registered, so the host has no name to call this by.
    if (!s_list || row < 0 || row >= kCommandCount) return kHandlerDone;
    const CommandRow& listed = s_list[row];
    GuardHostEntry(listed.globalName, [&] {
        zcedRetVoid();
        // The drawing's units may have changed since the configuration was read (SETVAR).
        FrameState& f = frame();
        const int system = DrawingUnitSystem();
        ApplyUnitSystem(&f.imageTemplate, system);
        if (f.curImage) ApplyUnitSystem(f.curImage, system);
        if (listed.guarded) {
            if (!CommandNestingGuard()) return;
        } else {
            CommandPrologue();
        }
        body(row);
    });
    return kHandlerDone;
}

void SetCommandNames() {
    if (!s_list) return;
    CommandEntry* rows = frame().commands.rows;
    for (int i = 0; i < kCommandCount; ++i) {
        CommandEntry& row = rows[i];
        row.globalName = s_list[i].globalName;
        row.localText = s_list[i].prompt < 0 ? s_list[i].globalName : GetPrompt(s_list[i].prompt);
        row.flags = s_list[i].flags;
    }
}

int RegisterCommands(CommandEntry* rows, int count) {
    // The frame running alone (its own tests) has no command list: nothing to register.
    if (!s_list) return 1;
    for (int i = 0; i < count; ++i)
        if (rows[i].availability == 2) rows[i].handler = CommandDisabledStub;
    if (HostHasDialogs()) SetCommandEcho(SetCommandEcho(0));
    ZcRxObject* object = zcrxSysRegistry()->at(L"ZCAD_REGISTERED_COMMANDS");
    ZcEdCommandStack* stack = ZcEdCommandStack::cast(object);
    if (!stack) return 0;
    for (int i = 0; i < count; ++i) {
        const CommandEntry& row = rows[i];
        bool whole = wcscmp(row.globalName, L"TESTPLOT") == 0 || wcslen(row.localText) < 2;
        const wchar_t* local = whole ? row.localText : row.localText + 2;
        if (stack->addCommand(row.group, row.globalName, local, row.flags, row.handler, nullptr, -1,
                              nullptr, nullptr) != Zcad::eOk) {
            // Leave nothing half-registered, so that the next first-drawing load can retry;
            // say so, since none of the commands will run.
            stack->removeGroup(row.group);
            zcutPrintf(L"ERROR: the host refused the command %s (%s); no %s command is "
                       L"registered.\n",
                       row.globalName, local, row.group);
            return 0;
        }
    }
    frame().commandsRegistered = 1;
    return 1;
}

void UnregisterCommands() {
    ZcEdCommandStack* stack =
        ZcEdCommandStack::cast(zcrxSysRegistry()->at(L"ZCAD_REGISTERED_COMMANDS"));
    if (stack) stack->removeGroup(L"ZEL_");
    frame().commandsRegistered = 0;
}

int SetCommandAvailability(const wchar_t* text, int value) {
    for (CommandEntry& row : frame().commands.rows) {
        if (row.localText && wcscmp(row.localText, text) == 0) {
            row.availability = (int16_t)value;
            return 1;
        }
    }
    return 0;
}

int SetAllCommandsAvailability(int value) {
    for (CommandEntry& row : frame().commands.rows)
        row.availability = (int16_t)value;
    return 0;
}

int InvokeFunction() {
    zcedRetVoid();
    int code = zcedGetFunCode();
    if (code < 0 || code >= kCommandCount) return RTERROR;
    CommandHandler handler = frame().commands.rows[code].handler;
    if (!handler) return RTERROR;
    return handler() == kHandlerDone ? RSRSLT : RSERR;
}

int CommandDisabledStub() {
    zcutPrintf(GetPrompt(kPromptCommandSwitchedOff));
    return kHandlerDone;
}
