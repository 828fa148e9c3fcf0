/*
 * recall.cpp - the selection as a whole: REDIT_ALL, REDIT_PREVIOUS, REDIT_UNPICK,
 * REDIT_CANCEL, REDIT_ERASE, REDIT_SPECK_END and REDIT_ZOOM_SELECTION; the steps every
 * selection operation shares (closePickPhase, swapOnRemove, endSelection, the prelude
 * reditRunOnSelection) and the ending of open picks before a layer switch or the safe state.
 *
 * A selection ends by merging: the picture gets the selection back (OR) and selPicture keeps
 * its copy as the previous selection, with A and B holding what was black in both, so that a
 * recall can take exactly the selected pixels out again.  A selection that held every pixel
 * ends by exchanging the two pictures instead (prevInSel).  Removals are recorded: with
 * recording on, the removed pixels are ORed back (consuming them) and the picture toggled, so
 * that REDIT_UNDO brings them back.
 */
#include <climits>
#include <cmath>
#include <utility>

#include "commands.h"

static int32_t mergeSelection(void);

namespace {

/* rastImageIsAllWhite's answer without packing a picture that has ink: the test stops at its
 * first inked tile instead of reading every tile of the page, and the merge that follows needs
 * no pack.  A white picture is packed as before. */
bool pictureIsWhite(TPicture* picture) {
    if (!TPictureHoldsOnly(picture, 0)) return false;
    rastPackWhiteImage(picture);
    return true;
}

bool havePictures(void) {
    const RasterEditState& s = reditState;
    return s.curPicture && s.selPicture && s.pickDeltaA && s.pickDeltaB;
}

/* Removal that REDIT_UNDO can take back: the pixels of `removed` (not in picture) go back in
 * with recording on, and the toggle takes them out again into the record.  Consumes removed.
 * False when memory ran out: nothing is taken out then, and what `removed` still holds is in
 * neither the picture nor its record. */
bool recordedRemoval(TPicture* picture, TPicture* removed) {
    rastUndoEnableImage(picture);
    if (!reditOrConsuming(picture, removed)) return false;
    rastUndoToggleImage(picture);
    return true;
}

/* Undo and redo of a shape, area or object pick; false when a picture operation failed (the
 * move is then finished consuming, and A and B may be spent). */
bool unpickShape(bool redo) {
    RasterEditState& s = reditState;
    TPicture *cur = s.curPicture, *sel = s.selPicture, *a = s.pickDeltaA, *b = s.pickDeltaB;
    if (s.speckleMode && s.speckleKind == 0) {
        /* white speckles: the picks only changed marks in the selection */
        TPicture* marks = s.selMode == REDIT_ADD ? sel : cur;
        bool add = (s.selMode == REDIT_ADD) == redo;
        if (add ? rastOrImage(marks, b, 0) : rastAndNotImage(marks, b, 0)) return true;
        add ? rastOrImage(marks, b, 1) : rastAndNotImage(marks, b, 1);
        return false;
    }
    /* the picture the pick took from, and the one it gave to, as the slots now stand */
    bool same = s.selMode == s.lastPickMode;
    TPicture* from = same ? cur : sel;
    TPicture* to = same ? sel : cur;
    TPicture* leaving = redo ? from : to;
    TPicture* gaining = redo ? to : from;
    TPicture* lost = redo ? a : b;
    TPicture* gained = redo ? b : a;
    if (rastAndNotImage(leaving, lost, 0) && rastOrImage(gaining, gained, 0)) return true;
    rastAndNotImage(leaving, lost, 1);
    reditOrConsuming(gaining, gained);
    return false;
}

int32_t unpickPrevious(bool redo) {
    RasterEditState& s = reditState;
    if (s.prevInSel) {
        exchangePictures();
        if (redo)
            reditDrawIn(s.selPicture, s.hlColour, s.fgColour);
        else
            reditDrawIn(s.curPicture, s.fgColour, s.fgColour);
    } else {
        TPicture* image = s.selMode == REDIT_ADD ? s.curPicture : s.selPicture;
        TPicture* other = image == s.curPicture ? s.selPicture : s.curPicture;
        rastUndoToggleImage(image);
        if (redo) {
            rastUndoToggleImage(other);
            reditDrawIn(s.cutPick ? s.pickDeltaA : other, s.hlColour, s.fgColour);
        } else {
            reditDrawIn(other, s.fgColour, s.fgColour);
            rastUndoToggleImage(other);
        }
    }
    setModeColours();
    s.unpickToggle = !s.unpickToggle;
    return REDIT_OK;
}

/* The selection goes back into the picture (after the pick phase was closed and the slots
 * put back). */
int32_t cancelSelection(void) {
    RasterEditState& s = reditState;
    rastUndoDisableImage(s.curPicture);
    rastUndoDisableImage(s.selPicture);
    if (s.entityPick) {
        if (s.showEntity) reditDrawIn(s.pickDeltaA, s.fgColour, s.fgColour);
        return reditOrConsuming(s.curPicture, s.pickDeltaA) ? REDIT_OK : REDIT_RES_MEMORY;
    }
    if (!s.speckleMode) {
        reditDrawIn(s.selPicture, s.fgColour, s.fgColour);
        if (!pictureIsWhite(s.curPicture)) return mergeSelection();
        s.prevInSel = 1;
        exchangePictures();
        rastUndoDisableImage(s.selPicture);
        return REDIT_OK;
    }
    rastClearImage(s.pickDeltaA);
    rastClearImage(s.pickDeltaB);
    if (s.speckleKind) {
        reditDrawIn(s.selPicture, s.fgColour, s.fgColour);
        if (!reditOrConsuming(s.curPicture, s.selPicture)) return REDIT_RES_MEMORY;
    } else {
        reditDrawIn(s.selPicture, s.bgColour, s.fgColour);
        rastClearImage(s.selPicture);
    }
    return REDIT_OK;
}

void resetPickState(void) {
    RasterEditState& s = reditState;
    s.pickMode = 0;
    s.pickCount = 0;
    s.selMode = 1;
    s.lastPickMode = 1;
    s.lastPickCode = 1;
    s.unpickToggle = 0;
    s.speckleMode = 0;
    s.entityPick = 0;
    s.showEntity = 0;
}

/* An erase that ran out of memory half way: the screen is brought back to the picture. */
int32_t eraseFailed(void) {
    RasterEditState& s = reditState;
    reditDrawIn(s.curPicture, s.fgColour, s.fgColour);
    return REDIT_RES_MEMORY;
}

bool picksOpen(void) {
    const RasterEditState& s = reditState;
    return s.pickMode && s.pickCount != 0 && havePictures();
}

} // namespace

