// The host entry's tests: the plug-in's own command handlers over doubles of the bodies.
#ifndef ZELRAST_HOST_HOSTTEST_H
#define ZELRAST_HOST_HOSTTEST_H

#include "commands/commandtable.h"
#include "frame/commands.h"
#include "host/commandhandlers.h"

#include <algorithm>
#include <iterator>

// A double of one row's body; it is handed the row it runs for.
typedef int (*BodyDouble)(int row);
inline BodyDouble g_bodyDoubles[kCommandCount];

// A row's double where the test set one, else its listed body.
inline int runDoubleOrListed(int row) {
    return g_bodyDoubles[row] ? g_bodyDoubles[row](row)
                              : RunListedBody(static_cast<CommandListRow>(row));
}

// The plug-in's handlers over the doubles, in place of its own, without a double yet.  Set
// them before the first drawing registers the commands: the host keeps the handlers it was
// given.  A reset puts the plug-in's own back.
inline void useBodyDoubles() {
    std::fill(std::begin(g_bodyDoubles), std::end(g_bodyDoubles), nullptr);
    SetCommandHandlers(CommandHandlers<runDoubleOrListed>::rows.data());
}

#endif
