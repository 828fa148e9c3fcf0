/*
 * selxform.cpp - transforms of the selected pixels: REDIT_MOVE, REDIT_ROTATE, REDIT_SCALE,
 * REDIT_MIRROR, REDIT_COPY, REDIT_RECT_ARRAY and REDIT_POLAR_ARRAY.
 *
 * Each works on a copy of the selection in pickDeltaA, transformed inside the picture's size
 * (pixels carried past an edge are lost), and ends with the result in curPicture and a copy of
 * it in selPicture, so REDIT_PREVIOUS picks it up again.  Both pictures record every change of
 * the operation, so one REDIT_UNDO takes it all back and a second repeats it.  Without
 * preserve the pixels leave their old place by a recorded removal: the selection is ORed back
 * with recording on and the record toggled.  Every failure gives back what it took, by
 * toggling the recorded changes or by consuming ORs, and answers 27.
 *
 * When everything is selected (curPicture all white) and the pixels are not kept, the
 * picture and the selection are exchanged and the whole content is transformed in place.
 */
#include <cmath>
#include <utility>

#include "reditstate.h"

namespace {

/* A transformation of pickDeltaA in place; the transformed picture, or null with *freed 1 when
 * the input is gone. */
typedef TPicture* (*sxTransform)(TPicture* a, const void* handle, int32_t* freed);

bool sxFinite(const GeoPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

/* A centre the picture core can turn or scale about: a pixel coordinate of 32 bits. */
bool sxCentre(const GeoPoint& p) {
    return std::fabs(p.x) < 2147483648.0 && std::fabs(p.y) < 2147483648.0;
}

/* A displacement in whole pixels: the difference of the truncated coordinates. */
double sxStep(double from, double to) {
    return std::trunc(to) - std::trunc(from);
}

TPicture* sxMove(TPicture* a, const void* handle, int32_t* freed) {
    const aHandleMove* h = static_cast<const aHandleMove*>(handle);
    *freed = 0;
    return rastTranslateImageData(a, sxStep(h->point1.x, h->point2.x),
                                  sxStep(h->point1.y, h->point2.y), 0);
}

TPicture* sxRotate(TPicture* a, const void* handle, int32_t* freed) {
    const aHandleRotate* h = static_cast<const aHandleRotate*>(handle);
    return rastRotateImageDataAbout(a, &h->point, h->angle, 0, freed);
}

TPicture* sxScale(TPicture* a, const void* handle, int32_t* freed) {
    const aHandleScale* h = static_cast<const aHandleScale*>(handle);
    return rastScaleImageData(a, &h->point, h->scanline, h->pixel, 0, freed);
}

TPicture* sxMirror(TPicture* a, const void* handle, int32_t* freed) {
    const aHandleMirror* h = static_cast<const aHandleMirror*>(handle);
    return rastMirrorImageDataAbout(a, &h->point, h->angle, 0, freed);
}

/* Transforms pickDeltaA; false when that fails, pickDeltaA then cleared, or null when it went
 * with the transformation (the caller makes it again once the picture is given back). */
bool sxTransformDelta(sxTransform transform, const void* handle) {
    RasterEditState& s = reditState;
    int32_t freed = 0;
    TPicture* done = transform(s.pickDeltaA, handle, &freed);
    if (done) {
        s.pickDeltaA = done;
        return true;
    }
    if (freed)
        s.pickDeltaA = nullptr;
    else
        rastClearImage(s.pickDeltaA);
    return false;
}

/* After a failure: a white pickDeltaA again when it was lost.  27, or 1 when it could not be
 * made and the engine entered its safe state. */
int32_t sxFailed(void) {
    if (reditState.pickDeltaA) return REDIT_RES_MEMORY;
    return reditRenewDeltaA() ? REDIT_RES_SAFE_STATE : REDIT_RES_MEMORY;
}

/* Puts back the picture as it was before the operation's recorded changes, commits, and drops
 * the selection's record; 27 (or 1 when the safe state was entered). */
int32_t sxGiveBack(bool clearSelection, bool preserve) {
    RasterEditState& s = reditState;
    rastUndoToggleImage(s.curPicture);
    rastUndoResetImage(s.curPicture);
    if (clearSelection && s.selPicture) {
        rastClearImage(s.selPicture);
        rastUndoResetImage(s.selPicture);
    }
    if (s.pickDeltaA) rastClearImage(s.pickDeltaA);
    rastClearImage(s.pickDeltaB);
    if (!preserve) reditDrawIn(s.curPicture, s.fgColour, s.fgColour);
    return sxFailed();
}

/* The end of every selection transform: the transformed pixels in pickDeltaA become the new
 * selection and go into the picture; pickDeltaA keeps those that were black already. */
int32_t sxPlaceResult(bool preserve) {
    RasterEditState& s = reditState;
    rastUndoEnableImage(s.selPicture);
    rastClearImage(s.selPicture);
    if (!rastOrImage(s.selPicture, s.pickDeltaA, 0) ||
        !rastAndImage(s.pickDeltaA, s.curPicture, 0) || !rastOrImage(s.curPicture, s.selPicture, 0))
        return sxGiveBack(true, preserve);
    rastPackWhiteImage(s.pickDeltaA);
    reditDrawIn(s.selPicture, s.fgColour, s.fgColour);
    return REDIT_OK;
}

/* The whole picture selected and not kept: the content itself is transformed. */
int32_t sxWhole(sxTransform transform, const void* handle) {
    RasterEditState& s = reditState;
    s.prevInSel = 1;
    std::swap(s.curPicture, s.selPicture);
    reditDrawIn(s.curPicture, s.bgColour, s.fgColour);
    if (!rastOrImage(s.pickDeltaA, s.curPicture, 0) || !sxTransformDelta(transform, handle)) {
        if (s.pickDeltaA) rastClearImage(s.pickDeltaA);
        reditDrawIn(s.curPicture, s.fgColour, s.fgColour);
        return sxFailed();
    }
    rastUndoResetImage(s.curPicture);
    rastUndoEnableImage(s.curPicture);
    rastClearImage(s.curPicture);
    rastOrImage(s.curPicture, s.pickDeltaA, 1);
    reditDrawIn(s.curPicture, s.fgColour, s.fgColour);
    return REDIT_OK;
}

/* The selected pixels taken out of their old place, recorded; false (the picture as it was,
 * committed) when a step fails. */
bool sxLiftSelection(void) {
    RasterEditState& s = reditState;
    rastUndoResetImage(s.curPicture);
    rastUndoEnableImage(s.curPicture);
    if (!rastOrImage(s.curPicture, s.selPicture, 0)) {
        rastOrImage(s.curPicture, s.selPicture, 1);
        rastUndoResetImage(s.curPicture);
        return false;
    }
    if (!rastUndoInquireImage(s.curPicture, s.pickDeltaA)) {
        rastClearImage(s.pickDeltaA);
        rastUndoResetImage(s.curPicture);
        return false;
    }
    reditDrawIn(s.pickDeltaA, s.bgColour, s.fgColour);
    rastClearImage(s.pickDeltaA);
    rastUndoToggleImage(s.curPicture);
    rastPackWhiteImage(s.curPicture);
    if (!rastImageAndImage(s.pickDeltaB, s.selPicture, s.curPicture)) {
        rastUndoToggleImage(s.curPicture);
        rastUndoResetImage(s.curPicture);
        return false;
    }
    rastPackWhiteImage(s.pickDeltaB);
    return true;
}

/* MOVE, ROTATE, SCALE and MIRROR of the selection; preserve keeps the pixels in their old
 * place as well. */
int32_t sxTransformSelection(sxTransform transform, const void* handle, int32_t preserve) {
    RasterEditState& s = reditState;
    const int taken = reditTakeSelection();
    if (taken <= 0) return taken < 0 ? REDIT_RES_MEMORY : REDIT_OK;
    rastClearImage(s.pickDeltaA);
    rastClearImage(s.pickDeltaB);
    rastUndoDisableImage(s.curPicture);
    rastUndoDisableImage(s.selPicture);
    if (!preserve && rastImageIsAllWhite(s.curPicture)) return sxWhole(transform, handle);
    s.prevInSel = 0;
    if (preserve) {
        if (!rastOrImage(s.curPicture, s.selPicture, 0)) {
            rastOrImage(s.curPicture, s.selPicture, 1);
            reditDrawIn(s.selPicture, s.fgColour, s.fgColour);
            return REDIT_RES_MEMORY;
        }
        rastUndoEnableImage(s.curPicture);
        reditDrawIn(s.selPicture, s.fgColour, s.fgColour);
    } else if (!sxLiftSelection()) {
        reditDrawIn(s.selPicture, s.fgColour, s.fgColour);
        return REDIT_RES_MEMORY;
    }
    if (!rastOrImage(s.pickDeltaA, s.selPicture, 0)) return sxGiveBack(true, preserve);
    if (!sxTransformDelta(transform, handle)) return sxGiveBack(false, preserve);
    return sxPlaceResult(preserve);
}

} // namespace

/* REDIT_MOVE: by the whole-pixel displacement from POINT1 to POINT2.  23 for points that are
 * not finite. */
int32_t reditMove(void* handle) {
    const aHandleMove* h = static_cast<const aHandleMove*>(handle);
    if (!sxFinite(h->point1) || !sxFinite(h->point2)) return REDIT_RES_BAD_VALUE;
    return sxTransformSelection(sxMove, h, h->preserve);
}

/* REDIT_ROTATE: about the point by the angle (radians, counter-clockwise on the page), the point
 * a place on the picture (pixel (i, j) covering [i, i + 1) x [j, j + 1)), so that a quarter turn
 * about a pixel corner is as exact as one about a pixel's middle.  23 for an angle that is not
 * finite or a point outside the 32-bit pixel range (NaN included). */
int32_t reditRotate(void* handle) {
    const aHandleRotate* h = static_cast<const aHandleRotate*>(handle);
    if (!sxCentre(h->point) || !std::isfinite(h->angle)) return REDIT_RES_BAD_VALUE;
    return sxTransformSelection(sxRotate, h, h->preserve);
}

/* REDIT_SCALE: about the point by the row (SCANLINE) and column (PIXEL) factors, which must be
 * positive finite numbers (else 23). */
int32_t reditScale(void* handle) {
    const aHandleScale* h = static_cast<const aHandleScale*>(handle);
    if (!sxCentre(h->point) || !(h->scanline > 0 && h->pixel > 0) || !std::isfinite(h->scanline) ||
        !std::isfinite(h->pixel))
        return REDIT_RES_BAD_VALUE;
    return sxTransformSelection(sxScale, h, h->preserve);
}

/* REDIT_MIRROR: about the line through the point in the direction of the angle; the point a
 * place on the picture, as for REDIT_ROTATE, so a line along pixel edges swaps the rows or
 * columns on its two sides. */
int32_t reditMirror(void* handle) {
    const aHandleMirror* h = static_cast<const aHandleMirror*>(handle);
    if (!sxCentre(h->point) || !std::isfinite(h->angle)) return REDIT_RES_BAD_VALUE;
    return sxTransformSelection(sxMirror, h, h->preserve);
}

/* REDIT_COPY: a copy of the selection added at the whole-pixel displacement from POINT1 to
 * POINT2, the pixels in their old place kept.  23 for points that are not finite. */
int32_t reditCopy(void* handle) {
    RasterEditState& s = reditState;
    const aHandleCopy* h = static_cast<const aHandleCopy*>(handle);
    if (!sxFinite(h->point1) || !sxFinite(h->point2)) return REDIT_RES_BAD_VALUE;
    const int taken = reditTakeSelection();
    if (taken <= 0) return taken < 0 ? REDIT_RES_MEMORY : REDIT_OK;
    rastClearImage(s.pickDeltaA);
    rastClearImage(s.pickDeltaB);
    reditDrawIn(s.selPicture, s.fgColour, s.fgColour);
    rastUndoDisableImage(s.curPicture);
    rastUndoDisableImage(s.selPicture);
    if (!rastImageAndImage(s.pickDeltaB, s.selPicture, s.curPicture) ||
        !rastOrImage(s.curPicture, s.selPicture, 0)) {
        rastClearImage(s.pickDeltaB);
        rastOrImage(s.curPicture, s.selPicture, 1);
        return REDIT_RES_MEMORY;
    }
    rastPackWhiteImage(s.pickDeltaB);
    rastUndoEnableImage(s.curPicture);
    aHandleMove move = {h->point1, h->point2, 1};
    if (!rastOrImage(s.pickDeltaA, s.selPicture, 0)) return sxGiveBack(true, true);
    if (!sxTransformDelta(sxMove, &move)) return sxGiveBack(false, true);
    return sxPlaceResult(true);
}

namespace {

/* One more copy of P, moved by (dx, dy), ORed into A.  false when a step fails. */
bool sxStepInto(TPicture* p, double dx, double dy) {
    return rastTranslateImageData(p, dx, dy, 0) && rastOrImage(reditState.pickDeltaA, p, 0);
}

/* The rectangular array of P (consumed) into pickDeltaA: copies at (m dx, k dy) for
 * m < columns, k < rows.  Copying stops early once P has moved off the picture or a step of 0
 * would only repeat it.  false when a step fails. */
bool sxRectArray(TPicture* p, int32_t columns, int32_t rows, double dx, double dy) {
    TPicture* a = reditState.pickDeltaA;
    bool ok = rastOrImage(a, p, 0) != 0;
    for (int32_t k = 1; ok && k < rows && dy != 0 && !rastImageIsAllWhite(p); k++)
        ok = sxStepInto(p, 0, dy);
    ok = ok && rastOrImage(p, a, 0);
    for (int32_t m = 1; ok && m < columns && dx != 0 && !rastImageIsAllWhite(p); m++)
        ok = sxStepInto(p, dx, 0);
    rastFreeImage(p);
    return ok;
}

/* The polar array of P (consumed) into pickDeltaA: items turned about the base point, or
 * carried round it upright (the data point moving on the circle).  false when a copy cannot
 * be made. */
bool sxPolarArray(TPicture* p, const aHandlePolarArray* h) {
    TPicture* a = reditState.pickDeltaA;
    const double dx = h->basePoint.x - h->dataPoint.x, dy = h->basePoint.y - h->dataPoint.y;
    const double r = std::sqrt(dx * dx + dy * dy), a0 = std::atan2(-dy, dx);
    bool ok = rastOrImage(a, p, 0) != 0;
    for (int32_t i = 1; ok && i < h->nitems; i++) {
        const double d = i * h->angle;
        TPicture* q = h->rotate ? rastRotateImageData(p, &h->basePoint, d, 1)
                                : rastTranslateImageData(p, dx - r * std::cos(a0 + d),
                                                         dy + r * std::sin(a0 + d), 1);
        ok = q && rastOrImage(a, q, 1);
        if (q) rastFreeImage(q);
    }
    rastFreeImage(p);
    return ok;
}

/* The frame of both arrays: the selection merged back, the array built from a copy of it into
 * pickDeltaA, then placed as the new selection (or, with everything selected, as the whole
 * content). */
template <typename Build> int32_t sxArray(const Build& build) {
    RasterEditState& s = reditState;
    const int taken = reditTakeSelection();
    if (taken <= 0) return taken < 0 ? REDIT_RES_MEMORY : REDIT_OK;
    rastClearImage(s.pickDeltaA);
    rastClearImage(s.pickDeltaB);
    rastUndoDisableImage(s.curPicture);
    rastUndoDisableImage(s.selPicture);
    reditDrawIn(s.selPicture, s.fgColour, s.fgColour);
    const bool whole = rastImageIsAllWhite(s.curPicture);
    s.prevInSel = whole;
    if (!whole) {
        if (!rastOrImage(s.curPicture, s.selPicture, 0)) {
            rastOrImage(s.curPicture, s.selPicture, 1);
            return REDIT_RES_MEMORY;
        }
        rastUndoEnableImage(s.curPicture);
        if (!rastImageAndImage(s.pickDeltaB, s.selPicture, s.curPicture))
            return sxGiveBack(true, true);
        rastPackWhiteImage(s.pickDeltaB);
    }
    TPicture* p = rastAllocRegisterImage(s.curPicture);
    if (p && !rastOrImage(p, s.selPicture, 0)) {
        rastFreeImage(p);
        p = nullptr;
    }
    if (!p || !build(p)) { /* build consumes p */
        rastClearImage(s.pickDeltaA);
        if (whole) {
            std::swap(s.curPicture, s.selPicture);
        } else {
            rastClearImage(s.selPicture);
            rastClearImage(s.pickDeltaB);
        }
        return REDIT_RES_MEMORY;
    }
    if (!whole) return sxPlaceResult(true);
    std::swap(s.curPicture, s.selPicture);
    rastUndoResetImage(s.curPicture);
    rastUndoEnableImage(s.curPicture);
    rastClearImage(s.curPicture);
    rastOrImage(s.curPicture, s.pickDeltaA, 1);
    reditDrawIn(s.curPicture, s.fgColour, s.fgColour);
    return REDIT_OK;
}

} // namespace

/* REDIT_RECT_ARRAY: NCOLS x NROWS copies at whole-pixel steps XTRAN, YTRAN; the copy at (0, 0)
 * is the selection itself.  23 for steps that are not finite. */
int32_t reditRectArray(void* handle) {
    const aHandleRectArray* h = static_cast<const aHandleRectArray*>(handle);
    if (!std::isfinite(h->xtran) || !std::isfinite(h->ytran)) return REDIT_RES_BAD_VALUE;
    const double dx = std::trunc(h->xtran), dy = std::trunc(h->ytran);
    return sxArray([&](TPicture* p) { return sxRectArray(p, h->ncols, h->nrows, dx, dy); });
}

/* REDIT_POLAR_ARRAY: NITEMS items at angle steps about the base point; item 0 is the selection
 * itself.  23 for points or an angle that are not finite. */
int32_t reditPolarArray(void* handle) {
    const aHandlePolarArray* h = static_cast<const aHandlePolarArray*>(handle);
    if (!sxCentre(h->basePoint) || !sxFinite(h->dataPoint) || !std::isfinite(h->angle))
        return REDIT_RES_BAD_VALUE;
    return sxArray([&](TPicture* p) { return sxPolarArray(p, h); });
}