/* ---- shared steps ---- */

/* A consuming OR that ran out of memory leaves the failing tile and those after it in the
 * source; a second run picks up from there. */
bool reditOrConsuming(TPicture* dst, TPicture* src) {
    return rastOrImage(dst, src, 1) || rastOrImage(dst, src, 1);
}

void exchangePictures(void) {
    RasterEditState& s = reditState;
    std::swap(s.curPicture, s.selPicture);
}

/* The slots back in their adding places, and the mode saying so: left at removing, the next
 * operation on the same picks would exchange them again and work on the unselected pixels. */
void swapOnRemove(void) {
    RasterEditState& s = reditState;
    if (s.selMode != REDIT_REMOVE) return;
    exchangePictures();
    s.selMode = REDIT_ADD;
}

void reditDrawIn(TPicture* picture, int32_t a, int32_t b) {
    setDrawColours(a, b);
    redrawPicture(picture);
}

/* Ends the pick phase: recording stops, and a select-all not taken back makes its move now,
 * from whichever slot holds the unselected pixels into the other.  0 when that move ran out of
 * memory: it is then only partly made (no pixel lost) and stays pending. */
int closePickPhase(void) {
    RasterEditState& s = reditState;
    rastUndoDisableImage(s.curPicture);
    rastUndoDisableImage(s.selPicture);
    if (s.lastPickCode != REDIT_ALL || s.unpickToggle) return 1;
    if ((s.lastPickMode == REDIT_ADD) == (s.selMode == REDIT_ADD))
        return reditOrConsuming(s.selPicture, s.curPicture);
    return reditOrConsuming(s.curPicture, s.selPicture);
}

/* The selection back into the picture; selPicture keeps it as the previous selection, A and B
 * the pixels black in both.  0, or 27 with the selection consumed into the picture. */
int32_t endSelection(void) {
    RasterEditState& s = reditState;
    if (pictureIsWhite(s.curPicture)) {
        rastClearImage(s.pickDeltaA);
        rastClearImage(s.pickDeltaB);
        s.prevInSel = 1;
        exchangePictures();
        return REDIT_OK;
    }
    return mergeSelection();
}

