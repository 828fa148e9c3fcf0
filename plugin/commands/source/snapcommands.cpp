/*
 * snapcommands.cpp - the raster snap commands and GAUTOSNAP.
 *
 *   RunRasterSnap, Cmd_GAUTOSNAP
 */
#include "commands/attachcommands.h"
#include "bridge/bridge.h"
#include "bridge/promptids.h"
#include "commands/imagecommands.h"
#include "frame/prompts.h"
#include "interact/input.h"
#include "interact/promptids.h"
#include "zced.h"

#include <cwchar>

// Runs a raster snap with snapCommandActive set to 1 just around the RasterSnap call, and sets
// autoSnapOn, held in the same session snap state, from a typed 0 or 1.
int RunRasterSnap(const CommandContext& context) {
    RasterSnapContext& c = context.session.snap;
    c.snapCommandActive = 1;
    RasterSnap(context.image, context.argument, Cmd_GACTIVE);
    c.snapCommandActive = 0;
    return 1;
}

int Cmd_GAUTOSNAP(const CommandContext& context) {
    RasterSnapContext& c = context.session.snap;
    wchar_t prompt[256];
    swprintf(prompt, sizeof prompt / sizeof prompt[0],
             c.autoSnapOn == 1 ? L" %ls: 0,<1> : " : L" %ls: <0>,1 : ",
             GetPrompt(kPromptAutoSnapLabel));
    // Stands for no answer: if it is still -1 after the prompt, the setting stays without a
    // message, whereas 2 is reported as invalid.
    int32_t value = -1;
    if (!GetInteger(4, prompt, &value) || value == -1) return 1;
    if (value == 0 || value == 1)
        c.autoSnapOn = value;
    else
        zcutPrintf(L"%s: %d", GetPrompt(kPromptInvalidValue), value);
    return 1;
}
