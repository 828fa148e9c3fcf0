/*
 * burncommands.cpp - RasterizeEntities, until the burning commands are built.
 */
#include "rasterize/burncommands.h"

#include "frame/promptids.h"
#include "frame/prompts.h"
#include "zced.h"

int RasterizeEntities(int) {
    zcutPrintf(GetPrompt(kPromptCommandNotBuilt));
    return 0;
}
