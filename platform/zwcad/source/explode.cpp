// explode.cpp - the host's EXPLODE command.
#include "zwstate.h"

int zwCmdExplode() {
    zwOut(L"EXPLODE is not available.\n");
    return RTNORM;
}
