/*
 * cmdstate.cpp - the run state around every command and the document-activation lock.
 *
 *   CommandPrologue, CommandNestingGuard, CommandEpilogue, IsCommandActive,
 *   ResetDocActivationLock, LockDocActivation, UnlockDocActivation
 *
 * The lock keeps a depth and remembers whether this plug-in switched document activation off
 * (state 1) or found it off already (state 2), so activation is switched on again only by the
 * release that matches the lock which switched it off, never when something else had.
 */
#include "frame/commands.h"
#include "frame/promptids.h"
#include "frame/prompts.h"
#include "zced.h"
#include "frame/framestate.h"

int IsCommandActive() {
    return frame().modalCommandActive;
}

int ResetDocActivationLock() {
    FrameState& f = frame();
    ZcApDocManager* manager = zcDocManagerPtr();
    if (!manager) return 0;
    f.activationLockState = 0;
    f.activationLockDepth = 0;
    if (!manager->isDocumentActivationEnabled()) manager->enableDocumentActivation();
    return 1;
}

int LockDocActivation() {
    FrameState& f = frame();
    ZcApDocManager* manager = zcDocManagerPtr();
    if (!manager) return 0;
    if (manager->isDocumentActivationEnabled()) {
        manager->disableDocumentActivation();
        f.activationLockState = 1;
    } else if (f.activationLockState != 1) {
        f.activationLockState = 2;
    }
    f.activationLockDepth += 1;
    return 1;
}

int UnlockDocActivation() {
    FrameState& f = frame();
    ZcApDocManager* manager = zcDocManagerPtr();
    if (!manager) return 0;
    if (manager->isDocumentActivationEnabled()) {
        f.activationLockState = 0;
        f.activationLockDepth = 0;
    } else if (f.activationLockDepth > 1) {
        f.activationLockDepth -= 1;
    } else {
        if (f.activationLockState == 1) manager->enableDocumentActivation();
        f.activationLockDepth = 0;
        f.activationLockState = 0;
    }
    return 1;
}

void CommandPrologue() {
    FrameState& f = frame();
    f.modalCommandActive = 1;
    f.guardedCommandActive = 0;
    f.guardRefused = 0;
    ResetDocActivationLock();
    LockDocActivation();
}

int CommandNestingGuard() {
    FrameState& f = frame();
    if (f.guardedCommandActive == 1) {
        zcutPrintf(L"  %s\n>>", GetPrompt(kPromptNestedCommandRefused));
        f.guardRefused = 1;
        return 0;
    }
    f.guardedCommandActive = 1;
    f.guardRefused = 0;
    LockDocActivation();
    return 1;
}

void CommandEpilogue() {
    FrameState& f = frame();
    if (f.guardedCommandActive == 1) {
        if (f.guardRefused == 1) {
            f.guardRefused = 0;
        } else {
            f.guardedCommandActive = 0;
            UnlockDocActivation();
        }
    } else if (f.modalCommandActive == 1) {
        f.guardRefused = 0;
        f.modalCommandActive = 0;
        UnlockDocActivation();
    }
}
