/*
 * interactstate.cpp - the interaction layer's state record and its reset.
 */
#include "interact/interactstate.h"

InteractState g_interactState;

void InteractResetState() {
    g_interactState = InteractState();
}
