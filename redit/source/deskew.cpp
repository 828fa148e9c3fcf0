/*
 * deskew.cpp - REDIT_DESKEW: turning the selection by a measured skew about a point.
 *
 * The plug-in measures the direction of a line that should be horizontal or vertical; the
 * correction is the smallest turn that makes it so.  The selection is turned as a picture of
 * its own and comes back as a fresh selection, so the user sees the turned pixels highlighted
 * and can still move or cancel them; the copy of the unturned pixels only erases them from the
 * display.  Memory running out while turning drops the picture and enters the safe state,
 * since the selected pixels are gone by then.
 */
#include <cmath>
#include <initializer_list>
#include <numbers>

#include "reditstate.h"

/* The turn that makes a line of direction a horizontal or vertical; a finite a.  The angle is
 * first brought below pi (by a remainder, so that a huge angle cannot loop). */
static double deskewCorrection(double a) {
    constexpr double pi = std::numbers::pi;
    if (a >= pi) a = std::fmod(a, pi);
    if (a <= pi / 4) return -a;
    if (a >= 3 * pi / 4) return pi - a;
    return pi / 2 - a;
}

/* The ending of every path that kept the picture: fresh undo lists, recording paused, on both
 * pictures and new empty pick deltas.  The result, or the safe state's when any step fails. */
static int32_t deskewFinish(int32_t result) {
    RasterEditState& s = reditState;
    for (TPicture* p : {s.curPicture, s.selPicture})
        if (!rastUndoProtectImage(p) || !rastUndoDisableImage(p))
            return RasterEdit(REDIT_SAFE_STATE, nullptr);
    for (TPicture** p : {&s.pickDeltaA, &s.pickDeltaB}) {
        if (*p) rastFreeImage(*p);
        if (!(*p = rastAllocRegisterImage(s.curPicture)))
            return RasterEdit(REDIT_SAFE_STATE, nullptr);
    }
    setDrawColours(s.fgColour, s.fgColour);
    return result;
}

static void deskewFreeDeltas(void) {
    RasterEditState& s = reditState;
    for (TPicture** p : {&s.pickDeltaA, &s.pickDeltaB}) {
        if (*p) rastFreeImage(*p);
        *p = nullptr;
    }
}

/* REDIT_DESKEW: turns the selection about the record's point.  0 (also without a selection);
 * 27 when the turn fails, pictures as they were, or when a pending select-all cannot be
 * completed (picking goes on); 21 when memory ran out while turning (the
 * picture is dropped, the safe state entered); 1 when the companions cannot be made again;
 * 23 for an angle or point that is not finite. */
int32_t reditDeskew(void* handle) {
    RasterEditState& s = reditState;
    const aHandleDeskew* h = static_cast<const aHandleDeskew*>(handle);
    const int32_t pickMode = s.pickMode;
    s.pickMode = 0;
    if (!std::isfinite(h->angle) || !std::isfinite(h->point.x) || !std::isfinite(h->point.y))
        return REDIT_RES_BAD_VALUE;
    if (s.pickCount == 0 || !s.curPicture || !s.selPicture) return REDIT_OK;
    if (!closePickPhase()) {
        /* a select-all that could not be completed: the selection is not whole */
        s.pickMode = pickMode;
        return REDIT_RES_MEMORY;
    }
    if (s.selMode == REDIT_ADD) exchangePictures();
    const double turn = deskewCorrection(h->angle);

    deskewFreeDeltas();
    rastUndoAbandonImage(s.curPicture);
    rastPackWhiteImage(s.curPicture);
    rastPackBlackImage(s.curPicture);
    /* the unturned pixels, to take them off the display */
    if (!(s.pickDeltaA = rastCopyImage(s.curPicture))) {
        if (s.selMode == REDIT_ADD) exchangePictures();
        return deskewFinish(REDIT_RES_MEMORY);
    }
    int32_t freed = 0;
    TPicture* turned = rastRotateImageData(s.curPicture, &h->point, turn, 0, &freed);
    if (!turned) {
        if (!rastIsError(RAST_ERR_MEMORY) && !freed) {
            /* the selection goes back to where its mode keeps it */
            if (s.selMode == REDIT_ADD) exchangePictures();
            return deskewFinish(REDIT_RES_MEMORY);
        }
        if (!freed) rastFreeImage(s.curPicture);
        s.curPicture = nullptr;
        deskewFreeDeltas();
        RasterEdit(REDIT_SAFE_STATE, nullptr);
        return REDIT_RES_PICTURE_LOST;
    }
    s.curPicture = s.selPicture;
    s.selPicture = turned;
    setDrawColours(s.bgColour, s.fgColour);
    redrawPicture(s.pickDeltaA);
    rastFreeImage(s.pickDeltaA);
    s.pickDeltaA = nullptr;
    setDrawColours(s.hlColour, s.fgColour);
    redrawPicture(s.selPicture);
    setModeColours();
    /* the turned selection now lies in selPicture, the adding place, whichever mode it was
     * picked in; the next operation must not exchange the slots again */
    s.selMode = REDIT_ADD;
    return deskewFinish(REDIT_OK);
}
