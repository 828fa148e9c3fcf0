/*
 * selsteps.cpp - the steps that cut, paste, the transforms and the scaled target share beside
 * those of the edit cycle: reditTakeSelection (leave pick mode, close the pick phase, swap back
 * on REMOVE, for the commands that check their record first or run without picks as well),
 * reditRenewDeltaA and reditMemoryOr.
 */
#include "reditstate.h"

int32_t reditMemoryOr(int32_t otherwise) {
    return rastIsError(RAST_ERR_MEMORY) ? REDIT_RES_MEMORY : otherwise;
}

/* Leaves pick mode; without picks 0.  With picks the pick phase is closed and the pictures are
 * brought into their adding position; 1, or -1 when a pending select-all could not be
 * completed for lack of memory (nothing moved). */
int reditTakeSelection(void) {
    RasterEditState& s = reditState;
    s.pickMode = 0;
    if (s.pickCount == 0 || !s.curPicture || !s.selPicture || !s.pickDeltaA || !s.pickDeltaB)
        return 0;
    if (!closePickPhase()) return -1;
    swapOnRemove();
    return 1;
}

/* Replaces pickDeltaA by a new all-white picture like curPicture.  0; 1 when it cannot be
 * made and the engine entered its safe state. */
int32_t reditRenewDeltaA(void) {
    RasterEditState& s = reditState;
    const bool target = s.rasterTarget == s.pickDeltaA;
    if (s.pickDeltaA) rastFreeImage(s.pickDeltaA);
    s.pickDeltaA = rastAllocRegisterImage(s.curPicture);
    if (target) s.rasterTarget = s.pickDeltaA;
    if (s.pickDeltaA) return REDIT_OK;
    return RasterEdit(REDIT_SAFE_STATE, nullptr);
}
