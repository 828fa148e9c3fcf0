/*
 * commands.cpp - the command table, its names, its registration and the handlers.
 *
 *   LoadedCommandTable, InstallFrameCommands, SetCommandNames, SetCommandBody,
 *   RunCommandBody, RegisterCommands, UnregisterCommands, SetCommandAvailability,
 * SetAllCommandsAvailability, InvokeFunction, CommandDisabledStub
 *
 * Each row has a handler of its own (the host calls handlers without arguments), made from
 * one template over the row number.  A handler runs the row's body with its argument; the
 * bodies belong to later subsystems, which install them with SetCommandBody, and a row
 * without a body says that the command is not available.  An exception from a body ends the
 * command there and goes to the debug log: the host never sees it.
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
#include <cassert>
#include <cwchar>
#include <string_view>
#include <utility>

namespace {

struct CommandRow {
    const wchar_t* globalName;
    int16_t prompt;       // main prompt of the local name; -1: the global name is the local name
    int32_t flags = 0;    // host command flags
    bool guarded = false; // nesting guard instead of the prologue
    int32_t argument = 0; // what the body is called with
};

// Row order is the function code of a LISP call.
constexpr CommandRow kCommands[kCommandCount] = {
    {.globalName = L"GTRACE", .prompt = 353},
    {.globalName = L"GPASTE", .prompt = 355},
    {.globalName = L"GSAVE", .prompt = 356},
    {.globalName = L"GCUT", .prompt = 357},
    {.globalName = L"GCROP", .prompt = 358},
    {.globalName = L"GRASTER", .prompt = 359, .flags = 2},
    {.globalName = L"GERASE", .prompt = 360},
    {.globalName = L"GSPECKL", .prompt = 361},
    {.globalName = L"GCOPY", .prompt = 362},
    {.globalName = L"GMOVE", .prompt = 363},
    {.globalName = L"GSCALE", .prompt = 364},
    {.globalName = L"GROTATE", .prompt = 365},
    {.globalName = L"GMIRROR", .prompt = 366},
    {.globalName = L"GDESKEW", .prompt = 367, .argument = 1},
    {.globalName = L"GVECTOR", .prompt = 368},
    {.globalName = L"GINFO", .prompt = 369},
    {.globalName = L"GCHANGE", .prompt = 371},
    {.globalName = L"GCREATE", .prompt = 373},
    {.globalName = L"TESTPLOT", .prompt = -1},
    {.globalName = L"GSMOOTH", .prompt = 376},
    {.globalName = L"GINVERT", .prompt = 377},
    {.globalName = L"GRESIZE", .prompt = 378, .argument = 1},
    {.globalName = L"GTURN", .prompt = 380},
    {.globalName = L"GARRAY", .prompt = 381},
    {.globalName = L"GHELP", .prompt = 582},
    {.globalName = L"GINACTIVE", .prompt = 583},
    {.globalName = L"GREFLCT", .prompt = 383},
    {.globalName = L"GCONVRT", .prompt = 386},
    {.globalName = L"GRUB", .prompt = 387},
    {.globalName = L"GOSNAP", .prompt = 388},
    {.globalName = L"GTCONVRT", .prompt = 614, .argument = 1},
    {.globalName = L"GEDGE", .prompt = 616},
    {.globalName = L"GECONVRT", .prompt = 684},
    {.globalName = L"GTCONFIG", .prompt = 617, .argument = 1},
    {.globalName = L"GTRAIN", .prompt = 632, .argument = 1},
    {.globalName = L"GARC", .prompt = 1054},
    {.globalName = L"GCIRCLE", .prompt = 1055},
    {.globalName = L"GLINE", .prompt = 669},
    {.globalName = L"GOFFSET", .prompt = 672},
    {.globalName = L"GADESKEW", .prompt = 682},
    {.globalName = L"GOSR", .prompt = 727},
    {.globalName = L"GBURN", .prompt = 596},
    {.globalName = L"GACTIVE", .prompt = 780},
    {.globalName = L"GATTACH", .prompt = 781},
    {.globalName = L"RNONE", .prompt = 844, .flags = 1, .guarded = true},
    {.globalName = L"REND", .prompt = 834, .flags = 1, .guarded = true, .argument = 1},
    {.globalName = L"RINT", .prompt = 835, .flags = 1, .guarded = true, .argument = 2},
    {.globalName = L"RNEA", .prompt = 836, .flags = 1, .guarded = true, .argument = 4},
    {.globalName = L"REDGE", .prompt = 843, .flags = 1, .guarded = true, .argument = 8},
    {.globalName = L"RMID", .prompt = 839, .flags = 1, .guarded = true, .argument = 16},
    {.globalName = L"RPER", .prompt = 837, .flags = 1, .guarded = true, .argument = 32},
    {.globalName = L"RCEN", .prompt = 841, .flags = 1, .guarded = true, .argument = 64},
    {.globalName = L"RPERA", .prompt = 838, .flags = 1, .guarded = true, .argument = 128},
    {.globalName = L"RTAN", .prompt = 842, .flags = 1, .guarded = true, .argument = 256},
    {.globalName = L"RMIDA", .prompt = 840, .flags = 1, .guarded = true, .argument = 512},
    {.globalName = L"GWARP", .prompt = 905},
    {.globalName = L"GVSCAN", .prompt = 911, .guarded = true},
    {.globalName = L"GSCAN", .prompt = 925, .guarded = true},
    {.globalName = L"GCELEV", .prompt = 940, .guarded = true},
    {.globalName = L"GRAHEAD", .prompt = 941, .flags = 2, .guarded = true},
    {.globalName = L"GRELIMIT", .prompt = 942, .guarded = true},
    {.globalName = L"GJOIN", .prompt = 943, .guarded = true},
    {.globalName = L"GVSKEW", .prompt = 944, .flags = 2, .guarded = true},
    {.globalName = L"GCONCEN", .prompt = 945, .flags = 2, .guarded = true},
    {.globalName = L"GCALIKE", .prompt = 946, .flags = 2, .guarded = true},
    {.globalName = L"GAUTOSNAP", .prompt = 1019},
    {.globalName = L"GACLEAN", .prompt = 1058},
    {.globalName = L"GCLEANIOP", .prompt = 1059},
    {.globalName = L"GFILTER", .prompt = 1076},
    {.globalName = L"GSEPARATE", .prompt = 1077},
    {.globalName = L"GREDUCE", .prompt = 1078},
    {.globalName = L"GBITONAL", .prompt = 1095},
    {.globalName = L"GSLICE", .prompt = 1145},
    {.globalName = L"GRECTANGLE", .prompt = 1146},
    {.globalName = L"GLINE2", .prompt = 1148},
    {.globalName = L"GCLINE", .prompt = 1151},
    {.globalName = L"GCARC", .prompt = 1152},
    {.globalName = L"GCCIRCLE", .prompt = 1153},
    {.globalName = L"GCCIRCLE2P", .prompt = 1154},
    {.globalName = L"GDETACH", .prompt = 1158},
    {.globalName = L"GTEXT", .prompt = 1167},
    {.globalName = L"GCTEXT", .prompt = 1168},
    {.globalName = L"GHYBRIDMODE", .prompt = 1174},
    {.globalName = L"GHTEXT", .prompt = 1179},
    {.globalName = L"GROTRECTANGLE", .prompt = 1181},
    {.globalName = L"GMCOPY", .prompt = 1196},
    {.globalName = L"GCOORDS", .prompt = 374},
    {.globalName = L"GPDFATTACH", .prompt = 1212},
    {.globalName = L"GPDFSAVE", .prompt = 1213},
    {.globalName = L"GIMPORT", .prompt = 1225},
    {.globalName = L"GREFERENCE", .prompt = 1231},
    {.globalName = L"GEXPORT", .prompt = 1234},
};

const int kSaveRow = 2;
static_assert(std::wstring_view(kCommands[kSaveRow].globalName) == L"GSAVE");
static_assert(std::wstring_view(kCommands[kCommandCount - 1].globalName) == L"GEXPORT",
              "every row is written out");

// What every handler answers, also when the body failed or the guard refused the command.
const int kHandlerDone = 1;

// A command whose body this build does not hold.
int commandNotBuilt(int32_t) {
    zcutPrintf(GetPrompt(kPromptCommandNotBuilt));
    return 1;
}

int commandDeactivate(int32_t) {
    return g_frameDuties.deactivate ? g_frameDuties.deactivate() : 1;
}

template <int Row> int commandHandler() {
    const CommandRow& row = kCommands[Row];
    GuardHostEntry(row.globalName, [&row] {
        zcedRetVoid();
        // The drawing's units may have changed since the configuration was read (SETVAR).
        const int system = DrawingUnitSystem();
        ApplyUnitSystem(&g_imageTemplate, system);
        if (g_curImage) ApplyUnitSystem(g_curImage, system);
        if (row.guarded) {
            if (!CommandNestingGuard()) return;
        } else {
            if (Row == kSaveRow && g_frameDuties.markImageJustActivated)
                g_frameDuties.markImageJustActivated();
            CommandPrologue();
        }
        CommandBody installed = g_frameState.commands.bodies[Row];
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
        table.rows[i] = {L"ZEL_", nullptr, nullptr, kHandlers[i], kCommands[i].flags, 1};
    return table;
}

// The body that is the frame's own: GINACTIVE ends the image activation through the image
// bridge's duty.
void InstallFrameCommands() {
    [[maybe_unused]] int known = SetCommandBody(L"GINACTIVE", commandDeactivate);
    assert(known);
}

int SetCommandBody(const wchar_t* globalName, CommandBody body) {
    for (int i = 0; i < kCommandCount; ++i) {
        if (wcscmp(kCommands[i].globalName, globalName) == 0) {
            g_frameState.commands.bodies[i] = body;
            return 1;
        }
    }
    return 0;
}

int RunCommandBody(const wchar_t* globalName) {
    for (int i = 0; globalName && i < kCommandCount; ++i) {
        if (wcscmp(kCommands[i].globalName, globalName) != 0) continue;
        CommandBody installed = g_frameState.commands.bodies[i];
        if (installed) return installed(kCommands[i].argument);
        break;
    }
    commandNotBuilt(0);
    return 0;
}

void SetCommandNames() {
    for (int i = 0; i < kCommandCount; ++i) {
        g_commandTable[i].globalName = kCommands[i].globalName;
        g_commandTable[i].localText =
            kCommands[i].prompt < 0 ? kCommands[i].globalName : GetPrompt(kCommands[i].prompt);
    }
}

int RegisterCommands(CommandEntry* rows, int count) {
    for (int i = 0; i < count; ++i)
        if (rows[i].availability == 2) rows[i].handler = CommandDisabledStub;
    if (g_hostMajorVersion > 11) SetCommandEcho(SetCommandEcho(0));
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
    g_commandsRegistered = 1;
    return 1;
}

void UnregisterCommands() {
    ZcEdCommandStack* stack =
        ZcEdCommandStack::cast(zcrxSysRegistry()->at(L"ZCAD_REGISTERED_COMMANDS"));
    if (stack) stack->removeGroup(L"ZEL_");
    g_commandsRegistered = 0;
}

int SetCommandAvailability(const wchar_t* text, int value) {
    for (CommandEntry& row : g_commandTable) {
        if (row.localText && wcscmp(row.localText, text) == 0) {
            row.availability = (int16_t)value;
            return 1;
        }
    }
    return 0;
}

int SetAllCommandsAvailability(int value) {
    for (CommandEntry& row : g_commandTable)
        row.availability = (int16_t)value;
    return 0;
}

int InvokeFunction() {
    zcedRetVoid();
    int code = zcedGetFunCode();
    if (code < 0 || code >= kCommandCount) return RTERROR;
    return g_commandTable[code].handler() == kHandlerDone ? RSRSLT : RSERR;
}

int CommandDisabledStub() {
    zcutPrintf(GetPrompt(kPromptCommandSwitchedOff));
    return kHandlerDone;
}
