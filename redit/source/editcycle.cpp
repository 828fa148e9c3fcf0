/*
 * editcycle.cpp - the modes of the edit cycle and the commands around it: REDIT_PICK_SELECT,
 * REDIT_PICK_CUT, REDIT_PICK_ENT, REDIT_PICK_SHOW_ENT, REDIT_ADD, REDIT_REMOVE, REDIT_SPECKLE,
 * REDIT_UNDO, REDIT_CLEAR, REDIT_APPLY, REDIT_BEGIN_RASTERIZE and REDIT_END_RASTERIZE.
 *
 * Picked pixels are moved, never copied, between curPicture and selPicture.  In removing mode
 * the two fields are exchanged, so that the very same pick steps move pixels out of the
 * selection; only REDIT_ADD and REDIT_REMOVE exchange them, and only when the mode changes.
 * Burning shapes in draws them into the emptied selPicture and merges it into the picture at
 * the end (black ink) or takes it out of the picture (white ink).
 */
#include <utility>

#include "commands.h"

namespace {

/* A new selection: the pick state starts afresh with the given treatment of picked pixels. */
void newSelection(int32_t cutPick, int32_t entityPick, int32_t showEntity) {
    RasterEditState& s = reditState;
    s.pickCount = 0;
    s.selMode = 1;
    s.lastPickMode = 1;
    s.lastPickCode = 1;
    s.cutPick = cutPick;
    s.unpickToggle = 0;
    s.entityPick = entityPick;
    if (entityPick) s.showEntity = showEntity;
}

/* The selection keeps its content while its record holds the empty picture, so that
 * REDIT_UNDO empties it. */
void recordEmptyAlternative(TPicture* picture) {
    rastUndoEnableImage(picture);
    rastClearImage(picture);
    rastUndoToggleImage(picture);
}

} // namespace

int32_t reditPickSelect(void*) {
    newSelection(0, 0, 0);
    return REDIT_OK;
}

int32_t reditPickCut(void*) {
    newSelection(1, 0, 0);
    return REDIT_OK;
}

int32_t reditPickEnt(void*) {
    newSelection(1, 1, 0);
    return REDIT_OK;
}

int32_t reditPickShowEnt(void*) {
    newSelection(1, 1, 1);
    return REDIT_OK;
}

/* REDIT_ADD: picking in adding mode; the pictures go back to their adding places when picking
 * was in removing mode. */
int32_t reditAdd(void*) {
    RasterEditState& s = reditState;
    if (s.pickMode && s.selMode == REDIT_REMOVE) exchangePictures();
    s.selMode = REDIT_ADD;
    s.pickMode = 1;
    setModeColours();
    return REDIT_OK;
}

/* REDIT_REMOVE: picking in removing mode; 18, with nothing changed, before the first pick. */
int32_t reditRemove(void*) {
    RasterEditState& s = reditState;
    if (s.pickCount == 0) return REDIT_RES_NO_PICKS;
    if (s.selMode == REDIT_ADD) exchangePictures();
    s.selMode = REDIT_REMOVE;
    setModeColours();
    return REDIT_OK;
}

/* REDIT_SPECKLE: speckle picking with the record's size limits, each at most the picture's
 * size; starts a cut selection in adding mode (through RasterEdit, so both are journalled). */
int32_t reditSpeckle(void* handle) {
    RasterEditState& s = reditState;
    const aHandleSpeckle* h = static_cast<const aHandleSpeckle*>(handle);
    s.speckleMode = 1;
    double rows = s.curPicture ? rastGetImageHeight(s.curPicture) : 0;
    double cols = s.curPicture ? rastGetImageWidth(s.curPicture) : 0;
    /* a limit that is not a number takes the picture's size */
    s.speckleHeight = h->height < rows ? h->height : rows;
    s.speckleWidth = h->width < cols ? h->width : cols;
    s.speckleKind = h->mode;
    RasterEdit(REDIT_PICK_CUT, nullptr);
    RasterEdit(REDIT_ADD, nullptr);
    return REDIT_OK;
}

