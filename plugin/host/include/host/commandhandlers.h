/*
 * commandhandlers.h - the handlers the host calls for the plug-in's commands: one a row of the
 * command list, each opening the frame's run state (RunCommandRow) around the row's body.
 */
#ifndef ZELRAST_HOST_COMMANDHANDLERS_H
#define ZELRAST_HOST_COMMANDHANDLERS_H

#include "frame/commands.h"

#include <array>
#include <cstddef>
#include <utility>

// The handlers over one way of running a row's body: the plug-in runs the command layer's
// (RunListedBody); a test may run doubles through the very same handlers.
template <int (*RunBody)(int row)> struct CommandHandlers {
    template <int Row> static int handle() { return RunCommandRow(Row, RunBody); }
    template <std::size_t... Rows>
    static constexpr std::array<CommandHandler, kCommandCount> make(std::index_sequence<Rows...>) {
        return {&handle<Rows>...};
    }
    // In row order, for SetCommandHandlers.
    static constexpr std::array<CommandHandler, kCommandCount> rows =
        make(std::make_index_sequence<kCommandCount>());
};

#endif
