/*
 * entry.h - the plug-in's host entry and its life cycle: the top layer of the plug-in.
 *
 * The host loads the plug-in and calls zcrxEntryPoint with numbered messages: 1 start-up,
 * 3 a drawing loaded, 4 a drawing unloaded, 5 a LISP call, 9 a save, 13 before quitting,
 * 2 unload.  A prompt table that fails to load at start-up blocks the plug-in: every later
 * message only prints the prompt-file error and shows a warning box (message 2 still removes
 * what start-up registered with the host).  This layer calls the frame, the image bridge,
 * text recognition and the command table directly; nothing below calls it.
 */
#ifndef ZELRAST_HOST_ENTRY_H
#define ZELRAST_HOST_ENTRY_H

#include "zcrx.h"

#include <cstdint>

class SaveWatch;
class GCDocReactor;

// Exports: the interface version the plug-in was built for (0x7E50000) and the entry that
// handles one host message; it answers 0 for every message.
extern "C" int zcrxGetApiVersion();
extern "C" ZcRx::AppRetCode zcrxEntryPoint(ZcRx::AppMsgCode message, void* appId);

// Reads the host version, registers the commands when they are not, runs the image bridge's
// drawing-load duty when asked; 5100.
int OnFirstDrawingLoad(int runImageDuties);

// What the entry keeps with the host between messages (all zero at load).
struct HostEntryState {
    int32_t promptFileFailed = 0; // a prompt table failed at start-up; never reset
    SaveWatch* saveWatch = nullptr;
    GCDocReactor* docReactor = nullptr;
    ZcRxClass* saverClass = nullptr;
    // 1 after QUIT, CLOSE or EXIT ended while dialog mode was off, 0 after any other command.
    int32_t closingWithoutDialog = 0;
};
// The entry's one state record, the same object for the whole run.
HostEntryState& hostEntry();

// Runs every layer's installer, in the order of the plug-in's one list (installers.cpp): each
// returns its layer's state to a fresh load, the command table's hands the frame the command
// list, and the last sets the handlers that run it.  Start-up runs it before anything else.
void InstallPluginLayers();
// Every layer's state back to what a fresh load of the library gives: the frame's and the
// entry's records afresh, then InstallPluginLayers.  Lets tests run several host sessions in
// one process.
void PluginResetState();

#endif
