// The frame's tests hand the frame the plug-in's command list without its bodies, through
// the installer list, as the plug-in does with its own.
#include "testcommands.h"
#include "frame/lifecycle.h"

#include <algorithm>

CommandRow g_testCommands[kCommandCount];

namespace {

#define ZEL_WIDE(text) L##text
#define FRAME_TEST_ROW(name, promptId, needs, bodyFn, ...)                                         \
    {.globalName = ZEL_WIDE(#name), .prompt = promptId, __VA_ARGS__},

constexpr CommandRow kListedWithoutBodies[] = {ZEL_COMMAND_LIST(FRAME_TEST_ROW)};
static_assert(sizeof kListedWithoutBodies / sizeof kListedWithoutBodies[0] == kCommandCount);

void installTestCommands() {
    std::copy(std::begin(kListedWithoutBodies), std::end(kListedWithoutBodies), g_testCommands);
    g_testCommands[ROW_GINACTIVE].body = Cmd_GINACTIVE;
    SetCommandList(g_testCommands);
}

const SubsystemInstaller kTestInstallers[] = {installTestCommands};

const bool s_installersSet = (SetSubsystemInstallers(kTestInstallers, 1), true);

} // namespace
