/*
 * commands.cpp - the command table, its names, its registration and the handlers.
 *
 *   LoadedCommandTable, Cmd_GINACTIVE, InstallFrameCommands, SetCommandBodies,
 *   SetCommandBody, SetCommandNames, RunCommandBody, RegisterCommands, UnregisterCommands,
 * SetCommandAvailability, SetAllCommandsAvailability, InvokeFunction, CommandDisabledStub
 *
 * Each row has a handler of its own (the host calls handlers without arguments), made from
 * one template over the row number.  A handler runs the row's body with its argument; the
 * plug-in's command table above the frame hands over every row's body at once
 * (SetCommandBodies), and a row without a body says that the command is not available.  An
 * exception from a body ends the command there and goes to the debug log: the host never sees it.
 */
#include "frame/commands.h"
#include "frame/commandrows.h"
#include "frame/config.h"
#include "frame/framestate.h"
#include "frame/lifecycle.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "zced.h"

#include <array>
#include <cassert>
#include <cwchar>
#include <string_view>
#include <utility>

namespace {

static_assert(std::wstring_view(kCommandRows[kCommandCount - 1].globalName) == L"GEXPORT",
              "every row is written out");

// What every handler answers, also when the body failed or the guard refused the command.
const int kHandlerDone = 1;

// A command whose body this build does not hold.
int commandNotBuilt(int32_t) {
    zcutPrintf(GetPrompt(kPromptCommandNotBuilt));
    return 1;
}

template <int Row> int commandHandler() {
    GuardHostEntry(kCommandRows[Row].globalName, [] {
        const CommandRow& row = kCommandRows[Row];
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
        CommandBody installed = frame().commands.bodies[Row];
        (installed ? installed : commandNotBuilt)(row.argument);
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
        table.rows[i] = {L"ZEL_", nullptr, nullptr, kHandlers[i], kCommandRows[i].flags, 1};
    return table;
}

// The frame running alone has no bridge to name; the plug-in's table runs the bridge's
// deactivation as GINACTIVE's body directly.
int Cmd_GINACTIVE(int32_t) {
    return frame().frameDuties.deactivate ? frame().frameDuties.deactivate() : 1;
}

void InstallFrameCommands() {
    [[maybe_unused]] int known = SetCommandBody(L"GINACTIVE", Cmd_GINACTIVE);
    assert(known);
}

void SetCommandBodies(const CommandBody (&bodies)[kCommandCount]) {
    for (int i = 0; i < kCommandCount; ++i)
        frame().commands.bodies[i] = bodies[i];
}

int SetCommandBody(const wchar_t* globalName, CommandBody body) {
    for (int i = 0; i < kCommandCount; ++i) {
        if (wcscmp(kCommandRows[i].globalName, globalName) == 0) {
            frame().commands.bodies[i] = body;
            return 1;
        }
    }
    return 0;
}

int RunCommandBody(const wchar_t* globalName) {
    for (int i = 0; globalName && i < kCommandCount; ++i) {
        if (wcscmp(kCommandRows[i].globalName, globalName) != 0) continue;
        CommandBody installed = frame().commands.bodies[i];
        if (installed) return installed(kCommandRows[i].argument);
        break;
    }
    commandNotBuilt(0);
    return 0;
}

void SetCommandNames() {
    for (int i = 0; i < kCommandCount; ++i) {
        frame().commands.rows[i].globalName = kCommandRows[i].globalName;
        frame().commands.rows[i].localText = kCommandRows[i].prompt < 0
                                                 ? kCommandRows[i].globalName
                                                 : GetPrompt(kCommandRows[i].prompt);
    }
}

int RegisterCommands(CommandEntry* rows, int count) {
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
