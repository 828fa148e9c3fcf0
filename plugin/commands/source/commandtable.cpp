/*
 * commandtable.cpp - the plug-in's command table: every row of the frame's table with the
 * body it runs.
 *
 *   InstallCommandTable
 *
 * A reader finds a command's body here by its name.  The table is checked against the
 * frame's rows when it compiles (name, prompt and flags, row by row), so a row added, moved or
 * renamed on one side only does not build.
 */
#include "commands/commandtable.h"
#include "commands/attachcommands.h"
#include "commands/cleanup.h"
#include "commands/colorcommands.h"
#include "commands/convertcommands.h"
#include "commands/cutpaste.h"
#include "commands/drawcommands.h"
#include "commands/editcommands.h"
#include "commands/imagecommands.h"
#include "bridge/activation.h"
#include "bridge/imagetable.h"
#include "bridge/selection.h"
#include "commands/warpcommand.h"
#include "frame/commandrows.h"
#include "frame/commands.h"
#include "rasterize/burncommands.h"
#include "rasterize/textcommands.h"
#include "textrecog/textrecog.h"

#include <cstdint>
#include <string_view>

namespace {

struct PluginCommand {
    const wchar_t* name;
    int16_t prompt; // main prompt of the local name; -1: the global name is the local name
    int32_t flags;  // host command flags
    CommandBody body;
};

// Bodies that take no argument, run as a row's body.
template <int (*Body)()> int noArgument(int32_t) {
    return Body();
}

// Bodies below this table, handed the GACTIVE body for their guard (and the entities option
// for their selection loop) from here.
template <int (*Body)(ActivateImageFn)> int activating(int32_t) {
    return Body(Cmd_GACTIVE);
}
template <int (*Body)(ActivateImageFn, RasterizeEntitiesFn)> int activatingWithEntities(int32_t) {
    return Body(Cmd_GACTIVE, RasterizeEntitiesOption);
}

// clang-format off
// Row order is the frame's: the function code of a LISP call.
constexpr PluginCommand kPluginCommands[] = {
    {L"GTRACE", 353, 0, Cmd_GTRACE},
    {L"GPASTE", 355, 0, Cmd_GPASTE},
    {L"GSAVE", 356, 0, TypedGSAVE},
    {L"GCUT", 357, 0, Cmd_GCUT},
    {L"GCROP", 358, 0, Cmd_GCROP},
    {L"GRASTER", 359, 2, activating<Cmd_GRASTER>},
    {L"GERASE", 360, 0, noArgument<Cmd_GERASE>},
    {L"GSPECKL", 361, 0, Cmd_GSPECKL},
    {L"GCOPY", 362, 0, noArgument<Cmd_GCOPY>},
    {L"GMOVE", 363, 0, noArgument<Cmd_GMOVE>},
    {L"GSCALE", 364, 0, noArgument<Cmd_GSCALE>},
    {L"GROTATE", 365, 0, noArgument<Cmd_GROTATE>},
    {L"GMIRROR", 366, 0, noArgument<Cmd_GMIRROR>},
    {L"GDESKEW", 367, 0, Cmd_GDESKEW},
    {L"GVECTOR", 368, 0, Cmd_GVECTOR},
    {L"GINFO", 369, 0, Cmd_GINFO},
    {L"GCHANGE", 371, 0, noArgument<Cmd_GCHANGE>},
    {L"GCREATE", 373, 0, Cmd_GCREATE},
    {L"TESTPLOT", -1, 0, noArgument<Cmd_TESTPLOT>},
    {L"GSMOOTH", 376, 0, Cmd_GSMOOTH},
    {L"GINVERT", 377, 0, Cmd_GINVERT},
    {L"GRESIZE", 378, 0, Cmd_GRESIZE},
    {L"GTURN", 380, 0, Cmd_GTURN},
    {L"GARRAY", 381, 0, noArgument<Cmd_GARRAY>},
    {L"GHELP", 582, 0, Cmd_GHELP},
    {L"GINACTIVE", 583, 0, noArgument<IsmDeactivate>},
    {L"GREFLCT", 383, 0, Cmd_GREFLCT},
    {L"GCONVRT", 386, 0, Cmd_GCONVRT},
    {L"GRUB", 387, 0, noArgument<Cmd_GRUB>},
    {L"GOSNAP", 388, 0, Cmd_GOSNAP},
    {L"GTCONVRT", 614, 0, Cmd_GTCONVRT},
    {L"GEDGE", 616, 0, Cmd_GEDGE},
    {L"GECONVRT", 684, 0, Cmd_GECONVRT},
    {L"GTCONFIG", 617, 0, Cmd_GTCONFIG},
    {L"GTRAIN", 632, 0, Cmd_GTRAIN},
    {L"GARC", 1054, 0, noArgument<Cmd_GARC>},
    {L"GCIRCLE", 1055, 0, noArgument<Cmd_GCIRCLE>},
    {L"GLINE", 669, 0, noArgument<Cmd_GLINE>},
    {L"GOFFSET", 672, 0, noArgument<Cmd_GOFFSET>},
    {L"GADESKEW", 682, 0, Cmd_GADESKEW},
    {L"GOSR", 727, 0, Cmd_GOSR},
    {L"GBURN", 596, 0, activating<Cmd_GBURN>},
    {L"GACTIVE", 780, 0, Cmd_GACTIVE},
    {L"GATTACH", 781, 0, Cmd_GATTACH},
    {L"RNONE", 844, 1, RunRasterSnap},
    {L"REND", 834, 1, RunRasterSnap},
    {L"RINT", 835, 1, RunRasterSnap},
    {L"RNEA", 836, 1, RunRasterSnap},
    {L"REDGE", 843, 1, RunRasterSnap},
    {L"RMID", 839, 1, RunRasterSnap},
    {L"RPER", 837, 1, RunRasterSnap},
    {L"RCEN", 841, 1, RunRasterSnap},
    {L"RPERA", 838, 1, RunRasterSnap},
    {L"RTAN", 842, 1, RunRasterSnap},
    {L"RMIDA", 840, 1, RunRasterSnap},
    {L"GWARP", 905, 0, noArgument<Cmd_GWARP>},
    {L"GVSCAN", 911, 0, Cmd_GVSCAN},
    {L"GSCAN", 925, 0, Cmd_GSCAN},
    {L"GCELEV", 940, 0, Cmd_GCELEV},
    {L"GRAHEAD", 941, 2, Cmd_GRAHEAD},
    {L"GRELIMIT", 942, 0, Cmd_GRELIMIT},
    {L"GJOIN", 943, 0, Cmd_GJOIN},
    {L"GVSKEW", 944, 2, Cmd_GVSKEW},
    {L"GCONCEN", 945, 2, Cmd_GCONCEN},
    {L"GCALIKE", 946, 2, Cmd_GCALIKE},
    {L"GAUTOSNAP", 1019, 0, Cmd_GAUTOSNAP},
    {L"GACLEAN", 1058, 0, noArgument<Cmd_GACLEAN>},
    {L"GCLEANIOP", 1059, 0, noArgument<Cmd_GCLEANIOP>},
    {L"GFILTER", 1076, 0, noArgument<Cmd_GFILTER>},
    {L"GSEPARATE", 1077, 0, noArgument<Cmd_GSEPARATE>},
    {L"GREDUCE", 1078, 0, noArgument<Cmd_GREDUCE>},
    {L"GBITONAL", 1095, 0, noArgument<Cmd_GBITONAL>},
    {L"GSLICE", 1145, 0, noArgument<Cmd_GSLICE>},
    {L"GRECTANGLE", 1146, 0, noArgument<Cmd_GRECTANGLE>},
    {L"GLINE2", 1148, 0, noArgument<Cmd_GLINE2>},
    {L"GCLINE", 1151, 0, noArgument<Cmd_GCLINE>},
    {L"GCARC", 1152, 0, noArgument<Cmd_GCARC>},
    {L"GCCIRCLE", 1153, 0, noArgument<Cmd_GCCIRCLE>},
    {L"GCCIRCLE2P", 1154, 0, noArgument<Cmd_GCCIRCLE2P>},
    {L"GDETACH", 1158, 0, Cmd_GDETACH},
    {L"GTEXT", 1167, 0, activating<Cmd_GTEXT>},
    {L"GCTEXT", 1168, 0, activatingWithEntities<Cmd_GCTEXT>},
    {L"GHYBRIDMODE", 1174, 0, noArgument<Cmd_GHYBRIDMODE>},
    {L"GHTEXT", 1179, 0, activatingWithEntities<Cmd_GHTEXT>},
    {L"GROTRECTANGLE", 1181, 0, noArgument<Cmd_GROTRECTANGLE>},
    {L"GMCOPY", 1196, 0, noArgument<Cmd_GMCOPY>},
    {L"GCOORDS", 374, 0, Cmd_GCOORDS},
    {L"GPDFATTACH", 1212, 0, Cmd_GPDFATTACH},
    {L"GPDFSAVE", 1213, 0, Cmd_GPDFSAVE},
    {L"GIMPORT", 1225, 0, Cmd_GIMPORT},
    {L"GREFERENCE", 1231, 0, Cmd_GREFERENCE},
    {L"GEXPORT", 1234, 0, Cmd_GEXPORT},
};
// clang-format on

static_assert(sizeof kPluginCommands / sizeof kPluginCommands[0] == kCommandCount,
              "one body for every row of the frame");

// Every row names the frame's command, with its prompt and flags.
constexpr bool matchesFrameRows() {
    for (int i = 0; i < kCommandCount; ++i) {
        const PluginCommand& ours = kPluginCommands[i];
        const CommandRow& frame = kCommandRows[i];
        if (std::wstring_view(ours.name) != std::wstring_view(frame.globalName) ||
            ours.prompt != frame.prompt || ours.flags != frame.flags)
            return false;
    }
    return true;
}
static_assert(matchesFrameRows(), "the command table follows the frame's rows");

} // namespace

void InstallCommandTable() {
    CommandBody bodies[kCommandCount];
    for (int i = 0; i < kCommandCount; ++i)
        bodies[i] = kPluginCommands[i].body;
    SetCommandBodies(bodies);
}
