/*
 * commandtable.cpp - the plug-in's command table: the command list (commandlist.h) expanded
 * with every command's body, and the one dispatcher that runs a listed body.
 *
 *   kCommandList, RememberedAnswers, InstallCommands, CurrentCommandContext, RunListedBody
 */
#include "commands/commandtable.h"
#include "commands/commandcontext.h"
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
#include "bridge/bridge.h"
#include "commands/warpcommand.h"
#include "frame/commands.h"
#include "frame/framestate.h"
#include "rasterize/burncommands.h"
#include "rasterize/textcommands.h"
#include "textrecog/textrecog.h"

#include <cstdint>
#include <type_traits>

namespace {

// A listed body as the dispatcher runs it: with its context, whatever the body itself takes.
typedef int (*ContextBody)(const CommandContext&);

// Bodies that take their context take it; the others (below this layer, or asking for nothing
// of it) get what they take of it: the image record, the row's argument, or nothing.
template <auto Body> int withContext(const CommandContext& context) {
    using Fn = decltype(Body);
    if constexpr (std::is_invocable_v<Fn, const CommandContext&>)
        return Body(context);
    else if constexpr (std::is_invocable_v<Fn, ImageRecord&, int32_t>)
        return Body(context.image, context.argument);
    else if constexpr (std::is_invocable_v<Fn, ImageRecord&>)
        return Body(context.image);
    else if constexpr (std::is_invocable_v<Fn, BridgeState&>)
        return Body(context.session);
    else if constexpr (std::is_invocable_v<Fn, int32_t>)
        return Body(context.argument);
    else
        return Body();
}

// Bodies below this layer that also take the GACTIVE body (for an activation of their own) or
// the entities option (for their selection loop), handed them from here.
template <int (*Body)(ImageRecord&, ActivateImageFn)> int withActivation(const CommandContext& c) {
    return Body(c.image, Cmd_GACTIVE);
}
template <int (*Body)(ImageRecord&, RasterizeEntitiesFn)>
int withEntitiesOption(const CommandContext& c) {
    return Body(c.image, RasterizeEntitiesOption);
}

struct ListedBody {
    ContextBody body;
    CommandNeeds needs;
};

#define ZEL_COMMAND_BODY(name, promptId, needsWhat, bodyFn, ...)                                   \
    {withContext<bodyFn>, CommandNeeds::needsWhat},
constexpr ListedBody kListedBodies[kCommandListRows] = {ZEL_COMMAND_LIST(ZEL_COMMAND_BODY)};
#undef ZEL_COMMAND_BODY

// The frame's row of a listed command.
#define ZEL_WIDE(text) L##text
#define ZEL_COMMAND_ROW(name, promptId, needsWhat, bodyFn, ...)                                    \
    {.globalName = ZEL_WIDE(#name), .prompt = promptId, __VA_ARGS__},

CommandMemory g_rememberedAnswers;

} // namespace

constexpr CommandRow kCommandList[kCommandCount] = {ZEL_COMMAND_LIST(ZEL_COMMAND_ROW)};

static_assert(kCommandListRows == kCommandCount, "one row of the list for every host row");

CommandMemory& RememberedAnswers() {
    return g_rememberedAnswers;
}

void InstallCommands() {
    g_rememberedAnswers = CommandMemory();
}

CommandContext CurrentCommandContext(int32_t argument) {
    return CommandContext{*frame().curImage, session(), g_rememberedAnswers, frame().keywords,
                          argument};
}

int RunListedBody(CommandListRow row) {
    const ListedBody& listed = kListedBodies[row];
    // Without an image that can be made active the command ends here; IsmEnsureActiveImage has
    // said why.
    if (listed.needs == CommandNeeds::ActiveImage &&
        !IsmEnsureActiveImage(frame().curImage, Cmd_GACTIVE))
        return 0;
    // Made after the activation, which may have made another record current.
    return listed.body(CurrentCommandContext(kCommandList[row].argument));
}
