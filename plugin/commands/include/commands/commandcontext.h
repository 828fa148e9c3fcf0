/*
 * commandcontext.h - what a command body works with, handed to it by the command layer's
 * dispatcher (RunListedBody) for every run.
 */
#ifndef ZELRAST_COMMANDS_COMMANDCONTEXT_H
#define ZELRAST_COMMANDS_COMMANDCONTEXT_H

#include <cstdint>

struct BridgeState;
struct CommandMemory;
struct ImageRecord;

struct CommandContext {
    // The current image record when the body starts: the active image for a command that
    // needs one.  A body that activates another image reads the new current record itself.
    ImageRecord& image;
    BridgeState& session; // the image session
    CommandMemory& kept;  // the commands' remembered answers
    int32_t argument = 0; // the row's argument
};

#endif
