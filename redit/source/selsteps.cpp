/*
 * selsteps.cpp - the steps of the edit cycle that cut, paste, the transforms and the scaled
 * target share: reditTakeSelection (leave pick mode, close the pick phase, swap back on
 * REMOVE), reditClosePickPhase, reditEndSelection, reditEraseSelection, reditRenewDeltaA,
 * reditDrawIn and reditMemoryOr.
 *
 * Picked pixels are moved, not copied, from curPicture into selPicture; in removing mode the
 * two fields are exchanged.  An operation on the selection first brings it into its adding
 * position, so that selPicture holds exactly the selected pixels and curPicture the rest, and
 * afterwards either merges it back (ending the selection) or removes it with the removal
 * recorded (erasing), so that REDIT_UNDO can take either back.
 */
#include <utility>

#include "reditstate.h"

void reditDrawIn(TPicture* picture, int32_t a, int32_t b) {
    setDrawColours(a, b);
    redrawPicture(picture);
}

int32_t reditMemoryOr(int32_t otherwise) {
    return rastIsError(RAST_ERR_MEMORY) ? REDIT_RES_MEMORY : otherwise;
}

static void stopRecording(TPicture* picture) {
    if (picture) rastUndoDisableImage(picture);
}

/* Finishes a pending select-all: REDIT_ALL moves nothing, so the move is made here, when the
 * next step needs the selection in place. */
void reditClosePickPhase(void) {
    RasterEditState& s = reditState;
    stopRecording(s.curPicture);
    stopRecording(s.selPicture);
    if (s.lastPickCode != REDIT_ALL || s.unpickToggle || !s.curPicture || !s.selPicture) return;
    if ((s.lastPickMode == REDIT_ADD) == (s.selMode == REDIT_ADD))
        rastOrImage(s.selPicture, s.curPicture, 1);
    else
        rastOrImage(s.curPicture, s.selPicture, 1);
}

/* Leaves pick mode; without picks 0.  With picks the pick phase is closed and the pictures are
 * brought into their adding position; 1. */
int reditTakeSelection(void) {
    RasterEditState& s = reditState;
    s.pickMode = 0;
    if (s.pickCount == 0) return 0;
    reditClosePickPhase();
    if (s.selMode == REDIT_REMOVE) std::swap(s.curPicture, s.selPicture);
    return 1;
}

/* Open picks go back into the picture and the pick state is reset, for the operations that
 * clear or replace the selection picture (saving, the whole-picture transforms), so that no
 * picked pixel is lost with it. */
void reditMergePicksBack(void) {
    RasterEditState& s = reditState;
    if (!s.pickMode || s.pickCount == 0 || !s.curPicture || !s.selPicture) return;
    reditTakeSelection();
    rastOrImage(s.curPicture, s.selPicture, 1);
    s.pickCount = 0;
    s.lastPickCode = 1;
    s.unpickToggle = 0;
}

/* Puts the selection back into the picture; selPicture keeps it as the previous selection.
 * When everything was selected the two pictures are exchanged instead.  0, or 27 with the
 * selection ORed back consuming it. */
int32_t reditEndSelection(void) {
    RasterEditState& s = reditState;
    rastClearImage(s.pickDeltaA);
    rastClearImage(s.pickDeltaB);
    if (rastImageIsAllWhite(s.curPicture)) {
        s.prevInSel = 1;
        std::swap(s.curPicture, s.selPicture);
        return REDIT_OK;
    }
    s.prevInSel = 0;
    if (rastImageAndImage(s.pickDeltaB, s.selPicture, s.curPicture) &&
        rastOrImage(s.curPicture, s.selPicture, 0) && rastOrImage(s.pickDeltaA, s.pickDeltaB, 0))
        return REDIT_OK;
    rastOrImage(s.curPicture, s.selPicture, 1);
    rastClearImage(s.pickDeltaA);
    rastClearImage(s.pickDeltaB);
    return REDIT_RES_MEMORY;
}

/* A recorded removal: the pixels of `gone` (not in the picture) are ORed in with recording on
 * and the record toggled, so the picture ends without them and REDIT_UNDO brings them back. */
static void recordedRemoval(TPicture* picture, TPicture* gone) {
    rastUndoEnableImage(picture);
    rastOrImage(picture, gone, 1);
    rastUndoToggleImage(picture);
}

/* Removes the selection from the picture, recorded; selPicture is empty afterwards. */
int32_t reditEraseSelection(void) {
    RasterEditState& s = reditState;
    if (s.entityPick) {
        reditDrawIn(s.pickDeltaA, s.bgColour, s.fgColour);
        recordedRemoval(s.curPicture, s.pickDeltaA);
        stopRecording(s.selPicture);
        rastClearImage(s.selPicture);
        rastClearImage(s.pickDeltaB);
        return REDIT_OK;
    }
    rastClearImage(s.pickDeltaB);
    rastPackWhiteImage(s.curPicture);
    rastUndoEnableImage(s.curPicture);
    stopRecording(s.selPicture);
    rastClearImage(s.pickDeltaA);
    if (rastImageIsAllWhite(s.curPicture)) {
        reditDrawIn(s.selPicture, s.bgColour, s.fgColour);
        std::swap(s.curPicture, s.selPicture);
        rastUndoEnableImage(s.curPicture);
        rastClearImage(s.curPicture);
    } else {
        recordedRemoval(s.curPicture, s.selPicture);
        if (rastUndoInquireImage(s.curPicture, s.pickDeltaB)) {
            reditDrawIn(s.pickDeltaB, s.bgColour, s.fgColour);
        } else {
            reditDrawIn(s.curPicture, s.fgColour, s.fgColour);
        }
        rastClearImage(s.pickDeltaB);
    }
    setDrawColours(s.fgColour, s.fgColour);
    return REDIT_OK;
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
