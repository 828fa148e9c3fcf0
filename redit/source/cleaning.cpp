/*
 * cleaning.cpp - the automatic cleaning commands: the cleaning step that hands the whole
 * current picture to the cleaning library, and REDIT_AUTODESKEW on it.
 *
 *   reditCleaningStep, reditAutoDeskew, reditAutoClean, reditAutoCleanIop, reditTextExtract,
 *   reditTextPick.
 *
 * The library gives back the picture to use from then on (the same one, or one that took the
 * place of the given one, which is then gone).  The engine makes it current at once, brings it
 * to the selection's size, and shows what the library removed as a selection of one pick:
 * selPicture AND NOT curPicture.  Deskew removes nothing, so that selection is empty.
 *
 * Picks still open go back into the picture first, as a cancel puts them, so that no picked
 * pixel is lost with the selection the step replaces.
 *
 * A failed step leaves curPicture as it was, the selection cleared, and answers REDIT_RES_MEMORY;
 * when memory ran out the picture is dropped and the safe state entered (REDIT_RES_PICTURE_LOST).
 * Built only with the cleaning library; without it the rows answer their pending number.  A result
 * of the driver that is null counts as its failure, whatever the driver's own rule.
 */
#include "deskew.h"
#include "despeckle.h"
#include "reditstate.h"
#include "reditsvc.h"
#include "tidystate.h"

namespace {

/* The labels that bracket each automatic command, by kind. */
struct CleaningLabels {
    const char* before;
    const char* after;
};
constexpr CleaningLabels cleaningLabels[] = {
    {"Before AutoDeskew", "After AutoDeskew"},       {"Before AutoCleanIOP", "After AutoCleanIOP"},
    {"Before AutoDespeckle", "After AutoDespeckle"}, {nullptr, nullptr},
    {"Before TextExtract", "After TextExtract"},
};
static_assert(sizeof(cleaningLabels) / sizeof(cleaningLabels[0]) == REDIT_CLEAN_KIND_COUNT);

/* The library's work for the kind: the picture to use, or null when it failed.  The driver
 * fills selPicture with the page it starts from and replaces the work heap, which holds
 * nothing of the engine's across the call. */
TPicture* cleaningRun(int32_t kind, int32_t flags, double* angle) {
    RasterEditState& s = reditState;
    if (kind == REDIT_CLEAN_DESKEW) return Deskew(s.curPicture, angle);
    return Despeckle(s.curPicture, s.selPicture,
                     kind == REDIT_CLEAN_TEXT_EXTRACT ? DESPECKLE_TEXT_EXTRACT : flags);
}

/* p, pickDeltaA and pickDeltaB at selPicture's size (content at the origin); false when one
 * could not be made, what was made taking its place. */
bool cleaningFitSize(void) {
    RasterEditState& s = reditState;
    if (s.curPicture->rows == s.selPicture->rows && s.curPicture->columns == s.selPicture->columns)
        return true;
    double rows = s.selPicture->rows, columns = s.selPicture->columns;
    TPicture** pictures[] = {&s.curPicture, &s.pickDeltaA, &s.pickDeltaB};
    for (TPicture** p : pictures) {
        TPicture* resized = rastResizeImage(*p, rows, columns);
        if (!resized) return false;
        *p = resized;
    }
    return true;
}

/* Shows the result: the picture in the foreground, the removed pixels as a selection (kinds 1
 * and 4) or gone (kinds 0 and 2). */
void cleaningShow(int32_t kind) {
    RasterEditState& s = reditState;
    rastPackWhiteImage(s.curPicture);
    setDrawColours(s.fgColour, s.fgColour);
    redrawPicture(s.curPicture);
    if (kind == REDIT_CLEAN_DESKEW || kind == REDIT_CLEAN_DESPECKLE) {
        rastClearImage(s.selPicture);
    } else {
        setDrawColours(s.hlColour, s.fgColour);
        redrawPicture(s.selPicture);
    }
}

} // namespace

/* The cleaning step of a kind (REDIT_CLEAN_...) with the handle's flags: 0, 27, or 21 when
 * memory ran out (picture dropped, safe state entered).  0 without a picture.  The deskew's
 * angle goes to *angle when given (0 unless the page was turned). */
