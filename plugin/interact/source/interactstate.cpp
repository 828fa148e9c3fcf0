/*
 * interactstate.cpp - the interaction layer's state record and its reset.
 */
#include "interact/interactstate.h"

static InteractState g_interactState;
InteractState& interact() {
    return g_interactState;
}

void InteractResetState() {
    interact() = InteractState();
}

void InstallInteraction() {
    InteractResetState();
}
