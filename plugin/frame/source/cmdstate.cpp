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
    ZcApDocManager* manager = zcDocManagerPtr();
    if (!manager) return 0;
    frame().activationLockState = 0;
    frame().activationLockDepth = 0;
    if (!manager->isDocumentActivationEnabled()) manager->enableDocumentActivation();
    return 1;
}

int LockDocActivation() {
    ZcApDocManager* manager = zcDocManagerPtr();
    if (!manager) return 0;
    if (manager->isDocumentActivationEnabled()) {
        manager->disableDocumentActivation();
        frame().activationLockState = 1;
    } else if (frame().activationLockState != 1) {
        frame().activationLockState = 2;
    }
    frame().activationLockDepth += 1;
    return 1;
}

int UnlockDocActivation() {
    ZcApDocManager* manager = zcDocManagerPtr();
    if (!manager) return 0;
    if (manager->isDocumentActivationEnabled()) {
        frame().activationLockState = 0;
        frame().activationLockDepth = 0;
    } else if (frame().activationLockDepth > 1) {
        frame().activationLockDepth -= 1;
    } else {
        if (frame().activationLockState == 1) manager->enableDocumentActivation();
        frame().activationLockDepth = 0;
        frame().activationLockState = 0;
    }
    return 1;
}

void CommandPrologue() {
    frame().modalCommandActive = 1;
    frame().guardedCommandActive = 0;
    frame().guardRefused = 0;
    ResetDocActivationLock();
    LockDocActivation();
}

int CommandNestingGuard() {
    if (frame().guardedCommandActive == 1) {
        zcutPrintf(L"  %s\n>>", GetPrompt(kPromptNestedCommandRefused));
        frame().guardRefused = 1;
        return 0;
    }
    frame().guardedCommandActive = 1;
    frame().guardRefused = 0;
    LockDocActivation();
    return 1;
}

void CommandEpilogue() {
    if (frame().guardedCommandActive == 1) {
        if (frame().guardRefused == 1) {
            frame().guardRefused = 0;
        } else {
            frame().guardedCommandActive = 0;
            UnlockDocActivation();
        }
    } else if (frame().modalCommandActive == 1) {
        frame().guardRefused = 0;
        frame().modalCommandActive = 0;
        UnlockDocActivation();
    }
}
