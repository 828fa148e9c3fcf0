/*
 * installers.cpp - the one list of the subsystems' installers.
 *
 *   InstallSubsystems
 *
 * Each subsystem above the frame (image bridge, interaction, edit commands, vectorising,
 * rasterising, text recognition) hands the frame its life-cycle duties (g_frameDuties) and
 * its command bodies (SetCommandBody) through one installer, added to this list.  Start-up
 * runs the list, and so does FrameResetState after it assigned the fresh state, so a duty or
 * a body is never lost to a reset.
 */
#include "frame/commands.h"
#include "frame/lifecycle.h"

namespace {

typedef void (*SubsystemInstaller)();

const SubsystemInstaller kInstallers[] = {
    InstallFrameCommands,
    InstallVectorising,
};

} // namespace

void InstallSubsystems() {
    for (SubsystemInstaller install : kInstallers)
        install();
}