/* The selection ORed into the picture in box, taking tiles of A that equal the selection's. */
static bool mergeIntoPicture(const InkBox& box) {
    RasterEditState& s = reditState;
    int merged = reditMergeInBox(s.curPicture, s.selPicture, s.pickDeltaA, box);
    if (merged < 0) return reditBoolInBox(rastOrImage, s.curPicture, s.selPicture, 0, box);
    return merged == 1;
}

/* endSelection for a picture known not to be white. */
static int32_t mergeSelection(void) {
    RasterEditState& s = reditState;
    s.prevInSel = 0;
    /* every step takes its pixels from the selection: the rest of the page is not visited;
     * the AND clears B first.  A is cleared after the OR, which may take A's tiles back into
     * the picture where they equal the selection's (the last pick's) instead of copying. */
    InkBox box = reditInkBox(s.selPicture);
    bool merged =
        reditAndInBox(s.pickDeltaB, s.selPicture, s.curPicture, box) && mergeIntoPicture(box);
    rastClearImage(s.pickDeltaA);
    if (merged && reditBoolInBox(rastOrImage, s.pickDeltaA, s.pickDeltaB, 0, box)) return REDIT_OK;
    reditOrConsuming(s.curPicture, s.selPicture);
    rastClearImage(s.pickDeltaA);
    rastClearImage(s.pickDeltaB);
    return REDIT_RES_MEMORY;
}

/* The prelude of an operation on the selection: pick mode ends; with picks the pick phase is
 * closed and the slots put back before the row's handler runs; without picks nothing runs. */
int32_t reditRunOnSelection(const reditCommandRow* row, void* handle) {
    RasterEditState& s = reditState;
    int32_t pickMode = s.pickMode;
    s.pickMode = 0;
    int32_t result = REDIT_OK;
    if (s.pickCount != 0 && havePictures()) {
        if (!closePickPhase()) {
            /* the selection is not whole: the operation waits, picking goes on */
            s.pickMode = pickMode;
            return REDIT_RES_MEMORY;
        }
        swapOnRemove();
        result = row->handler ? row->handler(handle) : row->pending;
    }
    if (row->prelude == PRELUDE_ERASE) s.entityPick = 0;
    return result;
}

/* Open picks (pick mode with picks) go back into the picture as REDIT_CANCEL puts them, and
 * the pick state starts afresh: a layer switch or new DPIs free the companions next. */
void reditEndOpenPicks(void) {
    RasterEditState& s = reditState;
    if (!picksOpen()) return;
    bool ownLevel = rastHeapEnter();
    closePickPhase();
    swapOnRemove();
    setDrawColours(s.fgColour, s.fgColour);
    cancelSelection();
    if (ownLevel) rastHeapLeave();
    resetPickState();
}

/* Before the safe state frees the companions: the picked pixels go back into the picture by
 * consuming moves, which need no memory beyond what the pictures hold. */
void reditMergeOpenPicks(void) {
    RasterEditState& s = reditState;
    if (!picksOpen()) return;
    rastUndoDisableImage(s.curPicture);
    rastUndoDisableImage(s.selPicture);
    swapOnRemove();
    if (s.entityPick)
        reditOrConsuming(s.curPicture, s.pickDeltaA);
    else if (!(s.speckleMode && s.speckleKind == 0)) /* white-speckle marks are no pixels */
        reditOrConsuming(s.curPicture, s.selPicture);
    resetPickState();
}

/* ---- commands ---- */

/* REDIT_ALL: everything is selected without moving a pixel; the move is made when the pick
 * phase closes, unless REDIT_UNPICK took the select-all back first. */
int32_t reditAll(void*) {
    RasterEditState& s = reditState;
    rastUndoDisableImage(s.selPicture);
    rastUndoDisableImage(s.curPicture);
    rastClearImage(s.pickDeltaA);
    rastClearImage(s.pickDeltaB);
    if (s.pickCount == 0)
        rastClearImage(s.selPicture);
    else if (!closePickPhase())
        return REDIT_RES_MEMORY;
    redrawPicture(s.curPicture);
    return REDIT_OK;
}

/* REDIT_PREVIOUS: the last selection is taken out of the picture again.  14 without one; 27
 * with the picture and the selection as they were. */
