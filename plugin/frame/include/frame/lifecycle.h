/*
 * lifecycle.h - the plug-in's host entry, its life-cycle state and the duties that later
 * subsystems hook into it.
 *
 * The host loads the plug-in and calls zcrxEntryPoint with numbered messages: 1 start-up,
 * 3 a drawing loaded, 4 a drawing unloaded, 5 a LISP call, 9 a save, 13 before quitting,
 * 2 unload.  A prompt table that fails to load at start-up blocks the plug-in: every later
 * message only prints the prompt-file error and shows a warning box (message 2 still removes
 * what start-up registered with the host).
 */
#ifndef ZELRAST_FRAME_LIFECYCLE_H
#define ZELRAST_FRAME_LIFECYCLE_H

#include "zcrx.h"

#include <cstddef>
#include <cstdint>

class SaveWatch;
class GCDocReactor;

// Exports: the interface version the plug-in was built for (0x7E50000) and the entry that
// handles one host message; it answers 0 for every message.
extern "C" int zcrxGetApiVersion();
extern "C" ZcRx::AppRetCode zcrxEntryPoint(ZcRx::AppMsgCode message, void* appId);

// 1 when the host is above version 11 and the dialog switch (bit 0) is set; also stores the
// switches in frame().dialogSwitches.
int IsDialogMode();
// The host's status-bar progress meter; the vectoriser reports through it.
int SetProgressMeterPos(int position);
// Sets the host's proxy-notice switch to 0, whatever the host answers, so that drawings
// holding the plug-in's objects open without the host's notice about objects it cannot show.
void TurnOffProxyNotice();
// Reads the host version, registers the commands when they are not, runs the image bridge's
// drawing-load duty when asked; 5100.
int OnFirstDrawingLoad(int runImageDuties);

// What the image bridge and text recognition do at the host's events that
// the frame receives (load, drawing load and close, save, command start and end, unload).
// Those subsystems install their functions here; a null entry is a duty that is not part of
// this build and is skipped.  Nothing else goes through here: a library calls the ones
// below it directly and takes what it needs from above as an argument.
struct FrameDuties {
    int (*deactivate)();    // end the image activation
    int (*onDrawingLoad)(); // per-drawing duties of the image bridge
    int (*deactivateIfPending)();
    void (*clearPendingDeactivate)();
    int (*saveModifiedImages)(); // write every modified image back
    int (*querySaveModifiedImages)(int dialogMode);
    int (*checkImageFileAccess)();
    // 1 while a save writes the drawing, 0 after it: the pick image's definition (a working
    // picture without a file) is kept out of the saved drawing.
    void (*keepPickImageOutOfSave)(int saving);
    int (*convertNativeImagesOnLoad)();
    void (*rememberLastEntity)();
    void (*convertNewNativeImage)();
    int (*setRasterVariablesOption)(int option);
    void (*freeScanLineBuffer)();
    int (*saveTextRecognitionFiles)(int saveWanted);
};

// Runs every subsystem's installer, in the order of the plug-in's one list
// (plugin/installers.cpp): each installs its duties (frame().frameDuties), and the command table's
// installer the command list (SetCommandList).  Start-up runs it before anything uses a duty,
// and FrameResetState runs it again.  Until a list is set, nothing runs.
void InstallSubsystems();

// Sets the list InstallSubsystems runs.  The plug-in library sets its list while it is
// loaded, before the host's first message; the list lives outside the frame's state record,
// so a reset keeps it.  The frame cannot name the subsystems above it, hence the hand-over.
typedef void (*SubsystemInstaller)();
void SetSubsystemInstallers(const SubsystemInstaller* list, size_t count);

// Returns every piece of plug-in state to what a fresh load of the library gives (tables
// freed, the state record assigned afresh) and runs the installers again.  Lets tests run
// several host sessions in one process.
void FrameResetState();

#endif