int32_t reditCleaningStep(int32_t kind, int32_t flags, double* angle) {
    double turned = 0;
    if (angle) *angle = 0;
    RasterEditState& s = reditState;
    if (!s.curPicture) return REDIT_OK;
    if (!s.selPicture || !s.pickDeltaA || !s.pickDeltaB) return REDIT_RES_MEMORY;
    MemoryCheckpoint(cleaningLabels[kind].before, 2);
    /* the step ends with a selection of its own: picked pixels go back into the page first */
    reditEndOpenPicks();
    int32_t result = REDIT_RES_MEMORY;
    rastClearImage(s.pickDeltaA);
    rastClearImage(s.pickDeltaB);
    TPicture* p = cleaningRun(kind, flags, &turned);
    if (p) {
        /* the library may have freed the picture it was given: p is the current one now */
        s.curPicture = p;
        if (cleaningFitSize()) {
            rastUndoProtectImage(s.curPicture);
            if (rastAndNotImage(s.selPicture, s.curPicture, 0)) {
                s.cutPick = 1;
                s.selMode = 25;
                s.unpickRedraw = s.selPicture;
                s.pickCount = 1;
                s.speckleMode = 0;
                cleaningShow(kind);
                result = REDIT_OK;
                if (angle) *angle = turned;
            }
        }
    }
    if (result == REDIT_RES_MEMORY) {
        rastClearImage(s.selPicture);
        if (rastIsError(RAST_ERR_MEMORY)) {
            rastFreeImage(s.curPicture);
            s.curPicture = nullptr;
            reditSafeState(nullptr);
            result = REDIT_RES_PICTURE_LOST;
        }
    }
    MemoryCheckpoint(cleaningLabels[kind].after, 2);
    return result;
}

/* REDIT_AUTODESKEW: the cleaning step of kind 0; the angle to the record when one is given. */
int32_t reditAutoDeskew(void* handle) {
    aHandleAutoDeskew* h = static_cast<aHandleAutoDeskew*>(handle);
    return reditCleaningStep(REDIT_CLEAN_DESKEW, 0, h ? &REDIT_AUTODESKEW_ANGLE(h) : nullptr);
}

/* REDIT_AUTOCLEAN and REDIT_AUTOCLEANIOP: kinds 2 and 1 with the handle's REDIT_CLEAN_MODE. */
int32_t reditAutoClean(void* handle) {
    return reditCleaningStep(REDIT_CLEAN_DESPECKLE, static_cast<reditClean*>(handle)->mode,
                             nullptr);
}
int32_t reditAutoCleanIop(void* handle) {
    return reditCleaningStep(REDIT_CLEAN_IOP, static_cast<reditClean*>(handle)->mode, nullptr);
}

/* REDIT_TEXT_EXTRACT: kind 4, text extraction. */
int32_t reditTextExtract(void*) {
    return reditCleaningStep(REDIT_CLEAN_TEXT_EXTRACT, 0, nullptr);
}

/* The picker of REDIT_TEXTIOP inside the pick step: the select-text driver (no deskew) lifts
 * the text rows' objects out of the picture; what it lifted goes to pickDeltaA and, outside an
 * entity pick, into pickDeltaB and the selection.  Every failure puts the pixels back. */
int32_t reditTextPick(void) {
    RasterEditState& s = reditState;
    if (!s.curPicture) return REDIT_OK;
    rastClearImage(s.pickDeltaA);
    rastClearImage(s.pickDeltaB);
    TPicture* p = Despeckle(s.curPicture, s.pickDeltaA, DESPECKLE_SELECT_TEXT);
    if (!p) {
        rastRaise(RAST_ERR_ROLLBACK, "SelectText");
        rastOrImage(s.curPicture, s.pickDeltaA, 0);
        rastClearImage(s.pickDeltaA);
        return REDIT_RES_MEMORY;
    }
    s.curPicture = p;
    if (!rastAndNotImage(s.pickDeltaA, s.curPicture, 0)) {
        reditOrConsuming(s.curPicture, s.pickDeltaA);
        return REDIT_RES_MEMORY;
    }
    if (s.entityPick) {
        if (s.showEntity) {
            setDrawColours(s.hlColour, s.fgColour);
            redrawPicture(s.pickDeltaA);
        }
        return REDIT_OK;
    }
    if (!rastOrImage(s.pickDeltaB, s.pickDeltaA, 0) ||
        !rastOrImage(s.selPicture, s.pickDeltaA, 0)) {
        rastAndNotImage(s.selPicture, s.pickDeltaA, 0);
        reditOrConsuming(s.curPicture, s.pickDeltaA);
        return REDIT_RES_MEMORY;
    }
    return REDIT_OK;
}
