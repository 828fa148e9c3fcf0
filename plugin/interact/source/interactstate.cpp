/*
 * interactstate.cpp - the interaction layer's state record and its reset.
 */
#include "interact/interactstate.h"

InteractState g_interactState;
VectorOutputSettings& g_vectorOutputSettings = g_interactState.vectorOutput;

void InteractResetState() {
    g_interactState = InteractState();
}

void InstallInteraction() {
    InteractResetState();
}
