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

int IsCommandActive() {
    return g_modalCommandActive;
}

int ResetDocActivationLock() {
    ZcApDocManager* manager = zcDocManagerPtr();
    if (!manager) return 0;
    g_activationLockState = 0;
    g_activationLockDepth = 0;
    if (!manager->isDocumentActivationEnabled()) manager->enableDocumentActivation();
    return 1;
}

int LockDocActivation() {
    ZcApDocManager* manager = zcDocManagerPtr();
    if (!manager) return 0;
    if (manager->isDocumentActivationEnabled()) {
        manager->disableDocumentActivation();
        g_activationLockState = 1;
    } else if (g_activationLockState != 1) {
        g_activationLockState = 2;
    }
    g_activationLockDepth += 1;
    return 1;
}

int UnlockDocActivation() {
    ZcApDocManager* manager = zcDocManagerPtr();
    if (!manager) return 0;
    if (manager->isDocumentActivationEnabled()) {
        g_activationLockState = 0;
        g_activationLockDepth = 0;
    } else if (g_activationLockDepth > 1) {
        g_activationLockDepth -= 1;
    } else {
        if (g_activationLockState == 1) manager->enableDocumentActivation();
        g_activationLockDepth = 0;
        g_activationLockState = 0;
    }
    return 1;
}

void CommandPrologue() {
    g_modalCommandActive = 1;
    g_guardedCommandActive = 0;
    g_guardRefused = 0;
    ResetDocActivationLock();
    LockDocActivation();
}

int CommandNestingGuard() {
    if (g_guardedCommandActive == 1) {
        zcutPrintf(L"  %s\n>>", GetPrompt(kPromptNestedCommandRefused));
        g_guardRefused = 1;
        return 0;
    }
    g_guardedCommandActive = 1;
    g_guardRefused = 0;
    LockDocActivation();
    return 1;
}

void CommandEpilogue() {
    if (g_guardedCommandActive == 1) {
        if (g_guardRefused == 1) {
            g_guardRefused = 0;
        } else {
            g_guardedCommandActive = 0;
            UnlockDocActivation();
        }
    } else if (g_modalCommandActive == 1) {
        g_guardRefused = 0;
        g_modalCommandActive = 0;
        UnlockDocActivation();
    }
}
