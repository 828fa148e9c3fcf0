/*
 * wholexform.cpp - transforms of the whole current picture: REDIT_FLIP, REDIT_TURN,
 * REDIT_RESIZE, REDIT_CENTER, REDIT_INVERT and REDIT_CROP.
 *
 * Each drops the selection; open picks are first merged back, so no picked pixel is lost.  Flip,
 * invert and crop keep the picture's size and its companions; invert and crop are recorded, so
 * REDIT_UNDO takes them back.  Turn, resize and centre make a picture of a new size: they build it
 * beside the current one (a turned copy, or a copy that is grown, shifted and cut) and put it in
 * place only when every step succeeded, so a failure leaves curPicture exactly as it was;
 * afterwards the companions are made anew, and when that fails the engine enters its safe state.
 * After the size-changing ones and after flip and invert, REDIT_PREVIOUS selects the whole picture
 * (prevInSel).
 */
#include <cmath>

#include "rastdraw.h"
#include "reditstate.h"

/* Sizes the picture core can make are at most this (its RAST_ERR_SIZE limit). */
static constexpr double WX_MAX_SIDE = 2147483647.0;

/* The result of a failed picture step: 27 for memory, 9 for a size, 24 otherwise. */
static int32_t wxFailure(void) {
    if (rastIsError(RAST_ERR_SIZE)) return REDIT_RES_TOO_LARGE;
    return reditMemoryOr(REDIT_RES_LIBRARY);
}

/* Puts `made` in place of curPicture (freeing the old one) with an empty, paused undo list and
 * new companions.  0; 1 when the engine had to enter its safe state. */
static int32_t wxReplace(TPicture* made) {
    RasterEditState& s = reditState;
    freeCompanions();
    rastFreeImage(s.curPicture);
    s.curPicture = made;
    rastUndoAbandonImage(made);
    if (!rastUndoProtectImage(made) || !rastUndoDisableImage(made) || !makeCompanions())
        return RasterEdit(REDIT_SAFE_STATE, nullptr);
    return REDIT_OK;
}

static void wxClearWork(void) {
    RasterEditState& s = reditState;
    rastClearImage(s.selPicture);
    rastClearImage(s.pickDeltaA);
    rastClearImage(s.pickDeltaB);
}

/* REDIT_FLIP: type 1 turns the picture upside down, type 2 mirrors it left to right; any other
 * type changes nothing.  27 (picture unchanged) when the mirror cannot get its tiles. */
int32_t reditFlip(void* handle) {
    RasterEditState& s = reditState;
    const aHandleFlip* h = static_cast<const aHandleFlip*>(handle);
    if (!s.curPicture) return REDIT_RES_NO_PICTURE;
    reditMergeOpenPicks();
    s.prevInSel = 1;
    rastUndoDisableImage(s.curPicture);
    rastUndoDisableImage(s.selPicture);
    wxClearWork();
    TPicture* done = s.curPicture;
    if (h->type == 1)
        done = rastHorizontalMirrorImage(s.curPicture, nullptr, 0);
    else if (h->type == 2)
        done = rastVerticalMirrorImage(s.curPicture, nullptr, 0);
    return done ? REDIT_OK : REDIT_RES_MEMORY;
}

/* REDIT_TURN: the picture turned by the angle (radians, counter-clockwise on the page), grown
 * to hold every turned corner.  0 for an angle of 0; 23 for an angle that is not finite; 27
 * with curPicture and its selection as they were when the turn fails; 1 after the safe state.
 * A turn cannot be undone. */
int32_t reditTurn(void* handle) {
    RasterEditState& s = reditState;
    const aHandleTurn* h = static_cast<const aHandleTurn*>(handle);
    if (!s.curPicture) return REDIT_RES_NO_PICTURE;
    s.prevInSel = 1;
    if (h->angle == 0) return REDIT_OK;
    if (!std::isfinite(h->angle)) return REDIT_RES_BAD_VALUE;
    reditMergeOpenPicks();
    rastUndoDisableImage(s.curPicture);
    TPicture* turned = rastRotateImage(s.curPicture, h->angle, nullptr, 1);
    if (!turned) return REDIT_RES_MEMORY;
    return wxReplace(turned);
}

/* Grows a copy of the picture to rows x columns (content at the origin), shifts its content by
 * (dx, dy) and cuts it to finalRows x finalColumns; the new picture, or null with the error
 * recorded and the picture untouched. */
static TPicture* wxReshaped(TPicture* picture, double rows, double columns, double dx, double dy,
                            double finalRows, double finalColumns) {
    TPicture* work = rastCopyImage(picture);
    if (!work) return nullptr;
    if (rows != picture->rows || columns != picture->columns) {
        TPicture* grown = rastResizeImage(work, rows, columns);
        if (!grown) return rastFreeImage(work), nullptr;
        work = grown;
    }
    if ((dx != 0 || dy != 0) && !rastTranslateImageData(work, dx, dy, 0))
        return rastFreeImage(work), nullptr;
    if (finalRows != rows || finalColumns != columns) {
        TPicture* cut = rastResizeImage(work, finalRows, finalColumns);
        if (!cut) return rastFreeImage(work), nullptr;
        work = cut;
    }
    return work;
}

/* REDIT_RESIZE: the picture made HEIGHT rows by WIDTH columns, its content first shifted by the
 * origin (content past an edge is lost, the vacated area white).  23 for a size that is not a
 * positive finite number or an origin that is not finite; 9, 24 or 27 with curPicture as it
 * was; 1 after the safe state. */