int32_t reditPrevious(void*) {
    RasterEditState& s = reditState;
    TPicture *cur = s.curPicture, *sel = s.selPicture, *a = s.pickDeltaA;
    if (s.prevInSel) {
        exchangePictures();
        reditDrawIn(s.selPicture, s.hlColour, s.fgColour);
        return REDIT_OK;
    }
    rastClearImage(s.pickDeltaB);
    rastUndoResetImage(sel);
    rastUndoResetImage(cur);
    rastUndoEnableImage(sel);
    rastUndoEnableImage(cur);
    if (rastImageIsAllWhite(sel)) {
        rastUndoDisableImage(sel);
        rastUndoDisableImage(cur);
        return REDIT_RES_NO_PREVIOUS;
    }
    bool ok = rastAndNotImage(cur, sel, 0) && rastOrImage(cur, a, 1);
    if (ok) {
        rastPackWhiteImage(cur);
        if (s.cutPick) ok = rastUndoInquireImage(cur, a);
    }
    if (!ok) {
        rastUndoToggleImage(cur);
        rastUndoResetImage(cur);
        rastClearImage(sel);
        rastUndoResetImage(sel);
        rastClearImage(a);
        rastClearImage(s.pickDeltaB);
        return REDIT_RES_MEMORY;
    }
    reditDrawIn(s.cutPick ? a : sel, s.hlColour, s.fgColour);
    rastClearImage(sel);
    rastUndoToggleImage(sel);
    return REDIT_OK;
}

/* REDIT_UNPICK: takes the last pick back, or (every second call) makes it again.  Only while
 * picking with picks; 17 when the last pick cannot be taken back. */
int32_t reditUnpick(void*) {
    RasterEditState& s = reditState;
    if (!s.pickMode || s.pickCount == 0 || !havePictures()) return REDIT_OK;
    bool redo = s.unpickToggle != 0;
    switch (s.lastPickCode) {
    case REDIT_PREVIOUS:
        return unpickPrevious(redo);
    case REDIT_ALL:
        s.unpickToggle = !s.unpickToggle;
        reditRedraw(nullptr);
        return REDIT_OK;
    case REDIT_WINDOW:
    case REDIT_POLYGON:
    case REDIT_LINE:
    case REDIT_ARC:
    case REDIT_CIRCLE:
    case REDIT_OBJECT:
    case REDIT_PLINE:
    case REDIT_VIEW:
    case REDIT_POINT:
    case REDIT_CROSSING:
    case REDIT_PCROSSING:
    case REDIT_INSIDE:
    case REDIT_PINSIDE:
    case REDIT_TEXTLINE:
    case REDIT_TEXTWINDOW:
    case REDIT_CONTOURIOP:
    case REDIT_FONT:
    case REDIT_OUTSIDE_WINDOW:
    case REDIT_TEXTIOP:
        break;
    default:
        return REDIT_RES_NO_UNPICK;
    }
    bool shown = (s.lastPickMode == REDIT_REMOVE && redo) || (s.lastPickMode == REDIT_ADD && !redo);
    bool whiteSpeckles = s.speckleMode && s.speckleKind == 0;
    int32_t result = REDIT_OK;
    if (!unpickShape(redo)) {
        reditRedraw(nullptr);
        result = REDIT_RES_MEMORY;
    }
    int32_t shownColour = whiteSpeckles ? s.bgColour : s.fgColour;
    reditDrawIn(s.unpickRedraw, shown ? shownColour : s.hlColour, s.fgColour);
    setModeColours();
    s.unpickToggle = !s.unpickToggle;
    return result;
}

/* REDIT_CANCEL: the selection goes back into the picture and stays the previous selection;
 * picking ends. */
int32_t reditCancel(void*) {
    RasterEditState& s = reditState;
    int32_t result = REDIT_OK;
    setDrawColours(s.fgColour, s.fgColour);
    /* a pending scaled target first gives pickDeltaA back the picture's size */
    if (s.scaledRaster && havePictures()) result = reditCancelScaledTarget();
    if (result == REDIT_OK && s.pickCount != 0 && havePictures()) {
        closePickPhase();
        swapOnRemove();
        result = cancelSelection();
    }
    s.scaledRaster = 0;
    s.pickMode = 0;
    s.speckleMode = 0;
    s.entityPick = 0;
    s.selMode = 1;
    return result;
}

