/*
 * framestate.cpp - the frame's state record, its accessor and its reset.
 *
 *   frame, FrameResetState
 *
 * The record is one object with static storage: frame() answers the same object before any
 * code runs and across every reset.
 */
#include "frame/framestate.h"

static FrameState g_frameState{};
FrameState& frame() {
    return g_frameState;
}

void FrameResetState() {
    // What the record owns is freed.
    FreePromptTable(frame().promptTable);
    FreePromptTable(frame().dlgPromptTable);
    FreeExtensionList(&frame().imageTemplate);
    frame() = FrameState{};
}
