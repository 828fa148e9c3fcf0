/*
 * installers.cpp - runs the subsystems' installers.
 *
 *   InstallSubsystems, SetSubsystemInstallers
 *
 * Each subsystem above the frame (image bridge, interaction, edit commands, rasterising, text
 * recognition) hands the frame its life-cycle duties (frame().frameDuties)
 * through one installer, and the command table's installer hands it the command list
 * (SetCommandList).  The one list of them is the
 * plug-in's (plugin/installers.cpp), handed over when the library loads; start-up runs it,
 * and so does FrameResetState after it assigned the fresh state, so a duty or the command
 * list is never lost to a reset.  The frame alone runs no installer and has no command.
 */
#include "frame/lifecycle.h"

namespace {

// Not part of the state record: a reset must not forget who installs.
constinit const SubsystemInstaller* s_installers = nullptr;
constinit size_t s_installerCount = 0;

} // namespace

void SetSubsystemInstallers(const SubsystemInstaller* list, size_t count) {
    s_installers = list;
    s_installerCount = list ? count : 0;
}

void InstallSubsystems() {
    for (size_t i = 0; i < s_installerCount; i++)
        s_installers[i]();
}
