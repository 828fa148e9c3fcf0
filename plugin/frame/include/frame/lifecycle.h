/*
 * lifecycle.h - what the frame does for the plug-in's life cycle: the prompt tables and the
 * configuration at start-up, the host's version, the dialog switches and the progress meter.
 *
 * The host entry itself (its messages, save tracking, the document reactor) lies in the
 * plug-in's top layer (plugin/host), which calls these and the layers above the frame
 * directly.
 */
#ifndef ZELRAST_FRAME_LIFECYCLE_H
#define ZELRAST_FRAME_LIFECYCLE_H

#include "frame/imagerecord.h"

// 1 when the host has dialogs and the dialog switch (bit 0) is set; the switches are read
// afresh (RefreshDialogSwitches).
int IsDialogMode();
// Whether the host offers the dialogs the plug-in shows: a host above version 11.
bool HostHasDialogs();
// The host's status-bar progress meter; the vectoriser reports through it.
int SetProgressMeterPos(int position);
// Sets the host's proxy-notice switch to 0, whatever the host answers, so that drawings
// holding the plug-in's objects open without the host's notice about objects it cannot show.
void TurnOffProxyNotice();
// Reads the host's major version (the first two characters of the variable that main prompt
// 332 names) into frame().hostMajorVersion; left alone when the host does not answer.
void ReadHostMajorVersion();

// Loads the dialog prompt table, then the main one (which fills the keyword and command
// names), then reads the configuration into the template.  0 after printing why a table
// failed: a table that is missing, unreadable or lacks texts the plug-in reads.
int LoadPromptTables();
// Reads "zelrast.cfg" into record with the keyword tables of the loaded main table; the
// text-recognition keys go to frame().textConfig.
int ReadPluginConfiguration(ImageRecord* record);

// Returns every piece of the frame's state to what a fresh load of the library gives (tables
// freed, the state record assigned afresh).  The layers above have resets of their own; the
// top layer's PluginResetState runs them all.
void FrameResetState();

#endif
