// The frame's tests name the plug-in's commands as the plug-in does: the command layer's list,
// without its bodies, handed to the frame once for the whole program.
#include "commands/commandlist.h"
#include "frame/commands.h"

namespace {

#define ZEL_WIDE(text) L##text
#define FRAME_TEST_ROW(name, promptId, needs, bodyFn, ...)                                         \
    {.globalName = ZEL_WIDE(#name), .prompt = promptId, __VA_ARGS__},

constexpr CommandRow kListedWithoutBodies[] = {ZEL_COMMAND_LIST(FRAME_TEST_ROW)};
static_assert(sizeof kListedWithoutBodies / sizeof kListedWithoutBodies[0] == kCommandCount);

const bool s_listSet = (SetCommandList(kListedWithoutBodies), true);

} // namespace
