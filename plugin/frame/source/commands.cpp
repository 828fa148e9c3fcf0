/*
 * commands.cpp - the command table, its names, its registration and the handlers.
 *
 *   LoadedCommandTable, SetCommandList, Cmd_GINACTIVE, SetCommandNames, RegisterCommands,
 *   UnregisterCommands, SetCommandAvailability, SetAllCommandsAvailability, InvokeFunction,
 *   CommandDisabledStub
 *
 * Each row has a handler of its own (the host calls handlers without arguments), made from
 * one template over the row number.  A handler runs the row's body with its argument; the
 * command layer above the frame hands over its whole command list at once (SetCommandList),
 * and a row without a body says that the command is not available.  An exception from a body
 * ends the command there and goes to the debug log: the host never sees it.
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

#include <array>
#include <cwchar>
#include <utility>

namespace {

// What every handler answers, also when the body failed or the guard refused the command.
const int kHandlerDone = 1;

// A command whose body this build does not hold.
int commandNotBuilt(int32_t) {
    zcutPrintf(GetPrompt(kPromptCommandNotBuilt));
    return 1;
}

template <int Row> int commandHandler() {
    // Without a list no command is registered, so the host has no name to call this by.
    if (!frame().commands.list) return kHandlerDone;
    GuardHostEntry(frame().commands.list[Row].globalName, [] {
        const CommandRow& row = frame().commands.list[Row];
        zcedRetVoid();
        // The drawing's units may have changed since the configuration was read (SETVAR).
        const int system = DrawingUnitSystem();
        ApplyUnitSystem(&frame().imageTemplate, system);
        if (frame().curImage) ApplyUnitSystem(frame().curImage, system);
        if (row.guarded) {
            if (!CommandNestingGuard()) return;
        } else {
            CommandPrologue();
        }
        (row.body ? row.body : commandNotBuilt)(row.argument);
    });
    return kHandlerDone;
}

template <size_t... Rows> constexpr auto makeHandlers(std::index_sequence<Rows...>) {
    return std::array<CommandHandler, sizeof...(Rows)>{&commandHandler<Rows>...};
}
constexpr auto kHandlers = makeHandlers(std::make_index_sequence<kCommandCount>());

} // namespace

CommandTableState LoadedCommandTable() {
    CommandTableState table{};
    for (int i = 0; i < kCommandCount; ++i)
        table.rows[i] = {L"ZEL_", nullptr, nullptr, kHandlers[i], 0, 1};
    return table;
}

void SetCommandList(const CommandRow (&list)[kCommandCount]) {
    for (int i = 0; i < kCommandCount; ++i)
        frame().commands.rows[i].flags = list[i].flags;
    frame().commands.list = list;
}

// The frame running alone has no bridge to name; the plug-in's list runs the bridge's
// deactivation as GINACTIVE's body directly.
int Cmd_GINACTIVE(int32_t) {
    return frame().frameDuties.deactivate ? frame().frameDuties.deactivate() : 1;
}

void SetCommandNames() {
    const CommandRow* list = frame().commands.list;
    if (!list) return;
    for (int i = 0; i < kCommandCount; ++i) {
        frame().commands.rows[i].globalName = list[i].globalName;
        frame().commands.rows[i].localText =
            list[i].prompt < 0 ? list[i].globalName : GetPrompt(list[i].prompt);
    }
}

int RegisterCommands(CommandEntry* rows, int count) {
    // The frame running alone (its own tests) has no command list: nothing to register.
    if (!frame().commands.list) return 1;
    for (int i = 0; i < count; ++i)
        if (rows[i].availability == 2) rows[i].handler = CommandDisabledStub;
    if (frame().hostMajorVersion > 11) SetCommandEcho(SetCommandEcho(0));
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
    return frame().commands.rows[code].handler() == kHandlerDone ? RSRSLT : RSERR;
}

int CommandDisabledStub() {
    zcutPrintf(GetPrompt(kPromptCommandSwitchedOff));
    return kHandlerDone;
}
