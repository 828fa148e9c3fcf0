/*
 * framestate.h - every mutable piece of the plug-in frame's state, in one record.
 *
 * The frame's globals are fields of this record, reached through frame() (the image session,
 * the interaction layer, rasterizing, recognition and the commands have records of their
 * own, reached the same way).  A field's fresh value is written once, here, so
 * FrameResetState returns to what a fresh load gives by assigning a fresh record and can
 * never miss a field.  Only the host's thread touches it.
 */
#ifndef ZELRAST_FRAME_FRAMESTATE_H
#define ZELRAST_FRAME_FRAMESTATE_H

#include "frame/commands.h"
#include "frame/config.h"
#include "frame/imagerecord.h"
#include "frame/keywords.h"
#include "frame/lifecycle.h"
#include "frame/prompts.h"

#include <cstdint>

struct FrameState;
// The frame's one state record; the same object for the whole run, a reset assigns it whole.
FrameState& frame();

struct FrameState {
    /* life cycle */
    int32_t hostMajorVersion = 0;
    int32_t dialogSwitches = 0;
    int32_t commandsRegistered = 0;

    /* prompt tables (owned) and the keyword names that point into the main one */
    PromptTable* promptTable = nullptr;
    PromptTable* dlgPromptTable = nullptr;
    PromptKeywordTables keywords = LoadedKeywordTables();

    /* command table and command run state */
    CommandTableState commands = LoadedCommandTable();
    int32_t modalCommandActive = 0;
    int32_t guardedCommandActive = 0;
    int32_t guardRefused = 0;
    int32_t activationLockState = 0; // 0 none, 1 switched off here, 2 was off already
    int32_t activationLockDepth = 0;

    /* image template (its extension list is owned) and the current record, which in every
       fresh record (also the temporary a reset assigns from) is the global template */
    ImageRecord imageTemplate = {};
    ImageRecord* curImage = &frame().imageTemplate;
    double viewScale = 0;
    GeoPoint viewOrigin = {0, 0};

    /* configuration values outside the image record */
    int32_t gapJump = 18;
    int32_t keepVectors = 1;
    wchar_t hatchLayerName[256] = L"ZelHatches";
    wchar_t linestyleLayerName[256] = L"ZelLinestyles";
    TextConfiguration textConfig;

    /* shared services */
    uint32_t lastSystemError = 0;
    int32_t ansiCodePage = -1; // read from the host at the first conversion
    int32_t tempImageCounter = 1;
    wchar_t sharedPath[1024] = {};
    char debugLogPath[1024] = {}; // empty: debugZelRX.txt in $TMPDIR (or /tmp)
};

#endif
