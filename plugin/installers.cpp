/*
 * installers.cpp - the plug-in's one list of subsystem installers.
 *
 * Every subsystem folder of the plug-in has one installer that resets its state and fills
 * its frame duties (frame().frameDuties); the command table's installer, last, hands the frame
 * the command list.  They are listed here, in the order they run, and handed to the
 * frame while the library loads, before the host's first message; the frame runs them at
 * start-up and again after every reset.
 */
#include "bridge/bridgestate.h"
#include "commands/commandtable.h"
#include "commands/editcommands.h"
#include "frame/lifecycle.h"
#include "interact/interactstate.h"
#include "rasterize/burncommands.h"
#include "textrecog/textrecog.h"

namespace {

// clang-format off
const SubsystemInstaller kPluginInstallers[] = {
    InstallInteraction,
    InstallImageBridge,
    InstallRasterize,
    InstallTextRecognition,
    InstallEditCommands,
    InstallCommandTable,
};
// clang-format on

const bool s_installersSet =
    (SetSubsystemInstallers(kPluginInstallers,
                            sizeof kPluginInstallers / sizeof kPluginInstallers[0]),
     true);

} // namespace
