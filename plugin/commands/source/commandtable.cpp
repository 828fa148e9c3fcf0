/*
 * commandtable.cpp - the plug-in's command table: the command list (commandlist.h) expanded
 * with every command's body, handed to the frame.
 *
 *   kCommandList, RememberedAnswers, InstallCommandTable, RunListedBody
 */
#include "commands/commandtable.h"
#include "commands/commandlist.h"
#include "commands/commandmemory.h"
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
#include "frame/commands.h"
#include "rasterize/burncommands.h"
#include "rasterize/textcommands.h"
#include "textrecog/textrecog.h"

#include <cstdint>

namespace {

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

// The frame's row of a listed command.
#define ZEL_WIDE(text) L##text
#define ZEL_COMMAND_ROW(name, promptId, bodyFn, ...)                                               \
    {.globalName = ZEL_WIDE(#name), .prompt = promptId, __VA_ARGS__ __VA_OPT__(, ).body = bodyFn},

} // namespace

constexpr CommandRow kCommandList[kCommandCount] = {ZEL_COMMAND_LIST(ZEL_COMMAND_ROW)};

static_assert(kCommandListRows == kCommandCount, "one row of the list for every host row");

namespace {
CommandMemory g_rememberedAnswers;
} // namespace

CommandMemory& RememberedAnswers() {
    return g_rememberedAnswers;
}

void InstallCommandTable() {
    g_rememberedAnswers = CommandMemory();
    SetCommandList(kCommandList);
}

int RunListedBody(CommandListRow row) {
    const CommandRow& listed = kCommandList[row];
    return listed.body(listed.argument);
}
