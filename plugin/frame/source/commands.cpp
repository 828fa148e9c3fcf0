/*
 * commands.cpp - the command table, its names, its registration and the handlers.
 *
 *   SetCommandNames, SetCommandBody, RegisterCommands, UnregisterCommands,
 *   SetCommandAvailability, SetAllCommandsAvailability, InvokeFunction, CommandDisabledStub,
 *   ResetCommandTable
 *
 * Each row has a handler of its own (the host calls handlers without arguments), made from
 * one template over the row number.  A handler runs the row's body with its argument; the
 * bodies belong to later subsystems, which install them with SetCommandBody, and a row
 * without a body says that the command is not available (prompt 1060).
 */
#include "frame/commands.h"
#include "frame/lifecycle.h"
#include "frame/prompts.h"
#include "frame/report.h"
#include "zced.h"

#include <cwchar>
#include <array>
#include <utility>

namespace {

struct CommandSpec {
    const wchar_t* globalName;
    int16_t prompt; // main prompt of the local name; -1: the global name is the local name
    int32_t flags;
    bool guarded; // nesting guard instead of the prologue
    int32_t argument;
};

// Row order is the function code of a LISP call.
const CommandSpec kCommands[kCommandCount] = {
    {L"GTRACE", 353, 0, false, 0},
    {L"GPASTE", 355, 0, false, 0},
    {L"GSAVE", 356, 0, false, 0},
    {L"GCUT", 357, 0, false, 0},
    {L"GCROP", 358, 0, false, 0},
    {L"GRASTER", 359, 2, false, 0},
    {L"GERASE", 360, 0, false, 0},
    {L"GSPECKL", 361, 0, false, 0},
    {L"GCOPY", 362, 0, false, 0},
    {L"GMOVE", 363, 0, false, 0},
    {L"GSCALE", 364, 0, false, 0},
    {L"GROTATE", 365, 0, false, 0},
    {L"GMIRROR", 366, 0, false, 0},
    {L"GDESKEW", 367, 0, false, 1},
    {L"GVECTOR", 368, 0, false, 0},
    {L"GINFO", 369, 0, false, 0},
    {L"GCHANGE", 371, 0, false, 0},
    {L"GCREATE", 373, 0, false, 0},
    {L"TESTPLOT", -1, 0, false, 0},
    {L"GSMOOTH", 376, 0, false, 0},
    {L"GINVERT", 377, 0, false, 0},
    {L"GRESIZE", 378, 0, false, 1},
    {L"GTURN", 380, 0, false, 0},
    {L"GARRAY", 381, 0, false, 0},
    {L"GHELP", 582, 0, false, 0},
    {L"GINACTIVE", 583, 0, false, 0},
    {L"GREFLCT", 383, 0, false, 0},
    {L"GCONVRT", 386, 0, false, 0},
    {L"GRUB", 387, 0, false, 0},
    {L"GOSNAP", 388, 0, false, 0},
    {L"GTCONVRT", 614, 0, false, 1},
    {L"GEDGE", 616, 0, false, 0},
    {L"GECONVRT", 684, 0, false, 0},
    {L"GTCONFIG", 617, 0, false, 1},
    {L"GTRAIN", 632, 0, false, 1},
    {L"GARC", 1054, 0, false, 0},
    {L"GCIRCLE", 1055, 0, false, 0},
    {L"GLINE", 669, 0, false, 0},
    {L"GOFFSET", 672, 0, false, 0},
    {L"GADESKEW", 682, 0, false, 0},
    {L"GOSR", 727, 0, false, 0},
    {L"GBURN", 596, 0, false, 0},
    {L"GACTIVE", 780, 0, false, 0},
    {L"GATTACH", 781, 0, false, 0},
    {L"RNONE", 844, 1, true, 0},
    {L"REND", 834, 1, true, 1},
    {L"RINT", 835, 1, true, 2},
    {L"RNEA", 836, 1, true, 4},
    {L"REDGE", 843, 1, true, 8},
    {L"RMID", 839, 1, true, 16},
    {L"RPER", 837, 1, true, 32},
    {L"RCEN", 841, 1, true, 64},
    {L"RPERA", 838, 1, true, 128},
    {L"RTAN", 842, 1, true, 256},
    {L"RMIDA", 840, 1, true, 512},
    {L"GWARP", 905, 0, false, 0},
    {L"GVSCAN", 911, 0, true, 0},
    {L"GSCAN", 925, 0, true, 0},
    {L"GCELEV", 940, 0, true, 0},
    {L"GRAHEAD", 941, 2, true, 0},
    {L"GRELIMIT", 942, 0, true, 0},
    {L"GJOIN", 943, 0, true, 0},
    {L"GVSKEW", 944, 2, true, 0},
    {L"GCONCEN", 945, 2, true, 0},
    {L"GCALIKE", 946, 2, true, 0},
    {L"GAUTOSNAP", 1019, 0, false, 0},
    {L"GACLEAN", 1058, 0, false, 0},
    {L"GCLEANIOP", 1059, 0, false, 0},
    {L"GFILTER", 1076, 0, false, 0},
    {L"GSEPARATE", 1077, 0, false, 0},
    {L"GREDUCE", 1078, 0, false, 0},
    {L"GBITONAL", 1095, 0, false, 0},
    {L"GSLICE", 1145, 0, false, 0},
    {L"GRECTANGLE", 1146, 0, false, 0},
    {L"GLINE2", 1148, 0, false, 0},
    {L"GCLINE", 1151, 0, false, 0},
    {L"GCARC", 1152, 0, false, 0},
    {L"GCCIRCLE", 1153, 0, false, 0},
    {L"GCCIRCLE2P", 1154, 0, false, 0},
    {L"GDETACH", 1158, 0, false, 0},
    {L"GTEXT", 1167, 0, false, 0},
    {L"GCTEXT", 1168, 0, false, 0},
    {L"GHYBRIDMODE", 1174, 0, false, 0},
    {L"GHTEXT", 1179, 0, false, 0},
    {L"GROTRECTANGLE", 1181, 0, false, 0},
    {L"GMCOPY", 1196, 0, false, 0},
    {L"GCOORDS", 374, 0, false, 0},
    {L"GPDFATTACH", 1212, 0, false, 0},
    {L"GPDFSAVE", 1213, 0, false, 0},
    {L"GIMPORT", 1225, 0, false, 0},
    {L"GREFERENCE", 1231, 0, false, 0},
    {L"GEXPORT", 1234, 0, false, 0},
};

CommandBody g_bodies[kCommandCount];
const int kSaveRow = 2;
const int kTestplotRow = 18;
const int kDeactivateRow = 25;

// A command whose body this build does not hold; also the whole of TESTPLOT.
int commandNotBuilt(int32_t) {
    zcutPrintf(GetPrompt(1060));
    return 1;
}

int commandDeactivate(int32_t) {
    return g_frameDuties.deactivate ? g_frameDuties.deactivate() : 1;
}

template <int Row> int commandHandler() {
    const CommandSpec& spec = kCommands[Row];
    zcedRetVoid();
    if (spec.guarded) {
        if (!CommandNestingGuard()) return 1;
    } else {
        if (Row == kSaveRow && g_frameDuties.markImageJustActivated)
            g_frameDuties.markImageJustActivated();
        CommandPrologue();
    }
    CommandBody body = g_bodies[Row] ? g_bodies[Row] : commandNotBuilt;
    body(spec.argument);
    return 1;
}

template <size_t... Rows> constexpr auto makeHandlers(std::index_sequence<Rows...>) {
    return std::array<CommandHandler, sizeof...(Rows)>{&commandHandler<Rows>...};
}
const auto kHandlers = makeHandlers(std::make_index_sequence<kCommandCount>());

} // namespace

CommandEntry g_commandTable[kCommandCount];

void ResetCommandTable() {
    for (int i = 0; i < kCommandCount; ++i) {
        g_commandTable[i] = {L"ZEL_", nullptr, nullptr, kHandlers[i], kCommands[i].flags, 1};
        g_bodies[i] = nullptr;
    }
    g_bodies[kTestplotRow] = commandNotBuilt;
    g_bodies[kDeactivateRow] = commandDeactivate;
}

namespace {
const int kTableReady = (ResetCommandTable(), 1);
}

int SetCommandBody(const wchar_t* globalName, CommandBody body) {
    (void)kTableReady;
    for (int i = 0; i < kCommandCount; ++i) {
        if (wcscmp(kCommands[i].globalName, globalName) == 0) {
            g_bodies[i] = body;
            return 1;
        }
    }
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
    return g_commandTable[code].handler() == RTNORM ? 1 : 3;
}

int CommandDisabledStub() {
    zcutPrintf(GetPrompt(853));
    return 1;
}
