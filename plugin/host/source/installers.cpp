/*
 * installers.cpp - the plug-in's one list of installers and its reset.
 *
 *   InstallPluginLayers, PluginResetState
 *
 * Every layer of the plug-in above the frame has one installer that returns its state to a
 * fresh load; this layer's own, last, hands the frame the command list with the handlers that
 * run it.  Start-up runs the list, and so does PluginResetState after
 * the frame's and the entry's records were assigned afresh.
 */
#include "commands/commandtable.h"
#include "commands/editcommands.h"
#include "bridge/bridge.h"
#include "frame/framestate.h"
#include "host/commandhandlers.h"
#include "host/entry.h"
#include "interact/interactstate.h"
#include "rasterize/burncommands.h"
#include "textrecog/textrecog.h"

namespace {

int runListedBody(int row) {
    return RunListedBody(static_cast<CommandListRow>(row));
}

// The frame's command table: the command layer's list, each row's handler running its body.
void installCommandTable() {
    SetCommandList(kCommandList);
    SetCommandHandlers(CommandHandlers<runListedBody>::rows.data());
}

// clang-format off
void (*const kPluginInstallers[])() = {
    InstallInteraction,
    InstallImageBridge,
    InstallRasterize,
    InstallTextRecognition,
    InstallEditCommands,
    InstallCommands,
    installCommandTable,
};
// clang-format on

} // namespace

void InstallPluginLayers() {
    for (auto install : kPluginInstallers)
        install();
}

void PluginResetState() {
    FrameResetState();
    // The reactors and the class were handed to the host, which unload takes back, so a reset
    // only forgets them.
    hostEntry() = HostEntryState{};
    InstallPluginLayers();
}
