/*
 * commandcontext.h - what a command body works with, handed to it by the command layer's
 * dispatcher (RunListedBody) for every run, so that a body names no global state of the
 * layers below for what it is handed here.
 */
#ifndef ZELRAST_COMMANDS_COMMANDCONTEXT_H
#define ZELRAST_COMMANDS_COMMANDCONTEXT_H

#include <cstdint>

struct BridgeState;
struct CommandMemory;
struct ImageRecord;
struct PromptKeywordTables;

struct CommandContext {
    // The current image record when the body starts: the active image for a command that
    // needs one.  A body that activates another image reads the new current record itself.
    ImageRecord& image;
    BridgeState& session;                // the image session
    CommandMemory& kept;                 // the commands' remembered answers
    const PromptKeywordTables& keywords; // the keyword tables of the prompt files
    int32_t argument = 0;                // the row's argument
};

// The context the dispatcher hands a body (RunListedBody), made now: the current record as it
// is at this moment.  For a body that another runs from below the dispatch (GACTIVE's new
// image when the drawing has none).
CommandContext CurrentCommandContext(int32_t argument);

#endif