/* REDIT_ERASE (after the prelude): the selection leaves the picture, recorded for
 * REDIT_UNDO; selPicture is empty afterwards.  27 when memory ran out before the removal was
 * whole (the rest of the selection then still in selPicture). */
int32_t reditErase(void*) {
    RasterEditState& s = reditState;
    TPicture *a = s.pickDeltaA, *b = s.pickDeltaB;
    if (s.entityPick) {
        reditDrawIn(a, s.bgColour, s.fgColour);
        if (!recordedRemoval(s.curPicture, a)) return eraseFailed();
        rastUndoDisableImage(s.selPicture);
        rastClearImage(s.selPicture);
        rastClearImage(b);
        return REDIT_OK;
    }
    rastClearImage(b);
    rastPackWhiteImage(s.curPicture);
    rastUndoEnableImage(s.curPicture);
    rastUndoDisableImage(s.selPicture);
    rastClearImage(a);
    if (rastImageIsAllWhite(s.curPicture)) {
        reditDrawIn(s.selPicture, s.bgColour, s.fgColour);
        exchangePictures();
        rastUndoEnableImage(s.curPicture);
        rastClearImage(s.curPicture);
    } else {
        if (!recordedRemoval(s.curPicture, s.selPicture)) return eraseFailed();
        if (rastUndoInquireImage(s.curPicture, b)) {
            reditDrawIn(b, s.bgColour, s.fgColour);
        } else {
            rastClearImage(b);
            reditDrawIn(s.curPicture, s.fgColour, s.fgColour);
        }
        rastClearImage(b);
    }
    setDrawColours(s.fgColour, s.fgColour);
    return REDIT_OK;
}

/* REDIT_SPECK_END: black speckles are removed, white speckles (holes) filled; both recorded.
 * 27 as for REDIT_ERASE. */
int32_t reditSpeckEnd(void*) {
    RasterEditState& s = reditState;
    s.pickMode = 0;
    s.speckleMode = 0;
    if (s.pickCount == 0 || !havePictures()) return REDIT_OK;
    swapOnRemove();
    rastClearImage(s.pickDeltaA);
    rastClearImage(s.pickDeltaB);
    rastUndoEnableImage(s.curPicture);
    if (s.speckleKind) {
        reditDrawIn(s.selPicture, s.bgColour, s.fgColour);
        if (!recordedRemoval(s.curPicture, s.selPicture)) return eraseFailed();
        rastPackWhiteImage(s.curPicture);
    } else {
        reditDrawIn(s.selPicture, s.fgColour, s.fgColour);
        if (!reditOrConsuming(s.curPicture, s.selPicture)) return eraseFailed();
        rastPackBlackImage(s.curPicture);
    }
    setDrawColours(s.fgColour, s.fgColour);
    return REDIT_OK;
}

/* REDIT_ZOOM_SELECTION (after the prelude): the selection, scaled to the record's display
 * resolution, goes to the record's span callback; then the selection ends.  A resolution the
 * engine does not take (reditDpiAccepted) or a size beyond 32 bits draws nothing and answers
 * 23 after the selection has ended. */
int32_t reditZoomSelection(void* handle) {
    RasterEditState& s = reditState;
    const aHandleZoomSelection* h = static_cast<const aHandleZoomSelection*>(handle);
    TPicture* sel = s.selPicture;
    if (!sel) return REDIT_OK;
    double width = rastGetImageWidth(sel), height = rastGetImageHeight(sel);
    double cols = std::trunc(width * h->columnDpi / rastGetImageColumnDPI(sel));
    double rows = std::trunc(height * h->rowDpi / rastGetImageRowDPI(sel));
    bool drawable = reditDpiAccepted(h->rowDpi) && reditDpiAccepted(h->columnDpi) &&
                    cols <= INT32_MAX && rows <= INT32_MAX;
    reditDrawIn(sel, s.fgColour, s.fgColour);
    if (drawable && h->function) {
        GeoExtents window = {0, 0, width, height};
        reditEnterCallback();
        rastDisplayImageAsLineDraw(sel, h->function, 0, 0, static_cast<int32_t>(cols),
                                   static_cast<int32_t>(rows), &window);
        reditLeaveCallback();
    }
    int32_t result = endSelection();
    return result == REDIT_OK && !drawable ? REDIT_RES_BAD_VALUE : result;
}
