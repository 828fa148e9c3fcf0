/*
 * burncommands.cpp - RasterizeEntities, until the burning commands are built, and the
 * rasteriser's installer.
 */
#include "rasterize/burncommands.h"

#include "frame/lifecycle.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "zced.h"

int RasterizeEntities(int) {
    zcutPrintf(GetPrompt(kPromptCommandNotBuilt));
    return 0;
}

void InstallRasterize() {
    g_frameDuties.rasterizeEntities = RasterizeEntities;
}