/* REDIT_UNDO: the last recorded change of both pictures is taken back (or made again), and
 * the pick deltas change places with it. */
int32_t reditUndo(void*) {
    RasterEditState& s = reditState;
    if (!s.curPicture) return REDIT_OK;
    rastUndoToggleImage(s.curPicture);
    if (s.selPicture) rastUndoToggleImage(s.selPicture);
    std::swap(s.pickDeltaA, s.pickDeltaB);
    return REDIT_OK;
}

int32_t reditClear(void*) {
    RasterEditState& s = reditState;
    if (s.pickDeltaA) rastClearImage(s.pickDeltaA);
    if (s.pickDeltaB) rastClearImage(s.pickDeltaB);
    if (s.selPicture) {
        rastClearImage(s.selPicture);
        rastUndoResetImage(s.selPicture);
    }
    return REDIT_OK;
}

/* REDIT_APPLY: the selection (a shape the caller drew, say) is put into the picture.  27 when
 * memory runs out, with the selection consumed into the picture. */
int32_t reditApply(void*) {
    RasterEditState& s = reditState;
    if (!s.curPicture || !s.selPicture || !s.pickDeltaA || !s.pickDeltaB) return REDIT_OK;
    reditDrawIn(s.selPicture, s.fgColour, s.fgColour);
    rastClearImage(s.pickDeltaA);
    rastClearImage(s.pickDeltaB);
    s.prevInSel = 0;
    if (rastImageAndImage(s.pickDeltaA, s.selPicture, s.curPicture) &&
        rastOrImage(s.curPicture, s.selPicture, 0)) {
        recordEmptyAlternative(s.selPicture);
        return REDIT_OK;
    }
    reditOrConsuming(s.curPicture, s.selPicture);
    rastClearImage(s.pickDeltaA);
    return REDIT_RES_MEMORY;
}

/* REDIT_BEGIN_RASTERIZE: the drawing commands that follow draw into the emptied selPicture,
 * black or white as the record says. */
int32_t reditBeginRasterize(void* handle) {
    RasterEditState& s = reditState;
    s.pickMode = 0;
    s.rasterScale = 1.0;
    if (s.curPicture) rastUndoResetImage(s.curPicture);
    if (s.selPicture) {
        rastUndoDisableImage(s.selPicture);
        rastClearImage(s.selPicture);
    }
    s.rasterTarget = s.selPicture;
    rastSetGCColor(&s.reditGC, static_cast<const aHandleRasterize*>(handle)->ink ? 1 : 0);
    return REDIT_OK;
}

/* REDIT_END_RASTERIZE: black shapes are merged into the picture, white ones taken out of it,
 * both recorded for REDIT_UNDO; the ink is black again afterwards.  27 when memory runs out
 * (white ink: with the picture as it was). */
int32_t reditEndRasterize(void*) {
    RasterEditState& s = reditState;
    int32_t result = REDIT_OK;
    if (!s.curPicture || !s.selPicture || !s.pickDeltaA || !s.pickDeltaB) {
        rastSetGCColor(&s.reditGC, 1);
        return REDIT_OK;
    }
    rastUndoEnableImage(s.curPicture);
    if (rastGetGCColor(&s.reditGC) == 1) {
        reditDrawIn(s.selPicture, s.fgColour, s.fgColour);
        result = endSelection();
        if (result == REDIT_OK) {
            rastClearImage(s.pickDeltaB);
            recordEmptyAlternative(s.prevInSel ? s.curPicture : s.selPicture);
        }
    } else if (rastAndNotImage(s.curPicture, s.selPicture, 0)) {
        reditDrawIn(s.selPicture, s.bgColour, s.fgColour);
    } else {
        /* the part already erased goes back: the picture is as it was */
        rastUndoToggleImage(s.curPicture);
        rastUndoResetImage(s.curPicture);
        result = REDIT_RES_MEMORY;
    }
    rastSetGCColor(&s.reditGC, 1);
    return result;
}