int32_t reditResize(void* handle) {
    RasterEditState& s = reditState;
    const aHandleResize* h = static_cast<const aHandleResize*>(handle);
    if (!s.curPicture) return REDIT_RES_NO_PICTURE;
    s.prevInSel = 1;
    if (!(h->width > 0 && h->height > 0 && std::isfinite(h->width) && std::isfinite(h->height)) ||
        !std::isfinite(h->origin.x) || !std::isfinite(h->origin.y))
        return REDIT_RES_BAD_VALUE;
    if (h->width > WX_MAX_SIDE || h->height > WX_MAX_SIDE) return REDIT_RES_TOO_LARGE;
    rastUndoDisableImage(s.curPicture);
    const double rows = s.curPicture->rows, columns = s.curPicture->columns;
    const double height = std::floor(h->height + 0.5), width = std::floor(h->width + 0.5);
    if (height < 1 || width < 1) return REDIT_RES_BAD_VALUE;
    reditMergeOpenPicks();
    TPicture* made = wxReshaped(s.curPicture, std::max(height, rows), std::max(width, columns),
                                h->origin.x, h->origin.y, height, width);
    if (!made) return wxFailure();
    return wxReplace(made);
}

/* REDIT_CENTER: the picture grown so that the point becomes its centre.  With c = max(y, h - y)
 * and d = max(x, w - x) it becomes 2c rows by 2d columns, the content shifted right and down
 * when the point lies in the left or upper half.  23 for a point that is not finite; 9, 24 or
 * 27 with curPicture as it was; 1 after the safe state. */
int32_t reditCenter(void* handle) {
    RasterEditState& s = reditState;
    const aHandlePoint* h = static_cast<const aHandlePoint*>(handle);
    if (!s.curPicture) return REDIT_RES_NO_PICTURE;
    s.prevInSel = 1;
    const double x = h->source.x, y = h->source.y;
    if (!std::isfinite(x) || !std::isfinite(y)) return REDIT_RES_BAD_VALUE;
    const double rows = s.curPicture->rows, columns = s.curPicture->columns;
    const double c = std::max(y, rows - y), d = std::max(x, columns - x);
    if (2 * c > WX_MAX_SIDE || 2 * d > WX_MAX_SIDE) return REDIT_RES_TOO_LARGE;
    reditMergeOpenPicks();
    rastUndoDisableImage(s.curPicture);
    const double e = x >= columns / 2 ? 0 : 2 * d - columns;
    const double f = y >= rows / 2 ? 0 : 2 * c - rows;
    TPicture* made = wxReshaped(s.curPicture, 2 * c, 2 * d, e, f, 2 * c, 2 * d);
    if (!made) return wxFailure();
    return wxReplace(made);
}

/* REDIT_INVERT: black and white exchanged, recorded so that REDIT_UNDO inverts back.  27 with
 * the picture as it was when the inversion cannot get its tiles. */
int32_t reditInvert(void*) {
    RasterEditState& s = reditState;
    if (!s.curPicture) return REDIT_RES_NO_PICTURE;
    reditMergeOpenPicks();
    s.prevInSel = 1;
    rastUndoResetImage(s.curPicture);
    rastUndoResetImage(s.selPicture);
    rastUndoEnableImage(s.curPicture);
    reditDrawIn(s.curPicture, s.bgColour, s.fgColour);
    wxClearWork();
    int inverted = rastNotImage(s.curPicture);
    reditDrawIn(s.curPicture, s.fgColour, s.fgColour);
    return inverted ? REDIT_OK : REDIT_RES_MEMORY;
}

/* REDIT_CROP: everything outside the window whitened, the picture keeping its size; recorded.
 * The window is ordered and clamped to the picture in the caller's record.  23 for a window
 * that is not finite; 27 when memory runs out (the picture then as it was, or cropped with
 * only the redraw of the whitened pixels lost). */
int32_t reditCrop(void* handle) {
    RasterEditState& s = reditState;
    aHandleCrop* h = static_cast<aHandleCrop*>(handle);
    if (!s.curPicture) return REDIT_RES_NO_PICTURE;
    const GeoExtents& w = h->window;
    if (!std::isfinite(w.xmin) || !std::isfinite(w.ymin) || !std::isfinite(w.xmax) ||
        !std::isfinite(w.ymax))
        return REDIT_RES_BAD_VALUE;
    reditMergeOpenPicks();
    clampWindowToPicture(s.curPicture, &h->window);
    rastUndoDisableImage(s.selPicture);
    wxClearWork();
    rastUndoResetImage(s.curPicture);
    rastUndoEnableImage(s.curPicture);
    RastGC gc = s.reditGC;
    gc.color = 1;
    TPicture* mask = s.pickDeltaB;
    if (!rastDrawFilledRectangle(mask, &h->window, &gc)) {
        rastClearImage(mask);
        return REDIT_RES_MEMORY;
    }
    if (!rastAndImage(s.curPicture, mask, 1)) {
        rastUndoToggleImage(s.curPicture);
        rastUndoResetImage(s.curPicture);
        rastClearImage(mask);
        return REDIT_RES_MEMORY;
    }
    if (!rastUndoInquireImage(s.curPicture, mask)) {
        rastClearImage(mask);
        reditRedraw(nullptr);
        return REDIT_RES_MEMORY;
    }
    reditDrawIn(mask, s.bgColour, s.fgColour);
    rastClearImage(mask);
    setDrawColours(s.fgColour, s.fgColour);
    return REDIT_OK;
}
